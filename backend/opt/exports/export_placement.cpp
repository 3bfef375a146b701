// Import and export placement: the target's slot assignment, then every
// export of the exit block tied to an allocation instruction and hoisted onto
// the instructions that compute its value. Three forms, by what the target
// answers: indexed exports without general registers (a dummy allocation in
// the entry block), exports through control-flow instructions (both
// allocations at the top of the exit block), and the general form (position
// allocation, IC allocation placed as early as fetches allow, hoisting).
#include "backend/ir/arena_containers.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opt/exports/export_fields.h"
#include "backend/target/hw_limits.h"

namespace {

// Vertex: input registers and output slots; domain: output slots; pixel: the
// interpolators; other kinds have no slots to assign.
void AssignSlots(CFG* cfg) {
  HwLimits* hw = cfg->compiler->target;
  switch (cfg->shaderKind) {
    case 0:
      hw->AssignVertexShaderInputRegisters(cfg);
      hw->AssignVertexShaderOutputSlots(cfg);
      break;
    case 5:
      hw->AssignVertexShaderOutputSlots(cfg);
      break;
    case 1:
      hw->AssignPixelShaderInterpolators(cfg);
      break;
    default:
      break;
  }
}

// Calls f on every live export of b in list order. The successor is taken
// before f runs, since f may remove the export; a removed instruction keeps
// its own links, so the walk goes on from where it stood.
template <class F>
void ForEachExport(Block* b, F&& f) {
  DListLink* p = b->entryInst->next;
  while (p != nullptr && p != b->exitInst && p->next != nullptr) {
    IRInst* i = AsIRInst(p);
    p = p->next;
    if (IsLive(i) && IsExportKind(i)) f(i);
  }
}

// Exports through control-flow instructions: both allocations at the top of
// the exit block; the position group depends on the position allocation,
// every other export on the IC allocation.
void PlaceAllocsForCFExports(CFG* cfg) {
  Compiler* c = cfg->compiler;
  Block* exit = cfg->exitBlock;
  IRInst* ic = NewAllocInst(cfg->shaderKind == 1 ? OpTables::IrAllocColor : OpTables::IrAllocInterp,
                            OpTables::kRegIC_RSC, c);
  IRInst* pos = NewAllocInst(OpTables::IrAllocPos, OpTables::kRegP_RSC, c);
  cfg->icAllocInst = ic;
  cfg->posAllocInst = pos;
  PlaceAtTop(exit, pos);
  exit->InsertAfter(*pos, *ic);
  int posCount = 0;
  int icCount = 0;
  ForEachExport(exit, [&](IRInst* e) {
    if (RegTypeIsPositionExport(static_cast<OpTables::RegType>(e->operands[0].regType))) {
      AddOrderingInput(e, pos, c);
      ++posCount;
    } else {
      AddOrderingInput(e, ic, c);
      ++icCount;
    }
  });
  SetAllocationCount(pos, posCount > 0 ? posCount - 1 : 0);
  SetAllocationCount(ic, icCount > 0 ? icCount - 1 : 0);
}

}  // namespace

IRInst* NewAllocInst(OpTables::Op op, OpTables::RegType type, Compiler* compiler) {
  IRInst* a = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(op, compiler);
  a->operands[0].regType = static_cast<uint32_t>(type);
  a->operands[0].regNum = 0;
  SetAllocationCount(a, 0);
  return a;
}

void AddOrderingInput(IRInst* inst, IRInst* alloc, Compiler* compiler) {
  if (alloc != nullptr) inst->AddResource(alloc, compiler);
}

void PlaceAtTop(Block* b, IRInst* inst) { b->InsertAfterPhis(*inst); }

void CFG::FinalizeInterpolatorSlots() {
  if (compiler->currentCfg != nullptr) AssignSlots(compiler->currentCfg);
}

void CFG::MarkMergable() { compiler->target->MarkMergable(this, compiler); }

void CFG::MarkBlocksForFetchesAndMemexports() {
  constexpr uint32_t kPropagated = kBlockHasFetch | kBlockMemoryExport;
  Block** order = GetPostOrder();
  const uint32_t n = blockCount;
  bool changed = true;
  while (changed) {
    changed = false;
    for (uint32_t k = 1; k <= n; ++k) {
      Block* b = order[k];
      if (b == nullptr || b == exitBlock) continue;
      const uint32_t before = b->flags;
      for (uint32_t s = 0; s < b->successors->Count(); ++s) {
        if (Block* succ = (*b->successors)[s]) b->flags |= succ->flags & kPropagated;
      }
      changed = changed || b->flags != before;
    }
  }
}

void CFG::InsertDummyAllocInEntryBlock() {
  IRInst* a = NewAllocInst(OpTables::IrAllocPos, OpTables::kRegIC_RSC, compiler);
  icAllocInst = a;
  entryBlock->flags |= kBlockAllocRegion;
  entryBlock->Prepend(*a);
  for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) static_cast<Block*>(n)->flags |= kBlockAllocRegion;
}

void CFG::MarkImportsAndExports() {
  Compiler* c = compiler;
  HwLimits* hw = c->target;
  AssignSlots(this);
  if (c->retry.preAssignedToScratch != 0) ConvertPreAssignedToScratch();

  if (!hw->IndexedExportViaGPR()) {
    InsertDummyAllocInEntryBlock();
    ForEachExport(exitBlock, [&](IRInst* e) {
      if (e->directExport != 0) {
        MarkDirectExport(icAllocInst, e);
      } else {
        HoistExport(icAllocInst, e);
      }
    });
  } else if (hw->ExportViaCFInst()) {
    PlaceAllocsForCFExports(this);
  } else {
    MarkBlocksForFetchesAndMemexports();
    IRInst* position = nullptr;
    IRInst* pointSize = nullptr;
    int exports = 0;
    ForEachExport(exitBlock, [&](IRInst* e) {
      const uint32_t t = IoRegType(e);
      if (t == OpTables::kRegEP) {
        position = e;
      } else if (t == OpTables::kRegES) {
        pointSize = e;
      } else {
        ++exports;
      }
    });
    if (position != nullptr) PlacePosAllocAndExports(position, pointSize);
    IRInst* fog = colorExport;
    const bool fogExtra = hw->PsColorFogAsExport() && fog != nullptr &&
                          (fog->opInfo->opcode == static_cast<uint32_t>(OpTables::IrPsColorFog) ||
                           fog->opInfo->opcode == static_cast<uint32_t>(OpTables::IrPsColorFog2));
    InsertICAllocInstruction(exports + (fogExtra ? 1 : 0));
    ForEachExport(exitBlock, [&](IRInst* e) {
      const uint32_t t = IoRegType(e);
      if (t != OpTables::kRegEP && t != OpTables::kRegES) HoistExport(icAllocInst, e);
    });
    if (fogExtra) {
      fog->flags |= kInstOutputSlot;
      HoistExport(icAllocInst, fog);
    }
  }
  flags |= kCfgExportsPlaced;
  MarkMergable();
}
