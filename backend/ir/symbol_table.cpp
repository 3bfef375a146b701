// The symbol table of the program before SSA form: every instruction bound to
// the registers it writes and reads, and listed in their definition and use
// lists. SSA construction renames from these lists and then cuts the inputs'
// links to the registers.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/ir/konst.h"
#include "backend/target/hw_limits.h"
#include "backend/opcodes/opcode_info.h"

namespace {

constexpr uint32_t kNoneWritten = 0x01010101u;

IRInst* AsInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }

// The register an operand names: its link, else the register of its type and
// number from the table. An operand that names no register (no link, no
// type) has none.
VRegInfo* RegisterOf(const IRInst::Operand& op, VRegTable* table) {
  if (op.reg != nullptr) return op.reg;
  if (op.regType == kNoRegType) return nullptr;
  return table->FindOrCreate(static_cast<OpTables::RegType>(op.regType), op.regNum, 0);
}

// Links inst right after after in after's block; an instruction that stands
// in a list leaves it first, so that no list is left pointing at it.
void LinkAfter(IRInst* after, IRInst* inst) {
  if (inst->prev != nullptr && inst->next != nullptr && inst->prev->next == inst && inst->next->prev == inst) {
    inst->DListNode::Remove();
  }
  after->block->InsertAfter(*after, *inst);
}

}  // namespace

void CFG::BUAndDAppendValidate(IRInst* inst, Block* block) {
  if (block == nullptr) compiler->Error(kResultInternal);
  if (block->IsBreak() || block->IsContinue()) return;
  const uint32_t kind = inst->opInfo->opKind;
  if ((kind == 20 || kind == 36 || kind == 37) && compiler->target->TextureCoordsNeedDenormalizing(this, inst)) {
    // Unnormalised coordinates: scaled by the resource's size constants
    // (driver constant 6 in x, 7 in the others), z and w passed through.
    const uint32_t resource = inst->kindData[0];
    VRegInfo* t = NewInternalTemp(this);
    IRInst* mul = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrMulFloat, compiler);
    mul->SetOperandWithVReg(0, t);
    mul->operands[0].swizzle = SwizzleOrMaskInfo(0u);
    mul->CopyOperand(1, inst, 1);
    named_value x{6u + (resource << 16)};
    named_value y{7u + (resource << 16)};
    mul->SetConstArg(this, 2, x, y, y, y);
    BUAndDAppendValidate(mul, block);
    IRInst* mov = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrMovFloat, compiler);
    mov->SetOperandWithVReg(0, t);
    mov->operands[0].swizzle = SwizzleOrMaskInfo(1, 1, 0, 0);
    mov->CopyOperand(1, inst, 1);
    BUAndDAppendValidate(mov, block);
    inst->SetOperandWithVReg(1, t);
    inst->operands[1].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  }
  block->Append(*inst);
  BuildUsesAndDefs(*inst);
}

void CFG::BuildUsesAndDefs(IRInst& inst) {
  if (inst.numOutputs >= 1) {
    IRInst::Operand& dst = inst.operands[0];
    if (VRegInfo* r = RegisterOf(dst, vregTable)) {
      VRegInfo* s = r->GetReplacingTempIfNecessary(dst.swizzle, this);
      VRegInfo* d = s == nullptr ? r : s;
      d->BumpDefs(&inst);
      inst.SetOperandWithVReg(0, d);
      // In a geometry shader the output's export follows each write of its
      // temporary.
      if (d != r && shaderKind == 2 && inst.block != nullptr) {
        if (IRInst* e = r->GetExportInst()) LinkAfter(&inst, e);
      }
    }
  }
  for (int i = 1; i <= inst.numInputs; ++i) {
    IRInst::Operand* op = inst.GetOperand(i);
    if (op == nullptr) continue;
    if (op->regType == OpTables::kRegSPRITE) op->regNum = --compiler->internalTempCounter;
    VRegInfo* r = RegisterOf(*op, vregTable);
    if (r == nullptr) continue;
    VRegInfo* s = r->GetReplacingTempIfNecessary(SwizzleOrMaskInfo(kNoneWritten), this);
    VRegInfo* d = s != nullptr ? s : r;
    d->BumpUses(i, &inst);
    inst.SetOperandWithVReg(i, d);
  }
}

void CFG::ClearSymbolTable() {
  for (DListLink* bp = blocks.head.next; bp->next != nullptr; bp = bp->next) {
    Block* b = static_cast<Block*>(static_cast<DListNode*>(bp));
    for (DListLink* p = b->insts.head.next; p->next != nullptr; p = p->next) {
      IRInst* inst = AsInst(p);
      if ((inst->flags & kInstAlive) == 0 || inst->opInfo->opcode == OpTables::IrPhi) continue;
      for (int i = 1; i <= inst->numInputs; ++i) {
        IRInst::Operand* op = inst->GetOperand(i);
        if (op == nullptr) continue;
        op->regNum = -1;
        op->regType = kNoRegType;
        op->reg = nullptr;
      }
    }
  }
  // The registers stay: destinations still name them and later passes look
  // them up in the table.
  flags |= kCfgSymbolTableCleared;
}

VRegInfo* CFG::SetUpParamGen() { return vregTable->FindOrCreate(OpTables::kRegPARAM, 0, 0); }
