// Profile and front-end limits from the target settings, and the parameter
// block that InitParams condenses from the panel and target settings.
#include "driver/compiler_params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Checks how target settings become a profile, front-end limits and, together with the panel
// settings, a condensed parameter block. The Profile tests go from Target through MakeProfile to
// MakeResourceLimits. The InitParams rules sit in a table: InitCases builds the records, and the
// Fills test zeroes the settings, runs a record's prepare callback, calls InitParams once and
// hands the result to the check callback.
_sh_target_settings_t Target(uint32_t selector) {
  _sh_target_settings_t t{};
  t.profileSelector = selector;
  return t;
}

// Selectors 1 to 4 have profiles of their own. The other values tried, 0, 7 and 0xFFFFFFFF, expect
// id 10, so an unknown selector ends in a default and not in an error.
TEST(Profile, SelectorPicksProfileId) {
  const struct {
    uint32_t selector;
    uint32_t id;
  } cases[] = {{1, 20}, {2, 21}, {3, 30}, {4, 40}, {0, 10}, {7, 10}, {0xFFFFFFFF, 10}};
  for (const auto& c : cases) {
    const sclProfile p = MakeProfile(Target(c.selector));
    EXPECT_EQ(p.profileId, c.id) << "selector " << c.selector;
    EXPECT_EQ(p.profileFlag, 1u);
  }
}

// The component limits are divided once, in MakeProfile: 63 / 4 gives 15 and 64 / 4 gives 16.
// MakeResourceLimits has to pass these on unchanged, because a second division would shrink them
// to 3 and 4.
TEST(Profile, CopiesLimitsAndDividesComponents) {
  _sh_target_settings_t t = Target(4);
  t.maxVertexAttribs = 16;
  t.maxVertexUniformVectors = 256;
  t.maxVaryingVectors = 15;
  t.maxFragmentUniformVectors = 224;
  t.maxVertexOutputComponents = 63;   // 15 vectors, integer division
  t.maxFragmentInputComponents = 64;  // 16 vectors
  t.minTexelOffset = -8;
  t.maxTexelOffset = 7;
  const sclProfile p = MakeProfile(t);
  EXPECT_EQ(p.maxVertexAttribs, 16u);
  EXPECT_EQ(p.maxVertexUniformVectors, 256u);
  EXPECT_EQ(p.maxVaryingVectors, 15u);
  EXPECT_EQ(p.maxFragmentUniformVectors, 224u);
  EXPECT_EQ(p.maxVertexOutputVectors, 15u);
  EXPECT_EQ(p.maxFragmentInputVectors, 16u);

  const ShImplementationConstants c = MakeResourceLimits(p);
  EXPECT_EQ(c.gl_MaxVertexAttribs, 16);
  EXPECT_EQ(c.gl_MaxVertexUniformVectors, 256);
  EXPECT_EQ(c.gl_MaxVaryingVectors, 15);
  EXPECT_EQ(c.gl_MaxFragmentUniformVectors, 224);
  EXPECT_EQ(c.gl_MaxVertexOutputVectors, 15);
  EXPECT_EQ(c.gl_MaxFragmentInputVectors, 16);
  EXPECT_EQ(c.gl_MinProgramTexelOffset, -8);
  EXPECT_EQ(c.gl_MaxProgramTexelOffset, 7);
}

// Target leaves the limits at zero, so the expected counts can only come from the selected
// profile. The combined count is the vertex units plus the 16 fragment units: 4 + 16 = 20 up to
// profile 21, 16 + 16 = 32 from profile 30.
TEST(Profile, FixedLimitsPerProfile) {
  const struct {
    uint32_t selector;  // gives profile 10, 20, 21, 30, 40
    int32_t vertexUnits, combinedUnits, drawBuffers;
  } cases[] = {{0, 4, 20, 1}, {1, 4, 20, 1}, {2, 4, 20, 4}, {3, 16, 32, 4}, {4, 16, 32, 8}};
  for (const auto& c : cases) {
    const ShImplementationConstants l = MakeResourceLimits(MakeProfile(Target(c.selector)));
    EXPECT_EQ(l.gl_MaxVertexTextureImageUnits, c.vertexUnits) << "selector " << c.selector;
    EXPECT_EQ(l.gl_MaxCombinedTextureImageUnits, c.combinedUnits) << "selector " << c.selector;
    EXPECT_EQ(l.gl_MaxTextureImageUnits, 16) << "selector " << c.selector;
    EXPECT_EQ(l.gl_MaxDrawBuffers, c.drawBuffers) << "selector " << c.selector;
  }
  const ShExtensionSupport e = MakeExtensionSupport();
  const int32_t* flags = &e.GL_OES_standard_derivatives;
  for (int i = 0; i < 7; ++i) EXPECT_EQ(flags[i], 1) << "extension " << i;
}

// These values hold before InitParams runs. A map entry of 8 lies outside the 0 to 7 that
// InitParams stores, so an untouched map can be told from a filled one.
TEST(CompilerParams, ConstructorDefaults) {
  const sclCompilerParams p;
  for (uint32_t m : p.drawBufferMap) EXPECT_EQ(m, 8u);
  EXPECT_EQ(p.positionVarying, 63u);
  EXPECT_EQ(p.positionToVarying, 0u);
  EXPECT_EQ(p.exportPointSize, 0u);
  EXPECT_EQ(p.languageVersion, 0);
  EXPECT_EQ(p.profileSelector, 0u);
  EXPECT_EQ(p.frontEndStageData, nullptr);
  EXPECT_EQ(p.cacheLogging, nullptr);
}

// One InitParams case: settings prepared from zero-filled records, then checked.
struct InitCase {
  // Becomes the suffix of the test's name, so it has to be unique within the table and made of
  // letters, digits and underscores, or GoogleTest rejects it.
  std::string name;
  uint32_t selector;
  int32_t languageVersion;
  std::function<void(_panelSettings_t&, _sh_target_settings_t&)> prepare;
  std::function<void(const sclCompilerParams&)> check;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// InitCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const InitCase& c, std::ostream* os) { *os << c.name; }

// Later-generation panel words, all distinct and non-zero except byte 300.
void FillLaterGenWords(_panelSettings_t& panel) {
  panel.vertexHighPrecision = 7;
  panel.precisionWords[0] = 21;
  // The zero matters: a 1 in this word forces both integer precision words to 3, which would hide
  // the choice that precisionWords[0] makes.
  panel.precisionWords[1] = 0;
  panel.precisionWords[2] = 23;
  panel.precisionWords[3] = 24;
  panel.extraPrecisionWord1 = 25;
  panel.extraPrecisionWord2 = 26;
  for (uint32_t i = 0; i < 5; ++i) panel.builtinPrecisionWords[i] = 11 + i;  // 320..336
  panel.laterGenWord = 0x144;
}

std::vector<InitCase> InitCases() {
  std::vector<InitCase> cases;
  cases.push_back({"MapAndPointSize", 0, 100, [](auto&, auto&) {},
                   [](const sclCompilerParams& p) {
                     for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(p.drawBufferMap[i], i);
                     EXPECT_EQ(p.exportPointSize, 1u);
                     EXPECT_EQ(p.positionVarying, 63u);
                     EXPECT_EQ(p.positionToVarying, 0u);
                     EXPECT_EQ(p.frontEndExtraFlag, 0u);
                   }});
  cases.push_back({"TargetGenerationIgnoresLaterGenPanelWords", 2, 100,
                   [](_panelSettings_t& panel, auto&) { FillLaterGenWords(panel); },
                   [](const sclCompilerParams& p) {
                     for (uint32_t w : p.precisionWords) EXPECT_EQ(w, 1u);
                     EXPECT_EQ(p.vertexHighPrecision, 1u);
                     EXPECT_EQ(p.intPrecisionWords[0], 3u);
                     EXPECT_EQ(p.intPrecisionWords[1], 3u);
                     for (uint32_t w : p.builtinPrecision) EXPECT_EQ(w, 0u);
                     EXPECT_EQ(p.laterGenWord, 0u);
                   }});
  // Selector 3 takes its words from the panel. The zero at index 1 has to arrive as a zero and not
  // turn into the fixed 1 that selector 2 gets for the same panel.
  cases.push_back({"LaterGenerationReadsPanelWords", 3, 100,
                   [](_panelSettings_t& panel, auto&) { FillLaterGenWords(panel); },
                   [](const sclCompilerParams& p) {
                     const uint32_t precision[6] = {21, 0, 23, 24, 25, 26};
                     for (int i = 0; i < 6; ++i) EXPECT_EQ(p.precisionWords[i], precision[i]) << i;
                     EXPECT_EQ(p.vertexHighPrecision, 7u);
                     EXPECT_EQ(p.intPrecisionWords[0], 3u);
                     EXPECT_EQ(p.intPrecisionWords[1], 3u);
                     // Bytes 320, 328, 324, 336, 332.
                     const uint32_t builtin[5] = {11, 13, 12, 15, 14};
                     // The slots do not follow panel order: 1 and 2 are exchanged, and so are 3
                     // and 4. Slot 1 gets panel word 2 with value 13, slot 3 gets panel word 4
                     // with value 15.
                     for (int i = 0; i < 5; ++i) EXPECT_EQ(p.builtinPrecision[i], builtin[i]) << i;
                     EXPECT_EQ(p.laterGenWord, 0x144u);
                   }});
  cases.push_back({"LaterGenerationIntPrecisionTwoWhenFirstWordZero", 3, 100,
                   [](_panelSettings_t& panel, auto&) {
                     FillLaterGenWords(panel);
                     // Has to come after the fill, which sets this word to 21. With words 0 and 1
                     // both zero, the integer precision drops from 3 to 2.
                     panel.precisionWords[0] = 0;
                   },
                   [](const sclCompilerParams& p) {
                     EXPECT_EQ(p.intPrecisionWords[0], 2u);
                     EXPECT_EQ(p.intPrecisionWords[1], 2u);
                   }});
  // Selector 3 shows the override best: its precisionWords[0] is zero, which would otherwise give
  // 2, and extraPrecisionWord2 is zero, yet the results are 3 and 1.
  for (uint32_t selector : {0u, 2u, 3u, 4u}) {
    cases.push_back({"Byte300ForcesPrecisionSelector" + std::to_string(selector), selector, 100,
                     [](_panelSettings_t& panel, auto&) {
                       panel.precisionWords[1] = 1;
                       panel.extraPrecisionWord2 = 0;
                     },
                     [](const sclCompilerParams& p) {
                       EXPECT_EQ(p.intPrecisionWords[0], 3u);
                       EXPECT_EQ(p.intPrecisionWords[1], 3u);
                       EXPECT_EQ(p.precisionWords[5], 1u);
                     }});
  }
  const struct {
    uint32_t selector, flags, switchWord, expected;
  } flagCases[] = {{4, 0x7, 1, 0x6}, {4, 0x7, 0, 0x7}, {3, 0x7, 1, 0x7}, {0, 0x5, 1, 0x5}};
  // In this table bit 0 is cleared only when selector 4 meets a switch of 1: 0x7 becomes 0x6. The
  // other rows keep their flags, also selector 0, where 0x5 stays 0x5.
  for (const auto& f : flagCases) {
    cases.push_back({"LaterGenFlagsSelector" + std::to_string(f.selector) + "Switch" +
                         std::to_string(f.switchWord),
                     f.selector, 100,
                     [f](_panelSettings_t& panel, auto&) {
                       panel.laterGenFlags = f.flags;
                       panel.laterGenSwitch = f.switchWord;
                     },
                     [f](const sclCompilerParams& p) { EXPECT_EQ(p.laterGenFlags, f.expected); }});
  }
  const struct {
    uint32_t selector, mode, laterGenMode, level;
  } modeCases[] = {{3, 0, 0, 0}, {3, 1, 1, 0}, {4, 2, 0, 1}, {4, 3, 0, 2},
                   {3, 4, 0, 3}, {4, 5, 0, 0}, {2, 3, 0, 0}, {0, 1, 0, 0}};
  // For selectors 3 and 4, mode 1 sets laterGenMode, while modes 2, 3 and 4 become levels 1, 2 and
  // 3. Mode 5 is past the range and gives 0 for both results, as do the modes tried with selectors
  // 0 and 2.
  for (const auto& m : modeCases) {
    cases.push_back({"ModeSelector" + std::to_string(m.selector) + "Mode" + std::to_string(m.mode),
                     m.selector, 100,
                     [m](_panelSettings_t& panel, auto&) { panel.laterGenMode = m.mode; },
                     [m](const sclCompilerParams& p) {
                       EXPECT_EQ(p.laterGenMode, m.laterGenMode);
                       EXPECT_EQ(p.laterGenModeLevel, m.level);
                     }});
  }
  // The target asks for integer support in both rounds, but language version 0 still gives 0; with
  // 300 the request goes through.
  for (int32_t version : {0, 300}) {
    cases.push_back({"IntegerSupportVersion" + std::to_string(version), 3, version,
                     [](auto&, _sh_target_settings_t& t) { t.integerSupport = 1; },
                     [version](const sclCompilerParams& p) {
                       EXPECT_EQ(p.integerSupport, version == 0 ? 0u : 1u);
                       EXPECT_EQ(p.languageVersion, version);
                     }});
  }
  static const char kVertexLog[] = "vs.log";
  static const char kFragmentLog[] = "fs.log";
  cases.push_back({"LoggingNeedsBit5", 0, 100,
                   [](_panelSettings_t& panel, auto&) {
                     // Every bit but the tested one is set, so a plain test for non-zero would
                     // fail here. The paths are passed on even while both flags are 0.
                     panel.logFlags = ~SH_PANEL_LOG_TO_FILES;
                     panel.dumpFlags = ~SH_PANEL_DUMP_SHADER_PAIRS;
                     panel.vertexLogPath = kVertexLog;
                     panel.fragmentLogPath = kFragmentLog;
                   },
                   [](const sclCompilerParams& p) {
                     EXPECT_EQ(p.logToFiles, 0u);
                     EXPECT_EQ(p.dumpShaderPairs, 0u);
                     EXPECT_EQ(p.vertexLogPath, kVertexLog);
                     EXPECT_EQ(p.fragmentLogPath, kFragmentLog);
                   }});
  cases.push_back({"LoggingBitsGiveFlagsOfOne", 0, 100,
                   [](_panelSettings_t& panel, auto&) {
                     panel.logFlags = SH_PANEL_LOG_TO_FILES;
                     panel.dumpFlags = SH_PANEL_DUMP_SHADER_PAIRS;
                   },
                   [](const sclCompilerParams& p) {
                     EXPECT_EQ(p.logToFiles, 1u);
                     EXPECT_EQ(p.dumpShaderPairs, 1u);
                   }});
  cases.push_back({"TargetWordsAndPanelWords", 1, 100,
                   [](_panelSettings_t& panel, _sh_target_settings_t& t) {
                     t.flags = 0x3;
                     t.maxVertexAttribs = 12;
                     t.maxVertexUniformVectors = 16;
                     t.vertexConstantCount = 20;
                     t.reserved24 = 99;
                     t.maxVaryingVectors = 28;
                     t.maxFragmentUniformVectors = 32;
                     t.fragmentConstantCount = 36;
                     t.maxDrawBuffers = 44;
                     t.frontEndTargetWord = 64;
                     panel.rotation = 160;
                     panel.binningLimit = 204;
                   },
                   [](const sclCompilerParams& p) {
                     EXPECT_EQ(p.profileSelector, 1u);
                     EXPECT_EQ(p.forceKillAfterTexFetch, 1u);
                     EXPECT_EQ(p.maxVertexAttribs, 12u);
                     EXPECT_EQ(p.maxVertexUniformVectors, 16u);
                     EXPECT_EQ(p.vertexConstantCount, 20u);
                     EXPECT_EQ(p.maxVaryingVectors, 28u);
                     EXPECT_EQ(p.maxFragmentUniformVectors, 32u);
                     EXPECT_EQ(p.fragmentConstantCount, 36u);
                     EXPECT_EQ(p.maxDrawBuffers, 44u);
                     EXPECT_EQ(p.frontEndTargetWord, 64u);
                     EXPECT_EQ(p.rotation, 160u);
                     EXPECT_EQ(p.binningLimit, 204u);
                   }});
  // The counterpart of flags 0x3 above, which gives 1: here 31 bits are set and bit 0 is clear, so
  // the result must be 0.
  cases.push_back({"ForceKillIsBitZeroOnly", 0, 100,
                   [](auto&, _sh_target_settings_t& t) { t.flags = 0xFFFFFFFE; },
                   [](const sclCompilerParams& p) { EXPECT_EQ(p.forceKillAfterTexFetch, 0u); }});
  return cases;
}

class InitParamsCases : public ::testing::TestWithParam<InitCase> {};

TEST_P(InitParamsCases, Fills) {
  const InitCase& c = GetParam();
  _panelSettings_t panel;
  std::memset(&panel, 0, sizeof panel);
  _sh_target_settings_t target = Target(c.selector);
  c.prepare(panel, target);
  // Puts the selector back after prepare, so the case's own value decides the generation even if
  // the callback changed it.
  target.profileSelector = c.selector;
  sclCompilerParams p;
  // Must precede the call: a version still at 0 would turn the integer support result to 0.
  p.languageVersion = c.languageVersion;
  InitParams(&p, nullptr, &panel, &target, nullptr, nullptr, nullptr);
  c.check(p);
}

INSTANTIATE_TEST_SUITE_P(Table, InitParamsCases, ::testing::ValuesIn(InitCases()),
                         [](const auto& info) { return info.param.name; });

// The request records are kept by address and not copied, so they must outlive any use of these
// pointers. The table cases pass null for all three and cannot show this.
TEST(CompilerParams, StoresRequestPointers) {
  _panelSettings_t panel;
  std::memset(&panel, 0, sizeof panel);
  _sh_target_settings_t target = Target(0);
  _tf_varyings_t tf{};
  _tf_limits_t limits{};
  _cached_shader_logging_t cache{};
  sclCompilerParams p;
  InitParams(&p, nullptr, &panel, &target, &tf, &limits, &cache);
  EXPECT_EQ(p.tfVaryings, &tf);
  EXPECT_EQ(p.tfLimits, &limits);
  EXPECT_EQ(p.cacheLogging, &cache);
}

}  // namespace
