// A GL ES driver linking small shader pairs of its own through the entry
// table: compile both stages, link, and read the machine code and linker data
// the link handed out.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <string>

#include "driver/scl_state.h"
#include "include/sc_client_api.h"
#include "sc_interface.h"
#include "tools/driver_defaults.h"

namespace vxpair {

inline void AppendText(void* context, const char* prefix, const char* format, va_list args) {
  auto* out = static_cast<std::string*>(context);
  if (prefix != nullptr) *out += prefix;
  char buffer[4096];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  if (n > 0) out->append(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

// The listing of one program of the linker data.
inline std::string Listing(const _sh_code_stream_t& stream, uint32_t shaderType) {
  auto record = std::make_unique<_SC_HWSHADER>();
  std::memset(record.get(), 0, sizeof *record);
  record->uShaderType = shaderType;
  record->eInstSet = SC_TARGET_ZENTHO;
  record->CodeLenInByte = stream.size;
  std::string text;
  SCDumpHwShader(&text, record.get(), stream.code, nullptr, &AppendText);
  return text;
}

class ProgramPair : public ::testing::Test {
 protected:
  void TearDown() override {
    api_.freeLinkerData(data_);
    api_.freeShaderObject(objects_[0]);
    api_.freeShaderObject(objects_[1]);
    data_ = nullptr;
    objects_[0] = objects_[1] = nullptr;
    EXPECT_EQ(g_sclInitCount, 0);
  }

  // Compiles and links the pair; the link log, or the compile logs of a stage
  // that did not compile.
  std::string Link(const std::string& vertex, const std::string& fragment) {
    scGetClientAPIFunctions(&api_);
    target_ = vornix_defaults::TargetSettings(0);
    api_.freeLinkerData(data_);
    api_.freeShaderObject(objects_[0]);
    api_.freeShaderObject(objects_[1]);
    data_ = nullptr;
    const std::string* text[2] = {&vertex, &fragment};
    std::string logs;
    for (uint32_t stage = 0; stage < 2; ++stage) {
      char log[4096] = {};
      objects_[stage] = api_.compileShaderSource(stage, text[stage]->c_str(), static_cast<int32_t>(text[stage]->size()),
                                                 log, sizeof log, &panel_, &target_);
      logs += log;
    }
    if (objects_[0] == nullptr || objects_[1] == nullptr) return "compile failed: " + logs;
    char log[4096] = {};
    status_ = api_.linkShaders(&data_, log, sizeof log, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               objects_[0], objects_[1], &panel_, &target_, nullptr, nullptr, nullptr);
    return log;
  }

  std::string VertexListing() const { return data_ != nullptr ? Listing(data_->vertex_code[0], 0) : ""; }
  std::string FragmentListing() const { return data_ != nullptr ? Listing(data_->fragment_code[0], 1) : ""; }

  // The value bits of channel c of fragment constant register reg, from the
  // linker data's constant list; false when the list has no such entry.
  bool FragmentConstant(uint32_t reg, int c, uint32_t& bits) const {
    if (data_ == nullptr) return false;
    for (uint32_t k = 0; k < data_->num_fs_constants[0]; ++k) {
      const _sh_constant_info_t& e = data_->fs_constants[0][k];
      if (e.reg == reg) {
        bits = e.values[c];
        return true;
      }
    }
    return false;
  }

  // Every channel of the colour export of the fragment program is the float
  // `value`, read from a constant register.
  void ExpectConstantColour(float value) const {
    const std::string fs = FragmentListing();
    std::smatch m;
    static const std::regex colour(R"(export0\.xyzw = C([0-9]+)\.([xyzw]{4}))");
    ASSERT_TRUE(std::regex_search(fs, m, colour)) << fs;
    const uint32_t reg = static_cast<uint32_t>(std::stoul(m[1].str()));
    uint32_t want = 0;
    std::memcpy(&want, &value, sizeof want);
    for (int k = 0; k < 4; ++k) {
      const int c = static_cast<int>(std::string("xyzw").find(m[2].str()[static_cast<size_t>(k)]));
      uint32_t bits = 0;
      ASSERT_TRUE(FragmentConstant(reg, c, bits)) << "C" << reg << " not in the constant list\n" << fs;
      EXPECT_EQ(bits, want) << "channel " << k << "\n" << fs;
    }
  }

  scClientAPIFunctions api_{};
  _panelSettings_t panel_ = vornix_defaults::PanelSettings();
  _sh_target_settings_t target_{};
  SCL_Compiled_Program* objects_[2] = {};
  _linker_data2_t* data_ = nullptr;
  int status_ = -1;
};

inline constexpr const char* kLinked = "--From Vertex Shader:\n--From Fragment Shader:\nLink was successful.\n";

}  // namespace vxpair
