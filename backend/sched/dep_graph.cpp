// The dependence graph of one block: a node per scheduled instruction, flow
// edges from producers to consumers and ordering edges for the writes of
// in-place resources, fetches, allocations, kills, exports and the
// instructions that keep a pipe from yielding; the edge latencies; and the
// register groups of partial writes.
#include "backend/ir/arena_stack.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/exports/export_fields.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/sched/resource_model.h"
#include "backend/sched/scheduler.h"
#include "backend/sched/thread_model.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;

// BuildGraph walks the block forward once, giving each live, unpinned instruction a numbered node
// and adding flow edges from its inputs, then walks the nodes backward if some instruction needs
// write, yield or kill ordering. AddEdge stores one edge object in the lists of both endpoints and
// asks Latency for its cost unless the caller gives one. The predicates at the top classify
// instructions by kind and destination register and decide which edges apply. NodeOf maps an
// instruction back to its node through schedNodeNumber, so it is valid only for the block last
// passed to BuildGraph. GroupLocalPartialWritesInDDG reads the finished nodes and flow edges and
// so must run after BuildGraph.
IRInst* AsInst(DListLink* p) { return static_cast<IRInst*>(static_cast<DListNode*>(p)); }

uint32_t DestType(const IRInst* inst) { return inst->operands[0].regType; }

bool IsProjectionInst(const IRInst* inst) { return inst->opInfo->opKind == 27; }

// Phis, loads, and input-less instructions without an issue slot that are
// not allocations stay at the top of their block and get no node.
bool IsPinned(const IRInst* inst) { return IsPinnedInst(inst); }

}  // namespace

// BuildGraph gives a pinned instruction no node and leaves its schedNodeNumber at -1, so NodeOf
// returns null for it and callers must allow for that.
bool IsPinnedInst(const IRInst* inst) {
  const uint32_t op = inst->opInfo->opcode;
  if (op == O::IrPhi || op == O::IrLoad) return true;
  return (inst->flags & kInstNoIssueSlot) != 0 && inst->opInfo->opKind != 1 && inst->numInputs == 0;
}

namespace {

// Indexed through the address register (indexing mode 2).
bool AddressIndexedDest(const IRInst* inst) {
  if (inst->numOutputs <= 0) return false;
  const uint32_t t = DestType(inst);
  // The range check has to come first, since kNoRegType and above are not indexes into
  // vreg_props_table.
  return t < kNoRegType && (vreg_props_table[t].indexing & 0xFu) == 2;
}

// One of the inputs of inst is defined by def.
bool Reads(const IRInst* inst, const IRInst* def) {
  // Inputs count from 1, as operand 0 is the destination.
  for (int k = 1; k <= inst->numInputs; ++k)
    if (inst->GetParm(k) == def) return true;
  return false;
}

// to is reached from from along successor edges.
bool Reaches(const SchedNode* from, const SchedNode* to, Arena* scratch, uint32_t stamp,
             Vector<int32_t>* seen) {
  // A node counts as reaching itself. The search is depth first over an explicit stack, and seen
  // holds, per node index, the stamp of the last search that visited the node. A caller that
  // passes a new stamp for each search can reuse the vector without clearing it, but it must have
  // an entry for each node index in the graph.
  if (from == to) return true;
  stack<SchedNode*>* work = stack<SchedNode*>::Create(scratch);
  work->Push(const_cast<SchedNode*>(from));
  bool found = false;
  while (!work->Empty() && !found) {
    const SchedNode* n = work->Pop();
    for (uint32_t k = 0; k < n->succEdges->Count() && !found; ++k) {
      const SchedNode* t = (*n->succEdges)[k]->to;
      if (t == to) {
        found = true;
      } else if ((*seen)[static_cast<size_t>(t->index)] != static_cast<int32_t>(stamp)) {
        (*seen)[static_cast<size_t>(t->index)] = static_cast<int32_t>(stamp);
        work->Push(const_cast<SchedNode*>(t));
      }
    }
  }
  return found;
}

}  // namespace

// ---------------------------------------------------------------- questions

uint32_t KcBufferNumber(const IRInst* inst) { return inst->kindData[0]; }
uint32_t KcConstantIndex(const IRInst* inst) { return inst->kindData[1]; }

bool IsPresub(const IRInst* inst) {
  const uint32_t k = inst->opInfo->opKind;
  return k == kOpKindPresubBX2Neg || k == kOpKindPresubSub;
}

bool IsMixOrPresub(const IRInst* inst) { return inst->opInfo->opKind == kOpKindMix || IsPresub(inst); }

// Null is accepted because callers pass GetParm results directly.
bool IsAddressSetProjection(const IRInst* inst) {
  if (inst == nullptr || !IsProjectionInst(inst)) return false;
  const uint32_t t = DestType(inst);
  return t == O::kRegCBI || t == O::kRegTBI || t == O::kRegORI || t == O::kRegAR || t == O::kRegSBI;
}

// SBI counts here only when a move writes it; a projection to SBI is an address set instead, see
// IsAddressSetProjection.
bool IsSharedRegWriter(const IRInst* inst) {
  if (inst == nullptr || inst->numOutputs <= 0) return false;
  const uint32_t t = DestType(inst);
  return t == O::kRegSR || (t == O::kRegSBI && inst->opInfo->opKind == kOpKindMove);
}

// Writers whose destination is overwritten in place, so that two writes of one register must keep
// their order. The backward pass of BuildGraph looks them up by destination. Allocations and final
// registers qualify whatever their register type.
bool IsSpecialResourceWriter(const IRInst* inst) {
  if (inst == nullptr || inst->numOutputs <= 0) return false;
  if (inst->opInfo->opKind == 1 || (inst->flags & kInstFinalRegister) != 0 || IsSharedRegWriter(inst)) return true;
  switch (DestType(inst)) {
    case O::kRegA: case O::kRegMFN: case O::kRegSMB: case O::kRegG: case O::kRegF_T: case O::kRegLDS:
    case O::kRegGDS: case O::kRegCF_INDEX: case O::kRegAR: case O::kRegUAV: case O::kRegRBUF:
      return true;
    default:
      return false;
  }
}

bool IsKnKill(const IRInst* inst) {
  const uint32_t k = inst->opInfo->opKind;
  return (k == 7 || k == 11) && inst->numOutputs > 0 && DestType(inst) == O::kRegKN;
}

// ---------------------------------------------------------------- records

int SchedNode::GetReleaseTime(int channel) const {
  // The latest cycle at which the given channel is still needed: the node's own issue cycle or
  // that of its last flow consumer reading the channel. Issued at 3 with readers of x at 5 and 9,
  // channel 0 gives 9; a channel outside 0 to 3 gives 3.
  int t = issueCycle;
  if (succEdges == nullptr || channel < 0 || channel > 3) return t;
  for (uint32_t k = 0; k < succEdges->Count(); ++k) {
    const SchedEdge* e = (*succEdges)[k];
    if (e->kind == kDepFlow && e->channels[channel] != 0 && e->to->issueCycle > t) t = e->to->issueCycle;
  }
  return t;
}

// This is an equality test, not an ordering: 0 means the same register number and type, and -1
// means anything else.
int SchedNode::CompareDestination(void* a, void* b) {
  const IRInst* x = static_cast<const IRInst*>(a);
  const IRInst* y = static_cast<const IRInst*>(b);
  return x->operands[0].regNum == y->operands[0].regNum && DestType(x) == DestType(y) ? 0 : -1;
}

// It must give equal values for keys that CompareDestination calls equal, so it uses the same two
// fields. Register 5 of type 2 hashes to (2 << 16) + 5 = 131077. Numbers of 65536 and up can
// collide with another type, which the comparison then tells apart.
int SchedNode::HashByDestination(void* key) {
  const IRInst* x = static_cast<const IRInst*>(key);
  return static_cast<int>(static_cast<uint32_t>(x->operands[0].regNum) + (DestType(x) << 16));
}

// Nodes and their edge lists live in the IR arena, not the scratch arena. Both lists exist from
// the start, so AddEdge can append without a check.
SchedNode* Scheduler::NewNode(IRInst* inst) {
  Arena* ir = compiler->MakeAp(Compiler::kIRArena);
  SchedNode* node = new (ir) SchedNode();
  node->inst = inst;
  node->succEdges = Vector<SchedEdge*>::Create(ir);
  node->predEdges = Vector<SchedEdge*>::Create(ir);
  return node;
}

// Numbers restart at 0 in each block, so a number from another block would pick an unrelated node.
// The block test and the final comparison with node->inst reject such stale numbers, and the
// result is then null.
SchedNode* Scheduler::NodeOf(const IRInst* inst) const {
  if (inst == nullptr || nodes == nullptr || inst->block != block || inst->schedNodeNumber < 0) return nullptr;
  const uint32_t n = static_cast<uint32_t>(inst->schedNodeNumber);
  if (n >= nodes->Count()) return nullptr;
  SchedNode* node = (*nodes)[n];
  return node != nullptr && node->inst == inst ? node : nullptr;
}

// A negative latency asks for the computed one. Existing edges are not searched, so two nodes can
// be joined by several parallel edges.
SchedEdge* Scheduler::AddEdge(SchedNode* from, SchedNode* to, DepType kind, int latency) {
  SchedEdge* e = new (compiler->MakeAp(Compiler::kIRArena)) SchedEdge();
  e->from = from;
  e->to = to;
  e->kind = kind;
  e->latency = latency >= 0 ? latency : Latency(from->inst, to->inst, 0, kind);
  from->succEdges->Append(e);
  to->predEdges->Append(e);
  return e;
}

// ---------------------------------------------------------------- latency

int Scheduler::Latency(const IRInst* producer, const IRInst* consumer, int operand, DepType kind) {
  // Only order and flow edges can cost cycles: order costs 1, flow is worked out below, and the
  // remaining kinds constrain the sequence at latency 0.
  if (kind > kDepProgramOrder) return 0;
  if (kind == kDepOrder) return 1;
  if (kind != kDepFlow) return 0;
  int special = 0;
  // A special case known to the resource model overrides all the general rules that follow.
  if (resourceModel != nullptr && resourceModel->SpecialLatency(producer, consumer, operand, &special)) return special;
  const int raw = resourceModel != nullptr ? resourceModel->MinimumRAWLatency() : 1;
  const uint32_t pk = producer->opInfo->opKind;
  const uint32_t ck = consumer->opInfo->opKind;
  if (pk == 1) return 0;
  // An address set projection is excepted and goes on to the rules below, since it really has to
  // wait for its source.
  if (IsProjectionInst(consumer) && !IsAddressSetProjection(consumer)) return 0;
  if (ck == kOpKindMix) return 0;
  if (ck == kOpKindPresubBX2Neg || ck == kOpKindPresubSub) {
    // This test precedes the fetch test, so a kind above 54 pays the full latency even if it is a
    // fetch or memory kind. Projections pass all three tests and are settled by their register
    // type at the end.
    if (pk > 54) return raw;
    if (IsFetchOrMemoryKind(pk)) return 0;
    if (pk != 27) return raw;
  }
  if (pk != 27) return raw;
  const uint32_t t = DestType(producer);
  return t == O::kRegkc || t == O::kRegkc_al ? 0 : raw;
}

// ---------------------------------------------------------------- graph

void Scheduler::BuildGraph(Block* b) {
  // NodeOf compares against this member, so it must be set before any lookup.
  block = b;
  Arena* ir = compiler->MakeAp(Compiler::kIRArena);
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  HwLimits* target = compiler->target;
  if (resourceModel != nullptr) resourceModel->ResetResourceUsage();
  // With option 45 on, the window is never exceeded and the block is free to reorder within its
  // dependences. With it off, the window is 0 and each node after the first is tied to its
  // predecessor: node 3 gets an order edge of latency 1 from node 2, unless node 2 is an
  // allocation.
  const int32_t window = compiler->OptFlagIsOn(45) ? 0x7fffffff : 0;
  nodes = Vector<SchedNode*>::Create(ir);
  allocNodes = Vector<SchedNode*>::Create(ir);
  exportNodes = Vector<SchedNode*>::Create(ir);
  killNodes = Vector<SchedNode*>::Create(ir);

  bool backward = false;
  SchedNode* latestSr = nullptr;
  int32_t number = 0;
  for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
    IRInst* inst = AsInst(p);
    if ((inst->flags & kInstAlive) == 0) continue;
    inst->flags &= ~kInstYieldMark;
    // Reset before the tests below, so that an instruction left without a node does not keep an
    // old number.
    inst->schedNodeNumber = -1;
    const uint32_t kind = inst->opInfo->opKind;
    if (kind == kOpKindEntry || kind == kOpKindExit) continue;
    if (IsPinned(inst)) {
      // A pinned value that needs a register takes a fresh virtual one here. Final registers keep
      // their number, and with option 46 on, values local to the block are passed over.
      if (IsAllocatableValue(inst) && (inst->flags & kInstFinalRegister) == 0 &&
          !(compiler->OptFlagIsOn(46) && (inst->flags & kInstGlobalValue) == 0)) {
        inst->operands[0].regNum = ++compiler->virtualRegCounter;
      }
      continue;
    }
    // A KN kill needs the backward pass too: without it nothing would keep
    // the kill ahead of the block's exports and behind its unrelated fetches.
    if (IsSpecialResourceWriter(inst) || IsKnKill(inst) ||
        (threadModel != nullptr &&
         (threadModel->IsShaderPipeYieldDisabler(inst) || threadModel->IsTexturePipeYieldDisabler(inst)))) {
      backward = true;
    }
    SchedNode* node = NewNode(inst);
    // The number advances only when a node is made, so it equals the node's position in nodes;
    // NodeOf and the seen vector of Reaches index by it.
    node->prio.nodeNumber = number;
    node->index = number;
    inst->schedNodeNumber = number;

    bool readsSr = false;
    for (int i = 1; i <= inst->numInputs; ++i) {
      AddFlowDependence(node, inst, i, 0);
      IRInst* d = inst->GetParm(i);
      if (d == nullptr) continue;
      readsSr = readsSr || IsSharedRegWriter(d);
      // Where the target loses states on a yield, the reader of an address set projection also
      // depends directly on the projection's own inputs.
      if (!(IsMixOrPresub(d) || (IsAddressSetProjection(d) && target->LoseStatesOnYield()))) continue;
      // Look through the mix (and a pre-subtract feeding its first input) to
      // the values it combines. Every edge names input i, the operand of this
      // instruction that reads them: edges of different operands must never
      // look alike to the partial-write grouping.
      IRInst* through = d;
      if (d->opInfo->opKind == kOpKindMix && d->GetParm(1) != nullptr && IsPresub(d->GetParm(1))) {
        through = d->GetParm(1);
      }
      int inputs = through->opInfo->OperationInputs(through);
      if (inputs < 0) inputs = through->numInputs;
      for (int k = 1; k <= inputs; ++k) AddFlowDependence(node, inst, i, k);
    }
    // The edge comes from the most recent writer, which need not be the one whose value is read.
    // It is added before latestSr is updated, so a node that both reads and writes never gets an
    // edge to itself.
    if (readsSr && latestSr != nullptr) AddEdge(latestSr, node, kDepProgramOrder);
    if (IsSharedRegWriter(inst)) latestSr = node;

    // The other sources of an address-indexed write are made to precede the projection that sets
    // the address. For a write with sources A and projection P, the added edge A to P gives the
    // order A, P, write.
    if (AddressIndexedDest(inst) && !IsProjectionInst(inst)) {
      SchedNode* projection = nullptr;
      for (uint32_t k = 0; k < node->predEdges->Count() && projection == nullptr; ++k) {
        SchedNode* src = (*node->predEdges)[k]->from;
        if (IsAddressSetProjection(src->inst)) projection = src;
      }
      if (projection != nullptr) {
        // An edge from the projection to itself, or from anything the
        // projection reaches, would be a cycle: the projection would never
        // become ready and it and its consumer would be lost.
        Vector<int32_t>* seen = Vector<int32_t>::Create(scratch, static_cast<uint32_t>(number + 1));
        uint32_t stamp = 0;
        for (uint32_t k = 0; k < node->predEdges->Count(); ++k) {
          SchedNode* src = (*node->predEdges)[k]->from;
          if (src == projection || src == node) continue;
          // Each source needs its own stamp, or nodes visited for the previous source would be
          // skipped in this search.
          ++stamp;
          if (Reaches(projection, src, scratch, stamp, seen)) continue;
          AddEdge(src, projection, kDepAddress);
        }
      }
    }

    if (kind == 1) allocNodes->Append(node);
    if ((inst->flags & kInstOutputSlot) != 0) exportNodes->Append(node);
    if (IsKnKill(inst)) killNodes->Append(node);

    if (window != 0 && number == window) {
      for (uint32_t k = 0; k < nodes->Count(); ++k) {
        SchedNode* earlier = (*nodes)[k];
        if ((earlier->inst->flags & kInstOutputSlot) == 0 && earlier->inst->opInfo->opKind != 1)
          AddEdge(earlier, node, kDepOrder, 1);
      }
    } else if (number > window && nodes->Count() != 0) {
      // The current node is appended only further down, so the last entry is still its
      // predecessor.
      SchedNode* prev = (*nodes)[nodes->Count() - 1];
      if (prev->inst->opInfo->opKind != 1) AddEdge(prev, node, kDepOrder, 1);
    }
    nodes->Append(node);
    ++number;
  }
  // Past this point come the yield, anti and kill edges and the reachesKill flags; a block without
  // an instruction that calls for them has none.
  if (!backward) return;

  // Maps a destination register to the nearest later writer, as seen from the node the backward
  // walk has reached.
  InternalHashTable* table =
      new (scratch) InternalHashTable(scratch, &SchedNode::CompareDestination, &SchedNode::HashByDestination, 16);
  SchedNode* texLater = nullptr;
  SchedNode* shaderLater = nullptr;
  SchedNode* srLater = nullptr;
  IRInst* icAlloc = cfg->icAllocInst;
  // The allocation count of the icAllocInst decides once for the whole block whether position
  // exports must precede it.
  const bool earlyAllocOrder = icAlloc != nullptr && AllocationCount(icAlloc) >= target->colorAllocThreshold;
  for (uint32_t idx = nodes->Count(); idx-- > 0;) {
    SchedNode* node = (*nodes)[idx];
    IRInst* inst = node->inst;
    const uint32_t kind = inst->opInfo->opKind;
    if (IsSpecialResourceWriter(inst)) {
      // Each writer is linked only to the next one: for writes W1, W2 and W3 of one register the
      // edges are W2 to W3 and W1 to W2. No edge is added if the later writer reads this one.
      IRInst* later = static_cast<IRInst*>(table->Lookup(inst));
      if (later == nullptr) {
        table->Insert(inst);
      } else {
        if (!Reads(later, inst)) {
          if (SchedNode* w = NodeOf(later)) AddEdge(node, w, kDepOrder, 1);
        }
        // Both instructions have the same key, so the old entry goes before the new one is
        // inserted.
        table->Remove(later);
        table->Insert(inst);
      }
    }
    if (threadModel != nullptr && threadModel->IsTexturePipeYieldDisabler(inst)) {
      if (texLater != nullptr) AddEdge(node, texLater, kDepYield);
      texLater = node;
    }
    if (threadModel != nullptr && threadModel->IsShaderPipeYieldDisabler(inst)) {
      if (shaderLater != nullptr) AddEdge(node, shaderLater, kDepYield);
      shaderLater = node;
    }
    // A reader of an in-place register must issue before the next write of it: in W1, R, W2 the
    // lookup at R finds W2 and adds R to W2. If the instruction itself overwrites the register,
    // the table already holds it, and the test against inst prevents a self edge.
    for (int k = 1; k <= inst->numInputs; ++k) {
      IRInst* d = inst->GetParm(k);
      if (d == nullptr || !IsSpecialResourceWriter(d)) continue;
      IRInst* later = static_cast<IRInst*>(table->Lookup(d));
      if (later != nullptr && later != inst) {
        if (SchedNode* w = NodeOf(later)) AddEdge(node, w, kDepAnti);
      }
    }
    // shaderLater may have been set to this very node just above, hence the comparison; the
    // texture test below has the same reason.
    if (IsFetchOrMemoryKind(kind) && shaderLater != nullptr && shaderLater != node)
      AddEdge(node, shaderLater, kDepYield);
    if (IsAluInst(inst) && (inst->flags & kInstOutputSlot) == 0 && texLater != nullptr && texLater != node)
      AddEdge(node, texLater, kDepYield);
    const bool realFetch = threadModel != nullptr && threadModel->IsRealFetch(inst);
    if (realFetch) {
      // This covers allocations that stand before the fetch in program order too, so the edge can
      // point backward in the block.
      for (uint32_t k = 0; k < allocNodes->Count(); ++k) AddEdge(node, (*allocNodes)[k], kDepYield);
    } else if (threadModel != nullptr && (kind == 41 || kind == 43)) {
      // A memory read cannot issue while an allocation holds the shader
      // pipe, and that allocation waits for its exports: a read feeding one
      // of them goes before the block's first such allocation (which orders
      // the later ones), wherever that stands in program order (the
      // position allocation is placed at the top).
      for (uint32_t k = 0; k < allocNodes->Count(); ++k) {
        SchedNode* a = (*allocNodes)[k];
        if (!threadModel->IsShaderPipeYieldDisabler(a->inst)) continue;
        // The fetch and memory step above links to shaderLater, so a second edge to it would be
        // redundant.
        if (a != shaderLater) AddEdge(node, a, kDepYield);
        break;
      }
    }
    // Where the target demands it, each kill precedes all exports of the block, whatever their
    // program order.
    if (target->PixKillMustOccurBeforeExport() && IsKnKill(inst)) {
      for (uint32_t k = 0; k < exportNodes->Count(); ++k) AddEdge(node, (*exportNodes)[k], kDepOrder, 1);
    }
    if (compiler->OptFlagIsOn(101)) {
      // NodeOf gives null when the allocation belongs to another block, and then no edge is needed
      // here.
      SchedNode* pos = NodeOf(cfg->posAllocInst);
      if (pos != nullptr && (inst->flags & kInstOutputSlot) != 0 && resourceModel != nullptr &&
          !resourceModel->InstIsPositionExport(inst))
        AddEdge(node, pos, kDepAnti);
    } else if (earlyAllocOrder && resourceModel != nullptr && resourceModel->InstIsPositionExport(inst)) {
      if (SchedNode* ic = NodeOf(icAlloc)) AddEdge(node, ic, kDepAnti);
    }
    // Shared register writers are chained in program order: with writers at 2, 5 and 9, the edges
    // are 5 to 9 and 2 to 5.
    if (IsSharedRegWriter(inst)) {
      if (srLater != nullptr) AddEdge(node, srLater, kDepProgramOrder);
      srLater = node;
    } else if (inst->numInputs >= 2 && srLater != nullptr && srLater != node) {
      for (int k = 1; k < inst->numInputs; ++k) {
        if (IsSharedRegWriter(inst->GetParm(k))) {
          AddEdge(node, srLater, kDepProgramOrder);
          break;
        }
      }
    }
    // The flag is taken from the successors, which works because the backward walk has already
    // settled those that come later in the block.
    if (IsKnKill(inst)) {
      node->reachesKill = 1;
    } else {
      for (uint32_t k = 0; k < node->succEdges->Count() && node->reachesKill == 0; ++k)
        node->reachesKill = (*node->succEdges)[k]->to->reachesKill;
    }
    // A fetch that leads to a kill is left out, because placing the kill ahead of it would close a
    // cycle. The others go before all kills with option 167 on, and after them with it off.
    if (realFetch && node->reachesKill == 0) {
      const bool fetchFirst = compiler->OptFlagIsOn(167);
      for (uint32_t k = 0; k < killNodes->Count(); ++k) {
        SchedNode* kill = (*killNodes)[k];
        if (fetchFirst) {
          AddEdge(node, kill, kDepAnti);
        } else {
          AddEdge(kill, node, kDepAnti);
        }
      }
    }
  }
  delete table;
}

void Scheduler::GroupLocalPartialWritesInDDG() {
  // Groups stay referenced from the nodes and so come from the IR arena; the work stack is needed
  // only during this call.
  Arena* ir = compiler->MakeAp(Compiler::kIRArena);
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  auto join = [](SchedRegGroup* g, SchedNode* n) {
    n->pwGroup = g;
    ++g->members;
    for (int c = 0; c < 4; ++c) {
      // The value 1 marks a destination channel as not written. If one member writes x and y and
      // another y and z, channelWritten becomes 1, 2, 1, 0 and three channels are set.
      if (n->inst->operands[0].swizzle[c] == 1) continue;
      g->channels.Set(c, 1);
      ++g->channelWritten[c];
    }
  };
  stack<SchedNode*>* work = stack<SchedNode*>::Create(scratch);
  for (uint32_t idx = 0; idx < nodes->Count(); ++idx) {
    SchedNode* node = (*nodes)[idx];
    IRInst* inst = node->inst;
    if (node->pwGroup != nullptr || !IsAllocatableValue(inst)) continue;
    // Values that live beyond the block and final registers do not start a group.
    if ((inst->flags & (kInstGlobalValue | kInstFinalRegister)) != 0) continue;
    SchedRegGroup* g = spareGroup != nullptr ? spareGroup : new (ir) SchedRegGroup();
    spareGroup = nullptr;
    *g = SchedRegGroup();
    join(g, node);
    work->Push(node);
    // Producers that feed the same operand of one consumer share a register and join one group,
    // and the search goes on from each new member. If A and B both feed operand 2 of C, and B and
    // D both feed operand 1 of E, then A, B and D form one group. Nodes already in a group are not
    // taken again, which also ends the search.
    while (!work->Empty()) {
      SchedNode* w = work->Pop();
      for (uint32_t k = 0; k < w->succEdges->Count(); ++k) {
        const SchedEdge* e = (*w->succEdges)[k];
        if (e->kind != kDepFlow) continue;
        SchedNode* consumer = e->to;
        for (uint32_t m = 0; m < consumer->predEdges->Count(); ++m) {
          const SchedEdge* other = (*consumer->predEdges)[m];
          if (other == e || other->kind != kDepFlow || other->operand != e->operand ||
              other->altOperand != e->altOperand || other->from->pwGroup != nullptr)
            continue;
          join(g, other->from);
          work->Push(other->from);
        }
      }
    }
    // A value with no partner needs no group. Only this node points to the record, so it can be
    // detached and reused for the next candidate.
    if (g->members == 1) {
      node->pwGroup = nullptr;
      spareGroup = g;
    }
  }
}
