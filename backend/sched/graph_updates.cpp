// Changes to a block's dependence graph while it is scheduled: nodes and
// flow edges made on the fly, the flow edges of every operand while the
// graph is built (with the walk along partial-write chains), the nodes that
// stand for definitions outside the block, the move of a split channel to
// its new node, successor release and readiness, dead nodes, the choice
// between the fetch and ALU lists, and the implicit resources of an
// instruction whose source read folds a pre-subtract or a mix.
#include <algorithm>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/required_channels.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/sched/resource_model.h"
#include "backend/sched/scheduler.h"
#include "backend/sched/sched_services.h"
#include "backend/sched/thread_model.h"

namespace {

namespace O = OpTables;
using namespace schedsvc;

constexpr uint32_t kOpKindProjection = 27;




// The definition has a node of the current block, rather than an
// input-definition node.
bool HasBlockNode(const Scheduler* s, const IRInst* def) {
  if (def->block != s->block || IsOp(def, O::IrPhi) || IsOp(def, O::IrLoad)) return false;
  if ((def->flags & kInstAlive) == 0) return false;
  if ((def->flags & kInstNoIssueSlot) != 0 && def->opInfo->opKind != 1 && def->numInputs == 0) return false;
  return s->NodeOf(def) != nullptr;
}

SchedNode* SourceNode(Scheduler* s, IRInst* def) {
  if (HasBlockNode(s, def)) return s->NodeOf(def);
  return s->FindOrCreateInputDefNode(def);
}

// The instruction whose fetch the consumer waits for: the projected
// instruction for an ordinary projection.
const IRInst* YieldSource(const IRInst* def) {
  if (def->opInfo->opKind != kOpKindProjection || def->numInputs < 1) return def;
  const uint32_t t = def->operands[0].regType;
  if (t == O::kRegCBI || t == O::kRegTBI || t == O::kRegORI || t == O::kRegAR || t == O::kRegSBI ||
      t == O::kRegkc || t == O::kRegkc_al)
    return def;
  const IRInst* p = def->GetParm(1);
  return p != nullptr ? p : def;
}

int NodeHash(void* key) {
  const auto v = reinterpret_cast<uintptr_t>(static_cast<SchedNode*>(key)->inst);
  return static_cast<int>((v >> 4) ^ (v >> 20));
}
int NodeCompare(void* a, void* b) {
  return static_cast<SchedNode*>(a)->inst == static_cast<SchedNode*>(b)->inst ? 0 : 1;
}

bool ZeroLatencyPair(const Scheduler* s, const SchedNode* node, const SchedEdge* e) {
  if (e->kind != kDepFlow || !s->compiler->OptFlagIsOn(89)) return false;
  const IRInst* p = node->inst;
  const IRInst* c = e->to->inst;
  if (s->resourceModel == nullptr || s->resourceModel->GetCoissueType(p) != 1) return false;
  if (p->numOutputs <= 0 || p->clamp || p->resultShift != 0) return false;
  if (!IsOp(c, O::IrPhi)) {
    const IRInst::Operand* op = c->GetOperand(static_cast<int>(e->operand));
    if (op == nullptr || (op->flags & (kOperandNegate | kOperandAbs)) != 0) return false;
  }
  if ((p->flags & 0x800u) != 0) return false;
  const uint32_t w = WrittenChannels(p);
  if ((w & 3u) != 0 || (w & 0xCu) == 0) return false;
  const uint32_t k = e->operand;
  if (IsOp(c, O::IrMulAddFloat) || IsOp(c, O::IrMulAddIEEE)) return k == 3;
  if (IsOp(c, O::IrAddFloat)) return k == 1 || k == 2;
  if (IsOp(c, O::IrMulFloat) || IsOp(c, O::IrMulIEEE))
    return (k == 1 || k == 2) && (IsOp(p, O::IrMulFloat) || IsOp(p, O::IrMulIEEE));
  return false;
}

void AppendInputsAsResources(IRInst* inst, const IRInst* from, Compiler* c) {
  const int n = std::min(SchedInputCount(from), static_cast<int>(from->numInputs));
  for (int k = 1; k <= n; ++k) {
    IRInst* d = from->GetParm(k);
    if (d == nullptr) continue;
    const int at = inst->AddResource(d, c);
    if (at > 0) inst->GetOperand(at)->swizzle = from->GetOperand(k)->swizzle;
  }
}

}  // namespace

int SchedInputCount(const IRInst* inst) {
  const OpcodeInfo* info = inst->opInfo;
  int n = info->OperationInputs(inst);
  if (n < 0) return inst->numInputs;
  if ((info->fetchFlags & 0x50u) != 0) n += 1;
  if ((info->fetchFlags & 0x20u) != 0) n += 2;
  return n;
}

SchedEdge* Scheduler::AddFlowEdgeOnFly(SchedNode* from, SchedNode* to, int operand, int altOperand,
                                       RequiredChannels channels) {
  SchedEdge* e = AddEdge(from, to, kDepFlow, Latency(from->inst, to->inst, operand, kDepFlow));
  e->operand = static_cast<uint32_t>(operand);
  e->altOperand = static_cast<uint32_t>(altOperand);
  e->channels = channels;
  e->yields = threadModel != nullptr && threadModel->IsRealFetch(from->inst) ? 1 : 0;
  for (int c = 0; c < 4; ++c)
    if (channels[c] != 0) ++from->channelUses[c];
  ++to->pendingPreds;
  return e;
}

// ---------------------------------------------------------------- services

namespace schedsvc {

bool IsOp(const IRInst* inst, O::Op op) { return inst->opInfo->opcode == static_cast<uint32_t>(op); }

void DropPartialWriteInput(IRInst* inst) {
  const int n = inst->numInputs;
  if (n < 1 || (inst->flags & kInstPartialWrite) == 0) return;
  inst->GetOperand(n)->Clear();
  inst->flags &= ~kInstPartialWrite;
  inst->numInputs = n - 1;
}

SchedNode* InputDefNode(Scheduler* s, IRInst* def) {
  Arena* ir = s->compiler->MakeAp(Compiler::kIRArena);
  if (s->inputDefNodes == nullptr) s->inputDefNodes = Vector<SchedNode*>::Create(ir);
  if (s->inputDefTable == nullptr) s->inputDefTable = new (ir) InternalHashTable(ir, &NodeCompare, &NodeHash, 16);
  SchedNode probe;
  probe.inst = def;
  if (void* found = s->inputDefTable->Lookup(&probe)) return static_cast<SchedNode*>(found);
  SchedNode* node = s->NewNode(def);
  node->index = static_cast<int32_t>(s->inputDefNodes->Count());
  node->issueCycle = 0;
  node->readyCycle = 0;
  node->prio = SchedPriority();
  node->prio.height = 1;
  node->prio.latencyDepth = 1;
  s->inputDefNodes->Append(node);
  s->inputDefTable->Insert(node);
  return node;
}

// The latency of the edge that keeps an older write of a register ahead of
// a newer one. The two may share an instruction word only when they write
// different channels: of two writes of one channel in one word, which one
// lands is not the program's order, so the newer one waits a cycle.
static int PartialWriteOrderLatency(Scheduler* s, const IRInst* older, const IRInst* newer) {
  if ((WrittenChannels(older) & WrittenChannels(newer)) != 0) return 1;
  return s->Latency(older, newer, 0, kDepPartialWrite);
}

void FlowDependence(Scheduler* s, SchedNode* node, IRInst* inst, int operand, int altOperand) {
  // With an inner operand, inst reads def through the instruction at its
  // operand `operand`: a mix or a pre-subtract, or a mix whose first input
  // is a pre-subtract, whose inputs are then the pre-subtract's.
  IRInst* reader = inst;
  IRInst* mix = nullptr;
  int e = operand;
  if (altOperand >= 1) {
    reader = inst->GetParm(operand);
    if (reader == nullptr) return;
    if (reader->opInfo->opKind == kOpKindMix && reader->GetParm(1) != nullptr && IsPresub(reader->GetParm(1))) {
      mix = reader;
      reader = mix->GetParm(1);
    }
    e = altOperand;
  }
  // The latency of a read through a mix is that of the mix's read.
  const IRInst* consumer = mix != nullptr ? mix : inst;
  IRInst* def = reader->GetParm(e);
  if (def == nullptr) return;
  SchedNode* from = SourceNode(s, def);
  if (from == nullptr) return;

  // The partial-write input keeps the channels the instruction leaves alone.
  if (altOperand < 1 && (inst->flags & kInstPartialWrite) != 0 && operand == inst->numInputs) {
    if (s->compiler->OptFlagIsOn(46) && s->compiler->OptFlagIsOn(47) && (inst->flags & kInstGlobalValue) == 0) return;
    SchedEdge* edge = s->AddEdge(from, node, kDepPartialWrite, PartialWriteOrderLatency(s, def, inst));
    edge->channels = ChannelBytes(WrittenChannels(inst));
    return;
  }
  const uint32_t readerOps = static_cast<uint32_t>(SchedInputCount(reader));
  if (static_cast<uint32_t>(e) > readerOps) {
    SchedEdge* edge = s->AddEdge(from, node, kDepFlow, s->Latency(def, consumer, operand, kDepFlow));
    edge->operand = static_cast<uint32_t>(operand);
    edge->altOperand = static_cast<uint32_t>(altOperand);
    edge->channels = ChannelBytes(WrittenChannels(def));
    return;
  }

  const SwizzleOrMaskInfo sw = reader->GetOperand(e)->swizzle;
  uint32_t needed = 0;
  if (altOperand < 1) {
    needed = SelectedChannels(sw);
  } else {
    // Only the positions of the inner read that the node's instruction
    // takes from the intermediate instruction.
    IRInst* top = node->inst;
    uint32_t positions = 0;
    if (top == inst) {
      positions = SelectedChannels(inst->GetOperand(operand)->swizzle);
      if (mix != nullptr) {
        // The mix hands on, in channel c, channel mid[c] of the pre-subtract.
        const uint32_t seen = positions;
        const SwizzleOrMaskInfo mid = mix->GetOperand(1)->swizzle;
        positions = 0;
        for (int c = 0; c < 4; ++c)
          if ((seen >> c & 1u) != 0 && mid[c] <= 3) positions |= 1u << mid[c];
      }
    } else {
      for (int k = 1; k <= top->numInputs; ++k) {
        if (top->GetParm(k) != inst) continue;
        const uint32_t seen = SelectedChannels(top->GetOperand(k)->swizzle);
        const SwizzleOrMaskInfo mid = inst->GetOperand(1)->swizzle;
        for (int c = 0; c < 4; ++c)
          if ((seen >> c & 1u) != 0 && mid[c] <= 3) positions |= 1u << mid[c];
      }
    }
    for (int c = 0; c < 4; ++c)
      if ((positions >> c & 1u) != 0 && sw[c] <= 3) needed |= 1u << sw[c];
  }

  SchedEdge* made[4] = {};
  int count = 0;
  bool repointed = false;
  const bool yieldsKnown = (node->inst->flags & kInstNoIssueSlot) == 0;
  for (int steps = 0; needed != 0 && steps < 64; ++steps) {
    const uint32_t covered = needed & WrittenChannels(def);
    if (covered != 0) {
      SchedEdge* edge = s->AddEdge(from, node, kDepFlow, s->Latency(def, consumer, operand, kDepFlow));
      edge->operand = static_cast<uint32_t>(operand);
      edge->altOperand = static_cast<uint32_t>(altOperand);
      edge->channels = ChannelBytes(covered);
      if (yieldsKnown && s->threadModel != nullptr) edge->yields = s->threadModel->IsRealFetch(YieldSource(def)) ? 1 : 0;
      if (!repointed) {
        repointed = true;
        if (def != reader->GetParm(e) && !(altOperand >= 1 && IsPresub(reader))) reader->SetParm(e, def, false, s->compiler);
      }
      if (count < 4) made[count++] = edge;
    }
    needed &= ~covered;
    if (needed == 0) break;
    IRInst* next = PartialWriteInput(def);
    if (next == nullptr || next->opInfo->opKind == kOpKindUndefined) break;
    def = next;
    from = SourceNode(s, def);
    if (from == nullptr) break;
  }
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      const uint32_t overlap = WrittenChannels(made[i]->from->inst) & WrittenChannels(made[j]->from->inst);
      if (overlap == 0) continue;
      SchedEdge* edge = s->AddEdge(made[j]->from, made[i]->from, kDepPartialWrite,
                                   PartialWriteOrderLatency(s, made[j]->from->inst, made[i]->from->inst));
      edge->channels = ChannelBytes(overlap);
    }
  }
}


SchedNode* AddNodeOnFly(Scheduler* s, IRInst* inst, SchedPriority* prio, int readyCycle) {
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
    node->flexible = s->compiler->OptFlagIsOn(49) && s->resourceModel->InstHasAlternativeForm(node) ? 1 : 0;
  }
  s->nodes->Append(node);
  if (s->resourceModel != nullptr) s->resourceModel->AddUpResourceUsage(node);
  return node;
}

void SplitParallel(SchedNode* orig, SchedNode* part, int c, Compiler* compiler) {
  if (c < 0 || c > 3) return;
  IRInst* whole = orig->inst;
  IRInst* piece = part->inst;
  Arena* ir = compiler->MakeAp(Compiler::kIRArena);
  part->channelUses[c] = orig->channelUses[c];
  piece->writtenChannels.Set(c, 1);
  whole->operands[0].swizzle.Set(c, 1);
  whole->writtenChannels.Set(c, 0);
  OptSwizzlesOfParallelOpToAny(whole);
  orig->channelUses[c] = 0;

  for (uint32_t k = orig->succEdges->Count(); k-- > 0;) {
    SchedEdge* e = (*orig->succEdges)[k];
    if (e->kind == kDepFlow && e->channels[c] == 0) continue;
    bool onlyC = e->kind == kDepFlow;
    for (int d = 0; d < 4 && onlyC; ++d)
      if (d != c && e->channels[d] != 0) onlyC = false;
    if (onlyC) {
      orig->succEdges->Remove(k);
      e->from = part;
      part->succEdges->Append(e);
      // Only a reader that names the whole instruction itself reads the
      // piece now. A reader of a later partial write whose channel c the
      // whole passed on keeps its definition: the chain of partial writes
      // still delivers the piece's channel there, while the piece alone
      // lacks the channels the later write made.
      IRInst* reader = e->to->inst;
      const int input = static_cast<int>(e->operand);
      if (e->altOperand == 0 && input >= 1 && input <= reader->numInputs && reader->GetParm(input) == whole) {
        reader->SetParm(input, piece, false, compiler);
      }
      continue;
    }
    SchedEdge* dup = new (ir) SchedEdge();
    dup->from = part;
    dup->to = e->to;
    dup->kind = e->kind;
    dup->latency = e->latency;
    dup->operand = e->operand;
    dup->altOperand = e->altOperand;
    dup->yields = e->yields;
    if (e->kind == kDepFlow) {
      dup->channels = RequiredChannels(c == 0, c == 1, c == 2, c == 3);
      e->channels.Set(c, 0);
    } else {
      dup->channels = e->channels;
    }
    part->succEdges->Append(dup);
    e->to->predEdges->Append(dup);
    ++e->to->pendingPreds;
  }

  if (SchedRegGroup* g = orig->pwGroup) {
    part->pwGroup = g;
    ++g->members;
    if (IRInst* pw = PartialWriteInput(whole)) piece->SetPWInput(pw, false, compiler);
  } else {
    g = new (ir) SchedRegGroup();
    g->reg = -1;
    g->last = nullptr;
    g->mask = RequiredChannels(1, 1, 1, 1);
    g->members = 2;
    g->firstIssue = 0x7fffffff;
    const uint32_t both = WrittenChannels(whole) | WrittenChannels(piece);
    g->channels = ChannelBytes(both);
    for (int d = 0; d < 4; ++d) g->channelWritten[d] = (both >> d & 1u) != 0 ? 1 : 0;
    orig->pwGroup = part->pwGroup = g;
  }
  whole->SetPWInput(piece, false, compiler);
}

void CopyYieldingPred(Scheduler* s, SchedNode* from, SchedNode* to) {
  for (uint32_t k = 0; k < from->predEdges->Count(); ++k) {
    const SchedEdge* e = (*from->predEdges)[k];
    if (e->yields == 0) continue;
    SchedEdge* copy = new (s->compiler->MakeAp(Compiler::kIRArena)) SchedEdge();
    copy->from = e->from;
    copy->to = to;
    copy->kind = kDepFlow;
    copy->latency = e->latency;
    copy->channels = e->channels;
    copy->operand = 0;
    copy->yields = 1;
    for (int c = 0; c < 4; ++c)
      if (e->channels[c] != 0) ++e->from->channelUses[c];
    // Recorded on the part only: the fetch has issued and must not delay it.
    to->predEdges->Append(copy);
    return;
  }
}

void EnableSuccessors(Scheduler* s, SchedNode* node) {
  for (uint32_t k = 0; k < node->succEdges->Count(); ++k) {
    SchedEdge* e = (*node->succEdges)[k];
    SchedNode* t = e->to;
    --t->pendingPreds;
    if (ZeroLatencyPair(s, node, e)) {
      t->readyCycle = std::max(t->readyCycle, node->issueCycle);
    } else {
      t->readyCycle = std::max(t->readyCycle, node->issueCycle + e->latency);
    }
    if (t->pendingPreds == 0) s->DispatchAvailableNode(t);
  }
}

bool InstReady(Scheduler* s, SchedNode* node) {
  if (node->readyCycle > s->cycle) return false;
  IRInst* inst = node->inst;
  const int n = std::min(SchedInputCount(inst), static_cast<int>(inst->numInputs));
  for (int k = 1; k <= n; ++k) {
    IRInst* d = inst->GetParm(k);
    if (d == nullptr || d->numOutputs <= 0 || d->operands[0].regType != O::kRegLDS_Q) continue;
    // Values of the LDS queue are read in queue order.
    const DListNode* front = s->ldsList.First();
    if (front == nullptr || static_cast<const SchedNode*>(front)->inst != d) return false;
    break;
  }
  if (s->threadModel != nullptr && s->threadModel->IsRealFetch(inst)) {
    // A fetch may not depend on a fetch of the clause being formed.
    for (uint32_t k = 0; k < node->predEdges->Count(); ++k) {
      const SchedEdge* e = (*node->predEdges)[k];
      if (e->kind != kDepFlow || e->yields == 0) continue;
      const SchedNode* src = e->from;
      if (src->inst->block != s->block || s->NodeOf(src->inst) != src) continue;
      if (s->threadModel->IsRealFetch(src->inst) && src->issueCycle >= s->clauseStartCycle) return false;
    }
  }
  return true;
}

// A dropped node counts as issued in this cycle for its successors; its
// instruction is no longer live and gives back what it read.
void SkipDead(Scheduler* s, SchedNode* node) {
  node->readyCycle = s->cycle;
  s->SetIssueCycle(node, s->cycle);
  if (s->resourceModel != nullptr) s->resourceModel->ReduceResourceUsage(node);
  node->inst->flags &= ~kInstAlive;
  s->ReleaseSourceRegisters(node);
  s->EnableDepSuccessors(node);
  if (IsFetchOrCf(s->threadModel, node->inst) && node->prio.fetchDepth >= s->fetchLevelThreshold) ++s->fetchesIssued;
}

int ChainLookAhead(Scheduler* s, SchedNode* node) {
  if (node == nullptr) return 1;
  int count = 1;
  // Bounded by the node count: a chain cannot be longer than the block.
  for (uint32_t guard = 0; node != nullptr && guard <= s->nodes->Count(); ++guard) {
    SchedNode* next = nullptr;
    for (uint32_t k = 0; k < node->succEdges->Count() && next == nullptr; ++k) {
      SchedNode* t = (*node->succEdges)[k]->to;
      if (t->pendingPreds < 2 && s->threadModel != nullptr && s->threadModel->IsCFInst(t->inst)) next = t;
    }
    if (next == nullptr) break;
    ++count;
    node = next;
  }
  return count;
}

void PickList(Scheduler* s, int fetchCandidates, int maxHeight) {
  auto toFetch = [&] {
    s->fetchBound = 1;
    s->fetchLevelThreshold = s->fetchFetchLevel;
    s->fetchesIssued = 0;
  };
  auto toAlu = [&] {
    s->fetchBound = 0;
    s->clauseStartCycle = s->cycle;
  };
  const bool minReg = s->minRegMode != 0;
  if (s->fetchBound != 0) {
    if (s->fetchReadyList.IsEmpty()) return toAlu();
    if (s->fetchesIssued < s->fetchBundleSize || s->aluReadyList.IsEmpty()) return;
    const bool stay = minReg ? s->fetchFirstRoot < s->aluFirstRoot : s->criticalPath <= maxHeight;
    if (!stay) toAlu();
    return;
  }
  if (!s->ldsList.IsEmpty()) return;
  if (s->aluReadyList.IsEmpty()) {
    if (s->fetchFetchLevel >= s->aluFetchLevel || s->fetchBundleSize <= fetchCandidates) toFetch();
    return;
  }
  if (s->fetchReadyList.IsEmpty()) return;
  if (s->cfg->shaderKind == 0 && s->resourceModel->AtAluClauseBoundary()) return toFetch();
  if (s->fetchFetchLevel < s->aluFetchLevel && s->fetchBundleSize > fetchCandidates) {
    if (minReg && s->aluFirstRoot > s->resourceModel->MinRegCutoffLimit() + s->fetchFirstRoot) toFetch();
    return;
  }
  if (minReg) {
    if (s->fetchFirstRoot < s->aluFirstRoot) toFetch();
    return;
  }
  const int passed = s->cycle - s->clauseStartCycle;
  if (passed > 7 || s->criticalPath - passed < maxHeight) toFetch();
}

void ImplicitResources(IRInst* inst, Compiler* c) {
  const int n = std::min(SchedInputCount(inst), static_cast<int>(inst->numInputs));
  for (int i = 1; i <= n; ++i) {
    IRInst* d = inst->GetParm(i);
    if (d == nullptr) continue;
    if (inst->opInfo->opKind != kOpKindMix && IsPresub(d)) {
      AppendInputsAsResources(inst, d, c);
    } else if (d->opInfo->opKind == kOpKindMix) {
      IRInst* inner = d->GetParm(1);
      if (inner == nullptr) continue;
      if (IsPresub(inner)) {
        AppendInputsAsResources(inst, inner, c);
      } else {
        const int at = inst->AddResource(inner, c);
        if (at > 0) inst->GetOperand(at)->swizzle = d->GetOperand(1)->swizzle;
      }
    }
  }
}

}  // namespace schedsvc

void Scheduler::ExtractExtraDDGFeatures(int, int* out) {
  out[0] = 0;
  out[1] = 0;
  out[2] = 0;
}
