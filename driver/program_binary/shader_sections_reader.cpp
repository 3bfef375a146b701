// The reader's shader sections and transform-feedback varyings. Nested counts
// (constants, varying vectors, patches) are checked against the bytes left
// before their arrays are allocated; the target generation's code stream may
// not exceed the hardware code area.
#include <cstdint>

#include "driver/program_binary/binary_format.h"
#include "driver/program_binary/reader_sections.h"
#include "driver/program_binary/shader_section_layout.h"
#include "platform/pvx.h"

namespace vx::program_binary {

namespace {

// A nested array: its count must fit in the bytes left before it is allocated.
template <class T>
bool AllocateChecked(ProgramBinReadBuffer_* c, T** out, int32_t count, uint64_t min_record) {
  *out = nullptr;
  if (count == 0) return true;
  if (!CountFits(c, count, min_record)) return false;
  return AllocateArray(c, out, count);
}

template <class Record, size_t N>
void ReadSlots(ProgramBinReadBuffer_* c, uint64_t p, Record& r, const WordSlot (&slots)[N]) {
  for (const WordSlot& s : slots) SetRecordWord(r, s.word, prg_bin_rd_word(c, p + s.offset));
}

// Reads and drops every word of a record slot list (the other generation's words).
template <size_t N>
void SkipSlots(ProgramBinReadBuffer_* c, uint64_t p, const WordSlot (&slots)[N]) {
  for (const WordSlot& s : slots) prg_bin_rd_word(c, p + s.offset);
}

// The target generation's code area holds at most this many bytes.
bool CodeSizeFits(ProgramBinReadBuffer_* c, uint32_t kind, uint32_t size) {
  if (kind != kKindTarget || size <= kMaxTargetCode) return true;
  c->error = kReadPastEnd;
  return false;
}

void ReadCode(ProgramBinReadBuffer_* c, _sh_code_stream_t& code) {
  uint8_t* bytes = nullptr;
  prg_bin_rd_bytes(c, code.size, &bytes);
  code.code = bytes;
}

void ReadVaryingVectors(ProgramBinReadBuffer_* c, _linker_data2_t* d, int i) {
  const int32_t n = Count(d->num_varying_vectors[i]);
  if (!AllocateChecked(c, &d->varying_vectors[i], n, kVaryingVectorRecord)) return;
  for (int32_t j = 0; j < n; ++j) {
    if (!prg_bin_rd_marker(c)) return;
    uint64_t p = c->highWater - 4;
    if (d->kind == kKindTarget) {  // stored empty: read for the bounds, keep zero
      for (uint32_t w = 1; w <= 8; ++w) prg_bin_rd_word(c, p + 4 * w);
      continue;
    }
    _sh_varying_vector_info_t& v = d->varying_vectors[i][j];
    v.vs_register = prg_bin_rd_word(c, p + 4);
    v.unwritten_mask = prg_bin_rd_word(c, p + 8);
    v.mask = prg_bin_rd_word(c, p + 12);
    v.mode_flag = prg_bin_rd_word(c, p + 16);
    v.fs_register = prg_bin_rd_word(c, p + 20);
    v.reserved = prg_bin_rd_word(c, p + 24);
    v.is_point_coord = prg_bin_rd_word(c, p + 28);
    v.is_bypass = prg_bin_rd_word(c, p + 32);
  }
}

void ReadPatches(ProgramBinReadBuffer_* c, _linker_data2_t* d, int i) {
  const int32_t n = Count(d->num_vertex_patches[i]);
  if (!AllocateChecked(c, &d->vertex_patches[i], n, kVertexPatchRecord)) return;
  for (int32_t j = 0; j < n; ++j) {
    if (!prg_bin_rd_marker(c)) return;
    uint64_t p = c->highWater - 4;
    for (size_t w = 0; w < RecordWords<_sh_vertex_patch>(); ++w)
      SetRecordWord(d->vertex_patches[i][j], w, prg_bin_rd_word(c, p + 4 + 4 * w));
  }
}

void ReadVertexShaders(ProgramBinReadBuffer_* c, _linker_data2_t* d) {
  const bool target = d->kind == kKindTarget;
  for (int32_t i = 0; i < Count(d->num_vertex_variants); ++i) {  // at most five
    if (!prg_bin_rd_marker(c)) return;
    uint64_t p = c->highWater - 4;
    d->num_vs_constants[i] = prg_bin_rd_word(c, p + vsrec::kNumConstants);
    if (target) {
      ReadSlots(c, p, d->vertex_cntl[i], kVertexTargetSlots);
    } else {
      SkipSlots(c, p, kVertexTargetSlots);
    }
    d->vertex_code[i].kind = prg_bin_rd_word(c, p + vsrec::kCodeKind);
    d->vertex_code[i].size = prg_bin_rd_word(c, p + vsrec::kCodeSize);
    d->num_vertex_patches[i] = prg_bin_rd_word(c, p + vsrec::kNumPatches);
    prg_bin_rd_word(c, p + 68);
    if (target) {
      SkipSlots(c, p, kVertexLaterSlots);
      prg_bin_rd_word(c, p + kVertexVariantFlagsOffset);
    } else {
      ReadSlots(c, p, d->vertex_cntl[i], kVertexLaterSlots);
      d->vertex_variant_flags[i] = prg_bin_rd_word(c, p + kVertexVariantFlagsOffset);
    }
    d->num_varying_vectors[i] = prg_bin_rd_word(c, p + vsrec::kNumVaryingVectors);
    ReadSlots(c, p, d->vs_tf_metadata[i], kTfMetadataSlots);
    if (c->error != kReadOk) return;

    program_binary_read_constants(c, Count(d->num_vs_constants[i]), &d->vs_constants[i]);
    if (c->error != kReadOk) return;
    ReadVaryingVectors(c, d, i);
    if (c->error != kReadOk) return;
    if (!CodeSizeFits(c, d->kind, d->vertex_code[i].size)) return;
    ReadCode(c, d->vertex_code[i]);
    if (c->error != kReadOk) return;
    ReadPatches(c, d, i);
    if (c->error != kReadOk) return;
  }
}

void ReadTfVaryings(ProgramBinReadBuffer_* c, _linker_data2_t* d) {
  const uint32_t n = d->num_tf_varyings;  // at most 64: checked at the header
  if (n == 0) return;
  if (!AllocateArray(c, &d->tf_varying_name_lengths, n) ||
      !AllocateArray(c, &d->tf_varying_names, n)) {
    return;
  }
  for (uint32_t e = 0; e < n; ++e) {
    if (!prg_bin_rd_marker(c)) return;
    uint64_t p = c->highWater - 4;
    d->tf_varying_name_lengths[e] = prg_bin_rd_word(c, p + 4);
    uint32_t length = 0;
    prg_bin_rd_string(c, &d->tf_varying_names[e], &length);
    // The stored length describes the name's buffer: the name, perhaps with its NUL.
    if (c->error == kReadOk && d->tf_varying_name_lengths[e] > uint64_t{length} + 1) {
      c->error = kReadPastEnd;
      return;
    }
  }
}

}  // namespace

void program_binary_read_constants(ProgramBinReadBuffer_* c, int32_t count,
                                   _sh_constant_info_t** out) {
  if (!AllocateChecked(c, out, count, kConstantRecord)) return;
  for (int32_t k = 0; k < count; ++k) {
    if (!prg_bin_rd_marker(c)) return;
    uint64_t p = c->highWater - 4;
    for (size_t w = 0; w < RecordWords<_sh_constant_info_t>(); ++w)
      SetRecordWord((*out)[k], w, prg_bin_rd_word(c, p + 4 + 4 * w));
  }
}

void program_bin_read_fragment_shaders(ProgramBinReadBuffer_* c, _linker_data2_t* d) {
  const bool target = d->kind == kKindTarget;
  for (int32_t j = 0; j < Count(d->num_fragment_variants); ++j) {  // at most five
    if (!prg_bin_rd_marker(c)) return;
    uint64_t p = c->highWater - 4;
    d->num_fs_constants[j] = prg_bin_rd_word(c, p + fsrec::kNumConstants);
    d->fragment_code[j].kind = prg_bin_rd_word(c, p + fsrec::kCodeKind);
    d->fragment_code[j].size = prg_bin_rd_word(c, p + fsrec::kCodeSize);
    d->fragment_flags[j] = prg_bin_rd_word(c, p + fsrec::kFlags);
    if (target) {
      ReadSlots(c, p, d->fragment_cntl[j], kFragmentTargetSlots);
      SkipSlots(c, p, kFragmentLaterSlots);
      prg_bin_rd_word(c, p + kFragmentVariantFlagsOffset);
    } else {
      SkipSlots(c, p, kFragmentTargetSlots);
      ReadSlots(c, p, d->fragment_cntl[j], kFragmentLaterSlots);
      d->fragment_variant_flags[j] = prg_bin_rd_word(c, p + kFragmentVariantFlagsOffset);
    }
    if (c->error != kReadOk) return;
    program_binary_read_constants(c, Count(d->num_fs_constants[j]), &d->fs_constants[j]);
    if (c->error != kReadOk) return;
    if (!CodeSizeFits(c, d->kind, d->fragment_code[j].size)) return;
    ReadCode(c, d->fragment_code[j]);
    if (c->error != kReadOk) return;
  }
}

void ReadShaderSections(ReadContext& ctx) {
  ReadVertexShaders(ctx.cursor, ctx.data);
  program_bin_read_fragment_shaders(ctx.cursor, ctx.data);
  ReadTfVaryings(ctx.cursor, ctx.data);
}

}  // namespace vx::program_binary
