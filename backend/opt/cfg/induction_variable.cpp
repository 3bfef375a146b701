// The tests that recognise a counting loop's counter, start, step, bound and
// exit test, and the trip count derived from them.
#include "backend/opt/cfg/induction_variable.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"

namespace {

using O = OpTables::Op;

bool Is(const IRInst* i, O op) { return i != nullptr && i->opInfo->opcode == static_cast<uint32_t>(op); }
bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool IsAddOp(const IRInst* i) { return Is(i, O::IrAddFloat) || Is(i, O::IrAddInt) || Is(i, O::IrAdd); }
bool IsMove(const IRInst* i) { return i != nullptr && i->opInfo->opKind == kOpKindMove; }

// A literal whose channel c holds an integer or float value.
bool LiteralDefines(const IRInst* k, int c) {
  if (k == nullptr || !IsLiteralLoad(k) || c < 0 || c > 3) return false;
  if ((DefinedChannels(k) & (1u << c)) == 0) return false;
  uint32_t kind = GetKonst(k, c).kind;
  return kind == kKonstInt || kind == kKonstFloat;
}
float AsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }

bool WritesChannel(const IRInst* i, int c) {
  return i->numOutputs >= 1 && c >= 0 && c <= 3 && i->operands[0].swizzle[c] != 1;
}
int WrittenChannels(const IRInst* i) {
  int n = 0;
  for (int c = 0; c < 4; ++c) n += WritesChannel(i, c);
  return n;
}
int SwizzleAt(const IRInst* i, int operand, int c) {
  if (c < 0 || c > 3) return kAnyChannel;
  return i->GetOperand(operand)->swizzle[c];
}
int64_t Uses(const IRInst* i, const CFG* cfg) { return i->useCount - cfg->useCountBase; }

// The source walk from a float move: follows the value of channel ch back
// through partial writes and moves to the live instruction that computes it.
// Answers it with its channel in ch; null when the walk fails.
IRInst* SourceWalk(IRInst* mov, int& ch) {
  IRInst* d = mov->GetParm(1);
  ch = SwizzleAt(mov, 1, ch);
  for (int guard = 0; d != nullptr && guard < 1 << 16; ++guard) {
    while (d != nullptr && !WritesChannel(d, ch)) {
      uint32_t kind = d->opInfo->opKind;
      if (kind == 39 || kind == 40) {
        d = d->GetParm(3);
      } else if ((d->flags & kInstPartialWrite) != 0 && d->numInputs >= 1) {
        d = d->GetParm(d->numInputs);
      } else {
        return nullptr;
      }
    }
    if (d == nullptr) return nullptr;
    if (Alive(d)) return d;
    if (!IsMove(d)) return nullptr;
    ch = SwizzleAt(d, 1, ch);
    d = d->GetParm(1);
  }
  return nullptr;
}

// The add that increments the counter: inc itself, or where the source walk
// from a float move ends; c receives the counter's channel in it.
IRInst* IncrementAdd(IRInst* inc, int counterChannel, int& c) {
  c = counterChannel;
  if (IsAddOp(inc)) return inc;
  if (Is(inc, O::IrMovFloat)) {
    IRInst* a = SourceWalk(inc, c);
    return IsAddOp(a) ? a : nullptr;
  }
  return nullptr;
}

// v R b for the relations of a compare; false for any other relation.
template <class T>
bool Relate(int relation, T a, T b) {
  switch (relation) {
    case OpTables::RelOpEqual:
    case OpTables::RelOpIntEqual:
      return a == b;
    case OpTables::RelOpNotEqual:
    case OpTables::RelOpIntNotEqual:
      return a != b;
    case OpTables::RelOpGreater:
      return a > b;
    case OpTables::RelOpGreaterEqual:
      return a >= b;
    case OpTables::RelOpLess:
      return a < b;
    case OpTables::RelOpLessEqual:
      return a <= b;
    default:
      return false;
  }
}

}  // namespace

// ------------------------------------------------------------------ start

bool IDV::CheckInit(IRInst* s0, IRInst* inc) {
  if (s0 == nullptr || !s0->IsSimpleMovWithSwizzle()) return false;
  IRInst* x = s0->GetParm(1);
  if (x == nullptr) return false;
  const int c = SwizzleAt(s0, 1, counterChannel);
  if (Is(x, O::IrProjection) && OperandRegType(x, 0) == OpTables::kRegkc) {
    IRInst* mem = x->GetParm(1);
    if (Is(mem, O::IrMemInit) && OperandRegType(mem, 0) == OpTables::kRegcb) {
      startKnown = false;
      startFromBuffer = 1;
      startRegister = x->operands[0].regNum;
      startBufferRegister = mem->operands[0].regNum;
      startChannel = c;
      return true;
    }
    return false;
  }
  if (!IsLiteralLoad(x)) return false;
  if (!LiteralDefines(x, c)) {
    startKnown = false;
    startFromBuffer = 0;
    startChannel = c;
    startRegister = x->operands[0].regNum;
    startBufferRegister = -1;
    return true;
  }
  int ac = 0;
  IRInst* a = inc != nullptr ? IncrementAdd(inc, counterChannel, ac) : nullptr;
  if (a == nullptr) return false;
  const uint32_t bits = GetKonst(x, c).value;
  startKnown = true;
  startValue = bits;
  if (Is(a, O::IrAddFloat)) {
    startIsZero = AsFloat(bits) == 0.0f;
  } else {
    startIsZero = bits == 0;
  }
  return true;
}

// ------------------------------------------------------------------ step

bool IDV::CheckAdd(IRInst* inc) {
  if (inc == nullptr || phi == nullptr) return false;
  int c = 0;
  IRInst* a = IncrementAdd(inc, counterChannel, c);
  if (a == nullptr || !WritesChannel(a, c)) return false;
  IRInst* back = phi->GetParm(2);
  if (back != a) {
    int bc = counterChannel;
    if (!Is(back, O::IrMovFloat) || SourceWalk(back, bc) != a) return false;
  }
  if (WrittenChannels(a) >= 2 || Uses(inc, cfg) >= 2 || Uses(a, cfg) >= 2) extraUseMark = true;
  int operand = 0;
  IRInst* k = nullptr;
  if (a->GetParm(1) == phi && IsLiteralLoad(a->GetParm(2))) {
    operand = 2;
  } else if (a->GetParm(2) == phi && IsLiteralLoad(a->GetParm(1))) {
    operand = 1;
  } else {
    return false;
  }
  k = a->GetParm(operand);
  const int sc = SwizzleAt(a, operand, c);
  if (!LiteralDefines(k, sc)) return false;
  const uint32_t bits = GetKonst(k, sc).value;
  const uint32_t mods = a->GetOperand(operand)->flags;
  if (Is(a, O::IrAddFloat)) {
    float f = AsFloat(bits);
    if ((mods & kOperandAbs) != 0) f = std::fabs(f);
    if ((mods & kOperandNegate) != 0) f = -f;
    counterType = 2;
    step = std::bit_cast<uint32_t>(f);
  } else {
    int64_t v = static_cast<int32_t>(bits);
    if ((mods & kOperandAbs) != 0 && v < 0) v = -v;
    if ((mods & kOperandNegate) != 0) v = -v;
    counterType = 1;
    step = static_cast<uint32_t>(v);  // wraps as the hardware add does
  }
  return true;
}

// ------------------------------------------------------------------ phi and loop

bool IDV::CheckPhi(IRInst* p) {
  if (!Is(p, O::IrPhi) || WrittenChannels(p) != 1) return false;
  phi = p;
  for (int c = 0; c < 4; ++c)
    if (WritesChannel(p, c)) counterChannel = c;
  if (Uses(p, cfg) != 2) extraUseMark = true;
  return true;
}

bool IDV::CheckLoopBlock(LoopHeader* l) {
  if (l == nullptr || l->NumPredecessors() != 2 || l->continueCount > 0 || l->breakCount != 1) return false;
  for (DListLink* p = l->entryInst->next; p != nullptr && p != l->exitInst; p = p->next) {
    IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
    if (!Alive(i)) continue;
    if (Is(i, O::IrWhileStart)) {
      loop = l;
      loopControl = i;
      controlValue = -1;
      return true;
    }
    if (Is(i, O::IrLoopStart)) {
      IRInst* k = i->GetParm(1);
      if (!LiteralDefines(k, 0) || GetKonst(k, 0).kind != kKonstInt) return false;
      const uint32_t n = GetKonst(k, 0).value;
      if (n == 255 || n == 65535) {
        loop = l;
        loopControl = i;
        controlValue = static_cast<int32_t>(n);
        return true;
      }
    }
  }
  return false;
}

// ------------------------------------------------------------------ exit test

bool IDV::CheckCmp(IRInst* e, IfHeader* h, bool& breakOnElse) {
  if (e == nullptr || h == nullptr) return false;
  boundKnown = false;
  boundConverted = 0;
  counterConverted = false;
  twoOperandTest = false;
  Compiler* compiler = cfg->compiler;
  IRInst* s = nullptr;
  if (compiler->target->SimplifyCmp(e, cfg)) {
    if (Is(e, O::IrCmp2)) {
      // The two-operand form compares the counter with a bound directly; no
      // target this library knows offers it, and its bound is symbolic or
      // needs the modifiers of the operand that holds it, so the candidate
      // is refused rather than given a count that may be wrong.
      return false;
    }
    if (!Is(e, O::IrCmp1D)) return false;
    s = e->GetParm(1);
  } else {
    if (!Is(e, O::IrCmp1D) || GetRelOp(e) != OpTables::RelOpIntNotEqual || counterType != 1) return false;
    s = e->GetParm(1);
    if (!Is(s, O::IrAndInt)) return false;
  }
  if (s == nullptr) return false;

  // Step 1: which side of S is the counter.
  IRInst* x1 = s->GetParm(1);
  IRInst* x2 = s->GetParm(2);
  IRInst* counterSide = nullptr;
  int boundOperand = 0;
  const bool incReadsPhi = increment != nullptr && increment->GetParm(1) == phi;
  // Whether the test reads the incremented counter or the counter the pass
  // began with; only the first makes the first test see start + step.
  bool readsIncrement = false;
  if (x1 != nullptr && x1 == phi) {
    counterSide = phi, boundOperand = 2;
  } else if (x2 != nullptr && x2 == phi) {
    counterSide = phi, boundOperand = 1;
  } else if (x1 != nullptr && x1 == increment && incReadsPhi) {
    counterSide = phi, boundOperand = 2, readsIncrement = true;
  } else if (x2 != nullptr && x2 == increment && incReadsPhi) {
    counterSide = phi, boundOperand = 1, readsIncrement = true;
  } else if (Is(x1, O::IrInt2F) && x1->GetParm(1) == phi) {
    counterSide = x1, boundOperand = 2;
  } else if (Is(x2, O::IrInt2F) && x2->GetParm(1) == phi) {
    counterSide = x2, boundOperand = 1;
  } else {
    return false;
  }
  boundPosition = boundOperand;
  counterConverted = counterSide != phi;
  IRInst* b = s->GetParm(boundOperand);
  if (b == nullptr) return false;

  // Steps 2 and 3: the bound's channel.
  SwizzleOrMaskInfo map(kIdentitySwizzle);
  if (Is(b, O::IrInt2F)) {
    map = b->GetOperand(1)->swizzle;
    const HwLimits* t = compiler->target;
    const OpTableRow* rows = const_cast<HwLimits*>(t)->GetOpTable();
    if (rows != nullptr && const_cast<HwLimits*>(t)->TableSize() >= 246 && (rows[245].flags & 0x4) != 0) {
      int first = kAnyChannel;
      for (int c = 0; c < 4 && first == kAnyChannel; ++c)
        if (map[c] != kAnyChannel) first = map[c];
      for (int c = 0; c < 4; ++c)
        if (map[c] == kAnyChannel) map.Set(c, first);
    }
    b = b->GetParm(1);
    boundConverted = 1;
    if (b == nullptr) return false;
  }
  const int e1 = SwizzleAt(e, 1, counterChannel);
  const int sb = SwizzleAt(s, boundOperand, e1);
  const int channel = sb >= 0 && sb <= 3 ? map[sb] : kAnyChannel;
  if (channel < 0 || channel > 3) return false;
  boundChannel = static_cast<uint8_t>(channel);

  // Step 4: a literal bound.
  const bool literal = LiteralDefines(b, channel);
  const uint32_t bits = literal ? GetKonst(b, channel).value : 0;
  const bool floatBits = literal && GetKonst(b, channel).kind == kKonstFloat;
  // Float bounds are read as floats where the compare reads floats: a float
  // counter, or an integer counter converted by IrInt2F.
  const bool readsFloat = counterType == 2 || counterConverted;
  if (literal) boundKnown = !(readsFloat && std::isnan(AsFloat(bits)));
  const bool both = boundKnown && startKnown;

  // Step 5.
  if (Uses(s, cfg) != 1 || (counterConverted && Uses(counterSide, cfg) != 1)) extraUseMark = true;

  // Step 6: the relation.
  const bool andForm = Is(s, O::IrAndInt);
  if (andForm) {
    if (!both || step != 1) return false;
    relation = OpTables::RelOpGreaterEqual;
  } else {
    relation = GetRelOp(s);
    // A set whose relation is not known gives no count: its test would read
    // as constant and could make a running loop one that never runs.
    if (relation == OpTables::RelOpNone) return false;
  }
  relationFromSet = true;

  // Step 7: without a known bound and start the test's sense is fixed.
  if (!andForm && !both) {
    if (boundPosition == 2) breakOnElse = true;
    if (relation != 0 && relation != (breakOnElse ? 3 : 2)) return false;
  }

  // Step 8: the bound's value.
  if (!IsLiteralLoad(b)) {
    if (compiler->OptFlagIsOn(85) && Is(b, O::IrCbLoad)) {
      uint32_t t = OperandRegType(b, 2);
      if (t == OpTables::kRegENC || t == OpTables::kRegK) compiler->target->ConvertCBLoadToCKRead(s, b, cfg);
    }
    return false;
  }
  if (literal) {
    if (counterType == 1 && !counterConverted) {
      // An integer compare reads the literal's bits as an integer.
      bound = static_cast<int32_t>(bits);
      boundFloat = static_cast<float>(bound);
      if (andForm && bound != 0 && !std::has_single_bit(static_cast<uint32_t>(bound))) return false;
      // (i & b) != 0 reads as i >= b only while the counter climbs by 1 from
      // a start in [0, b] towards a power of two b: from a start above b the
      // bit clears again, and with b = 0 it is never set.
      if (andForm && (bound <= 0 || static_cast<int32_t>(startValue) < 0 ||
                      static_cast<int32_t>(startValue) > bound))
        return false;
    } else {
      float f = floatBits ? AsFloat(bits) : static_cast<float>(static_cast<int32_t>(bits));
      if (std::isnan(f)) {
        boundKnown = false;
        boundRegister = b->operands[0].regNum;
      } else {
        if (f == 0.0f) f = 0.0f;
        boundFloat = f;
        const float t = std::trunc(f);
        if (f != t && relation == 0) return false;
        // The integer form of the bound, kept for the record; the count is
        // evaluated against the float value itself.
        const double clamped = std::fmax(std::fmin(static_cast<double>(t), 2147483647.0), -2147483648.0);
        bound = static_cast<int32_t>(clamped);
        if (f > t && bound < INT32_MAX) ++bound;
      }
    }
  } else {
    if (relation == 0) return false;
    boundKnown = false;
    boundRegister = b->operands[0].regNum;
  }

  // Step 9: the sides.
  const int r = GetRelOp(e);
  if (r == 0 || r == 6) {
    equalityMark = true;
  } else if (r == 1 || r == 7) {
    equalityMark = false;
  } else {
    return false;
  }
  Block* exitSide = nullptr;
  if (boundKnown && startKnown) {
    Block* els = h->elseBlock;
    Block* first = els != nullptr && els->NumSuccessors() >= 1 ? els->GetSuccessor(0) : nullptr;
    if (first != nullptr && first->IsBreak()) {
      breakOnElse = true;
      exitSide = els;
    } else {
      breakOnElse = false;
      exitSide = h->thenBlock;
    }
  } else {
    if (r == 1 || r == 7) breakOnElse = !breakOnElse;
    exitSide = breakOnElse ? h->elseBlock : h->thenBlock;
  }

  // Step 10: the exit side is empty and breaks.
  if (exitSide == nullptr || exitSide->entryInst->next != exitSide->exitInst || exitSide->NumSuccessors() < 1)
    return false;
  Block* br = exitSide->GetSuccessor(0);
  if (br == nullptr || !br->IsBreak()) return false;
  breakBlock = br;
  exitTest = h;
  // The first test sees start + step only when it reads the increment: an
  // increment that merely stands before the test (a post-increment in the
  // condition, `i++ < n`) leaves the test reading the counter the pass
  // began with. The increment reaches the compare only where its block
  // dominates the test, so where it stands needs no walk of its own.
  incrementFirst = readsIncrement;
  return true;
}

// ------------------------------------------------------------------ trip count

bool IDV::TestAtInt(int64_t v) const {
  if (counterConverted) return TestAtFloat(static_cast<float>(static_cast<int32_t>(v)));
  const int64_t b = bound;
  bool outcome = boundPosition == 2 ? Relate<int64_t>(relation, v, b) : Relate<int64_t>(relation, b, v);
  return relationFromSet ? outcome != equalityMark : outcome;
}

bool IDV::TestAtFloat(float f) const {
  int r = relation;
  // A compare of two operands offers fewer relations than one of a set.
  if (twoOperandTest && r != 0 && r != 1 && r != 3 && r != 4) r = 8;
  if (!twoOperandTest && r > 5) r = 8;
  const float b = boundFloat;
  bool outcome = boundPosition == 2 ? Relate<float>(r, f, b) : Relate<float>(r, b, f);
  return relationFromSet ? outcome != equalityMark : outcome;
}

int IDV::ComputeIters(bool breakOnElse) const {
  if (counterType == 1) {
    const int64_t s = static_cast<int32_t>(startValue);
    const int64_t d = static_cast<int32_t>(step);
    int64_t v = incrementFirst ? s + d : s;
    for (int n = 0; n <= kIdvSearchLimit; ++n, v += d) {
      if (v < INT32_MIN || v > INT32_MAX) return -1;
      if (TestAtInt(v) != breakOnElse) return n;
    }
    return -1;
  }
  if (counterType == 2) {
    const float d = AsFloat(step);
    float v = AsFloat(startValue);
    if (incrementFirst) v += d;
    for (int n = 0; n <= kIdvSearchLimit; ++n, v += d) {
      if (TestAtFloat(v) != breakOnElse) return n;
    }
    return -1;
  }
  return 0;
}
