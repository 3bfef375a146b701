// Multiply-add a * b + c: a zero factor leaves c, a zero addend a
// multiplication, a factor of plus or minus one an addition, and two known
// factors whose product a constant register already holds an addition of
// that register. Also the two rebuilds that split a multiply-add in two.
#include "backend/ir/block.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opt/fold/fold.h"
#include "backend/opt/fold/rule_support.h"

using namespace rules;

namespace {

SwizzleOrMaskInfo WrittenSwizzle(const IRInst* i) {
  SwizzleOrMaskInfo s;
  for (int c = 0; c < 4; ++c) s.Set(c, Written(i, c) ? c : kAnyChannel);
  return s;
}

// The instruction's multiplication opcode for a multiply-add.
O::Op MulOf(const IRInst* i) {
  return i->opInfo->opcode == static_cast<uint32_t>(O::IrMulAddIEEE) ? O::IrMulIEEE : O::IrMulFloat;
}

// Finds a constant register holding the products as they are, else negated;
// the definition, with the swizzle the target chose and whether it holds the
// negation.
IRInst* FindProducts(CurrentValue* cv, NumberRep* products, SwizzleOrMaskInfo want, SwizzleOrMaskInfo* swizzle,
                     bool* negated) {
  CFG* cfg = cv->compiler->currentCfg;
  HwLimits* target = cv->compiler->target;
  *swizzle = want;
  *negated = false;
  if (IRInst* l = target->GetConstant(cfg, products, *swizzle)) return l;
  NumberRep flipped[4];
  for (int c = 0; c < 4; ++c) {
    flipped[c].u = products[c].u == kNoNumber ? kNoNumber : products[c].u ^ kSign;
  }
  *swizzle = want;
  *negated = true;
  return target->GetConstant(cfg, flipped, *swizzle);
}

float Multiply(uint32_t a, uint32_t b) {
  NumberRep x, y;
  x.u = a;
  y.u = b;
  return x.f * y.f;
}

// A new instruction of op after inst, writing inst's destination with its
// write mask, partial-write input and (when asked) its result modifiers.
IRInst* NewAfter(CurrentValue* cv, O::Op op) {
  Compiler* c = cv->compiler;
  IRInst* inst = cv->inst;
  IRInst* n = new (c->MakeAp(Compiler::kIRArena)) IRInst(op, c);
  if (VRegInfo* dest = inst->operands[0].reg) n->SetOperandWithVReg(0, dest);
  n->operands[0].regNum = inst->operands[0].regNum;
  n->operands[0].regType = inst->operands[0].regType;
  n->operands[0].swizzle = inst->operands[0].swizzle;
  return n;
}

void LinkAfter(CurrentValue* cv, IRInst* n, VRegInfo* dest, bool partialWrite) {
  IRInst* inst = cv->inst;
  if (partialWrite && dest != nullptr) {
    n->AddAnInput(dest, cv->compiler);
    n->flags |= kInstPartialWrite;
  }
  n->block = inst->block;
  n->InsertAfter(inst);
  n->flags |= kInstAlive;
  if (CFG* cfg = cv->compiler->currentCfg) cfg->BuildUsesAndDefs(*n);
}

// Operand k of n copies operand j of from (register, name, type, swizzle
// and modifiers).
void CopySource(IRInst* n, int k, const IRInst::Operand& from) {
  if (from.reg != nullptr) n->SetOperandWithVReg(k, from.reg);
  IRInst::Operand* o = n->GetOperand(k);
  o->regNum = from.regNum;
  o->regType = from.regType;
  o->swizzle = from.swizzle;
  o->CopyFlag(kOperandNegate, (from.flags & kOperandNegate) != 0);
  o->CopyFlag(kOperandAbs, (from.flags & kOperandAbs) != 0);
}

// The instruction now writes a fresh temporary (written channels as before)
// and the returned register is the temporary.
VRegInfo* RetargetToTemporary(CurrentValue* cv) {
  IRInst* inst = cv->inst;
  VRegInfo* temp = NewInternalTemp(cv->compiler->currentCfg);
  VRegInfo* dest = inst->operands[0].reg;
  const SwizzleOrMaskInfo mask = inst->operands[0].swizzle;
  inst->SetOperandWithVReg(0, temp);
  inst->operands[0].swizzle = mask;
  inst->flags &= ~kInstFinalRegister;
  if (dest != nullptr) dest->RemoveDef(inst);
  temp->BumpDefs(inst);
  return temp;
}

}  // namespace

bool CurrentValue::MadZeroToMov() {
  static constexpr uint32_t kZeros[2] = {kPosZero, kNegZero};
  for (int i = 1; i <= 2; ++i) {
    for (uint32_t z : kZeros) {
      if (!AllWrittenAre(this, i, z)) continue;
      ConvertToMov(3);
      UpdateRHS();
      return true;
    }
  }
  return false;
}

bool CurrentValue::MadZeroToMovS(int c) {
  uint32_t z = 0;
  if (!KnownZeroAt(this, 1, c, &z) && !KnownZeroAt(this, 2, c, &z)) return false;
  return ChannelIsOperand(this, 3, c);
}

bool CurrentValue::MadIdentityToMul() {
  if (!AllWrittenAre(this, 3, kPosZero) && !AllWrittenAre(this, 3, kNegZero)) return false;
  ConvertToBinary(MulOf(inst), 1, 2);
  UpdateRHS();
  return true;
}

bool CurrentValue::MadIdentityToMulS(int c) {
  uint32_t z = 0;
  if (!SplitAllowed(compiler) || !KnownZeroAt(this, 3, c, &z)) return false;
  SplitScalarFromVector(c);
  ConvertToBinary(MulOf(inst), 1, 2);
  UpdateRHS();
  return true;
}

bool CurrentValue::MadIdentityToAdd() {
  struct Alternative {
    int constant;
    uint32_t bits;
  };
  static constexpr Alternative kOrder[4] = {{1, kOne}, {2, kOne}, {1, kMinusOne}, {2, kMinusOne}};
  for (const Alternative& a : kOrder) {
    if (!AllWrittenAre(this, a.constant, a.bits)) continue;
    // Multiplying by plus or minus one is exact: a plain add also for the
    // IEEE opcode.
    ConvertToBinary(O::IrAddFloat, 3 - a.constant, 3);
    if (a.bits == kMinusOne) ToggleSourceNegate(inst);
    UpdateRHS();
    return true;
  }
  return false;
}

bool CurrentValue::MadIdentityToAddS(int c) {
  if (!SplitAllowed(compiler)) return false;
  for (int k = 1; k <= 2; ++k) {
    uint32_t bits = 0;
    if (!KnownAt(this, k, c, &bits) || (bits != kOne && bits != kMinusOne)) continue;
    SplitScalarFromVector(c);
    ConvertToBinary(O::IrAddFloat, 3 - k, 3);
    if (bits == kMinusOne) ToggleSourceNegate(inst);
    UpdateRHS();
    return true;
  }
  return false;
}

bool CurrentValue::MadToAdd() {
  NumberRep products[4];
  bool any = false;
  for (int c = 0; c < 4; ++c) {
    products[c].u = kNoNumber;
    if (!Written(inst, c)) continue;
    uint32_t a = 0, b = 0;
    if (!KnownAt(this, 1, c, &a) || !KnownAt(this, 2, c, &b)) return false;
    products[c].f = Multiply(a, b);
    any = true;
  }
  if (!any) return false;
  SwizzleOrMaskInfo swizzle;
  bool negated = false;
  IRInst* l = FindProducts(this, products, WrittenSwizzle(inst), &swizzle, &negated);
  if (l == nullptr) return false;
  ConvertMadToAdd(l, swizzle, negated);
  UpdateRHS();
  return true;
}

bool CurrentValue::MadToAddS(int c) {
  if (!SplitAllowed(compiler)) return false;
  uint32_t a = 0, b = 0;
  if (!KnownAt(this, 1, c, &a) || !KnownAt(this, 2, c, &b)) return false;
  NumberRep products[4];
  for (NumberRep& p : products) p.u = kNoNumber;
  products[c].f = Multiply(a, b);
  SwizzleOrMaskInfo want(kAnyChannel, kAnyChannel, kAnyChannel, kAnyChannel);
  want.Set(c, c);
  SwizzleOrMaskInfo swizzle;
  bool negated = false;
  IRInst* l = FindProducts(this, products, want, &swizzle, &negated);
  if (l == nullptr) return false;
  SplitScalarFromVector(c);
  ConvertMadToAdd(l, swizzle, negated);
  UpdateRHS();
  return true;
}

void CurrentValue::ConvertMadToAdd(IRInst* l, SwizzleOrMaskInfo const& swizzle, bool negate) {
  const bool pw = (inst->flags & kInstPartialWrite) != 0;
  IRInst* pwDefinition = pw ? Definition(inst->numInputs) : nullptr;
  EnsureConstantValue(l, compiler, false);
  ConvertToBinary(O::IrAddFloat, 1, 3, false);
  IRInst::Operand* o = inst->GetOperand(1);
  VRegInfo* r = l->operands[0].reg;
  o->reg = r;
  o->regNum = l->operands[0].regNum;
  o->regType = l->operands[0].regType;
  o->parm = nullptr;
  o->swizzle = swizzle;
  o->CopyFlag(kOperandNegate, negate);
  o->CopyFlag(kOperandAbs, false);
  SetDefinition(this, 1, l);
  SetDefinition(this, 3, pwDefinition);
  if (r != nullptr) r->BumpUses(1, inst);
}

// The multiply-add becomes head + addend: an add after it takes the
// destination, the clamp and the result shift, and reads the head's result
// (now in a temporary) and the addend; rewriteHead turns the multiply-add
// into the head.
template <typename RewriteHead>
static bool SplitOffTheAddend(CurrentValue* cv, RewriteHead rewriteHead) {
  IRInst* inst = cv->inst;
  VRegInfo* dest = inst->operands[0].reg;
  const bool pw = (inst->flags & kInstPartialWrite) != 0;
  const IRInst::Operand addend = *inst->GetOperand(3);
  IRInst* add = NewAfter(cv, O::IrAddFloat);
  add->clamp = inst->clamp;
  add->resultShift = inst->resultShift;

  VRegInfo* temp = RetargetToTemporary(cv);
  inst->clamp = false;
  rewriteHead();

  add->SetOperandWithVReg(1, temp);
  add->GetOperand(1)->swizzle = WrittenSwizzle(inst);
  CopySource(add, 2, addend);
  LinkAfter(cv, add, dest, pw);
  cv->UpdateRHS();
  return true;
}

bool CurrentValue::MadNToMovWithShiftAndAdd() {
  int k = 0;
  uint32_t bits = 0;
  int exponent = 0;
  for (int i = 1; i <= 2 && k == 0; ++i) {
    bool any = false;
    uint32_t shared = 0;
    bool same = true;
    for (int c = 0; c < 4 && same; ++c) {
      if (!Written(inst, c)) continue;
      uint32_t b = 0;
      same = KnownAt(this, i, c, &b) && (!any || b == shared);
      shared = b;
      any = true;
    }
    int e = 0;
    const bool nan = (shared & 0x7F800000u) == 0x7F800000u && (shared & 0x007FFFFFu) != 0;
    if (!any || !same || nan || !PowerOfTwoExponent(shared, &e) || !ShiftIsLegal(this, e)) continue;
    k = i;
    bits = shared;
    exponent = e;
  }
  if (k == 0) return false;

  return SplitOffTheAddend(this, [&] {
    ConvertToMovWithShift(3 - k, exponent);
    if ((bits & kSign) != 0) ToggleSourceNegate(inst);
  });
}

bool CurrentValue::ConvertMadToMulAndAdd() {
  return SplitOffTheAddend(this, [&] {
    inst->resultShift = 0;
    ConvertToBinary(O::IrMulFloat, 1, 2);
  });
}
