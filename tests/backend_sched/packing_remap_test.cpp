// W-channel remapping: a value written in some channels whose w comes
// through its partial-write chain, read together with other channels, moves
// w into a free channel; the exports see the same values before and after.
#include "backend/opt/ssa/parallel_adds.h"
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
  void Chain(uint32_t mask) {
    v = Lit(body, 1.0f, 2.0f, 3.0f, 4.0f);
    u = Lit(body, 10.0f, -20.0f, 30.0f, -0.5f);
    wProducer = Add(kW, v, kIdent, u, kIdent);
    value = Add(mask, v, kIdent, u, 0x03010203u);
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

}  // namespace
