// The last release of the compiler state sets it aside, and the next sclInit
// of the same profile takes it again as a new state would start: no
// replacement records, no fragment hand-over values, the same back-end
// handle. An injected failure of the state's storage still fails sclInit; a
// state without a back-end handle, another profile and the release request
// each end the state set aside.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "driver/compiler_params.h"
#include "driver/scl_state.h"
#include "platform/pvx.h"
#include "platform/pvx_test_hooks.h"
#include "tools/driver_defaults.h"

namespace {

class StateReuse : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(g_sclInitCount, 0);
    sclReleaseKept();
  }
  void TearDown() override {
    pvx::FailNthAllocation(0);
    while (g_sclInitCount > 0) sclDestroy(nullptr);
    sclReleaseKept();
  }
  static sclState* State(sclHandleTypeRec* h) { return reinterpret_cast<sclState*>(h); }
  const sclProfile profile_ = MakeProfile(vornix_defaults::TargetSettings());
};

TEST_F(StateReuse, TheStateSetAsideStartsAsANewOne) {
  sclState* first = State(sclInit(&profile_));
  ASSERT_NE(first, nullptr);
  CompilerExternal* handle = first->backEndHandle;
  ASSERT_NE(handle, nullptr);
  // What one state gathers: a replacement record and the fragment hand-over.
  const sclSourcePiece piece = {4, "text"};
  const sclInputShader shader = {piece.text, 4, SCL_SHADER_LANGUAGE_FRAGMENT, SCL_FORMAT_GLSL, 1, &piece};
  ASSERT_NE(first->registerShaderString(shader, shader), nullptr);
  ASSERT_NE(first->replacementHead, nullptr);
  first->fragmentInputSemantics = os_malloc(40);
  first->fragmentInputSemanticsSize = 40;
  for (uint32_t& w : first->fragmentIntConstantUsage) w = 7;
  sclDestroy(nullptr);
  EXPECT_EQ(g_sclState, nullptr);
  EXPECT_EQ(sclParkedState(), first);

  sclState* again = State(sclInit(&profile_));
  EXPECT_EQ(again, first);
  EXPECT_EQ(g_sclState, first);
  EXPECT_EQ(sclParkedState(), nullptr);
  EXPECT_EQ(again->backEndHandle, handle);
  EXPECT_EQ(again->replacementHead, nullptr);
  EXPECT_EQ(again->replacementTail, nullptr);
  EXPECT_EQ(again->fragmentInputSemantics, nullptr);
  EXPECT_EQ(again->fragmentInputSemanticsSize, 0u);
  for (uint32_t w : again->fragmentIntConstantUsage) EXPECT_EQ(w, 0u);
  EXPECT_EQ(std::memcmp(&again->profile, &profile_, sizeof profile_), 0);
  EXPECT_EQ(again->chipId, 50u);
}

TEST_F(StateReuse, AFailedStorageAllocationStillFailsInit) {
  ASSERT_NE(sclInit(&profile_), nullptr);
  sclDestroy(nullptr);
  sclState* aside = sclParkedState();
  ASSERT_NE(aside, nullptr);
  const unsigned long before = pvx::AllocationCalls();
  pvx::FailNthAllocation(1);
  EXPECT_EQ(sclInit(&profile_), nullptr);
  EXPECT_EQ(g_sclInitCount, 0);
  EXPECT_EQ(g_sclState, nullptr);
  // Taking the state aside counts as the one allocation of a state's storage.
  EXPECT_EQ(pvx::AllocationCalls(), before + 1);
  EXPECT_EQ(sclParkedState(), aside);
  EXPECT_EQ(State(sclInit(&profile_)), aside);
}

TEST_F(StateReuse, AStateWithoutABackEndHandleIsNotSetAside) {
  // Some allocation of the handle's making fails: the state has no handle.
  bool sawOne = false;
  for (unsigned long n = 2; n < 40 && !sawOne; ++n) {
    sclReleaseKept();
    pvx::FailNthAllocation(n);
    sclState* state = State(sclInit(&profile_));
    pvx::FailNthAllocation(0);
    ASSERT_NE(state, nullptr) << n;
    sawOne = state->backEndHandle == nullptr;
    sclDestroy(nullptr);
    if (sawOne) {
      EXPECT_EQ(sclParkedState(), nullptr) << n;
    }
  }
  ASSERT_TRUE(sawOne);
  sclState* next = State(sclInit(&profile_));
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next->backEndHandle, nullptr);
}

TEST_F(StateReuse, AnotherProfileOrTheReleaseRequestEndsTheStateSetAside) {
  ASSERT_NE(sclInit(&profile_), nullptr);
  sclDestroy(nullptr);
  ASSERT_NE(sclParkedState(), nullptr);
  const sclProfile other = MakeProfile(vornix_defaults::TargetSettings(3));
  sclState* state = State(sclInit(&other));
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(sclParkedState(), nullptr);
  EXPECT_EQ(state->chipId, 55u);
  // The request does nothing while the state is in use.
  sclReleaseKept();
  EXPECT_EQ(g_sclState, state);
  sclDestroy(nullptr);
  EXPECT_EQ(sclParkedState(), state);
  sclReleaseKept();
  EXPECT_EQ(sclParkedState(), nullptr);
}

}  // namespace
