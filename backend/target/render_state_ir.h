// What the vertex and pixel render-state emulation share: building the
// ordinary IR they insert (instructions in the IR arena, operands by register
// or by (type, number), literal operands with their modifiers) and asking the
// numbered render-state questions of the target.
#pragma once

#include <cstdint>

#include "backend/il/il_operand_support.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"

namespace rsemu {

using ilop::kAllWritten;
using ilop::kIdentity;
using ilop::kNoneWritten;
using OpTables::Op;
using OpTables::RegType;

inline constexpr uint32_t kOpKindExport = 14;
inline constexpr uint32_t kOpKindGeometryExport = 18;

inline IRInst* AsInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }
inline bool IsAlive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
inline bool IsExport(const IRInst* i) {
  const uint32_t k = i->opInfo->opKind;
  return k == kOpKindExport || k == kOpKindGeometryExport;
}

// Writes the channels of a mask given as letters: "xy" writes x and y only.
constexpr SwizzleOrMaskInfo Mask(const char* channels) {
  SwizzleOrMaskInfo m(kNoneWritten);
  for (const char* p = channels; *p != '\0'; ++p) m.Set(*p == 'w' ? 3 : *p - 'x', 0);
  return m;
}
// A swizzle given as four letters: "yzww".
constexpr SwizzleOrMaskInfo Swz(const char* s) {
  SwizzleOrMaskInfo m;
  for (int c = 0; c < 4; ++c) m.Set(c, s[c] == 'w' ? 3 : s[c] - 'x');
  return m;
}

// One instruction under construction; nothing is placed until the caller
// appends or inserts it.
class Build {
 public:
  Build(CFG* cfg, Op op) : cfg_(cfg), inst_(ilop::NewInst(cfg, op)) {}
  IRInst* operator->() const { return inst_; }
  IRInst* inst() const { return inst_; }

  Build& Dst(VRegInfo* r, SwizzleOrMaskInfo mask = SwizzleOrMaskInfo(kAllWritten)) {
    ilop::WriteReg(inst_, r, mask);
    return *this;
  }
  // A destination named by type and number, bound when the instruction is
  // placed (an output register then names the temporary standing for it).
  Build& Dst(RegType t, int n, SwizzleOrMaskInfo mask = SwizzleOrMaskInfo(kAllWritten)) {
    ilop::WriteNum(inst_, n, t, mask);
    return *this;
  }
  Build& Src(int i, VRegInfo* r, SwizzleOrMaskInfo s = kIdentity, uint32_t modifiers = 0) {
    ilop::ReadReg(inst_, i, r, s);
    inst_->GetOperand(i)->flags |= modifiers;
    return *this;
  }
  Build& Src(int i, RegType t, int n, SwizzleOrMaskInfo s = kIdentity, uint32_t modifiers = 0) {
    ilop::ReadNum(inst_, i, n, t, s, cfg_->compiler);
    inst_->GetOperand(i)->flags |= modifiers;
    return *this;
  }
  Build& Lit(int i, float x, float y, float z, float w, uint32_t modifiers = 0) {
    inst_->GetOperand(i)->swizzle = kIdentity;
    inst_->SetConstArg(cfg_, i, x, y, z, w);
    inst_->GetOperand(i)->flags |= modifiers;
    return *this;
  }
  Build& Lit(int i, float v, uint32_t modifiers = 0) { return Lit(i, v, v, v, v, modifiers); }
  Build& Lit(int i, Konst x, Konst y, Konst z, Konst w) {
    inst_->GetOperand(i)->swizzle = kIdentity;
    inst_->SetConstArg(cfg_, i, x, y, z, w);
    return *this;
  }
  Build& Clamp() {
    inst_->clamp = true;
    return *this;
  }
  // Before b's end marker, bound to its registers.
  IRInst* AppendTo(Block* b) {
    cfg_->BUAndDAppendValidate(inst_, b);
    return inst_;
  }
  IRInst* InsertBefore(IRInst* position) {
    position->block->InsertBefore(*position, *inst_);
    cfg_->BuildUsesAndDefs(*inst_);
    return inst_;
  }

 private:
  CFG* cfg_;
  IRInst* inst_;
};

inline bool Ask(HwLimits* target, int query, int stage, Compiler* c) {
  return target->CompileWithStage(static_cast<CompileWithQuery>(query), stage, c);
}

// The last predecessor of the exit block that is set; null when there is
// none.
inline Block* LastExitPredecessor(CFG* cfg) {
  Block* exit = cfg->exitBlock;
  if (exit == nullptr) return nullptr;
  for (uint32_t k = exit->NumPredecessors(); k > 0; --k) {
    if (Block* b = exit->GetPredecessor(static_cast<int>(k - 1))) return b;
  }
  return nullptr;
}

// The register an instruction's source reads; null when there is none.
inline VRegInfo* SourceOf(const IRInst* inst) {
  if (inst == nullptr) return nullptr;
  const IRInst::Operand* op = inst->GetOperand(1);
  return op != nullptr ? op->reg : nullptr;
}

}  // namespace rsemu
