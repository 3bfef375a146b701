// The in-place rebuilds that the folding rules end with: the instruction keeps
// its object, its place in its block, its destination and its partial-write
// input, and changes its opcode and sources.
//
// Every rebuild keeps the instruction's id and use count (readers still point
// at the object, so a fresh count of 0 would mislead single-use tests and
// removal of unused instructions), its use list while the CFG keeps use lists,
// and the keep flags 0x8 and 0x10 and the fixed-register flag 0x40: a
// pre-assigned value that lost them could be swept by dead-code elimination or
// lose its register.
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/ir/block.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/opt/ssa/value_numbers.h"
#include "backend/opt/ssa/vn_fold_hooks.h"

namespace {

namespace O = OpTables;

constexpr uint32_t kAlwaysKept = kInstStepOver | kInstRoot | kInstFinalRegister;
constexpr uint32_t kCanonicalSubtract = 0x200000u;

// What the conversion carries over and how the new sources are made.
struct Keep {
  bool clamp;
  bool shift;
  bool canonicalSubtract;
  bool valueRecord = false;  // also the compare mark
};

// The compare mark the induction-variable analysis leaves (second flag word).
constexpr uint32_t kCompareMark = 0x100u;

struct Source {
  IRInst::Operand operand;
  IRInst* definition;  // the record's definition slot
  bool linkDefinition;  // the operand's own definition link is copied
};

struct Saved {
  Block* block;
  DListLink* prev;
  IRInst::Operand dest;
  uint32_t destRelOffset;
  bool partialWrite;
  VRegInfo* pwReg;
  IRInst* pwDefinition;
  uint32_t flags;
  bool clamp;
  int32_t resultShift;
  uint32_t flags2;
  Vector<ValueData*>* valueData;
  SavedInstInfo common;
  Vector<IRInst*>* useList;
};

Saved Save(CurrentValue* v) {
  IRInst* inst = v->inst;
  Saved s{};
  s.block = inst->block;
  s.prev = inst->prev;
  s.dest = inst->operands[0];
  s.destRelOffset = inst->destRelOffset;
  s.partialWrite = (inst->flags & kInstPartialWrite) != 0 && inst->numInputs > 0;
  if (s.partialWrite) {
    const IRInst::Operand* pw = inst->GetOperand(inst->numInputs);
    s.pwReg = pw != nullptr ? pw->reg : nullptr;
    s.pwDefinition = v->Definition(inst->numInputs);
  }
  s.flags = inst->flags;
  s.flags2 = inst->flags2;
  s.valueData = inst->valueData;
  s.clamp = inst->clamp;
  s.resultShift = inst->resultShift;
  inst->SaveCommonInstParts(&s.common, 3);
  s.useList = inst->useList;
  return s;
}

// The source operand i as a rebuilt instruction reads it: register, name,
// type, swizzle and modifiers (none for the operands of a phi).
IRInst::Operand SourceOf(CurrentValue* v, int i) {
  IRInst::Operand op = *v->inst->GetOperand(i);
  if (v->inst->opInfo->opKind == kOpKindPhi) op.flags &= ~(kOperandNegate | kOperandAbs);
  return op;
}

IRInst* Rebuild(CurrentValue* v, O::Op op, const Keep& keep, const Source* sources, int n, int shift) {
  IRInst* inst = v->inst;
  Compiler* c = v->compiler;
  Saved s = Save(v);
  inst->RemoveFromBlock();
  ::new (static_cast<void*>(inst)) IRInst(op, c);
  inst->RestoreCommonInstParts(&s.common);
  if (s.useList != nullptr) inst->useList = s.useList;

  // Destination: the register first, then the kept name, type and mask.
  if (s.dest.reg != nullptr) inst->SetOperandWithVReg(0, s.dest.reg);
  inst->operands[0].regNum = s.dest.regNum;
  inst->operands[0].regType = s.dest.regType;
  inst->operands[0].swizzle = s.dest.swizzle;
  inst->destRelOffset = 0;
  if (s.dest.reg != nullptr && (s.dest.reg->IsAddrIndexedSet() || s.dest.reg->IsLoopIndexedSet())) {
    inst->destRelOffset = static_cast<uint32_t>(s.dest.reg->GetRelAddrOffset());
  }

  v->ReserveOperandArrays(static_cast<uint32_t>(n + 2));
  for (int k = 1; k <= n; ++k) {
    const Source& src = sources[k - 1];
    IRInst::Operand* o = inst->GetOperand(k);
    if (o == nullptr) continue;
    if (src.operand.reg != nullptr) inst->SetOperandWithVReg(k, src.operand.reg);
    o->regNum = src.operand.regNum;
    o->regType = src.operand.regType;
    o->swizzle = src.operand.swizzle;
    o->CopyFlag(kOperandNegate, (src.operand.flags & kOperandNegate) != 0);
    o->CopyFlag(kOperandAbs, (src.operand.flags & kOperandAbs) != 0);
    o->parm = src.linkDefinition ? src.operand.parm : nullptr;
    v->definitions[k] = src.definition;
  }
  if (s.partialWrite) {
    if (s.pwReg != nullptr) inst->AddAnInput(s.pwReg, c);
    inst->flags |= kInstPartialWrite;
    v->definitions[n + 1] = s.pwDefinition;
  } else {
    v->definitions[n + 1] = nullptr;
  }

  inst->clamp = keep.clamp && s.clamp;
  inst->resultShift = keep.shift ? s.resultShift : shift;
  inst->flags |= s.flags & kAlwaysKept;
  if (keep.canonicalSubtract) inst->flags |= s.flags & kCanonicalSubtract;
  if (keep.valueRecord) {
    inst->valueData = s.valueData;
    inst->flags2 |= s.flags2 & kCompareMark;
  }

  inst->block = s.block;
  if (s.prev != nullptr) {
    inst->InsertAfter(s.prev);
    inst->flags |= kInstAlive;
  }
  return inst;
}

Source Operand(CurrentValue* v, int i, bool link) { return {SourceOf(v, i), v->Definition(i), link}; }

bool SameNumbers(CurrentValue* v, int i, int j, int c) {
  const int32_t a = v->OperandValueNumber(i, c);
  return a != kVnNone && a == v->OperandValueNumber(j, c);
}

bool HoldsNumber(CurrentValue* v, int i, float f, int c) {
  NumberRep n;
  n.f = f;
  const int32_t vn = v->OperandValueNumber(i, c);
  return vn < 0 && v->KnownValueOf(vn).u == n.u;
}

}  // namespace

// A definition read as a constant needs a value on its register's name stack:
// a new record is pushed when there is none, else (refresh) the top one is
// made again.
void EnsureConstantValue(IRInst* d, Compiler* c, bool refresh) {
  VRegInfo* reg = d->operands[0].reg;
  if (reg == nullptr) return;
  if (reg->nameStack == nullptr || reg->nameStack->Count() == 0) {
    CurrentValue* v = new (c->MakeAp(Compiler::kScratchArena)) CurrentValue(d, c);
    v->MakeOperationValue();
    v->MakeResultValue();
    reg->SSA_NameStackPush(d->block, v);
  } else if (refresh) {
    CurrentValue* top = (*reg->nameStack)[reg->nameStack->Count() - 1];
    top->MakeOperationValue();
    top->MakeResultValue();
  }
}

IRInst* CurrentValue::ConvertToMov(IRInst* d, SwizzleOrMaskInfo const& swizzle, bool negate) {
  if (const auto hook = ActiveVnFoldHooks().convertToMov; hook != nullptr) return hook(this, d, swizzle, negate);
  if (d == nullptr) return nullptr;
  EnsureConstantValue(d, compiler, false);
  Source s{};
  s.operand = d->operands[0];
  s.operand.parm = nullptr;
  s.operand.swizzle = swizzle;
  s.operand.flags = negate ? kOperandNegate : 0;
  s.definition = d;
  s.linkDefinition = false;
  Keep keep{false, false, false, true};
  return Rebuild(this, O::IrMovFloat, keep, &s, 1, 0);
}

IRInst* CurrentValue::ConvertToMov(KnownNumber* known) {
  Source s{};
  VRegInfo* reg = known->sourceReg;
  s.operand.reg = reg;
  s.operand.regNum = reg != nullptr ? reg->GetEffectiveName() : -1;
  s.operand.regType = reg != nullptr ? static_cast<uint32_t>(reg->type) : kNoRegType;
  s.operand.swizzle = ScalarSwizzle[known->sourceChannel < 4 ? known->sourceChannel : 0];
  s.operand.flags = (known->derivation & 1) != 0 ? kOperandNegate : 0;
  s.definition = reg != nullptr && reg->defs != nullptr && reg->defs->Count() > 0 ? (*reg->defs)[0] : nullptr;
  Keep keep{true, true, false, true};
  return Rebuild(this, O::IrMovFloat, keep, &s, 1, 0);
}

IRInst* CurrentValue::ConvertToMov(NumberRep* values) {
  Source placeholder{};
  placeholder.operand.regNum = -1;
  placeholder.operand.regType = kNoRegType;
  placeholder.operand.swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  IRInst* r = Rebuild(this, O::IrMovFloat, {false, false, true}, &placeholder, 1, 0);
  // Source 1 reads a literal holding the values, found or made.
  r->GetOperand(1)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  r->SetConstArg(compiler->currentCfg, 1, values[0].f, values[1].f, values[2].f, values[3].f);
  VRegInfo* lit = r->GetOperand(1)->reg;
  IRInst* l = lit != nullptr && lit->defs != nullptr && lit->defs->Count() > 0 ? (*lit->defs)[0] : nullptr;
  if (l != nullptr) {
    EnsureConstantValue(l, compiler, true);
    if (VRegInfo* dreg = l->operands[0].reg) {
      r->GetOperand(1)->reg = dreg;
      r->GetOperand(1)->regType = static_cast<uint32_t>(dreg->type);
      r->GetOperand(1)->regNum = dreg->GetEffectiveName();
    }
  }
  definitions[1] = l;
  for (int c = 0; c < 4; ++c) {
    if (r->operands[0].swizzle[c] == 1) knownNumbers[c] = nullptr;
  }
  return r;
}

void CurrentValue::ConvertToMov(int i) {
  const Source s = Operand(this, i, true);
  Rebuild(this, O::IrMovFloat, {true, true, true}, &s, 1, 0);
}

IRInst* CurrentValue::ConvertToMovWithShift(int i, int shift) {
  const Source s = Operand(this, i, false);
  return Rebuild(this, O::IrMovFloat, {true, false, true}, &s, 1, shift);
}

IRInst* CurrentValue::ConvertToMovBroadcast(int i, int c, int shift) {
  Source s = Operand(this, i, false);
  const int channel = c >= 0 && c < 4 ? s.operand.swizzle[c] : 0;
  s.operand.swizzle = ScalarSwizzle[channel >= 0 && channel < 4 ? channel : 0];
  return Rebuild(this, O::IrMovFloat, {true, false, true}, &s, 1, shift);
}

IRInst* CurrentValue::ConvertToBinary(O::Op op, int i, int j, bool activeDefinition) {
  const Source s[2] = {Operand(this, i, false), Operand(this, j, false)};
  const bool pw = (inst->flags & kInstPartialWrite) != 0;
  VRegInfo* dest = inst->operands[0].reg;
  Block* block = inst->block;
  IRInst* r = Rebuild(this, op, {true, true, false}, s, 2, 0);
  // Without a partial-write input the destination's value before the
  // instruction is its active definition in the block.
  if (!pw && activeDefinition) {
    CurrentValue* active = dest != nullptr ? dest->GetActiveDef(block, compiler) : nullptr;
    definitions[3] = active != nullptr ? active->inst : nullptr;
  }
  return r;
}

void CurrentValue::AvoidMov() {
  for (int c = 0; c < 4; ++c) {
    if (inst->operands[0].swizzle[c] == 0) inst->operands[0].swizzle.Set(c, 1);
  }
  if ((inst->flags & kInstPartialWrite) == 0 && inst->operands[0].reg != nullptr) {
    inst->AddAnInput(inst->operands[0].reg, compiler);
  }
}

void CurrentValue::AvoidMovS(int c) {
  if (c < 0 || c > 3) return;
  inst->operands[0].swizzle.Set(c, 1);
  if ((inst->flags & kInstPartialWrite) == 0 && inst->operands[0].reg != nullptr) {
    inst->AddAnInput(inst->operands[0].reg, compiler);
  }
}

bool CurrentValue::MovSameValue(int i, int j) {
  bool any = false;
  for (int c = 0; c < 4; ++c) {
    if (inst->operands[0].swizzle[c] != 0) continue;
    any = true;
    if (!SameNumbers(this, i, j, c)) return false;
  }
  return any;
}

bool CurrentValue::MovSameValueS(int i, int j, int c) { return SameNumbers(this, i, j, c); }

bool CurrentValue::MovSameValue(int i, float f) {
  bool any = false;
  for (int c = 0; c < 4; ++c) {
    if (inst->operands[0].swizzle[c] != 0) continue;
    any = true;
    if (!HoldsNumber(this, i, f, c)) return false;
  }
  return any;
}

bool CurrentValue::MovSameValueS(int i, float f, int c) { return HoldsNumber(this, i, f, c); }

void CurrentValue::SplitScalarFromVector(int c) {
  if (c < 0 || c > 3) return;
  const SwizzleOrMaskInfo mask = inst->operands[0].swizzle;
  int written = 0;
  int unwritten = 0;
  for (int k = 0; k < 4; ++k) {
    written += mask[k] == 0;
    unwritten += mask[k] == 1;
  }
  const uint32_t type = inst->operands[0].regType;
  if ((written == 1 && unwritten == 3) || type == O::kRegSR ||
      (inst->opInfo->opKind == kOpKindMove && type == O::kRegSBI)) {
    return;
  }
  CFG* cfg = compiler->currentCfg;
  VRegInfo* dest = inst->operands[0].reg;

  // The copy keeps the old destination and takes every channel but c. It has
  // its own id, count and use list and no value record.
  IRInst* copy = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(static_cast<O::Op>(inst->opInfo->opcode), compiler);
  Vector<IRInst*>* ownUses = copy->useList;
  copy->Copy(inst, compiler);
  copy->useList = ownUses;
  copy->valueData = nullptr;
  copy->operands[0].swizzle.Set(c, 1);

  // The instruction writes channel c of a fresh temporary; a temporary holds
  // no fixed register.
  VRegInfo* temp = NewInternalTemp(cfg);
  inst->SetOperandWithVReg(0, temp);
  inst->operands[0].swizzle = ScalarMask[c];
  inst->flags &= ~kInstFinalRegister;
  temp->BumpDefs(inst);
  if (dest != nullptr) {
    dest->RemoveDef(inst);
    dest->BumpDefs(copy);
  }

  // Channel c of the old destination comes from the temporary through the
  // copy's partial-write input.
  if ((copy->flags & kInstPartialWrite) != 0 && copy->numInputs > 0) {
    IRInst::Operand* pw = copy->GetOperand(copy->numInputs);
    copy->SetOperandWithVReg(copy->numInputs, temp);
    pw->parm = nullptr;
  } else {
    copy->AddAnInput(temp, compiler);
    copy->flags |= kInstPartialWrite;
  }
  for (int k = 1; k <= copy->numInputs; ++k) {
    const IRInst::Operand* op = copy->GetOperand(k);
    if (op != nullptr && op->reg != nullptr) op->reg->BumpUses(k, copy);
  }

  // A root's destination is now written by the copy.
  if ((inst->flags & kInstRoot) != 0 && cfg != nullptr) cfg->AddToRootSet(copy);

  MakeReq();
  MakeRHS();
  copy->block = inst->block;
  copy->InsertAfter(inst);
  copy->flags |= kInstAlive;
}
