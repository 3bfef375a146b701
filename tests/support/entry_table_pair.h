// A shader pair compiled and linked through the client entry table with the
// default device, as the GL ES driver runs it; the value-test harnesses of
// final IL and of machine code both start from it. Everything the table
// handed out is released with the object.
#pragma once

#include <cstdint>
#include <string>

#include "include/sc_client_api.h"
#include "tools/driver_defaults.h"

namespace vxtest {

struct EntryTablePair {
  scClientAPIFunctions api{};
  _panelSettings_t panel = vornix_defaults::PanelSettings();
  _sh_target_settings_t target = vornix_defaults::TargetSettings();
  SCL_Compiled_Program* objects[2] = {};
  _linker_data2_t* data = nullptr;
  uint32_t* il[2] = {};
  uint32_t ilCount[2] = {};

  EntryTablePair();
  ~EntryTablePair();
  EntryTablePair(const EntryTablePair&) = delete;
  EntryTablePair& operator=(const EntryTablePair&) = delete;

  // Compiles both stages and links them, the final IL streams requested.
  // The logs that are not empty go into `log` ("vertex: ", "fragment: ",
  // "link: "); false with the reason in `error` when a stage does not
  // compile or the pair does not link.
  bool Build(const std::string& vertexSource, const std::string& fragmentSource, std::string& log,
             std::string& error);
};

}  // namespace vxtest
