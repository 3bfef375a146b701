// The ES 3.00 actions of layout qualifiers and uniform blocks: the layout
// identifiers and their merge, the layout qualifier's scope check, a layout
// combined with a storage qualifier (with the attribute and draw-buffer
// location checks), the default-layout statement and the three forms of a
// uniform-block declaration.
//
// A layout qualifier's value is a void public type of qualifier const that
// carries location, layout, blockLayout and matrixLayout (0, or -1 for the
// location, when not given). A block's members must be plain or uniform
// members; every check reports and the declaration still goes on, so the
// block's symbols and its declaration node are built after any error.
#include "frontend/grammar/action_support.h"

using namespace grammar_actions;

namespace {

// The largest location the 16-bit field keeps as given; larger values are held
// here, where both location checks refuse them, instead of wrapping into range.
constexpr uint32_t kLargestLocation = 32767;

void Report(TParseContext& context, int line, const char* reason, const char* token, const char* extra = "") {
  context.error(line, reason, token, "%s", extra);
  context.recover();
}

// A layout identifier's fresh value at the identifier's line.
void LayoutReset(YYSTYPE& result, int line) {
  QualifierReset(result.interm.type, EvqConst, line);
  result.line = line;
  ClearNode(result);
}

bool IsYuvLayout(unsigned layout) { return layout == ElqRgb2Yuv601 || layout == ElqRgb2Yuv709 || layout == ElqYuv2Yuv; }

// A location as the checks read it: an absent location (-1) is as far out of
// range as the largest one.
uint32_t LocationValue(const TPublicType& type) { return static_cast<uint16_t>(type.location); }

struct LayoutName {
  const char* name;
  uint8_t value;
};

constexpr LayoutName kYuvLayouts[] = {
    {"rgb_2_yuv_601", ElqRgb2Yuv601}, {"rgb_2_yuv_709", ElqRgb2Yuv709}, {"yuv_2_yuv", ElqYuv2Yuv}};
constexpr LayoutName kBlockLayouts[] = {{"std140", EblStd140}, {"packed", EblPacked}, {"shared", EblShared}};
constexpr LayoutName kMatrixLayouts[] = {{"row_major", EmlRowMajor}, {"column_major", EmlColumnMajor}};

template <size_t N>
int Find(const LayoutName (&names)[N], const TString& identifier) {
  for (const LayoutName& n : names) {
    if (identifier == n.name) return n.value;
  }
  return 0;
}

}  // namespace

// --- Layout qualifiers ------------------------------------------------------------

// layout_qualifier_id : IDENTIFIER
void ActLayoutId(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TString& identifier = NameOf(rhs[0]);
  const int line = rhs[0].line;
  LayoutReset(result, line);
  TPublicType& type = result.interm.type;
  if (const int yuv = Find(kYuvLayouts, identifier)) {
    type.layout = static_cast<unsigned>(yuv);
    if (context.extensionSupportCheck(line, kYuvTargetMask, identifier.c_str())) context.recover();
  }
  type.blockLayout = static_cast<unsigned>(Find(kBlockLayouts, identifier));
  type.matrixLayout = static_cast<unsigned>(Find(kMatrixLayouts, identifier));
  if (type.layout == ElqNone && type.blockLayout == EblNone && type.matrixLayout == EmlNone)
    Report(context, line, "not a legal layout qualifier id", identifier.c_str());
}

// layout_qualifier_id : IDENTIFIER "=" INTCONSTANT / UINTCONSTANT. Both
// constants hold their 32 bits in the same cell field.
void ActLayoutIdValue(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TString& identifier = NameOf(rhs[0]);
  const int line = rhs[0].line;
  const uint32_t value = rhs[2].lex.value.u;
  LayoutReset(result, line);
  if (identifier == "location") {
    result.interm.type.location = static_cast<int16_t>(value > kLargestLocation ? kLargestLocation : value);
  } else {
    Report(context, line, "not a legal layout qualifier id", identifier.c_str());
  }
}

// layout_qualifier_id_list "," layout_qualifier_id: a later non-zero value
// replaces an earlier one.
void ActLayoutIdMerge(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TPublicType& list = result.interm.type;
  const TPublicType& id = rhs[2].interm.type;
  if (id.blockLayout != EblNone) list.blockLayout = id.blockLayout;
  if (id.matrixLayout != EmlNone) list.matrixLayout = id.matrixLayout;
  if (id.layout != ElqNone) list.layout = id.layout;
  if (id.location != -1) list.location = id.location;
  if (IsYuvLayout(list.layout) && list.location > 0)
    Report(context, static_cast<int>(list.line), "when yuv qualifier specified, location can't be more than 0", "");
}

// "layout" "(" layout_qualifier_id_list ")"
void ActLayoutQualifier(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  if (!AtGlobalScope(context)) Report(context, rhs[0].line, "only allowed at global scope", "layout");
  result.interm.type = rhs[2].interm.type;
  ClearNode(result);
}

// type_qualifier : layout_qualifier storage_qualifier. The limits are fixed
// here, not taken from the resource limits.
void ActLayoutStorage(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TPublicType layout = rhs[0].interm.type;
  TPublicType storage = rhs[1].interm.type;
  const int line = static_cast<int>(layout.line);
  if (LocationValue(layout) >= 32 && storage.qualifier == EvqAttribute)
    Report(context, line, "the location is not within attribute range [0, MAX_ATTRIBUTES-1]", "");
  if (!IsYuvLayout(layout.layout) && LocationValue(layout) >= 8 && storage.qualifier == EvqFragOut)
    Report(context, line, "the location is not in supported DrawBuffers range [0, MAX_DRAWBUFFERS-1]", "");
  TakeLayouts(storage, layout);
  result.interm.type = storage;
  ClearNode(result);
}

// type_qualifier ";": only the block and matrix layouts take effect.
void ActDefaultLayout(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TPublicType& qualifier = rhs[0].interm.type;
  if (qualifier.blockLayout != EblNone) context.defaultBlockLayout = qualifier.blockLayout;
  if (qualifier.matrixLayout != EmlNone) context.defaultMatrixLayout = qualifier.matrixLayout;
  result.interm.node = nullptr;
}

// --- Uniform blocks ------------------------------------------------------------------

namespace {

// The cells of a block declaration: type_qualifier IDENTIFIER "{"
// struct_declaration_list "}" [IDENTIFIER ["[" constant_expression "]"]] ";".
struct BlockCells {
  const TPublicType& qualifier;
  const YYSTYPE& name;
  TTypeList* members;
};

BlockCells CellsOf(YYSTYPE* rhs) { return {rhs[0].interm.type, rhs[1], rhs[3].interm.typeList}; }

void UniformCheck(TParseContext& context, const TPublicType& qualifier) {
  if (qualifier.qualifier != EvqUniform)
    Report(context, static_cast<int>(qualifier.line), "block definitions are allowed only for uniforms",
           getQualifierString(static_cast<int>(qualifier.qualifier)));
}

void MemberReport(TParseContext& context, const TTypeLine& member, const char* reason, const char* token) {
  const TString* field = member.type->getFieldName();
  Report(context, member.line, reason, token, field != nullptr ? field->c_str() : "");
}

const TString& FieldOf(const TTypeLine& member) {
  const TString* field = member.type->getFieldName();
  return field != nullptr ? *field : NoName();
}

// The block's type: a uniform buffer over the members, named by the block,
// with the given qualifier and layouts.
TType* BlockType(TParseContext& context, const BlockCells& cells, TQualifier qualifier, TLayout layout,
                 TBlockLayout blockLayout, TMatrixLayout matrixLayout) {
  TType* type = new TType(EbtUniformBuffer, qualifier, 1, false, false, EbpUndefined, 1);
  type->setStruct(cells.members);
  type->setTypeName(NameOf(cells.name));
  type->setPrecision(context.getFloatPrecision());
  type->setDefPrecision(EbpHigh);
  type->setLayoutQualifier(layout);
  type->setBlockLayoutQualifier(blockLayout);
  type->setMatrixLayoutQualifier(matrixLayout);
  return type;
}

// The public type of a variable standing for the whole block (its name or its
// instance) of the block type's shape.
TPublicType BlockVariable(const TType& block, TQualifier qualifier, unsigned blockLayout, unsigned matrixLayout,
                          int line) {
  TPublicType p;
  ClearPublicType(p);
  p.type = EbtUniformBuffer;
  p.qualifier = qualifier;
  p.size = static_cast<unsigned>(block.getNominalSize()) & 7;
  p.columnSize = static_cast<unsigned>(block.getColumnSize()) & 7;
  p.matrix = block.isMatrix() ? 1 : 0;
  p.location = static_cast<int16_t>(block.getLocationId());
  p.precision = EbpHigh;
  p.blockLayout = blockLayout;
  p.matrixLayout = matrixLayout;
  p.structType = const_cast<TType*>(&block);
  p.line = static_cast<unsigned>(line) & 0xffff;
  return p;
}

// The members of a block with an instance name keep their qualifier and are
// not declared on their own.
void CheckInstanceMembers(TParseContext& context, const BlockCells& cells) {
  if (cells.members == nullptr) return;
  for (const TTypeLine& m : *cells.members) {
    TType* type = m.type;
    if (type == nullptr) continue;
    const TQualifier q = type->getQualifier();
    const char* qualifierText = getQualifierString(q);
    if (type->getBlockLayoutQualifier() != EblNone)
      MemberReport(context, m, "Layout qualifiers shared, packed, or std140 cannot be used on member declarations",
                   qualifierText);
    if (q != EvqTemporary && q != EvqUniform) {
      MemberReport(context, m, "storage qualifier must be uniform", qualifierText);
      if (q == EvqAttribute || q == EvqVaryingIn || q == EvqVaryingOut || q == EvqFragOut)
        MemberReport(context, m, "inside UBO, in or out qualifers are not to be specified", qualifierText);
    }
    TMatrixLayout matrixLayout = type->getMatrixLayoutQualifier();
    if ((matrixLayout == EmlColumnMajor || matrixLayout == EmlRowMajor) && !type->isMatrix())
      MemberReport(context, m, "Layout qualifier must be used only for matrices", qualifierText);
    if (matrixLayout == EmlNone) matrixLayout = static_cast<TMatrixLayout>(cells.qualifier.matrixLayout);
    type->setMatrixLayoutQualifier(matrixLayout);
    // Neither a sampler nor a structure holding one has a place in a block.
    if (context.containsSampler(*type))
      MemberReport(context, m, "sampler types are not allowed", getBasicString(type->getBasicType()));
    type->setBlockLayoutQualifier(static_cast<TBlockLayout>(cells.qualifier.blockLayout));
  }
}

void ReservedCheck(TParseContext& context, const YYSTYPE& name) {
  if (context.reservedErrorCheck(name.line, NameOf(name), false)) context.recover();
}

// The block type of a block with an instance name: the qualifier's own
// layouts, no defaults.
TType* InstanceBlockType(TParseContext& context, const BlockCells& cells) {
  const TPublicType& q = cells.qualifier;
  return BlockType(context, cells, EvqUniformBlockInstance, static_cast<TLayout>(q.layout),
                   static_cast<TBlockLayout>(q.blockLayout), static_cast<TMatrixLayout>(q.matrixLayout));
}

// The checks both forms with an instance name start with.
void InstanceBlockChecks(TParseContext& context, const BlockCells& cells) {
  UniformCheck(context, cells.qualifier);
  CheckInstanceMembers(context, cells);
}

// The block name as a user type of the block type ("redefinition" when the
// name is taken in this scope).
void DeclareBlockName(TParseContext& context, const BlockCells& cells, const TType& block) {
  const TString& name = NameOf(cells.name);
  TVariable* variable = new TVariable(&name, TType(block), true);
  if (!context.symbolTable.insert(*variable)) Report(context, cells.name.line, "redefinition", name.c_str(), "UBO");
}

// The declaration's node: one symbol in a sequence.
TIntermNode* DeclarationNode(TParseContext& context, TIntermSymbol* symbol) {
  TIntermAggregate* node = context.intermediate.makeAggregate(symbol, 0);
  node->setOperator(EOpSequence);
  return node;
}

// A node for the block that is named by name: the symbol of a new variable of
// that type, offered to the table only for its id (the name is normally taken
// by the declaration before it).
TIntermNode* NamedBlockNode(TParseContext& context, const YYSTYPE& name, const TType& type) {
  TVariable* variable = new TVariable(&NameOf(name), type);
  context.symbolTable.insert(*variable);
  return DeclarationNode(context,
                         context.intermediate.addSymbol(variable->getUniqueId(), NameOf(name), type, name.line));
}

// The instance of a block with an instance name (a single block or an array).
TPublicType InstanceType(const BlockCells& cells, const TType& block, int line) {
  TPublicType p =
      BlockVariable(block, EvqUniformBlockInstance, cells.qualifier.blockLayout, cells.qualifier.matrixLayout, line);
  p.layout = cells.qualifier.layout;
  return p;
}

}  // namespace

// type_qualifier IDENTIFIER "{" struct_declaration_list "}" ";": the members
// are declared as variables of the current scope. The block type takes the
// default block and matrix layouts where the qualifier gives none, and so do
// its members and the block's own variable: the default block layout would
// otherwise reach nothing that reads the declaration.
void ActBlock(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const BlockCells cells = CellsOf(rhs);
  const TPublicType& q = cells.qualifier;
  UniformCheck(context, q);
  const TBlockLayout blockLayout =
      static_cast<TBlockLayout>(q.blockLayout != EblNone ? q.blockLayout : context.defaultBlockLayout);
  const TMatrixLayout matrixLayout =
      static_cast<TMatrixLayout>(q.matrixLayout != EmlNone ? q.matrixLayout : context.defaultMatrixLayout);
  // The block's name is checked as a reserved name by its declaration below.
  TType* block = BlockType(context, cells, EvqUniformBlock, static_cast<TLayout>(q.layout), blockLayout, matrixLayout);

  if (cells.members != nullptr) {
    for (const TTypeLine& m : *cells.members) {
      TType* type = m.type;
      if (type == nullptr) continue;
      const TQualifier memberQualifier = type->getQualifier();
      const char* qualifierText = getQualifierString(memberQualifier);
      if (type->getBlockLayoutQualifier() != EblNone)
        MemberReport(context, m, "Layout qualifiers shared, packed, or std140 cannot be used on member declarations",
                     qualifierText);
      const TMatrixLayout own = type->getMatrixLayoutQualifier();
      if (own != EmlNone && !type->isMatrix())
        MemberReport(context, m, "Layout qualifier must be used only for matrices", qualifierText);
      type->setMatrixLayoutQualifier(own != EmlNone ? own : matrixLayout);
      if (memberQualifier != EvqTemporary && memberQualifier != EvqUniform)
        MemberReport(context, m, "storage qualifier must be uniform", qualifierText);
      if (context.containsSampler(*type))
        MemberReport(context, m, "sampler types are not allowed", getBasicString(type->getBasicType()));

      TPublicType member;
      ClearPublicType(member);
      member.type = static_cast<unsigned>(type->getBasicType());
      member.size = static_cast<unsigned>(type->getNominalSize()) & 7;
      member.columnSize = static_cast<unsigned>(type->getColumnSize()) & 7;
      member.matrix = type->isMatrix() ? 1 : 0;
      member.array = type->isArray() ? 1 : 0;
      member.arraySize = static_cast<int16_t>(type->getArraySize());
      member.location = static_cast<int16_t>(type->getLocationId());
      member.invariant = type->isInvariant() ? 1 : 0;
      member.flat = type->isFlat() ? 1 : 0;
      member.centroid = type->isCentroid() ? 1 : 0;
      member.qualifier = EvqUniformBlock;
      member.line = static_cast<unsigned>(m.line) & 0xffff;
      member.precision = EbpHigh;
      member.blockLayout = blockLayout;
      member.matrixLayout = type->getMatrixLayoutQualifier();
      member.structType = type->getBasicType() == EbtStruct ? type : nullptr;
      member.blockType = block;
      type->changeQualifier(EvqUniformBlock);
      type->setBlockLayoutQualifier(blockLayout);
      // The declaration checks the member's name as a reserved name.
      if (context.nonInitErrorCheck(m.line, FieldOf(m), member)) context.recover();
    }
  }

  TPublicType variable = BlockVariable(*block, EvqUniformBlock, blockLayout, matrixLayout, rhs[5].line);
  if (context.nonInitErrorCheck(cells.name.line, NameOf(cells.name), variable)) context.recover();
  variable.blockType = block;
  result.interm.node = NamedBlockNode(context, cells.name, TType(variable));
}

// ... "}" IDENTIFIER ";": the instance is declared; the block name becomes a
// user type.
void ActBlockInstance(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const BlockCells cells = CellsOf(rhs);
  const YYSTYPE& instance = rhs[5];
  InstanceBlockChecks(context, cells);
  // The instance's own declaration below checks its name.
  ReservedCheck(context, cells.name);
  const TType* block = InstanceBlockType(context, cells);
  DeclareBlockName(context, cells, *block);
  const TPublicType type = InstanceType(cells, *block, instance.line);
  if (context.nonInitErrorCheck(instance.line, NameOf(instance), type))
    Report(context, instance.line, "redefinition", NameOf(instance).c_str(), "UBO");
  result.interm.node = NamedBlockNode(context, cells.name, TType(type));
}

// ... "}" IDENTIFIER "[" constant_expression "]" ";": an array of instances.
// The block type is an array of no declared size, so it has no components.
void ActBlockInstanceArray(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const BlockCells cells = CellsOf(rhs);
  const YYSTYPE& instance = rhs[5];
  InstanceBlockChecks(context, cells);
  const int size = TypeArraySize(context, cells.name.line, rhs[7].interm.typed);
  TType* block = InstanceBlockType(context, cells);
  block->setArray(true);
  block->setArraySize(0);
  block->setNominalSize(0);
  // The array's declaration below checks the instance name.
  ReservedCheck(context, cells.name);
  DeclareBlockName(context, cells, *block);

  TPublicType type = InstanceType(cells, *block, instance.line);
  type.array = 1;
  type.arraySize = static_cast<int16_t>(size);
  TVariable* variable = nullptr;
  if (context.arrayErrorCheck(instance.line, NameOf(instance), type, variable)) context.recover();
  // A name held by something other than a variable gives no variable, and then
  // the declaration has no node.
  if (variable == nullptr) {
    result.interm.node = nullptr;
    return;
  }
  TIntermSymbol* symbol =
      context.intermediate.addSymbol(variable->getUniqueId(), variable->getName(), variable->getType(), instance.line);
  context.symbolTable.insert(*variable);
  result.interm.node = DeclarationNode(context, symbol);
}
