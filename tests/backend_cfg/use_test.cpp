// Instruction sources, use lists and relative use counts, the partial-write
// input and resources, removal, dominance between instructions, and the
// interpolator bypass of option flag 22.
#include <gtest/gtest.h>

#include <vector>

#include "backend/ir/compile_passes.h"
#include "backend/ir/dominator.h"
#include "backend/ir/konst.h"
#include "tests/backend_cfg/cfg_fixture.h"

namespace {

namespace O = OpTables;
using cfgtest::CfgFixture;

struct UseTest : CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    Shader(1);
    cfg->flags |= kCfgUseLists;
    // The block gets no edges here; a test that depends on control flow has to add them itself.
    block = NewBlock();
    cfg->InsertBefore(*exit, *block);
  }
  // A new instruction appended to the test block.
  IRInst* Placed(O::Op op) {
    IRInst* i = New(op);
    block->Append(*i);
    return i;
  }
  // Copies the list in its stored order, one entry per link, so a user reading the definition
  // twice appears twice. A definition without a list gives an empty vector, the same as an empty
  // list.
  std::vector<IRInst*> Users(IRInst* def) {
    std::vector<IRInst*> v;
    if (def->useList != nullptr)
      for (uint32_t k = 0; k < def->useList->Count(); ++k) v.push_back((*def->useList)[k]);
    return v;
  }
  // Searches the instruction list of the block itself and does not rely on the alive flag, which
  // the tests check separately.
  bool Linked(IRInst* i) {
    for (IRInst* x : Insts(i->block))
      if (x == i) return true;
    return false;
  }
  // useCount is absolute and only means something relative to useCountBase. This plain difference
  // can go negative, unlike NumUses, so a count released twice shows up as -1.
  int64_t Uses(IRInst* i) { return i->useCount - cfg->useCountBase; }
  using L = std::vector<IRInst*>;
  Block* block = nullptr;
};

TEST_F(UseTest, EachLinkIsOneUseListEntryAndOneCount) {
  // The second base shows that counts start from the base and not from 0: two links give 1002.
  for (int64_t base : {int64_t{0}, int64_t{1000}}) {
    cfg->useCountBase = base;
    IRInst* def = Placed(O::IrMovFloat);
    IRInst* other = Placed(O::IrMovFloat);
    IRInst* user = Placed(O::IrAddFloat);
    // Both sources read the same definition, which makes two list entries and two counts, not one
    // per user.
    user->SetParm(1, def, true, compiler);
    user->SetParm(2, def, true, compiler);
    EXPECT_EQ(Users(def), (L{user, user})) << base;
    EXPECT_EQ(def->useCount, base + 2);
    EXPECT_TRUE(def->HasTwoUses(cfg));
    // Re-pointing one of the two links moves one entry and one count.
    user->SetParm(1, other, true, compiler);
    EXPECT_EQ(Users(def), L{user}) << base;
    EXPECT_EQ(def->useCount, base + 1);
    EXPECT_EQ(Users(other), L{user});
    EXPECT_EQ(other->useCount, base + 1);
    EXPECT_EQ(user->GetParm(1), other);
    // Without update only the definition changes.
    user->SetParm(2, other, false, compiler);
    // def still lists and counts a user that no longer reads it. Whoever passes false must do the
    // bookkeeping separately.
    EXPECT_EQ(Users(def), L{user});
    EXPECT_EQ(def->useCount, base + 1);
    EXPECT_EQ(user->GetParm(2), other);
  }
}

TEST_F(UseTest, RaisingTheBaseTurnsEveryCountIntoNoUse) {
  IRInst* def = Placed(O::IrMovFloat);
  def->useCount = 5;
  EXPECT_EQ(def->NumUses(cfg), 5);
  // A count equal to the base and one below it both mean no use, so NumUses gives 0 for 5 against
  // 9 and not -4. This lets one assignment reset every count without visiting the instructions.
  for (int64_t base : {int64_t{5}, int64_t{9}}) {
    cfg->useCountBase = base;
    EXPECT_TRUE(def->HasNoUse(cfg)) << base;
    EXPECT_EQ(def->NumUses(cfg), 0) << base;
    EXPECT_FALSE(def->HasSingleUseIgnoreInvariance(cfg));
  }
  // The next use counts from the base.
  IRInst* user = Placed(O::IrMovFloat);
  user->SetParm(1, def, true, compiler);
  // The stale 5 is first brought up to the base 9 and then counted, which gives 10; simply adding
  // one would give 6 and still read as unused.
  EXPECT_EQ(def->useCount, 10);
  EXPECT_TRUE(def->HasSingleUseIgnoreInvariance(cfg));
  EXPECT_TRUE(def->HasSingleUseAndNotInvariant(cfg));
  EXPECT_EQ(def->NumUses(cfg), 1);
  // An invariant instruction fails only the stricter of the two single-use queries.
  def->flags |= kInstInvariant;
  EXPECT_FALSE(def->HasSingleUseAndNotInvariant(cfg));
  EXPECT_TRUE(def->HasSingleUseIgnoreInvariance(cfg));
}

TEST_F(UseTest, ARecountWithTheBaseNearTwoToThe31) {
  // The base starts at 2147483638, ten below 2^31, so the raise that follows crosses the range of
  // a signed 32-bit integer. Base and counts have to stay 64 bits wide.
  cfg->useCountBase = (int64_t{1} << 31) - 10;
  IRInst* def = Placed(O::IrMovFloat);
  IRInst* user = Placed(O::IrAddFloat);
  user->SetParm(1, def, true, compiler);
  user->SetParm(2, def, true, compiler);
  ASSERT_EQ(def->NumUses(cfg), 2);
  // The raise depends on the instruction counter: 1000 ids move the base by 5000. It has to exceed
  // the uses counted so far, here 2, or def would still look used after the reset.
  compiler->instIdCounter = 1000;
  int32_t walk = cfg->walkNumber;
  cfg->BeginUseRecount();
  EXPECT_EQ(cfg->useCountBase, (int64_t{1} << 31) - 10 + 5000);
  // A recount also starts a new walk, so visit marks from the previous one no longer match.
  EXPECT_EQ(cfg->walkNumber, walk + 1);
  EXPECT_TRUE(def->HasNoUse(cfg));
  EXPECT_EQ(def->NumUses(cfg), 0);
  // The recount adds the use again, above 2^31.
  user->SetParm(1, def, true, compiler);
  EXPECT_TRUE(def->HasSingleUseIgnoreInvariance(cfg));
  // One use above the new base 2147488638 makes 2147488639.
  EXPECT_GT(def->useCount, int64_t{1} << 31);
}

TEST_F(UseTest, KillIfNotUsedLeavesUsedAndRootInstructions) {
  // Each row has just one reason to stay: the root has no uses, and the used instruction is no
  // root.
  struct Case {
    const char* name;
    uint32_t flags;
    int64_t extraUses;
  } cases[] = {{"root", kInstRoot, 0}, {"used", 0, 1}};
  for (const Case& c : cases) {
    IRInst* a = Placed(O::IrMovFloat);
    IRInst* u = Placed(O::IrMovFloat);
    u->SetParm(1, a, true, compiler);
    u->flags |= c.flags;
    // The count is set by hand, without linking a reader, because the decision rests on the count.
    u->useCount = cfg->useCountBase + c.extraUses;
    EXPECT_FALSE(u->KillIfNotUsed(compiler, false)) << c.name;
    // A refused removal must not have released the inputs already.
    EXPECT_EQ(Uses(a), 1) << c.name;
    EXPECT_EQ(Users(a), L{u});
    EXPECT_TRUE(Linked(u));
  }
}

TEST_F(UseTest, KillIfNotUsedDropsOneCountOfEachInput) {
  // u = a + b, neither read again: each input loses exactly the one use u had.
  IRInst* a = Placed(O::IrMovFloat);
  IRInst* b = Placed(O::IrMovFloat);
  IRInst* keep = Placed(O::IrMovFloat);
  // Gives a a second reader, so that its count can be seen to drop from 2 to 1 and not to 0.
  keep->SetParm(1, a, true, compiler);
  IRInst* u = Placed(O::IrAddFloat);
  u->SetParm(1, a, true, compiler);
  u->SetParm(2, b, true, compiler);
  ASSERT_EQ(Uses(a), 2);
  EXPECT_TRUE(u->KillIfNotUsed(compiler, false));
  EXPECT_EQ(Uses(a), 1);
  EXPECT_EQ(Uses(b), 0);
  EXPECT_EQ(Users(a), L{keep});
  EXPECT_EQ(Users(b), L{});
  EXPECT_FALSE(Linked(u));
  EXPECT_EQ(u->flags & kInstAlive, 0u);
  EXPECT_TRUE(Linked(a));

  // Counts already released by the caller are not released again.
  IRInst* v = Placed(O::IrMovFloat);
  v->SetParm(1, b, true, compiler);
  // Stands for a caller that has already given up the use v makes of b. Passing true then removes
  // only the list entry; a second release would leave Uses(b) at -1.
  --b->useCount;
  EXPECT_TRUE(v->KillIfNotUsed(compiler, true));
  EXPECT_EQ(Uses(b), 0);
  EXPECT_EQ(Users(b), L{});
}

TEST_F(UseTest, KillIfNotUsedTakesMixesAndPresubtractsLeftWithoutUse) {
  // u reads the mix m, which reads the presubtract p and g; p reads h.
  IRInst* h = Placed(O::IrMovFloat);
  IRInst* g = Placed(O::IrMovFloat);
  IRInst* p = Placed(O::IrPresubInvert);
  p->SetParm(1, h, true, compiler);
  IRInst* m = Placed(O::IrMix);
  // The number of sources of a mix is set here by hand, before its inputs are linked.
  m->numInputs = 2;
  m->SetParm(1, p, true, compiler);
  m->SetParm(2, g, true, compiler);
  IRInst* u = Placed(O::IrMovFloat);
  u->SetParm(1, m, true, compiler);
  // A second reader keeps g alive through another use.
  IRInst* other = Placed(O::IrMovFloat);
  other->SetParm(1, g, true, compiler);

  // The removal follows the inputs only through mixes and presubtracts. With u gone m has no use
  // and goes, then p for the same reason. It stops at h, a plain move, which ends with no use but
  // stays in the block.
  EXPECT_TRUE(u->KillIfNotUsed(compiler, false));
  EXPECT_FALSE(Linked(u));
  EXPECT_FALSE(Linked(m));
  EXPECT_FALSE(Linked(p));
  EXPECT_EQ(Uses(m), 0);
  EXPECT_EQ(Uses(p), 0);
  EXPECT_EQ(Uses(h), 0);
  // g loses the use of m only; the one left belongs to other.
  EXPECT_EQ(Uses(g), 1);
  EXPECT_EQ(Users(g), L{other});
  EXPECT_EQ(Users(h), L{});
  EXPECT_TRUE(Linked(h));
  EXPECT_TRUE(Linked(g));
}

TEST_F(UseTest, KillKeepsOrDropsCounts) {
  // Kill drops list entries and counts; the dead-code form only the entries.
  IRInst* a = Placed(O::IrMovFloat);
  IRInst* x = Placed(O::IrMovFloat);
  IRInst* y = Placed(O::IrMovFloat);
  x->SetParm(1, a, true, compiler);
  y->SetParm(1, a, true, compiler);
  x->Kill(false, compiler);
  EXPECT_EQ(Uses(a), 1);
  EXPECT_EQ(Users(a), L{y});
  y->KillInDeadCode(compiler);
  // The count remains at 1 although the list is now empty. After KillInDeadCode counts and lists
  // no longer agree, so it suits only callers that do not need the counts afterwards or adjust
  // them themselves.
  EXPECT_EQ(Uses(a), 1);
  EXPECT_EQ(Users(a), L{});
  // Without use lists kept, neither touches lists or counts.
  cfg->flags &= ~kCfgUseLists;
  IRInst* z = Placed(O::IrMovFloat);
  z->SetParm(1, a, false, compiler);
  z->Kill(false, compiler);
  // This is still the count y left behind; z added none and removed none.
  EXPECT_EQ(Uses(a), 1);
}

TEST_F(UseTest, KillLoadConstKeepsConstantRegisters) {
  struct Case {
    // The register type of the destination decides. Loads into kRegC and kRegENC survive the call
    // and remain both linked and alive.
    uint32_t type;
    bool stays;
  } cases[] = {{O::kRegC, true}, {O::kRegENC, true}, {O::kRegK, false}, {O::kRegB, false}};
  for (const Case& c : cases) {
    IRInst* load = New(O::IrLoadConst);
    load->operands[0].regType = c.type;
    entry->InsertLoad(*load);
    load->KillLoadConst(false, compiler);
    EXPECT_EQ(Linked(load), c.stays) << c.type;
    EXPECT_EQ((load->flags & kInstAlive) != 0, c.stays) << c.type;
  }
}

TEST_F(UseTest, RemovalFixesTheLastLoadAndTheIssueGroup) {
  IRInst* first = New(O::IrLoadInterp);
  IRInst* second = New(O::IrLoadInterp);
  entry->InsertLoad(*first);
  entry->InsertLoad(*second);
  ASSERT_EQ(entry->lastLoad, second);
  second->Kill(false, compiler);
  // lastLoad has to step back to the load before, or it would go on pointing at an instruction
  // that has left the block.
  EXPECT_EQ(entry->lastLoad, first);

  // p is grouped with q; q leaves, so p ends its group. Removing q again
  // changes nothing.
  IRInst* p = Placed(O::IrMovFloat);
  IRInst* q = Placed(O::IrMovFloat);
  IRInst* r = Placed(O::IrMovFloat);
  p->flags |= kInstGrouped;
  q->Kill(false, compiler);
  // The flag ties an instruction to the one after it. Left set, it would now pull r into the group
  // of p.
  EXPECT_EQ(p->flags & kInstGrouped, 0u);
  // Both forms of removal can be repeated: the neighbours p and r were joined by the first and
  // must not be relinked from the old pointers of q.
  q->Kill(false, compiler);
  q->RemoveFromBlock();
  L now = Insts(block);
  // Guards the iterator arithmetic on the next line, which steps back two places from the end.
  ASSERT_GE(now.size(), 2u);
  EXPECT_EQ((L{p, r}), L(now.end() - 2, now.end()));
  EXPECT_EQ(p->next, static_cast<DListLink*>(r));
  EXPECT_EQ(r->prev, static_cast<DListLink*>(p));
}

TEST_F(UseTest, PartialWriteInput) {
  IRInst* d = Placed(O::IrMovFloat);
  IRInst* e = Placed(O::IrMovFloat);
  IRInst* i = Placed(O::IrMovFloat);
  // The move has one operation input, so the previous value is expected in source 2.
  ASSERT_EQ(i->numInputs, 1);
  i->SetPWInput(d, true, compiler);
  EXPECT_EQ(i->numInputs, 2);
  EXPECT_NE(i->flags & kInstPartialWrite, 0u);
  EXPECT_EQ(i->GetParm(2), d);
  // All four entries are 4, so at first no channel is taken from the previous value; the caller
  // sets the swizzle afterwards.
  EXPECT_EQ(i->operands[2].swizzle.Value(), 0x04040404u);
  EXPECT_EQ(Uses(d), 1);
  // A second call replaces the definition; the source and its swizzle stay.
  i->operands[2].swizzle = SwizzleOrMaskInfo(0x04040100u);
  // As the partial-write flag is already set, the call reuses source 2 and does not append a
  // third. The use moves from d to e.
  i->SetPWInput(e, true, compiler);
  EXPECT_EQ(i->numInputs, 2);
  EXPECT_EQ(i->GetParm(2), e);
  EXPECT_EQ(i->operands[2].swizzle.Value(), 0x04040100u);
  EXPECT_EQ(Uses(d), 0);
  EXPECT_EQ(Users(d), L{});
  EXPECT_EQ(Uses(e), 1);

  // Definition and swizzle are read and written back as a pair, which lets a caller change both in
  // one step.
  IRInst::Operand data{};
  i->GetPWData(data);
  EXPECT_EQ(data.parm, e);
  EXPECT_EQ(data.swizzle.Value(), 0x04040100u);
  data.parm = d;
  data.swizzle = SwizzleOrMaskInfo(0x04000404u);
  i->SetPWData(data, false, compiler);
  EXPECT_EQ(i->GetParm(2), d);
  EXPECT_EQ(i->operands[2].swizzle.Value(), 0x04000404u);
}

TEST_F(UseTest, AResourceGoesBeforeThePartialWriteInput) {
  IRInst* a = Placed(O::IrMovFloat);
  IRInst* pw = Placed(O::IrMovFloat);
  IRInst* res = Placed(O::IrMovFloat);
  IRInst* i = Placed(O::IrMovFloat);
  i->SetParm(1, a, false, compiler);
  i->SetPWInput(pw, false, compiler);
  // Marks the register fields of slot 2, so that the checks below can tell which parts of the
  // operand move with the input.
  i->operands[2].regNum = 22;
  i->operands[2].regType = O::kRegR;
  i->operands[2].swizzle = SwizzleOrMaskInfo(0x04040100u);
  // The return value is the slot the resource took. The partial-write input has to remain the last
  // source, so it shifts from 2 to 3 and the resource takes its place with an identity swizzle.
  EXPECT_EQ(i->AddResource(res, compiler), 2);
  EXPECT_EQ(i->numInputs, 3);
  EXPECT_EQ(i->GetParm(2), res);
  EXPECT_EQ(i->operands[2].swizzle.Value(), kIdentitySwizzle);
  EXPECT_EQ(i->GetParm(3), pw);
  EXPECT_EQ(i->operands[3].swizzle.Value(), 0x04040100u);
  // Only the definition and swizzle moved.
  EXPECT_EQ(i->operands[2].regNum, 22);
  // Slot 3 has the defaults of an unbound operand: the register number and type are not carried
  // over with the shifted input.
  EXPECT_EQ(i->operands[3].regNum, -1);
  EXPECT_EQ(i->operands[3].regType, kNoRegType);
  EXPECT_EQ(i->GetParm(1), a);

  // Without a partial-write input the resource is the new last source.
  IRInst* j = Placed(O::IrAddFloat);
  // The add already has two sources, so the resource becomes the third.
  EXPECT_EQ(j->AddResource(res, compiler), 3);
  EXPECT_EQ(j->GetParm(3), res);
  EXPECT_EQ(j->numInputs, 3);
}

TEST_F(UseTest, PhisMixesAndPresubtractsTakeNoResource) {
  IRInst* res = Placed(O::IrMovFloat);
  VRegInfo* r = table()->FindOrCreate(O::kRegR, 3, 0);
  for (O::Op op : {O::IrPhi, O::IrMix, O::IrPresubInvert, O::IrPresubSub}) {
    IRInst* i = Placed(op);
    int inputs = i->numInputs;
    // 0 is never a source slot and so serves as the refusal. The overload taking a register
    // returns nothing that is checked here, so its refusal shows in the unchanged number of
    // inputs.
    EXPECT_EQ(i->AddResource(res, compiler), 0) << op;
    i->AddResource(r);
    EXPECT_EQ(i->numInputs, inputs) << op;
    EXPECT_EQ(i->GetParm(inputs + 1), nullptr) << op;
  }
}

TEST_F(UseTest, SetParmLAsksTheTarget) {
  IRInst* def = Placed(O::IrMovFloat);
  IRInst* i = Placed(O::IrAddFloat);
  const SwizzleOrMaskInfo before = i->operands[2].swizzle;
  cfgtest::AnsweringTarget* t = Answering();
  // The target's answer is set by the test, and the target records how often and for which input
  // it was asked.
  t->legalInput = false;
  // Everything is requested at once, so a setter that wrote any field before asking would be
  // caught by the checks below.
  EXPECT_FALSE(i->SetParmL(2, def, true, true, SwizzleOrMaskInfo(0u), compiler));
  EXPECT_EQ(t->legalInputQuestions, 1);
  EXPECT_EQ(t->lastInput, 2);
  EXPECT_EQ(i->GetParm(2), nullptr);
  EXPECT_EQ(i->operands[2].swizzle, before);
  EXPECT_EQ(i->operands[2].flags & (kOperandNegate | kOperandAbs), 0u);

  t->legalInput = true;
  // With true and false only the absolute-value flag appears: the first of the two is the absolute
  // value, the second the negation.
  EXPECT_TRUE(i->SetParmL(2, def, true, false, SwizzleOrMaskInfo(0x01010101u), compiler));
  EXPECT_EQ(i->GetParm(2), def);
  EXPECT_EQ(i->operands[2].swizzle.Value(), 0x01010101u);
  EXPECT_EQ(i->operands[2].flags & (kOperandNegate | kOperandAbs), kOperandAbs);
  EXPECT_EQ(Uses(def), 0);  // no use bookkeeping
}

TEST_F(UseTest, InputsBoundToRegisters) {
  VRegInfo* dst = table()->FindOrCreate(O::kRegR, 1, 0);
  VRegInfo* x = table()->FindOrCreate(O::kRegR, 2, 0);
  IRInst* i = Placed(O::IrMovFloat);
  // Clears the source that a move starts with, so that AddAnInput fills slot 1.
  i->numInputs = 0;
  i->SetOperandWithVReg(0, dst);
  i->AddAnInput(x, compiler);  // the operation input
  EXPECT_EQ(i->numInputs, 1);
  EXPECT_EQ(i->operands[1].reg, x);
  EXPECT_EQ(i->operands[1].regNum, x->GetEffectiveName());
  EXPECT_EQ(i->flags & kInstPartialWrite, 0u);
  // Beyond the operation inputs, the destination register is the previous
  // value of the channels the move does not write.
  i->operands[2].swizzle = SwizzleOrMaskInfo(0x04040404u);
  // A move has one operation input and slot 1 is taken, so this second one counts as the
  // partial-write input and sets the flag. The swizzle put there beforehand is replaced by the
  // identity.
  i->AddAnInput(dst, compiler);
  EXPECT_EQ(i->numInputs, 2);
  EXPECT_NE(i->flags & kInstPartialWrite, 0u);
  EXPECT_EQ(i->operands[2].swizzle.Value(), kIdentitySwizzle);

  // Every source naming def's destination register links to def.
  IRInst* def = Placed(O::IrMovFloat);
  def->SetOperandWithVReg(0, x);
  IRInst* j = Placed(O::IrMulAddFloat);
  j->SetOperandWithVReg(1, x);
  j->SetOperandWithVReg(2, dst);
  j->SetOperandWithVReg(3, x);
  // Matching goes by the register bound to each source: 1 and 3 name x and are linked, 2 names dst
  // and stays empty. No use is counted, so that remains for the caller to do.
  j->AddReachingLink(def, compiler);
  EXPECT_EQ(j->GetParm(1), def);
  EXPECT_EQ(j->GetParm(2), nullptr);
  EXPECT_EQ(j->GetParm(3), def);
  EXPECT_EQ(Uses(def), 0);
  EXPECT_TRUE(def->DefEqualsSrcOperand(j, 3));
  EXPECT_FALSE(def->DefEqualsSrcOperand(j, 2));
}

TEST_F(UseTest, BookkeepingOverAllSourcesOnlyWithUseLists) {
  IRInst* a = Placed(O::IrMovFloat);
  IRInst* i = Placed(O::IrAddFloat);
  // Linked without bookkeeping, so lists and counts start out empty.
  i->SetParm(1, a, false, compiler);
  i->SetParm(2, a, false, compiler);
  cfg->flags &= ~kCfgUseLists;
  i->IncrementInputRefsAndUses(cfg);
  EXPECT_EQ(Uses(a), 0);
  EXPECT_EQ(Users(a), L{});
  cfg->flags |= kCfgUseLists;
  // Adds one entry and one count for each source, hence two of each for the same definition.
  i->IncrementInputRefsAndUses(cfg);
  EXPECT_EQ(Uses(a), 2);
  EXPECT_EQ(Users(a), (L{i, i}));
  // The two undo calls each do half: this one empties the list and keeps the counts, and
  // DecrementInputRefs takes back the counts. Undoing the increment takes both.
  i->DecrementInputUses(cfg);
  EXPECT_EQ(Uses(a), 2);
  EXPECT_EQ(Users(a), L{});
  i->DecrementInputRefs(cfg);
  EXPECT_EQ(Uses(a), 0);
}

TEST_F(UseTest, DominanceBetweenInstructions) {
  // entry -> h -> {t, e} -> f -> exit; h holds m, then a compare-like
  // instruction with the step-over flag, then n.
  Block* h = NewBlock();
  Block* t = NewBlock();
  Block* e = NewBlock();
  Block* f = NewBlock();
  for (Block* b : {h, t, e, f}) cfg->InsertBefore(*exit, *b);
  Block::MakePredAndSuccEdge(entry, h);
  Block::MakePredAndSuccEdge(h, t);
  Block::MakePredAndSuccEdge(h, e);
  Block::MakePredAndSuccEdge(t, f);
  Block::MakePredAndSuccEdge(e, f);
  Block::MakePredAndSuccEdge(f, exit);
  // Needs the edges in place. The instructions can be added afterwards, because dominance is
  // computed between blocks and the order inside a block comes from its list.
  ASSERT_FALSE(Run([&] { Dominator::Run(cfg); }).jumped);
  IRInst* m = New(O::IrMovFloat);
  h->Append(*m);
  IRInst* a = New(O::IrMovFloat);
  t->Append(*a);
  IRInst* a2 = New(O::IrMovFloat);
  t->Append(*a2);
  IRInst* b = New(O::IrMovFloat);
  e->Append(*b);
  // t and e are siblings under h, so the answer is the last instruction of h. Within one block it
  // is the earlier of the two, whichever order they are passed in.
  EXPECT_EQ(IRInst::CommonDominator(a, b), m);
  EXPECT_EQ(IRInst::CommonDominator(a2, a), a);
  EXPECT_TRUE(m->Dominates(a));
  EXPECT_FALSE(a->Dominates(m));
  EXPECT_FALSE(a->Dominates(b));
  EXPECT_TRUE(a->Dominates(a2));
  EXPECT_FALSE(a2->Dominates(a));
  // An instruction dominates itself.
  EXPECT_TRUE(a->Dominates(a));
  // A step-over instruction just before the last one is passed by.
  IRInst* cmp = New(O::IrMovFloat);
  cmp->flags |= kInstStepOver;
  h->Append(*cmp);
  IRInst* n = New(O::IrMovFloat);
  h->Append(*n);
  // h now holds m, cmp, n. With cmp flagged, the search skips both n and cmp and lands on m; once
  // the flag is cleared, the last instruction n is the answer again.
  EXPECT_EQ(IRInst::CommonDominator(a, b), m);
  cmp->flags &= ~kInstStepOver;
  EXPECT_EQ(IRInst::CommonDominator(a, b), n);
}

TEST_F(UseTest, ReadingTheLoadAndStoreSources) {
  IRInst* s1 = Placed(O::IrMovFloat);
  IRInst* s2 = Placed(O::IrMovFloat);
  IRInst* s3 = Placed(O::IrMovFloat);
  // The roles of the two sources depend on the opcode. A read has its index in source 1 and its
  // load value in source 2, a write the other way round. For other opcodes, such as the add, the
  // value is source 1 and the index source 2 for loads and stores alike.
  struct Case {
    O::Op op;
    IRInst* load;
    IRInst* loadIndex;
    IRInst* storeIndex;
    IRInst* storeValue;
  } cases[] = {{O::IrLDSRead, s2, s1, s2, s1}, {O::IrLDSWrite, s1, s2, s1, s2}, {O::IrAddFloat, s1, s2, s2, s1}};
  for (const Case& c : cases) {
    IRInst* i = Placed(c.op);
    i->SetParm(1, s1, false, compiler);
    i->SetParm(2, s2, false, compiler);
    // The store link is kept apart from sources 1 and 2, which the getters below still find
    // unchanged.
    i->SetStoreParm(s3, false, compiler);
    EXPECT_EQ(i->GetLoadParm(), c.load) << c.op;
    EXPECT_EQ(i->GetLoadIndexParm(), c.loadIndex) << c.op;
    EXPECT_EQ(i->GetStoreIndexParm(), c.storeIndex) << c.op;
    EXPECT_EQ(i->GetStoreValueParm(), c.storeValue) << c.op;
    EXPECT_EQ(i->GetStoreParm(), s3) << c.op;
    // Has to choose the slot by opcode just as GetLoadParm does: source 2 for the read, source 1
    // for the other two.
    i->SetLoadParm(s3, false, compiler);
    EXPECT_EQ(i->GetLoadParm(), s3) << c.op;
  }
}

// A pixel shader whose product of an interpolated input and a loaded constant
// is read by two users.
struct DeleteCodeForVsTest : UseTest {
  // Each test calls this first, since it sets the pointers below. The kind is the only thing that
  // varies: 1 for the pixel shader the pass works on, 0 for a vertex shader.
  void Build(int kind) {
    cfg->shaderKind = kind;
    interp = New(O::IrLoadInterp);
    entry->InsertLoad(*interp);
    konst = New(O::IrLoadConst);
    konst->operands[0].regType = O::kRegC;
    entry->InsertLoad(*konst);
    mul = Placed(O::IrMulFloat);
    mul->SetParm(1, konst, true, compiler);
    mul->SetParm(2, interp, true, compiler);
    u1 = Placed(O::IrMovFloat);
    u1->SetParm(1, mul, true, compiler);
    u2 = Placed(O::IrAddFloat);
    u2->SetParm(1, konst, true, compiler);
    // Reads the constant directly as well, so that the pass can be seen to replace only the link
    // to the product.
    u2->SetParm(2, mul, true, compiler);
    compiler->SetOptFlag(22);
  }
  IRInst *interp, *konst, *mul, *u1, *u2;
};

TEST_F(DeleteCodeForVsTest, UsersReadTheInterpolatedInput) {
  Build(1);
  DefaultCompilePasses().deleteCodeForVs(cfg);
  EXPECT_EQ(u1->GetParm(1), interp);
  EXPECT_EQ(u2->GetParm(2), interp);
  EXPECT_EQ(u2->GetParm(1), konst);
  // mul itself still reads the input, and u1 and u2 have joined it.
  EXPECT_EQ(Uses(interp), 3);
  EXPECT_EQ(Uses(mul), 0);
  EXPECT_EQ(Users(mul), L{});
  // The order matters in this check: u2 comes before u1, so the readers of mul are moved starting
  // from the last.
  EXPECT_EQ(Users(interp), (L{mul, u2, u1}));
  EXPECT_TRUE(Linked(mul));  // left to dead-code elimination
}

TEST_F(DeleteCodeForVsTest, AVertexShaderIsUntouched) {
  Build(0);
  DefaultCompilePasses().deleteCodeForVs(cfg);
  EXPECT_EQ(u1->GetParm(1), mul);
  EXPECT_EQ(u2->GetParm(2), mul);
  EXPECT_EQ(Uses(mul), 2);
  EXPECT_EQ(Uses(interp), 1);
}

TEST_F(DeleteCodeForVsTest, AClampingMoveOfAnInterpolatedInputIsPassedBy) {
  Build(1);
  IRInst* mov = Placed(O::IrMovFloat);
  mov->SetParm(1, interp, true, compiler);
  IRInst* plain = Placed(O::IrMovFloat);
  plain->SetParm(1, interp, true, compiler);
  IRInst* readsMov = Placed(O::IrMovFloat);
  readsMov->SetParm(1, mov, true, compiler);
  IRInst* readsPlain = Placed(O::IrMovFloat);
  readsPlain->SetParm(1, plain, true, compiler);
  // From here on mov and plain differ only in the clamp. The reader of the clamping move is
  // re-pointed to the input, while the reader of the plain one keeps its source.
  mov->clamp = true;
  DefaultCompilePasses().deleteCodeForVs(cfg);
  EXPECT_EQ(readsMov->GetParm(1), interp);
  EXPECT_EQ(readsPlain->GetParm(1), plain);
}

TEST_F(UseTest, TheCompileSequenceDropsTheBlockOrders) {
  // Connects the test block to entry and exit, so that the depth-first order has a complete path
  // to walk.
  Block::MakePredAndSuccEdge(entry, block);
  Block::MakePredAndSuccEdge(block, exit);
  ASSERT_FALSE(Run([&] { cfg->GetDfOrder(); }).jumped);
  // Shows that an order was really built, so that the null pointer after the pass means it was
  // dropped.
  ASSERT_NE(cfg->dfOrder, nullptr);
  DefaultCompilePasses().invalidateBlockOrders(cfg);
  EXPECT_EQ(cfg->dfOrder, nullptr);
  EXPECT_EQ(cfg->graphPostOrder, nullptr);
}

}  // namespace
