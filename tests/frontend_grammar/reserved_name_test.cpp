// Reserved names in whole compiles: a name that begins with "gl_" belongs to
// the built-ins and one that contains "__" is reserved (unless the option
// allows it), wherever a shader declares it: a global or local variable, a
// constant, a function, a parameter, a uniform block, its members and its
// instance. Each name is reported once, at its line.
#include <string>

#include "frontend_compile/compile_fixture.h"

namespace {

using ReservedNames = compiletest::FrontEndTest;
using compiletest::Compile;

std::string Reserved(int line, const char* name) {
  return "ERROR: 0:" + std::to_string(line) + ": '" + name + "' : reserved built-in name \n";
}

TEST_F(ReservedNames, EveryDeclaredNameIsChecked) {
  const char* source =
      "precision mediump float;\n"
      "uniform vec4 gl_u;\n"                              // 2
      "float a__b;\n"                                     // 3
      "void gl_f() {}\n"                                  // 4
      "float f(float gl_p) { return gl_p; }\n"            // 5
      "float g(float p__q[2]) { return p__q[0]; }\n"      // 6
      "const float gl_k = 1.0;\n"                         // 7
      "float a_b, g_l, _x_;\n"                            // 8: not reserved
      "void main() {\n"
      "  int gl_x;\n"                                     // 10
      "  gl_FragColor = vec4(0.0);\n"
      "}\n";
  EXPECT_EQ(Compile(source).log, Reserved(2, "gl_u") + Reserved(3, "a__b") + Reserved(4, "gl_f") +
                                     Reserved(5, "gl_p") + Reserved(6, "p__q") + Reserved(7, "gl_k") +
                                     Reserved(10, "gl_x") +
                                     "ERROR: 7 compilation errors.  No code generated.\n\n");
}

TEST_F(ReservedNames, UniformBlocks) {
  const char* source =
      "#version 300 es\nprecision mediump float;\n"
      "uniform gl_B { vec4 gl_m; };\n"           // 3: the member first, then the block
      "uniform B2 { vec4 m; } gl_i;\n"           // 4
      "uniform gl_B3 { vec4 n; } i3[2];\n"       // 5
      "uniform B4 { vec4 k; } gl_j[2];\n"        // 6
      "out vec4 o;\nvoid main() { o = vec4(0.0); }\n";
  EXPECT_EQ(Compile(source, EShLangFragment, 300).log,
            Reserved(3, "gl_m") + Reserved(3, "gl_B") + Reserved(4, "gl_i") + Reserved(5, "gl_B3") +
                Reserved(6, "gl_j") + "ERROR: 5 compilation errors.  No code generated.\n\n");
}

// The compile option that allows double underscores lets them through at any
// scope; "gl_" stays refused.
TEST_F(ReservedNames, DoubleUnderscoreOption) {
  const char* source = "float a__b;\nvoid main() {\n  float c__d;\n  float gl__e;\n}\n";
  ShHandle handle = ShConstructCompiler(EShLangFragment, 0);
  ShCompilerOptions options = compiletest::CheckOnly(100);
  options.allowDoubleUnderscore = 1;
  EXPECT_EQ(ShCompile(handle, &source, 1, &options), 0);
  EXPECT_EQ(std::string(ShGetInfoLog(handle)),
            Reserved(4, "gl__e") + "ERROR: 1 compilation errors.  No code generated.\n\n");
  ShDestruct(handle);
  EXPECT_EQ(Compile(source).log, Reserved(1, "a__b") + Reserved(3, "c__d") + Reserved(4, "gl__e") +
                                     "ERROR: 3 compilation errors.  No code generated.\n\n");
}

// Built-in names stay usable: reading and writing them is no declaration.
TEST_F(ReservedNames, BuiltInsAreStillUsed) {
  EXPECT_EQ(Compile("attribute vec4 p;\nvoid main() {\n  gl_Position = p;\n  gl_PointSize = 1.0;\n}\n",
                    EShLangVertex)
                .log,
            "No errors.  No code generation or linking was requested.\n");
}

}  // namespace
