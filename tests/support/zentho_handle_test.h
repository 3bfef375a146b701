// A back-end handle for the Zentho target, made through the client entry
// points before each test and destroyed cleanly after it.
#pragma once

#include <gtest/gtest.h>

#include "backend/ir/compiler_external.h"
#include "sc_interface.h"
#include "support/fake_client.h"

namespace vxtest {

class ZenthoHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = ClientOf(fake_, SC_TARGET_ZENTHO);
    handle_ = SCCreate(&client_, &caps_);
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    if (handle_ != nullptr) {
      EXPECT_EQ(SCDestroy(handle_), 0u);
    }
  }

  FakeClient fake_;
  _SC_SC2CLIENT_INTERFACE client_ = {};
  _SC_CLIENT2SC_CAPS caps_ = {};
  CompilerExternal* handle_ = nullptr;
};

}  // namespace vxtest
