#include "driver/kvask_fillers.h"

#include "driver/code_stream.h"
#include "platform/pvx.h"

namespace {

constexpr int32_t kNone = -1;

uint32_t Capped(uint32_t count, uint32_t room) { return count < room ? count : room; }

// The usage-table entry of IL register `r`, or -1 when the table has none.
// Semantic usage indices run to 255 while the tables hold registers 0-32, so
// an index past the table never matches.
int32_t MapEntry(const int32_t* map, uint32_t r) {
  return map != nullptr && r < kUsageTableEntries ? map[r] : kNone;
}

uint32_t SamplerUnits(uint32_t type) {
  switch (type) {
    case 0x8BCF:
    case 0x8BD1:
    case 0x8FBA:
      return 2;
    case 0x8BD0:
    case 0x8D66:
      return 3;
    default:
      return 1;
  }
}

const void* CodeOf(const _SC_HWSHADER& common, const void* external) {
  return external != nullptr ? external : common.code;
}

}  // namespace

char* CopyLinkerText(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t n = os_strlen(text) + 1;
  auto* copy = static_cast<char*>(os_malloc(n));
  if (copy != nullptr) os_memcpy(copy, text, n);
  return copy;
}

uint32_t KvaskSetProgramLinkerData(_linker_data2_t* data, const sclProgram* vertex,
                                   const sclProgram* fragment) {
  data->kind = SH_LINKER_DATA_KIND_ZENTHO;
  data->program_words[SH_PROGWORD_ZENTHO_WINDOW_COORD_VARYING] =
      fragment != nullptr ? fragment->windowCoordVarying : 0;
  data->program_words[SH_PROGWORD_ZENTHO_BINNING] = vertex != nullptr ? vertex->binning : 0;
  uint32_t& flags = data->program_words[SH_PROGWORD_ZENTHO_PROGRAM_FLAGS];
  if (fragment != nullptr && fragment->pointCoordRead != 0) flags |= SH_PROGRAM_FLAG_POINT_COORD;
  if (fragment != nullptr && fragment->derivativesUsed != 0) flags |= SH_PROGRAM_FLAG_DERIVATIVES;
  return 1;
}

uint32_t KvaskSetAttributeInfos(_sh_attribute_info_t* attributes, uint32_t count,
                                const ShAttributeInfo* records,
                                const _SC_ZENTHOVSHWSHADER* vertexRecord, const int32_t* map) {
  const uint32_t inputs =
      vertexRecord != nullptr ? Capped(vertexRecord->numVsInSemantics, SC_VS_IN_SEMANTICS) : 0;
  for (uint32_t a = 0; a < count; ++a) {
    _sh_attribute_info_t& out = attributes[a];
    const ShAttributeInfo& in = records[a];
    out.type = in.type;
    out.name = CopyLinkerText(in.name);
    if (in.name != nullptr && out.name == nullptr) return 0;
    out.hw_register = kNone;
    out.il_register = kNone;
    out.reserved = 0;
    const int32_t m = MapEntry(map, in.ilRegister);
    // An attribute the compiled program does not hold has no register and no
    // location (it is not searched as if it were IL register 0).
    if (m == kNone) {
      out.location = kNone;
      continue;
    }
    out.location = in.location;
    if (m < 0) continue;
    for (uint32_t i = 0; i < inputs; ++i) {
      const HwSemantic& s = vertexRecord->vsInSemantics[i];
      if (MapEntry(map, s.UsageIdx) == m) {
        out.hw_register = s.HwReg;
        out.il_register = m;
        break;
      }
    }
  }
  return 1;
}

uint32_t KvaskSetVaryingInfos(_sh_varying_info_t* varyings, uint32_t count,
                              const ShVaryingInfo* records,
                              const _SC_ZENTHOVSHWSHADER* vertexRecord, const int32_t*,
                              const int32_t* varyingMap) {
  const uint32_t outputs =
      vertexRecord != nullptr ? Capped(vertexRecord->numVsOutSemantics, SC_VS_OUT_SEMANTICS) : 0;
  for (uint32_t v = 0; v < count; ++v) {
    _sh_varying_info_t& out = varyings[v];
    const ShVaryingInfo& in = records[v];
    out.type = in.type;
    out.element_count = in.elementCount;
    out.is_flat = in.isFlat;
    out.name = CopyLinkerText(in.name);
    if (in.name != nullptr && out.name == nullptr) return 0;
    out.vs_output_slot = kNone;
    // A varying the compiled program does not hold gets no slot.
    const int32_t m = MapEntry(varyingMap, in.ilRegister);
    if (m == kNone) continue;
    for (uint32_t o = 0; o < outputs; ++o) {
      const HwSemantic& s = vertexRecord->vsOutSemantics[o];
      if (s.Usage == 0 || s.Usage == 1) continue;  // position and point size
      if (s.Usage == 6) {
        if (MapEntry(varyingMap, s.UsageIdx) == m) {
          out.vs_output_slot = s.HwReg;
          break;
        }
      } else if (m == 0) {
        out.vs_output_slot = 0;
        break;
      }
    }
  }
  return 1;
}

int32_t KvaskSetupVertexStreamAndCntl(_sh_code_stream_t* stream, _sh_vertex_cntl_t* cntl,
                                      const _SC_ZENTHOVSHWSHADER* record, uint32_t variantKind) {
  *cntl = _sh_vertex_cntl_t{};
  if (FillCodeStream(stream, SH_LINKER_DATA_KIND_ZENTHO,
                     CodeOf(record->common, record->pExternalCode), record->common.CodeLenInByte,
                     variantKind, 0) != 0)
    return -1;
  cntl->words[SH_VCNTL_ZENTHO_NUM_REGS_MINUS_1] = record->num_regs_minus_1;
  cntl->words[SH_VCNTL_ZENTHO_FIRST_IS_FETCH_OR_ALLOC] = record->first_is_fetch_or_alloc;
  cntl->words[SH_VCNTL_ZENTHO_VS_EXPORT_COUNT] = record->vs_export_count;
  cntl->words[SH_VCNTL_ZENTHO_EXPORT_MODE] = record->export_mode;
  cntl->words[SH_VCNTL_ZENTHO_AUTOGEN_INDEX] = record->autogen_index;
  return 0;
}

int32_t KvaskSetupFragmentStreamAndCntl(_sh_code_stream_t* stream, _sh_fragment_cntl_t* cntl,
                                        uint32_t* fragmentFlags,
                                        const _SC_ZENTHOPSHWSHADER* record, uint32_t variantKind) {
  *cntl = _sh_fragment_cntl_t{};
  if (FillCodeStream(stream, SH_LINKER_DATA_KIND_ZENTHO,
                     CodeOf(record->common, record->pExternalCode), record->common.CodeLenInByte,
                     variantKind, 0) != 0)
    return -1;
  cntl->words[SH_FCNTL_ZENTHO_NUM_REGS_MINUS_1] = record->num_regs_minus_1;
  cntl->words[SH_FCNTL_ZENTHO_FIRST_IS_FETCH_OR_ALLOC] = record->first_is_fetch_or_alloc;
  cntl->words[SH_FCNTL_ZENTHO_PARM_GEN] = record->parm_gen;
  cntl->words[SH_FCNTL_ZENTHO_PARM_GEN_POS] = record->parm_gen_pos;
  cntl->words[SH_FCNTL_ZENTHO_EXPORT_MODE] = record->export_mode;
  cntl->words[SH_FCNTL_ZENTHO_AUTOGEN_INDEX] = record->autogen_index;
  cntl->words[SH_FCNTL_ZENTHO_SCREEN_XY] = record->screen_xy;
  *fragmentFlags = record->alukillInst != 0 ? uint32_t{SH_FRAGMENT_FLAG_KILL} : 0u;
  return 0;
}

int32_t KvaskSetupVertexPatchInfo(_sh_vertex_patch** patches, uint32_t* count,
                                  const _linker_data2_t* data,
                                  const _SC_ZENTHOVSHWSHADER* record) {
  *patches = nullptr;
  *count = 0;
  const uint32_t attributes = data->attributes != nullptr ? data->num_attributes : 0;
  if (attributes == 0) return 0;
  auto* list = static_cast<_sh_vertex_patch*>(os_malloc(sizeof(_sh_vertex_patch) * attributes));
  if (list == nullptr) return -1;
  const uint32_t fetches =
      record != nullptr ? Capped(record->numVertexPatches, SC_VERTEX_PATCHES) : 0;
  for (uint32_t a = 0; a < attributes; ++a) {
    const _sh_attribute_info_t& attribute = data->attributes[a];
    _sh_vertex_patch& p = list[a];
    p = _sh_vertex_patch{kNone, 0, 0, {0, 1, 2, 3}};
    if (attribute.hw_register < 0) continue;
    for (uint32_t f = 0; f < fetches; ++f) {
      const HwVertexPatch& e = record->vertexPatches[f];
      if (e.fetchConst != static_cast<uint32_t>(attribute.il_register)) continue;
      p.il_register = static_cast<int32_t>(e.fetchConst);
      p.patch_word1 = e.codeOffset;
      p.patch_word2 = e.fetchOffset;
      for (int k = 0; k < 4; ++k) p.swizzle[k] = e.selector[k] < 6 ? e.selector[k] : 6;
      break;
    }
  }
  *patches = list;
  *count = attributes;
  return 0;
}

int32_t KvaskSetSamplerInfos(_sh_sampler_info_t* samplers, _sh_uniform_info_t* samplerUniforms,
                             uint32_t count, const ShSamplerInfo* records) {
  uint32_t unit = 0;
  for (uint32_t s = 0; s < count; ++s) {
    const ShSamplerInfo& in = records[s];
    _sh_sampler_info_t& entry = samplers[s];
    _sh_uniform_info_t& uniform = samplerUniforms[s];
    const int32_t size = in.isArray != 0 ? in.arraySize : 0;
    entry.type = uniform.type = in.type;
    entry.is_array = uniform.is_array = in.isArray;
    entry.array_size = entry.array_size_copy = size;
    uniform.array_size = uniform.array_size_copy = size;
    entry.name = CopyLinkerText(in.name);
    uniform.name = CopyLinkerText(in.name);
    entry.base_name = CopyLinkerText(in.baseName);
    uniform.base_name = CopyLinkerText(in.baseName);
    if (in.name != nullptr && (entry.name == nullptr || uniform.name == nullptr)) return -1;
    if (in.baseName != nullptr && (entry.base_name == nullptr || uniform.base_name == nullptr))
      return -1;
    entry.in_vertex = in.usedInVertex;
    entry.in_fragment = in.usedInFragment;
    entry.unit = unit;
    entry.vs_external_index = in.vsExternalIndex;
    entry.fs_external_index = in.fsExternalIndex;
    uniform.vs_register = in.vsExternalIndex;
    uniform.fs_register = in.fsExternalIndex;
    uniform.vs_component = 0x7FFFFFFF;
    uniform.fs_component = 0x7FFFFFFF;
    uniform.block_index = -1;
    uniform.array_stride = 0;
    uniform.is_row_major = 0;
    unit += SamplerUnits(in.type);
  }
  return 0;
}

int32_t KvaskSetFsOutputInfos(_sh_output_info_t* outputs, uint32_t count,
                              const ShOutputInfo* records) {
  for (uint32_t o = 0; o < count; ++o) {
    const ShOutputInfo& in = records[o];
    _sh_output_info_t& out = outputs[o];
    out.name = CopyLinkerText(in.name);
    if (in.name != nullptr && out.name == nullptr) return -1;
    out.base_name = CopyLinkerText(in.baseName);
    if (in.baseName != nullptr && out.base_name == nullptr) {
      os_free(out.name);
      out.name = nullptr;
      return -1;
    }
    out.type = in.type;
    out.draw_buffer = in.drawBuffer;
    out.reserved = in.reserved;
    out.value_kind = in.valueKind;
    out.array_size = in.arraySize;
    out.is_array = in.arraySize != 0 ? 1 : 0;
    out.flag0 = 0;
    out.flag1 = 1;
  }
  return 0;
}

void KvaskFreeHardwareShader(_SC_HWSHADER* record, uint32_t) { os_free(record); }
