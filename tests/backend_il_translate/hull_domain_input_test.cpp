// Control points and patch constants of hull and domain shaders: the address
// arithmetic from the per-patch bases, the four LDS reads, and the base
// computations at the shader's start.
#include "backend/il/il_inst_fields.h"
#include "expansion_fixture.h"
#include "periphery_target.h"

using namespace trt;

namespace {

// Each test builds one MOV statement whose source is a control point or a patch constant, expands
// that source inside the Run callback and compares the instructions that come out. They land in
// two places: the address arithmetic and the reads go to list, while the bases shared by all
// operands go to the first block. Temporary numbers are picked during the expansion, so the tests
// read them from the emitted instructions and then require later instructions to use the same
// ones. The fixture's number and type carry the result register from Expand to ExpectFourReads.
// The last test translates a whole hull shader, because the size it checks is filled in only at
// the end of the stream.
constexpr uint32_t kSI = OpTables::kRegSI;
// Addresses are scalars, so the arithmetic on them writes channel x alone.
const uint32_t kX = Mask(1, 0, 0, 0);

class HullDomainInputTest : public PeripheryTest {
 protected:
  // Expands source 0 of the statement in a shader of this kind.
  void Expand(ILInstIterator& it, int kind, bool output = false) {
    // This decides which bases and strides are used, whatever shader type was given to Run: 4 is a
    // hull shader, 5 a domain shader and 0 a vertex shader. It has to be set before the expansion
    // reads it.
    cfg->shaderKind = kind;
    FirstBlock();
    // The register type picks the path: a patch constant has one index and its own method, and the
    // other operands given to this helper are taken as control points. The output flag matters
    // only on the second path.
    uint32_t t = Src(it, 0)->token;
    if (ilfmt::RegType(t) == IL_REGTYPE_PATCHCONST) {
      cfg->ExpandPatchConstSource(&list, Src(it, 0), number, type);
    } else {
      cfg->ExpandControlPointSource(&list, Src(it, 0), number, type, output);
    }
  }
  // The register type comes from the CFG's own mapping, so the expected loads follow that mapping
  // instead of repeating its value.
  uint32_t CB() { return static_cast<uint32_t>(cfg->IL2IR_RegType(static_cast<ILRegType>(IL_REGTYPE_BUFF))); }
  // The four reads at a, a + 4, a + 8, a + 12 into channels x-w of the
  // result; their address temporaries come from the instructions.
  void ExpectFourReads(const std::vector<IRInst*>& got, size_t from, int32_t a) {
    // Four pairs of an add and a read follow the address arithmetic, hence 8 more than from. The
    // exact count also keeps the indexing below in range; on a mismatch only this helper returns,
    // and the calling test goes on.
    ASSERT_EQ(got.size(), from + 8);
    for (int ch = 0; ch < 4; ++ch) {
      IRInst* add = got[from + 2 * ch];
      IRInst* read = got[from + 2 * ch + 1];
      // The add's destination is taken as given, and the read must then use that same temporary as
      // its address.
      const int32_t t = add->operands[0].regNum;
      // For ch = 2 the pair is t = a + 8, then a read at t that writes only channel z of the
      // result register.
      ExpectInsts({add, read},
                  {{Op::IrAddInt, Tmp(t, kX), {Tmp(a, kXXXX), Ints(4 * ch)}},
                   {Op::IrLDSRead, Tmp(number, ScalarMask[ch].Value()), {Tmp(t, kXXXX)}}},
                  "read " + std::to_string(ch));
    }
    EXPECT_EQ(type, static_cast<ILRegType>(IL_REGTYPE_TEMP));
  }
  // The expansion fills in both: the register number and type from which the operand's value is
  // read afterwards.
  int number = 0;
  ILRegType type = static_cast<ILRegType>(0);
};

// Puts the opcode and destination r0 in front, so that the operand under test is source 0 of the
// statement.
std::vector<uint32_t> Mov(std::vector<uint32_t> src) {
  std::vector<uint32_t> s = {OpTok(IL_OP_MOV), R(0)};
  s.insert(s.end(), src.begin(), src.end());
  return s;
}
// vicp[2][3]: the first token carries the control point and the two-dimension bit, the second
// token the register within that point.
const std::vector<uint32_t> kVicp23 = Mov({Reg(IL_REGTYPE_INPUTCP, 2) | k2D, Reg(IL_REGTYPE_INPUTCP, 3)});

// The address is 2 x stride + 48 + base, where 48 is register 3 times 16 bytes. The stride is
// loaded at run time, so the multiplication stays an instruction.
TEST_F(HullDomainInputTest, InputControlPointOfAHullShader) {
  ASSERT_EQ(Run(IL_SHADER_VERTEX, kVicp23, [&](ILInstIterator& it) {
              UsePeriphery();
              cfg->inputControlPointCount = 3;
              Expand(it, 4);
              std::vector<IRInst*> got = Insts(list);
              ASSERT_GE(got.size(), 6u);
              // Three temporaries are involved: a gathers the address, s holds the loaded stride
              // and o the register offset. The instruction at index 2 multiplies into a and so
              // brings in no new one.
              const int32_t a = got[0]->operands[0].regNum;
              const int32_t s = got[1]->operands[0].regNum;
              const int32_t o = got[3]->operands[0].regNum;
              // The expansion must have created the base, since its register name is read just
              // below.
              ASSERT_NE(cfg->inputControlPointBase, nullptr);
              ExpectInsts(std::vector<IRInst*>(got.begin(), got.begin() + 6),
                          {
                              {Op::IrMovFloat, Tmp(a, kX), {Ints(2)}},
                              // The input stride: cb5[2].y.
                              {Op::IrCbLoad, Tmp(s, kAll), {Res(CB(), 5), Ints(2)}},
                              {Op::IrMulLowInt, Tmp(a, kX), {Tmp(a, kXXXX), Tmp(s, kYYYY)}},
                              {Op::IrMovFloat, Tmp(o, kX), {Ints(48)}},
                              {Op::IrAddInt, Tmp(a, kX), {Tmp(a, kXXXX), Tmp(o, kXXXX)}},
                              {Op::IrAddInt, Tmp(a, kX),
                               {Tmp(a, kXXXX), Tmp(cfg->inputControlPointBase->GetEffectiveName(), kXXXX)}},
                          },
                          "vicp[2][3]");
              ExpectFourReads(got, 6, a);
            }),
            kCaseDone);
}

// The output area's base accounts for the difference between the two cases: 10 instructions
// without control-point outputs and 14 with them.
TEST_F(HullDomainInputTest, HullBasesAreComputedOnceAtTheStart) {
  struct Case {
    int cpOutputs;
    size_t baseInsts;
  } cases[] = {{0, 10}, {5, 14}};
  for (const Case& k : cases) {
    ASSERT_EQ(Run(IL_SHADER_VERTEX, kVicp23, [&](ILInstIterator& it) {
                UsePeriphery();
                cfg->inputControlPointCount = 3;
                cfg->outputControlPointCount = 4;
                cfg->controlPointOutputCount = k.cpOutputs;
                cfg->tessDomain = 2;  // quad: 4 + 2 factors, 24 bytes
                // The operand's two tokens are kept so that the same operand can be expanded a
                // second time, whatever the first expansion leaves in them.
                const uint32_t saved[2] = {it.Src(0, 0)[0], it.Src(0, 0)[1]};
                Expand(it, 4);
                // The bases are read from the first block, not from list, which receives the code
                // of this one operand.
                std::vector<IRInst*> bases = BlockInsts(FirstBlock());
                // The checks below pick instructions by position, so a wrong count has to stop the
                // case here.
                ASSERT_EQ(bases.size(), k.baseInsts) << k.cpOutputs;
                // The factor address: SI0.y x 24 + SI0.w.
                ExpectInsts({bases[3], bases[4]},
                            {{Op::IrMulLowInt, Tmp(cfg->tessFactorAddress->GetEffectiveName(), kX),
                              {Rg(kSI, 0, kYYYY), Ints(24)}},
                             {Op::IrAddInt, Tmp(cfg->tessFactorAddress->GetEffectiveName(), kX),
                              {Rg(kSI, 0, kWWWW), Tmp(cfg->tessFactorAddress->GetEffectiveName(), kXXXX)}}},
                            "factor address");
                // The pending size of one patch's constants.
                EXPECT_EQ(cfg->pendingLdsSizeInst, bases[7]);
                // It is a move of a literal, so the final size can be written into its source
                // operand later; HullStreamTest checks the value.
                EXPECT_EQ(OpOf(bases[7]), Op::IrMovFloat);
                EXPECT_EQ(cfg->outputControlPointBase != nullptr, k.cpOutputs > 0);
                if (k.cpOutputs > 0) {
                  // 4 control points x 5 registers x 16 bytes per patch.
                  ExpectOperand(bases[9], 2, Ints(320), "output area per patch");
                }
                // A second operand reuses the bases.
                it.Src(0, 0)[0] = saved[0];
                it.Src(0, 0)[1] = saved[1];
                Expand(it, 4);
                // The second expansion finds the bases already recorded in the CFG, so the first
                // block must not grow.
                EXPECT_EQ(BlockInsts(FirstBlock()).size(), k.baseInsts);
              }),
              kCaseDone);
  }
}

TEST_F(HullDomainInputTest, OutputControlPointAndPatchConstant) {
  // vocp[1][0] with 5 outputs per control point: the literal stride 80.
  ASSERT_EQ(Run(IL_SHADER_VERTEX, Mov({Reg(IL_REGTYPE_OUTPUTCP, 1) | k2D, Reg(IL_REGTYPE_OUTPUTCP, 0)}),
                [&](ILInstIterator& it) {
                  UsePeriphery();
                  // Five registers of 16 bytes give the stride of 80. The count is known during
                  // translation, so a literal takes the place of the constant-buffer load used for
                  // input control points.
                  cfg->controlPointOutputCount = 5;
                  cfg->outputControlPointCount = 2;
                  Expand(it, 4, true);
                  std::vector<IRInst*> got = Insts(list);
                  ASSERT_GE(got.size(), 6u);
                  const int32_t a = got[0]->operands[0].regNum;
                  ExpectInsts({got[1]}, {{Op::IrMovFloat, Tmp(got[1]->operands[0].regNum, kAll), {Ints(80)}}},
                              "stride");
                  // Operand 0 is the destination, so operand 2 is the second factor of the
                  // multiplication.
                  ExpectOperand(got[2], 2, Tmp(got[1]->operands[0].regNum, kXXXX), "stride read");
                  ExpectOperand(got[5], 2, Tmp(cfg->outputControlPointBase->GetEffectiveName(), kXXXX), "base");
                  ExpectFourReads(got, 6, a);
                }),
            kCaseDone);
  // vpc[4]: 64 + the patch-constant base.
  ASSERT_EQ(Run(IL_SHADER_VERTEX, Mov({Reg(IL_REGTYPE_PATCHCONST, 4)}), [&](ILInstIterator& it) {
              UsePeriphery();
              Expand(it, 5);
              std::vector<IRInst*> got = Insts(list);
              ASSERT_GE(got.size(), 2u);
              const int32_t a = got[0]->operands[0].regNum;
              // With a single index there is no stride to multiply by: register 4 times 16 gives
              // 64, the base is added, and the reads start at index 2.
              ExpectInsts({got[0], got[1]},
                          {{Op::IrMovFloat, Tmp(a, kX), {Ints(64)}},
                           {Op::IrAddInt, Tmp(a, kX),
                            {Tmp(a, kXXXX), Tmp(cfg->patchConstBase->GetEffectiveName(), kXXXX)}}},
                          "vpc[4]");
              ExpectFourReads(got, 2, a);
              // The domain bases: four loads from cb 5, each followed by
              // its step; no output or factor base.
              std::vector<IRInst*> bases = BlockInsts(FirstBlock());
              ASSERT_EQ(bases.size(), 8u);
              // Loads stand at even positions, so index 6 is the fourth load; its operand 2 is the
              // element read from the buffer, here cb5[4].
              ExpectOperand(bases[6], 2, Ints(4), "patch-constant base index");
              EXPECT_EQ(cfg->outputControlPointBase, nullptr);
              EXPECT_EQ(cfg->tessFactorAddress, nullptr);
            }),
            kCaseDone);
}

TEST_F(HullDomainInputTest, RegisterChosenIndexes) {
  // vicp[r1.z + 1][r2.y + 2] in a domain shader: the stride is cb5[3].x.
  const std::vector<uint32_t> stmt =
      Mov({Reg(IL_REGTYPE_INPUTCP, 0) | k2D | kRel2 | kImm, R(1) | kMod, Sel(2, 2, 2, 2), 1,
           Reg(IL_REGTYPE_INPUTCP, 0) | kRel2 | kImm, R(2) | kMod, Sel(1, 1, 1, 1), 2});
  ASSERT_EQ(Run(IL_SHADER_VERTEX, stmt, [&](ILInstIterator& it) {
              UsePeriphery();
              Expand(it, 5);
              std::vector<IRInst*> got = Insts(list);
              // One more instruction than for literal indexes, because scaling the register index
              // by 16 needs its own shift.
              ASSERT_GE(got.size(), 7u);
              const int32_t a = got[0]->operands[0].regNum;
              const int32_t s = got[1]->operands[0].regNum;
              // One temporary serves twice: channel y takes r2.y + 2, then channel x takes that
              // sum shifted left by 4.
              const int32_t o = got[3]->operands[0].regNum;
              ExpectInsts(std::vector<IRInst*>(got.begin(), got.begin() + 7),
                          {
                              {Op::IrAddInt, Tmp(a, kX), {Tmp(1, kZZZZ), Ints(1)}},
                              {Op::IrCbLoad, Tmp(s, kAll), {Res(CB(), 5), Ints(3)}},
                              {Op::IrMulLowInt, Tmp(a, kX), {Tmp(a, kXXXX), Tmp(s, kXXXX)}},
                              {Op::IrAddInt, Tmp(o, Mask(0, 1, 0, 0)), {Tmp(2, kYYYY), Ints(2)}},
                              {Op::IrLshlInt, Tmp(o, kX), {Tmp(o, kYYYY), Ints(4)}},
                              {Op::IrAddInt, Tmp(a, kX), {Tmp(a, kXXXX), Tmp(o, kXXXX)}},
                              {Op::IrAddInt, Tmp(a, kX),
                               {Tmp(a, kXXXX), Tmp(cfg->inputControlPointBase->GetEffectiveName(), kXXXX)}},
                          },
                          "vicp[r1.z+1][r2.y+2]");
            }),
            kCaseDone);
}

// Refusals that come from the target's placement of driver constants give
// kResultUnsupportedOperand; those that come from the shader's state or the operand's form give
// kResultInternal.
TEST_F(HullDomainInputTest, Refusals) {
  struct Case {
    const char* name;
    std::vector<uint32_t> stmt;
    int kind;
    // When false, the fixture's default target stays in place and setup would get a null target,
    // so a row whose setup changes the target needs true.
    bool periphery;
    // Runs after the target is chosen and before the expansion; null means nothing to change.
    std::function<void(CFG*, PeripheryTarget*)> setup;
    int result;
  } cases[] = {
      // No control-point outputs: no output base.
      {"vocp without outputs", Mov({Reg(IL_REGTYPE_OUTPUTCP, 0) | k2D, Reg(IL_REGTYPE_OUTPUTCP, 0)}), 4, true,
       nullptr, kResultInternal},
      // The target places no driver constants (buffer -1, components -1).
      {"Zentho hooks, hull", kVicp23, 4, false, nullptr, kResultUnsupportedOperand},
      {"Zentho hooks, domain", kVicp23, 5, false, nullptr, kResultUnsupportedOperand},
      {"component 4", kVicp23, 4, true, [](CFG*, PeripheryTarget* t) { t->lsStrideComp = 4; },
       kResultUnsupportedOperand},
      {"negative buffer", Mov({Reg(IL_REGTYPE_PATCHCONST, 0)}), 4, true,
       [](CFG*, PeripheryTarget* t) { t->lsHsBuffer = -1; }, kResultUnsupportedOperand},
      // The factor table has rows for domains 0-2.
      {"domain 3", kVicp23, 4, true, [](CFG* g, PeripheryTarget*) { g->tessDomain = 3; }, kResultInternal},
      // A patch constant outside hull and domain shaders.
      {"vpc in a vertex shader", Mov({Reg(IL_REGTYPE_PATCHCONST, 0)}), 0, true, nullptr, kResultInternal},
      // One dimension only.
      {"vicp[2]", Mov({Reg(IL_REGTYPE_INPUTCP, 2)}), 4, true, nullptr, kResultInternal},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Run(IL_SHADER_VERTEX, k.stmt, [&](ILInstIterator& it) {
                PeripheryTarget* t = k.periphery ? UsePeriphery() : nullptr;
                if (k.setup) k.setup(cfg, t);
                // The output flag follows the register type, so only the vocp row asks for the
                // output area.
                Expand(it, k.kind, ilfmt::RegType(Src(it, 0)->token) == IL_REGTYPE_OUTPUTCP);
              }),
              k.result)
        << k.name;
  }
}

TEST_F(HullDomainInputTest, PlainInputInTheControlPointPhaseNeedsTwoIndexes) {
  ASSERT_EQ(Run(IL_SHADER_VERTEX, Mov({Reg(IL_REGTYPE_INPUT_2D, 1)}), [&](ILInstIterator& it) {
              UsePeriphery();
              cfg->shaderKind = 4;
              cfg->hullPhaseKind = 1;
              FirstBlock();
              // Unlike the other tests here, this one enters through the general source expansion,
              // so the hull phase set above takes part in how the plain input is handled.
              cfg->ExpandSrcModifiers(&list, Opcode(it), Src(it, 0), Loops(), nullptr);
            }),
            kResultInternal);
}

// The whole translation of a hull shader: at the end of the stream the
// pending size holds 16 bytes per patch-constant output.
class HullStreamTest : public ExpansionFixture {};

TEST_F(HullStreamTest, PatchConstantSizeIsSetAtTheEnd) {
  // Both hooks, this one and extra, have to be set before RunPrograms, which runs the translation.
  makeTarget = [](Compiler* c) -> HwLimits* {
    // The target is built in static storage, so it outlives the lambda that returns it and must
    // not be deleted. Raw bytes have no suitable alignment of their own, hence the alignas.
    alignas(PeripheryTarget) static unsigned char storage[sizeof(PeripheryTarget)];
    return new (storage) PeripheryTarget(c);
  };
  extra = [](CFG* g) { g->patchConstOutputCount = 3; };
  // Reading vpc[1] is what brings the base computation, and with it the pending size, into the
  // shader.
  ASSERT_EQ(RunPrograms(IL_SHADER_HULL, Mov({Reg(IL_REGTYPE_PATCHCONST, 1)})), kCaseDone);
  ASSERT_NE(cfg->pendingLdsSizeInst, nullptr);
  // Operand 1 is the source of the move: 3 patch-constant outputs x 16 bytes = 48.
  ExpectOperand(cfg->pendingLdsSizeInst, 1, Ints(48), "size");
}

}  // namespace
