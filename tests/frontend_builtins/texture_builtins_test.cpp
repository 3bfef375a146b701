// The texture and derivative functions declared before parsing: the ES 1.00
// sets with their extension gates, the ES 3.00 sets and their operators, and
// how calls resolve to them through the parser's lookup.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "builtin_fixture.h"
#include "platform/pvx_test_hooks.h"
#include "support/log_capture.h"

namespace builtintest {
namespace {

// One expected declaration. Row order counts, because ExpectSet compares by index with the order
// in which the table lists its functions.
struct Overload {
  const char* mangled;
  int op;         // with every extension supported
  uint32_t mask;  // extension mask
  // Parameter names joined by single spaces, in the form ParamNames builds. Es100Fragment also
  // searches this text to recognize overloads with an explicit level of detail.
  const char* params;
};

// Each mask is the bit at the extension's index in g_glslExtensionSupport: index 0 gives 1, index
// 1 gives 2. ClosedGatesLeaveTheOperatorOut depends on this pairing.
constexpr uint32_t kDerivatives = 1;  // GL_OES_standard_derivatives
constexpr uint32_t kTexture3D = 2;    // GL_OES_texture_3D

// Rows stand in declaration order, and an overload with bias shares the operator of the one
// without. This vector has to be defined above kEs100Fragment, which is computed from it during
// static initialization.
const std::vector<Overload> kEs100Vertex = {
    {"texture2D(s21;vf2;", 193, 0, "sampler coord"},
    {"texture2D(s21;vf2;f1;", 193, 0, "sampler coord bias"},
    {"texture2DProj(s21;vf3;", 196, 0, "sampler coord"},
    {"texture2DProj(s21;vf3;f1;", 196, 0, "sampler coord bias"},
    {"texture2DProj(s21;vf4;", 196, 0, "sampler coord"},
    {"texture2DProj(s21;vf4;f1;", 196, 0, "sampler coord bias"},
    {"texture2DLod(s21;vf2;f1;", 199, 0, "sampler coord lod"},
    {"texture2DProjLod(s21;vf3;f1;", 210, 0, "sampler coord lod"},
    {"texture2DProjLod(s21;vf4;f1;", 210, 0, "sampler coord lod"},
    {"texture3D(s31;vf3;", 236, kTexture3D, "sampler coord"},
    {"texture3D(s31;vf3;f1;", 236, kTexture3D, "sampler coord bias"},
    {"texture3DProj(s31;vf4;", 239, kTexture3D, "sampler coord"},
    {"texture3DProj(s31;vf4;f1;", 239, kTexture3D, "sampler coord bias"},
    {"texture3DLod(s31;vf3;f1;", 240, kTexture3D, "sampler coord lod"},
    {"texture3DProjLod(s31;vf4;f1;", 241, kTexture3D, "sampler coord lod"},
    {"textureCube(sC1;vf3;", 251, 0, "sampler coord"},
    {"textureCube(sC1;vf3;f1;", 251, 0, "sampler coord bias"},
    {"textureCubeLod(sC1;vf3;f1;", 254, 0, "sampler coord lod"},
};

// The fragment set: the twelve derivatives, then the vertex rows without an
// explicit level of detail, in the same order.
std::vector<Overload> Es100Fragment() {
  std::vector<Overload> out = {
      {"dFdx(f1;", 116, kDerivatives, "p"},  {"dFdy(f1;", 117, kDerivatives, "p"},
      {"fwidth(f1;", 118, kDerivatives, "p"}, {"dFdx(vf2;", 116, kDerivatives, "p"},
      {"dFdy(vf2;", 117, kDerivatives, "p"},  {"fwidth(vf2;", 118, kDerivatives, "p"},
      {"dFdx(vf3;", 116, kDerivatives, "p"},  {"dFdy(vf3;", 117, kDerivatives, "p"},
      {"fwidth(vf3;", 118, kDerivatives, "p"}, {"dFdx(vf4;", 116, kDerivatives, "p"},
      {"dFdy(vf4;", 117, kDerivatives, "p"},  {"fwidth(vf4;", 118, kDerivatives, "p"},
  };
  for (const Overload& o : kEs100Vertex) {
    // The test reads the parameter names, not the function name, where the spelling is "Lod" and
    // the case-sensitive search would miss it. It drops 6 of the 18 vertex rows.
    if (std::string(o.params).find("lod") == std::string::npos) out.push_back(o);
  }
  return out;
}
// Dynamic initialization within one source file runs in order of definition, so kEs100Vertex is
// already filled when this call reads it. Moving this line above that table would copy from an
// unconstructed vector.
const std::vector<Overload> kEs100Fragment = Es100Fragment();

// Joins the names for comparison with Overload::params. A parameter without a name becomes
// "(null)", so it shows up as a readable mismatch instead of a null dereference.
std::string ParamNames(const TFunction& f) {
  std::string out;
  for (int i = 0; i < f.getParamCount(); ++i) {
    if (i > 0) out += ' ';
    out += f.getParam(i).name != nullptr ? f.getParam(i).name->c_str() : "(null)";
  }
  return out;
}

// The declarations as the table lists them; closedMask is the extension mask
// whose operators a closed gate leaves 0.
void ExpectSet(const std::vector<const TFunction*>& declared, const std::vector<Overload>& expected,
               uint32_t closedMask) {
  // Guards the indexing below. A fatal assertion returns from this helper alone, so the calling
  // test carries on after a size mismatch.
  ASSERT_EQ(declared.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Overload& e = expected[i];
    const TFunction& f = *declared[i];
    SCOPED_TRACE(e.mangled);
    EXPECT_EQ(f.getMangledName(), e.mangled);
    // With closedMask 2, texture3D (mask 2) must have operator 0 while texture2D (mask 0) keeps
    // 193. With closedMask 0 the condition is false for all rows and the listed operators are
    // expected as they stand.
    EXPECT_EQ(f.getBuiltInOp(), (e.mask & closedMask) != 0 ? 0 : e.op);
    EXPECT_EQ(f.getExtensionMask(), e.mask);
    EXPECT_EQ(ParamNames(f), e.params);
    EXPECT_FALSE(f.isDefined());
    const TType& r = f.getReturnType();
    // The derivative rows use 116 to 118 and the texture rows start at 193, so 178, the lowest ES
    // 3.00 texture operator, separates them. The expected operator is used because the declared
    // one may be 0 behind a closed gate.
    const bool derivative = e.op < 178;
    EXPECT_EQ(r.getBasicType(), EbtFloat);
    // A derivative returns a value as wide as its argument, so dFdx(vf3; gives size 3. The ES 1.00
    // texture functions return four components.
    EXPECT_EQ(r.getNominalSize(), derivative ? f.getParam(0).type->getNominalSize() : 4);
    EXPECT_EQ(r.getQualifier(), EvqTemporary);
    EXPECT_EQ(r.getPrecision(), EbpUndefined);
    for (int p = 0; p < f.getParamCount(); ++p) {
      const TType& t = *f.getParam(p).type;
      EXPECT_EQ(t.getQualifier(), EvqIn);
      EXPECT_EQ(t.getPrecision(), EbpUndefined);
      EXPECT_EQ(t.getColumnSize(), 1);
      EXPECT_EQ(t.getLocationId(), -1);
    }
  }
}

// --- ES 1.00 -----------------------------------------------------------------

using BuiltinFunctionEs100 = BuiltinFunctionTest;

// Passing 0 as the closed mask makes ExpectSet require the real operator in every row, gated ones
// included. The push and pop bracket the second compile, whose functions are compared before the
// pop.
TEST_F(BuiltinFunctionEs100, SetsInTableOrderWithEveryExtension) {
  SetExtensionSupport(true);
  Compile(EShLangVertex, 100);
  ExpectSet(Functions(), kEs100Vertex, 0);
  GetGlobalPoolAllocator().push();
  Compile(EShLangFragment, 100);
  ExpectSet(Functions(), kEs100Fragment, 0);
  GetGlobalPoolAllocator().pop();
  // 12 derivatives plus the 12 vertex rows left after the 6 with lod are dropped. This pins the
  // computed table itself, which would otherwise be trusted to be complete.
  EXPECT_EQ(kEs100Fragment.size(), 24u);
}

// A closed gate keeps the declaration and its mask and withholds the operator.
TEST_F(BuiltinFunctionEs100, ClosedGatesLeaveTheOperatorOut) {
  const struct {
    const char* what;
    // An index into g_glslExtensionSupport, whereas closed below is the matching bit: flag 1 goes
    // with kTexture3D (2), flag 0 with kDerivatives (1). The two must be changed together.
    int flag;  // the one extension flag left clear
    EShLanguage stage;
    const std::vector<Overload>* expected;
    uint32_t closed;
  } cases[] = {
      {"vertex without 3D textures", 1, EShLangVertex, &kEs100Vertex, kTexture3D},
      {"fragment without 3D textures", 1, EShLangFragment, &kEs100Fragment, kTexture3D},
      {"fragment without derivatives", 0, EShLangFragment, &kEs100Fragment, kDerivatives},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GetGlobalPoolAllocator().push();
    // Turning everything on again first restores the flag cleared by the previous case, so one
    // gate is closed at a time. Both writes must precede Compile, since the flags decide the
    // operators while the functions are being declared.
    SetExtensionSupport(true);
    g_glslExtensionSupport[c.flag] = 0;
    Compile(c.stage, 100);
    ExpectSet(Functions(), *c.expected, c.closed);
    GetGlobalPoolAllocator().pop();
  }
}

// Extension support is left as the fixture provides it. The last expectation relies on that:
// texture3D must have been declared while its extension was unsupported.
TEST_F(BuiltinFunctionEs100, CallsResolveToTheirOverloads) {
  Compile(EShLangVertex, 100);
  bool builtIn = false;
  // The bias overload resolves in a vertex shader too, and with the same operator as the call
  // without bias.
  const TFunction* biased = Resolve("texture2D", {Scalar(EbtSampler2D), Vec(EbtFloat, 2), Scalar(EbtFloat)}, &builtIn);
  ASSERT_NE(biased, nullptr);
  EXPECT_EQ(biased->getBuiltInOp(), 193);
  EXPECT_TRUE(builtIn);
  // External and YUV samplers share the sampler2D code.
  for (TBasicType sampler : {EbtSamplerExternalOES, EbtSampler2D709Y2R, EbtSamplerExternalNV12}) {
    // Comparing pointers shows that these samplers reach the very declaration made for sampler2D,
    // not a separate one with equal properties.
    EXPECT_EQ(Resolve("texture2D", {Scalar(sampler), Vec(EbtFloat, 2)}),
              InLevel0("texture2D(s21;vf2;"))
        << sampler;
  }
  // An empty log here means that the error searched for below can only come from the texture3D
  // call.
  EXPECT_EQ(Log(), "");

  // The 3D functions need their extension enabled, supported or not.
  EXPECT_EQ(Resolve("texture3D", {Scalar(EbtSampler3D), Vec(EbtFloat, 3)}), nullptr);
  EXPECT_NE(Log().find("'texture3D' : requires extension GL_OES_texture_3D to be enabled"), std::string::npos)
      << Log();
  // Enabling takes two writes: the extension's bit in the mask and the entry at its index, 1, in
  // the behavior array.
  context->enabledExtensions |= kTexture3D;
  context->extensionBehavior[1] = 2;
  const TFunction* texture3D = Resolve("texture3D", {Scalar(EbtSampler3D), Vec(EbtFloat, 3)});
  ASSERT_NE(texture3D, nullptr);
  // The operator was settled at declaration. Enabling the extension afterwards makes the call
  // resolve but does not fill the operator in.
  EXPECT_EQ(texture3D->getBuiltInOp(), 0);  // declared without the extension's support
}

TEST_F(BuiltinFunctionEs100, FragmentStageHasNoExplicitLod) {
  // With all extensions supported, a failed lookup below cannot be put down to a closed gate.
  SetExtensionSupport(true);
  Compile(EShLangFragment, 100);
  const size_t before = Level0Size();
  for (const char* name : {"texture2DLod", "texture2DProjLod", "textureCubeLod"}) {
    SCOPED_TRACE(name);
    // Without this, the message left by the previous name would satisfy the search for the current
    // one.
    sink.info.erase();
    // Sampler and coordinate are picked to match real vertex overloads, such as
    // texture2DProjLod(s21;vf3;f1;. The lookup therefore fails because of the stage and not
    // because of wrong arguments.
    const TBasicType sampler = std::string(name) == "textureCubeLod" ? EbtSamplerCube : EbtSampler2D;
    const int coord = std::string(name) == "texture2DLod" ? 2 : 3;
    EXPECT_EQ(Resolve(name, {Scalar(sampler), Vec(EbtFloat, coord), Scalar(EbtFloat)}), nullptr);
    EXPECT_NE(Log().find("no matching overloaded function found"), std::string::npos) << Log();
  }
  // Nor does the lazy library declare one.
  EXPECT_EQ(Level0Size(), before);
}

// A name the pool cannot supply drops that overload alone.
TEST_F(BuiltinFunctionEs100, OverloadWithoutNameIsLeftOut) {
  // The table is built by hand instead of through Compile, so that the table and its level exist
  // before the failure is armed and the failing allocation falls inside InitVertexFunctions.
  table = new TSymbolTable;
  table->push();
  TPoolAllocator& pool = GetGlobalPoolAllocator();
  pool.push();      // the next allocation needs a page ...
  pool.flushMem();  // ... and no free page is left to take
  vxtest::LogCapture log;
  // Fails the first allocation after this point, which the steps above arrange to be the page for
  // the first overload's name. The hook is reset right after the declarations, before the checks
  // below allocate anything.
  pvx::FailNthAllocation(1);
  InitVertexFunctions(*table);
  pvx::FailNthAllocation(0);
  // 17 of the 18 rows remain. The missing one is the first row, and its neighbor with bias,
  // declared next, is present, so declaring goes on after the failure.
  EXPECT_EQ(Level0Size(), kEs100Vertex.size() - 1);
  EXPECT_EQ(InLevel0("texture2D(s21;vf2;"), nullptr);
  EXPECT_NE(InLevel0("texture2D(s21;vf2;f1;"), nullptr);
  for (const TFunction* f : Functions()) {
    EXPECT_NE(f->getNamePointer(), nullptr);
  }
  bool logged = false;
  // The lines are combined with OR, so the message may appear anywhere among other captured
  // output.
  for (const auto& line : log.lines()) logged |= line.message == std::string("Could not allocate pool memory for a TString");
  EXPECT_TRUE(logged);
  pool.pop();
}

// --- ES 3.00 -----------------------------------------------------------------

using BuiltinFunctionEs300 = BuiltinFunctionTest;

// Tells a bias overload by the name of its last parameter, since a trailing float alone could also
// be a lod. The count is tested first so that an empty parameter list never leads to index -1.
bool HasBias(const TFunction& f) {
  const int n = f.getParamCount();
  return n > 0 && f.getParam(n - 1).name != nullptr && *f.getParam(n - 1).name == "bias";
}

TEST_F(BuiltinFunctionEs300, SetsCoverTheTextureOperatorRange) {
  Compile(EShLangVertex, 300);
  const std::vector<const TFunction*> vertex = Functions();
  // 167 calls without bias plus 45 overloads with it. The later checks index this vector, so a
  // wrong size stops the test here.
  ASSERT_EQ(vertex.size(), 212u);
  std::set<int> ops;
  int calls = 0;
  for (const TFunction* f : vertex) {
    ops.insert(f->getBuiltInOp());
    EXPECT_EQ(f->getExtensionMask(), 0u) << f->getMangledName();
    if (!HasBias(*f)) ++calls;
  }
  EXPECT_EQ(calls, 167);
  // The range 178 to 329 holds 152 values. With 149 distinct operators and 257 to 259 absent, each
  // of the other values in the range must be in use.
  EXPECT_EQ(ops.size(), 149u);
  EXPECT_EQ(*ops.begin(), 178);
  EXPECT_EQ(*ops.rbegin(), 329);
  for (int unused : {257, 258, 259}) EXPECT_EQ(ops.count(unused), 0u) << unused;

  // Every overload with bias follows its overload without, with the same
  // operator and result.
  for (size_t i = 0; i < vertex.size(); ++i) {
    if (!HasBias(*vertex[i])) continue;
    // At index 0 the subtraction below would wrap around, so a bias overload in first place ends
    // the test.
    ASSERT_GT(i, 0u);
    const TFunction& plain = *vertex[i - 1];
    SCOPED_TRACE(vertex[i]->getMangledName());
    // The bias adds one float at the end of the signature: "texture(s21;vf2;" is followed by
    // "texture(s21;vf2;f1;".
    EXPECT_EQ(vertex[i]->getMangledName(), plain.getMangledName() + "f1;");
    EXPECT_EQ(vertex[i]->getBuiltInOp(), plain.getBuiltInOp());
    EXPECT_EQ(vertex[i]->getReturnType(), plain.getReturnType());
  }

  // The fragment set: the twelve derivatives, then the vertex set unchanged.
  GetGlobalPoolAllocator().push();
  SetExtensionSupport(false);  // no gate in ES 3.00
  Compile(EShLangFragment, 300);
  const std::vector<const TFunction*> fragment = Functions();
  ASSERT_EQ(fragment.size(), 224u);
  const char* derivatives[] = {"dFdx(f1;",  "dFdy(f1;",  "fwidth(f1;",  "dFdx(vf2;", "dFdy(vf2;", "fwidth(vf2;",
                               "dFdx(vf3;", "dFdy(vf3;", "fwidth(vf3;", "dFdx(vf4;", "dFdy(vf4;", "fwidth(vf4;"};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(fragment[i]->getMangledName(), derivatives[i]);
    // The names cycle through dFdx, dFdy and fwidth for each argument size. Index 4 is dFdy(vf2;
    // and gives 116 + 1 = 117.
    EXPECT_EQ(fragment[i]->getBuiltInOp(), 116 + i % 3);
    EXPECT_EQ(fragment[i]->getExtensionMask(), 0u);
  }
  for (size_t i = 0; i < vertex.size(); ++i) {
    // The 12 derivatives shift the shared part, so vertex function 0 is found at fragment index
    // 12.
    EXPECT_EQ(fragment[12 + i]->getMangledName(), vertex[i]->getMangledName());
    EXPECT_EQ(fragment[12 + i]->getBuiltInOp(), vertex[i]->getBuiltInOp());
  }
  GetGlobalPoolAllocator().pop();
}

// The first calls of the table, in order: textureSize over the fifteen
// samplers, then texture, whose sampler2DArrayShadow call has a bias overload
// too.
TEST_F(BuiltinFunctionEs300, DeclarationOrderFollowsTheTable) {
  Compile(EShLangVertex, 300);
  const std::vector<const TFunction*> f = Functions();
  const char* expected[] = {
      "textureSize(s21;i1;",   "textureSize(is21;i1;",  "textureSize(us21;i1;",  "textureSize(s31;i1;",
      "textureSize(is31;i1;",  "textureSize(us31;i1;",  "textureSize(sC1;i1;",   "textureSize(isC1;i1;",
      "textureSize(usC1;i1;",  "textureSize(sS21;i1;",  "textureSize(sSC1;i1;",  "textureSize(s2A1;i1;",
      "textureSize(is2A1;i1;", "textureSize(us2A1;i1;", "textureSize(s2SA1;i1;", "texture(s21;vf2;",
      "texture(s21;vf2;f1;",
  };
  ASSERT_GE(f.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(f[i]->getMangledName(), expected[i]);
    if (i < 15) {
      // textureSize has one operator per sampler, numbered in sampler order: index 6, samplerCube,
      // has 184 and index 14, sampler2DArrayShadow, has 192.
      EXPECT_EQ(f[i]->getBuiltInOp(), static_cast<int>(178 + i));
    }
  }
  // Fifteen textureSize entries come first. The texture overloads follow in pairs, so the last of
  // the fifteen samplers starts after 14 * 2 = 28 of them.
  EXPECT_EQ(f[15 + 28]->getMangledName(), "texture(s2SA1;vf4;");
  EXPECT_EQ(f[15 + 29]->getMangledName(), "texture(s2SA1;vf4;f1;");
  // textureProj: the 2D samplers with vec3 first, then vec4 for them, the 3D
  // samplers and sampler2DShadow.
  std::vector<std::string> proj;
  for (const TFunction* fn : f) {
    // Bias overloads are skipped to keep the expected list to the ten distinct coordinate forms.
    // Their position behind the plain form is checked in the operator range test.
    if (fn->getName() == "textureProj" && !HasBias(*fn)) proj.push_back(fn->getMangledName().c_str());
  }
  const std::vector<std::string> expectedProj = {
      "textureProj(s21;vf3;",  "textureProj(is21;vf3;", "textureProj(us21;vf3;", "textureProj(s21;vf4;",
      "textureProj(is21;vf4;", "textureProj(us21;vf4;", "textureProj(s31;vf4;",  "textureProj(is31;vf4;",
      "textureProj(us31;vf4;", "textureProj(sS21;vf4;",
  };
  EXPECT_EQ(proj, expectedProj);
}

// A call written as argument types, with the operator and result it should resolve to. When op is
// 0 the two result fields are not read.
struct TextureCall {
  const char* name;
  std::vector<TType> args;
  int op;  // 0: no such overload
  TBasicType result;
  int resultSize;
};

TEST_F(BuiltinFunctionEs300, CallsResolveWithOperatorAndResult) {
  const TType f1 = Scalar(EbtFloat), i1 = Scalar(EbtInt);
  const TType v2 = Vec(EbtFloat, 2), v3 = Vec(EbtFloat, 3), v4 = Vec(EbtFloat, 4);
  const TType iv2 = Vec(EbtInt, 2), iv3 = Vec(EbtInt, 3);
  // Argument order matters in these rows: an offset comes before a bias but after a lod or the
  // gradients. Integer samplers return integer vectors, and shadow samplers return a single float.
  const TextureCall cases[] = {
      {"textureProj", {Scalar(EbtISampler2D), v3, f1}, 197, EbtInt, 4},
      {"textureProj", {Scalar(EbtISampler2D), v3}, 197, EbtInt, 4},
      {"textureProjOffset", {Scalar(EbtUSampler3D), v4, iv3, f1}, 262, EbtUInt, 4},
      {"textureProjOffset", {Scalar(EbtUSampler3D), v4, iv3}, 262, EbtUInt, 4},
      {"textureSize", {Scalar(EbtSamplerCube), i1}, 184, EbtInt, 2},
      {"textureSize", {Scalar(EbtSampler2DArrayShadow), i1}, 192, EbtInt, 3},
      {"textureSize", {Scalar(EbtSampler3D), i1}, 181, EbtInt, 3},
      {"texture", {Scalar(EbtSamplerCubeShadow), v4}, 230, EbtFloat, 1},
      {"texture", {Scalar(EbtSampler2DArrayShadow), v4, f1}, 231, EbtFloat, 1},
      {"texture", {Scalar(EbtSampler2D), v2, f1}, 193, EbtFloat, 4},  // bias in a vertex shader
      {"texture", {Scalar(EbtSamplerExternalOES), v2}, 193, EbtFloat, 4},
      {"textureOffset", {Scalar(EbtSampler2DArray), v3, iv2, f1}, 205, EbtFloat, 4},
      {"textureLod", {Scalar(EbtUSamplerCube), v3, f1}, 256, EbtUInt, 4},
      {"textureLodOffset", {Scalar(EbtSampler2DShadow), v3, f1, iv2}, 270, EbtFloat, 1},
      {"textureProjLod", {Scalar(EbtSampler2D), v3, f1}, 210, EbtFloat, 4},
      {"textureProjLodOffset", {Scalar(EbtSampler2DShadow), v4, f1, iv2}, 277, EbtFloat, 1},
      {"texelFetch", {Scalar(EbtISampler2DArray), iv3, i1}, 282, EbtInt, 4},
      {"texelFetchOffset", {Scalar(EbtUSampler3D), iv3, i1, iv3}, 286, EbtUInt, 4},
      {"textureGrad", {Scalar(EbtSamplerCubeShadow), v4, v3, v3}, 296, EbtFloat, 1},
      {"textureGrad", {Scalar(EbtISampler2D), v2, v2, v2}, 290, EbtInt, 4},
      {"textureGradOffset", {Scalar(EbtSampler2DArrayShadow), v4, v2, v2, iv2}, 311, EbtFloat, 1},
      {"textureProjGrad", {Scalar(EbtSampler2D), v4, v2, v2}, 324, EbtFloat, 4},
      {"textureProjGradOffset", {Scalar(EbtUSampler3D), v4, v3, v3, iv3}, 321, EbtUInt, 4},
      // Not declared for these samplers.
      {"texelFetch", {Scalar(EbtSamplerCube), iv3, i1}, 0, EbtVoid, 0},
      {"texelFetch", {Scalar(EbtISamplerCube), iv3, i1}, 0, EbtVoid, 0},
      {"texelFetch", {Scalar(EbtSampler2DShadow), iv2, i1}, 0, EbtVoid, 0},
      {"texelFetch", {Scalar(EbtSamplerCubeShadow), iv3, i1}, 0, EbtVoid, 0},
      {"texelFetch", {Scalar(EbtSampler2DArrayShadow), iv3, i1}, 0, EbtVoid, 0},
      {"textureLod", {Scalar(EbtSampler2DArrayShadow), v4, f1}, 0, EbtVoid, 0},
      {"textureLod", {Scalar(EbtSamplerCubeShadow), v4, f1}, 0, EbtVoid, 0},
      {"textureProj", {Scalar(EbtSampler2DArray), v4}, 0, EbtVoid, 0},
      {"textureProj", {Scalar(EbtSampler3D), v3}, 0, EbtVoid, 0},
      {"textureOffset", {Scalar(EbtSamplerCube), v3, iv3}, 0, EbtVoid, 0},
      {"textureGradOffset", {Scalar(EbtSamplerCubeShadow), v4, v3, v3, iv3}, 0, EbtVoid, 0},
      {"textureLod", {Scalar(EbtSampler2D), v2, f1, f1}, 0, EbtVoid, 0},
  };
  Compile(EShLangVertex, 300);
  for (const TextureCall& c : cases) {
    // The call is built first so that its mangled name can label failures, then passed to
    // findFunction directly.
    TFunction* call = Call(c.name, c.args);
    SCOPED_TRACE(call->getMangledName());
    // Clears the previous case's errors, so a rejected call has to produce its own message.
    sink.info.erase();
    const TFunction* f = context->findFunction(3, call, nullptr);
    if (c.op == 0) {
      EXPECT_EQ(f, nullptr);
      EXPECT_NE(Log().find("no matching overloaded function found"), std::string::npos) << Log();
      continue;
    }
    // Fatal, because the checks below dereference the result.
    ASSERT_NE(f, nullptr) << Log();
    EXPECT_EQ(f->getBuiltInOp(), c.op);
    EXPECT_EQ(f->getReturnType().getBasicType(), c.result);
    EXPECT_EQ(f->getReturnType().getNominalSize(), c.resultSize);
    EXPECT_EQ(f->getReturnType().getQualifier(), EvqTemporary);
    EXPECT_EQ(f->getReturnType().getPrecision(), EbpUndefined);
  }
}

TEST_F(BuiltinFunctionEs300, ParameterNamesAndTypes) {
  // The fragment stage is used because fwidth is not declared for vertex shaders, while the
  // texture functions are the same in both.
  Compile(EShLangFragment, 300);
  const struct {
    const char* mangled;
    const char* params;
  } cases[] = {
      {"textureGradOffset(s2SA1;vf4;vf2;vf2;vi2;", "sampler coord dx dy offset"},
      {"textureProjLodOffset(s21;vf3;f1;vi2;", "sampler coord lod offset"},
      {"texelFetchOffset(us2A1;vi3;i1;vi2;", "sampler coord lod offset"},
      {"textureOffset(is31;vf3;vi3;f1;", "sampler coord offset bias"},
      {"textureSize(usC1;i1;", "sampler lod"},
      {"fwidth(vf3;", "p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mangled);
    // Looks up the exact mangled name without going through call resolution, so the names are read
    // from the intended overload.
    const TFunction* f = InLevel0(c.mangled);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ParamNames(*f), c.params);
    for (int p = 0; p < f->getParamCount(); ++p) {
      EXPECT_EQ(f->getParam(p).type->getQualifier(), EvqIn);
      EXPECT_EQ(f->getParam(p).type->getPrecision(), EbpUndefined);
    }
  }
}

}  // namespace
}  // namespace builtintest
