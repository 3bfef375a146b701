// Software barriers, the maximum-thread-block literal and the UAV
// return-buffer services.
#include "backend/il/il_barrier_uav.h"
#include "backend/il/il_inst_fields.h"
#include "backend/ir/konst.h"
#include "expansion_fixture.h"
#include "ir_evaluator.h"
#include "periphery_target.h"

using namespace trt;

namespace {

// Calls the barrier and UAV helpers from inside a compile and checks the instructions they leave
// in the IR. Most tests run a one-NOP shader whose callback sets up the target and cfg, calls a
// helper and inspects the result before the compile ends. State kept in cfg links the calls: the
// -1 register and the thread-block literal are made once and then shared. The last test reaches
// the same literal through an expansion program instead of a direct call.
constexpr uint32_t kKI = OpTables::kRegKI;
// Packs one channel number per byte with x lowest, so Swz(0, 1, 2, 0) is 0x00020100.
constexpr uint32_t Swz(uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return x | y << 8 | z << 16 | w << 24; }

using BarrierUavTest = PeripheryTest;

TEST_F(BarrierUavTest, SoftwareBarrierReadsTheTemporaryAndTheMinusOneRegister) {
  ASSERT_EQ(Run(IL_SHADER_VERTEX, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
              // No native barrier, as on Zentho; a target that hands out an
              // integer constant register.
              UsePeriphery();
              // The first argument is the number of the barrier temporary, which shows up
              // unchanged as input 1 of the fence. This test never calls InitBarrier, so the
              // temporary's contents play no part.
              IRInst* a = CreateBarrierInst(-4, cfg, c);
              IRInst* b = CreateBarrierInst(-4, cfg, c);
              ASSERT_NE(a, b);
              for (IRInst* f : {a, b}) {
                EXPECT_EQ(OpOf(f), Op::IrFence);
                EXPECT_EQ(f->operands[0].regType, static_cast<uint32_t>(OpTables::kRegF_T));
                EXPECT_EQ(LdsFence(f), 1u);
                ASSERT_EQ(f->numInputs, 2);
                ExpectOperand(f, 1, Tmp(-4, Swz(0, 1, 2, 0)), "barrier temporary");
                EXPECT_EQ(f->GetOperand(2)->regType, kKI);
              }
              // One register per compile, defined as -1 in x.
              const int32_t k = a->GetOperand(2)->regNum;
              EXPECT_EQ(k, 9);
              EXPECT_EQ(b->GetOperand(2)->regNum, k);
              // The register number is cached in cfg, which is why the second fence names the same
              // one. While no barrier has needed it the field is -1, as the native barrier test
              // shows.
              EXPECT_EQ(cfg->barrierKonstReg, k);
              VRegInfo* r = cfg->vregTable->Find(OpTables::kRegKI, k, 0);
              ASSERT_NE(r, nullptr);
              const IRInst* def = cfg->vregTable->FindOrCreateInstForConst(OpTables::kRegKI, k);
              EXPECT_EQ(GetKonst(def, 0).value, 0xFFFFFFFFu);
              // Bit 0 stands for x. The value alone is not enough: the channel must also be marked
              // as defined, unlike the thread-block literal, which holds 0 with no channel
              // defined.
              EXPECT_NE(DefinedChannels(def) & 1u, 0u);
            }),
            kCaseDone);
}

// The second swizzle entry chooses what the fence reads as its group value: channel 1, which
// InitBarrier fills with the masked group register, or channel 0, which it fills with -1. Channel
// 0 is expected for 1024 threads, for sharing mode 1, and when the group's store exceeds the
// limit; 40 threads at 33 each count as 64 x 33 = 2112, over 2048.
TEST_F(BarrierUavTest, GroupChannelByGroupShape) {
  struct Case {
    bool periphery;  // wavefront 64, else 0 as on Zentho
    uint32_t threads, ldsPerThread, sharing;
    uint32_t swizzle;
  } cases[] = {
      {false, 1024, 0, 0, Swz(0, 0, 2, 0)},
      {false, 512, 0, 0, Swz(0, 1, 2, 0)},
      {false, 64, 0, 1, Swz(0, 0, 2, 0)},
      // Without a wavefront size (Zentho's 0) the store size never counts.
      {false, 64, 1000, 0, Swz(0, 1, 2, 0)},
      // 40 threads take one wavefront of 64: 64 x 32 = 2048 fits, x 33 not.
      {true, 40, 32, 0, Swz(0, 1, 2, 0)},
      {true, 40, 33, 0, Swz(0, 0, 2, 0)},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(Run(IL_SHADER_VERTEX, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
                PeripheryTarget* t = UsePeriphery();
                if (!k.periphery) t->wavefront = 0;
                // Element 3 is the total thread count, elements 0 to 2 the size per dimension; the
                // barrier values test stores 64, 1, 1 and 64.
                cfg->threadGroupSize[3] = k.threads;
                cfg->ldsSizePerThread = k.ldsPerThread;
                cfg->ldsSharingMode = k.sharing;
                IRInst* f = CreateBarrierInst(-1, cfg, c);
                ExpectOperand(f, 1, Tmp(-1, k.swizzle), "barrier temporary");
              }),
              kCaseDone)
        << k.threads << " threads";
  }
}

// With a native barrier the fence stands alone: the temporary number passed in is not used and no
// constant register is allocated, so barrierKonstReg keeps its -1.
TEST_F(BarrierUavTest, NativeBarrierHasNoInputs) {
  ASSERT_EQ(Run(IL_SHADER_VERTEX, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
              UsePeriphery()->nativeBarrier = true;
              IRInst* f = CreateBarrierInst(0, cfg, c);
              EXPECT_EQ(OpOf(f), Op::IrFence);
              EXPECT_EQ(f->numInputs, 0);
              EXPECT_EQ(cfg->barrierKonstReg, -1);
            }),
            kCaseDone);
}

// Runs with and without a wavefront size because the lane mask is derived from it: 64 - 1 = 63,
// and 0 - 1 gives all bits set.
TEST_F(BarrierUavTest, BarrierValuesAndTheSharedThreadBlockLiteral) {
  for (bool periphery : {false, true}) {
    ASSERT_EQ(Run(IL_SHADER_VERTEX, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
                UsePeriphery()->wavefront = periphery ? 64 : 0;
                for (int ch = 0; ch < 3; ++ch) cfg->threadGroupSize[ch] = ch == 0 ? 64 : 1;
                cfg->threadGroupSize[3] = 64;
                // Remembers the block's length so that only instructions added after it are
                // examined.
                const size_t before = BlockInsts(cfg->entryBlock).size();
                const int b = InitBarrier(cfg, c);
                EXPECT_EQ(cfg->barrierTemp, b);
                EXPECT_TRUE(cfg->barrierSetUp);
                std::vector<IRInst*> all = BlockInsts(cfg->entryBlock);
                std::vector<IRInst*> got;
                for (size_t i = before; i < all.size(); ++i) {
                  // Other instructions may land in the block too, so only writes to the barrier
                  // temporary are kept, in block order. ExpectInsts then sees one write each for
                  // x, y and z.
                  if (all[i]->operands[0].regNum == b && all[i]->operands[0].regType == OpTables::kRegR) {
                    got.push_back(all[i]);
                  }
                }
                ASSERT_EQ(got.size(), 3u);
                IRInst* tb = cfg->maxThreadBlockLiteral;
                ASSERT_NE(tb, nullptr);
                const int32_t lit = tb->operands[0].regNum;
                // The lane mask: wavefront size - 1, all bits without one.
                ExpectInsts(got,
                            {{Op::IrMovFloat, Tmp(b, Mask(1, 0, 0, 0)), {Ints(-1)}},
                             {Op::IrAndInt, Tmp(b, Mask(0, 1, 0, 0)),
                              {Rg(OpTables::kRegT_BIDF, 0, kXXXX), Rg(OpTables::kRegK, lit, kXXXX)}},
                             {Op::IrAndInt, Tmp(b, Mask(0, 0, 1, 0)),
                              {Rg(OpTables::kRegI_TIDF, 0, kXXXX), Ints(periphery ? 63 : -1)}}},
                            "barrier values");
                // The literal: integer 0, nothing known of it.
                EXPECT_EQ(DefinedChannels(tb), 0u);
                EXPECT_NE(tb->flags & 0x8u, 0u);
                for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(GetKonst(tb, ch).value, 0u);
                // A second use shares it.
                IRInst* user = Inst(Op::IrAndInt);
                // The slot is the caller's choice; 7 lies well past the two inputs of the other
                // ands here. The literal made by InitBarrier must be reused, since a second one
                // would give this operand another register.
                SetMaxTBAsOperand(user, 7, cfg);
                EXPECT_EQ(cfg->maxThreadBlockLiteral, tb);
                ASSERT_NE(user->GetOperand(7), nullptr);
                EXPECT_EQ(user->GetOperand(7)->regNum, lit);
                EXPECT_EQ(user->GetOperand(7)->swizzle.Value(), kXXXX);
              }),
              kCaseDone);
  }
}

TEST_F(BarrierUavTest, LoadPairsExchangeTheirDestinations) {
  ASSERT_EQ(Run(IL_SHADER_VERTEX, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
              // A null list is accepted as well as an empty one, so callers need not check whether
              // any loads were collected.
              FixUavLoadFromDbToCb(nullptr);
              Vector<IRInst*>* pairs = Vector<IRInst*>::Create(IrArena());
              FixUavLoadFromDbToCb(pairs);
              EXPECT_EQ(pairs->Count(), 0u);
              VRegInfo* r[3] = {NewTemp(), NewTemp(), NewTemp()};
              const uint32_t masks[3] = {Mask(1, 1, 0, 0), Mask(0, 0, 1, 1), Mask(1, 0, 0, 0)};
              IRInst* load[3];
              for (int i = 0; i < 3; ++i) {
                load[i] = Inst(Op::IrLoad);
                load[i]->SetOperandWithVReg(0, r[i]);
                load[i]->operands[0].swizzle = SwizzleOrMaskInfo(masks[i]);
                // Setting the operand is followed by recording the load in the register's
                // definition list, which the exchange must keep in step with the operands.
                r[i]->BumpDefs(load[i]);
                pairs->Append(load[i]);
              }
              // The odd last entry has no partner and stays.
              FixUavLoadFromDbToCb(pairs);
              EXPECT_EQ(load[0]->operands[0].reg, r[1]);
              EXPECT_EQ(load[0]->operands[0].swizzle.Value(), masks[0]);
              EXPECT_EQ(load[1]->operands[0].reg, r[0]);
              EXPECT_EQ(load[1]->operands[0].swizzle.Value(), masks[0]);
              EXPECT_EQ(load[2]->operands[0].reg, r[2]);
              // The count must stay at 1: the old definition is replaced, not joined by the new
              // one. r[0] was written by load[0] and now has load[1] as its sole definition.
              ASSERT_EQ(r[0]->defs->Count(), 1u);
              ASSERT_EQ(r[1]->defs->Count(), 1u);
              EXPECT_EQ((*r[0]->defs)[0], load[1]);
              EXPECT_EQ((*r[1]->defs)[0], load[0]);
              EXPECT_EQ((*r[2]->defs)[0], load[2]);
            }),
            kCaseDone);
}

// The start is a record index times the stride, the index being 256 waves per `se` and 64 lanes
// per wave. For 1, 2, 3 and stride 4 that is (258 * 64 + 3) * 4 = 66060. The last case gives index
// 65535, and 65535 * 8 = 524280.
TEST_F(BarrierUavTest, ReturnBufferStartPosition) {
  struct Case {
    uint32_t se, wave, lane, stride;
  } cases[] = {{0, 0, 0, 16}, {1, 2, 3, 4}, {3, 255, 63, 8}};
  for (const Case& k : cases) {
    ASSERT_EQ(Run(IL_SHADER_VERTEX, {OpTok(IL_OP_NOP)}, [&](ILInstIterator&) {
                UsePeriphery();
                // Four records make 0 to 3 valid numbers, so the lookup of 4 at the end tests the
                // first one out of range.
                cfg->uavRecords = 4;
                const size_t before = BlockInsts(cfg->entryBlock).size();
                ComputeUavRtnBufStartPos(2, cfg, c);
                UavRecord* rec = UavRecordOf(cfg, 2);
                ASSERT_NE(rec->returnStride, nullptr);
                // The stride constant exists only after ComputeUavRtnBufStartPos has run, and its
                // value must be stored before the evaluator reads it.
                SetKonst(rec->returnStride, 0, Konst{kKonstInt, k.stride});
                std::vector<IRInst*> all = BlockInsts(cfg->entryBlock);
                // The register definitions the new registers got are not run.
                std::vector<IRInst*> got;
                for (size_t i = before; i < all.size(); ++i) {
                  if (OpOf(all[i]) != Op::IrLoadConst) got.push_back(all[i]);
                }
                ASSERT_EQ(got.size(), 4u);
                // Supplies results for the opcodes listed; returning false means the opcode is not
                // handled here. Inputs count from 1 because operand 0 is the destination. The lane
                // count is taken from the case. Plain 32-bit arithmetic can replace the 24-bit
                // operations because the values used here fit in 24 bits.
                IrEvaluator e(c, [&](const IRInst* i, int, const NumberRep* in, NumberRep& out) {
                  switch (OpOf(i)) {
                    case Op::IrMbcnt64: out.u = k.lane; return true;
                    case Op::IrMulAddUint24: out.u = in[1].u * in[2].u + in[3].u; return true;
                    case Op::IrMulUint24: out.u = in[1].u * in[2].u; return true;
                    default: return false;
                  }
                });
                // All four channels get the same value, so the result does not depend on which
                // channel the code reads.
                e.SetU(0, {k.se, k.se, k.se, k.se}, OpTables::kRegSE_ID);
                e.SetU(0, {k.wave, k.wave, k.wave, k.wave}, OpTables::kRegH_WID);
                e.Run(got);
                const uint32_t want = ((k.se * 256 + k.wave) * 64 + k.lane) * k.stride;
                EXPECT_EQ(e.Get(rec->returnStart, 1).u, want);
                // No UAV record: refused.
                EXPECT_EQ(UavRecordOf(cfg, 4), nullptr);
              }),
              kCaseDone);
  }
}

}  // namespace

namespace trt {
namespace {

// The expansion-program code that reads the thread-block literal.
class BarrierUavProgramTest : public ExpansionFixture {};

// Replaces the expansion of DIV with a single and. EXP_MAX_TB names no operand slot; the literal
// goes into the one after EXP_SRC0, operand 2. The second source of each DIV has no code in the
// program and is dropped. Two statements are needed to show that both expansions read the same
// literal.
TEST_F(BarrierUavProgramTest, ThreadBlockCodeFillsTheNextOperand) {
  UseProgram(IL_OP_DIV, {EXP_INST, Ir(Op::IrAndInt), EXP_DST0, EXP_SRC0, EXP_MAX_TB});
  ASSERT_EQ(RunPrograms(IL_SHADER_VERTEX, Stream({{OpTok(IL_OP_DIV), R(0), R(1), R(2)},
                                                 {OpTok(IL_OP_DIV), R(3), R(4), R(5)}})),
            kCaseDone);
  std::vector<IRInst*> ands;
  for (IRInst* i : Body()) {
    if (OpOf(i) == Op::IrAndInt) ands.push_back(i);
  }
  ASSERT_EQ(ands.size(), 2u);
  ASSERT_NE(cfg->maxThreadBlockLiteral, nullptr);
  for (IRInst* i : ands) {
    // The first statement reads r1 and the second r4, so the check also proves that each and kept
    // its own statement's source.
    ExpectOperand(i, 1, Tmp(i == ands[0] ? 1 : 4, kIdent), "source");
    ExpectOperand(i, 2, Rg(OpTables::kRegK, cfg->maxThreadBlockLiteral->operands[0].regNum, kXXXX), "literal");
  }
}

}  // namespace
}  // namespace trt
