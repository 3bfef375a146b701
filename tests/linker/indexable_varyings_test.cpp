// Varyings held in indexable temporaries: the fragment stage's copy of each
// varying register into its temporary, and the vertex stage's end-of-main
// copy of each used element out of its temporary. Both are run through the
// IL evaluator on known register contents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "il_opcodes.h"
#include "linker_builder.h"
#include "support/il_eval.h"

namespace {

using linkertest::Builder;
using linkertest::Shape;

constexpr uint32_t kInterp = IL_REGTYPE_INTERP;
constexpr uint32_t kHalfInterp = IL_REGTYPE_HALF_INTERP;
constexpr uint32_t kItemp = IL_REGTYPE_ITEMP;
constexpr uint32_t kHalfItemp = IL_REGTYPE_HALF_ITEMP;

// Component c of varying register r before the copy: 10 r + c + 1.
float Incoming(uint32_t r, int c) { return static_cast<float>(10 * r + static_cast<uint32_t>(c) + 1); }

// The temporary's registers start out at -1, so a lane the copy must not
// write can be told from one it wrote.
constexpr float kUntouched = -1.0f;

struct MatrixCase {
  uint32_t dimension;
  uint32_t columns, rows;
};

// Every matrix shape: columns and rows by hand.
const MatrixCase kMatrices[] = {
    {SD_MAT2X2, 2, 2}, {SD_MAT2X3, 2, 3}, {SD_MAT2X4, 2, 4}, {SD_MAT3X2, 3, 2}, {SD_MAT3X3, 3, 3},
    {SD_MAT3X4, 3, 4}, {SD_MAT4X2, 4, 2}, {SD_MAT4X3, 4, 3}, {SD_MAT4X4, 4, 4},
};

// Copies the varying into temp 3 in the fragment stage and checks every
// register of the temp: component i of temp register k below `rows` holds
// component field + i of varying register first + k, the others are left.
void CheckFragmentCopy(Symbol* v, uint32_t registers, uint32_t rows, uint32_t field, bool es300) {
  SymbolMapById temps;
  temps[3] = v;
  std::vector<uint32_t> tokens;
  TKyvLinker::SetupIndexableTempsIL(tokens, temps, es300, true);
  // Two declarations of three tokens each come first.
  ASSERT_GE(tokens.size(), 6u);
  const std::vector<uint32_t> code(tokens.begin() + 6, tokens.end());
  const bool high = v->GetType().precision == EbpHigh;
  const uint32_t interp = v->GetRegType();
  EXPECT_EQ(interp, high ? kInterp : kHalfInterp);
  const uint32_t itemp = high ? kItemp : kHalfItemp;
  vxtest::ILEvaluator e;
  const uint32_t first = v->GetILID();
  for (uint32_t r = 0; r < registers; ++r) {
    e.Set(interp, first + r, Incoming(first + r, 0), Incoming(first + r, 1), Incoming(first + r, 2),
          Incoming(first + r, 3));
    e.Set(itemp, 3 + r, kUntouched, kUntouched, kUntouched, kUntouched);
  }
  std::string error;
  ASSERT_TRUE(e.Run({}, code, error)) << error;
  for (uint32_t k = 0; k < registers; ++k) {
    for (int i = 0; i < 4; ++i) {
      const float expected = static_cast<uint32_t>(i) < rows ? Incoming(first + k, static_cast<int>(field) + i)
                                                             : kUntouched;
      EXPECT_EQ(e.Get(itemp, 3 + k, i), expected) << "register " << k << " component " << i;
    }
  }
}

TEST(LinkerIndexableVaryings, EveryMatrixColumnIsCopiedWholeIntoItsTemporary) {
  for (const MatrixCase& m : kMatrices) {
    for (uint32_t elements : {1u, 3u}) {
      for (uint32_t precision : {EbpHigh, EbpMedium}) {
        SCOPED_TRACE(testing::Message() << "matrix " << m.columns << "x" << m.rows << ", " << elements
                                        << " element(s), precision " << precision);
        Builder b;
        Symbol* v = b.Sym("m", Shape(m.dimension, precision, elements), SF_VARYING, 4);
        const uint32_t registers = m.columns * elements;
        v->SetITempAssociation(3, 0, registers);
        v->SetITempILID(3);
        CheckFragmentCopy(v, registers, m.rows, 0, precision == EbpHigh);
      }
    }
  }
}

// A two-row matrix or a pair packed into z and w of its registers lands in
// x and y of the temporary.
TEST(LinkerIndexableVaryings, PairsPackedIntoZAndWAreReadFromThere) {
  const struct {
    uint32_t dimension, elements, registers;
  } cases[] = {{SD_MAT2X2, 1, 2}, {SD_MAT4X2, 1, 4}, {SD_MAT2X2, 2, 4}, {SD_VEC2, 3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "shape " << c.dimension << ", " << c.elements << " element(s)");
    Builder b;
    Symbol* v = b.Sym("m", Shape(c.dimension, EbpHigh, c.elements), SF_VARYING, 6);
    v->SetField(2);
    v->SetITempAssociation(3, 0, c.registers);
    v->SetITempILID(3);
    CheckFragmentCopy(v, c.registers, 2, 2, false);
  }
}

// The fragment stage declares only the elements of a varying array that
// the program uses, and reads only those into the temporary.
TEST(LinkerIndexableVaryings, OnlyTheUsedElementsOfAnArrayAreReadIn) {
  Builder b;
  Symbol* v = b.Sym("arr", Shape(SD_MAT2X2, EbpHigh, 4), SF_VARYING, 4);
  v->SetITempAssociation(3, 0, 8);
  v->SetITempILID(3);
  v->AddArrayElementUsed(2);
  v->AddArrayElementUsed(0);
  SymbolMapById temps{{3, v}};
  std::vector<uint32_t> tokens;
  TKyvLinker::SetupIndexableTempsIL(tokens, temps, false, true);
  ASSERT_GE(tokens.size(), 6u);
  vxtest::ILEvaluator e;
  for (uint32_t r = 0; r < 8; ++r) {
    e.Set(kInterp, 4 + r, Incoming(4 + r, 0), Incoming(4 + r, 1), Incoming(4 + r, 2), Incoming(4 + r, 3));
    e.Set(kItemp, 3 + r, kUntouched, kUntouched, kUntouched, kUntouched);
  }
  std::string error;
  ASSERT_TRUE(e.Run({}, std::vector<uint32_t>(tokens.begin() + 6, tokens.end()), error)) << error;
  // Elements 0 and 2 are registers 0, 1 and 4, 5 of the temp.
  for (uint32_t k = 0; k < 8; ++k) {
    const bool used = k == 0 || k == 1 || k == 4 || k == 5;
    EXPECT_EQ(e.Get(kItemp, 3 + k, 0), used ? Incoming(4 + k, 0) : kUntouched) << k;
    EXPECT_EQ(e.Get(kItemp, 3 + k, 1), used ? Incoming(4 + k, 1) : kUntouched) << k;
  }
}

// An output array held in an indexable temporary, of which only some
// elements are used: each used element's registers are moved out of the
// temporary's registers of that same element.
TEST(LinkerIndexableVaryings, TheVertexStageMovesEachUsedElementOutOfItsOwnRegisters) {
  const struct {
    const char* name;
    uint32_t dimension, perElement;
    std::vector<int> used;
  } cases[] = {
      {"vec4[4], elements 0 and 2", SD_VEC4, 1, {0, 2}},
      {"vec4[4], elements 1 and 3", SD_VEC4, 1, {1, 3}},
      {"vec4[4], element 3 alone", SD_VEC4, 1, {3}},
      {"mat2[4], elements 0 and 3", SD_MAT2X2, 2, {0, 3}},
      {"mat3[4], elements 1 and 2", SD_MAT3X3, 3, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Builder b;
    const SymbolType type = Shape(c.dimension, EbpHigh, 4);
    // The output varying from register 2 on, its shadow held in temp 5.
    Symbol* out = b.Sym("arr", type, SF_VARYING, 2);
    Symbol* shadow = b.Sym("arr", type, SF_TEMP, 1040);
    shadow->SetITempAssociation(7, 0, 4 * c.perElement);
    for (int e : c.used) shadow->AddArrayElementUsed(e);
    Symbol* temp = b.Sym("arr", type, SF_TEMP, 1040);
    temp->SetITempILID(5);
    SymbolMapByName outputs{{"arr", out}};
    SymbolMapByName globals{{"arr", shadow}};
    SymbolMapById temps{{7, temp}};
    std::vector<uint32_t> footer;
    TKyvLinker::AppendILFooter(footer, outputs, globals, temps, 0, nullptr, true, false, true);

    vxtest::ILEvaluator e;
    // Register k of the temp holds (100 + k, 200 + k, 300 + k, 400 + k).
    for (uint32_t k = 0; k < 4 * c.perElement; ++k) {
      const float f = static_cast<float>(k);
      e.Set(kItemp, 5 + k, 100 + f, 200 + f, 300 + f, 400 + f);
    }
    std::string error;
    ASSERT_TRUE(e.Run({}, footer, error)) << error;
    const uint32_t rows = c.dimension == SD_VEC4 ? 4 : c.perElement;
    for (int el : c.used) {
      for (uint32_t j = 0; j < c.perElement; ++j) {
        const uint32_t k = static_cast<uint32_t>(el) * c.perElement + j;
        for (uint32_t i = 0; i < rows; ++i) {
          EXPECT_EQ(e.Get(kInterp, 2 + k, static_cast<int>(i)), static_cast<float>(100 * (i + 1) + k))
              << "element " << el << " register " << j << " component " << i;
        }
      }
    }
  }
}

}  // namespace
