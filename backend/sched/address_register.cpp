// Address-register projections mapped onto the components of the address
// register as they are about to issue: a MOVA already holding the value is
// shared, a MOVA of the same register is widened by one component, or a new
// MOVA is made and issued. Also the break of the deadlock in which every
// component is held by projections whose consumers cannot issue, and the
// re-creation of projections on targets that lose the address register when
// the thread yields.
#include <algorithm>

#include "backend/il/il_inst_fields.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/sched/resource_model.h"
#include "backend/sched/scheduler.h"
#include "backend/sched/sched_services.h"
#include "backend/sched/thread_model.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;
using namespace schedsvc;

// The channel a four-selector broadcast names, -1 for any other swizzle.
int BroadcastChannel(SwizzleOrMaskInfo s) {
  for (int c = 0; c < 4; ++c)
    if (s == ScalarSwizzle[c]) return c;
  return -1;
}

// The first channel the projection writes and the selector its value input
// reads for it (4 when it writes none).
void ChannelAndSelector(const IRInst* p, int& channel, int& selector) {
  channel = -1;
  for (int c = 0; c < 4 && channel < 0; ++c)
    if (p->operands[0].swizzle[c] != 1) channel = c;
  selector = channel < 0 ? 4 : p->GetOperand(1)->swizzle[channel];
}

void SizeSlots(Scheduler* s, const IRInst* p) {
  if (s->addrComponents >= 0) return;
  const uint32_t t = p->operands[0].regType;
  s->addrComponents = t == O::kRegTBI || t == O::kRegSBI ? 1 : s->compiler->target->addressRegComponents;
  // Whole registers, so that widening can look at all four slots of the
  // register of any used component.
  const int count = std::max(4, (s->addrComponents + 3) / 4 * 4);
  s->addrSlots = static_cast<SchedNode**>(
      s->compiler->MakeAp(Compiler::kIRArena)->Calloc(static_cast<size_t>(count), sizeof(SchedNode*)));
  s->addrSlotCount = count;
}

// P reads component k of mova's register; its consumers gain flow edges
// from the MOVA for that channel. With `issued` the MOVA has issued, so the
// consumers do not wait for it.
void ReadMova(Scheduler* s, SchedNode* p, SchedNode* mova, int k, bool issued) {
  const int ch = k % 4;
  p->inst->SetParm(1, mova->inst, false, s->compiler);
  p->inst->GetOperand(1)->swizzle = ScalarSwizzle[ch];
  p->movaChain = mova->movaChain;
  mova->movaChain = p;
  for (uint32_t e = 0; e < p->succEdges->Count(); ++e) {
    const SchedEdge* edge = (*p->succEdges)[e];
    if (edge->kind != kDepFlow) continue;
    SchedNode* u = edge->to;
    s->AddFlowEdgeOnFly(mova, u, static_cast<int>(edge->operand), static_cast<int>(edge->altOperand),
                        RequiredChannels(ch == 0, ch == 1, ch == 2, ch == 3));
    if (issued) --u->pendingPreds;
  }
}

bool SameRounding(const IRInst* mova, uint32_t rounding) { return (mova->kindData[0] != 0) == (rounding != 0); }


// Removes u's flow edge from mova that reads channel ch, from both ends.
void DropMovaEdge(SchedNode* mova, SchedNode* u, int ch) {
  for (uint32_t j = 0; j < u->predEdges->Count(); ++j) {
    SchedEdge* f = (*u->predEdges)[j];
    if (f->from != mova || f->kind != kDepFlow || f->channels[ch] == 0) continue;
    u->predEdges->Remove(j);
    for (uint32_t x = 0; x < mova->succEdges->Count(); ++x) {
      if ((*mova->succEdges)[x] != f) continue;
      mova->succEdges->Remove(x);
      break;
    }
    for (int c = 0; c < 4; ++c)
      if (f->channels[c] != 0) --mova->channelUses[c];
    delete f;
    return;
  }
}

}  // namespace

namespace schedsvc {

bool MapAddressProjection(Scheduler* s, SchedNode* p, bool reuseOnly) {
  Compiler* c = s->compiler;
  IRInst* pi = p->inst;
  SizeSlots(s, pi);
  int ch = -1;
  int sel = 4;
  ChannelAndSelector(pi, ch, sel);
  if (s->addrComponents < 1) return false;
  IRInst* value = pi->GetParm(1);
  const uint32_t rounding = ProjectionRounding(pi);
  const int used = std::min(s->addrComponents, s->addrSlotCount);

  for (int k = 0; k < used; ++k) {
    SchedNode* m = s->addrSlots[k];
    if (m == nullptr) continue;
    if (m->inst->GetParm(1) != value || m->inst->GetOperand(1)->swizzle[k % 4] != sel) continue;
    if (!SameRounding(m->inst, rounding)) continue;
    ReadMova(s, p, m, k, true);
    return true;
  }
  if (reuseOnly) return false;

  int k = -1;
  for (int j = 0; j < used && k < 0; ++j)
    if (s->addrSlots[j] == nullptr) k = j;
  if (k < 0) {
    for (int j = 0; j < used; ++j) {
      const SchedNode* m = s->addrSlots[j];
      if (m->channelUses[j % 4] >= 1) continue;
      if (k < 0 || m->issueCycle < s->addrSlots[k]->issueCycle) k = j;
    }
  }
  if (k < 0) return false;
  const int kc = k % 4;

  // The MOVA this projection would get. A spare one made for the other
  // rounding would load the value wrongly rounded: it is not reused.
  const bool tbi = pi->operands[0].regType == O::kRegTBI;
  const uint32_t type = pi->operands[0].regType;
  const bool second = IsIndexLoad(pi);
  IRInst* spare = s->spareMova;
  if (spare != nullptr && !SameRounding(spare, rounding)) spare = nullptr;
  IRInst* mi = s->resourceModel->CreateMovBase(spare, rounding != 0, second, tbi, type);

  if ((c->target->SchedFeatureWord() & 0x200u) == 0) {
    SchedNode* held = s->addrSlots[k];
    for (int j = k / 4 * 4; j < k / 4 * 4 + 4 && j < s->addrSlotCount; ++j) {
      SchedNode* w = s->addrSlots[j];
      if (j == k || w == nullptr || w->inst->opInfo->opcode != mi->opInfo->opcode) continue;
      if (w->inst->GetParm(1) != value) continue;
      if (held != nullptr && w->issueCycle <= held->GetReleaseTime(kc)) continue;
      w->inst->operands[0].swizzle.Set(kc, 0);
      w->inst->writtenChannels.Set(kc, 1);
      w->inst->GetOperand(1)->swizzle.Set(kc, static_cast<uint32_t>(sel));
      s->addrSlots[k] = w;
      ReadMova(s, p, w, k, true);
      // The instruction made for the attempt waits for the next one.
      s->spareMova = mi;
      return true;
    }
  }

  mi->operands[0].regType = O::kRegA;
  mi->operands[0].regNum = k / 4;
  mi->operands[0].swizzle = ScalarMask[kc];
  mi->SetOperand(1, value, c);
  mi->GetOperand(1)->swizzle = ScalarSwizzle[sel <= 3 ? sel : 0];
  mi->numInputs = 1;
  mi->numOutputs = 1;
  mi->flags |= kInstAlive;
  mi->writtenChannels = RequiredChannels(kc == 0, kc == 1, kc == 2, kc == 3);
  if (!s->resourceModel->Check(mi)) {
    s->spareMova = mi;
    return false;
  }
  if (mi == s->spareMova) s->spareMova = nullptr;
  SchedNode* m = s->AddNodeOnFly(mi, &p->prio, s->cycle);
  s->addrSlots[k] = m;
  ReadMova(s, p, m, k, false);
  s->ScheduleInst(m);
  return true;
}

SchedNode* AddressDeadlock(Scheduler* s) {
  for (int k = 0; k < s->addrSlotCount; ++k) {
    SchedNode* m = s->addrSlots[k];
    if (m == nullptr) continue;
    for (SchedNode* q = m->movaChain; q != nullptr;) {
      SchedNode* next = q->movaChain;
      if (BroadcastChannel(q->inst->GetOperand(1)->swizzle) == k % 4 && UsedChannels(q) != 0) {
        SchedNode* t = s->PromoteConstToTemp(q, ChannelBytes(UsedChannels(q)), k);
        s->DispatchAvailableNode(t);
      }
      q = next;
    }
  }
  SchedNode* best = static_cast<SchedNode*>(s->aluReadyList.First());
  if (best == nullptr || !s->resourceModel->Check(best->inst)) return nullptr;
  if (s->threadModel != nullptr && !s->threadModel->Check(best->inst)) return nullptr;
  best->Remove();
  return best;
}

void LostOnYield(Scheduler* s) {
  Compiler* c = s->compiler;
  for (int k = 0; k < s->addrSlotCount; ++k) {
    SchedNode* m = s->addrSlots[k];
    if (m == nullptr || m->issueCycle < 0 || m->issueCycle >= s->cycle) continue;
    s->addrSlots[k] = nullptr;
    const int ch = k % 4;
    if (m->channelUses[ch] < 1) continue;
    IRInst* value = m->inst->GetParm(1);
    const int sel = m->inst->GetOperand(1)->swizzle[ch];
    for (SchedNode* q = m->movaChain; q != nullptr; q = q->movaChain) {
      if (q->inst->GetParm(1) != m->inst || BroadcastChannel(q->inst->GetOperand(1)->swizzle) != ch || UsedChannels(q) == 0)
        continue;
      IRInst* copy = new (c->MakeAp(Compiler::kIRArena)) IRInst(static_cast<O::Op>(q->inst->opInfo->opcode), c);
      copy->Copy(q->inst, c);
      copy->block = nullptr;
      copy->SetParm(1, value, false, c);
      copy->GetOperand(1)->swizzle = ScalarSwizzle[sel <= 3 ? sel : 0];
      SchedNode* cn = s->AddNodeOnFly(copy, &q->prio, s->cycle);
      for (uint32_t e = q->succEdges->Count(); e-- > 0;) {
        SchedNode* u = (*q->succEdges)[e]->to;
        if (u->issueCycle >= 0) continue;
        IRInst* ui = u->inst;
        for (int i = 1; i <= ui->numInputs; ++i)
          if (ui->GetParm(i) == q->inst) ui->SetParm(i, copy, false, c);
        MoveEdge(q, e, cn);
        WaitAgain(u);
        DropMovaEdge(m, u, ch);
      }
      s->AddToReadyList(cn);
    }
  }
  if (c->target->GetConstCacheCount() >= 1 && s->cacheLines != nullptr) {
    for (int l = 0; l < c->target->GetConstCacheCount(); ++l) {
      SchedNode* line = s->cacheLines[l];
      if (line == nullptr || line->issueCycle < 0 || line->issueCycle >= s->cycle) continue;
      s->cacheLines[l] = nullptr;
      s->ReviveConstCacheProjection(line);
    }
  }
  // Free slots of cycles before the yield can no longer take moves.
  s->holeList.Release();
}

}  // namespace schedsvc
