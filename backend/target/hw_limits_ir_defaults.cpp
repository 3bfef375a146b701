// HwLimits default bodies that build or walk IR.
#include "backend/ir/block.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/target/hw_limits.h"

// An IrLoad of vertex input `input`, in no block; the index is per-kind word 1.
IRInst* HwLimits::CreateLoadVertex(int input, Compiler* compiler) {
  IRInst* load = new (compiler->arenas[Compiler::kIRArena]) IRInst(OpTables::IrLoad, compiler);
  load->kindData[0] = static_cast<uint32_t>(input);
  load->flags &= ~kInstNoIssueSlot;  // flag bit 15
  return load;
}

// Every member of the block's instruction list, the two markers included.
int HwLimits::NumInstructionsForUnrolling(Block* block) { return static_cast<int>(block->insts.Length()); }
