// Scheduler services and passes whose behaviour later parts of the scheduler
// build, reached through one table. Whoever builds one replaces its default
// entry here (and its line in the table's comment in scheduler.h).
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/sched/scheduler.h"
#include "backend/sched/thread_model.h"

namespace {

// The channels of the source that a swizzle selects.
uint32_t SelectedChannels(SwizzleOrMaskInfo s) {
  uint32_t m = 0;
  for (int c = 0; c < 4; ++c)
    if (s[c] <= 3) m |= 1u << s[c];
  return m;
}

RequiredChannels ChannelBytes(uint32_t m) {
  return RequiredChannels((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
}

// Flow edges from the writers inside the block of the channels that operand
// `operand` of reader takes from def: the last writer first, then back along
// its partial-write chain for the channels it leaves alone. A partial-write
// input itself gets one edge that keeps the unwritten channels (latency 0).
void DefaultFlow(Scheduler* s, SchedNode* node, IRInst* inst, int input, int through) {
  IRInst* reader = inst;
  int operand = input;
  IRInst* def = inst->GetParm(input);
  if (through >= 1) {
    if (def == nullptr) return;
    reader = def;
    operand = through;
    def = def->GetParm(through);
  }
  if (def == nullptr) return;
  if (through == 0 && (inst->flags & kInstPartialWrite) != 0 && input == inst->numInputs) {
    SchedNode* from = s->NodeOf(def);
    if (from == nullptr) from = s->FindOrCreateInputDefNode(def);
    if (from == nullptr) return;
    SchedEdge* e = s->AddEdge(from, node, kDepPartialWrite, 0);
    e->operand = static_cast<uint32_t>(input);
    e->channels = ChannelBytes(~WrittenChannels(inst) & 0xFu);
    return;
  }
  const IRInst::Operand* op = reader->GetOperand(operand);
  uint32_t needed = op != nullptr ? SelectedChannels(op->swizzle) : 0xFu;
  for (int steps = 0; def != nullptr && needed != 0 && steps < 64; ++steps) {
    const uint32_t here = needed & WrittenChannels(def);
    if (here != 0) {
      SchedNode* from = s->NodeOf(def);
      if (from == nullptr) from = s->FindOrCreateInputDefNode(def);
      if (from != nullptr) {
        SchedEdge* e = s->AddEdge(from, node, kDepFlow, s->Latency(def, inst, input, kDepFlow));
        e->operand = static_cast<uint32_t>(input);
        e->altOperand = static_cast<uint32_t>(through);
        e->channels = ChannelBytes(here);
        e->yields = s->threadModel != nullptr && s->threadModel->IsRealFetch(def) ? 1 : 0;
      }
      needed &= ~here;
    }
    if (s->NodeOf(def) == nullptr) break;
    def = PartialWriteInput(def);
  }
}

constexpr SchedPendingPasses kDefaultPending = {
    DefaultFlow,
    [](Scheduler*, IRInst*) -> SchedNode* { return nullptr; },
    [](Scheduler*, IRInst*, RequiredChannels, Block*, int) {},
    [](Scheduler*, Block*) {},
    [](Scheduler*) {},
    [](CFG*, Block*) {},
};

const SchedPendingPasses* g_active = &kDefaultPending;

}  // namespace

const SchedPendingPasses& DefaultSchedPendingPasses() { return kDefaultPending; }

void SetSchedPendingPasses(const SchedPendingPasses* passes) {
  g_active = passes != nullptr ? passes : &kDefaultPending;
}

void Scheduler::AddFlowDependence(SchedNode* node, IRInst* inst, int input, int through) {
  g_active->addFlowDependence(this, node, inst, input, through);
}

SchedNode* Scheduler::FindOrCreateInputDefNode(IRInst* def) { return g_active->findOrCreateInputDefNode(this, def); }

void Scheduler::AddBitToLivePhysicalSet(IRInst* def, RequiredChannels channels, Block* b, int phiInput) {
  g_active->addBitToLivePhysicalSet(this, def, channels, b, phiInput);
}

void Scheduler::ScheduleBlock(Block* b) { g_active->scheduleBlock(this, b); }

void Scheduler::LocalHeightReduction() { g_active->localHeightReduction(this); }

void CFG::MinRegScheduleBlock(Block* b) { g_active->minRegScheduleBlock(this, b); }
