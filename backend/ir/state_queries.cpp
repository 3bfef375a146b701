// Fixed-function state queries: each either forwards one fixed question to the
// Compiler's target or gives a fixed answer. Without a Compiler or target every
// forwarding query answers 0.
#include <cstring>

#include "backend/ir/compiler.h"
#include "backend/target/hw_limits.h"
#include "sc_interface.h"

namespace {

// The compiler is tested before its target because the second test reads through it. The question
// number is cast to CompileWithQuery unchecked, so the literals passed below must stay in step
// with that enum. The index goes to the target as given.
bool Ask(int question, int index, Compiler* compiler) {
  if (compiler == nullptr || compiler->target == nullptr) return false;
  return compiler->target->CompileWithStage(static_cast<CompileWithQuery>(question), index,
                                            compiler);
}

// Returns nothing, so a caller can't tell whether the target was reached. With no compiler or
// target, out keeps its old contents, and a caller that reads it afterwards must set it first.
void Get(int question, int index, char* out, Compiler* compiler) {
  if (compiler == nullptr || compiler->target == nullptr) return;
  compiler->target->CompileGetInternal(static_cast<CompileGetQuery>(question), index, out,
                                       compiler);
}

// Returns 1 even for a null out, where nothing is stored, so the result tells that the query has a
// fixed value and not that a write took place.
int WriteFloat(float* out, float value) {
  if (out != nullptr) *out = value;
  return 1;
}

}  // namespace

extern "C" {

// The numbers handed to Ask are CompileWithQuery values and have gaps: 7, for example, is not
// asked here. Renumbering by position would send other questions to the target.
bool CompileWithPointSpriteReplaceModeNone(int index, Compiler* c) { return Ask(0, index, c); }
bool CompileWithPointSpriteReplaceModeZero(int index, Compiler* c) { return Ask(1, index, c); }
bool CompileWithPointSpriteReplaceModeS(int index, Compiler* c) { return Ask(2, index, c); }
bool CompileWithPointSpriteReplaceModeR(int index, Compiler* c) { return Ask(3, index, c); }
// Queries without an index parameter pass index 0.
bool CompileWithPointSprites(Compiler* c) { return Ask(4, 0, c); }
bool CompileWithVertexFog(Compiler* c) { return Ask(5, 0, c); }
bool CompileWithBorderColor(int index, Compiler* c) { return Ask(6, index, c); }
bool CompileWithPixelFog(Compiler* c) { return Ask(8, 0, c); }
bool CompileWithPointAA(Compiler* c) { return Ask(9, 0, c); }
bool CompileWithFogIndexOFog(Compiler* c) { return Ask(10, 0, c); }
bool CompileWithFogIndexZ(Compiler* c) { return Ask(11, 0, c); }
bool CompileWithFogIndexW(Compiler* c) { return Ask(12, 0, c); }
bool CompileWithTableFogLinear(Compiler* c) { return Ask(13, 0, c); }
bool CompileWithTableFogExp(Compiler* c) { return Ask(14, 0, c); }
bool CompileWithTableFogExp2(Compiler* c) { return Ask(15, 0, c); }
bool CompileWithTexProjectedY(int index, Compiler* c) { return Ask(16, index, c); }
bool CompileWithTexProjectedZ(int index, Compiler* c) { return Ask(17, index, c); }
// CompileWithPolyStipple also asks question 18, so a change in the target's answer for index 0
// changes both.
bool CompileWithTexProjectedW(int index, Compiler* c) { return Ask(18, index, c); }
// The same question as CompileWithTexProjectedW for texture 0.
bool CompileWithPolyStipple(Compiler* c) { return Ask(18, 0, c); }
bool CompileWithEdgeFlag(Compiler* c) { return Ask(19, 0, c); }
bool CompileWithVertexStreamFrequencyDivide(int index, Compiler* c) { return Ask(30, index, c); }
bool CompileWithTransformedVertices(Compiler* c) { return Ask(36, 0, c); }
bool CompileWithTableFogALU(Compiler* c) { return Ask(37, 0, c); }
bool CompileWithPointSizeClamp(int index, Compiler* c) { return Ask(40, index, c); }
bool CompileWithWincoord(Compiler* c) { return Ask(41, 0, c); }
bool CompileWithStreamInstancingMode(int index, Compiler* c) { return Ask(42, index, c); }

// Question 13 here is a CompileGetQuery value, numbered apart from the 13 that
// CompileWithTableFogLinear passes to Ask.
float CompileGetVertexStreamFrequencyDivideInterval(int index, Compiler* c) {
  // 0.0f when the target writes nothing.
  uint32_t bits = 0;
  // The target writes through a char pointer into four bytes of storage, so its answer to this
  // question must fit in them.
  Get(13, index, reinterpret_cast<char*>(&bits), c);
  float value;
  // Copies the bit pattern without converting the number: bits 0x3f800000 come back as 1.0f, not
  // as 1065353216.0f.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The caller must supply a buffer large enough for what the target writes, as no size is passed.
// Without a compiler or target the buffer stays unchanged.
void CompileGetVertexFormatData(int index, void* buffer, Compiler* c) {
  Get(44, index, static_cast<char*>(buffer), c);
}

// The one fixed yes among these queries. The arguments are ignored, so a null compiler gets the
// same answer.
bool CompileWithLodBiasEnable(int, Compiler*) { return true; }
bool CompileWithMSAAFilterFunctionPoint(int, Compiler*) { return false; }
bool CompileWithLodClampEnable(int, Compiler*) { return false; }
bool CompileWithTextureDimensionCube(int, Compiler*) { return false; }
bool CompileWithYUVConversion(int, Compiler*) { return false; }
bool CompileWithPointModeShadowBuffering(int, Compiler*) { return false; }
bool CompileWithBilinearModeShadowBuffering(int, Compiler*) { return false; }
bool CompileWithShadowGEqualCompareFunc(int, Compiler*) { return false; }
bool CompileWithShadowLEqualCompareFunc(int, Compiler*) { return false; }
bool CompileWithShadowUsageLuminance(int, Compiler*) { return false; }
bool CompileWithShadowUsageIntensity(int, Compiler*) { return false; }
bool CompileWithShadowUsageAlpha(int, Compiler*) { return false; }
bool CompileWithColorClampNone(Compiler*) { return false; }
bool CompileWithColorClamp01(Compiler*) { return false; }
bool CompileWithColorClampNeg11(Compiler*) { return false; }
bool CompileWithHOSMode(Compiler*) { return false; }
bool CompileWithCXVUTextureFormat(int, Compiler*) { return false; }
bool CompileWithShadowBuffering(int, Compiler*) { return false; }

// A getter that returns 0 leaves its output untouched, so the caller has to keep its own default.
int CompileGetTextureFormatData(int, void*, Compiler*) { return 0; }
int CompileGetVertexFetchMask(int, uint32_t*, Compiler*) { return 0; }
int CompileGetPointSizeMax(float*, Compiler*) { return 0; }
int CompileGetPointSizeMin(float*, Compiler*) { return 0; }
int CompileGetWincoordOffsetsForPolyStippleY(float*, Compiler*) { return 0; }
int CompileGetFogColorR(float*, Compiler*) { return 0; }
int CompileGetFogColorG(float*, Compiler*) { return 0; }
int CompileGetFogColorB(float*, Compiler*) { return 0; }
int CompileGetFogBias(float*, Compiler*) { return 0; }
int CompileGetFogScale(float*, Compiler*) { return 0; }
int CompileGetZScale(float*, Compiler*) { return 0; }
int CompileGetZOffset(float*, Compiler*) { return 0; }
int CompileGetFogStart(float*, Compiler*) { return 0; }
int CompileGetFogEnd(float*, Compiler*) { return 0; }
int CompileGetFogDensity(float*, Compiler*) { return 0; }
int CompileGetMemExportConstant0(int, float*, Compiler*) { return 0; }
int CompileGetMemExportConstant2(int, float*, Compiler*) { return 0; }
int CompileGetMemExportConstant3(int, float*, Compiler*) { return 0; }
int CompileGetMemExportConstant0Pix(int, float*, Compiler*) { return 0; }
int CompileGetMemExportConstant2Pix(int, float*, Compiler*) { return 0; }
int CompileGetMemExportConstant3Pix(int, float*, Compiler*) { return 0; }

// Stores -1 and returns 1, unlike the getters above, which return 0 and store nothing.
int CompileGetEdgeStream(int* out, Compiler*) {
  if (out != nullptr) *out = -1;
  return 1;
}
int CompileGetVertexNumFetches(int, int* out, Compiler*) {
  if (out != nullptr) *out = 1;
  return 1;
}
// 4194303.5 is 2^22 - 0.5, which a float holds exactly. The Y counterpart returns 0 and stores
// nothing.
int CompileGetWincoordOffsetsForPolyStippleX(float* out, Compiler*) {
  return WriteFloat(out, 4194303.5f);
}
// Storing 0.0f and returning 1 differs from returning 0, which would leave the caller's old value
// in place.
int CompileGetWincoordOffsetsForWincoordX(float* out, Compiler*) { return WriteFloat(out, 0.0f); }
int CompileGetWincoordOffsetsForWincoordY(float* out, Compiler*) { return WriteFloat(out, 0.0f); }
// Alpha is the one fog colour component given a value; R, G and B return 0.
int CompileGetFogColorA(float* out, Compiler*) { return WriteFloat(out, 1.0f); }
// 8388608 is 2^23, exact in a float, and is given for every index. Constants 0, 2 and 3 return 0
// instead.
int CompileGetMemExportConstant1(int, float* out, Compiler*) { return WriteFloat(out, 8388608.0f); }
// Holds its own copy of the literal, so a change to CompileGetMemExportConstant1 does not carry
// over.
int CompileGetMemExportConstant1Pix(int, float* out, Compiler*) {
  return WriteFloat(out, 8388608.0f);
}

}  // extern "C"
