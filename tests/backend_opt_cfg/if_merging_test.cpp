// If merging: diamond ifs that repeat one compare of the same values become
// one if, the code between them moving behind the later footer.
#include "backend/ir/dominator.h"
#include "cfg_opt_fixture.h"

namespace cfgopt {
namespace {

struct IfMerging : CfgOptFixture {
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
  // An SSA-form move of def (or of nothing) appended to b, its input listed.
  IRInst* Move(Block* b, IRInst* def = nullptr) {
    IRInst* m = New(OpTables::IrMovFloat);
    m->numOutputs = 1;
    m->operands[0].regType = OpTables::kRegR;
    m->operands[0].regNum = static_cast<int32_t>(m->id);
    m->operands[0].swizzle = SwizzleOrMaskInfo(0u);
    m->numInputs = def != nullptr ? 1 : 0;
    if (def != nullptr) m->SetParm(1, def, true, compiler);
    b->Append(*m);
    return m;
  }
  // h's condition becomes an IrCmp2 of a and b under the relation.
  IRInst* Condition(IfHeader* h, IRInst* a, IRInst* b, OpTables::RelOp rel = OpTables::RelOpLess) {
    if (h->condition != nullptr) h->condition->DListNode::Remove();
    IRInst* c = New(OpTables::IrCmp2);
    SetRelOp(c, rel);
    c->numInputs = 2;
    c->SetParm(1, a, true, compiler);
    c->SetParm(2, b, true, compiler);
    h->Append(*c);
    h->condition = c;
    return c;
  }
  std::vector<IfHeader*> ifs;
  Block* before = nullptr;
  std::vector<Block*> between;  // the plain block after each footer
  // n diamond ifs in a row, each then and else side holding one move.
  void Diamonds(int n) {
    Build([&] {
      before = g->current();
      for (int k = 0; k < n; ++k) {
        ifs.push_back(g->If());
        g->Else();
        g->EndIf();
        between.push_back(g->current());
      }
      g->EndMain();
    });
    cfg->flags |= kCfgSsaForm | kCfgUseLists;
    Build([&] { Dominator::Run(cfg); });
  }
  void Merge() {
    Build([&] { cfg->MergeIfStatements(); });
  }
};

TEST_F(IfMerging, EqualConditionsMerge) {
  Diamonds(2);
  IRInst* a = Move(before);
  IRInst* b = Move(before);
  Condition(ifs[0], a, b);
  Condition(ifs[1], a, b);
  IRInst* t0 = Move(ifs[0]->thenBlock, a);
  IRInst* e0 = Move(ifs[0]->elseBlock, b);
  IRInst* t1 = Move(ifs[1]->thenBlock, a);
  // Two values between the ifs, read only after the second.
  IRInst* m1 = Move(between[0], a);
  IRInst* m2 = Move(between[0], m1);
  Move(between[1], m2);
  Merge();
  EXPECT_EQ(t0->block, ifs[1]->thenBlock);
  EXPECT_EQ(e0->block, ifs[1]->elseBlock);
  // The earlier then side's move stands after the later's own.
  EXPECT_EQ(Insts(ifs[1]->thenBlock), (std::vector<IRInst*>{t1, t0}));
  EXPECT_TRUE(Insts(ifs[0]->thenBlock).empty());
  EXPECT_TRUE(Insts(ifs[0]->elseBlock).empty());
  // The code in between keeps its order behind the second footer.
  EXPECT_EQ(m1->block, between[1]);
  EXPECT_EQ(m2->block, between[1]);
  std::vector<IRInst*> after = Insts(between[1]);
  ASSERT_GE(after.size(), 3u);
  EXPECT_EQ(after[0], m1);
  EXPECT_EQ(after[1], m2);
}

TEST_F(IfMerging, DifferentConditionsStay) {
  struct Case {
    const char* name;
    void (*change)(IRInst* c2, IRInst* between);
  };
  const Case cases[] = {
      {"swizzle", [](IRInst* c, IRInst*) { c->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0u); }},
      {"negate", [](IRInst* c, IRInst*) { c->GetOperand(2)->flags |= kOperandNegate; }},
      {"absolute value", [](IRInst* c, IRInst*) { c->GetOperand(1)->flags |= kOperandAbs; }},
      {"relation", [](IRInst* c, IRInst*) { SetRelOp(c, OpTables::RelOpGreaterEqual); }},
      {"immovable code between", [](IRInst*, IRInst* m) { m->flags |= kInstStepOver; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ifs.clear();
    between.clear();
    Diamonds(2);
    IRInst* a = Move(before);
    IRInst* b = Move(before);
    Condition(ifs[0], a, b);
    IRInst* c2 = Condition(ifs[1], a, b);
    IRInst* t0 = Move(ifs[0]->thenBlock, a);
    IRInst* m = Move(between[0], a);
    Move(between[1], m);
    c.change(c2, m);
    Merge();
    EXPECT_EQ(t0->block, ifs[0]->thenBlock);
  }
}

// A value between the ifs that the second if reads ends the whole call.
TEST_F(IfMerging, ValueReadByTheLaterIfEndsTheCall) {
  Diamonds(2);
  IRInst* a = Move(before);
  IRInst* b = Move(before);
  Condition(ifs[0], a, b);
  Condition(ifs[1], a, b);
  IRInst* t0 = Move(ifs[0]->thenBlock, a);
  IRInst* m = Move(between[0], a);
  Move(ifs[1]->thenBlock, m);
  Merge();
  EXPECT_EQ(t0->block, ifs[0]->thenBlock);
  EXPECT_EQ(m->block, between[0]);
}

// Three equal ifs end up in the last one; the emptied ones are then
// removed as empty graphs.
TEST_F(IfMerging, ThreeIfsEndInTheLast) {
  Diamonds(3);
  IRInst* a = Move(before);
  IRInst* b = Move(before);
  std::vector<IRInst*> thens;
  for (IfHeader* h : ifs) {
    Condition(h, a, b);
    thens.push_back(Move(h->thenBlock, a));
    thens.back()->flags |= kInstRoot;
    cfg->AddToRootSet(thens.back());
  }
  Merge();
  for (IRInst* t : thens) EXPECT_EQ(t->block, ifs[2]->thenBlock);
  cfg->flags &= ~kCfgUseLists;
  Build([&] { cfg->RemoveEmptyGraphs(); });
  EXPECT_EQ(CountKind("IF_HEADER"), 1);
  EXPECT_TRUE(Listed(ifs[2]));
}

// ------------------------------------------------------------ conditional jumps

// while (...) { if (a) { if (b) break; x = ...; } else { y = ...; } }: the
// then side becomes the break itself, the inner if and the block after it go.
TEST_F(IfMerging, InnerConditionalBreakBecomesTheThenSide) {
  for (bool isContinue : {false, true}) {
    SCOPED_TRACE(isContinue);
    TearDown();
    SetUp();
    Numbering();
    IfHeader *h = nullptr, *inner = nullptr;
    Block *t = nullptr, *jump = nullptr, *x = nullptr, *e = nullptr, *it = nullptr, *ie = nullptr;
    IRInst* xWork = nullptr;
    IfFooter* innerFooter = nullptr;
    Build([&] {
      g->While();
      h = g->If();
      t = g->current();
      inner = g->If();
      it = g->current();
      jump = isContinue ? static_cast<Block*>(g->Continue()) : static_cast<Block*>(g->Break());
      innerFooter = g->EndIf();
      ie = inner->elseBlock;
      x = g->current();
      xWork = g->Write(4);
      g->Else();
      e = g->current();
      g->Write(5);
      g->EndIf();
      g->Break();
      g->EndLoop();
      g->EndMain();
    });
    ASSERT_NE(inner, nullptr);
    IRInst* innerCondition = inner->condition;
    const int level = static_cast<BreakOrContinueBlock*>(jump)->level;
    cfg->SimplifyConditionalBreakOrContinue(h);
    EXPECT_EQ(static_cast<BreakOrContinueBlock*>(jump)->level, level - 1);
    ASSERT_EQ(t->NumSuccessors(), 1u);
    EXPECT_EQ(t->GetSuccessor(0), jump);
    ASSERT_EQ(jump->NumPredecessors(), 1u);
    EXPECT_EQ(jump->GetPredecessor(0), t);
    ASSERT_EQ(e->NumSuccessors(), 1u);
    EXPECT_EQ(e->GetSuccessor(0), h->footer);
    ASSERT_EQ(h->footer->NumPredecessors(), 1u);
    EXPECT_EQ(h->footer->GetPredecessor(0), e);
    for (Block* gone : {static_cast<Block*>(inner), it, ie, static_cast<Block*>(innerFooter), x})
      EXPECT_FALSE(Listed(gone));
    EXPECT_FALSE(Alive(innerCondition));
    EXPECT_FALSE(Alive(xWork));
  }
}

// ------------------------------------------------------------ inner-if predication

// One diamond if (before, if a < b, then, else, footer, the block after it,
// the exit block), each side holding one move, ready for the conversion.
struct InnerIfPredication : IfMerging {
  IfHeader* h = nullptr;
  Block *t = nullptr, *e = nullptr, *f = nullptr, *after = nullptr;
  IRInst *a = nullptr, *b = nullptr, *cond = nullptr, *tm = nullptr, *em = nullptr, *fm = nullptr,
         *am = nullptr;
  void Diamond() {
    Diamonds(1);
    h = ifs[0];
    t = h->thenBlock;
    e = h->elseBlock;
    f = h->footer;
    after = between[0];
    a = Move(before);
    b = Move(before);
    cond = Condition(h, a, b);
    // a is read by the compare alone.
    tm = Move(t, b);
    em = Move(e, b);
    fm = Move(f, b);
    am = Move(after, fm);
  }
  // a becomes a predicate setter writing the channels of mask.
  void MarkSetter(SwizzleOrMaskInfo mask) {
    a->flags |= kInstSetsPredicate;
    a->operands[0].swizzle = mask;
  }
  // a becomes a one-channel setter with a new instruction of these flags
  // just before it.
  IRInst* BeforeMarkedSetter(uint32_t flags) {
    MarkSetter(ScalarMask[0]);
    IRInst* i = Move(before);
    i->DListNode::Remove();
    i->DListNode::InsertBefore(a);
    i->flags |= flags;
    return i;
  }
  // The block that took the if's place: the one following `before`.
  Block* Converted() { return before->GetSuccessor(0); }
  bool Gone() { return !Listed(h) && !Listed(t) && !Listed(e) && !Listed(f); }
  // The last source of x, which the conversion adds.
  static const IRInst::Operand* LastSource(IRInst* x) { return x->GetOperand(x->numInputs); }
  void Convert() { Build([&] { cfg->IfConvertInnerIf(h); }); }
};

TEST_F(InnerIfPredication, NothingHappensUnlessEveryConditionHolds) {
  struct Case {
    const char* name;
    void (*spoil)(InnerIfPredication* x);
  };
  const Case cases[] = {
      {"limit reached",
       [](InnerIfPredication* x) {
         x->compiler->innerIfConvertLimit = 2;
         x->cfg->innerIfConvertCount = 2;
       }},
      {"header bit 10", [](InnerIfPredication* x) { x->h->flags |= 0x400; }},
      {"no condition", [](InnerIfPredication* x) { x->h->condition = nullptr; }},
      {"condition not a two-input compare", [](InnerIfPredication* x) { x->h->condition = x->b; }},
      {"not a diamond", [](InnerIfPredication* x) { Block::MakePredAndSuccEdge(x->before, x->t); }},
      {"header byte 0", [](InnerIfPredication* x) { x->h->ifConvertBlock[0] = 1; }},
      {"footer byte 1", [](InnerIfPredication* x) { x->f->ifConvertBlock[1] = 1; }},
      {"then byte 0", [](InnerIfPredication* x) { x->t->ifConvertBlock[0] = 1; }},
      {"else byte 1", [](InnerIfPredication* x) { x->e->ifConvertBlock[1] = 1; }},
      {"header bit 4", [](InnerIfPredication* x) { x->h->flags |= 0x10; }},
      {"footer bit 4", [](InnerIfPredication* x) { x->f->flags |= 0x10; }},
      {"then bit 4", [](InnerIfPredication* x) { x->t->flags |= 0x10; }},
      {"else bit 4", [](InnerIfPredication* x) { x->e->flags |= 0x10; }},
      // The instruction before a marked setter: grouped and an export, or
      // grouped and carrying bit 1.
      {"grouped export before the setter",
       [](InnerIfPredication* x) {
         x->BeforeMarkedSetter(kInstGrouped)->opInfo = x->compiler->opcodeTable[OpTables::IrExport];
       }},
      {"grouped bit-1 instruction before the setter",
       [](InnerIfPredication* x) { x->BeforeMarkedSetter(kInstGrouped | kInstOutputSlot); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ifs.clear();
    between.clear();
    Diamond();
    IfHeader* header = h;
    c.spoil(this);
    IRInst* condition = h->condition;
    Convert();
    EXPECT_TRUE(Listed(header));
    EXPECT_EQ(header->condition, condition);
    EXPECT_EQ(tm->block, t);
    EXPECT_EQ(tm->predSense, 0u);
    EXPECT_EQ(cfg->innerIfConvertCount, c.name == std::string("limit reached") ? 2 : 0);
  }
}

// Without a marked setter the compare itself sets predicate register 0; the
// then side runs on true (2), the else side on false (3), the footer and the
// straight-line code below it follow unpredicated.
TEST_F(InnerIfPredication, CompareBecomesTheSetter) {
  Diamond();
  h->flags |= 0x4000;
  const std::string checkBefore = Check(false);
  Convert();
  EXPECT_TRUE(Gone());
  Block* n = Converted();
  EXPECT_TRUE(n->IsSimple());
  EXPECT_EQ(cfg->innerIfConvertCount, 1);
  EXPECT_EQ(cond->operands[0].regType, static_cast<uint32_t>(OpTables::kRegPRED));
  EXPECT_EQ(cond->operands[0].regNum, 0);
  EXPECT_EQ(cond->operands[0].swizzle, SwizzleOrMaskInfo(0u));
  // The header's bit 14 marks the compare; it is the setter (bit 19).
  EXPECT_NE(cond->flags & 0x400, 0u);
  EXPECT_NE(cond->flags & 0x80000, 0u);
  EXPECT_EQ(Insts(n), (std::vector<IRInst*>{cond, tm, em, fm, am}));
  for (IRInst* x : {cond, tm, em, fm, am}) EXPECT_EQ(x->block, n);
  struct Expect {
    IRInst* inst;
    uint32_t sense;
  };
  for (const Expect& x : {Expect{tm, 2}, Expect{em, 3}}) {
    EXPECT_EQ(x.inst->predSense, x.sense);
    ASSERT_EQ(x.inst->numInputs, 2);
    EXPECT_EQ(x.inst->GetParm(2), cond);
    EXPECT_EQ(LastSource(x.inst)->swizzle, SwizzleOrMaskInfo(kIdentitySwizzle));
  }
  EXPECT_EQ(fm->predSense, 0u);
  EXPECT_EQ(fm->numInputs, 1);
  EXPECT_EQ(am->numInputs, 1);
  // The new readers are on the compare's use list.
  ASSERT_NE(cond->useList, nullptr);
  EXPECT_TRUE(Holds(cond->useList, tm));
  EXPECT_TRUE(Holds(cond->useList, em));
  EXPECT_EQ(n->NumPredecessors(), 1u);
  EXPECT_EQ(n->GetPredecessor(0), before);
  EXPECT_EQ(Check(false), checkBefore);
}

// A marked setter of one channel keeps the predicate: its mark moves to the
// compare (bit 16), the predicate swizzle reads its channel, and with one
// use it writes predicate register 0.
TEST_F(InnerIfPredication, MarkedSetterStaysTheSetter) {
  struct Case {
    int channel;
    bool secondUse;
  };
  for (const Case& c : {Case{1, false}, Case{3, false}, Case{0, true}}) {
    SCOPED_TRACE(c.channel);
    TearDown();
    SetUp();
    ifs.clear();
    between.clear();
    Diamond();
    MarkSetter(ScalarMask[c.channel]);
    const uint32_t oldType = a->operands[0].regType;
    const int32_t oldNum = a->operands[0].regNum;
    if (c.secondUse) Move(before, a);
    ASSERT_EQ(a->NumUses(cfg), c.secondUse ? 2 : 1);
    Convert();
    EXPECT_TRUE(Gone());
    EXPECT_EQ(a->flags & kInstSetsPredicate, 0u);
    EXPECT_NE(a->flags & 0x80000, 0u);
    EXPECT_EQ(cond->flags & 0x80000, 0u);
    EXPECT_NE(cond->flags & 0x10000, 0u);
    EXPECT_EQ(a->operands[0].swizzle, ScalarMask[c.channel]);
    EXPECT_EQ(a->operands[0].regType, c.secondUse ? oldType : static_cast<uint32_t>(OpTables::kRegPRED));
    EXPECT_EQ(a->operands[0].regNum, c.secondUse ? oldNum : 0);
    for (IRInst* x : {tm, em}) {
      EXPECT_EQ(x->GetParm(x->numInputs), a);
      EXPECT_EQ(LastSource(x)->swizzle, ScalarSwizzle[c.channel]);
    }
    EXPECT_EQ(tm->predSense, 2u);
    EXPECT_EQ(em->predSense, 3u);
  }
}

// A grouped instruction before a marked setter that is neither an export nor
// flagged bit 1 does not stop the conversion.
TEST_F(InnerIfPredication, PlainGroupedInstructionBeforeTheSetter) {
  Diamond();
  BeforeMarkedSetter(kInstGrouped);
  Convert();
  EXPECT_TRUE(Gone());
  EXPECT_EQ(tm->predSense, 2u);
}

// Code below the footer joins the block only while it is reached from the
// converted if alone: a block with a second predecessor keeps its code.
TEST_F(InnerIfPredication, SharedBlockBelowKeepsItsCode) {
  Diamond();
  Block::MakePredAndSuccEdge(before, after);
  Convert();
  EXPECT_TRUE(Gone());
  EXPECT_EQ(fm->block, Converted());
  EXPECT_EQ(am->block, after);
}

TEST_F(InnerIfPredication, MultiChannelSetterFailsWithCode1) {
  Diamond();
  MarkSetter(SwizzleOrMaskInfo(0x01010000u));  // x and y
  auto r = Run([&] { cfg->IfConvertInnerIf(h); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, 1);
}

// A setter in the header itself stays ahead of the compare reading it.
TEST_F(InnerIfPredication, HeaderCodeKeepsItsOrder) {
  Diamond();
  IRInst* s = Move(before);
  s->DListNode::Remove();
  s->DListNode::InsertBefore(cond);
  s->block = h;
  cond->SetParm(1, s, true, compiler);
  s->flags |= kInstSetsPredicate;
  s->operands[0].swizzle = ScalarMask[2];
  Convert();
  Block* n = Converted();
  std::vector<IRInst*> insts = Insts(n);
  ASSERT_GE(insts.size(), 2u);
  EXPECT_EQ(insts[0], s);
  EXPECT_EQ(insts[1], cond);
}

// A block asking for a first-instruction mark (bit 14) gives it to its first
// moved instruction; with nothing to take it, N's predecessors inherit it.
TEST_F(InnerIfPredication, FirstInstructionMark) {
  Diamond();
  e->flags |= 0x4000;
  Convert();
  EXPECT_NE(em->flags & 0x400, 0u);
  EXPECT_EQ(tm->flags & 0x400, 0u);
  EXPECT_EQ(fm->flags & 0x400, 0u);
  EXPECT_EQ(before->flags & 0x4000, 0u);

  TearDown();
  SetUp();
  ifs.clear();
  between.clear();
  Diamonds(1);
  h = ifs[0];
  a = Move(before);
  b = Move(before);
  cond = Condition(h, a, b);
  h->thenBlock->flags |= 0x4000;
  Convert();
  EXPECT_NE(before->flags & 0x4000, 0u);
}

TEST_F(IfMerging, OutputHooksAnswerTheirFirstArgument) {
  IfHeader* h = nullptr;
  Build([&] {
    h = g->If();
    g->EndIf();
  });
  EXPECT_EQ(OutputMergeIfStatements(h, nullptr, compiler), h);
  EXPECT_EQ(OutputMergeIfStatements1(h->thenBlock, h, nullptr, compiler), h->thenBlock);
}

}  // namespace
}  // namespace cfgopt
