// The text of an example shader of the source tree (examples/NAME), for the
// driver harness tests and the benchmarks; empty when it cannot be read. The
// build defines VX_SOURCE_DIR for the programs that use it. Header only.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace vxtest {

inline std::string ExampleShader(const char* name) {
  std::ifstream in(std::string(VX_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace vxtest
