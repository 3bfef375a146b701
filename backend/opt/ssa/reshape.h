// The passes that reshape SSA form before scheduling (phi and instruction
// splitting, channel liveness with operand rebinding), the folding of phis that
// pass one value on, hoisting, and the way out of SSA form (phi copies on the
// incoming edges), with the small helpers they share.
#pragma once

#include <cstdint>
#include <cstring>

#include "backend/ir/arena_containers.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/swizzle.h"

class Block;
class CFG;
class Compiler;

// The phi-chain link of a split phi: the phi holding the next lower channel
// (null on the x phi and on phis never split). Kept in the phi's per-kind
// words 5-6.
inline IRInst* PhiChainLink(const IRInst* phi) {
  IRInst* link;
  std::memcpy(&link, &phi->kindData[4], sizeof link);
  return link;
}
inline void SetPhiChainLink(IRInst* phi, IRInst* link) { std::memcpy(&phi->kindData[4], &link, sizeof link); }
static_assert(sizeof(IRInst*) <= 2 * sizeof(uint32_t));

// The prior value of the destination for the channels the instruction leaves
// alone: a phi's chain link, else the definition of the last input when the
// partial-write flag is set; null otherwise. Every walk over partial writes
// after phi splitting goes through this.
IRInst* GetPartialWriteInput(const IRInst* inst);

// A definition whose channels dependence reduction follows one by one: a
// general register value (not excluded from channel work, not undefined), SR,
// a move into SBI, or a constant or interpolator value.
bool IsTrackedDefinition(const IRInst* d);

// Flag bit 17 on def when def is a float multiply read by something other than
// a float add (the multiply-add fold then leaves it alone).
inline constexpr uint32_t kInstMulHasNonAddReader = 0x20000;
// Flag bit 22: the instruction is another one's partial-write input.
inline constexpr uint32_t kInstIsPartialWriteInput = 0x400000;
// Flag bit 30: a phi copy made when leaving SSA form.
inline constexpr uint32_t kInstPhiCopy = 0x40000000;
void NotePotentialMuladdFold(IRInst* def, IRInst* reader);

// Union-find over an array of integer parents.
int Find(int x, int* parent);
void Union(int a, int b, int* parent);

// One phi copy: an IrMovFloat into register regNumber reading node srcNode,
// appended at the end of where; with addNode it becomes a node and the value
// of dstNode is then found in it; with dstNode not -1 the phi of that node
// reads it on the edge from edgeBlock (where's caller position for a call).
void MakeCopyAndAppend(Vector<IRInst*>* nodes, int regNumber, SwizzleOrMaskInfo const& mask, bool preAssigned,
                       int srcNode, Block* where, Block* edgeBlock, Compiler* compiler, bool addNode,
                       Vector<int>* locations, int dstNode);
