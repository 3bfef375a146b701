// Hull and domain shader inputs: control points and patch constants live in
// the local data store, so each read becomes address arithmetic from the
// current patch's base addresses and four single-channel LDS reads. The bases
// are computed once per shader, at its start, from driver constants whose
// places the target names.
#include "backend/il/il_inst_fields.h"
#include "backend/il/il_operand_support.h"
#include "backend/ir/block.h"

using namespace ilop;
using ilfmt::RelMode;

namespace {

using OpTables::Op;

// Tessellation factors per patch by domain (isoline, triangle, quad): edge
// plus inside factors.
constexpr int kTessFactors[] = {1 + 1, 3 + 1, 4 + 2};
// Every register of a control point or patch takes four 32-bit channels.
constexpr int64_t kRegisterBytes = 16;

// The driver constants: one constant buffer, each value one component of
// one constant register. A target that does not place them (buffer -1,
// component outside x-w) cannot compile these shaders.
int ConstBuffer(CFG* cfg) {
  const int b = cfg->compiler->target->GetLsHsConstBuffId(cfg->compiler);
  if (b < 0) Fail(cfg, kResultUnsupportedOperand);
  return b;
}
int Component(CFG* cfg, int c) {
  if (c < 0 || c > 3) Fail(cfg, kResultUnsupportedOperand);
  return c;
}
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Instructions of the base computations, appended to the shader's first
// block with their registers bound.
class BaseCode {
 public:
  explicit BaseCode(CFG* cfg) : cfg_(cfg), buffer_(ConstBuffer(cfg)) {
    Block* e = cfg->entryBlock;
    if (e == nullptr || e->NumSuccessors() == 0) Fail(cfg, kResultInternal);
    block_ = e->GetSuccessor(0);
  }
  // dst (all channels) <- cb[index].
  void Load(VRegInfo* dst, int index) {
    IRInst* load = NewInst(cfg_, Op::IrCbLoad);
    WriteReg(load, dst, SwizzleOrMaskInfo(kAllWritten));
    ReadNum(load, 1, buffer_, IRType(cfg_, IL_REGTYPE_BUFF), kIdentity, cfg_->compiler);
    ReadInt(load, cfg_, 2, index);
    SetLoadBufferNumber(load, buffer_);
    Place(load);
  }
  // A source: a register through one channel, the thread register SI 0, or
  // an integer literal.
  struct Src {
    VRegInfo* reg;
    int channel;
    bool thread;
    int32_t literal;
  };
  static Src R(VRegInfo* r, int channel = 0) { return {r, channel, false, 0}; }
  static Src SI(int channel) { return {nullptr, channel, true, 0}; }
  static Src L(int32_t v) { return {nullptr, 0, false, v}; }
  IRInst* Op2(Op op, VRegInfo* dst, Src a, Src b) {
    IRInst* i = NewInst(cfg_, op);
    WriteReg(i, dst, ScalarMask[0]);
    Read(i, 1, a);
    Read(i, 2, b);
    Place(i);
    return i;
  }
  IRInst* Move(VRegInfo* dst, Src a) {
    IRInst* i = NewInst(cfg_, Op::IrMovFloat);
    WriteReg(i, dst, ScalarMask[0]);
    Read(i, 1, a);
    Place(i);
    return i;
  }

 private:
  void Read(IRInst* i, int slot, const Src& s) {
    if (s.thread) {
      ReadNum(i, slot, 0, OpTables::kRegSI, ScalarSwizzle[s.channel], cfg_->compiler);
    } else if (s.reg != nullptr) {
      ReadReg(i, slot, s.reg, ScalarSwizzle[s.channel]);
    } else {
      ReadInt(i, cfg_, slot, s.literal);
    }
  }
  void Place(IRInst* i) { cfg_->BUAndDAppendValidate(i, block_); }

  CFG* cfg_;
  int buffer_;
  Block* block_ = nullptr;
};

void InitBases(CFG* cfg) {
  if (cfg->shaderKind == 4) {
    cfg->InitHsInputBaseReg();
  } else if (cfg->shaderKind == 5) {
    cfg->InitDsInputBaseReg();
  }
}

// Appends dst.x <- literal v.
void MoveLiteral(CFG* cfg, DList* list, VRegInfo* dst, int64_t v) {
  IRInst* mv = NewInst(cfg, Op::IrMovFloat);
  WriteReg(mv, dst, ScalarMask[0]);
  ReadInt(mv, cfg, 1, Low32(v));
  AppendTo(list, mv);
}

// The byte offset of a register dimension into a fresh temporary: the index
// register's selected channel (plus the immediate) times 16, or the
// register number times 16.
VRegInfo* RegisterOffset(CFG* cfg, DList* list, const DecodeIndex& d) {
  VRegInfo* o = NewTemp(cfg);
  if (d.token != nullptr && RelMode(*d.token) == 2) {
    const uint32_t* r = IndexOperand(cfg, d);
    const SwizzleOrMaskInfo c = IndexSwizzle(cfg, r);
    const int ch = c[0];
    const int32_t number = SourceNumber(cfg, *r);
    const OpTables::RegType t = IRType(cfg, ilfmt::RegType(*r));
    IRInst* shl = NewInst(cfg, Op::IrLshlInt);
    WriteReg(shl, o, ScalarMask[0]);
    if (ilfmt::HasImmediate(*d.token)) {
      IRInst* add = NewInst(cfg, Op::IrAddInt);
      WriteReg(add, o, ScalarMask[ch]);
      ReadNum(add, 1, number, t, c, cfg->compiler);
      ReadInt(add, cfg, 2, static_cast<int32_t>(d.index));
      AppendTo(list, add);
      ReadReg(shl, 1, o, c);
    } else {
      ReadNum(shl, 1, number, t, c, cfg->compiler);
    }
    ReadInt(shl, cfg, 2, 4);
    AppendTo(list, shl);
  } else {
    MoveLiteral(cfg, list, o, static_cast<int64_t>(d.index) * kRegisterBytes);
  }
  return o;
}

// a.x += base; then the four channels at a, a + 4, a + 8 and a + 12 into a
// fresh temporary.
VRegInfo* ReadFourChannels(CFG* cfg, DList* list, VRegInfo* a, VRegInfo* base) {
  IRInst* add = NewInst(cfg, Op::IrAddInt);
  WriteReg(add, a, ScalarMask[0]);
  ReadReg(add, 1, a, kXXXX);
  ReadReg(add, 2, base, kXXXX);
  AppendTo(list, add);
  VRegInfo* v = NewTemp(cfg);
  for (int c = 0; c < 4; ++c) {
    VRegInfo* t = NewTemp(cfg);
    IRInst* at = NewInst(cfg, Op::IrAddInt);
    WriteReg(at, t, ScalarMask[0]);
    ReadReg(at, 1, a, kXXXX);
    ReadInt(at, cfg, 2, 4 * c);
    AppendTo(list, at);
    IRInst* read = NewInst(cfg, Op::IrLDSRead);
    WriteReg(read, v, ScalarMask[c]);
    ReadReg(read, 1, t, kXXXX);
    AppendTo(list, read);
  }
  return v;
}

}  // namespace

void CFG::InitHsInputBaseReg() {
  HwLimits* hw = compiler->target;
  Compiler* c = compiler;
  // The factor table has rows for isolines, triangles and quads only.
  if (tessDomain < 0 || tessDomain > 2) Fail(this, kResultInternal);
  const int strideIndex = hw->GetLsStrideConstIndex(c);
  const int c1 = Component(this, hw->GetLsStrideConstComp(c));
  const int patchesIndex = hw->GetHsNumPatchConstIndex(c);
  const int c2 = Component(this, hw->GetHsNumPatchConstComp(c));
  BaseCode x(this);
  using B = BaseCode;

  VRegInfo* t0 = NewTemp(this);
  x.Load(t0, strideIndex);
  VRegInfo* t1 = NewTemp(this);  // one patch's input control points
  x.Op2(Op::IrMulLowInt, t1, B::R(t0, c1), B::L(inputControlPointCount));
  inputControlPointBase = NewTemp(this);
  x.Op2(Op::IrMulLowInt, inputControlPointBase, B::SI(1), B::R(t1));
  tessFactorAddress = NewTemp(this);
  x.Op2(Op::IrMulLowInt, tessFactorAddress, B::SI(1), B::L(kTessFactors[tessDomain] * 4));
  x.Op2(Op::IrAddInt, tessFactorAddress, B::SI(3), B::R(tessFactorAddress));
  VRegInfo* t4 = NewTemp(this);
  x.Load(t4, patchesIndex);
  VRegInfo* t5 = NewTemp(this);  // the whole input area
  x.Op2(Op::IrMulLowInt, t5, B::R(t4, c2), B::R(t1));
  // One patch's constants: completed when the stream ends.
  VRegInfo* t6 = NewTemp(this);
  pendingLdsSizeInst = x.Move(t6, B::L(0));
  VRegInfo* t7 = NewTemp(this);
  x.Op2(Op::IrMulLowInt, t7, B::SI(1), B::R(t6));
  patchConstBase = NewTemp(this);
  if (controlPointOutputCount > 0) {
    const int32_t s = Low32(static_cast<int64_t>(outputControlPointCount) * controlPointOutputCount * kRegisterBytes);
    VRegInfo* t8 = NewTemp(this);
    x.Op2(Op::IrMulLowInt, t8, B::SI(1), B::L(s));
    outputControlPointBase = NewTemp(this);
    x.Op2(Op::IrAddInt, outputControlPointBase, B::R(t5), B::R(t8));
    x.Op2(Op::IrMulLowInt, patchConstBase, B::R(t4, c2), B::L(s));
    x.Op2(Op::IrAddInt, t7, B::R(t7), B::R(t5));
    x.Op2(Op::IrAddInt, patchConstBase, B::R(patchConstBase), B::R(t7));
  } else {
    outputControlPointBase = nullptr;
    x.Op2(Op::IrAddInt, patchConstBase, B::R(t5), B::R(t7));
  }
}

void CFG::InitDsInputBaseReg() {
  HwLimits* hw = compiler->target;
  Compiler* c = compiler;
  const int outSizeIndex = hw->GetPatchOutputSizeConstIndex(c);
  const int outSizeComp = Component(this, hw->GetPatchOutputSizeConstComp(c));
  const int outBaseIndex = hw->GetHsOutputBaseConstIndex(c);
  const int outBaseComp = Component(this, hw->GetHsOutputBaseConstComp(c));
  const int pcSizeIndex = hw->GetPatchConstSizeConstIndex(c);
  const int pcSizeComp = Component(this, hw->GetPatchConstSizeConstComp(c));
  const int pcBaseIndex = hw->GetPatchConstBaseConstIndex(c);
  const int pcBaseComp = Component(this, hw->GetPatchConstBaseConstComp(c));
  BaseCode x(this);
  using B = BaseCode;
  // The domain shader's input control points are the hull shader's output
  // control points.
  VRegInfo* t0 = NewTemp(this);
  x.Load(t0, outSizeIndex);
  x.Op2(Op::IrMulLowInt, t0, B::SI(2), B::R(t0, outSizeComp));
  inputControlPointBase = NewTemp(this);
  x.Load(inputControlPointBase, outBaseIndex);
  x.Op2(Op::IrAddInt, inputControlPointBase, B::R(inputControlPointBase, outBaseComp), B::R(t0));
  VRegInfo* t2 = NewTemp(this);
  x.Load(t2, pcSizeIndex);
  x.Op2(Op::IrMulLowInt, t2, B::SI(2), B::R(t2, pcSizeComp));
  patchConstBase = NewTemp(this);
  x.Load(patchConstBase, pcBaseIndex);
  x.Op2(Op::IrAddInt, patchConstBase, B::R(patchConstBase, pcBaseComp), B::R(t2));
  outputControlPointBase = nullptr;
  tessFactorAddress = nullptr;
}

void CFG::ExpandControlPointSource(DList* list, IL_Src* src, int& number, ILRegType& type, bool output) {
  HwLimits* hw = compiler->target;
  Compiler* c = compiler;
  // A control point is addressed by two dimensions; a plain input read in the
  // control-point phase without its second index has no register to read.
  if (!ilfmt::HasSecondIndex(src->token)) Fail(this, kResultInternal);
  DecodeIndex d[2];
  ParseIndexedToken(src, d);

  // The control point's index.
  VRegInfo* a = NewTemp(this);
  if (RelMode(*d[0].token) == 2) {
    const uint32_t* r = IndexOperand(this, d[0]);
    const SwizzleOrMaskInfo sel = IndexSwizzle(this, r);
    const bool offset = ilfmt::HasImmediate(*d[0].token);
    IRInst* i = NewInst(this, offset ? Op::IrAddInt : Op::IrMovFloat);
    WriteReg(i, a, ScalarMask[0]);
    ReadNum(i, 1, SourceNumber(this, *r), IRType(this, ilfmt::RegType(*r)), sel, c);
    if (offset) ReadInt(i, this, 2, static_cast<int32_t>(d[0].index));
    AppendTo(list, i);
  } else {
    MoveLiteral(this, list, a, ilfmt::RegNum(*d[0].token));
  }

  // The stride of one control point.
  VRegInfo* s = NewTemp(this);
  int component = 0;
  if (output) {
    IRInst* mv = NewInst(this, Op::IrMovFloat);
    WriteReg(mv, s, SwizzleOrMaskInfo(kAllWritten));
    ReadInt(mv, this, 1, Low32(static_cast<int64_t>(controlPointOutputCount) * kRegisterBytes));
    AppendTo(list, mv);
  } else {
    const bool domain = shaderKind == 5;
    const int index = domain ? hw->GetHsCPStrideConstIndex(c) : hw->GetLsStrideConstIndex(c);
    component = Component(this, domain ? hw->GetHsCPStrideConstComp(c) : hw->GetLsStrideConstComp(c));
    const int buffer = ConstBuffer(this);
    IRInst* load = NewInst(this, Op::IrCbLoad);
    WriteReg(load, s, SwizzleOrMaskInfo(kAllWritten));
    ReadNum(load, 1, buffer, IRType(this, IL_REGTYPE_BUFF), kIdentity, c);
    ReadInt(load, this, 2, index);
    SetLoadBufferNumber(load, buffer);
    AppendTo(list, load);
  }
  IRInst* mul = NewInst(this, Op::IrMulLowInt);
  WriteReg(mul, a, ScalarMask[0]);
  ReadReg(mul, 1, a, kXXXX);
  ReadReg(mul, 2, s, ScalarSwizzle[component]);
  AppendTo(list, mul);

  // The register within the control point.
  VRegInfo* o = RegisterOffset(this, list, d[1]);
  IRInst* add = NewInst(this, Op::IrAddInt);
  WriteReg(add, a, ScalarMask[0]);
  ReadReg(add, 1, a, kXXXX);
  ReadReg(add, 2, o, kXXXX);
  AppendTo(list, add);

  if (patchConstBase == nullptr || inputControlPointBase == nullptr) InitBases(this);
  VRegInfo* base = output ? outputControlPointBase : inputControlPointBase;
  if (base == nullptr) Fail(this, kResultInternal);
  VRegInfo* v = ReadFourChannels(this, list, a, base);
  number = v->GetEffectiveName();
  type = static_cast<ILRegType>(IL_REGTYPE_TEMP);
}

void CFG::ExpandPatchConstSource(DList* list, IL_Src* src, int& number, ILRegType& type) {
  DecodeIndex d[2];
  ParseIndexedToken(src, d);
  VRegInfo* a = RegisterOffset(this, list, d[0]);
  if (patchConstBase == nullptr) {
    if (shaderKind != 4 && shaderKind != 5) Fail(this, kResultInternal);
    InitBases(this);
  }
  if (patchConstBase == nullptr) Fail(this, kResultInternal);
  VRegInfo* v = ReadFourChannels(this, list, a, patchConstBase);
  number = v->GetEffectiveName();
  type = static_cast<ILRegType>(IL_REGTYPE_TEMP);
}
