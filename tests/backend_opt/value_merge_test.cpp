// Value merge: a move overwritten by the single-use producer of its value.
#include <gtest/gtest.h>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/opt/peephole/move_cleanup.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

struct ValueMerge : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    cfg->flags |= kCfgSsaForm;
    frag = AddBlock();
  }
  // On success the peephole must have set changed to false, which is why it starts out true. After
  // a refusal its value is not checked. The leading :: is needed because the plain name means this
  // struct here.
  bool Merge(IRInst* m) {
    bool changed = true;
    bool r = false;
    EXPECT_FALSE(Run([&] { r = ::ValueMerge(m, cfg, changed); }).jumped);
    if (r) {
      EXPECT_FALSE(changed);
    }
    return r;
  }
  // Makes d the old value that i writes over. The read is counted by hand, as SetPWInput called
  // this way does not count it.
  void PartialWriteInput(IRInst* i, IRInst* d) {
    ASSERT_FALSE(Run([&] { i->SetPWInput(d, false, compiler); }).jumped);
    CountOneMoreUse(d);
  }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
  static bool IsOp(const IRInst* i, O::Op op) { return i->opInfo->opcode == static_cast<uint32_t>(op); }
};

TEST_F(ValueMerge, AMoveOverAPartialWriteBecomesTheAdd) {
  IRInst* a = Value();
  IRInst* b = Value();
  IRInst* add = Put(O::IrAddFloat, {a, b});
  IRInst* w = Value();
  IRInst* m = Put(O::IrMovFloat, {add});
  m->operands[0].swizzle = kXY;
  PartialWriteInput(m, w);
  IRInst* reader = Put(O::IrMovFloat, {m});
  // The move is turned into the add in place and keeps its id, so its reader goes on naming the
  // same instruction and needs no rewiring.
  const uint32_t id = m->id;
  EXPECT_TRUE(Merge(m));
  EXPECT_TRUE(IsOp(m, O::IrAddFloat));
  EXPECT_EQ(m->id, id);
  EXPECT_EQ(m->operands[0].swizzle, kXY);
  EXPECT_EQ(m->GetParm(1), a);
  EXPECT_EQ(m->GetParm(2), b);
  ASSERT_NE(m->flags & kInstPartialWrite, 0u);
  EXPECT_EQ(m->GetParm(m->numInputs), w);
  EXPECT_FALSE(Alive(add));
  EXPECT_EQ(reader->GetParm(1), m);
  EXPECT_EQ(Uses(m), 1);
  // The move's new reads of a and b replace those of the dead add, so each count ends at 1 again.
  EXPECT_EQ(Uses(a), 1);
  EXPECT_EQ(Uses(b), 1);
  EXPECT_EQ(Uses(w), 1);
}

TEST_F(ValueMerge, WhatIsNeverAbsorbed) {
  struct Case {
    const char* name;
    void (*spoil)(IRInst* m, IRInst* add);
  } cases[] = {
      {"a producer with a second reader", nullptr},
      {"a move into a fixed register", [](IRInst* m, IRInst*) { m->flags |= kInstFinalRegister; }},
      {"a kept move", [](IRInst* m, IRInst*) { m->flags |= kInstRoot; }},
      {"a move into another register type", [](IRInst* m, IRInst*) { m->operands[0].regType = O::kRegRt; }},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* add = Put(O::IrAddFloat, {Value(), Value()});
    IRInst* m = Put(O::IrMovFloat, {add});
    m->operands[0].swizzle = kXY;
    PartialWriteInput(m, Value());
    // A null spoil stands for the second reader, which is added here because it needs the
    // fixture's Put.
    if (t.spoil == nullptr) {
      Put(O::IrMovFloat, {add});
    } else {
      t.spoil(m, add);
    }
    EXPECT_FALSE(Merge(m));
    EXPECT_TRUE(IsOp(m, O::IrMovFloat));
    EXPECT_TRUE(Alive(add));
    EXPECT_EQ(m->GetParm(1), add);
  }
}

TEST_F(ValueMerge, ASingleChannelProductIsReAimedAtTheMovesChannel) {
  IRInst* a = Value();
  IRInst* b = Value();
  IRInst* mul = Put(O::IrMulFloat, {a, b});
  mul->operands[0].swizzle = SwizzleOrMaskInfo(1, 0, 1, 1);  // y
  // Only the y slot matters: the product reads z of a and x of b there.
  mul->GetOperand(1)->swizzle = SwizzleOrMaskInfo(4, 2, 4, 4);
  mul->GetOperand(2)->swizzle = SwizzleOrMaskInfo(4, 0, 4, 4);
  IRInst* m = Put(O::IrMovFloat, {mul});
  m->operands[0].swizzle = SwizzleOrMaskInfo(1, 1, 1, 0);  // w
  // The move puts the product's y into w. Merging therefore shifts the source selectors from slot
  // y to slot w: a's 2 gives (4, 4, 4, 2) and b's 0 gives (4, 4, 4, 0).
  m->GetOperand(1)->swizzle = SwizzleOrMaskInfo(4, 4, 4, 1);
  EXPECT_TRUE(Merge(m));
  EXPECT_TRUE(IsOp(m, O::IrMulFloat));
  EXPECT_EQ(m->operands[0].swizzle, SwizzleOrMaskInfo(1, 1, 1, 0));
  EXPECT_EQ(m->GetOperand(1)->swizzle, SwizzleOrMaskInfo(4, 4, 4, 2));
  EXPECT_EQ(m->GetOperand(2)->swizzle, SwizzleOrMaskInfo(4, 4, 4, 0));
  EXPECT_FALSE(Alive(mul));
  EXPECT_EQ(Uses(a), 1);

  // A dot product computes across channels: never re-aimed.
  IRInst* dot = Put(O::IrDot3, {Value(), Value()});
  dot->operands[0].swizzle = kX;
  IRInst* n = Put(O::IrMovFloat, {dot});
  n->operands[0].swizzle = SwizzleOrMaskInfo(1, 0, 1, 1);
  EXPECT_FALSE(Merge(n));
  EXPECT_TRUE(Alive(dot));
}

TEST_F(ValueMerge, AKeptProducerIsDuplicatedAndStays) {
  IRInst* a = Value();
  IRInst* add = Put(O::IrAddFloat, {a, a});
  // On the producer this flag does not prevent the merge, whereas on the move it does (see
  // WhatIsNeverAbsorbed). It only keeps the producer from being removed.
  add->flags |= kInstRoot;
  IRInst* m = Put(O::IrMovFloat, {add});
  m->operands[0].swizzle = kXY;
  PartialWriteInput(m, Value());
  // The move gets its own copy of the add while the original stays, so the reads of a add up
  // instead of being handed over: 2 from each instruction make 4.
  EXPECT_TRUE(Merge(m));
  EXPECT_TRUE(IsOp(m, O::IrAddFloat));
  EXPECT_TRUE(Alive(add));
  // Both read a twice.
  EXPECT_EQ(Uses(a), 4);
}

}  // namespace
