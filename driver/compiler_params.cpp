#include "driver/compiler_params.h"

#include "platform/pvx.h"

sclProfile MakeProfile(const _sh_target_settings_t& target) {
  sclProfile p{};
  switch (target.profileSelector) {
    case 1: p.profileId = SCL_PROFILE_ZENTHO_1; break;
    case 2: p.profileId = SCL_PROFILE_ZENTHO_2; break;
    case 3: p.profileId = SCL_PROFILE_TOLVI_55; break;
    case 4: p.profileId = SCL_PROFILE_TOLVI_100; break;
    default: p.profileId = SCL_PROFILE_DEFAULT; break;
  }
  p.profileFlag = 1;
  p.maxVaryingVectors = target.maxVaryingVectors;
  p.maxVertexAttribs = target.maxVertexAttribs;
  // The target gives components; the front end counts vectors.
  p.maxVertexOutputVectors = target.maxVertexOutputComponents >> 2;
  p.maxFragmentInputVectors = target.maxFragmentInputComponents >> 2;
  p.minTexelOffset = target.minTexelOffset;
  p.maxTexelOffset = target.maxTexelOffset;
  p.maxVertexUniformVectors = target.maxVertexUniformVectors;
  p.maxFragmentUniformVectors = target.maxFragmentUniformVectors;
  return p;
}

ShImplementationConstants MakeResourceLimits(const sclProfile& profile) {
  const uint32_t id = profile.profileId;
  const bool zentho = id == SCL_PROFILE_DEFAULT || id == SCL_PROFILE_ZENTHO_1 ||
                      id == SCL_PROFILE_ZENTHO_2;
  int32_t drawBuffers = 1;
  if (id == SCL_PROFILE_ZENTHO_2 || id == SCL_PROFILE_TOLVI_55) drawBuffers = 4;
  if (id == SCL_PROFILE_TOLVI_100) drawBuffers = 8;

  ShImplementationConstants c{};
  // The front end raises out-of-range values to its floors.
  c.gl_MaxVertexAttribs = static_cast<int32_t>(profile.maxVertexAttribs);
  c.gl_MaxVertexUniformVectors = static_cast<int32_t>(profile.maxVertexUniformVectors);
  c.gl_MaxVaryingVectors = static_cast<int32_t>(profile.maxVaryingVectors);
  c.gl_MaxVertexTextureImageUnits = zentho ? 4 : 16;
  c.gl_MaxCombinedTextureImageUnits = zentho ? 20 : 32;
  c.gl_MaxTextureImageUnits = 16;
  c.gl_MaxFragmentUniformVectors = static_cast<int32_t>(profile.maxFragmentUniformVectors);
  c.gl_MaxDrawBuffers = drawBuffers;
  c.gl_MaxVertexOutputVectors = static_cast<int32_t>(profile.maxVertexOutputVectors);
  c.gl_MaxFragmentInputVectors = static_cast<int32_t>(profile.maxFragmentInputVectors);
  c.gl_MinProgramTexelOffset = profile.minTexelOffset;
  c.gl_MaxProgramTexelOffset = profile.maxTexelOffset;
  return c;
}

ShExtensionSupport MakeExtensionSupport() { return ShExtensionSupport{1, 1, 1, 1, 1, 1, 1}; }

sclCompilerParams::sclCompilerParams() {
  os_memset(this, 0, sizeof *this);
  positionVarying = 63;
  for (uint32_t& m : drawBufferMap) m = kDrawBufferUnmapped;
}

void InitParams(sclCompilerParams* params, void* /*handle*/, const _panelSettings_t* panel,
                const _sh_target_settings_t* target, const _tf_varyings_t* tfVaryings,
                const _tf_limits_t* tfLimits, _cached_shader_logging_t* cacheLogging) {
  sclCompilerParams& p = *params;
  const uint32_t selector = target->profileSelector;
  const bool laterGen = IsLaterGenerationSelector(selector);

  p.profileSelector = selector;
  // GLSL ES 1.00 has no integer support, whatever the target asks for.
  p.integerSupport = p.languageVersion == 0 ? 0 : target->integerSupport;
  for (uint32_t i = 0; i < 8; ++i) p.drawBufferMap[i] = i;

  if (laterGen) {
    for (uint32_t i = 0; i < 4; ++i) p.precisionWords[i] = panel->precisionWords[i];
    p.precisionWords[4] = panel->extraPrecisionWord1;
    p.precisionWords[5] = panel->extraPrecisionWord2;
    p.vertexHighPrecision = panel->vertexHighPrecision;
    const uint32_t intPrecision = panel->precisionWords[0] != 0 ? 3 : 2;
    p.intPrecisionWords[0] = intPrecision;
    p.intPrecisionWords[1] = intPrecision;
    // Panel bytes 320, 328, 324, 336, 332, in this order.
    static constexpr uint32_t kBuiltinOrder[5] = {0, 2, 1, 4, 3};
    for (uint32_t i = 0; i < 5; ++i) p.builtinPrecision[i] = panel->builtinPrecisionWords[kBuiltinOrder[i]];
    p.laterGenWord = panel->laterGenWord;
  } else {
    for (uint32_t& w : p.precisionWords) w = 1;
    p.vertexHighPrecision = 1;
    p.intPrecisionWords[0] = 3;
    p.intPrecisionWords[1] = 3;
    for (uint32_t& w : p.builtinPrecision) w = 0;
    p.laterGenWord = 0;
  }
  if (panel->precisionWords[1] != 0) {
    p.intPrecisionWords[0] = 3;
    p.intPrecisionWords[1] = 3;
    p.precisionWords[5] = 1;
  }
  p.forceKillAfterTexFetch = (target->flags & SH_TARGET_FORCE_KILL_AFTER_TEX_FETCH) ? 1 : 0;

  p.vertexLogPath = panel->vertexLogPath;
  p.fragmentLogPath = panel->fragmentLogPath;
  p.logToFiles = (panel->logFlags & SH_PANEL_LOG_TO_FILES) ? 1 : 0;
  p.dumpShaderPairs = (panel->dumpFlags & SH_PANEL_DUMP_SHADER_PAIRS) ? 1 : 0;
  p.shaderPairPrefix = panel->shaderPairPrefix;
  p.shaderPairPath = panel->shaderPairPath;
  p.rotation = panel->rotation;
  p.binningLimit = panel->binningLimit;

  p.maxVertexAttribs = target->maxVertexAttribs;
  p.maxVertexUniformVectors = target->maxVertexUniformVectors;
  p.vertexConstantCount = target->vertexConstantCount;
  p.maxVaryingVectors = target->maxVaryingVectors;
  p.maxFragmentUniformVectors = target->maxFragmentUniformVectors;
  p.fragmentConstantCount = target->fragmentConstantCount;
  p.maxDrawBuffers = target->maxDrawBuffers;
  p.frontEndTargetWord = target->frontEndTargetWord;

  p.exportPointSize = 1;
  p.tfVaryings = tfVaryings;
  p.tfLimits = tfLimits;
  p.cacheLogging = cacheLogging;

  p.laterGenFlags = panel->laterGenFlags;
  if (selector == 4 && panel->laterGenSwitch != 0) p.laterGenFlags &= ~1u;
  if (laterGen) {
    const uint32_t mode = panel->laterGenMode;
    if (mode == 1) p.laterGenMode = 1;
    p.laterGenModeLevel = (mode >= 2 && mode <= 4) ? mode - 1 : 0;
  }
}
