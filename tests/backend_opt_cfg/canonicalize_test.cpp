// Graph canonicalisation on hand-built graphs: pads after footers and before
// headers, with what they inherit, and the fusion of plain blocks.
#include "cfg_opt_fixture.h"

namespace cfgopt {
namespace {

struct GraphCanonicalize : cfgtest::CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    Shader(0);
    cfg->flags |= kCfgILTranslated;
    // The graph is built by hand: the entry block leads nowhere yet.
  }
  // An if whose sides are then and els (plain blocks made when null), placed
  // in the block list before the exit block: header, sides, footer.
  IfHeader* NewIf(Block* then = nullptr, Block* els = nullptr) {
    IRInst* cond = New(OpTables::IrCmp1D);
    IfHeader* h = new (ir) IfHeader(cond, nullptr, then, compiler);
    if (els == nullptr) els = NewBlock();
    h->elseBlock = els;
    Edge(h, els);
    AddBlock(h);
    if (then == nullptr) AddBlock(h->thenBlock);
    AddBlock(els);
    AddBlock(h->footer);
    if (h->thenBlock->IsSimple()) Edge(h->thenBlock, h->footer);
    if (els->IsSimple()) Edge(els, h->footer);
    return h;
  }
  Block* Plain(int temp) {
    Block* b = AddBlock();
    IRInst* i = New(OpTables::IrMovFloat);
    i->operands[0].regNum = temp;
    b->Append(*i);
    return b;
  }
  void Canonicalize(Block* from, Block* to) {
    ASSERT_FALSE(Run([&] { cfg->CanonicalizeGraph(from, to); }).jumped);
  }
};

TEST_F(GraphCanonicalize, PadsGoAfterFootersAndBeforeHeadersOnlyWhereNeeded) {
  // entry -> H1 ... F1 -> H2 ... F2 -> exit.
  IfHeader* h1 = NewIf();
  IfHeader* h2 = NewIf();
  Edge(entry, h1);
  Edge(h1->footer, h2);
  Edge(h2->footer, exit);
  uint32_t before = cfg->CountBlocks();
  Canonicalize(entry, exit);
  // One pad, between F1 and H2, in the block list between them too.
  EXPECT_EQ(cfg->CountBlocks(), before + 1);
  Block* pad = h1->footer->GetSuccessor(0);
  EXPECT_STREQ(pad->TypeName(), "SIMPLE");
  EXPECT_EQ(List(pad->successors), std::vector<Block*>{h2});
  EXPECT_EQ(List(h2->predecessors), std::vector<Block*>{pad});
  EXPECT_EQ(static_cast<Block*>(h1->footer->Next()), pad);
  // The header after the entry block and the footer before the exit block
  // keep their neighbours.
  EXPECT_EQ(List(h1->predecessors), std::vector<Block*>{entry});
  EXPECT_EQ(List(h2->footer->successors), std::vector<Block*>{exit});
  EXPECT_EQ(vxtest::CheckGraph(cfg, true), "");
}

TEST_F(GraphCanonicalize, PlainBlocksInALineFuseInOrderButNotIntoAJoin) {
  Block* b1 = Plain(1);
  Block* b2 = Plain(2);
  Block* b3 = Plain(3);
  Block* join = Plain(4);
  Block* other = Plain(5);
  Edge(entry, b1);
  Edge(b1, b2);
  Edge(b2, b3);
  Edge(b3, join);
  Edge(other, join);  // a second way into the join
  Edge(join, exit);
  Canonicalize(entry, exit);
  std::vector<int> temps;
  for (IRInst* i : Insts(b1)) {
    temps.push_back(i->operands[0].regNum);
    EXPECT_EQ(i->block, b1);
  }
  EXPECT_EQ(temps, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(List(b1->successors), std::vector<Block*>{join});
  EXPECT_EQ(join->WhichPredecessor(b1), 0);
  EXPECT_EQ(Insts(join).size(), 1u);
  EXPECT_EQ(cfg->CountBlocks(), 5u);  // entry, b1, join, other, exit
  EXPECT_EQ(vxtest::CheckGraph(cfg, true), "");
}

TEST_F(GraphCanonicalize, WalkEndsWithOneFusionIntoTheToBlock) {
  Block* b1 = Plain(1);
  Block* b2 = Plain(2);
  Block* b3 = Plain(3);
  Block* b4 = Plain(4);
  Edge(entry, b1);
  Edge(b1, b2);
  Edge(b2, b3);
  Edge(b3, b4);
  Edge(b4, exit);
  Canonicalize(b1, b2);
  // b2 is fused into b1; the walk ends there, so b3 and b4 stay apart.
  EXPECT_EQ(Insts(b1).size(), 2u);
  EXPECT_EQ(List(b1->successors), std::vector<Block*>{b3});
  EXPECT_EQ(List(b3->successors), std::vector<Block*>{b4});
}

TEST_F(GraphCanonicalize, PadBetweenAHeaderAndItsSideBecomesThatSide) {
  // An outer if whose then and else sides are ifs themselves.
  IfHeader* thenIf = NewIf();
  IfHeader* elseIf = NewIf();
  IfHeader* outer = new (ir) IfHeader(New(OpTables::IrCmp1D), nullptr, thenIf, compiler);
  cfg->InsertBefore(*thenIf, *outer);
  AddBlock(outer->footer);
  outer->elseBlock = elseIf;
  Edge(outer, elseIf);
  Edge(thenIf->footer, outer->footer);
  Edge(elseIf->footer, outer->footer);
  Edge(entry, outer);
  Edge(outer->footer, exit);
  // A dominator tree, and the exit block's dominator-chain mark on elseIf.
  thenIf->domParent = outer;
  elseIf->domParent = outer;
  outer->domParent = entry;
  outer->AddDomChild(thenIf);
  outer->AddDomChild(elseIf);
  elseIf->flags |= kBlockDominatesSubrExit;
  outer->loopDepth = thenIf->loopDepth = elseIf->loopDepth = 2;
  Canonicalize(entry, exit);
  Block* thenPad = SuccessorAt(outer, 0);
  Block* elsePad = SuccessorAt(outer, 1);
  EXPECT_STREQ(thenPad->TypeName(), "SIMPLE");
  EXPECT_STREQ(elsePad->TypeName(), "SIMPLE");
  EXPECT_EQ(outer->thenBlock, thenPad);
  EXPECT_EQ(outer->elseBlock, elsePad);
  EXPECT_EQ(List(thenPad->successors), std::vector<Block*>{thenIf});
  EXPECT_EQ(List(elsePad->successors), std::vector<Block*>{elseIf});
  // The pads lie right before their headers in the block list, at their
  // depth; dominated by the outer header, they dominate the inner ones.
  EXPECT_EQ(static_cast<Block*>(thenIf->Prev()), thenPad);
  EXPECT_EQ(static_cast<Block*>(elseIf->Prev()), elsePad);
  EXPECT_EQ(thenPad->loopDepth, 2);
  EXPECT_EQ(elsePad->domParent, outer);
  EXPECT_EQ(elseIf->domParent, elsePad);
  EXPECT_EQ(List(elsePad->domChildren), std::vector<Block*>{elseIf});
  EXPECT_TRUE(Holds(outer->domChildren, elsePad));
  EXPECT_FALSE(Holds(outer->domChildren, elseIf));
  EXPECT_NE(elsePad->flags & kBlockDominatesSubrExit, 0u);
  EXPECT_EQ(thenPad->flags & kBlockDominatesSubrExit, 0u);
}

TEST_F(GraphCanonicalize, FooterPadInheritsDepthMarkAndDominatorsAndOrdersAreDropped) {
  IfHeader* h1 = NewIf();
  IfHeader* h2 = NewIf();
  Edge(entry, h1);
  Edge(h1->footer, h2);
  Edge(h2->footer, exit);
  h1->footer->loopDepth = 3;
  h2->flags |= kBlockDominatesSubrExit;
  h1->footer->domParent = h1;
  h2->domParent = h1->footer;
  h1->footer->AddDomChild(h2);
  ASSERT_FALSE(Run([this] { cfg->GetDfOrder(); }).jumped);
  ASSERT_NE(cfg->dfOrder, nullptr);
  Canonicalize(entry, exit);
  Block* pad = h1->footer->GetSuccessor(0);
  EXPECT_EQ(pad->loopDepth, 3);
  EXPECT_NE(pad->flags & kBlockDominatesSubrExit, 0u);
  EXPECT_EQ(pad->domParent, h1->footer);
  EXPECT_EQ(h2->domParent, pad);
  EXPECT_EQ(List(h1->footer->domChildren), std::vector<Block*>{pad});
  EXPECT_EQ(cfg->dfOrder, nullptr);
  EXPECT_EQ(cfg->postOrder, nullptr);
  EXPECT_EQ(cfg->graphPostOrder, nullptr);
}

}  // namespace
}  // namespace cfgopt
