// Appending instructions to a hand-built block graph the way the IL
// translation does (through BUAndDAppendValidate), for whole-compile tests
// whose pass table builds a fixed graph.
#pragma once

#include <initializer_list>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_info.h"

namespace vxtest {

// op writing dst from srcs (operands 1, 2, ...), appended to b.
inline IRInst* Emit(CFG* cfg, Block* b, OpTables::Op op, VRegInfo* dst, std::initializer_list<VRegInfo*> srcs) {
  IRInst* i = new (cfg->compiler->arenas[Compiler::kIRArena]) IRInst(op, cfg->compiler);
  int k = 1;
  for (VRegInfo* s : srcs) i->SetOperandWithVReg(k++, s);
  i->SetOperandWithVReg(0, dst);
  cfg->BUAndDAppendValidate(i, b);
  return i;
}

// A float move of the literal (x, y, z, w) into dst, appended to b.
inline IRInst* Literal(CFG* cfg, Block* b, VRegInfo* dst, float x, float y, float z, float w) {
  IRInst* i = new (cfg->compiler->arenas[Compiler::kIRArena]) IRInst(OpTables::IrMovFloat, cfg->compiler);
  i->SetConstArg(cfg, 1, x, y, z, w);
  i->SetOperandWithVReg(0, dst);
  cfg->BUAndDAppendValidate(i, b);
  return i;
}

inline IRInst* Literal(CFG* cfg, Block* b, VRegInfo* dst, float v) { return Literal(cfg, b, dst, v, v, v, v); }

// An if with both sides between the entry and the exit block:
// entry -> header -> {then, else} -> footer -> exit.
struct IfDiamond {
  IfHeader* header;
  Block* thenBlock;
  Block* elseBlock;
  IfFooter* footer;
};
inline IfDiamond AddIfDiamond(CFG* cfg) {
  Compiler* c = cfg->compiler;
  Arena* ir = c->arenas[Compiler::kIRArena];
  auto* h = new (ir) IfHeader(c, false);
  Block* t = new (ir) Block(c);
  Block* e = new (ir) Block(c);
  auto* f = new (ir) IfFooter(c);
  for (Block* b : {static_cast<Block*>(h), t, e, static_cast<Block*>(f)}) cfg->InsertBefore(*cfg->exitBlock, *b);
  h->thenBlock = t;
  h->elseBlock = e;
  h->footer = f;
  f->header = h;
  Block::MakePredAndSuccEdge(cfg->entryBlock, h);
  Block::MakePredAndSuccEdge(h, t);
  Block::MakePredAndSuccEdge(h, e);
  Block::MakePredAndSuccEdge(t, f);
  Block::MakePredAndSuccEdge(e, f);
  Block::MakePredAndSuccEdge(f, cfg->exitBlock);
  return {h, t, e, f};
}

}  // namespace vxtest
