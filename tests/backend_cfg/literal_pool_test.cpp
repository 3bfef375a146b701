// The literal-constant pool: sharing literal registers between requests in any
// channel order, packing into free channels, the filings in the four literal
// hashes, and the SSA form that answers the literal's load.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "backend/ir/konst.h"
#include "tests/backend_cfg/cfg_fixture.h"

namespace {

namespace O = OpTables;
using cfgtest::CfgFixture;

using cfgtest::F;
using cfgtest::I;
using cfgtest::N;

struct LiteralPoolTest : CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    Fresh();
  }
  // A new pixel shader graph with an empty register table.
  void Fresh() { NewShader(1); }
  // FindOrCreateVReg for the values; null when the compile failed.
  VRegInfo* Request(const std::vector<Konst>& v, SwizzleOrMaskInfo* swizzle) {
    Konst k[4] = {};
    for (size_t i = 0; i < v.size() && i < 4; ++i) k[i] = v[i];
    VRegInfo* r = nullptr;
    int n = static_cast<int>(v.size());
    if (Run([&] { r = table()->FindOrCreateVReg(n, *swizzle, k[0], k[1], k[2], k[3]); }).jumped) return nullptr;
    return r;
  }
  IRInst* RequestInst(const std::vector<Konst>& v, SwizzleOrMaskInfo* swizzle) {
    Konst k[4] = {};
    for (size_t i = 0; i < v.size() && i < 4; ++i) k[i] = v[i];
    IRInst* l = nullptr;
    int n = static_cast<int>(v.size());
    if (Run([&] { l = table()->FindOrCreateInst(n, *swizzle, k[0], k[1], k[2], k[3]); }).jumped) return nullptr;
    return l;
  }
  static IRInst* LoadOf(VRegInfo* r) { return (*r->defs)[0]; }
};

// One request and what it must give: the register of an earlier request
// (kNew for a register no earlier request got) and the channel of each value.
constexpr int kNew = -1;
struct Step {
  std::vector<Konst> values;
  int sameAs;
  std::vector<int> channels;
};
struct PoolCase {
  const char* name;
  std::vector<Step> steps;
};

const PoolCase kPoolCases[] = {
    {"PairInTheOtherOrder", {{{F(1), F(2)}, kNew, {0, 1}}, {{F(2), F(1)}, 0, {1, 0}}}},
    {"OneOfFour", {{{F(1), F(2), F(3), F(4)}, kNew, {0, 1, 2, 3}}, {{F(3)}, 0, {2}}}},
    {"ThreeOfFourReordered", {{{F(1), F(2), F(3), F(4)}, kNew, {0, 1, 2, 3}}, {{F(4), F(2), F(3)}, 0, {3, 1, 2}}}},
    {"TwoOfThree", {{{F(1), F(2), F(3)}, kNew, {0, 1, 2}}, {{F(3), F(1)}, 0, {2, 0}}}},
    {"TheSameValueTwice", {{{F(1)}, kNew, {0}}, {{F(1)}, 0, {0}}}},
    // -0.0 does not match 0.0 and is packed into the next channel.
    {"SignedZerosTakeTwoChannels", {{{F(0.0f)}, kNew, {0}}, {{F(-0.0f)}, 0, {1}}}},
    {"FloatAndIntegerWithEqualBits", {{{F(1)}, kNew, {0}}, {{I(0x3F800000u)}, 0, {0}}}},
    // A named value never matches the same bits as a number and is never
    // packed; a number never matches a named value.
    {"NamedAndNumbersApart",
     {{{I(0x00050001u)}, kNew, {0}},
      {{N(0x00050001u)}, kNew, {0}},
      {{I(0x00050001u)}, 0, {0}},
      {{N(0x00050001u)}, 1, {0}}}},
    {"PackedIntoTheFreeChannelZ", {{{F(1), F(2)}, kNew, {0, 1}}, {{F(5)}, 0, {2}}}},
    {"PackedPairIntoZW", {{{F(1), F(2)}, kNew, {0, 1}}, {{F(5), F(6)}, 0, {2, 3}}, {{F(6), F(1)}, 0, {3, 0}}}},
    {"NoRoomLeft", {{{F(1), F(2), F(3)}, kNew, {0, 1, 2}}, {{F(5), F(6)}, kNew, {0, 1}}}},
    // Only the nearest literal with room is inspected: the second holds a
    // named value in y, so 3.0 gets a literal of its own although the first
    // has room.
    {"TheNearestLiteralHoldsANamedValue",
     {{{F(1)}, kNew, {0}}, {{F(2), N(7)}, kNew, {0, 1}}, {{F(3)}, kNew, {0}}}},
};

struct LiteralPoolCaseTest : LiteralPoolTest, ::testing::WithParamInterface<PoolCase> {};

TEST_P(LiteralPoolCaseTest, RequestsShareLiterals) {
  const PoolCase& c = GetParam();
  std::vector<VRegInfo*> got;
  for (size_t s = 0; s < c.steps.size(); ++s) {
    const Step& step = c.steps[s];
    SwizzleOrMaskInfo swizzle(0xEEEEEEEEu);
    VRegInfo* r = Request(step.values, &swizzle);
    ASSERT_NE(r, nullptr) << s;
    EXPECT_EQ(r->type, O::kRegK) << s;
    if (step.sameAs == kNew) {
      for (VRegInfo* earlier : got) EXPECT_NE(r, earlier) << "step " << s;
    } else {
      EXPECT_EQ(r, got[static_cast<size_t>(step.sameAs)]) << "step " << s;
    }
    for (size_t k = 0; k < step.channels.size(); ++k) {
      EXPECT_EQ(swizzle[static_cast<int>(k)], step.channels[k]) << "step " << s << " value " << k;
    }
    got.push_back(r);
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, LiteralPoolCaseTest, ::testing::ValuesIn(kPoolCases),
                         [](const ::testing::TestParamInfo<PoolCase>& i) { return std::string(i.param.name); });

TEST_F(LiteralPoolTest, ANewLiteralTakesTheNextLiteralNumber) {
  SwizzleOrMaskInfo sw;
  VRegInfo* a = Request({F(1), F(2)}, &sw);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(sw.Value(), kIdentitySwizzle);
  EXPECT_EQ(a->number, -1);
  IRInst* load = LoadOf(a);
  EXPECT_EQ(load->operands[0].regType, O::kRegK);
  EXPECT_EQ(load->operands[0].regNum, -1);
  EXPECT_EQ(load->block, entry);
  EXPECT_EQ(DefinedChannels(load), 0x3u);
  EXPECT_EQ(GetKonst(load, 1), F(2));
  EXPECT_EQ(GetKonst(load, 2), Konst{});
  Request({F(1)}, &sw);  // found: no number used
  VRegInfo* b = Request({F(1), F(2), F(3)}, &sw);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->number, -2);
}

TEST_F(LiteralPoolTest, PackingKeepsTheNamedValueOfTheNearestLiteral) {
  SwizzleOrMaskInfo sw;
  VRegInfo* first = Request({F(1)}, &sw);
  VRegInfo* named = Request({F(2), N(7)}, &sw);
  ASSERT_NE(named, nullptr);
  Request({F(3)}, &sw);
  IRInst* load = LoadOf(named);
  EXPECT_EQ(GetKonst(load, 1), N(7));
  EXPECT_EQ(DefinedChannels(load), 0x1u);
  EXPECT_EQ(DefinedChannels(LoadOf(first)), 0x1u);
}

TEST_F(LiteralPoolTest, ALiteralWithAGapHasNoRoom) {
  SwizzleOrMaskInfo sw;
  VRegInfo* a = Request({F(1)}, &sw);
  ASSERT_NE(a, nullptr);
  IRInst* load = LoadOf(a);
  SetKonst(load, 2, F(9));
  SetDefinedChannels(load, 0x5);  // x and z
  VRegInfo* b = Request({F(5)}, &sw);
  EXPECT_NE(b, a);
  EXPECT_EQ(GetKonst(load, 1), Konst{});
}

TEST_F(LiteralPoolTest, AKilledLiteralNeverMatches) {
  SwizzleOrMaskInfo sw;
  VRegInfo* a = Request({F(1), F(2)}, &sw);
  ASSERT_NE(a, nullptr);
  IRInst* load = LoadOf(a);
  ASSERT_FALSE(Run([&] { load->Kill(false, compiler); }).jumped);
  EXPECT_EQ(load->flags & kInstAlive, 0u);
  for (const std::vector<Konst>& v : {std::vector<Konst>{F(1)}, std::vector<Konst>{F(2), F(1)}}) {
    VRegInfo* again = Request(v, &sw);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, a);
  }
}

TEST_F(LiteralPoolTest, ALiteralIsFiledUnderEverySubsetOfItsChannels) {
  SwizzleOrMaskInfo sw;
  // Four values: 4 subsets of one, 6 of two, 4 of three, 1 of four.
  ASSERT_NE(Request({F(1), F(2), F(3), F(4)}, &sw), nullptr);
  const uint32_t four[4] = {4, 6, 4, 1};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(table()->literals[k]->ElementCount(), four[k]) << k;
  // Every hit files it again.
  ASSERT_NE(Request({F(2)}, &sw), nullptr);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(table()->literals[k]->ElementCount(), 2 * four[k]) << k;
  // Two values: x, y and xy.
  Fresh();
  ASSERT_NE(Request({F(1), F(2)}, &sw), nullptr);
  const uint32_t two[4] = {2, 1, 0, 0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(table()->literals[k]->ElementCount(), two[k]) << k;
  // The literal's real channels are back after the filing.
  IRInst* load = LoadOf(table()->Find(O::kRegK, -1, 0));
  EXPECT_EQ(GetKonst(load, 0), F(1));
  EXPECT_EQ(GetKonst(load, 1), F(2));
  EXPECT_EQ(DefinedChannels(load), 0x3u);
}

TEST_F(LiteralPoolTest, RemovingALiteralTakesOneFiling) {
  SwizzleOrMaskInfo sw;
  VRegInfo* a = Request({F(1), F(2), F(3)}, &sw);
  ASSERT_NE(a, nullptr);
  const uint32_t before[4] = {3, 3, 1, 0};
  for (int k = 0; k < 4; ++k) ASSERT_EQ(table()->literals[k]->ElementCount(), before[k]);
  table()->RemoveConstant(LoadOf(a));
  const uint32_t after[4] = {3, 3, 0, 0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(table()->literals[k]->ElementCount(), after[k]) << k;
}

TEST_F(LiteralPoolTest, TheSsaFormAnswersTheLoad) {
  SwizzleOrMaskInfo sw;
  IRInst* l = RequestInst({F(1), F(2)}, &sw);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->operands[0].regType, O::kRegK);
  EXPECT_EQ(l->operands[0].regNum, -1);
  EXPECT_EQ(l->operands[0].reg, nullptr);
  EXPECT_EQ(l->block, entry);
  EXPECT_EQ(sw.Value(), kIdentitySwizzle);
  // A found load writes the channels asked for.
  l->operands[0].swizzle = SwizzleOrMaskInfo(0x01010100u);  // x only
  IRInst* again = RequestInst({F(2)}, &sw);
  EXPECT_EQ(again, l);
  EXPECT_EQ(sw[0], 1);
  EXPECT_EQ(l->operands[0].swizzle.Value(), 0x01010000u);
  EXPECT_EQ(l->walkChannels, RequiredChannels(1, 1, 0, 0));
  // No packing in this form: 5.0 gets a load of its own.
  IRInst* other = RequestInst({F(5)}, &sw);
  EXPECT_NE(other, l);
  EXPECT_EQ(other->operands[0].regNum, -2);
}

TEST_F(LiteralPoolTest, AfterPhysicalAssignmentANewLoadGetsItsRegisterAtOnce) {
  cfgtest::AnsweringTarget* t = Answering();
  t->physKonst = 77;
  cfg->flags |= kCfgPhysConstsAssigned;
  SwizzleOrMaskInfo sw;
  IRInst* l = RequestInst({I(3), I(4)}, &sw);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->operands[0].regNum, 77);
  EXPECT_EQ(t->konstRequest.type, static_cast<int>(O::kRegK));
  EXPECT_EQ(t->konstRequest.kind, static_cast<int>(kKonstInt));
  EXPECT_EQ(t->konstRequest.proposed, -1);
  EXPECT_FALSE(t->konstRequest.mayFail);
  EXPECT_EQ(table()->nextKonstNum, -1);  // no literal number used
}

TEST_F(LiteralPoolTest, TheHashFold) {
  const struct {
    unsigned in, out;
  } cases[] = {{0, 0}, {1, 1}, {7, 7}, {2, 0}, {12, 1}, {0x80000000u, 30}, {0x3F800000u, 0x7F ^ 23}};
  for (const auto& c : cases) EXPECT_EQ(VRegTable::RightShiftKonst(c.in), c.out) << c.in;
}

TEST_F(LiteralPoolTest, TripRecordsAreNumberedInTheCfg) {
  int records[2];
  uint32_t first = 0, second = 0;
  ASSERT_FALSE(Run([&] {
                 first = cfg->AddTripRecord(&records[0]);
                 second = cfg->AddTripRecord(&records[1]);
               }).jumped);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 1u);
  EXPECT_EQ(cfg->TripRecord(1), &records[1]);
  EXPECT_EQ(cfg->TripRecord(2), nullptr);
  Konst k{kKonstTripRecord, second};
  EXPECT_EQ(cfg->TripRecord(k.value), &records[1]);
}

}  // namespace
