// A memory read cannot issue while the position allocation holds the shader
// pipe, and the allocation waits for the position export. A vertex shader
// whose position is computed from a persistent-memory read must therefore
// schedule the read before the allocation; scheduled after it, neither could
// issue and a valid stream was refused as internal.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "tests/support/il_stream_compile.h"

namespace {

// Place of the scratch read and of the position allocation in the scheduled
// program (counting live instructions over the blocks), -1 when absent.
int g_readAt = -1;
int g_allocAt = -1;

void ScheduleAndFind(CFG* cfg) {
  DefaultCompilePasses().scheduleInstructions(cfg);
  int at = 0;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      auto* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      if ((i->flags & kInstAlive) == 0) continue;
      if (i->opInfo->opcode == OpTables::IrScratchLoad && g_readAt < 0) g_readAt = at;
      if (i->opInfo->opcode == OpTables::IrAllocPos) g_allocAt = at;
      ++at;
    }
  }
}

TEST(MemoryReadBeforePositionAlloc, PositionFromPersistentMemoryIsScheduled) {
  constexpr uint32_t kMul = IL_OP_MUL, kMad = IL_OP_MAD, kAdd = IL_OP_ADD;
  // oPos0, p[0], c0, c1, r0
  constexpr uint32_t kPos = 0x000e0000, kP0 = 0x00250000, kC0 = 0x00010000, kC1 = 0x00010001, kR0 = 0x00040000;
  const struct {
    const char* name;
    std::vector<uint32_t> body;
  } cases[] = {
      {"mul oPos0, p[0], c0", {kMul, kPos, kP0, kC0}},
      {"mad oPos0, p[0], c0, c1", {kMad, kPos, kP0, kC0, kC1}},
      // Through a temporary.
      {"add r0, p[0], c0; mul oPos0, r0, c1", {kAdd, kR0, kP0, kC0, kMul, kPos, kR0, kC1}},
  };
  for (const auto& t : cases) {
    std::vector<uint32_t> il = {0x00000002, 0x00000200};
    il.insert(il.end(), t.body.begin(), t.body.end());
    il.push_back(IL_OP_END);
    CompilePasses passes = DefaultCompilePasses();
    passes.scheduleInstructions = &ScheduleAndFind;
    g_readAt = g_allocAt = -1;
    const uint32_t result = vxtest::CompileILStream(IL_SHADER_VERTEX, il, passes);
    EXPECT_EQ(result, sc_result_codes[kResultOk]) << t.name;
    EXPECT_GE(g_readAt, 0) << t.name;
    EXPECT_GE(g_allocAt, 0) << t.name;
    EXPECT_LT(g_readAt, g_allocAt) << t.name;
  }
}

}  // namespace
