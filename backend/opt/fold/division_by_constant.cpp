// Integer division, unsigned modulo and low multiplies by known constants:
// moves, shifts, ANDs, and multiply-high sequences with a magic number
// (division by invariant integers using multiplication).
#include "backend/ir/block.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opt/fold/fold.h"
#include "backend/opt/fold/rule_support.h"

using namespace rules;

namespace {

constexpr int kFlagDivideByConstant = 19;
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

// The one known second-source value of every written channel; false when
// the channels differ, nothing is written or the value is not known.
bool CommonConstant(CurrentValue* cv, uint32_t* value) {
  // Zero stands for no written channel met yet. Known constants carry negative value numbers, so
  // the sign test after the loop refuses both a mask that writes nothing and a value that is not
  // constant.
  int32_t shared = 0;
  for (int c = 0; c < 4; ++c) {
    if (!Written(cv->inst, c)) continue;
    const int32_t vn = cv->OperandValueNumber(2, c);
    if (shared == 0) shared = vn;
    else if (vn != shared) return false;
  }
  if (shared >= 0) return false;
  const NumberRep n = cv->KnownValueOf(shared);
  if (n.u == kNoNumber) return false;
  *value = n.u;
  return true;
}

bool DivideFlagOn(CurrentValue* cv) { return cv->compiler->OptFlagIsOn(kFlagDivideByConstant); }

// Temporaries are written under the instruction's own mask, so each written channel is read back
// from the same channel and the rest stay kAnyChannel: mask (0, 1, 0, 1) gives the read x, any, z,
// any.
SwizzleOrMaskInfo IdentityRead(SwizzleOrMaskInfo mask) {
  SwizzleOrMaskInfo s;
  for (int c = 0; c < 4; ++c) s.Set(c, mask[c] != 1 ? c : kAnyChannel);
  return s;
}

VRegInfo* Temp(CurrentValue* cv) { return NewInternalTemp(cv->compiler->currentCfg); }

void SetDestination(IRInst* i, VRegInfo* r, SwizzleOrMaskInfo mask) {
  i->SetOperandWithVReg(0, r);
  i->operands[0].regNum = r->GetEffectiveName();
  i->operands[0].regType = static_cast<uint32_t>(r->type);
  if (r->IsAddrIndexedSet() || r->IsLoopIndexedSet()) i->destRelOffset = static_cast<uint32_t>(r->GetRelAddrOffset());
  i->operands[0].swizzle = mask;
}

void SetSource(IRInst* i, int k, VRegInfo* r, SwizzleOrMaskInfo swizzle, uint32_t flags = 0) {
  i->SetOperandWithVReg(k, r);
  IRInst::Operand* o = i->GetOperand(k);
  o->regNum = r->GetEffectiveName();
  o->regType = static_cast<uint32_t>(r->type);
  o->swizzle = swizzle;
  // Replaces just the negate and absolute-value bits. The default of zero suits a temporary, whose
  // computation already applied the modifiers of x.
  o->flags = (o->flags & ~(kOperandNegate | kOperandAbs)) | flags;
}

// Callers pass the instruction they linked last as after, which keeps a sequence in the order it
// computes. Uses and definitions are built last, once the operands, block and position are in
// place.
void LinkAfter(CurrentValue* cv, IRInst* after, IRInst* n) {
  n->block = after->block;
  n->InsertAfter(after);
  n->flags |= kInstAlive;
  if (CFG* cfg = cv->compiler->currentCfg) cfg->BuildUsesAndDefs(*n);
}

// One instruction per written channel: dest.c = op(src.s(c), value); from the
// second on each takes dest as its partial-write input. The last one made,
// or after when the mask writes nothing.
IRInst* InsertScalarInstSrc2Const(CurrentValue* cv, IRInst* after, O::Op op, VRegInfo* dest, SwizzleOrMaskInfo mask,
                                  VRegInfo* src, SwizzleOrMaskInfo srcSwizzle, uint32_t value,
                                  uint32_t srcFlags = 0) {
  Compiler* c = cv->compiler;
  IRInst* last = after;
  bool first = true;
  for (int ch = 0; ch < 4; ++ch) {
    if (mask[ch] == 1) continue;
    IRInst* i = new (c->MakeAp(Compiler::kIRArena)) IRInst(op, c);
    SetDestination(i, dest, ScalarMask[ch]);
    const int s = srcSwizzle[ch];
    // A swizzle entry outside 0 to 3 falls back to x, so that the table index stays in range.
    SetSource(i, 1, src, ScalarSwizzle[s >= 0 && s < 4 ? s : 0], srcFlags);
    NumberRep v[4];
    for (NumberRep& n : v) n.u = value;
    SetLiteralArg(i, 2, v, true, c);
    // The first instruction has no earlier value to merge, so channels outside mask are not
    // carried over from dest. A caller that must preserve them passes a temporary and merges
    // afterwards.
    if (!first) {
      i->AddAnInput(dest, c);
      i->flags |= kInstPartialWrite;
    }
    first = false;
    LinkAfter(cv, last, i);
    last = i;
  }
  return last;
}

// A vector instruction dest = op(a, b) over mask after `after`.
IRInst* InsertVector(CurrentValue* cv, IRInst* after, O::Op op, VRegInfo* dest, SwizzleOrMaskInfo mask, VRegInfo* a,
                     SwizzleOrMaskInfo sa, uint32_t fa, VRegInfo* b, SwizzleOrMaskInfo sb) {
  Compiler* c = cv->compiler;
  IRInst* i = new (c->MakeAp(Compiler::kIRArena)) IRInst(op, c);
  SetDestination(i, dest, mask);
  SetSource(i, 1, a, sa, fa);
  SetSource(i, 2, b, sb);
  LinkAfter(cv, after, i);
  return i;
}

// Counts the factors of two: 12 gives 2, and 12 >> 2 is its odd part 3. Zero gives 32, the bound
// being tested before the shift.
int TrailingZeros(uint32_t v) {
  int n = 0;
  while (n < 32 && (v & (1u << n)) == 0) ++n;
  return n;
}

}  // namespace

// The smallest l with 2^l >= v: 5 and 8 both give 3, and a value above 0x80000000 gives 32, hence
// the 64-bit power. Zero and one both give 0, so a caller has to tell zero apart itself.
unsigned GetCeilingLog2(unsigned int v) {
  if (v <= 1) return 0;
  unsigned l = 0;
  while (l < 32 && (uint64_t{1} << l) < v) ++l;
  return l;
}

// Finds m and shPost so that (x * m) >> (32 + shPost) equals x / d for every x below 2^prec. d
// must not be zero, and for a power of two only l and isPowerOfTwo are set. With d = 10 and prec =
// 32, l is 4 and gap is 6; low and high start at 6871947673 and 6871947675, one halving gives
// 3435973836 and 3435973837, and another would make them equal, so m is 3435973837 and shPost is
// 3.
void ChooseMultiplier(unsigned int d, unsigned int prec, unsigned long long& m, unsigned int& shPost, unsigned int& l,
                      bool& isPowerOfTwo) {
  l = GetCeilingLog2(d);
  isPowerOfTwo = (uint64_t{1} << l) == d;
  if (isPowerOfTwo) return;
  shPost = l;
  // 2^l - d in 32 bits, so that l = 32 does not overflow the shift by 32.
  const uint64_t gap = static_cast<uint32_t>((uint64_t{1} << l) - d);
  const uint64_t two32 = uint64_t{1} << 32;
  // Equals 2^(32 + l) / d with 2^32 taken out of the quotient, since 2^l is gap + d. The undivided
  // power would not fit in 64 bits when l is 32.
  uint64_t low = (two32 * gap) / d + two32;
  uint64_t high = (two32 * gap + (uint64_t{1} << (32 + l - prec))) / d + two32;
  // Multipliers above low and up to high give the exact quotient, so both are halved while they
  // still differ, each halving saving one bit of the final shift. m may still need 33 bits, as for
  // d = 7, and the caller must check for that.
  while (shPost > 0 && low / 2 < high / 2) {
    low /= 2;
    high /= 2;
    --shPost;
  }
  m = high;
}

// Takes the divisors that need no real division: 1 gives x, 0 gives all ones, and -1, for signed
// division only, gives 0 - x. Unsigned 0xFFFFFFFF is an ordinary large divisor and is refused.
bool CurrentValue::IntegerDivToMov(bool isSigned) {
  uint32_t v = 0;
  if (!CommonConstant(this, &v)) return false;
  if (v != 0 && v != 1 && !(isSigned && v == kAllOnes)) return false;
  if (!DivideFlagOn(this)) return false;
  if (v == 1) {
    ConvertToMov(1);
  } else if (v == 0) {
    NumberRep ones[4];
    for (NumberRep& n : ones) n.u = kAllOnes;
    ConvertToMov(ones);
  } else {
    // 0 - x.
    IRInst::Operand* a = inst->GetOperand(1);
    // x moves to source 2 with its swizzle, modifiers and definition before the zero literal
    // overwrites source 1; in the other order x would be lost.
    IRInst::Operand* b = inst->GetOperand(2);
    b->reg = a->reg;
    b->regNum = a->regNum;
    b->regType = a->regType;
    b->swizzle = a->swizzle;
    b->flags = a->flags;
    b->parm = a->parm;
    SetDefinition(this, 2, Definition(1));
    NumberRep zeros[4];
    for (NumberRep& n : zeros) n.u = 0;
    SetDefinition(this, 1, SetLiteralArg(this, 1, zeros, true));
    inst->GetOperand(1)->flags &= ~(kOperandNegate | kOperandAbs);
    inst->opInfo = compiler->Lookup(O::IrSubInt);
  }
  UpdateRHS();
  return true;
}

// Serves vectors whose divisors differ: (1, 7, 9, 5) has no common constant, yet its x channel
// alone can become a move. The value is tested before the split, because the split already changes
// the instruction.
bool CurrentValue::IntegerDivToMovS(int c, bool isSigned) {
  if (!DivideFlagOn(this)) return false;
  const int32_t vn = OperandValueNumber(2, c);
  if (vn >= 0) return false;
  const uint32_t v = KnownValueOf(vn).u;
  if (v != 0 && v != 1 && !(isSigned && v == kAllOnes)) return false;
  SplitScalarFromVector(c);
  IntegerDivToMov(isSigned);
  return true;
}

// Leaves the division in place and builds the quotient in new instructions after it. The refusals
// all come before the first insertion, and a zero divisor must be among them because
// ChooseMultiplier divides by d.
bool CurrentValue::IntegerDivToMulAndShift(bool isSigned, bool skipPowerOfTwo) {
  uint32_t d = 0;
  if (!CommonConstant(this, &d) || !DivideFlagOn(this) || d == 0) return false;
  const unsigned l = GetCeilingLog2(d);
  const bool power = (uint64_t{1} << l) == d;
  if (power && skipPowerOfTwo) return false;
  // A signed divisor 0x80000000 is -2^31, not a power of two.
  if (isSigned && d == 0x80000000u) return false;
  if (!power && isSigned) return false;

  const SwizzleOrMaskInfo mask = inst->operands[0].swizzle;
  const SwizzleOrMaskInfo read = IdentityRead(mask);
  const IRInst::Operand x = *inst->GetOperand(1);
  VRegInfo* xr = x.reg;
  if (xr == nullptr) return false;
  const uint32_t xf = x.flags & (kOperandNegate | kOperandAbs);
  const bool pw = (inst->flags & kInstPartialWrite) != 0;
  // The first instruction of a sequence does not merge old channels, so a partial write computes
  // into a temporary and a move at the end does the merging.
  VRegInfo* dest = pw ? Temp(this) : inst->operands[0].reg;
  if (dest == nullptr) return false;
  IRInst* last = inst;

  if (power) {
    // A signed divisor of 1 also takes the plain shift, by 0. The rounding sequence would need a
    // logical shift by 32 - l = 32, beyond the 0 to 31 range of a 32-bit shift.
    if (!isSigned || l == 0) {
      last = InsertScalarInstSrc2Const(this, last, isSigned ? O::IrAshrInt : O::IrLshrInt, dest, mask, xr, x.swizzle,
                                       l, xf);
    } else {
      // Rounds toward zero as the division does: a negative dividend gets
      // 2^l - 1 added before the arithmetic shift.
      VRegInfo* t = Temp(this);
      VRegInfo* u = Temp(this);
      VRegInfo* v = Temp(this);
      // For x = -7 and d = 4, l is 2: t is all ones, u is t >> 30 = 3, v is -4, and -4 >> 2 gives
      // -1. A non-negative x makes t and u zero and is shifted unchanged.
      last = InsertScalarInstSrc2Const(this, last, O::IrAshrInt, t, mask, xr, x.swizzle, 31, xf);
      last = InsertScalarInstSrc2Const(this, last, O::IrLshrInt, u, mask, t, read, 32 - l);
      last = InsertVector(this, last, O::IrAddInt, v, mask, xr, x.swizzle, xf, u, read);
      last = InsertScalarInstSrc2Const(this, last, O::IrAshrInt, dest, mask, v, read, l);
    }
  } else {
    unsigned long long m = 0;
    unsigned shPost = 0, ll = 0;
    bool p2 = false;
    ChooseMultiplier(d, 32, m, shPost, ll, p2);
    const unsigned long long two32 = 1ull << 32;
    VRegInfo* src = xr;
    SwizzleOrMaskInfo srcSwizzle = x.swizzle;
    uint32_t srcFlags = xf;
    if (m >= two32 && (d & 1u) != 0) {
      // Add-back form.
      const uint32_t mPrime = static_cast<uint32_t>(m - two32);
      VRegInfo* t1 = Temp(this);
      VRegInfo* t2 = Temp(this);
      VRegInfo* t3 = Temp(this);
      last = InsertScalarInstSrc2Const(this, last, O::IrMulHiUInt, t1, mask, src, srcSwizzle, mPrime, srcFlags);
      // x + t1 may need 33 bits, so half of x - t1 is added to t1 instead, which gives (x + t1) /
      // 2 and leaves a shift of l - 1. For d = 7, mPrime is 613566757, and x = 100 gives t1 = 14,
      // t2 = 86, t3 = 43, then 57, and 57 >> 2 = 14.
      last = InsertVector(this, last, O::IrSubInt, t2, mask, src, srcSwizzle, srcFlags, t1, read);
      last = InsertScalarInstSrc2Const(this, last, O::IrLshrInt, t3, mask, t2, read, 1);
      last = InsertVector(this, last, O::IrAddInt, t3, mask, t3, read, 0, t1, read);
      last = InsertScalarInstSrc2Const(this, last, O::IrLshrInt, dest, mask, t3, read, l - 1);
    } else {
      if (m >= two32) {
        // Even divisor: divide by its odd part after a pre-shift.
        const int e = TrailingZeros(d);
        const uint32_t odd = d >> e;
        // The shifted dividend has only 32 - e significant bits, and the lower precision yields a
        // multiplier that fits in 32 bits. For d = 14, odd is 7, m is 2454267027 and shPost is 2;
        // x = 100 becomes 50, then 28, then 7.
        ChooseMultiplier(odd, 32 - static_cast<unsigned>(e), m, shPost, ll, p2);
        VRegInfo* pre = Temp(this);
        last = InsertScalarInstSrc2Const(this, last, O::IrLshrInt, pre, mask, src, srcSwizzle,
                                         static_cast<uint32_t>(e), srcFlags);
        // The pre-shift has already applied the swizzle and modifiers of x, so the multiply reads
        // its result plainly.
        src = pre;
        srcSwizzle = read;
        srcFlags = 0;
      }
      const uint32_t m32 = static_cast<uint32_t>(m);
      // With no shift left, the high half of the product is the quotient itself, as for d = 641,
      // where m ends at 6700417.
      if (shPost == 0) {
        last = InsertScalarInstSrc2Const(this, last, O::IrMulHiUInt, dest, mask, src, srcSwizzle, m32, srcFlags);
      } else {
        VRegInfo* t = Temp(this);
        last = InsertScalarInstSrc2Const(this, last, O::IrMulHiUInt, t, mask, src, srcSwizzle, m32, srcFlags);
        last = InsertScalarInstSrc2Const(this, last, O::IrLshrInt, dest, mask, t, read, shPost);
      }
    }
  }

  // The division itself writes nothing any more.
  inst->operands[0].swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);
  if (pw) {
    // A partial write keeps the old destination value as its last input. The move takes it over,
    // so unwritten channels keep their contents.
    const IRInst::Operand old = *inst->GetOperand(inst->numInputs);
    IRInst* mov = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(O::IrMovFloat, compiler);
    SetDestination(mov, inst->operands[0].reg, mask);
    SetSource(mov, 1, dest, read);
    if (old.reg != nullptr) {
      mov->AddAnInput(old.reg, compiler);
      mov->GetOperand(mov->numInputs)->swizzle = old.swizzle;
    }
    mov->flags |= kInstPartialWrite;
    LinkAfter(this, last, mov);
  }
  UpdateRHS();
  return true;
}

bool CurrentValue::UModToMov() {
  uint32_t v = 0;
  if (!CommonConstant(this, &v) || (v != 0 && v != 1) || !DivideFlagOn(this)) return false;
  NumberRep r[4];
  // x % 1 is 0 for every x; a zero divisor gives all ones, as it does in IntegerDivToMov.
  for (NumberRep& n : r) n.u = v == 1 ? 0u : kAllOnes;
  ConvertToMov(r);
  UpdateRHS();
  return true;
}

bool CurrentValue::UModToMovS(int c) {
  if (!DivideFlagOn(this)) return false;
  const int32_t vn = OperandValueNumber(2, c);
  if (vn >= 0) return false;
  const uint32_t v = KnownValueOf(vn).u;
  if (v != 0 && v != 1) return false;
  SplitScalarFromVector(c);
  UModToMov();
  return true;
}

namespace {

// The in-place rewrite into op(x, literal) keeping a partial-write input.
void RewriteWithLiteral(CurrentValue* cv, O::Op op, uint32_t literal) {
  IRInst* inst = cv->inst;
  const bool pw = (inst->flags & kInstPartialWrite) != 0 && inst->numInputs > 0;
  IRInst::Operand old{};
  IRInst* oldDef = nullptr;
  if (pw) {
    // Saved before the inputs are cleared, as the old destination value sits last and comes back
    // as input 3.
    old = *inst->GetOperand(inst->numInputs);
    oldDef = cv->Definition(inst->numInputs);
  }
  for (int k = 3; k <= inst->numInputs && k <= 5; ++k) inst->ClearOperand(k);
  inst->numInputs = 2;
  inst->flags &= ~kInstPartialWrite;
  inst->opInfo = cv->compiler->Lookup(op);
  NumberRep v[4];
  for (NumberRep& n : v) n.u = literal;
  SetDefinition(cv, 2, SetLiteralArg(cv, 2, v, true));
  // The literal is final, so modifiers of the operand it replaces must not act on it.
  inst->GetOperand(2)->flags &= ~(kOperandNegate | kOperandAbs);
  if (pw && old.reg != nullptr) {
    inst->AddAnInput(old.reg, cv->compiler);
    inst->GetOperand(3)->swizzle = old.swizzle;
    if (old.reg->uses != nullptr) old.reg->BumpUses(3, inst);
    SetDefinition(cv, 3, oldDef);
    inst->flags |= kInstPartialWrite;
  } else {
    SetDefinition(cv, 3, nullptr);
  }
  cv->UpdateRHS();
}

}  // namespace

// For a power of two the remainder is the low bits: x % 8 becomes x & 7, so 29 gives 5.
bool CurrentValue::UModToAndInt() {
  uint32_t v = 0;
  if (!DivideFlagOn(this) || !CommonConstant(this, &v) || (v & (v - 1)) != 0) return false;
  RewriteWithLiteral(this, O::IrAndInt, v - 1);
  return true;
}

bool CurrentValue::UModToAndIntS(int c) {
  if (!DivideFlagOn(this)) return false;
  const int32_t vn = OperandValueNumber(2, c);
  if (vn >= 0) return false;
  const uint32_t v = KnownValueOf(vn).u;
  if (v == kNoNumber || (v & (v - 1)) != 0) return false;
  SplitScalarFromVector(c);
  UModToAndInt();
  return true;
}

// Only the low 32 bits of the product are wanted, so x * 8 becomes x << 3 whatever the sign of x.
// Zero would pass the single-bit test and is refused separately.
bool CurrentValue::MulLoToLShift() {
  uint32_t v = 0;
  if (!CommonConstant(this, &v) || v == 0 || (v & (v - 1)) != 0) return false;
  RewriteWithLiteral(this, O::IrLshlInt, GetCeilingLog2(v));
  return true;
}

// Builds x - (x / d) * d: for x = 29 and d = 10 the quotient is 2, the product 20 and the result
// 9. The quotient is an ordinary IrUDivPreVn, which the division rules can then rewrite.
bool CurrentValue::UModToUMulAndUShift() {
  uint32_t d = 0;
  if (!CommonConstant(this, &d) || !DivideFlagOn(this)) return false;
  if (inst->numInputs < 3) return false;
  const SwizzleOrMaskInfo mask = inst->operands[0].swizzle;
  const SwizzleOrMaskInfo read = IdentityRead(mask);
  const IRInst::Operand x = *inst->GetOperand(1);
  if (x.reg == nullptr || inst->operands[0].reg == nullptr) return false;

  // Q = x / d, numbered (and rewritten) after this instruction.
  IRInst* q = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(O::IrUDivPreVn, compiler);
  // q keeps the use list it was constructed with instead of whatever Copy puts there, and starts
  // with no value data because it has not been numbered yet.
  Vector<IRInst*>* ownUses = q->useList;
  q->Copy(inst, compiler);
  q->useList = ownUses;
  q->valueData = nullptr;
  q->opInfo = compiler->Lookup(O::IrUDivPreVn);
  // q writes a fresh temporary, so it needs no old value to merge; that input goes to the
  // subtraction below.
  if ((q->flags & kInstPartialWrite) != 0) {
    q->numInputs = 3;
    q->flags &= ~kInstPartialWrite;
  }
  VRegInfo* qr = Temp(this);
  SetDestination(q, qr, mask);
  // These flags describe the write to the real destination, which q does not make.
  q->flags &= ~(kInstRoot | kInstFinalRegister);
  LinkAfter(this, inst, q);

  VRegInfo* p = Temp(this);
  IRInst* last = InsertScalarInstSrc2Const(this, q, O::IrMulLowUInt, p, mask, qr, read, d);
  IRInst* sub = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(O::IrSubInt, compiler);
  SetDestination(sub, inst->operands[0].reg, mask);
  SetSource(sub, 1, x.reg, x.swizzle, x.flags & (kOperandNegate | kOperandAbs));
  SetSource(sub, 2, p, read);
  // The subtraction writes the original destination, so it is the one that must carry over the
  // channels outside the mask.
  if ((inst->flags & kInstPartialWrite) != 0 && inst->numInputs > 0) {
    const IRInst::Operand old = *inst->GetOperand(inst->numInputs);
    if (old.reg != nullptr) {
      sub->AddAnInput(old.reg, compiler);
      sub->GetOperand(sub->numInputs)->swizzle = old.swizzle;
    }
    sub->flags |= kInstPartialWrite;
  }
  sub->flags2 |= inst->flags2 & 0x100u;
  LinkAfter(this, last, sub);
  UpdateRHS();
  return true;
}
