// The rewrite phase: its gates, the order in which the two walks reach
// instructions and operand edges, and the operand order of the walk without
// use lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/ir/arena_stack.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/cfg_pass_hooks.h"
#include "backend/opt/peephole/rewrite_driver.h"
#include "backend/opt/peephole/rewrite_hooks.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

// Runs the rewrite phase on tiny graphs with a target and hooks that push short strings into a
// log, then compares the log with the expected order. Hooks without captures reach the log through
// this pointer, which SetUp aims at the fixture's member and TearDown clears. Put appends
// instructions to the one block b, and a test chooses what is walked by appending to the root set,
// which SetUp leaves empty. The operand order test needs no log: it steps the child iterator by
// hand.
std::vector<std::string>* g_log = nullptr;

// Notes the target hooks of both walks; the second answers a change for the
// instruction the test names.
struct WalkTarget : Zentho {
  WalkTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    // The opcode and expansion tables come from the target this one stands in for, so opcode
    // lookups through them give the same answers as before.
    opTable = real->opTable;
    expansionTable = real->expansionTable;
  }
  bool RewriteInstWithUseVector(IRInst* i, CFG* cfg) override {
    g_log->push_back("with " + std::to_string(i->id));
    if (onFirst != nullptr) {
      IRInst* add = onFirst;
      // Cleared before the append, so the extra root is added once, during the first call, while
      // the walk is under way.
      onFirst = nullptr;
      cfg->rootSet->Append(add);
    }
    return false;
  }
  bool RewriteInstWithoutUseVector(IRInst* user, int position, IRInst* i, CFG*) override {
    // "edge 7<9:1" means that instruction 7 was reached as input 1 of instruction 9. A root has no
    // user and is logged as "<root:0".
    g_log->push_back("edge " + std::to_string(i->id) + "<" + (user != nullptr ? std::to_string(user->id) : "root") +
                     ":" + std::to_string(position));
    // True tells the walk that the instruction changed; with changing left null the answer is
    // false for every instruction.
    return i == changing;
  }
  IRInst* onFirst = nullptr;
  IRInst* changing = nullptr;
};

struct RewriteDriver : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    g_log = &log;
    // Kept before the target is replaced: WalkTarget takes its tables from it and TearDown puts it
    // back.
    real = compiler->target;
    target = new (storage) WalkTarget(compiler, real);
    compiler->target = target;
    rewrite = DefaultRewriteHooks();
    rewrite.checkForCoherence = [](Block*, stack<IRInst*>*, unsigned, CFG*) { g_log->push_back("coherence"); };
    rewrite.whileToFor = [](CFG*) {
      g_log->push_back("whileToFor");
      return g_converts;
    };
    // The hook tables are members and not locals, so the address passed here stays valid until
    // TearDown passes null.
    SetRewriteHooks(&rewrite);
    loops = DefaultCfgPassHooks();
    loops.unrollLoops = [](CFG*) {
      g_log->push_back("unroll");
      return false;
    };
    SetCfgPassHooks(&loops);
    b = AddBlock();
    Edge(entry, b);
    Edge(b, exit);
    while (cfg->rootSet->Count() > 0) cfg->rootSet->Remove(cfg->rootSet->Count() - 1);
  }
  // The hooks and the real target are put back before the base class tears down, so it does not
  // work with the logging target, whose storage is part of this fixture.
  void TearDown() override {
    SetCfgPassHooks(nullptr);
    SetRewriteHooks(nullptr);
    compiler->target = real;
    g_log = nullptr;
    OptFixture::TearDown();
  }
  IRInst* Put(O::Op op, std::initializer_list<IRInst*> reads) {
    IRInst* i = New(op);
    int k = 1;
    for (IRInst* d : reads) i->SetParm(k++, d, false, compiler);
    b->Append(*i);
    return i;
  }
  std::vector<std::string> Only(const char* prefix) const {
    std::vector<std::string> out;
    for (const std::string& s : log) {
      // A search limited to position 0 is a prefix test. The entries keep their order in the log.
      if (s.rfind(prefix, 0) == 0) out.push_back(s);
    }
    return out;
  }
  static std::string Id(const IRInst* i) { return std::to_string(i->id); }

  // Static because the whileToFor hook is a lambda without captures and has no fixture to read
  // from. A test that sets it has to put it back to false.
  static inline bool g_converts = false;
  std::vector<std::string> log;
  HwLimits* real = nullptr;
  WalkTarget* target = nullptr;
  alignas(WalkTarget) unsigned char storage[sizeof(WalkTarget)] = {};
  RewriteHooks rewrite = {};
  CfgPassHooks loops = {};
  Block* b = nullptr;
};

TEST_F(RewriteDriver, OperandOrderOfTheWalkWithoutUseLists) {
  struct Case {
    const char* name;
    std::vector<int64_t> uses;  // use counts of the inputs' definitions
    // For counts {3, 0, 2, 0}, inputs 2 and 4 come first in input order, then 3 with count 2, then
    // 1 with count 3: {2, 4, 3, 1}. Two inputs with equal counts are the exception, as the second
    // goes first. With five inputs the counts play no part.
    std::vector<int> order;
  } cases[] = {
      {"one input", {0}, {1}},
      {"two, equal counts: the second first", {2, 2}, {2, 1}},
      {"two, smaller first", {1, 3}, {1, 2}},
      {"three, stable by count", {2, 1, 1}, {2, 3, 1}},
      {"four", {3, 0, 2, 0}, {2, 4, 3, 1}},
      {"five in order", {5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* i = New(O::IrAddFloat);
    const int n = static_cast<int>(t.uses.size());
    ASSERT_FALSE(Run([&] {
      for (int k = 1; k <= n; ++k) {
        IRInst* d = New(O::IrMovFloat);
        // Use counts are stored on top of useCountBase, so the table's small numbers have to be
        // shifted by it.
        d->useCount = cfg->useCountBase + t.uses[k - 1];
        // An add starts with fewer inputs than the longer rows need, so the missing ones are added
        // before SetParm fills them.
        if (k > i->numInputs) {
          i->AddAnInput(table()->FindOrCreate(O::kRegR, 40 + k, 0), compiler);
        }
        i->SetParm(k, d, false, compiler);
      }
      // Cuts the add down to one input for the first row.
      i->numInputs = n;
    }).jumped);
    stack<int>* positions = nullptr;
    ASSERT_FALSE(Run([&] { positions = stack<int>::Create(compiler->MakeAp(Compiler::kScratchArena)); }).jumped);
    positions->Push(0);
    std::vector<int> seen = {GetFirstChild(i, positions, cfg)};
    // CurrentChild has to repeat the last answer without moving on; this is checked again after
    // each step.
    EXPECT_EQ(CurrentChild(positions), seen[0]);
    while (!NoMoreChildren(positions, n)) {
      seen.push_back(NextChild(positions));
      EXPECT_EQ(CurrentChild(positions), seen.back());
    }
    EXPECT_EQ(seen, t.order);
  }
}

TEST_F(RewriteDriver, TheWalkWithUseListsVisitsOperandsFirstAndRootsAddedOnTheWay) {
  IRInst* a = Put(O::IrMovFloat, {});
  IRInst* c = Put(O::IrMovFloat, {});
  IRInst* add = Put(O::IrAddFloat, {a, c});
  IRInst* out = Put(O::IrMovFloat, {add});
  IRInst* late = Put(O::IrMovFloat, {});
  // Only out is a root at the start: add, a and c are reached through it, and late joins from
  // inside the first hook call.
  cfg->rootSet->Append(out);
  target->onFirst = late;
  cfg->flags |= kCfgUseLists;
  ASSERT_FALSE(Run([&] { cfg->Rewrite(); }).jumped);
  EXPECT_EQ(Only("with"), std::vector<std::string>({"with " + Id(a), "with " + Id(c), "with " + Id(add),
                                                    "with " + Id(out), "with " + Id(late)}));
  // The flag was set by hand above, and Rewrite leaves it cleared.
  EXPECT_EQ(cfg->flags & kCfgUseLists, 0u);
}

TEST_F(RewriteDriver, WithoutFlag25NeitherTheFirstWalkNorCoherenceRuns) {
  IfHeader* h = AddBlock<IfHeader>();
  (void)h;
  IRInst* out = Put(O::IrMovFloat, {});
  cfg->rootSet->Append(out);
  ASSERT_FALSE(Run([&] { cfg->Rewrite(); }).jumped);
  EXPECT_EQ(Only("with").size(), 1u);
  EXPECT_EQ(Only("coherence").size(), 1u);
  log.clear();
  // The same graph is run a second time with the flag off. The log was emptied first, so the
  // counts below belong to this run, in which the walk without use lists still reaches the root.
  compiler->ResetOptFlag(25);
  ASSERT_FALSE(Run([&] { cfg->Rewrite(); }).jumped);
  EXPECT_TRUE(Only("with").empty());
  EXPECT_TRUE(Only("coherence").empty());
  EXPECT_EQ(Only("edge").size(), 1u);
}

TEST_F(RewriteDriver, LoopPhaseGates) {
  struct Case {
    const char* name;
    bool converts;
    int budget;
    // Unrolling is expected only after a conversion has answered true. With a budget of 0 the
    // conversion is not tried either, although it would answer true.
    std::vector<std::string> expected;
  } cases[] = {
      {"no loop converted", false, 512, {"whileToFor"}},
      {"one converted", true, 512, {"whileToFor", "unroll"}},
      {"no unroll budget", true, 0, {}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    log.clear();
    g_converts = t.converts;
    compiler->retry.unrollBudget = t.budget;
    ASSERT_FALSE(Run([&] { cfg->Rewrite(); }).jumped);
    std::vector<std::string> loopCalls = Only("whileToFor");
    for (const std::string& s : Only("unroll")) loopCalls.push_back(s);
    EXPECT_EQ(loopCalls, t.expected);
  }
  g_converts = false;
}

TEST_F(RewriteDriver, AChangedInstructionIsSteppedAgainThroughEachFurtherEdge) {
  compiler->ResetOptFlag(25);
  for (bool change : {false, true}) {
    SCOPED_TRACE(change);
    log.clear();
    while (cfg->rootSet->Count() > 0) cfg->rootSet->Remove(cfg->rootSet->Count() - 1);
    // Each round adds three new instructions to the same block. The roots of the round before were
    // removed, so the walk does not meet the old ones.
    IRInst* shared = Put(O::IrMovFloat, {});
    IRInst* u1 = Put(O::IrMovFloat, {shared});
    IRInst* u2 = Put(O::IrMovFloat, {shared});
    cfg->rootSet->Append(u1);
    cfg->rootSet->Append(u2);
    target->changing = change ? shared : nullptr;
    ASSERT_FALSE(Run([&] { cfg->RewriteWithoutUseVector(); }).jumped);
    std::vector<std::string> expected = {"edge " + Id(shared) + "<" + Id(u1) + ":1", "edge " + Id(u1) + "<root:0"};
    // shared was already visited through u1. It is offered again through u2 only if the hook
    // reported a change the first time.
    if (change) expected.push_back("edge " + Id(shared) + "<" + Id(u2) + ":1");
    expected.push_back("edge " + Id(u2) + "<root:0");
    EXPECT_EQ(log, expected);
  }
}

}  // namespace
