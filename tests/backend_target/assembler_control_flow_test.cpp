// Structured control flow of the Zentho assembler: the predicate sets of
// dynamic ifs and their else sides and footers, static jumps, loop words,
// predicated breaks and continues, calls and subroutines, and the checks on
// block structures that close more than they opened.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "assembler_fixture.h"
#include "backend/ir/block.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/target/zent_disassembler.h"
#include "tests/support/print_capture.h"

namespace zt {
namespace {

using namespace OpTables;
using namespace zcode;

constexpr int kPredReg = 10;  // registers 0-9 are taken by allocation
constexpr Op kNoSet = static_cast<Op>(0);  // names no opcode

struct AsmFlow : AssemblerFixture {
  void StartFlow(int kind = 1) {
    c->instIdCounter = 3000;  // room for long CF programs
    Start(kind);
    cfg->groupStart[0] = 0;
    cfg->groupEnd[0] = 64;
    cfg->groupStart[1] = cfg->groupEnd[1] = 64;
    for (int r = 0; r < 10; ++r) cfg->ReservePhysicalRegister(r);
    cfg->nextFreeRange = 40;
    // The driver's stacks, as CFG::Assemble creates them.
    Arena* scratch = c->MakeAp(Compiler::kScratchArena);
    as.pendingJumps = Vector<uint32_t>::Create(scratch, 2);
    as.loopStarts = Vector<uint32_t>::Create(scratch, 2);
    as.loopBodyStarts = Vector<int32_t>::Create(scratch, 2);
  }
  void Edge(Block* from, Block* to) { Block::MakePredAndSuccEdge(from, to); }

  // A one-input compare of r3 (selectors x y z y) against 0 with relation r.
  IRInst* Compare(RelOp r, uint32_t flags = 0) {
    IRInst* i = New(IrCmp1D);
    i->operands[0].regNum = 30;
    i->operands[0].regType = kRegR;
    i->flags |= kInstFinalRegister;
    Read(i, 1, Value(3), SwizzleOrMaskInfo(0, 1, 2, 1), flags);
    SetRelOp(i, r);
    return i;
  }
  // A dynamic if with then and else blocks and a footer, placed before the
  // exit block; the condition at the end of the header.
  struct If {
    IfHeader* header;
    Block* then;
    Block* els;
    IfFooter* footer;
  };
  If MakeIf(IRInst* condition, bool isStatic = false) {
    If f;
    f.header = isStatic ? AddBlock<IfHeader>(new (ir) IfHeaderStatic(c)) : AddBlock(new (ir) IfHeader(c, false));
    f.then = AddBlock();
    f.els = AddBlock();
    f.footer = isStatic ? AddBlock<IfFooter>(new (ir) IfFooterStatic(c)) : AddBlock(new (ir) IfFooter(c));
    Edge(f.header, f.then);
    Edge(f.header, f.els);
    Edge(f.then, f.footer);
    Edge(f.els, f.footer);
    f.header->thenBlock = f.then;
    f.header->elseBlock = f.els;
    f.header->footer = f.footer;
    f.footer->header = f.header;
    f.header->condition = condition;
    f.header->Append(*condition);
    return f;
  }
  vxtest::JumpResult Walk() { return Run([&] { AssembleBlockList(cfg, as); }); }

  std::vector<uint32_t> Stack() const {
    std::vector<uint32_t> s;
    for (uint32_t k = 0; k < ma->predicateStack->Count(); ++k) s.push_back((*ma->predicateStack)[k]);
    return s;
  }
  static IRInst* Last(Block* blk) { return Insts(blk).back(); }
  static IRInst* First(Block* blk) { return Insts(blk).front(); }
  int Enc(const IRInst* i) { return cfg->EncodingForAsmIgnoreUndef(i); }
  // The float value of channel 0 of the literal an input reads.
  static uint32_t LiteralBits(const IRInst* i, int k) {
    const IRInst* d = i->GetParm(k);
    return d != nullptr && d->operands[0].regType == kRegK ? GetKonst(d, 0).value : 0xDEADBEEFu;
  }
  // The listing of the CF words, and with withWords of the whole image
  // after the final pass.
  std::string ListImage(bool withWords = false) {
    if (withWords) {
      EXPECT_FALSE(Run([&] { ma->FinishUp(); }).jumped);
    }
    std::vector<uint8_t> image(ma->cfBase, ma->cfBase + static_cast<size_t>(ma->numCfWords) * kCfWordBytes);
    if (withWords) {
      image.insert(image.end(), ma->instBase, ma->instBase + static_cast<size_t>(ma->numInstWords) * kInstWordBytes);
    }
    vxtest::PrintCapture out;
    ZentDisassembler d;
    EXPECT_TRUE(d.Disassemble(reinterpret_cast<const uint64_t*>(image.data()), static_cast<unsigned>(image.size()),
                              ZentDisassembler::kTwoPass, &out, out.table(), false));
    return out.text;
  }
};

// ---- dynamic ifs ----

// Each relation selects its predicate set; < and <= are > and >= on the
// negated operand. The set reads the condition's w selector in all four
// channels and takes the condition's place.
TEST_F(AsmFlow, IfHeaderPredicateSetByRelation) {
  struct Case {
    RelOp rel;
    bool nested;
    Op expected;
    bool negated;
  };
  const Case cases[] = {
      {RelOpEqual, false, IrPredSetE, false},         {RelOpNotEqual, false, IrPredSetNE, false},
      {RelOpGreater, false, IrPredSetGT, false},      {RelOpGreaterEqual, false, IrPredSetGE, false},
      {RelOpLess, false, IrPredSetGT, true},          {RelOpLessEqual, false, IrPredSetGE, true},
      {RelOpEqual, true, IrPredSetEPush, false},      {RelOpNotEqual, true, IrPredSetNEPush, false},
      {RelOpGreater, true, IrPredSetGTPush, false},   {RelOpGreaterEqual, true, IrPredSetGEPush, false},
      {RelOpLess, true, IrPredSetGTPush, true},       {RelOpLessEqual, true, IrPredSetGEPush, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "relation " << k.rel << " nested " << k.nested);
    TearDown();
    SetUp();
    StartFlow();
    If f = MakeIf(Compare(k.rel));
    if (k.nested) ma->PushPredicate(3);
    auto r = Run([&] { ma->AssembleIfHeader(f.header, &f.header->insts, c); });
    ASSERT_FALSE(r.jumped) << r.code;
    ASSERT_EQ(Insts(f.header).size(), 1u);
    IRInst* set = Last(f.header);
    EXPECT_EQ(set->opInfo->opcode, static_cast<uint32_t>(k.expected));
    EXPECT_EQ(f.header->condition, nullptr);
    const int src = k.nested ? 2 : 1;
    EXPECT_EQ(set->operands[src].swizzle.Value(), SwizzleOrMaskInfo(1, 1, 1, 1).Value());
    EXPECT_EQ(set->operands[src].regNum, 3);
    EXPECT_EQ((set->operands[src].flags & kOperandNegate) != 0, k.negated);
    // The predicate-stack register's w is written (and read by the push).
    EXPECT_EQ(set->operands[0].swizzle.Value(), SwizzleOrMaskInfo(1, 1, 1, 0).Value());
    EXPECT_EQ(Enc(set), kPredReg);
    if (k.nested) {
      EXPECT_EQ(set->GetParm(1), ma->predStackRegDef);
      EXPECT_EQ(set->operands[1].swizzle.Value(), SwizzleOrMaskInfo(3, 3, 3, 3).Value());
    }
    EXPECT_EQ(Stack().back(), 3u);
    ASSERT_EQ(ma->numInstWords, 1);
    // The word: PRED_SETEs..PRED_SETGTEs (27-30) on the scalar unit, reading
    // source 3; the push forms PRED_SETE_PUSHv..PRED_SETGTE_PUSHv (20-23) on
    // the vector unit, the condition in source 2.
    const uint32_t index = static_cast<uint32_t>(k.negated ? k.rel - 2 : k.rel);
    const InstWord w = Word(0);
    if (k.nested) {
      EXPECT_EQ(w.Get(alu::kVecOpcode), 20u + index);
      EXPECT_EQ(w.Get(alu::kSrc2Negate), k.negated ? 1u : 0u);
    } else {
      EXPECT_EQ(w.Get(alu::kSclOpcode), 27u + index);
      EXPECT_EQ(w.Get(alu::kSrc3Negate), k.negated ? 1u : 0u);
    }
  }
}

// A negated operand of < is negated no more after the turn; the integer
// relations have no predicate set here.
TEST_F(AsmFlow, IfHeaderNegationAndUnsupportedRelations) {
  StartFlow();
  If f = MakeIf(Compare(RelOpLess, kOperandNegate));
  auto r = Run([&] { ma->AssembleIfHeader(f.header, &f.header->insts, c); });
  ASSERT_FALSE(r.jumped) << r.code;
  EXPECT_EQ(Last(f.header)->operands[1].flags & kOperandNegate, 0u);
  for (RelOp rel : {RelOpIntEqual, RelOpIntNotEqual}) {
    If g = MakeIf(Compare(rel));
    r = Run([&] { ma->AssembleIfHeader(g.header, &g.header->insts, c); });
    EXPECT_TRUE(r.jumped);
    EXPECT_EQ(r.code, kResultUnsupportedOperand);
  }
}

// A top-level if/else whose predicate needs no register: the set writes
// nothing, the else side flips the state to 2 and its word is predicated on
// false (dword 1 bit 28 set, bit 27 clear); the then side's on true.
TEST_F(AsmFlow, TopLevelIfElseWithFlagOnlyPredicate) {
  StartFlow();
  If f = MakeIf(Compare(RelOpEqual));
  f.header->noPredicateStackReg = 1;
  VectorAdd(f.then, 20);
  VectorAdd(f.els, 21);
  auto r = Walk();
  ASSERT_FALSE(r.jumped) << r.code;
  IRInst* set = Last(f.header);
  EXPECT_EQ(set->opInfo->opcode, static_cast<uint32_t>(IrPredSetE));
  EXPECT_EQ(set->operands[0].swizzle.Value(), 0x01010101u);
  EXPECT_EQ(ma->predStackRegDef, nullptr);
  ASSERT_EQ(ma->numInstWords, 3);
  const InstWord thenWord = Word(1);
  const InstWord elseWord = Word(2);
  EXPECT_EQ((thenWord.dw[1] >> 28) & 1, 1u);
  EXPECT_EQ((thenWord.dw[1] >> 27) & 1, 1u);
  EXPECT_EQ((elseWord.dw[1] >> 28) & 1, 1u);
  EXPECT_EQ((elseWord.dw[1] >> 27) & 1, 0u);
  // The footer popped back to the base; nothing added at top level.
  EXPECT_EQ(Stack(), std::vector<uint32_t>{0});
  EXPECT_TRUE(Insts(f.footer).empty());
  const std::string text = ListImage(true);
  EXPECT_NE(text.find("?(!p) "), std::string::npos) << text;
  EXPECT_NE(text.find("?(p) "), std::string::npos) << text;
}

// With the predicate-stack register (the default), the else side starts
// with an IrPredSetInv of the register and stays predicated on true.
TEST_F(AsmFlow, ElseSideInvertsThePredicateRegister) {
  StartFlow();
  If f = MakeIf(Compare(RelOpGreater));
  VectorAdd(f.els, 21);
  auto r = Walk();
  ASSERT_FALSE(r.jumped) << r.code;
  IRInst* inv = First(f.els);
  EXPECT_EQ(inv->opInfo->opcode, static_cast<uint32_t>(IrPredSetInv));
  EXPECT_EQ(inv->GetParm(1), ma->predStackRegDef);
  EXPECT_EQ(inv->operands[1].swizzle.Value(), SwizzleOrMaskInfo(3, 3, 3, 3).Value());
  EXPECT_EQ(inv->predSense, 0u);
  EXPECT_EQ(Insts(f.els)[1]->predSense, 3u);
}

// An empty else side that leads to the footer adds nothing and keeps the
// state; a nested footer pops with an IrPredSetPop of the register.
TEST_F(AsmFlow, EmptyElseAddsNothingAndNestedFooterPops) {
  StartFlow();
  If f = MakeIf(Compare(RelOpEqual));
  ma->PushPredicate(3);
  ma->PushPredicate(3);
  auto r = Run([&] { ma->EmitElse(f.header, &f.header->insts, c); });
  ASSERT_FALSE(r.jumped);
  EXPECT_TRUE(Insts(f.els).empty());
  EXPECT_EQ(Stack(), (std::vector<uint32_t>{0, 3, 3}));
  VectorAdd(f.footer, 22);
  r = Run([&] { ma->AssembleIfFooter(f.footer, &f.footer->insts, c); });
  ASSERT_FALSE(r.jumped) << r.code;
  EXPECT_EQ(Stack(), (std::vector<uint32_t>{0, 3}));
  IRInst* pop = First(f.footer);
  EXPECT_EQ(pop->opInfo->opcode, static_cast<uint32_t>(IrPredSetPop));
  EXPECT_EQ(pop->GetParm(1), ma->predStackRegDef);
  // The footer's own instruction runs under the new top state.
  EXPECT_EQ(Insts(f.footer)[1]->predSense, 3u);
}

// ---- static ifs ----

// if (b5) then else: the conditional JUMP skips to the word after the
// unconditional one, which jumps to the footer's first CF word.
// A boolean register that nothing defines is named by the operand itself.
TEST_F(AsmFlow, StaticIfWithElseResolvesBothJumps) {
  struct Case {
    RelOp rel;
    bool defined;
  };
  for (const Case k : {Case{RelOpNotEqual, true}, Case{RelOpEqual, true}, Case{RelOpNotEqual, false}}) {
    const RelOp rel = k.rel;
    SCOPED_TRACE(testing::Message() << rel << " " << k.defined);
    TearDown();
    SetUp();
    StartFlow();
    IRInst* cond = New(IrCmp1D);
    cond->operands[0].regNum = 30;
    cond->operands[0].regType = kRegR;
    cond->flags |= kInstFinalRegister | kInstNoWord;
    Read(cond, 1, Value(5, kRegB));
    if (!k.defined) cond->operands[1].parm = nullptr;
    SetRelOp(cond, rel);
    If f = MakeIf(cond, true);
    VectorAdd(f.header, 20);
    VectorAdd(f.then, 21);
    VectorAdd(f.els, 22);
    VectorAdd(f.footer, 23);
    auto r = Walk();
    ASSERT_FALSE(r.jumped) << r.code;
    // 0 EXEC header, 1 JUMP, 2 EXEC then, 3 JUMP, 4 EXEC else, 5 EXEC footer.
    ASSERT_GE(ma->numCfWords, 6);
    const CfWord j1 = Cf(1);
    const CfWord j2 = Cf(3);
    EXPECT_EQ(j1.Opcode(), kCfJump);
    EXPECT_EQ(j1.Get(cf::kJumpAddr), 4u);
    EXPECT_EQ(j1.Get(cf::kJumpFwOnly), 1u);
    EXPECT_EQ(j1.Get(cf::kJumpForce), 0u);
    EXPECT_EQ(j1.Get(cf::kJumpBool), 5u);
    EXPECT_EQ(j1.Get(cf::kJumpCond), rel == RelOpNotEqual ? 0u : 1u);
    EXPECT_EQ(j2.Opcode(), kCfJump);
    EXPECT_EQ(j2.Get(cf::kJumpAddr), 5u);
    EXPECT_EQ(j2.Get(cf::kJumpFwOnly), 1u);
    EXPECT_EQ(j2.Get(cf::kJumpForce), 1u);
    EXPECT_TRUE(ma->assembler->pendingJumps->Count() == 0);
  }
}

// ---- loop words ----

// A loop at CF index 3 with a four-word body: jump_address 9, start_address
// 4, listed as the reference texts give them.
TEST_F(AsmFlow, LoopWordsAddressesAndListing) {
  StartFlow();
  auto r = Run([&] {
    for (int k = 0; k < 3; ++k) ma->EmitCfNop();
    ma->EmitLoopStart(0, false);
    for (int k = 0; k < 4; ++k) ma->EmitCfNop();
    ma->EmitLoopEnd(0);
  });
  ASSERT_FALSE(r.jumped) << r.code;
  EXPECT_EQ(Cf(3).Get(cf::kLoopJumpAddress), 9u);
  EXPECT_EQ(Cf(8).Get(cf::kLoopEndStartAddress), 4u);
  const std::string text = ListImage();
  EXPECT_NE(text.find("03 loop jump_address = 0x9 loop_id = 0 addressing = 0x0 \n"), std::string::npos) << text;
  EXPECT_NE(text.find("08 loop_end start_address = 0x4 loop_id = 0 pred_break = 0x0 \n"
                      "         pred_vector = 0x0 cond = 0 addressing = 0x0 \n"),
            std::string::npos)
      << text;
}

// Addresses beyond 11 bits keep all 13: a loop_end at CF index 2,100.
TEST_F(AsmFlow, LoopAddressesUseAllThirteenBits) {
  StartFlow();
  auto r = Run([&] {
    for (int k = 0; k < 2000; ++k) ma->EmitCfNop();
    ma->EmitLoopStart(7, true);
    for (int k = 0; k < 99; ++k) ma->EmitCfNop();
    ma->EmitLoopEnd(7);
  });
  ASSERT_FALSE(r.jumped) << r.code;
  EXPECT_EQ(Cf(2100).Opcode(), kCfLoopEnd);
  EXPECT_EQ(Cf(2100).Get(cf::kLoopEndStartAddress), 2001u);
  EXPECT_EQ(Cf(2100).Get(cf::kLoopEndLoopId), 7u);
  EXPECT_EQ(Cf(2000).Get(cf::kLoopJumpAddress), 2101u);
  EXPECT_EQ(Cf(2000).Get(cf::kLoopRepeat), 1u);
}

// pred_break and cond of loop_end follow the predicate stack's depth and top.
TEST_F(AsmFlow, LoopEndPredicateFieldsFollowTheStack) {
  struct Case {
    std::vector<uint32_t> pushed;
    uint32_t predBreak;
    uint32_t cond;
  };
  const Case cases[] = {{{}, 0, 0}, {{3}, 1, 0}, {{2}, 1, 1}, {{3, 2}, 1, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pushed.size());
    TearDown();
    SetUp();
    StartFlow();
    for (uint32_t s : k.pushed) ma->PushPredicate(s);
    auto r = Run([&] {
      ma->EmitLoopStart(2, false);
      ma->EmitLoopEnd(2);
    });
    ASSERT_FALSE(r.jumped);
    EXPECT_EQ(Cf(1).Get(cf::kLoopEndPredBreak), k.predBreak);
    EXPECT_EQ(Cf(1).Get(cf::kLoopEndCond), k.cond);
  }
}

// ---- loops with predicated breaks and continues ----

struct AsmFlowLoop : AsmFlow {
  void MakeLoop(int breaks, int continues) {
    header = AddBlock(new (ir) LoopHeader(c));
    body = AddBlock();
    footer = AddBlock(new (ir) LoopFooter(c));
    post = AddBlock(new (ir) PostLoopFooter(c));
    header->breakCount = breaks;
    header->continueCount = continues;
    header->loopFooter = footer;
    header->postLoopFooter = post;
    footer->header = header;
    post->header = header;
  }
  vxtest::JumpResult Header() { return Run([&] { ma->AssembleLoopHeader(header, &header->insts, c); }); }
  vxtest::JumpResult Footer() { return Run([&] { ma->AssembleLoopFooter(footer, &footer->insts, c); }); }
  vxtest::JumpResult Post() { return Run([&] { ma->AssemblePostLoopFooter(post, &post->insts, c); }); }
  LoopHeader* header = nullptr;
  Block* body = nullptr;
  LoopFooter* footer = nullptr;
  PostLoopFooter* post = nullptr;
};

// At top level: IrPredSetE on 0.0 before the loop word, the footer's
// IrSetGTFloat on 10000.0 and IrPredSetRst before loop_end, and nothing to
// restore after the loop.
TEST_F(AsmFlowLoop, TopLevelLoopWithBreakAndContinue) {
  StartFlow();
  MakeLoop(1, 1);
  ASSERT_FALSE(Header().jumped);
  IRInst* set = Last(header);
  EXPECT_EQ(set->opInfo->opcode, static_cast<uint32_t>(IrPredSetE));
  EXPECT_EQ(LiteralBits(set, 1), 0x00000000u);
  EXPECT_EQ(Enc(set), kPredReg);
  EXPECT_EQ(Stack(), (std::vector<uint32_t>{0, 3}));
  // One ALU word in its clause, then the loop word.
  ASSERT_EQ(ma->numCfWords, 2);
  EXPECT_EQ(Cf(1).Opcode(), kCfLoop);

  ASSERT_FALSE(Footer().jumped);
  const std::vector<IRInst*> f = Insts(footer);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0]->opInfo->opcode, static_cast<uint32_t>(IrSetGTFloat));
  EXPECT_EQ(f[0]->GetParm(1), ma->predStackRegDef);
  EXPECT_EQ(LiteralBits(f[0], 2), 0x461C4000u);
  EXPECT_EQ(f[1]->opInfo->opcode, static_cast<uint32_t>(IrPredSetRst));
  EXPECT_EQ(f[1]->GetParm(1), f[0]);
  EXPECT_EQ(Cf(ma->numCfWords - 1).Opcode(), kCfLoopEnd);
  EXPECT_EQ(Cf(ma->numCfWords - 1).Get(cf::kLoopEndPredBreak), 1u);
  EXPECT_EQ(Cf(1).Get(cf::kLoopJumpAddress), static_cast<uint32_t>(ma->numCfWords));

  ASSERT_FALSE(Post().jumped);
  EXPECT_TRUE(Insts(post).empty());
  EXPECT_EQ(Stack(), std::vector<uint32_t>{0});
  // Both literals went into the record's table once each, four channels.
  EXPECT_EQ(Ps().numAbsConstants, 8u);
  EXPECT_EQ(Ps().AbsConstants[4].value, 0x461C4000u);
  // The predicate-stack register taken at assembly counts: r0-r10.
  ASSERT_FALSE(Run([&] { ma->FinishUp(); }).jumped);
  EXPECT_EQ(Ps().common.uNumRegisters, 11u);
}

// Only continues: the footer lets them in again with IrPredSetE on 0.0; a
// loop with neither adds nothing anywhere.
TEST_F(AsmFlowLoop, FooterByBreaksAndContinues) {
  struct Case {
    int breaks;
    int continues;
    std::vector<Op> footerOps;
    size_t headerInsts;
  };
  const Case cases[] = {{0, 1, {IrPredSetE}, 1}, {1, 0, {}, 1}, {0, 0, {}, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.breaks << " " << k.continues);
    TearDown();
    SetUp();
    StartFlow();
    MakeLoop(k.breaks, k.continues);
    ASSERT_FALSE(Header().jumped);
    EXPECT_EQ(Insts(header).size(), k.headerInsts);
    ASSERT_FALSE(Footer().jumped);
    std::vector<Op> ops;
    for (IRInst* i : Insts(footer)) ops.push_back(static_cast<Op>(i->opInfo->opcode));
    EXPECT_EQ(ops, k.footerOps);
    ASSERT_FALSE(Post().jumped);
    EXPECT_EQ(Stack(), std::vector<uint32_t>{0});
  }
}

// Nested in predicated code: the header saves the predicate into the
// register's x with an IrMov, then resets the pixels that are off (predicate
// sense 2) to the break marker; the block after the loop restores the
// predicate from that move's x; deeper saves go to the next channels, the
// fourth to a register of its own.
TEST_F(AsmFlowLoop, NestedLoopSavesAndRestoresThePredicate) {
  StartFlow();
  ma->PushPredicate(3);
  MakeLoop(1, 0);
  ASSERT_FALSE(Header().jumped);
  const std::vector<IRInst*> headerInsts = Insts(header);
  ASSERT_EQ(headerInsts.size(), 2u);
  IRInst* save = headerInsts[0];
  IRInst* off = headerInsts[1];
  EXPECT_EQ(off->opInfo->opcode, static_cast<uint32_t>(IrPredSetRst));
  EXPECT_EQ(off->predSense, 2u);
  EXPECT_EQ(save->opInfo->opcode, static_cast<uint32_t>(IrMov));
  EXPECT_EQ(save->operands[0].swizzle.Value(), SwizzleOrMaskInfo(0, 1, 1, 1).Value());
  EXPECT_EQ(Enc(save), kPredReg);
  EXPECT_EQ(save->operands[1].swizzle.Value(), SwizzleOrMaskInfo(3, 3, 3, 3).Value());
  ASSERT_EQ(ma->predSaveStack->Count(), 1u);
  ASSERT_FALSE(Footer().jumped);
  ASSERT_FALSE(Post().jumped);
  IRInst* rst = First(post);
  EXPECT_EQ(rst->opInfo->opcode, static_cast<uint32_t>(IrPredSetRst));
  EXPECT_EQ(rst->GetParm(1), save);
  EXPECT_EQ(rst->operands[1].swizzle.Value(), SwizzleOrMaskInfo(0, 0, 0, 0).Value());
  EXPECT_EQ(ma->predSaveStack->Count(), 0u);
  EXPECT_EQ(Stack(), (std::vector<uint32_t>{0, 3}));

  // Four saves deep: channels x, y, z of the register, then x of a new one.
  std::vector<IRInst*> saves;
  for (int n = 0; n < 4; ++n) {
    MakeLoop(1, 0);
    ASSERT_FALSE(Header().jumped);
    const std::vector<IRInst*> insts = Insts(header);
    ASSERT_EQ(insts.size(), 2u);
    saves.push_back(insts[0]);
  }
  EXPECT_EQ(saves[1]->operands[0].swizzle.Value(), SwizzleOrMaskInfo(1, 0, 1, 1).Value());
  EXPECT_EQ(saves[2]->operands[0].swizzle.Value(), SwizzleOrMaskInfo(1, 1, 0, 1).Value());
  EXPECT_EQ(saves[3]->operands[0].swizzle.Value(), SwizzleOrMaskInfo(0, 1, 1, 1).Value());
  EXPECT_EQ(Enc(saves[2]), kPredReg);
  EXPECT_NE(Enc(saves[3]), kPredReg);
  // The innermost restore (depth 4) reads channel x of its own register.
  ASSERT_FALSE(Footer().jumped);
  ASSERT_FALSE(Post().jumped);
  EXPECT_EQ(First(post)->GetParm(1), saves[3]);
  EXPECT_EQ(First(post)->operands[1].swizzle.Value(), SwizzleOrMaskInfo(0, 0, 0, 0).Value());
}

// The loop id is the register number of the loop constant.
TEST_F(AsmFlowLoop, LoopIdIsTheLoopConstantRegister) {
  StartFlow();
  MakeLoop(0, 0);
  IRInst* start = New(IrLoopStart);
  start->flags |= kInstNoWord;
  Read(start, 1, Value(5, kRegKI));
  header->Append(*start);
  ASSERT_FALSE(Header().jumped);
  ASSERT_FALSE(Footer().jumped);
  EXPECT_EQ(Cf(0).Get(cf::kLoopId), 5u);
  EXPECT_EQ(Cf(1).Get(cf::kLoopEndLoopId), 5u);
}

// A break resets the predicate with 20000.0, a continue with 10000.0, both
// on true; a continue first assembles its loop's continue target.
TEST_F(AsmFlowLoop, BreakAndContinueBlocks) {
  StartFlow();
  MakeLoop(1, 1);
  Block* step = AddBlock();
  VectorAdd(step, 25);
  header->continueTarget = step;
  auto* brk = AddBlock(new (ir) BreakBlock(header, 0, c));
  auto* cont = AddBlock(new (ir) ContinueBlock(header, 0, c));
  auto r = Run([&] {
    ma->AssembleBreakBlock(brk, &brk->insts, c);
    ma->AssembleContinueBlock(cont, &cont->insts, c);
  });
  ASSERT_FALSE(r.jumped) << r.code;
  EXPECT_EQ(Last(brk)->opInfo->opcode, static_cast<uint32_t>(IrPredSetRst));
  EXPECT_EQ(LiteralBits(Last(brk), 1), 0x469C4000u);
  EXPECT_EQ(Last(brk)->predSense, 3u);
  EXPECT_EQ(LiteralBits(Last(cont), 1), 0x461C4000u);
  // Break word, the step's word, the continue word.
  ASSERT_EQ(ma->numInstWords, 3);
  EXPECT_EQ(Word(1).Get(alu::kVecDst), 25u);
  EXPECT_EQ(Word(0).Get(alu::kPredicated), 1u);
  EXPECT_EQ(Word(0).Get(alu::kPredSense), 1u);
}

// A marker literal that no longer fits the record's literal table fails the
// attempt with 10, as every literal does.
TEST_F(AsmFlowLoop, MarkerLiteralBeyondTheTableFails) {
  StartFlow();
  MakeLoop(1, 0);
  auto* brk = AddBlock(new (ir) BreakBlock(header, 0, c));
  Ps().numAbsConstants = SC_ABS_CONSTANTS;
  auto r = Run([&] { ma->AssembleBreakBlock(brk, &brk->insts, c); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultNoConstRegister);
}

// ---- conditional break or continue ----

// if (r3.y > 0) break: a set into the compare register, the multiply by the
// marker paired with the reset, under the header's state; < becomes > of the
// negated operand; != tests the operand itself.
TEST_F(AsmFlow, ConditionalBreakOrContinue) {
  struct Case {
    RelOp rel;
    bool isContinue;
    Op set;  // kNoSet: the operand itself
    bool negated;
    uint32_t marker;
  };
  const Case cases[] = {
      {RelOpGreater, false, IrSetGT, false, 0x469C4000u},
      {RelOpEqual, true, IrSetE, false, 0x461C4000u},
      {RelOpLess, false, IrSetGT, true, 0x469C4000u},
      {RelOpNotEqual, false, kNoSet, false, 0x469C4000u},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.rel << " " << k.isContinue);
    TearDown();
    SetUp();
    StartFlow();
    If f = MakeIf(Compare(k.rel));
    bool isContinue = k.isContinue;
    bool taken = false;
    auto r = Run([&] { taken = ma->AssembleAsConditionalBreakOrContinue(f.header, &f.header->insts, isContinue, as, c); });
    ASSERT_FALSE(r.jumped) << r.code;
    EXPECT_TRUE(taken);
    std::vector<IRInst*> list = Insts(f.header);
    size_t at = 0;
    if (k.set != kNoSet) {
      ASSERT_EQ(list.size(), 3u);
      EXPECT_EQ(list[0]->opInfo->opcode, static_cast<uint32_t>(k.set));
      // The compare register is taken first (r10), the predicate-stack
      // register next (r11).
      EXPECT_EQ(Enc(list[0]), kPredReg);
      EXPECT_EQ((list[0]->operands[1].flags & kOperandNegate) != 0, k.negated);
      at = 1;
    } else {
      ASSERT_EQ(list.size(), 2u);
    }
    IRInst* mul = list[at];
    IRInst* rst = list[at + 1];
    EXPECT_EQ(mul->opInfo->opcode, static_cast<uint32_t>(IrMulFloat));
    EXPECT_NE(mul->flags & kInstPairedWithNext, 0u);
    EXPECT_EQ(LiteralBits(mul, 2), k.marker);
    EXPECT_EQ(Enc(mul), k.set != kNoSet ? kPredReg + 1 : kPredReg);
    EXPECT_EQ(rst->opInfo->opcode, static_cast<uint32_t>(IrPredSetRst));
    EXPECT_EQ(rst->operands[0].swizzle.Value(), 0x01010101u);
    if (k.set != kNoSet) {
      EXPECT_EQ(rst->GetParm(1), list[0]);
      EXPECT_EQ(mul->GetParm(1), list[0]);
    } else {
      // r3 through the condition's w selector (y).
      for (IRInst* i : {mul, rst}) {
        EXPECT_EQ(i->operands[1].regNum, 3);
        EXPECT_EQ(i->operands[1].swizzle.Value(), SwizzleOrMaskInfo(1, 1, 1, 1).Value());
      }
    }
    // Set, then multiply and reset sharing one word.
    EXPECT_EQ(ma->numInstWords, k.set != kNoSet ? 2 : 1);
    EXPECT_EQ(Stack(), std::vector<uint32_t>{0});
  }
}

// A condition of two inputs is declined for a break and for a continue, so
// that the if is assembled as an ordinary if; nothing is added.
TEST_F(AsmFlow, ConditionalBreakWithTwoInputConditionIsDeclined) {
  for (const bool isContinue : {false, true}) {
    TearDown();
    SetUp();
    StartFlow();
    IRInst* cond = New(IrCmp2);
    cond->operands[0].regNum = 30;
    cond->operands[0].regType = kRegR;
    cond->flags |= kInstFinalRegister;
    Read(cond, 1, Value(3));
    Read(cond, 2, Value(4));
    SetRelOp(cond, RelOpGreater);
    If f = MakeIf(cond);
    bool cont = isContinue;
    bool taken = true;
    auto r = Run([&] { taken = ma->AssembleAsConditionalBreakOrContinue(f.header, &f.header->insts, cont, as, c); });
    ASSERT_FALSE(r.jumped) << r.code;
    EXPECT_FALSE(taken);
    EXPECT_EQ(f.header->condition, cond);
    EXPECT_EQ(Insts(f.header).size(), 1u);
    EXPECT_EQ(ma->numInstWords, 0);
  }
}

// ---- calls and subroutines ----

// A call written before its subroutine (here the program's first CF word)
// gets its target when the entry is assembled; one written after gets it at
// once. The exit returns and pops the entry's state.
TEST_F(AsmFlow, CallTargetsBeforeAndAfterTheSubroutine) {
  StartFlow();
  auto* early = AddBlock(new (ir) CallBlock(c));
  auto* entryBlock = AddBlock(new (ir) SubrEntryBlock(c));
  auto* exitBlock = AddBlock(new (ir) SubrExitBlock(c));
  auto* late = AddBlock(new (ir) CallBlock(c));
  entryBlock->callers->Append(early);
  entryBlock->callers->Append(late);
  early->calleeEntry = late->calleeEntry = entryBlock;
  VectorAdd(entryBlock, 20);
  auto r = Run([&] { ma->AssembleCallBlock(early, &early->insts, c); });
  ASSERT_FALSE(r.jumped) << r.code;
  // The call outside predicated code sets the predicate on 0.0 first.
  EXPECT_EQ(Last(early)->opInfo->opcode, static_cast<uint32_t>(IrPredSetE));
  EXPECT_EQ(Stack(), (std::vector<uint32_t>{0, 3}));
  const int callIndex = ma->numCfWords - 1;
  EXPECT_EQ(Cf(callIndex).Opcode(), kCfCall);
  EXPECT_EQ(Cf(callIndex).Get(cf::kCallTarget), 0u);
  EXPECT_EQ(Cf(callIndex).Get(cf::kCallForce), 1u);

  const int entryIndex = ma->numCfWords;
  r = Run([&] {
    ma->AssembleSubrEntry(entryBlock, &entryBlock->insts, c);
    ma->AssembleSubrExit(exitBlock, &exitBlock->insts, c);
  });
  ASSERT_FALSE(r.jumped) << r.code;
  EXPECT_EQ(Cf(callIndex).Get(cf::kCallTarget), static_cast<uint32_t>(entryIndex));
  EXPECT_EQ(Cf(ma->numCfWords - 1).Opcode(), kCfRet);
  EXPECT_EQ(Stack(), (std::vector<uint32_t>{0, 3}));

  r = Run([&] { ma->AssembleCallBlock(late, &late->insts, c); });
  ASSERT_FALSE(r.jumped);
  EXPECT_TRUE(Insts(late).empty());  // already in predicated code
  EXPECT_EQ(Cf(ma->numCfWords - 1).Get(cf::kCallTarget), static_cast<uint32_t>(entryIndex));
  EXPECT_EQ(late->callCodeOffset, (ma->numCfWords - 1) * 6);
}

// A whole walk: main calls the subroutine laid out after the exit block.
// The subroutine's words follow the main program's EXEC_END, the call
// targets the subroutine's first CF word and the subroutine ends with ret.
TEST_F(AsmFlow, SubroutineFollowsTheMainProgram) {
  StartFlow();
  VectorAdd(b, 20);
  auto* call = AddBlock(new (ir) CallBlock(c));
  auto* subrEntry = new (ir) SubrEntryBlock(c);
  auto* subrExit = new (ir) SubrExitBlock(c);
  cfg->Append(*subrEntry);
  cfg->Append(*subrExit);
  subrEntry->exitBlock = subrExit;
  subrExit->entryBlock = subrEntry;
  subrEntry->callers->Append(call);
  call->calleeEntry = subrEntry;
  VectorAdd(subrEntry, 21);
  auto r = Walk();
  ASSERT_FALSE(r.jumped) << r.code;
  const std::string text = ListImage(true);
  const size_t mainEnd = text.find("EXEC_END");
  const size_t callAt = text.find("CALL");
  const size_t retAt = text.find("ret");
  ASSERT_NE(mainEnd, std::string::npos) << text;
  ASSERT_NE(callAt, std::string::npos) << text;
  ASSERT_NE(retAt, std::string::npos) << text;
  EXPECT_LT(callAt, mainEnd) << text;
  EXPECT_LT(mainEnd, retAt) << text;
  // The subroutine's clause is the word before ret; the call targets it.
  int callIndex = -1, retIndex = -1;
  for (int k = 0; k < ma->numCfWords; ++k) {
    if (Cf(k).Opcode() == kCfCall) callIndex = k;
    if (Cf(k).Opcode() == kCfRet) retIndex = k;
  }
  ASSERT_GE(callIndex, 0);
  ASSERT_GE(retIndex, 1);
  EXPECT_EQ(Cf(callIndex).Get(cf::kCallTarget), static_cast<uint32_t>(retIndex - 1)) << text;
  EXPECT_EQ(Cf(retIndex - 1).Opcode(), kCfExec) << text;
}

// ---- malformed block structures ----

// Every pop of a stack an earlier block should have pushed ends the compile
// with code 1 when nothing was pushed.
TEST_F(AsmFlowLoop, UnbalancedStructuresEndWithCodeOne) {
  StartFlow();
  MakeLoop(1, 0);
  If f = MakeIf(Compare(RelOpEqual));
  auto* subrExit = AddBlock(new (ir) SubrExitBlock(c));
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"loop end", [&] { ma->EmitLoopEnd(0); }},
      {"if footer", [&] { ma->AssembleIfFooter(f.footer, &f.footer->insts, c); }},
      {"static else", [&] { ma->EmitElse(); }},
      {"static footer", [&] { ma->AssembleIfFooterStatic(); }},
      {"after loop", [&] { ma->AssemblePostLoopFooter(post, &post->insts, c); }},
      {"subroutine exit", [&] { ma->AssembleSubrExit(subrExit, &subrExit->insts, c); }},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    auto r = Run([&] { step(); });
    EXPECT_TRUE(r.jumped);
    EXPECT_EQ(r.code, kResultInternal);
  }
}

}  // namespace
}  // namespace zt
