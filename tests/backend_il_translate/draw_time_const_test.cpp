// Draw-time constants: the client's values recorded in the iterator's lists
// before the stream is read, applied afterwards to the constant registers the
// shader reads, the shader's own definitions winning over them, and the
// stage side each shader kind reads.
#include "tests/backend_il_translate/translate_fixture.h"

namespace trt {
namespace {

// Feeds client constants to the CFG through the source shader's arrays, where index 0 is the
// vertex side and index 1 the pixel side. Each test runs a single mov and does its work in the
// callback, calling ProcessDrawTimeConstantsBefore to fill the iterator or
// ProcessDrawTimeConstantsAfter to define registers in the CFG's table. The two sides hold
// different values, so reading the wrong one changes the result. Values and instructions are
// carried out of the callback in locals and checked after the run has returned its code.
class DrawTimeConstTest : public TranslateTest {
 protected:
  void SetUp() override {
    TranslateTest::SetUp();
    FillArrays();
  }
  // Sets each pointer together with its count, so calling it again undoes whatever a test cleared.
  // The arrays are members of the fixture and outlive each run of the test.
  void FillArrays() {
    // Vertex side: b0 = 0, b1 = 9, i0 = (8, 1, 2, 3), c3 = 0.5.
    // Pixel side: b0 = 1, b1 = 0, b2 = 5, i0 = (4, 0, 1, 0), c3 = 0.25, c5.
    src.boolConstants[0] = vsBools_;
    src.u32NumBoolVSConst = 2;
    src.boolConstants[1] = psBools_;
    src.u32NumBoolPSConst = 3;
    src.intConstants[0] = vsInts_;
    src.u32NumIntVSConst = 1;
    src.intConstants[1] = psInts_;
    src.u32NumIntPSConst = 1;
    src.floatConstants[0] = vsFloats_;
    src.u32NumFloatVSConst = 1;
    src.floatConstants[1] = psFloats_;
    src.u32NumFloatPSConst = 2;
  }

  // The load-constant definition of a register.
  IRInst* Definition(RegType type, int number) {
    // Find does not create, so a register that is absent gives null here, just like one without a
    // definition; neither case is an error by itself. Only the first definition is returned.
    VRegInfo* r = cfg->vregTable->Find(type, number, 0);
    return r == nullptr || r->defs->Count() == 0 ? nullptr : (*r->defs)[0];
  }
  // Requires all four channels to be defined, so it does not suit a partial definition such as the
  // two-channel literal. The null check ends only this helper, not the calling test.
  static void ExpectChannels(const IRInst* def, uint32_t kind, const std::array<uint32_t, 4>& values) {
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(DefinedChannels(def), 0xFu);
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(GetKonst(def, c).kind, kind) << "channel " << c;
      EXPECT_EQ(GetKonst(def, c).value, values[c]) << "channel " << c;
    }
  }

  // The 9 is deliberately neither 0 nor 1: GetBool must return it as 1.
  const uint32_t vsBools_[2] = {0, 9};
  // The 5 shows the other path: a definition made from it keeps the word 5 and is not reduced to
  // 1.
  const uint32_t psBools_[3] = {1, 0, 5};
  const _SC_INT_CONSTANT vsInts_[1] = {{8, 1, 2, 3}};
  const _SC_INT_CONSTANT psInts_[1] = {{4, 0, 1, 0}};
  const _SC_FLOAT_CONSTANT vsFloats_[1] = {{0, 3, {0.5f, 0.5f, 0.5f, 0.5f}}};
  // The second field is the register number. The first differs between the two c3 entries (0 and
  // 7), and c3 must be found either way.
  const _SC_FLOAT_CONSTANT psFloats_[2] = {{7, 3, {0.25f, 0.25f, 0.25f, 0.25f}}, {0, 5, {1, 2, 3, 4}}};
};

// Vertex, hull and domain kinds read side 0; pixel and compute kinds read side 1. With b1 = 9
// against 0, i0.x = 8 against 4 and c3 = 0.5 against 0.25, each lookup tells the sides apart.
TEST_F(DrawTimeConstTest, StageSideChoosesTheArrays) {
  struct Case {
    const char* name;
    uint32_t shaderType;
    int kind;  // set directly for kinds the reader refuses
    uint32_t bool1;
    uint32_t int0x;
    float c3;
    bool hasC5;
  };
  const std::vector<Case> cases = {
      {"pixel", 1, -1, 0, 4, 0.25f, true},
      {"vertex", 0, -1, 1, 8, 0.5f, false},
      {"hull", 0, 4, 1, 8, 0.5f, false},
      {"domain", 0, 5, 1, 8, 0.5f, false},
      {"compute", 1, 3, 0, 4, 0.25f, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t b1 = 0;
    uint32_t i0 = 0;
    float c3[4] = {};
    float c5[4] = {};
    bool c5found = false;
    ASSERT_EQ(Run(k.shaderType, {OpTok(IL_OP_MOV), R(0), R(1)},
                  [&](ILInstIterator& it) {
                    // Must come before the constants are processed, since the kind decides which
                    // side is recorded.
                    if (k.kind >= 0) cfg->shaderKind = k.kind;
                    cfg->ProcessDrawTimeConstantsBefore(it);
                    b1 = it.GetBool(1);
                    EXPECT_TRUE(it.GetIntConst(0, 0, &i0));
                    EXPECT_TRUE(it.GetFloatConsts(3, c3, 0));
                    // Only the pixel side has an entry for c5, so on the vertex side the lookup
                    // itself must report failure.
                    c5found = it.GetFloatConsts(5, c5, kXYZW);
                  }),
              kCaseDone);
    EXPECT_EQ(b1, k.bool1);
    EXPECT_EQ(i0, k.int0x);
    // Exact comparison is fine, as 0.25 and 0.5 have exact float forms.
    EXPECT_EQ(c3[0], k.c3);
    EXPECT_EQ(c5found, k.hasC5);
    if (k.hasC5) {
      EXPECT_EQ(c5[3], 4.0f);
    }
  }
}

TEST_F(DrawTimeConstTest, AppliedToTheRegistersTheShaderReads) {
  IRInst* b2 = nullptr;
  IRInst* i0 = nullptr;
  IRInst* c3 = nullptr;
  // Starts as true so that the final check fails unless the callback really looked c5 up.
  bool c5Made = true;
  ASSERT_EQ(Run(1, {OpTok(IL_OP_MOV), R(0), R(1)},
                [&](ILInstIterator&) {
                  // The registers the shader reads; it never reads c5.
                  cfg->vregTable->FindOrCreate(OpTables::kRegB, 2, 0);
                  cfg->vregTable->FindOrCreate(OpTables::kRegI, 0, 0);
                  cfg->vregTable->FindOrCreate(OpTables::kRegC, 3, 0);
                  // Handles only registers already in the table, hence the creation by hand above:
                  // the mov itself names no constant register.
                  cfg->ProcessDrawTimeConstantsAfter();
                  b2 = Definition(OpTables::kRegB, 2);
                  i0 = Definition(OpTables::kRegI, 0);
                  c3 = Definition(OpTables::kRegC, 3);
                  // Looked up with Find, because FindOrCreate would make the very register whose
                  // absence is tested.
                  c5Made = cfg->vregTable->Find(OpTables::kRegC, 5, 0) != nullptr;
                }),
            kCaseDone);
  // A boolean is broadcast with the client's word.
  ExpectChannels(b2, kKonstBool, {5, 5, 5, 5});
  // Unlike the boolean, an integer constant keeps a separate value for each channel.
  ExpectChannels(i0, kKonstInt, {4, 0, 1, 0});
  ExpectChannels(c3, kKonstFloat, {Bits(0.25f), Bits(0.25f), Bits(0.25f), Bits(0.25f)});
  EXPECT_FALSE(c5Made) << "an unread register gets no IR";
}

TEST_F(DrawTimeConstTest, TheShadersOwnDefinitionWins) {
  IRInst* c3 = nullptr;
  ASSERT_EQ(Run(1, {OpTok(IL_OP_MOV), R(0), R(1)},
                [&](ILInstIterator&) {
                  unsigned def[4] = {Bits(1), Bits(2), Bits(3), Bits(4)};
                  // Has to precede the client's values: c3 is then already defined as (1, 2, 3,
                  // 4), and the pixel side's 0.25 must not replace it.
                  cfg->SetConstValDuringExpansion(IL_REGTYPE_CONST_FLOAT, 3, 4, def, true);
                  cfg->ProcessDrawTimeConstantsAfter();
                  c3 = Definition(OpTables::kRegC, 3);
                }),
            kCaseDone);
  ExpectChannels(c3, kKonstFloat, {Bits(1), Bits(2), Bits(3), Bits(4)});
}

// The count does not always equal the number of defined channels: a boolean given one value
// defines all four, while a literal given two defines x and y only, mask 0x3. A half constant
// lands in the same register file as a float constant and has the float kind.
TEST_F(DrawTimeConstTest, DefinitionsByType) {
  struct Case {
    const char* name;
    ILRegType type;
    RegType irType;
    int count;
    std::array<uint32_t, 4> values;
    uint32_t kind;
    uint32_t defined;  // the channel-defined mask
  };
  const std::vector<Case> cases = {
      {"boolean", IL_REGTYPE_CONST_BOOL, OpTables::kRegB, 1, {1, 0, 0, 0}, kKonstBool, 0xF},
      {"integer", IL_REGTYPE_CONST_INT, OpTables::kRegI, 4, {7, 8, 9, 10}, kKonstInt, 0xF},
      {"literal, two channels", IL_REGTYPE_LITERAL, OpTables::kRegK, 2, {7, 8, 0, 0}, kKonstInt, 0x3},
      {"half constant", IL_REGTYPE_CONST_HALF, OpTables::kRegC, 4, {Bits(1), Bits(2), Bits(3), Bits(4)}, kKonstFloat,
       0xF},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    IRInst* def = nullptr;
    ASSERT_EQ(Run(1, {OpTok(IL_OP_MOV), R(0), R(1)},
                  [&](ILInstIterator&) {
                    unsigned v[4] = {k.values[0], k.values[1], k.values[2], k.values[3]};
                    cfg->SetConstValDuringExpansion(k.type, 1, k.count, v, true);
                    def = Definition(k.irType, 1);
                  }),
              kCaseDone);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(DefinedChannels(def), k.defined);
    const uint32_t first = k.values[0];
    for (int c = 0; c < 4; ++c) {
      // Channels outside the mask have no constant to compare, such as z and w of the literal.
      if (((k.defined >> c) & 1u) == 0) continue;
      EXPECT_EQ(GetKonst(def, c).kind, k.kind) << "channel " << c;
      // A boolean repeats its first value, so channels 1 to 3 expect 1 although the table row
      // holds 0 there.
      EXPECT_EQ(GetKonst(def, c).value, k.kind == kKonstBool ? first : k.values[c]) << "channel " << c;
    }
  }
}

// Only side 1 is cleared, because the runs use shader type 1, which reads that side.
TEST_F(DrawTimeConstTest, CountWithoutItsArrayFails) {
  struct Case {
    const char* name;
    std::function<void(_SC_SRCSHADER&)> clear;
  };
  const std::vector<Case> cases = {
      {"booleans", [](_SC_SRCSHADER& s) { s.boolConstants[1] = nullptr; }},
      {"integers", [](_SC_SRCSHADER& s) { s.intConstants[1] = nullptr; }},
      {"floats", [](_SC_SRCSHADER& s) { s.floatConstants[1] = nullptr; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Restores the array cleared in the previous round; otherwise the missing booleans would make
    // the later cases fail for the wrong reason.
    FillArrays();
    k.clear(src);
    EXPECT_EQ(Run(1, {OpTok(IL_OP_MOV), R(0), R(1)},
                  [&](ILInstIterator& it) { cfg->ProcessDrawTimeConstantsBefore(it); }),
              kResultInternal);
    // A separate run, since the first failure ends its run. It shows that the later step detects
    // the missing array without the earlier one having been called in this callback.
    EXPECT_EQ(Run(1, {OpTok(IL_OP_MOV), R(0), R(1)}, [&](ILInstIterator&) { cfg->ProcessDrawTimeConstantsAfter(); }),
              kResultInternal);
  }
  // A null array with a count of zero is no constant at all.
  FillArrays();
  src.floatConstants[1] = nullptr;
  // The count decides: with zero entries the pointer is not needed, so the run completes.
  src.u32NumFloatPSConst = 0;
  EXPECT_EQ(Run(1, {OpTok(IL_OP_MOV), R(0), R(1)}, [&](ILInstIterator& it) { cfg->ProcessDrawTimeConstantsBefore(it); }),
            kCaseDone);
}

}  // namespace
}  // namespace trt
