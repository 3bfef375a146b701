// The block family: one node of a shader's control-flow graph, a straight run of
// instructions between an IrEntry and an IrExit marker with its edges, its place
// in the dominator tree and the working fields the passes keep per block. The
// structured kinds (ifs, loops, jump tables, calls, subroutines, barriers) are
// classes of their own; passes ask a block through its Is queries or compare
// TypeName() with "SIMPLE".
//
// Blocks live in the IR arena and are DListNodes of their CFG's block list. The
// structured kinds here get the plain construction with their fields' values
// at construction; their own constructors come with their operations.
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

// Block flag bits the blocks' own operations use.
inline constexpr uint32_t kBlockHasKill = 0x4;
inline constexpr uint32_t kBlockDominatesSubrExit = 0x2000;
inline constexpr uint32_t kBlockAssembleFlag = 0x4000;

// dfsNumber of a block the depth-first walk never reached.
inline constexpr uint32_t kNotReached = 0x7FFFFFFF;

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
  void* liveSets[4] = {};  // liveness analyses of scheduling and register allocation
  InternalVector* phiRegs = nullptr;
  uint8_t ifConvertBlock[2] = {};  // if-conversion leaves an if alone when either is set
  int32_t execFrequency = 0;
  int32_t visitMark = -1;
  uintptr_t vnMarks[4] = {};
  int32_t pathMark = 0;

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
  explicit IfHeader(Compiler* compiler) : Block(compiler) {}
  explicit IfHeader(const IfHeader* source);
  Block* Clone() const override;
  bool IsIfHeader() const override { return true; }
  void Assemble(Assembler& assembler) override;
  bool Validate() const override { return true; }
  const char* TypeName() const override { return "IF_HEADER"; }

  IRInst* condition = nullptr;
  Block* thenBlock = nullptr;
  Block* elseBlock = nullptr;
  IfFooter* footer = nullptr;
  IfHeader* enclosingIf = nullptr;
  uint8_t innermost = 1;
  uint8_t simplifyMark = 1;
  int32_t liveSide = 0;
  uint8_t isSwitchArm = 0;
  Block* switchBlock = nullptr;
};

class IfHeaderStatic : public IfHeader {
 public:
  explicit IfHeaderStatic(Compiler* compiler) : IfHeader(compiler) {}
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
  // loopInit and loopIncrement of a cloned loop: no known value.
  static constexpr int32_t kUnknownLoopValue = 0x7FFFFFFE;

  explicit LoopHeader(Compiler* compiler) : Block(compiler) {}
  explicit LoopHeader(const LoopHeader* source);
  Block* Clone() const override;
  bool IsLoopHeader() const override { return true; }
  void Assemble(Assembler& assembler) override;
  bool Validate() const override;
  const char* TypeName() const override { return repeat ? "REP_HEADER" : "LOOP_HEADER"; }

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
  explicit BreakOrContinueBlock(const BreakOrContinueBlock* source)
      : Block(source), loop(source->loop), level(source->level) {}

  LoopHeader* loop = nullptr;
  int32_t level = 0;
};

class BreakBlock : public BreakOrContinueBlock {
 public:
  explicit BreakBlock(Compiler* compiler) : BreakOrContinueBlock(compiler) {}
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
  explicit JumpTableHeader(const JumpTableHeader* source) : Block(source) {}
  Block* Clone() const override;
  bool IsJumpTableHeader() const override { return true; }
  void Assemble(Assembler& assembler) override;
  const char* TypeName() const override { return "JUMP_TABLE"; }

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
};

class SubrEntryBlock : public Block {
 public:
  explicit SubrEntryBlock(Compiler* compiler);
  bool IsSubrEntry() const override { return true; }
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

  SubrEntryBlock* entryBlock = nullptr;
};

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

  Vector<IRInst*>* indexIn = nullptr;
  Vector<IRInst*>* indexOut = nullptr;
};

class MirrorBlock : public Block {
 public:
  explicit MirrorBlock(Compiler* compiler) : Block(compiler) {}
  bool IsMirrorBlock() const override { return true; }
  const char* TypeName() const override { return "MIRROR"; }

  AnyBlock* mirrored = nullptr;
};
