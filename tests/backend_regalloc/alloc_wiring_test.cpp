// The allocator inside a whole compile through the IL-level interface: a pass
// table whose IL input builds a scheduled straight-line shader (random values,
// copies, partial writes, co-issue groups, pre-assigned registers) and whose
// other passes before allocation do nothing; after allocation the registers
// are checked by running the shader over a register file of value tokens, so
// that every read must find the value it names in the register the
// assembler would encode.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/zentho.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "support/fake_client.h"

namespace {

namespace O = OpTables;

struct Rng {
  uint32_t state;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

// What the IL input made in the current attempt.
struct Made {
  std::vector<IRInst*> copies;              // plain copies the shader holds
  std::vector<std::pair<IRInst*, int>> fixed;  // pre-assigned values, register
};

// The shader to build: random from a seed, or n four-channel values all
// live at once.
struct Request {
  uint32_t seed = 1;
  int liveAtOnce = 0;
};

Request gRequest;
Made gMade;
int gAttempts = 0;
bool gChecked = false;
std::vector<std::string> gFailures;
int gCopiesRemoved = 0;

SwizzleOrMaskInfo MaskOf(uint32_t channels) {
  SwizzleOrMaskInfo m(0x01010101u);
  for (int c = 0; c < 4; ++c)
    if ((channels >> c) & 1u) m.Set(c, 0);
  return m;
}

uint32_t WrittenOf(const IRInst* i) {
  uint32_t m = 0;
  for (int c = 0; c < 4; ++c)
    if (i->operands[0].swizzle[c] != 1) m |= 1u << c;
  return m;
}

struct Builder {
  CFG* cfg;
  Compiler* c;
  Block* block;
  // Each new value is named by its instruction's id, as SSA names it.
  IRInst* NewValue(O::Op op, uint32_t channels) {
    IRInst* i = new (c->MakeAp(Compiler::kIRArena)) IRInst(op, c);
    i->operands[0].regNum = static_cast<int32_t>(i->id);
    i->operands[0].regType = O::kRegR;
    i->operands[0].swizzle = MaskOf(channels);
    block->Append(*i);
    return i;
  }
  // Operand k of user reads def, each selector one of def's written
  // channels (or any).
  void Read(IRInst* user, int k, IRInst* def, Rng& rng) {
    user->SetOperand(k, def, c);
    const uint32_t written = WrittenOf(def);
    SwizzleOrMaskInfo s;
    for (int ch = 0; ch < 4; ++ch) {
      int pick = rng.Below(5);
      if (pick == 4 || ((written >> pick) & 1u) == 0) pick = (written >> ch) & 1u ? ch : 4;
      s.Set(ch, static_cast<uint8_t>(pick));
    }
    user->GetOperand(k)->swizzle = s;
  }
  IRInst* Sink(IRInst* def, Rng& rng) {
    IRInst* s = NewValue(O::IrAddFloat, 0xF);
    s->flags |= kInstOutputSlot;
    Read(s, 1, def, rng);
    return s;
  }
};

// The IL input of the test table: the CFG of a pixel shader with one block
// between its entry and exit blocks.
void BuildShader(CFG* cfg, ILInstIterator*) {
  ++gAttempts;
  gMade = Made{};
  Compiler* c = cfg->compiler;
  Arena* ir = c->MakeAp(Compiler::kIRArena);
  cfg->shaderKind = 1;
  int n = c->target->TotalInitialTempLimit(c);
  if (n < 32) n = 32;
  for (bitset** set : {&cfg->availablePhysicals, &cfg->allocatablePhysicals}) {
    *set = bitset::Create(ir, static_cast<uint64_t>(n));
    for (uint64_t w = 0; w < (*set)->wordCount; ++w) (*set)->Words()[w] = 0xFFFFFFFFu;
  }
  EntryBlock* entry = new (ir) EntryBlock(c);
  cfg->Insert(*entry);
  cfg->entryBlock = entry;
  ExitBlock* exit = new (ir) ExitBlock(c);
  cfg->Append(*exit);
  cfg->exitBlock = exit;
  cfg->vregTable->Init(false);
  Block* b = new (ir) Block(c);
  cfg->InsertBefore(*exit, *b);
  Block::MakePredAndSuccEdge(entry, b);
  Block::MakePredAndSuccEdge(b, exit);
  Builder make{cfg, c, b};
  Rng rng{gRequest.seed};

  if (gRequest.liveAtOnce > 0) {
    std::vector<IRInst*> values;
    for (int v = 0; v < gRequest.liveAtOnce; ++v) values.push_back(make.NewValue(O::IrAddFloat, 0xF));
    for (IRInst* v : values) make.Sink(v, rng);
    return;
  }

  // Pre-assigned registers among 1 .. 6, each defined once.
  std::vector<int> fixedRegisters;
  for (int r = 1; r <= 6; ++r)
    if (rng.Below(4) == 0) fixedRegisters.push_back(r);
  for (int r : fixedRegisters) {
    cfg->availablePhysicals->Reset(static_cast<uint64_t>(r));
    cfg->flags |= kCfgPreassigned;
  }

  std::vector<IRInst*> values;
  size_t readable = 0;  // values defined before the current group
  int groupLeft = 0;
  IRInst* previous = nullptr;
  const int steps = 25 + rng.Below(25);
  for (int step = 0; step < steps; ++step) {
    if (groupLeft == 0) {
      if (previous != nullptr) previous->flags &= ~kInstGrouped;
      groupLeft = 1 + rng.Below(3);
      readable = values.size();
    }
    auto pick = [&]() { return values[static_cast<size_t>(rng.Below(static_cast<int>(readable)))]; };
    const int kind = readable == 0 ? 0 : rng.Below(10);
    IRInst* inst = nullptr;
    if (kind <= 2 || (kind == 9 && fixedRegisters.empty())) {
      // An operation on up to two earlier values.
      static const uint32_t masks[] = {0xF, 0xF, 0x3, 0x1, 0x6, 0x8};
      inst = make.NewValue(O::IrAddFloat, masks[rng.Below(6)]);
      for (int k = 1; k <= 2 && readable > 0; ++k) make.Read(inst, k, pick(), rng);
    } else if (kind <= 5) {
      // A copy, plain or not.
      IRInst* src = pick();
      inst = make.NewValue(O::IrMovFloat, rng.Below(3) == 0 ? WrittenOf(src) : 0xF);
      inst->SetOperand(1, src, c);
      const int modifier = rng.Below(6);
      if (modifier == 0) inst->GetOperand(1)->flags |= kOperandNegate;
      if (modifier == 1) inst->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0x03000102u);
      if (modifier >= 2) gMade.copies.push_back(inst);
    } else if (kind <= 7) {
      // A partial write of some channels over an earlier value.
      static const uint32_t masks[] = {0x1, 0x2, 0x4, 0x8, 0x3, 0xC};
      inst = make.NewValue(O::IrAddFloat, masks[rng.Below(6)]);
      make.Read(inst, 1, pick(), rng);
      inst->SetPWInput(pick(), false, c);
    } else if (kind == 8) {
      inst = make.Sink(pick(), rng);
    } else {
      // A pre-assigned value.
      const int r = fixedRegisters.back();
      fixedRegisters.pop_back();
      inst = make.NewValue(O::IrAddFloat, 0xF);
      inst->operands[0].regNum = r;
      inst->flags |= kInstFinalRegister;
      make.Read(inst, 1, pick(), rng);
      gMade.fixed.emplace_back(inst, r);
    }
    if ((inst->flags & kInstOutputSlot) == 0) values.push_back(inst);
    inst->flags |= kInstGrouped;
    previous = inst;
    --groupLeft;
  }
  if (previous != nullptr) previous->flags &= ~kInstGrouped;
  // Some values stay live to the end, and every value is read: graph
  // building lets a definition nobody reads share a register with a value
  // that its own group defines.
  std::set<IRInst*> read;
  for (DListNode* n = b->entryInst->Next(); n != nullptr && n != b->exitInst; n = n->Next()) {
    IRInst* i = static_cast<IRInst*>(n);
    for (int j = 1; j <= i->numInputs; ++j)
      if (IRInst* d = i->GetParm(j)) read.insert(d);
  }
  for (IRInst* v : values)
    if (read.count(v) == 0 || rng.Below(3) == 0) make.Sink(v, rng);
}

bool IsValue(const IRInst* i) {
  return i->numOutputs > 0 && i->operands[0].regType == O::kRegR && (i->flags & kInstOutputSlot) == 0;
}

// The value a channel of an instruction's result holds: a token per written
// channel, the source's for a move that reads it unchanged, the
// partial-write input's for an unwritten channel; -1 when undefined.
struct Tokens {
  std::map<std::pair<const IRInst*, int>, int> known;
  int next = 0;
  int Of(IRInst* i, int ch) {
    auto at = known.find({i, ch});
    if (at != known.end()) return at->second;
    int t = -1;
    const uint8_t m = i->operands[0].swizzle[ch];
    if (m != 1) {
      const IRInst::Operand* in = i->GetOperand(1);
      const bool unchanged = i->opInfo->opcode == O::IrMovFloat && m == 0 && in != nullptr &&
                             (in->flags & (kOperandNegate | kOperandAbs)) == 0 && in->swizzle[ch] == ch &&
                             !i->clamp && i->resultShift == 0;
      t = unchanged ? Of(i->GetParm(1), ch) : next++;
    } else if ((i->flags & kInstPartialWrite) != 0) {
      t = Of(i->GetParm(i->numInputs), ch);
    }
    known[{i, ch}] = t;
    return t;
  }
};

void Fail(const std::string& what) {
  if (gFailures.size() < 20) gFailures.push_back(what);
}

// Runs where internal constants get their registers, right after allocation.
void CheckAllocation(CFG* cfg, Compiler*) {
  gChecked = true;
  if ((cfg->flags & kCfgGlobalAssignments) == 0) Fail("assignments flag not set");
  Block* b = static_cast<Block*>(cfg->entryBlock->Next());
  std::vector<IRInst*> insts;
  for (DListNode* n = b->entryInst->Next(); n != nullptr && n != b->exitInst; n = n->Next())
    insts.push_back(static_cast<IRInst*>(n));
  for (IRInst* i : insts) {
    if (!IsValue(i)) continue;
    const int r = i->operands[0].regNum;
    if (r < 0 || r >= cfg->rangeCapacity) {
      Fail("destination " + std::to_string(r) + " is no range");
      continue;
    }
    const int reg = (*cfg->physicalAssignment)[static_cast<size_t>(r)];
    if (reg < 0 || reg > 63) Fail("range " + std::to_string(r) + " has register " + std::to_string(reg));
    if (cfg->EncodingForAsm(i) != reg) Fail("encoding differs from the range's register");
  }
  for (auto [i, reg] : gMade.fixed)
    if (cfg->EncodingForAsm(i) != reg) Fail("a pre-assigned value left its register");
  // The register file, group by group: every member reads before any writes.
  int file[64][4];
  for (auto& r : file)
    for (int& ch : r) ch = -1;
  Tokens tokens;
  for (size_t g = 0; g < insts.size();) {
    size_t end = g;
    while (end + 1 < insts.size() && (insts[end]->flags & kInstGrouped) != 0) ++end;
    for (size_t k = g; k <= end; ++k) {
      IRInst* m = insts[k];
      const int inputs = m->numInputs - ((m->flags & kInstPartialWrite) != 0 ? 1 : 0);
      for (int j = 1; j <= inputs; ++j) {
        IRInst* d = m->GetParm(j);
        if (d == nullptr || !IsValue(d)) continue;
        const int reg = cfg->EncodingForAsm(d);
        for (int ch = 0; ch < 4; ++ch) {
          const int s = m->GetOperand(j)->swizzle[ch];
          if (s >= 4) continue;
          const int want = tokens.Of(d, s);
          if (want >= 0 && (reg < 0 || reg > 63 || file[reg][s] != want))
            Fail("instruction " + std::to_string(m->id) + " reads a clobbered channel of register " +
                 std::to_string(reg));
        }
      }
      // A partial write in another register than its input is split by the
      // assembler: a move brings the unwritten channels over first.
      if ((m->flags & kInstPartialWrite) == 0 || !IsValue(m)) continue;
      IRInst* p = m->GetParm(m->numInputs);
      const int from = cfg->EncodingForAsm(p);
      if (from == cfg->EncodingForAsm(m)) continue;
      for (int ch = 0; ch < 4; ++ch) {
        const int want = m->operands[0].swizzle[ch] == 1 ? tokens.Of(p, ch) : -1;
        if (want >= 0 && (from < 0 || from > 63 || file[from][ch] != want))
          Fail("instruction " + std::to_string(m->id) + " finds its partial-write input clobbered");
      }
    }
    for (size_t k = g; k <= end; ++k) {
      IRInst* m = insts[k];
      if (!IsValue(m)) continue;
      const int reg = cfg->EncodingForAsm(m);
      if (reg < 0 || reg > 63) continue;
      const bool split = (m->flags & kInstPartialWrite) != 0 &&
                         cfg->EncodingForAsm(m->GetParm(m->numInputs)) != cfg->EncodingForAsm(m);
      for (int ch = 0; ch < 4; ++ch)
        if (m->operands[0].swizzle[ch] != 1 || split) file[reg][ch] = tokens.Of(m, ch);
    }
    g = end + 1;
  }
  int removed = 0;
  for (IRInst* copy : gMade.copies) removed += (copy->flags & kInstAlive) == 0 ? 1 : 0;
  gCopiesRemoved = removed;
  if (cfg->coalescedCopies != removed) Fail("coalescedCopies does not count the removed copies");
}

struct RaAllocWiring : ::testing::Test {
  void SetUp() override {
    gAttempts = 0;
    gChecked = false;
    gFailures.clear();
    client = vxtest::ClientOf(fake, SC_TARGET_ZENTHO);
    handle = SCCreate(&client, &caps);
    ASSERT_NE(handle, nullptr);
    passes = DefaultCompilePasses();
    passes.initialInput = &BuildShader;
    passes.buildSSA = [](CFG*) {};
    passes.splitInstructions = [](CFG*) {};
    passes.reduceDependencies = [](CFG*) {};
    passes.reMapChannels = [](CFG*) {};
    passes.findParallels = [](CFG*) {};
    passes.deleteCodeForVs = [](CFG*) {};
    passes.eliminateDeadCode = [](CFG*, bool) {};
    passes.assignPhysNamedKonstRegisters = [](CFG*, Compiler*) {};
    passes.markInstsAffectingInvariants = [](CFG*) {};
    passes.markResourcesAffectAlphaOutput = [](CFG*) {};
    passes.rewrite = [](CFG*) {};
    passes.reduceEmits = [](CFG*) { return false; };
    passes.invalidateBlockOrders = [](CFG*) {};
    passes.canonicalizeGraph = [](CFG*) {};
    passes.removeEmptyGraphs = [](CFG*) {};
    passes.packInstructions = [](CFG*) {};
    passes.markImportsAndExports = [](CFG*) {};
    passes.scheduleInstructions = [](CFG*) {};
    passes.putFinalSyncBarrier = [](CFG*) {};
    passes.replacePhiNodesWithCopies = [](CFG*) {};
    passes.assignPhysInternalKonstRegisters = &CheckAllocation;
    passes.assemble = [](CFG*, uint32_t& size, int) { size = 0; };
    SetCompilePasses(&passes);
  }
  void TearDown() override {
    SetCompilePasses(nullptr);
    SCDestroy(handle);
  }
  uint32_t Compile() {
    il[1] = IL_SHADER_PIXEL << 16 | 0x200;
    src.ilStream = il;
    src.ilSize = 3;
    auto record = std::make_unique<_SC_ZENTHOPSHWSHADER>();
    return SCCompileShader(handle, &src, &record->common);
  }

  vxtest::FakeClient fake;
  _SC_SC2CLIENT_INTERFACE client = {};
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* handle = nullptr;
  CompilePasses passes = {};
  uint32_t il[3] = {1, 0, IL_OP_END};
  _SC_SRCSHADER src = {};
};

TEST_F(RaAllocWiring, RandomShadersGetSoundRegisters) {
  int removed = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    gRequest = Request{seed, 0};
    gAttempts = 0;
    gChecked = false;
    gFailures.clear();
    ASSERT_EQ(Compile(), 0u) << "seed " << seed;
    EXPECT_EQ(gAttempts, 1) << "seed " << seed;
    ASSERT_TRUE(gChecked) << "seed " << seed;
    for (const std::string& f : gFailures) ADD_FAILURE() << "seed " << seed << ": " << f;
    removed += gCopiesRemoved;
  }
  // The shaders hold copies that coalescing could remove.
  EXPECT_GT(removed, 20);
}

TEST_F(RaAllocWiring, SixtyFiveLiveTemporariesEndWithTheClientCodeOfThree) {
  gRequest = Request{1, 65};
  EXPECT_EQ(Compile(), 20u);
  Compiler* c = handle->compiler;
  // The code-3 ladder gave further attempts, each failing the same way.
  EXPECT_GE(gAttempts, 2);
  EXPECT_EQ(c->retry.retries, gAttempts - 1);
  EXPECT_FALSE(gChecked);
  // No spill pass on Zentho records any pressure.
  EXPECT_EQ(c->retry.allocatorPressure, 0);
}

TEST_F(RaAllocWiring, SixtyFourLiveTemporariesFit) {
  gRequest = Request{1, 64};
  EXPECT_EQ(Compile(), 0u);
  EXPECT_EQ(gAttempts, 1);
  EXPECT_TRUE(gChecked);
  for (const std::string& f : gFailures) ADD_FAILURE() << f;
}

}  // namespace
