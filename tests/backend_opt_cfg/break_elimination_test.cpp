// Break elimination on while loops built as the IL translation builds them
// (before SSA form), and the two structural queries it relies on. The
// rebuilt loops are run by a small interpreter over the block graph: for
// each pair of flag values the rebuilt body must break exactly when the
// original does, and run the same work on the way.
#include <map>
#include <string>
#include <vector>

#include "cfg_opt_fixture.h"

namespace cfgopt {
namespace {

using R = OpTables::RelOp;
using O = OpTables::Op;

// Work moves write temporaries 100 and up; flags are temporaries 1 and 2.
struct Outcome {
  bool breaks = false;
  std::vector<int> work;
  bool operator==(const Outcome&) const = default;
};

struct BreakElimination : CfgOptFixture {
  // Every literal may take the same constant register: the graphs hold more
  // literals than a stage has registers.
  void SetUp() override {
    CfgOptFixture::SetUp();
    Answering();
  }
  // One pass of the loop body from l's first successor: the work moves run,
  // the integer ors and nots are evaluated, ifs follow their IrCmp1D test.
  Outcome RunBody(LoopHeader* l, uint32_t c1, uint32_t c2) {
    std::map<const VRegInfo*, uint32_t> regs;
    regs[g->Temp(1)] = c1;
    regs[g->Temp(2)] = c2;
    auto read = [&](IRInst* i, int k) {
      uint32_t v = regs[i->GetOperand(k)->reg];
      return v;
    };
    Outcome out;
    Block* b = l->GetSuccessor(0);
    for (int steps = 0; steps < 200 && b != nullptr; ++steps) {
      for (IRInst* i : Insts(b)) {
        const VRegInfo* d = i->operands[0].reg;
        switch (static_cast<O>(i->opInfo->opcode)) {
          case O::IrOrInt: regs[d] = read(i, 1) | read(i, 2); break;
          case O::IrNotInt: regs[d] = ~read(i, 1); break;
          case O::IrMovFloat:
            if (d != nullptr && d->number >= 100) out.work.push_back(d->number);
            break;
          default: break;
        }
      }
      if (b->IsBreak()) {
        out.breaks = true;
        return out;
      }
      if (b == l->loopFooter) return out;
      if (b->IsIfHeader()) {
        IRInst* q = static_cast<IfHeader*>(b)->condition;
        const uint32_t v = read(q, 1);
        const bool holds = GetRelOp(q) == R::RelOpIntEqual ? v == 0 : v != 0;
        b = b->GetSuccessor(holds ? 0 : 1);
      } else {
        b = SuccessorAt(b, 0);
      }
    }
    ADD_FAILURE() << "the body does not end";
    return out;
  }

  // w100; if (flag1 R1) { [w110] break }; w101; if (flag2 R2) { [w120] break }; w102
  LoopHeader* TwoBreaks(R r1, R r2, bool thenWork) {
    LoopHeader* l = nullptr;
    Build([&] {
      l = g->While();
      g->Write(100);
      g->If(g->Test(1, r1));
      if (thenWork) g->Write(110);
      g->Break();
      g->Else();
      g->EndIf();
      g->Write(101);
      g->If(g->Test(2, r2));
      if (thenWork) g->Write(120);
      g->Break();
      g->Else();
      g->EndIf();
      g->Write(102);
      g->EndLoop();
      g->EndMain();
      cfg->CanonicalizeGraph(cfg->entryBlock, cfg->exitBlock);
    });
    return l;
  }
  vxtest::JumpResult Eliminate() {
    return Run([this] { cfg->EliminateBreaks(); });
  }
  int Breaks() { return CountKind("BREAK"); }

  // A new graph with its first block, for each case of a table.
  void FreshGraph() {
    NewShader(0);
    cfg->flags |= kCfgILTranslated;
    g.emplace(cfg);
    Build([&] { g->Start(); });
  }
  // if (flag r) break; with an empty else side.
  IfHeader* BreakingIf(int flag, R r = R::RelOpIntNotEqual) {
    IfHeader* h = g->If(g->Test(flag, r));
    g->Break();
    g->Else();
    g->EndIf();
    return h;
  }
  // w102 closes the loop body; the main program ends behind the loop.
  void EndBody() {
    g->Write(102);
    g->EndLoop();
    g->EndMain();
    cfg->CanonicalizeGraph(cfg->entryBlock, cfg->exitBlock);
  }
  struct FlagRun {
    uint32_t c1, c2;
    Outcome expected;
  };
  void ExpectRuns(LoopHeader* l, const std::vector<FlagRun>& runs, const char* when) {
    for (const FlagRun& r : runs)
      EXPECT_EQ(RunBody(l, r.c1, r.c2), r.expected) << when << ", flags " << r.c1 << " " << r.c2;
  }
};

TEST_F(BreakElimination, RebuiltLoopBreaksExactlyWhenTheOriginalDoes) {
  struct Case {
    R second;
    bool thenWork;
  };
  const Case cases[] = {{R::RelOpIntNotEqual, false}, {R::RelOpIntNotEqual, true},
                        {R::RelOpIntEqual, false}, {R::RelOpIntEqual, true}};
  const uint32_t kSet = 0xFFFFFFFFu;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.second == R::RelOpIntEqual ? "(7,6)" : "(7,7)") + (c.thenWork ? " work" : " empty"));
    NewShader(0);
    cfg->flags |= kCfgILTranslated;
    g.emplace(cfg);
    Build([&] { g->Start(); });
    LoopHeader* l = TwoBreaks(R::RelOpIntNotEqual, c.second, c.thenWork);
    ASSERT_EQ(l->breakCount, 2);
    // Worked by hand from the original body.
    const std::vector<int> t1 = c.thenWork ? std::vector<int>{100, 110} : std::vector<int>{100};
    const std::vector<int> t2 = c.thenWork ? std::vector<int>{100, 101, 120} : std::vector<int>{100, 101};
    const Outcome all{false, {100, 101, 102}};
    const bool secondBreaksOnSet = c.second == R::RelOpIntNotEqual;
    const struct {
      uint32_t c1, c2;
      Outcome expected;
    } runs[] = {
        {kSet, 0, {true, t1}},
        {kSet, kSet, {true, t1}},
        {0, kSet, secondBreaksOnSet ? Outcome{true, t2} : all},
        {0, 0, secondBreaksOnSet ? all : Outcome{true, t2}},
    };
    for (const auto& r : runs) EXPECT_EQ(RunBody(l, r.c1, r.c2), r.expected) << "before, flags " << r.c1 << " " << r.c2;

    auto res = Eliminate();
    ASSERT_FALSE(res.jumped) << "code " << res.code;
    EXPECT_EQ(l->breakCount, 1);
    EXPECT_EQ(Breaks(), 1);
    EXPECT_EQ(Check(true), "");
    for (const auto& r : runs) EXPECT_EQ(RunBody(l, r.c1, r.c2), r.expected) << "after, flags " << r.c1 << " " << r.c2;

    // One break, at the end of the body, behind a NE-int test of the
    // combined flag; the flag registers are written by nothing new.
    BreakBlock* k = nullptr;
    for (Block* b : ListedBlocks())
      if (b->IsBreak()) k = static_cast<BreakBlock*>(b);
    ASSERT_NE(k, nullptr);
    IfHeader* h = FindEnclosingIfHeader(k);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->condition, nullptr);
    EXPECT_EQ(GetRelOp(h->condition), R::RelOpIntNotEqual);
    const VRegInfo* t = h->condition->GetOperand(1)->reg;
    EXPECT_NE(t, g->Temp(1));
    EXPECT_NE(t, g->Temp(2));
    Block* after = SuccessorAt(h->footer, 0);
    while (after != nullptr && after != l->loopFooter && !after->IsIfHeader() && Insts(after).empty())
      after = SuccessorAt(after, 0);
    EXPECT_EQ(after, l->loopFooter);
    int notInts = 0;
    for (IRInst* i : InstsOf(O::IrNotInt)) {
      ++notInts;
      EXPECT_EQ(i->GetOperand(1)->reg, g->Temp(2));
      EXPECT_NE(i->operands[0].reg, g->Temp(2));
    }
    EXPECT_EQ(notInts, c.second == R::RelOpIntEqual ? 1 : 0);
    for (IRInst* i : InstsOf(O::IrOrInt)) EXPECT_EQ(i->operands[0].reg, t);
  }
}

// Breaks that are no breaking if's then side stay where they are; the loop's
// break count must go on naming them next to the new single exit.
TEST_F(BreakElimination, BreaksOutsideBreakingIfsStayCounted) {
  struct Case {
    const char* name;
    // w100; if (flag1) break; w101; <shape>; if (flag2) break; w102
    // shape 0: if (t3 EQ-int) { w103 } else { break }
    // shape 1: if (t3) break; else break; (all after it is dead, and the
    // flag1 if, whose path no longer reaches the loop footer, is no
    // breaking if: only the dead flag2 if is rebuilt)
    int shape;
    int breaksBefore;
    int breaksAfter;  // the untouched ones plus the new exit
  };
  const Case cases[] = {
      {"a break on an else side", 0, 3, 2},
      {"a two-sided break between the breaking ifs", 1, 4, 4},
  };
  const uint32_t kSet = 0xFFFFFFFFu;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshGraph();
    LoopHeader* l = nullptr;
    Build([&] {
      l = g->While();
      g->Write(100);
      BreakingIf(1);
      g->Write(101);
      if (c.shape == 0) {
        g->If(g->Test(3, R::RelOpIntEqual));
        g->Write(103);
        g->Else();
        g->Break();
        g->EndIf();
      } else {
        g->If(g->Test(3));
        g->Break();
        g->Else();
        g->Break();
        g->EndIf();
      }
      BreakingIf(2);
      EndBody();
    });
    ASSERT_EQ(l->breakCount, c.breaksBefore);
    ASSERT_EQ(Breaks(), c.breaksBefore);
    // Worked by hand; temporary 3 reads as 0 in the interpreter.
    const std::vector<FlagRun> runs = {
        {kSet, 0, {true, {100}}},
        {0, kSet, c.shape == 0 ? Outcome{true, {100, 101, 103}} : Outcome{true, {100, 101}}},
        {0, 0, c.shape == 0 ? Outcome{false, {100, 101, 103, 102}} : Outcome{true, {100, 101}}},
    };
    ExpectRuns(l, runs, "before");

    auto res = Eliminate();
    ASSERT_FALSE(res.jumped) << "code " << res.code;
    EXPECT_EQ(Breaks(), c.breaksAfter);
    EXPECT_EQ(l->breakCount, c.breaksAfter);
    EXPECT_EQ(Check(false), "");
    ExpectRuns(l, runs, "after");
  }
}

// Breaking ifs inside another if of the loop are left alone: the rebuilt
// path of one would end with the enclosing if's side, and the code after that
// if's footer would still run after it broke. Temporary 3 reads as 0 in the
// interpreter.
TEST_F(BreakElimination, BreakingIfsInsideAnotherIfAreLeftAlone) {
  enum Shape {
    // w100; if (t3) { [loop { w104; continue }] w103 } else { if (flag1)
    // break; w101 } if (flag2) break; w102
    kElseSide,
    // The same with the loop: the search of the then side along first
    // successors comes back round it instead of running for ever.
    kElseSideCycling,
    // w100; if (flag1) break; w101; if (t3 EQ-int) { if (flag2) break; w105 }
    // w102: were it rebuilt, flag2 would still run w102 on its way out.
    kThenSide,
  };
  struct Case {
    const char* name;
    Shape shape;
  };
  const Case cases[] = {
      {"the first on an else side", kElseSide},
      {"the first on an else side, a loop that only continues on the then side", kElseSideCycling},
      {"the second on a then side", kThenSide},
  };
  const uint32_t kSet = 0xFFFFFFFFu;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshGraph();
    LoopHeader* l = nullptr;
    IfHeader* e = nullptr;
    IfHeader* h = nullptr;
    Build([&] {
      l = g->While();
      g->Write(100);
      if (c.shape == kThenSide) {
        BreakingIf(1);
        g->Write(101);
        g->If(g->Test(3, R::RelOpIntEqual));
        BreakingIf(2);
        g->Write(105);
        g->EndIf();
      } else {
        e = g->If(g->Test(3));
        if (c.shape == kElseSideCycling) {
          g->Loop();
          g->Write(104);
          g->Continue();
          g->EndLoop();
        }
        g->Write(103);
        g->Else();
        h = BreakingIf(1);
        g->Write(101);
        g->EndIf();
        BreakingIf(2);
      }
      EndBody();
    });
    if (h != nullptr) {
      ASSERT_EQ(h->enclosingIf, e);
      EXPECT_EQ(FindLastBlockInPathOfEnclosingIf(h), e->footer->GetPredecessor(1));
    }
    // Worked by hand from the bodies above.
    const std::vector<int> all = c.shape == kThenSide ? std::vector<int>{100, 101, 105, 102} : std::vector<int>{100, 101, 102};
    const std::vector<FlagRun> runs = {
        {kSet, 0, {true, {100}}},
        {0, kSet, {true, {100, 101}}},
        {0, 0, {false, all}},
    };
    ExpectRuns(l, runs, "before");
    const std::vector<Block*> before = ListedBlocks();
    auto res = Eliminate();
    ASSERT_FALSE(res.jumped) << "code " << res.code;
    EXPECT_EQ(ListedBlocks(), before);
    EXPECT_EQ(l->breakCount, 2);
    EXPECT_TRUE(InstsOf(O::IrOrInt).empty());
    EXPECT_EQ(Check(true), "");
    ExpectRuns(l, runs, "after");
  }
}

TEST_F(BreakElimination, LoopsThatAreLeftAlone) {
  struct Case {
    const char* name;
    bool oneBreak;
    bool twoOperandTarget;
    R first;
  };
  const Case cases[] = {
      {"one break", true, false, R::RelOpIntNotEqual},
      {"two-operand flag tests", false, true, R::RelOpIntNotEqual},
      {"first breaks on a clear flag", false, false, R::RelOpIntEqual},
      {"float test", false, false, R::RelOpEqual},
  };
  HwLimits* t = compiler->target;
  const uint32_t features = t->featureBits;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewShader(0);
    cfg->flags |= kCfgILTranslated;
    g.emplace(cfg);
    Build([&] { g->Start(); });
    LoopHeader* l = nullptr;
    if (c.oneBreak) {
      Build([&] {
        l = g->While();
        g->If(g->Test(1));
        g->Break();
        g->Else();
        g->EndIf();
        g->Write(100);
        g->EndLoop();
        g->EndMain();
      });
    } else {
      l = TwoBreaks(c.first, R::RelOpIntNotEqual, false);
    }
    const std::vector<Block*> before = ListedBlocks();
    const int count = l->breakCount;
    if (c.twoOperandTarget) t->featureBits |= 1u << 28;
    auto r = Eliminate();
    t->featureBits = features;
    ASSERT_FALSE(r.jumped) << "code " << r.code;
    EXPECT_EQ(ListedBlocks(), before);
    EXPECT_EQ(l->breakCount, count);
    EXPECT_TRUE(InstsOf(O::IrOrInt).empty());
  }
}

TEST_F(BreakElimination, BrokenShapesFailWithCodeOne) {
  // Breaks on the else side only: no breaking if.
  {
    LoopHeader* l = nullptr;
    Build([&] {
      l = g->While();
      g->If(g->Test(1));
      g->Else();
      g->Break();
      g->EndIf();
      g->If(g->Test(2));
      g->Else();
      g->Break();
      g->EndIf();
      g->Write(100);
      g->EndLoop();
      g->EndMain();
    });
    auto r = Run([l] { l->EliminateBreaks(); });
    EXPECT_TRUE(r.jumped);
    EXPECT_EQ(r.code, 1);
  }
  // The second breaking if follows the first one's footer directly.
  {
    NewShader(0);
    cfg->flags |= kCfgILTranslated;
    g.emplace(cfg);
    Build([&] { g->Start(); });
    LoopHeader* l = TwoBreaks(R::RelOpIntNotEqual, R::RelOpIntNotEqual, false);
    Build([&] {
      IfHeader* h2 = nullptr;
      for (Block* b : ListedBlocks())
        if (b->IsIfHeader()) h2 = static_cast<IfHeader*>(b);
      Block* pad = h2->GetPredecessor(0);
      Block* f1 = pad->GetPredecessor(0);
      ASSERT_TRUE(f1->IsIfFooter());
      // The write of w101 goes with the pad.
      Block::RemovePredAndSuccEdge(f1, pad);
      Block::RemovePredAndSuccEdge(pad, h2);
      Block::MakePredAndSuccEdge(f1, h2);
      cfg->DestroyBlock(pad);
    });
    const std::vector<Block*> before = ListedBlocks();
    auto r = Run([l] { l->EliminateBreaks(); });
    EXPECT_TRUE(r.jumped);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(ListedBlocks(), before);  // checked before anything changed
  }
  // The second breaking if names the first as its enclosing if, which does
  // not hold it on either side: there is no join block.
  {
    NewShader(0);
    cfg->flags |= kCfgILTranslated;
    g.emplace(cfg);
    Build([&] { g->Start(); });
    LoopHeader* l = TwoBreaks(R::RelOpIntNotEqual, R::RelOpIntNotEqual, false);
    std::vector<IfHeader*> ifs;
    for (Block* b : ListedBlocks())
      if (b->IsIfHeader() && Position(b) > Position(l) && Position(b) < Position(l->loopFooter))
        ifs.push_back(static_cast<IfHeader*>(b));
    ASSERT_EQ(ifs.size(), 2u);
    IfHeader* h2 = ifs[1];
    IfHeader* elsewhere = ifs[0];
    h2->enclosingIf = elsewhere;
    const std::vector<Block*> before = ListedBlocks();
    auto r = Run([l] { l->EliminateBreaks(); });
    EXPECT_TRUE(r.jumped);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(ListedBlocks(), before);
  }
}

// ---- the structural queries ----

TEST_F(BreakElimination, IfInsideLoopAndLastBlockOfEnclosingSide) {
  LoopHeader *outer = nullptr, *inner = nullptr;
  IfHeader *direct = nullptr, *inInner = nullptr, *e = nullptr, *onThen = nullptr, *onElse = nullptr,
           *afterLoop = nullptr;
  Build([&] {
    outer = g->While();
    direct = g->If(g->Test(1));
    g->EndIf();
    inner = g->While();
    inInner = g->If(g->Test(1));
    g->EndIf();
    g->EndLoop();
    e = g->If(g->Test(2));
    onThen = g->If(g->Test(3));
    g->EndIf();
    g->Write(100);
    g->Else();
    g->Write(101);
    onElse = g->If(g->Test(3));
    g->EndIf();
    g->EndIf();
    g->EndLoop();
    afterLoop = g->If(g->Test(1));
    g->EndIf();
    g->EndMain();
  });
  struct Case {
    const char* name;
    LoopHeader* loop;
    IfHeader* h;
    bool inside;
  };
  const Case cases[] = {
      {"if in the loop", outer, direct, true},
      {"if in a nested loop, asked of the outer", outer, inInner, false},
      {"if in a nested loop, asked of that loop", inner, inInner, true},
      {"if in the loop, asked of a nested loop", inner, direct, false},
      {"if inside an if of the loop", outer, onThen, true},
      {"if after the loop", outer, afterLoop, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.loop->IsIfBlockInsideThisLoop(c.h), c.inside) << c.name;

  const struct {
    const char* name;
    IfHeader* h;
    Block* last;
  } lasts[] = {
      {"then side", onThen, e->footer->GetPredecessor(0)},
      {"else side", onElse, e->footer->GetPredecessor(1)},
      {"no enclosing if", direct, nullptr},
  };
  for (const auto& c : lasts) EXPECT_EQ(FindLastBlockInPathOfEnclosingIf(c.h), c.last) << c.name;
  // The then side's last block holds w100 and the else side's is the block
  // after onElse's footer.
  EXPECT_FALSE(Insts(e->footer->GetPredecessor(0)).empty());
  EXPECT_EQ(e->footer->GetPredecessor(1)->GetPredecessor(0), onElse->footer);
}

}  // namespace
}  // namespace cfgopt
