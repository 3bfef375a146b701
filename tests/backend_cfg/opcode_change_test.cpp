// Opcode changes in place, component semantics, export slots, indexing
// queries, the instruction predicates and the array-constant usage map.
#include <cstring>
#include <memory>

#include "backend/ir/compiler_external.h"
#include "backend/ir/inst_queries.h"
#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/opcode_setup.h"
#include "cfg_fixture.h"
#include "sc_interface.h"

namespace cfgtest {
namespace {

using OpTables::RegType;

// Gives sources register numbers from 11 upwards, so that after an opcode change a number tells
// which operand moved where. Instructions may carry more inputs than their operation has; those
// extras are what the tests follow.
struct OpcodeChangeTest : CfgFixture {
  void SetUp() override {
    // The base fixture is set up first, since the shader is made on top of it.
    CfgFixture::SetUp();
    Shader(1);
  }
  // Source i reads (R, number) with a recognisable swizzle.
  void Source(IRInst* inst, int i, int number) {
    IRInst::Operand* op = inst->GetOperand(i);
    if (op == nullptr) {
      // GetOperand returns null for an operand that does not exist yet. Operand 1 serves as a
      // filler to create it, and its contents are replaced right after the operand is fetched
      // again.
      ASSERT_FALSE(Run([&] { inst->SetOperand(i, &inst->operands[1], compiler); }).jumped);
      op = inst->GetOperand(i);
    }
    op->reg = table()->FindOrCreate(OpTables::kRegR, number, 0);
    op->regNum = number;
    op->regType = OpTables::kRegR;
    // Number 13 gives the swizzle 1, 2, 3, 0. The pattern repeats every four numbers, so sources 1
    // and 5 (11 and 15) share one and only the number tells them apart.
    op->swizzle = SwizzleOrMaskInfo(number & 3, (number + 1) & 3, (number + 2) & 3, (number + 3) & 3);
  }
  IRInst* WithSources(OpTables::Op op, int n) {
    IRInst* inst = New(op);
    for (int i = 1; i <= n; ++i) Source(inst, i, 10 + i);
    // Set explicitly because n may exceed the operation's own inputs: an add with n = 3 has one
    // extra operand behind its two sources.
    inst->numInputs = n;
    return inst;
  }
  // A cleared operand loses its register, number and type but keeps its swizzle, so the caller
  // passes in the one it had before.
  static void ExpectCleared(const IRInst* inst, int i, SwizzleOrMaskInfo swizzle) {
    const IRInst::Operand* op = inst->GetOperand(i);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->reg, nullptr) << i;
    EXPECT_EQ(op->regNum, -1) << i;
    EXPECT_EQ(op->regType, kNoRegType) << i;
    EXPECT_EQ(op->swizzle, swizzle) << i;
  }
  static int SourceNumber(const IRInst* inst, int i) { return inst->GetOperand(i)->regNum; }
  // Counts occurrences instead of stopping at the first, so that a double entry shows up.
  static int Entries(Vector<IRInst*>* v, const IRInst* i) {
    int n = 0;
    for (uint32_t k = 0; k < v->Count(); ++k) n += (*v)[k] == i;
    return n;
  }
};

TEST_F(OpcodeChangeTest, AdjustInputsKeepsExtraOperandsBehindTheOperation) {
  // A two-input add with its partial-write input becomes a three-input
  // multiply-add: the partial-write input moves to source 4.
  IRInst* add = WithSources(OpTables::IrAddFloat, 3);
  SwizzleOrMaskInfo third = add->operands[3].swizzle;
  ASSERT_FALSE(Run([&] { add->SetOpCodeAndAdjustInputs(OpTables::IrMulAddFloat, compiler); }).jumped);
  EXPECT_EQ(add->opInfo->opcode, static_cast<uint32_t>(OpTables::IrMulAddFloat));
  EXPECT_EQ(add->numInputs, 4);
  EXPECT_EQ(SourceNumber(add, 1), 11);
  EXPECT_EQ(SourceNumber(add, 2), 12);
  ExpectCleared(add, 3, third);
  EXPECT_EQ(SourceNumber(add, 4), 13);
  EXPECT_EQ(add->operands[4].swizzle, third);

  // A three-input multiply-add with a resource and a partial-write input
  // becomes a one-input move: they move to sources 2 and 3.
  IRInst* mad = WithSources(OpTables::IrMulAddFloat, 5);
  SwizzleOrMaskInfo s4 = mad->operands[4].swizzle;
  SwizzleOrMaskInfo s5 = mad->operands[5].swizzle;
  ASSERT_FALSE(Run([&] { mad->SetOpCodeAndAdjustInputs(OpTables::IrMovFloat, compiler); }).jumped);
  // Three operation inputs shrink to one, so 4 and 5 move down by two, and the total falls from 5
  // to 3. Sources 2 and 3 of the multiply-add are overwritten.
  EXPECT_EQ(mad->numInputs, 3);
  EXPECT_EQ(SourceNumber(mad, 1), 11);
  EXPECT_EQ(SourceNumber(mad, 2), 14);
  EXPECT_EQ(SourceNumber(mad, 3), 15);
  ExpectCleared(mad, 4, s4);
  ExpectCleared(mad, 5, s5);

  // The same number of operation inputs changes nothing else; extra
  // operands beyond the inline five move as well.
  IRInst* mul = WithSources(OpTables::IrMulFloat, 3);
  ASSERT_FALSE(Run([&] { mul->SetOpCodeAndAdjustInputs(OpTables::IrAddFloat, compiler); }).jumped);
  EXPECT_EQ(mul->numInputs, 3);
  EXPECT_EQ(SourceNumber(mul, 3), 13);
  IRInst* wide = WithSources(OpTables::IrMovFloat, 6);
  SwizzleOrMaskInfo s2 = wide->operands[2].swizzle;
  ASSERT_FALSE(Run([&] { wide->SetOpCodeAndAdjustInputs(OpTables::IrMulAddFloat, compiler); }).jumped);
  EXPECT_EQ(wide->numInputs, 8);
  // Sources 2 to 6 move to 4 to 8, and the two ranges overlap. Copied from the low end, number 12
  // would land on source 4 before 14 had left it and would later turn up in source 8 in place of
  // 16.
  EXPECT_EQ(SourceNumber(wide, 8), 16);
  EXPECT_EQ(SourceNumber(wide, 4), 12);
  ExpectCleared(wide, 2, s2);
}

TEST_F(OpcodeChangeTest, ClearExtraInputsDropsResourcesAndThePartialWrite) {
  IRInst* add = WithSources(OpTables::IrAddFloat, 4);
  add->flags |= kInstPartialWrite;
  SwizzleOrMaskInfo s3 = add->operands[3].swizzle;
  SwizzleOrMaskInfo s4 = add->operands[4].swizzle;
  // Unlike the adjusting version, this one discards everything behind the new operation's inputs.
  // The partial-write flag must go too, because the input it speaks of is gone.
  ASSERT_FALSE(Run([&] { add->SetOpCodeAndClearExtraInputs(OpTables::IrMulFloat, compiler); }).jumped);
  EXPECT_EQ(add->numInputs, 2);
  EXPECT_EQ(SourceNumber(add, 2), 12);
  ExpectCleared(add, 3, s3);
  ExpectCleared(add, 4, s4);
  EXPECT_FALSE(add->flags & kInstPartialWrite);
  // A larger count leaves the new operation inputs as they are.
  IRInst* mov = WithSources(OpTables::IrMovFloat, 1);
  ASSERT_FALSE(Run([&] { mov->SetOpCodeAndClearExtraInputs(OpTables::IrMulAddFloat, compiler); }).jumped);
  // The count is raised to the three inputs of a multiply-add although just one was filled in; the
  // caller still has to supply the other two.
  EXPECT_EQ(mov->numInputs, 3);
}

TEST_F(OpcodeChangeTest, ComponentSemantics) {
  IRInst* e = New(OpTables::IrExportFloat);
  const int defaults[4] = {1, 2, 0, 3};
  for (int c = 0; c < 4; ++c) {
    e->SetComponentSemantic4(c, defaults[c], static_cast<OpTables::ImportUsage>(5 + c), 0x1230 + c);
  }
  // Defaults 1 and 2 come back as selectors 5 and 6, while 0 and 3 both come back as 4. The
  // individual getter below still tells 0 from 3.
  EXPECT_EQ(e->GetComponentDefaults(), SwizzleOrMaskInfo(5, 6, 4, 4));
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(e->GetComponentDefault(c), defaults[c]);
    EXPECT_EQ(e->GetComponentUsage(c), 5 + c);
    EXPECT_EQ(e->GetComponentUsageIndex(c), 0x1230 + c);
  }
  e->SetComponentSemanticForExport(2, static_cast<OpTables::ImportUsage>(9), 7);
  // The usage sits in bits 16 to 23 and the index in the low 16 bits: usage 9 with index 7 gives
  // 0x00090007. The export form leaves the top byte, which holds the default, at 0.
  EXPECT_EQ(e->kindData[2], 0x00090007u);
  // Channels outside 0-3 write nothing and read 0.
  uint32_t before[12];
  std::memcpy(before, e->kindData, sizeof before);
  e->SetComponentSemantic4(4, 1, static_cast<OpTables::ImportUsage>(1), 1);
  e->SetComponentSemanticForExport(-1, static_cast<OpTables::ImportUsage>(1), 1);
  // Compares all twelve words, since a channel of 4 or -1 could otherwise write into a
  // neighbouring word unnoticed.
  EXPECT_EQ(std::memcmp(before, e->kindData, sizeof before), 0);
  EXPECT_EQ(e->GetComponentUsage(4), 0);
  EXPECT_EQ(e->GetComponentDefault(-1), 0);
}

TEST_F(OpcodeChangeTest, TexelOffsetsAreClampedFixedPoint) {
  // x gets the offset, y half of it, z its negation; each axis its own field.
  struct Case {
    float offset;
    int16_t x, y, z;
  };
  // The unit is a sixteenth of a texel: 2.5 becomes 40. Results stay within -64 and 62, so 5.0
  // gives 62 and -5.0 gives -64. Fractions are cut off towards zero: -0.07 * 16 = -1.12 gives -1,
  // and half of that, -0.56, gives 0.
  const Case cases[] = {
      {5.0f, 62, 40, -64},    {-0.07f, -1, 0, 1},     {-9.0f, -64, -64, 62}, {3.875f, 62, 31, -62},
      {-4.0f, -64, -32, 62},  {1.5f, 24, 12, -24},    {0.0f, 0, 0, 0},
  };
  for (Case k : cases) {
    IRInst* f = New(OpTables::IrFetchTextureMap);
    FetchRecord* r = GetFetchRecord(f);
    ASSERT_NE(r, nullptr);
    f->SetXOffsetForTexture(k.offset);
    f->SetYOffsetForTexture(k.offset / 2);
    f->SetZOffsetForTexture(-k.offset);
    // The cast reads the stored field as a signed number, so that -64 compares as -64.
    EXPECT_EQ(static_cast<int16_t>(r->offsetX), k.x) << k.offset;
    EXPECT_EQ(static_cast<int16_t>(r->offsetY), k.y) << k.offset;
    EXPECT_EQ(static_cast<int16_t>(r->offsetZ), k.z) << k.offset;
  }
}

TEST_F(OpcodeChangeTest, ExportSlotsAndMarkingAsExport) {
  struct Case {
    RegType t;
    int kind;
    int order;
  };
  // Related register types share one kind: INC1 counts as INC0, and IN as INTEX. The order is
  // equal within a kind.
  for (Case k : {Case{OpTables::kRegINC1, OpTables::kRegINC0, 4}, Case{OpTables::kRegINC0, OpTables::kRegINC0, 4},
                 Case{OpTables::kRegINTEX, OpTables::kRegINTEX, 3}, Case{OpTables::kRegIN, OpTables::kRegINTEX, 3},
                 Case{OpTables::kRegES, OpTables::kRegES, 2}, Case{OpTables::kRegEC, OpTables::kRegEC, 1}}) {
    EXPECT_EQ(IRInst::KindOfExportSlot(k.t), k.kind) << k.t;
    EXPECT_EQ(IRInst::ExportOrder(k.t), k.order) << k.t;
  }
  // A root is not entered a second time; another instruction is entered once.
  IRInst* root = New(OpTables::IrExportFloat);
  // Premise for the loop below: an export is a root from its creation and is already in the set,
  // so marking it again could enter it twice.
  ASSERT_TRUE(root->flags & kInstRoot);
  ASSERT_EQ(Entries(cfg->rootSet, root), 1);
  IRInst* mov = New(OpTables::IrMovFloat);
  // Given an output on purpose, so that the drop to 0 after marking can be seen.
  mov->numOutputs = 1;
  for (IRInst* i : {root, mov}) {
    i->MarkInstructionAsExport(cfg, OpTables::kRegEP, 3);
    EXPECT_EQ(Entries(cfg->rootSet, i), 1);
    EXPECT_EQ(i->operands[0].regType, static_cast<uint32_t>(OpTables::kRegEP));
    EXPECT_EQ(i->operands[0].regNum, 3);
    EXPECT_EQ(i->numOutputs, 0);
    EXPECT_EQ(i->flags & (kInstOutputSlot | kInstFinalRegister | kInstRoot),
              kInstOutputSlot | kInstFinalRegister | kInstRoot);
  }
}

TEST_F(OpcodeChangeTest, DestinationIsIntegerThroughSelectsAndMoves) {
  // Sets the definition pointer alone and records no use, which is enough for a query that follows
  // definitions upwards.
  auto reads = [](IRInst* user, int i, IRInst* def) { user->GetOperand(i)->parm = def; };
  IRInst* intAdd = New(OpTables::IrAddInt);
  IRInst* floatAdd = New(OpTables::IrAddFloat);
  struct Case {
    const char* name;
    IRInst* inst;
    bool isInt;
  };
  // move <- select(source 2: int add)
  IRInst* select = New(OpTables::IrCndEFloat);
  // Source 1 of the select is the tested value and source 2 a possible result, so the float in
  // source 1 must not hide the integer in source 2.
  reads(select, 1, floatAdd);
  reads(select, 2, intAdd);
  IRInst* move = New(OpTables::IrMovFloat);
  reads(move, 1, select);
  // The select's source 1 does not count.
  IRInst* select2 = New(OpTables::IrCndEFloat);
  reads(select2, 1, intAdd);
  reads(select2, 2, floatAdd);
  IRInst* move2 = New(OpTables::IrMovFloat);
  reads(move2, 1, select2);
  // With no definition to follow, the search has to stop and answer false.
  IRInst* lonely = New(OpTables::IrMovFloat);
  IRInst* face = New(OpTables::IrLoadInterp);
  // The loaded register type decides for an interpolator load: the face register counts as an
  // integer, the ordinary input does not.
  face->operands[0].regType = OpTables::kRegFACE;
  IRInst* notFace = New(OpTables::IrLoadInterp);
  notFace->operands[0].regType = OpTables::kRegIN;
  for (Case k : {Case{"move of a select of an int add", move, true}, Case{"select reads int in source 1", move2, false},
                 Case{"move without definition", lonely, false}, Case{"face load", face, true},
                 Case{"input load", notFace, false}, Case{"float add", floatAdd, false}}) {
    EXPECT_EQ(k.inst->IsDstInt(cfg), k.isInt) << k.name;
  }
}

TEST_F(OpcodeChangeTest, IndexingQueriesAndPredicateSwizzle) {
  IRInst* def = New(OpTables::IrMovFloat);
  def->operands[0].regType = OpTables::kRegTRI;
  def->destRelOffset = 9;
  IRInst* user = New(OpTables::IrAddFloat);
  // Operand 1 has a definition and operand 2 just a register, so the two queries below cover both
  // ways of finding a type and an offset.
  user->operands[1].parm = def;
  user->operands[2].regType = OpTables::kRegCBI;
  auto* cbi = static_cast<AddrIndexedSet*>(table()->FindOrCreate(OpTables::kRegCBI, 0, 0));
  cbi->relAddrOffset = 4;
  user->operands[2].reg = cbi;
  user->destRelOffset = 2;
  EXPECT_EQ(user->GetIndexingMode(1), 0x301);  // the definition's type
  EXPECT_EQ(user->GetIndexingMode(2), 0x402);
  // With no definition attached, the operand's own register type decides.
  EXPECT_EQ(user->GetIndexingOffset(0), 2);
  // Index 0 asks about the destination and reads the instruction's own offset. For a source the
  // offset comes from its definition (9) or else from its register (4), and it is 0 when there is
  // neither.
  EXPECT_EQ(user->GetIndexingOffset(1), 9);
  EXPECT_EQ(user->GetIndexingOffset(2), 4);
  EXPECT_EQ(user->GetIndexingOffset(3), 0);
  IRInst* exportInst = New(OpTables::IrExportFloat);
  EXPECT_EQ(exportInst->GetIndexingMode(0), 0);

  // Extra operands of an add: the predicate after the operation inputs.
  IRInst* setsPred = New(OpTables::IrMovFloat);
  setsPred->flags |= kInstSetsPredicate;
  IRInst* oldBit = New(OpTables::IrMovFloat);
  oldBit->flags |= kInstDefinesPredicateUnused;
  IRInst* add = New(OpTables::IrAddFloat);
  // An add has two operation inputs, so 3 and 4 are extras. Source 3 carries a different predicate
  // flag and must be passed over; source 4 is defined by an instruction that sets the predicate
  // and supplies the swizzle.
  add->numInputs = 4;
  add->operands[3].parm = oldBit;
  add->operands[3].swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);
  add->operands[4].parm = setsPred;
  add->operands[4].swizzle = SwizzleOrMaskInfo(2, 2, 2, 2);
  EXPECT_EQ(add->GetPredicateSwizzle(), SwizzleOrMaskInfo(2, 2, 2, 2));
  // As the partial-write input it is not looked at.
  add->flags |= kInstPartialWrite;
  EXPECT_EQ(add->GetPredicateSwizzle(), SwizzleOrMaskInfo(kIdentitySwizzle));
}

TEST_F(OpcodeChangeTest, InstructionPredicates) {
  for (OpTables::Op op : {OpTables::IrCndEFloat, OpTables::IrCndGTFloat, OpTables::IrCnd05, OpTables::IrCndGT1,
                          OpTables::IrCndEInt, OpTables::IrCndGEInt, OpTables::IrCndE, OpTables::IrCndGE}) {
    EXPECT_TRUE(IsConditionalSelect(New(op))) << op;
  }
  for (OpTables::Op op : {OpTables::IrMovFloat, OpTables::IrMix, OpTables::IrAddFloat}) {
    EXPECT_FALSE(IsConditionalSelect(New(op))) << op;
  }
  IRInst* proj = New(OpTables::IrProjection);
  proj->operands[0].regType = OpTables::kRegSBI;
  IRInst* lds = New(OpTables::IrMovFloat);
  lds->operands[0].regType = OpTables::kRegLDS;
  proj->operands[1].parm = lds;
  // One projection can satisfy several predicates at once: this one looks at the projection's own
  // SBI type, the next at the LDS type of its source's definition.
  EXPECT_TRUE(IsBaseRelativeProjection(proj));
  EXPECT_TRUE(IsLDSAtomicProjection(proj));
  EXPECT_FALSE(IsIndexedOutProjection(proj));
  // The definition is removed so that the operand's own register type is what gets examined.
  proj->operands[1].parm = nullptr;
  proj->operands[1].regType = OpTables::kRegORI;
  EXPECT_TRUE(IsIndexedOutProjection(proj));
  proj->operands[0].regType = OpTables::kRegkc_al;
  EXPECT_TRUE(IsConstCacheProjection(proj));
  EXPECT_FALSE(IsBaseRelativeProjection(proj));

  IRInst* mix = New(OpTables::IrMix);
  mix->numInputs = 3;
  mix->operands[1].swizzle = SwizzleOrMaskInfo(0, 4, 4, 4);
  mix->operands[2].swizzle = SwizzleOrMaskInfo(4, 4, 1, 4);
  mix->operands[3].swizzle = SwizzleOrMaskInfo(4, 4, 2, 4);
  EXPECT_EQ(mix->FindInputInMix(0), 1);
  // Inputs 2 and 3 both select something in z; the lower-numbered one is returned. Channel y has
  // no supplier and gives -1.
  EXPECT_EQ(mix->FindInputInMix(2), 2);
  EXPECT_EQ(mix->FindInputInMix(1), -1);

  // The outputs start at 9, so the values checked afterwards must have been written by the call
  // even though a select is no vertex fetch.
  unsigned a = 9;
  int b = 9;
  int c = 9;
  mix->GetVertexBufferInfo(&a, &b, &c, compiler);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 4);

  // Shared registers: a move of SBI; an SR write reading the same SR.
  IRInst* sr = New(OpTables::IrAddFloat);
  sr->operands[0].regType = OpTables::kRegSR;
  sr->operands[0].regNum = 3;
  sr->operands[2].regType = OpTables::kRegSR;
  sr->operands[2].regNum = 4;
  // Register type and number must both match: a write of SR 3 that reads SR 4 does not modify what
  // it reads.
  EXPECT_FALSE(sr->ReadAndModifySameSR());
  sr->operands[2].regNum = 3;
  EXPECT_TRUE(sr->ReadAndModifySameSR());
  EXPECT_FALSE(sr->IsSimpleMovWithSwizzle());
  IRInst* move = New(OpTables::IrMovFloat);
  move->operands[0].regType = OpTables::kRegR;
  move->operands[1].swizzle = SwizzleOrMaskInfo(3, 3, 0, 1);
  // Any source swizzle is allowed in a simple move. A forced channel in the mask or a modifier on
  // the source rules it out.
  EXPECT_TRUE(move->IsSimpleMovWithSwizzle());
  move->operands[0].swizzle = SwizzleOrMaskInfo(0, 2, 0, 0);  // a forced channel
  EXPECT_FALSE(move->IsSimpleMovWithSwizzle());
  // The mask is put back to plain writes, so that the negation alone causes the next refusal.
  move->operands[0].swizzle = SwizzleOrMaskInfo(0u);
  move->operands[1].flags |= kOperandNegate;
  EXPECT_FALSE(move->IsSimpleMovWithSwizzle());

  IRInst* store = New(OpTables::IrMovFloat);
  store->operands[0].regType = OpTables::kRegUAV;
  EXPECT_TRUE(store->DefWritesMemory());
  // Without inputs there is nothing to store, so the destination type alone is not enough.
  store->numInputs = 0;
  EXPECT_FALSE(store->DefWritesMemory());
}

TEST_F(OpcodeChangeTest, InterpolatorLoadsOfPixelInputs) {
  struct Case {
    uint32_t inputType;
    uint32_t semantic;  // every channel's word
    bool answer;
  };
  // For the plain input types the semantic words are 0 and do not matter. For PIVO they decide:
  // the top byte is the default selector and the byte below it the usage.
  const Case cases[] = {
      {OpTables::kRegIN, 0, true},
      {OpTables::kRegINC1, 0, true},
      {OpTables::kRegINFOG, 0, true},  // Zentho's fog is interpolated
      {OpTables::kRegPIVO, 0x01060000u, true},   // default 1, usage 6
      {OpTables::kRegPIVO, 0x01050000u, false},  // usage 5 is excluded
      {OpTables::kRegPIVO, 0x00060000u, false},  // no default selector
      {OpTables::kRegFACE, 0, false},
  };
  for (Case k : cases) {
    IRInst* load = New(OpTables::IrLoadInterp);
    load->kindData[4] = k.inputType;
    // All four channels get the same word, so these rows say nothing about channels that disagree.
    for (int c = 0; c < 4; ++c) load->kindData[c] = k.semantic;
    EXPECT_EQ(load->IsLoadInterpPsInput(compiler), k.answer) << k.inputType << " " << k.semantic;
  }
  EXPECT_FALSE(New(OpTables::IrMovFloat)->IsLoadInterpPsInput(compiler));
}

// ------------------------------------------------ the array-constant usage map

TEST_F(OpcodeChangeTest, ArrayConstantUsageFromAnInstruction) {
  vxtest::FakeClient fake;
  _SC_SC2CLIENT_INTERFACE client = vxtest::ClientOf(fake, SC_TARGET_ZENTHO);
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* handle = SCCreate(&client, &caps);
  ASSERT_NE(handle, nullptr);
  auto record = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  // The handle merely points into the record, which the unique_ptr owns; the slot has to be
  // emptied again before the handle is destroyed.
  handle->hwShaders[kSlotPixel] = &record->common;
  compiler->handle = handle;
  uint32_t* map = record->common.arrayFConstantUsage;

  // 0x401: the relative-address offset, from the definition or the register.
  IRInst* def = New(OpTables::IrMovFloat);
  def->destRelOffset = 40;
  IRInst* user = New(OpTables::IrAddFloat);
  user->operands[1].parm = def;
  auto* cbi = static_cast<AddrIndexedSet*>(table()->FindOrCreate(OpTables::kRegCBI, 0, 0));
  cbi->relAddrOffset = 7;
  user->operands[2].reg = cbi;
  compiler->UpdateArrayFloatConstUsageFromInst(user, 1, 0x401);
  compiler->UpdateArrayFloatConstUsageFromInst(user, 2, 0x401);
  // Constant n is bit n % 32 of word n / 32: offset 40 is bit 8 of word 1, and offset 7 is bit 7
  // of word 0. Comparing whole words also shows that no other bit was set.
  EXPECT_EQ(map[1], 1u << 8);
  EXPECT_EQ(map[0], 1u << 7);

  // 0x402: the number written by input 2 of the definition, through a mix.
  IRInst* base = New(OpTables::IrMovFloat);
  base->operands[0].regNum = 70;
  IRInst* index = New(OpTables::IrAddFloat);
  index->operands[2].parm = base;
  IRInst* mix = New(OpTables::IrMix);
  mix->operands[1].parm = index;
  IRInst* viaMix = New(OpTables::IrAddFloat);
  // The definition is a mix, so the lookup steps through its input 1 to the add and takes that
  // add's input 2, which writes register 70: word 2, bit 6.
  viaMix->operands[1].parm = mix;
  compiler->UpdateArrayFloatConstUsageFromInst(viaMix, 1, 0x402);
  EXPECT_EQ(map[2], 1u << 6);
  base->operands[0].regNum = 100;
  IRInst* direct = New(OpTables::IrAddFloat);
  // Without a mix in between, the same add is reached directly. Number 100 is bit 4 of word 3.
  direct->operands[2].parm = index;
  compiler->UpdateArrayFloatConstUsageFromInst(direct, 2, 0x402);
  EXPECT_EQ(map[3], 1u << 4);

  // Other kinds, and 0x402 without a definition, change nothing.
  uint32_t before[9];
  std::memcpy(before, map, sizeof before);
  compiler->UpdateArrayFloatConstUsageFromInst(user, 1, 0x301);
  // Operand 2 has a register with an offset but no definition. Mode 0x402 needs the definition, so
  // it must not fall back to the register as 0x401 does.
  compiler->UpdateArrayFloatConstUsageFromInst(user, 2, 0x402);
  compiler->UpdateArrayFloatConstUsageFromInst(user, 3, 0x401);
  EXPECT_EQ(std::memcmp(before, map, sizeof before), 0);

  // Both borrowed pointers are cleared before SCDestroy, so that the compiler keeps no pointer to
  // a destroyed handle and the handle none to a record it does not own.
  compiler->handle = nullptr;
  handle->hwShaders[kSlotPixel] = nullptr;
  EXPECT_EQ(SCDestroy(handle), 0u);
}

}  // namespace
}  // namespace cfgtest
