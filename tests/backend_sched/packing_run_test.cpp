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

struct PackingRun : PackingFixture {
  // op writing mask from two literal constants (loads in the entry block,
  // which are not packable and so cost no pair tests), read as x, y, z, w.
  IRInst* OfLiterals(O::Op op, uint32_t mask, const float (&a)[4], const float (&b)[4]) {
    IRInst* i = Alu(op, mask, {});
    i->numInputs = 2;
    i->GetOperand(1)->swizzle = SwizzleOrMaskInfo(kIdent);
    i->GetOperand(2)->swizzle = SwizzleOrMaskInfo(kIdent);
    EXPECT_FALSE(Run([&] {
      i->SetConstArg(cfg, 1, a[0], a[1], a[2], a[3]);
      i->SetConstArg(cfg, 2, b[0], b[1], b[2], b[3]);
    }).jumped);
    return i;
  }
};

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

// a = X.x + c.x and b = Y.x + c.x: the composition of X and Y is built just
// after the later of the two, in its block, so that both are available;
// when both are constants of the entry block, at the start of its successor.
TEST_F(PackingRun, ACompositionIsBuiltAfterBothOfItsSources) {
  enum Where { kXThenY, kYThenX, kYInALaterBlock, kBothInTheEntry };
  for (Where where : {kXThenY, kYThenX, kYInALaterBlock, kBothInTheEntry}) {
    SetUp();
    Block* tail = Later();
    IRInst* c = Lit(body, 10, 20, 30, 40);
    IRInst* x = nullptr;
    IRInst* y = nullptr;
    IRInst* a = nullptr;
    IRInst* b = nullptr;
    if (where == kBothInTheEntry) {
      // Operand 1 a literal constant, operand 2 c.
      a = Add(kX, c, kIdent, c, kIdent);
      b = Add(kY, c, 0x04040004u, c, kIdent);  // y := Y.x + c.y
      EXPECT_FALSE(Run([&] {
        a->SetConstArg(cfg, 1, 1.0f, 2.0f, 3.0f, 4.0f);
        b->SetConstArg(cfg, 1, 5.0f, 6.0f, 7.0f, 8.0f);
      }).jumped);
      x = a->GetParm(1);
      y = b->GetParm(1);
      ASSERT_EQ(x->block, entry);
      ASSERT_EQ(y->block, entry);
    } else {
      if (where == kYThenX) y = Lit(body, 5, 6, 7, 8);
      x = Lit(body, 1, 2, 3, 4);
      if (where != kYThenX) y = Lit(where == kYInALaterBlock ? tail : body, 5, 6, 7, 8);
      Block* at = where == kYInALaterBlock ? tail : body;
      a = Add(kX, x, kIdent, c, kIdent, at);
      b = Add(kY, y, 0x04040004u, c, kIdent, at);
    }
    IRInst* ea = Export(tail, a, kXXXX);
    IRInst* eb = Export(tail, b, kYYYY);
    Prepare();
    ASSERT_NE(x, y) << where;
    const irinterp::Outcome before = Interpret();
    Packer& p = Fresh();
    PackingAttrs rec;
    ASSERT_TRUE(p.TryPacking(a, b, rec)) << where;
    ASSERT_FALSE(Run([&] { p.Pack(rec); }).jumped) << where;
    EXPECT_EQ(Differ(before, Interpret()), "") << where;
    EXPECT_EQ(rec.compositions.count, 1) << where;
    // The add may have put c first.
    IRInst* r = a->GetParm(1) == c ? a->GetParm(2) : a->GetParm(1);
    ASSERT_EQ(r->opInfo->opcode, static_cast<uint32_t>(O::IrAddFloat)) << where;
    ASSERT_EQ(r->GetParm(1)->opInfo->opcode, static_cast<uint32_t>(O::IrMix)) << where;
    Block* home = where == kYInALaterBlock ? tail : body;
    IRInst* after = where == kBothInTheEntry ? nullptr : where == kYThenX ? x : y;
    EXPECT_EQ(r->block, home) << where;
    std::vector<IRInst*> list = Insts(home);
    auto at = std::find(list.begin(), list.end(), r);
    ASSERT_NE(at, list.end()) << where;
    const ptrdiff_t pos = at - list.begin();
    ASSERT_GE(pos, 2) << where;
    EXPECT_EQ(list[static_cast<size_t>(pos - 1)], r->GetParm(2)) << where;
    EXPECT_EQ(list[static_cast<size_t>(pos - 2)], r->GetParm(1)) << where;
    if (after == nullptr) {
      EXPECT_EQ(pos, 2) << where;
    } else {
      EXPECT_EQ(list[static_cast<size_t>(pos - 3)], after) << where;
    }
    EXPECT_EQ(ea->GetParm(1), a) << where;
    EXPECT_EQ(eb->GetParm(1), a) << where;
    EXPECT_EQ(CheckUseLists(), "") << where;
  }
}

// Both sources in a loop header: the composition goes to the start of the
// loop's body, the header's successor that dominates the loop footer,
// whichever of the two successors comes first.
TEST_F(PackingRun, ACompositionOfLoopHeaderValuesGoesIntoTheLoopBody) {
  for (bool bodyFirst : {true, false}) {
    SetUp();
    LoopHeader* h = AddBlock<LoopHeader>();
    Block* inner = Main();
    LoopFooter* f = AddBlock<LoopFooter>();
    Block* post = Main();
    h->loopFooter = f;
    IRInst* c = Lit(body, 10, 20, 30, 40);
    IRInst* x = Lit(h, 1, 2, 3, 4);
    IRInst* y = Lit(h, 5, 6, 7, 8);
    IRInst* first = Lit(inner, 0, 0, 0, 0);  // the body's first instruction
    IRInst* a = Add(kX, x, kIdent, c, kIdent, inner);
    IRInst* b = Add(kY, y, 0x04040004u, c, kIdent, inner);
    Export(inner, a, kXXXX);
    Export(inner, b, kYYYY);
    Export(inner, first, kXXXX);
    Edge(entry, body);
    Edge(body, h);
    if (!bodyFirst) Edge(h, post);
    Edge(h, inner);
    if (bodyFirst) Edge(h, post);
    Edge(inner, f);
    Edge(f, h);
    Edge(post, exit);
    ASSERT_FALSE(Run([&] { Dominator::Run(cfg); }).jumped);
    ASSERT_FALSE(Reduce().jumped);
    ASSERT_EQ(h->GetSuccessor(bodyFirst ? 0 : 1), inner);
    Packer& p = Fresh();
    PackingAttrs rec;
    ASSERT_TRUE(p.TryPacking(a, b, rec)) << bodyFirst;
    ASSERT_FALSE(Run([&] { p.Pack(rec); }).jumped) << bodyFirst;
    IRInst* r = a->GetParm(1) == c ? a->GetParm(2) : a->GetParm(1);
    ASSERT_EQ(r->opInfo->opcode, static_cast<uint32_t>(O::IrAddFloat)) << bodyFirst;
    const std::vector<IRInst*> list = Insts(inner);
    ASSERT_GE(list.size(), 4u) << bodyFirst;
    EXPECT_EQ(list[0], r->GetParm(1)) << bodyFirst;
    EXPECT_EQ(list[1], r->GetParm(2)) << bodyFirst;
    EXPECT_EQ(list[2], r) << bodyFirst;
    EXPECT_EQ(list[3], first) << bodyFirst;
    EXPECT_EQ(CheckUseLists(), "") << bodyFirst;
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

// Adds pair only with adds of the same negate and clamp flags, so families of
// s adds give sum C(s, 2) candidates. a = X.x + X.x with a literal X of its
// own: two adds differ at both operands and need two new compositions, which
// ranks below 0. After all of them comes the one pair of two multiplies of
// the same values (rank 1000, nothing to compose), at index sum C(s, 2). Only
// entries 0-127 are ranked: at index 127 the multiplies merge; from 128 on
// the best rank seen is negative and the run ends with nothing merged,
// although ranking every entry would have merged them.
TEST_F(PackingRun, OnlyTheFirst128CandidatesAreRanked) {
  struct Case {
    std::vector<int> families;  // adds of flag families 0, 1, ...
    int index;                  // of the multiplies' candidate
    bool merges;
  } cases[] = {
      {{16, 4, 2}, 120 + 6 + 1, true},
      {{16, 4, 2, 2}, 120 + 6 + 1 + 1, false},
      {{20}, 190, false},
  };
  const float kV[4] = {1, 2, 3, 4}, kW[4] = {5, 6, 7, 8};
  for (const Case& k : cases) {
    SetUp();
    std::vector<IRInst*> adds;
    float n = 0;
    for (size_t f = 0; f < k.families.size(); ++f) {
      for (int i = 0; i < k.families[f]; ++i) {
        ++n;
        const float x[4] = {100 + n, 200 + n, 300 + n, 400 + n};
        IRInst* a = OfLiterals(O::IrAddFloat, kX, x, x);
        if (f == 1) a->GetOperand(1)->flags |= kOperandNegate;
        if (f == 2) a->GetOperand(2)->flags |= kOperandNegate;
        if (f == 3) a->clamp = true;
        adds.push_back(a);
      }
    }
    IRInst* g1 = OfLiterals(O::IrMulFloat, kX, kV, kW);
    IRInst* g2 = OfLiterals(O::IrMulFloat, kY, kV, kW);
    Block* tail = Later();
    for (IRInst* a : adds) Export(tail, a, kXXXX);
    IRInst* e2 = Export(tail, g2, kYYYY);
    Export(tail, g1, kXXXX);
    Prepare();
    ASSERT_EQ(g1->GetParm(1), g2->GetParm(1));
    ASSERT_EQ(g1->GetParm(2), g2->GetParm(2));
    for (size_t i = 1; i < adds.size(); ++i) ASSERT_NE(adds[i]->GetParm(1), adds[i - 1]->GetParm(1));
    // Every pair test before the multiplies' one fits the limit.
    const int packable = 2 * static_cast<int>(adds.size()) + 4;
    int before = 0;
    for (int a = 1; a <= static_cast<int>(adds.size()); ++a) before += packable - a;
    ASSERT_LT(before, Packer::kMaxPairTests) << k.index;
    const irinterp::Outcome outcome = Interpret();
    ASSERT_FALSE(PackAll().jumped);
    EXPECT_EQ(Differ(outcome, Interpret()), "");
    EXPECT_EQ(Alive(g2), !k.merges) << k.index;
    EXPECT_EQ(cfg->packedInstCount, k.merges ? 1 : 0) << k.index;
    EXPECT_TRUE(std::all_of(adds.begin(), adds.end(), [](IRInst* a) { return Alive(a); })) << k.index;
    if (k.merges) {
      EXPECT_EQ(Mask(g1), kXY);
      EXPECT_EQ(e2->GetParm(1), g1);
    }
  }
}

// Three adds writing x and y with two values each, no two of them equal: any
// two fill the four channels, and once two are merged the third no longer
// fits. The three candidates (A, B), (A, C), (B, C), collected in this
// order, all rank 1000; the first wins the tie, so A takes B's values into z
// and w and C stays as it is.
TEST_F(PackingRun, ATieGoesToTheLowerIndex) {
  for (const Inputs& in : kInputs) {
    SetUp();
    IRInst* v = Lit(body, in.v[0], in.v[1], in.v[2], in.v[3]);
    IRInst* w = Lit(body, in.w[0], in.w[1], in.w[2], in.w[3]);
    IRInst* a = Add(kXY, v, kIdent, w, kIdent);           // v.x + w.x, v.y + w.y
    IRInst* b = Add(kXY, v, 0x03020302u, w, 0x03020302u); // v.z + w.z, v.w + w.w
    IRInst* c = Add(kXY, v, 0x03020001u, w, kIdent);      // v.y + w.x, v.x + w.y
    Export(body, a, kIdent, kXY);
    IRInst* eb = Export(body, b, kIdent, kXY);
    IRInst* ec = Export(body, c, kIdent, kXY);
    Prepare();
    const irinterp::Outcome before = Interpret();
    ASSERT_FALSE(PackAll().jumped);
    EXPECT_EQ(Differ(before, Interpret()), "");
    EXPECT_TRUE(Alive(a));
    EXPECT_FALSE(Alive(b));
    EXPECT_TRUE(Alive(c));
    EXPECT_EQ(Mask(a), kAll);
    EXPECT_EQ(eb->GetParm(1), a);
    EXPECT_EQ(Sw(eb, 1) & 0xFFFFu, 0x0302u);
    EXPECT_EQ(ec->GetParm(1), c);
    EXPECT_EQ(Mask(c), kXY);
    EXPECT_EQ(cfg->packedInstCount, 1);
  }
}

// a_i = X.x + C_i.x and b_i = Y.x + C_i.x, all writing x, i = 1..3. Every
// (a_i, b_j) needs the composition S = (X, x), (Y, x) at operand 1, nine
// candidates in all; (a_i, b_i) needs nothing else and ranks
// 1000 - 3000 + 250 * 9 = 250, while every other candidate needs a
// composition of two C's as well (or only that one, shared by at most
// three) and ranks below 0. The first merge builds S; kept through the
// compaction, it serves the other two (a_i, b_i), which then rank 1000 and
// merge without building anything more. The unbuilt entries are dropped at
// every compaction, so at the end the table holds S (counted by no remaining
// candidate, 0) and the entries of the twelve remaining candidates, each
// counted afresh: for i < j, (C_i, C_j) three times ((a_i, a_j), (a_i, b_j),
// (b_i, b_j)) and (C_j, C_i) once ((a_j, b_i): the first instruction's
// channel keeps slot 0).
TEST_F(PackingRun, BuiltCompositionsSurviveAMergeAndUnbuiltOnesAreDropped) {
  for (const Inputs& in : kInputs) {
    SetUp();
    IRInst* x = Lit(body, in.v[0], in.v[1], in.v[2], in.v[3]);
    IRInst* y = Lit(body, in.w[0], in.w[1], in.w[2], in.w[3]);
    IRInst* cs[3];
    for (int i = 0; i < 3; ++i) cs[i] = Lit(body, in.v[i] + 1, in.w[i], 0, 0);
    IRInst* as[3];
    IRInst* bs[3];
    for (int i = 0; i < 3; ++i) as[i] = Add(kX, x, kIdent, cs[i], kIdent);
    for (int i = 0; i < 3; ++i) bs[i] = Add(kX, y, kIdent, cs[i], kIdent);
    IRInst* eb[3];
    for (int i = 0; i < 3; ++i) {
      Export(body, as[i], kXXXX);
      eb[i] = Export(body, bs[i], kXXXX);
    }
    Prepare();
    const irinterp::Outcome before = Interpret();
    Packer& p = Fresh();
    ASSERT_FALSE(Run([&] { p.Run(); }).jumped);
    EXPECT_EQ(Differ(before, Interpret()), "");
    EXPECT_EQ(cfg->packedInstCount, 3);
    EXPECT_EQ(CountOp(Insts(body), O::IrMix), 2);
    IRInst* r = as[0]->GetParm(1);
    ASSERT_NE(r, x);
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(Alive(as[i])) << i;
      EXPECT_FALSE(Alive(bs[i])) << i;
      EXPECT_EQ(as[i]->GetParm(1), r) << i;
      EXPECT_EQ(Sw(as[i], 1) & 0xFFFFu, 0x0100u) << i;
      EXPECT_EQ(eb[i]->GetParm(1), as[i]) << i;
      EXPECT_EQ(Sw(eb[i], 1), kYYYY) << i;
    }
    Array<Compo>& t = p.compoTable.entries;
    ASSERT_EQ(t.Length(), 7u);
    int built = 0;
    int counted[3][3] = {};  // [first C][second C]
    for (uint32_t e = 0; e < t.Length(); ++e) {
      const Compo& c = t[e];
      if (c.realising != nullptr) {
        ++built;
        EXPECT_EQ(c.realising, r);
        EXPECT_EQ(c.count, 0);
        continue;
      }
      const int first = static_cast<int>(std::find(cs, cs + 3, c.source[0]) - cs);
      const int second = static_cast<int>(std::find(cs, cs + 3, c.source[1]) - cs);
      ASSERT_LT(first, 3);
      ASSERT_LT(second, 3);
      EXPECT_EQ(c.source[2], nullptr);
      counted[first][second] += c.count;
    }
    EXPECT_EQ(built, 1);
    for (int i = 0; i < 3; ++i) {
      for (int j = i + 1; j < 3; ++j) {
        EXPECT_EQ(counted[i][j], 3) << i << j;
        EXPECT_EQ(counted[j][i], 1) << i << j;
      }
    }
    EXPECT_EQ(CheckUseLists(), "");
  }
}

// With option flag 62 in effect (the target's capability bit set too), a pair
// in which one instruction writes w alone ranks -1 and never merges; w with
// another channel still merges, and without the flag so does w alone.
TEST_F(PackingRun, UnderFlag62AWOnlyWriterNeverMerges) {
  struct Case {
    const char* name;
    uint32_t aMask;
    uint32_t aRead;
    bool flag62;
    bool merges;
  } cases[] = {
      {"w alone", kW, 0x03030303u, false, true},
      {"w alone, flag 62", kW, 0x03030303u, true, false},
      {"z and w, flag 62", 0x00000101u, 0x03020302u, true, true},
  };
  for (const Case& k : cases) {
    SetUp();
    Values();
    IRInst* a = Add(k.aMask, v, kIdent, w, kIdent);
    IRInst* b = Add(kX, v, kIdent, w, kIdent);
    Export(body, a, k.aRead, k.aMask == kW ? kX : kXY);
    IRInst* eb = Export(body, b, kXXXX);
    Prepare();
    // In effect for the packer alone (the split before it would give w an
    // instruction of its own).
    compiler->SetOptFlag(62);
    if (k.flag62) compiler->target->SetOptFlag(62);
    const irinterp::Outcome before = Interpret();
    ASSERT_FALSE(PackAll().jumped) << k.name;
    EXPECT_EQ(Differ(before, Interpret()), "") << k.name;
    EXPECT_EQ(Alive(b), !k.merges) << k.name;
    EXPECT_EQ(eb->GetParm(1), k.merges ? a : b) << k.name;
    EXPECT_EQ(cfg->packedInstCount, k.merges ? 1 : 0) << k.name;
  }
}

}  // namespace
