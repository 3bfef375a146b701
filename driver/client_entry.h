// The entries of the client table and the cached compiler handle they share.
// Every entry that needs the compiler obtains it with load_glsl_compiler and
// runs the release step before it returns, on every path.
#pragma once

#include <stdint.h>

#include "include/sc_client_api.h"

struct sclCompilerParams;

// The process-wide cached compiler handle; null between two entry calls.
extern sclHandleTypeRec* g_glslCompilerHandle;

// The cached handle, or a new compiler state made for the profile of the
// target settings (null without settings or when it cannot be made).
sclHandleTypeRec* load_glsl_compiler(const _sh_target_settings_t* target);
// The release step: destroys the cached compiler state, when there is one.
void ReleaseGlslCompiler();

// True for a shader object made by __compile_shader_source: non-null, its tag
// intact and a text of non-zero length.
bool IsUsableShaderObject(const SCL_Compiled_Program* object);

// Appends the link's validation messages for the two objects and the
// transform-feedback request to `log` (bounded by `size`); false when the link
// cannot proceed ("Link cannot proceed.\n" is then the last line). A request
// is refused for more than 64 names, a null name array, length array or name,
// a length other than the name's length (with or without its NUL), or more
// than 4 names outside interleaved mode.
bool ValidateLinkRequest(const SCL_Compiled_Program* vertexObject,
                         const SCL_Compiled_Program* fragmentObject,
                         const _tf_varyings_t* tfVaryings, char* log, int32_t size);

extern "C" {

SCL_Compiled_Program* __compile_shader_source(uint32_t stage, const char* source,
                                              int32_t sourceLength, char* infoLog,
                                              int32_t infoLogSize, const _panelSettings_t* panel,
                                              const _sh_target_settings_t* target);
int32_t __log_cached_shaders(_cached_shader_logging_t* cacheLog,
                             SCL_Compiled_Program* vertexObject,
                             SCL_Compiled_Program* fragmentObject, const _panelSettings_t* panel,
                             const _sh_target_settings_t* target);
int32_t __link_shaders(_linker_data2_t** linkerData, char* infoLog, int32_t infoLogSize,
                       _sh_stats_t* vertexStats, _sh_stats_t* fragmentStats,
                       uint32_t* vertexILCount, uint32_t** vertexIL, uint32_t* fragmentILCount,
                       uint32_t** fragmentIL, SCL_Compiled_Program* vertexObject,
                       SCL_Compiled_Program* fragmentObject, const _panelSettings_t* panel,
                       const _sh_target_settings_t* target, const _tf_varyings_t* tfVaryings,
                       const _tf_limits_t* tfLimits, _cached_shader_logging_t* cacheLog);
void __free_shader_object(SCL_Compiled_Program* object);
void __free_il_streams(uint32_t* vertexIL, uint32_t* fragmentIL);
void __release_glsl_compiler(void);
uint32_t __calc_shader_source_hash(const char* text);

}  // extern "C"
