// Random transform-feedback requests handed to the link of a fixed ES 3.00
// pair through the client entry table.
// Input: byte 0 picks the buffer mode (0 interleaved, 1 separate, else an
// unknown mode); byte 1 the name count (up to 80, past the limit of 64); then
// per name one control byte and, for a literal name, its text up to a NUL.
// Control byte: bits 0-2 pick a known output name (7: a literal name follows),
// bits 3-4 the length given (name length, + 1, - 1, + 2), bit 5 a null name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/client_entry.h"
#include "fuzz/frontend_setup.h"
#include "fuzz/fuzz_check.h"
#include "include/program_binary.h"
#include "include/sc_client_api.h"
#include "tools/driver_defaults.h"

namespace {

constexpr char kVertex[] =
    "#version 300 es\nin vec4 p;\nout vec3 v_a;\nout float v_b[2];\n"
    "void main() { v_a = p.xyz; v_b[0] = p.w; v_b[1] = p.x; gl_PointSize = 1.0; "
    "gl_Position = p; }\n";
constexpr char kFragment[] =
    "#version 300 es\nprecision mediump float;\nin vec3 v_a;\nin float v_b[2];\n"
    "out vec4 c;\nvoid main() { c = vec4(v_a, v_b[0] + v_b[1]); }\n";
const char* const kKnown[7] = {"gl_Position", "gl_PointSize", "v_a", "v_b", "v_b[1]", "v_", ""};

struct Pair {
  scClientAPIFunctions api{};
  _panelSettings_t panel = vornix_defaults::PanelSettings();
  _sh_target_settings_t target = vornix_defaults::TargetSettings();
  SCL_Compiled_Program* vs = nullptr;
  SCL_Compiled_Program* fs = nullptr;
  Pair() {
    scGetClientAPIFunctions(&api);
    char log[1024];
    vs = api.compileShaderSource(0, kVertex, sizeof kVertex - 1, log, sizeof log, &panel, &target);
    fs = api.compileShaderSource(1, kFragment, sizeof kFragment - 1, log, sizeof log, &panel,
                                 &target);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pvx::SetLogSink(&fuzzsetup::QuietSink, nullptr, true);
  static Pair pair;
  CHECK(pair.vs != nullptr && pair.fs != nullptr);
  if (size < 2) return 0;
  const uint32_t mode = data[0] == 0 ? SH_TF_INTERLEAVED : data[0] == 1 ? SH_TF_SEPARATE : data[0];
  const uint32_t count = data[1] % 81;
  std::vector<std::string> texts;
  std::vector<const char*> names;
  std::vector<uint32_t> lengths;
  texts.reserve(count);
  size_t at = 2;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t control = at < size ? data[at++] : 0;
    std::string text;
    if ((control & 7) == 7) {
      while (at < size && data[at] != 0) text.push_back(static_cast<char>(data[at++]));
      if (at < size) ++at;
    } else {
      text = kKnown[control & 7];
    }
    texts.push_back(text);
    const uint32_t length = static_cast<uint32_t>(texts.back().size());
    const uint32_t deltas[4] = {0, 1, static_cast<uint32_t>(-1), 2};
    lengths.push_back(length + deltas[(control >> 3) & 3]);
    names.push_back((control & 0x20) != 0 ? nullptr : texts.back().c_str());
  }
  const _tf_varyings_t tf = {names.data(), lengths.data(), count, mode};
  const _tf_limits_t limits = {64, 4, 4};
  _linker_data2_t* linkerData = nullptr;
  char log[2048];
  uint32_t vsCount = 0, fsCount = 0;
  uint32_t* vsIL = nullptr;
  uint32_t* fsIL = nullptr;
  const int32_t result =
      pair.api.linkShaders(&linkerData, log, sizeof log, nullptr, nullptr, &vsCount, &vsIL,
                           &fsCount, &fsIL, pair.vs, pair.fs, &pair.panel, &pair.target, &tf,
                           &limits, nullptr);
  CHECK(result == 0 || result == -1);
  CHECK(std::memchr(log, '\0', sizeof log) != nullptr);
  if (result == 0) {
    CHECK(linkerData != nullptr);
    CHECK(linkerData->num_tf_varyings <= 64);
    for (uint32_t i = 0; i < linkerData->num_tf_varyings && linkerData->tf_varying_names; ++i) {
      const char* n = linkerData->tf_varying_names[i];
      CHECK(n == nullptr || std::strlen(n) <= 4096);
    }
    pair.api.freeLinkerData(linkerData);
    pair.api.freeILStreams(vsIL, fsIL);
  } else {
    CHECK(vsIL == nullptr && fsIL == nullptr);
  }
  CHECK(g_glslCompilerHandle == nullptr);
  return 0;
}
