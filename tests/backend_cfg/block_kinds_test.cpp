// The structured block kinds: what their constructors build, the loop
// constant and counter queries, the shape questions of ifs, and the small
// operations of post-loop footers, jump tables, subroutine entries and
// any-blocks.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "backend/ir/konst.h"
#include "tests/backend_cfg/cfg_fixture.h"

namespace {

namespace O = OpTables;
using cfgtest::CfgFixture;

// A NumberRep does not say which member is meant. Float and Int fill one each, and the loop
// header's counterType tells how to read it.
NumberRep Float(float f) {
  NumberRep r;
  r.f = f;
  return r;
}
NumberRep Int(int32_t i) {
  NumberRep r;
  r.i = i;
  return r;
}

// Every test starts with a shader in place, which supplies the exit block some of them link to.
struct BlockKindTest : CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    Shader(1);
  }
  // The instruction before b's exit marker.
  static IRInst* Last(Block* b) { return static_cast<IRInst*>(static_cast<DListNode*>(b->exitInst->prev)); }
  // Operand 1 of the loop start names the register holding the loop constant, and the first entry
  // in its definition list is the load of that constant. This needs a loopInst, so it must not be
  // used on a header made by LoopHeader(compiler).
  IRInst* LoopConstant(LoopHeader* h) { return (*h->loopInst->operands[1].reg->defs)[0]; }
  template <class F>
  bool Fails(F&& f, int code) {
    // Both the jump and its code have to match, so a failure for a different reason does not pass
    // as the expected one.
    auto r = Run(std::forward<F>(f));
    return r.jumped && r.code == code;
  }
};

// ---------------------------------------------------------------------- ifs

TEST_F(BlockKindTest, AnIfWithoutThenBlockGetsAPlainOne) {
  // The constructor places the condition in the header and links header and then block. It also
  // makes a footer, but gives it no edges: whoever builds the sides has to connect them to it.
  IRInst* cond = New(O::IrCmp2);
  IfHeader* h = new (ir) IfHeader(cond, nullptr, nullptr, compiler);
  ASSERT_NE(h->thenBlock, nullptr);
  EXPECT_STREQ(h->thenBlock->TypeName(), "SIMPLE");
  EXPECT_EQ(List(h->successors), (std::vector<Block*>{h->thenBlock}));
  EXPECT_EQ(List(h->thenBlock->predecessors), (std::vector<Block*>{h}));
  EXPECT_EQ(Last(h), cond);
  EXPECT_EQ(cond->block, h);
  ASSERT_NE(h->footer, nullptr);
  EXPECT_EQ(h->footer->header, h);
  EXPECT_FALSE(h->footer->HasSuccessors());
  EXPECT_FALSE(h->footer->HasPredecessors());
  EXPECT_EQ(h->elseBlock, nullptr);
  EXPECT_EQ(h->innermost, 1);
  EXPECT_EQ(h->simplifyMark, 1);

  // A given then block is used as it is, inside the enclosing if.
  Block* then = NewBlock();
  IfHeader* inner = new (ir) IfHeader(New(O::IrCmp2), h, then, compiler);
  EXPECT_EQ(inner->thenBlock, then);
  EXPECT_EQ(inner->enclosingIf, h);
  EXPECT_EQ(List(then->predecessors), (std::vector<Block*>{inner}));
}

TEST_F(BlockKindTest, TheOtherIfConstructors) {
  // Without a flag the constructor behaves as with true as far as the then block goes: one is made
  // and linked. Footer and condition stay null and are left to the caller.
  IfHeader* plain = new (ir) IfHeader(compiler);
  ASSERT_NE(plain->thenBlock, nullptr);
  EXPECT_EQ(List(plain->successors), (std::vector<Block*>{plain->thenBlock}));
  EXPECT_EQ(plain->footer, nullptr);
  EXPECT_EQ(plain->condition, nullptr);

  IfHeader* bare = new (ir) IfHeader(compiler, false);
  EXPECT_EQ(bare->thenBlock, nullptr);
  EXPECT_FALSE(bare->HasSuccessors());
  IfHeader* withThen = new (ir) IfHeader(compiler, true);
  EXPECT_EQ(List(withThen->successors), (std::vector<Block*>{withThen->thenBlock}));

  IRInst* cond = New(O::IrCmp2);
  // A static if gets a then block and a footer just as the ordinary one does, but the footer is of
  // its own kind, told apart by its type name.
  IfHeaderStatic* s = new (ir) IfHeaderStatic(cond, bare, compiler);
  EXPECT_TRUE(s->IsStatic());
  EXPECT_EQ(Last(s), cond);
  EXPECT_EQ(s->enclosingIf, bare);
  ASSERT_NE(s->thenBlock, nullptr);
  ASSERT_NE(s->footer, nullptr);
  EXPECT_STREQ(s->footer->TypeName(), "IF_FOOTER_S");
  EXPECT_EQ(s->footer->header, s);

  IfHeaderStatic* empty = new (ir) IfHeaderStatic(compiler);
  EXPECT_EQ(empty->thenBlock, nullptr);
  EXPECT_EQ(empty->footer, nullptr);
  EXPECT_EQ(empty->innermost, 1);
  EXPECT_EQ(empty->simplifyMark, 1);
}

// An if whose then side leads to an empty break or continue block and whose
// else side leads to the footer; the case names where an extra instruction
// goes, or what else differs.
struct CondCase {
  // answer is the expected return value and flag the expected output argument: true for a
  // continue, false for a break, and false as well wherever answer is false.
  const char* name;
  bool continueBlock;
  int extraIn;  // 0 none, 1 then, 2 else, 3 the break or continue block
  bool noElse;
  bool isStatic;
  bool answer;
  bool flag;
};

TEST_F(BlockKindTest, ConditionalBreakOrContinue) {
  const CondCase cases[] = {
      {"EmptyContinue", true, 0, false, false, true, true},
      {"EmptyBreak", false, 0, false, false, true, false},
      {"InstructionInThen", true, 1, false, false, false, false},
      {"InstructionInElse", true, 2, false, false, false, false},
      {"InstructionInTheContinue", true, 3, false, false, false, false},
      {"NoElseBlock", true, 0, true, false, false, false},
      {"Static", true, 0, false, true, false, false},
  };
  for (const CondCase& k : cases) {
    IfHeader* h = k.isStatic ? new (ir) IfHeaderStatic(New(O::IrCmp2), nullptr, compiler)
                             : new (ir) IfHeader(New(O::IrCmp2), nullptr, nullptr, compiler);
    Block* t = k.continueBlock ? static_cast<Block*>(new (ir) ContinueBlock(nullptr, 0, compiler))
                               : static_cast<Block*>(new (ir) BreakBlock(nullptr, 0, compiler));
    Edge(h->thenBlock, t);
    if (!k.noElse) {
      h->elseBlock = NewBlock();
      Edge(h, h->elseBlock);
      Edge(h->elseBlock, h->footer);
    }
    // extraIn indexes this array. The else entry is null in the case without an else block, which
    // is why that case asks for no extra instruction.
    Block* extra[] = {nullptr, h->thenBlock, h->elseBlock, t};
    if (k.extraIn != 0) extra[k.extraIn]->Append(*New(O::IrMovFloat));
    // Starts as the opposite of what is expected, so the check also proves that the function
    // writes the flag when it answers no.
    bool flag = !k.flag;
    EXPECT_EQ(h->IsConditionalBreakOrContinue(flag), k.answer) << k.name;
    EXPECT_EQ(flag, k.flag) << k.name;
  }
}

TEST_F(BlockKindTest, DiamondsNeedBothSides) {
  IfHeader* h = new (ir) IfHeader(New(O::IrCmp2), nullptr, nullptr, compiler);
  // The then side alone runs header, then block, footer. A diamond needs the same on the else
  // side, with exactly one block between header and footer.
  Edge(h->thenBlock, h->footer);
  EXPECT_FALSE(h->DiamondShape());  // no else side
  h->elseBlock = NewBlock();
  Edge(h, h->elseBlock);
  Edge(h->elseBlock, h->footer);
  EXPECT_TRUE(h->DiamondShape());
  // A second block on the else side breaks the shape.
  Block* more = NewBlock();
  // The direct edge goes first, so that the else block has the new block as its sole successor and
  // the longer path is the one thing wrong with the shape.
  Block::RemovePredAndSuccEdge(h->elseBlock, h->footer);
  Edge(h->elseBlock, more);
  Edge(more, h->footer);
  EXPECT_FALSE(h->DiamondShape());
}

TEST_F(BlockKindTest, EndsOfTheSidesStepOverNestedStructures) {
  IfHeader* h = new (ir) IfHeader(New(O::IrCmp2), nullptr, nullptr, compiler);
  // then -> inner if (its sides ignored) -> inner footer -> loop (stepped over
  // to its post-loop footer) -> break.
  IfHeader* inner = new (ir) IfHeader(New(O::IrCmp2), nullptr, nullptr, compiler);
  LoopHeader* loop = new (ir) LoopHeader(compiler);
  loop->postLoopFooter = new (ir) PostLoopFooter(compiler);
  BreakBlock* brk = new (ir) BreakBlock(loop, 1, compiler);
  Edge(h->thenBlock, inner);
  Edge(inner->footer, loop);
  // A decoy: the walk must go on from the post-loop footer, and if it entered the loop it would
  // end at this block instead. The block after the break below plays the same part, since the walk
  // has to stop at the break.
  Edge(loop, NewBlock());
  Edge(loop->postLoopFooter, brk);
  Edge(brk, NewBlock());
  EXPECT_EQ(h->GetEndThen(), brk);
  // A missing else side ends at the header itself, while a missing then block, tested last, gives
  // null. Callers have to tell the two apart.
  EXPECT_EQ(h->GetEndElse(), h);
  h->elseBlock = NewBlock();
  Edge(h->elseBlock, h->footer);
  Edge(h->footer, exit);
  // The walk does not stop at the if's own footer: it goes from the else block through the footer
  // and on to the exit block.
  EXPECT_EQ(h->GetEndElse(), exit);
  EXPECT_EQ((new (ir) IfHeader(compiler, false))->GetEndThen(), nullptr);
}

// A broken structure whose side leads back on itself (through an inner if's
// footer, or a plain cycle of two blocks behind a run-in) is refused as
// internal with the construct named, never followed for ever.
TEST_F(BlockKindTest, ASideThatLeadsBackOnItselfIsRefused) {
  IfHeader* h = new (ir) IfHeader(New(O::IrCmp2), nullptr, nullptr, compiler);
  IfHeader* inner = new (ir) IfHeader(New(O::IrCmp2), nullptr, nullptr, compiler);
  // The path is then block, inner, inner's footer and back to the then block. The ring closes only
  // through the step from an if to its footer, which is not an edge.
  Edge(h->thenBlock, inner);
  Edge(inner->footer, h->thenBlock);
  EXPECT_TRUE(Fails([&] { h->GetEndThen(); }, kResultInternal));
  EXPECT_STREQ(compiler->resultDetail, "a structured path that leads back on itself");
  IfHeader* g = new (ir) IfHeader(New(O::IrCmp2), nullptr, nullptr, compiler);
  g->elseBlock = NewBlock();
  Block* a = NewBlock();
  Block* b = NewBlock();
  // The ring of a and b is entered through two blocks that are not part of it, so comparing with
  // the starting block alone would not end the walk.
  Edge(g->elseBlock, NewBlock());
  Edge(g->elseBlock->GetSuccessor(0), a);
  Edge(a, b);
  Edge(b, a);
  EXPECT_TRUE(Fails([&] { g->GetEndElse(); }, kResultInternal));
}

TEST_F(BlockKindTest, MemoryWritesOfTheSides) {
  IfHeader* h = new (ir) IfHeader(New(O::IrCmp2), nullptr, nullptr, compiler);
  h->elseBlock = NewBlock();
  // Makes an instruction whose destination has the given register type. That type decides whether
  // it counts as a memory write; the opcode is looked at only in the footer.
  auto writer = [&](O::Op op, uint32_t type) {
    IRInst* i = New(op);
    i->operands[0].regType = type;
    i->numInputs = 1;
    return i;
  };
  EXPECT_FALSE(h->HasWriteToMemory());
  IRInst* dead = writer(O::IrMovFloat, O::kRegMEM);
  h->thenBlock->Append(*dead);
  dead->flags &= ~kInstAlive;
  h->elseBlock->Append(*writer(O::IrMovFloat, O::kRegR));
  EXPECT_FALSE(h->HasWriteToMemory());
  // In the footer only phis count.
  h->footer->Append(*writer(O::IrMovFloat, O::kRegG));
  EXPECT_FALSE(h->HasWriteToMemory());
  h->footer->Append(*writer(O::IrPhi, O::kRegG));
  EXPECT_TRUE(h->HasWriteToMemory());
  // A fresh if for each type keeps the result from resting on a write left by an earlier round.
  for (uint32_t type : {O::kRegMEM, O::kRegSMB, O::kRegP_SLOT, O::kRegG, O::kRegLDS, O::kRegUAV}) {
    IfHeader* g = new (ir) IfHeader(New(O::IrCmp2), nullptr, nullptr, compiler);
    g->thenBlock->Append(*writer(O::IrMovFloat, type));
    EXPECT_TRUE(g->HasWriteToMemory()) << type;
  }
}

TEST_F(BlockKindTest, RegionDepthAndSwitchArm) {
  IfHeader* h = new (ir) IfHeader(New(O::IrCmp2), nullptr, nullptr, compiler);
  Block* deeper = NewBlock();
  Edge(h->thenBlock, deeper);
  // Sets the depth of the header, its then block and its footer. The walk does not go further:
  // deeper, a successor of the then block, keeps 0, so longer sides need their depth set
  // separately.
  h->SetLoopDepthForRegion(3);
  EXPECT_EQ(h->loopDepth, 3);
  EXPECT_EQ(h->thenBlock->loopDepth, 3);
  EXPECT_EQ(h->footer->loopDepth, 3);
  EXPECT_EQ(deeper->loopDepth, 0);
  h->RecordAsSwitch(deeper);
  EXPECT_EQ(h->isSwitchArm, 1);
  EXPECT_EQ(h->switchBlock, deeper);
}

// -------------------------------------------------------------------- loops

TEST_F(BlockKindTest, WhileLoopsShareOneConstantRepeatLoopsHaveTheirOwn) {
  // The real target has no integer constant to offer here, so a target that hands out numbers is
  // put in its place; it also counts the requests.
  cfgtest::NumberingTarget* t = Numbering();
  LoopHeader* w1 = nullptr;
  LoopHeader* w2 = nullptr;
  LoopHeader* r8 = nullptr;
  LoopHeader* r3 = nullptr;
  // Constructing a loop header can fail with a jump when no constant number is available, so the
  // constructors run under Run.
  ASSERT_FALSE(Run([&] {
                 w1 = new (ir) LoopHeader(0, nullptr, true, compiler);
                 w2 = new (ir) LoopHeader(0, w1, true, compiler);
                 r8 = new (ir) LoopHeader(8, compiler);
                 r3 = new (ir) LoopHeader(3, compiler);
               }).jumped);
  // Four loops make three requests: one shared by w1 and w2, one for the loop of 8 and one for the
  // loop of 3.
  EXPECT_EQ(t->konstRequests, 3);  // one for both while loops
  for (LoopHeader* w : {w1, w2}) {
    EXPECT_EQ(w->loopInst->opInfo->opcode, O::IrWhileStart);
    EXPECT_EQ(w->loopInst->operands[0].regType, O::kRegLOOP);
    EXPECT_EQ(w->loopInst->operands[0].regNum, 0);
    EXPECT_EQ(w->loopInst->operands[1].swizzle, SwizzleOrMaskInfo(0u));
    EXPECT_EQ(w->loopInst->operands[1].regType, O::kRegKI);
    EXPECT_EQ(Last(w), w->loopInst);
    EXPECT_EQ(w->whileForm, 1);
    EXPECT_STREQ(w->TypeName(), "LOOP_HEADER");
    EXPECT_EQ(w->loopFooter->header, w);
    EXPECT_EQ(w->postLoopFooter->header, w);
  }
  EXPECT_EQ(w2->enclosingLoop, w1);
  EXPECT_EQ(w1->loopInst->operands[1].reg, w2->loopInst->operands[1].reg);
  IRInst* k = LoopConstant(w1);
  // The shared constant holds all ones in x, which is -1 as a signed integer, and x is marked as
  // defined.
  EXPECT_EQ(GetKonst(k, 0), (Konst{kKonstInt, 0xFFFFFFFFu}));
  EXPECT_EQ(DefinedChannels(k) & 1u, 1u);

  // A repeat loop keeps its own count in x, and SetLoopIters rewrites it in place. With a shared
  // register, changing one loop would change the others.
  EXPECT_NE(r8->loopInst->operands[1].reg, r3->loopInst->operands[1].reg);
  EXPECT_NE(r8->loopInst->operands[1].reg, w1->loopInst->operands[1].reg);
  EXPECT_EQ(GetKonst(LoopConstant(r8), 0), (Konst{kKonstInt, 8}));
  EXPECT_EQ(GetKonst(LoopConstant(r3), 0), (Konst{kKonstInt, 3}));
}

TEST_F(BlockKindTest, LoopsNeedAConstantNumberFromTheTarget) {
  // The real target hands out integer constants from the availability mask
  // of the shader; with none available no loop can be made.
  EXPECT_TRUE(Fails([&] { new (ir) LoopHeader(8, compiler); }, 10));
  EXPECT_TRUE(Fails([&] { new (ir) LoopHeader(0, nullptr, true, compiler); }, 10));
}

TEST_F(BlockKindTest, ARepeatLoopOfEight) {
  Numbering();
  LoopHeader* h = nullptr;
  ASSERT_FALSE(Run([&] { h = new (ir) LoopHeader(8, compiler); }).jumped);
  EXPECT_STREQ(h->TypeName(), "REP_HEADER");
  EXPECT_EQ(h->LoopIters(), 8);
  EXPECT_EQ(h->counterType, 1);
  EXPECT_EQ(h->loopInit.i, 0);
  EXPECT_EQ(h->loopIncrement.i, 1);
  // The high index is start + count * step, here 0 + 8 * 1 = 8. That is one step past the last
  // value the counter takes, 7.
  EXPECT_EQ(h->HighIndex(), 8);
  EXPECT_EQ(h->LowIndex(), 0);
  EXPECT_EQ(h->IncrementForIndex(), 1);
  EXPECT_TRUE(h->LoopConstantIsValid());
  EXPECT_TRUE(h->LoopConstantIsValidInt());
  // Kept for comparison: SetLoopIters must change the value in x without altering which channels
  // count as defined.
  const uint32_t defined = DefinedChannels(LoopConstant(h));
  h->SetLoopIters(5);
  EXPECT_EQ(h->LoopIters(), 5);
  EXPECT_EQ(h->HighIndex(), 5);
  EXPECT_EQ(DefinedChannels(LoopConstant(h)), defined);
  // 0x7FFFFFFF + 2 * 1 wraps.
  h->loopInit.i = INT_MAX;
  h->SetLoopIters(2);
  // The sum wraps to 0x80000001, which is INT_MIN + 1, so a very large start gives a negative high
  // index rather than a clamped one.
  EXPECT_EQ(h->HighIndex(), INT_MIN + 1);
  // A counter of type 2 is a float, and for it no high index is computed; the answer is -1.
  h->counterType = 2;
  EXPECT_EQ(h->HighIndex(), -1);
}

TEST_F(BlockKindTest, CountedLoopsReadTheirIntegerConstant) {
  LoopHeader* h = nullptr;
  // The loop names integer register 3 itself, so no number is requested and the test runs without
  // the numbering target.
  ASSERT_FALSE(Run([&] { h = new (ir) LoopHeader(3, nullptr, false, compiler); }).jumped);
  EXPECT_STREQ(h->TypeName(), "LOOP_HEADER");
  EXPECT_EQ(h->loopInst->opInfo->opcode, O::IrLoopStart);
  VRegInfo* reg = h->loopInst->operands[1].reg;
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(reg->type, O::kRegI);
  EXPECT_EQ(reg->number, 3);
  IRInst* k = LoopConstant(h);
  // The I register's load defines no channel yet.
  EXPECT_FALSE(h->LoopConstantIsValid());
  // As long as y is undefined the start falls back to 0 for a loop that does not use its index.
  // Once usesLoopIndex is set, start and step both read -1, as a default could then be wrong.
  EXPECT_EQ(h->GetLoopInit().i, 0);
  h->usesLoopIndex = 1;
  EXPECT_EQ(h->GetLoopInit().i, -1);
  EXPECT_EQ(h->GetLoopIncrement().i, -1);
  // The channels are x for the count, y for the start and z for the step. The step is first given
  // as the float 2.0, to separate a constant that is merely valid from one that is valid as
  // integers.
  SetKonst(k, 0, Konst{kKonstInt, 4});
  SetKonst(k, 1, Konst{kKonstInt, 7});
  SetKonst(k, 2, Konst{kKonstFloat, 0x40000000u});
  SetDefinedChannels(k, 0x7);
  EXPECT_EQ(h->GetLoopInit().i, 7);
  EXPECT_EQ(h->GetLoopIncrement().u, 0x40000000u);
  EXPECT_EQ(h->LowIndex(), 7);
  EXPECT_TRUE(h->LoopConstantIsValid());
  EXPECT_FALSE(h->LoopConstantIsValidInt());  // z is a float
  SetKonst(k, 2, Konst{kKonstInt, 2});
  EXPECT_TRUE(h->LoopConstantIsValidInt());
  // Mask 0x3 leaves x and y defined and drops z. The value 2 is still stored there, but an
  // undefined channel does not count.
  SetDefinedChannels(k, 0x3);
  EXPECT_FALSE(h->LoopConstantIsValid());  // with the loop index, z is needed too

  // In SSA form the constant is the definition the loop start is linked to.
  IRInst* other = New(O::IrLoadConst);
  other->operands[0].regType = O::kRegKI;
  other->operands[0].regNum = 9;
  SetKonst(other, 0, Konst{kKonstInt, 11});
  h->loopInst->operands[1].parm = other;
  // The id is the register number of the linked constant, 9 and no longer 3, and it is read
  // through the link even before the SSA flag is set.
  EXPECT_EQ(h->GetLoopId(), 9);
  cfg->flags |= kCfgSsaForm;
  EXPECT_EQ(h->FirstArgRef(nullptr), other);
  EXPECT_EQ(h->LoopIters(), 11);
}

TEST_F(BlockKindTest, AWhileLoopHasNoValidConstant) {
  Numbering();
  LoopHeader* w = nullptr;
  ASSERT_FALSE(Run([&] { w = new (ir) LoopHeader(0, nullptr, true, compiler); }).jumped);
  // The loop does have a constant with x defined, but its -1 is no iteration count, so both
  // queries refuse it. Check them before using LoopIters as a trip count.
  EXPECT_FALSE(w->LoopConstantIsValid());
  EXPECT_FALSE(w->LoopConstantIsValidInt());
}

// LowIndex of a loop whose constant defines no y, by counter type and stored
// start value; IncrementForIndex reads the step the same way.
struct IndexCase {
  const char* name;
  int32_t counterType;
  NumberRep stored;
  // Floats are cut towards zero, so 2.75 gives 2 and -2.75 gives -2. Values outside the int range
  // are clamped, because converting them directly is undefined in C++. NaN and a missing counter
  // give -1, which looks the same as a stored integer -1.
  int want;
};

TEST_F(BlockKindTest, StoredCounterValuesAsIntegers) {
  const IndexCase cases[] = {
      {"Float", 2, Float(2.75f), 2},
      {"NegativeFloat", 2, Float(-2.75f), -2},
      {"NaN", 2, Float(std::nanf("")), -1},
      {"FloatAboveTheRange", 2, Float(3.0e9f), INT_MAX},
      {"FloatBelowTheRange", 2, Float(-3.0e9f), INT_MIN},
      {"Integer", 1, Int(-5), -5},
      {"NoCounter", 0, Int(7), -1},
  };
  for (const IndexCase& k : cases) {
    // A header made this way has no loop start and so no constant, which forces both queries to
    // use the stored values.
    LoopHeader* h = new (ir) LoopHeader(compiler);
    h->counterType = k.counterType;
    h->loopInit = k.stored;
    h->loopIncrement = k.stored;
    EXPECT_EQ(h->LowIndex(), k.want) << k.name;
    EXPECT_EQ(h->IncrementForIndex(), k.want) << k.name;
  }
}

TEST_F(BlockKindTest, AnEmptyLoopHeaderHasNoConstant) {
  LoopHeader* h = new (ir) LoopHeader(compiler);
  EXPECT_EQ(h->loopInit.i, 0x7FFFFFFE);
  EXPECT_EQ(h->loopIncrement.i, 0x7FFFFFFE);
  EXPECT_EQ(h->loopFooter, nullptr);
  EXPECT_EQ(h->loopInst, nullptr);
  EXPECT_EQ(h->LoopIters(), 0);
  // The count lives in the loop constant. Without one the call is silently dropped and LoopIters
  // stays at 0.
  h->SetLoopIters(4);  // nothing to write
  EXPECT_EQ(h->LoopIters(), 0);
  EXPECT_FALSE(h->LoopConstantIsValid());
  EXPECT_EQ(h->GetLoopId(), 0);
  // No known counter: the stored values stay.
  h->SetLoopCounter(Int(1), Int(2));
  EXPECT_EQ(h->loopInit.i, 0x7FFFFFFE);
  h->counterType = 2;
  h->SetLoopCounter(Float(0.5f), Float(0.25f));
  EXPECT_EQ(h->loopInit.f, 0.5f);
  EXPECT_EQ(h->loopIncrement.f, 0.25f);
}

// ------------------------------------------------------- the smaller kinds

TEST_F(BlockKindTest, CriticalPredecessorOfAPostLoopFooter) {
  PostLoopFooter* f = new (ir) PostLoopFooter(compiler);
  BreakBlock* b1 = new (ir) BreakBlock(nullptr, 0, compiler);
  BreakBlock* b2 = new (ir) BreakBlock(nullptr, 0, compiler);
  Edge(b1, f);
  EXPECT_EQ(f->GetCriticalPred(), -1);  // one predecessor
  Edge(b2, f);
  EXPECT_EQ(f->GetCriticalPred(), -1);  // only breaks
  Edge(NewBlock(), f);
  Edge(NewBlock(), f);
  // The predecessors are b1, b2 and two plain blocks, so the answer is the position, from 0, of
  // the first one that is not a break. One predecessor alone, or breaks alone, gives -1.
  EXPECT_EQ(f->GetCriticalPred(), 2);
}

TEST_F(BlockKindTest, JumpTableOffsetsGrowWithZeros) {
  IRInst* sel = New(O::IrMovFloat);
  JumpTableHeader* j = new (ir) JumpTableHeader(sel, compiler);
  EXPECT_EQ(Last(j), sel);
  EXPECT_EQ(sel->block, j);
  EXPECT_EQ(j->targetOffsets->Count(), 0u);
  EXPECT_FALSE(j->HasSuccessors());
  // Asking for slot 3 of an empty table returns 0 and grows the table to four entries, so as with
  // successor lists a read can change the count.
  EXPECT_EQ(j->GetTargetOffsetForSuccessor(3), 0);
  EXPECT_EQ(j->targetOffsets->Count(), 4u);
  j->SetTargetOffsetForSuccessor(5, 40);
  EXPECT_EQ(j->GetTargetOffsetForSuccessor(5), 40);
  EXPECT_EQ(j->GetTargetOffsetForSuccessor(4), 0);
  // Index -1, the answer for a block that is no successor, reads as offset 0 and not as a failure.
  EXPECT_EQ(j->GetTargetOffsetForSuccessor(-1), 0);
}

TEST_F(BlockKindTest, SubroutineCallersAndExitDominators) {
  SubrEntryBlock* s = new (ir) SubrEntryBlock(compiler);
  CallBlock* c1 = new (ir) CallBlock(compiler);
  CallBlock* c2 = new (ir) CallBlock(compiler);
  s->callers->Append(c1);
  s->callers->Append(c2);
  // Callers are numbered from 0 in the order they were appended, and a block that does not call
  // the subroutine gives -1.
  EXPECT_EQ(s->WhichCaller(c2), 1);
  EXPECT_EQ(s->WhichCaller(NewBlock()), -1);

  SubrExitBlock* x = new (ir) SubrExitBlock(compiler);
  Block* mid = NewBlock();
  Block* above = NewBlock();
  Block* aside = NewBlock();
  s->exitBlock = x;
  // The dominator chain from the exit is x, mid, s, above. aside is dominated by s too but lies
  // off that chain, so it must stay unmarked, as must above, which is outside the subroutine.
  x->domParent = mid;
  mid->domParent = s;
  s->domParent = above;  // the walk stops at the entry
  aside->domParent = s;
  s->MarkExitDominators();
  for (Block* b : {static_cast<Block*>(x), mid, static_cast<Block*>(s)}) {
    EXPECT_NE(b->flags & kBlockDominatesSubrExit, 0u) << b->TypeName();
  }
  EXPECT_EQ(above->flags & kBlockDominatesSubrExit, 0u);
  EXPECT_EQ(aside->flags & kBlockDominatesSubrExit, 0u);
}

TEST_F(BlockKindTest, IndexListsHoldEachInstructionOnce) {
  AnyBlock* a = new (ir) AnyBlock(compiler);
  IRInst* i = New(O::IrMovFloat);
  IRInst* j = New(O::IrMovFloat);
  // Appending directly bypasses the duplicate check and sets up {i, j, i}.
  a->indexIn->Append(i);
  a->indexIn->Append(j);
  a->indexIn->Append(i);
  // Adding i first removes every earlier entry of it and then appends it: {i, j, i} becomes {j,
  // i}. Dropping just the first would leave three entries.
  a->AddIndexIn(i);
  ASSERT_EQ(a->indexIn->Count(), 2u);
  EXPECT_EQ((*a->indexIn)[0], j);
  EXPECT_EQ((*a->indexIn)[1], i);
  a->AddIndexOut(j);
  a->AddIndexOut(i);
  // Adding j again moves it to the end, so {j, i} becomes {i, j}: the list is ordered by the
  // latest addition, not the first.
  a->AddIndexOut(j);
  ASSERT_EQ(a->indexOut->Count(), 2u);
  EXPECT_EQ((*a->indexOut)[0], i);
  a->RmIndexOut(i);
  a->RmIndexIn(i);
  EXPECT_EQ(a->indexOut->Count(), 1u);
  ASSERT_EQ(a->indexIn->Count(), 1u);
  EXPECT_EQ((*a->indexIn)[0], j);
}

TEST_F(BlockKindTest, BreakAndContinueBlocksKnowTheirLoop) {
  LoopHeader* h = new (ir) LoopHeader(compiler);
  // Loop and level are stored as given. A null loop is accepted as well, which the tests above use
  // where just the kind of block matters.
  BreakBlock* b = new (ir) BreakBlock(h, 2, compiler);
  ContinueBlock* c = new (ir) ContinueBlock(h, 3, compiler);
  EXPECT_EQ(b->loop, h);
  EXPECT_EQ(b->level, 2);
  EXPECT_EQ(c->loop, h);
  EXPECT_EQ(c->level, 3);
  EXPECT_TRUE(c->IsContinue());
}

}  // namespace
