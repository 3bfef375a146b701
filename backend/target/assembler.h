// The stack object of the code-emission pass. Only the fields are here so far;
// the assembly driver adds its construction and operations.
#pragma once

#include <cstdint>

#include "backend/ir/arena_containers.h"

class CFG;
class DList;
class IRInst;
class Compiler;
class MachineAssembler;

class Assembler {
 public:
  Compiler* compiler = nullptr;
  uint32_t statistics[7] = {};
  // The target's machine assembler, which the blocks forward to.
  MachineAssembler* machineAssembler = nullptr;
  Vector<uint32_t>* pendingJumps = nullptr;
  Vector<uint32_t>* loopStarts = nullptr;
  Vector<int32_t>* loopBodyStarts = nullptr;
  int32_t index = -1;
  CFG* cfg = nullptr;

  // Merges the previous values of the partial writes of the schedule group
  // that starts at first when allocation gave them other registers. Answers
  // the instruction to assemble in first's place when changed is set.
  IRInst* ProcessPartialWrites(DList& list, IRInst* first, bool& changed);
};
