// Thread-group barriers, the maximum-thread-block literal and the UAV
// return-buffer services of the IL translation.
#include <initializer_list>

#include "backend/il/il_barrier_uav.h"

#include "backend/il/il_inst_fields.h"
#include "backend/il/il_operand_support.h"
#include "backend/ir/block.h"
#include "backend/ir/konst.h"

using namespace ilop;

namespace {

using OpTables::Op;

constexpr uint32_t kLiteralValueUnknown = 0x8;  // flag bit 3: no channel value is to be trusted
// Barriers across more threads than this, or a per-group local data store
// above this size, let the group id channel read x instead of y.
constexpr uint32_t kMaxThreadsForGroupChannel = 512;
constexpr uint64_t kMaxLdsBytesForGroupChannel = 2048;

// A literal of this shader alone, integer 0 in every channel with no channel
// marked defined, so nothing folds it during translation; its value comes
// later. Answers its definition.
IRInst* NewOpaqueLiteral(CFG* cfg) {
  VRegTable* table = cfg->vregTable;
  const int number = table->NextKonstNum();
  table->Create(OpTables::kRegK, number, 0);
  IRInst* def = table->FindOrCreateInstForConst(OpTables::kRegK, number);
  for (int c = 0; c < 4; ++c) SetKonst(def, c, Konst{kKonstInt, 0});
  SetDefinedChannels(def, 0);
  def->flags |= kLiteralValueUnknown;
  return def;
}

// Operand i of inst reads the register def defines, through x.
void ReadLiteral(IRInst* inst, int i, IRInst* def, Compiler* c) {
  VRegInfo* r = def->operands[0].reg;
  if (r == nullptr) c->FailWithoutRetry(kResultInternal);
  IRInst::Operand* op = OperandOf(inst, i, c);
  op->reg = r;
  op->regNum = r->GetEffectiveName();
  op->regType = def->operands[0].regType;
  op->swizzle = kXXXX;
}

void Append(CFG* cfg, IRInst* inst) { cfg->BUAndDAppendValidate(inst, cfg->entryBlock); }

// dst under mask <- op(a, b[, c]) with sources given as (type, number,
// swizzle) or as integer literals.
struct Src {
  OpTables::RegType type;
  int32_t number;
  SwizzleOrMaskInfo swizzle;
  bool literal;
  int32_t value;
};
Src Reg(OpTables::RegType t, int32_t n, SwizzleOrMaskInfo s = kXXXX) { return {t, n, s, false, 0}; }
Src Lit(int32_t v) { return {OpTables::kRegK, 0, kXXXX, true, v}; }
IRInst* Emit(CFG* cfg, Op op, VRegInfo* dst, SwizzleOrMaskInfo mask, std::initializer_list<Src> srcs) {
  IRInst* inst = NewInst(cfg, op);
  WriteReg(inst, dst, mask);
  int i = 1;
  for (const Src& s : srcs) {
    if (s.literal) {
      ReadInt(inst, cfg, i, s.value);
    } else {
      ReadNum(inst, i, s.number, s.type, s.swizzle, cfg->compiler);
    }
    ++i;
  }
  return inst;
}

}  // namespace

void SetMaxTBAsOperand(IRInst* inst, int operandIndex, CFG* cfg) {
  Compiler* c = cfg->compiler;
  if (cfg->maxThreadBlockLiteral == nullptr) cfg->maxThreadBlockLiteral = NewOpaqueLiteral(cfg);
  IRInst* def = cfg->maxThreadBlockLiteral;
  ReadLiteral(inst, operandIndex, def, c);
  if (operandIndex == 0) {
    // A destination naming an indexed set takes the set's offset.
    VRegInfo* r = def->operands[0].reg;
    if (r != nullptr && r->IsAddrIndexedSet()) inst->destRelOffset = static_cast<uint32_t>(r->GetRelAddrOffset());
  }
}

int InitBarrier(CFG* cfg, Compiler* compiler) {
  VRegInfo* b = NewTemp(cfg);
  IRInst* ones = Emit(cfg, Op::IrMovFloat, b, ScalarMask[0], {Lit(-1)});
  Append(cfg, ones);
  IRInst* group = Emit(cfg, Op::IrAndInt, b, ScalarMask[1], {Reg(OpTables::kRegT_BIDF, 0)});
  SetMaxTBAsOperand(group, 2, cfg);
  Append(cfg, group);
  const int w = compiler->target->GetWavefrontSize(compiler);
  // The lane: the flat thread id masked with the wavefront size - 1 (with no
  // wavefront size, every bit).
  IRInst* lane = Emit(cfg, Op::IrAndInt, b, ScalarMask[2],
                      {Reg(OpTables::kRegI_TIDF, 0), Lit(static_cast<int32_t>(static_cast<uint32_t>(w) - 1u))});
  Append(cfg, lane);
  cfg->barrierTemp = b->GetEffectiveName();
  cfg->barrierSetUp = 1;
  return cfg->barrierTemp;
}

IRInst* CreateBarrierInst(int barrierTemp, CFG* cfg, Compiler* compiler) {
  HwLimits* hw = compiler->target;
  IRInst* fence = NewInst(cfg, Op::IrFence);
  WriteNum(fence, 0, OpTables::kRegF_T, SwizzleOrMaskInfo(kAllWritten));
  SetLdsFence(fence, 1);
  if (hw->SupportNativeBarrier()) {
    fence->numInputs = 0;
    return fence;
  }
  fence->numInputs = 2;
  const uint32_t threads = cfg->threadGroupSize[3];
  const uint32_t w = static_cast<uint32_t>(hw->GetWavefrontSize(compiler));
  // Threads rounded up to whole wavefronts (unsigned 32-bit, as the hardware
  // computes it), times each thread's share of the local data store.
  const uint32_t rounded = (threads + w - 1u) & (0u - w);
  const bool wide = cfg->ldsSharingMode == 1 || threads > kMaxThreadsForGroupChannel ||
                    static_cast<uint64_t>(rounded) * cfg->ldsSizePerThread > kMaxLdsBytesForGroupChannel;
  ReadNum(fence, 1, barrierTemp, OpTables::kRegR,
          wide ? SwizzleOrMaskInfo(0, 0, 2, 0) : SwizzleOrMaskInfo(0, 1, 2, 0), compiler);
  if (cfg->barrierKonstReg < 0) {
    cfg->barrierKonstReg = hw->NextPhysKonstRegNum(OpTables::kRegKI, 3, -1, false, nullptr, compiler);
  }
  const int k = cfg->barrierKonstReg;
  if (cfg->vregTable->Find(OpTables::kRegKI, k, 0) == nullptr) {
    cfg->vregTable->Create(OpTables::kRegKI, k, 0);
    IRInst* def = cfg->vregTable->FindOrCreateInstForConst(OpTables::kRegKI, k);
    SetKonst(def, 0, Konst{kKonstInt, 0xFFFFFFFFu});
    SetDefinedChannels(def, DefinedChannels(def) | 1u);
  }
  ReadNum(fence, 2, k, OpTables::kRegKI, kXXXX, compiler);
  return fence;
}

UavRecord* UavRecordOf(CFG* cfg, int uav) {
  // Only UAVs the table has a record for.
  if (uav < 0 || uav >= cfg->uavRecords) return nullptr;
  Arena* ir = cfg->compiler->MakeAp(Compiler::kIRArena);
  if (cfg->uavTranslationRecords == nullptr) cfg->uavTranslationRecords = Vector<UavRecord*>::Create(ir);
  Vector<UavRecord*>* v = cfg->uavTranslationRecords;
  while (v->Count() <= static_cast<uint32_t>(uav)) v->Append(nullptr);
  UavRecord*& r = (*v)[static_cast<uint32_t>(uav)];
  if (r == nullptr) r = new (ir->PlaceObject(sizeof(UavRecord))) UavRecord();
  return r;
}

void ComputeUavRtnBufStartPos(int uav, CFG* cfg, Compiler* compiler) {
  UavRecord* rec = UavRecordOf(cfg, uav);
  if (rec == nullptr) compiler->FailWithoutRetry(kResultUnsupportedOperand);
  IRInst* stride = NewOpaqueLiteral(cfg);
  rec->returnStride = stride;
  VRegInfo* p = NewTemp(cfg);
  const int32_t pn = p->GetEffectiveName();
  const int w = compiler->target->GetWavefrontSize(compiler);
  // The lane among the active lanes below it.
  IRInst* count = Emit(cfg, Op::IrMbcnt64, p, SwizzleOrMaskInfo(0, 0, 1, 1), {Lit(-1)});
  Append(cfg, count);
  Append(cfg, Emit(cfg, Op::IrMulAddUint24, p, ScalarMask[2],
                   {Reg(OpTables::kRegSE_ID, 0), Lit(256), Reg(OpTables::kRegH_WID, 0)}));
  Append(cfg, Emit(cfg, Op::IrMulAddUint24, p, ScalarMask[0],
                   {Reg(OpTables::kRegR, pn, ScalarSwizzle[2]), Lit(w), Reg(OpTables::kRegR, pn, kXXXX)}));
  IRInst* mul = Emit(cfg, Op::IrMulUint24, p, ScalarMask[1], {Reg(OpTables::kRegR, pn, kXXXX)});
  ReadLiteral(mul, 2, stride, compiler);
  Append(cfg, mul);
  rec->returnStart = pn;
}

void FixUavLoadFromDbToCb(Vector<IRInst*>* pairs) {
  if (pairs == nullptr) return;
  for (uint32_t i = 0; i + 1 < pairs->Count(); i += 2) {
    IRInst* a = (*pairs)[i];
    IRInst* b = (*pairs)[i + 1];
    if (a == nullptr || b == nullptr) continue;
    VRegInfo* ra = a->operands[0].reg;
    VRegInfo* rb = b->operands[0].reg;
    const SwizzleOrMaskInfo ma = a->operands[0].swizzle;
    if (ra == nullptr || rb == nullptr) continue;
    rb->RemoveDef(b);
    ra->RemoveDef(a);
    b->SetOperandWithVReg(0, ra);
    b->operands[0].swizzle = ma;
    ra->BumpDefs(b);
    a->SetOperandWithVReg(0, rb);
    rb->BumpDefs(a);
  }
}
