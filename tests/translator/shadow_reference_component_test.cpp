// The depth reference of a shadow lookup is a component of the coordinate:
// the third (z) for a 2D shadow sampler, whose coordinate is (s, t, ref); the
// fourth (w) for array and cube shadow samplers, whose third component is the
// layer or the direction's z.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_token_match.h"
#include "support/translator_fixture.h"

namespace {

class ShadowReference : public vxtest::TranslatorTest {};

TEST_F(ShadowReference, IsTheComponentAfterTheCoordinate) {
  const struct {
    const char* name;
    const char* declarations;
    const char* lookup;
    uint32_t opcode;
    uint32_t component;  // 2 z, 3 w
  } cases[] = {
      {"2D", "uniform sampler2DShadow s; uniform vec3 p;", "texture(s, p)", IL_OP_SAMPLE_C, 2},
      {"2D array", "uniform sampler2DArrayShadow s; uniform vec4 p;", "texture(s, p)", IL_OP_SAMPLE_C, 3},
      {"cube", "uniform samplerCubeShadow s; uniform vec4 p;", "texture(s, p)", IL_OP_SAMPLE_C, 3},
      {"2D array with gradients", "uniform sampler2DArrayShadow s; uniform vec4 p;",
       "textureGrad(s, p, vec2(0.5), vec2(0.25))", IL_OP_SAMPLE_C_G, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = std::string("#version 300 es\nprecision mediump float;\n") +
                               "precision mediump sampler2DShadow; precision mediump sampler2DArrayShadow;\n" +
                               "precision mediump samplerCubeShadow;\n" + c.declarations +
                               "\nout vec4 colour;\nvoid main() { colour = vec4(" + c.lookup + "); }\n";
    ASSERT_EQ(Compile(source.c_str(), EShLangFragment, 300), 1) << log;
    const KyvFunction* main = Function("main(");
    ASSERT_NE(main, nullptr);
    std::vector<vxtest::ILStatementView> statements;
    std::string error;
    ASSERT_TRUE(vxtest::DecodeILStatements(main->code, statements, error)) << error;
    int lookups = 0;
    for (const auto& st : statements) {
      if (st.opcode != c.opcode) continue;
      ++lookups;
      ASSERT_GE(st.srcs.size(), 2u) << vxtest::ILText(main->code);
      const vxtest::ILOperandView& coordinate = st.srcs[0];
      const vxtest::ILOperandView& reference = st.srcs[1];
      EXPECT_EQ(reference.number, coordinate.number);
      EXPECT_EQ(reference.type, coordinate.type);
      EXPECT_EQ(reference.component[0], c.component) << vxtest::ILText(main->code);
    }
    EXPECT_EQ(lookups, 1) << vxtest::ILText(main->code);
  }
}

}  // namespace
