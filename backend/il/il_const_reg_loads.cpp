// Float-constant reads on targets without constant registers (a load from the
// constant buffer that stands in for them), and the explicit [0, 1] clamp of
// targets without a result clamp.
#include "backend/il/il_inst_fields.h"
#include "backend/il/il_operand_support.h"
#include "backend/ir/konst.h"

using namespace ilop;

namespace {

using OpTables::Op;

// Option flags: the clamp of constants 0-7 to [-1, 1], and the constant
// cache (the clamp applies only without it).
constexpr int kFlagClampLowConstants = 150;
constexpr int kFlagConstantCache = 85;
constexpr uint32_t kLowConstants = 7;

}  // namespace

VRegInfo* CFG::ConvertConstRegToCBLoad(DList* list, IL_Src* src, IL_Rel_Addr* rel) {
  HwLimits* hw = compiler->target;
  const uint32_t n = src->token & 0xFFFFu;
  VRegInfo* t = NewTemp(this);
  VRegInfo* index = nullptr;
  bool loaded = true;

  if (rel != nullptr) {
    VRegInfo* sa = vregTable->FindOrCreate(OpTables::kRegSA, static_cast<int>(rel->token & 0xFFFFu), 0);
    index = NewTemp(this);
    const uint32_t c = (rel->token >> 17) & 0x7u;
    // Components 4 and 5 are the format's constants 0 and 1: no register.
    if (c >= 4) Fail(this, kResultInternal);
    IRInst* mv = NewInst(this, Op::IrMovFloat);
    WriteReg(mv, index, SwizzleOrMaskInfo(kAllWritten));
    ReadReg(mv, 1, sa, ScalarSwizzle[c]);
    AppendTo(list, mv);
    IRInst* cvt = NewInst(this, sa->addressRounding != 0 ? Op::IrF2IntRpi : Op::IrF2IntFloor);
    WriteReg(cvt, index, SwizzleOrMaskInfo(kAllWritten));
    ReadReg(cvt, 1, index, kXXXX);
    AppendTo(list, cvt);
    if (n != 0) {
      IRInst* add = NewInst(this, Op::IrAddInt);
      WriteReg(add, index, SwizzleOrMaskInfo(kAllWritten));
      ReadReg(add, 1, index, kXXXX);
      ReadInt(add, this, 2, static_cast<int32_t>(n));
      AppendTo(list, add);
    }
  } else if (VRegInfo* defined = vregTable->Find(OpTables::kRegC, static_cast<int>(n), 0);
             defined != nullptr && defined->defs != nullptr && defined->defs->Count() != 0) {
    // A constant the shader defines: its values, channel by channel.
    const IRInst* d = (*defined->defs)[0];
    for (int k = 0; k < 4; ++k) {
      const Konst v{kKonstFloat, GetKonst(d, k).value};
      IRInst* mv = NewInst(this, Op::IrMovFloat);
      WriteReg(mv, t, ScalarMask[k]);
      mv->SetConstArg(this, 1, v, v, v, v);
      AppendTo(list, mv);
    }
    loaded = false;
  }

  if (loaded) {
    const int b = hw->GetConstRegBuffId(compiler);
    // The target names no buffer (negative) or one past its bound.
    if (b < 0 || b >= hw->GetMaxCbForCk()) Fail(this, kResultInternal);
    VRegInfo* cb = vregTable->FindOrCreate(IRType(this, IL_REGTYPE_BUFF), b, 0);
    IRInst* load = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(Op::IrCbLoad, compiler);
    WriteReg(load, t, SwizzleOrMaskInfo(kAllWritten));
    ReadReg(load, 1, cb, kIdentity);
    if (index != nullptr) {
      ReadReg(load, 2, index, kXXXX);
    } else {
      ReadInt(load, this, 2, static_cast<int32_t>(n));
    }
    SetLoadBufferNumber(load, b);
    AppendTo(list, load);
    if (rel == nullptr && compiler->OptFlagIsOn(kFlagClampLowConstants) &&
        !compiler->OptFlagIsOn(kFlagConstantCache) && n <= kLowConstants) {
      // Each channel clamped on its own.
      IRInst* lo = NewInst(this, Op::IrMinFloat);
      WriteReg(lo, t, SwizzleOrMaskInfo(kAllWritten));
      ReadReg(lo, 1, t, kIdentity);
      ReadFloat(lo, this, 2, 1.0f);
      AppendTo(list, lo);
      IRInst* hi = NewInst(this, Op::IrMaxFloat);
      WriteReg(hi, t, SwizzleOrMaskInfo(kAllWritten));
      ReadReg(hi, 1, t, kIdentity);
      ReadFloat(hi, this, 2, -1.0f);
      AppendTo(list, hi);
    }
  }

  src->token = RenameToken(this, src->token, t->GetEffectiveName(),
                           static_cast<uint32_t>(OpTables::ir2il_reg_mapping[OpTables::kRegR]));
  return t;
}

IRInst* CFG::DoClamp01Expansion(int reg, DList* list) {
  IRInst* lo = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(Op::IrMaxFloat, compiler);
  WriteNum(lo, reg, OpTables::kRegR, SwizzleOrMaskInfo(kAllWritten));
  ReadNum(lo, 1, reg, OpTables::kRegR, kIdentity, compiler);
  ReadFloat(lo, this, 2, 0.0f);
  AppendTo(list, lo);
  IRInst* hi = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(Op::IrMinFloat, compiler);
  WriteNum(hi, reg, OpTables::kRegR, SwizzleOrMaskInfo(kAllWritten));
  ReadNum(hi, 1, reg, OpTables::kRegR, kIdentity, compiler);
  ReadFloat(hi, this, 2, 1.0f);
  AppendTo(list, hi);
  return hi;
}
