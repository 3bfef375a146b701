#include "driver/fs_il_patcher.h"

#include "driver/scl_state.h"

namespace {

constexpr uint32_t kTemp = IL_REGTYPE_TEMP;
constexpr uint32_t kHalfTemp = IL_REGTYPE_HALF_TEMP;
constexpr uint32_t kConst = IL_REGTYPE_CONST_FLOAT;
constexpr uint32_t kWinCoord = IL_REGTYPE_WINCOORD;
constexpr uint32_t kKeptTokenBits = 0xFF800000u;  // bits 23-31
constexpr uint32_t kSaturate = 0x100;
// DCLPI control words: all four components imported, with and without the
// `_center` flag.
constexpr uint32_t kDeclareCentered = 0x1FF;
constexpr uint32_t kDeclareImported = 0xFF;
constexpr uint32_t kNoColor = 8;
// The compare's relational operator (opcode bits 16-18).
constexpr uint32_t kRelopBits = 7u << 16;

bool IsDriverChip(uint32_t chip) { return chip == 50 || chip == 55 || chip == 100; }

bool SameRegister(uint32_t a, uint32_t b) {
  return ilfmt::RegType(a) == ilfmt::RegType(b) && ilfmt::RegNum(a) == ilfmt::RegNum(b);
}

// All four component selects of a source modifier, without their negate bits.
uint32_t Selects(uint32_t modifier) { return modifier & 0x7777u; }

}  // namespace

FSILPatcher::FSILPatcher(const sclState* s, const __GLKYVILStream& in, __GLKYVILStream* out,
                         ILProgramInfo& info, const sclCompilerParams& p)
    : ILPatcher(s, in, out, info, p) {
  for (uint32_t m = 0; m < 8; ++m) colorTemps[m] = kFirstColorTemp + m;
  nextTemp = kWindowCoordTemp + 1;
}

bool FSILPatcher::patch() { return ILScanner::Scan(this, input); }

void FSILPatcher::PatchDestination(Destination* d) {
  const uint32_t type = ilfmt::RegType(d->token);
  if (type == IL_REGTYPE_PCOLOR || type == IL_REGTYPE_HALF_PCOLOR) {
    const uint32_t m = ilfmt::RegNum(d->token);
    if (m > 7) {
      Fail("Invalid IL token");
      return;
    }
    const uint32_t tempType = type == IL_REGTYPE_PCOLOR ? kTemp : kHalfTemp;
    const uint32_t temp = colorTemps[m] & 0xFFFFu;
    colorTemps[m] = temp | (tempType << 16);
    d->token = (d->token & kKeptTokenBits) | Token(tempType, temp);
  } else if (type == IL_REGTYPE_PS_OUT_FOG) {
    // Without a modifier word there is nothing to carry the bit.
    if (ilfmt::HasMod(d->token)) d->modifier |= kSaturate;
  }
}

uint32_t FSILPatcher::PatchSourceToken(uint32_t token) const {
  const uint32_t type = ilfmt::RegType(token);
  uint32_t replacement;
  if (type == IL_REGTYPE_SPRITECOORD) {
    replacement = programInfo.pointCoordDeclared != 0 ? Token(kTemp, pointCoordTemp)
                                                      : Token(IL_REGTYPE_SPRITECOORD, 0);
  } else if (type == kWinCoord) {
    replacement = programInfo.windowCoordUsed != 0 ? Token(kTemp, windowCoordTemp) : Token(kWinCoord, 0);
  } else {
    return token;
  }
  return (token & kKeptTokenBits) | replacement;
}

void FSILPatcher::PatchSources(uint32_t n, Source* s) {
  for (uint32_t i = 0; i < n; ++i) s[i].token = PatchSourceToken(s[i].token);
}

void FSILPatcher::RemapRegister(uint32_t type, uint32_t from, uint32_t to, bool declare) {
  if (declare) {
    Emit(OpToken(IL_OP_DCLPI, kDeclareCentered));
    Emit(Token(type, from));
  }
  const uint32_t tempType = type == IL_REGTYPE_HALF_INTERP ? kHalfTemp : kTemp;
  Append(OpToken(IL_OP_MOV), {Plain(tempType, to), Plain(type, from)});
}

// The start of the program: the point coordinate from the primitive
// coordinate, the window coordinate scaled and offset by the driver constants
// N-2 and N-1 (rotated by N-3), the point coordinate rotated by N-3 and N-4,
// and the window coordinate's z and w per chip.
void FSILPatcher::TokLanguageVersion(uint32_t lang, uint32_t version) {
  Emit(lang);
  Emit(version);
  ILProgramInfo& info = programInfo;
  const uint32_t n = params.fragmentConstantCount;
  const uint32_t chip = state->chipId;
  const bool firstRevision = chip == 50 && state->chipRevision == 0;
  const uint32_t w = windowCoordTemp;
  const uint32_t pc = pointCoordTemp;

  if (info.pointCoordDeclared != 0 || info.primCoordDeclared != 0) {
    Emit(OpToken(IL_OP_DCLPI, kDeclareCentered));
    Emit(Token(IL_REGTYPE_PRIMCOORD, 0));
    Append(OpToken(IL_OP_MOV), {Plain(kTemp, pc), Plain(IL_REGTYPE_PRIMCOORD, 0)});
  }
  info.windowCoordUsed = info.windowCoordDeclared;

  if (chip == 50 && info.windowCoordZWRead != 0) {
    positionInterp = static_cast<uint32_t>(info.positionInterpolator);
    if (positionInterp == kNone) {
      Fail("SCL_NO_FREE_INTERP_FOR_POSITION");
      return;
    }
    Emit(OpToken(IL_OP_DCLPI, kDeclareImported));
    Emit(Token(IL_REGTYPE_INTERP, positionInterp));
  }

  if (info.windowCoordUsed != 0) {
    const uint32_t c2 = ClaimConstant(n, 2);
    const uint32_t c1 = ClaimConstant(n, 1);
    Emit(OpToken(IL_OP_DCLPI, kDeclareCentered));
    Emit(Token(kWinCoord, 0));
    Append(OpToken(IL_OP_MAD), {With(kTemp, w, 0x05), Plain(kConst, c2), With(kWinCoord, 0, 0x100010),
                                With(kConst, c1, 0x0032)});
    if (!firstRevision && info.rotation != 0 && info.windowCoordXYRead != 0) {
      const uint32_t t = getTemp();
      const uint32_t c3 = ClaimConstant(n, 3);
      Append(OpToken(IL_OP_MAD), {With(kTemp, t, 0x05), With(kConst, c3, 0x2221), With(kTemp, w, 0x0001),
                                  With(kConst, c2, 0x0032)});
      Append(OpToken(IL_OP_MAD), {With(kTemp, w, 0x05), With(kTemp, w, 0x0010), With(kConst, c3, 0x3330),
                                  With(kTemp, t, 0x1110)});
    }
  }

  if (info.pointCoordDeclared != 0) {
    if (!IsDriverChip(chip)) return;
    if (chip == 50 || info.rotation != 0) {
      const uint32_t t = getTemp();
      const uint32_t c4 = ClaimConstant(n, 4);
      const uint32_t c3 = ClaimConstant(n, 3);
      Append(OpToken(IL_OP_MAD), {With(kTemp, t, 0x05), With(kConst, c3, 0x2221), With(kTemp, pc, 0x0001),
                                  With(kConst, c4, 0x0010)});
      Append(OpToken(IL_OP_MAD), {With(kTemp, pc, 0x05), With(kTemp, pc, 0x0010), With(kConst, c3, 0x3330),
                                  With(kTemp, t, 0x1110)});
    }
  }

  if (IsDriverChip(chip) && info.windowCoordZWRead != 0) AppendWindowCoordinateZW(n);
}

// W.z and W.w: depth and 1/w of the fragment, then W.z = W.z * D.x + D.y with
// the driver's depth range in N-1.
void FSILPatcher::AppendWindowCoordinateZW(uint32_t n) {
  const uint32_t w = windowCoordTemp;
  const uint32_t d = getTemp();
  const uint32_t c1 = ClaimConstant(n, 1);
  Append(OpToken(IL_OP_MOV), {With(kTemp, d, 0x05), Plain(kConst, c1)});
  switch (state->chipId) {
    case 55: {
      const uint32_t c6 = ClaimConstant(n, 6);
      Append(OpToken(IL_OP_MUL), {With(kTemp, w, 0x50), With(kWinCoord, 0, 0x3200), With(kConst, c6, 0x3000)});
      const uint32_t f = getTemp();
      const uint32_t g = getTemp();
      // A depth within 0.001 of a whole number is moved onto it.
      const uint32_t e = declareLiteralConstant(0.001f, 0.0f, 0.0f, 0.0f);
      Append(OpToken(IL_OP_FRC), {With(kTemp, f, 0x10), With(kTemp, w, 0x0200)});
      Append(OpToken(IL_OP_ADD), {With(kTemp, g, 0x10), With(kTemp, w, 0x0200), With(kConst, e, 0x0000)});
      Append(OpToken(IL_OP_CMP, 5), {With(kTemp, w, 0x10), With(kTemp, g, 0x2222), With(kTemp, f, 0x2222),
                                     With(kTemp, w, 0x2222)});
      Append(OpToken(IL_OP_ADD), {With(kTemp, g, 0x10), With(kTemp, w, 0x0200), With(kConst, e, 0x0008)});
      Append(OpToken(IL_OP_CMP, 0x83), {With(kTemp, w, 0x10), With(kTemp, g, 0x2222), With(kTemp, f, 0x2222),
                                        With(kTemp, w, 0x2222)});
      break;
    }
    case 100:
      Append(OpToken(IL_OP_MOV), {With(kTemp, w, 0x50), With(kWinCoord, 0, 0x3200)});
      break;
    default:  // chip 50: the position comes in an interpolator
      Append(OpToken(IL_OP_MOV), {With(kTemp, w, 0x50), Plain(IL_REGTYPE_INTERP, positionInterp)});
      Append(OpToken(IL_OP_RCP), {With(kTemp, w, 0x40), Plain(kTemp, w)});
      Append(OpToken(IL_OP_MUL), {With(kTemp, w, 0x10), Plain(kTemp, w), With(kTemp, w, 0x3333)});
      break;
  }
  Append(OpToken(IL_OP_MAD), {With(kTemp, w, 0x10), Plain(kTemp, w), With(kTemp, d, 0x0000),
                              With(kTemp, d, 0x1111)});
}

void FSILPatcher::TokDeclarePixelInterpolator(uint32_t op, uint32_t dst) {
  const uint32_t type = ilfmt::RegType(dst);
  if (type == IL_REGTYPE_SPRITECOORD || type == kWinCoord || type == IL_REGTYPE_PRIMCOORD) return;
  CopyWords(op, dst);
}

void FSILPatcher::TokSimpleOp(uint32_t op, Destination* d, uint32_t n, Source* s) {
  PatchDestination(d);
  PatchSources(n, s);
  const bool compare = ilfmt::Opcode(op) == IL_OP_CMP;
  if (compare) lastCompareStart = output->count;
  CopyInstruction(op, d, n, s);
  if (compare) lastCompareEnd = output->count;
}

// The x select of a source modifier with its negate bit, and the modifier
// bits above the four component fields (invert, divide by w, ...).
constexpr uint32_t kXField = 0xFu;
constexpr uint32_t kAboveSelects = 0xFFFF0000u;

// A CMP that writes only x of r from r.x, a 1.0 selection of r and a 0.0
// selection of r, written right before an IFC (operator 0) of r.x as it is
// against a 0.0 selection, is a boolean the IFC can test itself. An IFC that
// reads the boolean through a modifier (the invert of a logical not, a
// negate, another component) tests something else than the difference would.
bool FSILPatcher::CompareFolds(uint32_t ifc, const Source* s, uint32_t* relop) const {
  if (lastCompareEnd != output->count || output->tokens == nullptr ||
      lastCompareStart >= output->count) {
    return false;
  }
  const uint32_t* p = output->tokens + lastCompareStart;
  const uint32_t* const end = output->tokens + output->count;
  const uint32_t cmp = *p;
  Destination cd;
  Source cs[3];
  const uint32_t* q = p + 1;
  if (!ReadDestination(q, end, &cd, &q) || !ReadSources(3, q, end, cs, &q)) return false;
  if (((cmp >> 22) & 7u) != 0) return false;
  if (!ilfmt::HasMod(cd.token) || (cd.modifier & 0xFFu) != 0x01) return false;
  for (const Source& src : cs) {
    if (!SameRegister(src.token, cd.token)) return false;
  }
  if ((cs[0].modifier & 7u) != 0 || Selects(cs[1].modifier) != 0x5555u ||
      Selects(cs[2].modifier) != 0x4444u) {
    return false;
  }
  if ((ifc & kRelopBits) != 0 || !SameRegister(s[0].token, cd.token) ||
      Selects(s[1].modifier) != 0x4444u) {
    return false;
  }
  if (ilfmt::HasMod(s[0].token) && ((s[0].modifier & kXField) != 0 || (s[0].modifier & kAboveSelects) != 0)) {
    return false;
  }
  *relop = cmp & kRelopBits;
  return true;
}

void FSILPatcher::TokIfCondition(uint32_t op, uint32_t n, Source* s) {
  PatchSources(n, s);
  uint32_t relop = 0;
  if (ilfmt::Opcode(op) == IL_OP_IFC && CompareFolds(op, s, &relop)) {
    output->count = lastCompareStart;
    op = (op & ~kRelopBits) | relop;
  }
  CopyInstruction(op, nullptr, n, s);
}

void FSILPatcher::TokIfNonZero(uint32_t op, uint32_t src) { CopyWords(op, PatchSourceToken(src)); }

void FSILPatcher::TokTextureLoad(uint32_t op, const FetchWords& w, Destination* d, uint32_t n,
                                 Source* s) {
  PatchDestination(d);
  PatchSources(n, s);
  CopyFetch(op, w, d, n, s);
}

void FSILPatcher::TokSampleLoad(uint32_t op, const FetchWords& w, Destination* d, uint32_t n,
                                Source* s) {
  PatchDestination(d);
  PatchSources(n, s);
  CopyFetch(op, w, d, n, s);
}

void FSILPatcher::TokMemoryExport(uint32_t op, Source* s) {
  PatchSources(2, s);
  CopyInstruction(op, nullptr, 2, s);
}

void FSILPatcher::TokMemoryImport(uint32_t op, Destination* d, Source* s) {
  PatchDestination(d);
  PatchSources(1, s);
  CopyInstruction(op, d, 1, s);
}

void FSILPatcher::TokKill(uint32_t op, Source* s) {
  PatchSources(1, s);
  CopyInstruction(op, nullptr, 1, s);
}

// A half-precision normalisation, when asked for, runs at full precision:
// CVT Y <- source; NRM X <- Y; CVT destination <- X.
void FSILPatcher::TokNormalizeOp(uint32_t op, Destination* d, uint32_t n, Source* s) {
  const uint32_t x = getTemp();
  const uint32_t y = getTemp();
  const bool lowDst = !IsHighPrecision(ilfmt::RegType(d->token));
  const bool lowSrc = !IsHighPrecision(ilfmt::RegType(s[0].token));
  PatchDestination(d);
  PatchSources(n, s);
  if (!(lowDst && lowSrc && programInfo.halfNormalizeConversion != 0)) {
    CopyInstruction(op, d, n, s);
    return;
  }
  // The source's modifier and addressing apply once, in the first conversion;
  // the normalisation reads the plain temporary.
  const uint32_t yToken = Token(kTemp, y);
  Emit(ConversionOp(yToken, s[0].token));
  Emit(yToken);
  Emit(s[0].token);
  CopySourceWords(s[0]);
  // The normalisation keeps the destination's mask, saturation and shift; the
  // destination's addressing stays with the final conversion.
  Destination nx = *d;
  nx.token = (d->token & (kKeptTokenBits & ~0x0F000000u)) | Token(kTemp, x);
  Source ny = s[0];
  ny.token = yToken;
  Emit(op);
  CopyDestination(nx);
  CopySources(1, &ny);
  if (n > 1) CopySources(static_cast<int>(n - 1), s + 1);
  // Back into the destination, writing the components the normalisation wrote.
  Destination back = *d;
  back.modifier = d->modifier & 0xFFu;
  Emit(ConversionOp(back.token, Token(kTemp, x)));
  CopyDestination(back);
  Emit(Token(kTemp, x));
}

ILPatcher::Operand FSILPatcher::ReadBack(const Destination& d) {
  const uint32_t token = d.token & 0x00FFFFFFu;  // bits 24-31 cleared
  if (!ilfmt::HasMod(token)) return Operand{token, false, 0};
  uint32_t swizzle = 0;
  for (uint32_t c = 0; c < 4; ++c) {
    const uint32_t select = ilfmt::DstWriteMode(d.modifier, c) != 0 ? c : 0;
    swizzle |= select << (4 * c);
  }
  return Operand{token, true, swizzle};
}

// Derivatives are scaled by the driver constant N-5; under screen rotation
// each one becomes a mix of both: ddx' = c.x ddx + c.y ddy, ddy' = c.w ddx +
// c.z ddy.
void FSILPatcher::TokDerivativesOp(uint32_t op, Destination* d, uint32_t n, Source* s) {
  CopyInstruction(op, d, n, s);
  const bool high = IsHighPrecision(ilfmt::RegType(d->token));
  const uint32_t tempType = high ? kTemp : kHalfTemp;
  const uint32_t constType = high ? kConst : IL_REGTYPE_CONST_HALF;
  const uint32_t count = params.fragmentConstantCount;
  const bool dsx = ilfmt::Opcode(op) == IL_OP_DSX;
  const bool firstRevision = state->chipId == 50 && state->chipRevision == 0;
  if (!firstRevision && programInfo.rotation != 0) {
    const uint32_t c = ClaimConstant(count, 5);
    programInfo.derivativeConstantUsed = 1;
    const uint32_t a = getTemp();
    const uint32_t b = getTemp();
    Destination other = *d;
    other.token = (d->token & kKeptTokenBits) | Token(tempType, b);
    Emit(dsx ? IL_OP_DSY : IL_OP_DSX);
    CopyDestination(other);
    CopySources(static_cast<int>(n), s);
    const Operand own = ReadBack(*d);
    Append(OpToken(IL_OP_MUL), {With(tempType, a, 0x55), With(constType, c, dsx ? 0x0000 : 0x2222), own});
    Emit(OpToken(IL_OP_MAD));
    CopyDestination(*d);
    const Operand mixed = ReadBack(other);
    Emit(mixed.token);
    if (mixed.hasModifier) Emit(mixed.modifier);
    const Operand rest[2] = {With(constType, c, dsx ? 0x1111 : 0x3333), With(tempType, a, 0x3210)};
    for (const Operand& o : rest) {
      Emit(o.token);
      Emit(o.modifier);
    }
  } else if (!dsx) {
    const uint32_t c = ClaimConstant(count, 5);
    programInfo.derivativeConstantUsed = 1;
    Emit(OpToken(IL_OP_MUL));
    CopyDestination(*d);
    const Operand cs = With(constType, c, 0x2222);
    const Operand own = ReadBack(*d);
    for (const Operand& o : {cs, own}) {
      Emit(o.token);
      if (o.hasModifier) Emit(o.modifier);
    }
  }
}

void FSILPatcher::TokEndMain(uint32_t op) {
  bool colour = false;
  for (uint32_t j = 0; j < 8; ++j) {
    const uint32_t m = params.drawBufferMap[j];
    // Map values above 7 select no output.
    if (m >= kNoColor || programInfo.colorWritten[m] == 0) continue;
    colour = true;
    const uint32_t entry = colorTemps[m];
    const uint32_t type = (entry >> 16) & 0x7Fu;
    // An output written only by a form that is not redirected holds its value
    // already.
    if (type == 0) continue;
    const uint32_t outType = type == kTemp ? IL_REGTYPE_PCOLOR : IL_REGTYPE_HALF_PCOLOR;
    Append(OpToken(IL_OP_MOV), {Plain(outType, m), Plain(type, entry & 0xFFFFu)});
  }
  if (!colour && programInfo.depthWritten == 0) {
    Append(OpToken(IL_OP_MOV), {Plain(IL_REGTYPE_HALF_PCOLOR, 0), Plain(IL_REGTYPE_CONST_HALF, 0)});
  }
  Emit(op);
}

bool patchFSILStream(const sclState* state, const __GLKYVILStream& in, __GLKYVILStream* out,
                     ILProgramInfo& info, const sclCompilerParams& params,
                     std::string* error) {
  FSILPatcher patcher(state, in, out, info, params);
  const bool failed = patcher.patch();
  if (failed && error != nullptr) *error = patcher.GetError();
  return failed;
}
