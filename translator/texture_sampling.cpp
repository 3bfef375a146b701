// ES 1.00 texture sampling: texld, texldb and texldd addressed by the
// sampler's stage number. External images take the plane-by-plane path;
// the conversion samplers are sampled here like sampler2D.
#include <vector>

#include "translator/il_tokens.h"
#include "translator/kyv_compiler.h"
#include "translator/sampler_calls.h"

using namespace iltok;

namespace {

constexpr uint32_t kShadowMode = 1u << 26;
constexpr uint32_t kExplicitLod = 1u << 25;
// A secondary modifier word (the texel offsets) follows the opcode token.
constexpr uint32_t kSecondaryModifier = 1u << 30;


}  // namespace

bool IsExternalImage(uint32_t dimension) {
  return dimension >= SD_SAMPLER_EXTERNAL && dimension <= SD_SAMPLER_EXTERNAL_NV12;
}

// texld, texldb or texldd by the access kind, with its operand count
// (destination and sources); false for the kinds ES 1.00 does not write.
bool OlderTextureInstruction(TexType texType, ILOpCode& op, int& count) {
  switch (texType) {
    case TEX_SAMPLE: op = IL_OP_TEXLD; count = 2; return true;
    case TEX_BIAS: op = IL_OP_TEXLDB; count = 3; return true;
    case TEX_GRADIENTS: op = IL_OP_TEXLDD; count = 4; return true;
    default: return false;
  }
}

Symbol* TKyvCompiler::AddSamplerTextureOp(TIntermAggregate* node, TexType texType, bool projective, bool shadow,
                                          bool lod, bool, Symbol* result) {
  // The arguments as the decoding pushed them (at most 16 are held).
  StackReverse(SamplerArguments(node));
  const Operand sampler = Pop();
  Symbol* s = sampler.symbol;
  if (s != nullptr && IsExternalImage(s->GetType().dimension)) {
    return AddExternalImageTextureOp(node, texType, projective, shadow, lod, s, result);
  }
  const auto precision = static_cast<TPrecision>(s != nullptr ? s->GetType().precision : static_cast<uint32_t>(EbpHigh));
  if (result == nullptr) result = GetNewTemp(SD_VEC4, precision);
  Operand r;
  r.symbol = result;
  r.SetMask();
  Push(r);
  ILOpCode op;
  int count;
  if (OlderTextureInstruction(texType, op, count)) {
    AddNewStyleTextureOp(op, count, projective, shadow, s != nullptr ? static_cast<int>(s->GetILID()) : 0, lod,
                         result);
  }
  return result;
}

void TKyvCompiler::AddNewStyleTextureOp(ILOpCode op, int operandCount, bool projective, bool shadow, int stage,
                                        bool lod, Symbol* result) {
  // A destination that carries a texel offset (the ES 3.00 offset lookups)
  // hands it to the instruction, whose secondary modifier word holds it; the
  // result itself is the destination's own register.
  const Operand carrier = Pop();
  Operand d = carrier;
  d.swizzle &= ~operand_bits::kRegisterOffset;
  uint32_t word = static_cast<uint32_t>(op) | (static_cast<uint32_t>(stage) & 0xFFu) << 16;
  if (shadow) word |= kShadowMode;
  if (carrier.RegisterOffset() != 0) word |= kSecondaryModifier;
  if (Opcode(op) == IL_OP_TEXLDB) {
    // The bias or level of detail is read in the fourth component.
    const Operand coordinate = Pop();
    Operand scalar = Pop();
    scalar.swizzle = (scalar.swizzle & ~(7u << 9)) | (scalar.swizzle & 7u) << 9;
    Push(scalar);
    Push(coordinate);
    if (lod) word |= kExplicitLod;
  }
  const int n = operandCount - 1 < 0 ? 0 : (operandCount - 1 > 3 ? 3 : operandCount - 1);
  Operand srcs[3];
  for (int i = 0; i < n; ++i) srcs[i] = Pop();

  uint32_t precision = EbpMedium;
  for (int i = 0; i < n; ++i) {
    if (srcs[i].symbol != nullptr && srcs[i].symbol->GetType().precision > precision) {
      precision = srcs[i].symbol->GetType().precision;
    }
  }
  FixPrecisionMismatches(static_cast<TPrecision>(precision), srcs, n);

  // The working result and one copy per source, made whether or not they
  // are needed (they take temporary numbers all the same).
  Operand r;
  r.symbol = result != nullptr ? result : (d.symbol != nullptr ? GetNewTemp(SymbolType(d.symbol->GetType())) : nullptr);
  r.SetMask();
  Operand copies[3];
  for (int i = 0; i < n; ++i) {
    if (srcs[i].symbol == nullptr) continue;
    copies[i].symbol = GetNewTemp(SymbolType(srcs[i].symbol->GetType()));
    copies[i].SetMask();
  }
  auto inITemp = [](const Operand& o) { return o.symbol != nullptr && o.symbol->GetITempILID() != -1; };
  bool indexed = inITemp(d);
  for (int i = 0; i < n; ++i) indexed = indexed || inITemp(srcs[i]);

  std::vector<uint32_t>& code = currentFunction->code;
  if (indexed && r.symbol != nullptr) {
    auto mov = [&](const Operand& to, const Operand& from) {
      Operand src = from;
      AppendSimpleOpCode(code, IL_OP_MOV, to, &src, 1, nullptr, true, false);
    };
    mov(r, d);
    Operand moved[3];
    for (int i = 0; i < n; ++i) {
      // The copy holds the source as selected; it is read whole.
      moved[i] = copies[i].symbol != nullptr ? copies[i] : srcs[i];
      if (copies[i].symbol != nullptr) mov(copies[i], srcs[i]);
    }
    Operand target = r;
    target.offsetWord = carrier.offsetWord;
    target.swizzle |= carrier.swizzle & operand_bits::kRegisterOffset;
    AppendSimpleOpCode(code, word, target, moved, n, nullptr, true, projective);
    mov(d, r);
  } else {
    AppendSimpleOpCode(code, word, carrier, srcs, n, nullptr, true, projective);
  }
  Push(d);
}

void TKyvCompiler::AddRGBFetch(TexType texType, int stage, bool projective, bool shadow, bool lod, Symbol* result) {
  ILOpCode op;
  int count;
  if (OlderTextureInstruction(texType, op, count)) {
    AddNewStyleTextureOp(op, count, projective, shadow, stage, lod, result);
  }
}

void TKyvCompiler::AddTextureOp(ILOpCode op, int operandCount, int stage) {
  if (stage >= 0 && stage < 32) currentFunction->samplerUsage |= 1u << stage;
  const Operand d = Pop();
  if (Opcode(op) == IL_OP_TEXLDB && StackDepth() >= 3) {
    const Operand y = Pop();
    Operand& top = operandStack.back();
    top.swizzle = (top.swizzle & ~(7u << 9)) | (top.swizzle & 7u) << 9;
    StackSwap();
    Push(y);
  }
  const int n = operandCount - 1 < 0 ? 0 : (operandCount - 1 > 3 ? 3 : operandCount - 1);
  Operand srcs[3];
  for (int i = 0; i < n; ++i) srcs[i] = Pop();
  const uint32_t word = static_cast<uint32_t>(op) | (static_cast<uint32_t>(stage) & 0xFFu) << 16;
  AppendSimpleOpCode(currentFunction->code, word, d, srcs, n, nullptr, true, false);
}
