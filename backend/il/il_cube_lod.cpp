// Texture sampling preparation: cube-map directions into face coordinates
// and a face index, and the lowering of a gradient sample into an
// explicit-level sample whose level is computed from the texture size and
// the gradients.
#include "backend/il/il_cube_lod.h"

#include "backend/il/il_operand_support.h"
#include "backend/ir/block.h"
#include "backend/opcodes/opcode_info.h"

using namespace ilop;

namespace {

constexpr uint32_t kResourceRecordWords = 6;
constexpr uint32_t kTexKind3d = 3;


// A value the lowering reads: a register and, in SSA form, the instruction
// whose result it reads (null before SSA form or when not known).
struct Value {
  VRegInfo* reg;
  IRInst* def;
};

class Lowering {
 public:
  Lowering(CFG* cfg, IRInst* sample) : cfg_(cfg), sample_(sample), block_(sample->block) {}

  // A new instruction placed ahead of the sample, its registers bound.
  IRInst* Emit(OpTables::Op op, Value& dst, SwizzleOrMaskInfo mask) {
    IRInst* inst = NewInst(cfg_, op);
    WriteReg(inst, dst.reg, mask);
    pending_ = inst;
    pendingDst_ = &dst;
    return inst;
  }
  void Read(int i, const Value& v, SwizzleOrMaskInfo swizzle) {
    ReadReg(pending_, i, v.reg, swizzle);
    Link(i, v);
  }
  void Place() {
    IRInst* inst = pending_;
    Value& dst = *pendingDst_;
    // A write of some channels keeps the others: it reads its destination.
    // (The register's use list takes the instruction once however often it
    // reads the register.)
    if (NumWrittenChannels(inst->operands[0].swizzle) < 4) {
      inst->AddAnInput(dst.reg, cfg_->compiler);
      Link(inst->numInputs, dst);
    }
    block_->InsertBefore(*sample_, *inst);
    cfg_->BuildUsesAndDefs(*inst);
    dst.def = inst;
  }

  CFG* cfg() const { return cfg_; }

 private:
  void Link(int i, const Value& v) {
    if (v.def != nullptr && (cfg_->flags & kCfgInSsaForm) != 0) pending_->SetParm(i, v.def, false, cfg_->compiler);
  }

  CFG* cfg_;
  IRInst* sample_;
  Block* block_;
  IRInst* pending_ = nullptr;
  Value* pendingDst_ = nullptr;
};

// The swizzle of an input copy: "any" entries read the first channel in use.
SwizzleOrMaskInfo FillAny(SwizzleOrMaskInfo s) {
  int first = 0;
  for (int c = 0; c < 4; ++c) {
    if (s[c] != 4) {
      first = s[c];
      break;
    }
  }
  SwizzleOrMaskInfo r = s;
  for (int c = 0; c < 4; ++c) {
    if (r[c] == 4) r.Set(c, first);
  }
  return r;
}

// The sample's input i as a temporary read with the identity swizzle and no
// modifier: as it stands when it already is one, else through a copy.
Value PlainInput(Lowering& l, IRInst* sample, int i) {
  const IRInst::Operand* in = sample->GetOperand(i);
  if (in->regType == static_cast<uint32_t>(OpTables::kRegR) && in->reg != nullptr &&
      in->swizzle.Value() == kIdentitySwizzle && (in->flags & (kOperandNegate | kOperandAbs)) == 0) {
    return {in->reg, in->parm};
  }
  Value t{NewTemp(l.cfg()), nullptr};
  IRInst* copy = l.Emit(OpTables::IrMovFloat, t, SwizzleOrMaskInfo(kAllWritten));
  copy->GetOperand(1)->Copy(in);
  copy->GetOperand(1)->swizzle = FillAny(in->swizzle);
  l.Place();
  return t;
}

uint32_t ResourceKind(const CFG* cfg, int64_t r) {
  if (cfg->resourceTable == nullptr || r < 0 || r >= cfg->resourceRecords) return 0;
  return static_cast<const uint32_t*>(cfg->resourceTable)[r * kResourceRecordWords + 1];
}

OpTables::Op ExplicitLodOpcode(uint32_t op) {
  switch (op) {
    case OpTables::IrSampleCG:
      return OpTables::IrSampleCL;
    case OpTables::IrSampleCG_CA:
      return OpTables::IrSampleCL_CA;
    case OpTables::IrSample_G_CA:
      return OpTables::IrSample_L_CA;
    default:
      return OpTables::IrSampleL;
  }
}

}  // namespace

int getNumTexCoord(uint32_t kind) {
  // Kinds 2-12: 2d, 3d, cubemap, 2dmsaa, 4c, buffer, 1darray, 2darray,
  // 2d_plus_w, cubemap_plus_w, cubemaparray.
  static constexpr int kCounts[] = {2, 3, 2, 2, 1, 1, 1, 2, 1, 1, 2};
  return kind >= 2 && kind <= 12 ? kCounts[kind - 2] : 1;
}

void CFG::ExpandForCubeMap(ILOpCode, VRegInfo* coord, VRegInfo**, int, int, Block* block) {
  VRegInfo* t = NewTemp(this);

  // The major axis and the two face coordinates, scaled by the reciprocal
  // of the major axis's length and moved to the middle of the face range.
  IRInst* cube = NewInst(this, OpTables::IrCube);
  WriteReg(cube, t, SwizzleOrMaskInfo(kAllWritten));
  ReadReg(cube, 1, coord, SwizzleOrMaskInfo(2, 2, 0, 1));
  ReadReg(cube, 2, coord, SwizzleOrMaskInfo(1, 0, 2, 2));
  BUAndDAppendValidate(cube, block);

  IRInst* recip = NewInst(this, OpTables::IrRecipIEEE);
  WriteReg(recip, t, ScalarMask[2]);
  ReadReg(recip, 1, t, ScalarSwizzle[2]);
  recip->GetOperand(1)->flags |= kOperandAbs;
  BUAndDAppendValidate(recip, block);

  IRInst* mad = NewInst(this, OpTables::IrMulAddFloat);
  WriteReg(mad, t, SwizzleOrMaskInfo(0, 0, 1, 1));
  ReadReg(mad, 1, t, kIdentity);
  ReadReg(mad, 2, t, ScalarSwizzle[2]);
  ReadFloat(mad, this, 3, 1.5f);
  BUAndDAppendValidate(mad, block);

  // x and y swap; the face index goes to z; w keeps what it held.
  IRInst* move = NewInst(this, OpTables::IrMovFloat);
  WriteReg(move, coord, SwizzleOrMaskInfo(0, 0, 0, 1));
  ReadReg(move, 1, t, SwizzleOrMaskInfo(1, 0, 3, 3));
  BUAndDAppendValidate(move, block);
}

void CFG::ConvertSampleGToSampleL(IRInst* sample) {
  // A compare sample keeps its compare value in w, which the level would
  // overwrite: such a sample cannot be lowered this way.
  if ((sample->opInfo->fetchFlags & kFetchDepthCompare) != 0) compiler->FailWithoutRetry(kResultUnsupportedOperand);
  Lowering l(this, sample);
  const int64_t r = static_cast<int32_t>(sample->kindData[0]);

  Value coord = PlainInput(l, sample, 1);
  Value grad[2] = {PlainInput(l, sample, 2), PlainInput(l, sample, 3)};

  // The texture size, as floats.
  Value size{NewTemp(this), nullptr};
  IRInst* query = l.Emit(OpTables::IrGetResource, size, SwizzleOrMaskInfo(kAllWritten));
  query->kindData[0] = static_cast<uint32_t>(r);
  ReadInt(query, this, 1, 0);
  l.Place();
  for (int c = 0; c < 4; ++c) {
    l.Emit(OpTables::IrInt2F, size, ScalarMask[c]);
    l.Read(1, size, kIdentity);
    l.Place();
  }

  // Only the texture's own dimensions count.
  const uint32_t kind = ResourceKind(this, r);
  const int n = getNumTexCoord(kind);
  if (kind != kTexKind3d) {
    IRInst* clear = l.Emit(OpTables::IrMovFloat, size, n == 2 ? SwizzleOrMaskInfo(1, 1, 0, 0) : SwizzleOrMaskInfo(1, 0, 0, 0));
    ReadFloat(clear, this, 1, 0.0f);
    l.Place();
  }

  // Each gradient's squared length in texels, in its x channel.
  for (Value& g : grad) {
    l.Emit(OpTables::IrMulIEEE, g, SwizzleOrMaskInfo(kAllWritten));
    l.Read(1, g, kIdentity);
    l.Read(2, size, kIdentity);
    l.Place();
    l.Emit(OpTables::IrMulIEEE, g, SwizzleOrMaskInfo(kAllWritten));
    l.Read(1, g, kIdentity);
    l.Read(2, g, kIdentity);
    l.Place();
    for (int c = 1; c < n && c < 3; ++c) {
      l.Emit(OpTables::IrAddFloat, g, ScalarMask[0]);
      l.Read(1, g, kIdentity);
      l.Read(2, g, ScalarSwizzle[c]);
      l.Place();
    }
  }

  // Level = log2(max length²) / 2, into the coordinate's w.
  l.Emit(OpTables::IrMaxFloat, grad[0], ScalarMask[0]);
  l.Read(1, grad[0], kIdentity);
  l.Read(2, grad[1], kIdentity);
  l.Place();
  IRInst* log = l.Emit(OpTables::IrLogIEEE, grad[0], ScalarMask[0]);
  log->resultShift = -1;
  l.Read(1, grad[0], ScalarSwizzle[0]);
  l.Place();
  l.Emit(OpTables::IrMovFloat, coord, ScalarMask[3]);
  l.Read(1, grad[0], ScalarSwizzle[0]);
  l.Place();

  // The explicit-level sample in the gradient sample's place.
  IRInst* lod = sample->Clone(compiler, false);
  const bool extra = (sample->opInfo->fetchFlags & kFetchOneExtraInput) != 0;
  IRInst::Operand last = *sample->GetOperand(sample->numInputs);
  lod->SetOpCodeAndClearExtraInputs(ExplicitLodOpcode(sample->opInfo->opcode), compiler);
  ReadReg(lod, 1, coord.reg, kIdentity);
  lod->GetOperand(1)->flags &= ~(kOperandNegate | kOperandAbs);
  if (coord.def != nullptr && (flags & kCfgInSsaForm) != 0) lod->SetParm(1, coord.def, false, compiler);
  if (extra) lod->GetOperand(2)->Copy(&last);
  sample->block->InsertBefore(*sample, *lod);
  BuildUsesAndDefs(*lod);
}
