// The client entry table, the compile entry with its version pre-scan, the
// cached-program logging entry, the free entries and the compiler handle they
// share. Each entry has one exit behind its argument checks, so that the
// release step and the frees run on every path.
#include "driver/client_entry.h"

#include <cstring>
#include <new>

#include "driver/compiler_params.h"
#include "driver/debug_dumps.h"
#include "driver/scl_state.h"
#include "driver/version_prescan.h"
#include "include/program_binary.h"
#include "platform/pvx.h"

sclHandleTypeRec* g_glslCompilerHandle = nullptr;

namespace {

constexpr const char kLogTag[] = "Vornix-SC";

// A bounded copy into the caller's log that always ends in a NUL.
void CopyLog(char* log, int32_t size, const char* text) {
  os_strlcpy(log, text, static_cast<size_t>(size));
  log[size - 1] = '\0';
}

void AppendLog(char* log, int32_t size, const char* text) {
  os_strlcat(log, text, static_cast<size_t>(size));
  log[size - 1] = '\0';
}

}  // namespace

sclHandleTypeRec* load_glsl_compiler(const _sh_target_settings_t* target) {
  if (g_glslCompilerHandle != nullptr) return g_glslCompilerHandle;
  if (target == nullptr) return nullptr;
  const sclProfile profile = MakeProfile(*target);
  g_glslCompilerHandle = sclInit(&profile);
  return g_glslCompilerHandle;
}

void ReleaseGlslCompiler() {
  if (g_glslCompilerHandle == nullptr) return;
  sclDestroy(g_glslCompilerHandle);
  g_glslCompilerHandle = nullptr;
}

bool IsUsableShaderObject(const SCL_Compiled_Program* object) {
  return object != nullptr &&
         std::memcmp(object->tag, sclCompiledProgramTag, sizeof object->tag) == 0 &&
         object->sourceLength != 0;
}

extern "C" {

void scGetClientAPIFunctions(scClientAPIFunctions* functions) {
  if (functions == nullptr) {
    os_alog(2, kLogTag, nullptr, __LINE__, "scGetClientAPIFunctions", "functions is NULL");
    return;
  }
  functions->version = SC_CLIENT_API_VERSION;
  functions->compileShaderSource = &__compile_shader_source;
  functions->logCachedShaders = &__log_cached_shaders;
  functions->linkShaders = &__link_shaders;
  functions->freeShaderObject = &__free_shader_object;
  functions->freeLinkerData = &__free_linker_data;
  functions->freeILStreams = &__free_il_streams;
  functions->releaseCompiler = &__release_glsl_compiler;
  functions->calcShaderSourceHash = &__calc_shader_source_hash;
  functions->loadProgramBinary = &tvx_load_program_binary;
  functions->buildProgramBinary = &tvx_build_program_binary;
  functions->destroyProgramBinary = &tvx_destroy_program_binary;
}

SCL_Compiled_Program* __compile_shader_source(uint32_t stage, const char* source,
                                              int32_t sourceLength, char* infoLog,
                                              int32_t infoLogSize, const _panelSettings_t* panel,
                                              const _sh_target_settings_t* target) {
  if (stage > 1 || source == nullptr || sourceLength < 1 || infoLog == nullptr ||
      infoLogSize < 1) {
    return nullptr;
  }
  CopyLog(infoLog, infoLogSize,
          stage == 0 ? "Vertex shader compilation failed.\n"
                     : "Fragment shader compilation failed.\n");
  // Without settings there is no profile and no switches: the compile fails
  // like one whose compiler cannot be made.
  if (panel == nullptr || target == nullptr) return nullptr;
  sclHandleTypeRec* handle = load_glsl_compiler(target);
  if (handle == nullptr) return nullptr;

  SCL_Compiled_Program* result = nullptr;
  char* scanCopy = nullptr;
  // The switches read at most strnlen(source, sourceLength) bytes of the
  // caller's text, and the result's text is that long or the replacement's.
  SourceSwitchResult text;
  ApplySourceSwitches(stage, source, static_cast<uint32_t>(sourceLength), panel, &text);

  SCL_Compiled_Program* object = new (std::nothrow) SCL_Compiled_Program{};
  if (object != nullptr) {
    std::memcpy(object->tag, sclCompiledProgramTag, sizeof object->tag);
    object->sourceLength = text.length;
    object->source = static_cast<char*>(os_malloc(size_t{text.length} + 1));
    scanCopy = static_cast<char*>(os_malloc(size_t{text.length} + 1));
  }
  if (object != nullptr && object->source != nullptr && scanCopy != nullptr) {
    os_memcpy(object->source, text.text, text.length);
    object->source[text.length] = '\0';
    os_memcpy(scanCopy, text.text, text.length);
    scanCopy[text.length] = '\0';

    uint32_t number = 0;
    VersionDigits digits;
    object->languageVersion = ScanLanguageVersion(scanCopy, text.length, &number, &digits);
    if (object->languageVersion == kPrescanUnsupported) {
      // The number as the shader wrote it: read back through 32 bits a long
      // one would name some other version. A run of more digits than any
      // version has is cut short.
      constexpr size_t kShownDigits = 40;
      char message[128];
      if (digits.count == 0) {
        os_snprintf(message, sizeof message, "OpenGL ES #version %u is not supported.\n", number);
      } else {
        const int shown = static_cast<int>(digits.count < kShownDigits ? digits.count : kShownDigits);
        os_snprintf(message, sizeof message, "OpenGL ES #version %.*s%s is not supported.\n", shown,
                    scanCopy + digits.offset, digits.count > kShownDigits ? "..." : "");
      }
      CopyLog(infoLog, infoLogSize, message);
    }

    sclCompilerParams params;
    params.languageVersion = object->languageVersion;
    InitParams(&params, handle, panel, target, nullptr, nullptr, nullptr);
    params.frontEndStageData = stage == 0 ? panel->vertexStageData : panel->fragmentStageData;

    const sclSourcePiece piece = {static_cast<int32_t>(text.length), object->source};
    sclInputShader input{};
    input.text = object->source;
    input.length = text.length;
    input.language = stage;
    input.format = SCL_FORMAT_GLSL;
    input.pieceCount = 1;
    input.pieces = &piece;
    object->program = sclCompile(handle, &input, &params);

    if (object->program != nullptr && object->program->status == 0) {
      CopyLog(infoLog, infoLogSize, object->program->infoLog.c_str());
      result = object;
    } else if (object->program != nullptr) {
      AppendLog(infoLog, infoLogSize, object->program->infoLog.c_str());
    }
  }
  if (result == nullptr && object != nullptr) {
    os_free(object->source);
    sclState::freeProgram(object->program);
    delete object;
  }
  ReleaseGlslCompiler();
  ReleaseSourceSwitches(&text);
  os_free(scanCopy);
  return result;
}

int32_t __log_cached_shaders(_cached_shader_logging_t* cacheLog,
                             SCL_Compiled_Program* vertexObject,
                             SCL_Compiled_Program* fragmentObject, const _panelSettings_t* panel,
                             const _sh_target_settings_t* target) {
  // The objects are checked as a link checks them; a pair that could not be
  // linked has no cached program to log.
  if (!IsUsableShaderObject(vertexObject) || !IsUsableShaderObject(fragmentObject) ||
      vertexObject->languageVersion != fragmentObject->languageVersion || panel == nullptr ||
      target == nullptr) {
    return -1;
  }
  sclHandleTypeRec* handle = load_glsl_compiler(target);
  if (handle == nullptr) return -1;
  sclCompilerParams params;
  params.languageVersion = vertexObject->languageVersion;
  InitParams(&params, handle, panel, target, nullptr, nullptr, cacheLog);
  const sclInputShaderPair pair = {vertexObject, fragmentObject};
  sclLogCachedShaders(handle, &pair, &params);
  ReleaseGlslCompiler();
  return 0;
}

void __free_shader_object(SCL_Compiled_Program* object) {
  if (object == nullptr ||
      std::memcmp(object->tag, sclCompiledProgramTag, sizeof object->tag) != 0) {
    return;
  }
  os_free(object->source);
  sclState::freeProgram(object->program);
  delete object;
}

void __free_il_streams(uint32_t* vertexIL, uint32_t* fragmentIL) {
  os_free(vertexIL);
  os_free(fragmentIL);
}

// The client's request to release the compiler also lets go of what is kept
// from one entry to the next.
void __release_glsl_compiler(void) {
  ReleaseGlslCompiler();
  sclReleaseKept();
}

uint32_t __calc_shader_source_hash(const char* text) {
  return text != nullptr ? CalcShaderSourceHash(text) : 0;
}

}  // extern "C"
