/*
 * Checks parseConstTree, which walks a constructor tree and writes its constants one after another
 * into an array supplied by the caller, returning true on failure. Construct builds one aggregate
 * node, runs the walk on it and returns the cells as raw bits. The other tests call the walk
 * directly, to see what it returns and reports for nodes that are no constants and how a comma
 * node moves the write position.
 */
#include "fold_fixture.h"

namespace {

using fold::Mat;
using fold::Scalar;
using fold::Vec;

class ConstTree : public fold::FoldTest {
 protected:
  // Evaluates op(args) into the cells of type t; a guard cell after the result
  // shows that nothing is written past it.
  std::vector<uint32_t> Construct(TOperator op, const TType& t, const std::vector<TIntermNode*>& args,
                                  bool* error = nullptr) {
    TIntermAggregate* node = new TIntermAggregate(op);
    node->setType(t);
    for (TIntermNode* a : args) node->getSequence().push_back(a);
    // The array size follows from the type to be built: a mat2x3 needs 6 cells, and a structure of
    // a float and a vec2 needs 3.
    const int n = static_cast<int>(ConstantCellCount(t));
    constUnion* cells = new constUnion[n + 1];
    // The guard has to be written before the walk; if the walk ran one cell too far, the check
    // below would no longer find this pattern.
    cells[n].setBits(0xDEADBEEF, EbtInt);
    const bool failed = intermediate->parseConstTree(0, node, cells, op, *table, t);
    if (error != nullptr) *error = failed;
    EXPECT_EQ(cells[n].getBits(), 0xDEADBEEFu);
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(cells[i].getBits());
      // Structure cells are expected to be float because the one structure built in these tests
      // has only float members. A structure with other members would need its tags checked member
      // by member.
      EXPECT_EQ(cells[i].getType(), t.getBasicType() == EbtStruct ? EbtFloat : t.getBasicType()) << i;
    }
    return out;
  }
};

TEST_F(ConstTree, Constructors) {
  TType s(EbtStruct, EvqConst);
  TTypeList* list = new TTypeList;
  list->push_back({new TType(EbtFloat), 1});
  list->push_back({new TType(EbtFloat, EvqTemporary, 2), 2});
  s.setStruct(list);
  struct Case {
    const char* name;
    TOperator op;
    TType type;
    std::vector<TIntermNode*> args;
    std::vector<float> expected;
  };
  // A lone scalar fills a vector but only the diagonal of a matrix: mat2x3(2.0) has the columns
  // (2, 0, 0) and (0, 2, 0). Surplus components are dropped, so vec3(vec2, vec2) ignores the 4. A
  // matrix built from a matrix copies the part they share and takes the rest from the identity:
  // mat3(mat2) gives the columns (1, 2, 0), (3, 4, 0), (0, 0, 1), and mat3x2(mat2x3) loses the
  // third row and gains a zero column.
  const std::vector<Case> cases = {
      {"vec4(2.0)", EOpConstructVec4, Vec(EbtFloat, 4), {Floats({2.0f})}, {2, 2, 2, 2}},
      {"float(vec3)", EOpConstructFloat, Scalar(EbtFloat), {Floats({5, 6, 7})}, {5}},
      {"vec3(vec4)", EOpConstructVec3, Vec(EbtFloat, 3), {Floats({1, 2, 3, 4})}, {1, 2, 3}},
      {"vec3(vec2, vec2)", EOpConstructVec3, Vec(EbtFloat, 3), {Floats({1, 2}), Floats({3, 4})}, {1, 2, 3}},
      {"vec4(float, vec2, float)", EOpConstructVec4, Vec(EbtFloat, 4), {Floats({1}), Floats({2, 3}), Floats({4})},
       {1, 2, 3, 4}},
      {"mat2(3.0)", EOpConstructMat2x2, Mat(2, 2), {Floats({3.0f})}, {3, 0, 0, 3}},
      {"mat2x3(2.0)", EOpConstructMat2x3, Mat(2, 3), {Floats({2.0f})}, {2, 0, 0, 0, 2, 0}},
      {"mat3x2(1.0)", EOpConstructMat3x2, Mat(3, 2), {Floats({1.0f})}, {1, 0, 0, 1, 0, 0}},
      {"mat3(mat2)", EOpConstructMat3x3, Mat(3, 3), {Floats({1, 2, 3, 4}, Mat(2, 2))}, {1, 2, 0, 3, 4, 0, 0, 0, 1}},
      {"mat2(mat3)", EOpConstructMat2x2, Mat(2, 2), {Floats({1, 2, 3, 4, 5, 6, 7, 8, 9}, Mat(3, 3))}, {1, 2, 4, 5}},
      {"mat3x2(mat2x3)", EOpConstructMat3x2, Mat(3, 2), {Floats({1, 2, 3, 4, 5, 6}, Mat(2, 3))},
       {1, 2, 4, 5, 0, 0}},
      {"mat2x3(mat3x2)", EOpConstructMat2x3, Mat(2, 3), {Floats({1, 2, 3, 4, 5, 6}, Mat(3, 2))},
       {1, 2, 0, 3, 4, 0}},
      {"mat2(vec4)", EOpConstructMat2x2, Mat(2, 2), {Floats({1, 2, 3, 4})}, {1, 2, 3, 4}},
      {"mat2(1, 2, 3, 4)", EOpConstructMat2x2, Mat(2, 2), {Floats({1}), Floats({2}), Floats({3}), Floats({4})},
       {1, 2, 3, 4}},
      {"struct(1, vec2(2, 3))", EOpConstructStruct, s, {Floats({1}), Floats({2, 3})}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> expected;
    for (float f : c.expected) expected.push_back(fold::Bits(f));
    // Starts as true, so the check below passes only if Construct has stored the walk's own
    // result.
    bool error = true;
    EXPECT_EQ(Construct(c.op, c.type, c.args, &error), expected);
    EXPECT_FALSE(error);
  }
  EXPECT_EQ(sink.info.str(), "");
}

TEST_F(ConstTree, IntegerCellsAreCopiedWithTheirTags) {
  // The single 7 is repeated over three cells, and Construct itself checks that each one is tagged
  // as int.
  const auto cells = Construct(EOpConstructIVec3, Vec(EbtInt, 3), {Ints({7})});
  EXPECT_EQ(cells, (std::vector<uint32_t>{7u, 7u, 7u}));
}

TEST_F(ConstTree, WalksOverOtherNodesReport) {
  struct Case {
    const char* name;
    TIntermNode* root;
    bool error;
    const char* message;
  };
  // The two binary nodes differ in their type. With a const result type the walk reports an
  // internal error yet returns false; with the default type it reports a user error and returns
  // true.
  TIntermBinary* constBinary = new TIntermBinary(EOpAdd);
  constBinary->setType(Scalar(EbtFloat, EvqConst));
  constBinary->setLine(2);
  TIntermBinary* liveBinary = new TIntermBinary(EOpAdd);
  liveBinary->setLine(2);
  TIntermUnary* unary = new TIntermUnary(EOpNegative);
  unary->setLine(3);
  TIntermAggregate* call = new TIntermAggregate(EOpFunctionCall);
  call->setLine(4);
  // A constructor without arguments fails with no message, so the return value is the sole sign of
  // it.
  TIntermAggregate* empty = new TIntermAggregate(EOpConstructVec4);
  TIntermSelection* selection = new TIntermSelection(Bools({true}), Floats({1.0f}), nullptr);
  selection->setLine(5);
  // The symbol sits one level down, as an argument. It is reported with its own line, 6, but the
  // walk still returns false, so a false return alone does not prove that the cells were filled.
  TIntermAggregate* withSymbol = new TIntermAggregate(EOpConstructVec4);
  withSymbol->getSequence().push_back(Sym(Scalar(EbtFloat), 6));
  // The loop and branch nodes are never given a line, which is why their messages show a question
  // mark where the others show a number.
  const Case cases[] = {
      {"selection", selection, true, "INTERNAL ERROR: 0:5: Selection Node found in constant constructor\n"},
      {"loop", new TIntermLoop(nullptr, nullptr, nullptr, true), true,
       "INTERNAL ERROR: 0:? : Loop Node found in constant constructor\n"},
      {"branch", new TIntermBranch(EOpReturn, nullptr), true,
       "INTERNAL ERROR: 0:? : Branch Node found in constant constructor\n"},
      {"const binary", constBinary, false, "INTERNAL ERROR: 0:2: Binary Node found in constant constructor\n"},
      {"binary", liveBinary, true,
       "ERROR: 0:2: 'constructor' : assigning non-constant to const 4-component vector of float\n"},
      {"unary", unary, true,
       "ERROR: 0:3: 'constructor' : assigning non-constant to 'const 4-component vector of float'\n"},
      {"call", call, true,
       "ERROR: 0:4: 'constructor' : assigning non-constant to 'const 4-component vector of float'\n"},
      {"empty constructor", empty, true, ""},
      {"symbol", withSymbol, false, "INTERNAL ERROR: 0:6: Symbol Node found in constant constructor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case so that the message is compared on its own.
    sink.info.erase();
    constUnion cells[4];
    const bool error =
        intermediate->parseConstTree(0, c.root, cells, EOpConstructVec4, *table, Vec(EbtFloat, 4, EvqConst));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(sink.info.str(), c.message);
  }
  sink.info.erase();
  constUnion cells[4];
  // A null root is accepted: the walk returns false and reports nothing.
  EXPECT_FALSE(intermediate->parseConstTree(0, nullptr, cells, EOpConstructVec4, *table, Vec(EbtFloat, 4)));
  EXPECT_EQ(sink.info.str(), "");
}

TEST_F(ConstTree, CommaRestartsTheIndex) {
  // Both operands are written from cell 0, so (3, 4) replaces (1, 2), as a comma expression yields
  // its last operand. Without the restart, 3 and 4 would not land in cells 0 and 1.
  TIntermAggregate* comma = new TIntermAggregate(EOpComma);
  comma->getSequence().push_back(Floats({1, 2}));
  comma->getSequence().push_back(Floats({3, 4}));
  constUnion cells[2];
  EXPECT_FALSE(intermediate->parseConstTree(0, comma, cells, EOpNull, *table, Vec(EbtFloat, 2)));
  EXPECT_EQ(cells[0].getFConst(), 3.0f);
  EXPECT_EQ(cells[1].getFConst(), 4.0f);
}

}  // namespace
