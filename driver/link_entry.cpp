// The link entry of the client table: checks the two shader objects and the
// transform-feedback request, links them through the compiler state, and
// hands the driver the linker data, the statistics and both stages' final
// IL. Behind its argument checks the entry has one exit, so the release step
// and the frees run on every path.
#include <cstring>

#include "driver/client_entry.h"
#include "driver/compiler_params.h"
#include "driver/linker_data_assembly.h"
#include "driver/program_link.h"
#include "driver/scl_state.h"
#include "driver/stage_failure.h"
#include "include/program_binary.h"
#include "platform/pvx.h"

namespace {

void Append(char* log, int32_t size, const char* text) {
  os_strlcat(log, text, static_cast<size_t>(size));
  log[size - 1] = '\0';
}

// A stage that failed says why in one line at the end of its section, on a
// line of its own after the stage's log.
void AppendStageFailure(char* log, int32_t size, const sclProgram& program, const char* stage) {
  if (program.status == 0) return;
  const size_t used = std::strlen(log);
  if (used != 0 && log[used - 1] != '\n') Append(log, size, "\n");
  char line[256];
  StageFailureLine(program, stage, line, sizeof line);
  Append(log, size, line);
}

// Copies of both stages' final IL for the caller; false (nothing handed out)
// when a stream is disabled or an array cannot be allocated.
bool CopyStageIL(const sclProgramSet& set, uint32_t* vertexCount, uint32_t** vertexIL,
                 uint32_t* fragmentCount, uint32_t** fragmentIL) {
  const __GLKYVILStream& vs = set.vertex->il;
  const __GLKYVILStream& fs = set.fragment->il;
  if (vs.enabled == 0 || fs.enabled == 0) return false;
  uint32_t* v = vs.count != 0 ? static_cast<uint32_t*>(os_malloc(size_t{vs.count} * 4)) : nullptr;
  uint32_t* f = fs.count != 0 ? static_cast<uint32_t*>(os_malloc(size_t{fs.count} * 4)) : nullptr;
  if ((vs.count != 0 && v == nullptr) || (fs.count != 0 && f == nullptr)) {
    os_free(v);
    os_free(f);
    return false;
  }
  if (v != nullptr) os_memcpy(v, vs.tokens, size_t{vs.count} * 4);
  if (f != nullptr) os_memcpy(f, fs.tokens, size_t{fs.count} * 4);
  *vertexCount = vs.count;
  *vertexIL = v;
  *fragmentCount = fs.count;
  *fragmentIL = f;
  return true;
}

}  // namespace

bool ValidateLinkRequest(const SCL_Compiled_Program* vertexObject,
                         const SCL_Compiled_Program* fragmentObject,
                         const _tf_varyings_t* tfVaryings, char* log, int32_t size) {
  bool ok = true;
  if (!IsUsableShaderObject(vertexObject)) {
    Append(log, size, "Invalid vertex shader. ");
    ok = false;
  }
  if (!IsUsableShaderObject(fragmentObject)) {
    Append(log, size, "Invalid fragment shader. ");
    ok = false;
  }
  if (vertexObject != nullptr && fragmentObject != nullptr &&
      vertexObject->languageVersion != fragmentObject->languageVersion) {
    Append(log, size, "VS-FS Linking of different shader versions. ");
    ok = false;
  }
  if (!IsValidTfRequest(tfVaryings)) {
    Append(log, size, "Invalid transform feedback request. ");
    ok = false;
  }
  if (!ok) Append(log, size, "Link cannot proceed.\n");
  return ok;
}

extern "C" int32_t __link_shaders(_linker_data2_t** linkerData, char* infoLog, int32_t infoLogSize,
                                  _sh_stats_t* vertexStats, _sh_stats_t* fragmentStats,
                                  uint32_t* vertexILCount, uint32_t** vertexIL,
                                  uint32_t* fragmentILCount, uint32_t** fragmentIL,
                                  SCL_Compiled_Program* vertexObject,
                                  SCL_Compiled_Program* fragmentObject,
                                  const _panelSettings_t* panel,
                                  const _sh_target_settings_t* target,
                                  const _tf_varyings_t* tfVaryings, const _tf_limits_t* tfLimits,
                                  _cached_shader_logging_t* cacheLog) {
  // Without a place for the result there is nothing to link for.
  if (infoLog == nullptr || infoLogSize < 1 || linkerData == nullptr) return -1;
  if (vertexIL != nullptr) *vertexIL = nullptr;
  if (vertexILCount != nullptr) *vertexILCount = 0;
  if (fragmentIL != nullptr) *fragmentIL = nullptr;
  if (fragmentILCount != nullptr) *fragmentILCount = 0;
  infoLog[0] = '\0';
  if (!ValidateLinkRequest(vertexObject, fragmentObject, tfVaryings, infoLog, infoLogSize)) {
    return -1;
  }
  // Without settings records no compiler can be made for the link.
  sclHandleTypeRec* handle = panel != nullptr && target != nullptr ? load_glsl_compiler(target)
                                                                   : nullptr;
  if (handle == nullptr) {
    Append(infoLog, infoLogSize, "Link cannot proceed.  Out of memory\n");
    return -1;
  }

  sclCompilerParams params;
  params.languageVersion = vertexObject->languageVersion;
  InitParams(&params, handle, panel, target, tfVaryings, tfLimits, cacheLog);
  const sclInputShaderPair pair = {vertexObject, fragmentObject};
  sclProgramSet* set = sclLink(handle, &pair, &params);

  if (set != nullptr && set->vertex != nullptr) {
    Append(infoLog, infoLogSize, "--From Vertex Shader:\n");
    Append(infoLog, infoLogSize, set->vertex->infoLog.c_str());
    AppendStageFailure(infoLog, infoLogSize, *set->vertex, "Vertex");
  }
  if (set != nullptr && set->fragment != nullptr && infoLog[0] != '\0') {
    Append(infoLog, infoLogSize, "--From Fragment Shader:\n");
    Append(infoLog, infoLogSize, set->fragment->infoLog.c_str());
    AppendStageFailure(infoLog, infoLogSize, *set->fragment, "Fragment");
  }
  const bool compiled = set != nullptr && set->vertex != nullptr && set->fragment != nullptr &&
                        set->vertex->status == 0 && set->fragment->status == 0;
  // Where the success line starts: a link that fails after both stages
  // compiled (no linker data, no IL copies) takes it back, so the log never
  // calls a failed link successful.
  const size_t successAt = std::strlen(infoLog);
  // A failed link always ends with "Link failed.", after the stages' lines.
  if (compiled) {
    Append(infoLog, infoLogSize, "Link was successful.\n");
  } else {
    Append(infoLog, infoLogSize, "Link failed.\n");
  }
  ReleaseGlslCompiler();

  int32_t result = -1;
  _linker_data2_t* data = compiled ? __create_linker_data(set, params) : nullptr;
  if (data != nullptr) {
    *linkerData = data;
    if (vertexStats != nullptr && fragmentStats != nullptr) {
      *vertexStats = data->vs_stats;
      *fragmentStats = data->fs_stats;
    }
    const bool wantIL = vertexILCount != nullptr && vertexIL != nullptr &&
                        fragmentILCount != nullptr && fragmentIL != nullptr;
    if (!wantIL || CopyStageIL(*set, vertexILCount, vertexIL, fragmentILCount, fragmentIL)) {
      result = 0;
    } else {
      __free_linker_data(data);
      *linkerData = nullptr;
    }
  }
  if (compiled && result != 0) {
    infoLog[successAt] = '\0';
    Append(infoLog, infoLogSize, "Link failed.\n");
  }
  __free_program_set(set);
  return result;
}
