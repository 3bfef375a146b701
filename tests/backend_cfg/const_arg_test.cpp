// Constant operands: the literal SetConstArg requests and the swizzle it
// composes, the encoded-constant path on a target that encodes, the questions
// about the literal a source reads, and the loads of constant registers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/ir/konst.h"
#include "tests/backend_cfg/cfg_fixture.h"

namespace {

namespace O = OpTables;
using cfgtest::CfgFixture;
using cfgtest::F;
using cfgtest::I;
using cfgtest::N;

constexpr uint32_t kAny = 0x04040404u;
const Konst kNaN{kKonstFloat, 0x7FC00000u};

struct ConstArgTest : CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    Fresh();
  }
  // A new pixel shader graph with an empty register table.
  void Fresh() { NewShader(1); }
  // A move whose source 1 has the given swizzle.
  IRInst* User(SwizzleOrMaskInfo swizzle = SwizzleOrMaskInfo(kIdentitySwizzle), O::Op op = O::IrMovFloat) {
    IRInst* u = New(op);
    u->operands[1].swizzle = swizzle;
    return u;
  }
  bool SetConst(IRInst* u, const Konst (&k)[4], int i = 1) {
    return !Run([&] { u->SetConstArg(cfg, i, k[0], k[1], k[2], k[3]); }).jumped;
  }
  // A literal load with the values, defining the channels of the set.
  IRInst* Lit(std::vector<Konst> v, uint32_t defined) {
    IRInst* l = New(O::IrLoadConst);
    l->operands[0].regType = O::kRegK;
    for (size_t c = 0; c < v.size(); ++c) SetKonst(l, static_cast<int>(c), v[c]);
    SetDefinedChannels(l, defined);
    return l;
  }
  // A move reading the load through source 1.
  IRInst* Reading(IRInst* load, SwizzleOrMaskInfo swizzle, uint32_t flags = 0, O::Op op = O::IrMovFloat) {
    IRInst* u = User(swizzle, op);
    u->operands[1].parm = load;
    u->operands[1].flags = flags;
    return u;
  }
  static IRInst* LoadOf(VRegInfo* r) { return (*r->defs)[0]; }
};

// ------------------------------------------------------------- literal path

// The request's channel values and old swizzle; the literal's channels that
// must hold the distinct values, its defined set and the new swizzle.
struct LiteralCase {
  const char* name;
  Konst values[4];
  uint32_t oldSwizzle;
  std::vector<Konst> literal;
  uint32_t defined;
  SwizzleOrMaskInfo swizzle;
};

TEST_F(ConstArgTest, TheLiteralHoldsTheDistinctValuesInOrder) {
  const LiteralCase cases[] = {
      {"PairLargerFirst", {F(0), F(1), F(0), F(1)}, kIdentitySwizzle, {F(1), F(0)}, 0x3, {1, 0, 1, 0}},
      {"OneValue", {F(1), F(1), F(1), F(1)}, kIdentitySwizzle, {F(1)}, 0x1, {0, 0, 0, 0}},
      {"AnyChannelsStay", {F(0), F(1), F(0), F(1)}, 0x04040400u, {F(1), F(0)}, 0x3, {1, 4, 4, 4}},
      {"IntegersFloatsNamed", {I(3), F(2), I(3), N(7)}, kIdentitySwizzle, {I(3), F(2), N(7)}, 0x3, {0, 1, 0, 2}},
      {"TwoNamedKeepTheirOrder", {N(5), N(9), N(5), N(9)}, kIdentitySwizzle, {N(5), N(9)}, 0x0, {0, 1, 0, 1}},
      {"NamedAfterAFloatIsSorted", {F(1), N(7), F(2), I(4)}, kIdentitySwizzle, {I(4), F(2), F(1), N(7)}, 0x7,
       {2, 3, 1, 0}},
      {"ANaNIsNotMovedByValue", {kNaN, F(1), F(2), F(2)}, kIdentitySwizzle, {kNaN, F(2), F(1)}, 0x7, {0, 2, 1, 1}},
  };
  for (const LiteralCase& k : cases) {
    Fresh();
    IRInst* u = User(SwizzleOrMaskInfo(k.oldSwizzle));
    ASSERT_TRUE(SetConst(u, k.values)) << k.name;
    VRegInfo* r = u->operands[1].reg;
    ASSERT_NE(r, nullptr) << k.name;
    EXPECT_EQ(r->type, O::kRegK) << k.name;
    EXPECT_EQ(u->operands[1].regType, O::kRegK) << k.name;
    IRInst* load = LoadOf(r);
    for (size_t c = 0; c < k.literal.size(); ++c) {
      EXPECT_EQ(GetKonst(load, static_cast<int>(c)), k.literal[c]) << k.name << " channel " << c;
    }
    EXPECT_EQ(DefinedChannels(load), k.defined) << k.name;
    EXPECT_EQ(u->operands[1].swizzle, k.swizzle) << k.name;
  }
}

TEST_F(ConstArgTest, InSsaFormTheOperandReadsTheLoad) {
  cfg->flags |= kCfgSsaForm;
  IRInst* u = User();
  ASSERT_TRUE(SetConst(u, {F(2), F(2), F(2), F(2)}));
  IRInst* load = u->GetParm(1);
  ASSERT_NE(load, nullptr);
  EXPECT_TRUE(IsLiteralLoad(load));
  EXPECT_EQ(GetKonst(load, 0), F(2));
  EXPECT_EQ(u->operands[1].reg, nullptr);
  EXPECT_EQ(load->NumUses(cfg), 1);
  // With use lists kept the user is listed too, and counted once.
  cfg->flags |= kCfgUseLists;
  IRInst* v = User();
  ASSERT_TRUE(SetConst(v, {F(2), F(2), F(2), F(2)}));
  EXPECT_EQ(v->GetParm(1), load);
  EXPECT_EQ(load->NumUses(cfg), 2);
  EXPECT_TRUE(Holds(load->useList, v));
}

TEST_F(ConstArgTest, TheZenthoTargetEncodesNothing) {
  IRInst* u = User();
  ASSERT_TRUE(SetConst(u, {F(1), F(2), F(3), F(4)}));
  EXPECT_EQ(u->operands[1].regType, O::kRegK);
  EXPECT_EQ(table()->encodedConstants->Count(), 0u);
  NumberRep v[4] = {};
  EXPECT_EQ(FindOrCreateEncodedConstant(cfg, v, SwizzleOrMaskInfo(kIdentitySwizzle)), nullptr);
  EXPECT_EQ(table()->encodedConstants->Count(), 0u);
}

// ------------------------------------------------------- encoded constants

TEST_F(ConstArgTest, EqualValuesAndCodeShareOneEncodedConstant) {
  cfgtest::NumberingTarget* t = Numbering();
  t->encodes = true;
  t->encodingCode = 7;
  IRInst* a = User();
  IRInst* b = User();
  ASSERT_TRUE(SetConst(a, {F(1), F(2), F(3), F(4)}));
  ASSERT_TRUE(SetConst(b, {F(1), F(2), F(3), F(4)}));
  VRegInfo* r = a->operands[1].reg;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->type, O::kRegENC);
  EXPECT_EQ(b->operands[1].reg, r);
  ASSERT_EQ(table()->encodedConstants->Count(), 1u);
  IRInst* e = (*table()->encodedConstants)[0];
  EXPECT_EQ(e, LoadOf(r));
  EXPECT_EQ(EncodingCode(e), 7);
  EXPECT_EQ(DefinedChannels(e), 0xFu);
  EXPECT_EQ(GetKonst(e, 3), F(4));
  EXPECT_EQ(a->operands[1].swizzle, SwizzleOrMaskInfo(kIdentitySwizzle));

  // Positions marked 4 do not matter; another code is another constant.
  NumberRep v[4];
  v[0].f = 1.0f;
  v[1].f = 2.0f;
  v[2].f = 9.0f;
  v[3].f = 9.0f;
  EXPECT_EQ(FindOrCreateEncodedConstant(cfg, v, SwizzleOrMaskInfo(0, 1, 4, 4)), e);
  t->encodingCode = 8;
  IRInst* other = FindOrCreateEncodedConstant(cfg, v, SwizzleOrMaskInfo(0, 1, 4, 4));
  EXPECT_NE(other, e);
  EXPECT_EQ(table()->encodedConstants->Count(), 2u);

  // Values of another kind go to the literal pool.
  t->encodingCode = 7;
  IRInst* c = User();
  ASSERT_TRUE(SetConst(c, {F(1), F(2), F(3), I(4)}));
  EXPECT_EQ(c->operands[1].regType, O::kRegK);
}

TEST_F(ConstArgTest, ALaterReaderSwitchesItsChannelsOn) {
  cfgtest::NumberingTarget* t = Numbering();
  t->encodes = true;
  IRInst* a = User();
  ASSERT_TRUE(SetConst(a, {F(1), F(2), F(3), F(4)}));
  IRInst* e = LoadOf(a->operands[1].reg);
  // A pass narrowed the constant to channel x; a request reading y switches
  // y on and x stays on.
  e->operands[0].swizzle = SwizzleOrMaskInfo(0, 1, 1, 1);
  NumberRep v[4];
  for (int c = 0; c < 4; ++c) v[c].f = static_cast<float>(c + 1);
  EXPECT_EQ(FindOrCreateEncodedConstant(cfg, v, SwizzleOrMaskInfo(4, 1, 4, 4)), e);
  EXPECT_EQ(e->operands[0].swizzle, SwizzleOrMaskInfo(0, 0, 1, 1));
  // The swizzle names the channels read: w read in position z.
  EXPECT_EQ(FindOrCreateEncodedConstant(cfg, v, SwizzleOrMaskInfo(4, 4, 3, 4)), e);
  EXPECT_EQ(e->operands[0].swizzle, SwizzleOrMaskInfo(0, 0, 1, 0));
  // SetConstArg asks for all four channels in place, which switches every
  // channel on; the operand keeps its swizzle.
  IRInst* b = User(SwizzleOrMaskInfo(4, 1, 4, 4));
  ASSERT_TRUE(SetConst(b, {F(1), F(2), F(3), F(4)}));
  EXPECT_EQ(b->operands[1].reg, a->operands[1].reg);
  EXPECT_EQ(e->operands[0].swizzle, SwizzleOrMaskInfo(0u));
  EXPECT_EQ(b->operands[1].swizzle, SwizzleOrMaskInfo(4, 1, 4, 4));
}

TEST_F(ConstArgTest, AnUnlinkedEncodedConstantIsNeverAnswered) {
  Numbering()->encodes = true;
  IRInst* a = User();
  ASSERT_TRUE(SetConst(a, {F(1), F(2), F(3), F(4)}));
  IRInst* e = LoadOf(a->operands[1].reg);
  e->flags &= ~kInstAlive;
  IRInst* b = User();
  ASSERT_TRUE(SetConst(b, {F(1), F(2), F(3), F(4)}));
  IRInst* f = LoadOf(b->operands[1].reg);
  EXPECT_NE(f, e);
  EXPECT_NE(f->operands[0].regNum, e->operands[0].regNum);
  EXPECT_EQ(table()->encodedConstants->Count(), 2u);
}

TEST_F(ConstArgTest, InSsaFormAnEncodedConstantIsALoadOfItsOwn) {
  Numbering()->encodes = true;
  cfg->flags |= kCfgSsaForm;
  IRInst* a = User();
  ASSERT_TRUE(SetConst(a, {F(1), F(2), F(3), F(4)}));
  IRInst* e = a->GetParm(1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->operands[0].regType, O::kRegENC);
  EXPECT_LT(e->operands[0].regNum, 0);
  EXPECT_EQ(e->block, entry);
  EXPECT_EQ(e->NumUses(cfg), 1);
}

// ---------------------------------------------------------- source queries

TEST_F(ConstArgTest, DuplicatedConstants) {
  struct Case {
    const char* name;
    std::vector<Konst> literal;
    uint32_t defined;
    SwizzleOrMaskInfo swizzle;
    SwizzleOrMaskInfo requested;
    uint32_t flags;
    bool phi;
    bool answer;
    Konst out;
  };
  const SwizzleOrMaskInfo all(0u);
  const Case cases[] = {
      {"ZerosOfBothSigns", {F(0), F(-0.0f)}, 0x3, {0, 1, 4, 4}, all, 0, false, true, F(0)},
      {"TwoValues", {F(1), F(2)}, 0x3, {0, 1, 4, 4}, all, 0, false, false, Konst{}},
      {"OnlyTheRequestedChannel", {F(1), F(2)}, 0x3, {0, 1, 4, 4}, {0, 1, 1, 1}, 0, false, true, F(1)},
      {"Negated", {F(1)}, 0x1, {0, 0, 0, 0}, all, kOperandNegate, false, true, F(-1)},
      {"AbsoluteThenNegated", {F(-1)}, 0x1, {0, 0, 0, 0}, all, kOperandAbs | kOperandNegate, false, true, F(-1)},
      {"Absolute", {F(-1)}, 0x1, {0, 0, 0, 0}, all, kOperandAbs, false, true, F(1)},
      {"APhiTakesNoModifiers", {F(1)}, 0x1, {0, 0, 0, 0}, all, kOperandNegate, true, true, F(1)},
      {"UndefinedChannel", {F(1), F(1)}, 0x1, {0, 1, 4, 4}, all, 0, false, false, F(1)},
      {"NothingRequested", {F(1)}, 0x1, {0, 0, 0, 0}, {1, 1, 1, 1}, 0, false, false, Konst{}},
  };
  for (const Case& k : cases) {
    IRInst* u = Reading(Lit(k.literal, k.defined), k.swizzle, k.flags, k.phi ? O::IrPhi : O::IrMovFloat);
    Konst out{9, 9};
    EXPECT_EQ(u->SrcIsDuplicatedConst(1, k.requested, out), k.answer) << k.name;
    if (k.answer) {
      EXPECT_EQ(out, k.out) << k.name;
    }
  }
  // Not a literal: false, out cleared.
  IRInst* notLiteral = Reading(New(O::IrMovFloat), SwizzleOrMaskInfo(0u));
  Konst out{9, 9};
  EXPECT_FALSE(notLiteral->SrcIsDuplicatedConst(1, SwizzleOrMaskInfo(0u), out));
  EXPECT_EQ(out, Konst{});
}

TEST_F(ConstArgTest, NotNegativeIgnoresTheModifiers) {
  struct Case {
    Konst value;
    uint32_t flags;
    bool answer;
  };
  const Case cases[] = {
      {F(-0.0f), 0, true}, {F(2), 0, true},   {F(-1), 0, false},
      {F(-1), kOperandAbs, false}, {F(2), kOperandNegate, true}, {I(1), 0, false},
  };
  for (const Case& k : cases) {
    IRInst* u = Reading(Lit({k.value}, 0x1), SwizzleOrMaskInfo(0, 4, 4, 4), k.flags);
    EXPECT_EQ(u->SrcNotNegative(1), k.answer) << k.value.value << " " << k.flags;
  }
  // A channel the swizzle reads must be defined.
  EXPECT_FALSE(Reading(Lit({F(1), F(1)}, 0x1), SwizzleOrMaskInfo(0, 1, 4, 4))->SrcNotNegative(1));
}

TEST_F(ConstArgTest, ConstantValuesOfASource) {
  IRInst* lit = Lit({F(1), F(2)}, 0x3);
  NumberRep want[4];
  want[0].f = 2.0f;
  want[1].f = 1.0f;
  want[2].f = want[3].f = 7.0f;
  IRInst* u = Reading(lit, SwizzleOrMaskInfo(1, 0, 4, 4));
  EXPECT_TRUE(u->SrcIsConst(1, SwizzleOrMaskInfo(0, 0, 1, 1), want));
  EXPECT_TRUE(u->SrcIsConst(1, SwizzleOrMaskInfo(0u), want));  // z and w read nothing
  want[1].f = 2.0f;
  EXPECT_FALSE(u->SrcIsConst(1, SwizzleOrMaskInfo(0, 0, 1, 1), want));
  EXPECT_TRUE(u->SrcIsConst(1, SwizzleOrMaskInfo(0, 1, 1, 1), want));

  // Values with the modifiers; untouched where nothing is read.
  IRInst* neg = Reading(lit, SwizzleOrMaskInfo(1, 0, 4, 4), kOperandNegate);
  NumberRep out[4];
  for (NumberRep& o : out) o.u = 0xDEADu;
  EXPECT_TRUE(neg->SrcIsConstGetValue(1, SwizzleOrMaskInfo(0u), false, out));
  EXPECT_EQ(out[0].f, -2.0f);
  EXPECT_EQ(out[1].f, -1.0f);
  EXPECT_EQ(out[2].u, 0xDEADu);
  // first: every requested channel takes the first swizzle entry that is not 4.
  IRInst* firstOf = Reading(lit, SwizzleOrMaskInfo(4, 1, 0, 0));
  EXPECT_TRUE(firstOf->SrcIsConstGetValue(1, SwizzleOrMaskInfo(0, 0, 0, 1), true, out));
  EXPECT_EQ(out[0].f, 2.0f);
  EXPECT_EQ(out[1].f, 2.0f);
  EXPECT_EQ(out[2].f, 2.0f);
  EXPECT_EQ(out[3].u, 0xDEADu);
  EXPECT_FALSE(Reading(Lit({F(1), F(2)}, 0x1), SwizzleOrMaskInfo(4, 1, 0, 0))
                   ->SrcIsConstGetValue(1, SwizzleOrMaskInfo(0u), true, out));
  EXPECT_TRUE(Reading(lit, SwizzleOrMaskInfo(kAny))->SrcIsConstGetValue(1, SwizzleOrMaskInfo(0u), true, out));
}

TEST_F(ConstArgTest, ChannelEncodableConstants) {
  IRInst* lit = Lit({F(1), F(2)}, 0x3);
  // The Zentho target mixes no value: true only when no channel is looked at.
  IRInst* u = Reading(lit, SwizzleOrMaskInfo(0, 1, 4, 4));
  EXPECT_FALSE(u->ArgUsesAreChannelEncodable(1, u, cfg));
  u->operands[0].swizzle = SwizzleOrMaskInfo(1, 1, 0, 0);  // writes z and w, which read nothing
  EXPECT_TRUE(u->ArgUsesAreChannelEncodable(1, u, cfg));
  // Cross-channel operations and opcodes beyond the target's table never.
  IRInst* max4 = Reading(lit, SwizzleOrMaskInfo(kAny), 0, O::IrMax4);
  EXPECT_FALSE(max4->ArgUsesAreChannelEncodable(1, max4, cfg));
  IRInst* beyond = Reading(lit, SwizzleOrMaskInfo(kAny), 0, O::IrCbLoad);
  EXPECT_FALSE(beyond->ArgUsesAreChannelEncodable(1, beyond, cfg));

  // A target that mixes 2.0 (bits 0x40000000) sees the negated value.
  cfgtest::NumberingTarget* t = Numbering();
  t->mixing = true;
  t->mixable = F(2).value;
  IRInst* y = Reading(lit, SwizzleOrMaskInfo(1, 1, 1, 1));
  EXPECT_TRUE(y->ArgUsesAreChannelEncodable(1, y, cfg));
  IRInst* negated = Reading(lit, SwizzleOrMaskInfo(1, 1, 1, 1), kOperandNegate);
  EXPECT_FALSE(negated->ArgUsesAreChannelEncodable(1, negated, cfg));
  t->mixable = F(-2).value;
  EXPECT_TRUE(negated->ArgUsesAreChannelEncodable(1, negated, cfg));
  // An undefined channel of a literal is not encodable.
  IRInst* half = Reading(Lit({F(1), F(2)}, 0x1), SwizzleOrMaskInfo(1, 1, 1, 1));
  EXPECT_FALSE(half->ArgUsesAreChannelEncodable(1, half, cfg));
  // Encoded constants, never negated.
  IRInst* enc = Lit({F(1), F(-2)}, 0xF);
  enc->operands[0].regType = O::kRegENC;
  IRInst* e = Reading(enc, SwizzleOrMaskInfo(1, 1, 1, 1));
  EXPECT_TRUE(e->ArgUsesAreChannelEncodable(1, e, cfg));
  IRInst* en = Reading(enc, SwizzleOrMaskInfo(1, 1, 1, 1), kOperandNegate);
  EXPECT_FALSE(en->ArgUsesAreChannelEncodable(1, en, cfg));
}

// ------------------------------------------------ constant register loads

TEST_F(ConstArgTest, OneLoadPerConstantRegister) {
  IRInst* a = nullptr;
  IRInst* b = nullptr;
  ASSERT_FALSE(Run([&] {
                 a = table()->FindOrCreateInstForConst(O::kRegR, 5);
                 b = table()->FindOrCreateInstForConst(O::kRegR, 5);
               }).jumped);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->opInfo->opcode, O::IrLoadConst);
  EXPECT_EQ(a->block, entry);
  VRegInfo* r = table()->Find(O::kRegR, 5, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->defs->Count(), 1u);
  EXPECT_EQ(a->operands[0].reg, r);
  // A temporary names its definition by the definition's id.
  EXPECT_EQ(a->operands[0].regNum, static_cast<int32_t>(a->id));
  EXPECT_EQ(a->operands[0].regType, O::kRegR);
  // A constant register is answered by the load it was made with.
  IRInst* c = nullptr;
  ASSERT_FALSE(Run([&] { c = table()->FindOrCreateInstForConst(O::kRegC, 4); }).jumped);
  EXPECT_EQ(c, LoadOf(table()->Find(O::kRegC, 4, 0)));
}

TEST_F(ConstArgTest, ArgumentsAsConstantRegisters) {
  IRInst* cb = New(O::IrCbLoad);
  ASSERT_FALSE(Run([&] { cb->SetArgAsConst(2, O::kRegcb, 12); }).jumped);
  IRInst* lit = LoadOf(cb->operands[2].reg);
  EXPECT_EQ(GetKonst(lit, 0), I(12));
  EXPECT_EQ(cb->operands[2].swizzle, SwizzleOrMaskInfo(0u));
  // A number packed into a literal's free channel is read there in every
  // channel.
  IRInst* cb2 = New(O::IrCbLoad);
  ASSERT_FALSE(Run([&] { cb2->SetArgAsConst(2, O::kRegcb, 13); }).jumped);
  EXPECT_EQ(LoadOf(cb2->operands[2].reg), lit);
  EXPECT_EQ(GetKonst(lit, 1), I(13));
  EXPECT_EQ(cb2->operands[2].swizzle, SwizzleOrMaskInfo(1, 1, 1, 1));

  IRInst* mov = New(O::IrMovFloat);
  ASSERT_FALSE(Run([&] { mov->SetArgAsConst(1, O::kRegC, 4); }).jumped);
  VRegInfo* c4 = table()->Find(O::kRegC, 4, 0);
  ASSERT_NE(c4, nullptr);
  EXPECT_EQ(mov->operands[1].reg, c4);
  EXPECT_EQ(mov->operands[1].regType, O::kRegC);
  EXPECT_EQ(mov->operands[1].regNum, 4);
  cfg->flags |= kCfgSsaForm;
  IRInst* ssa = New(O::IrMovFloat);
  ASSERT_FALSE(Run([&] { ssa->SetArgAsConst(1, O::kRegC, 4); }).jumped);
  EXPECT_EQ(ssa->GetParm(1), LoadOf(c4));
}

}  // namespace
