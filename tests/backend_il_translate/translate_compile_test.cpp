// Whole streams through SCCompileShader on Zentho: the translation's IR as
// SSA construction receives it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "support/fake_client.h"
#include "support/il_stream_compile.h"

namespace {

using OpTables::Op;

// Sends one whole vertex shader and one whole pixel shader through the compiler and counts the IR
// instructions that translation produced. Each test builds a token vector and passes it to
// Compile, which clears g_seen and installs Record as a callback. Record fills g_seen from the CFG
// and then runs the default SSA pass itself. The tests read that shared record afterwards and
// assert `called` first, because zero counts could otherwise just mean that the callback was not
// reached.
struct Seen {
  bool called = false;
  std::map<uint32_t, int> ops;  // IR opcode -> count, over every block
  int exitPreds = 0;
  bool entryOnlyFeedsFirst = false;
  std::vector<uint32_t> semantics;  // words of the exports in the exit block
};
Seen g_seen;

// Counts first and calls the default buildSSA last, so the tallies describe the IR before SSA
// construction changes it, and the compile still gets the pass this callback stands in for.
void Record(CFG* cfg) {
  g_seen.called = true;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    // The walk starts after entryInst and stops at exitInst, so the two instructions that bracket
    // each block are not counted.
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      auto* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      ++g_seen.ops[i->opInfo->opcode];
    }
  }
  g_seen.exitPreds = static_cast<int>(cfg->exitBlock->predecessors->Count());
  DefaultCompilePasses().buildSSA(cfg);
}

constexpr uint32_t OpTok(uint32_t op, uint32_t control = 0) { return op | (control << 16); }
constexpr uint32_t Reg(uint32_t type, uint32_t n) { return (type << 16) | n; }
constexpr uint32_t kMod = 1u << 23;
constexpr uint32_t Modes(uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return x | y << 2 | z << 4 | w << 6; }

uint32_t Compile(uint32_t shaderType, const std::vector<uint32_t>& body) {
  g_seen = {};
  return vxtest::CompileILBody(shaderType, body, &Record);
}

TEST(TranslateCompileTest, VertexStreamOfDotProducts) {
  const uint32_t r0 = Reg(IL_REGTYPE_TEMP, 0), v0 = Reg(IL_REGTYPE_VERTEX, 0);
  std::vector<uint32_t> s = {
      OpTok(IL_OP_DCLV, 0), v0,
      OpTok(IL_OP_DCLVOUT, 0), Reg(IL_REGTYPE_VOUTPUT, 0),
      OpTok(IL_OP_DCLVOUT, 5), Reg(IL_REGTYPE_VOUTPUT, 1),
      OpTok(IL_OP_DEF), Reg(IL_REGTYPE_CONST_FLOAT, 4), 0x3F800000u, 0x40000000u, 0x40400000u, 0x40800000u,
  };
  for (uint32_t c = 0; c < 4; ++c) {
    // One mode field per row is 1, so the four DP4s write x, y, z and w of r0 in turn; for c = 1
    // the word is 1 << 2 = 4.
    const uint32_t modes[4] = {Modes(1, 0, 0, 0), Modes(0, 1, 0, 0), Modes(0, 0, 1, 0), Modes(0, 0, 0, 1)};
    s.insert(s.end(), {OpTok(IL_OP_DP4), r0 | kMod, modes[c], v0, Reg(IL_REGTYPE_CONST_FLOAT, c)});
  }
  s.insert(s.end(), {OpTok(IL_OP_MAD), Reg(IL_REGTYPE_TEMP, 1), r0, Reg(IL_REGTYPE_CONST_FLOAT, 4), v0,
                     OpTok(IL_OP_MOV), Reg(IL_REGTYPE_VOUTPUT, 0), Reg(IL_REGTYPE_TEMP, 1),
                     OpTok(IL_OP_MOV), Reg(IL_REGTYPE_VOUTPUT, 1), v0});
  EXPECT_EQ(Compile(IL_SHADER_VERTEX, s), 0u);
  ASSERT_TRUE(g_seen.called);
  // The four DP4s, the MAD and the last MOV all read v0, yet its one declaration must give a
  // single fetch.
  EXPECT_EQ(g_seen.ops[OpTables::IrFetchVertex], 1);
  EXPECT_EQ(g_seen.ops[OpTables::IrDot4], 4);
  EXPECT_EQ(g_seen.ops[OpTables::IrMulAddFloat], 1);
  EXPECT_EQ(g_seen.exitPreds, 1);
}

TEST(TranslateCompileTest, PixelStreamIntoColour) {
  const uint32_t r0 = Reg(IL_REGTYPE_TEMP, 0);
  std::vector<uint32_t> s = {
      OpTok(IL_OP_DCLPI, 0xFF), Reg(IL_REGTYPE_INTERP, 0),
      OpTok(IL_OP_DEF), Reg(IL_REGTYPE_CONST_FLOAT, 0), 0x3F000000u, 0x3F000000u, 0x3F000000u, 0x3F800000u,
      OpTok(IL_OP_MUL), r0, Reg(IL_REGTYPE_INTERP, 0), Reg(IL_REGTYPE_CONST_FLOAT, 0),
      OpTok(IL_OP_ADD), Reg(IL_REGTYPE_PCOLOR, 0), r0, Reg(IL_REGTYPE_CONST_FLOAT, 0),
  };
  EXPECT_EQ(Compile(IL_SHADER_PIXEL, s), 0u);
  ASSERT_TRUE(g_seen.called);
  // An opcode that did not occur reads as 0 through the map's operator[], so a missing instruction
  // fails the comparison.
  EXPECT_EQ(g_seen.ops[OpTables::IrMulFloat], 1);
  EXPECT_EQ(g_seen.ops[OpTables::IrAddFloat], 1);
  EXPECT_EQ(g_seen.exitPreds, 1);
}

}  // namespace
