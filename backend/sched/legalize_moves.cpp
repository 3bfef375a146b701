// Legalisation moves and the per-block table that lets equal moves be shared.
#include "backend/sched/legalize_moves.h"

#include <initializer_list>

#include "backend/ir/block.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/required_channels.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/sched/thread_model.h"

namespace {

namespace O = OpTables;

bool IsPhiInst(const IRInst* inst) { return inst->opInfo->opcode == static_cast<uint32_t>(O::IrPhi); }

IRInst* InstAt(DListLink* p) { return static_cast<IRInst*>(static_cast<DListNode*>(p)); }

// The two moves compute the same value.
bool EquivalentMoves(const IRInst* e, const IRInst* m) {
  if (e->opInfo->opcode != m->opInfo->opcode) return false;
  if (e->clamp != m->clamp || e->resultShift != m->resultShift) return false;
  if (!(e->operands[0].swizzle == m->operands[0].swizzle)) return false;
  const bool phi = IsPhiInst(e);
  const int n = LegalizationInputCount(e);
  for (int j = 1; j <= n; ++j) {
    const IRInst::Operand* a = e->GetOperand(j);
    const IRInst::Operand* b = m->GetOperand(j);
    if (a == nullptr || b == nullptr) {
      if (a != b) return false;
      continue;
    }
    if (a->parm != b->parm || !(a->swizzle == b->swizzle)) return false;
    // A register read without a definition (a constant register) is the
    // register itself: two such reads are equal only for the same register.
    if (a->parm == nullptr && (a->regType != b->regType || a->regNum != b->regNum)) return false;
    if (!phi && (a->flags & (kOperandNegate | kOperandAbs)) != (b->flags & (kOperandNegate | kOperandAbs))) return false;
  }
  return true;
}

}  // namespace

int LegalizationInputCount(const IRInst* inst) {
  const OpcodeInfo* info = inst->opInfo;
  int n = info->OperationInputs(inst);
  if ((info->fetchFlags & 0x50u) != 0) {
    n += 1;
  } else if ((info->fetchFlags & 0x20u) != 0) {
    n += 2;
  }
  if (info->opKind < 4 || info->opKind > 64 || n < 0) n = inst->numInputs;
  return n;
}

IRInst* Block::LookupLegalizationMov(IRInst* move) {
  for (IRInst*& slot : legalizationMoves) {
    if (slot == nullptr) {
      slot = move;
      return move;
    }
    if (EquivalentMoves(slot, move)) return slot;
  }
  // A full table is no failure: the move is simply not shared.
  return move;
}

IRInst* CreateAMove(IRInst* inst, int i, Compiler* compiler) {
  const bool pw = (inst->flags & kInstPartialWrite) != 0 && i == inst->numInputs;
  IRInst* def = inst->GetParm(i);
  IRInst::Operand* in = inst->GetOperand(i);

  IRInst* m = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(O::IrMovFloat, compiler);
  m->numOutputs = 1;
  m->numInputs = 1;
  m->operands[0].regType = O::kRegR;
  m->operands[0].regNum = static_cast<int32_t>(m->id);
  m->SetParm(1, def, false, compiler);
  // The move copies the read channels in place, so the reader's swizzle
  // stays valid.
  bool read[4] = {};
  for (int k = 0; k < 4; ++k)
    if (in->swizzle[k] <= 3) read[in->swizzle[k]] = true;
  for (int c = 0; c < 4; ++c) {
    m->walkChannels.Set(c, read[c] ? 1 : 0);
    m->operands[0].swizzle.Set(c, read[c] ? 0 : 1);
    m->operands[1].swizzle.Set(c, read[c] ? c : 4);
  }
  if (pw) {
    inst->SetPWInput(m, false, compiler);
  } else {
    inst->SetParm(i, m, false, compiler);
  }
  // The move applies the modifiers; the reader takes its result plain.
  in = inst->GetOperand(i);
  if (!IsPhiInst(inst)) {
    for (uint32_t bit : {kOperandNegate, kOperandAbs}) {
      if ((in->flags & bit) != 0) {
        in->flags &= ~bit;
        m->operands[1].flags |= bit;
      }
    }
  }

  Block* b = inst->block;
  IRInst* e = b->LookupLegalizationMov(m);
  const bool invariant = (inst->flags & kInstInvariant) != 0;
  if (e == m) {
    if (IsFetchOrMemoryKind(inst->opInfo->opKind)) {
      // Before the run of fetches and memory operations ahead of inst, but
      // never above the value it copies.
      DListLink* at = inst->prev;
      while (at != b->entryInst && at->prev != nullptr) {
        IRInst* p = InstAt(at);
        if (p == def || !IsFetchOrMemoryKind(p->opInfo->opKind)) break;
        at = at->prev;
      }
      if (at == b->entryInst || at->prev == nullptr) {
        b->InsertAfter(*b->entryInst, *m);
      } else {
        b->InsertAfter(*InstAt(at), *m);
      }
    } else {
      b->InsertBefore(*inst, *m);
    }
    if (invariant) m->flags |= kInstInvariant;
    return m;
  }
  // An equal move is already placed: inst reads it instead.
  const int n = LegalizationInputCount(inst);
  for (int j = 1; j <= n; ++j)
    if (inst->GetParm(j) == m) inst->SetParm(j, e, false, compiler);
  if (pw && inst->GetParm(inst->numInputs) == m) inst->SetPWInput(e, false, compiler);
  if (invariant) e->flags |= kInstInvariant;
  return e;
}

IRInst* CreateASwizzleMove(IRInst* inst, int i, Compiler* compiler) {
  Block* b = inst->block;
  int remembered = 0;
  while (remembered < 32 && b->legalizationMoves[remembered] != nullptr) ++remembered;
  IRInst* m = CreateAMove(inst, i, compiler);
  // The move's swizzle changes below: a move shared with earlier readers
  // must not change under them, so inst gets a copy of its own, right after
  // the shared one.
  bool shared = false;
  for (int k = 0; k < remembered; ++k) shared = shared || b->legalizationMoves[k] == m;
  if (shared) {
    IRInst* own = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(O::IrMovFloat, compiler);
    own->Copy(m, compiler);
    own->next = own->prev = nullptr;
    own->block = nullptr;
    own->operands[0].regNum = static_cast<int32_t>(own->id);
    m->block->InsertAfter(*m, *own);
    const int n = LegalizationInputCount(inst);
    for (int j = 1; j <= n; ++j)
      if (inst->GetParm(j) == m) inst->SetParm(j, own, false, compiler);
    if ((inst->flags & kInstPartialWrite) != 0 && inst->GetParm(inst->numInputs) == m)
      inst->SetPWInput(own, false, compiler);
    m = own;
  }
  IRInst::Operand* in = inst->GetOperand(i);
  const SwizzleOrMaskInfo s = in->swizzle;
  m->operands[1].swizzle = s;
  for (int c = 0; c < 4; ++c) {
    const bool written = s[c] <= 3;
    m->operands[0].swizzle.Set(c, written ? 0 : 1);
    m->walkChannels.Set(c, written ? 1 : 0);
    in->swizzle.Set(c, written ? c : 4);
  }
  return m;
}

IRInst* PreSplitParallelInst(IRInst* inst, int n, Compiler* compiler) {
  int written[4];
  int count = 0;
  for (int c = 0; c < 4; ++c)
    if (inst->operands[0].swizzle[c] == 0) written[count++] = c;
  if (count == 0) return nullptr;
  auto cutTo = [](IRInst* x, int c) {
    for (int k = 0; k < 4; ++k) x->operands[0].swizzle.Set(k, k == c ? 0 : 1);
    OptSwizzlesOfParallelOpToAny(x);
  };
  if (n < 2) {
    cutTo(inst, written[0]);
    return nullptr;
  }
  IRInst* first = nullptr;
  Block* b = inst->block;
  for (int k = 0; k + 1 < count; ++k) {
    IRInst* copy = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(static_cast<O::Op>(inst->opInfo->opcode), compiler);
    copy->Copy(inst, compiler);
    copy->next = copy->prev = nullptr;
    copy->block = nullptr;
    cutTo(copy, written[k]);
    if (b != nullptr) b->InsertBefore(*inst, *copy);
    // The copies form a chain in channel order through their partial-write
    // inputs, ending at inst.
    inst->SetPWInput(copy, false, compiler);
    if (first == nullptr) first = copy;
  }
  cutTo(inst, written[count - 1]);
  return first;
}
