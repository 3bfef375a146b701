// The vertex IL patcher: position and point-size redirection, literals, and
// the end-of-main code (rotation, position moves, memory exports).
#include <gtest/gtest.h>

#include "driver/vs_il_patcher.h"
#include "patch_fixture.h"

namespace {

using namespace iltest;

constexpr uint32_t kT = IL_REGTYPE_TEMP;
constexpr uint32_t kC = IL_REGTYPE_CONST_FLOAT;
constexpr uint32_t kPos = IL_REGTYPE_POS;
constexpr uint32_t kSprite = IL_REGTYPE_SPRITE;

struct VertexCase : PatchCase {
  using PatchCase::PatchCase;
  // Patches with the summary's switches set as the stage compile sets them;
  // `error` keeps the patcher's error text.
  bool Patch(uint32_t rotation = 0, bool vertexExport = false, bool positionFromInput = false) {
    return Run(
        [this](PatchCase& c) {
          VSILPatcher patcher(&c.state, c.in->stream, &c.output.stream, *c.info, literals, c.params);
          const bool failed = patcher.patch();
          error = patcher.GetError();
          return failed;
        },
        [&](ILProgramInfo& i) {
          i.rotation = rotation;
          i.vertexExport = vertexExport ? 1 : 0;
          i.positionFromInput = positionFromInput ? 1 : 0;
        });
  }
  std::string error;
  cmVector<_sclLiteralConst> literals;
};

Tokens Vertex(const Tokens& body) { return Cat({{kLang, kVertexVersion}, body, {Op(IL_OP_ENDMAIN), Op(IL_OP_END)}}); }

const Tokens kMovePosition = I(Op(IL_OP_MOV), {R(kPos, 0), R(kT, 10000)});

TEST(DriverPatchVertex, PositionWritesGoToTheirTemporary) {
  const Tokens posDst = M(kPos, 0, 0x15);
  const Tokens tempDst = M(kT, 10000, 0x15);
  const Tokens src = R(IL_REGTYPE_VERTEX, 0);
  const struct {
    const char* what;
    Tokens in, out;
  } cases[] = {
      {"one source", I(Op(IL_OP_MOV), {posDst, src}), I(Op(IL_OP_MOV), {tempDst, src})},
      {"two sources", I(Op(IL_OP_ADD), {posDst, src, src}), I(Op(IL_OP_ADD), {tempDst, src, src})},
      {"three sources", I(Op(IL_OP_MAD), {posDst, src, src, src}), I(Op(IL_OP_MAD), {tempDst, src, src, src})},
      {"NRM", I(Op(IL_OP_NRM), {posDst, src}), I(Op(IL_OP_NRM), {tempDst, src})},
      {"DSX", I(Op(IL_OP_DSX), {posDst, src}), I(Op(IL_OP_DSX), {tempDst, src})},
      {"DSY", I(Op(IL_OP_DSY), {posDst, src}), I(Op(IL_OP_DSY), {tempDst, src})},
      {"texture load", I(Op(IL_OP_TEXLDB, 0x4000), {{0x99}, posDst, src, src}),
       I(Op(IL_OP_TEXLDB, 0x4000), {{0x99}, tempDst, src, src})},
      {"MEMIMPORT", I(Op(IL_OP_MEMIMPORT), {posDst, src}), I(Op(IL_OP_MEMIMPORT), {tempDst, src})},
      {"DCLV", I(Op(IL_OP_DCLV), {R(kPos, 0)}), I(Op(IL_OP_DCLV), {R(kT, 10000)})},
      // Bits 23-31 and the operand's other words stay.
      {"offset and relative words",
       I(Op(IL_OP_MOV), {{Reg(kPos, 0, kMod | kRel1 | kImm), 0x05, 3, 8}, src}),
       I(Op(IL_OP_MOV), {{Reg(kT, 10000, kMod | kRel1 | kImm), 0x05, 3, 8}, src})},
  };
  for (const auto& c : cases) {
    VertexCase v(Vertex(c.in));
    EXPECT_FALSE(v.Patch()) << c.what;
    EXPECT_EQ(v.out(), Vertex(Cat({c.out, kMovePosition}))) << c.what;
  }
  // A point-size write goes to TEMP 10001; the end moves it to the output.
  VertexCase p(Vertex(I(Op(IL_OP_MOV), {M(kSprite, 0, 0x01), src})));
  EXPECT_FALSE(p.Patch());
  EXPECT_EQ(p.out(), Vertex(Cat({I(Op(IL_OP_MOV), {M(kT, 10001, 0x01), src}),
                                 I(Op(IL_OP_MOV), {M(kSprite, 0, 0x01), R(kT, 10001)})})));
  // The sample family keeps the copying form.
  const Tokens sample = I(Op(IL_OP_SAMPLE), {posDst, src});
  VertexCase s(Vertex(sample));
  EXPECT_FALSE(s.Patch());
  EXPECT_EQ(s.out(), Vertex(sample));
}

TEST(DriverPatchVertex, PositionFromTheInput) {
  const Tokens body = I(Op(IL_OP_MOV), {R(IL_REGTYPE_INTERP, 0), R(IL_REGTYPE_VERTEX, 0)});
  VertexCase none(Vertex(body));
  EXPECT_FALSE(none.Patch());
  EXPECT_EQ(none.out(), Vertex(body));  // no position write, no move

  VertexCase fromInput(Vertex(body));
  EXPECT_FALSE(fromInput.Patch(0, false, true));
  EXPECT_EQ(fromInput.out(),
            Vertex(Cat({body, {0x000F001A, 0x0005000F}, I(Op(IL_OP_MOV), {R(kPos, 0), R(IL_REGTYPE_VERTEX, 15)})})));
}

TEST(DriverPatchVertex, OutputMovesFollowTheParameters) {
  const Tokens body = Cat({I(Op(IL_OP_MOV), {R(kPos, 0), R(kT, 1)}), I(Op(IL_OP_MOV), {R(kSprite, 0), R(kT, 2)})});
  const Tokens patched = Cat({I(Op(IL_OP_MOV), {R(kT, 10000), R(kT, 1)}), I(Op(IL_OP_MOV), {R(kT, 10001), R(kT, 2)})});
  const Tokens pointSize = I(Op(IL_OP_MOV), {M(kSprite, 0, 0x01), R(kT, 10001)});
  const Tokens varying = I(Op(IL_OP_MOV), {R(IL_REGTYPE_INTERP, 9), R(kT, 10000)});
  const struct {
    uint32_t exportPointSize, positionToVarying;
    Tokens tail;
  } cases[] = {
      {1, 0, Cat({kMovePosition, pointSize})},
      {0, 0, kMovePosition},
      {1, 1, Cat({kMovePosition, pointSize, varying})},
      {0, 1, Cat({kMovePosition, varying})},
  };
  for (const auto& c : cases) {
    VertexCase v(Vertex(body));
    v.params.exportPointSize = c.exportPointSize;
    v.params.positionToVarying = c.positionToVarying;
    v.params.positionVarying = 9;
    EXPECT_FALSE(v.Patch());
    EXPECT_EQ(v.out(), Vertex(Cat({patched, c.tail})));
  }
}

const Tokens kWritePosition = I(Op(IL_OP_MOV), {R(kPos, 0), R(kT, 1)});
const Tokens kWritten = I(Op(IL_OP_MOV), {R(kT, 10000), R(kT, 1)});

// x' = c.x x + c.y y, y' = c.z x + c.w y through a new temporary.
Tokens Rotation(uint32_t c, uint32_t t) {
  return Cat({I(Op(IL_OP_MUL), {M(kT, t, 0x05), M(kC, c, 0x2221), M(kT, 10000, 0x1101)}),
              I(Op(IL_OP_MAD), {M(kT, 10000, 0x05), M(kT, 10000, 0x1110), M(kC, c, 0x3330), M(kT, t, 0x1110)})});
}

TEST(DriverPatchVertex, RotationTransform) {
  VertexCase v(Vertex(kWritePosition));
  EXPECT_FALSE(v.Patch(1));
  EXPECT_EQ(v.out(), Vertex(Cat({kWritten, Rotation(255, 10002), kMovePosition})));
  EXPECT_FALSE(v.free(255));
  EXPECT_TRUE(v.free(254));

  // Bit 6 turns the transform off on the later chips only.
  const struct {
    uint32_t chip, rotation;
    bool transform;
  } cases[] = {{100, 0x41, false}, {55, 0x41, false}, {50, 0x41, true}, {100, 0x01, true}, {50, 0, false}};
  for (const auto& c : cases) {
    VertexCase r(Vertex(kWritePosition), c.chip);
    EXPECT_FALSE(r.Patch(c.rotation));
    EXPECT_EQ(Contains(r.out(), Rotation(255, 10002)), c.transform) << c.chip << " " << c.rotation;
  }
}

// The export sequence with N = 256 (c1-c5 = 255-251) and temporaries A, B.
Tokens Exports(uint32_t a, uint32_t b) {
  const Tokens index2 = R(IL_REGTYPE_INDEX, 2);
  return Cat({I(Op(IL_OP_MOV), {M(kT, a, 0x01), M(kC, 255, 0x1111)}),
              I(Op(IL_OP_RCP), {M(kT, a, 0x04), M(kT, 10000, 0x3333)}),
              I(Op(IL_OP_MUL), {R(kT, b), R(kC, 254), R(kT, 10000)}),
              I(Op(IL_OP_MAD), {R(kT, b), R(kT, b), M(kT, a, 0x0111), R(kC, 253)}),
              I(Op(IL_OP_MOV), {M(kT, b, 0x150), R(kT, b)}),
              I(Op(IL_OP_MAD), {M(kT, b, 0x15), M(kT, b, 0x3210), M(kC, 255, 0x0200), M(kT, b, 0x3310)}),
              I(Op(IL_OP_MEMEXPORT, 0), {index2, R(kT, b)}),
              {Op(IL_OP_IFNZ), 0x0000},
              I(Op(IL_OP_MOV), {R(kT, a), R(kT, b)}),
              I(Op(IL_OP_ADD), {M(kT, a, 0x05), R(kT, b), M(kC, 252, 0x0010)}),
              I(Op(IL_OP_MEMEXPORT, 1), {index2, R(kT, a)}),
              {Op(IL_OP_IFNZ), 0x0001},
              I(Op(IL_OP_ADD), {M(kT, a, 0x05), R(kT, b), M(kC, 252, 0x0032)}),
              I(Op(IL_OP_MEMEXPORT, 2), {index2, R(kT, a)}),
              {Op(IL_OP_IFNZ), 0x0002},
              I(Op(IL_OP_ADD), {M(kT, a, 0x05), R(kT, b), M(kC, 251, 0x0010)}),
              I(Op(IL_OP_MEMEXPORT, 3), {index2, R(kT, a)}),
              {Op(IL_OP_IFNZ), 0x0003},
              I(Op(IL_OP_ADD), {M(kT, a, 0x05), R(kT, b), M(kC, 251, 0x0032)}),
              I(Op(IL_OP_MEMEXPORT, 4), {index2, R(kT, a)}),
              {Op(IL_OP_ENDIF), Op(IL_OP_ENDIF), Op(IL_OP_ENDIF), Op(IL_OP_ENDIF)}});
}

TEST(DriverPatchVertex, MemoryExports) {
  const Tokens body = Cat({kWritePosition, I(Op(IL_OP_MOV), {R(kSprite, 0), R(kT, 2)})});
  const Tokens patched = Cat({kWritten, I(Op(IL_OP_MOV), {R(kT, 10001), R(kT, 2)})});
  VertexCase v(Vertex(body));
  v.params.positionToVarying = 1;
  EXPECT_FALSE(v.Patch(0, true));
  // No point-size or varying move.
  EXPECT_EQ(v.out(), Vertex(Cat({patched, kMovePosition, Exports(10002, 10003)})));
  for (uint32_t r = 251; r <= 255; ++r) EXPECT_FALSE(v.free(r)) << r;
  EXPECT_TRUE(v.free(250));

  // With the position from the input a sixth export follows; with rotation
  // the export sequence claims N-1 again.
  VertexCase six(Vertex(body));
  EXPECT_FALSE(six.Patch(1, true, true));
  EXPECT_EQ(six.out(),
            Vertex(Cat({patched, Rotation(255, 10002), kMovePosition, Exports(10003, 10004),
                        I(Op(IL_OP_MEMEXPORT, 5), {R(IL_REGTYPE_INDEX, 0), R(kT, 10000)})})));
  EXPECT_EQ(six.error, "");
}

TEST(DriverPatchVertex, EveryDefineIsALiteral) {
  VertexCase v(Vertex(Cat({{Op(IL_OP_DEF), Reg(kC, 4), 1, 2, 3, 4},
                           {Op(IL_OP_DEF), Reg(kC, 7, kMod), 5, 6, 7, 8},
                           {Op(IL_OP_DEF), Reg(kC, 4), 9, 10, 11, 12}})));
  EXPECT_FALSE(v.Patch());
  ASSERT_EQ(v.literals.size(), 3u);
  const uint32_t expected[3][5] = {{1, 2, 3, 4, 4}, {5, 6, 7, 8, 7}, {9, 10, 11, 12, 4}};
  for (size_t i = 0; i < 3; ++i) {
    const _sclLiteralConst& l = v.literals[i];
    EXPECT_EQ((std::vector<uint32_t>{l.x, l.y, l.z, l.w, l.reg}),
              std::vector<uint32_t>(expected[i], expected[i] + 5));
  }
  EXPECT_EQ(v.out(), v.tokens);
}

TEST(DriverPatchVertex, EndCodeBeforeEveryEndMain) {
  VertexCase v(Cat({{kLang, kVertexVersion}, kWritePosition, {Op(IL_OP_ENDMAIN)}, {Op(IL_OP_ENDMAIN)}}));
  EXPECT_FALSE(v.Patch());
  EXPECT_EQ(v.out(), Cat({{kLang, kVertexVersion}, kWritten, kMovePosition, {Op(IL_OP_ENDMAIN)}, kMovePosition,
                          {Op(IL_OP_ENDMAIN)}}));
}

TEST(DriverPatchVertex, ClaimsThatCannotBeMade) {
  const struct {
    const char* what;
    uint32_t constants;
    uint32_t rotation;
    bool vertexExport;
    Tokens extra;  // what else the stage reads
  } cases[] = {
      {"N-1 below 0", 0, 1, false, {}},
      {"N-4 below 0", 3, 0, true, {}},
      {"N-1 above the registers", 300, 1, false, {}},
      {"N-1 read by the stage", 256, 1, false, I(Op(IL_OP_MOV), {R(kT, 3), R(kC, 255)})},
      {"N-2 defined by the stage", 256, 0, true, {Op(IL_OP_DEF), Reg(kC, 254), 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    VertexCase v(Vertex(Cat({c.extra, kWritePosition})));
    v.params.vertexConstantCount = c.constants;
    EXPECT_TRUE(v.Patch(c.rotation, c.vertexExport)) << c.what;
    EXPECT_EQ(v.error, "SCL_NO_FREE_CONSTANT\n") << c.what;
  }
}

// Each vertex variant runs a patcher over the same summary: a register one
// of them reserved can be claimed again by the next.
TEST(DriverPatchVertex, VariantsShareTheirReservedConstants) {
  VertexCase v(Vertex(kWritePosition));
  EXPECT_FALSE(v.Patch(1));
  cmVector<_sclLiteralConst> literals;
  Output second;
  v.info->vertexExport = 1;
  EXPECT_FALSE(patchVSILStream(&v.state, v.in->stream, &second.stream, *v.info, literals, v.params));
  EXPECT_TRUE(Contains(second.tokens(), Exports(10003, 10004)));
}

TEST(DriverPatchVertex, ExhaustedTemporaries) {
  VertexCase v(Vertex(kWritePosition));
  Stream in(v.tokens);
  ILProgramInfo info(in.stream, 50);
  info.rotation = 1;
  Output out;
  VSILPatcher temps(&v.state, in.stream, &out.stream, info, v.literals, v.params);
  temps.nextTemp = 65535;
  EXPECT_TRUE(temps.patch());
  EXPECT_EQ(temps.GetError(), "SCL_NO_FREE_TEMP\n");
  // The exhausted temporary is written as register 0xFFFF, and the walk ends
  // with the instruction that ran out.
  EXPECT_TRUE(Contains(out.tokens(), M(kT, 0xFFFF, 0x05)));
  EXPECT_EQ(out.tokens().back(), Op(IL_OP_ENDMAIN));
}

TEST(DriverPatchVertex, OutputHelpers) {
  VertexCase v(Vertex({}));
  Stream in(v.tokens);
  ILProgramInfo info(in.stream, 50);
  info.uniformEnd = 9;
  Output out;
  VSILPatcher p(&v.state, in.stream, &out.stream, info, v.literals, v.params);
  p.moveTempToOutput(10005, IL_REGTYPE_INTERP, 3, false, 0);
  p.moveTempToOutput(10005, IL_REGTYPE_INTERP, 4, true, 10006);
  p.moveTempToMaskedOutput(10005, kSprite, 0, 1, 0, 3, 6);  // 6 is masked to 2
  p.moveConstantToOutput(kPos, 0, 1.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(out.tokens(), Cat({I(Op(IL_OP_MOV), {R(IL_REGTYPE_INTERP, 3), R(kT, 10005)}),
                               I(Op(IL_OP_MUL), {R(IL_REGTYPE_INTERP, 4), R(kT, 10005), R(kT, 10006)}),
                               I(Op(IL_OP_MOV), {M(kSprite, 0, 0xB1), R(kT, 10005)}),
                               {Op(IL_OP_DEF), Reg(kC, 10), 0x3F800000, 0, 0, 0x3F800000},
                               I(Op(IL_OP_MOV), {R(kPos, 0), R(kC, 10)})}));
  ASSERT_EQ(v.literals.size(), 1u);
  EXPECT_EQ(v.literals[0].reg, 10u);
  EXPECT_EQ(v.literals[0].w, 0x3F800000u);
}

}  // namespace
