// The passes from SSA form to register allocation keep a shader's meaning:
// hand-built shaders run in the interpreter as SSA values, then instruction
// splitting, dependence reduction and the phi copies run, and the same inputs
// run again over registers. The exports must agree, and the SSA run must give
// the values worked out by hand for each input row.
#include <string>
#include <vector>

#include "tests/backend_ssa/ir_interpreter.h"
#include "tests/backend_ssa/reshape_fixture.h"

namespace {

using namespace reshapetest;
using irinterp::Interpreter;
using irinterp::Reading;
using irinterp::Vec4;

Vec4 S(float v) { return {v, v, v, v}; }                          // the same in every channel
Vec4 Q(float v) { return {v, v + 10.0f, v + 20.0f, v + 30.0f}; }  // a different value per channel

std::string Show(const Vec4& v) {
  return "(" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) + ", " +
         std::to_string(v[3]) + ")";
}

struct Row {
  const char* name;
  std::vector<Vec4> inputs;    // the constant loads, in creation order
  std::vector<Vec4> expected;  // the exports, in creation order
};

struct SsaReshapeSemantics : ReshapeFixture {
  // A constant load whose value each row sets; read by the shader directly
  // or moved into a temporary.
  IRInst* In() {
    IRInst* l = New(O::IrLoadConst);
    l->numOutputs = 1;
    l->operands[0].regType = O::kRegK;
    l->operands[0].regNum = static_cast<int32_t>(l->id);
    SetDefinedChannels(l, 0xF);
    entry->Append(*l);
    loads.push_back(l);
    return l;
  }
  IRInst* Temp(Block* b, IRInst* load) { return Def(b, O::IrMovFloat, kAll, {load}); }
  // b goes to ifTrue when a.x > c.x; the condition is kept as a root.
  void Branch(Block* b, IRInst* a, IRInst* c, Block* ifTrue) {
    IRInst* cond = Def(b, O::IrSetGTFloat, kX, {a, c});
    cond->flags |= kInstRoot;
    cfg->AddToRootSet(cond);
    branches.push_back({b, cond, ifTrue});
  }
  IRInst* Out(Block* b, IRInst* v) {
    IRInst* e = Export(b, v);
    exports.push_back(e);
    return e;
  }

  void Load(const Row& row) {
    ASSERT_EQ(row.inputs.size(), loads.size()) << row.name;
    for (size_t k = 0; k < loads.size(); ++k) {
      for (int c = 0; c < 4; ++c) SetKonst(loads[k], c, cfgtest::F(row.inputs[k][static_cast<size_t>(c)]));
    }
  }
  irinterp::Outcome Interpret(Reading reading) {
    Interpreter m(cfg, reading);
    for (const auto& b : branches) m.BranchOn(b.block, b.condition, b.ifTrue);
    return m.Run();
  }
  std::vector<Vec4> Exported(const irinterp::Outcome& o, const char* name) {
    std::vector<Vec4> v;
    EXPECT_EQ(o.error, "") << name;
    for (IRInst* e : exports) {
      auto it = o.exports.find({e->operands[0].regType, e->operands[0].regNum});
      v.push_back(it == o.exports.end() ? irinterp::kPoisonVec : it->second);
    }
    return v;
  }

  // Runs every row before and after the passes.
  void Check(const std::vector<Row>& rows) {
    std::vector<std::vector<Vec4>> before;
    for (const Row& row : rows) {
      Load(row);
      before.push_back(Exported(Interpret(Reading::kValues), row.name));
      ASSERT_EQ(before.back().size(), row.expected.size()) << row.name;
      for (size_t k = 0; k < row.expected.size(); ++k)
        EXPECT_EQ(Show(before.back()[k]), Show(row.expected[k])) << row.name << ", export " << k << " in SSA form";
    }
    compiler->virtualRegCounter = 5000;  // temporaries apart from the values' numbers
    ASSERT_FALSE(Run([&] {
                   cfg->SplitInstructions();
                   cfg->ReduceDependencies();
                   cfg->ReplacePhiNodesWithCopies();
                 }).jumped);
    for (size_t r = 0; r < rows.size(); ++r) {
      Load(rows[r]);
      std::vector<Vec4> after = Exported(Interpret(Reading::kRegisters), rows[r].name);
      for (size_t k = 0; k < after.size(); ++k)
        EXPECT_EQ(Show(after[k]), Show(before[r][k])) << rows[r].name << ", export " << k << " over registers";
    }
  }

  // pre -> h -> {body, out}; body -> {brk -> post, cont -> h}; out -> post.
  void WhileLoop() {
    pre = Main();
    h = AddBlock<LoopHeader>();
    body = Main();
    brk = AddBlock<BreakBlock>();
    Block* cont = Main();
    Block* out = Main();
    post = AddBlock<PostLoopFooter>();
    post->header = h;
    Edge(entry, pre);
    Edge(pre, h);
    Edge(h, out);
    Edge(out, post);
    Edge(h, body);
    Edge(body, brk);
    Edge(brk, post);
    Edge(body, cont);
    Edge(cont, h);
    Edge(post, exit);
  }
  Block *pre = nullptr, *body = nullptr, *brk = nullptr;
  LoopHeader* h = nullptr;
  PostLoopFooter* post = nullptr;

  struct BranchAt {
    Block* block;
    IRInst* condition;
    Block* ifTrue;
  };
  std::vector<IRInst*> loads;
  std::vector<IRInst*> exports;
  std::vector<BranchAt> branches;
};

// Two values trade places on every trip round the loop: the back edge's
// copies form a cycle. pre -> h -> body -> {brk -> post, cont -> h}.
TEST_F(SsaReshapeSemantics, ASwapLoop) {
  Block* pre = Main();
  LoopHeader* h = AddBlock<LoopHeader>();
  Block* body = Main();
  Block* brk = AddBlock<BreakBlock>();
  Block* cont = Main();
  PostLoopFooter* post = AddBlock<PostLoopFooter>();
  post->header = h;
  Edge(entry, pre);
  Edge(pre, h);
  Edge(h, body);
  Edge(body, brk);
  Edge(brk, post);
  Edge(body, cont);
  Edge(cont, h);
  Edge(post, exit);
  IRInst* a0 = Temp(pre, In());
  IRInst* b0 = Temp(pre, In());
  IRInst* n = In();
  IRInst* one = In();
  IRInst* i0 = Temp(pre, one);
  IRInst* pa = Phi(h, kAll, {a0, nullptr});
  IRInst* pb = Phi(h, kAll, {b0, pa});
  pa->SetOperand(2, pb, compiler);
  IRInst* pi = Phi(h, kAll, {i0, nullptr});
  IRInst* next = Def(body, O::IrAddFloat, kAll, {pi, one});
  pi->SetOperand(2, next, compiler);
  Branch(body, next, n, brk);
  Out(post, pa);
  Out(post, pb);
  Out(post, next);
  // Inputs a, b, n, one; the count starts at one and the loop ends once
  // the next count passes n.
  Check({
      {"out on the first trip", {Q(1), Q(5), S(1.5f), S(1)}, {Q(1), Q(5), S(2)}},
      {"one swap", {Q(1), Q(5), S(2.5f), S(1)}, {Q(5), Q(1), S(3)}},
      {"two swaps", {Q(1), Q(5), S(3.5f), S(1)}, {Q(1), Q(5), S(4)}},
  });
  EXPECT_EQ(cfg->phiCopyCycles, 1);
}

// A while loop left through its header, or through a break; the counter is
// read after the loop through a phi of both ways out.
TEST_F(SsaReshapeSemantics, AWhileLoopLeftThroughItsHeader) {
  WhileLoop();
  IRInst* start = Temp(pre, In());
  IRInst* n = In();
  IRInst* limit = In();
  IRInst* one = In();
  IRInst* counter = Phi(h, kAll, {start, nullptr});
  Branch(h, n, counter, body);
  IRInst* next = Def(body, O::IrAddFloat, kAll, {counter, one});
  counter->SetOperand(2, next, compiler);
  Branch(body, next, limit, brk);
  IRInst* after = Phi(post, kAll, {counter, next});
  IRInst* twice = Def(post, O::IrAddFloat, kAll, {after, after});
  Out(post, after);
  Out(post, twice);
  // Inputs start, n, limit, one: round while n > counter, break once the
  // next count passes limit.
  Check({
      {"no trip", {Q(0), S(0), S(10), S(1)}, {Q(0), {0, 20, 40, 60}}},
      {"out through the header", {Q(0), S(3), S(10), S(1)}, {Q(3), {6, 26, 46, 66}}},
      {"out through the break", {Q(0), S(5), S(1.5f), S(1)}, {Q(2), {4, 24, 44, 64}}},
  });
}

// The same loop with a value computed in the header itself and read after the
// loop: on the way out through the header it must be the value of the last
// header run.
TEST_F(SsaReshapeSemantics, AHeaderValueReadAfterTheLoop) {
  WhileLoop();
  IRInst* start = Temp(pre, In());
  IRInst* n = In();
  IRInst* limit = In();
  IRInst* one = In();
  IRInst* counter = Phi(h, kAll, {start, nullptr});
  IRInst* twice = Def(h, O::IrAddFloat, kAll, {counter, counter});
  Branch(h, n, counter, body);
  IRInst* next = Def(body, O::IrAddFloat, kAll, {twice, one});
  counter->SetOperand(2, next, compiler);
  Branch(body, next, limit, brk);
  IRInst* after = Phi(post, kAll, {twice, next});
  Out(post, after);
  // Inputs start, n, limit, one; each trip doubles the counter and adds one
  // (x: 0, 1, 3; y: 10, 21, 43).
  Check({
      {"no trip", {Q(1), S(0), S(100), S(1)}, {{2, 22, 42, 62}}},
      {"out through the header", {Q(0), S(2), S(100), S(1)}, {{6, 86, 166, 246}}},
      {"out through the break", {Q(0), S(5), S(2), S(1)}, {{3, 43, 83, 123}}},
  });
}

// A loop with two breaks; the value read after it comes from either.
// pre -> h -> body -> {brk1 -> post, mid}; mid -> {brk2 -> post, cont -> h}.
TEST_F(SsaReshapeSemantics, ABreakOutOfALoop) {
  Block* pre = Main();
  LoopHeader* h = AddBlock<LoopHeader>();
  Block* body = Main();
  Block* brk1 = AddBlock<BreakBlock>();
  Block* mid = Main();
  Block* brk2 = AddBlock<BreakBlock>();
  Block* cont = Main();
  PostLoopFooter* post = AddBlock<PostLoopFooter>();
  post->header = h;
  Edge(entry, pre);
  Edge(pre, h);
  Edge(h, body);
  Edge(body, brk1);
  Edge(brk1, post);
  Edge(body, mid);
  Edge(mid, brk2);
  Edge(brk2, post);
  Edge(mid, cont);
  Edge(cont, h);
  Edge(post, exit);
  IRInst* s0 = Temp(pre, In());
  IRInst* step = In();
  IRInst* limit = In();
  IRInst* n = In();
  IRInst* i0 = Temp(pre, In());
  IRInst* one = In();
  IRInst* sum = Phi(h, kAll, {s0, nullptr});
  IRInst* count = Phi(h, kAll, {i0, nullptr});
  IRInst* s1 = Def(body, O::IrAddFloat, kAll, {sum, step});
  Branch(body, s1, limit, brk1);
  IRInst* i1 = Def(mid, O::IrAddFloat, kAll, {count, one});
  Branch(mid, i1, n, brk2);
  sum->SetOperand(2, s1, compiler);
  count->SetOperand(2, i1, compiler);
  IRInst* r = Phi(post, kAll, {s1, i1});
  Out(post, r);
  Out(post, sum);
  // Inputs s, step, limit, n, the count's start, one.
  Check({
      {"first break at once", {Q(0), S(1), S(0.5f), S(10), S(0), S(1)}, {Q(1), Q(0)}},
      {"second break on the second trip", {Q(0), S(1), S(10), S(1.5f), S(0), S(1)}, {S(2), Q(1)}},
      {"first break on the third trip", {Q(0), S(1), S(2.5f), S(10), S(0), S(1)}, {Q(3), Q(2)}},
  });
}

// Partial writes on both sides of an if meet in a phi, which a further
// partial write continues. top -> {t, e} -> f.
TEST_F(SsaReshapeSemantics, APartialWriteChainAcrossAnIf) {
  Block* top = Main();
  Block* t = Main();
  Block* e = Main();
  Block* f = Main();
  Edge(entry, top);
  Edge(top, t);
  Edge(top, e);
  Edge(t, f);
  Edge(e, f);
  Edge(f, exit);
  IRInst* a = Temp(top, In());
  IRInst* c = In();
  IRInst* zero = In();
  IRInst* b = In();
  IRInst* d = In();
  Branch(top, c, zero, t);
  IRInst* y = Def(t, O::IrMovFloat, kY, {b});
  PW(y, a);
  IRInst* z = Def(e, O::IrMovFloat, kZ, {d});
  PW(z, a);
  IRInst* p = Phi(f, kAll, {y, z});
  IRInst* w = Def(f, O::IrAddFloat, kW, {p, b});
  PW(w, p);
  IRInst* x = Def(f, O::IrMulFloat, kX, {w, d});
  PW(x, w);
  Out(f, x);
  Out(f, p);
  // Inputs a, c, 0, b, d: y from b on the then side, z from d on the else
  // side; then w = p.w + b.w and x = a.x * d.x.
  Check({
      {"then side", {Q(1), S(1), S(0), Q(100), Q(2)}, {{2, 110, 21, 161}, {1, 110, 21, 31}}},
      {"else side", {Q(1), S(-1), S(0), Q(100), Q(2)}, {{2, 11, 22, 161}, {1, 11, 22, 31}}},
  });
}

}  // namespace
