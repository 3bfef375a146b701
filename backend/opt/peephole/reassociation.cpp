// Reassociation: two chains (p o q) o r of float adds or of float multiplies
// are re-bracketed so that both inner operations compute the same pair, one
// head then reads the other chain's inner operation, and the merge of
// equivalent instructions removes what became redundant. Runs in the walk
// with use lists; every rewiring keeps lists and counts exact.
#include <initializer_list>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/peephole/merge_equivalent.h"
#include "backend/opt/peephole/peepholes.h"
#include "backend/opt/peephole/reassociation.h"

namespace {

namespace O = OpTables;
using rewrite_support::HasPWInput;
using rewrite_support::IsOp;
using rewrite_support::IsPhi;

int64_t Uses(const IRInst* i, const CFG* cfg) {
  const int64_t n = i->useCount - static_cast<int64_t>(cfg->useCountBase);
  return n > 0 ? n : 0;
}
bool Invariant(const IRInst* i) { return (i->flags & kInstInvariant) != 0; }
bool Shared(const IRInst* i, const CFG* cfg) { return i != nullptr && (Uses(i, cfg) > 1 || Invariant(i)); }

struct Chain {
  IRInst* head = nullptr;
  int k = 0;
  IRInst* Link() const { return head->GetParm(k); }
  int Outside() const { return 3 - k; }
  bool IsAdd() const { return IsOp(head, O::IrAddFloat); }
};

struct OpCopy {
  IRInst* def = nullptr;
  bool neg = false;
  bool abs = false;
  SwizzleOrMaskInfo swizzle;
};

OpCopy Read(const IRInst* user, int i) {
  const IRInst::Operand* op = user->GetOperand(i);
  OpCopy r;
  r.def = op->parm;
  r.swizzle = op->swizzle;
  if (!IsPhi(user)) {
    r.neg = (op->flags & kOperandNegate) != 0;
    r.abs = (op->flags & kOperandAbs) != 0;
  }
  return r;
}

// Link operand j as the head sees it: the swizzle composed through the head's
// read of the link, and for an add the head's negate folded in.
OpCopy Through(const Chain& c, int j) {
  OpCopy r = Read(c.Link(), j);
  const SwizzleOrMaskInfo h = c.head->GetOperand(c.k)->swizzle;
  SwizzleOrMaskInfo s;
  for (int ch = 0; ch < 4; ++ch) s.Set(ch, h[ch] < 4 ? r.swizzle[h[ch]] : 4);
  r.swizzle = s;
  if (c.IsAdd() && !IsPhi(c.head) && (c.head->GetOperand(c.k)->flags & kOperandNegate) != 0) r.neg = !r.neg;
  return r;
}

bool Compatible(SwizzleOrMaskInfo b, SwizzleOrMaskInfo a) {
  for (int ch = 0; ch < 4; ++ch) {
    if (b[ch] != 4 && b[ch] != a[ch]) return false;
  }
  return true;
}

bool SameFlags(const OpCopy& a, const OpCopy& b, bool abs, bool neg) {
  return (!abs || a.abs == b.abs) && (!neg || a.neg == b.neg);
}

// A chain whose head reads the link under an absolute value is no sum or
// product of its three operands.
bool HeadReadsLinkPlainly(const Chain& c) {
  return IsPhi(c.head) || (c.head->GetOperand(c.k)->flags & kOperandAbs) == 0;
}

bool IsLinkOf(const IRInst* head, int k) {
  const IRInst* l = head->GetParm(k);
  return l != nullptr && l->opInfo->opcode == head->opInfo->opcode && !l->clamp && l->resultShift == 0 &&
         !HasPWInput(l) && l->numInputs >= 2;
}

bool Flexible(const Chain& c, const CFG* cfg) {
  const IRInst* l = c.Link();
  if (HasPWInput(l)) return false;
  const int64_t n = Uses(l, cfg);
  if (!(n == 0 || (n == 1 && !Invariant(l)))) return false;
  return HeadReadsLinkPlainly(c);
}

// v comes before w: same block and v earlier, or v's block dominates w's.
bool Before(IRInst* v, IRInst* w, CFG* cfg) { return v != w && InstIsDominant(v, w, cfg); }

void Take(IRInst* inst, int i, const OpCopy& p, Compiler* c) {
  inst->SetParm(i, p.def, true, c);
  IRInst::Operand* op = inst->GetOperand(i);
  op->swizzle = p.swizzle;
  op->CopyFlag(kOperandNegate, p.neg);
  op->CopyFlag(kOperandAbs, p.abs);
}

// c's link computes p1 o p2 and its head combines it with outside. The link,
// which only c's head reads, is placed right before the head, where every
// one of the three values is available.
void Update(const Chain& c, const OpCopy& p1, const OpCopy& p2, const OpCopy& outside, CFG* cfg) {
  Compiler* comp = cfg->compiler;
  IRInst* l = c.Link();
  Take(l, 1, p1, comp);
  Take(l, 2, p2, comp);
  Take(c.head, c.Outside(), outside, comp);
  SwizzleOrMaskInfo mask(1, 1, 1, 1);
  SwizzleOrMaskInfo read(4, 4, 4, 4);
  for (int ch = 0; ch < 4; ++ch) {
    if (p1.swizzle[ch] != 4 || p2.swizzle[ch] != 4) {
      mask.Set(ch, 0);
      read.Set(ch, ch);
    }
  }
  l->operands[0].swizzle = mask;
  c.head->GetOperand(c.k)->swizzle = read;
  l->RemoveFromBlock();
  c.head->block->InsertBefore(*c.head, *l);
  l->block = c.head->block;
  l->flags |= kInstAlive;
}

bool NegParity(const IRInst* l) {
  if (IsPhi(l)) return false;
  return ((l->GetOperand(1)->flags ^ l->GetOperand(2)->flags) & kOperandNegate) != 0;
}

// c2's head reads c1's link; c2's own link goes once unread.
void Relink(const Chain& c1, const Chain& c2, CFG* cfg) {
  Compiler* c = cfg->compiler;
  IRInst* old = c2.Link();
  IRInst* shared = c1.Link();
  c2.head->SetParm(c2.k, shared, true, c);
  if (IsOp(old, O::IrMulFloat) && NegParity(old) != NegParity(shared)) {
    IRInst::Operand* op = c2.head->GetOperand(c2.k);
    op->CopyFlag(kOperandNegate, (op->flags & kOperandNegate) == 0);
  }
  if (Uses(old, cfg) == 0 && (old->flags & (kInstStepOver | kInstRoot)) == 0) old->Kill(false, c);
}

// a's link writes every channel in which b's matching operand selects.
bool LinkCovers(const IRInst* link, const OpCopy& b) {
  for (int ch = 0; ch < 4; ++ch) {
    if (b.swizzle[ch] != 4 && link->operands[0].swizzle[ch] != 0) return false;
  }
  return true;
}

// b's three operands contain a's link operands; with commit b is rebuilt
// around them (and, with relink, reads a's link).
bool MatchBToA(const Chain& a, const Chain& b, CFG* cfg, bool commit, bool relink) {
  if (b.head == a.Link() || a.head == b.Link()) return false;
  IRInst* la = a.Link();
  const OpCopy a1 = Read(la, 1);
  const OpCopy a2 = Read(la, 2);
  const OpCopy bs[3] = {Through(b, 1), Through(b, 2), Read(b.head, b.Outside())};
  const bool add = b.IsAdd();
  auto matches = [&](const OpCopy& x, const OpCopy& y) {
    return y.def == x.def && Compatible(y.swizzle, x.swizzle) && SameFlags(x, y, true, add) && LinkCovers(la, y);
  };
  static constexpr int kTries[6][3] = {{0, 1, 2}, {1, 0, 2}, {1, 2, 0}, {2, 1, 0}, {2, 0, 1}, {0, 2, 1}};
  const int* pick = nullptr;
  for (const auto& t : kTries) {
    if (matches(a1, bs[t[0]]) && matches(a2, bs[t[1]])) {
      pick = t;
      break;
    }
  }
  if (pick == nullptr) return false;
  if (!commit) return true;
  Update(b, bs[pick[0]], bs[pick[1]], bs[pick[2]], cfg);
  if (add) b.head->GetOperand(b.k)->flags &= ~kOperandNegate;
  cfg->MoveUpToLowestParm(la);
  if (!Before(la, b.head, cfg)) return false;
  if (relink) Relink(a, b, cfg);
  return true;
}

// The two chains share a pair of operands among their three; with commit both
// are rebuilt around it and one head reads the other's link.
bool MatchAAndB(const Chain& a, const Chain& b, CFG* cfg, bool commit, bool relink) {
  if (b.head == a.Link() || a.head == b.Link()) return false;
  const bool add = b.IsAdd();
  const OpCopy as[3] = {Through(a, 1), Through(a, 2), Read(a.head, a.Outside())};
  const OpCopy bs[3] = {Through(b, 1), Through(b, 2), Read(b.head, b.Outside())};
  auto matches = [&](const OpCopy& x, const OpCopy& y) {
    return x.def == y.def && SameFlags(x, y, true, add) &&
           (Compatible(y.swizzle, x.swizzle) || Compatible(x.swizzle, y.swizzle));
  };
  // b's pair (first, second, the third) and a's members for the pair.
  static constexpr int kTries[18][5] = {
      {0, 1, 2, 0, 1}, {0, 1, 2, 1, 0}, {0, 1, 2, 1, 2}, {0, 1, 2, 2, 1}, {0, 1, 2, 2, 0}, {0, 1, 2, 0, 2},
      {1, 2, 0, 0, 1}, {1, 2, 0, 1, 0}, {1, 2, 0, 1, 2}, {1, 2, 0, 2, 1}, {1, 2, 0, 2, 0}, {1, 2, 0, 0, 2},
      {0, 2, 1, 1, 0}, {0, 2, 1, 0, 1}, {0, 2, 1, 2, 1}, {0, 2, 1, 1, 2}, {0, 2, 1, 0, 2}, {0, 2, 1, 2, 0},
  };
  const int* pick = nullptr;
  for (const auto& t : kTries) {
    if (matches(as[t[3]], bs[t[0]]) && matches(as[t[4]], bs[t[1]])) {
      pick = t;
      break;
    }
  }
  if (pick == nullptr) return false;
  if (!commit) return true;
  const int aThird = 3 - pick[3] - pick[4];
  const bool aStays = Compatible(bs[pick[0]].swizzle, as[pick[3]].swizzle) &&
                      Compatible(bs[pick[1]].swizzle, as[pick[4]].swizzle);
  Update(b, bs[pick[0]], bs[pick[1]], bs[pick[2]], cfg);
  if (add) b.head->GetOperand(b.k)->flags &= ~kOperandNegate;
  cfg->MoveUpToLowestParm(b.Link());
  Update(a, as[pick[3]], as[pick[4]], as[aThird], cfg);
  if (add) a.head->GetOperand(a.k)->flags &= ~kOperandNegate;
  cfg->MoveUpToLowestParm(a.Link());
  const Chain& kept = aStays ? a : b;
  const Chain& other = aStays ? b : a;
  if (!Before(kept.Link(), other.head, cfg)) return false;
  if (relink) Relink(kept, other, cfg);
  return true;
}

bool FindCompatibleChain(const Chain& b, Chain& out, CFG* cfg) {
  IRInst* link = b.Link();
  IRInst* x = b.head->GetParm(b.Outside());
  IRInst* l1 = link->GetParm(1);
  IRInst* l2 = link->GetParm(2);
  if (Shared(x, cfg) + Shared(l1, cfg) + Shared(l2, cfg) < 2) return false;
  const bool flexible = Flexible(b, cfg);
  for (IRInst* v : {x, l1, l2}) {
    if (!Shared(v, cfg) || v->useList == nullptr) continue;
    for (uint32_t i = 0; i < v->useList->Count(); ++i) {
      IRInst* u = (*v->useList)[i];
      if (u == nullptr || u == b.head || u == link || u->opInfo->opcode != b.head->opInfo->opcode) continue;
      if ((u->flags & kInstAlive) == 0 || u->numInputs < 2) continue;
      for (int side = 1; side <= 2; ++side) {
        if (u->GetParm(side) != v) continue;
        const Chain c{u, 3 - side};
        IRInst* w = c.Link();
        if (w == nullptr || !IsLinkOf(u, c.k) || !Before(v, w, cfg) || !HeadReadsLinkPlainly(c)) continue;
        bool ok;
        if (!flexible) {
          ok = Flexible(c, cfg) && MatchBToA(b, c, cfg, false, false);
        } else {
          ok = MatchBToA(c, b, cfg, false, false) ||
               (Flexible(c, cfg) && (MatchBToA(b, c, cfg, false, false) || MatchAAndB(b, c, cfg, false, false)));
        }
        if (ok) {
          out = c;
          return true;
        }
      }
    }
  }
  return false;
}

void CombineChains(const Chain& a, const Chain& b, CFG* cfg) {
  const bool fa = Flexible(a, cfg);
  const bool fb = Flexible(b, cfg);
  bool done = fa && MatchBToA(b, a, cfg, true, true);
  if (!done) {
    if (!fb) return;
    done = MatchBToA(a, b, cfg, true, true);
    if (!done) {
      if (!fa) return;
      done = MatchAAndB(a, b, cfg, true, true);
      if (!done) return;
    }
  }
  if (IRInst* l = a.Link()) MergeEquivalent(l, cfg);
}

}  // namespace

bool ReassociateChains(IRInst* inst, CFG* cfg) {
  if (!IsOp(inst, O::IrAddFloat) && !IsOp(inst, O::IrMulFloat)) return false;
  if ((inst->flags & kInstAlive) == 0 || inst->numInputs < 2) return false;
  bool combined = false;
  for (int k = 1; k <= 2; ++k) {
    if ((inst->flags & kInstAlive) == 0 || !IsLinkOf(inst, k)) continue;
    const Chain b{inst, k};
    if (!HeadReadsLinkPlainly(b)) continue;
    Chain a;
    if (!FindCompatibleChain(b, a, cfg)) continue;
    ++cfg->reassociationCount;
    CombineChains(a, b, cfg);
    combined = true;
  }
  return combined;
}
