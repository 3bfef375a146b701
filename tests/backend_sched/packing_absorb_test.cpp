// Move absorption: an add and a move of the same source into other channels
// of its register become one add, read through a select that supplies 0.0
// in the move's channels; the exports see the same values before and after.
#include "backend/opt/ssa/parallel_adds.h"
#include "tests/backend_sched/packing_fixture.h"

namespace {

using namespace packtest;

constexpr uint32_t kXY = 0x01010000u, kXYZ = 0x01000000u;

struct PackingMoveAbsorption : PackingFixture {
  IRInst* s = nullptr;
  IRInst* c = nullptr;
  void Values(float base) {
    s = Lit(body, base, -base, 0.5f * base, -0.0f);
    c = Lit(body, 10.0f, -0.0f, 30.0f, 40.0f);
  }
  IRInst* Move(uint32_t mask, IRInst* from) { return Alu(O::IrMovFloat, mask, {{from, kIdent}}); }
  bool Absorb(IRInst* i) {
    bool ok = false;
    EXPECT_FALSE(Run([&] { ok = PWUsageOk(i, cfg); }).jumped);
    return ok;
  }
};

// The three ways the move can stand in the partial-write chain: the add's
// partial-write input (with or without one of its own) and the add's only
// reader taking it as partial-write input.
TEST_F(PackingMoveAbsorption, TheAddTakesTheMoveOver) {
  enum Shape { kMoveIsInput, kMoveHasInput, kMoveReadsAdd };
  for (Shape shape : {kMoveIsInput, kMoveHasInput, kMoveReadsAdd}) {
    for (float base : {1.0f, -3.0f}) {
      SetUp();
      Values(base);
      IRInst* q = nullptr;
      IRInst* m = nullptr;
      IRInst* i = nullptr;
      IRInst* e = nullptr;
      if (shape == kMoveReadsAdd) {
        i = Add(kX, s, kIdent, c, kIdent);
        m = Move(kY, s);
        PW(m, i);
        e = Export(body, m, kIdent, kXY);
      } else {
        if (shape == kMoveHasInput) q = Move(kZ, c);
        m = Move(kY, s);
        if (q != nullptr) PW(m, q);
        i = Add(kX, s, kIdent, c, kIdent);
        PW(i, m);
        e = Export(body, i, kIdent, q != nullptr ? kXYZ : kXY);
      }
      Prepare();
      const irinterp::Outcome before = Interpret();
      EXPECT_TRUE(Absorb(i)) << shape;
      EXPECT_EQ(Differ(before, Interpret()), "") << shape;
      EXPECT_EQ(Mask(i), kXY) << shape;
      IRInst* mix = i->GetParm(2);
      ASSERT_NE(mix, nullptr);
      EXPECT_EQ(mix->opInfo->opcode, static_cast<uint32_t>(O::IrMix)) << shape;
      EXPECT_EQ(mix->GetParm(1), c) << shape;
      EXPECT_EQ(Sw(mix, 1), 0x04040400u) << shape;  // c.x in x, 0.0 in y
      EXPECT_EQ(Sw(mix, 2) & 0xFFu, 0x04u) << shape;
      EXPECT_NE(Sw(mix, 2) & 0xFF00u, 0x0400u) << shape;
      EXPECT_EQ(Sw(i, 1) & 0xFFFFu, 0x0100u) << shape;
      EXPECT_EQ(Sw(i, 2) & 0xFFFFu, 0x0100u) << shape;
      EXPECT_EQ(e->GetParm(1), i) << shape;
      EXPECT_FALSE(Alive(m)) << shape;
      if (shape == kMoveHasInput) {
        ASSERT_EQ(GetPartialWriteInput(i), q);
        EXPECT_EQ(Sw(i, i->numInputs), 0x04020404u);
      } else {
        EXPECT_EQ(GetPartialWriteInput(i), nullptr) << shape;
      }
      EXPECT_EQ(CheckUseLists(), "") << shape;
    }
  }
}

TEST_F(PackingMoveAbsorption, AMoveReadElsewhereSurvives) {
  Values(2.0f);
  IRInst* m = Move(kY, s);
  IRInst* i = Add(kX, s, kIdent, c, kIdent);
  PW(i, m);
  IRInst* e = Export(body, i, kIdent, kXY);
  IRInst* other = Export(body, m, 0x01010101u);
  Prepare();
  const irinterp::Outcome before = Interpret();
  EXPECT_TRUE(Absorb(i));
  EXPECT_EQ(Differ(before, Interpret()), "");
  EXPECT_TRUE(Alive(m));
  EXPECT_EQ(other->GetParm(1), m);
  EXPECT_EQ(e->GetParm(1), i);
  const std::vector<IRInst*> uses = Uses(m);
  EXPECT_EQ(std::count(uses.begin(), uses.end(), i), 0);
  EXPECT_EQ(CheckUseLists(), "");
}

// A move sharing a written channel with the add, or forcing a channel to a
// constant (which the add would not write), is refused with nothing changed.
TEST_F(PackingMoveAbsorption, OverlappingOrForcedMovesAreRefused) {
  struct Case {
    const char* name;
    uint32_t moveMask;
  } cases[] = {
      {"move writes x too", kXY},
      {"move forces z to 0.0", 0x01020001u},
      {"move forces z to 1.0", 0x01030001u},
  };
  for (const Case& k : cases) {
    SetUp();
    Values(1.0f);
    IRInst* m = Move(k.moveMask, s);
    IRInst* i = Add(kX, s, kIdent, c, kIdent);
    PW(i, m);
    Export(body, i, kIdent, kXY);
    Edge(entry, body);
    Edge(body, exit);
    const uint32_t mask = Mask(i);
    const size_t count = Insts(body).size();
    EXPECT_FALSE(Absorb(i)) << k.name;
    EXPECT_EQ(Mask(i), mask) << k.name;
    EXPECT_EQ(i->GetParm(2), c) << k.name;
    EXPECT_EQ(GetPartialWriteInput(i), m) << k.name;
    EXPECT_EQ(Insts(body).size(), count) << k.name;
  }
}

}  // namespace
