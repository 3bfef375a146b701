// Member selection: a field of a structure (also of a structure held in a
// uniform block, and of gl_DepthRange) and a member of a uniform block reached
// through its instance name. Neither computes a value: each replaces the
// Operand on top of the stack by one for a new Symbol naming the member's
// registers. Instructions are written only to add a member's register offset
// into the index temporary of a run-time indexed value, and to copy a
// row-major matrix into a column-major temporary.
#include <string>

#include "translator/kyv_compiler.h"
#include "translator/type_mapping.h"

namespace {

// The path of a member inside its block: from the first '.' on.
std::string InBlockPath(const std::string& path) {
  const size_t dot = path.find('.');
  // The dot itself is kept, so "b.m.n" gives ".m.n"; a path without a dot comes back whole.
  return dot == std::string::npos ? path : path.substr(dot);
}

constexpr char kSamplerIndirection[] =
    "indirection on samplers not supported either directly or indirectly through indirection on structure contained "
    "those samplers";

}  // namespace

// Emits destination = index + offset and returns the Symbol of the Operand that AddVectorOp leaves
// on the stack. The destination may be the index itself, which moves it in place, or a fresh
// temporary, as ChangeMatrixLayout passes for each row so that the original index stays usable for
// the next one.
Symbol* TKyvCompiler::AddToIndex(Symbol* index, int32_t offset, Symbol* destination) {
  // The literal takes the index's precision, so no conversion comes between.
  const TPrecision precision = static_cast<TPrecision>(index->GetType().precision);
  Operand literal;
  ILOpCode op = IL_OP_ADD;
  // The opcode and the literal have to agree with the index's basic type: a float index gets a
  // float literal and ADD, any other an integer literal and I_ADD. The offset sits in the first
  // lane only, the other three are zero.
  if (index->GetBasicType() == EbtFloat) {
    IL_Float lanes = IL_Float::Of(static_cast<float>(offset), 0.0f, 0.0f, 0.0f);
    literal.symbol = SymbolFromFloatConstantDefinition(&lanes, precision);
  } else {
    int lanes[4] = {offset, 0, 0, 0};
    literal.symbol = SymbolFromNumberConstantDefinition(lanes, precision, EbtInt);
    op = IL_OP_I_ADD;
  }
  literal.SetMask();
  Operand from;
  from.symbol = index;
  from.SetMask();
  Operand to;
  to.symbol = destination;
  to.SetMask();
  // Sources go first and the destination last; the count of 3 passed to AddVectorOp includes the
  // destination.
  Push(from);
  Push(literal);
  Push(to);
  AddVectorOp(op, 3);
  return Pop().symbol;
}

// Expects the member's Operand on top of the stack. For a single row-major matrix, that Operand is
// consumed as the copy's source and the column-major temporary is left in its place; for
// everything else the stack is untouched.
void TKyvCompiler::RowMajorFixUp(Symbol* member, uint32_t matrixLayout) {
  const SymbolType& type = member->GetType();
  if (!type.isMatrix() || matrixLayout != EmlRowMajor || member->GetIsArray()) return;
  Operand t;
  t.symbol = GetNewTemp(SymbolType(type));
  t.swizzle = operand_bits::kIdentity;
  Push(t);
  // Pops the temporary as destination and the member below it as source. Matrix number 0 is right
  // because arrays have already returned above.
  ChangeMatrixLayout(0);
  // The temporary was created with the member's type, layout included, but its registers now hold
  // columns, so the layout mark has to follow.
  SymbolType columnMajor = t.symbol->GetType();
  columnMajor.matrixLayout = EmlColumnMajor;
  t.symbol->SetType(columnMajor);
}

void TKyvCompiler::TraverseIndexUniformBuffer(TIntermBinary* node) {
  TIntermTyped* leftNode = node->getLeft();
  TraverseNode(leftNode);
  TIntermTyped* right = node->getRight();
  if (operandStack.empty() || leftNode == nullptr) return;
  // The block's Operand is only read here and stays on the stack until the member is complete, so
  // the early returns below leave the stack as the left side's traversal left it.
  const Operand l = operandStack.back();
  Symbol* s = l.symbol;
  if (right == nullptr || right->getAsConstantUnion() == nullptr || s == nullptr) return;

  const int k = ConstantIndexValue(right);
  SymbolType t = GetTypeFromTType(node->getTypePointer());
  t.flat = node->getTypePointer()->isFlat() ? 1 : 0;
  // The member's own layout, else the block's.
  const uint32_t matrixLayout = t.matrixLayout != EmlNone ? t.matrixLayout : s->GetMatrixLayout();
  const BlockPosition at = BlockMemberPosition(leftNode->getTypePointer()->getStruct(),
                                               k < 0 ? 0 : static_cast<unsigned long>(k),
                                               static_cast<TBlockLayout>(s->GetBlockLayout()),
                                               static_cast<TMatrixLayout>(s->GetMatrixLayout()));

  const std::string path = s->GetName() + "." + FieldNameOf(node->getTypePointer());
  Symbol* m = new Symbol(t, s->GetFreq(), s->GetILID(), node->isArray());
  // The Symbol carries the path inside the block only while the uniform records are consulted; the
  // full path, instance name included, is written further down. For a block "b" and a field "m"
  // that is ".m" first and "b.m" afterwards.
  m->SetName(InBlockPath(path));
  if (s->IsDefaultUbo()) m->SetDefaultUbo();
  if (const std::vector<ShUniformInfo>* records = s->GetUniformInfo()) {
    m->SetUniformInfo(*records);
    GetUniformBufferMemberOffset(*records, m);
  }

  Operand member;
  if (l.indexRegister < 1) {
    // An offset still at -1 was not set from the records, so the position computed from the layout
    // is used: a block at offset 4 and a member at register 2 give 6. A block offset of -1 counts
    // as 0.
    if (m->GetUboOffset() == -1) {
      const int32_t base = s->GetUboOffset() == -1 ? 0 : s->GetUboOffset();
      m->SetUboOffset(base + at.reg);
      m->SetField(static_cast<uint32_t>(at.component));
    }
  } else {
    Symbol* x = FindIndexTemp(l);
    if (x == nullptr) {
      // The Symbol has not been handed to Own yet, so this exit deletes it itself.
      delete m;
      internalError("no index temporary for a block member");
      return;
    }
    // The index carries the member's register; its component is read in place.
    m->SetField(static_cast<uint32_t>(at.component));
    // The sum is written back into the index temporary, so later reads of that temporary see the
    // displaced index.
    member.indexRegister = AddToIndex(x, at.reg, x)->GetILID();
  }

  m->SetName(path);
  m->SetTypeName(s->GetTypeName());
  m->SetLayout(s->GetLayout());
  m->SetBlockLayout(s->GetBlockLayout());
  m->SetMatrixLayout(matrixLayout);
  // The block's precision replaces the member's. This has to precede RowMajorFixUp, whose
  // temporary copies the member's type.
  m->GetType().precision = s->GetType().precision;
  m->GetType().defaultPrecision = s->GetType().defaultPrecision;
  Own(m);

  Pop();
  member.symbol = m;
  member.SetMask();
  Push(member);
  // Must come after the Push, since the fix-up takes its source from the top of the stack.
  RowMajorFixUp(m, matrixLayout);
}

void TKyvCompiler::TraverseStructDot(TIntermBinary* node) {
  TIntermTyped* leftNode = node->getLeft();
  TraverseNode(leftNode);
  TIntermTyped* right = node->getRight();
  if (right != nullptr) {
    TraverseNode(right);
    Pop();
  }
  if (operandStack.empty() || leftNode == nullptr) return;
  const Operand l = operandStack.back();
  Symbol* s = l.symbol;
  if (right == nullptr || right->getAsConstantUnion() == nullptr || s == nullptr) return;
  const int k = ConstantIndexValue(right);
  const unsigned long index = k < 0 ? 0 : static_cast<unsigned long>(k);
  TVector<TTypeLine>* members = leftNode->getTypePointer()->getStruct();

  TType* type = node->getTypePointer();
  const bool inBlock = s->GetFreq() == SF_UNIFORM_BUFFER;
  const TBlockLayout savedBlock = type->getBlockLayoutQualifier();
  const TMatrixLayout savedMatrix = type->getMatrixLayoutQualifier();
  const TPrecision savedPrecision = type->getPrecision();
  const bool savedMark = type->isTranslated();
  // For a member of a block, the node's type borrows the block's layouts and precision while it is
  // translated. The type belongs to the tree, so each return from here on has to call restore().
  if (inBlock) {
    type->setBlockLayoutQualifier(static_cast<TBlockLayout>(s->GetBlockLayout()));
    type->setMatrixLayoutQualifier(static_cast<TMatrixLayout>(s->GetMatrixLayout()));
    type->setPrecision(static_cast<TPrecision>(s->GetType().precision));
    type->setTranslated(true);
  }
  auto restore = [&]() {
    if (!inBlock) return;
    type->setBlockLayoutQualifier(savedBlock);
    type->setMatrixLayoutQualifier(savedMatrix);
    type->setPrecision(savedPrecision);
    type->setTranslated(savedMark);
  };

  SymbolType t = GetTypeFromTType(type);
  t.flat = type->isFlat() ? 1 : 0;
  const bool sampler = IsSamplerDimension(t.dimension);
  if (sampler && CheckSamplerIndirectIndexing(leftNode)) {
    internalError(kSamplerIndirection);
    restore();
    return;
  }
  const bool depthRange = s->GetName() == "gl_DepthRange";
  const std::string path = s->GetName() + "." + FieldNameOf(type);
  KyvFunction& f = *currentFunction;

  if (sampler) {
    // The sampler becomes a sampler uniform of its own, named by its path, in
    // the current function's sampler list.
    const uint32_t registers = t.arraySize * t.RegistersPerElement();
    Symbol* m = nullptr;
    // Selecting the same sampler again finds its earlier Symbol, so no further registers are
    // taken. The name alone is not enough: dimension, array size and arrayness must match too.
    for (Symbol* c : f.samplers) {
      const SymbolType& ct = c->GetType();
      if (c->GetName() == path && ct.dimension == t.dimension && ct.arraySize == t.arraySize &&
          ct.arraySize * ct.RegistersPerElement() == registers && c->GetIsArray() == node->isArray()) {
        m = c;
        break;
      }
    }
    if (m == nullptr) {
      // The current count is the new sampler's first register, so it is read before being
      // advanced. With a count of 2, an array of three one-register samplers starts at 2 and
      // leaves the count at 5.
      m = Own(new Symbol(t, SF_UNIFORM, f.samplerCount, node->isArray()));
      m->SetName(path);
      f.samplerCount += registers;
      f.samplers.push_back(m);
    }
    Pop();
    Operand member;
    member.symbol = m;
    member.SetMask();
    Push(member);
    restore();
    return;
  }

  int32_t offset = 0;
  int32_t component = 0;
  if (inBlock) {
    const BlockPosition at = BlockMemberPosition(members, index, static_cast<TBlockLayout>(s->GetBlockLayout()),
                                                 static_cast<TMatrixLayout>(s->GetMatrixLayout()));
    offset = at.reg;
    component = at.component;
  } else {
    offset = static_cast<int32_t>(GetStructRegisterUsed(members, index));
  }
  // The base stays the first register of the outermost structure through nested selections. With a
  // structure at register 5, a member at offset 2 and an inner member at offset 1, the Symbols get
  // registers 7 and 8 while the base remains 5.
  int32_t base = l.baseRegister;
  if (base == -1 && s->GetBasicType() == EbtStruct) base = static_cast<int32_t>(s->GetILID());

  Symbol* m = new Symbol(t, s->GetFreq(), s->GetILID(), node->isArray());
  if (s->GetITempILID() != -1) m->SetITempAssociation(s);
  if (depthRange) {
    // near, far and diff share one register: components x, y and z.
    const uint32_t r = GetStructRegisterUsed(members, index);
    // The register count before the member doubles as its component number: far has 1 and reads y,
    // diff has 2 and reads z. Clearing the offset afterwards keeps all three on the shared
    // register.
    m->SetField(r == 1 || r == 2 ? r : 0);
    offset = 0;
  }

  Operand member;
  member.baseRegister = base;
  if (l.indexRegister < 1) {
    if (inBlock) {
      m->SetTypeName(s->GetTypeName());
      // A member of a named block is looked up by its path inside the block, one of the default
      // block by its full path, so the name has to be set before the offset call in both branches.
      if (!s->IsDefaultUbo()) {
        m->SetName(InBlockPath(path));
        if (const std::vector<ShUniformInfo>* records = s->GetUniformInfo()) {
          m->SetUniformInfo(*records);
          GetUniformBufferMemberOffset(*records, m);
        }
      } else {
        m->SetDefaultUbo();
        m->SetName(path);
        SetUniformBufferMemberOffset(m);
      }
      if (m->GetUboOffset() == -1) {
        const int32_t from = s->GetUboOffset() == -1 ? 0 : s->GetUboOffset();
        m->SetUboOffset(from + offset);
        m->SetField(static_cast<uint32_t>(component));
      }
    } else {
      // Outside a block, the member's place is expressed by its register number rather than by a
      // uniform block offset.
      m->SetILID(s->GetILID() + static_cast<uint32_t>(offset));
    }
  } else {
    Symbol* x = FindIndexTemp(l);
    if (x == nullptr) {
      // Besides deleting the Symbol that Own has not received, this exit has to give the node's
      // type its saved qualifiers back.
      delete m;
      internalError("no index temporary for a structure member");
      restore();
      return;
    }
    member.indexSymbol = l.indexSymbol;
    // Offsets of nested selections add up in the same temporary: 3 and then 1 leave the index plus
    // 4. A zero offset needs no instruction.
    if (offset != 0) AddToIndex(x, offset, x);
    member.indexRegister = x->GetILID();
    // The index register carries the whole displacement; the component of
    // a member sharing a row is read in place.
    if (inBlock) m->SetField(static_cast<uint32_t>(component));
  }

  m->SetName(path);
  m->SetLayout(static_cast<uint32_t>(type->getLayoutQualifier()));
  m->SetBlockLayout(s->GetBlockLayout());
  m->SetMatrixLayout(s->GetMatrixLayout());
  m->GetType().defaultPrecision = static_cast<uint16_t>(type->getDefPrecision());
  Own(m);

  Pop();
  member.symbol = m;
  member.SetMask();
  Push(member);
  RowMajorFixUp(m, s->GetMatrixLayout());
  restore();
}
