// Dead-code elimination: what the walk from the roots reaches and counts,
// what the sweep removes or keeps, the LDS atomics that stop returning a
// value, and partial writes that a later one overwrites whole.
#include <gtest/gtest.h>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/reg_types.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

struct DeadCode : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    b = AddBlock();
    // Start from a root set of the test's own.
    while (cfg->rootSet->Count() > 0) cfg->rootSet->Remove(cfg->rootSet->Count() - 1);
  }
  // An instruction of op appended to b, reading the given definitions.
  IRInst* Put(O::Op op, std::initializer_list<IRInst*> reads, SwizzleOrMaskInfo mask = kXYZW) {
    IRInst* i = New(op);
    int k = 1;
    for (IRInst* d : reads) i->SetParm(k++, d, false, compiler);
    i->operands[0].swizzle = mask;
    b->Append(*i);
    return i;
  }
  void Root(IRInst* i) { cfg->rootSet->Append(i); }
  // Roots made by the opcodes' own set-up are the test's to name.
  void ClearRoots() {
    while (cfg->rootSet->Count() > 0) cfg->rootSet->Remove(cfg->rootSet->Count() - 1);
  }
  int64_t Uses(const IRInst* i) const {
    const int64_t n = i->useCount - cfg->useCountBase;
    return n > 0 ? n : 0;
  }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
  vxtest::JumpResult Dce() { return Run([&] { cfg->EliminateDeadCode(false); }); }

  Block* b = nullptr;
};

TEST_F(DeadCode, ReachedInstructionsStayWithExactCountsAndTheRestGoes) {
  IRInst* load = Put(O::IrMovFloat, {});
  IRInst* twice = Put(O::IrAddFloat, {load, load});
  IRInst* unread = Put(O::IrMulFloat, {load, twice});
  IRInst* out = Put(O::IrMovFloat, {twice});
  ClearRoots();
  Root(out);
  ASSERT_FALSE(Dce().jumped);
  EXPECT_FALSE(Alive(unread));
  EXPECT_EQ(Insts(b), std::vector<IRInst*>({load, twice, out}));
  EXPECT_EQ(Uses(load), 2);  // read twice by one user; the dead mul's reads are not counted
  EXPECT_EQ(Uses(twice), 1);
  EXPECT_EQ(Uses(out), 0);

  // A second run removes nothing and counts the same.
  ASSERT_FALSE(Dce().jumped);
  EXPECT_EQ(Insts(b), std::vector<IRInst*>({load, twice, out}));
  EXPECT_EQ(Uses(load), 2);
  EXPECT_EQ(Uses(twice), 1);
}

TEST_F(DeadCode, ARootWritingNoChannelIsNoStartAndKeptInstructionsStay) {
  IRInst* a = Put(O::IrMovFloat, {});
  IRInst* silent = Put(O::IrMovFloat, {a}, kNone);
  IRInst* keptSilent = Put(O::IrMovFloat, {a}, kNone);
  keptSilent->flags |= kInstStepOver;
  IRInst* reader = Put(O::IrMovFloat, {});
  IRInst* readSilent = Put(O::IrMovFloat, {}, kNone);
  reader->SetParm(1, readSilent, false, compiler);
  ClearRoots();
  Root(silent);
  Root(keptSilent);
  Root(reader);
  ASSERT_FALSE(Dce().jumped);
  EXPECT_FALSE(Alive(silent));
  // Kept, but no start: what it reads goes.
  EXPECT_TRUE(Alive(keptSilent));
  EXPECT_FALSE(Alive(a));
  // Reached through another root.
  EXPECT_TRUE(Alive(readSilent));
}

TEST_F(DeadCode, AnEmptyRootSetLeavesOnlyMarkersAndKeptInstructions) {
  IRInst* a = Put(O::IrMovFloat, {});
  IRInst* kept = Put(O::IrMovFloat, {a});
  kept->flags |= kInstRoot;
  IRInst* step = Put(O::IrMovFloat, {});
  step->flags |= kInstStepOver;
  Put(O::IrAddFloat, {a, a});
  ClearRoots();
  ASSERT_FALSE(Dce().jumped);
  EXPECT_EQ(Insts(b), std::vector<IRInst*>({kept, step}));
  EXPECT_TRUE(Alive(b->entryInst));
  EXPECT_TRUE(Alive(b->exitInst));
}

TEST_F(DeadCode, AtomicsWhoseReturnedValueDiesStopReturningIt) {
  struct Case {
    O::Op op, noReturn;
  } cases[] = {{O::IrLDSReadAdd, O::IrLDSAdd}, {O::IrLDSReadXchg, O::IrLDSWrite}, {O::IrLDSCmpXchg, O::IrLDSCmp}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.op);
    IRInst* atomic = Put(t.op, {});
    atomic->operands[0].regType = OpTables::kRegLDS;
    atomic->flags |= kInstRoot;
    IRInst* projection = Put(O::IrProjection, {atomic});
    ClearRoots();
    Root(atomic);
    ASSERT_FALSE(Dce().jumped);
    EXPECT_FALSE(Alive(projection));
    EXPECT_EQ(atomic->opInfo->opcode, static_cast<uint32_t>(t.noReturn));
  }
}

TEST_F(DeadCode, AnAtomicStillReadByAnotherProjectionKeepsItsValue) {
  IRInst* atomic = Put(O::IrLDSReadAdd, {});
  atomic->operands[0].regType = OpTables::kRegLDS;
  atomic->flags |= kInstRoot;
  IRInst* dead = Put(O::IrProjection, {atomic});
  IRInst* live = Put(O::IrProjection, {atomic});
  IRInst* out = Put(O::IrMovFloat, {live});
  ClearRoots();
  Root(atomic);
  Root(out);
  ASSERT_FALSE(Dce().jumped);
  EXPECT_FALSE(Alive(dead));
  EXPECT_TRUE(Alive(live));
  EXPECT_EQ(atomic->opInfo->opcode, static_cast<uint32_t>(O::IrLDSReadAdd));
  EXPECT_EQ(Uses(atomic), 1);
}

TEST_F(DeadCode, InvariantRootsMoveToTheFrontInTheirOrder) {
  IRInst* r[5];
  for (IRInst*& i : r) i = Put(O::IrMovFloat, {});
  r[2]->flags |= kInstInvariant;
  r[4]->flags |= kInstInvariant;
  ClearRoots();
  for (IRInst* i : r) Root(i);
  ASSERT_FALSE(Dce().jumped);
  EXPECT_EQ((*cfg->rootSet)[0], r[2]);
  EXPECT_EQ((*cfg->rootSet)[1], r[4]);
}

// A partial write of z over r, then another of z over the first: the second
// keeps only r's x, y and w, so it takes r as its input, and the first,
// read by nothing else, goes. A first write of a channel the second keeps
// (x) is still its input.
TEST_F(DeadCode, APartialWriteOverwrittenWholeByTheNextGoes) {
  const SwizzleOrMaskInfo z(1, 1, 0, 1);
  const SwizzleOrMaskInfo xz(0, 1, 0, 1);
  struct Case {
    const char* name;
    SwizzleOrMaskInfo firstMask;
    bool firstGoes;
  } cases[] = {{"z then z", z, true}, {"xz then z", xz, false}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* r = Put(O::IrMovFloat, {});
    IRInst* value = Put(O::IrMovFloat, {});
    IRInst* first = Put(O::IrAddFloat, {value, value}, t.firstMask);
    first->SetPWInput(r, false, compiler);
    IRInst* second = Put(O::IrAddFloat, {value, r}, z);
    second->SetPWInput(first, false, compiler);
    IRInst* out = Put(O::IrMovFloat, {second});
    ClearRoots();
    Root(out);
    ASSERT_FALSE(Dce().jumped);
    EXPECT_EQ(Alive(first), !t.firstGoes);
    EXPECT_EQ(second->GetParm(second->numInputs), t.firstGoes ? r : first);
    EXPECT_TRUE(Alive(r));
    EXPECT_EQ(Uses(r), 2);  // the second's reads, or the second's and the first's
  }
}

}  // namespace
