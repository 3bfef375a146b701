#include "driver/scl_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "driver/chunk_cache.h"
#include "frontend/builtins.h"
#include "frontend/pool_alloc.h"
#include "platform/debug_files.h"
#include "platform/pvx.h"
#include "translator/translator.h"

sclState* g_sclState = nullptr;
int32_t g_sclInitCount = 0;
sclTranslatorFactory g_sclTranslatorFactory = &ConstructCompiler;

namespace {

constexpr uint32_t kChipTarget = 50;
constexpr uint32_t kShaderSizeLimit = 512;
// The client word at byte 40 of the handle record.
constexpr size_t kClientWord40 = 40;
constexpr uint32_t kClientWord40Value = 2;
constexpr uint32_t kCapsWord = 123;

// Opens a debugging file for reading (and, with `update`, writing) without
// following a symbolic link; only a regular file is accepted.
FILE* OpenExistingFile(const char* path, bool update) {
  char host[4096];
  if (!pvx::MapDebugPath(path, host, sizeof host)) return nullptr;
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
  const int flags = (update ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  const int fd = open(host, flags);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, update ? "r+" : "r");
  if (f == nullptr) close(fd);
  return f;
}

// Copies at most `length` bytes of a piece, ending at its first NUL.
char* CopyPiece(const sclSourcePiece& piece) {
  const size_t length = static_cast<size_t>(piece.length);
  char* copy = static_cast<char*>(os_malloc(length + 1));
  if (copy == nullptr) return nullptr;
  size_t n = 0;
  if (piece.text != nullptr) {
    while (n < length && piece.text[n] != '\0') ++n;
    os_memcpy(copy, piece.text, n);
  }
  copy[n] = '\0';
  return copy;
}

}  // namespace

// ---- back-end client callbacks ----

// While the state lives (in use or set aside), chunks of the arenas' standard
// size are kept for reuse (driver/chunk_cache.h); everything else is os_calloc
// and os_free.
void* __scAllocSysMem(void*, uint32_t size) {
  return sclKeepsChunks() ? sclchunks::Allocate(size) : os_calloc(1, size);
}

int __scFreeSysMem(void*, void* pointer) {
  if (sclKeepsChunks()) {
    sclchunks::Free(pointer);
  } else {
    os_free(pointer);
  }
  return 0;
}

int __scQueryRegistry(void*, const char*, uint32_t* value) {
  if (value != nullptr) *value = 0;
  return 0;
}

void __scDebugString(void*, const char*, const char*, va_list) {}

void* __scOpenFile(void*, const char* path, uint32_t mode) {
  if (path == nullptr) return nullptr;
  switch (mode) {
    case 1: return OpenExistingFile(path, false);
    case 2: return pvx::OpenFileForWrite(path, false);
    case 3: return OpenExistingFile(path, true);
    default: return nullptr;
  }
}

bool __scCloseFile(void*, void* file) {
  if (file == nullptr) return false;
  return std::fclose(static_cast<FILE*>(file)) == 0;
}

uint32_t __scWriteFile(void*, void* file, const void* buffer, uint32_t size, uint32_t) {
  if (file == nullptr || buffer == nullptr) return 0;
  return static_cast<uint32_t>(std::fwrite(buffer, 1, size, static_cast<FILE*>(file)));
}

uint32_t __scReadFile(void*, void* file, void* buffer, uint32_t size) {
  if (file == nullptr || buffer == nullptr) return 0;
  return static_cast<uint32_t>(std::fread(buffer, 1, size, static_cast<FILE*>(file)));
}

void* __scAllocateShaderMem(void*, uint32_t size, void* out) {
  void* p = os_calloc(1, size);
  if (out != nullptr) *static_cast<void**>(out) = p;
  return p;
}

// ---- back-end handle ----

_SC_SC2CLIENT_INTERFACE sclClientRecord(uint32_t chipId, uint32_t chipRevision) {
  _SC_SC2CLIENT_INTERFACE r;
  os_memset(&r, 0, sizeof r);
  r.clientWord0 = 0xFFFFFFFFu;
  r.targetKind = chipId == kChipTarget ? SC_TARGET_ZENTHO : 0;
  // Chip 50 revision 2 takes the back end's own default size limit.
  const bool ownDefault = chipId == kChipTarget && chipRevision == 2;
  r.vsCodeSizeLimit = ownDefault ? 0 : kShaderSizeLimit;
  r.psCodeSizeLimit = ownDefault ? 0 : kShaderSizeLimit;
  // The word after the limits lies in the record's reserved bytes, which the
  // back end does not read.
  static_assert(offsetof(_SC_SC2CLIENT_INTERFACE, reserved20) + 20 == kClientWord40);
  os_memcpy(r.reserved20 + (kClientWord40 - offsetof(_SC_SC2CLIENT_INTERFACE, reserved20)),
            &kClientWord40Value, sizeof kClientWord40Value);
  r.context = nullptr;
  r.allocate = &__scAllocSysMem;
  r.free = &__scFreeSysMem;
  r.queryRegistry = &__scQueryRegistry;
  r.print = &__scDebugString;
  r.openFile = &__scOpenFile;
  r.closeFile = &__scCloseFile;
  r.writeFile = &__scWriteFile;
  r.readFile = &__scReadFile;
  r.allocateShaderMemory = &__scAllocateShaderMem;
  return r;
}

_SC_CLIENT2SC_CAPS sclClientCaps() { return _SC_CLIENT2SC_CAPS{{0, kCapsWord}}; }

CompilerExternal* zr_InitializeSC(uint32_t chipId, uint32_t chipRevision) {
  const _SC_SC2CLIENT_INTERFACE record = sclClientRecord(chipId, chipRevision);
  const _SC_CLIENT2SC_CAPS caps = sclClientCaps();
  return SCCreate(&record, &caps);
}

void zr_DestroySC(CompilerExternal* handle) {
  // SCDestroy releases the Compiler's space with its target, then the
  // Compiler and the handle through the handle's own free callback.
  if (handle != nullptr) SCDestroy(handle);
}

void safeDeleteShaderHandle(void* handle) {
  if (handle == nullptr) return;
  void* first = *static_cast<void**>(handle);
  if (first != nullptr) os_free(first);
  os_free(handle);
}

// ---- state ----

void sclState::ConstructChipRevFromProfile(uint32_t profileId, uint32_t* chip,
                                           uint32_t* revision) {
  switch (profileId) {
    case SCL_PROFILE_DEFAULT: *chip = 50, *revision = 0; break;
    case SCL_PROFILE_ZENTHO_1: *chip = 50, *revision = 1; break;
    case SCL_PROFILE_ZENTHO_2: *chip = 50, *revision = 2; break;
    case SCL_PROFILE_TOLVI_55: *chip = 55, *revision = 0; break;
    case SCL_PROFILE_TOLVI_100: *chip = 100, *revision = 0; break;
    default: break;
  }
}

sclState::sclState(const sclProfile& p) : profile(p) {
  ConstructChipRevFromProfile(profile.profileId, &chipId, &chipRevision);
  backEndHandle = zr_InitializeSC(chipId, chipRevision);
}

sclState::~sclState() {
  zr_DestroySC(backEndHandle);
  backEndHandle = nullptr;
  // The kept chunks belong to the process-wide state.
  if (g_sclState == this || sclParkedState() == this) sclchunks::Release();
  FreeReplacementList(replacementHead);
  replacementHead = replacementTail = nullptr;
  // A hand-over copy that no vertex compile took would be lost otherwise.
  os_free(fragmentInputSemantics);
  fragmentInputSemantics = nullptr;
  fragmentInputSemanticsSize = 0;
}

void MakeCompilerOptions(uint32_t language, const sclCompilerParams& params,
                         const char* const* pieces, int count, ShCompilerOptions* o) {
  o->generateCode = 3;
  o->allowDoubleUnderscore = 0;
  o->optionWord2 = params.frontEndExtraFlag;
  o->optionWord3 = 0;
  o->dumpShader = params.logToFiles;
  o->forceHighPrecision = 0;
  uint32_t* precision = &o->expressionHighPrecision;  // words 6-11
  for (int i = 0; i < 6; ++i) precision[i] = params.precisionWords[i];
  o->intPrecisionWords[0] = params.intPrecisionWords[0];
  o->intPrecisionWords[1] = params.intPrecisionWords[1];
  if (language == SCL_SHADER_LANGUAGE_VERTEX && params.vertexHighPrecision != 0) {
    for (int i = 0; i < 6; ++i) precision[i] = 3;
    o->intPrecisionWords[0] = 3;
    o->intPrecisionWords[1] = 3;
  }
  o->optionWord14 = params.vertexConstantCount;
  o->optionWord15 = params.fragmentConstantCount;
  o->optionWord16 = params.frontEndTargetWord;
  o->optionPointer = params.frontEndStageData;
  if (count < 0) count = 0;
  if (count > SCL_MAX_SOURCE_PIECES) count = SCL_MAX_SOURCE_PIECES;
  for (int i = 0; i < SCL_MAX_SOURCE_PIECES; ++i) o->sourceStrings[i] = i < count ? pieces[i] : nullptr;
  o->sourceStringCount = count;
  o->optionWord53 = params.profileSelector;
  o->glslVersion = static_cast<uint32_t>(params.languageVersion);
  o->integerOperations = params.integerSupport;
  ShBuiltinFunctionPrecision& b = o->builtinFunctionPrecision;
  const bool fragment = language == SCL_SHADER_LANGUAGE_FRAGMENT;
  // The built-in precision words go in the order first, second, fifth,
  // third, fourth.
  b.trigonometryMask = fragment ? params.builtinPrecision[0] : 0;
  b.commonMask = fragment ? params.builtinPrecision[1] : 0;
  b.geometricMask = fragment ? params.builtinPrecision[4] : 0;
  b.exponentialMask = fragment ? params.builtinPrecision[2] : 0;
  b.matrixMask = fragment ? params.builtinPrecision[3] : 0;
}

sclProgram* sclState::compile(const sclInputShader& input, const sclCompilerParams& params) {
  if (input.language != SCL_SHADER_LANGUAGE_VERTEX && input.language != SCL_SHADER_LANGUAGE_FRAGMENT) {
    return nullptr;
  }
  // The options record holds 16 pieces, and every piece length comes from the
  // caller.
  const uint32_t count = input.pieceCount;
  if (count > SCL_MAX_SOURCE_PIECES || (count != 0 && input.pieces == nullptr)) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    if (input.pieces[i].length < 0) return nullptr;
  }

  char* pieces[SCL_MAX_SOURCE_PIECES] = {};
  auto freePieces = [&pieces, count]() {
    for (uint32_t i = 0; i < count; ++i) os_free(pieces[i]);
  };
  for (uint32_t i = 0; i < count; ++i) {
    pieces[i] = CopyPiece(input.pieces[i]);
    if (pieces[i] == nullptr) {
      freePieces();
      return nullptr;
    }
  }

  ShCompilerOptions options{};
  MakeCompilerOptions(input.language, params, pieces, static_cast<int>(count), &options);
  const EShLanguage language = static_cast<EShLanguage>(input.language);
  TCompiler* compiler = g_sclTranslatorFactory(language, params.languageVersion);
  // The Zentho back end takes only the texld family of texture lookups.
  if (auto* kyv = dynamic_cast<TKyvCompiler*>(compiler); kyv != nullptr && chipId == kChipTarget) {
    kyv->textureStageLookups = 1;
  }
  ShHandle translator = compiler != nullptr ? static_cast<TShHandleBase*>(compiler) : nullptr;
  const int compiled = ShCompile(translator, pieces, static_cast<int>(count), &options);

  sclProgram* program = new (std::nothrow) sclProgram(chipId);
  if (program == nullptr) {
    ShDestruct(translator);
    freePieces();
    return nullptr;
  }
  program->translator = translator;
  program->stage = input.language;
  program->infoLog.append(ShGetInfoLog(translator));
  if (compiled == 0) {
    program->status = 2;
    program->statusDetail = 0;
    ShDestruct(translator);
    program->translator = nullptr;
  }
  freePieces();
  return program;
}

void sclState::freeProgram(sclProgram* program) {
  if (program == nullptr) return;
  ShDestruct(program->translator);
  program->translator = nullptr;
  delete[] program->il.tokens;
  program->il = __GLKYVILStream{};
  program->infoLog.clear();
  delete program;
}

int CheckProgram(const sclProgram* program) {
  return program == nullptr || program->status == 0 ? 1 : 0;
}

uint32_t CalcShaderSourceHash(const char* text, size_t maxLength) {
  uint32_t h = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (const unsigned char* end = p + strnlen(text, maxLength); p != end; ++p) {
    h ^= *p;
    h = (h << 7) | (h >> 25);
  }
  return h;
}

// ---- the scl interface ----

namespace {

// The settings the front end's kept function sets were last used under. The
// sets are keyed by what they depend on, so any set is right for any state;
// they are let go when a state for other settings is made, and on request.
sclProfile g_keptSetsProfile{};
bool g_keptSetsProfileSet = false;

void NoteSettings(const sclProfile& profile) {
  if (g_keptSetsProfileSet && std::memcmp(&g_keptSetsProfile, &profile, sizeof profile) == 0) return;
  ReleaseKeptStageFunctions();
  g_keptSetsProfile = profile;
  g_keptSetsProfileSet = true;
}

sclState* AsState(sclHandleTypeRec* handle) { return reinterpret_cast<sclState*>(handle); }
sclHandleTypeRec* AsHandle(sclState* state) { return reinterpret_cast<sclHandleTypeRec*>(state); }

// The state the last release set aside, with its back-end handle, for the next
// sclInit of the same profile (every entry of the client table makes and
// releases one); any other profile destroys it.
sclState* g_sclParkedState = nullptr;

void DestroyParkedState() {
  // The destructor sees the parked pointer: the kept chunks go with the state.
  delete g_sclParkedState;
  g_sclParkedState = nullptr;
}

// What a new state starts without is let go of, so that the state set aside
// is taken again as it was made. A state without a back-end handle is not
// kept: the next one may get a handle.
void ParkState(sclState* state) {
  if (state == nullptr) return;
  if (state->backEndHandle == nullptr) {
    g_sclParkedState = state;
    DestroyParkedState();
    return;
  }
  FreeReplacementList(state->replacementHead);
  state->replacementHead = state->replacementTail = nullptr;
  os_free(state->fragmentInputSemantics);
  state->fragmentInputSemantics = nullptr;
  state->fragmentInputSemanticsSize = 0;
  std::memset(state->fragmentIntConstantUsage, 0, sizeof state->fragmentIntConstantUsage);
  g_sclParkedState = state;
}

// The state for a profile: the one set aside when its profile is the same
// (one allocation call for the test hooks, as a new state's storage would be),
// else a new one. Null when the storage cannot be had.
sclState* TakeState(const sclProfile& profile) {
  if (g_sclParkedState != nullptr && std::memcmp(&g_sclParkedState->profile, &profile, sizeof profile) == 0) {
    if (!pvx::AdmitReusedAllocation(sizeof(sclState))) return nullptr;
    sclState* state = g_sclParkedState;
    g_sclParkedState = nullptr;
    return state;
  }
  DestroyParkedState();
  return new sclState(profile);
}

// The library's unloading lets go of the state set aside.
struct ReleaseAtUnload {
  ~ReleaseAtUnload() {
    if (g_sclInitCount == 0) DestroyParkedState();
  }
};
ReleaseAtUnload g_releaseAtUnload;

}  // namespace

bool sclKeepsChunks() { return g_sclState != nullptr || g_sclParkedState != nullptr; }

sclState* sclParkedState() { return g_sclParkedState; }

void sclReleaseKept() {
  if (g_sclInitCount > 0) return;
  DestroyParkedState();
  ReleaseKeptStageFunctions();
  g_keptSetsProfileSet = false;
}

extern "C" {

sclHandleTypeRec* sclInit(const sclProfile* profile) {
  if (profile == nullptr) return nullptr;
  if (++g_sclInitCount >= 2) return AsHandle(g_sclState);
  sclState* state = TakeState(*profile);
  if (state == nullptr) {
    --g_sclInitCount;
    return nullptr;
  }
  g_sclState = state;
  ShInitialize();
  const ShImplementationConstants limits = MakeResourceLimits(*profile);
  const ShExtensionSupport extensions = MakeExtensionSupport();
  Initialize(&limits, &extensions);
  NoteSettings(*profile);
  return AsHandle(state);
}

void sclDestroy(sclHandleTypeRec*) {
  // A release without a reference would send the count below zero, and the
  // next state would then never be released.
  if (g_sclInitCount <= 0) return;
  if (--g_sclInitCount != 0) return;
  // The front end's kept function sets stay for the next state (NoteSettings).
  CleanupExtensionDefs();
  GetGlobalPoolAllocator().flushMem();
  // There is one state; the handle passed is always it. It is set aside for
  // the next sclInit rather than destroyed (sclReleaseKept destroys it).
  sclState* state = g_sclState;
  g_sclState = nullptr;
  ParkState(state);
}

sclProgram* sclCompile(sclHandleTypeRec* handle, const sclInputShader* input,
                       const sclCompilerParams* params) {
  if (handle == nullptr || input == nullptr || params == nullptr) return nullptr;
  return AsState(handle)->compile(*input, *params);
}

void sclFreeProgram(sclHandleTypeRec*, sclProgram* program) { sclState::freeProgram(program); }

}  // extern "C"
