// The channels an instruction reads of each source, by channel class, and
// the rewrites and tests built on them.
#include "backend/ir/required_channels.h"
#include "cfg_fixture.h"

namespace cfgtest {
namespace {

using OpTables::RegType;

// A destination mask holds 0 for a channel that is written, 1 for one left as it was, and 2 or 3
// for a forced one that takes nothing from the sources. Req below counts the other way, with 1 for
// a channel that is read, so Mask(0, 1, 0, 1) on a per-channel operation goes with Req(1, 0, 1,
// 0).
constexpr SwizzleOrMaskInfo Mask(int x, int y, int z, int w) { return SwizzleOrMaskInfo(x, y, z, w); }
constexpr RequiredChannels Req(int x, int y, int z, int w) { return RequiredChannels(x, y, z, w); }
// The mask keeps one byte per channel, so the zero word means written in all four.
constexpr SwizzleOrMaskInfo kAllWritten(0u);
constexpr RequiredChannels kAll = Req(1, 1, 1, 1);
constexpr RequiredChannels kXYZ = Req(1, 1, 1, 0);

// Gives each test a resource table and a uav table on the graph. Tests fill in the records, and an
// instruction names its record by number in kindData[0].
struct RequiredChannelTest : CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    Shader(1);
    // 33 records of 24 bytes are six words each, the stride Resource() uses. resourceRecords has
    // to agree with this size, since record 32 must be found and number 33 must be refused.
    resources = static_cast<uint32_t*>(ir->Malloc(33 * 24));
    cfg->resourceTable = resources;
    cfg->resourceRecords = 33;
    // Four records of twelve words, of which Uav() fills the first two.
    uavs = static_cast<uint32_t*>(ir->Malloc(4 * 48));
    cfg->uavTable = uavs;
    cfg->uavRecords = 4;
  }
  IRInst* Inst(OpTables::Op op, SwizzleOrMaskInfo mask = kAllWritten) {
    IRInst* i = New(op);
    i->operands[0].swizzle = mask;
    return i;
  }
  // Resource n has dimension code d; uav n has kind and code.
  void Resource(int n, uint32_t d) { resources[n * 6 + 1] = d; }
  void Uav(int n, uint32_t kind, uint32_t d) {
    uavs[n * 12] = kind;
    uavs[n * 12 + 1] = d;
  }
  // The mask is taken from operand 0 at each call, so a test can change it and ask again about the
  // same instruction.
  RequiredChannels Required(IRInst* i, int k) { return MarkRequiredSrcChannels(i, k, cfg, i->operands[0].swizzle); }

  uint32_t* resources = nullptr;
  uint32_t* uavs = nullptr;
};

TEST_F(RequiredChannelTest, ByChannelClass) {
  struct Case {
    const char* name;
    OpTables::Op op;
    SwizzleOrMaskInfo mask;
    int source;
    RequiredChannels required;
  };
  // A per-channel operation needs channel c only where the mask holds 0 there, so Mask(2, 0, 3, 1)
  // gives y only. A dot product needs its whole vector to produce even one channel, and the square
  // root takes source 1 from w whatever the mask says. For the dot product of bytes, sources 4 and
  // 8 supply one channel each, y and w, and source 9 needs none.
  const Case cases[] = {
      {"per channel, source 1", OpTables::IrAddFloat, Mask(0, 1, 0, 1), 1, Req(1, 0, 1, 0)},
      {"per channel, source 2", OpTables::IrAddFloat, Mask(0, 1, 0, 1), 2, Req(1, 0, 1, 0)},
      {"forced channels are not read", OpTables::IrAddFloat, Mask(2, 0, 3, 1), 1, Req(0, 1, 0, 0)},
      {"scalar source 1", OpTables::IrSqrt, Mask(0, 1, 1, 1), 1, Req(0, 0, 0, 1)},
      {"scalar source 1, any mask", OpTables::IrSqrt, Mask(1, 1, 0, 1), 1, Req(0, 0, 0, 1)},
      {"scalar source 2", OpTables::IrSqrt, Mask(1, 1, 0, 1), 2, Req(1, 0, 0, 0)},
      {"dot3 writing y", OpTables::IrDot3, Mask(1, 0, 1, 1), 1, kXYZ},
      {"dot3 writing y, source 2", OpTables::IrDot3, Mask(1, 0, 1, 1), 2, kXYZ},
      {"dot4", OpTables::IrDot4, Mask(0, 1, 1, 1), 2, kAll},
      {"dot4 of bytes, source 4", OpTables::IrDot4_8S, Mask(0, 1, 1, 1), 4, Req(0, 1, 0, 0)},
      {"dot4 of bytes, source 8", OpTables::IrDot4_8S, Mask(0, 1, 1, 1), 8, Req(0, 0, 0, 1)},
      {"dot4 of bytes, source 9", OpTables::IrDot4_8S, Mask(0, 1, 1, 1), 9, Req(0, 0, 0, 0)},
      {"dot2add source 3", OpTables::IrDot2Add, Mask(0, 1, 1, 1), 3, Req(0, 0, 1, 0)},
      {"dot2add source 1", OpTables::IrDot2Add, Mask(0, 1, 1, 1), 1, Req(1, 1, 0, 0)},
      {"lit", OpTables::IrLit, Mask(0, 1, 1, 1), 1, Req(1, 1, 0, 1)},
      {"dp3add source 3", OpTables::IrDp3Add, Mask(0, 1, 1, 1), 3, Req(0, 0, 0, 1)},
      {"scatter source 2", OpTables::IrScatter, kAllWritten, 2, Req(0, 0, 1, 0)},
      {"gds alloc", OpTables::IrGdsAlloc, kAllWritten, 1, Req(0, 1, 0, 0)},
      {"ldexp64 source 1", OpTables::IrLDEXP64, kAllWritten, 1, Req(1, 1, 0, 0)},
      {"ldexp64 source 2", OpTables::IrLDEXP64, kAllWritten, 2, Req(1, 0, 0, 0)},
  };
  for (const Case& k : cases) {
    IRInst* i = Inst(k.op, k.mask);
    EXPECT_EQ(Required(i, k.source), k.required) << k.name;
  }
}

TEST_F(RequiredChannelTest, ThroughTheSourceSwizzle) {
  IRInst* add = Inst(OpTables::IrAddFloat, Mask(0, 1, 0, 1));
  add->operands[1].swizzle = SwizzleOrMaskInfo(3, 2, 1, 0);  // wzyx
  // The answer names channels of the source, not of the result: x and z are written, x selects
  // channel 3 and z channel 1, which makes w and y.
  EXPECT_EQ(MarkUsedChannels(add, 1, kAll, cfg), Req(0, 1, 0, 1));
  // Only the result channels asked for: z alone reads y.
  EXPECT_EQ(MarkUsedChannels(add, 1, Req(0, 0, 1, 0), cfg), Req(0, 1, 0, 0));

  // A mix reads a constant only where its swizzle supplies a channel.
  IRInst* mix = Inst(OpTables::IrMix);
  mix->numInputs = 2;
  // Selector 4 names no source channel, so this source supplies only y and w of the mix.
  mix->operands[2].swizzle = SwizzleOrMaskInfo(4, 1, 4, 3);
  EXPECT_EQ(Required(mix, 2), Req(0, 1, 0, 1));
  // Once y is no longer written, what source 2 supplies there is not needed either, and w remains.
  mix->operands[0].swizzle = Mask(0, 1, 0, 0);
  EXPECT_EQ(Required(mix, 2), Req(0, 0, 0, 1));
}

TEST_F(RequiredChannelTest, ScalarResourcesNeedXWhateverTheOpcode) {
  for (RegType t : {OpTables::kRegSMB, OpTables::kRegTPL}) {
    // A dot4 otherwise needs all four channels, so an answer of x alone has to come from the
    // register type.
    IRInst* dot = Inst(OpTables::IrDot4);
    dot->operands[2].regType = t;
    EXPECT_EQ(Required(dot, 2), Req(1, 0, 0, 0)) << t;
    // Through the definition's destination as well.
    IRInst* def = Inst(OpTables::IrMovFloat);
    def->operands[0].regType = t;
    // The operand's own type goes back to a plain register, so that only the definition's
    // destination can give the answer.
    dot->operands[2].regType = OpTables::kRegR;
    dot->operands[2].parm = def;
    EXPECT_EQ(Required(dot, 2), Req(1, 0, 0, 0)) << t;
  }
}

TEST_F(RequiredChannelTest, TextureCoordinatesByDimension) {
  IRInst* probe = Inst(OpTables::IrFetchTextureMap);
  // The expectations below hold for an opcode that reports 0 here, so the test stops at once if
  // that changes.
  ASSERT_EQ(probe->opInfo->ReadArgsForFetch(), 0u);
  struct Case {
    const char* name;
    int resource;      // per-kind word 1
    uint32_t code;     // the resource's dimension code
    RequiredChannels required;
  };
  const Case cases[] = {
      {"2d", 3, 2, Req(1, 1, 0, 0)},
      {"1darray", 4, 8, Req(1, 0, 1, 0)},
      {"2d plus w", 5, 10, Req(1, 1, 0, 1)},
      {"cubemap", 6, 4, kXYZ},
      {"last record", 32, 1, Req(1, 0, 0, 0)},
      // Numbers the table does not hold, and codes beyond the rows, read as
      // unknown: x, y, z.
      {"no resource", -1, 0, kXYZ},
      {"beyond the table", 33, 1, kXYZ},
      {"far beyond the table", 0x7FFFFFFF, 1, kXYZ},
      {"code beyond the rows", 7, 13, kXYZ},
      {"huge code", 8, 0xFFFFFFF0, kXYZ},
  };
  for (const Case& k : cases) {
    IRInst* f = Inst(OpTables::IrFetchTextureMap);
    // Resource -1 is stored as 0xFFFFFFFF, the value a new texture fetch starts with.
    f->kindData[0] = static_cast<uint32_t>(k.resource);
    // Only numbers 0 to 32 have a record to fill; for the others the helper would write outside
    // the allocation.
    if (k.resource >= 0 && k.resource < 33) Resource(k.resource, static_cast<uint32_t>(k.code));
    for (int s = 1; s <= 2; ++s) EXPECT_EQ(Required(f, s), k.required) << k.name << " source " << s;
  }
  // Without a resource table everything is unknown.
  cfg->resourceTable = nullptr;
  // resourceRecords is still 33 and record 3 gave x and y above, so the null table alone makes the
  // answer x, y, z.
  IRInst* f = Inst(OpTables::IrFetchTextureMap);
  f->kindData[0] = 3;
  EXPECT_EQ(Required(f, 1), kXYZ);
}

TEST_F(RequiredChannelTest, WildcardsAndSwizzlesOfUnwrittenChannels) {
  IRInst* add = Inst(OpTables::IrAddFloat, Mask(0, 1, 1, 1));
  add->operands[1].swizzle = SwizzleOrMaskInfo(1, 2, 3, 0);
  add->operands[2].swizzle = SwizzleOrMaskInfo(3, 3, 3, 3);
  // A selector whose result channel is not written becomes 4, meaning any channel will do. Only x
  // is written, so (1, 2, 3, 0) keeps its first selector and turns into (1, 4, 4, 4).
  WildCardSwizzle(add, 1, cfg);
  WildCardSwizzle(add, 2, cfg);
  EXPECT_EQ(add->operands[1].swizzle, SwizzleOrMaskInfo(1, 4, 4, 4));
  EXPECT_EQ(add->operands[2].swizzle, SwizzleOrMaskInfo(3, 4, 4, 4));

  IRInst* mul = Inst(OpTables::IrMulFloat, Mask(0, 1, 2, 1));
  mul->operands[1].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  mul->operands[2].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  // Both sources are rewritten in one call. Only the unwritten y and w become 4; z is forced, yet
  // keeps its identity selector 2.
  OptSwizzlesOfParallelOpToAny(mul);
  EXPECT_EQ(mul->operands[1].swizzle, SwizzleOrMaskInfo(0, 4, 2, 4));
  EXPECT_EQ(mul->operands[2].swizzle, SwizzleOrMaskInfo(0, 4, 2, 4));

  IRInst* a = Inst(OpTables::IrMovFloat, Mask(0, 1, 1, 0));
  IRInst* b = Inst(OpTables::IrMovFloat, Mask(1, 3, 1, 0));
  IRInst* to = Inst(OpTables::IrMovFloat);
  // Despite the name, 0 and 1 are not exchanged here: the unwritten x and z stay 1, the written w
  // stays 0, and the forced y turns from 3 into a plain 0.
  CopyMaskInverted(to, b);
  EXPECT_EQ(to->operands[0].swizzle, Mask(1, 0, 1, 0));
  // Each channel takes the mask that does something there: x comes from a, the forced 3 in y from
  // b, w is written in both, and z stays 1 because neither writes it.
  CopyMaskBlended(to, a, b);
  EXPECT_EQ(to->operands[0].swizzle, Mask(0, 3, 1, 0));
}

TEST_F(RequiredChannelTest, UnorderedAccessChannels) {
  // Kind 1 overrides the dimension: code 9 needs x, y and z for the kind 0 record below, but x
  // alone here.
  Uav(0, 1, 9);  // kind 1: address x only
  Uav(1, 0, 9);  // 2darray
  // An unknown code gives x only, unlike a texture resource, where it gives x, y, z. A uav number
  // without a record still gives x, y, z.
  Uav(2, 0, 20);  // beyond the known codes
  Uav(3, 3, 2);
  struct Case {
    const char* name;
    int uav;
    RequiredChannels required;
  };
  for (Case k : {Case{"kind 1", 0, Req(1, 0, 0, 0)}, Case{"2darray", 1, kXYZ}, Case{"code 20", 2, Req(1, 0, 0, 0)},
                 Case{"2d", 3, Req(1, 1, 0, 0)}, Case{"no record", 4, kXYZ}, Case{"negative", -1, kXYZ}}) {
    EXPECT_EQ(UavAddrRequiredChan(cfg, k.uav), k.required) << k.name;
  }

  struct DataCase {
    const char* name;
    OpTables::Op op;
    int uav;
    uint32_t word2;
    RequiredChannels required;
  };
  // The record's kind decides how much data a store reads: x for kind 0, all four for kind 3.
  // Number 9 is past the four records, and then all four count as read. The compare-store is the
  // row that sets word2, which goes to kindData[1].
  const DataCase data[] = {
      {"store, kind 3", OpTables::IrUavStore, 3, 0, kAll},
      {"store, kind 0", OpTables::IrUavStore, 1, 0, Req(1, 0, 0, 0)},
      {"store, no record", OpTables::IrUavStore, 9, 0, kAll},
      {"compare-store", OpTables::IrUavCmpSt, 1, 1, Req(1, 1, 0, 1)},
      {"read nop", OpTables::IrUavReadNop, 1, 0, Req(0, 0, 0, 0)},
  };
  for (const DataCase& k : data) {
    IRInst* i = Inst(k.op);
    i->kindData[0] = static_cast<uint32_t>(k.uav);
    i->kindData[1] = k.word2;
    EXPECT_EQ(UavDataRequiredChan(cfg, i), k.required) << k.name;
    // Source 1 of a store is its data, the others its address.
    EXPECT_EQ(Required(i, 1), k.required) << k.name;
  }
  IRInst* store = Inst(OpTables::IrUavStore);
  store->kindData[0] = 1;
  // Source 2 is the address, so the 2darray code of uav 1 decides and not its kind 0 data width.
  EXPECT_EQ(Required(store, 2), kXYZ);
  cfg->uavTable = nullptr;
  EXPECT_EQ(UavAddrRequiredChan(cfg, 1), kXYZ);
}

TEST_F(RequiredChannelTest, PartialWriteTests) {
  IRInst* def = Inst(OpTables::IrMovFloat, Mask(0, 0, 1, 1));  // writes x, y
  // The test asks whether the definition writes a channel that the user leaves as it was. Here x
  // and y are in both sets; with only z left, the sets are disjoint.
  IRInst* user = Inst(OpTables::IrMovFloat, Mask(1, 1, 0, 1));  // leaves x, y, w
  EXPECT_TRUE(DefIntersectPWUse(def, user));
  user->operands[0].swizzle = Mask(0, 0, 1, 0);  // leaves only z
  EXPECT_FALSE(DefIntersectPWUse(def, user));
  // A projection of an indexed output takes the channels it writes.
  IRInst* proj = Inst(OpTables::IrProjection, Mask(1, 0, 1, 1));
  proj->operands[1].regType = OpTables::kRegORI;
  EXPECT_TRUE(DefIntersectPWUse(def, proj));
  // This mask shows the difference: it leaves x and y, which would meet the definition for an
  // ordinary user, but the one channel it writes is z.
  proj->operands[0].swizzle = Mask(1, 1, 0, 1);
  EXPECT_FALSE(DefIntersectPWUse(def, proj));

  IRInst* reader = Inst(OpTables::IrAddFloat);
  reader->operands[1].parm = def;
  // The selectors read x and y, both written by def, and the 4 in the last place is ignored. The
  // next swizzle reads z and w, which def leaves, so the two answers change places.
  reader->operands[1].swizzle = SwizzleOrMaskInfo(0, 1, 0, 4);
  EXPECT_TRUE(AllInputChannelsAreWritten(reader, 1));
  EXPECT_FALSE(AllInputChannelsArePW(reader, 1));
  reader->operands[1].swizzle = SwizzleOrMaskInfo(2, 3, 4, 4);
  EXPECT_TRUE(AllInputChannelsArePW(reader, 1));
  EXPECT_FALSE(AllInputChannelsAreWritten(reader, 1));
  // Only what the reader needs counts: writing x of the add reads z.
  reader->operands[0].swizzle = Mask(0, 1, 1, 1);
  // The written x selects source channel y, which def writes. The selectors for z belong to result
  // channels that are not written, so they do not count.
  reader->operands[1].swizzle = SwizzleOrMaskInfo(1, 2, 2, 2);
  EXPECT_TRUE(AllRequiredInputChannelsAreWritten(reader, 1, def, cfg));
  // Writing y as well brings in its selector 2, and def does not write z.
  reader->operands[0].swizzle = Mask(0, 0, 1, 1);
  EXPECT_FALSE(AllRequiredInputChannelsAreWritten(reader, 1, def, cfg));
  // Without a definition nothing is known.
  EXPECT_FALSE(AllInputChannelsArePW(reader, 2));
  // Both questions answer false for the same source, so a false from one must not be taken as a
  // true from the other.
  EXPECT_FALSE(AllInputChannelsAreWritten(reader, 2));
}

}  // namespace
}  // namespace cfgtest
