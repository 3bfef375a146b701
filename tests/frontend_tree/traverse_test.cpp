/*
 * Checks how a traverser walks the syntax tree: the order of visits, the depth it reports, and
 * what refusing a node skips. Trees are built by hand with line numbers as node names, a recording
 * traverser turns the walk into a list of events, and the joined text is compared with the
 * expected one. Further tests cover operator classes, node defaults and casts, a search for
 * symbols by qualifier, the release of whole trees, and a tree too deep for plain recursion.
 */
#include <string>
#include <vector>

#include "frontend/interm_node.h"
#include "tree_fixture.h"

namespace {

using fetest::Scalar;

class Traverse : public fetest::PoolTest {};

// Records every visit as "<what><line>@<depth>"; line numbers name the nodes.
struct Recorder : TIntermTraverser {
  std::vector<std::string> events;
  int refuseLine = -1;  // a pre visit of this node answers false

  void Add(const char* what, TIntermNode* node) {
    // Reads the traverser's depth at the moment of the visit, so a node's pre and post events show
    // the same number while its children show one more.
    events.push_back(std::string(what) + std::to_string(node->getLine()) + "@" + std::to_string(depth));
  }
  template <class N>
  static bool Op(bool pre, N* node, TIntermTraverser* it) {
    // The visit functions receive the base type. The cast holds because only the Recorder
    // constructor installs them.
    auto* r = static_cast<Recorder*>(it);
    r->Add(pre ? "pre" : "post", node);
    // The event is recorded before the refusal, so a refused node still shows its pre visit. A
    // post visit answers true in all cases.
    return !(pre && node->getLine() == r->refuseLine);
  }
  // Symbols and constants have no children, hence a single event and no answer to give.
  static void Sym(TIntermSymbol* node, TIntermTraverser* it) { static_cast<Recorder*>(it)->Add("s", node); }
  static void Const(TIntermConstantUnion* node, TIntermTraverser* it) {
    static_cast<Recorder*>(it)->Add("c", node);
  }

  // preVisit keeps the base's setting, and the expected pre events rely on that being on.
  Recorder(bool rightToLeftOrder, bool post) {
    visitSymbol = Sym;
    visitConstantUnion = Const;
    visitBinary = Op<TIntermBinary>;
    visitUnary = Op<TIntermUnary>;
    visitSelection = Op<TIntermSelection>;
    visitAggregate = Op<TIntermAggregate>;
    visitLoop = Op<TIntermLoop>;
    visitBranch = Op<TIntermBranch>;
    rightToLeft = rightToLeftOrder;
    postVisit = post;
  }
};

// The number serves as both the symbol's id and its line.
TIntermSymbol* Sym(int line) {
  auto* s = new TIntermSymbol(line, TString("s"), Scalar(EbtFloat));
  s->setLine(line);
  return s;
}

// Returns the node under its own type, so a node can be created, numbered and passed on in one
// expression.
template <class N>
N* At(N* node, int line) {
  node->setLine(line);
  return node;
}

std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& e : v) out += (out.empty() ? "" : " ") + e;
  return out;
}

TEST_F(Traverse, OrderOfEveryNodeKind) {
  auto binary = [](TIntermTyped* l, TIntermTyped* r) {
    auto* b = At(new TIntermBinary(EOpAdd), 1);
    b->setLeft(l);
    b->setRight(r);
    return b;
  };
  auto unary = [] {
    auto* u = At(new TIntermUnary(EOpNegative), 1);
    u->setOperand(Sym(2));
    return u;
  };
  auto aggregate = [] {
    auto* a = At(new TIntermAggregate(EOpSequence), 1);
    for (int i = 2; i <= 4; ++i) a->getSequence().push_back(Sym(i));
    return a;
  };
  // Carries no values; the walk and the recorder need only the node and its line.
  auto* constant = At(new TIntermConstantUnion(nullptr, Scalar(EbtFloat)), 9);

  struct Case {
    const char* name;
    TIntermNode* node;
    const char* forward;
    const char* backward;
  };
  // Going backward reverses the children but not the parent's own visits: for a binary node, s2 s3
  // becomes s3 s2 between the same pre1 and post1. Missing children are passed over without an
  // event. A loop takes its test first in the constructor but is walked body, test, terminal, so
  // test 3 and body 2 come out as s2 s3, whether or not the test runs first.
  const Case cases[] = {
      {"symbol", Sym(7), "s7@0", "s7@0"},
      {"constant", constant, "c9@0", "c9@0"},
      {"binary", binary(Sym(2), Sym(3)), "pre1@0 s2@1 s3@1 post1@0", "pre1@0 s3@1 s2@1 post1@0"},
      {"binary without right", binary(Sym(2), nullptr), "pre1@0 s2@1 post1@0", "pre1@0 s2@1 post1@0"},
      {"unary", unary(), "pre1@0 s2@1 post1@0", "pre1@0 s2@1 post1@0"},
      {"aggregate", aggregate(), "pre1@0 s2@1 s3@1 s4@1 post1@0", "pre1@0 s4@1 s3@1 s2@1 post1@0"},
      {"selection", At(new TIntermSelection(Sym(2), Sym(3), Sym(4)), 1), "pre1@0 s2@1 s3@1 s4@1 post1@0",
       "pre1@0 s4@1 s3@1 s2@1 post1@0"},
      {"selection without else", At(new TIntermSelection(Sym(2), Sym(3), nullptr), 1),
       "pre1@0 s2@1 s3@1 post1@0", "pre1@0 s3@1 s2@1 post1@0"},
      // Loop children: test, body, terminal.
      {"for loop", At(new TIntermLoop(Sym(3), Sym(2), Sym(4), true), 1), "pre1@0 s2@1 s3@1 s4@1 post1@0",
       "pre1@0 s4@1 s3@1 s2@1 post1@0"},
      {"do-while", At(new TIntermLoop(Sym(3), Sym(2), nullptr, false), 1), "pre1@0 s2@1 s3@1 post1@0",
       "pre1@0 s3@1 s2@1 post1@0"},
      {"loop without parts", At(new TIntermLoop(nullptr, nullptr, nullptr, true), 1), "pre1@0 post1@0",
       "pre1@0 post1@0"},
      {"return with value", At(new TIntermBranch(EOpReturn, Sym(2)), 1), "pre1@0 s2@1 post1@0",
       "pre1@0 s2@1 post1@0"},
      {"break", At(new TIntermBranch(EOpBreak, nullptr), 1), "pre1@0 post1@0", "pre1@0 post1@0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder forward(false, true);
    c.node->traverse(&forward);
    EXPECT_EQ(Join(forward.events), c.forward);
    // Each step down must be undone on the way back, or a traverser used a second time would
    // report wrong depths.
    EXPECT_EQ(forward.depth, 0);
    Recorder backward(true, true);
    c.node->traverse(&backward);
    EXPECT_EQ(Join(backward.events), c.backward);
    EXPECT_EQ(backward.depth, 0);
  }
}

TEST_F(Traverse, RefusedPreVisitSkipsChildrenAndPostVisit) {
  // Sequence(1) { Aggregate(2) { s3 }, Branch(4) { s5 }, s6 }
  auto* root = At(new TIntermAggregate(EOpSequence), 1);
  auto* inner = At(new TIntermAggregate(EOpFunctionCall), 2);
  inner->getSequence().push_back(Sym(3));
  root->getSequence().push_back(inner);
  root->getSequence().push_back(At(new TIntermBranch(EOpReturn, Sym(5)), 4));
  root->getSequence().push_back(Sym(6));

  Recorder all(false, true);
  root->traverse(&all);
  EXPECT_EQ(Join(all.events), "pre1@0 pre2@1 s3@2 post2@1 pre4@1 s5@2 post4@1 s6@1 post1@0");

  Recorder refused(false, true);
  // Refusing node 2 drops s3@2 and post2@1, while its siblings 4 and 6 and the post visit of the
  // root still happen.
  refused.refuseLine = 2;
  root->traverse(&refused);
  EXPECT_EQ(Join(refused.events), "pre1@0 pre2@1 pre4@1 s5@2 post4@1 s6@1 post1@0");
  EXPECT_EQ(refused.depth, 0);

  // Without pre visits nothing is refused; post visits only.
  Recorder postOnly(false, true);
  // Only a pre visit can refuse, so refuseLine has no effect here and s3 is reached. Symbols are
  // still reported, because preVisit does not switch off their single visit.
  postOnly.preVisit = 0;
  postOnly.refuseLine = 2;
  root->traverse(&postOnly);
  EXPECT_EQ(Join(postOnly.events), "s3@2 post2@1 s5@2 post4@1 s6@1 post1@0");

  // Null visit functions walk through their nodes.
  TIntermTraverser bare;
  root->traverse(&bare);
  EXPECT_EQ(bare.depth, 0);
}

TEST_F(Traverse, OperatorQueries) {
  struct Case {
    int op;
    bool modifies;
    bool constructor;
  };
  // Operators are given by number so that rows can sit on the edges of the ranges: 9 and 12 modify
  // state while 8 and 13 do not, and 137 and 162 are constructors while 136 and 163 are not. The
  // rows hold only as long as the enumeration keeps its numbering.
  const Case cases[] = {
      {8, false, false},   {9, true, false},    {12, true, false},  {13, false, false},
      {136, false, false}, {137, false, true},  {150, false, true}, {162, false, true},
      {163, true, false},  {170, true, false},  {177, true, false}, {178, false, false},
      {0, false, false},   {330, false, false},
  };
  for (const Case& c : cases) {
    TIntermBinary node(static_cast<TOperator>(c.op));
    EXPECT_EQ(node.modifiesState(), c.modifies) << c.op;
    EXPECT_EQ(node.isConstructor(), c.constructor) << c.op;
  }
}

TEST_F(Traverse, NodeDefaultsAndCasts) {
  TIntermAggregate agg;
  EXPECT_EQ(agg.getOp(), EOpNull);
  EXPECT_EQ(agg.getLine(), 0);
  EXPECT_EQ(agg.getKind(), EIntermAggregate);
  EXPECT_EQ(agg.getBasicType(), EbtFloat);
  EXPECT_TRUE(agg.isScalar());
  EXPECT_EQ(agg.getQualifier(), EvqTemporary);
  EXPECT_EQ(agg.getPrecision(), EbpUndefined);
  EXPECT_EQ(agg.getTypeRef().getLocationId(), -1);
  EXPECT_TRUE(agg.getName().empty());
  EXPECT_FALSE(agg.isUserDefined());
  EXPECT_EQ(agg.getPragmaTable(), nullptr);
  // A cast query answers the node itself when the kind fits and null otherwise, so callers can
  // test and convert in one step.
  EXPECT_EQ(agg.getAsAggregate(), &agg);
  EXPECT_EQ(agg.getAsTyped(), &agg);
  EXPECT_EQ(agg.getAsBinaryNode(), nullptr);

  TIntermSymbol* s = Sym(3);
  EXPECT_TRUE(s->getTranslatorFlag());
  EXPECT_EQ(s->getKind(), EIntermSymbol);
  EXPECT_EQ(s->getAsSymbolNode(), s);
  EXPECT_EQ(s->getAsConstantUnion(), nullptr);
  // A branch is a node without a type, so the typed query gives null, unlike for the aggregate
  // above.
  TIntermBranch br(EOpKill, nullptr);
  EXPECT_EQ(br.getAsTyped(), nullptr);
  EXPECT_EQ(br.getKind(), EIntermBranch);

  // A constant's precision setter changes its type; other nodes ignore it.
  TIntermConstantUnion c(nullptr, Scalar(EbtFloat));
  c.setConstantPrecision(EbpHigh);
  EXPECT_EQ(c.getPrecision(), EbpHigh);
  s->setConstantPrecision(EbpHigh);
  EXPECT_EQ(s->getPrecision(), EbpUndefined);
}

TEST_F(Traverse, QualifierSearch) {
  auto* root = new TIntermAggregate(EOpSequence);
  auto* b = new TIntermBinary(EOpAssign);
  b->setLeft(new TIntermSymbol(1, TString("gl_Position"), TType(EbtFloat, EvqPosition, 4)));
  b->setRight(new TIntermSymbol(2, TString("u"), TType(EbtFloat, EvqUniform, 4)));
  // The assignment hangs below a selection whose condition and else part are null, so the search
  // has to descend through it and cope with absent children.
  root->getSequence().push_back(new TIntermSelection(nullptr, b, nullptr));
  EXPECT_TRUE(QualifierWritten(root, EvqPosition));
  // The uniform is only read, as the right operand, yet the answer is true: the search looks for a
  // symbol with the qualifier, not for an assignment to one.
  EXPECT_TRUE(QualifierWritten(root, EvqUniform));
  EXPECT_FALSE(QualifierWritten(root, EvqPointSize));
  EXPECT_FALSE(QualifierWritten(nullptr, EvqPosition));
}

TEST_F(Traverse, DestructionWalkReleasesPragmaTables) {
  // Every aggregate holds a pragma-table copy on the general heap; the sanitizer
  // build reports any that the walk misses.
  TPragmaTable pragmas;
  pragmas[TString("optimize")] = TString("off");
  pragmas[TString("a pragma name long enough to leave the small buffer")] = TString("on");

  auto* root = new TIntermAggregate(EOpSequence);
  root->addToPragmaTable(pragmas);
  root->addToPragmaTable(pragmas);  // replacing a copy releases the old one
  auto* fn = new TIntermAggregate(EOpFunction);
  fn->addToPragmaTable(pragmas);
  ASSERT_NE(fn->getPragmaTable(), nullptr);
  EXPECT_EQ(fn->getPragmaTable()->at(TString("optimize")), "off");
  auto* call = new TIntermAggregate(EOpFunctionCall);
  call->addToPragmaTable(pragmas);
  // The aggregates are spread over different kinds of parent: call sits under a branch that is the
  // loop's test, inLoop is the selection's then part, and inUnary is a unary operand. A walk that
  // skips one of these links would leave a table behind.
  auto* ret = new TIntermBranch(EOpReturn, call);
  auto* loop = new TIntermLoop(ret, Sym(1), nullptr, true);
  auto* inLoop = new TIntermAggregate(EOpSequence);
  inLoop->addToPragmaTable(pragmas);
  auto* sel = new TIntermSelection(Sym(2), inLoop, loop);
  fn->getSequence().push_back(sel);
  root->getSequence().push_back(fn);
  auto* unary = new TIntermUnary(EOpNegative);
  auto* inUnary = new TIntermAggregate(EOpConstructVec2);
  inUnary->addToPragmaTable(pragmas);
  unary->setOperand(inUnary);
  root->getSequence().push_back(unary);

  RemoveAllTreeNodes(root);
  // A null root is accepted.
  RemoveAllTreeNodes(nullptr);
}

// Long sums are left-deep chains as deep as they have terms; the walk must not
// depend on the machine stack for them.
TEST_F(Traverse, DeepLeftChainIsWalkedInOrder) {
  constexpr int kDepth = 100000;
  // Each round puts the chain so far on the left, as in ((s0 + s1) + s2) + s3. The last symbol
  // ends up at depth 1, while s0 and s1 lie deepest, at kDepth.
  TIntermTyped* chain = Sym(0);
  for (int i = 1; i <= kDepth; ++i) {
    auto* b = new TIntermBinary(EOpAdd);
    b->setLeft(chain);
    b->setRight(Sym(i));
    chain = b;
  }

  struct Counter : TIntermTraverser {
    int symbols = 0;
    int maxDepth = 0;
    int lastLine = -1;
    bool ordered = true;
  } counter;
  // The lambda captures nothing, which lets it convert to the plain function pointer; the counter
  // is reached through the traverser argument instead.
  counter.visitSymbol = [](TIntermSymbol* s, TIntermTraverser* it) {
    auto* c = static_cast<Counter*>(it);
    ++c->symbols;
    if (it->depth > c->maxDepth) c->maxDepth = it->depth;
    if (s->getLine() != c->lastLine + 1) c->ordered = false;
    c->lastLine = s->getLine();
  };
  chain->traverse(&counter);
  EXPECT_EQ(counter.symbols, kDepth + 1);
  EXPECT_EQ(counter.maxDepth, kDepth);
  EXPECT_TRUE(counter.ordered);  // s0, s1, ... left to right
  EXPECT_EQ(counter.depth, 0);

  // Releasing the tree has to cope with the same depth as the walk above.
  RemoveAllTreeNodes(chain);
}

}  // namespace
