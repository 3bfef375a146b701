// Destination operand translation: the result modifiers that become
// instructions after the translated one, the writes to memory files and
// addressed outputs, and the refusals of forms that would lose a result.
#include "backend/il/il_inst_fields.h"
#include "tests/backend_il_translate/translate_fixture.h"

namespace trt {
namespace {

constexpr uint32_t kR = OpTables::kRegR;

class DstOperandTest : public TranslateTest {
 protected:
  // op dst, r1, r2 in a shader of this type; the destination prepared.
  // kind >= 0 sets the CFG's shader kind directly (geometry and hull
  // streams cannot be read here). The token and the modifier afterwards go
  // to dstOut.
  int Prepare(uint32_t shaderType, uint32_t op, const std::vector<uint32_t>& dstTokens, uint32_t* dstOut,
              int kind = -1, std::function<void()> before = nullptr) {
    std::vector<uint32_t> stmt = {OpTok(op)};
    stmt.insert(stmt.end(), dstTokens.begin(), dstTokens.end());
    stmt.push_back(R(1));
    if (op != IL_OP_FTOI && op != IL_OP_MOV) stmt.push_back(R(2));
    return Run(shaderType, stmt, [&](ILInstIterator& it) {
      if (kind >= 0) cfg->shaderKind = kind;
      if (before) before();
      IL_Dst* d = Dst(it);
      cfg->ExpandDstModifiers(&list, Opcode(it), d, nullptr, 0);
      dstOut[0] = d->token;
      dstOut[1] = (&d->token)[1];
    });
  }
};

TEST_F(DstOperandTest, ResultModifiersFollowTheInstruction) {
  struct Case {
    const char* name;
    uint32_t op;
    std::vector<uint32_t> dst;
    std::vector<Want> want;
    uint32_t token;     // the destination token afterwards
    uint32_t modifier;  // and its modifier
  };
  const uint32_t t1 = Temp(-1) | kMod;
  const std::vector<Case> cases = {
      {"mul r0.x_x2", IL_OP_MUL, {R(0) | kMod, Modes(1, 0, 0, 0) | Shift(1)},
       {{OpTables::IrMulFloat, Rg(kR, 0, Mask(1, 0, 0, 0)), {Tmp(-1), Float(2)}}}, t1, Modes(1, 1, 1, 1) | Shift(1)},
      {"mul r0_d8", IL_OP_MUL, {R(0) | kMod, Modes(1, 1, 1, 1) | Shift(6)},
       {{OpTables::IrMulFloat, Rg(kR, 0, kAll), {Tmp(-1), Float(0.125f)}}}, t1, Modes(1, 1, 1, 1) | Shift(6)},
      {"mov r0.xy01", IL_OP_MOV, {R(0) | kMod, Modes(1, 1, 2, 3)},
       {{OpTables::IrMovFloat, Tmp(-1, Mask(0, 0, 1, 0)), {Float(0)}},
        {OpTables::IrMovFloat, Tmp(-1, Mask(0, 0, 0, 1)), {Float(1)}},
        {OpTables::IrMovFloat, Rg(kR, 0, kAll), {Tmp(-1)}}},
       t1, Modes(1, 1, 1, 1)},
      // The written channels of the final copy are the ones written at all.
      {"mov r0._0_1", IL_OP_MOV, {R(0) | kMod, Modes(0, 2, 0, 3)},
       {{OpTables::IrMovFloat, Tmp(-1, Mask(0, 1, 0, 0)), {Float(0)}},
        {OpTables::IrMovFloat, Tmp(-1, Mask(0, 0, 0, 1)), {Float(1)}},
        {OpTables::IrMovFloat, Rg(kR, 0, Mask(0, 1, 0, 1)), {Tmp(-1)}}},
       t1, Modes(1, 1, 1, 1)},
      // Saturate alone stays for the translated instruction.
      {"add_sat r0", IL_OP_ADD, {R(0) | kMod, Modes(1, 1, 1, 1) | kSat}, {}, R(0) | kMod, Modes(1, 1, 1, 1) | kSat},
      {"add_sat r0_x2", IL_OP_ADD, {R(0) | kMod, Modes(1, 1, 1, 1) | kSat | Shift(1)},
       {{OpTables::IrMulFloat, Rg(kR, 0, kAll), {Tmp(-1), Float(2)}, true}}, t1, Modes(1, 1, 1, 1) | Shift(1)},
      {"ftoi_sat r0", IL_OP_FTOI, {R(0) | kMod, Modes(1, 1, 1, 1) | kSat},
       {{OpTables::IrMovFloat, Rg(kR, 0, kAll), {Tmp(-1)}, true}}, t1, Modes(1, 1, 1, 1)},
      {"plain r0", IL_OP_ADD, {R(0)}, {}, R(0), 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t out[2] = {};
    ASSERT_EQ(Prepare(1, k.op, k.dst, out), kCaseDone);
    ExpectInsts(Insts(list), k.want, k.name);
    EXPECT_EQ(out[0], k.token);
    if ((k.dst[0] & kMod) != 0) {
      EXPECT_EQ(out[1], k.modifier);
    }
  }
}

TEST_F(DstOperandTest, MemoryFileWritesBecomeStores) {
  struct Case {
    const char* name;
    std::vector<uint32_t> dst;
    std::vector<Want> want;
    bool root;
  };
  constexpr uint32_t kG = OpTables::kRegG;
  constexpr uint32_t kSMB = OpTables::kRegSMB;
  const std::vector<Case> cases = {
      // The global file is addressed in bytes.
      {"g[3]", {Reg(IL_REGTYPE_GLOBAL, 0) | kImm, 3},
       {{OpTables::IrScratchStore, Rg(kG, 0, kAll), {Tmp(-1), Ints(12)}}}, true},
      {"x2[5].xy", {Reg(IL_REGTYPE_ITEMP, 2) | kMod | kImm, Modes(1, 1, 0, 0), 5},
       {{OpTables::IrScratchStore, Rg(kSMB, 2, Mask(1, 1, 0, 0)), {Tmp(-1), Ints(5)}}}, false},
      {"x1 without element", {Reg(IL_REGTYPE_ITEMP, 1)},
       {{OpTables::IrScratchStore, Rg(kSMB, 1, kAll), {Tmp(-1), Ints(0)}}}, false},
      // The index register's modifier gives the broadcast it is read with.
      {"g[r3.z + 2]", {Reg(IL_REGTYPE_GLOBAL, 0) | kRel2 | kImm, R(3) | kMod, Sel(2, 2, 2, 2), 2},
       {{OpTables::IrLshlInt, Tmp(-2, kAll), {Rg(kR, 3, kZZZZ), Ints(2)}},
        {OpTables::IrAddInt, Tmp(-3, Mask(0, 0, 1, 0)), {Tmp(-2, kZZZZ), Ints(8)}},
        {OpTables::IrScratchStore, Rg(kG, 0, kAll), {Tmp(-1), Tmp(-3, kZZZZ), Rg(kG, 0)}}},
       true},
      // An index operand without a modifier token: the immediate is the
      // token right after it.
      {"x0[r3 + 4]", {Reg(IL_REGTYPE_ITEMP, 0) | kRel2 | kImm, R(3), 4},
       {{OpTables::IrAddInt, Tmp(-2, Mask(1, 0, 0, 0)), {Rg(kR, 3, kXXXX), Ints(4)}},
        {OpTables::IrScratchStore, Rg(kSMB, 0, kAll), {Tmp(-1), Tmp(-2, kIdent), Rg(kSMB, 0)}}},
       false},
      // Saturate with nothing before it stays for the translated
      // instruction, whose temporary is stored.
      {"x0[1]_sat", {Reg(IL_REGTYPE_ITEMP, 0) | kMod | kImm, Modes(1, 1, 1, 1) | kSat, 1},
       {{OpTables::IrScratchStore, Rg(kSMB, 0, kAll), {Tmp(-1), Ints(1)}}}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t out[2] = {};
    ASSERT_EQ(Prepare(1, IL_OP_ADD, k.dst, out), kCaseDone);
    const std::vector<IRInst*> got = Insts(list);
    ExpectInsts(got, k.want, k.name);
    ASSERT_FALSE(got.empty());
    IRInst* store = got.back();
    EXPECT_EQ((store->flags & kInstRoot) != 0, k.root);
    EXPECT_EQ(ilfmt::RegType(out[0]), static_cast<uint32_t>(IL_REGTYPE_TEMP));
    EXPECT_EQ(static_cast<int16_t>(out[0] & 0xFFFF), -1) << "the instruction writes the stored temporary";
  }
}

TEST_F(DstOperandTest, VertexOutputIndexedByARegister) {
  struct Case {
    const char* name;
    std::vector<uint32_t> dst;
    Want copy;
  };
  const std::vector<Case> cases = {
      {"o[r1.x + 2]", {Reg(IL_REGTYPE_OUTPUT, 0) | kRel2 | kImm, R(1) | kMod, Sel(0, 0, 0, 0), 2},
       {OpTables::IrAddInt, Tmp(-1, kAll), {Rg(kR, 1, kXXXX), Ints(2)}}},
      {"o[r1.y]", {Reg(IL_REGTYPE_OUTPUT, 0) | kRel2, R(1) | kMod, Sel(1, 1, 1, 1)},
       {OpTables::IrMovFloat, Tmp(-1, kAll), {Rg(kR, 1, kYYYY)}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t out[2] = {};
    ASSERT_EQ(Prepare(0, IL_OP_ADD, k.dst, out), kCaseDone);
    EXPECT_EQ(cfg->rangeFlags & 0x20u, 0x20u);
    const std::vector<IRInst*> got = Insts(list);
    ExpectInsts(got,
                {k.copy,
                 {OpTables::IrProjection, Rg(OpTables::kRegTBI, 1, kAll), {Tmp(-1, kXXXX)}},
                 {OpTables::IrMovFloat, Rg(OpTables::kRegORI, 0, kAll),
                  {Rg(OpTables::kRegPIVO, 0), Res(OpTables::kRegTBI, 1)}}},
                k.name);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(IsIndexLoad(got[1]));
    EXPECT_EQ(got[2]->operands[2].reg, got[1]->operands[0].reg) << "the index set is the move's resource";
    EXPECT_EQ(out[0], Reg(IL_REGTYPE_OUTPUT, 0) | (k.dst[0] & 0xFF000000u)) << "the instruction writes the output";
  }
}

TEST_F(DstOperandTest, GeometryOutputIsARingExport) {
  struct Case {
    const char* name;
    uint32_t reg;
    uint32_t semantic;  // each channel's semantic word
  };
  const std::vector<Case> cases = {
      {"o0, the position output", 0, 0},
      {"o1", 1, 0x00060000u},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t out[2] = {};
    ASSERT_EQ(Prepare(0, IL_OP_ADD, {Reg(IL_REGTYPE_OUTPUT, k.reg) | kMod, Modes(1, 1, 0, 1)}, out, 2,
                      [&] { cfg->vregTable->positionOutput = 0; }),
              kCaseDone);
    const std::vector<IRInst*> got = Insts(list);
    ExpectInsts(got, {{OpTables::IrExportRing, Rg(OpTables::kRegMEM, 0, Mask(1, 1, 0, 1)), {Tmp(-1)}}}, k.name);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(ExportRegisterType(got[0]), static_cast<uint32_t>(OpTables::kRegPIVO));
    EXPECT_EQ(ExportRegisterNumber(got[0]), static_cast<int32_t>(k.reg));
    for (int c = 0; c < 4; ++c) EXPECT_EQ(got[0]->kindData[c], k.semantic) << "channel " << c;
    EXPECT_EQ(out[0], Temp(-1) | kMod);
  }
}

TEST_F(DstOperandTest, HullOutputIsWrittenToLocalMemoryInPairs) {
  uint32_t out[2] = {};
  VRegInfo* base = nullptr;
  ASSERT_EQ(Prepare(0, IL_OP_ADD, {Reg(IL_REGTYPE_OUTPUT, 2) | kMod, Modes(1, 0, 1, 1)}, out, 4,
                    [&] {
                      // What the hull base registers give.
                      base = NewTemp();
                      cfg->patchConstBase = base;
                    }),
            kCaseDone);
  const int32_t b = base->GetEffectiveName();  // -1
  const std::vector<IRInst*> got = Insts(list);
  constexpr uint32_t kX = Mask(1, 0, 0, 0);
  // t = 2 * 16 bytes, u = t + base, the pair x z at u + 0, w alone at u + 12;
  // the value is temporary -4.
  ExpectInsts(got,
              {{OpTables::IrMovFloat, Tmp(-2, kX), {Ints(32)}},
               {OpTables::IrAddInt, Tmp(-3, kX), {Tmp(-2, kXXXX), Tmp(b, kXXXX)}},
               {OpTables::IrAddInt, Tmp(-5, kX), {Tmp(-3, kXXXX), Ints(0)}},
               {OpTables::IrLDSWriteRel, Rg(OpTables::kRegLDS, 0, kAll), {Tmp(-5, kXXXX), Tmp(-4, kXXXX), Tmp(-4, kZZZZ)}},
               {OpTables::IrAddInt, Tmp(-6, kX), {Tmp(-3, kXXXX), Ints(12)}},
               {OpTables::IrLDSWrite, Rg(OpTables::kRegLDS, 0, kAll), {Tmp(-6, kXXXX), Tmp(-4, kWWWW)}}},
              "hull o2.x_zw");
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(LdsWriteDistance(got[3]), 2u);
  EXPECT_EQ(out[0], Temp(-4) | kMod);
}

TEST_F(DstOperandTest, RefusesFormsThatWouldLoseTheResult) {
  struct Case {
    const char* name;
    uint32_t op;
    std::vector<uint32_t> dst;
    int kind;
  };
  const std::vector<Case> cases = {
      {"shift 7", IL_OP_MUL, {R(0) | kMod, Modes(1, 1, 1, 1) | Shift(7)}, -1},
      {"shift 15", IL_OP_MUL, {R(0) | kMod, Modes(1, 1, 1, 1) | Shift(15)}, -1},
      // Memory files are reached by an element address only.
      {"x0[a0.x]", IL_OP_ADD, {Reg(IL_REGTYPE_ITEMP, 0) | kRel1, A0(0)}, -1},
      {"g[a0.x]", IL_OP_ADD, {Reg(IL_REGTYPE_GLOBAL, 0) | kRel1, A0(0)}, -1},
      {"p0 in relative mode 3", IL_OP_ADD, {Reg(IL_REGTYPE_PERSIST, 0) | (3u << 24), A0(0)}, -1},
      // A modifier's instructions and a store or export of the same write:
      // the store would take the register before the modifier.
      {"g[3]_x2", IL_OP_MUL, {Reg(IL_REGTYPE_GLOBAL, 0) | kMod | kImm, Modes(1, 1, 1, 1) | Shift(1), 3}, -1},
      {"x0[1].x01_", IL_OP_ADD, {Reg(IL_REGTYPE_ITEMP, 0) | kMod | kImm, Modes(1, 2, 3, 0), 1}, -1},
      {"ftoi_sat x0[1]", IL_OP_FTOI, {Reg(IL_REGTYPE_ITEMP, 0) | kMod | kImm, Modes(1, 1, 1, 1) | kSat, 1}, -1},
      {"geometry o1_x2", IL_OP_MUL, {Reg(IL_REGTYPE_OUTPUT, 1) | kMod, Modes(1, 1, 1, 1) | Shift(1)}, 2},
      {"hull o1.xy01", IL_OP_ADD, {Reg(IL_REGTYPE_OUTPUT, 1) | kMod, Modes(1, 1, 2, 3)}, 4},
      {"vertex o[r1.x]_x2", IL_OP_MUL,
       {Reg(IL_REGTYPE_OUTPUT, 0) | kMod | kRel2, Modes(1, 1, 1, 1) | Shift(1), R(1) | kMod, Sel(0, 0, 0, 0)}, 0},
      // Only memory files and outputs have register-relative writes.
      {"r[r1.x]", IL_OP_ADD, {R(0) | kRel2, R(1) | kMod, Sel(0, 0, 0, 0)}, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t out[2] = {};
    EXPECT_EQ(Prepare(k.kind == 0 ? 0 : 1, k.op, k.dst, out, k.kind), kResultUnsupportedOperand);
  }
}

}  // namespace
}  // namespace trt
