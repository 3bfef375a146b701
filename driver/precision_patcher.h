// The precision patcher: the target generation computes everything at full
// precision, so after the vertex or fragment patcher this walk turns every
// half-precision register type into its full-precision counterpart, widens
// half-precision literal constants to single precision and turns each CVT into
// a plain move or a float-to-integer conversion. Derivatives, normalisations,
// loops, switches and declarations other than DCLV and DCLPI pass unchanged.
#pragma once

#include <stdint.h>

#include "driver/il_scanner.h"

class ZenthoPrecisionPatcher : public ILBasePatcher {
 public:
  // `out` must be an enabled stream; the walk appends to it.
  explicit ZenthoPrecisionPatcher(__GLKYVILStream* out) : ILBasePatcher(out) {}

  // CONST_HALF, HALF_TEMP, HALF_VERTEX, HALF_INTERP, HALF_PCOLOR and
  // HALF_ITEMP become CONST_FLOAT, TEMP, VERTEX, INTERP, PCOLOR and ITEMP in a
  // token; the number and every other bit stay.
  static uint32_t RemapToken(uint32_t token);

  void TokSimpleOp(uint32_t op, Destination* d, uint32_t n, Source* s);
  void TokDefine(uint32_t op, uint32_t dst, const uint32_t* values);
  void TokDeclareVertexInput(uint32_t op, uint32_t primaryModifier, Destination* d);
  void TokDeclarePixelInterpolator(uint32_t op, uint32_t dst);
  void TokIfCondition(uint32_t op, uint32_t n, Source* s);
  void TokIfNonZero(uint32_t op, uint32_t src);
  void TokKill(uint32_t op, Source* s);
  void TokMemoryExport(uint32_t op, Source* s);
  void TokMemoryImport(uint32_t op, Destination* d, Source* s);
  void TokTextureLoad(uint32_t op, const FetchWords& w, Destination* d, uint32_t n, Source* s);
  void TokSampleLoad(uint32_t op, const FetchWords& w, Destination* d, uint32_t n, Source* s);
  void TokIndexedTempArray(uint32_t op, Source* s);
};
