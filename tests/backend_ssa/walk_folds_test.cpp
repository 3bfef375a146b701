// What the walk does when value numbering knows more: constant channels of a
// value entering a loop become moves of their own, and an if whose condition
// numbering found constant is folded to its live path. A hook-table entry
// stands in for value numbering (and for the control-flow and folding
// operations the walk calls).
#include <cstring>

#include "tests/backend_ssa/ssa_fixture.h"

namespace {

using namespace ssatest;

// entry -> p -> h (loop header) -> body -> h; h -> post -> exit. r is set in
// p and in the body and read after the loop.
struct SsaBuildConstantChannels : SsaFixture {
  void SetUp() override {
    SsaFixture::SetUp();
    p = Main();
    h = Main<LoopHeader>();
    body = Main();
    post = Main();
    Chain({entry, p, h, body, h});
    Chain({h, post, exit});
    r = Temp(1);
    incoming = Value(p, r);
    Literal(body, r, 9.0f);
    Add(post, Temp(4), r, r);
    NonLocal({r});
    g_incoming = incoming;
    // Folding finds channel y of the incoming value to be 2.0.
    log.onValueNumber = [](CFG*, int, int, CurrentValue*& cv) {
      if (cv->inst == g_incoming) {
        NumberRep two;
        two.f = 2.0f;
        cv->knownNumbers[1] = cv->compiler->FindOrCreateKnownVN(two);
      }
    };
  }
  // The instructions of p after the incoming value.
  std::vector<IRInst*> After() {
    std::vector<IRInst*> out;
    bool seen = false;
    for (IRInst* i : Insts(p)) {
      if (seen) out.push_back(i);
      seen = seen || i == incoming;
    }
    return out;
  }
  static inline IRInst* g_incoming = nullptr;
  static inline uint32_t g_values[4] = {};
  Block* p = nullptr;
  Block* h = nullptr;
  Block* body = nullptr;
  Block* post = nullptr;
  VRegInfo* r = nullptr;
  IRInst* incoming = nullptr;
};

TEST_F(SsaBuildConstantChannels, AConstantChannelBecomesAMoveThePhiReads) {
  // Folding turns the move into a move of the known value and keeps it.
  // The first request is the one for the value entering from p (the body's
  // literal reaches the header later, over the back edge).
  static bool recorded;
  recorded = false;
  log.onFindAndReplace = [](CurrentValue* cv, NumberRep* values) -> IRInst* {
    if (!recorded) {
      for (int c = 0; c < 4; ++c) g_values[c] = values[c].u;
      recorded = true;
    }
    return cv->inst;
  };
  ASSERT_FALSE(Build().jumped);
  std::vector<IRInst*> added = After();
  ASSERT_EQ(added.size(), 1u);
  IRInst* m = added[0];
  EXPECT_EQ(m->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(m->operands[0].swizzle, ScalarMask[1]);
  EXPECT_EQ(m->operands[0].regNum, static_cast<int32_t>(m->id));
  // The old value is its partial-write input; the loop header's phi reads it.
  EXPECT_TRUE(m->flags & kInstPartialWrite);
  EXPECT_EQ(m->GetParm(m->numInputs), incoming);
  std::vector<IRInst*> phis = Phis(h);
  ASSERT_EQ(phis.size(), 1u);
  EXPECT_EQ(phis[0]->GetParm(1), m);
  const float two = 2.0f;
  uint32_t bits;
  std::memcpy(&bits, &two, 4);
  for (uint32_t v : g_values) EXPECT_EQ(v, bits);
}

TEST_F(SsaBuildConstantChannels, AMoveFoldingCannotReplaceIsTakenOutAgain) {
  log.onFindAndReplace = [](CurrentValue*, NumberRep*) -> IRInst* { return nullptr; };
  ASSERT_FALSE(Build().jumped);
  EXPECT_TRUE(After().empty());
  std::vector<IRInst*> phis = Phis(h);
  ASSERT_EQ(phis.size(), 1u);
  EXPECT_EQ(phis[0]->GetParm(1), incoming);
  EXPECT_EQ(Check(), "");
}

// entry -> p -> b (if header) -> {t, e} -> f (footer) -> exit. b holds an
// instruction, the condition and one more instruction.
struct SsaBuildIfFold : SsaFixture {
  void Graph(bool simplePredecessor) {
    p = simplePredecessor ? Main() : static_cast<Block*>(Main<IfFooter>());
    b = new (ir) IfHeader(compiler, false);
    AddBlock(b);
    b->functionEntry = entry;
    t = Main();
    e = Main();
    f = Main<IfFooter>();
    b->footer = f;
    Chain({entry, p, b, t, f, exit});
    Chain({b, e, f});
    before = Literal(b, Temp(1), 1.0f);
    condition = Add(b, Temp(2), Temp(1), Temp(1));
    b->condition = condition;
    afterCondition = Literal(b, Temp(3), 3.0f);
    thenInst = Literal(t, Temp(4), 4.0f);
    Literal(e, Temp(4), 5.0f);
    NonLocal({});
    g_condition = condition;
    log.onValueNumber = [](CFG*, int, int, CurrentValue*& cv) {
      if (cv->inst == g_condition) static_cast<IfHeader*>(cv->inst->block)->liveSide = 1;
    };
  }
  bool Listed(const Block* x) const {
    for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next())
      if (n == x) return true;
    return false;
  }
  static inline IRInst* g_condition = nullptr;
  Block* p = nullptr;
  IfHeader* b = nullptr;
  Block* t = nullptr;
  Block* e = nullptr;
  IfFooter* f = nullptr;
  IRInst* before = nullptr;
  IRInst* condition = nullptr;
  IRInst* afterCondition = nullptr;
  IRInst* thenInst = nullptr;
};

TEST_F(SsaBuildIfFold, AKnownConditionFoldsTheIfAndTheWalkResumesBeforeIt) {
  Graph(true);
  ASSERT_FALSE(Build().jumped);
  // The live path took the if's place: the header's rest and the then side
  // follow p in one line (the graph's canonical shape fuses them) that runs
  // into what followed the footer.
  EXPECT_FALSE(Listed(b));
  EXPECT_FALSE(Listed(e));
  EXPECT_FALSE(Listed(f));
  EXPECT_EQ(before->block, p);
  EXPECT_EQ(thenInst->block, p);
  ASSERT_EQ(p->NumSuccessors(), 1u);
  EXPECT_EQ(p->GetSuccessor(0), exit);
  // Until the fold, nothing after the condition was numbered; the walk then
  // resumed from p and went through the header's rest (now at the start of
  // the live side) and the live side.
  std::vector<IRInst*> order = log.numbered;
  size_t firstCondition = 0;
  while (firstCondition < order.size() && order[firstCondition] != condition) ++firstCondition;
  ASSERT_LT(firstCondition, order.size());
  ASSERT_LT(firstCondition + 1, order.size());
  EXPECT_NE(order[firstCondition + 1], afterCondition);
  EXPECT_EQ(order[firstCondition + 1], before);
  int afterCount = 0;
  for (IRInst* i : order) afterCount += i == afterCondition;
  EXPECT_EQ(afterCount, 1);
  EXPECT_EQ(thenInst->operands[0].regNum, static_cast<int32_t>(thenInst->id));
  EXPECT_EQ(Check(), "");
}

TEST_F(SsaBuildIfFold, WithoutASimplePredecessorTheIfStays) {
  Graph(false);
  ASSERT_FALSE(Build().jumped);
  EXPECT_TRUE(Listed(b));
  EXPECT_TRUE(Listed(e));
  int afterCount = 0;
  for (IRInst* i : log.numbered) afterCount += i == afterCondition;
  EXPECT_EQ(afterCount, 1);
  EXPECT_EQ(Check(), "");
}

// Targets with a link table: the walk makes the export lists and the link
// table, and ends with the packing of the generic exports (which records the
// number of distinct exported values, none in a shader without exports).
struct LinkTarget : Zentho {
  LinkTarget(Compiler* c, const HwLimits* real, bool packFlag) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
    if (packFlag) SetOptFlag(78);
  }
  bool UsesLinkageTable() override { return true; }
};

struct SsaBuildLinkage : SsaFixture {};

TEST_F(SsaBuildLinkage, ListsAreMadeAndPackingRunsUnderItsFlag) {
  for (bool packFlag : {false, true}) {
    Fresh();
    alignas(LinkTarget) unsigned char storage[sizeof(LinkTarget)];
    HwLimits* real = compiler->target;
    LinkTarget* target = new (storage) LinkTarget(compiler, real, packFlag);
    compiler->target = target;
    Block* a = Main();
    Chain({entry, a, exit});
    Literal(a, Temp(1), 1.0f);
    Add(a, Temp(2), Temp(1), Temp(1));
    NonLocal({});
    vxtest::JumpResult run = Build();
    compiler->target = real;
    target->~LinkTarget();
    ASSERT_FALSE(run.jumped);
    ASSERT_NE(cfg->colorExports, nullptr);
    ASSERT_NE(cfg->genericExports, nullptr);
    ASSERT_NE(cfg->fogExports, nullptr);
    ASSERT_NE(cfg->linkTable, nullptr);
    EXPECT_EQ(cfg->genericExports->Count() + cfg->colorExports->Count() + cfg->fogExports->Count(), 0u);
    EXPECT_EQ(cfg->linkTable->Count(), 0u);
    EXPECT_EQ(cfg->packedValueCount, packFlag ? 0 : -1) << packFlag;
  }
}

}  // namespace
