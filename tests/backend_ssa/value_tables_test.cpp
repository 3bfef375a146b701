// Value numbers and their records, the compare rules of the value-number
// tables, and the right-hand-side key: its determinism and its capacity when
// a rewrite adds inputs.
#include <cstring>

#include "tests/backend_ssa/ssa_fixture.h"

namespace {

using namespace ssatest;

struct SsaBuildValueTables : SsaFixture {
  void SetUp() override {
    SsaFixture::SetUp();
    block = Main();
    Chain({entry, block, exit});
    ASSERT_FALSE(Run([&] {
                   compiler->ResetVN();
                   compiler->CreateValueTables();
                 })
                     .jumped);
  }
  // A record of a new instruction placed in the block.
  CurrentValue* Record(O::Op op, SwizzleOrMaskInfo mask = SwizzleOrMaskInfo(0u)) {
    IRInst* i = New(op);
    block->Append(*i);
    i->operands[0].swizzle = mask;
    CurrentValue* cv = nullptr;
    EXPECT_FALSE(Run([&] { cv = new (compiler->MakeAp(Compiler::kScratchArena)) CurrentValue(i, compiler); }).jumped);
    return cv;
  }
  static NumberRep Bits(uint32_t u) {
    NumberRep r;
    r.u = u;
    return r;
  }
  static NumberRep Float(float f) {
    NumberRep r;
    r.f = f;
    return r;
  }
  static void Results(CurrentValue* cv, int32_t x, int32_t y, int32_t z, int32_t w) {
    const int32_t v[4] = {x, y, z, w};
    for (int c = 0; c < 4; ++c) cv->result.vn[c] = v[c];
  }
  Block* block = nullptr;
};

TEST_F(SsaBuildValueTables, NumbersStartAtMinusThreeAndFive) {
  KnownNumber* k = nullptr;
  UnknownNumber* u = nullptr;
  CurrentValue* cv = Record(O::IrDot4);
  ASSERT_FALSE(Run([&] {
                 u = compiler->FindOrCreateUnknownVN(0, cv);
                 k = compiler->FindOrCreateKnownVN(Float(0.5f));
               })
                   .jumped);
  EXPECT_EQ(k->vn, -3);
  EXPECT_EQ(u->vn, 5);
  EXPECT_EQ(u->source, cv);
  EXPECT_EQ(u->sourceChannel, 0);
  EXPECT_EQ(u->baseChannel, kNoChannel);
  EXPECT_EQ(k->sourceChannel, kNoChannel);
  EXPECT_EQ(k->originValue, kVnPlaceholder);
  // The next ones count on; a chosen number leaves the counter alone.
  KnownNumber* chosen = nullptr;
  ASSERT_FALSE(Run([&] { chosen = compiler->FindOrCreateKnownVN(Float(9.0f), -40); }).jumped);
  EXPECT_EQ(chosen->vn, -40);
  EXPECT_EQ(compiler->GetNextKnownVN(), -4);
  EXPECT_EQ(compiler->GetNextVN(), 6);
  EXPECT_EQ(compiler->FindKnownVN(-3), k);
  EXPECT_EQ(compiler->FindKnownVN(-40), chosen);
  EXPECT_EQ(compiler->FindUnknownVN(5), u);
  EXPECT_EQ(compiler->FindKnownVN(-5), nullptr);
}

// The tables live in the scratch arena: wiping it forgets them.
TEST_F(SsaBuildValueTables, WipingTheScratchArenaForgetsTheTables) {
  ASSERT_NE(compiler->kValTable, nullptr);
  compiler->WipeArena(Compiler::kScratchArena);
  EXPECT_EQ(compiler->kValTable, nullptr);
  EXPECT_EQ(compiler->kNumberTable, nullptr);
  EXPECT_EQ(compiler->ukValTable, nullptr);
  EXPECT_EQ(compiler->ukSrcTable, nullptr);
  EXPECT_EQ(compiler->knownNumbers, nullptr);
  EXPECT_EQ(compiler->unknownNumbers, nullptr);
  EXPECT_EQ(compiler->knownKey, nullptr);
  EXPECT_EQ(compiler->unknownKey, nullptr);
  EXPECT_EQ(compiler->FindKnownVN(-3), nullptr);
  // The next request makes new ones.
  KnownNumber* k = nullptr;
  ASSERT_FALSE(Run([&] { k = compiler->FindOrCreateKnownVN(Float(3.0f)); }).jumped);
  EXPECT_EQ(compiler->FindKnownVN(k->vn), k);
}

TEST_F(SsaBuildValueTables, OneNumberPerThirtyTwoBits) {
  KnownNumber* asFloat = nullptr;
  KnownNumber* asInt = nullptr;
  KnownNumber* other = nullptr;
  ASSERT_FALSE(Run([&] {
                 asFloat = compiler->FindOrCreateKnownVN(Float(1.0f));
                 asInt = compiler->FindOrCreateKnownVN(Bits(0x3F800000u));
                 other = compiler->FindOrCreateKnownVN(Float(-1.0f));
               })
                   .jumped);
  EXPECT_EQ(asFloat, asInt);
  EXPECT_NE(other->vn, asFloat->vn);
}

TEST_F(SsaBuildValueTables, NumberZeroIsEqualToNothing) {
  UnknownNumber entry = {};
  UnknownNumber key = {};
  EXPECT_NE(CmpUkVal(&entry, &key), 0);
  entry.vn = 7;
  key.vn = 7;
  EXPECT_EQ(CmpUkVal(&entry, &key), 0);
  key.vn = 0;
  EXPECT_NE(CmpUkVal(&entry, &key), 0);
}

// Result compares: equal numbers or don't-care (3) in every channel, and equal
// destination keys.
TEST_F(SsaBuildValueTables, ResultsMatchPerChannelWithDontCare) {
  struct Case {
    int32_t a[4];
    int32_t b[4];
    bool equal;
  };
  const Case cases[] = {
      {{5, 6, 7, 8}, {5, 6, 7, 8}, true},
      {{5, 3, 7, 8}, {5, 9, 7, 8}, true},
      {{5, 9, 7, 8}, {5, 3, 7, 8}, true},
      {{5, 6, 7, 8}, {5, 6, 7, 9}, false},
      {{3, 3, 3, 3}, {-4, 5, 0, 2}, true},
  };
  CurrentValue* a = Record(O::IrMovFloat);
  CurrentValue* b = Record(O::IrMovFloat);
  for (const Case& k : cases) {
    Results(a, k.a[0], k.a[1], k.a[2], k.a[3]);
    Results(b, k.b[0], k.b[1], k.b[2], k.b[3]);
    EXPECT_EQ(CmpResult(a, b) == 0, k.equal) << k.a[1] << " " << k.b[1];
  }
}

// A destination that is not renamed stands in the key: two equal results in
// different G registers stay apart; renamed temporaries leave it out.
TEST_F(SsaBuildValueTables, DestinationKeysKeepRegistersApart) {
  struct Case {
    O::RegType type;
    int numbers[2];
    bool equal;
  };
  const Case cases[] = {{O::kRegG, {0, 1}, false}, {O::kRegG, {2, 2}, true}, {O::kRegR, {0, 1}, true}};
  for (const Case& k : cases) {
    CurrentValue* r[2];
    for (int j = 0; j < 2; ++j) {
      r[j] = Record(O::IrMovFloat);
      r[j]->inst->operands[0].regType = static_cast<uint32_t>(k.type);
      r[j]->inst->operands[0].regNum = k.numbers[j];
      Results(r[j], 5, 6, 7, 8);
      ASSERT_FALSE(Run([&] { r[j]->UpdateRHS(); }).jumped);
    }
    EXPECT_EQ(CmpResult(r[0], r[1]) == 0, k.equal) << k.type << " " << k.numbers[1];
  }
}

TEST_F(SsaBuildValueTables, AnInstructionWritingNothingNeverMatchesAShuffle) {
  CurrentValue* entryValue = Record(O::IrMovFloat);
  CurrentValue* writesNothing = Record(O::IrMovFloat, SwizzleOrMaskInfo(1, 1, 1, 1));
  CurrentValue* writesY = Record(O::IrMovFloat, SwizzleOrMaskInfo(1, 0, 1, 1));
  Results(entryValue, 5, 6, 7, 8);
  Results(writesNothing, 5, 6, 7, 8);
  Results(writesY, 9, 7, 9, 9);
  EXPECT_NE(CmpShuffle(entryValue, writesNothing), 0);
  // Channel y's number 7 is among the entry's numbers.
  EXPECT_EQ(CmpShuffle(entryValue, writesY), 0);
  writesY->result.vn[1] = 10;
  EXPECT_NE(CmpShuffle(entryValue, writesY), 0);
}

// Two operations share a channel's unknown value when that channel's inputs
// agree, whatever the other channels hold: for packable per-channel
// operations (op-table row bit 1) only.
TEST_F(SsaBuildValueTables, EqualOperationsShareAChannelsUnknownValue) {
  struct Case {
    O::Op op;
    int32_t zSecond;  // operand 1's number in channel z of the second record
    bool shared;
  };
  const Case cases[] = {
      {O::IrAddFloat, 11, true},   // z inputs agree, x and y do not
      {O::IrAddFloat, 12, false},  // z inputs differ
      {O::IrDot4, 11, false},      // a cross-channel operation
  };
  for (const Case& k : cases) {
    CurrentValue* a = Record(k.op);
    CurrentValue* b = Record(k.op);
    ASSERT_FALSE(Run([&] {
                   a->UpdateRHS();
                   b->UpdateRHS();
                 })
                     .jumped);
    for (int c = 0; c < 4; ++c) {
      a->SetKeyNumber(1, c, 20 + c);
      a->SetKeyNumber(2, c, 30 + c);
      b->SetKeyNumber(1, c, 40 + c);
      b->SetKeyNumber(2, c, 50 + c);
    }
    a->SetKeyNumber(1, 2, 11);
    a->SetKeyNumber(2, 2, 13);
    b->SetKeyNumber(1, 2, k.zSecond);
    b->SetKeyNumber(2, 2, 13);
    UnknownNumber* ua = nullptr;
    UnknownNumber* ub = nullptr;
    ASSERT_FALSE(Run([&] {
                   ua = compiler->FindOrCreateUnknownVN(2, a);
                   ub = compiler->FindOrCreateUnknownVN(2, b);
                 })
                     .jumped);
    EXPECT_EQ(ua == ub, k.shared) << k.op << " " << k.zSecond;
    // Another channel of the same operations is a value of its own.
    UnknownNumber* ux = nullptr;
    ASSERT_FALSE(Run([&] { ux = compiler->FindOrCreateUnknownVN(0, b); }).jumped);
    EXPECT_NE(ux, ua);
  }
}

// Keys built where the bytes were anything compare equal: every compared
// byte is written.
TEST_F(SsaBuildValueTables, KeysBuiltInDirtyMemoryCompareEqual) {
  CurrentValue* a = Record(O::IrAddFloat);
  CurrentValue* b = Record(O::IrAddFloat);
  ASSERT_EQ(a->rhsLength, b->rhsLength);
  std::memset(&a->rhs->fixed, 0xA5, a->rhsLength);
  std::memset(&b->rhs->fixed, 0x5A, b->rhsLength);
  ASSERT_FALSE(Run([&] {
                 a->UpdateRHS();
                 b->UpdateRHS();
               })
                   .jumped);
  EXPECT_EQ(CmpOperation(a, b), 0);
  EXPECT_EQ(HashOperation(a), HashOperation(b));
  // A different opcode is a different operation.
  CurrentValue* mul = Record(O::IrMulFloat);
  ASSERT_FALSE(Run([&] { mul->UpdateRHS(); }).jumped);
  EXPECT_NE(CmpOperation(a, mul), 0);
}

// A folding rule that turns an add into a multiply-add adds an input: the
// key is rebuilt in a new key with room for it (under the sanitizer nothing
// is written past the old one), and a copy made from the old key takes over
// only the entries both keys have.
class AddToMulAdd : public CurrentValue {
 public:
  using CurrentValue::CurrentValue;
  bool AddIdentityToMov() override {
    inst->SetOpCodeAndAdjustInputs(OpTables::IrMulAddFloat, compiler);
    UpdateRHS();
    return true;
  }
};

TEST_F(SsaBuildValueTables, ARewriteThatAddsInputsGetsABiggerKey) {
  IRInst* i = New(O::IrAddFloat);
  block->Append(*i);
  AddToMulAdd* cv = nullptr;
  CurrentValue* before = nullptr;
  ASSERT_FALSE(Run([&] {
                 cv = new (compiler->MakeAp(Compiler::kScratchArena)) AddToMulAdd(i, compiler);
                 cv->UpdateRHS();
                 cv->SetKeyNumber(1, 0, 21);
                 cv->SetKeyNumber(2, 0, 22);
                 before = cv->Clone();
               })
                   .jumped);
  const uint64_t addLength = cv->rhsLength;
  ASSERT_EQ(cv->RHSEntryCount(), 3u);
  ASSERT_FALSE(Run([&] { cv->AddIdentityToMov(); }).jumped);
  EXPECT_EQ(i->opInfo->opcode, static_cast<uint32_t>(O::IrMulAddFloat));
  EXPECT_EQ(cv->RHSEntryCount(), 4u);
  EXPECT_EQ(cv->rhsLength, RHSComparedLength(4));
  EXPECT_GT(cv->rhsLength, addLength);
  EXPECT_EQ(cv->rhs->fixed.opcode, static_cast<uint32_t>(O::IrMulAddFloat));
  // The copy of the old key into a key sized for the new opcode.
  CurrentValue* copy = nullptr;
  ASSERT_FALSE(Run([&] { copy = new (compiler->MakeAp(Compiler::kScratchArena)) CurrentValue(before); }).jumped);
  EXPECT_EQ(copy->RHSEntryCount(), 4u);
  EXPECT_EQ(copy->KeyNumber(1, 0), 21);
  EXPECT_EQ(copy->KeyNumber(2, 0), 22);
  EXPECT_EQ(copy->KeyNumber(3, 0), 0);
  EXPECT_EQ(copy->depth, -1);
  EXPECT_EQ(copy->definitions, nullptr);
  // Rebuilt for a smaller opcode, the key keeps its size.
  ASSERT_FALSE(Run([&] {
                 i->SetOpCodeAndAdjustInputs(OpTables::IrAddFloat, compiler);
                 cv->UpdateRHS();
               })
                   .jumped);
  EXPECT_EQ(cv->RHSEntryCount(), 4u);
}

}  // namespace
