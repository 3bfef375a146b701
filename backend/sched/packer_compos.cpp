// The packer's composed operand values: the equivalence test builds, per
// operand position where the two instructions read different definitions,
// the four-channel value that holds what both read, and registers it in the
// packer's table; the merge realises it once as two IrMix and an IrAddFloat
// and makes both instructions read it.
#include <initializer_list>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/sched/packer.h"

namespace {

bool Before(const IRInst* x, int cx, const IRInst* y, int cy) {
  if (x->id != y->id) return x->id < y->id;
  return cx < cy;
}

// (x, ch) fixed at slot ch's position s; false when s is already fixed to
// another entry or the displaced entry finds no room.
bool FreeInsert(Compo& c, IRInst* x, int ch);

bool PlaceFixed(Compo& c, IRInst* x, int ch, int s) {
  if (c.source[s] == x && c.sourceChannel[s] == ch) {
    c.fixed[s] = 1;
    return true;
  }
  if (c.source[s] == nullptr) {
    c.source[s] = x;
    c.sourceChannel[s] = static_cast<uint8_t>(ch);
    c.fixed[s] = 1;
    return true;
  }
  if (c.fixed[s] != 0) return false;
  IRInst* ex = c.source[s];
  const int ech = c.sourceChannel[s];
  c.source[s] = x;
  c.sourceChannel[s] = static_cast<uint8_t>(ch);
  c.fixed[s] = 1;
  return FreeInsert(c, ex, ech);
}

// Entries sorted by instruction id, then channel, except that an entry
// sitting at the slot of its own channel stays; so one set of values comes
// out the same whichever pair produced it.
bool FreeInsert(Compo& c, IRInst* x, int ch) {
  for (int s = 0; s < 4; ++s)
    if (c.source[s] == x && c.sourceChannel[s] == ch) return true;
  IRInst* carried = x;
  int carriedCh = ch;
  for (int s = 0; s < 4; ++s) {
    if (c.source[s] == nullptr) {
      c.source[s] = carried;
      c.sourceChannel[s] = static_cast<uint8_t>(carriedCh);
      return true;
    }
    if (c.sourceChannel[s] == s) continue;
    if (Before(carried, carriedCh, c.source[s], c.sourceChannel[s])) {
      IRInst* ex = c.source[s];
      const int ech = c.sourceChannel[s];
      c.source[s] = carried;
      c.sourceChannel[s] = static_cast<uint8_t>(carriedCh);
      carried = ex;
      carriedCh = ech;
    }
  }
  return false;
}

// The composition draws on two different instructions; one holding a single
// instruction's channels has no second value to mix with.
bool HasTwoSources(const Compo& c) {
  IRInst* first = nullptr;
  bool two = false;
  for (IRInst* s : c.source) {
    if (s == nullptr) continue;
    // The selects are placed after their sources, which must stand in a block.
    if (s->block == nullptr) return false;
    if (first == nullptr) first = s;
    else if (s != first) two = true;
  }
  return two;
}

bool IsMix(const IRInst* i) { return i->opInfo->opKind == kOpKindMix; }

IRInst* AsInst(DListLink* l) { return static_cast<IRInst*>(static_cast<DListNode*>(l)); }

IRInst* FirstNonPhi(Block* b) { return b->FirstAfterPhis(); }

}  // namespace

bool Packer::CheckEquivalence(IRInst* a, IRInst* b, CompoSet& set) {
  set = CompoSet();
  int n = a->numInputs;
  IRInst* pa = PackerPWInput(a);
  IRInst* pb = PackerPWInput(b);
  if (pa != nullptr && pb != nullptr && pb != a && pa != b && pa != pb) {
    if (IsMix(pa) || IsMix(pb)) return false;
    Compo c;
    const SwizzleOrMaskInfo sa = a->GetOperand(a->numInputs)->swizzle;
    const SwizzleOrMaskInfo sb = b->GetOperand(b->numInputs)->swizzle;
    for (int ch = 0; ch < 4; ++ch)
      if (sa[ch] != kAnyChannel && !PlaceFixed(c, pa, ch, ch)) return false;
    for (int ch = 0; ch < 4; ++ch)
      if (sb[ch] != kAnyChannel && !PlaceFixed(c, pb, ch, ch)) return false;
    if (!HasTwoSources(c)) return false;
    set.compo[n] = compoTable.Add(c);
    ++set.count;
  }
  if (pa != nullptr) --n;
  for (int k = 1; k <= n; ++k) {
    IRInst* da = a->GetParm(k);
    IRInst* db = b->GetParm(k);
    if (da == db) continue;
    if (da == nullptr || db == nullptr) return false;
    if (IsMix(da) || IsMix(db)) return false;
    Compo c;
    const SwizzleOrMaskInfo sa = a->GetOperand(k)->swizzle;
    const SwizzleOrMaskInfo sb = b->GetOperand(k)->swizzle;
    for (int ch = 0; ch < 4; ++ch)
      if (sa[ch] != kAnyChannel && (sa[ch] > 3 || !FreeInsert(c, da, sa[ch]))) return false;
    for (int ch = 0; ch < 4; ++ch)
      if (sb[ch] != kAnyChannel && (sb[ch] > 3 || !FreeInsert(c, db, sb[ch]))) return false;
    if (!HasTwoSources(c)) return false;
    set.compo[k] = compoTable.Add(c);
    ++set.count;
  }
  // One count per candidate for each composition it needs.
  for (int k = 0; k < 6; ++k) {
    Compo* c = set.compo[k];
    if (c == nullptr) continue;
    bool again = false;
    for (int j = 0; j < k; ++j) again = again || set.compo[j] == c;
    if (!again) ++c->count;
  }
  return true;
}

void Packer::GenerateCompos(IRInst* d, IRInst* o, CompoSet& set) {
  for (int k = 0; k < 6; ++k) {
    Compo* c = set.compo[k];
    if (c == nullptr) continue;
    if (c->realising == nullptr) {
      IRInst* s0 = nullptr;
      IRInst* s1 = nullptr;
      for (IRInst* s : c->source) {
        if (s == nullptr) continue;
        if (s0 == nullptr) s0 = s;
        else if (s != s0 && s1 == nullptr) s1 = s;
      }
      // After both sources, past the phis, and out of the entry block and
      // loop headers, whose code must stay as it is.
      Block* where = s0->block;
      IRInst* at = AsInst(s0->next);
      const bool s1Later = where == s1->block ? at != where->exitInst && PackerAtOrBefore(at, s1) : where->Dominates(s1->block);
      if (s1Later) {
        where = s1->block;
        at = AsInst(s1->next);
      }
      while (at != where->exitInst && at->opInfo->opcode == OpTables::IrPhi) at = AsInst(at->next);
      Block* moved = nullptr;
      if (where->IsEntry()) {
        moved = where->GetSuccessor(0);
      } else if (where->IsLoopHeader()) {
        Block* first = where->GetSuccessor(0);
        Block* footer = reinterpret_cast<Block*>(static_cast<LoopHeader*>(where)->loopFooter);
        moved = first != nullptr && footer != nullptr && first->Dominates(footer) ? first : where->GetSuccessor(1);
      }
      if (moved != nullptr) {
        where = moved;
        at = FirstNonPhi(moved);
      }

      IRInst* m0 = c->GenMix(s0, 0.0f, false, cfg, compiler);
      IRInst* m1 = c->GenMix(s1, 0.0f, false, cfg, compiler);
      auto zeroChannel = [](const IRInst* mix) {
        const SwizzleOrMaskInfo s = mix->GetOperand(2)->swizzle;
        for (int ch = 0; ch < 4; ++ch)
          if (s[ch] != kAnyChannel) return ch;
        return 0;
      };
      const int z0 = zeroChannel(m0);
      const int z1 = zeroChannel(m1);
      IRInst* r = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrAddFloat, compiler);
      r->numOutputs = 1;
      r->numInputs = 2;
      r->operands[0].regType = OpTables::kRegR;
      r->operands[0].regNum = static_cast<int32_t>(r->id);
      r->clamp = false;
      r->resultShift = 0;
      r->useCount = cfg->useCountBase;
      SwizzleOrMaskInfo mask(1, 1, 1, 1), s1w(4, 4, 4, 4), s2w(4, 4, 4, 4);
      for (int j = 0; j < 4; ++j) {
        if (c->source[j] == nullptr) continue;
        mask.Set(j, 0);
        if (c->source[j] == s0) {
          s1w.Set(j, c->sourceChannel[j]);
          s2w.Set(j, z1);
        } else {
          s1w.Set(j, z0);
          s2w.Set(j, c->sourceChannel[j]);
        }
      }
      r->operands[0].swizzle = mask;
      r->SetParm(1, m0, true, compiler);
      r->SetParm(2, m1, true, compiler);
      r->GetOperand(1)->swizzle = s1w;
      r->GetOperand(2)->swizzle = s2w;
      r->GetOperand(1)->flags &= ~(kOperandNegate | kOperandAbs);
      r->GetOperand(2)->flags &= ~(kOperandNegate | kOperandAbs);
      r->walkChannels = RequiredChannels(mask[0] != 1, mask[1] != 1, mask[2] != 1, mask[3] != 1);
      where->InsertBefore(*at, *m0);
      where->InsertBefore(*at, *m1);
      where->InsertBefore(*at, *r);
      c->realising = r;
      for (uint8_t& f : c->fixed) f = 1;
    }
    IRInst* r = c->realising;
    for (IRInst* x : {d, o}) {
      IRInst::Operand* op = x->GetOperand(k);
      IRInst* def = x->GetParm(k);
      SwizzleOrMaskInfo s = op->swizzle;
      for (int ch = 0; ch < 4; ++ch) {
        if (s[ch] == kAnyChannel) continue;
        for (int j = 0; j < 4; ++j) {
          if (c->source[j] == def && c->sourceChannel[j] == s[ch]) {
            s.Set(ch, j);
            break;
          }
        }
      }
      op->swizzle = s;
      PackerRelink(x, k, r, compiler);
    }
  }
}
