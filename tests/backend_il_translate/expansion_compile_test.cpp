// Streams whose statements the expansion programs translate, through
// SCCompileShader on Zentho: what SSA construction receives.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "backend/il/il_inst_fields.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/opcode_setup.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "support/fake_client.h"
#include "support/il_stream_compile.h"

namespace {

using OpTables::Op;

struct Graph {
  bool called = false;
  std::vector<IRInst*> insts;  // every block's, in block order (valid while recording)
  std::map<uint32_t, int> ops;
  // Copies of what the tests read after the compile.
  std::vector<int32_t> dotDsts;
  std::vector<uint32_t> dotMasks;
  int32_t finalMoveSrc = 0x7FFFFFFF;
  bool fetchSeen = false;
  int32_t fetchResource = -1;
  uint32_t fetchSampler = 99;
  uint16_t fetchCentre = 9;
  int ifHeaders = 0, ifFooters = 0, loopHeaders = 0, breaks = 0;
  int ifSuccessors = 0;
  // The graph's edges by block id, and the structure fields read below.
  std::map<uint32_t, std::vector<uint32_t>> succs;
  struct If {
    uint32_t header, thenBlock, elseBlock, footer;
  };
  std::vector<If> ifs;  // in block order
  struct Loop {
    uint32_t header, loopFooter, postLoop;
  };
  std::vector<Loop> loops;
  std::vector<uint32_t> breakIds;
  std::vector<uint32_t> order;  // block ids in list order
};
Graph g;

void Record(CFG* cfg) {
  g.called = true;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    g.order.push_back(b->id);
    for (uint32_t k = 0; k < b->NumSuccessors(); ++k) g.succs[b->id].push_back(b->GetSuccessor(static_cast<int>(k))->id);
    if (b->IsIfHeader()) {
      ++g.ifHeaders;
      g.ifSuccessors = static_cast<int>(b->successors->Count());
      auto* h = static_cast<IfHeader*>(b);
      g.ifs.push_back({h->id, h->thenBlock->id, h->elseBlock != nullptr ? h->elseBlock->id : ~0u, h->footer->id});
    }
    if (b->IsLoopHeader()) {
      auto* l = static_cast<LoopHeader*>(b);
      g.loops.push_back({l->id, l->loopFooter->id, l->postLoopFooter->id});
    }
    if (b->IsBreak()) g.breakIds.push_back(b->id);
    g.ifFooters += b->IsIfFooter() ? 1 : 0;
    g.loopHeaders += b->IsLoopHeader() ? 1 : 0;
    g.breaks += b->IsBreak() ? 1 : 0;
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      auto* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      const Op op = static_cast<Op>(i->opInfo->opcode);
      ++g.ops[op];
      if (op == Op::IrDot4) {
        g.dotDsts.push_back(i->operands[0].regNum);
        g.dotMasks.push_back(i->operands[0].swizzle.Value());
      }
      if (op == Op::IrMovFloat && !g.dotDsts.empty() && i->operands[1].regNum == g.dotDsts[0]) {
        g.finalMoveSrc = i->operands[1].regNum;
      }
      if (op == Op::IrFetchTextureMap) {
        g.fetchSeen = true;
        g.fetchResource = FetchResource(i);
        g.fetchSampler = GetFetchRecord(i)->sampler;
        g.fetchCentre = GetFetchRecord(i)->centreSampling;
      }
    }
  }
  DefaultCompilePasses().buildSSA(cfg);
}

constexpr uint32_t OpTok(uint32_t op, uint32_t control = 0) { return op | (control << 16); }
constexpr uint32_t Reg(uint32_t type, uint32_t n) { return (type << 16) | n; }

uint32_t Compile(uint32_t shaderType, const std::vector<uint32_t>& body) {
  g = {};
  return vxtest::CompileILBody(shaderType, body, &Record);
}

TEST(ExpansionCompileTest, VertexMatrixProductIsFourDotProductsAndAMove) {
  const uint32_t v0 = Reg(IL_REGTYPE_VERTEX, 0);
  const std::vector<uint32_t> s = {
      OpTok(IL_OP_DCLV, 0), v0,
      OpTok(IL_OP_DCLVOUT, 0), Reg(IL_REGTYPE_VOUTPUT, 0),
      // MMUL shape 0 (4x4): r0 = v0 times the matrix in c0-c3.
      OpTok(IL_OP_MMUL, 0), Reg(IL_REGTYPE_TEMP, 0), v0, Reg(IL_REGTYPE_CONST_FLOAT, 0),
      OpTok(IL_OP_MOV), Reg(IL_REGTYPE_VOUTPUT, 0), Reg(IL_REGTYPE_TEMP, 0),
  };
  EXPECT_EQ(Compile(IL_SHADER_VERTEX, s), 0u);
  ASSERT_TRUE(g.called);
  EXPECT_EQ(g.ops[Op::IrDot4], 4);
  ASSERT_EQ(g.dotDsts.size(), 4u);
  // One temporary, one channel each, x to w; then the move out of it.
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(g.dotDsts[k], g.dotDsts[0]);
    uint32_t mask = 0x01010101u & ~(0xFFu << (8 * k));
    EXPECT_EQ(g.dotMasks[k], mask) << k;
  }
  EXPECT_EQ(g.finalMoveSrc, g.dotDsts[0]);
}

TEST(ExpansionCompileTest, PixelTextureReadIfAndLoop) {
  const uint32_t v0 = Reg(IL_REGTYPE_INTERP, 0);
  const uint32_t r0 = Reg(IL_REGTYPE_TEMP, 0), r1 = Reg(IL_REGTYPE_TEMP, 1);
  const uint32_t c0 = Reg(IL_REGTYPE_CONST_FLOAT, 0);
  const std::vector<uint32_t> s = {
      OpTok(IL_OP_DCLPI, 0xFF), v0,
      // Stage 0: a 2d texture, normalised coordinates.
      OpTok(IL_OP_DCLPT, 0 | 2u << 8 | 1u << 11),
      OpTok(IL_OP_DEF), c0, 0x3F000000u, 0x3F000000u, 0x3F000000u, 0x3F800000u,
      OpTok(IL_OP_TEXLD, 0), r0, v0,
      // if (v0 > c0) r1 = r0 else r1 = c0
      OpTok(IL_OP_IFC, 3), v0, c0,
      OpTok(IL_OP_MOV), r1, r0,
      OpTok(IL_OP_ELSE),
      OpTok(IL_OP_MOV), r1, c0,
      OpTok(IL_OP_ENDIF),
      // loop i0 { r1 = r1 * c0; breakc (r1 < c0) }
      OpTok(IL_OP_LOOP), Reg(IL_REGTYPE_CONST_INT, 0),
      OpTok(IL_OP_MUL), r1, r1, c0,
      OpTok(IL_OP_BREAKC, 5), r1, c0,
      OpTok(IL_OP_ENDLOOP),
      OpTok(IL_OP_MOV), Reg(IL_REGTYPE_PCOLOR, 0), r1,
  };
  EXPECT_EQ(Compile(IL_SHADER_PIXEL, s), 0u);
  ASSERT_TRUE(g.called);
  EXPECT_TRUE(g.fetchSeen);
  EXPECT_EQ(g.fetchResource, 0);
  EXPECT_EQ(g.fetchSampler, 0u);
  EXPECT_EQ(g.fetchCentre, 1);
  // The IFC's if and the BREAKC's if inside the loop.
  EXPECT_EQ(g.ifHeaders, 2);
  EXPECT_EQ(g.ifFooters, 2);
  EXPECT_EQ(g.loopHeaders, 1);
  EXPECT_EQ(g.breaks, 1);
  EXPECT_EQ(g.ifSuccessors, 2);

  // The edges. The IFC's if: header to then and else, both parts to the
  // footer, the footer to the next block, which then enters the loop.
  ASSERT_EQ(g.ifs.size(), 2u);
  ASSERT_EQ(g.loops.size(), 1u);
  ASSERT_EQ(g.breakIds.size(), 1u);
  using Ids = std::vector<uint32_t>;
  const auto& ifc = g.ifs[0];
  EXPECT_EQ(g.succs[ifc.header], (Ids{ifc.thenBlock, ifc.elseBlock}));
  EXPECT_EQ(g.succs[ifc.thenBlock], (Ids{ifc.footer}));
  EXPECT_EQ(g.succs[ifc.elseBlock], (Ids{ifc.footer}));
  ASSERT_EQ(g.succs[ifc.footer].size(), 1u);
  const uint32_t afterIf = g.succs[ifc.footer][0];
  const auto& loop = g.loops[0];
  EXPECT_EQ(g.succs[afterIf], (Ids{loop.header}));
  // The loop: header to its body and to the exit block, the exit block to
  // the post-loop block, which leads on; the body's end to the loop footer,
  // which goes back to the header.
  const Ids& header = g.succs[loop.header];
  ASSERT_EQ(header.size(), 2u);
  const uint32_t body = header[0];
  const uint32_t exitBlock = header[1];
  EXPECT_EQ(g.succs[exitBlock], (Ids{loop.postLoop}));
  EXPECT_EQ(g.succs[loop.postLoop].size(), 1u);
  EXPECT_EQ(g.succs[loop.loopFooter], (Ids{loop.header}));
  // The BREAKC's if inside the body: its then part is the break, which
  // leaves for the post-loop block; its empty else part reaches the footer,
  // and the footer's next block ends the body.
  const auto& brk = g.ifs[1];
  EXPECT_EQ(g.succs[body], (Ids{brk.header}));
  EXPECT_EQ(g.succs[brk.header], (Ids{brk.thenBlock, brk.elseBlock}));
  EXPECT_EQ(g.succs[brk.thenBlock], (Ids{g.breakIds[0]}));
  EXPECT_EQ(g.succs[g.breakIds[0]], (Ids{loop.postLoop}));
  EXPECT_EQ(g.succs[brk.elseBlock], (Ids{brk.footer}));
  ASSERT_EQ(g.succs[brk.footer].size(), 1u);
  EXPECT_EQ(g.succs[g.succs[brk.footer][0]], (Ids{loop.loopFooter}));
}

}  // namespace
