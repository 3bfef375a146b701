// SSA construction in a whole compile: the pass table's buildSSA entry runs
// it between the initial input and instruction splitting. The IL translation
// is replaced by a fixed pixel-shader graph: an if/else assigning a temporary,
// a loop accumulating it, and a colour export of the result. The end of the
// initial input gives every block its scope and finds the non-local values.
#include "backend/ir/cfg_pending.h"
#include "backend/ir/compile_passes.h"
#include "tests/backend_ssa/ssa_fixture.h"
#include "tests/support/pass_table_compile.h"

namespace {

namespace O = OpTables;

struct Seen {
  bool called = false;
  uint32_t flags = 0;
  int footerPhis = 0;
  int headerPhis = 0;
  int inputs = 0;
  int badInputs = 0;
  size_t scratchBytes = 1;
  std::string ssa = "not checked";
};
Seen g_seen;
Block* g_footer = nullptr;
Block* g_header = nullptr;

IRInst* Emit(CFG* cfg, Block* b, O::Op op, VRegInfo* dst, std::initializer_list<VRegInfo*> srcs) {
  IRInst* i = new (cfg->compiler->arenas[Compiler::kIRArena]) IRInst(op, cfg->compiler);
  int k = 1;
  for (VRegInfo* s : srcs) i->SetOperandWithVReg(k++, s);
  i->SetOperandWithVReg(0, dst);
  cfg->BUAndDAppendValidate(i, b);
  return i;
}
IRInst* Literal(CFG* cfg, Block* b, VRegInfo* dst, float v) {
  IRInst* i = new (cfg->compiler->arenas[Compiler::kIRArena]) IRInst(O::IrMovFloat, cfg->compiler);
  i->SetConstArg(cfg, 1, v, v, v, v);
  i->SetOperandWithVReg(0, dst);
  cfg->BUAndDAppendValidate(i, b);
  return i;
}

// entry -> h -> {t, e} -> f -> loop -> body -> loop; loop -> post -> exit.
void FixedGraph(CFG* cfg, ILInstIterator&) {
  Compiler* c = cfg->compiler;
  Arena* ir = c->arenas[Compiler::kIRArena];
  auto block = [&] {
    Block* b = new (ir) Block(c);
    cfg->InsertBefore(*cfg->exitBlock, *b);
    return b;
  };
  Block* h = block();
  Block* t = block();
  Block* e = block();
  Block* f = block();
  Block* loop = block();
  Block* body = block();
  Block* post = block();
  auto edge = [](Block* a, Block* b) { Block::MakePredAndSuccEdge(a, b); };
  edge(cfg->entryBlock, h);
  edge(h, t);
  edge(h, e);
  edge(t, f);
  edge(e, f);
  edge(f, loop);
  edge(loop, body);
  edge(body, loop);
  edge(loop, post);
  edge(post, cfg->exitBlock);
  VRegTable* regs = cfg->vregTable;
  VRegInfo* x = regs->FindOrCreate(O::kRegR, 1, 0);
  VRegInfo* step = regs->FindOrCreate(O::kRegR, 2, 0);
  Literal(cfg, t, x, 1.0f);
  Literal(cfg, e, x, 2.0f);
  Literal(cfg, f, step, 0.5f);
  Emit(cfg, body, O::IrAddFloat, x, {x, step});
  Emit(cfg, post, O::IrMovFloat, regs->FindOrCreate(O::kRegEC, 0, 0), {x});
  g_footer = f;
  g_header = loop;
}

int PhiCount(Block* b) {
  int n = 0;
  for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
    n += static_cast<IRInst*>(static_cast<DListNode*>(p))->opInfo->opcode == static_cast<uint32_t>(O::IrPhi);
  }
  return n;
}

void AtSplit(CFG* cfg) {
  g_seen.called = true;
  g_seen.flags = cfg->flags;
  g_seen.footerPhis = PhiCount(g_footer);
  g_seen.headerPhis = PhiCount(g_header);
  Arena* scratch = cfg->compiler->arenas[Compiler::kScratchArena];
  g_seen.scratchBytes = scratch != nullptr ? scratch->Size() : 0;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      if (i->opInfo->opcode == static_cast<uint32_t>(O::IrPhi)) continue;
      for (int k = 1; k <= i->numInputs; ++k) {
        const IRInst::Operand* op = i->GetOperand(k);
        ++g_seen.inputs;
        g_seen.badInputs += op->regNum != -1 || op->regType != kNoRegType || op->reg != nullptr || op->parm == nullptr;
      }
    }
  }
  g_seen.ssa = vxtest::CheckSsa(cfg);
}

TEST(SsaBuildWiring, ACompileShowsTheGraphInSsaFormAtInstructionSplitting) {
  vxtest::FakeClient fake;
  CfgPendingPasses seams = DefaultCfgPendingPasses();
  seams.il2ir = &FixedGraph;
  CompilePasses passes = DefaultCompilePasses();
  passes.splitInstructions = &AtSplit;
  g_seen = {};
  const vxtest::PassTableCompile run = vxtest::CompileEmptyPixelShader(fake, passes, &seams);
  ASSERT_TRUE(run.created);
  EXPECT_EQ(run.destroyed, 0u);
  EXPECT_EQ(run.result, 0u);
  ASSERT_TRUE(g_seen.called);
  EXPECT_TRUE(g_seen.flags & kCfgInSsaForm);
  EXPECT_TRUE(g_seen.flags & kCfgSsaForm);
  EXPECT_EQ(g_seen.footerPhis, 1);
  EXPECT_EQ(g_seen.headerPhis, 1);
  EXPECT_GT(g_seen.inputs, 0);
  EXPECT_EQ(g_seen.badInputs, 0);
  EXPECT_EQ(g_seen.scratchBytes, 0u);
  EXPECT_EQ(g_seen.ssa, "");
}

}  // namespace
