#include "driver/kvask_stage_compile.h"

#include <cstring>
#include <string>
#include <new>

#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "driver/debug_dumps.h"
#include "driver/fs_il_patcher.h"
#include "driver/kvask_fillers.h"
#include "driver/precision_patcher.h"
#include "driver/stage_failure.h"
#include "driver/tolvi_generation.h"
#include "driver/used_constants.h"
#include "driver/vs_il_patcher.h"
#include "platform/pvx.h"

namespace {

constexpr char kInternalError[] = "Internal error.";
// Constant registers of a stage's availability maps; bits from the stage's
// constant count up to this one are cleared.
constexpr uint32_t kLastConstantRegister = 271;
constexpr uint32_t kForceKillAfterTexFetchBit = 256;  // in option word 2
constexpr uint32_t kMaxPixelInputBytes = SC_PS_IN_SEMANTICS * sizeof(HwSemantic);

void Fail(sclProgram* program, uint32_t status) {
  program->status = status;
  program->statusDetail = 0;
  program->infoLog.assign(kInternalError);
}

// The driver-provided constant arrays of a stage record: allocated and their
// capacities stored; false when one cannot be allocated.
bool ProvideConstantArrays(_SC_HWSHADER* r) {
  r->IntrlFConstants =
      static_cast<_SC_INTERNAL_CONSTANT*>(os_calloc(kIntrlFloatConstants, sizeof(_SC_INTERNAL_CONSTANT)));
  r->IntrlIConstants =
      static_cast<_SC_INTERNAL_CONSTANT*>(os_calloc(kIntrlIntConstants, sizeof(_SC_INTERNAL_CONSTANT)));
  r->DefFConstants = static_cast<_SC_DEF_CONSTANT*>(os_calloc(kDefFloatConstants, sizeof(_SC_DEF_CONSTANT)));
  r->DefIConstants = static_cast<_SC_DEF_CONSTANT*>(os_calloc(kDefIntConstants, sizeof(_SC_DEF_CONSTANT)));
  r->maxIntrlFConstants = kIntrlFloatConstants;
  r->maxIntrlIConstants = kIntrlIntConstants;
  r->maxDefFConstants = kDefFloatConstants;
  r->maxDefIConstants = kDefIntConstants;
  return r->IntrlFConstants != nullptr && r->IntrlIConstants != nullptr &&
         r->DefFConstants != nullptr && r->DefIConstants != nullptr;
}

void FreeConstantArrays(_SC_HWSHADER* r) {
  os_free(r->IntrlFConstants);
  os_free(r->IntrlIConstants);
  os_free(r->DefFConstants);
  os_free(r->DefIConstants);
  r->IntrlFConstants = r->IntrlIConstants = nullptr;
  r->DefFConstants = r->DefIConstants = nullptr;
  r->maxIntrlFConstants = r->maxIntrlIConstants = 0;
  r->maxDefFConstants = r->maxDefIConstants = 0;
}

void ReleaseRecord(_SC_HWSHADER* r, uint32_t variantKind) {
  if (r == nullptr) return;
  FreeConstantArrays(r);
  KvaskFreeHardwareShader(r, variantKind);
}

// A new zero-filled record of `Record` with its constant arrays, or null.
template <class Record>
Record* NewStageRecord() {
  auto* r = static_cast<Record*>(os_calloc(1, sizeof(Record)));
  if (r == nullptr) return nullptr;
  if (!ProvideConstantArrays(&r->common)) {
    ReleaseRecord(&r->common, 0);
    return nullptr;
  }
  return r;
}


// The precision walk from `in` into `out` (emptied and enabled first). False
// when the walk failed or the output stopped growing.
bool RunPrecisionPatcher(const __GLKYVILStream& in, __GLKYVILStream* out) {
  *out = __GLKYVILStream{};
  ZenthoPrecisionPatcher patcher(out);
  const bool failed = ILScanner::Scan(&patcher, in);
  return !failed && out->enabled != 0;
}

// The back end's compile with the handle's slots pointing at the two records
// for the duration of the call.
int CompileInSlot(CompilerExternal* handle, int slot, _SC_HWSHADER* record,
                  const _SC_SRCSHADER* source) {
  handle->srcShaders[slot] = source;
  handle->hwShaders[slot] = record;
  const int result = g_kvaskBackEndCompile(handle, record, source);
  handle->srcShaders[slot] = nullptr;
  handle->hwShaders[slot] = nullptr;
  return result;
}

bool HasBackEnd(const CompilerExternal* handle) {
  return handle != nullptr && handle->compiler != nullptr;
}

const char* BackEndDetail(const CompilerExternal* handle) {
  return HasBackEnd(handle) ? handle->compiler->resultDetail : nullptr;
}

constexpr char kNoBackEnd[] = "no back end to compile with";
constexpr char kOutOfMemory[] = "out of memory";
constexpr char kPrecisionPatchFailed[] = "the precision patch failed";
constexpr char kConstantsTableFailed[] = "the used-constants table could not be built";


void DropFragmentInputs(sclState* state) {
  os_free(state->fragmentInputSemantics);
  state->fragmentInputSemantics = nullptr;
  state->fragmentInputSemanticsSize = 0;
}

}  // namespace

void CopyFreeConstants(const ILProgramInfo& info, uint32_t count, uint32_t* out) {
  std::memcpy(out, info.freeConstants, sizeof(info.freeConstants));
  for (uint32_t r = count; r <= kLastConstantRegister; ++r) out[r / 32] &= ~(1u << (r % 32));
}

cmArray<int>* CopyUsage(const cmArray<int>* usage) {
  auto* copy = static_cast<cmArray<int>*>(os_malloc(sizeof(cmArray<int>)));
  if (copy == nullptr) return nullptr;
  copy->data = static_cast<int*>(os_malloc(kUsageTableEntries * sizeof(int)));
  if (copy->data == nullptr) {
    os_free(copy);
    return nullptr;
  }
  copy->count = kUsageTableEntries;
  for (uint32_t i = 0; i < kUsageTableEntries; ++i)
    copy->data[i] = usage != nullptr && usage->data != nullptr && i < usage->count ? usage->data[i] : -1;
  return copy;
}

int KvaskCompileWithBackEnd(CompilerExternal* handle, _SC_HWSHADER* record,
                            const _SC_SRCSHADER* source) {
  return Compiler::CompileShader(handle->compiler, record, source->ilStream, source->ilSize,
                                 source->u32SCOptions, handle);
}
KvaskBackEndCompile g_kvaskBackEndCompile = KvaskCompileWithBackEnd;

uint32_t KvaskCompileFragmentShader(sclState* state, const __GLKYVILStream& stream,
                                    CompilerExternal* backEndHandle, sclProgram* program,
                                    ILProgramInfo& info, const sclCompilerParams& params) {
  program->nextVariant = nullptr;
  program->variantKind = SH_VARIANT_FRAGMENT;
  if (info.unsupportedDestination != 0) {
    program->processed = 0;
    program->status = 7;
    NoteStageFailure(program, StageStatusText(7));
    return 0;
  }
  std::string patchError;
  if (patchFSILStream(state, stream, &program->il, info, params, &patchError)) {
    Fail(program, 1);
    NotePatchFailure(program, patchError.c_str());
    return 0;
  }
  LogStageIL(params, 1, kPatchedILBanner, program->il.tokens, program->il.count);
  DumpPairIL(params, 1, program->il.tokens, program->il.count);

  __GLKYVILStream patched = program->il;
  const bool precise = RunPrecisionPatcher(patched, &program->il);
  delete[] patched.tokens;
  LogStageIL(params, 1, kDeTolvizedILBanner, program->il.tokens, program->il.count);
  if (!precise) {
    Fail(program, 3);
    NoteStageFailure(program, kPrecisionPatchFailed);
    return 0;
  }

  auto* record = NewStageRecord<_SC_ZENTHOPSHWSHADER>();
  if (record == nullptr) {
    Fail(program, 3);
    NoteStageFailure(program, kOutOfMemory);
    return 0;
  }
  _SC_SRCSHADER source = {};
  source.ilStream = program->il.tokens;
  source.ilSize = program->il.count;  // the tokens in use, never the buffer's room
  CopyFreeConstants(info, params.fragmentConstantCount, source.fConstantsAvailable);
  std::memcpy(source.iConstantsAvailable, info.freeIntConstants, sizeof(info.freeIntConstants));
  if (params.forceKillAfterTexFetch == 1) source.u32SCOptions[2] |= kForceKillAfterTexFetchBit;

  const int result = HasBackEnd(backEndHandle)
                         ? CompileInSlot(backEndHandle, kSlotPixel, &record->common, &source)
                         : -1;
  if (result != 0) {
    program->status = 3;
    if (result < 0) {
      NoteStageFailure(program, kNoBackEnd);
    } else {
      NoteBackEndFailure(program, result, BackEndDetail(backEndHandle));
    }
    ReleaseRecord(&record->common, SH_VARIANT_FRAGMENT);
    return 0;
  }
  LogFsHwShader(params, backEndHandle, &source, &record->common);

  DropFragmentInputs(state);
  const uint64_t inputBytes = uint64_t{record->numPsInSemantics} * sizeof(HwSemantic);
  const uint32_t bytes = inputBytes < kMaxPixelInputBytes ? static_cast<uint32_t>(inputBytes)
                                                          : kMaxPixelInputBytes;
  if (bytes != 0) {
    state->fragmentInputSemantics = os_malloc(bytes);
    if (state->fragmentInputSemantics == nullptr) {
      program->status = 2;
      NoteStageFailure(program, kOutOfMemory);
      ReleaseRecord(&record->common, SH_VARIANT_FRAGMENT);
      return 0;
    }
    std::memcpy(state->fragmentInputSemantics, record->psInSemantics, bytes);
    state->fragmentInputSemanticsSize = bytes;
  }
  std::memcpy(state->fragmentIntConstantUsage, record->common.iConstantUsage,
              sizeof(state->fragmentIntConstantUsage));

  if (DetermineConstantsUsed(state, &record->common, program, &program->usedConstants,
                             &program->usedConstantCount, 0, &program->tfConstantMetadata) == 0) {
    program->status = 3;
    NoteStageFailure(program, kConstantsTableFailed);
    ReleaseRecord(&record->common, SH_VARIANT_FRAGMENT);
    return 0;
  }
  program->status = 0;
  FreeConstantArrays(&record->common);
  program->hardwareRecord = &record->common;
  return 1;
}

uint32_t KvaskCompileVertexShader(sclState* state, const __GLKYVILStream& stream,
                                  CompilerExternal* backEndHandle, ShHandle, sclProgram* program,
                                  ILProgramInfo& info, const sclCompilerParams& params,
                                  cmArray<int>* attributeUsage, cmArray<int>* varyingUsage) {
  program->nextVariant = nullptr;
  program->variantKind = SH_VARIANT_VERTEX;
  if (info.unsupportedDestination != 0) {
    program->processed = 0;
    program->status = 7;
    NoteStageFailure(program, StageStatusText(7));
    return 0;
  }
  const bool binning = params.binningLimit != 0;
  const bool revision0 = state->chipId == 50 && state->chipRevision == 0;
  if (revision0) info.rotation = 0;

  // The chain: the main program, then variants 3, 0, 2 with a binning limit,
  // else variant 0.
  static constexpr uint32_t kBinningVariants[] = {SH_VARIANT_VERTEX_EXTRA_3,
                                                  SH_VARIANT_VERTEX_BIN_FIRST_PASS,
                                                  SH_VARIANT_VERTEX_EXTRA_2};
  const uint32_t variants = binning ? 3 : 1;
  sclProgram* last = program;
  for (uint32_t v = 0; v < variants; ++v) {
    sclProgram* next = new (std::nothrow) sclProgram(state->chipId);
    if (next == nullptr) {
      Fail(program, 3);
      NoteStageFailure(program, kOutOfMemory);
      return 0;
    }
    next->stage = 0;
    next->variantKind = binning ? kBinningVariants[v] : SH_VARIANT_VERTEX_BIN_FIRST_PASS;
    last->nextVariant = next;
    last = next;
  }

  // Code-size words (byte 36 of each record) per variant kind.
  int32_t word[SH_VARIANT_VERTEX + 1] = {};
  for (sclProgram* p = program; p != nullptr; p = p->nextVariant) {
    const uint32_t kind = p->variantKind;
    const bool isMain = p == program;
    info.vertexExport = revision0 && (kind == SH_VARIANT_VERTEX_BIN_FIRST_PASS ||
                                      kind == SH_VARIANT_VERTEX_EXTRA_2);
    info.positionFromInput = kind == SH_VARIANT_VERTEX_EXTRA_2 || kind == SH_VARIANT_VERTEX_EXTRA_3;
    cmVector<_sclLiteralConst> literals;
    __GLKYVILStream patched;
    std::string patchError;
    const bool patchFailed =
        patchVSILStream(state, stream, &patched, info, literals, params, &patchError);
    info.vertexExport = 0;
    info.positionFromInput = 0;
    if (patchFailed) {
      delete[] patched.tokens;
      Fail(program, 1);
      NotePatchFailure(program, patchError.c_str());
      return 0;
    }
    LogStageIL(params, 0, kPatchedILBanner, patched.tokens, patched.count);
    if (isMain || kind == SH_VARIANT_VERTEX_EXTRA_3)
      DumpPairIL(params, 0, patched.tokens, patched.count);

    __GLKYVILStream il;
    const bool precise = RunPrecisionPatcher(patched, &il);
    delete[] patched.tokens;
    LogStageIL(params, 0, kDeTolvizedILBanner, il.tokens, il.count);
    if (!precise) {
      delete[] il.tokens;
      Fail(program, 3);
      NoteStageFailure(program, kPrecisionPatchFailed);
      return 0;
    }

    auto* record = NewStageRecord<_SC_ZENTHOVSHWSHADER>();
    if (record == nullptr) {
      delete[] il.tokens;
      Fail(program, 3);
      NoteStageFailure(program, kOutOfMemory);
      return 0;
    }
    for (uint32_t i = 0; i < SC_VS_IN_SEMANTICS; ++i) {
      const uint32_t preset = 0xFFFF0000u + 256u * i;
      std::memcpy(&record->vsInSemantics[i], &preset, sizeof(preset));
    }

    _SC_SRCSHADER source = {};
    source.ilStream = il.tokens;
    source.ilSize = il.count;  // the tokens in use, never the buffer's room
    CopyFreeConstants(info, params.vertexConstantCount, source.fConstantsAvailable);
    for (int w = 0; w < 9; ++w)
      source.iConstantsAvailable[w] = info.freeIntConstants[w] & ~state->fragmentIntConstantUsage[w];
    PsLinkage linkage = {};
    linkage.mode = 1;
    const uint32_t inputBytes = state->fragmentInputSemantics != nullptr
                                    ? (state->fragmentInputSemanticsSize < kMaxPixelInputBytes
                                           ? state->fragmentInputSemanticsSize
                                           : kMaxPixelInputBytes)
                                    : 0;
    if (inputBytes != 0) std::memcpy(linkage.entries, state->fragmentInputSemantics, inputBytes);
    linkage.numEntries = inputBytes / sizeof(HwSemantic);
    source.pairedPixelInputs = &linkage;
    if (params.forceKillAfterTexFetch == 1) source.u32SCOptions[2] |= kForceKillAfterTexFetchBit;

    // The fragment stage's inputs serve the main program (and, with binning,
    // the variants up to variant 3).
    if ((!binning && isMain) || (binning && kind == SH_VARIANT_VERTEX_EXTRA_3))
      DropFragmentInputs(state);

    if (!HasBackEnd(backEndHandle)) {
      delete[] il.tokens;
      ReleaseRecord(&record->common, kind);
      Fail(program, 3);
      NoteStageFailure(program, kNoBackEnd);
      return 0;
    }
    const int raw = CompileInSlot(backEndHandle, kSlotVertex, &record->common, &source);
    const uint32_t result =
        raw >= 0 && raw <= 21 ? sc_result_codes[raw] : 3;  // codes past the table count as 3
    if (result != 0) {
      delete[] il.tokens;
      p->status = 2;
      NoteBackEndFailure(program, raw, BackEndDetail(backEndHandle));
      ReleaseRecord(&record->common, kind);
      return 0;
    }
    if (isMain) {
      delete[] program->il.tokens;
      program->il = il;
    } else {
      delete[] il.tokens;
    }

    LogVsHwShader(params, backEndHandle, &source, &record->common);
    if (DetermineConstantsUsed(state, &record->common, program, &p->usedConstants,
                               &p->usedConstantCount, 1, &p->tfConstantMetadata) == 0) {
      p->status = 3;
      NoteStageFailure(program, kConstantsTableFailed);
      ReleaseRecord(&record->common, kind);
      return 0;
    }
    p->status = 0;
    FreeConstantArrays(&record->common);
    p->hardwareRecord = &record->common;
    word[kind] = static_cast<int32_t>(record->common.uNumAluInstructions);
    if (isMain) {
      p->attributeUsage = attributeUsage;
      p->varyingUsage = varyingUsage;
    } else if (kind == SH_VARIANT_VERTEX_EXTRA_3) {
      p->attributeUsage = CopyUsage(attributeUsage);
      p->varyingUsage = CopyUsage(varyingUsage);
      if (p->attributeUsage == nullptr || p->varyingUsage == nullptr) {
        Fail(program, 3);
        NoteStageFailure(program, kOutOfMemory);
        return 0;
      }
    }
  }

  program->binning = 0;
  const int32_t limit = static_cast<int32_t>(params.binningLimit);
  if (limit != 0 && word[SH_VARIANT_VERTEX] > limit) {
    const int32_t rest = static_cast<int32_t>(
        static_cast<uint32_t>(word[SH_VARIANT_VERTEX_EXTRA_2]) -
        static_cast<uint32_t>(word[SH_VARIANT_VERTEX_EXTRA_3]) -
        static_cast<uint32_t>(word[SH_VARIANT_VERTEX_BIN_FIRST_PASS]) +
        static_cast<uint32_t>(word[SH_VARIANT_VERTEX]));
    if (rest > limit) program->binning = 1;
  }
  return 1;
}

uint32_t zr_CompileFragmentShaderIL(sclState* state, const __GLKYVILStream& stream,
                                    CompilerExternal* handle, sclProgram* program,
                                    ILProgramInfo& info, const sclCompilerParams& params) {
  info.rotation = params.rotation;
  if (state->chipId == 50)
    return KvaskCompileFragmentShader(state, stream, handle, program, info, params);
  if (state->chipId == 55 || state->chipId == 100)
    return g_tolviFragmentStageCompile(state, stream, handle, program, info, params);
  return 0;
}

uint32_t zr_CompileVertexShaderIL(sclState* state, const __GLKYVILStream& stream,
                                  CompilerExternal* handle, ShHandle linker, sclProgram* program,
                                  ILProgramInfo& info, const sclCompilerParams& params,
                                  cmArray<int>* attributeUsage, cmArray<int>* varyingUsage) {
  info.rotation = params.rotation;
  if (state->chipId == 50)
    return KvaskCompileVertexShader(state, stream, handle, linker, program, info, params,
                                    attributeUsage, varyingUsage);
  if (state->chipId == 55 || state->chipId == 100)
    return g_tolviVertexStageCompile(state, stream, handle, linker, program, info, params,
                                     attributeUsage, varyingUsage);
  return 0;
}
