// The driver layer's debugging aids, switched by the panel settings: per-stage
// log files that follow a shader from its source through its IL to the
// disassembled machine code, the shader-pair file, source dumps, and the
// replacement of a source by a file or by a trivially coloured fragment
// shader. Writers skip silently when their switch is off or their file does
// not open; nothing is reported to the caller.
//
// Files are opened without following symbolic links and created with mode
// 0600. A log or pair path taken from the panel is used only when it lies
// under the debugging directory and has no ".." component; any other path is
// skipped like a file that does not open, with one level-2 system-log line.
// The counters and the disassembly file are process-wide and unlocked.
#pragma once

#include <stdint.h>

#include <cstdarg>
#include <cstdio>

#include "driver/compiler_params.h"
#include "include/il_text_dump.h"
#include "include/sc_interface.h"
#include "include/scl_interface.h"

// Numbers of the logged shaders (the value before the increment is printed),
// of the shader pairs (incremented before use: the first pair is 0) and of
// the trivial-shader substitutions.
extern uint32_t vsShaderNum;
extern uint32_t fsShaderNum;
extern int32_t scDevShaderNum;
extern uint32_t g_shaderSubstCounter;
// Where DumpDisassembly prints; each writer sets it before a listing and
// clears it after, so a closed file is never printed to.
extern FILE* g_disassemblyDumpFile;

// Colours of the trivial fragment shader, by substitution number modulo 24.
inline constexpr uint32_t kShaderSubstColorCount = 24;
extern const float shaderSubstColors[kShaderSubstColorCount][3];
// The trivial fragment shader's format text (red, green, blue as "%1.2f").
extern const char trivialFS[];
// The size of its buffer: the format text and its NUL (the formatted text is
// shorter, 167 bytes).
inline constexpr uint32_t kTrivialFSBufferSize = 171;
// The largest replacement file read; a bigger one keeps the caller's text.
inline constexpr size_t kMaxReplacementFileBytes = 1u << 20;

// Banners of the IL blocks in the stage logs.
extern const char kGeneratedILBanner[];
extern const char kPatchedILBanner[];
extern const char kDeTolvizedILBanner[];

// Print callbacks for the back end's printers: OGLDumpString prints to the
// file given as context and ignores the prefix; DumpDisassembly writes the
// prefix and then the text to g_disassemblyDumpFile.
void OGLDumpString(void* context, const char* prefix, const char* format, va_list args);
void DumpDisassembly(void* context, const char* prefix, const char* format, va_list args);

// The stage's log file (0 vertex, 1 fragment) opened for appending, or null
// when logging is off, the path is missing or refused, or it does not open.
FILE* OpenStageLog(const sclCompilerParams& params, uint32_t stage);
// A panel path opened for appending; null when it is null, refused (logged at
// level 2) or does not open.
FILE* OpenPanelPath(const char* path);

// The compile's text after the panel's source switches. `text`/`length` are
// the caller's source (at most strnlen(source, sourceLength) bytes) unless a
// replacement was made; `replacement` is then the os_malloc'd text (NUL
// behind it) that the caller frees with ReleaseSourceSwitches.
struct SourceSwitchResult {
  const char* text = nullptr;
  uint32_t length = 0;
  char* replacement = nullptr;
};
// Source dump, trivial fragment shader, replacement file and substitution
// banner, in this order, for `stage` with the hash of the caller's text.
void ApplySourceSwitches(uint32_t stage, const char* source, uint32_t sourceLength,
                         const _panelSettings_t* panel, SourceSwitchResult* result);
void ReleaseSourceSwitches(SourceSwitchResult* result);

// Source logs of a shader object and the shader-pair record.
void DumpVertexShader(const SCL_Compiled_Program* object, const sclCompilerParams& params);
void DumpFragmentShader(const SCL_Compiled_Program* object, const sclCompilerParams& params);
void DumpScDevShaderPair(const sclInputShaderPair* pair, const sclCompilerParams& params);

// With logToFiles: `banner` and the IL text of the tokens appended to the
// stage's log.
void LogStageIL(const sclCompilerParams& params, uint32_t stage, const char* banner,
                const uint32_t* tokens, uint32_t count);
// With dumpShaderPairs: the IL text into "vert_il" (stage 0, truncated) or
// "frag_il" (stage 1, appended) in the current directory.
void DumpPairIL(const sclCompilerParams& params, uint32_t stage, const uint32_t* tokens,
                uint32_t count);

// With logToFiles: the source record (when given) and the record's listing
// appended to the vertex or the fragment log.
void LogVsHwShader(const sclCompilerParams& params, CompilerExternal* handle,
                   const _SC_SRCSHADER* source, const _SC_HWSHADER* record);
void LogFsHwShader(const sclCompilerParams& params, CompilerExternal* handle,
                   const _SC_SRCSHADER* source, const _SC_HWSHADER* record);

// A record's listing block: the machine code (`code`, or the record's own code
// area when null; at most the code area's size), then the record dump of a
// Zentho record; the file is flushed.
void ZenthoDisassembleShader(CompilerExternal* handle, const _SC_HWSHADER* record,
                             const void* code, FILE* file);
void TolviDisassembleShader(CompilerExternal* handle, const _SC_HWSHADER* record,
                            const void* code, FILE* file);
// The separator, "Src Shader:" and the back end's source-record dump.
void DumpSrcShaderData(CompilerExternal* handle, const _SC_SRCSHADER* source, FILE* file);
