// The value-numbering record of one instruction: what the blocks' definition
// lists and the registers' SSA name stacks hold. Only the instruction the
// record stands for is here; value numbering adds its per-channel values.
#pragma once

#include <cstring>

#include "backend/ir/arena.h"
#include "backend/ir/ir_inst.h"

class Compiler;

class CurrentValue : public ArenaPlaced {
 public:
  // Constructed in storage the caller placed in the scratch arena.
  CurrentValue(IRInst* instruction, Compiler* owner) : inst(instruction), compiler(owner) {}

  // The per-channel operation and result value numbers of the record.
  void MakeOperationValue();
  void MakeResultValue();
  // Records the values the instruction defines, per written channel.
  void MakeDefs();

  IRInst* inst;
  Compiler* compiler;
};

// A new record of inst in the scratch arena, given its operation and result
// values at once when option flag 9 is on: the record of an instruction the IR
// makes during renaming (initial definitions, entry phis, callee definitions).
CurrentValue* NewValueRecord(IRInst* inst, Compiler* compiler);

// A phi keeps the value that flowed into it when it was made in the second
// 8-byte word of its per-kind data (words 3-4).
inline CurrentValue* PhiIncomingValue(const IRInst* phi) {
  CurrentValue* v;
  std::memcpy(&v, &phi->kindData[2], sizeof v);
  return v;
}
inline void SetPhiIncomingValue(IRInst* phi, CurrentValue* v) { std::memcpy(&phi->kindData[2], &v, sizeof v); }
static_assert(sizeof(CurrentValue*) <= 2 * sizeof(uint32_t));

// The value that reaches a phi through source k (1 up): entry k of its value
// data, beside the phi's own record in entry 0.
inline CurrentValue* PhiSourceValue(IRInst* phi, int k) {
  if (phi->valueData == nullptr || k < 1) return nullptr;
  return static_cast<CurrentValue*>(*static_cast<InternalVector*>(phi->valueData)->At(static_cast<size_t>(k)));
}
inline void SetPhiSourceValue(IRInst* phi, int k, CurrentValue* v) {
  if (phi->valueData == nullptr || k < 1) return;
  *static_cast<InternalVector*>(phi->valueData)->At(static_cast<size_t>(k)) = v;
}
