// A set of small, realistic shader pairs of both language versions (every
// vertex program of a table with every fragment program of another, over one
// shared interface of attributes, uniforms and varyings), the example pairs,
// and the writer of their final IL: each pair linked through the client entry
// table with the default device's settings, each stage's stream as the link
// entry hands it to the back end written as little-endian 32-bit tokens. The
// back-end fuzz target's seeds (fuzz/il_backend.cpp, tools/il_seeds.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vornix_seeds {

struct ShaderPair {
  std::string name;  // file-name safe: letters, digits and '_'
  std::string vertex;
  std::string fragment;
};

// The generated pairs, ES 1.00 ones first; names are unique.
std::vector<ShaderPair> SeedPrograms();

// Appends the example pairs of the examples directory (textured, es100,
// es300, and es300_constants with es300.vert); false when one cannot be read.
bool AppendExamplePairs(const std::string& examplesDir, std::vector<ShaderPair>* pairs);

// A shader file's text, empty when it cannot be read.
std::string ReadShaderFile(const std::string& path);

struct WriteCounts {
  uint32_t written = 0;       // pairs whose two streams were written
  uint32_t notLinked = 0;     // pairs that did not compile or link (named on standard error)
  uint32_t writeFailed = 0;   // pairs whose files could not be written
};

// Links each pair and writes dir/<name>_vertex and dir/<name>_fragment.
WriteCounts WriteFinalIL(const std::string& dir, const std::vector<ShaderPair>& pairs);

}  // namespace vornix_seeds
