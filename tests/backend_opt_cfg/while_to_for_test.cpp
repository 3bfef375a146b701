// Induction variables and the while-to-for conversion on hand-built SSA
// loops of the shape the lowering of breaks leaves: a while loop whose header
// holds the counter's phi, whose first body block p computes a set of the
// counter against the bound, and whose exit test (an IrCmp1D of the set with
// zero) breaks on its else side while its then side counts and works.
#include <bit>
#include <cstdint>
#include <cstring>

#include "backend/ir/dominator.h"
#include "backend/ir/konst.h"
#include "backend/opt/cfg/induction_variable.h"
#include "cfg_opt_fixture.h"

namespace cfgopt {
namespace {

using O = OpTables::Op;

struct CountingLoop : CfgOptFixture {
  void SetUp() override {
    CfgOptFixture::SetUp();
    numbering = Numbering();
    compiler->retry.unrollBudget = 512;
    cfg->flags |= kCfgInSsaForm | kCfgSsaForm;
  }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }

  struct Shape {
    bool floatCounter = true;
    float start = 0, step = 1, bound = 4;
    O set = O::IrSetGEFloat;         // set of the counter against the bound
    bool boundFirst = false;         // the set reads the bound first
    OpTables::RelOp test = OpTables::RelOpEqual;  // the exit test's relation
    bool incrementInP = false;       // the increment comes before the test
    bool testReadsPhi = false;       // with incrementInP: the set reads the counter, not the increment
    bool readAfterLoop = false;      // the counter is read behind the loop
    int extraBreaks = 0;             // more breaking ifs in the body
    bool addContinue = false;
    bool rep = false;                // a REP loop instead of a while loop
    int repCount = 65535;
    int bodyWork = 1;                // instructions on the then side
    bool breakOnThen = false;        // the exit side is the then block
    // The set tests the difference instead: D = counter - bound, Y = (0 > D)
    // and the set (0 >= Y), which the scan folds into a set of the counter
    // against the bound; D is also read by a root on the then side.
    bool difference = false;
  };

  // Builds the loop; the phi, increment, set, exit test and post-loop reader
  // are kept in the fixture.
  void Make(const Shape& s) {
    Build([&] {
      Block* before = g->current();
      IRInst* start = s.floatCounter ? Lit(s.start) : LitI(static_cast<int>(s.start));
      s0 = Ssa(O::IrMovFloat, start, nullptr, before);
      loop = s.rep ? g->Rep(s.repCount) : g->While();
      p = g->current();
      phi = New(O::IrPhi);
      phi->numOutputs = 1;
      phi->numInputs = 2;
      phi->operands[0].regType = OpTables::kRegR;
      phi->operands[0].regNum = static_cast<int32_t>(phi->id);
      phi->operands[0].swizzle = ScalarMask[0];
      phi->GetOperand(1)->parm = s0;
      ++s0->useCount;
      loop->InsertAfterPhis(*phi);
      IRInst* stepLit = s.floatCounter ? Lit(s.step) : LitI(static_cast<int>(s.step));
      const O add = s.floatCounter ? O::IrAddFloat : O::IrAddInt;
      if (s.incrementInP) inc = Ssa(add, phi, stepLit, p);
      const bool andForm = s.set == O::IrAndInt;
      IRInst* boundLit = andForm ? LitI(static_cast<int>(s.bound)) : Lit(s.bound);
      IRInst* counter = s.incrementInP && !s.testReadsPhi ? inc : phi;
      if (!s.floatCounter && !andForm) counter = Ssa(O::IrInt2F, counter, nullptr, p);
      if (s.difference) {
        difference = Ssa(O::IrAddFloat, counter, boundLit, p);
        difference->GetOperand(2)->flags |= kOperandNegate;
        IRInst* below = Ssa(O::IrSetGTFloat, Lit(0.0f), difference, p);
        set = Ssa(O::IrSetGEFloat, Lit(0.0f), below, p);
      } else {
        set = s.boundFirst ? Ssa(s.set, boundLit, counter, p) : Ssa(s.set, counter, boundLit, p);
      }
      IRInst* cond = g->Test(1, s.test);
      cond->GetOperand(1)->parm = set;
      ++set->useCount;
      exitTest = g->If(cond);
      if (s.breakOnThen) {
        g->Break();
        g->Else();
      }
      if (!s.incrementInP) inc = Ssa(add, phi, stepLit, g->current());
      if (s.difference) {
        differenceReader = Ssa(O::IrMovFloat, difference, nullptr, g->current());
        cfg->AddToRootSet(differenceReader);
      }
      for (int k = 0; k < s.bodyWork; ++k) work = Ssa(O::IrMulFloat, phi, Lit(2.0f), g->current());
      for (int k = 0; k < s.extraBreaks; ++k) {
        g->If();
        g->Break();
        g->EndIf();
      }
      if (s.addContinue) {
        g->If();
        g->Continue();
        g->EndIf();
      }
      if (!s.breakOnThen) {
        g->Else();
        g->Break();
      }
      g->EndIf();
      g->EndLoop();
      phi->GetOperand(2)->parm = inc;
      ++inc->useCount;
      if (s.readAfterLoop) {
        after = Ssa(O::IrMovFloat, phi, nullptr, g->current());
        cfg->AddToRootSet(after);
      }
      g->EndMain();
    });
    Dominator::Run(cfg);
  }
  bool Convert() {
    bool r = false;
    Build([&] { r = cfg->WhileToFor(); });
    return r;
  }
  // The integer channel x of the loop's constant, -1 when it is none.
  int64_t LoopCount() {
    IRInst* k = loop->loopInst != nullptr ? loop->loopInst->GetParm(1) : nullptr;
    if (k == nullptr || (DefinedChannels(k) & 1u) == 0 || GetKonst(k, 0).kind != kKonstInt) return -1;
    return static_cast<int32_t>(GetKonst(k, 0).value);
  }

  cfgtest::NumberingTarget* numbering = nullptr;
  LoopHeader* loop = nullptr;
  Block* p = nullptr;
  IfHeader* exitTest = nullptr;
  IRInst *s0 = nullptr, *phi = nullptr, *inc = nullptr, *set = nullptr, *work = nullptr, *after = nullptr;
  IRInst *difference = nullptr, *differenceReader = nullptr;
};

// ------------------------------------------------------------ the tests

struct InductionVariable : CountingLoop {
  IDV Record() {
    IDV r;
    r.cfg = cfg;
    r.phi = phi;
    r.loop = loop;
    r.counterChannel = 0;
    return r;
  }
};

TEST_F(InductionVariable, StartAndStepFromLiterals) {
  struct Case {
    bool floatCounter;
    float start, step;
    bool zero;
  };
  const Case cases[] = {{true, 0.0f, 1.0f, true},
                        {true, -0.0f, 0.5f, true},
                        {true, 2.5f, -0.25f, false},
                        {false, 0, 3, true},
                        {false, -4, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    TearDown();
    SetUp();
    Shape s;
    s.floatCounter = c.floatCounter;
    s.start = c.start;
    s.step = c.step;
    Make(s);
    IDV r = Record();
    ASSERT_TRUE(r.CheckInit(s0, inc));
    EXPECT_TRUE(r.startKnown);
    EXPECT_EQ(r.startIsZero, c.zero);
    ASSERT_TRUE(r.CheckAdd(inc));
    EXPECT_FALSE(r.extraUseMark);
    if (c.floatCounter) {
      EXPECT_EQ(r.counterType, 2);
      EXPECT_EQ(std::bit_cast<float>(r.startValue), c.start);
      EXPECT_EQ(std::bit_cast<float>(r.step), c.step);
    } else {
      EXPECT_EQ(r.counterType, 1);
      EXPECT_EQ(static_cast<int32_t>(r.startValue), static_cast<int>(c.start));
      EXPECT_EQ(static_cast<int32_t>(r.step), static_cast<int>(c.step));
    }
  }
}

TEST_F(InductionVariable, StepOperandAndModifiers) {
  Make({});
  // Step as the first operand, negated: the counter counts down.
  IRInst* lit = inc->GetParm(2);
  inc->GetOperand(1)->parm = lit;
  inc->GetOperand(1)->swizzle = inc->GetOperand(2)->swizzle;
  inc->GetOperand(2)->parm = phi;
  inc->GetOperand(2)->swizzle = ScalarSwizzle[0];
  inc->GetOperand(1)->flags |= kOperandNegate;
  IDV r = Record();
  ASSERT_TRUE(r.CheckAdd(inc));
  EXPECT_EQ(std::bit_cast<float>(r.step), -1.0f);
  // Absolute value first, then the negation.
  inc->GetOperand(1)->flags |= kOperandAbs;
  ASSERT_TRUE(r.CheckAdd(inc));
  EXPECT_EQ(std::bit_cast<float>(r.step), -1.0f);
  // A second reader of the increment sets the extra-use mark.
  ++inc->useCount;
  IDV r2 = Record();
  ASSERT_TRUE(r2.CheckAdd(inc));
  EXPECT_TRUE(r2.extraUseMark);
  // Neither operand a literal: no step.
  inc->GetOperand(1)->parm = s0;
  EXPECT_FALSE(Record().CheckAdd(inc));
}

TEST_F(InductionVariable, StartThroughAnUndefinedChannelIsNotKnown) {
  Make({});
  // The start move reads channel w of its literal, which the literal does
  // not define.
  s0->GetOperand(1)->swizzle = ScalarSwizzle[3];
  IRInst* k = s0->GetParm(1);
  SetDefinedChannels(k, DefinedChannels(k) & 0x7u);
  IDV r = Record();
  ASSERT_TRUE(r.CheckInit(s0, inc));
  EXPECT_FALSE(r.startKnown);
  EXPECT_EQ(r.startChannel, 3);
  EXPECT_EQ(r.startBufferRegister, -1);
}

// The exit test in the translator's forms: the relation is the set's, the
// equality mark the compare's, and the exit side the else block when it
// leads to the break.
TEST_F(InductionVariable, ExitTestReadsTheSetAndTheSides) {
  struct Case {
    O set;
    bool boundFirst;
    OpTables::RelOp test;
    int relation, position;
    bool equality;
  };
  const Case cases[] = {
      {O::IrSetGEFloat, false, OpTables::RelOpEqual, 3, 2, true},
      {O::IrSetGTFloat, false, OpTables::RelOpEqual, 2, 2, true},
      {O::IrSetEFloat, false, OpTables::RelOpNotEqual, 0, 2, false},
      {O::IrSetNEFloat, true, OpTables::RelOpEqual, 1, 1, true},
      {O::IrSetGTFloat, true, OpTables::RelOpIntNotEqual, 2, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.set));
    TearDown();
    SetUp();
    Shape s;
    s.set = c.set;
    s.boundFirst = c.boundFirst;
    s.test = c.test;
    Make(s);
    IDV r = Record();
    ASSERT_TRUE(r.CheckInit(s0, inc));
    ASSERT_TRUE(r.CheckAdd(inc));
    r.increment = inc;
    bool breakOnElse = false;
    ASSERT_TRUE(r.CheckCmp(exitTest->condition, exitTest, breakOnElse));
    EXPECT_TRUE(r.boundKnown);
    EXPECT_EQ(r.boundFloat, 4.0f);
    EXPECT_EQ(r.relation, c.relation);
    EXPECT_EQ(r.boundPosition, c.position);
    EXPECT_EQ(r.equalityMark, c.equality);
    EXPECT_TRUE(breakOnElse);
    EXPECT_EQ(r.exitTest, exitTest);
    EXPECT_TRUE(r.breakBlock != nullptr && r.breakBlock->IsBreak());
  }
}

TEST_F(InductionVariable, NonIntegralBoundsKeepTheirValue) {
  Shape s;
  s.bound = 2.5f;
  s.set = O::IrSetGEFloat;  // f < 2.5
  Make(s);
  IDV r = Record();
  ASSERT_TRUE(r.CheckInit(s0, inc) && r.CheckAdd(inc));
  r.increment = inc;
  bool breakOnElse = false;
  ASSERT_TRUE(r.CheckCmp(exitTest->condition, exitTest, breakOnElse));
  EXPECT_EQ(r.bound, 3);
  EXPECT_EQ(r.boundFloat, 2.5f);
  EXPECT_EQ(r.ComputeIters(breakOnElse), 3);  // 0, 1, 2

  // An equal relation with a non-integral bound is refused.
  TearDown();
  SetUp();
  s.set = O::IrSetEFloat;
  Make(s);
  IDV q = Record();
  ASSERT_TRUE(q.CheckInit(s0, inc) && q.CheckAdd(inc));
  q.increment = inc;
  breakOnElse = false;
  EXPECT_FALSE(q.CheckCmp(exitTest->condition, exitTest, breakOnElse));
}

TEST_F(InductionVariable, IntegerCounterThroughAConversion) {
  Shape s;
  s.floatCounter = false;
  s.bound = 2.5f;
  s.set = O::IrSetGTFloat;  // float(i) <= 2.5
  Make(s);
  IDV r = Record();
  ASSERT_TRUE(r.CheckInit(s0, inc) && r.CheckAdd(inc));
  r.increment = inc;
  bool breakOnElse = false;
  ASSERT_TRUE(r.CheckCmp(exitTest->condition, exitTest, breakOnElse));
  EXPECT_TRUE(r.counterConverted);
  EXPECT_EQ(r.bound, 3);
  EXPECT_EQ(r.ComputeIters(breakOnElse), 3);
}

// The increment stands before the test. A test that reads the increment
// sees 1 .. 10: nine passes. A test that reads the counter the pass began
// with (a post-increment in the condition, i++ < 10) sees 0 .. 10: ten.
TEST_F(InductionVariable, IncrementBeforeTheTestCountsFromWhatTheTestReads) {
  struct Case {
    const char* what;
    bool testReadsPhi;
    bool incrementFirst;
    int trips;
  };
  for (Case k : {Case{"the test reads the increment", false, true, 9},
                 Case{"the test reads the counter the pass began with", true, false, 10}}) {
    SCOPED_TRACE(k.what);
    TearDown();
    SetUp();
    Shape s;
    s.incrementInP = true;
    s.testReadsPhi = k.testReadsPhi;
    s.bound = 10;
    Make(s);
    IDV r = Record();
    ASSERT_TRUE(r.CheckInit(s0, inc) && r.CheckAdd(inc));
    r.increment = inc;
    bool breakOnElse = false;
    ASSERT_TRUE(r.CheckCmp(exitTest->condition, exitTest, breakOnElse));
    EXPECT_EQ(r.incrementFirst, k.incrementFirst);
    EXPECT_EQ(r.ComputeIters(breakOnElse), k.trips);
  }
}

TEST_F(InductionVariable, OnlyLoopsOfTheConvertedShapeArePassed) {
  Make({});
  IDV r = Record();
  EXPECT_TRUE(r.CheckLoopBlock(loop));
  EXPECT_EQ(r.controlValue, -1);
  EXPECT_TRUE(r.CheckPhi(phi));
  EXPECT_EQ(r.counterChannel, 0);
  phi->operands[0].swizzle = SwizzleOrMaskInfo(0x01010000u);  // x and y
  EXPECT_FALSE(Record().CheckPhi(phi));
  loop->breakCount = 2;
  EXPECT_FALSE(Record().CheckLoopBlock(loop));
  EXPECT_TRUE(IDV::BreakOnEvalOfCmp(true, true));
  EXPECT_FALSE(IDV::BreakOnEvalOfCmp(true, false));
}

// A bound read from a constant buffer is offered to the target, which may
// turn the read into a constant-cache read, and the candidate fails for this
// run. Zentho does not let option 85 take effect; a target that does sees
// the call.
TEST_F(InductionVariable, ConstantBufferBoundIsOfferedToTheTarget) {
  struct Recording : cfgtest::NumberingTarget {
    using NumberingTarget::NumberingTarget;
    void ConvertCBLoadToCKRead(IRInst* s, IRInst* b, CFG*) override {
      ++calls;
      set = s;
      load = b;
    }
    int calls = 0;
    IRInst* set = nullptr;
    IRInst* load = nullptr;
  };
  for (bool capable : {false, true}) {
    SCOPED_TRACE(capable);
    TearDown();
    SetUp();
    Make({});
    alignas(Recording) unsigned char storage[sizeof(Recording)];
    HwLimits* saved = compiler->target;
    auto* t = new (storage) Recording(compiler, saved);
    for (size_t i = 0; i < sizeof(t->capabilityMask); ++i) t->capabilityMask[i] = saved->capabilityMask[i];
    if (capable) {
      t->SetOptFlag(85);
    } else {
      t->ResetOptFlag(85);
    }
    compiler->SetOptFlag(85);
    compiler->target = t;
    // The bound becomes a constant-buffer read at a literal offset.
    IRInst* offset = set->GetParm(2);
    IRInst* cb = Ssa(O::IrCbLoad, offset, offset, p);
    cb->DListNode::Remove();
    p->InsertBefore(*set, *cb);
    set->GetOperand(2)->parm = cb;
    set->GetOperand(2)->swizzle = ScalarSwizzle[0];
    ++cb->useCount;
    IDV r = Record();
    bool ok = r.CheckInit(s0, inc) && r.CheckAdd(inc);
    r.increment = inc;
    bool breakOnElse = false;
    const bool accepted = ok && r.CheckCmp(exitTest->condition, exitTest, breakOnElse);
    compiler->target = saved;
    EXPECT_TRUE(ok);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(t->calls, capable ? 1 : 0);
    if (capable) {
      EXPECT_EQ(t->set, set);
      EXPECT_EQ(t->load, cb);
    }
    t->~Recording();
  }
}

TEST_F(InductionVariable, StartFromAConstantBuffer) {
  Make({});
  IRInst* mem = New(O::IrMemInit);
  mem->numOutputs = 1;
  mem->operands[0].regType = OpTables::kRegcb;
  mem->operands[0].regNum = 5;
  IRInst* proj = New(O::IrProjection);
  proj->numOutputs = 1;
  proj->numInputs = 1;
  proj->operands[0].regType = OpTables::kRegkc;
  proj->operands[0].regNum = 12;
  proj->GetOperand(1)->parm = mem;
  s0->GetOperand(1)->parm = proj;
  s0->GetOperand(1)->swizzle = ScalarSwizzle[2];
  IDV r = Record();
  ASSERT_TRUE(r.CheckInit(s0, inc));
  EXPECT_FALSE(r.startKnown);
  EXPECT_EQ(r.startFromBuffer, 1);
  EXPECT_EQ(r.startRegister, 12);
  EXPECT_EQ(r.startBufferRegister, 5);
  EXPECT_EQ(r.startChannel, 2);
  // A start known only when the shader runs is not converted.
  EXPECT_FALSE(cfg->WhileToFor());
  EXPECT_EQ(loop->whileForm, 1);
}

// while ((i & b) == 0) i++: an integer counter tested through an and with a
// power of two, which counts like i >= b while i climbs by 1 from [0, b].
TEST_F(InductionVariable, AndWithAPowerOfTwo) {
  struct Case {
    int start, bound;
    int count;  // -1: the test is refused
  };
  const Case cases[] = {{0, 8, 8}, {3, 8, 5}, {8, 8, 0}, {16, 8, -1}, {-1, 8, -1}, {0, 6, -1}, {0, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " & " << c.bound);
    TearDown();
    SetUp();
    Shape s;
    s.floatCounter = false;
    s.start = static_cast<float>(c.start);
    s.bound = static_cast<float>(c.bound);
    s.set = O::IrAndInt;
    s.test = OpTables::RelOpIntNotEqual;
    s.breakOnThen = true;
    Make(s);
    IDV r = Record();
    ASSERT_TRUE(r.CheckInit(s0, inc) && r.CheckAdd(inc));
    r.increment = inc;
    bool breakOnElse = true;
    const bool ok = r.CheckCmp(exitTest->condition, exitTest, breakOnElse);
    ASSERT_EQ(ok, c.count >= 0);
    if (!ok) continue;
    EXPECT_FALSE(breakOnElse);
    EXPECT_EQ(r.relation, 3);
    EXPECT_EQ(r.ComputeIters(breakOnElse), c.count);
  }
}

// ------------------------------------------------------------ conversion

struct WhileToFor : CountingLoop {
  int Headers(const char* kind) { return CountKind(kind); }
};

TEST_F(WhileToFor, CountingLoopBecomesARepeatLoop) {
  Shape s;
  s.floatCounter = false;
  s.set = O::IrSetGEFloat;
  s.bound = 10;
  Make(s);
  ASSERT_TRUE(Convert()) << Check(false);
  EXPECT_EQ(loop->repeat, 1);
  EXPECT_EQ(loop->whileForm, 0);
  EXPECT_EQ(loop->breakCount, 0);
  ASSERT_NE(loop->loopInst, nullptr);
  EXPECT_EQ(loop->loopInst->opInfo->opcode, static_cast<uint32_t>(O::IrLoopStart));
  EXPECT_EQ(LoopCount(), 10);
  IRInst* k = loop->loopInst->GetParm(1);
  EXPECT_EQ(k->operands[0].regType, static_cast<uint32_t>(OpTables::kRegKI));
  EXPECT_EQ(k->block, cfg->entryBlock);
  // The exit test, its footer and the break are gone.
  EXPECT_EQ(Headers("IF_HEADER"), 0);
  EXPECT_EQ(Headers("IF_FOOTER"), 0);
  for (Block* b : ListedBlocks()) EXPECT_FALSE(b->IsBreak());
  EXPECT_EQ(Check(true), "");
}

TEST_F(WhileToFor, TripCountLimits) {
  struct Case {
    float bound;
    bool converted;
  };
  // A body small enough that the unroll test takes every count.
  for (const Case& c : {Case{4095, true}, Case{4096, false}, Case{4097, false}}) {
    SCOPED_TRACE(c.bound);
    TearDown();
    SetUp();
    Shape s;
    s.bound = c.bound;
    Make(s);
    // A loop that encloses a scratch access skips the unroll test, so the
    // trip count alone decides.
    loop->flags |= 1u << 21;
    EXPECT_EQ(Convert(), c.converted);
    EXPECT_EQ(loop->whileForm, c.converted ? 0 : 1);
  }
}

// The unroll test decides: a body above the limits of SSA form keeps its
// loop and its exit test.
TEST_F(WhileToFor, BodiesTheUnrollerRefusesStayWhileLoops) {
  for (int work : {1, 300}) {
    SCOPED_TRACE(work);
    TearDown();
    SetUp();
    Shape s;
    s.bodyWork = work;
    Make(s);
    const bool small = work == 1;
    EXPECT_EQ(Convert(), small);
    EXPECT_EQ(loop->whileForm, small ? 0 : 1);
    EXPECT_EQ(Headers("IF_HEADER"), small ? 0 : 1);
  }
}

TEST_F(WhileToFor, LoopsOfOtherShapesStay) {
  struct Case {
    const char* name;
    Shape shape;
    void (*change)(CountingLoop&);
  };
  Shape twoBreaks;
  twoBreaks.extraBreaks = 1;
  Shape withContinue;
  withContinue.addContinue = true;
  Shape rep255;
  rep255.rep = true;
  rep255.repCount = 100;
  const Case cases[] = {
      {"two breaks", twoBreaks, nullptr},
      {"a continue", withContinue, nullptr},
      {"a REP loop of 100", rep255, nullptr},
      {"three header predecessors", {},
       [](CountingLoop& t) { t.loop->AddPredecessor(t.cfg->entryBlock); }},
      {"header straight into the if", {},
       [](CountingLoop& t) {
         // p is taken out: the header leads straight into the exit test.
         Block* h = t.exitTest;
         Block* l = t.loop;
         l->RemoveSuccessorByValue(t.p);
         h->RemovePredecessorByValue(t.p);
         l->successors->Insert(0);
         (*l->successors)[0] = h;
         h->AddPredecessor(l);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Make(c.shape);
    if (c.change != nullptr) c.change(*this);
    const int breaks = loop->breakCount;
    EXPECT_FALSE(Convert());
    EXPECT_EQ(loop->breakCount, breaks);
    EXPECT_NE(Headers("IF_HEADER"), 0);
  }
}

// A REP loop left by a break at the top of its body converts only while its
// own count stays above the trip count.
TEST_F(WhileToFor, RepeatLoopsWithTheTranslatorsCounts) {
  struct Case {
    int count;
    float bound;
    bool converted;
  };
  const Case cases[] = {{65535, 4, true}, {255, 4, true}, {255, 255, false}, {255, 300, false}, {254, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    TearDown();
    SetUp();
    Shape s;
    s.rep = true;
    s.repCount = c.count;
    s.bound = c.bound;
    Make(s);
    // The REP loop's constant as the translator writes it: a literal.
    IRInst* k = LitI(c.count);
    loop->loopInst->GetOperand(1)->parm = k;
    ++k->useCount;
    EXPECT_EQ(Convert(), c.converted);
    if (c.converted) {
      EXPECT_EQ(LoopCount(), static_cast<int>(c.bound));
    }
  }
}

TEST_F(WhileToFor, ACounterReadAfterTheLoopKeepsItsPhi) {
  Shape s;
  s.readAfterLoop = true;
  Make(s);
  ASSERT_TRUE(Convert());
  EXPECT_TRUE(Alive(phi));
  EXPECT_TRUE(Alive(inc));
  EXPECT_EQ(after->GetParm(1), phi);
}

// The exit test's set first reads the difference counter - bound, which
// the body reads as well; folding the set to read the counter gives the
// counter a reader that the count taken before did not see. Each trip's
// copy of the difference still reads the counter, so the counter and its
// increment stay.
TEST_F(WhileToFor, ACounterReadThroughTheTestsDifferenceKeepsItsPhi) {
  Shape s;
  s.bound = 3;
  s.bodyWork = 0;
  s.difference = true;
  Make(s);
  ASSERT_EQ(phi->NumUses(cfg), 2);
  ASSERT_TRUE(Convert());
  EXPECT_EQ(LoopCount(), 3);
  EXPECT_TRUE(Alive(phi));
  EXPECT_TRUE(Alive(inc));
  EXPECT_EQ(phi->GetParm(2), inc);
  IRInst* copy = differenceReader->GetParm(1);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(Alive(copy));
  EXPECT_EQ(copy->GetParm(1), phi);
}

TEST_F(WhileToFor, PInstructionsAreDoubledForTheExitPath) {
  Shape s;
  s.readAfterLoop = false;
  Make(s);
  // The set is also read in the body, so its copy stays in p and the original
  // moves to the exit path.
  IRInst* reader = Ssa(O::IrMovFloat, set, nullptr, exitTest->thenBlock);
  reader->flags |= kInstRoot;
  Block* o = SuccessorAt(loop, 1);
  ASSERT_TRUE(Convert());
  IRInst* copy = reader->GetParm(1);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, set);
  EXPECT_EQ(copy->opInfo->opcode, static_cast<uint32_t>(O::IrSetGEFloat));
  EXPECT_EQ(copy->block, p);
  EXPECT_NE(set->block, p);
  (void)o;
}

TEST_F(WhileToFor, RefusedCandidatesKeepTheirLoop) {
  // A bound in a register is never converted, with or without the option
  // that admits named bounds.
  for (bool named : {false, true}) {
    SCOPED_TRACE(named);
    TearDown();
    SetUp();
    if (named) {
      compiler->SetOptFlag(170);
    } else {
      compiler->ResetOptFlag(170);
    }
    Make({});
    // The bound's literal loses its channel: the bound is symbolic.
    IRInst* b = set->GetParm(2);
    SetDefinedChannels(b, 0);
    EXPECT_FALSE(Convert());
    EXPECT_EQ(loop->whileForm, 1);
    EXPECT_EQ(loop->breakCount, 1);
  }
  // No register for the loop constant.
  TearDown();
  SetUp();
  Make({});
  struct NoKI : cfgtest::NumberingTarget {
    using NumberingTarget::NumberingTarget;
    int NextPhysKonstRegNum(OpTables::RegType type, unsigned kind, int current, bool mayFail, named_value* named,
                            Compiler* c) override {
      if (type == OpTables::kRegKI) return -1;
      return NumberingTarget::NextPhysKonstRegNum(type, kind, current, mayFail, named, c);
    }
  };
  alignas(NoKI) unsigned char storage[sizeof(NoKI)];
  HwLimits* saved = compiler->target;
  auto* t = new (storage) NoKI(compiler, saved);
  compiler->target = t;
  EXPECT_FALSE(Convert());
  compiler->target = saved;
  t->~NoKI();
  EXPECT_EQ(loop->whileForm, 1);
}

// The post-loop footer loses the break edge: a phi takes the value that came
// over it on the edge from the exit path, and with one value left it becomes
// a move of that value, unless it stands for memory or the local data share.
TEST_F(WhileToFor, PostLoopPhisTakeTheBreakValue) {
  for (uint32_t type : {static_cast<uint32_t>(OpTables::kRegR), static_cast<uint32_t>(OpTables::kRegMEM),
                        static_cast<uint32_t>(OpTables::kRegLDS)}) {
    SCOPED_TRACE(type);
    TearDown();
    SetUp();
    Make({});
    Block* pl = loop->postLoopFooter;
    Block* o = SuccessorAt(loop, 1);
    ASSERT_EQ(pl->NumPredecessors(), 2u);
    const int fromBreak = pl->GetPredecessor(0)->IsBreak() ? 1 : 2;
    IRInst* ph = New(O::IrPhi);
    ph->numOutputs = 1;
    ph->numInputs = 2;
    ph->operands[0].regType = type;
    ph->operands[0].regNum = static_cast<int32_t>(ph->id);
    ph->operands[0].swizzle = ScalarMask[0];
    ph->GetOperand(fromBreak)->parm = set;  // what p computed when the loop ended
    ph->GetOperand(3 - fromBreak)->parm = s0;
    ++set->useCount;
    ++s0->useCount;
    pl->InsertAfterPhis(*ph);
    cfg->AddToRootSet(ph);
    ph->flags |= kInstInvariant;
    ASSERT_TRUE(Convert());
    ASSERT_TRUE(Alive(ph));
    EXPECT_EQ(ph->numInputs, 1);
    EXPECT_EQ(ph->GetParm(1), set);
    EXPECT_EQ(set->block, o);  // the original moved to the exit path
    const bool memory = type != static_cast<uint32_t>(OpTables::kRegR);
    EXPECT_EQ(ph->opInfo->opcode, static_cast<uint32_t>(memory ? O::IrPhi : O::IrMovFloat));
    if (!memory) {
      // A move issues and may be spilled like any other; bit 13 stays.
      EXPECT_EQ(ph->flags & (kInstNoIssueSlot | kInstNoSpill), 0u);
      EXPECT_NE(ph->flags & kInstInvariant, 0u);
    }
    EXPECT_EQ(pl->NumPredecessors(), 1u);
  }
}

// A LOOP loop keeps its kind and index: the new constant carries the old
// start and step, and without them an index-addressed body is refused.
TEST_F(WhileToFor, LoopLoopsKeepTheirIndex) {
  for (bool withStartAndStep : {true, false}) {
    SCOPED_TRACE(withStartAndStep);
    TearDown();
    SetUp();
    Shape s;
    s.rep = true;
    Make(s);
    loop->repeat = 0;
    loop->usesLoopIndex = 1;
    IRInst* k = New(O::IrMovFloat);
    if (withStartAndStep) {
      k->SetConstArg(cfg, 1, 65535, 7, 3, 0);
    } else {
      k->SetConstArg(cfg, 1, 65535, 65535, 65535, 65535);
    }
    IRInst* old = k->GetParm(1);
    loop->loopInst->GetOperand(1)->parm = old;
    ++old->useCount;
    // Past the unroll test: only the constant's channels decide.
    loop->flags |= 1u << 21;
    ASSERT_EQ(Convert(), withStartAndStep);
    if (!withStartAndStep) continue;
    IRInst* n = loop->loopInst->GetParm(1);
    EXPECT_EQ(loop->repeat, 0);
    EXPECT_EQ(DefinedChannels(n) & 0x7u, 0x7u);
    EXPECT_EQ(GetKonst(n, 0), (Konst{kKonstInt, 4}));
    EXPECT_EQ(GetKonst(n, 1), (Konst{kKonstInt, 7}));
    EXPECT_EQ(GetKonst(n, 2), (Konst{kKonstInt, 3}));
  }
}

}  // namespace
}  // namespace cfgopt
