// Moves that allocation left copying a register onto itself.
#include "tests/backend_regalloc/alloc_fixture.h"

namespace ratest {
namespace {

// Each case builds the same three values and one move, bends one property, and asks the target
// whether the move can go. Being in the same register is not enough: the move must also leave
// every channel as it was.
struct RaAllocRedundantCopy : AllocFixture {};

// Ranges after allocation: v0 = add (range 0); v3 = a second value (range
// 3); v1 = mov v0 (range 1), changed by the case. Range registers: 0 -> 5,
// 1 -> 5 or 6, 3 -> 5 or 7.
TEST_F(RaAllocRedundantCopy, MovesOntoTheirOwnRegister) {
  struct Case {
    const char* name;
    int copyRegister;    // register of range 1
    // With an undefined source there is no value to carry over, so the move is redundant even
    // though its register 9 differs from the source's 5.
    bool undefinedSource;
    // A plain function pointer, so the lambdas cannot capture and get the fixture as t. Null
    // leaves the move as built; other is the value of range 3.
    void (*modify)(RaAllocRedundantCopy& t, IRInst* move, IRInst* other);
    bool redundant;
  };
  const Case cases[] = {
      {"SameRegisterIdentity", 5, false, nullptr, true},
      {"AnySelectorsAllowed", 5, false, [](RaAllocRedundantCopy&, IRInst* m, IRInst*) {
         // Channels marked any accept whatever is there, and the remaining x and z select
         // themselves, so nothing moves.
         m->GetOperand(1)->swizzle = Swz("x_z_");
       }, true},
      {"OtherRegister", 6, false, nullptr, false},
      {"SwappedChannels", 5, false, [](RaAllocRedundantCopy&, IRInst* m, IRInst*) {
         // Source and destination are both register 5, but x and y trade places, so the move does
         // real work.
         m->GetOperand(1)->swizzle = Swz("yxzw");
       }, false},
      {"Negated", 5, false, [](RaAllocRedundantCopy&, IRInst* m, IRInst*) {
         m->GetOperand(1)->flags |= kOperandNegate;
       }, false},
      {"AbsoluteValue", 5, false, [](RaAllocRedundantCopy&, IRInst* m, IRInst*) {
         m->GetOperand(1)->flags |= kOperandAbs;
       }, false},
      {"Clamped", 5, false, [](RaAllocRedundantCopy&, IRInst* m, IRInst*) { m->clamp = true; }, false},
      {"Shifted", 5, false, [](RaAllocRedundantCopy&, IRInst* m, IRInst*) { m->resultShift = 1; }, false},
      {"ForcedOne", 5, false, [](RaAllocRedundantCopy&, IRInst* m, IRInst*) { m->operands[0].swizzle.Set(3, 3); },
       false},
      {"ForcedZero", 5, false, [](RaAllocRedundantCopy&, IRInst* m, IRInst*) { m->operands[0].swizzle.Set(0, 2); },
       false},
      {"Export", 5, false, [](RaAllocRedundantCopy&, IRInst* m, IRInst*) { m->flags |= kInstOutputSlot; }, false},
      {"NotAMove", 5, false, [](RaAllocRedundantCopy& t, IRInst* m, IRInst*) {
         m->opInfo = t.compiler->Lookup(O::IrAddFloat);
       }, false},
      {"UndefinedSource", 9, true, nullptr, true},
      // The unwritten channels come from a partial-write input.
      {"PartialWriteInputInTheSameRegister", 5, false, [](RaAllocRedundantCopy& t, IRInst* m, IRInst* other) {
         (*t.cfg->physicalAssignment)[3] = 5;
         // Leaves z and w unwritten, so they come from other. With range 3 also in register 5 they
         // are already in place.
         m->operands[0].swizzle = Mask("xy");
         t.PartialWrite(m, other);
       }, true},
      {"PartialWriteInputElsewhere", 5, false, [](RaAllocRedundantCopy& t, IRInst* m, IRInst* other) {
         (*t.cfg->physicalAssignment)[3] = 7;
         // Here z and w have to come from register 7, so dropping the move would lose them.
         m->operands[0].swizzle = Mask("xy");
         t.PartialWrite(m, other);
       }, false},
  };
  for (const Case& k : cases) {
    Block* b = OneBlock();
    Tables(8);
    cfg->flags |= kCfgGlobalAssignments;
    IRInst* v0 = k.undefinedSource ? Value(b, O::IrUndefined, 0) : Value(b, O::IrAddFloat, 0);
    IRInst* v3 = Value(b, O::IrAddFloat, 3);
    IRInst* move = Move(b, 1, v0);
    (*cfg->physicalAssignment)[0] = 5;
    (*cfg->physicalAssignment)[1] = k.copyRegister;
    (*cfg->physicalAssignment)[3] = 7;
    // Runs after the default assignments, so that a case can replace range 3's register 7 with 5.
    if (k.modify != nullptr) k.modify(*this, move, v3);
    EXPECT_EQ(compiler->target->IsRedundantCopy(move, cfg), k.redundant) << k.name;
  }
}

}  // namespace
}  // namespace ratest
