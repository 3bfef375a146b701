// SSA construction in a whole compile: the pass table's buildSSA entry runs
// it between the initial input and instruction splitting. The IL translation
// is replaced by a fixed pixel-shader graph: an if/else assigning a temporary,
// a loop accumulating it, and a colour export of the result. The end of the
// initial input gives every block its scope and finds the non-local values.
#include "backend/ir/cfg_pass_hooks.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler_external.h"
#include "backend/opt/ssa/vn_fold_hooks.h"
#include "backend/target/zentho.h"
#include "sc_interface.h"
#include "tests/backend_ssa/reshape_fixture.h"
#include "tests/backend_ssa/ssa_fixture.h"
#include "tests/support/pass_table_compile.h"
#include "tests/support/graph_emit.h"
#include "backend/ir/inst_toolbox.h"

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

using vxtest::Emit;
using vxtest::Literal;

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
  CfgPassHooks cfgHooks = DefaultCfgPassHooks();
  cfgHooks.il2ir = &FixedGraph;
  CompilePasses passes = DefaultCompilePasses();
  passes.splitInstructions = &AtSplit;
  g_seen = {};
  const vxtest::PassTableCompile run = vxtest::CompileEmptyPixelShader(fake, passes, &cfgHooks);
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


// Value numbering inside a whole compile: a product computed in the first
// block and again in a then block reaches instruction splitting once.
namespace vnwiring {

namespace O = OpTables;

struct Seen {
  bool called = false;
  int multiplies = 0;
  uint32_t reused = 0;
  uint32_t copies = 0;
};
Seen g_seen;
int g_moveRequests = 0;

// first -> {t, e} -> f -> exit; first: p = a * b; t: q = a * b; f: colour = p.
void ProductTwice(CFG* cfg, ILInstIterator&) {
  Compiler* c = cfg->compiler;
  Arena* ir = c->arenas[Compiler::kIRArena];
  auto block = [&] {
    Block* b = new (ir) Block(c);
    cfg->InsertBefore(*cfg->exitBlock, *b);
    return b;
  };
  Block* first = block();
  Block* t = block();
  Block* e = block();
  Block* f = block();
  auto edge = [](Block* a, Block* b) { Block::MakePredAndSuccEdge(a, b); };
  edge(cfg->entryBlock, first);
  edge(first, t);
  edge(first, e);
  edge(t, f);
  edge(e, f);
  edge(f, cfg->exitBlock);
  VRegTable* regs = cfg->vregTable;
  VRegInfo* a = regs->FindOrCreate(O::kRegR, 1, 0);
  VRegInfo* b = regs->FindOrCreate(O::kRegR, 2, 0);
  Literal(cfg, first, a, 3.0f);
  Emit(cfg, first, O::IrAddFloat, b, {a, a});
  Emit(cfg, first, O::IrMulFloat, regs->FindOrCreate(O::kRegR, 3, 0), {a, b});
  Emit(cfg, t, O::IrMulFloat, regs->FindOrCreate(O::kRegR, 4, 0), {a, b});
  Emit(cfg, f, O::IrMovFloat, regs->FindOrCreate(O::kRegEC, 0, 0), {regs->FindOrCreate(O::kRegR, 3, 0)});
}

void AtSplit(CFG* cfg) {
  g_seen.called = true;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      g_seen.multiplies += i->opInfo->opcode == static_cast<uint32_t>(O::IrMulFloat);
    }
  }
  g_seen.reused = cfg->reusedResultCount;
  g_seen.copies = cfg->operationCopyCount + cfg->resultCopyCount + cfg->shuffledCopyCount;
}

TEST(ValueNumberWiring, AProductComputedTwiceReachesSplittingOnce) {
  for (bool testMode : {false, true}) {
    vxtest::FakeClient fake;
    _SC_SC2CLIENT_INTERFACE client = vxtest::ClientOf(fake, SC_TARGET_ZENTHO);
    _SC_CLIENT2SC_CAPS caps = {};
    CompilerExternal* handle = SCCreate(&client, &caps);
    ASSERT_NE(handle, nullptr);
    CfgPassHooks cfgHooks = DefaultCfgPassHooks();
    cfgHooks.il2ir = &ProductTwice;
    SetCfgPassHooks(&cfgHooks);
    CompilePasses passes = DefaultCompilePasses();
    passes.splitInstructions = &AtSplit;
    SetCompilePasses(&passes);
    VnFoldHooks fold = DefaultVnFoldHooks();
    fold.convertToMov = [](CurrentValue*, IRInst*, SwizzleOrMaskInfo const&, bool) -> IRInst* {
      ++g_moveRequests;
      return nullptr;
    };
    SetVnFoldHooks(&fold);
    g_seen = {};
    g_moveRequests = 0;
    const uint32_t il[3] = {1, IL_SHADER_PIXEL << 16 | 0x200, IL_OP_END};
    _SC_SRCSHADER src = {};
    src.ilStream = il;
    src.ilSize = 3;
    // SC option 25 turns folding off, and with it the copies.
    if (testMode) src.u32SCOptions[0] |= 1u << 25;
    auto record = std::make_unique<_SC_ZENTHOVSHWSHADER>();
    const uint32_t result = SCCompileShader(handle, &src, &record->common);
    SetVnFoldHooks(nullptr);
    SetCompilePasses(nullptr);
    SetCfgPassHooks(nullptr);
    EXPECT_EQ(SCDestroy(handle), 0u);
    EXPECT_EQ(result, 0u) << testMode;
    ASSERT_TRUE(g_seen.called) << testMode;
    EXPECT_EQ(g_seen.multiplies, 1) << testMode;
    EXPECT_EQ(g_seen.reused, 1u) << testMode;
    EXPECT_EQ(g_seen.copies, 0u) << testMode;
    if (testMode) {
      EXPECT_EQ(g_moveRequests, 0);
    }
  }
}

}  // namespace vnwiring

// The reshaping passes and the way out of SSA in the same compile: dead-code
// elimination (step 14) finds the use lists that dependence reduction built,
// and register allocation finds the phi copies at the ends of the join
// blocks' predecessors.
struct ReshapeSeen {
  int deadCodeCalls = 0;
  uint32_t deadCodeFlags = 0;
  std::string useLists = "not checked";
  int allocations = 0;
  uint32_t allocFlags = 0;
  int joins = 0;        // phis of join blocks, all checked
  int copies = 0;       // phi copies in the graph
  std::string misplaced;  // phi operands not read from a copy at their predecessor's end
};
ReshapeSeen g_reshape;

// Each live phi of a join block reads, on the edge from predecessor k, a phi
// copy among the copies that close block k.
void CheckPhiCopies(CFG* cfg) {
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      g_reshape.copies += (static_cast<IRInst*>(static_cast<DListNode*>(p))->flags & kInstPhiCopy) != 0;
    }
    if (b->predecessors->Count() < 2) continue;
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* phi = static_cast<IRInst*>(static_cast<DListNode*>(p));
      if (!reshapetest::IsAlive(phi) || phi->opInfo->opcode != static_cast<uint32_t>(O::IrPhi)) continue;
      ++g_reshape.joins;
      for (uint32_t k = 0; k < b->predecessors->Count(); ++k) {
        Block* pred = (*b->predecessors)[k];
        IRInst* m = phi->GetParm(static_cast<int>(k) + 1);
        bool closing = false;
        // Walk back from pred's end over its phi copies.
        for (DListLink* q = pred->exitInst->prev; q != pred->entryInst; q = q->prev) {
          IRInst* c = static_cast<IRInst*>(static_cast<DListNode*>(q));
          if ((c->flags & kInstPhiCopy) == 0) break;
          closing |= c == m;
        }
        if (!closing) g_reshape.misplaced += "phi " + std::to_string(phi->id) + " edge " + std::to_string(k) + "; ";
      }
    }
  }
}

// The Zentho target, recording what register allocation receives instead of
// allocating. It shares the tables of the target it stands in for.
struct CopyCheckingTarget : Zentho {
  CopyCheckingTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
    std::memcpy(capabilityMask, real->capabilityMask, sizeof capabilityMask);
  }
  void GlobalRegisterAllocation(CFG* cfg, Compiler*) override {
    ++g_reshape.allocations;
    g_reshape.allocFlags = cfg->flags;
    CheckPhiCopies(cfg);
  }
};

// The test target stands in for the pixel target of the handle's chip for
// one compile.
alignas(CopyCheckingTarget) unsigned char g_targetStorage[sizeof(CopyCheckingTarget)];
HwLimits* g_realTarget = nullptr;

void InstallCopyCheckingTarget(CompilerExternal* handle) {
  Compiler* c = handle->compiler;
  g_realTarget = c->targetChip->pixelTarget;
  CopyCheckingTarget* t = new (g_targetStorage) CopyCheckingTarget(c, g_realTarget);
  c->targetChip->pixelTarget = t;
  c->target = t;
}
void RemoveCopyCheckingTarget(CompilerExternal* handle) {
  Compiler* c = handle->compiler;
  CopyCheckingTarget* t = reinterpret_cast<CopyCheckingTarget*>(g_targetStorage);
  c->targetChip->pixelTarget = g_realTarget;
  c->target = g_realTarget;
  t->opTable = nullptr;  // the real target's
  t->expansionTable = nullptr;
}

TEST(SsaReshapeWiring, DeadCodeFindsTheUseListsAndAllocationFindsThePhiCopies) {
  vxtest::FakeClient fake;
  CfgPassHooks cfgHooks = DefaultCfgPassHooks();
  cfgHooks.il2ir = &FixedGraph;
  CompilePasses passes = DefaultCompilePasses();
  passes.eliminateDeadCode = [](CFG* cfg, bool) {
    // Called at step 14, and again after the second dependence reduction.
    if (g_reshape.deadCodeCalls++ != 0) return;
    g_reshape.deadCodeFlags = cfg->flags;
    g_reshape.useLists = reshapetest::CheckUseLists(cfg);
  };
  vxtest::CompileHooks hooks;
  hooks.afterCreate = &InstallCopyCheckingTarget;
  hooks.beforeDestroy = &RemoveCopyCheckingTarget;
  g_reshape = {};
  const vxtest::PassTableCompile run = vxtest::CompileEmptyShader(fake, IL_SHADER_PIXEL, passes, &cfgHooks, &hooks);
  ASSERT_TRUE(run.created);
  EXPECT_EQ(run.destroyed, 0u);
  EXPECT_EQ(run.result, 0u);
  ASSERT_GE(g_reshape.deadCodeCalls, 1);
  EXPECT_NE(g_reshape.deadCodeFlags & kCfgUseLists, 0u);
  EXPECT_EQ(g_reshape.useLists, "");
  ASSERT_EQ(g_reshape.allocations, 1);
  EXPECT_NE(g_reshape.allocFlags & kCfgPhisReplaced, 0u);
  EXPECT_EQ(g_reshape.allocFlags & kCfgInSsaForm, 0u);
  // The footer's phi and the loop header's phi, each with a copy on both
  // edges. Channel splitting leaves three more phis at each join that write
  // no channel; the dead-code elimination closing the rewrite phase removes
  // them.
  EXPECT_EQ(g_reshape.joins, 2);
  EXPECT_EQ(g_reshape.copies, 4);
  EXPECT_EQ(g_reshape.misplaced, "");
}

// Inference inside a whole compile: if (x == 0) { y = x + 1 } else
// { y = 2 }; colour = y. The then block knows x is 0, so folding makes the
// add a constant 1.0; with x != 0 it knows only that x is non-zero and the
// add stays.
namespace inferwiring {

struct Seen {
  bool called = false;
  int addsInThen = -1;
  int constantOneWrites = 0;
};
Seen g_seen;
OpTables::RelOp g_relation = OpTables::RelOpEqual;
Block* g_then = nullptr;

void IfOnX(CFG* cfg, ILInstIterator&) {
  Compiler* c = cfg->compiler;
  Arena* ir = c->arenas[Compiler::kIRArena];
  auto add = [&](Block* b) {
    cfg->InsertBefore(*cfg->exitBlock, *b);
    return b;
  };
  Block* first = add(new (ir) Block(c));
  IfHeader* h = static_cast<IfHeader*>(add(new (ir) IfHeader(c, false)));
  Block* t = add(new (ir) Block(c));
  Block* e = add(new (ir) Block(c));
  IfFooter* f = static_cast<IfFooter*>(add(new (ir) IfFooter(c)));
  h->thenBlock = t;
  h->elseBlock = e;
  h->footer = f;
  f->header = h;
  auto edge = [](Block* a, Block* b) { Block::MakePredAndSuccEdge(a, b); };
  edge(cfg->entryBlock, first);
  edge(first, h);
  edge(h, t);
  edge(h, e);
  edge(t, f);
  edge(e, f);
  edge(f, cfg->exitBlock);
  VRegTable* regs = cfg->vregTable;
  VRegInfo* x = regs->FindOrCreate(O::kRegR, 1, 0);
  VRegInfo* one = regs->FindOrCreate(O::kRegR, 2, 0);
  VRegInfo* y = regs->FindOrCreate(O::kRegR, 3, 0);
  // x: a value numbering cannot know (a load of an item of its own).
  IRInst* load = new (ir) IRInst(O::IrLoad, c);
  load->kindData[0] = 0x1234;
  load->SetOperandWithVReg(0, x);
  cfg->BUAndDAppendValidate(load, first);
  IRInst* cmp = new (ir) IRInst(O::IrCmp1D, c);
  SetRelOp(cmp, g_relation);
  cmp->SetOperandWithVReg(1, x);
  cmp->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0u);
  cfg->BUAndDAppendValidate(cmp, h);
  h->condition = cmp;
  Literal(cfg, t, one, 1.0f);
  IRInst* sum = Emit(cfg, t, O::IrAddFloat, y, {x, one});
  sum->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0u);
  Literal(cfg, e, y, 2.0f);
  Emit(cfg, f, O::IrMovFloat, regs->FindOrCreate(O::kRegEC, 0, 0), {y});
  g_then = t;
}

void AtSplit(CFG* cfg) {
  g_seen.called = true;
  g_seen.addsInThen = 0;
  for (DListLink* p = g_then->entryInst->next; p != g_then->exitInst; p = p->next) {
    IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
    if ((i->flags & kInstAlive) == 0) continue;
    g_seen.addsInThen += i->opInfo->opcode == static_cast<uint32_t>(O::IrAddFloat);
  }
  (void)cfg;
}

TEST(InferenceWiring, TheThenBlockOfXEqualZeroFoldsTheAdd) {
  struct Case {
    OpTables::RelOp relation;
    int adds;
  };
  for (const Case& k : {Case{OpTables::RelOpEqual, 0}, Case{OpTables::RelOpNotEqual, 1}}) {
    vxtest::FakeClient fake;
    CfgPassHooks cfgHooks = DefaultCfgPassHooks();
    cfgHooks.il2ir = &IfOnX;
    CompilePasses passes = DefaultCompilePasses();
    passes.splitInstructions = &AtSplit;
    g_seen = {};
    g_relation = k.relation;
    const vxtest::PassTableCompile run = vxtest::CompileEmptyPixelShader(fake, passes, &cfgHooks);
    ASSERT_TRUE(run.created) << k.relation;
    // What the later passes make of the hand-made load is not this test's
    // concern: the graph is read at instruction splitting.
    ASSERT_TRUE(g_seen.called) << k.relation;
    EXPECT_EQ(g_seen.addsInThen, k.adds) << k.relation;
  }
}

}  // namespace inferwiring

}  // namespace
