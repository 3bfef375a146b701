// The packer on whole graphs: which pairs merge, what the merged instruction
// and its readers look like, the compositions built, the limits of one run,
// and for every merge that the exports receive the same values as before.
#include <algorithm>

#include "tests/backend_sched/packing_fixture.h"

namespace {

using namespace packtest;

constexpr uint32_t kXY = 0x01010000u;
constexpr uint32_t kXXXX = 0x00000000u, kYYYY = 0x01010101u, kZZZZ = 0x02020202u;

int CountOp(const std::vector<IRInst*>& list, O::Op op) {
  return static_cast<int>(std::count_if(list.begin(), list.end(), [op](IRInst* i) { return i->opInfo->opcode == static_cast<uint32_t>(op); }));
}

// Literal inputs of the differential runs (x, y, z, w of two values),
// negative zeros included.
struct Inputs {
  float v[4];
  float w[4];
};
const Inputs kInputs[] = {
    {{1.0f, 2.0f, 3.0f, 4.0f}, {10.0f, 20.0f, 30.0f, 40.0f}},
    {{-0.0f, -1.5f, 0.25f, 1e20f}, {-0.0f, 1.5f, -0.25f, -1e20f}},
    {{7.0f, -7.0f, 0.5f, -0.5f}, {0.0f, -0.0f, 3.0f, 100.0f}},
};

struct PackingRun : PackingFixture {};

// v.x + w.x into x of one register and v.y + w.y into y of another: one add
// writing x and y, the second add's reader reading y; nothing composed.
TEST_F(PackingRun, TwoAddsOfTheSameValuesBecomeOneAddWritingBothChannels) {
  for (const Inputs& in : kInputs) {
    SetUp();
    IRInst* v = Lit(body, in.v[0], in.v[1], in.v[2], in.v[3]);
    IRInst* w = Lit(body, in.w[0], in.w[1], in.w[2], in.w[3]);
    IRInst* a = Add(kX, v, kIdent, w, kIdent);
    IRInst* b = Add(kY, v, kIdent, w, kIdent);
    IRInst* ea = Export(body, a, kXXXX);
    IRInst* eb = Export(body, b, kYYYY);
    Prepare();
    const irinterp::Outcome before = Interpret();
    const size_t count = Insts(body).size();
    ASSERT_FALSE(PackAll().jumped);
    EXPECT_EQ(Differ(before, Interpret()), "");
    EXPECT_TRUE(Alive(a));
    EXPECT_FALSE(Alive(b));
    EXPECT_EQ(Mask(a), kXY);
    EXPECT_EQ(Sw(a, 1) & 0xFFFF, 0x0100u);
    EXPECT_EQ(Sw(a, 2) & 0xFFFF, 0x0100u);
    EXPECT_EQ(ea->GetParm(1), a);
    EXPECT_EQ(eb->GetParm(1), a);
    EXPECT_EQ(Sw(eb, 1), kYYYY);
    EXPECT_EQ(a->walkChannels, RequiredChannels(1, 1, 0, 0));
    EXPECT_EQ(cfg->packedInstCount, 1);
    EXPECT_EQ(Insts(body).size(), count - 1);  // no composition built
    EXPECT_EQ(CheckUseLists(), "");
  }
}

TEST_F(PackingRun, FewerThanTwoPackableInstructionsChangeNothing) {
  IRInst* v = Lit(body, 1, 2, 3, 4);
  IRInst* w = Lit(body, 5, 6, 7, 8);
  IRInst* a = Add(kX, v, kIdent, w, kIdent);
  // A multiply is packable too, but never with an add.
  IRInst* m = Alu(O::IrMulFloat, kY, {{v, kIdent}, {w, kIdent}});
  Export(body, a, kXXXX);
  Export(body, m, kYYYY);
  Prepare();
  const uint32_t ma = Mask(a), mm = Mask(m);
  ASSERT_FALSE(PackAll().jumped);
  EXPECT_TRUE(Alive(a));
  EXPECT_TRUE(Alive(m));
  EXPECT_EQ(Mask(a), ma);
  EXPECT_EQ(Mask(m), mm);
  EXPECT_EQ(cfg->packedInstCount, 0);
}

// a reads X.x and X.y, b reads Y.x at operand 1: the composed value holds
// (X, x), (X, y), (Y, x) in slots 0-2 and is built as two selects and an add
// before the merged instruction; the merged operand reads slots 0 and 1
// where a read x and y and slot 2 where b read x.
TEST_F(PackingRun, DifferentOperandsAreReadThroughOneComposedValue) {
  for (bool xFirst : {true, false}) {
    for (const Inputs& in : kInputs) {
      SetUp();
      IRInst* c = Lit(body, in.w[0], in.w[1], in.w[2], in.w[3]);
      IRInst* first = Lit(body, in.v[0], in.v[1], in.v[2], in.v[3]);
      IRInst* second = Lit(body, in.w[3], in.w[2], in.v[1], in.v[0]);
      IRInst* x = xFirst ? first : second;  // the ids do not decide the slots
      IRInst* y = xFirst ? second : first;
      IRInst* a = Add(kXY, x, kIdent, c, kIdent);
      IRInst* b = Add(kZ, y, 0x04000404u, c, kIdent);  // z := Y.x + c.z
      IRInst* ea = Export(body, a, 0x01000100u);
      IRInst* eb = Export(body, b, kZZZZ);
      Prepare();
      const irinterp::Outcome before = Interpret();
      // One new composition ranks below 0 in a run: merged directly.
      Packer& p = Fresh();
      PackingAttrs rec;
      ASSERT_TRUE(p.TryPacking(a, b, rec));
      EXPECT_FALSE(rec.swapped);
      ASSERT_FALSE(Run([&] { p.Pack(rec); }).jumped);
      EXPECT_EQ(Differ(before, Interpret()), "");
      ASSERT_TRUE(Alive(a));
      EXPECT_FALSE(Alive(b));
      IRInst* r = a->GetParm(1);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->opInfo->opcode, O::IrAddFloat);
      EXPECT_EQ(Mask(r), 0x01000000u);
      EXPECT_EQ(Mask(a), 0x01000000u);  // x, y and b's z
      EXPECT_EQ(Sw(a, 1) & 0xFFFFFF, 0x020100u);
      EXPECT_EQ(a->GetParm(2), c);
      EXPECT_EQ(Sw(a, 2) & 0xFFFFFF, 0x020100u);
      EXPECT_EQ(eb->GetParm(1), a);
      EXPECT_EQ(Sw(eb, 1), kZZZZ);
      EXPECT_EQ(ea->GetParm(1), a);
      // Two selects and the add, in that order, before the merged add.
      std::vector<IRInst*> list = Insts(body);
      auto at = std::find(list.begin(), list.end(), a);
      ASSERT_GE(at - list.begin(), 3);
      EXPECT_EQ(at[-1], r);
      EXPECT_EQ(at[-2]->opInfo->opcode, O::IrMix);
      EXPECT_EQ(at[-3]->opInfo->opcode, O::IrMix);
      EXPECT_EQ(CountOp(list, O::IrMix), 2);
      EXPECT_EQ(CheckUseLists(), "");
    }
  }
}

// Two candidates sharing one composition: once the first is merged the
// composition is built, and the second ranks as if it needed none; merging
// it builds nothing more.
TEST_F(PackingRun, ASharedCompositionIsBuiltOnce) {
  for (const Inputs& in : kInputs) {
    SetUp();
    IRInst* c = Lit(body, in.w[0], in.w[1], in.w[2], in.w[3]);
    IRInst* x = Lit(body, in.v[0], in.v[1], in.v[2], in.v[3]);
    IRInst* y = Lit(body, in.w[3], in.w[2], in.v[1], in.v[0]);
    IRInst* a = Add(kX, x, kIdent, c, kIdent);
    IRInst* b = Add(kY, y, kIdent, c, kIdent);
    IRInst* a2 = Add(kX, x, kIdent, c, 0x04040401u);  // x := X.x + c.y
    IRInst* b2 = Add(kY, y, kIdent, c, 0x04040004u);  // y := Y.y + c.x
    Export(body, a, kXXXX);
    Export(body, b, kYYYY);
    Export(body, a2, kXXXX);
    Export(body, b2, kYYYY);
    Prepare();
    const irinterp::Outcome before = Interpret();
    Packer& p = Fresh();
    PackingAttrs first, second;
    ASSERT_TRUE(p.TryPacking(a, b, first));
    ASSERT_TRUE(p.TryPacking(a2, b2, second));
    ASSERT_EQ(first.compositions.compo[1], second.compositions.compo[1]);
    EXPECT_EQ(first.compositions.compo[1]->count, 2);
    EXPECT_EQ(p.Rank(second), 1000 - 3000 + 500);
    ASSERT_FALSE(Run([&] { p.Pack(first); }).jumped);
    EXPECT_EQ(p.Rank(second), 1000);
    const size_t mixes = static_cast<size_t>(CountOp(Insts(body), O::IrMix));
    ASSERT_FALSE(Run([&] { p.Pack(second); }).jumped);
    EXPECT_EQ(static_cast<size_t>(CountOp(Insts(body), O::IrMix)), mixes);
    EXPECT_EQ(mixes, 2u);
    EXPECT_EQ(a2->GetParm(1), a->GetParm(1));
    EXPECT_EQ(Differ(before, Interpret()), "");
    EXPECT_EQ(cfg->packedInstCount, 2);
    EXPECT_EQ(CheckUseLists(), "");
  }
}

TEST_F(PackingRun, ClampShiftOrNegateMismatchesNeverMerge) {
  struct Case {
    const char* name;
    bool clampSecond;
    int shiftSecond;
    bool negateSecond;
  } cases[] = {
      {"clamp", true, 0, false},
      {"shift", false, 1, false},
      {"negate", false, 0, true},
  };
  for (const Case& k : cases) {
    SetUp();
    IRInst* v = Lit(body, 1, 2, 3, 4);
    IRInst* w = Lit(body, 5, 6, 7, 8);
    IRInst* a = Add(kX, v, kIdent, w, kIdent);
    IRInst* b = Add(kY, v, kIdent, w, kIdent);
    b->clamp = k.clampSecond;
    b->resultShift = k.shiftSecond;
    if (k.negateSecond) b->GetOperand(2)->flags |= kOperandNegate;
    Export(body, a, kXXXX);
    Export(body, b, kYYYY);
    Prepare();
    Packer& p = Fresh();
    EXPECT_FALSE(p.Packable(a, b)) << k.name;
    ASSERT_FALSE(PackAll().jumped);
    EXPECT_TRUE(Alive(b)) << k.name;
  }
}

// Twenty-six adds of one value: each merge takes one of them into the one
// that stays, until the 24th merge ends the run.
TEST_F(PackingRun, TheRunEndsAfterTheTwentyFourthMerge) {
  IRInst* v = Lit(body, 1, 2, 3, 4);
  IRInst* w = Lit(body, 5, 6, 7, 8);
  std::vector<IRInst*> adds;
  for (int i = 0; i < 26; ++i) adds.push_back(Add(kX, v, kIdent, w, kIdent));
  Block* tail = Later();
  for (IRInst* a : adds) Export(tail, a, kXXXX);
  Prepare();
  const irinterp::Outcome before = Interpret();
  ASSERT_FALSE(PackAll().jumped);
  EXPECT_EQ(Differ(before, Interpret()), "");
  EXPECT_EQ(cfg->packedInstCount, 24);
  EXPECT_EQ(std::count_if(adds.begin(), adds.end(), [](IRInst* a) { return Alive(a); }), 2);
  EXPECT_EQ(CheckUseLists(), "");
}

// Collection tests pairs in program order, moves and exports included, and
// stops after 1,024 tests. Twenty adds that pair with nothing (each with its
// own negate, clamp and shift), then the one packable pair X, Y; their
// exports and extra exports of v after them. The pair (X, Y) is test
// number 22 * (P - 1) - 21 * 22 / 2 + 1 (+1 with a move between X and Y),
// P being the count of packable instructions.
TEST_F(PackingRun, CollectionStopsAfter1024PairTests) {
  struct Case {
    int extraExports;
    bool moveBetween;
    int testNumber;  // worked out from the formula above
    bool packs;
  } cases[] = {
      {12, false, 1024, true},
      {10, true, 1025, false},
  };
  for (const Case& k : cases) {
    SetUp();
    IRInst* v = Lit(body, 1, 2, 3, 4);
    IRInst* w = Lit(body, 5, 6, 7, 8);
    std::vector<IRInst*> values;
    for (int i = 1; i <= 20; ++i) {
      IRInst* f = Add(kX, v, kIdent, w, kIdent);
      if (i & 1) f->GetOperand(1)->flags |= kOperandNegate;
      if (i & 2) f->GetOperand(2)->flags |= kOperandNegate;
      f->clamp = (i & 4) != 0;
      f->resultShift = i >> 3;
      values.push_back(f);
    }
    IRInst* x = Add(kX, v, kIdent, w, kIdent);
    values.push_back(x);
    if (k.moveBetween) values.push_back(Alu(O::IrMovFloat, kX, {{v, kIdent}}));
    IRInst* y = Add(kY, v, kIdent, w, kIdent);
    values.push_back(y);
    Block* tail = Later();
    for (IRInst* i : values) Export(tail, i, i == y ? kYYYY : kXXXX);
    for (int e = 0; e < k.extraExports; ++e) Export(tail, v, kXXXX);
    Prepare();
    int packable = 0;
    for (Block* b : {body, tail})
      for (IRInst* i : Insts(b))
        packable += i->opInfo->opcode == static_cast<uint32_t>(O::IrMovFloat) ||
                    i->opInfo->opcode == static_cast<uint32_t>(O::IrAddFloat) ||
                    i->opInfo->opcode == static_cast<uint32_t>(O::IrExportFloat);
    ASSERT_EQ(22 * (packable - 1) - 21 * 22 / 2 + 1 + (k.moveBetween ? 1 : 0), k.testNumber);
    ASSERT_FALSE(PackAll().jumped);
    EXPECT_EQ(Alive(y), !k.packs) << k.testNumber;
    EXPECT_EQ(cfg->packedInstCount, k.packs ? 1 : 0) << k.testNumber;
  }
}

}  // namespace
