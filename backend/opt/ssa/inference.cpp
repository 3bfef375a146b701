// Inference from compares: inside the arms of an if whose condition tests a
// temporary against zero, the value is zero on one side and non-zero on the
// other, and through the instructions that produced it (integer not-equal
// sets, exclusive-ors, merges at if footers) further values are pinned to
// constants or known signs. The records wait in the arms' pending-inference
// lists; the renaming walk makes them visible to the arm's dominator
// subtree, where numbering reads them.
#include "backend/opt/ssa/inference.h"

#include <initializer_list>

#include "backend/ir/arena_containers.h"
#include "backend/ir/block.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_info.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/opt/ssa/value_numbers.h"

namespace {

using OpTables::RelOp;

constexpr uint32_t kSignConstant = 3;
constexpr uint32_t kSignNonZero = 4;
constexpr uint32_t kSignNotMinusOne = 8;
constexpr uint32_t kNoChannels = 0x04040404u;
// The read mask of the records made for phis other than the one the walk
// resolved: no lookup key holds it, so they stay unfindable rather than
// claim facts for channels nobody checked.
constexpr uint32_t kUnfindableMask = 0x03020100u;
// Chains of phis are followed this deep at most (a loop's phis can name
// each other).
constexpr int kPhiDepthLimit = 64;
// Every step moves to an earlier, dominating instruction; this only bounds
// a broken graph.
constexpr int kStepLimit = 1 << 20;

bool Is(const IRInst* i, OpTables::Op op) { return i != nullptr && i->opInfo->opcode == static_cast<uint32_t>(op); }
RelOp RelationOf(const IRInst* cmp) { return static_cast<RelOp>(static_cast<int32_t>(cmp->kindData[0])); }
bool IsEqual(RelOp r) { return r == OpTables::RelOpEqual || r == OpTables::RelOpIntEqual; }
bool IsNotEqual(RelOp r) { return r == OpTables::RelOpNotEqual || r == OpTables::RelOpIntNotEqual; }
bool Interest(uint32_t mask, int c) { return ((mask >> (8 * c)) & 0xFFu) == 0; }

// 0x01010101 with a 0 for each channel operand k's swizzle reads.
uint32_t ReadMask(const IRInst* inst, int k) {
  uint32_t mask = 0x01010101u;
  const IRInst::Operand* op = const_cast<IRInst*>(inst)->GetOperand(k);
  if (op == nullptr) return mask;
  for (int c = 0; c < 4; ++c) {
    const int s = op->swizzle[c];
    if (s >= 0 && s < 4) mask &= ~(0xFFu << (8 * s));
  }
  return mask;
}

// The value number operand k of inst reads for channel c: its definition's
// result in the operand's swizzle component; 0 when none.
int32_t ReadNumber(IRInst* inst, int k, int c) {
  IRInst* d = inst->GetParm(k);
  const IRInst::Operand* op = inst->GetOperand(k);
  if (d == nullptr || op == nullptr) return kVnNone;
  const int s = op->swizzle[c];
  if (s < 0 || s > 3) return kVnNone;
  const ValueData* v = d->GetValueData(0);
  return v != nullptr ? v->result.vn[s] : kVnNone;
}

int Other(int i) { return i == 1 ? 2 : 1; }

void Append(Block* block, ValueData* r, Compiler* c) {
  if (block->inferred == nullptr) block->inferred = InternalVector::Create(c->MakeAp(Compiler::kScratchArena));
  block->inferred->Append(r);
}

ValueData* NewRecord(IRInst* inst, uint32_t mask, Compiler* c) {
  ValueData* r = new (c->MakeAp(Compiler::kScratchArena)) ValueData(inst, c);
  r->readMask = mask;
  return r;
}

struct Walk {
  Walk(IRInst* inst, int depth, int lowestDepth, RelOp relop, Block* block, uint32_t sign, Compiler* c)
      : start(inst), cur(inst), depth(depth), lowestDepth(lowestDepth), op(relop), sign(sign), block(block), c(c) {
    const uint32_t bits[5] = {0u, 1u, 0xFFFFFFFFu, 0x3F800000u, 0xBF800000u};
    for (int k = 0; k < 5; ++k) {
      NumberRep v;
      v.u = bits[k];
      known[k] = c->FindOrCreateKnownVN(v)->vn;
    }
  }

  // A fresh walk from inst, as a new inference with its own state.
  void Restart(IRInst* inst, RelOp relop, uint32_t newSign) {
    start = cur = inst;
    op = relop;
    sign = newSign;
    constIndex = 0;
    mask = kNoChannels;
    for (int& t : targets) t = 0;
    last = nullptr;
  }

  // One step; false when the walk ends.
  bool Step() {
    if (cur == nullptr) return false;
    switch (cur->opInfo->opcode) {
      case OpTables::IrCmp1D: return Compare();
      case OpTables::IrSetNEInt: return SetOrXor(true);
      case OpTables::IrXorInt: return SetOrXor(false);
      case OpTables::IrPhi: return Phi();
      default: return false;
    }
  }

  bool Compare() {
    const RelOp r = RelationOf(cur);
    if (!IsEqual(r) && !IsNotEqual(r)) return false;
    const uint32_t newMask = ReadMask(cur, 1);
    IRInst* next = cur->GetParm(1);
    if (cur == start && next == nullptr) {
      // The compare's operand is linked only through its register's name
      // stack yet.
      const IRInst::Operand* op1 = cur->GetOperand(1);
      VRegInfo* reg = op1 != nullptr ? op1->reg : nullptr;
      if (reg != nullptr && reg->nameStack != nullptr && reg->nameStack->Count() != 0) {
        CurrentValue* top = (*reg->nameStack)[reg->nameStack->Count() - 1];
        if (top != nullptr) next = top->inst;
      }
    }
    if (next == nullptr) return false;
    ValueData* r2 = CloneOrCreateInferValue(next, SwizzleOrMaskInfo(newMask), depth, lowestDepth, c);
    for (int ch = 0; ch < 4; ++ch) {
      if (!Interest(newMask, ch)) continue;
      if (sign == kSignConstant) {
        r2->result.vn[ch] = known[constIndex];
        r2->result.sign[ch] = 0;
        targets[ch] = known[constIndex];
      } else {
        r2->result.sign[ch] = sign;
      }
    }
    Append(block, r2, c);
    last = r2;
    cur = next;
    mask = newMask;
    return true;
  }

  // A record for the definition of input o, filled per channel of interest
  // (with the channel of the definition that input o reads there), becomes
  // the last record; the definition, or null when the input has none.
  template <class Fill>
  IRInst* RecordOtherInput(int o, Fill&& fill) {
    IRInst* d = cur->GetParm(o);
    const IRInst::Operand* opnd = cur->GetOperand(o);
    if (d == nullptr || opnd == nullptr) return nullptr;
    ValueData* r = CloneOrCreateInferValue(d, SwizzleOrMaskInfo(mask), depth, lowestDepth, c);
    for (int ch = 0; ch < 4; ++ch) {
      const int s = opnd->swizzle[ch];
      if (Interest(mask, ch) && s >= 0 && s < 4) fill(r, ch, s);
    }
    Append(block, r, c);
    last = r;
    return d;
  }

  // The input other than the one reading constants in every channel of
  // interest is pinned to those constants.
  bool PinOtherInput() {
    int i = 0;
    for (int k = 1; k <= 2 && i == 0; ++k) {
      bool constant = true;
      for (int ch = 0; ch < 4; ++ch) {
        if (Interest(mask, ch) && ReadNumber(cur, k, ch) >= 0) constant = false;
      }
      if (constant) i = k;
    }
    if (i == 0) return false;
    IRInst* d = RecordOtherInput(Other(i), [&](ValueData* r, int ch, int s) {
      const int32_t vn = ReadNumber(cur, i, ch);
      r->result.vn[s] = vn;
      r->result.sign[s] = 0;
      targets[s] = vn;
    });
    if (d == nullptr) return false;
    cur = d;
    op = OpTables::RelOpEqual;
    sign = 0;
    return true;
  }

  bool SetOrXor(bool isSet) {
    if (op == OpTables::RelOpEqual && sign == kSignConstant) return PinOtherInput();
    if (op != OpTables::RelOpNotEqual || sign != kSignNonZero) return false;
    struct Candidate {
      int index;
      uint32_t newSign;
    };
    Candidate chosen{-1, 0};
    int input = 0;
    if (isSet) {
      // The set is non-zero: it is -1.
      if (last != nullptr) {
        for (int ch = 0; ch < 4; ++ch) {
          if (!Interest(mask, ch)) continue;
          last->result.vn[ch] = known[2];
          last->result.sign[ch] = 0;
        }
      }
      for (const Candidate& k : {Candidate{0, kSignNonZero}, Candidate{2, kSignNotMinusOne}}) {
        for (int ch = 0; ch < 4; ++ch) {
          if (Interest(mask, ch)) targets[ch] = known[k.index];
        }
        for (int i = 1; i <= 2 && input == 0; ++i) {
          if (ArgIsRelToKnownVal(cur, i, SwizzleOrMaskInfo(mask), targets, OpTables::RelOpEqual)) input = i;
        }
        if (input != 0) {
          chosen = k;
          break;
        }
      }
    } else {
      for (int ch = 0; ch < 4; ++ch) {
        if (Interest(mask, ch)) targets[ch] = known[2];
      }
      for (int i = 1; i <= 2 && input == 0; ++i) {
        if (ArgIsRelToKnownVal(cur, i, SwizzleOrMaskInfo(mask), targets, OpTables::RelOpEqual)) input = i;
      }
      chosen = {2, kSignNotMinusOne};
    }
    if (input == 0) return false;
    const int o = Other(input);
    IRInst* d = RecordOtherInput(o, [&](ValueData* r, int, int s) { r->result.sign[s] = chosen.newSign; });
    if (d == nullptr) return false;
    if (isSet) mask = ReadMask(cur, o);
    cur = d;
    op = OpTables::RelOpNotEqual;
    sign = chosen.newSign;
    constIndex = chosen.index;
    return true;
  }

  bool Phi() {
    if (last == nullptr) return false;
    const int r = InferOnPhi(last, targets, op, SwizzleOrMaskInfo(mask), block, c);
    if (r < 1) return false;
    Block* b = cur->block;
    if (b == nullptr || !b->IsIfFooter()) return false;
    IfHeader* h = static_cast<IfFooter*>(b)->header;
    IRInst* cond = h != nullptr ? h->condition : nullptr;
    if (cond == nullptr) return false;
    // Operand 1 of a merge at an if footer comes from the then side.
    bool thenTaken = r == 1;
    bool nonZeroOnThen;
    if (Is(cond, OpTables::IrSetNEInt) || (Is(cond, OpTables::IrCmp1D) && IsNotEqual(RelationOf(cond)))) {
      nonZeroOnThen = true;
    } else if (Is(cond, OpTables::IrCmp1D) && IsEqual(RelationOf(cond))) {
      nonZeroOnThen = false;
    } else {
      return false;
    }
    const bool nonZero = thenTaken == nonZeroOnThen;
    Restart(cond, nonZero ? OpTables::RelOpNotEqual : OpTables::RelOpEqual, nonZero ? kSignNonZero : kSignConstant);
    return true;
  }

  IRInst* start;
  IRInst* cur;
  int depth;
  int lowestDepth;
  RelOp op;
  uint32_t sign;
  int constIndex = 0;
  uint32_t mask = kNoChannels;
  int targets[4] = {};
  ValueData* last = nullptr;
  Block* block;
  Compiler* c;
  int32_t known[5] = {};
};

int InferOnPhiAt(ValueData* record, int* targets, RelOp relop, SwizzleOrMaskInfo mask, Block* block, Compiler* c,
                 int level) {
  const int k = record->ResolvePhi(targets, relop, mask.Value());
  if (k <= 0) return k;
  IRInst* phi = record->inst;
  IRInst* d = phi->GetParm(k);
  ValueData* q = nullptr;
  int k2 = 0;
  if (Is(d, OpTables::IrPhi) && level < kPhiDepthLimit) {
    q = NewRecord(d, kUnfindableMask, c);
    Append(block, q, c);
    k2 = InferOnPhiAt(q, targets, relop, mask, block, c, level + 1);
  }
  Block* b = phi->block;
  if (b == nullptr) return k;
  for (DListLink* p = b->entryInst->next; p != nullptr && p != b->exitInst; p = p->next) {
    IRInst* other = static_cast<IRInst*>(static_cast<DListNode*>(p));
    if ((other->flags & kInstAlive) == 0 || !Is(other, OpTables::IrPhi)) continue;
    const ValueData* reaching = other->GetValueData(k);
    if (other == phi) {
      for (int ch = 0; ch < 4; ++ch) {
        if (record->result.vn[ch] < 0) continue;
        const int32_t vn = reaching != nullptr ? reaching->result.vn[ch] : kVnNone;
        record->result.vn[ch] = k2 > 0 && vn >= 0 ? q->result.vn[ch] : vn;
      }
      continue;
    }
    ValueData* s = NewRecord(other, kUnfindableMask, c);
    Append(block, s, c);
    IRInst* od = other->GetParm(k);
    for (int ch = 0; ch < 4; ++ch) {
      int32_t vn = reaching != nullptr ? reaching->result.vn[ch] : kVnNone;
      if (k2 > 0 && vn >= 0 && Is(od, OpTables::IrPhi) && od->block == d->block) {
        const ValueData* deeper = od->GetValueData(k2);
        vn = deeper != nullptr ? deeper->result.vn[ch] : kVnNone;
      }
      s->result.vn[ch] = vn;
    }
  }
  return k;
}

}  // namespace

bool CanInferOp(IRInst* inst) {
  if (Is(inst, OpTables::IrCmp1D)) {
    const RelOp r = RelationOf(inst);
    return IsEqual(r) || IsNotEqual(r);
  }
  return Is(inst, OpTables::IrPhi) || Is(inst, OpTables::IrXorInt) || Is(inst, OpTables::IrSetNEInt);
}

bool ArgIsRelToKnownVal(IRInst* inst, int operand, SwizzleOrMaskInfo mask, const int* targets, RelOp relop) {
  const uint32_t m = mask.Value();
  for (int c = 0; c < 4; ++c) {
    if (!Interest(m, c)) continue;
    const int32_t vn = ReadNumber(inst, operand, c);
    if (vn >= 0) return false;
    if (relop == OpTables::RelOpEqual && vn != targets[c]) return false;
    if (relop == OpTables::RelOpNotEqual && vn == targets[c]) return false;
  }
  return true;
}

ValueData* CloneOrCreateInferValue(IRInst* inst, SwizzleOrMaskInfo mask, int depth, int lowestDepth, Compiler* c) {
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  ValueData* key = NewRecord(inst, mask.Value(), c);
  ValueData* found = c->currentCfg != nullptr ? key->LookupInfer(depth, lowestDepth, c->currentCfg) : nullptr;
  if (found != nullptr) {
    ValueData* copy = new (scratch) ValueData(found);
    copy->readMask = mask.Value();
    return copy;
  }
  return key;
}

int InferOnPhi(ValueData* record, int* targets, RelOp relop, SwizzleOrMaskInfo mask, Block* block, Compiler* c) {
  return InferOnPhiAt(record, targets, relop, mask, block, c, 0);
}

void InferFromCmp(IRInst* inst, int depth, int lowestDepth, RelOp relop, Block* block, uint32_t sign, Compiler* c) {
  if (inst == nullptr || block == nullptr) return;
  Walk w(inst, depth, lowestDepth, relop, block, sign, c);
  for (int steps = 0; steps < kStepLimit && w.Step(); ++steps) {
  }
}

int ValueData::ResolvePhi(const int* targets, int relop, uint32_t mask) {
  IRInst* p = inst;
  if (p == nullptr || p->numInputs > 2 || p->numInputs < 1) return 0;
  for (int i = 1; i <= p->numInputs; ++i) {
    if (p->GetParm(i) == nullptr) return 0;
  }
  RelOp differs;
  RelOp matches;
  if (relop == OpTables::RelOpEqual) {
    differs = OpTables::RelOpNotEqual;
    matches = OpTables::RelOpEqual;
  } else if (relop == OpTables::RelOpNotEqual) {
    differs = OpTables::RelOpEqual;
    matches = OpTables::RelOpNotEqual;
  } else {
    return 0;
  }
  const SwizzleOrMaskInfo m(mask);
  const int n = p->opInfo->OperationInputs(p);
  for (int i = 1; i <= n && i <= 2; ++i) {
    const int j = Other(i);
    if (ArgIsRelToKnownVal(p, i, m, targets, differs)) return j;
    if (!ArgIsRelToKnownVal(p, i, m, targets, matches)) continue;
    if (ArgIsRelToKnownVal(p, j, m, targets, differs)) return i;
    IRInst* dj = p->GetParm(j);
    if (Is(dj, OpTables::IrPhi) && dj->numInputs == 2 && dj->GetParm(1) != nullptr && dj->GetParm(2) != nullptr &&
        ArgIsRelToKnownVal(dj, 1, m, targets, differs) && ArgIsRelToKnownVal(dj, 2, m, targets, differs)) {
      return i;
    }
  }
  return 0;
}

bool CurrentValue::Cmp1DPropInferredVal() {
  if (!Is(inst, OpTables::IrCmp1D) || !CanInferOp(inst)) return false;
  const IRInst::Operand* op = inst->GetOperand(1);
  if (op == nullptr || op->reg == nullptr || !op->reg->IsTemp()) return false;
  // Only the condition of the if header holding it tells about the arms.
  Block* b = inst->block;
  if (b == nullptr || !b->IsIfHeader()) return false;
  IfHeader* h = static_cast<IfHeader*>(b);
  if (h->condition != inst) return false;
  const bool equal = IsEqual(RelationOf(inst));
  const RelOp thenOp = equal ? OpTables::RelOpEqual : OpTables::RelOpNotEqual;
  const RelOp elseOp = equal ? OpTables::RelOpNotEqual : OpTables::RelOpEqual;
  const uint32_t thenSign = equal ? kSignConstant : kSignNonZero;
  const uint32_t elseSign = equal ? kSignNonZero : kSignConstant;
  if (h->thenBlock != nullptr) InferFromCmp(inst, depth, lowestDepth, thenOp, h->thenBlock, thenSign, compiler);
  if (h->elseBlock != nullptr) InferFromCmp(inst, depth, lowestDepth, elseOp, h->elseBlock, elseSign, compiler);
  return false;
}
