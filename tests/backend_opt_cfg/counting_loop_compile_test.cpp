// Control-flow optimisation in a whole default compile on Zentho. The IL
// loop the translator writes for `for (float i = 0.0; i < n; i += 1.0) p += v;`
// (a LOOP on the constant 65535, 0, 1, 0 whose body starts with the test, the
// work and the increment on the then side, the break on the else side)
// reaches machine code: with a literal bound and a small body no loop is left
// once the rewrite phase has converted and unrolled it, while a body too big
// to unroll keeps the loop with its exit test. An if whose sides compute
// nothing anybody reads is gone before packing. A target whose rewrite hook
// flattens ifs gets a diamond replaced by selects.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/zentho.h"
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

const uint32_t v0 = Reg(IL_REGTYPE_INTERP, 0), v1 = Reg(IL_REGTYPE_INTERP, 1);
const uint32_t r0 = Reg(IL_REGTYPE_TEMP, 0), r1 = Reg(IL_REGTYPE_TEMP, 1), r2 = Reg(IL_REGTYPE_TEMP, 2);
const uint32_t c0 = Reg(IL_REGTYPE_CONST_FLOAT, 0), c1 = Reg(IL_REGTYPE_CONST_FLOAT, 1);
const uint32_t c2 = Reg(IL_REGTYPE_CONST_FLOAT, 2);
const uint32_t i0 = Reg(IL_REGTYPE_CONST_INT, 0);

struct Shape {
  int loops = 0;
  int ifs = 0;
  int breaks = 0;
};
struct Seen {
  bool reached = false;
  int selects = 0;  // IrCndGEFloat after the rewrite phase
  Shape afterRewrite;  // what the rewrite phase left
  Shape atPacking;  // after the packing step
};
Seen g_seen;

Shape ShapeOf(CFG* cfg) {
  Shape s;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    auto* b = static_cast<Block*>(n);
    s.loops += b->IsLoopHeader();
    s.ifs += b->IsIfHeader();
    s.breaks += b->IsBreak();
  }
  return s;
}

// Records the graph the rewrite phase left, then removes empty graphs as the
// default sequence does.
void RecordAfterRewrite(CFG* cfg) {
  g_seen.reached = true;
  g_seen.afterRewrite = ShapeOf(cfg);
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    auto* b = static_cast<Block*>(n);
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      auto* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      g_seen.selects += i->opInfo->opcode == static_cast<uint32_t>(OpTables::Op::IrCndGEFloat);
    }
  }
  DefaultCompilePasses().removeEmptyGraphs(cfg);
}
// Import and export placement follows the packing step (which Zentho's
// defaults leave off).
void RecordAtPacking(CFG* cfg) {
  g_seen.atPacking = ShapeOf(cfg);
  DefaultCompilePasses().markImportsAndExports(cfg);
}

// Zentho whose rewrite hook flattens every if it accepts: diamonds whose
// sides hold no kill, export or memory write.
class FlatteningZentho : public Zentho {
 public:
  explicit FlatteningZentho(Compiler* c) : Zentho(false, c) {
    InitExpansionTables();
    InitOpTable(c);
  }
  void FlattenIfsWithCmov(CFG* cfg) override {
    ++hookCalls;
    cfg->FlattenIfsWithCmov();
  }
  bool DoFlattenIf(IfHeader* h, Compiler*) override {
    ++asked;
    return h->DiamondShape() && h->footer->NumPredecessors() == 2 && !h->HasWriteToMemory() &&
           !h->thenBlock->HasKill() && !h->elseBlock->HasKill();
  }
  int hookCalls = 0;
  int asked = 0;
};
int g_hookCalls = 0;
int g_asked = 0;

uint32_t CompilePixelIL(const std::vector<uint32_t>& body, bool flattening = false) {
  vxtest::FakeClient fake;
  _SC_SC2CLIENT_INTERFACE client = vxtest::ClientOf(fake, SC_TARGET_ZENTHO);
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* handle = SCCreate(&client, &caps);
  if (handle == nullptr) return ~0u;
  Compiler* c = handle->compiler;
  alignas(FlatteningZentho) unsigned char storage[sizeof(FlatteningZentho)];
  FlatteningZentho* target = nullptr;
  HwLimits* original = c->targetChip->pixelTarget;
  if (flattening) {
    target = new (storage) FlatteningZentho(c);
    c->targetChip->pixelTarget = target;
    c->target = target;
  }
  CompilePasses passes = DefaultCompilePasses();
  passes.removeEmptyGraphs = &RecordAfterRewrite;
  passes.markImportsAndExports = &RecordAtPacking;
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
  if (target != nullptr) {
    g_hookCalls = target->hookCalls;
    g_asked = target->asked;
    c->ClientFree(target->opTable);
    target->opTable = nullptr;
    c->targetChip->pixelTarget = original;
    c->target = original;
    target->~FlatteningZentho();
  }
  SCDestroy(handle);
  EXPECT_EQ(fake.allocations(), fake.frees());
  return r;
}

// The counting loop; extraWork more instructions on the then side, each
// folding another interpolant into p, so that none of them can be merged
// with its neighbour.
uint32_t CompileCountingLoop(float bound, int extraWork = 0) {
  std::vector<uint32_t> body = {
      OpTok(IL_OP_DCLPI, 0xFF), v0,
      OpTok(IL_OP_DCLPI, 0xFF), v1,
      OpTok(IL_OP_DEF), c0, 0, 0, 0, 0,
      OpTok(IL_OP_DEF), c1, std::bit_cast<uint32_t>(bound), 0, 0, 0,
      OpTok(IL_OP_DEF), c2, 0x3F800000u, 0x3F800000u, 0x3F800000u, 0x3F800000u,
      OpTok(IL_OP_DEF), i0, 65535, 0, 1, 0,
      OpTok(IL_OP_MOV), r0 | kMod, kWriteX, c0,
      OpTok(IL_OP_MOV), r1, c0,
      OpTok(IL_OP_LOOP), i0,
      OpTok(IL_OP_IFC, IL_RELOP_LT), r0 | kMod, kSelX, c1 | kMod, kSelX,
      OpTok(IL_OP_ADD), r1, r1, v0,
  };
  for (int k = 0; k < extraWork; ++k) {
    const uint32_t ops[4] = {IL_OP_MUL, IL_OP_ADD, IL_OP_MAX, IL_OP_MIN};
    const uint32_t in[4] = {v1, v0, v1, v0};
    body.insert(body.end(), {OpTok(ops[k % 4]), r1, r1, in[k % 4]});
  }
  body.insert(body.end(), {
      OpTok(IL_OP_ADD), r0 | kMod, kWriteX, r0, c2,
      OpTok(IL_OP_ELSE),
      OpTok(IL_OP_BREAK),
      OpTok(IL_OP_ENDIF),
      OpTok(IL_OP_ENDLOOP),
      OpTok(IL_OP_MOV), Reg(IL_REGTYPE_PCOLOR, 0), r1,
  });
  return CompilePixelIL(body);
}

TEST(CountingLoopCompile, LiteralBoundLeavesNoLoop) {
  EXPECT_EQ(CompileCountingLoop(4.0f), 0u);
  ASSERT_TRUE(g_seen.reached);
  EXPECT_EQ(g_seen.afterRewrite.loops, 0);
}

// 300 more instructions in the body: above the size limits of unrolling in
// SSA form, so the unroll test of the conversion refuses the loop. It stays a
// loop and keeps its exit test, an if whose else side breaks.
TEST(CountingLoopCompile, BodyTooBigToUnrollKeepsItsExitTest) {
  EXPECT_EQ(CompileCountingLoop(4.0f, 300), 0u);
  ASSERT_TRUE(g_seen.reached);
  EXPECT_EQ(g_seen.afterRewrite.loops, 1);
  EXPECT_GE(g_seen.afterRewrite.ifs, 1);
  EXPECT_EQ(g_seen.afterRewrite.breaks, 1);
  EXPECT_EQ(g_seen.atPacking.loops, 1);
  EXPECT_EQ(g_seen.atPacking.breaks, 1);
}

// A dynamic if on v0.x < 1.0 with dest = v0 * v0 on its then side and
// dest = v0 + 1.0 on its else side; the colour output takes out.
std::vector<uint32_t> DiamondIL(uint32_t dest, uint32_t out) {
  return {
      OpTok(IL_OP_DCLPI, 0xFF), v0,
      OpTok(IL_OP_DEF), c2, 0x3F800000u, 0x3F800000u, 0x3F800000u, 0x3F800000u,
      OpTok(IL_OP_IFC, IL_RELOP_LT), v0 | kMod, kSelX, c2 | kMod, kSelX,
      OpTok(IL_OP_MUL), dest, v0, v0,
      OpTok(IL_OP_ELSE),
      OpTok(IL_OP_ADD), dest, v0, c2,
      OpTok(IL_OP_ENDIF),
      OpTok(IL_OP_MOV), Reg(IL_REGTYPE_PCOLOR, 0), out,
  };
}

// The two sides write r2, which nothing reads: the if outlives the rewrite
// phase with empty sides and is removed before packing.
TEST(CountingLoopCompile, IfWithEmptiedSidesIsGoneBeforePacking) {
  const std::vector<uint32_t> body = DiamondIL(r2, v0);
  EXPECT_EQ(CompilePixelIL(body), 0u);
  ASSERT_TRUE(g_seen.reached);
  EXPECT_EQ(g_seen.afterRewrite.ifs, 1);
  EXPECT_EQ(g_seen.atPacking.ifs, 0);
  EXPECT_EQ(g_seen.atPacking.loops, 0);
}

// The diamond writing r1 to the colour output: with the flattening hook the
// if is gone once the rewrite phase ends and the footer's phi is a select.
TEST(FlatteningCompile, RewriteHookReplacesADiamondBySelects) {
  const std::vector<uint32_t> body = DiamondIL(r1, r1);
  // Without the hook the if stays.
  EXPECT_EQ(CompilePixelIL(body), 0u);
  ASSERT_TRUE(g_seen.reached);
  EXPECT_EQ(g_seen.afterRewrite.ifs, 1);

  g_hookCalls = g_asked = 0;
  EXPECT_EQ(CompilePixelIL(body, true), 0u);
  ASSERT_TRUE(g_seen.reached);
  EXPECT_EQ(g_hookCalls, 1);
  EXPECT_GE(g_asked, 1);
  EXPECT_EQ(g_seen.afterRewrite.ifs, 0);
  EXPECT_GE(g_seen.selects, 1);
}

}  // namespace
}  // namespace cfgopt
