// Partial-write correction, swizzle operations, constant usage and constant
// reports at assembly.
#include <gtest/gtest.h>

#include <vector>

#include "assembler_fixture.h"
#include "backend/target/constant_reports.h"

namespace zt {
namespace {

using namespace OpTables;
using namespace zcode;

struct AssemblerPartialWrites : AssemblerFixture {
  void SetUp() override {
    AssemblerFixture::SetUp();
    StartWithPartialWriteRegister();  // a fresh driver for each case
  }
  // A full-mask value in register reg computed elsewhere.
  IRInst* Prev(int reg, RegType t = kRegR) {
    IRInst* p = Value(reg, t);
    p->operands[0].swizzle = SwizzleOrMaskInfo(0u);
    return p;
  }
  // r(reg).x = move of r3, keeping the other channels of prev.
  IRInst* WriteX(int reg, IRInst* prev, RegType t = kRegR) {
    IRInst* x = Emit(IrMovFloat, reg, SwizzleOrMaskInfo(0, 1, 1, 1), t);
    Read(x, 1, Value(3));
    Read(x, 2, prev);
    x->flags |= kInstPartialWrite;
    return x;
  }
  // r(reg) = r(a) + r1.
  IRInst* Add(int reg, int a) {
    IRInst* i = Emit(IrAddFloat, reg);
    Read(i, 1, Value(a));
    Read(i, 2, Value(8));
    return i;
  }
  IRInst* Process(IRInst* first, bool& changed) {
    IRInst* out = nullptr;
    auto r = Run([&] { out = as.ProcessPartialWrites(b->insts, first, changed); });
    EXPECT_FALSE(r.jumped) << r.code;
    return out;
  }
  std::vector<IRInst*> List() { return Insts(b); }
  int Enc(const IRInst* i) { return cfg->EncodingForAsmIgnoreUndef(i); }
};

// The previous value already in the instruction's register: nothing to do.
TEST_F(AssemblerPartialWrites, SameRegisterNeedsNothing) {
  IRInst* x = WriteX(1, Prev(1));
  Add(5, 6);
  bool changed = true;
  EXPECT_EQ(Process(x, changed), nullptr);
  EXPECT_FALSE(changed);
  EXPECT_EQ(List().size(), 2u);
  EXPECT_EQ(as.statistics[0], 0u);
}

// r1.x written, previous value in r2, the group leaves r2 alone: one move
// after the group copies y, z and w from r2.
TEST_F(AssemblerPartialWrites, UntouchedPreviousValueIsCopiedAfterTheGroup) {
  IRInst* p = Prev(2);
  IRInst* x = WriteX(1, p);
  x->flags |= kInstGrouped;
  IRInst* other = Add(5, 6);
  IRInst* later = Add(7, 6);
  bool changed = true;
  IRInst* m = Process(x, changed);
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(changed);
  const std::vector<IRInst*> expected = {x, other, m, later};
  EXPECT_EQ(List(), expected);
  EXPECT_EQ(m->opInfo->opcode, static_cast<uint32_t>(IrMovFloat));
  EXPECT_EQ(m->GetParm(1), p);
  EXPECT_EQ(m->operands[0].regNum, 1);
  EXPECT_EQ(m->operands[0].swizzle, SwizzleOrMaskInfo(1, 0, 0, 0));
  EXPECT_EQ(Enc(m), 1);
  EXPECT_EQ(as.statistics[0], 1u);
}

// The group's other instruction overwrites r2 and nobody reads r1: the
// correction goes before the group and becomes the new previous value.
TEST_F(AssemblerPartialWrites, ClobberedPreviousValueIsCopiedBeforeTheGroup) {
  IRInst* p = Prev(2);
  IRInst* x = WriteX(1, p);
  x->flags |= kInstGrouped;
  IRInst* clobber = Add(2, 6);
  Add(7, 6);
  bool changed = false;
  IRInst* m = Process(x, changed);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(changed);
  EXPECT_EQ(List().front(), m);
  EXPECT_EQ(List()[1], x);
  EXPECT_EQ(List()[2], clobber);
  EXPECT_EQ(m->GetParm(1), p);
  EXPECT_EQ(m->operands[0].swizzle, SwizzleOrMaskInfo(1, 0, 0, 0));
  EXPECT_EQ(x->GetParm(x->numInputs), m);
}

// The group also reads r1: the previous value goes into the partial-write
// register first, the instruction writes there, and its result is copied to
// r1 after the group. A register type other than R asks the only register
// group there is.
TEST_F(AssemblerPartialWrites, ReadOfTheRegisterRelocatesThroughThePartialWriteRegister) {
  for (const RegType t : {kRegR, kRegRt}) {
    SCOPED_TRACE(t);
    TearDown();
    SetUp();
    IRInst* p = Prev(2, t);
    IRInst* x = WriteX(1, p, t);
    x->flags |= kInstGrouped;
    IRInst* reader = Add(2, 1);  // writes r2 and reads r1
    Add(7, 6);
    bool changed = false;
    IRInst* m = Process(x, changed);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(changed);
    const std::vector<IRInst*> list = List();
    ASSERT_EQ(list.size(), 5u);
    // m: r10 = r2; C: r10.x = r3 in the instruction's place; the reader; the
    // copy back r1 = r10.
    EXPECT_EQ(list[0], m);
    EXPECT_EQ(m->GetParm(1), p);
    EXPECT_EQ(Enc(m), 10);
    EXPECT_EQ(m->operands[0].regType, static_cast<uint32_t>(t));
    IRInst* computed = list[1];
    EXPECT_EQ(computed->opInfo->opcode, static_cast<uint32_t>(IrMovFloat));
    EXPECT_EQ(computed->GetParm(1)->operands[0].regNum, 3);
    EXPECT_EQ(Enc(computed), 10);
    EXPECT_EQ(computed->operands[0].swizzle, SwizzleOrMaskInfo(0, 1, 1, 1));
    EXPECT_EQ(list[2], reader);
    IRInst* back = list[3];
    EXPECT_EQ(back, x);
    EXPECT_EQ(back->GetParm(1), computed);
    EXPECT_EQ(Enc(back), 1);
    EXPECT_EQ(back->operands[0].regType, static_cast<uint32_t>(t));
    EXPECT_EQ(as.statistics[1], 1u);
  }
}

// The previous value is computed in the partial write's own group: r1.y =
// r3 keeps x from r2.x = r3 + r8 issued beside it, and a third member writes
// number 2 as well, once a read of the constant file through the address
// register (a number of its own file) and once r2.y. Either way r2.x holds
// the previous value only after the group, so the correction goes there;
// before the group it would copy whatever r2.x held before.
TEST_F(AssemblerPartialWrites, PreviousValueComputedInTheGroupIsCopiedAfterIt) {
  for (const RegType t : {kRegCBI, kRegR}) {
    SCOPED_TRACE(t);
    TearDown();
    SetUp();
    IRInst* x = Emit(IrMovFloat, 1, SwizzleOrMaskInfo(1, 0, 1, 1));
    Read(x, 1, Value(3));
    x->flags |= kInstGrouped;
    IRInst* p = Emit(IrAddFloat, 2, SwizzleOrMaskInfo(0, 1, 1, 1));
    Read(p, 1, Value(3));
    Read(p, 2, Value(8));
    p->flags |= kInstGrouped;
    Read(x, 2, p);
    x->flags |= kInstPartialWrite;
    IRInst* other = Emit(IrMovFloat, 2, SwizzleOrMaskInfo(1, 0, 1, 1), t);
    Read(other, 1, Value(6));
    IRInst* later = Add(7, 6);
    bool changed = true;
    IRInst* m = Process(x, changed);
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(changed);
    const std::vector<IRInst*> expected = {x, p, other, m, later};
    EXPECT_EQ(List(), expected);
    EXPECT_EQ(m->GetParm(1), p);
    EXPECT_EQ(Enc(m), 1);
    EXPECT_EQ(m->operands[0].swizzle, SwizzleOrMaskInfo(0, 1, 1, 1));
    EXPECT_EQ(x->GetParm(x->numInputs), p);
  }
}

// r1.x written with its previous value in r2, beside a read of the constant
// file through the address register numbered 1 that "writes" y and z: that
// is no write of r1, so the correction after the group still copies y, z
// and w from r2.
TEST_F(AssemblerPartialWrites, ConstantReadNumberedLikeTheRegisterKeepsItsChannelsCorrected) {
  IRInst* p = Prev(2);
  IRInst* x = WriteX(1, p);
  x->flags |= kInstGrouped;
  IRInst* read = Emit(IrMovFloat, 1, SwizzleOrMaskInfo(0, 0, 1, 1), kRegCBI);
  Read(read, 1, Value(6));
  IRInst* later = Add(7, 6);
  bool changed = true;
  IRInst* m = Process(x, changed);
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(changed);
  const std::vector<IRInst*> expected = {x, read, m, later};
  EXPECT_EQ(List(), expected);
  EXPECT_EQ(m->GetParm(1), p);
  EXPECT_EQ(Enc(m), 1);
  EXPECT_EQ(m->operands[0].swizzle, SwizzleOrMaskInfo(1, 0, 0, 0));
}

// An export's partial-write input is dropped, not corrected.
TEST_F(AssemblerPartialWrites, ExportDropsItsPartialWriteInput) {
  IRInst* x = WriteX(1, Prev(2));
  x->flags |= kInstOutputSlot;
  Add(5, 6);
  bool changed = true;
  EXPECT_EQ(Process(x, changed), nullptr);
  EXPECT_EQ(x->flags & kInstPartialWrite, 0u);
  EXPECT_EQ(x->numInputs, 1);
  EXPECT_EQ(List().size(), 2u);
}

TEST(AssemblerSwizzles, PermuteWrapsAroundN) {
  struct Case {
    int a, b, n, out;
  };
  for (const Case k : {Case{1, 3, 4, 2}, Case{3, 1, 4, 2}, Case{0, 0, 4, 0}, Case{0, 3, 4, 1}, Case{2, 4, 5, 3}}) {
    EXPECT_EQ(SwizzlePermute(k.a, k.b, k.n), k.out) << k.a << " " << k.b << " " << k.n;
  }
}

// A read of a literal register goes through the literal's channel map; a
// read of a constant register of type C is left alone; "any" stays.
TEST_F(AssemblerPartialWrites, KorrectSwizzleFollowsTheLiteralChannelMap) {
  IRInst* lit = Literal(4, {1.0f, 2.0f});
  lit->constPlacement = SwizzleOrMaskInfo(2, 0, 1, 3);
  IRInst* user = Add(5, 6);
  Read(user, 1, lit, SwizzleOrMaskInfo(0, 1, 4, 0));
  KorrectSwizzle(user, 1);
  EXPECT_EQ(user->operands[1].swizzle, SwizzleOrMaskInfo(2, 0, 4, 2));

  IRInst* cload = Literal(5, {1.0f});
  cload->operands[0].regType = kRegC;
  cload->constPlacement = SwizzleOrMaskInfo(2, 0, 1, 3);
  Read(user, 2, cload, SwizzleOrMaskInfo(0, 1, 2, 3));
  KorrectSwizzle(user, 2);
  EXPECT_EQ(user->operands[2].swizzle, SwizzleOrMaskInfo(0, 1, 2, 3));
}

// ---- constants ----

struct AssemblerConstants : AssemblerFixture {
  void SetUp() override {
    AssemblerFixture::SetUp();
    Start(1);
    ma->assembler = &as;
    _SC_HWSHADER& hw = Ps().common;
    hw.DefFConstants = defF;
    hw.maxDefFConstants = 4;
    hw.DefIConstants = defI;
    hw.maxDefIConstants = 4;
    hw.DefBConstants = nullptr;  // the driver layer supplies no boolean table
    hw.IntrlFConstants = intrlF;
    hw.maxIntrlFConstants = 4;
    hw.IntrlIConstants = intrlI;
    hw.maxIntrlIConstants = 4;
  }
  // A constant load of register reg (type t) with these channels.
  IRInst* Load(int reg, RegType t, std::vector<Konst> channels) {
    IRInst* i = Emit(IrLoadConst, reg, SwizzleOrMaskInfo(0u), t);
    uint32_t defined = 0;
    for (size_t k = 0; k < channels.size(); ++k) {
      if (channels[k].kind == kKonstNone) continue;
      SetKonst(i, static_cast<int>(k), channels[k]);
      defined |= 1u << k;
    }
    SetDefinedChannels(i, defined);
    return i;
  }
  vxtest::JumpResult Report(IRInst* i) {
    return Run([&] { ReportConstantsToDriver(i, ma, c); });
  }
  static Konst Int(int v) { return Konst{kKonstInt, static_cast<uint32_t>(v)}; }
  static Konst Named(uint32_t cls, int index) {
    return Konst{kKonstNamed, (cls & 0xFFFFu) | (static_cast<uint32_t>(index) & 0xFFFFu) << 16};
  }

  _SC_DEF_CONSTANT defF[4] = {};
  _SC_DEF_CONSTANT defI[4] = {};
  _SC_INTERNAL_CONSTANT intrlF[4] = {};
  _SC_INTERNAL_CONSTANT intrlI[4] = {};
};

// Loads of c5.xy and later c5.z fill one DEF entry.
TEST_F(AssemblerConstants, LaterLoadOfTheSameRegisterFillsTheSameEntry) {
  ASSERT_FALSE(Report(Load(5, kRegC, {F(1.5f), F(-2.0f)})).jumped);
  ASSERT_FALSE(Report(Load(5, kRegC, {Konst{}, Konst{}, F(4.0f)})).jumped);
  ASSERT_EQ(Ps().common.numDefFConstants, 1u);
  EXPECT_EQ(defF[0].reg, 5u);
  EXPECT_EQ(defF[0].value[0], 0x3FC00000u);
  EXPECT_EQ(defF[0].value[1], 0xC0000000u);
  EXPECT_EQ(defF[0].value[2], 0x40800000u);
  EXPECT_EQ(defF[0].value[3], 0u);
}

// Integer loop constants have count, start and step: channel w is not
// reported.
TEST_F(AssemblerConstants, IntegerConstantReportsThreeChannels) {
  ASSERT_FALSE(Report(Load(2, kRegI, {Int(8), Int(0), Int(1), Int(99)})).jumped);
  ASSERT_EQ(Ps().common.numDefIConstants, 1u);
  EXPECT_EQ(defI[0].reg, 2u);
  EXPECT_EQ(defI[0].value[0], 8u);
  EXPECT_EQ(defI[0].value[1], 0u);
  EXPECT_EQ(defI[0].value[2], 1u);
  EXPECT_EQ(defI[0].value[3], 0u);
  EXPECT_EQ(Ps().common.numIntrlIConstants, 0u);
}

// A named float in channel z: an internal entry with component 2, its source
// type and index.
TEST_F(AssemblerConstants, NamedFloatBecomesAnInternalEntry) {
  ASSERT_FALSE(Report(Load(7, kRegC, {F(1.0f), Konst{}, Named(5, 12)})).jumped);
  ASSERT_EQ(Ps().common.numIntrlFConstants, 1u);
  EXPECT_EQ(intrlF[0].reg, 7u);
  EXPECT_EQ(intrlF[0].component, 2u);
  EXPECT_EQ(intrlF[0].type, 5u);
  EXPECT_EQ(intrlF[0].desc[1], 12u);
  EXPECT_EQ(Ps().common.numDefFConstants, 1u);
}

// Booleans have no table here: nothing is reported and nothing fails.
TEST_F(AssemblerConstants, MissingTableIsSkipped) {
  const vxtest::JumpResult r = Report(Load(3, kRegB, {Int(1)}));
  EXPECT_FALSE(r.jumped);
  EXPECT_EQ(Ps().common.numDefBConstants, 0u);
}

// A report that a supplied table cannot take fails the attempt with 10
// instead of leaving the register unloaded.
TEST_F(AssemblerConstants, FullTablesFailTheAttempt) {
  struct Case {
    const char* name;
    RegType type;
    std::vector<Konst> channels;
  };
  const std::vector<Case> cases = {
      {"DEF float table", kRegC, {F(1.0f)}},
      {"internal float table", kRegC, {Named(3, 1)}},
      {"named integer", kRegI, {Named(3, 1)}},
      {"internal integer", kRegKI, {Int(4)}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TearDown();
    SetUp();
    _SC_HWSHADER& hw = Ps().common;
    hw.numDefFConstants = hw.maxDefFConstants;  // entries for other registers
    hw.numIntrlFConstants = hw.maxIntrlFConstants;
    hw.numIntrlIConstants = hw.maxIntrlIConstants;
    const vxtest::JumpResult r = Report(Load(9, k.type, k.channels));
    EXPECT_TRUE(r.jumped);
    EXPECT_EQ(r.code, kResultNoConstRegister);
  }
}

// The usage maps: a read of b3 sets bit 3 of the boolean map; c and K mark
// the float map, I and KI the integer map; a load writing nothing marks none.
TEST_F(AssemblerConstants, UsageMapsMarkTheRegister) {
  struct Case {
    RegType type;
    int reg;
    size_t mapOffset;  // byte offset of the map in the record
  };
  const _SC_HWSHADER& hw = Ps().common;
  for (const Case k : {Case{kRegB, 3, offsetof(_SC_HWSHADER, bConstantUsage)},
                       Case{kRegC, 40, offsetof(_SC_HWSHADER, fConstantUsage)},
                       Case{kRegK, 2, offsetof(_SC_HWSHADER, fConstantUsage)},
                       Case{kRegI, 1, offsetof(_SC_HWSHADER, iConstantUsage)},
                       Case{kRegKI, 33, offsetof(_SC_HWSHADER, iConstantUsage)}}) {
    SCOPED_TRACE(k.reg);
    IRInst* i = Load(k.reg, k.type, {Int(1)});
    ASSERT_FALSE(Run([&] { ma->UpdateConstMasks(i); }).jumped);
    const auto* map = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(&hw) + k.mapOffset);
    EXPECT_NE(map[k.reg / 32] & (1u << (k.reg % 32)), 0u);
  }
  IRInst* none = Load(6, kRegB, {Int(1)});
  none->operands[0].swizzle = SwizzleOrMaskInfo(0x01010101u);
  ASSERT_FALSE(Run([&] { ma->UpdateConstMasks(none); }).jumped);
  EXPECT_EQ(hw.bConstantUsage[0] & (1u << 6), 0u);
}

}  // namespace
}  // namespace zt
