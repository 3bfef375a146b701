// Dynamic ifs through predication: the predicate stack, the predicate-stack
// register and the marker literals, the predicate sets an if header adds, the
// else side's flip or inversion, the footer's pop, and an if that only
// breaks or continues, lowered to a compare and a predicate reset.
//
// Predicate states: 0 not predicated, 3 executed where the predicate is true,
// 2 executed where it is false. Before a block is assembled its instructions
// receive the top state; the instructions added here are created afterwards
// and carry state 0 unless stated otherwise. The predicate-stack register's w
// channel holds the predicate value; x, y and z keep the predicate saved at
// the entry of the first three nested loops.
#include <cstring>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/assembler.h"
#include "backend/target/assembly_inst_fields.h"
#include "backend/target/dask_encoder_support.h"
#include "backend/target/dask_machine_assembler.h"
#include "backend/target/zentho.h"

namespace {

using OpTables::Op;
using OpTables::RelOp;

constexpr uint8_t kW = 3;

// Predicate sets by relation ==, !=, >, >=: the plain form and the form that
// pushes the previous predicate.
constexpr Op kPredSet[4] = {OpTables::IrPredSetE, OpTables::IrPredSetNE, OpTables::IrPredSetGT,
                            OpTables::IrPredSetGE};
constexpr Op kPredSetPush[4] = {OpTables::IrPredSetEPush, OpTables::IrPredSetNEPush, OpTables::IrPredSetGTPush,
                                OpTables::IrPredSetGEPush};
// The scalar sets of a conditional break's test, by relation (== > >=; !=
// uses the operand itself).
constexpr Op kScalarSet[4] = {OpTables::IrSetE, OpTables::IrSetE, OpTables::IrSetGT, OpTables::IrSetGE};

// Marker literals by slot.
constexpr float kMarkerValues[3] = {0.0f, 10000.0f, 20000.0f};

uint32_t FloatBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// The condition's first operand as the input of an added instruction: its
// register and definition, the given selectors and, unless the condition is
// a phi, its negate flag (toggled when the relation was turned around).
void ReadCondition(IRInst* inst, int k, const IRInst* condition, SwizzleOrMaskInfo swizzle, bool negate) {
  IRInst::Operand& o = inst->operands[k];
  o.Copy(&condition->operands[1]);
  o.swizzle = swizzle;
  const bool phi = condition->opInfo->opcode == OpTables::IrPhi;
  bool neg = !phi && (condition->operands[1].flags & kOperandNegate) != 0;
  if (negate) neg = !neg;
  o.flags = (o.flags & ~(kOperandNegate | kOperandAbs)) | (neg ? kOperandNegate : 0u) |
            (phi ? 0u : (condition->operands[1].flags & kOperandAbs));
  if (inst->numInputs < k) inst->numInputs = k;
}

SwizzleOrMaskInfo AllOf(uint8_t sel) { return SwizzleOrMaskInfo(sel, sel, sel, sel); }

// The if's continue leaves instructions behind that its lanes must still
// run: its loop's continue target (the footer with the loop's step) holds a
// live instruction that writes a word (the footer's loop-end and other
// pseudo instructions write none).
bool ContinueSkipsCode(const IfHeader* header) {
  const Block* side = header->thenBlock;
  const Block* k = side != nullptr && side->NumSuccessors() == 1 ? side->GetSuccessor(0) : nullptr;
  if (k == nullptr || !k->IsContinue()) return false;
  const LoopHeader* loop = static_cast<const ContinueBlock*>(k)->loop;
  const Block* t = loop != nullptr ? loop->continueTarget : nullptr;
  if (t == nullptr) return false;
  for (const DListLink* p = t->entryInst->next; p != nullptr && p != t->exitInst; p = p->next) {
    const IRInst* i = static_cast<const IRInst*>(static_cast<const DListNode*>(p));
    if ((i->flags & kInstAlive) != 0 && (i->flags & kInstNoWord) == 0) return true;
  }
  return false;
}

}  // namespace

// ------------------------------------------------------------ shared parts

uint32_t DaskMachineAssembler::TopPredicate() const {
  const uint32_t n = predicateStack->Count();
  return n != 0 ? (*predicateStack)[n - 1] : 0;
}

void DaskMachineAssembler::PushPredicate(uint32_t state) { predicateStack->Append(state); }

uint32_t DaskMachineAssembler::PopPredicate() {
  // The base entry of the shader stays: only what a block pushed is popped.
  const uint32_t n = predicateStack->Count();
  if (n <= 1) compiler->Error(kResultInternal);
  predicateStack->Remove(n - 1);
  return TopPredicate();
}

IRInst* DaskMachineAssembler::PredStackReg() {
  if (predStackRegDef == nullptr) {
    CFG* cfg = compiler->currentCfg;
    const int range = cfg->GetNewRangeAndAllocate(0);
    IRInst* d = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrLoadTemp, compiler);
    d->operands[0].regNum = range;
    d->operands[0].regType = OpTables::kRegR;
    d->operands[0].swizzle = SwizzleOrMaskInfo(0u);
    predStackRegDef = d;
  }
  return predStackRegDef;
}

void DaskMachineAssembler::ReadMarker(IRInst* inst, int k, float value) {
  int slot = 0;
  while (slot < 2 && kMarkerValues[slot] != value) ++slot;
  if (markerLiterals[slot] == nullptr) {
    // A literal register the shader already loads may hold the value in one
    // of its channels (the pinned ones hold 0.0 and 20000.0): the marker
    // reads it there and takes no register of the few the stage's literals
    // share.
    const uint32_t bits = FloatBits(value);
    CFG* cfg = compiler->currentCfg;
    Vector<IRInst*>* loads = cfg != nullptr ? cfg->loadConstSet : nullptr;
    for (uint32_t n = 0; loads != nullptr && n < loads->Count() && markerLiterals[slot] == nullptr; ++n) {
      IRInst* d = (*loads)[n];
      if (d == nullptr || (d->flags & kInstAlive) == 0 || d->opInfo->opcode != OpTables::IrLoadConst ||
          d->operands[0].regType != OpTables::kRegK || d->operands[0].regNum < 0 || !IsLiteralLoad(d)) {
        continue;
      }
      for (int c = 0; c < 4; ++c) {
        const Konst kc = GetKonst(d, c);
        if ((DefinedChannels(d) & (1u << c)) == 0 || kc.kind != kKonstFloat || kc.value != bits) continue;
        markerLiterals[slot] = d;
        markerChannels[slot] = static_cast<uint8_t>(c);
        // Its block may be assembled already; the table takes each register once.
        AssembleLoadConst(d, compiler);
        break;
      }
    }
  }
  if (markerLiterals[slot] == nullptr) {
    IRInst* d = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrLoadConst, compiler);
    d->operands[0].regType = OpTables::kRegK;
    d->operands[0].regNum = target->NextPhysKonstRegNum(OpTables::kRegK, kKonstFloat, -1, false, nullptr, compiler);
    d->operands[0].swizzle = SwizzleOrMaskInfo(0u);
    for (int c = 0; c < 4; ++c) SetKonst(d, c, Konst{kKonstFloat, FloatBits(value)});
    SetDefinedChannels(d, 0xF);
    markerLiterals[slot] = d;
    markerChannels[slot] = 0;
    // The block that would have loaded it is already assembled: the literal
    // goes into the hardware record's table here.
    AssembleLoadConst(d, compiler);
  }
  ReadChannel(inst, k, markerLiterals[slot], markerChannels[slot]);
}

IRInst* DaskMachineAssembler::NewPredicateInst(OpTables::Op op, bool writesRegister) {
  IRInst* i = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(op, compiler);
  i->numInputs = 0;
  i->predSense = 0;
  if (writesRegister) {
    IRInst* p = PredStackReg();
    i->operands[0].regNum = p->operands[0].regNum;
    i->operands[0].regType = OpTables::kRegR;
    i->operands[0].swizzle = SwizzleOrMaskInfo(1, 1, 1, 0);
  } else {
    i->operands[0].regNum = 0;
    i->operands[0].regType = OpTables::kRegR;
    i->operands[0].swizzle = SwizzleOrMaskInfo(dask_enc::kNothingWritten);
    i->flags |= kInstFinalRegister;
  }
  return i;
}

void DaskMachineAssembler::ReadChannel(IRInst* inst, int k, IRInst* def, uint8_t selector) {
  IRInst::Operand& o = inst->operands[k];
  o.parm = def;
  o.reg = nullptr;
  o.regNum = def->operands[0].regNum;
  o.regType = def->operands[0].regType;
  o.swizzle = AllOf(selector);
  o.flags = 0;
  if (inst->numInputs < k) inst->numInputs = k;
}

OpTables::RelOp DaskMachineAssembler::ReducedRelOp(IRInst* condition, bool& negate) {
  negate = false;
  RelOp r = GetRelOp(condition);
  // A phi merges test values: the predicate is set where the value is not 0.
  if (condition->opInfo->opcode == OpTables::IrPhi && r == OpTables::RelOpNone) r = OpTables::RelOpNotEqual;
  switch (r) {
    case OpTables::RelOpEqual:
    case OpTables::RelOpNotEqual:
    case OpTables::RelOpGreater:
    case OpTables::RelOpGreaterEqual:
      return r;
    case OpTables::RelOpLess:
      // x < 0 exactly when -x > 0, for signed zeros and NaN alike.
      negate = true;
      return OpTables::RelOpGreater;
    case OpTables::RelOpLessEqual:
      negate = true;
      return OpTables::RelOpGreaterEqual;
    default:
      compiler->Error(kResultUnsupportedOperand);
  }
}

// ------------------------------------------------------------- dynamic if

void DaskMachineAssembler::AssembleIfHeader(IfHeader* header, DList* list, Compiler*) {
  IRInst* cond = header->condition;
  if (cond == nullptr) compiler->Error(kResultInternal);
  bool negate = false;
  const RelOp r = ReducedRelOp(cond, negate);
  IRInst* set;
  if (TopPredicate() == 0) {
    set = NewPredicateInst(kPredSet[r], header->noPredicateStackReg == 0);
    ReadCondition(set, 1, cond, AllOf(cond->operands[1].swizzle[kW]), negate);
  } else {
    set = NewPredicateInst(kPredSetPush[r]);
    ReadChannel(set, 1, PredStackReg(), kW);
    ReadCondition(set, 2, cond, AllOf(cond->operands[1].swizzle[kW]), negate);
  }
  header->Append(*set);
  header->Remove(cond);
  header->condition = nullptr;
  AssembleIRList(*list, (header->flags & kBlockAssembleFlag) != 0);
  PushPredicate(3);
}

void DaskMachineAssembler::EmitElse(IfHeader* header, DList*, Compiler*) {
  Block* side = header->elseBlock;
  if (side == nullptr) return;
  const bool onlyMarkers = side->entryInst->next == side->exitInst;
  if (onlyMarkers && side->NumSuccessors() > 0 && side->GetSuccessor(0) == header->footer) return;
  if (header->IsStatic()) {
    EmitElse();
    return;
  }
  if (header->noPredicateStackReg == 0 || predicateStack->Count() != 2) {
    IRInst* inv = NewPredicateInst(OpTables::IrPredSetInv);
    ReadChannel(inv, 1, PredStackReg(), kW);
    side->Prepend(*inv);
    return;
  }
  (*predicateStack)[predicateStack->Count() - 1] = 2;
}

void DaskMachineAssembler::AssembleIfFooter(IfFooter* footer, DList* list, Compiler*) {
  const uint32_t top = PopPredicate();
  assembler->AssignPredicates(*list, top);
  if (top != 0) {
    IRInst* pop = NewPredicateInst(OpTables::IrPredSetPop);
    ReadChannel(pop, 1, PredStackReg(), kW);
    footer->Prepend(*pop);
  }
  AssembleIRList(*list, (footer->flags & kBlockAssembleFlag) != 0);
}

// ------------------------------------------- conditional break or continue

bool DaskMachineAssembler::AssembleAsConditionalBreakOrContinue(IfHeader* header, DList* list, bool& isContinue,
                                                                Assembler& driver, Compiler*) {
  IRInst* cond = header->condition;
  if (cond == nullptr) compiler->Error(kResultInternal);
  // A condition of several inputs is not reduced to one compare here: the
  // if is assembled as an ordinary if, which evaluates it.
  if (dask_enc::OperationInputs(cond) != 1) return false;
  // A continue whose loop has a step to run is assembled as an ordinary if:
  // its continue block runs the step for the lanes that take it (a reset of
  // the predicate alone would make them skip it).
  if (isContinue && ContinueSkipsCode(header)) return false;

  bool negate = false;
  const RelOp r = ReducedRelOp(cond, negate);
  const uint32_t s = TopPredicate();
  CFG* cfg = compiler->currentCfg;

  // The test value: a compare into the compare register, or for != the
  // operand itself (through its w selector).
  IRInst* set = nullptr;
  if (r != OpTables::RelOpNotEqual) {
    if (compareRegister < 0) compareRegister = cfg->GetNewRangeAndAllocate(0);
    set = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(kScalarSet[r], compiler);
    set->numInputs = 0;
    set->operands[0].regNum = compareRegister;
    set->operands[0].regType = OpTables::kRegR;
    set->operands[0].swizzle = SwizzleOrMaskInfo(1, 1, 1, 0);
    ReadCondition(set, 1, cond, cond->operands[1].swizzle, negate);
    set->predSense = s;
    header->Append(*set);
  }
  auto readTest = [&](IRInst* inst, int k) {
    if (set != nullptr) {
      ReadChannel(inst, k, set, kW);
    } else {
      ReadCondition(inst, k, cond, AllOf(cond->operands[1].swizzle[kW]), false);
    }
  };

  IRInst* mul = NewPredicateInst(OpTables::IrMulFloat);
  readTest(mul, 1);
  ReadMarker(mul, 2, isContinue ? 10000.0f : 20000.0f);
  mul->flags |= kInstPairedWithNext;
  mul->predSense = s;
  header->Append(*mul);

  IRInst* rst = NewPredicateInst(OpTables::IrPredSetRst, false);
  readTest(rst, 1);
  rst->predSense = s;
  header->Append(*rst);

  header->Remove(cond);
  header->condition = nullptr;
  AssembleIRList(*list, (header->flags & kBlockAssembleFlag) != 0);

  // The if's sides are not assembled; its footer's list is, under the same
  // predicate state as the header.
  if (IfFooter* footer = header->footer) {
    driver.AssignPredicates(footer->insts, s);
    driver.machineAssembler->AssembleIRList(footer->insts, (footer->flags & kBlockAssembleFlag) != 0);
  }
  return true;
}
