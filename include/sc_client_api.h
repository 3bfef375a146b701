// The GL ES driver's door into the library: the entry table that
// scGetClientAPIFunctions fills, and the entries it points to. The driver
// calls the library only through this table; every entry obtains the
// process-wide compiler state and releases it again before it returns, so the
// driver must not run two entries at the same time.
#ifndef VORNIX_INCLUDE_SC_CLIENT_API_H
#define VORNIX_INCLUDE_SC_CLIENT_API_H

#include <stddef.h>
#include <stdint.h>

#include "driver_settings.h"
#include "linker_data.h"
#include "scl_interface.h"

#define SC_CLIENT_EXPORT __attribute__((visibility("default")))

extern "C" {

// Compiles one stage (0 vertex, 1 fragment) of GLSL source into a shader
// object; null on failure with the reason in the info log.
typedef SCL_Compiled_Program* (*scCompileShaderSourceFn)(uint32_t stage, const char* source,
                                                          int32_t sourceLength, char* infoLog,
                                                          int32_t infoLogSize,
                                                          const _panelSettings_t* panel,
                                                          const _sh_target_settings_t* target);
// Logs a pair the driver found in its own program cache: 0, or -1 when no
// compiler could be obtained or an object is not valid.
typedef int32_t (*scLogCachedShadersFn)(_cached_shader_logging_t* cacheLog,
                                        SCL_Compiled_Program* vertexObject,
                                        SCL_Compiled_Program* fragmentObject,
                                        const _panelSettings_t* panel,
                                        const _sh_target_settings_t* target);
// Links two shader objects into linker data: 0, or -1 with the reason in the
// info log.
typedef int32_t (*scLinkShadersFn)(_linker_data2_t** linkerData, char* infoLog, int32_t infoLogSize,
                                   _sh_stats_t* vertexStats, _sh_stats_t* fragmentStats,
                                   uint32_t* vertexILCount, uint32_t** vertexIL,
                                   uint32_t* fragmentILCount, uint32_t** fragmentIL,
                                   SCL_Compiled_Program* vertexObject,
                                   SCL_Compiled_Program* fragmentObject,
                                   const _panelSettings_t* panel,
                                   const _sh_target_settings_t* target,
                                   const _tf_varyings_t* tfVaryings, const _tf_limits_t* tfLimits,
                                   _cached_shader_logging_t* cacheLog);
typedef void (*scFreeShaderObjectFn)(SCL_Compiled_Program* object);
typedef void (*scFreeLinkerDataFn)(_linker_data2_t* linkerData);
typedef void (*scFreeILStreamsFn)(uint32_t* vertexIL, uint32_t* fragmentIL);
typedef void (*scReleaseCompilerFn)(void);
typedef uint32_t (*scCalcShaderSourceHashFn)(const char* text);
typedef int (*scLoadProgramBinaryFn)(uint32_t size, const void* data,
                                     _linker_data2_t** outLinkerData, int maxAttributes,
                                     int* attributeInts, char** outString1, char** outString2);
typedef int (*scBuildProgramBinaryFn)(_linker_data2_t* linkerData, const int* attributeInts,
                                      const char* string1, const char* string2,
                                      uint32_t* outSize, void** outBinary);
typedef void (*scDestroyProgramBinaryFn)(void* binary);

// The entry table, in memory the driver owns (96 bytes).
struct scClientAPIFunctions {
  uint32_t version;  // 1
  uint32_t reserved4;  // not written
  scCompileShaderSourceFn compileShaderSource;
  scLogCachedShadersFn logCachedShaders;
  scLinkShadersFn linkShaders;
  scFreeShaderObjectFn freeShaderObject;
  scFreeLinkerDataFn freeLinkerData;
  scFreeILStreamsFn freeILStreams;
  scReleaseCompilerFn releaseCompiler;
  scCalcShaderSourceHashFn calcShaderSourceHash;
  scLoadProgramBinaryFn loadProgramBinary;
  scBuildProgramBinaryFn buildProgramBinary;
  scDestroyProgramBinaryFn destroyProgramBinary;
};

static_assert(sizeof(scClientAPIFunctions) == 96, "entry table size");
static_assert(offsetof(scClientAPIFunctions, compileShaderSource) == 8, "compile entry");
static_assert(offsetof(scClientAPIFunctions, linkShaders) == 24, "link entry");
static_assert(offsetof(scClientAPIFunctions, destroyProgramBinary) == 88, "last entry");

// The table's version word.
#define SC_CLIENT_API_VERSION 1u

// Fills the table; a null table writes nothing (one level-2 system-log line).
SC_CLIENT_EXPORT void scGetClientAPIFunctions(scClientAPIFunctions* functions);

}  // extern "C"

#endif  // VORNIX_INCLUDE_SC_CLIENT_API_H
