// Shared routines of the exponential, sample-with-level and local-data-share
// write classes: recognising a one-channel power exp(k x log(x)) with a
// constant of unknown value, turning a sample at a known level 0.0 into the
// level-zero sample, and combining two nearby writes of the local data share.
#include "backend/ir/block.h"
#include "backend/ir/inst_queries.h"
#include "backend/opcodes/opcode_classes.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/regalloc/mem_index.h"
#include "backend/target/hw_limits.h"

using namespace rewrite_support;
namespace O = OpTables;

namespace {

constexpr uint32_t kOpKindMemStore = 39;
constexpr uint32_t kOpKindMemStoreAlu = 40;
constexpr int kNoChannel = 255;
// Chains of partial writes and moves cannot come back on themselves in a
// sound graph; the bound keeps a broken one from hanging the compile.
constexpr int kWalkLimit = 4096;

// The destination is a plain register: no indexing, and, where the type can
// hold forced channels, none forced.
bool WritesPlainRegister(const IRInst* inst) {
  const uint32_t t = inst->operands[0].regType;
  if (t >= static_cast<uint32_t>(O::kNumRegTypes)) return false;
  const auto type = static_cast<O::RegType>(t);
  if (vreg_props_table[type].indexing != 0) return false;
  const bool masked = type == O::kRegSR ||
                      (RegTypeIsGpr(type) && (inst->flags & (kInstOutputSlot | kInstNoRegAlloc)) == 0);
  if (!masked) return true;
  for (int c = 0; c < 4; ++c) {
    const int m = inst->operands[0].swizzle[c];
    if (m == 2 || m == 3) return false;
  }
  return true;
}

}  // namespace

// ------------------------------------------------------------------ power

bool CheckForQualifyingLog(IRInst** log, int channel, Compiler* compiler) {
  if (log == nullptr) return false;
  IRInst* l = *log;
  for (int steps = 0; l != nullptr && steps < kWalkLimit; ++steps) {
    const bool clampLog = IsOp(l, O::IrLogClamp);
    if (!clampLog && !(IsOp(l, O::IrLogIEEE) && !compiler->DoIEEEFloatMath())) return false;
    if ((l->operands[1].flags & kOperandNegate) != 0 || l->clamp) return false;
    const int written = WrittenChannel(l->operands[0].swizzle);
    if ((channel <= 3 && written == channel) || (written == kNoChannel && channel == kNoChannel)) {
      *log = l;
      return true;
    }
    // An earlier log of the chain of partial writes may write the channel.
    l = PWInput(l);
  }
  return false;
}

bool IrExp::OneChannelPowUnknownConst(IRInst* exp, IRInst** log, IRInst** x, IRInst** k, Compiler* compiler) {
  if (!exp->DestWritesOneChannel()) return false;
  if (!IsPhi(exp) && HasModifiers(exp, 1)) return false;
  IRInst* m = exp->GetParm(1);
  if (!IsOp(m, O::IrMulFloat) || HasModifiers(m, 1) || HasModifiers(m, 2) || HasResultModifier(m)) return false;
  if (!WritesPlainRegister(m)) return false;
  const int c = ReadChannel(exp->operands[1].swizzle);
  if (c < 0 || c > 3) return false;

  int kc = 0;
  for (int j = 1; j <= 2 && kc == 0; ++j) {
    const IRInst* d = m->GetParm(j);
    if (d != nullptr && IsLiteralLoad(d)) kc = j;
  }
  if (kc == 0) return false;
  // A constant whose value is known belongs to the known-exponent rewrites.
  Konst known;
  if (m->SrcIsDuplicatedConst(kc, ScalarMask[c], known)) return false;

  const int logChannel = m->operands[3 - kc].swizzle[c];
  IRInst* l = m->GetParm(3 - kc);
  if (!CheckForQualifyingLog(&l, logChannel <= 3 ? logChannel : kNoChannel, compiler)) return false;
  *k = m->GetParm(kc);
  *log = l;
  *x = l->GetParm(1);
  return true;
}

// ------------------------------------------------------------ sample level

namespace {

struct LevelZeroRow {
  O::Op withLevel;
  O::Op zero;
};
constexpr LevelZeroRow kLevelZeroSamples[] = {
    {O::IrSampleCL, O::IrSampleCLZ},         {O::IrSample_L_CA, O::IrSample_LZ_CA},
    {O::IrSampleCL_CA, O::IrSampleCLZCA},    {O::IrSample_L_EXT, O::IrSample_LZ_EXT},
    {O::IrSampleCL_EXT, O::IrSampleCLZ_EXT},
};

}  // namespace

O::Op OpcodeInfo::LevelZeroSample(uint32_t sampleWithLevel) {
  for (const LevelZeroRow& row : kLevelZeroSamples) {
    if (static_cast<uint32_t>(row.withLevel) == sampleWithLevel) return row.zero;
  }
  return O::IrSampleLZ;
}

bool OpcodeInfo::ReWriteSampleLToSampleLZ(IRInst* inst, Compiler* compiler) {
  const O::Op zero = LevelZeroSample(inst->opInfo->opcode);
  if (!compiler->target->IsOpcodeSupported(zero, compiler)) return false;

  int c = inst->operands[1].swizzle[3];
  IRInst* x = inst->GetParm(1);
  for (int steps = 0;; ++steps) {
    if (x == nullptr || c > 3 || steps > kWalkLimit) return false;
    const int m = x->operands[0].swizzle[c];
    if (m == 2 || m == 3) return false;  // a forced channel holds 0.0 or 1.0, not the earlier value
    if (m != 0) {
      const uint32_t kind = x->opInfo->opKind;
      x = kind == kOpKindMemStore || kind == kOpKindMemStoreAlu ? x->GetParm(3) : PWInput(x);
      continue;
    }
    if ((x->flags & kInstAlive) != 0) break;
    if (x->opInfo->opKind != kOpKindMove) return false;
    c = x->operands[1].swizzle[c];
    x = x->GetParm(1);
  }
  if (x->opInfo->opKind != kOpKindMove) return false;
  Konst level;
  if (!x->SrcIsDuplicatedConst(1, ScalarMask[c], level) || (level.value & ~kSignBit) != 0) return false;
  inst->opInfo = compiler->Lookup(zero);
  inst->operands[1].swizzle.Set(3, kAnyChannel);
  return true;
}

// ------------------------------------------------------ local data share

namespace {

// The literal value an address operand reads in channel x.
int64_t LiteralValue(const IRInst* inst, int k) {
  const IRInst::Operand* op = inst->GetOperand(k);
  return static_cast<int32_t>(GetKonst(op->parm, op->swizzle[0]).value);
}

// The constant of an address base + constant; 0 for the base itself.
int64_t IncrementOf(const IRInst* write) {
  const IRInst* a = write->GetParm(1);
  return IsOp(a, O::IrAddInt) ? LiteralValue(a, 2) : 0;
}

}  // namespace

bool OpcodeInfo::RewriteCombineLDSWrite(IRInst*, int, IRInst* inst, Compiler* compiler) {
  CFG* cfg = compiler->currentCfg;
  if (!IsOp(inst, O::IrLDSWrite) || !HasPWInput(inst) || inst->numInputs != 3) return false;
  IRInst* p = PWInput(inst);
  // The earlier write goes away: nothing else may read it.
  if (!IsOp(p, O::IrLDSWrite) || !HasPWInput(p) || p->numInputs != 3 || p->NumUses(cfg) != 1) return false;

  int64_t oW = 0;
  int64_t oP = 0;
  bool found = false;
  if (MemIndexIsKnown(inst) && MemIndexIsKnown(p)) {
    oW = LiteralValue(inst, 1);
    oP = LiteralValue(p, 1);
    found = oW - oP <= 255 && oP - oW <= 255;
  }
  IRInst* base = nullptr;
  if (!found && MemIndexIsIncFromBase(inst, base) && IsOp(inst->GetParm(1), O::IrAddInt)) {
    if (IsOp(p->GetParm(1), O::IrAddInt) && MemIndexIsIncFromBase(p, base)) {
      oW = IncrementOf(inst);
      oP = IncrementOf(p);
      found = oW - oP <= 255 && oP - oW <= 255;
    } else if (base == p->GetParm(1)) {
      oW = IncrementOf(inst);
      oP = 0;
      found = oW >= 0 && oW <= 255;
    }
  }
  // Two values one word apart or more; the same address, or one between
  // words, would put a value where it does not belong.
  const int64_t distance = oW > oP ? oW - oP : oP - oW;
  if (!found || distance == 0 || distance % 4 != 0) return false;

  const IRInst::Operand pAddress = p->operands[1];
  const IRInst::Operand pValue = p->operands[2];
  const IRInst::Operand wValue = inst->operands[2];
  IRInst* chain = PWInput(p);

  inst->SetOpCodeAndAdjustInputs(O::IrLDSWriteRel, compiler);
  if (oW <= oP) {
    CopyInput(inst, 3, pValue, compiler);
  } else {
    CopyInput(inst, 1, pAddress, compiler);
    CopyInput(inst, 3, wValue, compiler);
    CopyInput(inst, 2, pValue, compiler);
  }
  SetLdsRelativeOffset(inst, static_cast<uint32_t>(distance / 4));
  RelinkInput(inst, inst->numInputs, chain, compiler);
  p->Kill(false, compiler);
  return true;
}
