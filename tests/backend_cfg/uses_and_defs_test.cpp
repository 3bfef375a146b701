// The symbol table: binding instructions to the registers they write and read,
// appending through BUAndDAppendValidate, the geometry-shader exports that
// follow their writers, and cutting the inputs' links at the end.
#include <gtest/gtest.h>

#include <vector>

#include "tests/backend_cfg/cfg_fixture.h"

namespace {

namespace O = OpTables;
using cfgtest::CfgFixture;

// Every test starts with a pixel shader (kind 1) and one open block, `body`. A test that wants
// another shader kind has to make a new shader and a new `body` itself, since the old block
// belongs to the shader it replaces.
struct UsesAndDefsTest : CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    Shader(1);
    body = AddBlock();
  }
  // An instruction naming registers by type and number: the destination
  // first, then the sources.
  IRInst* Named(O::Op op, std::vector<std::pair<O::RegType, int>> regs) {
    // Only type and number are filled in, from a fresh record per operand; linking an operand to a
    // VRegInfo is left to Bind or Append. Index k serves both as the record's position and as the
    // operand slot, so regs[0] lands in the destination slot.
    IRInst* i = New(op);
    for (size_t k = 0; k < regs.size(); ++k) {
      IRInst::Operand rec = {};
      rec.Clear();
      rec.Init(static_cast<int>(k));
      rec.regType = static_cast<uint32_t>(regs[k].first);
      rec.regNum = regs[k].second;
      i->SetOperand(static_cast<int>(k), &rec, compiler);
    }
    return i;
  }
  // Bind fills the symbol table without putting the instruction in a block, while Append does
  // both. Each returns false if the compiler left through its error jump, so a failed compile
  // shows up as a failed assertion and does not end the test program.
  bool Bind(IRInst* i) { return !Run([&] { cfg->BuildUsesAndDefs(*i); }).jumped; }
  bool Append(IRInst* i, Block* b) { return !Run([&] { cfg->BUAndDAppendValidate(i, b); }).jumped; }
  VRegInfo* Find(O::RegType type, int number) { return table()->Find(type, number, 0); }
  // Counts entries instead of testing membership, because a reader listed twice would still pass a
  // plain Holds check.
  static int Occurrences(Vector<IRInst*>* v, const IRInst* i) {
    int n = 0;
    for (uint32_t k = 0; k < v->Count(); ++k) n += (*v)[k] == i;
    return n;
  }

  Block* body = nullptr;
};

TEST_F(UsesAndDefsTest, EachReaderIsListedOnce) {
  // R5 is source 1 and source 3 of the same instruction. Both operands must point at the one
  // register, yet its use list may hold the instruction only once.
  IRInst* mad = Named(O::IrMulAddFloat, {{O::kRegR, 7}, {O::kRegR, 5}, {O::kRegR, 6}, {O::kRegR, 5}});
  ASSERT_TRUE(Bind(mad));
  VRegInfo* r5 = Find(O::kRegR, 5);
  VRegInfo* r6 = Find(O::kRegR, 6);
  VRegInfo* r7 = Find(O::kRegR, 7);
  ASSERT_NE(r5, nullptr);
  ASSERT_NE(r6, nullptr);
  ASSERT_NE(r7, nullptr);
  EXPECT_EQ(Occurrences(r5->uses, mad), 1);
  EXPECT_EQ(Occurrences(r6->uses, mad), 1);
  EXPECT_EQ(Occurrences(r7->defs, mad), 1);
  EXPECT_EQ(r7->uses->Count(), 0u);
  EXPECT_EQ(mad->operands[1].reg, r5);
  EXPECT_EQ(mad->operands[3].reg, r5);
  EXPECT_EQ(mad->operands[2].reg, r6);
  EXPECT_EQ(mad->operands[0].reg, r7);
  // Binding must leave the operand's number in step with the register's effective name, so the two
  // can be compared later without going through the table.
  EXPECT_EQ(mad->operands[1].regNum, r5->GetEffectiveName());
  // An instruction bound to existing registers finds them.
  IRInst* mov = Named(O::IrMovFloat, {{O::kRegR, 5}, {O::kRegR, 7}});
  ASSERT_TRUE(Bind(mov));
  EXPECT_EQ(mov->operands[0].reg, r5);
  EXPECT_TRUE(Holds(r5->defs, mov));
  EXPECT_TRUE(Holds(r7->uses, mov));
}

TEST_F(UsesAndDefsTest, AnInstructionWithoutOutputsDefinesNothing) {
  // The op has no outputs, so operand 0 is skipped even though it names R9: no table entry is made
  // and its link stays null. The two sources are bound as usual.
  IRInst* cmp = Named(O::IrCmp2, {{O::kRegR, 9}, {O::kRegR, 1}, {O::kRegR, 2}});
  ASSERT_EQ(cmp->numOutputs, 0);
  ASSERT_TRUE(Bind(cmp));
  EXPECT_EQ(Find(O::kRegR, 9), nullptr);
  EXPECT_EQ(cmp->operands[0].reg, nullptr);
  EXPECT_TRUE(Holds(Find(O::kRegR, 1)->uses, cmp));
  EXPECT_TRUE(Holds(Find(O::kRegR, 2)->uses, cmp));
}

TEST_F(UsesAndDefsTest, EverySpriteReadHasARegisterOfItsOwn) {
  compiler->internalTempCounter = -3;  // numbers -1 to -3 are taken
  // Both instructions name SPRITE 0, but each read takes the next internal number. With the
  // counter at -3 the first gets -4 and the second -5, so the two reads never share a register.
  IRInst* a = Named(O::IrMovFloat, {{O::kRegR, 1}, {O::kRegSPRITE, 0}});
  IRInst* b = Named(O::IrMovFloat, {{O::kRegR, 2}, {O::kRegSPRITE, 0}});
  ASSERT_TRUE(Bind(a));
  ASSERT_TRUE(Bind(b));
  EXPECT_EQ(a->operands[1].regNum, -4);
  EXPECT_EQ(b->operands[1].regNum, -5);
  ASSERT_NE(a->operands[1].reg, nullptr);
  EXPECT_NE(a->operands[1].reg, b->operands[1].reg);
  EXPECT_EQ(a->operands[1].reg->type, O::kRegSPRITE);
}

TEST_F(UsesAndDefsTest, InputsBeyondFiveAreBoundInTheirOwnRecords) {
  // Input k names R(20 + k), so a mixed-up index shows at once: input 7 must end with number 27.
  std::vector<std::pair<O::RegType, int>> regs = {{O::kRegR, 20}};
  for (int k = 1; k <= 8; ++k) regs.push_back({O::kRegR, 20 + k});
  IRInst* dot = Named(O::IrDot4_8S, regs);
  ASSERT_EQ(dot->numInputs, 8);
  // Modifiers set before binding have to survive it. Inputs 6 to 8 are reached through GetOperand
  // here, because these are the ones with records of their own; a binding that rebuilt a record
  // would lose the swizzle or the negate flag.
  dot->GetOperand(6)->swizzle = SwizzleOrMaskInfo(3, 2, 1, 0);
  dot->GetOperand(7)->flags = kOperandNegate;
  ASSERT_TRUE(Bind(dot));
  for (int k = 6; k <= 8; ++k) {
    VRegInfo* r = Find(O::kRegR, 20 + k);
    ASSERT_NE(r, nullptr) << k;
    EXPECT_EQ(dot->GetOperand(k)->reg, r) << k;
    EXPECT_TRUE(Holds(r->uses, dot)) << k;
  }
  EXPECT_EQ(dot->GetOperand(6)->swizzle, SwizzleOrMaskInfo(3, 2, 1, 0));
  EXPECT_EQ(dot->GetOperand(7)->flags, kOperandNegate);
  EXPECT_EQ(dot->GetOperand(7)->regNum, 27);
  EXPECT_EQ(dot->numInputs, 8);
}

TEST_F(UsesAndDefsTest, OutputsAreWrittenThroughTheirTemporaries) {
  IRInst* mov = Named(O::IrMovFloat, {{O::kRegEC, 0}, {O::kRegR, 1}});
  // In a destination mask 0 means the component is written and 1 that it is not, so this write
  // covers x and y. The export's own mask must then show 0 for those two.
  mov->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
  ASSERT_TRUE(Append(mov, body));
  VRegInfo* ec = Find(O::kRegEC, 0);
  ASSERT_NE(ec, nullptr);
  IRInst* e = ec->GetExportInst();
  VRegInfo* temp = e->operands[1].reg;
  // The writer is redirected to the temporary that the export reads as operand 1. The writer
  // therefore counts as a definition of the temporary and not of EC itself.
  EXPECT_EQ(mov->operands[0].reg, temp);
  EXPECT_EQ(mov->operands[0].regType, temp->type);
  EXPECT_TRUE(Holds(temp->defs, mov));
  EXPECT_FALSE(Holds(ec->defs, mov));
  EXPECT_EQ(e->operands[0].swizzle[0], 0);
  EXPECT_EQ(e->operands[0].swizzle[1], 0);
  // Outside geometry shaders the export stays in the exit block.
  EXPECT_EQ(e->block, exit);
}

TEST_F(UsesAndDefsTest, GeometryExportsFollowTheirWriters) {
  NewShader(2);
  body = AddBlock();
  // An interpolator output gets a new ring export after each write.
  IRInst* w1 = Named(O::IrMovFloat, {{O::kRegPIVO, 0}, {O::kRegR, 1}});
  IRInst* w2 = Named(O::IrMovFloat, {{O::kRegPIVO, 0}, {O::kRegR, 2}});
  ASSERT_TRUE(Append(w1, body));
  ASSERT_TRUE(Append(w2, body));
  std::vector<IRInst*> insts = Insts(body);
  // The expected order is w1, its export, w2, its export. Each export reads the temporary of the
  // write just before it, so the second write cannot change what the first one sent out.
  ASSERT_EQ(insts.size(), 4u);
  EXPECT_EQ(insts[0], w1);
  EXPECT_EQ(insts[1]->opInfo->opcode, O::IrExportRing);
  EXPECT_EQ(insts[1]->block, body);
  EXPECT_EQ(insts[1]->operands[1].reg, w1->operands[0].reg);
  EXPECT_EQ(insts[2], w2);
  EXPECT_EQ(insts[3]->operands[1].reg, w2->operands[0].reg);

  // An output whose export already stands in the exit block: the export moves
  // after the writer and leaves the exit block's list intact.
  IRInst* p = Named(O::IrMovFloat, {{O::kRegEP, 0}, {O::kRegR, 3}});
  ASSERT_TRUE(Append(p, body));
  IRInst* e = Find(O::kRegEP, 0)->GetExportInst();
  EXPECT_EQ(Insts(body).back(), e);
  EXPECT_EQ(e->block, body);
  for (IRInst* i : Insts(exit)) EXPECT_NE(i, e);
  // A second write to the same output reuses the export and moves it again, behind q. If it were
  // linked in anew without being taken out first, it would be seen twice or the list would break.
  IRInst* q = Named(O::IrMovFloat, {{O::kRegEP, 0}, {O::kRegR, 4}});
  ASSERT_TRUE(Append(q, body));
  insts = Insts(body);
  EXPECT_EQ(insts.back(), e);
  EXPECT_EQ(insts[insts.size() - 2], q);
  int seen = 0;
  for (IRInst* i : insts) seen += i == e;
  EXPECT_EQ(seen, 1);
  // Length runs two above the number of instructions Insts returns. Here the block holds w1, w2,
  // their two exports, p, q and e, so 7 instructions give a length of 9; a bad unlink during the
  // moves would upset that sum.
  EXPECT_EQ(body->insts.Length(), insts.size() + 2);
}

TEST_F(UsesAndDefsTest, AppendingBindsAndRefusesWhatItMust) {
  IRInst* mov = Named(O::IrMovFloat, {{O::kRegR, 1}, {O::kRegR, 2}});
  ASSERT_TRUE(Append(mov, body));
  EXPECT_EQ(Insts(body).back(), mov);
  EXPECT_EQ(mov->block, body);
  EXPECT_TRUE(Holds(Find(O::kRegR, 2)->uses, mov));
  BreakBlock* brk = AddBlock(new (ir) BreakBlock(compiler));
  IRInst* lost = Named(O::IrMovFloat, {{O::kRegR, 3}, {O::kRegR, 4}});
  // Appending to a break block is no error, but the instruction is dropped before it is bound: the
  // block stays empty and R3 never enters the table.
  ASSERT_TRUE(Append(lost, brk));
  EXPECT_TRUE(Insts(brk).empty());
  EXPECT_EQ(Find(O::kRegR, 3), nullptr);
  // A missing block, in contrast, ends the compile with code 1. `lost` can be used again because
  // the earlier append left it in no block.
  auto r = Run([&] { cfg->BUAndDAppendValidate(lost, nullptr); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, 1);
}

TEST_F(UsesAndDefsTest, ClearingTheSymbolTableCutsTheInputsOnly) {
  IRInst* a = Named(O::IrMovFloat, {{O::kRegR, 1}, {O::kRegR, 2}});
  // Eight inputs make the clearing loop pass through the operand records beyond the fifth as well.
  IRInst* b = Named(O::IrDot4_8S, {{O::kRegR, 3}, {O::kRegR, 1}, {O::kRegR, 1}, {O::kRegR, 1}, {O::kRegR, 1},
                                    {O::kRegR, 1}, {O::kRegR, 1}, {O::kRegR, 1}, {O::kRegR, 1}});
  IRInst* dead = Named(O::IrMovFloat, {{O::kRegR, 4}, {O::kRegR, 2}});
  ASSERT_TRUE(Append(a, body));
  ASSERT_TRUE(Append(b, body));
  ASSERT_TRUE(Append(dead, body));
  // With its alive flag off this instruction must be skipped, so its source link to R2 survives
  // the clearing. The phi below keeps its link too.
  dead->flags &= ~kInstAlive;
  IRInst* phi = New(O::IrPhi);
  phi->numInputs = 1;
  phi->SetOperandWithVReg(1, Find(O::kRegR, 2));
  body->Prepend(*phi);
  ASSERT_TRUE(Run([&] { cfg->ClearSymbolTable(); }).jumped == false);
  for (IRInst* i : {a, b}) {
    for (int k = 1; k <= i->numInputs; ++k) {
      const IRInst::Operand* op = i->GetOperand(k);
      // A cut input has all three fields reset: number -1, no register type and a null link. The
      // destination keeps its register.
      EXPECT_EQ(op->regNum, -1) << k;
      EXPECT_EQ(op->regType, kNoRegType) << k;
      EXPECT_EQ(op->reg, nullptr) << k;
    }
    EXPECT_NE(i->operands[0].reg, nullptr);
  }
  EXPECT_EQ(phi->operands[1].reg, Find(O::kRegR, 2));
  EXPECT_EQ(dead->operands[1].reg, Find(O::kRegR, 2));
  EXPECT_NE(cfg->flags & kCfgSymbolTableCleared, 0u);
  // The registers are still there.
  EXPECT_NE(Find(O::kRegR, 1), nullptr);
}

TEST_F(UsesAndDefsTest, OneParameterGenerationRegister) {
  VRegInfo* a = nullptr;
  VRegInfo* b = nullptr;
  ASSERT_FALSE(Run([&] {
                 // The second call must hand back the register made by the first, not create
                 // another PARAM 0 that would hide it in the table.
                 a = cfg->SetUpParamGen();
                 b = cfg->SetUpParamGen();
               }).jumped);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->type, O::kRegPARAM);
  EXPECT_EQ(a->number, 0);
}

}  // namespace
