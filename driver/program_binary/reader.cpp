// Program binary reader: the entry point, the header and the trailer, and the
// two record readers that several sections share. The binary is untrusted:
// every count is checked against what the record can hold and against the
// bytes left before anything is allocated for it.
#include <cstdint>

#include "driver/program_binary/binary_format.h"
#include "driver/program_binary/read_cursor.h"
#include "driver/program_binary/reader_sections.h"
#include "include/linker_data.h"
#include "include/program_binary.h"
#include "platform/pvx.h"

namespace vx::program_binary {

namespace {

enum LoadResult : int { kLoaded = 0, kLoadOutOfMemory = 1, kLoadInvalid = 2 };

// The header words after the attribute count, read in full before any is
// stored so that the counts can be checked first.
struct HeaderWords {
  uint32_t w[hdr::kSize / 4];
  uint32_t at(uint32_t offset) const { return w[offset / 4]; }
  // Reads the word as signed, so 0xFFFFFFFF comes back as -1 and the test for negative counts
  // refuses it.
  int32_t count(uint32_t offset) const { return static_cast<int32_t>(w[offset / 4]); }
};

// Counts the record cannot hold, negative counts, varying elements without
// varyings, and counts whose smallest records would not fit in the binary.
bool HeaderCountsValid(const HeaderWords& h, uint32_t kind, uint32_t size) {
  const int32_t counts[] = {
      h.count(hdr::kNumAttributes), h.count(hdr::kNumUniforms),
      h.count(hdr::kNumSamplers),   h.count(hdr::kNumVaryings),
      h.count(hdr::kNumUniformBuffers), h.count(hdr::kNumOutputs),
      h.count(hdr::kNumVaryingElements),
  };
  for (int32_t n : counts)
    if (n < 0) return false;
  const uint32_t nvv = h.at(hdr::kNumVertexVariants);
  const uint32_t nfv = h.at(hdr::kNumFragmentVariants);
  const uint32_t ntf = h.at(hdr::kNumTfVaryings);
  // ReadAttributes indexes an attribute's variants by num_vertex_variants with no test of its own,
  // so this limit is what keeps it inside that array.
  if (nvv > kMaxVariants || nfv > kMaxVariants || ntf > kMaxTfVaryings) return false;
  // Varying elements are only ever made from varyings.
  if (h.count(hdr::kNumVaryingElements) > 0 && h.count(hdr::kNumVaryings) == 0) return false;

  // Variant records follow an attribute only in kKindLater binaries, matching ReadAttributes. With
  // three vertex variants such an attribute needs kMinAttribute + 3 * kAttributeVariantSize bytes;
  // for kKindTarget it needs kMinAttribute whatever the variant count.
  uint64_t attribute = kMinAttribute + (kind == kKindLater ? uint64_t{kAttributeVariantSize} * nvv : 0);
  // The casts make the products 64-bit, since a count near 2^31 times a record size would wrap in
  // 32 bits. The sum is a lower bound: longer names can still run past the end, and the cursor's
  // own tests catch that.
  uint64_t need = attribute * static_cast<uint64_t>(h.count(hdr::kNumAttributes)) +
                  kMinUniform * static_cast<uint64_t>(h.count(hdr::kNumUniforms)) +
                  kMinSampler * static_cast<uint64_t>(h.count(hdr::kNumSamplers)) +
                  kMinVarying * static_cast<uint64_t>(h.count(hdr::kNumVaryings)) +
                  kMinVarying * static_cast<uint64_t>(h.count(hdr::kNumVaryingElements)) +
                  kMinOutput * static_cast<uint64_t>(h.count(hdr::kNumOutputs)) +
                  kMinBlock * static_cast<uint64_t>(h.count(hdr::kNumUniformBuffers)) +
                  uint64_t{kVertexShaderRecord} * nvv + uint64_t{kFragmentShaderRecord} * nfv +
                  kMinTfVarying * ntf + kMinTrailer;
  return uint64_t{hdr::kSize} + need <= size;
}

void StoreHeader(_linker_data2_t* d, const HeaderWords& h) {
  const bool target = d->kind == kKindTarget;
  d->num_attributes = h.at(hdr::kNumAttributes);
  d->num_uniforms = h.at(hdr::kNumUniforms);
  d->num_samplers = h.at(hdr::kNumSamplers);
  d->num_varyings = h.at(hdr::kNumVaryings);
  d->num_uniform_buffers = h.at(hdr::kNumUniformBuffers);
  d->fs_viewport_bias_entry = h.at(hdr::kViewportBiasEntry);
  d->fs_viewport_bias_bytes[0] = static_cast<uint8_t>(h.at(hdr::kViewportBiasByte0));
  d->fs_viewport_bias_bytes[1] = static_cast<uint8_t>(h.at(hdr::kViewportBiasByte1));
  d->uses_depth_range = h.at(hdr::kUsesDepthRange);
  d->vs_depth_range_register = static_cast<int32_t>(h.at(hdr::kUsesDepthRange + 4));
  d->fs_depth_range_register = static_cast<int32_t>(h.at(hdr::kUsesDepthRange + 8));
  d->vs_depth_range_near = static_cast<int32_t>(h.at(hdr::kUsesDepthRange + 12));
  d->fs_depth_range_near = static_cast<int32_t>(h.at(hdr::kUsesDepthRange + 16));
  d->vs_depth_range_far = static_cast<int32_t>(h.at(hdr::kUsesDepthRange + 20));
  d->fs_depth_range_far = static_cast<int32_t>(h.at(hdr::kUsesDepthRange + 24));
  d->vs_depth_range_diff = static_cast<int32_t>(h.at(hdr::kUsesDepthRange + 28));
  d->fs_depth_range_diff = static_cast<int32_t>(h.at(hdr::kUsesDepthRange + 32));
  // The two kinds keep their program words at different header offsets. kKindTarget fills slots 0
  // to 2, with the word at kProgramWordLast in slot 2; kKindLater fills slots 0 to 6, with that
  // word in slot 6. Code that uses program_words must therefore look at kind first.
  if (target) {
    d->program_words[0] = h.at(hdr::kProgramWord0Kind10);
    d->program_words[1] = h.at(hdr::kProgramWord1Kind10);
    d->program_words[2] = h.at(hdr::kProgramWordLast);
  } else {
    for (uint32_t i = 0; i < 6; ++i) d->program_words[i] = h.at(hdr::kProgramWordsKind20 + 4 * i);
    d->program_words[6] = h.at(hdr::kProgramWordLast);
  }
  d->num_vertex_variants = h.at(hdr::kNumVertexVariants);
  d->num_fragment_variants = h.at(hdr::kNumFragmentVariants);
  d->num_tf_varyings = h.at(hdr::kNumTfVaryings);
  d->tf_buffer_mode = h.at(hdr::kTfBufferMode);
  for (uint32_t i = 0; i < 4; ++i) d->tf_buffer_size[i] = h.at(hdr::kTfBufferSize + 4 * i);
  d->shading_language = h.at(hdr::kShadingLanguage);
  d->num_outputs = h.at(hdr::kNumOutputs);
  d->num_varying_elements = h.at(hdr::kNumVaryingElements);
}

// The first marker read fails if an error is already set, and the second does the same after the
// two strings, so a failed string read is answered here too. Either output pointer may be null;
// its string is then passed over.
int ReadTrailer(ProgramBinReadBuffer_* c, char** out_string1, char** out_string2) {
  if (!prg_bin_rd_marker(c)) return kLoadInvalid;
  prg_bin_rd_string(c, out_string1);
  prg_bin_rd_string(c, out_string2);
  if (!prg_bin_rd_marker(c)) return kLoadInvalid;
  return kLoaded;
}

}  // namespace

// The count is 64-bit so that a caller can pass the sum of two counts, or -1 to have it refused.
// With 100 bytes left and a minimum of 40, a count of 2 passes and 3 sets kReadPastEnd. Zero
// passes.
bool CountFits(ProgramBinReadBuffer_* c, int64_t count, uint64_t min_size) {
  if (count >= 0 && static_cast<uint64_t>(count) * min_size <= BytesLeft(c)) return true;
  c->error = kReadPastEnd;
  return false;
}

// When the marker is missing nothing is stored, not even *flag_out, so callers set their flag to 0
// before the call.
void read_uniform_info(ProgramBinReadBuffer_* c, _sh_uniform_info_t* u, uint32_t* flag_out) {
  if (!prg_bin_rd_marker(c)) return;
  // The marker read moved highWater four bytes on; stepping back makes p the start of the record,
  // from which the offsets below count. For a marker at 200, p is 200, the last fixed word is at
  // 256, and highWater ends at 260, where the name starts.
  uint64_t p = c->highWater - 4;
  u->type = prg_bin_rd_word(c, p + 4);
  u->is_array = prg_bin_rd_word(c, p + 8);
  u->array_size = static_cast<int32_t>(prg_bin_rd_word(c, p + 12));
  u->array_size_copy = static_cast<int32_t>(prg_bin_rd_word(c, p + 16));
  u->vs_register = static_cast<int32_t>(prg_bin_rd_word(c, p + 20));
  u->vs_component = static_cast<int32_t>(prg_bin_rd_word(c, p + 24));
  u->fs_register = static_cast<int32_t>(prg_bin_rd_word(c, p + 28));
  u->fs_component = static_cast<int32_t>(prg_bin_rd_word(c, p + 32));
  u->reserved = prg_bin_rd_word(c, p + 36);
  *flag_out = 0;
  *flag_out = prg_bin_rd_word(c, p + 40);
  u->block_index = static_cast<int32_t>(prg_bin_rd_word(c, p + 44));
  u->array_stride = static_cast<int32_t>(prg_bin_rd_word(c, p + 48));
  u->matrix_stride = static_cast<int32_t>(prg_bin_rd_word(c, p + 52));
  u->is_row_major = prg_bin_rd_word(c, p + 56);
  prg_bin_rd_string(c, &u->name);
  if (c->error == kReadOk) prg_bin_rd_string(c, &u->base_name);
}

}  // namespace vx::program_binary

using namespace vx::program_binary;

extern "C" VX_PROGRAM_BINARY_EXPORT int tvx_load_program_binary(
    uint32_t size, const void* data, _linker_data2_t** out_linker_data, int max_attributes,
    int* attribute_ints, char** out_string1, char** out_string2) {
  // Cleared before any test, so that a failing return leaves null in each output not yet filled.
  if (out_linker_data != nullptr) *out_linker_data = nullptr;
  if (out_string1 != nullptr) *out_string1 = nullptr;
  if (out_string2 != nullptr) *out_string2 = nullptr;
  // Null arguments a driver can pass by mistake are refused as an invalid
  // binary, with a system-log line naming the argument.
  const char* missing = out_linker_data == nullptr       ? "linker data pointer"
                        : data == nullptr && size > 0 ? "binary data"
                                                        : nullptr;
  if (missing != nullptr) {
    os_alog(2, "Vornix-SC", nullptr, __LINE__, "tvx_load_program_binary", "%s is NULL", missing);
    return kLoadInvalid;
  }
  ProgramBinReadBuffer_ c{static_cast<const uint8_t*>(data), size, 0, kReadOk};

  if (size < 8) return kLoadInvalid;
  if (prg_bin_rd_word(&c, hdr::kTotalSize) != size) return kLoadInvalid;
  // The size test above keeps size - 8 from wrapping. The hash covers everything after the first
  // eight bytes and is seeded with that shorter length, so damage is found before anything is
  // allocated.
  if (prg_bin_rd_word(&c, hdr::kChecksum) != __program_binary_hash(c.base + 8, size - 8))
    return kLoadInvalid;

  // Once the pointer is stored below, a failing return leaves this partly filled structure with
  // the caller, and nothing here frees it. Zeroed memory means that pointers not reached yet are
  // null.
  auto* d = static_cast<_linker_data2_t*>(os_calloc(1, sizeof(_linker_data2_t)));
  if (d == nullptr) return kLoadOutOfMemory;
  *out_linker_data = d;

  if (prg_bin_rd_word(&c, hdr::kFormat0) != kFormatWord0 ||
      prg_bin_rd_word(&c, hdr::kFormat1) != kFormatWord1)
    return kLoadInvalid;
  // The pair (1, 1) selects kKindTarget and (2, 1) selects kKindLater. The kind later decides
  // where the program words lie and whether attributes carry variants.
  uint32_t g0 = prg_bin_rd_word(&c, hdr::kGeneration);
  uint32_t g1 = prg_bin_rd_word(&c, hdr::kKnownKind);
  if (g0 == 1 && g1 == 1) {
    d->kind = kKindTarget;
  } else if (g0 == 2 && g1 == 1) {
    d->kind = kKindLater;
  } else {
    return kLoadInvalid;
  }
  if (prg_bin_rd_word(&c, hdr::kOne0) != 1 || prg_bin_rd_word(&c, hdr::kOne1) != 1)
    return kLoadInvalid;
  if (prg_bin_rd_word(&c, hdr::kZero) != 0) return kLoadInvalid;

  HeaderWords h{};
  // A binary shorter than the header does not stop this loop: the failing reads give 0 and set
  // c.error, which is tested after it.
  for (uint32_t off = hdr::kNumAttributes; off < hdr::kSize; off += 4) {
    if (off == hdr::kMarkerSlot) continue;
    h.w[off / 4] = prg_bin_rd_word(&c, off);
  }
  if (h.count(hdr::kNumAttributes) > max_attributes) return kLoadInvalid;
  if (size < hdr::kSize || c.error != kReadOk) return kLoadInvalid;
  if (prg_bin_rd_word(&c, hdr::kMarkerSlot) != kMarker) return kLoadInvalid;
  if (!HeaderCountsValid(h, d->kind, size)) return kLoadInvalid;
  // One integer is handed back per attribute record: without an array for
  // them only a binary without attributes can be read.
  if (attribute_ints == nullptr && h.count(hdr::kNumAttributes) > 0) {
    os_alog(2, "Vornix-SC", nullptr, __LINE__, "tvx_load_program_binary",
            "attribute array is NULL");
    return kLoadInvalid;
  }
  StoreHeader(d, h);
  c.highWater = hdr::kSize;

  ReadContext ctx{&c, d, attribute_ints, 0};
  uint64_t listed = uint64_t{d->num_uniforms} + d->num_samplers;
  if (listed != 0) {
    d->active_uniforms =
        static_cast<_sh_uniform_info_t**>(os_calloc(1, static_cast<size_t>(listed * sizeof(void*))));
    if (d->active_uniforms == nullptr) return kLoadOutOfMemory;
    ctx.active_capacity = listed;
  }
  // Neither call returns a result. A failure they leave in c.error makes the first marker read in
  // ReadTrailer fail, which gives kLoadInvalid.
  ReadProgramSections(ctx);
  ReadShaderSections(ctx);
  return ReadTrailer(&c, out_string1, out_string2);
}
