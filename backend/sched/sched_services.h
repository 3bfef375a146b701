// The scheduler's services as plain functions over the Scheduler: the
// defaults of the service table (SchedServicePasses in scheduler.h), which
// the Scheduler's member functions reach through that table.
#pragma once

#include "backend/ir/swizzle.h"

class Block;
class Compiler;
class IRInst;
class Scheduler;
struct ParallelGroup;
struct SchedNode;
struct SchedPriority;

namespace schedsvc {

// Graph updates (graph_updates.cpp).
void FlowDependence(Scheduler* s, SchedNode* node, IRInst* inst, int operand, int altOperand);
SchedNode* InputDefNode(Scheduler* s, IRInst* def);
SchedNode* AddNodeOnFly(Scheduler* s, IRInst* inst, SchedPriority* prio, int readyCycle);
void SplitParallel(SchedNode* orig, SchedNode* part, int channel, Compiler* compiler);
void CopyYieldingPred(Scheduler* s, SchedNode* from, SchedNode* to);
void EnableSuccessors(Scheduler* s, SchedNode* node);
bool InstReady(Scheduler* s, SchedNode* node);
void SkipDead(Scheduler* s, SchedNode* node);
int ChainLookAhead(Scheduler* s, SchedNode* node);
void PickList(Scheduler* s, int fetchCandidates, int maxHeight);
void ImplicitResources(IRInst* inst, Compiler* compiler);

// The local register pool (local_registers.cpp).
int EstimateGPRNeed(Scheduler* s, SchedNode* node);
void ReleaseSources(Scheduler* s, SchedNode* node);
void AssignDestinations(Scheduler* s, ParallelGroup* g);
int FirstAvailable(Scheduler* s, uint32_t regType, RequiredChannels channels);
void LivePhysical(Scheduler* s, IRInst* def, RequiredChannels channels, Block* block, int phiInput);

// Partial writes (partial_writes.cpp).
bool PartialWriteAvailable(Scheduler* s, SchedNode* node);
void PartialWriteMove(Scheduler* s, SchedNode* node);
SchedNode* ReadyPartialWrite(Scheduler* s, int limit);

// Read ports, zero latency and pre-subtracts (read_ports.cpp).
SchedNode* PortRestriction(Scheduler* s, SchedNode* node);
int ZeroLatencyProducers(Scheduler* s, SchedNode* node, int& channel, int& operand);
SchedNode* PresubBackConvert(Scheduler* s);

}  // namespace schedsvc
