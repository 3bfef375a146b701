// Value tests of programs whose helper function is called more than once:
// each pair runs through the final IL, both usual machine codes (where the
// helper is inlined) and the IL-level code with calls kept, which must
// really call the helper as a subroutine, and every run must compute the
// case's colour (or discard).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/final_il_run.h"
#include "support/machine_code_run.h"

namespace vxtest {

// The stages around a helper's stage: a vertex stage that only places the
// point (a_pos), one that hands a_x on as v_x, and fragment stages that
// write the v_colour a vertex stage computed.
inline constexpr const char* kPositionVertex100 = "attribute vec4 a_pos;\nvoid main() { gl_Position = a_pos; }\n";
inline constexpr const char* kPositionVertex300 =
    "#version 300 es\nin vec4 a_pos;\nvoid main() { gl_Position = a_pos; }\n";
inline constexpr const char* kPairVertex100 =
    "attribute vec4 a_pos;\nattribute vec2 a_x;\nvarying vec2 v_x;\n"
    "void main() { v_x = a_x; gl_Position = a_pos; }\n";
inline constexpr const char* kVaryingFragment100 =
    "precision mediump float;\nvarying vec4 v_colour;\nvoid main() { gl_FragColor = v_colour; }\n";
inline constexpr const char* kVaryingFragment300 =
    "#version 300 es\nprecision highp float;\nin vec4 v_colour;\nout vec4 o_colour;\n"
    "void main() { o_colour = v_colour; }\n";
inline const NamedValues kAtOrigin = {{"a_pos", {0.0f, 0.0f, 0.0f, 1.0f}}};

struct KeptCallCase {
  const char* name;
  const char* vertex;
  const char* fragment;
  // The stage whose code calls the helper: 0 vertex, 1 fragment.
  int callingStage;
  NamedValues uniforms;
  NamedValues attributes;
  bool discarded;
  Vec4 colour;  // colour 0 when not discarded
};

inline void PrintTo(const KeptCallCase& c, std::ostream* os) { *os << c.name; }

inline void ExpectKeptCallOutcome(bool discarded, const Vec4& colour, const KeptCallCase& c,
                                  const std::string& describe) {
  EXPECT_EQ(discarded, c.discarded) << describe;
  if (!c.discarded && !discarded) ExpectNearUlps(colour, c.colour, 0, describe);
}

inline void ExpectInEveryRunWithCallsKept(const KeptCallCase& c) {
  const FinalILRun il = RunFinalIL(c.vertex, c.fragment, c.uniforms, c.attributes);
  ASSERT_TRUE(il.ok) << il.Describe();
  ExpectKeptCallOutcome(il.discarded, il.Colour(0), c, "final IL\n" + il.Describe());

  MachineCodeInputs inputs{c.uniforms, c.attributes, {}, {}};
  ForEachCodeOrigin(c.vertex, c.fragment, inputs, [&](const MachineCodeRun& run) {
    ASSERT_TRUE(run.ok) << run.Describe();
    ExpectKeptCallOutcome(run.discarded, run.Colour(0), c, run.Describe());
  });

  inputs.origin = CodeOrigin::kILLevelCallsKept;
  const MachineCodeRun kept = RunMachineCode(c.vertex, c.fragment, inputs);
  ASSERT_TRUE(kept.ok) << kept.Describe();
  // The helper stays a subroutine: the CF program runs its call at least
  // twice.
  EXPECT_GE(kept.callsRun[c.callingStage], 2u) << kept.Describe();
  ExpectKeptCallOutcome(kept.discarded, kept.Colour(0), c,
                        std::string(CodeOriginName(kept.origin)) + "\n" + kept.Describe());
}

}  // namespace vxtest
