// The protocol by which the rewrite pass offers an instruction to its opcode's
// Rewrite: the result bits, and the loop that the target's rewrite hook runs
// for each instruction it is given.
#pragma once

class Compiler;
class IRInst;

// Result bits of OpcodeInfo::Rewrite.
inline constexpr unsigned kRewriteCallAgain = 0x1;  // call again at once, on inst's opcode now
inline constexpr unsigned kRewriteRevisit = 0x2;    // the walk must visit inst again
inline constexpr unsigned kRewriteNotHandled = 0x4; // no rewrite of its own: the move peepholes may take inst

// What the target's generic move peepholes did to inst: whether they changed
// anything, and the instruction that now defines the consumer's operand when
// they replaced inst there (null otherwise).
struct MovePeepholeResult {
  bool changed;
  IRInst* newDefinition;
};
using MovePeepholes = MovePeepholeResult (*)(IRInst* consumer, int index, IRInst* inst, Compiler* compiler);

// Offers inst, as its consumer reads it through operand index (consumer null
// for a root), to the Rewrite of the opcode it has at each call, again while
// the answer has kRewriteCallAgain. When option flag 35 is on and the last
// answer has kRewriteNotHandled, the move peepholes (if any are given) take
// inst; when they put a new definition in its place, that one is offered in
// the same way. True when an answer asked for a revisit or a peephole changed
// something.
bool RewriteThroughOpcode(IRInst* consumer, int index, IRInst* inst, Compiler* compiler, MovePeepholes peepholes);
