// The vertex IL patcher: every write of the position and the point size goes
// to two fixed temporaries, the literal constants the shader defines are
// recorded, and at the end of main the code the driver's settings ask for is
// appended: the screen-rotation transform of the position, its move to the
// position output, and either the memory exports of the transformed position
// or the moves of point size and position to their outputs.
#pragma once

#include <stdint.h>

#include "driver/cm_containers.h"
#include "driver/il_patcher.h"

// One literal constant of a DEF: the four value words and the register.
struct _sclLiteralConst {
  uint32_t x;
  uint32_t y;
  uint32_t z;
  uint32_t w;
  uint32_t reg;
};

class VSILPatcher : public ILPatcher {
 public:
  static constexpr uint32_t kPositionTemp = 10000;
  static constexpr uint32_t kPointSizeTemp = 10001;

  VSILPatcher(const sclState* state, const __GLKYVILStream& in, __GLKYVILStream* out,
              ILProgramInfo& info, cmVector<_sclLiteralConst>& literals,
              const sclCompilerParams& params);

  // Walks the input stream; true when patching failed.
  bool patch();

  // ILPatcher::declareLiteralConstant, recording the literal too.
  uint32_t declareLiteralConstant(float x, float y, float z, float w);
  // MOV (type, reg) <- TEMP temp, or MUL (type, reg) <- TEMP temp x TEMP temp2.
  void moveTempToOutput(uint32_t temp, uint32_t type, uint32_t reg, bool multiply, uint32_t temp2);
  // MOV (type, reg) with the mask c0 | c1 << 2 | c2 << 4 | c3 << 6 <- TEMP temp.
  void moveTempToMaskedOutput(uint32_t temp, uint32_t type, uint32_t reg, uint32_t c0, uint32_t c1,
                              uint32_t c2, uint32_t c3);
  // Declares the literal and moves it to (type, reg).
  void moveConstantToOutput(uint32_t type, uint32_t reg, float x, float y, float z, float w);

  // Position writes go to TEMP 10000, point-size writes to TEMP 10001.
  void PatchDestination(Destination* d);

  // Hooks of the walk.
  void TokDefine(uint32_t op, uint32_t dst, const uint32_t* values);
  void TokDeclareVertexInput(uint32_t op, uint32_t primaryModifier, Destination* d);
  void TokSimpleOp(uint32_t op, Destination* d, uint32_t n, Source* s);
  void TokNormalizeOp(uint32_t op, Destination* d, uint32_t n, Source* s);
  void TokDerivativesOp(uint32_t op, Destination* d, uint32_t n, Source* s);
  void TokTextureLoad(uint32_t op, const FetchWords& w, Destination* d, uint32_t n, Source* s);
  void TokMemoryImport(uint32_t op, Destination* d, Source* s);
  void TokEndMain(uint32_t op);

  uint32_t positionTemp = kPositionTemp;
  uint32_t pointSizeTemp = kPointSizeTemp;
  uint32_t positionWritten = 0;
  uint32_t pointSizeWritten = 0;
  cmVector<_sclLiteralConst>& literals;

 private:
  bool RecordLiteral(const _sclLiteralConst& literal);
  void AppendRotation();
  void AppendExports();
};

// Patches a linked vertex stage from `in` into `out` (emptied and enabled
// first; its buffer then belongs to the caller). True when patching failed;
// then `error`, when given, receives the patcher's text.
bool patchVSILStream(const sclState* state, const __GLKYVILStream& in, __GLKYVILStream* out,
                     ILProgramInfo& info, cmVector<_sclLiteralConst>& literals,
                     const sclCompilerParams& params, std::string* error = nullptr);
