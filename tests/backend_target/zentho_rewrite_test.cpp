// The Zentho target's rewrite hooks, its merge of redundant texture fetches,
// the compare test of loop analysis and the control-flow clean-up, with
// recording stand-ins for the peepholes and the if inversion.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "backend/ir/reg_types.h"
#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/opcode_setup.h"
#include "backend/opt/cfg/cfg_opt.h"
#include "backend/opt/peephole/peephole_hooks.h"
#include "tests/backend_target/zentho_fixture.h"

namespace zt {
namespace {

using namespace OpTables;

// What the stand-ins were called for, and the answers they give.
std::vector<std::string> gLog;
// Shared through globals because the lambdas in kRecording capture nothing and so cannot carry
// state of their own. The answers are used up from the front, one for each scripted rewrite, and
// SetUp clears them between tests.
std::deque<int> gRewriteAnswers;
bool gOptimizeMov = false;
bool gBypassMov = false;
bool gMakeSimilar = false;

// An opcode whose rewrite answers from gRewriteAnswers (4, not handled, when
// they run out).
struct ScriptedOp : OpcodeInfo {
  explicit ScriptedOp(OpTables::Op op) : OpcodeInfo(op) {}
  int Rewrite(IRInst*, int, IRInst*, Compiler*) override {
    gLog.push_back("Rewrite");
    if (gRewriteAnswers.empty()) return 4;
    const int a = gRewriteAnswers.front();
    gRewriteAnswers.pop_front();
    return a;
  }
};

// Each hook logs its name and then, through the comma operator, yields its answer. Three of them
// answer from the globals above and the rest say false. None touches the IR or its bool reference,
// so the log shows only what the target itself decides to call.
const PeepholeHooks kRecording = {
    [](IRInst*, CFG*) { return gLog.push_back("Reassociate"), false; },
    [](IRInst*, CFG*) { return gLog.push_back("MergeEquivalent"), false; },
    [](IRInst*, CFG*, bool&) { return gLog.push_back("OptimizeMov"), gOptimizeMov; },
    [](IRInst*, int, IRInst*, CFG*, bool&) { return gLog.push_back("BypassMov"), gBypassMov; },
    [](IRInst*&, bool relaxed, CFG*) { return gLog.push_back(relaxed ? "MakeSimilar!" : "MakeSimilar"), gMakeSimilar; },
    [](IRInst*, CFG*) { return gLog.push_back("PushShiftUp"), false; },
    [](IRInst*, int, IRInst*, CFG*) { return gLog.push_back("MixEncodedConstant"), false; },
    [](IRInst*, int, IRInst*, CFG*) { return gLog.push_back("CorrectMixAsPWInput"), false; },
    [](IRInst*, int, IRInst*, CFG*) { return gLog.push_back("FixCKReadByPhi"), false; },
};

// The Zentho target with option flag 72 allowed.
struct MixingTarget : Zentho {
  // This sets the flag on the target. Mixing also sets flag 72 on the compiler.
  explicit MixingTarget(Compiler* c) : Zentho(false, c) { SetOptFlag(72); }
};

using Log = std::vector<std::string>;

struct ZenthoTargetRewrite : ZenthoFixture {
  void SetUp() override {
    ZenthoFixture::SetUp();
    gLog.clear();
    gRewriteAnswers.clear();
    gOptimizeMov = gBypassMov = gMakeSimilar = false;
    // The hooks are installed outside the fixture object, so TearDown has to take them out again.
    SetPeepholeHooks(&kRecording);
    Shader(1);
    b = AddBlock();
  }
  void TearDown() override {
    SetPeepholeHooks(nullptr);
    // The mixing target lives in this fixture's own storage, so the compiler gets its usual target
    // back before the base class tears down.
    if (mixing != nullptr) c->target = z;
    ZenthoFixture::TearDown();
  }
  // An instruction of op, placed in blk, whose rewrite is scripted.
  IRInst* Scripted(OpTables::Op op, Block* blk) {
    IRInst* i = New(op);
    i->opInfo = new (ir) ScriptedOp(op);
    // The table entry is replaced as well, so a later lookup of op finds the scripted opcode too.
    c->opcodeTable[op] = i->opInfo;
    blk->Append(*i);
    return i;
  }
  // user reads def through operand 1.
  IRInst* User(OpTables::Op op, IRInst* def, Block* blk) {
    IRInst* u = New(op);
    u->SetParm(1, def, false, c);
    blk->Append(*u);
    return u;
  }
  // Calls through c->target and not z, so that a test which has called Mixing reaches the
  // replacement. A null user stands for a root, an instruction rewritten without a reader.
  bool Rewrite(IRInst* user, IRInst* inst) {
    bool changed = false;
    EXPECT_FALSE(Run([&] { changed = c->target->RewriteInstWithoutUseVector(user, 1, inst, cfg); }).jumped);
    return changed;
  }
  void Mixing() {
    mixing = new (mixingStorage) MixingTarget(c);
    c->target = mixing;
    c->SetOptFlag(72);
  }

  Block* b = nullptr;
  MixingTarget* mixing = nullptr;
  // Raw storage for the placement new in Mixing; the alignas is needed because a char array alone
  // promises no suitable alignment.
  alignas(MixingTarget) unsigned char mixingStorage[sizeof(MixingTarget)] = {};
};

TEST_F(ZenthoTargetRewrite, StepsOfTheRewriteWithoutUseLists) {
  IRInst* move = Scripted(IrMovFloat, b);
  IRInst* user = User(IrAddFloat, move, b);
  EXPECT_FALSE(Rewrite(user, move));
  // For a move with a reader the merge is tried twice, once before the move steps and once at the
  // end.
  EXPECT_EQ(gLog, (Log{"Rewrite", "MakeSimilar", "OptimizeMov", "BypassMov", "PushShiftUp", "MakeSimilar"}));

  // A move optimised away: the opcode's rewrite runs again on what the user
  // reads now.
  gLog.clear();
  gOptimizeMov = true;
  EXPECT_TRUE(Rewrite(user, move));
  EXPECT_EQ(gLog, (Log{"Rewrite", "MakeSimilar", "OptimizeMov", "BypassMov", "Rewrite", "PushShiftUp",
                       "MakeSimilar"}));

  // Not a move, and a root: no merge first and no bypass.
  gLog.clear();
  gOptimizeMov = false;
  IRInst* add = Scripted(IrAddFloat, b);
  EXPECT_FALSE(Rewrite(nullptr, add));
  EXPECT_EQ(gLog, (Log{"Rewrite", "OptimizeMov", "PushShiftUp", "MakeSimilar"}));
}

// Bit 0 of an answer asks for another round and bit 1 reports a change. The answers 3, 1, 0
// therefore give three calls and a true result, though only the first reported a change. Answer 0
// also skips OptimizeMov, which does run when the opcode answers 4, not handled.
TEST_F(ZenthoTargetRewrite, OpcodeRewriteRepeatsWhileItAsks) {
  IRInst* add = Scripted(IrAddFloat, b);
  gRewriteAnswers = {1 | 2, 1, 0};
  EXPECT_TRUE(Rewrite(nullptr, add));  // bit 1 seen
  EXPECT_EQ(gLog, (Log{"Rewrite", "Rewrite", "Rewrite", "PushShiftUp", "MakeSimilar"}));
  gLog.clear();
  gRewriteAnswers = {1, 0};
  // The rewrite ran twice, but neither answer had bit 1 set, so nothing counts as changed.
  EXPECT_FALSE(Rewrite(nullptr, add));
}

TEST_F(ZenthoTargetRewrite, OptionFlagsOfTheSteps) {
  IRInst* move = Scripted(IrMovFloat, b);
  IRInst* user = User(IrAddFloat, move, b);
  c->ResetOptFlag(35);
  c->ResetOptFlag(36);
  // Splitting into scalars is never allowed here: the merge still runs.
  c->SetOptFlag(64);
  Rewrite(user, move);
  // With flags 35 and 36 both off, the move steps, the shift step and one of the two merge
  // attempts are gone. The merge that remains depends on flag 37, cleared next.
  EXPECT_EQ(gLog, (Log{"Rewrite", "MakeSimilar"}));
  gLog.clear();
  c->ResetOptFlag(37);
  Rewrite(user, move);
  EXPECT_EQ(gLog, (Log{"Rewrite"}));
}

TEST_F(ZenthoTargetRewrite, EncodedConstantMixesWhereTheTargetAllowsThem) {
  IRInst* add = Scripted(IrAddFloat, b);
  IRInst* user = User(IrMulFloat, add, b);
  Rewrite(user, add);
  EXPECT_EQ(gLog, (Log{"Rewrite", "OptimizeMov", "BypassMov", "PushShiftUp", "MakeSimilar"}));
  // The same pair of instructions is rewritten again, so the two extra log entries come from the
  // flag on target and compiler alone.
  Mixing();
  gLog.clear();
  Rewrite(user, add);
  EXPECT_EQ(gLog, (Log{"Rewrite", "OptimizeMov", "BypassMov", "PushShiftUp", "MakeSimilar", "MixEncodedConstant",
                       "CorrectMixAsPWInput"}));
  // At the firing limit only the partial-write correction is tried.
  c->mixLimit = 0;
  gLog.clear();
  Rewrite(user, add);
  EXPECT_EQ(gLog.back(), "CorrectMixAsPWInput");
  // MakeSimilar directly before the last entry shows that MixEncodedConstant was left out.
  EXPECT_EQ(gLog[gLog.size() - 2], "MakeSimilar");
}

TEST_F(ZenthoTargetRewrite, MergeReleasesThePartialWriteInput) {
  IRInst* pw = Append(b, IrMovFloat, Temp());
  // Counts are relative to cfg->useCountBase, so this means exactly one remaining use. When the
  // merge drops that use, pw must lose its alive flag.
  pw->useCount = cfg->useCountBase + 1;
  IRInst* add = Scripted(IrAddFloat, b);
  // The partial-write input sits after the two ordinary sources, in operand 3, which is why
  // numInputs is set to 3.
  add->SetParm(3, pw, false, c);
  add->numInputs = 3;
  add->flags |= kInstPartialWrite;
  gMakeSimilar = true;
  EXPECT_TRUE(Rewrite(nullptr, add));
  EXPECT_EQ(cfg->similarInstMerges, 1);
  EXPECT_EQ(pw->flags & kInstAlive, 0u);
}

TEST_F(ZenthoTargetRewrite, ConstantCacheProjections) {
  cfg->flags |= kCfgSsaForm;
  Block* other = AddBlock();
  IRInst* proj = Scripted(IrProjection, b);
  proj->operands[0].regType = kRegkc;
  IRInst* phi = User(IrPhi, proj, other);
  IRInst* reader = User(IrAddFloat, proj, other);
  IRInst* near = User(IrMulFloat, proj, b);

  // A phi user: the phi fixes its read; nothing is copied.
  EXPECT_TRUE(Rewrite(phi, proj));
  EXPECT_EQ(gLog.back(), "FixCKReadByPhi");
  EXPECT_EQ(phi->GetParm(1), proj);
  // A user in another block reads a copy made right before it.
  gLog.clear();
  EXPECT_TRUE(Rewrite(reader, proj));
  auto insts = Insts(other);
  // The phi, the new copy and the reader, in that order.
  ASSERT_EQ(insts.size(), 3u);
  IRInst* copy = insts[1];
  EXPECT_EQ(insts[2], reader);
  EXPECT_NE(copy, proj);
  EXPECT_EQ(copy->opInfo->opcode, static_cast<uint32_t>(IrProjection));
  EXPECT_EQ(copy->operands[0].regType, static_cast<uint32_t>(kRegkc));
  EXPECT_EQ(reader->GetParm(1), copy);
  // A user in the same block, and no user at all: nothing to copy.
  EXPECT_TRUE(Rewrite(near, proj));
  EXPECT_EQ(near->GetParm(1), proj);
  EXPECT_TRUE(Rewrite(nullptr, proj));
  // Only the projection and near: neither of the two calls above added a copy, though both
  // returned true.
  EXPECT_EQ(Insts(b).size(), 2u);
  // Another projection answers whether something changed.
  proj->operands[0].regType = kRegR;
  EXPECT_FALSE(Rewrite(near, proj));
}

// ------------------------------------------------------ texture-fetch merge

struct ZenthoTargetFetchMerge : ZenthoTargetRewrite {
  void SetUp() override {
    ZenthoTargetRewrite::SetUp();
    // Set before the coordinate is made and its readers are attached, since the tests later look
    // those readers up in its useList.
    cfg->flags |= kCfgUseLists;
    coordinate = Append(b, IrMovFloat, Temp());
  }
  // Every fetch made here reads the same coordinate with the same resource and sampler, so two of
  // them differ only in destination, mask and swizzle until a test changes something else.
  IRInst* Fetch(Block* blk, SwizzleOrMaskInfo mask, SwizzleOrMaskInfo swizzle = SwizzleOrMaskInfo(kIdentitySwizzle)) {
    IRInst* f = New(IrFetchTextureMap);
    f->SetOperandWithVReg(0, Temp());
    f->operands[0].swizzle = mask;
    f->SetParm(1, coordinate, true, c);
    f->operands[1].swizzle = swizzle;
    f->kindData[0] = 3;  // resource
    f->kindData[1] = 2;  // sampler
    f->kindData[2] = 0;
    blk->Append(*f);
    return f;
  }
  static bool Lists(IRInst* def, IRInst* user) {
    for (uint32_t k = 0; k < def->useList->Count(); ++k) {
      if ((*def->useList)[k] == user) return true;
    }
    return false;
  }
  IRInst* coordinate = nullptr;
};

// In a mask 0 marks a written channel: kXY writes the first two and kZW the last two, so a merged
// pair does not overlap.
const SwizzleOrMaskInfo kXY(0, 0, 1, 1);
const SwizzleOrMaskInfo kZW(1, 1, 0, 0);

// The first fetch is widened to write all four channels, and the second turns into a move that
// picks its share from it. For kZW the move reads selectors 2 and 3, with 4 in the two channels it
// does not write.
TEST_F(ZenthoTargetFetchMerge, SecondSampleBecomesAMoveOfTheFirst) {
  IRInst* first = Fetch(b, kXY);
  IRInst* second = Fetch(b, kZW);
  GetFetchRecord(second)->anisoFilter = 1;  // not part of the comparison
  ASSERT_FALSE(Run([&] { MergeRedundantTexFetches(second, cfg); }).jumped);
  EXPECT_EQ(first->opInfo->opcode, static_cast<uint32_t>(IrFetchTextureMap));
  EXPECT_EQ(first->operands[0].swizzle, SwizzleOrMaskInfo(0u));
  EXPECT_EQ(second->opInfo->opcode, static_cast<uint32_t>(IrMovFloat));
  EXPECT_EQ(second->numInputs, 1);
  EXPECT_EQ(second->GetParm(1), first);
  EXPECT_EQ(second->operands[1].swizzle, SwizzleOrMaskInfo(4, 4, 2, 3));
  EXPECT_EQ(second->operands[0].swizzle, kZW);
  // The slot after the move's only source must be emptied, so that nothing of the fetch stays
  // behind there.
  EXPECT_EQ(second->operands[2].regNum, -1);
  EXPECT_EQ(second->operands[2].regType, kNoRegType);
  EXPECT_TRUE(Lists(first, second));
  // The second instruction no longer reads the coordinate, so it has to leave that use list; the
  // first one stays in it.
  EXPECT_FALSE(Lists(coordinate, second));
  EXPECT_TRUE(Lists(coordinate, first));
}

TEST_F(ZenthoTargetFetchMerge, FetchesThatDifferStayApart) {
  const struct {
    const char* what;
    void (*change)(IRInst* first, IRInst* second);
  } cases[] = {
      {"coordinate swizzle", [](IRInst*, IRInst* s) { s->operands[1].swizzle = SwizzleOrMaskInfo(1, 0, 2, 3); }},
      {"negated coordinate", [](IRInst*, IRInst* s) { s->operands[1].flags |= kOperandNegate; }},
      {"resource", [](IRInst*, IRInst* s) { s->kindData[0] = 4; }},
      {"third fetch word", [](IRInst*, IRInst* s) { s->kindData[2] = 1; }},
      {"sampler state", [](IRInst*, IRInst* s) { GetFetchRecord(s)->sampler = 5; }},
      {"filter", [](IRInst*, IRInst* s) { GetFetchRecord(s)->minFilter = 0; }},
      {"partial write of the first", [](IRInst* f, IRInst*) { f->flags |= kInstPartialWrite; }},
      {"partial write of the second", [](IRInst*, IRInst* s) { s->flags |= kInstPartialWrite; }},
  };
  for (const auto& t : cases) {
    IRInst* first = Fetch(b, kXY);
    IRInst* second = Fetch(b, kZW);
    t.change(first, second);
    // Tried from both sides, so the result does not hang on which fetch the merge starts from.
    MergeRedundantTexFetches(first, cfg);
    MergeRedundantTexFetches(second, cfg);
    EXPECT_EQ(second->opInfo->opcode, static_cast<uint32_t>(IrFetchTextureMap)) << t.what;
    EXPECT_EQ(first->operands[0].swizzle, kXY) << t.what;
    first->flags &= ~kInstAlive;  // out of the next case's way
    second->flags &= ~kInstAlive;
    // Giving them a move opcode as well means that later cases do not meet them as fetches.
    first->opInfo = c->Lookup(IrMovFloat);
    second->opInfo = c->Lookup(IrMovFloat);
  }
  // The two fetches match except for their block, so this shows that the merge stays within one
  // block.
  Block* other = AddBlock();
  IRInst* first = Fetch(b, kXY);
  IRInst* second = Fetch(other, kZW);
  MergeRedundantTexFetches(first, cfg);
  EXPECT_EQ(second->opInfo->opcode, static_cast<uint32_t>(IrFetchTextureMap));
}

TEST_F(ZenthoTargetFetchMerge, RewriteWithUseListsAndTheReassociationFlag) {
  IRInst* first = Fetch(b, kXY);
  IRInst* second = Fetch(b, kZW);
  ASSERT_TRUE(c->OptFlagIsOn(27));
  c->target->RewriteInstWithUseVector(first, cfg);
  EXPECT_EQ(gLog, (Log{"Reassociate", "MergeEquivalent"}));
  EXPECT_EQ(second->opInfo->opcode, static_cast<uint32_t>(IrMovFloat));

  // SCOption_FLOAT_DO_NOT_REASSOC clears flag 27: no reassociation, the
  // fetches still merge.
  const uint32_t options[3] = {1u << 24, 0, 0};
  c->SetOptFlagsWithDriver(options);
  ASSERT_FALSE(c->OptFlagIsOn(27));
  gLog.clear();
  IRInst* third = Fetch(b, kXY);
  IRInst* fourth = Fetch(b, kZW);
  // A resource number of their own keeps this pair from matching the first fetch, which is still a
  // live fetch with resource 3. The pair below uses 11 for the same reason.
  third->kindData[0] = fourth->kindData[0] = 9;
  c->target->RewriteInstWithUseVector(third, cfg);
  // With flag 27 off, neither Reassociate nor MergeEquivalent is called.
  EXPECT_EQ(gLog, Log{});
  EXPECT_EQ(fourth->opInfo->opcode, static_cast<uint32_t>(IrMovFloat));
  // A dead instruction is left alone.
  IRInst* fifth = Fetch(b, kXY);
  IRInst* sixth = Fetch(b, kZW);
  fifth->kindData[0] = sixth->kindData[0] = 11;
  fifth->flags &= ~kInstAlive;
  c->target->RewriteInstWithUseVector(fifth, cfg);
  EXPECT_EQ(sixth->opInfo->opcode, static_cast<uint32_t>(IrFetchTextureMap));
}

// ------------------------------------------------------- compares, ifs

TEST_F(ZenthoTargetRewrite, CompareThroughASetInstruction) {
  const OpTables::Op sets[] = {IrSetEFloat, IrSetGTFloat, IrSetGEFloat, IrSetNEFloat,
                               IrSetE,      IrSetGT,      IrSetGE,      IrSetNE};
  for (OpTables::Op op : sets) {
    IRInst* set = Append(b, op, Temp());
    EXPECT_TRUE(IsZentSetInst(set)) << op;
    EXPECT_TRUE(z->SimplifyCmp(User(IrCmp1D, set, b), cfg)) << op;
  }
  // The integer set is not in the accepted group, unlike the float and the plain forms listed
  // above.
  IRInst* intSet = Append(b, IrSetEInt, Temp());
  EXPECT_FALSE(IsZentSetInst(intSet));
  IRInst* add = Append(b, IrAddFloat, Temp());
  EXPECT_FALSE(z->SimplifyCmp(User(IrCmp1D, add, b), cfg));
  IRInst* set = Append(b, IrSetGTFloat, Temp());
  // The definition is an accepted set here, so it is the opcode of the reader that decides: only
  // IrCmp1D passes among those tried.
  EXPECT_FALSE(z->SimplifyCmp(User(IrCmp1S, set, b), cfg));
  EXPECT_FALSE(z->SimplifyCmp(User(IrMovFloat, set, b), cfg));
  EXPECT_FALSE(z->SimplifyCmp(New(IrCmp1D), cfg));  // no definition
}

struct ZenthoTargetControlFlow : ZenthoTargetRewrite {
  // An if with its then block, an else block and its footer in the block
  // list; the then block holds thenInsts instructions.
  IfHeader* If(int thenInsts, bool elseCode) {
    // The header comes with its own then block and footer, while the else side has to be made and
    // linked by hand. AddBlock is called in the order header, then, else, footer, which gives the
    // block list its order.
    auto* h = AddBlock(new (ir) IfHeader(nullptr, nullptr, nullptr, c));
    Block* then = AddBlock(h->thenBlock);
    Block* otherwise = AddBlock();
    h->elseBlock = otherwise;
    Block::MakePredAndSuccEdge(h, otherwise);
    AddBlock(static_cast<Block*>(h->footer));
    Block::MakePredAndSuccEdge(then, h->footer);
    Block::MakePredAndSuccEdge(otherwise, h->footer);
    for (int k = 0; k < thenInsts; ++k) Append(then, IrMovFloat, Temp());
    if (elseCode) Append(otherwise, IrMovFloat, Temp());
    return h;
  }
};

TEST_F(ZenthoTargetControlFlow, EmptyThenSidesAreInverted) {
  IfHeader* inverted = If(0, true);
  // Remembered before the pass, because an inversion changes what thenBlock and elseBlock point
  // to.
  Block* invertedElse = inverted->elseBlock;
  IfHeader* kept = If(1, true);
  Block* keptThen = kept->thenBlock;
  IfHeader* bothEmpty = If(0, false);
  Block* bothElse = bothEmpty->elseBlock;
  z->OptimizeControlFlow(cfg);
  EXPECT_EQ(inverted->thenBlock, invertedElse);
  EXPECT_EQ(kept->thenBlock, keptThen);
  // Only the then side has to be empty: an if with two empty sides is inverted as well.
  EXPECT_EQ(bothEmpty->thenBlock, bothElse);
}

// The then block is empty, which would normally lead to an inversion, but it runs into a break,
// and such an if keeps its sides.
TEST_F(ZenthoTargetControlFlow, ConditionalBreaksAreNotInverted) {
  auto* h = AddBlock(new (ir) IfHeader(nullptr, nullptr, nullptr, c));
  Block* then = AddBlock(h->thenBlock);
  auto* brk = AddBlock(new (ir) BreakBlock(c));
  Block* otherwise = AddBlock();
  h->elseBlock = otherwise;
  Block::MakePredAndSuccEdge(h, otherwise);
  Block::MakePredAndSuccEdge(then, brk);
  Block::MakePredAndSuccEdge(otherwise, h->footer);
  AddBlock(static_cast<Block*>(h->footer));
  bool isContinue = true;
  // Confirms that the blocks built above really are recognised as a conditional break; otherwise
  // the check below would say nothing about the exception.
  ASSERT_TRUE(h->IsConditionalBreakOrContinue(isContinue));
  z->OptimizeControlFlow(cfg);
  EXPECT_EQ(h->thenBlock, then);
}

TEST_F(ZenthoTargetControlFlow, EachIfIsInvertedOnce) {
  // The walk goes on from the inverted header, past its sides in their new
  // order: an if is not met a second time and turned back.
  IfHeader* ifs[3] = {If(0, true), If(0, true), If(0, true)};
  // An if turned twice would have its original then block back, so comparing with the saved else
  // blocks tells one inversion from two.
  Block* elses[3] = {ifs[0]->elseBlock, ifs[1]->elseBlock, ifs[2]->elseBlock};
  z->OptimizeControlFlow(cfg);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(ifs[k]->thenBlock, elses[k]) << k;
}

}  // namespace
}  // namespace zt
