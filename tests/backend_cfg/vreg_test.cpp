/*
 * Creates registers of many types through the symbol table and checks what each creation leaves
 * behind: its name and flags, the load or export instruction it may need, and the counters and
 * availability masks it changes. A test first calls Shader with 0 for vertex, 1 for pixel or 2 for
 * geometry, which gives it a new table and reset counters. Most creations then go through Make,
 * which runs them under a jump point, returns null after a compile error and keeps the error code
 * in `last`. Names, serials and the place of loads and exports depend on creation order, so
 * reordering the calls in a test changes the expected values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "backend/ir/compiler_external.h"
#include "tests/backend_cfg/cfg_fixture.h"

namespace {

namespace O = OpTables;
using cfgtest::CfgFixture;

// There is no SetUp here that picks a shader, so a test has to call Shader before its first Make.
// A second call within a test starts over with empty blocks and a new table.
struct VRegTest : CfgFixture {
  // Create under the jump point; null when the compile failed.
  VRegInfo* Make(O::RegType t, int n, int extra = 0) {
    // Starts as null, and the jump skips the assignment when creation fails. `last` is overwritten
    // by the next Make, so its code must be read before that.
    VRegInfo* r = nullptr;
    last = Run([&] { r = table()->Create(t, n, extra); });
    return last.jumped ? nullptr : r;
  }
  vxtest::JumpResult last{};
};

// ------------------------------------------------------------ use lists etc.

TEST_F(VRegTest, AReaderIsOnTheUseListOnce) {
  Shader(1);
  VRegInfo* r = Make(O::kRegR, 1);
  VRegInfo* s = Make(O::kRegR, 2);
  IRInst* i = New(O::IrMulAddFloat);
  // The operand links are set before the use lists are told, in the order binding would do it. r
  // is read by operands 1 and 3, and the third BumpUses call must add nothing.
  i->operands[1].reg = r;
  i->operands[2].reg = s;
  i->operands[3].reg = r;
  r->BumpUses(1, i);
  s->BumpUses(2, i);
  r->BumpUses(3, i);
  EXPECT_EQ(r->uses->Count(), 1u);
  EXPECT_EQ(s->uses->Count(), 1u);

  IRInst* j = New(O::IrMovFloat);
  r->BumpUses(1, j);
  // The list goes from [i, j] to [j, j], since replacing does not look for an entry already there.
  // RemoveUse(j) then takes one of the two away and leaves [j].
  r->ReplaceUse(i, j);
  ASSERT_EQ(r->uses->Count(), 2u);
  EXPECT_EQ((*r->uses)[0], j);
  r->RemoveUse(j);
  ASSERT_EQ(r->uses->Count(), 1u);
  EXPECT_EQ((*r->uses)[0], j);  // only the first occurrence went
  r->RemoveUse(i);              // absent: nothing
  EXPECT_EQ(r->uses->Count(), 1u);
  r->BumpDefs(i);
  r->BumpDefs(i);
  EXPECT_EQ(r->defs->Count(), 2u);  // no duplicate check
  r->RemoveDef(i);
  EXPECT_EQ(r->defs->Count(), 1u);
}

TEST_F(VRegTest, NameStackReplacesWithinOneBlockPass) {
  Shader(1);
  VRegInfo* r = Make(O::kRegR, 1);
  Block* b = NewBlock();
  Block* c = NewBlock();
  // Made-up addresses serve as markers. The test compares only the pointers, so the name stack has
  // to store them without looking inside.
  auto* v1 = reinterpret_cast<CurrentValue*>(0x10);
  auto* v2 = reinterpret_cast<CurrentValue*>(0x20);
  auto* v3 = reinterpret_cast<CurrentValue*>(0x30);
  r->SSA_NameStackPush(b, v1);
  // Same block and same caller index as the push before, so this one overwrites the top: the stack
  // is [v2], not [v1, v2]. The push for block c then makes it [v2, v3].
  r->SSA_NameStackPush(b, v2);
  ASSERT_EQ(r->nameStack->Count(), 1u);
  EXPECT_EQ((*r->nameStack)[0], v2);
  r->SSA_NameStackPush(c, v3);
  EXPECT_EQ(r->nameStack->Count(), 2u);
  // The pop leaves [v2], which belongs to block b. If the record of the last push survived the
  // pop, the next push for c would overwrite b's value instead of adding its own.
  r->SSA_NameStackPop();
  r->SSA_NameStackPush(c, v1);  // after a pop the push is a real one
  ASSERT_EQ(r->nameStack->Count(), 2u);
  EXPECT_EQ((*r->nameStack)[0], v2);
  EXPECT_EQ((*r->nameStack)[1], v1);
  c->callerIndex = 4;  // another caller pass of the same block pushes too
  r->SSA_NameStackPush(c, v3);
  EXPECT_EQ(r->nameStack->Count(), 3u);
  // Replace changes the top entry only. The depth stays 3 and the record of the last push still
  // names block c with caller index 4.
  r->SSA_NameStackReplace(v2);
  EXPECT_EQ((*r->nameStack)[2], v2);
  EXPECT_EQ(r->lastPushBlock, static_cast<int32_t>(c->id));
  EXPECT_EQ(r->lastPushCaller, 4);
}

TEST_F(VRegTest, TransferPropsToDef) {
  Shader(1);
  VRegInfo* t = Make(O::kRegR, 3);
  VRegInfo* fixed = Make(O::kRegADDR, 0);  // pre-assigned, named 32
  IRInst* a = New(O::IrMovFloat);
  IRInst* b = New(O::IrMovFloat);
  // A plain temporary gives the instruction a destination of its own: the instruction's id as
  // number and type 0. A pre-assigned register instead passes on its own name and type and marks
  // the instruction as having its final register.
  t->TransferPropsToDef(a);
  EXPECT_EQ(a->operands[0].regNum, static_cast<int32_t>(a->id));
  EXPECT_EQ(a->operands[0].regType, 0u);
  EXPECT_EQ(a->flags & kInstFinalRegister, 0u);
  fixed->TransferPropsToDef(b);
  EXPECT_EQ(b->operands[0].regNum, 32);
  EXPECT_EQ(b->operands[0].regType, static_cast<uint32_t>(O::kRegADDR));
  EXPECT_NE(b->flags & kInstFinalRegister, 0u);
}

// ----------------------------------------------------------- constant kinds

TEST_F(VRegTest, ConstantRegisterLimitsOnZentho) {
  struct Case {
    O::RegType type;
    int number;
    int code;  // 0 accepted
  };
  const Case cases[] = {
      {O::kRegI, 31, 0},  {O::kRegI, 32, 9},  {O::kRegI, -1, 9},  {O::kRegKI, 31, 0}, {O::kRegKI, 32, 9},
      {O::kRegKI, -3, 9}, {O::kRegC, 255, 0}, {O::kRegC, 256, 8}, {O::kRegC, -1, 8},  {O::kRegB, 255, 0},
      {O::kRegB, 256, 7}, {O::kRegB, -2, 7},
  };
  for (const Case& c : cases) {
    // Each case needs a new shader, because a rejected creation jumps out in the middle of its
    // work and the next case should not build on that state.
    Shader(1);
    // All bits are set beforehand so that a single cleared one is visible.
    for (uint32_t* mask : {compiler->target->availFloatConsts, compiler->target->availIntConsts,
                           compiler->target->availBoolConsts}) {
      for (int w = 0; w < kNumConstMaskWords; ++w) mask[w] = 0xFFFFFFFFu;
    }
    // A pending retry request is planted so that the check below can show the limit error dropping
    // it.
    compiler->retry.retryRequested = 1;
    VRegInfo* r = Make(c.type, c.number);
    SCOPED_TRACE(testing::Message() << c.type << "#" << c.number);
    if (c.code == 0) {
      ASSERT_NE(r, nullptr);
      EXPECT_TRUE(r->IsFixed());
      continue;
    }
    EXPECT_TRUE(last.jumped);
    EXPECT_EQ(last.code, c.code);
    EXPECT_EQ(compiler->retry.retryRequested, 0);  // not retried
    // A negative number touches no availability bit.
    for (uint32_t* mask : {compiler->target->availFloatConsts, compiler->target->availIntConsts,
                           compiler->target->availBoolConsts}) {
      // This also covers 32 and 256: a number past the limit must be rejected before its bit is
      // cleared, so all three masks stay full.
      for (int w = 0; w < kNumConstMaskWords; ++w) EXPECT_EQ(mask[w], 0xFFFFFFFFu) << w;
    }
  }
}

TEST_F(VRegTest, ConstantRegisterLoadsItselfInTheEntryBlock) {
  Shader(1);
  for (int w = 0; w < kNumConstMaskWords; ++w) compiler->target->availFloatConsts[w] = 0xFFFFFFFFu;
  int fixedBefore = compiler->fixedRegCounter;
  VRegInfo* k = Make(O::kRegK, -1);  // a literal
  VRegInfo* c = Make(O::kRegC, 37);
  ASSERT_NE(c, nullptr);
  // The literal and the float constant both count as fixed registers, hence the step of two.
  EXPECT_EQ(compiler->fixedRegCounter, fixedBefore + 2);
  EXPECT_EQ(c->name, 37);
  EXPECT_EQ(c->GetEffectiveName(), 37);
  EXPECT_FALSE(c->VRegIsVirtual());
  // The register's one definition is the load made along with it, so later passes find a writer
  // for a constant as they do for any other register.
  ASSERT_EQ(c->defs->Count(), 1u);
  IRInst* load = (*c->defs)[0];
  EXPECT_EQ(load->opInfo->opcode, static_cast<uint32_t>(O::IrLoadConst));
  EXPECT_EQ(load->operands[0].reg, c);
  EXPECT_EQ(load->operands[0].regNum, 37);
  EXPECT_EQ(load->operands[0].regType, static_cast<uint32_t>(O::kRegC));
  EXPECT_EQ(load->block, entry);
  // Loads stay together in creation order at the top of the entry block.
  std::vector<IRInst*> insts = Insts(entry);
  ASSERT_EQ(insts.size(), 2u);
  // The literal was made first, so its load comes first. A load simply put at the front of the
  // block would reverse the two.
  EXPECT_EQ(insts[0], (*k->defs)[0]);
  EXPECT_EQ(insts[1], load);
  EXPECT_EQ(compiler->target->availFloatConsts[1], ~(1u << 5));  // 37 = word 1, bit 5
  EXPECT_EQ(compiler->target->availFloatConsts[0], 0xFFFFFFFFu);
}

TEST_F(VRegTest, FloatConstantAbove272ClearsNoBit) {
  Shader(1);
  // The register count is raised so that 280 passes the limit check; otherwise the creation would
  // fail and the mask would not be tested at all.
  compiler->target->numFloatConstRegs = 288;
  for (int w = 0; w < kNumConstMaskWords; ++w) compiler->target->availFloatConsts[w] = 0xFFFFFFFFu;
  ASSERT_NE(Make(O::kRegC, 280), nullptr);
  for (int w = 0; w < kNumConstMaskWords; ++w) EXPECT_EQ(compiler->target->availFloatConsts[w], 0xFFFFFFFFu);
  ASSERT_NE(Make(O::kRegC, 272), nullptr);
  // 272 is word 8, bit 16, as 8 * 32 + 16 = 272. It still clears its bit, while 280 above left
  // every word untouched.
  EXPECT_EQ(compiler->target->availFloatConsts[8], ~(1u << 16));
}

TEST_F(VRegTest, IntegerConstantUnderOptionFlag4GetsAVirtualName) {
  Shader(1);
  compiler->SetOptFlag(4);
  ASSERT_TRUE(compiler->OptFlagIsOn(4));
  for (int w = 0; w < kNumConstMaskWords; ++w) compiler->target->availIntConsts[w] = 0xFFFFFFFFu;
  // Without the flag, 40 would fail with code 9, as 32 does in the limits test. With it the
  // register is virtual, so no hardware number is reserved and the integer mask stays full.
  VRegInfo* i = Make(O::kRegI, 40);  // above the count: the limit does not apply
  ASSERT_NE(i, nullptr);
  EXPECT_TRUE(i->VRegIsVirtual());
  for (int w = 0; w < kNumConstMaskWords; ++w) EXPECT_EQ(compiler->target->availIntConsts[w], 0xFFFFFFFFu);
  compiler->ResetOptFlag(4);
}

// -------------------------------------------------------------- temporaries

TEST_F(VRegTest, TemporaryNumbering) {
  Shader(1);
  VRegInfo* a = Make(O::kRegR, 7);
  VRegInfo* b = Make(O::kRegR, 8);
  // Temporaries are named by the counter, which starts at 1, and not by their number: R7 becomes 1
  // and R8 becomes 2. Serials also rise by one per register.
  EXPECT_EQ(a->tempIndex, 1);
  EXPECT_EQ(a->name, 1);
  EXPECT_EQ(b->tempIndex, 2);
  EXPECT_TRUE(a->IsTemp());
  EXPECT_EQ(a->serial + 1, b->serial);
  // Internal temporaries made for exports count down from -1.
  VRegInfo* e1 = Make(O::kRegEP, 0);
  // Each of the two exports brings one replacing temporary along, so the internal counter moves
  // one step down for each.
  VRegInfo* e2 = Make(O::kRegEC, 0);
  EXPECT_EQ(static_cast<ExportValue*>(e1)->replacingTemp->number, -1);
  EXPECT_EQ(static_cast<ExportValue*>(e2)->replacingTemp->number, -2);
}

// ------------------------------------------------------------------ exports

TEST_F(VRegTest, ExportValuesPrependTheirExport) {
  Shader(1);
  VRegInfo* es = Make(O::kRegES, 0);
  ASSERT_NE(es, nullptr);
  IRInst* e = es->GetExportInst();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Insts(exit).front(), e);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(e->kindData[w], 0x00010000u) << w;  // usage 1 of IL type 13
  // Word 4 of the export's data holds the register type and word 5 its number, here ES and 0.
  EXPECT_EQ(e->kindData[4], static_cast<uint32_t>(O::kRegES));
  EXPECT_EQ(e->kindData[5], 0u);
  EXPECT_EQ(cfg->pointSizeExport, e);
  EXPECT_EQ(cfg->pointSizeFlag, 1);
  EXPECT_EQ(e->operands[0].reg, es);
  VRegInfo* temp = static_cast<ExportValue*>(es)->replacingTemp;
  EXPECT_EQ(e->operands[1].reg, temp);
  // The new temporary has one reader, the export, and no writer yet. Instructions that write the
  // output are bound to this temporary later.
  ASSERT_EQ(temp->uses->Count(), 1u);
  EXPECT_EQ((*temp->uses)[0], e);
  EXPECT_TRUE(Holds(cfg->rootSet, e));

  // Exports of this kind go to the front of the exit block, so the one created last comes first.
  VRegInfo* ep = Make(O::kRegEP, 0);
  EXPECT_EQ(Insts(exit).front(), ep->GetExportInst());  // prepended
  EXPECT_EQ(cfg->positionExport, ep->GetExportInst());
}

TEST_F(VRegTest, ExportValueKindsRecordTheirExports) {
  Shader(1);
  VRegInfo* ez = Make(O::kRegEZ, 0);
  IRInst* d = ez->GetExportInst();
  // A swizzle is one byte per component with x in the lowest byte. As a source, 0 reads x for all
  // four. As a destination mask, 0 writes a component and 1 leaves it out, so 0x01010100 writes x
  // alone and 0x00010101 writes w alone.
  EXPECT_EQ(d->operands[1].swizzle.Value(), 0u);           // xxxx
  EXPECT_EQ(d->operands[0].swizzle.Value(), 0x01010100u);  // Zentho: x only
  EXPECT_EQ(cfg->depthExport, d);
  EXPECT_EQ(cfg->depthFlag, 1);

  // Only colour output 0 is recorded in colorExport. Output 1 gets an export of its own but leaves
  // that field null.
  VRegInfo* c1 = Make(O::kRegEC, 1);
  EXPECT_EQ(cfg->colorExport, nullptr);
  VRegInfo* c0 = Make(O::kRegEC, 0);
  EXPECT_EQ(cfg->colorExport, c0->GetExportInst());
  EXPECT_NE(c1->GetExportInst(), c0->GetExportInst());

  VRegInfo* mask = Make(O::kRegOMSK, 0);  // no IL register type: generic usage
  for (int w = 0; w < 4; ++w) EXPECT_EQ(mask->GetExportInst()->kindData[w], 0x00060000u);
  EXPECT_EQ(cfg->maskExport, mask->GetExportInst());
  EXPECT_EQ(mask->GetExportInst()->operands[0].swizzle.Value(), 0x00010101u);  // w only

  VRegInfo* ef = Make(O::kRegEF, 0);
  EXPECT_EQ(cfg->edgeFlagExport, ef->GetExportInst());
  EXPECT_EQ(cfg->edgeFlagFlag, 1);
  VRegInfo* stencil = Make(O::kRegEZS, 0);
  EXPECT_EQ(cfg->stencilExport, stencil->GetExportInst());
  EXPECT_TRUE(stencil->IsExportValue());
}

TEST_F(VRegTest, VertexOutputsAppendAnExport) {
  Shader(0);
  VRegInfo* fog = Make(O::kRegINFOG, 0);
  ASSERT_NE(fog, nullptr);
  IRInst* e = fog->GetExportInst();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->block, exit);
  EXPECT_EQ(e->operands[0].swizzle.Value(), 0x01010100u);  // Zentho's fog mask: x
  EXPECT_EQ(e->operands[1].swizzle.Value(), 0u);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(e->kindData[w], 0x00040000u);  // IL type 16: usage 4
  // In a vertex shader IN is an output, so it gets an export, and this one goes to the end of the
  // exit block, not the front.
  VRegInfo* out = Make(O::kRegIN, 3);
  IRInst* f = out->GetExportInst();
  EXPECT_EQ(Insts(exit).back(), f);  // appended
  // All four bytes are 1, so the new export starts with every component masked out, while its
  // source already reads xyzw in order.
  EXPECT_EQ(f->operands[0].swizzle.Value(), 0x01010101u);
  EXPECT_EQ(f->operands[1].swizzle.Value(), kIdentitySwizzle);
  EXPECT_EQ(f->kindData[5], 3u);
  EXPECT_TRUE(out->IsInterpolator());
}

TEST_F(VRegTest, PixelInputsLoadThroughTheEntryBlock) {
  Shader(1);
  // Read before the creation, because the new register takes the counter's present value as its
  // tempIndex.
  int temps = compiler->tempCounter;
  // The same IN type that made an export in a vertex shader is an input here: it gets a load in
  // the entry block and no export. The entry block remembers the load in lastLoad.
  auto* in = static_cast<Interpolator*>(Make(O::kRegIN, 2));
  ASSERT_NE(in, nullptr);
  ASSERT_NE(in->loadInst, nullptr);
  EXPECT_EQ(in->loadInst->opInfo->opcode, static_cast<uint32_t>(O::IrLoadInterp));
  EXPECT_EQ(in->loadInst->block, entry);
  EXPECT_EQ(entry->lastLoad, in->loadInst);
  EXPECT_EQ(in->loadInst->kindData[4], static_cast<uint32_t>(O::kRegIN));
  EXPECT_EQ(in->loadInst->kindData[5], 2u);
  EXPECT_EQ(in->tempIndex, temps);  // IN is a general-purpose type
  // Although it holds a tempIndex, the register keeps its number as name, unlike an R temporary.
  EXPECT_EQ(in->name, 2);
  EXPECT_EQ(in->GetExportInst(), nullptr);
}

TEST_F(VRegTest, GeometryExportSlots) {
  Shader(2);
  EXPECT_EQ(Make(O::kRegSMB, 0)->name, 0);
  EXPECT_TRUE(Insts(exit).empty());
  // Unlike the SMB register before it, a MEM slot makes an export at once. The slot is both
  // destination and source of that export, which is why it ends with exactly one definition and
  // one use.
  VRegInfo* slot = Make(O::kRegMEM, 4);
  ASSERT_EQ(Insts(exit).size(), 1u);
  IRInst* e = Insts(exit)[0];
  EXPECT_TRUE(Holds(cfg->rootSet, e));
  EXPECT_EQ(e->operands[0].reg, slot);
  EXPECT_EQ(e->operands[1].reg, slot);
  EXPECT_EQ(e->operands[0].swizzle.Value(), 0x01010100u);
  EXPECT_EQ(e->operands[1].swizzle.Value(), 0u);
  EXPECT_EQ(slot->defs->Count(), 1u);
  EXPECT_EQ(slot->uses->Count(), 1u);
  EXPECT_EQ(slot->flags, kVRegPreassigned);
  // Outside geometry shaders a slot makes no export.
  Shader(1);
  Make(O::kRegMEM, 5);
  EXPECT_TRUE(Insts(exit).empty());
}

// ------------------------------------------------------------- other kinds

TEST_F(VRegTest, PhysicalRegistersReserveTheirNumber) {
  Shader(1);
  VRegInfo* p = Make(O::kRegP, 3);
  ASSERT_NE(p, nullptr);
  // The number is taken from the available set only. The allocatable set still contains it, so the
  // two sets must not be treated as one.
  EXPECT_FALSE(cfg->availablePhysicals->Test(3));
  EXPECT_TRUE(cfg->availablePhysicals->Test(2));
  EXPECT_TRUE(cfg->allocatablePhysicals->Test(3));
  EXPECT_NE(cfg->flags & kCfgPreassigned, 0u);
  EXPECT_EQ(p->flags, kVRegPreassigned);
  EXPECT_EQ(p->name, 3);
  // A number outside the set cannot be reserved.
  for (int n : {static_cast<int>(cfg->availablePhysicals->bitCount), -1, 100000}) {
    compiler->retry.retryRequested = 1;
    EXPECT_EQ(Make(O::kRegP, n), nullptr) << n;
    EXPECT_EQ(last.code, 3) << n;
    EXPECT_EQ(compiler->retry.retryRequested, 0);
  }
}

TEST_F(VRegTest, NamesOfTheOtherKinds) {
  Shader(1);
  // The slot number is offset by 5 * 65536, so slot 3 is named 327683.
  EXPECT_EQ(Make(O::kRegSLOT, 3)->name, 3 + 5 * 65536);
  EXPECT_TRUE(Make(O::kRegSLOT, 4)->IsResource());
  // The number given does not matter: ADDR 9 is named 32, just as ADDR 0 is in the
  // TransferPropsToDef test.
  VRegInfo* addr = Make(O::kRegADDR, 9);
  EXPECT_EQ(addr->name, 32);
  EXPECT_EQ(addr->flags, kVRegPreassigned);
  // Loop-indexed sets are named by one counter per set class.
  EXPECT_EQ(Make(O::kRegCLI, 7)->name, 0);
  EXPECT_EQ(Make(O::kRegCLI, 9)->name, 1);
  // VLI starts at 0 again although two CLI sets exist, so its counter is separate. The number 7
  // plays no part in the name, whereas the CBI set below keeps its number 6.
  VRegInfo* vli = Make(O::kRegVLI, 7);
  EXPECT_EQ(vli->name, 0);
  EXPECT_TRUE(vli->IsLoopIndexedSet());
  EXPECT_EQ(vli->GetRelAddrOffset(), 0);
  VRegInfo* cbi = Make(O::kRegCBI, 6);
  EXPECT_TRUE(cbi->IsAddrIndexedSet());
  EXPECT_EQ(cbi->name, 6);
  EXPECT_EQ(Make(O::kRegVx, 2)->name, 2);
  EXPECT_TRUE(Make(O::kRegVx, 3)->IsFixed());
  // The system values are temporaries.
  EXPECT_TRUE(Make(O::kRegSI, 0)->IsTemp());
  EXPECT_TRUE(Make(O::kRegSINST, 0)->IsTemp());
  VRegInfo* icb = Make(O::kRegicb, -1);
  EXPECT_EQ(icb->name, -1);
}

TEST_F(VRegTest, TypesWithoutAKindFailAsUnsupported) {
  Shader(1);
  // One real type that has no register kind, and the two values just outside the enumeration. Each
  // must end in error 13 and give no register.
  for (int t : {static_cast<int>(O::kRegPSB), -1, O::kNumRegTypes}) {
    EXPECT_EQ(Make(static_cast<O::RegType>(t), 0), nullptr) << t;
    EXPECT_EQ(last.code, 13) << t;
  }
}

// ------------------------------------------------------------------- table

TEST_F(VRegTest, InitBuildsTheTableAndResetsTheCounters) {
  // The counters are set to odd values first, so the checks below show that Init really resets
  // them. tempCounter goes back to 1, the others to 0.
  compiler->regCounter = 7;
  compiler->tempCounter = 9;
  compiler->fixedRegCounter = 3;
  uint32_t loads = cfg->loadConstSet->Count();
  Shader(0);
  EXPECT_EQ(compiler->regCounter, 0);
  EXPECT_EQ(compiler->tempCounter, 1);
  EXPECT_EQ(compiler->fixedRegCounter, 0);
  VRegTable* t = table();
  EXPECT_TRUE(t->vertexShader);
  ASSERT_NE(t->registers, nullptr);
  EXPECT_EQ(t->registers->BucketCount(), 16u);
  EXPECT_EQ(t->registers->ElementCount(), 0u);
  for (InternalHashTable* h : t->literals) EXPECT_EQ(h->BucketCount(), 16u);
  ASSERT_NE(t->probeConstant, nullptr);
  // Building the table adds one load to the set of constant loads. That probe instruction stands
  // in no block, so it is never part of the shader's code.
  EXPECT_EQ(cfg->loadConstSet->Count(), loads + 1);
  EXPECT_EQ((*cfg->loadConstSet)[loads], t->probeConstant);
  EXPECT_EQ(t->probeConstant->operands[0].regType, static_cast<uint32_t>(O::kRegC));
  EXPECT_EQ(t->probeConstant->block, nullptr);
  // -1 stands for no such output recorded.
  EXPECT_EQ(t->positionOutput, -1);
  EXPECT_EQ(t->clipDistanceOutputs[1], -1);
  EXPECT_EQ(Make(O::kRegR, 0)->serial, 0u);  // the first real register
  // Literals are numbered downwards from -1, which keeps them apart from real constant registers,
  // whose numbers start at 0.
  EXPECT_EQ(t->NextKonstNum(), -1);
  EXPECT_EQ(t->NextKonstNum(), -2);
}

TEST_F(VRegTest, KeysAndLookups) {
  Shader(1);
  VRegInfo* a = Make(O::kRegC, 5, 0);
  VRegInfo* b = Make(O::kRegC, 5, 1);
  ASSERT_NE(a, b);
  // The two registers differ only in the third key part, which the hash leaves out. They land in
  // the same bucket, and only the comparison tells them apart, so it must look at that part as
  // well.
  EXPECT_EQ(VRegTable::HashVRegInfo(a), VRegTable::HashVRegInfo(b));
  EXPECT_NE(VRegTable::CompareVRegInfo(a, b), 0);
  EXPECT_EQ(table()->Find(O::kRegC, 5, 0), a);
  EXPECT_EQ(table()->Find(O::kRegC, 5, 1), b);
  EXPECT_EQ(table()->Find(O::kRegC, 6, 0), nullptr);
  EXPECT_EQ(table()->FindOrCreate(O::kRegC, 5, 1), b);
  // Create does not look first: the newer register hides the older.
  VRegInfo* a2 = Make(O::kRegC, 5, 0);
  EXPECT_NE(a2, a);
  EXPECT_EQ(table()->Find(O::kRegC, 5, 0), a2);
  Make(O::kRegR, 1);
  Make(O::kRegR, 2);
  // Only the two R registers count; the C constants made before them are not temporaries.
  EXPECT_EQ(table()->NumTempsInList(), 2);
  ASSERT_FALSE(Run([&] { table()->Clear(); }).jumped);
  EXPECT_EQ(table()->Find(O::kRegR, 1, 0), nullptr);
  EXPECT_EQ(table()->NumTempsInList(), 0);
}

TEST_F(VRegTest, PositionAndPointSizeOutputsBecomeExports) {
  Shader(0);
  // The output numbers must be recorded before any register is created, because Create and Find
  // translate the type as they are called. PIVO 4 is stored as EP 0, so looking up either name
  // gives the same register.
  table()->positionOutput = 4;
  table()->pointSizeOutput = 6;
  EXPECT_EQ(table()->Find(O::kRegPIVO, 4, 0), nullptr);
  VRegInfo* p = Make(O::kRegPIVO, 4);
  EXPECT_EQ(p->type, O::kRegEP);
  EXPECT_EQ(p->number, 0);
  EXPECT_EQ(table()->Find(O::kRegPIVO, 4, 0), p);
  EXPECT_EQ(table()->Find(O::kRegEP, 0, 0), p);
  EXPECT_EQ(Make(O::kRegPIVO, 6)->type, O::kRegES);
  EXPECT_EQ(Make(O::kRegPIVO, 5)->type, O::kRegPIVO);

  O::RegType t = O::kRegPIVO;
  int n = -1;
  table()->positionOutput = -1;
  table()->pointSizeOutput = -1;
  // TypeExports changes both arguments in place. With -1 recorded and -1 passed in, the number
  // matches both outputs, and the result shows that position is tested before point size.
  table()->TypeExports(t, n);  // plain equality with the recorded -1
  EXPECT_EQ(t, O::kRegEP);
  EXPECT_EQ(n, 0);
  for (int type = 0; type < O::kNumRegTypes; ++type) {
    EXPECT_EQ(VRegTable::TypeDualExports(static_cast<O::RegType>(type)), type >= 68 && type <= 71) << type;
  }
}

TEST_F(VRegTest, MergedPairAdjustsOutputsAndConstants) {
  Shader(0);
  _SC_SC2CLIENT_INTERFACE client = {};
  // The handle is there only to carry mergeList, so its client never needs to supply memory.
  client.allocate = [](void*, uint32_t) -> void* { return nullptr; };
  CompilerExternal handle(&client);
  handle.mergeList = 1;
  compiler->handle = &handle;

  VRegInfo* out = Make(O::kRegPIVO, 3);
  // In a merged pair the output number is shifted by 32, so 3 becomes 35. Find applies the same
  // shift, and callers go on using the unshifted number.
  EXPECT_EQ(out->number, 35);
  EXPECT_EQ(table()->Find(O::kRegPIVO, 3, 0), out);
  // With one of the three flag bits the constant rule applies instead.
  cfg->flags |= 0x20000;
  cfg->mergeConstOffset = 10;
  int n = 2;
  table()->AdjustForMergeShader(O::kRegK, n);
  // 2 becomes 13: the merge offset 10 plus 1 is added. The rule covers constants only, so the PIVO
  // number further down stays 3.
  EXPECT_EQ(n, 13);
  n = -1;  // literals keep their numbers
  table()->AdjustForMergeShader(O::kRegK, n);
  EXPECT_EQ(n, -1);
  n = 3;
  table()->AdjustForMergeShader(O::kRegPIVO, n);
  EXPECT_EQ(n, 3);
  // Once the IL translation has finished nothing is adjusted.
  cfg->flags = kCfgILTranslated;
  n = 3;
  table()->AdjustForMergeShader(O::kRegPIVO, n);
  EXPECT_EQ(n, 3);
  // With no merge list the numbers stay as they are even though the translation flag is off again.
  handle.mergeList = 0;
  cfg->flags = 0;
  table()->AdjustForMergeShader(O::kRegPIVO, n);
  EXPECT_EQ(n, 3);
  // `handle` is a local object and ends with this test, while the compiler lives on into the
  // fixture's teardown. Without this line it would keep a pointer to a dead object.
  compiler->handle = nullptr;
}

}  // namespace
