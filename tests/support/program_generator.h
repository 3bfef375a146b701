// Small valid GLSL ES programs (a vertex and a fragment shader each), made
// from a seed: the same seed always gives the same list. Each family
// exercises one kind of construct in both language versions where the
// version has it:
//   index    - matrices, arrays and vectors indexed by constants, uniforms,
//              attributes and loop indices
//   flow     - conditionals and loops with break, continue and return
//   block    - ES 3.00 uniform blocks with members of every basic type and
//              each block and matrix layout
//   params   - array and structure parameters of every qualifier, functions
//              declared before main and defined after it
//   long     - a long run of plain arithmetic statements
// The programs are meant for end-to-end builds and as seeds for IL and fuzz
// corpora; every one is valid by the language rules of its version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxtest {

struct GeneratedProgram {
  std::string name;  // family, version and number, e.g. "flow_300_4"
  std::string vertex;
  std::string fragment;
};

// `perFamily` programs of each family and version (ES 1.00 and ES 3.00).
std::vector<GeneratedProgram> GeneratePrograms(uint32_t seed, int perFamily);

}  // namespace vxtest
