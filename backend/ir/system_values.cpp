// The system-value registers: thread, group and primitive indices that the
// hardware places in physical registers when a thread starts. Each kind's
// constructor, run once when the register is first asked for, builds the IR
// that computes its value at the start of the shader, in the entry block. The
// instructions are bound to registers (the graph is not in SSA form yet) and
// recorded in the registers' definition and use lists.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/target/hw_limits.h"

using OpTables::RegType;
namespace O = OpTables;

namespace {

constexpr SwizzleOrMaskInfo kAllWritten(0u);
constexpr SwizzleOrMaskInfo kIdentity(kIdentitySwizzle);
constexpr SwizzleOrMaskInfo kOnlyZ(1, 1, 0, 1);
constexpr SwizzleOrMaskInfo kOnlyZW(1, 1, 0, 0);
constexpr SwizzleOrMaskInfo kSwizzleXYZZ(0, 1, 2, 2);
// The declared group count a shader that does not declare one is given.
constexpr uint32_t kUndeclaredGroupCount = 65536;

// Thread-setup modes of the CFG.
constexpr int32_t kSetupUndecided = 0;
constexpr int32_t kSetupFast = 1;
constexpr int32_t kSetupSlow = 2;
constexpr int32_t kSetup3D = 3;
// Large shaders take the slow setup unless an option says otherwise.
constexpr int32_t kSlowSetupFromInstructions = 600;
constexpr int kFlagSlowSetup = 143;
constexpr int kFlagFastSetup = 142;

Arena* IrArena(Compiler* c) { return c->MakeAp(Compiler::kIRArena); }

// One source of a built instruction: a register read through a swizzle, or an
// integer or float constant in all four channels.
struct In {
  VRegInfo* reg = nullptr;
  SwizzleOrMaskInfo swizzle = kIdentity;
  bool negate = false;
  bool isConst = false;
  bool isFloat = false;
  uint32_t value = 0;
};
In R(VRegInfo* reg, int channel) { return In{reg, ScalarSwizzle[channel]}; }
In R(VRegInfo* reg, SwizzleOrMaskInfo swizzle) { return In{reg, swizzle}; }
In K(uint32_t v) {
  In in;
  in.isConst = true;
  in.value = v;
  return in;
}
In KFloat(float f) {
  In in;
  in.isConst = true;
  in.isFloat = true;
  std::memcpy(&in.value, &f, sizeof in.value);
  return in;
}

// Appends op writing dst under mask, reading the sources, to the end of the
// entry block; dst lists it as a definition and every register it reads as a
// use (once per instruction).
IRInst* Emit(O::Op op, VRegInfo* dst, SwizzleOrMaskInfo mask, std::initializer_list<In> sources, Compiler* c) {
  CFG* cfg = c->currentCfg;
  IRInst* inst = new (IrArena(c)) IRInst(op, c);
  inst->SetOperandWithVReg(0, dst);
  inst->operands[0].swizzle = mask;
  int k = 0;
  for (const In& in : sources) {
    ++k;
    IRInst::Operand* op = inst->GetOperand(k);
    if (in.isConst) {
      op->swizzle = kIdentity;
      if (in.isFloat) {
        float f;
        std::memcpy(&f, &in.value, sizeof f);
        inst->SetConstArg(cfg, k, f, f, f, f);
      } else {
        const int v = static_cast<int>(in.value);
        inst->SetConstArg(cfg, k, v, v, v, v);
      }
    } else {
      inst->SetOperandWithVReg(k, in.reg);
      op->swizzle = in.swizzle;
    }
    op = inst->GetOperand(k);
    if (in.negate) op->flags |= kOperandNegate;
  }
  dst->BumpDefs(inst);
  for (int j = 1; j <= k; ++j) {
    if (VRegInfo* r = inst->GetOperand(j)->reg) r->BumpUses(j, inst);
  }
  if (Block* entry = cfg->entryBlock) entry->Append(*inst);
  return inst;
}

void MarkBounded(IRInst* inst) { inst->flags2 |= kInst2Bounded; }

// The Physical register p, loaded once per shader by an IrLoadTemp in the
// entry block: right after its entry marker, or among the entry block's loads
// with atLoads. The number is checked against the availability set before
// the load table or any availability bit is touched; the table grows to the
// set's size on first use.
VRegInfo* LoadPhysical(int p, bool atLoads, Compiler* c) {
  CFG* cfg = c->currentCfg;
  bitset* available = cfg->availablePhysicals;
  if (available == nullptr || p < 0 || static_cast<uint64_t>(p) >= available->bitCount) {
    c->FailWithoutRetry(kResultRegisterAllocation);
  }
  if (cfg->physicalLoads == nullptr || cfg->physicalLoadCount < available->bitCount) {
    const uint32_t n = static_cast<uint32_t>(available->bitCount);
    auto** table = static_cast<IRInst**>(IrArena(c)->Calloc(n, sizeof(IRInst*)));
    for (uint32_t i = 0; i < cfg->physicalLoadCount; ++i) table[i] = cfg->physicalLoads[i];
    cfg->physicalLoads = table;
    cfg->physicalLoadCount = n;
  }
  if (IRInst* load = cfg->physicalLoads[p]) return load->operands[0].reg;
  VRegInfo* physical = cfg->vregTable->FindOrCreate(O::kRegP, p, 0);
  IRInst* load = new (IrArena(c)) IRInst(O::IrLoadTemp, c);
  load->SetOperandWithVReg(0, physical);
  if (EntryBlock* entry = cfg->entryBlock) {
    if (atLoads) {
      entry->InsertLoad(*load);
    } else {
      entry->Prepend(*load);
    }
  }
  physical->BumpDefs(load);
  cfg->physicalLoads[p] = load;
  return physical;
}

// The register copies physical register p through the swizzle.
void CopyPhysical(VRegInfo* self, int p, SwizzleOrMaskInfo swizzle, Compiler* c) {
  VRegInfo* physical = LoadPhysical(p, false, c);
  Emit(O::IrMovFloat, self, kAllWritten, {R(physical, swizzle)}, c);
}

}  // namespace

// ------------------------------------------------------- copied system values

StandardIndex::StandardIndex(int n, RegType t, int e, Compiler* c) : TempValue(n, t, e, c) {
  // The number comes from the IL; LoadPhysical checks it.
  CopyPhysical(this, n, kIdentity, c);
}

StreamInstance::StreamInstance(int n, RegType t, int e, Compiler* c) : TempValue(n, t, e, c) {
  CopyPhysical(this, 1, kIdentity, c);
}

PrimitiveIndex::PrimitiveIndex(int n, RegType t, int e, Compiler* c) : TempValue(n, t, e, c) {
  SwizzleOrMaskInfo s = kIdentity;
  const int p = c->target->GetPrimIDLocation(s, c);
  CopyPhysical(this, p, s, c);
}

GsInstanceId::GsInstanceId(int n, RegType t, int e, Compiler* c) : TempValue(n, t, e, c) {
  SwizzleOrMaskInfo s = kIdentity;
  const int p = c->target->GetInstanceIDLocation(s, c);
  CopyPhysical(this, p, s, c);
}

OutputCPID::OutputCPID(int n, RegType t, int e, Compiler* c) : TempValue(n, t, e, c) {
  SwizzleOrMaskInfo s = kIdentity;
  const int p = c->target->GetOutputCPIDLocation(s, c);
  CopyPhysical(this, p, s, c);
}

DomainLocation::DomainLocation(int n, RegType t, int e, Compiler* c) : TempValue(n, t, e, c) {
  SwizzleOrMaskInfo s = kIdentity;
  const int p = c->target->GetDomainPointLocation(s, c);
  CopyPhysical(this, p, s, c);
  // The third barycentric coordinate: z = 1 - (x + y).
  Emit(O::IrAddFloat, this, kOnlyZ, {R(this, 0), R(this, 1)}, c);
  In z = R(this, 2);
  z.negate = true;
  Emit(O::IrAddFloat, this, kOnlyZ, {z, KFloat(1.0f)}, c);
}

// ---------------------------------------------------- thread and group ids

namespace {

ThreadOrBlockInfo* ThreadRegister(RegType t, Compiler* c) {
  return static_cast<ThreadOrBlockInfo*>(c->currentCfg->vregTable->FindOrCreate(t, 0, 0));
}

// The companion temporary of a flattened register, made on first use.
VRegInfo* Companion(ThreadOrBlockInfo* r, Compiler* c) {
  if (r->companionTemp == 0) r->companionTemp = --c->internalTempCounter;
  return c->currentCfg->vregTable->FindOrCreate(O::kRegR, r->companionTemp, 0);
}

// The number of thread groups from the target's constant buffer, into a
// fresh temporary (all channels).
VRegInfo* LoadGroupCount(Compiler* c) {
  VRegInfo* l = NewInternalTemp(c);
  IRInst* load = Emit(O::IrLdBuffer, l, kAllWritten, {K(0)}, c);
  load->kindData[0] = static_cast<uint32_t>(c->target->GetBufferIdForNumThreadGroups());
  return l;
}

uint32_t Product(uint32_t a, uint32_t b) { return static_cast<uint32_t>(uint64_t{a} * uint64_t{b}); }

// A_TID from the three-component ids: T_BID x group size + I_TID.
void AbsoluteThreadId(ThreadOrBlockInfo* self, VRegInfo* t, Compiler* c) {
  const uint32_t* size = c->currentCfg->threadGroupSize;
  ThreadOrBlockInfo* local = ThreadRegister(O::kRegI_TID, c);
  ThreadOrBlockInfo* group = ThreadRegister(O::kRegT_BID, c);
  for (int ch = 0; ch < 3; ++ch) Emit(O::IrMulLowUInt, t, ScalarMask[ch], {R(group, ch), K(size[ch])}, c);
  Emit(O::IrAddInt, self, kAllWritten, {R(t, kSwizzleXYZZ), R(local, kSwizzleXYZZ)}, c);
}

// A_TIDF from the flattened ids: T_BIDF x threads per group + I_TIDF.
void FlatAbsoluteThreadId(ThreadOrBlockInfo* self, VRegInfo* t, Compiler* c) {
  const uint32_t* size = c->currentCfg->threadGroupSize;
  ThreadOrBlockInfo* group = ThreadRegister(O::kRegT_BIDF, c);
  ThreadOrBlockInfo* local = ThreadRegister(O::kRegI_TIDF, c);
  self->companionTemp = group->companionTemp;
  const uint32_t threads = Product(Product(size[0], size[1]), size[2]);
  Emit(O::IrMulLowUInt, t, ScalarMask[0], {R(group, 0), K(threads)}, c);
  Emit(O::IrAddInt, self, kAllWritten, {R(t, 0), R(local, 0)}, c);
}

}  // namespace

ThreadOrBlockInfo::ThreadOrBlockInfo(int n, RegType t, int e, Compiler* c) : TempValue(n, t, e, c) {
  CFG* cfg = c->currentCfg;
  HwLimits* hw = c->target;
  SwizzleOrMaskInfo swizzle = kIdentity;
  const int p = hw->GetThreadInfoLocation(swizzle, t, c);
  const int wavefront = hw->GetWavefrontSize(c);
  if (p < 0) c->FailWithoutRetry(kResultThreadIndex);
  VRegInfo* physical = LoadPhysical(p, true, c);

  if (cfg->threadSetupMode == kSetupUndecided) {
    cfg->threadSetupMode = c->instIdCounter >= kSlowSetupFromInstructions ? kSetupSlow : kSetupFast;
    if (c->OptFlagIsOn(kFlagSlowSetup)) cfg->threadSetupMode = kSetupSlow;
    if (c->OptFlagIsOn(kFlagFastSetup)) cfg->threadSetupMode = kSetupFast;
    if (hw->Support3DThreadInfo()) cfg->threadSetupMode = kSetup3D;
  }
  const int32_t mode = cfg->threadSetupMode;
  const bool threeD = hw->Support3DThreadInfo();
  const uint32_t sx = cfg->threadGroupSize[0];
  const uint32_t sy = cfg->threadGroupSize[1];
  const uint32_t sz = cfg->threadGroupSize[2];
  const uint32_t threads = Product(Product(sx, sy), sz);
  uint32_t* count = cfg->threadGroupCount;
  // T: one internal temporary for the intermediate values, made when needed.
  VRegInfo* fresh = nullptr;
  auto temp = [&] {
    if (fresh == nullptr) fresh = NewInternalTemp(c);
    return fresh;
  };

  if (!threeD) {
    switch (t) {
      case O::kRegT_BID: {
        ThreadOrBlockInfo* flat = ThreadRegister(O::kRegT_BIDF, c);
        VRegInfo* companion = Companion(flat, c);
        companionTemp = flat->companionTemp;
        VRegInfo* groups = nullptr;
        if (count[0] == 0) {
          count[0] = kUndeclaredGroupCount;
          groups = LoadGroupCount(c);
        }
        Emit(O::IrMovFloat, this, kOnlyZW, {K(0)}, c);
        if (groups == nullptr && count[1] < 2) {
          Emit(O::IrMovFloat, this, ScalarMask[1], {K(0)}, c);
          Emit(O::IrMovFloat, this, ScalarMask[0], {R(flat, 0)}, c);
        } else if (groups == nullptr) {
          Emit(O::IrUDivPreVn, this, ScalarMask[1], {R(flat, 0), K(count[0]), R(companion, 0)}, c);
          Emit(O::IrUModPreVn, this, ScalarMask[0], {R(flat, 0), K(count[0]), R(companion, 0)}, c);
        } else {
          Block* entry = cfg->entryBlock;
          cfg->ExpandUDivOrUMod(temp(), ScalarMask[0], flat, ScalarSwizzle[0], groups, ScalarSwizzle[0], 1, entry);
          Emit(O::IrMov, this, ScalarMask[1], {R(temp(), 0)}, c);
          cfg->ExpandUDivOrUMod(temp(), ScalarMask[0], flat, ScalarSwizzle[0], groups, ScalarSwizzle[0], 0, entry);
          Emit(O::IrMov, this, ScalarMask[0], {R(temp(), 0)}, c);
        }
        return;
      }
      case O::kRegI_TID: {
        ThreadOrBlockInfo* flat = ThreadRegister(O::kRegI_TIDF, c);
        VRegInfo* companion = Companion(flat, c);
        companionTemp = flat->companionTemp;
        VRegInfo* rest = flat;
        if (sz < 2) {
          Emit(O::IrMovFloat, this, kOnlyZW, {K(0)}, c);
        } else {
          const uint32_t plane = Product(sx, sy);
          Emit(O::IrUDivPreVn, this, kOnlyZW, {R(flat, 0), K(plane), R(companion, 0)}, c);
          Emit(O::IrUModPreVn, temp(), ScalarMask[0], {R(flat, 0), K(plane), R(companion, 0)}, c);
          rest = temp();
        }
        if (sy < 2) {
          Emit(O::IrMovFloat, this, ScalarMask[1], {K(0)}, c);
          IRInst* x = Emit(O::IrMovFloat, this, ScalarMask[0], {R(rest, 0)}, c);
          if (sz < 2) MarkBounded(x);
        } else {
          Emit(O::IrUDivPreVn, this, ScalarMask[1], {R(rest, 0), K(sx), R(companion, 0)}, c);
          Emit(O::IrUModPreVn, this, ScalarMask[0], {R(rest, 0), K(sx), R(companion, 0)}, c);
        }
        return;
      }
      case O::kRegA_TID:
        AbsoluteThreadId(this, temp(), c);
        return;
      default:
        break;
    }
  }

  switch (mode) {
    case kSetupSlow:
      if (t == O::kRegI_TIDF || t == O::kRegA_TIDF || t == O::kRegT_BIDF) {
        IRInst* copy = Emit(O::IrMovFloat, this, kAllWritten, {R(physical, swizzle)}, c);
        if (t == O::kRegI_TIDF) MarkBounded(copy);
      }
      return;
    case kSetupFast: {
      // Groups start on a wavefront boundary: each takes its size rounded up
      // to a multiple of the wavefront.
      uint32_t stride = threads;
      if (wavefront > 0) {
        const uint64_t w = static_cast<uint64_t>(wavefront);
        stride = static_cast<uint32_t>((uint64_t{threads} + w - 1) / w * w);
      }
      if (t == O::kRegT_BIDF) {
        Emit(O::IrUDivPreVn, this, kAllWritten, {R(physical, 0), K(stride), R(Companion(this, c), 0)}, c);
      } else if (t == O::kRegI_TIDF) {
        IRInst* mod = Emit(O::IrUModPreVn, this, kAllWritten, {R(physical, 0), K(stride), R(Companion(this, c), 0)}, c);
        MarkBounded(mod);
      } else if (t == O::kRegA_TIDF) {
        if (stride == threads) {
          Emit(O::IrMovFloat, this, kAllWritten, {R(physical, 0)}, c);
        } else {
          FlatAbsoluteThreadId(this, temp(), c);
        }
      }
      return;
    }
    case kSetup3D:
      switch (t) {
        case O::kRegI_TID:
        case O::kRegT_BID: {
          IRInst* copy = Emit(O::IrMovFloat, this, kAllWritten, {R(physical, swizzle)}, c);
          if (t == O::kRegI_TID && sy < 2 && sz < 2) MarkBounded(copy);
          return;
        }
        case O::kRegI_TIDF:
        case O::kRegT_BIDF: {
          const bool local = t == O::kRegI_TIDF;
          ThreadOrBlockInfo* v = ThreadRegister(local ? O::kRegI_TID : O::kRegT_BID, c);
          In a = K(sx);
          In b = K(Product(sx, sy));
          if (!local) {
            if (count[0] >= 1 && count[1] >= 1) {
              a = K(count[0]);
              b = K(Product(count[0], count[1]));
            } else {
              count[0] = kUndeclaredGroupCount;
              count[1] = kUndeclaredGroupCount;
              VRegInfo* groups = LoadGroupCount(c);
              Emit(O::IrMulLowUInt, groups, ScalarMask[2], {R(groups, 0), R(groups, 1)}, c);
              a = R(groups, 0);
              b = R(groups, 2);
            }
          }
          Emit(O::IrMulLowUInt, temp(), ScalarMask[2], {R(v, 2), b}, c);
          Emit(O::IrMulLowUInt, temp(), ScalarMask[1], {R(v, 1), a}, c);
          Emit(O::IrAddInt, temp(), ScalarMask[0], {R(temp(), 1), R(temp(), 2)}, c);
          IRInst* sum = Emit(O::IrAddInt, this, kAllWritten, {R(v, 0), R(temp(), 0)}, c);
          if (local) MarkBounded(sum);
          return;
        }
        case O::kRegA_TID:
          AbsoluteThreadId(this, temp(), c);
          return;
        case O::kRegA_TIDF:
          FlatAbsoluteThreadId(this, temp(), c);
          return;
        default:
          return;
      }
    default:
      return;
  }
}

VRegInfo* ThreadOrBlockInfo::NewItem(int n, RegType t, int e, Compiler* c) {
  return new (IrArena(c)) ThreadOrBlockInfo(n, t, e, c);
}
VRegInfo* StandardIndex::NewItem(int n, RegType t, int e, Compiler* c) {
  return new (IrArena(c)) StandardIndex(n, t, e, c);
}
VRegInfo* StreamInstance::NewItem(int n, RegType t, int e, Compiler* c) {
  return new (IrArena(c)) StreamInstance(n, t, e, c);
}
VRegInfo* PrimitiveIndex::NewItem(int n, RegType t, int e, Compiler* c) {
  return new (IrArena(c)) PrimitiveIndex(n, t, e, c);
}
VRegInfo* GsInstanceId::NewItem(int n, RegType t, int e, Compiler* c) {
  return new (IrArena(c)) GsInstanceId(n, t, e, c);
}
VRegInfo* DomainLocation::NewItem(int n, RegType t, int e, Compiler* c) {
  return new (IrArena(c)) DomainLocation(n, t, e, c);
}
VRegInfo* OutputCPID::NewItem(int n, RegType t, int e, Compiler* c) {
  return new (IrArena(c)) OutputCPID(n, t, e, c);
}
