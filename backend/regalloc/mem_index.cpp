#include "backend/regalloc/mem_index.h"

#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"

namespace {

int AddressOperand(const IRInst* mem) { return mem->opInfo->opcode == OpTables::IrLDSWrite ? 1 : 2; }

// Source k of inst reads, in channel x, a defined channel of a literal whose
// type has the constant property.
bool ReadsKnownLiteral(const IRInst* inst, int k) {
  const IRInst::Operand* op = inst->GetOperand(k);
  if (op == nullptr || op->parm == nullptr || !IsLiteralLoad(op->parm)) return false;
  const uint32_t t = op->parm->operands[0].regType;
  if (t >= static_cast<uint32_t>(OpTables::kNumRegTypes) || !RegTypeIsConst(static_cast<OpTables::RegType>(t))) {
    return false;
  }
  const int c = op->swizzle[0];
  return c <= 3 && (DefinedChannels(op->parm) & (1u << c)) != 0;
}

}  // namespace

bool MemIndexIsKnown(const IRInst* mem) { return mem != nullptr && ReadsKnownLiteral(mem, AddressOperand(mem)); }

bool MemIndexIsIncFromBase(const IRInst* mem, IRInst*& base) {
  if (mem == nullptr) return false;
  const IRInst* address = mem->GetParm(AddressOperand(mem));
  if (address == nullptr) return false;
  if (address->opInfo->opcode == OpTables::IrAddInt && ReadsKnownLiteral(address, 2)) {
    IRInst* b = address->GetParm(1);
    if (b == nullptr) return false;
    if (base == nullptr) {
      base = b;
      return true;
    }
    return b == base;
  }
  return base != nullptr && address == base;
}
