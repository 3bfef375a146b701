// Answers of the target-description interface: the base class's defaults
// against the Zentho target, the op table, and the defaults that fail.
#include "backend/target/hw_limits.h"

#include <gtest/gtest.h>

#include <cstring>

#include "backend/ir/compiler.h"
#include "backend/target/dask_op_table.h"
#include "backend/target/zentho.h"
#include "support/compiler_fixture.h"

namespace {

using vxtest::ClientCompiler;
using vxtest::JumpResult;
using vxtest::RunUnderJumpPoint;

// The base class with minimal answers for the operations it leaves pure.
class BaseTarget : public HwLimits {
 public:
  // tableSize changes just what TableSize() reports; rows_ holds four rows whatever is passed. A
  // test can therefore set the limit below the rows that exist, as IsOpcodeSupported does with 3.
  explicit BaseTarget(Compiler* c, int tableSize = 4) : HwLimits(c), size_(tableSize) {}
  void CreateSchedAndThreadModels(Compiler*) override {}
  int TableSize() override { return size_; }
  bool CanBecomeExport(IRInst*) override { return false; }
  MachineAssembler* GetAssemblyTarget(Compiler*) override { return nullptr; }
  bool RewriteInstWithUseVector(IRInst*, CFG*) override { return false; }
  bool RewriteInstWithoutUseVector(IRInst*, int, IRInst*, CFG*) override { return false; }
  void OptimizeControlFlow(CFG*) override {}
  bool NeedExportClamp(OpTables::RegType) override { return false; }
  bool SupportResultMask(IRInst*) override { return false; }
  bool SupportResultClamp() override { return false; }
  void OutputShader(_SC_HWSHADER*, void*, Compiler*) override {}
  void SetState(void*, int, int) override {}
  void SetShaderType(void*, int) override {}
  bool CanEncodeFloatSrc(float*, SwizzleOrMaskInfo) override { return false; }
  bool EncodeConstantValue(NumberRep*, int&, SwizzleOrMaskInfo, Compiler*) override {
    return false;
  }
  bool CanMix(NumberRep) override { return false; }
  const char* DisplayConstantValue(int) override { return nullptr; }
  bool IsLegalAluSwizzle(SwizzleOrMaskInfo&) override { return false; }
  bool IsLegalSwizzle(IRInst*, int, SwizzleOrMaskInfo&, IRInst*) override { return false; }
  bool IsLegalPsbSwizzle(SwizzleOrMaskInfo&) override { return false; }
  bool CanChangeToPsb(IRInst*, int, IRInst*, CFG*, bool, bool, IRInst*&) override { return false; }
  bool IsLegalInput(IRInst*, int, IRInst*, bool, bool, Compiler*) override { return false; }
  void PreloadMachineNumbers(Compiler*) override {}
  void PreloadMachineLiterals(Compiler*) override {}
  void PreloadGeneratedNumbers(KnownNumber*, Compiler*) override {}
  void SetGroupLimits(int*, Compiler*) override {}
  IRInst* GetConstant(CFG*, NumberRep*, SwizzleOrMaskInfo&) override { return nullptr; }
  void AssignPixelShaderInterpolators(CFG*) override {}
  void AssignVertexShaderOutputSlots(CFG*) override {}
  void AssignVertexShaderInputRegisters(CFG*) override {}
  bool TextureCoordsNeedDenormalizing(CFG*, IRInst*) override { return false; }
  // Rows 0-3 of the Zentho table, with hardware opcodes in rows 1 and 3.
  const OpTableRow* GetDefaultOpTable(int& size) override {
    // Starting from the Zentho rows leaves hwOpcode at -1 in rows 0 and 2, so the copy mixes
    // supported and unsupported ops. Row 3 gets 0 on purpose as the lowest real opcode: a support
    // test that took zero for "none" would fail on it.
    for (int i = 0; i < 4; ++i) rows_[i] = Dask_OpTable[i];
    rows_[1].hwOpcode = 7;
    rows_[3].hwOpcode = 0;
    // The size goes out in bytes, not rows. With the 20-byte rows that DefaultOpTable works out
    // (3640 / 182), four rows give 80.
    size = static_cast<int>(sizeof rows_);
    return rows_;
  }
  void InitExpansionTables() override {}

 private:
  int size_;
  OpTableRow rows_[4] = {};
};

// A target with clause temporaries.
class ClauseTempTarget : public Zentho {
 public:
  explicit ClauseTempTarget(Compiler* c) : Zentho(false, c) {}
  // These 2 come on top of Zentho's 64 general temporaries, so the totals become 66.
  int GetClauseTempLimit(Compiler*) const override { return 2; }
};

// A target with IEEE float math.
class IeeeTarget : public Zentho {
 public:
  explicit IeeeTarget(Compiler* c) : Zentho(false, c) {}
  bool SupportIEEEFloatMath() override { return true; }
};

// The box owns the Compiler, and zentho is the target it was created with. The base target sits
// beside it in bytes of the fixture and its destructor is never run, so a test that gives it an op
// table has to free that table itself.
class HwLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c = box.CreateWithTarget();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->resultCode, 0);
    // Saved before any other target is constructed, because a Zentho-derived constructor installs
    // itself in the Compiler and this pointer is the way back.
    zentho = c->target;
    base = new (baseStorage) BaseTarget(c);
    c->target = zentho;  // constructing the base target does not change the Compiler's
  }
  void TearDown() override {
    // InitOpTableFailingKeepsTheOldCopy destroys the box inside the test, and c is then no longer
    // valid to write through. Otherwise the original target goes back before the Compiler is torn
    // down, so that it doesn't keep a pointer to a test's local object.
    if (box.compiler != nullptr) c->target = zentho;
  }

  ClientCompiler box;
  Compiler* c = nullptr;
  HwLimits* zentho = nullptr;
  alignas(BaseTarget) unsigned char baseStorage[sizeof(BaseTarget)] = {};
  BaseTarget* base = nullptr;
};

TEST_F(HwLimitsTest, BaseConstructorValues) {
  EXPECT_EQ(base->registerGroupCount, 1);
  EXPECT_EQ(base->unrollBudget, 512);
  EXPECT_EQ(base->featureBits, 0u);
  EXPECT_EQ(base->opTable, nullptr);
  EXPECT_EQ(base->codeSizeLimit, 0);
  EXPECT_EQ(base->maxLoopNesting, 0);
  EXPECT_EQ(base->schedModel, nullptr);
  EXPECT_EQ(base->threadModel, nullptr);
  EXPECT_EQ(base->compiler, c);
}

TEST_F(HwLimitsTest, ZenthoValues) {
  EXPECT_EQ(zentho->featureBits, 0x101843u);
  EXPECT_EQ(zentho->registerGroupCount, 1);
  EXPECT_EQ(zentho->addressRegComponents, 1);
  EXPECT_EQ(zentho->colorAllocThreshold, 3);
  EXPECT_EQ(zentho->numBoolConstRegs, 256);
  EXPECT_EQ(zentho->numIntConstRegs, 32);
  EXPECT_EQ(zentho->numFloatConstRegs, 256);
  EXPECT_EQ(zentho->codeSizeLimit, 1536);
  EXPECT_EQ(zentho->unrollBudget, 512);
  EXPECT_EQ(zentho->maxLoopNesting, 4);
  EXPECT_EQ(zentho->inputSlotTableSize, 32);
  EXPECT_EQ(zentho->schedulingLimit, 1024);
  EXPECT_EQ(zentho->konstCursor, 0);
  EXPECT_EQ(zentho->konstWindowLow, 0);
  EXPECT_EQ(zentho->konstWindowHigh, 0);
  EXPECT_EQ(zentho->compiler, c);
  // Flag n is bit n % 8 of byte n / 8. Byte 3 is 0xBF, with bit 6 clear, so flag 30 is refused;
  // byte 7 is 0x17, with bits 0, 1, 2 and 4 set, so 56, 57, 58 and 60 are allowed and 59 is not.
  const uint8_t mask[kNumCapabilityBytes] = {0xFF, 0xFF, 0xFF, 0xBF, 0xFF, 0xFF, 0xFF, 0x17,
                                             0x00, 0x10, 0x00, 0x10, 0x00, 0x00, 0xC0, 0x88,
                                             0x00, 0x00, 0x00, 0x00, 0x80, 0x04, 0x00};
  EXPECT_EQ(std::memcmp(zentho->capabilityMask, mask, sizeof mask), 0);
}

// One row per question: the base class's answer and the Zentho answer.
struct Answer {
  const char* what;
  // A plain function pointer, so the lambdas must not capture anything. Their return type must be
  // exactly long long as well: a lambda that returned bool or int would not convert, which is why
  // most rows spell out the return type.
  long long (*ask)(HwLimits*, Compiler*);
  long long base;
  long long zentho;
};

// Packs the components into one integer so that masks fit the same numeric columns as the other
// answers. 0x00010101 and 0x01010100 both have three components set and differ in which one is
// zero.
long long Mask(SwizzleOrMaskInfo m) { return PackedSwizzle(m); }

const Answer kAnswers[] = {
    {"GetFogExportMask", [](HwLimits* t, Compiler*) { return Mask(t->GetFogExportMask()); },
     0x00010101, 0x01010100},
    {"GetWriteMaskForDepthExport",
     [](HwLimits* t, Compiler*) { return Mask(t->GetWriteMaskForDepthExport()); }, 0x00010101,
     0x01010100},
    {"GetWriteMaskForOMASK", [](HwLimits* t, Compiler*) { return Mask(t->GetWriteMaskForOMASK()); },
     0x00010101, 0x00010101},
    {"GetWriteMaskForStencilExport",
     [](HwLimits* t, Compiler*) { return Mask(t->GetWriteMaskForStencilExport()); }, 0, 0},
    {"NumVertexPhysicals",
     [](HwLimits* t, Compiler*) -> long long { return t->NumVertexPhysicals(); }, 0, 1},
    {"NumPixelPhysicals",
     [](HwLimits* t, Compiler*) -> long long { return t->NumPixelPhysicals(); }, 0, 0},
    {"LitHasOneInput", [](HwLimits* t, Compiler*) -> long long { return t->LitHasOneInput(); }, 0,
     1},
    {"HasHeterogenousLiterals",
     [](HwLimits* t, Compiler*) -> long long { return t->HasHeterogenousLiterals(); }, 1, 0},
    {"PsColorFogAsExport",
     [](HwLimits* t, Compiler*) -> long long { return t->PsColorFogAsExport(); }, 0, 1},
    {"ExportZeroAndOneUsingMask",
     [](HwLimits* t, Compiler*) -> long long { return t->ExportZeroAndOneUsingMask(); }, 0, 1},
    {"PixKillMustOccurBeforeExport",
     [](HwLimits* t, Compiler*) -> long long { return t->PixKillMustOccurBeforeExport(); }, 0, 1},
    {"LoseStatesOnYield",
     [](HwLimits* t, Compiler*) -> long long { return t->LoseStatesOnYield(); }, 0, 1},
    {"FogIsInterpolant", [](HwLimits* t, Compiler*) -> long long { return t->FogIsInterpolant(); },
     0, 1},
    {"NativeProjTexld", [](HwLimits* t, Compiler*) -> long long { return t->NativeProjTexld(); }, 0,
     0},
    {"SupportIEEEFloatMath",
     [](HwLimits* t, Compiler*) -> long long { return t->SupportIEEEFloatMath(); }, 0, 0},
    {"IndexedExportViaGPR",
     [](HwLimits* t, Compiler*) -> long long { return t->IndexedExportViaGPR(); }, 1, 1},
    {"GetNumShaderFConsts",
     [](HwLimits* t, Compiler* c) -> long long { return t->GetNumShaderFConsts(c); }, 272, 272},
    {"GetNumDeviceConsts",
     [](HwLimits* t, Compiler* c) -> long long { return t->GetNumDeviceConsts(c); }, 288, 288},
    {"OpcodeForIRExport",
     [](HwLimits* t, Compiler* c) -> long long { return t->OpcodeForIRExport(c); }, 47, 47},
    {"GetOpcodeForMovaInt",
     [](HwLimits* t, Compiler*) -> long long { return t->GetOpcodeForMovaInt(); }, 193, 193},
    {"MaxNumSampler", [](HwLimits* t, Compiler*) -> long long { return t->MaxNumSampler(); }, 32,
     32},
    {"MaxFetchBundle", [](HwLimits* t, Compiler*) -> long long { return t->MaxFetchBundle(); }, 8,
     8},
    {"GetHsNumPatchConstComp",
     [](HwLimits* t, Compiler* c) -> long long { return t->GetHsNumPatchConstComp(c); }, 1, 1},
    {"GetConstRegBuffId",
     [](HwLimits* t, Compiler* c) -> long long { return t->GetConstRegBuffId(c); }, -1, -1},
    {"GetRasterStream", [](HwLimits* t, Compiler*) -> long long { return t->GetRasterStream(); },
     -1, -1},
    {"FindNextUnusedConsts",
     [](HwLimits* t, Compiler*) -> long long { return t->FindNextUnusedConsts(3); }, -1, -1},
    {"GetTempLimit", [](HwLimits* t, Compiler* c) -> long long { return t->GetTempLimit(c); }, 0,
     64},
    {"GetInitialTempLimit",
     [](HwLimits* t, Compiler* c) -> long long { return t->GetInitialTempLimit(c); }, 0, 64},
    {"TotalTempLimit", [](HwLimits* t, Compiler* c) -> long long { return t->TotalTempLimit(c); },
     0, 64},
    {"TotalInitialTempLimit",
     [](HwLimits* t, Compiler* c) -> long long { return t->TotalInitialTempLimit(c); }, 0, 64},
    {"SupportResultClamp",
     [](HwLimits* t, Compiler*) -> long long { return t->SupportResultClamp(); }, 0, 1},
    {"NeedExportClamp",
     [](HwLimits* t, Compiler*) -> long long {
       // The operation is pure in the base class, so the base column shows BaseTarget's stub. The
       // same holds for SupportResultClamp and CanMix.
       return t->NeedExportClamp(static_cast<OpTables::RegType>(0));
     },
     0, 1},
    {"CanMix",
     [](HwLimits* t, Compiler*) -> long long {
       NumberRep v;
       v.f = 1.0f;
       return t->CanMix(v);
     },
     0, 0},
    {"GetSampleInfoRTBuffer",
     [](HwLimits* t, Compiler* c) -> long long {
       // Starts at 5 so that a call that leaves it alone shows up. With both results at -1 the sum
       // is -1 * 100 - 1 = -101; an untouched id would give -95.
       int id = 5;
       int r = t->GetSampleInfoRTBuffer(id, c);
       return r * 100 + id;  // both -1
     },
     -101, -101},
    {"GetFetchStage",
     [](HwLimits* t, Compiler*) -> long long {
       // All eight bytes differ, so the answer tells which one was read. Both questions return
       // 0x22, bits 16 to 23 of the first word, which makes 34 * 1000 + 34 = 34034. The differing
       // first arguments, 0 and 9, have no influence.
       const unsigned descriptor[2] = {0x11223344u, 0x55667788u};
       return t->GetFetchStage(0, descriptor) * 1000 + t->GetFetchSamplerId(9, descriptor);
     },
     0x22 * 1000 + 0x22, 0x22 * 1000 + 0x22},
    {"AdjustArgForSinAndCos",
     [](HwLimits* t, Compiler*) -> long long {
       // Doubling keeps the half through the conversion to an integer: 2.5 unchanged gives 5,
       // whereas 2 or 3 would give 4 or 6.
       return static_cast<long long>(t->AdjustArgForSinAndCos(2.5f) * 2);
     },
     5, 5},
    {"SetEncodingOffsets",
     [](HwLimits* t, Compiler* c) -> long long {
       // Both entries start at 9 so that a write can be seen. The expected 9 is 0 * 10 + 9: the
       // first offset is set to zero and the second is left alone. Without any write the result
       // would be 99.
       int offsets[2] = {9, 9};
       t->SetEncodingOffsets(offsets, c);
       return offsets[0] * 10 + offsets[1];
     },
     9, 9},
};

TEST_F(HwLimitsTest, AnswersOfBaseAndZentho) {
  // The Compiler's target stays Zentho for both columns. A base temp limit of 0 next to Zentho's
  // 64 therefore shows that the question is answered by the object it is put to, not by c->target.
  for (const Answer& a : kAnswers) {
    EXPECT_EQ(a.ask(base, c), a.base) << a.what << " (base)";
    EXPECT_EQ(a.ask(zentho, c), a.zentho) << a.what << " (Zentho)";
  }
}

TEST_F(HwLimitsTest, ResultShift) {
  // A braced list needs one element type, hence the cast of base. In their initial state both
  // targets accept a shift of 0 and refuse its neighbours, so no shift is legal until a target
  // widens the range.
  for (HwLimits* t : {static_cast<HwLimits*>(base), zentho}) {
    EXPECT_TRUE(t->IsLegalResultShift(0, nullptr));
    EXPECT_FALSE(t->IsLegalResultShift(1, nullptr));
    EXPECT_FALSE(t->IsLegalResultShift(-1, nullptr));
  }
  // The range decides.
  base->resultShiftMin = -2;
  // Both ends belong to the range: -2 and 3 pass while -3 and 4 fail. The instruction is null in
  // all the calls, so it can't take part in the decision.
  base->resultShiftMax = 3;
  EXPECT_TRUE(base->IsLegalResultShift(-2, nullptr));
  EXPECT_TRUE(base->IsLegalResultShift(3, nullptr));
  EXPECT_FALSE(base->IsLegalResultShift(4, nullptr));
  EXPECT_FALSE(base->IsLegalResultShift(-3, nullptr));
}

TEST_F(HwLimitsTest, TempLimitsGoThroughTheInterface) {
  // The 7 is a marker: SetGroupLimits fills in the first entry and must leave the second as it
  // was.
  int limits[2] = {0, 7};
  zentho->SetGroupLimits(limits, c);
  EXPECT_EQ(limits[0], 64);
  EXPECT_EQ(limits[1], 7);

  alignas(ClauseTempTarget) unsigned char storage[sizeof(ClauseTempTarget)];
  auto* t = new (storage) ClauseTempTarget(c);
  // Puts the original target back while the local storage still exists. It also makes the next two
  // results telling: 64 + 2 = 66 can come only from t, since the Compiler's own target would
  // answer 64.
  c->target = zentho;
  EXPECT_EQ(t->TotalTempLimit(c), 66);
  EXPECT_EQ(t->TotalInitialTempLimit(c), 66);
}

TEST_F(HwLimitsTest, IsOpcodeSupported) {
  // Every Zentho row has hardware opcode -1.
  for (int op = 0; op < 200; ++op) {
    // The table has 182 rows, so the loop also asks for ops 182 to 199, which have no row and must
    // be refused without reading past the end.
    EXPECT_FALSE(zentho->IsOpcodeSupported(static_cast<OpTables::Op>(op), c)) << op;
  }
  // Without its copy a target supports nothing; with it the row decides and an
  // op at or above TableSize is never supported.
  EXPECT_FALSE(base->IsOpcodeSupported(static_cast<OpTables::Op>(1), c));
  // InitOpTable allocates through the client and leaves by a jump when that fails, so it needs a
  // jump point even where success is expected. A failure would show in the null check that
  // follows.
  RunUnderJumpPoint(c, [this] { base->InitOpTable(c); });
  ASSERT_NE(base->opTable, nullptr);
  // Rows 0 and 2 still hold -1 and are refused; row 1 holds 7 and row 3 holds 0, and both are
  // accepted. Only -1 means that the hardware lacks the op.
  EXPECT_FALSE(base->IsOpcodeSupported(static_cast<OpTables::Op>(0), c));
  EXPECT_TRUE(base->IsOpcodeSupported(static_cast<OpTables::Op>(1), c));
  EXPECT_FALSE(base->IsOpcodeSupported(static_cast<OpTables::Op>(2), c));
  EXPECT_TRUE(base->IsOpcodeSupported(static_cast<OpTables::Op>(3), c));
  EXPECT_FALSE(base->IsOpcodeSupported(static_cast<OpTables::Op>(4), c));
  // A negative op has to be refused too, or it would read in front of the table.
  EXPECT_FALSE(base->IsOpcodeSupported(static_cast<OpTables::Op>(-1), c));
  alignas(BaseTarget) unsigned char storage[sizeof(BaseTarget)];
  auto* smaller = new (storage) BaseTarget(c, 3);
  c->target = zentho;
  // Shares the four-row copy instead of making a second one. Row 3 exists there and was accepted
  // for base, so the refusal below comes from TableSize() being 3. The pointer is borrowed:
  // smaller is never destroyed, and the copy is freed once, through base.
  smaller->opTable = base->opTable;
  EXPECT_FALSE(smaller->IsOpcodeSupported(static_cast<OpTables::Op>(3), c));
  // No destructor runs for base, so its copy must be returned to the client here, before the
  // fixture goes away. Clearing the pointer keeps later code from using the freed rows.
  c->ClientFree(base->opTable);
  base->opTable = nullptr;
}

TEST_F(HwLimitsTest, DoIEEEFloatMathNeedsTheTargetAndNoFlag2) {
  alignas(IeeeTarget) unsigned char storage[sizeof(IeeeTarget)];
  new (storage) IeeeTarget(c);  // becomes the Compiler's target
  EXPECT_TRUE(c->DoIEEEFloatMath());
  c->SetOptFlag(2);
  EXPECT_FALSE(c->DoIEEEFloatMath());
  // With flag 2 cleared again, Zentho's lack of IEEE support is the one reason left for the last
  // answer to be false. The three checks thus cover both conditions met, the flag in the way, and
  // the target in the way.
  c->target = zentho;
  c->ResetOptFlag(2);
  EXPECT_FALSE(c->DoIEEEFloatMath());
}

TEST_F(HwLimitsTest, DynamicComparesFailWith14) {
  // The default never reads the iterator.
  alignas(16) unsigned char iteratorStorage[64] = {};
  ILInstIterator& it = *reinterpret_cast<ILInstIterator*>(iteratorStorage);
  // No shader being compiled: the code is stored and null comes back.
  IRInst* inst = reinterpret_cast<IRInst*>(1);
  JumpResult r = RunUnderJumpPoint(c, [&] {
    inst = base->ExpandDynamicIntegerCmp(IL_RELOP_EQ, 0, IL_REGTYPE_TEMP, 0, SwizzleFromPacked(0),
                                           it, nullptr, c);
  });
  EXPECT_FALSE(r.jumped);
  // inst started as a non-null dummy, so null here proves that the call returned normally and its
  // result was assigned.
  EXPECT_EQ(inst, nullptr);
  EXPECT_EQ(c->resultCode, kResultNoDynamicCompare);
  // With a shader (the CFG is only tested for presence) the compile ends.
  c->resultCode = 0;
  c->currentCfg = reinterpret_cast<CFG*>(baseStorage);
  r = RunUnderJumpPoint(c, [&] {
    base->ExpandDynamicIntegerCmp(IL_RELOP_EQ, 0, IL_REGTYPE_TEMP, 0, SwizzleFromPacked(0), it,
                                    nullptr, c);
  });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultNoDynamicCompare);
  // currentCfg is still set, so the general compare takes the same path as the integer one: it
  // jumps out with the code and returns nothing.
  r = RunUnderJumpPoint(c, [&] {
    base->ExpandDynamicCmp(IL_RELOP_NE, 0, IL_REGTYPE_TEMP, 0, IL_REGTYPE_TEMP,
                             SwizzleFromPacked(0), it, nullptr, c);
  });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultNoDynamicCompare);
  // The pointer led to the bytes of the base target, not to a real CFG, so it must be gone before
  // teardown can follow it.
  c->currentCfg = nullptr;
}

TEST_F(HwLimitsTest, ExpandDCLVFailsWith13) {
  // No CFG is set here and the call still jumps. This differs from the dynamic compares, which
  // without a CFG just store their code and return null.
  JumpResult r = RunUnderJumpPoint(c, [this] {
    base->ExpandDCLV(nullptr, 0, nullptr, SwizzleFromPacked(0), nullptr, false, nullptr,
                       static_cast<ILImportUsage>(6));
  });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultUnsupportedOperand);
}

TEST_F(HwLimitsTest, CodeBufferComesFromTheIRArena) {
  // Creates the arenas that the rest of the test uses. It allocates as well, hence the jump point,
  // and going on after a failure would read a missing arena.
  JumpResult r = RunUnderJumpPoint(c, [this] { c->InitContextPerApp(); });
  ASSERT_FALSE(r.jumped);
  Arena* ir = c->arenas[Compiler::kIRArena];
  // Marks the current position in the arena. An arena hands out memory in sequence, so if the code
  // buffer really comes from this one, it starts right behind these 8 bytes.
  void* first = ir->Malloc(8);
  r = RunUnderJumpPoint(c, [this] { c->CodeBuffer(13, 3); });
  EXPECT_FALSE(r.jumped);
  EXPECT_EQ(static_cast<char*>(c->codeBuffers[3]), static_cast<char*>(first) + 8);
  EXPECT_EQ(ir->Size(), 16u + 8u + 16u);  // chunk header, the first block, 13 rounded to 16
  // A buffer that needs a new chunk, with the client failing.
  box.client.FailNthAllocation(1);
  r = RunUnderJumpPoint(c, [this] { c->CodeBuffer(20000, 4); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultOutOfMemory);
  // The jump leaves CodeBuffer before the slot is assigned, so a failed request doesn't leave a
  // bad pointer behind.
  EXPECT_EQ(c->codeBuffers[4], nullptr);
}

TEST_F(HwLimitsTest, DefaultOpTable) {
  int size = 0;
  const OpTableRow* rows = zentho->GetDefaultOpTable(size);
  EXPECT_EQ(rows, Dask_OpTable);
  // Bytes again: 182 rows of 20 bytes are 3640.
  EXPECT_EQ(size, 3640);
  EXPECT_EQ(size / static_cast<int>(sizeof(OpTableRow)), 182);
  EXPECT_EQ(zentho->TableSize(), 182);
  ASSERT_NE(zentho->GetOpTable(), nullptr);
  EXPECT_NE(zentho->GetOpTable(), Dask_OpTable);  // the target's own copy
  EXPECT_EQ(std::memcmp(zentho->GetOpTable(), Dask_OpTable, 3640), 0);
  for (int i = 0; i < 182; ++i) {
    // Row i describes op i. Lookups that index the table directly by op depend on this order, so a
    // row can't be inserted or moved without renumbering.
    EXPECT_EQ(rows[i].op, static_cast<uint32_t>(i));
    EXPECT_EQ(rows[i].hwOpcode, -1);
  }
}

// Rows checked by hand against the table's text.
struct RowCase {
  int op;
  // Bits, as the row notes name them: 0x1 commutes, 0x2 vector, 0x4 scalar, 0x8 co-issue, 0x80
  // cross-channel, 0x100 scalar output, 0x200 fixed outputs. IrMax4, for example, is 0x100 + 0x80
  // + 0x8 + 0x2 = 0x18A.
  uint32_t flags;
  // Number of the op's counterpart in the other form, or 0 where the row names none. The link need
  // not be mutual: 17 and 50 point at each other, but 51 and 96 also point at 17.
  uint32_t equivalent;
  uint32_t flavour;
};
const RowCase kRows[] = {
    {17, 0x0B, 50, 0},    // IrAddFloat: commutes, vector, co-issue; IrAdd
    {18, 0x0B, 52, 0},    // IrMulFloat; IrMul
    {19, 0x03, 0, 0},     // IrMulAddFloat: commutes, vector
    {23, 0x18A, 0, 0},    // IrMax4: vector, co-issue, cross-channel, scalar output
    {26, 0x28A, 0, 3},    // IrCube: fixed outputs, flavour 3
    {27, 0x1CB, 0, 0},    // IrDot3
    {29, 0x1C3, 0, 0},    // IrDot2Add: no co-issue
    {34, 0x0A, 79, 0},    // IrKillNEFloat; IrKillNE
    {49, 0x2C2, 0, 0},    // IrLit
    {50, 0x10C, 17, 0},   // IrAdd: scalar, co-issue, scalar output; IrAddFloat
    {51, 0x10C, 17, 0},   // IrSub; IrAddFloat
    {79, 0x10C, 34, 0},   // IrKillNE; IrKillNEFloat
    {96, 0x10C, 17, 0},   // IrSubPrev; IrAddFloat
    {100, 0x10C, 48, 0},  // IrMov; IrMovFloat
    {101, 0x80, 0, 0},    // IrFetchVertex: cross-channel
    {126, 0x08, 0, 7},    // IrLoopStart
    {136, 0x88, 0, 7},    // IrCmp1S
    {152, 0x02, 0, 0},    // IrCnd05
    {153, 0x0A, 154, 0},  // IrDsx; IrDsx1
    {156, 0x0C, 155, 0},  // IrDsy1; IrDsy
    {158, 0x1CB, 0, 3},   // IrDp3Add
    {160, 0x08, 0, 5},    // IrPow
    {168, 0x0C, 37, 5},   // IrCndGT1; IrCndGTFloat
    {179, 0x00, 0, 9},    // IrPsColorFog
    {180, 0x00, 0, 9},    // IrPsColorFog2
    {181, 0x08, 0, 0},    // IrMemInit
};

TEST_F(HwLimitsTest, OpTableRows) {
  for (int op = 0; op <= 16; ++op) {
    // The first 17 ops can be co-issued and have no other property and no counterpart.
    EXPECT_EQ(Dask_OpTable[op].flags, 0x8u) << op;
    EXPECT_EQ(Dask_OpTable[op].equivalentOp, 0u) << op;
  }
  for (int op = 142; op <= 147; ++op) EXPECT_EQ(Dask_OpTable[op].flags, 0u) << op;
  for (const RowCase& r : kRows) {
    EXPECT_EQ(Dask_OpTable[r.op].flags, r.flags) << r.op;
    EXPECT_EQ(Dask_OpTable[r.op].equivalentOp, r.equivalent) << r.op;
    EXPECT_EQ(Dask_OpTable[r.op].flavour, r.flavour) << r.op;
  }
  // Hardware opcodes of ops 0-117, sampled.
  EXPECT_EQ(Dask_OpCode[0], 255);
  // This array is separate from the table's hwOpcode column, which is -1 in all rows; filling one
  // does not change the other.
  EXPECT_EQ(Dask_OpCode[1], 160);
  EXPECT_EQ(Dask_OpCode[17], 0);
  EXPECT_EQ(Dask_OpCode[47], 176);
  EXPECT_EQ(Dask_OpCode[66], 40);
  EXPECT_EQ(Dask_OpCode[100], 182);
  EXPECT_EQ(Dask_OpCode[117], 1);
}

TEST_F(HwLimitsTest, InitOpTableTwiceKeepsOneCopy) {
  size_t live = box.client.liveBlocks();
  // Kept as an address to look up later, never to be read through, since the second InitOpTable
  // frees the block.
  const OpTableRow* first = zentho->opTable;
  RunUnderJumpPoint(c, [this] { zentho->InitOpTable(c); });
  EXPECT_NE(zentho->opTable, nullptr);
  // The new copy is allocated before the old one is released, so the two can't share an address
  // and this check can't be fooled by reuse.
  EXPECT_FALSE(box.client.IsLive(first));
  EXPECT_TRUE(box.client.IsLive(zentho->opTable));
  // One block came and one went; a higher count would mean that the old copy leaked.
  EXPECT_EQ(box.client.liveBlocks(), live);
}

TEST_F(HwLimitsTest, InitOpTableFailingKeepsTheOldCopy) {
  const OpTableRow* first = zentho->opTable;
  box.client.FailNthAllocation(1);
  JumpResult r = RunUnderJumpPoint(c, [this] { zentho->InitOpTable(c); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultOutOfMemory);
  // Allocating first is what makes this hold: when the request fails, nothing has been freed or
  // overwritten and the target can still answer from its old table.
  EXPECT_EQ(zentho->opTable, first);
  EXPECT_TRUE(box.client.IsLive(first));
  // Destroyed here rather than by the fixture so that the totals can be compared afterwards. From
  // this point c and zentho must not be used.
  box.Destroy();
  EXPECT_EQ(box.client.allocations(), box.client.frees());
  // Equal totals alone could hide a leak that is balanced by a wrong free, so bad frees are
  // checked separately.
  EXPECT_EQ(box.client.badFrees(), 0u);
}

}  // namespace
