// Compiles one after another share the texture and derivative functions built
// by the first compile of each stage and version. A run of compiles that use,
// overload, misuse and ignore them must give each the result and info log it
// gets as the first compile of a fresh front end.
#include <string>
#include <vector>

#include "compile_fixture.h"

namespace compiletest {
namespace {

struct Step {
  const char* source;
  EShLanguage stage;
  int version;
};

const Step kSteps[] = {
    // A prototype that differs from a built-in only in its return type, next
    // to calls that declare standard functions on demand.
    {"#version 300 es\nprecision mediump float;\nuniform sampler2D s;\nout vec4 c;\n"
     "float texture(sampler2D t, vec2 p);\n"
     "void main(){ c = texture(s, vec2(abs(-0.5))) + textureLod(s, vec2(0.0), 1.0); }\n",
     EShLangFragment, 300},
    {"#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main(){ c = vec4(1.0); }\n", EShLangFragment,
     300},
    {"#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main(){ c = vec4(float(textureSize(1.0))); }\n",
     EShLangFragment, 300},
    {"uniform sampler2D s;\nvoid main(){ gl_Position = texture2DLod(s, vec2(0.5), 0.0) + vec4(sign(-1.0)); }\n",
     EShLangVertex, 100},
    {"precision mediump float;\nvoid main(){ gl_FragColor = vec4(dFdx(1.0)); }\n", EShLangFragment, 100},
    {"void main(){ gl_FragColor = vec4(1.0); }\n", EShLangFragment, 100},
};

Compiled CompileStep(const Step& step) { return Compile(step.source, step.stage, step.version); }

class FrontEndKeptFunctions : public FrontEndTest {
 protected:
  // The compile as the first one after the front end let go of everything it
  // keeps.
  static Compiled Fresh(const Step& step) {
    ShFinalize();
    Initialize(nullptr, nullptr);
    return CompileStep(step);
  }
};

TEST_F(FrontEndKeptFunctions, EachCompileOfARunMatchesAFreshOne) {
  std::vector<Compiled> fresh;
  for (const Step& step : kSteps) fresh.push_back(Fresh(step));

  // What the steps give, worked out by hand.
  EXPECT_EQ(fresh[0].result, 0);
  EXPECT_NE(fresh[0].log.find("overloaded functions must have the same return type"), std::string::npos)
      << fresh[0].log;
  EXPECT_EQ(fresh[1].result, 1) << fresh[1].log;
  EXPECT_EQ(fresh[2].result, 0);
  EXPECT_NE(fresh[2].log.find("no matching overloaded function found"), std::string::npos) << fresh[2].log;
  EXPECT_EQ(fresh[3].result, 1) << fresh[3].log;
  EXPECT_EQ(fresh[4].result, 0);
  EXPECT_NE(fresh[4].log.find("requires extension GL_OES_standard_derivatives to be enabled"), std::string::npos)
      << fresh[4].log;
  EXPECT_EQ(fresh[5].result, 1) << fresh[5].log;

  // Two rounds through kept functions, the second without any build.
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < fresh.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "round " << round << ", step " << i);
      const Compiled kept = CompileStep(kSteps[i]);
      EXPECT_EQ(kept.result, fresh[i].result);
      EXPECT_EQ(kept.log, fresh[i].log);
    }
  }
}

// A compile of each stage and version builds one set; ShFinalize lets go of
// them all, and the next compile builds its own again.
TEST_F(FrontEndKeptFunctions, FinalizeLetsGoOfTheSets) {
  ShFinalize();
  Initialize(nullptr, nullptr);
  EXPECT_EQ(KeptStageFunctionSets(), 0);
  CompileStep(kSteps[1]);
  CompileStep(kSteps[2]);
  EXPECT_EQ(KeptStageFunctionSets(), 1);
  CompileStep(kSteps[3]);
  CompileStep(kSteps[4]);
  EXPECT_EQ(KeptStageFunctionSets(), 3);
  // Other switches give the ES 1.00 fragment stage a set of its own.
  Initialize(nullptr, &kAllExtensions);
  CompileStep(kSteps[5]);
  EXPECT_EQ(KeptStageFunctionSets(), 4);
  ShFinalize();
  EXPECT_EQ(KeptStageFunctionSets(), 0);
  Initialize(nullptr, nullptr);
  EXPECT_EQ(CompileStep(kSteps[1]).result, 1);
  EXPECT_EQ(KeptStageFunctionSets(), 1);
}

}  // namespace
}  // namespace compiletest
