// Scoped lookups through the list of filled depths that the renaming walk
// keeps beside each scope stack: entered the way the walk enters values
// (ScopedInsert, NoteScopeFilled, ForgetScopeFilled), they find what a walk
// over every depth from the lookup's depth down to its lowest depth finds:
// the innermost equal entry, none above the lowest depth, nothing of a depth
// that was left, and an entry that compares equal under another hash only
// when the two hashes share the table's bucket.
#include "backend/opt/ssa/vn_scopes.h"
#include "tests/backend_ssa/ssa_fixture.h"

namespace {

using namespace ssatest;

struct ScopedLookupTest : SsaFixture {
  Block* a = nullptr;
  IRInst* inst = nullptr;
  Arena* s = nullptr;

  void SetUp() override {
    SsaFixture::SetUp();
    a = Main();
    Chain({entry, a, exit});
    inst = Value(a, Temp(1));
    ASSERT_FALSE(Run([&] {
                   compiler->ResetVN();
                   compiler->CreateValueTables();
                 })
                     .jumped);
    s = compiler->MakeAp(Compiler::kScratchArena);
    cfg->scopeResultTables = Vector<InternalHashTable*>::Create(s);
    cfg->scopeResultFilled = Vector<uint64_t>::Create(s);
    cfg->scopeResultIndex = ScopeIndex::Create(s, kDontCareResultHash);
    cfg->scopeBlocks = Vector<Block*>::Create(s);
  }

  // Enters a depth with a fresh table of the given bucket count.
  void Push(int64_t buckets) {
    ASSERT_FALSE(Run([&] {
                   cfg->scopeResultTables->Append(new (s) InternalHashTable(s, CmpResult, HashResult, buckets));
                   cfg->scopeBlocks->Append(a);
                 })
                     .jumped);
  }
  // Leaves the deepest depth.
  void Pop() {
    const int top = static_cast<int>(cfg->scopeResultTables->Count()) - 1;
    ForgetScopeFilled(cfg, cfg->scopeResultTables, top);
    cfg->scopeResultTables->Remove(static_cast<uint32_t>(top));
    cfg->scopeBlocks->Remove(static_cast<uint32_t>(top));
  }
  // A result record with the four value numbers.
  CurrentValue* Record(int32_t x, int32_t y, int32_t z, int32_t w) {
    CurrentValue* cv = nullptr;
    EXPECT_FALSE(Run([&] { cv = new (s) CurrentValue(inst, compiler); }).jumped);
    const int32_t vn[4] = {x, y, z, w};
    for (int c = 0; c < 4; ++c) cv->result.vn[c] = vn[c];
    return cv;
  }
  void Enter(int depth, CurrentValue* cv) {
    ASSERT_FALSE(Run([&] { ScopedInsert(cfg, cfg->scopeResultTables, depth, inst, cv); }).jumped);
  }
  CurrentValue* Find(CurrentValue* probe, int depth, int lowest) {
    probe->depth = depth;
    probe->lowestDepth = lowest;
    return probe->LookupResult(cfg);
  }
};

// Four depths; entries at depths 1 and 3 made equal to the probe, one entered
// at depth 1 only after the deeper depths were entered.
TEST_F(ScopedLookupTest, TheInnermostEqualEntryWithinTheDepthsIsFound) {
  for (int d = 0; d < 4; ++d) Push(4);
  CurrentValue* deep = Record(20, 21, 22, 23);
  CurrentValue* shallow = Record(20, 21, 22, 23);
  CurrentValue* other = Record(40, 41, 42, 43);
  Enter(3, deep);
  Enter(1, shallow);
  Enter(2, other);
  CurrentValue* probe = Record(20, 21, 22, 23);
  struct Case {
    int depth, lowest;
    CurrentValue* found;
  };
  const Case cases[] = {
      {3, 0, deep}, {3, 3, deep}, {2, 0, shallow}, {2, 2, nullptr}, {1, 1, shallow}, {0, 0, nullptr}, {2, 3, nullptr},
  };
  for (const Case& k : cases) EXPECT_EQ(Find(probe, k.depth, k.lowest), k.found) << k.depth << " " << k.lowest;

  // Leaving depth 3 takes its entry out of reach; a depth entered again in
  // its place starts empty.
  Pop();
  Push(4);
  EXPECT_EQ(Find(probe, 3, 0), shallow);
  CurrentValue* again = Record(20, 21, 22, 23);
  Enter(3, again);
  EXPECT_EQ(Find(probe, 3, 0), again);
}

// HashResult hashes channel x alone, and don't care (3) in x matches any
// number there: such an entry is found only through a shared bucket. With two
// buckets, an entry with x = 3 sits in bucket 1, which odd numbers share.
TEST_F(ScopedLookupTest, AnEqualEntryUnderAnotherHashIsFoundOnlyInTheSameBucket) {
  Push(2);
  Push(2);
  CurrentValue* dontCare = Record(kVnDontCare, 31, 32, 33);
  Enter(0, dontCare);
  struct Case {
    int32_t x;
    bool found;
  };
  const Case cases[] = {{5, true}, {3, true}, {7, true}, {4, false}, {8, false}};
  for (const Case& k : cases) {
    CurrentValue* probe = Record(k.x, 31, 32, 33);
    EXPECT_EQ(Find(probe, 1, 0) == dontCare, k.found) << k.x;
  }
}

// The other way round: a key whose x does not matter hashes as don't care
// and finds an entry of another x only in the bucket that hash shares (two
// buckets: the odd numbers), at whichever depth it sits.
TEST_F(ScopedLookupTest, AKeyWhoseXDoesNotMatterFindsAnEntryOfTheSameBucketOnly) {
  struct Case {
    int32_t x;
    int depth;
    bool found;
  };
  const Case cases[] = {{5, 0, true}, {9, 2, true}, {4, 1, false}, {10, 2, false}};
  for (const Case& k : cases) {
    for (int d = 0; d < 3; ++d) Push(2);
    CurrentValue* entry = Record(k.x, 51, 52, 53);
    Enter(k.depth, entry);
    CurrentValue* probe = Record(kVnDontCare, 51, 52, 53);
    EXPECT_EQ(Find(probe, 2, 0) == entry, k.found) << k.x;
    for (int d = 0; d < 3; ++d) Pop();
  }
}

// A table that grows while deeper depths hold entries: every entry entered
// before and after the growth is still found, the latest of equal ones first.
TEST_F(ScopedLookupTest, EntriesStayFoundAcrossAGrowthOfTheirTable) {
  Push(2);
  Push(2);
  Enter(1, Record(900, 901, 902, 903));
  CurrentValue* entered[40] = {};
  for (int k = 0; k < 40; ++k) {
    entered[k] = Record(100 + 4 * k, 1, 2, 5);
    Enter(0, entered[k]);
  }
  ASSERT_GT((*cfg->scopeResultTables)[0]->BucketCount(), 2u);
  for (int k = 0; k < 40; ++k) {
    CurrentValue* probe = Record(100 + 4 * k, 1, 2, 5);
    EXPECT_EQ(Find(probe, 1, 0), entered[k]) << k;
  }
  CurrentValue* missing = Record(98, 1, 2, 5);
  EXPECT_EQ(Find(missing, 1, 0), nullptr);
}

}  // namespace
