#include "driver/linker_data_assembly.h"

#include <algorithm>
#include <cstring>

#include "driver/kvask_fillers.h"
#include "driver/program_binary/sampler_uniforms.h"
#include "driver/tolvi_generation.h"
#include "frontend/shader_handles.h"
#include "include/program_binary.h"
#include "platform/pvx.h"

namespace {

// The linker's records of one kind: a count and the first record.
template <class T>
struct List {
  int count = 0;
  T* records = nullptr;
  uint32_t size() const { return records != nullptr && count > 0 ? static_cast<uint32_t>(count) : 0; }
};

template <class T>
T* ZeroedArray(size_t count, bool* failed) {
  if (count == 0) return nullptr;
  T* p = static_cast<T*>(os_calloc(count, sizeof(T)));
  if (p == nullptr) *failed = true;
  return p;
}

// GL types by the bytes one element takes in a transform-feedback buffer.
uint32_t TfTypeSize(uint32_t type) {
  switch (type) {
    case 0x1404: case 0x1405: case 0x1406: case 0x8B56:  // int, uint, float, bool
      return 4;
    case 0x8B50: case 0x8B53: case 0x8B57: case 0x8DC6:  // the vec2 forms
      return 8;
    case 0x8B51: case 0x8B54: case 0x8B58: case 0x8DC7:  // the vec3 forms
      return 12;
    case 0x8B52: case 0x8B55: case 0x8B59: case 0x8DC8: case 0x8B5A:  // vec4 forms, mat2
      return 16;
    case 0x8B65: case 0x8B67:  // mat2x3, mat3x2
      return 24;
    case 0x8B66: case 0x8B69:  // mat2x4, mat4x2
      return 32;
    case 0x8B5B:  // mat3
      return 36;
    case 0x8B68: case 0x8B6A:  // mat3x4, mat4x3
      return 48;
    case 0x8B5C:  // mat4
      return 64;
    default:
      return 0;
  }
}

// Bytes one requested varying adds to its buffer. Names are compared whole:
// "gl_Position" never matches an output called "gl_PositionX".
uint32_t TfVaryingSize(const char* name, const List<ShOutputInfo>& outputs) {
  if (os_strcmp(name, "gl_Position") == 0) return 16;
  if (os_strcmp(name, "gl_PointSize") == 0) return 4;
  for (uint32_t o = 0; o < outputs.size(); ++o) {
    const ShOutputInfo& out = outputs.records[o];
    if (out.name == nullptr || os_strcmp(out.name, name) != 0) continue;
    // A non-array output counts as one element.
    const uint32_t elements = out.arraySize > 1 ? static_cast<uint32_t>(out.arraySize) : 1;
    return TfTypeSize(out.type) * elements;
  }
  return 0;
}

// A copy of a uniform-like linker record's common fields.
bool CopyUniformBase(_sh_uniform_info_t& out, const ShUniformInfo& in) {
  out.name = CopyLinkerText(in.name);
  out.base_name = CopyLinkerText(in.baseName);
  out.type = in.type;
  out.is_array = in.isArray;
  out.array_size = out.array_size_copy = in.isArray != 0 ? in.arraySize : 0;
  out.reserved = 0;
  out.array_stride = in.arrayStride;
  out.matrix_stride = in.matrixStride;
  out.is_row_major = in.isRowMajor;
  return (in.name == nullptr || out.name != nullptr) &&
         (in.baseName == nullptr || out.base_name != nullptr);
}

// The members of a kept block; `active` turns registers into component indices.
bool CopyMembers(_sh_uniform_info_t* out, const std::vector<ShUniformInfo>& in, uint32_t count,
                 bool active) {
  for (uint32_t m = 0; m < count; ++m) {
    const ShUniformInfo& r = in[m];
    if (!CopyUniformBase(out[m], r)) return false;
    out[m].block_index = r.blockIndex;
    out[m].no_prefix = r.noPrefix;
    out[m].vs_component = static_cast<int32_t>(r.vsComponent);
    out[m].fs_component = static_cast<int32_t>(r.fsComponent);
    if (active) {
      out[m].vs_register = static_cast<int32_t>(r.vsComponent) + 4 * r.vsRegister;
      out[m].fs_register = static_cast<int32_t>(r.fsComponent) + 4 * r.fsRegister;
    } else {
      out[m].vs_register = r.vsRegister;
      out[m].fs_register = r.fsRegister;
    }
  }
  return true;
}

// Adds array records once per base name: an element is added when its base
// name differs from the one of the previously added array record.
void AddOncePerArray(_sh_uniform_info_t* records, uint32_t count, _sh_uniform_info_t** list,
                     uint32_t* n) {
  const char* previous = nullptr;
  for (uint32_t u = 0; u < count; ++u) {
    _sh_uniform_info_t& r = records[u];
    if (r.is_array == 0) {
      list[(*n)++] = &r;
      continue;
    }
    if (r.base_name == nullptr) continue;
    if (previous != nullptr && os_strcmp(previous, r.base_name) == 0) continue;
    list[(*n)++] = &r;
    previous = r.base_name;
  }
}

uint32_t ArrayHeads(const _sh_uniform_info_t* records, uint32_t count) {
  uint32_t n = 0;
  for (uint32_t u = 0; u < count; ++u)
    if (records[u].is_array == 0 || records[u].base_name != nullptr) ++n;
  return n;
}

const int32_t* UsageMap(const cmArray<int>* usage) {
  return usage != nullptr && usage->data != nullptr && usage->count >= kUsageTableEntries
             ? usage->data
             : nullptr;
}

// The record's uniform lists and the active list.
bool AssembleUniforms(_linker_data2_t* d, const List<ShUniformInfo>& uniforms,
                      const List<ShUniformBufferInfo>& blocks) {
  for (uint32_t b = 0; b < blocks.size(); ++b) {
    const ShUniformBufferInfo& in = blocks.records[b];
    if (in.activeMemberCount == 0) continue;
    const uint32_t k = d->num_uniform_buffers++;
    _sh_uniform_buffer_info_t& blk = d->uniform_buffers[k];
    blk.name = CopyLinkerText(in.name);
    blk.instance_name = CopyLinkerText(in.baseName);
    if ((in.name != nullptr && blk.name == nullptr) ||
        (in.baseName != nullptr && blk.instance_name == nullptr))
      return false;
    blk.block_words[SH_BLOCK_VS_REGISTER] = in.vsRegister;
    blk.block_words[SH_BLOCK_FS_REGISTER] = in.fsRegister;
    blk.block_words[SH_BLOCK_ELEMENT_SIZE] = in.elementSize;
    blk.block_words[SH_BLOCK_ELEMENT_COUNT] = static_cast<int32_t>(in.elementCount);
    blk.block_word = in.usedElementMask;
    blk.flag0 = in.usedInVertex;
    blk.flag1 = in.usedInFragment;
    // The counts never claim more members than the lists hold.
    const uint32_t members =
        in.memberCount > 0 ? std::min<uint32_t>(in.memberCount, in.members.size()) : 0;
    const uint32_t active = in.activeMemberCount > 0
                                ? std::min<uint32_t>(in.activeMemberCount, in.activeMembers.size())
                                : 0;
    bool failed = false;
    blk.members = ZeroedArray<_sh_uniform_info_t>(members, &failed);
    blk.num_members = blk.members != nullptr ? members : 0;
    blk.active_members = ZeroedArray<_sh_uniform_info_t>(active, &failed);
    blk.num_active_members = blk.active_members != nullptr ? active : 0;
    if (failed) return false;
    if (!CopyMembers(blk.members, in.members, members, false) ||
        !CopyMembers(blk.active_members, in.activeMembers, active, true))
      return false;
  }
  const uint32_t kept = d->num_uniform_buffers;
  if (kept != 0) {
    d->active_uniform_buffers =
        static_cast<_sh_uniform_buffer_info_t**>(os_malloc(kept * sizeof(void*)));
    if (d->active_uniform_buffers == nullptr) return false;
    for (uint32_t k = 0; k < kept; ++k) {
      _sh_uniform_buffer_info_t& blk = d->uniform_buffers[k];
      d->active_uniform_buffers[k] = &blk;
      for (uint32_t m = 0; m < blk.num_members; ++m) blk.members[m].block_index = static_cast<int32_t>(k);
      for (uint32_t m = 0; m < blk.num_active_members; ++m)
        blk.active_members[m].block_index = static_cast<int32_t>(k);
    }
    d->num_active_uniform_buffers = kept;
  }

  for (uint32_t u = 0; u < uniforms.size(); ++u) {
    const ShUniformInfo& in = uniforms.records[u];
    _sh_uniform_info_t& out = d->uniforms[u];
    if (!CopyUniformBase(out, in)) return false;
    out.vs_register = in.vsRegister;
    out.vs_component = static_cast<int32_t>(in.vsComponent);
    out.fs_register = in.fsRegister;
    out.fs_component = static_cast<int32_t>(in.fsComponent);
    // Outside blocks there are no strides or layouts.
    out.block_index = -1;
    out.array_stride = 0;
    out.matrix_stride = 0;
    out.is_row_major = 0;
    out.no_prefix = 0;
  }

  const uint32_t samplerUniforms =
      d->sampler_uniforms != nullptr
          ? static_cast<uint32_t>(vx::SamplerUniformCount(d->samplers, static_cast<int32_t>(d->num_samplers)))
          : 0;
  size_t room = d->num_uniforms + ArrayHeads(d->sampler_uniforms, samplerUniforms);
  for (uint32_t k = 0; k < kept; ++k) room += d->uniform_buffers[k].num_active_members;
  if (room == 0) return true;
  auto** list = static_cast<_sh_uniform_info_t**>(os_malloc(room * sizeof(void*)));
  if (list == nullptr) return false;
  d->active_uniforms = list;
  uint32_t n = 0;
  AddOncePerArray(d->uniforms, d->num_uniforms, list, &n);
  for (uint32_t k = 0; k < kept; ++k) {
    _sh_uniform_buffer_info_t& blk = d->uniform_buffers[k];
    for (uint32_t m = 0; m < blk.num_active_members; ++m) {
      _sh_uniform_info_t& r = blk.active_members[m];
      bool present = false;
      for (uint32_t i = 0; i < n && r.name != nullptr && !present; ++i)
        present = list[i]->name != nullptr && os_strcmp(list[i]->name, r.name) == 0;
      if (!present) list[n++] = &r;
    }
  }
  AddOncePerArray(d->sampler_uniforms, samplerUniforms, list, &n);
  d->num_active_uniforms = n;
  return true;
}

bool AssembleTransformFeedback(_linker_data2_t* d, const _tf_varyings_t* tf,
                               const List<ShOutputInfo>& vsOutputs) {
  if (tf == nullptr || tf->count == 0) return true;
  if (!IsValidTfRequest(tf)) return false;
  d->tf_varying_name_lengths = static_cast<uint32_t*>(os_calloc(kMaxTfRequestNames, sizeof(uint32_t)));
  d->tf_varying_names = static_cast<char**>(os_calloc(kMaxTfRequestNames, sizeof(char*)));
  if (d->tf_varying_name_lengths == nullptr || d->tf_varying_names == nullptr) return false;
  for (uint32_t i = 0; i < tf->count; ++i) {
    const char* name = tf->names[i];
    // The stored copy always ends in a NUL, whether or not the driver's
    // length counts one; the length is kept as the driver gave it.
    const size_t length = os_strlen(name);
    char* copy = static_cast<char*>(os_malloc(length + 1));
    if (copy == nullptr) return false;
    os_memcpy(copy, name, length + 1);
    d->tf_varying_names[i] = copy;
    d->tf_varying_name_lengths[i] = tf->nameLengths[i];
    ++d->num_tf_varyings;
    const uint32_t size = TfVaryingSize(copy, vsOutputs);
    d->tf_buffer_size[tf->bufferMode == SH_TF_INTERLEAVED ? 0 : i] += size;
  }
  d->tf_buffer_mode = tf->bufferMode;
  return true;
}

_linker_data2_t* Fail(_linker_data2_t* d) {
  __free_linker_data(d);
  return nullptr;
}

}  // namespace

bool IsValidTfRequest(const _tf_varyings_t* tf) {
  if (tf == nullptr || tf->count == 0) return true;
  if (tf->count > kMaxTfRequestNames || tf->names == nullptr || tf->nameLengths == nullptr)
    return false;
  if (tf->bufferMode != SH_TF_INTERLEAVED && tf->count > kMaxTfSeparateBuffers) return false;
  for (uint32_t i = 0; i < tf->count; ++i) {
    if (tf->names[i] == nullptr) return false;
    // At most length + 1 bytes of a name are read to learn its length.
    const uint32_t given = tf->nameLengths[i];
    const size_t length = strnlen(tf->names[i], size_t{given} + 1);
    if (given != length && given != length + 1) return false;
  }
  return true;
}

_linker_data2_t* __create_linker_data(sclProgramSet* set, sclCompilerParams& params) {
  auto* d = static_cast<_linker_data2_t*>(os_calloc(1, sizeof(_linker_data2_t)));
  if (d == nullptr) return nullptr;
  // Every array goes into the record as soon as it exists, with the number of
  // entries it holds, so one release serves every failure.

  List<ShAttributeInfo> attributes;
  List<ShVaryingInfo> varyings;
  List<ShUniformInfo> uniforms;
  List<ShSamplerInfo> samplers;
  List<ShOutputInfo> fsOutputs;
  List<ShUniformBufferInfo> blocks;
  List<ShOutputInfo> vsOutputs;
  TLinker* linker = set != nullptr && set->linker != nullptr
                        ? static_cast<TShHandleBase*>(set->linker)->getAsLinker()
                        : nullptr;
  if (linker != nullptr) {
    linker->GetAttributeList(attributes.count, &attributes.records);
    linker->GetVaryingList(varyings.count, &varyings.records);
    linker->GetUniformList(uniforms.count, &uniforms.records);
    linker->GetSamplerList(samplers.count, &samplers.records);
    linker->GetFsOutputList(fsOutputs.count, &fsOutputs.records);
    linker->GetUniformBufferList(blocks.count, &blocks.records);
  }

  bool failed = false;
  d->attributes = ZeroedArray<_sh_attribute_info_t>(attributes.size(), &failed);
  if (d->attributes != nullptr) {
    d->num_attributes = attributes.size();
    for (_sh_attribute_variant_t& v : d->attributes[0].variants)
      for (int32_t& r : v.hw_register) r = -1;
  }
  d->varyings = ZeroedArray<_sh_varying_info_t>(varyings.size(), &failed);
  if (d->varyings != nullptr) d->num_varyings = varyings.size();
  d->varying_vectors[0] =
      ZeroedArray<_sh_varying_vector_info_t>(size_t{4} * params.maxVaryingVectors, &failed);
  d->uniforms = ZeroedArray<_sh_uniform_info_t>(uniforms.size(), &failed);
  if (d->uniforms != nullptr) d->num_uniforms = uniforms.size();
  d->samplers = ZeroedArray<_sh_sampler_info_t>(samplers.size(), &failed);
  d->sampler_uniforms = ZeroedArray<_sh_uniform_info_t>(samplers.size(), &failed);
  if (d->samplers != nullptr) d->num_samplers = samplers.size();
  d->outputs = ZeroedArray<_sh_output_info_t>(fsOutputs.size(), &failed);
  if (d->outputs != nullptr) d->num_outputs = fsOutputs.size();
  d->uniform_buffers = ZeroedArray<_sh_uniform_buffer_info_t>(blocks.size(), &failed);
  if (failed) return Fail(d);

  sclProgram* vertex = set != nullptr ? set->vertex : nullptr;
  sclProgram* fragment = set != nullptr ? set->fragment : nullptr;
  const uint32_t chip = vertex != nullptr ? vertex->chipId : 0;
  const bool kvask = chip == 50;
  const bool tolvi = chip == 55 || chip == 100;
  uint32_t varyingVectors = 0;
  if (kvask) {
    const auto* vrec = reinterpret_cast<const _SC_ZENTHOVSHWSHADER*>(vertex->hardwareRecord);
    KvaskSetProgramLinkerData(d, vertex, fragment);
    if (KvaskSetAttributeInfos(d->attributes, d->num_attributes, attributes.records, vrec,
                               UsageMap(vertex->attributeUsage)) == 0 ||
        KvaskSetVaryingInfos(d->varyings, d->num_varyings, varyings.records, vrec,
                             UsageMap(vertex->attributeUsage),
                             UsageMap(vertex->varyingUsage)) == 0 ||
        KvaskSetSamplerInfos(d->samplers, d->sampler_uniforms, d->num_samplers,
                             samplers.records) != 0 ||
        KvaskSetFsOutputInfos(d->outputs, d->num_outputs, fsOutputs.records) != 0)
      return Fail(d);
  } else if (tolvi) {
    _SC_HWSHADER* frec = fragment != nullptr ? fragment->hardwareRecord : nullptr;
    TolviSetProgramLinkerData(d, params.vertexConstantCount, params.fragmentConstantCount, vertex,
                              fragment);
    if (TolviSetVaryingInfos(d->varyings, &d->varying_elements, d->num_varyings,
                             &d->num_varying_elements, varyings.records, vertex->hardwareRecord,
                             UsageMap(vertex->attributeUsage),
                             UsageMap(vertex->varyingUsage)) == 0)
      return Fail(d);
    // The vector array has room for four vectors per varying vector; a pixel
    // record that needs more fails the link data.
    if (TolviSetVaryingVectorInfos(d->varying_vectors[0], 4 * params.maxVaryingVectors,
                                   &varyingVectors, vertex->hardwareRecord, frec, 0) == 0 ||
        TolviSetSamplerInfos(&d->samplers, d->sampler_uniforms, &d->num_samplers,
                             samplers.records) != 0 ||
        TolviSetFsOutputInfos(d->outputs, d->num_outputs, fsOutputs.records) != 0)
      return Fail(d);
    TolviSetShaderStats(&d->vs_stats, vertex->hardwareRecord);
    TolviSetShaderStats(&d->fs_stats, frec);
  }

  if (!AssembleUniforms(d, uniforms, blocks)) return Fail(d);

  if (fragment != nullptr) {
    d->fs_viewport_bias_entry = static_cast<uint32_t>(fragment->viewportBiasYEntry);
    d->fs_viewport_bias_bytes[0] = fragment->viewportBias[0];
    d->fs_viewport_bias_bytes[1] = fragment->viewportBias[1];
  }
  const sclProgram* stages[2] = {vertex, fragment};
  int32_t* ranges[2][4] = {
      {&d->vs_depth_range_register, &d->vs_depth_range_near, &d->vs_depth_range_far,
       &d->vs_depth_range_diff},
      {&d->fs_depth_range_register, &d->fs_depth_range_near, &d->fs_depth_range_far,
       &d->fs_depth_range_diff}};
  for (int s = 0; s < 2; ++s) {
    if (stages[s] == nullptr) continue;
    if (stages[s]->depthRangeUsed != 0) d->uses_depth_range = 1;
    for (int k = 0; k < 4; ++k) *ranges[s][k] = stages[s]->depthRangeRegisters[k];
  }

  uint32_t i = 0;
  for (sclProgram* p = vertex; p != nullptr && i < SH_MAX_VARIANTS; p = p->nextVariant, ++i) {
    if (kvask) {
      const auto* rec = reinterpret_cast<const _SC_ZENTHOVSHWSHADER*>(p->hardwareRecord);
      if (rec == nullptr ||
          KvaskSetupVertexStreamAndCntl(&d->vertex_code[i], &d->vertex_cntl[i], rec,
                                        p->variantKind) != 0 ||
          KvaskSetupVertexPatchInfo(&d->vertex_patches[i], &d->num_vertex_patches[i], d, rec) != 0)
        return Fail(d);
    } else if (tolvi) {
      if (TolviSetAttributeInfos(d->attributes, i == 0 ? d->varying_vectors[0] : nullptr,
                                 i == 0 ? varyingVectors : 0, i, d->num_attributes,
                                 attributes.records, p->hardwareRecord,
                                 UsageMap(p->attributeUsage), params.profileSelector) == 0 ||
          TolviSetupVertexStreamAndCntl(&d->vertex_code[i], &d->vertex_cntl[i],
                                        i == 0 ? d->varying_vectors[0] : nullptr,
                                        i == 0 ? varyingVectors : 0, p->hardwareRecord,
                                        p->variantKind, params.profileSelector) != 0)
        return Fail(d);
      const uint32_t hwFlags = TolviVertexRecord(p->hardwareRecord)->hw_flags;
      d->vertex_variant_flags[i] = (hwFlags & 1u) | ((hwFlags >> 2) & 1u) << 1;
    }
    d->num_varying_vectors[i] = i == 0 ? varyingVectors : 0;
    d->num_vs_constants[i] = p->usedConstants != nullptr ? p->usedConstantCount : 0;
    d->vs_constants[i] = p->usedConstants;  // the table now belongs to the linker data
    p->usedConstants = nullptr;
    p->usedConstantCount = 0;
    d->vs_tf_metadata[i] = p->tfConstantMetadata;
  }
  d->num_vertex_variants = i;

  uint32_t u = 0;
  for (sclProgram* p = fragment; p != nullptr && u < SH_MAX_VARIANTS; p = p->nextVariant, ++u) {
    if (kvask) {
      const auto* rec = reinterpret_cast<const _SC_ZENTHOPSHWSHADER*>(p->hardwareRecord);
      if (rec == nullptr || KvaskSetupFragmentStreamAndCntl(&d->fragment_code[u],
                                                            &d->fragment_cntl[u],
                                                            &d->fragment_flags[u], rec,
                                                            p->variantKind) != 0)
        return Fail(d);
    } else if (tolvi) {
      if (TolviSetupFragmentStreamAndCntl(&d->fragment_code[u], &d->fragment_cntl[u],
                                          &d->fragment_flags[u], varyingVectors,
                                          fsOutputs.records, fsOutputs.size(), p->hardwareRecord,
                                          vertex->hardwareRecord, p->variantKind,
                                          params.profileSelector) != 0)
        return Fail(d);
      d->fragment_variant_flags[u] = TolviPixelRecord(p->hardwareRecord)->hw_flags & 7u;
    }
    d->num_fs_constants[u] = p->usedConstants != nullptr ? p->usedConstantCount : 0;
    d->fs_constants[u] = p->usedConstants;
    p->usedConstants = nullptr;
    p->usedConstantCount = 0;
    if (p->fogWritten != 0) d->fragment_flags[u] |= SH_FRAGMENT_FLAG_FOG;
    if (p->depthWritten != 0) d->fragment_flags[u] |= SH_FRAGMENT_FLAG_DEPTH;
  }
  d->num_fragment_variants = u;

  if (linker != nullptr) linker->GetVsOutputList(vsOutputs.count, &vsOutputs.records);
  if (!AssembleTransformFeedback(d, params.tfVaryings, vsOutputs)) return Fail(d);

  const int32_t version = params.languageVersion;
  d->shading_language = version == 0 || version == 100 ? 0 : version == 300 ? 1 : 2;
  return d;
}

void ReleaseStageCompileResults(sclProgram* program) {
  if (program == nullptr) return;
  if (program->hardwareRecord != nullptr) {
    if (program->chipId == 55 || program->chipId == 100)
      TolviFreeHardwareShader(program->hardwareRecord, program->variantKind);
    else
      KvaskFreeHardwareShader(program->hardwareRecord, program->variantKind);
  }
  program->hardwareRecord = nullptr;
  os_free(program->usedConstants);
  program->usedConstants = nullptr;
  program->usedConstantCount = 0;
  for (cmArray<int>** usage : {&program->attributeUsage, &program->varyingUsage}) {
    if (*usage == nullptr) continue;
    os_free((*usage)->data);
    os_free(*usage);
    *usage = nullptr;
  }
}
