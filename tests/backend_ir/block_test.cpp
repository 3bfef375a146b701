/*
 * Checks the IR block classes from construction to assembling: starting state, ids, type names,
 * cloning, load insertion, instruction counting and deletion. Blocks are built through the
 * fixture's Make, and the table returned by Kinds lists the classes with a maker, a type name and
 * the queries that must answer true. Three tests walk that table: one for names and queries, one
 * for clones, and one that assembles a block of each class into a RecordingAssembler. The last
 * also keeps its own table of expected calls and pairs the two by index, so both must stay in the
 * same order.
 */
#include "backend/ir/block.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backend/target/assembler.h"
#include "backend/target/hw_limits.h"
#include "backend/target/machine_assembler.h"
#include "tests/support/stub_machine_assembler.h"
#include "tests/backend_ir/ir_fixture.h"

namespace {

namespace O = OpTables;

struct BlockTest : vxtest::IrFixture {
  // Builds the block with placement new on the fixture's ir and hands it the fixture's compiler.
  // The tests drop these pointers without a delete, apart from the one that measures deletion.
  template <class T>
  T* Make() {
    return new (ir) T(compiler);
  }
};

// Reduces a block's instruction list to its opcodes in list order, so a test can compare contents
// and order in one expectation. The entry and exit markers are included.
std::vector<uint32_t> Opcodes(const Block* b) {
  std::vector<uint32_t> ops;
  // The walk stops at the link whose next is null, not at a null link: that last link is the
  // list's own end and must not be cast to IRInst. An empty list gives an empty vector.
  for (const DListLink* p = b->insts.head.next; p->next != nullptr; p = p->next)
    ops.push_back(static_cast<const IRInst*>(p)->opInfo->opcode);
  return ops;
}

TEST_F(BlockTest, NewBlockHoldsItsTwoMarkers) {
  Block* b = Make<Block>();
  EXPECT_EQ(Opcodes(b), (std::vector<uint32_t>{O::IrEntry, O::IrExit}));
  EXPECT_EQ(b->entryInst->block, b);
  EXPECT_EQ(b->exitInst->block, b);
  EXPECT_EQ(b->insts.First(), b->entryInst);
  EXPECT_EQ(b->insts.Last(), b->exitInst);
  EXPECT_EQ(b->dfsNumber, 0x7FFFFFFFu);
  EXPECT_EQ(b->visitMark, -1);
  EXPECT_EQ(b->linearIndex, -1);
  EXPECT_EQ(b->callerIndex, -1);
  EXPECT_EQ(b->successors->Count(), 0u);
  // Room for two successors is there before an edge is appended; the count above is still 0.
  EXPECT_EQ(b->successors->Capacity(), 2u);
  EXPECT_EQ(b->compiler, compiler);
  EntryBlock* e = Make<EntryBlock>();
  // With no load yet, the entry marker stands in as the last load, which gives the first
  // InsertLoad a place to link after.
  EXPECT_EQ(e->lastLoad, e->entryInst);
}

TEST_F(BlockTest, IdsFollowTheCounterFromTheShaderReset) {
  EXPECT_EQ(cfg->GetBlockIndex(), 0);
  Block* a = Make<Block>();
  Block* b = Make<ExitBlock>();
  Block* c = Make<LoopHeader>();
  EXPECT_EQ(a->id, 0u);
  EXPECT_EQ(b->id, 1u);
  EXPECT_EQ(c->id, 2u);
  // Cloning draws from the same counter as construction: three blocks took 0, 1 and 2, the clone
  // takes 3, and the counter is left at 4.
  Block* d = c->Clone();
  EXPECT_EQ(d->id, 3u);
  EXPECT_EQ(cfg->GetBlockIndex(), 4);
}

// Every class: its type name and the Is queries it answers true.
struct KindCase {
  // The class name as spelled in the KIND entry. It labels failures and is also the key matched
  // against the plain list and the assembling table.
  const char* cls;
  // Takes the fixture because Make needs its ir and compiler. The result is a Block pointer, so
  // the tests reach the class only through the base interface.
  std::function<Block*(BlockTest*)> make;
  const char* typeName;
  // Listed in the order TrueQueries asks, since the vectors are compared element by element:
  // IfHeader must come before Static.
  std::vector<std::string> trueQueries;
};

// Asks the whole set of queries and not just the expected one, so a class that wrongly answers
// true to another kind's query fails too.
std::vector<std::string> TrueQueries(const Block* b) {
  std::vector<std::string> q;
  if (b->IsAnyBlock()) q.push_back("Any");
  if (b->IsMirrorBlock()) q.push_back("Mirror");
  if (b->IsEntry()) q.push_back("Entry");
  if (b->IsExit()) q.push_back("Exit");
  if (b->IsIfHeader()) q.push_back("IfHeader");
  if (b->IsIfFooter()) q.push_back("IfFooter");
  if (b->IsJumpTableHeader()) q.push_back("JumpTableHeader");
  if (b->IsJumpTableFooter()) q.push_back("JumpTableFooter");
  if (b->IsLoopHeader()) q.push_back("LoopHeader");
  if (b->IsLoopFooter()) q.push_back("LoopFooter");
  if (b->IsPostLoopFooter()) q.push_back("PostLoopFooter");
  if (b->IsBreak()) q.push_back("Break");
  if (b->IsContinue()) q.push_back("Continue");
  if (b->IsSyncBarrier()) q.push_back("SyncBarrier");
  if (b->IsStatic()) q.push_back("Static");
  if (b->IsCall()) q.push_back("Call");
  if (b->IsSubrEntry()) q.push_back("SubrEntry");
  if (b->IsSubrExit()) q.push_back("SubrExit");
  if (b->IsInlineFuncEnd()) q.push_back("InlineFuncEnd");
  // The cast is needed because the conversion is called on a non-const block; its result is only
  // compared with null. It has a name of its own so that it is checked separately from
  // IsInlineFuncEnd.
  if (const_cast<Block*>(b)->AsInlineFuncEndBlock() != nullptr) q.push_back("AsInlineFuncEnd");
  return q;
}

// Expands to two initializers, the name string and the maker, so an entry needs only the type name
// and queries after it. The explicit return type turns the derived pointer into a Block pointer.
#define KIND(T) #T, [](BlockTest* t) -> Block* { return t->Make<T>(); }

const std::vector<KindCase>& Kinds() {
  // Built once, on the first call. The position of an entry matters, because the assembling test
  // looks up its expectations by the same index.
  static const std::vector<KindCase> kinds = {
      {KIND(Block), "SIMPLE", {}},
      {KIND(EntryBlock), "ENTRY", {"Entry"}},
      {KIND(ExitBlock), "EXIT", {"Exit"}},
      {KIND(IfHeader), "IF_HEADER", {"IfHeader"}},
      {KIND(IfHeaderStatic), "IF_HEADER_S", {"IfHeader", "Static"}},
      {KIND(IfFooter), "IF_FOOTER", {"IfFooter"}},
      {KIND(IfFooterStatic), "IF_FOOTER_S", {"IfFooter", "Static"}},
      {KIND(LoopHeader), "LOOP_HEADER", {"LoopHeader"}},
      {KIND(LoopFooter), "LOOP_FOOTER", {"LoopFooter"}},
      {KIND(PostLoopFooter), "POST_LOOP_FOOTER", {"PostLoopFooter"}},
      {KIND(BreakOrContinueBlock), "SIMPLE", {}},
      {KIND(BreakBlock), "BREAK", {"Break"}},
      {KIND(ContinueBlock), "CONTINUE", {"Continue"}},
      {KIND(JumpTableHeader), "JUMP_TABLE", {"JumpTableHeader"}},
      {KIND(JumpTableFooter), "JUMP_TABLE_FOOTER", {"JumpTableFooter"}},
      {KIND(CallBlock), "CALL_BLOCK", {"Call"}},
      {KIND(SubrEntryBlock), "SUBR_ENTRY", {"SubrEntry"}},
      {KIND(SubrExitBlock), "SUBR_EXIT", {"SubrExit"}},
      {KIND(SyncBarrierBlock), "BARRIER", {"SyncBarrier"}},
      {KIND(InlineFuncEndBlock), "INLINE_FUNC_END", {"InlineFuncEnd", "AsInlineFuncEnd"}},
      {KIND(AnyBlock), "ANY", {"Any"}},
      {KIND(MirrorBlock), "MIRROR", {"Mirror"}},
  };
  return kinds;
}

TEST_F(BlockTest, TypeNamesAndQueriesOfEveryClass) {
  // Adding or dropping a class means changing this number, and the expected table of the
  // assembling test along with it.
  ASSERT_EQ(Kinds().size(), 22u);
  for (const KindCase& k : Kinds()) {
    Block* b = k.make(this);
    EXPECT_STREQ(b->TypeName(), k.typeName) << k.cls;
    EXPECT_EQ(TrueQueries(b), k.trueQueries) << k.cls;
    EXPECT_TRUE(b->Validate()) << k.cls;
  }
}

TEST_F(BlockTest, ClonesOfKindsWithoutTheirOwnCopyArePlain) {
  // These strings are compared with the names KIND produces, so they must match the class names
  // exactly.
  const std::vector<std::string> plain = {"EntryBlock", "ExitBlock", "SubrEntryBlock", "SubrExitBlock",
                                          "AnyBlock",   "MirrorBlock", "BreakOrContinueBlock", "Block"};
  for (const KindCase& k : Kinds()) {
    Block* b = k.make(this);
    Block* c = b->Clone();
    bool isPlain = std::find(plain.begin(), plain.end(), k.cls) != plain.end();
    if (isPlain) {
      // The clone loses its class here: a cloned EntryBlock is named SIMPLE and no longer answers
      // IsEntry.
      EXPECT_STREQ(c->TypeName(), "SIMPLE") << k.cls;
      EXPECT_TRUE(TrueQueries(c).empty()) << k.cls;
    } else {
      EXPECT_STREQ(c->TypeName(), k.typeName) << k.cls;
      EXPECT_EQ(TrueQueries(c), k.trueQueries) << k.cls;
    }
  }
}

// The fields are given values unlike those of a new block, so each expectation on the clone tells
// a copied field from one that starts afresh.
TEST_F(BlockTest, CloneKeepsTheKindIndependentStateOnly) {
  Block* entry = Make<EntryBlock>();
  Block* b = Make<Block>();
  Block* other = Make<Block>();
  b->flags = 0x4004;
  b->loopDepth = 3;
  b->domDepth = 2;
  b->linearIndex = 7;
  b->functionEntry = entry;
  b->callerIndex = 5;
  b->execFrequency = 16;
  b->ifConvertBlock[1] = 1;
  b->cfg = cfg;
  b->dfsNumber = 4;
  b->visitMark = 9;
  b->domParent = other;
  b->successors->Append(other);
  b->predecessors->Append(other);
  b->domChildren->Append(other);
  b->pathMark = 1;
  // A third instruction between the markers shows that Clone does not copy the list: the clone's
  // opcodes are still only entry and exit.
  IRInst* extra = New(O::IrMovFloat);
  extra->InsertBefore(b->exitInst);

  Block* c = b->Clone();
  EXPECT_NE(c->id, b->id);
  EXPECT_EQ(c->flags, 0x4004u);
  EXPECT_EQ(c->loopDepth, 3);
  EXPECT_EQ(c->linearIndex, 7);
  EXPECT_EQ(c->functionEntry, entry);
  EXPECT_EQ(c->callerIndex, 5);
  EXPECT_EQ(c->execFrequency, 16);
  EXPECT_EQ(c->ifConvertBlock[1], 1);
  EXPECT_EQ(c->cfg, cfg);
  EXPECT_EQ(c->domDepth, 0);
  EXPECT_EQ(c->dfsNumber, 0x7FFFFFFFu);
  EXPECT_EQ(c->visitMark, -1);
  EXPECT_EQ(c->domParent, nullptr);
  EXPECT_EQ(c->pathMark, 0);
  EXPECT_EQ(c->successors->Count(), 0u);
  EXPECT_EQ(c->predecessors->Count(), 0u);
  EXPECT_EQ(c->domChildren->Count(), 0u);
  // The clone must own a separate list, or an edge appended to one block would appear in the
  // other.
  EXPECT_NE(c->successors, b->successors);
  EXPECT_EQ(Opcodes(c), (std::vector<uint32_t>{O::IrEntry, O::IrExit}));
  EXPECT_NE(c->entryInst, b->entryInst);
  EXPECT_EQ(c->entryInst->block, c);
  // The clone is not linked next to the original or anywhere else; placing it is left to the
  // caller.
  EXPECT_EQ(c->prev, nullptr);
  EXPECT_EQ(c->next, nullptr);
}

TEST_F(BlockTest, KindsCopyTheirOwnFields) {
  LoopHeader* loop = Make<LoopHeader>();
  // Setting repeat changes the type name to REP_HEADER, so the clone's name below also proves that
  // repeat was copied.
  loop->repeat = 1;
  loop->nestCount = 2;
  loop->breakCount = 3;
  loop->continueCount = 4;
  loop->usesLoopIndex = 1;
  loop->whileForm = 1;
  loop->counterType = 1;
  loop->loopInit.i = 5;
  loop->loopIncrement.i = 1;
  loop->loopInst = New(O::IrLoopStart);
  loop->enclosingLoop = loop;
  EXPECT_STREQ(loop->TypeName(), "REP_HEADER");
  auto* lc = static_cast<LoopHeader*>(loop->Clone());
  EXPECT_STREQ(lc->TypeName(), "REP_HEADER");
  EXPECT_EQ(lc->nestCount, 2);
  EXPECT_EQ(lc->breakCount, 3);
  EXPECT_EQ(lc->continueCount, 4);
  EXPECT_EQ(lc->usesLoopIndex, 1);
  EXPECT_EQ(lc->whileForm, 1);
  // The 5 and the 1 set above are not carried over; both fields hold this value in the clone.
  EXPECT_EQ(lc->loopInit.i, 0x7FFFFFFE);
  EXPECT_EQ(lc->loopIncrement.i, 0x7FFFFFFE);
  EXPECT_EQ(lc->counterType, 0);
  EXPECT_EQ(lc->loopInst, nullptr);
  EXPECT_EQ(lc->enclosingLoop, nullptr);
  EXPECT_EQ(lc->loopFooter, nullptr);
  // The name follows the current value of repeat, so the same object changes its name back.
  loop->repeat = 0;
  EXPECT_STREQ(loop->TypeName(), "LOOP_HEADER");

  IfHeader* ifh = Make<IfHeaderStatic>();
  EXPECT_EQ(ifh->innermost, 1);
  EXPECT_EQ(ifh->simplifyMark, 1);
  // A new header starts with innermost at 1, so only a 0 can show that the clone took the value
  // from its source.
  ifh->innermost = 0;
  ifh->liveSide = 2;
  ifh->isSwitchArm = 1;
  ifh->switchBlock = loop;
  ifh->condition = New(O::IrCmp2);
  ifh->thenBlock = loop;
  auto* ic = static_cast<IfHeader*>(ifh->Clone());
  // The clone is made through an IfHeader pointer yet stays static, so Clone dispatches on the
  // actual class.
  EXPECT_TRUE(ic->IsStatic());
  EXPECT_EQ(ic->innermost, 0);
  EXPECT_EQ(ic->simplifyMark, 1);
  EXPECT_EQ(ic->liveSide, 2);
  EXPECT_EQ(ic->isSwitchArm, 0);
  EXPECT_EQ(ic->switchBlock, nullptr);
  EXPECT_EQ(ic->condition, nullptr);
  EXPECT_EQ(ic->thenBlock, nullptr);

  CallBlock* call = Make<CallBlock>();
  // A cloned call differs from a new one: the offset is -1 and the count 1 here, while both are 0
  // in the clone.
  EXPECT_EQ(call->callCodeOffset, -1);
  EXPECT_EQ(call->callCount, 1);
  SubrEntryBlock* callee = Make<SubrEntryBlock>();
  call->calleeEntry = callee;
  call->functionNumber = 6;
  call->active = 1;
  call->callCodeOffset = 40;
  call->calleeCodeOffset = 80;
  call->callCount = 3;
  auto* cc = static_cast<CallBlock*>(call->Clone());
  EXPECT_EQ(cc->calleeEntry, callee);
  EXPECT_EQ(cc->functionNumber, 6);
  EXPECT_EQ(cc->active, 0);
  EXPECT_EQ(cc->callCodeOffset, 0);  // not copied: they start at 0
  EXPECT_EQ(cc->calleeCodeOffset, 0);
  EXPECT_EQ(cc->callCount, 0);

  BreakBlock* brk = Make<BreakBlock>();
  brk->loop = loop;
  brk->level = 2;
  auto* bc = static_cast<BreakBlock*>(brk->Clone());
  // The clone still points at the original loop. Code that copies a loop body has to redirect this
  // itself.
  EXPECT_EQ(bc->loop, loop);
  EXPECT_EQ(bc->level, 2);

  SyncBarrierBlock* bar = Make<SyncBarrierBlock>();
  IRInst* barrier = New(O::IrFence);
  bar->SetBarrierInst(barrier);
  // Both blocks refer to the same barrier instruction; the clone does not get a copy of it.
  EXPECT_EQ(static_cast<SyncBarrierBlock*>(bar->Clone())->GetBarrierInst(), barrier);

  InlineFuncEndBlock* end = Make<InlineFuncEndBlock>();
  end->functionNumber = 12;
  EXPECT_EQ(static_cast<InlineFuncEndBlock*>(end->Clone())->functionNumber, 12);

  IfFooter* foot = Make<IfFooter>();
  foot->header = ifh;
  // Unlike a break's loop, a footer's header link is dropped, so a cloned footer starts unpaired.
  EXPECT_EQ(static_cast<IfFooter*>(foot->Clone())->header, nullptr);
}

TEST_F(BlockTest, ValidateAnswersTrueAcrossAOneSidedEdge) {
  Block* a = Make<Block>();
  Block* b = Make<Block>();
  a->successors->Append(b);  // b does not list a among its predecessors
  b->predecessors->Append(Make<Block>());
  // A null successor does not turn the answer to false either.
  b->successors->Append(nullptr);
  EXPECT_TRUE(a->Validate());
  EXPECT_TRUE(b->Validate());
}

TEST_F(BlockTest, EntryLoadsStayTogetherAtTheTop) {
  EntryBlock* e = Make<EntryBlock>();
  IRInst* load1 = New(O::IrLoadConst);
  IRInst* mov = New(O::IrMovFloat);
  IRInst* load2 = New(O::IrLoad);
  e->InsertLoad(*load1);
  EXPECT_EQ(e->lastLoad, load1);
  e->InsertLoad(*mov);  // linked after the last load, which stays
  EXPECT_EQ(e->lastLoad, load1);
  // Goes in after load1, the last load, and so ahead of mov, which was linked there earlier. That
  // gives the order load1, load2, mov checked below.
  e->InsertLoad(*load2);
  EXPECT_EQ(e->lastLoad, load2);
  EXPECT_EQ(Opcodes(e), (std::vector<uint32_t>{O::IrEntry, O::IrLoadConst, O::IrLoad, O::IrMovFloat, O::IrExit}));
  EXPECT_EQ(mov->block, e);
  // A load with an input does not become the last load.
  IRInst* withInput = New(O::IrLoad);
  withInput->numInputs = 1;
  e->InsertLoad(*withInput);
  EXPECT_EQ(e->lastLoad, load2);
  Block* plain = Make<Block>();  // the default InsertLoad does nothing
  IRInst* ignored = New(O::IrLoad);
  plain->InsertLoad(*ignored);
  // The instruction still has no block, and the list keeps just its two markers.
  EXPECT_EQ(ignored->block, nullptr);
  EXPECT_EQ(plain->insts.Length(), 2u);
}

TEST_F(BlockTest, UnrollingCountsEveryListMember) {
  HwLimits* target = compiler->target;
  Block* b = Make<Block>();
  // The qualified name calls the HwLimits version even if the target's own class overrides it. The
  // count of an empty block is 2 because the markers are counted.
  EXPECT_EQ(target->HwLimits::NumInstructionsForUnrolling(b), 2);
  New(O::IrMovFloat)->InsertBefore(b->exitInst);
  EXPECT_EQ(target->HwLimits::NumInstructionsForUnrolling(b), 3);
}

TEST_F(BlockTest, DeletingABlockDeletesItsInstructions) {
  ir->SetRecycle(true);
  Block* b = Make<Block>();
  // Measured after the block is built, so the difference below comes from the delete alone.
  size_t withBlock = ir->Size();
  delete b;
  // Only the latest allocation, the exit marker, can go back to the arena.
  EXPECT_EQ(ir->Size(), withBlock - (sizeof(IRInst) + 8));
}

// A machine assembler that records which operation a block reached.
class RecordingAssembler : public StubMachineAssembler {
 public:
  // Receives the list and a flag but no block, so the block is recorded as null.
  void AssembleIRList(DList& list, bool flag) override { Note("IRList", nullptr, &list, flag); }
  void AssembleLoopHeader(LoopHeader* b, DList* l, Compiler*) override { Note("LoopHeader", b, l); }
  void AssembleIfHeader(IfHeader* b, DList* l, Compiler*) override { Note("IfHeader", b, l); }
  void AssembleIfHeaderStatic(IfHeader* b, DList* l, Compiler*) override { Note("IfHeaderStatic", b, l); }
  void AssembleIfFooter(IfFooter* b, DList* l, Compiler*) override { Note("IfFooter", b, l); }
  // Gets neither block nor list, which is why the assembling test skips its pointer checks for
  // this operation.
  void AssembleIfFooterStatic() override { Note("IfFooterStatic", nullptr, nullptr); }
  void AssembleJumpTableHeader(JumpTableHeader* b, DList* l, Compiler*) override { Note("JumpTableHeader", b, l); }
  void AssembleJumpTableFooter(JumpTableFooter* b, DList* l, Compiler*) override { Note("JumpTableFooter", b, l); }
  void AssembleLoopFooter(LoopFooter* b, DList* l, Compiler*) override { Note("LoopFooter", b, l); }
  void AssemblePostLoopFooter(PostLoopFooter* b, DList* l, Compiler*) override { Note("PostLoopFooter", b, l); }
  void AssembleBreakBlock(BreakBlock* b, DList* l, Compiler*) override { Note("Break", b, l); }
  void AssembleContinueBlock(ContinueBlock* b, DList* l, Compiler*) override { Note("Continue", b, l); }
  void AssembleSyncBarrierBlock(SyncBarrierBlock* b, DList* l, Compiler*) override { Note("SyncBarrier", b, l); }
  void AssembleCallBlock(CallBlock* b, DList* l, Compiler*) override { Note("Call", b, l); }
  void AssembleSubrEntry(SubrEntryBlock* b, DList* l, Compiler*) override { Note("SubrEntry", b, l); }
  void AssembleSubrExit(SubrExitBlock* b, DList* l, Compiler*) override { Note("SubrExit", b, l); }

  // Adds one element to each of the four vectors, so a single index describes one call across all
  // of them. The flag stays false for operations that have none.
  void Note(const char* op, const Block* b, const DList* l, bool flag = false) {
    calls.push_back(op);
    blocks.push_back(b);
    lists.push_back(l);
    flags.push_back(flag);
  }
  std::vector<std::string> calls;
  std::vector<const Block*> blocks;
  std::vector<const DList*> lists;
  std::vector<bool> flags;
};

TEST_F(BlockTest, AssembleReachesTheOperationOfItsClass) {
  // Calls are listed in the order they must arrive: a static footer first reaches its own
  // operation and then the plain list.
  const std::vector<std::pair<const char*, std::vector<std::string>>> expected = {
      {"Block", {"IRList"}},
      {"EntryBlock", {"IRList"}},
      {"ExitBlock", {"IRList"}},
      {"IfHeader", {"IfHeader"}},
      {"IfHeaderStatic", {"IfHeaderStatic"}},
      {"IfFooter", {"IfFooter"}},
      {"IfFooterStatic", {"IfFooterStatic", "IRList"}},
      {"LoopHeader", {"LoopHeader"}},
      {"LoopFooter", {"LoopFooter"}},
      {"PostLoopFooter", {"PostLoopFooter"}},
      {"BreakOrContinueBlock", {"IRList"}},
      {"BreakBlock", {"Break"}},
      {"ContinueBlock", {"Continue"}},
      {"JumpTableHeader", {"JumpTableHeader"}},
      {"JumpTableFooter", {"JumpTableFooter"}},
      {"CallBlock", {"Call"}},
      {"SubrEntryBlock", {"SubrEntry"}},
      {"SubrExitBlock", {"SubrExit"}},
      {"SyncBarrierBlock", {"SyncBarrier"}},
      {"InlineFuncEndBlock", {"IRList"}},
      {"AnyBlock", {"IRList"}},
      {"MirrorBlock", {"IRList"}},
  };
  ASSERT_EQ(expected.size(), Kinds().size());
  for (size_t k = 0; k < Kinds().size(); ++k) {
    // Stops the test if the two tables fall out of step, before a class is judged by another's
    // expectations.
    ASSERT_STREQ(expected[k].first, Kinds()[k].cls);
    // A fresh recorder for each class keeps the calls of earlier blocks out of the comparison. It
    // is declared before the assembler that points to it, so it is destroyed after it.
    RecordingAssembler rec;
    Assembler as;
    as.machineAssembler = &rec;
    Block* b = Kinds()[k].make(this);
    // With this flag set, the plain list must receive true, which is checked below for the classes
    // that reach it.
    b->flags = kBlockAssembleFlag;
    b->Assemble(as);
    EXPECT_EQ(rec.calls, expected[k].second) << Kinds()[k].cls;
    for (size_t c = 0; c < rec.calls.size(); ++c) {
      if (rec.calls[c] == "IfFooterStatic") continue;
      // Compares addresses: the assembler must be given the block's own list, not a copy.
      EXPECT_EQ(rec.lists[c], &b->insts) << Kinds()[k].cls;
      if (rec.calls[c] == "IRList") {
        EXPECT_TRUE(rec.flags[c]) << Kinds()[k].cls;
      } else {
        EXPECT_EQ(rec.blocks[c], b) << Kinds()[k].cls;
      }
    }
  }
  // The plain list hands over bit 0x4000 of the flags as it is.
  RecordingAssembler rec;
  Assembler as;
  as.machineAssembler = &rec;
  Block* b = Make<Block>();
  // 0xBFFF is 0xFFFF with only 0x4000 cleared, so a false flag shows that none of the other
  // fifteen low bits is mistaken for it.
  b->flags = 0xBFFF;
  b->Assemble(as);
  // Asserted rather than expected, because the next line reads element 0.
  ASSERT_EQ(rec.flags.size(), 1u);
  EXPECT_FALSE(rec.flags[0]);
}

}  // namespace
