// The operand simplifications and algebraic rules in a whole compile through
// the IL-level interface on Zentho: the IL translation is replaced by a fixed
// graph, SSA construction (with value numbering) is the real one, and
// recording entries look at the instructions afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/cfg_pass_hooks.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "il_opcodes.h"
#include "backend/ir/inst_toolbox.h"
#include "tests/support/cfg_builder.h"
#include "tests/support/graph_emit.h"
#include "tests/support/pass_table_compile.h"

namespace {

namespace O = OpTables;

IRInst* AsInst(DListLink* l) { return static_cast<IRInst*>(static_cast<DListNode*>(l)); }
bool Is(const IRInst* i, O::Op op) { return i->opInfo->opcode == static_cast<uint32_t>(op); }
// The destination operand of what operand k reads: after SSA construction an
// operand reads its definition.
const IRInst::Operand* ReadOf(IRInst* i, int k) {
  IRInst* d = i->GetParm(k);
  return d != nullptr ? &d->operands[0] : i->GetOperand(k);
}

Block* Body(CFG* cfg) {
  Block* b = new (cfg->compiler->arenas[Compiler::kIRArena]) Block(cfg->compiler);
  cfg->InsertBefore(*cfg->exitBlock, *b);
  Block::MakePredAndSuccEdge(cfg->entryBlock, b);
  Block::MakePredAndSuccEdge(b, cfg->exitBlock);
  return b;
}

// op(dst, src, literal) whose operand 2 reads one literal value in every
// channel (the literal holds other values in its other channels).
IRInst* WithLiteral(CFG* cfg, Block* b, O::Op op, VRegInfo* dst, std::initializer_list<VRegInfo*> before, float value,
                    VRegInfo* after = nullptr) {
  IRInst* i = new (cfg->compiler->arenas[Compiler::kIRArena]) IRInst(op, cfg->compiler);
  int k = 1;
  for (VRegInfo* s : before) i->SetOperandWithVReg(k++, s);
  const int lit = k;
  i->SetConstArg(cfg, lit, value, value + 5.0f, value + 6.0f, value + 7.0f);
  const int x = i->GetOperand(lit)->swizzle[0];
  i->GetOperand(lit)->swizzle = SwizzleOrMaskInfo(x, x, x, x);
  if (after != nullptr) i->SetOperandWithVReg(lit + 1, after);
  i->SetOperandWithVReg(0, dst);
  cfg->BUAndDAppendValidate(i, b);
  return i;
}

struct Seen {
  IRInst* add = nullptr;
  IRInst* mul = nullptr;
  IRInst* mad = nullptr;
  IRInst* indexed = nullptr;
  VRegInfo* v[4] = {};
  bool numbered = false;
  // After numbering.
  uint32_t addOp = 0, mulOp = 0, madOp = 0;
  VRegInfo* addReads = nullptr;
  VRegInfo* mulReads = nullptr;
  bool mulNegated = false;
  VRegInfo* madReads = nullptr;
  uint32_t indexedType = 0;
  int indexedNumber = -1;
  // Pixel shader, at import and export marking.
  bool marked = false;
  SwizzleOrMaskInfo exportMask;
  bool sourceIsZeroLiteral = false;
  // The decided if and the division by 7.
  IRInst* elseInst = nullptr;
  IRInst* thenInst = nullptr;
  bool elseAlive = true, thenAlive = false;
  int ifHeaders = -1;
  std::vector<uint32_t> divisionOps;
  std::vector<uint32_t> divisionLiterals;
};
Seen g_seen;
bool g_controlFlow = false;

void VertexGraph(CFG* cfg, ILInstIterator&) {
  VRegTable* regs = cfg->vregTable;
  Block* b = Body(cfg);
  for (int n = 0; n < 4; ++n) g_seen.v[n] = regs->FindOrCreate(O::kRegV, n, 0);
  // r0 = v0 + 0.0, r1 = v1 * -1, r2 = v2 * 0 + v3.
  g_seen.add = WithLiteral(cfg, b, O::IrAddFloat, regs->FindOrCreate(O::kRegINTEX, 0, 0), {g_seen.v[0]}, 0.0f);
  g_seen.mul = WithLiteral(cfg, b, O::IrMulFloat, regs->FindOrCreate(O::kRegINTEX, 1, 0), {g_seen.v[1]}, -1.0f);
  g_seen.mad =
      WithLiteral(cfg, b, O::IrMulAddFloat, regs->FindOrCreate(O::kRegINTEX, 2, 0), {g_seen.v[2]}, 0.0f, g_seen.v[3]);
  // a0 = 2.0; position = c[a0.x].
  VRegInfo* address = regs->FindOrCreate(O::kRegSA, 0, 0);
  vxtest::Literal(cfg, b, address, 2.0f);
  VRegInfo* set = regs->FindOrCreate(O::kRegCBI, 1, 0);
  IRInst* p = new (cfg->compiler->arenas[Compiler::kIRArena]) IRInst(O::IrProjection, cfg->compiler);
  p->SetOperandWithVReg(1, address);
  p->GetOperand(1)->swizzle = ScalarSwizzle[0];
  p->SetOperandWithVReg(2, regs->FindOrCreate(O::kRegC, 0, 0));
  p->numInputs = 2;
  p->SetOperandWithVReg(0, set);
  cfg->BUAndDAppendValidate(p, b);
  g_seen.indexed = vxtest::Emit(cfg, b, O::IrMovFloat, regs->FindOrCreate(O::kRegEP, 0, 0), {set});
}

void AfterNumbering(CFG* cfg) {
  DefaultCompilePasses().buildSSA(cfg);
  g_seen.numbered = true;
  IRInst* add = g_seen.add;
  if (add == nullptr) return;
  g_seen.addOp = add->opInfo->opcode;
  g_seen.addReads = ReadOf(add, 1)->reg;
  g_seen.mulOp = g_seen.mul->opInfo->opcode;
  g_seen.mulReads = ReadOf(g_seen.mul, 1)->reg;
  g_seen.mulNegated = (g_seen.mul->GetOperand(1)->flags & kOperandNegate) != 0;
  g_seen.madOp = g_seen.mad->opInfo->opcode;
  g_seen.madReads = ReadOf(g_seen.mad, 1)->reg;
  const IRInst::Operand* read = ReadOf(g_seen.indexed, 1);
  g_seen.indexedType = read->regType;
  g_seen.indexedNumber = read->reg != nullptr ? read->reg->number : -1;
}

// A pixel shader whose colour output is the known (0, 1, 1, 0).
void PixelGraph(CFG* cfg, ILInstIterator&) {
  VRegTable* regs = cfg->vregTable;
  Block* b = Body(cfg);
  VRegInfo* t = regs->FindOrCreate(O::kRegR, 1, 0);
  vxtest::Literal(cfg, b, t, 0.0f, 1.0f, 1.0f, 0.0f);
  vxtest::Emit(cfg, b, O::IrMovFloat, regs->FindOrCreate(O::kRegEC, 0, 0), {t});
}

void AtMarking(CFG* cfg) {
  g_seen.ifHeaders = 0;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    if (std::string(b->TypeName()) == "IF_HEADER") ++g_seen.ifHeaders;
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* e = AsInst(p);
      if ((e->flags & kInstAlive) == 0 || !Is(e, O::IrExportFloat)) continue;
      g_seen.marked = true;
      g_seen.exportMask = e->operands[0].swizzle;
      const IRInst::Operand* src = e->GetOperand(1);
      IRInst* lit = e->GetParm(1);
      // With every channel forced nothing reads the source any more (its
      // swizzle may be "any" by now): it is a literal that holds 0.0 (pooled
      // literals hold other values in other channels).
      g_seen.sourceIsZeroLiteral = false;
      if (lit == nullptr || !Is(lit, O::IrLoadConst) || (src->flags & kOperandNegate) != 0) continue;
      for (int c = 0; c < 4; ++c) {
        if ((DefinedChannels(lit) & (1u << c)) != 0 && GetKonst(lit, c).value == 0u) g_seen.sourceIsZeroLiteral = true;
      }
    }
  }
  DefaultCompilePasses().markImportsAndExports(cfg);
}

// A pixel shader: if (2.0 > 0) colour = 1 else colour = 2; the literal is
// known positive, so the else side goes.
void IfGraph(CFG* cfg, ILInstIterator&) {
  vxtest::CfgBuilder g(cfg);
  g.Start();
  VRegTable* regs = cfg->vregTable;
  g.Write(1, 2.0f);
  IRInst* cond = g.Test(1, O::RelOpGreater);
  g.If(cond);
  g_seen.thenInst = vxtest::Literal(cfg, g.current(), regs->FindOrCreate(O::kRegEC, 0, 0), 1.0f);
  g.Else();
  g_seen.elseInst = vxtest::Literal(cfg, g.current(), regs->FindOrCreate(O::kRegEC, 0, 0), 2.0f);
  g.EndIf();
  g.EndMain();
}

// A vertex shader writing v0 / 7 (unsigned) to an output.
void DivisionGraph(CFG* cfg, ILInstIterator&) {
  VRegTable* regs = cfg->vregTable;
  Block* b = Body(cfg);
  VRegInfo* v0 = regs->FindOrCreate(O::kRegV, 0, 0);
  IRInst* d = new (cfg->compiler->arenas[Compiler::kIRArena]) IRInst(O::IrDivUInt, cfg->compiler);
  d->SetOperandWithVReg(1, v0);
  d->SetConstArg(cfg, 2, 7, 7, 7, 7);
  d->SetOperandWithVReg(0, regs->FindOrCreate(O::kRegINTEX, 0, 0));
  d->operands[0].swizzle = SwizzleOrMaskInfo(0, 1, 1, 1);
  cfg->BUAndDAppendValidate(d, b);
  // A vertex shader writes its position.
  vxtest::Emit(cfg, b, O::IrMovFloat, regs->FindOrCreate(O::kRegEP, 0, 0), {regs->FindOrCreate(O::kRegV, 1, 0)});
}

void AtMarkingControlFlow(CFG* cfg) {
  if (g_seen.elseInst != nullptr) {
    g_seen.elseAlive = (g_seen.elseInst->flags & kInstAlive) != 0;
    g_seen.thenAlive = (g_seen.thenInst->flags & kInstAlive) != 0;
  }
  g_seen.ifHeaders = 0;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    if (std::string(b->TypeName()) == "IF_HEADER") ++g_seen.ifHeaders;
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* i = AsInst(p);
      if ((i->flags & kInstAlive) == 0) continue;
      const uint32_t op = i->opInfo->opcode;
      if (op != O::IrMulHiUInt && op != O::IrSubInt && op != O::IrLshrInt && op != O::IrAddInt) continue;
      g_seen.divisionOps.push_back(op);
      IRInst* lit = i->GetParm(2);
      g_seen.divisionLiterals.push_back(lit != nullptr && Is(lit, O::IrLoadConst)
                                            ? GetKonst(lit, i->GetOperand(2)->swizzle[0]).value
                                            : 0u);
    }
  }
  DefaultCompilePasses().markImportsAndExports(cfg);
}

uint32_t CompileWith(void (*graph)(CFG*, ILInstIterator&), uint32_t shaderType) {
  vxtest::FakeClient fake;
  CfgPassHooks cfgHooks = DefaultCfgPassHooks();
  cfgHooks.il2ir = graph;
  CompilePasses passes = DefaultCompilePasses();
  passes.buildSSA = &AfterNumbering;
  passes.markImportsAndExports = g_controlFlow ? &AtMarkingControlFlow : &AtMarking;
  g_seen = {};
  const vxtest::PassTableCompile run = vxtest::CompileEmptyShader(fake, shaderType, passes, &cfgHooks);
  EXPECT_TRUE(run.created);
  EXPECT_EQ(run.destroyed, 0u);
  return run.result;
}

TEST(FoldWiring, VertexIdentitiesAndAKnownIndexAreGoneAfterNumbering) {
  EXPECT_EQ(CompileWith(&VertexGraph, IL_SHADER_VERTEX), 0u);
  ASSERT_TRUE(g_seen.numbered);
  // v0 + 0.0: a move of v0.
  EXPECT_EQ(g_seen.addOp, static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(g_seen.addReads, g_seen.v[0]);
  // v1 * -1: a move of -v1.
  EXPECT_EQ(g_seen.mulOp, static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(g_seen.mulReads, g_seen.v[1]);
  EXPECT_TRUE(g_seen.mulNegated);
  // v2 * 0 + v3: a move of v3.
  EXPECT_EQ(g_seen.madOp, static_cast<uint32_t>(O::IrMovFloat));
  EXPECT_EQ(g_seen.madReads, g_seen.v[3]);
  // c[a0.x] with a0 = 2.0: C2.
  EXPECT_EQ(g_seen.indexedType, static_cast<uint32_t>(O::kRegC));
  EXPECT_EQ(g_seen.indexedNumber, 2);
}

TEST(FoldWiring, AConstantPixelExportIsMaskCodesAndALiteralZero) {
  EXPECT_EQ(CompileWith(&PixelGraph, IL_SHADER_PIXEL), 0u);
  ASSERT_TRUE(g_seen.marked);
  EXPECT_EQ(g_seen.exportMask, SwizzleOrMaskInfo(2, 3, 3, 2));
  EXPECT_TRUE(g_seen.sourceIsZeroLiteral);
}

TEST(FoldWiring, AnIfOnAKnownPositiveLosesItsElseSide) {
  g_controlFlow = true;
  EXPECT_EQ(CompileWith(&IfGraph, IL_SHADER_PIXEL), 0u);
  g_controlFlow = false;
  EXPECT_FALSE(g_seen.elseAlive);
  // The live side replaces the if: no if header is left.
  EXPECT_EQ(g_seen.ifHeaders, 0);
}

TEST(FoldWiring, AnUnsignedDivisionBySevenIsTheAddBackSequence) {
  // Zentho's code has no integer operations: what follows import and export
  // marking cannot place the sequence, so only the marking step is looked at.
  g_controlFlow = true;
  CompileWith(&DivisionGraph, IL_SHADER_VERTEX);
  g_controlFlow = false;
  // T1 = mulhi(x, 0x24924925); T2 = x - T1; T3 = T2 >> 1; T3 += T1; D = T3 >> 2.
  EXPECT_EQ(g_seen.divisionOps, (std::vector<uint32_t>{O::IrMulHiUInt, O::IrSubInt, O::IrLshrInt, O::IrAddInt,
                                                       O::IrLshrInt}));
  ASSERT_EQ(g_seen.divisionLiterals.size(), 5u);
  EXPECT_EQ(g_seen.divisionLiterals[0], 0x24924925u);
  EXPECT_EQ(g_seen.divisionLiterals[2], 1u);
  EXPECT_EQ(g_seen.divisionLiterals[4], 2u);
}

}  // namespace
