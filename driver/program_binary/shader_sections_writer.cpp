// Writer of the shader sections: per vertex variant its record, constants,
// varying vectors, machine code and patches; per fragment variant its record,
// constants and machine code.
#include <cstdint>

#include "driver/program_binary/binary_format.h"
#include "driver/program_binary/shader_section_layout.h"
#include "driver/program_binary/writer_sections.h"

namespace vx::program_binary {

namespace {

template <class Record, size_t N>
void WriteSlots(OutputBuffer& b, uint64_t p, const Record& r, const WordSlot (&slots)[N]) {
  for (const WordSlot& s : slots) b.WordAt(p + s.offset, RecordWord(r, s.word));
}

void WriteVaryingVectors(OutputBuffer& b, const _linker_data2_t& d, int i) {
  const bool target = d.kind == kKindTarget;
  for (int32_t j = 0; j < Count(d.num_varying_vectors[i]); ++j) {
    uint64_t p = b.Position();
    b.WordAt(p, kMarker);
    if (target) {  // the target generation stores the records empty
      b.WordAt(p + 32, 0);
      continue;
    }
    const _sh_varying_vector_info_t& v = d.varying_vectors[i][j];
    b.WordAt(p + 4, v.vs_register);
    b.WordAt(p + 8, v.unwritten_mask);
    b.WordAt(p + 12, v.mask);
    b.WordAt(p + 16, v.mode_flag);
    b.WordAt(p + 20, v.fs_register);
    b.WordAt(p + 24, v.reserved);
    b.WordAt(p + 28, v.is_point_coord);
    b.WordAt(p + 32, v.is_bypass);
  }
}

void WritePatches(OutputBuffer& b, const _linker_data2_t& d, int i) {
  for (int32_t j = 0; j < Count(d.num_vertex_patches[i]); ++j) {
    const _sh_vertex_patch& patch = d.vertex_patches[i][j];
    uint64_t p = b.Position();
    b.WordAt(p, kMarker);
    for (size_t w = 0; w < RecordWords<_sh_vertex_patch>(); ++w)
      b.WordAt(p + 4 + 4 * w, RecordWord(patch, w));
  }
}

}  // namespace

void program_binary_append_constants(OutputBuffer& b, int32_t count,
                                     const _sh_constant_info_t* constants) {
  for (int32_t k = 0; k < count; ++k) {
    uint64_t p = b.Position();
    b.WordAt(p, kMarker);
    for (size_t w = 0; w < RecordWords<_sh_constant_info_t>(); ++w)
      b.WordAt(p + 4 + 4 * w, RecordWord(constants[k], w));
  }
}

void program_bin_add_vertex_shaders(OutputBuffer& b, const _linker_data2_t& d) {
  const bool target = d.kind == kKindTarget;
  const bool later = d.kind == kKindLater;
  for (int32_t i = 0; i < Count(d.num_vertex_variants); ++i) {
    const _sh_code_stream_t& code = d.vertex_code[i];
    uint64_t p = b.Position();
    b.WordAt(p, kMarker);
    b.WordAt(p + vsrec::kNumConstants, d.num_vs_constants[i]);
    b.WordAt(p + vsrec::kCodeKind, code.kind);
    b.WordAt(p + vsrec::kCodeSize, code.size);
    b.WordAt(p + vsrec::kNumPatches, d.num_vertex_patches[i]);
    b.WordAt(p + vsrec::kNumVaryingVectors, d.num_varying_vectors[i]);
    b.WordAt(p + vsrec::kLast, 0);  // the record is 164 bytes whatever the kind
    if (target) WriteSlots(b, p, d.vertex_cntl[i], kVertexTargetSlots);
    if (later) {
      WriteSlots(b, p, d.vertex_cntl[i], kVertexLaterSlots);
      b.WordAt(p + kVertexVariantFlagsOffset, d.vertex_variant_flags[i]);
    }
    WriteSlots(b, p, d.vs_tf_metadata[i], kTfMetadataSlots);
    program_binary_append_constants(b, Count(d.num_vs_constants[i]), d.vs_constants[i]);
    WriteVaryingVectors(b, d, i);
    b.Append(code.code, code.size);
    WritePatches(b, d, i);
  }
}

void program_bin_add_fragment_shaders(OutputBuffer& b, const _linker_data2_t& d) {
  const bool target = d.kind == kKindTarget;
  const bool later = d.kind == kKindLater;
  for (int32_t i = 0; i < Count(d.num_fragment_variants); ++i) {
    const _sh_code_stream_t& code = d.fragment_code[i];
    uint64_t p = b.Position();
    b.WordAt(p, kMarker);
    b.WordAt(p + fsrec::kNumConstants, d.num_fs_constants[i]);
    b.WordAt(p + fsrec::kCodeKind, code.kind);
    b.WordAt(p + fsrec::kCodeSize, code.size);
    b.WordAt(p + fsrec::kFlags, d.fragment_flags[i]);
    b.WordAt(p + fsrec::kLast, 0);  // the record is 260 bytes whatever the kind
    if (target) WriteSlots(b, p, d.fragment_cntl[i], kFragmentTargetSlots);
    if (later) {
      WriteSlots(b, p, d.fragment_cntl[i], kFragmentLaterSlots);
      b.WordAt(p + kFragmentVariantFlagsOffset, d.fragment_variant_flags[i]);
    }
    program_binary_append_constants(b, Count(d.num_fs_constants[i]), d.fs_constants[i]);
    b.Append(code.code, code.size);
  }
}

}  // namespace vx::program_binary
