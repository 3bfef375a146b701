// The renaming walk: per-block tables, naming of destinations, block and CFG
// flags, phi reuse, subroutines walked through two calls, use counts and the
// load flag.
#include "tests/backend_ssa/ssa_fixture.h"

namespace {

using namespace ssatest;

struct SsaBuildRename : SsaFixture {
  static InternalHashTable* Table(const Block* b, int which) {
    return reinterpret_cast<InternalHashTable*>(b->vnMarks[which]);
  }
};

// Bucket counts: the block's instruction count rounded up to a power of two,
// at least 2.
TEST_F(SsaBuildRename, TablesAreSizedByTheBlocksInstructions) {
  struct Case {
    int instructions;
    uint32_t buckets;
  };
  const Case cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {4, 4}, {5, 8}};
  // One block per graph: plain blocks in a line would be fused when the walk
  // ends.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.instructions);
    Fresh();
    Block* b = Main();
    Chain({entry, b, exit});
    for (int i = 1; i <= k.instructions; ++i) Literal(b, Temp(i), static_cast<float>(i));
    NonLocal({});
    ASSERT_FALSE(RenameOnly().jumped);
    for (int which = 0; which < 4; ++which) {
      ASSERT_NE(Table(b, which), nullptr);
      EXPECT_EQ(Table(b, which)->BucketCount(), k.buckets);
    }
  }
}

// Without value numbering: no tables, nothing numbered, and still every
// destination named and every operand linked.
TEST_F(SsaBuildRename, WithoutValueNumberingEverythingIsStillRenamed) {
  compiler->ResetOptFlag(9);
  Block* a = Main();
  Block* b = Main();
  Chain({entry, a, b, exit});
  VRegInfo* r = Temp(1);
  IRInst* def = Value(a, r);
  IRInst* use = Add(b, Temp(2), r, r);
  NonLocal({r});
  ASSERT_FALSE(RenameOnly().jumped);
  // a and b are fused when the walk ends: every block left has no tables.
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    for (int which = 0; which < 4; ++which) EXPECT_EQ(Table(static_cast<Block*>(n), which), nullptr);
  }
  // Only the shared initial value of the temporaries is numbered, where it
  // is made; the walk numbers nothing.
  for (IRInst* i : log.numbered) EXPECT_EQ(i, cfg->tempInitInst);
  EXPECT_EQ(compiler->kValTable, nullptr);
  EXPECT_EQ(def->operands[0].regNum, static_cast<int32_t>(def->id));
  EXPECT_EQ(def->operands[0].regType, static_cast<uint32_t>(O::kRegR));
  EXPECT_EQ(use->GetParm(1), def);
  EXPECT_EQ(use->GetParm(2), def);
  EXPECT_EQ(Check(), "");
}

TEST_F(SsaBuildRename, TheDepthOfEachInstructionIsItsTableDepth) {
  Block* a = Main();
  Block* b = Main();
  Chain({entry, a, b, exit});
  Literal(a, Temp(1), 1.0f);
  Literal(b, Temp(2), 1.0f);
  static std::vector<std::pair<int, int>> depths;
  depths.clear();
  log.onValueNumber = [](CFG*, int depth, int lowest, CurrentValue*&) { depths.push_back({depth, lowest}); };
  NonLocal({});
  ASSERT_FALSE(Build().jumped);
  // entry 0, a 1, b 2; the main program's lowest depth is 0.
  std::vector<std::pair<int, int>> seen;
  for (size_t k = 0; k < log.numbered.size(); ++k) {
    if (log.numbered[k]->block == a || log.numbered[k]->block == b) seen.push_back(depths[k]);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}}));
}

// Destinations: a temporary becomes (R, id); a pre-assigned register keeps
// its number and gets the final-register bit; an interpolator INC0 written
// through a ring export keeps its register, written by a move it is renamed.
TEST_F(SsaBuildRename, DestinationsAreNamedByKind) {
  Block* a = Main();
  Chain({entry, a, exit});
  VRegInfo* temp = Temp(1);
  VRegInfo* fixed = Temp(2);
  fixed->flags |= kVRegPreassigned;
  fixed->name = 7;
  VRegInfo* inc = Reg(O::kRegINC0, 2);
  IRInst* toTemp = Literal(a, temp, 1.0f);
  IRInst* toFixed = Literal(a, fixed, 1.0f);
  IRInst* incMove = Literal(a, inc, 1.0f);
  IRInst* incExport = Op(a, O::IrExportRing, inc, {temp});
  NonLocal({});
  ASSERT_FALSE(Build().jumped);
  struct Expect {
    IRInst* inst;
    uint32_t type;
    int32_t number;
    bool final;
  };
  const Expect expects[] = {
      {toTemp, O::kRegR, static_cast<int32_t>(toTemp->id), false},
      {toFixed, O::kRegR, 7, true},
      {incMove, O::kRegR, static_cast<int32_t>(incMove->id), false},
      {incExport, O::kRegINC0, 2, false},
  };
  for (const Expect& x : expects) {
    EXPECT_EQ(x.inst->operands[0].regType, x.type) << x.inst->id;
    EXPECT_EQ(x.inst->operands[0].regNum, x.number) << x.inst->id;
    EXPECT_EQ((x.inst->flags & kInstFinalRegister) != 0, x.final) << x.inst->id;
  }
}

TEST_F(SsaBuildRename, AKillMarksItsBlockAndTheCfg) {
  for (bool kill : {true, false}) {
    Fresh();
    Block* a = Main();
    // A footer after a: two plain blocks would be fused when the walk ends.
    Block* other = Main<IfFooter>();
    Chain({entry, a, other, exit});
    VRegInfo* x = Temp(1);
    Literal(a, x, 1.0f);
    if (kill) {
      Op(a, O::IrKillGTFloat, Reg(O::kRegKN, 0), {x, x});
    } else {
      Add(a, Temp(2), x, x);
    }
    Literal(other, Temp(3), 2.0f);
    NonLocal({});
    ASSERT_FALSE(Build().jumped);
    EXPECT_EQ((a->flags & kBlockHasKill) != 0, kill);
    EXPECT_FALSE(other->flags & kBlockHasKill);
    EXPECT_EQ((cfg->flags & kCfgHasKill) != 0, kill);
  }
}

// h -> {a, b} -> j with r moved from u in h and again in a: both moves fold,
// so both operands of j's phi name u's definition and the phi merges nothing.
TEST_F(SsaBuildRename, APhiOfOneValueIsReusedUntilTheLimit) {
  struct Case {
    int32_t limit;
    bool reused;
  };
  for (const Case& k : {Case{0x7fffffff, true}, Case{0, false}}) {
    Fresh();
    compiler->renameLimit = k.limit;
    Block* h = Main();
    Block* a = Main();
    Block* b = Main();
    Block* j = Main();
    Chain({entry, h, a, j, exit});
    Chain({h, b, j});
    VRegInfo* u = Temp(1);
    VRegInfo* r = Temp(2);
    IRInst* d = Value(entry, u);
    Mov(h, r, u);
    Mov(a, r, u);
    IRInst* reader = Add(j, Temp(3), r, r);
    NonLocal({r});
    ASSERT_FALSE(Build().jumped);
    std::vector<IRInst*> phis = Phis(j);
    EXPECT_EQ(phis.empty(), k.reused) << k.limit;
    EXPECT_EQ(cfg->reusedPhiCount, k.reused ? 1u : 0u);
    EXPECT_EQ(cfg->reusedResultCount, k.reused ? 1u : 0u);
    EXPECT_EQ(reader->GetParm(1), k.reused ? d : phis[0]);
    EXPECT_EQ(Check(), "");
  }
}

// A phi without operands (the entry block has no predecessor to give it one)
// has no value to reuse: it stays and is its register's value.
TEST_F(SsaBuildRename, APhiWithoutOperandsIsNotReused) {
  Block* a = Main();
  Chain({entry, a, exit});
  VRegInfo* r = Temp(1);
  IRInst* phi = New(O::IrPhi);
  phi->SetOperandWithVReg(0, r);
  r->BumpDefs(phi);
  entry->Prepend(*phi);
  IRInst* reader = Add(a, Temp(2), r, r);
  NonLocal({});
  vxtest::JumpResult run = RenameOnly();
  ASSERT_FALSE(run.jumped) << run.code;
  EXPECT_TRUE(Alive(phi));
  EXPECT_EQ(cfg->reusedPhiCount, 0u);
  EXPECT_EQ(reader->GetParm(1), phi);
}

// main: m -> q1 -> r1 -> q2 -> r2 -> exit; the subroutine reads the value
// the main program gives t before each call.
struct SsaBuildSubroutine : SsaFixture {
  void SetUp() override {
    SsaFixture::SetUp();
    m = Main();
    r1 = Main();
    r2 = Main();
    SubrExitBlock* x = nullptr;
    s = Subroutine(exit, &x);
    body = In(s);
    cfg->Append(*x);
    sx = x;
    Chain({s, body, x});
    Chain({entry, m});
    q1 = Call(m, s, r1);
    q2 = Call(r1, s, r2);
    Edge(r2, exit);
  }
  Block* m = nullptr;
  Block* r1 = nullptr;
  Block* r2 = nullptr;
  SubrEntryBlock* s = nullptr;
  SubrExitBlock* sx = nullptr;
  Block* body = nullptr;
  CallBlock* q1 = nullptr;
  CallBlock* q2 = nullptr;
};

TEST_F(SsaBuildSubroutine, ABodyCalledTwiceIsWalkedOnceAndFillsItsEntryPhi) {
  VRegInfo* t = Temp(1);
  IRInst* first = Value(m, t);
  IRInst* second = Value(r1, t);
  IRInst* inBody = Add(body, Temp(2), t, t);
  IRInst* after = Add(r2, Temp(3), t, t);
  NonLocal({t});
  ASSERT_FALSE(Build().jumped);
  int numbered = 0;
  for (IRInst* i : log.numbered) numbered += i == inBody;
  EXPECT_EQ(numbered, 1);
  // The body reads t through an entry phi, one operand per call. (The
  // destination's previous value comes in through another one.)
  std::vector<IRInst*> phis;
  for (IRInst* p : Phis(s))
    if (p->operands[0].reg == t) phis.push_back(p);
  ASSERT_EQ(phis.size(), 1u);
  EXPECT_EQ(inBody->GetParm(1), phis[0]);
  EXPECT_EQ(phis[0]->numInputs, 2);
  EXPECT_EQ(phis[0]->GetParm(1), first);
  EXPECT_EQ(phis[0]->GetParm(2), second);
  EXPECT_EQ(phis[0]->operands[0].regNum, static_cast<int32_t>(phis[0]->id));
  // After the second call t is what the main program gave it last.
  EXPECT_EQ(after->GetParm(1), second);
  EXPECT_EQ(Check(), "");
}

TEST_F(SsaBuildSubroutine, ACallTheCalleeDoesNotListFails) {
  VRegInfo* t = Temp(1);
  Literal(m, t, 1.0f);
  Add(body, Temp(2), t, t);
  NonLocal({t});
  // The second call is missing from the callee's callers.
  s->callers->Remove(1);
  vxtest::JumpResult r = Build();
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultInternal);
}

TEST_F(SsaBuildRename, TheWalkSetsTheSsaBitsAndRaisesTheUseBase) {
  Block* a = Main();
  Chain({entry, a, exit});
  Literal(a, Temp(1), 1.0f);
  NonLocal({});
  const int64_t base = cfg->useCountBase;
  const int64_t ids = compiler->instIdCounter;
  ASSERT_FALSE(Build().jumped);
  EXPECT_TRUE(cfg->flags & kCfgInSsaForm);
  EXPECT_TRUE(cfg->flags & kCfgSsaForm);
  EXPECT_EQ(cfg->useCountBase - base, 5 * ids);
}

// The walk leaves the graph in its canonical shape: two plain blocks in a
// line become one, the second one's instructions after the first one's.
TEST_F(SsaBuildRename, TheWalkEndsWithTheCanonicalShape) {
  Block* a = Main();
  Block* b = Main();
  Chain({entry, a, b, exit});
  IRInst* first = Literal(a, Temp(1), 1.0f);
  IRInst* second = Add(b, Temp(2), Temp(1), Temp(1));
  NonLocal({});
  ASSERT_FALSE(Build().jumped);
  Block* kept = first->block;
  EXPECT_EQ(second->block, kept);
  ASSERT_EQ(entry->NumSuccessors(), 1u);
  EXPECT_EQ(entry->GetSuccessor(0), kept);
  ASSERT_EQ(kept->NumSuccessors(), 1u);
  EXPECT_EQ(kept->GetSuccessor(0), exit);
  EXPECT_EQ(Check(), "");
}

// Blocks marked by earlier walks with any stamp are renamed all the same:
// the walk marks blocks with a fresh visit stamp.
TEST_F(SsaBuildRename, EarlierBlockMarksDoNotHideBlocks) {
  Block* a = Main();
  Chain({entry, a, exit});
  IRInst* def = Literal(a, Temp(1), 1.0f);
  NonLocal({});
  // Dominators mark the blocks with stamp 43, which is also the next walk
  // number.
  cfg->visitStamp = 42;
  cfg->walkNumber = 42;
  for (Block* b : {static_cast<Block*>(entry), a, static_cast<Block*>(exit)}) b->visitMark = 42;
  ASSERT_FALSE(Build().jumped);
  EXPECT_EQ(def->operands[0].regNum, static_cast<int32_t>(def->id));
  EXPECT_EQ(cfg->walkNumber, 43);
  EXPECT_EQ(Check(), "");
}

// The load flag: set exactly when an operand is defined by a constant-buffer
// or scratch load.
TEST_F(SsaBuildRename, TheLoadFlagFollowsOperandsOfLoads) {
  for (bool load : {true, false}) {
    Fresh();
    Block* a = Main();
    Chain({entry, a, exit});
    VRegInfo* v = Temp(1);
    VRegInfo* addr = Temp(2);
    Literal(a, addr, 1.0f);
    IRInst* producer = load ? Op(a, O::IrCbLoad, v, {addr, addr}) : Add(a, v, addr, addr);
    ASSERT_EQ(producer->opInfo->opKind >= 41 && producer->opInfo->opKind <= 43, load);
    Add(a, Temp(3), v, v);
    NonLocal({});
    ASSERT_FALSE(Build().jumped);
    EXPECT_EQ(cfg->hasScratchLoads, load ? 1 : 0);
  }
}

}  // namespace

namespace {

// Values that cross calls: a copy inside a body of a value from the main
// program stays a copy, and after a second call in one arm of an if the other
// arm still sees the values of the first call.
struct SsaBuildCallValues : SsaFixture {
  SubrEntryBlock* Body(Block** body) {
    SubrExitBlock* x = nullptr;
    SubrEntryBlock* s = Subroutine(exit, &x);
    *body = In(s);
    cfg->Append(*x);
    Chain({s, *body, x});
    return s;
  }
};

TEST_F(SsaBuildCallValues, ACopyOfAValueOfTheCallerStaysInTheBody) {
  Block* m = Main();
  Block* back = Main();
  Block* body = nullptr;
  SubrEntryBlock* s = Body(&body);
  Chain({entry, m});
  Call(m, s, back);
  Edge(back, exit);
  VRegInfo* mem = Reg(O::kRegMEM, 0);
  VRegInfo* t = Temp(1);
  Literal(m, mem, 1.0f);
  IRInst* copy = Mov(body, t, mem);
  IRInst* reader = Add(body, Temp(2), t, t);
  NonLocal({t});
  ASSERT_FALSE(Build().jumped);
  EXPECT_TRUE(Alive(copy));
  EXPECT_EQ(reader->GetParm(1), copy);
  EXPECT_EQ(Check(), "");
}

// entry -> q1 -> r1 -> h; h -> a -> q2 -> ra -> j; h -> b -> j -> exit. The
// body defines t; b reads it. (Without option flag 11 the body's write does
// not ask for t's previous value, so nothing reads t between the calls.)
TEST_F(SsaBuildCallValues, TheOtherArmSeesTheValuesOfTheFirstCall) {
  compiler->ResetOptFlag(11);
  Block* r1 = Main();
  Block* h = Main();
  Block* a = Main();
  Block* ra = Main();
  Block* b = Main();
  Block* j = Main();
  Block* body = nullptr;
  SubrEntryBlock* s = Body(&body);
  Call(entry, s, r1);
  Chain({r1, h, a});
  Call(a, s, ra);
  Chain({ra, j, exit});
  Chain({h, b, j});
  VRegInfo* t = Temp(1);
  Literal(body, t, 1.0f);
  IRInst* reader = Add(b, Temp(2), t, t);
  NonLocal({t});
  ASSERT_FALSE(Build().jumped);
  IRInst* d = reader->GetParm(1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->opInfo->opcode, static_cast<uint32_t>(O::IrCalleeDef));
  EXPECT_EQ(d->block, r1);
  EXPECT_EQ(Check(), "");
}

}  // namespace
