// Partial writes sharing a register: availability of the group register,
// the renaming move of a member, and the fallback that takes a member out of
// its group with the writers its readers combine it with.
#include "backend/ir/compiler.h"
#include "backend/regalloc/alloc_values.h"
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

// Takes everything in every cycle.
struct TakeAll : ResourceModel {
  explicit TakeAll(Compiler* c) : ResourceModel(c) {}
  bool Check(const IRInst*) override { return true; }
  int Apply(const IRInst*) override { return 0; }
};

struct SchedServicePartialWrites : SchedFixture {
  void SetUp() override {
    SchedFixture::SetUp();
    b = Main();
    Chain({entry, b, exit});
  }
  void Pool() {
    Arena* ir = compiler->MakeAp(Compiler::kIRArena);
    for (SchedNode**& owners : s.regOwner) owners = static_cast<SchedNode**>(ir->Calloc(64, sizeof(SchedNode*)));
    s.ownerCapacity = 64;
  }
  SchedRegGroup* Group(std::initializer_list<IRInst*> members) {
    SchedRegGroup* g = new (compiler->MakeAp(Compiler::kIRArena)) SchedRegGroup();
    for (IRInst* m : members) {
      N(m)->pwGroup = g;
      ++g->members;
      const uint32_t w = WrittenChannels(m);
      for (int c = 0; c < 4; ++c)
        if ((w >> c & 1u) != 0) {
          ++g->channelWritten[c];
          g->channels.Set(c, 1);
        }
    }
    return g;
  }
  int EdgesFrom(const IRInst* from, const IRInst* to) const {
    int n = 0;
    for (uint32_t k = 0; k < N(from)->succEdges->Count(); ++k) n += (*N(from)->succEdges)[k]->to == N(to);
    return n;
  }
  Block* b = nullptr;
};

TEST_F(SchedServicePartialWrites, AMemberWaitsForTheReadersOfTheChannelItOverwrites) {
  struct Case {
    const char* name;
    bool readsOld;  // the member itself is the reader still waiting
    bool available;
  } cases[] = {{"another reader waits", false, false}, {"the member is the reader", true, true}};
  for (const Case& t : cases) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    IRInst* old = Value(b, Mask(0, 1, 1, 1));
    old->operands[0].regNum = 5;
    old->flags |= kInstFinalRegister;
    IRInst* member = t.readsOld ? Op(b, O::IrAddFloat, {old, Lit()}, Mask(0, 1, 1, 1))
                                : Op(b, O::IrAddFloat, {Lit(), Lit()}, Mask(0, 1, 1, 1));
    if (t.readsOld) member->GetOperand(1)->swizzle = Swz(0, 0, 0, 0);
    ASSERT_FALSE(Graph(b).jumped) << t.name;
    Pool();
    SchedRegGroup* g = Group({member});
    g->reg = 5;
    s.regOwner[0][5] = N(old);
    N(old)->channelUses[0] = 1;
    EXPECT_EQ(s.PartialWriteDstAvailable(N(member)), t.available) << t.name;
    // A channel the member leaves alone does not hold it.
    N(old)->channelUses[0] = 0;
    s.regOwner[1][5] = N(old);
    N(old)->channelUses[1] = 1;
    EXPECT_TRUE(s.PartialWriteDstAvailable(N(member))) << t.name;
  }
}

TEST_F(SchedServicePartialWrites, ARenamingMoveTakesOverEveryReadAndMixesGetTheirOwnCopy) {
  IRInst* older = Value(b, Mask(1, 0, 1, 1));
  IRInst* w = Value(b, Mask(0, 1, 1, 1));
  PW(w, older);
  IRInst* plain = Op(b, O::IrAddFloat, {w});
  IRInst* mix = Op(b, O::IrMix, {w});
  IRInst* viaMix = Op(b, O::IrMulFloat, {mix, Lit()});
  IRInst* otherMixReader = Op(b, O::IrAddFloat, {mix});
  ASSERT_FALSE(Graph(b).jumped);
  SchedRegGroup* g = Group({older, w});
  N(w)->readyCycle = 3;
  ASSERT_FALSE(Run([&] { s.InsertPartialWriteMove(N(w)); }).jumped);
  IRInst* move = plain->GetParm(1);
  ASSERT_NE(move, w);
  EXPECT_EQ(move->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(move->GetParm(1), w);
  SchedNode* m = nullptr;
  for (uint32_t k = 0; k < s.nodes->Count(); ++k)
    if ((*s.nodes)[k]->inst == move) m = (*s.nodes)[k];
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->readyCycle, 4);
  // The move carries the group and the chain; the write keeps neither.
  EXPECT_EQ(m->pwGroup, g);
  EXPECT_EQ(N(w)->pwGroup, nullptr);
  EXPECT_EQ(PartialWriteInput(move), older);
  EXPECT_EQ(PartialWriteInput(w), nullptr);
  // Each reader through the mix reads a private copy that reads the move.
  IRInst* copy = viaMix->GetParm(1);
  IRInst* copy2 = otherMixReader->GetParm(1);
  ASSERT_NE(copy, mix);
  ASSERT_NE(copy2, mix);
  EXPECT_NE(copy, copy2);
  for (IRInst* cp : {copy, copy2}) {
    EXPECT_EQ(cp->opInfo->opcode, static_cast<uint32_t>(O::IrMix));
    EXPECT_EQ(cp->GetParm(1), move);
    EXPECT_EQ(cp->block, nullptr);
  }
  EXPECT_EQ(mix->GetParm(1), move);
  // The write's only reader now is the move.
  for (uint32_t k = 0; k < N(w)->succEdges->Count(); ++k) {
    const SchedEdge* e = (*N(w)->succEdges)[k];
    if (e->kind == kDepFlow) {
      EXPECT_EQ(e->to, m);
    }
  }
}

TEST_F(SchedServicePartialWrites, ABlockedWriterIsRegroupedWithItsUnissuedNeighbours) {
  // The reader takes x from one writer and y from another in one operand.
  struct Case {
    const char* name;
    bool neighbourSettled;  // issued with a physical register
  } cases[] = {{"unissued neighbour joins", false}, {"issued physical neighbour is copied", true}};
  for (const Case& t : cases) {
    Kind(1);
    b = Main();
    Chain({entry, b, exit});
    IRInst* wy = Value(b, Mask(1, 0, 1, 1));
    IRInst* wx = Value(b, Mask(0, 1, 1, 1));
    PW(wx, wy);
    IRInst* reader = Op(b, O::IrAddFloat, {wx});
    reader->GetOperand(1)->swizzle = Swz(0, 1, 4, 4);
    ASSERT_FALSE(Graph(b).jumped) << t.name;
    TakeAll model(compiler);
    s.resourceModel = &model;
    SchedRegGroup* old = Group({wy, wx});
    if (t.neighbourSettled) {
      N(wy)->issueCycle = 1;
      wy->flags |= kInstFinalRegister;
      wy->operands[0].regNum = 3;
    }
    s.cycle = 2;
    s.aluReadyList.Append(*N(wx));
    const uint32_t nodesBefore = s.nodes->Count();
    SchedNode* got = nullptr;
    ASSERT_FALSE(Run([&] { got = s.SelectReadyPartialWrite(0x7fffffff); }).jumped) << t.name;
    ASSERT_EQ(got, N(wx)) << t.name;
    // Off the list; a move whose source issued went onto it.
    for (DListNode* p = s.aluReadyList.First(); p != nullptr; p = p->Next()) EXPECT_NE(p, N(wx)) << t.name;
    EXPECT_EQ(s.aluReadyList.IsEmpty(), !t.neighbourSettled) << t.name;
    SchedRegGroup* fresh = N(wx)->pwGroup;
    ASSERT_NE(fresh, nullptr) << t.name;
    EXPECT_NE(fresh, old) << t.name;
    if (!t.neighbourSettled) {
      EXPECT_EQ(N(wy)->pwGroup, fresh) << t.name;
      EXPECT_EQ(fresh->members, 2) << t.name;
      EXPECT_EQ(fresh->channels, RequiredChannels(1, 1, 0, 0)) << t.name;
      EXPECT_EQ(old->members, 0) << t.name;
      EXPECT_EQ(s.nodes->Count(), nodesBefore) << t.name;
      continue;
    }
    // One move of the physical writer, writing y only, feeds the reader.
    ASSERT_EQ(s.nodes->Count(), nodesBefore + 1) << t.name;
    SchedNode* m = (*s.nodes)[nodesBefore];
    EXPECT_EQ(m->inst->GetParm(1), wy) << t.name;
    EXPECT_EQ(m->inst->writtenChannels, RequiredChannels(0, 1, 0, 0)) << t.name;
    EXPECT_EQ(m->inst->operands[0].swizzle, Mask(1, 0, 1, 1)) << t.name;
    EXPECT_EQ(m->inst->GetOperand(1)->swizzle[1], 1) << t.name;
    EXPECT_EQ(m->pwGroup, fresh) << t.name;
    EXPECT_EQ(fresh->members, 2) << t.name;
    EXPECT_EQ(EdgesFrom(wy, reader), 0) << t.name;
    bool moveFeedsReader = false;
    for (uint32_t k = 0; k < m->succEdges->Count(); ++k) {
      const SchedEdge* e = (*m->succEdges)[k];
      if (e->to == N(reader) && e->kind == kDepFlow) {
        moveFeedsReader = true;
        EXPECT_EQ(e->channels, RequiredChannels(0, 1, 0, 0)) << t.name;
      }
    }
    EXPECT_TRUE(moveFeedsReader) << t.name;
    EXPECT_EQ(N(wy)->pwGroup, old) << t.name;
  }
}

}  // namespace
