// The fragment IL patcher: colour outputs through their temporaries, the
// start code for the point and window coordinates, the compare fold,
// derivatives and half normalisations.
#include <gtest/gtest.h>

#include <functional>

#include "driver/fs_il_patcher.h"
#include "patch_fixture.h"

namespace {

using namespace iltest;

// Full and half temporaries are separate register types. The patcher keeps the precision of the
// register it replaces, so many tests expect one type or the other under the same number.
constexpr uint32_t kT = IL_REGTYPE_TEMP;
constexpr uint32_t kHT = IL_REGTYPE_HALF_TEMP;
constexpr uint32_t kC = IL_REGTYPE_CONST_FLOAT;
constexpr uint32_t kWin = IL_REGTYPE_WINCOORD;
// The patcher's own temporaries begin at 10000: 10000 to 10007 stand for colour outputs 0 to 7,
// then come the two below, and 10010 to 10012 are scratch registers in the expected code.
constexpr uint32_t kW = 10009;   // window-coordinate temporary
constexpr uint32_t kPC = 10008;  // point-coordinate temporary

// The two leading tokens of each stream; the patcher copies them, and its start code goes directly
// behind them.
const Tokens kHeader = {kLang, kPixelVersion};
// The instruction that appears at the end of main when neither a mapped colour nor the depth has
// been written.
const Tokens kDefaultColour = {71, 0x003F0000, 0x003B0000};
// The colour moves and the default colour go in front of the first of these tokens, after the
// whole body.
const Tokens kEnd = {Op(IL_OP_ENDMAIN), Op(IL_OP_END)};
// A colour write, so that the end of main moves a colour and no default.
const Tokens kColour = I(Op(IL_OP_MOV), {R(IL_REGTYPE_PCOLOR, 0), R(kT, 1)});
// A colour write becomes two instructions: this one in the body, into temporary 10000, and the
// move below at the end of main.
const Tokens kColourMoved = Cat({I(Op(IL_OP_MOV), {R(kT, 10000), R(kT, 1)})});
const Tokens kColourOut = I(Op(IL_OP_MOV), {R(IL_REGTYPE_PCOLOR, 0), R(kT, 10000)});

// Wraps a body in the header and the end tokens, so a test lists only the instructions it is
// about. The default is chip 50 revision 1, because revision 0 of that chip leaves out rotation
// code that several tests expect.
struct FragmentCase : PatchCase {
  FragmentCase(const Tokens& body, uint32_t chip = 50, uint32_t revision = 1)
      : PatchCase(Cat({kHeader, body, kEnd}), chip, revision) {}
  // Returns true when patching failed, the sense of patch() itself, so a test of good input
  // expects false. The adjust callback changes the program info after the body has been summarised
  // and before it is patched; tests use it for the rotation and to clear flags that the summary
  // has set.
  bool Patch(std::function<void(ILProgramInfo&)> adjust = [](ILProgramInfo&) {}) {
    return Run(
        [this](PatchCase& c) {
          FSILPatcher patcher(&c.state, c.in->stream, &c.output.stream, *c.info, c.params);
          const bool failed = patcher.patch();
          // The patcher ends with this call, so its message is copied into the case, where the
          // test can still read it.
          error = patcher.GetError();
          return failed;
        },
        adjust);
  }
  std::string error;
};

// The default colour is added only to a program without any output: a write to a plain temporary
// gets it, a depth write alone or a colour write does not.
TEST(DriverPatchFragment, DefaultColourAndDepth) {
  FragmentCase none(I(Op(IL_OP_MOV), {R(kT, 2), R(kT, 1)}));
  EXPECT_FALSE(none.Patch());
  EXPECT_EQ(none.out(), Cat({kHeader, I(Op(IL_OP_MOV), {R(kT, 2), R(kT, 1)}), kDefaultColour, kEnd}));

  const Tokens depth = I(Op(IL_OP_MOV), {M(IL_REGTYPE_DEPTH, 0, 0x01), R(kT, 1)});
  FragmentCase depthOnly(depth);
  EXPECT_FALSE(depthOnly.Patch());
  EXPECT_EQ(depthOnly.out(), Cat({kHeader, depth, kEnd}));

  FragmentCase colour(kColour);
  EXPECT_FALSE(colour.Patch());
  EXPECT_EQ(colour.out(), Cat({kHeader, kColourMoved, kColourOut, kEnd}));
}

TEST(DriverPatchFragment, DrawBufferMap) {
  // A half write to output 1 and a full write to output 3. They go to temporaries 10001 and 10003,
  // 10000 plus the output number, each in its own precision. The partial mask 0x15 stays on the
  // body's write, while the move at the end has no mask.
  const Tokens writes = Cat({I(Op(IL_OP_MOV), {M(IL_REGTYPE_HALF_PCOLOR, 1, 0x15), R(kHT, 1)}),
                             I(Op(IL_OP_MOV), {R(IL_REGTYPE_PCOLOR, 3), R(kT, 2)})});
  const Tokens redirected = Cat({I(Op(IL_OP_MOV), {M(kHT, 10001, 0x15), R(kHT, 1)}),
                                 I(Op(IL_OP_MOV), {R(kT, 10003), R(kT, 2)})});
  const Tokens half1 = I(Op(IL_OP_MOV), {R(IL_REGTYPE_HALF_PCOLOR, 1), R(kHT, 10001)});
  const Tokens full3 = I(Op(IL_OP_MOV), {R(IL_REGTYPE_PCOLOR, 3), R(kT, 10003)});
  // The map value for a draw buffer that shows no output.
  const uint32_t u = 8;
  // Entry j of the map names the output for draw buffer j, and the moves follow the entries: {3,
  // 1} moves output 3 before output 1. Entries that name an unwritten output or a number above 8
  // are passed over. If no move is left, the default colour is added even though the body wrote
  // colours.
  const struct {
    const char* what;
    uint32_t map[8];
    Tokens moves;
  } cases[] = {
      {"only output 1 mapped", {1, u, u, u, u, u, u, u}, half1},
      {"the map decides the order", {3, 1, u, u, u, u, u, u}, Cat({full3, half1})},
      {"a map entry naming an unwritten output", {5, 3, u, u, u, u, u, u}, full3},
      {"a written output mapped nowhere, nothing else", {0, 2, u, u, u, u, u, u}, kDefaultColour},
      {"map values above 8 name no output", {9, 200, 3, u, u, u, u, u}, full3},
  };
  for (const auto& c : cases) {
    FragmentCase f(writes);
    for (int j = 0; j < 8; ++j) f.params.drawBufferMap[j] = c.map[j];
    EXPECT_FALSE(f.Patch()) << c.what;
    // The body part is the same for each map, since the map decides only what happens at the end
    // of main.
    EXPECT_EQ(f.out(), Cat({kHeader, redirected, c.moves, kEnd})) << c.what;
  }
}

TEST(DriverPatchFragment, OutputRedirection) {
  // Fog writes are saturated when they carry a modifier word.
  FragmentCase fog(Cat({I(Op(IL_OP_MOV), {M(IL_REGTYPE_PS_OUT_FOG, 0, 0x01), R(kT, 1)}),
                        I(Op(IL_OP_MOV), {R(IL_REGTYPE_PS_OUT_FOG, 0), R(kT, 1)}), kColour}));
  EXPECT_FALSE(fog.Patch());
  // Saturation is bit 8 of the modifier word, so 0x01 becomes 0x101. The second write has no such
  // word and is copied as it is.
  EXPECT_EQ(fog.out(), Cat({kHeader, I(Op(IL_OP_MOV), {M(IL_REGTYPE_PS_OUT_FOG, 0, 0x101), R(kT, 1)}),
                            I(Op(IL_OP_MOV), {R(IL_REGTYPE_PS_OUT_FOG, 0), R(kT, 1)}), kColourMoved, kColourOut,
                            kEnd}));
  // Colour writes through a sample and with relative and offset words.
  FragmentCase sample(I(Op(IL_OP_SAMPLE, 0x8000), {{7}, {Reg(IL_REGTYPE_PCOLOR, 2, kMod | kImm), 0x55, 4}, R(kT, 1)}));
  // Only the register in the destination token changes, from 2 to 10002. The modifier word 0x55
  // and the offset word 4 behind it have to survive, and the sampler word in front must not be
  // taken for the destination.
  EXPECT_FALSE(sample.Patch());
  EXPECT_EQ(sample.out(), Cat({kHeader, I(Op(IL_OP_SAMPLE, 0x8000), {{7}, {Reg(kT, 10002, kMod | kImm), 0x55, 4}, R(kT, 1)}),
                               I(Op(IL_OP_MOV), {R(IL_REGTYPE_PCOLOR, 2), R(kT, 10002)}), kEnd}));
  // Colour outputs above 7 have no temporary.
  for (uint32_t type : {uint32_t{IL_REGTYPE_PCOLOR}, uint32_t{IL_REGTYPE_HALF_PCOLOR}}) {
    // Output 8 would land on 10008, which is the temporary of the point coordinate. Both
    // precisions are refused.
    FragmentCase big(Cat({kColour, I(Op(IL_OP_MOV), {R(type, 8), R(kT, 1)})}));
    EXPECT_TRUE(big.Patch());
    EXPECT_EQ(big.error, "Invalid IL token\n");
  }
}

// Sets r5.x to 1.0 or 0.0 from a comparison of r5.x itself. A source selector has four bits per
// component, lowest digit for x: 5 stands for 1.0, 4 for 0.0, and bit 3 of a digit negates. The 2
// in the opcode is the comparison operator.
const Tokens kCompare = I(Op(IL_OP_CMP, 2), {M(kT, 5, 0x01), M(kT, 5, 0x0000), M(kT, 5, 0x5555), M(kT, 5, 0x4444)});
// Branches on r5 against 0.0 with operator 0, so together with the compare above it repeats a test
// that the branch could do alone.
const Tokens kTest = I(Op(IL_OP_IFC), {R(kT, 5), M(kT, 5, 0x4444)});
const Tokens kBranch = {Op(IL_OP_ENDIF)};

TEST(DriverPatchFragment, CompareFoldsIntoTheBranch) {
  FragmentCase fold(Cat({kColour, kCompare, kTest, kBranch}));
  EXPECT_FALSE(fold.Patch());
  // The compare is gone and its operator 2 now stands in the branch, which reads the original r5.x
  // directly.
  EXPECT_EQ(fold.out(), Cat({kHeader, kColourMoved, I(Op(IL_OP_IFC, 2), {R(kT, 5), M(kT, 5, 0x4444)}), kBranch,
                             kColourOut, kEnd}));
  // Negated 1.0 and 0.0 selects count as well: only the selects are compared.
  FragmentCase negated(Cat({kColour,
                            I(Op(IL_OP_CMP, 4), {M(kT, 5, 0x01), M(kT, 5, 0x1230), M(kT, 5, 0xDDDD), M(kT, 5, 0xCCCC)}),
                            I(Op(IL_OP_IFC), {R(kT, 5), M(kT, 5, 0xC4C4)}), kBranch}));
  // 0xDDDD is 0x5555 with the negate bit 8 set in each digit, and 0xCCCC is 0x4444 in the same
  // way. Of 0x1230 only the lowest digit counts, as x alone is written. The branch keeps its own
  // 0xC4C4.
  EXPECT_FALSE(negated.Patch());
  EXPECT_TRUE(Contains(negated.out(), Cat({kColourMoved, I(Op(IL_OP_IFC, 4), {R(kT, 5), M(kT, 5, 0xC4C4)})})));

  // Each row changes one condition of the fold, and the body must then come out unchanged. Folding
  // there would alter the result: an instruction in between could need r5, and a wider mask writes
  // a component that would be lost. Some examples: control 0x42 sets bit 22, since the control
  // field starts at bit 16; 0x0001 reads y into x; 0x5545 has a 0.0 in its second digit.
  const struct {
    const char* what;
    Tokens body;
  } kept[] = {
      {"an instruction between", Cat({kCompare, I(Op(IL_OP_MOV), {R(kT, 6), R(kT, 1)}), kTest})},
      {"a mask other than x", Cat({I(Op(IL_OP_CMP, 2), {M(kT, 5, 0x05), M(kT, 5, 0x0000), M(kT, 5, 0x5555), M(kT, 5, 0x4444)}), kTest})},
      {"no mask word", Cat({I(Op(IL_OP_CMP, 2), {R(kT, 5), M(kT, 5, 0x0000), M(kT, 5, 0x5555), M(kT, 5, 0x4444)}), kTest})},
      {"compare control bits 22-24", Cat({I(Op(IL_OP_CMP, 0x42), {M(kT, 5, 0x01), M(kT, 5, 0x0000), M(kT, 5, 0x5555), M(kT, 5, 0x4444)}), kTest})},
      {"another register", Cat({I(Op(IL_OP_CMP, 2), {M(kT, 5, 0x01), M(kT, 6, 0x0000), M(kT, 5, 0x5555), M(kT, 5, 0x4444)}), kTest})},
      {"x not read from x", Cat({I(Op(IL_OP_CMP, 2), {M(kT, 5, 0x01), M(kT, 5, 0x0001), M(kT, 5, 0x5555), M(kT, 5, 0x4444)}), kTest})},
      {"not 1.0", Cat({I(Op(IL_OP_CMP, 2), {M(kT, 5, 0x01), M(kT, 5, 0x0000), M(kT, 5, 0x5545), M(kT, 5, 0x4444)}), kTest})},
      {"a branch operator", Cat({kCompare, I(Op(IL_OP_IFC, 1), {R(kT, 5), M(kT, 5, 0x4444)})})},
      {"a branch on another register", Cat({kCompare, I(Op(IL_OP_IFC), {R(kT, 6), M(kT, 5, 0x4444)})})},
      {"a branch against 1.0", Cat({kCompare, I(Op(IL_OP_IFC), {R(kT, 5), M(kT, 5, 0x5555)})})},
      {"a logical branch", Cat({kCompare, I(Op(IL_OP_IF_LOGICALNZ), {R(kT, 5)})})},
      // The branch reads the boolean through a modifier: inverted (a logical
      // not), negated, or another component.
      {"an inverted branch", Cat({kCompare, I(Op(IL_OP_IFC), {M(kT, 5, 0x10000), M(kT, 5, 0x4444)})})},
      {"a negated branch", Cat({kCompare, I(Op(IL_OP_IFC), {M(kT, 5, 0x8888), M(kT, 5, 0x4444)})})},
      {"a branch on y", Cat({kCompare, I(Op(IL_OP_IFC), {M(kT, 5, 0x1111), M(kT, 5, 0x4444)})})},
  };
  for (const auto& c : kept) {
    // kColour comes first, so no default colour is added, and the compare under test stays next to
    // its branch.
    FragmentCase f(Cat({kColour, c.body, kBranch}));
    EXPECT_FALSE(f.Patch()) << c.what;
    EXPECT_EQ(f.out(), Cat({kHeader, kColourMoved, c.body, kBranch, kColourOut, kEnd})) << c.what;
  }
}

// The window coordinate: scaled and offset by N-2 and N-1 (N = 256).
const Tokens kWinDecl = {0x01FF0016, 0x00160000};
// In the form r9.xy = c254 x window.xy + c255.zw, with r9 for kW: mask 0x05 names x and y, and
// selector 0x0032 picks z and w of the offset constant. Its x and y are left for the depth range.
const Tokens kWinScale = I(Op(IL_OP_MAD), {M(kT, kW, 0x05), R(kC, 254), M(kWin, 0, 0x100010), M(kC, 255, 0x0032)});

// The program's declaration is taken out of the body and a new one is placed in the start code.
// The scaled value is kept in kW, and each read of the window coordinate is turned into a read of
// that temporary.
TEST(DriverPatchFragment, WindowCoordinateXY) {
  // The read names WINCOORD 3 on purpose: the number is not kept, and the output has either
  // register 0 or the temporary. The selector 0x1010 is kept.
  const Tokens read = I(Op(IL_OP_MUL), {R(kT, 1), M(kWin, 3, 0x1010), R(kC, 0)});
  // Without a declaration the read goes to WINCOORD 0, unscaled (a read also
  // marks the coordinate declared in the summary, so the flag is cleared here).
  FragmentCase undeclared(Cat({read, kColour}));
  EXPECT_FALSE(undeclared.Patch([](ILProgramInfo& i) { i.windowCoordDeclared = 0; }));
  EXPECT_EQ(undeclared.out(), Cat({kHeader, I(Op(IL_OP_MUL), {R(kT, 1), M(kWin, 0, 0x1010), R(kC, 0)}), kColourMoved,
                                   kColourOut, kEnd}));

  const Tokens declared = Cat({{Op(IL_OP_DCLPI, 0x1FF), Reg(kWin, 0)}, read, kColour});
  const Tokens patchedRead = I(Op(IL_OP_MUL), {R(kT, 1), M(kT, kW, 0x1010), R(kC, 0)});
  FragmentCase scaled(declared);
  EXPECT_FALSE(scaled.Patch());
  EXPECT_EQ(scaled.out(), Cat({kHeader, kWinDecl, kWinScale, patchedRead, kColourMoved, kColourOut, kEnd}));
  EXPECT_EQ(scaled.info->windowCoordUsed, 1u);
  // The two driver constants of the scale are claimed, so nothing else may take them.
  EXPECT_FALSE(scaled.free(254));
  EXPECT_FALSE(scaled.free(255));

  // With rotation the x and y are mixed through N-3, except on chip 50
  // revision 0.
  const Tokens rotate =
      Cat({I(Op(IL_OP_MAD), {M(kT, 10010, 0x05), M(kC, 253, 0x2221), M(kT, kW, 0x0001), M(kC, 254, 0x0032)}),
           I(Op(IL_OP_MAD), {M(kT, kW, 0x05), M(kT, kW, 0x0010), M(kC, 253, 0x3330), M(kT, 10010, 0x1110)})});
  // The first MAD goes to scratch 10010 because kW must keep its unrotated x and y until the
  // second one has read them. Traced through the selectors: x' = c253.x x + c253.y y + c254.z and
  // y' = c253.w y + c253.z x + c254.w. Revision 0 gets the scale alone.
  for (uint32_t revision : {0u, 1u}) {
    FragmentCase rotated(declared, 50, revision);
    EXPECT_FALSE(rotated.Patch([](ILProgramInfo& i) { i.rotation = 1; }));
    const Tokens start = revision == 0 ? Cat({kWinDecl, kWinScale}) : Cat({kWinDecl, kWinScale, rotate});
    EXPECT_EQ(rotated.out(), Cat({kHeader, start, patchedRead, kColourMoved, kColourOut, kEnd})) << revision;
  }
}

// The three chips get z and w from different places, but x and y are scaled the same way and the
// depth range is applied last on each of them.
TEST(DriverPatchFragment, WindowCoordinateZWPerChip) {
  const Tokens body = Cat({{Op(IL_OP_DCLPI, 0x1FF), Reg(kWin, 0)},
                           I(Op(IL_OP_MUL), {R(kT, 1), M(kWin, 0, 0x3232), R(kC, 0)}), kColour});
  const Tokens patchedBody =
      Cat({I(Op(IL_OP_MUL), {R(kT, 1), M(kT, kW, 0x3232), R(kC, 0)}), kColourMoved, kColourOut, kEnd});
  // Copies the depth range from N-1 to scratch. The instruction below then computes z = z x
  // range.x + range.y, so z must already be complete in kW when it runs.
  const Tokens depthRange = I(Op(IL_OP_MOV), {M(kT, 10010, 0x05), R(kC, 255)});
  const Tokens finish = I(Op(IL_OP_MAD), {M(kT, kW, 0x10), R(kT, kW), M(kT, 10010, 0x0000), M(kT, 10010, 0x1111)});
  // The body uses c0, which leaves c1 as the lowest free register. If the body used more
  // constants, this number would move up.
  const uint32_t e = 1;  // the literal's register: the lowest free one above the uniforms
  // Chip 50 reads an interpolator, inverts w and multiplies z by the result; the order matters, as
  // the product needs the inverted w. Chip 55 scales the hardware z and w by c250, then compares z
  // shifted up and down by the literal, and either compare may replace z with its fraction. Chip
  // 100 copies z and w unchanged.
  const struct {
    uint32_t chip;
    Tokens start;
  } cases[] = {
      {50, Cat({{0x00FF0016, Reg(IL_REGTYPE_INTERP, 3)}, kWinDecl, kWinScale, depthRange,
                I(Op(IL_OP_MOV), {M(kT, kW, 0x50), R(IL_REGTYPE_INTERP, 3)}),
                I(Op(IL_OP_RCP), {M(kT, kW, 0x40), R(kT, kW)}),
                I(Op(IL_OP_MUL), {M(kT, kW, 0x10), R(kT, kW), M(kT, kW, 0x3333)}), finish})},
      {55, Cat({kWinDecl, kWinScale, depthRange,
                I(Op(IL_OP_MUL), {M(kT, kW, 0x50), M(kWin, 0, 0x3200), M(kC, 250, 0x3000)}),
                {Op(IL_OP_DEF), Reg(kC, e), 0x3A83126F, 0, 0, 0},
                I(Op(IL_OP_FRC), {M(kT, 10011, 0x10), M(kT, kW, 0x0200)}),
                I(Op(IL_OP_ADD), {M(kT, 10012, 0x10), M(kT, kW, 0x0200), M(kC, e, 0x0000)}),
                I(Op(IL_OP_CMP, 5), {M(kT, kW, 0x10), M(kT, 10012, 0x2222), M(kT, 10011, 0x2222), M(kT, kW, 0x2222)}),
                I(Op(IL_OP_ADD), {M(kT, 10012, 0x10), M(kT, kW, 0x0200), M(kC, e, 0x0008)}),
                I(Op(IL_OP_CMP, 0x83), {M(kT, kW, 0x10), M(kT, 10012, 0x2222), M(kT, 10011, 0x2222), M(kT, kW, 0x2222)}),
                finish})},
      {100, Cat({kWinDecl, kWinScale, depthRange, I(Op(IL_OP_MOV), {M(kT, kW, 0x50), M(kWin, 0, 0x3200)}), finish})},
  };
  for (const auto& c : cases) {
    FragmentCase f(body, c.chip);
    // Interpolator 3 shows up in the expected code of chip 50 only; the other two chips ignore the
    // setting.
    EXPECT_FALSE(f.Patch([](ILProgramInfo& i) { i.positionInterpolator = 3; })) << c.chip;
    EXPECT_EQ(f.out(), Cat({kHeader, c.start, patchedBody})) << c.chip;
  }
}

TEST(DriverPatchFragment, NoInterpolatorForThePosition) {
  // Selector 0x0032 reads z into x and w into y, which is enough to ask for the position although
  // nothing declares the coordinate.
  const Tokens body = Cat({I(Op(IL_OP_MUL), {R(kT, 1), M(kWin, 0, 0x0032), R(kC, 0)}), kColour});
  FragmentCase f(body, 50);
  EXPECT_TRUE(f.Patch());  // positionInterpolator stays -1
  EXPECT_EQ(f.error, "SCL_NO_FREE_INTERP_FOR_POSITION\n");
  // The failure comes up while the start code is built, so nothing behind the header has been
  // written.
  EXPECT_EQ(f.out(), kHeader);
  // The later chips read z and w without an interpolator.
  FragmentCase later(body, 100);
  EXPECT_FALSE(later.Patch());
}

// The point coordinate comes from the primitive coordinate register, which the start code declares
// and moves to kPC; reads of the sprite coordinate then use that temporary. The rotation has the
// same form as for the window coordinate, but takes its offset from x and y of N-4 = 252.
TEST(DriverPatchFragment, PointCoordinate) {
  const Tokens body = Cat({{Op(IL_OP_DCLPI, 0x1FF), Reg(IL_REGTYPE_SPRITECOORD, 0)},
                           I(Op(IL_OP_MOV), {R(kT, 1), M(IL_REGTYPE_SPRITECOORD, 0, 0x1010)}), kColour});
  const Tokens start = Cat({{0x01FF0016, 0x00170000}, I(Op(IL_OP_MOV), {R(kT, kPC), R(IL_REGTYPE_PRIMCOORD, 0)})});
  const Tokens rotate =
      Cat({I(Op(IL_OP_MAD), {M(kT, 10010, 0x05), M(kC, 253, 0x2221), M(kT, kPC, 0x0001), M(kC, 252, 0x0010)}),
           I(Op(IL_OP_MAD), {M(kT, kPC, 0x05), M(kT, kPC, 0x0010), M(kC, 253, 0x3330), M(kT, 10010, 0x1110)})});
  const Tokens rest = Cat({I(Op(IL_OP_MOV), {R(kT, 1), M(kT, kPC, 0x1010)}), kColourMoved, kColourOut, kEnd});
  // Chip 50 gets the rotation code even with rotation 0, while 55 and 100 get it only when a
  // rotation is set.
  const struct {
    uint32_t chip, rotation;
    bool rotated;
  } cases[] = {{50, 0, true}, {55, 0, false}, {100, 0, false}, {100, 1, true}, {55, 1, true}};
  for (const auto& c : cases) {
    FragmentCase f(body, c.chip);
    const uint32_t rotation = c.rotation;
    EXPECT_FALSE(f.Patch([rotation](ILProgramInfo& i) { i.rotation = rotation; }));
    EXPECT_EQ(f.out(), Cat({kHeader, start, c.rotated ? rotate : Tokens{}, rest})) << c.chip << " " << c.rotation;
  }
  // Without a declaration the point coordinate is read from SPRITECOORD 0;
  // a primitive coordinate alone still gets the start move.
  FragmentCase plain(Cat({I(Op(IL_OP_MOV), {R(kT, 1), R(IL_REGTYPE_PRIMCOORD, 0)}), kColour}), 100);
  // With the flag cleared, the read of the primitive coordinate itself stays as it was; the start
  // move is added in front all the same.
  EXPECT_FALSE(plain.Patch([](ILProgramInfo& i) { i.pointCoordDeclared = 0; }));
  EXPECT_EQ(plain.out(), Cat({kHeader, start, I(Op(IL_OP_MOV), {R(kT, 1), R(IL_REGTYPE_PRIMCOORD, 0)}),
                              kColourMoved, kColourOut, kEnd}));
  // As with the window coordinate, the register number is not kept: SPRITECOORD 4 is read as 0.
  FragmentCase sprite(Cat({I(Op(IL_OP_MOV), {R(kT, 1), R(IL_REGTYPE_SPRITECOORD, 4)}), kColour}), 100);
  EXPECT_FALSE(sprite.Patch([](ILProgramInfo& i) { i.pointCoordDeclared = 0; }));
  EXPECT_TRUE(Contains(sprite.out(), I(Op(IL_OP_MOV), {R(kT, 1), R(IL_REGTYPE_SPRITECOORD, 0)})));
}

TEST(DriverPatchFragment, Derivatives) {
  // The derivative of an interpolator into x and y of r3. The interpolator is still intact after
  // the instruction, so the rotation code can take the other derivative from the same source.
  const Tokens dsx = I(Op(IL_OP_DSX), {M(kT, 3, 0x05), R(IL_REGTYPE_INTERP, 1)});
  const Tokens dsy = I(Op(IL_OP_DSY), {M(kT, 3, 0x05), R(IL_REGTYPE_INTERP, 1)});
  // The destination read back: x and y in place.
  const Tokens back = M(kT, 3, 0x0010);
  FragmentCase plainX(Cat({dsx, kColour}));
  EXPECT_FALSE(plainX.Patch());
  // Without rotation a DSX needs no correction, so the driver constant is not claimed either.
  EXPECT_EQ(plainX.out(), Cat({kHeader, dsx, kColourMoved, kColourOut, kEnd}));
  EXPECT_EQ(plainX.info->derivativeConstantUsed, 0u);

  FragmentCase plainY(Cat({dsy, kColour}));
  EXPECT_FALSE(plainY.Patch());
  // A DSY is multiplied in place by z of c251, which is N-5 for N = 256. This happens without
  // rotation too, and the flag below records that the constant is needed.
  EXPECT_EQ(plainY.out(), Cat({kHeader, dsy, I(Op(IL_OP_MUL), {M(kT, 3, 0x05), M(kC, 251, 0x2222), back}),
                               kColourMoved, kColourOut, kEnd}));
  EXPECT_EQ(plainY.info->derivativeConstantUsed, 1u);

  // Rotation mixes both derivatives: ddx' = c.x ddx + c.y ddy.
  FragmentCase rotX(Cat({dsx, kColour}));
  EXPECT_FALSE(rotX.Patch([](ILProgramInfo& i) { i.rotation = 1; }));
  // The other derivative goes to scratch 10011 and the product c.x ddx to scratch 10010. Only the
  // last MAD writes r3, as its old value is an input of the product.
  EXPECT_EQ(rotX.out(), Cat({kHeader, dsx, I(Op(IL_OP_DSY), {M(kT, 10011, 0x05), R(IL_REGTYPE_INTERP, 1)}),
                             I(Op(IL_OP_MUL), {M(kT, 10010, 0x55), M(kC, 251, 0x0000), back}),
                             I(Op(IL_OP_MAD), {M(kT, 3, 0x05), M(kT, 10011, 0x0010), M(kC, 251, 0x1111),
                                               M(kT, 10010, 0x3210)}),
                             kColourMoved, kColourOut, kEnd}));
  // ddy' = c.w ddx + c.z ddy, in half precision for a half destination.
  const Tokens halfDsy = I(Op(IL_OP_DSY), {R(kHT, 3), R(IL_REGTYPE_HALF_INTERP, 1)});
  FragmentCase rotY(Cat({halfDsy, kColour}));
  EXPECT_FALSE(rotY.Patch([](ILProgramInfo& i) { i.rotation = 1; }));
  // The rule of one precision covers the scratch registers and the constant as well: c251 is read
  // through the half constant type. The DSY here has no mask word, and neither do the instructions
  // that write its destination.
  EXPECT_EQ(rotY.out(), Cat({kHeader, halfDsy, I(Op(IL_OP_DSX), {R(kHT, 10011), R(IL_REGTYPE_HALF_INTERP, 1)}),
                             I(Op(IL_OP_MUL), {M(kHT, 10010, 0x55), M(IL_REGTYPE_CONST_HALF, 251, 0x2222), R(kHT, 3)}),
                             I(Op(IL_OP_MAD), {R(kHT, 3), R(kHT, 10011), M(IL_REGTYPE_CONST_HALF, 251, 0x3333),
                                               M(kHT, 10010, 0x3210)}),
                             kColourMoved, kColourOut, kEnd}));
  // Chip 50 revision 0 does not rotate.
  FragmentCase first(Cat({dsx, kColour}), 50, 0);
  // Rotation is set, but the stream equals the plain DSX case.
  EXPECT_FALSE(first.Patch([](ILProgramInfo& i) { i.rotation = 1; }));
  EXPECT_EQ(first.out(), Cat({kHeader, dsx, kColourMoved, kColourOut, kEnd}));
}

// With the switch on, a half normalisation is computed in full precision: convert the source up,
// normalise, convert the result down. 10011 holds the converted source and 10010 the normalised
// value.
TEST(DriverPatchFragment, HalfNormalisation) {
  const auto on = [](ILProgramInfo& i) { i.halfNormalizeConversion = 1; };
  // CVT Y <- source with its swizzle; NRM X <- Y; CVT destination <- X, writing
  // the components the destination's mask names.
  const Tokens nrm = I(Op(IL_OP_NRM), {M(kHT, 4, 0x15), M(IL_REGTYPE_HALF_INTERP, 1, 0x8012)});
  FragmentCase f(Cat({nrm, kColour}));
  EXPECT_FALSE(f.Patch(on));
  // Selector 0x8012 is used up by the first conversion, so the NRM reads its source plainly;
  // applying it twice would mix the components again. Mask 0x15 (x, y, z) stays on the NRM and on
  // the last conversion, so w of the destination is left alone.
  EXPECT_EQ(f.out(), Cat({kHeader, I(0x0003015C, {R(kT, 10011), M(IL_REGTYPE_HALF_INTERP, 1, 0x8012)}),
                          I(Op(IL_OP_NRM), {M(kT, 10010, 0x15), R(kT, 10011)}),
                          I(0x0030015C, {M(kHT, 4, 0x15), R(kT, 10010)}), kColourMoved, kColourOut, kEnd}));
  // Into a colour output: the conversion writes the colour's temporary.
  const Tokens toColour = I(Op(IL_OP_NRM), {R(IL_REGTYPE_HALF_PCOLOR, 0), R(kHT, 2)});
  // This body has no kColour: the NRM itself is the colour write, so the move at the end must come
  // from the half temporary 10000.
  FragmentCase c(toColour);
  EXPECT_FALSE(c.Patch(on));
  EXPECT_EQ(c.out(), Cat({kHeader, I(0x0003015C, {R(kT, 10011), R(kHT, 2)}),
                          I(Op(IL_OP_NRM), {R(kT, 10010), R(kT, 10011)}), I(0x0030015C, {R(kHT, 10000), R(kT, 10010)}),
                          I(Op(IL_OP_MOV), {R(IL_REGTYPE_HALF_PCOLOR, 0), R(kHT, 10000)}), kEnd}));
  // Without the switch, or with a full-precision operand, the NRM is copied.
  const struct {
    const char* what;
    Tokens nrm;
    bool conversion;
  } copied[] = {
      {"switch off", nrm, false},
      {"full destination", I(Op(IL_OP_NRM), {R(kT, 4), R(IL_REGTYPE_HALF_INTERP, 1)}), true},
      {"full source", I(Op(IL_OP_NRM), {R(kHT, 4), R(IL_REGTYPE_INTERP, 1)}), true},
  };
  // Both operands must be half registers for the conversion; with one full operand, or the switch
  // off, the instruction comes out token for token.
  for (const auto& k : copied) {
    FragmentCase g(Cat({k.nrm, kColour}));
    const bool conversion = k.conversion;
    EXPECT_FALSE(g.Patch([conversion](ILProgramInfo& i) { i.halfNormalizeConversion = conversion ? 1 : 0; }));
    EXPECT_EQ(g.out(), Cat({kHeader, k.nrm, kColourMoved, kColourOut, kEnd})) << k.what;
  }
}

// Covers token forms that the other tests leave out. The flags are cleared so that reads of the
// window and sprite coordinates keep their registers, while colour writes are still redirected.
TEST(DriverPatchFragment, DeclarationsAndOtherForms) {
  // These declarations are copied. The OUTPUT token names colour 0 and must keep it: only writes
  // move to the temporary, not the declaration of the real output.
  const Tokens kept = Cat({{Op(IL_OP_DCLPI, 0xFF), Reg(IL_REGTYPE_INTERP, 2)},
                           {Op(IL_OP_INPUT), Reg(IL_REGTYPE_INTERP, 3)},
                           {Op(IL_OP_OUTPUT), Reg(IL_REGTYPE_PCOLOR, 0)}});
  // The program's own declaration of the primitive coordinate goes away, because the start code
  // brings one.
  const Tokens dropped = {Op(IL_OP_DCLPI, 0x1FF), Reg(IL_REGTYPE_PRIMCOORD, 0)};
  FragmentCase f(Cat({kept, dropped, kColour,
                      I(Op(IL_OP_KILL), {M(kWin, 0, 0x1010)}),
                      {Op(IL_OP_IFNZ), Reg(IL_REGTYPE_SPRITECOORD, 0)}, {Op(IL_OP_ENDIF)},
                      I(Op(IL_OP_MEMEXPORT), {R(IL_REGTYPE_INDEX, 0), R(kWin, 0)}),
                      I(Op(IL_OP_TEXLD, 0x8000), {{5}, R(IL_REGTYPE_PCOLOR, 1), R(IL_REGTYPE_SPRITECOORD, 0)})}),
                 100);
  EXPECT_FALSE(f.Patch([](ILProgramInfo& i) {
    i.windowCoordDeclared = 0;
    i.windowCoordZWRead = 0;
    i.pointCoordDeclared = 0;
    i.colorWritten[1] = 1;  // the summary does not read past MEMEXPORT
  }));
  // The primitive coordinate declared gives the start move; the point
  // coordinate is not declared, so reads stay on SPRITECOORD 0.
  const Tokens start = Cat({{0x01FF0016, 0x00170000}, I(Op(IL_OP_MOV), {R(kT, kPC), R(IL_REGTYPE_PRIMCOORD, 0)})});
  // TEXLD has an extra word between opcode and destination, so the redirection to 10001 shows that
  // the patcher steps over it. The moves at the end follow the map, output 0 and then output 1.
  EXPECT_EQ(f.out(), Cat({kHeader, start, kept, kColourMoved,
                          I(Op(IL_OP_KILL), {M(kWin, 0, 0x1010)}),
                          {Op(IL_OP_IFNZ), Reg(IL_REGTYPE_SPRITECOORD, 0)}, {Op(IL_OP_ENDIF)},
                          I(Op(IL_OP_MEMEXPORT), {R(IL_REGTYPE_INDEX, 0), R(kWin, 0)}),
                          I(Op(IL_OP_TEXLD, 0x8000), {{5}, R(kT, 10001), R(IL_REGTYPE_SPRITECOORD, 0)}), kColourOut,
                          I(Op(IL_OP_MOV), {R(IL_REGTYPE_PCOLOR, 1), R(kT, 10001)}), kEnd}));
}

TEST(DriverPatchFragment, HelpersAndClaims) {
  FragmentCase f(kColour);
  // A complete run prepares the state and the program info that the second patcher below works
  // with.
  EXPECT_FALSE(f.Patch());
  Output out;
  FSILPatcher p(&f.state, f.in->stream, &out.stream, *f.info, f.params);
  // With the last argument true, a declaration of the source register is written before the move.
  // The type of the temporary follows the source: a half interpolator goes to a half temporary, a
  // full one to a full temporary.
  p.RemapRegister(IL_REGTYPE_HALF_INTERP, 2, 10020, true);
  p.RemapRegister(IL_REGTYPE_INTERP, 3, 10021, false);
  EXPECT_EQ(out.tokens(), Cat({{0x01FF0016, Reg(IL_REGTYPE_HALF_INTERP, 2)},
                               I(Op(IL_OP_MOV), {R(kHT, 10020), R(IL_REGTYPE_HALF_INTERP, 2)}),
                               I(Op(IL_OP_MOV), {R(kT, 10021), R(IL_REGTYPE_INTERP, 3)})}));

  // A driver constant that the stage uses, or one below register 0, cannot be
  // claimed.
  const Tokens declared = Cat({{Op(IL_OP_DCLPI, 0x1FF), Reg(kWin, 0)},
                               I(Op(IL_OP_MOV), {R(kT, 1), M(kWin, 0, 0x1010)}), kColour});
  // The body reads c254 itself, so N-2 is taken when the window scale asks for it, and patching
  // fails instead of sharing the register.
  FragmentCase used(Cat({I(Op(IL_OP_MOV), {R(kT, 2), R(kC, 254)}), declared}));
  EXPECT_TRUE(used.Patch());
  EXPECT_EQ(used.error, "SCL_NO_FREE_CONSTANT\n");
  FragmentCase small(declared);
  // With N = 1 the scale constant would be N-2 = -1.
  small.params.fragmentConstantCount = 1;
  EXPECT_TRUE(small.Patch());
  EXPECT_EQ(small.error, "SCL_NO_FREE_CONSTANT\n");
  // The start code claims N-1 twice (scale and depth range): its own claim.
  FragmentCase twice(Cat({{Op(IL_OP_DCLPI, 0x1FF), Reg(kWin, 0)},
                          I(Op(IL_OP_MOV), {R(kT, 1), M(kWin, 0, 0x3210)}), kColour}),
                     100);
  // Selector 0x3210 reads x, y, z and w, so both the scale and the depth range are needed and c255
  // is requested twice. The second request finds the register no longer free, but it was this
  // patcher that claimed it, so it succeeds.
  EXPECT_FALSE(twice.Patch());
  EXPECT_EQ(twice.error, "");
}

}  // namespace
