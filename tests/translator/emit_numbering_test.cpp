// Provisional register numbering of temporaries, global temporaries and
// argument registers, and the colour-conversion kinds of sampler shapes.
#include <gtest/gtest.h>

#include "support/translator_fixture.h"

namespace {

// Reserves registers through the translator and checks the numbers it hands out. Temporaries count
// from 8192 within the current function, global temporaries from 4608 and arguments from 0, and a
// value advances its counter by as many registers as its shape needs. NewFunction() restarts the
// temporaries but leaves the global ones running, so the expected numbers depend on the order of
// the calls. The limit tests fill a counter to its end and then ask for more, which has to fail
// the translation with a single message.
class TranslatorEmitNumbering : public vxtest::TranslatorEmitTest {};

TEST_F(TranslatorEmitNumbering, TemporariesTakeConsecutiveRegisters) {
  EXPECT_EQ(tr().GetNewTemp(SD_VEC4, EbpHigh)->GetILID(), 8192u);
  Symbol* m = tr().GetNewTemp(SD_MAT3X3, EbpMedium);
  // A mat3 takes one register per column, 8193 to 8195, which is why the scalar after it gets
  // 8196.
  EXPECT_EQ(m->GetILID(), 8193u);
  EXPECT_EQ(m->GetFreq(), SF_IMMEDIATE);
  EXPECT_EQ(tr().GetNewTemp(SD_SCALAR, EbpHigh)->GetILID(), 8196u);
  // A new function numbers from 8192 again.
  NewFunction();
  EXPECT_EQ(tr().GetNewTemp(SD_SCALAR, EbpHigh)->GetILID(), 8192u);
  EXPECT_EQ(fn().tempCount, 1u);
}

TEST_F(TranslatorEmitNumbering, RegistersOfEachShape) {
  struct Case {
    const char* what;
    SymbolType type;
    uint32_t registers;
  } cases[] = {
      {"row-major mat2x4", [] {
         SymbolType t = Type(SD_MAT2X4, EbpHigh);
         t.matrixLayout = EmlRowMajor;
         return t;
       }(), 4},
      {"column-major mat2x4", Type(SD_MAT2X4, EbpHigh), 2},
      {"float[3]", Type(SD_SCALAR, EbpHigh, EbtFloat, 3), 3},
      {"mat4[2]", Type(SD_MAT4X4, EbpHigh, EbtFloat, 2), 8},
      {"NV12 external sampler", Type(SD_SAMPLER_EXTERNAL_NV12, EbpHigh), 2},
      {"external sampler", Type(SD_SAMPLER_EXTERNAL, EbpHigh), 3},
  };
  for (const Case& c : cases) {
    NewFunction();
    Symbol* s = tr().GetNewTemp(c.type);
    EXPECT_EQ(s->GetILID(), 8192u) << c.what;
    // The size is not read directly: the number of a scalar reserved right after shows it. For
    // mat4[2] that is 4 columns times 2 elements, so the scalar lands at 8192 + 8 = 8200.
    EXPECT_EQ(tr().GetNewTemp(SD_SCALAR, EbpHigh)->GetILID(), 8192u + c.registers) << c.what;
  }
}

TEST_F(TranslatorEmitNumbering, Es300TemporariesTakeTheirBasicTypeFromTheShape) {
  // The cast below is valid only on a halti translator, so one has to be built before it.
  Make(EShLangFragment, 1, false);
  TKyvCompilerHalti& halti = static_cast<TKyvCompilerHalti&>(tr());
  struct Case {
    SymbolDimension dimension;
    uint32_t basicType;
  } cases[] = {
      {SD_IVEC3, EbtInt}, {SD_ISAMPLER2D_ARRAY, EbtInt}, {SD_UVEC2, EbtUInt}, {SD_USAMPLER3D, EbtUInt},
      {SD_SCALAR, EbtFloat}, {SD_VEC4, EbtFloat}, {SD_MAT2X2, EbtFloat},
  };
  for (const Case& c : cases) {
    // The same object reached through tr() answers with float for SD_IVEC3 further down, so the
    // static type of the reference decides which form runs.
    EXPECT_EQ(halti.GetNewTemp(c.dimension, EbpHigh)->GetBasicType(), c.basicType) << c.dimension;
  }
  // The ES 1.00 form is float whatever the shape.
  EXPECT_EQ(tr().GetNewTemp(SD_IVEC3, EbpHigh)->GetBasicType(), static_cast<uint32_t>(EbtFloat));
}

TEST_F(TranslatorEmitNumbering, GlobalTemporariesRunOverTheWholeShader) {
  EXPECT_EQ(tr().GetFreeGlobalTemp(Type(SD_VEC4, EbpHigh)), 4608u);
  EXPECT_EQ(tr().GetFreeGlobalTemp(Type(SD_VEC4, EbpHigh)), 4609u);
  // The global counter survives the change of function: the mat2 gets 4610 and 4611, and the
  // scalar follows at 4612.
  NewFunction();
  EXPECT_EQ(tr().GetFreeGlobalTemp(Type(SD_MAT2X2, EbpHigh)), 4610u);
  EXPECT_EQ(tr().GetFreeGlobalTemp(Type(SD_SCALAR, EbpHigh)), 4612u);
  // Reserved temporaries share the function's counter with the Symbols.
  EXPECT_EQ(tr().GetFreeTemp(Type(SD_MAT3X3, EbpHigh)), 8192u);
  EXPECT_EQ(tr().GetNewTemp(SD_SCALAR, EbpHigh)->GetILID(), 8195u);
}

TEST_F(TranslatorEmitNumbering, ArgumentRegisters) {
  const SymbolType mat = Type(SD_MAT3X3, EbpHigh);
  // An explicit index is used as the register and leaves argumentCounter alone; -1 takes the next
  // free registers, here 0 to 2 for the mat3 and 3 for the vec2.
  Symbol* fixed = tr().GetArgTemp(mat, 5);
  EXPECT_EQ(fixed->GetILID(), 5u);
  EXPECT_EQ(fixed->GetFreq(), SF_IMMEDIATE);
  EXPECT_EQ(fn().argumentCounter, 0u);
  EXPECT_EQ(tr().GetArgTemp(mat, -1)->GetILID(), 0u);
  EXPECT_EQ(tr().GetArgTemp(Type(SD_VEC2, EbpHigh), -1)->GetILID(), 3u);
  EXPECT_EQ(fn().argumentCounter, 4u);
}

TEST_F(TranslatorEmitNumbering, ConversionFormats) {
  for (uint32_t d = SD_SAMPLER_EXTERNAL; d <= SD_SAMPLER_EXTERNAL_NV12; ++d) {
    EXPECT_EQ(tr().GetConversionFormat(static_cast<SymbolDimension>(d)), 5) << d;
  }
  const struct {
    SymbolDimension d;
    int format;
  } cases[] = {{SD_SAMPLER2D_601_Y2R, 0}, {SD_SAMPLER2D_709_Y2R, 1}, {SD_SAMPLER2D_601_R2Y, 2},
               {SD_SAMPLER2D_709_R2Y, 3}, {SD_SAMPLER_Y2Y, 4},        {SD_SAMPLER1D_SHADOW, -1},
               {SD_SAMPLERCUBE, -1},      {SD_VEC4, -1}};
  for (const auto& c : cases) EXPECT_EQ(tr().GetConversionFormat(c.d), c.format) << c.d;
}

// Register numbers are 16 bits wide and global temporaries end below 8192:
// whatever would reach past its range is reported once and the translation
// goes on.
TEST_F(TranslatorEmitNumbering, RegistersPastTheirRangeAreReported) {
  // 8192 + 57343 = 65535, so the array leaves exactly one number that still fits 16 bits.
  EXPECT_EQ(tr().GetNewTemp(Type(SD_SCALAR, EbpHigh, EbtFloat, 57343))->GetILID(), 8192u);
  EXPECT_EQ(tr().GetNewTemp(SD_VEC4, EbpHigh)->GetILID(), 65535u);
  EXPECT_TRUE(tr().Succeeded());
  // 65536 no longer fits. The caller still gets a Symbol, and only the status and the log tell of
  // the error.
  EXPECT_EQ(tr().GetNewTemp(SD_VEC4, EbpHigh)->GetILID(), 65536u);
  EXPECT_FALSE(tr().Succeeded());
  EXPECT_EQ(Log(), "Internal compiler error: Too many registers\n");
}

TEST_F(TranslatorEmitNumbering, EachCounterHasItsLimit) {
  struct Case {
    const char* what;
    void (*fill)(vxtest::TranslatorEmitTest&, TKyvCompiler&);
    void (*last)(vxtest::TranslatorEmitTest&, TKyvCompiler&);
  } cases[] = {
      {"global temporaries",
       [](vxtest::TranslatorEmitTest&, TKyvCompiler& t) {
         // 4608 + 3584 = 8192, so this one array uses up the global range without crossing into
         // the function temporaries.
         EXPECT_EQ(t.GetFreeGlobalTemp(Type(SD_SCALAR, EbpHigh, EbtFloat, 3584)), 4608u);
       },
       [](vxtest::TranslatorEmitTest&, TKyvCompiler& t) { EXPECT_EQ(t.GetFreeGlobalTemp(Type(SD_VEC4, EbpHigh)), 8192u); }},
      {"arguments",
       [](vxtest::TranslatorEmitTest&, TKyvCompiler& t) {
         EXPECT_EQ(t.GetArgTemp(Type(SD_SCALAR, EbpHigh, EbtFloat, 65536), -1)->GetILID(), 0u);
       },
       [](vxtest::TranslatorEmitTest&, TKyvCompiler& t) { t.GetArgTemp(Type(SD_VEC4, EbpHigh), -1); }},
      {"literals",
       [](vxtest::TranslatorEmitTest&, TKyvCompiler& t) { t.GetCurrentFunction().literalConstantCount = 0xFFFF; IL_Float v; t.SymbolFromFloatConstantDefinition(&v, EbpHigh); },
       [](vxtest::TranslatorEmitTest&, TKyvCompiler& t) { IL_Float v; t.SymbolFromFloatConstantDefinition(&v, EbpHigh); }},
  };
  for (const Case& c : cases) {
    // A reported error stays with its translator and log, so each case needs a fresh one.
    Make(EShLangFragment, 0, false);
    c.fill(*this, tr());
    // Filling to the end must still succeed, otherwise the failure below could not be pinned on
    // the last request.
    EXPECT_TRUE(tr().Succeeded()) << c.what;
    c.last(*this, tr());
    EXPECT_FALSE(tr().Succeeded()) << c.what;
    EXPECT_EQ(Log(), "Internal compiler error: Too many registers\n") << c.what;
  }
}

}  // namespace
