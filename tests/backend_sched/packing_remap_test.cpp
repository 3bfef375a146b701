// W-channel remapping: a value written in some channels whose w comes
// through its partial-write chain, read together with other channels, moves
// w into a free channel; the exports see the same values before and after.
#include "backend/opt/ssa/parallel_adds.h"
#include <bit>

#include "backend/ir/konst.h"
#include "tests/backend_sched/packing_fixture.h"

namespace {

using namespace packtest;

constexpr uint32_t kXYZ = 0x01000000u, kXY = 0x01010000u;
constexpr uint32_t kReadXYW = 0x04030100u;

struct PackingWRemap : PackingFixture {
  IRInst* u = nullptr;
  IRInst* wProducer = nullptr;
  IRInst* value = nullptr;
  // value writes mask over wProducer, which writes w.
  void Chain(uint32_t mask, O::Op valueOp = O::IrAddFloat, O::Op wOp = O::IrAddFloat) {
    v = Lit(body, 1.0f, 2.0f, 3.0f, 4.0f);
    u = Lit(body, 10.0f, -20.0f, 30.0f, -0.5f);
    wProducer = Alu(wOp, kW, {{v, kIdent}, {u, kIdent}});
    value = Alu(valueOp, mask, {{v, kIdent}, {u, 0x03010203u}});
    PW(value, wProducer);
  }
  vxtest::JumpResult Remap() {
    return Run([&] { cfg->ReMapChannels(); });
  }
};

TEST_F(PackingWRemap, WMovesToTheFreeChannel) {
  Chain(kXY);
  IRInst* e = Export(body, value, kReadXYW, kXYZ);
  Prepare();
  ASSERT_EQ(GetPartialWriteInput(value), wProducer);
  const irinterp::Outcome before = Interpret();
  ASSERT_FALSE(Remap().jumped);
  EXPECT_EQ(Differ(before, Interpret()), "");
  EXPECT_EQ(Mask(wProducer), kZ);
  EXPECT_EQ(Sw(wProducer, 1) & 0xFFFF0000u, 0x04030000u);  // z computes what w did
  EXPECT_EQ(wProducer->walkChannels, RequiredChannels(0, 0, 1, 0));
  EXPECT_EQ(Mask(value), kXY);
  EXPECT_EQ(Sw(value, value->numInputs), 0x04020404u);
  EXPECT_EQ(value->walkChannels, RequiredChannels(1, 1, 0, 0));
  EXPECT_EQ(Sw(e, 1), 0x04020100u);
}

TEST_F(PackingWRemap, ValuesLeftAlone) {
  enum Kind { kZWritten, kTargetRead, kPhiReader, kPartialWriteSource };
  for (Kind kind : {kZWritten, kTargetRead, kPhiReader, kPartialWriteSource}) {
    SetUp();
    Chain(kind == kZWritten ? kXYZ : kXY);
    IRInst* e = Export(body, value, kReadXYW, kXYZ);
    if (kind == kTargetRead) Export(body, value, 0x02020200u);  // x and the target z
    if (kind == kPhiReader) {
      Block* join = Later();
      Export(join, Phi(join, kAll, {value}), kIdent);
    }
    if (kind == kPartialWriteSource) {
      IRInst* next = Add(kZ, v, kIdent, u, kIdent);
      PW(next, value);
      Export(body, next, kIdent);
    }
    Prepare();
    if (kind == kZWritten) {
      // Written in z although nothing reads it (dependence reduction would
      // have dropped it).
      value->operands[0].swizzle = SwizzleOrMaskInfo(kXYZ);
      value->GetOperand(1)->swizzle.Set(2, 2);
      value->GetOperand(2)->swizzle.Set(2, 2);
    }
    const uint32_t mw = Mask(wProducer);
    const uint32_t se = Sw(e, 1);
    ASSERT_FALSE(Remap().jumped) << kind;
    EXPECT_EQ(Mask(wProducer), mw) << kind;
    EXPECT_EQ(Sw(e, 1), se) << kind;
  }
}

// A value written in x whose w comes from its partial-write input, read as
// .xw: w moves to y (z, x and w being taken or written), unless the value or
// the producer of its w is a scalar operation, which keeps its channels.
TEST_F(PackingWRemap, ScalarOperationsKeepTheirChannels) {
  struct Case {
    const char* name;
    O::Op valueOp;
    O::Op wOp;
    bool moves;
  } cases[] = {
      {"vector adds", O::IrAddFloat, O::IrAddFloat, true},
      {"scalar value", O::IrAdd, O::IrAddFloat, false},
      {"scalar producer of w", O::IrAddFloat, O::IrAdd, false},
  };
  for (const Case& k : cases) {
    SetUp();
    Chain(kX, k.valueOp, k.wOp);
    IRInst* e = Export(body, value, 0x04040300u, 0x01010000u);
    Prepare();
    ASSERT_EQ(GetPartialWriteInput(value), wProducer) << k.name;
    ASSERT_EQ(Mask(value), kX) << k.name;
    ASSERT_EQ(Mask(wProducer), kW) << k.name;
    ASSERT_FALSE(Remap().jumped) << k.name;
    EXPECT_EQ(Mask(wProducer), k.moves ? kY : kW) << k.name;
    EXPECT_EQ(Sw(e, 1), k.moves ? 0x04040100u : 0x04040300u) << k.name;
    EXPECT_EQ(Mask(value), kX) << k.name;
  }
}

// The producer of w reads an encoded constant: moved to z, it reads the
// constant in place (its z, switched on in the constant's mask and required
// channels) where the constant's z holds the value its w did; where it holds
// another value, reading z would change the result, so the producer keeps
// reading w there.
TEST_F(PackingWRemap, AnEncodedConstantIsReadInPlaceWhereItHoldsTheValue) {
  struct Case {
    const char* name;
    float z;
    uint32_t read;  // the producer's z entry for the constant
  } cases[] = {
      {"same value in z", 0.5f, 2},
      {"other value in z", 7.0f, 3},
  };
  for (const Case& k : cases) {
    SetUp();
    v = Lit(body, 1.0f, 2.0f, 3.0f, 4.0f);
    IRInst* enc = New(O::IrLoadConst);
    enc->numOutputs = 1;
    enc->operands[0].regType = O::kRegENC;
    enc->operands[0].regNum = 0;
    enc->operands[0].swizzle = SwizzleOrMaskInfo(kW);
    const float vals[4] = {-3.0f, 2.0f, k.z, 0.5f};
    for (int c = 0; c < 4; ++c) SetKonst(enc, c, Konst{kKonstFloat, std::bit_cast<uint32_t>(vals[c])});
    SetDefinedChannels(enc, 0xF);
    entry->InsertLoad(*enc);
    wProducer = Add(kW, v, kIdent, enc, kIdent);
    value = Add(kXY, v, kIdent, v, 0x03010203u);
    PW(value, wProducer);
    IRInst* e = Export(body, value, kReadXYW, kXYZ);
    Prepare();
    ASSERT_EQ(GetPartialWriteInput(value), wProducer) << k.name;
    const uint32_t encMask = Mask(enc);
    ASSERT_EQ(encMask & 0x00FF0000u, 0x00010000u) << k.name;  // z not written yet
    const irinterp::Outcome before = Interpret();
    ASSERT_FALSE(Remap().jumped) << k.name;
    EXPECT_EQ(Differ(before, Interpret()), "") << k.name;
    EXPECT_EQ(Mask(wProducer), kZ) << k.name;
    EXPECT_EQ(Sw(e, 1), 0x04020100u) << k.name;
    EXPECT_EQ(Sw(wProducer, 1) & 0xFFFF0000u, 0x04030000u) << k.name;
    EXPECT_EQ(Sw(wProducer, 2) & 0xFFFF0000u, 0x04000000u | (k.read << 16)) << k.name;
    const bool inPlace = k.read == 2;
    EXPECT_EQ(Mask(enc), inPlace ? encMask & 0xFF00FFFFu : encMask) << k.name;
    EXPECT_EQ(enc->walkChannels[2], inPlace ? 1 : 0) << k.name;
  }
}

}  // namespace
