// A global matrix or array with an initialiser, read or written at a
// run-time index. The initialiser runs in the global function, which made
// the global's indexable temporary but listed it nowhere: the stage never
// declared it, and the back end refused the access as an indexed temporary
// read or written at a run-time index, whatever the array's size.
#include <gtest/gtest.h>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

class InitialisedGlobalAtRunTimeIndex : public ::testing::TestWithParam<IndexedBodyCase> {};

TEST_P(InitialisedGlobalAtRunTimeIndex, ComputesWhatTheSourceSays) { ExpectColoursAtBothIndices(GetParam()); }

const IndexedBodyCase kCases[] = {
    // Column u_k's y becomes 5: column 1 is (0, 2, 0, 0) unless u_k = 1.
    {"MatrixColumnComponentWritten", "uniform int u_k;\nmat4 g = mat4(2.0);\n", "  g[u_k].y = 5.0;\n  r = g[1];",
     {},
     {{0, 2, 0, 0}, {0, 5, 0, 0}}},
    // Column u_k becomes 0.5s, then is added to column 0 ((2, 0, 0, 0) unless
    // it was the one written).
    {"MatrixColumnWrittenThenRead", "uniform int u_k;\nmat4 g = mat4(2.0);\n",
     "  g[u_k] = vec4(0.5);\n  r = g[u_k] + g[0];",
     {},
     {{1, 1, 1, 1}, {2.5f, 0.5f, 0.5f, 0.5f}}},
    // Read only: column u_k of (1 ... 9).
    {"MatrixColumnRead", "uniform int u_k;\nmat3 g = mat3(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0);\n",
     "  r = vec4(g[u_k], 1.0);",
     {},
     {{1, 2, 3, 1}, {4, 5, 6, 1}}},
    {"ArrayElementWritten", "uniform int u_k;\nfloat g[3] = float[3](1.0, 2.0, 3.0);\n",
     "  g[u_k] = 5.0;\n  r = vec4(g[0], g[1], g[2], 1.0);",
     {},
     {{5, 2, 3, 1}, {1, 5, 3, 1}},
     &kVersion300Stages},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, InitialisedGlobalAtRunTimeIndex, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<IndexedBodyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
