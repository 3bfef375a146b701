// Move absorption for parallel add formation: an addition I = S + X whose
// partial write chain holds a move M of the same source S into other
// channels of the register takes the move over. I then computes M's
// channels as S + 0, its other input read through a new IrMix that supplies
// X in I's own channels and 0.0 in M's, and M's readers read I.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/mix_folding.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/parallel_adds.h"
#include "backend/opt/ssa/reshape.h"
#include "backend/sched/packer.h"
#include "backend/sched/packer_components.h"

namespace {

IRInst* PWInputOf(const IRInst* i) { return PackerPWInput(i); }

uint32_t UseEntries(const IRInst* i) { return PackerUseCount(i); }

// The distinct readers of i: exactly one, answered in one.
bool SingleReader(const IRInst* i, IRInst*& one) {
  one = nullptr;
  for (uint32_t k = 0; k < UseEntries(i); ++k) {
    IRInst* u = (*i->useList)[k];
    if (one != nullptr && u != one) return false;
    one = u;
  }
  return one != nullptr;
}

uint32_t Mods(const IRInst* i, int k) {
  if (i->opInfo->opcode == OpTables::IrPhi) return 0;
  return i->GetOperand(k)->flags & (kOperandNegate | kOperandAbs);
}

// The partial-write operand goes: i leaves its definition's use list.
void DropPWInput(IRInst* i, Compiler* c) {
  i->SetParm(i->numInputs, nullptr, true, c);
  --i->numInputs;
  i->flags &= ~kInstPartialWrite;
}

}  // namespace

bool PWUsageOk(IRInst* inst, CFG* cfg) {
  Compiler* c = cfg->compiler;
  IRInst* pw = PWInputOf(inst);
  const bool source = (inst->flags & kInstIsPartialWriteInput) != 0;
  IRInst* m = nullptr;
  bool keep = true;
  if (pw == nullptr && !source) return true;
  if (pw != nullptr && source) return false;
  if (pw == nullptr) {
    // I is the partial-write input of its one reader, the move.
    if (!SingleReader(inst, m) || PWInputOf(m) != inst) return false;
    keep = (m->flags & kInstIsPartialWriteInput) == 0;
  } else {
    m = pw;
  }

  if (m->opInfo->opKind != kOpKindMove || m->numInputs < 1) return false;
  if (inst->numInputs < 2) return false;
  int shared = 0;
  if (m->GetParm(1) != nullptr && m->GetParm(1) == inst->GetParm(1)) shared = 1;
  else if (m->GetParm(1) != nullptr && m->GetParm(1) == inst->GetParm(2)) shared = 2;
  if (shared == 0) return false;
  const int other = 3 - shared;
  IRInst* x = inst->GetParm(other);
  if (x == nullptr) return false;
  if (inst->clamp != m->clamp || inst->resultShift != m->resultShift) return false;
  if (Mods(inst, shared) != Mods(m, 1)) return false;
  const SwizzleOrMaskInfo im = inst->operands[0].swizzle;
  const SwizzleOrMaskInfo mm = m->operands[0].swizzle;
  for (int ch = 0; ch < 4; ++ch) {
    if (im[ch] != 1 && mm[ch] != 1) return false;
    // A channel the move forces to 0.0 or 1.0 would not be written by the
    // merged add, and the move's readers would read it unwritten.
    if (mm[ch] == 2 || mm[ch] == 3) return false;
  }

  SwizzleOrMaskInfo mask;
  for (int ch = 0; ch < 4; ++ch) mask.Set(ch, (mm[ch] != 0 || im[ch] == 2 || im[ch] == 3) ? im[ch] : 0);
  inst->operands[0].swizzle = mask;
  IRInst* mix = GenMix(2, mask, x, cfg, c, 0.0f);
  mix->useCount = cfg->useCountBase;
  SwizzleOrMaskInfo& sharedSw = inst->GetOperand(shared)->swizzle;
  SwizzleOrMaskInfo& otherSw = inst->GetOperand(other)->swizzle;
  SwizzleOrMaskInfo mix1 = mix->GetOperand(1)->swizzle;
  SwizzleOrMaskInfo mix2 = mix->GetOperand(2)->swizzle;
  const SwizzleOrMaskInfo ms = m->GetOperand(1)->swizzle;
  // The zero may sit in any channel of a shared literal.
  const int zero = ConstantChannelHolding(mix->GetParm(2), 0.0f);
  for (int ch = 0; ch < 4; ++ch) {
    if (mask[ch] != 0) continue;
    const int s = ms[ch];
    if (s == kAnyChannel) {
      mix1.Set(ch, otherSw[ch]);
    } else {
      mix2.Set(ch, zero >= 0 ? zero : ch);
    }
    if (sharedSw[ch] == kAnyChannel) sharedSw.Set(ch, s);
    otherSw.Set(ch, ch);
  }
  mix->GetOperand(1)->swizzle = mix1;
  mix->GetOperand(2)->swizzle = mix2;
  mix->walkChannels = RequiredChannels(mask[0] != 1, mask[1] != 1, mask[2] != 1, mask[3] != 1);
  const SwizzleOrMaskInfo keptOther = inst->GetOperand(other)->swizzle;
  inst->SetParm(other, mix, true, c);
  inst->GetOperand(other)->swizzle = keptOther;
  inst->GetOperand(other)->regNum = mix->operands[0].regNum;
  inst->GetOperand(other)->regType = mix->operands[0].regType;
  inst->GetOperand(other)->reg = nullptr;
  inst->block->InsertBefore(*inst, *mix);

  if (pw == nullptr) {
    // The move's readers read I, which now writes the move's channels too.
    while (UseEntries(m) > 0) {
      IRInst* u = (*m->useList)[UseEntries(m) - 1];
      int k = 0;
      const int n = u->opInfo->OperationInputs(u);
      const int ops = n >= 0 ? n : u->numInputs;
      for (int j = 1; j <= ops && k == 0; ++j)
        if (u->GetParm(j) == m && !((u->flags & kInstPartialWrite) != 0 && j == u->numInputs)) k = j;
      if (k != 0) {
        u->SetParm(k, inst, true, c);
      } else if (PWInputOf(u) == m) {
        u->SetPWInput(inst, true, c);
      } else {
        // An entry of a user not reading m: dropped so the loop ends.
        m->useList->Remove(UseEntries(m) - 1);
      }
    }
    DropPWInput(m, c);
  } else {
    IRInst* q = PWInputOf(m);
    const SwizzleOrMaskInfo s = inst->GetOperand(inst->numInputs)->swizzle;
    DropPWInput(inst, c);
    if (q != nullptr) {
      SwizzleOrMaskInfo rest = s;
      for (int ch = 0; ch < 4; ++ch)
        if (mask[ch] == 0) rest.Set(ch, kAnyChannel);
      if (rest.Value() != 0x04040404u) {
        inst->SetPWInput(q, true, c);
        inst->GetOperand(inst->numInputs)->swizzle = rest;
        inst->GetOperand(inst->numInputs)->regNum = q->operands[0].regNum;
        inst->GetOperand(inst->numInputs)->regType = q->operands[0].regType;
        q->flags |= kInstIsPartialWriteInput;
      }
    }
  }
  // Required: the written channels and those still passed through.
  RequiredChannels req(mask[0] != 1, mask[1] != 1, mask[2] != 1, mask[3] != 1);
  if (PWInputOf(inst) != nullptr) {
    const SwizzleOrMaskInfo s = inst->GetOperand(inst->numInputs)->swizzle;
    for (int ch = 0; ch < 4; ++ch)
      if (s[ch] != kAnyChannel) req.Set(ch, 1);
  }
  inst->walkChannels = req;
  if (UseEntries(m) == 0) m->Kill(false, c);
  if (!keep) inst->flags |= kInstIsPartialWriteInput;
  return keep;
}
