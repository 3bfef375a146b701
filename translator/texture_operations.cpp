// ES 3.00 texture operations: the sample family (bias, explicit level,
// gradients, depth compare), resinfo for sizes and load for texel fetches,
// with the sampler's id as resource and sampler. Constant texel offsets go
// as the immediate address-offset token. External images and the
// conversion samplers are sampled once and converted.
//
// The Zentho back end takes only the texld family, so when the driver layer
// asks for it (textureStageLookups) the lookups are written as texld, texldb
// and texldd (the texel offsets in their secondary modifier word), as ES 1.00
// writes them; the lookups that texture unit cannot make (texel fetches, size
// queries, depth comparison, array textures) are refused by name.
#include "translator/color_conversion.h"
#include "translator/il_tokens.h"
#include "translator/kyv_compiler.h"
#include "translator/sampler_calls.h"

using namespace iltok;

namespace {

constexpr uint32_t kAddressOffset = 1u << 29;
constexpr uint32_t kSizeQuery = 1u << 24;
constexpr uint32_t kReadW = 0x924u;     // wwww
constexpr uint32_t kReadZwww = 0x923u;  // zwww
constexpr uint32_t kY2yResult = 0x85Au;  // all four written; reads see yzxw

bool IsConversionKind(uint32_t kind) { return kind >= SD_SAMPLER_EXTERNAL && kind <= SD_SAMPLER_Y2Y; }

int UsedSelectors(const Operand& op) {
  int n = 0;
  for (int i = 0; i < 4; ++i) n += SelectorAt(op.swizzle, i) != 0 ? 1 : 0;
  return n;
}

// The number of offset components a texel-offset argument gives; a
// uniform-block member is counted by its own shape.
uint32_t OffsetComponents(const Operand& offset) {
  int n = UsedSelectors(offset);
  if (offset.symbol != nullptr && offset.symbol->GetFreq() == SF_UNIFORM_BUFFER && n >= 3) {
    const uint32_t d = offset.symbol->GetType().dimension;
    if (d == SD_VEC2 || d == SD_IVEC2 || d == SD_UVEC2) n = 2;
    if ((d == SD_VEC3 || d == SD_IVEC3 || d == SD_UVEC3) && n == 4) n = 3;
  }
  return static_cast<uint32_t>(n) & 3u;
}

// The destination carries the offset for the instruction writer: the packed
// word and, in the register-offset bits, the number of components.
void TakeOffset(Operand& d, const Operand& offset) {
  d.offsetWord = offset.offsetWord;
  d.swizzle = (d.swizzle & ~operand_bits::kRegisterOffset) | OffsetComponents(offset) << operand_bits::kRegisterOffsetShift;
}

// The result as the caller reads it: the offset count was for the
// instruction only, so the result is its own register.
Operand WithoutOffsetCount(Operand d) {
  d.swizzle &= ~operand_bits::kRegisterOffset;
  return d;
}

uint32_t MaxPrecision(const Operand* srcs, int n) {
  uint32_t p = EbpMedium;
  for (int i = 0; i < n; ++i) {
    if (srcs[i].symbol != nullptr && srcs[i].symbol->GetType().precision > p) p = srcs[i].symbol->GetType().precision;
  }
  return p;
}

bool IsArrayTextureKind(uint32_t kind) {
  return kind == SD_SAMPLER2D_ARRAY || kind == SD_SAMPLER2D_ARRAY_SHADOW || kind == SD_ISAMPLER2D_ARRAY ||
         kind == SD_USAMPLER2D_ARRAY;
}

// What the Zentho texture unit lacks for a lookup, or null when it can make it.
const char* OlderFormGap(TexType texType, bool shadow, uint32_t kind) {
  if (texType == TEX_FETCH) return "its texture unit has no fetch by integer texel coordinates";
  if (texType == TEX_SIZE) return "its shaders cannot query the size of a texture";
  if (shadow || texType == TEX_COMPARE_GRADIENTS) return "its texture unit has no depth comparison";
  if (IsArrayTextureKind(kind)) return "its texture unit has no array textures";
  return nullptr;
}

}  // namespace

bool TKyvCompilerHalti::RefuseOlderFormLookup(TIntermAggregate* node, TexType texType, bool shadow, uint32_t kind) {
  const char* gap = OlderFormGap(texType, shadow, kind);
  if (gap == nullptr) return false;
  const char* name = TextureFunctionName(node->getOp());
  const char* sampler = kind < kSymbolDimensions ? symbolType2Str[kind] : "this sampler";
  RefuseConstruct(name != nullptr ? name : "texture lookup", sampler, gap, node->getLine());
  return true;
}

Symbol* TKyvCompilerHalti::AddSamplerTextureOp(TIntermAggregate* node, TexType texType, bool projective,
                                               bool shadow, bool lod, bool offset, Symbol* result) {
  // The arguments as the decoding pushed them (at most 16 are held).
  StackReverse(SamplerArguments(node));
  const Operand sampler = Pop();
  Symbol* s = sampler.symbol;
  const uint32_t kind = s != nullptr ? s->GetType().dimension : SD_SAMPLER2D;
  const auto p = static_cast<TPrecision>(s != nullptr ? s->GetType().precision : static_cast<uint32_t>(EbpHigh));
  const bool external = s != nullptr && IsConversionKind(kind);
  const bool isOES = kind == SD_SAMPLER_EXTERNAL;
  if (WritesOlderTextureForm() && RefuseOlderFormLookup(node, texType, shadow, kind)) {
    // Nothing is written; the call's arguments go and it still leaves a
    // result.
    for (unsigned long i = 1; i < SamplerArguments(node); ++i) Pop();
    if (result == nullptr) result = GetNewTemp(SD_VEC4, p);
    Operand r;
    r.symbol = result;
    r.SetMask();
    Push(r);
    return result;
  }
  int k = 0;
  Operand planeTemp;
  Operand flag;
  if (external) {
    k = ExternalSamplerIndex(s);
    const int used = 3 * k + k / 4;
    if ((getLanguage() == EShLangVertex && used >= 13) || (getLanguage() == EShLangFragment && used > 12)) {
      internalError("External sampler exceed max allowed count");
    }
    if (isOES) {
      planeTemp.symbol = GetNewTemp(SD_VEC4, p);
      planeTemp.SetMask();
      SymbolType t;
      t.dimension = SD_VEC4;
      t.precision = t.defaultPrecision = static_cast<uint16_t>(p);
      flag.symbol =
          Own(new Symbol(t, SF_UNIFORM, ReservedRegisterBase() + 13u * static_cast<uint32_t>(k / 4), false));
      flag.swizzle = static_cast<Swiz>(k % 4 + 1);
    }
    if (static_cast<size_t>(k) == externalSamplers.size()) externalSamplers.push_back(s->GetName());
  }

  if (result == nullptr) {
    SymbolDimension shape = SD_VEC4;
    if (texType == TEX_SIZE) {
      shape = SD_IVEC4;
    } else if (!external && kind >= SD_ISAMPLER2D && kind <= SD_ISAMPLER2D_ARRAY) {
      shape = SD_IVEC4;
    } else if (!external && kind >= SD_USAMPLER2D && kind <= SD_USAMPLER2D_ARRAY) {
      shape = SD_UVEC4;
    }
    result = GetNewTemp(shape, p);
  }
  Operand r;
  r.symbol = result;
  if (kind == SD_SAMPLER_Y2Y) {
    r.swizzle = kY2yResult;
  } else {
    r.SetMask();
  }
  Push(r);
  const int samplerId = s != nullptr ? static_cast<int>(s->GetILID()) : 0;
  if (WritesOlderTextureForm()) {
    AddOlderSampleFetch(texType, samplerId, projective, lod, offset, result);
  } else {
    AddSampleFetch(texType, samplerId, projective, shadow, lod, offset, s);
  }
  if (!external) return result;

  if (isOES) AddIfConditionOpScalar(flag, k % 4, IL_RELOP_NE, p, 5);
  Operand out;
  if (kind != SD_SAMPLER_Y2Y) {
    // One sample only: nothing wrote the plane temporary, so it is not added.
    AddFormatConversionPatching(r, planeTemp, out, 0, p, GetConversionFormat(static_cast<SymbolDimension>(kind)),
                                false, k);
  }
  if (isOES) {
    currentFunction->code.push_back(IL_OP_ELSE);
    Pop();
    Push(r);
    Push(out);
    AddScalarOp(IL_OP_MOV, 2);
    currentFunction->code.push_back(IL_OP_ENDIF);
  }
  return result;
}

void TKyvCompilerHalti::AddSampleFetch(TexType texType, int samplerId, bool projective, bool shadow, bool lod,
                                       bool offset, Symbol* sampler) {
  const int extra = offset ? 1 : 0;
  switch (texType) {
    case TEX_SAMPLE:
      AddSampleTextureOp(shadow ? IL_OP_SAMPLE_C : IL_OP_SAMPLE, 2 + extra, samplerId, projective, shadow, offset,
                         sampler);
      break;
    case TEX_BIAS: {
      ILOpCode op = shadow ? IL_OP_SAMPLE_C_B : IL_OP_SAMPLE_B;
      if (lod) op = shadow ? IL_OP_SAMPLE_C_L : IL_OP_SAMPLE_L;
      AddSampleTextureOp(op, 3 + extra, samplerId, projective, shadow, offset, sampler);
      break;
    }
    case TEX_GRADIENTS:
    case TEX_COMPARE_GRADIENTS:
      AddSampleTextureOp(shadow ? IL_OP_SAMPLE_C_G : IL_OP_SAMPLE_G, 4 + extra, samplerId, projective, shadow, offset,
                         sampler);
      break;
    case TEX_LOD:
      AddSampleTextureOp(shadow ? IL_OP_SAMPLE_C_L : IL_OP_SAMPLE_L, 3 + extra, samplerId, projective, shadow, offset,
                         sampler);
      break;
    case TEX_SIZE: AddResourceInfoOp(IL_OP_RESINFO, 2, samplerId); break;
    case TEX_FETCH: AddLoadTextureOp(IL_OP_LOAD, 3 + extra, samplerId, offset); break;
    default: break;
  }
}

void TKyvCompilerHalti::AddSampleTextureOp(ILOpCode op, int operandCount, int samplerId, bool projective,
                                           bool shadow, bool offset, Symbol* sampler) {
  Operand d = Pop();
  int n = operandCount;
  if (shadow) {
    // The depth reference is the coordinate again, read as .w for cube and
    // array shadow samplers and as .zwww for the others.
    const Operand coordinate = Pop();
    Operand reference = coordinate;
    const uint32_t kind = sampler != nullptr ? sampler->GetType().dimension : 0;
    const bool wide = kind == SD_SAMPLERCUBE_SHADOW || kind == SD_SAMPLER2D_ARRAY_SHADOW;
    reference.swizzle = (reference.swizzle & ~operand_bits::kSelectors) | (wide ? kReadW : kReadZwww);
    Push(reference);
    Push(coordinate);
    ++n;
  }
  uint32_t word = static_cast<uint32_t>(op) | (static_cast<uint32_t>(samplerId) & 0xFFu) << 16 |
                  (static_cast<uint32_t>(samplerId) & 0xFu) << 24;
  if (offset) word |= kAddressOffset;
  const uint32_t code = Opcode(op);
  const int offsetAt = offset ? (code == IL_OP_SAMPLE_B || code == IL_OP_SAMPLE_C_B ? n - 2 : n - 1) : 0;
  Operand srcs[5];
  int count = 0;
  for (int i = 1; i <= n - 1; ++i) {
    const Operand src = Pop();
    if (i == offsetAt) {
      TakeOffset(d, src);
    } else if (count < 5) {
      srcs[count++] = src;
    }
  }
  FixPrecisionMismatches(static_cast<TPrecision>(MaxPrecision(srcs, count)), srcs, count);
  AppendSimpleOpCode(currentFunction->code, word, d, srcs, count, nullptr, true, projective);
  Push(WithoutOffsetCount(d));
}

void TKyvCompilerHalti::AddResourceInfoOp(ILOpCode op, int operandCount, int samplerId) {
  const Operand d = Pop();
  Operand srcs[3];
  const int n = operandCount - 1 < 0 ? 0 : (operandCount - 1 > 3 ? 3 : operandCount - 1);
  for (int i = 0; i < n; ++i) srcs[i] = Pop();
  const uint32_t word = static_cast<uint32_t>(op) | (static_cast<uint32_t>(samplerId) & 0xFFu) << 16 | kSizeQuery;
  AppendSimpleOpCode(currentFunction->code, word, d, srcs, n, nullptr, true, false);
  Push(d);
}

void TKyvCompilerHalti::AddLoadTextureOp(ILOpCode op, int operandCount, int samplerId, bool offset) {
  Operand d = Pop();
  uint32_t word = static_cast<uint32_t>(op) | (static_cast<uint32_t>(samplerId) & 0xFFFu) << 16;
  if (offset) word |= kAddressOffset;
  Operand popped[4];
  const int n = operandCount - 1 < 0 ? 0 : (operandCount - 1 > 4 ? 4 : operandCount - 1);
  for (int i = 0; i < n; ++i) popped[i] = Pop();
  int count = n;
  if (offset && n >= 1) {
    TakeOffset(d, popped[n - 1]);
    count = n - 1;
  }
  Operand srcs[2];
  int sources = 0;
  if (count >= 2 && popped[0].symbol != nullptr && popped[1].symbol != nullptr) {
    // The coordinate into x y z and the level into w of one ivec4.
    Operand t;
    t.symbol = GetNewTemp(SD_IVEC4, static_cast<TPrecision>(popped[0].symbol->GetType().precision));
    Operand xyz = t;
    xyz.swizzle = 1 | 2u << 3 | 3u << 6;
    Push(popped[0]);
    Push(xyz);
    AddVectorOp(IL_OP_MOV, 2);
    Pop();
    Operand w = t;
    w.swizzle = 4u << 9;
    Push(popped[1]);
    Push(w);
    AddScalarOp(IL_OP_MOV, 2);
    Pop();
    srcs[sources++] = t;
  } else {
    for (int i = 0; i < count && i < 2; ++i) srcs[sources++] = popped[i];
  }
  AppendSimpleOpCode(currentFunction->code, word, d, srcs, sources, nullptr, true, false);
  Push(WithoutOffsetCount(d));
}

void TKyvCompilerHalti::AddOlderSampleFetch(TexType texType, int samplerId, bool projective, bool lod, bool offset,
                                            Symbol* result) {
  // An explicit level goes as texldb's explicit-level form.
  const bool level = lod || texType == TEX_LOD;
  ILOpCode op;
  int count;
  if (!OlderTextureInstruction(texType == TEX_LOD ? TEX_BIAS : texType, op, count)) return;
  if (offset) {
    // The offset argument is no source: it follows the coordinate in the
    // bias forms (offset, then bias) and ends the others. The destination
    // carries it to the instruction.
    Operand d = Pop();
    Operand srcs[4];
    const int n = count;  // the sources and the offset
    for (int i = 0; i < n; ++i) srcs[i] = Pop();
    const int at = Opcode(op) == IL_OP_TEXLDB && !level ? 1 : n - 1;
    TakeOffset(d, srcs[at]);
    for (int i = n - 1; i >= 0; --i) {
      if (i != at) Push(srcs[i]);
    }
    Push(d);
  }
  AddNewStyleTextureOp(op, count, projective, false, samplerId, level, result);
}
