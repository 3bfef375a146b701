// Instruction splitting before dependence reduction: every general-register
// phi becomes a chain of four one-channel phis; where the option flags allow,
// ordinary ALU instructions are split per written channel or into an xyz part
// and a w part. The CFG keeps no use lists yet, so nothing here touches them.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/required_channels.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/reshape.h"
#include "backend/regalloc/alloc_values.h"

namespace {

namespace O = OpTables;

constexpr uint32_t kExcludedFromChannelWork = kInstOutputSlot | kInstNoRegAlloc;

IRInst* AsInst(DListLink* l) { return static_cast<IRInst*>(static_cast<DListNode*>(l)); }
bool IsAlive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool IsGprType(uint32_t t) { return t < kNoRegType && RegTypeIsGpr(static_cast<O::RegType>(t)); }

// A general-register value that channel work may reshape.
bool IsPlainGprValue(const IRInst* i) {
  return i->numOutputs > 0 && IsGprType(i->operands[0].regType) && (i->flags & kExcludedFromChannelWork) == 0 &&
         i->opInfo->opKind != kOpKindUndefined;
}

bool PhiQualifies(const IRInst* i) {
  return i->opInfo->opcode == O::IrPhi && IsPlainGprValue(i) && (i->flags & kInstFinalRegister) == 0;
}

bool OrdinaryQualifies(const IRInst* i, Compiler* c) {
  if (!IsAluInst(i)) return false;
  const uint32_t t = i->operands[0].regType;
  const bool dest = IsPlainGprValue(i) || t == O::kRegSR || (i->opInfo->opKind == kOpKindMove && t == O::kRegSBI);
  return dest && O::OpFlavor(static_cast<O::Op>(i->opInfo->opcode), c) == 0;
}

// A copy of i (own id, no list links, no use list) placed before or after
// `at` in at's block; its destination names a register of its own unless
// keepRegister.
IRInst* CopyNear(IRInst* i, IRInst* at, bool before, bool keepRegister, Compiler* c) {
  IRInst* n = new (c->arenas[Compiler::kIRArena]) IRInst(static_cast<O::Op>(i->opInfo->opcode), c);
  n->Copy(i, c);
  n->prev = nullptr;
  n->next = nullptr;
  n->block = nullptr;
  n->useList = nullptr;
  if (!keepRegister) n->operands[0].regNum = static_cast<int32_t>(n->id);
  if (before) {
    at->block->InsertBefore(*at, *n);
  } else {
    at->block->InsertAfter(*at, *n);
  }
  return n;
}

void SplitPhi(IRInst* phi, Compiler* c) {
  IRInst* link = nullptr;
  for (int ch = 0; ch < 3; ++ch) {
    IRInst* p = CopyNear(phi, phi, true, false, c);
    p->operands[0].swizzle = ScalarMask[ch];
    SetPhiChainLink(p, link);
    link = p;
  }
  phi->operands[0].swizzle = ScalarMask[3];
  SetPhiChainLink(phi, link);
}

// One instruction per written channel, lowest first, each the next one's
// partial-write input; the instruction itself keeps the highest channel.
void SplitPerChannel(IRInst* inst, Compiler* c) {
  const SwizzleOrMaskInfo mask = inst->operands[0].swizzle;
  int n = NumWrittenChannels(mask);
  if (n < 2) return;
  const bool physical = (inst->flags & kInstFinalRegister) != 0;
  for (int ch = 0; ch < 4; ++ch) {
    if (mask[ch] == 1) continue;
    if (n == 1) {
      inst->operands[0].swizzle = ScalarMask[ch];
      OptSwizzlesOfParallelOpToAny(inst);
    } else {
      IRInst* part = CopyNear(inst, inst, true, physical, c);
      part->operands[0].swizzle = ScalarMask[ch];
      if (IRInst* pw = PartialWriteInput(inst)) part->SetPWInput(pw, false, c);
      inst->SetPWInput(part, false, c);
    }
    --n;
  }
}

// An instruction writing w and some of x, y, z becomes an xyz part followed
// by the w part, which takes the first as its partial-write input. A
// presubtract read by the w part is copied, so that it keeps one reader.
void SplitOffW(IRInst* inst, Compiler* c) {
  const SwizzleOrMaskInfo mask = inst->operands[0].swizzle;
  if (mask[3] != 0 || (mask[0] != 0 && mask[1] != 0 && mask[2] != 0)) return;
  IRInst* xyz = CopyNear(inst, inst, true, false, c);
  SwizzleOrMaskInfo m = mask;
  m.Set(3, 1);
  xyz->operands[0].swizzle = m;
  inst->operands[0].swizzle = ScalarMask[3];
  inst->SetPWInput(xyz, false, c);
  const int inputs = inst->opInfo->OperationInputs(inst);
  for (int k = 1; k <= inputs; ++k) {
    IRInst* d = inst->GetParm(k);
    if (d == nullptr || (d->opInfo->opKind != 25 && d->opInfo->opKind != 26) || d->block == nullptr) continue;
    IRInst* own = CopyNear(d, d, false, false, c);
    inst->SetOperand(k, own, c);
  }
}

}  // namespace

void CFG::SplitInstructions() {
  Compiler* c = compiler;
  const bool perChannel = c->OptFlagIsOn(64);
  const bool offW = c->OptFlagIsOn(62);
  for (DListNode* bn = blocks.First(); bn != nullptr; bn = bn->Next()) {
    Block* b = static_cast<Block*>(bn);
    // New instructions go before the one visited, so they are not visited.
    for (DListLink* p = b->insts.head.next; p->next != nullptr;) {
      IRInst* inst = AsInst(p);
      p = p->next;
      if (!IsAlive(inst)) continue;
      if (PhiQualifies(inst)) {
        SplitPhi(inst, c);
        continue;
      }
      if (!OrdinaryQualifies(inst, c)) continue;
      if (perChannel) {
        SplitPerChannel(inst, c);
      } else if (offW) {
        SplitOffW(inst, c);
      }
    }
  }
}
