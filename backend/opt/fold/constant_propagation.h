// Constant propagation after loop unrolling (CFG::PropagateConstant) and the
// steps it is made of, declared here so that tests can drive each step on a
// hand-built fragment. Nothing outside the pass calls them.
//
// Two modes, chosen by the retry record's restrictComputedConstants: 1 (every
// first attempt) rewrites an evaluated instruction into a move of a literal;
// 0 (after the constant-register ladder cleared it) only records the computed
// channel values on the instruction, so that no constant register is spent.
//
// Known values of an evaluated instruction share the literal load's record:
// the defined-channel set (bits 0-3 of per-kind word 1) and one Konst per
// channel in words 5-12 (backend/ir/konst.h). Instructions whose class keeps
// other data in those words (exports, local-data-share operations) are not
// recorded.
#pragma once

#include <cstdint>

#include "backend/ir/number_rep.h"
#include "backend/ir/swizzle.h"

class CFG;
class Compiler;
class IRInst;

namespace constprop {

// The sources the pass looks at: the operation inputs, or every input when
// the kind defines none. Computed afresh, since a step may change the opcode.
int SourceCount(const IRInst* inst);
// Some source carries a negate or absolute-value flag.
bool AnySourceModified(const IRInst* inst);
// The multiplier 2^s of a result shift s (-3 to 3).
float ShiftScale(int shift);

// Operation kinds the pass evaluates (when the class has an evaluation).
bool IsEvaluatedKind(uint32_t kind);
// The instruction's class leaves the known-value record free.
bool HoldsKnownValues(const IRInst* inst);
// The recording mode: results are recorded instead of made literals.
bool RecordingMode(const Compiler* c);

// The destination may be replaced by constants.
bool HasFoldableDest(const IRInst* inst);

// Source i of inst reads past a chain of plain moves, the chain's swizzles
// and modifiers composed into its own; the bypassed move dies when nothing
// reads it any more.
void FoldSourceOperand(IRInst* inst, int i, Compiler* c);
// D's value is known in every needed channel (byte other than 1 of needed);
// values[c] receives channel c's bits.
bool ComputedSrcIsConst(IRInst* d, NumberRep* values, SwizzleOrMaskInfo needed, Compiler* c);

// A conditional select with a constant condition becomes a move of the
// chosen source.
void FoldConditionalSelect(IRInst* inst, Compiler* c);
// An instruction whose sources are all known is evaluated: recorded, or made
// a move of a literal.
void EvaluateInstruction(IRInst* inst, Compiler* c);

// Constant indexes and scratch forwarding.
void ResolveConstantOutputIndex(IRInst* inst, CFG* cfg);
void ResolveConstantRegisterIndex(IRInst* inst, int i, CFG* cfg);
void SetConstantLoadAddress(IRInst* inst, CFG* cfg);
void ForwardScratchStores(IRInst* load, CFG* cfg);
void FoldImmedConstLoad(IRInst* inst, CFG* cfg);
void DropScratchExport(CFG* cfg);

// Shaders whose loops were not unrolled (or that have none) still read their
// indexed temporaries at constant addresses: every such scratch load takes
// its value from the stores before it, as constant propagation does after
// unrolling, and the scratch-memory export goes once no load is left. A
// target without scratch memory has no other way to run them.
void ForwardConstantScratchLoads(CFG* cfg);

}  // namespace constprop
