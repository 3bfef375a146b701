// Bodies of CFG operations whose behaviour belongs to parts of the back end
// that are not built yet; whoever builds one replaces its body here.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"

// Binding the instruction's operands to their registers comes with the uses
// and definitions of the symbol table; until then the instruction is placed
// only.
void CFG::BUAndDAppendValidate(IRInst* inst, Block* block) {
  if (block == nullptr) compiler->Error(kResultInternal);
  if (block->IsBreak() || block->IsContinue()) return;
  block->Append(*inst);
}

// The symbol table (registers' definition and use lists) is built with the
// uses and definitions of the initial input; until then nothing is bound.
void CFG::BuildUsesAndDefs(IRInst&) {}

// The scratch-buffer table comes with register allocation; until then there
// is no buffer to give back.
void CFG::ReleaseScratchBuffer(int) {}
