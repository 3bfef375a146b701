// Mix folding on hand-built records: the gates, the operand constants moved
// into selects (slots, the fourth constant, -1.0, modifiers), the partial-write
// constants written through chosen operand constants, and the placement of a
// select made for an instruction of an if header.
#include <gtest/gtest.h>

#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/konst.h"
#include "backend/ir/vreg_info.h"
#include "tests/backend_opt/rule_fixture.h"

namespace {

using namespace ruletest;

// A record that counts how often the operands' value numbers are read.
class CountingValue : public KeyedValue {
 public:
  using KeyedValue::KeyedValue;
  int32_t OperandValueNumber(int k, int c) override {
    ++reads;
    return KeyedValue::OperandValueNumber(k, c);
  }
  int reads = 0;
};

// What a select supplies in one destination channel: a channel of its input 1
// (reg and channel) or a constant (bits).
struct Supplied {
  bool constant = false;
  VRegInfo* reg = nullptr;
  int channel = -1;
  uint32_t bits = 0;
};

struct MixFolding : RuleFixture {
  void SetUp() override {
    RuleFixture::SetUp();
    target = UseCapableTarget();
  }
  // Option flags 15 and 72 on, in the Compiler and as target capabilities.
  void AllowMixFolding() {
    for (int f : {15, 72}) {
      compiler->target->SetOptFlag(f);
      compiler->SetOptFlag(f);
    }
  }
  CountingValue* Counting(IRInst* i) {
    CountingValue* v = nullptr;
    EXPECT_FALSE(Run([&] { v = new (compiler->MakeAp(Compiler::kScratchArena)) CountingValue(i, compiler); }).jumped);
    return v;
  }
  bool Fold(CurrentValue* v) {
    bool r = false;
    EXPECT_FALSE(Run([&] { r = v->FoldToMix(); }).jumped);
    return r;
  }
  static IRInst* MixOf(IRInst* i, int k) {
    IRInst* d = i->GetParm(k);
    return d != nullptr && d->opInfo->opcode == O::IrMix ? d : nullptr;
  }
  // The first input of the select naming destination channel t supplies it.
  static Supplied At(IRInst* mix, int t) {
    Supplied s;
    for (int k = 1; k <= mix->numInputs; ++k) {
      const IRInst::Operand* op = mix->GetOperand(k);
      const int u = op->swizzle[t];
      if (u == kAnyChannel) continue;
      IRInst* d = op->parm;
      if (d != nullptr && d->opInfo->opKind == kOpKindLoadConst) {
        s.constant = true;
        s.bits = GetKonst(d, u).value;
      } else {
        s.reg = op->reg;
        s.channel = u;
      }
      return s;
    }
    return s;
  }
  // What operand k of i reads in channel c through its select.
  static Supplied Read(IRInst* i, int k, int c) {
    IRInst* m = MixOf(i, k);
    if (m == nullptr) return {};
    return At(m, i->GetOperand(k)->swizzle[c]);
  }
  static void ExpectConstant(const Supplied& s, float f, const char* what) {
    EXPECT_TRUE(s.constant) << what;
    EXPECT_EQ(s.bits, Bits(f)) << what;
  }

  CapableTarget* target = nullptr;
};

TEST_F(MixFolding, ShutGatesAnswerFalseBeforeReadingAnOperand) {
  struct Case {
    const char* what;
    bool flags;
    O::Op op;
  };
  const Case cases[] = {
      {"flags 15 and 72 not effective", false, O::IrAddFloat},
      {"an operation kind outside the list (a select)", true, O::IrMix},
  };
  for (const Case& c : cases) {
    if (c.flags) AllowMixFolding();
    IRInst* i = Make(c.op, 2);
    CountingValue* v = Counting(i);
    KeyAll(v, 1, KF(2.0f));
    KeyAll(v, 2, KF(3.0f));
    EXPECT_FALSE(Fold(v)) << c.what;
    EXPECT_EQ(v->reads, 0) << c.what;
    EXPECT_EQ(MixOf(i, 1), nullptr) << c.what;
  }
}

TEST_F(MixFolding, MixLimitReachedAnswersFalse) {
  AllowMixFolding();
  compiler->mixLimit = 0;
  IRInst* i = Make(O::IrAddFloat, 2);
  CountingValue* v = Counting(i);
  KeyAll(v, 1, KF(2.0f));
  EXPECT_FALSE(Fold(v));
  EXPECT_EQ(v->reads, 0);
}

TEST_F(MixFolding, OperandConstantsComeFromTheSelect) {
  AllowMixFolding();
  IRInst* i = Make(O::IrAddFloat, 2);
  KeyedValue* v = Record(i);
  Key(v, 1, {KF(0.5f), 21, KF(4.0f), 22});
  Key(v, 2, {31, 32, 33, 34});
  ASSERT_TRUE(Fold(v));
  IRInst* m = MixOf(i, 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MixOf(i, 2), nullptr) << "an operand with no known channel keeps its register";
  EXPECT_EQ(i->GetOperand(1)->regType, static_cast<uint32_t>(O::kRegMix));
  EXPECT_EQ(v->Definition(1), m);
  EXPECT_EQ(m->operands[0].swizzle, kXYZW);
  ExpectConstant(Read(i, 1, 0), 0.5f, "x");
  ExpectConstant(Read(i, 1, 2), 4.0f, "z");
  for (int c : {1, 3}) {
    const Supplied s = Read(i, 1, c);
    EXPECT_FALSE(s.constant) << c;
    EXPECT_EQ(s.reg, r[1]) << c;
    EXPECT_EQ(s.channel, c) << c;
  }
  // Placed right before the instruction, reading r1.
  EXPECT_EQ(static_cast<DListLink*>(i->prev), static_cast<DListLink*>(m));
  EXPECT_EQ(m->block, b);
  // A Mix register of its own whose current value in the block is the
  // select's record, and one more select against the limit.
  VRegInfo* reg = i->GetOperand(1)->reg;
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(m->operands[0].reg, reg);
  CurrentValue* record = nullptr;
  ASSERT_FALSE(Run([&] { record = reg->GetActiveDef(b, compiler); }).jumped);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->inst, m);
  EXPECT_EQ(cfg->selectCount, 1);
}

TEST_F(MixFolding, FourthDistinctConstantStaysOnTheOperandsInput) {
  AllowMixFolding();
  IRInst* i = Make(O::IrAddFloat, 2);
  KeyedValue* v = Record(i);
  Key(v, 1, {KF(1.0f), KF(2.0f), KF(3.0f), KF(5.0f)});
  Key(v, 2, {31, 32, 33, 34});
  ASSERT_TRUE(Fold(v));
  IRInst* m = MixOf(i, 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->numInputs, 4);
  ExpectConstant(Read(i, 1, 0), 1.0f, "x");
  ExpectConstant(Read(i, 1, 1), 2.0f, "y");
  ExpectConstant(Read(i, 1, 2), 3.0f, "z");
  const Supplied w = Read(i, 1, 3);
  EXPECT_FALSE(w.constant);
  EXPECT_EQ(w.reg, r[1]);
  EXPECT_EQ(w.channel, 3);
}

// A slot free while it holds -1.0 would let -1.0 pass without claiming one,
// and the next constant would then take the same input.
TEST_F(MixFolding, MinusOneKeepsItsOwnInput) {
  AllowMixFolding();
  IRInst* i = Make(O::IrMulFloat, 2);
  KeyedValue* v = Record(i);
  Key(v, 1, {KF(-1.0f), KF(3.0f), KF(-1.0f), 24});
  Key(v, 2, {31, 32, 33, 34});
  ASSERT_TRUE(Fold(v));
  ASSERT_NE(MixOf(i, 1), nullptr);
  ExpectConstant(Read(i, 1, 0), -1.0f, "x");
  ExpectConstant(Read(i, 1, 1), 3.0f, "y");
  ExpectConstant(Read(i, 1, 2), -1.0f, "z");
  EXPECT_EQ(MixOf(i, 1)->numInputs, 3) << "r1.w, -1.0 and 3.0";
}

// The key holds what the operand reads after its modifiers; the select sits
// before the modifiers.
TEST_F(MixFolding, SelectHoldsTheValueBeforeTheOperandsModifiers) {
  struct Case {
    const char* what;
    uint32_t flags;
    float read;
    float held;
  };
  const Case cases[] = {
      {"negated", kOperandNegate, -2.0f, 2.0f},
      {"absolute", kOperandAbs, 2.0f, 2.0f},
      {"negated absolute", kOperandNegate | kOperandAbs, -2.0f, 2.0f},
  };
  AllowMixFolding();
  for (const Case& c : cases) {
    IRInst* i = Make(O::IrAddFloat, 2, kX);
    i->GetOperand(1)->flags = c.flags;
    KeyedValue* v = Record(i);
    Key(v, 1, {KF(c.read), 0, 0, 0});
    Key(v, 2, {31, 0, 0, 0});
    ASSERT_TRUE(Fold(v)) << c.what;
    ExpectConstant(Read(i, 1, 0), c.held, c.what);
    EXPECT_EQ(i->GetOperand(1)->flags, c.flags) << c.what;
  }
}

TEST_F(MixFolding, ConstantTheTargetCannotMixStays) {
  AllowMixFolding();
  target->RefuseMix(7.0f);
  IRInst* i = Make(O::IrAddFloat, 2, kX);
  KeyedValue* v = Record(i);
  Key(v, 1, {KF(7.0f), 0, 0, 0});
  Key(v, 2, {31, 0, 0, 0});
  EXPECT_FALSE(Fold(v));
  EXPECT_EQ(i->GetOperand(1)->reg, r[1]);
}

// dst.x = r1 * r2 + r3 over a previous value holding 2.0 in y: the operands
// read (0.0, 0.0, 2.0) in y, so the multiply-add yields 2.0 there and writes xy.
TEST_F(MixFolding, PartialWriteConstantIsWrittenThroughOperandConstants) {
  AllowMixFolding();
  IRInst* i = Make(O::IrMulAddFloat, 3, kX);
  ASSERT_FALSE(Run([&] { i->AddAnInput(r[4], compiler); }).jumped);
  i->flags |= kInstPartialWrite;
  KeyedValue* v = Record(i);
  for (int k = 1; k <= 3; ++k) Key(v, k, {20 + k, 0, 0, 0});
  v->definitions[4] = Held({40, KF(2.0f), 41, 42});
  ASSERT_TRUE(Fold(v));
  EXPECT_EQ(i->operands[0].swizzle, kXY);
  ASSERT_NE(v->knownNumbers[1], nullptr);
  EXPECT_EQ(v->knownNumbers[1]->value.u, Bits(2.0f));
  const float expected[4] = {0, 0.0f, 0.0f, 2.0f};
  for (int k = 1; k <= 3; ++k) {
    ASSERT_NE(MixOf(i, k), nullptr) << k;
    ExpectConstant(Read(i, k, 1), expected[k], "y");
    const Supplied x = Read(i, k, 0);
    EXPECT_FALSE(x.constant) << k;
    EXPECT_EQ(x.reg, r[k]) << k;
    EXPECT_EQ(x.channel, 0) << k;
  }
}

// The other opcodes over a previous value holding 3.0 in z: the operands'
// constants in z make the operation yield 3.0 there.
TEST_F(MixFolding, EachOpcodeGetsTheConstantsThatYieldTheKnownValue) {
  struct Case {
    const char* name;
    O::Op op;
    int inputs;
    std::vector<float> constants;
  } cases[] = {
      {"add: 3.0 + 0.0", O::IrAddFloat, 2, {3.0f, 0.0f}},
      {"multiply: 3.0 * 1.0", O::IrMulFloat, 2, {3.0f, 1.0f}},
      {"maximum of 3.0 and 3.0", O::IrMaxFloat, 2, {3.0f, 3.0f}},
      {"minimum of 3.0 and 3.0", O::IrMinFloat, 2, {3.0f, 3.0f}},
      {"move of 3.0", O::IrMovFloat, 1, {3.0f}},
  };
  AllowMixFolding();
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* i = Make(t.op, t.inputs, kX);
    ASSERT_FALSE(Run([&] { i->AddAnInput(r[4], compiler); }).jumped);
    i->flags |= kInstPartialWrite;
    KeyedValue* v = Record(i);
    for (int k = 1; k <= t.inputs; ++k) Key(v, k, {20 + k, 0, 0, 0});
    v->definitions[t.inputs + 1] = Held({40, 41, KF(3.0f), 42});
    ASSERT_TRUE(Fold(v));
    EXPECT_EQ(i->operands[0].swizzle, kXZ);
    for (int k = 1; k <= t.inputs; ++k) {
      ExpectConstant(Read(i, k, 2), t.constants[static_cast<size_t>(k - 1)], "z");
      EXPECT_EQ(Read(i, k, 0).reg, r[k]) << k;
    }
  }
}

TEST_F(MixFolding, PartialWriteConstantNeedsAnOpenOperation) {
  struct Case {
    const char* what;
    O::Op op;
    bool clamp;
    int shift;
    uint32_t flags1;
    float held;
  };
  const Case cases[] = {
      {"clamped", O::IrAddFloat, true, 0, 0, 2.0f},
      {"result shift", O::IrAddFloat, false, 1, 0, 2.0f},
      {"negated operand", O::IrAddFloat, false, 0, kOperandNegate, 2.0f},
      {"an opcode without the rule", O::IrSetGTFloat, false, 0, 0, 2.0f},
      {"-0.0 is not the sum of constants and 0.0", O::IrAddFloat, false, 0, 0, -0.0f},
  };
  AllowMixFolding();
  for (const Case& c : cases) {
    IRInst* i = Make(c.op, 2, kX);
    ASSERT_FALSE(Run([&] { i->AddAnInput(r[4], compiler); }).jumped);
    i->flags |= kInstPartialWrite;
    i->clamp = c.clamp;
    i->resultShift = c.shift;
    i->GetOperand(1)->flags = c.flags1;
    KeyedValue* v = Record(i);
    Key(v, 1, {21, 0, 0, 0});
    Key(v, 2, {22, 0, 0, 0});
    v->definitions[3] = Held({40, KF(c.held), 41, 42});
    EXPECT_FALSE(Fold(v)) << c.what;
    EXPECT_EQ(i->operands[0].swizzle, kX) << c.what;
  }
}

// An operand that already has a select from its own constants gets the
// partial-write constant in a channel its reads leave free.
TEST_F(MixFolding, PartialWriteConstantSharesAnOperandsSelect) {
  AllowMixFolding();
  IRInst* i = Make(O::IrMulFloat, 2, kX);
  i->GetOperand(2)->swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);  // r2.yyyy
  ASSERT_FALSE(Run([&] { i->AddAnInput(r[4], compiler); }).jumped);
  i->flags |= kInstPartialWrite;
  KeyedValue* v = Record(i);
  Key(v, 1, {21, 0, 0, 0});
  Key(v, 2, {KF(4.0f), 0, 0, 0});
  v->definitions[3] = Held({40, 41, 42, KF(6.0f)});
  ASSERT_TRUE(Fold(v));
  EXPECT_EQ(i->operands[0].swizzle, SwizzleOrMaskInfo(0, 1, 1, 0));
  // Channel w: r1 reads 6.0 and r2 reads 1.0, so 6.0 * 1.0 = 6.0.
  ExpectConstant(Read(i, 1, 3), 6.0f, "operand 1 w");
  ExpectConstant(Read(i, 2, 3), 1.0f, "operand 2 w");
  ExpectConstant(Read(i, 2, 0), 4.0f, "operand 2 x");
  const Supplied x = Read(i, 1, 0);
  EXPECT_EQ(x.reg, r[1]);
  EXPECT_EQ(x.channel, 0);
}

TEST_F(MixFolding, SelectForAnIfHeaderGoesBeforeTheExitOfTheBlockBefore) {
  AllowMixFolding();
  IfHeader* header = nullptr;
  ASSERT_FALSE(Run([&] { header = AddBlock(new (ir) IfHeader(compiler, false)); }).jumped);
  IRInst* i = Make(O::IrAddFloat, 2, kX);
  i->Remove();
  header->Append(*i);
  KeyedValue* v = Record(i);
  Key(v, 1, {KF(2.0f), 0, 0, 0});
  Key(v, 2, {31, 0, 0, 0});
  ASSERT_TRUE(Fold(v));
  IRInst* m = MixOf(i, 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->block, b) << "the block before the header";
  EXPECT_EQ(static_cast<DListLink*>(m->next), static_cast<DListLink*>(b->exitInst));
}

}  // namespace
