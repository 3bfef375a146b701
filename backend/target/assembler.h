// The driver object of the code-emission pass, one per CFG::Assemble call.
// It is trivially destructible: a failure anywhere in the pass jumps back to
// the compile entry over it, and the arenas it and the machine assembler use
// are reset for the next attempt. On success CFG::Assemble releases both
// explicitly (Release), so nothing depends on a destructor running.
#pragma once

#include <cstdint>

#include "backend/ir/arena_containers.h"

class Block;
class CFG;
class Compiler;
class DList;
class IfHeader;
class IRInst;
class MachineAssembler;

class Assembler {
 public:
  Assembler() = default;
  // Stores the CFG and its Compiler, creates the three stacks in the scratch
  // arena, takes the target's machine assembler and starts it for shader.
  Assembler(CFG* cfg, int shader);

  // Gives the machine assembler and the three stacks back to the scratch
  // arena (each reclaimed only while it is the arena's latest allocation).
  void Release();

  void AssembleBlock(Block* block);
  // Announces the else side of ifHeader.
  void EmitElse(IfHeader* ifHeader);
  bool ShaderDoesNotFit();

  // ---- partial writes and predicates at assembly ----
  // The register partial-write corrections relocate into, taken after
  // allocation on first use (index, -1 until then).
  int GetPWReg(int group);
  // Merges the previous values of the partial writes of the schedule group
  // that starts at first when allocation gave them other registers. Answers
  // the instruction to assemble in first's place when changed is set.
  IRInst* ProcessPartialWrites(DList& list, IRInst* first, bool& changed);
  // Every live instruction of the list but phis, IrPredSetInv and the mixes
  // and pre-subtracts gets predicate state p.
  void AssignPredicates(DList& list, uint32_t p);

  Compiler* compiler = nullptr;
  // 0 correction moves, 1 relocations, 2 redundant copies dropped, 3
  // instructions writing no channel.
  uint32_t statistics[7] = {};
  // The target's machine assembler, which the blocks forward to.
  MachineAssembler* machineAssembler = nullptr;
  // Pending jump words (CF indices) of if headers, loop-start words, and the
  // CF indices of the loop bodies' first words.
  Vector<uint32_t>* pendingJumps = nullptr;
  Vector<uint32_t>* loopStarts = nullptr;
  Vector<int32_t>* loopBodyStarts = nullptr;
  int32_t index = -1;
  CFG* cfg = nullptr;
};

// The walk of CFG::Assemble: every block in list order, with the else
// announcements and the ifs taken as one conditional break or continue.
void AssembleBlockList(CFG* cfg, Assembler& as);

// ---- bit fields and bit sets of the assembly code ----
// The width-bit field (width at most 32) whose lowest bit is bit pos - 1 of
// the little-endian byte array (positions from 1).
uint64_t bfx(const uint8_t* bytes, int pos, int width);
// Stores the low width bits of value into that field; the other bits of the
// four bytes stay.
void bfi(uint8_t* bytes, int pos, int width, uint64_t value);
// Sets the lowest clear bit and answers its index; a full set grows (by one
// bit inside its last word, else by growBy bits in new arena storage, which
// set then points to).
int GetFreeIndex(bitset*& set, int growBy, Arena* arena);

// ---- swizzles at assembly ----
// (a - b) mod n for 0 <= a, b < n.
int SwizzlePermute(int a, int b, int n);
// Input i of inst read from a literal constant register: its selectors go
// through the channel map that placed the literal's channels.
void KorrectSwizzle(IRInst* inst, int i);
