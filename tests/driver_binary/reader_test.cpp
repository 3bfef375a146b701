// The reader: the container checks, the header, the trailer and the rebuild
// of each section, on hand-made bytes and on the writer's output.
#include <gtest/gtest.h>

#include "binary_helpers.h"
#include "platform/pvx_test_hooks.h"

namespace {

using namespace vxtest;

// Checks how the reader turns a binary's bytes into linker data, on bytes laid out by hand and on
// what the writer makes of a sample. A test builds or writes the bytes, changes words in them with
// PutWord, calls FixUp, and hands them to Loaded, which holds the result, the record, the two
// strings and the attribute integers. FixUp has to come after the last change, because a hash over
// the bytes from 8 on is checked before the contents; without it a test would meet the checksum
// refusal and not the one it is after. Result 0 means read, 2 means refused.
constexpr uint32_t kMarker = 0xBA5EBA11u;

// The smallest complete binary, made by hand: every count 0.
Bytes Minimal(uint32_t generation = 1) {
  // 198 is a 188-byte header and a 10-byte trailer: a marker at 188, one byte for each of two
  // strings, and the closing marker at 194.
  Bytes b(198, 0);
  PutWord(b, 8, 6);
  PutWord(b, 12, 14);
  PutWord(b, 16, generation);
  PutWord(b, 20, 1);
  PutWord(b, 24, 1);
  PutWord(b, 28, 1);
  PutWord(b, 148, kMarker);
  PutWord(b, 188, kMarker);
  // String bytes are stored inverted, so 0xFF is a terminating zero and each string here is just
  // its end.
  b[192] = b[193] = 0xFF;
  PutWord(b, 194, kMarker);
  // Words 0 and 4, the total size and the hash, are still zero at this point and come from this
  // call.
  FixUp(b);
  return b;
}

TEST(ProgramBinaryReader, MinimalBinary) {
  Bytes b = Minimal();
  PutWord(b, 60, 5);            // fs_viewport_bias_entry
  PutWord(b, 64, 0x1FE);        // a byte field keeps its low byte
  PutWord(b, 80, 0xFFFFFFFFu);  // fs_depth_range_register
  PutWord(b, 108, 0x99);        // program_words[1] of kind 10
  // Kind 20 keeps program_words[1] at 116 and kind 10 keeps it at 108, so a reader that mixed up
  // the layouts would return 0x55 where 0x99 is expected.
  PutWord(b, 116, 0x55);        // a kind-20 program word: dropped
  PutWord(b, 156, 0x8C8C);
  PutWord(b, 176, 2);
  FixUp(b);
  Loaded got(b);
  ASSERT_EQ(got.result, 0);
  ASSERT_NE(got.data, nullptr);
  const _linker_data2_t& d = *got.data;
  EXPECT_EQ(d.kind, 10u);
  EXPECT_EQ(d.fs_viewport_bias_entry, 5u);
  EXPECT_EQ(d.fs_viewport_bias_bytes[0], 0xFE);
  EXPECT_EQ(d.fs_depth_range_register, -1);
  EXPECT_EQ(d.program_words[1], 0x99u);
  EXPECT_EQ(d.program_words[3], 0u);
  EXPECT_EQ(d.tf_buffer_mode, 0x8C8Cu);
  EXPECT_EQ(d.shading_language, 2u);
  EXPECT_EQ(d.active_uniforms, nullptr);
  EXPECT_EQ(d.num_active_uniforms, 0u);
  EXPECT_EQ(d.attributes, nullptr);
  EXPECT_EQ(got.string1, nullptr);
  EXPECT_EQ(got.string2, nullptr);
  EXPECT_EQ(got.ints[0], -7);  // untouched without attributes
}

// These inputs fail before the caller gets a record: 7 bytes cannot hold the size and hash words,
// and a stated size of 199 or 197 differs from the 198 bytes given. FixUp must not be called on
// them, since it would correct the size word.
TEST(ProgramBinaryReader, ContainerChecksLeaveNoRecord) {
  Bytes good = Minimal();
  std::vector<Bytes> bad;
  bad.emplace_back(good.begin(), good.begin() + 7);
  Bytes longer = good;
  PutWord(longer, 0, 199);
  bad.push_back(longer);
  Bytes shorter = good;
  PutWord(shorter, 0, 197);
  bad.push_back(shorter);
  for (size_t i = 0; i < bad.size(); ++i) {
    Loaded got(bad[i]);
    EXPECT_EQ(got.result, 2) << i;
    EXPECT_EQ(got.data, nullptr) << i;
  }
}

TEST(ProgramBinaryReader, AnyFlippedByteIsRefused) {
  for (Bytes b : {Minimal(), WriteSample(pb::RichLater)}) {
    // Bytes 0 to 7 hold the size and the hash, and the hash covers what follows, so the flips
    // begin at 8. The hash is not renewed after a flip, and the null record shows that the
    // checksum refused the bytes, as a later check would leave a record behind.
    for (size_t i = 8; i < b.size(); ++i) {
      Bytes flipped = b;
      flipped[i] ^= 0x01;
      Loaded got(flipped);
      ASSERT_EQ(got.result, 2) << "byte " << i;
      EXPECT_EQ(got.data, nullptr);
    }
  }
}

TEST(ProgramBinaryReader, FormatAndGenerationWords) {
  struct Case {
    uint32_t offset, value;
    int result;
    uint32_t kind;
  };
  // Offsets 16 and 20 are read as a pair: (1, 1) is kind 10, (2, 1) is kind 20, and the other
  // pairs here are refused. The words at 8, 12, 24, 28 and 32 are each one away from what Minimal
  // writes, which is enough to refuse them.
  const Case cases[] = {
      {16, 1, 0, 10}, {16, 2, 0, 20}, {16, 3, 2, 0}, {16, 0, 2, 0}, {20, 2, 2, 0},
      {20, 0, 2, 0},  {8, 5, 2, 0},   {12, 15, 2, 0}, {24, 0, 2, 0}, {28, 2, 2, 0},
      {32, 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " = " << c.value);
    Bytes b = Minimal();
    PutWord(b, c.offset, c.value);
    FixUp(b);
    Loaded got(b);
    EXPECT_EQ(got.result, c.result);
    // A result of 2 can thus come with a non-null record, so the result and not the pointer tells
    // whether the read succeeded.
    ASSERT_NE(got.data, nullptr);  // the record exists once the checksum passed
    if (c.result == 0) {
      EXPECT_EQ(got.data->kind, c.kind);
    }
  }
  // (1, 2) is no generation either.
  Bytes b = Minimal();
  PutWord(b, 20, 2);
  FixUp(b);
  EXPECT_EQ(Loaded(b).result, 2);
}

TEST(ProgramBinaryReader, MissingHeaderMarker) {
  Bytes b = Minimal();
  // The hash is made right again below, so the checksum passes and only the missing marker is left
  // to refuse.
  PutWord(b, 148, 0);
  FixUp(b);
  EXPECT_EQ(Loaded(b).result, 2);
}

TEST(ProgramBinaryReader, AttributeLimit) {
  Sample d(pb::RichTarget());  // two attributes
  Bytes b = Write(d.d);
  EXPECT_EQ(Loaded(b, 2).result, 0);
  EXPECT_EQ(Loaded(b, 1).result, 2);
  EXPECT_EQ(Loaded(Minimal(), 0).result, 0);
  // The compare is signed: 0 attributes is already more than a limit of -1, while an unsigned
  // compare would take -1 as a huge limit and accept.
  EXPECT_EQ(Loaded(Minimal(), -1).result, 2);
}

TEST(ProgramBinaryReader, CallerStrings) {
  Sample d(pb::New(SH_LINKER_DATA_KIND_TOLVI));
  Bytes b = Write(d.d, "", "second");
  {
    Loaded got(b);
    ASSERT_EQ(got.result, 0);
    EXPECT_EQ(got.string1, nullptr);
    EXPECT_STREQ(got.string2, "second");
  }
  // Without a place for the first string the second is still found.
  _linker_data2_t* data = nullptr;
  char* second = nullptr;
  int ints[1];
  // The strings lie one after the other in the trailer, so the reader has to step over the first
  // even with no place to put it. A limit of 0 attributes is enough because this sample has none.
  ASSERT_EQ(tvx_load_program_binary(static_cast<uint32_t>(b.size()), b.data(), &data, 0, ints,
                                    nullptr, &second),
            0);
  EXPECT_STREQ(second, "second");
  // The string is an allocation of its own, released apart from the record.
  os_free(second);
  __free_linker_data(data);
  // Neither wanted.
  ASSERT_EQ(tvx_load_program_binary(static_cast<uint32_t>(b.size()), b.data(), &data, 0, ints,
                                    nullptr, nullptr),
            0);
  __free_linker_data(data);
}

TEST(ProgramBinaryReader, TrailingBytesAreAccepted) {
  Bytes b = WriteSample(pb::RichTarget);
  // FixUp runs after the resize, so the size word and the hash cover the 13 extra bytes and the
  // container checks pass. The closing marker need not be the last thing in the buffer.
  b.resize(b.size() + 13, 0x5A);
  FixUp(b);
  EXPECT_EQ(Loaded(b).result, 0);
}

// Fields that the binary does not carry come back zero, whatever they held.
TEST(ProgramBinaryReader, DroppedFieldsReadBackZero) {
  Sample d(pb::RichLater());
  d->vs_stats.words[0] = 3;
  d->fs_stats.words[5] = 9;
  d->outputs[0].layout = 7;
  d->uniforms[0].no_prefix = 1;
  d->uniforms[0].pad20 = d->uniforms[0].pad28 = 4;
  d->varyings[0].pad24[3] = 1;
  d->fragment_cntl[0].words[16] = d->fragment_cntl[0].words[19] = 1;
  d->fragment_cntl[0].words[22] = 1;
  for (int j = 0; j < 5; ++j) d->attributes[0].variants[j].hw_register[0] = -1;
  Loaded got(Write(d.d));
  ASSERT_EQ(got.result, 0);
  const _linker_data2_t& r = *got.data;
  EXPECT_EQ(r.vs_stats.words[0], 0u);
  EXPECT_EQ(r.fs_stats.words[5], 0u);
  EXPECT_EQ(r.outputs[0].layout, 0u);
  EXPECT_EQ(r.uniforms[0].no_prefix, 0u);
  EXPECT_EQ(r.uniforms[0].pad20, 0u);
  EXPECT_EQ(r.varyings[0].pad24[3], 0);
  EXPECT_EQ(r.fragment_cntl[0].words[16], 0u);
  EXPECT_EQ(r.fragment_cntl[0].words[19], 0u);
  EXPECT_EQ(r.fragment_cntl[0].words[22], 0u);
  // Two vertex variants: slots 2-4 of every attribute stay zero.
  EXPECT_EQ(r.attributes[0].variants[1].hw_register[0], -1);
  for (int j = 2; j < 5; ++j) EXPECT_EQ(r.attributes[0].variants[j].hw_register[0], 0) << j;
}

TEST(ProgramBinaryReader, TargetVaryingVectorsStayZero) {
  Sample d(pb::New(SH_LINKER_DATA_KIND_ZENTHO));
  d->num_vertex_variants = 1;
  d->num_varying_vectors[0] = 1;
  d->varying_vectors[0] = pb::Array<_sh_varying_vector_info_t>(1);
  Bytes b = Write(d.d);
  // The section of the single variant starts right after the header and is 164 bytes long, so the
  // varying vector record is at 352. Its word 0 is the marker and is left alone; the eight words
  // after it get values that must be ignored for this kind, while the array and its count still
  // come back.
  const size_t vv = 188 + 164;
  for (int w = 1; w <= 8; ++w) PutWord(b, vv + 4 * w, 0x1000 + w);
  FixUp(b);
  Loaded got(b);
  ASSERT_EQ(got.result, 0);
  EXPECT_EQ(got.data->num_varying_vectors[0], 1u);
  ASSERT_NE(got.data->varying_vectors[0], nullptr);
  const _sh_varying_vector_info_t zero{};
  EXPECT_EQ(std::memcmp(got.data->varying_vectors[0], &zero, sizeof zero), 0);
}

TEST(ProgramBinaryReader, UniformFlagsBuildTheActiveListInBinaryOrder) {
  Sample d(pb::New(SH_LINKER_DATA_KIND_ZENTHO));
  d->num_uniforms = 3;
  d->uniforms = pb::Array<_sh_uniform_info_t>(3);
  d->active_uniforms = pb::Array<_sh_uniform_info_t*>(2);
  // The order of this list is not kept: {2, 0} comes back as {0, 2}, because each uniform record
  // only carries a flag. Addresses are compared below since the entries must point into the new
  // record's own uniforms array.
  d->active_uniforms[0] = &d->uniforms[2];
  d->active_uniforms[1] = &d->uniforms[0];
  d->num_active_uniforms = 2;
  Loaded got(Write(d.d));
  ASSERT_EQ(got.result, 0);
  ASSERT_EQ(got.data->num_active_uniforms, 2u);
  EXPECT_EQ(got.data->active_uniforms[0], &got.data->uniforms[0]);
  EXPECT_EQ(got.data->active_uniforms[1], &got.data->uniforms[2]);
}

TEST(ProgramBinaryReader, SamplerUniformRecords) {
  struct Case {
    std::vector<const char*> names;
    uint32_t uniforms;
  };
  // Samplers share a uniform record only with a neighbour of the same name. In "a", "b", "a" the
  // equal names are apart, so there are 3 records and not 2.
  const Case cases[] = {{{"a", "a", "b"}, 2}, {{"a", "b", "a"}, 3}};
  for (const Case& c : cases) {
    Sample d(pb::New(SH_LINKER_DATA_KIND_TOLVI));
    pb::Values v(7);
    pb::FillSamplers(d.d, v, c.names, c.uniforms);
    Loaded got(Write(d.d));
    ASSERT_EQ(got.result, 0);
    const _linker_data2_t& r = *got.data;
    ASSERT_EQ(r.num_samplers, 3u);
    for (uint32_t u = 0; u < c.uniforms; ++u)
      EXPECT_EQ(r.sampler_uniforms[u].type, d->sampler_uniforms[u].type) << u;
    if (c.uniforms == 2) {
      EXPECT_EQ(r.sampler_uniforms[2].type, 0u);  // room, not read
    }
  }
}

// Rebuild of active_uniforms from the active members of listed blocks.
TEST(ProgramBinaryReader, ActiveMembersJoinTheListByName) {
  Sample d(pb::New(SH_LINKER_DATA_KIND_TOLVI));
  pb::Values v(9);
  pb::FillUniforms(d.d, v, {"u", "unlisted"});
  pb::FillBlocks(d.d, v,
                 {{"A", nullptr, {"A.m"}, {"u", "dup", "", ""}},
                  {"B", nullptr, {}, {"dup", "unlisted", "B.x"}},
                  {"C", nullptr, {}, {"C.y"}}},
                 {0, 1});
  pb::StartActiveList(d.d);
  pb::List(d.d, &d->uniforms[0]);
  Loaded got(Write(d.d));
  ASSERT_EQ(got.result, 0);
  const _linker_data2_t& r = *got.data;
  // The list opens with the flagged uniform "u" and then takes active members of A and B. A's own
  // "u" is left out because that name is already listed, and so is B's "dup" after A's. That makes
  // 1 + 3 + 2 = 6 entries.
  const _sh_uniform_info_t* want[] = {
      &r.uniforms[0],
      &r.uniform_buffers[0].active_members[1],  // "dup"
      &r.uniform_buffers[0].active_members[2],  // unnamed members always join
      &r.uniform_buffers[0].active_members[3],
      // B: "dup" is listed; "unlisted" is a plain uniform that is not listed.
      &r.uniform_buffers[1].active_members[1],
      &r.uniform_buffers[1].active_members[2],
      // C is not a listed block.
  };
  // A mismatch has to end the test here, or the loop below could index past the list.
  ASSERT_EQ(r.num_active_uniforms, std::size(want));
  for (size_t k = 0; k < std::size(want); ++k) EXPECT_EQ(r.active_uniforms[k], want[k]) << k;
  ASSERT_EQ(r.num_active_uniform_buffers, 2u);
  EXPECT_EQ(r.active_uniform_buffers[1], &r.uniform_buffers[1]);
  EXPECT_EQ(r.uniform_buffers[2].members, nullptr);  // a count of 0 allocates nothing
}

TEST(ProgramBinaryReader, BlocksWithoutActiveMembersNeedNoRebuild) {
  Sample d(pb::New(SH_LINKER_DATA_KIND_TOLVI));
  pb::Values v(11);
  pb::FillBlocks(d.d, v, {{"A", nullptr, {"A.m"}, {}}}, {0});
  Loaded got(Write(d.d));
  ASSERT_EQ(got.result, 0);
  EXPECT_EQ(got.data->active_uniforms, nullptr);
  EXPECT_EQ(got.data->uniform_buffers[0].active_members, nullptr);
  EXPECT_EQ(got.data->num_active_uniform_buffers, 1u);
}

TEST(ProgramBinaryReader, VaryingElementsNeedVaryings) {
  Sample d(pb::New(SH_LINKER_DATA_KIND_TOLVI));
  pb::Values v(13);
  pb::FillVaryings(d->varying_elements, d->num_varying_elements, v, {"e"});
  Bytes b = Write(d.d);
  EXPECT_EQ(Loaded(b).result, 2);
  // The varyings are added to the same sample, so they are the only difference between the refused
  // binary and the accepted one.
  pb::FillVaryings(d->varyings, d->num_varyings, v, {"e"});
  EXPECT_EQ(Loaded(Write(d.d)).result, 0);
}

// The code size word of the only vertex variant, rewritten.
TEST(ProgramBinaryReader, CodeMustFitBeforeTheTrailer) {
  Sample d(pb::New(SH_LINKER_DATA_KIND_ZENTHO));
  d->num_vertex_variants = 1;
  Bytes b = Write(d.d, nullptr, nullptr);
  const uint32_t code_at = 188 + 164;
  // The binary is 362 bytes and the code would start at 352. A size of 10 takes the whole trailer,
  // 11 runs one byte past the end, and 0xFFFFFFF0 added to 352 wraps in 32 bits to 336, which
  // looks in range unless the check avoids that sum.
  for (uint32_t size : {static_cast<uint32_t>(b.size()) - code_at,
                        static_cast<uint32_t>(b.size()) - code_at + 1, 0xFFFFFFF0u}) {
    Bytes patched = b;
    PutWord(patched, 188 + 32, size);
    FixUp(patched);
    EXPECT_EQ(Loaded(patched).result, 2) << size;
  }
}

TEST(ProgramBinaryReader, TransformFeedbackNameLengths) {
  for (uint32_t extra : {0u, 1u, 2u}) {
    Sample d(pb::New(SH_LINKER_DATA_KIND_TOLVI));
    pb::Values v(15);
    pb::FillTf(d.d, v, {"abc"});
    // "abc" may be given as 3, without its terminator, or 4, with it; 5 reaches past the stored
    // name and is refused.
    d->tf_varying_name_lengths[0] = 3 + extra;
    Loaded got(Write(d.d));
    EXPECT_EQ(got.result, extra <= 1 ? 0 : 2) << extra;
  }
}

}  // namespace
