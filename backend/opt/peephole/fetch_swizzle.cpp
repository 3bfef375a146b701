// Fetch output swizzle: the swizzle with which a reader takes a texture fetch
// (or derivative) result goes into the fetch's own output select, so that the
// fetch writes only the components read, in the reader's order; a plain move
// that is the fetch's only reader is replaced by the fetch.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/peephole/move_cleanup.h"
#include "backend/opt/peephole/peephole_terms.h"
#include "backend/target/hw_limits.h"

namespace {

using peephole::HasSingleUse;
using rewrite_support::HasModifiers;
using rewrite_support::HasPWInput;
using rewrite_support::HasResultModifier;
using rewrite_support::IsOp;
using rewrite_support::IsPhi;
using rewrite_support::PWInput;

constexpr int kFlagFetchSwizzle = 70;
constexpr uint32_t kFeatureFetchSelects = (1u << 11) | (1u << 12);
// A move that is pinned (kept, or written into a fixed register) keeps its
// own identity.
constexpr uint32_t kKeptFlags = kInstStepOver | kInstRoot | kInstFinalRegister;

bool FetchKind(const IRInst* f) {
  const uint32_t k = f->opInfo->opKind;
  return k == kOpKindDerivative || k == 36 || k == 37;
}

bool Straight(SwizzleOrMaskInfo s) {
  for (int c = 0; c < 4; ++c) {
    if (s[c] != c && s[c] != 4) return false;
  }
  return true;
}

// U takes F's place: U becomes the fetch at U's own position, keeping its id,
// use count and destination register.
void TakeFetchPlace(IRInst* u, IRInst* f, Compiler* c) {
  IRInst::Operand pw = {};
  const bool hadPW = HasPWInput(u);
  if (hadPW) u->GetPWData(pw);
  f->RemoveFromBlock();
  DListLink* prev = u->prev;
  DListLink* next = u->next;
  Block* block = u->block;
  const IRInst::Operand dst = u->operands[0];
  u->Copy(f, c);
  u->prev = prev;
  u->next = next;
  u->block = block;
  u->flags |= kInstAlive;
  u->operands[0].reg = dst.reg;
  u->operands[0].regNum = dst.regNum;
  u->operands[0].regType = dst.regType;
  if (hadPW) u->SetPWData(pw, false, c);
}

}  // namespace

bool ConsumesEntirePW(IRInst* u, IRInst* w) {
  const SwizzleOrMaskInfo own = u->operands[0].swizzle;
  const SwizzleOrMaskInfo theirs = w->operands[0].swizzle;
  for (int c = 0; c < 4; ++c) {
    if (theirs[c] != 1 && own[c] != 1) return false;
  }
  return true;
}

bool SwizzleTfetchOutput(IRInst* u, int k, CFG* cfg) {
  Compiler* c = cfg->compiler;
  if ((c->target->featureBits & kFeatureFetchSelects) != kFeatureFetchSelects) return false;
  if (!c->OptFlagIsOn(kFlagFetchSwizzle) || IsOp(u, OpTables::IrCmp2)) return false;
  IRInst* f = u->GetParm(k);
  if (f == nullptr || !FetchKind(f) || !HasSingleUse(f, cfg) || HasPWInput(f)) return false;

  const bool move = u->opInfo->opKind == kOpKindMove;
  SwizzleOrMaskInfo s = u->GetOperand(k)->swizzle;
  bool compose = !Straight(s);
  // A move reads nothing in the channels it does not write, and a fetch that
  // takes the move's place must not write more than the move did.
  if (move) {
    for (int ch = 0; ch < 4; ++ch) {
      if (u->operands[0].swizzle[ch] == 1) s.Set(ch, 4);
      if (s[ch] == 4 && f->operands[0].swizzle[ch] != 1) compose = true;
    }
  }
  SwizzleOrMaskInfo t = s;
  if (compose) {
    const SwizzleOrMaskInfo o = FetchOutputSelect(f);
    SwizzleOrMaskInfo selected;
    SwizzleOrMaskInfo mask;
    for (int ch = 0; ch < 4; ++ch) {
      const int sel = s[ch] < 4 ? o[s[ch]] : 4;
      selected.Set(ch, sel);
      mask.Set(ch, sel != 4 ? 0 : 1);
      t.Set(ch, sel != 4 ? ch : 4);
    }
    f->operands[0].swizzle = mask;
    SetFetchOutputSelect(f, selected);
  }

  if (move) {
    IRInst* w = PWInput(u);
    const bool pwFits = w == nullptr || (FetchKind(w) && ConsumesEntirePW(u, w));
    const bool plain = IsPhi(u) || !HasModifiers(u, k);
    const bool placed = f->block == u->block || (u->block != nullptr && !u->block->HasDomFrontier());
    const bool pinned = (u->flags & kKeptFlags) != 0;
    if (pwFits && plain && !HasResultModifier(u) && HasSingleUse(u, cfg) && placed && !pinned) {
      TakeFetchPlace(u, f, c);
      return true;
    }
  }
  if (!(u->GetOperand(k)->swizzle == t)) u->GetOperand(k)->swizzle = t;
  return true;
}
