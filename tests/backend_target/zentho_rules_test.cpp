// The Zentho target's instruction rules and its per-shader reset.
#include <gtest/gtest.h>

#include "backend/ir/reg_types.h"
#include "tests/backend_target/zentho_fixture.h"

namespace zt {
namespace {

using namespace OpTables;

using ZenthoTargetRules = ZenthoFixture;

// Each op is built alone and put to CanBecomeExport. Arithmetic and moves may turn into exports,
// while loads, fetches, stores and projections may not.
TEST_F(ZenthoTargetRules, WhatMayBecomeAnExport) {
  Shader(1);
  const struct {
    OpTables::Op op;
    bool may;
  } cases[] = {
      {IrDsx, false},          {IrMix, false},         {IrUndefined, false},   {IrLoadConst, false},
      {IrLoadInterp, false},   {IrLoad, false},        {IrFetchTextureMapGradients, false},
      {IrFetchTextureMap, false}, {IrFetchVertex, false}, {IrScratchStore, false}, {IrScratchLoad, false},
      {IrUavLoad, false},      {IrPresubBX2Neg, false}, {IrPresubSub, false},  {IrProjection, false},
      {IrLit, false},          {IrAddFloat, true},     {IrMovFloat, true},     {IrExportFloat, true},
      {IrLDSRead, true},
  };
  for (const auto& t : cases) {
    IRInst* i = nullptr;
    // A jump inside Run would leave i null, so the test has to stop here before the pointer
    // reaches CanBecomeExport.
    ASSERT_FALSE(Run([&] { i = New(t.op); }).jumped) << t.op;
    EXPECT_EQ(z->CanBecomeExport(i), t.may) << t.op;
  }
}

// Legality depends on the reading instruction, the input's index, the instruction that defines the
// value and the two flags, so the rows mostly vary one of these at a time.
TEST_F(ZenthoTargetRules, LegalInputs) {
  Shader(1);
  IRInst* inR = nullptr;
  IRInst* inC = nullptr;
  IRInst* undefined = nullptr;
  IRInst* noOutput = nullptr;
  IRInst* exportFlagged = nullptr;
  IRInst* add = nullptr;
  IRInst* fetch = nullptr;
  IRInst* store = nullptr;
  IRInst* fog = nullptr;
  ASSERT_FALSE(Run([&] {
    inR = New(IrAddFloat);
    inC = New(IrLoadConst);
    undefined = New(IrUndefined);
    noOutput = New(IrExportFloat);
    exportFlagged = New(IrMovFloat);
    add = New(IrAddFloat);
    fetch = New(IrFetchTextureMap);
    store = New(IrScratchStore);
    fog = New(IrPsColorFog);
  }).jumped);
  inR->operands[0].regType = kRegR;
  inC->operands[0].regType = kRegC;
  // This value gets a general register like inR, so that its refusal by the colour fog must come
  // from its op and not from its register type.
  undefined->operands[0].regType = kRegR;
  exportFlagged->operands[0].regType = kRegR;
  // Apart from this flag the move is an ordinary value in a general register, which makes the flag
  // the reason for its refusal.
  exportFlagged->flags |= kInstOutputSlot;
  const struct {
    IRInst* inst;
    int input;
    IRInst* def;
    bool flagA, flagB, legal;
  } cases[] = {
      // Arithmetic reads anything.
      {add, 1, inC, true, true, true},
      // Input 2 of a store, whatever its source.
      {store, 2, inC, true, false, true},
      {store, 1, inC, false, false, false},
      // Fetches read general registers without modifiers.
      {fetch, 1, inR, false, false, true},
      {fetch, 1, inR, true, false, false},
      {fetch, 1, inR, false, true, false},
      {fetch, 1, inC, false, false, false},
      // The colour-fog combination also refuses undefined values, values of
      // no output and values that are exports.
      {fog, 1, inR, false, false, true},
      {fog, 1, inR, true, false, false},
      {fog, 1, inC, false, false, false},
      {fog, 1, undefined, false, false, false},
      {fog, 1, noOutput, false, false, false},
      {fog, 1, exportFlagged, false, false, false},
  };
  // The rows have no printable name, so k identifies a failing one: the fetch rows start at case 3
  // and the fog rows at case 7.
  int k = 0;
  for (const auto& t : cases) {
    EXPECT_EQ(z->IsLegalInput(t.inst, t.input, t.def, t.flagA, t.flagB, c), t.legal) << "case " << k;
    ++k;
  }
}

// State is given non-zero values first and ReInit runs after that, so the zeros and nulls checked
// at the end can't be mere starting values.
TEST_F(ZenthoTargetRules, PerShaderResetClearsTheShaderState) {
  Shader(0);
  IRInst* fogExport = New(IrExportFloat);
  z->RecordPsFogExport(fogExport);
  // Reading the export back before the reset proves that it was recorded, which gives the later
  // null its meaning.
  EXPECT_EQ(z->GetPsFogExport(), fogExport);
  z->SetVertexInputSlot(0, 1, 2, SwizzleOrMaskInfo(0u));
  z->SetOutputDcl(0, 6, 0, 0, 0xF, 0);
  z->exportSlotCount = 4;
  z->stageExportCounts[0] = 3;
  z->stageExportCounts[1] = 2;
  // All four are set to 1 so that a single sum can check them later; one left uncleared would make
  // that sum at least 1.
  z->vsHasMiscExport = z->vsHasEdgeFlag = z->psParamGen = z->psScreenXY = 1;
  z->psParamGenPos = 7;
  z->streamDivideConsts[2] = Reg(kRegK, -9);
  // This goes into the shader source, not the target. ReInit loads the target's availFloatConsts
  // from it, so word 3 must come out as 0x55 and not as zero, and it has to be written before the
  // reset.
  src.fConstantsAvailable[3] = 0x55u;
  z->intConstCursor = 9;
  z->ReInit(c);
  EXPECT_EQ(z->GetPsFogExport(), nullptr);
  EXPECT_EQ(z->numInputDecls, 0);
  EXPECT_EQ(z->numOutputDecls, 0);
  EXPECT_EQ(z->inputDecls[0].valid, 0u);
  EXPECT_EQ(z->outputDecls[0].valid, 0u);
  EXPECT_EQ(z->exportSlotCount, 0);
  EXPECT_EQ(z->stageExportCounts[0], 0);
  EXPECT_EQ(z->stageExportCounts[1], 0);
  EXPECT_EQ(z->vsHasMiscExport + z->vsHasEdgeFlag + z->psParamGen + z->psScreenXY, 0);
  EXPECT_EQ(z->psParamGenPos, 0);
  EXPECT_EQ(z->streamDivideConsts[2], nullptr);
  EXPECT_EQ(z->availFloatConsts[3], 0x55u);
  EXPECT_EQ(z->intConstCursor, 0);
}

}  // namespace
}  // namespace zt
