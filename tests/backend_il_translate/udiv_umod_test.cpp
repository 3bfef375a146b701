// Unsigned division and remainder expansion, run through the opcodes' own
// evaluation. The reciprocal estimate has no evaluation of its own, so every
// value test runs with two estimates a target could give: 2^32 / d rounded
// down (saturated), and the single-precision product 2^32 * (1 / d).
#include <cstring>
#include <random>

#include "ir_evaluator.h"
#include "translate_fixture.h"

using namespace trt;

namespace {

constexpr uint32_t kOnes = 0xFFFFFFFFu;

uint32_t RecipExact(uint32_t d) {
  if (d == 0) return kOnes;
  const uint64_t q = (uint64_t{1} << 32) / d;
  return q > kOnes ? kOnes : static_cast<uint32_t>(q);
}
uint32_t RecipSingle(uint32_t d) {
  const float v = 4294967296.0f * (1.0f / static_cast<float>(d));
  if (!(v < 4294967296.0f)) return kOnes;  // also the infinity of d = 0
  return static_cast<uint32_t>(v);
}
using Recip = uint32_t (*)(uint32_t);
constexpr Recip kRecips[] = {RecipExact, RecipSingle};

IrEvaluator DivEvaluator(Compiler* c, Recip recip) {
  return IrEvaluator(c, [recip](const IRInst* i, int, const NumberRep* in, NumberRep& out) {
    switch (OpOf(i)) {
      case Op::IrRecipUInt:
        out.u = recip(in[1].u);
        return true;
      case Op::IrMov:
        out = in[1];
        return true;
      case Op::IrUDivPreVn:
      case Op::IrUModPreVn:
        // Its own evaluation divides its first two inputs; the sequence's
        // answer is the third.
        out = in[3];
        return true;
      default:
        return false;
    }
  });
}

class UDivModTest : public TranslateTest {
 protected:
  // Expands dst = n (through ns) op d (through ds) into a fresh block and
  // hands the instructions and the three registers to check, inside the
  // compile.
  using Check = std::function<void(const std::vector<IRInst*>&, int32_t n, int32_t d, int32_t dst)>;
  int Expand(int isDiv, uint32_t mask, uint32_t ns, uint32_t ds, const Check& check) {
    return Run(1, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
      Block* b = new (IrArena()) Block(c);
      cfg->InsertBefore(*cfg->exitBlock, *b);
      VRegInfo* n = NewTemp();
      VRegInfo* d = NewTemp();
      VRegInfo* dst = NewTemp();
      cfg->ExpandUDivOrUMod(dst, SwizzleOrMaskInfo(mask), n, SwizzleOrMaskInfo(ns), d, SwizzleOrMaskInfo(ds), isDiv,
                            b);
      check(BlockInsts(b), n->GetEffectiveName(), d->GetEffectiveName(), dst->GetEffectiveName());
    });
  }
};

constexpr uint32_t Swz(uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return x | y << 8 | z << 16 | w << 24; }

TEST_F(UDivModTest, WorkedExamplesInEveryChannel) {
  struct Case {
    uint32_t ns, ds;
    std::array<uint32_t, 4> n, d;  // register contents
    std::array<uint32_t, 4> quot, rem;
  };
  const Case cases[] = {
      // 7/2, 0xFFFFFFFF/1, 5/7, 123/0.
      {kIdent, kIdent, {7, kOnes, 5, 123}, {2, 1, 7, 0}, {3, kOnes, 0, kOnes}, {1, 0, 5, kOnes}},
      // The per-channel steps read each operand's own swizzle entry: x is
      // n.w / d.y, y is n.z / d.y, z is n.y / d.x, w is n.x / d.x.
      {Swz(3, 2, 1, 0), Swz(1, 1, 0, 0), {100, 0, 9, 40}, {4, 7, 0, 0}, {5, 1, 0, 25}, {5, 2, 0, 0}},
      // 0 / 0 and 1 / 0 give all ones for both results.
      {kIdent, kIdent, {0, 1, kOnes, 1u << 31}, {0, 0, kOnes, 3}, {kOnes, kOnes, 1, 715827882}, {kOnes, kOnes, 0, 2}},
  };
  for (const Case& k : cases) {
    for (Recip recip : kRecips) {
      for (int isDiv : {1, 0}) {
        std::array<uint32_t, 4> got{};
        ASSERT_EQ(Expand(isDiv, kAll, k.ns, k.ds,
                         [&](const std::vector<IRInst*>& insts, int32_t n, int32_t d, int32_t dst) {
                           IrEvaluator e = DivEvaluator(c, recip);
                           e.SetU(n, k.n);
                           e.SetU(d, k.d);
                           e.Run(insts);
                           for (int ch = 0; ch < 4; ++ch) got[ch] = e.Get(dst, ch).u;
                         }),
                  kCaseDone);
        EXPECT_EQ(got, isDiv ? k.quot : k.rem) << (isDiv ? "quotient" : "remainder") << ", estimate "
                                               << (recip == RecipExact ? "exact" : "single");
      }
    }
  }
}

TEST_F(UDivModTest, AgreesWithNativeDivisionOverEveryBitLength) {
  // Operands of every bit length 0-32, with the edge values mixed in.
  std::mt19937 rng(20261227);
  auto value = [&rng](int bits) -> uint32_t {
    if (bits == 0) return 0;
    const uint32_t top = 1u << (bits - 1);
    return top | (static_cast<uint32_t>(rng()) & (top - 1));
  };
  constexpr uint32_t kEdges[] = {0, 1, 1u << 31, kOnes};
  constexpr int kPairs = 100000;
  std::vector<std::array<uint32_t, 2>> pairs;
  for (uint32_t a : kEdges) {
    for (uint32_t b : kEdges) pairs.push_back({a, b});
  }
  while (pairs.size() < kPairs) pairs.push_back({value(rng() % 33), value(rng() % 33)});
  for (Recip recip : kRecips) {
    for (int isDiv : {1, 0}) {
      int wrong = 0;
      ASSERT_EQ(Expand(isDiv, kAll, kIdent, kIdent,
                       [&](const std::vector<IRInst*>& insts, int32_t n, int32_t d, int32_t dst) {
                         IrEvaluator e = DivEvaluator(c, recip);
                         for (size_t p = 0; p < pairs.size(); p += 4) {
                           std::array<uint32_t, 4> nv{}, dv{};
                           for (size_t ch = 0; ch < 4 && p + ch < pairs.size(); ++ch) {
                             nv[ch] = pairs[p + ch][0];
                             dv[ch] = pairs[p + ch][1];
                           }
                           e.SetU(n, nv);
                           e.SetU(d, dv);
                           e.Run(insts);
                           for (size_t ch = 0; ch < 4 && p + ch < pairs.size(); ++ch) {
                             const uint32_t want = dv[ch] == 0 ? kOnes : isDiv ? nv[ch] / dv[ch] : nv[ch] % dv[ch];
                             const uint32_t got = e.Get(dst, static_cast<int>(ch)).u;
                             if (got != want && ++wrong <= 5) {
                               ADD_FAILURE() << nv[ch] << (isDiv ? " / " : " % ") << dv[ch] << " gave " << got
                                             << ", want " << want;
                             }
                           }
                         }
                       }),
                kCaseDone);
      EXPECT_EQ(wrong, 0) << (recip == RecipExact ? "exact" : "single") << " estimate";
    }
  }
}

TEST_F(UDivModTest, OnlyTheFinalInstructionTakesTheDestinationMask) {
  const uint32_t onlyX = Mask(1, 0, 0, 0);
  for (int isDiv : {1, 0}) {
    ASSERT_EQ(Expand(isDiv, onlyX, kIdent, kIdent,
                     [&](const std::vector<IRInst*>& insts, int32_t n, int32_t d, int32_t dst) {
                       // 31 shared instructions, 6 of the correction, the
                       // zero-divisor select, two copies and the final one.
                       ASSERT_EQ(insts.size(), 41u);
                       const IRInst* last = insts.back();
                       EXPECT_EQ(OpOf(last), isDiv ? Op::IrUDivPreVn : Op::IrUModPreVn);
                       EXPECT_EQ(last->operands[0].regNum, dst);
                       EXPECT_EQ(last->operands[0].swizzle.Value(), onlyX);
                       // The copies it reads hold n and d.
                       const IRInst* cn = insts[insts.size() - 3];
                       const IRInst* cd = insts[insts.size() - 2];
                       EXPECT_EQ(OpOf(cn), Op::IrMov);
                       EXPECT_EQ(cn->GetOperand(1)->regNum, n);
                       EXPECT_EQ(cd->GetOperand(1)->regNum, d);
                       EXPECT_EQ(last->GetOperand(1)->regNum, cn->operands[0].regNum);
                       EXPECT_EQ(last->GetOperand(2)->regNum, cd->operands[0].regNum);
                       // Every other instruction writes a temporary of its
                       // own, and the channels written per temporary and
                       // opcode group cover all four.
                       uint32_t covered = 0;
                       for (size_t i = 0; i + 1 < insts.size(); ++i) {
                         EXPECT_NE(insts[i]->operands[0].regNum, dst) << i;
                         EXPECT_LT(insts[i]->operands[0].regNum, 0) << i;
                         for (int ch = 0; ch < 4; ++ch) {
                           if (insts[i]->operands[0].swizzle[ch] == 0) covered |= 1u << ch;
                         }
                       }
                       EXPECT_EQ(covered, 0xFu);
                       // The reciprocal estimate: one instruction per channel.
                       for (int ch = 0; ch < 4; ++ch) {
                         EXPECT_EQ(OpOf(insts[ch]), Op::IrRecipUInt);
                         EXPECT_EQ(insts[ch]->operands[0].swizzle.Value(), ScalarMask[ch].Value());
                         EXPECT_EQ(insts[ch]->GetOperand(1)->swizzle.Value(), ScalarSwizzle[ch].Value());
                       }
                     }),
              kCaseDone);
  }
}

}  // namespace
