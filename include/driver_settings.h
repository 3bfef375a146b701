// Records the GL ES driver owns and passes with its requests: the target settings
// (which GPU profile to compile for and its limits), the panel settings
// (debugging switches, log paths, later-generation tuning words), the cache
// logging record, and the transform-feedback request with its limits.
//
// The library only reads them, by layout; the driver's records may be longer
// than what is declared here. Fields the library does not read are kept as
// reserved words so that the offsets stay pinned.
#ifndef VORNIX_INCLUDE_DRIVER_SETTINGS_H
#define VORNIX_INCLUDE_DRIVER_SETTINGS_H

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "linker_data.h"

// At least 68 bytes.
struct _sh_target_settings_t {
  uint32_t profileSelector;             // 1, 2, 3, 4; anything else: default profile
  uint32_t flags;                       // SH_TARGET_FORCE_KILL_AFTER_TEX_FETCH
  uint32_t integerSupport;              // integer support for GLSL ES 3.00
  uint32_t maxVertexAttribs;
  uint32_t maxVertexUniformVectors;
  uint32_t vertexConstantCount;
  uint32_t reserved24;
  uint32_t maxVaryingVectors;
  uint32_t maxFragmentUniformVectors;
  uint32_t fragmentConstantCount;
  uint32_t reserved40;
  uint32_t maxDrawBuffers;
  uint32_t maxVertexOutputComponents;
  uint32_t maxFragmentInputComponents;
  int32_t minTexelOffset;
  int32_t maxTexelOffset;
  uint32_t frontEndTargetWord;          // carried to the front end unchanged
};
enum : uint32_t { SH_TARGET_FORCE_KILL_AFTER_TEX_FETCH = 1u << 0 };

// At least 340 bytes; only the named fields are read, one by one (the type's
// alignment pads it to 344).
struct _panelSettings_t {
  uint32_t reserved0[2];
  uint32_t logFlags;                    // SH_PANEL_LOG_TO_FILES
  uint32_t dumpFlags;                   // SH_PANEL_DUMP_SHADER_PAIRS
  uint32_t reserved16[2];
  uint8_t sourceFlags;                  // SH_PANEL_SOURCE_*
  uint8_t reserved25[3];
  uint32_t laterGenFlags;
  uint32_t reserved32[4];
  uint32_t laterGenMode;                // mode selector 0-4
  uint32_t reserved52[4];
  uint32_t laterGenSwitch;              // with selector 4: clears bit 0 of laterGenFlags
  uint32_t reserved72[6];
  const char* vertexLogPath;
  const char* fragmentLogPath;
  void* vertexStageData;                // passed to the front end
  void* fragmentStageData;
  const char* shaderPairPrefix;
  const char* shaderPairPath;
  uint32_t laterGenWord;
  uint32_t reserved148[3];
  uint32_t rotation;                    // screen-rotation fix-up word
  uint32_t reserved164[10];
  uint32_t binningLimit;                // 0: no vertex variants
  uint32_t reserved208[21];
  uint32_t vertexHighPrecision;
  // Four precision words; the second (byte 300), when non-zero, also forces both
  // integer-precision words to 3 and the second extra word to 1 for every profile.
  uint32_t precisionWords[4];
  uint32_t extraPrecisionWord1;
  uint32_t extraPrecisionWord2;
  uint32_t builtinPrecisionWords[5];
};
enum : uint32_t {
  SH_PANEL_LOG_TO_FILES = 1u << 5,      // in logFlags
  SH_PANEL_DUMP_SHADER_PAIRS = 1u << 4, // in dumpFlags
};
enum : uint8_t {
  SH_PANEL_SOURCE_DUMP = 1u << 0,             // dump each source to a file
  SH_PANEL_SOURCE_REPLACE = 1u << 1,          // replace a source by a replacement file
  SH_PANEL_SOURCE_TRIVIAL_FRAGMENT = 1u << 2, // every fragment shader -> coloured shader
};

// Program-cache statistics of one cached program, handed whole to the front
// end's cache dump. The driver layer names the key, its length and the linker
// data; the front end's dump also prints a hit and a miss count. This is one
// record with every field either side uses: the counts sit in the bytes between
// the key length and the linker data, in the front end's order with natural
// packing.
struct _cached_shader_logging_t {
  const uint8_t* key;                   // program-cache key bytes
  uint32_t keyLength;                   // in bytes
  uint32_t hitCount;
  uint32_t missCount;
  uint32_t pad20;
  _linker_data2_t* linkerData;          // the cached program's linker data
};

// Transform-feedback request; null when none is requested.
struct _tf_varyings_t {
  const char* const* names;             // NUL-terminated strings
  const uint32_t* nameLengths;          // byte length of each name
  uint32_t count;
  uint32_t bufferMode;                  // SH_TF_INTERLEAVED or SH_TF_SEPARATE
};

struct _tf_limits_t {
  uint32_t maxInterleavedComponents;
  uint32_t separateSlots;
  uint32_t maxSeparateComponents;       // per separate slot
};

// ---- Layout pins --------------------------------------------------------------

#define VX_DS_PLAIN(T)                                                        \
  static_assert(std::is_standard_layout_v<T> && std::is_trivial_v<T>,         \
                #T " must stay a plain record")
#define VX_DS_AT(T, field, offset) \
  static_assert(offsetof(T, field) == (offset), #T "::" #field " moved")

VX_DS_PLAIN(_sh_target_settings_t);
static_assert(sizeof(_sh_target_settings_t) == 68);
VX_DS_AT(_sh_target_settings_t, profileSelector, 0);
VX_DS_AT(_sh_target_settings_t, flags, 4);
VX_DS_AT(_sh_target_settings_t, integerSupport, 8);
VX_DS_AT(_sh_target_settings_t, maxVertexAttribs, 12);
VX_DS_AT(_sh_target_settings_t, maxVertexUniformVectors, 16);
VX_DS_AT(_sh_target_settings_t, vertexConstantCount, 20);
VX_DS_AT(_sh_target_settings_t, maxVaryingVectors, 28);
VX_DS_AT(_sh_target_settings_t, maxFragmentUniformVectors, 32);
VX_DS_AT(_sh_target_settings_t, fragmentConstantCount, 36);
VX_DS_AT(_sh_target_settings_t, maxDrawBuffers, 44);
VX_DS_AT(_sh_target_settings_t, maxVertexOutputComponents, 48);
VX_DS_AT(_sh_target_settings_t, maxFragmentInputComponents, 52);
VX_DS_AT(_sh_target_settings_t, minTexelOffset, 56);
VX_DS_AT(_sh_target_settings_t, maxTexelOffset, 60);
VX_DS_AT(_sh_target_settings_t, frontEndTargetWord, 64);

VX_DS_PLAIN(_panelSettings_t);
// The driver's record may end right after the last built-in precision word
// (byte 340); the library reads fields only, never the record as a whole.
static_assert(offsetof(_panelSettings_t, builtinPrecisionWords) + 5 * 4 == 340);
VX_DS_AT(_panelSettings_t, logFlags, 8);
VX_DS_AT(_panelSettings_t, dumpFlags, 12);
VX_DS_AT(_panelSettings_t, sourceFlags, 24);
VX_DS_AT(_panelSettings_t, laterGenFlags, 28);
VX_DS_AT(_panelSettings_t, laterGenMode, 48);
VX_DS_AT(_panelSettings_t, laterGenSwitch, 68);
VX_DS_AT(_panelSettings_t, vertexLogPath, 96);
VX_DS_AT(_panelSettings_t, fragmentLogPath, 104);
VX_DS_AT(_panelSettings_t, vertexStageData, 112);
VX_DS_AT(_panelSettings_t, fragmentStageData, 120);
VX_DS_AT(_panelSettings_t, shaderPairPrefix, 128);
VX_DS_AT(_panelSettings_t, shaderPairPath, 136);
VX_DS_AT(_panelSettings_t, laterGenWord, 144);
VX_DS_AT(_panelSettings_t, rotation, 160);
VX_DS_AT(_panelSettings_t, binningLimit, 204);
VX_DS_AT(_panelSettings_t, vertexHighPrecision, 292);
VX_DS_AT(_panelSettings_t, precisionWords, 296);
VX_DS_AT(_panelSettings_t, precisionWords[1], 300);
VX_DS_AT(_panelSettings_t, extraPrecisionWord1, 312);
VX_DS_AT(_panelSettings_t, extraPrecisionWord2, 316);
VX_DS_AT(_panelSettings_t, builtinPrecisionWords, 320);
VX_DS_AT(_panelSettings_t, builtinPrecisionWords[4], 336);

VX_DS_PLAIN(_cached_shader_logging_t);
static_assert(sizeof(_cached_shader_logging_t) == 32);
VX_DS_AT(_cached_shader_logging_t, key, 0);
VX_DS_AT(_cached_shader_logging_t, keyLength, 8);
VX_DS_AT(_cached_shader_logging_t, hitCount, 12);
VX_DS_AT(_cached_shader_logging_t, missCount, 16);
VX_DS_AT(_cached_shader_logging_t, linkerData, 24);

VX_DS_PLAIN(_tf_varyings_t);
static_assert(sizeof(_tf_varyings_t) == 24);
VX_DS_AT(_tf_varyings_t, names, 0);
VX_DS_AT(_tf_varyings_t, nameLengths, 8);
VX_DS_AT(_tf_varyings_t, count, 16);
VX_DS_AT(_tf_varyings_t, bufferMode, 20);

VX_DS_PLAIN(_tf_limits_t);
static_assert(sizeof(_tf_limits_t) == 12);
VX_DS_AT(_tf_limits_t, maxInterleavedComponents, 0);
VX_DS_AT(_tf_limits_t, separateSlots, 4);
VX_DS_AT(_tf_limits_t, maxSeparateComponents, 8);

#undef VX_DS_PLAIN
#undef VX_DS_AT

#endif  // VORNIX_INCLUDE_DRIVER_SETTINGS_H
