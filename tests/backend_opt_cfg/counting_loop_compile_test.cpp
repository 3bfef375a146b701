// A counting loop in a whole default compile on Zentho: the IL loop the
// translator writes for `for (float i = 0.0; i < n; i += 1.0) p += v;` (a
// LOOP on the constant 65535, 0, 1, 0 whose body starts with the test, the
// work and the increment on the then side, the break on the else side)
// reaches machine code, and with a literal bound no loop is left once the
// rewrite phase has converted and unrolled it.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compile_passes.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "support/fake_client.h"

namespace cfgopt {
namespace {

constexpr uint32_t OpTok(uint32_t op, uint32_t control = 0) { return op | (control << 16); }
constexpr uint32_t Reg(uint32_t type, uint32_t n) { return (type << 16) | (n & 0xFFFFu); }
constexpr uint32_t kMod = 1u << 23;
constexpr uint32_t kWriteX = 1;  // write x only
constexpr uint32_t kSelX = 0;    // .xxxx

struct Seen {
  bool reached = false;
  int loops = 0;
};
Seen g_seen;

// Records the loops the rewrite phase left, then removes empty graphs as the
// default sequence does.
void RecordLoops(CFG* cfg) {
  g_seen.reached = true;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next())
    g_seen.loops += static_cast<Block*>(n)->IsLoopHeader();
  DefaultCompilePasses().removeEmptyGraphs(cfg);
}

uint32_t CompileCountingLoop(float bound) {
  const uint32_t v0 = Reg(IL_REGTYPE_INTERP, 0);
  const uint32_t r0 = Reg(IL_REGTYPE_TEMP, 0), r1 = Reg(IL_REGTYPE_TEMP, 1);
  const uint32_t c0 = Reg(IL_REGTYPE_CONST_FLOAT, 0), c1 = Reg(IL_REGTYPE_CONST_FLOAT, 1);
  const uint32_t c2 = Reg(IL_REGTYPE_CONST_FLOAT, 2);
  const uint32_t i0 = Reg(IL_REGTYPE_CONST_INT, 0);
  const std::vector<uint32_t> body = {
      OpTok(IL_OP_DCLPI, 0xFF), v0,
      OpTok(IL_OP_DEF), c0, 0, 0, 0, 0,
      OpTok(IL_OP_DEF), c1, std::bit_cast<uint32_t>(bound), 0, 0, 0,
      OpTok(IL_OP_DEF), c2, 0x3F800000u, 0x3F800000u, 0x3F800000u, 0x3F800000u,
      OpTok(IL_OP_DEF), i0, 65535, 0, 1, 0,
      OpTok(IL_OP_MOV), r0 | kMod, kWriteX, c0,
      OpTok(IL_OP_MOV), r1, c0,
      OpTok(IL_OP_LOOP), i0,
      OpTok(IL_OP_IFC, IL_RELOP_LT), r0 | kMod, kSelX, c1 | kMod, kSelX,
      OpTok(IL_OP_ADD), r1, r1, v0,
      OpTok(IL_OP_ADD), r0 | kMod, kWriteX, r0, c2,
      OpTok(IL_OP_ELSE),
      OpTok(IL_OP_BREAK),
      OpTok(IL_OP_ENDIF),
      OpTok(IL_OP_ENDLOOP),
      OpTok(IL_OP_MOV), Reg(IL_REGTYPE_PCOLOR, 0), r1,
  };
  vxtest::FakeClient fake;
  _SC_SC2CLIENT_INTERFACE client = vxtest::ClientOf(fake, SC_TARGET_ZENTHO);
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* handle = SCCreate(&client, &caps);
  if (handle == nullptr) return ~0u;
  CompilePasses passes = DefaultCompilePasses();
  passes.removeEmptyGraphs = &RecordLoops;
  SetCompilePasses(&passes);
  std::vector<uint32_t> il = {1, IL_SHADER_PIXEL << 16 | 0x200};
  il.insert(il.end(), body.begin(), body.end());
  il.push_back(IL_OP_END);
  _SC_SRCSHADER src = {};
  src.ilStream = il.data();
  src.ilSize = static_cast<uint32_t>(il.size());
  for (uint32_t& w : src.iConstantsAvailable) w = ~0u;
  auto ps = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  g_seen = {};
  const uint32_t r = SCCompileShader(handle, &src, &ps->common);
  SetCompilePasses(nullptr);
  SCDestroy(handle);
  EXPECT_EQ(fake.allocations(), fake.frees());
  return r;
}

TEST(CountingLoopCompile, LiteralBoundLeavesNoLoop) {
  EXPECT_EQ(CompileCountingLoop(4.0f), 0u);
  ASSERT_TRUE(g_seen.reached);
  EXPECT_EQ(g_seen.loops, 0);
}

}  // namespace
}  // namespace cfgopt
