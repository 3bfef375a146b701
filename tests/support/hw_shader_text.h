// Texts of a compile's result for test messages and checks: the machine-code
// listing and the record dump of a hardware shader record, and an IL stream
// in the printer's syntax.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sc_interface.h"
#include "tests/support/il_token_match.h"
#include "tests/support/print_capture.h"

namespace vxtest {

inline std::string Listing(const _SC_HWSHADER* hw) {
  PrintCapture out;
  SCDumpHwShader(&out, hw, hw->code, nullptr, &PrintCapture::Print);
  return out.text;
}

inline std::string RecordDump(const _SC_HWSHADER* hw) {
  PrintCapture out;
  SCDumpHwShaderData(&out, hw, &PrintCapture::Print);
  return out.text;
}

inline std::string StreamText(const std::vector<uint32_t>& il) {
  return ILStreamText(il.data(), static_cast<uint32_t>(il.size()));
}

}  // namespace vxtest
