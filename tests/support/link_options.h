// Link options of a mid-range chip for tests, fuzz targets and benchmarks:
// 16 attributes and varying vectors, 4 draw buffers, 256 vertex and 224
// fragment uniform vectors, profile selector 2. Header only.
#pragma once

#include "sh_interface.h"

namespace vxtest {

inline ShLinkerOptions ProgramLinkOptions(int32_t profile = 2) {
  ShLinkerOptions o = {};
  o.maxVertexAttribs = 16;
  o.maxVaryingVectors = 16;
  o.maxDrawBuffers = 4;
  o.maxVertexUniformVectors = 256;
  o.maxFragmentUniformVectors = 224;
  o.profileSelector = profile;
  return o;
}

}  // namespace vxtest
