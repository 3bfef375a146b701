// Getting round the register-file read ports: a move of one source that an
// instruction refused by an empty cycle cannot read together with the
// others; the count of zero-latency producers issued this cycle; and the
// conversion of a pre-subtract whose readers have not issued into an add of
// its own.
#include <algorithm>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/sched/resource_model.h"
#include "backend/sched/scheduler.h"
#include "backend/sched/sched_services.h"
#include "backend/sched/thread_model.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;
using namespace schedsvc;

// The source of input i: its definition, seen through a mix.
IRInst* Source(const IRInst* inst, int i) {
  // Only one mix is looked through. A mix whose input 1 has no definition is returned as it is,
  // and the result is null only when input i has no definition.
  IRInst* d = inst->GetParm(i);
  if (d != nullptr && d->opInfo->opKind == kOpKindMix) {
    IRInst* inner = d->GetParm(1);
    if (inner != nullptr) return inner;
  }
  return d;
}

// A missing definition or one without outputs gives kNoRegType, so callers can compare register
// types without a null test of their own.
uint32_t DestTypeOf(const IRInst* d) { return d != nullptr && d->numOutputs > 0 ? d->operands[0].regType : kNoRegType; }

// Input i of n's instruction reads a new move of its definition, which n
// waits for.
SchedNode* MoveInput(Scheduler* s, SchedNode* n, int i) {
  IRInst* inst = n->inst;
  // This takes the direct definition, not Source(inst, i). When a mix lies between, the move
  // copies the mix's result, so the channels selected by the operand's swizzle still mean the same
  // thing.
  IRInst* def = inst->GetParm(i);
  const uint32_t channels = SelectedChannels(inst->GetOperand(i)->swizzle);
  SchedNode* m = s->CreateRenamingMove(def, MaskWriting(channels), s->cycle, &n->prio);
  inst->SetParm(i, m->inst, false, s->compiler);
  // The flow edge makes n depend on m for exactly the channels the operand selects. It is added
  // after SetParm, when the operand already reads the move.
  s->AddFlowEdgeOnFly(m, n, i, 0, ChannelBytes(channels));
  // n may already be on a list as available. It has to leave, because it cannot issue before the
  // move does.
  if (OnAList(n)) n->Remove();
  return m;
}

// Sources in this block or in a block this pass has finished.
bool Settled(const Scheduler* s, const IRInst* d) {
  // The visit mark counts only when it equals the current stamp of the CFG, so marks left by an
  // earlier pass do not make a block look finished.
  return d->block == s->block || (d->block != nullptr && d->block->visitMark == static_cast<int32_t>(s->cfg->visitStamp));
}

}  // namespace

namespace schedsvc {

SchedNode* PortRestriction(Scheduler* s, SchedNode* n) {
  IRInst* inst = n->inst;
  // The smaller count wins, so the loops below do not index past the operands the instruction
  // really has.
  const int inputs = std::min(SchedInputCount(inst), static_cast<int>(inst->numInputs));
  // Three kRegR sources are one too many unless the instruction is IrMulAddFloat. Input 1 is moved
  // into a kRegRt register, which leaves two kRegR reads, and the move is tagged with portMove.
  // The kRegRt checks below are then not reached in this call.
  if (inputs >= 3 && !IsOp(inst, O::IrMulAddFloat) && DestTypeOf(Source(inst, 1)) == O::kRegR &&
      DestTypeOf(Source(inst, 2)) == O::kRegR && DestTypeOf(Source(inst, 3)) == O::kRegR) {
    SchedNode* m = MoveInput(s, n, 1);
    m->inst->operands[0].regType = O::kRegRt;
    m->portMove = 1;
    return m;
  }
  const int64_t total = s->compiler->target->TotalTempLimit(s->compiler);
  // Final register numbers and numbers not yet assigned share one field. Adding the limit keeps
  // them apart: with a limit of 128, final register 5 has key 5 and unassigned number 5 has key
  // 133, so the two do not compare as the same register.
  auto key = [&](const IRInst* d) {
    const int64_t r = d->operands[0].regNum;
    return (d->flags & kInstFinalRegister) != 0 ? r : r + total;
  };
  bool have = false;
  int64_t preferred = 0;
  for (int i = 1; i <= inputs; ++i) {
    const IRInst* d = Source(inst, i);
    if (DestTypeOf(d) != O::kRegRt) continue;
    const bool unassignedPhi = IsOp(d, O::IrPhi) && (d->flags & kInstFinalRegister) == 0;
    // The first kRegRt source is taken provisionally. A later one replaces it if it is settled and
    // not an unassigned phi, so the last such source wins. Those are the sources whose type the
    // second loop cannot simply change, so keeping one of them saves a move.
    if (!have || (!unassignedPhi && Settled(s, d))) {
      preferred = key(d);
      have = true;
    }
  }
  if (!have) return nullptr;
  // Only one kRegRt register may remain. With an unsettled A and a settled B, B is preferred and A
  // is retyped to kRegR, with no move. With both settled and different, B is preferred again and A
  // gets a move. Sources sharing the preferred key are left alone.
  for (int i = 1; i <= inputs; ++i) {
    IRInst* d = Source(inst, i);
    if (DestTypeOf(d) != O::kRegRt || key(d) == preferred) continue;
    if (IsOp(d, O::IrPhi) && (d->flags & kInstFinalRegister) == 0) {
      d->operands[0].regType = O::kRegR;
      continue;
    }
    // A settled definition keeps its type, so this use reads a copy instead. The function returns
    // after one move; a further conflict is left for another call.
    if (Settled(s, d)) return MoveInput(s, n, i);
    d->operands[0].regType = O::kRegR;
  }
  // Null means that no move was made, not that nothing changed: definitions may have been retyped
  // to kRegR on the way.
  return nullptr;
}

int ZeroLatencyProducers(Scheduler* s, SchedNode* n, int& channel, int& operand) {
  // The outputs describe the producer only when there is exactly one.
  int count = 0;
  int firstChannel = -1;
  int firstOperand = 0;
  for (uint32_t k = 0; k < n->predEdges->Count(); ++k) {
    const SchedEdge* e = (*n->predEdges)[k];
    // Only flow edges from nodes issued in this very cycle with coissue type 1 count.
    if (e->kind != kDepFlow || e->from->issueCycle != s->cycle || e->from->coissueType != 1) continue;
    // Edges are counted, not distinct producers, and the count stops at 2. One producer feeding
    // two inputs therefore gives 2, and the outputs keep the caller's values.
    if (count == 1) return 2;
    count = 1;
    const IRInst* p = e->from->inst;
    if ((p->flags & 0x800u) != 0) {
      firstChannel = 4;
    } else {
      // Takes the first written channel, where swizzle value 1 marks an unwritten one. A
      // destination with only z and w written gives 2; one with no written channel leaves -1.
      for (int c = 0; c < 4 && firstChannel < 0; ++c)
        if (p->operands[0].swizzle[c] != 1) firstChannel = c;
    }
    firstOperand = static_cast<int>(e->operand);
  }
  if (count == 1) {
    channel = firstChannel;
    operand = firstOperand;
  }
  return count;
}

SchedNode* PresubBackConvert(Scheduler* s) {
  Compiler* c = s->compiler;
  IRInst* add = nullptr;
  SchedNode* chosen = nullptr;
  for (DListNode* p = s->presubList.First(); p != nullptr && chosen == nullptr;) {
    SchedNode* n = static_cast<SchedNode*>(p);
    // The successor is fetched first because n may be taken off the list below.
    p = p->Next();
    IRInst* sub = n->inst;
    int inputs = sub->opInfo->OperationInputs(sub);
    if (inputs < 0) inputs = sub->numInputs;
    bool read = false;
    for (int32_t u : n->channelUses) read = read || u >= 1;
    // Entries that cannot become a two-input add, or whose value has no uses left, are dropped
    // from the list for good and will not be looked at by later calls.
    if (inputs <= 1 || !read || sub->numInputs < 2) {
      n->Remove();
      continue;
    }
    // One add is created on first need and refilled for each candidate, so every field that
    // depends on the candidate must be set again in each round.
    if (add == nullptr) add = new (c->MakeAp(Compiler::kIRArena)) IRInst(O::IrAddFloat, c);
    add->operands[0].regType = O::kRegR;
    add->operands[0].regNum = static_cast<int32_t>(add->id);
    add->operands[0].swizzle = sub->operands[0].swizzle;
    const uint32_t w = WrittenChannels(sub);
    add->writtenChannels = ChannelBytes(w);
    add->SetOperand(1, sub->GetOperand(1), c);
    add->SetOperand(2, sub->GetOperand(2), c);
    add->numInputs = 2;
    // A subtract becomes an add with its second operand negated; for the other pre-subtracts the
    // flag is passed as false.
    add->GetOperand(2)->CopyFlag(kOperandNegate, IsOp(sub, O::IrPresubSub));
    add->flags |= kInstAlive;
    if (s->resourceModel->Check(add)) chosen = n;
  }
  if (chosen == nullptr) {
    delete add;
    return nullptr;
  }

  chosen->inst = add;
  add->schedNodeNumber = chosen->index;
  // The node goes back to unissued, which also takes it out of issuedNodes. ScheduleInst will
  // count it again when the add issues.
  s->SetIssueCycle(chosen, -1);
  chosen->coissueType = s->resourceModel->GetCoissueType(add);
  chosen->flexible = c->OptFlagIsOn(49) && s->resourceModel->InstHasAlternativeForm(chosen) ? 1 : 0;
  // ScheduleInst subtracted the node's usage when the pre-subtract issued. The add is work still
  // to be done, so it is counted again, after coissueType and flexible have been set for the new
  // instruction.
  s->resourceModel->AddUpResourceUsage(chosen);
  for (uint32_t k = 0; k < chosen->predEdges->Count(); ++k) {
    SchedEdge* e = (*chosen->predEdges)[k];
    if (e->kind != kDepFlow) continue;
    // The add will read its sources itself, so each channel it reads gains a use.
    for (int ch = 0; ch < 4; ++ch)
      if (e->channels[ch] != 0) ++e->from->channelUses[ch];
    e->yields = s->threadModel != nullptr && s->threadModel->IsRealFetch(e->from->inst) ? 1 : 0;
  }
  // Walking backwards keeps the remaining indices valid while edges are removed.
  for (uint32_t k = chosen->succEdges->Count(); k-- > 0;) {
    SchedEdge* e = (*chosen->succEdges)[k];
    SchedNode* u = e->to;
    if (u->issueCycle >= 0) {
      // It read the pre-subtract as part of its own source read.
      chosen->succEdges->Remove(k);
      continue;
    }
    if (e->kind != kDepFlow) continue;
    // Readers still waiting are pointed at the add and get one more pending predecessor. A reader
    // that had none pending was available, so it leaves its list first.
    u->inst->SetParm(static_cast<int>(e->operand), add, false, c);
    if (u->pendingPreds == 0 && OnAList(u)) u->Remove();
    ++u->pendingPreds;
    for (uint32_t j = u->predEdges->Count(); j-- > 0;) {
      SchedEdge* f = (*u->predEdges)[j];
      // These edges tie the reader to the pre-subtract's own sources through the same operand. The
      // reader now takes the sum instead, so their channel uses are given back and the edges are
      // removed from both ends.
      if (f->kind != kDepFlow || f->operand != e->operand || f->altOperand < 1) continue;
      for (int ch = 0; ch < 4; ++ch)
        if (f->channels[ch] != 0) --f->from->channelUses[ch];
      u->predEdges->Remove(j);
      f->from->succEdges->RemoveOneByValue(f);
    }
  }
  // Off presubList, the node is returned unissued and on no list, ready for the caller to place.
  chosen->Remove();
  return chosen;
}

}  // namespace schedsvc
