// The packer's pair tests on small graphs: channel assignment, dominance and
// the composed operand values, and the ranks those give.
#include "tests/backend_sched/packing_fixture.h"

namespace {

using namespace packtest;

// Swizzles pack one byte per channel, x in the lowest: 0x01010101 reads y into all four channels,
// and a byte of 4 reads nothing.
constexpr uint32_t kXXXX = 0x00000000u, kYYYY = 0x01010101u, kWWWW = 0x03030303u;
// A write mask uses the same byte order, but 0 means written and 1 means not written, so
// 0x01010000 writes x and y.
constexpr uint32_t kXY = 0x01010000u;

struct PackingPairs : PackingFixture {};

TEST_F(PackingPairs, ChannelMapsOfTwoAdds) {
  // In the second case a.x is v.x + w.x and b.x is v.y + w.y, so b's x entry in the map must be 1
  // while the other three bytes stay as in the identity. In the third case b.x is also v.x + w.x,
  // so it may keep slot 0 although both instructions write x.
  struct Case {
    const char* name;
    uint32_t maskB;
    uint32_t swB;         // b's swizzle of both operands
    uint32_t readB;       // b's reader
    uint32_t expectMapB;  // b's channel map (a writes x: identity map)
  } cases[] = {
      {"x and y: identity", kY, kIdent, kYYYY, kIdent},
      {"two x writers of different values: slot 1", kX, 0x03020101u, kXXXX, 0x03020101u},
      {"two x writers of one value share slot 0", kX, kIdent, kXXXX, kIdent},
  };
  for (const Case& k : cases) {
    // Each case builds its own graph, since Prepare adds edges and tightens masks and swizzles on
    // the one it is given.
    SetUp();
    Values();
    IRInst* a = Add(kX, v, kIdent, w, kIdent);
    IRInst* b = Add(k.maskB, v, k.swB, w, k.swB);
    Export(body, a, kXXXX);
    Export(body, b, k.readB);
    Prepare();
    // The packer has to come after Prepare, because it derives its required channels from the
    // reduced graph.
    Packer& p = Fresh();
    SwizzleOrMaskInfo ma, mb;
    EXPECT_TRUE(p.Mappable(a, b, ma, mb)) << k.name;
    EXPECT_EQ(ma.Value(), kIdent) << k.name;
    EXPECT_EQ(mb.Value(), k.expectMapB) << k.name;
  }
}

// Both x channels feed phis: the second must move, and a phi reading x
// refuses it.
TEST_F(PackingPairs, TwoXChannelsFeedingPhisAreNotMappable) {
  Values();
  // Reading w.y makes a.x equal v.x + w.y, which differs from b.x = v.x + w.x. With equal values
  // the two could share slot 0 and nothing would have to move.
  IRInst* a = Add(kX, v, kIdent, w, 0x01010101u);
  IRInst* b = Add(kX, v, kIdent, w, kIdent);
  Block* join = Later();
  IRInst* pa = Phi(join, kX, {a});
  IRInst* pb = Phi(join, kX, {b});
  Export(join, pa, kXXXX);
  Export(join, pb, kXXXX);
  Prepare();
  Packer& p = Fresh();
  // Only x is linked, as the phi is a's sole reader and takes just that channel.
  EXPECT_EQ(p.GetLinkedChannels(a), RequiredChannels(1, 0, 0, 0));
  EXPECT_FALSE(p.Movable(b, 0, 1));
  SwizzleOrMaskInfo ma, mb;
  EXPECT_FALSE(p.Mappable(a, b, ma, mb));
}

// b's partial-write input is a: b's passed channels take a's slots.
TEST_F(PackingPairs, ChannelsPassedFromThePartnerFollowItsSlots) {
  Values();
  IRInst* a = Add(kX, v, kIdent, w, kIdent);
  IRInst* b = Add(kY, v, kIdent, w, kIdent);
  PW(b, a);
  Export(body, b, 0x03020100u, kXY);  // reads b.x (from a) and b.y
  Prepare();
  ASSERT_EQ(GetPartialWriteInput(b), a);
  Packer& p = Fresh();
  // b writes y itself and gets x through the partial write, so x alone counts as copied.
  EXPECT_EQ(Packer::GetCopiedChannels(b), RequiredChannels(1, 0, 0, 0));
  SwizzleOrMaskInfo ma, mb;
  ASSERT_TRUE(p.Mappable(a, b, ma, mb));
  // b.x is a.x, not a second value, so both maps must send it to the same slot.
  EXPECT_EQ(mb[0], ma[0]);
  // Through the partial write only: accepted unless strict.
  EXPECT_TRUE(Packer::Dominant(a, b, false));
  // The strict form refuses the pair because b still depends on a, even though only through its
  // partial-write input.
  EXPECT_FALSE(Packer::Dominant(a, b, true));
}

TEST_F(PackingPairs, MoreThanFourDistinctValuesFail) {
  Values();
  IRInst* a = Add(0x01000000u, v, kIdent, w, kIdent);  // x, y, z
  IRInst* b = Add(0x01010000u, v, 0x04040303u, w, 0x04040202u);  // v.w + w.z, v.w + w.z
  Export(body, a, kIdent, 0x01000000u);
  Export(body, b, kIdent, kXY);
  Prepare();
  Packer& p = Fresh();
  SwizzleOrMaskInfo ma, mb;
  // b's x and y compute one value: together four values, which fit.
  EXPECT_TRUE(p.Mappable(a, b, ma, mb));
  // Now a supplies three values and b two, v.w + w.z and v.y + w.z, which makes five for four
  // slots. The same packer gives the new answer, so Mappable has to look at the swizzles on each
  // call.
  b->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0x04040103u);  // now v.w + w.z and v.y + w.z
  EXPECT_FALSE(p.Mappable(a, b, ma, mb));
}

// Neither arm of a branch dominates the other, so a merged instruction placed in one arm would be
// absent on the path through the other.
TEST_F(PackingPairs, BlocksThatDoNotDominateOneAnotherNeverPack) {
  Values();
  // body -> left, body -> right, both -> join.
  Block* left = Main();
  Block* right = Main();
  Block* join = Main();
  IRInst* a = Add(kX, v, kIdent, w, kIdent, left);
  IRInst* b = Add(kY, v, kIdent, w, kIdent, right);
  IRInst* pa = Phi(join, kX, {a, v});
  IRInst* pb = Phi(join, kY, {v, b});
  Export(join, pa, kXXXX);
  Export(join, pb, kYYYY);
  // The edges are set by hand because Prepare would link the blocks in a single line. The left arm
  // is joined before the right one, matching the phi inputs: pa takes a from the left and pb takes
  // b from the right.
  Edge(entry, body);
  Edge(body, left);
  Edge(body, right);
  Edge(left, join);
  Edge(right, join);
  Edge(join, exit);
  ASSERT_FALSE(Run([&] { Dominator::Run(cfg); }).jumped);
  ASSERT_FALSE(Reduce().jumped);
  Packer& p = Fresh();
  EXPECT_FALSE(Packer::Dominant(a, b, false));
  EXPECT_FALSE(Packer::Dominant(b, a, false));
  PackingAttrs rec;
  EXPECT_FALSE(p.TryPacking(a, b, rec));
}

// Both adds share c as second operand, so only input 1 needs a composition. A slot's position is
// independent of the channel it holds: "X3Y2----" has X.w in slot 0 and Y.z in slot 1. Creation
// order swaps those two, yet X.xy keeps slots 0 and 1 even when Y is older. X.xyzw plus Y.x needs
// five entries and is refused.
TEST_F(PackingPairs, CompositionsOfDifferingOperands) {
  struct Case {
    const char* name;
    uint32_t maskA, swA;
    uint32_t maskB, swB;
    bool yBeforeX;  // Y has the smaller id
    bool ok;
    // Slots 0-3: 'X' or 'Y' and the channel, '-' empty.
    const char* slots;
  } cases[] = {
      {"X.xy with Y.x", kXY, kIdent, kZ, 0x04000404u, false, true, "X0X1Y0--"},
      {"X.xy with Y.x, Y first", kXY, kIdent, kZ, 0x04000404u, true, true, "X0X1Y0--"},
      {"X.w with Y.z, X first", kX, 0x04040403u, kY, 0x04040204u, false, true, "X3Y2----"},
      {"X.w with Y.z, Y first", kX, 0x04040403u, kY, 0x04040204u, true, true, "Y2X3----"},
      {"X.xyzw with Y.x: five entries", 0x00000000u, kIdent, kX, kIdent, false, false, ""},
  };
  for (const Case& k : cases) {
    SetUp();
    IRInst* c = Lit(body, 9, 9, 9, 9);
    IRInst* first = Lit(body, 1, 2, 3, 4);
    IRInst* second = Lit(body, 5, 6, 7, 8);
    // Ids follow creation order, so swapping the roles of the two literals is enough to give Y the
    // smaller id.
    IRInst* x = k.yBeforeX ? second : first;
    IRInst* y = k.yBeforeX ? first : second;
    IRInst* a = Add(k.maskA, x, k.swA, c, kIdent);
    IRInst* b = Add(k.maskB, y, k.swB, c, kIdent);
    Export(body, a, kIdent, k.maskA);
    Export(body, b, kIdent, k.maskB);
    Prepare();
    Packer& p = Fresh();
    CompoSet set;
    const bool ok = p.CheckEquivalence(a, b, set);
    EXPECT_EQ(ok, k.ok) << k.name;
    if (!ok) continue;
    EXPECT_EQ(set.count, 1) << k.name;
    // Compositions are indexed by input number, from 1: input 1 differs and has an entry, while
    // input 2 is c on both sides and stays null.
    ASSERT_NE(set.compo[1], nullptr) << k.name;
    EXPECT_EQ(set.compo[2], nullptr) << k.name;
    std::string got;
    for (int s = 0; s < 4; ++s) {
      const Compo& e = *set.compo[1];
      if (e.source[s] == nullptr) {
        got += "--";
      } else {
        // Any source other than x or y prints as '?', so a wrong instruction fails the comparison
        // with the expected slots.
        got += e.source[s] == x ? 'X' : e.source[s] == y ? 'Y' : '?';
        got += static_cast<char>('0' + e.sourceChannel[s]);
      }
    }
    EXPECT_EQ(got, k.slots) << k.name;
    EXPECT_EQ(set.compo[1]->count, 1) << k.name;
  }
}

TEST_F(PackingPairs, EquivalenceRejections) {
  struct Case {
    const char* name;
    int kind;
  } cases[] = {
      {"equal definitions: nothing composed", 0},
      {"a select at a differing input", 1},
      {"partial writes of two instructions both passing w", 2},
      {"one side reads no channel at a differing input", 3},
  };
  for (const Case& k : cases) {
    SetUp();
    Values();
    IRInst* u = Lit(body, 3, 3, 3, 3);
    IRInst* a = nullptr;
    IRInst* b = nullptr;
    if (k.kind == 0) {
      a = Add(kX, v, kIdent, w, kIdent);
      b = Add(kY, v, kIdent, w, kIdent);
    } else if (k.kind == 1) {
      IRInst* mix = Alu(O::IrMix, kAll, {{u, kIdent}});
      mix->operands[0].regType = O::kRegMix;
      a = Add(kX, v, kIdent, w, kIdent);
      b = Add(kY, mix, kIdent, w, kIdent);
    } else if (k.kind == 2) {
      IRInst* pa = Lit(body, 1, 1, 1, 1, kW);
      IRInst* pb = Lit(body, 2, 2, 2, 2, kW);
      a = Add(kX, v, kIdent, w, kIdent);
      b = Add(kY, v, kIdent, w, kIdent);
      PW(a, pa);
      PW(b, pb);
      // Only the w byte is live here, and it passes w in place. Both instructions therefore want
      // channel w of the result, from pa in one case and pb in the other.
      a->GetOperand(a->numInputs)->swizzle = SwizzleOrMaskInfo(0x03040404u);
      b->GetOperand(b->numInputs)->swizzle = SwizzleOrMaskInfo(0x03040404u);
    } else {
      a = Add(kX, v, kIdent, w, kIdent);
      b = Add(kY, u, kIdent, w, kIdent);
    }
    Export(body, a, kIdent, kAll);
    Export(body, b, kIdent, kAll);
    if (k.kind == 0 || k.kind == 3) {
      Prepare();
    } else {
      // Hand-set selects and partial writes, taken as they stand.
      Edge(entry, body);
      Edge(body, exit);
      ASSERT_FALSE(Run([&] { Dominator::Run(cfg); }).jumped);
    }
    Packer& p = Fresh();
    // This edit must follow Prepare, whose reduction recomputes swizzles from the channels
    // actually used. With every byte 4, b reads nothing from u, although u still differs from a's
    // input v.
    if (k.kind == 3) b->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0x04040404u);
    CompoSet set;
    const bool ok = p.CheckEquivalence(a, b, set);
    EXPECT_EQ(ok, k.kind == 0) << k.name;
    if (k.kind == 0) {
      EXPECT_EQ(set.count, 0) << k.name;
    }
  }
}

// Two candidates needing one composition share its entry: the rank counts
// the sharing (1000 - 3000 N + 250 M), and a realised composition costs
// nothing.
TEST_F(PackingPairs, RanksOfSharedCompositions) {
  IRInst* c = Lit(body, 9, 9, 9, 9);
  IRInst* x = Lit(body, 1, 2, 3, 4);
  IRInst* y = Lit(body, 5, 6, 7, 8);
  IRInst* a = Add(kX, x, kIdent, c, kIdent);
  IRInst* b = Add(kY, y, kIdent, c, kIdent);
  // b2 reads c.x where b reads c.y, so the two compute different values, but both need X.x and Y.y
  // composed at input 1.
  IRInst* b2 = Add(kY, y, kIdent, c, 0x04040004u);
  Export(body, a, kXXXX);
  Export(body, b, kYYYY);
  Export(body, b2, kYYYY);
  Prepare();
  Packer& p = Fresh();
  PackingAttrs r1, r2;
  ASSERT_TRUE(p.TryPacking(a, b, r1));
  // One composition with one candidate: N = 1 and M = 1 give -1750.
  EXPECT_EQ(p.Rank(r1), 1000 - 3000 + 250);
  ASSERT_TRUE(p.TryPacking(a, b2, r2));
  EXPECT_EQ(r1.compositions.compo[1], r2.compositions.compo[1]);
  EXPECT_EQ(r1.compositions.compo[1]->count, 2);
  // r1 was not touched since it ranked -1750, yet it now ranks -1500: the count lives in the
  // shared table entry, so each new candidate raises the rank of the earlier ones.
  EXPECT_EQ(p.Rank(r1), 1000 - 3000 + 500);
  // Eight candidates sharing it rank 0.
  r1.compositions.compo[1]->count = 8;
  // 1000 - 3000 + 8 * 250 = 0.
  EXPECT_EQ(p.Rank(r1), 0);
  // Any non-null instruction marks the entry as realised. The count is still 8, so a rank of
  // exactly 1000 shows that the sharing bonus is dropped together with the cost.
  r1.compositions.compo[1]->realising = a;
  EXPECT_EQ(p.Rank(r1), 1000);
}

// The adds write x and y from equal operands, so no channel has to move and nothing is composed.
// TryPacking therefore accepts the pair, and it is the rank of -1, given because phis read both
// results, that keeps the full pass from merging them.
TEST_F(PackingPairs, BothPinnedRanksMinusOne) {
  Values();
  IRInst* a = Add(kX, v, kIdent, w, kIdent);
  IRInst* b = Add(kY, v, kIdent, w, kIdent);
  Block* join = Later();
  IRInst* pa = Phi(join, kX, {a});
  IRInst* pb = Phi(join, kY, {b});
  Export(join, pa, kXXXX);
  Export(join, pb, kYYYY);
  Prepare();
  Packer& p = Fresh();
  PackingAttrs r;
  ASSERT_TRUE(p.TryPacking(a, b, r));
  EXPECT_EQ(p.Rank(r), -1);
  ASSERT_FALSE(PackAll().jumped);
  EXPECT_TRUE(Alive(b));
  EXPECT_EQ(cfg->packedInstCount, 0);
}

}  // namespace
