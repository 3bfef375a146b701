// Phi and instruction splitting and dependence reduction on hand-built SSA
// graphs: channel liveness, masks and swizzles, operand rebinding past partial
// writes, partial-write repair, the 0/1 move rewrite, the undefined w
// coordinate, root pruning and the final use lists.
#include <cmath>
#include <cstring>

#include "backend/target/vertex_fetch_fields.h"
#include "tests/backend_ssa/reshape_fixture.h"

namespace {

using namespace reshapetest;

struct SsaReshapeReduce : ReshapeFixture {
  // A move writing mask from a literal of four values.
  IRInst* LitMove(Block* b, uint32_t mask, float x, float y, float z, float w) {
    IRInst* m = Def(b, O::IrMovFloat, mask, {});
    EXPECT_FALSE(Run([&] { m->SetConstArg(cfg, 1, x, y, z, w); }).jumped);
    m->numInputs = 1;
    return m;
  }
  IRInst* Value(Block* b, uint32_t mask = kAll) { return LitMove(b, mask, 5.0f, 6.0f, 7.0f, 8.0f); }
  struct Flags {
    SsaReshapeReduce* f;
    std::vector<int> bits;
    ~Flags() {
      for (int n : bits) {
        f->compiler->ResetOptFlag(n);
        f->compiler->target->ResetOptFlag(n);
      }
    }
  };
  // Option flag n on, with the target's capability bit, until the test ends.
  void On(Flags& g, int n) {
    compiler->SetOptFlag(n);
    compiler->target->SetOptFlag(n);
    g.bits.push_back(n);
  }
};

TEST_F(SsaReshapeReduce, APhiBecomesAChainOfFourOneChannelPhis) {
  Block* b = Main();
  IRInst* a = Value(b);
  IRInst* phi = Phi(b, 0x01010000u, {a, a});
  IRInst* physical = Phi(b, kAll, {a, a});
  physical->flags |= kInstFinalRegister;
  IRInst* memory = Phi(b, kAll, {a, a});
  memory->operands[0].regType = O::kRegMEM;
  ASSERT_FALSE(Run([&] { cfg->SplitInstructions(); }).jumped);

  std::vector<IRInst*> list = Insts(b);
  auto at = std::find(list.begin(), list.end(), phi);
  ASSERT_GE(at - list.begin(), 3);
  IRInst* p0 = at[-3];
  IRInst* p1 = at[-2];
  IRInst* p2 = at[-1];
  const IRInst* chain[] = {p0, p1, p2, phi};
  const uint32_t masks[] = {kX, kY, kZ, kW};
  const IRInst* links[] = {nullptr, p0, p1, p2};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(chain[k]->opInfo->opcode, O::IrPhi) << k;
    EXPECT_EQ(Mask(chain[k]), masks[k]) << k;
    EXPECT_EQ(PhiChainLink(chain[k]), links[k]) << k;
    EXPECT_EQ(GetPartialWriteInput(chain[k]), links[k]) << k;
    EXPECT_EQ(chain[k]->GetParm(1), a) << k;
    EXPECT_EQ(chain[k]->GetParm(2), a) << k;
  }
  EXPECT_NE(p0->operands[0].regNum, p1->operands[0].regNum);
  EXPECT_EQ(p0->operands[0].regNum, static_cast<int32_t>(p0->id));
  // Neither a physical nor a memory phi is split.
  EXPECT_EQ(Mask(physical), kAll);
  EXPECT_EQ(Mask(memory), kAll);
  EXPECT_EQ(Insts(b).size(), 1u + 4u + 2u);
}

TEST_F(SsaReshapeReduce, MasksAndSwizzlesShrinkToTheChannelsRead) {
  Block* b = Main();
  IRInst* x = Value(b);
  IRInst* y = Value(b);
  IRInst* add = Def(b, O::IrAddFloat, kAll, {x, y});
  Export(b, add, 0x01010101u);  // yyyy
  ASSERT_FALSE(Reduce().jumped);
  EXPECT_EQ(Mask(add), kY);
  EXPECT_EQ(Sw(add, 1), 0x04040104u);
  EXPECT_EQ(Sw(add, 2), 0x04040104u);
  EXPECT_EQ(add->walkChannels.bits, 0x00000100u);
  EXPECT_NE(cfg->flags & kCfgUseLists, 0u);
  EXPECT_EQ(CheckUseLists(), "");
}

// Reads re-pointed past partial writes, and partial-write inputs repaired.
TEST_F(SsaReshapeReduce, ReadsSkipPartialWritesThatDoNotProduceTheirChannels) {
  struct Case {
    const char* name;
    uint32_t readSwizzle;   // the export's read of the second write
    bool readsFirst;        // the export ends reading the first write
    bool secondKeepsPW;     // the second write keeps the first as input
  };
  const Case cases[] = {
      {"x only", 0x00000000u, true, false},
      {"y only", 0x01010101u, false, false},
      {"x and y", 0x01000100u, false, true},
  };
  for (const Case& k : cases) {
    SetUp();
    Block* b = Main();
    IRInst* v = Value(b);
    IRInst* first = Def(b, O::IrMovFloat, kX, {v});
    IRInst* second = Def(b, O::IrMovFloat, kY, {v});
    PW(second, first);
    IRInst* e = Export(b, second, k.readSwizzle);
    const int inputs = second->numInputs;
    ASSERT_FALSE(Reduce().jumped) << k.name;
    EXPECT_EQ(e->GetParm(1), k.readsFirst ? first : second) << k.name;
    EXPECT_EQ((second->flags & kInstPartialWrite) != 0, k.secondKeepsPW) << k.name;
    EXPECT_EQ(second->numInputs, k.secondKeepsPW ? inputs : inputs - 1) << k.name;
    if (k.secondKeepsPW) {
      EXPECT_EQ(second->GetParm(second->numInputs), first) << k.name;
      EXPECT_NE(first->flags & kInstIsPartialWriteInput, 0u) << k.name;
      // x passes through the second write.
      EXPECT_EQ(Sw(second, second->numInputs), 0x04040400u) << k.name;
    }
    EXPECT_EQ(CheckUseLists(), "") << k.name;
    TearDown();
  }
  SetUp();
}

TEST_F(SsaReshapeReduce, AReadOfTwoChannelsOfASplitPhiMergesThemIntoOnePhi) {
  Block* b = Main();
  IRInst* a = Value(b);
  IRInst* c = Value(b);
  IRInst* phi = Phi(b, kAll, {a, c});
  IRInst* e = Export(b, phi, 0x02000200u);  // xzxz
  ASSERT_FALSE(Reduce().jumped);
  std::vector<IRInst*> list = Insts(b);
  auto at = std::find(list.begin(), list.end(), phi);
  ASSERT_GE(at - list.begin(), 3);
  IRInst* px = at[-3];
  IRInst* pz = at[-1];
  EXPECT_EQ(e->GetParm(1), pz);
  EXPECT_EQ(Mask(pz), 0x01000100u);
  EXPECT_EQ(pz->walkChannels.bits, 0x00010001u);
  EXPECT_EQ(Mask(px), kNone);
  EXPECT_EQ(px->walkChannels.bits, 0u);
  EXPECT_EQ(Uses(px).size(), 0u);
  // The incoming values deliver x and z only.
  EXPECT_EQ(a->walkChannels.bits, 0x00010001u);
  EXPECT_EQ(CheckUseLists(), "");
}

TEST_F(SsaReshapeReduce, AMultiplyReadOnlyByAddsKeepsBit17Clear) {
  struct Case {
    O::Op reader;
    bool set;
  };
  for (const Case& k : {Case{O::IrAddFloat, false}, Case{O::IrMulFloat, true}, Case{O::IrMulAddFloat, true}}) {
    SetUp();
    Block* b = Main();
    IRInst* v = Value(b);
    IRInst* mul = Def(b, O::IrMulFloat, kAll, {v, v});
    IRInst* add = Def(b, O::IrAddFloat, kAll, {mul, v});
    IRInst* r = Def(b, k.reader, kAll, k.reader == O::IrMulAddFloat ? std::initializer_list<IRInst*>{mul, v, v}
                                                                   : std::initializer_list<IRInst*>{mul, v});
    Export(b, add);
    Export(b, r);
    ASSERT_FALSE(Reduce().jumped);
    EXPECT_EQ((mul->flags & kInstMulHasNonAddReader) != 0, k.set) << k.reader;
    EXPECT_EQ(Uses(mul).size(), 2u);
    TearDown();
  }
  SetUp();
}

TEST_F(SsaReshapeReduce, AnExportWritingNothingLeavesTheRootSetUnlessSpecial) {
  for (bool special : {false, true}) {
    SetUp();
    Block* b = Main();
    IRInst* v = Value(b);
    IRInst* e = Export(b, v, kIdent, kNone, special ? O::kRegEC : O::kRegEM);
    if (special) cfg->colorExport = e;
    ASSERT_FALSE(Reduce().jumped);
    EXPECT_EQ((e->flags & kInstRoot) != 0, special);
    bool listed = false;
    for (uint32_t k = 0; k < cfg->rootSet->Count(); ++k) listed |= (*cfg->rootSet)[k] == e;
    EXPECT_EQ(listed, special);
    EXPECT_TRUE(Alive(e));  // dead-code elimination removes it later
    // It writes nothing, so it needs nothing either way.
    EXPECT_EQ(v->walkChannels.bits, 0u);
    TearDown();
  }
  SetUp();
}

// A move of a constant over a vertex fetch whose selects already give it.
TEST_F(SsaReshapeReduce, AMoveOfTheConstantAFetchSelectsBecomesAMoveOfTheFetch) {
  struct Case {
    const char* name;
    float value;
    int select;
    bool rewritten;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"one against select 6", 1.0f, 6, true},
      {"-0.0 against select 5", -0.0f, 5, true},
      {"+0.0 against select 5", 0.0f, 5, true},
      {"NaN against select 5", nan, 5, false},
      {"0.5 against select 6", 0.5f, 6, false},
      {"one against select 5", 1.0f, 5, false},
  };
  for (const Case& k : cases) {
    SetUp();
    Block* b = Main();
    IRInst* fetch = Def(b, O::IrFetchVertex, kAll, {});
    SetVertexFetchSelects(fetch, SwizzleOrMaskInfo(0, 1, 2, k.select));
    IRInst* mov = LitMove(b, kW, 9.0f, 9.0f, 9.0f, k.value);
    PW(mov, fetch);
    IRInst* e = Export(b, mov);
    ASSERT_FALSE(Reduce().jumped) << k.name;
    EXPECT_EQ(mov->GetParm(1) == fetch, k.rewritten) << k.name;
    EXPECT_EQ((mov->flags & kInstPartialWrite) == 0, k.rewritten) << k.name;
    if (k.rewritten) {
      EXPECT_EQ(mov->numInputs, 1) << k.name;
      EXPECT_EQ(Mask(mov), kAll) << k.name;
      EXPECT_EQ(Sw(mov, 1), kIdent) << k.name;
    }
    EXPECT_EQ(e->GetParm(1), mov) << k.name;
    TearDown();
  }
  SetUp();
}

// The coordinate w of a fetch from a "2d_plus_w" resource.
TEST_F(SsaReshapeReduce, AnUndefinedWCoordinateIsReadAsAny) {
  struct Case {
    const char* name;
    uint32_t dimension;
    int resource;
    bool liveMove;  // a live move writes w between the coordinate and the undefined value
    bool any;
  };
  const Case cases[] = {
      {"2d_plus_w", 10, 0, false, true},
      {"cubemap_plus_w", 11, 0, false, true},
      {"live move in between", 10, 0, true, false},
      // A 2d coordinate has no w, and neither has an unknown dimension (read
      // as the first row, x, y and z): w is not read at all.
      {"2d", 1, 0, false, true},
      {"resource beyond the table", 10, 40, false, true},
      {"negative resource", 10, -1, false, true},
  };
  for (const Case& k : cases) {
    SetUp();
    uint32_t* table = static_cast<uint32_t*>(ir->Malloc(6 * sizeof(uint32_t)));
    std::memset(table, 0, 6 * sizeof(uint32_t));
    table[1] = k.dimension;
    cfg->resourceTable = table;
    cfg->resourceRecords = 1;
    Block* b = Main();
    IRInst* undef = Def(b, O::IrUndefined, kAll, {});
    IRInst* below = undef;
    if (k.liveMove) below = Value(b, kW);
    IRInst* coord = Value(b, 0x01000000u);  // x, y, z
    PW(coord, below);
    // A removed move between the coordinate and its partial-write input.
    IRInst* fetch = Def(b, O::IrFetchTextureMap, kAll, {coord});
    fetch->kindData[0] = static_cast<uint32_t>(k.resource);
    Export(b, fetch);
    ASSERT_FALSE(Reduce().jumped) << k.name;
    // Without the rule w is read, and the value below the coordinate's x, y
    // and z must deliver it.
    EXPECT_EQ(below->walkChannels[3] != 0, !k.any) << k.name;
    EXPECT_EQ(Sw(fetch, 1) >> 24 == 4u, k.any) << k.name;
    TearDown();
  }
  SetUp();
}

TEST_F(SsaReshapeReduce, TheWWalkFollowsRemovedMoves) {
  uint32_t* table = static_cast<uint32_t*>(ir->Malloc(6 * sizeof(uint32_t)));
  std::memset(table, 0, 6 * sizeof(uint32_t));
  table[1] = 10;
  cfg->resourceTable = table;
  cfg->resourceRecords = 1;
  Block* b = Main();
  IRInst* undef = Def(b, O::IrUndefined, kAll, {});
  // A removed move of undef's x into w.
  IRInst* dead = Def(b, O::IrMovFloat, kW, {undef});
  dead->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0u);
  ASSERT_FALSE(Run([&] { dead->RemoveFromBlock(); }).jumped);
  IRInst* coord = Value(b, 0x01000000u);
  PW(coord, dead);
  IRInst* fetch = Def(b, O::IrFetchTextureMap, kAll, {coord});
  Export(b, fetch);
  ASSERT_FALSE(Reduce().jumped);
  EXPECT_EQ(Sw(fetch, 1) >> 24, 4u);
}

TEST_F(SsaReshapeReduce, OptionFlag64SplitsPerChannel) {
  Flags g{this, {}};
  On(g, 64);
  Block* b = Main();
  IRInst* v = Value(b);
  IRInst* old = Value(b);
  IRInst* add = Def(b, O::IrAddFloat, 0x00000100u, {v, v});  // x, z, w
  PW(add, old);
  ASSERT_FALSE(Run([&] { cfg->SplitInstructions(); }).jumped);
  std::vector<IRInst*> list = Insts(b);
  auto at = std::find(list.begin(), list.end(), add);
  ASSERT_GE(at - list.begin(), 2);
  IRInst* nx = at[-2];
  IRInst* nz = at[-1];
  EXPECT_EQ(Mask(nx), kX);
  EXPECT_EQ(Mask(nz), kZ);
  EXPECT_EQ(Mask(add), kW);
  EXPECT_EQ(GetPartialWriteInput(nx), old);
  EXPECT_EQ(GetPartialWriteInput(nz), nx);
  EXPECT_EQ(GetPartialWriteInput(add), nz);
  EXPECT_EQ(Sw(add, 1), 0x03040404u);
  EXPECT_EQ(Sw(add, 2), 0x03040404u);
  EXPECT_EQ(Sw(nx, 1), kIdent);
}

TEST_F(SsaReshapeReduce, OptionFlag62SplitsOffW) {
  Flags g{this, {}};
  On(g, 62);
  Block* b = Main();
  IRInst* v = Value(b);
  IRInst* presub = Def(b, O::IrPresubSub, kAll, {v, v});
  IRInst* wOnly = Def(b, O::IrAddFloat, kW, {v, v});
  IRInst* xy = Def(b, O::IrAddFloat, 0x01010000u, {v, v});
  IRInst* all = Def(b, O::IrAddFloat, kAll, {presub, v});
  ASSERT_FALSE(Run([&] { cfg->SplitInstructions(); }).jumped);
  std::vector<IRInst*> list = Insts(b);
  // v (a move of all four channels) splits as well: v's xyz part, v, presub,
  // its copy, wOnly, xy, the xyz part of all, all.
  EXPECT_EQ(list.size(), 8u);
  EXPECT_EQ(Mask(wOnly), kW);
  EXPECT_EQ(Mask(xy), 0x01010000u);
  auto at = std::find(list.begin(), list.end(), all);
  IRInst* xyz = at[-1];
  EXPECT_EQ(Mask(xyz), 0x01000000u);
  EXPECT_EQ(Mask(all), kW);
  EXPECT_EQ(GetPartialWriteInput(all), xyz);
  IRInst* own = all->GetParm(1);
  EXPECT_NE(own, presub);
  EXPECT_EQ(own->opInfo->opcode, O::IrPresubSub);
  EXPECT_EQ(list[3], own);  // right after the presubtract it copies
  EXPECT_EQ(xyz->GetParm(1), presub);
}

TEST_F(SsaReshapeReduce, OptionFlags106And107PruneTheRootSet) {
  struct Case {
    int flag;
    bool positionStays;
    bool colourStays;
  };
  for (const Case& k : {Case{106, true, false}, Case{107, false, true}}) {
    SetUp();
    Flags g{this, {}};
    On(g, k.flag);
    Block* b = Main();
    IRInst* v = Value(b);
    IRInst* pos = Export(b, v, kIdent, kAll, O::kRegEP);
    IRInst* col = Export(b, v, kIdent, kAll, O::kRegEC);
    ASSERT_FALSE(Reduce().jumped) << k.flag;
    EXPECT_EQ((pos->flags & kInstRoot) != 0, k.positionStays) << k.flag;
    EXPECT_EQ((col->flags & kInstRoot) != 0, k.colourStays) << k.flag;
    TearDown();
  }
  SetUp();
}

}  // namespace
