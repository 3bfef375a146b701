// The table through which the Scheduler reaches its services (graph
// updates, the register pool, partial writes, the address register, read
// ports, zero latency, the LDS queue and the constant cache). The defaults
// are the services themselves. Tests install their own table to record or replace a service.
#include <algorithm>

#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/sched/resource_model.h"
#include "backend/sched/scheduler.h"
#include "backend/sched/sched_services.h"

namespace {

// The entries are matched to the fields of SchedServicePasses by position alone. A new service
// must be inserted at the same place here as in the struct; two neighbours with the same signature
// would swap without a compile error.
constexpr SchedServicePasses kDefaultServices = {
    schedsvc::FlowDependence,
    schedsvc::InputDefNode,
    schedsvc::LivePhysical,
    schedsvc::EnableSuccessors,
    schedsvc::InstReady,
    schedsvc::SkipDead,
    schedsvc::ChainLookAhead,
    schedsvc::PickList,
    schedsvc::AddNodeOnFly,
    schedsvc::SplitParallel,
    schedsvc::CopyYieldingPred,
    schedsvc::ImplicitResources,
    schedsvc::EstimateGPRNeed,
    schedsvc::ReleaseSources,
    schedsvc::AssignDestinations,
    schedsvc::FirstAvailable,
    schedsvc::PartialWriteAvailable,
    schedsvc::PartialWriteMove,
    schedsvc::ReadyPartialWrite,
    schedsvc::MapAddressProjection,
    schedsvc::AddressDeadlock,
    schedsvc::LostOnYield,
    schedsvc::PortRestriction,
    schedsvc::ZeroLatencyProducers,
    schedsvc::PresubBackConvert,
    schedsvc::CoupleLds,
    schedsvc::FlushLds,
    schedsvc::ConstCacheAvailable,
    schedsvc::CachedConstToTemp,
};

// One pointer serves all Scheduler objects in the program, so installing a table changes the
// services of each of them from the next call on.
const SchedServicePasses* g_services = &kDefaultServices;

}  // namespace

// Copying this table and changing one entry is a simple way to replace a single service while the
// rest keep working.
const SchedServicePasses& DefaultSchedServicePasses() { return kDefaultServices; }

void SetSchedServicePasses(const SchedServicePasses* passes) {
  // Only the address is kept, so the caller's table must outlive its use; passing null brings the
  // defaults back. The forwarding functions call entries without a null test, so an installed
  // table needs each entry it will be asked for.
  g_services = passes != nullptr ? passes : &kDefaultServices;
}

// The member functions from here on only pass their arguments to the active table. Scheduler code
// calls these members and not the services directly, so a replaced entry is also reached from
// inside ScheduleInst or AddToReadyList.
void Scheduler::AddFlowDependence(SchedNode* node, IRInst* inst, int input, int through) {
  g_services->addFlowDependence(this, node, inst, input, through);
}
SchedNode* Scheduler::FindOrCreateInputDefNode(IRInst* def) { return g_services->findOrCreateInputDefNode(this, def); }
void Scheduler::AddBitToLivePhysicalSet(IRInst* def, RequiredChannels channels, Block* b, int phiInput) {
  g_services->addBitToLivePhysicalSet(this, def, channels, b, phiInput);
}
// ScheduleInst calls this after the issue cycle is set and the source registers are released, so a
// replacement can rely on both.
void Scheduler::EnableDepSuccessors(SchedNode* node) { g_services->enableDepSuccessors(this, node); }
// The answer decides the list in DispatchAvailableNode: true leads to AddToReadyList, false to
// waitingList.
bool Scheduler::IsInstReady(SchedNode* node) { return g_services->isInstReady(this, node); }
void Scheduler::SkipDeadInst(SchedNode* node) { g_services->skipDeadInst(this, node); }
int Scheduler::CountWithChainLookAhead(SchedNode* node) { return g_services->countWithChainLookAhead(this, node); }
void Scheduler::PickWhichReadyListNext(int sum, int h) { g_services->pickWhichReadyListNext(this, sum, h); }
SchedNode* Scheduler::AddNodeOnFly(IRInst* inst, SchedPriority* prio, int readyCycle) {
  return g_services->addNodeOnFly(this, inst, prio, readyCycle);
}
// A free function like AddImplicitResources: its entry receives the Compiler but no Scheduler, so
// a replacement cannot reach scheduler state through its arguments.
void UpdateDDGAfterSplittingParallelOp(SchedNode* whole, SchedNode* part, int channel, Compiler* c) {
  g_services->updateDDGAfterSplittingParallelOp(whole, part, channel, c);
}
void Scheduler::CopyYieldingDepPred(SchedNode* from, SchedNode* to) { g_services->copyYieldingDepPred(this, from, to); }
void AddImplicitResources(IRInst* inst, Compiler* c) { g_services->addImplicitResources(inst, c); }
// A result of zero or below is read by DispatchAvailableNode as registers freed, so a replacement
// must keep the sign.
int Scheduler::EstimateGPRNeed(SchedNode* node) { return g_services->estimateGPRNeed(this, node); }
void Scheduler::ReleaseSourceRegisters(SchedNode* node) { g_services->releaseSourceRegisters(this, node); }
void Scheduler::AssignDestinationRegisters(ParallelGroup* g) { g_services->assignDestinationRegisters(this, g); }
int Scheduler::FirstAvailableRegister(uint32_t t, RequiredChannels ch) {
  return g_services->firstAvailableRegister(this, t, ch);
}
bool Scheduler::PartialWriteDstAvailable(SchedNode* node) { return g_services->partialWriteDstAvailable(this, node); }
void Scheduler::InsertPartialWriteMove(SchedNode* node) { g_services->insertPartialWriteMove(this, node); }
SchedNode* Scheduler::SelectReadyPartialWrite(int limit) { return g_services->selectReadyPartialWrite(this, limit); }
// In AddToReadyList a true result makes the node issue immediately, while false leaves it to
// compete on the ready list.
bool Scheduler::ScheduleMOVA(SchedNode* node, bool minimum) { return g_services->scheduleMOVA(this, node, minimum); }
SchedNode* Scheduler::ResolveAddrRegDeadlock() { return g_services->resolveAddrRegDeadlock(this); }
void Scheduler::HandleLostOnYield() { g_services->handleLostOnYield(this); }
// With the default service, a null result can still come with changed register types on the
// sources, so anything worked out from those types beforehand may be out of date.
SchedNode* Scheduler::WorkoutPortRestriction(SchedNode* node) { return g_services->workoutPortRestriction(this, node); }
int Scheduler::DetectZeroLatIssuing(SchedNode* node, int& channel, int& input) {
  // The default writes channel and input only when it returns 1. After 0 or 2 they hold what the
  // caller put there, so they should be read only after checking the count.
  return g_services->detectZeroLatIssuing(this, node, channel, input);
}
// By default the node returned has issue cycle -1, holds a new add instruction and is on no list;
// null means no pre-subtract could be converted in this cycle.
SchedNode* Scheduler::SelectPresubAndBackConvert() { return g_services->selectPresubAndBackConvert(this); }
bool Scheduler::CoupleLDSRead(SchedNode* node) { return g_services->coupleLDSRead(this, node); }
void Scheduler::FlushLDSQueue() { g_services->flushLDSQueue(this); }
bool Scheduler::CheckConstCacheAvailability(SchedNode* node) {
  return g_services->checkConstCacheAvailability(this, node);
}
void Scheduler::MoveCachedConstToTemp(int n) { g_services->moveCachedConstToTemp(this, n); }
