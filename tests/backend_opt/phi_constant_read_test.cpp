// A phi reading a constant-cache projection, through the Zentho target's
// per-edge rewrite hook.
#include <gtest/gtest.h>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/opt/peephole/peepholes.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

// Calls the target's RewriteInstWithoutUseVector on one operand at a time and checks how a phi's
// read of a kRegkc projection is split in two. The projection instruction itself turns into a
// move, and a new projection linked right before it feeds that move, so existing readers keep
// their pointer. Definitions go into frag and phis into join, both made by SetUp.
struct PhiConstantReads : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    cfg->flags |= kCfgSsaForm;
    frag = AddBlock();
    join = AddBlock();
  }
  IRInst* Projection() {
    IRInst* p = Put(O::IrProjection, {Value()});
    p->operands[0].regType = O::kRegkc;
    p->operands[0].swizzle = kXY;
    return p;
  }
  IRInst* Phi(std::initializer_list<IRInst*> reads) {
    IRInst* phi = Put(O::IrPhi, reads, join);
    // The input count is set from the list, so a phi can be built with one edge or two.
    phi->numInputs = static_cast<int>(reads.size());
    return phi;
  }
  void Hook(IRInst* user, int k) {
    ASSERT_FALSE(Run([&] { compiler->target->RewriteInstWithoutUseVector(user, k, user->GetParm(k), cfg); }).jumped);
  }
  static bool IsOp(const IRInst* i, O::Op op) { return i->opInfo->opcode == static_cast<uint32_t>(op); }

  Block* join = nullptr;
};

TEST_F(PhiConstantReads, ThePhiReadsAMoveOfAPrivateCopy) {
  IRInst* p = Projection();
  IRInst* input = p->GetParm(1);
  IRInst* other = Put(O::IrMovFloat, {p});
  IRInst* phi = Phi({p, Value()});
  const uint32_t id = p->id;
  Hook(phi, 1);
  ASSERT_TRUE(IsOp(p, O::IrMovFloat));
  EXPECT_EQ(p->id, id);
  EXPECT_EQ(p->operands[0].regType, static_cast<uint32_t>(O::kRegR));
  // The move writes the register numbered by its own id, which the rewrite in place leaves
  // unchanged.
  EXPECT_EQ(p->operands[0].regNum, static_cast<int32_t>(id));
  EXPECT_EQ(p->operands[0].swizzle, kXY);
  IRInst* q = p->GetParm(1);
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(IsOp(q, O::IrProjection));
  EXPECT_EQ(q->operands[0].regType, static_cast<uint32_t>(O::kRegkc));
  EXPECT_EQ(p->prev, static_cast<DListLink*>(q)) << "the copy is linked right before";
  EXPECT_EQ(p->GetOperand(1)->swizzle, SwizzleOrMaskInfo(0, 1, 4, 4));
  EXPECT_EQ(q->GetParm(1), input);
  EXPECT_EQ(phi->GetParm(1), p);
  EXPECT_EQ(other->GetParm(1), p) << "the other reader reads the move";
  EXPECT_EQ(Uses(p), 2);
  EXPECT_EQ(Uses(q), 1);
  // The copy takes over the read of the input that p gave up, so the count stays at one.
  EXPECT_EQ(Uses(input), 1);
}

TEST_F(PhiConstantReads, EachCallMakesOneCopy) {
  IRInst* p = Projection();
  IRInst* phi = Phi({p, p});
  Hook(phi, 1);
  IRInst* first = p->GetParm(1);
  EXPECT_EQ(Uses(p), 2);
  // p is a move now: the second edge finds no projection to copy.
  Hook(phi, 2);
  EXPECT_EQ(phi->GetParm(1), phi->GetParm(2));
  IRInst* read = phi->GetParm(2);
  // Either reading is accepted: the move, or the copied projection behind it.
  EXPECT_TRUE(read == p || read == first);
  EXPECT_TRUE(IsOp(first, O::IrProjection));
}

TEST_F(PhiConstantReads, AnOrdinaryReaderOrAnotherRegisterTypeGetsNoCopy) {
  IRInst* p = Projection();
  // The reader sits in the phi's block, so its opcode is what rules out the copy, not its place.
  IRInst* reader = Put(O::IrMovFloat, {p}, join);
  Hook(reader, 1);
  EXPECT_TRUE(IsOp(p, O::IrProjection));
  IRInst* r = Put(O::IrProjection, {Value()});
  r->operands[0].regType = O::kRegR;
  IRInst* phi = Phi({r});
  Hook(phi, 1);
  EXPECT_TRUE(IsOp(r, O::IrProjection));
  EXPECT_EQ(phi->GetParm(1), r);
}

}  // namespace
