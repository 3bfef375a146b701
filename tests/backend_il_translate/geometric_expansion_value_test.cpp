// Normalisation, cross product and reflection as their expansions compute
// them: one IL statement is translated, its instructions run through the
// opcodes' own evaluation on known inputs, and the channels the vector's
// size covers are compared with values worked out by hand. Smaller vectors
// come the way the translator hands them over: the normal's unused channels
// hold 0.0, the other source's unused channels hold whatever the register
// held (here values that would show if they were read).
#include <cmath>
#include <string>

#include "driver_fixture.h"
#include "ir_evaluator.h"

namespace trt {
namespace {

constexpr uint32_t kPS = IL_SHADER_PIXEL;
constexpr uint32_t kVS = IL_SHADER_VERTEX;
// NRM control: zero mode 3 (inf_else_max), bit 2 for a four-channel dot.
constexpr uint32_t kNrmDot3 = 0x3;
constexpr uint32_t kNrmDot4 = 0x7;
// REFLECT control: bit 0 set for the form that scales by the normal's square.
constexpr uint32_t kReflectUnit = 0;
constexpr uint32_t kReflectScaled = 1;

using Vec = std::array<float, 4>;

class GeometricExpansionTest : public DriverTest {
 protected:
  // Translates statement (writing r0 from r1 and r2) and evaluates it with
  // r0 = (-7, -7, -7, -7), r1 = a, r2 = b; returns r0.
  Vec Eval(uint32_t stage, uint32_t statement, const Vec& a, const Vec& b, bool twoSources) {
    std::vector<uint32_t> s = {statement, R(0), R(1)};
    if (twoSources) s.push_back(R(2));
    EXPECT_EQ(Run(stage, s), kCaseDone);
    // The dot products read whole registers, which a per-channel evaluation
    // does not see; they are summed here from the register file.
    IrEvaluator* self = nullptr;
    IrEvaluator e(c, [&self](const IRInst* i, int, const NumberRep*, NumberRep& out) {
      const int n = OpOf(i) == Op::IrDot3 ? 3 : OpOf(i) == Op::IrDot4 ? 4 : 0;
      if (n == 0) return false;
      float sum = 0.0f;
      for (int ch = 0; ch < n; ++ch) {
        float v[2];
        for (int k = 0; k < 2; ++k) {
          const IRInst::Operand* op = i->GetOperand(k + 1);
          v[k] = self->Get(op->regNum, op->swizzle[ch] & 3, op->regType).f;
          if ((op->flags & kOperandAbs) != 0) v[k] = std::fabs(v[k]);
          if ((op->flags & kOperandNegate) != 0) v[k] = -v[k];
        }
        sum += v[0] * v[1];
      }
      out.f = sum;
      return true;
    });
    self = &e;
    e.SetF(0, {-7.0f, -7.0f, -7.0f, -7.0f});
    e.SetF(1, a);
    e.SetF(2, b);
    e.Run(Body());
    Vec out;
    for (int ch = 0; ch < 4; ++ch) out[ch] = e.Get(0, ch).f;
    return out;
  }
};

struct Case {
  const char* name;
  uint32_t control;
  Vec a, b;
  int size;  // channels compared
  Vec want;
};

void ExpectNear(const Vec& got, const Case& k, uint32_t stage) {
  for (int ch = 0; ch < k.size; ++ch) {
    EXPECT_NEAR(got[ch], k.want[ch], 1e-5f) << k.name << " channel " << ch << " stage " << stage;
  }
}

TEST_F(GeometricExpansionTest, NormalizeDividesEveryChannelByTheLength) {
  const Case cases[] = {
      {"float", kNrmDot3, {-2.5f, 0.0f, 0.0f, 9.0f}, {}, 1, {-1.0f}},
      {"vec2", kNrmDot3, {3.0f, -4.0f, 0.0f, 9.0f}, {}, 2, {0.6f, -0.8f}},
      // Length 7; w is not part of a three-channel dot.
      {"vec3", kNrmDot3, {2.0f, -3.0f, 6.0f, 9.0f}, {}, 3, {2.0f / 7, -3.0f / 7, 6.0f / 7}},
      // Length 5.
      {"vec4", kNrmDot4, {1.0f, -2.0f, 2.0f, 4.0f}, {}, 4, {0.2f, -0.4f, 0.4f, 0.8f}},
  };
  for (uint32_t stage : {kVS, kPS}) {
    for (const Case& k : cases) {
      ExpectNear(Eval(stage, OpTok(IL_OP_NRM, k.control), k.a, k.b, false), k, stage);
    }
  }
}

TEST_F(GeometricExpansionTest, CrossIsTheRightHandedProductAndKeepsW) {
  // (2, -1, 3) x (0.5, 4, -2) = (-1*-2 - 3*4, 3*0.5 - 2*-2, 2*4 - -1*0.5).
  const Case cases[] = {
      {"a x b", 0, {2.0f, -1.0f, 3.0f, 5.0f}, {0.5f, 4.0f, -2.0f, 6.0f}, 4, {-10.0f, 5.5f, 8.5f, -7.0f}},
      {"b x a", 0, {0.5f, 4.0f, -2.0f, 6.0f}, {2.0f, -1.0f, 3.0f, 5.0f}, 4, {10.0f, -5.5f, -8.5f, -7.0f}},
      // x cross y is z.
      {"x x y", 0, {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, 4, {0.0f, 0.0f, 1.0f, -7.0f}},
  };
  for (uint32_t stage : {kVS, kPS}) {
    for (const Case& k : cases) ExpectNear(Eval(stage, OpTok(IL_OP_CRS), k.a, k.b, true), k, stage);
  }
}

TEST_F(GeometricExpansionTest, ReflectMirrorsTheIncidentAtTheNormal) {
  const Case cases[] = {
      // I - 2 dot(I, N) N with N of unit length.
      {"float", kReflectUnit, {3.0f, 8.0f, 8.0f, 8.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 1, {-3.0f}},
      {"vec2", kReflectUnit, {1.0f, -1.0f, 8.0f, 8.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, 2, {1.0f, 1.0f}},
      // dot = 2*0.6 + 3*0.8 = 3.6: (1, 2 - 7.2*0.6, 3 - 7.2*0.8).
      {"vec3", kReflectUnit, {1.0f, 2.0f, 3.0f, 8.0f}, {0.0f, 0.6f, 0.8f, 0.0f}, 3, {1.0f, -2.32f, -2.76f}},
      // dot = 5: I - 10 N.
      {"vec4", kReflectUnit, {1.0f, 2.0f, 3.0f, 4.0f}, {0.5f, 0.5f, 0.5f, 0.5f}, 4, {-4.0f, -3.0f, -2.0f, -1.0f}},
      // dot(N, N) I - 2 dot(I, N) N: 4 I - 20 N.
      {"vec4 scaled", kReflectScaled, {1.0f, 2.0f, 3.0f, 4.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, 4,
       {-16.0f, -12.0f, -8.0f, -4.0f}},
      // dot(N, N) = 4, dot(I, N) = 2*2 = 4: (4*1, 4*2 - 8*2, 4*3).
      {"vec3 scaled", kReflectScaled, {1.0f, 2.0f, 3.0f, 8.0f}, {0.0f, 2.0f, 0.0f, 0.0f}, 3, {4.0f, -8.0f, 12.0f}},
  };
  for (uint32_t stage : {kVS, kPS}) {
    for (const Case& k : cases) {
      ExpectNear(Eval(stage, OpTok(IL_OP_REFLECT, k.control), k.a, k.b, true), k, stage);
    }
  }
}

}  // namespace
}  // namespace trt
