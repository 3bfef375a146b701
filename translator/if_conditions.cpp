// IF instructions on a register value, and the run-time selection of a vector
// component through a chain of IF blocks.
#include "translator/il_tokens.h"
#include "translator/kyv_compiler.h"

namespace {

// The four selectors with every unused position after x taking the selector
// of the position before it.
void FilledSelectors(uint32_t word, Swiz out[4]) {
  for (int i = 0; i < 4; ++i) {
    const Swiz s = SelectorAt(word, i);
    out[i] = s == 0 && i > 0 ? out[i - 1] : s;
  }
}

uint32_t Replicated(uint32_t field) { return field | field << 4 | field << 8 | field << 12; }

// Components of a source shape for the selection chain: 2 for the
// two-component vectors, 3 for the three-component ones, else 4.
int SelectableComponents(uint32_t d) {
  switch (d) {
    case SD_VEC2: case SD_IVEC2: case SD_UVEC2: return 2;
    case SD_VEC3: case SD_IVEC3: case SD_UVEC3: return 3;
    default: return 4;
  }
}

}  // namespace

void TKyvCompiler::AddIfConditionOp(ILRelOp relation, TPrecision precision, Swiz constant) {
  Operand c = Pop();
  // The IF token names a plain register (or an indexable temporary with its
  // fixed offset) and nothing more. A value it cannot name is read into a
  // plain temporary first: an element or component picked at run time (b[k],
  // v[k]), a uniform-block member (its element travels in an extra word) and
  // a register moved on by the operand's register offset.
  const bool blockMember =
      c.symbol != nullptr && c.symbol->GetITempILID() == -1 && c.symbol->GetFreq() == SF_UNIFORM_BUFFER;
  if (c.symbol != nullptr &&
      (c.indexRegister >= 1 || c.componentIndexSymbol != nullptr || blockMember || c.RegisterOffset() != 0)) {
    SymbolType plain;
    plain.dimension = c.symbol->GetType().dimension;
    plain.basicType = c.symbol->GetType().basicType;
    plain.precision = plain.defaultPrecision = c.symbol->GetType().precision;
    Operand copy;
    copy.symbol = GetNewTemp(plain);
    copy.SetMask();
    Push(c);
    Push(copy);
    AddVectorOp(IL_OP_MOV, 2);
    c = Pop();
    c.swizzle = copy.swizzle;
  }
  std::vector<uint32_t>& code = currentFunction->code;
  Symbol* s = c.symbol;
  const bool logical = IntegerOperations() && s != nullptr && s->GetBasicType() != EbtFloat;
  if (logical) {
    code.push_back(relation == IL_RELOP_EQ ? IL_OP_IF_LOGICALZ : IL_OP_IF_LOGICALNZ);
  } else {
    code.push_back(IL_OP_IFC | static_cast<uint32_t>(relation) << iltok::kControlShift);
  }

  bool immediate = false;
  uint32_t offset = 0;
  if (s == nullptr) {
    code.push_back(iltok::Register(0, IL_REGTYPE_TEMP));
  } else if (s->GetITempILID() != -1) {
    immediate = true;
    offset = GetRegNumber(s) - static_cast<uint32_t>(s->GetStructStartReg());
    code.push_back(iltok::Register(static_cast<uint32_t>(s->GetITempILID()),
                                   iltok::ITempType(s->GetType().precision == EbpHigh), 0, true));
  } else {
    code.push_back(iltok::Register(s->GetILID(), GetRegType(s)));
  }
  Swiz selectors[4];
  FilledSelectors(c.swizzle, selectors);
  uint32_t modifier = 0;
  for (int i = 0; i < 4; ++i) modifier |= GetSwizzle(selectors[i]) << (4 * i);
  if ((c.swizzle & operand_bits::kNegate) != 0) modifier |= iltok::kNegateAll;
  if ((c.swizzle & operand_bits::kInvert) != 0) modifier |= iltok::kSrcInvert;
  code.push_back(modifier);
  if (immediate) code.push_back(offset);

  if (!logical) {
    code.push_back(iltok::Register(0, iltok::TempType(precision == EbpHigh)));
    code.push_back(Replicated(GetSwizzle(constant)));
  }
}

void TKyvCompiler::AddIfConditionOpScalar(const Operand& value, int, ILRelOp relation, TPrecision precision,
                                          Swiz constant) {
  Symbol* t = GetNewTemp(SD_VEC4, precision);
  Operand fill;
  fill.symbol = t;
  fill.swizzle = constant | constant << 3 | constant << 6 | constant << 9;
  Operand whole;
  whole.symbol = t;
  Push(fill);
  Push(whole);
  AddVectorOp(IL_OP_MOV, 2);
  Pop();

  std::vector<uint32_t>& code = currentFunction->code;
  code.push_back(IL_OP_IFC | static_cast<uint32_t>(relation) << iltok::kControlShift);
  Swiz first = 0;
  for (int i = 0; i < 4 && first == 0; ++i) first = SelectorAt(value.swizzle, i);
  const uint32_t modifier = Replicated(GetSwizzle(first));
  if (value.symbol != nullptr) {
    code.push_back(iltok::Register(value.symbol->GetILID(), GetRegType(value.symbol)));
  } else {
    code.push_back(iltok::Register(0, IL_REGTYPE_TEMP));
  }
  code.push_back(modifier);
  code.push_back(iltok::Register(t->GetILID(), GetRegType(t)));
  code.push_back(modifier);
}

void TKyvCompiler::AddComponentSelectOp() {
  const Operand result = Pop();
  const Operand source = Pop();
  const Operand index = Pop();
  if (index.symbol == nullptr || source.symbol == nullptr) {
    internalError("component selection without an index or a source");
    return;
  }
  Operand truth;
  truth.symbol = GetNewTemp(index.symbol->GetType());
  truth.SetMask();
  IL_Float numbers = IL_Float::Of(0.0f, 1.0f, 2.0f, 3.0f);
  Operand k;
  k.symbol = SymbolFromFloatConstantDefinition(&numbers, DefaultPrecision());
  // A swizzle may select fewer components than its vector holds
  // ((v.yz)[j]): the index chooses among those it selects.
  int selectable = SelectableComponents(source.symbol->GetType().dimension);
  const int selected = source.GetVectorDimension();
  if (selected >= 1 && selected < selectable) selectable = selected;
  const int last = selectable - 2;
  std::vector<uint32_t>& code = currentFunction->code;
  for (int c = 0; c <= last + 1; ++c) {
    if (c <= last) {
      const Swiz s = static_cast<Swiz>(c + 1);
      k.swizzle = s | s << 3 | s << 6 | s << 9;
      Push(k);
      Push(index);
      Push(truth);
      AddCompareOp(IL_RELOP_EQ, 3, false, IL_OP_MUL);
      AddIfConditionOp(IL_RELOP_GT, static_cast<TPrecision>(truth.symbol->GetType().precision), 5);
    }
    Operand component = source;
    int selection = c;
    ApplySwizzle(component, 1, &selection);
    Push(component);
    Push(result);
    AddVectorOp(IL_OP_MOV, 2);
    Pop();
    if (c <= last) code.push_back(IL_OP_ELSE);
  }
  for (int c = 0; c <= last; ++c) code.push_back(IL_OP_ENDIF);
}
