// Initializers of declarations, constructor nodes and their folding, and the
// selection of parts of constant values.
#include <string>
#include <vector>

#include "tests/frontend_parse/parse_fixture.h"

namespace parsetest {
namespace {

// Fixture for declarations with an initializer. Each test calls Init and then checks three things
// that change separately: the returned error flag, the node handed back and the variable left in
// the symbol table.
class InitializerTest : public ParseTest {
 protected:
  // The cast down happens only after isVariable, so null stands both for an unknown name and for a
  // name that belongs to something other than a variable.
  TVariable* Find(const char* name) {
    TSymbol* s = table->find(TString(name));
    return s != nullptr && s->isVariable() ? static_cast<TVariable*>(s) : nullptr;
  }
  // Returns true on an error. On success `node` is the assignment to run, or null for a const,
  // whose value is kept in the variable instead. With `variable` left null the name is declared by
  // the call; otherwise the given variable is used. The location is fixed, which is why the
  // expected messages of this class all say 0:1.
  bool Init(const char* name, const TPublicType& type, TIntermTyped* initializer, TIntermNode*& node,
            TVariable* variable = nullptr) {
    return context->executeInitializer(Loc(0, 1), TString(name), type, initializer, node, variable);
  }
};

// The assignment node has the new variable on the left and the initializer on the right.
// Temporaries and globals both get one.
TEST_F(InitializerTest, TemporaryAndGlobalVariablesGetAnAssignment) {
  TIntermNode* node = nullptr;
  EXPECT_FALSE(Init("x", Public(EbtFloat), Floats({1.0f}), node));
  TVariable* x = Find("x");
  // Has to be an ASSERT, since x is dereferenced below.
  ASSERT_NE(x, nullptr);
  ASSERT_NE(node, nullptr);
  TIntermBinary* assign = node->getAsBinaryNode();
  ASSERT_NE(assign, nullptr);
  EXPECT_EQ(assign->getOp(), EOpAssign);
  ASSERT_NE(assign->getLeft()->getAsSymbolNode(), nullptr);
  // The id ties the node to the declared variable itself; a matching name alone could belong to
  // another scope.
  EXPECT_EQ(assign->getLeft()->getAsSymbolNode()->getId(), x->getUniqueId());
  EXPECT_EQ(assign->getLeft()->getAsSymbolNode()->getSymbol(), "x");
  EXPECT_NE(assign->getRight()->getAsConstantUnion(), nullptr);

  // The initializer is a plain symbol, so a global is not held to a constant value here.
  EXPECT_FALSE(Init("g", Public(EbtFloat, 2, EvqGlobal), Sym("v", Vec(EbtFloat, 2)), node));
  EXPECT_NE(node, nullptr);

  // `node` still points to the assignment of the call before, so the null check shows that a
  // failing call clears it. The literal 1 is an int and is not converted to float implicitly.
  EXPECT_TRUE(Init("y", Public(EbtFloat), Ints({1}), node));
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(Log(), "ERROR: 0:1: '=' :  cannot convert from 'const int' to 'float'\n");
}

// Five calls give four messages, since the first declaration of x is correct and logs nothing. A
// void variable and a reserved name are not declared at all.
TEST_F(InitializerTest, DeclarationErrors) {
  TIntermNode* node = nullptr;
  EXPECT_TRUE(Init("v", Public(EbtVoid), Floats({1.0f}), node));
  EXPECT_EQ(Find("v"), nullptr);
  EXPECT_FALSE(Init("x", Public(EbtFloat), Floats({1.0f}), node));
  // Same name in the same scope as the call above, hence the redefinition.
  EXPECT_TRUE(Init("x", Public(EbtFloat), Floats({1.0f}), node));
  EXPECT_TRUE(Init("u", Public(EbtFloat, 1, EvqUniform), Floats({1.0f}), node));
  // The reserved name is tried one scope further in, where the gl_ prefix is refused.
  table->push();
  EXPECT_TRUE(Init("gl_z", Public(EbtFloat), Floats({1.0f}), node));
  EXPECT_EQ(Find("gl_z"), nullptr);
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "ERROR: 0:1: 'v' : illegal use of type 'void' ",
                         "ERROR: 0:1: 'x' : redefinition ",
                         "ERROR: 0:1: 'uniform' :  cannot initialize this type of qualifier  ",
                         "ERROR: 0:1: 'gl_z' : reserved built-in name ",
                     }));
}

// A const scalar gets a cell of its own, unlike the vectors and arrays of the next test.
TEST_F(InitializerTest, ConstScalarsCopyTheirCell) {
  // Starts as a real node, so the null check after the call proves that the call wrote to it.
  TIntermNode* node = Floats({9.0f});
  TIntermConstantUnion* two = Floats({2.0f});
  EXPECT_FALSE(Init("k", Public(EbtFloat, 1, EvqConst), two, node));
  EXPECT_EQ(node, nullptr);
  TVariable* k = Find("k");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->getType().getQualifier(), EvqConst);
  ASSERT_NE(k->getConstPointer(), nullptr);
  // A different address with the same value, 2.0, is what shows the copy.
  EXPECT_NE(k->getConstPointer(), two->getUnionArrayPointer());
  EXPECT_EQ(k->getConstPointer()[0].getFConst(), 2.0f);
  EXPECT_EQ(Log(), "");
}

// Compares addresses, not values: the variable points at the array of its initializer. That array
// therefore has to live as long as the variable, and a write through one would show in the others.
TEST_F(InitializerTest, ConstVectorsAndConstSymbolsShareTheValueArray) {
  TIntermNode* node = nullptr;
  TIntermConstantUnion* value = Floats({1.0f, 2.0f});
  EXPECT_FALSE(Init("a", Public(EbtFloat, 2, EvqConst), value, node));
  TVariable* a = Find("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->getConstPointer(), value->getUnionArrayPointer());

  // const vec2 b = a; where a reads as a const symbol.
  EXPECT_FALSE(Init("b", Public(EbtFloat, 2, EvqConst), Sym("a", Vec(EbtFloat, 2, EvqConst)), node));
  // The array runs through two declarations: from the constant to a, and from a to b. The symbol
  // node carries only the name and type, so a must already be in the table when b is initialized.
  ASSERT_NE(Find("b"), nullptr);
  EXPECT_EQ(Find("b")->getConstPointer(), value->getUnionArrayPointer());

  // const float[] c = a sized constant array of float.
  TPublicType unsized = Public(EbtFloat, 1, EvqConst);
  // Marks the type as an array without giving a size; the size of 3 is found in the initializer
  // alone.
  unsized.array = 1;
  TIntermConstantUnion* array = Floats({1.0f, 2.0f, 3.0f}, ArrayOf(Scalar(EbtFloat), 3));
  EXPECT_FALSE(Init("c", unsized, array, node));
  ASSERT_NE(Find("c"), nullptr);
  EXPECT_EQ(Find("c")->getConstPointer(), array->getUnionArrayPointer());
  EXPECT_EQ(Log(), "");
}

// The variable is declared in each of these cases although the call fails, so later uses of the
// name still find it. Four of them lose the const qualifier; the undefined symbol leaves it in
// place.
TEST_F(InitializerTest, FailedConstInitializersDemoteTheVariable) {
  struct Case {
    const char* name;
    TIntermTyped* initializer;
    const char* log;
    // The variable's qualifier after the failed call.
    TQualifier after;
  };
  // An operator node that claims to be a const float. It passes the checks on qualifier and type,
  // yet it is neither a constant nor a symbol, so there is no value to take and the last message
  // is reached.
  TIntermBinary* sum = new TIntermBinary(EOpAdd);
  sum->setType(Scalar(EbtFloat, EvqConst));
  TPublicType constFloat = Public(EbtFloat, 1, EvqConst);
  // The first two rows differ from const float in basic type and in size. The others have the
  // right type and fail on where the value would come from.
  const Case cases[] = {
      {"i", Ints({1}), "ERROR: 0:1: 'const' :  non-matching types for const initializer  \n", EvqTemporary},
      {"v", Floats({1.0f, 2.0f}), "ERROR: 0:1: 'const' :  non-matching types for const initializer  \n",
       EvqTemporary},
      {"n", Sym("x", Scalar(EbtFloat)), "ERROR: 0:1: '=' :  assigning non-constant to 'const float'\n", EvqTemporary},
      {"s", sum, "ERROR: 0:1: '=' :  cannot assign to 'const float'\n", EvqTemporary},
      {"u", Sym("missing", Scalar(EbtFloat, EvqConst)), "ERROR: 0:1: '=' :  undefined symbol 'const float'\n",
       EvqConst},
  };
  for (const Case& k : cases) {
    // Without this the log would hold the messages of the earlier cases too.
    ClearLog();
    TIntermNode* node = nullptr;
    EXPECT_TRUE(Init(k.name, constFloat, k.initializer, node)) << k.name;
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(Log(), k.log) << k.name;
    ASSERT_NE(Find(k.name), nullptr) << k.name;
    EXPECT_EQ(Find(k.name)->getType().getQualifier(), k.after) << k.name;
  }
}

// The variable is in the table before the call. Declaring it once more would give a redefinition
// error, as for x in DeclarationErrors, so the empty log shows that v was used as it stands.
TEST_F(InitializerTest, GivenVariableIsNotDeclaredAgain) {
  TVariable* v = new TVariable(NewPoolTString("arr"), ArrayOf(Scalar(EbtFloat, EvqConst), 2));
  ASSERT_TRUE(table->insert(*v));
  TPublicType type = Public(EbtFloat, 1, EvqConst);
  type.array = 1;
  type.arraySize = 2;
  TIntermConstantUnion* value = Floats({5.0f, 6.0f}, ArrayOf(Scalar(EbtFloat), 2));
  TIntermNode* node = nullptr;
  EXPECT_FALSE(Init("arr", type, value, node, v));
  // The value lands in the very variable that was passed in, again by sharing the array.
  EXPECT_EQ(v->getConstPointer(), value->getUnionArrayPointer());
  EXPECT_EQ(Log(), "");
}

// Constant children are not enough: the aggregate must also be a constructor. The call below has
// the same two constants as the first aggregate and is still refused.
TEST_F(InitializerTest, AreAllChildConst) {
  TIntermAggregate* constant = List({Floats({1.0f}), Floats({2.0f})});
  constant->setOperator(EOpConstructVec2);
  TIntermAggregate* mixed = List({Floats({1.0f}), Sym("x", Scalar(EbtFloat))});
  mixed->setOperator(EOpConstructVec2);
  TIntermAggregate* call = List({Floats({1.0f}), Floats({2.0f})});
  call->setOperator(EOpFunctionCall);
  EXPECT_TRUE(context->areAllChildConst(constant));
  EXPECT_FALSE(context->areAllChildConst(mixed));
  EXPECT_FALSE(context->areAllChildConst(call));
}

// Fixture for constructor calls. When the arguments are constant, the result is a folded constant
// that FloatCells can read; otherwise it is a node whose operator, type and children are checked.
class ConstructorTest : public ParseTest {
 protected:
  TIntermTyped* Construct(TIntermNode* arguments, const TType& type, TOperator op) {
    constructed = type;
    return context->addConstructor(arguments, &constructed, op, nullptr, Loc(0, 5));
  }
  // Reads the first n cells of a folded constant. It cannot check n against the array's length, so
  // callers must pass the real number of components, such as 4 for a mat2. The check on each
  // cell's type catches an int that was folded without being converted.
  static std::vector<float> FloatCells(TIntermTyped* node, int n) {
    std::vector<float> out;
    TIntermConstantUnion* c = node != nullptr ? node->getAsConstantUnion() : nullptr;
    EXPECT_NE(c, nullptr);
    // EXPECT_NE does not stop the function, so this guard does. The empty result then fails the
    // caller's comparison as well.
    if (c == nullptr) return out;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(c->getUnionArrayPointer()[i].getType(), EbtFloat) << i;
      out.push_back(c->getUnionArrayPointer()[i].getFConst());
    }
    return out;
  }
  // addConstructor takes a pointer to the type, so the type is kept here, where it outlives the
  // call to Construct. The next call overwrites it.
  TType constructed;
};

// A single scalar fills each component of a vector, but only the diagonal of a matrix: 3.0 becomes
// 3, 0, 0, 3 for a mat2.
TEST_F(ConstructorTest, SingleConstantArgumentsFold) {
  TIntermTyped* v = Construct(Floats({2.0f}), Vec(EbtFloat, 4, EvqConst), EOpConstructVec4);
  EXPECT_EQ(FloatCells(v, 4), (std::vector<float>{2.0f, 2.0f, 2.0f, 2.0f}));
  EXPECT_EQ(v->getTypeRef(), Vec(EbtFloat, 4));

  TIntermTyped* m = Construct(Floats({3.0f}), Mat(2, 2, EvqConst), EOpConstructMat2x2);
  EXPECT_EQ(FloatCells(m, 4), (std::vector<float>{3.0f, 0.0f, 0.0f, 3.0f}));

  // A conversion of a constant vector is the constant itself.
  TIntermTyped* c = Construct(Ints({1, 2, 3}), Vec(EbtFloat, 3, EvqConst), EOpConstructVec3);
  // FloatCells also checks the cell type, so this proves that the ints 1, 2 and 3 were turned into
  // floats.
  EXPECT_EQ(FloatCells(c, 3), (std::vector<float>{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(Log(), "");
}

// A symbol has no value to fold. The tests cover the three shapes the tree can take: a constructor
// node around the argument, a lone conversion, and a list reduced to its one argument.
TEST_F(ConstructorTest, NonConstantArgumentsStayNodes) {
  TIntermSymbol* x = Sym("x", Scalar(EbtFloat));
  TIntermTyped* v = Construct(x, Vec(EbtFloat, 4), EOpConstructVec4);
  ASSERT_NE(v, nullptr);
  TIntermAggregate* aggregate = v->getAsAggregate();
  ASSERT_NE(aggregate, nullptr);
  EXPECT_EQ(aggregate->getOp(), EOpConstructVec4);
  EXPECT_EQ(aggregate->getTypeRef(), Vec(EbtFloat, 4));
  ASSERT_EQ(aggregate->getSequence().size(), 1u);
  // The same node, not a copy, and with no conversion around it, because x is a float already.
  EXPECT_EQ(aggregate->getSequence()[0], x);

  // One argument of another basic type but the same shape: the conversion alone.
  TIntermSymbol* iv = Sym("iv", Vec(EbtInt, 3));
  TIntermTyped* converted = Construct(iv, Vec(EbtFloat, 3), EOpConstructVec3);
  ASSERT_NE(converted, nullptr);
  // Converting ivec3 to vec3 gives a complete vec3, so no constructor node is put around the
  // conversion.
  EXPECT_EQ(converted->getAsAggregate(), nullptr);
  TIntermUnary* unary = converted->getAsUnaryNode();
  ASSERT_NE(unary, nullptr);
  EXPECT_EQ(unary->getOp(), EOpConvIntToFloat);
  EXPECT_EQ(unary->getOperand(), iv);
  EXPECT_EQ(unary->getTypeRef(), Vec(EbtFloat, 3));

  // An operator-less list of one argument stands for the argument.
  TIntermTyped* listed = Construct(List({Sym("y", Scalar(EbtFloat))}), Vec(EbtFloat, 2), EOpConstructVec2);
  ASSERT_NE(listed, nullptr);
  ASSERT_NE(listed->getAsAggregate(), nullptr);
  EXPECT_EQ(listed->getAsAggregate()->getOp(), EOpConstructVec2);
  // The child is the symbol itself; a list left in between would not be a symbol node.
  EXPECT_NE(listed->getAsAggregate()->getSequence()[0]->getAsSymbolNode(), nullptr);
  EXPECT_EQ(Log(), "");
}

// Conversion comes first, so ints can be folded into a float vector. One argument that is not
// constant is enough to keep the whole constructor as a node.
TEST_F(ConstructorTest, SeveralArgumentsAreConvertedThenFolded) {
  TIntermTyped* ints = Construct(List({Ints({1}), Ints({2})}), Vec(EbtFloat, 2, EvqConst), EOpConstructVec2);
  EXPECT_EQ(FloatCells(ints, 2), (std::vector<float>{1.0f, 2.0f}));

  TIntermTyped* matrix = Construct(List({Floats({1.0f, 2.0f}), Floats({3.0f, 4.0f})}), Mat(2, 2, EvqConst),
                                   EOpConstructMat2x2);
  // Cells are stored column by column: the first vec2 fills cells 0 and 1, the second cells 2 and
  // 3.
  EXPECT_EQ(FloatCells(matrix, 4), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));

  TIntermSymbol* i = Sym("i", Scalar(EbtInt));
  TIntermTyped* mixed = Construct(List({Floats({1.0f}), i}), Vec(EbtFloat, 2), EOpConstructVec2);
  ASSERT_NE(mixed, nullptr);
  TIntermAggregate* aggregate = mixed->getAsAggregate();
  ASSERT_NE(aggregate, nullptr);
  EXPECT_EQ(aggregate->getOp(), EOpConstructVec2);
  EXPECT_EQ(aggregate->getTypeRef(), Vec(EbtFloat, 2));
  ASSERT_EQ(aggregate->getSequence().size(), 2u);
  // Only the second child needs a conversion; the first is a float constant.
  TIntermUnary* conversion = aggregate->getSequence()[1]->getAsUnaryNode();
  ASSERT_NE(conversion, nullptr);
  EXPECT_EQ(conversion->getOp(), EOpConvIntToFloat);
  EXPECT_EQ(conversion->getOperand(), i);

  // The operator is the element's, EOpConstructFloat. That an array is built can be read from the
  // type alone.
  TIntermTyped* array = Construct(List({Floats({1.0f}), Floats({2.0f})}), ArrayOf(Scalar(EbtFloat, EvqConst), 2),
                                  EOpConstructFloat);
  EXPECT_EQ(FloatCells(array, 2), (std::vector<float>{1.0f, 2.0f}));
  EXPECT_EQ(Log(), "");
}

// Struct constructors do not convert their arguments, unlike vectors: each must already have the
// type of its field.
TEST_F(ConstructorTest, Structures) {
  TType s = Struct("S", {{"a", Scalar(EbtFloat)}, {"b", Scalar(EbtFloat)}});
  // The constructors expected to fold in these tests are given a const type, so the struct gets
  // the qualifier too.
  s.changeQualifier(EvqConst);
  TIntermTyped* folded = Construct(List({Floats({1.0f}), Floats({2.0f})}), s, EOpConstructStruct);
  EXPECT_EQ(FloatCells(folded, 2), (std::vector<float>{1.0f, 2.0f}));
  EXPECT_EQ(Log(), "");

  // The int 2 meets the float field b. A vec2 would convert it, as in the test above, but here it
  // is an error. Parameters are counted from 1, so the message names parameter 2.
  TIntermAggregate* arguments = List({Floats({1.0f}), Ints({2})});
  arguments->setLine(Loc(0, 6));
  Construct(arguments, s, EOpConstructStruct);
  EXPECT_EQ(Log(), "ERROR: 0:6: 'constructor' :  cannot convert parameter 2 from 'int' to 'float'\n");
  EXPECT_TRUE(context->errorFlag);

  // One argument: a wrong type gives null.
  ClearLog();
  TType one = Struct("One", {{"a", Scalar(EbtFloat)}});
  // A lone argument has no list around it, so the message carries the argument's own line, 7.
  TIntermTyped* wrong = Construct(Sym("b", Scalar(EbtBool), Loc(0, 7)), one, EOpConstructStruct);
  EXPECT_EQ(wrong, nullptr);
  EXPECT_EQ(Log(), "ERROR: 0:7: 'constructor' :  cannot convert parameter 1 from 'bool' to 'float'\n");
  // With the right type the argument is still wrapped in a struct constructor, even though there
  // is just one field.
  TIntermSymbol* f = Sym("f", Scalar(EbtFloat));
  TIntermTyped* right = Construct(f, one, EOpConstructStruct);
  ASSERT_NE(right, nullptr);
  ASSERT_NE(right->getAsAggregate(), nullptr);
  EXPECT_EQ(right->getAsAggregate()->getOp(), EOpConstructStruct);
  EXPECT_EQ(right->getAsAggregate()->getSequence()[0], f);
  EXPECT_EQ(right->getTypeRef(), one);
}

TEST_F(ConstructorTest, Refusals) {
  EXPECT_EQ(Construct(nullptr, Vec(EbtFloat, 2), EOpConstructVec2), nullptr);
  EXPECT_EQ(Construct(Sym("x", Scalar(EbtFloat), Loc(0, 8)), Vec(EbtFloat, 2), EOpAdd), nullptr);
  TIntermAggregate* two = List({Sym("x", Scalar(EbtFloat)), Sym("y", Scalar(EbtFloat))});
  two->setLine(Loc(0, 9));
  Construct(two, Vec(EbtFloat, 2), EOpAdd);
  // A sampler cannot be converted.
  EXPECT_EQ(Construct(Sym("s", Scalar(EbtSamplerCube), Loc(0, 10)), Vec(EbtFloat, 4), EOpConstructVec4), nullptr);
  // Among several arguments: reported at the list's line, the argument left in place.
  TIntermSymbol* s = Sym("s", Scalar(EbtSamplerCube), Loc(0, 12));
  TIntermAggregate* withSampler = List({Sym("x", Scalar(EbtFloat)), s});
  withSampler->setLine(Loc(0, 11));
  TIntermTyped* kept = Construct(withSampler, Vec(EbtFloat, 2), EOpConstructVec2);
  // Unlike the lone sampler above, a list with one bad argument still gives a constructor node, so
  // a result that is not null does not mean success; the log has to be looked at.
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(kept->getAsAggregate(), nullptr);
  ASSERT_EQ(kept->getAsAggregate()->getSequence().size(), 2u);
  EXPECT_EQ(kept->getAsAggregate()->getSequence()[1], s);
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "ERROR: 0:8: '' : unsupported construction ",
                         "ERROR: 0:9: '' : unsupported construction ",
                         "ERROR: 0:9: '' : unsupported construction ",
                         "ERROR: 0:10: 'constructor' : can't convert ",
                         "ERROR: 0:11: 'constructor' : can't convert ",
                     }));
}

// Tests for reading a part of a constant. An index out of range is reported and then replaced by
// 0, so a usable node still comes back. A node that is not constant gives null.
class ConstPartTest : public ParseTest {};

TEST_F(ConstPartTest, VectorComponents) {
  TIntermConstantUnion* v = Floats({1.0f, 2.0f});
  struct Case {
    std::vector<int> offsets;
    std::vector<float> cells;
    // The call corrects bad offsets in the caller's own record, so the record is checked as well
    // as the cells.
    std::vector<int> fieldsAfter;
    const char* log;
  };
  // In the third row offset 1 reads 2.0. Offset 2 lies outside a vector of two components, is set
  // to 0 and reads 1.0, which gives 2.0, 1.0.
  const Case cases[] = {
      {{1, 0}, {2.0f, 1.0f}, {1, 0}, ""},
      {{3}, {1.0f}, {0}, "ERROR: 0:8: '[' :  vector field selection out of range '3'\n"},
      {{1, 2}, {2.0f, 1.0f}, {1, 0}, "ERROR: 0:8: '[' :  vector field selection out of range '2'\n"},
      // Offsets before the value are as far out of range.
      {{-1}, {1.0f}, {0}, "ERROR: 0:8: '[' :  vector field selection out of range '-1'\n"},
  };
  for (const Case& k : cases) {
    ClearLog();
    // Made anew for each case because the call may change it. The braces zero num, so the offsets
    // are filled in from slot 0.
    TVectorFields fields{};
    for (int o : k.offsets) fields.offsets[fields.num++] = o;
    TIntermTyped* part = context->addConstVectorNode(fields, v, Loc(0, 8));
    ASSERT_NE(part, nullptr);
    std::vector<float> cells;
    for (size_t i = 0; i < k.cells.size(); ++i)
      cells.push_back(part->getAsConstantUnion()->getUnionArrayPointer()[i].getFConst());
    EXPECT_EQ(cells, k.cells);
    for (size_t i = 0; i < k.fieldsAfter.size(); ++i) EXPECT_EQ(fields.offsets[i], k.fieldsAfter[i]);
    EXPECT_EQ(Log(), k.log);
    // The part keeps the type of the whole vector, even when a single component was asked for.
    EXPECT_EQ(part->getTypeRef(), v->getTypeRef());
  }

  ClearLog();
  // The cases above have raised the count; it starts again so that the check at the end covers the
  // two calls below alone.
  context->errorCount = 0;
  TVectorFields one{{0, 0, 0, 0}, 1};
  EXPECT_EQ(context->addConstVectorNode(one, Sym("x", Vec(EbtFloat, 2)), Loc(0, 8)), nullptr);
  // A constant node without an array. It is returned as it came, with an internal error in the
  // log.
  TIntermConstantUnion* empty = intermediate->addConstantUnion(nullptr, Vec(EbtFloat, 2, EvqConst), 0);
  EXPECT_EQ(context->addConstVectorNode(one, empty, Loc(0, 8)), empty);
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "ERROR: 0:8: 'Error' : Cannot offset into the vector ",
                         "INTERNAL ERROR: 0:8: constUnion not initialized in addConstVectorNode function",
                     }));
  // Two messages but a count of 1: the internal error is logged without being counted.
  EXPECT_EQ(context->errorCount, 1);
  EXPECT_TRUE(context->errorFlag);
}

// Both constants hold the same six floats in groups of two, so the same index reads the same
// cells. Index 2 starts at cell 2 * 2 = 4 and gives 5.0 and 6.0.
TEST_F(ConstPartTest, MatrixColumnsAndArrayElements) {
  TIntermConstantUnion* m = Floats({1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}, Mat(3, 2));  // mat3x2: 3 columns of 2
  TIntermConstantUnion* a = Floats({1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}, ArrayOf(Vec(EbtFloat, 2), 3));
  struct Case {
    bool matrix;
    int index;
    float first, second;
    const char* log;
  };
  // Index 3 is one past the end and -1 lies before the start. Both fall back to index 0 and read
  // 1.0 and 2.0.
  const Case cases[] = {
      {true, 2, 5.0f, 6.0f, ""},
      {true, 1, 3.0f, 4.0f, ""},
      {true, 3, 1.0f, 2.0f, "ERROR: 0:8: '[' :  matrix field selection out of range '3'\n"},
      {true, -1, 1.0f, 2.0f, "ERROR: 0:8: '[' :  matrix field selection out of range '-1'\n"},
      {false, 2, 5.0f, 6.0f, ""},
      {false, 3, 1.0f, 2.0f, "ERROR: 0:8: '[' :  array field selection out of range '3'\n"},
      {false, -1, 1.0f, 2.0f, "ERROR: 0:8: '[' :  array field selection out of range '-1'\n"},
  };
  for (const Case& k : cases) {
    ClearLog();
    TIntermTyped* part = k.matrix ? context->addConstMatrixNode(k.index, m, Loc(0, 8))
                                  : context->addConstArrayNode(k.index, a, Loc(0, 8));
    ASSERT_NE(part, nullptr);
    const constUnion* cells = part->getAsConstantUnion()->getUnionArrayPointer();
    EXPECT_EQ(cells[0].getFConst(), k.first) << k.matrix << k.index;
    EXPECT_EQ(cells[1].getFConst(), k.second) << k.matrix << k.index;
    EXPECT_EQ(Log(), k.log) << k.matrix << k.index;
    // As with vectors, the result still has the type of the whole matrix or array, not of the
    // column or element.
    EXPECT_EQ(part->getTypeRef(), (k.matrix ? m : a)->getTypeRef());
  }
  ClearLog();
  EXPECT_EQ(context->addConstMatrixNode(0, Sym("x", Mat(2, 2)), Loc(0, 8)), nullptr);
  EXPECT_EQ(context->addConstArrayNode(0, Sym("x", ArrayOf(Scalar(EbtFloat), 2)), Loc(0, 8)), nullptr);
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "ERROR: 0:8: 'Error' : Cannot offset into the matrix ",
                         "ERROR: 0:8: 'Error' : Cannot offset into the array ",
                     }));
}

// A field's cells start after those of the fields before it: a at 0, b at 1 and, since b is a
// vec2, c at 1 + 2 = 3, which holds 4.0.
TEST_F(ConstPartTest, StructureFields) {
  TType s = Struct("S", {{"a", Scalar(EbtFloat)}, {"b", Vec(EbtFloat, 2)}, {"c", Scalar(EbtFloat)}});
  TIntermConstantUnion* value = Floats({1.0f, 2.0f, 3.0f, 4.0f}, s);
  struct Case {
    const char* field;
    float first;
  };
  for (const Case& k : {Case{"a", 1.0f}, Case{"b", 2.0f}, Case{"c", 4.0f}}) {
    TIntermTyped* part = context->addConstStruct(TString(k.field), value, Loc(0, 8));
    ASSERT_NE(part, nullptr) << k.field;
    EXPECT_EQ(part->getAsConstantUnion()->getUnionArrayPointer()[0].getFConst(), k.first) << k.field;
  }
  EXPECT_EQ(Log(), "");
  // A symbol of the right struct type still has no values to read.
  EXPECT_EQ(context->addConstStruct(TString("a"), Sym("x", s), Loc(0, 8)), nullptr);
  EXPECT_EQ(Log(), "ERROR: 0:8: 'Error' : Cannot offset into the structure \n");
}

}  // namespace
}  // namespace parsetest
