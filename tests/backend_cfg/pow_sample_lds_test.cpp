// Recognition of a one-channel power with a constant of unknown value, the
// level-zero sample, and the combining of two local-data-share writes, on
// hand-built IR.
#include <gtest/gtest.h>

#include "backend/ir/inst_queries.h"
#include "backend/opcodes/opcode_classes.h"
#include "tests/backend_cfg/capable_target.h"

namespace {

namespace O = OpTables;
using cfgtest::RewriteFixture;
using cfgtest::WithCapableTarget;

// Hand-wires small instruction graphs and passes them to one rewrite or recogniser at a time. In
// the destination masks used here 0 writes a channel and 1 leaves it alone; in source swizzles 0
// to 3 pick a channel and 4 picks none.
struct PowSampleLdsTest : WithCapableTarget<RewriteFixture> {
  void SetUp() override {
    WithCapableTarget<RewriteFixture>::SetUp();
    target = Capable();
    compiler->SetOptFlag(135);
    // A fatal failure in SetUp keeps the test body from running, so no test gives a verdict with
    // this flag off.
    ASSERT_TRUE(compiler->OptFlagIsOn(135));
  }

  // ---- powers ----
  // A uniform constant: a constant load of a constant register whose values
  // the compiler does not know.
  IRInst* Uniform() {
    // No value and no defined channel is attached to the load. That is what separates it from the
    // literals ConstF makes, whose value the compiler can read.
    IRInst* l = New(O::IrLoadConst);
    l->operands[0].regType = O::kRegC;
    entry->Append(*l);
    return l;
  }
  // The opcode is a parameter so that a case can put something other than a logarithm in the same
  // wiring. With a null source, input 1 is left unset.
  IRInst* Log(O::Op op, SwizzleOrMaskInfo mask, IRInst* of) {
    IRInst* l = Place(op);
    l->operands[0].swizzle = mask;
    l->operands[0].regType = O::kRegR;
    if (of != nullptr) l->SetParm(1, of, true, compiler);
    return l;
  }
  // exp(k.c x log.logChannel) writing channel c of the exponential.
  IRInst* Exp(IRInst* k, IRInst* log, int logChannel, int c = 0) {
    // The constant is source 1 and the logarithm source 2. With logChannel 1 and c 0 the product
    // is k.x times log.y, and the exponential reads it in x and writes x.
    IRInst* m = Op2(O::IrMulFloat, k, log);
    m->operands[0].regType = O::kRegR;
    m->operands[1].swizzle = ScalarSwizzle[c];
    m->operands[2].swizzle = ScalarSwizzle[logChannel];
    IRInst* e = Place(O::IrExp);
    e->operands[0].swizzle = ScalarMask[c];
    e->SetParm(1, m, true, compiler);
    e->operands[1].swizzle = ScalarSwizzle[c];
    return e;
  }
  // The pointers start null so that a refusal can be checked to have left nothing in them.
  struct Pow {
    bool found = false;
    IRInst* log = nullptr;
    IRInst* x = nullptr;
    IRInst* k = nullptr;
  };
  Pow Recognise(IRInst* e) {
    Pow p;
    // The recogniser is a member of the exponential's opcode class, so the cast is right only
    // because the lookup asks for IrExp.
    p.found = static_cast<IrExp*>(compiler->Lookup(O::IrExp))->OneChannelPowUnknownConst(e, &p.log, &p.x, &p.k, compiler);
    return p;
  }

  // ---- samples ----
  IRInst* MoveOf(float f, SwizzleOrMaskInfo mask) {
    // A mask of 0u writes all four channels with f. A narrower mask leaves the others to whatever
    // the caller links with SetPWInput.
    IRInst* m = Place(O::IrMovFloat);
    m->operands[0].swizzle = mask;
    ConstF(m, 1, f);
    return m;
  }
  IRInst* Sample(O::Op op, IRInst* coord) {
    IRInst* t = Place(op);
    t->SetParm(1, coord, true, compiler);
    return t;
  }
  // The lookup goes by the opcode the sample has at the moment of the call. A successful rewrite
  // changes that opcode, so a second call on the same sample would go to another opcode's object.
  bool LevelZero(IRInst* t) { return compiler->Lookup(static_cast<O::Op>(OpOf(t)))->ReWriteSampleLToSampleLZ(t, compiler); }

  // ---- local data share ----
  // A write of value at the address (a literal or an instruction) after the
  // write before it on the memory chain.
  IRInst* Write(IRInst* address, int literal, IRInst* value, IRInst* before) {
    // A non-null address wins and the literal is then ignored; tests pass 0 for it. Input 1 is the
    // address and input 2 the value.
    IRInst* w = Place(O::IrLDSWrite);
    if (address != nullptr) {
      w->SetParm(1, address, true, compiler);
    } else {
      ConstI(w, 1, literal);
    }
    w->SetParm(2, value, true, compiler);
    w->SetPWInput(before, true, compiler);
    return w;
  }
  // Each call makes a new add, even for the same base and offset. Two addresses are therefore
  // related only through the shared instruction in source 1.
  IRInst* BasePlus(IRInst* base, int k) {
    IRInst* a = Place(O::IrAddInt);
    a->SetParm(1, base, true, compiler);
    ConstI(a, 2, k);
    return a;
  }
  // If the rewrite ends the compile, Run reports the jump, the expectation fails and r is still
  // false.
  bool Combine(IRInst* w) {
    bool r = false;
    EXPECT_FALSE(Run([&] { r = compiler->Lookup(O::IrLDSWrite)->RewriteCombineLDSWrite(nullptr, 0, w, compiler); }).jumped);
    return r;
  }
  // The integer address literal source k reads in x; -1 when none.
  static int64_t Address(const IRInst* i, int k) {
    // Only channel x is read. The addresses in these tests are not negative, so -1 is free to mean
    // that the source is no literal.
    uint32_t bits = 0;
    return ReadsConstant(i, k, 0, &bits) ? static_cast<int32_t>(bits) : -1;
  }

  // Set in SetUp. Tests change its ieee switch and its supported table to steer what the rewrites
  // may do.
  cfgtest::CapableTarget* target = nullptr;
};

// Checks the three outputs against the graph: the logarithm itself, the logarithm's own input, and
// the constant load.
TEST_F(PowSampleLdsTest, PowerWithAUniformExponentIsRecognised) {
  IRInst* v = Leaf();
  IRInst* u = Uniform();
  IRInst* log = Log(O::IrLogClamp, ScalarMask[0], v);
  Pow p = Recognise(Exp(u, log, 0));
  ASSERT_TRUE(p.found);
  EXPECT_EQ(p.log, log);
  EXPECT_EQ(p.x, v);
  EXPECT_EQ(p.k, u);
  // The constant may stand in either source of the multiply; the exponential
  // may write another channel.
  IRInst* m = Op2(O::IrMulFloat, log, u);
  m->operands[0].regType = O::kRegR;
  m->operands[1].swizzle = ScalarSwizzle[0];
  // The product's z is log.x times u.z, so the channel read from the logarithm differs from the
  // one read from the constant.
  m->operands[2].swizzle = ScalarSwizzle[2];
  IRInst* e = Place(O::IrExp);
  e->operands[0].swizzle = ScalarMask[2];
  e->SetParm(1, m, true, compiler);
  // Only the place of the written channel, z, names a source channel; the 4s elsewhere must not
  // stop the match.
  e->operands[1].swizzle = SwizzleOrMaskInfo(4, 4, 2, 4);
  p = Recognise(e);
  ASSERT_TRUE(p.found);
  EXPECT_EQ(p.k, u);
  EXPECT_EQ(p.log, log);
}

TEST_F(PowSampleLdsTest, PowerIsNotRecognised) {
  struct Case {
    const char* what;
    // Only lambdas without captures convert to this pointer type, so the fixture is handed in and
    // the exponential comes back through the reference.
    void (*build)(PowSampleLdsTest*, IRInst*& e);
  } cases[] = {
      {"literal exponent 2.0",
       [](PowSampleLdsTest* t, IRInst*& e) {
         IRInst* log = t->Log(O::IrLogClamp, ScalarMask[0], t->Leaf());
         // The logarithm fills both sources just to build the multiply; ConstF then turns source 1
         // into the literal 2.0. The exponent is now a known value, which this recogniser leaves
         // alone.
         IRInst* m = t->Op2(O::IrMulFloat, log, log);
         m->operands[0].regType = O::kRegR;
         t->ConstF(m, 1, 2.0f);
         e = t->Place(O::IrExp);
         e->operands[0].swizzle = ScalarMask[0];
         e->SetParm(1, m, true, t->compiler);
         e->operands[1].swizzle = ScalarSwizzle[0];
       }},
      {"exponential writes two channels",
       [](PowSampleLdsTest* t, IRInst*& e) {
         e = t->Exp(t->Uniform(), t->Log(O::IrLogClamp, ScalarMask[0], t->Leaf()), 0);
         // The mask now writes x and y, while the product still carries a power for one channel.
         e->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
       }},
      {"negated product",
       [](PowSampleLdsTest* t, IRInst*& e) {
         e = t->Exp(t->Uniform(), t->Log(O::IrLogClamp, ScalarMask[0], t->Leaf()), 0);
         // The negation sits on the exponential's read of the product, giving exp(-(k x log)),
         // which is not the plain power.
         e->operands[1].flags |= kOperandNegate;
       }},
      {"product with a shift",
       [](PowSampleLdsTest* t, IRInst*& e) {
         e = t->Exp(t->Uniform(), t->Log(O::IrLogClamp, ScalarMask[0], t->Leaf()), 0);
         // Input 1 of the exponential is the multiply, so the shift applies to the product before
         // the exponential reads it.
         e->GetParm(1)->resultShift = 1;
       }},
      {"product forces a channel",
       [](PowSampleLdsTest* t, IRInst*& e) {
         e = t->Exp(t->Uniform(), t->Log(O::IrLogClamp, ScalarMask[0], t->Leaf()), 0);
         // x is still written normally; the 2 in the place of y is the forced channel, and it
         // alone is enough for a refusal.
         e->GetParm(1)->operands[0].swizzle = SwizzleOrMaskInfo(0, 2, 1, 1);
       }},
      {"negated logarithm input",
       [](PowSampleLdsTest* t, IRInst*& e) {
         IRInst* log = t->Log(O::IrLogClamp, ScalarMask[0], t->Leaf());
         // The logarithm would be of -x, so handing back x as the base would lose the sign.
         log->operands[1].flags |= kOperandNegate;
         e = t->Exp(t->Uniform(), log, 0);
       }},
      {"no logarithm",
       [](PowSampleLdsTest* t, IRInst*& e) { e = t->Exp(t->Uniform(), t->Log(O::IrRecipClamp, ScalarMask[0], t->Leaf()), 0); }},
      // A four-channel log read through y: only a chain of partial writes
      // could hold a log of y alone, and there is none.
      {"four-channel log read through y",
       [](PowSampleLdsTest* t, IRInst*& e) { e = t->Exp(t->Uniform(), t->Log(O::IrLogClamp, SwizzleOrMaskInfo(0u), t->Leaf()), 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* e = nullptr;
    c.build(this, e);
    Pow p = Recognise(e);
    EXPECT_FALSE(p.found);
    // A refusal must not leave a partly filled result, even where a logarithm or a constant was
    // present in the graph.
    EXPECT_EQ(p.log, nullptr);
    EXPECT_EQ(p.x, nullptr);
    EXPECT_EQ(p.k, nullptr);
  }
}

TEST_F(PowSampleLdsTest, LogOfTheChannelIsFoundAlongItsPartialWrites) {
  // log_y writes y; log_x writes x of the same register on top of it.
  IRInst* vy = Leaf();
  IRInst* logY = Log(O::IrLogClamp, ScalarMask[1], vy);
  IRInst* logX = Log(O::IrLogClamp, ScalarMask[0], Leaf());
  logX->SetPWInput(logY, true, compiler);
  // The product reads y of logX, which writes only x. The y value therefore comes from logY
  // through the partial-write input, and logY and its source are what must be reported.
  Pow p = Recognise(Exp(Uniform(), logX, 1));
  ASSERT_TRUE(p.found);
  EXPECT_EQ(p.log, logY);
  EXPECT_EQ(p.x, vy);
  // Asked for no particular channel, a log writing several qualifies.
  IRInst* wide = Log(O::IrLogClamp, SwizzleOrMaskInfo(0, 0, 1, 1), Leaf());
  IRInst* found = wide;
  EXPECT_TRUE(CheckForQualifyingLog(&found, 255, compiler));
  EXPECT_EQ(found, wide);
  // logY writes y alone, so the same request that accepted the two-channel logarithm refuses it.
  // The variable is set again because the call receives its address and can replace the
  // instruction.
  found = logY;
  EXPECT_FALSE(CheckForQualifyingLog(&found, 255, compiler));
  // The address passed is valid but the instruction behind it is null, which gives false.
  IRInst* none = nullptr;
  EXPECT_FALSE(CheckForQualifyingLog(&none, 0, compiler));
}

TEST_F(PowSampleLdsTest, IeeeLogQualifiesOnlyWithoutIeeeMath) {
  for (bool ieee : {false, true}) {
    target->ieee = ieee;
    // Confirms that the compiler takes its answer from the target switch; otherwise both rounds
    // would test the same mode.
    ASSERT_EQ(compiler->DoIEEEFloatMath(), ieee);
    IRInst* log = Log(O::IrLogIEEE, ScalarMask[0], Leaf());
    IRInst* found = log;
    EXPECT_EQ(CheckForQualifyingLog(&found, 0, compiler), !ieee) << ieee;
    // The clamped logarithm is the control: it qualifies in both modes, so the change above is
    // down to the opcode.
    IRInst* clamped = Log(O::IrLogClamp, ScalarMask[0], Leaf());
    found = clamped;
    EXPECT_TRUE(CheckForQualifyingLog(&found, 0, compiler)) << ieee;
  }
}

TEST_F(PowSampleLdsTest, CopyOfAPresubtractStandsAfterIt) {
  IRInst* a = Leaf();
  IRInst* b = Leaf();
  IRInst* p = Op2(O::IrPresubSub, a, b);
  // Placed behind the presubtract so that the test can tell an insertion directly after it from
  // one at the end of the block.
  IRInst* after = Leaf();
  IRInst* copy = nullptr;
  ASSERT_FALSE(Run([&] { copy = CloneAndInsertPresub(p, compiler); }).jumped);
  EXPECT_EQ(OpOf(copy), static_cast<uint32_t>(O::IrPresubSub));
  EXPECT_EQ(p->next, copy);
  EXPECT_EQ(copy->next, after);
  // The copy is given a register number equal to its own id.
  EXPECT_EQ(copy->operands[0].regNum, static_cast<int32_t>(copy->id));
  // The count is already 1 although no instruction built here reads the copy.
  EXPECT_EQ(Uses(copy), 1);
  EXPECT_EQ(copy->GetParm(1), a);
  EXPECT_EQ(copy->GetParm(2), b);
  // One use from the original and one from the copy, so the copy has to count its reads of both
  // sources.
  EXPECT_EQ(Uses(a), 2);
  EXPECT_EQ(Uses(b), 2);
}

TEST_F(PowSampleLdsTest, SampleAtLevelZeroBecomesTheLevelZeroSample) {
  // The level-zero form of each sample with a level.
  const struct {
    O::Op op, zero;
  } forms[] = {
      {O::IrSampleL, O::IrSampleLZ},           {O::IrFetchTextureLOD, O::IrSampleLZ},
      {O::IrSampleCL, O::IrSampleCLZ},         {O::IrSample_L_CA, O::IrSample_LZ_CA},
      {O::IrSampleCL_CA, O::IrSampleCLZCA},    {O::IrSample_L_EXT, O::IrSample_LZ_EXT},
      {O::IrSampleCL_EXT, O::IrSampleCLZ_EXT},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.op);
    IRInst* coord = MoveOf(0.0f, SwizzleOrMaskInfo(0u));
    IRInst* t = Sample(f.op, coord);
    t->operands[1].swizzle = SwizzleOrMaskInfo(0, 1, 2, 3);
    EXPECT_FALSE(LevelZero(t));  // the target has no level-zero opcode yet
    target->supported[f.zero] = true;
    ASSERT_TRUE(LevelZero(t));
    EXPECT_EQ(OpOf(t), static_cast<uint32_t>(f.zero));
    // The last place held the level. It turns from 3 into 4, so w is no longer read, while the
    // other three places and the coordinate instruction stay as they were.
    EXPECT_EQ(t->operands[1].swizzle, SwizzleOrMaskInfo(0, 1, 2, 4));
    EXPECT_EQ(t->GetParm(1), coord);
    // Two of the forms share IrSampleLZ. If the entry stayed on, the next form's check for a
    // refusal without the opcode would fail.
    target->supported[f.zero] = false;
  }
}

TEST_F(PowSampleLdsTest, LevelIsTracedThroughPartialWritesAndRemovedMoves) {
  // With the opcode available, a refusal below can come only from what is known about the level.
  target->supported[O::IrSampleLZ] = true;
  struct Case {
    const char* what;
    IRInst* (*coord)(PowSampleLdsTest*);
    bool converts;
  } cases[] = {
      {"move of 0.5", [](PowSampleLdsTest* t) { return t->MoveOf(0.5f, SwizzleOrMaskInfo(0u)); }, false},
      {"-0.0 three writes back",
       [](PowSampleLdsTest* t) {
         // The sample reads the z write, whose chain runs through y and x back to this write of w.
         // The 7.0s must not be taken for the level, and -0.0 counts as zero.
         IRInst* w = t->MoveOf(-0.0f, ScalarMask[3]);
         for (int c = 0; c < 3; ++c) {
           IRInst* next = t->MoveOf(7.0f, ScalarMask[c]);
           next->SetPWInput(w, true, t->compiler);
           w = next;
         }
         return w;
       },
       true},
      {"w not written, no earlier value",
       [](PowSampleLdsTest* t) { return t->MoveOf(0.0f, SwizzleOrMaskInfo(0, 0, 0, 1)); }, false},
      // A forced 1.0 in w hides the 0.0 written before it.
      {"w forced to 1.0 over 0.0",
       [](PowSampleLdsTest* t) {
         IRInst* zero = t->MoveOf(0.0f, SwizzleOrMaskInfo(0u));
         IRInst* over = t->MoveOf(3.0f, SwizzleOrMaskInfo(0, 0, 0, 3));
         over->SetPWInput(zero, true, t->compiler);
         return over;
       },
       false},
      // A removed move is looked through to what it copied: w of the move
      // is z of a move of 0.0.
      {"removed move of a move of 0.0",
       [](PowSampleLdsTest* t) {
         IRInst* zero = t->MoveOf(0.0f, SwizzleOrMaskInfo(0u));
         IRInst* copy = t->Place(O::IrMovFloat);
         copy->SetParm(1, zero, true, t->compiler);
         // The 2 in the last place makes w of the copy read z of the source, so the trace has to
         // change channel as it steps through the move.
         copy->operands[1].swizzle = SwizzleOrMaskInfo(0, 1, 2, 2);
         copy->flags &= ~kInstAlive;
         return copy;
       },
       true},
      {"live move of a move of 0.0",
       [](PowSampleLdsTest* t) {
         // The level would be 0.0 here too, but a move that is still alive is not looked through.
         IRInst* copy = t->Place(O::IrMovFloat);
         copy->SetParm(1, t->MoveOf(0.0f, SwizzleOrMaskInfo(0u)), true, t->compiler);
         return copy;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* coord = c.coord(this);
    IRInst* t = Sample(O::IrSampleL, coord);
    // A full copy of the record, so that a refusal can be shown to have changed nothing in the
    // sample.
    const IRInstRecord before = *t;
    ASSERT_EQ(LevelZero(t), c.converts);
    if (!c.converts) {
      ExpectSameRecord(*t, before, "sample");
      continue;
    }
    EXPECT_EQ(OpOf(t), static_cast<uint32_t>(O::IrSampleLZ));
    EXPECT_EQ(t->operands[1].swizzle[3], 4);
  }
}

TEST_F(PowSampleLdsTest, KnownWritesOneWordApartBecomeOneRelativeWrite) {
  // The offset is counted in words of four bytes. 16 and 268 are 252 bytes or 63 words apart and
  // combine; 16 and 300 are 284 bytes or 71 words apart and do not.
  struct Case {
    int earlier, later;
    bool combines;
  } cases[] = {
      {16, 20, true},
      {20, 16, true},
      {16, 300, false},
      {16, 16 + 252, true},
      // The same address or one between words would put a value where it
      // does not belong.
      {16, 16, false},
      {16, 18, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.earlier) + " then " + std::to_string(c.later));
    IRInst* chain = Leaf();
    IRInst* v1 = Leaf();
    IRInst* v2 = Leaf();
    IRInst* p = Write(nullptr, c.earlier, v1, chain);
    IRInst* w = Write(nullptr, c.later, v2, p);
    const IRInstRecord before = *w;
    ASSERT_EQ(Combine(w), c.combines);
    if (!c.combines) {
      ExpectSameRecord(*w, before, "write");
      EXPECT_TRUE(Alive(p));
      continue;
    }
    // The value at the lower address first.
    const bool laterFirst = c.later < c.earlier;
    EXPECT_EQ(OpOf(w), static_cast<uint32_t>(O::IrLDSWriteRel));
    // For 20 then 16 the later write has the lower address, so the result starts at 16 with v2
    // first and v1 second. For 16 then 20 it starts at 16 with v1 first.
    EXPECT_EQ(Address(w, 1), laterFirst ? c.later : c.earlier);
    EXPECT_EQ(w->GetParm(2), laterFirst ? v2 : v1);
    EXPECT_EQ(w->GetParm(3), laterFirst ? v1 : v2);
    // The address, the two values and the earlier memory state. The last is what the removed write
    // stood on, so the memory chain skips that write without losing what came before it.
    EXPECT_EQ(w->numInputs, 4);
    EXPECT_EQ(w->GetParm(4), chain);
    EXPECT_NE(w->flags & kInstPartialWrite, 0u);
    const int distance = c.later > c.earlier ? c.later - c.earlier : c.earlier - c.later;
    // The offset is a positive distance whichever write came first: 16 and 20 give 4 / 4 = 1 in
    // both orders.
    EXPECT_EQ(LdsRelativeOffset(w), static_cast<uint32_t>(distance / 4));
    EXPECT_FALSE(Alive(p));
    ExpectUsesMatchReaders({p});
  }
}

TEST_F(PowSampleLdsTest, WritesFromOneBaseCombineAtTheLowerOffset) {
  // base + 4 then base + 8: one write at base + 4, the later value second.
  IRInst* base = Leaf();
  IRInst* plus4 = BasePlus(base, 4);
  IRInst* plus8 = BasePlus(base, 8);
  IRInst* v1 = Leaf();
  IRInst* v2 = Leaf();
  IRInst* p = Write(plus4, 0, v1, Leaf());
  IRInst* w = Write(plus8, 0, v2, p);
  ASSERT_TRUE(Combine(w));
  // The address of the earlier write is reused as it stands, since base + 4 is the lower of the
  // two. The offset is (8 - 4) / 4 = 1.
  EXPECT_EQ(w->GetParm(1), plus4);
  EXPECT_EQ(w->GetParm(2), v1);
  EXPECT_EQ(w->GetParm(3), v2);
  EXPECT_EQ(LdsRelativeOffset(w), 1u);
  ExpectUsesMatchReaders({p});

  // base itself then base + 12: the write at base, 3 words on.
  IRInst* plus12 = BasePlus(base, 12);
  // An address that is the base itself counts as offset 0, so the distance to base + 12 is 12 / 4
  // = 3 words.
  IRInst* q = Write(base, 0, v1, Leaf());
  IRInst* x = Write(plus12, 0, v2, q);
  ASSERT_TRUE(Combine(x));
  EXPECT_EQ(x->GetParm(1), base);
  EXPECT_EQ(LdsRelativeOffset(x), 3u);
  // The first removed write is named again because it belongs to the same graph as the second.
  ExpectUsesMatchReaders({p, q});

  // Two different bases do not combine.
  IRInst* r = Write(BasePlus(Leaf(), 4), 0, v1, Leaf());
  IRInst* y = Write(BasePlus(base, 8), 0, v2, r);
  EXPECT_FALSE(Combine(y));
}

// The addresses 16 and 20 combine in the test of known writes, so the second reader is the reason
// for the refusal. Removing the earlier write would leave the add reading a dead instruction.
TEST_F(PowSampleLdsTest, EarlierWriteWithAnotherReaderIsKept) {
  IRInst* p = Write(nullptr, 16, Leaf(), Leaf());
  IRInst* w = Write(nullptr, 20, Leaf(), p);
  Op2(O::IrAddFloat, p, p);  // something else reads the earlier write
  const IRInstRecord before = *w;
  EXPECT_FALSE(Combine(w));
  ExpectSameRecord(*w, before, "write");
  EXPECT_TRUE(Alive(p));
}

}  // namespace
