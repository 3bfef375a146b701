// Packing the exports of one group into as few output slots as the distinct
// values they write allow, mirroring every move in the link table.
//
// The slot records are a fixed table of 12 (48 output components); a group
// with an export or link outside it is left unpacked. Packing compares value
// numbers only, so it does not run without value numbering. A channel forced
// to 0.0 or 1.0 keeps its mask code wherever it moves, and a small export is
// split only when every one of its values finds a free channel.
#include <initializer_list>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opt/exports/export_fields.h"
#include "backend/opt/ssa/export_table.h"
#include "backend/target/hw_limits.h"

namespace {

// Packs exports by rewriting their slot, write mask and source swizzle, while the link table
// follows each value to its new place. Run decides whether slots can be saved, takes the exports
// out of their block, removes duplicates by one of two routes, groups the rest into slot records
// and merges partly filled ones. Settled exports collect in done_, and PutBack inserts them and
// the split ones before the exit instruction. The order matters, because later steps find links by
// the slot and channel that earlier steps stored. In each record freeCt equals the number of 1s in
// channelFree.
struct OutputSlotRecord : ArenaPlaced {
  int32_t index = 0;
  uint8_t channelFree[4] = {1, 1, 1, 1};  // 1 free, 0 used
  int32_t freeCt = 4;
  Vector<ExportAndValues*>* members = nullptr;
};

int32_t SlotOf(const ExportAndValues* e) { return e->inst->operands[0].regNum; }
// Code 1 means the channel is not written; the other codes count as written.
int MaskByte(const ExportAndValues* e, int c) { return e->inst->operands[0].swizzle[c]; }
void SetMaskByte(ExportAndValues* e, int c, int v) { e->inst->operands[0].swizzle.Set(c, v); }
bool InPackRange(int64_t s) { return s >= 0 && s < kMaxPackSlots; }

void MoveMembers(OutputSlotRecord* r, Vector<ExportAndValues*>* done) {
  for (uint32_t k = 0; k < r->members->Count(); ++k) done->Append((*r->members)[k]);
}

// Written channels of the members of r, counted per member.
int MemberChannels(OutputSlotRecord* r) {
  // Two members that both write channel 0 give 2 here, while the record's freeCt drops by 1 only.
  // Merge needs the larger figure, since it gives each member's channel a place of its own.
  int n = 0;
  for (uint32_t k = 0; k < r->members->Count(); ++k) {
    for (int c = 0; c < 4; ++c) n += MaskByte((*r->members)[k], c) != 1;
  }
  return n;
}

class Packer {
 public:
  Packer(CFG* cfg, ExportGroup g, Vector<ExportAndValues*>* list)
      : cfg_(cfg), c_(cfg->compiler), g_(g), list_(list), links_(cfg->linkTable),
        scratch_(c_->MakeAp(Compiler::kScratchArena)), ir_(c_->MakeAp(Compiler::kIRArena)),
        cross_(c_->target->CanPackVSExportsCrossVector()) {}

  void Run() {
    if (list_ == nullptr || links_ == nullptr) return;
    Vector<intptr_t>* distinct = Vector<intptr_t>::Create(scratch_);
    for (uint32_t k = 0; k < links_->Count(); ++k) {
      ExportValueLink* l = (*links_)[k];
      if (l->group != g_) continue;
      bool seen = false;
      for (uint32_t j = 0; j < distinct->Count() && !seen; ++j) seen = (*distinct)[j] == l->valueNumber;
      if (!seen) distinct->Append(l->valueNumber);
    }
    const int n = static_cast<int>(distinct->Count());
    // Stored before the early returns below, so the count is set even when the group is left as it
    // is.
    cfg_->packedValueCount = n;
    // Rounds up to whole slots of four channels: 5 distinct values need (5 + 3) / 4 = 2 slots.
    needed_ = (n + 3) / 4;
    const int have = CtOutputRegs(g_, links_, c_);
    if (needed_ >= have) return;
    // Fits has to pass before anything is unlinked: FillSlotRecords indexes records_ by slot
    // without a check, and from the next step on only PutBack returns exports to the block.
    if (!c_->OptFlagIsOn(9) || !Fits()) return;

    for (uint32_t k = 0; k < list_->Count(); ++k) Unlink((*list_)[k]->inst);
    DropRepeatsWithinExports();
    Vector<ExportAndValues*>* work = list_;
    // Without cross-vector packing, an export is dropped only when another one holds all its
    // values. With it, single values are stripped from exports still waiting, and small exports
    // may be split at the end.
    if (!cross_) {
      Align();
      AbsorbSubsets();
    } else {
      work = OrderBySize();
    }
    done_ = Vector<ExportAndValues*>::Create(scratch_);
    partial_ = Vector<OutputSlotRecord*>::Create(scratch_);
    split_ = Vector<ExportAndValues*>::Create(scratch_);
    FillSlotRecords(work);
    MergePartialSlots();
    CloseSlotRecords();
    if (cross_) SplitSmallExports();
    PutBack();
  }

 private:
  // Every export's slot and every link's slot index the slot records.
  bool Fits() const {
    for (uint32_t k = 0; k < list_->Count(); ++k) {
      if (!InPackRange(SlotOf((*list_)[k]))) return false;
    }
    for (uint32_t k = 0; k < links_->Count(); ++k) {
      ExportValueLink* l = (*links_)[k];
      if (l->group == g_ && !InPackRange(l->newSlot)) return false;
    }
    return true;
  }

  static void Unlink(IRInst* i) {
    // A null neighbour is taken to mean that the instruction is in no block, and clearing both
    // pointers makes a second call do nothing.
    if (i->prev == nullptr || i->next == nullptr) return;
    i->Remove();
    i->prev = nullptr;
    i->next = nullptr;
  }

  void Leave(ExportAndValues* e) { LeaveRootSet(cfg_, e->inst); }

  // Keeps the first channel holding a value and stops writing the later ones. With values 7, 9, 7,
  // 3, channel 2 is masked off, uniqueCt falls by one and the link from old channel 2 now reads
  // channel 0. Links are found by old slot and channel, which is sound here because the exports
  // still have their first slots.
  void DropRepeatsWithinExports() {
    for (uint32_t k = 0; k < list_->Count(); ++k) {
      ExportAndValues* e = (*list_)[k];
      for (int c = 1; c < 4; ++c) {
        if (MaskByte(e, c) == 1) continue;
        int d = -1;
        for (int j = 0; j < c && d < 0; ++j) {
          if (e->values[j] == e->values[c]) d = j;
        }
        if (d < 0) continue;
        --e->uniqueCt;
        e->values[c] = 0;
        for (uint32_t m = 0; m < links_->Count(); ++m) {
          ExportValueLink* l = (*links_)[m];
          if (l->group == g_ && l->oldChannel == c && l->oldSlot == SlotOf(e)) {
            l->newChannel = d;
            break;
          }
        }
        SetMaskByte(e, c, 1);
      }
    }
  }

  // Closes gaps by moving later channels down, together with their value and source component. A
  // mask of 1, 0, 1, 0 becomes 0, 1, 1, 0 and then 0, 0, 1, 1. Only channels with code 0 move; one
  // with another written code keeps its place.
  void Align() {
    for (uint32_t k = 0; k < list_->Count(); ++k) {
      ExportAndValues* e = (*list_)[k];
      if (!CanAlign(e->inst)) continue;
      IRInst::Operand* src = e->inst->GetOperand(1);
      for (int c = 0; c < 4; ++c) {
        if (MaskByte(e, c) != 1) continue;
        int later = -1;
        for (int j = c + 1; j < 4 && later < 0; ++j) {
          if (MaskByte(e, j) == 0) later = j;
        }
        if (later < 0) continue;
        const int32_t v = e->values[c];
        e->values[c] = e->values[later];
        e->values[later] = v;
        SetMaskByte(e, c, 0);
        SetMaskByte(e, later, 1);
        if (src != nullptr) {
          const int s = src->swizzle[c];
          src->swizzle.Set(c, src->swizzle[later]);
          src->swizzle.Set(later, s);
        }
      }
      // Channels have been swapped, so links are matched again by value number. This also finds
      // links of repeats dropped earlier, as the surviving channel holds the same value.
      for (uint32_t m = 0; m < links_->Count(); ++m) {
        ExportValueLink* l = (*links_)[m];
        if (l->group != g_ || l->oldSlot != SlotOf(e)) continue;
        for (int c = 0; c < 4; ++c) {
          if (e->values[c] == l->valueNumber) {
            l->newChannel = c;
            break;
          }
        }
      }
    }
  }

  void AbsorbSubsets() {
    int map[4];
    // Larger exports go first, so a small one is folded into the fullest export that covers it.
    for (int k = 4; k >= 1; --k) {
      for (uint32_t ai = 0; ai < list_->Count(); ++ai) {
        ExportAndValues* a = (*list_)[ai];
        if (a->uniqueCt != k) continue;
        for (uint32_t bi = 0; bi < list_->Count();) {
          ExportAndValues* b = (*list_)[bi];
          if (!ExportIsSubset(b, a, map)) {
            ++bi;
            continue;
          }
          for (uint32_t m = 0; m < links_->Count(); ++m) {
            ExportValueLink* l = (*links_)[m];
            if (l->group != g_ || l->newSlot != SlotOf(b) || l->newChannel < 0 || l->newChannel > 3) continue;
            // The map turns a channel of b into the channel of a with the same value: with map[1]
            // = 3, a link to channel 1 of b now reads channel 3 of a.
            const int to = map[l->newChannel];
            if (to < 0) continue;
            l->newSlot = SlotOf(a);
            l->newChannel = to;
          }
          list_->Remove(bi);
          // Removing an entry in front of a shifts a down by one; without this step ai would skip
          // an export.
          if (bi < ai) --ai;
          Leave(b);
        }
      }
    }
  }

  // Exports by decreasing count of values of their own, each stripping its
  // values from the ones still waiting. The passes repeat until every export
  // is placed or dropped, so one whose count fell behind the current pass is
  // not lost.
  Vector<ExportAndValues*>* OrderBySize() {
    Vector<ExportAndValues*>* work = Vector<ExportAndValues*>::Create(scratch_);
    while (list_->Count() != 0) {
      for (int k = 4; k >= 1 && list_->Count() != 0; --k) {
        for (uint32_t i = 0; i < list_->Count();) {
          ExportAndValues* e = (*list_)[i];
          if (e->uniqueCt == 0) {
            list_->Remove(i);
            Leave(e);
          } else if (e->uniqueCt == k) {
            // The export leaves the list before its values are stripped from the others, so it is
            // not compared with itself. The index stays put, as the next entry has moved into its
            // place.
            list_->Remove(i);
            RemoveMatchingExports(e, list_);
            ChangeEntriesInLinkTable(e, links_);
            work->Append(e);
          } else {
            ++i;
          }
        }
      }
    }
    return work;
  }

  void FillSlotRecords(Vector<ExportAndValues*>* work) {
    for (int s = 0; s < kMaxPackSlots; ++s) {
      records_[s] = new (scratch_) OutputSlotRecord;
      records_[s]->index = s;
      records_[s]->members = Vector<ExportAndValues*>::Create(scratch_);
    }
    for (uint32_t k = 0; k < work->Count(); ++k) {
      ExportAndValues* e = (*work)[k];
      OutputSlotRecord* r = records_[SlotOf(e)];
      for (int c = 0; c < 4; ++c) {
        // Several exports may share a slot, so a channel already taken must not lower freeCt
        // twice.
        if (MaskByte(e, c) == 1 || r->channelFree[c] == 0) continue;
        r->channelFree[c] = 0;
        --r->freeCt;
      }
      r->members->Append(e);
    }
    for (OutputSlotRecord* r : records_) {
      if (r->freeCt == 0) {
        MoveMembers(r, done_);
      } else if (r->freeCt < 4) {
        partial_->Append(r);
      } else {
        // No used channel; its members (if any) write nothing.
        MoveMembers(r, done_);
      }
    }
  }

  // The members of q move into the free channels of p.
  void Merge(OutputSlotRecord* p, OutputSlotRecord* q) {
    for (uint32_t k = 0; k < q->members->Count(); ++k) {
      ExportAndValues* x = (*q->members)[k];
      IRInst::Operand* src = x->inst->GetOperand(1);
      SwizzleOrMaskInfo mask(0x01010101u);
      SwizzleOrMaskInfo swz(0x04040404u);
      int32_t values[4] = {};
      for (int c = 0; c < 4; ++c) {
        if (p->channelFree[c] == 0) continue;
        int j = -1;
        for (int t = 0; t < 4 && j < 0; ++t) {
          if (MaskByte(x, t) != 1) j = t;
        }
        if (j < 0) continue;
        p->channelFree[c] = 0;
        --p->freeCt;
        mask.Set(c, MaskByte(x, j));
        if (src != nullptr) swz.Set(c, src->swizzle[j]);
        values[c] = x->values[j];
        for (uint32_t m = 0; m < links_->Count(); ++m) {
          ExportValueLink* l = (*links_)[m];
          if (l->group != g_ || l->newSlot != q->index || l->newChannel != j) continue;
          l->newSlot = p->index;
          l->newChannel = c;
        }
        // Marks the channel as used up, so the search for the next free channel of p finds the
        // member's next value.
        SetMaskByte(x, j, 1);
      }
      for (int c = 0; c < 4; ++c) {
        // All four channels are marked, even those p still has free.
        x->filled[c] = 1;
        x->values[c] = values[c];
      }
      x->inst->operands[0].swizzle = mask;
      if (src != nullptr) src->swizzle = swz;
      x->inst->operands[0].regNum = p->index;
      p->members->Append(x);
    }
  }

  void MergePartialSlots() {
    // Starts with the slots that lack the fewest channels, which are the hardest to complete.
    for (int need = 1; need <= 3; ++need) {
      for (uint32_t i = 0; i < partial_->Count();) {
        OutputSlotRecord* p = (*partial_)[i];
        if (p->freeCt != need) {
          ++i;
          continue;
        }
        uint32_t qi = 0;
        for (; qi < partial_->Count(); ++qi) {
          OutputSlotRecord* q = (*partial_)[qi];
          // Both counts are tested because members sharing a channel in q need separate channels
          // in p.
          if (q->index != p->index && 4 - q->freeCt <= need && MemberChannels(q) <= need) break;
        }
        if (qi == partial_->Count()) {
          ++i;
          continue;
        }
        OutputSlotRecord* q = (*partial_)[qi];
        partial_->Remove(qi);
        // Keeps i on p, which is removed by that index below once it is full.
        if (qi < i) --i;
        Merge(p, q);
        if (p->freeCt > 0) {
          // The outer loop adds one again, so its next pass starts at p's own remaining count:
          // with 2 channels left, need becomes 1 here and 2 on the next pass.
          need = p->freeCt - 1;
          i = 1;
        } else {
          MoveMembers(p, done_);
          partial_->Remove(i);
        }
      }
    }
  }

  void CloseSlotRecords() {
    for (uint32_t k = 0; k < partial_->Count(); ++k) {
      OutputSlotRecord* r = (*partial_)[k];
      for (uint32_t m = 0; m < r->members->Count(); ++m) {
        ExportAndValues* e = (*r->members)[m];
        for (int c = 0; c < 4; ++c) {
          // Each member is marked with the channels used by the whole slot, not just its own, so a
          // split value is not placed over a channel written by a neighbour.
          if (r->channelFree[c] == 0) e->filled[c] = 1;
        }
        done_->Append(e);
      }
    }
    for (uint32_t k = 0; k < done_->Count(); ++k) {
      for (int c = 0; c < 4; ++c) (*done_)[k]->inst->kindData[c] = 0;
    }
  }

  // Channels of other settled exports the victim's values could take.
  int AvailableChannels() const {
    int n = 0;
    for (uint32_t k = 0; k < done_->Count(); ++k) {
      ExportAndValues* y = (*done_)[k];
      const int taken = y->NumSlotsTaken();
      // Full exports have no room, and those with nothing taken are left out just as they are in
      // the placement loop.
      if (taken < 1 || taken > 3) continue;
      for (int c = 0; c < 4; ++c) n += y->SlotIsAvailable(c);
    }
    return n;
  }

  // Dissolves the export with the fewest values until the slot count reaches the minimum. With 5
  // values in 3 slots, needed_ is 2 and one victim is enough. New pieces go to split_, not done_,
  // so they are neither chosen as victims nor given further values.
  void SplitSmallExports() {
    int have = CtOutputRegs(g_, links_, c_);
    while (needed_ < have) {
      uint32_t vi = done_->Count();
      for (int u = 1; u <= 4 && vi == done_->Count(); ++u) {
        for (uint32_t k = 0; k < done_->Count(); ++k) {
          if ((*done_)[k]->uniqueCt == u) {
            vi = k;
            break;
          }
        }
      }
      if (vi == done_->Count()) return;
      ExportAndValues* victim = (*done_)[vi];
      // Taken out before counting, so that its own free channels do not pass as room for its
      // values.
      done_->Remove(vi);
      if (AvailableChannels() < victim->uniqueCt) {
        // Its values would not all find a place: it stays as it is.
        done_->Insert(vi);
        (*done_)[vi] = victim;
        return;
      }
      Leave(victim);
      // Fills the exports with three channels taken first, then those with two and one.
      for (int t = 3; t >= 1 && victim->uniqueCt > 0; --t) {
        for (uint32_t k = 0; k < done_->Count() && victim->uniqueCt > 0; ++k) {
          ExportAndValues* y = (*done_)[k];
          if (y->NumSlotsTaken() != t) continue;
          for (int c = 0; c < 4 && victim->uniqueCt > 0; ++c) {
            if (y->SlotIsAvailable(c)) Place(victim, y, c);
          }
        }
      }
      --have;
    }
  }

  // The victim's first value moves into channel c of y as an export of its
  // own.
  void Place(ExportAndValues* victim, ExportAndValues* y, int c) {
    int j = -1;
    for (int t = 0; t < 4 && j < 0; ++t) {
      if (MaskByte(victim, t) != 1) j = t;
    }
    if (j < 0) return;
    const int code = MaskByte(victim, j);
    const int32_t v = victim->values[j];
    SetMaskByte(victim, j, 1);
    victim->values[j] = 0;
    --victim->uniqueCt;
    // Allocated with the record from the IR arena, not the scratch one, because both outlast this
    // pass through the root set and the caller's list.
    IRInst* n = new (ir_) IRInst(static_cast<OpTables::Op>(victim->inst->opInfo->opcode), c_);
    n->Copy(victim->inst, c_);
    n->prev = nullptr;
    n->next = nullptr;
    n->block = nullptr;
    n->valueData = nullptr;
    n->operands[0].regNum = SlotOf(y);
    SwizzleOrMaskInfo mask(0x01010101u);
    mask.Set(c, code);
    n->operands[0].swizzle = mask;
    if (IRInst::Operand* src = n->GetOperand(1)) {
      const int from = victim->inst->GetOperand(1)->swizzle[j];
      // Repeating the component in all four places lets channel c read the right one, whichever c
      // is.
      src->swizzle = SwizzleOrMaskInfo(from, from, from, from);
    }
    n->flags |= kInstRoot;
    cfg_->AddToRootSet(n);
    ExportAndValues* rec = new (ir_) ExportAndValues(n);
    rec->values[c] = v;
    rec->uniqueCt = 1;
    split_->Append(rec);
    // Stops the victim's next value from being given the same channel.
    y->filled[c] = 1;
    for (uint32_t m = 0; m < links_->Count(); ++m) {
      ExportValueLink* l = (*links_)[m];
      if (l->group != g_ || l->newSlot != SlotOf(victim) || l->newChannel != j) continue;
      l->newSlot = SlotOf(y);
      l->newChannel = c;
    }
  }

  void PutBack() {
    Block* exit = cfg_->exitBlock;
    while (list_->Count() != 0) list_->Remove(list_->Count() - 1);
    for (Vector<ExportAndValues*>* from : {done_, split_}) {
      for (uint32_t k = 0; k < from->Count(); ++k) {
        ExportAndValues* e = (*from)[k];
        if (exit != nullptr && exit->exitInst != nullptr) exit->InsertBefore(*exit->exitInst, *e->inst);
        list_->Append(e);
      }
    }
  }

  CFG* cfg_;
  Compiler* c_;
  ExportGroup g_;
  Vector<ExportAndValues*>* list_;
  Vector<ExportValueLink*>* links_;
  Arena* scratch_;
  Arena* ir_;
  bool cross_;
  int needed_ = 0;
  Vector<ExportAndValues*>* done_ = nullptr;
  Vector<OutputSlotRecord*>* partial_ = nullptr;
  Vector<ExportAndValues*>* split_ = nullptr;
  OutputSlotRecord* records_[kMaxPackSlots] = {};
};

}  // namespace

int CtOutputRegs(ExportGroup g, Vector<ExportValueLink*>* links, Compiler*) {
  if (links == nullptr) return 0;
  uint64_t used = 0;
  for (uint32_t k = 0; k < links->Count(); ++k) {
    ExportValueLink* l = (*links)[k];
    // One bit per slot, so links to slots 0, 0 and 2 count as 2. Slots outside the range are
    // ignored, and kMaxReslotSlots must not exceed 64, the width of the mask.
    if (l->group == g && l->newSlot >= 0 && l->newSlot < kMaxReslotSlots) used |= uint64_t{1} << l->newSlot;
  }
  return __builtin_popcountll(used);
}

// True when a channel with code 0 follows an unwritten one: 0, 1, 0, 1 can be closed up, 0, 0, 1,
// 1 cannot. Other codes neither open a gap nor count as movable.
bool CanAlign(const IRInst* i) {
  bool gap = false;
  for (int c = 0; c < 4; ++c) {
    const int m = i->operands[0].swizzle[c];
    if (m == 1) gap = true;
    if (m == 0 && gap) return true;
  }
  return false;
}

// Changes the list in place. Each call builds a new Packer, so no slot record carries over between
// groups.
void CFG::PackExportsAndStoreNewSemantics(ExportGroup group, Vector<ExportAndValues*>* list) {
  Packer(this, group, list).Run();
}
