// The system-value registers, made through the register table: the IR their
// constructors put in the entry block is run by a small evaluator over given
// physical-register contents, so that the values they compute are checked
// rather than the instruction shapes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>

#include "backend/ir/konst.h"
#include "tests/backend_cfg/capable_target.h"

namespace {

namespace O = OpTables;
using cfgtest::CfgFixture;
using cfgtest::WithCapableTarget;
using Value = std::array<uint32_t, 4>;

uint32_t Bits(float f) { return cfgtest::F(f).value; }
float Float(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

constexpr int kThreadInfoRegister = 5;

struct SystemValueTest : WithCapableTarget<CfgFixture> {
  void SetUp() override {
    WithCapableTarget<CfgFixture>::SetUp();
    Shader(3);
  }
  // The register of type t and number n, made on first request.
  VRegInfo* Get(O::RegType t, int n = 0) {
    VRegInfo* r = nullptr;
    auto res = Run([&] { r = table()->FindOrCreate(t, n, 0); });
    EXPECT_FALSE(res.jumped) << "code " << res.code;
    return r;
  }
  void Group(uint32_t x, uint32_t y, uint32_t z) {
    cfg->threadGroupSize[0] = x;
    cfg->threadGroupSize[1] = y;
    cfg->threadGroupSize[2] = z;
    cfg->threadGroupSize[3] = x * y * z;
  }

  // ---- the evaluator ----
  // Runs the entry block once with the given physical registers and the
  // value the thread-group buffer holds; answers every register written.
  std::map<const VRegInfo*, Value> Evaluate(const std::map<int, Value>& physical, Value buffer = {}) {
    std::map<const VRegInfo*, Value> regs;
    auto read = [&](const IRInst* i, int k, int c) -> uint32_t {
      const IRInst::Operand* op = i->GetOperand(k);
      const int s = op->swizzle[c];
      if (s > 3) return 0;
      const VRegInfo* r = op->reg;
      EXPECT_NE(r, nullptr) << "instruction " << i->id << " source " << k;
      if (r == nullptr) return 0;
      if (r->type == O::kRegK) {
        const IRInst* load = (*r->defs)[0];
        return GetKonst(load, s).value;
      }
      EXPECT_TRUE(regs.count(r)) << "instruction " << i->id << " reads a register not yet written";
      return regs[r][s];
    };
    for (IRInst* i : Insts(entry)) {
      const O::Op op = static_cast<O::Op>(i->opInfo->opcode);
      if (op == O::IrLoadConst) continue;
      Value out{};
      for (int c = 0; c < 4; ++c) {
        auto a = [&] { return read(i, 1, c); };
        auto b = [&] { return read(i, 2, c); };
        auto neg = [&](int k, uint32_t v) { return (i->GetOperand(k)->flags & kOperandNegate) ? v ^ 0x80000000u : v; };
        switch (op) {
          case O::IrLoadTemp: {
            auto it = physical.find(i->operands[0].reg->number);
            EXPECT_NE(it, physical.end()) << "physical register " << i->operands[0].reg->number;
            out[c] = it != physical.end() ? it->second[c] : 0;
            break;
          }
          case O::IrMov:
          case O::IrMovFloat: out[c] = a(); break;
          case O::IrAddFloat: out[c] = Bits(Float(neg(1, a())) + Float(neg(2, b()))); break;
          case O::IrAddInt: out[c] = a() + b(); break;
          case O::IrMulLowUInt: out[c] = a() * b(); break;
          case O::IrUDivPreVn:
          case O::IrDivUInt: out[c] = b() != 0 ? a() / b() : 0xDEADu; break;
          case O::IrUModPreVn:
          case O::IrModUInt: out[c] = b() != 0 ? a() % b() : 0xDEADu; break;
          case O::IrLdBuffer: out[c] = buffer[c]; break;
          // The steps of the unsigned division expansion.
          case O::IrRecipUInt: {
            const uint32_t d = a();
            const uint64_t q = d == 0 ? 0xFFFFFFFFu : (uint64_t{1} << 32) / d;
            out[c] = q > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(q);
            break;
          }
          case O::IrMulHiUInt: out[c] = static_cast<uint32_t>((uint64_t{a()} * b()) >> 32); break;
          case O::IrSubInt: out[c] = a() - b(); break;
          case O::IrAndInt: out[c] = a() & b(); break;
          case O::IrSetGEUint: out[c] = a() >= b() ? 0xFFFFFFFFu : 0; break;
          case O::IrCndEInt: out[c] = a() == 0 ? b() : read(i, 3, c); break;
          default: ADD_FAILURE() << "unexpected opcode " << op; break;
        }
      }
      VRegInfo* dst = i->operands[0].reg;
      Value& v = regs[dst];
      for (int c = 0; c < 4; ++c) {
        if (i->operands[0].swizzle[c] == 0) v[c] = out[c];
      }
    }
    return regs;
  }
  // How many instructions of the entry block have one of the opcodes.
  int Count(std::initializer_list<O::Op> ops) {
    int n = 0;
    for (IRInst* i : Insts(entry)) {
      for (O::Op op : ops) n += i->opInfo->opcode == static_cast<uint32_t>(op) ? 1 : 0;
    }
    return n;
  }
  int Divides() { return Count({O::IrUDivPreVn, O::IrUModPreVn, O::IrDivUInt, O::IrModUInt}); }
};

TEST_F(SystemValueTest, CopiedValuesReadTheirPhysicalRegister) {
  cfgtest::CapableTarget* t = Capable();
  t->prim = {2, SwizzleOrMaskInfo(1, 1, 1, 1)};
  t->instance = {2, SwizzleOrMaskInfo(0, 0, 0, 0)};
  t->cpid = {6, SwizzleOrMaskInfo(3, 2, 1, 0)};
  VRegInfo* si3 = Get(O::kRegSI, 3);
  VRegInfo* si0 = Get(O::kRegSI, 0);
  VRegInfo* quad = Get(O::kRegQUAD, 4);
  VRegInfo* stream = Get(O::kRegSINST);
  VRegInfo* prim = Get(O::kRegPRIM);
  VRegInfo* instance = Get(O::kRegGS_INSTANCE_ID);
  VRegInfo* cpid = Get(O::kRegOCP_ID);
  ASSERT_NE(cpid, nullptr);
  // Physical 2 holds two values and is loaded once; 0, 1, 3, 4 and 6 once each.
  EXPECT_EQ(Count({O::IrLoadTemp}), 6);

  const auto regs = Evaluate({{0, {1, 2, 3, 4}},
                              {1, {11, 12, 13, 14}},
                              {2, {21, 22, 23, 24}},
                              {3, {31, 32, 33, 34}},
                              {4, {41, 42, 43, 44}},
                              {6, {61, 62, 63, 64}}});
  EXPECT_EQ(regs.at(si3), (Value{31, 32, 33, 34}));
  EXPECT_EQ(regs.at(si0), (Value{1, 2, 3, 4}));
  EXPECT_EQ(regs.at(quad), (Value{41, 42, 43, 44}));
  EXPECT_EQ(regs.at(stream), (Value{11, 12, 13, 14}));
  EXPECT_EQ(regs.at(prim), (Value{22, 22, 22, 22}));
  EXPECT_EQ(regs.at(instance), (Value{21, 21, 21, 21}));
  EXPECT_EQ(regs.at(cpid), (Value{64, 63, 62, 61}));
  // Each register has its one copy as definition.
  EXPECT_EQ(si3->defs->Count(), 1u);
  EXPECT_EQ(Get(O::kRegSI, 3), si3);  // made once
  EXPECT_EQ(Count({O::IrLoadTemp}), 6);
}

TEST_F(SystemValueTest, DomainLocationCompletesTheThirdCoordinate) {
  Capable()->domain = {4, SwizzleOrMaskInfo(kIdentitySwizzle)};
  VRegInfo* d = Get(O::kRegDOMAIN);
  ASSERT_NE(d, nullptr);
  const auto regs = Evaluate({{4, {Bits(0.25f), Bits(0.5f), Bits(9.0f), Bits(7.0f)}}});
  EXPECT_EQ(regs.at(d), (Value{Bits(0.25f), Bits(0.5f), Bits(0.25f), Bits(7.0f)}));
  EXPECT_EQ(d->defs->Count(), 3u);
}

TEST_F(SystemValueTest, StandardIndexOutsideTheAvailableRegistersFails) {
  const int n = static_cast<int>(cfg->availablePhysicals->bitCount);
  VRegInfo* last = Get(O::kRegSI, n - 1);
  ASSERT_NE(last, nullptr);
  EXPECT_FALSE(cfg->availablePhysicals->Test(static_cast<uint64_t>(n - 1)));  // reserved by its Physical

  for (int bad : {n, -1, 1 << 20}) {
    SCOPED_TRACE(bad);
    NewShader(3);
    const IRInst* const* loadsBefore = cfg->physicalLoads;
    compiler->retry.retryRequested = 1;
    auto r = Run([&] { table()->FindOrCreate(O::kRegSI, bad, 0); });
    EXPECT_TRUE(r.jumped);
    EXPECT_EQ(r.code, kResultRegisterAllocation);
    EXPECT_EQ(compiler->retry.retryRequested, 0);
    EXPECT_EQ(cfg->physicalLoads, loadsBefore);
    for (uint64_t b = 0; b < cfg->availablePhysicals->bitCount; ++b) EXPECT_TRUE(cfg->availablePhysicals->Test(b)) << b;
    EXPECT_EQ(Count({O::IrLoadTemp}), 0);
  }
}

TEST_F(SystemValueTest, ZenthoPlacesPrimitiveValuesInRegisterZeroAndHasNoThreadIds) {
  HwLimits* zentho = compiler->target;
  using Query = int (HwLimits::*)(SwizzleOrMaskInfo&, Compiler*);
  for (Query q : {&HwLimits::GetPrimIDLocation, &HwLimits::GetInstanceIDLocation, &HwLimits::GetDomainPointLocation,
                  &HwLimits::GetOutputCPIDLocation}) {
    SwizzleOrMaskInfo s(2, 3, 0, 1);
    EXPECT_EQ((zentho->*q)(s, compiler), 0);
    EXPECT_EQ(s, SwizzleOrMaskInfo(2, 3, 0, 1));
  }
  for (O::RegType t : {O::kRegI_TID, O::kRegI_TIDF, O::kRegA_TID, O::kRegA_TIDF, O::kRegT_BID, O::kRegT_BIDF}) {
    SCOPED_TRACE(static_cast<int>(t));
    NewShader(3);
    Group(8, 1, 1);
    compiler->retry.retryRequested = 1;
    auto r = Run([&] { table()->FindOrCreate(t, 0, 0); });
    EXPECT_TRUE(r.jumped);
    EXPECT_EQ(r.code, kResultThreadIndex);
    EXPECT_EQ(compiler->retry.retryRequested, 0);
    EXPECT_EQ(Count({O::IrLoadTemp}), 0);
  }
}

// Without three-dimensional thread information, in slow setup (the
// flattened id is a copy of the physical register): the thread id in group
// from its flattened form F.
TEST_F(SystemValueTest, ThreadIdInGroupFromItsFlattenedForm) {
  struct Case {
    uint32_t sx, sy, sz;
    uint32_t f;
    Value want;
    bool divides;
  } cases[] = {
      {8, 1, 1, 5, {5, 0, 0, 0}, false},
      // (F mod 8, (F mod 32) / 8, F / 32, F / 32).
      {8, 4, 2, 45, {5, 1, 1, 1}, true},
      {8, 4, 2, 7, {7, 0, 0, 0}, true},
      {8, 4, 2, 63, {7, 3, 1, 1}, true},
      // (F mod 8, F / 8, 0, 0).
      {8, 4, 1, 29, {5, 3, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sx) + "x" + std::to_string(c.sy) + "x" + std::to_string(c.sz) + " F=" +
                 std::to_string(c.f));
    NewShader(3);
    Capable();
    compiler->SetOptFlag(143);
    Group(c.sx, c.sy, c.sz);
    VRegInfo* tid = Get(O::kRegI_TID);
    ASSERT_NE(tid, nullptr);
    EXPECT_EQ(cfg->threadSetupMode, 2);
    EXPECT_EQ(Divides() != 0, c.divides);
    const auto regs = Evaluate({{kThreadInfoRegister, {c.f, 0, 0, 0}}});
    EXPECT_EQ(regs.at(tid), c.want);
  }
}

TEST_F(SystemValueTest, FastSetupRoundsTheGroupToTheWavefront) {
  // 48 threads per group take 64 thread slots: P = 64 x 5 + 17 is thread 17
  // of group 5, absolute thread 5 x 48 + 17 = 257.
  Capable()->wavefront = 64;
  Group(16, 3, 1);
  VRegInfo* abs = Get(O::kRegA_TIDF);
  VRegInfo* group = Get(O::kRegT_BIDF);
  VRegInfo* local = Get(O::kRegI_TIDF);
  EXPECT_EQ(cfg->threadSetupMode, 1);
  auto regs = Evaluate({{kThreadInfoRegister, {64 * 5 + 17, 0, 0, 0}}});
  EXPECT_EQ(regs.at(group)[0], 5u);
  EXPECT_EQ(regs.at(local)[0], 17u);
  EXPECT_EQ(regs.at(abs)[0], 257u);
  // The index within the group is bounded by the group size.
  EXPECT_NE((*local->defs)[0]->flags2 & kInst2Bounded, 0u);

  // 64 threads fill their slots: the absolute id is the physical value.
  NewShader(3);
  Capable()->wavefront = 64;
  Group(8, 8, 1);
  VRegInfo* plain = Get(O::kRegA_TIDF);
  EXPECT_EQ(plain->defs->Count(), 1u);
  EXPECT_EQ(Divides(), 0);
  regs = Evaluate({{kThreadInfoRegister, {64 * 5 + 17, 0, 0, 0}}});
  EXPECT_EQ(regs.at(plain)[0], 64u * 5 + 17);
}

TEST_F(SystemValueTest, GroupIdFromItsFlattenedForm) {
  // Fast setup with 64 threads: B = P / 64 = 37.
  struct Case {
    uint32_t nx, ny;
    Value want;
  } cases[] = {
      {4, 3, {1, 9, 0, 0}},   // (37 mod 4, 37 / 4, 0, 0)
      {40, 1, {37, 0, 0, 0}},  // one row of groups
      // Not declared: divided by the buffer's count, 10.
      {0, 0, {7, 3, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nx) + "x" + std::to_string(c.ny));
    NewShader(3);
    Capable()->groupCountBuffer = 7;
    Group(64, 1, 1);
    cfg->threadGroupCount[0] = c.nx;
    cfg->threadGroupCount[1] = c.ny;
    VRegInfo* bid = Get(O::kRegT_BID);
    ASSERT_NE(bid, nullptr);
    const auto regs = Evaluate({{kThreadInfoRegister, {64 * 37 + 3, 0, 0, 0}}}, Value{10, 0, 0, 0});
    EXPECT_EQ(regs.at(bid), c.want);
    if (c.nx == 0) {
      EXPECT_EQ(cfg->threadGroupCount[0], 65536u);
      EXPECT_EQ(Count({O::IrLdBuffer}), 1);
      // The two expansions, each ending in the instruction that still names
      // the division (the other quotient is the flat id's P / 64).
      EXPECT_EQ(Count({O::IrUDivPreVn}), 2);
      EXPECT_EQ(Count({O::IrUModPreVn}), 1);
      EXPECT_EQ(Count({O::IrRecipUInt}), 8);
    } else {
      EXPECT_EQ(Count({O::IrLdBuffer}), 0);
    }
  }
}

TEST_F(SystemValueTest, ThreeDimensionalIdsAreFlattened) {
  // Group 4 x 2 x 3 in a grid of 5 x 6; the test target names one physical
  // register for every id, so thread (3, 1, 2) is in group (3, 1, 2).
  cfgtest::CapableTarget* t = Capable();
  t->threeD = true;
  Group(4, 2, 3);
  cfg->threadGroupCount[0] = 5;
  cfg->threadGroupCount[1] = 6;
  VRegInfo* localFlat = Get(O::kRegI_TIDF);
  VRegInfo* groupFlat = Get(O::kRegT_BIDF);
  VRegInfo* absFlat = Get(O::kRegA_TIDF);
  EXPECT_EQ(cfg->threadSetupMode, 3);
  const auto regs = Evaluate({{kThreadInfoRegister, {3, 1, 2, 0}}});
  const uint32_t local = 3 + 1 * 4 + 2 * 8;   // 23
  const uint32_t group = 3 + 1 * 5 + 2 * 30;  // 68
  EXPECT_EQ(regs.at(localFlat)[0], local);
  EXPECT_EQ(regs.at(groupFlat)[0], group);
  EXPECT_EQ(regs.at(absFlat)[0], group * 24 + local);
}

}  // namespace
