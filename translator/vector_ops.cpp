// The lowering routines most operations end in: one instruction on whole
// registers (AddVectorOp), one instruction per written component for the
// operations the target only has in scalar form (AddScalarOp), and the fold of
// a vector's components into one (AddComponentWiseVectorOp).
#include "translator/il_tokens.h"
#include "translator/kyv_compiler.h"

using namespace iltok;

namespace {

// The value kind of a Symbol's typed GL type.
enum class Kind { kFloat, kSigned, kUnsigned, kBoolean, kOther };

Kind KindOf(const Symbol* s) {
  if (s == nullptr) return Kind::kOther;
  const uint32_t gl = s->GetARBType(true);
  if (gl == 0x1406 || (gl >= 0x8B50 && gl <= 0x8B52)) return Kind::kFloat;
  if (gl == 0x1404 || (gl >= 0x8B53 && gl <= 0x8B55)) return Kind::kSigned;
  if (gl == 0x1405 || (gl >= 0x8DC6 && gl <= 0x8DC8)) return Kind::kUnsigned;
  if (gl >= 0x8B56 && gl <= 0x8B59) return Kind::kBoolean;
  return Kind::kOther;
}

bool IsHigh(const Symbol* s) { return s != nullptr && s->GetType().precision == EbpHigh; }

// The conversion format codes: 32-bit for highp, 16-bit otherwise.
constexpr uint32_t kFloatFormat[2] = {3, 0};
constexpr uint32_t kUnsignedFormat[2] = {4, 1};
constexpr uint32_t kSignedFormat[2] = {5, 2};

uint32_t FloatFormat(const Symbol* s) { return kFloatFormat[IsHigh(s)]; }
uint32_t UnsignedFormat(const Symbol* s) { return kUnsignedFormat[IsHigh(s)]; }
uint32_t SignedFormat(const Symbol* s) { return kSignedFormat[IsHigh(s)]; }

// A cvt token with the destination and source formats, keeping the
// modifier-follows flags of the token it replaces.
uint32_t Cvt(uint32_t token, uint32_t destination, uint32_t source) {
  return (token & kModifierFlags) | (destination << 4 | source) << kControlShift | IL_OP_CVT;
}

// The form of a move by the kinds of the destination (rows) and the source
// (columns): float, signed, unsigned, boolean, other.
enum class Move { kMov, kFtoi, kFtou, kItof, kUtof, kSignedCopy, kSignedCopyNegatable };
constexpr Move kMoveForm[5][5] = {
    {Move::kMov, Move::kItof, Move::kUtof, Move::kMov, Move::kMov},
    {Move::kFtoi, Move::kSignedCopyNegatable, Move::kMov, Move::kSignedCopyNegatable, Move::kMov},
    {Move::kFtou, Move::kMov, Move::kSignedCopy, Move::kSignedCopy, Move::kMov},
    {Move::kFtoi, Move::kSignedCopyNegatable, Move::kSignedCopy, Move::kSignedCopyNegatable, Move::kMov},
    {Move::kMov, Move::kMov, Move::kMov, Move::kMov, Move::kMov},
};

uint32_t Replicate(Swiz s) { return s | s << 3 | s << 6 | s << 9; }

// The format code of a side of a scalar move with integer operations on: by
// basic type and precision.
uint32_t ScalarMoveFormat(const Symbol* s) {
  const uint32_t p = s->GetType().precision;
  if (p < 1 || p > 3) return 0;
  const bool high = p == EbpHigh;
  switch (s->GetBasicType()) {
    case EbtFloat: return kFloatFormat[high];
    case EbtInt: case EbtBool: return kSignedFormat[high];
    default: return kUnsignedFormat[high];
  }
}

}  // namespace

void TKyvCompiler::AddVectorOp(ILOpCode op, int n) {
  const bool guarded = AddEarlyReturnIf();
  Operand d = Pop();
  uint32_t token = op & kOpcodeMask;
  if (Opcode(op) == IL_OP_NRM) {
    // Zero mode inf_else_max; the four-component flag unless w reads 0.0.
    const bool three = !operandStack.empty() && SelectorAt(operandStack.back().swizzle, 3) == 5;
    token |= (three ? 0x3u : 0x7u) << kControlShift;
  } else if (Opcode(op) == IL_OP_DIV) {
    token |= 0x3u << kControlShift;
  }
  Operand srcs[3];
  const int count = n - 1 < 0 ? 0 : (n - 1 > 3 ? 3 : n - 1);
  for (int i = 0; i < count; ++i) srcs[i] = Pop();

  Symbol* ds = d.symbol;
  if (IntegerOperations() && ds != nullptr) {
    const Kind dk = KindOf(ds);
    const bool integerDestination = dk == Kind::kSigned || dk == Kind::kUnsigned || dk == Kind::kBoolean;
    if (integerDestination) d.swizzle &= ~operand_bits::kSaturate;
    if (n >= 3 && srcs[0].symbol != nullptr) {
      const uint32_t gl = srcs[0].symbol->GetARBType(true);
      if (gl == 0x1404 || (gl >= 0x8B53 && gl <= 0x8B55)) {
        AddSrcPrecisionConversion(srcs, n, static_cast<TPrecision>(ds->GetType().precision));
      }
    }
    const uint32_t code = Opcode(token);
    const bool arithmetic = code == IL_OP_ADD || code == IL_OP_SUB || code == IL_OP_MUL || code == IL_OP_MAD ||
                            code == IL_OP_DIV;
    if (arithmetic && dk == Kind::kFloat) {
      AddSrcFloatConversion(srcs, n);
    } else if (arithmetic && integerDestination) {
      switch (code) {
        case IL_OP_ADD: token = WithOpcode(token, IL_OP_I_ADD); break;
        case IL_OP_SUB:
          // a - b is a + (-b); an already negated b becomes positive.
          token = WithOpcode(token, IL_OP_I_ADD);
          srcs[1].swizzle ^= operand_bits::kNegate;
          break;
        case IL_OP_MUL: token = WithOpcode(token, IL_OP_U_MUL); break;
        case IL_OP_MAD: token = WithOpcode(token, IL_OP_I_MAD); break;
        case IL_OP_DIV:
          // The zero mode stays on the token, also on idiv.
          if (dk != Kind::kUnsigned && ds->GetARBType(true) == 0x1404) token = WithOpcode(token, IL_OP_I_DIV);
          break;
        default: break;
      }
      AddSrcIntConversion(srcs, n);
    }
    if (Opcode(token) == IL_OP_MOV && count >= 1) {
      Symbol* s0 = srcs[0].symbol;
      switch (kMoveForm[static_cast<int>(dk)][static_cast<int>(KindOf(s0))]) {
        case Move::kMov: break;
        case Move::kFtoi: token = WithOpcode(token, IL_OP_FTOI); break;
        case Move::kFtou: token = WithOpcode(token, IL_OP_FTOU); break;
        case Move::kItof: token = WithOpcode(token, IL_OP_ITOF); break;
        case Move::kUtof: token = WithOpcode(token, IL_OP_UTOF); break;
        case Move::kSignedCopy: token = Cvt(token, SignedFormat(ds), SignedFormat(s0)); break;
        case Move::kSignedCopyNegatable:
          token = Cvt(token, SignedFormat(ds), SignedFormat(s0));
          if ((srcs[0].swizzle & operand_bits::kNegate) != 0) {
            token = WithOpcode(token, IL_OP_I_NEGATE);
            srcs[0].swizzle &= ~operand_bits::kNegate;
          }
          break;
      }
    }
  }

  // The explicit conversions always travel as cvt.
  Symbol* s0 = srcs[0].symbol;
  switch (Opcode(token)) {
    case IL_OP_FTOI: token = Cvt(token, SignedFormat(ds), FloatFormat(s0)); break;
    case IL_OP_FTOU: token = Cvt(token, UnsignedFormat(ds), FloatFormat(s0)); break;
    case IL_OP_ITOF: token = Cvt(token, FloatFormat(ds), SignedFormat(s0)); break;
    case IL_OP_UTOF: token = Cvt(token, FloatFormat(ds), UnsignedFormat(s0)); break;
    case IL_OP_F_2_F16: token = Cvt(token, 3, 0); break;
    case IL_OP_F16_2_F: token = Cvt(token, 0, 3); break;
    default: break;
  }
  token |= op & kModifierFlags;

  appendOpCode(token, d, srcs, count);
  Push(d);
  if (guarded) AddEarlyReturnEndIf();
}

void TKyvCompiler::AddScalarOp(ILOpCode op, int n) {
  const bool guarded = AddEarlyReturnIf();
  uint32_t token = op;
  const uint32_t code = Opcode(op);
  if (code == IL_OP_LN || code == IL_OP_LOG || code == IL_OP_LOGP || code == IL_OP_RCP || code == IL_OP_RSQ) {
    token |= 0x3u << kControlShift;
  }
  Operand d = Pop();
  Symbol* ds = d.symbol;
  const int count = n - 1 < 0 ? 0 : (n - 1 > 3 ? 3 : n - 1);
  Operand srcs[3];
  bool negateSecond = false;

  if (IntegerOperations() && ds != nullptr) {
    const uint32_t gl = ds->GetARBType(true);
    if (gl == 0x1404 || gl == 0x1405) {
      switch (code) {
        case IL_OP_SUB:
          token = WithOpcode(token, IL_OP_I_ADD);
          negateSecond = true;
          break;
        case IL_OP_MUL: token = WithOpcode(token, gl == 0x1404 ? IL_OP_I_MUL : IL_OP_U_MUL); break;
        case IL_OP_ADD: token = WithOpcode(token, IL_OP_I_ADD); break;
        default: break;
      }
    }
  }

  // The written components, from the destination's shape.
  int components[4];
  int written = 0;
  int examined = 0;
  const uint32_t dim = ds != nullptr ? ds->GetType().dimension : SD_SCALAR;
  switch (dim) {
    case SD_SCALAR: examined = 1; break;
    case SD_VEC2: case SD_IVEC2: case SD_UVEC2: examined = 2; break;
    case SD_VEC3: case SD_IVEC3: case SD_UVEC3: examined = 3; break;
    case SD_VEC4: case SD_IVEC4: case SD_UVEC4: examined = 4; break;
    default:
      if (IsMatrixCxR(dim)) internalError("matrix destinations cannot hold scalar operation results.");
      break;
  }
  for (int i = 0; i < examined; ++i) {
    const Swiz s = SelectorAt(d.swizzle, i);
    if (s >= 1 && s <= 4) components[written++] = static_cast<int>(s);
  }

  for (int i = 0; i < count; ++i) {
    Operand s = Pop();
    for (int k = 1; k < 4; ++k) {
      if (SelectorAt(s.swizzle, k) == 0) s.swizzle = WithSelector(s.swizzle, k, SelectorAt(s.swizzle, k - 1));
    }
    srcs[i] = s;
  }
  // A component picked at run time (m[1][k], v[k]) is chosen into a
  // temporary first: the tokens below name a register and its selectors
  // only, with no room for the choice.
  for (int i = 0; i < count; ++i) {
    Operand& s = srcs[i];
    if (s.componentIndexSymbol == nullptr || s.symbol == nullptr) continue;
    // The choice is read with the operand's own modifiers (negated already).
    s = ChosenComponent(s);
    s.swizzle = (s.swizzle & ~operand_bits::kSelectors) | Replicate(1);
  }
  if (negateSecond && count >= 2) srcs[1].swizzle ^= operand_bits::kNegate;

  Symbol* s0 = count >= 1 ? srcs[0].symbol : nullptr;
  if (Opcode(token) == IL_OP_MOV && ds != nullptr && s0 != nullptr && IsHigh(ds) != IsHigh(s0)) {
    uint32_t df;
    uint32_t sf;
    if (!IntegerOperations()) {
      df = IsHigh(ds) ? 0 : 3;
      sf = IsHigh(s0) ? 0 : 3;
    } else {
      df = ScalarMoveFormat(ds);
      sf = ScalarMoveFormat(s0);
    }
    token = Cvt(token, df, sf);
  } else if (ds != nullptr && TakesPrecisionFix(Opcode(token))) {
    FixPrecisionMismatches(static_cast<TPrecision>(ds->GetType().precision), srcs, count);
  }

  std::vector<uint32_t>& tokens = currentFunction->code;
  const std::vector<uint16_t> none;
  int addressComponents[4] = {0, 0, 0, 0};
  for (int w = 0; w < written; ++w) {
    const int c = components[w];
    appendRelativeAddressSetup(tokens, d, srcs, count, addressComponents);
    tokens.push_back(token);
    tokens.push_back(Register(GetRegNumber(ds), GetRegType(ds)));
    uint32_t modifier = WriteOnly(static_cast<uint32_t>(c - 1));
    if ((d.swizzle & operand_bits::kSaturate) != 0) modifier |= kDstSaturate;
    tokens.push_back(modifier);
    for (int i = 0; i < count; ++i) {
      // Each source reads, in all four selects, its selector at the position
      // of the written component.
      Operand s = srcs[i];
      s.swizzle = (s.swizzle & ~operand_bits::kSelectors) | Replicate(SelectorAt(s.swizzle, c - 1));
      if (s.symbol == nullptr) {
        tokens.push_back(Register(0, IL_REGTYPE_TEMP));
        tokens.push_back(SourceModifier(s.swizzle));
        continue;
      }
      // Relative sources get the same trailing words as the token writer
      // gives them: the index pair in mode 2, the set-up's address component
      // in mode 1.
      WriteSourceTokens(tokens, s, 0, i, token, false, none, addressComponents);
    }
  }
  Push(d);
  if (guarded) AddEarlyReturnEndIf();
}

void TKyvCompiler::AddComponentWiseVectorOp(ILOpCode op, int components) {
  if (operandStack.empty() || operandStack.back().symbol == nullptr) return;
  const Operand placeholder = Pop();
  Operand t;
  t.symbol = GetNewTemp(placeholder.symbol->GetType());
  t.swizzle = 1u | (placeholder.swizzle & operand_bits::kSaturate);
  const Operand v = Pop();
  auto all = [&](int position) {
    Operand c = v;
    c.swizzle = (c.swizzle & ~operand_bits::kSelectors) | Replicate(SelectorAt(v.swizzle, position));
    return c;
  };
  Push(all(1));
  Push(all(0));
  Push(t);
  AddVectorOp(op, 3);

  uint32_t dim = v.symbol != nullptr ? v.symbol->GetType().dimension : SD_SCALAR;
  if (dim == SD_STRUCT || dim == SD_UNIFORM_BUFFER) dim = placeholder.symbol->GetType().dimension;
  int last = 1;
  switch (dim) {
    case SD_VEC3: case SD_IVEC3: case SD_UVEC3: case SD_MAT2X3: case SD_MAT3X3: case SD_MAT4X3: last = 2; break;
    case SD_VEC4: case SD_IVEC4: case SD_UVEC4: case SD_MAT2X4: case SD_MAT3X4: case SD_MAT4X4: last = 3; break;
    default: break;
  }
  if (components >= 2) {
    // The caller knows the value's size: a swizzle may read more components
    // than its symbol holds (all(b2.xxy) folds three).
    last = components - 1;
  } else {
    // A swizzle selects fewer components than its symbol holds (all(b4.xxz)):
    // the positions past its last read nothing.
    const int used = v.GetVectorDimension();
    if (used >= 2 && used - 1 < last) last = used - 1;
  }
  for (int k = 2; k <= last; ++k) {
    const Operand result = Pop();
    Push(all(k));
    Push(result);
    Push(result);
    AddVectorOp(op, 3);
  }
}
