// The scheduler's services as plain functions over the Scheduler: the
// defaults of the service table (SchedServicePasses in scheduler.h), which
// the Scheduler's member functions reach through that table.
#pragma once

#include <cstdint>

#include "backend/ir/swizzle.h"
#include "backend/opcodes/op_tables.h"

class Block;
class Compiler;
class IRInst;
class Scheduler;
struct ParallelGroup;
struct SchedNode;
struct SchedPriority;

namespace schedsvc {

// Channel sets as bits (x = bit 0): those a swizzle selects, those a write
// mask writes, and the RequiredChannels and write mask of a set.
inline uint32_t SelectedChannels(SwizzleOrMaskInfo s) {
  uint32_t m = 0;
  for (int c = 0; c < 4; ++c)
    if (s[c] <= 3) m |= 1u << s[c];
  return m;
}
inline uint32_t MaskChannels(SwizzleOrMaskInfo mask) {
  uint32_t m = 0;
  for (int c = 0; c < 4; ++c)
    if (mask[c] != 1) m |= 1u << c;
  return m;
}
inline uint32_t ChannelBits(RequiredChannels ch) {
  uint32_t m = 0;
  for (int c = 0; c < 4; ++c)
    if (ch[c] != 0) m |= 1u << c;
  return m;
}
inline RequiredChannels ChannelBytes(uint32_t m) {
  return RequiredChannels((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
}
inline SwizzleOrMaskInfo MaskWriting(uint32_t m) {
  return SwizzleOrMaskInfo((m & 1) ? 0 : 1, (m & 2) ? 0 : 1, (m & 4) ? 0 : 1, (m & 8) ? 0 : 1);
}
// The instruction loses its partial-write input (operand cleared, flag and
// one input less).
void DropPartialWriteInput(IRInst* inst);
// The instruction's opcode is op.
bool IsOp(const IRInst* inst, OpTables::Op op);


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
// Moves edge k of from's successors over to `to` (channel uses follow a
// flow edge).
void MoveEdge(SchedNode* from, uint32_t k, SchedNode* to);
// The reader's inputs that read from's instruction read to's instead; an
// input reading an IrMix of it gets a private copy of the mix reading to,
// with its own node and edges.
void RepointReader(Scheduler* s, SchedNode* reader, SchedNode* from, SchedNode* to);
bool PartialWriteAvailable(Scheduler* s, SchedNode* node);
void PartialWriteMove(Scheduler* s, SchedNode* node);
SchedNode* ReadyPartialWrite(Scheduler* s, int limit);

// Read ports, zero latency and pre-subtracts (read_ports.cpp).
SchedNode* PortRestriction(Scheduler* s, SchedNode* node);
int ZeroLatencyProducers(Scheduler* s, SchedNode* node, int& channel, int& operand);
SchedNode* PresubBackConvert(Scheduler* s);

// The address register (address_register.cpp).
bool MapAddressProjection(Scheduler* s, SchedNode* projection, bool reuseOnly);
SchedNode* AddressDeadlock(Scheduler* s);
void LostOnYield(Scheduler* s);

// The LDS queue (lds_queue.cpp).
bool CoupleLds(Scheduler* s, SchedNode* read);
void FlushLds(Scheduler* s);

// The constant cache (const_cache.cpp). Channels of n that still have
// readers (x = bit 0); a consumer waiting again for a source that moved to
// an unissued node (off its list when it was ready, one more pending
// predecessor).
uint32_t UsedChannels(const SchedNode* n);
void WaitAgain(SchedNode* u);
bool ConstCacheAvailable(Scheduler* s, SchedNode* consumer);
void CachedConstToTemp(Scheduler* s, int n);

}  // namespace schedsvc
