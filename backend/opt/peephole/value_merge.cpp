// Value merge: a move is overwritten in place by the single-use instruction
// that computes the moved value, so its readers read the computation directly.
// Two shapes: a move combining a computed value with a partial-write input
// (one side absorbed), and a move of the one channel of a single-channel
// computation into another channel (the computation re-aimed).
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/mix_folding.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/use_links.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/peephole/peephole_terms.h"
#include "backend/opt/peephole/move_cleanup.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;
using rewrite_support::HasPWInput;
using rewrite_support::HasResultModifier;
using rewrite_support::PWInput;

constexpr uint32_t kModifiers = kOperandNegate | kOperandAbs;
constexpr uint32_t kExportLike = kInstOutputSlot | kInstNoRegAlloc;
constexpr uint32_t kNotAbsorbable = 0x80000000u;  // flag bit 31

using peephole::HasSingleUse;
using peephole::IsAluKind;
bool SrOrSbi(uint32_t t) { return t == O::kRegSR || t == O::kRegSBI; }
bool Indexed(uint32_t t) { return t < O::kNumRegTypes && vreg_props_table[t].indexing != 0; }

bool Forces(const IRInst* m) {
  if (m->numOutputs <= 0 || (m->flags & kExportLike) != 0) return false;
  for (int c = 0; c < 4; ++c) {
    if (m->operands[0].swizzle[c] == 2 || m->operands[0].swizzle[c] == 3) return true;
  }
  return false;
}

bool Plain(const IRInst* i, int k) {
  return (i->GetOperand(k)->flags & kModifiers) == 0 && i->HasStraightSwizzle(k);
}

uint32_t RowFlags(const IRInst* x, HwLimits* t) {
  const uint32_t op = x->opInfo->opcode;
  if (static_cast<int>(op) >= t->TableSize() || t->GetOpTable() == nullptr) return 0;
  return t->GetOpTable()[op].flags;
}

bool Producer(const IRInst* x, const CFG* cfg) {
  if (x == nullptr || HasPWInput(x) || (x->flags & kNotAbsorbable) != 0 || !IsAluKind(x->opInfo->opKind)) return false;
  if (x->opInfo->opKind == kOpKindMove && SrOrSbi(x->operands[0].regType)) return false;
  return HasSingleUse(x, cfg);
}

bool Absorbable(const IRInst* x, CFG* cfg) {
  return Producer(x, cfg) && (RowFlags(x, cfg->compiler->target) & kOpRowFixedOutputs) == 0;
}

// After the overwrite M reads what x reads: a kept x stays, so its inputs
// have one more reader.
void CountInputsOfKept(IRInst* x, CFG* cfg) {
  if ((x->flags & kInstRoot) == 0 || CfgKeepsUseLists(cfg)) return;
  for (int k = 1; k <= x->numInputs; ++k) {
    if (IRInst* d = x->GetParm(k)) CountOneMoreUse(d, cfg);
  }
}

bool PartialWriteForm(IRInst* m, CFG* cfg) {
  Compiler* c = cfg->compiler;
  if (HasResultModifier(m) || Forces(m) || (m->numOutputs > 0 && Indexed(m->operands[0].regType)) ||
      (m->flags & kInstOutputSlot) != 0) {
    return false;
  }
  IRInst* w = PWInput(m);
  if (w == nullptr) return false;
  IRInst* p = m->GetParm(1);
  const uint32_t pt = p != nullptr ? p->operands[0].regType : m->GetOperand(1)->regType;
  if (SrOrSbi(pt)) return false;
  const SwizzleOrMaskInfo pwSwizzle = m->GetOperand(m->numInputs)->swizzle;
  const SwizzleOrMaskInfo own = m->operands[0].swizzle;
  IRInst* x;
  IRInst* r;
  SwizzleOrMaskInfo mask = own;
  if (Absorbable(p, cfg)) {
    x = p;
    r = w;
  } else if (p != nullptr && p->DefIsVnRenameable() && HasSingleUse(p, cfg) && Absorbable(w, cfg)) {
    // W computes the channels M leaves to it; M's own channels come from P
    // through the partial-write input.
    x = w;
    r = p;
    for (int ch = 0; ch < 4; ++ch) mask.Set(ch, own[ch] == 1 ? 0 : 1);
  } else {
    return false;
  }
  const bool straightMove = x->opInfo->opKind == kOpKindMove && Plain(x, 1) && !HasResultModifier(x) &&
                            !Forces(x) && !(x->numOutputs > 0 && Indexed(x->operands[0].regType)) &&
                            (x->flags & (kInstOutputSlot | kInstPartialWrite)) == 0 &&
                            !SrOrSbi(x->operands[0].regType) && x->GetParm(1) == r && r != nullptr &&
                            !SrOrSbi(r->operands[0].regType);
  CountInputsOfKept(x, cfg);
  Overwrite(m, x, cfg);
  if (straightMove) {
    for (int ch = 0; ch < 4; ++ch) {
      if (r->operands[0].swizzle[ch] != 1) mask.Set(ch, r->operands[0].swizzle[ch]);
    }
    --r->useCount;
    IRInst* under = PWInput(r);
    // M reads R's partial-write input from now on: one more reader.
    if (under != nullptr) CountOneMoreUse(under, cfg);
    r->KillIfNotUsed(c, false);
    r = under;
    SwizzleOrMaskInfo s(0, 1, 2, 3);
    for (int ch = 0; ch < 4; ++ch) {
      if (mask[ch] == 1) s.Set(ch, 4);
    }
    m->GetOperand(1)->swizzle = s;
  }
  if (r != nullptr) {
    m->SetPWInput(r, false, c);
    m->GetOperand(m->numInputs)->swizzle = pwSwizzle;
  }
  m->operands[0].swizzle = mask;
  return true;
}

bool SingleChannelForm(IRInst* m, CFG* cfg) {
  if (HasResultModifier(m) || (m->GetOperand(1)->flags & kModifiers) != 0 || Forces(m)) return false;
  if (m->numOutputs > 0 && Indexed(m->operands[0].regType)) return false;
  IRInst* p = m->GetParm(1);
  if (!Producer(p, cfg)) return false;
  if ((RowFlags(p, cfg->compiler->target) & (kOpRowFixedOutputs | kOpRowCrossChannel | kOpRowScalarOutput)) != 0) {
    return false;
  }
  auto only = [](SwizzleOrMaskInfo mask) {
    int ch = -1;
    for (int c = 0; c < 4; ++c) {
      if (mask[c] == 1) continue;
      if (mask[c] != 0 || ch >= 0) return -1;
      ch = c;
    }
    return ch;
  };
  const int mc = only(m->operands[0].swizzle);
  const int pc = only(p->operands[0].swizzle);
  if (mc < 0 || pc < 0) return false;
  for (int k = 1; k <= OperationInputCount(p); ++k) {
    IRInst::Operand* op = p->GetOperand(k);
    const int s = op->swizzle[pc];
    SwizzleOrMaskInfo n(4, 4, 4, 4);
    if (s != 4) n.Set(mc, s);
    op->swizzle = n;
  }
  const SwizzleOrMaskInfo mask = m->operands[0].swizzle;
  IRInst* w = PWInput(m);
  const SwizzleOrMaskInfo pwSwizzle = w != nullptr ? m->GetOperand(m->numInputs)->swizzle : SwizzleOrMaskInfo();
  const RequiredChannels word = m->walkChannels;
  CountInputsOfKept(p, cfg);
  Overwrite(m, p, cfg);
  m->operands[0].swizzle = mask;
  m->walkChannels = word;
  if (w != nullptr) {
    m->SetPWInput(w, false, cfg->compiler);
    m->GetOperand(m->numInputs)->swizzle = pwSwizzle;
  }
  return true;
}

}  // namespace

bool ValueMerge(IRInst* m, CFG* cfg, bool& changed) {
  if (m == nullptr || m->opInfo->opKind != kOpKindMove) return false;
  const uint32_t t = m->operands[0].regType;
  if (t >= O::kNumRegTypes || (vreg_props_table[t].flags & kRegPropGpr) == 0) return false;
  // The overwrite gives M a temporary numbered by its id and the producer's
  // flags: a move into a fixed register, a kept root or any other register
  // type would lose its own target.
  if (t != O::kRegR || (m->flags & (kInstFinalRegister | kInstRoot | kInstStepOver)) != 0) return false;
  bool plain = true;
  for (int k = 1; k <= OperationInputCount(m); ++k) plain = plain && Plain(m, k);
  if ((plain && PartialWriteForm(m, cfg)) || SingleChannelForm(m, cfg)) {
    changed = false;
    return true;
  }
  return false;
}
