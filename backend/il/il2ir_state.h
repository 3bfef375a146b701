// The working state of one IL-to-IR translation (CFG::IL2IR): where the next
// instruction and the next block go, the open constructs, the pending
// instruction lists of the statement being built and the few facts the
// handlers pass between statements. It lives in the scratch arena for one
// call; the failure path leaves it there for the retry loop to reset.
#pragma once

#include <cstdint>

#include "backend/ir/arena_containers.h"
#include "backend/ir/arena_stack.h"
#include "backend/ir/dlist.h"

class Block;
class CFG;
class Compiler;
class IfHeader;
class ILInstIterator;
class IRInst;
class LoopHeader;
class SubrEntryBlock;

struct IL2IRState {
  CFG* cfg = nullptr;
  ILInstIterator* it = nullptr;
  Block* current = nullptr;    // receives the next appended instruction
  Block* insertion = nullptr;  // the next new block is linked after it
  int32_t loopDepth = 0;
  SubrEntryBlock* subroutine = nullptr;  // null in the main program
  stack<IfHeader*>* ifs = nullptr;
  stack<LoopHeader*>* loops = nullptr;
  stack<void*>* switches = nullptr;
  // Per open if the loops open when it opened, per open loop the ifs open
  // when it opened (the nesting checks of the flow codes).
  Vector<uint32_t>* ifLoops = nullptr;
  Vector<uint32_t>* loopIfs = nullptr;
  bitset* resourceDeclared = nullptr;
  DList* pre = nullptr;   // instructions placed before the statement's own
  DList* post = nullptr;  // and after it
  int32_t instanceIdReg = -1;
  uint32_t instanceIdMask = 0;  // channels, bit 0 = x
  bool memExported = false;
  bool ended = false;  // the first stream of a merged pair reached its EMIT
};

namespace il2ir {

// A new block of the given kind, linked after `after` with an edge from it,
// at the current loop depth; unless keep is set it becomes the current block
// and the insertion point.
void Chain(IL2IRState& s, Block* b, Block* after, bool keep = false);
inline void Chain(IL2IRState& s, Block* b) { Chain(s, b, s.insertion); }

// Appends the list's instructions, in order, to block (each bound to its
// registers); the list is left empty.
void AppendList(CFG* cfg, DList* list, Block* block);

// Directive 0/1 handlers: declarations and subroutines. Each answers whether
// it knows the opcode.
bool TranslateDeclaration(IL2IRState& s, uint32_t op);
bool TranslateSubroutine(IL2IRState& s, uint32_t op);
// At the end of the stream: every subroutine the stream opened or called has
// a body closed by its RET, or the compile fails as broken.
void CheckSubroutinesClosed(IL2IRState& s);
// The switch statements as the reader delivers them (an if chain of cases);
// answers whether the opcode is one of them.
bool TranslateSwitch(IL2IRState& s, uint32_t op);

// On a target whose fetch divides by the coordinate's w itself, a TEXLD
// whose coordinate is divided by its z or w component keeps the divisor in w
// instead of dividing, and the statement's fetch takes the projected form
// (the CFG's per-statement projected-fetch flag). Run before the sources are
// prepared.
void MarkProjectedFetch(CFG* cfg, ILInstIterator& it);

// Runs an opcode's expansion program on the current statement.
void RunExpansionProgram(IL2IRState& s, const uint32_t* program);

}  // namespace il2ir

// The translation itself; CFG::IL2IR runs it.
void RunIL2IR(CFG* cfg, ILInstIterator& it);
// Debugging hooks of the translation: both do nothing.
void OutputILOpCode(int opcode, Compiler* compiler);
void OutputProcessing(const char* text, Compiler* compiler);
