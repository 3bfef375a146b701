// The expression actions run on hand-built cells: references and literals,
// indexing, field and swizzle selection, and the operators with their stage
// gates and substitute results.
#include "action_fixture.h"

namespace actiontest {
namespace {

using GrammarExprReferences = ActionTest;
using GrammarExprIndex = ActionTest;
using GrammarExprSelection = ActionTest;
using GrammarExprOperators = ActionTest;

// The first use reports the name and declares a float under it, so the second use finds a declared
// name and logs nothing. The order matters, because the single log line is checked only after both
// uses.
TEST_F(GrammarExprReferences, UndeclaredNameIsReportedOnceAndStandsInAsAFloat) {
  TIntermTyped* first = Use("x", L(3));
  TIntermTyped* second = Use("x", L(4));
  EXPECT_EQ(Log(), "ERROR: 0:3: 'x' : undeclared identifier \n");
  EXPECT_TRUE(context->errorFlag);
  ASSERT_NE(first->getAsSymbolNode(), nullptr);
  ASSERT_NE(second->getAsSymbolNode(), nullptr);
  EXPECT_EQ(first->getAsSymbolNode()->getId(), second->getAsSymbolNode()->getId());
  EXPECT_EQ(second->getLine(), L(4));
  EXPECT_EQ(second->getTypeRef().getCompleteString(), "float");
  // The stand-in lives in the innermost scope only.
  EXPECT_NE(table->getInnermostLevel()->find(TString("x")), nullptr);
  EXPECT_EQ(table->getLevel(1)->find(TString("x")), nullptr);
}

// A name whose variable holds constant values becomes a constant node straight away, so later
// actions can fold it. The choice needs both the const qualifier and the values, which is why
// "broken" is declared without any.
TEST_F(GrammarExprReferences, ConstantsAreConstantNodesOverTheirValues) {
  TVariable* k = Declare("k", Vec(EbtFloat, 3, EvqConst));
  constUnion* cells = new constUnion[3];
  // The cells hold 0.0, 1.5 and 3.0, one per component of the vec3.
  for (int i = 0; i < 3; ++i) cells[i].setFConst(1.5f * static_cast<float>(i));
  k->setConstPointer(cells);
  Declare("v", Vec(EbtFloat, 3));
  // A const whose initializer was refused has no values: it stays a symbol.
  Declare("broken", Scalar(EbtFloat, EvqConst));

  TIntermTyped* use = Use("k", L(2));
  ASSERT_NE(use->getAsConstantUnion(), nullptr);
  // The node points at the variable's own array and does not copy it, so code that writes to the
  // cells of such a node would change the declared constant as well.
  EXPECT_EQ(use->getAsConstantUnion()->getUnionArrayPointer(), cells);
  EXPECT_EQ(use->getTypeRef().getCompleteString(), "const 3-component vector of float");
  EXPECT_EQ(use->getLine(), L(2));
  EXPECT_NE(Use("v")->getAsSymbolNode(), nullptr);
  EXPECT_NE(Use("broken")->getAsSymbolNode(), nullptr);
  EXPECT_EQ(Log(), "");
}

TEST_F(GrammarExprReferences, FunctionNamesAndGuardedNames) {
  // The scanner can hand over a function symbol; it does not stand in as a
  // variable but as the float 0.0.
  TFunction* f = new TFunction(NewPoolTString("f"), Scalar(EbtVoid));
  // The name cell is built by hand because Use goes by the name alone, while this case needs a
  // symbol that is already attached to the token and is not a variable.
  YYSTYPE id = NameCell("f", L(3));
  id.lex.symbol = f;
  TIntermTyped* node = Reduce(ActVariableIdentifier, {id}).interm.typed;
  EXPECT_EQ(Log(), "ERROR: 0:3: 'f' : variable expected \n");
  ASSERT_NE(node->getAsConstantUnion(), nullptr);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "const float");
  EXPECT_EQ(FloatAt(node), 0.0f);

  // A name of an extension that is not enabled is reported and still used.
  ClearLog();
  // The variable is declared, so lookup succeeds and the extension mask alone causes the report.
  // The result is still a symbol node, unlike the function name above, which ends up as a
  // constant.
  TVariable* guarded = Declare("gl_LineCoord", Vec(EbtFloat, 2));
  guarded->setExtensionMask(ExtensionMask(3));
  EXPECT_NE(Use("gl_LineCoord", L(4))->getAsSymbolNode(), nullptr);
  EXPECT_EQ(Log(), "ERROR: 0:4: 'gl_LineCoord' : requires extension GL_TVX_line_coord to be enabled \n");
  EXPECT_TRUE(context->errorFlag);
}

TEST_F(GrammarExprReferences, Literals) {
  // In ES 1.00 the limit is on the magnitude: 65535 and -65535 pass, 65536 and -65536 are
  // reported. The ES 3.00 rows go beyond that limit in both directions and log nothing.
  const struct {
    TGrammar grammar;
    // The lowest value is written as -2147483647 - 1 in the table, because 2147483648 does not fit
    // a 32-bit int and its negation would have a wider type, which the braces refuse to narrow.
    int32_t value;
    const char* log;
  } ints[] = {
      {EGrammarEs100, 65535, ""},
      {EGrammarEs100, 65536, "ERROR: 0:2: '' :  integer constant overflow \n"},
      // The scanner reads 0xFFFFFFFF as -1 and 0x80000000 as INT_MIN.
      {EGrammarEs100, -65535, ""},
      {EGrammarEs100, -65536, "ERROR: 0:2: '' :  integer constant overflow \n"},
      {EGrammarEs300, 65536, ""},
      {EGrammarEs300, -2147483647 - 1, ""},
  };
  for (const auto& c : ints) {
    SCOPED_TRACE(c.value);
    Configure(c.grammar, EShLangFragment);
    ClearLog();
    YYSTYPE token = Cell(L(2));
    token.lex.value.i = c.value;
    TIntermTyped* node = Reduce(ActIntConstant, {token}).interm.typed;
    EXPECT_EQ(Log(), c.log);
    // The flag has to follow the log in each row, so it must be clear again after a reported row.
    // A flag left over from 65536 would fail the row for -65535.
    EXPECT_EQ(context->errorFlag, c.log[0] != '\0');
    EXPECT_EQ(IntAt(node), c.value);  // kept, also when reported
    EXPECT_EQ(node->getTypeRef().getCompleteString(), "const int");
    EXPECT_EQ(node->getLine(), L(2));
  }

  Configure(EGrammarEs300, EShLangFragment);
  YYSTYPE u = Cell(L(3));
  // 4000000000 lies above the largest int32_t, 2147483647, so it has to travel through the
  // unsigned member of the token and be read back with getUConst. A detour through int would turn
  // it negative.
  u.lex.value.u = 4000000000u;
  TIntermTyped* node = Reduce(ActUintConstant, {u}).interm.typed;
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "const uint");
  EXPECT_EQ(node->getAsConstantUnion()->getUnionArrayPointer()[0].getUConst(), 4000000000u);
  YYSTYPE f = Cell(L(3));
  f.lex.value.f = 0.25f;
  EXPECT_EQ(FloatAt(Reduce(ActFloatConstant, {f}).interm.typed), 0.25f);
  YYSTYPE b = Cell(L(3));
  b.lex.value.b = true;
  node = Reduce(ActBoolConstant, {b}).interm.typed;
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "const bool");
  EXPECT_TRUE(node->getAsConstantUnion()->getUnionArrayPointer()[0].getBConst());
}

// One constant or variable index per case into a non-constant operand.
TEST_F(GrammarExprIndex, ConstantIndexIntoVariables) {
  const struct {
    const char* what;
    TType base;
    int index;
    const char* log;
    // Out-of-range indices split in two here. On a vector or matrix the operand comes back with
    // the element type written into it; on an array the index node is built in spite of the
    // report.
    bool yieldsBase;  // no index node: the operand itself, retyped
    // For a matrix the element is a column, so its width is the number of rows: mat2x3 has two
    // columns of three components, and [1] gives a 3-component vector.
    const char* type;
  } cases[] = {
      {"vec4 [3]", Vec(EbtFloat, 4), 3, "", false, "float"},
      {"vec4 [4]", Vec(EbtFloat, 4), 4, "ERROR: 0:5: '[' :  field selection out of range '4'\n", true, "float"},
      {"vec4 [-1]", Vec(EbtFloat, 4), -1, "ERROR: 0:5: '[' :  field selection out of range '-1'\n", true, "float"},
      {"ivec3 [1]", Vec(EbtInt, 3), 1, "", false, "int"},
      {"mat3 [2]", Mat(3, 3), 2, "", false, "3-component vector of float"},
      {"mat2 [2]", Mat(2, 2), 2, "ERROR: 0:5: '[' :  field selection out of range '2'\n", true,
       "2-component vector of float"},
      {"mat2x3 [1]", Mat(2, 3), 1, "", false, "3-component vector of float"},
      {"mat2 [-1]", Mat(2, 2), -1, "ERROR: 0:5: '[' :  field selection out of range '-1'\n", true,
       "2-component vector of float"},
      {"float[5] [4]", ArrayOf(Scalar(EbtFloat), 5), 4, "", false, "float"},
      {"float[5] [5]", ArrayOf(Scalar(EbtFloat), 5), 5, "ERROR: 0:5: '[' :  array index out of range '5'\n", false,
       "float"},
      {"float[5] [-1]", ArrayOf(Scalar(EbtFloat), 5), -1, "ERROR: 0:5: '[' :  array index out of range '-1'\n",
       false, "float"},
      {"vec2[3] [0]", ArrayOf(Vec(EbtFloat, 2), 3), 0, "", false, "2-component vector of float"},
      {"mat4[2] [1]", ArrayOf(Mat(4, 4), 2), 1, "", false, "4X4 matrix of float"},
      {"float [0]", Scalar(EbtFloat), 0, "ERROR: 0:5: 'b' :  left of '[' is not of type array, matrix, or vector  \n",
       false, "float"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLog();
    // Each row makes its own operand. A refused index into a vector or matrix changes the type of
    // the operand in place, so a shared symbol would reach the next row as a float.
    TIntermSymbol* base = Sym("b", c.base);
    TIntermTyped* index = Int(c.index);
    TIntermTyped* node = Index(base, index);
    EXPECT_EQ(Log(), c.log);
    // This holds row by row only while the flag is cleared along with the log. The row after a
    // refused one expects false.
    EXPECT_EQ(context->errorFlag, c.log[0] != '\0');
    EXPECT_EQ(node->getTypeRef().getCompleteString(), c.type);
    if (c.yieldsBase) {
      // Pointer identity matters here: the vec4 symbol passed in is the very node that now has the
      // type float, as the check above has shown.
      EXPECT_EQ(node, base);
      continue;
    }
    // Rows that were reported also arrive here. float[5] [5] still gives a direct index whose
    // right child is the constant 5, so such a node is no proof that its index is in range.
    ASSERT_NE(node->getAsBinaryNode(), nullptr);
    EXPECT_EQ(OpOf(node), EOpIndexDirect);
    EXPECT_EQ(node->getAsBinaryNode()->getLeft(), base);
    EXPECT_EQ(node->getAsBinaryNode()->getRight(), index);
    EXPECT_EQ(node->getLine(), L(5));
  }

  // A scalar that is not a symbol is named "expression"; a variable index
  // builds an indirect index.
  ClearLog();
  Index(Float(1.0f), Int(0));
  EXPECT_EQ(Log(), "ERROR: 0:5: 'expression' :  left of '[' is not of type array, matrix, or vector  \n");
  ClearLog();
  // The operand is a vec4 and the index an ordinary int variable, so there is no value to test
  // against the width 4 and nothing is reported.
  TIntermTyped* node = Index(Sym("v", Vec(EbtFloat, 4)), Sym("i", Scalar(EbtInt)));
  EXPECT_EQ(OpOf(node), EOpIndexIndirect);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "float");
  EXPECT_EQ(Log(), "");
}

TEST_F(GrammarExprIndex, ConstantIndexIntoConstantsFolds) {
  TIntermTyped* vector = Floats({1.0f, 2.0f, 3.0f}, Vec(EbtFloat, 3));
  // Operand and index are both constant, so the result is a new constant node and no index node is
  // left in the tree. Its type keeps the const qualifier, which lets it take part in further
  // folding.
  TIntermTyped* node = Index(vector, Int(2));
  ASSERT_NE(node->getAsConstantUnion(), nullptr);
  EXPECT_EQ(FloatAt(node), 3.0f);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "const float");

  // Column 1 of the 2x2 matrix with columns (1, 2) and (3, 4).
  node = Index(Floats({1.0f, 2.0f, 3.0f, 4.0f}, Mat(2, 2)), Int(1));
  ASSERT_NE(node->getAsConstantUnion(), nullptr);
  // Matrix cells lie column after column. Column 1 starts at cell 1 x 2 = 2, so the result takes
  // cells 2 and 3, the values 3 and 4.
  EXPECT_EQ(FloatAt(node, 0), 3.0f);
  EXPECT_EQ(FloatAt(node, 1), 4.0f);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "const 2-component vector of float");

  // Array elements are packed the same way: element 1 of two vec2 starts at cell 1 x 2 = 2. One
  // test for a matrix and one for an array are needed because the element size comes from a
  // different part of the type.
  node = Index(Floats({5.0f, 6.0f, 7.0f, 8.0f}, ArrayOf(Vec(EbtFloat, 2), 2)), Int(1));
  ASSERT_NE(node->getAsConstantUnion(), nullptr);
  EXPECT_EQ(FloatAt(node, 0), 7.0f);
  EXPECT_EQ(FloatAt(node, 1), 8.0f);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "const 2-component vector of float");
  EXPECT_EQ(Log(), "");

  // A const-qualified operand that is no constant node cannot be folded: the
  // refusal is reported and the float 0.0 stands in.
  node = Index(Sym("c", Vec(EbtFloat, 4, EvqConst)), Int(1));
  EXPECT_EQ(Log(), "ERROR: 0:5: 'Error' : Cannot offset into the vector \n");
  ASSERT_NE(node->getAsConstantUnion(), nullptr);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "const float");
  EXPECT_EQ(FloatAt(node), 0.0f);
}

// An index that is const-qualified without a value (an unfolded call) is taken
// as a variable index, except into a sized array, which reports it.
TEST_F(GrammarExprIndex, ConstQualifiedIndexWithoutValue) {
  // The two array rows are both reported but end differently: the sized array keeps a direct
  // index, the unsized one an indirect index. Code that handles EOpIndexDirect therefore cannot
  // assume that the right child is a constant node.
  const struct {
    const char* what;
    TIntermTyped* base;
    TOperator op;
    const char* log;
  } cases[] = {
      {"vec4", Sym("v", Vec(EbtFloat, 4)), EOpIndexIndirect, ""},
      {"const vec4", Floats({1, 2, 3, 4}, Vec(EbtFloat, 4)), EOpIndexIndirect, ""},
      {"mat2", Sym("m", Mat(2, 2)), EOpIndexIndirect, ""},
      {"float[3]", Sym("a", ArrayOf(Scalar(EbtFloat), 3)), EOpIndexDirect,
       "ERROR: 0:5: '[' :  indexing into a sampler with a non-constant index is not permitted.\n"},
      {"float[]", Sym("u", ArrayOf(Scalar(EbtFloat), 0)), EOpIndexIndirect,
       "ERROR: 0:5: '[' :  array must be redeclared with a size before being indexed with a variable\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLog();
    // A symbol that is const-qualified but has no cells plays the part of the unfolded call.
    // Int(n) would not do, as it carries a value.
    TIntermTyped* index = Sym("k", Scalar(EbtInt, EvqConst));
    TIntermTyped* node = Index(c.base, index);
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(OpOf(node), c.op);
    // The index node is kept as the right child in each row, also after a report. No constant is
    // put in its place.
    EXPECT_EQ(node->getAsBinaryNode()->getRight(), index);
  }
}

// Constant indices into an array declared without size raise its used size;
// the declaration that sizes it later must hold every index used.
TEST_F(GrammarExprIndex, UnsizedArrayUses) {
  // The array is declared in the table and reached through Use, because the used size is recorded
  // on the variable. The bare symbols of the earlier index tests have no declaration behind them
  // that could be checked afterwards.
  TVariable* a = Declare("a", ArrayOf(Scalar(EbtFloat), 0));
  TIntermTyped* first = Index(Use("a"), Int(3));
  EXPECT_EQ(OpOf(first), EOpIndexDirect);
  // Index 3 needs elements 0 to 3, so the recorded size is index + 1 = 4.
  EXPECT_EQ(a->getType().getMaxArraySize(), 4);
  Index(Use("a"), Int(1));
  // The record keeps the maximum. Index 1 needs only two elements and must not lower the 4, or a
  // later declaration of size 2 would pass although a[3] was used.
  EXPECT_EQ(a->getType().getMaxArraySize(), 4);
  EXPECT_EQ(Log(), "");

  // A variable index says nothing about the size needed, so it is reported, and the recorded 4
  // stays as it is, which the loop below confirms.
  TIntermTyped* variable = Index(Use("a"), Sym("i", Scalar(EbtInt)));
  EXPECT_EQ(OpOf(variable), EOpIndexIndirect);
  EXPECT_EQ(Log(), "ERROR: 0:5: '[' :  array must be redeclared with a size before being indexed with a variable\n");

  // Indices no array size can hold are refused and record nothing.
  for (int c : {-1, 32767}) {
    ClearLog();
    TIntermTyped* node = Index(Use("a"), Int(c));
    EXPECT_EQ(Log(), "ERROR: 0:5: '[' :  array index out of range '" + std::to_string(c) + "'\n");
    EXPECT_EQ(OpOf(node), EOpIndexDirect);
    // The old maximum must survive the refusal. Recording 32767 + 1 = 32768 would go past the
    // largest size, and -1 + 1 = 0 would say that nothing was used.
    EXPECT_EQ(a->getType().getMaxArraySize(), 4);
  }
  ClearLog();
  // This is the highest index that is accepted: it needs 32767 elements, one fewer than the
  // refused index 32767 would.
  Index(Use("a"), Int(32766));
  EXPECT_EQ(a->getType().getMaxArraySize(), 32767);
  EXPECT_EQ(Log(), "");

  // Redeclared in the same scope: size 3 is below what a[3] needs, size 4
  // holds it (a fresh array, as a[32766] raised the first one further).
  TVariable* b = Declare("b", ArrayOf(Scalar(EbtFloat), 0));
  // This records a need for four elements on the new variable, the number that both redeclarations
  // below are measured against.
  Index(Use("b"), Int(3));
  TVariable* found = nullptr;
  TPublicType three = Public(EbtFloat);
  // The array flag and the size are separate fields of the public type, and both are set to
  // describe float[3].
  three.array = 1;
  three.arraySize = 3;
  // arrayErrorCheck returns true for an error. Size 3 is below the recorded 4, so the
  // redeclaration is refused, and since b stays unsized the second attempt can still succeed.
  EXPECT_TRUE(context->arrayErrorCheck(L(9), TString("b"), three, found));
  EXPECT_EQ(Log(), "ERROR: 0:9: 'b' : higher index value already used for the array \n");
  ClearLog();
  TPublicType four = three;
  four.arraySize = 4;
  EXPECT_FALSE(context->arrayErrorCheck(L(9), TString("b"), four, found));
  // Success is more than the false return: the size is written into the variable declared first,
  // so nodes that refer to b and the new declaration go on with the same symbol.
  EXPECT_EQ(b->getType().getArraySize(), 4);
  EXPECT_EQ(Log(), "");
}

// In (x, a)[1] the indexed operand is a comma node: no variable can record the
// size, and nothing is looked up through it.
TEST_F(GrammarExprIndex, UnsizedArrayBehindAComma) {
  TVariable* a = Declare("a", ArrayOf(Scalar(EbtFloat), 0));
  TIntermTyped* sequence = Comma(Sym("x", Scalar(EbtFloat)), Use("a"));
  ASSERT_EQ(OpOf(sequence), EOpComma);
  // The comma node takes its type from the right operand, unsized array included. Without this the
  // index below would not reach the path for unsized arrays at all.
  ASSERT_TRUE(sequence->isArray());
  TIntermTyped* node = Index(sequence, Int(1));
  EXPECT_EQ(OpOf(node), EOpIndexDirect);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "float");
  // The index 1 would have raised the used size to 2 if the action had looked through the comma to
  // its right operand. It stays 0.
  EXPECT_EQ(a->getType().getMaxArraySize(), 0);
  EXPECT_EQ(Log(), "");
}

// Elements of arrays of structures and of block instances.
TEST_F(GrammarExprIndex, ElementsOfStructureAndBlockArrays) {
  TTypeList* members = new TTypeList;
  // The member list is built once, outside the loop, so that the pointer comparison below can tell
  // a shared list from a copied one.
  TType* member = new TType(Scalar(EbtFloat));
  member->setFieldName(TString("f"));
  members->push_back({member, 0});
  for (TGrammar g : {EGrammarEs100, EGrammarEs300}) {
    SCOPED_TRACE(g);
    Configure(g, EShLangFragment);
    TType s(EbtStruct);
    s.setStruct(members);
    s.setTypeName(TString("S"));
    TIntermTyped* node = Index(Sym("s", ArrayOf(s, 2)), Int(1));
    EXPECT_EQ(node->getBasicType(), EbtStruct);
    EXPECT_FALSE(node->isArray());
    // The element type points at the same member list as the array, and it keeps the type name
    // too. Field selection on s[1] depends on the list being carried over.
    EXPECT_EQ(node->getTypeRef().getStruct(), members);
    EXPECT_STREQ(node->getTypeRef().getTypeName()->c_str(), "S");
  }
  // The loop above ends with ES 3.00 configured, and the block part relies on that grammar being
  // in force.
  TType block(EbtUniformBuffer, EvqUniformBlockInstance);
  block.setStruct(members);
  block.setTypeName(TString("B"));
  TIntermTyped* node = Index(Sym("b", ArrayOf(block, 3)), Int(2));
  const TType& t = node->getTypeRef();
  EXPECT_EQ(t.getBasicType(), EbtUniformBuffer);
  // Indexing must leave the element a block instance. If it lost the basic type or this qualifier,
  // a later selection would no longer see a uniform block.
  EXPECT_EQ(t.getQualifier(), EvqUniformBlockInstance);
  EXPECT_FALSE(t.isArray());
  EXPECT_EQ(t.getStruct(), members);
  EXPECT_STREQ(t.getTypeName()->c_str(), "B");
  // The test itself sets no precision on the block, yet the element has to come out with high
  // precision in both fields.
  EXPECT_EQ(t.getPrecision(), EbpHigh);
  EXPECT_EQ(t.getDefPrecision(), EbpHigh);
  EXPECT_EQ(Log(), "");
}

TEST_F(GrammarExprSelection, Swizzles) {
  TIntermTyped* v = Sym("v", Vec(EbtFloat, 4));
  TIntermTyped* node = Select(v, "x");
  // A single component also gives a swizzle node, not a direct index, so code that looks for
  // component access has to know both operators.
  ASSERT_EQ(OpOf(node), EOpVectorSwizzle);
  EXPECT_EQ(node->getLine(), L(6));
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "float");
  node = Select(v, "wzy");
  ASSERT_EQ(OpOf(node), EOpVectorSwizzle);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "3-component vector of float");
  TIntermAggregate* offsets = node->getAsBinaryNode()->getRight()->getAsAggregate();
  ASSERT_NE(offsets, nullptr);
  ASSERT_EQ(offsets->getSequence().size(), 3u);
  // The right child holds one constant offset per letter, in the order written: "wzy" gives 3, 2,
  // 1.
  EXPECT_EQ(IntAt(offsets->getSequence()[0]->getAsTyped()), 3);
  EXPECT_EQ(IntAt(offsets->getSequence()[2]->getAsTyped()), 1);

  // On a constant the offsets are applied at once: "zx" reads cells 2 and 0 of (1, 2, 3), which
  // gives (3, 1).
  node = Select(Floats({1, 2, 3}, Vec(EbtFloat, 3)), "zx");
  ASSERT_NE(node->getAsConstantUnion(), nullptr);
  EXPECT_EQ(FloatAt(node, 0), 3.0f);
  EXPECT_EQ(FloatAt(node, 1), 1.0f);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "const 2-component vector of float");
  EXPECT_EQ(Log(), "");

  // A refused selection goes on as component 0, one component wide, however
  // long its text: a constant reads only the cell it has.
  node = Select(Floats({1, 2}, Vec(EbtFloat, 2)), "xxxxxxxx");
  EXPECT_EQ(Log(), "ERROR: 0:7: 'xxxxxxxx' : illegal vector field selection \n");
  ASSERT_NE(node->getAsConstantUnion(), nullptr);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "const float");
  EXPECT_EQ(FloatAt(node), 1.0f);
  ClearLog();
  // The first three letters belong to the xyzw set and q to the stpq set. The whole selection is
  // refused, so the result is one float and not the three components that did match.
  node = Select(v, "xyzq");
  EXPECT_EQ(Log(), "ERROR: 0:7: 'xyzq' : illegal - vector component fields not from the same set \n");
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "float");
}

TEST_F(GrammarExprSelection, MatrixFields) {
  TIntermTyped* m = Sym("m", Mat(3, 3));
  // Row 0, column 1: element 0 + 3 x 1.
  TIntermTyped* node = Select(m, "01");
  // The matrix element becomes a direct index with one flat offset, unlike the column index, whose
  // constant is the column number. The result is a scalar.
  ASSERT_EQ(OpOf(node), EOpIndexDirect);
  EXPECT_EQ(IntAt(node->getAsBinaryNode()->getRight()), 3);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "float");
  EXPECT_EQ(Log(), "");
  for (const char* whole : {"1_", "_2"}) {
    SCOPED_TRACE(whole);
    ClearLog();
    node = Select(m, whole);
    EXPECT_EQ(Log(), "ERROR: 0:6: '.' :  non-scalar fields not implemented yet \n");
    ASSERT_EQ(OpOf(node), EOpIndexDirect);
    // The digit given is dropped: both "1_" and "_2" go on with offset 0, and the type is a full
    // vector of three components.
    EXPECT_EQ(IntAt(node->getAsBinaryNode()->getRight()), 0);
    EXPECT_EQ(node->getTypeRef().getCompleteString(), "3-component vector of float");
  }
}

TEST_F(GrammarExprSelection, MembersAndWrongOperands) {
  TTypeList* members = new TTypeList;
  const char* names[] = {"a", "b"};
  const TType memberTypes[] = {Scalar(EbtInt), Vec(EbtFloat, 2)};
  for (int i = 0; i < 2; ++i) {
    // Each member gets its own heap copy of the type, because the field name is stored in the type
    // and the list keeps only a pointer to it.
    TType* t = new TType(memberTypes[i]);
    t->setFieldName(TString(names[i]));
    members->push_back({t, 0});
  }
  TType s(EbtStruct);
  s.setStruct(members);
  TIntermTyped* node = Select(Sym("s", s), "b");
  ASSERT_EQ(OpOf(node), EOpIndexDirectStruct);
  // The right child is the position in the member list, not a cell offset. For b it is 1.
  EXPECT_EQ(IntAt(node->getAsBinaryNode()->getRight()), 1);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "2-component vector of float");

  // A constant structure (7, (0.5, 0.25)) folds to the member's cells.
  constUnion* cells = new constUnion[3];
  cells[0].setIConst(7);
  cells[1].setFConst(0.5f);
  cells[2].setFConst(0.25f);
  TType constant = s;
  // The qualifier is changed on a copy, as s is used again in the table below and must stay
  // non-const there. Both types still share the member list.
  constant.changeQualifier(EvqConst);
  node = Select(intermediate->addConstantUnion(cells, constant, 0), "b");
  ASSERT_NE(node->getAsConstantUnion(), nullptr);
  EXPECT_EQ(FloatAt(node, 0), 0.5f);
  EXPECT_EQ(FloatAt(node, 1), 0.25f);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "const 2-component vector of float");
  EXPECT_EQ((*members)[1].type->getQualifier(), EvqTemporary);  // the member keeps its own
  EXPECT_EQ(Log(), "");

  TType block(EbtUniformBuffer, EvqUniformBlockInstance);
  block.setStruct(members);
  // The block rows depend on the grammar: under ES 3.00 only an unknown field is refused, while
  // under ES 1.00 even the existing field "a" is, since a block does not count as a structure
  // there. The last row has a structure type with no member list.
  const struct {
    TGrammar grammar;
    TType type;
    const char* field;
    const char* log;
  } cases[] = {
      {EGrammarEs100, s, "c", "ERROR: 0:6: 'c' :  no such field in structure \n"},
      {EGrammarEs300, block, "c", "ERROR: 0:6: 'c' :  no such field in Uniform Buffer Object \n"},
      {EGrammarEs100, block, "a",
       "ERROR: 0:6: 'a' :  field selection requires structure, vector, or matrix on left hand side \n"},
      {EGrammarEs100, Scalar(EbtFloat), "x",
       "ERROR: 0:6: 'x' :  field selection requires structure, vector, or matrix on left hand side \n"},
      {EGrammarEs100, TType(EbtStruct), "a", "ERROR: 0:6: 'Internal Error' : structure has no fields \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    Configure(c.grammar, EShLangFragment);
    ClearLog();
    TIntermTyped* base = Sym("b", c.type);
    // A refused selection on these operands hands back the operand itself. No node is built around
    // it, so the caller continues with the type of the whole operand.
    EXPECT_EQ(Select(base, c.field), base);
    EXPECT_EQ(Log(), c.log);
    EXPECT_TRUE(context->errorFlag);
  }

  Configure(EGrammarEs300, EShLangFragment);
  node = Select(Sym("b", block), "a");
  // Blocks have an operator of their own, so code that matches only EOpIndexDirectStruct would
  // miss this selection.
  EXPECT_EQ(OpOf(node), EOpIndexDirectBlock);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "int");

  // A dot after an array is reported at the field and the selection goes on.
  ClearLog();
  node = Select(Sym("a", ArrayOf(Vec(EbtFloat, 4), 2)), "x");
  EXPECT_EQ(Log(), "ERROR: 0:7: '.' : cannot apply dot operator to an array \n");
  // The selection works on the element type, as if the operand were a single vec4.
  EXPECT_EQ(OpOf(node), EOpVectorSwizzle);
}

// Each operator's stage gate in the languages of both grammars: vertex and
// fragment shaders take "*" and "/" everywhere and the integer operators only
// in ES 3.00; the pack and unpack languages the other way round.
TEST_F(GrammarExprOperators, StageGates) {
  // The two flags are independent of each other and describe opposite stages. "%" is reported in
  // an ES 1.00 fragment shader but not in a pack shader, "*" in a pack shader under either
  // grammar, and "+" nowhere.
  const struct {
    TOperator op;
    const char* text;
    bool assignment;
    bool packOnly;  // refused in ES 1.00 vertex and fragment shaders
    bool vertexFragmentOnly;
  } ops[] = {
      {EOpMul, "*", false, false, true},       {EOpDiv, "/", false, false, true},
      {EOpMod, "%", false, true, false},       {EOpAdd, "+", false, false, false},
      {EOpSub, "-", false, false, false},      {EOpLeftShift, "<<", false, true, false},
      {EOpRightShift, ">>", false, true, false}, {EOpLessThan, "<", false, false, false},
      {EOpEqual, "==", false, false, false},   {EOpAnd, "&", false, true, false},
      {EOpExclusiveOr, "^", false, true, false}, {EOpInclusiveOr, "|", false, true, false},
      {EOpLogicalAnd, "&&", false, false, false}, {EOpAssign, "=", true, false, false},
      {EOpMulAssign, "*=", true, false, true}, {EOpDivAssign, "/=", true, false, true},
      {EOpModAssign, "%=", true, true, false}, {EOpAddAssign, "+=", true, false, false},
      {EOpLeftShiftAssign, "<<=", true, true, false}, {EOpRightShiftAssign, ">>=", true, true, false},
      {EOpAndAssign, "&=", true, true, false}, {EOpExclusiveOrAssign, "^=", true, true, false},
      {EOpInclusiveOrAssign, "|=", true, true, false},
  };
  for (TGrammar g : {EGrammarEs100, EGrammarEs300}) {
    for (EShLanguage language : {EShLangVertex, EShLangFragment, EShLangPack, EShLangUnpack}) {
      Configure(g, language);
      for (const auto& c : ops) {
        SCOPED_TRACE(std::string(c.text) + " grammar " + std::to_string(g) + " language " + std::to_string(language));
        ClearLog();
        const bool packLanguage = language == EShLangPack || language == EShLangUnpack;
        std::string want;
        // At most one of the two conditions can hold, as one needs a pack or unpack language and
        // the other excludes it, so neither overwrites the text set by the other.
        if (c.vertexFragmentOnly && packLanguage)
          want = "ERROR: 0:8: '" + std::string(c.text) + "' :  supported in vertex/fragment shaders only  \n";
        if (c.packOnly && g == EGrammarEs100 && !packLanguage)
          want = "ERROR: 0:8: '" + std::string(c.text) + "' :  supported in pack/unpack shaders only  \n";
        // An assignment operator is checked when its token is reduced, before there are operands,
        // so the operator cell alone is enough. The others are checked while the node is built and
        // need operands they accept: bools for "&&", and 6 and 3 for the rest, which also avoids a
        // division by zero.
        if (c.assignment)
          Reduce(ActAssignmentOperator, c.op, {Cell(L(8))});
        else if (c.op == EOpLogicalAnd)
          Binary(c.op, Bool(true), Bool(false));
        else
          Binary(c.op, Int(6), Int(3));
        EXPECT_EQ(Log(), want);
        EXPECT_EQ(context->errorFlag, !want.empty());
      }
      ClearLog();
      // "~" is gated like the operators marked packOnly. It is checked apart from the table
      // because its token has a unary action of its own.
      const bool refused = g == EGrammarEs100 && language != EShLangPack && language != EShLangUnpack;
      Reduce(ActUnaryOperator, EOpBitwiseNot, {Cell(L(8))});
      EXPECT_EQ(Log(), refused ? "ERROR: 0:8: '~' :  supported in pack/unpack shaders only  \n" : "");
    }
  }
}

// A gated operator is still built: 6 % 3 in an ES 1.00 fragment shader folds
// to 0 after the report.
TEST_F(GrammarExprOperators, GatedOperatorsAreBuilt) {
  // There is no Configure call here, so the test relies on the grammar and stage the fixture
  // starts with.
  TIntermTyped* node = Binary(EOpMod, Int(6), Int(4));
  EXPECT_EQ(Log(), "ERROR: 0:8: '%' :  supported in pack/unpack shaders only  \n");
  ASSERT_NE(node->getAsConstantUnion(), nullptr);
  EXPECT_EQ(IntAt(node), 2);
  ClearLog();
  node = Unary(EOpBitwiseNot, Sym("i", Scalar(EbtInt)));
  EXPECT_EQ(OpOf(node), EOpBitwiseNot);
  EXPECT_EQ(Log(), "ERROR: 0:8: '~' :  supported in pack/unpack shaders only  \n");
}

TEST_F(GrammarExprOperators, FailedOperationsAndTheirStandIns) {
  TIntermTyped* a = Sym("a", Vec(EbtFloat, 4));
  TIntermTyped* b = Sym("b", Vec(EbtFloat, 3));
  TIntermTyped* node = Binary(EOpLessThan, a, a);
  EXPECT_EQ(Log(),
            "ERROR: 0:8: '<' :  wrong operand types  no operation '<' exists that takes a left-hand operand of type "
            "'4-component vector of float' and a right operand of type '4-component vector of float' (or there is "
            "no acceptable conversion)\n");
  ASSERT_NE(node->getAsConstantUnion(), nullptr);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "const bool");
  EXPECT_FALSE(node->getAsConstantUnion()->getUnionArrayPointer()[0].getBConst());
  EXPECT_EQ(node->getLine(), L(8));

  ClearLog();
  // A failed arithmetic operator gives back its left operand, here the vec4, and not a constant as
  // the comparison does.
  EXPECT_EQ(Binary(EOpAdd, a, b), a);
  EXPECT_EQ(Log(),
            "ERROR: 0:8: '+' :  wrong operand types  no operation '+' exists that takes a left-hand operand of type "
            "'4-component vector of float' and a right operand of type '3-component vector of float' (or there is "
            "no acceptable conversion)\n");
  EXPECT_TRUE(context->errorFlag);

  ClearLog();
  TIntermTyped* flag = Sym("f", Scalar(EbtBool));
  EXPECT_EQ(Unary(EOpNegative, flag), flag);
  EXPECT_EQ(Log(),
            "ERROR: 0:8: '-' :  wrong operand type no operation '-' exists that takes an operand of type bool (or "
            "there is no acceptable conversion)\n");
  ClearLog();
  // Unary "+" builds nothing.
  EXPECT_EQ(Unary(EOpNull, a), a);
  node = Unary(EOpNegative, a);
  EXPECT_EQ(OpOf(node), EOpNegative);
  EXPECT_EQ(Log(), "");

  // ++ on a uniform: the l-value report, then the node as usual.
  YYSTYPE inc = Reduce(ActPostfixIncDec, EOpPostIncrement, {NodeCell(Sym("u", Scalar(EbtFloat, EvqUniform))), Cell(L(4))});
  // The report takes its line from the operator cell, 4, and names the symbol and the reason.
  EXPECT_EQ(Log(), "ERROR: 0:4: '++' :  l-value required \"u\" (can't modify a uniform)\n");
  EXPECT_EQ(OpOf(inc.interm.typed), EOpPostIncrement);
  ClearLog();
  TIntermTyped* f = Sym("x", Scalar(EbtFloat));
  // The cells follow the order of the source text: the operator comes first for a prefix and
  // second for the postfix form above. Swapped, the action would read the operator cell as the
  // operand.
  YYSTYPE pre = Reduce(ActPrefixIncDec, EOpPreDecrement, {Cell(L(4)), NodeCell(f)});
  EXPECT_EQ(OpOf(pre.interm.typed), EOpPreDecrement);
  EXPECT_EQ(pre.interm.typed->getLine(), L(4));
  EXPECT_EQ(Log(), "");
}

TEST_F(GrammarExprOperators, Conditional) {
  TIntermTyped* c = Sym("c", Scalar(EbtBool));
  TIntermTyped* x = Sym("x", Scalar(EbtInt));
  TIntermTyped* y = Sym("y", Scalar(EbtFloat));
  // int and float would convert; the conditional takes neither.
  EXPECT_EQ(Conditional(c, x, y), y);
  EXPECT_EQ(Log(),
            "ERROR: 0:11: ':' :  wrong operand types  no operation ':' exists that takes a left-hand operand of type "
            "'int' and a right operand of type 'float' (or there is no acceptable conversion)\n");

  ClearLog();
  // A condition that is not a scalar bool is reported but does not stop the build. Here the
  // branches agree, so the selection node is made with their type.
  TIntermTyped* node = Conditional(Sym("n", Vec(EbtBool, 2)), y, Sym("z", Scalar(EbtFloat)));
  EXPECT_EQ(Log(), "ERROR: 0:11: '' : boolean expression expected \n");
  ASSERT_NE(node->getAsSelectionNode(), nullptr);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "float");
}

TEST_F(GrammarExprOperators, Assignment) {
  TIntermTyped* v = Sym("v", Vec(EbtFloat, 4));
  TIntermTyped* node = Assign(EOpAssign, v, Sym("w", Vec(EbtFloat, 4)));
  EXPECT_EQ(OpOf(node), EOpAssign);
  EXPECT_EQ(node->getLine(), L(9));
  EXPECT_EQ(Log(), "");
  // A failed conversion returns the left operand, so the expression keeps the type of the
  // assignment target.
  EXPECT_EQ(Assign(EOpAssign, v, Sym("s", Vec(EbtFloat, 2))), v);
  EXPECT_EQ(Log(),
            "ERROR: 0:9: 'assign' :  cannot convert from '2-component vector of float' to '4-component vector of "
            "float'\n");
  ClearLog();
  TIntermTyped* k = Float(1.0f);
  // The l-value check reports and lets the build go on, while the type mismatch above leaves no
  // assignment node.
  EXPECT_EQ(OpOf(Assign(EOpAssign, k, Float(2.0f))), EOpAssign);
  EXPECT_EQ(Log(), "ERROR: 0:9: 'assign' :  l-value required (can't modify a const)\n");
}

// ES 1.00: once one of gl_FragColor and gl_FragData is written, every
// assignment to the other one is refused, one level deep.
TEST_F(GrammarExprOperators, FragmentColourAndDataExclude) {
  TType color = Vec(EbtFloat, 4, EvqFragColor);
  TType data = ArrayOf(Vec(EbtFloat, 4, EvqFragData), 1);
  const char* refused =
      "ERROR: 0:9: 'bad assignment' :  bad assignment Cannot assign to gl_FragColor and gl_FragData in the same "
      "program\n";
  Assign(EOpAssign, Sym("gl_FragColor", color), Sym("c", Vec(EbtFloat, 4)));
  // The flag is set by the assignment itself, and it is what the refusals below are based on.
  EXPECT_TRUE(context->fragColorWritten);
  EXPECT_EQ(Log(), "");
  // The second pass shows that the rule reports each time. The refused write must not set
  // fragDataWritten, so the state is the same on both passes.
  for (int i = 0; i < 2; ++i) {
    ClearLog();
    Assign(EOpAssign, Index(Sym("gl_FragData", data), Int(0)), Sym("c", Vec(EbtFloat, 4)));
    EXPECT_EQ(Log(), refused);
    EXPECT_FALSE(context->fragDataWritten);
  }
  // Two levels down the name is not looked for.
  ClearLog();
  // In gl_FragData[0].x the swizzle holds the index node and that holds the symbol, two steps
  // below the assigned node. In gl_FragData[0] the symbol is one step below and is found.
  TIntermTyped* element = Index(Sym("gl_FragData", data), Int(0));
  Assign(EOpAssign, Select(element, "x"), Sym("f", Scalar(EbtFloat)));
  EXPECT_EQ(Log(), "");

  // The other way round, and a refused node still counts as the write.
  Configure(EGrammarEs100, EShLangFragment);
  ClearLog();
  // A bool does not convert to a vec4, so this assignment fails on its types, yet the flag is set.
  // The test needs the Configure call above, since fragColorWritten from the first half would get
  // the write refused.
  Assign(EOpAssign, Index(Sym("gl_FragData", data), Int(0)), Sym("s", Scalar(EbtBool)));
  EXPECT_TRUE(context->fragDataWritten);
  ClearLog();
  Assign(EOpAssign, Sym("gl_FragColor", color), Sym("c", Vec(EbtFloat, 4)));
  EXPECT_EQ(Log(), refused);

  // ES 3.00 has no such rule.
  Configure(EGrammarEs300, EShLangFragment);
  ClearLog();
  Assign(EOpAssign, Sym("gl_FragColor", color), Sym("c", Vec(EbtFloat, 4)));
  Assign(EOpAssign, Index(Sym("gl_FragData", data), Int(0)), Sym("c", Vec(EbtFloat, 4)));
  EXPECT_EQ(Log(), "");
  // Under ES 3.00 the flags are not even recorded, so they cannot be used there to ask which
  // output was written.
  EXPECT_FALSE(context->fragColorWritten);
}

TEST_F(GrammarExprOperators, CommaAtGlobalScope) {
  TIntermTyped* x = Sym("x", Scalar(EbtFloat));
  TIntermTyped* y = Sym("y", Vec(EbtFloat, 2));
  TIntermTyped* node = Comma(x, y);
  EXPECT_EQ(OpOf(node), EOpComma);
  EXPECT_EQ(node->getTypeRef().getCompleteString(), "2-component vector of float");
  EXPECT_EQ(Log(), "");
  // The first comma runs before this call on purpose: the same operands log nothing inside a
  // function and are reported at global scope.
  AtGlobalScope();
  node = Comma(x, y);
  EXPECT_EQ(Log(), "ERROR: 0:10: 'at global level' : invalid sequence operator \n");
  // The report does not stop the build, and the comma node comes out as before.
  EXPECT_EQ(OpOf(node), EOpComma);
}

TEST_F(GrammarExprOperators, ConstantAndIntegerExpressions) {
  TIntermTyped* variable = Sym("v", Scalar(EbtInt), L(7));
  YYSTYPE result = Reduce(ActConstantExpression, {NodeCell(variable)});
  EXPECT_EQ(Log(), "ERROR: 0:7: '' : constant expression required \n");
  EXPECT_EQ(result.interm.typed, variable);
  ClearLog();
  Reduce(ActConstantExpression, {NodeCell(Int(3))});
  // An integer expression need not be constant, so the variable refused above passes here. Only
  // the type is checked.
  Reduce(ActIntegerExpression, {NodeCell(variable)});
  EXPECT_EQ(Log(), "");
  Reduce(ActIntegerExpression, {NodeCell(Float(1.0f, L(7)))});
  EXPECT_EQ(Log(), "ERROR: 0:7: '[]' : integer expression required \n");
}

TEST_F(GrammarExprOperators, DeclarationsEndingWithASemicolon) {
  // The aggregate stands for the declarators collected so far. The action must make it a sequence
  // in place and return the same node, which the next checks compare by pointer.
  TIntermAggregate* list = intermediate->growAggregate(Sym("a", Scalar(EbtFloat)), Sym("b", Scalar(EbtFloat)), 0);
  YYSTYPE result = Reduce(ActListDeclaration, {NodeCell(list), Cell(L(2))});
  EXPECT_EQ(result.interm.node, list);
  EXPECT_EQ(list->getOp(), EOpSequence);
  // A declaration can arrive without a node. The null has to pass through, so the action may set
  // the operator only after testing the pointer.
  EXPECT_EQ(Reduce(ActListDeclaration, {NodeCell(nullptr), Cell(L(2))}).interm.node, nullptr);
  YYSTYPE prototype = NodeCell(list);
  // A prototype leaves nothing in the tree: the result is null although the cell passed in holds a
  // node.
  EXPECT_EQ(Reduce(ActPrototypeDeclaration, {prototype, Cell(L(2))}).interm.node, nullptr);
}

}  // namespace
}  // namespace actiontest
