// The scratch-address simplifications on hand-built SSA with use lists: the
// fold of register + non-negative constant into the access, and the removal
// of moves that only carry the address between channels.
#include <gtest/gtest.h>

#include "backend/opcodes/scratch_address.h"
#include "tests/backend_cfg/capable_target.h"

namespace {

namespace O = OpTables;
using cfgtest::RewriteFixture;
using cfgtest::WithCapableTarget;

constexpr SwizzleOrMaskInfo kXXXX(0, 0, 0, 0);
constexpr SwizzleOrMaskInfo kOnlyX(0, 1, 1, 1);
constexpr SwizzleOrMaskInfo kOnlyY(1, 0, 1, 1);
constexpr SwizzleOrMaskInfo kOnlyZ(1, 1, 0, 1);

struct AddressFoldTest : WithCapableTarget<RewriteFixture> {
  void SetUp() override {
    WithCapableTarget<RewriteFixture>::SetUp();
    Capable();
    compiler->SetOptFlag(146);
    ASSERT_TRUE(compiler->OptFlagIsOn(146));
  }

  // A general-purpose register value written by op under mask.
  IRInst* Reg(IRInst* i, SwizzleOrMaskInfo mask = SwizzleOrMaskInfo(0u)) {
    i->operands[0].regType = O::kRegR;
    i->operands[0].swizzle = mask;
    return i;
  }
  // a + k, k an integer literal in every channel, a read as x.
  IRInst* AddConst(IRInst* a, int k) {
    IRInst* add = Reg(Place(O::IrAddInt));
    add->SetParm(1, a, true, compiler);
    add->operands[1].swizzle = kXXXX;
    ConstI(add, 2, k);
    return add;
  }
  // t = phi(0, t + 4): a loop counter that starts at 0 and counts up.
  IRInst* Counter() {
    IRInst* zero = Reg(Place(O::IrMovFloat));
    ConstI(zero, 1, 0);
    IRInst* phi = Reg(Place(O::IrPhi));
    phi->numInputs = 2;
    phi->SetParm(1, zero, true, compiler);
    IRInst* step = AddConst(phi, 4);
    phi->SetParm(2, step, true, compiler);
    return phi;
  }
  struct Fold {
    bool ok = false;
    IRInst* gpr = nullptr;
    int constant = 0;
  };
  Fold Try(IRInst* address, SwizzleOrMaskInfo swizzle = kXXXX) {
    Fold f;
    f.gpr = reinterpret_cast<IRInst*>(uintptr_t{0x1});  // untouched on failure
    f.constant = 12345;
    EXPECT_FALSE(Run([&] {
                   f.ok = IsIntAddofGPRPlusConstantAndGPRPositive(address, f.gpr, f.constant, swizzle, compiler);
                 }).jumped);
    return f;
  }
  IRInst* Remove(IRInst* address) {
    IRInst* r = nullptr;
    EXPECT_FALSE(Run([&] { r = RemoveSwizzleMoves(address, compiler); }).jumped);
    return r;
  }
  // A channel-wise multiply of two values writing z only, read through the
  // given swizzles.
  IRInst* MulZ(SwizzleOrMaskInfo s1, SwizzleOrMaskInfo s2) {
    IRInst* mul = Reg(Op2(O::IrMulFloat, Reg(Leaf()), Reg(Leaf())), kOnlyZ);
    mul->operands[1].swizzle = s1;
    mul->operands[2].swizzle = s2;
    return mul;
  }
  // x = value + k, the value read through swizzle.
  IRInst* AddToX(IRInst* value, SwizzleOrMaskInfo swizzle, int k) {
    IRInst* add = Reg(Place(O::IrAddInt), kOnlyX);
    add->SetParm(1, value, true, compiler);
    add->operands[1].swizzle = swizzle;
    ConstI(add, 2, k);
    return add;
  }
  // A move writing mask from def read through swizzle.
  IRInst* Move(IRInst* def, SwizzleOrMaskInfo mask, SwizzleOrMaskInfo swizzle) {
    IRInst* m = Reg(Place(O::IrMovFloat), mask);
    m->SetParm(1, def, true, compiler);
    m->operands[1].swizzle = swizzle;
    return m;
  }
};

TEST_F(AddressFoldTest, RegisterPlusConstantFoldsWhenProvablyNotNegative) {
  IRInst* t = Counter();
  EXPECT_TRUE(compiler->ParallelOp(t->GetParm(1)));  // the moves below are channel-wise

  struct Case {
    const char* what;
    int constant;
    bool constantFirst;  // add(k, t) rather than add(t, k)
    bool ok;
  } cases[] = {
      {"t + 16", 16, false, true},
      {"16 + t", 16, true, true},
      {"t + 0", 0, false, true},
      {"t - 16", -16, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* add = Reg(Place(O::IrAddInt));
    const int reg = c.constantFirst ? 2 : 1;
    add->SetParm(reg, t, true, compiler);
    add->operands[reg].swizzle = kXXXX;
    ConstI(add, 3 - reg, c.constant);
    const Fold f = Try(add);
    ASSERT_EQ(f.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(f.gpr, t);
      EXPECT_EQ(f.constant, c.constant);
    } else {
      EXPECT_EQ(f.constant, 12345);
    }
  }
}

TEST_F(AddressFoldTest, FoldIsRefused) {
  struct Case {
    const char* what;
    IRInst* (*build)(AddressFoldTest*);
    SwizzleOrMaskInfo swizzle;
  } cases[] = {
      // The register side's value is a partial write of an earlier one.
      {"register side written partially",
       [](AddressFoldTest* f) {
         IRInst* t = f->Reg(f->Place(O::IrMovFloat), kOnlyX);
         f->ConstI(t, 1, 3);
         IRInst* before = f->Reg(f->Place(O::IrMovFloat));
         f->ConstI(before, 1, 1);
         t->SetPWInput(before, true, f->compiler);
         return f->AddConst(t, 16);
       },
       kXXXX},
      // Two registers: the constant side is no literal, and dropping it into
      // the access would lose the other addend.
      {"t + u, both not negative",
       [](AddressFoldTest* f) {
         IRInst* u = f->Counter();
         IRInst* add = f->Reg(f->Place(O::IrAddInt));
         add->SetParm(1, f->Counter(), true, f->compiler);
         add->SetParm(2, u, true, f->compiler);
         add->operands[1].swizzle = kXXXX;
         add->operands[2].swizzle = kXXXX;
         return add;
       },
       kXXXX},
      // A value nothing is known about may be negative.
      {"register side unknown", [](AddressFoldTest* f) { return f->AddConst(f->Reg(f->Op2(O::IrMulFloat, f->Leaf(), f->Leaf())), 16); },
       kXXXX},
      // t = phi(-4, t + 4) may start negative.
      {"counter starting at -4",
       [](AddressFoldTest* f) {
         IRInst* start = f->Reg(f->Place(O::IrMovFloat));
         f->ConstI(start, 1, -4);
         IRInst* phi = f->Reg(f->Place(O::IrPhi));
         phi->numInputs = 2;
         phi->SetParm(1, start, true, f->compiler);
         phi->SetParm(2, f->AddConst(phi, 4), true, f->compiler);
         return f->AddConst(phi, 16);
       },
       kXXXX},
      {"address read as y", [](AddressFoldTest* f) { return f->AddConst(f->Counter(), 16); }, SwizzleOrMaskInfo(1, 1, 1, 1)},
      {"no integer add",
       [](AddressFoldTest* f) {
         IRInst* m = f->Reg(f->Place(O::IrMovFloat));
         f->ConstI(m, 1, 16);
         return m;
       },
       kXXXX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Fold f = Try(c.build(this), c.swizzle);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.gpr, reinterpret_cast<IRInst*>(uintptr_t{0x1}));
    EXPECT_EQ(f.constant, 12345);
  }
}

TEST_F(AddressFoldTest, MoveChainToXMakesTheSourceWriteX) {
  // mul writes z; mov1.y = mul.z; mov2.x = mov1.y; the access would read
  // mov2.x. Another channel-wise user reads mul.z in its z position.
  struct Case {
    const char* what;
    O::Op otherUser;
    bool moves;
  } cases[] = {
      {"all users channel-wise", O::IrAddFloat, true},
      {"a dot product reads the multiply", O::IrDot3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* mul = MulZ(SwizzleOrMaskInfo(0, 1, 2, 3), SwizzleOrMaskInfo(3, 2, 1, 0));
    IRInst* mov1 = Move(mul, kOnlyY, SwizzleOrMaskInfo(4, 2, 4, 4));
    IRInst* mov2 = Move(mov1, kOnlyX, SwizzleOrMaskInfo(1, 4, 4, 4));
    IRInst* other = Reg(Op2(c.otherUser, mul, Reg(Leaf())));
    other->operands[1].swizzle = SwizzleOrMaskInfo(4, 4, 2, 4);
    const IRInstRecord mulBefore = *mul;
    const IRInstRecord mov1Before = *mov1;
    const IRInstRecord otherBefore = *other;

    IRInst* r = Remove(mov2);
    if (!c.moves) {
      EXPECT_EQ(r, mov2);
      ExpectSameRecord(*mul, mulBefore, "multiply");
      ExpectSameRecord(*mov1, mov1Before, "move");
      ExpectSameRecord(*other, otherBefore, "other user");
      continue;
    }
    EXPECT_EQ(r, mul);
    // The multiply computes in x what it computed in z: each input reads in
    // x what it read in z.
    EXPECT_EQ(mul->operands[0].swizzle, kOnlyX);
    EXPECT_EQ(mul->operands[1].swizzle, SwizzleOrMaskInfo(2, 1, 4, 3));
    EXPECT_EQ(mul->operands[2].swizzle, SwizzleOrMaskInfo(1, 2, 4, 0));
    // Its readers read x where they read z.
    EXPECT_EQ(mov1->operands[1].swizzle, SwizzleOrMaskInfo(4, 0, 4, 4));
    EXPECT_EQ(other->operands[1].swizzle, SwizzleOrMaskInfo(4, 4, 0, 4));
    ExpectUsesMatchReaders();
  }
}

TEST_F(AddressFoldTest, MoveChainIsLeftWhenAReaderWouldLoseItsChannel) {
  // A user reading mul.z in two positions: only the first could be moved,
  // and the second would read a channel the multiply no longer writes.
  IRInst* mul = MulZ(SwizzleOrMaskInfo(kIdentitySwizzle), SwizzleOrMaskInfo(kIdentitySwizzle));
  IRInst* mov = Move(mul, kOnlyX, SwizzleOrMaskInfo(2, 4, 4, 4));
  IRInst* other = Reg(Op2(O::IrAddFloat, mul, Reg(Leaf())));
  other->operands[1].swizzle = SwizzleOrMaskInfo(2, 4, 2, 4);
  const IRInstRecord mulBefore = *mul;
  const IRInstRecord otherBefore = *other;
  EXPECT_EQ(Remove(mov), mov);
  ExpectSameRecord(*mul, mulBefore, "multiply");
  ExpectSameRecord(*other, otherBefore, "other user");
}

TEST_F(AddressFoldTest, AddOfAMovedValueReadsTheSourceInX) {
  // add.x = mov.y + 16 with mov.y = mul.z: the add reads mul.x and writes x
  // alone, the multiply computes in x.
  IRInst* mul = MulZ(SwizzleOrMaskInfo(0, 1, 2, 3), SwizzleOrMaskInfo(kIdentitySwizzle));
  IRInst* mov = Move(mul, kOnlyY, SwizzleOrMaskInfo(4, 2, 4, 4));
  IRInst* add = AddToX(mov, SwizzleOrMaskInfo(1, 4, 4, 4), 16);
  EXPECT_EQ(Remove(add), add);
  EXPECT_EQ(add->GetParm(1), mul);
  EXPECT_EQ(add->operands[1].swizzle[0], 0);
  EXPECT_EQ(add->operands[0].swizzle, kOnlyX);
  EXPECT_EQ(mul->operands[0].swizzle, kOnlyX);
  EXPECT_EQ(mul->operands[1].swizzle, SwizzleOrMaskInfo(2, 1, 4, 3));
  ExpectUsesMatchReaders();

  // An add that already reads x of its value into x is left to the caller.
  IRInst* mul2 = MulZ(SwizzleOrMaskInfo(kIdentitySwizzle), SwizzleOrMaskInfo(kIdentitySwizzle));
  IRInst* mov2 = Move(mul2, kOnlyX, SwizzleOrMaskInfo(2, 4, 4, 4));
  IRInst* straight = AddToX(mov2, SwizzleOrMaskInfo(0, 4, 4, 4), 16);
  EXPECT_EQ(Remove(straight), straight);
  EXPECT_EQ(straight->GetParm(1), mov2);
  EXPECT_EQ(mul2->operands[0].swizzle, kOnlyZ);
}

TEST_F(AddressFoldTest, UsersThatTolerateAMovedChannel) {
  struct Case {
    const char* what;
    O::Op user;
    SwizzleOrMaskInfo swizzle;
    bool asPartialWrite;
    bool tolerated, toleratedWithReswizzle;
  } cases[] = {
      {"channel-wise user", O::IrAddFloat, SwizzleOrMaskInfo(1, 2, 3, 0), false, true, true},
      {"channel-wise user through its partial-write input", O::IrAddFloat, SwizzleOrMaskInfo(kIdentitySwizzle), true,
       false, false},
      {"dot product reading x only", O::IrDot3, SwizzleOrMaskInfo(0, 0, 4, 4), false, false, true},
      {"dot product reading y", O::IrDot3, SwizzleOrMaskInfo(0, 1, 4, 4), false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewShader(1);
    cfg->flags |= kCfgSsaForm | kCfgUseLists;
    block = AddBlock();
    IRInst* def = Reg(Leaf());
    IRInst* u = Reg(Place(c.user));
    if (c.asPartialWrite) {
      u->SetParm(1, Reg(Leaf()), true, compiler);
      u->SetParm(2, Reg(Leaf()), true, compiler);
      u->SetPWInput(def, true, compiler);
    } else {
      u->SetParm(1, def, true, compiler);
      u->SetParm(2, Reg(Leaf()), true, compiler);
      u->operands[1].swizzle = c.swizzle;
    }
    EXPECT_EQ(CanMoveChannel(def, nullptr, compiler, false), c.tolerated);
    EXPECT_EQ(CanMoveChannel(def, nullptr, compiler, true), c.toleratedWithReswizzle);
    // The excepted reader is not asked while it has exactly one use itself.
    Place(O::IrAddFloat)->SetParm(1, u, true, compiler);
    EXPECT_TRUE(CanMoveChannel(def, u, compiler, false));
    Place(O::IrAddFloat)->SetParm(1, u, true, compiler);
    EXPECT_EQ(CanMoveChannel(def, u, compiler, false), c.tolerated);
  }
}

TEST_F(AddressFoldTest, MoveChannelRedirectsTheFirstPositionOnly) {
  IRInst* def = Reg(Leaf());
  IRInst* u = Reg(Op2(O::IrAddFloat, def, def));
  u->operands[1].swizzle = SwizzleOrMaskInfo(0, 2, 1, 2);
  u->operands[2].swizzle = SwizzleOrMaskInfo(3, 3, 3, 3);
  MoveChannel(def, compiler, 2);
  EXPECT_EQ(u->operands[1].swizzle, SwizzleOrMaskInfo(0, 0, 1, 2));
  EXPECT_EQ(u->operands[2].swizzle, SwizzleOrMaskInfo(3, 3, 3, 3));  // reads no z
}

}  // namespace
