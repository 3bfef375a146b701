/*
 * Copies value records, whole or one channel at a time, and answers the questions value numbering
 * asks about an instruction. Records hang off the instruction in its value vector, and the number
 * query reads them through the record query. Until that vector exists, stores are dropped and
 * reads give null or kVnNone. The destination queries build on each other: the register test
 * accepts whatever the renameable test accepts and adds two register types.
 */
#include "backend/opt/ssa/value_data.h"

#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"

// ------------------------------------------------------------- ValueResult

void ValueResult::CopyChannel(const ValueResult& from, int c) {
  if (c < 0 || c > 3) return;
  vn[c] = from.vn[c];
  sign[c] = from.sign[c];
  bound[c] = from.bound[c];
  offsetFlag[c] = from.offsetFlag[c];
  offsetConst[c] = from.offsetConst[c];
  factorFlag[c] = from.factorFlag[c];
  factorConst[c] = from.factorConst[c];
  baseValue[c] = from.baseValue[c];
  baseChannel[c] = from.baseChannel[c];
  baseInst[c] = from.baseInst[c];
}

// --------------------------------------------------------------- ValueData

ValueData::ValueData(IRInst* instruction, Compiler* owner) : inst(instruction), compiler(owner) {}

ValueData::ValueData(const ValueData* source)
    : result(source->result),
      operation(source->operation),
      previous(source->previous),
      inst(source->inst),
      readMask(source->readMask),
      compiler(source->compiler) {}

// The target keeps its own inst, readMask and compiler, so it still belongs to the same
// instruction.
void ValueData::Copy(const ValueData* source) {
  result = source->result;
  operation = source->operation;
  previous = source->previous;
}

// Builds a plain ValueData even when called on a CurrentValue, so AsCurrentValue of the copy is
// null.
ValueData* ValueData::Clone() const {
  return new (compiler->MakeAp(Compiler::kScratchArena)) ValueData(this);
}

// ---------------------------------------------------- IRInst value vector

void IRInst::SetValueData(int i, ValueData* v) {
  if (valueData == nullptr || i < 0) return;
  (*valueData)[static_cast<size_t>(i)] = v;
}

ValueData* IRInst::GetValueData(int i) {
  if (valueData == nullptr || i < 0) return nullptr;
  return (*valueData)[static_cast<size_t>(i)];
}

int32_t IRInst::GetValueNumber(int i, int c) {
  ValueData* v = GetValueData(i);
  // A missing record and a channel outside 0 to 3 both read as having no number.
  if (v == nullptr || c < 0 || c > 3) return kVnNone;
  return v->result.vn[c];
}

bool IRInst::DefIsVnRenameable() const {
  if (numOutputs <= 0) return false;
  uint32_t t = operands[0].regType;
  // Must come before the table access below, which the type indexes directly.
  if (t >= static_cast<uint32_t>(OpTables::kNumRegTypes)) return false;
  if ((vreg_props_table[t].flags & kRegPropGpr) == 0) return false;
  if ((flags & (kInstOutputSlot | kInstNoRegAlloc)) != 0) return false;
  return opInfo->opKind != kOpKindUndefined;
}

// CF_INDEX and AR are numbered without being renameable, which is why ValueNumber has a separate
// ending for them.
bool IRInst::DefIsVnRegister() const {
  if (DefIsVnRenameable()) return true;
  uint32_t t = operands[0].regType;
  return t == OpTables::kRegCF_INDEX || t == OpTables::kRegAR;
}

bool IRInst::IsCMov() const {
  switch (opInfo->opcode) {
    case OpTables::IrCndEFloat:
    case OpTables::IrCndGEFloat:
    case OpTables::IrCndGTFloat:
    case OpTables::IrCndEInt:
    case OpTables::IrCndGTInt:
    case OpTables::IrCndGEInt:
      return true;
    default:
      return false;
  }
}
