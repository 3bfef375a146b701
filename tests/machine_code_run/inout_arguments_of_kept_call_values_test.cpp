// A helper with two inout parameters and a returned value, called more than
// once. With calls kept the helper is a subroutine: its returned value goes
// back in the first register and every parameter one register further on,
// so the first parameter's value comes back in the register that handed in
// the second. The caller must read the first argument back as the value the
// body left (unchanged here), not as the second argument it handed in.
// Each program runs in both stages and both language versions through the
// final IL, both usual machine codes (where the helper is inlined) and the
// IL-level code with calls kept, which must really call the helper. Every
// value is worked out by hand below and is exact in single precision.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/final_il_run.h"
#include "support/machine_code_run.h"
#include "support/stage_programs.h"

namespace vxtest {
namespace {

// blend leaves base as it came and returns its w.
constexpr char kDeclarations[] =
    "float blend(inout vec4 base, inout vec4 acc) {\n"
    "  acc = acc * base + 1.0;\n"
    "  return base.w;\n"
    "}\n";

// The calls in the two branches of an if in a loop of two trips: the if
// hands base first, the else hands r first.
constexpr char kLoopBody[] =
    "  vec4 base = vec4(a.xyz, 1.0);\n"
    "  r = a.zyyz;\n"
    "  float w = 0.0;\n"
    "  for (int i = 0; i < 2; i++) {\n"
    "    if (a.w > 0.0) { w += blend(base, r); } else { blend(r, base); }\n"
    "  }\n"
    "  r += base + vec4(w);";

struct KeptCallCase {
  const char* name;
  const char* body;
  Vec4 a;
  Vec4 colour;
};

void PrintTo(const KeptCallCase& c, std::ostream* os) { *os << c.name; }

const KeptCallCase kCases[] = {
    // base = (0.5, 2, -1, 1), r = a.zyyz = (-1, 2, 2, -1); the first call
    // makes r = (0.5, 5, -1, 0), the second (1.25, 11, 2, 1); r + base =
    // (1.75, 13, 1, 2).
    {"TwoCallsInARow",
     "  vec4 base = vec4(a.xyz, 1.0);\n"
     "  r = a.zyyz;\n"
     "  blend(base, r);\n"
     "  blend(base, r);\n"
     "  r += base;",
     {0.5f, 2.0f, -1.0f, 0.25f},
     {1.75f, 13.0f, 1.0f, 2.0f}},
    // a.w > 0: both trips take the if, r goes as in the row above and w =
    // 1 + 1; r + base + w = (1.25 + 0.5 + 2, 11 + 2 + 2, 2 - 1 + 2, 1 + 1
    // + 2).
    {"CallsInBranchesOfALoopIf",
     kLoopBody,
     {0.5f, 2.0f, -1.0f, 0.25f},
     {3.75f, 15.0f, 3.0f, 4.0f}},
    // a.w < 0: both trips take the else, base = base * r + 1 with r = (-1,
    // 2, 2, -1) unchanged: (0.5, 5, -1, 0), then (0.5, 11, -1, 1); w = 0;
    // r + base = (-0.5, 13, 1, 0).
    {"CallsInBranchesOfALoopElse",
     kLoopBody,
     {0.5f, 2.0f, -1.0f, -0.5f},
     {-0.5f, 13.0f, 1.0f, 0.0f}},
};

class InoutArgumentsOfKeptCall : public ::testing::TestWithParam<KeptCallCase> {};

TEST_P(InoutArgumentsOfKeptCall, TheFirstArgumentComesBackFromItsOwnParameter) {
  const KeptCallCase& c = GetParam();
  for (const ProgramStage s : kEveryStage) {
    const std::string form = std::string(s.es300 ? "300 es " : "100 ") + (s.vertex ? "vertex stage" : "fragment stage");
    SCOPED_TRACE(form);
    std::string vertex, fragment;
    StagePrograms(s, kDeclarations, c.body, vertex, fragment);
    const NamedValues attributes = {{"pos", {0.0f, 0.0f, 0.0f, 1.0f}},
                                    {s.vertex ? "a" : "a_in", {c.a[0], c.a[1], c.a[2], c.a[3]}}};
    const FinalILRun il = RunFinalIL(vertex, fragment, {}, attributes);
    ASSERT_TRUE(il.ok) << il.Describe();
    ExpectNearUlps(il.Colour(0), c.colour, 0, "final IL\n" + il.Describe());

    MachineCodeInputs inputs{{}, attributes, {}, {}};
    ForEachCodeOrigin(vertex, fragment, inputs, [&](const MachineCodeRun& run) {
      ASSERT_TRUE(run.ok) << run.Describe();
      ExpectNearUlps(run.Colour(0), c.colour, 0, run.Describe());
    });

    inputs.origin = CodeOrigin::kILLevelCallsKept;
    const MachineCodeRun kept = RunMachineCode(vertex, fragment, inputs);
    ASSERT_TRUE(kept.ok) << kept.Describe();
    EXPECT_GE(kept.callsRun[s.vertex ? 0 : 1], 2u) << kept.Describe();
    ExpectNearUlps(kept.Colour(0), c.colour, 0, std::string(CodeOriginName(kept.origin)) + "\n" + kept.Describe());
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, InoutArgumentsOfKeptCall, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KeptCallCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxtest
