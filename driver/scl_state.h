// The driver layer's compiler state: the process-wide `sclState` with its
// back-end handle and the values one link hands from the fragment compile to
// the vertex compile, the compiled stage `sclProgram`, the link result
// `sclProgramSet`, the back-end client callbacks and the source hash.
#pragma once

#include <stdint.h>

#include <cstdarg>
#include <cstddef>

#include "driver/cm_containers.h"
#include "driver/compiler_params.h"
#include "driver/il_stream.h"
#include "frontend/shader_handles.h"
#include "include/linker_data.h"
#include "include/sc_interface.h"
#include "include/scl_interface.h"
#include "sh_interface.h"

// A registered shader replacement; its list belongs to the state.
struct sclMatchableShader;
// Frees every record of a replacement list.
void FreeReplacementList(sclMatchableShader* head);

// Base of the driver layer's heap objects: storage from os_malloc, released
// with os_free. A failed allocation gives null from `new`.
class SCLObject {
 public:
  virtual ~SCLObject() {}
  static void* operator new(size_t size) noexcept { return os_malloc(size); }
  static void operator delete(void* p) { os_free(p); }
};

// One compiled stage: the compile's status and info log, the translator that
// holds its IL per function, and what the link and the stage compile add.
struct sclProgram {
  explicit sclProgram(uint32_t chip) : chipId(chip) {}
  sclProgram(const sclProgram&) = delete;
  sclProgram& operator=(const sclProgram&) = delete;

  uint32_t relativeConstants = 0;   // the IL reads constants with relative addressing
  uint32_t processed = 0;           // fragment IL processed
  uint32_t windowCoordVarying = 0;  // chip 50: the fragment shader reads the window coordinate
  uint32_t windowCoordRead = 0;
  uint32_t windowCoordSlot = 63;    // chip 50: varying that delivers it, -1 none
  uint32_t fogWritten = 0;
  uint32_t depthWritten = 0;
  uint32_t pointCoordRead = 0;
  uint32_t derivativesUsed = 0;
  // 0 success; 1 a stage of a link failed; 2 compile failed; 3 internal error;
  // 7 unsupported IL; 10 varying usage unknown; 11 unsupported declaration.
  uint32_t status = 0;
  int32_t statusDetail = -1;
  cmString infoLog;
  uint32_t stage = 0;               // 0 vertex, 1 fragment
  ShHandle translator = nullptr;    // released with ShDestruct
  _SC_HWSHADER* hardwareRecord = nullptr;
  uint32_t chipId;
  _sh_constant_info_t* usedConstants = nullptr;
  uint32_t usedConstantCount = 0;
  uint32_t depthRangeUsed = 0;
  int32_t depthRangeRegisters[4] = {-1, -1, -1, -1};  // uniform, near, far, diff
  int32_t viewportBiasYEntry = -1;
  uint8_t viewportBias[2] = {0, 0};
  _sh_tf_constant_metadata_t tfConstantMetadata = {};
  cmArray<int>* attributeUsage = nullptr;
  cmArray<int>* varyingUsage = nullptr;
  __GLKYVILStream il;               // the stage's final patched IL
  uint32_t binning = 0;
  uint32_t variantKind = 0;         // 4 main vertex, 5 fragment, 0, 2, 3 vertex variants
  sclProgram* nextVariant = nullptr;
  // Why the stage failed, in words, for the link log (driver/stage_failure.h);
  // empty while nothing failed or when only the status tells.
  char failureNote[160] = {};
};

// The result of a link.
struct sclProgramSet {
  sclProgram* vertex = nullptr;  // head of its variant chain
  sclProgram* fragment = nullptr;
  ShHandle linker = nullptr;
};

class sclState : public SCLObject {
 public:
  // Copies the profile, picks the chip and creates the back-end handle (null
  // when that fails; the stage compiles then fail).
  explicit sclState(const sclProfile& profile);
  ~sclState() override;
  sclState(const sclState&) = delete;
  sclState& operator=(const sclState&) = delete;

  // Profile ids 10, 20, 21 give chip 50 revision 0, 1, 2; 30 chip 55; 40 chip
  // 100. Any other id leaves both words unchanged.
  static void ConstructChipRevFromProfile(uint32_t profileId, uint32_t* chipId,
                                          uint32_t* chipRevision);

  // One stage through the front end and the translator: null for a language
  // other than 0 and 1, more than 16 pieces, a piece of negative length or an
  // input whose pieces are missing; otherwise a new program whose status is 0
  // (the translator kept) or 2 (the compile failed, detail 0).
  sclProgram* compile(const sclInputShader& input, const sclCompilerParams& params);
  // Releases a program from compile: its translator, IL and info log; null is
  // ignored. It needs nothing of the state.
  static void freeProgram(sclProgram* program);

  // The replacement registry: a new record at the tail, its id as the handle
  // (null when it cannot be stored); the first record with the handle's id is
  // unlinked and freed, an unknown handle changes nothing. Compiles never
  // replace a shader from the registry, so the lookup always answers false.
  sclShaderReplacemeTypeRec* registerShaderString(const sclInputShader& shader,
                                                  const sclInputShader& replacement);
  void unregisterShaderString(sclShaderReplacemeTypeRec* handle);
  bool replaceShaderString(const sclInputShader& input);

  // Links the pair into a program set: statuses and logs in the set's
  // programs for a stage that failed to compile or a failed link; null when a
  // stage's IL cannot be processed or memory runs out.
  sclProgramSet* link(const sclInputShaderPair& pair, const sclCompilerParams& params);
  // Logs a pair that the driver found in its own program cache: source logs,
  // the shader-pair file, the cache statistics and the cached hardware
  // records.
  void logCachedShaders(const sclInputShaderPair& pair, const sclCompilerParams& params);

  sclProfile profile;
  uint32_t chipId = 0;
  uint32_t chipRevision = 0;
  sclMatchableShader* replacementHead = nullptr;
  sclMatchableShader* replacementTail = nullptr;
  CompilerExternal* backEndHandle = nullptr;
  // os_malloc'd copy of the last fragment record's input semantics, or null.
  void* fragmentInputSemantics = nullptr;
  uint32_t fragmentInputSemanticsSize = 0;
  uint32_t fragmentIntConstantUsage[9] = {};
};

// The state and its reference count.
extern sclState* g_sclState;
extern int32_t g_sclInitCount;

// The stage-compiler factory of sclState::compile: ConstructCompiler, unless a
// test has put its own in.
using sclTranslatorFactory = TCompiler* (*)(EShLanguage language, int version);
extern sclTranslatorFactory g_sclTranslatorFactory;

// The front end's options of one compile of `language` with `pieces` (at
// most 16).
void MakeCompilerOptions(uint32_t language, const sclCompilerParams& params,
                         const char* const* pieces, int count, ShCompilerOptions* options);

// The last release sets the state aside instead of destroying it, and the
// next sclInit of the same profile takes it again as it was made (with its
// back-end handle and kept chunks); null when none is set aside.
sclState* sclParkedState();
// True while a process-wide state exists, in use or set aside: the allocation
// callbacks keep chunks then.
bool sclKeepsChunks();
// Gives back what the driver layer keeps from one state to the next (the
// state set aside with its kept chunks, the front end's kept function sets)
// while no state is in use; nothing while one is.
void sclReleaseKept();

// 1 for a null program and for status 0, else 0.
int CheckProgram(const sclProgram* program);

// The source hash: h = rotl7(h ^ byte) over the bytes up to the NUL, or over
// the first `maxLength` bytes of a text that has no NUL before them.
uint32_t CalcShaderSourceHash(const char* text, size_t maxLength = SIZE_MAX);

// The back-end client record the state gives SCCreate for a chip.
_SC_SC2CLIENT_INTERFACE sclClientRecord(uint32_t chipId, uint32_t chipRevision);
// The capability record passed with it.
_SC_CLIENT2SC_CAPS sclClientCaps();
// A back-end handle made as the state makes its own; null on failure.
CompilerExternal* zr_InitializeSC(uint32_t chipId, uint32_t chipRevision);
// Releases a handle made for the state; null is ignored.
void zr_DestroySC(CompilerExternal* handle);
// os_free of the handle's first pointer (when set) and of the handle.
void safeDeleteShaderHandle(void* handle);

// The back-end client callbacks of the state's handle (context unused).
void* __scAllocSysMem(void* context, uint32_t size);
int __scFreeSysMem(void* context, void* pointer);
int __scQueryRegistry(void* context, const char* name, uint32_t* value);
void __scDebugString(void* context, const char* prefix, const char* format, va_list args);
// Mode 1 opens for reading, 2 for writing (truncated, created with mode 0600),
// 3 for reading and writing; a symbolic link or a file that is not a regular
// file is refused, and any other mode gives null.
void* __scOpenFile(void* context, const char* path, uint32_t mode);
bool __scCloseFile(void* context, void* file);
// Writes `size` bytes; `count` is not used.
uint32_t __scWriteFile(void* context, void* file, const void* buffer, uint32_t size,
                       uint32_t count);
uint32_t __scReadFile(void* context, void* file, void* buffer, uint32_t size);
void* __scAllocateShaderMem(void* context, uint32_t size, void* out);
