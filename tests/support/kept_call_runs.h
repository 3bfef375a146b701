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
