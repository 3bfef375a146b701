// Dot products with a constant operand: a (scaled) unit vector picks one
// channel of the other operand, a vector of one power of two is a dot
// product with ones and a result shift, and a zero w term leaves a
// three-component product. Terms multiplied by +0.0 are dropped whatever the
// other operand holds, so these are not IEEE-exact.
#include "backend/ir/block.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opt/fold/fold.h"
#include "backend/opt/fold/rule_support.h"

using namespace rules;

namespace {

int Channels(const IRInst* i) { return i->opInfo->opcode == static_cast<uint32_t>(O::IrDot4) ? 4 : 3; }

// An all-ones exponent with a zero mantissa is infinity and does not count: 0x7F800000 is refused,
// 0x7FC00000 accepted.
bool IsNaNBits(uint32_t b) { return (b & 0x7F800000u) == 0x7F800000u && (b & 0x007FFFFFu) != 0; }

// The channel of a (scaled) unit vector in operand k's x, y, z, and the
// shift it needs; -1 when none matches.
int ScaledUnitChannel(CurrentValue* cv, int k, int* shift) {
  uint32_t v[3];
  for (int c = 0; c < 3; ++c) {
    if (!KnownAt(cv, k, c, &v[c])) return -2;  // not all known
  }
  // Both other channels must be exactly +0.0; a -0.0 does not match. For (0, 4.0, 0) and a result
  // shift of 0, the match is channel 1 with shift 2, since the dot product is y * 4.
  for (int i = 0; i < 3; ++i) {
    if (v[(i + 1) % 3] != kPosZero || v[(i + 2) % 3] != kPosZero) continue;
    if (v[i] == kOne) {
      *shift = cv->inst->resultShift;
      return i;
    }
    // Negative values and NaN never match.
    int e = 0;
    if (IsNaNBits(v[i]) || (v[i] & kSign) != 0 || !PowerOfTwoExponent(v[i], &e)) continue;
    // The factor adds to the shift the instruction already has, and only the sum has to be legal.
    const int s = cv->inst->resultShift + e;
    if (!ShiftIsLegal(cv, s)) continue;
    *shift = s;
    return i;
  }
  return -1;
}

}  // namespace

bool CurrentValue::Dp3ToMov() {
  int shift = 0;
  // Operand 2 is tried first and operand 1 after it; other names the one that survives as the
  // source of the move. Either negative answer means no match, and shift is used only after a
  // match.
  int c = ScaledUnitChannel(this, 2, &shift);
  int other = 1;
  if (c < 0) {
    c = ScaledUnitChannel(this, 1, &shift);
    other = 2;
  }
  if (c < 0) return false;
  ConvertToMovBroadcast(other, c, shift);
  UpdateRHS();
  return true;
}

bool CurrentValue::Dp4ToMov() {
  // Accepts only exact unit vectors, so the result shift stays as it was. Here k holds the
  // constant and 3 - k is the operand to move: (0, 0, 1, 0) broadcasts its z channel.
  for (int k = 2; k >= 1; --k) {
    for (int unit = 0; unit < 4; ++unit) {
      bool match = true;
      for (int c = 0; c < 4 && match; ++c) match = KnownIs(this, k, c, c == unit ? kOne : kPosZero);
      if (!match) continue;
      ConvertToMovBroadcast(3 - k, unit, inst->resultShift);
      UpdateRHS();
      return true;
    }
  }
  return false;
}

// Turns dot(a, (2, 2, 2)) into dot(a, (1, 1, 1)) with the result shift raised by 1.
bool CurrentValue::DpToDpShift() {
  int k = 0;
  uint32_t bits = 0;
  int shift = 0;
  for (int i = 1; i <= 2 && k == 0; ++i) {
    const uint32_t b = ArgCrossChannelAllSameKnownValue(i);
    int e = 0;
    // A magnitude of one is skipped because the shift would not change, and the ones this rule
    // writes would match again. DpToAdds handles those constants.
    if (b == kNoNumber || IsNaNBits(b) || (b & ~kSign) == kOne || !PowerOfTwoExponent(b, &e)) continue;
    const int s = inst->resultShift + e;
    if (!ShiftIsLegal(this, s)) continue;
    k = i;
    bits = b;
    shift = s;
  }
  if (k == 0) return false;
  NumberRep ones[4];
  for (NumberRep& n : ones) n.u = kOne;
  SetDefinition(this, k, SetLiteralArg(this, k, ones, false));
  inst->GetOperand(k)->flags &= ~(kOperandNegate | kOperandAbs);
  inst->resultShift = shift;
  // The sign cannot go into a shift, so it moves to the other operand: a dot product with -2
  // becomes that of -a with ones, shifted by 1.
  if ((bits & kSign) != 0) {
    IRInst::Operand* o = inst->GetOperand(3 - k);
    if (IsPhiOp(inst)) o->flags |= kOperandNegate;
    else o->flags ^= kOperandNegate;
  }
  UpdateRHS();
  return true;
}

bool CurrentValue::Dp4ToDp3() {
  // One zero w is enough, in either operand, for the fourth term to be dropped.
  if (!KnownIs(this, 1, 3, kPosZero) && !KnownIs(this, 2, 3, kPosZero)) return false;
  OpcodeInfo* dot3 = compiler->Lookup(O::IrDot3);
  if (dot3 == nullptr) return false;
  inst->opInfo = dot3;
  UpdateRHS();
  return true;
}

bool CurrentValue::DpToAdds() {
  int k = 0;
  uint32_t bits = 0;
  for (int i = 1; i <= 2 && k == 0; ++i) {
    const uint32_t b = ArgCrossChannelAllSameKnownValue(i);
    if (b == kOne || b == kMinusOne) {
      k = i;
      bits = b;
    }
  }
  if (k == 0) return false;
  const int other = 3 - k;
  const bool four = Channels(inst) == 4;
  // Copied with its definition because ConvertToBinary rewrites the operands this is read from.
  const IRInst::Operand src = *inst->GetOperand(other);
  IRInst* srcDef = Definition(other);
  uint32_t flags = IsPhiOp(inst) ? 0 : src.flags & (kOperandNegate | kOperandAbs);
  // A constant of -1 negates each term, so the negate bit is toggled once here and applied
  // wherever the source is read directly.
  if (bits == kMinusOne) flags ^= kOperandNegate;

  // The final add into the old destination, made before the instruction
  // changes.
  CFG* cfg = compiler->currentCfg;
  VRegInfo* dest = inst->operands[0].reg;
  const bool pw = (inst->flags & kInstPartialWrite) != 0;
  IRInst* add = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(O::IrAddFloat, compiler);
  if (dest != nullptr) add->SetOperandWithVReg(0, dest);
  add->operands[0].regNum = inst->operands[0].regNum;
  add->operands[0].regType = inst->operands[0].regType;
  add->operands[0].swizzle = inst->operands[0].swizzle;
  // Clamp and shift belong to the complete sum. Clamping the partial sum would change the result:
  // 0.8 + 0.7 - 1.0 is 0.5, but 0.0 if the first sum is clamped to 1.0.
  add->clamp = inst->clamp;
  add->resultShift = inst->resultShift;

  // The instruction: T.x = s0 + s1 (T.xy = (s0, s1) + (s2, s3) for four).
  VRegInfo* temp = NewInternalTemp(cfg);
  ConvertToBinary(O::IrAddFloat, other, other, false);
  inst->clamp = false;
  inst->resultShift = 0;
  VRegInfo* old = inst->operands[0].reg;
  inst->SetOperandWithVReg(0, temp);
  inst->operands[0].swizzle = four ? SwizzleOrMaskInfo(0, 0, 1, 1) : SwizzleOrMaskInfo(0, 1, 1, 1);
  inst->flags &= ~kInstFinalRegister;
  // The instruction now defines the temporary, so the old register loses this definition; the
  // final add becomes its definition instead.
  if (old != nullptr) old->RemoveDef(inst);
  temp->BumpDefs(inst);
  for (int j = 1; j <= 2; ++j) {
    IRInst::Operand* o = inst->GetOperand(j);
    o->CopyFlag(kOperandNegate, (flags & kOperandNegate) != 0);
    o->CopyFlag(kOperandAbs, (flags & kOperandAbs) != 0);
    SetDefinition(this, j, srcDef);
  }
  if (four) {
    inst->GetOperand(1)->swizzle = SwizzleOrMaskInfo(src.swizzle[0], src.swizzle[1], kAnyChannel, kAnyChannel);
    inst->GetOperand(2)->swizzle = SwizzleOrMaskInfo(src.swizzle[2], src.swizzle[3], kAnyChannel, kAnyChannel);
  } else {
    inst->GetOperand(1)->swizzle = ScalarSwizzle[src.swizzle[0] & 3];
    inst->GetOperand(2)->swizzle = ScalarSwizzle[src.swizzle[1] & 3];
  }

  add->SetOperandWithVReg(1, temp);
  add->GetOperand(1)->swizzle = ScalarSwizzle[0];
  if (four) {
    add->SetOperandWithVReg(2, temp);
    add->GetOperand(2)->swizzle = ScalarSwizzle[1];
  } else {
    // A source without a register object is still described by its number and type, which are
    // copied in either case.
    if (src.reg != nullptr) add->SetOperandWithVReg(2, src.reg);
    IRInst::Operand* o = add->GetOperand(2);
    o->regNum = src.regNum;
    o->regType = src.regType;
    o->swizzle = ScalarSwizzle[src.swizzle[2] & 3];
    o->CopyFlag(kOperandNegate, (flags & kOperandNegate) != 0);
    o->CopyFlag(kOperandAbs, (flags & kOperandAbs) != 0);
  }
  // The final add writes the original destination, so it takes the old value for channels outside
  // the mask.
  if (pw && dest != nullptr) {
    add->AddAnInput(dest, compiler);
    add->flags |= kInstPartialWrite;
  }
  add->block = inst->block;
  add->InsertAfter(inst);
  add->flags |= kInstAlive;
  // Done after the add has its operands and its place behind the first add, whose temporary it
  // reads.
  if (cfg != nullptr) cfg->BuildUsesAndDefs(*add);
  UpdateRHS();
  return true;
}
