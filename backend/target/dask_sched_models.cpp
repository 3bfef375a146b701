/*
 * Decides for the scheduler which instructions may share a cycle and where the thread must yield.
 * DaskSchedModel puts each candidate to three small state machines, for issue slots, constant
 * reads and exports, and all three must agree. Check leaves their states alone and Apply advances
 * them; because the slot and constant models silently ignore a refused transition, Apply has to
 * follow a successful Check. AdvanceCycle clears the three for the next cycle. Beside them
 * DaskThreadModel follows the alternation of fetch and ALU phases across cycles and marks the
 * nodes that need a yield.
 */
#include "backend/target/dask_sched_models.h"

#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/sched/scheduler.h"
#include "backend/target/dask_op_table.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;

// The op-table flags of op; 0 beyond the table.
uint32_t RowFlags(const HwLimits* target, uint32_t op) {
  if (op >= static_cast<uint32_t>(kDaskOpTableRows)) return 0;
  // Without a target, or with a target that has no table of its own, the flags come from
  // Dask_OpTable.
  const OpTableRow* rows = target != nullptr ? target->GetOpTable() : nullptr;
  return (rows != nullptr ? rows : Dask_OpTable)[op].flags;
}

bool IsScalarOp(const HwLimits* target, const IRInst* inst) {
  return (RowFlags(target, inst->opInfo->opcode) & kOpRowScalar) != 0;
}

bool NoIssueSlot(const IRInst* inst) { return (inst->flags & kInstNoIssueSlot) != 0; }

// A result in the general register file that is no export and takes part in
// channel tracking (neither flag 0x2 nor 0x20000000; not an IrUndefined).
bool WritesGprResult(const IRInst* inst) {
  if (inst->numOutputs <= 0) return false;
  const uint32_t t = inst->operands[0].regType;
  if (t >= kNoRegType || !RegTypeIsGpr(static_cast<O::RegType>(t))) return false;
  if ((inst->flags & (kInstOutputSlot | kInstNoRegAlloc)) != 0) return false;
  return inst->opInfo->opKind != kOpKindUndefined;
}

bool IsExport(const IRInst* inst) { return (inst->flags & kInstOutputSlot) != 0; }

int ConstTypeOfInput(const IRInst* inst, int k) {
  const uint32_t t = OperandRegType(inst, k);
  return t < kNoRegType ? ConstType(static_cast<O::RegType>(t)) : 0;
}

}  // namespace

// ---------------------------------------------------------------- slots

int DaskSlotModel::GetCoissueType(const IRInst* inst) {
  // Type 0 is exempt from all models in DaskSchedModel, 1 is vector, 2 is scalar and 3 cannot
  // co-issue. An allocation (kind 1) goes on to the table tests even without an issue slot.
  if (NoIssueSlot(inst) && inst->opInfo->opKind != 1) return 0;
  if (IsExport(inst) && inst->numOutputs > 1) return 3;
  const uint32_t op = inst->opInfo->opcode;
  // Opcodes past the target's table have no flags to read and count as unable to co-issue.
  if (static_cast<int64_t>(op) >= target->TableSize()) return 3;
  const uint32_t flags = RowFlags(target, op);
  if ((flags & kOpRowCoIssue) == 0) return 3;
  if (flags & kOpRowVector) return 1;
  if (flags & kOpRowScalar) return 2;
  return 0;
}

// Answers the state after inst, or -1 when no slot is left for it. stays tells Apply that inst
// takes no slot and the state must not move.
int32_t DaskSlotModel::Next(const IRInst* inst, bool& stays) {
  stays = false;
  const int type = GetCoissueType(inst);
  if (type != 3 && NoIssueSlot(inst)) {
    stays = true;
    return static_cast<int32_t>(state);
  }
  // A row flagged both vector and scalar uses the vector column, in line with GetCoissueType,
  // which also tests the vector flag first.
  const int column = type == 3 ? 3 : ((RowFlags(target, inst->opInfo->opcode) & kOpRowVector) != 0 ? 1 : 2);
  return kDaskSlotTransitions[state & 3][column];
}

bool DaskSlotModel::Check(const IRInst* inst) {
  bool stays;
  return Next(inst, stays) != -1;
}

int DaskSlotModel::Apply(const IRInst* inst) {
  bool stays;
  const int32_t next = Next(inst, stays);
  // A refused instruction leaves the state as it was, and the return value is 0 either way, so the
  // caller learns of a conflict only through Check.
  if (!stays && next != -1) state = static_cast<uint32_t>(next);
  return 0;
}

// ---------------------------------------------------------------- constants

int DaskConstantModel::InstConstantState(const IRInst* inst, Compiler* compiler) {
  const uint32_t op = inst->opInfo->opcode;
  // RowFlags would quietly give 0 here; an opcode without a row ends the compile instead.
  if (op >= static_cast<uint32_t>(kDaskOpTableRows)) compiler->Error(kResultUnsupportedOperand);
  // A move of a literal 0.0 reads no constant.
  if (op == O::IrMov) {
    const IRInst* src = inst->GetParm(1);
    const int c = inst->operands[1].swizzle[0];
    if (src != nullptr && src->opInfo->opKind == kOpKindLoadConst && src->operands[0].regType != O::kRegSMI &&
        c >= 0 && c <= 3 && ((DefinedChannels(src) >> c) & 1u) != 0) {
      const Konst k = GetKonst(src, c);
      // The value is compared as bits: integer 0 and 0.0 qualify, while -0.0 (0x80000000) still
      // counts as a constant read.
      if ((k.kind == kKonstFloat || k.kind == kKonstInt) && k.value == 0) return 0;
    }
  }
  int n = inst->opInfo->OperationInputs(inst);
  if (n < 0) n = inst->numInputs;
  int32_t s = 0;
  if (n >= 1) {
    // The inputs are folded one by one through the transition table, starting from row 0; -1 at
    // any step means the instruction's own constants already conflict.
    s = kDaskConstantTransitions[0][ConstTypeOfInput(inst, 1)];
    if (s == -1) return -1;
  }
  const uint32_t flags = RowFlags(compiler->target, op);
  // Only pure vector operations fold further inputs; for the others input 1 alone decides. A move
  // has one input, which is folded a second time in place of input 2.
  if ((flags & kOpRowVector) != 0 && (flags & kOpRowScalar) == 0) {
    const bool move = inst->opInfo->opKind == kOpKindMove;
    if (move || n >= 2) {
      s = kDaskConstantTransitions[s][ConstTypeOfInput(inst, move ? 1 : 2)];
      if (s == -1) return -1;
    }
    if (n >= 3) s = kDaskConstantTransitions[s][ConstTypeOfInput(inst, 3)];
  }
  return s;
}

int32_t DaskConstantModel::Next(const IRInst* inst) {
  const int32_t s = InstConstantState(inst, compiler);
  if (s == -1) return -1;
  const int32_t g = static_cast<int32_t>(state);
  const bool scalar = IsScalarOp(compiler->target, inst);
  // The vector side always picks the row and the scalar side the column, so the order of issue
  // does not matter: a vector of state 5 joining a scalar of state 2 reads [5][2], and so does the
  // scalar joining the vector.
  const int32_t row = scalar ? g : s;
  const int32_t column = scalar ? s : g;
  // The slot model is asked first, so a cycle holds at most one vector and
  // one scalar operation and the column never passes 4; anything else is a
  // broken caller.
  if (row < 0 || row > 11 || column < 0 || column > 4) compiler->Error(kResultInternal);
  return kDaskConstantTransitions[row][column];
}

bool DaskConstantModel::Check(const IRInst* inst) {
  // Answered before Next, which could end the compile over an instruction that takes no slot.
  if (NoIssueSlot(inst)) return true;
  return Next(inst) != -1;
}

int DaskConstantModel::Apply(const IRInst* inst) {
  if (NoIssueSlot(inst)) return 0;
  const int32_t next = Next(inst);
  if (next != -1) state = static_cast<uint32_t>(next);
  return 0;
}

// ---------------------------------------------------------------- exports

bool DaskExportModel::Check(const IRInst* inst) {
  // State 0 is an empty cycle, 1 a cycle holding something other than an export, 2 a cycle
  // gathering writes to one export register. Exports and other instructions never mix.
  if (state == 0) return true;
  if (state == 1) return !IsExport(inst);
  if (!IsExport(inst)) return false;
  if (inst->operands[0].regType != exportType || inst->operands[0].regNum != exportNumber) return false;
  // A mask entry of 1 means the channel is not written. After (0,0,1,1), a write of (1,1,0,0)
  // fits, but (1,0,0,1) is refused because both write the second channel.
  for (int c = 0; c < 4; ++c)
    if (exportMask[c] != 1 && inst->operands[0].swizzle[c] != 1) return false;
  return true;
}

int DaskExportModel::Apply(const IRInst* inst) {
  if (state == 1) return 0;
  if (state == 0) {
    if (!IsExport(inst)) {
      state = 1;
      return 0;
    }
    state = 2;
    exportType = inst->operands[0].regType;
    exportNumber = inst->operands[0].regNum;
    for (int c = 0; c < 4; ++c) exportMask[c] = static_cast<uint8_t>(inst->operands[0].swizzle[c]);
    return 0;
  }
  // Adds the newly written channels and keeps the earlier ones: (0,0,1,1) followed by (1,1,0,0)
  // leaves (0,0,0,0). Register and overlap are not tested again here.
  for (int c = 0; c < 4; ++c)
    if (inst->operands[0].swizzle[c] != 1) exportMask[c] = static_cast<uint8_t>(inst->operands[0].swizzle[c]);
  return 0;
}

// ---------------------------------------------------------------- combination

DaskSchedModel::~DaskSchedModel() {
  ResourceModel* parts[3] = {slotModel, constantModel, exportModel};
  for (ResourceModel* p : parts) {
    // A part is null if creation stopped before reaching it. The others were built by placement
    // new, so the destructor is called by hand before the memory goes back.
    if (p == nullptr) continue;
    p->~ResourceModel();
    compiler->ClientFree(p);
  }
}

void DaskSchedModel::Reset() {
  state = 0;
  scalarResult = nullptr;
  prevScalarResult = nullptr;
  slotModel->Reset();
  constantModel->Reset();
  exportModel->Reset();
}

int DaskSchedModel::GetCoissueType(const IRInst* inst) { return slotModel->GetCoissueType(inst); }

bool DaskSchedModel::Check(const IRInst* inst) {
  if (GetCoissueType(inst) == 0) return true;
  // The slot model has to come first: its refusal keeps a second vector or scalar operation away
  // from the constant model, whose table index would otherwise end the compile.
  return slotModel->Check(inst) && constantModel->Check(inst) && exportModel->Check(inst);
}

int DaskSchedModel::Apply(const IRInst* inst) {
  const int type = GetCoissueType(inst);
  if (type == 0) return 0;
  if (type == 2 && WritesGprResult(inst)) scalarResult = inst;
  // The previous cycle's scalar result stays available only while the instructions applied in this
  // cycle are ALU operations with a general register result.
  if (!(IsAluInst(inst) && WritesGprResult(inst))) prevScalarResult = nullptr;
  slotModel->Apply(inst);
  constantModel->Apply(inst);
  exportModel->Apply(inst);
  return 0;
}

void DaskSchedModel::AdvanceCycle() {
  slotModel->Reset();
  constantModel->Reset();
  exportModel->Reset();
  // Must be copied before scalarResult is cleared. A cycle without a scalar result therefore
  // leaves prevScalarResult null after the next advance.
  prevScalarResult = scalarResult;
  scalarResult = nullptr;
}

bool DaskSchedModel::FullState() {
  return slotModel->FullState() || constantModel->FullState() || exportModel->FullState();
}

bool DaskSchedModel::ZeroState() {
  return slotModel->ZeroState() && constantModel->ZeroState() && exportModel->ZeroState();
}

bool DaskSchedModel::SpecialLatency(const IRInst* producer, const IRInst*, int, int* latency) {
  // latency is written only when the answer is true; otherwise the caller's value stands.
  if (!IsAddressSetProjection(producer)) return false;
  *latency = 2;
  return true;
}

bool DaskSchedModel::InstHasAlternativeForm(SchedNode* node) { return InstMayBeFlexible(node->inst); }

// ---------------------------------------------------------------- threads

namespace {

bool IsAllocKind(uint32_t k) { return k == 1; }

}  // namespace

void DaskThreadModel::Reset() {
  ThreadModel::Reset();
  waitingFirst = nullptr;
  waitingLast = nullptr;
  // Starting in the fetch phase means that an ALU instruction applied before the phase changes
  // marks a yield.
  mode = kFetchPhase;
}

bool DaskThreadModel::Check(const IRInst* inst) {
  const uint32_t k = inst->opInfo->opKind;
  // While a pipe is disabled, the kinds for which Apply would mark a yield are held back:
  // allocations in both modes, plus ALU work in one and fetches in the other.
  if (mode == kTexturePipeDisabled) return !(IsAllocKind(k) || IsAluInst(inst));
  if (mode == kShaderPipeDisabled) return !(IsAllocKind(k) || IsFetchOrMemoryKind(k));
  return true;
}

// Marks yields from the phase as it stood when the cycle began; the phase itself moves only in
// AdvanceCycle.
void DaskThreadModel::Apply(SchedNode* node) {
  IRInst* inst = node->inst;
  const uint32_t k = inst->opInfo->opKind;
  if (IsAllocKind(k)) {
    MarkYield(node);
  } else if (IsFetchOrMemoryKind(k)) {
    if (mode == kAluPhase) MarkYield(node);
    if (IsRealFetch(inst)) latestFetchCycle = node->issueCycle;
  } else if (IsAluInst(inst)) {
    if (mode == kFetchPhase) MarkYield(node);
  }
  if (node->predEdges == nullptr) return;
  for (uint32_t e = 0; e < node->predEdges->Count(); ++e) {
    const SchedEdge* edge = (*node->predEdges)[e];
    // A producer issued before the latest yield is already separated from this node. With a latest
    // yield at cycle 10, a producer from cycle 8 is skipped and one from cycle 10 still needs a
    // yield.
    if (edge->yields == 0 || edge->from->issueCycle < latestYieldCycle) continue;
    if ((mode == kTexturePipeDisabled || mode == kShaderPipeDisabled) && waitingFirst != nullptr) {
      // The yield goes in front of the whole waiting sequence, because it must not fall between a
      // disabler and the users of its result.
      MarkYield(waitingFirst);
    } else {
      MarkYield(node);
    }
  }
}

// Appends to a list threaded through the nodes' own waitLink, so a node can wait in only one such
// list at a time.
void DaskThreadModel::Wait(SchedNode* node) {
  node->waitLink = nullptr;
  if (waitingLast == nullptr) {
    waitingFirst = node;
  } else {
    waitingLast->waitLink = node;
  }
  waitingLast = node;
}

void DaskThreadModel::AdvanceCycle(const ParallelGroup* group) {
  if (mode == kTexturePipeDisabled || mode == kShaderPipeDisabled) {
    // The pipe opens again once no waiting node has a channel use left. This runs before the group
    // is scanned, so a disabler issued in this very group starts a new wait.
    bool consumed = true;
    for (SchedNode* n = waitingFirst; n != nullptr && consumed; n = n->waitLink) {
      for (int32_t uses : n->channelUses) consumed = consumed && uses <= 0;
    }
    if (consumed) {
      waitingFirst = nullptr;
      waitingLast = nullptr;
      mode = mode == kTexturePipeDisabled ? kFetchPhase : kAluPhase;
    }
  }
  if (group == nullptr) return;
  for (SchedNode* n : group->slots) {
    if (n == nullptr) continue;
    const IRInst* inst = n->inst;
    const uint32_t k = inst->opInfo->opKind;
    if (IsAllocKind(k) || IsAluInst(inst)) {
      if (IsShaderPipeYieldDisabler(inst)) {
        // Relies on both ordinary phases being numbered below the two disabled modes: the first
        // disabler sets the mode, later ones only join the list.
        if (mode < kTexturePipeDisabled) mode = kShaderPipeDisabled;
        Wait(n);
      } else if (mode == kFetchPhase) {
        mode = kAluPhase;
      }
    } else if (IsFetchOrMemoryKind(k)) {
      if (IsTexturePipeYieldDisabler(inst)) {
        if (mode < kTexturePipeDisabled) mode = kTexturePipeDisabled;
        Wait(n);
      } else if (mode == kAluPhase) {
        mode = kFetchPhase;
      }
    }
  }
}

bool DaskThreadModel::IsRealFetch(const IRInst* inst) const {
  if (inst == nullptr || inst->opInfo == nullptr) return false;
  if (inst->opInfo->opKind == kOpKindVertexFetch) return true;
  const uint32_t op = inst->opInfo->opcode;
  // The range test depends on the order of the opcode enumeration; a fetch opcode placed outside
  // it has to be named here.
  return (op >= O::IrFetchVertex && op <= O::IrGetWeights) || op == O::IrFetchTextureMapBias ||
         op == O::IrFetchTextureMapGradients || op == O::IrFetchTextureLOD;
}

bool DaskThreadModel::IsTexturePipeYieldDisabler(const IRInst* inst) const {
  const uint32_t op = inst->opInfo->opcode;
  return op == O::IrSetTexLod || op == O::IrSetGradientsH || op == O::IrSetGradientsV ||
         op == O::IrSetFilter4Weights;
}

bool DaskThreadModel::IsShaderPipeYieldDisabler(const IRInst* inst) const {
  // Other allocations do not hold back yields; they only move a fetch phase on to the ALU phase.
  const uint32_t op = inst->opInfo->opcode;
  return op == O::IrAllocPos || op == O::IrAllocMem;
}

// ---------------------------------------------------------------- construction

#include "backend/target/zentho.h"

namespace {

template <class M, class... A>
M* NewModel(Compiler* compiler, A... args) {
  return new (compiler->Malloc(sizeof(M))) M(args...);
}

}  // namespace

// Each model is recorded the moment it exists, so that a failing later
// allocation leaves every earlier one to DestroyHwChip.
void Zentho::CreateSchedAndThreadModels(Compiler* c) {
  DaskSchedModel* sched = NewModel<DaskSchedModel>(c, c, static_cast<HwLimits*>(this));
  schedModel = sched;
  sched->slotModel = NewModel<DaskSlotModel>(c, c, static_cast<HwLimits*>(this));
  sched->constantModel = NewModel<DaskConstantModel>(c, c);
  sched->exportModel = NewModel<DaskExportModel>(c, c);
  threadModel = NewModel<DaskThreadModel>(c, c);
  // Reset calls into all three parts, so it can run only after they exist.
  sched->Reset();
  sched->ResetResourceUsage();
}
