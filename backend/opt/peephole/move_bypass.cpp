// Move forwarding: a reader of a move (or of a mix over a move) reads the
// move's source instead, with the move's swizzle and modifiers merged into its
// operand, and the move goes when nothing reads it any more. Runs without use
// lists, so every reference added or dropped adjusts a use count by hand.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/mix_folding.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/use_links.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/peephole/move_bypass.h"
#include "backend/opt/peephole/peephole_terms.h"
#include "backend/target/hw_limits.h"

IRInst* peephole::CloneWithOneUse(IRInst* p, uint32_t type, Block* block, IRInst* before, Compiler* c,
                                   int inputsCounted) {
  IRInst* q = p->Clone(c, false);
  q->operands[0].regType = type;
  q->operands[0].regNum = static_cast<int32_t>(q->id);
  q->operands[0].reg = nullptr;
  CFG* cfg = c->currentCfg;
  q->useCount = cfg->useCountBase + 1;
  for (int j = 1; j <= inputsCounted && j <= q->numInputs; ++j) {
    if (IRInst* d = q->GetParm(j)) CountOneMoreUse(d, cfg);
  }
  q->block = block;
  if (before != nullptr) {
    block->InsertBefore(*before, *q);
  } else {
    q->InsertAfter(p);
  }
  q->flags |= kInstAlive;
  return q;
}

namespace {

namespace O = OpTables;
using peephole::CloneWithOneUse;
using rewrite_support::HasPWInput;
using rewrite_support::HasResultModifier;
using rewrite_support::IsOp;
using rewrite_support::IsPhi;
using rewrite_support::IsPresub;
using rewrite_support::PWInput;

constexpr uint32_t kModifiers = kOperandNegate | kOperandAbs;
// Flag bit 29: a destination register allocation leaves alone.
constexpr uint32_t kExportLike = kInstOutputSlot | kInstNoRegAlloc;

bool IsMove(const IRInst* i) { return i != nullptr && i->opInfo->opKind == kOpKindMove; }
bool IsMix(const IRInst* i) { return i != nullptr && i->opInfo->opKind == kOpKindMix; }

bool TypeHas(uint32_t type, uint32_t prop) {
  return type < O::kNumRegTypes && (vreg_props_table[type].flags & prop) != 0;
}
bool TypeIndexed(uint32_t type) { return type < O::kNumRegTypes && vreg_props_table[type].indexing != 0; }

bool HasDestination(const IRInst* i) { return i->numOutputs > 0; }

// M forces a channel to 0.0 or 1.0 where that matters: M has a destination
// and is neither an export nor a fixed destination.
bool ForcesAChannel(const IRInst* m) {
  if (!HasDestination(m) || (m->flags & kExportLike) != 0) return false;
  const SwizzleOrMaskInfo mask = m->operands[0].swizzle;
  for (int c = 0; c < 4; ++c) {
    if (mask[c] == 2 || mask[c] == 3) return true;
  }
  return false;
}

bool MemoryKind(uint32_t kind) {
  switch (kind) {
    case 20: case 36: case 37: case 38: case 39: case 41: case 43:
    case 48: case 49: case 51: case 53: case 54:
      return true;
    default:
      return false;
  }
}


bool BelowLimit(const CFG* cfg) { return cfg->moveBypassCount < cfg->compiler->moveBypassLimit; }

void OneMoreUse(IRInst* d, const CFG* cfg) {
  if (d != nullptr) CountOneMoreUse(d, cfg);
}

void OneUseFewer(IRInst* m, Compiler* c) {
  --m->useCount;
  m->KillIfNotUsed(c, false);
}

SwizzleOrMaskInfo Compose(SwizzleOrMaskInfo s, SwizzleOrMaskInfo map) {
  SwizzleOrMaskInfo r = s;
  for (int c = 0; c < 4; ++c) {
    if (s[c] < 4) r.Set(c, map[s[c]]);
  }
  return r;
}

// P as U will read it: a presubtract read through a move with more readers
// gets a copy of its own, so that it keeps a single reader; an address or
// index projection from another block is copied into U's block.
IRInst* Reference(IRInst* p, IRInst* m, IRInst* u, Compiler* c) {
  CFG* cfg = c->currentCfg;
  if (IsPresub(p) && m->NumUses(cfg) > 1) {
    return CloneWithOneUse(p, O::kRegPSB, p->block, nullptr, c, p->numInputs >= 2 ? 2 : 1);
  }
  IRInst* read = ProjectionInReaderBlock(p, u, cfg, false);
  OneMoreUse(read, cfg);
  return read;
}

// The mix D now reads np where it read the move M: U takes M's absolute
// value, a resource read of M by U follows the mix's new source, and M loses
// the use.
bool FinishMixBypass(IRInst* u, int k, IRInst* d, IRInst* m, IRInst* np, Compiler* c) {
  d->SetParm(1, np, false, c);
  if (!IsPhi(u) && (m->GetOperand(1)->flags & kOperandAbs) != 0) u->GetOperand(k)->flags |= kOperandAbs;
  for (int j = OperationInputCount(u) + 1; j <= u->numInputs - (HasPWInput(u) ? 1 : 0); ++j) {
    if (u->GetParm(j) == m) {
      u->SetParm(j, np, false, c);
      break;
    }
  }
  OneUseFewer(m, c);
  return true;
}

bool SameConstantBits(uint32_t a, uint32_t b) { return a == b || ((a | b) & 0x7fffffffu) == 0; }

// The channel of the constant that D's input i reads which holds bits, or -1.
int ChannelHolding(IRInst* def, uint32_t bits) {
  if (def == nullptr || def->opInfo->opKind != kOpKindLoadConst) return -1;
  for (int ch = 0; ch < 4; ++ch) {
    if ((DefinedChannels(def) & (1u << ch)) == 0) continue;
    const Konst v = GetKonst(def, ch);
    if (v.kind == kKonstFloat && SameConstantBits(v.value, bits)) return ch;
  }
  return -1;
}

// The mix D reads the move M of the mix P: D reads P's first input directly,
// and the channels P takes from its constant inputs come from constants of
// D's own. Every channel is checked before anything changes.
bool MixOverMix(IRInst* u, int k, IRInst* d, IRInst* m, IRInst* p, Compiler* c) {
  CFG* cfg = c->currentCfg;
  const IRInst::Operand* src = m->GetOperand(1);
  const SwizzleOrMaskInfo s = d->GetOperand(1)->swizzle;
  const SwizzleOrMaskInfo mask = m->operands[0].swizzle;
  if (HasPWInput(d) || HasPWInput(p) || (p->GetOperand(1)->flags & kModifiers) != 0) return false;
  int from[4];         // P's operand-1 selector, or 4 when a constant supplies the channel
  uint32_t bits[4];    // the constant's bits in that case
  int pick[4] = {-1, -1, -1, -1};  // P's input selector v at the channel
  for (int ch = 0; ch < 4; ++ch) {
    from[ch] = 4;
    if (s[ch] == 4) continue;
    if (mask[s[ch]] == 1) return false;
    const int r = src->swizzle[s[ch]];
    if (r > 3) return false;
    from[ch] = p->GetOperand(1)->swizzle[r];
    if (from[ch] != 4) continue;
    bool found = false;
    for (int j = 2; j <= p->numInputs && !found; ++j) {
      const IRInst::Operand* in = p->GetOperand(j);
      const int v = in->swizzle[r];
      if (v > 3) continue;
      IRInst* def = in->parm;
      if (def == nullptr || def->opInfo->opKind != kOpKindLoadConst || (in->flags & kModifiers) != 0 ||
          (DefinedChannels(def) & (1u << v)) == 0 || GetKonst(def, v).kind != kKonstFloat) {
        return false;
      }
      bits[ch] = GetKonst(def, v).value;
      pick[ch] = v;
      found = true;
    }
    if (!found) return false;
  }

  if (d->NumUses(cfg) >= 2) {
    IRInst* own = CloneWithOneUse(d, O::kRegMix, u->block, u, c, d->numInputs);
    u->SetParm(k, own, false, c);
    --d->useCount;
    d = own;
  }
  SwizzleOrMaskInfo first = s;
  for (int ch = 0; ch < 4; ++ch) {
    if (s[ch] == 4) continue;
    first.Set(ch, from[ch]);
    if (from[ch] != 4) continue;
    int slot = -1;
    int at = -1;
    for (int i = 2; i <= d->numInputs && slot < 0; ++i) {
      at = ChannelHolding(d->GetParm(i), bits[ch]);
      if (at >= 0) slot = i;
    }
    if (slot < 0) {
      const Konst v{kKonstFloat, bits[ch]};
      slot = ++d->numInputs;
      d->SetConstArg(cfg, slot, v, v, v, v);
      d->GetOperand(slot)->swizzle = SwizzleOrMaskInfo(4, 4, 4, 4);
      at = pick[ch];
    }
    d->GetOperand(slot)->swizzle.Set(ch, at);
  }
  d->GetOperand(1)->swizzle = first;
  IRInst* np = p->GetParm(1);
  OneMoreUse(np, cfg);
  return FinishMixBypass(u, k, d, m, np, c);
}

bool PropMovThroughMix(IRInst* u, int k, IRInst* d, IRInst* m, IRInst* p, Compiler* c) {
  CFG* cfg = c->currentCfg;
  const IRInst::Operand* src = m->GetOperand(1);
  if ((src->flags & kOperandNegate) != 0) return false;
  ++cfg->moveBypassCount;
  if (IsMix(p)) return MixOverMix(u, k, d, m, p, c);
  SwizzleOrMaskInfo s = d->GetOperand(1)->swizzle;
  const SwizzleOrMaskInfo mask = m->operands[0].swizzle;
  for (int c2 = 0; c2 < 4; ++c2) {
    if (s[c2] == 4) continue;
    if (mask[s[c2]] == 1) return false;
  }
  for (int c2 = 0; c2 < 4; ++c2) {
    if (s[c2] != 4) s.Set(c2, src->swizzle[s[c2]]);
  }
  d->GetOperand(1)->swizzle = s;
  IRInst* np = IsPresub(p) && m->NumUses(cfg) > 1 ? Reference(p, m, u, c) : (OneMoreUse(p, cfg), p);
  return FinishMixBypass(u, k, d, m, np, c);
}

}  // namespace

int FollowIndex(IRInst* inst) { return (inst->flags & kInstPathMark) != 0 ? 2 : 1; }
int OtherIndex(IRInst* inst) { return FollowIndex(inst) == 2 ? 1 : 2; }
void SetFollowRhs(IRInst* inst) { inst->flags |= kInstPathMark; }
void SetFollowLhs(IRInst* inst) { inst->flags &= ~kInstPathMark; }
IRInst* SafeUpdateInst(IRInst* inst, int i, IRInst* fallback) { return inst != nullptr ? inst->GetParm(i) : fallback; }

bool AllMaskedChannelsAny(SwizzleOrMaskInfo swizzle, SwizzleOrMaskInfo mask) {
  for (int c = 0; c < 4; ++c) {
    if (mask[c] == 1 && swizzle[c] != 4) return false;
  }
  return true;
}

bool PropMov(IRInst* u, int k, IRInst* m, SwizzleOrMaskInfo& map, Compiler* c) {
  if ((m->flags & kInstRoot) != 0 || IsOp(u, O::IrMerge)) return false;
  CFG* cfg = c->currentCfg;
  IRInst* p = m->GetParm(1);
  SwizzleOrMaskInfo composed = Compose(u->GetOperand(k)->swizzle, map);
  if (!c->target->IsLegalSwizzle(u, k, composed, p)) return false;
  IRInst* d = u->GetParm(k);
  if (d != m) return IsMix(d) && d->GetParm(1) == m && PropMovThroughMix(u, k, d, m, p, c);

  const uint32_t uf = IsPhi(u) ? 0 : u->GetOperand(k)->flags & kModifiers;
  const uint32_t mf = m->GetOperand(1)->flags & kModifiers;
  const bool abs = (uf & kOperandAbs) != 0 || (mf & kOperandAbs) != 0;
  const bool negate = ((uf & kOperandNegate) != 0) != ((mf & kOperandNegate) != 0 && (uf & kOperandAbs) == 0);
  if (!c->target->IsLegalInput(u, k, p, abs, negate, c)) return false;
  ++cfg->moveBypassCount;
  IRInst* np = Reference(p, m, u, c);
  u->SetParm(k, np, false, c);
  // M's resources come along.
  const int last = m->numInputs - (HasPWInput(m) ? 1 : 0);
  for (int j = OperationInputCount(m) + 1; j <= last; ++j) {
    IRInst* r = m->GetParm(j);
    if (u->AddResource(r, c) != 0) OneMoreUse(r, cfg);
  }
  IRInst::Operand* op = u->GetOperand(k);
  op->swizzle = composed;
  if (!IsPhi(u)) {
    op->CopyFlag(kOperandAbs, abs);
    op->CopyFlag(kOperandNegate, negate);
  }
  OneUseFewer(m, c);
  return true;
}

namespace {

// Form 1: M moves P into the channels Q leaves to P and takes the rest from
// Q, whose partial-write input is P: M's value is Q's.
bool Remerge(IRInst* u, int k, IRInst* m, CFG* cfg, bool& changed) {
  Compiler* c = cfg->compiler;
  IRInst* p = m->GetParm(1);
  if ((m->GetOperand(1)->flags & kModifiers) != 0 || ForcesAChannel(m) || !BelowLimit(cfg)) return false;
  IRInst* q = PWInput(m);
  if (q == nullptr) return false;
  for (int ch = 0; ch < 4; ++ch) {
    if (m->operands[0].swizzle[ch] != 1 && q->operands[0].swizzle[ch] != 1) return false;
  }
  if (!HasPWInput(q) || PWInput(q) != p) return false;
  ++cfg->moveBypassCount;
  if (k > OperationInputCount(u) && HasPWInput(u) && PWInput(u) == m) {
    u->SetPWInput(q, false, c);
  } else {
    u->SetParm(k, q, false, c);
  }
  OneMoreUse(q, cfg);
  OneUseFewer(m, c);
  changed = true;
  return true;
}

bool IntoSource(IRInst* u, int k, IRInst* m, CFG* cfg, bool& changed) {
  Compiler* c = cfg->compiler;
  IRInst* p = m->GetParm(1);
  const IRInst::Operand* src = m->GetOperand(1);
  if (HasResultModifier(m) || ForcesAChannel(m)) return false;
  if (HasDestination(m) && TypeIndexed(m->operands[0].regType)) return false;
  if (IsPhi(u)) {
    if (!m->HasStraightSwizzle(1) || p == nullptr || !HasDestination(p) ||
        !TypeHas(p->operands[0].regType, kRegPropGpr) || (p->flags & kExportLike) != 0 || !p->DefIsVnRenameable() ||
        (src->flags & kModifiers) != 0) {
      return false;
    }
  }
  if (IsMix(u)) return false;
  const uint32_t kind = u->opInfo->opKind;
  if (MemoryKind(kind) && !(k == 2 && kind >= 39 && kind <= 43)) {
    const uint32_t t = p != nullptr ? p->operands[0].regType : src->regType;
    if (IsPresub(p) || TypeHas(t, kRegPropConst)) return false;
  }
  if (!BelowLimit(cfg)) return false;
  IRInst* d = u->GetParm(k);
  IRInst* x = m;
  if (d != m) {
    if (!IsMix(d) || d->GetParm(1) != m) return false;
    x = d;
  }
  SwizzleOrMaskInfo map = src->swizzle;
  if (IRInst* w = PWInput(m)) {
    if (w == p && (src->flags & kModifiers) == 0) {
      for (int ch = 0; ch < 4; ++ch) {
        if (x->operands[0].swizzle[ch] == 1) map.Set(ch, ch);
      }
      if (!PropMov(u, k, m, map, c)) return false;
      changed = true;
      return true;
    }
    if (!IsMove(w) || w->GetParm(1) != p || (w->GetOperand(1)->flags & kModifiers) != (src->flags & kModifiers) ||
        HasResultModifier(w)) {
      return false;
    }
    const SwizzleOrMaskInfo reads = u->GetOperand(k)->swizzle;
    for (int ch = 0; ch < 4; ++ch) {
      if (reads[ch] > 3) continue;
      const int r = reads[ch];
      if (x->operands[0].swizzle[r] != 1) continue;
      if (w->operands[0].swizzle[r] != 0) return false;
      map.Set(r, w->GetOperand(1)->swizzle[r]);
    }
    if (IsPhi(u) && !IsStraightSwizzle(map)) return false;
  }
  // The channels of M the export reads, one per channel it writes: taken
  // before the forwarding rewrites the export's selectors.
  const SwizzleOrMaskInfo exportReads = u->GetOperand(k)->swizzle;
  if (!PropMov(u, k, m, map, c)) return false;
  // An export no longer writes a channel whose value M leaves unwritten (it
  // holds nothing). The channel it reads is the one to test, not the one it
  // writes: an export of r.xx writes x and y from M's x alone. Forced
  // channels stay.
  if (!HasPWInput(m) && (u->flags & kInstOutputSlot) != 0) {
    for (int ch = 0; ch < 4; ++ch) {
      const int r = exportReads[ch];
      if (u->operands[0].swizzle[ch] == 0 && r < 4 && m->operands[0].swizzle[r] == 1) {
        u->operands[0].swizzle.Set(ch, 1);
      }
    }
  }
  changed = true;
  return true;
}

bool IntoPartialWrite(IRInst* u, IRInst* m, CFG* cfg, bool& changed) {
  Compiler* c = cfg->compiler;
  IRInst* p = m->GetParm(1);
  const IRInst::Operand* src = m->GetOperand(1);
  if (!HasPWInput(u) || PWInput(u) != m || HasPWInput(m) || HasResultModifier(m) || (src->flags & kModifiers) != 0) {
    return false;
  }
  if (ForcesAChannel(m) || (HasDestination(m) && TypeIndexed(m->operands[0].regType))) return false;
  if (p == nullptr || !p->DefIsVnRenameable() || !m->HasStraightSwizzle(1) || IsPresub(p)) return false;
  if (!BelowLimit(cfg)) return false;
  ++cfg->moveBypassCount;
  if (m->NumUses(cfg) > 1) {
    u->SetPWInput(p, false, c);
    --m->useCount;
    OneMoreUse(p, cfg);
  } else if (IsMove(u) && u->GetParm(1) == p && !HasResultModifier(u) &&
             (u->GetOperand(1)->flags & kModifiers) == (src->flags & kModifiers)) {
    // U and M move the same value: one move writes the channels of both.
    SwizzleOrMaskInfo mask = u->operands[0].swizzle;
    SwizzleOrMaskInfo s = u->GetOperand(1)->swizzle;
    for (int ch = 0; ch < 4; ++ch) {
      const int code = mask[ch];
      if (code != 2 && code != 3) mask.Set(ch, code == 0 || m->operands[0].swizzle[ch] == 0 ? 0 : 1);
      if (s[ch] == 4) s.Set(ch, src->swizzle[ch]);
    }
    u->operands[0].swizzle = mask;
    u->GetOperand(1)->swizzle = s;
    const int last = u->numInputs;
    u->SetOperand(last, static_cast<IRInst*>(nullptr), c);
    u->flags &= ~kInstPartialWrite;
    u->numInputs = last - 1;
    --p->useCount;
    m->Kill(false, c);
  } else {
    u->SetPWInput(p, false, c);
    m->Kill(false, c);
  }
  changed = true;
  return true;
}

}  // namespace

bool ForwardMove(IRInst* u, int k, IRInst* i, CFG* cfg, bool& changed) {
  if (u == nullptr || i == nullptr) return false;
  IRInst* m = IsMix(i) ? i->GetParm(1) : i;
  if (!IsMove(m) || !TypeHas(m->operands[0].regType, kRegPropGpr)) return false;
  if (HasPWInput(m) && m->HasStraightSwizzle(1) && !HasResultModifier(m) && u->GetParm(k) == m &&
      Remerge(u, k, m, cfg, changed)) {
    return true;
  }
  if (k <= OperationInputCount(u)) return IntoSource(u, k, m, cfg, changed);
  return IntoPartialWrite(u, m, cfg, changed);
}
