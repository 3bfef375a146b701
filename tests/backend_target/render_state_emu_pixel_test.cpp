// The pixel stage's fixed-function emulation, on hand-built pixel shaders
// with a render-state block stand-in: window position, facing, point
// coordinate and primitive type, point anti-aliasing and stipple ifs, vertex
// fog as one combined export, pixel fog and point sprites. Numeric effects
// are checked by evaluating the inserted instructions on worked inputs.
#include <gtest/gtest.h>

#include "backend/opt/exports/export_fields.h"
#include "tests/backend_target/render_state_emu_fixture.h"

namespace zt {
namespace {

using O = OpTables::Op;

struct RenderStateEmuPixel : RenderStateEmuFixture {
  void SetUp() override {
    RenderStateEmuFixture::SetUp();
    Shader(1);
  }
  Interpolator* Input(OpTables::RegType t) { return static_cast<Interpolator*>(Reg(t, 0)); }
  // A move out of the input into a new temporary in b: the shader's read.
  IRInst* ReadOf(Block* b, OpTables::RegType t, SwizzleOrMaskInfo s = SwizzleOrMaskInfo(kIdentitySwizzle)) {
    IRInst* i = New(O::IrMovFloat);
    i->SetOperandWithVReg(0, Temp());
    i->operands[0].swizzle = SwizzleOrMaskInfo(0u);
    i->operands[1].regType = static_cast<uint32_t>(t);
    i->operands[1].regNum = 0;
    i->operands[1].swizzle = s;
    EXPECT_FALSE(Run([&] { cfg->BUAndDAppendValidate(i, b); }).jumped);
    return i;
  }
  bool Expand() { return !Run([&] { z->ExpandPSRenderState(cfg, c); }).jumped; }
  // The entry block's instructions other than its input loads.
  std::vector<IRInst*> EntryCode() {
    std::vector<IRInst*> out;
    for (IRInst* i : Insts(entry)) {
      if (Opcode(i) != static_cast<uint32_t>(O::IrLoadInterp) && Opcode(i) != static_cast<uint32_t>(O::IrLoadConst)) {
        out.push_back(i);
      }
    }
    return out;
  }
  static bool IsRoot(CFG* g, const IRInst* i) {
    for (uint32_t k = 0; k < g->rootSet->Count(); ++k) {
      if ((*g->rootSet)[k] == i) return true;
    }
    return false;
  }
  // The window-position input as a generated parameter: usage 10, index 0,
  // component-select 3 in its first channel word.
  static constexpr uint32_t kGeneratedWP = 3u << 24 | 10u << 16;
};

// ---- window position ----

struct WincoordCase {
  const char* name;
  uint32_t flags;  // declaration flags: 0x20 _invert, 0x40 _centered
  float x, y;      // the window-position input
  float wantX, wantY;
};

struct RenderStateEmuPixelWincoord : RenderStateEmuPixel, ::testing::WithParamInterface<WincoordCase> {};

TEST_P(RenderStateEmuPixelWincoord, WindowPositionLosesItsOffset) {
  const WincoordCase& k = GetParam();
  Flag(58, 0);
  Block* b = Body();
  Interpolator* wp = Input(OpTables::kRegWP);
  SetInterpolationMode(wp->loadInst, k.flags);
  IRInst* reader = ReadOf(b, OpTables::kRegWP);
  ASSERT_TRUE(Expand());
  VRegInfo* t = reader->operands[1].reg;
  ASSERT_NE(t, static_cast<VRegInfo*>(wp));
  EXPECT_EQ(reader->operands[1].regType, static_cast<uint32_t>(OpTables::kRegR));
  for (IRInst* u : Insts(b)) EXPECT_NE(u->operands[1].regType, static_cast<uint32_t>(OpTables::kRegWP));
  IrEval e;
  e.Set(wp, {k.x, k.y, 7.0f, 9.0f});
  ASSERT_TRUE(e.Run(EntryCode()));
  EXPECT_EQ(e.Get(t)[0], k.wantX);
  EXPECT_EQ(e.Get(t)[1], k.wantY);
}

// |wp| - 4194304 + 0.5 (the offset is 2^22, 0x4A800000); _invert negates y
// last.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderStateEmuPixelWincoord,
    ::testing::Values(WincoordCase{"Plain", 0, 4194314.0f, -4194324.0f, 10.5f, 20.5f},
                      WincoordCase{"Invert", 0x20, 4194314.0f, 4194324.0f, 10.5f, -20.5f},
                      WincoordCase{"Centered", 0x40, 4194314.0f, 4194324.0f, 10.0f, 20.0f},
                      WincoordCase{"CenteredInvert", 0x60, -4194314.0f, 4194324.0f, 10.0f, -20.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderStateEmuPixel, WindowPositionBiasReadsTheDriversOffsets) {
  Flag(58, 0);
  Block* b = Body();
  Interpolator* wp = Input(OpTables::kRegWP);
  SetInterpolationMode(wp->loadInst, 0x10);
  ReadOf(b, OpTables::kRegWP);
  ASSERT_TRUE(Expand());
  std::vector<IRInst*> code = EntryCode();
  ASSERT_EQ(code.size(), 2u);  // the biased add, then + 0.5
  const IRInst* add = code[0];
  EXPECT_EQ(add->operands[1].flags & kOperandAbs, kOperandAbs);
  EXPECT_EQ(add->operands[2].flags & kOperandNegate, 0u);
  const uint32_t named[4] = {11, 12, 11, 12};
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(ValueRead(add, 2, ch).kind, kKonstNamed);
    EXPECT_EQ(ValueRead(add, 2, ch).value, named[ch]);
  }
  EXPECT_EQ(BitsOf(ValueRead(code[1], 2, 0)), Bits(0.5f));  // not centred
}

TEST_F(RenderStateEmuPixel, WindowPositionLeftAloneWithoutTheQueryOrTheInput) {
  Block* b = Body();
  IRInst* reader = ReadOf(b, OpTables::kRegWP);
  ASSERT_TRUE(Expand());
  EXPECT_EQ(reader->operands[1].regType, static_cast<uint32_t>(OpTables::kRegWP));
  EXPECT_TRUE(EntryCode().empty());
  Flag(58, 0);
  ASSERT_TRUE(Expand());  // with the query the read is replaced
  EXPECT_EQ(reader->operands[1].regType, static_cast<uint32_t>(OpTables::kRegR));
}

// ---- facing, point coordinate, primitive type ----

TEST_F(RenderStateEmuPixel, FacingFromTheSignOfTheWindowPosition) {
  Block* b = Body();
  IRInst* reader = ReadOf(b, OpTables::kRegFACE);
  VRegInfo* face = Reg(OpTables::kRegFACE, 0);
  ASSERT_TRUE(Expand());
  Interpolator* wp = Input(OpTables::kRegWP);
  EXPECT_EQ(wp->loadInst->kindData[0], kGeneratedWP);
  VRegInfo* t = reader->operands[1].reg;
  EXPECT_NE(t, face);
  for (uint32_t k = 0; k < face->uses->Count(); ++k) EXPECT_NE((*face->uses)[k], reader);
  std::vector<IRInst*> code = EntryCode();
  ASSERT_EQ(code.size(), 2u);
  EXPECT_EQ(Opcode(code[0]), static_cast<uint32_t>(O::IrRecipClamp));
  EXPECT_EQ(Opcode(code[1]), static_cast<uint32_t>(O::IrCndGEFloat));
  const struct {
    float wpx, want;
  } cases[] = {{3.0f, 1.0f}, {-2.0f, -1.0f}, {0.0f, 1.0f}, {-0.0f, -1.0f}};
  for (const auto& k : cases) {
    IrEval e;
    e.Set(wp, {k.wpx, 5.0f, 6.0f, 7.0f});
    ASSERT_TRUE(e.Run(code));
    EXPECT_EQ(e.Get(t)[0], k.want) << k.wpx;
  }
}

TEST_F(RenderStateEmuPixel, PointCoordinateAndPrimitiveType) {
  Block* b = Body();
  IRInst* coord = ReadOf(b, OpTables::kRegPRIMC);
  IRInst* type = ReadOf(b, OpTables::kRegPRIMT);
  ASSERT_TRUE(Expand());
  Interpolator* wp = Input(OpTables::kRegWP);
  EXPECT_EQ(wp->loadInst->kindData[0], kGeneratedWP);
  IrEval e;
  e.Set(wp, {0.0f, -2.0f, -3.0f, 5.0f});
  ASSERT_TRUE(e.Run(EntryCode()));
  // |wp.zw| (the point coordinate's s and t) and the signs of 1/wp.y, 1/wp.z.
  EXPECT_EQ(e.Get(coord->operands[1].reg)[0], 3.0f);
  EXPECT_EQ(e.Get(coord->operands[1].reg)[1], 5.0f);
  EXPECT_EQ(e.Get(type->operands[1].reg)[0], -1.0f);
  EXPECT_EQ(e.Get(type->operands[1].reg)[1], -1.0f);
  EXPECT_EQ(coord->operands[1].regType, static_cast<uint32_t>(OpTables::kRegR));
  EXPECT_EQ(type->operands[1].regType, static_cast<uint32_t>(OpTables::kRegR));
}

// ---- vertex fog ----

TEST_F(RenderStateEmuPixel, VertexFogJoinsTheColourExport) {
  Flag(56, 3);
  Block* b = Body();
  IRInst* color = nullptr;
  VRegInfo* value = nullptr;
  ASSERT_FALSE(Run([&] {
    Reg(OpTables::kRegEC, 0);
    color = cfg->colorExport;
    value = color->operands[1].reg;
  }).jumped);
  (void)b;
  ASSERT_TRUE(Expand());
  std::vector<IRInst*> joined = InstsOf(exit, O::IrPsColorFog2);
  ASSERT_EQ(joined.size(), 1u);
  IRInst* x = joined[0];
  EXPECT_EQ(cfg->colorExport, x);
  EXPECT_TRUE(IsRoot(cfg, x));
  EXPECT_EQ(x->operands[0].regType, static_cast<uint32_t>(OpTables::kRegEC));
  EXPECT_EQ(x->operands[1].reg, value);
  Interpolator* fog = Input(OpTables::kRegINFOG);
  EXPECT_EQ(x->operands[2].reg, static_cast<VRegInfo*>(fog));
  EXPECT_EQ(x->operands[2].swizzle, ScalarSwizzle[0]);
  EXPECT_EQ(fog->loadInst->kindData[0], 3u << 24 | 4u << 16);  // fog, index 0, select 3
  EXPECT_EQ(color->flags & kInstAlive, 0u);
  EXPECT_EQ(z->GetPsFogExport()->flags & kInstAlive, 0u);
  EXPECT_TRUE(InstsOf(exit, O::IrExportFloat).empty());
  // Both values are read by the combined export alone.
  for (VRegInfo* r : {value, static_cast<VRegInfo*>(fog)}) {
    for (uint32_t k = 0; k < r->uses->Count(); ++k) {
      EXPECT_TRUE((*r->uses)[k] == x || Opcode((*r->uses)[k]) != static_cast<uint32_t>(O::IrExportFloat));
    }
  }
}

// ---- point anti-aliasing and stipple ----

TEST_F(RenderStateEmuPixel, PointAAAndStippleAreTwoIfsBeforeTheExit) {
  Flag(56, 4);              // point anti-aliasing
  block.stageBits[2] = 1u;  // polygon stipple (stage 0)
  Block* b = Body();
  VRegInfo* colorValue = nullptr;
  ASSERT_FALSE(Run([&] {
    Reg(OpTables::kRegEC, 0);
    colorValue = cfg->colorExport->operands[1].reg;
  }).jumped);
  ASSERT_TRUE(Expand());
  std::vector<Block*> order;
  for (DListLink* p = cfg->blocks.head.next; p->next != nullptr; p = p->next) {
    order.push_back(static_cast<Block*>(static_cast<DListNode*>(p)));
  }
  ASSERT_EQ(order.size(), 11u);
  EXPECT_EQ(order[1], b);
  const char* kinds[11] = {"ENTRY", "SIMPLE", "IF_HEADER", "SIMPLE", "SIMPLE", "IF_FOOTER",
                           "IF_HEADER", "SIMPLE", "SIMPLE", "IF_FOOTER", "EXIT"};
  for (size_t k = 0; k < 11; ++k) EXPECT_STREQ(order[k]->TypeName(), kinds[k]) << k;
  auto* aa = static_cast<IfHeader*>(order[2]);
  auto* stipple = static_cast<IfHeader*>(order[6]);
  // The edges: B -> aa -> (then | else) -> footer -> stipple -> ... -> exit.
  EXPECT_EQ(aa->GetPredecessor(0), b);
  EXPECT_EQ(aa->thenBlock, order[3]);
  EXPECT_EQ(aa->elseBlock, order[4]);
  EXPECT_EQ(stipple->GetPredecessor(0), aa->footer);
  ASSERT_EQ(exit->NumPredecessors(), 1u);
  EXPECT_EQ(exit->GetPredecessor(0), stipple->footer);
  EXPECT_TRUE(Insts(aa->elseBlock).empty());
  // Point AA: P.y < 0; the coverage fetch, its kill, the alpha scale.
  VRegInfo* param = Reg(OpTables::kRegPARAM, 0);
  EXPECT_EQ(aa->condition->kindData[0], static_cast<uint32_t>(OpTables::RelOpLess));
  EXPECT_EQ(aa->condition->operands[1].reg, param);
  EXPECT_EQ(aa->condition->operands[1].swizzle, ScalarSwizzle[1]);
  std::vector<IRInst*> aaThen = Insts(aa->thenBlock);
  ASSERT_EQ(aaThen.size(), 3u);
  EXPECT_EQ(Opcode(aaThen[0]), static_cast<uint32_t>(O::IrFetchTextureMap));
  EXPECT_EQ(aaThen[0]->operands[0].swizzle, SwizzleOrMaskInfo(4, 4, 4, 4));
  EXPECT_EQ(aaThen[0]->kindData[0], 0u);  // texture resource 0
  EXPECT_EQ(Opcode(aaThen[1]), static_cast<uint32_t>(O::IrKillE));
  EXPECT_EQ(aaThen[1]->operands[0].regType, static_cast<uint32_t>(OpTables::kRegKN));
  EXPECT_EQ(aaThen[2]->operands[0].reg, colorValue);
  EXPECT_EQ(aaThen[2]->operands[0].swizzle, ScalarMask[3]);
  // Stipple: its test value before the if, T2.x > 0, and the pattern lookup.
  EXPECT_EQ(stipple->condition->kindData[0], static_cast<uint32_t>(OpTables::RelOpGreater));
  EXPECT_EQ(Insts(aa->footer).size(), 2u);
  std::vector<IRInst*> st = Insts(stipple->thenBlock);
  ASSERT_EQ(st.size(), 5u);
  EXPECT_EQ(BitsOf(ValueRead(st[1], 2, 0)), 0x4A7FFFFEu);  // 4194303.5
  EXPECT_EQ(BitsOf(ValueRead(st[1], 2, 1)), 0u);
  EXPECT_EQ(st[3]->operands[0].swizzle, SwizzleOrMaskInfo(4, 0, 0, 0));
  EXPECT_EQ(st[3]->kindData[0], 0u);
  EXPECT_EQ(z->psScreenXY, 1);
  // P = (4194303.5 - 64, 48): 64 and 48 pixels from the offset, in pattern
  // units of 32.
  IrEval e;
  e.Set(param, {4194239.5f, -48.0f, 1.0f, 1.0f});
  ASSERT_TRUE(e.Run({st[0], st[1], st[2]}));
  EXPECT_EQ(e.Get(st[3]->operands[1].reg)[0], 2.0f);
  EXPECT_EQ(e.Get(st[3]->operands[1].reg)[1], 1.5f);
  // The stipple test: 1/P.z clamped, or P.y where that is 0.
  std::vector<IRInst*> pre = Insts(aa->footer);
  const struct {
    float y, zc, want;
  } tests[] = {{-5.0f, 4.0f, 0.25f}, {-5.0f, -4.0f, -5.0f}, {3.0f, INFINITY, 3.0f}};
  for (const auto& k : tests) {
    IrEval f;
    f.Set(param, {0.0f, k.y, k.zc, 0.0f});
    ASSERT_TRUE(f.Run(pre));
    EXPECT_EQ(f.Get(pre[1]->operands[0].reg)[0], k.want) << k.zc;
  }
  // The screen position takes one more register in the record.
  z->PerShaderExternalControls(0, c);
  EXPECT_EQ(ps->num_regs_minus_1, 1u);
  EXPECT_EQ(ps->screen_xy, 1u);
}

// ---- pixel fog (asked only by a target that has pixel fog) ----

struct PixelFogCase {
  const char* name;
  int flagBits57;  // 4 table fog in the ALU, 5 linear, 6 exponential, 7 squared
  int instructions;
  bool rgbIsFogColour;  // else the colour is kept (fog factor 1)
};

struct RenderStateEmuPixelFog : RenderStateEmuPixel, ::testing::WithParamInterface<PixelFogCase> {};

TEST_P(RenderStateEmuPixelFog, FogFactorBlendsTheColour) {
  const PixelFogCase& k = GetParam();
  block.flags[1] = static_cast<uint8_t>(k.flagBits57);
  Block* b = Body();
  IRInst* color = nullptr;
  ASSERT_FALSE(WithPixelFog([&](Zentho& t) {
    Reg(OpTables::kRegEC, 0);
    color = cfg->colorExport;
    t.MaybeExpandPixelFog(cfg, c);
  }).jumped);
  std::vector<IRInst*> fogCode = Insts(b);
  ASSERT_EQ(fogCode.size(), static_cast<size_t>(k.instructions));
  std::vector<IRInst*> out = Insts(exit);
  ASSERT_EQ(out.size(), 3u);  // the blend, right before the colour export
  EXPECT_EQ(out[2], color);
  if (k.flagBits57 == 1 << 4) {
    EXPECT_EQ(Opcode(fogCode[0]), static_cast<uint32_t>(O::IrFetchTextureMap));
    EXPECT_EQ(fogCode[0]->operands[1].regType, static_cast<uint32_t>(OpTables::kRegINFOG));
    return;
  }
  if (k.flagBits57 == 1 << 5) {
    EXPECT_TRUE(fogCode[1]->clamp);
  }
  if (k.instructions >= 4) {
    EXPECT_EQ(BitsOf(ValueRead(fogCode[k.instructions - 3], 2, 0)), 0x3FB8AA3Au);  // log2 e, one step down
  }
  IrEval e;
  VRegInfo* cv = color->operands[1].reg;
  e.Set(cv, {0.25f, 0.5f, 0.75f, 0.5f});
  e.Set(Reg(OpTables::kRegINFOG, 0), {0.3f, 0.0f, 0.0f, 0.0f});
  std::vector<IRInst*> all = fogCode;
  all.push_back(out[0]);
  all.push_back(out[1]);
  ASSERT_TRUE(e.Run(all));
  const Vec want = k.rgbIsFogColour ? Vec{0.0f, 0.0f, 0.0f, 0.5f} : Vec{0.25f, 0.5f, 0.75f, 0.5f};
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(e.Get(cv)[ch], want[ch]) << ch;
}

// With the fixed answers (fog end, scale and density 0.0, fog colour
// (0, 0, 0, 1)): linear fog clamps (0 - f) * 0 to 0, which leaves the fog
// colour; exponential fog is 1/2^(0 * f) = 1, which leaves the colour.
INSTANTIATE_TEST_SUITE_P(Cases, RenderStateEmuPixelFog,
                         ::testing::Values(PixelFogCase{"TableInAlu", 1 << 4, 1, false},
                                           PixelFogCase{"Linear", 1 << 5, 2, true},
                                           PixelFogCase{"Exponential", 1 << 6, 4, false},
                                           PixelFogCase{"SquaredExponential", 1 << 7, 5, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderStateEmuPixel, PixelFogIsNeverAskedOfTheZenthoTarget) {
  block.flags[1] = 0xFF;
  Block* b = Body();
  ASSERT_FALSE(Run([&] { Reg(OpTables::kRegEC, 0); }).jumped);
  ASSERT_TRUE(Expand());
  EXPECT_TRUE(Insts(b).empty());
  EXPECT_EQ(Insts(exit).size(), 1u);
}

TEST_F(RenderStateEmuPixel, SecondColourExportRaisesTheExportMode) {
  Body();
  ASSERT_FALSE(Run([&] { Reg(OpTables::kRegEC, 1); }).jumped);
  ASSERT_TRUE(Expand());
  EXPECT_EQ(cfg->highestColorExport, 1);
  z->PerShaderExternalControls(0, c);
  EXPECT_EQ(ps->export_mode, 4u);  // 2 * 1 + 2, no depth
}

// ---- point sprites ----

TEST_F(RenderStateEmuPixel, PointSpritesOnlyDeclareTheParameterInput) {
  Flag(56, 7);
  Block* b = Body();
  IRInst* reader = ReadOf(b, OpTables::kRegIN);
  ASSERT_FALSE(Run([&] { Reg(OpTables::kRegEC, 0); }).jumped);
  const size_t exitBefore = Insts(exit).size();
  const size_t entryBefore = Insts(entry).size();
  EXPECT_EQ(cfg->vregTable->Find(OpTables::kRegPARAM, 0, 0), nullptr);
  ASSERT_TRUE(Expand());
  EXPECT_NE(cfg->vregTable->Find(OpTables::kRegPARAM, 0, 0), nullptr);
  EXPECT_EQ(Insts(b), std::vector<IRInst*>{reader});
  EXPECT_EQ(Insts(exit).size(), exitBefore);
  EXPECT_EQ(Insts(entry).size(), entryBefore + 1);  // the parameter's load
}

}  // namespace
}  // namespace zt
