// A GL ES driver linking one small vertex/fragment pair through the client
// entry table: both compile logs, the link's result and log, the linker data
// and the listing of the first vertex and fragment code streams.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "include/sc_client_api.h"
#include "sc_interface.h"
#include "tools/driver_defaults.h"

namespace pairlink {

// Output callback for the disassembler. The context is the std::string that collects the text, so
// whoever passes this function must pass such a string with it.
inline void AppendText(void* context, const char* prefix, const char* format, va_list args) {
  auto* out = static_cast<std::string*>(context);
  if (prefix != nullptr) *out += prefix;
  char buffer[4096];
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  // vsnprintf returns the length the full text would have had. A piece of 5000 characters is
  // therefore cut to the 4095 that the buffer holds, and a negative result, an error, adds
  // nothing.
  if (n > 0) out->append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

// Wraps the stream in a zeroed hardware record, because the disassembler takes its stage,
// instruction set and length from there while the code bytes are passed beside it.
inline std::string Listing(const _sh_code_stream_t& stream, uint32_t shaderType) {
  auto record = std::make_unique<_SC_HWSHADER>();
  std::memset(record.get(), 0, sizeof *record);
  record->uShaderType = shaderType;
  record->eInstSet = SC_TARGET_ZENTHO;
  record->CodeLenInByte = stream.size < SC_CODE_AREA_BYTES ? stream.size : SC_CODE_AREA_BYTES;
  std::string text;
  // A stream without code gives an empty string.
  if (stream.code != nullptr) SCDumpHwShader(&text, record.get(), stream.code, nullptr, &AppendText);
  return text;
}

// Call Link first, then the listing functions. What a link returns belongs to the fixture until
// the next Link or the end of the test.
class PairLink : public ::testing::Test {
 protected:
  void SetUp() override { scGetClientAPIFunctions(&api_); }
  void TearDown() override { Release(); }

  // Also runs at the start of the first Link, when every pointer is still null. Clearing the
  // pointers afterwards keeps the next call from freeing them again.
  void Release() {
    api_.freeILStreams(il_[0], il_[1]);
    api_.freeLinkerData(data_);
    api_.freeShaderObject(objects_[0]);
    api_.freeShaderObject(objects_[1]);
    il_[0] = il_[1] = nullptr;
    data_ = nullptr;
    objects_[0] = objects_[1] = nullptr;
  }

  // Compiles and links the pair; the link's result (0 success). Compile logs
  // must be empty: every pair of these tests is valid.
  int Link(const std::string& vertex, const std::string& fragment) {
    Release();
    const std::string text[2] = {vertex, fragment};
    for (uint32_t stage = 0; stage < 2; ++stage) {
      // Starts out empty, so the comparison below also holds when the compile writes nothing.
      char log[4096] = {};
      objects_[stage] = api_.compileShaderSource(stage, text[stage].c_str(),
                                                 static_cast<int32_t>(text[stage].size()), log,
                                                 sizeof log, &panel_, &target_);
      EXPECT_STREQ(log, "") << "stage " << stage;
      // A stage without an object ends the attempt here, before the link could be handed a null
      // object.
      if (objects_[stage] == nullptr) return -1;
    }
    char log[8192] = {};
    _sh_stats_t stats[2];
    const int r = api_.linkShaders(&data_, log, sizeof log, &stats[0], &stats[1], &ilCount_[0],
                                   &il_[0], &ilCount_[1], &il_[1], objects_[0], objects_[1],
                                   &panel_, &target_, nullptr, nullptr, nullptr);
    linkLog_ = log;
    return r;
  }

  // Empty without linker data or without a variant, so a test sees a missing program as text that
  // lacks what it looks for.
  std::string VertexListing() const {
    return data_ != nullptr && data_->num_vertex_variants > 0 ? Listing(data_->vertex_code[0], 0) : "";
  }
  std::string FragmentListing() const {
    return data_ != nullptr && data_->num_fragment_variants > 0 ? Listing(data_->fragment_code[0], 1)
                                                                : "";
  }

  // The exact log of a good link: both stage sections are present and have nothing in them.
  static constexpr const char* kLinked =
      "--From Vertex Shader:\n--From Fragment Shader:\nLink was successful.\n";

  scClientAPIFunctions api_{};
  _panelSettings_t panel_ = vornix_defaults::PanelSettings();
  _sh_target_settings_t target_ = vornix_defaults::TargetSettings(0);
  SCL_Compiled_Program* objects_[2] = {};
  _linker_data2_t* data_ = nullptr;
  uint32_t* il_[2] = {};
  uint32_t ilCount_[2] = {};
  std::string linkLog_;
};

}  // namespace pairlink
