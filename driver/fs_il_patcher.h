// The fragment IL patcher: colour writes go to eight fixed temporaries that
// the end of main moves to the outputs the draw-buffer map selects (or a
// default colour when nothing was written); reads of the point and window
// coordinates go to two temporaries that a start-of-program sequence computes
// (scaled, offset and, with screen rotation, rotated by driver constants, with
// a per-chip z and w); the coordinate declarations are dropped, fog writes
// saturated, a boolean compare right before an IFC folded into it, DSY scaled
// (or both derivatives mixed under rotation) and half-precision
// normalisations wrapped in precision conversions when asked to.
#pragma once

#include <stdint.h>

#include "driver/il_patcher.h"

class FSILPatcher : public ILPatcher {
 public:
  static constexpr uint32_t kFirstColorTemp = 10000;
  static constexpr uint32_t kPointCoordTemp = 10008;
  static constexpr uint32_t kWindowCoordTemp = 10009;

  FSILPatcher(const sclState* state, const __GLKYVILStream& in, __GLKYVILStream* out,
              ILProgramInfo& info, const sclCompilerParams& params);

  // Walks the input stream; true when patching failed.
  bool patch();

  // Colour outputs to their temporaries, saturated fog writes. A colour
  // output above 7 fails the patch with "Invalid IL token".
  void PatchDestination(Destination* d);
  // Point and window coordinate reads to their temporaries.
  void PatchSources(uint32_t n, Source* s);
  uint32_t PatchSourceToken(uint32_t token) const;
  // DCLPI of (type, from) when `declare`, then MOV TEMP `to` (HALF_TEMP for a
  // HALF_INTERP) <- (type, from).
  void RemapRegister(uint32_t type, uint32_t from, uint32_t to, bool declare);

  // Hooks of the walk.
  void TokLanguageVersion(uint32_t lang, uint32_t version);
  void TokDeclarePixelInterpolator(uint32_t op, uint32_t dst);
  void TokIfCondition(uint32_t op, uint32_t n, Source* s);
  void TokIfNonZero(uint32_t op, uint32_t src);
  void TokSimpleOp(uint32_t op, Destination* d, uint32_t n, Source* s);
  void TokNormalizeOp(uint32_t op, Destination* d, uint32_t n, Source* s);
  void TokDerivativesOp(uint32_t op, Destination* d, uint32_t n, Source* s);
  void TokTextureLoad(uint32_t op, const FetchWords& w, Destination* d, uint32_t n, Source* s);
  void TokSampleLoad(uint32_t op, const FetchWords& w, Destination* d, uint32_t n, Source* s);
  void TokMemoryExport(uint32_t op, Source* s);
  void TokMemoryImport(uint32_t op, Destination* d, Source* s);
  void TokKill(uint32_t op, Source* s);
  void TokEndMain(uint32_t op);

  // Per colour output m: bits 0-15 its temporary, bits 16-22 the register type
  // of the last redirected write (0 before any).
  uint32_t colorTemps[8];
  uint32_t pointCoordTemp = kPointCoordTemp;
  uint32_t windowCoordTemp = kWindowCoordTemp;
  uint32_t positionInterp = kNone;
  // Output positions before and after the last CMP written by TokSimpleOp.
  uint32_t lastCompareStart = kNone;
  uint32_t lastCompareEnd = kNone;

 private:
  bool CompareFolds(uint32_t ifc, const Source* s, uint32_t* relop) const;
  void AppendWindowCoordinateZW(uint32_t n);
  // The destination read back as a source.
  static Operand ReadBack(const Destination& d);
};

// Patches a linked fragment stage from `in` into `out` (emptied and enabled
// first; its buffer then belongs to the caller). True when patching failed;
// then `error`, when given, receives the patcher's text.
bool patchFSILStream(const sclState* state, const __GLKYVILStream& in, __GLKYVILStream* out,
                     ILProgramInfo& info, const sclCompilerParams& params,
                     std::string* error = nullptr);
