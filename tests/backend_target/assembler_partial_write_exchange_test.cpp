// Two partial writes issued in one group whose registers are exchanged: the
// first continues the second (its previous value is the second write), and
// the second's previous value lives in the first's register. The second is
// computed in the partial-write register; the first's correction reads it
// there, and its result is copied back into its own register after the
// group, where its other readers look for it.
#include <gtest/gtest.h>

#include <vector>

#include "assembler_fixture.h"

namespace zt {
namespace {

using namespace OpTables;

struct AssemblerPartialWriteExchange : AssemblerFixture {
  void SetUp() override {
    AssemblerFixture::SetUp();
    StartWithPartialWriteRegister();  // a fresh driver for each case
  }
  int Enc(const IRInst* i) { return cfg->EncodingForAsmIgnoreUndef(i); }
};

TEST_F(AssemblerPartialWriteExchange, ContinuedWriteIsCopiedBackToItsOwnRegister) {
  IRInst* prev = Value(1);  // a full value in r1
  prev->operands[0].swizzle = SwizzleOrMaskInfo(0u);
  // Listed first: r1.zw continues the y write below.
  IRInst* zw = Emit(IrMovFloat, 1, SwizzleOrMaskInfo(1, 1, 0, 0));
  IRInst* y = Emit(IrMovFloat, 2, SwizzleOrMaskInfo(1, 0, 1, 1));
  Read(y, 1, Value(3));
  Read(y, 2, prev);
  y->flags |= kInstPartialWrite;
  Read(zw, 1, Value(3));
  Read(zw, 2, y);
  zw->flags |= kInstPartialWrite | kInstGrouped;
  IRInst* later = Emit(IrAddFloat, 7);
  Read(later, 1, Value(6));

  bool changed = false;
  IRInst* m = nullptr;
  auto r = Run([&] { m = as.ProcessPartialWrites(b->insts, zw, changed); });
  ASSERT_FALSE(r.jumped) << r.code;
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(changed);
  const std::vector<IRInst*> list = Insts(b);
  // m: r10 = r1 (y's previous value); the zw write; C: r10.y = r3 in y's
  // place; r1.xy = C (the zw write's other channels); y: r2 = C; the rest.
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0], m);
  EXPECT_EQ(m->GetParm(1), prev);
  EXPECT_EQ(Enc(m), 10);
  EXPECT_EQ(list[1], zw);
  IRInst* computed = list[2];
  EXPECT_EQ(Enc(computed), 10);
  EXPECT_EQ(computed->operands[0].swizzle, SwizzleOrMaskInfo(1, 0, 1, 1));
  IRInst* correction = list[3];
  EXPECT_EQ(Enc(correction), 1);
  EXPECT_EQ(correction->GetParm(1), computed);
  EXPECT_EQ(correction->operands[0].swizzle, SwizzleOrMaskInfo(0, 0, 1, 1));
  // y keeps its register: the copy back writes its channel and those of the
  // previous value it kept.
  EXPECT_EQ(list[4], y);
  EXPECT_EQ(y->opInfo->opcode, static_cast<uint32_t>(IrMovFloat));
  EXPECT_EQ(y->GetParm(1), computed);
  EXPECT_EQ(Enc(y), 2);
  EXPECT_EQ(y->operands[0].swizzle, SwizzleOrMaskInfo(0u));
  EXPECT_EQ(list[5], later);
}

}  // namespace
}  // namespace zt
