// Compare and select lowering: the IL select, relational comparisons of any
// shape with their folds into one truth value, structure equality, and the
// integer test against zero.
#include "translator/il_tokens.h"
#include "translator/kyv_compiler.h"

using namespace iltok;

namespace {

bool IsVectorShape(uint32_t d) {
  return (d >= SD_VEC2 && d <= SD_VEC4) || (d >= SD_IVEC2 && d <= SD_IVEC4) || (d >= SD_UVEC2 && d <= SD_UVEC4);
}

// Counts non-zero selectors, so .xxxx counts as 4 and the constant selectors 5 and 6 count too.
int SelectorCount(uint32_t word) {
  int count = 0;
  for (int i = 0; i < 4; ++i) count += SelectorAt(word, i) != 0 ? 1 : 0;
  return count;
}

// The type of a's values as a reads them: a swizzle of a vector may read more
// or fewer components than the vector holds (uf_9.yyxx of a vec2 reads four).
SymbolType ReadType(const Operand& a) {
  SymbolType t = a.symbol->GetType();
  const int width = a.GetVectorDimension();
  if (!IsVectorShape(t.dimension) || width < 2 || width > 4) return t;
  // Upper bounds are enough to pick the family, since IsVectorShape has dropped everything outside
  // the three ranges. The family's two-component shape plus width - 2 is the result: uf_9.yyxx
  // starts from SD_VEC2 and adds 2, giving SD_VEC4.
  const uint32_t first = t.dimension <= SD_VEC4 ? SD_VEC2 : t.dimension <= SD_IVEC4 ? SD_IVEC2 : SD_UVEC2;
  t.dimension = first + static_cast<uint32_t>(width - 2);
  return t;
}

// Every position reads selector s, flags and register offset kept.
Operand Replicated(Operand op, Swiz s) {
  op.swizzle = (op.swizzle & ~operand_bits::kSelectors) | s | s << 3 | s << 6 | s << 9;
  return op;
}

Operand XOnly(Operand op) {
  op.swizzle = (op.swizzle & ~operand_bits::kSelectors) | 1u;
  return op;
}

SymbolType Element(SymbolType t) {
  t.arraySize = 1;
  t.isArray = 0;
  return t;
}

}  // namespace

// Pops D (on top), A, B and S2 and pushes D back as the result. The float form sets each component
// of D to B where A relop value holds and to S2 elsewhere. Returns whether the integer form was
// emitted.
bool TKyvCompiler::AddSelectOp(ILRelOp relop, ILCmpVal value) {
  Operand d = Pop();
  Operand a = Pop();
  Operand b = Pop();
  Operand s2 = Pop();
  if (!IntegerOperations() || (d.symbol != nullptr && d.symbol->GetBasicType() == EbtFloat)) {
    const IL_OpCode token = IL_OP_CMP | (relop & 7u) << kControlShift | (value & 7u) << 22;
    Operand srcs[3] = {a, b, s2};
    appendOpCode(token, d, srcs, 3);
    Push(d);
    return false;
  }
  // The integer compare reads the destination's own value against S2; the
  // two selected values are not needed.
  uint32_t op = IL_OP_I_EQ;
  Operand srcs[2] = {d, s2};
  switch (relop) {
    case IL_RELOP_NE: op = IL_OP_I_NE; break;
    case IL_RELOP_EQ: op = IL_OP_I_EQ; break;
    case IL_RELOP_GE: op = IL_OP_I_GE; break;
    // GT and LE are emitted by swapping the sources: D > S2 becomes S2 < D, and D <= S2 becomes S2
    // >= D.
    case IL_RELOP_GT: op = IL_OP_I_LT; srcs[0] = s2; srcs[1] = d; break;
    case IL_RELOP_LE: op = IL_OP_I_GE; srcs[0] = s2; srcs[1] = d; break;
    case IL_RELOP_LT: op = IL_OP_I_LT; break;
    default: break;
  }
  appendOpCode(op, d, srcs, 2);
  Push(d);
  return true;
}

// Here columns is the index of the last column register, not their number: registers 0 and 1 are
// folded first, then 2 up to columns.
void TKyvCompiler::FoldMatrixColumns(ILOpCode foldOp, int columns) {
  // Stack: F, the per-column folds in x of each column register.
  const Operand f = Pop();
  Operand s;
  s.symbol = GetNewTemp(SD_SCALAR, static_cast<TPrecision>(f.symbol->GetType().precision));
  // Saturation holds an added fold at 1.0 when more than one column is unequal.
  s.swizzle = 1u | operand_bits::kSaturate;
  Operand column = Replicated(f, 1);
  column.swizzle = (column.swizzle & ~operand_bits::kRegisterOffset) | 1u << operand_bits::kRegisterOffsetShift;
  Push(column);
  Push(Replicated(f, 1));
  Push(s);
  AddVectorOp(foldOp, 3);
  for (int k = 2; k <= columns; ++k) {
    const Operand sum = Pop();
    column.swizzle = (column.swizzle & ~operand_bits::kRegisterOffset) |
                     static_cast<uint32_t>(k) << operand_bits::kRegisterOffsetShift;
    Push(column);
    Push(sum);
    Push(sum);
    AddVectorOp(foldOp, 3);
  }
}

void TKyvCompiler::FoldValue(const Operand& value, const SymbolType& type, ILOpCode foldOp, bool saturate) {
  // Leaves one Operand: the fold of value's components (and columns).
  Operand m;
  m.symbol = GetNewTemp(type);
  m.SetMask();
  if (saturate) m.swizzle |= operand_bits::kSaturate;
  const uint32_t d = type.dimension;
  if (IsMatrixCxR(d)) {
    Push(value);
    Push(m);
    AddComponentWiseVectorOp(foldOp);
    // The index is 1 for SD_MAT2X2, so only registers 0 and 1 are folded, and 3 for the shape
    // eight values later, which brings in registers 2 and 3.
    FoldMatrixColumns(foldOp, static_cast<int>((d - SD_MAT2X2) / 3) + 1);
  } else if (IsVectorShape(d)) {
    Push(value);
    Push(m);
    AddComponentWiseVectorOp(foldOp);
  } else {
    Push(value);
    Push(m);
    // Nothing to fold, but the copy gives the caller a temporary of its own, which
    // FoldStructMembers overwrites as its running total.
    AddVectorOp(IL_OP_MOV, 2);
  }
}

// The whole recursion shares offset and first, so a nested structure goes on from the register its
// parent had reached, and only the very first leaf is left uncombined. If first is still true at
// the end, nothing was pushed.
void TKyvCompiler::FoldStructMembers(Symbol* difference, const SymbolType& structType, ILOpCode foldOp,
                                     bool saturate, uint32_t& offset, bool& first) {
  // Each member (each element of an array member, nested structures member
  // by member) is read at its running register offset from the difference's
  // first register, whatever the sizes of the members before it.
  if (structType.members == nullptr) return;
  for (TTypeLine& line : *structType.members) {
    if (line.type == nullptr) continue;
    const SymbolType memberType = GetTypeFromTType(line.type);
    const SymbolType element = Element(memberType);
    const uint32_t elements = memberType.isArray != 0 && memberType.arraySize > 0 ? memberType.arraySize : 1;
    for (uint32_t e = 0; e < elements; ++e) {
      if (element.dimension == SD_STRUCT) {
        FoldStructMembers(difference, element, foldOp, saturate, offset, first);
        continue;
      }
      Symbol* part = Own(new Symbol(element, difference->GetFreq(), difference->GetILID() + offset, false));
      Operand value;
      value.symbol = part;
      value.SetMask();
      FoldValue(value, element, foldOp, saturate);
      if (!first) {
        // Combine into the first member's value, which lies below.
        const Operand latest = Pop();
        const Operand total = Pop();
        Push(latest);
        Push(total);
        Push(total);
        AddVectorOp(foldOp, 3);
      }
      first = false;
      offset += element.RegistersPerElement();
    }
  }
}

// Expects b, a and a placeholder on the stack, the placeholder on top, and tests a - b against
// zero: a = 2, b = 5 with IL_RELOP_LT gives -3 < 0, so 1.0. The placeholder only selects the
// structure path; the result lands in another temporary, so callers must take it from the stack.
// With reduce the components become one truth value: (1, 2) == (1, 3) gives 1.0 * 0.0 = 0.0.
void TKyvCompiler::AddCompareOp(ILRelOp relop, int, bool reduce, ILOpCode foldOp) {
  const Operand r = Pop();
  if (r.symbol != nullptr && r.symbol->GetType().dimension == SD_STRUCT) {
    Operand a = Pop();
    Operand b = Pop();
    // The binary visitor's equality types the placeholder as a structure only when integer
    // operations are available; otherwise the structure is subtracted whole and folded by
    // FoldStructMembers below.
    HandleStructEquality(a, b, relop == IL_RELOP_NE, false);
    return;
  }
  if (operandStack.empty() || operandStack.back().symbol == nullptr) {
    internalError("comparison without a value");
    return;
  }
  const Operand a = operandStack.back();
  const SymbolType aType = ReadType(a);
  const TPrecision aPrecision = static_cast<TPrecision>(aType.precision);
  // One selected component of a vector, such as v.y, has nothing to fold, so with reduce a scalar
  // temporary is enough.
  const bool single = SelectorCount(a.swizzle) == 1 && IsVectorShape(aType.dimension);

  Operand t;
  t.symbol = single && reduce ? GetNewTemp(SD_SCALAR, aPrecision) : GetNewTemp(aType);
  t.SetMask();
  Push(t);
  AddVectorOp(IL_OP_SUB, 3);
  t = Pop();

  const bool integerForm = IntegerOperations() && t.symbol->GetBasicType() != EbtFloat;
  if (integerForm) {
    int zero[4] = {0, 0, 0, 0};
    int one[4] = {1, 1, 1, 1};
    Operand z;
    z.symbol = SymbolFromNumberConstantDefinition(zero, aPrecision, EbtInt);
    Operand o;
    o.symbol = SymbolFromNumberConstantDefinition(one, aPrecision, EbtInt);
    Push(z);
    Push(o);
  } else {
    Push(Replicated(t, 5));
    Push(Replicated(t, 6));
  }
  // The difference is both the value tested and the destination, so the truth values overwrite it.
  // The integer form compares it with the 0 pushed first and ignores the 1.
  Push(t);
  Push(t);
  AddSelectOp(relop, ILCmpVal(0));
  if (integerForm) {
    // Integer compares give all ones for true, so AND stands in for the product, and a sum such as
    // -1 + -1 = -2 still reads as true. The I_OR passed by HandleStructEquality goes through
    // unchanged.
    if (foldOp == IL_OP_ADD) foldOp = static_cast<ILOpCode>(IL_OP_I_ADD);
    if (foldOp == IL_OP_MUL) foldOp = static_cast<ILOpCode>(IL_OP_AND);
  }

  if (reduce) {
    const uint32_t d = aType.dimension;
    if (IsVectorShape(d) || IsMatrixCxR(d)) {
      if (single) return;
      const Operand folded = Pop();
      FoldValue(folded, aType, foldOp, !integerForm);
    } else if (d == SD_STRUCT || d == SD_UNIFORM_BUFFER) {
      const Operand difference = Pop();
      uint32_t offset = 0;
      bool first = true;
      FoldStructMembers(difference.symbol, aType, foldOp, !integerForm, offset, first);
      if (first) Push(difference);  // no members: the difference stands
    } else {
      return;
    }
  }

  if (integerForm) {
    Operand v = Pop();
    if (v.symbol == nullptr) {
      Push(v);
      return;
    }
    Operand k;
    k.symbol = GetNewTemp(v.symbol->GetType());
    k.swizzle = operand_bits::kIdentity;
    // The copy reads the truth values as signed integers.
    const uint32_t gl = v.symbol->GetARBType(true);
    if (gl == 0x8B56) v.symbol->SetARBType(0x1404, true);
    if (gl >= 0x8B57 && gl <= 0x8B59) v.symbol->SetARBType(gl - 0x8B57 + 0x8B53, true);
    Push(v);
    Push(k);
    AddVectorOp(IL_OP_MOV, 2);
  }
}

// Collects differences, not matches: members are compared with IL_RELOP_NE whatever notEqual says.
// i.x gathers integer members and nested structures, g.x the float members, and a non-zero value
// means the structures differ. Only the outermost call turns this into the requested 1 or 0; a
// nested call leaves the raw value for its caller to merge.
void TKyvCompiler::HandleStructEquality(Operand& a, Operand& b, bool notEqual, bool nested) {
  if (a.symbol == nullptr || b.symbol == nullptr) {
    internalError("structure comparison without a value");
    Push(Operand());
    return;
  }
  const TPrecision p = static_cast<TPrecision>(a.symbol->GetType().precision);
  SymbolType intType;
  intType.dimension = SD_VEC4;
  intType.basicType = EbtInt;
  intType.precision = intType.defaultPrecision = static_cast<uint16_t>(p);
  Operand i;
  i.symbol = GetNewTemp(intType);
  i.SetMask();
  Operand j;
  j.symbol = GetNewTemp(intType);
  j.SetMask();
  Operand g;
  g.symbol = GetNewTemp(SD_VEC4, p);
  g.SetMask();

  // x + (-x) is 0 for any integer bits, so this clears a temporary that has not been written yet.
  // A float NaN would break that, and g takes its 0.0 by conversion from the cleared j instead.
  auto zero = [&](const Operand& x) {
    Operand negated = x;
    negated.swizzle ^= operand_bits::kNegate;
    Push(x);
    Push(negated);
    Push(x);
    AddVectorOp(static_cast<ILOpCode>(IL_OP_I_ADD), 3);
    Pop();
  };
  zero(i);
  Push(i);
  Push(j);
  AddVectorOp(IL_OP_MOV, 2);
  Pop();
  Push(j);
  Push(g);
  AddConversion();
  Pop();

  const Operand ix = XOnly(i);
  const Operand gx = XOnly(g);
  auto accumulate = [&](const Operand& into, ILOpCode op) {
    // Stack: the member's result; into = into op result.
    Push(into);
    Push(into);
    AddVectorOp(op, 3);
    Pop();
  };

  // Each side advances by its own element's register count, so the two registers may drift apart.
  uint32_t ra = a.symbol->GetILID();
  uint32_t rb = b.symbol->GetILID();
  TTypeList* members = a.symbol->GetType().members;
  TTypeList* otherMembers = b.symbol->GetType().members;
  const size_t count = members == nullptr ? 0 : members->size();
  for (size_t m = 0; m < count; ++m) {
    TType* memberA = (*members)[m].type;
    TType* memberB = otherMembers != nullptr && m < otherMembers->size() ? (*otherMembers)[m].type : memberA;
    if (memberA == nullptr) continue;
    const SymbolType typeA = GetTypeFromTType(memberA);
    const SymbolType typeB = GetTypeFromTType(memberB != nullptr ? memberB : memberA);
    const SymbolType elementA = Element(typeA);
    const SymbolType elementB = Element(typeB);
    // Every element of an array member takes part, not only the first.
    const uint32_t elements = typeA.isArray != 0 && typeA.arraySize > 0 ? typeA.arraySize : 1;
    for (uint32_t e = 0; e < elements; ++e) {
      auto member = [&](const Symbol* whole, const SymbolType& type, uint32_t reg) {
        Symbol* s = Own(new Symbol(type, whole->GetFreq(), reg, false));
        if (whole->GetITempILID() != -1) {
          // A member of an indexed temporary keeps that temporary's id and the start of the
          // outermost structure: a nested member inherits the recorded start, and only the first
          // level takes it from the whole's own register.
          s->SetITempILID(whole->GetITempILID());
          s->SetStructStartReg(whole->GetStructStartReg() != -1 ? whole->GetStructStartReg()
                                                                 : static_cast<int32_t>(whole->GetILID()));
        }
        Operand op;
        op.symbol = s;
        op.SetMask();
        return op;
      };
      Operand ma = member(a.symbol, elementA, ra);
      Operand mb = member(b.symbol, elementB, rb);
      if (elementA.dimension == SD_STRUCT) {
        HandleStructEquality(ma, mb, notEqual, true);
        accumulate(ix, static_cast<ILOpCode>(IL_OP_I_OR));
      } else {
        const bool isFloat = elementA.basicType == EbtFloat;
        Operand placeholder;
        placeholder.symbol = GetNewTemp(elementA);
        placeholder.SetMask();
        Push(mb);
        Push(ma);
        Push(placeholder);
        AddCompareOp(IL_RELOP_NE, 3, true, isFloat ? IL_OP_ADD : static_cast<ILOpCode>(IL_OP_I_OR));
        accumulate(isFloat ? gx : ix, isFloat ? IL_OP_ADD : static_cast<ILOpCode>(IL_OP_I_OR));
      }
      ra += elementA.RegistersPerElement();
      rb += elementB.RegistersPerElement();
    }
  }

  // Each float member adds 0.0 or 1.0, so g.x is a whole number and survives the conversion: two
  // differing members give 2.0, then 2, which is still non-zero once merged into i.x.
  Push(gx);
  Push(j);
  AddConversion();
  Pop();
  Push(XOnly(j));
  accumulate(ix, static_cast<ILOpCode>(IL_OP_I_OR));
  if (nested) {
    Push(ix);
    return;
  }
  // j holds the converted float count and must be cleared again before it serves as the zero of
  // the final compare.
  zero(j);
  Push(ix);
  Push(XOnly(j));
  Push(ix);
  AddVectorOp(static_cast<ILOpCode>(notEqual ? IL_OP_I_NE : IL_OP_I_EQ), 3);
  Pop();
  Push(ix);
  Push(ix);
  // The compare gives -1 for true; negating makes it 1 and leaves 0 as it is.
  AddVectorOp(static_cast<ILOpCode>(IL_OP_I_NEGATE), 2);
}

// Expects the value to test on top of the stack and leaves the result of value != 0 there, with
// result naming the same temporary. This is the raw compare output, not negated to 1 as in
// HandleStructEquality.
void TKyvCompiler::AddIntCompareWithZero(SymbolType type, Operand& result) {
  result.symbol = GetNewTemp(type);
  result.SetMask();
  type.arraySize = 1;
  type.isArray = 0;
  KyvFunction& f = *currentFunction;
  Symbol* zero = Own(new Symbol(type, SF_CONSTANT, f.TakeLiteralIds(1), false));
  const IL_Float lanes;
  AddConstantDefinition(&lanes, static_cast<TPrecision>(type.precision), zero->GetILID(),
                        static_cast<TBasicType>(type.basicType));
  Operand c;
  c.symbol = zero;
  Push(c);
  Push(result);
  AddVectorOp(static_cast<ILOpCode>(IL_OP_I_NE), 3);
}
