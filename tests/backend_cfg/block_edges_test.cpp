/*
 * Builds small control-flow graphs by hand, applies one block operation to them and compares the
 * resulting lists entry by entry. An edge is stored twice, as a successor entry in one block and a
 * predecessor entry in the other, so the tests look at both ends; the slot matters as well as the
 * membership, because phi sources are numbered by predecessor position. Blocks from NewBlock are
 * linked without being placed where lists alone are tested, and are put into cfg where a test
 * walks the block list or splices. Tests that use entry or exit call Shader(1) first. The later
 * tests turn to dominator walks, the instruction list inside a block and visit marks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/backend_cfg/cfg_fixture.h"

namespace {

namespace O = OpTables;
using cfgtest::CfgFixture;
using cfgtest::CountingBlock;

// Placed also enters the block in cfg->blocks, which the tests walking that list depend on.
// Expected lists of two or more blocks are written (L{a, b}) in parentheses, because the
// preprocessor splits macro arguments at commas inside braces.
struct EdgeTest : CfgFixture {
  Block* Placed() {
    Block* b = NewBlock();
    cfg->Append(*b);
    return b;
  }
  using L = std::vector<Block*>;
};

// Making the same edge twice must leave one entry at both ends, since a second entry in b's
// predecessors would give its phis a source too many. The existence query is directed: a to b does
// not imply b to a.
TEST_F(EdgeTest, MakeEdgeRecordsEachEdgeOnce) {
  Block* a = NewBlock();
  Block* b = NewBlock();
  Block::MakePredAndSuccEdge(a, b);
  Block::MakePredAndSuccEdge(a, b);
  EXPECT_EQ(List(a->successors), L{b});
  EXPECT_EQ(List(b->predecessors), L{a});
  EXPECT_TRUE(Block::EdgeAlreadyExists(a, b));
  EXPECT_FALSE(Block::EdgeAlreadyExists(b, a));
  // A null end turns the whole call into nothing. Were the other end still written, the counts
  // below would be 2, with a null slot in the list.
  Block::MakePredAndSuccEdge(nullptr, b);
  Block::MakePredAndSuccEdge(a, nullptr);
  EXPECT_EQ(a->NumSuccessors(), 1u);
  EXPECT_EQ(b->NumPredecessors(), 1u);
  Block::RemovePredAndSuccEdge(a, b);
  EXPECT_FALSE(a->HasSuccessors());
  EXPECT_FALSE(b->HasPredecessors());
}

TEST_F(EdgeTest, ReadingBeyondTheCountGrowsNullSlots) {
  Block* a = NewBlock();
  Block* s = NewBlock();
  Block* t = NewBlock();
  Block::MakePredAndSuccEdge(a, s);
  // Reading slot 3 of a list with one entry extends it to four, the new slots null. A read can
  // therefore change the count, and a loop that runs until GetSuccessor returns null lengthens the
  // list it walks.
  EXPECT_EQ(a->GetSuccessor(3), nullptr);
  EXPECT_EQ(a->NumSuccessors(), 4u);
  EXPECT_EQ(List(a->successors), (L{s, nullptr, nullptr, nullptr}));
  EXPECT_EQ(a->WhichSuccessor(s), 0);
  EXPECT_TRUE(a->HasMultiCFGSucc());  // null slots count
  // Positions count non-null entries only.
  a->AddSuccessor(t);
  // The list goes from {s, null, null, null, t} to {null, null, null, t}. t now sits in slot 3,
  // yet WhichSuccessor answers 0 because it skips nulls, so its result is a usable index only in a
  // list without null slots.
  a->RemoveSuccessor(0);
  EXPECT_EQ(a->WhichSuccessor(t), 0);
  EXPECT_EQ(a->WhichSuccessor(nullptr), -1);
  // By value, a null slot is an entry like any other.
  a->RemoveSuccessorByValue(nullptr);
  // One of the three nulls is gone, not all of them: removal by value takes a single entry.
  EXPECT_EQ(List(a->successors), (L{nullptr, nullptr, t}));
  a->RemoveSuccessor(7);  // beyond the count: nothing
  EXPECT_EQ(a->NumSuccessors(), 3u);
}

// WhichSuccessor and WhichPredecessor answer -1 for a block that is no neighbour, and callers may
// hand that straight to the getters. A negative index must give null and leave the list alone,
// unlike an index beyond the end, which grows it.
TEST_F(EdgeTest, TheMinusOneOfAnAbsentEdgeNamesNoBlock) {
  Block* a = NewBlock();
  Block* b = NewBlock();
  Block* stranger = NewBlock();
  Block::MakePredAndSuccEdge(a, b);
  // Starts with a non-null block in each slot, so the null checks below pass only if the three
  // calls really stored null.
  Block* got[3] = {stranger, stranger, stranger};
  EXPECT_FALSE(Run([&] {
                 got[0] = a->GetSuccessor(a->WhichSuccessor(stranger));
                 got[1] = b->GetPredecessor(b->WhichPredecessor(stranger));
                 got[2] = a->GetSuccessor(-7);
               }).jumped);
  for (Block* g : got) EXPECT_EQ(g, nullptr);
  EXPECT_EQ(List(a->successors), L{b});
  EXPECT_EQ(List(b->predecessors), L{a});
}

// Phi sources count from 1 because operand 0 of a phi is its result. For q, the second
// predecessor, the list position is 1 and the phi source number 2. An absent block gives -1 here
// too, not 0.
TEST_F(EdgeTest, PhiSourceNumbers) {
  Block* p = NewBlock();
  Block* q = NewBlock();
  Block* b = NewBlock();
  Block::MakePredAndSuccEdge(p, b);
  Block::MakePredAndSuccEdge(q, b);
  EXPECT_EQ(b->WhichPhiPredecessor(p), 1);
  EXPECT_EQ(b->WhichPhiPredecessor(q), 2);
  EXPECT_EQ(b->WhichPhiPredecessor(NewBlock()), -1);
  EXPECT_EQ(b->WhichPredecessor(q), 1);
}

TEST_F(EdgeTest, ReplaceSuccessorKeepsAnExistingEdgeOnce) {
  Block* b = NewBlock();
  Block* old = NewBlock();
  Block* nu = NewBlock();
  Block* other = NewBlock();
  Block::MakePredAndSuccEdge(b, old);
  Block::MakePredAndSuccEdge(other, nu);
  Block::MakePredAndSuccEdge(b, nu);
  // b's successors go from {old, nu} to {nu, nu}: the slot of old is overwritten in place, so the
  // other successor keeps its index. nu already named b as a predecessor and gets no second entry,
  // which leaves two successor entries matched by one predecessor entry.
  b->ReplaceSuccessor(old, nu);
  EXPECT_EQ(List(nu->predecessors), (L{other, b}));
  EXPECT_EQ(List(old->predecessors), L{});
  EXPECT_EQ(List(b->successors), (L{nu, nu}));

  // The mirror keeps the receiver's predecessor order.
  Block* x = NewBlock();
  Block* y = NewBlock();
  Block* z = NewBlock();
  Block::MakePredAndSuccEdge(x, b);
  Block::MakePredAndSuccEdge(y, b);
  // z takes over slot 0 from x, so {x, y} becomes {z, y}. Phi source 1 of b now belongs to z and
  // source 2 still to y; appending z instead would swap the sources of existing phis.
  b->ReplacePredecessor(x, z);
  EXPECT_EQ(List(b->predecessors), (L{z, y}));
  EXPECT_EQ(List(x->successors), L{});
  EXPECT_EQ(List(z->successors), L{b});
}

TEST_F(EdgeTest, ReplaceEdgeWithSimpleBlockSplitsTheEdgeInPlace) {
  Block* b = NewBlock();
  Block* succ = NewBlock();
  Block* mid = NewBlock();
  Block* x = NewBlock();
  Block* y = NewBlock();
  // Filled one side at a time to put the edge under test in slot 1 of both lists. x does not name
  // b and y does not name succ, which is harmless as the operation concerns b, succ and mid.
  b->AddSuccessor(x);
  b->AddSuccessor(succ);
  succ->AddPredecessor(y);
  succ->AddPredecessor(b);
  // mid replaces succ in b's list and b in succ's list at the same index. Branch order in b and
  // phi source numbers in succ both survive the split.
  b->ReplaceEdgeWithSimpleBlock(succ, mid);
  EXPECT_EQ(List(b->successors), (L{x, mid}));
  EXPECT_EQ(List(succ->predecessors), (L{y, mid}));
  EXPECT_EQ(List(mid->predecessors), L{b});
  EXPECT_EQ(List(mid->successors), L{succ});
}

TEST_F(EdgeTest, ReplaceEdgeWithGraphMovesTheEdgeToTheEnd) {
  Block* b = NewBlock();
  Block* succ = NewBlock();
  Block* first = NewBlock();
  Block* last = NewBlock();
  Block* y = NewBlock();
  Block::MakePredAndSuccEdge(b, succ);
  Block::MakePredAndSuccEdge(y, succ);
  // Unlike the split by a simple block, this drops the old predecessor entry and appends the new
  // one: succ's list goes from {b, y} to {y, last}. y moves from phi source 2 to 1, so a successor
  // that already has phis does not keep its source order.
  b->ReplaceEdgeWithGraph(succ, first, last);
  EXPECT_EQ(List(b->successors), L{first});
  EXPECT_EQ(List(first->predecessors), L{b});
  EXPECT_EQ(List(succ->predecessors), (L{y, last}));
  EXPECT_EQ(List(last->successors), L{succ});
}

TEST_F(EdgeTest, SpliceTakesTheBlockOutOfThePath) {
  Shader(1);
  Block* pred = Placed();
  Block* b = Placed();
  Block* succ = Placed();
  Block::MakePredAndSuccEdge(pred, b);
  Block::MakePredAndSuccEdge(b, succ);
  // With no predecessor to connect, Splice reports false and leaves the edge to succ in both
  // lists.
  EXPECT_FALSE(b->Splice(nullptr, succ));
  EXPECT_EQ(List(b->successors), L{succ});
  EXPECT_EQ(List(succ->predecessors), L{b});

  // Success links pred straight to succ and empties both lists of b. The block itself is not
  // deleted; that is what SpliceCleanly adds.
  EXPECT_TRUE(b->Splice(pred, succ));
  EXPECT_EQ(List(pred->successors), L{succ});
  EXPECT_EQ(List(succ->predecessors), L{pred});
  EXPECT_EQ(List(b->predecessors), L{});
  EXPECT_EQ(List(b->successors), L{});
}

TEST_F(EdgeTest, SpliceOntoTheExitBlock) {
  Shader(1);
  for (bool translated : {false, true}) {
    // The flag is the only difference between the two rounds, and it decides whether pred receives
    // its successor entry for the exit block.
    cfg->flags = translated ? kCfgILTranslated : 0;
    Block* pred = NewBlock();
    Block* b = NewBlock();
    cfg->InsertBefore(*exit, *pred);
    cfg->InsertBefore(*exit, *b);
    Block::MakePredAndSuccEdge(pred, b);
    Block::MakePredAndSuccEdge(b, exit);
    EXPECT_TRUE(b->Splice(pred, exit));
    // The exit block names pred where it named b either way; pred names the
    // exit block only once the IL translation has finished.
    EXPECT_TRUE(Holds(exit->predecessors, pred)) << translated;
    EXPECT_FALSE(Holds(exit->predecessors, b)) << translated;
    EXPECT_EQ(List(pred->successors), translated ? L{exit} : L{}) << translated;
    // Takes the entry out by hand, so the second round starts with an exit block that does not
    // name the pred of the first.
    exit->predecessors->RemoveOneByValue(pred);
  }
}

TEST_F(EdgeTest, SpliceCleanlyLeavesNoListNamingTheDeletedBlock) {
  for (bool withPred : {false, true}) {
    int deleted = 0;
    Block* pred = Placed();
    Block* succ = Placed();
    Block* other = Placed();
    // CountingBlock raises the counter when it is deleted, which lets the test see the deletion
    // without touching the freed block.
    Block* b = new (ir) CountingBlock(compiler, &deleted);
    cfg->InsertAfter(*pred, *b);
    Block::MakePredAndSuccEdge(pred, b);
    Block::MakePredAndSuccEdge(b, succ);
    Block::MakePredAndSuccEdge(b, other);  // a further edge Splice does not touch
    Block::MakePredAndSuccEdge(other, b);
    // Puts b between pred and succ in the dominator tree. Once b is deleted succ must hang from
    // pred, even in the round where no pred is passed, or its domParent would dangle.
    b->domParent = pred;
    succ->domParent = b;
    EXPECT_TRUE(b->SpliceCleanly(withPred ? pred : nullptr, succ));
    EXPECT_EQ(deleted, 1) << withPred;
    EXPECT_EQ(succ->domParent, pred);
    // Looks at every block in the graph, because a leftover entry could sit in a block that was
    // not an argument of the call, such as other, which is linked to b in both directions.
    for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
      Block* x = static_cast<Block*>(n);
      EXPECT_NE(x, b);
      EXPECT_FALSE(Holds(x->successors, b)) << withPred;
      EXPECT_FALSE(Holds(x->predecessors, b)) << withPred;
    }
    if (withPred) {
      EXPECT_EQ(List(pred->successors), L{succ});
      EXPECT_EQ(List(succ->predecessors), L{pred});
    }
  }
}

// During the IL translation a splice onto the exit block leaves the exit block
// naming a block that does not name it; deleting that block later must not
// leave the exit block naming it.
TEST_F(EdgeTest, SpliceCleanlyAfterASpliceOntoTheExitBlock) {
  Shader(1);
  // Clears the translated flag, so that the splice below produces the one-sided entry this test
  // needs.
  cfg->flags = 0;
  int deleted = 0;
  Block* p = NewBlock();
  Block* a = new (ir) CountingBlock(compiler, &deleted);
  Block* r = NewBlock();
  Block* s = NewBlock();
  for (Block* x : {p, a, r, s}) cfg->InsertBefore(*exit, *x);
  Block::MakePredAndSuccEdge(p, a);
  Block::MakePredAndSuccEdge(a, r);
  Block::MakePredAndSuccEdge(a, s);
  Block::MakePredAndSuccEdge(r, exit);
  // Taking r out leaves exit naming a, while a's successors are just {s}. The two assertions pin
  // this lopsided state down before the deletion is tested.
  ASSERT_TRUE(r->Splice(a, exit));
  ASSERT_EQ(List(a->successors), L{s});
  ASSERT_EQ(List(exit->predecessors), L{a});

  // Following a's own successors would not lead to exit, so the stale entry there has to be found
  // some other way than through a's lists.
  EXPECT_TRUE(a->SpliceCleanly(p, s));
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(List(p->successors), L{s});
  EXPECT_EQ(List(s->predecessors), L{p});
  EXPECT_FALSE(Holds(exit->predecessors, a));
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* x = static_cast<Block*>(n);
    EXPECT_NE(x, a);
    EXPECT_FALSE(Holds(x->successors, a));
    EXPECT_FALSE(Holds(x->predecessors, a));
  }
}

TEST_F(EdgeTest, ReplaceHammockWithNode) {
  Block* p = NewBlock();
  Block* e = NewBlock();
  Block* x = NewBlock();
  Block* s = NewBlock();
  Block* node = NewBlock();
  Block* q = NewBlock();
  Block::MakePredAndSuccEdge(q, s);
  Block::MakePredAndSuccEdge(p, e);
  Block::MakePredAndSuccEdge(e, x);
  Block::MakePredAndSuccEdge(x, s);
  // node takes over the edges into e and out of x. Afterwards p names node alone and s names q and
  // node, while e still names p and x still names s, so the edges of the detached region are
  // one-sided.
  e->ReplaceHammockWithNode(x, node);
  EXPECT_EQ(List(p->successors), L{node});
  EXPECT_EQ(List(s->predecessors), (L{q, node}));
  EXPECT_EQ(List(node->predecessors), L{p});
  EXPECT_EQ(List(node->successors), L{s});
  EXPECT_EQ(List(e->predecessors), L{p});  // the region is left as it was
  EXPECT_EQ(List(x->successors), L{s});
}

TEST_F(EdgeTest, DominatorQueries) {
  Block* root = NewBlock();
  Block* a = NewBlock();
  Block* b = NewBlock();
  Block* c = NewBlock();
  a->domParent = root;
  b->domParent = root;
  c->domParent = a;
  // The tree is root over a and b, with c below a. A block counts as its own dominator, so the
  // answer for a and c is a itself, in either argument order; c and b have nothing in common below
  // root.
  EXPECT_EQ(Block::CommonDominator(a, a), a);
  EXPECT_EQ(Block::CommonDominator(a, c), a);
  EXPECT_EQ(Block::CommonDominator(c, a), a);
  EXPECT_EQ(Block::CommonDominator(c, b), root);
  EXPECT_TRUE(root->Dominates(c));
  EXPECT_FALSE(b->Dominates(c));
}

TEST_F(EdgeTest, ControlDependenceSkipsAPrecedingIf) {
  Block* fn = NewBlock();
  LoopHeader* loop = new (ir) LoopHeader(compiler);
  IfHeader* header = new (ir) IfHeader(compiler, false);
  IfFooter* footer = new (ir) IfFooter(compiler);
  Block* b = NewBlock();
  footer->header = header;
  // The walk up the dominators ends at the function's entry, so each block on the path has to know
  // which block that is.
  for (Block* x : {static_cast<Block*>(loop), static_cast<Block*>(header), static_cast<Block*>(footer), b})
    x->functionEntry = fn;
  loop->domParent = fn;
  header->domParent = loop;
  footer->domParent = header;
  b->domParent = footer;
  // Up from b come footer, header, loop. The if is closed before b, so its condition does not
  // decide whether b runs, and the walk passes over it to the loop. Asked from the footer itself,
  // the answer is the header.
  EXPECT_EQ(b->GetControlDependencePredecessor(), loop);
  EXPECT_EQ(footer->GetControlDependencePredecessor(), header);
  // Without the loop the walk reaches the function's entry.
  header->domParent = fn;
  EXPECT_EQ(b->GetControlDependencePredecessor(), nullptr);
  EXPECT_EQ(fn->GetControlDependencePredecessor(), nullptr);
}

TEST_F(EdgeTest, InstructionListOperations) {
  Block* b = NewBlock();
  // In an empty block the first position after the phis is the exit marker, so inserting there
  // still lands inside the block.
  EXPECT_EQ(b->FirstAfterPhis(), b->exitInst);
  IRInst* m1 = New(O::IrMovFloat);
  b->InsertAfterPhis(*m1);
  EXPECT_EQ(Insts(b), std::vector<IRInst*>{m1});
  EXPECT_EQ(m1->block, b);

  IRInst* phi1 = New(O::IrPhi);
  IRInst* phi2 = New(O::IrPhi);
  // Prepend and Insert both put an instruction at the front, so phi2 followed by phi1 ends up as
  // phi1, phi2. InsertAfterPhis places m2 directly behind the phis and thus ahead of the older m1.
  b->Prepend(*phi2);
  b->Insert(*phi1);
  IRInst* m2 = New(O::IrMovFloat);
  b->InsertAfterPhis(*m2);
  EXPECT_EQ(Insts(b), (std::vector<IRInst*>{phi1, phi2, m2, m1}));
  EXPECT_EQ(b->FirstAfterPhis(), m2);
  EXPECT_EQ(b->NumNonPhiInstructions(), 2);

  IRInst* a = New(O::IrMovFloat);
  IRInst* z = New(O::IrMovFloat);
  b->Append(*z);
  b->InsertBefore(*z, *a);
  IRInst* after = New(O::IrMovFloat);
  b->InsertAfter(*a, *after);
  EXPECT_EQ(Insts(b), (std::vector<IRInst*>{phi1, phi2, m2, m1, a, after, z}));
  b->Remove(after);
  EXPECT_EQ(Insts(b), (std::vector<IRInst*>{phi1, phi2, m2, m1, a, z}));
  // With an ordinary move last, the answer is the exit marker. Once a kill fetch ends the block
  // the answer is z, the instruction in front of it.
  EXPECT_EQ(b->LastBeforeControl(), b->exitInst);
  IRInst* killFetch = New(O::IrFetchTextureMapKill);
  b->Append(*killFetch);
  EXPECT_EQ(b->LastBeforeControl(), z);
}

TEST_F(EdgeTest, RemovingTheLastLoadKeepsTheEntryBlocksInsertionPoint) {
  Shader(1);
  IRInst* first = New(O::IrLoadConst);
  IRInst* second = New(O::IrLoadConst);
  entry->InsertLoad(*first);
  entry->InsertLoad(*second);
  ASSERT_EQ(entry->lastLoad, second);
  // lastLoad is where the next load goes in, so removing that very instruction must move it back
  // to the load before. Otherwise the third load would be inserted behind an instruction no longer
  // in the list.
  entry->Remove(second);
  EXPECT_EQ(entry->lastLoad, first);
  IRInst* third = New(O::IrLoadConst);
  entry->InsertLoad(*third);
  EXPECT_EQ(Insts(entry), (std::vector<IRInst*>{first, third}));
  // first is not the last load now, so lastLoad stays on third; removing third as well takes it
  // back to the entry marker, the insertion point of a block without loads.
  entry->Remove(first);
  entry->Remove(third);
  EXPECT_EQ(entry->lastLoad, entry->entryInst);
}

TEST_F(EdgeTest, InstructionTests) {
  Block* b = NewBlock();
  // Two independent sources make HasKill true: the block flag, with no instruction needed, and a
  // kill fetch in the list, with no flag set by the test.
  EXPECT_FALSE(b->HasKill());
  b->flags |= kBlockHasKill;
  EXPECT_TRUE(b->HasKill());
  Block* k = NewBlock();
  k->Append(*New(O::IrFetchTextureMapKill));
  EXPECT_TRUE(k->HasKill());
  EXPECT_TRUE(k->HasFetch());
  EXPECT_EQ(k->NumAluOrFetchInstructions(), 1);

  Block* m = NewBlock();
  IRInst* mov = New(O::IrMovFloat);
  m->Append(*mov);
  EXPECT_FALSE(m->HasFetch());
  EXPECT_FALSE(m->HasSrAsDestReg());
  // A plain move counts as a fetch once it writes a MEM register: the destination type matters
  // here, not just the opcode.
  mov->operands[0].regType = O::kRegMEM;
  EXPECT_TRUE(m->HasFetch());
  mov->operands[0].regType = O::kRegSR;
  EXPECT_TRUE(m->HasSrAsDestReg());
  mov->flags &= ~kInstAlive;  // dead instructions are not looked at
  EXPECT_FALSE(m->HasSrAsDestReg());
}

TEST_F(EdgeTest, SimpleNeighboursAndUnvisitedSuccessors) {
  Shader(1);
  IfHeader* header = new (ir) IfHeader(compiler, false);
  Block* plain = NewBlock();
  Block::MakePredAndSuccEdge(entry, header);
  Block::MakePredAndSuccEdge(header, plain);
  Block::MakePredAndSuccEdge(header, exit);
  EXPECT_FALSE(header->IsSimple());
  EXPECT_TRUE(plain->IsSimple());
  EXPECT_EQ(header->GetSimpleSuccessor(), plain);
  EXPECT_EQ(header->GetSimplePredecessor(), entry);
  EXPECT_EQ(plain->GetSimplePredecessor(), nullptr);
  // A block counts as visited when its mark holds the number asked for. With plain marked the
  // search moves on to exit, the second successor, and with both marked it returns null.
  plain->visitMark = 5;
  EXPECT_EQ(header->NextUnvisitedSuccessor(5), exit);
  exit->visitMark = 5;
  EXPECT_EQ(header->NextUnvisitedSuccessor(5), nullptr);
}

}  // namespace
