// Completing what the IL translation leaves implicit about a shader's inputs
// and outputs: the default pixel export and the depth clamp, split exports,
// the inputs that an instruction's register semantics imply, the projections
// of indexed output sets and the index offsets of pre-assignment.
#include <cstring>
#include <initializer_list>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"

using OpTables::RegType;

namespace {

constexpr uint32_t kOpKindGeometryExport = 14;
constexpr uint32_t kOpKindExport = 18;
constexpr uint32_t kOpKindLoadInterp = 33;
constexpr uint32_t kOpKindDataShareStore = 49;
constexpr uint32_t kOpKindGlobalDataShare = 54;
constexpr uint32_t kOpKindLdsFirst = 56;
constexpr uint32_t kOpKindLdsLast = 62;

// Target flag: the depth export is clamped.
constexpr uint32_t kFeatureDepthClamp = 0x4000;
// Flags that keep an instruction from receiving the local-data-share input.
constexpr uint32_t kNoLdsInput = kInstOutputSlot | kInstNoRegAlloc;

constexpr int kFlagSplitRgbAlpha = 63;
constexpr int kFlagSplitChannels = 65;

// Range flag: the working copy of the index range has been taken.
constexpr uint32_t kRangeWorkTaken = 0x1;
constexpr uint32_t kRangeVertexWorkTaken = 0x2;

constexpr uint32_t kAllWritten = 0u;
constexpr uint32_t kNotWritten = 1;

// Bits of the depth clamp's constants: just above 0.5 and just below 1.0.
constexpr uint32_t kDepthLow = 0x3F000001u;
constexpr uint32_t kDepthScale = 0x3F7FFFFFu;

IRInst* AsInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }
Block* AsBlock(DListLink* link) { return static_cast<Block*>(static_cast<DListNode*>(link)); }
bool IsAlive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool IsExportKind(const IRInst* i) {
  uint32_t k = i->opInfo->opKind;
  return k == kOpKindExport || k == kOpKindGeometryExport;
}

Konst FloatBits(uint32_t bits) { return Konst{kKonstFloat, bits}; }

// The register of the destination: its link, else the register of its type
// and number from the table; null when it names no register.
VRegInfo* DestRegister(CFG* cfg, IRInst* inst) {
  IRInst::Operand& d = inst->operands[0];
  if (d.reg != nullptr) return d.reg;
  if (d.regType >= static_cast<uint32_t>(OpTables::kNumRegTypes)) return nullptr;
  return cfg->vregTable->FindOrCreate(static_cast<RegType>(d.regType), d.regNum, 0);
}

// A source reading r appended to inst, listed once among r's readers.
void AppendInput(IRInst* inst, VRegInfo* r, Compiler* c) {
  if (r == nullptr) return;
  inst->AddAnInput(r, c);
  r->BumpUses(inst->numInputs, inst);
}

// A new instruction writing all four channels of a fresh internal temporary.
IRInst* NewOnTemp(CFG* cfg, OpTables::Op op, bool clamp) {
  Compiler* c = cfg->compiler;
  IRInst* inst = new (c->MakeAp(Compiler::kIRArena)) IRInst(op, c);
  VRegInfo* t = cfg->vregTable->FindOrCreate(OpTables::kRegR, --c->internalTempCounter, 0);
  inst->SetOperandWithVReg(0, t);
  inst->operands[0].swizzle = SwizzleOrMaskInfo(kAllWritten);
  inst->clamp = clamp;
  return inst;
}

void ReadRegister(IRInst* inst, int i, const IRInst::Operand& from) {
  IRInst::Operand* op = inst->GetOperand(i);
  op->reg = from.reg;
  op->regNum = from.regNum;
  op->regType = from.regType;
  op->swizzle = from.swizzle;
}

void ReadTemp(IRInst* inst, int i, const IRInst* def, SwizzleOrMaskInfo swizzle) {
  IRInst::Operand* op = inst->GetOperand(i);
  op->reg = def->operands[0].reg;
  op->regNum = def->operands[0].regNum;
  op->regType = def->operands[0].regType;
  op->swizzle = swizzle;
}

// An IrExportFloat of the constant (0, 0, 0, 0) to (type, 0).
IRInst* ZeroExport(CFG* cfg, RegType type, SwizzleOrMaskInfo mask) {
  Compiler* c = cfg->compiler;
  IRInst* e = new (c->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrExportFloat, c);
  e->operands[0].regNum = 0;
  e->operands[0].regType = static_cast<uint32_t>(type);
  e->operands[0].swizzle = mask;
  e->SetConstArg(cfg, 1, 0.0f, 0.0f, 0.0f, 0.0f);
  e->kindData[4] = static_cast<uint32_t>(type);  // the export register type
  return e;
}

// The expansion of a write to an indexed output set: after inst, one
// projection per element of the declared range, each writing its element
// (or the temporary standing for it) from the whole set.
IRInst* ExpandIndexedOutput(CFG* cfg, IRInst* inst) {
  Compiler* c = cfg->compiler;
  HwLimits* hw = c->target;
  if ((cfg->rangeFlags & kRangeWorkTaken) == 0) {
    cfg->indexedRangeWork = cfg->indexedRange;
    cfg->rangeFlags |= kRangeWorkTaken;
  }
  cfg->pixelInputOffset = 0;
  int64_t first = cfg->indexedRangeWork.first;
  int64_t last = cfg->indexedRangeWork.last;
  if (first > last) return inst;
  VRegInfo* set = DestRegister(cfg, inst);
  SwizzleOrMaskInfo mask = inst->operands[0].swizzle;
  auto elementType = static_cast<RegType>(cfg->indexedOutputElementType);
  Arena* ir = c->MakeAp(Compiler::kIRArena);
  IRInst* previous = inst;
  // 64 bits: the range can end at the largest index.
  int64_t p = first < 0 ? 0 : first;
  for (int64_t k = first; k <= last; ++k) {
    VRegInfo* e = cfg->vregTable->FindOrCreate(elementType, static_cast<int>(k), 0);
    IRInst* proj = new (ir) IRInst(OpTables::IrProjection, c);
    proj->destRelOffset = static_cast<uint32_t>(k);
    VRegInfo* r = e->GetReplacingTempIfNecessary(mask, cfg);
    if (r == nullptr) r = e;
    if (hw->IndexedExportViaGPR()) {
      cfg->ReservePhysical(p);
      r->name = static_cast<int32_t>(p);
      r->flags |= kVRegPreassigned;
      ++p;
    }
    proj->SetOperandWithVReg(0, r);
    proj->operands[0].swizzle = mask;
    r->BumpDefs(proj);
    if (set != nullptr) {
      proj->SetOperandWithVReg(1, set);
      set->BumpUses(1, proj);
    }
    AppendInput(proj, r, c);
    inst->block->InsertAfter(*previous, *proj);
    previous = proj;
    if (IRInst* exp = e->GetExportInst()) exp->directExport = 1;
  }
  return previous;
}

// The implicit inputs of one live instruction; answers the last instruction
// it leaves in place of inst (the last projection of an expansion).
IRInst* AddImplicitInputsTo(CFG* cfg, IRInst* inst) {
  Compiler* c = cfg->compiler;
  VRegTable* table = cfg->vregTable;
  uint32_t kind = inst->opInfo->opKind;

  if (inst->opInfo->opcode == OpTables::IrFetchTextureMapKill) {
    VRegInfo* txk = table->FindOrCreate(OpTables::kRegTXK, 0, 0);
    inst->SetOperandWithVReg(0, txk);
    inst->flags |= kInstRoot;
    txk->BumpDefs(inst);
    cfg->AddToRootSet(inst);
  }
  uint32_t t = inst->operands[0].regType;
  bool validType = t < static_cast<uint32_t>(OpTables::kNumRegTypes);

  if (kind >= kOpKindLdsFirst && kind <= kOpKindLdsLast && inst->numOutputs > 0 && validType &&
      RegTypeIsGpr(static_cast<RegType>(t)) && (inst->flags & kNoLdsInput) == 0) {
    AppendInput(inst, table->FindOrCreate(OpTables::kRegLDS, 0, 0), c);
  }

  if (t == OpTables::kRegORI || t == OpTables::kRegOLI) return ExpandIndexedOutput(cfg, inst);
  if (inst->DefWritesMemory()) {
    // The write modifies what the register held before.
    AppendInput(inst, DestRegister(cfg, inst), c);
    return inst;
  }
  if (t == OpTables::kRegSR) {
    inst->flags |= kInstRoot;
    cfg->AddToRootSet(inst);
    if (inst->DestHasMasks() && kind != kOpKindLoadInterp) AppendInput(inst, DestRegister(cfg, inst), c);
    return inst;
  }
  if (t == OpTables::kRegSBI && kind == kOpKindMove) return inst;
  if (kind == kOpKindGlobalDataShare) {
    AppendInput(inst, table->FindOrCreate(OpTables::kRegGDS, 0, 0), c);
  } else if (kind == kOpKindDataShareStore) {
    AppendInput(inst, DestRegister(cfg, inst), c);
  } else if (inst->numOutputs > 0 && inst->DestHasMasks() && kind != kOpKindLoadInterp) {
    // The partial-write input: the old value of the channels not written.
    AppendInput(inst, DestRegister(cfg, inst), c);
  }
  return inst;
}

// A copy of export e with write mask m, linked before it and made a root.
void SplitOff(CFG* cfg, IRInst* e, SwizzleOrMaskInfo m) {
  Compiler* c = cfg->compiler;
  IRInst* copy = e->Clone(c, false);
  copy->operands[0].swizzle = m;
  e->block->InsertBefore(*e, *copy);
  // The copy reads what the export reads: it joins the readers' lists, so
  // that renaming reaches its sources too.
  for (int k = 1; k <= copy->numInputs; ++k) {
    const IRInst::Operand* op = copy->GetOperand(k);
    if (op != nullptr && op->reg != nullptr) op->reg->BumpUses(k, copy);
  }
  copy->flags |= kInstRoot;
  cfg->AddToRootSet(copy);
}

bool FlavourZero(const IRInst* e, Compiler* c) {
  return OpTables::OpFlavor(static_cast<OpTables::Op>(e->opInfo->opcode), c) == 0;
}

}  // namespace

// -------------------------------------------------------- pixel import/export

void CFG::ProcessPixelImportExport() {
  Compiler* c = compiler;
  HwLimits* hw = c->target;
  hw->RemapRenderTargets(c);
  // The pixel-output slots: colour, depth, stencil, coverage mask and the
  // edge flag slot (never filled in a pixel shader).
  bool writesSomething = colorExport != nullptr || depthExport != nullptr || stencilExport != nullptr ||
                         maskExport != nullptr || edgeFlagExport != nullptr;
  if (!writesSomething) {
    uint32_t firstUavWord = 0;
    if (uavTable != nullptr) std::memcpy(&firstUavWord, uavTable, sizeof firstUavWord);
    IRInst* e;
    if (!hw->SupportNativeUav() || hw->uavResourceCount < 1 || firstUavWord == 0) {
      e = ZeroExport(this, OpTables::kRegEC, SwizzleOrMaskInfo(kAllWritten));
      hw->RecordRenderTargets(e);
      colorExport = e;
    } else {
      e = ZeroExport(this, OpTables::kRegEZ, hw->GetWriteMaskForDepthExport());
      e->operands[1].swizzle = ScalarSwizzle[0];
      depthExport = e;
    }
    BUAndDAppendValidate(e, exitBlock);
  }
  if (depthExport != nullptr && (hw->featureBits & kFeatureDepthClamp) != 0) ProcessExportDepth();
}

void CFG::ProcessExportDepth() {
  IRInst* e = depthExport;
  Block* b = e->block;
  const IRInst::Operand d = e->operands[1];
  Konst zero = FloatBits(0);

  IRInst* t1 = NewOnTemp(this, OpTables::IrMaxFloat, true);
  ReadRegister(t1, 1, d);
  t1->SetConstArg(this, 2, FloatBits(kDepthLow), zero, zero, zero);
  IRInst* t2 = NewOnTemp(this, OpTables::IrMulFloat, true);
  ReadRegister(t2, 1, d);
  t2->SetConstArg(this, 2, FloatBits(kDepthScale), zero, zero, zero);
  IRInst* t3 = NewOnTemp(this, OpTables::IrMulAddFloat, false);
  ReadTemp(t3, 1, t1, ScalarSwizzle[0]);
  t3->SetConstArg(this, 2, FloatBits(kDepthScale), zero, zero, zero);
  ReadTemp(t3, 3, t2, ScalarSwizzle[0]);
  for (IRInst* i : {t1, t2, t3}) {
    b->InsertBefore(*e, *i);
    BuildUsesAndDefs(*i);
  }
  // The export now reads t3: it leaves the readers of the old value.
  if (d.reg != nullptr) d.reg->RemoveUse(e);
  IRInst::Operand& src = e->operands[1];
  src.reg = t3->operands[0].reg;
  src.regNum = t3->operands[0].regNum;
  src.regType = t3->operands[0].regType;
  if (src.reg != nullptr) src.reg->BumpUses(1, e);
}

// ------------------------------------------------------------ split exports

void CFG::MaybeSplitExports() {
  Compiler* c = compiler;
  c->target->GetOpTable();
  bool rgbAlpha = c->OptFlagIsOn(kFlagSplitRgbAlpha);
  bool channels = !rgbAlpha && c->OptFlagIsOn(kFlagSplitChannels);
  if (!rgbAlpha && !channels) return;
  Block* exit = exitBlock;
  for (DListLink* p = exit->insts.head.next; p->next != nullptr; p = p->next) {
    IRInst* e = AsInst(p);
    if (!IsAlive(e) || !IsExportKind(e) || !FlavourZero(e, c)) continue;
    uint32_t t = e->operands[0].regType;
    SwizzleOrMaskInfo m = e->operands[0].swizzle;
    if (rgbAlpha) {
      if (t == OpTables::kRegEP || t == OpTables::kRegES || t == OpTables::kRegMEM) continue;
      if (m[3] != 0 || (m[0] != 0 && m[1] != 0 && m[2] != 0)) continue;
      SwizzleOrMaskInfo rgb = m;
      rgb.Set(3, kNotWritten);
      SplitOff(this, e, rgb);
      e->operands[0].swizzle = ScalarMask[3];
      continue;
    }
    if (t == OpTables::kRegES) continue;
    int count = 0;
    int lastChannel = -1;
    for (int ch = 0; ch < 4; ++ch) {
      if (m[ch] != static_cast<int>(kNotWritten)) {
        ++count;
        lastChannel = ch;
      }
    }
    if (count < 2) continue;
    for (int ch = 0; ch < lastChannel; ++ch) {
      if (m[ch] != static_cast<int>(kNotWritten)) SplitOff(this, e, ScalarMask[ch]);
    }
    e->operands[0].swizzle = ScalarMask[lastChannel];
  }
}

// ---------------------------------------------------------- implicit inputs

void CFG::AddImplicitInputs() {
  for (DListLink* bp = blocks.head.next; bp->next != nullptr; bp = bp->next) {
    Block* b = AsBlock(bp);
    for (DListLink* p = b->insts.head.next; p->next != nullptr; p = p->next) {
      IRInst* inst = AsInst(p);
      if (!IsAlive(inst)) continue;
      p = AddImplicitInputsTo(this, inst);
    }
  }
}

// ------------------------------------------------------------- index offsets

void CFG::AddIndexArrayOffset() {
  uint32_t tempOff = static_cast<uint32_t>(tempOffset);
  uint32_t inOff = 0;
  uint32_t outOff = 0;
  if (shaderKind == 1 && (rangeFlags & kRangeWorkTaken) != 0) {
    inOff = static_cast<uint32_t>(pixelInputOffset);
  } else if (shaderKind == 0 && (rangeFlags & kRangeVertexWorkTaken) != 0) {
    inOff = static_cast<uint32_t>(vertexInputOffset);
    outOff = static_cast<uint32_t>(pixelInputOffset);
  }
  if (tempOff == 0 && inOff == 0 && outOff == 0) return;
  for (DListLink* bp = blocks.head.next; bp->next != nullptr; bp = bp->next) {
    Block* b = AsBlock(bp);
    for (DListLink* p = b->insts.head.next; p->next != nullptr; p = p->next) {
      IRInst* inst = AsInst(p);
      if (!IsAlive(inst)) continue;
      int n = OperationInputCount(inst);
      for (int i = 1; i <= n; ++i) {
        const IRInst::Operand* op = inst->GetOperand(i);
        if (op == nullptr) continue;
        int mode = inst->GetIndexingMode(i);
        uint32_t add;
        if (mode == 0x301) {
          add = tempOff;
        } else if (mode == 0x302 || mode == 0x201) {
          add = inOff;
        } else {
          continue;
        }
        VRegInfo* r = op->reg;
        if (r == nullptr || r->defs->Count() == 0) continue;
        uint32_t base = static_cast<uint32_t>(inst->GetIndexingOffset(i));
        (*r->defs)[0]->destRelOffset = base + add;
      }
      uint32_t t = inst->operands[0].regType;
      if (inst->numOutputs > 0 && t < static_cast<uint32_t>(OpTables::kNumRegTypes)) {
        uint32_t mode = vreg_props_table[t].indexing;
        if (mode == 0x101 || mode == 0x102 || mode == 0x301) {
          inst->destRelOffset += (t == OpTables::kRegTRI || t == OpTables::kRegLOOP) ? tempOff : outOff;
        }
      }
    }
  }
}
