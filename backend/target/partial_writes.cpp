// Partial writes, predicates and swizzles at assembly.
//
// An instruction that writes only some channels keeps the rest of its
// register from its previous value, its last input. When allocation gave the
// two different registers, correction moves merge them before the code is
// emitted: after the schedule group when nothing in the group clobbers the
// previous value, before it when that is safe, and otherwise through the
// partial-write register.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/op_tables.h"
#include "backend/target/assembler.h"
#include "backend/target/dask_encoder_support.h"
#include "backend/target/hw_limits.h"

namespace {

constexpr uint32_t kInstExportFlag = 0x2;          // flag bit 1
constexpr uint32_t kInstKeepsPredFlags = 0x80000 | 0x2000000;  // bits 19, 25
constexpr uint32_t kInstResourceDef = 0x80000;     // bit 19 on a resource's definition
constexpr uint32_t kInstPWRecorded = 0x800000;     // bit 23
constexpr uint32_t kInstCopiedFlags = 0x20 | 0x40; // bits 5, 6

bool IsLive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool HasPW(const IRInst* i) { return IsLive(i) && (i->flags & kInstPartialWrite) != 0 && i->numInputs > 0; }
IRInst* PrevValue(const IRInst* i) { return i->GetParm(i->numInputs); }
IRInst* NextInst(IRInst* i) { return static_cast<IRInst*>(i->Next()); }
IRInst* PrevInst(IRInst* i) {
  DListLink* p = i->prev;
  return p != nullptr && p->prev != nullptr ? static_cast<IRInst*>(p) : nullptr;
}

bool Writes(const IRInst* i, int c) { return i->operands[0].swizzle[c] != 1; }
bool WritesAny(const IRInst* i) {
  for (int c = 0; c < 4; ++c) {
    if (Writes(i, c)) return true;
  }
  return false;
}
bool Forced(int byte) { return byte == 2 || byte == 3; }

// The instruction writes a general-purpose register. Only such a write can
// overwrite a previous value or channels of a partial write's register: the
// destination of another kind (the address register, a constant read through
// it, an export) is encoded by a number of its own, which may equal a general
// register's number without naming it.
bool WritesGpr(const IRInst* i) {
  const uint32_t t = i->operands[0].regType;
  return i->numOutputs > 0 && t < kNoRegType && RegTypeIsGpr(static_cast<OpTables::RegType>(t)) &&
         (i->flags & kInstOutputSlot) == 0;
}

int Enc(Compiler* c, const IRInst* i) { return c->currentCfg->EncodingForAsmIgnoreUndef(i); }

using dask_enc::OperationInputs;

// Some operation input has a non-constant definition encoded as reg.
bool IsUse(const IRInst* i, int reg, Compiler* c) {
  const int n = OperationInputs(i);
  for (int k = 1; k <= n; ++k) {
    const IRInst* d = i->GetParm(k);
    if (d == nullptr) continue;
    const uint32_t t = d->operands[0].regType;
    if (t < OpTables::kNumRegTypes && (vreg_props_table[t].flags & 0x80u) != 0) continue;
    if (Enc(c, d) == reg) return true;
  }
  return false;
}

bool IsPWInput(const IRInst* i, int reg, Compiler* c) {
  const IRInst* p = PrevValue(i);
  return p != nullptr && Enc(c, p) == reg;
}

// The group's last instruction: first and its followers while each is paired.
IRInst* GroupEnd(IRInst* first) {
  IRInst* i = first;
  while ((i->flags & kInstGrouped) != 0) {
    IRInst* n = NextInst(i);
    if (n == nullptr) break;
    i = n;
  }
  return i;
}

void DropPWInput(IRInst* i, Compiler* c) {
  i->SetOperand(i->numInputs, static_cast<IRInst*>(nullptr), c);
  i->ClearOperand(i->numInputs);
  --i->numInputs;
  i->flags &= ~kInstPartialWrite;
}

// The predicate and the resources of I carried over to a move made for it.
void CopyPredicateAndResources(IRInst* m, IRInst* inst, Compiler* c) {
  if ((inst->flags & kInstKeepsPredFlags) != 0 || inst->predSense == 0) return;
  m->predSense = inst->predSense;
  const int last = (inst->flags & kInstPartialWrite) != 0 ? inst->numInputs - 1 : inst->numInputs;
  for (int k = OperationInputs(inst) + 1; k <= last; ++k) {
    IRInst* d = inst->GetParm(k);
    if (d == nullptr || (d->flags & kInstResourceDef) == 0) continue;
    const int n = m->AddResource(d, c);
    if (n != 0) m->GetOperand(n)->swizzle = inst->GetOperand(k)->swizzle;
  }
}

IRInst* NewMove(Compiler* c) {
  return new (c->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrMovFloat, c);
}

}  // namespace

// A move that copies into I's register the channels the previous value's
// chain defined and I itself does not overwrite.
IRInst* MakePWCorrection(IRInst* inst, IRInst* prev, Compiler* c) {
  IRInst* m = NewMove(c);
  m->operands[0].regNum = inst->operands[0].regNum;
  m->operands[0].regType = inst->operands[0].regType;
  m->flags |= inst->flags & kInstCopiedFlags;
  m->SetOperand(1, prev, c);

  SwizzleOrMaskInfo chain = prev->operands[0].swizzle;
  for (const IRInst* cur = prev; cur != nullptr && HasPW(cur);) {
    cur = PrevValue(cur);
    if (cur == nullptr) break;
    for (int ch = 0; ch < 4; ++ch) {
      if (Writes(cur, ch) && !Forced(chain[ch])) chain.Set(ch, 0);
    }
  }
  SwizzleOrMaskInfo mask;
  for (int ch = 0; ch < 4; ++ch) {
    if (Forced(chain[ch])) {
      mask.Set(ch, chain[ch]);
    } else {
      mask.Set(ch, Writes(inst, ch) ? 1 : chain[ch]);
    }
  }
  m->operands[0].swizzle = mask;
  CopyPredicateAndResources(m, inst, c);
  return m;
}

void RemovePWFromScheduleGroup(IRInst* first, Compiler* c) {
  IRInst* end = GroupEnd(first);
  for (IRInst* i = first;; i = NextInst(i)) {
    if (HasPW(i)) DropPWInput(i, c);
    if (i == end) break;
  }
}

int Assembler::GetPWReg(int group) {
  if (index == -1) index = cfg->GetNewRangeAndAllocate(group);
  return index;
}

void Assembler::AssignPredicates(DList& list, uint32_t p) {
  for (DListNode* n = list.First(); n != nullptr; n = n->Next()) {
    auto* i = static_cast<IRInst*>(n);
    if (!IsLive(i)) continue;
    const uint32_t op = i->opInfo->opcode;
    const uint32_t kind = i->opInfo->opKind;
    if (op == OpTables::IrPhi || op == OpTables::IrPredSetInv || (kind >= 24 && kind <= 26)) continue;
    i->predSense = p;
  }
}

IRInst* Assembler::ProcessPartialWrites(DList& list, IRInst* first, bool& changed) {
  changed = false;
  IRInst* before = PrevInst(first);
  if (before != nullptr && (before->flags & kInstGrouped) != 0) return nullptr;
  if (NextInst(first) == nullptr) return nullptr;
  (void)list;
  Compiler* c = compiler;
  Block* block = first->block;
  IRInst* last = GroupEnd(first);

  IRInst* rec[2] = {nullptr, nullptr};
  int nrec = 0;
  for (IRInst* i = first;; i = NextInst(i)) {
    if (HasPW(i)) {
      IRInst* p = PrevValue(i);
      if ((i->flags & kInstExportFlag) != 0) {
        DropPWInput(i, c);
      } else if (p != nullptr && p->opInfo->opKind != kOpKindUndefined && (i->flags & kInstPWRecorded) == 0 &&
                 Enc(c, i) != Enc(c, p) && nrec < 2) {
        rec[nrec++] = i;
        i->flags |= kInstPWRecorded;
      }
    }
    if (i == last) break;
  }
  if (nrec == 0) return nullptr;

  IRInst* after = last;  // corrections after the group go after this one
  auto placeAfter = [&](IRInst* m) {
    block->InsertAfter(*after, *m);
    after = m;
    ++statistics[0];
  };
  auto placeBefore = [&](IRInst* m) {
    block->InsertBefore(*first, *m);
    m->flags |= first->flags & kInstYieldMark;
    first->flags &= ~kInstYieldMark;
  };

  IRInst* x = rec[0];
  IRInst* x2 = nullptr;      // the second recorded write, when relocation also corrects it
  // When one previous value is the other instruction, the correction placed
  // after the group that reads it; it reads the relocated result instead.
  IRInst* readsX = nullptr;
  bool relocate = false;
  if (nrec == 2) {
    IRInst* x1 = rec[0];
    IRInst* p1 = PrevValue(x1);
    IRInst* p2 = PrevValue(rec[1]);
    const int e1 = Enc(c, x1), e2 = Enc(c, rec[1]);
    if (e1 == e2 && p1 == p2) {
      // Both write one register from one previous value: one correction of
      // the previous value's channels that neither instruction writes.
      IRInst* m = MakePWCorrection(x1, p1, c);
      for (int ch = 0; ch < 4; ++ch) {
        if (!Forced(m->operands[0].swizzle[ch]) && Writes(rec[1], ch)) m->operands[0].swizzle.Set(ch, 1);
      }
      placeAfter(m);
      return nullptr;
    }
    if (Enc(c, p1) == e2 && Enc(c, p2) == e1) {
      if (p1 == rec[1]) {
        readsX = MakePWCorrection(x1, p1, c);
        placeAfter(readsX);
        x = rec[1];
      } else if (p2 == x1) {
        readsX = MakePWCorrection(rec[1], x1, c);
        placeAfter(readsX);
        x = x1;
      } else {
        x = x1;
        x2 = rec[1];
        relocate = true;
      }
    } else if (Enc(c, p1) == e2) {
      placeAfter(MakePWCorrection(rec[1], p2, c));
      x = x1;
    } else {
      placeAfter(MakePWCorrection(x1, p1, c));
      x = rec[1];
    }
  }

  IRInst* p = PrevValue(x);
  const int ex = Enc(c, x), ep = Enc(c, p);
  if (!relocate) {
    bool clobbered = false;
    // The previous value is computed in the group itself: its register holds
    // it only after the group, so a correction before the group (or a copy
    // into the partial-write register there) would read what the register
    // held before. The word writes each register channel once, so the
    // channels it computes are still there after the group.
    bool computedInGroup = false;
    SwizzleOrMaskInfo others(0x01010101u);  // channels of Enc(X) written by other members
    bool needsRelocation = false;
    for (IRInst* i = first;; i = NextInst(i)) {
      if (i == p) computedInGroup = true;
      if (IsLive(i) && WritesAny(i) && WritesGpr(i)) {
        if (i != p && Enc(c, i) == ep) clobbered = true;
        if (i != x && Enc(c, i) == ex) {
          for (int ch = 0; ch < 4; ++ch) {
            if (Writes(i, ch)) others.Set(ch, 0);
          }
        }
      }
      if (IsLive(i) && (IsUse(i, ex, c) || (HasPW(i) && IsPWInput(i, ex, c)))) needsRelocation = true;
      if (i == last) break;
    }
    if (!clobbered || computedInGroup) {
      IRInst* m = MakePWCorrection(x, p, c);
      for (int ch = 0; ch < 4; ++ch) {
        if (others[ch] == 0 && !Forced(m->operands[0].swizzle[ch])) m->operands[0].swizzle.Set(ch, 1);
      }
      placeAfter(m);
      return m;
    }
    if (!needsRelocation) {
      IRInst* m = MakePWCorrection(x, p, c);
      placeBefore(m);
      ++statistics[0];
      x->SetPWInput(m, false, c);
      changed = true;
      return m;
    }
    relocate = true;
  }

  // Relocation: the previous value goes into the partial-write register, X
  // writes there, and its result is copied back after the group. A target
  // with one register group has no second group to take it from.
  const uint32_t type = x->operands[0].regType;
  const bool otherGroup = type != OpTables::kRegR && c->target->registerGroupCount > 1;
  const int r = GetPWReg(otherGroup ? 1 : 0);
  ++statistics[1];
  IRInst* m = NewMove(c);
  m->operands[0].regNum = r;
  m->operands[0].regType = type;
  m->SetOperand(1, p, c);
  CopyPredicateAndResources(m, x, c);
  placeBefore(m);
  const int oldNum = x->operands[0].regNum;
  if (x2 != nullptr) {
    placeAfter(MakePWCorrection(x2, PrevValue(x2), c));
    DropPWInput(x2, c);
  }
  // C computes X's channels into r in X's place; X becomes the copy of r
  // back into its own register, of the channels X or the previous value
  // define there.
  IRInst* copy = x->Clone(c, false);
  if ((copy->flags & kInstPartialWrite) != 0) DropPWInput(copy, c);
  copy->operands[0].regNum = r;
  copy->flags &= ~kInstFinalRegister;  // r is a range the encoders map
  block->InsertBefore(*x, *copy);
  // X's readers after the group read its own register (the partial-write
  // register serves every relocation of the shader, so no result stays in
  // it past its group). The copy back fills it last; the correction of the
  // other write, placed before the copy back, reads the result where it is
  // computed.
  if (readsX != nullptr) readsX->SetOperand(1, copy, c);
  SwizzleOrMaskInfo mask = x->operands[0].swizzle;
  for (int ch = 0; ch < 4; ++ch) {
    if (!Writes(x, ch) && Writes(m, ch)) mask.Set(ch, 0);
  }
  if (after == x) after = copy;
  x->RemoveFromBlock();
  const uint32_t keep = x->flags & kInstCopiedFlags;
  if ((x->flags & kInstPartialWrite) != 0) DropPWInput(x, c);
  x->SetOpCodeAndClearExtraInputs(OpTables::IrMovFloat, c);
  x->flags = (x->flags & ~(kInstCopiedFlags | kInstGrouped)) | keep | kInstAlive;
  x->numInputs = 1;
  x->SetOperand(1, copy, c);
  x->GetOperand(1)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  // A plain copy: C applies X's source modifiers, clamp and output shift. Left
  // on the copy, a negate of X's first source (a scalar subtract of a
  // constant) negated every channel it copies back, the previous value's too.
  x->GetOperand(1)->flags &= ~(kOperandNegate | kOperandAbs);
  x->clamp = false;
  x->resultShift = 0;
  x->operands[0].regNum = oldNum;
  x->operands[0].regType = type;
  x->operands[0].swizzle = mask;
  block->InsertAfter(*after, *x);
  after = x;
  changed = true;
  return m;
}

// ---- swizzles ----

int SwizzlePermute(int a, int b, int n) {
  const int d = a - b;
  return d < 0 ? d + n : d;
}

void KorrectSwizzle(IRInst* inst, int i) {
  const IRInst* d = inst->GetParm(i);
  if (d == nullptr || d->opInfo->opKind != kOpKindLoadConst || d->operands[0].regType != OpTables::kRegK) return;
  IRInst::Operand* op = inst->GetOperand(i);
  SwizzleOrMaskInfo s = op->swizzle;
  for (int ch = 0; ch < 4; ++ch) {
    const int sel = s[ch];
    if (sel >= 0 && sel <= 3) s.Set(ch, d->constPlacement[sel]);
  }
  op->swizzle = s;
}
