// Moves that make an instruction's inputs readable by the hardware: a fresh
// temporary copies an input (applying its modifiers) just before the reader.
// Each block remembers the moves made for it (Block::LookupLegalizationMov) so
// that equal requests share one move.
#pragma once

class Compiler;
class IRInst;

// The operation inputs the legalisation walks: the op's operation-input count
// plus its fetch operands (one for fetch flags 0x10 or 0x40, else two for
// 0x20); the input count outside op kinds 4 to 64 or when that is negative.
int LegalizationInputCount(const IRInst* inst);

// Gives input i of inst a move of its own (new or shared with an equal one
// of the block) and returns the move inst now reads.
IRInst* CreateAMove(IRInst* inst, int i, Compiler* compiler);
// CreateAMove, then the move also applies input i's swizzle; inst reads the
// moved channels in place. A move shared with earlier readers is not
// changed: inst then gets a copy of its own.
IRInst* CreateASwizzleMove(IRInst* inst, int i, Compiler* compiler);
// Splits a channel-wise instruction writing n channels into single-channel
// copies chained through their partial-write inputs before it; the first
// copy, or null when none was made.
IRInst* PreSplitParallelInst(IRInst* inst, int n, Compiler* compiler);
