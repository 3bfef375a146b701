// Logging of a program the driver found in its own program cache. There is
// no IL to show; the hardware records are rebuilt from the cached linker
// data, which may come from a program binary: every count and length taken
// from it is clamped to what the records and the linker data hold.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "driver/code_stream.h"
#include "driver/debug_dumps.h"
#include "driver/program_link.h"
#include "driver/tolvi_generation.h"
#include "platform/pvx.h"

const char kCacheHitBanner[] = "                  --- Shader Cache Hit, No IL Information ---\n\n";

namespace {

constexpr uint32_t kChipZentho = 50;
constexpr uint32_t kChipTolvi55 = 55;
constexpr uint32_t kChipTolvi100 = 100;
// Passed to TolviLogHwShaders in place of the chip id: chip 55 lists with 15, chip 100 with 16.
constexpr uint32_t kTolvi55InstructionSet = 15;
constexpr uint32_t kTolvi100InstructionSet = 16;

// The records come from os_calloc, so their unique_ptr must hand them to os_free; the default
// delete would not match that allocation.
struct FreeRecord {
  void operator()(void* p) const { os_free(p); }
};

// The machine code of a stream into a record's code area, at most the area.
void CopyStreamCode(_SC_HWSHADER* record, const _sh_code_stream_t& stream) {
  // A stream of kZenthoMaxCodeBytes + 4 bytes is cut to kZenthoMaxCodeBytes, and the assertion
  // below ties that limit to the record's code area, so the copy cannot run past it.
  uint32_t length = std::min(stream.size, kZenthoMaxCodeBytes);
  static_assert(kZenthoMaxCodeBytes <= SC_CODE_AREA_BYTES);
  // Without code the stated size means nothing; zero keeps CodeLenInByte equal to what was really
  // copied.
  if (stream.code == nullptr) length = 0;
  os_memcpy(record->code, stream.code, length);
  record->CodeLenInByte = length;
}

void ListRecord(const sclCompilerParams& params, uint32_t stage, CompilerExternal* handle,
                const _SC_HWSHADER* record) {
  FILE* f = OpenStageLog(params, stage);
  if (f == nullptr) return;
  ZenthoDisassembleShader(handle, record, nullptr, f);
  fclose(f);
}

}  // namespace

// Fills only the fields assigned below, so the caller passes zeroed records. All variants of a
// stage write to the same record: with two matching vertex variants, the listing shows the scalar
// fields and code length of the second. A stage with no matching variant leaves its record
// untouched.
void KvaskRebuildCachedRecords(const _linker_data2_t& data, _SC_ZENTHOVSHWSHADER* vs,
                               _SC_ZENTHOPSHWSHADER* ps) {
  // A missing table counts as empty whatever its stated count, which keeps the loop below from
  // reading through null.
  const uint32_t attributes =
      data.attributes != nullptr ? std::min(data.num_attributes, SC_VS_IN_SEMANTICS) : 0;
  const uint32_t varyings =
      data.varyings != nullptr ? std::min(data.num_varyings, SC_VS_OUT_SEMANTICS) : 0;
  const uint32_t vertexVariants = std::min<uint32_t>(data.num_vertex_variants, SH_MAX_VARIANTS);
  for (uint32_t i = 0; i < vertexVariants; ++i) {
    // Code and control words are parallel arrays, so a variant of another kind is skipped without
    // shifting the index of those after it.
    if (data.vertex_code[i].kind != SH_VARIANT_VERTEX) continue;
    vs->common.uShaderType = 0;
    vs->common.eInstSet = SC_TARGET_ZENTHO;
    CopyStreamCode(&vs->common, data.vertex_code[i]);
    const uint32_t* w = data.vertex_cntl[i].words;
    vs->num_regs_minus_1 = w[SH_VCNTL_ZENTHO_NUM_REGS_MINUS_1];
    vs->first_is_fetch_or_alloc = w[SH_VCNTL_ZENTHO_FIRST_IS_FETCH_OR_ALLOC];
    vs->vs_export_count = w[SH_VCNTL_ZENTHO_VS_EXPORT_COUNT];
    vs->export_mode = w[SH_VCNTL_ZENTHO_EXPORT_MODE];
    vs->autogen_index = w[SH_VCNTL_ZENTHO_AUTOGEN_INDEX];
    for (uint32_t k = 0; k < attributes; ++k) {
      // The cast narrows to a signed byte: 255 is stored as -1.
      vs->vsInSemantics[k].HwReg = static_cast<int8_t>(data.attributes[k].hw_register);
    }
    for (uint32_t k = 0; k < varyings; ++k) {
      vs->vsOutSemantics[k].HwReg = static_cast<int8_t>(data.varyings[k].vs_output_slot);
    }
  }
  const uint32_t fragmentVariants = std::min<uint32_t>(data.num_fragment_variants, SH_MAX_VARIANTS);
  for (uint32_t i = 0; i < fragmentVariants; ++i) {
    if (data.fragment_code[i].kind != SH_VARIANT_FRAGMENT) continue;
    ps->common.uShaderType = 1;
    ps->common.eInstSet = SC_TARGET_ZENTHO;
    CopyStreamCode(&ps->common, data.fragment_code[i]);
    const uint32_t* w = data.fragment_cntl[i].words;
    ps->num_regs_minus_1 = w[SH_FCNTL_ZENTHO_NUM_REGS_MINUS_1];
    ps->first_is_fetch_or_alloc = w[SH_FCNTL_ZENTHO_FIRST_IS_FETCH_OR_ALLOC];
    ps->parm_gen = w[SH_FCNTL_ZENTHO_PARM_GEN];
    ps->parm_gen_pos = w[SH_FCNTL_ZENTHO_PARM_GEN_POS];
    ps->export_mode = w[SH_FCNTL_ZENTHO_EXPORT_MODE];
    ps->autogen_index = w[SH_FCNTL_ZENTHO_AUTOGEN_INDEX];
    ps->screen_xy = w[SH_FCNTL_ZENTHO_SCREEN_XY];
    ps->alukillInst = data.fragment_flags[i] & SH_FRAGMENT_FLAG_KILL;
  }
}

void KvaskLogHwShaders(CompilerExternal* backEndHandle, const sclCompilerParams& params) {
  const _cached_shader_logging_t* cache = params.cacheLogging;
  // A null cache yields null data, so the one test below covers both.
  const _linker_data2_t* data = cache != nullptr ? cache->linkerData : nullptr;
  // Nothing is listed without the stage logs (the records are then not
  // built), and only the target generation's linker data describes these
  // records.
  if (data == nullptr || data->kind != SH_LINKER_DATA_KIND_ZENTHO || params.logToFiles == 0) {
    return;
  }
  // Zero filling matters: a stage without a matching variant is still listed, and then has a code
  // length of 0.
  std::unique_ptr<_SC_ZENTHOVSHWSHADER, FreeRecord> vs(
      static_cast<_SC_ZENTHOVSHWSHADER*>(os_calloc(1, sizeof(_SC_ZENTHOVSHWSHADER))));
  std::unique_ptr<_SC_ZENTHOPSHWSHADER, FreeRecord> ps(
      static_cast<_SC_ZENTHOPSHWSHADER*>(os_calloc(1, sizeof(_SC_ZENTHOPSHWSHADER))));
  // If just one allocation failed, the other record is released by its owner on this return.
  if (vs == nullptr || ps == nullptr) return;
  KvaskRebuildCachedRecords(*data, vs.get(), ps.get());
  ListRecord(params, 0, backEndHandle, &vs->common);
  ListRecord(params, 1, backEndHandle, &ps->common);
}

// A chip id outside these three adds no hardware listing; the banner has been written by then.
void zr_LogCachedHwShaders(uint32_t chipId, CompilerExternal* backEndHandle,
                           const sclCompilerParams& params) {
  switch (chipId) {
    case kChipTolvi100: TolviLogHwShaders(kTolvi100InstructionSet, backEndHandle, params); break;
    case kChipTolvi55: TolviLogHwShaders(kTolvi55InstructionSet, backEndHandle, params); break;
    case kChipZentho: KvaskLogHwShaders(backEndHandle, params); break;
    default: break;
  }
}

// Each log is closed after its banner, so the text is flushed before the listing step opens the
// stage logs again. That step is called even with logToFiles at 0, and KvaskLogHwShaders makes its
// own check.
void sclLogCachedShaders(sclState* state, const sclCompilerParams& params) {
  if (params.logToFiles != 0) {
    for (uint32_t stage = 0; stage < 2; ++stage) {
      if (FILE* f = OpenStageLog(params, stage)) {
        fputs(kCacheHitBanner, f);
        fclose(f);
      }
    }
  }
  zr_LogCachedHwShaders(state->chipId, state->backEndHandle, params);
}

// The dumps and statistics are requested whatever logToFiles says; the hardware listings come
// last.
void sclState::logCachedShaders(const sclInputShaderPair& pair, const sclCompilerParams& params) {
  DumpFragmentShader(pair.fragment, params);
  DumpVertexShader(pair.vertex, params);
  DumpScDevShaderPair(&pair, params);
  ShDumpCachedShaderStats(params.cacheLogging, true);
  sclLogCachedShaders(this, params);
}

// Overloads the helper above by parameter types, with C linkage. The handle must really point to
// an sclState, since the cast checks nothing; a null argument makes the call do nothing.
extern "C" void sclLogCachedShaders(sclHandleTypeRec* handle, const sclInputShaderPair* pair,
                                    const sclCompilerParams* params) {
  if (handle == nullptr || pair == nullptr || params == nullptr) return;
  reinterpret_cast<sclState*>(handle)->logCachedShaders(*pair, *params);
}
