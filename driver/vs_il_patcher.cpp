/*
 * Copies a vertex shader's IL token stream and rewrites it on the way. patchVSILStream builds a
 * patcher and starts the scan, which feeds the Tok hooks; these redirect writes of position and
 * point size to two fixed temporaries before copying the instruction. The redirection also sets
 * the written flags, from which TokEndMain decides what rotation, moves or memory exports to
 * append. Literals from the shader and from the patcher itself gather in a list that the caller
 * owns.
 */
#include "driver/vs_il_patcher.h"

#include <bit>

#include "driver/scl_state.h"

namespace {

constexpr uint32_t kTemp = IL_REGTYPE_TEMP;
constexpr uint32_t kConst = IL_REGTYPE_CONST_FLOAT;
constexpr uint32_t kKeptTokenBits = 0xFF800000u;  // bits 23-31
// Bit 6 of the rotation word turns the transform off on the later chips.
constexpr uint32_t kRotationOffLaterChips = 0x40;
constexpr uint32_t kPositionInput = 15;  // VERTEX register of a position taken from the input

bool IsLaterChip(uint32_t chip) { return chip == 55 || chip == 100; }

}  // namespace

VSILPatcher::VSILPatcher(const sclState* s, const __GLKYVILStream& in, __GLKYVILStream* out,
                         ILProgramInfo& info, cmVector<_sclLiteralConst>& l,
                         const sclCompilerParams& p)
    : ILPatcher(s, in, out, info, p), literals(l) {
  // New temporaries start at 10002, which keeps scratch registers apart from the position (10000)
  // and the point size (10001).
  nextTemp = kPointSizeTemp + 1;
}

bool VSILPatcher::patch() { return ILScanner::Scan(this, input); }

bool VSILPatcher::RecordLiteral(const _sclLiteralConst& literal) {
  if (literals.push_back(literal)) return true;
  Fail("Out of memory");
  return false;
}

// The base call picks the register; on kNone nothing is recorded. Floats are stored as bit
// patterns, 1.0 as 0x3F800000, the form in which TokDefine records the words of a DEF.
uint32_t VSILPatcher::declareLiteralConstant(float x, float y, float z, float w) {
  const uint32_t r = ILPatcher::declareLiteralConstant(x, y, z, w);
  if (r != kNone) {
    RecordLiteral({std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y),
                   std::bit_cast<uint32_t>(z), std::bit_cast<uint32_t>(w), r});
  }
  return r;
}

void VSILPatcher::moveTempToOutput(uint32_t temp, uint32_t type, uint32_t reg, bool multiply,
                                   uint32_t temp2) {
  if (multiply) {
    Append(OpToken(IL_OP_MUL), {Plain(type, reg), Plain(kTemp, temp), Plain(kTemp, temp2)});
  } else {
    Append(OpToken(IL_OP_MOV), {Plain(type, reg), Plain(kTemp, temp)});
  }
}

void VSILPatcher::moveTempToMaskedOutput(uint32_t temp, uint32_t type, uint32_t reg, uint32_t c0,
                                         uint32_t c1, uint32_t c2, uint32_t c3) {
  // Two bits per component, x lowest: 1, 1, 0, 0 gives 1 | 1 << 2 = 0x05, the mask AppendRotation
  // uses to write x and y only.
  const uint32_t mask = (c0 & 3) | (c1 & 3) << 2 | (c2 & 3) << 4 | (c3 & 3) << 6;
  Append(OpToken(IL_OP_MOV), {With(type, reg, mask), Plain(kTemp, temp)});
}

void VSILPatcher::moveConstantToOutput(uint32_t type, uint32_t reg, float x, float y, float z,
                                       float w) {
  const uint32_t c = declareLiteralConstant(x, y, z, w);
  Append(OpToken(IL_OP_MOV), {Plain(type, reg), Plain(kConst, c)});
}

// Changes the token in place, so a hook has to call this before it copies the instruction. Other
// register types pass untouched and set no flag.
void VSILPatcher::PatchDestination(Destination* d) {
  const uint32_t type = ilfmt::RegType(d->token);
  uint32_t temp;
  if (type == IL_REGTYPE_POS) {
    temp = positionTemp;
    positionWritten = 1;
  } else if (type == IL_REGTYPE_SPRITE) {
    temp = pointSizeTemp;
    pointSizeWritten = 1;
  } else {
    return;
  }
  // Bits 23-31 survive; the type and register number below them are replaced, so a write to POS 0
  // becomes one to TEMP 10000.
  d->token = (d->token & kKeptTokenBits) | Token(kTemp, temp);
}

void VSILPatcher::TokDefine(uint32_t op, uint32_t dst, const uint32_t* values) {
  // The register number is the low 16 bits of the destination token. If the literal can't be
  // recorded, the DEF isn't copied either; the failure is already noted.
  if (!RecordLiteral({values[0], values[1], values[2], values[3], dst & 0xFFFFu})) return;
  ILBasePatcher::TokDefine(op, dst, values);
}

void VSILPatcher::TokDeclareVertexInput(uint32_t op, uint32_t primaryModifier, Destination* d) {
  PatchDestination(d);
  ILBasePatcher::TokDeclareVertexInput(op, primaryModifier, d);
}

void VSILPatcher::TokSimpleOp(uint32_t op, Destination* d, uint32_t n, Source* s) {
  PatchDestination(d);
  CopyInstruction(op, d, n, s);
}

void VSILPatcher::TokNormalizeOp(uint32_t op, Destination* d, uint32_t n, Source* s) {
  PatchDestination(d);
  CopyInstruction(op, d, n, s);
}

void VSILPatcher::TokDerivativesOp(uint32_t op, Destination* d, uint32_t n, Source* s) {
  PatchDestination(d);
  CopyInstruction(op, d, n, s);
}

void VSILPatcher::TokTextureLoad(uint32_t op, const FetchWords& w, Destination* d, uint32_t n,
                                 Source* s) {
  PatchDestination(d);
  CopyFetch(op, w, d, n, s);
}

void VSILPatcher::TokMemoryImport(uint32_t op, Destination* d, Source* s) {
  PatchDestination(d);
  CopyInstruction(op, d, 1, s);
}

// P.x = c.x * P.x + c.y * P.y and P.y = c.z * P.x + c.w * P.y, with the
// driver's rotation matrix in c = N-1.
void VSILPatcher::AppendRotation() {
  const uint32_t n = params.vertexConstantCount;
  const uint32_t c = ClaimConstant(n, 1);
  const uint32_t t = getTemp();
  const uint32_t p = positionTemp;
  // The cross products go to t first, because the next instruction overwrites P: t.x = c.y * P.y
  // and t.y = c.z * P.x. Swizzles hold one hex digit per component, x lowest, so 0x2221 reads y
  // for x and z for y.
  Append(OpToken(IL_OP_MUL), {With(kTemp, t, 0x05), With(kConst, c, 0x2221), With(kTemp, p, 0x1101)});
  Append(OpToken(IL_OP_MAD), {With(kTemp, p, 0x05), With(kTemp, p, 0x1110), With(kConst, c, 0x3330),
                              With(kTemp, t, 0x1110)});
}

// The transformed position, exported to memory once and then four more times
// with offsets, each under one of the boolean constants 0-3.
void VSILPatcher::AppendExports() {
  const uint32_t n = params.vertexConstantCount;
  const uint32_t c1 = ClaimConstant(n, 1);
  const uint32_t c2 = ClaimConstant(n, 2);
  const uint32_t c3 = ClaimConstant(n, 3);
  const uint32_t c4 = ClaimConstant(n, 4);
  const uint32_t c5 = ClaimConstant(n, 5);
  const uint32_t a = getTemp();
  const uint32_t b = getTemp();
  const uint32_t p = positionTemp;
  const Operand index2 = Plain(IL_REGTYPE_INDEX, 2);

  Append(OpToken(IL_OP_MOV), {With(kTemp, a, 0x01), With(kConst, c1, 0x1111)});
  Append(OpToken(IL_OP_RCP), {With(kTemp, a, 0x04), With(kTemp, p, 0x3333)});
  Append(OpToken(IL_OP_MUL), {Plain(kTemp, b), Plain(kConst, c2), Plain(kTemp, p)});
  // Swizzle 0x0111 picks a.y, which is 1 / P.w, for x, y and z, and a.x, which is c1.y, for w. So
  // xyz gets the perspective divide, while w is scaled by a constant.
  Append(OpToken(IL_OP_MAD), {Plain(kTemp, b), Plain(kTemp, b), With(kTemp, a, 0x0111), Plain(kConst, c3)});
  Append(OpToken(IL_OP_MOV), {With(kTemp, b, 0x150), Plain(kTemp, b)});
  Append(OpToken(IL_OP_MAD), {With(kTemp, b, 0x15), With(kTemp, b, 0x3210), With(kConst, c1, 0x0200),
                              With(kTemp, b, 0x3310)});
  Append(OpToken(IL_OP_MEMEXPORT, 0), {index2, Plain(kTemp, b)});

  struct Offset {
    uint32_t constant;
    uint32_t swizzle;
  };
  const Offset offsets[4] = {{c4, 0x0010}, {c4, 0x0032}, {c5, 0x0010}, {c5, 0x0032}};
  // The IFNZ blocks nest, since their ENDIFs follow only after the loop: export 3 runs only if
  // constants 0, 1 and 2 are all nonzero.
  for (uint32_t k = 0; k < 4; ++k) {
    Emit(OpToken(IL_OP_IFNZ));
    Emit(Token(IL_REGTYPE_CONST_BOOL, k));
    // Copied once, in the outermost block, to supply z and w: the ADD below writes only x and y.
    // It adds each offset to b, so offsets don't accumulate.
    if (k == 0) Append(OpToken(IL_OP_MOV), {Plain(kTemp, a), Plain(kTemp, b)});
    Append(OpToken(IL_OP_ADD),
           {With(kTemp, a, 0x05), Plain(kTemp, b), With(kConst, offsets[k].constant, offsets[k].swizzle)});
    Append(OpToken(IL_OP_MEMEXPORT, k + 1), {index2, Plain(kTemp, a)});
  }
  for (int k = 0; k < 4; ++k) Emit(OpToken(IL_OP_ENDIF));
  if (programInfo.positionFromInput != 0) {
    Append(OpToken(IL_OP_MEMEXPORT, 5), {Plain(IL_REGTYPE_INDEX, 0), Plain(kTemp, p)});
  }
}

void VSILPatcher::TokEndMain(uint32_t op) {
  const uint32_t rotation = programInfo.rotation;
  // Bit 6 matters only on the later chips: a rotation word of 0x40 is skipped on chip 55 but still
  // turns the transform on elsewhere.
  const bool rotate =
      rotation != 0 && !(IsLaterChip(state->chipId) && (rotation & kRotationOffLaterChips) != 0);
  if (positionWritten != 0) {
    // Rotation changes the temporary itself, so it must precede the move below, the exports and
    // the varying copy, which all read that register.
    if (rotate) AppendRotation();
    Append(OpToken(IL_OP_MOV), {Plain(IL_REGTYPE_POS, 0), Plain(kTemp, positionTemp)});
  }
  if (programInfo.vertexExport != 0) {
    AppendExports();
  } else {
    if (programInfo.positionFromInput != 0) {
      Emit(OpToken(IL_OP_DCLV, 0xF));
      Emit(Token(IL_REGTYPE_VERTEX, kPositionInput));
      Append(OpToken(IL_OP_MOV), {Plain(IL_REGTYPE_POS, 0), Plain(IL_REGTYPE_VERTEX, kPositionInput)});
    }
    if (pointSizeWritten != 0 && params.exportPointSize != 0) {
      Append(OpToken(IL_OP_MOV), {With(IL_REGTYPE_SPRITE, 0, 0x01), Plain(kTemp, pointSizeTemp)});
    }
    if (positionWritten != 0 && params.positionToVarying != 0) {
      Append(OpToken(IL_OP_MOV), {Plain(IL_REGTYPE_INTERP, params.positionVarying), Plain(kTemp, positionTemp)});
    }
  }
  Emit(op);
}

bool patchVSILStream(const sclState* state, const __GLKYVILStream& in, __GLKYVILStream* out,
                     ILProgramInfo& info, cmVector<_sclLiteralConst>& literals,
                     const sclCompilerParams& params, std::string* error) {
  VSILPatcher patcher(state, in, out, info, literals, params);
  const bool failed = patcher.patch();
  // The text is handed over here because the patcher ends with this function; on success `error`
  // is left untouched.
  if (failed && error != nullptr) *error = patcher.GetError();
  return failed;
}
