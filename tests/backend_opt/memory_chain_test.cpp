// Scratch memory chains: which store supplies a load, the relinking of a
// load past stores that cannot supply it, the copy of each stored value, and
// the forwarding of stored values to the readers of a load.
#include <gtest/gtest.h>

#include "backend/opt/fold/memory_chains.h"
#include "tests/backend_opt/rule_fixture.h"

namespace {

using namespace ruletest;

struct MemoryChain : RuleFixture {
  void SetUp() override {
    RuleFixture::SetUp();
    start = Make(O::IrMemInit, 0);
  }
  // A store of the value defined by value (register r[k]) to index, writing
  // mask, over the older memory state.
  IRInst* Store(int32_t index, SwizzleOrMaskInfo mask, IRInst* older, IRInst* value = nullptr) {
    IRInst* s = Make(O::IrScratchStore, 0, mask);
    s->memoryIndex = index;
    VRegInfo* v = value != nullptr ? value->operands[0].reg : r[2];
    s->SetOperandWithVReg(1, v);
    s->SetOperandWithVReg(2, r[5]);
    s->numInputs = 2;
    s->flags |= kInstPartialWrite;
    if (value != nullptr) s->SetParm(1, value, false, compiler);
    s->SetParm(2, older, false, compiler);
    return s;
  }
  IRInst* Load(int32_t index, IRInst* state) {
    IRInst* l = Make(O::IrScratchLoad, 1);
    l->SetOperandWithVReg(0, r[3]);
    l->memoryIndex = index;
    l->SetParm(1, state, false, compiler);
    return l;
  }
  static RequiredChannels Need(int x, int y, int z, int w) { return RequiredChannels(x, y, z, w); }
  IRInst* Find(IRInst* load, RequiredChannels needed, bool relink) {
    IRInst* found = nullptr;
    EXPECT_FALSE(Run([&] { found = FindStoreOrReduceLinkToStoreChain(load, load->GetParm(1), needed, relink, compiler); })
                     .jumped);
    return found;
  }
  // A value defined in r[k], current on its register.
  IRInst* Value(int k) {
    IRInst* d = Make(O::IrMovFloat, 1);
    d->SetOperandWithVReg(0, r[k]);
    d->SetOperandWithVReg(1, r[4]);
    KeyedValue* v = Record(d);
    EXPECT_FALSE(Run([&] { d->SetupForValueNumbering(compiler); }).jumped);
    d->SetValueData(0, v);
    r[k]->SSA_NameStackPush(b, v);
    return d;
  }
  IRInst* start = nullptr;
};

TEST_F(MemoryChain, TheStoreThatSuppliesALoad) {
  // Index 3 against a newest store of -1: they may overlap, nothing found.
  IRInst* s1 = Store(-1, kXYZW, start);
  EXPECT_EQ(Find(Load(3, s1), Need(1, 0, 0, 0), true), nullptr);

  // Index -5 past a store of -1 to the store of -5.
  IRInst* s5 = Store(-5, kXYZW, start);
  IRInst* s1b = Store(-1, kXYZW, s5);
  EXPECT_EQ(Find(Load(-5, s1b), Need(1, 0, 0, 0), true), s5);

  // A same-index store writing only z does not supply x.
  IRInst* full = Store(3, kXYZW, start);
  IRInst* zOnly = Store(3, SwizzleOrMaskInfo(1, 1, 0, 1), full);
  EXPECT_EQ(Find(Load(3, zOnly), Need(1, 0, 0, 0), false), full);
  EXPECT_EQ(Find(Load(3, zOnly), Need(0, 0, 1, 0), false), zOnly);

  // Never stored: the chain's start.
  EXPECT_EQ(Find(Load(3, start), Need(1, 0, 0, 0), false), start);

  // Unrecorded locations overlap everything, themselves included.
  IRInst* unknown = Store(kNoMemoryIndex, kXYZW, full);
  EXPECT_EQ(Find(Load(kNoMemoryIndex, unknown), Need(1, 0, 0, 0), false), nullptr);
}

TEST_F(MemoryChain, ALoadIsRelinkedPastStoresThatCannotSupplyIt) {
  IRInst* overlapping = Store(7, kXYZW, start);
  IRInst* a = Store(-2, kXYZW, overlapping);
  IRInst* c = Store(-1, kXYZW, a);
  IRInst* load = Load(-9, c);
  EXPECT_EQ(Find(load, Need(1, 0, 0, 0), false), nullptr);
  EXPECT_EQ(load->GetParm(1), c);
  EXPECT_EQ(Find(load, Need(1, 0, 0, 0), true), nullptr);
  EXPECT_EQ(load->GetParm(1), overlapping);
}

TEST_F(MemoryChain, EachStoreGetsACopyOfItsValue) {
  IRInst* d = Value(2);
  IRInst* s = Store(3, kXY, start, d);
  KeyedValue* v = Record(s);
  v->definitions[1] = d;
  ASSERT_FALSE(Run([&] { v->AddCopyForMemStoreValue(); }).jumped);
  IRInst* copy = static_cast<IRInst*>(static_cast<DListNode*>(s->prev));
  ASSERT_EQ(Op(copy), static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(copy->operands[0].swizzle, kXY);
  EXPECT_EQ(copy->operands[0].regType, static_cast<uint32_t>(O::kRegR));
  EXPECT_NE(copy->operands[0].reg, r[2]);
  EXPECT_LT(copy->operands[0].reg->number, 0);  // a fresh temporary
  EXPECT_EQ(copy->GetOperand(1)->reg, r[2]);
  EXPECT_EQ(copy->GetOperand(1)->swizzle, SwizzleOrMaskInfo(0, 1, 4, 4));
  EXPECT_EQ(copy->GetParm(1), d);
  // The store is unchanged.
  EXPECT_EQ(s->GetOperand(1)->reg, r[2]);
  EXPECT_EQ(s->GetParm(1), d);
  // The copy's value is current for its temporary.
  VRegInfo* t = copy->operands[0].reg;
  ASSERT_GT(t->nameStack->Count(), 0u);
  EXPECT_EQ((*t->nameStack)[t->nameStack->Count() - 1]->inst, copy);
}

struct Forwarding : MemoryChain {
  // reader = r[3] + r[1], where r[3] holds the load's value.
  KeyedValue* Reader(IRInst* load, SwizzleOrMaskInfo swizzle = SwizzleOrMaskInfo(kIdentitySwizzle)) {
    KeyedValue* lv = Record(load);
    r[3]->SSA_NameStackPush(b, lv);
    reader = Make(O::IrAddFloat, 2);
    reader->SetOperandWithVReg(1, r[3]);
    reader->GetOperand(1)->swizzle = swizzle;
    KeyedValue* v = Record(reader);
    v->definitions[1] = load;
    return v;
  }
  bool Reduce(KeyedValue* v) {
    bool fired = false;
    EXPECT_FALSE(Run([&] { fired = v->ReduceArg(); }).jumped);
    return fired;
  }
  IRInst* reader = nullptr;
};

TEST_F(Forwarding, AReaderOfALoadReadsTheStoredValue) {
  IRInst* d = Value(2);
  IRInst* s = Store(3, kXYZW, start, d);
  KeyedValue* v = Reader(Load(3, s));
  ASSERT_TRUE(Reduce(v));
  EXPECT_EQ(reader->GetOperand(1)->reg, r[2]);
  EXPECT_EQ(v->definitions[1], d);
}

TEST_F(Forwarding, AnOverwrittenValueIsReadFromItsCopy) {
  IRInst* d = Value(2);
  // The copy right before the store, then the value's register rewritten.
  IRInst* copy = Make(O::IrMovFloat, 1);
  VRegInfo* t = nullptr;
  ASSERT_FALSE(Run([&] { t = table()->FindOrCreate(O::kRegR, 40, 0); }).jumped);
  copy->SetOperandWithVReg(0, t);
  copy->SetParm(1, d, false, compiler);
  IRInst* s = Store(3, kXYZW, start, d);
  Value(2);
  KeyedValue* v = Reader(Load(3, s));
  ASSERT_TRUE(Reduce(v));
  EXPECT_EQ(reader->GetOperand(1)->reg, t);
  EXPECT_EQ(v->definitions[1], copy);
}

TEST_F(Forwarding, AnythingElseBeforeTheStoreIsNotTheValue) {
  // A mix of something else sits between the copy and the store.
  IRInst* d = Value(2);
  IRInst* mix = Make(O::IrMix, 2);
  mix->SetOperandWithVReg(0, r[4]);
  IRInst* s = Store(3, kXYZW, start, d);
  Value(2);
  (void)mix;
  KeyedValue* v = Reader(Load(3, s));
  EXPECT_FALSE(Reduce(v));
  EXPECT_EQ(reader->GetOperand(1)->reg, r[3]);
}

TEST_F(Forwarding, TwoStoresGiveTwoMoves) {
  IRInst* dx = Value(1);
  IRInst* dy = Value(2);
  IRInst* sx = Store(3, kX, start, dx);
  IRInst* sy = Store(3, SwizzleOrMaskInfo(1, 0, 1, 1), sx, dy);
  IRInst* load = Load(3, sy);
  KeyedValue* v = Reader(load, SwizzleOrMaskInfo(0, 1, 4, 4));
  ASSERT_TRUE(Reduce(v));
  // The move of the first store found (y) is right before the reader, the
  // move of x before it, and the first takes x from the second.
  IRInst* m0 = static_cast<IRInst*>(static_cast<DListNode*>(reader->prev));
  IRInst* m1 = static_cast<IRInst*>(static_cast<DListNode*>(m0->prev));
  ASSERT_EQ(Op(m0), static_cast<uint32_t>(O::IrMovFloat));
  ASSERT_EQ(Op(m1), static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(m0->operands[0].swizzle, SwizzleOrMaskInfo(1, 0, 1, 1));
  EXPECT_EQ(m0->GetOperand(1)->reg, r[2]);
  EXPECT_EQ(m1->operands[0].swizzle, kX);
  EXPECT_EQ(m1->GetOperand(1)->reg, r[1]);
  EXPECT_NE(m0->flags & kInstPartialWrite, 0u);
  EXPECT_EQ(m0->GetParm(m0->numInputs), m1);
  EXPECT_EQ(reader->GetOperand(1)->reg, r[3]);
  EXPECT_EQ(v->definitions[1], m0);
}

}  // namespace
