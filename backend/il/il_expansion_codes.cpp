// The expansion-program codes that fill operands and set instruction fields:
// operands from the IL statement, temporaries and constants, the
// translation-time condition ids, the compare value, resources, the
// address-register load, invariance, the fetch-control word, the post
// swizzle and the fetch-record fields.
#include <cstring>

#include "backend/il/il_expansion_codes.h"

#include "backend/il/il2ir_state.h"
#include "backend/il/il2ir_table.h"
#include "backend/il/il_barrier_uav.h"
#include "backend/il/il_inst_fields.h"
#include "backend/il/il_inst_iterator.h"
#include "backend/il/il_operand_support.h"
#include "backend/ir/block.h"
#include "backend/ir/konst.h"
#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/opcode_setup.h"
#include "backend/target/assembly_inst_fields.h"

using namespace ilop;

namespace {

constexpr uint32_t kFirstOperandCode = EXP_DST0;
// Resource numbers the hardware record's resources-used words hold.
constexpr uint32_t kRecordedResources = 128;
constexpr uint32_t kResourceRecordWords = 6;

uint32_t Token(ExpState& e) { return e.tr->it->Inst()[0]; }
uint32_t Bits(uint32_t tok, int at, int n) { return (tok >> at) & ((1u << n) - 1u); }
float AsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Claims the next operand slot of the current instruction.
int NextSlot(ExpState& e) {
  il2ir::ExpCurrentInst(e);
  return e.nextOperand++;
}

// Operand k reads (or, for k = 0, writes) r; the flags set by EXP_NEG and
// EXP_ABS stay.
void FillReg(ExpState& e, int k, VRegInfo* r) {
  Compiler* c = e.tr->cfg->compiler;
  IRInst* inst = e.inst;
  OperandOf(inst, k, c);
  inst->SetOperandWithVReg(k, r);
  if (k == 0) {
    inst->operands[0].swizzle = e.mask;
  } else {
    SwizzleOrMaskInfo sw = e.swizzle;
    e.tr->cfg->SetSrcModifiers(sw, nullptr, k, inst);
  }
}

// The resource number r of bits 16-23 of the instruction token; a number at
// or beyond the target's limit or the CFG's resource records names no
// resource and fails as a declared index beyond its limit.
uint32_t ResourceNumber(ExpState& e) {
  CFG* cfg = e.tr->cfg;
  const uint32_t r = Bits(Token(e), 16, 8);
  if (static_cast<int64_t>(r) >= cfg->compiler->target->resourceCount || static_cast<int64_t>(r) >= cfg->resourceRecords) {
    cfg->compiler->FailWithoutRetry(kResultIndexBeyondLimit);
  }
  return r;
}

void SetResource(ExpState& e, bool kill) {
  CFG* cfg = e.tr->cfg;
  IRInst* inst = il2ir::ExpCurrentInst(e);
  const uint32_t r = ResourceNumber(e);
  if (!kill) {
    if (static_cast<int32_t>(r) > cfg->highestResource) cfg->highestResource = static_cast<int32_t>(r);
    // The record operation leaves merged compiles alone.
    if (r < kRecordedResources) HwLimits::RecordTextureResource(static_cast<int>(r), cfg->compiler);
  }
  SetFetchResource(inst, static_cast<int32_t>(r));
  ClearFetchResourceKind(inst);
  if (!kill) {
    const uint32_t* rec = static_cast<const uint32_t*>(cfg->resourceTable) + kResourceRecordWords * r;
    SetFetchCoordMode(inst, IL2IR_TexCoordMode(rec[0]));
  }
}

// k of bits 22-24: t1 = source 0 + c with c the compared value's distance
// from the IL comparison value; the code after it is skipped.
void CompareValue(ExpState& e) {
  CFG* cfg = e.tr->cfg;
  Compiler* c = cfg->compiler;
  const uint32_t k = Bits(Token(e), 22, 3);
  if (k == 0) return;
  // Values above 4 are no comparison value of the IL.
  if (k > 4) c->FailWithoutRetry(kResultUnsupportedOperand);
  IRInst* inst = il2ir::ExpCurrentInst(e);
  static constexpr float kMagnitude[5] = {0.0f, 0.5f, 1.0f, 0.5f, 1.0f};
  ILInstIterator& it = *e.tr->it;
  if (it.NumSrc() == 0) c->FailWithoutRetry(kResultInternal);
  IL_Src* src = reinterpret_cast<IL_Src*>(it.Src(0, 0));
  VRegInfo* t1 = il2ir::ExpTemp(e, 1);
  IRInst* add = NewInst(cfg, OpTables::IrAddFloat);
  WriteReg(add, t1, SwizzleOrMaskInfo(kAllWritten));
  OperandOf(add, 1, c)->regNum = SourceNumber(cfg, src->token);
  add->operands[1].regType = static_cast<uint32_t>(IRType(cfg, ilfmt::RegType(src->token)));
  SwizzleOrMaskInfo sw = e.swizzle;
  cfg->SetSrcModifiers(sw, src, 1, add);
  ReadFloat(add, cfg, 2, kMagnitude[k]);
  if (k <= 2) add->operands[2].flags |= kOperandNegate;
  il2ir::ExpAppend(e, add);
  const int slot = NextSlot(e);
  OperandOf(inst, slot, c);
  inst->SetOperandWithVReg(slot, t1);
  inst->GetOperand(slot)->swizzle = kIdentity;
  ++e.position;
}

void AddressLoad(ExpState& e) {
  CFG* cfg = e.tr->cfg;
  ILInstIterator& it = *e.tr->it;
  if (it.NumDst() == 0) cfg->compiler->FailWithoutRetry(kResultInternal);
  const uint32_t tok = it.Dst(0, 0)[0];
  VRegInfo* r = cfg->vregTable->FindOrCreate(IRType(cfg, ilfmt::RegType(tok)), RegNumber(tok), 0);
  if (Bits(Token(e), 16, 14) != 0) r->addressRounding = 1;
}

void Invariant(ExpState& e) {
  CFG* cfg = e.tr->cfg;
  IRInst* inst = il2ir::ExpCurrentInst(e);
  if (cfg->invariantSet == nullptr) cfg->invariantSet = Vector<IRInst*>::Create(cfg->compiler->MakeAp(Compiler::kIRArena));
  cfg->invariantSet->Append(inst);
  inst->flags |= kInstInvariant;
}

// Source 1's swizzle s moves behind the operation: the instruction writes a
// temporary in the channels s reads, and a move through s into the
// instruction's destination follows the statement.
void PostSwizzle(ExpState& e) {
  CFG* cfg = e.tr->cfg;
  IRInst* inst = il2ir::ExpCurrentInst(e);
  IRInst::Operand* src = inst->GetOperand(1);
  if (src == nullptr) return;
  const SwizzleOrMaskInfo s = src->swizzle;
  if (s.Value() == kIdentitySwizzle) return;
  SwizzleOrMaskInfo readMask(kNoneWritten);
  for (int c = 0; c < 4; ++c) {
    if (s[c] >= 0 && s[c] <= 3) readMask.Set(s[c], 0);
  }
  IRInst* move = NewInst(cfg, OpTables::IrMovFloat);
  move->operands[0] = inst->operands[0];
  move->destRelOffset = inst->destRelOffset;
  VRegInfo* t = NewTemp(cfg);
  ReadReg(move, 1, t, s);
  WriteReg(inst, t, readMask);
  inst->destRelOffset = 0;
  src->swizzle = kIdentity;
  e.tr->post->Insert(*move);
}

FetchRecord* RecordOf(ExpState& e) {
  IRInst* inst = il2ir::ExpCurrentInst(e);
  if (!HasFetchRecord(inst) || GetFetchRecord(inst) == nullptr) e.tr->cfg->compiler->FailWithoutRetry(kResultInternal);
  return GetFetchRecord(inst);
}

}  // namespace

namespace il2ir {

void ExpFillFromIL(ExpState& e, uint32_t code) {
  CFG* cfg = e.tr->cfg;
  const int slot = NextSlot(e);
  SwizzleOrMaskInfo sw = e.swizzle;
  IRInst* after = cfg->ExpandOperandForExpansion(static_cast<int>(code - kFirstOperandCode), slot, *e.tr->it, e.inst, 0,
                                                 e.mask, sw, e.tr->loops, e.ilMaskOnly, e.tr->current);
  if (after != nullptr) e.tr->post->Insert(*after);
}

void ExpFillMaxThreadBlock(ExpState& e) { SetMaxTBAsOperand(e.inst, NextSlot(e), e.tr->cfg); }

void ExpFillTemp(ExpState& e, uint32_t k) {
  const int slot = NextSlot(e);
  FillReg(e, slot, ExpTemp(e, k));
}

void ExpFillConstant(ExpState& e, uint32_t code) {
  CFG* cfg = e.tr->cfg;
  const int slot = NextSlot(e);
  IRInst* inst = e.inst;
  OperandOf(inst, slot, cfg->compiler);
  switch (code) {
    case EXP_FCONST:
      ReadFloat(inst, cfg, slot, AsFloat(e.Arg(1)));
      ++e.position;
      return;
    case EXP_ICONST:
      ReadInt(inst, cfg, slot, static_cast<int32_t>(e.Arg(1)));
      ++e.position;
      return;
    case EXP_FCONST4: {
      ReadFloats(inst, cfg, slot, AsFloat(e.Arg(1)), AsFloat(e.Arg(2)), AsFloat(e.Arg(3)), AsFloat(e.Arg(4)));
      e.position += 4;
      IRInst::Operand* op = inst->GetOperand(slot);
      const SwizzleOrMaskInfo own = op->swizzle;
      SwizzleOrMaskInfo composed;
      for (int c = 0; c < 4; ++c) {
        const int s = e.swizzle[c];
        composed.Set(c, s >= 0 && s <= 3 ? own[s] : s);
      }
      op->swizzle = composed;
      return;
    }
    default: {  // EXP_KILL_REG
      IRInst::Operand* op = inst->GetOperand(slot);
      op->reg = nullptr;
      op->regNum = 0;
      op->regType = static_cast<uint32_t>(OpTables::kRegKN);
      return;
    }
  }
}

bool ExpConditionHolds(ExpState& e, uint32_t id) {
  const uint32_t tok = Token(e);
  switch (id) {
    case EXP_COND_CONTROL_BIT2:
      return Bits(tok, 18, 1) != 0;
    case EXP_COND_BIT24:
      return Bits(tok, 24, 1) != 0;
    case EXP_COND_ALWAYS:
      return true;
    case EXP_COND_PIXEL_SHADER:
      return e.tr->cfg->shaderKind == 1;
    case EXP_COND_DST_X:
    case EXP_COND_DST_Y:
    case EXP_COND_DST_Z:
    case EXP_COND_DST_W: {
      ILInstIterator& it = *e.tr->it;
      if (it.NumDst() == 0) return false;
      const uint32_t* d = it.Dst(0, 0);
      return !ilfmt::HasMod(d[0]) || ilfmt::DstWriteMode(d[1], id - EXP_COND_DST_X) == 1;
    }
    default:
      // The local-memory conditions (118, 122) belong to programs this
      // target does not run; every other id is false.
      return false;
  }
}

void ExpInstructionCode(ExpState& e, uint32_t code) {
  switch (code) {
    case EXP_CMPVAL:
      CompareValue(e);
      return;
    case EXP_RESOURCE:
      SetResource(e, false);
      return;
    case EXP_KILL_RESOURCE:
      SetResource(e, true);
      return;
    case EXP_MOVA:
      AddressLoad(e);
      return;
    case EXP_INVARIANT:
      Invariant(e);
      return;
    case EXP_FETCH_WORD: {
      IRInst* inst = ExpCurrentInst(e);
      SetFetchControlWord(inst, e.Arg(1));
      // On a fetch the word also picks, per destination channel, the channel
      // of the fetch's result that lands there. A gradient fetch returns the
      // x and y derivatives of two source channels side by side (d/dx s.x,
      // d/dy s.x, d/dx s.y, d/dy s.y): DSX keeps x and z, DSY y and w, and
      // without the selects both would write the same four values.
      if (HasFetchRecord(inst)) SetFetchSelectCodes(inst, SwizzleOrMaskInfo(e.Arg(1)));
      ++e.position;
      return;
    }
    case EXP_POST_SWIZZLE:
      PostSwizzle(e);
      return;
    case EXP_FETCH_BIT24:
      RecordOf(e)->centreSampling = static_cast<uint16_t>(Bits(Token(e), 24, 1));
      return;
    case EXP_TEXEL_OFFSET_A:
    case EXP_TEXEL_OFFSET_B:
      RecordOf(e);
      e.inst->SetXOffsetForTexture(AsFloat(e.Arg(1)));
      ++e.position;
      return;
    default:
      e.tr->cfg->compiler->FailWithoutRetry(kResultInternal);
  }
}

}  // namespace il2ir
