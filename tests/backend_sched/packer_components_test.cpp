// The packer's composition table, its IrMix builder and the growable array
// whose elements never move.
#include "backend/ir/cfg.h"
#include <bit>
#include <tuple>
#include <vector>

#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/sched/packer_components.h"
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

struct PackerComponent : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    b = Main();
    Chain({entry, b, exit});
    a = Value(b);
    other = Value(b);
  }
  Arena* Ir() { return compiler->MakeAp(Compiler::kIRArena); }
  // A composition holding (src, channel) at each listed position.
  static Compo Make(std::initializer_list<std::tuple<int, IRInst*, int, bool>> at, IRInst* realised = nullptr) {
    Compo c;
    for (auto [pos, src, ch, fixed] : at) {
      c.source[pos] = src;
      c.sourceChannel[pos] = static_cast<uint8_t>(ch);
      c.fixed[pos] = fixed ? 1 : 0;
    }
    c.realising = realised;
    return c;
  }
  Block* b = nullptr;
  IRInst* a = nullptr;
  IRInst* other = nullptr;
};

TEST_F(PackerComponent, AddReturnsTheServingRealisedEntryThenAnIdenticalOneThenAppends) {
  CompoTable table(Ir());
  // Empty table: appended at index 0, a copy of c.
  const Compo first = Make({{0, a, 1, false}});
  Compo* e0 = table.Add(first);
  EXPECT_EQ(e0, &table.entries[0]);
  EXPECT_EQ(table.entries.Length(), 1u);
  EXPECT_EQ(e0->source[0], a);
  EXPECT_EQ(e0->sourceChannel[0], 1);
  // Identical (realising instruction and count are not compared).
  e0->count = 7;
  EXPECT_EQ(table.Add(first), e0);
  EXPECT_EQ(table.entries.Length(), 1u);

  // Nothing realised: an empty composition is matched by an identical entry
  // or appended.
  const Compo empty;
  Compo* e1 = table.Add(empty);
  EXPECT_EQ(e1, &table.entries[1]);
  EXPECT_EQ(table.Add(empty), e1);

  // A realised entry holding (A, y) at z and (other, x) at w.
  Compo* e2 = table.Add(Make({{2, a, 1, false}, {3, other, 0, true}}, other));
  EXPECT_EQ(e2, &table.entries[2]);
  // An empty composition is served by the first realised entry.
  EXPECT_EQ(table.Add(empty), e2);

  struct Case {
    const char* name;
    Compo c;
    Compo* expect;  // null: appended
  } cases[] = {
      {"x from A.y unfixed: any position of the entry", Make({{0, a, 1, false}}), e2},
      {"x from A.y fixed: held at z, not x", Make({{0, a, 1, true}}), nullptr},
      {"z from A.y fixed, entry position z unfixed", Make({{2, a, 1, true}}), nullptr},
      {"w from other.x fixed at w", Make({{3, other, 0, true}}), e2},
      {"A.x is not held at all", Make({{1, a, 0, false}}), nullptr},
      {"two channels, both held", Make({{0, other, 0, false}, {1, a, 1, false}}), e2},
  };
  for (Case& t : cases) {
    const uint32_t before = table.entries.Length();
    Compo* got = table.Add(t.c);
    if (t.expect != nullptr) {
      EXPECT_EQ(got, t.expect) << t.name;
      EXPECT_EQ(table.entries.Length(), before) << t.name;
    } else {
      EXPECT_EQ(got, &table.entries[before]) << t.name;
      EXPECT_EQ(table.entries.Length(), before + 1) << t.name;
    }
  }
}

TEST_F(PackerComponent, AnEntryHoldingTheChannelTwiceServesAFixedChannelOnlyAtItsLowestPosition) {
  CompoTable table(Ir());
  // (A, y) at x and at z: the lowest position, x, is the one compared.
  Compo* e = table.Add(Make({{0, a, 1, false}, {2, a, 1, true}}, other));
  Compo* got = table.Add(Make({{2, a, 1, true}}));
  EXPECT_NE(got, e);
  EXPECT_EQ(table.entries.Length(), 2u);
}

TEST_F(PackerComponent, ARealisedEntryWinsOverAnEarlierIdenticalUnrealisedOne) {
  CompoTable table(Ir());
  const Compo c = Make({{0, a, 0, false}});
  Compo* unrealised = table.Add(c);
  Compo* realised = table.Add(Make({{1, a, 0, false}, {2, other, 3, false}}, other));
  ASSERT_NE(unrealised, realised);
  EXPECT_EQ(table.Add(c), realised);
}

TEST_F(PackerComponent, AnEntryAddressStaysTheEntryAcrossGrowth) {
  CompoTable table(Ir());
  Compo* kept = table.Add(Make({{0, a, 2, false}}));
  const uint32_t capacity = table.entries.Capacity();
  // Distinct compositions until the table has grown well past its capacity.
  for (int i = 1; table.entries.Capacity() <= 4 * capacity + 8; ++i)
    table.Add(Make({{1, a, i % 4, false}, {2, other, (i / 4) % 4, i % 2 == 0}, {3, b->exitInst, i / 16, false}}));
  ASSERT_GT(table.entries.Capacity(), capacity);
  // The packer realises the entry through the address it was handed.
  kept->realising = other;
  Compo* served = table.Add(Make({{3, a, 2, false}}));
  EXPECT_EQ(served, kept);
  EXPECT_EQ(served->realising, other);
  EXPECT_EQ(&table.entries[0], kept);
}

TEST_F(PackerComponent, ArrayGrowthByOnePointSixOrToTheIndex) {
  struct Attrs {
    int32_t a;
    int32_t b;
  };
  Array<Attrs> empty(Ir());
  empty[5].a = 3;
  EXPECT_EQ(empty.Capacity(), 6u);
  EXPECT_EQ(empty.Length(), 6u);
  EXPECT_EQ(empty[5].a, 3);

  Array<Attrs> ten(Ir());
  ten.SetLength(10);
  ten.SetLength(3);
  EXPECT_EQ(ten.Capacity(), 10u);
  EXPECT_EQ(ten.Length(), 3u);
  ten[2].b = 11;
  ten[12].b = 12;
  EXPECT_EQ(ten.Capacity(), 16u);
  EXPECT_EQ(ten.Length(), 13u);
  EXPECT_EQ(ten[2].b, 11);
  EXPECT_EQ(ten[12].b, 12);
  // Within the capacity nothing grows; 16 * 1.6 = 25.6 truncates to 25.
  ten[15].a = 1;
  EXPECT_EQ(ten.Capacity(), 16u);
  ten.SetLength(17);
  EXPECT_EQ(ten.Capacity(), 25u);
}

TEST_F(PackerComponent, GenMixPlacesTheSourceChannelsAndTheConstants) {
  const int before = cfg->selectCount;
  a->flags |= kInstInvariant;
  struct Case {
    const char* name;
    Compo c;
    float value;
    bool two;
    SwizzleOrMaskInfo mask, s1, s2, s3;
  } cases[] = {
      // The source's channels land at their own channels, not the
      // composition's positions.
      {"y and w from a, one constant", Make({{0, a, 1, false}, {1, a, 3, false}, {2, other, 0, false}}), 0.5f, false,
       SwizzleOrMaskInfo(0, 0, 1, 0), SwizzleOrMaskInfo(4, 1, 4, 3), SwizzleOrMaskInfo(0, 4, 4, 4),
       SwizzleOrMaskInfo(4, 4, 4, 4)},
      // The constants are read from the literal channel that holds them
      // (channel 0 of a one-value literal), whatever channel they fill.
      {"x from a, 0.0 then 1.0", Make({{3, a, 0, false}}), 0.0f, true, SwizzleOrMaskInfo(0, 0, 0, 1),
       SwizzleOrMaskInfo(0, 4, 4, 4), SwizzleOrMaskInfo(4, 0, 4, 4), SwizzleOrMaskInfo(4, 4, 0, 4)},
      {"all four from a", Make({{0, a, 0, false}, {1, a, 1, false}, {2, a, 2, false}, {3, a, 3, false}}), 2.0f, true,
       SwizzleOrMaskInfo(0, 0, 0, 0), SwizzleOrMaskInfo(0, 1, 2, 3), SwizzleOrMaskInfo(4, 4, 4, 4),
       SwizzleOrMaskInfo(4, 4, 4, 4)},
  };
  int made = 0;
  for (const Case& t : cases) {
    IRInst* mix = nullptr;
    ASSERT_FALSE(Run([&] { mix = t.c.GenMix(a, t.value, t.two, cfg, compiler); }).jumped) << t.name;
    ++made;
    EXPECT_EQ(mix->opInfo->opcode, static_cast<uint32_t>(O::IrMix)) << t.name;
    EXPECT_EQ(mix->block, nullptr) << t.name;
    EXPECT_EQ(mix->numInputs, t.two ? 3 : 2) << t.name;
    EXPECT_EQ(mix->GetParm(1), a) << t.name;
    EXPECT_EQ(mix->operands[0].swizzle, t.mask) << t.name;
    EXPECT_EQ(mix->GetOperand(1)->swizzle, t.s1) << t.name;
    EXPECT_EQ(mix->GetOperand(2)->swizzle, t.s2) << t.name;
    if (t.two) {
      EXPECT_EQ(mix->GetOperand(3)->swizzle, t.s3) << t.name;
    }
    EXPECT_EQ(mix->useCount, cfg->useCountBase) << t.name;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(mix->walkChannels[c] != 0, t.mask[c] != 1) << t.name << " channel " << c;
    EXPECT_NE(mix->flags & kInstInvariant, 0u) << t.name;
    EXPECT_EQ(cfg->selectCount, before + made) << t.name;
    // The constants: value, and the complementary one as input 3.
    EXPECT_EQ(GetKonst(mix->GetParm(2), 0).value, std::bit_cast<uint32_t>(t.value)) << t.name;
    if (t.two) {
      EXPECT_EQ(GetKonst(mix->GetParm(3), 0).value, std::bit_cast<uint32_t>(t.value == 0.0f ? 1.0f : 0.0f)) << t.name;
    }
  }
}

}  // namespace
