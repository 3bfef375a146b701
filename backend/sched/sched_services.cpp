// The services the cycle loop calls whose full behaviour later parts of the
// scheduler build (the local register pool, partial-write destinations, the
// address register, the constant cache, the LDS queue, zero-latency issue),
// reached through one table. The defaults are the parts every block needs to
// finish: releasing successors after their latency, readiness by cycle,
// skipping dead nodes and adding the nodes that splitting makes. Whoever
// builds a service replaces its default entry here.
#include <algorithm>

#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/sched/resource_model.h"
#include "backend/sched/scheduler.h"

namespace {

void AddEdgeLike(Scheduler* s, const SchedEdge* like, SchedNode* from, SchedNode* to) {
  SchedEdge* e = s->AddEdge(from, to, like->kind, like->latency);
  e->operand = like->operand;
  e->altOperand = like->altOperand;
  e->channels = like->channels;
  e->yields = like->yields;
  if (from->issueCycle < 0) {
    ++to->pendingPreds;
  } else {
    to->readyCycle = std::max(to->readyCycle, from->issueCycle + like->latency);
  }
}

void DefaultEnable(Scheduler* s, SchedNode* node) {
  for (uint32_t k = 0; k < node->succEdges->Count(); ++k) {
    SchedEdge* e = (*node->succEdges)[k];
    SchedNode* t = e->to;
    t->readyCycle = std::max(t->readyCycle, node->issueCycle + e->latency);
    if (--t->pendingPreds == 0) s->DispatchAvailableNode(t);
  }
}

bool DefaultReady(Scheduler* s, SchedNode* node) { return node->readyCycle <= s->cycle; }

// A dropped node counts as issued in this cycle for its successors; its
// instruction is no longer live and gives back what it read.
void DefaultSkipDead(Scheduler* s, SchedNode* node) {
  node->issueCycle = node->readyCycle = s->cycle;
  if (s->resourceModel != nullptr) s->resourceModel->ReduceResourceUsage(node);
  node->inst->flags &= ~kInstAlive;
  s->ReleaseSourceRegisters(node);
  s->EnableDepSuccessors(node);
  if (IsFetchOrCf(s->threadModel, node->inst) && node->prio.fetchDepth >= s->fetchLevelThreshold) ++s->fetchesIssued;
}

SchedNode* DefaultAddOnFly(Scheduler* s, IRInst* inst, SchedPriority* prio, int readyCycle) {
  SchedNode* node = s->NewNode(inst);
  node->prio = *prio;
  // A part starts its own latency path and carries no urgency of its own.
  node->prio.latencyDepth = 1;
  node->prio.critical = 0;
  node->readyCycle = readyCycle;
  node->index = static_cast<int32_t>(s->nodes->Count());
  inst->schedNodeNumber = node->index;
  if (s->resourceModel != nullptr) {
    node->coissueType = s->resourceModel->GetCoissueType(inst);
    node->flexible =
        s->compiler->OptFlagIsOn(49) && s->resourceModel->InstHasAlternativeForm(node) ? 1 : 0;
  }
  s->nodes->Append(node);
  return node;
}

void DefaultCopyYielding(Scheduler* s, SchedNode* from, SchedNode* to) {
  const uint32_t n = from->predEdges->Count();
  for (uint32_t k = 0; k < n; ++k) {
    const SchedEdge* e = (*from->predEdges)[k];
    if (e->kind == kDepYield) AddEdgeLike(s, e, e->from, to);
  }
}

// The part writes the channel in place of the whole: it waits for the
// whole's producers (already issued when the whole was ready), the whole's
// consumers of that channel wait for the part, and the whole no longer
// writes it.
void DefaultSplitParallel(SchedNode* whole, SchedNode* part, int channel, Compiler* c) {
  if (channel < 0 || channel > 3) return;
  Arena* ir = c->MakeAp(Compiler::kIRArena);
  auto link = [&](const SchedEdge* like, SchedNode* from, SchedNode* to) {
    SchedEdge* e = new (ir) SchedEdge();
    *e = *like;
    e->from = from;
    e->to = to;
    from->succEdges->Append(e);
    to->predEdges->Append(e);
    if (from->issueCycle < 0) ++to->pendingPreds;
    return e;
  };
  for (uint32_t k = 0; k < whole->predEdges->Count(); ++k) link((*whole->predEdges)[k], (*whole->predEdges)[k]->from, part);
  for (uint32_t k = 0; k < whole->succEdges->Count(); ++k) {
    const SchedEdge* e = (*whole->succEdges)[k];
    if (e->kind == kDepFlow && e->channels[channel] == 0) continue;
    SchedEdge* copy = link(e, part, e->to);
    if (e->kind == kDepFlow) copy->channels = RequiredChannels(channel == 0, channel == 1, channel == 2, channel == 3);
  }
  part->channelUses[channel] = whole->channelUses[channel];
  whole->channelUses[channel] = 0;
  whole->inst->operands[0].swizzle.Set(channel, 1);
  whole->inst->writtenChannels.Set(channel, 0);
}

// Each channel the node reads has one consumer fewer left; the register
// pool itself is not kept.
void DefaultRelease(Scheduler*, SchedNode* node) {
  for (uint32_t k = 0; k < node->predEdges->Count(); ++k) {
    const SchedEdge* e = (*node->predEdges)[k];
    if (e->kind != kDepFlow) continue;
    for (int c = 0; c < 4; ++c)
      if (e->channels[c] != 0) --e->from->channelUses[c];
  }
}

constexpr SchedServicePasses kDefaultServices = {
    DefaultEnable,
    DefaultReady,
    DefaultSkipDead,
    [](Scheduler*, SchedNode*) { return 0; },
    // The fetch list leads while it holds the deepest fetch chain or the ALU
    // list is empty.
    [](Scheduler* s, int, int) {
      s->fetchBound = !s->fetchReadyList.IsEmpty() &&
                              (s->aluReadyList.IsEmpty() || s->fetchFetchLevel >= s->aluFetchLevel - 1)
                          ? 1
                          : 0;
    },
    DefaultAddOnFly,
    // The part reads what the whole reads, so it waits for the same
    // producers; the whole's consumers of the channel wait for the part.
    DefaultSplitParallel,
    DefaultCopyYielding,
    [](IRInst*, Compiler*) {},
    [](Scheduler*, SchedNode*) { return 0; },
    DefaultRelease,
    [](Scheduler*, ParallelGroup*) {},
    [](Scheduler*, uint32_t, RequiredChannels) { return -1; },
    [](Scheduler*, SchedNode*) { return true; },
    [](Scheduler*, SchedNode*) {},
    [](Scheduler*, int) -> SchedNode* { return nullptr; },
    [](Scheduler*, SchedNode*, bool) { return true; },
    [](Scheduler*) -> SchedNode* { return nullptr; },
    [](Scheduler*) {},
    [](Scheduler*, SchedNode*) -> SchedNode* { return nullptr; },
    [](Scheduler*, SchedNode*, int&, int&) { return 0; },
    [](Scheduler*) -> SchedNode* { return nullptr; },
    [](Scheduler*, SchedNode*) { return false; },
    [](Scheduler*) {},
    [](Scheduler*, SchedNode*) { return true; },
    [](Scheduler*, int) {},
};

const SchedServicePasses* g_services = &kDefaultServices;

}  // namespace

const SchedServicePasses& DefaultSchedServicePasses() { return kDefaultServices; }

void SetSchedServicePasses(const SchedServicePasses* passes) {
  g_services = passes != nullptr ? passes : &kDefaultServices;
}

void Scheduler::EnableDepSuccessors(SchedNode* node) { g_services->enableDepSuccessors(this, node); }
bool Scheduler::IsInstReady(SchedNode* node) { return g_services->isInstReady(this, node); }
void Scheduler::SkipDeadInst(SchedNode* node) { g_services->skipDeadInst(this, node); }
int Scheduler::CountWithChainLookAhead(SchedNode* node) { return g_services->countWithChainLookAhead(this, node); }
void Scheduler::PickWhichReadyListNext(int sum, int h) { g_services->pickWhichReadyListNext(this, sum, h); }
SchedNode* Scheduler::AddNodeOnFly(IRInst* inst, SchedPriority* prio, int readyCycle) {
  return g_services->addNodeOnFly(this, inst, prio, readyCycle);
}
void UpdateDDGAfterSplittingParallelOp(SchedNode* whole, SchedNode* part, int channel, Compiler* c) {
  g_services->updateDDGAfterSplittingParallelOp(whole, part, channel, c);
}
void Scheduler::CopyYieldingDepPred(SchedNode* from, SchedNode* to) { g_services->copyYieldingDepPred(this, from, to); }
void AddImplicitResources(IRInst* inst, Compiler* c) { g_services->addImplicitResources(inst, c); }
int Scheduler::EstimateGPRNeed(SchedNode* node) { return g_services->estimateGPRNeed(this, node); }
void Scheduler::ReleaseSourceRegisters(SchedNode* node) { g_services->releaseSourceRegisters(this, node); }
void Scheduler::AssignDestinationRegisters(ParallelGroup* g) { g_services->assignDestinationRegisters(this, g); }
int Scheduler::FirstAvailableRegister(uint32_t t, RequiredChannels ch) {
  return g_services->firstAvailableRegister(this, t, ch);
}
bool Scheduler::PartialWriteDstAvailable(SchedNode* node) { return g_services->partialWriteDstAvailable(this, node); }
void Scheduler::InsertPartialWriteMove(SchedNode* node) { g_services->insertPartialWriteMove(this, node); }
SchedNode* Scheduler::SelectReadyPartialWrite(int limit) { return g_services->selectReadyPartialWrite(this, limit); }
bool Scheduler::ScheduleMOVA(SchedNode* node, bool minimum) { return g_services->scheduleMOVA(this, node, minimum); }
SchedNode* Scheduler::ResolveAddrRegDeadlock() { return g_services->resolveAddrRegDeadlock(this); }
void Scheduler::HandleLostOnYield() { g_services->handleLostOnYield(this); }
SchedNode* Scheduler::WorkoutPortRestriction(SchedNode* node) { return g_services->workoutPortRestriction(this, node); }
int Scheduler::DetectZeroLatIssuing(SchedNode* node, int& channel, int& input) {
  return g_services->detectZeroLatIssuing(this, node, channel, input);
}
SchedNode* Scheduler::SelectPresubAndBackConvert() { return g_services->selectPresubAndBackConvert(this); }
bool Scheduler::CoupleLDSRead(SchedNode* node) { return g_services->coupleLDSRead(this, node); }
void Scheduler::FlushLDSQueue() { g_services->flushLDSQueue(this); }
bool Scheduler::CheckConstCacheAvailability(SchedNode* node) {
  return g_services->checkConstCacheAvailability(this, node);
}
void Scheduler::MoveCachedConstToTemp(int n) { g_services->moveCachedConstToTemp(this, n); }
