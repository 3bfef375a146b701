// A back-end handle for the Zentho target, made through the client entry
// points before each test and destroyed cleanly after it.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "backend/ir/compiler_external.h"
#include "driver/client_constant_tables.h"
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

  // Compiles a vertex stream through SCCompileShader into a new record with
  // the driver's constant tables, the SC options given set; the interface's
  // result.
  uint32_t CompileVertexStream(const std::vector<uint32_t>& il, std::initializer_list<uint32_t> options = {}) {
    auto record = std::make_unique<_SC_ZENTHOVSHWSHADER>();
    ClientConstantTables tables;
    tables.Attach(&record->common);
    _SC_SRCSHADER src = {};
    src.ilStream = il.data();
    src.ilSize = static_cast<uint32_t>(il.size());
    for (uint32_t n : options) SCSetSCOption(src.u32SCOptions, n, true);
    return SCCompileShader(handle_, &src, &record->common);
  }

  FakeClient fake_;
  _SC_SC2CLIENT_INTERFACE client_ = {};
  _SC_CLIENT2SC_CAPS caps_ = {};
  CompilerExternal* handle_ = nullptr;
};

}  // namespace vxtest
