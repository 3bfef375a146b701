// Dependence reduction over a chain of scratch stores: a store writes one
// address of the memory state it takes as its partial-write input, so the
// older stores to other addresses stay live with the channels they write,
// however many channels the newer stores write.
#include "tests/backend_ssa/reshape_fixture.h"

namespace {

using namespace reshapetest;

constexpr uint32_t kXY = 0x01010000u;

struct ScratchChainReduce : ReshapeFixture {
  IRInst* Lit(Block* b, uint32_t mask, float v) {
    IRInst* m = Def(b, O::IrMovFloat, mask, {});
    EXPECT_FALSE(Run([&] { m->SetConstArg(cfg, 1, v, v, v, v); }).jumped);
    m->numInputs = 1;
    return m;
  }
  // A store of value's xy at the address, after the memory state prior.
  IRInst* Store(Block* b, IRInst* value, IRInst* address, IRInst* prior) {
    IRInst* s = Def(b, O::IrScratchStore, kXY, {value, address}, O::kRegSMB);
    s->operands[0].regNum = 0;
    PW(s, prior);
    return s;
  }
};

TEST_F(ScratchChainReduce, AnOlderStoreToAnotherAddressKeepsItsValue) {
  // The two columns of a mat2, x0[0].xy and x0[1].xy, and the first column
  // read back after the second store.
  Block* b = Main();
  IRInst* memory = Def(b, O::IrMemInit, kAll, {}, O::kRegSMB);
  IRInst* column0 = Lit(b, kXY, 1.0f);
  IRInst* column1 = Lit(b, kXY, 2.0f);
  IRInst* s0 = Store(b, column0, Lit(b, kAll, 0.0f), memory);
  IRInst* s1 = Store(b, column1, Lit(b, kAll, 1.0f), s0);
  IRInst* load = Def(b, O::IrScratchLoad, kAll, {s1, Lit(b, kAll, 0.0f)});
  Export(b, load, kIdent, kXY);
  ASSERT_FALSE(Reduce().jumped);
  // Nothing here compares addresses: both stores and both values stay live
  // with the channels they write.
  EXPECT_TRUE(Alive(s0));
  EXPECT_TRUE(Alive(s1));
  EXPECT_EQ(Mask(column0), kXY);
  EXPECT_EQ(Mask(column1), kXY);
  EXPECT_EQ(s0->GetParm(1), column0);
  EXPECT_EQ(s1->GetParm(1), column1);
  EXPECT_EQ(Sw(s0, 1) & 0xFFFFu, kIdent & 0xFFFFu);
}

}  // namespace
