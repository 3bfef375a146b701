// Interpolator assignment of pixel shaders and the packing of input loads.
#include <vector>

#include "tests/backend_exports/exports_fixture.h"

namespace {

using namespace exptest;

// One input declaration as the target received it.
struct Dcl {
  // Filled by position in SetInputDcl, so the field order has to match the braces there. Note that
  // noPerspective comes from flag3 and sample from flag1.
  int reg, usage, index, center, noPerspective, constant, sample;
  unsigned mask;
  int hwReg;
  uint32_t defaults;
};

// The Zentho target recording every input declaration it is given.
struct RecordingZentho : Zentho {
  RecordingZentho(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    // The op tables and capability bits come from the target being replaced, so instructions made
    // before and after the switch are described by the same tables.
    opTable = real->opTable;
    expansionTable = real->expansionTable;
    std::memcpy(capabilityMask, real->capabilityMask, sizeof capabilityMask);
  }
  void SetInputDcl(int reg, int usage, int index, SwizzleOrMaskInfo swizzle, int centerFlag, int flag3,
                   int constantFlag, int flag1, unsigned mask, int hwReg, SwizzleOrMaskInfo defaults) override {
    // Recorded before the call is passed on, so the declaration is kept even if the base class
    // leaves by a jump.
    dcls.push_back({reg, usage, index, centerFlag, flag3, constantFlag, flag1, mask, hwReg, defaults.Value()});
    Zentho::SetInputDcl(reg, usage, index, swizzle, centerFlag, flag3, constantFlag, flag1, mask, hwReg, defaults);
  }
  std::vector<Dcl> dcls;
};

// Mode words as the IL translation sets them.
constexpr uint32_t kLinear = 0x1;
constexpr uint32_t kLinearCentroid = 0x0;
constexpr uint32_t kConstant = 0x5;

struct ImportExportInterpolators : ExportsFixture {
  void SetUp() override {
    ExportsFixture::SetUp();
    Kind(1);
    Edge(entry, exit);
    realTarget = compiler->target;
    // Built inside the fixture's own storage, which is aligned and sized for it. The object
    // therefore lives as long as the fixture, and no delete may be used on it.
    target = new (storage) RecordingZentho(compiler, realTarget);
    compiler->target = target;
  }
  // An input load of (type, index) writing mask; channel c declared with
  // usage[c] and usage index idx[c] (usage < 0: not declared).
  IRInst* Load(O::RegType type, int index, SwizzleOrMaskInfo mask, std::initializer_list<int> usage,
               std::initializer_list<int> idx, uint32_t mode = kLinear, int defaultSelector = 3) {
    IRInst* l = New(O::IrLoadInterp);
    l->operands[0].regType = static_cast<uint32_t>(type);
    l->operands[0].regNum = index;
    l->operands[0].swizzle = mask;
    // The declared type and index are kept apart from operand 0, because register assignment
    // overwrites operand 0 with the register it picks.
    l->kindData[4] = static_cast<uint32_t>(type);
    l->kindData[5] = static_cast<uint32_t>(index);
    SetInterpolationMode(l, mode);
    int c = 0;
    for (int u : usage) {
      // The index list has no subscript operator, hence begin()[c]. It is read only for declared
      // channels but must reach as far as the last of them.
      if (u >= 0) l->SetComponentSemantic4(c, defaultSelector, static_cast<O::ImportUsage>(u), idx.begin()[c]);
      ++c;
    }
    entry->InsertLoad(*l);
    return l;
  }
  IRInst* Varying(int index, int usageIndex, uint32_t mode = kLinear) {
    return Load(O::kRegIN, index, SwizzleOrMaskInfo(kAll), {5, 5, 5, 5},
                {usageIndex, usageIndex, usageIndex, usageIndex}, mode);
  }
  vxtest::JumpResult Assign() { return Run([&] { target->AssignPixelShaderInterpolatorsHelper(cfg); }); }
  static int Reg(const IRInst* l) {
    // A load counts as assigned only if it writes an R register marked final; otherwise the answer
    // is -1, which no expected register number matches.
    return l->operands[0].regType == static_cast<uint32_t>(O::kRegR) && (l->flags & kInstFinalRegister) != 0
               ? l->operands[0].regNum
               : -1;
  }
  // The target is never destroyed (targets live in client memory); its
  // record goes here.
  void TearDown() override {
    // Swapping with an empty vector frees the heap memory of the record, which clear() would keep.
    // It runs before the base class's teardown, while the target is still usable.
    if (target != nullptr) std::vector<Dcl>().swap(target->dcls);
    ExportsFixture::TearDown();
  }
  RecordingZentho* target = nullptr;
  alignas(RecordingZentho) unsigned char storage[sizeof(RecordingZentho)] = {};
};

TEST_F(ImportExportInterpolators, VaryingsFirstThenFogThenAP) {
  // The loads are created in mixed order, fog, varying, AP, varying, so the registers checked
  // below can only come from sorting by kind. Within the varyings the creation order holds.
  IRInst* fog = Load(O::kRegINFOG, 0, Mask(0, 1, 1, 1), {11, -1, -1, -1}, {0, 0, 0, 0});
  IRInst* v1 = Varying(0, 0);
  IRInst* ap = Load(O::kRegAP, 0, Mask(0, 0, 1, 1), {5, 5, -1, -1}, {9, 9, 0, 0});
  IRInst* v2 = Varying(1, 1);
  ASSERT_FALSE(Assign().jumped);
  EXPECT_EQ(Reg(v1), 0);
  EXPECT_EQ(Reg(v2), 1);
  EXPECT_EQ(Reg(fog), 2);
  EXPECT_EQ(Reg(ap), 3);
  // Four loads receive registers but only three declarations are made: the AP input in register 3
  // gets none.
  ASSERT_EQ(target->dcls.size(), 3u);
  EXPECT_EQ(target->dcls[0].reg, 0);
  EXPECT_EQ(target->dcls[1].reg, 1);
  EXPECT_EQ(target->dcls[2].reg, 2);
  EXPECT_EQ(target->dcls[2].usage, 0);  // fog (IR usage 11) is declared as IL usage 0
  for (int r = 0; r < 4; ++r) EXPECT_FALSE(cfg->IsRegisterAvailable(r));
  EXPECT_EQ(cfg->highestPreassignedPixelInput, 3);
  // One bit per register taken: registers 0 to 3 give 0xF, and the highest of them is 3.
  EXPECT_EQ(cfg->preassignedPixelInputMask, 0xFu);
}

TEST_F(ImportExportInterpolators, ChannelsOfOneUsageAndIndexShareADeclaration) {
  // x and y share usage 5 with index 2 and form one declaration with mask 1 + 2 = 3. z has index 4
  // and needs its own with mask 4. Both name the same register, and the undeclared w adds nothing.
  IRInst* l = Load(O::kRegIN, 3, Mask(0, 0, 0, 1), {5, 5, 5, -1}, {2, 2, 4, 0});
  ASSERT_FALSE(Assign().jumped);
  ASSERT_EQ(target->dcls.size(), 2u);
  EXPECT_EQ(target->dcls[0].mask, 3u);
  EXPECT_EQ(target->dcls[0].index, 2);
  EXPECT_EQ(target->dcls[1].mask, 4u);
  EXPECT_EQ(target->dcls[1].index, 4);
  for (const Dcl& d : target->dcls) {
    EXPECT_EQ(d.usage, 5);
    EXPECT_EQ(d.reg, Reg(l));
    EXPECT_EQ(d.hwReg, 3);  // the input index
  }
}

TEST_F(ImportExportInterpolators, ColourInputsAreDeclaredInColourOrder) {
  // The declared index is twice the input index, plus one for INC1: INC1 with index 1 gives 3,
  // INC0 with index 1 gives 2. The rows mix usages 7 and 8 across both types and all pass usage
  // index 6, so neither of these can be the source of the result.
  const struct {
    O::RegType type;
    int index;
    int usage;
    int declared;
  } cases[] = {{O::kRegINC1, 0, 7, 1}, {O::kRegINC0, 1, 7, 2}, {O::kRegINC1, 1, 8, 3}, {O::kRegINC0, 0, 8, 0}};
  for (const auto& t : cases) {
    // The target outlives the shaders made by Kind, so the record of the previous row has to be
    // emptied by hand.
    target->dcls.clear();
    Kind(1);
    Edge(entry, exit);
    Load(t.type, t.index, SwizzleOrMaskInfo(kAll), {t.usage, t.usage, t.usage, t.usage}, {6, 6, 6, 6});
    ASSERT_FALSE(Assign().jumped);
    ASSERT_EQ(target->dcls.size(), 1u);
    EXPECT_EQ(target->dcls[0].index, t.declared) << t.type << " " << t.index;
    EXPECT_EQ(target->dcls[0].usage, 2);  // both colour kinds are IL colour
  }
}

TEST_F(ImportExportInterpolators, InterpolationModesBecomeTheFourModeArguments) {
  // The rows fit one mode bit per argument: bit 0 center, bit 1 sample, bit 2 constant, bit 3
  // noPerspective. For instance 0xB is 8 + 2 + 1 and sets noPerspective, sample and center but not
  // constant.
  const struct {
    uint32_t mode;
    int center, noPerspective, constant, sample;
  } cases[] = {{kLinearCentroid, 0, 0, 0, 0}, {kConstant, 1, 0, 1, 0}, {0xB, 1, 1, 0, 1}, {0x8, 0, 1, 0, 0}};
  for (const auto& t : cases) {
    target->dcls.clear();
    Kind(1);
    Edge(entry, exit);
    Varying(0, 0, t.mode);
    ASSERT_FALSE(Assign().jumped);
    ASSERT_EQ(target->dcls.size(), 1u);
    const Dcl& d = target->dcls[0];
    EXPECT_EQ(d.center, t.center) << t.mode;
    EXPECT_EQ(d.noPerspective, t.noPerspective) << t.mode;
    EXPECT_EQ(d.constant, t.constant) << t.mode;
    EXPECT_EQ(d.sample, t.sample) << t.mode;
  }
}

TEST_F(ImportExportInterpolators, RegistersNotAllocatableOrTakenAreSkipped) {
  // Two different reasons to pass over a register: 0 may not be allocated at all, 1 is allocatable
  // but already taken. The first varying thus lands in 2.
  cfg->allocatablePhysicals->Reset(0);
  cfg->availablePhysicals->Reset(1);
  IRInst* v1 = Varying(0, 0);
  IRInst* v2 = Varying(1, 1);
  ASSERT_FALSE(Assign().jumped);
  EXPECT_EQ(Reg(v1), 2);
  EXPECT_EQ(Reg(v2), 3);
  EXPECT_TRUE(cfg->flags & kCfgPreassigned);
  // Reserving leaves the register allocatable.
  EXPECT_TRUE(cfg->IsRegisterAllocatable(2));
}

TEST_F(ImportExportInterpolators, APIVOInputTakesItsRegisterAsIndex) {
  // With register 0 taken the load gets 1, a number that differs from its input index 7, so the
  // checks can tell which of the two ends up as the index.
  cfg->availablePhysicals->Reset(0);
  IRInst* l = Load(O::kRegPIVO, 7, SwizzleOrMaskInfo(kAll), {6, 6, 6, 6}, {7, 7, 7, 7});
  ASSERT_FALSE(Assign().jumped);
  EXPECT_EQ(Reg(l), 1);
  EXPECT_EQ(IoIndex(l), 1);
  ASSERT_EQ(target->dcls.size(), 1u);
  // The hardware register follows the new index 1, whereas an IN load is declared with the input
  // index it came with.
  EXPECT_EQ(target->dcls[0].hwReg, 1);
}

TEST_F(ImportExportInterpolators, UsagesBeyondTheTableAreDeclaredAsOther) {
  Load(O::kRegIN, 0, SwizzleOrMaskInfo(kAll), {40, 40, 40, 40}, {0, 0, 0, 0});
  ASSERT_FALSE(Assign().jumped);
  ASSERT_EQ(target->dcls.size(), 1u);
  EXPECT_EQ(target->dcls[0].usage, 6);
}

TEST_F(ImportExportInterpolators, MoreInputsThanRegistersEndWithCode20) {
  // Each load writes a single channel, yet assignment gives every load a whole register and packs
  // nothing itself, so 65 loads ask for 65 registers.
  for (int k = 0; k < 65; ++k) Load(O::kRegIN, k, Mask(0, 1, 1, 1), {-1, -1, -1, -1}, {0, 0, 0, 0});
  vxtest::JumpResult r = Assign();
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, 20);
}

TEST(ImportExportUsageIndex, ColourUsagesInterleave) {
  // Usage 7 takes the even indices and usage 8 the odd ones, so index 1 becomes 2 * 1 = 2 or 2 * 1
  // + 1 = 3. Other usages keep their index.
  EXPECT_EQ(AdjustUsageIndex(8, 1), 3);
  EXPECT_EQ(AdjustUsageIndex(7, 1), 2);
  EXPECT_EQ(AdjustUsageIndex(5, 1), 1);
}

// ---- packing ----

using ImportExportInputPacking = ImportExportInterpolators;

TEST_F(ImportExportInputPacking, TwoLoadsOfOneKindShareOneLoad) {
  IRInst* a = Load(O::kRegINTEX, 2, Mask(0, 0, 1, 1), {5, 5, -1, -1}, {1, 1, 0, 0});
  IRInst* b = Load(O::kRegINTEX, 3, Mask(0, 0, 1, 1), {5, 5, -1, -1}, {2, 2, 0, 0});
  IRInst* reader = Op(entry, O::IrAddFloat, {a, b});
  // Op appended the reader to the entry block; it is taken out and put into a block of its own, so
  // the loads are read from outside the block they stand in.
  reader->RemoveFromBlock();
  reader->flags |= kInstAlive;
  Block* body = Main();
  body->Append(*reader);
  ASSERT_FALSE(Run([&] { cfg->PackPixelShaderInputs(); }).jumped);
  std::vector<IRInst*> loads = Ops(entry, O::IrLoadInterp);
  ASSERT_EQ(loads.size(), 1u);
  IRInst* shared = loads[0];
  EXPECT_EQ(shared->operands[0].swizzle, SwizzleOrMaskInfo(kAll));
  // The shared load keeps the input index of the first load, 2, not that of the second.
  EXPECT_EQ(IoIndex(shared), 2);
  // Channel z of the shared load carries x of the second load, so it must bring along that load's
  // usage index 2 instead of the first load's 1.
  EXPECT_EQ(shared->GetComponentUsageIndex(2), 2);
  EXPECT_EQ(shared->GetComponentDefault(0), 3);
  // One use for each of the two moves; the reader no longer touches a load directly.
  EXPECT_EQ(shared->NumUses(cfg), 2);
  // The old loads are turned into moves in place rather than replaced, so instructions that read
  // them need no new operands.
  for (IRInst* m : {a, b}) {
    EXPECT_EQ(m->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
    EXPECT_EQ(m->GetParm(1), shared);
    EXPECT_EQ(m->block, entry);
    EXPECT_EQ(m->operands[0].swizzle, Mask(0, 0, 1, 1));
  }
  EXPECT_EQ(a->operands[1].swizzle, Swz(0, 1, 4, 4));
  // The second pair sits in z and w of the shared load and is moved back to x and y, where its
  // readers expect it. Selector 4 marks the channels that are not written.
  EXPECT_EQ(b->operands[1].swizzle, Swz(2, 3, 4, 4));
  EXPECT_EQ(reader->GetParm(1), a);
  EXPECT_EQ(reader->GetParm(2), b);
}

TEST_F(ImportExportInputPacking, LoadsOfOtherKindsOrModesOrOfFourChannelsStayApart) {
  // Each row differs from a pair that could be packed in one respect only. In the last the first
  // load already fills all four channels, so the two channels of the second find no room.
  const struct {
    const char* name;
    O::RegType second;
    uint32_t secondMode;
    SwizzleOrMaskInfo firstMask;
  } cases[] = {{"type", O::kRegPIVO, kLinear, Mask(0, 0, 1, 1)},
               {"mode", O::kRegINTEX, kConstant, Mask(0, 0, 1, 1)},
               {"four channels", O::kRegINTEX, kLinear, SwizzleOrMaskInfo(kAll)}};
  for (const auto& t : cases) {
    Kind(1);
    Edge(entry, exit);
    Load(O::kRegINTEX, 0, t.firstMask, {5, 5, 5, 5}, {0, 0, 0, 0});
    Load(t.second, 1, Mask(0, 0, 1, 1), {5, 5, -1, -1}, {1, 1, 0, 0}, t.secondMode);
    ASSERT_FALSE(Run([&] { cfg->PackPixelShaderInputs(); }).jumped);
    EXPECT_EQ(Ops(entry, O::IrLoadInterp).size(), 2u) << t.name;
    EXPECT_TRUE(Ops(entry, O::IrMovFloat).empty()) << t.name;
  }
}

}  // namespace
