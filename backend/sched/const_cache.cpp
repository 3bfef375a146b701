// Cached constants: which line of the constant cache each kc / kc_al
// projection reads, the line loads issued in the cycle a consumer needs
// them, projections made again when lines are lost, and, when more buffers
// are wanted than lines exist, cached constants moved into temporaries that
// fill free issue slots of earlier cycles. Also the copy of an issued
// projection into a temporary, which the address register's deadlock break
// shares.
#include <algorithm>
#include <cassert>

#include "backend/ir/block.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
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

constexpr uint32_t kInstScalarUnit = 0x800;

// Per-class words of a line load: line size, buffer, first constant, kind.
int LineSize(const IRInst* l) { return static_cast<int>(l->kindData[0]); }
int LineBuffer(const IRInst* l) { return static_cast<int>(l->kindData[1]); }
int LineStart(const IRInst* l) { return static_cast<int>(l->kindData[2]); }
int LineKind(const IRInst* l) { return static_cast<int>(l->kindData[3]); }

// The two kinds never share a line: both line searches below skip entries of the other kind, and a
// line of kind 1 is the only one that can grow to 32 constants.
int ProjectionKind(const IRInst* p) { return p->operands[0].regType == O::kRegkc_al ? 2 : 1; }

// The IrSetCFIndex a projection reads its buffer through, or null.
IRInst* CfIndexOf(const IRInst* p) {
  IRInst* in = p->numInputs >= 1 ? p->GetParm(1) : nullptr;
  return in != nullptr && IsOp(in, O::IrSetCFIndex) ? in : nullptr;
}

// True once operand 1 is a line load, which is what ScheduleConstCacheLoad puts there. Such a
// projection has its line already and must not claim another.
bool ReadsLoadedLine(const IRInst* p) {
  const IRInst* in = p->numInputs >= 1 ? p->GetParm(1) : nullptr;
  return in != nullptr && IsOp(in, O::IrMemInit) && in->numOutputs > 0 && in->operands[0].regType == O::kRegCK;
}

// Gives 0 when no line array exists, so the loops over lines do nothing and the callers skip
// allocating their scratch table.
int Lines(const Scheduler* s) { return s->cacheLines != nullptr ? s->compiler->target->GetConstCacheCount() : 0; }

// Copies the state of the lines into a scratch table, so that a trial assignment can grow or claim
// entries without touching the issued line loads.
void FillTable(const Scheduler* s, CKInfo* table, int lines) {
  for (int l = 0; l < lines; ++l) {
    const SchedNode* n = s->cacheLines[l];
    if (n == nullptr) {
      table[l] = CKInfo{};
      continue;
    }
    const IRInst* li = n->inst;
    IRInst* res = li->numInputs >= 1 ? li->GetParm(1) : nullptr;
    // Operand 1 of a line load is the input its first projection had. The CF index is kept in the
    // entry because the same buffer number read through another index is a different buffer.
    table[l] = CKInfo{LineBuffer(li), LineStart(li), LineSize(li), LineKind(li),
                      res != nullptr && IsOp(res, O::IrSetCFIndex) ? res : nullptr};
  }
}


// The hole a move of the channels `used` can go into, from the most recent
// one backwards; byte set when found by its slot bytes.
SchedHole* FindHole(Scheduler* s, uint32_t used, bool& bySlot) {
  // A hole fits if the channels wanted are all free in it. Failing that, one channel needs the
  // first slot byte, while several need both slot bytes and a free count of exactly 3. For used =
  // 5 (x and z), n is 2, so a hole with z taken can still serve through its slot bytes.
  const int n = __builtin_popcount(used);
  for (DListNode* p = s->holeList.First(); p != nullptr; p = p->Next()) {
    SchedHole* h = static_cast<SchedHole*>(p);
    bool covers = true;
    int free = 0;
    for (int c = 0; c < 4; ++c) {
      if ((used >> c & 1u) != 0 && h->freeChannels[c] == 0) covers = false;
      free += h->freeChannels[c];
    }
    if (covers) {
      bySlot = false;
      return h;
    }
    if ((n == 1 && h->slotBytes[0] != 0) || (n > 1 && h->slotBytes[0] != 0 && h->slotBytes[1] != 0 && free == 3)) {
      bySlot = true;
      return h;
    }
  }
  return nullptr;
}

}  // namespace

// Finds room for the constant inst reads in a table of n entries and records it there: an entry
// that covers it, then one that can grow to cover it, then an unused one. Returns false, with the
// table unchanged, if none of these exists. With n = 0 the result is false and entries is not
// read, so it may be null.
bool ResourceModel::UpdateConstCacheState(IRInst* inst, int n, CKInfo* entries) {
  HwLimits* target = compiler->target;
  const int buffer = static_cast<int>(KcBufferNumber(inst));
  const int index = static_cast<int>(KcConstantIndex(inst));
  const int kind = ProjectionKind(inst);
  IRInst* cf = CfIndexOf(inst);
  const bool wide = target->GetNumConstsPerCache() == 32;
  for (int e = 0; e < n; ++e) {
    CKInfo& k = entries[e];
    if (k.buffer < 0 || k.kind != kind) continue;
    const bool same = (k.buffer == buffer && k.cfIndex == cf) ||
                      (IsConstBufferAliased(k.buffer, buffer) && IsCBAliasGuaranteed());
    if (!same) continue;
    if (index >= k.lineStart && index < k.lineStart + k.lineSize) return true;
    // Growing needs a target with 32 constants per line, kind 1 and an entry still at 16. An entry
    // at 32..47 grows upwards for constant 50 and covers 32..63; for constant 20 it grows
    // downwards and covers 16..47. Constant 5 is out of reach and needs another entry. Since
    // growth only extends the range, constants already placed in the entry stay covered.
    if (!wide || kind != 1 || k.lineSize != 16) continue;
    if (index >= k.lineStart && index < k.lineStart + 32) {
      k.lineSize = 32;
      return true;
    }
    if (index >= k.lineStart - 16 && index < k.lineStart + 16) {
      k.lineStart -= 16;
      k.lineSize = 32;
      return true;
    }
  }
  // With option 150 on, entry 0 is set aside for constants below 8 and the search for others
  // starts at entry 1. ScheduleConstCacheLoad has to choose by the same rule, or a line promised
  // here would not be the one it takes.
  const bool reserve = compiler->OptFlagIsOn(150);
  int chosen = -1;
  if (reserve && index < 8) {
    chosen = n >= 1 ? 0 : -1;
  } else {
    for (int e = reserve ? 1 : 0; e < n && chosen < 0; ++e)
      if (entries[e].buffer < 0) chosen = e;
  }
  if (chosen < 0) return false;
  // A new entry starts at a multiple of 16: constant 37 gives 37 / 16 * 16 = 32 and covers 32..47.
  entries[chosen] = CKInfo{buffer, index / 16 * 16, 16, kind, cf};
  return true;
}

// Tries out whether the cached constants the consumer reads can have lines at the same time. The
// projections share one scratch table, so a line claimed for the first is no longer free for the
// second. Nothing is issued and the real lines stay as they are.
bool Scheduler::CheckConstCacheAvailabilityImpl(SchedNode* consumer) {
  const int lines = Lines(this);
  CKInfo* table = lines > 0 ? static_cast<CKInfo*>(compiler->MakeAp(Compiler::kScratchArena)->Calloc(
                                  static_cast<size_t>(lines), sizeof(CKInfo)))
                            : nullptr;
  if (table != nullptr) FillTable(this, table, lines);
  bool ok = true;
  for (uint32_t k = 0; k < consumer->predEdges->Count() && ok; ++k) {
    const SchedEdge* e = (*consumer->predEdges)[k];
    if (e->kind != kDepFlow || !IsCachedConstProjection(e->from->inst)) continue;
    const SchedNode* p = e->from;
    const int latestYield = threadModel != nullptr ? threadModel->LatestYieldCycle() : 0;
    // A projection read through a CF index is refused in the middle of an ALU clause if it became
    // ready after the latest yield. At a clause boundary this test does not apply.
    if (CfIndexOf(p->inst) != nullptr && !resourceModel->AtAluClauseBoundary() && p->readyCycle > latestYield) {
      ok = false;
      break;
    }
    if (ReadsLoadedLine(p->inst)) continue;
    if (!resourceModel->UpdateConstCacheState(p->inst, lines, table)) ok = false;
  }
  if (table != nullptr) compiler->MakeAp(Compiler::kScratchArena)->Free(table);
  return ok;
}

// Issues projection p in the current cycle, on a line that already holds its constant or can grow
// to hold it, or else on a new line load issued just ahead of it. The caller must have made sure a
// line can be had; with none to take, the compile fails.
void Scheduler::ScheduleConstCacheLoad(SchedNode* p) {
  IRInst* pi = p->inst;
  const uint32_t b = KcBufferNumber(pi);
  const int i = static_cast<int>(KcConstantIndex(pi));
  const int kind = ProjectionKind(pi);
  // The input is read before SetParm replaces operand 1 with the line load. A new load takes it
  // over as its own operand, which is where ReviveConstCacheProjection finds it again.
  IRInst* input = pi->numInputs >= 1 ? pi->GetParm(1) : nullptr;
  IRInst* cf = CfIndexOf(pi);
  // The table is sized by the largest buffer number of the shader's
  // projections.
  assert(kcPending == nullptr || b < static_cast<uint32_t>(kcPendingCount));
  if (kcPending != nullptr && b < static_cast<uint32_t>(kcPendingCount)) --kcPending[b];
  if (OnAList(p)) p->Remove();

  const int lines = Lines(this);
  const bool wide = compiler->target->GetNumConstsPerCache() == 32;
  for (int l = 0; l < lines; ++l) {
    SchedNode* line = cacheLines[l];
    if (line == nullptr) continue;
    IRInst* li = line->inst;
    if (LineKind(li) != kind) continue;
    IRInst* res = li->numInputs >= 1 ? li->GetParm(1) : nullptr;
    IRInst* lcf = res != nullptr && IsOp(res, O::IrSetCFIndex) ? res : nullptr;
    const bool same = (LineBuffer(li) == static_cast<int>(b) && lcf == cf) ||
                      resourceModel->IsConstBufferAliased(LineBuffer(li), static_cast<int>(b));
    if (!same) continue;
    const int start = LineStart(li);
    const int size = LineSize(li);
    bool usable = i >= start && i < start + size;
    if (!usable && wide && kind == 1 && size == 16) {
      if (i >= start && i < start + 32) {
        // The load is widened in place although it has issued already. Its earlier projections
        // remain valid because the old 16 constants lie inside the new range.
        li->kindData[0] = 32;
        usable = true;
      } else if (i >= start - 16 && i < start + 16) {
        li->kindData[2] = static_cast<uint32_t>(start - 16);
        li->kindData[0] = 32;
        usable = true;
      }
    }
    if (!usable) continue;
    pi->SetParm(1, li, false, compiler);
    // A line's movaChain heads the list of projections that read it, and a projection's own
    // movaChain is the link to the next. p goes in at the front; a projection left out of this
    // list would not be made again when the line is lost.
    p->movaChain = line->movaChain;
    line->movaChain = p;
    SetIssueCycle(p, cycle);
    resourceModel->AssignSlot(p, group);
    return;
  }

  int chosen = -1;
  const bool reserve = compiler->OptFlagIsOn(150);
  if (reserve && i < 8 && lines >= 1) {
    chosen = 0;
  } else {
    for (int l = reserve ? 1 : 0; l < lines && chosen < 0; ++l)
      if (cacheLines[l] == nullptr) chosen = l;
  }
  if (chosen < 0) compiler->Error(kResultInternal);
  // A line taken over from another range: the consumers still to issue of
  // the projections it held would read the new constants, so those
  // projections are made again and look for a line of their own.
  if (cacheLines[chosen] != nullptr) {
    SchedNode* old = cacheLines[chosen];
    cacheLines[chosen] = nullptr;
    ReviveConstCacheProjection(old);
  }

  // The load writes all four channels of the CK register numbered like its line and starts with 16
  // constants. It takes p's priority and gets its slot before p does, as p reads its result in the
  // same cycle.
  IRInst* load = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(O::IrMemInit, compiler);
  load->operands[0].regType = O::kRegCK;
  load->operands[0].regNum = chosen;
  load->operands[0].swizzle = SwizzleOrMaskInfo(0u);
  load->writtenChannels = RequiredChannels(1, 1, 1, 1);
  load->numOutputs = 1;
  load->flags |= kInstAlive;
  load->kindData[0] = 16;
  load->kindData[1] = b;
  load->kindData[2] = static_cast<uint32_t>(i / 16 * 16);
  load->kindData[3] = static_cast<uint32_t>(kind);
  if (input != nullptr) load->AddResource(input, compiler);
  SchedNode* node = AddNodeOnFly(load, &p->prio, cycle);
  cacheLines[chosen] = node;
  pi->SetParm(1, load, false, compiler);
  node->movaChain = p;
  p->movaChain = nullptr;
  SetIssueCycle(node, cycle);
  resourceModel->AssignSlot(node, group);
  SetIssueCycle(p, cycle);
  resourceModel->AssignSlot(p, group);
}

// Gives the readers still to issue a fresh copy of each projection on the line and puts the copy
// on the ready list. Readers that have issued keep their edge to the old projection. A projection
// with no channel left in use is passed over.
void Scheduler::ReviveConstCacheProjection(SchedNode* line) {
  IRInst* buffer = line->inst->numInputs >= 1 ? line->inst->GetParm(1) : nullptr;
  for (SchedNode* p = line->movaChain; p != nullptr; p = p->movaChain) {
    if (UsedChannels(p) == 0) continue;
    IRInst* copy = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(static_cast<O::Op>(p->inst->opInfo->opcode), compiler);
    copy->Copy(p->inst, compiler);
    copy->block = nullptr;
    // Copying brought along the line load as operand 1. Putting the buffer input back makes
    // ReadsLoadedLine false for the copy, so that it asks for a line again.
    if (buffer != nullptr) copy->SetParm(1, buffer, false, compiler);
    SchedNode* cn = AddNodeOnFly(copy, &p->prio, cycle);
    // The edges stay in p's successors too: walks of a successor list check
    // that an edge still starts at the node.
    for (uint32_t k = 0; k < p->succEdges->Count(); ++k) {
      SchedEdge* e = (*p->succEdges)[k];
      if (e->from != p) continue;
      SchedNode* u = e->to;
      if (u->issueCycle >= 0) continue;
      IRInst* ui = u->inst;
      // The whole operand list is searched, as a reader may use the projection more than once.
      for (int x = 1; x <= ui->numInputs; ++x)
        if (ui->GetParm(x) == p->inst) ui->SetParm(x, copy, false, compiler);
      e->from = cn;
      cn->succEdges->Append(e);
      if (e->kind == kDepFlow) {
        // The use counts move with the edge: one carrying x and w adds one to channels 0 and 3 of
        // the copy and takes one from the same channels of p. UsedChannels relies on these counts
        // for both nodes.
        for (int c = 0; c < 4; ++c) {
          if (e->channels[c] == 0) continue;
          ++cn->channelUses[c];
          --p->channelUses[c];
        }
      }
      // The reader had this dependence met by p; now it has to wait until the copy issues.
      WaitAgain(u);
    }
    AddToReadyList(cn);
  }
}

void Scheduler::MoveCachedConstToTempImpl(int maxMoves) {
  const int lines = Lines(this);
  CKInfo* table = lines > 0 ? static_cast<CKInfo*>(compiler->MakeAp(Compiler::kScratchArena)->Calloc(
                                  static_cast<size_t>(lines), sizeof(CKInfo)))
                            : nullptr;
  if (table != nullptr) FillTable(this, table, lines);
  for (int l = 0; l < lines; ++l)
    if (cacheLines[l] != nullptr) ReviveConstCacheProjection(cacheLines[l]);
  int wanted = 0;
  for (int32_t b = 0; b < kcPendingCount && kcPending != nullptr; ++b) wanted += kcPending[b] >= 1;
  // Only the excess of wanted buffers over lines is moved, and a buffer counts once however many
  // projections it has pending. Counts of 2, 0 and 1 make two wanted buffers; with six wanted and
  // four lines, at most two moves are made.
  const int limit = std::min(wanted - lines, maxMoves);
  int moves = 0;
  for (DListNode* q = kcProjectionList.First(); q != nullptr && moves < limit && wanted > lines;) {
    SchedNode* p = static_cast<SchedNode*>(q);
    // The link is read first because p may be taken off the list below.
    q = q->Next();
    if (UsedChannels(p) == 0) {
      p->Remove();
      continue;
    }
    const uint32_t used = UsedChannels(p);
    const int n = __builtin_popcount(used);
    const uint32_t b = KcBufferNumber(p->inst);
    if (!resourceModel->CanAddInstWordsToAluClause(n)) continue;
    // With two or more projections pending, moving one would leave the buffer still in need of a
    // line.
    if (kcPending != nullptr && b < static_cast<uint32_t>(kcPendingCount) && kcPending[b] >= 2) continue;
    if (!resourceModel->UpdateConstCacheState(p->inst, lines, table)) continue;
    bool bySlot = false;
    SchedHole* h = FindHole(this, used, bySlot);
    if (h == nullptr) continue;
    SchedNode* m = PromoteConstToTemp(p, ChannelBytes(used), -1);
    IRInst* mi = m->inst;
    IRInst* at = h->lastInst;
    if (n == 1 && bySlot) {
      block->InsertAfter(*at, *mi);
      // The last instruction of a group has kInstGrouped clear. The move becomes the new last one,
      // so the old one must get the flag or the group would be split in two.
      at->flags |= kInstGrouped;
      mi->flags |= kInstScalarUnit;
    } else if (!bySlot && h->slotBytes[0] != 0) {
      block->InsertAfter(*at, *mi);
      at->flags |= kInstGrouped;
    } else {
      // Placed ahead of another instruction, the move is not the end of its group and carries the
      // flag itself.
      mi->flags |= kInstGrouped;
      IRInst* before = at;
      if (!((at->flags & kInstAlive) != 0 && (at->flags & (0x8000u | 0x10000u)) == 0)) {
        while (before->prev != nullptr && before->prev->prev != nullptr &&
               (static_cast<IRInst*>(static_cast<DListNode*>(before->prev))->flags & kInstGrouped) != 0)
          before = static_cast<IRInst*>(static_cast<DListNode*>(before->prev));
        if (before->prev != nullptr && before->prev->prev != nullptr)
          before = static_cast<IRInst*>(static_cast<DListNode*>(before->prev));
      }
      block->InsertBefore(*before, *mi);
      if (n > 1 && bySlot) {
        HwLimits* target = compiler->target;
        const int total = target->TotalTempLimit(compiler);
        if (before->numOutputs > 0 && target->GetPrevValueLimit(compiler) == 2 &&
            before->operands[0].regNum == total - 2 && IsAllocatableValue(before)) {
          before->operands[0].regNum = total - 1;
        } else {
          before->flags |= kInstScalarUnit;
        }
      }
    }
    mi->block = block;
    // The move is booked in the hole's earlier cycle, not the current one. EnableDepSuccessors
    // then takes back the wait that PromoteConstToTemp put on the readers.
    m->readyCycle = h->cycle;
    SetIssueCycle(m, h->cycle);
    resourceModel->AddInstWordsToAluClause(n);
    resourceModel->ReduceResourceUsage(m);
    ReleaseSourceRegisters(m);
    EnableDepSuccessors(m);
    if (!(compiler->OptFlagIsOn(46) && releaseTime[0] != nullptr)) {
      mi->operands[0].regNum = ++compiler->virtualRegCounter;
      mi->flags |= kInstGlobalValue;
    }
    // A hole takes one move at most, even if it had more free channels than the move needed.
    h->Remove();
    ++moves;
  }
  if (table != nullptr) compiler->MakeAp(Compiler::kScratchArena)->Free(table);
}

// Makes a move of the used channels of p and hands it the readers of p that have not issued. With
// an address slot given, the readers' dependence on that slot's channel goes over to the move as
// well. The caller places and issues the move.
SchedNode* Scheduler::PromoteConstToTemp(SchedNode* p, RequiredChannels used, int addrSlot) {
  SchedNode* m = CreateRenamingMove(p->inst, MaskWriting(ChannelBits(used)), cycle, &p->prio);
  SchedNode* mova = addrSlot >= 0 && addrSlot < addrSlotCount ? addrSlots[addrSlot] : nullptr;
  // The walk runs from the end so that an edge taken out at k does not shift those still to be
  // visited.
  for (uint32_t k = p->succEdges->Count(); k-- > 0;) {
    // A revived projection's list still holds the edges its copy took over.
    if ((*p->succEdges)[k]->from != p) continue;
    SchedNode* u = (*p->succEdges)[k]->to;
    if (u->issueCycle >= 0) continue;
    RepointReader(this, u, p, m);
    MoveEdge(p, k, m);
    WaitAgain(u);
    if (mova == nullptr) continue;
    // Slots are numbered four to an address register, one per channel: slot 6 is channel 2.
    const int ch = addrSlot % 4;
    for (uint32_t j = 0; j < u->predEdges->Count(); ++j) {
      SchedEdge* f = (*u->predEdges)[j];
      if (f->from != mova || f->channels[ch] == 0) continue;
      u->predEdges->Remove(j);
      f->to = m;
      m->predEdges->Append(f);
      break;
    }
  }
  AddFlowEdgeOnFly(p, m, 1, 0, m->inst->writtenChannels);
  // The new edge is not counted as pending, so the move does not wait for p to enable it; the
  // latency after p enters through readyCycle instead.
  --m->pendingPreds;
  m->readyCycle = std::max(m->readyCycle, p->issueCycle + Latency(p->inst, m->inst, 1, kDepFlow));
  return m;
}

namespace schedsvc {

// Bit c is set while channel c has a reader counted: uses of 1, 0, 0, 2 give 9. Zero means the
// result is no longer needed.
uint32_t UsedChannels(const SchedNode* n) {
  uint32_t m = 0;
  for (int c = 0; c < 4; ++c)
    if (n->channelUses[c] >= 1) m |= 1u << c;
  return m;
}

// Adds one unmet dependence to u. The list test has to come before the increment, since it is a
// count of zero that tells a node may be queued to issue; left on its list, u could be picked too
// early.
void WaitAgain(SchedNode* u) {
  if (u->pendingPreds == 0 && OnAList(u)) u->Remove();
  ++u->pendingPreds;
}

bool ConstCacheAvailable(Scheduler* s, SchedNode* consumer) { return s->CheckConstCacheAvailabilityImpl(consumer); }
void CachedConstToTemp(Scheduler* s, int n) { s->MoveCachedConstToTempImpl(n); }

}  // namespace schedsvc
