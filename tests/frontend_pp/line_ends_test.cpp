// Where a line ends, through the token pump: a line comment continued by a
// backslash (ES 3.00 only, and only by a backslash that ends its line), and an
// unterminated string, whose line end still ends the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pp_pump.h"
#include "support/log_capture.h"

namespace {

using pptest::PumpHarness;

struct LineEndCase {
  const char* name;
  std::string source;
  std::string es300;  // handed over with language flag 1
  std::string es100;  // and with language flag 0
  std::vector<std::string> messages;  // the same for both
};

TEST(LineEnds, CommentsAndStrings) {
  const std::string shader =
      "#version 300 es\n"
      "out highp vec4 o;\n"
      "void main() {\n"
      "// see \\note\n"
      "highp float x = 1.0;\n"
      "o = vec4(x);\n"
      "}\n";
  const std::string shaderTokens =
      "out highp vec4 o ; void main ( ) { highp float x = 1.0 ; o = vec4 ( x ) ; }";
  const std::vector<LineEndCase> cases = {
      // A backslash inside the comment is comment text in both versions.
      {"backslash word in a shader", shader, shaderTokens, shaderTokens, {}},
      {"backslash then text", "// a \\ b\nfloat y;\nz __LINE__", "float y ; z 3",
       "float y ; z 3", {}},
      {"backslash then a blank", "// a \\ \nfloat y;\nz __LINE__", "float y ; z 3",
       "float y ; z 3", {}},
      // A backslash that ends the line continues the comment under ES 3.00;
      // the hidden line is still counted.
      {"backslash at the line end", "// a \\\nfloat y;\nz __LINE__", "z 3", "float y ; z 3", {}},
      {"backslash before CR LF", "// a \\\r\nfloat y;\r\nz __LINE__", "z 3", "float y ; z 3", {}},
      {"backslash before a lone CR", "// a \\\rfloat y;\rz __LINE__", "z 3", "float y ; z 3", {}},
      {"two backslashes at the line end", "// a \\\\\nfloat y;\nz __LINE__", "z 3",
       "float y ; z 3", {}},
      {"continued twice", "// a \\\nb \\\nc\nz __LINE__", "z 4", "b <undefined> c z 4", {}},
      {"continued to the end of input", "x // a \\\nfloat y;", "x", "x float y ;", {}},
      // An unterminated string: one report, and its line end ends the line, so
      // a group not compiled still finds its #endif.
      {"unterminated string in a skipped group", "#if 0\nsay \"hi\n#endif\nfloat x;", "float x ;",
       "float x ;", {"Premature end of line"}},
      {"unterminated string after a backslash", "#if 0\nsay \"hi\\\n#endif\nfloat x;",
       "float x ;", "float x ;", {"Premature end of line"}},
      {"unterminated string in a compiled line", "say \"hi\nfloat x = __LINE__;",
       "say <undefined> float x = 2 ;", "say <undefined> float x = 2 ;",
       {"Premature end of line"}},
  };
  for (const LineEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int language : {1, 0}) {
      SCOPED_TRACE(language);
      vxtest::LogCapture log;
      PumpHarness h(language);
      EXPECT_EQ(h.Run(c.source), language == 1 ? c.es300 : c.es100);
      EXPECT_EQ(h.Messages(), c.messages);
    }
  }
}

}  // namespace
