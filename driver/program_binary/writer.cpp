// Program binary writer: linker data, the caller's per-attribute integers and
// two strings into the flat container. Every record is appended at the
// buffer's current length and its fields are written at fixed offsets from
// there; unset words are zero because the buffer grows with zero bytes.
#include <cstdint>

#include "driver/program_binary/binary_format.h"
#include "driver/program_binary/output_buffer.h"
#include "driver/program_binary/sampler_uniforms.h"
#include "driver/program_binary/writer_sections.h"
#include "include/linker_data.h"
#include "include/program_binary.h"
#include "platform/pvx.h"

namespace vx::program_binary {

namespace {

// Index of `p` in the array of `count` records at `base`, or -1.
template <class T>
int64_t IndexIn(const T* base, int32_t count, const void* p) {
  if (base == nullptr || p == nullptr || count < 1) return -1;
  uintptr_t off = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(base);
  if (off >= static_cast<uint64_t>(count) * sizeof(T) || off % sizeof(T) != 0) return -1;
  return static_cast<int64_t>(off / sizeof(T));
}

// Which records are listed: a flag per uniform and per sampler uniform (is its
// address among the first num_active_uniforms entries of active_uniforms?),
// and per uniform block the position of its first entry in
// active_uniform_buffers. One pass over each list instead of a search per record.
struct ListedMarks {
  uint8_t* uniform = nullptr;          // num_uniforms flags
  uint8_t* sampler_uniform = nullptr;  // N flags
  int32_t* block_position = nullptr;   // num_uniform_buffers positions, -1 unlisted
  void* storage = nullptr;

  bool Build(const _linker_data2_t& d, int32_t sampler_uniforms) {
    int32_t nu = Count(d.num_uniforms) > 0 ? Count(d.num_uniforms) : 0;
    int32_t nb = Count(d.num_uniform_buffers) > 0 ? Count(d.num_uniform_buffers) : 0;
    uint64_t bytes = uint64_t{4} * nb + uint64_t{1} * nu + sampler_uniforms;
    if (bytes == 0) return true;
    storage = os_calloc(1, static_cast<size_t>(bytes));
    if (storage == nullptr) return false;
    block_position = static_cast<int32_t*>(storage);
    uniform = reinterpret_cast<uint8_t*>(block_position + nb);
    sampler_uniform = uniform + nu;
    for (int32_t b = 0; b < nb; ++b) block_position[b] = -1;

    if (d.active_uniforms != nullptr) {
      for (int32_t k = 0; k < Count(d.num_active_uniforms); ++k) {
        const void* p = d.active_uniforms[k];
        int64_t i = IndexIn(d.uniforms, nu, p);
        if (i >= 0) uniform[i] = 1;
        i = IndexIn(d.sampler_uniforms, sampler_uniforms, p);
        if (i >= 0) sampler_uniform[i] = 1;
      }
    }
    if (d.active_uniform_buffers != nullptr) {
      for (int32_t k = 0; k < Count(d.num_active_uniform_buffers); ++k) {
        int64_t i = IndexIn(d.uniform_buffers, nb, d.active_uniform_buffers[k]);
        if (i >= 0 && block_position[i] < 0) block_position[i] = k;
      }
    }
    return true;
  }

  void Release() { os_free(storage); }
};

void WriteHeader(OutputBuffer& b, const _linker_data2_t& d) {
  const uint32_t kind = d.kind;
  const bool target = kind == kKindTarget;
  b.WordAt(hdr::kFormat0, kFormatWord0);
  b.WordAt(hdr::kFormat1, kFormatWord1);
  b.WordAt(hdr::kGeneration, target ? 1 : kind == kKindLater ? 2 : 0);
  b.WordAt(hdr::kKnownKind, target || kind == kKindLater ? 1 : 0);
  b.WordAt(hdr::kOne0, 1);
  b.WordAt(hdr::kOne1, 1);
  b.WordAt(hdr::kZero, 0);
  b.WordAt(hdr::kNumAttributes, d.num_attributes);
  b.WordAt(hdr::kNumUniforms, d.num_uniforms);
  b.WordAt(hdr::kNumSamplers, d.num_samplers);
  b.WordAt(hdr::kNumVaryings, d.num_varyings);
  b.WordAt(hdr::kNumUniformBuffers, d.num_uniform_buffers);
  b.WordAt(hdr::kProgramWord0Kind10, target ? d.program_words[0] : 0);
  b.WordAt(hdr::kViewportBiasEntry, d.fs_viewport_bias_entry);
  b.WordAt(hdr::kViewportBiasByte0, d.fs_viewport_bias_bytes[0]);
  b.WordAt(hdr::kViewportBiasByte1, d.fs_viewport_bias_bytes[1]);
  const uint32_t depth[] = {
      d.uses_depth_range,
      static_cast<uint32_t>(d.vs_depth_range_register),
      static_cast<uint32_t>(d.fs_depth_range_register),
      static_cast<uint32_t>(d.vs_depth_range_near),
      static_cast<uint32_t>(d.fs_depth_range_near),
      static_cast<uint32_t>(d.vs_depth_range_far),
      static_cast<uint32_t>(d.fs_depth_range_far),
      static_cast<uint32_t>(d.vs_depth_range_diff),
      static_cast<uint32_t>(d.fs_depth_range_diff),
  };
  for (uint32_t i = 0; i < 9; ++i) b.WordAt(hdr::kUsesDepthRange + 4 * i, depth[i]);
  b.WordAt(hdr::kProgramWord1Kind10, target ? d.program_words[1] : 0);
  for (uint32_t i = 0; i < 6; ++i)
    b.WordAt(hdr::kProgramWordsKind20 + 4 * i, target ? 0 : d.program_words[i]);
  b.WordAt(hdr::kProgramWordLast, target ? d.program_words[2] : d.program_words[6]);
  b.WordAt(hdr::kNumVertexVariants, d.num_vertex_variants);
  b.WordAt(hdr::kNumFragmentVariants, d.num_fragment_variants);
  b.WordAt(hdr::kMarkerSlot, kMarker);
  b.WordAt(hdr::kNumTfVaryings, d.num_tf_varyings);
  b.WordAt(hdr::kTfBufferMode, d.tf_buffer_mode);
  for (uint32_t i = 0; i < 4; ++i) b.WordAt(hdr::kTfBufferSize + 4 * i, d.tf_buffer_size[i]);
  b.WordAt(hdr::kShadingLanguage, d.shading_language);
  b.WordAt(hdr::kNumOutputs, d.num_outputs);
  b.WordAt(hdr::kNumVaryingElements, d.num_varying_elements);
}

void WriteAttributes(OutputBuffer& b, const _linker_data2_t& d, const int* attribute_ints) {
  for (int32_t a = 0; a < Count(d.num_attributes); ++a) {
    const _sh_attribute_info_t& at = d.attributes[a];
    uint64_t p = b.Position();
    b.WordAt(p, kMarker);
    b.WordAt(p + 4, at.type);
    b.WordAt(p + 8, static_cast<uint32_t>(at.hw_register));
    b.WordAt(p + 12, static_cast<uint32_t>(at.il_register));
    b.WordAt(p + 16, at.reserved);
    b.WordAt(p + 20, static_cast<uint32_t>(attribute_ints[a]));
    b.WordAt(p + 24, static_cast<uint32_t>(at.location));
    b.WordAt(p + 28, 0);
    b.StringAt(p + kAttributeFixed, at.name);
    if (d.kind != kKindLater) continue;
    for (int32_t j = 0; j < Count(d.num_vertex_variants); ++j) {
      const _sh_attribute_variant_t& v = at.variants[j];
      uint64_t q = b.Position();
      b.WordAt(q, kMarker);
      for (uint32_t c = 0; c < 4; ++c) {
        b.WordAt(q + 4 + 4 * c, v.channel_mask[c]);
        b.WordAt(q + 20 + 4 * c, v.bypass_mask[c]);
        b.WordAt(q + 36 + 4 * c, static_cast<uint32_t>(v.hw_register[c]));
        b.WordAt(q + 56 + 4 * c, static_cast<uint32_t>(v.bypass_register[c]));
      }
      b.WordAt(q + 52, v.flag);
    }
  }
}

void WriteSamplers(OutputBuffer& b, const _linker_data2_t& d, int32_t sampler_uniforms,
                   const ListedMarks& marks) {
  for (int32_t s = 0; s < Count(d.num_samplers); ++s) {
    const _sh_sampler_info_t& sm = d.samplers[s];
    uint64_t p = b.Position();
    b.WordAt(p, kMarker);
    b.WordAt(p + 4, sm.type);
    b.WordAt(p + 8, sm.is_array);
    b.WordAt(p + 12, static_cast<uint32_t>(sm.array_size));
    b.WordAt(p + 16, static_cast<uint32_t>(sm.array_size_copy));
    b.WordAt(p + 20, sm.in_vertex);
    b.WordAt(p + 24, sm.in_fragment);
    b.WordAt(p + 28, sm.unit);
    b.WordAt(p + 32, static_cast<uint16_t>(sm.vs_external_index) |
                         uint32_t{static_cast<uint16_t>(sm.fs_external_index)} << 16);
    uint64_t next = b.StringAt(p + kSamplerFixed, sm.name);
    b.StringAt(next, sm.base_name);
  }
  for (int32_t u = 0; u < sampler_uniforms; ++u)
    add_uniform_info(b, d.sampler_uniforms[u], marks.sampler_uniform[u]);
}

void WriteVaryings(OutputBuffer& b, const _sh_varying_info_t* list, int32_t count) {
  for (int32_t v = 0; v < count; ++v) {
    const _sh_varying_info_t& vr = list[v];
    uint64_t p = b.Position();
    b.WordAt(p, kMarker);
    b.WordAt(p + 4, vr.type);
    b.WordAt(p + 8, static_cast<uint32_t>(vr.element_count));
    b.WordAt(p + 12, vr.is_flat);
    b.WordAt(p + 16, static_cast<uint32_t>(vr.vs_output_slot));
    b.StringAt(p + kVaryingFixed, vr.name);
  }
}

void WriteOutputs(OutputBuffer& b, const _linker_data2_t& d) {
  for (int32_t o = 0; o < Count(d.num_outputs); ++o) {
    const _sh_output_info_t& out = d.outputs[o];
    uint64_t p = b.Position();
    b.WordAt(p, kMarker);
    b.WordAt(p + 4, out.type);
    b.WordAt(p + 8, static_cast<uint32_t>(out.draw_buffer));
    b.WordAt(p + 12, out.reserved);
    b.WordAt(p + 16, out.value_kind);
    b.WordAt(p + 20, out.is_array);
    b.WordAt(p + 24, static_cast<uint32_t>(out.array_size));
    b.WordAt(p + 28, out.flag0);
    b.WordAt(p + 32, out.flag1);
    uint64_t next = b.StringAt(p + kOutputFixed, out.name);
    b.StringAt(next, out.base_name);
  }
}

// Uniform blocks. A listed block first gives its active members its position
// in active_uniform_buffers as their block_index; this is the one change the
// writer makes to the caller's linker data.
void WriteBlocks(OutputBuffer& b, _linker_data2_t& d, const ListedMarks& marks) {
  for (int32_t k = 0; k < Count(d.num_uniform_buffers); ++k) {
    _sh_uniform_buffer_info_t& blk = d.uniform_buffers[k];
    int32_t position = marks.block_position[k];
    int32_t active = Count(blk.num_active_members);
    if (position >= 0 && active >= 1) {
      for (int32_t m = 0; m < active; ++m) blk.active_members[m].block_index = position;
    }
    uint64_t p = b.Position();
    b.WordAt(p, kMarker);
    b.WordAt(p + 4, static_cast<uint32_t>(blk.block_words[2]));
    b.WordAt(p + 8, static_cast<uint32_t>(blk.block_words[0]));
    b.WordAt(p + 12, static_cast<uint32_t>(blk.block_words[1]));
    b.WordAt(p + 16, static_cast<uint32_t>(blk.block_words[3]));
    b.WordAt(p + 20, blk.block_word);
    b.WordAt(p + 24, blk.num_members);
    b.WordAt(p + 28, blk.num_active_members);
    b.WordAt(p + 32, blk.flag0);
    b.WordAt(p + 36, blk.flag1);
    b.WordAt(p + 40, position >= 0 ? 1 : 0);
    uint64_t next = b.StringAt(p + kBlockFixed, blk.name);
    b.StringAt(next, blk.instance_name);
    for (int32_t m = 0; m < Count(blk.num_members); ++m) add_uniform_info(b, blk.members[m], 1);
    for (int32_t m = 0; m < active; ++m) add_uniform_info(b, blk.active_members[m], 1);
  }
}

void WriteTfVaryingsAndTrailer(OutputBuffer& b, const _linker_data2_t& d, const char* string1,
                               const char* string2) {
  for (uint32_t e = 0; e < d.num_tf_varyings; ++e) {
    uint64_t p = b.Position();
    b.WordAt(p, kMarker);
    b.WordAt(p + 4, d.tf_varying_name_lengths[e]);
    b.StringAt(p + kTfVaryingFixed, d.tf_varying_names[e]);
  }
  uint64_t p = b.Position();
  b.WordAt(p, kMarker);
  uint64_t next = b.StringAt(p + 4, string1);
  next = b.StringAt(next, string2);
  b.WordAt(next, kMarker);
}

}  // namespace

void add_uniform_info(OutputBuffer& b, const _sh_uniform_info_t& u, uint32_t flag) {
  uint64_t p = b.Position();
  b.WordAt(p, kMarker);
  b.WordAt(p + 4, u.type);
  b.WordAt(p + 8, u.is_array);
  b.WordAt(p + 12, static_cast<uint32_t>(u.array_size));
  b.WordAt(p + 16, static_cast<uint32_t>(u.array_size_copy));
  b.WordAt(p + 20, static_cast<uint32_t>(u.vs_register));
  b.WordAt(p + 24, static_cast<uint32_t>(u.vs_component));
  b.WordAt(p + 28, static_cast<uint32_t>(u.fs_register));
  b.WordAt(p + 32, static_cast<uint32_t>(u.fs_component));
  b.WordAt(p + 36, u.reserved);
  b.WordAt(p + 40, flag);
  b.WordAt(p + 44, static_cast<uint32_t>(u.block_index));
  b.WordAt(p + 48, static_cast<uint32_t>(u.array_stride));
  b.WordAt(p + 52, static_cast<uint32_t>(u.matrix_stride));
  b.WordAt(p + 56, u.is_row_major);
  uint64_t next = b.StringAt(p + kUniformFixed, u.name);
  b.StringAt(next, u.base_name);
}

bool generate_program_binary(OutputBuffer& b, _linker_data2_t& d, const int* attribute_ints,
                             const char* string1, const char* string2) {
  int32_t sampler_uniforms =
      Count(d.num_samplers) >= 1 ? SamplerUniformCount(d.samplers, Count(d.num_samplers)) : 0;
  ListedMarks marks;
  if (!marks.Build(d, sampler_uniforms)) return false;

  WriteHeader(b, d);
  WriteAttributes(b, d, attribute_ints);
  for (int32_t u = 0; u < Count(d.num_uniforms); ++u)
    add_uniform_info(b, d.uniforms[u], marks.uniform[u]);
  if (Count(d.num_samplers) >= 1) WriteSamplers(b, d, sampler_uniforms, marks);
  WriteVaryings(b, d.varyings, Count(d.num_varyings));
  WriteVaryings(b, d.varying_elements, Count(d.num_varying_elements));
  WriteOutputs(b, d);
  WriteBlocks(b, d, marks);
  marks.Release();
  program_bin_add_vertex_shaders(b, d);
  program_bin_add_fragment_shaders(b, d);
  WriteTfVaryingsAndTrailer(b, d, string1, string2);
  if (b.failed) return false;
  b.WordAt(hdr::kChecksum, __program_binary_hash(b.data + 8, static_cast<uint32_t>(b.length - 8)));
  b.WordAt(hdr::kTotalSize, static_cast<uint32_t>(b.length));
  return !b.failed;
}

}  // namespace vx::program_binary

using namespace vx::program_binary;

extern "C" VX_PROGRAM_BINARY_EXPORT int tvx_build_program_binary(
    _linker_data2_t* linker_data, const int* attribute_ints, const char* string1,
    const char* string2, uint32_t* out_size, void** out_binary) {
  // A driver that passes a null record or result pointer by mistake gets the
  // failure answer and a system-log line naming the argument, not a crash.
  const char* missing = linker_data == nullptr ? "linker data"
                        : out_size == nullptr  ? "size pointer"
                        : out_binary == nullptr ? "binary pointer"
                                                : nullptr;
  if (out_binary != nullptr) *out_binary = nullptr;
  if (out_size != nullptr) *out_size = 0;
  if (missing != nullptr) {
    os_alog(2, "Vornix-SC", nullptr, __LINE__, "tvx_build_program_binary", "%s is NULL", missing);
    return -1;
  }
  // The record has five slots per stage and five variants per attribute.
  if (linker_data->num_vertex_variants > kMaxVariants ||
      linker_data->num_fragment_variants > kMaxVariants)
    return -1;
  // One integer is read per attribute record: without an array only a
  // linker data that writes no attribute record can be stored.
  if (attribute_ints == nullptr && Count(linker_data->num_attributes) > 0) return -1;
  OutputBuffer b;
  int result = -1;
  if (b.Reserve(kWriterReserve) &&
      generate_program_binary(b, *linker_data, attribute_ints, string1, string2)) {
    void* binary = os_malloc(b.length);
    if (binary != nullptr) {
      os_memcpy(binary, b.data, b.length);
      *out_binary = binary;
      *out_size = static_cast<uint32_t>(b.length);
      result = 0;
    }
  }
  b.Release();
  return result;
}

extern "C" VX_PROGRAM_BINARY_EXPORT void tvx_destroy_program_binary(void* binary) {
  os_free(binary);
}
