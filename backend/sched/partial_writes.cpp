// Partial writes that share one register: whether a member may write its
// group's register now, the renaming move that gives a member's readers a
// register of their own, and the fallback that takes a blocked member out of
// its group (with the writers its readers combine it with) when nothing else
// can issue.
#include <algorithm>

#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/sched/resource_model.h"
#include "backend/sched/scheduler.h"
#include "backend/sched/sched_services.h"
#include "backend/sched/thread_model.h"

namespace {

namespace O = OpTables;
using namespace schedsvc;

// Undoes what Join counted. A channel's flag in the group drops only when its last writer leaves:
// with two members writing x, the first Leave takes the count from 2 to 1 and x stays set. The
// written channels are read afresh here, so a member's mask must not change between Join and
// Leave. A node without a group is left alone.
void Leave(SchedNode* n) {
  SchedRegGroup* g = n->pwGroup;
  if (g == nullptr) return;
  const uint32_t w = WrittenChannels(n->inst);
  --g->members;
  for (int c = 0; c < 4; ++c) {
    if ((w >> c & 1u) == 0) continue;
    if (--g->channelWritten[c] <= 0) {
      g->channelWritten[c] = 0;
      g->channels.Set(c, 0);
    }
  }
  n->pwGroup = nullptr;
}

// Overwrites pwGroup without touching the old group's counts, so a node counted in another group
// has to go through Leave first.
void Join(SchedNode* n, SchedRegGroup* g) {
  const uint32_t w = WrittenChannels(n->inst);
  ++g->members;
  for (int c = 0; c < 4; ++c) {
    if ((w >> c & 1u) == 0) continue;
    ++g->channelWritten[c];
    g->channels.Set(c, 1);
  }
  n->pwGroup = g;
}

bool ZeroLatencyCandidate(const IRInst* inst) {
  return IsOp(inst, O::IrAddFloat) || IsOp(inst, O::IrMulFloat) || IsOp(inst, O::IrMulAddFloat) ||
         IsOp(inst, O::IrMulIEEE) || IsOp(inst, O::IrMulAddIEEE);
}

}  // namespace

// True when another reader of writer combines it, in the same operand position, with a value that
// already has its final register. Moving writer to a new register would separate it from that
// partner, so ReadyPartialWrite copies it instead.
bool Scheduler::HasPhysicalPartialWriteNeighbor(SchedNode* writer, SchedNode* reader) {
  for (uint32_t k = 0; k < writer->succEdges->Count(); ++k) {
    const SchedEdge* e = (*writer->succEdges)[k];
    if (e->kind != kDepFlow || e->to == reader) continue;
    SchedNode* r = e->to;
    for (uint32_t j = 0; j < r->predEdges->Count(); ++j) {
      const SchedEdge* f = (*r->predEdges)[j];
      if (f->kind != kDepFlow || f->from == writer || f->operand != e->operand || f->altOperand != e->altOperand)
        continue;
      if ((f->from->inst->flags & kInstFinalRegister) != 0) return true;
    }
  }
  return false;
}

namespace schedsvc {

// The edge object is shared with the reader's predEdges, so changing its source here updates both
// sides at once. channelUses counts flow edges only, hence the early return. The removal disturbs
// the indices of the old source's list, so callers walk it backwards or stop after one move.
void MoveEdge(SchedNode* from, uint32_t k, SchedNode* to) {
  SchedEdge* e = (*from->succEdges)[k];
  from->succEdges->Remove(k);
  e->from = to;
  to->succEdges->Append(e);
  if (e->kind != kDepFlow) return;
  for (int c = 0; c < 4; ++c) {
    if (e->channels[c] == 0) continue;
    ++to->channelUses[c];
    --from->channelUses[c];
  }
}

// Changes the operands, and adds edges only for a copied mix; the edge from the old writer is left
// to the caller's MoveEdge. A second call for the same reader finds nothing more to replace, so
// parallel edges do no harm.
void RepointReader(Scheduler* s, SchedNode* reader, SchedNode* from, SchedNode* to) {
  Compiler* c = s->compiler;
  IRInst* inst = from->inst;
  IRInst* move = to->inst;
  IRInst* ui = reader->inst;
  for (int i = 1; i <= ui->numInputs; ++i) {
    IRInst* d = ui->GetParm(i);
    if (d == inst) {
      ui->SetParm(i, move, false, c);
    } else if (d != nullptr && d->opInfo->opKind == kOpKindMix && d->GetParm(1) == inst) {
      // The mix may have other readers: this one gets a copy of its own.
      IRInst* copy = new (c->MakeAp(Compiler::kIRArena)) IRInst(static_cast<O::Op>(d->opInfo->opcode), c);
      copy->Copy(d, c);
      copy->block = nullptr;
      copy->SetParm(1, move, false, c);
      ui->SetParm(i, copy, false, c);
      SchedNode* cn = s->AddNodeOnFly(copy, &from->prio, 0);
      s->AddFlowEdgeOnFly(to, cn, 1, 0, ChannelBytes(SelectedChannels(copy->GetOperand(1)->swizzle)));
      s->AddFlowEdgeOnFly(cn, reader, i, 1, ChannelBytes(SelectedChannels(ui->GetOperand(i)->swizzle)));
    }
  }
}

// Each channel the node writes must have no recorded uses left besides the node's own. If the
// owner of x has channelUses 2 and one flow edge of the node reads x, 2 - 1 = 1 blocks the write,
// while 1 - 1 = 0 allows it. A group without a register has nothing to overwrite yet.
bool PartialWriteAvailable(Scheduler* s, SchedNode* node) {
  SchedRegGroup* g = node->pwGroup;
  if (g == nullptr || g->reg < 0 || !s->compiler->OptFlagIsOn(46)) return true;
  IRInst* inst = node->inst;
  const uint32_t t = inst->operands[0].regType;
  if (t == O::kRegSR || (t == O::kRegSBI && inst->opInfo->opKind == kOpKindMove)) return false;
  int pending[4] = {};
  for (int c = 0; c < 4; ++c) {
    // A register at or past ownerCapacity has no entry in the table and counts as unowned, so
    // nothing is pending on it.
    const SchedNode* o = g->reg < s->ownerCapacity ? s->regOwner[c][g->reg] : nullptr;
    pending[c] = o != nullptr ? o->channelUses[c] : 0;
  }
  // The node's own reads of the register do not hold it back.
  for (uint32_t k = 0; k < node->predEdges->Count(); ++k) {
    const SchedEdge* e = (*node->predEdges)[k];
    if (e->kind != kDepFlow) continue;
    const IRInst* src = e->from->inst;
    if (!IsAllocatableValue(src) || (src->flags & kInstFinalRegister) == 0 || src->operands[0].regNum != g->reg)
      continue;
    for (int c = 0; c < 4; ++c) pending[c] -= e->channels[c] != 0 ? 1 : 0;
  }
  const uint32_t w = WrittenChannels(inst);
  for (int c = 0; c < 4; ++c)
    if ((w >> c & 1u) != 0 && pending[c] >= 1) return false;
  return true;
}

// The move takes over the node's place in the group, its earlier partial write and its readers.
// The node keeps no group, so pending reads of the group's register no longer hold it back.
void PartialWriteMove(Scheduler* s, SchedNode* node) {
  Compiler* c = s->compiler;
  IRInst* inst = node->inst;
  SchedNode* m = s->CreateRenamingMove(inst, inst->operands[0].swizzle, node->readyCycle + 1, &node->prio);
  IRInst* move = m->inst;
  m->pwGroup = node->pwGroup;
  node->pwGroup = nullptr;
  if (IRInst* pw = PartialWriteInput(inst)) {
    move->SetPWInput(pw, false, c);
    DropPartialWriteInput(inst);
  }
  // Counting down keeps the remaining indices valid while MoveEdge removes entries. The reader is
  // repointed first because its edge is gone from this list afterwards. The edge from the node to
  // the move is added after the loop, which would otherwise hand it to the move as well.
  for (uint32_t k = node->succEdges->Count(); k-- > 0;) {
    RepointReader(s, (*node->succEdges)[k]->to, node, m);
    MoveEdge(node, k, m);
  }
  s->AddFlowEdgeOnFly(node, m, 1, 0, ChannelBytes(WrittenChannels(move)));
}

SchedNode* ReadyPartialWrite(Scheduler* s, int limit) {
  Compiler* c = s->compiler;
  DList& list = s->fetchBound != 0 ? s->fetchReadyList : s->aluReadyList;
  SchedNode* chosen = nullptr;
  for (DListNode* p = list.First(); p != nullptr && chosen == nullptr; p = p->Next()) {
    SchedNode* n = static_cast<SchedNode*>(p);
    // Ends the whole search, not just this candidate.
    if (s->fetchBound == 0 && s->minRegMode != 0 && n->regsFreed < 1 && n->prio.nodeNumber > limit) return nullptr;
    if (c->OptFlagIsOn(89) && ZeroLatencyCandidate(n->inst)) {
      int channel = -1;
      int operand = 0;
      if (s->DetectZeroLatIssuing(n, channel, operand) > 0) continue;
    }
    const bool threadOk = s->threadModel == nullptr || s->threadModel->Check(n->inst);
    if (s->resourceModel->Check(n->inst)) {
      if (threadOk) chosen = n;
      continue;
    }
    if (s->resourceModel->FullState()) {
      // A node supplied by WorkoutPortRestriction is returned at once, without the regrouping
      // below.
      if (SchedNode* w = s->WorkoutPortRestriction(n)) return w;
      if (threadOk) chosen = n;
    }
  }
  if (chosen == nullptr) return nullptr;

  Arena* ir = c->MakeAp(Compiler::kIRArena);
  SchedRegGroup* fresh = new (ir) SchedRegGroup();
  // PartialWriteAvailable accepts a group whose reg is negative, so the chosen node is no longer
  // held by reads of its old register.
  fresh->reg = -1;
  fresh->mask = RequiredChannels(1, 1, 1, 1);
  fresh->firstIssue = 0x7fffffff;
  fresh->channels = RequiredChannels(0, 0, 0, 0);
  Leave(chosen);
  Join(chosen, fresh);

  // Moves made for issued or physical writers, at most one per writer.
  constexpr int kMaxMoves = 16;
  SchedNode* sources[kMaxMoves] = {};
  SchedNode* moves[kMaxMoves] = {};
  int made = 0;
  Vector<SchedNode*>* stack = Vector<SchedNode*>::Create(c->MakeAp(Compiler::kScratchArena));
  stack->Append(chosen);
  while (stack->Count() != 0) {
    SchedNode* n = (*stack)[stack->Count() - 1];
    stack->Remove(stack->Count() - 1);
    for (uint32_t k = 0; k < n->succEdges->Count(); ++k) {
      const SchedEdge* e = (*n->succEdges)[k];
      if (e->kind != kDepFlow) continue;
      SchedNode* u = e->to;
      for (uint32_t j = 0; j < u->predEdges->Count(); ++j) {
        SchedEdge* f = (*u->predEdges)[j];
        SchedNode* src = f->from;
        if (f->kind != kDepFlow || src == n || f->operand != e->operand || f->altOperand != e->altOperand) continue;
        const bool settled = src->issueCycle >= 0 && (src->inst->flags & kInstFinalRegister) != 0;
        if (!settled && !s->HasPhysicalPartialWriteNeighbor(src, u)) {
          // A writer is pushed only when it first joins the new group, so it is expanded once and
          // the walk ends even if readers and writers form a ring.
          if (src->pwGroup != fresh) {
            Leave(src);
            Join(src, fresh);
            stack->Append(src);
          }
          continue;
        }
        // The writer's value is copied into the new register.
        SchedNode* m = nullptr;
        for (int x = 0; x < made; ++x)
          if (sources[x] == src) m = moves[x];
        // One writer may feed several readers through different channels, so the move's mask grows
        // as a union: x for one and z for another gives xz. Join must therefore wait until the
        // masks are final.
        if (m != nullptr) {
          for (int ch = 0; ch < 4; ++ch)
            if (f->channels[ch] != 0) m->inst->writtenChannels.Set(ch, 1);
        } else {
          if (made == kMaxMoves) continue;
          m = s->CreateRenamingMove(src->inst, SwizzleOrMaskInfo(0u),
                                    src->issueCycle + s->resourceModel->MinimumRAWLatency(), &src->prio);
          m->inst->writtenChannels = f->channels;
          m->inst->SetPWInput(n->inst, false, c);
          m->pwGroup = fresh;
          sources[made] = src;
          moves[made] = m;
          ++made;
        }
        if (f->operand >= 1 && f->altOperand == 0 && u->inst->GetParm(static_cast<int>(f->operand)) == src->inst)
          u->inst->SetParm(static_cast<int>(f->operand), m->inst, false, c);
        for (uint32_t x = 0; x < src->succEdges->Count(); ++x) {
          if ((*src->succEdges)[x] != f) continue;
          MoveEdge(src, x, m);
          break;
        }
        // The reader had stopped waiting for an issued writer but must now wait for the move. For
        // a writer not yet issued, the existing count simply passes to the move along with the
        // edge.
        if (src->issueCycle >= 0) ++u->pendingPreds;
        f->yields = 0;
      }
    }
  }
  Arena::FreeObject(stack);

  for (int x = 0; x < made; ++x) {
    SchedNode* m = moves[x];
    SchedNode* src = sources[x];
    IRInst* move = m->inst;
    const uint32_t w = ChannelBits(move->writtenChannels);
    // Usage is taken out before the mask and the coissue type change and put back afterwards, so
    // the totals lose what the old form added and gain the new one.
    s->resourceModel->ReduceResourceUsage(m);
    move->operands[0].swizzle = MaskWriting(w);
    Join(m, fresh);
    // Written channels read themselves and the others get selector 4: w = 5 gives 0, 4, 2, 4.
    move->GetOperand(1)->swizzle = SwizzleOrMaskInfo((w & 1) ? 0 : 4, (w & 2) ? 1 : 4, (w & 4) ? 2 : 4, (w & 8) ? 3 : 4);
    m->coissueType = s->resourceModel->GetCoissueType(move);
    s->AddFlowEdgeOnFly(src, m, 1, 0, ChannelBytes(w));
    s->resourceModel->AddUpResourceUsage(m);
    if (src->issueCycle >= 0) {
      // An issued writer will not release the move later, so its edge is discounted here, and the
      // move is dispatched if nothing else holds it.
      --m->pendingPreds;
      if (m->pendingPreds == 0) s->DispatchAvailableNode(m);
    }
  }
  if (OnAList(chosen)) chosen->Remove();
  return chosen;
}

}  // namespace schedsvc
