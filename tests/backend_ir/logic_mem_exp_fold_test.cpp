// The logic, scratch and exponent classes' own rewrites, the folds of add,
// multiply and truncation against reference arithmetic, and which rewrites
// take effect under the Zentho target's capability bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "backend/ir/compiler_external.h"
#include "tests/support/fake_client.h"
#include "tests/backend_ir/class_rewrite_fixture.h"

namespace {

namespace O = OpTables;
using classtest::ClassRewriteFixture;

constexpr SwizzleOrMaskInfo kXYZW(kIdentitySwizzle);

struct LogicMemExpRewriteTest : ClassRewriteFixture {
  IRInst* Op1(O::Op op, IRInst* a, SwizzleOrMaskInfo s) {
    IRInst* i = Place(op);
    i->SetParm(1, a, true, compiler);
    i->operands[1].swizzle = s;
    return i;
  }
  // exp2 of the product of log2(x) (written to x) and k, one channel.
  struct Power {
    IRInst *x, *log, *mul, *exp;
  };
  // exp2(k * log2(x)) is x to the power k, so k is the exponent a rewrite has to recognise. The
  // log reads channel 2 of x and writes channel 0, and the exp writes channel 1, so a rewrite that
  // loses a swizzle on the way changes the value. A logShift of -1 halves the logarithm: with k =
  // 4 the chain gives 2 * log2(x), the square.
  Power Pow(float k, int logShift = 0) {
    Power p;
    p.x = Reg();
    p.log = Op1(O::IrLogClamp, p.x, ScalarSwizzle[2]);
    p.log->operands[0].swizzle = ScalarMask[0];
    p.log->resultShift = logShift;
    p.mul = OpK(O::IrMulFloat, p.log, k);
    p.mul->operands[1].swizzle = ScalarSwizzle[0];
    p.exp = Op1(O::IrExp, p.mul, ScalarSwizzle[0]);
    p.exp->operands[0].swizzle = ScalarMask[1];
    return p;
  }
};

TEST_F(LogicMemExpRewriteTest, AMaskOfAFloatCompareWithTheBitsOfOneIsTheFloatSet) {
  // The dx10 compare gives all ones or zero per channel, so masking with 0x3F800000, the bits of
  // 1.0f, leaves 1.0 or 0.0, just what the float set gives. An integer compare orders its inputs
  // differently, and a mask of 1 leaves the integer 1 instead of 1.0, so those rows must stay.
  struct Case {
    const char* what;
    O::Op set;
    int mask;
    bool applies;
  } cases[] = {
      {"and(set_gt_dx10, 1.0 bits)", O::IrSetGTDx10, 0x3F800000, true},
      {"and(set_gt_int, 1.0 bits)", O::IrSetGTInt, 0x3F800000, false},
      {"and(set_e_dx10, 1)", O::IrSetE_Dx10, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IRInst* a = Reg();
    IRInst* b = Reg();
    IRInst* s = Op2S(c.set, a, SwizzleOrMaskInfo(1, 1, 0, 0), b, kXYZW);
    IRInst* m = Place(O::IrAndInt);
    m->SetParm(1, s, true, compiler);
    m->operands[1].swizzle = SwizzleOrMaskInfo(3, 2, 1, 0);
    ConstI(m, 2, c.mask);
    auto trials = Trials({a, b});
    // With b equal to a, channel 1 of the set compares a.y with b.y, an equal pair, which is where
    // greater and greater-or-equal give different answers.
    trials[0][b] = trials[0][a];
    const auto before = Values(m, trials);
    const int r = RewriteOnce(Reader(m), 1, m);
    ExpectUsesMatchReaders();
    if (!c.applies) {
      EXPECT_EQ(OpOf(m), static_cast<uint32_t>(O::IrAndInt));
      EXPECT_EQ(m->GetParm(1), s);
      continue;
    }
    EXPECT_EQ(r, 1);
    ASSERT_EQ(OpOf(m), static_cast<uint32_t>(O::IrSetGTFloat));
    EXPECT_EQ(m->GetParm(1), a);
    EXPECT_EQ(m->GetParm(2), b);
    // The two swizzles compose: channel 0 of the mask reads channel 3 of the set, which reads
    // channel 0 of a, and channel 3 reads channel 0 of the set, which reads channel 1 of a.
    EXPECT_EQ(m->operands[1].swizzle, SwizzleOrMaskInfo(0, 0, 1, 1));
    EXPECT_FALSE(Alive(s));
    ExpectSameValues(m, before, Values(m, trials), 0);
  }
}

TEST_F(LogicMemExpRewriteTest, AnOrChainIsRebalancedFromItsTop) {
  std::vector<IRInst*> leaves;
  for (int k = 0; k < 6; ++k) leaves.push_back(Reg());
  // Builds a left-leaning chain of five ors over six leaves. Each new or takes the previous one as
  // operand 1 and the next leaf as operand 2, so the last one is the top.
  IRInst* node = Op2(O::IrOrInt, leaves[0], leaves[1]);
  std::vector<IRInst*> chain{node};
  for (int k = 2; k < 6; ++k) chain.push_back(node = Op2(O::IrOrInt, node, leaves[k]));
  auto parms = [&] {
    std::vector<IRInst*> v;
    for (IRInst* n : chain) v.push_back(n->GetParm(1)), v.push_back(n->GetParm(2));
    return v;
  };
  const auto before = parms();
  // The fourth or is offered with the fifth as its reader. That reader is itself an or, so this
  // node is not the top and must be left alone.
  EXPECT_EQ(RewriteOnce(chain.back(), 1, chain[chain.size() - 2]), 0);
  EXPECT_EQ(parms(), before);
  // Without a reader the last or counts as the top. The check that follows asks only that some
  // operand moved, not for a particular tree shape.
  RewriteOnce(nullptr, 0, chain.back());
  EXPECT_NE(parms(), before);
  ExpectUsesMatchReaders();
}

TEST_F(LogicMemExpRewriteTest, AScratchLoadFromANonNegativeRegisterPlusAConstantTakesAnOffset) {
  Capable();
  for (bool known : {true, false}) {
    SCOPED_TRACE(known ? "r not negative" : "r of unknown sign");
    IRInst* r = Place(O::IrMovFloat);
    r->operands[0].regType = O::kRegR;
    // A move of the literal 5 proves that r is not negative. Otherwise the move gets no source
    // here, nothing tells its sign, and the add has to stay.
    if (known) ConstI(r, 1, 5);
    IRInst* add = OpKI(O::IrAddInt, r, 16);
    add->operands[0].regType = O::kRegR;
    add->operands[1].swizzle = ScalarSwizzle[0];
    IRInst* load = Place(O::IrScratchLoad);
    load->SetParm(2, add, true, compiler);
    load->operands[2].swizzle = ScalarSwizzle[0];
    const int res = RewriteOnce(Reader(load), 1, load);
    ExpectUsesMatchReaders();
    if (!known) {
      EXPECT_EQ(res, 0);
      EXPECT_EQ(load->GetParm(2), add);
      continue;
    }
    EXPECT_EQ(res, 1);
    EXPECT_EQ(load->GetParm(2), r);
    // The constant leaves the address and enters the load: r + 16 becomes address r with offset
    // 16, its register type in kindData[4] and its amount in kindData[5].
    EXPECT_EQ(load->kindData[4], static_cast<uint32_t>(O::kRegLOAD_STORE_OFFSET));
    EXPECT_EQ(load->kindData[5], 16u);
    EXPECT_FALSE(Alive(add));
  }
}

TEST_F(LogicMemExpRewriteTest, PowersWithAKnownFactorNeedNoTranscendentals) {
  // A row whose result is IrExp expects the rewrite to decline. x^3 is declined although two
  // products would do, so the rule takes particular factors and not whole numbers in general.
  struct Case {
    const char* what;
    float k;
    int logShift;
    bool sqrt;  // the target has IrSqrt
    uint32_t becomes;
    bool newInstruction;
  } cases[] = {
      {"x^1", 1.0f, 0, false, O::IrMovFloat, false},
      {"x^4", 4.0f, 0, false, O::IrMulFloat, true},
      {"log shifted by -1, factor 4: x^2", 4.0f, -1, false, O::IrMulFloat, false},
      {"x^0.5 without sqrt", 0.5f, 0, false, O::IrExp, false},
      {"x^0.5 with sqrt", 0.5f, 0, true, O::IrSqrt, false},
      {"x^3", 3.0f, 0, false, O::IrExp, false},
  };
  classtest::EveryCapability* t = Capable();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t->sqrtSupported = c.sqrt;
    Power p = Pow(c.k, c.logShift);
    auto trials = Trials({p.x}, 32, 0.5f, 3.0f);
    const auto before = Values(p.exp, trials);
    // Has to be taken before the next line, whose Reader call adds an instruction to the block.
    const size_t count = Insts(block).size();
    const int r = RewriteOnce(Reader(p.exp), 1, p.exp);
    ExpectUsesMatchReaders();
    EXPECT_EQ(OpOf(p.exp), c.becomes);
    if (c.becomes == O::IrExp) {
      EXPECT_EQ(r, 0);
      continue;
    }
    EXPECT_EQ(r, 1);
    // The reader came and the product went; the fourth power has one more.
    EXPECT_EQ(Insts(block).size(), count + (c.newInstruction ? 1 : 0));
    IRInst* in = p.exp->GetParm(1);
    // The fourth power is a square of a square: in = x * x and p.exp = in * in, so x = 2 gives 4
    // and then 16. The other rewritten rows read x directly.
    if (c.newInstruction) {
      ASSERT_TRUE(in != nullptr && OpOf(in) == O::IrMulFloat);
      EXPECT_EQ(p.exp->GetParm(2), in);
      EXPECT_EQ(in->GetParm(1), p.x);
      EXPECT_EQ(in->GetParm(2), p.x);
    } else {
      EXPECT_EQ(in, p.x);
    }
    EXPECT_FALSE(Alive(p.mul));
    ExpectDefinitionsBeforeReaders();
    ExpectSameValues(p.exp, before, Values(p.exp, trials), 8);
  }
  // The square through log2 x + log2 x.
  IRInst* x = Reg();
  // log2(x) + log2(x) is the logarithm of x squared, so the square must be found without a
  // constant factor in the chain: x = 4 gives 2 + 2 = 4, and exp2(4) = 16.
  IRInst* log = Op1(O::IrLogClamp, x, ScalarSwizzle[0]);
  log->operands[0].swizzle = ScalarMask[0];
  IRInst* sum = Op2(O::IrAddFloat, log, log);
  IRInst* exp = Op1(O::IrExp, sum, ScalarSwizzle[0]);
  exp->operands[0].swizzle = ScalarMask[0];
  EXPECT_EQ(RewriteOnce(Reader(exp), 1, exp), 1);
  EXPECT_EQ(OpOf(exp), static_cast<uint32_t>(O::IrMulFloat));
  EXPECT_EQ(exp->GetParm(1), x);
  EXPECT_EQ(exp->GetParm(2), x);
}

TEST_F(LogicMemExpRewriteTest, ALogOfSeveralChannelsLeavesThePowerAndTheCompile) {
  Power p = Pow(2.0f);
  // The log now reads two different channels of its source. An exponent of 2 otherwise becomes a
  // product, so this swizzle is what holds the rewrite back.
  p.log->operands[1].swizzle = SwizzleOrMaskInfo(0, 1, 0, 1);
  IRInst* r = Reader(p.exp);
  int res = -1;
  // Run reports a jump out of the compiler, the way a failed lookup or compile leaves. Because res
  // starts at -1, a 0 can only come from a call that returned.
  const auto run = Run([&] { res = compiler->Lookup(O::IrExp)->Rewrite(r, 1, p.exp, compiler); });
  EXPECT_FALSE(run.jumped);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(OpOf(p.exp), static_cast<uint32_t>(O::IrExp));
  EXPECT_EQ(p.exp->GetParm(1), p.mul);
}

TEST_F(LogicMemExpRewriteTest, PowersWithAnUnknownConstantExponentAreReported) {
  vxtest::FakeClient fake;
  const _SC_SC2CLIENT_INTERFACE client = vxtest::ClientOf(fake, 4);
  auto* handle = new CompilerExternal(&client);
  _SC_HWSHADER pixel = {};
  handle->hwShaders[kSlotPixel] = &pixel;
  compiler->handle = handle;
  // One exponent register for two channels of one base.
  struct Case {
    int reg;
    bool bit;
  } cases[] = {{20, true}, {290, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reg);
    // Cleared for each case, so the count starts from zero and a bit left by the previous register
    // cannot pass for this one.
    pixel = {};
    IRInst* x = Reg();
    IRInst* log = Op1(O::IrLogClamp, x, ScalarSwizzle[0]);
    log->operands[0].swizzle = ScalarMask[0];
    IRInst* k = Place(O::IrLoadConst);
    k->operands[0].regType = O::kRegK;
    k->operands[0].regNum = c.reg;
    // Builds one channel of the power. The log and k are shared between calls, e writes channel ch
    // alone, and pw supplies the channels written before it.
    auto power = [&](int ch, IRInst* pw) {
      IRInst* m = Op2S(O::IrMulFloat, log, ScalarSwizzle[0], k, ScalarSwizzle[0]);
      m->operands[0].regType = O::kRegR;
      IRInst* e = Op1(O::IrExp, m, ScalarSwizzle[ch]);
      e->operands[0].swizzle = ScalarMask[ch];
      if (pw != nullptr) e->SetPWInput(pw, true, compiler);
      return e;
    };
    IRInst* e1 = power(0, nullptr);
    IRInst* e2 = power(1, e1);
    EXPECT_EQ(RewriteOnce(Reader(e2), 1, e2), 0);
    // Both exponentials take their exponent from channel 0 of one register and share the base, so
    // they make one opportunity, not two.
    EXPECT_EQ(pixel.NumConstOpportunities, 1u);
    // One bit per constant register, 32 to a word: register 20 is bit 20 of word 0. Register 290
    // would fall in word 9, past the nine words read here, so no bit is expected for it, yet the
    // opportunity is still counted.
    const uint32_t word = c.reg / 32 < 9 ? pixel.fConstantOptimize[c.reg / 32] : 0;
    EXPECT_EQ((word >> (c.reg % 32)) & 1u, c.bit ? 1u : 0u);
    EXPECT_EQ(OpOf(e2), static_cast<uint32_t>(O::IrExp));
  }
  // Detached before the handle is deleted, so that the fixture's compiler does not keep a dangling
  // pointer.
  compiler->handle = nullptr;
  handle->ReleaseSpace(true);
  delete handle;
}

// ---------------------------------------------------------------- flags

using ZenthoFlagsRewriteTest = LogicMemExpRewriteTest;

TEST_F(ZenthoFlagsRewriteTest, OnlyTheRulesOfEffectiveFlagsFire) {
  // Every option flag on: the Zentho target's capability bits decide.
  for (int f = 0; f < kNumOptFlagBytes * 8; ++f) compiler->SetOptFlag(f);
  compiler->ResetOptFlag(2);
  // Flag 54: the distribution over a sum with one.
  IRInst* d = OpK(O::IrAddFloat, Reg(), 1.0f);
  // (x + 1) * y equals x * y + y, so the sum can merge into one multiply-add: x = 2 and y = 3 give
  // 9 either way.
  IRInst* mul = Op2(O::IrMulFloat, d, Reg());
  Offer(Reader(mul), 1, mul);
  EXPECT_EQ(OpOf(mul), static_cast<uint32_t>(O::IrMulAddFloat));
  // Flag 130 is not effective: a float set stays.
  IRInst* set = Op2(O::IrSetGTFloat, Reg(), Reg());
  Offer(Reader(set), 1, set);
  EXPECT_EQ(OpOf(set), static_cast<uint32_t>(O::IrSetGTFloat));
  // Flag 131 is not effective: cnd_gt stays.
  IRInst* cnd = Op3(O::IrCndGTFloat, Reg(), Reg(), Reg());
  Offer(Reader(cnd), 1, cnd);
  EXPECT_EQ(OpOf(cnd), static_cast<uint32_t>(O::IrCndGTFloat));
  // Flag 128 is not effective: no absolute value.
  IRInst* x = Reg();
  // With the third source negated this is x >= 0 ? x : -x, the absolute value: x = -2 selects the
  // third source and gives 2.
  IRInst* abs = Op3(O::IrCndGEFloat, x, x, x);
  Neg(abs, 3);
  Offer(Reader(abs), 1, abs);
  EXPECT_EQ(OpOf(abs), static_cast<uint32_t>(O::IrCndGEFloat));
  // Flag 121 is not effective: exponentials stay.
  IRInst* ea = Op1(O::IrExp, Reg(), ScalarSwizzle[3]);
  IRInst* eb = Op1(O::IrExp, Reg(), ScalarSwizzle[3]);
  // 2^a * 2^b equals 2^(a + b), so with the flag in effect one exponential could serve for two.
  IRInst* prod = Op2(O::IrMulFloat, ea, eb);
  Offer(Reader(prod), 1, prod);
  EXPECT_EQ(OpOf(prod), static_cast<uint32_t>(O::IrMulFloat));
  // Flag 146 is not effective: no scratch offset.
  IRInst* r = Place(O::IrMovFloat);
  r->operands[0].regType = O::kRegR;
  // The literal makes r known to be non-negative, so its sign is not what holds the offset back.
  ConstI(r, 1, 5);
  IRInst* add = OpKI(O::IrAddInt, r, 16);
  add->operands[1].swizzle = ScalarSwizzle[0];
  IRInst* load = Place(O::IrScratchLoad);
  load->SetParm(2, add, true, compiler);
  load->operands[2].swizzle = ScalarSwizzle[0];
  Offer(Reader(load), 1, load);
  EXPECT_EQ(load->GetParm(2), add);
  // Ungated: set_e_int, and-to-float-set (whose mask shares its literal
  // with the float 1.0 above).
  IRInst* gt = Op2(O::IrSetGTInt, Reg(), Reg());
  // The integer set gives -1 or 0, and comparing that with -1 gives the same -1 or 0 again, so the
  // compare is only a move of gt.
  IRInst* eq = OpKI(O::IrSetEInt, gt, -1);
  Offer(Reader(eq), 1, eq);
  EXPECT_EQ(OpOf(eq), static_cast<uint32_t>(O::IrMovFloat));
  IRInst* s = Op2(O::IrSetGTDx10, Reg(), Reg());
  IRInst* m = OpKI(O::IrAndInt, s, 0x3F800000);
  Offer(Reader(m), 1, m);
  EXPECT_EQ(OpOf(m), static_cast<uint32_t>(O::IrSetGTFloat));
  // Flag 38: the power x^1.
  Power p = Pow(1.0f);
  Offer(Reader(p.exp), 1, p.exp);
  EXPECT_EQ(OpOf(p.exp), static_cast<uint32_t>(O::IrMovFloat));
  ExpectUsesMatchReaders();
}

// ----------------------------------------------------------------- folds

struct FoldDifferentialTest : ClassRewriteFixture {
  // ±0, ±infinity, quiet and signalling NaNs, denormals, ±1, and random
  // patterns.
  static std::vector<uint32_t> Patterns() {
    // Sixteen fixed patterns and 48 random ones make 64, so the pairwise test below runs 4096
    // combinations. The generator's seed is fixed, which makes a failing pair come back on the
    // next run.
    std::vector<uint32_t> v = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC00001u,
                               0x7F800001u, 0x00000001u, 0x807FFFFFu, 0x3F800000u, 0xBF800000u, 0x3F000000u,
                               0xBF000000u, 0x3F333333u, 0xC02CCCCDu, 0x7F7FFFFFu};
    std::mt19937 gen(4242);
    for (int k = 0; k < 48; ++k) v.push_back(gen());
    return v;
  }
  static float F(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  static uint32_t U(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }
  static bool IsZero(uint32_t u) { return (u & 0x7FFFFFFFu) == 0; }
  // A literal load holding the bits in all four channels.
  IRInst* Lit(uint32_t bits, uint32_t defined = 0xF) {
    // The zeros are placeholders that the loop replaces with the exact bits. The defined mask has
    // one bit per channel, so 0x7 leaves one channel undefined and 0x3 leaves two.
    IRInst* l = RawLiteral({cfgtest::I(0), cfgtest::I(0), cfgtest::I(0), cfgtest::I(0)}, defined);
    for (int c = 0; c < 4; ++c) SetKonst(l, c, Konst{kKonstFloat, bits});
    return l;
  }
  // The fold of op over the literals; the move's literal bits in x (NaN
  // marker when it did not fold).
  bool Fold(O::Op op, std::vector<IRInst*> in, uint32_t* out, uint32_t mods1 = 0) {
    IRInst* i = Place(op);
    for (size_t k = 0; k < in.size(); ++k) i->SetParm(static_cast<int>(k) + 1, in[k], true, compiler);
    i->operands[1].flags |= mods1;
    bool folded = false;
    EXPECT_FALSE(Run([&] { folded = compiler->Lookup(op)->Fold(i, compiler); }).jumped);
    // Nothing is written to out when the op does not fold, so callers must check the result before
    // reading it.
    if (!folded) return false;
    EXPECT_EQ(OpOf(i), static_cast<uint32_t>(O::IrMovFloat));
    for (int c = 0; c < 4; ++c) {
      uint32_t bits = 0;
      EXPECT_TRUE(ReadsConstant(i, 1, c, &bits));
      if (c == 0) *out = bits;
      EXPECT_EQ(bits, *out) << "channel " << c;
    }
    return true;
  }
};

TEST_F(FoldDifferentialTest, AddMultiplyAndTruncateAgreeWithReferenceArithmetic) {
  const std::vector<uint32_t> p = Patterns();
  for (uint32_t a : p) {
    IRInst* la = Lit(a);
    uint32_t t = 0;
    ASSERT_TRUE(Fold(O::IrTruncFloat, {la}, &t));
    const float fa = F(a);
    const float down = std::floor(fa);
    // Truncation rounds toward zero, so a negative floor gives way to the ceiling: -1.5 has floor
    // -2 and ends at -1. For -0.5 the ceiling is -0.0, and as bits are compared the sign must
    // survive. For a NaN the reference is the fold's own result, which leaves the verdict to the
    // NaN check below.
    const uint32_t tr = std::isnan(fa) ? t : U(down < 0.0f ? std::ceil(fa) : down);
    EXPECT_EQ(t, tr) << std::hex << a;
    if (std::isnan(fa)) {
      EXPECT_TRUE(std::isnan(F(t)));
    }
    for (uint32_t b : p) {
      IRInst* lb = Lit(b);
      uint32_t s = 0;
      uint32_t m = 0;
      ASSERT_TRUE(Fold(O::IrAddFloat, {la, lb}, &s));
      // Zeros in the product do not follow IEEE. With a = -0 and b infinite the expected result is
      // +0, not a NaN, and with a = -1 and b = +0 it is b itself, +0, where IEEE gives -0.
      // Swapping the operands can therefore change the expected bits.
      ASSERT_TRUE(Fold(O::IrMulFloat, {la, lb}, &m));
      const float sum = fa + F(b);
      // The float product's row of the evaluation table: +0 when a is a
      // zero, else b itself when b is a zero, else b x a.
      const float prod = IsZero(a) ? 0.0f : IsZero(b) ? F(b) : F(b) * fa;
      // A NaN only has to stay a NaN, whatever its sign and payload. Other sums are compared by
      // bits, so 0x00000001 + 0 must keep its denormal.
      if (std::isnan(sum)) {
        EXPECT_TRUE(std::isnan(F(s))) << std::hex << a << " + " << b;
      } else {
        EXPECT_EQ(s, U(sum)) << std::hex << a << " + " << b;
      }
      if (std::isnan(prod)) {
        EXPECT_TRUE(std::isnan(F(m))) << std::hex << a << " * " << b;
      } else {
        EXPECT_EQ(m, U(prod)) << std::hex << a << " * " << b;
      }
    }
  }
}

TEST_F(FoldDifferentialTest, WorkedExamplesAndWhatDoesNotFold) {
  uint32_t out = 0;
  // 1.5 + 2.0 written to x only: 3.5 in every channel.
  IRInst* add = Place(O::IrAddFloat);
  add->SetParm(1, Lit(U(1.5f)), true, compiler);
  add->SetParm(2, Lit(U(2.0f)), true, compiler);
  add->operands[0].swizzle = ScalarMask[0];
  bool folded = false;
  ASSERT_FALSE(Run([&] { folded = compiler->Lookup(O::IrAddFloat)->Fold(add, compiler); }).jumped);
  ASSERT_TRUE(folded);
  for (int c = 0; c < 4; ++c) {
    ASSERT_TRUE(ReadsConstant(add, 1, c, &out));
    EXPECT_EQ(out, U(3.5f));
  }
  struct Trunc {
    float in, out;
  } truncs[] = {{-0.5f, -0.0f}, {-1.5f, -1.0f}, {2.7f, 2.0f}};
  for (const Trunc& t : truncs) {
    ASSERT_TRUE(Fold(O::IrTruncFloat, {Lit(U(t.in))}, &out));
    EXPECT_EQ(out, U(t.out)) << t.in;
  }
  // -|v| through a negated, absolute-valued input.
  ASSERT_TRUE(Fold(O::IrAddFloat, {Lit(U(3.0f)), Lit(U(1.0f))}, &out, kOperandNegate | kOperandAbs));
  // The absolute value applies before the negation: -|3| + 1 is -2, while the other order would
  // give |-3| + 1 = 4.
  EXPECT_EQ(out, U(-2.0f));
  // An SMI literal, or a channel the literal leaves undefined, does not fold.
  IRInst* smi = Lit(U(1.0f));
  smi->operands[0].regType = O::kRegSMI;
  // Both literals hold the same 1.0, so the register type alone stops this fold.
  EXPECT_FALSE(Fold(O::IrAddFloat, {smi, Lit(U(1.0f))}, &out));
  EXPECT_FALSE(Fold(O::IrMulFloat, {Lit(U(1.0f), 0x7), Lit(U(1.0f))}, &out));
  EXPECT_FALSE(Fold(O::IrTruncFloat, {Lit(U(1.0f), 0x3)}, &out));
}

}  // namespace
