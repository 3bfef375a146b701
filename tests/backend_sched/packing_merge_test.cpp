// The steps of one merge on small graphs: readers told where channels went
// (through partial writes that pass them on), the staying instruction
// rebuilt, and the users of the removed one moved over.
#include "tests/backend_sched/packing_fixture.h"

namespace {

using namespace packtest;

constexpr uint32_t kXXXX = 0x00000000u, kYYYY = 0x01010101u;
constexpr uint32_t kXY = 0x01010000u;

struct PackingMerge : PackingFixture {};

TEST_F(PackingMerge, ReadersSwizzlesFollowTheMap) {
  struct Case {
    const char* name;
    uint32_t read;
    uint32_t expect;
  } cases[] = {
      {"xxxx becomes yyyy", kXXXX, kYYYY},
      {"x any any any becomes y any any any", 0x04040400u, 0x04040401u},
  };
  for (const Case& k : cases) {
    SetUp();
    Values();
    IRInst* o = Add(kX, v, kIdent, w, kIdent);
    IRInst* e = Export(body, o, k.read);
    Prepare();
    Packer& p = Fresh();
    ASSERT_FALSE(Run([&] { p.MapUsedChannels(o, SwizzleOrMaskInfo(1, 1, 2, 3)); }).jumped);
    EXPECT_EQ(Sw(e, 1), k.expect) << k.name;
  }
}

// U writes y and passes o's x on; o's x moves to z. U swaps x and z in its
// mask, swizzles and required channels, its partial-write swizzle passes z in
// place, and U's reader follows the exchange.
TEST_F(PackingMerge, APartialWriteUserPassesTheMoveOn) {
  Values();
  IRInst* o = Add(kX, v, kIdent, w, kIdent);
  IRInst* u = Add(kY, v, kIdent, w, kIdent);
  PW(u, o);
  IRInst* e = Export(body, u, kIdent, kXY);
  Prepare();
  ASSERT_EQ(GetPartialWriteInput(u), o);
  Packer& p = Fresh();
  ASSERT_EQ(u->walkChannels, RequiredChannels(1, 1, 0, 0));
  ASSERT_FALSE(Run([&] { p.MapUsedChannels(o, SwizzleOrMaskInfo(2, 1, 2, 3)); }).jumped);
  EXPECT_EQ(Mask(u), kY);
  EXPECT_EQ(Sw(u, u->numInputs), 0x04020404u);
  EXPECT_EQ(Sw(u, 1) & 0x0000FF00u, 0x00000100u);  // y keeps reading y
  EXPECT_EQ(u->walkChannels, RequiredChannels(0, 1, 1, 0));
  EXPECT_EQ(Sw(e, 1) & 0xFFFFu, 0x0102u);
}

TEST_F(PackingMerge, IdentityMapsOnlyAddTheOtherInstructionsChannels) {
  Values();
  IRInst* d = Add(kX, v, kIdent, w, kIdent);
  IRInst* o = Add(kY, v, kIdent, w, kIdent);
  Export(body, d, kXXXX);
  IRInst* e = Export(body, o, kYYYY);
  Prepare();
  Packer& p = Fresh();
  const SwizzleOrMaskInfo id(kIdent);
  ASSERT_FALSE(Run([&] {
    p.MapUsedChannels(d, id);
    p.MapUsedChannels(o, id);
    Packer::MoveChannels(d, d, id);
    Packer::MoveChannels(d, o, id);
  }).jumped);
  EXPECT_EQ(Sw(e, 1), kYYYY);
  EXPECT_EQ(Mask(d), kXY);
  EXPECT_EQ(Sw(d, 1), 0x04040100u);
  EXPECT_EQ(Sw(d, 2), 0x04040100u);
  EXPECT_EQ(d->walkChannels, RequiredChannels(1, 1, 0, 0));
}

// A reader of o through both operands is redirected in one step; o leaves
// its block and the packed count grows. A use-list entry naming an
// instruction that does not read o is dropped instead of looping.
TEST_F(PackingMerge, ReplaceUsesMovesEveryReaderAndRemovesTheInstruction) {
  for (bool stale : {false, true}) {
    SetUp();
    Values();
    IRInst* d = Add(kX, v, kIdent, w, kIdent);
    IRInst* o = Add(kX, v, kIdent, w, kIdent);
    IRInst* twice = Add(kX, o, kIdent, o, kIdent);
    Export(body, d, kXXXX);
    Export(body, twice, kXXXX);
    Prepare();
    ASSERT_EQ(Uses(o).size(), 2u);
    Packer& p = Fresh();
    if (stale) o->useList->Append(d);
    ASSERT_FALSE(Run([&] { p.ReplaceUses(o, d); }).jumped);
    EXPECT_EQ(twice->GetParm(1), d);
    EXPECT_EQ(twice->GetParm(2), d);
    EXPECT_TRUE(Uses(o).empty());
    EXPECT_FALSE(Alive(o));
    EXPECT_EQ(o->block == body && o->prev != nullptr && o->prev->next == o, false);
    EXPECT_EQ(cfg->packedInstCount, 1);
    EXPECT_EQ(p.staleUseEntries, stale ? 1 : 0);
  }
}

}  // namespace
