// A shader pair through the client entry table as the GL ES driver runs it:
// both stages compiled, the pair linked, and what the driver is handed back
// (logs, final IL as text, used constants, machine-code listings) kept in
// plain strings and vectors. Everything the table handed out is released
// before the call returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "include/linker_data.h"

namespace vxtest {

struct PairLinkResult {
  bool compiled[2] = {false, false};  // vertex, fragment
  std::string compileLog[2];
  int32_t linkResult = -2;  // -2 when the link was not tried (a stage did not compile)
  std::string linkLog;
  std::string il[2];         // final IL of each stage, as text
  std::string listing[2];    // main vertex variant, fragment variant
  uint32_t codeBytes[2] = {0, 0};
  std::vector<_sh_constant_info_t> constants[2];  // main vertex variant, fragment variant

  bool Built() const { return linkResult == 0; }
};

// The disassembly of one code stream the linker data holds (shader type 0
// vertex, 1 fragment).
std::string CodeStreamListing(const _sh_code_stream_t& stream, uint32_t shaderType);

// Compiles and links the pair on the device of the target selector.
PairLinkResult LinkPair(const std::string& vertex, const std::string& fragment,
                        uint32_t targetSelector = 0);

}  // namespace vxtest
