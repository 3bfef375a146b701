// A GL ES driver in a test: the settings records of one target selector (the
// test parameter), the entry table and the example shader pair, and the
// release of everything the table handed out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "driver/scl_state.h"
#include "include/sc_client_api.h"
#include "tests/support/example_shaders.h"
#include "tools/driver_defaults.h"

class ExamplePairHarness : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    scGetClientAPIFunctions(&api_);
    target_ = vornix_defaults::TargetSettings(GetParam());
    vertexText_ = vxtest::ExampleShader("textured.vert");
    fragmentText_ = vxtest::ExampleShader("textured.frag");
    ASSERT_FALSE(vertexText_.empty());
    ASSERT_FALSE(fragmentText_.empty());
  }

  // Frees what the table handed out and checks that no compiler state is left.
  void TearDown() override {
    api_.freeILStreams(il_[0], il_[1]);
    api_.freeLinkerData(data_);
    api_.freeShaderObject(objects_[0]);
    api_.freeShaderObject(objects_[1]);
    il_[0] = il_[1] = nullptr;
    data_ = nullptr;
    objects_[0] = objects_[1] = nullptr;
    EXPECT_EQ(g_sclInitCount, 0);
  }

  // One compile through the table; a correct shader leaves an empty log.
  SCL_Compiled_Program* Compile(uint32_t stage, const std::string& text) {
    char log[4096];
    std::memset(log, 'Z', sizeof log);
    SCL_Compiled_Program* o =
        api_.compileShaderSource(stage, text.c_str(), static_cast<int32_t>(text.size()), log,
                                 sizeof log, &panel_, &target_);
    EXPECT_STREQ(log, "") << "stage " << stage;
    return o;
  }

  bool CompileBoth() {
    objects_[0] = Compile(0, vertexText_);
    objects_[1] = Compile(1, fragmentText_);
    return objects_[0] != nullptr && objects_[1] != nullptr;
  }

  scClientAPIFunctions api_{};
  _panelSettings_t panel_ = vornix_defaults::PanelSettings();
  _sh_target_settings_t target_{};
  std::string vertexText_, fragmentText_;
  SCL_Compiled_Program* objects_[2] = {};
  _linker_data2_t* data_ = nullptr;
  uint32_t* il_[2] = {};
  uint32_t ilCount_[2] = {};
};
