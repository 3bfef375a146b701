// The instructions that connect a register to the hardware or to the rest of
// the program when a pass first needs them: the initial definition of a
// register read before any write, the temporary that an instruction writes in
// place of an output or a named constant, the dual export of an interpolator
// output, and the one initial value that temporaries share.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/target/hw_limits.h"

using OpTables::RegType;

namespace {

constexpr uint32_t kAllWritten = 0u;
constexpr uint32_t kNoneWritten = 0x01010101u;
constexpr uint32_t kSwizzleXXXX = 0u;

Arena* IrArena(Compiler* c) { return c->MakeAp(Compiler::kIRArena); }

IRInst* NewInst(OpTables::Op op, Compiler* c) { return new (IrArena(c)) IRInst(op, c); }

// The steps every initial definition shares once the instruction exists: the
// destination is the register, the value record, the definition list, the
// block's loads and the register's naming of its definitions.
CurrentValue* InitialDefinition(VRegInfo* r, IRInst* inst, Block* b, Compiler* c) {
  inst->SetOperandWithVReg(0, r);
  CurrentValue* v = NewValueRecord(inst, c);
  r->BumpDefs(inst);
  b->InsertLoad(*inst);
  r->TransferPropsToDef(inst);
  return v;
}

bool HasNamedChannel(const IRInst* load) {
  for (int c = 0; c < 4; ++c) {
    if (GetKonst(load, c).kind == kKonstNamed) return true;
  }
  return false;
}

// Channels of mask that satisfy keep become written in the export's mask.
template <class Keep>
void WidenExportMask(IRInst* exportInst, SwizzleOrMaskInfo mask, Keep keep) {
  SwizzleOrMaskInfo& m = exportInst->operands[0].swizzle;
  for (int c = 0; c < 4; ++c) {
    if (keep(mask[c])) m.Set(c, 0);
  }
}

}  // namespace

CurrentValue* NewValueRecord(IRInst* inst, Compiler* c) {
  CurrentValue* v = new (c->MakeAp(Compiler::kScratchArena)) CurrentValue(inst, c);
  if (c->OptFlagIsOn(9)) {
    v->MakeOperationValue();
    v->MakeResultValue();
  }
  return v;
}

// ----------------------------------------------------- initial definitions

CurrentValue* FixedValue::GenerateInitializationCode(Block* b, Compiler* c) {
  return InitialDefinition(this, NewInst(OpTables::IrLoadConst, c), b, c);
}

CurrentValue* VertexRegister::GenerateInitializationCode(Block* b, Compiler* c) {
  IRInst* inst = NewInst(OpTables::IrLoad, c);
  inst->operands[0].swizzle = SwizzleOrMaskInfo(kAllWritten);
  inst->kindData[0] = static_cast<uint32_t>(number);
  return InitialDefinition(this, inst, b, c);
}

CurrentValue* TempValue::GenerateInitializationCode(Block* b, Compiler* c) {
  if (type != OpTables::kRegV) return c->currentCfg->GetTempInitNode(b, this);
  IRInst* inst = c->target->CreateLoadVertex(number, c);
  inst->SetOperandWithVReg(0, this);
  inst->operands[0].swizzle = SwizzleOrMaskInfo(kAllWritten);
  BumpDefs(inst);
  CurrentValue* v = NewValueRecord(inst, c);
  b->InsertLoad(*inst);
  TransferPropsToDef(inst);
  return v;
}

CurrentValue* SharedRegister::GenerateInitializationCode(Block* b, Compiler* c) {
  IRInst* inst = NewInst(OpTables::IrMemInit, c);
  inst->operands[0].swizzle = SwizzleOrMaskInfo(kAllWritten);
  return InitialDefinition(this, inst, b, c);
}

CurrentValue* Resource::GenerateInitializationCode(Block* b, Compiler* c) {
  return InitialDefinition(this, NewInst(OpTables::IrLoadTemp, c), b, c);
}

CurrentValue* ImmedConstBuffer::GenerateInitializationCode(Block* b, Compiler* c) {
  IRInst* inst = NewInst(OpTables::IrLoadConst, c);
  const IRInst* holder = c->currentCfg->immedConstBufferInst;
  const uint32_t* data = holder != nullptr ? ImmedConstBufferData(holder) : nullptr;
  const uint64_t words = data != nullptr ? data[0] : 0;
  // The element number comes from the IL: the index is computed without
  // overflow and a negative element lies outside the buffer.
  for (int ch = 0; ch < 4; ++ch) {
    uint32_t value = 0;
    if (number >= 0) {
      const uint64_t index = 4 * static_cast<uint64_t>(number) + static_cast<uint64_t>(ch);
      if (index < words) value = data[1 + index];
    }
    SetKonst(inst, ch, Konst{kKonstInt, value});
  }
  SetDefinedChannels(inst, 0xF);
  return InitialDefinition(this, inst, b, c);
}

CurrentValue* ExportSlot::GenerateInitializationCode(Block* b, Compiler* c) {
  IRInst* inst = NewInst(OpTables::IrMemInit, c);
  inst->operands[0].swizzle = SwizzleOrMaskInfo(kAllWritten);
  inst->flags &= ~kInstNoIssueSlot;
  return InitialDefinition(this, inst, b, c);
}

// ------------------------------------------------ the shared initial value

CurrentValue* CFG::GetTempInitNode(Block* b, VRegInfo*) {
  Compiler* c = compiler;
  if (tempInitInst != nullptr) {
    IRInst* t = tempInitInst;
    VRegInfo* w = t->operands[0].reg;
    uint32_t n = w != nullptr ? w->nameStack->Count() : 0;
    if (n != 0) return (*w->nameStack)[n - 1];
    // A later renaming finds the stack empty: the value record is made again.
    // What T reads (the literal's load and the undefined value of the
    // channels it leaves alone) stands in the entry block and is named again
    // first, from the definitions T already reads: asking those registers
    // for their active definition would, for the undefined value's
    // temporary, ask for this shared initial value once more, without end.
    for (int k = 1; k <= t->numInputs; ++k) {
      const IRInst::Operand* op = t->GetOperand(k);
      if (op == nullptr || op->reg == nullptr || op->parm == nullptr) continue;
      if (op->reg->nameStack->Count() == 0) b->PushDefNode(op->reg, NewValueRecord(op->parm, c));
    }
    CurrentValue* v = new (c->MakeAp(Compiler::kScratchArena)) CurrentValue(t, c);
    v->MakeDefs();
    ValueNumber(0, 0, v);
    if (w != nullptr) b->PushDefNode(w, v);
    return v;
  }

  float value[4];
  bool undefined[4];
  bool anyUndefined = false;
  for (int ch = 0; ch < 4; ++ch) {
    const uint32_t m = tempDefaults[ch];
    value[ch] = m == 2 ? 1.0f : 0.0f;
    undefined[ch] = m == 0;
    anyUndefined = anyUndefined || undefined[ch];
  }

  IRInst* t = NewInst(OpTables::IrMovFloat, c);
  tempInitInst = t;
  t->SetConstArg(this, 1, value[0], value[1], value[2], value[3]);
  // Before SSA form the move reads the literal's register; in SSA form its
  // load.
  VRegInfo* k = t->operands[1].reg;
  IRInst* load = k != nullptr && k->defs->Count() != 0 ? (*k->defs)[0] : t->operands[1].parm;
  if (k == nullptr && load != nullptr) k = load->operands[0].reg;
  if (load == nullptr || k == nullptr) c->Error(kResultInternal);

  if (k->nameStack->Count() == 0) k->SSA_NameStackPush(b, NewValueRecord(load, c));
  k->uses->Append(t);

  if (anyUndefined) {
    IRInst* u = NewInst(OpTables::IrUndefined, c);
    entryBlock->InsertLoad(*u);
    const int n = --c->internalTempCounter;
    VRegInfo* x = vregTable->FindOrCreate(OpTables::kRegR, n, 0);
    u->operands[0].reg = x;
    u->operands[0].regNum = n;
    u->operands[0].regType = OpTables::kRegR;
    CurrentValue* uv = NewValueRecord(u, c);
    x->BumpDefs(u);
    b->PushDefNode(x, uv);
    SwizzleOrMaskInfo mask;
    for (int ch = 0; ch < 4; ++ch) mask.Set(ch, undefined[ch] ? 1 : 0);
    t->operands[0].swizzle = mask;
    // The channels the move leaves alone keep the undefined value.
    t->SetPWInput(u, false, c);
    IRInst::Operand* pw = t->GetOperand(t->numInputs);
    pw->reg = x;
    pw->regNum = n;
    pw->regType = OpTables::kRegR;
    if (t->operands[1].reg != x) x->uses->Append(t);
  }

  t->SetParm(1, load, false, c);

  const int m = --c->internalTempCounter;
  t->operands[0].regNum = static_cast<int32_t>(t->id);
  t->operands[0].regType = OpTables::kRegR;
  VRegInfo* w = vregTable->FindOrCreate(OpTables::kRegR, m, 0);
  t->operands[0].reg = w;
  w->BumpDefs(t);
  b->InsertLoad(*t);

  CurrentValue* v = new (c->MakeAp(Compiler::kScratchArena)) CurrentValue(t, c);
  v->MakeDefs();
  ValueNumber(0, 0, v);
  b->PushDefNode(w, v);
  w->TransferPropsToDef(t);
  return v;
}

// ------------------------------------------------------ replacing registers

VRegInfo* FixedValue::GetReplacingTempIfNecessary(SwizzleOrMaskInfo, CFG* cfg) {
  const IRInst* load = defs->Count() != 0 ? (*defs)[0] : nullptr;
  if (type != OpTables::kRegK || load == nullptr || !HasNamedChannel(load)) return this;
  Compiler* c = cfg->compiler;
  HwLimits* hw = c->target;
  if (hw->SupportConstRegs()) return this;
  hw->EnableConstRegToConstBuff();
  if (replacingTemp != nullptr) return replacingTemp;
  VRegInfo* t = NewInternalTemp(cfg);
  replacingTemp = t;
  const int buffer = hw->GetConstRegBuffId(c);
  if (buffer >= hw->GetMaxCbForCk()) c->FailWithoutRetry(kResultInternal);
  VRegInfo* q = cfg->vregTable->FindOrCreate(OpTables::kRegcb, buffer, 0);
  IRInst* inst = NewInst(OpTables::IrCbLoad, c);
  inst->SetOperandWithVReg(0, t);
  inst->operands[0].swizzle = SwizzleOrMaskInfo(kAllWritten);
  inst->SetOperandWithVReg(1, q);
  inst->SetOperandWithVReg(2, this);
  if (cfg->entryBlock == nullptr) c->Error(kResultInternal);
  cfg->entryBlock->Append(*inst);
  q->uses->Append(inst);
  t->BumpDefs(inst);
  return t;
}

VRegInfo* ExportValue::GetReplacingTempIfNecessary(SwizzleOrMaskInfo mask, CFG*) {
  IRInst* e = exportInst;
  if (e != nullptr) {
    switch (e->operands[0].regType) {
      case OpTables::kRegEZ:
      case OpTables::kRegEZS:
      case OpTables::kRegOMSK:
      case OpTables::kRegEZLE:
      case OpTables::kRegEZGE:
        break;
      default:
        WidenExportMask(e, mask, [](int byte) { return byte == 0; });
        break;
    }
  }
  return replacingTemp;
}

VRegInfo* Interpolator::GetReplacingTempIfNecessary(SwizzleOrMaskInfo mask, CFG* cfg) {
  Compiler* c = cfg->compiler;
  if (cfg->shaderKind != 2) {
    if (exportInst == nullptr) return replacingTemp != nullptr ? replacingTemp : this;
    if (exportInst->operands[0].regType != OpTables::kRegINFOG) {
      WidenExportMask(exportInst, mask, [](int byte) { return byte != 1; });
    }
    return replacingTemp;
  }
  // Geometry shaders: each write of the output is followed by its own ring
  // export, which the symbol table links after the writing instruction.
  IRInst* inst = NewInst(OpTables::IrExportRing, c);
  inst->operands[0].swizzle = mask;
  inst->kindData[4] = static_cast<uint32_t>(type);
  inst->kindData[5] = static_cast<uint32_t>(number);
  VRegInfo* mem = cfg->vregTable->FindOrCreate(OpTables::kRegMEM, 0, 0);
  inst->SetOperandWithVReg(0, mem);
  inst->SetOperandWithVReg(2, mem);
  inst->operands[2].swizzle = SwizzleOrMaskInfo(kSwizzleXXXX);
  mem->BumpDefs(inst);
  VRegInfo* t = NewInternalTemp(cfg);
  replacingTemp = t;
  inst->SetOperandWithVReg(1, t);
  t->uses->Append(inst);
  if (inst->operands[1].reg != mem) mem->uses->Append(inst);
  exportInst = inst;
  return t;
}

IRInst* Interpolator::AddDualExportInst(RegType outType, int outNumber, Compiler* c) {
  CFG* cfg = c->currentCfg;
  HwLimits* hw = c->target;
  if (!hw->NeedsDualExports(cfg, c)) return nullptr;
  if (!VRegTable::TypeDualExports(outType)) return nullptr;
  if (dualExports != nullptr) {
    for (uint32_t k = 0; k < dualExports->Count(); ++k) {
      IRInst* i = (*dualExports)[k];
      if (i != nullptr && i->kindData[4] == static_cast<uint32_t>(outType) &&
          i->kindData[5] == static_cast<uint32_t>(outNumber)) {
        return i;
      }
    }
  }
  VRegInfo* d = cfg->vregTable->Create(outType, outNumber, 0);
  IRInst* inst = NewInst(hw->OpcodeForIRExport(c), c);
  if (cfg->exitBlock == nullptr) c->Error(kResultInternal);
  cfg->exitBlock->Append(*inst);
  inst->SetOperandWithVReg(0, d);
  inst->operands[0].swizzle = SwizzleOrMaskInfo(kNoneWritten);
  if (exportInst != nullptr) exportInst->operands[1].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  inst->SetOperandWithVReg(1, replacingTemp);
  d->BumpDefs(inst);
  inst->kindData[4] = static_cast<uint32_t>(outType);
  inst->kindData[5] = static_cast<uint32_t>(outNumber);
  if (outType == OpTables::kRegVPA) cfg->vpaExport = inst;
  if (outType == OpTables::kRegRTA) cfg->rtaExport = inst;
  if (dualExports == nullptr) dualExports = Vector<IRInst*>::Create(IrArena(c));
  dualExports->Append(inst);
  return inst;
}
