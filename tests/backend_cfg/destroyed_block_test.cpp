// A destroyed block's storage: never handed out again, and unaddressable
// under the address checker, so that a pass still holding a pointer to it
// fails where it reads it.
#include <gtest/gtest.h>

#include "tests/backend_cfg/cfg_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define VX_TEST_ADDRESS_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_TEST_ADDRESS_CHECKER 1
#endif
#endif
#if defined(VX_TEST_ADDRESS_CHECKER)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using cfgtest::CfgFixture;

struct DestroyedBlock : CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    Shader(1);
  }
};

// Under the address checker a walk that still reaches a destroyed block
// stops at its first read; elsewhere there is nothing to observe.
TEST_F(DestroyedBlock, ItsStorageIsUnaddressable) {
#if !defined(VX_TEST_ADDRESS_CHECKER)
  GTEST_SKIP() << "only the sanitizer build marks storage";
#else
  ir->SetRecycle(true);
  // Blocks of two kinds, destroyed through the CFG as passes do, and one
  // deleted directly.
  Block* plain = AddBlock();
  Block* footer = AddBlock(new (ir) IfFooter(compiler));
  Block* loose = NewBlock();
  const void* places[3] = {plain, footer, loose};
  auto r = Run([&] {
    cfg->DestroyBlock(plain);
    cfg->DestroyBlock(footer);
  });
  ASSERT_FALSE(r.jumped);
  delete loose;
  for (const void* p : places) EXPECT_TRUE(__asan_address_is_poisoned(p));
  // Later blocks are placed elsewhere and are usable.
  for (int k = 0; k < 4; ++k) {
    Block* b = AddBlock();
    for (const void* p : places) EXPECT_NE(static_cast<const void*>(b), p);
    EXPECT_FALSE(__asan_address_is_poisoned(b));
  }
#endif
}

}  // namespace
