// A program of the texture-lookup value tests and the colours its texture
// units (machine code) or sampler stages (final IL) return: every lookup of
// unit u returns the colour of u, whatever its coordinate, so a program's
// colour shows which unit each lookup read and what the program did with it.
// Samplers take their units in the order of their names.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>

#include "support/final_il_run.h"

namespace vxtest {

struct TextureLookupCase {
  const char* name;
  const char* vertex;
  const char* fragment;
  NamedValues uniforms;
  Vec4 colour;
};

inline void PrintTo(const TextureLookupCase& c, std::ostream* os) { *os << c.name; }

// Units 0, 1 and 2: colours whose sums and products are exact.
inline const std::map<uint32_t, Vec4> kTextureUnitColours = {
    {0, {0.25f, 0.5f, 0.75f, 1.0f}},
    {1, {1.0f, 0.0f, 0.5f, 0.25f}},
    {2, {0.125f, 0.25f, 0.0f, 0.5f}},
};

}  // namespace vxtest
