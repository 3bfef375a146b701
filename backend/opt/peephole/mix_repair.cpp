// Repair of partial-write selects, in the walk without use lists: every count
// a rewrite moves is moved by hand.
//
// Folding the constants of the select m into I's sources: each source j gets
// a select M of its own that passes the source through and adds a 1.0 and/or
// a 0.0 slot in a channel nothing else uses; each constant channel of m then
// reads the slot that makes I compute m's constant there (1.0 for the sources
// that must give 1.0, 0.0 for the others), and I writes it. Channels m takes
// from a value V stay unwritten and come from V as I's new partial-write
// input. Whatever the fold cannot express exactly is left to the copy: I then
// reads a private copy move of m.
#include "backend/opt/peephole/mix_repair.h"

#include <initializer_list>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/mix_folding.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/required_channels.h"
#include "backend/ir/use_links.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/peephole/peephole_terms.h"

namespace {

namespace O = OpTables;
using rewrite_support::HasPWInput;
using rewrite_support::IsOp;
using rewrite_support::IsPhi;
using rewrite_support::PWInput;

constexpr int kNone = 4;
constexpr uint32_t kOne = 0x3F800000u;
constexpr uint32_t kZero = 0u;
constexpr uint32_t kNotRealValue = kInstOutputSlot | kInstNoRegAlloc;

bool Writes(SwizzleOrMaskInfo mask, int c) { return mask[c] != 1; }
bool IsMix(const IRInst* i) { return i != nullptr && i->opInfo->opKind == kOpKindMix; }
bool IsConstantInput(const IRInst* d) { return d != nullptr && d->operands[0].regType == O::kRegENC; }
bool Negated(const IRInst* i, int k) { return (i->GetOperand(k)->flags & kOperandNegate) != 0; }

bool IsRealValue(const IRInst* d) {
  if (d == nullptr || d->numOutputs < 1 || (d->flags & kNotRealValue) != 0) return false;
  if (d->opInfo->opKind == kOpKindUndefined) return false;
  const uint32_t t = d->operands[0].regType;
  return t < O::kNumRegTypes && RegTypeIsGpr(static_cast<O::RegType>(t));
}

// What channel c of m holds, for a channel I does not write.
enum class Held { Nothing, Value, Zero, One, Other };

struct Plan {
  Held held[4] = {Held::Nothing, Held::Nothing, Held::Nothing, Held::Nothing};
  IRInst* value = nullptr;  // V, the one value input the value channels come from
  bool oneChannels = false;
  bool zeroChannels = false;
  bool oneSource[4] = {false, false, false, false};  // by source index 1-3
};

// The channels m supplies to I, by the input that supplies each (the first
// one naming it). False when the fold cannot reproduce them: a constant other
// than 0.0 and 1.0, a non-real first input, or value channels that do not all
// come straight from one value input.
bool Classify(const IRInst* i, const IRInst* m, Plan& plan) {
  const SwizzleOrMaskInfo mask = i->operands[0].swizzle;
  const SwizzleOrMaskInfo mmask = m->operands[0].swizzle;
  const int n = OperationInputCount(m);
  for (int c = 0; c < 4; ++c) {
    if (Writes(mask, c) || !Writes(mmask, c)) continue;
    for (int k = 1; k <= n; ++k) {
      const IRInst::Operand* in = m->GetOperand(k);
      const int s = in->swizzle[c];
      if (s == kNone) continue;
      if (k == 1 && !IsRealValue(in->parm)) return false;
      if (s > 3 || in->parm == nullptr) return false;
      if (!IsConstantInput(in->parm)) {
        // Read back through I's partial-write input in the same channel.
        if (s != c || (plan.value != nullptr && plan.value != in->parm) || (in->flags & (kOperandNegate | kOperandAbs)))
          return false;
        plan.value = in->parm;
        plan.held[c] = Held::Value;
        break;
      }
      const uint32_t v = GetKonst(in->parm, s).value;
      if ((v & 0x7fffffffu) == 0) {
        plan.held[c] = Held::Zero;
        plan.zeroChannels = true;
      } else if (v == kOne) {
        plan.held[c] = Held::One;
        plan.oneChannels = true;
      } else {
        return false;
      }
      break;
    }
  }
  return true;
}

// The sources that give 1.0 in the one channels, chosen by their negates.
bool ChooseOneSources(const IRInst* i, Plan& plan) {
  if (!plan.oneChannels) return true;
  if (IsOp(i, O::IrAddFloat)) {
    if (!Negated(i, 2)) plan.oneSource[2] = true;
    else if (!Negated(i, 1)) plan.oneSource[1] = true;
    else return false;
  } else if (IsOp(i, O::IrMulFloat)) {
    if (Negated(i, 1) != Negated(i, 2)) return false;
    plan.oneSource[1] = plan.oneSource[2] = true;
  } else {
    if (Negated(i, 1) == Negated(i, 2)) plan.oneSource[1] = plan.oneSource[2] = true;
    else if (!Negated(i, 3)) plan.oneSource[3] = true;
    else return false;
  }
  return true;
}

// The source select of source j: its input count and its first constant.
struct SourceMix {
  int count;
  float first;
};

SourceMix ShapeOf(const IRInst* i, const Plan& plan, int j) {
  const bool one = plan.oneSource[j];
  if (one && plan.oneChannels && !(IsOp(i, O::IrMulFloat) && !plan.zeroChannels)) return {3, 1.0f};
  return {2, one ? 1.0f : 0.0f};
}

// The spare channels of source j's select: not read through the source and
// not written by I.
int SpareChannels(const IRInst* i, int j, int spare[4]) {
  const SwizzleOrMaskInfo s = i->GetOperand(j)->swizzle;
  int n = 0;
  for (int c = 0; c < 4; ++c) {
    if (s[c] == kNone && !Writes(i->operands[0].swizzle, c)) spare[n++] = c;
  }
  return n;
}

// Every source's select has the slots its constant channels read.
bool SlotsExist(const IRInst* i, const Plan& plan) {
  for (int j = 1; j <= OperationInputCount(i); ++j) {
    int spare[4];
    const int n = SpareChannels(i, j, spare);
    const SourceMix shape = ShapeOf(i, plan, j);
    const bool oneSlot = n >= 1 && (shape.count == 3 || shape.first == 1.0f);
    const bool zeroSlot = shape.count == 3 ? n >= 2 : n >= 1 && shape.first == 0.0f;
    const bool needsOne = plan.oneSource[j] && plan.oneChannels;
    const bool needsZero = plan.zeroChannels || (plan.oneChannels && !plan.oneSource[j]);
    if ((needsOne && !oneSlot) || (needsZero && !zeroSlot)) return false;
  }
  return true;
}

// Step by step fold of the constants into source j.
void FoldIntoSource(IRInst* i, int j, const Plan& plan, SwizzleOrMaskInfo start, CFG* cfg) {
  Compiler* c = cfg->compiler;
  IRInst* def = i->GetParm(j);
  const SourceMix shape = ShapeOf(i, plan, j);
  IRInst* mix = GenMix(shape.count, SwizzleOrMaskInfo(1, 1, 1, 1), def, cfg, c, shape.first);
  IRInst::Operand* src = i->GetOperand(j);
  SwizzleOrMaskInfo sel = src->swizzle;
  for (int ch = 0; ch < 4; ++ch) {
    if (sel[ch] == kNone) continue;
    mix->GetOperand(1)->swizzle.Set(ch, sel[ch]);
    mix->operands[0].swizzle.Set(ch, 0);
    sel.Set(ch, ch);
  }
  int oneSlot = -1;
  int zeroSlot = -1;
  int spare[4];
  int n = 0;
  for (int ch = 0; ch < 4; ++ch) {
    if (mix->GetOperand(1)->swizzle[ch] == kNone && !Writes(start, ch)) spare[n++] = ch;
  }
  auto slot = [&](int k, int ch, uint32_t bits) {
    IRInst::Operand* in = mix->GetOperand(k);
    in->swizzle.Set(ch, peephole::ConstantChannel(in->parm, bits, ch));
    mix->operands[0].swizzle.Set(ch, 0);
  };
  if (shape.count == 3) {
    if (n >= 1) slot(2, oneSlot = spare[0], kOne);
    if (n >= 2) slot(3, zeroSlot = spare[1], kZero);
  } else if (n >= 1) {
    if (shape.first == 1.0f) slot(2, oneSlot = spare[0], kOne);
    else slot(2, zeroSlot = spare[0], kZero);
  }
  const SwizzleOrMaskInfo mmask = PWInput(i)->operands[0].swizzle;
  for (Held want : {Held::One, Held::Zero}) {
    for (int ch = 0; ch < 4; ++ch) {
      if (plan.held[ch] != want || !Writes(mmask, ch) || Writes(start, ch)) continue;
      const bool one = want == Held::One && plan.oneSource[j];
      sel.Set(ch, one ? oneSlot : zeroSlot);
      i->operands[0].swizzle.Set(ch, 0);
    }
  }
  src->swizzle = sel;
  if (IsMix(def)) FoldMixIntoMix(def, mix, c);
  i->block->InsertBefore(*i, *mix);
  mix->block = i->block;
  i->SetOperand(j, mix, c);
  src = i->GetOperand(j);
  src->regType = mix->operands[0].regType;
  src->regNum = mix->operands[0].regNum;
}

// A copy move of select x for reader r, with one use.
IRInst* CopyMove(IRInst* x, const IRInst* r, CFG* cfg) {
  Compiler* c = cfg->compiler;
  IRInst* move = new (c->MakeAp(Compiler::kIRArena)) IRInst(O::IrMovFloat, c);
  move->operands[0].regType = O::kRegR;
  move->operands[0].regNum = static_cast<int32_t>(move->id);
  move->operands[0].swizzle = x->operands[0].swizzle;
  move->numInputs = 1;
  move->SetOperand(1, x, c);
  IRInst::Operand* src = move->GetOperand(1);
  src->regType = x->operands[0].regType;
  src->regNum = x->operands[0].regNum;
  src->swizzle = SwizzleOrMaskInfo(0, 1, 2, 3);
  const RequiredChannels needed = MarkRequiredSrcChannels(move, 1, cfg, x->operands[0].swizzle);
  for (int ch = 0; ch < 4; ++ch) {
    if (needed[ch] == 0) src->swizzle.Set(ch, kNone);
  }
  move->useCount = cfg->useCountBase + 1;
  move->flags |= kInstKeepMove;
  if ((r->flags & kInstInvariant) != 0) move->flags |= kInstInvariant;
  move->InsertAfter(x);
  move->block = x->block;
  return move;
}

void CopyPartialWrite(IRInst* i, IRInst* m, CFG* cfg) {
  const SwizzleOrMaskInfo pwSwz = i->GetOperand(i->numInputs)->swizzle;
  IRInst* copy = CopyMove(m, i, cfg);
  i->SetPWInput(copy, false, cfg->compiler);
  i->GetOperand(i->numInputs)->swizzle = pwSwz;
}

}  // namespace

// The channel of constant d that holds bits, preferring c (an encoded
// constant holds its value in every channel).
int peephole::ConstantChannel(const IRInst* d, uint32_t bits, int c) {
  if (d == nullptr || d->operands[0].regType == O::kRegENC || GetKonst(d, c).value == bits) return c;
  for (int s = 0; s < 4; ++s) {
    if ((DefinedChannels(d) & (1u << s)) != 0 && GetKonst(d, s).value == bits) return s;
  }
  return c;
}

bool RepairMixAsPartialWrite(IRInst* u, int index, IRInst* i, CFG* cfg) {
  if (i == nullptr || (i->flags & kInstAlive) == 0) return false;
  Compiler* c = cfg->compiler;
  IRInst* m = PWInput(i);
  if (!IsMix(m)) {
    if (u != nullptr && IsPhi(u) && IsMix(i) && i->block != nullptr) {
      IRInst* copy = CopyMove(i, u, cfg);
      u->SetOperand(index, copy, c);
      u->GetOperand(index)->regType = copy->operands[0].regType;
      u->GetOperand(index)->regNum = copy->operands[0].regNum;
    }
    return false;
  }
  if (m->block == nullptr || i->block == nullptr) return false;

  Plan plan;
  const bool foldable = (IsOp(i, O::IrAddFloat) || IsOp(i, O::IrMulFloat) || IsOp(i, O::IrMulAddFloat)) &&
                        i->resultShift == 0 && Classify(i, m, plan) && ChooseOneSources(i, plan) &&
                        SlotsExist(i, plan);
  if (!foldable) {
    CopyPartialWrite(i, m, cfg);
    return true;
  }

  const SwizzleOrMaskInfo start = i->operands[0].swizzle;
  for (int j = 1; j <= OperationInputCount(i); ++j) FoldIntoSource(i, j, plan, start, cfg);

  const int last = i->numInputs;
  i->SetOperand(last, static_cast<IRInst*>(nullptr), c);
  i->ClearOperand(last);
  i->numInputs = last - 1;
  i->flags &= ~kInstPartialWrite;
  if (IRInst* v = plan.value) {
    IRInst::Operand data;
    data.Clear();
    data.reg = nullptr;
    data.parm = v;
    data.regType = v->operands[0].regType;
    data.regNum = v->operands[0].regNum;
    data.flags = 0;
    data.swizzle = SwizzleOrMaskInfo(kNone, kNone, kNone, kNone);
    for (int ch = 0; ch < 4; ++ch) {
      if (!Writes(i->operands[0].swizzle, ch)) data.swizzle.Set(ch, ch);
    }
    i->SetPWData(data, false, c);
    CountOneMoreUse(v, cfg);
  }
  --m->useCount;
  m->KillIfNotUsed(c, false);
  return true;
}
