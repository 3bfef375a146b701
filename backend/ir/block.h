// The block family: one node of a shader's control-flow graph, a straight run of
// instructions between an IrEntry and an IrExit marker with its edges, its place
// in the dominator tree and the working fields the passes keep per block. The
// structured kinds (ifs, loops, jump tables, calls, subroutines, barriers) are
// classes of their own; passes ask a block through its Is queries or compare
// TypeName() with "SIMPLE".
//
// Blocks live in the IR arena and are DListNodes of their CFG's block list. The
// constructors of the structured kinds build only their own blocks and edges
// (an if's then side and footer, a loop's two footers and its start
// instruction); linking the blocks into the CFG's list and the remaining edges
// are their callers' work.
#pragma once

#include <cstdint>

#include "backend/ir/arena_containers.h"
#include "backend/ir/dlist.h"
#include "backend/ir/number_rep.h"

class Assembler;
class CFG;
class Compiler;
class CurrentValue;
class IRInst;
class VRegInfo;
class InlineFuncEndBlock;
class IfHeader;
class IfFooter;
class LoopHeader;
class LoopFooter;
class PostLoopFooter;
class JumpTableHeader;
class SubrEntryBlock;
class SubrExitBlock;
class CallBlock;
class AnyBlock;
class BreakBlock;

// Block flag bits the blocks' own operations use.
inline constexpr uint32_t kBlockHasKill = 0x4;
// If headers, set by the rewrite phase: keep the branch (the condition is
// coherent across pixels, or a side fetches), or the condition diverges.
inline constexpr uint32_t kBlockKeepBranch = 0x400;
inline constexpr uint32_t kBlockDivergentCondition = 0x800;
inline constexpr uint32_t kBlockDominatesSubrExit = 0x2000;
// Bits SSA construction sets: a fetch or memory access, a memory export (G),
// a TXK write, the block dominates the exit block, its phis are placed.
inline constexpr uint32_t kBlockHasFetch = 0x1;
inline constexpr uint32_t kBlockMemoryExport = 0x2;
inline constexpr uint32_t kBlockWritesTxk = 0x10;
inline constexpr uint32_t kBlockDominatesExit = 0x40;
inline constexpr uint32_t kBlockPhisPlaced = 0x200;
inline constexpr uint32_t kBlockAssembleFlag = 0x4000;
// Loop headers: the loop contains a scratch-memory access (set by the target
// after the IL translation).
inline constexpr uint32_t kBlockLoopHasScratchAccess = 0x8000;

// dfsNumber of a block the depth-first walk never reached.
inline constexpr uint32_t kNotReached = 0x7FFFFFFF;

// Slots of Block::liveSets.
inline constexpr int kLiveSetIn = 0;
inline constexpr int kLiveSetOut = 1;
inline constexpr int kLiveSetDefined = 2;

class Block : public DListNode {
 public:
  // Plain construction: fresh id, empty vectors, the two markers.
  explicit Block(Compiler* compiler);
  // Copy construction: the kind-independent state of source (flags, compiler,
  // cfg, loop depth, linear index, function entry, caller index, the two flag
  // bytes, frequency level); a new id, new vectors, new markers, no edges.
  explicit Block(const Block* source);
  // Gives back the edge, dominator and definition vectors where the arena can
  // and deletes every instruction, markers included.
  ~Block() override;
  // A destroyed block's storage is retired, never handed out again: passes
  // and walks that still hold a pointer to it (a stale edge or dominator
  // child) find it poisoned in the sanitizer build, and find no other block
  // in its place in any build.
  static void operator delete(void* object, size_t size) { Arena::RetireObject(object, size); }
  static void* operator new(size_t size, Arena* arena) { return arena->PlaceObject(size); }
  static void operator delete(void* object, Arena*) { Arena::FreeObject(object); }

  // A new, unlinked copy in the IR arena; a plain Block unless the class makes
  // a copy of its own kind.
  virtual Block* Clone() const;
  virtual void InsertLoad(IRInst&) {}
  virtual InlineFuncEndBlock* AsInlineFuncEndBlock() { return nullptr; }
  virtual bool IsAnyBlock() const { return false; }
  virtual bool IsMirrorBlock() const { return false; }
  virtual bool IsEntry() const { return false; }
  virtual bool IsExit() const { return false; }
  virtual bool IsIfHeader() const { return false; }
  virtual bool IsIfFooter() const { return false; }
  virtual bool IsJumpTableHeader() const { return false; }
  virtual bool IsJumpTableFooter() const { return false; }
  virtual bool IsLoopHeader() const { return false; }
  virtual bool IsLoopFooter() const { return false; }
  virtual bool IsPostLoopFooter() const { return false; }
  virtual bool IsBreak() const { return false; }
  virtual bool IsContinue() const { return false; }
  virtual bool IsSyncBarrier() const { return false; }
  virtual bool IsStatic() const { return false; }
  virtual bool IsCall() const { return false; }
  virtual bool IsSubrEntry() const { return false; }
  virtual bool IsSubrExit() const { return false; }
  virtual bool IsInlineFuncEnd() const { return false; }
  // Hands the block to its machine-assembler operation.
  virtual void Assemble(Assembler& assembler);
  // Walks edges and instructions; always true (checks report through the
  // assertion hook, which does nothing).
  virtual bool Validate() const;
  virtual const char* TypeName() const { return "SIMPLE"; }

  // The two construction steps every constructor shares.
  void InitStorage();
  void InitInsts();

  // ---- edges (positions count non-null entries; -1 when absent) ----
  uint32_t NumSuccessors() const { return successors->Count(); }
  uint32_t NumPredecessors() const { return predecessors->Count(); }
  bool HasSuccessors() const { return NumSuccessors() != 0; }
  bool HasPredecessors() const { return NumPredecessors() != 0; }
  bool HasMultiCFGSucc() const { return NumSuccessors() > 1; }
  bool HasMultiCFGPred() const { return NumPredecessors() > 1; }
  bool HasDomChildren() const { return domChildren->Count() != 0; }
  bool HasDomFrontier() const { return domFrontier->Count() != 0; }
  // Slot i, growing the list with null slots to reach it. A negative i (the
  // -1 of WhichSuccessor for an absent block) names no slot: null.
  Block* GetSuccessor(int i) const { return i < 0 ? nullptr : (*successors)[static_cast<uint32_t>(i)]; }
  Block* GetPredecessor(int i) const { return i < 0 ? nullptr : (*predecessors)[static_cast<uint32_t>(i)]; }
  int WhichSuccessor(Block* x) const;
  int WhichPredecessor(Block* x) const;
  // The phi source number of the edge from x, -1 when x is no predecessor.
  int WhichPhiPredecessor(Block* x) const;
  Block* NextUnvisitedSuccessor(int mark) const;
  bool IsSimple() const;
  Block* GetSimpleSuccessor() const;
  Block* GetSimplePredecessor() const;
  static bool EdgeAlreadyExists(Block* from, Block* to);

  static void MakePredAndSuccEdge(Block* from, Block* to);
  static void RemovePredAndSuccEdge(Block* from, Block* to);
  void AddSuccessor(Block* b) { successors->Append(b); }
  void AddPredecessor(Block* b) { predecessors->Append(b); }
  void RemoveSuccessor(int i);
  void RemovePredecessor(int i);
  void RemoveSuccessorByValue(Block* x);
  void RemovePredecessorByValue(Block* x);
  void AddDomChild(Block* b) { domChildren->Append(b); }
  void AddDomFrontier(Block* b) { domFrontier->Append(b); }

  void ReplaceSuccessor(Block* old, Block* nu);
  void ReplacePredecessor(Block* old, Block* nu);
  void ReplaceSuccessorInPlace(Block* old, Block* nu);
  void ReplacePredecessorInPlace(Block* old, Block* nu);
  // Splits the edge this->succ with mid.
  void ReplaceEdgeWithSimpleBlock(Block* succ, Block* mid);
  void ReplaceEdgeWithGraph(Block* succ, Block* first, Block* last);
  // Takes this block out of the path pred->this->succ; false when pred is null.
  bool Splice(Block* pred, Block* succ);
  // Splice, then unlinks this block from every list that still names it, takes
  // it out of the CFG and deletes it; always true.
  bool SpliceCleanly(Block* pred, Block* succ);
  void ReplaceHammockWithNode(Block* exit, Block* node);
  // RemoveAndDelete (the list node's) unlinks this block from its CFG's list and
  // deletes it; its edges are not touched.

  // ---- definitions pushed during renaming ----
  // r joins defRegs (once) and v goes on r's name stack.
  void PushDefNode(VRegInfo* r, CurrentValue* v);
  // r joins defRegs (once) and v goes below every value on r's name stack:
  // the value before all definitions, found only after the others. The last
  // push block and caller stay as they are.
  void PushDefNodeAtBottom(VRegInfo* r, CurrentValue* v);
  // For a register not yet in defRegs: joins it, v's instruction joins outDefs
  // and v goes on the name stack; nothing at all otherwise.
  void AddOutDefInst(VRegInfo* r, CurrentValue* v);
  // outDefs becomes, for each register of defRegs, the instruction of the
  // value on top of its name stack. A register with an empty stack fails with
  // code 1.
  void CollectOutDefInsts();
  // Pops each register's stack once (last register first) and resets its
  // last-push block and caller.
  void PopAllDefNodes();
  // Pushes again the recorded end value of each register: a phi's recorded
  // incoming value, else a new value for the instruction. outDefs shorter than
  // defRegs, or a missing instruction, fails with code 1.
  void PushOutDefInsts();

  // ---- dominator queries on the stored tree ----
  bool Dominates(Block* b) const;
  static Block* CommonDominator(Block* a, Block* b);
  Block* GetControlDependencePredecessor();

  // ---- instruction list (each placed instruction gets this block) ----
  // The block's own links in its CFG's list.
  using DListNode::InsertAfter;
  using DListNode::InsertBefore;
  using DListNode::Remove;
  void Append(IRInst& i);
  void Prepend(IRInst& i);
  void Insert(IRInst& i) { Prepend(i); }
  void InsertAfterPhis(IRInst& i);
  void InsertBefore(IRInst& position, IRInst& i);
  void InsertAfter(IRInst& position, IRInst& i);
  // Unlinks i and deletes it.
  void Remove(IRInst* i);
  IRInst* FirstAfterPhis() const;
  IRInst* LastBeforeControl() const;

  // ---- counts and tests over the alive instructions ----
  int NumAluOrFetchInstructions() const;
  int NumNonPhiInstructions() const;
  bool HasFetch() const;
  bool HasSrAsDestReg() const;
  bool HasKill() const;

  DList insts;
  uint32_t flags = 0;
  Compiler* compiler;
  CFG* cfg = nullptr;
  uint32_t id = 0;
  int32_t loopDepth = 0;
  int32_t domDepth = 0;
  int32_t linearIndex = -1;
  Block* functionEntry = nullptr;
  int32_t callerIndex = -1;
  Vector<VRegInfo*>* defRegs = nullptr;
  Vector<IRInst*>* outDefs = nullptr;
  InternalVector* inferred = nullptr;
  IRInst* entryInst = nullptr;
  IRInst* exitInst = nullptr;
  Vector<Block*>* successors = nullptr;
  Vector<Block*>* predecessors = nullptr;
  Vector<Block*>* altSuccessors = nullptr;
  Vector<Block*>* altPredecessors = nullptr;
  uint32_t dfsNumber = kNotReached;
  Block* domParent = nullptr;
  Vector<Block*>* domChildren = nullptr;
  Vector<Block*>* domFrontier = nullptr;
  // Liveness sets (bitset*, indexed by the kLiveSet* slots below): the
  // scheduler keeps its physical live-in and live-out sets here while it runs,
  // the register allocator its channel-grain live-in, live-out and defined
  // sets. Null when absent; CFG::ReleaseLiveSets gives them back.
  void* liveSets[4] = {};
  InternalVector* phiRegs = nullptr;
  uint8_t ifConvertBlock[2] = {};  // if-conversion leaves an if alone when either is set
  int32_t execFrequency = 0;
  int32_t visitMark = -1;
  uintptr_t vnMarks[4] = {};
  // Value numbering: the temporaries (by register index) whose value a
  // subtract of this block holds negated; null until one is.
  bitset* negatedRegs = nullptr;
  int32_t pathMark = 0;
  // Moves made to legalise the block's instructions before scheduling, so
  // that equal ones are shared; filled from slot 0, never cleared.
  IRInst* legalizationMoves[32] = {};
  // An equal move already remembered, or move itself (remembered while a slot
  // is free). Built with the scheduler (backend/sched/legalize_moves.cpp).
  IRInst* LookupLegalizationMov(IRInst* move);

 private:
  void Construct();
};

class EntryBlock : public Block {
 public:
  explicit EntryBlock(Compiler* compiler) : Block(compiler), lastLoad(entryInst) {}
  // Links i after the last load; an input-less load kind becomes the last load.
  void InsertLoad(IRInst& i) override;
  bool IsEntry() const override { return true; }
  bool Validate() const override { return true; }
  const char* TypeName() const override { return "ENTRY"; }

  IRInst* lastLoad;
};

class ExitBlock : public Block {
 public:
  explicit ExitBlock(Compiler* compiler) : Block(compiler) {}
  bool IsExit() const override { return true; }
  bool Validate() const override { return true; }
  const char* TypeName() const override { return "EXIT"; }
};

class IfHeader : public Block {
 public:
  // An if around condition (linked at the end of the header), inside
  // enclosing, whose then side starts with then (a new plain block when null,
  // the header's first successor), with a new IfFooter.
  IfHeader(IRInst* condition, IfHeader* enclosing, Block* then, Compiler* compiler);
  // No condition or enclosing if; a new plain then block with its edge.
  explicit IfHeader(Compiler* compiler);
  // No condition, enclosing if or footer; the then block and its edge only
  // when withThen.
  IfHeader(Compiler* compiler, bool withThen);
  explicit IfHeader(const IfHeader* source);
  Block* Clone() const override;
  bool IsIfHeader() const override { return true; }
  void Assemble(Assembler& assembler) override;
  bool Validate() const override { return true; }
  const char* TypeName() const override { return "IF_HEADER"; }

  // Where the then side's path ends: the first block without successors, or
  // the first break or continue block, walking over nested ifs and loops
  // (and this if's own footer). Null without a then block.
  Block* GetEndThen() const;
  // The same for the else side; the header itself without an else block.
  Block* GetEndElse() const;
  // The if is nothing but a conditional break or continue: both sides empty,
  // the else side going straight to the footer, the then side to an empty
  // break or continue block. isContinue tells which. An if without an else
  // block is none.
  bool IsConditionalBreakOrContinue(bool& isContinue) const;
  // Offers the if to the machine assembler as one conditional break or
  // continue word; true when it was emitted so.
  bool AssembleAsConditionalBreakOrContinue(Assembler& assembler, bool isContinue);
  // Both sides are single blocks between an if header and an if footer (only
  // the kinds are tested); false when a side is missing.
  bool DiamondShape();
  // A live phi of the footer, or a live instruction of the then or else
  // block, writes memory (MEM, SMB, P_SLOT, G, LDS or UAV registers).
  bool HasWriteToMemory() const;
  // loopDepth of the header, the first blocks of both sides and the footer.
  void SetLoopDepthForRegion(int depth);
  void RecordAsSwitch(Block* b);

  IRInst* condition = nullptr;
  Block* thenBlock = nullptr;
  Block* elseBlock = nullptr;
  IfFooter* footer = nullptr;
  IfHeader* enclosingIf = nullptr;
  uint8_t innermost = 1;
  uint8_t simplifyMark = 1;
  // Which side is known to run, as stored by value numbering when the
  // condition folds to a constant: 0 not known, 1 the then side (the first
  // successor), 2 the else side.
  int32_t liveSide = 0;
  uint8_t isSwitchArm = 0;
  Block* switchBlock = nullptr;
  // The if's predicate lives in the hardware predicate flag alone: its
  // predicate set writes no register. Set by whoever knows the if needs no
  // predicate-stack register; the assembler reads it.
  uint8_t noPredicateStackReg = 0;

 private:
  void MakeThenBlock();
};

class IfHeaderStatic : public IfHeader {
 public:
  // IfHeader(compiler) with the condition linked at the end of the header,
  // the enclosing if and a new IfFooterStatic.
  IfHeaderStatic(IRInst* condition, IfHeader* enclosing, Compiler* compiler);
  // Plain: no condition, sides, footer or enclosing if.
  explicit IfHeaderStatic(Compiler* compiler) : IfHeader(compiler, false) {}
  explicit IfHeaderStatic(const IfHeaderStatic* source) : IfHeader(source) {}
  Block* Clone() const override;
  bool IsStatic() const override { return true; }
  void Assemble(Assembler& assembler) override;
  const char* TypeName() const override { return "IF_HEADER_S"; }
};

class IfFooter : public Block {
 public:
  explicit IfFooter(Compiler* compiler) : Block(compiler) {}
  explicit IfFooter(const IfFooter* source) : Block(source) {}
  Block* Clone() const override;
  bool IsIfFooter() const override { return true; }
  void Assemble(Assembler& assembler) override;
  bool Validate() const override { return true; }
  const char* TypeName() const override { return "IF_FOOTER"; }

  IfHeader* header = nullptr;
};

class IfFooterStatic : public IfFooter {
 public:
  explicit IfFooterStatic(Compiler* compiler) : IfFooter(compiler) {}
  explicit IfFooterStatic(const IfFooterStatic* source) : IfFooter(source) {}
  Block* Clone() const override;
  bool IsStatic() const override { return true; }
  void Assemble(Assembler& assembler) override;
  const char* TypeName() const override { return "IF_FOOTER_S"; }
};

// Counter type of a loop: 1 integer, 2 float, anything else no known counter.
using NumberType = int32_t;

class LoopHeader : public Block {
 public:
  // loopInit and loopIncrement of an empty or cloned loop: no known value.
  static constexpr int32_t kUnknownLoopValue = 0x7FFFFFFE;

  // A counted loop reading the integer constant (I, registerNumber) or, with
  // whileForm, a while loop reading the shader's shared loop constant (KI,
  // channel x = -1); both footers and the loop-start instruction.
  LoopHeader(int registerNumber, LoopHeader* enclosing, bool whileForm, Compiler* compiler);
  // A repeat loop of iterations rounds with a KI constant of its own.
  LoopHeader(int iterations, Compiler* compiler);
  // Empty: no footers, no instruction, counter values unknown.
  explicit LoopHeader(Compiler* compiler);
  explicit LoopHeader(const LoopHeader* source);
  Block* Clone() const override;
  bool IsLoopHeader() const override { return true; }
  void Assemble(Assembler& assembler) override;
  bool Validate() const override;
  const char* TypeName() const override { return repeat ? "REP_HEADER" : "LOOP_HEADER"; }

  // The register number of the first live IrLoopStart of the header (its
  // source's definition's destination number when linked); 0 without one.
  int GetLoopId() const;
  // The loop constant: in SSA form the definition linked to loopInst's
  // source 1, otherwise the first definition of i's source-1 register.
  IRInst* FirstArgRef(IRInst* i) const;
  // Channel x of the loop constant, 0 without one.
  int LoopIters() const;
  // Channel x becomes the integer n; nothing without a loop constant.
  void SetLoopIters(unsigned int n);
  NumberRep GetLoopInit() const;
  NumberRep GetLoopIncrement() const;
  // The counter's start and step as integers: the constant's y (z) when it
  // defines it, else the stored value by counterType (a float rounded toward
  // zero and saturated, NaN as -1), else -1.
  int LowIndex() const;
  int IncrementForIndex() const;
  // loopInit + LoopIters() * loopIncrement, wrapping; -1 unless the counter is
  // an integer one.
  int HighIndex() const;
  // Stores init and increment when the counter type is known (1 or 2).
  void SetLoopCounter(NumberRep init, NumberRep increment);
  bool LoopConstantIsValid() const;
  bool LoopConstantIsValidInt() const;
  // Loop queries of control-flow optimisation. DisplacedWithPath: the loop
  // runs at least once and its first pass reaches an unconditional break;
  // first and last receive the pass's first block and the block before the
  // break. DoesNothing: the loop has no effect. IsEmpty: the first path is
  // empty and ends in a jump. ExecutesAtLeastOnce: a while loop or a known
  // trip count of at least 1.
  bool LoopCanBeDisplacedWithPath(Block*& first, Block*& last);
  bool LoopDoesNothing();
  bool LoopIsEmpty();
  bool LoopExecutesAtLeastOnce();
  // Break elimination (control-flow optimisation): the first loop footer or
  // post-loop footer that the path from h's footer reaches, stepping over
  // whole ifs and loops, belongs to this loop.
  bool IsIfBlockInsideThisLoop(IfHeader* h);
  // A while loop with several breaking ifs (IrCmp1D tests of integer flags)
  // gets one exit: the flags are or-ed into a fresh temporary and one test of
  // it at the end of the body breaks. Nothing on a target with two-operand
  // flag tests; a breaking if without a plain predecessor, a missing join
  // block or no breaking if at all fails with 1.
  void EliminateBreaks();

  int32_t nestCount = 0;
  uint8_t repeat = 0;
  int32_t breakCount = 0;
  int32_t continueCount = 0;
  uint8_t usesLoopIndex = 0;
  uint8_t whileForm = 0;
  IRInst* loopInst = nullptr;
  NumberRep loopInit{};
  NumberRep loopIncrement{};
  NumberType counterType = 0;
  LoopHeader* enclosingLoop = nullptr;
  LoopFooter* loopFooter = nullptr;
  PostLoopFooter* postLoopFooter = nullptr;
  // The exit test that the lowering of return, break and continue puts at the
  // top of the body when a flag must leave the loop: its break block, the move
  // that starts the sum of a second flag with the first, and the temporary
  // that holds the sum. A copy starts without an exit test.
  BreakBlock* exitTestBreak = nullptr;
  IRInst* combiningMove = nullptr;
  int32_t exitFlagTemp = 0;
  // The block a continue of this loop runs before it rejoins the loop (the
  // step of a for loop), assembled by each continue; null when there is none.
  Block* continueTarget = nullptr;
  // Set by the machine assembler when the loop starts inside predicated code:
  // the pixels that are off at entry take the break marker, so the loop
  // footer must keep broken pixels off even when the loop has no break.
  uint8_t enteredPredicated = 0;

 private:
  // The loop constant's load: null when there is no loop-start instruction or
  // its register has no definition.
  IRInst* LoopConstant() const;
  // The constant counts as a literal and defines channel c.
  bool ConstantHasChannel(const IRInst* k, int c) const;
  // The constant's channel (y the start, z the step) when it defines it; -1
  // for a counted loop addressed by its index; else the stored value.
  NumberRep CounterPart(int channel, NumberRep stored) const;
  void MakeFooters();
  // Links the loop-start instruction at the end of the header.
  void PlaceLoopInst(IRInst* inst);
};

class LoopFooter : public Block {
 public:
  explicit LoopFooter(Compiler* compiler) : Block(compiler) {}
  explicit LoopFooter(const LoopFooter* source) : Block(source) {}
  Block* Clone() const override;
  bool IsLoopFooter() const override { return true; }
  void Assemble(Assembler& assembler) override;
  bool Validate() const override { return true; }
  const char* TypeName() const override { return "LOOP_FOOTER"; }

  LoopHeader* header = nullptr;
};

class PostLoopFooter : public Block {
 public:
  explicit PostLoopFooter(Compiler* compiler) : Block(compiler) {}
  explicit PostLoopFooter(const PostLoopFooter* source) : Block(source) {}
  Block* Clone() const override;
  // With two predecessors or more, the position of the first one that is not
  // a break block; -1 otherwise or when all are break blocks.
  int GetCriticalPred();
  bool IsPostLoopFooter() const override { return true; }
  void Assemble(Assembler& assembler) override;
  bool Validate() const override { return true; }
  const char* TypeName() const override { return "POST_LOOP_FOOTER"; }

  LoopHeader* header = nullptr;
};

// Base of break and continue blocks; answers false to every Is query itself.
class BreakOrContinueBlock : public Block {
 public:
  explicit BreakOrContinueBlock(Compiler* compiler) : Block(compiler) {}
  BreakOrContinueBlock(LoopHeader* l, int lvl, Compiler* compiler) : Block(compiler), loop(l), level(lvl) {}
  explicit BreakOrContinueBlock(const BreakOrContinueBlock* source)
      : Block(source), loop(source->loop), level(source->level) {}

  LoopHeader* loop = nullptr;
  int32_t level = 0;
};

class BreakBlock : public BreakOrContinueBlock {
 public:
  explicit BreakBlock(Compiler* compiler) : BreakOrContinueBlock(compiler) {}
  BreakBlock(LoopHeader* loop, int level, Compiler* compiler) : BreakOrContinueBlock(loop, level, compiler) {}
  explicit BreakBlock(const BreakBlock* source) : BreakOrContinueBlock(source) {}
  Block* Clone() const override;
  bool IsBreak() const override { return true; }
  void Assemble(Assembler& assembler) override;
  bool Validate() const override { return true; }
  const char* TypeName() const override { return "BREAK"; }
};

class ContinueBlock : public BreakOrContinueBlock {
 public:
  explicit ContinueBlock(Compiler* compiler) : BreakOrContinueBlock(compiler) {}
  ContinueBlock(LoopHeader* loop, int level, Compiler* compiler) : BreakOrContinueBlock(loop, level, compiler) {}
  explicit ContinueBlock(const ContinueBlock* source) : BreakOrContinueBlock(source) {}
  Block* Clone() const override;
  bool IsContinue() const override { return true; }
  void Assemble(Assembler& assembler) override;
  bool Validate() const override { return true; }
  const char* TypeName() const override { return "CONTINUE"; }
};

class JumpTableHeader : public Block {
 public:
  explicit JumpTableHeader(Compiler* compiler) : Block(compiler) {}
  // The selector linked at the end of the header, an empty offset vector; no
  // edges and no footer.
  JumpTableHeader(IRInst* selector, Compiler* compiler);
  explicit JumpTableHeader(const JumpTableHeader* source) : Block(source) {}
  Block* Clone() const override;
  bool IsJumpTableHeader() const override { return true; }
  void Assemble(Assembler& assembler) override;
  const char* TypeName() const override { return "JUMP_TABLE"; }
  // Slot i of targetOffsets, growing the vector with zero slots to reach it;
  // a negative i names no slot (0, nothing stored).
  int GetTargetOffsetForSuccessor(int i) const;
  void SetTargetOffsetForSuccessor(int i, int offset) const;

  IRInst* selector = nullptr;
  Vector<int32_t>* targetOffsets = nullptr;
};

class JumpTableFooter : public Block {
 public:
  explicit JumpTableFooter(Compiler* compiler) : Block(compiler) {}
  explicit JumpTableFooter(const JumpTableFooter* source) : Block(source) {}
  Block* Clone() const override;
  bool IsJumpTableFooter() const override { return true; }
  void Assemble(Assembler& assembler) override;
  const char* TypeName() const override { return "JUMP_TABLE_FOOTER"; }

  JumpTableHeader* header = nullptr;
};

class CallBlock : public Block {
 public:
  explicit CallBlock(Compiler* compiler) : Block(compiler) {}
  // A copy starts with active, both code offsets and the call count at 0.
  explicit CallBlock(const CallBlock* source)
      : Block(source),
        calleeEntry(source->calleeEntry),
        active(0),
        callCodeOffset(0),
        calleeCodeOffset(0),
        callCount(0),
        functionNumber(source->functionNumber) {}
  Block* Clone() const override;
  bool IsCall() const override { return true; }
  void Assemble(Assembler& assembler) override;
  const char* TypeName() const override { return "CALL_BLOCK"; }

  SubrEntryBlock* calleeEntry = nullptr;
  uint8_t active = 0;
  int32_t callCodeOffset = -1;
  int32_t calleeCodeOffset = 0;
  int32_t callCount = 1;
  int32_t functionNumber = 0;
  // Where the callee's caller list held this call when last asked
  // (SubrEntryBlock::WhichCaller); checked before it is trusted.
  int32_t callerSlot = -1;
};

class SubrEntryBlock : public Block {
 public:
  explicit SubrEntryBlock(Compiler* compiler);
  bool IsSubrEntry() const override { return true; }
  // Position of c in callers, -1 when it is none.
  int WhichCaller(Block* c);
  // Flag 0x2000 on the exit block, on its dominator chain up to this entry
  // block, and on this entry block.
  void MarkExitDominators();
  void Assemble(Assembler& assembler) override;
  const char* TypeName() const override { return "SUBR_ENTRY"; }

  SubrExitBlock* exitBlock = nullptr;
  Vector<CallBlock*>* callers = nullptr;
  int32_t subrIndex = 0;
  int32_t functionNumber = 0;
};

class SubrExitBlock : public Block {
 public:
  explicit SubrExitBlock(Compiler* compiler) : Block(compiler) {}
  bool IsSubrExit() const override { return true; }
  void Assemble(Assembler& assembler) override;
  const char* TypeName() const override { return "SUBR_EXIT"; }

  // Calls f with the block each call of the subroutine returns to (the
  // call's successor): what is live there is live out of this exit.
  template <class F>
  void ForEachReturnPoint(F f) const;

  SubrEntryBlock* entryBlock = nullptr;
};

template <class F>
void SubrExitBlock::ForEachReturnPoint(F f) const {
  const SubrEntryBlock* e = entryBlock;
  for (uint32_t k = 0; e != nullptr && e->callers != nullptr && k < e->callers->Count(); ++k) {
    CallBlock* call = (*e->callers)[k];
    if (Block* ret = call != nullptr ? call->GetSuccessor(0) : nullptr) f(ret);
  }
}

class SyncBarrierBlock : public Block {
 public:
  explicit SyncBarrierBlock(Compiler* compiler) : Block(compiler) {}
  explicit SyncBarrierBlock(const SyncBarrierBlock* source)
      : Block(source), barrierInst(source->barrierInst) {}
  Block* Clone() const override;
  bool IsSyncBarrier() const override { return true; }
  void Assemble(Assembler& assembler) override;
  bool Validate() const override { return true; }
  const char* TypeName() const override { return "BARRIER"; }
  virtual void SetBarrierInst(IRInst* inst) { barrierInst = inst; }
  virtual IRInst* GetBarrierInst() const { return barrierInst; }

  IRInst* barrierInst = nullptr;
};

class InlineFuncEndBlock : public Block {
 public:
  explicit InlineFuncEndBlock(Compiler* compiler) : Block(compiler) {}
  explicit InlineFuncEndBlock(const InlineFuncEndBlock* source)
      : Block(source), functionNumber(source->functionNumber) {}
  Block* Clone() const override;
  InlineFuncEndBlock* AsInlineFuncEndBlock() override { return this; }
  bool IsInlineFuncEnd() const override { return true; }
  const char* TypeName() const override { return "INLINE_FUNC_END"; }

  int32_t functionNumber = 0;
};

class AnyBlock : public Block {
 public:
  explicit AnyBlock(Compiler* compiler);
  bool IsAnyBlock() const override { return true; }
  const char* TypeName() const override { return "ANY"; }
  // i ends up in the list once, last.
  void AddIndexIn(IRInst* i);
  void AddIndexOut(IRInst* i);
  // Every entry equal to i goes; the others keep their order.
  void RmIndexIn(IRInst* i);
  void RmIndexOut(IRInst* i);
  // Drops the entries that are no longer live values of the allocator and,
  // when any went, adds what the fetches after the block read again (values
  // made here go to the index-out list, values of dominating blocks to the
  // index-in list). True when an entry was dropped. A structure in which no
  // enclosing if header is found ends the compile with 1.
  bool FixUpIndexInAndOut();

  Vector<IRInst*>* indexIn = nullptr;
  Vector<IRInst*>* indexOut = nullptr;
};

class MirrorBlock : public Block {
 public:
  explicit MirrorBlock(Compiler* compiler) : Block(compiler) {}
  bool IsMirrorBlock() const override { return true; }
  const char* TypeName() const override { return "MIRROR"; }
  // The values the any-block's index lists hold become live into this block
  // (and, for the index-out list, defined in the enclosing if header).
  void AddToLiveSetFromAnyBlock();

  AnyBlock* mirrored = nullptr;
};
