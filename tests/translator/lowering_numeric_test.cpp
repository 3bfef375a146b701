// Numeric checks of the lowerings through the reference IL evaluator: the
// arctangents against the C library, the matrix products against products
// computed here, and compares of equal and different operands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "il_opcodes.h"
#include "support/il_eval.h"
#include "support/translator_fixture.h"
#include "support/type_makers.h"

namespace {

constexpr uint32_t kTemp = IL_REGTYPE_TEMP;

// The distance in units in the last place between two floats of one sign.
int64_t Ulps(float a, float b) {
  // Also makes 0.0 and -0.0 zero units apart, and an infinity equal to itself.
  if (a == b) return 0;
  // A NaN on either side gives the largest distance, so it fails whatever tolerance the caller
  // uses.
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<int64_t>::max();
  int32_t ia, ib;
  std::memcpy(&ia, &a, 4);
  std::memcpy(&ib, &b, 4);
  // The bits of negative floats grow as the value falls. Subtracting from the minimum turns them
  // round into one rising scale: -0.0 (the minimum itself) becomes 0, and the negative value next
  // to it becomes -1.
  if (ia < 0) ia = std::numeric_limits<int32_t>::min() - ia;
  if (ib < 0) ib = std::numeric_limits<int32_t>::min() - ib;
  // Widened before subtracting, because the distance between a large positive and a large negative
  // value does not fit in 32 bits.
  return std::llabs(static_cast<int64_t>(ia) - static_cast<int64_t>(ib));
}

// Lowers one operation on hand-filled registers, runs the emitted code in the evaluator and reads
// the result register back, so the tests depend on computed values and not on the instructions
// chosen.
class TranslatorLoweringNumeric : public vxtest::TranslatorEmitTest {
 protected:
  Symbol* Temp(uint32_t dim, uint32_t id) { return Sym(Type(dim, EbpHigh), SF_TEMP, id); }
  static Operand Masked(Symbol* s) {
    Operand op;
    op.symbol = s;
    op.SetMask();
    return op;
  }
  void Run() {
    std::string error;
    // A failed assertion here leaves only this helper; the calling test goes on and compares
    // whatever the registers hold.
    ASSERT_TRUE(eval.Run(fn().literalCode, fn().code, error)) << error;
  }
  vxtest::ILEvaluator eval;
};

TEST_F(TranslatorLoweringNumeric, AtanOverItsWholeRange) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> xs = {0.0f, -0.0f, 1.0f, -1.0f, inf, -inf, 0.999999f, 1.000001f};
  // Steps through 53 magnitudes from 1e-6 to just under 1e6, each with both signs. With the 8
  // special values that makes 114 inputs, and two of 0.5 fill the last group of four.
  for (float m = 1e-6f; m <= 1e6f; m *= 1.7f) {
    xs.push_back(m);
    xs.push_back(-m);
  }
  while (xs.size() % 4 != 0) xs.push_back(0.5f);
  for (size_t i = 0; i < xs.size(); i += 4) {
    NewFunction();
    // A fresh evaluator drops the registers of the previous batch, so a lane the code fails to
    // write cannot pass on an old result.
    eval = vxtest::ILEvaluator();
    Symbol* x = Temp(SD_VEC4, 8000);
    Symbol* d = Temp(SD_VEC4, 8100);
    eval.Set(kTemp, 8000, xs[i], xs[i + 1], xs[i + 2], xs[i + 3]);
    tr().Push(Masked(x));
    tr().Push(Masked(d));
    tr().AddAtanOp();
    tr().Pop();
    Run();
    for (int c = 0; c < 4; ++c) {
      const float x0 = xs[i + static_cast<size_t>(c)];
      // The reference is computed in double and rounded once, which leaves nearly the whole
      // tolerance of 4 units to the lowering.
      const float want = static_cast<float>(std::atan(static_cast<double>(x0)));
      EXPECT_LE(Ulps(eval.Get(kTemp, 8100, c), want), 4) << x0 << " gives " << eval.Get(kTemp, 8100, c);
    }
  }
}

TEST_F(TranslatorLoweringNumeric, AtanOfTwoArgumentsByQuadrant) {
  struct Case {
    float y, x;
  } cases[] = {
      {1.0f, 0.0f},  {-2.0f, 0.0f}, {0.0f, 0.0f},   {0.0f, -1.0f}, {0.0f, -3.5f},  {0.0f, 2.0f},
      {1.0f, 1.0f},  {1.0f, -1.0f}, {-1.0f, -1.0f}, {-1.0f, 1.0f}, {2.5f, -0.25f}, {-0.3f, -4.0f},
      {1e-6f, -1e6f}, {-1e6f, 1e-6f}, {3.0f, 7.0f}, {-7.0f, 3.0f},
  };
  // Each pass reads four entries, one per lane, so the number of cases has to stay a multiple of
  // four; there are 16.
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i += 4) {
    NewFunction();
    eval = vxtest::ILEvaluator();
    Symbol* y = Temp(SD_VEC4, 8000);
    Symbol* x = Temp(SD_VEC4, 8001);
    Symbol* r = Temp(SD_VEC4, 8002);
    eval.Set(kTemp, 8000, cases[i].y, cases[i + 1].y, cases[i + 2].y, cases[i + 3].y);
    eval.Set(kTemp, 8001, cases[i].x, cases[i + 1].x, cases[i + 2].x, cases[i + 3].x);
    // R = y / x; R = atan(R); then the quadrant correction in R.
    tr().Push(Masked(x));
    // Sources are pushed last first: x, the divisor, lies below y, and the destination r goes on
    // top.
    tr().Push(Masked(y));
    tr().Push(Masked(r));
    tr().AddVectorOp(IL_OP_DIV, 3);
    tr().Pop();
    // R is source and destination at once, so this also checks that the arctangent does not
    // overwrite its input before the last use.
    tr().Push(Masked(r));
    tr().Push(Masked(r));
    tr().AddAtanOp();
    // The operands come as arguments here, not from the stack; the Pop that follows removes the
    // result left by AddAtanOp.
    tr().AddAtanQuadrantSelect(Masked(x), Masked(y), Masked(r));
    tr().Pop();
    Run();
    for (int c = 0; c < 4; ++c) {
      const Case& k = cases[i + static_cast<size_t>(c)];
      const float want = static_cast<float>(std::atan2(static_cast<double>(k.y), static_cast<double>(k.x)));
      EXPECT_LE(Ulps(eval.Get(kTemp, 8002, c), want), 4)
          << "atan(" << k.y << ", " << k.x << ") gives " << eval.Get(kTemp, 8002, c) << " not " << want;
    }
  }
}

// matCxR, column c at register base + c, row r in lane r.
uint32_t MatDim(int columns, int rows) { return SD_MAT2X2 + 3 * static_cast<uint32_t>(columns - 2) + static_cast<uint32_t>(rows - 2); }
// Counts on the vector sizes being consecutive constants; n runs from 2 to 4.
uint32_t VecDim(int n) { return SD_VEC2 + static_cast<uint32_t>(n - 2); }
// Gives multiples of 0.25 from -1.0 to 1.5, which floats hold exactly. Element(1, 2, 1) is 18 % 11
// = 7, then 1.75 - 1 = 0.75. The seed varies the data between operands, and the same call later
// yields the expected value.
float Element(int seed, int c, int r) { return 0.25f * static_cast<float>((seed * 7 + c * 3 + r * 5) % 11) - 1.0f; }

// Nine shapes, each with one product in either vector order and three matrix products. The
// non-square shapes expose swapped rows and columns, which a square one could hide in its register
// counts.
TEST_F(TranslatorLoweringNumeric, MatrixProductsOfEveryShape) {
  for (int cols = 2; cols <= 4; ++cols) {
    for (int rows = 2; rows <= 4; ++rows) {
      const std::string shape = "mat" + std::to_string(cols) + "x" + std::to_string(rows);
      // Writes one register per column. Lanes past the last row are zero.
      auto loadMatrix = [&](uint32_t base, int seed, int c0, int r0) {
        for (int c = 0; c < c0; ++c) {
          float lane[4] = {0, 0, 0, 0};
          for (int r = 0; r < r0; ++r) lane[r] = Element(seed, c, r);
          eval.Set(kTemp, base + static_cast<uint32_t>(c), lane[0], lane[1], lane[2], lane[3]);
        }
      };
      // v * M: v has one entry per row, the result one per column.
      {
        NewFunction();
        eval = vxtest::ILEvaluator();
        loadMatrix(8000, 1, cols, rows);
        float v[4] = {0, 0, 0, 0};
        for (int r = 0; r < rows; ++r) v[r] = Element(2, 0, r);
        eval.Set(kTemp, 8100, v[0], v[1], v[2], v[3]);
        // In both vector products the vector lies at the bottom, the matrix above it and the
        // destination on top. The push order does not tell v * M from M * v; the choice of routine
        // does.
        tr().Push(Masked(Temp(VecDim(rows), 8100)));
        tr().Push(Masked(Temp(MatDim(cols, rows), 8000)));
        tr().Push(Masked(Temp(VecDim(cols), 8200)));
        tr().AddMatrixOp();
        tr().Pop();
        Run();
        for (int c = 0; c < cols; ++c) {
          float want = 0;
          for (int r = 0; r < rows; ++r) want += v[r] * Element(1, c, r);
          // Products of quarters are multiples of 1/16, so the tolerance only absorbs rounding and
          // a wrong element cannot slip under it.
          EXPECT_NEAR(eval.Get(kTemp, 8200, c), want, 1e-5) << "v * " << shape << " [" << c << "]";
        }
      }
      // M * v: v has one entry per column, the result one per row.
      {
        NewFunction();
        eval = vxtest::ILEvaluator();
        loadMatrix(8000, 3, cols, rows);
        float v[4] = {0, 0, 0, 0};
        for (int c = 0; c < cols; ++c) v[c] = Element(4, c, 0);
        eval.Set(kTemp, 8100, v[0], v[1], v[2], v[3]);
        tr().Push(Masked(Temp(VecDim(cols), 8100)));
        tr().Push(Masked(Temp(MatDim(cols, rows), 8000)));
        tr().Push(Masked(Temp(VecDim(rows), 8200)));
        tr().AddReverseMatrixOp();
        tr().Pop();
        Run();
        for (int r = 0; r < rows; ++r) {
          float want = 0;
          for (int c = 0; c < cols; ++c) want += Element(3, c, r) * v[c];
          EXPECT_NEAR(eval.Get(kTemp, 8200, r), want, 1e-5) << shape << " * v [" << r << "]";
        }
      }
      // L * N with L matCxR and N matKxC for every K: a matKxR.
      for (int k = 2; k <= 4; ++k) {
        NewFunction();
        eval = vxtest::ILEvaluator();
        loadMatrix(8000, 5, cols, rows);
        loadMatrix(8100, 6, k, cols);
        // The right factor goes below the left one. With cols 2, rows 3 and k 4 this is mat2x3 *
        // mat4x2, giving a mat4x3 in registers 8200 to 8203.
        tr().Push(Masked(Temp(MatDim(k, cols), 8100)));
        tr().Push(Masked(Temp(MatDim(cols, rows), 8000)));
        tr().Push(Masked(Temp(MatDim(k, rows), 8200)));
        tr().AddMatrixTimesMatrixOp();
        tr().Pop();
        Run();
        for (int j = 0; j < k; ++j) {
          for (int r = 0; r < rows; ++r) {
            float want = 0;
            for (int c = 0; c < cols; ++c) want += Element(5, c, r) * Element(6, j, c);
            EXPECT_NEAR(eval.Get(kTemp, 8200 + static_cast<uint32_t>(j), r), want, 1e-5)
                << shape << " * mat" << k << "x" << cols << " [" << j << "][" << r << "]";
          }
        }
      }
    }
  }
}

TEST_F(TranslatorLoweringNumeric, ComparesOfEqualAndDifferentValues) {
  struct Case {
    ILRelOp relop;
    float a, b;
    float want;
  } cases[] = {
      {IL_RELOP_LT, 1, 2, 1}, {IL_RELOP_LT, 2, 2, 0}, {IL_RELOP_LT, 3, 2, 0}, {IL_RELOP_LE, 2, 2, 1},
      {IL_RELOP_LE, 3, 2, 0}, {IL_RELOP_GT, 3, 2, 1}, {IL_RELOP_GT, 2, 2, 0}, {IL_RELOP_GE, 2, 2, 1},
      {IL_RELOP_GE, 1, 2, 0}, {IL_RELOP_EQ, 2, 2, 1}, {IL_RELOP_EQ, -2, 2, 0}, {IL_RELOP_NE, 2, 2, 0},
      {IL_RELOP_NE, 2, -2, 1},
  };
  // The pairs of 2 and -2 have equal magnitudes, so a compare that lost the sign would report them
  // as equal.
  for (const Case& c : cases) {
    for (uint32_t dim : {uint32_t{SD_SCALAR}, uint32_t{SD_VEC3}}) {
      NewFunction();
      eval = vxtest::ILEvaluator();
      // Vectors differ, where they differ, in z only.
      eval.Set(kTemp, 8000, dim == SD_SCALAR ? c.a : 5.0f, 6.0f, c.a, 0.0f);
      eval.Set(kTemp, 8001, dim == SD_SCALAR ? c.b : 5.0f, 6.0f, c.b, 0.0f);
      // Only equality and inequality are tried on vectors; the ordering compares run on scalars
      // alone.
      if (dim != SD_SCALAR && c.relop != IL_RELOP_EQ && c.relop != IL_RELOP_NE) continue;
      tr().Push(Masked(Temp(dim, 8001)));
      tr().Push(Masked(Temp(dim, 8000)));
      tr().Push(Masked(Temp(SD_SCALAR, 8002)));
      // The last argument names the operation for joining component results: a product for
      // equality, where one 0 makes the whole 0, and a sum for inequality, where the single
      // differing z gives 0 + 0 + 1 = 1.
      tr().AddCompareOp(c.relop, 3, true, c.relop == IL_RELOP_NE ? IL_OP_ADD : IL_OP_MUL);
      const Operand result = tr().Pop();
      Run();
      // Reads the register the returned operand names and does not assume it is the pushed
      // destination.
      EXPECT_EQ(eval.Get(kTemp, result.symbol->GetILID(), 0), c.want)
          << c.relop << " " << c.a << " " << c.b << " dim " << dim;
    }
  }
}

TEST_F(TranslatorLoweringNumeric, StructuresThatDifferOnlyInTheirLastMember) {
  using fetypes::ArrayOf;
  using fetypes::Mat;
  using fetypes::Scalar;
  const TType f = Scalar(EbtFloat);
  struct Case {
    const char* name;
    std::vector<TType> members;
    // Registers the structure fills: a mat2 takes one per column, and each float or array element
    // takes one of its own, so {mat2 m; float f;} needs 2 + 1 = 3.
    uint32_t registers;
  } cases[] = {
      {"{mat2 m; float f;}", {Mat(2, 2), f}, 3},
      {"five floats", {f, f, f, f, f}, 5},
      {"{float a[3];}", {ArrayOf(f, 3)}, 3},
  };
  for (const Case& c : cases) {
    for (bool differ : {false, true}) {
      for (ILRelOp relop : {IL_RELOP_EQ, IL_RELOP_NE}) {
        NewFunction();
        eval = vxtest::ILEvaluator();
        TTypeList* list = new TTypeList;
        for (TType t : c.members) {
          // The loop variable is a copy, so setting its precision leaves the table's members as
          // they are for the next round.
          t.setPrecision(EbpHigh);
          list->push_back({new TType(t), 0});
        }
        TType* s = new TType(EbtStruct);
        s->setStruct(list);
        SymbolType type = tr().GetTypeFromTType(s);
        type.precision = type.defaultPrecision = EbpHigh;
        for (uint32_t r = 0; r < c.registers; ++r) {
          // Register r holds 1 + r in x on both sides, so comparing mismatched registers would
          // show too. When the sides differ, the last one gets 9 + r: with three registers, 8002
          // holds 3 and 8102 holds 11.
          const float last = r + 1 == c.registers && differ ? 9.0f : 1.0f;
          eval.Set(kTemp, 8000 + r, 1.0f + static_cast<float>(r), 2.0f, 0.0f, 0.0f);
          eval.Set(kTemp, 8100 + r, r + 1 == c.registers ? last + static_cast<float>(r) : 1.0f + static_cast<float>(r),
                   2.0f, 0.0f, 0.0f);
        }
        // Integer operations off: the placeholder is a float scalar.
        tr().Push(Masked(Sym(type, SF_TEMP, 8100)));
        tr().Push(Masked(Sym(type, SF_TEMP, 8000)));
        tr().Push(Masked(Temp(SD_SCALAR, 8200)));
        tr().AddCompareOp(relop, 3, true, relop == IL_RELOP_NE ? IL_OP_ADD : IL_OP_MUL);
        const Operand result = tr().Pop();
        Run();
        // The answer expected for equal structures; differing ones must give the opposite, 1 -
        // equal.
        const float equal = relop == IL_RELOP_EQ ? 1.0f : 0.0f;
        EXPECT_EQ(eval.Get(kTemp, result.symbol->GetILID(), 0), differ ? 1.0f - equal : equal)
            << c.name << (differ ? " differing" : " equal") << " relop " << relop;
      }
    }
  }
}

}  // namespace
