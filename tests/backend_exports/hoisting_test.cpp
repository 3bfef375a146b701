// Export hoisting: which instructions end up writing an output register,
// where export moves go, and the constant-export rewrite.
#include <cmath>

#include "tests/backend_exports/exports_fixture.h"

namespace {

using namespace exptest;

// Tests built on this fixture set up three things before hoisting: dominators computed after the
// last edge, the region flag on the blocks where exports may be placed, and an allocation that the
// exporting instructions take as an input.
struct ImportExportHoisting : ExportsFixture {
  // entry -> b -> exit, b and the exit block in the allocation region, the
  // allocation at the top of b.
  void Straight() {
    // The allocation goes in last but at the top of b, and Op appends, so values a test adds to b
    // afterwards stand behind it.
    b = Main();
    Chain({entry, b, exit});
    Dominate();
    b->flags |= kBlockAllocRegion;
    exit->flags |= kBlockAllocRegion;
    alloc = NewAlloc(b);
  }
  IRInst* NewAlloc(Block* where) {
    IRInst* a = nullptr;
    // EXPECT is used because the fatal ASSERT macros return without a value and so cannot stand in
    // a function that returns a pointer.
    EXPECT_FALSE(Run([&] { a = NewAllocInst(O::IrAllocInterp, O::kRegIC_RSC, compiler); }).jumped);
    where->Prepend(*a);
    return a;
  }
  Block* b = nullptr;
  IRInst* alloc = nullptr;
};

TEST_F(ImportExportHoisting, AValueWithAnotherUseGetsAnExportMove) {
  // The export reads a single-use z, w writer whose previous value (the
  // x, y writer) also feeds a multiply: the x, y writer stays and an export
  // move copies its channels.
  enum Where { kAfterValue, kAfterAlloc, kOutsideRegion };
  // The allocation's place decides where the move may go. With the allocation at the top of b the
  // move follows v directly. With it behind v in the same block, or in c because b is outside the
  // region, the move has to wait and follows the allocation.
  for (Where where : {kAfterValue, kAfterAlloc, kOutsideRegion}) {
    Kind(0);
    b = Main();
    Block* c = Main();
    Chain({entry, b, c, exit});
    Dominate();
    for (Block* x : {b, c, static_cast<Block*>(exit)}) x->flags |= kBlockAllocRegion;
    if (where == kOutsideRegion) b->flags &= ~kBlockAllocRegion;
    // In a write mask 0 means written and 1 not written, so this value writes x and y, and zw
    // below writes z and w.
    IRInst* v = Value(b, Mask(0, 0, 1, 1));
    Op(b, O::IrMulFloat, {v, v});  // the other use (two links)
    IRInst* filler = Value(b);
    IRInst* zw = Value(c, Mask(1, 1, 0, 0));
    // This link is a third counted use of v, after the two from the multiply. Those other uses
    // keep v from being turned into the output write itself.
    PW(zw, v);
    alloc = NewAlloc(where == kOutsideRegion ? c : b);
    if (where == kAfterAlloc) {
      alloc->RemoveFromBlock();
      // Taking the instruction out of its block is followed by setting the alive bit, so the
      // allocation counts as live once it is inserted again.
      alloc->flags |= kInstAlive;
      b->InsertAfter(*filler, *alloc);
    }
    IRInst* e = Export(O::kRegINTEX, 2, zw);
    ASSERT_FALSE(Hoist(e, alloc).jumped);
    EXPECT_FALSE(Alive(e)) << where;
    EXPECT_TRUE(WritesOutput(zw, O::kRegINTEX, 2)) << where;
    EXPECT_FALSE(WritesOutput(v, O::kRegINTEX, 2)) << where;
    IRInst* anchor = where == kAfterValue ? v : alloc;
    IRInst* m = AsIRInst(anchor->next);
    ASSERT_EQ(m->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat)) << where;
    EXPECT_TRUE(WritesOutput(m, O::kRegINTEX, 2));
    EXPECT_EQ(m->GetParm(1), v);
    EXPECT_EQ(m->operands[0].swizzle, Mask(0, 0, 1, 1));
    // Selector 4 picks no channel. The move reads only x and y of v, matching its own mask, and
    // leaves z and w of the output to zw.
    EXPECT_EQ(m->operands[1].swizzle, Swz(0, 1, 4, 4));
    EXPECT_TRUE(OrderedBy(m, alloc));
    // No instruction reads an export move, so the root set has to name it to keep it as a result
    // of the shader.
    EXPECT_TRUE(Holds(cfg->rootSet, m));
  }
}

TEST_F(ImportExportHoisting, AnExportLeftInPlaceWithAForcedZeroExportsItsOpenChannelsAsOne) {
  Straight();
  // Beyond 0 and 1, a mask entry can force a constant: 2 stands for zero and 3 for one. This
  // export writes x and y, leaves z open and forces w to zero.
  IRInst* e = Export(O::kRegINTEX, 0, Value(b), Mask(0, 0, 1, 2));
  e->flags |= kInstStepOver;  // left where it stands
  ASSERT_FALSE(Hoist(e, alloc).jumped);
  EXPECT_TRUE(Alive(e));
  // Only the open z changes, from 1 to 3; the written channels and the forced zero in w stay as
  // they were.
  EXPECT_EQ(e->operands[0].swizzle, Mask(0, 0, 3, 2));
  EXPECT_TRUE(OrderedBy(e, alloc));
}

TEST_F(ImportExportHoisting, HoistedOntoAnXYWriterTheForcedZeroGoesToALiteralMove) {
  Straight();
  IRInst* v = Value(b, Mask(0, 0, 1, 1));
  IRInst* e = Export(O::kRegINTEX, 0, v, Mask(0, 0, 1, 2));
  ASSERT_FALSE(Hoist(e, alloc).jumped);
  EXPECT_FALSE(Alive(e));
  EXPECT_TRUE(WritesOutput(v, O::kRegINTEX, 0));
  // The value keeps its own mask: the zero wanted in w is not folded into it but written by a
  // separate instruction right behind it.
  EXPECT_EQ(v->operands[0].swizzle, Mask(0, 0, 1, 1));
  IRInst* z = AsIRInst(v->next);
  ASSERT_EQ(z->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_TRUE(WritesOutput(z, O::kRegINTEX, 0));
  // The move writes w alone. Together with x and y from the value this covers what the export
  // wrote, and z stays unwritten.
  EXPECT_EQ(z->operands[0].swizzle, Mask(1, 1, 1, 0));
  Konst k{};
  // All four selected source channels must hold the same constant; k receives it, and the bits of
  // 0.0f are 0.
  EXPECT_TRUE(z->SrcIsDuplicatedConst(1, SwizzleOrMaskInfo(0u), k));
  EXPECT_EQ(k.kind, static_cast<uint32_t>(kKonstFloat));
  EXPECT_EQ(k.value, 0u);
}

TEST_F(ImportExportHoisting, ASwizzledExportOfAComponentWiseMultiplyPermutesItsOperands) {
  Straight();
  IRInst* x = Value(b);
  IRInst* y = Value(b);
  IRInst* mul = Op(b, O::IrMulFloat, {x, y});
  mul->GetOperand(1)->swizzle = Swz(0, 1, 2, 3);
  mul->GetOperand(2)->swizzle = Swz(3, 2, 1, 0);
  // The export sends y of the product to output x and x to output y. Once the multiply writes the
  // output directly there is no export left to swap them, so the swap has to move into its
  // operands.
  IRInst* e = Export(O::kRegINTEX, 1, mul, SwizzleOrMaskInfo(kAll), Swz(1, 0, 2, 3));
  ASSERT_FALSE(Hoist(e, alloc).jumped);
  EXPECT_FALSE(Alive(e));
  EXPECT_TRUE(WritesOutput(mul, O::kRegINTEX, 1));
  EXPECT_TRUE(OrderedBy(mul, alloc));
  EXPECT_EQ(mul->operands[0].swizzle, SwizzleOrMaskInfo(kAll));
  // Output x is what the multiply computed in y.
  EXPECT_EQ(mul->GetOperand(1)->swizzle, Swz(1, 0, 2, 3));
  // The export's selectors index the old operand swizzle (3, 2, 1, 0): entries 1, 0, 2 and 3 are
  // 2, 3, 1 and 0.
  EXPECT_EQ(mul->GetOperand(2)->swizzle, Swz(2, 3, 1, 0));
}

TEST_F(ImportExportHoisting, APhiOfTwoSingleUseAddsIsReplacedByTheAdds) {
  Block* h = Main();
  Block* t = Main();
  Block* f = Main();
  Chain({entry, h, t, f, exit});
  Block* el = Main();
  // Completes a diamond: f has the predecessors t and el in that order, and the phi lists its
  // inputs in the same order.
  Chain({h, el, f});
  Dominate();
  for (Block* x : {h, t, el, f, static_cast<Block*>(exit)}) x->flags |= kBlockAllocRegion;
  alloc = NewAlloc(h);
  IRInst* a1 = Value(t);
  IRInst* a2 = Value(el);
  IRInst* phi = Phi(f, {a1, a2});
  IRInst* e = Export(O::kRegINTEX, 3, phi);
  ASSERT_FALSE(Hoist(e, alloc).jumped);
  EXPECT_FALSE(Alive(e));
  EXPECT_FALSE(Alive(phi));
  // Just one arm runs on any path, so both adds can write the same output register and the phi has
  // nothing left to merge.
  for (IRInst* a : {a1, a2}) {
    EXPECT_TRUE(WritesOutput(a, O::kRegINTEX, 3));
    EXPECT_TRUE(OrderedBy(a, alloc));
  }
}

TEST_F(ImportExportHoisting, APhiWithAPhiInputGetsAnExportMoveAtTheTopOfItsBlock) {
  Block* h = Main();
  Block* t = Main();
  Block* f = Main();
  Chain({entry, h, t, f, exit});
  // The direct edge makes f a join of t and h, so the outer phi takes the inner phi from t and a
  // plain value from h.
  Edge(h, f);
  Dominate();
  for (Block* x : {h, t, f, static_cast<Block*>(exit)}) x->flags |= kBlockAllocRegion;
  alloc = NewAlloc(h);
  IRInst* inner = Phi(t, {Value(h)});
  IRInst* phi = Phi(f, {inner, Value(h)});
  IRInst* e = Export(O::kRegINTEX, 0, phi);
  ASSERT_FALSE(Hoist(e, alloc).jumped);
  // The phi has to survive here, since the export move behind it reads it.
  EXPECT_TRUE(Alive(phi));
  IRInst* m = AsIRInst(phi->next);
  ASSERT_EQ(m->opInfo->opcode, static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(m->GetParm(1), phi);
  EXPECT_TRUE(WritesOutput(m, O::kRegINTEX, 0));
}

TEST_F(ImportExportHoisting, PartialWritesAreFollowedIntoThePreviousValue) {
  Straight();
  IRInst* xy = Value(b, Mask(0, 0, 1, 1));
  IRInst* zw = Value(b, Mask(1, 1, 0, 0));
  PW(zw, xy);
  IRInst* e = Export(O::kRegINTEX, 0, zw);
  ASSERT_FALSE(Hoist(e, alloc).jumped);
  EXPECT_FALSE(Alive(e));
  EXPECT_TRUE(WritesOutput(zw, O::kRegINTEX, 0));
  EXPECT_TRUE(WritesOutput(xy, O::kRegINTEX, 0));
  EXPECT_EQ(zw->operands[0].swizzle, Mask(1, 1, 0, 0));
  EXPECT_EQ(xy->operands[0].swizzle, Mask(0, 0, 1, 1));
  // Once both instructions write their own channels of the output register, zw no longer needs the
  // earlier value merged in, and the link is dropped.
  EXPECT_FALSE(zw->flags & kInstPartialWrite);
  // Unlike a value with further uses, xy is read only by the partial write, so it can write the
  // output itself without a move.
  EXPECT_TRUE(Ops(b, O::IrMovFloat).empty());
}

TEST_F(ImportExportHoisting, AMoveOfAnotherValueIsBypassed) {
  Straight();
  IRInst* v = Value(b);
  IRInst* mov = Op(b, O::IrMovFloat, {v});
  IRInst* e = Export(O::kRegINTEX, 0, mov);
  ASSERT_FALSE(Hoist(e, alloc).jumped);
  // The move copies every channel in place and v has no other reader, so v can take over the
  // output and the move dies.
  EXPECT_FALSE(Alive(mov));
  EXPECT_TRUE(WritesOutput(v, O::kRegINTEX, 0));
}

// ---- the constant-export rewrite ----

struct ImportExportConstExport : ImportExportHoisting {
  // A target that encodes every constant and accepts result shifts -3 to 3.
  cfgtest::NumberingTarget* Encoding() {
    // Numbering puts a test target in place of the compiler's own, so a test that builds several
    // shaders has to put realTarget back itself.
    cfgtest::NumberingTarget* t = Numbering();
    t->encodes = true;
    t->resultShiftMin = -3;
    t->resultShiftMax = 3;
    return t;
  }
  // A move of the literal (x, y, z, w) into a temporary, written by mask.
  IRInst* ConstMove(float x, float y, float z, float w, SwizzleOrMaskInfo mask = SwizzleOrMaskInfo(kAll)) {
    // Lit fills the four channels with one value and marks them all defined, so overwriting the
    // values is enough.
    IRInst* l = Lit();
    SetKonst(l, 0, cfgtest::F(x));
    SetKonst(l, 1, cfgtest::F(y));
    SetKonst(l, 2, cfgtest::F(z));
    SetKonst(l, 3, cfgtest::F(w));
    return Op(b, O::IrMovFloat, {l}, mask);
  }
};

TEST_F(ImportExportConstExport, PowersOfTwoBecomeAShiftedOne) {
  Straight();
  Encoding();
  const float nan = std::nanf("");
  // The rewrite stores 1.0 with a power-of-two result shift: 8 is 1 shifted by 3, and 0.125 is 1
  // shifted by -3, the two ends of the target's range. It needs one power of two in all written
  // channels, so 3, the mix of 8 and 4, and NaN stay unchanged with shift 0.
  const struct {
    float x, y, z, w;
    SwizzleOrMaskInfo mask;
    bool changed;
    int shift;
  } cases[] = {
      {8, 8, 8, 8, SwizzleOrMaskInfo(kAll), true, 3},
      {0.125f, 0.125f, 0.125f, 0.125f, SwizzleOrMaskInfo(kAll), true, -3},
      {2, 5, 2, 5, Mask(0, 1, 0, 1), true, 1},  // only the written channels count
      {3, 3, 3, 3, SwizzleOrMaskInfo(kAll), false, 0},
      {8, 4, 8, 8, SwizzleOrMaskInfo(kAll), false, 0},
      {nan, nan, nan, nan, SwizzleOrMaskInfo(kAll), false, 0},
  };
  for (const auto& t : cases) {
    IRInst* m = ConstMove(t.x, t.y, t.z, t.w, t.mask);
    bool changed = false;
    ASSERT_FALSE(Run([&] { changed = cfg->ChangeConstExportToLiteralExport(m); }).jumped);
    EXPECT_EQ(changed, t.changed) << t.x;
    EXPECT_EQ(m->resultShift, t.shift) << t.x;
  }
  // A written channel that selects no channel is broken IR.
  IRInst* m = ConstMove(8, 8, 8, 8);
  // The mask still writes y, but selector 4 gives it no source, so the call has to end in a jump
  // with code 1 rather than return false.
  m->GetOperand(1)->swizzle = Swz(0, 4, 0, 0);
  vxtest::JumpResult r = Run([&] { cfg->ChangeConstExportToLiteralExport(m); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, 1);
}

TEST_F(ImportExportConstExport, HoistingRewritesAConstantExportOnlyWhereTheTargetEncodesOne) {
  for (bool encoding : {false, true}) {
    Kind(0);
    Straight();
    if (encoding) Encoding();
    IRInst* m = ConstMove(8, 8, 8, 8);
    IRInst* e = Export(O::kRegINTEX, 0, m);
    ASSERT_FALSE(Hoist(e, alloc).jumped);
    EXPECT_TRUE(WritesOutput(m, O::kRegINTEX, 0));
    // The constant move takes over the output in both rounds; only the shift tells whether it was
    // also rewritten, 3 for the constant 8 on the encoding target.
    EXPECT_EQ(m->resultShift, encoding ? 3 : 0);
    // The next round must not inherit the encoding target. In the first round none was installed,
    // and realTarget can still be null.
    if (realTarget != nullptr) compiler->target = realTarget;
  }
}

}  // namespace
