// Control-flow compares decided during value numbering: from known numbers
// and known signs a compare becomes "constant EQ zero" (0.0 where the
// condition holds, 1.0 where not); a decided compare heading an if records
// the live side on the header and removes the dead side's instructions.
#include "backend/ir/block.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/vreg_info.h"
#include "backend/opt/cfg/cfg_opt.h"
#include "backend/opt/fold/fold.h"
#include "backend/opt/fold/rule_support.h"
#include "backend/opt/ssa/value_data.h"

using namespace rules;

namespace {

constexpr int kFlagRemoveDeadSide = 17;
constexpr uint32_t kSignZeroCode = 3;
constexpr uint32_t kHolds = 0x00000000u;     // 0.0
constexpr uint32_t kFails = 0x3F800000u;     // 1.0


bool IntegerRel(O::RelOp r) { return r == O::RelOpIntEqual || r == O::RelOpIntNotEqual; }

// The sign of operand i in channel c of a compare; 0 undecided (and *nan
// set for a known number that has no sign).
uint32_t Sign(CurrentValue* cv, int i, int c, bool useHeld) {
  const int32_t vn = cv->OperandValueNumber(i, c);
  if (vn == kVnNone) return 0;
  if (vn < 0) {
    const NumberRep n = cv->KnownValueOf(vn);
    if (n.u == kNoNumber) return 0;
    if (n.u == 0) return kSignZeroCode;
    const int type = IntegerRel(GetRelOp(cv->inst)) ? kEvalInt : KnownNumberEvalType(cv->inst, i, c, cv->compiler);
    return NumberSignOf(n, type);
  }
  uint32_t sign = 0;
  if (useHeld) {
    const IRInst::Operand* op = cv->inst->GetOperand(i);
    ValueData* held = cv->OperandCurrentValue(i);
    const int s = op != nullptr ? op->swizzle[c] : kAnyChannel;
    if (held != nullptr && s >= 0 && s < 4) sign = SignIndex(held->result.sign[s]);
  }
  if (sign == 0) return OperandSign(cv, i, c);
  const uint32_t flags = Modifiers(cv, i);
  if (flags != 0 && cv->compiler->DoIEEEFloatMath()) return 0;
  if ((flags & kOperandAbs) != 0) sign = ApplyAbsVal_NumberSign[sign];
  if ((flags & kOperandNegate) != 0) sign = ApplyNegate_NumberSign[SignIndex(sign)];
  return sign;
}

bool CompareFloats(uint32_t a, uint32_t b, O::RelOp r, bool* decided) {
  NumberRep x, y;
  x.u = a;
  y.u = b;
  *decided = true;
  switch (r) {
    case O::RelOpEqual: return x.f == y.f;
    case O::RelOpNotEqual: return x.f != y.f;
    case O::RelOpGreater: return x.f > y.f;
    case O::RelOpGreaterEqual: return x.f >= y.f;
    case O::RelOpLess: return x.f < y.f;
    case O::RelOpLessEqual: return x.f <= y.f;
    // Integer equality of two known numbers compares their bit patterns.
    case O::RelOpIntEqual: return a == b;
    case O::RelOpIntNotEqual: return a != b;
    default: *decided = false; return false;
  }
}

// Decides or gives up; the values per channel and whether all agree.
template <class Decide>
bool EvaluateChannels(CurrentValue* cv, NumberRep* values, bool* allSame, Decide decide) {
  bool any = false;
  *allSame = true;
  uint32_t first = 0;
  for (int c = 0; c < 4; ++c) {
    values[c].u = kHolds;
    if (!Written(cv->inst, c)) continue;
    uint32_t v = 0;
    if (!decide(c, &v)) return false;
    values[c].u = v;
    if (any && v != first) *allSame = false;
    first = v;
    any = true;
  }
  // A compare writing no channel decides nothing.
  return any;
}

bool HeadsIf(CurrentValue* cv) { return cv->inst->block != nullptr && cv->inst->block->IsIfHeader(); }

void Finish(CurrentValue* cv, NumberRep* values, bool allSame) {
  if (allSame && HeadsIf(cv) && cv->compiler->OptFlagIsOn(kFlagRemoveDeadSide)) {
    NumberRep cond = values[0];
    for (int c = 0; c < 4; ++c) {
      if (Written(cv->inst, c)) {
        cond = values[c];
        break;
      }
    }
    cv->SimplifyIf(cond.f, cv->compiler);
  } else {
    cv->SimplifyCmp(values, cv->compiler);
  }
}

IRInst* AsInst(DListLink* l) { return static_cast<IRInst*>(static_cast<DListNode*>(l)); }

void KillPhis(Block* b, Compiler* c) {
  if (b == nullptr) return;
  DListLink* p = b->entryInst->next;
  while (p != b->exitInst) {
    IRInst* i = AsInst(p);
    p = p->next;
    if ((i->flags & kInstAlive) != 0 && IsPhiOp(i)) i->Kill(false, c);
  }
}

}  // namespace

void CurrentValue::SimplifyCmp(NumberRep* values, Compiler* c) {
  const uint32_t op = inst->opInfo->opcode;
  if (op != O::IrCmp1D && op != O::IrCmp2) return;
  IRInst::Operand* a = inst->GetOperand(1);
  if (a == nullptr) return;
  a->parm = nullptr;
  a->flags &= ~(kOperandNegate | kOperandAbs);
  SetDefinition(this, 1, SetLiteralArg(inst, 1, values, false, c));
  if (op == O::IrCmp2) {
    if (IRInst::Operand* b = inst->GetOperand(2)) {
      b->parm = nullptr;
      b->flags &= ~(kOperandNegate | kOperandAbs);
      NumberRep zeros[4];
      for (NumberRep& n : zeros) n.u = 0;
      SetDefinition(this, 2, SetLiteralArg(inst, 2, zeros, false, c));
    }
  }
  SetRelOp(inst, O::RelOpEqual);
}

void CurrentValue::SimplifyIf(float condition, Compiler* c) {
  auto* h = static_cast<IfHeader*>(inst->block);
  CFG* cfg = c->currentCfg;
  const bool holds = condition == 0.0f;
  // The dead side starts at the header's second successor when the
  // condition holds (an if without an else block has the footer there: the
  // dead side is then empty), else at its first.
  const uint32_t side = holds ? 1u : 0u;
  Block* start = h->NumSuccessors() > side ? h->GetSuccessor(static_cast<int>(side)) : nullptr;
  IfFooter* f = h->footer;
  h->liveSide = holds ? 1 : 2;
  bool jump = false;
  // The dead side's last block; the header itself when that side is empty.
  Block* deadEnd = h;
  if (start != nullptr && start != f && cfg != nullptr) {
    Block* end = FindPathEnd(start, jump);
    if (end != nullptr) cfg->KillInstsInPath(start, end);
    deadEnd = end;
  }
  KillPhis(f, c);
  if (f == nullptr || f->NumPredecessors() != 1 || jump || cfg == nullptr) return;
  // One predecessor does not make the footer the dead side's own: when that
  // side ends in a construct that breaks or continues on every path (which
  // the path walk steps over), nothing of it reaches the footer, and the one
  // edge left comes from the live side.
  if (f->GetPredecessor(0) != deadEnd) return;

  // The footer is reached only through the dead side: the code after it up
  // to the next join goes as well.
  Block* e = nullptr;
  Block* next = f->GetSuccessor(0);
  while (next != nullptr && !next->IsExit()) {
    bool j = false;
    Block* end = FindPathEnd(next, j);
    if (end == nullptr) break;
    cfg->KillInstsInPath(next, end);
    e = end;
    jump = jump || j;
    Block* n = end->NumSuccessors() > 0 ? end->GetSuccessor(0) : nullptr;
    if (n == nullptr || !n->IsIfFooter() || n->NumPredecessors() != 1 || jump) {
      next = n;
      break;
    }
    next = n->NumSuccessors() > 0 ? n->GetSuccessor(0) : nullptr;
  }
  Block* n = next;
  if (e == nullptr || n == nullptr) return;
  if (n->IsLoopFooter() && n->NumPredecessors() == 1) {
    for (Block* b = e; b != nullptr; b = b->NumSuccessors() > 0 ? b->GetSuccessor(0) : nullptr) {
      if (!b->IsLoopHeader()) continue;
      for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
        IRInst* phi = AsInst(p);
        if ((phi->flags & kInstAlive) != 0 && IsPhiOp(phi) && phi->numInputs > 1) phi->numInputs = 1;
      }
      break;
    }
  }
  // A join after the dead code (a loop's end reached through a dead continue,
  // an if's footer) keeps its phis' inputs for e: the edge from e is still
  // there, and a phi must hold one input per predecessor. The fold to the
  // live path drops the edge together with its inputs.
}

bool CurrentValue::Cmp1DEval() {
  const O::RelOp rel = GetRelOp(inst);
  if (rel < 0 || rel >= O::RelOpNone) return false;
  NumberRep values[4];
  bool allSame = true;
  const bool ok = EvaluateChannels(this, values, &allSame, [&](int c, uint32_t* v) {
    const uint32_t s = Sign(this, 1, c, true);
    if (s == 0) return false;
    const uint32_t outcome = EvalOp_NumberSign_REL[SignIndex(s)][rel][kSignZeroCode];
    if (outcome == 0) return false;
    *v = outcome == kPicksA ? kHolds : kFails;
    return true;
  });
  if (!ok) return false;
  Finish(this, values, allSame);
  return true;
}

bool CurrentValue::Cmp2Eval() {
  const O::RelOp rel = GetRelOp(inst);
  if (rel < 0 || rel >= O::RelOpNone) return false;
  NumberRep values[4];
  bool allSame = true;
  const bool ok = EvaluateChannels(this, values, &allSame, [&](int c, uint32_t* v) {
    uint32_t a = 0, b = 0;
    const bool ka = KnownAt(this, 1, c, &a);
    const bool kb = KnownAt(this, 2, c, &b);
    const uint32_t sa = Sign(this, 1, c, false);
    const uint32_t sb = Sign(this, 2, c, false);
    if (sa == 0 || sb == 0) return false;
    if (ka && kb) {
      bool decided = false;
      bool holds;
      if (IntegerRel(rel) || (KnownNumberEvalType(inst, 1, c, compiler) == kEvalInt &&
                              KnownNumberEvalType(inst, 2, c, compiler) == kEvalInt)) {
        // Two integers compare as signed 32-bit values.
        const int32_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
        decided = true;
        switch (rel) {
          case O::RelOpEqual: case O::RelOpIntEqual: holds = x == y; break;
          case O::RelOpNotEqual: case O::RelOpIntNotEqual: holds = x != y; break;
          case O::RelOpGreater: holds = x > y; break;
          case O::RelOpGreaterEqual: holds = x >= y; break;
          case O::RelOpLess: holds = x < y; break;
          case O::RelOpLessEqual: holds = x <= y; break;
          default: decided = false; holds = false; break;
        }
      } else {
        holds = CompareFloats(a, b, rel, &decided);
      }
      if (!decided) return false;
      *v = holds ? kHolds : kFails;
      return true;
    }
    const uint32_t outcome = EvalOp_NumberSign_REL[SignIndex(sa)][rel][SignIndex(sb)];
    if (outcome == 0) return false;
    *v = outcome == kPicksA ? kHolds : kFails;
    return true;
  });
  if (!ok) return false;
  Finish(this, values, allSame);
  return true;
}

bool CurrentValue::Cmp2XX() {
  const O::RelOp rel = GetRelOp(inst);
  if (rel < 0 || rel >= O::RelOpNone || !AnyWritten(inst)) return false;
  if (Modifiers(this, 1) != Modifiers(this, 2)) return false;
  for (int c = 0; c < 4; ++c) {
    if (Written(inst, c) && !PairIsSameValue(c, 1, 2)) return false;
  }
  const uint32_t outcome = EvalOp_NumberSign_REL[kSignZeroCode][rel][kSignZeroCode];
  if (outcome == 0) return false;
  NumberRep values[4];
  for (int c = 0; c < 4; ++c) values[c].u = Written(inst, c) && outcome != kPicksA ? kFails : kHolds;
  SimplifyCmp(values, compiler);
  UpdateRHS();
  return true;
}

bool CurrentValue::Cmp2ChangeRelOp() {
  const O::RelOp rel = GetRelOp(inst);
  if (!AnyWritten(inst)) return false;
  for (int c = 0; c < 4; ++c) {
    if (!Written(inst, c)) continue;
    uint32_t b = 0;
    if (!KnownAt(this, 2, c, &b) || (b != kPosZero && b != kNegZero)) return false;
  }
  if (compiler->target->RelOpIsSupported(rel)) return false;
  uint32_t sign = 0;
  for (int c = 0; c < 4; ++c) {
    if (!Written(inst, c)) continue;
    const uint32_t s = Sign(this, 1, c, false);
    if (s == 0 || (sign != 0 && s != sign)) return false;
    sign = s;
  }
  const O::RelOp changed = compiler->target->ConvertRelOp(rel, static_cast<NumberSign>(sign));
  if (changed == rel) return false;
  SetRelOp(inst, changed);
  return true;
}
