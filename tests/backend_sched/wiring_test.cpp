// The scheduler and invariance marking in a whole compile through the
// IL-level interface. The IL translation is replaced by a fixed graph: an if
// whose sides write the output (the position in a vertex shader, a colour in
// a pixel shader) from values computed there, and a value read in the block
// after the if, next to a multiply-add and an add of a constant register and
// a literal (which the hardware cannot read together). A recording
// final-barrier entry looks at the result; the scheduler's block entry and
// issue service record what each block held and which edges had latency 0.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backend/opt/ssa/vn_fold_hooks.h"
#include "backend/ir/cfg_pass_hooks.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/vreg_table.h"
#include "sc_interface.h"
#include "tests/backend_sched/sched_fixture.h"
#include "tests/support/graph_emit.h"
#include "tests/support/sched_blocks.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/target/zentho.h"

namespace {

namespace O = OpTables;

struct Seen {
  bool called = false;
  uint32_t cfgFlags = 0;
  int calleeDefs = 0;
  int missingWrittenChannels = 0;
  int invariant = 0;
  bool conditionInvariant = false;
  bool outputValuesInvariant = true;
  bool crossValueGlobal = false;
  // The block-local value is read by nothing and may be dropped as dead.
  bool localValueGlobal = false;
  // Blocks scheduled, and the first fault of their rebuilt shape.
  int blocksScheduled = 0;
  std::string blockFault;
  // The constant-and-literal add reads a legalisation move.
  bool constantAddMoved = false;
  // Per live instruction in block order: opcode, destination type and
  // number, and whether it issues with the next one.
  std::vector<uint32_t> layout;
};
Seen g_seen;
int g_kind = 0;
IfHeader* g_if = nullptr;
IRInst* g_constantAdd = nullptr;
vxtest::SchedRecord g_record;
std::map<const Block*, std::set<const IRInst*>> g_held;
std::set<const IRInst*> g_dead;

void RecordIssue(Scheduler* s, SchedNode* node) {
  g_record.Issued(node);
  DefaultSchedServicePasses().enableDepSuccessors(s, node);
}
void RecordDead(Scheduler* s, SchedNode* node) {
  g_dead.insert(node->inst);
  DefaultSchedServicePasses().skipDeadInst(s, node);
}
void RecordBlock(Scheduler* s, Block* b) {
  for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next)
    g_held[b].insert(static_cast<IRInst*>(static_cast<DListNode*>(p)));
  ++g_seen.blocksScheduled;
  s->ScheduleBlock(b);
}

// Every instruction the block held went back once, or was dropped as dead.
std::string CheckBlockKept(Block* b) {
  std::set<const IRInst*> after;
  for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next)
    if (!after.insert(static_cast<IRInst*>(static_cast<DListNode*>(p))).second) return "placed twice";
  for (const IRInst* i : g_held[b])
    if (!after.count(i) && !g_dead.count(i)) return "instruction " + std::to_string(i->id) + " lost";
  return {};
}

using vxtest::Emit;
using vxtest::Literal;

// entry -> h -> {t, e} -> f -> exit.
void FixedGraph(CFG* cfg, ILInstIterator&) {
  Compiler* c = cfg->compiler;
  Arena* ir = c->arenas[Compiler::kIRArena];
  auto block = [&](Block* b) {
    cfg->InsertBefore(*cfg->exitBlock, *b);
    return b;
  };
  IfHeader* h = static_cast<IfHeader*>(block(new (ir) IfHeader(c, false)));
  Block* t = block(new (ir) Block(c));
  Block* e = block(new (ir) Block(c));
  IfFooter* f = static_cast<IfFooter*>(block(new (ir) IfFooter(c)));
  h->thenBlock = t;
  h->elseBlock = e;
  h->footer = f;
  f->header = h;
  auto edge = [](Block* a, Block* b) { Block::MakePredAndSuccEdge(a, b); };
  edge(cfg->entryBlock, h);
  edge(h, t);
  edge(h, e);
  edge(t, f);
  edge(e, f);
  edge(f, cfg->exitBlock);
  VRegTable* regs = cfg->vregTable;
  VRegInfo* a = regs->FindOrCreate(O::kRegR, 1, 0);
  VRegInfo* bb = regs->FindOrCreate(O::kRegR, 2, 0);
  VRegInfo* cond = regs->FindOrCreate(O::kRegR, 3, 0);
  VRegInfo* x = regs->FindOrCreate(O::kRegR, 4, 0);
  VRegInfo* local = regs->FindOrCreate(O::kRegR, 5, 0);
  VRegInfo* out = g_kind == 0 ? regs->FindOrCreate(O::kRegEP, 0, 0) : regs->FindOrCreate(O::kRegEC, 0, 0);
  Literal(cfg, cfg->entryBlock, a, 1.0f);
  Literal(cfg, cfg->entryBlock, bb, 2.0f);
  Emit(cfg, h, O::IrAddFloat, x, {a, bb});
  h->condition = Emit(cfg, h, O::IrSetGEFloat, cond, {a, bb});
  // Two values read only inside their block; a constant register keeps
  // them from being folded.
  VRegInfo* uniform = regs->FindOrCreate(O::kRegC, 1, 0);
  VRegInfo* inBlock = regs->FindOrCreate(O::kRegR, 8, 0);
  VRegInfo* inBlock2 = regs->FindOrCreate(O::kRegR, 9, 0);
  Emit(cfg, t, O::IrMulFloat, inBlock, {x, uniform});
  Emit(cfg, t, O::IrAddFloat, inBlock2, {inBlock, uniform});
  Emit(cfg, t, O::IrMulFloat, out, {inBlock2, inBlock});
  Emit(cfg, e, O::IrAddFloat, out, {x, bb});
  Emit(cfg, f, O::IrMulFloat, local, {a, bb});
  VRegInfo* mad = regs->FindOrCreate(O::kRegR, 6, 0);
  VRegInfo* sum = regs->FindOrCreate(O::kRegR, 7, 0);
  VRegInfo* konst = regs->FindOrCreate(O::kRegC, 0, 0);
  Emit(cfg, f, O::IrMulAddFloat, mad, {a, bb, x});
  g_constantAdd = Emit(cfg, f, O::IrAddFloat, sum, {konst, a});
  g_constantAdd->SetConstArg(cfg, 2, 3.0f, 3.0f, 3.0f, 3.0f);
  g_if = h;
}

bool IsOutput(const IRInst* i) {
  const uint32_t t = i->operands[0].regType;
  return t == O::kRegEP || t == O::kRegEC;
}

void AtFinalBarrier(CFG* cfg) {
  g_seen.called = true;
  g_seen.cfgFlags = cfg->flags;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      if ((i->flags & kInstAlive) == 0) continue;
      g_seen.layout.insert(g_seen.layout.end(), {i->opInfo->opcode, i->operands[0].regType,
                                                 static_cast<uint32_t>(i->operands[0].regNum), i->flags & kInstGrouped});
      g_seen.calleeDefs += i->opInfo->opcode == static_cast<uint32_t>(O::IrCalleeDef);
      for (int c = 0; c < 4; ++c)
        g_seen.missingWrittenChannels += i->writtenChannels[c] != (i->operands[0].swizzle[c] != 1 ? 1 : 0);
      g_seen.invariant += (i->flags & kInstInvariant) != 0;
      // The values the outputs are computed from.
      if (IsOutput(i) && i->opInfo->opKind != 23) {
        for (int k = 1; k <= i->numInputs; ++k) {
          IRInst* d = i->GetParm(k);
          // Literals, and the allocation that export placement made after
          // the marking, are not computed values.
          if (d != nullptr && d->opInfo->opKind != kOpKindLoadConst && d->opInfo->opKind != 1 &&
              (d->flags & kInstInvariant) == 0)
            g_seen.outputValuesInvariant = false;
        }
      }
      if (i->opInfo->opcode == static_cast<uint32_t>(O::IrAddFloat) && b == g_if) {
        // x: read by both sides of the if.
        g_seen.crossValueGlobal = (i->flags & kInstGlobalValue) != 0;
      }
      if (i->opInfo->opcode == static_cast<uint32_t>(O::IrMulFloat) && b == g_if->footer && !IsOutput(i))
        g_seen.localValueGlobal = (i->flags & kInstGlobalValue) != 0;
    }
  }
  g_seen.conditionInvariant = g_if->condition != nullptr && (g_if->condition->flags & kInstInvariant) != 0;
  for (DListNode* n = cfg->blocks.First(); n != nullptr && g_seen.blockFault.empty(); n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    if (!g_held.count(b)) continue;
    g_seen.blockFault = CheckBlockKept(b);
    if (g_seen.blockFault.empty()) g_seen.blockFault = vxtest::CheckScheduledBlock(b, cfg->compiler, &g_record);
    if (g_seen.blockFault.empty()) g_seen.blockFault = vxtest::CheckPoolRegisters(cfg, b, Zentho::kTempLimit);
  }
  IRInst* moved = g_constantAdd != nullptr ? g_constantAdd->GetParm(1) : nullptr;
  g_seen.constantAddMoved = moved != nullptr && moved->operands[0].regType == O::kRegR &&
                            moved->opInfo->opKind == kOpKindMove;
}

// Seen by the phi-removal entry, right after scheduling: the allocatable
// values read only inside their block and those read elsewhere.
struct Registers {
  bool called = false;
  int localValues = 0;
  int localInPool = 0;  // bit 6 and a register below the pool size
  int crossValues = 0;
  int crossVirtual = 0;  // without bit 6
  int highestPool = -1;
  // Of availablePhysicals bits 0 .. 63: those free before scheduling that
  // it took, and whether afterwards 0 .. highestPool are taken and nothing
  // above was taken by it.
  bool before[64] = {};
  int physicalsCleared = 0;
  bool clearedUpToHighest = false;
  bool preassignedFlag = false;
};
Registers g_regs;

void AtPhiRemoval(CFG* cfg) {
  Registers& r = g_regs;
  r.called = true;
  std::map<const IRInst*, std::set<const Block*>> readers;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      for (int k = 1; k <= i->numInputs; ++k)
        if (IRInst* d = i->GetParm(k)) readers[d].insert(b);
    }
  }
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      if ((i->flags & kInstAlive) == 0 || !IsAllocatableValue(i) || !readers.count(i)) continue;
      const std::set<const Block*>& where = readers[i];
      // A phi's value comes from the blocks before it.
      const bool phi = i->opInfo->opcode == static_cast<uint32_t>(O::IrPhi);
      const bool local = !phi && where.size() == 1 && *where.begin() == b;
      const bool final = (i->flags & kInstFinalRegister) != 0;
      if (local) {
        ++r.localValues;
        if (final && i->operands[0].regNum >= 0 && i->operands[0].regNum < Zentho::kTempLimit) {
          ++r.localInPool;
          r.highestPool = std::max(r.highestPool, i->operands[0].regNum);
        }
      } else {
        ++r.crossValues;
        r.crossVirtual += !final;
      }
    }
  }
  bitset* avail = cfg->availablePhysicals;
  r.clearedUpToHighest = r.highestPool >= 0;
  for (int k = 0; avail != nullptr && k < Zentho::kTempLimit; ++k) {
    const bool taken = r.before[k] && !avail->Test(k);
    r.physicalsCleared += taken;
    if (k <= r.highestPool ? avail->Test(k) : taken) r.clearedUpToHighest = false;
  }
  r.preassignedFlag = (cfg->flags & kCfgPreassigned) != 0;
  DefaultCompilePasses().replacePhiNodesWithCopies(cfg);
}

void BeforeScheduling(CFG* cfg) {
  for (int k = 0; k < Zentho::kTempLimit; ++k)
    g_regs.before[k] = cfg->availablePhysicals != nullptr && cfg->availablePhysicals->Test(k);
  DefaultCompilePasses().scheduleInstructions(cfg);
}

uint32_t g_options1 = 0;  // the second SC option word of the next compile
// The service table the next compile starts from (null: the default one).
const SchedServicePasses* g_baseServices = nullptr;

void CompileKind(int kind) {
  g_regs = {};
  g_kind = kind;
  g_seen = {};
  g_record = {};
  g_held.clear();
  g_dead.clear();
  g_constantAdd = nullptr;
  SchedServicePasses services = g_baseServices != nullptr ? *g_baseServices : DefaultSchedServicePasses();
  services.enableDepSuccessors = &RecordIssue;
  services.skipDeadInst = &RecordDead;
  SetSchedServicePasses(&services);
  SchedPassHooks schedHooks = DefaultSchedPassHooks();
  schedHooks.scheduleBlock = &RecordBlock;
  SetSchedPassHooks(&schedHooks);
  vxtest::FakeClient fake;
  _SC_SC2CLIENT_INTERFACE client = vxtest::ClientOf(fake, SC_TARGET_ZENTHO);
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* handle = SCCreate(&client, &caps);
  ASSERT_NE(handle, nullptr);
  CfgPassHooks cfgHooks = DefaultCfgPassHooks();
  cfgHooks.il2ir = &FixedGraph;
  SetCfgPassHooks(&cfgHooks);
  CompilePasses passes = DefaultCompilePasses();
  passes.putFinalSyncBarrier = &AtFinalBarrier;
  passes.replacePhiNodesWithCopies = &AtPhiRemoval;
  passes.scheduleInstructions = &BeforeScheduling;
  // The fixed graph's values are constants nothing reads: folding and
  // dead-code elimination would leave none of the instructions looked at.
  // The rewrite phase ends with its own elimination, so here it only drops
  // the use lists.
  passes.eliminateDeadCode = [](CFG*, bool) {};
  passes.rewrite = [](CFG* cfg) { cfg->flags &= ~kCfgUseLists; };
  VnFoldHooks fold = DefaultVnFoldHooks();
  fold.transform = [](CurrentValue*) { return false; };
  SetVnFoldHooks(&fold);
  SetCompilePasses(&passes);
  const uint32_t il[3] = {1, static_cast<uint32_t>(kind == 0 ? IL_SHADER_VERTEX : IL_SHADER_PIXEL) << 16 | 0x200,
                          IL_OP_END};
  _SC_SRCSHADER src = {};
  src.ilStream = il;
  src.ilSize = 3;
  src.u32SCOptions[1] = g_options1;
  auto vs = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  auto ps = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  const uint32_t result = SCCompileShader(handle, &src, kind == 0 ? &vs->common : &ps->common);
  SetCompilePasses(nullptr);
  SetSchedPassHooks(nullptr);
  SetSchedServicePasses(nullptr);
  SetVnFoldHooks(nullptr);
  SetCfgPassHooks(nullptr);
  EXPECT_EQ(SCDestroy(handle), 0u);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(fake.liveBlocks(), 0u);
}

TEST(SchedCoreWiring, AVertexShaderMarksWhatDecidesItsPositionAndSchedules) {
  CompileKind(0);
  ASSERT_TRUE(g_seen.called);
  EXPECT_TRUE(g_seen.conditionInvariant);
  EXPECT_TRUE(g_seen.outputValuesInvariant);
  EXPECT_GT(g_seen.invariant, 0);
  EXPECT_EQ(g_seen.calleeDefs, 0);
  EXPECT_EQ(g_seen.missingWrittenChannels, 0);
  EXPECT_FALSE(g_seen.cfgFlags & kCfgAlphaResourcesMarked);
  EXPECT_TRUE(g_seen.crossValueGlobal);
  EXPECT_FALSE(g_seen.localValueGlobal);
}

// Both kinds: every block with instructions is rebuilt as sound issue groups
// and the constant-and-literal add was legalised before scheduling.
TEST(SchedBlockCompile, EveryBlockLeavesTheSchedulerAsSoundIssueGroups) {
  for (int kind : {0, 1}) {
    CompileKind(kind);
    ASSERT_TRUE(g_seen.called) << kind;
    EXPECT_GE(g_seen.blocksScheduled, 4) << kind;
    EXPECT_EQ(g_seen.blockFault, "") << kind;
    EXPECT_TRUE(g_seen.constantAddMoved) << kind;
  }
}

TEST(SchedCoreWiring, APixelShaderGetsNoInvariantMarks) {
  CompileKind(1);
  ASSERT_TRUE(g_seen.called);
  EXPECT_EQ(g_seen.invariant, 0);
  EXPECT_FALSE(g_seen.conditionInvariant);
  EXPECT_EQ(g_seen.missingWrittenChannels, 0);
  EXPECT_FALSE(g_seen.cfgFlags & kCfgAlphaResourcesMarked);
  EXPECT_TRUE(g_seen.crossValueGlobal);
  EXPECT_FALSE(g_seen.localValueGlobal);
}

// Scheduling gives the values read only inside their block registers of
// the local pool and leaves the values read in other blocks virtual; the
// pool registers used are no longer free for the global allocator. With
// local allocation off (SC option 37) every value stays virtual.
TEST(SchedServiceCompile, BlockLocalValuesLeaveTheSchedulerInPoolRegisters) {
  for (bool noLocal : {false, true}) {
    for (int kind : {0, 1}) {
      g_options1 = noLocal ? 1u << (37 - 32) : 0u;
      CompileKind(kind);
      g_options1 = 0;
      const Registers& r = g_regs;
      ASSERT_TRUE(r.called) << kind << noLocal;
      EXPECT_GE(r.localValues, 2) << kind << noLocal;
      EXPECT_GE(r.crossValues, 1) << kind << noLocal;
      EXPECT_EQ(r.crossVirtual, r.crossValues) << kind << noLocal;
      if (noLocal) {
        EXPECT_EQ(r.localInPool, 0) << kind;
        EXPECT_EQ(r.physicalsCleared, 0) << kind;
      } else {
        EXPECT_EQ(r.localInPool, r.localValues) << kind;
        EXPECT_TRUE(r.clearedUpToHighest) << kind << " highest " << r.highestPool << " cleared " << r.physicalsCleared;
        EXPECT_TRUE(r.preassignedFlag) << kind;
      }
    }
  }
}

// Zentho has no constant-cache lines and no LDS: the cache and queue
// services change nothing on its path. The same compile with them replaced
// by services that do nothing gives the same instructions, registers and
// groups.
TEST(SchedCacheCompile, ZenthoGroupsAndRegistersDoNotDependOnTheCacheAndQueueServices) {
  SchedServicePasses inert = DefaultSchedServicePasses();
  inert.coupleLDSRead = [](Scheduler*, SchedNode*) { return false; };
  inert.flushLDSQueue = [](Scheduler*) {};
  inert.checkConstCacheAvailability = [](Scheduler*, SchedNode*) { return true; };
  inert.moveCachedConstToTemp = [](Scheduler*, int) {};
  for (int kind : {0, 1}) {
    CompileKind(kind);
    const std::vector<uint32_t> built = g_seen.layout;
    g_baseServices = &inert;
    CompileKind(kind);
    g_baseServices = nullptr;
    ASSERT_FALSE(built.empty()) << kind;
    EXPECT_EQ(g_seen.layout, built) << kind;
  }
}

}  // namespace
