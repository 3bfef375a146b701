/*
 * Builds the register objects of a compile and keeps their records of readers, definitions and
 * reaching values. Make checks the type, looks up its kind and calls that kind's NewItem, which
 * constructs the object in the IR arena. The base constructor creates the empty lists first, so a
 * subclass constructor can record instructions at once. Creation has side effects that depend on
 * the kind: it may advance Compiler counters, clear availability bits, place a load in the entry
 * block or an export in the exit block, and store export pointers in the CFG. The Compiler's
 * currentCfg and target must therefore be set before such a register is made.
 */
#include "backend/ir/vreg_info.h"


#include "backend/il/il2ir_table.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_table.h"
#include "backend/target/hw_limits.h"

using OpTables::RegType;

namespace {

Arena* IrArena(Compiler* c) { return c->MakeAp(Compiler::kIRArena); }


// Usage 6 (generic) for a type without an IL register type, as for most types
// that have one.
constexpr uint32_t kGenericUsage = 6;

// Packs the usage into bits 16 to 23 and the number into the low 16 bits: usage 6 with n = 3 gives
// 0x00060003. Both parts are masked, so a negative n cannot spill into the usage. An IL type that
// is negative or beyond the usage table takes the generic usage instead of indexing the table.
uint32_t ExportSemantic(RegType t, int n) {
  int il = OpTables::ir2il_reg_mapping[t];
  uint32_t usage = il >= 0 && il < kILRegTypeUsages ? ILREGTYPE2IRIMPORTUSAGE[il] : kGenericUsage;
  return (usage & 0xffu) << 16 | (static_cast<uint32_t>(n) & 0xffffu);
}

// Fills in the operand only; the caller must still call BumpDefs or BumpUses, or the register's
// lists will not know the instruction. GetEffectiveName is virtual, and a call made while r is
// being constructed reaches only the overrides of the class whose constructor is running.
void BindOperand(IRInst* inst, int i, VRegInfo* r) {
  IRInst::Operand* op = inst->GetOperand(i);
  op->reg = r;
  op->regNum = r->GetEffectiveName();
  op->regType = static_cast<uint32_t>(r->type);
}

// Export semantics and the output (or input) type and number of an export or
// interpolator load.
void RecordSemantics(IRInst* inst, RegType t, int n) {
  uint32_t sem = ExportSemantic(t, n);
  // All four channels get the same semantic. The type and the full number are stored separately
  // because the packed word holds only a usage and 16 bits of the number.
  for (int c = 0; c < 4; ++c) inst->kindData[c] = sem;
  inst->kindData[4] = static_cast<uint32_t>(t);
  inst->kindData[5] = static_cast<uint32_t>(n);
}

// The export of an output register, not yet placed: destination r (on its
// definition list), the export semantics and r's type and number, and as first
// source a fresh internal temporary (on its use list), which becomes temp.
IRInst* NewExport(VRegInfo* r, Compiler* c, VRegInfo*& temp) {
  // The target chooses the opcode. The masks and swizzles are left to the caller, which also has
  // to insert the instruction into a block.
  IRInst* inst = new (IrArena(c)) IRInst(c->target->OpcodeForIRExport(c), c);
  BindOperand(inst, 0, r);
  inst->destRelOffset = static_cast<uint32_t>(r->GetRelAddrOffset());
  r->BumpDefs(inst);
  RecordSemantics(inst, r->type, r->number);
  temp = NewInternalTemp(c);
  BindOperand(inst, 1, temp);
  temp->BumpUses(1, inst);
  return inst;
}

// Write masks hold one byte per channel, x in the lowest, where 0 means written and 1 means not
// written. An all-zero word is thus a full mask on a destination but the swizzle xxxx on a source.
constexpr uint32_t kOnlyX = 0x01010100u;
constexpr uint32_t kNoneWritten = 0x01010101u;
constexpr uint32_t kAllWritten = 0u;
constexpr uint32_t kSwizzleXXXX = 0u;

template <class K>
VRegInfo* Place(int n, RegType t, int e, Compiler* c) {
  return new (IrArena(c)) K(n, t, e, c);
}

}  // namespace

// ------------------------------------------------------------------- base

VRegInfo::VRegInfo(int n, RegType t, int e, Compiler* c) : type(t), number(n), extra(e) {
  // Serials follow the order of creation, across all kinds.
  serial = static_cast<uint32_t>(c->regCounter++);
  Arena* ir = IrArena(c);
  uses = Vector<IRInst*>::Create(ir);
  defs = Vector<IRInst*>::Create(ir);
  nameStack = Vector<CurrentValue*>::Create(ir);
}

VRegInfo* VRegInfo::Make(int n, RegType t, int e, Compiler* c) {
  // The range check has to come before the table lookup below. The code relies on Error not
  // returning, here and at the end of the function, where no value is returned.
  if (t < 0 || t >= OpTables::kNumRegTypes) c->Error(kResultUnsupportedOperand);
  // There is no default case, so a compiler with switch warnings can point out a new kind that
  // lacks a factory here.
  switch (vreg_props_table[t].kind) {
    case VRegKind::kTempValue: return TempValue::NewItem(n, t, e, c);
    case VRegKind::kFixedValue: return FixedValue::NewItem(n, t, e, c);
    case VRegKind::kResource: return Resource::NewItem(n, t, e, c);
    case VRegKind::kExportValue: return ExportValue::NewItem(n, t, e, c);
    case VRegKind::kStandardIndex: return StandardIndex::NewItem(n, t, e, c);
    case VRegKind::kPrimitiveIndex: return PrimitiveIndex::NewItem(n, t, e, c);
    case VRegKind::kPhysical: return Physical::NewItem(n, t, e, c);
    case VRegKind::kInterpolator: return Interpolator::NewItem(n, t, e, c);
    case VRegKind::kAddrIndexedSet: return AddrIndexedSet::NewItem(n, t, e, c);
    case VRegKind::kLoopRegister: return LoopRegister::NewItem(n, t, e, c);
    case VRegKind::kLoopIndexedConstSet: return LoopIndexedConstSet::NewItem(n, t, e, c);
    case VRegKind::kLoopIndexedInputSet: return LoopIndexedInputSet::NewItem(n, t, e, c);
    case VRegKind::kLoopIndexedOutputSet: return LoopIndexedOutputSet::NewItem(n, t, e, c);
    case VRegKind::kExportAddress: return ExportAddress::NewItem(n, t, e, c);
    case VRegKind::kExportSlot: return ExportSlot::NewItem(n, t, e, c);
    case VRegKind::kVertexRegister: return VertexRegister::NewItem(n, t, e, c);
    case VRegKind::kImmedConstBuffer: return ImmedConstBuffer::NewItem(n, t, e, c);
    case VRegKind::kLoopIndexedTempSet: return LoopIndexedTempSet::NewItem(n, t, e, c);
    case VRegKind::kSharedRegister: return SharedRegister::NewItem(n, t, e, c);
    case VRegKind::kThreadOrBlockInfo: return ThreadOrBlockInfo::NewItem(n, t, e, c);
    case VRegKind::kDomainLocation: return DomainLocation::NewItem(n, t, e, c);
    case VRegKind::kOutputCPID: return OutputCPID::NewItem(n, t, e, c);
    case VRegKind::kGsInstanceId: return GsInstanceId::NewItem(n, t, e, c);
    case VRegKind::kStreamInstance: return StreamInstance::NewItem(n, t, e, c);
    case VRegKind::kNone: break;
  }
  // PSB has no register kind: nothing can represent it.
  c->Error(kResultUnsupportedOperand);
}

void VRegInfo::BumpUses(int k, IRInst* inst) {
  // The scan starts at 1 because operand 0 is the destination. If inst reads this register through
  // operands 1 and 3, the call for 1 appends it and the call for 3 finds operand 1 and returns.
  // This needs the lower operands bound by then: binding and recording 3 before 1 is bound would
  // list inst twice.
  for (int j = 1; j < k; ++j) {
    const IRInst::Operand* op = inst->GetOperand(j);
    if (op != nullptr && op->reg == this) return;
  }
  uses->Append(inst);
}

void VRegInfo::BumpDefs(IRInst* inst) { defs->Append(inst); }

void VRegInfo::TransferPropsToDef(IRInst* inst) {
  IRInst::Operand& dst = inst->operands[0];
  // The pre-assigned case is tested first, so it wins over the renaming of temporaries. A
  // temporary's definition becomes type R whatever the register's own type, so instruction 57
  // writes R57. For other registers the destination stays as it was.
  if (flags & kVRegPreassigned) {
    dst.regNum = name;
    dst.regType = static_cast<uint32_t>(type);
    inst->flags |= kInstFinalRegister;
  } else if (IsTemp()) {
    dst.regNum = static_cast<int32_t>(inst->id);
    dst.regType = OpTables::kRegR;
  }
}

void VRegInfo::ReplaceUse(IRInst* old, IRInst* nu) {
  for (uint32_t i = 0; i < uses->Count(); ++i) {
    // Only the first match is replaced, in its place in the list; if old is not listed, nothing
    // changes.
    if ((*uses)[i] == old) {
      (*uses)[i] = nu;
      return;
    }
  }
}

// A reader has one entry even when several of its operands read the register, so this is right
// only once the last of them has stopped reading it.
void VRegInfo::RemoveUse(IRInst* inst) { uses->RemoveOneByValue(inst); }
void VRegInfo::RemoveDef(IRInst* inst) { defs->RemoveOneByValue(inst); }

void VRegInfo::SSA_NameStackPush(Block* block, CurrentValue* value) {
  uint32_t n = nameStack->Count();
  // Two definitions in one block leave a single entry, the later value, so one pop undoes the
  // block. The caller index is compared too, so that the same block walked for another call gets
  // an entry of its own.
  if (n != 0 && lastPushBlock == static_cast<int32_t>(block->id) && lastPushCaller == block->callerIndex) {
    (*nameStack)[n - 1] = value;
  } else {
    nameStack->Append(value);
  }
  lastPushBlock = static_cast<int32_t>(block->id);
  lastPushCaller = block->callerIndex;
}

void VRegInfo::SSA_NameStackReplace(CurrentValue* value) {
  uint32_t n = nameStack->Count();
  // The last-push marks stay as they are, so a further push from the same block still overwrites
  // this entry.
  if (n != 0) (*nameStack)[n - 1] = value;
}

void VRegInfo::SSA_NameStackPop() {
  uint32_t n = nameStack->Count();
  if (n != 0) nameStack->Remove(n - 1);
  // Forgets the last push. Otherwise, if the block that pushed last pushed again after this pop,
  // it would overwrite the entry now on top, which belongs to an earlier push.
  lastPushBlock = -1;
}

// ------------------------------------------------------------------ kinds

FixedValue::FixedValue(int n, RegType t, int e, Compiler* c) : VRegInfo(n, t, e, c), effectiveName(n) {
  name = n;
  c->fixedRegCounter++;
  HwLimits* hw = c->target;
  // Numbers come from the IL: negative ones fail like numbers above the count,
  // before any availability bit is touched, and without a retry (another
  // attempt cannot change a number the IL names).
  switch (t) {
    case OpTables::kRegC:
      if (n < 0 || n >= hw->numFloatConstRegs) {
        c->NoteResultDetail("register %d of %d", n, hw->numFloatConstRegs);
        c->FailWithoutRetry(kResultFloatConstLimit);
      }
      break;
    case OpTables::kRegB:
      if (n < 0 || n >= hw->numBoolConstRegs) {
        c->NoteResultDetail("register %d of %d", n, hw->numBoolConstRegs);
        c->FailWithoutRetry(kResultBoolConstLimit);
      }
      break;
    case OpTables::kRegI:
      // With this option the target supplies the register number, so n is not checked against the
      // limit. The name stays n, while the load below and GetEffectiveName use the supplied
      // number.
      if (c->OptFlagIsOn(4)) {
        effectiveName = hw->NextPhysKonstRegNum(OpTables::kRegKI, 3, -1, false, nullptr, c);
        isVirtual = true;
      } else if (n < 0 || n >= hw->numIntConstRegs) {
        c->NoteResultDetail("register %d of %d", n, hw->numIntConstRegs);
        c->FailWithoutRetry(kResultIntConstLimit);
      }
      break;
    case OpTables::kRegKI:
      if (n < 0 || n >= hw->numIntConstRegs) {
        c->NoteResultDetail("register %d of %d", n, hw->numIntConstRegs);
        c->FailWithoutRetry(kResultIntConstLimit);
      }
      break;
    default:
      break;
  }
  CFG* cfg = c->currentCfg;
  loadInst = new (IrArena(c)) IRInst(OpTables::IrLoadConst, c);
  IRInst::Operand& dst = loadInst->operands[0];
  dst.regType = static_cast<uint32_t>(t);
  dst.regNum = effectiveName;
  dst.reg = this;
  // Without an entry block the load is still created and listed as the definition, but it is in no
  // block.
  if (cfg->entryBlock != nullptr) static_cast<Block*>(cfg->entryBlock)->InsertLoad(*loadInst);
  BumpDefs(loadInst);
  uint32_t* mask = nullptr;
  if (t == OpTables::kRegC) mask = hw->availFloatConsts;
  if (t == OpTables::kRegB) mask = hw->availBoolConsts;
  if (t == OpTables::kRegI && !isVirtual) mask = hw->availIntConsts;
  // One bit per register, 32 to a word: n = 70 clears bit 6 of word 2.
  if (mask != nullptr && n >= 0 && n <= 272) mask[n / 32] &= ~(1u << (n % 32));
}
VRegInfo* FixedValue::NewItem(int n, RegType t, int e, Compiler* c) { return Place<FixedValue>(n, t, e, c); }

// No instruction is placed at creation; the defining load comes from GenerateInitializationCode.
VertexRegister::VertexRegister(int n, RegType t, int e, Compiler* c) : VRegInfo(n, t, e, c) { name = n; }
VRegInfo* VertexRegister::NewItem(int n, RegType t, int e, Compiler* c) { return Place<VertexRegister>(n, t, e, c); }

SharedRegister::SharedRegister(int n, RegType t, int e, Compiler* c) : VRegInfo(n, t, e, c) { name = n; }
VRegInfo* SharedRegister::NewItem(int n, RegType t, int e, Compiler* c) { return Place<SharedRegister>(n, t, e, c); }

LoopRegister::LoopRegister(int n, RegType t, int e, Compiler* c) : VRegInfo(n, t, e, c) { name = n; }
VRegInfo* LoopRegister::NewItem(int n, RegType t, int e, Compiler* c) { return Place<LoopRegister>(n, t, e, c); }

AddrIndexedSet::AddrIndexedSet(int n, RegType t, int e, Compiler* c) : VRegInfo(n, t, e, c) { name = n; }
VRegInfo* AddrIndexedSet::NewItem(int n, RegType t, int e, Compiler* c) { return Place<AddrIndexedSet>(n, t, e, c); }

TempValue::TempValue(int n, RegType t, int e, Compiler* c) : VRegInfo(n, t, e, c) {
  // The name comes from the Compiler's temporary counter and not from n, which survives only as
  // number. With the counter at 12, a temporary numbered 5 is named 12.
  tempIndex = c->tempCounter++;
  name = tempIndex;
}
VRegInfo* TempValue::NewItem(int n, RegType t, int e, Compiler* c) { return Place<TempValue>(n, t, e, c); }

Physical::Physical(int n, RegType t, int e, Compiler* c) : VRegInfo(n, t, e, c) {
  name = n;
  flags |= kVRegPreassigned;
  CFG* cfg = c->currentCfg;
  // The number can come from the IL: one outside the availability set cannot
  // be reserved, and another attempt would not change it.
  bitset* available = cfg->availablePhysicals;
  // Must precede the Reset below, which uses the pointer and the index. Only the range is tested,
  // not whether the register is still available.
  if (available == nullptr || n < 0 || static_cast<uint64_t>(n) >= available->bitCount) {
    c->FailWithoutRetry(kResultRegisterAllocation);
  }
  // Takes the register out of the set of available ones.
  available->Reset(static_cast<uint64_t>(n));
  cfg->flags |= kCfgPreassigned;
}
VRegInfo* Physical::NewItem(int n, RegType t, int e, Compiler* c) { return Place<Physical>(n, t, e, c); }

Resource::Resource(int n, RegType t, int e, Compiler* c) : VRegInfo(n, t, e, c) {
  // The type goes above the low 16 bits, so equal numbers of different types get different names:
  // type 2 with n = 5 gives 131077. The sum is done unsigned because signed overflow would be
  // undefined.
  name = static_cast<int32_t>(static_cast<uint32_t>(n) + static_cast<uint32_t>(t) * 65536u);
}
VRegInfo* Resource::NewItem(int n, RegType t, int e, Compiler* c) { return Place<Resource>(n, t, e, c); }

// Leaves name at -1; the constructor below is the one that draws a name.
LoopIndexedSet::LoopIndexedSet(int n, RegType t, int e, Compiler* c) : VRegInfo(n, t, e, c) {}
LoopIndexedSet::LoopIndexedSet(int n, RegType t, int e, Compiler* c, int setClass) : VRegInfo(n, t, e, c) {
  // Each set class counts separately, so a constant set and a temporary set may bear the same
  // name.
  name = c->loopSetCounters[setClass]++;
}
VRegInfo* LoopIndexedSet::NewItem(int n, RegType t, int e, Compiler* c) { return Place<LoopIndexedSet>(n, t, e, c); }
VRegInfo* LoopIndexedConstSet::NewItem(int n, RegType t, int e, Compiler* c) {
  return Place<LoopIndexedConstSet>(n, t, e, c);
}
VRegInfo* LoopIndexedTempSet::NewItem(int n, RegType t, int e, Compiler* c) {
  return Place<LoopIndexedTempSet>(n, t, e, c);
}
VRegInfo* LoopIndexedInputSet::NewItem(int n, RegType t, int e, Compiler* c) {
  return Place<LoopIndexedInputSet>(n, t, e, c);
}
VRegInfo* LoopIndexedOutputSet::NewItem(int n, RegType t, int e, Compiler* c) {
  return Place<LoopIndexedOutputSet>(n, t, e, c);
}

ExportAddress::ExportAddress(int n, RegType t, int e, Compiler* c) : VRegInfo(n, t, e, c) {
  // The number asked for plays no part: TransferPropsToDef gives every definition of an export
  // address the name 32.
  name = 32;
  flags |= kVRegPreassigned;
}
VRegInfo* ExportAddress::NewItem(int n, RegType t, int e, Compiler* c) { return Place<ExportAddress>(n, t, e, c); }

VRegInfo* ImmedConstBuffer::NewItem(int n, RegType t, int e, Compiler* c) { return Place<ImmedConstBuffer>(n, t, e, c); }

ExportSlot::ExportSlot(int n, RegType t, int e, Compiler* c) : VRegInfo(n, t, e, c) {
  name = n;
  flags |= kVRegPreassigned;
  CFG* cfg = c->currentCfg;
  // The name and the pre-assigned flag are already set, so they hold for slots without an export
  // too.
  if (cfg->shaderKind != 2 || t == OpTables::kRegSMB) return;
  IRInst* inst = new (IrArena(c)) IRInst(c->target->OpcodeForIRExport(c), c);
  BindOperand(inst, 0, this);
  inst->operands[0].swizzle = SwizzleOrMaskInfo(kOnlyX);
  // The register is both destination and source of its export, so the instruction goes on both
  // lists, and no replacing temporary is involved.
  BindOperand(inst, 1, this);
  inst->operands[1].swizzle = SwizzleOrMaskInfo(kSwizzleXXXX);
  BumpDefs(inst);
  BumpUses(1, inst);
  cfg->AddToRootSet(inst);
  if (cfg->exitBlock != nullptr) static_cast<Block*>(cfg->exitBlock)->Append(*inst);
}
VRegInfo* ExportSlot::NewItem(int n, RegType t, int e, Compiler* c) { return Place<ExportSlot>(n, t, e, c); }

ExportValue::ExportValue(int n, RegType t, int e, Compiler* c) : VRegInfo(n, t, e, c) {
  CFG* cfg = c->currentCfg;
  HwLimits* hw = c->target;
  // Default member initialisers run before the constructor body, so the temporary stored here is
  // not reset to null.
  IRInst* inst = NewExport(this, c, replacingTemp);
  // Prepending puts the export made last first in the block; Interpolator appends its exports
  // instead.
  if (cfg->exitBlock != nullptr) static_cast<Block*>(cfg->exitBlock)->Prepend(*inst);
  exportInst = inst;
  IRInst::Operand& dst = inst->operands[0];
  IRInst::Operand& src = inst->operands[1];
  switch (t) {
    case OpTables::kRegEP:
      cfg->positionExport = inst;
      break;
    case OpTables::kRegES:
      cfg->pointSizeExport = inst;
      cfg->pointSizeFlag = 1;
      break;
    // The three scalar depth types share one treatment: the source repeats x in every channel, and
    // the target decides which channel the export writes. The four-component type below records
    // the same CFG fields but leaves mask and swizzle alone.
    case OpTables::kRegEZ:
    case OpTables::kRegEZLE:
    case OpTables::kRegEZGE:
      src.swizzle = SwizzleOrMaskInfo(kSwizzleXXXX);
      dst.swizzle = hw->GetWriteMaskForDepthExport();
      cfg->depthExport = inst;
      cfg->depthFlag = 1;
      break;
    case OpTables::kRegEZVEC4:
      cfg->depthExport = inst;
      cfg->depthFlag = 1;
      break;
    case OpTables::kRegEZS:
      src.swizzle = SwizzleOrMaskInfo(kSwizzleXXXX);
      dst.swizzle = hw->GetWriteMaskForStencilExport();
      cfg->stencilExport = inst;
      break;
    case OpTables::kRegEC:
      // The target is told of every colour export, while the CFG keeps only that of output 0.
      hw->RecordRenderTargets(inst);
      if (n == 0) cfg->colorExport = inst;
      break;
    case OpTables::kRegOMSK:
      src.swizzle = SwizzleOrMaskInfo(kSwizzleXXXX);
      dst.swizzle = hw->GetWriteMaskForOMASK();
      cfg->maskExport = inst;
      break;
    case OpTables::kRegEPSFOG:
      hw->RecordPsFogExport(inst);
      src.swizzle = SwizzleOrMaskInfo(kSwizzleXXXX);
      dst.swizzle = SwizzleOrMaskInfo(kAllWritten);
      break;
    case OpTables::kRegEF:
      cfg->edgeFlagExport = inst;
      cfg->edgeFlagFlag = 1;
      break;
    default:
      break;
  }
}
VRegInfo* ExportValue::NewItem(int n, RegType t, int e, Compiler* c) { return Place<ExportValue>(n, t, e, c); }

Interpolator::Interpolator(int n, RegType t, int e, Compiler* c) : VRegInfo(n, t, e, c) {
  CFG* cfg = c->currentCfg;
  HwLimits* hw = c->target;
  // Shader kinds not listed here, geometry among them, get neither export nor load, so exportInst
  // and loadInst stay null.
  switch (cfg->shaderKind) {
    case 0:
    case 4:
    case 5: {
      IRInst* inst = NewExport(this, c, replacingTemp);
      if (cfg->exitBlock != nullptr) static_cast<Block*>(cfg->exitBlock)->Append(*inst);
      exportInst = inst;
      if (t == OpTables::kRegINFOG) {
        inst->operands[0].swizzle = hw->GetFogExportMask();
        inst->operands[1].swizzle = SwizzleOrMaskInfo(kSwizzleXXXX);
      } else {
        // Starts with no channel written; GetReplacingTempIfNecessary adds the channels as the
        // output is written. Fog instead takes a mask from the target and repeats x.
        inst->operands[0].swizzle = SwizzleOrMaskInfo(kNoneWritten);
        inst->operands[1].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
      }
      break;
    }
    case 1: {
      // Draws from the same counter as TempValue but keeps n as the name. For types that are not
      // general registers, name and tempIndex stay at -1.
      if (RegTypeIsGpr(t)) {
        tempIndex = c->tempCounter++;
        name = n;
      }
      IRInst* inst = new (IrArena(c)) IRInst(OpTables::IrLoadInterp, c);
      if (cfg->entryBlock != nullptr) static_cast<Block*>(cfg->entryBlock)->InsertLoad(*inst);
      loadInst = inst;
      BindOperand(inst, 0, this);
      BumpDefs(inst);
      // Only the type and number are recorded; unlike RecordSemantics, this sets no semantic
      // words.
      inst->kindData[4] = static_cast<uint32_t>(t);
      inst->kindData[5] = static_cast<uint32_t>(n);
      break;
    }
    default:
      break;
  }
}
VRegInfo* Interpolator::NewItem(int n, RegType t, int e, Compiler* c) { return Place<Interpolator>(n, t, e, c); }
