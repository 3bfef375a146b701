// Destination operand translation: the result modifiers an IR destination
// cannot express (shift, forced 0.0 and 1.0, integer saturation) and the
// writes to memory files and addressed outputs (scratch stores, indexed and
// merged vertex outputs, ring exports, hull local-memory writes) become
// instructions after the translated one, which writes an internal temporary
// instead.
#include "backend/il/il_inst_fields.h"
#include "backend/il/il_operand_support.h"
#include "backend/ir/block.h"
#include "backend/target/hw_limits.h"

using namespace ilop;
using ilfmt::HasImmediate;
using ilfmt::HasMod;
using ilfmt::RelMode;

namespace {

constexpr uint32_t kWidenBit = 1u << 31;
constexpr uint32_t kRelativeBits = 0x03000000u;
constexpr uint32_t kSaturateBit = 1u << 8;
constexpr uint32_t kAllWrittenModes = 0x55u;
constexpr int kShiftLimit = 6;
constexpr float kShiftFactors[kShiftLimit + 1] = {1.0f, 2.0f, 4.0f, 8.0f, 0.5f, 0.25f, 0.125f};
constexpr uint32_t kILTypeRingOutput = OpTables::kRegPIVO;  // the export register type of a ring export
constexpr uint32_t kRingSemanticGeneric = 0x00060000u;

bool IsMemoryFile(uint32_t t) {
  return t == IL_REGTYPE_ITEMP || t == IL_REGTYPE_PERSIST || t == IL_REGTYPE_GLOBAL || t == IL_REGTYPE_HALF_ITEMP;
}

// IL opcodes whose result is an integer: I_NOT to FTOU, AND, CMOV_LOGICAL,
// EQ, GE, LT and NE.
bool ProducesInteger(uint32_t op) {
  return (op >= 142 && op <= 169) || (op >= 172 && op <= 174) || op == 176 || op == 178 || op == 179;
}

// The index operand of a register-relative destination and the immediate
// after it. Its modifier and immediate are located by its own bits.
struct DstIndex {
  const uint32_t* operand;
  uint32_t immediate;
  SwizzleOrMaskInfo swizzle;  // the broadcast of its first select
};

DstIndex IndexOf(CFG* cfg, const uint32_t* dst) {
  const uint32_t* index = dst + 1 + (HasMod(dst[0]) ? 1 : 0);
  CheckIndexOperand(cfg, *index);
  const uint32_t length = ILFormatDecode::SrcTokenLength(index);
  return {index, HasImmediate(dst[0]) ? index[length] : 0u, IndexSwizzle(cfg, index)};
}

class DstTranslation {
 public:
  DstTranslation(CFG* cfg, DList* list, uint32_t* dst)
      : cfg_(cfg), list_(list), d_(dst), entry_(dst[0]), mask_(ILWriteMask(dst)) {}

  // Phase A; true when it appended an instruction.
  bool Modifiers(const IL_OpCode* opcode);
  void MemoryFile();
  void VertexIndexedOutput();
  void MergedOutput(int list);
  void RingExport();
  void HullOutput();

 private:
  VRegInfo* Take() {
    if (t_ == nullptr) {
      t_ = NewTemp(cfg_);
      d_[0] = RenameToken(cfg_, d_[0], t_->GetEffectiveName(), IL_REGTYPE_TEMP);
    }
    return t_;
  }
  IRInst* Emit(OpTables::Op op, VRegInfo* t, SwizzleOrMaskInfo mask) {
    IRInst* inst = NewInst(cfg_, op);
    WriteReg(inst, t, mask);
    AppendTo(list_, inst);
    return inst;
  }
  // The translated instruction writes v instead.
  void RedirectTo(VRegInfo* v) { d_[0] = RenameToken(cfg_, d_[0], v->GetEffectiveName(), IL_REGTYPE_TEMP); }
  // The index operand read into operand i of inst with its modifier; the
  // index plus offset computed first into the register ExpandIndexing gives.
  void ReadIndex(IRInst* inst, int i, const DstIndex& x, uint32_t arrayType, int offset) {
    unsigned n = static_cast<unsigned>(RegNumber(*x.operand));
    ILRegType type = static_cast<ILRegType>(ilfmt::RegType(*x.operand));
    cfg_->ExpandIndexing(static_cast<ILRegType>(arrayType), n, type, list_, offset, x.swizzle, cfg_->compiler);
    ReadNum(inst, i, static_cast<int32_t>(n), IRType(cfg_, type), kIdentity, cfg_->compiler);
    SwizzleOrMaskInfo identity = kIdentity;
    cfg_->SetSrcModifiers(identity, reinterpret_cast<IL_Src*>(const_cast<uint32_t*>(x.operand)), i, inst);
  }

  CFG* cfg_;
  DList* list_;
  uint32_t* d_;
  const uint32_t entry_;
  const SwizzleOrMaskInfo mask_;
  VRegInfo* t_ = nullptr;
};

bool DstTranslation::Modifiers(const IL_OpCode* opcode) {
  uint32_t* mod = d_ + 1;
  const uint32_t m = *mod;
  IRInst* last = nullptr;

  const uint32_t shift = ilfmt::DstShift(m);
  if (shift > kShiftLimit) Fail(cfg_, kResultUnsupportedOperand);
  if (shift != 0) {
    VRegInfo* t = Take();
    last = Emit(OpTables::IrMulFloat, t, SwizzleOrMaskInfo(kAllWritten));
    ReadReg(last, 1, t, kIdentity);
    ReadFloat(last, cfg_, 2, kShiftFactors[shift]);
  }
  SwizzleOrMaskInfo zeros(kNoneWritten);
  SwizzleOrMaskInfo ones(kNoneWritten);
  for (uint32_t c = 0; c < 4; ++c) {
    const uint32_t w = ilfmt::DstWriteMode(m, c);
    if (w == 2) zeros.Set(static_cast<int>(c), 0);
    if (w == 3) ones.Set(static_cast<int>(c), 0);
  }
  const bool forceZero = zeros.Value() != kNoneWritten;
  const bool forceOne = ones.Value() != kNoneWritten;
  if (forceZero) {
    last = Emit(OpTables::IrMovFloat, Take(), zeros);
    ReadFloat(last, cfg_, 1, 0.0f);
  }
  if (forceOne) {
    last = Emit(OpTables::IrMovFloat, Take(), ones);
    ReadFloat(last, cfg_, 1, 1.0f);
  }
  if (forceZero || forceOne) {
    last = Emit(OpTables::IrMovFloat, Take(), SwizzleOrMaskInfo(kAllWritten));
    ReadReg(last, 1, t_, kIdentity);
  }

  if (ilfmt::DstSaturate(m)) {
    HwLimits* hw = cfg_->compiler->target;
    const OpTables::RegType type = IRType(cfg_, ilfmt::RegType(entry_));
    if (!hw->SupportResultClamp() && hw->NeedExportClamp(type)) {
      last = cfg_->DoClamp01Expansion(Take()->GetEffectiveName(), list_);
    } else if (opcode != nullptr && ProducesInteger(ilfmt::Opcode(opcode->token))) {
      VRegInfo* t = Take();
      last = Emit(OpTables::IrMovFloat, t, SwizzleOrMaskInfo(kAllWritten));
      ReadReg(last, 1, t, kIdentity);
      last->clamp = true;
    } else if (last != nullptr) {
      last->clamp = true;
    }
    // Without a last instruction the saturate stays: the translated
    // instruction clamps its own result.
  }
  if (last == nullptr) return false;

  const uint32_t type = ilfmt::RegType(entry_);
  const int32_t number = RegNumber(entry_);
  if (RelMode(entry_) == 1) {
    // Written through a loop-indexed output set based at the register.
    VRegInfo* reg = cfg_->vregTable->FindOrCreate(OpTables::kRegOLI, NextSetNumber(cfg_, kSetOLI), 0);
    if (!reg->IsLoopIndexedSet()) Fail(cfg_, kResultInternal);
    static_cast<LoopIndexedSet*>(reg)->relAddrOffset = number;
    cfg_->indexedOutputElementType = IRType(cfg_, type);
    WriteReg(last, reg, mask_);
    d_[0] &= ~kRelativeBits;
  } else {
    WriteNum(last, number, IRType(cfg_, type), mask_);
  }
  *mod = (*mod & ~(0xFFu | kSaturateBit)) | kAllWrittenModes;
  return true;
}

void DstTranslation::MemoryFile() {
  const uint32_t mode = RelMode(entry_);
  // The files in memory are reached by an element address only.
  if (mode == 1 || mode == 3 || (entry_ & kWidenBit) != 0) Fail(cfg_, kResultUnsupportedOperand);
  const uint32_t file = ilfmt::RegType(entry_);
  const int32_t n = static_cast<int32_t>(ilfmt::RegNum(entry_));
  const OpTables::RegType fileType = IRType(cfg_, file);
  VRegInfo* v = NewTemp(cfg_);
  IRInst* store = NewInst(cfg_, OpTables::IrScratchStore);
  WriteNum(store, n, fileType, mask_);
  ReadReg(store, 1, v, kIdentity);
  if (mode == 0) {
    uint32_t address = HasImmediate(entry_) ? d_[1 + (HasMod(entry_) ? 1 : 0)] : 0u;
    if (file == IL_REGTYPE_GLOBAL) address *= 4u;  // bytes
    ReadInt(store, cfg_, 2, static_cast<int32_t>(address));
  } else {
    const DstIndex x = IndexOf(cfg_, d_);
    ReadIndex(store, 2, x, file, static_cast<int>(x.immediate));
    ReadNum(store, 3, n, fileType, kIdentity, cfg_->compiler);
    store->numInputs = 3;
  }
  // Stores whose memory outlives the shader are never dead.
  if (file == IL_REGTYPE_PERSIST || file == IL_REGTYPE_GLOBAL) {
    store->flags |= kInstRoot;
    cfg_->AddToRootSet(store);
  }
  AppendTo(list_, store);
  RedirectTo(v);
}

void DstTranslation::VertexIndexedOutput() {
  cfg_->rangeFlags |= kRangeRegIndexed;
  const DstIndex x = IndexOf(cfg_, d_);
  const int32_t offset = static_cast<int32_t>(x.immediate);
  VRegInfo* i = NewTemp(cfg_);
  IRInst* copy = Emit(offset != 0 ? OpTables::IrAddInt : OpTables::IrMovFloat, i, SwizzleOrMaskInfo(kAllWritten));
  ReadNum(copy, 1, SourceNumber(cfg_, *x.operand), IRType(cfg_, ilfmt::RegType(*x.operand)), kIdentity,
          cfg_->compiler);
  SwizzleOrMaskInfo identity = kIdentity;
  cfg_->SetSrcModifiers(identity, reinterpret_cast<IL_Src*>(const_cast<uint32_t*>(x.operand)), 1, copy);
  if (offset != 0) ReadInt(copy, cfg_, 2, offset);

  IRInst* move = NewInst(cfg_, OpTables::IrMovFloat);
  WriteNum(move, 0, OpTables::kRegORI, mask_);
  ReadNum(move, 1, RegNumber(entry_), IRType(cfg_, IL_REGTYPE_OUTPUT), kIdentity, cfg_->compiler);
  if (!IsMergedCompile(cfg_) || (cfg_->flags & kCfgMergedShaderFlags) != 0) {
    VRegInfo* set = cfg_->vregTable->FindOrCreate(OpTables::kRegTBI, NextSetNumber(cfg_, kSetAddr), 0);
    if (!set->IsAddrIndexedSet()) Fail(cfg_, kResultInternal);
    static_cast<AddrIndexedSet*>(set)->relAddrOffset = 0;
    IRInst* p = Emit(OpTables::IrProjection, set, SwizzleOrMaskInfo(kAllWritten));
    ReadReg(p, 1, i, kXXXX);
    MarkIndexLoad(p);
    move->AddResource(set);
  } else {
    move->AddAnInput(i, cfg_->compiler);
    move->GetOperand(move->numInputs)->swizzle = kXXXX;
  }
  AppendTo(list_, move);
}

void DstTranslation::MergedOutput(int index) {
  if (index < 0 || index >= static_cast<int>(sizeof cfg_->extraLists / sizeof cfg_->extraLists[0])) {
    Fail(cfg_, kResultInternal);
  }
  VRegInfo* u = NewTemp(cfg_);
  IRInst* move = NewInst(cfg_, OpTables::IrMovFloat);
  WriteNum(move, RegNumber(entry_), IRType(cfg_, IL_REGTYPE_OUTPUT), mask_);
  ReadReg(move, 1, u, kIdentity);
  cfg_->extraLists[index].Append(*move);
  RedirectTo(u);
}

void DstTranslation::RingExport() {
  const uint32_t mode = RelMode(entry_);
  if (mode == 1 || mode == 3) Fail(cfg_, kResultUnsupportedOperand);
  const int32_t n = static_cast<int32_t>(ilfmt::RegNum(d_[0]));
  VRegInfo* v = NewTemp(cfg_);
  IRInst* e = NewInst(cfg_, OpTables::IrExportRing);
  WriteNum(e, 0, OpTables::kRegMEM, mask_);
  SetExportRegister(e, kILTypeRingOutput, n);
  // Every channel exports as a generic value until told otherwise.
  for (int c = 0; c < 4; ++c) e->kindData[c] = kRingSemanticGeneric;
  ReadReg(e, 1, v, kIdentity);
  if (mode == 2) {
    const DstIndex x = IndexOf(cfg_, d_);
    ReadIndex(e, 2, x, IL_REGTYPE_OUTPUT, static_cast<int>(x.immediate));
    e->numInputs = 2;
  } else if (n == cfg_->vregTable->positionOutput) {
    for (int c = 0; c < 4; ++c) e->kindData[c] = 0;
  }
  AppendTo(list_, e);
  RedirectTo(v);
}

void DstTranslation::HullOutput() {
  const uint32_t mode = RelMode(entry_);
  if (mode == 1 || mode == 3) Fail(cfg_, kResultUnsupportedOperand);
  if (cfg_->patchConstBase == nullptr) cfg_->InitHsInputBaseReg();
  if (cfg_->patchConstBase == nullptr) Fail(cfg_, kResultInternal);
  Compiler* c = cfg_->compiler;

  // The byte offset of the output register: 16 bytes per register.
  VRegInfo* t = NewTemp(cfg_);
  if (mode == 2) {
    const DstIndex x = IndexOf(cfg_, d_);
    unsigned n = static_cast<unsigned>(RegNumber(*x.operand));
    ILRegType type = static_cast<ILRegType>(ilfmt::RegType(*x.operand));
    cfg_->ExpandIndexing(IL_REGTYPE_OUTPUT, n, type, list_, static_cast<int>(x.immediate), x.swizzle, c);
    IRInst* shl = Emit(OpTables::IrLshlInt, t, ScalarMask[0]);
    ReadNum(shl, 1, static_cast<int32_t>(n), IRType(cfg_, type), x.swizzle, c);
    ReadInt(shl, cfg_, 2, 4);
  } else {
    IRInst* move = Emit(OpTables::IrMovFloat, t, ScalarMask[0]);
    ReadInt(move, cfg_, 1, static_cast<int32_t>(ilfmt::RegNum(d_[0]) * 16u));
  }
  VRegInfo* u = NewTemp(cfg_);
  IRInst* add = Emit(OpTables::IrAddInt, u, ScalarMask[0]);
  ReadReg(add, 1, t, kXXXX);
  ReadReg(add, 2, cfg_->patchConstBase, kXXXX);

  VRegInfo* v = NewTemp(cfg_);
  RedirectTo(v);
  int written[4];
  int count = 0;
  for (int ch = 0; ch < 4; ++ch) {
    if (mask_[ch] == 0) written[count++] = ch;
  }
  // Channels in pairs, x to w: one relative write per pair, a single write
  // for a channel left alone.
  for (int k = 0; k < count; k += 2) {
    const int first = written[k];
    VRegInfo* a = NewTemp(cfg_);
    IRInst* address = Emit(OpTables::IrAddInt, a, ScalarMask[0]);
    ReadReg(address, 1, u, kXXXX);
    ReadInt(address, cfg_, 2, 4 * first);
    const bool pair = k + 1 < count;
    IRInst* w = NewInst(cfg_, pair ? OpTables::IrLDSWriteRel : OpTables::IrLDSWrite);
    WriteNum(w, 0, OpTables::kRegLDS, SwizzleOrMaskInfo(kAllWritten));
    ReadReg(w, 1, a, kXXXX);
    ReadReg(w, 2, v, ScalarSwizzle[first]);
    if (pair) {
      const int second = written[k + 1];
      ReadReg(w, 3, v, ScalarSwizzle[second]);
      w->numInputs = 3;
      SetLdsWriteDistance(w, static_cast<uint32_t>(second - first));
    } else {
      w->numInputs = 2;
    }
    AppendTo(list_, w);
  }
}

}  // namespace

void CFG::ExpandDstModifiers(DList* list, IL_OpCode* opcode, IL_Dst* dst, stack<LoopHeader*>*, int outputMoveList) {
  uint32_t* d = &dst->token;
  const uint32_t entry = d[0];
  const uint32_t type = ilfmt::RegType(entry);
  const uint32_t mode = RelMode(entry);
  const bool memory = IsMemoryFile(type);
  const bool output = type == IL_REGTYPE_OUTPUT;
  const bool vertexLike = shaderKind == 0 || shaderKind == 5;
  // Register-relative writes exist for the memory files and the outputs only.
  if (mode == 3 || (mode == 2 && !memory && !output)) Fail(this, kResultUnsupportedOperand);

  bool memoryOrAddressed = memory;
  if (output) {
    memoryOrAddressed = (vertexLike && (mode == 2 || (flags & kCfgMergePointSprite) != 0)) || shaderKind == 2 ||
                        shaderKind == 4;
  }

  DstTranslation tr(this, list, d);
  const bool modified = HasMod(entry) && tr.Modifiers(opcode);
  // The memory-file and output forms below write from the register the
  // token named on entry; after a modifier instruction that register is the
  // modifier's temporary, and the write would lose the modifier's result.
  if (modified && memoryOrAddressed) Fail(this, kResultUnsupportedOperand);
  if (modified) return;

  if (memory) {
    tr.MemoryFile();
    return;
  }
  if (!output) return;
  switch (shaderKind) {
    case 0:
    case 5:
      if (mode == 2) tr.VertexIndexedOutput();
      if ((flags & kCfgMergePointSprite) != 0) tr.MergedOutput(outputMoveList);
      break;
    case 2:
      tr.RingExport();
      break;
    case 4:
      tr.HullOutput();
      break;
    default:
      break;
  }
}
