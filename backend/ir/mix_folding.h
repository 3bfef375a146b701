// The per-channel select IrMix and its folding rules, shared by the passes that
// split, merge and pack instructions, the move and multiply-add peepholes,
// value numbering and the export placement.
//
// A select's input 1 is a computed value and its inputs 2 and up read
// constants holding one value in every channel; each input's swizzle names, per
// destination channel, the channel of that input that supplies it, or 4 for
// none, and the first input (in order) that names a channel supplies it. A
// select built here writes a Mix register numbered by its own id and is
// counted in the CFG's select count, which the Compiler's mix-folding limit
// bounds.
#pragma once

#include "backend/ir/number_rep.h"
#include "backend/ir/swizzle.h"

class CFG;
class Compiler;
class IRInst;

// A new select in no block with n inputs: input 1 src selecting nothing yet,
// input 2 the constant value, and with n = 3 input 3 the constant 1.0 (value
// 0.0) or 0.0 (any other value). One use, counted for the caller.
IRInst* GenMix(int n, SwizzleOrMaskInfo mask, IRInst* src, CFG* cfg, Compiler* compiler, float value);
// Input k (the new last input) reads a constant holding value, selecting
// nothing. Answers, per channel, the channel of the constant that holds value
// (a pool literal may hold it in one channel only).
SwizzleOrMaskInfo AddInputToMix(IRInst* mix, NumberRep value, int k, Compiler* compiler);
// The first encoded-constant input that holds value in a channel some written
// channel selects: its index, with that channel in channel; 0 when none.
int FindConstantInputInMix(IRInst* mix, NumberRep value, int& channel);
// Removes the inputs that select nothing.
void SimplifyMix(IRInst* mix, Compiler* compiler);
// inner, the definition of outer's input 1, is folded into outer.
void FoldMixIntoMix(IRInst* inner, IRInst* outer, Compiler* compiler);
// Whether the select can move above the instruction computing its input 1; a
// presub there is turned back into an ALU operation whatever the answer.
bool CanPushMixUp(IRInst* mix, Compiler* compiler);
// Moves the select above that instruction (one select per input of it) and
// answers the instruction, which now computes the select's value.
IRInst* PushMixUp(IRInst* mix, Compiler* compiler);
// For an instruction writing one channel whose input i reads a select: input i
// reads the select's input for that channel directly; answers the swizzle
// input i must use (its own swizzle whenever the rule does not apply).
SwizzleOrMaskInfo RemoveMixIfOnlyOneChannel(IRInst* inst, int i, CFG* cfg);
// Whether the operation keeps a non-zero constant channel when the constants
// of ComputeFromConstants are placed in its inputs.
bool ArgsAreCompatibleWithNonZeroMix(IRInst* inst);
// A presub becomes the ALU operation it stands for (a multiply-add or an add).
void RevertPresub(IRInst* inst, Compiler* compiler);
// A private copy of a presub placed before it (its inputs counted), or inst
// itself for any other instruction.
IRInst* CloneParmIfNecessary(IRInst* inst, CFG* cfg, bool keepUses);
// The address register is loaded per block, so an address or index
// projection lies in the block of the instruction that reads it: for such a
// def in another block than reader, a copy of it linked right before reader
// (its index input counted, no use of the copy counted yet); def itself
// otherwise.
IRInst* ProjectionInReaderBlock(IRInst* def, IRInst* reader, CFG* cfg, bool keepUses);
// dst becomes a copy of src at dst's place, keeping dst's id, uses and readers,
// writing a temporary numbered by its id; src is removed unless it is a root.
void Overwrite(IRInst* dst, IRInst* src, CFG* cfg);
// The constant input k of d must read so that d yields value in a channel;
// 0x7FFFFFFD for opcodes without the rule.
NumberRep ComputeFromConstants(IRInst* d, int k, NumberRep value, Compiler* compiler);
