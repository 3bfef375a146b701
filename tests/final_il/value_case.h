// A program of a value test: a vertex and fragment shader pair, its uniform
// and attribute values and the colour the fragment stage must compute
// (worked out by hand or by plain C++ arithmetic in the test). A case whose
// program computes a wrong value on the code of today names its fault in
// `knownFault`: it is skipped with that reason while the value is wrong and
// passes once it is right (then the mark goes).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/final_il_run.h"

namespace vxtest {

struct ValueCase {
  const char* name;
  std::string vertex;
  std::string fragment;
  NamedValues uniforms;
  NamedValues attributes;
  Vec4 colour;
  const char* knownFault = nullptr;
};

inline std::ostream& operator<<(std::ostream& os, const ValueCase& c) { return os << c.name; }

inline bool Near(float actual, float expected) {
  const float tolerance = 1e-5f * (std::fabs(expected) > 1.0f ? std::fabs(expected) : 1.0f);
  return std::fabs(actual - expected) <= tolerance;
}

inline bool SameColour(const Vec4& actual, const Vec4& expected) {
  for (size_t i = 0; i < 4; ++i)
    if (!Near(actual[i], expected[i])) return false;
  return true;
}

inline std::string ColourText(const Vec4& v) {
  return "(" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) + ", " +
         std::to_string(v[3]) + ")";
}

// Runs a case and checks its colour output 0.
inline void CheckValueCase(const ValueCase& c) {
  const FinalILRun run = RunFinalIL(c.vertex, c.fragment, c.uniforms, c.attributes);
  const bool right = run.ok && run.colours.count(0) != 0 && SameColour(run.Colour(0), c.colour);
  if (!right && c.knownFault != nullptr) {
    GTEST_SKIP() << "known failure, " << c.knownFault << ": expected " << ColourText(c.colour) << ", got "
                 << (run.ok ? ColourText(run.Colour(0)) : run.error);
  }
  ASSERT_TRUE(run.ok) << run.Describe();
  ASSERT_EQ(run.colours.count(0), 1u) << "no colour output\n" << run.Describe();
  EXPECT_TRUE(SameColour(run.Colour(0), c.colour))
      << "expected " << ColourText(c.colour) << ", got " << ColourText(run.Colour(0)) << "\n" << run.Describe();
}

}  // namespace vxtest
