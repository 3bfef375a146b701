// A counted loop whose body tests the counter against the loop's own bound
// ("i < 3" ends the loop, "3 <= i" or "i < 3" inside it). Both tests compute
// the same difference i - 3, which the compile shares; the exit test's set
// is then rewritten to read the counter directly while the difference stays
// for the body's test. The loop becomes a counted loop (its exit test goes)
// and is unrolled, and the counter must stay with its increment for the
// body's test: each trip tests its own counter value. The link's compile
// takes that path when it has an integer constant register free for the new
// loop constant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct CounterTestCase {
  const char* name;
  const char* body;  // statements computing vec4 r from the vector a
  std::vector<ColourRun> runs;
  const std::vector<ProgramStage>* stages;
};

void PrintTo(const CounterTestCase& c, std::ostream* os) { *os << c.name; }

class CounterReadBesideExitTest : public ::testing::TestWithParam<CounterTestCase> {};

TEST_P(CounterReadBesideExitTest, EachTripTestsItsOwnCount) {
  ExpectColoursInEveryStage("", GetParam().body, GetParam().runs, *GetParam().stages);
}

ColourRun Run(float x, float y, Vec4 colour) { return {{}, {{"a", {x, y, 0.0f, 0.0f}}}, colour}; }

// A discard exists in the fragment stage alone.
const std::vector<ProgramStage> kFragmentStages = {{false, false}, {true, false}};

const CounterTestCase kCases[] = {
    // The body's test never holds inside the loop: x gains a.y on each of
    // the three trips and is never set to 100.
    {"TestThatNeverHolds",
     "  float x = a.x;\n"
     "  for (int i = 0; i < 3; i++) {\n"
     "    if (3 <= i) x = 100.0;\n"
     "    x += a.y;\n"
     "  }\n"
     "  r = vec4(x, a.y, 0.0, 1.0);",
     {Run(1.5f, 1.0f, {4.5f, 1, 0, 1}), Run(-2.0f, 0.25f, {-1.25f, 0.25f, 0, 1})},
     &kEveryStage},
    // The body's test always holds: x gains a.y on each of the three trips,
    // y counts them.
    {"TestThatAlwaysHolds",
     "  float x = a.x;\n"
     "  float y = 0.0;\n"
     "  for (int i = 0; i < 3; i++) {\n"
     "    if (i < 3) x += a.y;\n"
     "    y += 1.0;\n"
     "  }\n"
     "  r = vec4(x, y, 0.0, 1.0);",
     {Run(1.5f, 1.0f, {4.5f, 3, 0, 1}), Run(-2.0f, 0.25f, {-1.25f, 3, 0, 1})},
     &kEveryStage},
    // The same as a while loop counting four trips: x gains a.y four times,
    // never 100.
    {"WhileLoopTestThatNeverHolds",
     "  float x = a.x;\n"
     "  int i = 0;\n"
     "  while (i < 4) {\n"
     "    if (i >= 4) x = 100.0;\n"
     "    x += a.y;\n"
     "    i++;\n"
     "  }\n"
     "  r = vec4(x, 0.0, a.y, 1.0);",
     {Run(1.5f, 1.0f, {5.5f, 0, 1, 1}), Run(-2.0f, 0.25f, {-1, 0, 0.25f, 1})},
     &kEveryStage},
    // A discard under the body's test never fires: three trips add a.y.
    {"DiscardThatNeverFires",
     "  r = vec4(a.x, 0.0, 0.0, 1.0);\n"
     "  for (int i = 0; i < 3; i++) {\n"
     "    if (3 <= i) discard;\n"
     "    r.y += a.y;\n"
     "  }",
     {Run(1.5f, 1.0f, {1.5f, 3, 0, 1}), Run(-2.0f, -0.5f, {-2, -1.5f, 0, 1})},
     &kFragmentStages},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, CounterReadBesideExitTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CounterTestCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
