// The vertex stage's fixed-function emulation: the IR the Zentho target
// inserts into a vertex shader right after its IL translation for the fog
// factor and the fog value the pixel stage interpolates, edge flags, the
// point-size clamp, the linkage of the outputs with the pixel shader's
// inputs, and the extra code of a binning-pass shader.
#include "backend/il/il2ir_table.h"
#include "backend/il/il_operands.h"
#include "backend/target/render_state_ir.h"
#include "backend/target/zentho.h"
#include "sc_interface.h"

using namespace rsemu;

namespace {

// Render-state questions asked here.
constexpr int kQueryVertexFog = 5;
constexpr int kQueryPixelFog = 8;
constexpr int kQueryFogIndexZ = 11;
constexpr int kQueryFogIndexW = 12;
constexpr int kQueryEdgeFlag = 19;
constexpr int kQueryTransformedVertices = 36;
constexpr int kQueryTableFogAlu = 37;
constexpr int kQueryPointSizeClamp = 40;
constexpr int kPointSizeClampStages = 5;

// IL register type of a vertex input, and the IL usage of the generic
// edge-flag stream.
constexpr uint32_t kILTypeVertexInput = 5;
constexpr int kEdgeFlagInput = -1;
constexpr uint32_t kILUsageGeneric = 6;

// IR usages of the two colour kinds, whose indices interleave in the
// linkage (first kind even, second odd).
constexpr int kUsageColor0 = 7;
constexpr int kUsageColor1 = 8;
// IL usages a missing pixel input is exported for: colour, fog, generic.
constexpr uint32_t kILUsageColor = 2;
constexpr uint32_t kILUsageFog = 4;
// Export slots the record's slot field and the used-slot set can hold.
constexpr int kLastLinkageSlot = 31;

// The marks a memory write carries: it has a side effect and is a root.
constexpr uint32_t kSideEffectFlags = 0x2 | kInstRoot | kInstFinalRegister;

// The fixed fog-function parameters: the exported queries give no value
// for them, so they are 0.0.
constexpr float kFogParameter = 0.0f;

// Values of the default-value kinds of a linkage entry.
constexpr float kDefaultValues[4][4] = {
    {0.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 1.0f},
    {1.0f, 1.0f, 1.0f, 0.0f},
    {1.0f, 1.0f, 1.0f, 1.0f},
};

Konst Named(uint32_t n) { return Konst{kKonstNamed, n}; }

const PsLinkage* Linkage(Compiler* c) {
  const _SC_SRCSHADER* src = CurrentSourceRecord(c);
  return src == nullptr ? nullptr : static_cast<const PsLinkage*>(src->pairedPixelInputs);
}

// Export that is not of the position kind (the position and misc vectors).
bool IsPositionKind(const IRInst* e) {
  const uint32_t t = e->kindData[4];  // the register type of the output it writes
  return t == OpTables::kRegEP || t == OpTables::kRegES;
}

bool WritesNothing(SwizzleOrMaskInfo m) { return NumWrittenChannels(m) == 0; }

// One pixel-input entry of the linkage, unpacked from its first word.
struct LinkEntry {
  uint32_t usage;
  uint32_t index;
  int slot;
  uint32_t defaultKind;
};

LinkEntry Entry(const PsLinkage* l, uint32_t k) {
  const uint32_t w = l->entries[k][0];
  return {w & 0xFFu, (w >> 8) & 0xFFu, static_cast<int8_t>((w >> 16) & 0xFFu), (w >> 24) & 0x3u};
}

// The entries the record holds: its count, bounded by the table's size.
uint32_t EntryCount(const PsLinkage* l) {
  return l->numEntries < SC_PSLINKAGE_ENTRIES ? l->numEntries : SC_PSLINKAGE_ENTRIES;
}

// The slot byte comes from the client: it ends up in the export's 6-bit
// slot field, whose values from 32 up name other exports, and in a 32-bit
// used-slot set.
int CheckedSlot(const LinkEntry& e, Compiler* c) {
  if (e.slot < -1 || e.slot > kLastLinkageSlot) c->FailWithoutRetry(kResultUnsupportedOperand);
  return e.slot;
}

}  // namespace

void Zentho::ExpandVSRenderState(CFG* cfg, Compiler* c) {
  MaybeExportVertexFogFactor(cfg, c);
  MaybeWritePixelFogInterps(cfg, c);
  MaybeExportEdgeFlags(cfg, c);
  MaybeClampPointSize(cfg, c);
  AdjustVertexLinkage(cfg, c);
  MaybeAddBinningCode(cfg, c);
}

void Zentho::MaybeExportZAndW(CFG*, Compiler*) {}

// ---- fog ----

void Zentho::MaybeExportVertexFogFactor(CFG* cfg, Compiler* c) {
  if (!Ask(this, kQueryVertexFog, 0, c) || cfg->exitBlock == nullptr) return;
  Block* exit = cfg->exitBlock;
  for (DListLink* p = exit->entryInst->next; p != exit->exitInst && p != nullptr; p = p->next) {
    const IRInst* e = AsInst(p);
    if (IsAlive(e) && IsExport(e) && e->operands[0].regType == OpTables::kRegINFOG) return;
  }
  InsertInstructionsForExportVertexFogFactor(cfg, c);
}

void Zentho::InsertInstructionsForExportVertexFogFactor(CFG* cfg, Compiler*) {
  Build(cfg, OpTables::IrMovFloat).Dst(OpTables::kRegINFOG, 0).Lit(1, 0.0f, 0.0f, 0.0f, 1.0f).AppendTo(cfg->exitBlock);
}

void Zentho::MaybeWritePixelFogInterps(CFG* cfg, Compiler* c) {
  if (Ask(this, kQueryPixelFog, 0, c)) InsertInstructionsForWritePixelFogInterps(cfg, c);
}

void Zentho::InsertInstructionsForWritePixelFogInterps(CFG* cfg, Compiler* c) {
  const bool transformed = Ask(this, kQueryTransformedVertices, 0, c);
  const bool indexZ = Ask(this, kQueryFogIndexZ, 0, c);
  const bool indexW = Ask(this, kQueryFogIndexW, 0, c);
  Block* b = LastExitPredecessor(cfg);
  VRegInfo* p = SourceOf(cfg->positionExport);
  if (b == nullptr || p == nullptr) return;
  const RegType fog = OpTables::kRegINFOG;
  const SwizzleOrMaskInfo www = ScalarSwizzle[3];
  if (indexW) {
    if (Ask(this, kQueryTableFogAlu, 0, c)) {
      VRegInfo* t = NewInternalTemp(cfg);
      Build(cfg, OpTables::IrAddFloat).Dst(t, Mask("x")).Lit(1, kFogParameter, kOperandNegate).Src(2, p, www).AppendTo(b);
      Build(cfg, OpTables::IrMulFloat).Dst(fog, 0, Mask("x")).Src(1, t, ScalarSwizzle[0]).Lit(2, kFogParameter).AppendTo(b);
    } else if (transformed) {
      Build(cfg, OpTables::IrRecipIEEE).Dst(fog, 0).Src(1, p, www).AppendTo(b);
    } else {
      Build(cfg, OpTables::IrMovFloat).Dst(fog, 0, Mask("x")).Src(1, p, www).AppendTo(b);
    }
  } else if (indexZ) {
    Build(cfg, OpTables::IrRecipIEEE).Dst(fog, 0).Src(1, p, www).AppendTo(b);
    Build(cfg, OpTables::IrMulFloat).Dst(fog, 0).Src(1, fog, 0).Lit(2, kFogParameter).AppendTo(b);
    Build(cfg, OpTables::IrMulAddFloat).Dst(fog, 0).Src(1, fog, 0).Src(2, p, ScalarSwizzle[2]).Lit(3, kFogParameter).AppendTo(b);
  }
}

// ---- edge flags ----

void Zentho::MaybeExportEdgeFlags(CFG* cfg, Compiler* c) {
  if (!Ask(this, kQueryEdgeFlag, 0, c) || cfg->exitBlock == nullptr) return;
  // The edge-flag stream into the vertex input (V, -1).
  IL_Dst dst{(kILTypeVertexInput << 16) | (static_cast<uint32_t>(kEdgeFlagInput) & 0xFFFFu)};
  ExpandDCLV(cfg, kEdgeFlagInput, &dst, SwizzleOrMaskInfo(4, 5, 6, 7), cfg->entryBlock, false, nullptr,
             static_cast<ILImportUsage>(kILUsageGeneric));
  // Bound before it is placed: binding can make the misc export, which goes
  // to the top of the exit block, and the move must come before it.
  // The edge flag travels in the misc export's register, but making that
  // export for it does not mean the shader writes the misc export: the flag
  // stays as the shader left it, so the export mode reads "edge flag only"
  // and the point-size clamp leaves the edge flag alone.
  const uint8_t miscWritten = cfg->pointSizeFlag;
  Build mov(cfg, OpTables::IrMovFloat);
  mov.Dst(OpTables::kRegES, 0, Mask("y")).Src(1, OpTables::kRegV, kEdgeFlagInput, ScalarSwizzle[0]);
  cfg->BuildUsesAndDefs(*mov.inst());
  cfg->exitBlock->Prepend(*mov.inst());
  cfg->pointSizeFlag = miscWritten;
  cfg->edgeFlagFlag = 1;
}

// ---- point size ----

void Zentho::MaybeClampPointSize(CFG* cfg, Compiler* c) {
  bool asked = false;
  for (int stage = 0; stage < kPointSizeClampStages; ++stage) asked = Ask(this, kQueryPointSizeClamp, stage, c) || asked;
  if (!asked) return;
  // A bound is clamped to only when it has a value: clamping to an absent
  // bound would force every point size to that bound's stand-in, 0.0.
  float lo = 0.0f;
  float hi = 0.0f;
  const bool hasLo = CompileGetPointSizeMin(&lo, c) != 0;
  const bool hasHi = CompileGetPointSizeMax(&hi, c) != 0;
  ClampPointSize(cfg, hasLo ? &lo : nullptr, hasHi ? &hi : nullptr);
}

void Zentho::ClampPointSize(CFG* cfg, const float* lo, const float* hi) {
  IRInst* e = cfg->pointSizeExport;
  if (cfg->pointSizeFlag == 0 || e == nullptr || !IsAlive(e)) return;
  VRegInfo* v = SourceOf(e);
  if (v == nullptr) return;
  if (lo != nullptr) Build(cfg, OpTables::IrMaxFloat).Dst(v).Src(1, v).Lit(2, *lo).InsertBefore(e);
  if (hi != nullptr) Build(cfg, OpTables::IrMinFloat).Dst(v).Src(1, v).Lit(2, *hi).InsertBefore(e);
}

// ---- linkage with the pixel shader ----

void Zentho::AdjustVertexLinkage(CFG* cfg, Compiler* c) {
  const PsLinkage* link = Linkage(c);
  Block* exit = cfg->exitBlock;
  if (link == nullptr || link->mode != 1 || exit == nullptr) return;
  const uint32_t entries = EntryCount(link);

  SwizzleOrMaskInfo d(kNoneWritten);
  if (VRegInfo* oli = cfg->vregTable->Find(OpTables::kRegOLI, 1, 0)) {
    if (oli->defs->Count() != 0) d = (*oli->defs)[0]->operands[0].swizzle;
  }

  uint32_t usedSlots = 0;
  for (DListLink* p = exit->entryInst->next; p != exit->exitInst && p != nullptr;) {
    IRInst* e = AsInst(p);
    p = p->next;  // a kill takes e out of the list
    if (!IsAlive(e) || !IsExport(e) || IsPositionKind(e)) continue;
    SwizzleOrMaskInfo m = e->operands[0].swizzle;
    if (WritesNothing(m)) m = d;
    if (WritesNothing(m)) {
      e->Kill(false, c);
      continue;
    }
    int u = 0;
    int i = 0;
    for (int ch = 0; ch < 4; ++ch) {
      if (m[ch] == 1) continue;
      u = e->GetComponentUsage(ch);
      i = e->GetComponentUsageIndex(ch);
      break;
    }
    if (u < 0 || u >= kIRImportUsages) c->FailWithoutRetry(kResultUnsupportedOperand);
    const int linked = u == kUsageColor0 ? 2 * i : u == kUsageColor1 ? 2 * i + 1 : i;
    const uint32_t ilUsage = IR2IL_IMPORTUSAGE[u];
    int slot = -2;
    for (uint32_t k = 0; k < entries; ++k) {
      const LinkEntry le = Entry(link, k);
      if (le.usage == ilUsage && le.index == (static_cast<uint32_t>(linked) & 0xFFu)) {
        slot = CheckedSlot(le, c);
        break;
      }
    }
    if (slot == -2 || slot == -1) {
      e->Kill(false, c);
      continue;
    }
    usedSlots |= 1u << slot;
    if (slot >= exportSlotCount) exportSlotCount = slot + 1;
    e->operands[0].regNum = slot;
    e->operands[0].regType = OpTables::kRegSLOT;
  }

  if (link->addMissingInputs == 0) return;
  for (uint32_t k = 0; k < entries; ++k) {
    const LinkEntry le = Entry(link, k);
    if (le.usage != kILUsageColor && le.usage != kILUsageFog && le.usage != kILUsageGeneric) continue;
    const int slot = CheckedSlot(le, c);
    if (slot == -1 || (usedSlots & (1u << slot)) != 0) continue;
    ++exportSlotCount;
    Build e(cfg, OpcodeForIRExport(c));
    e.Dst(OpTables::kRegSLOT, slot);
    e->kindData[4] = OpTables::kRegSLOT;
    e->kindData[5] = static_cast<uint32_t>(slot);
    for (int ch = 0; ch < 4; ++ch) {
      e->SetComponentSemanticForExport(ch, static_cast<OpTables::ImportUsage>(le.usage), static_cast<int>(le.index));
    }
    const float* v = kDefaultValues[le.defaultKind];
    e.Lit(1, v[0], v[1], v[2], v[3]).AppendTo(exit);
  }
}

// ---- binning pass ----

void Zentho::MaybeAddBinningCode(CFG* cfg, Compiler* c) {
  const PsLinkage* link = Linkage(c);
  Block* exit = cfg->exitBlock;
  if (link == nullptr || link->binningPass == 0 || exit == nullptr) return;
  cfg->binningPass = 1;
  cfg->autoGenIndex = 1;
  VRegInfo* t1 = NewInternalTemp(cfg);
  VRegInfo* t2 = NewInternalTemp(cfg);
  VRegInfo* t3 = NewInternalTemp(cfg);
  VRegInfo* t4 = NewInternalTemp(cfg);
  const RegType pos = OpTables::kRegEP;
  // Scale x and y into [0, 1] around the centre, z by 1/6 (single precision)
  // then 0.75, each divided by |w|.
  Build(cfg, OpTables::IrMovFloat).Dst(t1).Lit(1, 1.0f, 0.0f, 0.0f, 0.0f).AppendTo(exit);
  Build(cfg, OpTables::IrRecipIEEE).Dst(t1, Mask("y")).Src(1, pos, 0, ScalarSwizzle[3], kOperandAbs).AppendTo(exit);
  Build(cfg, OpTables::IrMulFloat).Dst(t2).Src(1, pos, 0).Lit(2, 0.375f, 0.375f, 1.0f / 6.0f, -0.0f).AppendTo(exit);
  Build(cfg, OpTables::IrMulAddFloat)
      .Dst(t3)
      .Src(1, t2)
      .Src(2, t1, Swz("yyyx"))
      .Lit(3, 0.5f, 0.5f, 0.5f, 0.0f)
      .Clamp()
      .AppendTo(exit);
  Build(cfg, OpTables::IrMulAddFloat)
      .Dst(t4, Mask("xyz"))
      .Src(1, t3)
      .Lit(2, 0.0f, 0.0f, 0.75f, 0.0f)
      .Src(3, t3, Swz("xyww"))
      .AppendTo(exit);

  // The write to memory: the address from the vertex index and the
  // driver's named values, then the value.
  VRegInfo* rsc = cfg->vregTable->FindOrCreate(OpTables::kRegM_RSC, 0, 0);
  VRegInfo* addr = cfg->vregTable->FindOrCreate(OpTables::kRegADDR, 0, 0);
  Build(cfg, OpTables::IrAllocMem).Dst(rsc).AppendTo(exit);
  Build mad(cfg, OpTables::IrMulAddFloat);
  mad.Dst(addr).Src(1, OpTables::kRegSI, 2, ScalarSwizzle[0]).Lit(2, 0.0f, 1.0f, 0.0f, 0.0f);
  mad.Lit(3, Named(19), Named(18), Named(17), Named(16));
  mad->AddResource(rsc);
  mad->flags |= kSideEffectFlags;
  mad.AppendTo(exit);
  cfg->AddToRootSet(mad.inst());
  Build mov(cfg, OpTables::IrMovFloat);
  mov.Dst(OpTables::kRegMEM, 0, Mask("xyz")).Src(1, t4);
  mov->AddResource(addr);
  mov->AddResource(rsc);
  mov->flags |= kSideEffectFlags;
  mov->numOutputs = 0;
  mov.AppendTo(exit);
  cfg->AddToRootSet(mov.inst());
}
