// Mix folding during value numbering. On a target whose selects (IrMix) can
// take small constants directly, the constant channels an operand reads move
// into a select that feeds the operand, so that the operand no longer needs a
// constant register; and a partial write whose untouched channels already hold
// known constants becomes a wider write, its operands given constants (through
// their selects) that make the operation produce those constants.
//
// Each operand gets at most one select. Its input 1 reads the operand's old
// register; inputs 2 to 4 are constants, one value each, chosen through three
// slots per operand. A slot carries its own used flag: a slot marked free by a
// value alone would let a constant equal to that marker share an input with
// the next constant, which would then be read in the marker's channel.
#include <cstdint>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/mix_folding.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/fold/fold.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/opt/ssa/value_numbers.h"
#include "backend/target/hw_limits.h"

namespace O = OpTables;

namespace {

constexpr int kSlots = 3;
constexpr int kFirstConstantInput = 2;
constexpr int kMaxMixInputs = kFirstConstantInput + kSlots - 1;

// The three constant slots of one operand, mapping to select inputs 2, 3, 4.
struct MixSlots {
  uint32_t value[kSlots] = {};
  bool used[kSlots] = {};
};

// The select input (2, 3 or 4) of the slot holding value, claiming the first
// free slot for it when none does; 0 when every slot holds another value.
int GetCNumIndex(NumberRep value, MixSlots& slots) {
  for (int k = 0; k < kSlots; ++k) {
    if (!slots.used[k]) {
      slots.used[k] = true;
      slots.value[k] = value.u;
      return kFirstConstantInput + k;
    }
    if (slots.value[k] == value.u) return kFirstConstantInput + k;
  }
  return 0;
}

// GetCNumIndex without claiming: whether value would get an input.
bool SlotAvailable(NumberRep value, const MixSlots& slots) {
  for (int k = 0; k < kSlots; ++k) {
    if (!slots.used[k] || slots.value[k] == value.u) return true;
  }
  return false;
}

// What is gathered for one operand's select before it is finished.
struct OperandMix {
  IRInst* mix = nullptr;
  MixSlots slots;
  int inputs = 0;  // select inputs in use
  // Per input k, per destination channel of the select, the channel of the
  // input that supplies it (4: not this input).
  SwizzleOrMaskInfo select[kMaxMixInputs + 1];
  // Per constant input, the channel of the constant holding its value for
  // each destination channel.
  SwizzleOrMaskInfo where[kMaxMixInputs + 1];
  uint32_t written = 0;  // destination channels of the select given a value
};

bool GateKind(uint32_t kind) {
  switch (kind) {
    case 6: case 7: case 8: case 11: case 15: case 16: case 17: case 18: case 19: case 21: case 22:
      return true;
    default:
      return kind >= 56 && kind <= 62;
  }
}

bool Writes(const IRInst* inst, int c) { return inst->operands[0].swizzle[c] == 0; }

NumberRep Bits(uint32_t u) {
  NumberRep r;
  r.u = u;
  return r;
}

// The register type that decides whether operand i may go through a select:
// its definition's destination type, else the operand's own.
uint32_t SourceType(CurrentValue* v, int i) {
  const IRInst* d = v->Definition(i);
  if (d != nullptr && d->numOutputs > 0) return d->operands[0].regType;
  return v->inst->GetOperand(i)->regType;
}

// Channel s of the select takes the constant value from its slot's input,
// adding that input when it is new; false when the slots are full.
bool PlaceConstant(OperandMix& m, int s, NumberRep value, Compiler* compiler) {
  const int k = GetCNumIndex(value, m.slots);
  if (k == 0) return false;
  if (k > m.inputs) {
    m.where[k] = AddInputToMix(m.mix, value, k, compiler);
    m.select[k] = SwizzleOrMaskInfo(0x04040404u);
    m.inputs = k;
  }
  m.select[k].Set(s, m.where[k][s]);
  for (int j = 1; j < k; ++j) m.select[j].Set(s, kAnyChannel);
  for (int j = k + 1; j <= m.inputs; ++j) m.select[j].Set(s, kAnyChannel);
  m.written |= 1u << s;
  return true;
}

// The destination channel of the select that holds (or can be given) value,
// preferring channel c; -1 when none can.
int ChannelFor(const OperandMix& m, NumberRep value, int c) {
  for (int t = 0; t < 4; ++t) {
    if ((m.written & (1u << t)) == 0) continue;
    for (int k = kFirstConstantInput; k <= m.inputs; ++k) {
      if (m.select[k][t] != kAnyChannel && m.slots.value[k - kFirstConstantInput] == value.u) return t;
    }
  }
  if (!SlotAvailable(value, m.slots)) return -1;
  if ((m.written & (1u << c)) == 0) return c;
  for (int t = 0; t < 4; ++t) {
    if ((m.written & (1u << t)) == 0) return t;
  }
  return -1;
}

// The key holds a constant as the operand reads it, after its modifiers; the
// select feeds the operand, whose modifiers stay, so it must hold a value the
// modifiers turn into the one read. Under an absolute value the value read is
// |x| (or -|x| negated), which |read| reproduces.
NumberRep RegisterValue(NumberRep read, uint32_t flags) {
  if ((flags & kOperandAbs) != 0) return Bits(read.u & ~0x80000000u);
  if ((flags & kOperandNegate) != 0) return Bits(read.u ^ 0x80000000u);
  return read;
}

// The constant operand j must supply for the operation to yield value in a
// channel; false when the operation cannot yield it exactly. Adding 0.0 turns
// -0.0 into +0.0, so an add or multiply-add cannot produce -0.0 this way.
bool OperandConstant(IRInst* inst, int j, NumberRep value, Compiler* compiler, NumberRep* out) {
  const uint32_t op = inst->opInfo->opcode;
  if ((op == O::IrAddFloat || op == O::IrMulAddFloat) && value.u == 0x80000000u) return false;
  *out = ComputeFromConstants(inst, j, value, compiler);
  return out->u != 0x7FFFFFFDu;
}

}  // namespace

bool CurrentValue::OpCanMixPwInputs() const {
  switch (inst->opInfo->opcode) {
    case O::IrAddFloat: case O::IrMulFloat: case O::IrMulAddFloat:
    case O::IrMaxFloat: case O::IrMinFloat: case O::IrMovFloat:
      break;
    default:
      return false;
  }
  const int n = OperationInputCount(inst);
  for (int k = 1; k <= n; ++k) {
    if ((inst->GetOperand(k)->flags & (kOperandNegate | kOperandAbs)) != 0) return false;
  }
  return true;
}

IRInst* CurrentValue::MakeMix(int i) {
  CFG* cfg = compiler->currentCfg;
  IRInst::Operand* op = inst->GetOperand(i);
  IRInst* mix = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(O::IrMix, compiler);
  VRegInfo* reg = cfg->vregTable->FindOrCreate(O::kRegMix, --compiler->mixRegCounter, 0);
  mix->SetOperandWithVReg(0, reg);
  mix->operands[0].swizzle = SwizzleOrMaskInfo(1, 1, 1, 1);
  reg->BumpDefs(mix);
  ++cfg->selectCount;

  // An if header ends in its branch: the select goes into the block before
  // it, ahead of that block's exit.
  Block* block = inst->block;
  if (block->IsIfHeader()) {
    Block* before = static_cast<Block*>(block->Prev());
    if (before == nullptr) compiler->Error(kResultInternal);
    if (before->exitInst != nullptr && before->exitInst->block == before) {
      before->InsertBefore(*before->exitInst, *mix);
    } else {
      before->Append(*mix);
    }
    block = before;
  } else {
    block->InsertBefore(*inst, *mix);
  }

  // Input 1 reads the operand's old register, selecting nothing yet; the
  // operand's modifiers stay with the operand.
  mix->numInputs = 1;
  IRInst::Operand* in = mix->GetOperand(1);
  in->reg = op->reg;
  in->regType = op->regType;
  in->regNum = op->reg != nullptr ? op->reg->GetEffectiveName() : op->regNum;
  in->swizzle = SwizzleOrMaskInfo(0x04040404u);
  in->flags = 0;
  mix->SetParm(1, Definition(i) != nullptr ? Definition(i) : op->parm, false, compiler);
  if (op->reg != nullptr) op->reg->BumpUses(1, mix);

  if (reg->nameStack == nullptr || reg->nameStack->Count() == 0) {
    CurrentValue* value = new (compiler->MakeAp(Compiler::kScratchArena)) CurrentValue(mix, compiler);
    block->PushDefNode(reg, value);
  }

  // Operand i reads the select.
  op->reg = reg;
  op->regType = O::kRegMix;
  op->regNum = reg->GetEffectiveName();
  bool listed = false;
  for (int k = 1; k < i; ++k) listed = listed || inst->GetOperand(k)->reg == reg;
  if (!listed) reg->BumpUses(i, inst);
  inst->SetParm(i, mix, false, compiler);
  if (static_cast<uint32_t>(i) < operandArrayEntries) definitions[i] = mix;
  return mix;
}

bool CurrentValue::FoldToMix() {
  CFG* cfg = compiler->currentCfg;
  if (!GateKind(inst->opInfo->opKind) || !compiler->OptFlagIsOn(15) || !compiler->OptFlagIsOn(72)) return false;
  if (cfg == nullptr || cfg->selectCount >= compiler->mixLimit) return false;
  HwLimits* target = compiler->target;
  const int n = OperationInputCount(inst);
  if (n <= 0 || n > 3) return false;
  OperandMix mixes[4];

  // Operand constants: the channels an operand reads as known numbers come
  // from constant inputs of its select.
  for (int i = 1; i <= n; ++i) {
    if (RegTypeIsFixed(static_cast<O::RegType>(SourceType(this, i)))) continue;
    const RequiredChannels required = Required(i);
    OperandMix& m = mixes[i];
    for (int c = 0; c < 4; ++c) {
      if (required[c] == 0) continue;
      const int s = inst->GetOperand(i)->swizzle[c];
      if (s < 0 || s > 3) continue;
      const int32_t vn = OperandValueNumber(i, c);
      if (vn >= 0) continue;
      const NumberRep read = KnownValueOf(vn);
      if (read.u == kNoNumber) continue;
      const NumberRep k = RegisterValue(read, inst->GetOperand(i)->flags);
      if (!target->CanMix(k)) continue;
      if (m.mix == nullptr) {
        // The select passes on every channel the operand reads.
        const SwizzleOrMaskInfo swizzle = inst->GetOperand(i)->swizzle;
        m.mix = MakeMix(i);
        m.inputs = 1;
        m.select[1] = SwizzleOrMaskInfo(0x04040404u);
        for (int r = 0; r < 4; ++r) {
          const int t = swizzle[r];
          if (required[r] == 0 || t < 0 || t > 3) continue;
          m.select[1].Set(t, t);
          m.written |= 1u << t;
        }
      }
      // A full slot table leaves the channel to input 1.
      PlaceConstant(m, s, k, compiler);
    }
  }

  // Partial-write constants: a channel the instruction leaves to a known
  // constant is written with that constant.
  const bool pw = (inst->flags & kInstPartialWrite) != 0 && inst->numInputs > n;
  if (pw && !inst->clamp && inst->resultShift == 0 && OpCanMixPwInputs()) {
    ValueData* previous = OperandCurrentValue(inst->numInputs);
    for (int c = 0; c < 4 && previous != nullptr; ++c) {
      if (inst->operands[0].swizzle[c] != 1) continue;
      const int32_t vn = previous->result.vn[c];
      if (vn >= 0) continue;
      const KnownNumber* known = compiler->FindKnownVN(vn);
      if (known == nullptr) continue;
      const NumberRep k = known->value;
      if (!target->CanMix(k)) continue;
      // Every operand's constant and the select channel that will hold it,
      // all decided before anything changes.
      NumberRep constants[4];
      int channel[4] = {};
      bool ok = true;
      for (int j = 1; j <= n && ok; ++j) {
        ok = OperandConstant(inst, j, k, compiler, &constants[j]) && target->CanMix(constants[j]);
        if (!ok) break;
        channel[j] = mixes[j].mix != nullptr ? ChannelFor(mixes[j], constants[j], c) : c;
        ok = channel[j] >= 0;
      }
      if (!ok) continue;
      for (int j = 1; j <= n; ++j) {
        OperandMix& m = mixes[j];
        IRInst::Operand* op = inst->GetOperand(j);
        if (m.mix == nullptr) {
          // The written channels pass through the select unchanged.
          const SwizzleOrMaskInfo old = op->swizzle;
          m.mix = MakeMix(j);
          m.inputs = 1;
          m.select[1] = SwizzleOrMaskInfo(0x04040404u);
          for (int w = 0; w < 4; ++w) {
            if (!Writes(inst, w)) continue;
            op->swizzle.Set(w, w);
            if (old[w] < 0 || old[w] > 3) continue;
            m.select[1].Set(w, old[w]);
            m.written |= 1u << w;
          }
        }
        const int t = channel[j];
        if ((m.written & (1u << t)) == 0) PlaceConstant(m, t, constants[j], compiler);
        op->swizzle.Set(c, t);
      }
      inst->operands[0].swizzle.Set(c, 0);
      knownNumbers[c] = compiler->FindOrCreateKnownVN(k);
      ++cfg->foldCount;
    }
  }

  // Finish each select: its mask and selections, the inputs that select
  // nothing dropped, a select feeding it folded in, its value record rebuilt.
  bool made = false;
  for (int i = 1; i <= n; ++i) {
    OperandMix& m = mixes[i];
    if (m.mix == nullptr) continue;
    made = true;
    SwizzleOrMaskInfo mask(1, 1, 1, 1);
    for (int t = 0; t < 4; ++t) {
      if ((m.written & (1u << t)) != 0) mask.Set(t, 0);
    }
    m.mix->operands[0].swizzle = mask;
    for (int k = 1; k <= m.inputs; ++k) m.mix->GetOperand(k)->swizzle = m.select[k];
    SimplifyMix(m.mix, compiler);
  }
  for (int i = 1; i <= n; ++i) {
    OperandMix& m = mixes[i];
    if (m.mix == nullptr || m.mix->numInputs < 1) continue;
    IRInst* inner = m.mix->GetParm(1);
    if (inner != nullptr && inner->opInfo->opKind == kOpKindMix) FoldMixIntoMix(inner, m.mix, compiler);
  }
  for (int i = 1; i <= n; ++i) {
    OperandMix& m = mixes[i];
    if (m.mix == nullptr) continue;
    VRegInfo* reg = m.mix->operands[0].reg;
    CurrentValue* record = reg != nullptr ? reg->GetActiveDef(m.mix->block, compiler) : nullptr;
    if (record != nullptr && record->inst == m.mix) {
      record->MakeDefs();
      record->ClearRHSOperands();
      record->MakeReq();
      record->MakeRHS();
      record->MakeOperationValue();
      record->MakeRPrevValue();
      record->MakeResultValue();
    }
    if (static_cast<uint32_t>(i) < operandArrayEntries) definitions[i] = m.mix;
  }
  return made;
}
