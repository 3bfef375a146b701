// Simplifications of the address of a scratch-memory load or store, which
// its opcode classes apply during the rewrite pass: an address register value
// plus a non-negative constant folds into the access's immediate offset, and
// moves that only carry the address from one channel to another are removed.
// They work on instructions in SSA form with use lists.
#pragma once

#include "backend/ir/swizzle.h"

class Compiler;
class IRInst;

// address, read through swizzle (which must select channel x), is an IrAddInt
// of a register value and a literal constant, and provably not negative: true
// with gprValue the register side's definition and constant the literal's
// value. Otherwise false and the outputs untouched.
bool IsIntAddofGPRPlusConstantAndGPRPositive(IRInst* address, IRInst*& gprValue, int& constant,
                                             SwizzleOrMaskInfo swizzle, Compiler* compiler);
// The instruction the access should read (in channel x) instead of address,
// following the moves that carry the value; address itself when nothing can
// be done. May rewrite write masks and swizzles, but only once every check
// has passed.
IRInst* RemoveSwizzleMoves(IRInst* address, Compiler* compiler);
// Every user of def tolerates def's value moving between channels: users
// that work channel by channel (but not through their partial-write input),
// and with allowReswizzle others that read def only in channel x. except is
// skipped when it has exactly one use.
bool CanMoveChannel(IRInst* def, IRInst* except, Compiler* compiler, bool allowReswizzle);
// The users of def read channel x where they read channel: in each source
// that reads def, the first position (x, y, z, w) reading channel.
void MoveChannel(IRInst* def, Compiler* compiler, int channel);
