// Small queries the Zentho encoders share: the unit of an operation, the
// predicate state they write, the operation inputs of an instruction, the
// register a source names, and the word in the instruction buffer as an
// InstWord.
#pragma once

#include <cstdint>

#include "backend/ir/cfg.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/assembly_inst_fields.h"
#include "backend/target/dask_machine_assembler.h"
#include "backend/target/dask_op_table.h"
#include "backend/target/machine_code.h"

namespace dask_enc {

// Nothing written in any channel.
inline constexpr uint32_t kNothingWritten = 0x01010101u;

// The operation runs on the scalar unit (an op outside the table fails the
// compile with 13).
inline bool ScalarUnit(const IRInst* inst, Compiler* c) {
  return (GetDaskOpTable(static_cast<int>(inst->opInfo->opcode), c).flags & kOpRowScalar) != 0;
}

// The predicate state an encoder writes: 0 for an instruction kept out of
// predication.
inline int PredicateState(const IRInst* inst) {
  if ((inst->flags & kInstNotPredicable) != 0) return 0;
  return static_cast<int>(inst->predSense);
}

// Operation inputs (resources and the partial-write input excluded).
inline int OperationInputs(const IRInst* inst) {
  const int n = inst->opInfo->OperationInputs(inst);
  return n < 0 ? inst->numInputs : n;
}

// The register input i names: its definition's, else the operand's own.
inline int32_t SourceRegister(const IRInst* inst, int i, const CFG* cfg) {
  const IRInst* d = inst->GetParm(i);
  if (d != nullptr) return cfg->EncodingForAsmIgnoreUndef(d);
  const IRInst::Operand* op = inst->GetOperand(i);
  return op != nullptr ? op->regNum : 0;
}

// Input operand of inst into sources 1 and 2. Encoding a source corrects a
// literal's selectors through its channel map; the second encoding must not
// map the corrected selectors again.
inline void EncodeIntoSources1And2(DaskMachineAssembler& ma, IRInst* inst, char* word, int operand) {
  ma.AssembleSrcRegConst(inst, word, operand, 1);
  IRInst::Operand* op = inst->GetOperand(operand);
  if (op == nullptr) return;
  const SwizzleOrMaskInfo corrected = op->swizzle;
  ma.AssembleSrcRegConst(inst, word, operand, 2);
  op->swizzle = corrected;
}

inline zcode::InstWord LoadWord(const char* word) {
  return zcode::InstWord::Load(reinterpret_cast<const uint8_t*>(word));
}
inline void StoreWord(const zcode::InstWord& w, char* word) { w.Store(reinterpret_cast<uint8_t*>(word)); }

}  // namespace dask_enc
