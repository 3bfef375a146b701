// Constructors and operations of the structured block kinds: ifs, loops with
// their loop constant, jump tables, post-loop footers, subroutine entries and
// any-blocks.
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"

namespace {

constexpr uint32_t kSwizzleXXXX = 0u;

Arena* IrArena(Compiler* c) { return c->MakeAp(Compiler::kIRArena); }

// The graph a block belongs to: its own when set, else the one being built.
CFG* GraphOf(const Block* b) { return b->cfg != nullptr ? b->cfg : b->compiler->currentCfg; }

// Error is relied on not to return: the line after the test dereferences both pointers without
// checking them again.
VRegTable* TableOf(Compiler* c) {
  CFG* cfg = c->currentCfg;
  if (cfg == nullptr || cfg->vregTable == nullptr) c->Error(kResultInternal);
  return cfg->vregTable;
}

// Killed instructions that are still linked count as content here, so a block with only dead code
// is not empty by this test.
bool HoldsOnlyMarkers(const Block* b) { return b->entryInst->next == b->exitInst; }

IRInst* AsInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }

bool WritesMemory(const IRInst* i) { return IsMemoryRegType(i->operands[0].regType); }

// A live instruction of b with at least one input (only phis when phisOnly)
// writes memory.
bool BlockWritesMemory(const Block* b, bool phisOnly) {
  // Null is accepted because HasWriteToMemory passes its footer and sides without checking that
  // they exist.
  if (b == nullptr) return false;
  for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
    const IRInst* i = AsInst(p);
    if ((i->flags & kInstAlive) == 0 || i->numInputs < 1) continue;
    if (phisOnly && i->opInfo->opcode != OpTables::IrPhi) continue;
    if (WritesMemory(i)) return true;
  }
  return false;
}

// Channel x of the register's constant load becomes the integer value, and x
// is defined.
void SetCount(VRegInfo* r, int32_t value, Compiler* c) {
  // The register must already have a definition; its first one is taken to be the constant load
  // that receives the count.
  if (r->defs->Count() == 0) c->Error(kResultInternal);
  IRInst* load = (*r->defs)[0];
  SetKonst(load, 0, Konst{kKonstInt, static_cast<uint32_t>(value)});
  // The or keeps channels that were defined before. Channels y and z are not touched, so a loop
  // constant filled here gives a count but no start or step.
  SetDefinedChannels(load, DefinedChannels(load) | 1u);
}

// A float counter value as an integer: rounded toward zero, saturated to the
// 32-bit range; NaN is no known counter.
int FloatCounterToInt(float f) {
  // The range tests come before the cast because converting an out-of-range float to int is
  // undefined in C++. 2147483648.0f is exactly 2^31, the first float too large. So 3.9 gives 3,
  // -3.9 gives -3 and 3e9 gives INT32_MAX.
  if (std::isnan(f)) return -1;
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int>(f);
}

// Reinterprets the stored bits without looking at the constant's kind: 0xFFFFFFFF reads as -1, and
// the bits of a float would come out as a meaningless integer.
int IntOf(Konst k) { return static_cast<int>(k.value); }

}  // namespace

// ---------------------------------------------------------------------- ifs

IfHeader::IfHeader(IRInst* cond, IfHeader* enclosing, Block* then, Compiler* c) : Block(c) {
  condition = cond;
  thenBlock = then;
  enclosingIf = enclosing;
  if (thenBlock == nullptr) thenBlock = new (IrArena(c)) Block(c);
  // This is the one edge made here. The footer below is tied to the header by pointers alone, so
  // whoever builds the sides must connect them to it.
  MakePredAndSuccEdge(this, thenBlock);
  if (condition != nullptr) Append(*condition);
  footer = new (IrArena(c)) IfFooter(c);
  footer->header = this;
}

IfHeader::IfHeader(Compiler* c) : Block(c) { MakeThenBlock(); }

IfHeader::IfHeader(Compiler* c, bool withThen) : Block(c) {
  if (withThen) MakeThenBlock();
}

void IfHeader::MakeThenBlock() {
  thenBlock = new (IrArena(compiler)) Block(compiler);
  MakePredAndSuccEdge(this, thenBlock);
}

// Delegates to the constructor that makes the then block and its edge but no footer, so that an
// IfFooterStatic can be installed here instead of the plain IfFooter.
IfHeaderStatic::IfHeaderStatic(IRInst* cond, IfHeader* enclosing, Compiler* c) : IfHeader(c) {
  condition = cond;
  if (condition != nullptr) Append(*condition);
  enclosingIf = enclosing;
  IfFooterStatic* f = new (IrArena(c)) IfFooterStatic(c);
  f->header = this;
  footer = f;
}

namespace {

// The block after b on a side's path: nested ifs and loops are stepped over
// through their footers, other blocks through their first successor; null
// where the path ends (a structure without its footer ends it where it
// stands).
Block* PathStep(Block* b) {
  // A break or continue ends the path even though it has a successor, because its jump leaves the
  // structure being walked.
  if (!b->HasSuccessors() || b->IsBreak() || b->IsContinue()) return nullptr;
  if (b->IsLoopHeader()) return static_cast<LoopHeader*>(b)->postLoopFooter;
  if (b->IsIfHeader()) return static_cast<IfHeader*>(b)->footer;
  return b->GetSuccessor(0);
}

// The last block of a side's path. A broken structure can make the path lead
// back on itself: a second walker at half speed meets the first one then,
// and the compile fails instead of following the path for ever.
Block* EndOfPath(Block* b) {
  // On a straight path b stays ahead of slow, so they cannot meet by accident. With two blocks A
  // and B leading to each other, b goes B, A, B while slow moves once, to B, and the third step
  // detects the cycle.
  Block* slow = b;
  for (uint64_t steps = 0;; ++steps) {
    Block* next = PathStep(b);
    if (next == nullptr) return b;
    b = next;
    if ((steps & 1) != 0) slow = PathStep(slow);
    if (b == slow) {
      b->compiler->NoteResultDetail("a structured path that leads back on itself");
      b->compiler->Error(kResultInternal);
    }
  }
}

}  // namespace

Block* IfHeader::GetEndThen() const { return thenBlock != nullptr ? EndOfPath(thenBlock) : nullptr; }

// Without an else block the false path leaves from the header itself, so the header is its end.
// GetEndThen answers null for a missing then block, so callers must treat the two differently.
Block* IfHeader::GetEndElse() const {
  return elseBlock != nullptr ? EndOfPath(elseBlock) : const_cast<IfHeader*>(this);
}

// Accepts one shape: an empty then block leading to an empty break or continue block, and an empty
// else block leading straight to the footer. isContinue is reset first, so it is defined on every
// return and is true only together with a true result.
bool IfHeader::IsConditionalBreakOrContinue(bool& isContinue) const {
  isContinue = false;
  // Callers ask before they know the if has two sides.
  if (thenBlock == nullptr || elseBlock == nullptr) return false;
  if (!HoldsOnlyMarkers(elseBlock) || !HoldsOnlyMarkers(thenBlock)) return false;
  if (elseBlock->NumSuccessors() != 1 || elseBlock->GetSuccessor(0) != footer) return false;
  if (thenBlock->NumSuccessors() != 1 || IsStatic()) return false;
  Block* t = thenBlock->GetSuccessor(0);
  if (t == nullptr || !HoldsOnlyMarkers(t)) return false;
  if (t->IsBreak()) return true;
  if (t->IsContinue()) {
    isContinue = true;
    return true;
  }
  return false;
}

// Both sides must exist and each must be a single block between an if header and an if footer. A
// side that leads into a nested if fails, since its successor is then a header.
bool IfHeader::DiamondShape() {
  for (Block* side : {thenBlock, elseBlock}) {
    if (side == nullptr) return false;
    if (side->NumSuccessors() != 1 || side->NumPredecessors() != 1) return false;
    Block* s = side->GetSuccessor(0);
    Block* p = side->GetPredecessor(0);
    if (s == nullptr || !s->IsIfFooter() || p == nullptr || !p->IsIfHeader()) return false;
  }
  return true;
}

// Scans the first block of each side, not blocks further along the path. In the footer just the
// phis count, because a phi with a memory destination joins memory state arriving from the sides.
bool IfHeader::HasWriteToMemory() const {
  return BlockWritesMemory(footer, true) || BlockWritesMemory(thenBlock, false) ||
         BlockWritesMemory(elseBlock, false);
}

// Reaches the header, the first block of each side and the footer; blocks deeper inside the sides
// keep the depth they had.
void IfHeader::SetLoopDepthForRegion(int depth) {
  loopDepth = depth;
  if (thenBlock != nullptr) thenBlock->loopDepth = depth;
  if (elseBlock != nullptr) elseBlock->loopDepth = depth;
  if (footer != nullptr) footer->loopDepth = depth;
}

void IfHeader::RecordAsSwitch(Block* b) {
  isSwitchArm = 1;
  switchBlock = b;
}

// -------------------------------------------------------------------- loops

LoopHeader::LoopHeader(int registerNumber, LoopHeader* enclosing, bool isWhile, Compiler* c) : Block(c) {
  whileForm = isWhile ? 1 : 0;
  enclosingLoop = enclosing;
  loopInit.i = 0;
  loopIncrement.i = 1;
  // Type 1 makes CounterValue read the integer member of the start and step set above; type 2
  // would read the float member.
  counterType = 1;
  MakeFooters();
  VRegTable* table = TableOf(c);
  IRInst* inst;
  if (isWhile) {
    // One integer constant serves every while loop of the shader.
    inst = new (IrArena(c)) IRInst(OpTables::IrWhileStart, c);
    // A negative number means no while loop has been built yet. Later ones skip the allocation and
    // store the same -1 into the shared constant again.
    if (c->whileLoopConstReg < 0) {
      c->whileLoopConstReg = c->target->NextPhysKonstRegNum(OpTables::kRegKI, 3, -1, false, nullptr, c);
    }
    VRegInfo* r = table->FindOrCreate(OpTables::kRegKI, c->whileLoopConstReg, 0);
    SetCount(r, -1, c);
    inst->SetOperandWithVReg(1, r);
    inst->operands[1].swizzle = SwizzleOrMaskInfo(kSwizzleXXXX);
  } else {
    inst = new (IrArena(c)) IRInst(OpTables::IrLoopStart, c);
    // No count is stored for this form: the register is the one the caller names, and its value,
    // when known, comes from that register's own definition.
    inst->SetOperandWithVReg(1, table->FindOrCreate(OpTables::kRegI, registerNumber, 0));
  }
  PlaceLoopInst(inst);
}

LoopHeader::LoopHeader(int iterations, Compiler* c) : Block(c) {
  repeat = 1;
  loopInit.i = 0;
  loopIncrement.i = 1;
  counterType = 1;
  MakeFooters();
  // Every repeat loop has a constant of its own, holding its count.
  IRInst* inst = new (IrArena(c)) IRInst(OpTables::IrLoopStart, c);
  int number = c->target->NextPhysKonstRegNum(OpTables::kRegKI, 3, -1, false, nullptr, c);
  VRegInfo* r = TableOf(c)->FindOrCreate(OpTables::kRegKI, number, 0);
  // For 8 iterations LoopIters answers 8 and HighIndex gives 0 + 8 * 1 = 8, one step past the last
  // index 7.
  SetCount(r, iterations, c);
  inst->SetOperandWithVReg(1, r);
  inst->operands[1].swizzle = SwizzleOrMaskInfo(kSwizzleXXXX);
  PlaceLoopInst(inst);
}

// Makes neither footers nor a loop instruction, so LoopConstant answers null until loopInst is
// set, and LoopIters then answers 0.
LoopHeader::LoopHeader(Compiler* c) : Block(c) {
  loopInit.i = kUnknownLoopValue;
  loopIncrement.i = kUnknownLoopValue;
}

void LoopHeader::MakeFooters() {
  loopFooter = new (IrArena(compiler)) LoopFooter(compiler);
  loopFooter->header = this;
  postLoopFooter = new (IrArena(compiler)) PostLoopFooter(compiler);
  postLoopFooter->header = this;
}

void LoopHeader::PlaceLoopInst(IRInst* inst) {
  inst->operands[0].regNum = 0;
  inst->operands[0].regType = OpTables::kRegLOOP;
  loopInst = inst;
  Append(*inst);
}

// Prefers the register number of the constant's defining instruction and falls back to the
// operand's own number when no definition is linked. A while loop holds IrWhileStart, so it
// answers 0, which can also be a real register number.
int LoopHeader::GetLoopId() const {
  for (DListLink* p = entryInst->next; p != exitInst; p = p->next) {
    const IRInst* i = AsInst(p);
    if ((i->flags & kInstAlive) == 0 || i->opInfo->opcode != OpTables::IrLoopStart) continue;
    const IRInst* def = i->GetParm(1);
    return def != nullptr ? def->operands[0].regNum : i->operands[1].regNum;
  }
  return 0;
}

// Once SSA form has been built the argument is ignored and the definition linked to loopInst is
// used. Before that, the constant is found through the register's definition list, whose first
// entry is taken.
IRInst* LoopHeader::FirstArgRef(IRInst* i) const {
  CFG* g = GraphOf(this);
  if (g != nullptr && (g->flags & kCfgSsaForm) != 0) return loopInst != nullptr ? loopInst->GetParm(1) : nullptr;
  if (i == nullptr) return nullptr;
  VRegInfo* r = i->operands[1].reg;
  if (r == nullptr || r->defs->Count() == 0) return nullptr;
  return (*r->defs)[0];
}

IRInst* LoopHeader::LoopConstant() const { return loopInst != nullptr ? FirstArgRef(loopInst) : nullptr; }

// False for a constant that is not a literal load: its value is then unknown at compile time, even
// if the register has a definition.
bool LoopHeader::ConstantHasChannel(const IRInst* k, int c) const {
  return k != nullptr && IsLiteralLoad(k) && (DefinedChannels(k) & (1u << c)) != 0;
}

// 0 also stands for a missing constant, and the channel is read without checking that it is
// defined. LoopConstantIsValid tells whether the count is really known.
int LoopHeader::LoopIters() const {
  const IRInst* k = LoopConstant();
  return k != nullptr ? IntOf(GetKonst(k, 0)) : 0;
}

// Changes the constant load itself, so every loop reading that register sees the new count. While
// loops share one constant.
void LoopHeader::SetLoopIters(unsigned int n) {
  IRInst* k = LoopConstant();
  if (k != nullptr) SetKonst(k, 0, Konst{kKonstInt, n});
}

// The constant's own channel wins over the stored value. A loop that is not a repeat and uses its
// index gets -1 when the channel is unknown, since the stored default could be wrong there; other
// loops use the stored value.
NumberRep LoopHeader::CounterPart(int channel, NumberRep stored) const {
  const IRInst* k = LoopConstant();
  NumberRep r;
  if (ConstantHasChannel(k, channel)) {
    r.u = GetKonst(k, channel).value;
  } else if (repeat == 0 && usesLoopIndex == 1) {
    r.i = -1;
  } else {
    r = stored;
  }
  return r;
}

NumberRep LoopHeader::GetLoopInit() const { return CounterPart(1, loopInit); }
NumberRep LoopHeader::GetLoopIncrement() const { return CounterPart(2, loopIncrement); }

namespace {

int CounterValue(int32_t type, NumberRep stored) {
  switch (type) {
    case 2: return FloatCounterToInt(stored.f);
    case 1: return stored.i;
    default: return -1;
  }
}

}  // namespace

// Unlike GetLoopInit, this falls back to the stored start even when the loop index is used, and it
// converts a float counter to an integer.
int LoopHeader::LowIndex() const {
  const IRInst* k = LoopConstant();
  if (ConstantHasChannel(k, 1)) return IntOf(GetKonst(k, 1));
  return CounterValue(counterType, loopInit);
}

int LoopHeader::IncrementForIndex() const {
  const IRInst* k = LoopConstant();
  if (ConstantHasChannel(k, 2)) return IntOf(GetKonst(k, 2));
  return CounterValue(counterType, loopIncrement);
}

// Gives the index one step past the last iteration, from the stored start and step, not from
// channels y and z. Start 2, step 3 and 5 iterations give 17, while the last index used is 14.
// Unsigned arithmetic makes an overflow wrap instead of being undefined.
int LoopHeader::HighIndex() const {
  if (counterType != 1) return -1;
  uint32_t iters = static_cast<uint32_t>(LoopIters());
  return static_cast<int>(loopInit.u + iters * loopIncrement.u);
}

void LoopHeader::SetLoopCounter(NumberRep init, NumberRep increment) {
  if (counterType != 1 && counterType != 2) return;
  loopInit = init;
  loopIncrement = increment;
}

bool LoopHeader::LoopConstantIsValid() const {
  if (whileForm == 1) return false;
  const IRInst* k = LoopConstant();
  // A loop that uses its index needs count, start and step (x, y, z); a repeat loop, or one whose
  // index is unused, needs the count alone.
  if (repeat == 0 && usesLoopIndex == 1) {
    return ConstantHasChannel(k, 0) && ConstantHasChannel(k, 1) && ConstantHasChannel(k, 2);
  }
  return ConstantHasChannel(k, 0);
}

bool LoopHeader::LoopConstantIsValidInt() const {
  if (!LoopConstantIsValid()) return false;
  const IRInst* k = LoopConstant();
  int channels = repeat == 0 && usesLoopIndex == 1 ? 3 : 1;
  for (int c = 0; c < channels; ++c) {
    if (GetKonst(k, c).kind != kKonstInt) return false;
  }
  return true;
}

// The answer is a position among the non-null predecessors, not a slot number. For a break, a null
// entry and then a plain block it is 1, although the block sits in slot 2. It is -1 when all are
// breaks or there are fewer than two entries.
int PostLoopFooter::GetCriticalPred() {
  if (NumPredecessors() < 2) return -1;
  int position = 0;
  for (uint32_t i = 0; i < predecessors->Count(); ++i) {
    Block* p = (*predecessors)[i];
    if (p == nullptr) continue;
    if (!p->IsBreak()) return position;
    ++position;
  }
  return -1;
}

// -------------------------------------------------------------- jump tables

JumpTableHeader::JumpTableHeader(IRInst* sel, Compiler* c) : Block(c) {
  selector = sel;
  if (selector != nullptr) Append(*selector);
  targetOffsets = Vector<int32_t>::Create(IrArena(c));
}

int JumpTableHeader::GetTargetOffsetForSuccessor(int i) const {
  if (i < 0 || targetOffsets == nullptr) return 0;
  return (*targetOffsets)[static_cast<size_t>(i)];
}

void JumpTableHeader::SetTargetOffsetForSuccessor(int i, int offset) const {
  if (i < 0 || targetOffsets == nullptr) return;
  (*targetOffsets)[static_cast<size_t>(i)] = offset;
}

// -------------------------------------------------------------- subroutines

int SubrEntryBlock::WhichCaller(Block* c) {
  // Every block of a body walked for a call asks for that call's position:
  // the position found last time is kept on the call and checked first.
  CallBlock* call = c != nullptr && c->IsCall() ? static_cast<CallBlock*>(c) : nullptr;
  // The kept slot is a hint: it is bounds-checked and compared with the call, because a change to
  // the callers list can shift positions. On a mismatch the search below finds the position again
  // and stores it.
  if (call != nullptr && call->callerSlot >= 0 && static_cast<uint32_t>(call->callerSlot) < callers->Count() &&
      (*callers)[static_cast<uint32_t>(call->callerSlot)] == call) {
    return call->callerSlot;
  }
  for (uint32_t i = 0; i < callers->Count(); ++i) {
    if ((*callers)[i] == c) {
      if (call != nullptr) call->callerSlot = static_cast<int32_t>(i);
      return static_cast<int>(i);
    }
  }
  return -1;
}

void SubrEntryBlock::MarkExitDominators() {
  // Climbs the dominator tree from the exit, so dominators must be up to date. The entry gets the
  // flag after the loop, even when there is no exit block.
  for (Block* b = exitBlock; b != nullptr && b != this; b = b->domParent) b->flags |= kBlockDominatesSubrExit;
  flags |= kBlockDominatesSubrExit;
}

// --------------------------------------------------------------- any-blocks

void AnyBlock::AddIndexIn(IRInst* i) {
  // Removing before appending keeps one entry per instruction and moves one that is added again to
  // the end of the list.
  indexIn->RemoveAllByValue(i);
  indexIn->Append(i);
}
void AnyBlock::AddIndexOut(IRInst* i) {
  indexOut->RemoveAllByValue(i);
  indexOut->Append(i);
}
void AnyBlock::RmIndexIn(IRInst* i) { indexIn->RemoveAllByValue(i); }
void AnyBlock::RmIndexOut(IRInst* i) { indexOut->RemoveAllByValue(i); }
