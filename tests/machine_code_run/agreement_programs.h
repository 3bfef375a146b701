// The value-test programs of this folder as plain pairs with their inputs,
// so that the evaluator-agreement test runs the same programs through the IL
// evaluator and the machine-code evaluator. Each value-test file that holds
// a table of programs hands it out through one of these functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/final_il_run.h"

namespace vxtest {

struct AgreementProgram {
  std::string name;
  std::string vertex;
  std::string fragment;
  NamedValues uniforms;
  NamedValues attributes;
  // 0: both evaluators must give the same values (moves, adds, multiplies,
  // compares); otherwise the ulps a reciprocal, square root, exponent,
  // logarithm or sine in the program may differ by.
  uint32_t ulps = 0;
  RasterInputs raster{};
  // Channels of colour output 0 the source gives a value (an ES 3.00 output
  // of fewer than four components leaves the rest undefined).
  uint32_t colourChannels = 4;
  // The issue code of a known fault that makes the program compute a wrong
  // value today; empty when it must agree.
  std::string knownFault;
};

std::vector<AgreementProgram> ProgramValueCases();
std::vector<AgreementProgram> AggregateParameterCases();
std::vector<AgreementProgram> RasteriserInputCases();
std::vector<AgreementProgram> ProgramFamilyCases();

// A table of value cases (name, vertex, fragment, attributes and, where the
// case has them, uniforms, ulps, rasteriser inputs, colour channels and
// known fault) as agreement programs; the attribute "pos"
// the cases' vertex stages read gets the origin when a case gives none.
template <class Case, size_t N>
std::vector<AgreementProgram> AgreementProgramsOf(const Case (&cases)[N]) {
  std::vector<AgreementProgram> out;
  for (const Case& c : cases) {
    NamedValues attributes = c.attributes;
    if (attributes.count("pos") == 0) attributes["pos"] = {0.0f, 0.0f, 0.0f, 1.0f};
    AgreementProgram p{c.name, c.vertex, c.fragment, {}, attributes, 0, {}, 4, {}};
    if constexpr (requires { c.uniforms; }) p.uniforms = c.uniforms;
    if constexpr (requires { c.ulps; }) p.ulps = c.ulps;
    if constexpr (requires { c.raster; }) p.raster = c.raster;
    if constexpr (requires { c.channels; }) p.colourChannels = c.channels;
    if constexpr (requires { c.knownFault; }) p.knownFault = c.knownFault;
    out.push_back(p);
  }
  return out;
}

}  // namespace vxtest
