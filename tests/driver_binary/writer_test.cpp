// The writer: header, record placement, list flags, the block_index update,
// shader sections and its failure result. Offsets are worked out by hand from
// the record sizes of the format.
#include <gtest/gtest.h>

#include "binary_helpers.h"
#include "platform/pvx_test_hooks.h"

namespace {

using namespace vxtest;

// Checks the bytes the writer produces by reading words at offsets computed from the record sizes:
// a 188-byte header, records that follow each other without padding, and a 10-byte trailer. Most
// tests fill a Sample, write it with the Write helper and read single words back; those that need
// the raw result or their own attribute integers call tvx_build_program_binary and release its
// buffer with tvx_destroy_program_binary. A marker found at the expected offset shows that what
// precedes it has the expected length. The two readable kinds share section sizes but fill
// different slots, so several tests run both.
constexpr uint32_t kMarker = 0xBA5EBA11u;

// Both ends are included, so a call names the first and last byte of a gap. The caller must keep
// to_inclusive below b.size().
bool ZeroRange(const Bytes& b, size_t from, size_t to_inclusive) {
  for (size_t i = from; i <= to_inclusive; ++i)
    if (b[i] != 0) return false;
  return true;
}

TEST(ProgramBinaryWriter, EmptyLinkerDataIs198Bytes) {
  // The cast gives both list elements the type const char*; with a bare nullptr the element type
  // could not be deduced. A null string and an empty one must give the same bytes.
  for (const char* s : {static_cast<const char*>(nullptr), ""}) {
    Sample d(pb::New(SH_LINKER_DATA_KIND_ZENTHO));
    Bytes b = Write(d.d, s, s);
    ASSERT_EQ(b.size(), 198u);
    Bytes want(198, 0);
    PutWord(want, 0, 198);
    PutWord(want, 8, 6);
    PutWord(want, 12, 14);
    PutWord(want, 16, 1);
    PutWord(want, 20, 1);
    PutWord(want, 24, 1);
    PutWord(want, 28, 1);
    PutWord(want, 148, kMarker);
    PutWord(want, 188, kMarker);
    want[192] = want[193] = 0xFF;
    PutWord(want, 194, kMarker);
    // The hash comes last because it covers the 190 bytes from offset 8 to the end, all of which
    // must be final. The size word and the hash itself lie outside it.
    PutWord(want, 4, __program_binary_hash(want.data() + 8, 190));
    EXPECT_EQ(b, want);
  }
}

TEST(ProgramBinaryWriter, GenerationWordsAndProgramWords) {
  struct Case {
    uint32_t kind;
    uint32_t generation, known;
    // Header offset of program_words[0..6], 0 where the word is not stored.
    uint32_t at[7];
  };
  // Kind 10 stores only its first three program words, at scattered offsets, while kind 20 stores
  // all seven in a row from 112. Kind 0 gets generation words of 0 but the same word layout as
  // kind 20.
  const Case cases[] = {
      {SH_LINKER_DATA_KIND_ZENTHO, 1, 1, {56, 108, 136, 0, 0, 0, 0}},
      {SH_LINKER_DATA_KIND_TOLVI, 2, 1, {112, 116, 120, 124, 128, 132, 136}},
      {SH_LINKER_DATA_KIND_NONE, 0, 0, {112, 116, 120, 124, 128, 132, 136}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Sample d(pb::New(c.kind));
    for (uint32_t w = 0; w < 7; ++w) d->program_words[w] = 0xC0DE0000u + w;
    Bytes b = Write(d.d);
    EXPECT_EQ(WordAt(b, 16), c.generation);
    EXPECT_EQ(WordAt(b, 20), c.known);
    // Goes over the offsets of both layouts, so a slot the current kind does not use must read 0.
    // Offset 136 is shared: it holds word 2 (0xC0DE0002) for kind 10 and word 6 (0xC0DE0006) for
    // kind 20.
    for (uint32_t off : {56u, 108u, 112u, 116u, 120u, 124u, 128u, 132u, 136u}) {
      uint32_t want = 0;
      for (uint32_t w = 0; w < 7; ++w)
        if (c.at[w] == off) want = 0xC0DE0000u + w;
      EXPECT_EQ(WordAt(b, off), want) << "offset " << off;
    }
  }
}

TEST(ProgramBinaryWriter, HeaderFields) {
  Sample d(pb::New(SH_LINKER_DATA_KIND_TOLVI));
  d->fs_viewport_bias_entry = 0x11;
  d->fs_viewport_bias_bytes[0] = 0xFE;
  d->fs_viewport_bias_bytes[1] = 0x7F;
  d->uses_depth_range = 1;
  d->vs_depth_range_register = -1;
  d->fs_depth_range_diff = 77;
  d->tf_buffer_mode = 0x8C8C;
  d->tf_buffer_size[3] = 48;
  d->shading_language = 1;
  Bytes b = Write(d.d);
  EXPECT_EQ(WordAt(b, 60), 0x11u);
  // Sign extension would give 0xFFFFFFFE here, whereas the register at 76 is a signed integer
  // whose -1 fills the whole word.
  EXPECT_EQ(WordAt(b, 64), 0xFEu);  // byte fields stored zero-extended
  EXPECT_EQ(WordAt(b, 68), 0x7Fu);
  EXPECT_EQ(WordAt(b, 72), 1u);
  EXPECT_EQ(WordAt(b, 76), 0xFFFFFFFFu);
  EXPECT_EQ(WordAt(b, 104), 77u);
  EXPECT_EQ(WordAt(b, 156), 0x8C8Cu);
  EXPECT_EQ(WordAt(b, 172), 48u);
  EXPECT_EQ(WordAt(b, 176), 1u);
}

TEST(ProgramBinaryWriter, RecordsFollowEachOtherUnaligned) {
  Sample d(pb::New(SH_LINKER_DATA_KIND_ZENTHO));
  d->num_attributes = 1;
  d->attributes = pb::Array<_sh_attribute_info_t>(1);
  d->attributes[0].name = pb::Dup("a");
  d->attributes[0].location = 3;
  d->num_uniforms = 1;
  d->uniforms = pb::Array<_sh_uniform_info_t>(1);
  // One integer per attribute, passed beside the linker data and stored inside the attribute's
  // record.
  std::vector<int> ints = {-5};
  void* out = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(tvx_build_program_binary(d.d, ints.data(), nullptr, nullptr, &size, &out), 0);
  // The bytes are copied out because the writer's buffer is released on the next line.
  Bytes b(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + size);
  tvx_destroy_program_binary(out);
  EXPECT_EQ(WordAt(b, 188), kMarker);
  EXPECT_EQ(WordAt(b, 188 + 20), 0xFFFFFFFBu);  // the caller's integer
  EXPECT_EQ(WordAt(b, 188 + 24), 3u);
  // Names are stored with their bits inverted, terminator included: 0x61 becomes 0x9E and 0
  // becomes 0xFF.
  EXPECT_EQ(b[220], 0x9E);  // "a" masked
  EXPECT_EQ(b[221], 0xFF);
  // The attribute takes 32 fixed bytes and 2 for its name, so 188 + 34 = 222. That is no multiple
  // of four, so words in the file cannot be assumed aligned.
  EXPECT_EQ(WordAt(b, 222), kMarker);  // the uniform record
  EXPECT_EQ(b.size(), 222u + 62 + 10);
}

// Three samplers with null base names (39 bytes each) and their uniform
// records with null names (62 bytes each).
TEST(ProgramBinaryWriter, SamplerUniformCountFollowsEqualNames) {
  struct Case {
    std::vector<const char*> names;
    size_t uniforms;
  };
  // A sampler shares the uniform record of the one before it when their names are equal. Two null
  // names do not count as equal, so the last case has 3 records.
  const Case cases[] = {{{"a", "a", "b"}, 2}, {{"a", "b", "a"}, 3}, {{"a", nullptr, nullptr}, 3}};
  for (const Case& c : cases) {
    Sample d(pb::New(SH_LINKER_DATA_KIND_TOLVI));
    d->num_samplers = 3;
    d->samplers = pb::Array<_sh_sampler_info_t>(3);
    // The array has exactly the expected number of records, so a writer that counted one more
    // would read past its end.
    d->sampler_uniforms = pb::Array<_sh_uniform_info_t>(c.uniforms);
    for (int s = 0; s < 3; ++s) d->samplers[s].name = pb::Dup(c.names[s]);
    Bytes b = Write(d.d, "", "");
    size_t sampler_bytes = 0;
    // A sampler takes 36 fixed bytes, its name and its base name, where a null string still costs
    // one byte. "a" gives 39 and a null name 38, so the last case has 39 + 38 + 38 = 115 sampler
    // bytes and a binary of 188 + 115 + 186 + 10 = 499.
    for (const char* n : c.names) sampler_bytes += 36 + (n ? 2 : 1) + 1;
    EXPECT_EQ(b.size(), 188 + sampler_bytes + 62 * c.uniforms + 10);
    EXPECT_EQ(WordAt(b, 188 + sampler_bytes + 62 * c.uniforms), kMarker);  // the trailer
  }
}

TEST(ProgramBinaryWriter, SamplerRecordFields) {
  Sample d(pb::New(SH_LINKER_DATA_KIND_TOLVI));
  d->num_samplers = 1;
  d->samplers = pb::Array<_sh_sampler_info_t>(1);
  d->sampler_uniforms = pb::Array<_sh_uniform_info_t>(1);
  d->samplers[0].in_vertex = 1;
  d->samplers[0].in_fragment = 255;
  d->samplers[0].unit = 9;
  d->samplers[0].vs_external_index = -1;
  d->samplers[0].fs_external_index = 0x1234;
  Bytes b = Write(d.d);
  EXPECT_EQ(WordAt(b, 188 + 20), 1u);
  EXPECT_EQ(WordAt(b, 188 + 24), 255u);
  EXPECT_EQ(WordAt(b, 188 + 28), 9u);
  // Both indices are cut to 16 bits and share one word: -1 leaves 0xFFFF in the low half.
  EXPECT_EQ(WordAt(b, 188 + 32), 0x1234FFFFu);  // the two halves, low one first
}

TEST(ProgramBinaryWriter, UniformFlagsComeFromTheActiveList) {
  Sample d(pb::New(SH_LINKER_DATA_KIND_ZENTHO));
  d->num_uniforms = 3;
  d->uniforms = pb::Array<_sh_uniform_info_t>(3);
  d->active_uniforms = pb::Array<_sh_uniform_info_t*>(3);
  d->active_uniforms[0] = &d->uniforms[2];
  d->active_uniforms[1] = &d->uniforms[0];
  d->active_uniforms[2] = &d->uniforms[1];  // past num_active_uniforms: not listed
  d->num_active_uniforms = 2;
  Bytes b = Write(d.d);
  // With null names a uniform record is 62 bytes, so the three start at 188, 250 and 312, each
  // with its flag at offset 40.
  EXPECT_EQ(WordAt(b, 188 + 40), 1u);
  EXPECT_EQ(WordAt(b, 250 + 40), 0u);
  EXPECT_EQ(WordAt(b, 312 + 40), 1u);
}

// Four blocks of one member and one active member each (46 + 62 + 62 bytes),
// listed as 3, 0, 1: block 1 stands at list position 2.
TEST(ProgramBinaryWriter, ListedBlocksNumberTheirActiveMembers) {
  Sample d(pb::New(SH_LINKER_DATA_KIND_TOLVI));
  d->num_uniform_buffers = 4;
  d->uniform_buffers = pb::Array<_sh_uniform_buffer_info_t>(4);
  for (int k = 0; k < 4; ++k) {
    _sh_uniform_buffer_info_t& blk = d->uniform_buffers[k];
    blk.num_members = blk.num_active_members = 1;
    blk.members = pb::Array<_sh_uniform_info_t>(1);
    blk.active_members = pb::Array<_sh_uniform_info_t>(1);
    // The starting values differ for each block and between the two arrays, so a changed or
    // misplaced index can be told from an untouched one.
    blk.members[0].block_index = 40 + k;
    blk.active_members[0].block_index = 50 + k;
  }
  d->active_uniform_buffers = pb::Array<_sh_uniform_buffer_info_t*>(3);
  d->active_uniform_buffers[0] = &d->uniform_buffers[3];
  d->active_uniform_buffers[1] = &d->uniform_buffers[0];
  d->active_uniform_buffers[2] = &d->uniform_buffers[1];
  d->num_active_uniform_buffers = 3;
  Bytes b = Write(d.d);

  // Active members of a listed block get the block's position in the list 3, 0, 1: block 3 gets 0,
  // block 0 gets 1 and block 1 gets 2. Block 2 is not listed and keeps its 52.
  const int32_t want_active[] = {1, 2, 52, 0};
  const uint32_t want_listed[] = {1, 1, 0, 1};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    // 46 + 62 + 62 = 170 bytes per block: the block record, its member at 46 and its active member
    // at 108.
    size_t p = 188 + 170 * k;
    EXPECT_EQ(WordAt(b, p), kMarker);
    EXPECT_EQ(WordAt(b, p + 40), want_listed[k]);
    EXPECT_EQ(WordAt(b, p + 46 + 40), 1u);  // members are always flagged
    EXPECT_EQ(WordAt(b, p + 46 + 44), static_cast<uint32_t>(40 + k));
    EXPECT_EQ(WordAt(b, p + 108 + 40), 1u);
    EXPECT_EQ(WordAt(b, p + 108 + 44), static_cast<uint32_t>(want_active[k]));
    // The new index is also stored in the caller's data, so a write changes its input. Plain
    // members keep theirs.
    EXPECT_EQ(d->uniform_buffers[k].active_members[0].block_index, want_active[k]);
    EXPECT_EQ(d->uniform_buffers[k].members[0].block_index, 40 + k);
  }
}

TEST(ProgramBinaryWriter, AttributeVariantRecordsOnlyInTheLaterGeneration) {
  for (uint32_t kind : {SH_LINKER_DATA_KIND_ZENTHO, SH_LINKER_DATA_KIND_TOLVI}) {
    Sample d(pb::New(kind));
    d->num_vertex_variants = 2;
    pb::Values v(1);
    pb::FillAttributes(d.d, v, {"a", "b"});
    // Three fields of the second variant are set after the fill, which would otherwise overwrite
    // them.
    d->attributes[0].variants[1].channel_mask[2] = 0xAB;
    d->attributes[0].variants[1].bypass_register[3] = -2;
    d->attributes[0].variants[1].flag = 1;
    Bytes b = Write(d.d);
    if (kind == SH_LINKER_DATA_KIND_ZENTHO) {
      EXPECT_EQ(WordAt(b, 222), kMarker);  // the next attribute follows the name
      continue;
    }
    // Each attribute is 34 bytes with its one-letter name, and its own two 72-byte variant records
    // come before the next attribute: records at 222 and 294, then attribute "b" at 366.
    EXPECT_EQ(WordAt(b, 222), kMarker);
    EXPECT_EQ(WordAt(b, 294), kMarker);
    EXPECT_EQ(WordAt(b, 294 + 12), 0xABu);
    EXPECT_EQ(WordAt(b, 294 + 52), 1u);
    EXPECT_EQ(WordAt(b, 294 + 68), 0xFFFFFFFEu);
    EXPECT_EQ(WordAt(b, 366), kMarker);  // two variant records after each attribute
    // The second variant record of "b", at 472.
    EXPECT_EQ(WordAt(b, 366 + 34 + 72), kMarker);
  }
}

// Control words placed by word number; every word of the records set to
// 0x100 + its number so each stored slot tells which word it holds.
TEST(ProgramBinaryWriter, EmptyShaderSectionsAndTheirZeroRanges) {
  for (uint32_t kind : {SH_LINKER_DATA_KIND_ZENTHO, SH_LINKER_DATA_KIND_TOLVI}) {
    SCOPED_TRACE(kind);
    Sample d(pb::New(kind));
    d->num_vertex_variants = d->num_fragment_variants = 1;
    for (uint32_t w = 0; w < SH_VERTEX_CNTL_WORDS; ++w) d->vertex_cntl[0].words[w] = 0x100 + w;
    for (uint32_t w = 0; w < SH_FRAGMENT_CNTL_WORDS; ++w) d->fragment_cntl[0].words[w] = 0x100 + w;
    for (uint32_t w = 0; w < SH_TF_METADATA_WORDS; ++w) d->vs_tf_metadata[0].words[w] = 0x200 + w;
    // Kind 20 stores these flags at 108 of the vertex section and 248 of the fragment section.
    // Kind 10 has no slot for them, so both offsets fall in its zero ranges.
    d->vertex_variant_flags[0] = d->fragment_variant_flags[0] = 0x77;
    d->fragment_flags[0] = 5;
    d->vertex_code[0].kind = 4;
    d->fragment_code[0].kind = 5;
    Bytes b = Write(d.d, nullptr, nullptr);
    // An empty vertex section is 164 bytes and an empty fragment section 260, in both kinds.
    ASSERT_EQ(b.size(), 188u + 164 + 260 + 10);
    const size_t vs = 188, fs = 352;
    EXPECT_EQ(WordAt(b, fs), kMarker);
    EXPECT_EQ(WordAt(b, vs + 28), 4u);
    EXPECT_EQ(WordAt(b, fs + 36), 5u);
    EXPECT_EQ(WordAt(b, fs + 44), 5u);
    // Metadata as five register and component pairs, in both kinds.
    const uint32_t meta[] = {0, 1, 2, 6, 3, 7, 4, 8, 5, 9};
    // The slots do not follow the word numbers: the fourth, at offset 128, holds word 6 and so
    // reads 0x206.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(WordAt(b, vs + 116 + 4 * k), 0x200u + meta[k]);
    if (kind == SH_LINKER_DATA_KIND_ZENTHO) {
      for (uint32_t w = 0; w < 5; ++w) EXPECT_EQ(WordAt(b, vs + 8 + 4 * w), 0x100 + w);
      for (uint32_t w = 0; w < 7; ++w) EXPECT_EQ(WordAt(b, fs + 8 + 4 * w), 0x100 + w);
      // Kind 10 keeps 5 vertex and 7 fragment control words near the start of the sections, and
      // the slots of the kind 20 words stay zero.
      EXPECT_TRUE(ZeroRange(b, vs + 40, vs + 103));
      EXPECT_TRUE(ZeroRange(b, vs + 108, vs + 115));
      EXPECT_TRUE(ZeroRange(b, vs + 156, vs + 163));
      EXPECT_TRUE(ZeroRange(b, fs + 48, fs + 259));
      continue;
    }
    // The reverse of kind 10: the early slots stay empty and the control words go to the later
    // offsets.
    EXPECT_TRUE(ZeroRange(b, vs + 8, vs + 27));
    EXPECT_TRUE(ZeroRange(b, vs + 68, vs + 71));
    EXPECT_TRUE(ZeroRange(b, fs + 8, fs + 35));
    // Pairs of section offset and word number, mostly the ends of runs: word 0 at 40 and word 6 at
    // 64 are 24 bytes apart, six words on. Word 17 stands between words 8 and 9, so an offset
    // cannot be worked out from the number alone.
    const std::pair<int, int> vertex[] = {{40, 0},  {64, 6},  {72, 7},  {76, 8},   {80, 17},
                                          {84, 9},  {100, 13}, {112, 14}, {156, 15}, {160, 16}};
    for (auto [off, w] : vertex) EXPECT_EQ(WordAt(b, vs + off), 0x100u + w) << "vertex " << off;
    EXPECT_EQ(WordAt(b, vs + 108), 0x77u);
    // The long run goes from word 30 at 152 to word 53 at 244, 23 words on. Word 9 comes last, at
    // 256, and words 16, 19 and 22 have no entry, which agrees with the reader giving them back as
    // zero.
    const std::pair<int, int> fragment[] = {
        {48, 0},   {68, 5},   {72, 7},   {76, 8},   {80, 10},  {84, 12},  {96, 15},
        {100, 6},  {104, 17}, {108, 18}, {112, 11}, {116, 20}, {120, 21}, {124, 29},
        {128, 23}, {148, 28}, {152, 30}, {244, 53}, {252, 54}, {256, 9}};
    for (auto [off, w] : fragment) EXPECT_EQ(WordAt(b, fs + off), 0x100u + w) << "fragment " << off;
    EXPECT_EQ(WordAt(b, fs + 248), 0x77u);
  }
}

// Machine code is raw: the patch record after 10 code bytes starts at an odd
// offset, and the kind-10 varying vectors are stored empty.
TEST(ProgramBinaryWriter, CodeAndVertexRecords) {
  Sample d(pb::New(SH_LINKER_DATA_KIND_ZENTHO));
  d->num_vertex_variants = 1;
  d->num_varying_vectors[0] = 1;
  d->varying_vectors[0] = pb::Array<_sh_varying_vector_info_t>(1);
  // Set to a nonzero value so that the zero check below shows it was not stored.
  d->varying_vectors[0][0].vs_register = 9;
  d->num_vertex_patches[0] = 1;
  d->vertex_patches[0] = pb::Array<_sh_vertex_patch>(1);
  d->vertex_patches[0][0] = {-1, 0, 0, {0, 1, 2, 3}};
  d->vertex_code[0].size = 10;
  d->vertex_code[0].code = pb::Code(10, 0x40);
  Bytes b = Write(d.d);
  // The varying vector record is at 352, the code at 388 and the patch record at 398, which is not
  // rounded up to a word boundary.
  const size_t vv = 188 + 164, code = vv + 36, patch = code + 10;
  EXPECT_EQ(WordAt(b, 188 + 104), 1u);
  EXPECT_EQ(WordAt(b, vv), kMarker);
  EXPECT_TRUE(ZeroRange(b, vv + 4, vv + 35));
  EXPECT_EQ(b[code], 0x40);
  // The filler code rises by 7 per byte, so byte 9 is 0x40 + 63; finding it there shows that the
  // bytes are neither masked nor reordered.
  EXPECT_EQ(b[code + 9], 0x40 + 63);
  EXPECT_EQ(WordAt(b, patch), kMarker);
  EXPECT_EQ(WordAt(b, patch + 4), 0xFFFFFFFFu);
  // Seven words follow the marker, so the last register number is at 4 + 6 * 4 = 28.
  EXPECT_EQ(WordAt(b, patch + 28), 3u);
  EXPECT_EQ(WordAt(b, patch + 32), kMarker);  // the trailer
}

TEST(ProgramBinaryWriter, TooManyVariantsIsRefused) {
  for (int stage = 0; stage < 2; ++stage) {
    Sample d(pb::New(SH_LINKER_DATA_KIND_TOLVI));
    (stage ? d->num_fragment_variants : d->num_vertex_variants) = 6;
    // Both outputs start with nonzero values, so the checks below show that the writer cleared
    // them and did not merely leave them alone.
    void* out = reinterpret_cast<void*>(1);
    uint32_t size = 5;
    EXPECT_EQ(tvx_build_program_binary(d.d, nullptr, nullptr, nullptr, &size, &out), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 0u);
  }
}

// The attribute integers are read one per attribute record: a null array
// is fine when no record is written (a count of 0, or below 1 as a signed
// count), and refused with the failure result otherwise.
TEST(ProgramBinaryWriter, NullAttributeIntegers) {
  const struct {
    uint32_t attributes;
    int result;
  } cases[] = {{0, 0}, {0xFFFFFFFFu, 0}, {1, -1}, {3, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    Sample d(pb::New(SH_LINKER_DATA_KIND_ZENTHO));
    d->num_attributes = c.attributes;
    // The array is made only for the refused cases. For 0xFFFFFFFF, which is -1 as a signed count,
    // it stays null because no record is read.
    if (c.result != 0) d->attributes = pb::Array<_sh_attribute_info_t>(c.attributes);
    void* out = reinterpret_cast<void*>(1);
    uint32_t size = 5;
    ASSERT_EQ(tvx_build_program_binary(d.d, nullptr, nullptr, nullptr, &size, &out), c.result);
    if (c.result != 0) {
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(size, 0u);
      continue;
    }
    // No attribute record: the header, the marker, two empty strings, the marker.
    EXPECT_EQ(size, 198u);
    Bytes b(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + size);
    tvx_destroy_program_binary(out);
    EXPECT_EQ(WordAt(b, 188), kMarker);
    EXPECT_EQ(WordAt(b, 194), kMarker);
  }
}

// Every allocation of a write failing in turn: -1 with null and 0 each time,
// until the write needs no more.
TEST(ProgramBinaryWriter, FailedAllocationsGiveMinusOne) {
  Sample d(pb::RichLater());
  std::vector<int> ints = pb::AttributeInts(*d.d);
  // Makes the n-th allocation of the write fail for n = 1, 2 and so on. The loop ends at the first
  // n that the write does not reach, which is then one more than the allocations it makes.
  for (unsigned long n = 1;; ++n) {
    void* out = reinterpret_cast<void*>(1);
    uint32_t size = 7;
    pvx::FailNthAllocation(n);
    unsigned long before = pvx::AllocationCalls();
    int r = tvx_build_program_binary(d.d, ints.data(), "x", "y", &size, &out);
    bool hit = pvx::AllocationCalls() - before >= n;
    // Switched off before any expectation runs, so that a pending failure cannot hit an allocation
    // made outside the writer.
    pvx::FailNthAllocation(0);
    if (!hit) {
      EXPECT_EQ(r, 0);
      tvx_destroy_program_binary(out);
      // Reaching n = 3 means that at least two allocations were made to fail, so the loop did test
      // the failure path.
      EXPECT_GE(n, 3u);
      break;
    }
    EXPECT_EQ(r, -1) << n;
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 0u);
  }
}

TEST(ProgramBinaryWriter, KindZeroIsWrittenButNotRead) {
  Sample d(pb::New(SH_LINKER_DATA_KIND_NONE));
  Bytes b = Write(d.d, nullptr, nullptr);
  ASSERT_EQ(b.size(), 198u);
  EXPECT_EQ(WordAt(b, 16), 0u);
  Loaded got(b);
  // The generation words are (0, 0), a pair the reader does not accept, although size, hash and
  // markers are in order.
  EXPECT_EQ(got.result, 2);
}

}  // namespace
