/*
 * Creates and tears down the graph of one shader and maintains its block list, instruction sets,
 * counters and trip records. The constructor takes its tables from the owner's IR arena and the
 * destructor offers storage back there. The four block-insertion methods also set the block's
 * graph pointer and drop the cached orders, which the order getters rebuild on demand. A graph
 * built without an owner has null sets, so methods that use them must not be called on it.
 */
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
  // Starting at 0 lets any instruction with a positive id take the quick append in AddToRootSet;
  // id 0 goes through the search and is still added.
  highestRootId = 0;
  invariantSet = Vector<IRInst*>::Create(ir);
  loadConstSet = Vector<IRInst*>::Create(ir);
  for (InternalVector*& v : extraVectors) v = InternalVector::Create(ir);
  subroutineEntries = Vector<Block*>::Create(ir);
}

namespace {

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
  InternalVector::Release(subroutineEntries);
  GiveBackObject(allocatablePhysicals);
  GiveBackObject(availablePhysicals);
  InternalVector::Release(loadConstSet);
  InternalVector::Release(rootSet);
  InternalVector::Release(invariantSet);
  if (vregTable != nullptr) delete vregTable;
  vregTable = nullptr;
  InternalVector::Release(rangeGroupSlot);
  InternalVector::Release(rangeGroup);
  GiveBackArray(ir, dfOrder);
  GiveBackArray(ir, postOrder);
  GiveBackArray(ir, sixthOrder);
  GiveBackArray(ir, graphPostOrder);
  GiveBackArray(ir, frequencyOrder);
  blocks.Free();
}

void CFG::InvalidateBlockOrders() {
  Arena* ir = compiler != nullptr ? compiler->arenas[Compiler::kIRArena] : nullptr;
  // Addresses of the members are listed so that the loop can reset each to null, which makes the
  // getters rebuild. The alternative post order is left out because it is kept once built, and
  // blockCount keeps its old value.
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

// The position must already be linked in this graph's list, since the new block is chained
// directly to it.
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
    // After ids 3 and 7 the mark is 7, so adding 5 searches first and leaves the mark alone.
    // Removal does not lower it, which costs at most an extra search.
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


void CFG::RemoveIfFoundFromSets(IRInst* inst) {
  // One removal is enough here because AddToRootSet refuses duplicates; the other two sets are
  // appended to without a check and may hold the instruction several times.
  rootSet->RemoveOneByValue(inst);
  invariantSet->RemoveAllByValue(inst);
  loadConstSet->RemoveAllByValue(inst);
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
  // Subtracts each block's entry and exit markers: list lengths 2, 5 and 3 count as 0 + 3 + 1 = 4.
  // A block lacking its markers would wrap the unsigned sum.
  for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) count += static_cast<Block*>(n)->insts.Length() - 2;
  return static_cast<int32_t>(count);
}

// ------------------------------------------------------------ use counts

void CFG::BeginUseRecount() {
  // Both factors are widened before multiplying: 500 million ids give 2.5 billion, which no longer
  // fits in 32 bits.
  useCountBase += int64_t{5} * int64_t{compiler->instIdCounter};
  ++walkNumber;
}

// ------------------------------------------------------------ trip records

uint32_t CFG::AddTripRecord(void* record) {
  if (tripRecords == nullptr) tripRecords = Vector<void*>::Create(compiler->MakeAp(Compiler::kIRArena));
  // The index is the record's position, and records are appended without reordering, so indexes
  // handed out earlier stay valid.
  uint32_t index = tripRecords->Count();
  tripRecords->Append(record);
  return index;
}

void* CFG::TripRecord(uint32_t index) const {
  if (tripRecords == nullptr || index >= tripRecords->Count()) return nullptr;
  return (*tripRecords)[index];
}

// Walks the list as it is now, whereas blockCount describes the last depth-first order and can be
// out of date.
uint32_t CFG::CountBlocks() const {
  uint32_t n = 0;
  for (DListNode* b = blocks.First(); b != nullptr; b = b->Next()) ++n;
  return n;
}
