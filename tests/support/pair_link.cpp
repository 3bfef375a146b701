/*
 * Compiles a vertex and a fragment source through the client entry table, links them, and returns
 * logs, code sizes, constants and disassembly as text. LinkPair drives the sequence, and the two
 * listing helpers pass Append a std::string as the context that collects their output. Everything
 * is copied into the result before the driver's objects are released, so the result owns its data.
 */
#include "tests/support/pair_link.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "il_disassemble_shader.h"
#include "include/sc_client_api.h"
#include "sc_interface.h"
#include "tools/driver_defaults.h"

namespace vxtest {
namespace {

// One call adds at most 4095 formatted characters: vsnprintf returns the untruncated length, so a
// 5000-character line gives n = 5000 and the clamp appends 4095. A negative n (format error) adds
// only the prefix.
void Append(void* context, const char* prefix, const char* format, va_list args) {
  auto* out = static_cast<std::string*>(context);
  if (prefix != nullptr) *out += prefix;
  char buffer[4096];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  if (n > 0) out->append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

std::string ILText(const uint32_t* tokens, uint32_t count) {
  std::string text;
  if (tokens == nullptr || count == 0) return text;
  const ILPrintCallback print = &Append;
  ILDisassembleShader(&text, tokens, count, &print);
  return text;
}


}  // namespace

// The dumper takes the code as a separate argument, so the record carries just the type,
// instruction set and length; its other fields stay zero.
std::string CodeStreamListing(const _sh_code_stream_t& stream, uint32_t shaderType) {
  auto record = std::make_unique<_SC_HWSHADER>();
  std::memset(record.get(), 0, sizeof *record);
  record->uShaderType = shaderType;
  record->eInstSet = SC_TARGET_ZENTHO;
  record->CodeLenInByte = stream.size;
  std::string text;
  SCDumpHwShader(&text, record.get(), stream.code, nullptr, &Append);
  return text;
}

PairLinkResult LinkPair(const std::string& vertex, const std::string& fragment,
                        uint32_t targetSelector) {
  scClientAPIFunctions api{};
  scGetClientAPIFunctions(&api);
  _panelSettings_t panel = vornix_defaults::PanelSettings();
  _sh_target_settings_t target = vornix_defaults::TargetSettings(targetSelector);

  PairLinkResult r;
  SCL_Compiled_Program* objects[2] = {};
  const std::string* texts[2] = {&vertex, &fragment};
  std::vector<char> log(1 << 16);
  // Both stages are compiled even if the first fails, so each one's log is reported.
  for (uint32_t stage = 0; stage < 2; ++stage) {
    // The buffer is shared by the compiles and the link; clearing it keeps an earlier call's text
    // out of this log.
    log[0] = '\0';
    objects[stage] = api.compileShaderSource(stage, texts[stage]->c_str(),
                                             static_cast<int32_t>(texts[stage]->size()), log.data(),
                                             static_cast<int32_t>(log.size()), &panel, &target);
    r.compiled[stage] = objects[stage] != nullptr;
    r.compileLog[stage] = log.data();
  }
  if (r.compiled[0] && r.compiled[1]) {
    _linker_data2_t* data = nullptr;
    uint32_t* il[2] = {};
    uint32_t count[2] = {};
    log[0] = '\0';
    r.linkResult = api.linkShaders(&data, log.data(), static_cast<int32_t>(log.size()), nullptr,
                                   nullptr, &count[0], &il[0], &count[1], &il[1], objects[0],
                                   objects[1], &panel, &target, nullptr, nullptr, nullptr);
    r.linkLog = log.data();
    for (int s = 0; s < 2; ++s) r.il[s] = ILText(il[s], count[s]);
    if (data != nullptr) {
      // Element 0 of each array is the only variant reported.
      const _sh_code_stream_t* streams[2] = {&data->vertex_code[0], &data->fragment_code[0]};
      for (uint32_t s = 0; s < 2; ++s) {
        r.codeBytes[s] = streams[s]->size;
        if (streams[s]->code != nullptr) r.listing[s] = CodeStreamListing(*streams[s], s);
      }
      if (data->vs_constants[0] != nullptr)
        r.constants[0].assign(data->vs_constants[0], data->vs_constants[0] + data->num_vs_constants[0]);
      if (data->fs_constants[0] != nullptr)
        r.constants[1].assign(data->fs_constants[0], data->fs_constants[0] + data->num_fs_constants[0]);
    }
    // The IL text and constants were copied above, so these frees must stay after them.
    api.freeILStreams(il[0], il[1]);
    api.freeLinkerData(data);
  }
  api.freeShaderObject(objects[0]);
  api.freeShaderObject(objects[1]);
  return r;
}

}  // namespace vxtest
