// The precision patcher, run by ShCompile before the compiler object's
// compile sees the tree, and directly on trees built here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/interm_node.h"
#include "frontend/pool_alloc.h"
#include "sh_interface.h"
#include "support/translator_fixture.h"
#include "support/type_makers.h"
#include "translator/translator.h"

namespace {

// One typed node as the compile saw it.
struct Seen {
  int kind;  // EIntermBinary, EIntermUnary, EIntermConstant, ...
  int op;    // operator of binary, unary and aggregate nodes, else -1
  int precision;
  // True for nodes below a user function call; the call node itself is not marked by its own call.
  bool insideCall;
};

// A compiler whose compile records every typed node of the (patched) tree.
class PrecisionRecorder : public TCompiler {
 public:
  PrecisionRecorder() : TCompiler(EShLangFragment, sink) {}
  // Only records the tree; returning true lets ShCompile report success, which the fixture checks.
  bool compile(TIntermNode* root) override {
    Walk(root, false);
    return true;
  }
  TInfoSink sink;
  std::vector<Seen> seen;

 private:
  // Visits a parent before its children and the children in their stored order, so seen keeps a
  // fixed order that tests can index. Absent parts, such as a missing else block or the expression
  // of a plain return, arrive as null and end the walk there.
  void Walk(TIntermNode* node, bool insideCall) {
    if (node == nullptr) return;
    int op = -1;
    std::vector<TIntermNode*> children;
    if (TIntermBinary* b = node->getAsBinaryNode()) {
      op = b->getOp();
      children = {b->getLeft(), b->getRight()};
    } else if (TIntermUnary* u = node->getAsUnaryNode()) {
      op = u->getOp();
      children = {u->getOperand()};
    } else if (TIntermAggregate* a = node->getAsAggregate()) {
      op = a->getOp();
      for (TIntermNode* c : a->getSequence()) children.push_back(c);
    } else if (TIntermSelection* s = node->getAsSelectionNode()) {
      children = {s->getCondition(), s->getTrueBlock(), s->getFalseBlock()};
    } else if (TIntermBranch* br = node->getAsBranchNode()) {
      children = {br->getExpression()};
    } else if (TIntermLoop* l = node->getAsLoopNode()) {
      children = {l->getTest(), l->getBody(), l->getTerminal()};
    }
    // Nodes without a type are not recorded, but their children are still visited.
    if (TIntermTyped* t = node->getAsTyped()) {
      seen.push_back({node->getKind(), op, static_cast<int>(t->getPrecision()), insideCall});
    }
    // Once set, the mark holds for the whole subtree, so a built-in call nested in a user call's
    // argument counts as inside as well.
    const bool call = op == EOpFunctionCall;
    for (TIntermNode* c : children) Walk(c, insideCall || call);
  }
};

class TranslatorLoweringPatcher : public ::testing::Test {
 protected:
  void TearDown() override {
    // Destroys the recorder through its handle. The recorder member points at the same object and
    // must not be deleted separately.
    if (handle != nullptr) ShDestruct(handle);
  }
  std::vector<Seen> Compile(const char* source, uint32_t highDefault = 0, uint32_t base = 0) {
    // A second compile destroys the compiler of the first. The node list is returned by value, so
    // results from the earlier run stay usable.
    if (handle != nullptr) ShDestruct(handle);
    recorder = new PrecisionRecorder;
    handle = static_cast<TShHandleBase*>(recorder);
    ShCompilerOptions options = vxtest::TranslatorOptions(100);
    options.expressionHighPrecision = highDefault;
    options.basePrecision = base;
    EXPECT_EQ(ShCompile(handle, &source, 1, &options), 1) << recorder->sink.info.str();
    return recorder->seen;
  }
  // A negative op matches nodes of the kind whatever their operator, which constants need because
  // they are recorded with -1.
  static std::vector<int> Precisions(const std::vector<Seen>& seen, int kind, int op) {
    std::vector<int> out;
    for (const Seen& s : seen) {
      if (s.kind == kind && (op < 0 || s.op == op)) out.push_back(s.precision);
    }
    return out;
  }
  PrecisionRecorder* recorder = nullptr;
  ShHandle handle = nullptr;
};

TEST_F(TranslatorLoweringPatcher, BinaryResultsAreNeverBelowTheDefault) {
  const char* source =
      "precision mediump float; uniform lowp float a; uniform lowp float b;"
      "void main() { gl_FragColor = vec4(a + b, -a, 0.0, 1.0); }";
  auto seen = Compile(source);
  // Both operands are lowp, yet the sum is lifted to the mediump default. Comparing whole vectors
  // also checks that the tree holds exactly one addition.
  EXPECT_EQ(Precisions(seen, EIntermBinary, EOpAdd), std::vector<int>({EbpMedium}));
  // With the high default the sum becomes highp.
  seen = Compile(source, 1);
  EXPECT_EQ(Precisions(seen, EIntermBinary, EOpAdd), std::vector<int>({EbpHigh}));
}

TEST_F(TranslatorLoweringPatcher, LiteralTakesThePrecisionOfItsExpression) {
  auto seen = Compile("precision mediump float; uniform highp float x; void main() { gl_FragColor = vec4(x * 2.0); }");
  // The highp uniform outweighs the mediump default, and the literal beside it follows the
  // product, not the default.
  EXPECT_EQ(Precisions(seen, EIntermBinary, EOpMul), std::vector<int>({EbpHigh}));
  std::vector<int> literals = Precisions(seen, EIntermConstant, -1);
  ASSERT_FALSE(literals.empty());
  EXPECT_EQ(literals[0], EbpHigh);
}

TEST_F(TranslatorLoweringPatcher, UserCallArgumentsAreLeftAlone) {
  auto seen = Compile(
      "precision mediump float; float f(float a) { return a; }"
      "void main() { gl_FragColor = vec4(f(1.0)); }");
  // Counts the constants checked, because the loop would pass without testing anything if the
  // argument were not found inside the call.
  int inside = 0;
  for (const Seen& s : seen) {
    if (s.insideCall && s.kind == EIntermConstant) {
      EXPECT_EQ(s.precision, EbpUndefined);
      ++inside;
    }
  }
  EXPECT_EQ(inside, 1);
}

// Builds trees by hand and runs the patcher on them without a parse. The nodes come from the
// global pool, so they may be created only between push and pop; pop releases them together, which
// is why no test deletes one.
class TranslatorLoweringPatcherTree : public ::testing::Test {
 protected:
  void SetUp() override { GetGlobalPoolAllocator().push(); }
  void TearDown() override { GetGlobalPoolAllocator().pop(); }
  TInfoSink sink;
};

TEST_F(TranslatorLoweringPatcherTree, BuiltInCallArgumentsArePatched) {
  // max(lowp a, 1.0): a built-in call is an ordinary aggregate.
  TType lowFloat = fetypes::Scalar(EbtFloat);
  lowFloat.setPrecision(EbpLow);
  TIntermSymbol* a = new TIntermSymbol(1, "a", lowFloat);
  constUnion* one = new constUnion[1];
  one[0].setFConst(1.0f);
  TIntermConstantUnion* literal = new TIntermConstantUnion(one, fetypes::Scalar(EbtFloat, EvqConst));
  TIntermAggregate* call = new TIntermAggregate(EOpMax);
  call->getSequence().push_back(a);
  call->getSequence().push_back(literal);
  call->setType(fetypes::Scalar(EbtFloat));
  ShCompilerOptions options = vxtest::TranslatorOptions(100);
  TKyvASTPatcher patcher(EShLangFragment, sink, &options);
  // The patcher changes the nodes in place, so the pointers kept from building the tree show the
  // result.
  EXPECT_TRUE(patcher.compile(call));
  // The literal starts without a precision and takes lowp from the argument next to it, and the
  // call takes the same.
  EXPECT_EQ(literal->getPrecision(), EbpLow);
  EXPECT_EQ(call->getPrecision(), EbpLow);
  EXPECT_EQ(a->getPrecision(), EbpLow);
  // The same node as a user call keeps its arguments as they are.
  TIntermConstantUnion* literal2 = new TIntermConstantUnion(one, fetypes::Scalar(EbtFloat, EvqConst));
  TIntermAggregate* user = new TIntermAggregate(EOpFunctionCall);
  user->getSequence().push_back(literal2);
  patcher.compile(user);
  EXPECT_EQ(literal2->getPrecision(), EbpUndefined);
}

TEST_F(TranslatorLoweringPatcherTree, UnaryAndReturnPrecisions) {
  // A lowp unary stays lowp without a base precision and is lifted by one.
  TType lowFloat = fetypes::Scalar(EbtFloat);
  lowFloat.setPrecision(EbpLow);
  ShCompilerOptions options = vxtest::TranslatorOptions(100);
  for (uint32_t base : {uint32_t{EbpUndefined}, uint32_t{EbpHigh}}) {
    options.basePrecision = base;
    // Built anew in each round, since the previous patch has already written a precision into the
    // old node.
    TIntermUnary* negate = new TIntermUnary(EOpNegative, fetypes::Scalar(EbtFloat));
    negate->setOperand(new TIntermSymbol(1, "a", lowFloat));
    TKyvASTPatcher patcher(EShLangFragment, sink, &options);
    patcher.compile(negate);
    // The negation itself starts without a precision, so the lowp result comes from its operand; a
    // highp base raises it above that.
    EXPECT_EQ(negate->getPrecision(), base == EbpHigh ? EbpHigh : EbpLow) << base;
  }
  // A return expression gets the default, whatever the function returns.
  options.basePrecision = EbpHigh;
  // The base stays highp in both rounds while the literal comes out mediump in the first, so a
  // return expression follows expressionHighPrecision and not the base.
  for (uint32_t high : {0u, 1u}) {
    options.expressionHighPrecision = high;
    constUnion* one = new constUnion[1];
    one[0].setFConst(1.0f);
    TIntermConstantUnion* literal = new TIntermConstantUnion(one, fetypes::Scalar(EbtFloat, EvqConst));
    TIntermBranch* ret = new TIntermBranch(EOpReturn, literal);
    TKyvASTPatcher patcher(EShLangFragment, sink, &options);
    patcher.compile(ret);
    EXPECT_EQ(literal->getPrecision(), high != 0 ? EbpHigh : EbpMedium) << high;
  }
}

TEST_F(TranslatorLoweringPatcherTree, StructMembersWithoutPrecisionGetOne) {
  using fetypes::Scalar;
  TType highMember = Scalar(EbtFloat);
  highMember.setPrecision(EbpHigh);
  TTypeList* innerList = new TTypeList;
  innerList->push_back({new TType(Scalar(EbtFloat)), 0});
  TType inner(EbtStruct);
  inner.setStruct(innerList);
  TTypeList* outerList = new TTypeList;
  outerList->push_back({new TType(inner), 0});
  outerList->push_back({new TType(Scalar(EbtFloat)), 0});
  outerList->push_back({new TType(highMember), 0});
  TType outer(EbtStruct);
  outer.setStruct(outerList);
  // Descends into nested structures: the inner structure and its float both become mediump, as
  // does the plain float, while the member already declared highp keeps its own precision.
  TKyvASTPatcher::setStructPrecision(&outer, EbpMedium);
  EXPECT_EQ((*outerList)[0].type->getPrecision(), EbpMedium);
  EXPECT_EQ((*(*outerList)[0].type->getStruct())[0].type->getPrecision(), EbpMedium);
  EXPECT_EQ((*outerList)[1].type->getPrecision(), EbpMedium);
  EXPECT_EQ((*outerList)[2].type->getPrecision(), EbpHigh);
  EXPECT_EQ(outer.getPrecision(), EbpUndefined);  // left to the caller
}

}  // namespace
