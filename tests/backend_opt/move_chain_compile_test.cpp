// Moves and equal adds through a whole vertex-shader compile on Zentho: the IL translation is
// replaced by a fixed block, and import and export placement records what the
// rewrite phase left.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/cfg_pass_hooks.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "il_opcodes.h"
#include "tests/support/graph_emit.h"
#include "tests/support/pass_table_compile.h"

namespace {

namespace O = OpTables;

// Runs whole compiles in which two replaced steps bracket the optimizer: one builds the test's
// block in place of the translated IL, the other records what is left when imports and exports are
// marked. A test passes its emitting code to Compile, which stores it in a global for the first
// hook and returns a copy of what the second hook recorded. The hooks are plain functions, so this
// state is global and Compile must reset it before each run.
struct Seen {
  bool called = false;
  int moves = 0;
  int multiplies = 0;
  int adds = 0;
  // What the exports read, in root order (compared only: the IR is gone
  // once the compile returns), and their opcodes.
  std::vector<const IRInst*> exported;
  std::vector<int> exportedOps;
  // The opcode of what the position export reads.
  int exportSourceOp = -1;
};
Seen g_seen;
std::function<void(CFG*, Block*, VRegTable*)> g_body;

// Ignores the instruction iterator, so the shader's own IL adds nothing. The block is linked
// between entry and exit before the body emits into it.
void Fragment(CFG* cfg, ILInstIterator&) {
  Compiler* c = cfg->compiler;
  Block* b = new (c->arenas[Compiler::kIRArena]) Block(c);
  cfg->InsertBefore(*cfg->exitBlock, *b);
  Block::MakePredAndSuccEdge(cfg->entryBlock, b);
  Block::MakePredAndSuccEdge(b, cfg->exitBlock);
  g_body(cfg, b, cfg->vregTable);
}

// Counts the live instructions, then looks at the live exports in the root set.
void AtImportsAndExports(CFG* cfg) {
  g_seen.called = true;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    // The block's entry and exit instructions are markers around the list and are not counted.
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      if ((i->flags & kInstAlive) == 0) continue;
      const uint32_t t = i->operands[0].regType;
      // The move that writes an export is the export itself, so it is left out; a count of 0 means
      // that no other move survived.
      g_seen.moves += i->opInfo->opKind == kOpKindMove && t != O::kRegEP && t != O::kRegINTEX;
      g_seen.multiplies += i->opInfo->opcode == static_cast<uint32_t>(O::IrMulFloat);
      g_seen.adds += i->opInfo->opcode == static_cast<uint32_t>(O::IrAddFloat);
    }
  }
  for (uint32_t k = 0; k < cfg->rootSet->Count(); ++k) {
    IRInst* e = (*cfg->rootSet)[k];
    const uint32_t t = e->operands[0].regType;
    if ((e->flags & kInstAlive) == 0 || (t != O::kRegEP && t != O::kRegINTEX)) continue;
    const IRInst* d = e->GetParm(1);
    g_seen.exported.push_back(d);
    g_seen.exportedOps.push_back(d != nullptr ? static_cast<int>(d->opInfo->opcode) : -1);
    if (d != nullptr && t == O::kRegEP) g_seen.exportSourceOp = static_cast<int>(d->opInfo->opcode);
  }
  // The replaced step still has to do its real work, or the rest of the compile would run without
  // the marking.
  cfg->MarkImportsAndExports();
}

// Clears the record before the run, so that called is true only if the hook ran in this compile.
// The tests assert it first, since a count of 0 would otherwise also fit a hook that never ran.
Seen Compile(std::function<void(CFG*, Block*, VRegTable*)> body) {
  vxtest::FakeClient fake;
  CfgPassHooks cfgHooks = DefaultCfgPassHooks();
  cfgHooks.il2ir = &Fragment;
  CompilePasses passes = DefaultCompilePasses();
  passes.markImportsAndExports = &AtImportsAndExports;
  g_seen = {};
  g_body = std::move(body);
  const vxtest::PassTableCompile run = vxtest::CompileEmptyShader(fake, IL_SHADER_VERTEX, passes, &cfgHooks);
  EXPECT_TRUE(run.created);
  EXPECT_EQ(run.result, 0u);
  EXPECT_EQ(run.destroyed, 0u);
  return g_seen;
}

// FindOrCreate returns the same entry for the same type and number, which is how a later read of
// r0 meets its earlier write.
VRegInfo* R(VRegTable* t, int n) { return t->FindOrCreate(O::kRegR, n, 0); }
VRegInfo* V(VRegTable* t, int n) { return t->FindOrCreate(O::kRegV, n, 0); }
VRegInfo* Position(VRegTable* t) { return t->FindOrCreate(O::kRegEP, 0, 0); }
VRegInfo* Parameter(VRegTable* t) { return t->FindOrCreate(O::kRegINTEX, 0, 0); }

// Both temporaries go: position = r1 = r0 = v0 ends as an export that reads the vertex fetch
// directly.
TEST(MoveChainCompile, AChainOfMovesLeavesTheExportReadingTheInput) {
  const Seen seen = Compile([](CFG* cfg, Block* b, VRegTable* t) {
    vxtest::Emit(cfg, b, O::IrMovFloat, R(t, 0), {V(t, 0)});
    vxtest::Emit(cfg, b, O::IrMovFloat, R(t, 1), {R(t, 0)});
    vxtest::Emit(cfg, b, O::IrMovFloat, Position(t), {R(t, 1)});
  });
  ASSERT_TRUE(seen.called);
  EXPECT_EQ(seen.moves, 0);
  EXPECT_EQ(seen.exportSourceOp, static_cast<int>(O::IrFetchVertex)) << "the export reads v0's load";
}

TEST(MoveChainCompile, AnAddOfZeroEndsLikeAMove) {
  // add r0, v0, l(0) becomes a move of v0, which the bypass removes.
  const Seen seen = Compile([](CFG* cfg, Block* b, VRegTable* t) {
    // The zero goes through a register of its own, because the add takes registers as sources.
    vxtest::Literal(cfg, b, R(t, 9), 0.0f);
    vxtest::Emit(cfg, b, O::IrAddFloat, R(t, 0), {V(t, 0), R(t, 9)});
    vxtest::Emit(cfg, b, O::IrMovFloat, Position(t), {R(t, 0)});
  });
  ASSERT_TRUE(seen.called);
  EXPECT_EQ(seen.adds, 0);
  EXPECT_EQ(seen.moves, 0);
  EXPECT_EQ(seen.exportSourceOp, static_cast<int>(O::IrFetchVertex)) << "the export reads v0's load";
}

// Doubling could also be expressed as a result shift of 1, but here the multiply by 2.0 must still
// be present and be what the export reads.
TEST(MoveChainCompile, AProductWithTwoStaysAMultiply) {
  const Seen seen = Compile([](CFG* cfg, Block* b, VRegTable* t) {
    vxtest::Literal(cfg, b, R(t, 9), 2.0f);
    vxtest::Emit(cfg, b, O::IrMulFloat, R(t, 2), {V(t, 1), R(t, 9)});
    vxtest::Emit(cfg, b, O::IrMovFloat, Position(t), {R(t, 2)});
  });
  ASSERT_TRUE(seen.called);
  EXPECT_EQ(seen.multiplies, 1);
  EXPECT_EQ(seen.exportSourceOp, static_cast<int>(O::IrMulFloat));
  EXPECT_EQ(seen.moves, 0);
}

// The second add has its inputs swapped, so the two are equal only if operand order is
// disregarded. Both exports must then hold the same pointer, not merely the same opcode.
TEST(MoveChainCompile, TwoAddsOfTheSameInputsBecomeOneThatBothExportsRead) {
  const Seen seen = Compile([](CFG* cfg, Block* b, VRegTable* t) {
    vxtest::Emit(cfg, b, O::IrAddFloat, R(t, 0), {V(t, 0), V(t, 1)});
    vxtest::Emit(cfg, b, O::IrAddFloat, R(t, 1), {V(t, 1), V(t, 0)});
    vxtest::Emit(cfg, b, O::IrMovFloat, Position(t), {R(t, 0)});
    vxtest::Emit(cfg, b, O::IrMovFloat, Parameter(t), {R(t, 1)});
  });
  ASSERT_TRUE(seen.called);
  EXPECT_EQ(seen.adds, 1);
  // Guards the indexing below; the pointers are compared but not followed, as their instructions
  // no longer exist.
  ASSERT_EQ(seen.exported.size(), 2u);
  ASSERT_NE(seen.exported[0], nullptr);
  EXPECT_EQ(seen.exported[0], seen.exported[1]);
  EXPECT_EQ(seen.exportedOps[0], static_cast<int>(O::IrAddFloat));
}

}  // namespace
