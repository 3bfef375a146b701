// Control-flow optimisation in a whole compile: the initial input lowers the
// returns and inlines the calls before SSA construction sees the graph, and
// the compile sequence canonicalises through its pass table.
#include "cfg_opt_fixture.h"
#include "support/pass_table_compile.h"

namespace cfgopt {
namespace {

IRInst* g_write = nullptr;

// main: call f. f: if (c) return; write.
void BuildMainCallingF(CFG* cfg, ILInstIterator&) {
  vxtest::CfgBuilder b(cfg);
  b.Start();
  SubrEntryBlock* f = b.Subroutine(1);
  b.Call(f);
  b.EndMain();
  b.BeginSubroutine(f);
  b.Write(3);
  b.If();
  b.Return(1);
  b.EndIf();
  g_write = b.Write(7);
  b.EndSubroutine(f);
  cfg->flags |= kCfgILTranslated;
}

struct Seen {
  bool called = false;
  int calls = 0, entries = 0, exits = 0, returns = 0;
  float lastButOne = -1, last = -1;
  bool writeGuarded = false;
  bool flagSetAndCleared = false;
};
Seen g_seen;

void Record(CFG* cfg) {
  g_seen.called = true;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    g_seen.calls += b->IsCall();
    g_seen.entries += b->IsSubrEntry();
    g_seen.exits += b->IsSubrExit();
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      auto* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      g_seen.returns += i->opInfo->opcode == OpTables::IrDynamicReturn;
    }
  }
  Block* e = cfg->entryBlock;
  IRInst* last = CfgOptFixture::Last(e);
  IRInst* lastButOne = last != nullptr ? static_cast<IRInst*>(static_cast<DListNode*>(last->prev)) : nullptr;
  if (last != nullptr) g_seen.last = CfgOptFixture::LiteralOf(last);
  if (lastButOne != nullptr && lastButOne != e->entryInst) g_seen.lastButOne = CfgOptFixture::LiteralOf(lastButOne);
  // The write sits on the then side of an if that tests the flag, which the
  // return's place sets from the true constant and f's first block clears.
  bool side = false;
  IfHeader* h = FindEnclosingIfHeaderAndPath(g_write->block, &side);
  if (h == nullptr || h->condition == nullptr || !side) return;
  IRInst* c = h->condition;
  g_seen.writeGuarded = c->opInfo->opcode == OpTables::IrCmp1D && GetRelOp(c) == OpTables::RelOpIntEqual;
  VRegInfo* flag = c->GetOperand(1)->reg;
  int sets = 0;
  for (uint32_t i = 0; i < flag->defs->Count(); ++i) {
    IRInst* d = (*flag->defs)[i];
    sets += d->GetOperand(1)->reg == last->operands[0].reg || d->GetOperand(1)->reg == lastButOne->operands[0].reg;
  }
  g_seen.flagSetAndCleared = flag->defs->Count() == 2 && sets == 2;
}

// What SSA construction is handed, recorded before the compile goes on as
// usual.
void RecordGraph(CFG* cfg) {
  Record(cfg);
  DefaultCompilePasses().buildSSA(cfg);
}

TEST(CfgWiring, InitialInputLowersReturnsAndInlinesBeforeSSA) {
  vxtest::FakeClient fake;
  CfgPassHooks cfgHooks = DefaultCfgPassHooks();
  cfgHooks.il2ir = &BuildMainCallingF;
  CompilePasses passes = DefaultCompilePasses();
  passes.buildSSA = &RecordGraph;
  // The lowered return leaves an if on the flag test "flag == 0" with the
  // integer relation, for which the Zentho assembler has no predicate set
  // (it ends the compile with 13): this test is about the graph before SSA
  // construction, so the assembly is stepped over.
  passes.assemble = [](CFG* cfg, uint32_t& size, int) {
    size = 0;
    RetryAfterSuccessfulAssembly(cfg->compiler);
  };
  g_seen = {};
  const vxtest::PassTableCompile run = vxtest::CompileEmptyPixelShader(fake, passes, &cfgHooks);
  ASSERT_TRUE(run.created);
  EXPECT_EQ(run.result, 0u);
  ASSERT_TRUE(g_seen.called);
  EXPECT_EQ(g_seen.calls, 0);
  EXPECT_EQ(g_seen.entries, 0);
  EXPECT_EQ(g_seen.exits, 0);
  EXPECT_EQ(g_seen.returns, 0);
  EXPECT_EQ(g_seen.lastButOne, 0.0f);
  EXPECT_EQ(g_seen.last, 1.0f);
  EXPECT_TRUE(g_seen.writeGuarded);
  EXPECT_TRUE(g_seen.flagSetAndCleared);
  EXPECT_EQ(run.destroyed, 0u);
  EXPECT_EQ(fake.allocations(), fake.frees());
}

// ---- unrolling in a whole compile: REP n around one add ----

int g_trips = 0;
struct UnrollSeen {
  int attempts = 0;
  int loops[2] = {-1, -1};  // loop headers SSA construction sees, per attempt
  int adds[2] = {-1, -1};
  int budget[2] = {-1, -1};
};
UnrollSeen g_unroll;

void BuildRepAroundAdd(CFG* cfg, ILInstIterator&) {
  vxtest::CfgBuilder b(cfg);
  b.Start();
  b.Rep(g_trips);
  Compiler* c = cfg->compiler;
  IRInst* add = new (c->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrAdd, c);
  add->SetOperandWithVReg(0, b.Temp(2));
  add->operands[0].swizzle = SwizzleOrMaskInfo(0u);
  add->SetOperandWithVReg(1, b.Temp(1));
  add->SetOperandWithVReg(2, b.Temp(1));
  cfg->BUAndDAppendValidate(add, b.current());
  b.EndLoop();
  b.EndMain();
  cfg->flags |= kCfgILTranslated;
}

void RecordLoops(CFG* cfg) {
  int a = g_unroll.attempts < 2 ? g_unroll.attempts : 1;
  int loops = 0, adds = 0;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    loops += b->IsLoopHeader() || b->IsLoopFooter() || b->IsPostLoopFooter();
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      auto* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      adds += (i->flags & kInstAlive) != 0 && i->opInfo->opcode == OpTables::IrAdd;
    }
  }
  g_unroll.loops[a] = loops;
  g_unroll.adds[a] = adds;
  g_unroll.budget[a] = cfg->compiler->retry.unrollBudget;
  DefaultCompilePasses().buildSSA(cfg);
}

// The first attempt does not fit (code 4); the second assembles.
void FailFirstAssembly(CFG* cfg, uint32_t& size, int) {
  size = 0;
  if (g_unroll.attempts++ == 0) cfg->compiler->Error(kResultDoesNotFit);
  RetryAfterSuccessfulAssembly(cfg->compiler);
}

TEST(CfgWiring, InitialInputUnrollsRepeatLoops) {
  struct Case {
    int trips;
    int loops0, adds0;  // first attempt
    int loops1;         // second attempt, -1 when there is none
  };
  const Case cases[] = {
      // Unrolled on the first attempt; the retry after code 4 switches
      // unrolling off (budget 0) and the loop stays.
      {3, 0, 3, 3},
      // A million copies are refused: the loop stays from the start.
      {1000000, 3, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trips);
    vxtest::FakeClient fake;
    CfgPassHooks cfgHooks = DefaultCfgPassHooks();
    cfgHooks.il2ir = &BuildRepAroundAdd;
    CompilePasses passes = DefaultCompilePasses();
    passes.buildSSA = &RecordLoops;
    passes.assemble = &FailFirstAssembly;
    g_trips = c.trips;
    g_unroll = {};
    // The repeat loop's count takes an integer constant register.
    vxtest::CompileHooks hooks;
    hooks.prepareSource = [](_SC_SRCSHADER* src) {
      for (uint32_t& w : src->iConstantsAvailable) w = ~0u;
    };
    const vxtest::PassTableCompile run =
        vxtest::CompileEmptyShader(fake, IL_SHADER_PIXEL, passes, &cfgHooks, &hooks);
    ASSERT_TRUE(run.created);
    EXPECT_EQ(run.result, 0u);
    EXPECT_EQ(g_unroll.loops[0], c.loops0);
    EXPECT_EQ(g_unroll.adds[0], c.adds0);
    EXPECT_EQ(g_unroll.loops[1], c.loops1);
    EXPECT_EQ(g_unroll.budget[1], 0);
    EXPECT_EQ(fake.allocations(), fake.frees());
  }
}

// The sequence's canonicalisation entry works on the whole main program.
struct CfgWiringPasses : CfgOptFixture {};

TEST_F(CfgWiringPasses, CanonicalizeEntryOfThePassTableRunsFromEntryToExit) {
  IfHeader* h1;
  IfHeader* h2;
  Build([&] {
    h1 = g->If();
    g->EndIf();
    h2 = g->If();
    g->EndIf();
    g->EndMain();
  });
  // The plain block between the two ifs goes; the footer then leads straight
  // into the next header, and the sequence's entry gives it a pad again.
  Block* between = SuccessorAt(h1->footer, 0);
  ASSERT_TRUE(between->IsSimple());
  ASSERT_EQ(SuccessorAt(between, 0), h2);
  Build([&] { between->SpliceCleanly(h1->footer, h2); });
  ASSERT_NE(Check(true), "");
  ASSERT_FALSE(Run([this] { cfg->GetDfOrder(); }).jumped);
  Build([this] { DefaultCompilePasses().canonicalizeGraph(cfg); });
  EXPECT_EQ(Check(true), "");
  EXPECT_TRUE(SuccessorAt(h1->footer, 0)->IsSimple());
  EXPECT_EQ(cfg->dfOrder, nullptr);
  ASSERT_FALSE(Run([this] { cfg->GetDfOrder(); }).jumped);
  DefaultCompilePasses().invalidateBlockOrders(cfg);
  EXPECT_EQ(cfg->dfOrder, nullptr);
}

}  // namespace
}  // namespace cfgopt
