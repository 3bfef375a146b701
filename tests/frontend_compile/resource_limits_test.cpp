// The stored resource limits, the extension switches and the extension
// preamble. Expected values are the floors and names of the limit and
// extension tables, in their index order.
#include <string>

#include "compile_fixture.h"

namespace compiletest {
namespace {

using FrontEndResourceLimits = FrontEndTest;

std::vector<int> StoredLimits() { return std::vector<int>(g_resourceLimits, g_resourceLimits + kResourceLimitCount); }

std::string SupportFlags() {
  std::string out;
  for (int i = 0; i < kExtensionCount; ++i) out += g_glslExtensionSupport[i] != 0 ? '1' : '0';
  return out;
}

TEST_F(FrontEndResourceLimits, WithoutRecordsTheFloorsAndNoExtension) {
  ShImplementationConstants high = {100, 200, 30, 4, 50, 60, 70, 8, 90, 100, -20, 20};
  Initialize(&high, &kAllExtensions);
  EXPECT_EQ(Initialize(nullptr, nullptr), 1);
  EXPECT_EQ(StoredLimits(), (std::vector<int>{8, 128, 8, 0, 8, 8, 16, 1, 16, 15, -8, 7}));
  EXPECT_EQ(SupportFlags(), "000000000");
  EXPECT_STREQ(GetExtensionDefs(), "\n");
}

// Each limit is at least its floor (compared as signed numbers); there is no
// upper bound.
TEST_F(FrontEndResourceLimits, GivenLimitsAreRaisedToTheirFloors) {
  ShImplementationConstants limits = {7, 1000, -1, -5, 8, 9, 0, 0, 17, 14, -16, 6};
  ASSERT_EQ(Initialize(&limits, nullptr), 1);
  EXPECT_EQ(StoredLimits(), (std::vector<int>{8, 1000, 8, 0, 8, 9, 16, 1, 17, 15, -8, 7}));

  limits.gl_MinProgramTexelOffset = -4;
  limits.gl_MaxProgramTexelOffset = 100000;
  Initialize(&limits, nullptr);
  EXPECT_EQ(g_resourceLimits[ELimitMinProgramTexelOffset], -4);
  EXPECT_EQ(g_resourceLimits[ELimitMaxProgramTexelOffset], 100000);
}

TEST_F(FrontEndResourceLimits, AllSwitchesGiveSevenDefinesInIndexOrder) {
  Initialize(nullptr, &kAllExtensions);
  EXPECT_EQ(SupportFlags(), "111111010");
  EXPECT_STREQ(GetExtensionDefs(),
               "#define GL_OES_standard_derivatives 1\n"
               "#define GL_OES_texture_3D 1\n"
               "#define GL_TVX_fog_blend 1\n"
               "#define GL_TVX_line_coord 1\n"
               "#define GL_OES_EGL_image_external 1\n"
               "#define TVX_EGL_image_external_layout_specifier 1\n"
               "#define GL_EXT_frag_depth 1\n"
               "\n");
}

// The switches lie in the record in another order than the extension indices.
TEST_F(FrontEndResourceLimits, EachSwitchSetsItsExtension) {
  const struct {
    int switchIndex;
    const char* flags;
    const char* name;
  } cases[] = {
      {0, "100000000", "GL_OES_standard_derivatives"},
      {1, "010000000", "GL_OES_texture_3D"},
      {2, "001000000", "GL_TVX_fog_blend"},
      {3, "000100000", "GL_TVX_line_coord"},
      {4, "000000010", "GL_EXT_frag_depth"},
      {5, "000010000", "GL_OES_EGL_image_external"},
      {6, "000001000", "TVX_EGL_image_external_layout_specifier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t switches[7] = {};
    switches[c.switchIndex] = -3;  // any non-zero value
    ShExtensionSupport support;
    std::memcpy(&support, switches, sizeof support);
    Initialize(nullptr, &support);
    EXPECT_EQ(SupportFlags(), c.flags);
    EXPECT_EQ(GetExtensionDefs(), std::string("#define ") + c.name + " 1\n\n");
  }
}

// The two extensions without a switch belong to the embedding code: a record
// keeps them, no record clears them.
TEST_F(FrontEndResourceLimits, FlagsWithoutASwitchSurviveAnotherInitialize) {
  Initialize(nullptr, &kAllExtensions);
  g_glslExtensionSupport[6] = 1;
  g_glslExtensionSupport[8] = 1;
  const ShExtensionSupport onlyTexture3D = {0, 1, 0, 0, 0, 0, 0};
  Initialize(nullptr, &onlyTexture3D);
  EXPECT_EQ(SupportFlags(), "010000101");
  EXPECT_STREQ(GetExtensionDefs(),
               "#define GL_OES_texture_3D 1\n"
               "#define GL_MEBA_frag_depth_vec4 1\n"
               "#define GL_MEBA_YUV_target 1\n"
               "\n");
  Initialize(nullptr, nullptr);
  EXPECT_EQ(SupportFlags(), "000000000");
}

TEST_F(FrontEndResourceLimits, InterfacePassesBothRecordsOnAndCleanupEmptiesThePreamble) {
  const ShImplementationConstants limits = {9, 129, 9, 1, 9, 9, 17, 2, 17, 16, -7, 8};
  EXPECT_EQ(ShSetResourceLimits(&limits, &kAllExtensions), 1);
  EXPECT_EQ(StoredLimits(), (std::vector<int>{9, 129, 9, 1, 9, 9, 17, 2, 17, 16, -7, 8}));
  EXPECT_EQ(SupportFlags(), "111111010");
  CleanupExtensionDefs();
  EXPECT_STREQ(GetExtensionDefs(), "");
  Initialize(nullptr, &kAllExtensions);
  EXPECT_EQ(ShFinalize(), 1);
  EXPECT_STREQ(GetExtensionDefs(), "");
}

}  // namespace
}  // namespace compiletest
