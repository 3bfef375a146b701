// Zentho: instructions that exist on both ALU units (moved to the other unit
// when their own is taken), splitting one channel off an instruction so that
// the part fits the cycle, the slots an issued node takes, and the moves that
// make every instruction's operands readable together before scheduling.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/required_channels.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/sched/legalize_moves.h"
#include "backend/sched/scheduler.h"
#include "backend/sched/thread_model.h"
#include "backend/target/dask_op_table.h"
#include "backend/target/dask_sched_models.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;

// The op's row, null for an op beyond the table: such an op is not flexible,
// has no alternative form and no split order.
const OpTableRow* Row(HwLimits* target, uint32_t op) {
  if (target == nullptr || static_cast<int64_t>(op) >= target->TableSize() || op >= kDaskOpTableRows) return nullptr;
  const OpTableRow* rows = target->GetOpTable();
  return (rows != nullptr ? rows : Dask_OpTable) + op;
}

bool IsFetchOrMemoryOp(const IRInst* inst) { return IsFetchOrMemoryKind(inst->opInfo->opKind); }

int InputCount(const IRInst* inst) {
  const int n = inst->opInfo->OperationInputs(inst);
  return n < 0 ? inst->numInputs : n;
}

// A value in the general register file: no export, no 0x20000000, not undefined.
bool IsGprValue(const IRInst* inst) {
  if (inst == nullptr || inst->numOutputs <= 0) return false;
  const uint32_t t = inst->operands[0].regType;
  if (t >= kNoRegType || !RegTypeIsGpr(static_cast<O::RegType>(t))) return false;
  if ((inst->flags & (kInstOutputSlot | kInstNoRegAlloc)) != 0) return false;
  return inst->opInfo->opKind != kOpKindUndefined;
}

bool IsConstKind(uint32_t t) { return t < kNoRegType && ConstType(static_cast<O::RegType>(t)) != 0; }

// A register kind of the constant files (C, K, KI, KB, ...).
bool IsConstantFile(uint32_t t) { return t < kNoRegType && RegTypeIsConst(static_cast<O::RegType>(t)); }

// Input k's register kind: its definition's destination kind, or its own.
uint32_t InputKind(const IRInst* inst, int k) {
  const IRInst* d = inst->GetParm(k);
  if (d != nullptr && d->numOutputs > 0) return d->operands[0].regType;
  return inst->operands[k].regType;
}

// Every channel the swizzle selects is written by def.
bool SelectsWrittenChannels(const IRInst* def, SwizzleOrMaskInfo s) {
  const uint32_t w = WrittenChannels(def);
  for (int c = 0; c < 4; ++c)
    if (s[c] <= 3 && ((w >> s[c]) & 1u) == 0) return false;
  return true;
}

enum class TwoInputCase { kNone, kSameRegister, kRegisterAndConstant, kPrevious };

}  // namespace

bool DaskSchedModel::CanBeMovedToVUnit(const IRInst* inst) {
  const OpTableRow* row = Row(target, inst->opInfo->opcode);
  return row != nullptr && (row->flags & kOpRowScalar) != 0 && row->equivalentOp != 0;
}

bool DaskSchedModel::CanBeMovedToSUnit(const IRInst* inst, bool& isAdd) {
  isAdd = false;
  const OpTableRow* row = Row(target, inst->opInfo->opcode);
  if (row == nullptr || (row->flags & kOpRowVector) == 0 || row->equivalentOp == 0) return false;
  const uint32_t op = inst->opInfo->opcode;
  isAdd = op == O::IrAddFloat;
  const int n = InputCount(inst);
  if (n != 2) return n < 2;
  return TwoInputForm(inst) != 0;
}

// 0 no scalar form; 1 same register; 2 register and constant; 3 previous
// scalar result.
int DaskSchedModel::TwoInputForm(const IRInst* inst) const {
  const uint32_t op = inst->opInfo->opcode;
  const IRInst* a = inst->GetParm(1);
  const IRInst* b = inst->GetParm(2);
  const uint32_t modA = inst->operands[1].flags;
  const uint32_t modB = inst->operands[2].flags;
  const bool same = (a != nullptr && a == b) ||
                    (IsGprValue(a) && IsGprValue(b) && (a->flags & kInstFinalRegister) != 0 &&
                     (b->flags & kInstFinalRegister) != 0 && a->operands[0].regNum == b->operands[0].regNum);
  if (same) {
    if (op == O::IrPhi) return 1;
    if (((modA ^ modB) & kOperandAbs) != 0) return 0;
    if (op != O::IrAddFloat && ((modA ^ modB) & kOperandNegate) != 0) return 0;
    return 1;
  }
  if (op != O::IrAddFloat && op != O::IrMulFloat) return 0;
  const bool aReg = IsGprValue(a) && (modA & kOperandAbs) == 0;
  const bool bReg = IsGprValue(b) && (modB & kOperandAbs) == 0;
  if ((aReg && IsConstKind(InputKind(inst, 2))) || (bReg && IsConstKind(InputKind(inst, 1)))) {
    if (op == O::IrAddFloat || ((modA ^ modB) & kOperandNegate) == 0) return 2;
  }
  const IRInst* prev = prevScalarResult;
  if (prev != nullptr) {
    if (a == prev && SelectsWrittenChannels(a, inst->operands[1].swizzle) && IsGprValue(a) && (modA & kOperandAbs) == 0)
      return 3;
    if (b == prev && SelectsWrittenChannels(b, inst->operands[2].swizzle) && IsGprValue(b) && (modB & kOperandAbs) == 0)
      return 3;
  }
  return 0;
}

bool DaskSchedModel::InstMayBeFlexible(const IRInst* inst) {
  if (CanBeMovedToVUnit(inst)) return true;
  bool isAdd = false;
  if (!CanBeMovedToSUnit(inst, isAdd)) return false;
  const int n = InputCount(inst);
  int c1 = -1;
  int c2 = -1;
  for (int c = 0; c < 4; ++c) {
    if (inst->operands[0].swizzle[c] != 0) continue;
    const int s1 = n >= 1 ? inst->operands[1].swizzle[c] : -1;
    const int s2 = n >= 2 ? inst->operands[2].swizzle[c] : -1;
    if (c1 == -1 && c2 == -1) {
      c1 = s1;
      c2 = s2;
    } else if (s1 != c1 || s2 != c2) {
      return false;
    }
  }
  return true;
}

bool DaskSchedModel::TransformInstInternal(IRInst* inst) {
  if (CanBeMovedToVUnit(inst)) {
    inst->ChangeToVector(compiler);
    return true;
  }
  bool isAdd = false;
  if (!CanBeMovedToSUnit(inst, isAdd)) return false;
  const int n = InputCount(inst);
  bool marked = false;
  if (n == 2) {
    const int form = TwoInputForm(inst);
    const IRInst* a = inst->GetParm(1);
    if (form == 2 && IsGprValue(a) && (inst->operands[1].flags & kOperandAbs) == 0 && IsConstKind(InputKind(inst, 2))) {
      inst->ExchangeSourceOperands(1, 2, compiler);
    } else if (form == 3) {
      marked = true;
      if (a == prevScalarResult) inst->ExchangeSourceOperands(1, 2, compiler);
      if (inst->opInfo->opcode == O::IrMulFloat && (inst->operands[2].flags & kOperandNegate) != 0) {
        inst->operands[2].flags &= ~kOperandNegate;
        inst->operands[1].flags ^= kOperandNegate;
      }
    }
  }
  int ch1 = 0;
  int ch2 = 0;
  for (int c = 0; c < 4; ++c) {
    if (inst->operands[0].swizzle[c] != 0) continue;
    if (n >= 1) ch1 = inst->operands[1].swizzle[c];
    if (n >= 2) ch2 = inst->operands[2].swizzle[c];
  }
  const uint32_t modA = n >= 1 ? inst->operands[1].flags : 0;
  const uint32_t modB = n >= 2 ? inst->operands[2].flags : 0;
  bool negate = false;
  if (isAdd) negate = ((marked ? modB : (modA ^ modB)) & kOperandNegate) != 0;
  inst->ChangeToScalar(ch1, ch2, 0, negate, compiler);
  if (marked) {
    const uint32_t op = inst->opInfo->opcode;
    if (op == O::IrMul) inst->SetOpCodeAndAdjustInputs(O::IrMulPrev, compiler);
    if (op == O::IrSub) inst->SetOpCodeAndAdjustInputs(O::IrSubPrev, compiler);
    if (op == O::IrAdd) inst->SetOpCodeAndAdjustInputs(O::IrAddPrev, compiler);
  }
  return true;
}

bool DaskSchedModel::InstHasAlternativeForm(SchedNode* node) { return InstMayBeFlexible(node->inst); }

void DaskSchedModel::TransformInst(SchedNode* node) {
  IRInst* inst = node->inst;
  // No row: nothing to move, and the table is never read past its end.
  if (static_cast<int64_t>(inst->opInfo->opcode) >= target->TableSize()) compiler->Error(kResultUnsupportedOperand);
  TransformInstInternal(inst);
  const OpTableRow* row = Row(target, inst->opInfo->opcode);
  if (row == nullptr) return;
  if ((row->flags & kOpRowVector) != 0) {
    node->coissueType = 1;
  } else if ((row->flags & kOpRowScalar) != 0) {
    node->coissueType = 2;
  }
}

bool DaskSchedModel::CheckAndTransformFlexible(SchedNode* node, int cycle, SchedNode***) {
  IRInst* inst = node->inst;
  // The exact instruction is restored when the move is refused.
  const uint32_t oldOp = inst->opInfo->opcode;
  IRInst::Operand saved[4];
  const int keep = inst->numInputs < 3 ? inst->numInputs : 3;
  for (int k = 0; k <= keep; ++k) saved[k] = inst->operands[k];
  const int oldType = node->coissueType;

  ReduceResourceUsage(node);
  TransformInst(node);
  const uint32_t op = inst->opInfo->opcode;
  bool refused = false;
  if (op == O::IrAddPrev || op == O::IrMulPrev || op == O::IrSubPrev) {
    const ThreadModel* tm = compiler->GetTargetThreadModel();
    const int yieldCycle = tm != nullptr ? tm->LatestYieldCycle() : 0;
    if (yieldCycle == cycle) refused = true;
    for (uint32_t e = 0; !refused && node->predEdges != nullptr && e < node->predEdges->Count(); ++e) {
      const SchedEdge* edge = (*node->predEdges)[e];
      if (edge->yields != 0 && edge->from->issueCycle >= yieldCycle) refused = true;
    }
  }
  if (!refused && Check(inst)) {
    AddUpResourceUsage(node);
    return true;
  }
  if (inst->opInfo->opcode != oldOp) inst->SetOpCodeAndAdjustInputs(static_cast<O::Op>(oldOp), compiler);
  for (int k = 0; k <= keep; ++k) inst->operands[k] = saved[k];
  node->coissueType = oldType;
  AddUpResourceUsage(node);
  return false;
}

int DaskSchedModel::SplittingOrder(IRInst* inst) {
  if ((inst->flags & kInstOutputSlot) != 0) return 0;
  int written = 0;
  for (int c = 0; c < 4; ++c) {
    const int m = inst->operands[0].swizzle[c];
    written += m != 1;
    if (m != 0 && m != 1) written = 100;
  }
  bool isAdd = false;
  if (written == 2 && CanBeMovedToSUnit(inst, isAdd)) return 1;
  if (inst->opInfo->opcode == O::IrMulAddFloat) {
    int notOne = 0;
    for (int c = 0; c < 4; ++c) notOne += inst->operands[0].swizzle[c] != 1;
    if (notOne == 1) return 1;
  }
  return 0;
}

IRInst* DaskSchedModel::SplitToFit(IRInst* inst, int& first, int& last) {
  Arena* ir = compiler->MakeAp(Compiler::kIRArena);
  int written = -1;
  int count = 0;
  for (int c = 0; c < 4; ++c) {
    if (inst->operands[0].swizzle[c] != 1) {
      ++count;
      if (written < 0) written = c;
    }
  }
  IRInst* part = nullptr;
  if (inst->opInfo->opcode == O::IrMulAddFloat && count == 1) {
    part = new (ir) IRInst(O::IrMulFloat, compiler);
    part->SetOperand(1, inst->GetOperand(1), compiler);
    part->SetOperand(2, inst->GetOperand(2), compiler);
    part->numInputs = 2;
    part->numOutputs = 1;
    part->operands[0].swizzle = inst->operands[0].swizzle;
    part->operands[0].regType = O::kRegR;
    part->operands[0].regNum = static_cast<int32_t>(part->id);
  } else {
    written = -1;
    for (int c = 0; c < 4 && written < 0; ++c)
      if (inst->operands[0].swizzle[c] == 0) written = c;
    if (written < 0) return nullptr;
    part = new (ir) IRInst(static_cast<O::Op>(inst->opInfo->opcode), compiler);
    part->Copy(inst, compiler);
    part->next = part->prev = nullptr;
    part->block = nullptr;
    for (int c = 0; c < 4; ++c) part->operands[0].swizzle.Set(c, c == written ? 0 : 1);
    OptSwizzlesOfParallelOpToAny(part);
  }
  part->writtenChannels = RequiredChannels(written == 0, written == 1, written == 2, written == 3);
  const IRInst* hidden = prevScalarResult;
  prevScalarResult = nullptr;
  TransformInstInternal(part);
  prevScalarResult = hidden;
  if (!Check(part)) {
    delete part;
    return nullptr;
  }
  first = last = written;
  return part;
}

bool DaskSchedModel::HasFreeSlot(const SchedNode* node, const ParallelGroup* group) {
  return node->coissueType == 0 || group->slots[0] == nullptr || group->slots[1] == nullptr;
}

void DaskSchedModel::AssignSlot(SchedNode* node, ParallelGroup* group) {
  if (node->coissueType == 0) {
    group->others.Insert(*node);
    return;
  }
  SchedNode*& vector = group->slots[0];
  SchedNode*& scalar = group->slots[1];
  // Both ALU slots taken: placing the node would lose an occupant.
  if (vector != nullptr && scalar != nullptr) compiler->Error(kResultInternal);
  const OpTableRow* row = Row(target, node->inst->opInfo->opcode);
  const bool toScalar = !IsFetchOrMemoryOp(node->inst) && row != nullptr && (row->flags & kOpRowScalar) != 0;
  if (toScalar) {
    if (scalar != nullptr) vector = scalar;
    scalar = node;
  } else {
    if (vector != nullptr) scalar = vector;
    vector = node;
  }
}

IRInst* DaskSchedModel::CreateMovBase(IRInst* inst, bool floatForm, bool, bool, uint32_t) {
  if (inst != nullptr) return inst;
  IRInst* m = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(floatForm ? O::IrMovaRound : O::IrMovaFloor, compiler);
  m->kindData[0] = floatForm ? 1u : 0u;
  return m;
}

// ---------------------------------------------------------------- legalisation

namespace {

// Exactly one channel written (mask bytes other than 1).
bool WritesOneChannel(const IRInst* inst) {
  int n = 0;
  for (int c = 0; c < 4; ++c) n += inst->operands[0].swizzle[c] != 1;
  return n == 1;
}

// The one channel all four selectors name, -1 when they name several or any.
int OneSelectedChannel(SwizzleOrMaskInfo s, bool skipAny) {
  int c = -1;
  for (int k = 0; k < 4; ++k) {
    const int v = s[k];
    if (skipAny && v == 4) continue;
    if (v > 3 || (c >= 0 && v != c)) return -1;
    c = v;
  }
  return c;
}

void PlaceBefore(IRInst* m, IRInst* inst) {
  inst->block->InsertBefore(*inst, *m);
  if ((inst->flags & kInstInvariant) != 0) m->flags |= kInstInvariant;
}

// A move writing a fresh temporary from input i's register (the whole
// operand record: definition, or the register itself when it has none).
IRInst* NewInputMove(IRInst* inst, int i, Compiler* compiler) {
  IRInst* m = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(O::IrMovFloat, compiler);
  m->numOutputs = 1;
  m->numInputs = 1;
  m->operands[0].regType = O::kRegR;
  m->operands[0].regNum = static_cast<int32_t>(m->id);
  m->operands[0].swizzle = SwizzleOrMaskInfo(0u);
  const IRInst::Operand* in = inst->GetOperand(i);
  m->operands[1].Copy(in);
  m->operands[1].flags &= ~(kOperandNegate | kOperandAbs);
  m->operands[1].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  return m;
}

// Input i reads m instead of its register; the old record for undoing it.
IRInst::Operand Redirect(IRInst* inst, int i, IRInst* m, Compiler* compiler) {
  IRInst::Operand* in = inst->GetOperand(i);
  const IRInst::Operand old = *in;
  in->reg = nullptr;
  in->regNum = m->operands[0].regNum;
  in->regType = O::kRegR;
  inst->SetParm(i, m, false, compiler);
  return old;
}

}  // namespace

// A move that reads one channel of a register in every selector becomes a
// scalar move of that channel.
void DaskSchedModel::MakeScalarMove(IRInst* m, int channel) {
  const OpTableRow* row = Row(target, m->opInfo->opcode);
  if (row != nullptr && row->equivalentOp != 0)
    m->SetOpCodeAndAdjustInputs(static_cast<O::Op>(row->equivalentOp), compiler);
  const int n = InputCount(m);
  for (int k = 1; k <= 2 && k <= n; ++k) m->operands[k].swizzle = ScalarSwizzle[channel];
  if (m->numInputs >= 3) m->operands[3].swizzle = SwizzleOrMaskInfo(0x04040404u);
  m->operands[0].swizzle = ScalarMask[channel];
}

bool DaskSchedModel::LegalizeInstruction(IRInst* inst) {
  const uint32_t op = inst->opInfo->opcode;
  const bool phi = op == O::IrPhi;
  const int n = InputCount(inst);
  bool moved = false;
  for (int i = 1; i <= n; ++i) {
    IRInst::Operand* in = inst->GetOperand(i);
    if (in == nullptr || !IsConstantFile(OperandRegType(inst, i))) continue;
    if (!phi && (in->flags & kOperandAbs) != 0) {
      // |c| = max(c, -c), one per block for equal reads.
      IRInst* max = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(O::IrMaxFloat, compiler);
      max->numOutputs = 1;
      max->numInputs = 2;
      max->operands[0].regType = O::kRegR;
      max->operands[0].regNum = static_cast<int32_t>(max->id);
      for (int k = 1; k <= 2; ++k) {
        max->operands[k].Copy(in);
        max->operands[k].flags &= ~(kOperandNegate | kOperandAbs);
      }
      max->operands[2].flags |= kOperandNegate;
      bool read[4] = {};
      for (int k = 0; k < 4; ++k)
        if (in->swizzle[k] <= 3) read[in->swizzle[k]] = true;
      for (int c = 0; c < 4; ++c) {
        max->operands[0].swizzle.Set(c, read[c] ? 0 : 1);
        for (int k = 1; k <= 2; ++k) max->operands[k].swizzle.Set(c, read[c] ? c : 4);
      }
      IRInst* e = inst->block->LookupLegalizationMov(max);
      if (e->block == nullptr) {
        inst->block->InsertBefore(*inst, *e);
      }
      if ((inst->flags & kInstInvariant) != 0) e->flags |= kInstInvariant;
      Redirect(inst, i, e, compiler);
      inst->GetOperand(i)->flags &= ~kOperandAbs;
      moved = true;
    }
    if (IsConstantFile(OperandRegType(inst, i)) &&
        (IsFetchOrMemoryOp(inst) || op == O::IrPsColorFog || op == O::IrPsColorFog2)) {
      CreateAMove(inst, i, compiler);
      moved = true;
    }
  }
  // An op without a row in the table (a fence, say) issues without a slot:
  // its constant reads are not the slots' business.
  if (Row(target, op) == nullptr || DaskConstantModel::InstConstantState(inst, compiler) != -1) return moved;

  // One move on the first input whose constant read makes the state legal.
  for (int i = 1; i <= n; ++i) {
    const uint32_t t = OperandRegType(inst, i);
    if (!IsConstKind(t)) continue;
    IRInst* m = NewInputMove(inst, i, compiler);
    const IRInst::Operand old = Redirect(inst, i, m, compiler);
    if (DaskConstantModel::InstConstantState(inst, compiler) == -1) {
      *inst->GetOperand(i) = old;
      delete m;
      continue;
    }
    const int c = OneSelectedChannel(old.swizzle, false);
    if (c >= 0) MakeScalarMove(m, c);
    PlaceBefore(m, inst);
    return true;
  }
  // No single input does it: inputs 1 and 2 both get a move.
  for (int i = 1; i <= 2 && i <= n; ++i) {
    IRInst* m = NewInputMove(inst, i, compiler);
    const IRInst::Operand old = Redirect(inst, i, m, compiler);
    const int c = OneSelectedChannel(old.swizzle, i == 2);
    if (c >= 0) MakeScalarMove(m, c);
    PlaceBefore(m, inst);
  }
  return true;
}

namespace {

// A move of an undefined value that, after the rule below, writes no channel
// and keeps none from a partial-write input: what it holds is undefined.
bool MovesOnlyUndefined(const IRInst* d) {
  if (d == nullptr || (d->flags & kInstAlive) == 0 || d->opInfo->opcode != O::IrMovFloat || d->numInputs < 1 ||
      (d->flags & kInstPartialWrite) != 0 || d->operands[0].swizzle.Value() != 0x01010101u) {
    return false;
  }
  const IRInst* src = d->GetParm(1);
  return src != nullptr && src->opInfo->opKind == kOpKindUndefined;
}

}  // namespace

void DaskSchedModel::Preprocess(CFG* cfg) {
  bool emptied = false;
  for (DListNode* bn = cfg->blocks.First(); bn != nullptr; bn = bn->Next()) {
    Block* b = static_cast<Block*>(bn);
    for (DListLink* p = b->entryInst->next; p != nullptr && p != b->exitInst;) {
      IRInst* inst = static_cast<IRInst*>(static_cast<DListNode*>(p));
      p = p->next;
      if ((inst->flags & kInstAlive) == 0 || inst->numOutputs < 0) continue;
      const uint32_t op = inst->opInfo->opcode;
      if ((op == O::IrAddFloat || op == O::IrMulFloat) && WritesOneChannel(inst) && inst->numInputs >= 2) {
        // The scalar unit reads a register with a constant only without an
        // absolute value on the register.
        const IRInst* a = inst->GetParm(1);
        const IRInst* bdef = inst->GetParm(2);
        if (IsGprValue(a) && IsConstantFile(OperandRegType(inst, 2)) && (inst->operands[1].flags & kOperandAbs) != 0) {
          CreateAMove(inst, 1, compiler);
        } else if (IsGprValue(bdef) && IsConstantFile(OperandRegType(inst, 1)) &&
                   (inst->operands[2].flags & kOperandAbs) != 0) {
          CreateAMove(inst, 2, compiler);
        }
      }
      if (op == O::IrPhi) continue;
      LegalizeInstruction(inst);
      // An export or move of an undefined value writes nothing, unless a
      // channel is forced to 0 or 1.
      if ((op == O::IrExportFloat || op == O::IrMovFloat) && inst->numInputs >= 1) {
        const IRInst* src = inst->GetParm(1);
        bool forced = false;
        for (int c = 0; c < 4; ++c) forced = forced || inst->operands[0].swizzle[c] >= 2;
        if (src != nullptr && src->opInfo->opKind == kOpKindUndefined && !forced) {
          inst->operands[0].swizzle = SwizzleOrMaskInfo(0x01010101u);
          emptied = true;
        }
      }
    }
  }
  if (!emptied) return;
  // The readers of such a move read the undefined value itself. Left reading
  // the move, they would keep a value that the scheduler drops as unused
  // (none of its channels is written, so no read of it counts), and register
  // allocation would meet reads of a removed instruction.
  for (DListNode* bn = cfg->blocks.First(); bn != nullptr; bn = bn->Next()) {
    Block* b = static_cast<Block*>(bn);
    for (DListLink* p = b->entryInst->next; p != nullptr && p != b->exitInst; p = p->next) {
      IRInst* inst = static_cast<IRInst*>(static_cast<DListNode*>(p));
      if ((inst->flags & kInstAlive) == 0) continue;
      for (int k = 1; k <= inst->numInputs; ++k) {
        IRInst* d = inst->GetParm(k);
        if (MovesOnlyUndefined(d)) inst->SetParm(k, d->GetParm(1), false, compiler);
      }
    }
  }
}
