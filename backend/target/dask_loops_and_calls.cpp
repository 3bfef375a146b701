// Loops, breaks and continues, calls and subroutines.
//
// A loop with predicated breaks or continues runs its body under a
// predicate: a break resets the predicate of its pixels with the marker
// 20000.0, a continue with 10000.0; the loop footer lets continued pixels in
// again, and the block after the loop restores the predicate that was saved
// at loop entry when the loop sits in predicated code. Saves go to channels
// x, y and z of the predicate-stack register, deeper ones to registers taken
// for them. In predicated code the pixels that are off at loop entry (their
// nesting count is small) take the break marker as well: the footer's test
// for continued pixels would otherwise let them in again.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/target/assembler.h"
#include "backend/target/dask_encoder_support.h"
#include "backend/target/dask_machine_assembler.h"

using namespace zcode;

namespace {

constexpr uint8_t kW = 3;

bool HasPredicatedExits(const LoopHeader* h) { return h->breakCount > 0 || h->continueCount > 0; }

// The register channel that saves the predicate of the loop at save depth n.
int SaveChannel(int n) { return n < 3 ? n : n - 3; }

}  // namespace

void DaskMachineAssembler::AppendPredicateReset(Block* block, float marker) {
  IRInst* rst = NewPredicateInst(OpTables::IrPredSetRst);
  ReadMarker(rst, 1, marker);
  rst->predSense = 3;
  block->Append(*rst);
}

void DaskMachineAssembler::AssembleLoopHeader(LoopHeader* header, DList* list, Compiler*) {
  if (HasPredicatedExits(header)) {
    if (TopPredicate() == 0) {
      IRInst* set = NewPredicateInst(OpTables::IrPredSetE);
      ReadMarker(set, 1, 0.0f);
      header->Append(*set);
    } else {
      const int n = static_cast<int>(predSaveStack->Count());
      IRInst* p = PredStackReg();
      int reg = p->operands[0].regNum;
      // A subroutine starts again at depth 0 but may be called from inside
      // a caller's loops, whose saves hold channels of the predicate-stack
      // register until their loops end: its own saves go elsewhere.
      if (n >= 3 || inSubroutine) reg = compiler->currentCfg->GetNewRangeAndAllocate(0);
      IRInst* save = NewPredicateInst(OpTables::IrMov);
      save->operands[0].regNum = reg;
      SwizzleOrMaskInfo mask(dask_enc::kNothingWritten);
      mask.Set(SaveChannel(n), 0);
      save->operands[0].swizzle = mask;
      ReadChannel(save, 1, p, kW);
      header->Append(*save);
      predSaveStack->Append(save);
      // The pixels the enclosing code turned off enter the loop as broken.
      IRInst* off = NewPredicateInst(OpTables::IrPredSetRst);
      ReadMarker(off, 1, 20000.0f);
      off->predSense = 2;
      header->Append(*off);
    }
    header->enteredPredicated = TopPredicate() == 0 ? 0 : 1;
    PushPredicate(3);
  }
  AssembleIRList(*list, (header->flags & kBlockAssembleFlag) != 0);
  EmitLoopStart(header->GetLoopId(), header->repeat != 0);
}

void DaskMachineAssembler::AssembleLoopFooter(LoopFooter* footer, DList* list, Compiler*) {
  LoopHeader* header = footer->header;
  if (header == nullptr) compiler->Error(kResultInternal);
  if (header->continueCount > 0) {
    if (header->breakCount == 0 && header->enteredPredicated == 0) {
      IRInst* set = NewPredicateInst(OpTables::IrPredSetE);
      ReadMarker(set, 1, 0.0f);
      footer->Append(*set);
    } else {
      // Pixels that continued (10000.0) run again; those that broke
      // (20000.0) stay off.
      IRInst* gt = NewPredicateInst(OpTables::IrSetGTFloat);
      ReadChannel(gt, 1, PredStackReg(), kW);
      ReadMarker(gt, 2, 10000.0f);
      footer->Append(*gt);
      IRInst* rst = NewPredicateInst(OpTables::IrPredSetRst);
      ReadChannel(rst, 1, gt, kW);
      footer->Append(*rst);
    }
  }
  AssembleIRList(*list, (footer->flags & kBlockAssembleFlag) != 0);
  EmitLoopEnd(header->GetLoopId());
}

void DaskMachineAssembler::AssemblePostLoopFooter(PostLoopFooter* block, DList* list, Compiler*) {
  LoopHeader* header = block->header;
  if (header == nullptr) compiler->Error(kResultInternal);
  if (HasPredicatedExits(header)) {
    assembler->AssignPredicates(*list, PopPredicate());
    const uint32_t d = predSaveStack->Count();
    if (d != 0) {
      IRInst* save = (*predSaveStack)[d - 1];
      predSaveStack->Remove(d - 1);
      const uint8_t c = d <= 3 ? static_cast<uint8_t>(d - 1) : d <= 7 ? static_cast<uint8_t>(d - 4) : 0;
      IRInst* rst = NewPredicateInst(OpTables::IrPredSetRst);
      ReadChannel(rst, 1, save, c);
      block->Prepend(*rst);
    }
  }
  AssembleIRList(*list, (block->flags & kBlockAssembleFlag) != 0);
}

void DaskMachineAssembler::AssembleBreakBlock(BreakBlock* block, DList* list, Compiler*) {
  AppendPredicateReset(block, 20000.0f);
  AssembleIRList(*list, (block->flags & kBlockAssembleFlag) != 0);
}

void DaskMachineAssembler::AssembleContinueBlock(ContinueBlock* block, DList* list, Compiler*) {
  // The path of the continuing lanes in order: the continue's own code first
  // (the copies of the values they carry into the loop footer), then the
  // target's, then the lanes go off until the footer lets them in again.
  AssembleIRList(*list, (block->flags & kBlockAssembleFlag) != 0);
  if (block->loop != nullptr && block->loop->continueTarget != nullptr) {
    // The target's instructions run here for the continuing lanes only: under
    // the continue's predicate state, not the one they had or will get.
    Block* t = block->loop->continueTarget;
    assembler->AssignPredicates(t->insts, TopPredicate());
    AssembleIRList(t->insts, (t->flags & kBlockAssembleFlag) != 0);
  }
  // The reset is assembled on its own, after the target's code, and then
  // kept at the end of the continue block.
  IRInst* rst = NewPredicateInst(OpTables::IrPredSetRst);
  ReadMarker(rst, 1, 10000.0f);
  rst->predSense = 3;
  rst->block = block;
  DList last;
  last.Append(*rst);
  AssembleIRList(last, false);
  rst->Remove();
  block->Append(*rst);
}

void DaskMachineAssembler::AssembleCallBlock(CallBlock* block, DList* list, Compiler*) {
  if (TopPredicate() == 0) {
    IRInst* set = NewPredicateInst(OpTables::IrPredSetE);
    ReadMarker(set, 1, 0.0f);
    block->Append(*set);
    PushPredicate(3);
  }
  AssembleIRList(*list, (block->flags & kBlockAssembleFlag) != 0);
  block->callCodeOffset = numCfWords * static_cast<int32_t>(kCfWordBytes);
  EmitCall(block->calleeCodeOffset);
}

void DaskMachineAssembler::AssembleSubrEntry(SubrEntryBlock* entry, DList* list, Compiler*) {
  const int32_t here = numCfWords * static_cast<int32_t>(kCfWordBytes);
  if (entry->callers != nullptr) {
    for (uint32_t k = 0; k < entry->callers->Count(); ++k) {
      CallBlock* call = (*entry->callers)[k];
      if (call == nullptr) continue;
      call->calleeCodeOffset = here;
      // A call written earlier still targets 0 (no subroutine sits there:
      // subroutines follow the main program): it gets this entry now. The
      // word is checked to be that call, so an offset left from a copy
      // never patches another word.
      if (call->callCodeOffset < 0) continue;
      const uint32_t at = static_cast<uint32_t>(call->callCodeOffset) / static_cast<uint32_t>(kCfWordBytes);
      if (at >= static_cast<uint32_t>(numCfWords)) continue;
      CfWord w = CfWord::Load(CfWordAt(at));
      if (w.Opcode() != kCfCall || w.Get(cf::kCallTarget) != 0) continue;
      w.Set(cf::kCallTarget, static_cast<uint32_t>(numCfWords));
      w.Store(CfWordAt(at));
    }
  }
  PushPredicate(3);
  inSubroutine = true;
  AssembleIRList(*list, (entry->flags & kBlockAssembleFlag) != 0);
}

void DaskMachineAssembler::AssembleSubrExit(SubrExitBlock* block, DList* list, Compiler*) {
  AssembleIRList(*list, (block->flags & kBlockAssembleFlag) != 0);
  EmitRet();
  PopPredicate();
  inSubroutine = false;
}
