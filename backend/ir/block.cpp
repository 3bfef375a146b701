/*
 * Builds and copies blocks, places loads in the entry block, checks edge lists and routes each
 * block to its machine-assembler operation. The constructors here end up in Construct, so a
 * derived constructor's body finds the vectors and both markers ready. Clone picks a copy
 * constructor by the block's class; the copy takes over scalar state but no edges or instructions,
 * which its user must supply. Storage comes from the compiler's IR arena and ids from its one
 * counter.
 */
#include "backend/ir/block.h"

#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/assembler.h"
#include "backend/target/machine_assembler.h"

// ------------------------------------------------------------- construction

Block::Block(Compiler* owner) : compiler(owner) { Construct(); }

// Members not assigned here, such as dfsNumber, domParent and liveSets, keep their in-class
// defaults. The flags are copied whole, including bits set by earlier passes.
Block::Block(const Block* source) : compiler(source->compiler) {
  flags = source->flags;
  cfg = source->cfg;
  loopDepth = source->loopDepth;
  linearIndex = source->linearIndex;
  functionEntry = source->functionEntry;
  callerIndex = source->callerIndex;
  ifConvertBlock[0] = source->ifConvertBlock[0];
  ifConvertBlock[1] = source->ifConvertBlock[1];
  execFrequency = source->execFrequency;
  Construct();
}

// The compiler member must be set before this runs, since each step reads it. With the counter at
// 7 the block gets id 7 and the counter moves on to 8; a copy uses up an id too.
void Block::Construct() {
  id = static_cast<uint32_t>(compiler->blockIdCounter++);
  InitStorage();
  InitInsts();
}

void Block::InitStorage() {
  Arena* ir = compiler->arenas[Compiler::kIRArena];
  defRegs = Vector<VRegInfo*>::Create(ir);
  outDefs = Vector<IRInst*>::Create(ir);
  inferred = InternalVector::Create(ir);
  domFrontier = Vector<Block*>::Create(ir);
  domChildren = Vector<Block*>::Create(ir);
  successors = Vector<Block*>::Create(ir);
  predecessors = Vector<Block*>::Create(ir);
  altSuccessors = Vector<Block*>::Create(ir);
  altPredecessors = Vector<Block*>::Create(ir);
}

void Block::InitInsts() {
  Arena* ir = compiler->arenas[Compiler::kIRArena];
  entryInst = new (ir) IRInst(OpTables::IrEntry, compiler);
  // These are the list's own operations, not the block's, so the block pointer of each marker has
  // to be set by hand.
  insts.Insert(*entryInst);
  entryInst->block = this;
  exitInst = new (ir) IRInst(OpTables::IrExit, compiler);
  insts.Append(*exitInst);
  exitInst->block = this;
}


// The vectors go in the reverse of their creation order because the arena can take storage back
// only while it is its latest allocation.
Block::~Block() {
  InternalVector::Release(predecessors);
  InternalVector::Release(successors);
  InternalVector::Release(domChildren);
  InternalVector::Release(domFrontier);
  InternalVector::Release(outDefs);
  InternalVector::Release(defRegs);
  insts.Free();
}

// ------------------------------------------------------------------- clones

namespace {

// T is the static type of this in each override, which selects the matching copy constructor. A
// class without its own Clone inherits its base's and is copied as that base kind.
template <class T>
Block* CloneAs(const T* source) {
  return new (source->compiler->arenas[Compiler::kIRArena]) T(source);
}

}  // namespace

Block* Block::Clone() const { return CloneAs<Block>(this); }
Block* IfHeaderStatic::Clone() const { return CloneAs(this); }
Block* IfFooter::Clone() const { return CloneAs(this); }
Block* IfFooterStatic::Clone() const { return CloneAs(this); }
Block* LoopFooter::Clone() const { return CloneAs(this); }
Block* PostLoopFooter::Clone() const { return CloneAs(this); }
// The copy keeps the source's loop and level, so it still refers to the source's loop header until
// someone changes it.
Block* BreakBlock::Clone() const { return CloneAs(this); }
Block* ContinueBlock::Clone() const { return CloneAs(this); }
// Only the base state is copied: the new header has a null selector and null targetOffsets.
Block* JumpTableHeader::Clone() const { return CloneAs(this); }
Block* JumpTableFooter::Clone() const { return CloneAs(this); }
Block* CallBlock::Clone() const { return CloneAs(this); }
// The copy's barrierInst points to the same instruction as the source's, while its own list holds
// just the markers.
Block* SyncBarrierBlock::Clone() const { return CloneAs(this); }
Block* InlineFuncEndBlock::Clone() const { return CloneAs(this); }

// The condition, both sides, the footer and the enclosing if stay null in the copy; no then block
// is made.
IfHeader::IfHeader(const IfHeader* source)
    : Block(source),
      innermost(source->innermost),
      simplifyMark(source->simplifyMark),
      liveSide(source->liveSide),
      noPredicateStackReg(source->noPredicateStackReg) {}
Block* IfHeader::Clone() const { return CloneAs(this); }

LoopHeader::LoopHeader(const LoopHeader* source)
    : Block(source),
      nestCount(source->nestCount),
      repeat(source->repeat),
      breakCount(source->breakCount),
      continueCount(source->continueCount),
      usesLoopIndex(source->usesLoopIndex),
      whileForm(source->whileForm) {
  // The default of 0 would pass for a real start or step, so both are marked unknown. counterType
  // stays 0, no known counter.
  loopInit.i = kUnknownLoopValue;
  loopIncrement.i = kUnknownLoopValue;
}
Block* LoopHeader::Clone() const { return CloneAs(this); }

SubrEntryBlock::SubrEntryBlock(Compiler* owner) : Block(owner) {
  callers = Vector<CallBlock*>::Create(owner->arenas[Compiler::kIRArena]);
}

AnyBlock::AnyBlock(Compiler* owner) : Block(owner) {
  Arena* ir = owner->arenas[Compiler::kIRArena];
  indexIn = Vector<IRInst*>::Create(ir);
  indexOut = Vector<IRInst*>::Create(ir);
}

// --------------------------------------------------------------- entry loads

void EntryBlock::InsertLoad(IRInst& i) {
  // lastLoad starts as the entry marker. Inserting A without inputs, B with inputs, then C without
  // inputs, all of a listed kind, gives A, C, B: B does not move lastLoad, so C lands directly
  // after A.
  i.InsertAfter(lastLoad);
  uint32_t kind = i.opInfo->opKind;
  if (i.numInputs == 0 && (kind == 31 || kind == 32 || kind == 33 || kind == 34 || kind == 45)) lastLoad = &i;
  i.block = this;
}

// ---------------------------------------------------------------- validation

namespace {

bool Lists(Vector<Block*>* v, const Block* b) {
  // The bound matters because indexing past the end would grow the vector.
  for (uint32_t i = 0; i < v->Count(); ++i)
    if ((*v)[i] == b) return true;
  return false;
}

// Follows the links without changing anything and stops at the link whose next is null.
void WalkInsts(const DList& list) {
  for (const DListLink* p = list.head.next; p->next != nullptr; p = p->next) {
  }
}

}  // namespace

// An edge is stored at both ends, so each direction is checked against the other. Null slots are
// skipped. Only membership counts: an edge listed twice at one end and once at the other passes.
bool Block::Validate() const {
  for (uint32_t i = 0; i < predecessors->Count(); ++i) {
    Block* p = (*predecessors)[i];
    if (p != nullptr) AssertWithInfo(Lists(p->successors, this), "predecessor lists the block", __LINE__, compiler, "");
  }
  for (uint32_t i = 0; i < successors->Count(); ++i) {
    Block* s = (*successors)[i];
    if (s != nullptr) AssertWithInfo(Lists(s->predecessors, this), "successor lists the block", __LINE__, compiler, "");
  }
  WalkInsts(insts);
  return true;
}

// Leaves out the edge checks of the base version.
bool LoopHeader::Validate() const {
  WalkInsts(insts);
  return true;
}

// ------------------------------------------------------------------ assembly

void Block::Assemble(Assembler& as) {
  // Also serves the kinds without an override, such as entry, exit and any-blocks.
  as.machineAssembler->AssembleIRList(insts, (flags & kBlockAssembleFlag) != 0);
}
void IfHeader::Assemble(Assembler& as) { as.machineAssembler->AssembleIfHeader(this, &insts, compiler); }
void IfHeaderStatic::Assemble(Assembler& as) {
  as.machineAssembler->AssembleIfHeaderStatic(this, &insts, compiler);
}
void IfFooter::Assemble(Assembler& as) { as.machineAssembler->AssembleIfFooter(this, &insts, compiler); }
void IfFooterStatic::Assemble(Assembler& as) {
  // This operation receives neither block nor list, so the instructions are assembled by a
  // separate call after it.
  as.machineAssembler->AssembleIfFooterStatic();
  as.machineAssembler->AssembleIRList(insts, (flags & kBlockAssembleFlag) != 0);
}
void LoopHeader::Assemble(Assembler& as) { as.machineAssembler->AssembleLoopHeader(this, &insts, compiler); }
void LoopFooter::Assemble(Assembler& as) { as.machineAssembler->AssembleLoopFooter(this, &insts, compiler); }
void PostLoopFooter::Assemble(Assembler& as) {
  as.machineAssembler->AssemblePostLoopFooter(this, &insts, compiler);
}
void BreakBlock::Assemble(Assembler& as) { as.machineAssembler->AssembleBreakBlock(this, &insts, compiler); }
void ContinueBlock::Assemble(Assembler& as) {
  as.machineAssembler->AssembleContinueBlock(this, &insts, compiler);
}
void JumpTableHeader::Assemble(Assembler& as) {
  as.machineAssembler->AssembleJumpTableHeader(this, &insts, compiler);
}
void JumpTableFooter::Assemble(Assembler& as) {
  as.machineAssembler->AssembleJumpTableFooter(this, &insts, compiler);
}
void CallBlock::Assemble(Assembler& as) { as.machineAssembler->AssembleCallBlock(this, &insts, compiler); }
void SubrEntryBlock::Assemble(Assembler& as) { as.machineAssembler->AssembleSubrEntry(this, &insts, compiler); }
void SubrExitBlock::Assemble(Assembler& as) { as.machineAssembler->AssembleSubrExit(this, &insts, compiler); }
void SyncBarrierBlock::Assemble(Assembler& as) {
  as.machineAssembler->AssembleSyncBarrierBlock(this, &insts, compiler);
}
