// The Zentho target's hooks around the IL translation: pinned literals,
// dynamic compares, the operand split, the pixel-kill motion and the marks of
// loops with scratch-memory accesses.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "backend/il/il_inst_iterator.h"
#include "backend/ir/reg_types.h"
#include "backend/opt/cfg/cfg_opt.h"
#include "il_opcodes.h"
#include "tests/backend_target/zentho_fixture.h"

namespace zt {
namespace {

using namespace OpTables;

// Small IR programs are built by hand, one hook of the target is called on them, and the
// instructions it leaves behind are checked. Calls that may bail out go through Run, whose result
// says whether they jumped and with which code. ZenthoTargetILHooks holds the helpers that make,
// place and inspect instructions; ZenthoTargetPixelKills extends it with a body block between
// entry and exit and with the option flag that kill motion depends on. Each test runs Shader,
// directly or through SetUp, before it touches cfg or adds blocks.
struct ZenthoTargetILHooks : ZenthoFixture {
  // An iterator over no stream: no current instruction, no IL sources.
  ILInstIterator* Iterator() {
    // Stays null if the construction jumps; the EXPECT below records that failure but does not
    // stop the caller.
    ILInstIterator* it = nullptr;
    EXPECT_FALSE(Run([&] { it = new (c->MakeAp(Compiler::kScratchArena)) ILInstIterator(nullptr, 0, c); }).jumped);
    return it;
  }
  // inst with its destination and sources bound, appended to b.
  IRInst* Place(Block* b, IRInst* inst) {
    // Goes through the cfg instead of b->Append, because later checks look for the instruction in
    // cfg->rootSet and in the uses lists of its registers.
    EXPECT_FALSE(Run([&] { cfg->BUAndDAppendValidate(inst, b); }).jumped);
    return inst;
  }
  // Builds an instruction without putting it in a block. A null entry in sources leaves its
  // operand unset but still takes up a position: {a, nullptr, b} fills operands 1 and 3. Operands
  // past the end of the list are left for the caller, which usually binds literals there with
  // SetConstArg.
  IRInst* Op(OpTables::Op op, VRegInfo* dst, std::initializer_list<VRegInfo*> sources) {
    IRInst* i = New(op);
    i->SetOperandWithVReg(0, dst);
    int k = 1;
    for (VRegInfo* s : sources) {
      if (s != nullptr) i->SetOperandWithVReg(k, s);
      ++k;
    }
    return i;
  }
  // Collects the distinct bit patterns of the channels the load defines. Channel order and repeats
  // are lost: four zeros give the one-element set {Bits(0.0f)}, so a test that cares about all
  // four channels has to check DefinedChannels as well.
  static std::set<uint32_t> ValuesOf(const IRInst* load) {
    std::set<uint32_t> v;
    for (int ch = 0; ch < 4; ++ch) {
      if ((DefinedChannels(load) & (1u << ch)) != 0) v.insert(GetKonst(load, ch).value);
    }
    return v;
  }
  // Looks for i by pointer in the uses list of r, so an equal but separate instruction does not
  // count.
  static bool UsesList(VRegInfo* r, IRInst* i) {
    for (uint32_t k = 0; k < r->uses->Count(); ++k) {
      if ((*r->uses)[k] == i) return true;
    }
    return false;
  }
};

TEST_F(ZenthoTargetILHooks, PreExpansionPinsThreeLiterals) {
  Shader(1);
  ASSERT_FALSE(Run([&] { z->PreExpansionProcessing(c); }).jumped);
  // Indexed by physical register number. An entry stays null when no load is pinned to that
  // register, which the ASSERT_NE below reports.
  std::vector<IRInst*> pinned(3, nullptr);
  for (IRInst* i : Insts(entry)) {
    if (i->opInfo->opcode != IrLoadConst || i->operands[0].regType != static_cast<uint32_t>(kRegK)) continue;
    // Both bounds are asserted before the number becomes an index, since a negative one would turn
    // into a huge size_t.
    ASSERT_GE(i->operands[0].regNum, 0);
    ASSERT_LT(i->operands[0].regNum, 3);
    pinned[static_cast<size_t>(i->operands[0].regNum)] = i;
  }
  const std::set<uint32_t> want[3] = {
      {Bits(0.0f)},
      {Bits(0.0f), Bits(1.0f), Bits(20000.0f), Bits(0.5f)},
      {Bits(0.25f), Bits(2.0f), Bits(0.375f), Bits(0.75f)},
  };
  for (int n = 0; n < 3; ++n) {
    ASSERT_NE(pinned[n], nullptr) << n;
    EXPECT_EQ(ValuesOf(pinned[n]), want[n]) << n;
    EXPECT_NE(pinned[n]->flags & kInstFinalRegister, 0u);
    VRegInfo* r = pinned[n]->operands[0].reg;
    EXPECT_EQ(r->GetEffectiveName(), n);
    EXPECT_NE(r->flags & kVRegPreassigned, 0u);
  }
  // Register 0 holds zero in all four channels, all written.
  EXPECT_EQ(DefinedChannels(pinned[0]), 0xFu);
  EXPECT_EQ(pinned[0]->operands[0].swizzle, SwizzleOrMaskInfo(0u));

  // Later requests with these values read the pinned registers.
  IRInst* user = New(IrMulFloat);
  ASSERT_FALSE(Run([&] {
    // 0.25 and 2.0 are found together only in register 2, so that is the one pinned register that
    // can serve this request.
    user->SetConstArg(cfg, 1, 0.25f, 2.0f, 2.0f, 0.25f);
    user->SetConstArg(cfg, 2, 0.0f, 0.0f, 0.0f, 0.0f);
  }).jumped);
  EXPECT_EQ(user->operands[1].reg, pinned[2]->operands[0].reg);
  // The second requested value was 2.0. ValuesOf does not fix which channel of register 2 holds
  // it, so the check is on the value read and not on the swizzle.
  EXPECT_EQ(ValueRead(user, 1, 1), F(2.0f));
  // Zero is held by registers 0 and 1; either serves.
  const VRegInfo* zero = user->operands[2].reg;
  EXPECT_TRUE(zero == pinned[0]->operands[0].reg || zero == pinned[1]->operands[0].reg);
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(ValueRead(user, 2, ch), F(0.0f));
  // The physical-register pass keeps them where they are.
  ASSERT_FALSE(Run([&] { cfg->AssignPhysInternalKonstRegisters(c); }).jumped);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(pinned[n]->operands[0].regNum, n);
}

// The set instruction computes the opposite of the requested relation, and the compare then tests
// its result with RelOpEqual. Take a >= b: the opposite is a < b, which is b > a, so the hook
// emits IrSetGTFloat with its sources exchanged. For a <= b the opposite is a > b, the same opcode
// with the sources in order.
TEST_F(ZenthoTargetILHooks, DynamicFloatCompares) {
  Shader(1);
  Block* b = AddBlock();
  ILInstIterator* it = Iterator();
  const struct {
    ILRelOp op;
    OpTables::Op set;
    // True when the first IL source ends up in operand 2 and the second in operand 1.
    bool swapped;
  } cases[] = {
      {IL_RELOP_NE, IrSetEFloat, false},  {IL_RELOP_EQ, IrSetNEFloat, false}, {IL_RELOP_GE, IrSetGTFloat, true},
      {IL_RELOP_GT, IrSetGEFloat, true},  {IL_RELOP_LE, IrSetGTFloat, false}, {IL_RELOP_LT, IrSetGEFloat, false},
  };
  for (const auto& t : cases) {
    IRInst* cmp = nullptr;
    ASSERT_FALSE(Run([&] {
      cmp = z->ExpandDynamicCmp(t.op, 1, IL_REGTYPE_TEMP, 2, IL_REGTYPE_CONST_FLOAT,
                                SwizzleOrMaskInfo(kIdentitySwizzle), *it, b, c);
    }).jumped);
    // The hook appends the set to b but hands the compare back unplaced. That is why the last
    // instruction of b is the set and cmp->block is null; placing the compare is left to the
    // caller.
    IRInst* set = Insts(b).back();
    EXPECT_EQ(set->opInfo->opcode, static_cast<uint32_t>(t.set)) << t.op;
    EXPECT_EQ(set->operands[t.swapped ? 2 : 1].reg, Reg(kRegR, 1)) << t.op;
    EXPECT_EQ(set->operands[t.swapped ? 1 : 2].reg, Reg(kRegC, 2)) << t.op;
    // The float form writes its result to channel 3, and the compare below has to read that same
    // channel. The integer form uses channel 0 for both.
    EXPECT_EQ(set->operands[0].swizzle, ScalarMask[3]);
    EXPECT_EQ(set->operands[0].reg->type, kRegR);
    ASSERT_NE(cmp, nullptr);
    EXPECT_EQ(cmp->opInfo->opcode, static_cast<uint32_t>(IrCmp1D));
    EXPECT_EQ(cmp->block, nullptr);
    EXPECT_EQ(cmp->operands[1].reg, set->operands[0].reg);
    EXPECT_EQ(cmp->operands[1].swizzle, ScalarSwizzle[3]);
    EXPECT_EQ(cmp->kindData[0], static_cast<uint32_t>(RelOpEqual));
  }
}

// Same inversion as in the float test, but the second source is an immediate value and not a
// register number. With register 4 and the value 5, r4 <= 5 becomes IrSetGTInt(r4, 5), and r4 >= 5
// becomes IrSetGTInt(5, r4).
TEST_F(ZenthoTargetILHooks, DynamicIntegerCompares) {
  Shader(1);
  Block* b = AddBlock();
  ILInstIterator* it = Iterator();
  const struct {
    ILRelOp op;
    OpTables::Op set;
    bool swapped;
  } cases[] = {
      {IL_RELOP_LE, IrSetGTInt, false}, {IL_RELOP_GE, IrSetGTInt, true}, {IL_RELOP_NE, IrSetEInt, false},
      {IL_RELOP_EQ, IrSetNEInt, false}, {IL_RELOP_GT, IrSetGEInt, true}, {IL_RELOP_LT, IrSetGEInt, false},
  };
  for (const auto& t : cases) {
    IRInst* cmp = nullptr;
    ASSERT_FALSE(Run([&] {
      cmp = z->ExpandDynamicIntegerCmp(t.op, 4, IL_REGTYPE_TEMP, 5, SwizzleOrMaskInfo(kIdentitySwizzle), *it, b, c);
    }).jumped);
    IRInst* set = Insts(b).back();
    EXPECT_EQ(set->opInfo->opcode, static_cast<uint32_t>(t.set)) << t.op;
    const int reg = t.swapped ? 2 : 1;
    const int lit = t.swapped ? 1 : 2;
    EXPECT_EQ(set->operands[reg].reg, Reg(kRegR, 4)) << t.op;
    // The immediate has to arrive as an integer constant in all four channels; a float 5.0 would
    // differ in kind and fail.
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(ValueRead(set, lit, ch), (Konst{kKonstInt, 5})) << t.op;
    EXPECT_EQ(set->operands[0].swizzle, ScalarMask[0]);
    EXPECT_EQ(cmp->operands[1].reg, set->operands[0].reg);
    EXPECT_EQ(cmp->operands[1].swizzle, ScalarSwizzle[0]);
  }
}

TEST_F(ZenthoTargetILHooks, UnmappedCompareOperandsFail) {
  Shader(1);
  Block* b = AddBlock();
  ILInstIterator* it = Iterator();
  // The hooks report a bad operand by jumping out, so there is no returned instruction to look at;
  // the code kept by Run is the whole result.
  auto r = Run([&] {
    z->ExpandDynamicCmp(IL_RELOP_EQ, 0, static_cast<ILRegType>(28), 0, IL_REGTYPE_TEMP, SwizzleOrMaskInfo(0u),
                        *it, b, c);
  });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultUnsupportedOperand);
  r = Run([&] { z->ExpandDynamicIntegerCmp(IL_RELOP_EQ, 0, static_cast<ILRegType>(29), 0, SwizzleOrMaskInfo(0u), *it, b, c); });
  EXPECT_EQ(r.code, kResultUnsupportedOperand);
  // Both operands are temporaries here, so it is the relation value 6 that gets rejected and not a
  // register type.
  r = Run([&] { z->ExpandDynamicCmp(static_cast<ILRelOp>(6), 0, IL_REGTYPE_TEMP, 0, IL_REGTYPE_TEMP, SwizzleOrMaskInfo(0u), *it, b, c); });
  EXPECT_EQ(r.code, kResultUnsupportedOperand);
}

// An instruction may read several constant registers or several literals, but not both kinds. The
// pass sends the kind with fewer reads through a move, and on a tie the constant register. One
// register with two literals moves the register, two registers with one literal move the literal,
// and two registers alone need nothing.
TEST_F(ZenthoTargetILHooks, ConstantRegistersAndLiteralsAreNotReadTogether) {
  Shader(1);
  Block* b = AddBlock();
  IRInst* add = nullptr;
  IRInst* madCKK = nullptr;
  IRInst* madCCK = nullptr;
  IRInst* plain = nullptr;
  ASSERT_FALSE(Run([&] {
    add = Op(IrAddFloat, Temp(), {Reg(kRegC, 3)});
    add->SetConstArg(cfg, 2, 1.0f, 1.0f, 1.0f, 1.0f);
    madCKK = Op(IrMulAddFloat, Temp(), {Reg(kRegC, 4)});
    madCKK->SetConstArg(cfg, 2, 2.0f, 2.0f, 2.0f, 2.0f);
    madCKK->SetConstArg(cfg, 3, 3.0f, 3.0f, 3.0f, 3.0f);
    madCCK = Op(IrMulAddFloat, Temp(), {Reg(kRegC, 5), Reg(kRegC, 6)});
    madCCK->SetConstArg(cfg, 3, 4.0f, 4.0f, 4.0f, 4.0f);
    plain = Op(IrMulFloat, Temp(), {Reg(kRegC, 7), Reg(kRegC, 8)});
  }).jumped);
  // Set before the pass runs, to check that the modifiers stay on the add's read while the new
  // move copies with the identity swizzle and leaves the value as it was.
  add->operands[1].swizzle = SwizzleOrMaskInfo(1, 1, 2, 3);
  add->operands[1].flags |= kOperandNegate;
  for (IRInst* i : {add, madCKK, madCCK, plain}) Place(b, i);
  // Kept now because the pass redirects operand 3 of madCCK to the result of the move.
  VRegInfo* literal = madCCK->operands[3].reg;
  ASSERT_FALSE(Run([&] { z->PostExpansionProcessing(IL_SHADER_PIXEL, c); }).jumped);

  auto insts = Insts(b);
  // Four original instructions and three moves; plain gets none.
  ASSERT_EQ(insts.size(), 7u);
  // The tie and the single constant register: the register goes through a move.
  const struct {
    IRInst* inst;
    int copied;
    VRegInfo* from;
  } moved[] = {{add, 1, Reg(kRegC, 3)}, {madCKK, 1, Reg(kRegC, 4)}, {madCCK, 3, literal}};
  for (const auto& t : moved) {
    auto at = std::find(insts.begin(), insts.end(), t.inst);
    ASSERT_NE(at, insts.begin());
    IRInst* move = *(at - 1);
    EXPECT_EQ(move->opInfo->opcode, static_cast<uint32_t>(IrMovFloat));
    EXPECT_EQ(move->operands[1].reg, t.from);
    EXPECT_EQ(move->operands[1].swizzle, SwizzleOrMaskInfo(kIdentitySwizzle));
    EXPECT_EQ(t.inst->operands[t.copied].reg, move->operands[0].reg);
    // The use lists must follow the rewiring: the new register is used by the instruction, the old
    // one by the move and no longer by the instruction.
    EXPECT_TRUE(UsesList(move->operands[0].reg, t.inst));
    EXPECT_TRUE(UsesList(t.from, move));
    EXPECT_FALSE(UsesList(t.from, t.inst));
  }
  // The read keeps its swizzle and modifiers.
  EXPECT_EQ(add->operands[1].swizzle, SwizzleOrMaskInfo(1, 1, 2, 3));
  EXPECT_NE(add->operands[1].flags & kOperandNegate, 0u);
  EXPECT_EQ(madCCK->operands[1].reg, Reg(kRegC, 5));
  EXPECT_EQ(plain->operands[1].reg, Reg(kRegC, 7));
}

struct ZenthoTargetPixelKills : ZenthoTargetILHooks {
  void SetUp() override {
    ZenthoTargetILHooks::SetUp();
    Shader(1);
    body = AddBlock();
    Block::MakePredAndSuccEdge(entry, body);
    Block::MakePredAndSuccEdge(body, exit);
    // SCOption_FORCE_KILL_AFTER_TEXFETCH (option 72) sets flag 167.
    const uint32_t options[3] = {0, 0, 1u << (72 - 64)};
    // Option 72 is bit 72 - 64 = 8 of the third 32-bit word.
    c->SetOptFlagsWithDriver(options);
    // Without this flag no kill moves, and the tests that expect no motion would pass for the
    // wrong reason.
    ASSERT_TRUE(c->OptFlagIsOn(167));
  }
  IRInst* Fetch() {
    IRInst* f = Op(IrFetchTextureMap, Temp(), {Temp()});
    return Place(body, f);
  }
  // Appends a kill that compares the member x with a literal repeated in all four channels. x has
  // to be set before the call, and xSwizzle applies to x alone. The order of Fetch and Kill calls
  // is the order of the instructions in body.
  IRInst* Kill(OpTables::Op op, float reference, SwizzleOrMaskInfo xSwizzle = SwizzleOrMaskInfo(kIdentitySwizzle)) {
    IRInst* k = nullptr;
    EXPECT_FALSE(Run([&] {
      k = Op(op, Reg(kRegKN, 0), {x});
      k->operands[1].swizzle = xSwizzle;
      k->SetConstArg(cfg, 2, reference, reference, reference, reference);
    }).jumped);
    return Place(body, k);
  }
  // A failed ASSERT leaves only this function, so the calling test still runs its own checks.
  void Move() { ASSERT_FALSE(Run([&] { z->PostExpansionProcessing(IL_SHADER_PIXEL, c); }).jumped); }
  bool InRootSet(IRInst* i) {
    for (uint32_t k = 0; k < cfg->rootSet->Count(); ++k) {
      if ((*cfg->rootSet)[k] == i) return true;
    }
    return false;
  }
  // The flag register K: the destination of the move that clears it at the
  // end of the entry block.
  VRegInfo* FlagRegister() {
    // Only the last instruction of entry is looked at. A null result means it is not a float move,
    // which the tests take as a sign that no flag register was set up.
    IRInst* last = Insts(entry).back();
    return last->opInfo->opcode == IrMovFloat ? last->operands[0].reg : nullptr;
  }

  Block* body = nullptr;
  VRegInfo* x = nullptr;
};

TEST_F(ZenthoTargetPixelKills, NothingMovesWithoutAFetchOrAKill) {
  x = Temp();
  IRInst* k = Kill(IrKillGTFloat, 0.5f);
  Move();
  EXPECT_EQ(k->opInfo->opcode, static_cast<uint32_t>(IrKillGTFloat));
  EXPECT_EQ(Insts(body).size(), 1u);

  Block* other = body;
  // Leaves body empty, so the second half runs with a fetch and no kill, the mirror image of the
  // first half.
  other->Remove(k);
  Fetch();
  const size_t n = Insts(body).size();
  Move();
  EXPECT_EQ(Insts(body).size(), n);
  EXPECT_EQ(FlagRegister(), nullptr);
}

// A kill against zero, with -0.0 counting as zero, needs no extra compare because the conditional
// moves test against zero themselves. With x = 0.3 the first one sets K to 1.0 and the final kill
// fires on K > 0; with x = -0.3 it keeps the K it had.
TEST_F(ZenthoTargetPixelKills, KillsAgainstZeroBecomeConditionalMoves) {
  x = Temp();
  Fetch();
  IRInst* gt = Kill(IrKillGTFloat, 0.0f);
  IRInst* ne = Kill(IrKillNEFloat, -0.0f);
  // Makes the later check that the kill has left the root set meaningful.
  ASSERT_TRUE(InRootSet(gt));
  Move();
  VRegInfo* k = FlagRegister();
  ASSERT_NE(k, nullptr);
  // K starts at zero in each channel, so the final K > 0 test stays false unless one of the
  // conditional moves has written 1.0.
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(ValueRead(Insts(entry).back(), 1, ch), F(0.0f));

  EXPECT_EQ(gt->opInfo->opcode, static_cast<uint32_t>(IrCndGTFloat));  // K = x > 0 ? 1.0 : K
  EXPECT_EQ(gt->operands[0].reg, k);
  EXPECT_EQ(gt->operands[1].reg, x);
  EXPECT_EQ(ValueRead(gt, 2, 0), F(1.0f));
  EXPECT_EQ(gt->operands[3].reg, k);
  EXPECT_EQ(ne->opInfo->opcode, static_cast<uint32_t>(IrCndEFloat));  // K = x == 0 ? K : 1.0
  EXPECT_EQ(ne->operands[2].reg, k);
  EXPECT_EQ(ValueRead(ne, 3, 2), F(1.0f));
  for (IRInst* i : {gt, ne}) {
    // The former kills now only compute K, so they stop being roots; the single kill at the end
    // takes over that role.
    EXPECT_FALSE(InRootSet(i));
    EXPECT_EQ(i->flags & kInstRoot, 0u);
  }

  // One kill after all the work, in the exit block's plain predecessor.
  IRInst* last = Insts(body).back();
  EXPECT_EQ(last->opInfo->opcode, static_cast<uint32_t>(IrKillGTFloat));
  EXPECT_EQ(last->operands[0].regType, static_cast<uint32_t>(kRegKN));
  EXPECT_EQ(last->operands[1].reg, k);
  EXPECT_EQ(last->operands[1].swizzle, SwizzleOrMaskInfo(kIdentitySwizzle));
  EXPECT_EQ(ValueRead(last, 2, 3), F(0.0f));
  EXPECT_TRUE(InRootSet(last));
}

// With a reference other than zero the comparison needs its own register S. For x = 0.7, S is
// nonzero and K becomes 1.0; for x = 0.2, S is zero and K is kept.
TEST_F(ZenthoTargetPixelKills, OtherKillsBecomeASetAndAConditionalMove) {
  x = Temp();
  Fetch();
  IRInst* kill = Kill(IrKillGTFloat, 0.5f, SwizzleOrMaskInfo(0, 4, 1, 4));
  Move();
  VRegInfo* k = FlagRegister();
  EXPECT_EQ(kill->opInfo->opcode, static_cast<uint32_t>(IrSetGTFloat));
  VRegInfo* s = kill->operands[0].reg;
  EXPECT_EQ(s->type, kRegR);
  EXPECT_NE(s, k);
  // In a mask 0 means written and 1 means not written. The kill's swizzle (0, 4, 1, 4) has
  // selector 4 in channels 1 and 3, so those two are masked off and only channels 0 and 2 are
  // written.
  EXPECT_EQ(kill->operands[0].swizzle, SwizzleOrMaskInfo(0, 1, 0, 1));
  EXPECT_EQ(ValueRead(kill, 2, 0), F(0.5f));
  auto insts = Insts(body);
  auto at = std::find(insts.begin(), insts.end(), kill);
  ASSERT_NE(at + 1, insts.end());
  IRInst* cnd = *(at + 1);
  EXPECT_EQ(cnd->opInfo->opcode, static_cast<uint32_t>(IrCndEFloat));  // K = (S == 0) ? K : 1.0
  EXPECT_EQ(cnd->operands[0].reg, k);
  // The conditional move has to use the mask of S, because the other channels of S were never
  // written by the set.
  EXPECT_EQ(cnd->operands[0].swizzle, SwizzleOrMaskInfo(0, 1, 0, 1));
  EXPECT_EQ(cnd->operands[1].reg, s);
  EXPECT_EQ(cnd->operands[2].reg, k);
  EXPECT_EQ(ValueRead(cnd, 3, 0), F(1.0f));
  EXPECT_FALSE(InRootSet(kill));
}

TEST_F(ZenthoTargetPixelKills, FinalKillGetsAPlainBlockBeforeTheExit) {
  // The exit block's first predecessor is an if footer.
  Block::RemovePredAndSuccEdge(body, exit);
  IfFooter* footer = AddBlock(new (ir) IfFooter(c));
  Block::MakePredAndSuccEdge(body, footer);
  Block::MakePredAndSuccEdge(footer, exit);
  x = Temp();
  Fetch();
  Kill(IrKillGEFloat, 1.0f);
  Move();
  // The new block is spliced into the footer's edge and not added beside it, so the exit still has
  // a single predecessor.
  ASSERT_EQ(exit->NumPredecessors(), 1u);
  Block* added = exit->GetPredecessor(0);
  EXPECT_NE(added, footer);
  EXPECT_STREQ(added->TypeName(), "SIMPLE");
  EXPECT_EQ(footer->GetSuccessor(0), added);
  EXPECT_EQ(added->GetSuccessor(0), static_cast<Block*>(exit));
  ASSERT_EQ(Insts(added).size(), 1u);
  EXPECT_EQ(Insts(added)[0]->opInfo->opcode, static_cast<uint32_t>(IrKillGTFloat));
  // The block list has to agree with the edges: the added block sits directly before the exit.
  EXPECT_EQ(added->next, static_cast<DListLink*>(exit));
}

TEST_F(ZenthoTargetPixelKills, NoMotionWithoutTheOption) {
  // Everything else matches a case that would be converted, a kill against zero after a fetch, so
  // the cleared flag alone accounts for the kill staying as it is.
  c->ResetOptFlag(167);
  x = Temp();
  Fetch();
  IRInst* kill = Kill(IrKillGTFloat, 0.0f);
  Move();
  EXPECT_EQ(kill->opInfo->opcode, static_cast<uint32_t>(IrKillGTFloat));
}

// ----------------------------------------------- loops with scratch accesses

TEST_F(ZenthoTargetILHooks, ScratchAccessMarksTheEnclosingLoops) {
  Shader(1);
  LoopHeader* outer = new (ir) LoopHeader(c);
  LoopHeader* inner = new (ir) LoopHeader(c);
  LoopHeader* innermost = new (ir) LoopHeader(c);
  // The enclosingLoop links are the path of the walk: innermost, then inner, then outer.
  innermost->enclosingLoop = inner;
  inner->enclosingLoop = outer;
  inner->flags |= kBlockLoopHasScratchAccess;  // marked before: the walk stops there
  Block* b = AddBlock();
  Block::MakePredAndSuccEdge(innermost, b);  // b is the innermost loop's body
  IRInst* load = nullptr;
  ASSERT_FALSE(Run([&] { load = Op(IrScratchLoad, Temp(), {}); }).jumped);
  b->Append(*load);
  ASSERT_FALSE(Run([&] { z->PostExpansionProcessing(IL_SHADER_PIXEL, c); }).jumped);
  EXPECT_NE(innermost->flags & kBlockLoopHasScratchAccess, 0u);
  // outer is left unmarked on purpose of the setup: had the walk gone past the already marked
  // inner loop, it would have marked outer too.
  EXPECT_EQ(outer->flags & kBlockLoopHasScratchAccess, 0u);
}

}  // namespace
}  // namespace zt
