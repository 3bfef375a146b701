// Gradient samples whose gradients are the screen-space derivatives of their
// own coordinate become ordinary samples, which derive the gradients
// themselves. Otherwise, where the target asks for it, a gradient sample
// whose coordinate or gradients depend on a fetched or merged value samples
// at an explicit level computed from the gradients instead.
#include <initializer_list>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/arena_stack.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/ssa/channel_trace.h"
#include "backend/opt/ssa/current_value.h"

namespace {

constexpr uint32_t kOpKindLoadConstOther = 45;
constexpr uint32_t kDimensionBuffer = 7;
constexpr int kLowerGradientsFlag = 103;
constexpr int kResourceRecordWords = 6;

bool Writes(const IRInst* i, int c) { return i->operands[0].swizzle[c] == 0; }
uint32_t Kind(const IRInst* i) { return i->opInfo->opKind; }
uint32_t Opcode(const IRInst* i) { return i->opInfo->opcode; }

using Producer = TracedChannel;
Producer ChannelTrace(IRInst* i, int ch) { return TraceChannel(i, ch); }

bool PlainMove(const IRInst* i) {
  const uint32_t f = i->operands[1].flags;
  return Kind(i) == kOpKindMove && !i->clamp && i->resultShift == 0 && (f & (kOperandNegate | kOperandAbs)) == 0;
}

// A channel trace continued through plain moves; a producer must exist.
Producer FullTrace(IRInst* i, int ch, Compiler* c) {
  Producer p = ChannelTrace(i, ch);
  for (int steps = 0; p.inst != nullptr && PlainMove(p.inst) && steps < 1 << 20; ++steps) {
    p = ChannelTrace(p.inst->GetParm(1), p.inst->operands[1].swizzle[p.channel]);
  }
  if (p.inst == nullptr) c->FailWithoutRetry(kResultInternal);
  return p;
}

// The channels of each dimension that a coordinate or gradient carries.
SwizzleOrMaskInfo RestrictToDimension(SwizzleOrMaskInfo s, uint32_t dimension) {
  int keep = 4;
  switch (dimension) {
    case 1:   // 1d
    case 5:   // 1darray
      keep = 1;
      break;
    case 2:   // 2d
    case 4:   // cubemap
    case 6:   // 2dmsaa
    case 8:   // 2darray
    case 9:   // 2d_plus_w
    case 10:  // cubemap_plus_w
    case 11:  // cubemaparray
      keep = 2;
      break;
    case 3:  // 3d
      keep = 3;
      break;
    default:
      break;
  }
  for (int c = keep; c < 4; ++c) s.Set(c, kAnyChannel);
  return s;
}

// The dimension of the sample's resource; a resource the table does not
// hold (or none) reads as 0, which keeps every channel.
uint32_t Dimension(const CFG* cfg, const IRInst* sample) {
  const int64_t r = static_cast<int32_t>(sample->kindData[0]);
  if (cfg == nullptr || cfg->resourceTable == nullptr || r < 0 || r >= cfg->resourceRecords) return 0;
  return static_cast<const uint32_t*>(cfg->resourceTable)[r * kResourceRecordWords + 1];
}

OpTables::Op OrdinarySample(uint32_t gradientSample) {
  switch (gradientSample) {
    case OpTables::IrSampleCG: return OpTables::IrSampleC;
    case OpTables::IrSampleCG_CA: return OpTables::IrSampleC_CA;
    case OpTables::IrSample_G_CA: return OpTables::IrFetchTextureMapCA;
    default: return OpTables::IrFetchTextureMap;
  }
}

bool SameModifiers(const IRInst::Operand& a, const IRInst::Operand& b) {
  return (a.flags & (kOperandNegate | kOperandAbs)) == (b.flags & (kOperandNegate | kOperandAbs));
}

// Step A: every considered channel's gradients are IrDsx and IrDsy of the
// coordinate's producer.
bool GradientsAreDerivatives(CurrentValue* cv, const SwizzleOrMaskInfo* sw) {
  IRInst* s = cv->inst;
  Compiler* c = cv->compiler;
  for (int i = 2; i <= 3; ++i) {
    if ((s->operands[i].flags & (kOperandNegate | kOperandAbs)) != 0) return false;
  }
  for (int ch = 0; ch < 4; ++ch) {
    if (sw[1][ch] == kAnyChannel) continue;
    const Producer p = FullTrace(cv->Definition(1), sw[1][ch], c);
    const Producer x = FullTrace(cv->Definition(2), s->operands[2].swizzle[ch], c);
    const Producer y = FullTrace(cv->Definition(3), s->operands[3].swizzle[ch], c);
    if (Opcode(x.inst) != OpTables::IrDsx || Opcode(y.inst) != OpTables::IrDsy) return false;
    // A clamped or scaled derivative is not the coordinate's derivative.
    for (const IRInst* d : {x.inst, y.inst}) {
      if (d->clamp || d->resultShift != 0) return false;
    }
    const bool sameBlock = x.inst->block == s->block && y.inst->block == s->block;
    if (s->block->HasDomFrontier() && !sameBlock) return false;
    if (!SameModifiers(x.inst->operands[1], s->operands[1]) || !SameModifiers(y.inst->operands[1], s->operands[1])) {
      return false;
    }
    for (const Producer& d : {x, y}) {
      const Producer from = ChannelTrace(d.inst->GetParm(1), d.inst->operands[1].swizzle[d.channel]);
      if (from.inst != p.inst || from.channel != p.channel) return false;
    }
  }
  return true;
}

void ToOrdinarySample(CurrentValue* cv) {
  IRInst* s = cv->inst;
  Compiler* c = cv->compiler;
  CFG* cfg = c->currentCfg;
  const uint32_t fetch = s->opInfo->fetchFlags;
  const int inputs = s->opInfo->OperationInputs(s);
  const OpTables::Op op = OrdinarySample(Opcode(s));
  if ((fetch & kFetchOneExtraInput) == 0) {
    s->numInputs = 1;
  } else {
    // The operand after the gradient sample's inputs moves up to operand 2.
    const IRInst::Operand* extra = s->GetOperand(inputs + 1);
    if (extra == nullptr) c->FailWithoutRetry(kResultInternal);
    const IRInst::Operand moved = *extra;
    const bool uses = cfg != nullptr && (cfg->flags & kCfgUseLists) != 0;
    s->SetParm(2, moved.parm, uses, c);
    IRInst::Operand* two = s->GetOperand(2);
    two->reg = moved.reg;
    two->regNum = moved.regNum;
    two->regType = moved.regType;
    two->swizzle = moved.swizzle;
    two->flags = moved.flags;
    s->numInputs = 2;
  }
  s->opInfo = c->Lookup(op);
  cv->UpdateRHS();
}

// Step B: a gradient sample that depends on a value of one of these kinds
// (phis, fetches, loads and the like) is lowered to an explicit level.
bool LowersTheSample(const IRInst* r) {
  if (Opcode(r) == OpTables::IrPhi) return true;
  switch (Kind(r)) {
    case 20: case 33: case 34: case 36: case 37: case 38: case 39: case 41: case 43:
    case 48: case 49: case 51: case 53: case 54:
      return true;
    default:
      return false;
  }
}

bool EndsThePath(const IRInst* r) {
  const uint32_t op = Opcode(r);
  if (op == OpTables::IrDsx || op == OpTables::IrDsy) return true;
  if (Kind(r) == kOpKindLoadConst || Kind(r) == kOpKindLoadConstOther) return true;
  if (op == OpTables::IrCbLoad) {
    const IRInst* index = r->GetParm(2);
    return index != nullptr && Kind(index) == kOpKindLoadConst && index->operands[0].regType != OpTables::kRegSMI;
  }
  return false;
}

bool DependsOnLoweringInput(CurrentValue* cv, const SwizzleOrMaskInfo* sw) {
  Compiler* c = cv->compiler;
  CFG* cfg = c->currentCfg;
  const uint32_t mark = ++cfg->walkNumber;
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  auto* insts = stack<IRInst*>::Create(scratch);
  auto* swizzles = stack<uint32_t>::Create(scratch);
  bool lower = false;
  for (int i = 1; i <= 3; ++i) {
    if (IRInst* d = cv->Definition(i)) {
      insts->Push(d);
      swizzles->Push(sw[i].Value());
    }
  }
  while (!insts->Empty() && !lower) {
    IRInst* item = insts->Pop();
    const SwizzleOrMaskInfo s(swizzles->Pop());
    Producer r;
    SwizzleOrMaskInfo traced(kAnyChannel, kAnyChannel, kAnyChannel, kAnyChannel);
    for (int ch = 0; ch < 4; ++ch) {
      if (s[ch] == kAnyChannel) continue;
      const Producer p = ChannelTrace(item, s[ch]);
      if (p.inst == nullptr) c->FailWithoutRetry(kResultInternal);
      if (r.inst == nullptr) r = p;
      if (p.inst == r.inst) {
        traced.Set(ch, p.channel);
      } else {
        insts->Push(p.inst);
        SwizzleOrMaskInfo one(kAnyChannel, kAnyChannel, kAnyChannel, kAnyChannel);
        one.Set(ch, p.channel);
        swizzles->Push(one.Value());
      }
    }
    if (r.inst == nullptr) continue;  // nothing traced
    IRInst* R = r.inst;
    bool agrees = true;
    for (int ch = 0; ch < 4; ++ch) {
      agrees = agrees && (traced[ch] == s[ch] || traced[ch] == kAnyChannel || s[ch] == kAnyChannel);
    }
    if (agrees && !rewrite_support::HasPWInput(R)) R->walkStamp = mark;
    if (EndsThePath(R)) continue;
    if (LowersTheSample(R)) {
      lower = true;
      break;
    }
    IRInst* pw = rewrite_support::PWInput(R);
    for (int k = 1; k <= R->numInputs; ++k) {
      IRInst* d = R->GetParm(k);
      if (d == nullptr || d->walkStamp == mark) continue;
      const IRInst::Operand* op = R->GetOperand(k);
      if (op == nullptr) continue;
      const SwizzleOrMaskInfo read = op->swizzle;
      SwizzleOrMaskInfo next(kAnyChannel, kAnyChannel, kAnyChannel, kAnyChannel);
      for (int ch = 0; ch < 4; ++ch) {
        if (traced[ch] == kAnyChannel) continue;
        next.Set(ch, read[traced[ch]]);
        // The partial-write input carries only the channels R leaves alone.
        if (pw != nullptr && d == pw && Writes(R, traced[ch])) next.Set(ch, kAnyChannel);
      }
      insts->Push(d);
      swizzles->Push(next.Value());
    }
  }
  InternalVector::Release(swizzles);
  InternalVector::Release(insts);
  return lower;
}

}  // namespace

void CurrentValue::ConvertSampleG() {
  CFG* cfg = compiler->currentCfg;
  IRInst* s = inst;
  const uint32_t dimension = Dimension(cfg, s);
  // The channels each operand is required to supply, cut to the dimension.
  SwizzleOrMaskInfo sw[4];
  for (int i = 1; i <= 3; ++i) {
    const IRInst::Operand* op = s->GetOperand(i);
    if (op == nullptr) compiler->FailWithoutRetry(kResultInternal);
    SwizzleOrMaskInfo v = op->swizzle;
    const RequiredChannels required = Required(i);
    for (int c = 0; c < 4; ++c) {
      if (required[c] == 0) v.Set(c, kAnyChannel);
    }
    sw[i] = RestrictToDimension(v, dimension);
  }
  if (GradientsAreDerivatives(this, sw)) {
    ToOrdinarySample(this);
    return;
  }
  if (!compiler->OptFlagIsOn(kLowerGradientsFlag) || dimension == kDimensionBuffer || cfg == nullptr) return;
  if (!DependsOnLoweringInput(this, sw)) return;
  // The explicit-level sample and the instructions computing its level go
  // in front of this one, which leaves the block.
  cfg->ConvertSampleGToSampleL(s);
  s->Kill(false, compiler);
}
