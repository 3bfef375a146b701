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
  CfgPendingPasses seams = DefaultCfgPendingPasses();
  seams.il2ir = &BuildMainCallingF;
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
  const vxtest::PassTableCompile run = vxtest::CompileEmptyPixelShader(fake, passes, &seams);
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
