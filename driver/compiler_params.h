// The profile the compiler state is made for, the front-end limits derived from
// it, and the parameter block of one compile, link or logging request, condensed
// from the driver's panel and target settings.
#pragma once

#include <stdint.h>

#include "include/driver_settings.h"
#include "include/glsl_resources.h"

// Profile ids.
enum : uint32_t {
  SCL_PROFILE_DEFAULT = 10,  // chip 50 revision 0
  SCL_PROFILE_ZENTHO_1 = 20,  // chip 50 revision 1
  SCL_PROFILE_ZENTHO_2 = 21,  // chip 50 revision 2
  SCL_PROFILE_TOLVI_55 = 30,  // chip 55
  SCL_PROFILE_TOLVI_100 = 40,  // chip 100
};

// Ten words, in this order.
struct sclProfile {
  uint32_t profileId;
  uint32_t profileFlag;  // always 1
  uint32_t maxVaryingVectors;
  uint32_t maxVertexAttribs;
  uint32_t maxVertexOutputVectors;
  uint32_t maxFragmentInputVectors;
  int32_t minTexelOffset;
  int32_t maxTexelOffset;
  uint32_t maxVertexUniformVectors;
  uint32_t maxFragmentUniformVectors;
};
static_assert(sizeof(sclProfile) == 40);

// The profile that `load_glsl_compiler` builds from the target settings.
sclProfile MakeProfile(const _sh_target_settings_t& target);

// The front end's resource limits for a profile, and its extension switches
// (all seven on).
ShImplementationConstants MakeResourceLimits(const sclProfile& profile);
ShExtensionSupport MakeExtensionSupport();

// Profile selectors 3 and 4 pick the later generation; every other selector the
// target generation.
inline bool IsLaterGenerationSelector(uint32_t selector) { return selector == 3 || selector == 4; }

// Value of a `drawBufferMap` entry that maps to no colour output.
inline constexpr uint32_t kDrawBufferUnmapped = 8;

// Parameters of one request, on the entry's stack. The constructor zeroes every
// field except the draw-buffer map (all unmapped) and `positionVarying` (63);
// every use runs `InitParams` right after it. Single-bit flags hold 0 or 1.
struct sclCompilerParams {
  sclCompilerParams();

  uint32_t positionToVarying;  // link: the fragment stage needs the window coordinate
  uint32_t positionVarying;    // link: the varying slot that carries it
  uint32_t builtinPrecision[5];
  uint32_t drawBufferMap[8];   // colour output per draw buffer, 8 unmapped
  uint32_t logToFiles;
  uint32_t dumpShaderPairs;
  const char* vertexLogPath;
  const char* fragmentLogPath;
  const char* shaderPairPrefix;
  const char* shaderPairPath;
  void* frontEndStageData;     // set by the compile entry after InitParams
  _cached_shader_logging_t* cacheLogging;
  uint32_t precisionWords[6];
  uint32_t vertexHighPrecision;
  uint32_t forceKillAfterTexFetch;
  uint32_t intPrecisionWords[2];
  int32_t languageVersion;     // set by the entry before InitParams
  uint32_t integerSupport;
  uint32_t rotation;
  uint32_t laterGenMode;
  uint32_t laterGenModeLevel;
  uint32_t maxVertexAttribs;
  uint32_t maxVertexUniformVectors;
  uint32_t vertexConstantCount;
  uint32_t maxVaryingVectors;
  uint32_t maxFragmentUniformVectors;
  uint32_t fragmentConstantCount;
  uint32_t maxDrawBuffers;
  uint32_t frontEndTargetWord;
  uint32_t exportPointSize;
  uint32_t frontEndExtraFlag;
  uint32_t binningLimit;
  uint32_t profileSelector;
  uint32_t laterGenFlags;
  const _tf_varyings_t* tfVaryings;
  const _tf_limits_t* tfLimits;
  uint32_t laterGenWord;
};

// Fills `params` from the two settings records and the request's pointers.
// `languageVersion` must be set before the call; `handle` is not used.
void InitParams(sclCompilerParams* params, void* handle, const _panelSettings_t* panel,
                const _sh_target_settings_t* target, const _tf_varyings_t* tfVaryings,
                const _tf_limits_t* tfLimits, _cached_shader_logging_t* cacheLogging);
