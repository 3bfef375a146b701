// The patcher base (temporaries, constant registers, literals, conversions)
// and the validator.
#include <gtest/gtest.h>

#include <string>

#include "driver/il_patcher.h"
#include "driver/il_validator.h"
#include "patch_fixture.h"

namespace {

using namespace iltest;

constexpr uint32_t kT = IL_REGTYPE_TEMP;
constexpr uint32_t kHT = IL_REGTYPE_HALF_TEMP;

// A patcher over a header-only stream, with its summary at the start values.
struct Base {
  Base() : in({kLang, kPixelVersion}), state(ProfileOf(SCL_PROFILE_ZENTHO_1)), info(in.stream, 50),
           patcher(&state, in.stream, &out.stream, info, params) {}
  // Members are built in this order, and the patcher takes pointers or references to the ones
  // above it, so it has to stay last. The summary likewise reads the input stream and must follow
  // it. The patcher sees later changes to the summary, which is how the tests below set it up
  // after construction.
  Stream in;
  sclState state;
  sclCompilerParams params;
  ILProgramInfo info;
  Output out;
  ILPatcher patcher;
};

// A set bit means the register is free, so marking it used clears the bit. Both ends are
// inclusive: register 40 is bit 8 of word 1, and 0 to 287 clears nine whole words.
void MarkUsed(ILProgramInfo& info, uint32_t first, uint32_t last) {
  for (uint32_t r = first; r <= last; ++r) info.freeConstants[r / 32] &= ~(1u << (r % 32));
}

TEST(DriverPatchBase, ConstructionEmptiesAndEnablesTheOutput) {
  Stream in({kLang, kPixelVersion});
  sclState state(ProfileOf(SCL_PROFILE_DEFAULT));
  sclCompilerParams params;
  ILProgramInfo info(in.stream, 50);
  __GLKYVILStream out;
  // Start from values that construction has to overwrite: a count and a capacity with no buffer
  // assigned, and a disabled stream.
  out.count = 5;
  out.capacity = 7;
  out.enabled = 0;
  ILPatcher patcher(&state, in.stream, &out, info, params);
  EXPECT_EQ(out.count, 0u);
  EXPECT_EQ(out.capacity, 0u);
  EXPECT_EQ(out.tokens, nullptr);
  EXPECT_EQ(out.enabled, 1u);
  EXPECT_EQ(patcher.nextTemp, 10000u);
}

TEST(DriverPatchBase, TemporariesRunOutAt65534) {
  Base b;
  uint32_t last = 0;
  // Numbering starts at 10000, so 55535 calls hand out 10000 to 65534 and leave the counter at
  // 65535.
  for (int i = 0; i < 55535; ++i) last = b.patcher.getTemp();
  EXPECT_EQ(last, 65534u);
  EXPECT_EQ(b.patcher.GetError(), "");
  EXPECT_EQ(b.patcher.getTemp(), 0xFFFFFFFFu);
  // A repeated failure returns the same all-ones value, leaves the counter where it is, and adds
  // no second copy of the message.
  EXPECT_EQ(b.patcher.getTemp(), 0xFFFFFFFFu);
  EXPECT_EQ(b.patcher.nextTemp, 65535u);
  EXPECT_EQ(b.patcher.GetError(), "SCL_NO_FREE_TEMP\n");
}

TEST(DriverPatchBase, FreeConstantsLieAboveTheUniforms) {
  Base b;
  // The end is the number of the last uniform, not one past it: with 5, the search may start at 6.
  // Registers 6 to 40 are marked used here, which moves the first hit to 41.
  b.info.uniformEnd = 5;
  MarkUsed(b.info, 0, 40);
  EXPECT_EQ(b.patcher.findFreeConstant(), 41u);
  EXPECT_EQ(b.patcher.findFreeConstant(), 42u);
  // Handing out a register also clears its bit in the summary, here bit 9 of word 1. Without that
  // the second call would return 41 again.
  EXPECT_FALSE(b.info.freeConstants[1] & (1u << (41 - 32)));

  Base all;
  all.info.uniformEnd = 5;
  EXPECT_EQ(all.patcher.findFreeConstant(), 6u);  // free, but not above the uniforms: 0-5
  MarkUsed(all.info, 0, 287);
  EXPECT_EQ(all.patcher.findFreeConstant(), 0xFFFFFFFFu);

  Base none;
  none.info.uniformEnd = -1;  // no uniforms
  EXPECT_EQ(none.patcher.findFreeConstant(), 0u);
}

TEST(DriverPatchBase, LiteralConstants) {
  Base b;
  b.info.uniformEnd = 3;
  EXPECT_EQ(b.patcher.declareLiteralConstant(1.0f, -2.0f, 0.5f, 0.0f), 4u);
  // The register number, 4, sits in the low bits of the second token. The four values follow as
  // raw float bits, for example -2.0 as 0xC0000000.
  EXPECT_EQ(b.out.tokens(), (Tokens{28, 0x10004, 0x3F800000, 0xC0000000, 0x3F000000, 0}));
  EXPECT_EQ(b.patcher.GetError(), "");

  // No register left: nothing appended, and the patch fails.
  Base full;
  MarkUsed(full.info, 0, 287);
  EXPECT_EQ(full.patcher.declareLiteralConstant(1.0f, 1.0f, 1.0f, 1.0f), 0xFFFFFFFFu);
  EXPECT_EQ(full.out.stream.count, 0u);
  EXPECT_EQ(full.patcher.GetError(), "SCL_NO_FREE_CONSTANT\n");
}

// The expected opcode tokens share the low half 0x015C. A low-precision source puts 3 in bits 16
// to 19 and a low-precision destination puts 3 in bits 20 to 23, so half to half gives 0x0033. Two
// full-precision registers still get a conversion, with both fields zero.
TEST(DriverPatchBase, Conversions) {
  const struct {
    uint32_t dst, mod, src;
    Tokens expected;
  } cases[] = {
      {Reg(kT, 1), 0x55, Reg(kHT, 2), {0x0003015C, Reg(kT, 1), Reg(kHT, 2)}},
      {Reg(kHT, 1), 0x55, Reg(kT, 2), {0x0030015C, Reg(kHT, 1), Reg(kT, 2)}},
      {Reg(kHT, 1), 0x55, Reg(IL_REGTYPE_HALF_INTERP, 2), {0x0033015C, Reg(kHT, 1), Reg(IL_REGTYPE_HALF_INTERP, 2)}},
      {Reg(kT, 1), 0x55, Reg(kT, 2), {0x0000015C, Reg(kT, 1), Reg(kT, 2)}},
      // The destination's modifier word when it announces one; the source token
      // alone, whatever it announces (its caller appends its words).
      {Reg(kHT, 3, kMod), 0x15, Reg(IL_REGTYPE_CONST_FLOAT, 4, kMod),
       {0x0030015C, Reg(kHT, 3, kMod), 0x15, Reg(IL_REGTYPE_CONST_FLOAT, 4, kMod)}},
      // ADDR, INDEX, FACE and the others without precision count as low.
      {Reg(kT, 1), 0x55, Reg(IL_REGTYPE_FACE, 0), {0x0003015C, Reg(kT, 1), Reg(IL_REGTYPE_FACE, 0)}},
  };
  for (const auto& c : cases) {
    // Each case needs its own output, because the tokens of successive conversions accumulate in
    // the stream.
    Base b;
    b.patcher.AddConversion(c.dst, c.mod, c.src);
    EXPECT_EQ(b.out.tokens(), c.expected) << std::hex << c.dst << " " << c.src;
  }
  Base b;
  // Without a modifier argument the destination gets 0x55, which is a 1 in each two-bit component
  // field: all four components are written.
  b.patcher.AddConversion(Reg(kHT, 1, kMod), Reg(kT, 2));
  EXPECT_EQ(b.out.tokens(), (Tokens{0x0030015C, Reg(kHT, 1, kMod), 0x55, Reg(kT, 2)}));
}

TEST(DriverPatchBase, HighPrecisionTypes) {
  // The sweep takes in numbers that no other test here names, so a type that changes precision
  // fails until this list is updated too.
  for (uint32_t t = 0; t < 128; ++t) {
    const bool low = t == 3 || t == 6 || t == 21 || t == 31 || t == 53 || (t >= 59 && t <= 64);
    EXPECT_EQ(ILScanner::IsHighPrecision(t), !low) << t;
  }
}

// The modifier holds one nibble per component, x lowest. Bit 3 negates; the low three bits select
// a component (0 to 3), 0.0 (4) or 1.0 (5). One nibble that is not a constant makes the whole
// source a read: 0x4540 counts because its lowest nibble selects x.
TEST(DriverPatchValidator, InitialisedReads) {
  const struct {
    uint32_t src, mod;
    bool read;
  } cases[] = {
      {Reg(kT, 1), 0, true},                // no modifier: every component read
      {Reg(kT, 1, kMod), 0x3210, true},
      {Reg(kT, 1, kMod), 0x4545, false},    // 0.0 and 1.0 only
      {Reg(kT, 1, kMod), 0xCDCD, false},    // negated constants
      {Reg(kT, 1, kMod), 0x4540, true},     // x read
      {Reg(kT, 1, kMod), 0x6666, true},     // select 6 is no constant
      {Reg(kHT, 1), 0, false},              // only TEMP counts
      {Reg(IL_REGTYPE_CONST_FLOAT, 1), 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ILValidator::RegisterMustBeInitialized(c.src, c.mod), c.read) << std::hex << c.src << " " << c.mod;
  }
}

// The values are matched to the scanner's fields by position, so a change to the field order there
// has to be repeated here and in Src.
ILScanner::Destination Dst(uint32_t token, uint32_t indexToken = 0, uint32_t indexWord = 0) {
  return {token, 0x55, 0, indexToken, indexWord, 0};
}
// The default modifier 0x3210 selects x, y, z and w in order, so a source built without one reads
// its register.
ILScanner::Source Src(uint32_t token, uint32_t modifier = 0x3210, uint32_t indexToken = 0, uint32_t indexWord = 0) {
  return {token, modifier, 0, indexToken, indexWord, 0};
}

TEST(DriverPatchValidator, EveryMessage) {
  const uint32_t kVertex = kVertexVersion;
  const uint32_t kPixel = kPixelVersion;
  const uint32_t uninitIndex = Reg(kT, 30);
  struct Case {
    const char* what;
    uint32_t version;
    bool isDst;
    ILScanner::Destination dst;
    ILScanner::Source src;
    const char* error;
    const char* warning;
  };
  // Errors and warnings are separate texts, and each case also requires the other one to stay
  // empty. In the indexed source case temporary 2 is unwritten as well, yet only the message about
  // the index is expected.
  const Case cases[] = {
      {"destination indexed by an unwritten temporary", kPixel, true, Dst(Reg(kT, 1, kRel2), uninitIndex, 0), {},
       "", "Indexing into destination using uninitialized register\n"},
      {"vertex writes a colour", kVertex, true, Dst(Reg(IL_REGTYPE_PCOLOR, 0)), {},
       "Cannot write into this type of register in a vertex shader\n", ""},
      {"pixel writes a position", kPixel, true, Dst(Reg(IL_REGTYPE_POS, 0)), {},
       "Cannot write into this type of register in a pixel shader\n", ""},
      {"source indexed by an unwritten temporary", kPixel, false, {}, Src(Reg(kT, 2, kRel2), 0x3210, uninitIndex, 0),
       "", "Indexing into source using uninitialized register\n"},
      {"pixel reads a vertex input", kPixel, false, {}, Src(Reg(IL_REGTYPE_VERTEX, 0)),
       "Pixel shaders cannot read from this type of register\n", ""},
      {"vertex reads the window coordinate", kVertex, false, {}, Src(Reg(IL_REGTYPE_WINCOORD, 0)),
       "Vertex shaders cannot read from this type of register\n", ""},
      {"vertex reads a type above 64", kVertex, false, {}, Src(Reg(IL_REGTYPE_HALF_INPUT, 0)),
       "Vertex shaders cannot read from this type of register\n", ""},
      {"unwritten temporary read", kVertex, false, {}, Src(Reg(kT, 5)), "", "Source register is uninitialized\n"},
  };
  for (const Case& c : cases) {
    // A new validator has seen no writes, which is what makes temporaries 5 and 30 uninitialized
    // in every case.
    ILValidator v(c.version);
    if (c.isDst) {
      v.ValidateDst(c.dst, false);
    } else {
      v.ValidateSrc(1, &c.src, false);
    }
    EXPECT_EQ(v.GetError(), c.error) << c.what;
    EXPECT_EQ(v.GetWarning(), c.warning) << c.what;
  }
}

TEST(DriverPatchValidator, RecordsWhatIsWritten) {
  // One validator serves the whole sequence: its record of writes and its messages carry over, so
  // the order of the calls matters.
  ILValidator v(kPixelVersion);
  v.ValidateDst(Dst(Reg(kT, 5)), false);
  // Recording without checking still marks the register as written; the index through temporary 30
  // below relies on it.
  v.ValidateDst(Dst(Reg(kT, 30)), true);
  EXPECT_TRUE(v.IsInitialized(kT, 5));
  EXPECT_TRUE(v.IsInitialized(kT, 30));
  // Now both reads, and an index through 30, pass without a word.
  const ILScanner::Source reads[2] = {Src(Reg(kT, 5)), Src(Reg(IL_REGTYPE_CONST_FLOAT, 1, kRel2), 0x3210, Reg(kT, 30), 0)};
  v.ValidateSrc(2, reads, false);
  EXPECT_EQ(v.GetWarning(), "");
  EXPECT_EQ(v.GetError(), "");
  // A record-only destination is not checked against the stage's types.
  v.ValidateDst(Dst(Reg(IL_REGTYPE_POS, 0)), true);
  EXPECT_EQ(v.GetError(), "");
  // Relaxed reads skip the type check; the first message stops the check.
  const ILScanner::Source mixed[2] = {Src(Reg(IL_REGTYPE_VERTEX, 0)), Src(Reg(kT, 9))};
  v.ValidateSrc(2, mixed, true);
  EXPECT_EQ(v.GetWarning(), "Source register is uninitialized\n");
  v.ValidateSrc(2, mixed, false);
  EXPECT_EQ(v.GetError(), "Pixel shaders cannot read from this type of register\n");
  // This is still the warning of the relaxed call. The strict call stopped at the vertex input and
  // did not get to temporary 9.
  EXPECT_EQ(v.GetWarning(), "Source register is uninitialized\n");
  // Other shader types check no register types.
  ILValidator geometry(0x20200);
  geometry.ValidateDst(Dst(Reg(IL_REGTYPE_PCOLOR, 0)), false);
  EXPECT_EQ(geometry.GetError(), "");
  // Writes are recorded for this stage too, and for register types other than temporaries.
  EXPECT_TRUE(geometry.IsInitialized(IL_REGTYPE_PCOLOR, 0));
}

}  // namespace
