// Hostile and damaged binaries: counts the record cannot hold or the bytes
// cannot carry, every cut of a rich binary, and every allocation failing in
// turn. Each must fail cleanly, allocate nothing larger than the binary could
// describe, and leave a record that __free_linker_data releases completely.
#include <gtest/gtest.h>

#include <functional>

#include "binary_helpers.h"
#include "platform/pvx_test_hooks.h"

namespace {

using namespace vxtest;

// A binary of `size` bytes can describe at most this much memory: the record,
// or arrays of records that each take some bytes of the binary.
size_t AllocationBound(size_t size) { return size * 8 > 2560 ? size * 8 : 2560; }

Bytes Padded(Bytes b, size_t extra) {
  b.resize(b.size() + extra, 0);
  FixUp(b);
  return b;
}

// Kind 20 with attributes and one vertex variant.
Bytes LaterWithAttributes() {
  Sample d(pb::New(SH_LINKER_DATA_KIND_TOLVI));
  d->num_vertex_variants = 1;
  pb::Values v(3);
  pb::FillAttributes(d.d, v, {"a", "b"});
  return Write(d.d);
}

// Kind 10 with one empty vertex variant: its record at 188.
Bytes TargetWithVertexVariant() {
  Sample d(pb::New(SH_LINKER_DATA_KIND_ZENTHO));
  d->num_vertex_variants = 1;
  d->num_fragment_variants = 1;
  return Write(d.d);
}

// Kind 20 with one block of one member and one active member: its record at 188.
Bytes LaterWithBlock() {
  Sample d(pb::New(SH_LINKER_DATA_KIND_TOLVI));
  pb::Values v(5);
  pb::FillBlocks(d.d, v, {{"B", nullptr, {"B.a"}, {"B.b"}}}, {0});
  return Write(d.d);
}

Bytes Patched(Bytes b, std::initializer_list<std::pair<size_t, uint32_t>> words) {
  for (auto [off, w] : words) PutWord(b, off, w);
  FixUp(b);
  return b;
}

Bytes CutTo(Bytes b, size_t n) {
  b.resize(n);
  FixUp(b);
  return b;
}

Bytes WithCode(uint32_t kind, bool vertex, uint32_t size) {
  Sample d(pb::New(kind));
  d->num_vertex_variants = d->num_fragment_variants = 1;
  _sh_code_stream_t& code = vertex ? d->vertex_code[0] : d->fragment_code[0];
  code.size = size;
  code.code = pb::Code(size, 1);
  return Write(d.d);
}

TEST(ProgramBinaryHostile, HeadersAndNestedCounts) {
  const uint32_t kNeg = 0xFFFFFFFFu;
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"6 vertex variants", Padded(Patched(LaterWithAttributes(), {{140, 6}}), 4000)},
      {"-1 vertex variants", Padded(Patched(LaterWithAttributes(), {{140, kNeg}}), 4000)},
      {"6 fragment variants", Padded(Patched(LaterWithAttributes(), {{144, 6}}), 4000)},
      {"-1 fragment variants", Padded(Patched(LaterWithAttributes(), {{144, kNeg}}), 4000)},
      {"10 uniforms, -9 samplers", Padded(Patched(LaterWithAttributes(), {{40, 10}, {44, 0xFFFFFFF7u}}), 4000)},
      {"-1 uniforms", Padded(Patched(LaterWithAttributes(), {{40, kNeg}}), 4000)},
      {"-1 outputs", Padded(Patched(LaterWithAttributes(), {{180, kNeg}}), 4000)},
      {"0x7FFFFFFF attributes in 300 bytes", Padded(Patched(WriteSample(pb::EmptyTarget), {{36, 0x7FFFFFFF}}), 102)},
      {"0x7FFFFFFF uniforms in 300 bytes", Padded(Patched(WriteSample(pb::EmptyTarget), {{40, 0x7FFFFFFF}}), 102)},
      {"0x7FFFFFFF samplers in 300 bytes", Padded(Patched(WriteSample(pb::EmptyTarget), {{44, 0x7FFFFFFF}}), 102)},
      {"0x7FFFFFFF varyings in 300 bytes", Padded(Patched(WriteSample(pb::EmptyTarget), {{48, 0x7FFFFFFF}}), 102)},
      {"0x7FFFFFFF blocks in 300 bytes", Padded(Patched(WriteSample(pb::EmptyTarget), {{52, 0x7FFFFFFF}}), 102)},
      {"0x7FFFFFFF outputs in 300 bytes", Padded(Patched(WriteSample(pb::EmptyTarget), {{180, 0x7FFFFFFF}}), 102)},
      {"5 uniforms in 300 bytes", Padded(Patched(WriteSample(pb::EmptyTarget), {{40, 5}}), 102)},
      {"65 transform-feedback names", Padded(Patched(WriteSample(pb::EmptyLater), {{152, 65}}), 4000)},
      {"3 varying elements, no varyings", Padded(Patched(WriteSample(pb::EmptyLater), {{184, 3}}), 4000)},
      {"vertex code of 18,433 bytes", WithCode(SH_LINKER_DATA_KIND_ZENTHO, true, 18433)},
      {"fragment code of 18,433 bytes", WithCode(SH_LINKER_DATA_KIND_ZENTHO, false, 18433)},
      {"1000 vertex constants", Padded(Patched(TargetWithVertexVariant(), {{188 + 4, 1000}}), 4000)},
      {"-1 vertex constants", Padded(Patched(TargetWithVertexVariant(), {{188 + 4, kNeg}}), 4000)},
      {"2^28 varying vectors", Padded(Patched(TargetWithVertexVariant(), {{188 + 104, 0x10000000}}), 4000)},
      {"0x7FFFFFFF patches", Padded(Patched(TargetWithVertexVariant(), {{188 + 36, 0x7FFFFFFF}}), 4000)},
      {"1000 fragment constants", Padded(Patched(TargetWithVertexVariant(), {{352 + 4, 1000}}), 4000)},
      {"0x7FFFFFFF block members", Padded(Patched(LaterWithBlock(), {{188 + 24, 0x7FFFFFFF}}), 4000)},
      {"-1 active members", Padded(Patched(LaterWithBlock(), {{188 + 28, kNeg}}), 4000)},
      {"100 active members", Padded(Patched(LaterWithBlock(), {{188 + 28, 100}}), 4000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pvx::ResetLargestAllocation();
    Loaded got(c.bytes, 0x7FFFFFFF);
    EXPECT_EQ(got.result, 2);
    EXPECT_LE(pvx::LargestAllocation(), AllocationBound(c.bytes.size()));
  }
  // The bounds are the record's own: its largest values still load.
  EXPECT_EQ(Loaded(WithCode(SH_LINKER_DATA_KIND_ZENTHO, true, 18432)).result, 0);
  EXPECT_EQ(Loaded(WithCode(SH_LINKER_DATA_KIND_TOLVI, false, 18433)).result, 0);
}

TEST(ProgramBinaryHostile, EveryCutFails) {
  for (auto make : {pb::RichLater, pb::RichTarget}) {
    Bytes b = WriteSample(make);
    for (size_t n = 8; n < b.size(); ++n) {
      pvx::ResetLargestAllocation();
      Loaded got(CutTo(b, n));
      ASSERT_EQ(got.result, 2) << "cut to " << n;
      ASSERT_LE(pvx::LargestAllocation(), AllocationBound(b.size()));
    }
  }
}

// The record first (1), then active_uniforms (1), then everything inside the
// sections (2); past the last allocation the load succeeds.
TEST(ProgramBinaryHostile, EveryAllocationFailingInTurn) {
  for (auto make : {pb::RichLater, pb::RichTarget, pb::ShortNames}) {
    Bytes b = WriteSample(make);
    bool reached_end = false;
    for (unsigned long n = 1; n < 10000 && !reached_end; ++n) {
      pvx::FailNthAllocation(n);
      unsigned long before = pvx::AllocationCalls();
      Loaded got(b);
      reached_end = pvx::AllocationCalls() - before < n;
      pvx::FailNthAllocation(0);
      if (reached_end) {
        EXPECT_EQ(got.result, 0);
      } else if (n == 1) {
        EXPECT_EQ(got.result, 1);
        EXPECT_EQ(got.data, nullptr);
      } else if (n == 2) {
        EXPECT_EQ(got.result, 1);
        EXPECT_NE(got.data, nullptr);
      } else {
        EXPECT_EQ(got.result, 2) << "allocation " << n;
      }
    }
    EXPECT_TRUE(reached_end);
  }
}

// The active-member rebuild's realloc failing is a failed load, not a
// successful one with the members missing from the list.
TEST(ProgramBinaryHostile, FailedRebuildIsAnError) {
  // Without uniforms or samplers active_uniforms starts null, so a load whose
  // members were all read but whose list is still null failed in the rebuild.
  Bytes b = LaterWithBlock();
  unsigned long calls = 0;
  {
    unsigned long before = pvx::AllocationCalls();
    Loaded clean(b);
    ASSERT_EQ(clean.result, 0);
    ASSERT_EQ(clean.data->num_active_uniforms, 1u);
    calls = pvx::AllocationCalls() - before;
  }
  bool saw_rebuild = false;
  for (unsigned long n = 2; n <= calls; ++n) {
    pvx::FailNthAllocation(n);
    Loaded got(b);
    pvx::FailNthAllocation(0);
    EXPECT_EQ(got.result, 2) << n;
    if (got.data && got.data->uniform_buffers && got.data->uniform_buffers[0].active_members &&
        got.data->uniform_buffers[0].active_members[0].base_name && got.data->active_uniforms == nullptr)
      saw_rebuild = true;
  }
  EXPECT_TRUE(saw_rebuild);
}

}  // namespace
