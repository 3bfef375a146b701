// The value-numbering record of one instruction. Only what the instruction's
// own set-up needs is here; value numbering adds the per-channel state.
#pragma once

#include "backend/ir/arena.h"

class Compiler;
class IRInst;

class ValueData : public ArenaPlaced {
 public:
  ValueData(IRInst* instruction, Compiler* owner) : inst(instruction), compiler(owner) {}

  IRInst* inst;
  Compiler* compiler;
};
