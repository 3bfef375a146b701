// The Zentho target's declaration tables: the recording operations that fill
// them (input declarations of pixel shaders, output declarations of the other
// shaders, the vertex inputs the assembler fetches), the assignment of vertex
// output slots, vertex input registers and pixel interpolators, and the two
// queries on the pixel linkage of a vertex-shader compile.
#include "backend/il/il2ir_table.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/zentho.h"
#include "sc_interface.h"

namespace {

constexpr uint32_t kOpKindGeometryExport = 14;
constexpr uint32_t kOpKindExport = 18;
constexpr uint32_t kOpKindLoad = 34;
constexpr uint32_t kILUsageFog = 4;
// Lies outside the channel numbers 0-3, so a selector byte of 8 marks a channel the declaration
// does not carry.
constexpr uint32_t kNoSelector = 8;
// Byte values of a default-value swizzle: constant 0 and constant 1.
constexpr int kDefaultZero = 5;
constexpr int kDefaultOne = 6;
// Record capacities: vertex inputs, pixel inputs, outputs.
constexpr int kVertexInputCapacity = static_cast<int>(SC_VS_IN_SEMANTICS);
constexpr int kPixelInputCapacity = static_cast<int>(SC_PS_IN_SEMANTICS);
constexpr int kOutputCapacity = static_cast<int>(SC_VS_OUT_SEMANTICS);
// SetInputDcl and SetOutputDcl check their counters against these capacities only, so the target's
// arrays must be at least as long.
static_assert(kPixelInputCapacity <= kMaxInputDecls && kOutputCapacity <= kMaxOutputDecls);
// The linkage offsets texture resource ids of the vertex shader by this much.
constexpr int kResourceIdOffset = 21;
constexpr int kTextureResourceIdOffsetOff = 0;
// Vertex texture fetches read this linkage word (byte 976 of the record).
static_assert(offsetof(PsLinkage, resourceIdOffsetFlag) == 976);

constexpr SwizzleOrMaskInfo kIdentity = SwizzleOrMaskInfo(kIdentitySwizzle);
// The byte 4 is neither kDefaultZero nor kDefaultOne, so no channel asks for a default.
constexpr SwizzleOrMaskInfo kNoDefaults = SwizzleOrMaskInfo(0x04040404u);

// Puts the register number into all four channel bytes: 5 gives 0x05050505. Only the low 8 bits
// survive, so 256 would read as 0.
uint32_t Repeated(int reg) { return (static_cast<uint32_t>(reg) & 0xFFu) * 0x01010101u; }

// One byte per channel, x lowest: the channel's own number if its mask bit is set, else
// kNoSelector. Mask 0x3 gives 0x08080100.
uint32_t SelectorsFromMask(unsigned mask) {
  uint32_t s = 0;
  for (int c = 0; c < 4; ++c) s |= ((mask >> c) & 1u ? static_cast<uint32_t>(c) : kNoSelector) << (8 * c);
  return s;
}

// Bit 1 of the result says xyz are one, bit 0 says w is one: bytes 5, 5, 5, 6 (0, 0, 0, 1) give 1.
// A mix within xyz, or a byte that is neither default, falls back to 0, the same code as all
// zeros.
uint32_t DefaultValue(SwizzleOrMaskInfo d) {
  const bool xyzZero = d[0] == kDefaultZero && d[1] == kDefaultZero && d[2] == kDefaultZero;
  const bool xyzOne = d[0] == kDefaultOne && d[1] == kDefaultOne && d[2] == kDefaultOne;
  if (xyzZero && d[3] == kDefaultZero) return 0;
  if (xyzZero && d[3] == kDefaultOne) return 1;
  if (xyzOne && d[3] == kDefaultZero) return 2;
  if (xyzOne && d[3] == kDefaultOne) return 3;
  return 0;
}

IRInst* AsInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }
bool IsAlive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }

// The IL usage of an IR usage; one beyond the table fails with 13.
int ILUsage(uint32_t irUsage, Compiler* c) {
  // Has to precede the table read, which irUsage indexes. Callers cast a signed usage to unsigned,
  // so a negative one turns into a huge number and fails here too.
  if (irUsage >= static_cast<uint32_t>(kIRImportUsages)) c->FailWithoutRetry(kResultUnsupportedOperand);
  return static_cast<int>(IR2IL_IMPORTUSAGE[irUsage]);
}

// Null when there is no source record or the record has no paired pixel inputs; callers must test
// for it.
const PsLinkage* LinkageOf(const _SC_SRCSHADER* src) {
  return src == nullptr ? nullptr : static_cast<const PsLinkage*>(src->pairedPixelInputs);
}

}  // namespace

// ------------------------------------------------------------ recording

void Zentho::SetInterpUsage(int reg, int usage, int index, SwizzleOrMaskInfo swizzle, int centerFlag,
                            int flag3, int constantFlag, int flag1, unsigned mask, int hwReg,
                            SwizzleOrMaskInfo defaults, CFG* cfg) {
  // Kind 1 is the pixel shader. The output path, also taken without a CFG, drops swizzle, flag3,
  // constantFlag, flag1 and defaults.
  if (cfg != nullptr && cfg->shaderKind == 1) {
    SetInputDcl(reg, usage, index, swizzle, centerFlag, flag3, constantFlag, flag1, mask, hwReg, defaults);
  } else {
    SetOutputDcl(reg, usage, index, centerFlag, mask, hwReg);
  }
}

void Zentho::SetInputDcl(int reg, int usage, int index, SwizzleOrMaskInfo, int centerFlag, int flag3,
                         int constantFlag, int, unsigned mask, int hwReg, SwizzleOrMaskInfo defaults) {
  // The counter is shared with SetVertexInputSlot. It is checked before the increment below, so a
  // full table is never written past its capacity.
  if (numInputDecls < 0 || numInputDecls >= kPixelInputCapacity) {
    compiler->FailWithoutRetry(kResultUnsupportedOperand);
  }
  SemanticDecl& d = inputDecls[numInputDecls++];
  d.selectors = SelectorsFromMask(mask);
  d.usage = static_cast<uint32_t>(usage);
  d.usageIndex = static_cast<uint32_t>(index);
  d.valid = 1;
  d.logicalReg = Repeated(reg);
  d.componentMask = mask;
  // Stored inverted: a center flag of 0 records centroid 1.
  d.centroid = centerFlag == 0 ? 1 : 0;
  d.interpFlag3 = static_cast<uint32_t>(flag3);
  d.flat = static_cast<uint32_t>(constantFlag);
  d.hwReg = static_cast<uint32_t>(hwReg);
  d.defaultValue = DefaultValue(defaults);
}

// Appends without looking for an earlier declaration of the same usage, and returns the centroid
// bit it stored.
int Zentho::SetOutputDcl(int reg, int usage, int index, int centerFlag, unsigned mask, int hwReg) {
  if (numOutputDecls < 0 || numOutputDecls >= kOutputCapacity) {
    compiler->FailWithoutRetry(kResultUnsupportedOperand);
  }
  SemanticDecl& d = outputDecls[numOutputDecls++];
  d.valid = 1;
  d.usage = static_cast<uint32_t>(usage);
  d.usageIndex = static_cast<uint32_t>(index);
  d.logicalReg = Repeated(reg);
  // Fog is a scalar: every channel reads x.
  d.selectors = static_cast<uint32_t>(usage) == kILUsageFog ? 0u : SelectorsFromMask(mask);
  d.componentMask = mask;
  d.hwReg = static_cast<uint32_t>(hwReg);
  d.centroid = centerFlag == 0 ? 1 : 0;
  return centerFlag == 0 ? 1 : 0;
}

// A writeMask byte of 1 means the channel is not written; other values count as written. Bytes 0,
// 0, 1, 1 give component mask 0x3 and selectors 0x08080100.
void Zentho::SetVertexInputSlot(int slot, int index, int reg, SwizzleOrMaskInfo writeMask) {
  if (numInputDecls < 0 || numInputDecls >= kVertexInputCapacity) {
    compiler->FailWithoutRetry(kResultUnsupportedOperand);
  }
  SemanticDecl& d = inputDecls[numInputDecls++];
  d.usage = 6;  // generic; the record writer takes the client's usage
  d.vertexSlot = static_cast<uint32_t>(slot);
  d.usageIndex = static_cast<uint32_t>(index);
  d.valid = 1;
  d.logicalReg = Repeated(reg);
  d.hwReg = static_cast<uint32_t>(reg);
  uint32_t selectors = 0;
  uint32_t mask = 0;
  for (int c = 0; c < 4; ++c) {
    const bool written = writeMask[c] != 1;
    selectors |= (written ? static_cast<uint32_t>(c) : kNoSelector) << (8 * c);
    if (written) mask |= 1u << c;
  }
  d.selectors = selectors;
  d.componentMask = mask;
}

// Compares with the values as recorded: for slots assigned below these are IL usages, not IR ones,
// and the index is the remapped one for INC0 and INC1.
bool Zentho::IsInterpUsageInOutputSem(int usage, int index) const {
  for (int k = 0; k < numOutputDecls && k < kMaxOutputDecls; ++k) {
    const SemanticDecl& d = outputDecls[k];
    if (d.usage == static_cast<uint32_t>(usage) && d.usageIndex == static_cast<uint32_t>(index)) return true;
  }
  return false;
}

// ------------------------------------------------------------ assignment

void Zentho::AssignVertexShaderOutputSlots(CFG* cfg) {
  Compiler* c = cfg->compiler;
  // With a valid linkage the slot numbers already stand in the exports' operands and are kept;
  // otherwise slots are handed out in instruction order.
  const bool fixed = IsLinkageValidForVS(c);
  IRInst* fog = nullptr;
  Block* exit = cfg->exitBlock;
  if (exit == nullptr) return;
  for (DListLink* p = exit->entryInst->next; p != exit->exitInst && p != nullptr; p = p->next) {
    IRInst* e = AsInst(p);
    const uint32_t kind = e->opInfo->opKind;
    if (!IsAlive(e) || (kind != kOpKindExport && kind != kOpKindGeometryExport)) continue;
    const uint32_t t = e->kindData[4];  // the register type of the output it writes
    // Fog is held back until the loop ends, so that it takes the slot after the other outputs.
    if (!fixed && t == OpTables::kRegINFOG) {
      fog = e;
      continue;
    }
    // These exports use no slot: they are declared with register 0 and their own index as hardware
    // register, and exportSlotCount stays as it is.
    if (t == OpTables::kRegEP || t == OpTables::kRegES) {
      const int index = e->GetComponentUsageIndex(0);
      SetInterpUsage(0, ILUsage(static_cast<uint32_t>(e->GetComponentUsage(0)), c), index, kIdentity, 0, 0, 0,
                     0, 0xF, index, kNoDefaults, cfg);
      continue;
    }
    // One slot per export instruction, however many usages it packs. PerShaderExternalControls
    // later writes this counter into the record.
    const int slot = fixed ? e->operands[0].regNum : exportSlotCount++;
    // Channels not yet declared. Each pass declares one group of channels sharing usage and index:
    // if xy carry index 0 and zw index 1, the slot gets two declarations, with masks 0x3 and 0xC.
    unsigned remaining = 0xF;
    for (int ch = 0; ch < 4; ++ch) {
      if (!e->ChannelIsWritten(ch) || (remaining & (1u << ch)) == 0) continue;
      const int u = e->GetComponentUsage(ch);
      const int i = e->GetComponentUsageIndex(ch);
      unsigned group = 1u << ch;
      // Looking at later channels is enough, since an earlier match would already have taken this
      // channel out of remaining.
      for (int d = ch + 1; d < 4; ++d) {
        if (e->ChannelIsWritten(d) && e->GetComponentUsage(d) == u && e->GetComponentUsageIndex(d) == i) {
          group |= 1u << d;
        }
      }
      int p = i;
      // The two register types are interleaved so that their indices cannot collide: INC0 yields 0
      // or 2, INC1 yields 1 or 3, and any nonzero index counts as the second.
      if (t == OpTables::kRegINC0) p = i != 0 ? 2 : 0;
      if (t == OpTables::kRegINC1) p = i != 0 ? 3 : 1;
      e->MarkInstructionAsExport(cfg, OpTables::kRegSLOT, slot);
      SetInterpUsage(slot, ILUsage(static_cast<uint32_t>(u), c), p, kIdentity, 0, 0, 0, 0, group, p, kNoDefaults,
                     cfg);
      remaining &= ~group;
    }
  }
  // Only set without a valid linkage, so taking a fresh slot here cannot clash with fixed ones.
  if (fog != nullptr) {
    const int slot = exportSlotCount++;
    fog->MarkInstructionAsExport(cfg, OpTables::kRegSLOT, slot);
    SetInterpUsage(slot, ILUsage(static_cast<uint32_t>(fog->GetComponentUsage(0)), c), 0, kIdentity, 0, 0, 0, 0,
                   0xF, 0, kNoDefaults, cfg);
  }
}

void Zentho::AssignVertexShaderInputRegisters(CFG* cfg) {
  Block* entry = cfg->entryBlock;
  bitset* avail = cfg->availablePhysicals;
  if (entry == nullptr || avail == nullptr) return;
  // The search starts at NumVertexPhysicals() and only moves upward, so inputs get ascending
  // registers in load order. If 5 is free, 6 taken and 7 free, two loads starting at 5 get 5 and
  // 7.
  uint64_t r = static_cast<uint64_t>(NumVertexPhysicals());
  for (DListLink* p = entry->entryInst->next; p != entry->exitInst && p != nullptr; p = p->next) {
    IRInst* load = AsInst(p);
    // A load whose register is already final keeps it, so running this again does not move an
    // input.
    if (!IsAlive(load) || load->opInfo->opKind != kOpKindLoad || (load->flags & kInstFinalRegister) != 0) continue;
    uint64_t n = r;
    while (n < avail->bitCount && !avail->Test(n)) ++n;
    // Every input needs a register of the set; none left cannot change on
    // another attempt.
    if (n >= avail->bitCount) cfg->compiler->FailWithoutRetry(kResultPreAssignedExhausted);
    // A clear bit means taken; TakenRegisters counts these bits for the record's register count.
    // The allocatable set is cleared as well, when it exists and reaches that far, so both sets
    // agree.
    avail->Reset(n);
    if (cfg->allocatablePhysicals != nullptr && n < cfg->allocatablePhysicals->bitCount) {
      cfg->allocatablePhysicals->Reset(n);
    }
    cfg->inputRegsAssigned = 1;
    load->operands[0].regNum = static_cast<int32_t>(n);
    load->flags |= kInstFinalRegister;
    // Register n is now clear in the set, so the next search steps past it.
    r = n;
  }
}

void Zentho::AssignPixelShaderInterpolators(CFG* cfg) { AssignPixelShaderInterpolatorsHelper(cfg); }

// ------------------------------------------------------------ linkage

bool IsLinkageValidForVS(Compiler* c) {
  // Looks at the vertex slot's source record whichever shader is current. Without a handle or
  // linkage, or in a mode other than 1, slots are numbered afresh.
  if (c == nullptr || c->handle == nullptr) return false;
  const PsLinkage* linkage = LinkageOf(c->handle->srcShaders[kSlotVertex]);
  return linkage != nullptr && linkage->mode == 1;
}

int Zentho::GetTextureFetchResourceIdOffset(Compiler* c) {
  // Only vertex shaders are offset: with the flag set the result is 21, otherwise 0. Unlike
  // IsLinkageValidForVS this reads the current source record and ignores the linkage mode.
  if (c == nullptr || c->currentCfg == nullptr || c->currentCfg->shaderKind != 0) return kTextureResourceIdOffsetOff;
  const PsLinkage* linkage = LinkageOf(CurrentSourceRecord(c));
  return linkage != nullptr && linkage->resourceIdOffsetFlag != 0 ? kResourceIdOffset : kTextureResourceIdOffsetOff;
}
