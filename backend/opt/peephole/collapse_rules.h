// Move-collapse rules: a chain of partial writes folded into one arithmetic
// instruction whose operands are selects of the moved values and identity
// constants. No pass calls them; they answer false on Zentho (feature bit 8
// clear, no mixable constant, option flag 62 never effective).
#pragma once

class CFG;
class IRInst;

// The entry: inst is a move or a float multiply over a partial-write input;
// true when a rule rewrote it.
bool CollapseMovs(IRInst* inst, CFG* cfg);
// i0 and its partial-write input's definition i1, two moves, become one add
// (of two selects with 0.0) or one multiply (of two selects with 1.0).
bool CollapseMovMovToAdd(IRInst* i0, IRInst* i1, CFG* cfg);
bool CollapseMovMovToMul(IRInst* i0, IRInst* i1, CFG* cfg);
// Three single-channel writes, i0 over the move i1 over i2, become one
// multiply-add of selects: i0's source x 1.0, 1.0 x i1's source, and
// 0.0 x 0.0 + i2 in i2's channel.
bool CollapseMovMovMovToMad(IRInst* i0, IRInst* i1, CFG* cfg);
// A move and a float multiply (either being i0) become one multiply-add of
// selects: the multiply's operands with 0.0 in the move's channels, plus
// the move's source with 0.0 in the multiply's.
bool CollapsePWMovsMulsToMad(IRInst* i0, IRInst* i1, CFG* cfg);
// A move and an add made of moves (either being i0) become one multiply-add:
// the add's operands as factors reading 1.0 where the other reads 0.0, plus
// the move's source.
bool CollapsePWMovsAddsToMad(IRInst* i0, IRInst* i1, CFG* cfg);
// True while option flag 62 takes no effect; otherwise both or neither of the
// two writes only w.
bool HaveSameWritePartition(const IRInst* a, const IRInst* b, CFG* cfg);

// Partial-write collapse: i0 also reads its partial-write input p through an
// operand, so that operand computes p's channels itself where the other
// operands read identity constants; true when i0 no longer has a
// partial-write input.
bool RemovePWofAddMulOrMad(IRInst* i0, CFG* cfg);
// Operand k's definition, or the first input of a select defining it.
IRInst* GetParmOrMixParm(IRInst* inst, int k);
// A move i0 of one channel over a partner i1 (a single-use move or a shared
// interpolator load) writing other channels becomes one conditional select
// on a constant selector; true when it did.
bool CollapseMovsIntoCmp(IRInst* i0, CFG* cfg);
// Two adds over one shared operand, i0 over its partial-write input p,
// become one multiply-add (the other operands through selects with 1.0, the
// shared one as the addend); true when they did. Operand exchanges made on
// the way are undone when it does not.
bool CollapsePWAddsAndMovs(IRInst* i0, CFG* cfg);
// A move of one operand of a multiply-add and the multiply-add, i0 over p or
// p over i0, become one multiply-add whose other operands read the identities
// (1.0 for the other factor, 0.0 for the addend; 1.0 and 0.0 for the factors
// when the addend is the operand) in the move's channels; true when they did.
bool CollapsePWMovsAndMads(IRInst* i0, CFG* cfg);
// An add of a factor and the addend of a multiply-add and the multiply-add,
// i0 over p or p over i0, become one multiply-add whose other factor reads
// 1.0 in the add's channels; true when they did.
bool CollapsePWAddsAndMads(IRInst* i0, CFG* cfg);
// Two moves, one of a constant, become one move (both of one source) or one
// multiply-add: the variable source times a constant of powers of two plus
// a constant holding the moved values; true when they did.
bool CollapseMovMovToMad(IRInst* i0, IRInst* i1, CFG* cfg);
// Two moves, one of a mixable constant, become one move of a select of the
// two sources; true when they did.
bool CollapseMovMovToMix(IRInst* i0, IRInst* i1, CFG* cfg);
