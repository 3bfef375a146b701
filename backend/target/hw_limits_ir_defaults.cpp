// HwLimits default bodies that build or walk IR.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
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

// A position export that leaves channels unwritten gets them from the
// constant (0, 0, 0, 1) at the start of its block and then writes all four.
void HwLimits::CheckPositionExport(IRInst* positionExport, CFG* cfg, Compiler* compiler) {
  if (positionExport == nullptr) compiler->FailWithoutRetry(kResultNoPositionExport);
  SwizzleOrMaskInfo& written = positionExport->operands[0].swizzle;
  SwizzleOrMaskInfo missing;
  bool anyMissing = false;
  for (int c = 0; c < 4; ++c) {
    const bool unwritten = written[c] == 1;
    missing.Set(c, unwritten ? 0 : 1);
    anyMissing = anyMissing || unwritten;
  }
  if (!anyMissing) return;
  IRInst* move = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrMovFloat, compiler);
  const IRInst::Operand& source = positionExport->operands[1];
  move->operands[0].reg = source.reg;
  move->operands[0].regNum = source.regNum;
  move->operands[0].regType = source.regType;
  move->operands[0].swizzle = missing;
  move->SetConstArg(cfg, 1, 0.0f, 0.0f, 0.0f, 1.0f);
  Block* block = positionExport->block;
  if (block == nullptr) compiler->Error(kResultInternal);
  block->Prepend(*move);
  cfg->BuildUsesAndDefs(*move);
  written = SwizzleOrMaskInfo(0u);
}
