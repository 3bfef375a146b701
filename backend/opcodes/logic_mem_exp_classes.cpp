// The logic, memory, fetch and exponential classes' own rewrites: a mask of
// a float compare result as the float set, scratch addresses with a constant
// part, samples at a known level zero, combined local-data-share writes, and
// exp2(k log2 x) for the factors that need no transcendental operation.
#include <initializer_list>

#include "backend/ir/block.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/mix_folding.h"
#include "backend/ir/required_channels.h"
#include "backend/opcodes/opcode_classes.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opcodes/scratch_address.h"
#include "backend/opt/peephole/peepholes.h"

using namespace rewrite_support;
namespace O = OpTables;

namespace {

constexpr int kFlagPowers = 38;
constexpr int kFlagCombineLds = 135;
constexpr int kFlagScratchOffset = 146;
constexpr uint32_t kFloatOneBits = 0x3F800000u;
// Set on an exponential whose power is not to be reported.
constexpr uint32_t kInstNoPowReport = 0x400000;

// The immediate offset of a scratch access: its register type and value in
// per-kind words 5 and 6.
void SetScratchOffset(IRInst* inst, uint32_t type, int32_t value) {
  inst->kindData[4] = type;
  inst->kindData[5] = static_cast<uint32_t>(value);
}

bool AndSetDx10ToSetFloat(IRInst* inst, Compiler* c) {
  // The bits decide, not the kind: the literal pool shares one literal
  // between an integer and a float of the same bits.
  Konst v;
  if (!DuplicatedValue(inst, 2, &v) || v.value != kFloatOneBits) return false;
  IRInst* s = inst->GetParm(1);
  if (s == nullptr) return false;
  const O::Op set = FloatSetOfDx10(s->opInfo->opcode);
  if (set == kNoOp || OpRowHasIntSources(c, s->opInfo->opcode)) return false;
  if (HasResultModifier(inst) || HasModifiers(s, 1) || HasModifiers(s, 2) || HasPWInput(s)) return false;
  ++c->currentCfg->andToSetCount;
  inst->opInfo = c->Lookup(set);
  ReadOperandsOf(inst, s, 1, 2, inst->operands[1].swizzle, c);
  return true;
}

// ------------------------------------------------------------------ power

// The one channel a swizzle reads (any entries ignored); -1 for none or
// several.
int OneChannel(SwizzleOrMaskInfo s) {
  const int ch = ReadChannel(s);
  return ch >= 0 && ch <= 3 ? ch : -1;
}

// X, or its private copy when X is a presubtract, read once more.
IRInst* ReadOfX(IRInst* x, Compiler* c) {
  return IsPresub(x) ? CloneParmIfNecessary(x, c->currentCfg, CfgKeepsUseLists(c->currentCfg)) : x;
}

void ReadX(IRInst* inst, int k, IRInst* x, int d, bool abs, Compiler* c) {
  ReadResult(inst, k, ReadOfX(x, c), ScalarSwizzle[d], abs ? kOperandAbs : 0u, c);
}

// Rule A: exp2(k log2 x) for k = 0, 1, 2, 4 and 0.5. True when rewritten.
bool KnownPower(IRInst* inst, Compiler* c) {
  if (IsInvariant(inst) || !inst->DestWritesOneChannel() || HasModifiers(inst, 1)) return false;
  IRInst* d = inst->GetParm(1);
  if (d == nullptr || d->clamp) return false;
  const bool isLog = IsOp(d, O::IrLogClamp) || IsOp(d, O::IrLogIEEE);
  if (!isLog) {
    for (int k = 1; k <= RewriteInputs(d); ++k) {
      if (HasModifiers(d, k)) return false;
    }
  }
  int ch = OneChannel(inst->operands[1].swizzle);
  if (ch < 0) return false;
  float factor = 1.0f;
  int shift = 0;
  IRInst* cand = d;
  if (d->opInfo->opKind == kOpKindMove) {
    shift = d->resultShift;
    ch = d->operands[1].swizzle[ch];
    cand = d->GetParm(1);
  } else if (IsOp(d, O::IrMulFloat)) {
    shift = d->resultShift;
    cand = nullptr;
    for (int k = 1; k <= 2 && cand == nullptr; ++k) {
      Konst v;
      if (!d->SrcIsDuplicatedConst(k, ScalarMask[ch], v) || v.kind != kKonstFloat) continue;
      factor = AsFloat(v.value);
      ch = d->operands[3 - k].swizzle[ch];
      cand = d->GetParm(3 - k);
    }
  } else if ((IsOp(d, O::IrAddFloat) || IsOp(d, O::IrPresubAdd)) && d->GetParm(1) == d->GetParm(2) &&
             d->operands[1].swizzle == d->operands[2].swizzle) {
    factor = 2.0f;
    shift = d->resultShift;
    ch = d->operands[1].swizzle[ch];
    cand = d->GetParm(1);
  }
  if (cand == nullptr || ch < 0 || ch > 3) return false;
  IRInst* log = cand;
  if (!CheckForQualifyingLog(&log, ch, c)) return false;
  factor *= GetShiftMultiplier(log->resultShift + shift);
  const bool sqrtOk = c->target->IsOpcodeSupported(O::IrSqrt, c);
  if (!(factor == 0.0f || factor == 1.0f || factor == 2.0f || factor == 4.0f || (factor == 0.5f && sqrtOk))) {
    return false;
  }
  // A log of several channels is no single power: the report may still see it.
  const int dc = OneChannel(log->operands[1].swizzle);
  IRInst* x = log->GetParm(1);
  if (dc < 0 || x == nullptr) return false;
  const bool abs = (log->operands[1].flags & kOperandAbs) != 0;

  DropInputUse(inst, 1, c);
  inst->operands[1].Clear();
  inst->operands[1].regNum = -1;
  inst->operands[1].regType = kNoRegType;
  CFG* cfg = c->currentCfg;
  if (factor == 0.0f) {
    inst->SetOpCodeAndAdjustInputs(O::IrMovFloat, c);
    inst->SetConstArg(cfg, 1, 1.0f, 1.0f, 1.0f, 1.0f);
  } else if (factor == 1.0f || factor == 0.5f) {
    inst->SetOpCodeAndAdjustInputs(factor == 1.0f ? O::IrMovFloat : O::IrSqrt, c);
    ReadX(inst, 1, x, dc, abs, c);
  } else if (factor == 2.0f) {
    inst->SetOpCodeAndAdjustInputs(O::IrMulFloat, c);
    ReadX(inst, 1, x, dc, abs, c);
    ReadX(inst, 2, x, dc, abs, c);
  } else {
    IRInst* n = NewTemp(O::IrMulFloat, c);
    n->operands[0].swizzle = ScalarMask[dc];
    n->operands[0].flags = 0;
    ReadX(n, 1, x, dc, abs, c);
    ReadX(n, 2, x, dc, abs, c);
    inst->block->InsertBefore(*inst, *n);
    inst->SetOpCodeAndAdjustInputs(O::IrMulFloat, c);
    ReadResult(inst, 1, n, ScalarSwizzle[dc], 0, c);
    ReadResult(inst, 2, n, ScalarSwizzle[dc], 0, c);
    WildCardSwizzle(n, 1, cfg);
    WildCardSwizzle(n, 2, cfg);
  }
  for (int k = 1; k <= RewriteInputs(inst); ++k) WildCardSwizzle(inst, k, cfg);
  KillIfUnused(d, c);
  return true;
}

// Rule B: two channels of one power of an unknown constant exponent are
// reported to the driver.
void ReportUnknownPower(IRInst* inst, Compiler* c) {
  IRInst* p = PWInput(inst);
  if (p == nullptr || (inst->flags & kInstNoPowReport) != 0 || IsInvariant(p) || !SingleUse(p, c)) return;
  if (inst->clamp != p->clamp || inst->resultShift != p->resultShift) return;
  IRInst* log1 = nullptr;
  IRInst* x1 = nullptr;
  IRInst* k1 = nullptr;
  IRInst* log2 = nullptr;
  IRInst* x2 = nullptr;
  IRInst* k2 = nullptr;
  auto* self = static_cast<IrExp*>(c->Lookup(O::IrExp));
  if (!self->OneChannelPowUnknownConst(inst, &log1, &x1, &k1, c)) return;
  if (!IsOp(p, O::IrExp) || !self->OneChannelPowUnknownConst(p, &log2, &x2, &k2, c)) return;
  if (k1 != k2 || !(x1 == x2 || (IsPresub(x1) && IsPresub(x2) && eq_psb(x1, x2)))) return;
  if (c->handle != nullptr) c->handle->ExtReportPOWofConst(c->currentCfg->shaderKind == 0, k1->operands[0].regNum);
}

}  // namespace

int IrAndInt::Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* c) {
  if (RewriteAndSetDx10ToSetFloat(inst, c)) return 1;
  return RebalanceFromTop(this, consumer, index, inst, c);
}
bool IrAndInt::RewriteAndSetDx10ToSetFloat(IRInst* inst, Compiler* c) { return AndSetDx10ToSetFloat(inst, c); }

// ----------------------------------------------------------------- scratch

namespace {

bool ScratchWithUses(IRInst* inst, Compiler* c) {
  if (!c->OptFlagIsOn(kFlagScratchOffset)) return false;
  IRInst* a = inst->GetParm(2);
  if (a == nullptr) return false;
  IRInst* r = RemoveSwizzleMoves(a, c);
  if (r != nullptr && r != a) inst->SetParm(2, r, CfgKeepsUseLists(c->currentCfg), c);
  return false;
}

int ScratchRewrite(IRInst* inst, Compiler* c) {
  if (!c->OptFlagIsOn(kFlagScratchOffset)) return 0;
  IRInst* a = inst->GetParm(2);
  IRInst* gpr = nullptr;
  int constant = 0;
  if (a == nullptr || !IsIntAddofGPRPlusConstantAndGPRPositive(a, gpr, constant, inst->operands[2].swizzle, c)) {
    return 0;
  }
  ReadResult(inst, 2, gpr, inst->operands[2].swizzle, Modifiers(inst, 2), c);
  SetScratchOffset(inst, OpTables::kRegLOAD_STORE_OFFSET, constant);
  KillIfUnused(a, c);
  return 1;
}

}  // namespace

bool IrScratchLoad::RewriteWithUses(IRInst* inst, Compiler* c) { return ScratchWithUses(inst, c); }
bool IrScratchStore::RewriteWithUses(IRInst* inst, Compiler* c) { return ScratchWithUses(inst, c); }
int IrScratchLoad::Rewrite(IRInst*, int, IRInst* inst, Compiler* c) { return ScratchRewrite(inst, c); }
int IrScratchStore::Rewrite(IRInst*, int, IRInst* inst, Compiler* c) { return ScratchRewrite(inst, c); }

// ----------------------------------------------------- level zero and LDS

#define VX_SAMPLE_LEVEL_ZERO(Class)                             \
  int Class::Rewrite(IRInst*, int, IRInst* inst, Compiler* c) { \
    ReWriteSampleLToSampleLZ(inst, c);                          \
    return 0;                                                   \
  }
VX_SAMPLE_LEVEL_ZERO(IrSampleL)
VX_SAMPLE_LEVEL_ZERO(IrSampleCL)
VX_SAMPLE_LEVEL_ZERO(IrSample_L_CA)
VX_SAMPLE_LEVEL_ZERO(IrSampleCL_CA)
VX_SAMPLE_LEVEL_ZERO(IrSample_L_EXT)
VX_SAMPLE_LEVEL_ZERO(IrSampleCL_EXT)
VX_SAMPLE_LEVEL_ZERO(IrFetchTextureLOD)
#undef VX_SAMPLE_LEVEL_ZERO

int IrLDSWrite::Rewrite(IRInst* consumer, int index, IRInst* inst, Compiler* c) {
  if (c->OptFlagIsOn(kFlagCombineLds)) RewriteCombineLDSWrite(consumer, index, inst, c);
  return 0;
}

// --------------------------------------------------------------- exponent

int IrExp::Rewrite(IRInst*, int, IRInst* inst, Compiler* c) {
  if (!c->OptFlagIsOn(kFlagPowers)) return 0;
  if (KnownPower(inst, c)) return 1;
  ReportUnknownPower(inst, c);
  return 0;
}
