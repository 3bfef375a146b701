// Physical constant registers: the named and the internal pass on a target
// that numbers like the Zentho target, the end of the compile when no register
// is left, and the matching of the constants the program defines.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "backend/ir/compile_passes.h"
#include "backend/ir/konst.h"
#include "il_opcodes.h"
#include "tests/backend_cfg/cfg_fixture.h"

namespace {

namespace O = OpTables;
using cfgtest::CfgFixture;
using cfgtest::F;
using cfgtest::I;
using cfgtest::N;
using cfgtest::NumberingTarget;

constexpr uint32_t kAny = 0x04040404u;

// A named value of a class and a signed index.
Konst Named(uint32_t cls, int16_t index) {
  return N(cls | static_cast<uint32_t>(static_cast<uint16_t>(index)) << 16);
}

struct PhysKonstTest : CfgFixture {
  // A new graph of the shader kind with an empty register table, numbered by
  // the numbering target.
  NumberingTarget* Fresh(int kind) {
    NewShader(kind);
    return Numbering();
  }
  // n literals from the pool, each holding four values no other holds.
  std::vector<IRInst*> Literals(int n) {
    std::vector<IRInst*> loads;
    for (int k = 0; k < n; ++k) {
      SwizzleOrMaskInfo s;
      float b = static_cast<float>(4 * k);
      VRegInfo* r = table()->FindOrCreateVReg(4, s, F(b + 1), F(b + 2), F(b + 3), F(b + 4));
      loads.push_back((*r->defs)[0]);
    }
    return loads;
  }
  static std::vector<int> Numbers(const std::vector<IRInst*>& loads) {
    std::vector<int> v;
    for (IRInst* l : loads) v.push_back(l->operands[0].regNum);
    return v;
  }
  // A literal load holding the floats in its first channels (all defined),
  // recorded as a constant the program defines.
  IRInst* Defined(std::vector<float> values) {
    IRInst* l = New(O::IrLoadConst);
    l->operands[0].regType = O::kRegK;
    l->operands[0].swizzle = SwizzleOrMaskInfo(0, 1, 1, 1);
    for (size_t c = 0; c < values.size(); ++c) SetKonst(l, static_cast<int>(c), F(values[c]));
    SetDefinedChannels(l, (1u << values.size()) - 1);
    unsigned bits[4] = {};
    EXPECT_FALSE(table()->IsDefinedConstMismatchedElseAdd(l, 0, bits));
    return l;
  }
};

// ------------------------------------------------------------------ passes

TEST_F(PhysKonstTest, LiteralsTakeTheStageCounterInLoadOrder) {
  struct Case {
    int kind;
    std::vector<int> numbers;
  };
  for (const Case& k : {Case{1, {27, 26, 25}}, Case{0, {3, 4, 5}}}) {
    Fresh(k.kind);
    std::vector<IRInst*> loads;
    ASSERT_FALSE(Run([&] {
                   loads = Literals(3);
                   cfg->AssignPhysInternalKonstRegisters(compiler);
                 }).jumped);
    EXPECT_EQ(Numbers(loads), k.numbers) << k.kind;
  }
}

TEST_F(PhysKonstTest, OnlyLiveLiteralsDefiningXAreNumbered) {
  NumberingTarget* t = Fresh(1);
  std::vector<IRInst*> loads;
  IRInst* encoded = nullptr;
  ASSERT_FALSE(Run([&] {
                 loads = Literals(3);
                 encoded = (*table()->Create(O::kRegENC, table()->NextKonstNum(), 0)->defs)[0];
               }).jumped);
  const int dead = loads[1]->operands[0].regNum;
  loads[1]->flags &= ~kInstAlive;
  const int requests = t->konstRequests;
  ASSERT_FALSE(Run([&] { cfg->AssignPhysInternalKonstRegisters(compiler); }).jumped);
  EXPECT_EQ(Numbers(loads), (std::vector<int>{27, dead, 26}));
  // The probe constant (type C) and the encoded constant (ENC) are in the set
  // but are not literals of type K.
  EXPECT_EQ(t->konstRequests, requests + 2);
  ASSERT_NE(encoded, nullptr);
  EXPECT_EQ(encoded->operands[0].regNum, -4);
  EXPECT_EQ(table()->probeConstant->operands[0].regType, O::kRegC);
}

TEST_F(PhysKonstTest, TheLiteralBeyondTheCounterEndsTheCompile) {
  struct Case {
    int kind;
    int fitting;
  };
  for (const Case& k : {Case{1, 12}, Case{0, 13}}) {
    Fresh(k.kind);
    std::vector<IRInst*> loads;
    ASSERT_FALSE(Run([&] { loads = Literals(k.fitting + 1); }).jumped);
    compiler->retry.owner = compiler;
    compiler->retry.retries = 0;
    compiler->retry.restrictComputedConstants = 1;
    auto r = Run([&] { cfg->AssignPhysInternalKonstRegisters(compiler); });
    EXPECT_TRUE(r.jumped) << k.kind;
    EXPECT_EQ(r.code, 10) << k.kind;
    EXPECT_EQ(compiler->retry.retryRequested, 1) << k.kind;
    EXPECT_EQ(loads[static_cast<size_t>(k.fitting) - 1]->operands[0].regNum, k.kind == 1 ? 16 : 15);
    EXPECT_LT(loads.back()->operands[0].regNum, 0);
  }
}

TEST_F(PhysKonstTest, NamedLiteralsAreNumberedByTheirFirstChannel) {
  NumberingTarget* t = Fresh(1);
  VRegInfo* named = nullptr;
  VRegInfo* negative = nullptr;
  VRegInfo* otherClass = nullptr;
  VRegInfo* plain = nullptr;
  ASSERT_FALSE(Run([&] {
                 SwizzleOrMaskInfo s;
                 // Two named values then a float: x and y named, z the float.
                 named = table()->FindOrCreateVReg(3, s, Named(20, 8), Named(20, 12), F(1), Konst{});
                 negative = table()->FindOrCreateVReg(1, s, Named(20, -6), Konst{}, Konst{}, Konst{});
                 otherClass = table()->FindOrCreateVReg(1, s, Named(3, 5), Konst{}, Konst{}, Konst{});
                 plain = table()->FindOrCreateVReg(1, s, F(9), Konst{}, Konst{}, Konst{});
               }).jumped);
  IRInst* n = (*named->defs)[0];
  IRInst* neg = (*negative->defs)[0];
  IRInst* other = (*otherClass->defs)[0];
  IRInst* p = (*plain->defs)[0];
  EXPECT_EQ(DefinedChannels(n), 0x4u);
  const int plainBefore = p->operands[0].regNum;
  ASSERT_FALSE(Run([&] { cfg->AssignPhysNamedKonstRegisters(compiler); }).jumped);
  EXPECT_EQ(n->operands[0].regNum, 30);    // 8 / 4 + 28
  EXPECT_EQ(neg->operands[0].regNum, 27);  // -6 / 4 rounds toward zero: -1 + 28
  EXPECT_EQ(other->operands[0].regNum, 27);  // not class 20: the counter
  EXPECT_EQ(p->operands[0].regNum, plainBefore);
  const int requests = t->konstRequests;
  ASSERT_FALSE(Run([&] { cfg->AssignPhysInternalKonstRegisters(compiler); }).jumped);
  // The internal pass passes over every literal whose x is not defined.
  EXPECT_EQ(n->operands[0].regNum, 30);
  EXPECT_EQ(other->operands[0].regNum, 27);
  EXPECT_EQ(p->operands[0].regNum, 26);
  EXPECT_EQ(t->konstRequests, requests + 1);
}

TEST_F(PhysKonstTest, AnAttemptWithoutConstantRegistersEndsTheCompile) {
  // A whole compile call on the numbering target: the first attempt fails
  // with 10 and is retried once with the constant switch off, the second ends
  // the call with 10, and every block of the client comes back.
  vxtest::ClientCompiler client;
  Compiler* c = client.CreateWithTarget();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->resultCode, 0);
  HwLimits* real = c->target;
  alignas(NumberingTarget) unsigned char storage[sizeof(NumberingTarget)];
  NumberingTarget* t = new (storage) NumberingTarget(c, real);
  // The IL reader takes the stage's target from the chip.
  c->targetChip->vertexTarget = t;
  c->targetChip->pixelTarget = t;
  c->target = t;

  static int attempts;
  attempts = 0;
  CompilePasses passes = DefaultCompilePasses();
  passes.initialInput = [](CFG* cfg, ILInstIterator*) {
    ++attempts;
    Compiler* cc = cfg->compiler;
    Arena* arena = cc->MakeAp(Compiler::kIRArena);
    cfg->shaderKind = 1;
    cfg->entryBlock = new (arena) EntryBlock(cc);
    cfg->Insert(*cfg->entryBlock);
    cfg->exitBlock = new (arena) ExitBlock(cc);
    cfg->Append(*cfg->exitBlock);
    cfg->vregTable->Init(false);
    static_cast<NumberingTarget*>(cc->target)->Stage(1);
    for (int k = 0; k < 13; ++k) {
      SwizzleOrMaskInfo s;
      float b = static_cast<float>(4 * k);
      cfg->vregTable->FindOrCreateVReg(4, s, F(b + 1), F(b + 2), F(b + 3), F(b + 4));
    }
  };
  // Nothing reads the literals: dead-code elimination (on its own and at the
  // end of the rewrite phase) would remove them before they need registers.
  // The rewrite stand-in still leaves the use lists, as the phase does.
  passes.eliminateDeadCode = [](CFG*, bool) {};
  passes.rewrite = [](CFG* cfg) { cfg->flags &= ~kCfgUseLists; };
  SetCompilePasses(&passes);
  const uint32_t stream[] = {1, (1u << 16) | 0x200, IL_OP_END};
  const size_t live = client.client.liveBlocks();
  int code = Compiler::CompileShader(c, nullptr, stream, 3, nullptr, nullptr);
  SetCompilePasses(nullptr);
  EXPECT_EQ(code, 10);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(c->retry.restrictComputedConstants, 0);
  EXPECT_EQ(client.client.liveBlocks(), live);
  c->targetChip->vertexTarget = real;
  c->targetChip->pixelTarget = real;
  c->target = real;
  t->opTable = nullptr;
  t->~NumberingTarget();
}

// ------------------------------------------------------- defined constants

TEST_F(PhysKonstTest, MatchingInTheWantedChannels) {
  Fresh(1);
  IRInst* ones = Defined({1.0f, 1.0f});
  IRInst* zero = Defined({0.0f});
  float values[4] = {-0.0f, 0, 0, 0};
  SwizzleOrMaskInfo s(0, 4, 4, 4);
  EXPECT_EQ(table()->FindMatchingDef(values, s), zero);
  EXPECT_EQ(zero->operands[0].swizzle, SwizzleOrMaskInfo(0u));
  EXPECT_EQ(ones->operands[0].swizzle, SwizzleOrMaskInfo(0, 1, 1, 1));
  EXPECT_EQ(s, SwizzleOrMaskInfo(0, 4, 4, 4));
  float two[4] = {1.0f, 1.0f, 0, 0};
  SwizzleOrMaskInfo yx(1, 0, 4, 4);
  EXPECT_EQ(table()->FindMatchingDef(two, yx), ones);
  // A channel the literal does not define, or a dead literal, never matches.
  SwizzleOrMaskInfo z(2, 4, 4, 4);
  EXPECT_EQ(table()->FindMatchingDef(two, z), nullptr);
  zero->flags &= ~kInstAlive;
  EXPECT_EQ(table()->FindMatchingDef(values, s), nullptr);
}

TEST_F(PhysKonstTest, MatchingInOtherChannels) {
  Fresh(1);
  IRInst* lit = Defined({1.0f, 2.0f});
  float want[4] = {2.0f, 1.0f, 0, 0};
  SwizzleOrMaskInfo s(0, 1, 4, 4);
  SwizzleOrMaskInfo copy = s;
  EXPECT_EQ(table()->FindMatchingDef(want, copy), nullptr);
  EXPECT_EQ(table()->FindMatchingDefReswizzled(want, s), lit);
  EXPECT_EQ(s, SwizzleOrMaskInfo(1, 0, 4, 4));
  EXPECT_EQ(lit->operands[0].swizzle, SwizzleOrMaskInfo(0u));
  float absent[4] = {3.0f, 0, 0, 0};
  SwizzleOrMaskInfo t(0, 4, 4, 4);
  EXPECT_EQ(table()->FindMatchingDefReswizzled(absent, t), nullptr);
  EXPECT_EQ(t, SwizzleOrMaskInfo(0, 4, 4, 4));
}

TEST_F(PhysKonstTest, TheTargetFindsButNeverMakesAConstant) {
  Fresh(1);
  compiler->target = realTarget;  // the Zentho target's own answer
  IRInst* lit = Defined({1.0f, 2.0f});
  const uint32_t loads = cfg->loadConstSet->Count();
  NumberRep v[4];
  v[0].f = 2.0f;
  v[1].f = 1.0f;
  v[2].f = v[3].f = 0.0f;
  SwizzleOrMaskInfo any(kAny);
  EXPECT_EQ(compiler->target->GetConstant(cfg, v, any), nullptr);
  SwizzleOrMaskInfo s(0, 1, 4, 4);
  EXPECT_EQ(compiler->target->GetConstant(cfg, v, s), lit);
  EXPECT_EQ(s, SwizzleOrMaskInfo(1, 0, 4, 4));
  SwizzleOrMaskInfo direct(1, 4, 4, 4);
  EXPECT_EQ(compiler->target->GetConstant(cfg, v, direct), lit);
  EXPECT_EQ(direct, SwizzleOrMaskInfo(1, 4, 4, 4));
  v[0].f = 5.0f;
  SwizzleOrMaskInfo none(0, 4, 4, 4);
  EXPECT_EQ(compiler->target->GetConstant(cfg, v, none), nullptr);
  EXPECT_EQ(cfg->loadConstSet->Count(), loads);
}

TEST_F(PhysKonstTest, DefinedConstantsAreRecordedOnce) {
  Fresh(1);
  IRInst* l = New(O::IrLoadConst);
  l->operands[0].regType = O::kRegK;
  SetKonst(l, 0, I(5));
  SetKonst(l, 1, I(6));
  SetDefinedChannels(l, 0x1);
  unsigned same[4] = {5, 99, 0, 0};
  EXPECT_FALSE(table()->IsDefinedConstMismatchedElseAdd(l, 2, same));
  EXPECT_EQ(table()->definedConstCount, 1u);
  // Only channel x is defined: y is not compared.
  EXPECT_FALSE(table()->IsDefinedConstMismatchedElseAdd(l, 2, same));
  unsigned other[4] = {4, 6, 0, 0};
  EXPECT_TRUE(table()->IsDefinedConstMismatchedElseAdd(l, 2, other));
  EXPECT_FALSE(table()->IsDefinedConstMismatchedElseAdd(l, 0, other));
  EXPECT_EQ(table()->definedConstCount, 1u);
}

}  // namespace
