// One value check through both evaluators: a shader pair is built through the
// client entry table, its final IL run by the IL evaluator (RunFinalIL) and
// its Zentho machine code by the machine-code evaluator (RunMachineCode),
// both the code the link hands the driver and the code SCCompileShader makes
// from the same final IL, and colour 0 (or the position) of every run must
// equal the expected value exactly (for programs whose arithmetic is moves,
// selects, and adds and multiplies of values that are exact in single
// precision).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/final_il_run.h"
#include "support/machine_code_run.h"

namespace vxtest {

// The output a check reads: colour 0, or the vertex stage's position.
enum class CheckedOutput { kColour, kPosition };

// The check with every input the harnesses take (textures, rasteriser and
// vertex inputs as well).
inline void ExpectOutputInBothRuns(CheckedOutput output, const std::string& vertex, const std::string& fragment,
                                   const FinalILInputs& inputs, const Vec4& expected, bool finalIL = true) {
  const char* what = output == CheckedOutput::kColour ? "colour" : "position";
  if (finalIL) {
    const FinalILRun il = RunFinalIL(vertex, fragment, inputs);
    ASSERT_TRUE(il.ok) << il.Describe();
    if (output == CheckedOutput::kColour) {
      ASSERT_EQ(il.colours.count(0), 1u) << "no colour output\n" << il.Describe();
    }
    const Vec4 got = output == CheckedOutput::kColour ? il.Colour(0) : il.position;
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(got[k], expected[k]) << "final IL, " << what << " channel " << k << "\n" << il.Describe();
  }
  MachineCodeInputs machine{inputs.uniforms, inputs.attributes, inputs.textures, {}};
  machine.raster = inputs.raster;
  machine.vertex = inputs.vertex;
  ForEachCodeOrigin(vertex, fragment, machine, [&](const MachineCodeRun& code) {
    ASSERT_TRUE(code.ok) << CodeOriginName(code.origin) << "\n" << code.Describe();
    const Vec4 got = output == CheckedOutput::kColour ? code.Colour(0) : code.Position();
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(got[k], expected[k]) << "machine code (" << CodeOriginName(code.origin) << "), " << what
                                     << " channel " << k << "\n"
                                     << code.Describe();
  });
}

inline void ExpectColourInBothRuns(const std::string& vertex, const std::string& fragment, const FinalILInputs& inputs,
                                   const Vec4& expected, bool finalIL = true) {
  ExpectOutputInBothRuns(CheckedOutput::kColour, vertex, fragment, inputs, expected, finalIL);
}

inline void ExpectOutputInBothRuns(CheckedOutput output, const std::string& vertex, const std::string& fragment,
                                   const NamedValues& uniforms, const NamedValues& attributes, const Vec4& expected,
                                   bool finalIL = true) {
  ExpectOutputInBothRuns(output, vertex, fragment, FinalILInputs{uniforms, attributes, {}}, expected, finalIL);
}

inline void ExpectColourInBothRuns(const std::string& vertex, const std::string& fragment, const NamedValues& uniforms,
                                   const NamedValues& attributes, const Vec4& expected, bool finalIL = true) {
  ExpectOutputInBothRuns(CheckedOutput::kColour, vertex, fragment, uniforms, attributes, expected, finalIL);
}

// A table row of the value tests: a named pair, its inputs by name and the
// colour it must compute.
struct PairColourCase {
  const char* name;
  const char* vertex;
  const char* fragment;
  NamedValues uniforms;
  NamedValues attributes;
  Vec4 colour;
};

inline void PrintTo(const PairColourCase& c, std::ostream* os) { *os << c.name; }

// One run of a pair: its inputs by name and the colour it must compute.
struct ColourRun {
  NamedValues uniforms;
  NamedValues attributes;
  Vec4 colour;
};

inline void ExpectColoursInBothRuns(const std::string& vertex, const std::string& fragment,
                                    const std::vector<ColourRun>& runs) {
  for (size_t k = 0; k < runs.size(); ++k) {
    SCOPED_TRACE("run " + std::to_string(k));
    ExpectColourInBothRuns(vertex, fragment, runs[k].uniforms, runs[k].attributes, runs[k].colour);
  }
}

}  // namespace vxtest
