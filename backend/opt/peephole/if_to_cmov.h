// If to conditional move.
#pragma once

#include <cstdint>

#include "backend/ir/arena_stack.h"

class Block;
class CFG;
class Compiler;
class IfHeader;
class IRInst;

// Sets the keep-branch or the divergent-condition mark on a dynamic if; work
// is an empty stack the caller owns, mark a fresh visit stamp.
void CheckForCoherence(IfHeader* header, stack<IRInst*>* work, uint32_t mark);
// A diamond without the keep-branch mark whose sides only move values into
// the footer's phis becomes selects in front of the if.
void ConsiderConvertToCmov(IfHeader* header, CFG* cfg, Compiler* c);
// inst lies in none of the three blocks of the if.
bool SourceDominatesIf(IRInst* inst, Block* header, Block* thenBlock, Block* elseBlock);
// The rewrite driver's entries (rewrite_hooks.h): both take any block and
// act on if headers only.
void MarkCoherence(Block* header, stack<IRInst*>* work, unsigned stamp, CFG* cfg);
void ConvertSmallIf(Block* header, CFG* cfg, Compiler* c);
