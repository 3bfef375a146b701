// Initialisation code: the initial definitions of the register kinds, the one
// initial value temporaries share, the temporaries that stand in for outputs
// and named constants, and dual exports.
#include <gtest/gtest.h>

#include <vector>

#include "backend/ir/konst.h"
#include "backend/opt/ssa/current_value.h"
#include "tests/backend_cfg/cfg_fixture.h"

namespace {

namespace O = OpTables;
using cfgtest::CfgFixture;
using cfgtest::F;
using cfgtest::I;
using cfgtest::N;

constexpr uint32_t kNoneWritten = 0x01010101u;

struct InitCodeTest : CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    Fresh(1);
  }
  void Fresh(int kind) { NewShader(kind); }
  VRegInfo* Reg(O::RegType type, int number) {
    VRegInfo* r = nullptr;
    EXPECT_FALSE(Run([&] { r = table()->FindOrCreate(type, number, 0); }).jumped);
    return r;
  }
  CurrentValue* Init(VRegInfo* r) {
    CurrentValue* v = nullptr;
    EXPECT_FALSE(Run([&] { v = r->GenerateInitializationCode(entry, compiler); }).jumped);
    return v;
  }
  int CountInEntry(O::Op op) {
    int n = 0;
    for (IRInst* i : Insts(entry)) n += i->opInfo->opcode == static_cast<uint32_t>(op);
    return n;
  }
  // The values a move's source 1 reads, channel by channel, through its
  // swizzle from the literal it reads.
  // The literal's channels as the move reads them. What the channels the
  // move does not write read does not matter (value numbering may change
  // it): they count as 0.0.
  static std::vector<Konst> ReadValues(IRInst* move) {
    IRInst* load = move->GetParm(1);
    std::vector<Konst> v;
    for (int c = 0; c < 4; ++c) {
      const int s = move->operands[1].swizzle[c];
      v.push_back(move->operands[0].swizzle[c] == 1 ? F(0) : GetKonst(load, s));
    }
    return v;
  }
};

// ----------------------------------------------------- initial definitions

TEST_F(InitCodeTest, ImmediateConstantBufferElements) {
  static const uint32_t words[] = {6, 10, 11, 12, 13, 14, 15};
  IRInst* holder = New(O::IrImmedConstBuffer);
  SetImmedConstBufferData(holder, words);
  cfg->immedConstBufferInst = holder;
  struct Case {
    int number;
    std::vector<uint32_t> values;
  };
  const Case cases[] = {
      {0, {10, 11, 12, 13}}, {1, {14, 15, 0, 0}}, {2, {0, 0, 0, 0}}, {-1, {0, 0, 0, 0}},
      // 4 x N overflows 32 bits: 0x7FFFFFFF would come back as word -4.
      {0x7FFFFFFF, {0, 0, 0, 0}}, {0x40000000, {0, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    VRegInfo* r = Reg(O::kRegicb, k.number);
    CurrentValue* v = Init(r);
    ASSERT_NE(v, nullptr) << k.number;
    IRInst* load = v->inst;
    EXPECT_EQ(load->opInfo->opcode, O::IrLoadConst);
    EXPECT_EQ(load->block, entry);
    EXPECT_EQ(load->operands[0].reg, r);
    EXPECT_TRUE(Holds(r->defs, load));
    EXPECT_EQ(DefinedChannels(load), 0xFu);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(GetKonst(load, c), I(k.values[static_cast<size_t>(c)])) << k.number;
  }
  // A shader without a buffer reads zeros.
  cfg->immedConstBufferInst = nullptr;
  CurrentValue* v = Init(Reg(O::kRegicb, 0));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(GetKonst(v->inst, 0), I(0));
}

TEST_F(InitCodeTest, TheKindsInitialDefinitions) {
  struct Case {
    const char* name;
    O::RegType type;
    int number;
    O::Op opcode;
    bool allWritten;
    bool issueSlot;  // flag 0x8000 cleared
  };
  const Case cases[] = {
      {"VertexRegister", O::kRegVx, 3, O::IrLoad, true, false},
      {"SharedRegister", O::kRegSR, 2, O::IrMemInit, true, false},
      {"Resource", O::kRegSLOT, 4, O::IrLoadTemp, false, false},
      {"ExportSlot", O::kRegLDS, 0, O::IrMemInit, true, true},
      {"FixedValue", O::kRegC, 7, O::IrLoadConst, false, false},
  };
  for (const Case& k : cases) {
    VRegInfo* r = Reg(k.type, k.number);
    CurrentValue* v = Init(r);
    ASSERT_NE(v, nullptr) << k.name;
    IRInst* i = v->inst;
    EXPECT_EQ(i->opInfo->opcode, k.opcode) << k.name;
    EXPECT_EQ(i->block, entry) << k.name;
    EXPECT_EQ(i->operands[0].reg, r) << k.name;
    EXPECT_EQ(r->defs->Count() != 0 ? (*r->defs)[r->defs->Count() - 1] : nullptr, i) << k.name;
    if (k.allWritten) {
      EXPECT_EQ(i->operands[0].swizzle, SwizzleOrMaskInfo(0u)) << k.name;
    }
    EXPECT_EQ((i->flags & kInstNoIssueSlot) == 0, k.issueSlot) << k.name;
    // Pre-assigned registers name their definitions.
    if (r->flags & kVRegPreassigned) {
      EXPECT_EQ(i->operands[0].regNum, r->name) << k.name;
      EXPECT_NE(i->flags & kInstFinalRegister, 0u) << k.name;
    }
  }
  VRegInfo* vx = Reg(O::kRegVx, 5);
  CurrentValue* v = Init(vx);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->inst->kindData[0], 5u);  // the input register to load
  EXPECT_EQ(DefinedChannels(Init(Reg(O::kRegC, 8))->inst), 0u);

  // A vertex input temporary is loaded through the target; another
  // temporary shares the initial value of all temporaries.
  VRegInfo* in = Reg(O::kRegV, 2);
  CurrentValue* load = Init(in);
  ASSERT_NE(load, nullptr);
  EXPECT_NE(load->inst, cfg->tempInitInst);
  EXPECT_EQ(load->inst->operands[0].reg, in);
  EXPECT_EQ(load->inst->operands[0].swizzle, SwizzleOrMaskInfo(0u));
  EXPECT_EQ(load->inst->block, entry);
  // Temporaries name their definitions by id.
  EXPECT_EQ(load->inst->operands[0].regNum, static_cast<int32_t>(load->inst->id));
}

// ------------------------------------------------ the shared initial value

TEST_F(InitCodeTest, UndefinedDefaultsComeFromOneUndefinedValue) {
  VRegInfo* t1 = Reg(O::kRegR, 1);
  CurrentValue* v = Init(t1);
  ASSERT_NE(v, nullptr);
  IRInst* move = v->inst;
  EXPECT_EQ(move, cfg->tempInitInst);
  EXPECT_EQ(move->opInfo->opcode, O::IrMovFloat);
  EXPECT_EQ(move->block, entry);
  EXPECT_EQ(move->operands[0].swizzle, SwizzleOrMaskInfo(kNoneWritten));
  EXPECT_EQ(ReadValues(move), (std::vector<Konst>{F(0), F(0), F(0), F(0)}));
  ASSERT_EQ(move->numInputs, 2);
  EXPECT_NE(move->flags & kInstPartialWrite, 0u);
  IRInst* undef = move->GetParm(2);
  ASSERT_NE(undef, nullptr);
  EXPECT_EQ(undef->opInfo->opcode, O::IrUndefined);
  EXPECT_EQ(CountInEntry(O::IrUndefined), 1);
  EXPECT_EQ(undef->operands[0].regType, O::kRegR);
  EXPECT_LT(undef->operands[0].regNum, 0);
  EXPECT_EQ(move->operands[2].reg, undef->operands[0].reg);
  // The move is named by its id and written to an internal temporary.
  EXPECT_EQ(move->operands[0].regNum, static_cast<int32_t>(move->id));
  VRegInfo* w = move->operands[0].reg;
  ASSERT_NE(w, nullptr);
  EXPECT_LT(w->number, 0);
  EXPECT_TRUE(Holds(w->defs, move));

  // A second temporary read before any write gets the same value.
  CurrentValue* again = Init(Reg(O::kRegR, 2));
  EXPECT_EQ(again, v);
  EXPECT_EQ(CountInEntry(O::IrMovFloat), 1);
}

TEST_F(InitCodeTest, DefaultsGiveTheConstant) {
  struct Case {
    const char* name;
    uint32_t defaults[4];
    std::vector<Konst> values;  // read through the move's swizzle
    SwizzleOrMaskInfo mask;
    bool undefined;
  };
  const Case cases[] = {
      {"ValuesAndUndefinedW", {1, 2, 1, 0}, {F(0), F(1), F(0), F(0)}, {0, 0, 0, 1}, true},
      {"AllOnes", {2, 2, 2, 2}, {F(1), F(1), F(1), F(1)}, {0, 0, 0, 0}, false},
      {"OtherCodesAreZero", {3, 1, 7, 2}, {F(0), F(0), F(0), F(1)}, {0, 0, 0, 0}, false},
  };
  for (const Case& k : cases) {
    Fresh(1);
    for (int c = 0; c < 4; ++c) cfg->tempDefaults[c] = k.defaults[c];
    CurrentValue* v = Init(Reg(O::kRegR, 1));
    ASSERT_NE(v, nullptr) << k.name;
    IRInst* move = v->inst;
    EXPECT_EQ(ReadValues(move), k.values) << k.name;
    EXPECT_EQ(move->operands[0].swizzle, k.mask) << k.name;
    EXPECT_EQ(CountInEntry(O::IrUndefined), k.undefined ? 1 : 0) << k.name;
    EXPECT_EQ(move->numInputs, k.undefined ? 2 : 1) << k.name;
  }
}

TEST_F(InitCodeTest, ALaterRenamingMakesTheValueAgain) {
  CurrentValue* v = Init(Reg(O::kRegR, 1));
  ASSERT_NE(v, nullptr);
  VRegInfo* w = v->inst->operands[0].reg;
  w->SSA_NameStackPop();
  ASSERT_EQ(w->nameStack->Count(), 0u);
  CurrentValue* again = Init(Reg(O::kRegR, 2));
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, v);
  EXPECT_EQ(again->inst, v->inst);
  EXPECT_EQ(w->nameStack->Count(), 1u);
  EXPECT_EQ(CountInEntry(O::IrMovFloat), 1);
}

// A later renaming finds every name stack empty, also those of what the
// shared value reads (the literal's register and the undefined value's
// temporary): the value is made again from the definitions it reads, with
// no new instruction, and the question comes back.
TEST_F(InitCodeTest, ALaterRenamingWithEveryStackEmptyNamesWhatTheValueReadsAgain) {
  CurrentValue* v = Init(Reg(O::kRegR, 1));
  ASSERT_NE(v, nullptr);
  IRInst* move = v->inst;
  ASSERT_EQ(move->numInputs, 2);
  IRInst* load = move->GetParm(1);
  IRInst* undef = move->GetParm(2);
  for (int k = 0; k <= move->numInputs; ++k) {
    VRegInfo* r = move->GetOperand(k)->reg;
    ASSERT_NE(r, nullptr);
    while (r->nameStack->Count() != 0) r->SSA_NameStackPop();
  }
  CurrentValue* again = Init(Reg(O::kRegR, 2));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->inst, move);
  EXPECT_EQ(again->Definition(1), load);
  EXPECT_EQ(again->Definition(2), undef);
  EXPECT_EQ(move->GetOperand(2)->reg->nameStack->Count(), 1u);
  EXPECT_EQ(CountInEntry(O::IrMovFloat), 1);
  EXPECT_EQ(CountInEntry(O::IrUndefined), 1);
}

// ------------------------------------------------------ replacing registers

TEST_F(InitCodeTest, WrittenChannelsJoinTheExportMask) {
  // ExportValue: channels written by the writer (0) join the mask, except for
  // exports whose mask is fixed. Interpolator outputs take every channel that
  // is not left unwritten (1).
  struct Case {
    const char* name;
    int kind;
    O::RegType type;
    SwizzleOrMaskInfo start;
    SwizzleOrMaskInfo writer;
    SwizzleOrMaskInfo after;
  };
  const Case cases[] = {
      {"Colour", 1, O::kRegEC, {1, 1, 1, 1}, {0, 1, 2, 1}, {0, 1, 1, 1}},
      {"DepthKeepsItsMask", 1, O::kRegEZ, {0, 1, 1, 1}, {0, 0, 0, 0}, {0, 1, 1, 1}},
      {"StencilKeepsItsMask", 1, O::kRegEZS, {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}},
      {"VertexOutput", 0, O::kRegPIVO, {1, 1, 1, 1}, {0, 1, 2, 3}, {0, 1, 0, 0}},
      {"FogOutputKeepsItsMask", 0, O::kRegINFOG, {0, 1, 1, 1}, {0, 0, 0, 0}, {0, 1, 1, 1}},
  };
  for (const Case& k : cases) {
    Fresh(k.kind);
    VRegInfo* r = Reg(k.type, 0);
    IRInst* e = r->GetExportInst();
    ASSERT_NE(e, nullptr) << k.name;
    e->operands[0].swizzle = k.start;
    VRegInfo* t = r->GetReplacingTempIfNecessary(k.writer, cfg);
    EXPECT_NE(t, r) << k.name;
    EXPECT_EQ(t, e->GetOperand(1)->reg) << k.name;
    EXPECT_EQ(e->operands[0].swizzle, k.after) << k.name;
  }
  // The depth export's mask as it is made stays through any write.
  Fresh(1);
  VRegInfo* z = Reg(O::kRegEZ, 0);
  SwizzleOrMaskInfo made = z->GetExportInst()->operands[0].swizzle;
  z->GetReplacingTempIfNecessary(SwizzleOrMaskInfo(0u), cfg);
  EXPECT_EQ(z->GetExportInst()->operands[0].swizzle, made);
  // A pixel-shader input has nothing in its place.
  VRegInfo* in = Reg(O::kRegPIVO, 1);
  EXPECT_EQ(in->GetReplacingTempIfNecessary(SwizzleOrMaskInfo(0u), cfg), in);
}

TEST_F(InitCodeTest, NamedConstantsWithoutConstantRegisters) {
  VRegInfo* k = nullptr;
  VRegInfo* plain = nullptr;
  ASSERT_FALSE(Run([&] {
                 SwizzleOrMaskInfo s;
                 k = table()->FindOrCreateVReg(1, s, N(20), Konst{}, Konst{}, Konst{});
                 plain = table()->FindOrCreateVReg(1, s, F(3), Konst{}, Konst{}, Konst{});
               }).jumped);
  // The Zentho target has constant registers: never replaced.
  EXPECT_EQ(k->GetReplacingTempIfNecessary(SwizzleOrMaskInfo(0u), cfg), k);

  cfgtest::NumberingTarget* t = Numbering();
  t->constRegs = false;
  t->constBuffer = 0;
  t->maxConstBuffer = 1;
  EXPECT_EQ(plain->GetReplacingTempIfNecessary(SwizzleOrMaskInfo(0u), cfg), plain);
  VRegInfo* temp = nullptr;
  VRegInfo* second = nullptr;
  ASSERT_FALSE(Run([&] {
                 temp = k->GetReplacingTempIfNecessary(SwizzleOrMaskInfo(0u), cfg);
                 second = k->GetReplacingTempIfNecessary(SwizzleOrMaskInfo(0u), cfg);
               }).jumped);
  ASSERT_NE(temp, k);
  EXPECT_EQ(second, temp);
  EXPECT_EQ(temp->type, O::kRegR);
  EXPECT_LT(temp->number, 0);
  ASSERT_EQ(temp->defs->Count(), 1u);
  IRInst* load = (*temp->defs)[0];
  EXPECT_EQ(load->opInfo->opcode, O::IrCbLoad);
  EXPECT_EQ(Insts(entry).back(), load);
  EXPECT_EQ(load->operands[0].swizzle, SwizzleOrMaskInfo(0u));
  VRegInfo* cb = load->operands[1].reg;
  ASSERT_NE(cb, nullptr);
  EXPECT_EQ(cb->type, O::kRegcb);
  EXPECT_EQ(cb->number, 0);
  EXPECT_TRUE(Holds(cb->uses, load));
  EXPECT_EQ(load->operands[2].reg, k);

  // A buffer number at the limit ends the compile.
  VRegInfo* k2 = nullptr;
  ASSERT_FALSE(Run([&] {
                 SwizzleOrMaskInfo s;
                 k2 = table()->FindOrCreateVReg(1, s, N(21), Konst{}, Konst{}, Konst{});
               }).jumped);
  t->constBuffer = 1;
  auto r = Run([&] { k2->GetReplacingTempIfNecessary(SwizzleOrMaskInfo(0u), cfg); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, 1);
}

TEST_F(InitCodeTest, DualExportsOnTargetsThatNeedThem) {
  Fresh(0);
  VRegInfo* out = Reg(O::kRegPIVO, 2);
  IRInst* none = nullptr;
  ASSERT_FALSE(Run([&] { none = out->AddDualExportInst(O::kRegRTA, 0, compiler); }).jumped);
  EXPECT_EQ(none, nullptr);  // the Zentho target needs none

  Numbering()->dualExports = true;
  IRInst* rta = nullptr;
  IRInst* again = nullptr;
  IRInst* vpa = nullptr;
  IRInst* other = nullptr;
  IRInst* position = out->GetExportInst();
  position->operands[1].swizzle = SwizzleOrMaskInfo(0u);
  ASSERT_FALSE(Run([&] {
                 rta = out->AddDualExportInst(O::kRegRTA, 0, compiler);
                 again = out->AddDualExportInst(O::kRegRTA, 0, compiler);
                 vpa = out->AddDualExportInst(O::kRegVPA, 1, compiler);
                 other = out->AddDualExportInst(O::kRegEP, 0, compiler);
               }).jumped);
  ASSERT_NE(rta, nullptr);
  EXPECT_EQ(again, rta);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(rta->block, exit);
  EXPECT_EQ(Insts(exit).back(), vpa);
  EXPECT_EQ(rta->operands[0].regType, O::kRegRTA);
  EXPECT_EQ(rta->operands[0].swizzle, SwizzleOrMaskInfo(kNoneWritten));
  EXPECT_EQ(rta->operands[1].reg, position->operands[1].reg);
  EXPECT_EQ(rta->kindData[4], static_cast<uint32_t>(O::kRegRTA));
  EXPECT_EQ(rta->kindData[5], 0u);
  EXPECT_EQ(vpa->kindData[5], 1u);
  EXPECT_EQ(cfg->rtaExport, rta);
  EXPECT_EQ(cfg->vpaExport, vpa);
  EXPECT_EQ(position->operands[1].swizzle, SwizzleOrMaskInfo(kIdentitySwizzle));
}

TEST_F(InitCodeTest, EveryGeometryOutputWriteGetsItsOwnRingExport) {
  Fresh(2);
  VRegInfo* out = Reg(O::kRegPIVO, 0);
  VRegInfo* a = nullptr;
  VRegInfo* b = nullptr;
  ASSERT_FALSE(Run([&] {
                 a = out->GetReplacingTempIfNecessary(SwizzleOrMaskInfo(0, 1, 1, 1), cfg);
                 b = out->GetReplacingTempIfNecessary(SwizzleOrMaskInfo(1, 0, 1, 1), cfg);
               }).jumped);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  IRInst* e = out->GetExportInst();
  EXPECT_EQ(e->opInfo->opcode, O::IrExportRing);
  EXPECT_EQ(e->operands[0].swizzle, SwizzleOrMaskInfo(1, 0, 1, 1));
  EXPECT_EQ(e->operands[1].reg, b);
  EXPECT_EQ(e->operands[0].regType, O::kRegMEM);
  EXPECT_EQ(e->operands[2].regType, O::kRegMEM);
  EXPECT_EQ(e->kindData[4], static_cast<uint32_t>(O::kRegPIVO));
  EXPECT_TRUE(Holds(b->uses, e));
  VRegInfo* mem = table()->Find(O::kRegMEM, 0, 0);
  ASSERT_NE(mem, nullptr);
  EXPECT_TRUE(Holds(mem->defs, e));
  EXPECT_TRUE(Holds(mem->uses, e));
  EXPECT_EQ(e->block, nullptr);  // placed by the symbol table after the writer
}

}  // namespace
