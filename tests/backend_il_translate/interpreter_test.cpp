// The expansion-program interpreter on hand-made programs: completion by the
// expected operand count, the post list, the opcode substitutions, and the
// program stack of nested programs.
#include <csetjmp>

#include "backend/il/il_expansion_codes.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/opcode_setup.h"
#include "expansion_fixture.h"


namespace trt {
namespace {

constexpr uint32_t kVS = IL_SHADER_VERTEX;
constexpr uint32_t kMov = Ir(Op::IrMovFloat);

using InterpreterTest = ExpansionFixture;

TEST_F(InterpreterTest, EmptyProgramStillPlacesTheDestinationTranslation) {
  UseProgram(IL_OP_DIV, {});
  // A shifted destination: the result scaling follows the statement.
  ASSERT_EQ(RunPrograms(kVS, {OpTok(IL_OP_DIV), R(0) | kMod, Modes(1, 1, 1, 1) | Shift(1), R(1), R(2)}), kCaseDone);
  std::vector<IRInst*> body = All();
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(OpOf(body[0]), Op::IrMulFloat);
  EXPECT_EQ(body[0]->operands[0].regNum, 0);
}

TEST_F(InterpreterTest, IncompleteInstructionIsDropped) {
  // An add given only its destination and one source.
  UseProgram(IL_OP_DIV, {EXP_INST, Ir(Op::IrAddFloat), EXP_DST0, EXP_SRC0});
  ASSERT_EQ(RunPrograms(kVS, {OpTok(IL_OP_DIV), R(0), R(1), R(2)}), kCaseDone);
  EXPECT_TRUE(All().empty());
}

TEST_F(InterpreterTest, UnlistedCodeStopsTheProgram) {
  // Code 18 is no code of the vocabulary: the move after it never runs.
  UseProgram(IL_OP_DIV, {EXP_INST, kMov, EXP_DST0, EXP_SRC0, 18, EXP_INST, kMov, EXP_DST0, EXP_SRC1});
  ASSERT_EQ(RunPrograms(kVS, {OpTok(IL_OP_DIV), R(0), R(1), R(2)}), kCaseDone);
  ExpectInsts(All(), {{Op::IrMovFloat, Tmp(0, kAll), {Tmp(1)}}}, "stopped");
}

TEST_F(InterpreterTest, DestinationThroughATemporaryMovesAfterTheProgram) {
  UseProgram(IL_OP_DIV, {EXP_INST, kMov, EXP_DST0_TEMP, EXP_SRC0, EXP_INST, kMov, EXP_TEMP0, EXP_SRC1});
  ASSERT_EQ(RunPrograms(kVS, {OpTok(IL_OP_DIV), R(0) | kMod, Modes(1, 1, 0, 0), R(1), R(2)}), kCaseDone);
  std::vector<IRInst*> body = All();
  ASSERT_EQ(body.size(), 3u);
  const int32_t t = body[0]->operands[0].regNum;
  EXPECT_LT(t, 0);
  EXPECT_EQ(body[0]->operands[0].swizzle.Value(), kAll);
  EXPECT_LT(body[1]->operands[0].regNum, 0) << "t0";
  // The final move comes after every instruction of the program.
  ExpectInsts({body[2]}, {{Op::IrMovFloat, Tmp(0, Mask(1, 1, 0, 0)), {Tmp(t)}}}, "final move");
}

TEST_F(InterpreterTest, ProjectedTexldTurnsEveryInstructionIntoTheProjectedFetch) {
  // A TEXLD whose coordinate is divided by w, on a target whose fetch
  // divides itself: whatever the program names, its instructions are the
  // projected fetch, for this statement only.
  makeTarget = MakeProjTexldTarget;
  UseProgram(IL_OP_TEXLD, {EXP_INST, kMov, EXP_DST0, EXP_SRC0, EXP_INST, Ir(Op::IrFetchTextureMap), EXP_TEMP0,
                           EXP_SRC0});
  const std::vector<uint32_t> projected = {OpTok(IL_OP_TEXLD, 1), R(0), R(1) | kMod, kXYZW | DivComp(3)};
  const std::vector<uint32_t> plain = {OpTok(IL_OP_TEXLD, 1), R(2), R(1)};
  std::vector<uint32_t> stream = projected;
  stream.insert(stream.end(), plain.begin(), plain.end());
  ASSERT_EQ(RunPrograms(IL_SHADER_PIXEL, stream), kCaseDone);
  std::vector<IRInst*> body = All();
  ASSERT_EQ(body.size(), 4u);
  EXPECT_EQ(OpOf(body[0]), Op::IrFetchTextureMapProj);
  EXPECT_EQ(OpOf(body[1]), Op::IrFetchTextureMapProj);
  // No divide was built for the coordinate: r1 is read as it stands.
  ExpectOperand(body[0], 1, Tmp(1, kIdent), "projected coordinate");
  EXPECT_EQ(OpOf(body[2]), Op::IrMovFloat);
  EXPECT_EQ(OpOf(body[3]), Op::IrFetchTextureMap);
}

TEST_F(InterpreterTest, IEEEVariantsUnderANonZeroControlField) {
  makeTarget = MakeIEEETarget;
  const uint32_t mul = Ir(Op::IrMulFloat);
  UseProgram(IL_OP_DIV, {EXP_INST, mul, EXP_DST0, EXP_SRC0, EXP_SRC1, EXP_INST, Ir(Op::IrMulAddFloat), EXP_DST0,
                         EXP_SRC0, EXP_SRC1, EXP_SRC1});
  UseProgram(IL_OP_NRM, {EXP_INST, mul, EXP_DST0, EXP_SRC0, EXP_SRC0});
  struct Case {
    uint32_t op, control;
    std::vector<Op> want;
  } cases[] = {
      {IL_OP_DIV, 1, {Op::IrMulIEEE, Op::IrMulAddIEEE}},
      {IL_OP_DIV, 0, {Op::IrMulFloat, Op::IrMulAddFloat}},
      {IL_OP_NRM, 1, {Op::IrMulFloat}},
  };
  for (const Case& k : cases) {
    std::vector<uint32_t> stmt = {OpTok(k.op, k.control), R(0), R(1)};
    if (k.op == IL_OP_DIV) stmt.push_back(R(2));
    ASSERT_EQ(RunPrograms(kVS, stmt), kCaseDone);
    std::vector<IRInst*> body = All();
    ASSERT_EQ(body.size(), k.want.size());
    for (size_t i = 0; i < body.size(); ++i) EXPECT_EQ(OpOf(body[i]), k.want[i]) << k.op << " " << k.control;
  }
}

TEST_F(InterpreterTest, OneInstructionMultiplyTakesTheIEEEFormOnAnIEEETarget) {
  makeTarget = MakeIEEETarget;
  ASSERT_EQ(RunPrograms(kVS, {OpTok(IL_OP_MUL, 1), R(0), R(1), R(2)}), kCaseDone);
  std::vector<IRInst*> body = All();
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(OpOf(body[0]), Op::IrMulIEEE);
}

// The expected operand count by operation kind, as a hand transcription of
// the table; every opcode with a descriptor is checked on an instruction its
// own setup built.
int ExpectedByTable(const OpcodeInfo* info, int n) {
  int base;
  switch (info->opKind) {
    case 22: case 29: case 30: case 55: base = 0; break;
    case 4: case 7: case 8: case 12: case 49: case 54: case 56: case 64: base = 1; break;
    case 11: case 13: case 19: case 26: case 39: case 40: case 41: case 43: case 48: case 51: case 52: case 53:
    case 57: case 58: case 61:
      base = 2;
      break;
    case 16: case 36: case 59: case 60: case 62: base = 3; break;
    case 17: base = 8; break;
    case 23: case 24: case 28: case 50: case 63: base = n; break;
    case 14: base = n - 1; break;
    case 42: base = n == 1 ? 1 : 2; break;
    case 6: case 15: case 18: case 20: case 21: case 25: case 27: case 38:
      base = (info->opcode == 330 || info->opcode == 331) ? 0 : 1;
      break;
    case 37:
      switch (info->opcode) {
        case Op::IrGather4_O: case Op::IrGather4_C_O: case Op::IrGather4_O_EXT: case Op::IrGather4_C_O_EXT:
        case Op::IrSampleCLTarn: case Op::IrSampleCBTarn:
          base = 2;
          break;
        case Op::IrGetSampleInfo: case Op::IrGetSampleInfoExt: base = 0; break;
        default: base = 1;
      }
      break;
    default:
      return n;  // final: no extra
  }
  int extra = 0;
  if ((info->fetchFlags & 0x50u) != 0) {
    extra = 1;
  } else if ((info->fetchFlags & 0x20u) != 0) {
    extra = 2;
  }
  const int sum = base + extra;
  return sum < 0 ? n : sum;
}

TEST_F(InterpreterTest, ExpectedOperandCountByKind) {
  ASSERT_EQ(RunPrograms(kVS, {}), kCaseDone);
  static int checked;
  static bool kinds[70];
  static int op;
  checked = 0;
  for (bool& k : kinds) k = false;
  if (setjmp(*c->jumpBuffer) != 0) {
    ADD_FAILURE() << "the compile failed at opcode " << op;
    return;
  }
  for (op = 1; op < OpTables::kNumOps; ++op) {
    OpcodeInfo* info = c->opcodeTable != nullptr ? c->opcodeTable[op] : nullptr;
    if (info == nullptr || info->opcode != static_cast<uint32_t>(op)) continue;
    IRInst* inst = new (c->MakeAp(Compiler::kIRArena)) IRInst(static_cast<Op>(op), c);
    EXPECT_EQ(il2ir::ExpExpectedOperands(inst), ExpectedByTable(info, inst->numInputs))
        << "opcode " << op << " kind " << info->opKind << " inputs " << inst->numInputs;
    if (info->opKind < 70) kinds[info->opKind] = true;
    ++checked;
  }
  EXPECT_GT(checked, 300);
  // Every row of the table is reached by some opcode.
  for (int k : {22, 4, 11, 16, 17, 23, 14, 6, 37, 5}) EXPECT_TRUE(kinds[k]) << "kind " << k;
}

// A nested program returns to the code after its call: the move after the
// first-bit code runs once the generated program ends.
TEST_F(InterpreterTest, FirstBitRunsItsProgramAndReturns) {
  UseProgram(IL_OP_DIV, {EXP_FIRSTBIT, EXP_INST, kMov, EXP_DST0, EXP_SRC1});
  struct Case {
    uint32_t field;
    Op op;
  } cases[] = {{0, Op::IrFirstbitLowInt}, {1, Op::IrFirstbitHighUint}, {2, Op::IrFirstbitHighInt}};
  for (const Case& k : cases) {
    ASSERT_EQ(RunPrograms(kVS, {OpTok(IL_OP_DIV, k.field), R(0), R(1), R(2)}), kCaseDone);
    ExpectInsts(All(), {{k.op, Tmp(0, kAll), {Tmp(1)}}, {Op::IrMovFloat, Tmp(0, kAll), {Tmp(2)}}},
                "field " + std::to_string(k.field));
  }
  EXPECT_EQ(RunPrograms(kVS, {OpTok(IL_OP_DIV, 3), R(0), R(1), R(2)}), kResultUnsupportedOperand);
}

TEST_F(InterpreterTest, PushAndGoSuspendsTheCallingProgram) {
  ASSERT_EQ(RunPrograms(kVS, {}), kCaseDone);
  const uint32_t caller[] = {EXP_BEGIN, EXP_CALL_NRM, EXP_END};
  const uint32_t callee[] = {EXP_BEGIN, EXP_END};
  stack<EXP_DIR*>* programs = stack<EXP_DIR*>::Create(c->MakeAp(Compiler::kIRArena));
  int position = 1;
  Block* b = cfg->exitBlock;
  EXPECT_EQ(cfg->PushAndGo(caller, position, b, callee, programs), callee);
  EXPECT_EQ(position, -1);
  ASSERT_EQ(programs->Count(), 1u);
  EXPECT_EQ(programs->Top()->program, caller);
  EXPECT_EQ(programs->Top()->position, 1);
  EXPECT_EQ(programs->Top()->block, b);
}

}  // namespace
}  // namespace trt
