#include "backend/ir/cfg.h"

#include "backend/ir/block.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_table.h"

CFG::CFG(Compiler* owner) : compiler(owner) {
  // Without an owner (a record that only carries the IL program's kind and
  // language) nothing is built; the sets stay null.
  if (owner == nullptr) return;
  Arena* ir = owner->MakeAp(Compiler::kIRArena);
  vregTable = new (ir) VRegTable(owner);
  rootSet = Vector<IRInst*>::Create(ir);
  highestRootId = 0;
  invariantSet = Vector<IRInst*>::Create(ir);
  loadConstSet = Vector<IRInst*>::Create(ir);
  for (InternalVector*& v : extraVectors) v = InternalVector::Create(ir);
  subroutineEntries = Vector<Block*>::Create(ir);
}

namespace {

// Gives a vector's data and then its record back, each only if it is still the
// arena's latest allocation.
void GiveBack(InternalVector* v) {
  if (v == nullptr) return;
  v->GetArena()->Free(v->Data());
  Arena::FreeObject(v);
}

void GiveBackObject(void* p) {
  if (p != nullptr) Arena::FreeObject(p);
}

void GiveBackArray(Arena* arena, void* p) {
  if (p != nullptr && arena != nullptr) arena->Free(p);
}

}  // namespace

CFG::~CFG() {
  if (compiler == nullptr) return;
  Arena* ir = compiler->arenas[Compiler::kIRArena];
  GiveBack(subroutineEntries);
  GiveBackObject(allocatablePhysicals);
  GiveBackObject(availablePhysicals);
  GiveBack(loadConstSet);
  GiveBack(rootSet);
  GiveBack(invariantSet);
  if (vregTable != nullptr) delete vregTable;
  vregTable = nullptr;
  for (void* t : liveRangeTables) GiveBackArray(ir, t);
  GiveBackArray(ir, dfOrder);
  GiveBackArray(ir, postOrder);
  GiveBackArray(ir, sixthOrder);
  GiveBackArray(ir, graphPostOrder);
  GiveBackArray(ir, frequencyOrder);
  blocks.Free();
}

void CFG::InvalidateBlockOrders() {
  Arena* ir = compiler != nullptr ? compiler->arenas[Compiler::kIRArena] : nullptr;
  Block*** orders[5] = {&dfOrder, &postOrder, &frequencyOrder, &sixthOrder, &graphPostOrder};
  for (Block*** order : orders) {
    GiveBackArray(ir, *order);
    *order = nullptr;
  }
}

void CFG::Insert(Block& block) {
  blocks.Insert(block);
  block.cfg = this;
  InvalidateBlockOrders();
}

void CFG::Append(Block& block) {
  blocks.Append(block);
  block.cfg = this;
  InvalidateBlockOrders();
}

void CFG::InsertAfter(Block& position, Block& block) {
  block.InsertAfter(&position);
  block.cfg = this;
  InvalidateBlockOrders();
}

void CFG::InsertBefore(Block& position, Block& block) {
  block.InsertBefore(&position);
  block.cfg = this;
  InvalidateBlockOrders();
}

// ------------------------------------------------------------ instruction sets

void CFG::AddToRootSet(IRInst* inst) {
  // Instruction ids only grow, so an id above every id added so far cannot be
  // in the set yet.
  if (static_cast<int64_t>(inst->id) > highestRootId) {
    highestRootId = static_cast<int32_t>(inst->id);
    rootSet->Append(inst);
    return;
  }
  for (uint32_t i = 0; i < rootSet->Count(); ++i) {
    if ((*rootSet)[i] == inst) return;
  }
  rootSet->Append(inst);
}

void CFG::RemoveFromRootSet(IRInst* inst) {
  if (rootSet->RemoveOneByValue(inst)) inst->flags &= ~kInstRoot;
}

void CFG::AddToInvariantSet(IRInst* inst) { invariantSet->Append(inst); }

void CFG::AddToLoadConsts(IRInst* inst) { loadConstSet->Append(inst); }

namespace {

// Removes every entry equal to inst in one pass from the front, keeping the
// order of the others and clearing the freed slots; the capacity stays.
void RemoveEvery(Vector<IRInst*>* v, IRInst* inst) {
  uint32_t n = v->Count();
  uint32_t kept = 0;
  for (uint32_t i = 0; i < n; ++i) {
    IRInst* e = (*v)[i];
    if (e != inst) (*v)[kept++] = e;
  }
  while (n > kept) {
    v->Remove(--n);
  }
}

}  // namespace

void CFG::RemoveIfFoundFromSets(IRInst* inst) {
  rootSet->RemoveOneByValue(inst);
  RemoveEvery(invariantSet, inst);
  RemoveEvery(loadConstSet, inst);
  inst->flags &= ~kInstRoot;
}

// ------------------------------------------------------- validation and counts

bool CFG::Validate(const char*) const {
  for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) static_cast<Block*>(n)->Validate();
  return true;
}

int32_t CFG::NumInstructions() const {
  uint32_t count = 0;
  for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) count += static_cast<Block*>(n)->insts.Length();
  return static_cast<int32_t>(count);
}

int32_t CFG::NumRealInstructions() const {
  uint32_t count = 0;
  for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) count += static_cast<Block*>(n)->insts.Length() - 2;
  return static_cast<int32_t>(count);
}
