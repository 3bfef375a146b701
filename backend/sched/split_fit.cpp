// Splitting an instruction that does not fit the cycle: the resource model
// makes a part that fits now, the scheduler rewrites the rest so that it
// consumes the part, and the dependence graph is repaired around both.
#include <algorithm>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/required_channels.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/sched/resource_model.h"
#include "backend/sched/scheduler.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;

bool Is(const IRInst* inst, O::Op op) { return inst->opInfo->opcode == static_cast<uint32_t>(op); }


int OperationInputs(const IRInst* inst) {
  const int n = inst->opInfo->OperationInputs(inst);
  return n < 0 ? inst->numInputs : n;
}

// Moves edge e (into its current target) over to `to`.
void Retarget(SchedEdge* e, SchedNode* to) {
  e->to->predEdges->RemoveOneByValue(e);
  e->to = to;
  to->predEdges->Append(e);
}

RequiredChannels OneChannel(int c) { return RequiredChannels(c == 0, c == 1, c == 2, c == 3); }

constexpr int kAny = 4;

// Any in every lane but `lane`, which selects `sel`.
SwizzleOrMaskInfo OnlyLane(int lane, int sel) {
  SwizzleOrMaskInfo s(0x04040404u);
  s.Set(lane, sel);
  return s;
}

// The lanes above f moved down by one up to lane `last`, which becomes any.
SwizzleOrMaskInfo DropLane(SwizzleOrMaskInfo s, int f, int last) {
  if (f >= 0 && f < last) {
    for (int k = f; k < last; ++k) s.Set(k, s[k + 1]);
  }
  s.Set(last, kAny);
  return s;
}

SwizzleOrMaskInfo Broadcast(int sel) {
  return sel >= 0 && sel <= 3 ? ScalarSwizzle[sel] : SwizzleOrMaskInfo(0x04040404u);
}

// How a dot-product rest is rebuilt around its part (the rows of the
// rebuild): the new op and the swizzles of inputs 1 to 3.
struct DotRebuild {
  O::Op op;
  SwizzleOrMaskInfo in[3];
  int channel;  // the part's channel read by input 3
  bool relax;   // unread lanes become any afterwards
};

bool DotRebuildFor(const IRInst* inst, const IRInst* part, int f, int s, DotRebuild& r) {
  const SwizzleOrMaskInfo a = inst->numInputs >= 1 ? inst->GetOperand(1)->swizzle : SwizzleOrMaskInfo();
  const SwizzleOrMaskInfo b = inst->numInputs >= 2 ? inst->GetOperand(2)->swizzle : SwizzleOrMaskInfo();
  if (Is(part, O::IrDot3)) {
    r = {O::IrMulAddFloat, {Broadcast(a[3]), Broadcast(b[3]), ScalarSwizzle[0]}, 0, true};
    return true;
  }
  if (Is(part, O::IrMulAddFloat) && Is(inst, O::IrDp3Add)) {
    r = {O::IrDot2Add, {DropLane(a, f, 2), DropLane(b, f, 2), OnlyLane(2, s)}, s, false};
    return true;
  }
  if (Is(part, O::IrMulAddFloat) && Is(inst, O::IrDot2Add)) {
    const int other = f == 0 ? 1 : 0;
    r = {O::IrMulAddFloat, {Broadcast(a[other]), Broadcast(b[other]), Broadcast(s)}, s, true};
    return true;
  }
  if (Is(part, O::IrMulFloat) && Is(inst, O::IrDot4)) {
    r = {O::IrDp3Add, {DropLane(a, f, 3), DropLane(b, f, 3), OnlyLane(3, s)}, s, false};
    return true;
  }
  if (Is(part, O::IrMulFloat) && Is(inst, O::IrDot3)) {
    r = {O::IrDot2Add, {DropLane(a, f, 2), DropLane(b, f, 2), OnlyLane(2, s)}, s, false};
    return true;
  }
  return false;
}

// Whether the rest of a channel split of inst, once its part has written
// channel c, would read channel c of the register inst writes: a source in
// inst's chain of partial writes shares that register, and the part's write
// would overwrite the value the rest still needs (`r.xw = r.xw - r.zx` read
// as x first, then w from the new x).
bool RestReadsThePartsChannel(const IRInst* inst, int c) {
  const IRInst* pw = PartialWriteInput(inst);
  if (pw == nullptr) return false;
  for (int j = 1; j <= OperationInputs(inst); ++j) {
    const IRInst* d = inst->GetParm(j);
    if (d == nullptr) continue;
    bool shared = false;
    int steps = 0;
    for (const IRInst* p = pw; p != nullptr && !shared && steps < 64; p = PartialWriteInput(p), ++steps) {
      shared = p == d;
    }
    if (!shared) continue;
    const SwizzleOrMaskInfo sw = inst->GetOperand(j)->swizzle;
    for (int k = 0; k < 4; ++k) {
      if (k != c && inst->operands[0].swizzle[k] != 1 && sw[k] == c) return true;
    }
  }
  return false;
}

}  // namespace

SchedNode* Scheduler::TryToSplitAndFit(SchedNode* node, int order) {
  IRInst* inst = node->inst;
  const int32_t limit = compiler->splitAndFitLimit;
  if (splitsMade >= limit) return nullptr;
  if (ReadsCachedConst(inst) && !CheckConstCacheAvailability(node)) return nullptr;

  const bool dot8 = Is(inst, O::IrDot4_8S) || Is(inst, O::IrDot4IEEE_8S);
  if (dot8 && (order < 1 || order > 3)) return nullptr;

  int first = -1;
  int second = -1;
  IRInst* part = resourceModel->SplitToFit(inst, first, second);
  if (part == nullptr) return nullptr;
  const bool partMulAdd = Is(part, O::IrMulAddFloat) || part->opInfo->opcode == 262u;
  if (first >= 0 && first <= 3 && RestReadsThePartsChannel(inst, first)) return nullptr;
  // A partial write outside any register group: the group the split would
  // make holds the part and the rest only, not the earlier writes of the
  // same value, so the rest can land in another register than the channels
  // it completes, and a reader of the whole value then finds a channel
  // nothing wrote. Such an instruction issues whole.
  if (PartialWriteInput(inst) != nullptr && node->pwGroup == nullptr) return nullptr;
  // A multiply-add part of an eight-source dot product with order 3 would
  // name inputs beyond the eighth: refused before anything changes.
  if (dot8 && order == 3 && partMulAdd) return nullptr;

  ++splitsMade;
  SchedNode* added = AddNodeOnFly(part, &node->prio, node->readyCycle);
  const bool flexibleOn = compiler->OptFlagIsOn(49);
  auto refresh = [&] {
    node->coissueType = resourceModel->GetCoissueType(inst);
    if (flexibleOn) node->flexible = resourceModel->InstHasAlternativeForm(node) ? 1 : 0;
    resourceModel->PreBalanceFuncUnit(node);
    resourceModel->AddUpResourceUsage(node);
  };
  // The rest reads the part through input `input`, channel c.
  auto consume = [&](int input, int c) {
    const int lat = Latency(part, inst, input, kDepFlow);
    SchedEdge* e = AddEdge(added, node, kDepFlow, lat);
    e->operand = static_cast<uint32_t>(input);
    e->channels = OneChannel(c);
    added->channelUses[c] = 1;
    ++node->pendingPreds;
    node->readyCycle = std::max(node->readyCycle, cycle + lat);
  };

  // Channel split of a per-channel operation.
  const O::Op op = static_cast<O::Op>(inst->opInfo->opcode);
  if (OpTables::GetINSTFlag(op, kOpRowVector, compiler) && !OpTables::CrossChannel(op, compiler) &&
      OperationInputs(part) == OperationInputs(inst) && !dot8) {
    resourceModel->ReduceResourceUsage(node);
    UpdateDDGAfterSplittingParallelOp(node, added, second, compiler);
    refresh();
    return added;
  }

  // A multiply-add peeled into a multiply: the rest adds the product.
  if (Is(inst, O::IrMulAddFloat) && (Is(part, O::IrMulFloat) || Is(part, O::IrMulPrev) || Is(part, O::IrMul))) {
    resourceModel->ReduceResourceUsage(node);
    IRInst* pw = (inst->flags & kInstPartialWrite) != 0 ? PartialWriteInput(inst) : nullptr;
    if (pw != nullptr) inst->SetPWInput(nullptr, false, compiler);
    IRInst::Operand third = *inst->GetOperand(3);
    inst->SetOpCodeAndClearExtraInputs(O::IrAddFloat, compiler);
    inst->SetOperand(2, &third, compiler);
    inst->SetParm(1, part, false, compiler);
    IRInst::Operand* in1 = inst->GetOperand(1);
    in1->swizzle = ScalarSwizzle[second >= 0 && second <= 3 ? second : 0];
    in1->flags &= ~(kOperandNegate | kOperandAbs);
    OptSwizzlesOfParallelOpToAny(inst);
    if (pw != nullptr) inst->SetPWInput(pw, false, compiler);
    for (uint32_t k = node->predEdges->Count(); k-- > 0;) {
      SchedEdge* e = (*node->predEdges)[k];
      if (e->operand == 1 || e->operand == 2) {
        Retarget(e, added);
      } else if (e->operand == 3) {
        e->operand = 2;
      }
    }
    consume(1, second);
    refresh();
    return added;
  }

  if (dot8) {
    SplitEightSourceDot(node, added, first, second, order, partMulAdd);
    return added;
  }

  DotRebuild row;
  if (!DotRebuildFor(inst, part, first, second, row)) return added;
  resourceModel->ReduceResourceUsage(node);
  RebuildAroundPart(node, part, row.op, row.in);
  if (row.relax) OptSwizzlesOfParallelOpToAny(inst);
  refresh();
  consume(3, row.channel);
  CopyYieldingDepPred(node, added);
  return added;
}

// The rest of a dot product as a fresh instruction of op: inputs 1 and 2 as
// before, input 3 the part, with the given swizzles; destination, write mask,
// written channels, clamp, shift and export or global state kept. The object,
// its id and its place stay, so the node and the block still hold it.
void Scheduler::RebuildAroundPart(SchedNode* node, IRInst* part, int op, const SwizzleOrMaskInfo* swizzles) {
  IRInst* inst = node->inst;
  Arena* ir = compiler->MakeAp(Compiler::kIRArena);
  IRInst* fresh = new (ir) IRInst(static_cast<O::Op>(op), compiler);
  const bool isExport = (inst->flags & kInstOutputSlot) != 0;
  IRInst* pw = (inst->flags & kInstPartialWrite) != 0 ? PartialWriteInput(inst) : nullptr;
  fresh->numInputs = 3;
  fresh->numOutputs = isExport ? 0 : 1;
  fresh->operands[0].regNum = inst->operands[0].regNum;
  fresh->operands[0].regType = inst->operands[0].regType;
  fresh->operands[0].reg = inst->operands[0].reg;
  fresh->operands[0].swizzle = inst->operands[0].swizzle;
  fresh->writtenChannels = inst->writtenChannels;
  fresh->clamp = inst->clamp;
  fresh->resultShift = inst->resultShift;
  for (int k = 1; k <= 2; ++k) fresh->operands[k].Copy(inst->GetOperand(k));
  fresh->SetParm(3, part, false, compiler);
  for (int k = 0; k < 3; ++k) fresh->operands[k + 1].swizzle = swizzles[k];
  if (isExport) {
    fresh->flags |= kInstOutputSlot | kInstFinalRegister;
    if ((inst->flags & kInstRoot) == 0) {
      fresh->flags |= kInstRoot;
      cfg->AddToRootSet(inst);
    }
  } else {
    fresh->flags |= inst->flags & kInstGlobalValue;
  }
  fresh->flags |= inst->flags & (kInstRoot | kInstInvariant);
  if (pw != nullptr) fresh->SetPWInput(pw, false, compiler);
  DListLink* prev = inst->prev;
  DListLink* next = inst->next;
  Block* where = inst->block;
  const int32_t number = inst->schedNodeNumber;
  inst->Copy(fresh, compiler);
  inst->prev = prev;
  inst->next = next;
  inst->block = where;
  inst->schedNodeNumber = number;
  delete fresh;
}

// An eight-source dot product: pair k is inputs 2k+1 and 2k+2 read through
// lane k. The part took pair f; pair o now reads the part (times 1.0) and,
// when o differs, pair f takes over what pair o read.
void Scheduler::SplitEightSourceDot(SchedNode* node, SchedNode* added, int f, int s, int o, bool partMulAdd) {
  IRInst* inst = node->inst;
  IRInst* part = added->inst;
  const uint32_t fa = static_cast<uint32_t>(2 * f + 1);
  const uint32_t fb = static_cast<uint32_t>(2 * f + 2);
  const uint32_t oa = static_cast<uint32_t>(2 * o + 1);
  const uint32_t ob = static_cast<uint32_t>(2 * o + 2);
  const uint32_t addend = static_cast<uint32_t>(2 * o + 3);
  for (uint32_t k = node->predEdges->Count(); k-- > 0;) {
    SchedEdge* e = (*node->predEdges)[k];
    if (e->kind != kDepFlow || e->altOperand != 0) continue;
    if (e->operand == fa || e->operand == fb || (partMulAdd && e->operand == addend)) {
      Retarget(e, added);
    } else if (e->operand == oa) {
      e->operand = fa;
    } else if (e->operand == ob) {
      e->operand = fb;
    }
  }
  if (o != f) {
    for (int k = 0; k < 2; ++k) {
      const int to = 2 * f + 1 + k;
      const IRInst::Operand from = *inst->GetOperand(2 * o + 1 + k);
      inst->SetOperand(to, &from, compiler);
      inst->GetOperand(to)->swizzle = OnlyLane(f, from.swizzle[o]);
    }
  }
  inst->SetParm(static_cast<int>(oa), part, false, compiler);
  IRInst::Operand* reader = inst->GetOperand(static_cast<int>(oa));
  reader->swizzle = OnlyLane(o, s);
  reader->flags &= ~(kOperandNegate | kOperandAbs);
  inst->SetConstArg(cfg, static_cast<int>(ob), 1.0f, 1.0f, 1.0f, 1.0f);
  inst->GetOperand(static_cast<int>(ob))->swizzle = OnlyLane(o, o);
  inst->GetOperand(static_cast<int>(ob))->flags &= ~kOperandNegate;
  if (partMulAdd) {
    if (o == 2) {
      inst->SetConstArg(cfg, 8, 0.0f, 0.0f, 0.0f, 0.0f);
      inst->GetOperand(8)->swizzle = OnlyLane(3, 3);
      const IRInst::Operand eighth = *inst->GetOperand(8);
      inst->SetOperand(7, &eighth, compiler);
    } else if (o == 1) {
      const IRInst::Operand eighth = *inst->GetOperand(8);
      for (int k = 5; k <= 6; ++k) {
        inst->SetOperand(k, &eighth, compiler);
        inst->GetOperand(k)->swizzle = OnlyLane(2, 2);
      }
    }
  }
  const int lat = Latency(part, inst, static_cast<int>(oa), kDepFlow);
  SchedEdge* e = AddEdge(added, node, kDepFlow, lat);
  e->operand = oa;
  e->channels = OneChannel(s);
  added->channelUses[s] = 1;
  ++node->pendingPreds;
  node->readyCycle = std::max(node->readyCycle, cycle + lat);

  if (o == 1) {
    // a.x * b.x + part: a three-source multiply-add.
    IRInst* pw = (inst->flags & kInstPartialWrite) != 0 ? PartialWriteInput(inst) : nullptr;
    const int x1 = inst->GetOperand(1)->swizzle[0];
    const int x2 = inst->GetOperand(2)->swizzle[0];
    const int y3 = inst->GetOperand(3)->swizzle[1];
    const bool ieee = Is(inst, O::IrDot4IEEE_8S);
    if (pw != nullptr) inst->SetPWInput(nullptr, false, compiler);
    inst->numInputs = 3;
    inst->SetOpCodeAndClearExtraInputs(ieee ? O::IrMulAddIEEE : O::IrMulAddFloat, compiler);
    inst->numInputs = 3;
    inst->GetOperand(1)->swizzle = Broadcast(x1);
    inst->GetOperand(2)->swizzle = Broadcast(x2);
    inst->GetOperand(3)->swizzle = Broadcast(y3);
    if (pw != nullptr) inst->SetPWInput(pw, false, compiler);
    OptSwizzlesOfParallelOpToAny(inst);
  }
}
