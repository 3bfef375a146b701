// The initial input: the order of its steps per shader kind, the tables it
// sizes, the loop shaping by option flags 56 and 57, the register-type map,
// and its place in a whole compile.
#include "backend/ir/compile_passes.h"
#include "prep_fixture.h"
#include "support/cfg_builder.h"
#include "support/pass_table_compile.h"

namespace cfgtest {
namespace {

std::vector<std::string>* g_log = nullptr;
bool g_unrollChanged = false;
void Note(const char* what) { g_log->push_back(what); }

CfgPassHooks RecordingHooks() {
  CfgPassHooks p = DefaultCfgPassHooks();
  p.il2ir = [](CFG* cfg, ILInstIterator&) {
    // The translation finds the entry and exit blocks in place.
    EXPECT_TRUE(cfg->entryBlock != nullptr && cfg->exitBlock != nullptr);
    Note("IL2IR");
  };
  p.simplifyLoops = [](CFG*) {
    Note("SimplifyLoops");
    return false;
  };
  p.unrollLoops = [](CFG*) {
    Note("UnrollLoops");
    return g_unrollChanged;
  };
  return p;
}

struct InitialInputTest : PrepFixture {
  void SetUp() override {
    PrepFixture::SetUp();
    g_log = &log;
    g_unrollChanged = false;
    prep->log = &log;
    cfgHooks = RecordingHooks();
    SetCfgPassHooks(&cfgHooks);
  }
  void TearDown() override {
    g_log = nullptr;
    PrepFixture::TearDown();
  }
  // Runs the initial input on the fresh CFG as a shader of this kind.
  vxtest::JumpResult RunInitialInput(int kind) {
    cfg->shaderKind = kind;
    return Run([this] {
      ILInstIterator* it =
          new (compiler->MakeAp(Compiler::kScratchArena)) ILInstIterator(nullptr, 0, compiler);
      cfg->InitialInput(*it);
    });
  }
  // The recorded calls between the vertex shader's position check (the last
  // step before the lowering and inlining) and the pixel inputs.
  std::vector<std::string> LoopCalls() const {
    std::vector<std::string> out;
    bool on = false;
    for (const std::string& s : log) {
      if (s == "CheckPositionExport") {
        on = true;
        continue;
      }
      if (s == "ProcessPSInputs") break;
      if (on) out.push_back(s);
    }
    return out;
  }

  std::vector<std::string> log;
  CfgPassHooks cfgHooks = {};
};

using Calls = std::vector<std::string>;

TEST_F(InitialInputTest, StepsRunInOrderForEachShaderKind) {
  const Calls head = {"SetUavDataFmtDetails", "PreExpansionProcessing", "IL2IR", "PostExpansionProcessing"};
  const Calls middle = {"SimplifyLoops", "UnrollLoops"};
  struct Case {
    int kind;
    Calls afterExpansion;
    Calls beforeGlobalResources;
  };
  const Case cases[] = {
      {0, {"CheckPositionExport"}, {}},
      {1, {"RemapRenderTargets", "RecordRenderTargets"}, {"ProcessPSInputs"}},
      {2, {"CheckPositionExport"}, {}},
      {3, {}, {}},
      {4, {}, {}},
      {5, {"CheckPositionExport"}, {}},
  };
  for (const Case& k : cases) {
    cfg = new (ir) CFG(compiler);  // a fresh, unprepared CFG
    compiler->currentCfg = cfg;
    log.clear();
    ASSERT_FALSE(RunInitialInput(k.kind).jumped) << k.kind;
    Calls expected = head;
    expected.insert(expected.end(), k.afterExpansion.begin(), k.afterExpansion.end());
    expected.insert(expected.end(), middle.begin(), middle.end());
    expected.insert(expected.end(), k.beforeGlobalResources.begin(), k.beforeGlobalResources.end());
    EXPECT_EQ(log, expected) << "kind " << k.kind;
    // The global resources come last: the non-local set exists and every
    // block knows its owning entry.
    EXPECT_NE(cfg->nonLocalSet, nullptr) << k.kind;
    EXPECT_EQ(cfg->exitBlock->functionEntry, cfg->entryBlock) << k.kind;
    // The entry block first, the exit block last.
    EXPECT_EQ(static_cast<Block*>(cfg->blocks.First()), static_cast<Block*>(cfg->entryBlock));
    EXPECT_TRUE(cfg->entryBlock->IsEntry());
    EXPECT_TRUE(cfg->exitBlock->IsExit());
    EXPECT_EQ(cfg->CountBlocks(), 2u);
  }
}

TEST_F(InitialInputTest, PixelInputsAreProcessedAfterTheIndexOffsets) {
  // An instruction writing an indexed temporary gets the temporary offset
  // that pre-assignment computed before the target sees the pixel inputs.
  prep->featureBits |= 0x80000;  // indexed temporaries live in registers
  prep->pixelPhysicals = 3;
  static IRInst* writer;
  writer = nullptr;
  cfgHooks.il2ir = [](CFG* cfg, ILInstIterator&) {
    Compiler* c = cfg->compiler;
    Arena* ir = c->MakeAp(Compiler::kIRArena);
    cfg->scratchBufferSizes = Vector<int32_t>::Create(ir);
    cfg->scratchBufferSizes->Append(2);
    writer = new (ir) IRInst(OpTables::IrMovFloat, c);
    writer->SetOperandWithVReg(0, cfg->vregTable->FindOrCreate(OpTables::kRegTRI, 0, 0));
    cfg->BUAndDAppendValidate(writer, cfg->entryBlock);
  };
  int seenOffset = -1;
  prep->onPSInputs = [&](Compiler*) { seenOffset = static_cast<int>(writer->destRelOffset); };
  ASSERT_FALSE(RunInitialInput(1).jumped);
  EXPECT_EQ(cfg->tempOffset, 3);
  EXPECT_EQ(seenOffset, 3);
  // Registers 3 and 4 hold the two temporaries.
  EXPECT_FALSE(Available(3));
  EXPECT_FALSE(Available(4));
  EXPECT_TRUE(Available(2));
  EXPECT_TRUE(Available(5));
}

TEST_F(InitialInputTest, TablesAndFreeRegisterSetsAreSized) {
  struct Case {
    int initialTemps;
    uint64_t bits;
  };
  for (Case k : {Case{16, 32}, Case{40, 40}, Case{-1, 64}}) {
    cfg = new (ir) CFG(compiler);
    compiler->currentCfg = cfg;
    prep->initialTemps = k.initialTemps;
    ASSERT_FALSE(RunInitialInput(0).jumped);
    for (bitset* s : {cfg->availablePhysicals, cfg->allocatablePhysicals}) {
      EXPECT_EQ(s->bitCount, k.bits) << k.initialTemps;
      // Every bit of the last word is set, those beyond the count included.
      EXPECT_EQ(s->Words()[s->wordCount - 1], 0xFFFFFFFFu);
    }
    EXPECT_EQ(cfg->thirdPhysicals->bitCount, 32u);
    EXPECT_EQ(cfg->thirdPhysicals->Words()[0], 0u);
  }
  // Zentho: 32 resources and no unordered-access resource give 33 and 1
  // zeroed records.
  EXPECT_EQ(cfg->resourceRecords, 33);
  EXPECT_EQ(cfg->uavRecords, 1);
  ASSERT_NE(cfg->uavTable, nullptr);
  const auto* words = static_cast<const uint32_t*>(cfg->resourceTable);
  for (int w = 0; w < 33 * 6; ++w) EXPECT_EQ(words[w], 0u);
  // A target without unordered-access resources gets no table and no call.
  cfg = new (ir) CFG(compiler);
  compiler->currentCfg = cfg;
  prep->uavResourceCount = -1;
  log.clear();
  ASSERT_FALSE(RunInitialInput(3).jumped);
  EXPECT_EQ(cfg->uavTable, nullptr);
  EXPECT_EQ(log.front(), "PreExpansionProcessing");
}

// The graph of the loop-shaping test: a loop with a break and a continue
// inside ifs, both listed for lowering, and a second break inside an if that
// the unrolling hook lists when it reports a change.
BreakBlock* g_lateBreak = nullptr;

void BuildLoopWithJumps(CFG* cfg, ILInstIterator&) {
  Note("IL2IR");
  vxtest::CfgBuilder b(cfg);
  b.Start();
  b.Loop();
  b.If();
  BreakBlock* k = b.Break();
  b.EndIf();
  b.If();
  ContinueBlock* c = b.Continue();
  b.EndIf();
  b.If();
  g_lateBreak = b.Break();
  b.EndIf();
  b.EndLoop();
  b.EndMain();
  while (cfg->breakBlocks->Count() != 0) cfg->breakBlocks->Remove(0);
  while (cfg->continueBlocks->Count() != 0) cfg->continueBlocks->Remove(0);
  cfg->breakBlocks->Append(k);
  cfg->continueBlocks->Append(c);
  cfg->flags |= kCfgILTranslated;
}

TEST_F(InitialInputTest, LoopShapingFollowsFlags56And57) {
  // Whether the break and continue lowering ran shows in the lists: before
  // the loop simplification, and at the end for the break the unrolling
  // listed.
  cfgHooks.il2ir = &BuildLoopWithJumps;
  cfgHooks.simplifyLoops = [](CFG* cfg) {
    Note("SimplifyLoops");
    if (cfg->breakBlocks->Count() + cfg->continueBlocks->Count() != 0) Note("jumps left");
    return false;
  };
  cfgHooks.unrollLoops = [](CFG* cfg) {
    Note("UnrollLoops");
    if (g_unrollChanged) cfg->breakBlocks->Append(g_lateBreak);
    return g_unrollChanged;
  };
  // After the initial input, whether the break listed by the unrolling was
  // lowered.
  auto run = [this] {
    ASSERT_FALSE(RunInitialInput(0).jumped);
    Note(cfg->breakBlocks->Count() != 0 ? "breaks left" : "breaks lowered");
  };
  struct Case {
    bool flag56, flag57, unrollChanges;
    Calls calls;
  };
  const Case cases[] = {
      {false, false, true, {"SimplifyLoops", "jumps left", "UnrollLoops", "breaks left"}},
      {false, true, true, {"SimplifyLoops", "jumps left", "UnrollLoops", "breaks left"}},
      {true, false, true, {"SimplifyLoops", "breaks lowered"}},
      {true, true, false, {"SimplifyLoops", "UnrollLoops", "breaks lowered"}},
      // The break listed by the unrolling is lowered by a second run.
      {true, true, true, {"SimplifyLoops", "UnrollLoops", "breaks lowered"}},
  };
  for (const Case& k : cases) {
    cfg = new (ir) CFG(compiler);
    compiler->currentCfg = cfg;
    // Both flags can take effect on Zentho; the Compiler's bits decide.
    k.flag56 ? compiler->SetOptFlag(56) : compiler->ResetOptFlag(56);
    k.flag57 ? compiler->SetOptFlag(57) : compiler->ResetOptFlag(57);
    g_unrollChanged = k.unrollChanges;
    log.clear();
    run();
    EXPECT_EQ(LoopCalls(), k.calls) << k.flag56 << k.flag57 << k.unrollChanges;
  }
  // Without the target's capability the Compiler's bits do nothing.
  compiler->SetOptFlag(56);
  compiler->SetOptFlag(57);
  prep->ResetOptFlag(56);
  cfg = new (ir) CFG(compiler);
  compiler->currentCfg = cfg;
  log.clear();
  run();
  EXPECT_EQ(LoopCalls(), (Calls{"SimplifyLoops", "jumps left", "UnrollLoops", "breaks left"}));
}

TEST_F(InitialInputTest, RegisterTypeMapAnswersOrEndsWith13WithoutRetry) {
  Shader(1);
  Map(5, 12, OpTables::kRegIN);
  Map(6, 20, -1);
  Map(kRegTypeMapPairs - 1, 127, OpTables::kRegINTEX);
  OpTables::RegType got = OpTables::kRegR;
  ASSERT_FALSE(Run([&] { got = cfg->IL2IR_RegType(static_cast<ILRegType>(12)); }).jumped);
  EXPECT_EQ(got, OpTables::kRegIN);
  // The last pair is searched too: the map is a list of pairs, not an array
  // indexed by the type.
  ASSERT_FALSE(Run([&] { got = cfg->IL2IR_RegType(static_cast<ILRegType>(127)); }).jumped);
  EXPECT_EQ(got, OpTables::kRegINTEX);

  struct Case {
    uint32_t ilType;
    bool noMap;
  };
  // Mapped to nothing, without a pair, at and beyond the map's size, and no map.
  for (Case k : {Case{20, false}, Case{21, false}, Case{74, false}, Case{100, false}, Case{12, true}}) {
    prep->regTypeMap = k.noMap ? nullptr : map;
    compiler->retry.retryRequested = 1;
    auto r = Run([&] { cfg->IL2IR_RegType(static_cast<ILRegType>(k.ilType)); });
    EXPECT_TRUE(r.jumped) << k.ilType;
    EXPECT_EQ(r.code, kResultUnsupportedOperand) << k.ilType;
    EXPECT_EQ(compiler->retry.retryRequested, 0) << k.ilType;
  }
  // A map answer that is no register type is refused as well.
  prep->regTypeMap = map;
  Map(7, 30, 118);
  EXPECT_EQ(Run([&] { cfg->IL2IR_RegType(static_cast<ILRegType>(30)); }).code, kResultUnsupportedOperand);
}

// ---------------------------------------------------------- a whole compile

struct SeenGraph {
  int blocks = 0;
  bool entryFirst = false;
  bool exitLast = false;
  int exports = 0;
  int realInExit = 0;
  uint32_t destType = 0;
  int32_t destNum = -1;
  uint32_t mask = 0xFFFFFFFFu;
  uint32_t exportRegType = 0;
  bool zeros = false;
  bool isColorExport = false;
};
SeenGraph g_seen;

void RecordGraph(CFG* cfg) {
  g_seen.blocks = static_cast<int>(cfg->CountBlocks());
  g_seen.entryFirst = static_cast<Block*>(cfg->blocks.First())->IsEntry();
  g_seen.exitLast = static_cast<Block*>(cfg->blocks.Last())->IsExit();
  Block* exit = cfg->exitBlock;
  for (DListLink* p = exit->entryInst->next; p != exit->exitInst; p = p->next) {
    auto* inst = static_cast<IRInst*>(static_cast<DListNode*>(p));
    ++g_seen.realInExit;
    if (inst->opInfo->opcode != OpTables::IrExportFloat) continue;
    ++g_seen.exports;
    g_seen.destType = inst->operands[0].regType;
    g_seen.destNum = inst->operands[0].regNum;
    g_seen.mask = inst->operands[0].swizzle.Value();
    g_seen.exportRegType = inst->kindData[4];
    g_seen.isColorExport = cfg->colorExport == inst;
    // Before SSA form the source names the literal register; its load holds
    // the value of every channel the swizzle names.
    auto* k = static_cast<FixedValue*>(inst->operands[1].reg);
    g_seen.zeros = k != nullptr && k->loadInst != nullptr;
    for (int c = 0; g_seen.zeros && c < 4; ++c) {
      Konst v = GetKonst(k->loadInst, inst->operands[1].swizzle[c]);
      g_seen.zeros = v.kind == kKonstFloat && v.value == 0u;
    }
  }
}

TEST_F(InitialInputTest, PixelShaderWithoutOutputsCompilesToAZeroColourExport) {
  vxtest::FakeClient fake;
  CompilePasses passes = DefaultCompilePasses();
  passes.buildSSA = &RecordGraph;
  g_seen = {};
  const vxtest::PassTableCompile run = vxtest::CompileEmptyPixelShader(fake, passes);
  ASSERT_TRUE(run.created);
  EXPECT_EQ(run.result, 0u);
  EXPECT_EQ(g_seen.blocks, 2);
  EXPECT_TRUE(g_seen.entryFirst);
  EXPECT_TRUE(g_seen.exitLast);
  EXPECT_EQ(g_seen.realInExit, 1);
  EXPECT_EQ(g_seen.exports, 1);
  EXPECT_EQ(g_seen.destType, static_cast<uint32_t>(OpTables::kRegEC));
  EXPECT_EQ(g_seen.destNum, 0);
  EXPECT_EQ(g_seen.mask, 0u);  // all four channels written
  EXPECT_EQ(g_seen.exportRegType, static_cast<uint32_t>(OpTables::kRegEC));
  EXPECT_TRUE(g_seen.isColorExport);
  EXPECT_TRUE(g_seen.zeros);
  EXPECT_EQ(run.destroyed, 0u);
  EXPECT_EQ(fake.allocations(), fake.frees());
}

}  // namespace
}  // namespace cfgtest
