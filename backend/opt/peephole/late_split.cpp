// Late split: a move that replicates one channel of a per-channel vector
// computation gets that channel computed directly into the channels it writes,
// by the computation itself when the move is its only reader, else by a
// private copy. The move is left as a straight copy for the bypass or the
// value merge to remove.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/use_links.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/peephole/move_cleanup.h"
#include "backend/opt/peephole/peephole_terms.h"
#include "backend/target/hw_limits.h"

namespace {

using peephole::HasSingleUse;
using peephole::IsAluKind;
using rewrite_support::HasModifiers;
using rewrite_support::HasPWInput;
using rewrite_support::IsPresub;

constexpr int kFlagLateSplit = 62;
// Explicit-level fetches count as derivative users on targets with this bit.
constexpr uint32_t kFeatureExplicitLodDerivatives = 1u << 23;

// x computes in every channel c what it computed in channel map[c] (none
// where map[c] is 4).
void ComposeInputs(IRInst* x, SwizzleOrMaskInfo map) {
  for (int j = 1; j <= OperationInputCount(x); ++j) {
    IRInst::Operand* op = x->GetOperand(j);
    const SwizzleOrMaskInfo old = op->swizzle;
    SwizzleOrMaskInfo s = old;
    for (int c = 0; c < 4; ++c) s.Set(c, map[c] < 4 ? old[map[c]] : 4);
    op->swizzle = s;
  }
}

// A private copy of p for the move, right after p; presubtract inputs get
// copies of their own so that each keeps a single reader.
IRInst* PrivateCopy(IRInst* p, Compiler* c) {
  CFG* cfg = c->currentCfg;
  IRInst* x = peephole::CloneWithOneUse(p, p->operands[0].regType, p->block, nullptr, c, 0);
  --p->useCount;
  for (int j = 1; j <= OperationInputCount(x); ++j) {
    IRInst* d = x->GetParm(j);
    if (d == nullptr) continue;
    if (IsPresub(d)) {
      IRInst* q = peephole::CloneWithOneUse(d, d->operands[0].regType, d->block, d, c, d->numInputs);
      x->SetParm(j, q, false, c);
    } else {
      CountOneMoreUse(d, cfg);
    }
  }
  return x;
}

}  // namespace

bool CanSplitDSXDSY(IRInst* p, CFG* cfg) {
  const uint32_t fetch = p->opInfo->fetchFlags;
  const bool derivatives =
      (fetch & kFetchImplicitLod) != 0 ||
      ((fetch & kFetchExplicitLod) != 0 && (cfg->compiler->target->featureBits & kFeatureExplicitLodDerivatives) != 0);
  if (!derivatives) return true;
  // Derivatives need every pixel of the quad: never duplicate such an
  // instruction under an if.
  for (Block* b = p->block; b != nullptr && b != cfg->entryBlock; b = b->domParent) {
    if (b->IsIfHeader()) return false;
  }
  return true;
}

void SeparateWithLateSplit(IRInst* m, CFG* cfg) {
  Compiler* c = cfg->compiler;
  if (!c->OptFlagIsOn(kFlagLateSplit)) return;
  if (HasModifiers(m, 1) || HasPWInput(m)) return;
  const SwizzleOrMaskInfo sel = m->GetOperand(1)->swizzle;
  int s = -1;
  for (int k = 0; k < 4; ++k) {
    if (sel[k] == 4) continue;
    if (s >= 0 && sel[k] != s) return;
    s = sel[k];
  }
  IRInst* p = m->GetParm(1);
  if (p == nullptr) return;
  HwLimits* target = c->target;
  const uint32_t op = p->opInfo->opcode;
  if (static_cast<int>(op) < target->TableSize() && target->GetOpTable() != nullptr &&
      target->GetOpTable()[op].flavour != 0) {
    return;
  }
  if (!IsAluKind(p->opInfo->opKind) || HasPWInput(p) || p->DestWritesOneChannel()) return;
  if (!CanSplitDSXDSY(p, cfg)) return;

  IRInst* x = HasSingleUse(p, cfg) ? p : PrivateCopy(p, c);
  x->operands[0].swizzle = m->operands[0].swizzle;
  ComposeInputs(x, sel);
  if (HasSingleUse(m, cfg)) {
    if (m->clamp) {
      x->clamp = true;
      m->clamp = false;
    }
    if (target->IsLegalResultShift(x->resultShift + m->resultShift, m)) {
      x->resultShift += m->resultShift;
      m->resultShift = 0;
    }
  }
  SwizzleOrMaskInfo straight(0, 1, 2, 3);
  for (int k = 0; k < 4; ++k) {
    if (m->operands[0].swizzle[k] == 1) straight.Set(k, 4);
  }
  m->GetOperand(1)->swizzle = straight;
  m->SetParm(1, x, false, c);
}
