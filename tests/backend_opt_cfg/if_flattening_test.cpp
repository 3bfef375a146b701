// If flattening with selects on hand-built SSA diamonds: p, an if on a
// compare, a then side computing tv = x * 2, an else side computing
// ev = x * 3, and a footer phi of the two read by a root move below.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "backend/ir/dominator.h"
#include "cfg_opt_fixture.h"

namespace cfgopt {
namespace {

using O = OpTables::Op;
using R = OpTables::RelOp;

// Zentho with a DoFlattenIf that accepts every if but the refused ones.
struct FlatteningTarget : Zentho {
  FlatteningTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
  }
  // Every literal may take the same constant register: the fragments hold
  // more literals than a stage has registers.
  int NextPhysKonstRegNum(OpTables::RegType, unsigned, int, bool, named_value*, Compiler*) override { return 0; }
  bool DoFlattenIf(IfHeader* h, Compiler*) override {
    ++asked;
    return h != refused;
  }
  // Nothing with a destructor: the target lives in the fixture's storage.
  IfHeader* refused = nullptr;
  int asked = 0;
};

// How the if's condition is formed.
enum class Form { XRY, ZeroRX, XRZero, Cmp1D };
const char* Name(Form f) {
  switch (f) {
    case Form::XRY: return "x R y";
    case Form::ZeroRX: return "0 R x";
    case Form::XRZero: return "x R 0";
    default: return "cmp1d x R 0";
  }
}

struct Diamond {
  Form form = Form::XRY;
  R relation = R::RelOpEqual;
  IRInst* x = nullptr;
  IRInst* y = nullptr;
  IRInst* q = nullptr;
  IfHeader* h = nullptr;
  IfFooter* f = nullptr;
  Block* p = nullptr;
  Block* after = nullptr;
  IRInst* tv = nullptr;
  IRInst* ev = nullptr;
  IRInst* phi = nullptr;
  IRInst* reader = nullptr;
};

struct IfFlattening : CfgOptFixture {
  void SetUp() override {
    CfgOptFixture::SetUp();
    real = compiler->target;
    target = new (storage) FlatteningTarget(compiler, real);
    compiler->target = target;
    cfg->flags |= kCfgInSsaForm | kCfgSsaForm;
  }
  void TearDown() override {
    compiler->target = real;
    CfgOptFixture::TearDown();
  }

  // A diamond on the current block; x and y are moves of literals so that
  // neither reads as zero.
  Diamond Make(Form form, R relation) {
    Diamond d;
    d.form = form;
    d.relation = relation;
    Build([&] {
      d.p = g->current();
      d.x = Ssa(O::IrMovFloat, Lit(5.0f), nullptr, d.p);
      d.y = Ssa(O::IrMovFloat, Lit(7.0f), nullptr, d.p);
      switch (form) {
        case Form::XRY: d.q = Ssa(O::IrCmp2, d.x, d.y, nullptr); break;
        case Form::ZeroRX: d.q = Ssa(O::IrCmp2, Lit(0.0f), d.x, nullptr); break;
        case Form::XRZero: d.q = Ssa(O::IrCmp2, d.x, Lit(0.0f), nullptr); break;
        case Form::Cmp1D: d.q = Ssa(O::IrCmp1D, d.x, nullptr, nullptr); break;
      }
      SetRelOp(d.q, relation);
      d.h = g->If(d.q);
      d.tv = Ssa(O::IrMulFloat, d.x, Lit(2.0f), g->current());
      g->Else();
      d.ev = Ssa(O::IrMulFloat, d.x, Lit(3.0f), g->current());
      d.f = g->EndIf();
      d.after = g->current();
      d.phi = Phi(d.f, d.tv, d.ev);
      d.reader = Ssa(O::IrMovFloat, d.phi, nullptr, d.after);
      Root(d.reader);
    });
    return d;
  }
  void Flatten() {
    auto r = Run([this] { cfg->FlattenIfsWithCmov(); });
    ASSERT_FALSE(r.jumped) << "code " << r.code;
  }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
  static bool Is(const IRInst* i, O op) { return i != nullptr && i->opInfo->opcode == static_cast<uint32_t>(op); }

  alignas(FlatteningTarget) unsigned char storage[sizeof(FlatteningTarget)];
  FlatteningTarget* target = nullptr;
  HwLimits* real = nullptr;
};

// ---- the select against the compare ----

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
float Float(uint32_t u) { return std::bit_cast<float>(u); }

bool RelationHolds(R r, float a, float b) {
  switch (r) {
    case R::RelOpEqual: return a == b;
    case R::RelOpNotEqual: return a != b;
    case R::RelOpGreater: return a > b;
    case R::RelOpGreaterEqual: return a >= b;
    case R::RelOpLess: return a < b;
    case R::RelOpLessEqual: return a <= b;
    default: return false;
  }
}

// The value operand i of inst reads, with its modifiers applied, when x and y
// hold the given bits: x and y by their definitions, a literal zero as 0, the
// subtraction the pass made by its own operands.
uint32_t Value(const IRInst* inst, int i, const Diamond& d, uint32_t x, uint32_t y) {
  const IRInst::Operand* op = inst->GetOperand(i);
  const IRInst* def = op->parm;
  uint32_t v;
  if (def == d.x) {
    v = x;
  } else if (def == d.y) {
    v = y;
  } else if (IsLiteralLoad(def)) {
    v = GetKonst(def, op->swizzle[0]).value;
  } else if (def != nullptr && def->opInfo->opcode == static_cast<uint32_t>(O::IrAddFloat)) {
    v = Bits(Float(Value(def, 1, d, x, y)) + Float(Value(def, 2, d, x, y)));
  } else {
    ADD_FAILURE() << "unexpected selector input";
    return 0;
  }
  if (op->flags & kOperandAbs) v &= 0x7FFFFFFFu;
  if (op->flags & kOperandNegate) v ^= 0x80000000u;
  return v;
}

TEST_F(IfFlattening, SelectPicksTheThenValueExactlyWhenTheCompareHolds) {
  std::vector<Diamond> ds;
  for (Form form : {Form::XRY, Form::ZeroRX, Form::XRZero, Form::Cmp1D}) {
    const int last = form == Form::Cmp1D ? 7 : 5;
    for (int r = 0; r <= last; ++r) ds.push_back(Make(form, static_cast<R>(r)));
  }
  Flatten();
  const float floats[] = {-2.0f, -0.0f, 0.0f, 0.5f, 3.0f};
  const uint32_t ints[] = {0u, 1u, 0xFFFFFFFFu, 0x80000000u, 7u};
  for (const Diamond& d : ds) {
    SCOPED_TRACE(std::string(Name(d.form)) + " relation " + std::to_string(static_cast<int>(d.relation)));
    IRInst* sel = d.reader->GetParm(1);
    ASSERT_NE(sel, nullptr);
    const bool integer = d.relation == R::RelOpIntEqual || d.relation == R::RelOpIntNotEqual;
    ASSERT_TRUE(Is(sel, integer ? O::IrCndEInt : O::IrCndGEFloat)) << sel->opInfo->opcode;
    ASSERT_EQ(sel->numInputs, 3);
    std::vector<uint32_t> xs, ys;
    if (integer) {
      xs.assign(std::begin(ints), std::end(ints));
      ys = {0u};
    } else {
      for (float v : floats) xs.push_back(Bits(v));
      ys = d.form == Form::XRY ? xs : std::vector<uint32_t>{0u};
    }
    for (uint32_t x : xs) {
      for (uint32_t y : ys) {
        bool holds;
        if (integer) {
          holds = d.relation == R::RelOpIntEqual ? x == 0 : x != 0;
        } else if (d.form == Form::ZeroRX) {
          holds = RelationHolds(d.relation, 0.0f, Float(x));
        } else {
          holds = RelationHolds(d.relation, Float(x), d.form == Form::XRY ? Float(y) : 0.0f);
        }
        const uint32_t s = Value(sel, 1, d, x, y);
        const bool second = integer ? s == 0 : Float(s) >= 0.0f;
        IRInst* picked = sel->GetParm(second ? 2 : 3);
        EXPECT_EQ(picked, holds ? d.tv : d.ev) << "x " << Float(x) << " y " << Float(y);
      }
    }
  }
}

// ---- the shape of what is built ----

int Count(IfFlattening* t, O op) { return static_cast<int>(t->InstsOf(op).size()); }

TEST_F(IfFlattening, CompareWithZeroReadsXDirectly) {
  struct Case {
    Form form;
    R relation;
    bool negated;  // the select reads -x
    bool exchanged;  // operand 2 is the else value
  };
  // 0 < x is treated as x > 0: -x, then and else exchanged.
  const Case cases[] = {
      {Form::XRZero, R::RelOpGreaterEqual, false, false},
      {Form::ZeroRX, R::RelOpLess, true, true},
      {Form::ZeroRX, R::RelOpGreaterEqual, true, false},
  };
  std::vector<Diamond> ds;
  for (const Case& c : cases) ds.push_back(Make(c.form, c.relation));
  Flatten();
  EXPECT_EQ(Count(this, O::IrAddFloat), 0);
  for (size_t i = 0; i < ds.size(); ++i) {
    SCOPED_TRACE(i);
    IRInst* sel = ds[i].reader->GetParm(1);
    EXPECT_EQ(sel->GetParm(1), ds[i].x);
    EXPECT_EQ((sel->GetOperand(1)->flags & kOperandNegate) != 0, cases[i].negated);
    EXPECT_EQ((sel->GetOperand(1)->flags & kOperandAbs) != 0, false);
    EXPECT_EQ(sel->GetParm(2), cases[i].exchanged ? ds[i].ev : ds[i].tv);
  }
}

TEST_F(IfFlattening, GeneralCompareSharesOneSubtractionAtTheStartOfTheNextBlock) {
  IRInst* presub = nullptr;
  Diamond d;
  Build([&] {
    // y is computed by a presubtract in front of the if.
    presub = Ssa(O::IrPresubSub, Ssa(O::IrMovFloat, Lit(4.0f), nullptr, g->current()), nullptr, g->current());
  });
  d = Make(Form::XRY, R::RelOpLess);
  Build([&] {
    d.q->GetOperand(2)->parm = presub;
    ++presub->useCount;
    --d.y->useCount;
    // A second phi over the same if.
    IRInst* second = Phi(d.f, d.ev, d.tv);
    Root(Ssa(O::IrMovFloat, second, nullptr, d.after));
  });
  Flatten();
  std::vector<IRInst*> subs = InstsOf(O::IrAddFloat);
  ASSERT_EQ(subs.size(), 1u);
  IRInst* sub = subs[0];
  EXPECT_EQ(sub->GetParm(1), d.x);
  EXPECT_EQ(sub->GetParm(2), presub);
  EXPECT_NE(sub->GetOperand(2)->flags & kOperandNegate, 0u);
  // The presubtract stands directly in front of the subtraction.
  EXPECT_EQ(static_cast<DListLink*>(presub)->next, static_cast<DListLink*>(sub));
  std::vector<IRInst*> sels = InstsOf(O::IrCndGEFloat);
  ASSERT_EQ(sels.size(), 2u);
  for (IRInst* s : sels) EXPECT_EQ(s->GetParm(1), sub);
  // Both selects follow the subtraction, in phi order, before the readers.
  EXPECT_EQ(static_cast<DListLink*>(sub)->next, static_cast<DListLink*>(sels[0]));
  EXPECT_EQ(static_cast<DListLink*>(sels[0])->next, static_cast<DListLink*>(sels[1]));
}

TEST_F(IfFlattening, TwoChannelPhiReadsAnyChannelInZAndW) {
  Diamond d = Make(Form::XRZero, R::RelOpGreaterEqual);
  d.phi->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
  Build([&] { d.q->GetOperand(1)->swizzle = SwizzleOrMaskInfo(1, 0, 2, 3); });
  Flatten();
  IRInst* sel = d.reader->GetParm(1);
  EXPECT_EQ(sel->GetOperand(1)->swizzle, SwizzleOrMaskInfo(1, 0, kAnyChannel, kAnyChannel));
  EXPECT_EQ(sel->operands[0].swizzle, SwizzleOrMaskInfo(0, 0, 1, 1));
}

TEST_F(IfFlattening, IntegerNotEqualPutsTheElseValueSecond) {
  Diamond d = Make(Form::Cmp1D, R::RelOpIntNotEqual);
  Flatten();
  IRInst* sel = d.reader->GetParm(1);
  ASSERT_TRUE(Is(sel, O::IrCndEInt));
  EXPECT_EQ(sel->GetParm(1), d.x);
  EXPECT_EQ(sel->GetParm(2), d.ev);
  EXPECT_EQ(sel->GetParm(3), d.tv);
  EXPECT_EQ(sel->GetOperand(1)->flags & (kOperandNegate | kOperandAbs), 0u);
}

TEST_F(IfFlattening, LeavesOneBlockWithoutHeaderOrFooterAndRemovesDeadCode) {
  Diamond d = Make(Form::XRZero, R::RelOpGreaterEqual);
  IRInst* dead = nullptr;
  Build([&] {
    dead = Ssa(O::IrMulFloat, d.x, Lit(9.0f), d.after);
    g->EndMain();
    Dominator::Run(cfg);
  });
  const uint32_t phiId = d.phi->id;
  Flatten();
  EXPECT_EQ(CountKind("IF_HEADER"), 0);
  EXPECT_EQ(CountKind("IF_FOOTER"), 0);
  EXPECT_FALSE(Alive(d.q));
  EXPECT_FALSE(Alive(dead));
  // p, the two sides and the block after the footer are one block now.
  Block* p = d.p;
  ASSERT_TRUE(Listed(p));
  EXPECT_EQ(d.tv->block, p);
  EXPECT_EQ(d.ev->block, p);
  EXPECT_EQ(d.reader->block, p);
  IRInst* sel = d.reader->GetParm(1);
  EXPECT_EQ(sel, d.phi);  // the phi became the select in place
  EXPECT_EQ(sel->id, phiId);
  EXPECT_EQ(sel->operands[0].regNum, static_cast<int32_t>(phiId));
  EXPECT_EQ(sel->block, p);
  EXPECT_EQ(Check(false), "");
  // The dominator tree names only blocks that are still there.
  for (Block* b : ListedBlocks()) {
    for (uint32_t k = 0; k < b->domChildren->Count(); ++k) EXPECT_TRUE(Listed((*b->domChildren)[k]));
    EXPECT_TRUE(b->domParent == nullptr || Listed(b->domParent));
  }
}

TEST_F(IfFlattening, StopsAtTheLimitWithoutDeadCodeElimination) {
  Diamond d = Make(Form::XRZero, R::RelOpGreaterEqual);
  IRInst* dead = nullptr;
  Build([&] { dead = Ssa(O::IrMulFloat, d.x, Lit(9.0f), d.after); });
  compiler->ifFlattenLimit = 3;
  cfg->ifFlattenCount = 3;
  Flatten();
  EXPECT_EQ(CountKind("IF_HEADER"), 1);
  EXPECT_TRUE(Alive(dead));
  EXPECT_TRUE(Is(d.phi, O::IrPhi));
  EXPECT_EQ(target->asked, 0);
}

TEST_F(IfFlattening, PassesOverRefusedStaticAndElselessIfsAndConditionalBreaks) {
  Diamond refused = Make(Form::XRZero, R::RelOpGreaterEqual);
  target->refused = refused.h;
  Diamond noElse = Make(Form::XRZero, R::RelOpGreaterEqual);
  Block* elseBlock = noElse.h->elseBlock;
  noElse.h->elseBlock = nullptr;
  IfHeader* breaking = nullptr;
  Build([&] {
    g->While();
    breaking = g->If(Ssa(O::IrCmp1D, Ssa(O::IrMovFloat, Lit(1.0f), nullptr, g->current()), nullptr, nullptr));
    g->Break();
    g->Else();
    g->EndIf();
    g->EndLoop();
  });
  // A static if with both sides and a footer phi, behind the rest.
  IRInst* staticPhi = nullptr;
  Build([&] {
    Block* p = g->current();
    IRInst* x = Ssa(O::IrMovFloat, Lit(5.0f), nullptr, p);
    auto* sh = new (ir) IfHeaderStatic(Ssa(O::IrCmp2, x, Lit(0.0f), nullptr), nullptr, compiler);
    Block* then = sh->thenBlock;
    Block* other = NewBlock();
    IfFooter* f = sh->footer;
    Block* after = NewBlock();
    cfg->InsertAfter(*p, *sh);
    cfg->InsertAfter(*sh, *then);
    cfg->InsertAfter(*then, *other);
    cfg->InsertAfter(*other, *f);
    cfg->InsertAfter(*f, *after);
    sh->elseBlock = other;
    Edge(p, sh);
    Edge(sh, other);
    Edge(then, f);
    Edge(other, f);
    Edge(f, after);
    staticPhi = Phi(f, Ssa(O::IrMulFloat, x, Lit(2.0f), then), Ssa(O::IrMulFloat, x, Lit(3.0f), other));
    Root(Ssa(O::IrMovFloat, staticPhi, nullptr, after));
  });
  bool isContinue = false;
  ASSERT_TRUE(breaking->IsConditionalBreakOrContinue(isContinue));
  Flatten();
  noElse.h->elseBlock = elseBlock;
  EXPECT_EQ(CountKind("IF_HEADER"), 3);
  EXPECT_EQ(CountKind("IF_HEADER_S"), 1);
  EXPECT_TRUE(Is(staticPhi, O::IrPhi));
  EXPECT_TRUE(Is(refused.phi, O::IrPhi));
  EXPECT_TRUE(Is(noElse.phi, O::IrPhi));
  EXPECT_TRUE(Listed(breaking));
}

}  // namespace
}  // namespace cfgopt
