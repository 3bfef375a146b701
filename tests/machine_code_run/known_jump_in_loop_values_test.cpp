// A break or continue under a condition whose outcome is known while the
// program is put into SSA form: the if is folded to its live side, and every
// block the fold destroys leaves the dominator tree. A block that stays, but
// whose immediate dominator was destroyed (the loop's end, reached both by
// the live side's continue and by the fall-through after the if; the code
// after a loop-condition if that the live side's jump leaves unreachable),
// must get its new place in the tree: the renaming walk and, in the vertex
// stage, the marking of what feeds the position climb it. Here the loop's
// values feed the position as well as the colour; the sanitizer build stops
// on any read of a destroyed block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct KnownJumpCase {
  const char* name;
  const char* declarations;
  // Statements computing vec4 r from the vector a.
  const char* body;
  std::vector<ColourRun> runs;
};

void PrintTo(const KnownJumpCase& c, std::ostream* os) { *os << c.name; }

class KnownJumpInLoop : public ::testing::TestWithParam<KnownJumpCase> {};

// r.x reaches the position's depth, so that the position depends on the loop.
constexpr const char* kPosition = "vec4(pos.xy, r.x * 0.0625, 1.0)";

TEST_P(KnownJumpInLoop, ComputesWhatTheSourceSays) {
  ExpectColoursInEveryStage(GetParam().declarations, GetParam().body, GetParam().runs, kEveryStage, kPosition);
}

ColourRun Run(float x, float y, NamedValues uniforms, Vec4 colour) {
  return {std::move(uniforms), {{"a", {x, y, 0.0f, 0.0f}}}, colour};
}

const KnownJumpCase kCases[] = {
    // Every trip continues before the work: x keeps a.x.
    {"ContinueUnderTrueBeforeWork", "",
     "  float x = a.x;\n"
     "  for (int i = 0; i < 3; i++) { if (true) continue; x += a.y; }\n"
     "  r = vec4(x, a.y, 0.0, 1.0);",
     {Run(1.5f, 1.0f, {}, {1.5f, 1, 0, 1}), Run(-2.0f, 0.5f, {}, {-2, 0.5f, 0, 1})}},
    // The loop ends through an if on the uniform bound; the known continue
    // follows an if on a: each trip adds 1 when a.y > 0, never 100.
    {"KnownContinueAfterAnIfUnderAUniformBound", "uniform int u_n;\n",
     "  float x = a.x;\n"
     "  for (int i = 0; i != u_n; i++) {\n"
     "    if (a.y > 0.0) x += 1.0;\n"
     "    if (!(u_n > u_n) && true) continue;\n"
     "    x += 100.0;\n"
     "  }\n"
     "  r = vec4(x, float(u_n), 0.0, 1.0);",
     {Run(1.5f, 1.0f, {{"u_n", {3}}}, {4.5f, 3, 0, 1}), Run(1.5f, -1.0f, {{"u_n", {3}}}, {1.5f, 3, 0, 1}),
      Run(0.25f, 1.0f, {{"u_n", {0}}}, {0.25f, 0, 0, 1})}},
    // The first trip adds a.y and leaves.
    {"BreakUnderTrueAfterWork", "",
     "  float x = a.x;\n"
     "  for (int i = 0; i < 4; i++) { x += a.y; if (true) break; x += 100.0; }\n"
     "  r = vec4(x, 0.0, a.y, 1.0);",
     {Run(1.5f, 1.0f, {}, {2.5f, 0, 1, 1}), Run(-1.0f, -0.25f, {}, {-1.25f, 0, -0.25f, 1})}},
    // The inner loop never adds; the outer one adds a.y twice.
    {"KnownContinueInAnInnerLoop", "",
     "  float x = a.x;\n"
     "  for (int i = 0; i < 2; i++) {\n"
     "    for (int j = 0; j < 3; j++) { if (true) continue; x += 100.0; }\n"
     "    x += a.y;\n"
     "  }\n"
     "  r = vec4(x, 1.0, 0.0, 1.0);",
     {Run(1.5f, 1.0f, {}, {3.5f, 1, 0, 1}), Run(0.5f, -0.75f, {}, {-1, 1, 0, 1})}},
    // The same inside a called function, whose loop counts the calls' trips.
    {"KnownContinueInACalledFunction",
     "float f(float v, float step) {\n"
     "  for (int i = 0; i < 2; i++) { v += step; if (true) continue; v = 0.0; }\n"
     "  return v;\n"
     "}\n",
     "  r = vec4(f(a.x, a.y), f(a.y, 0.5), 0.0, 1.0);",
     {Run(1.5f, 1.0f, {}, {3.5f, 2, 0, 1}), Run(-1.0f, 0.25f, {}, {-0.5f, 1.25f, 0, 1})}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, KnownJumpInLoop, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KnownJumpCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
