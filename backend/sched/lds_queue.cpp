// The LDS queue: two IrLDSReads issued in one cycle share one queue entry
// (the second's value travels as channel y of the first's), and before the
// thread yields the queue is drained by issuing every entry's readers into
// groups appended to the block.
#include <algorithm>

#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/sched/resource_model.h"
#include "backend/sched/scheduler.h"
#include "backend/sched/sched_services.h"

namespace {

namespace O = OpTables;
using namespace schedsvc;

// The consumer reads a queue value through one of its operation inputs.
bool ReadsQueue(const IRInst* u) {
  const int n = std::min(SchedInputCount(u), static_cast<int>(u->numInputs));
  for (int k = 1; k <= n; ++k) {
    const IRInst* d = u->GetParm(k);
    if (d != nullptr && d->numOutputs > 0 && d->operands[0].regType == O::kRegLDS_Q) return true;
  }
  return false;
}

// Appends the group the flush filled and starts an empty one; the queue
// marker of the readers placed in it is cleared.
void CloseGroup(Scheduler* s) {
  for (SchedNode* n : s->group->slots)
    if (n != nullptr && n->inst->numInputs >= 1) n->inst->operands[1].flags &= ~kOperandLdsPending;
  s->AppendGroupToBlock();
  s->ClearGroup();
}

}  // namespace

namespace schedsvc {

bool CoupleLds(Scheduler* s, SchedNode* n) {
  SchedNode* l = static_cast<SchedNode*>(s->ldsList.Last());
  if (l == nullptr || !IsOp(l->inst, O::IrLDSRead) || l->issueCycle != s->cycle) return false;
  if (!s->resourceModel->CheckLDSReadMerging(l, n)) return false;
  n->readyCycle = s->cycle;
  s->SetIssueCycle(n, s->cycle);
  s->resourceModel->ReduceResourceUsage(n);
  s->ReleaseSourceRegisters(n);
  s->EnableDepSuccessors(n);
  for (uint32_t k = n->succEdges->Count(); k-- > 0;) {
    SchedEdge* e = (*n->succEdges)[k];
    n->succEdges->Remove(k);
    e->from = l;
    l->succEdges->Append(e);
    if (e->kind != kDepFlow) continue;
    e->channels = RequiredChannels(0, 1, 0, 0);
    --n->channelUses[0];
    ++l->channelUses[1];
    IRInst* u = e->to->inst;
    const int op = static_cast<int>(e->operand);
    if (op < 1 || op > u->numInputs) continue;
    u->SetParm(op, l->inst, false, s->compiler);
    SwizzleOrMaskInfo& sw = u->GetOperand(op)->swizzle;
    for (int c = 0; c < 4; ++c)
      if (sw[c] != 4) sw.Set(c, 1);
  }
  return true;
}

void FlushLds(Scheduler* s) {
  while (SchedNode* l = static_cast<SchedNode*>(s->ldsList.First())) {
    l->Remove();
    const uint32_t kind = l->inst->opInfo->opKind;
    if ((kind >= 58 && kind <= 60) || l->succEdges->Count() == 0) continue;
    uint32_t written = 0;
    for (uint32_t k = 0; k < l->succEdges->Count(); ++k) {
      const SchedEdge* e = (*l->succEdges)[k];
      SchedNode* u = e->to;
      if (e->kind != kDepFlow || u->issueCycle >= 0 || !ReadsQueue(u->inst)) continue;
      if (!s->PartialWriteDstAvailable(u)) s->InsertPartialWriteMove(u);
      if (OnAList(u)) u->Remove();
      if (s->ldsReaderX == u) s->ldsReaderX = nullptr;
      if (s->ldsReaderOther == u) s->ldsReaderOther = nullptr;
      const uint32_t w = MaskChannels(u->inst->operands[0].swizzle);
      // A reader writing a channel of the group, or one for which the group
      // has no slot left, starts a new group: placing it would lose an
      // occupant or the reader itself.
      if ((written != 0 && (w & written) != 0) || !s->resourceModel->HasFreeSlot(u, s->group)) {
        CloseGroup(s);
        written = 0;
      }
      u->readyCycle = std::min(l->issueCycle + 5, s->cycle - 1);
      s->SetIssueCycle(u, u->readyCycle);
      written |= w;
      s->resourceModel->AssignSlot(u, s->group);
      s->resourceModel->ReduceResourceUsage(u);
      s->ReleaseSourceRegisters(u);
      s->EnableDepSuccessors(u);
    }
    if (written != 0) CloseGroup(s);
  }
}

}  // namespace schedsvc
