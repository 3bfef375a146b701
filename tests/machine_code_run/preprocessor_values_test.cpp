// Programs whose values depend on what the preprocessor keeps: the group an
// #if chooses when its condition uses && or || as a number, and macros whose
// definitions end in whitespace (a comment or a tab after the last token),
// redefined with the same tokens or naming a function-like macro that the use
// then calls, and bodies that call a function-like macro with whitespace
// before its parenthesis. Each program runs in both stages and both language
// versions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stage_programs.h"

namespace vxtest {
namespace {

struct PreprocessedCase {
  const char* name;
  const char* declarations;  // the directives (and macros) before main
  const char* body;
  Vec4 colour;
};

void PrintTo(const PreprocessedCase& c, std::ostream* os) { *os << c.name; }

class PreprocessedPrograms : public ::testing::TestWithParam<PreprocessedCase> {};

// a = (0.5, 2, 0, 0) in every run.
TEST_P(PreprocessedPrograms, ComputeTheKeptText) {
  ExpectColoursInEveryStage(GetParam().declarations, GetParam().body,
                            {{{}, {{"a", {0.5f, 2, 0, 0}}}, GetParam().colour}});
}

const PreprocessedCase kCases[] = {
    // LEVEL || 0 is true, 1: the first group, K = 1.5; r = (0.5 * 1.5, 2, 0, 1).
    {"OrIsOne",
     "#define LEVEL 2\n#if (LEVEL || 0) == 1\n#define K 1.5\n#else\n#define K 4.0\n#endif\n",
     "  r = vec4(a.x * K, a.y, 0.0, 1.0);", {0.75f, 2, 0, 1}},
    // 3 && 5 is 1 and 0 || 6 is 1: their sum 2 picks the #elif group, K = -1.0;
    // r = (0.5, 2, 0, 0) * -1 + (0, 0, 0, 1).
    {"AndPlusOrIsTwo",
     "#if (3 && 5) + (0 || 6) == 11\n#define K 3.0\n#elif (3 && 5) + (0 || 6) == 2\n#define K -1.0\n#else\n"
     "#define K 0.0\n#endif\n",
     "  r = a * K + vec4(0.0, 0.0, 0.0, 1.0);", {-0.5f, -2, 0, 1}},
    // (4 || 0) * 2 is 2, not 8: the group without the dropped text.
    {"OrTimesTwo",
     "#if (4 || 0) * 2 == 8\nfloat dropped = ;\n#else\nfloat scaled(float x) { return x * 4.0; }\n#endif\n",
     "  r = vec4(scaled(a.x), scaled(a.y), 1.0, 0.0);", {2, 8, 1, 0}},
    // The same tokens with a comment, and with a tab and a line comment,
    // after them: one definition, S = 3.0; r = a * 3.
    {"RedefinedBeforeAComment", "#define S 3.0 /* scale */\n#define S 3.0\n#define S 3.0\t// again\n",
     "  r = a * S;", {1.5f, 6, 0, 0}},
    // TIMES names MUL with blanks after it: TIMES(a, 2.0) is MUL(a, 2.0),
    // r = (1, 4, 0, 0) + (0, 0, 0, 1).
    {"AliasOfAFunctionLikeMacro",
     "#define MUL(x, y) ((x) * (y))\n#define TIMES MUL  /* the same */\n",
     "  r = TIMES(a, 2.0) + vec4(0.0, 0.0, 0.0, 1.0);", {1, 4, 0, 1}},
    // A body calling MUL with a blank before the parenthesis: TWICE(a) is
    // a * 2.0 and HALF(a.y) is 2 * 0.5; r = (1, 4, 1, 0).
    {"CallWithABlankBeforeTheParenthesis",
     "#define MUL(x, y) ((x) * (y))\n#define TWICE(v) MUL (v, 2.0)\n#define HALF(v) MUL\t(v, 0.5)\n",
     "  r = TWICE(a) + vec4(0.0, 0.0, HALF(a.y), 0.0);", {1, 4, 1, 0}},
};

INSTANTIATE_TEST_SUITE_P(MachineCode, PreprocessedPrograms, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PreprocessedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vxtest
