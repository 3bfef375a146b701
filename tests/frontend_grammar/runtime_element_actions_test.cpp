// The index and selection actions over an element a run-time index picked
// from a constant: a constant index, a swizzle or a one-letter selection
// builds an index node over that element instead of folding.
#include "action_fixture.h"

namespace actiontest {
namespace {

using GrammarRuntimeElementActions = ActionTest;

TEST_F(GrammarRuntimeElementActions, SelectionsBuildIndexNodes) {
  const struct {
    const char* what;
    TType constant;
    const char* text;
  } cases[] = {
      {"vec4[2]", ArrayOf(Vec(EbtFloat, 4), 2), "4-component vector of float"},
      {"mat2", Mat(2, 2), "2-component vector of float"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLog();
    TIntermTyped* table = Floats({1, 2, 3, 4, 5, 6, 7, 8}, c.constant);
    TIntermTyped* element = Index(table, Sym("k", Scalar(EbtInt)));
    ASSERT_EQ(OpOf(element), EOpIndexIndirect);
    EXPECT_EQ(element->getTypeRef().getCompleteString(), (std::string("const ") + c.text).c_str());

    // element[1]: a direct index over the element, typed as its component.
    TIntermTyped* one = Int(1);
    TIntermTyped* component = Index(element, one);
    ASSERT_NE(component->getAsBinaryNode(), nullptr);
    EXPECT_EQ(OpOf(component), EOpIndexDirect);
    EXPECT_EQ(component->getAsBinaryNode()->getLeft(), element);
    EXPECT_EQ(component->getAsBinaryNode()->getRight(), one);
    EXPECT_EQ(component->getTypeRef().getBasicType(), EbtFloat);
    EXPECT_EQ(component->getTypeRef().getNominalSize(), 1);

    // element.yx: a swizzle of two components over the element.
    TIntermTyped* swizzle = Select(element, "yx");
    ASSERT_NE(swizzle->getAsBinaryNode(), nullptr);
    EXPECT_EQ(OpOf(swizzle), EOpVectorSwizzle);
    EXPECT_EQ(swizzle->getAsBinaryNode()->getLeft(), element);
    EXPECT_EQ(swizzle->getTypeRef().getCompleteString(), "2-component vector of float");

    // An index out of the element's range is still reported.
    TIntermTyped* outside = Index(element, Int(4));
    EXPECT_EQ(outside, element);
    EXPECT_EQ(Log(), "ERROR: 0:5: '[' :  field selection out of range '4'\n");
  }
}

}  // namespace
}  // namespace actiontest
