#include "backend/ir/inst_conversions.h"

#include <cstring>
#include <new>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/use_links.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opcodes/opcode_info.h"

namespace {

constexpr uint32_t kSign = 0x80000000u;

using Input = LinkedInput;

Input ReadInput(const IRInst* inst, int k) { return ReadLinkedInput(inst, k); }
void WriteInput(IRInst* inst, int k, const Input& in, Compiler* c) { WriteLinkedInput(inst, k, in, c); }

// The fields an instruction rebuilt in place keeps, and where it stood.
struct Kept {
  Block* block = nullptr;
  DListLink* after = nullptr;  // the link it followed in its list; null when unlinked
  IRInst::Operand dest{};
  uint32_t destRelOffset = 0;
  int32_t resultShift = 0;
  bool clamp = false;
  int64_t uses = 0;  // above the base
  Vector<IRInst*>* useList = nullptr;
};

bool Linked(const IRInst* inst) {
  return inst->prev != nullptr && inst->next != nullptr && inst->prev->next == inst && inst->next->prev == inst;
}

// Releases every input link (with use lists each definition loses its entry
// and count; the caller links again what stays), takes the instruction out of
// its list and constructs it again for op at the same address.
Kept Rebuild(IRInst* inst, OpTables::Op op, Compiler* c) {
  CFG* cfg = c->currentCfg;
  for (int k = 1; k <= inst->numInputs; ++k) UnlinkInput(inst, k, c);
  Kept kept;
  kept.block = inst->block;
  kept.after = Linked(inst) ? inst->prev : nullptr;
  kept.dest = inst->operands[0];
  kept.destRelOffset = inst->destRelOffset;
  kept.resultShift = inst->resultShift;
  kept.clamp = inst->clamp;
  const int64_t above = inst->useCount - cfg->useCountBase;
  kept.uses = above > 0 ? above : 0;
  kept.useList = inst->useList;
  inst->RemoveFromBlock();
  ::new (static_cast<void*>(inst)) IRInst(op, c);
  return kept;
}

// Puts back what the rebuild keeps; with relink also the place in the list.
void Restore(IRInst* inst, const Kept& kept, bool relink, Compiler* c) {
  inst->operands[0] = kept.dest;
  inst->destRelOffset = kept.destRelOffset;
  inst->resultShift = kept.resultShift;
  inst->clamp = kept.clamp;
  inst->useCount = c->currentCfg->useCountBase + kept.uses;
  // The readers are still the same instructions: the list made by the
  // constructor would lose them.
  if (kept.useList != nullptr) inst->useList = kept.useList;
  inst->block = kept.block;
  if (relink && kept.after != nullptr) inst->InsertAfter(kept.after);
}

// Source k is cleared: no register, definition, number or type, no modifiers.
void ClearSource(IRInst* inst, int k) {
  if (IRInst::Operand* op = inst->GetOperand(k)) op->Clear();
}

// The definition loses the use just dropped and goes when unused.
void KillIfUnused(IRInst* d, Compiler* c) {
  if (d != nullptr && (d->flags & kInstAlive) != 0) d->KillIfNotUsed(c, false);
}

bool IsNaNBits(uint32_t bits) { return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0; }

float AsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A literal value of -2, -1, 1 or 2, as float or integer.
bool IsSmallUnit(Konst k) {
  if (k.kind == kKonstInt) {
    const int32_t v = static_cast<int32_t>(k.value);
    return v == -2 || v == -1 || v == 1 || v == 2;
  }
  const float f = AsFloat(k.value);
  return f == -2.0f || f == -1.0f || f == 1.0f || f == 2.0f;
}

bool HasConstType(uint32_t t) {
  return t < static_cast<uint32_t>(OpTables::kNumRegTypes) && RegTypeIsConst(static_cast<OpTables::RegType>(t));
}

}  // namespace

// ------------------------------------------------- select to conditional move

void ConvertCndToCMov(IRInst* cnd, int i, Compiler* compiler) {
  using namespace OpTables;
  Input in[4];
  for (int k = 1; k <= 3; ++k) in[k] = ReadInput(cnd, k);
  IRInst* pw = (cnd->flags & kInstPartialWrite) != 0 && cnd->numInputs >= 1 ? cnd->GetParm(cnd->numInputs) : nullptr;
  const uint32_t old = cnd->opInfo->opcode;

  Op op;
  if (old == IrCndGTFloat) {
    op = i == 2 ? IrCmovGE : IrCmovGT;
  } else if (old == IrCndGEFloat) {
    op = i == 2 ? IrCmovGT : IrCmovGE;
  } else {
    op = i == 2 ? IrCmovNE : IrCmovEQ;
  }

  Kept kept = Rebuild(cnd, op, compiler);
  Restore(cnd, kept, true, compiler);

  Input cond = in[1];
  // The move fires exactly when the select would have taken input 3.
  if (i == 2 && old != IrCndEFloat) cond.modifiers ^= kOperandNegate;
  WriteInput(cnd, 1, cond, compiler);
  WriteInput(cnd, 2, in[i == 2 ? 3 : 2], compiler);

  IRInst* prior = pw != nullptr ? pw : in[i].def;
  const int slot = cnd->AddResource(static_cast<IRInst*>(nullptr), compiler);
  if (slot > 0) LinkInput(cnd, slot, prior, compiler);
}

// ----------------------------------------------------------- operation to move

void ConvertToMov(IRInst* inst, int i, bool keepInputs, Compiler* compiler) {
  Input kept = ReadInput(inst, i);

  // The kept definition may also stand in another input; while that input's
  // use is dropped, one extra use keeps it from being removed.
  int64_t guard = 0;
  if (kept.def != nullptr) {
    const int64_t before = kept.def->useCount;
    CountOneMoreUse(kept.def, compiler->currentCfg);
    guard = kept.def->useCount - before;
  }
  const int n = OperationInputCount(inst);
  for (int k = 1; k <= n; ++k) {
    if (k != i && !keepInputs) {
      KillIfUnused(DropInputUse(inst, k, compiler), compiler);
    } else {
      // The kept input is linked again below; with keepInputs the other
      // definitions stay for the caller and only the links go.
      UnlinkInput(inst, k, compiler);
    }
    ClearSource(inst, k);
  }
  inst->SetOpCodeAndAdjustInputs(OpTables::IrMovFloat, compiler);
  WriteInput(inst, 1, kept, compiler);
  if (kept.def != nullptr) kept.def->useCount -= guard;
}

// -------------------------------------------------------- scalar, vector forms

void IRInst::ChangeToScalar(int c1, int c2, int c3, bool subtract, Compiler* compiler) {
  const OpTables::Op old = static_cast<OpTables::Op>(opInfo->opcode);
  const OpTables::Op op = subtract ? OpTables::IrSub : static_cast<OpTables::Op>(OpTables::Equiv(old, compiler));
  SetOpCodeAndAdjustInputs(op, compiler);
  if (subtract) operands[2].flags ^= kOperandNegate;
  const int n = OperationInputCount(this);
  const int channels[3] = {c1, c2, c3};
  for (int k = 1; k <= 3 && k <= n; ++k) {
    const int c = channels[k - 1];
    operands[k].swizzle = SwizzleOrMaskInfo(c, c, c, c);
  }
}

bool IRInst::ChangeToVector(Compiler* compiler) {
  const OpTables::Op old = static_cast<OpTables::Op>(opInfo->opcode);
  SetOpCodeAndAdjustInputs(static_cast<OpTables::Op>(OpTables::Equiv(old, compiler)), compiler);
  const int n = OperationInputCount(this);
  for (int k = 1; k <= 3 && k <= n; ++k) operands[k].swizzle = ReplaceWildcardWithDuplicate(operands[k].swizzle);
  if (old != OpTables::IrSub && old != OpTables::IrSubPrev) return false;
  operands[2].flags ^= kOperandNegate;
  return true;
}

// ----------------------------------------------------------- normal operand order

void IRInst::PutInstInNormalFormForKnownPatterns(Compiler* compiler) {
  const OpTables::Op op = static_cast<OpTables::Op>(opInfo->opcode);
  if (op == OpTables::IrScratchLoad || op == OpTables::IrScratchStore) return;
  if (!OpTables::Commutes(op, compiler)) return;
  const SwizzleOrMaskInfo mask = operands[0].swizzle;
  Konst ka, kb;
  const bool a = SrcIsDuplicatedConst(1, mask, ka);
  const bool b = SrcIsDuplicatedConst(2, mask, kb);
  if ((a && ka.kind == kKonstFloat && IsNaNBits(ka.value)) || (b && kb.kind == kKonstFloat && IsNaNBits(kb.value))) {
    return;
  }
  bool exchange;
  if (!a) {
    exchange = HasConstType(OperandRegType(this, 1)) && !HasConstType(OperandRegType(this, 2));
  } else if (!b) {
    exchange = true;
  } else {
    exchange = IsSmallUnit(ka) && !IsSmallUnit(kb);
  }
  if (exchange) ExchangeSourceOperands(1, 2, compiler);
}

// -------------------------------------------------------------- compare to set

void ConvertCmp2ToSet(IRInst* cmp, Compiler* compiler) {
  using namespace OpTables;
  Input a = ReadInput(cmp, 1);
  Input b = ReadInput(cmp, 2);
  const uint32_t oldId = cmp->id;
  if (cmp->block != nullptr && cmp->block->IsIfHeader()) {
    IfHeader* header = static_cast<IfHeader*>(cmp->block);
    if (header->condition == cmp) header->condition = nullptr;
  }
  const RelOp r = GetRelOp(cmp);
  if (r < RelOpEqual || r > RelOpIntNotEqual) compiler->Error(kResultInternal);
  const uint32_t old = cmp->opInfo->opcode;
  const bool exchange = old >= IrCmp2 && old <= IrCmp1S && (r == RelOpLess || r == RelOpLessEqual);

  Kept kept = Rebuild(cmp, relop2opcode[r], compiler);
  // The caller places the set; it keeps the compare's readers, if any.
  if (kept.useList != nullptr) cmp->useList = kept.useList;
  cmp->block = kept.block;
  cmp->operands[0].swizzle = ScalarMask[0];
  cmp->operands[0].regNum = static_cast<int32_t>(oldId);
  cmp->operands[0].regType = OpTables::kRegR;
  WriteInput(cmp, 1, exchange ? b : a, compiler);
  WriteInput(cmp, 2, exchange ? a : b, compiler);
}

// ---------------------------------------------------------------- phi to select

void ConvertPhiToCnde(IRInst* phi, IRInst* cond, SwizzleOrMaskInfo condSwizzle, Compiler* compiler) {
  Input in1 = ReadInput(phi, 1);
  Input in2 = ReadInput(phi, 2);
  const bool invariant = (phi->flags & kInstInvariant) != 0;
  const int c = FindBroadcastSwizzle(condSwizzle);
  const bool known = cond != nullptr && IsLiteralLoad(cond) && c >= 0 && c <= 3 && (DefinedChannels(cond) & (1u << c)) != 0;

  if (known) {
    const bool nonZero = (GetKonst(cond, c).value & ~kSign) != 0;
    const Input& taken = nonZero ? in1 : in2;
    IRInst* dropped = nonZero ? in2.def : in1.def;
    const bool lists = CfgKeepsUseLists(compiler->currentCfg);
    Kept kept = Rebuild(phi, OpTables::IrMovFloat, compiler);
    Restore(phi, kept, false, compiler);
    if (invariant) phi->flags |= kInstInvariant;
    WriteInput(phi, 1, taken, compiler);
    // With use lists the rebuild already took the dropped input's use.
    if (dropped != nullptr) {
      if (!lists) --dropped->useCount;
      KillIfUnused(dropped, compiler);
    }
    return;
  }

  Kept kept = Rebuild(phi, OpTables::IrCndEFloat, compiler);
  Restore(phi, kept, false, compiler);
  if (invariant) phi->flags |= kInstInvariant;
  Input condition;
  condition.def = cond;
  condition.swizzle = condSwizzle;
  WriteInput(phi, 1, condition, compiler);
  if (cond != nullptr && !CfgKeepsUseLists(compiler->currentCfg)) CountOneMoreUse(cond, compiler->currentCfg);
  WriteInput(phi, 2, in2, compiler);
  WriteInput(phi, 3, in1, compiler);
}

// ------------------------------------------------------ compare constructors

IRInst* GetSetForCmp(OpTables::RelOp r, int number, OpTables::RegType type, float value, Compiler* compiler) {
  using namespace OpTables;
  Op op;
  bool constantFirst = false;
  switch (r) {
    case RelOpEqual: op = IrSetNEFloat; break;
    case RelOpNotEqual: op = IrSetEFloat; break;
    case RelOpLess: op = IrSetGEFloat; break;
    case RelOpLessEqual: op = IrSetGTFloat; break;
    case RelOpGreater: op = IrSetGEFloat; constantFirst = true; break;
    case RelOpGreaterEqual: op = IrSetGTFloat; constantFirst = true; break;
    default: return nullptr;
  }
  CFG* cfg = compiler->currentCfg;
  IRInst* set = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(op, compiler);
  set->operands[0].regNum = --compiler->internalTempCounter;
  set->operands[0].regType = kRegR;
  // Writes w, the channel a one-channel compare (GetCmp1D) reads.
  set->operands[0].swizzle = ScalarMask[3];
  const int regSource = constantFirst ? 2 : 1;
  set->operands[regSource].regNum = number;
  set->operands[regSource].regType = static_cast<uint32_t>(type);
  set->SetConstArg(cfg, constantFirst ? 1 : 2, value, value, value, value);
  return set;
}

IRInst* GetCmp1D(int number, Compiler* compiler) {
  IRInst* cmp = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrCmp1D, compiler);
  SetRelOp(cmp, OpTables::RelOpEqual);
  cmp->operands[1].regNum = number;
  cmp->operands[1].regType = OpTables::kRegR;
  cmp->operands[1].swizzle = ScalarSwizzle[3];
  return cmp;
}
