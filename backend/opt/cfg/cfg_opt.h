// Control-flow optimisation of the structured block graph: the free functions
// of the structural queries, the lowering of return, break and continue, and
// the if operations. The passes themselves are CFG members (backend/ir/cfg.h).
//
// The structural walks follow first successors and first predecessors; they
// rely on the canonical shape that CFG::CanonicalizeGraph restores: every
// construct is single-entry and single-exit, a footer is followed by a plain
// block (or the exit block) and a header preceded by one (or the entry block).
#pragma once

#include <cstdint>

#include "backend/ir/block.h"
#include "backend/opcodes/op_tables.h"

class CFG;
class Compiler;
class IfHeader;
class IRInst;
class LoopHeader;

// ---- structural queries ----

// Successor or predecessor i of b, null when b has fewer: reading an edge
// list beyond its count would grow it with null entries.
inline Block* SuccessorAt(const Block* b, int i) {
  return i >= 0 && static_cast<uint32_t>(i) < b->NumSuccessors() ? b->GetSuccessor(i) : nullptr;
}
inline Block* PredecessorAt(const Block* b, int i) {
  return i >= 0 && static_cast<uint32_t>(i) < b->NumPredecessors() ? b->GetPredecessor(i) : nullptr;
}

// The end of the straight path from start: the first IfFooter, LoopFooter,
// PostLoopFooter, exit block or SubrExitBlock, stepping over whole ifs and
// loops; with mode false also an InlineFuncEndBlock of the given function.
// Null when a first successor is missing. out: the end is an IfFooter that
// the path entered from the then side (its first predecessor), or the start
// itself; true unless the end is an IfFooter entered from elsewhere.
Block* FindNextEnd(bool mode, int functionId, Block* start, bool* out);
// The same; last receives the block from which the end was entered (the start
// when it is an end itself; a stepped-over construct counts as its footer).
Block* FindNextEndWithPred(bool mode, int functionId, Block* start, Block** last);
// The block in front of the outermost construct that the path from start
// leaves before it stops (at the function's InlineFuncEndBlock, the exit
// block, a SubrExitBlock, or, for a negative identifier, at a loop's footer).
Block* FindPathDominator(int functionId, Block* start);
// The innermost IfHeader that encloses b (a loop around b is walked out of),
// or null; onThenSide tells whether b lies on its then side.
IfHeader* FindEnclosingIfHeaderAndPath(Block* b, bool* onThenSide);
IfHeader* FindEnclosingIfHeader(Block* b);
// The innermost LoopHeader whose body holds b, or null.
LoopHeader* FindEnclosingLoopHeader(Block* b);
// A loop header's entry predecessor: its first predecessor that is a plain
// block or the entry block; null when there is none.
Block* LoopEntryPredecessor(Block* loop);

// ---- lowering of return, break and continue ----

// The function identifier of a return instruction (IrDynamicReturn): the
// identifier its InlineFuncEndBlock carries. Per-kind word 1.
int32_t ReturnFunctionId(const IRInst* ret);
void SetReturnFunctionId(IRInst* ret, int32_t functionId);

// Moves of four float 0.0 / 1.0 into fresh temporaries, appended to the entry
// block: the constants the flags are cleared and set from.
IRInst* CreateFalseBoolean(Compiler* compiler);
IRInst* CreateTrueBoolean(Compiler* compiler);
// A fresh flag temporary cleared from the false constant at the end of b;
// answers its number.
int InitCondition(IRInst* falseConstant, Block* b, CFG* cfg);
// A move of source's destination into temporary reg at the end of b.
IRInst* InitVarFromCmp(IRInst* source, Block* b, int reg, CFG* cfg);
// Gives the loop that b closes (b a LoopFooter or PostLoopFooter) a test at
// the top of its body that leaves the loop when the flag is set; a second
// flag is added to the existing test. Nothing in continue mode.
void MaybeAddBreak(int flag, IRInst* closedCondition, Block* b, Compiler* compiler, bool continueMode);
// Replaces a break or continue block inside an if by a plain block that
// leads to the if's footer; answers the plain block.
Block* ReplaceBreakContineWithLandingpad(Block* jump, Compiler* compiler);

// ---- if operations ----

// The last block of the path that starts at b (stepping over whole ifs and
// loops): the block before a footer, the exit block, or the break or continue
// block that ends it, which sets endsInJump (never cleared).
Block* FindPathEnd(Block* b, bool& endsInJump);

// Hooks of if merging that a target may fill; they do nothing and answer
// their first argument. Nothing calls them.
IfHeader* OutputMergeIfStatements(IfHeader* h, IfHeader* earlier, Compiler* compiler);
Block* OutputMergeIfStatements1(Block* b, Block* other, IRInst* inst, Compiler* compiler);

// ---- if flattening ----

// Adapts a select built on x (IrCndGEFloat x, then, else) to the compare's
// relation: afterwards it picks then exactly where x R 0 holds. By the
// relation: EQ -|x|; NE -|x| with then and else exchanged; GT -x exchanged;
// GE as built; LT exchanged; LE -x; the integer relations as built.
void AdaptSelectToRelation(OpTables::RelOp r, IRInst* select);
// The same for the relation of an IrCmp2 compare of x with y (or x - y).
void ModifyCmp2UseByCNDGE(IRInst* compare, IRInst* select);

// ---- loops ----

// The last block of the side of h's enclosing if that holds h (the footer's
// first predecessor for the then side, its second for the else side), or
// null when h has no enclosing if or lies on neither side.
Block* FindLastBlockInPathOfEnclosingIf(IfHeader* h);

// A break or continue lies in h, outside loops nested in it.
bool IfHasBreakOrContinue(IfHeader* h);
// Loop simplification, reached through CFG::SimplifyLoops: true when the
// CFG's counter of removed loops is at least 1.
bool RunSimplifyLoops(CFG* cfg);
// Loop unrolling, reached through CFG::UnrollLoops: true when a loop was
// unrolled or removed.
bool RunUnrollLoops(CFG* cfg);
// value is the index of one of the count passes of a loop counting from
// start by step (64-bit arithmetic).
bool IsLoopIterationNum(int value, int count, int start, int step);

// ---- removal ----

// Stamps every block that a walk from the entry block and the subroutine
// entries reaches with a new visit stamp of the CFG; answers the stamp.
uint32_t MarkReachedBlocks(CFG* cfg);

// Kills inst and releases what it holds: before SSA form it leaves the use
// lists of the registers it reads and the definition list of the register it
// writes; in SSA form its inputs' definitions lose one use each (a phi's
// inputs keep theirs, as the phi may not have been renamed); it leaves the
// root set and the CFG's returns list.
void KillInstReleasingInputs(CFG* cfg, IRInst* inst);

// ---- loop unrolling's instruction maps ----

// Keys compared as unsigned 64-bit numbers: -1, 0 or 1.
int CompareFunc(void* a, void* b);
// The key's low 32 bits as a signed number, remainder of division by 100019
// (with the dividend's sign).
int HashFunc(void* key);
