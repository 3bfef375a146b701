// A scratch load does not take its value from a store whose source carries
// a negate or absolute-value modifier: the memory holds -v or |v|, and a move
// of the store's value register would read v.
#include <gtest/gtest.h>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/opt/fold/constant_propagation.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;
using namespace constprop;

struct ModifiedScratchStore : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    RewritingSsaBlock();
  }
};

TEST_F(ModifiedScratchStore, IsNotForwardedIntoALoad) {
  const struct {
    const char* name;
    uint32_t flags;
  } cases[] = {{"negated", kOperandNegate}, {"absolute value", kOperandAbs}, {"both", kOperandNegate | kOperandAbs}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* a4 = Lit(4.0f);
    IRInst* v = Value();
    IRInst* s = Put(O::IrScratchStore, {v, a4, Value()});
    s->GetOperand(1)->flags |= t.flags;
    IRInst* load = Put(O::IrScratchLoad, {s, a4});
    ASSERT_FALSE(Run([&] { ForwardScratchStores(load, cfg); }).jumped);
    EXPECT_EQ(load->opInfo->opcode, static_cast<uint32_t>(O::IrScratchLoad));
    EXPECT_EQ(load->GetParm(1), s);
  }
  // A nearer unmodified store of another address does not hide the
  // modified one the chain reaches after it.
  IRInst* a4 = Lit(4.0f);
  IRInst* far = Put(O::IrScratchStore, {Value(), a4, Value()});
  far->GetOperand(1)->flags |= kOperandNegate;
  IRInst* near = Put(O::IrScratchStore, {Value(), Lit(8.0f), far});
  IRInst* load = Put(O::IrScratchLoad, {near, a4});
  ASSERT_FALSE(Run([&] { ForwardScratchStores(load, cfg); }).jumped);
  EXPECT_EQ(load->opInfo->opcode, static_cast<uint32_t>(O::IrScratchLoad));

  // The same chain without the modifier is forwarded: the load becomes a
  // move of the stored value.
  IRInst* v = Value();
  IRInst* plainFar = Put(O::IrScratchStore, {v, a4, Value()});
  IRInst* plainNear = Put(O::IrScratchStore, {Value(), Lit(8.0f), plainFar});
  IRInst* plain = Put(O::IrScratchLoad, {plainNear, a4});
  ASSERT_FALSE(Run([&] { ForwardScratchStores(plain, cfg); }).jumped);
  EXPECT_EQ(plain->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(plain->GetParm(1), v);
}

}  // namespace
