// A constant index, swizzle or member name taken from an element of a
// constant that a run-time index picked: the element has its value only when
// the code runs, so the selection is an ordinary index node, and whole
// compiles of such programs pass in both versions. Selections from constant
// nodes still fold, and a constant declared from a run-time element is still
// refused.
#include <string>

#include "frontend_compile/compile_fixture.h"
#include "grammar_harness.h"

namespace {

using GrammarRuntimeElement = compiletest::FrontEndTest;
using compiletest::Compile;

const char kClean[] = "No errors.  No code generation or linking was requested.\n";

const char kTable300[] =
    "#version 300 es\nprecision mediump float; uniform int k; out vec4 c;\n"
    "const vec4 arr[3] = vec4[3](vec4(1.0, 2.0, 3.0, 4.0), vec4(5.0, 6.0, 7.0, 8.0), vec4(9.0, 10.0, 11.0, 12.0));\n"
    "const mat2 ms[2] = mat2[2](mat2(1.0), mat2(2.0));\n"
    "struct S { float f; vec2 g; };\n"
    "const S s[2] = S[2](S(1.0, vec2(2.0, 3.0)), S(4.0, vec2(5.0, 6.0)));\n";

TEST_F(GrammarRuntimeElement, SelectionsFromRuntimeElementsCompile) {
  const struct {
    const char* what;
    int version;
    EShLanguage stage;
    std::string source;
  } cases[] = {
      {"vector table, constant index", 300, EShLangFragment,
       std::string(kTable300) + "void main() { c = vec4(arr[k][0]); }\n"},
      {"vector table, swizzles", 300, EShLangFragment,
       std::string(kTable300) + "void main() { c = vec4(arr[k].y, arr[k].wz, arr[k + 1].x); }\n"},
      {"constant matrix column", 300, EShLangFragment,
       std::string(kTable300) +
           "void main() { const mat2 m = mat2(1.0, 2.0, 3.0, 4.0); c = vec4(m[k][1], m[k].x, m[k]); }\n"},
      {"matrix table", 300, EShLangVertex,
       "#version 300 es\nuniform int k; const mat2 ms[2] = mat2[2](mat2(1.0), mat2(2.0));\n"
       "void main() { gl_Position = vec4(ms[k][1][0], ms[k][0].y, ms[k][1]); }\n"},
      {"structure table", 300, EShLangFragment,
       std::string(kTable300) + "void main() { c = vec4(s[k].f, s[k].g, s[k].g.y); }\n"},
      {"constructor over a run-time element", 300, EShLangFragment,
       std::string(kTable300) + "void main() { c = vec4(vec3(arr[k].xy, 0.5).zx, vec2(arr[k].w, 0.0)[1], 1.0); }\n"},
      {"matrix column by loop index", 100, EShLangFragment,
       "precision mediump float;\n"
       "void main() { const mat3 m = mat3(1.0); float t = 0.0;\n"
       "  for (int i = 0; i < 3; i++) t += m[i][1] + m[i].z;\n"
       "  gl_FragColor = vec4(t); }\n"},
      {"structure member matrix by loop index", 100, EShLangVertex,
       "struct T { mat2 m; vec2 o; };\n"
       "void main() { const T t = T(mat2(1.0), vec2(0.5)); vec2 acc = t.o;\n"
       "  for (int i = 0; i < 2; i++) acc += t.m[i].yx;\n"
       "  gl_Position = vec4(acc, 0.0, 1.0); }\n"},
      {"matrix column by uniform", 100, EShLangVertex,
       "uniform int k;\n"
       "void main() { const mat2 m = mat2(1.0, 10.0, 2.0, 20.0); gl_Position = vec4(m[k].y, m[k][0], 0.0, 1.0); }\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Compile(c.source.c_str(), c.stage, c.version).log, kClean);
  }
}

// A constant declared from a run-time element is no constant expression and
// is refused: a component is const-qualified without a value, a swizzle or a
// member is not const at all. Nothing picked from a constant can be assigned,
// and selections from constants still fold into constants.
TEST_F(GrammarRuntimeElement, ConstantsFromRuntimeElementsAreRefused) {
  const struct {
    const char* what;
    int version;
    const char* body;
    const char* reason;
  } refused[] = {
      {"constant index", 300, "const float x = arr[k][0];", "cannot assign to"},
      {"swizzle", 300, "const vec2 x = arr[k].xy;", "assigning non-constant to"},
      {"member", 300, "const float x = s[k].f;", "assigning non-constant to"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const std::string source = std::string(kTable300) + "void main() { " + c.body + " c = vec4(0.0); }\n";
    const std::string log = Compile(source.c_str(), EShLangFragment, c.version).log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_EQ(log.find("Cannot offset"), std::string::npos) << log;
  }
  // A part of a constant stays read-only however it is picked.
  for (const char* body : {"arr[k].x = 1.0;", "arr[k][0] = 1.0;", "s[k].g.y = 1.0;"}) {
    SCOPED_TRACE(body);
    const std::string source = std::string(kTable300) + "void main() { " + body + " c = vec4(0.0); }\n";
    const std::string log = Compile(source.c_str(), EShLangFragment, 300).log;
    EXPECT_NE(log.find("l-value required (can't modify a const)"), std::string::npos) << log;
  }
  // arr[2].z = 11, the column ms[1][1] = (0, 2), s[1].g.y = 6: all constant.
  const std::string folded =
      std::string(kTable300) +
      "void main() { const float x = arr[2].z; const vec2 y = ms[1][1]; const float z = s[1].g.y;\n"
      "  const float w[int(x) - 10] = float[1](y.y + z); c = vec4(x, y, w[0]); }\n";
  EXPECT_EQ(Compile(folded.c_str(), EShLangFragment, 300).log, kClean);
}

}  // namespace
