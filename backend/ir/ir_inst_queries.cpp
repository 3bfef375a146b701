// Opcode changes in place, the component semantics of imports and exports,
// the indexing queries and the small instruction predicates.
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_info.h"
#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/opcode_setup.h"
#include "backend/target/hw_limits.h"

using OpTables::RegType;

namespace {

constexpr uint32_t kOpKindProjection = 27;
constexpr uint32_t kOpKindLoadInterp = 33;

// Guards the lookups in vreg_props_table. kNoRegType is one past the last type and fails this
// test, so an operand naming no type reads as not indexed and outside group 1.
bool ValidType(uint32_t t) { return t < static_cast<uint32_t>(OpTables::kNumRegTypes); }

uint32_t IndexingOf(uint32_t t) { return ValidType(t) ? vreg_props_table[t].indexing : 0; }

bool IsGroup1(uint32_t t) { return ValidType(t) && (vreg_props_table[t].flags & kRegPropGroup1) != 0; }

// Both select tests are range checks and depend on the order of the opcodes in OpTables; an opcode
// inserted between the named ends would count as a select everywhere these are used.
bool IsIntSelect(uint32_t op) { return op >= OpTables::IrCndEInt && op <= OpTables::IrCndGEInt; }
bool IsFloatSelect(uint32_t op) { return op >= OpTables::IrCndEFloat && op <= OpTables::IrCndGTFloat; }

bool IsProjection(const IRInst* inst) { return inst->opInfo->opKind == kOpKindProjection; }

uint32_t DestType(const IRInst* inst) { return inst->operands[0].regType; }

// The writable form does not check c, so writes go through SetSemanticWord, which drops channels
// outside 0-3. The const form answers 0 for such channels.
uint32_t& SemanticWord(IRInst* inst, int c) { return inst->kindData[c]; }
uint32_t SemanticWord(const IRInst* inst, int c) {
  return c >= 0 && c <= 3 ? inst->kindData[c] : 0u;
}

void SetSemanticWord(IRInst* inst, int c, uint32_t word) {
  if (c >= 0 && c <= 3) SemanticWord(inst, c) = word;
}

// An instruction without a fetch record is left unchanged. Negative offsets end up as 16-bit two's
// complement: -0.5 becomes -8, stored as 0xFFF8, while 10.0 is clamped to 3.875 and stored as 62.
void SetTexelOffset(IRInst* inst, float offset, uint16_t FetchRecord::*field) {
  FetchRecord* record = GetFetchRecord(inst);
  if (record == nullptr) return;
  // Signed fixed point with four fraction bits: [-4.0, 3.875] times 16.
  record->*field = static_cast<uint16_t>(FloatToFixed(offset, 3, 4));
}

}  // namespace

// Per-kind word 0 has a different meaning for each kind of instruction: it is also the semantic
// word of channel 0 and the channel bits IsSwizzleEncodableConst tests. Calling the setter on the
// wrong kind overwrites that data.
uint32_t LdsRelativeOffset(const IRInst* inst) { return inst->kindData[0]; }
void SetLdsRelativeOffset(IRInst* inst, uint32_t units) { inst->kindData[0] = units; }

// For a linked source the type comes from the definition's destination, not from the operand's own
// record, so a definition whose type has changed is seen at once. A missing extra operand answers
// kNoRegType.
uint32_t OperandRegType(const IRInst* inst, int i) {
  const IRInst::Operand* op = inst->GetOperand(i);
  if (op == nullptr) return kNoRegType;
  if (i >= 1 && op->parm != nullptr) return op->parm->operands[0].regType;
  return op->regType;
}

// ------------------------------------------------------------ opcode changes

void IRInst::SetOpCodeAndAdjustInputs(OpTables::Op op, Compiler* compiler) {
  // n is the number of sources present, p and q the operation inputs of the old and new opcode, e
  // the extra operands behind them. A negative count from the opcode means all n sources are
  // operation inputs. p has to be read before opInfo is replaced. With n = 4, p = 2, q = 3,
  // sources 3 and 4 move to 4 and 5, source 3 is cleared and numInputs becomes 5.
  int n = numInputs;
  int p = opInfo->OperationInputs(this);
  if (p < 0) p = n;
  opInfo = compiler->Lookup(op);
  int q = opInfo->OperationInputsFor(n);
  if (q < 0) q = n;
  if (p == q) return;
  // Operation inputs the old opcode counted beyond the sources present leave
  // no extra operand behind them.
  int e = n > p ? n - p : 0;
  Arena* ir = compiler->arenas[Compiler::kIRArena];
  if (q > p) {
    // Moving up runs from the last source down; the other way round, source 3 would overwrite
    // source 4 before it had been moved. The target may lie above 5, so its record is created when
    // needed.
    for (int k = n; k >= p + 1; --k) {
      Operand* to = OperandRecord(k + q - p, ir);
      to->Copy(GetOperand(k));
    }
    for (int k = p + 1; k <= q; ++k) ClearOperand(k);
  } else {
    // Moving down runs upwards for the same reason. With n = 5, p = 3, q = 1, sources 4 and 5 move
    // to 2 and 3, then 4 and 5 are cleared and numInputs becomes 3.
    for (int k = 1; k <= e; ++k) CopyOperand(q + k, this, p + k);
    for (int k = q + e + 1; k <= n; ++k) ClearOperand(k);
  }
  numInputs = q + e;
}

void IRInst::SetOpCodeAndClearExtraInputs(OpTables::Op op, Compiler* compiler) {
  opInfo = compiler->Lookup(op);
  int n = numInputs;
  int q = opInfo->OperationInputsFor(n);
  // A negative count means the opcode takes however many sources there are, so no source is
  // dropped.
  if (q >= 0) {
    for (int k = q + 1; k <= n; ++k) ClearOperand(k);
    numInputs = q;
  }
  // While this flag is set, readers such as GetPredicateSwizzle take the last source for the
  // partial-write input; a stale flag would hide a source appended later.
  flags &= ~kInstPartialWrite;
}

// ------------------------------------------------------ export slots, semantics

int IRInst::KindOfExportSlot(RegType t) {
  // The INC pair is tested before group 1, so it keeps a kind of its own whatever the property
  // table says about it.
  if (t == OpTables::kRegINC0 || t == OpTables::kRegINC1) return OpTables::kRegINC0;
  if (IsGroup1(static_cast<uint32_t>(t))) return OpTables::kRegINTEX;
  return t;
}

int IRInst::ExportOrder(RegType t) {
  if (t == OpTables::kRegINC0 || t == OpTables::kRegINC1) return 4;
  if (IsGroup1(static_cast<uint32_t>(t))) return 3;
  if (t == OpTables::kRegES) return 2;
  return 1;
}

void IRInst::MarkInstructionAsExport(CFG* cfg, RegType t, int number) {
  operands[0].regNum = number;
  operands[0].regType = static_cast<uint32_t>(t);
  // Without outputs the destination no longer counts as a register value: GetIndexingMode(0)
  // answers 0 from here on.
  numOutputs = 0;
  flags |= kInstOutputSlot | kInstFinalRegister;
  // The root flag doubles as the record of membership in the root set, so marking an instruction
  // again changes its slot without adding it a second time.
  if ((flags & kInstRoot) == 0) {
    flags |= kInstRoot;
    cfg->AddToRootSet(this);
  }
}

// Replaces the whole word, which also resets the default selector to 0; IsLoadInterpPsInput skips
// channels with that selector.
void IRInst::SetComponentSemanticForExport(int c, OpTables::ImportUsage usage, int index) {
  SetSemanticWord(this, c, (static_cast<uint32_t>(index) & 0xFFFFu) | (static_cast<uint32_t>(usage) & 0xFFu) << 16);
}

// Each field is masked so that it cannot run into its neighbour. Selector 2, usage 5 and index 1
// give 0x02050001.
void IRInst::SetComponentSemantic4(int c, int defaultSelector, OpTables::ImportUsage usage, int index) {
  SetSemanticWord(this, c,
                  (static_cast<uint32_t>(defaultSelector) & 0xFFu) << 24 |
                      (static_cast<uint32_t>(usage) & 0xFFu) << 16 | (static_cast<uint32_t>(index) & 0xFFFFu));
}

// The index comes back unsigned: one stored as -1 reads as 65535.
int IRInst::GetComponentUsageIndex(int c) const { return static_cast<int>(SemanticWord(this, c) & 0xFFFFu); }
int IRInst::GetComponentUsage(int c) const { return static_cast<int>((SemanticWord(this, c) >> 16) & 0xFFu); }
int IRInst::GetComponentDefault(int c) const { return static_cast<int>(SemanticWord(this, c) >> 24); }

SwizzleOrMaskInfo IRInst::GetComponentDefaults() const {
  SwizzleOrMaskInfo s;
  for (int c = 0; c < 4; ++c) {
    int d = GetComponentDefault(c);
    s.Set(c, d == 1 ? 5 : d == 2 ? 6 : kAnyChannel);
  }
  return s;
}

// ------------------------------------------------------------------ indexing

int IRInst::GetIndexingMode(int i) const {
  if (i == 0 && numOutputs == 0) return 0;
  return static_cast<int>(IndexingOf(OperandRegType(this, i)));
}

// A linked source answers with the offset held by its definition; the register's own offset counts
// only while no definition is linked, and a source with neither answers 0.
int IRInst::GetIndexingOffset(int i) const {
  if (i == 0) return static_cast<int>(destRelOffset);
  const Operand* op = GetOperand(i);
  if (op == nullptr) return 0;
  if (op->parm != nullptr) return static_cast<int>(op->parm->destRelOffset);
  return op->reg != nullptr ? op->reg->GetRelAddrOffset() : 0;
}

SwizzleOrMaskInfo IRInst::GetPredicateSwizzle() const {
  // The partial-write input is the last source and is left out. With two operation inputs, four
  // sources and the flag set, only source 3 is examined.
  int last = numInputs - ((flags & kInstPartialWrite) != 0 ? 1 : 0);
  for (int k = OperationInputCount(this) + 1; k <= last; ++k) {
    const Operand* op = GetOperand(k);
    if (op == nullptr || op->parm == nullptr) continue;
    if ((op->parm->flags & kInstSetsPredicate) != 0) return op->swizzle;
  }
  return SwizzleOrMaskInfo(kIdentitySwizzle);
}

// ---------------------------------------------------------------- predicates

bool IsConditionalSelect(const IRInst* inst) {
  uint32_t op = inst->opInfo->opcode;
  return IsFloatSelect(op) || op == OpTables::IrCnd05 || (op >= OpTables::IrCndE1 && op <= OpTables::IrCndGT1) ||
         IsIntSelect(op) || (op >= OpTables::IrCndE && op <= OpTables::IrCndGE);
}

bool IsBaseRelativeProjection(const IRInst* inst) {
  if (!IsProjection(inst)) return false;
  uint32_t t = DestType(inst);
  return t == OpTables::kRegCBI || t == OpTables::kRegTBI || t == OpTables::kRegORI || t == OpTables::kRegAR ||
         t == OpTables::kRegSBI;
}

// Tests the type source 1 reads, whereas IsBaseRelativeProjection tests the projection's own
// destination.
bool IsIndexedOutProjection(const IRInst* inst) {
  if (!IsProjection(inst)) return false;
  uint32_t t = OperandRegType(inst, 1);
  return t == OpTables::kRegOLI || t == OpTables::kRegORI;
}

bool IsConstCacheProjection(const IRInst* inst) {
  uint32_t t = DestType(inst);
  return IsProjection(inst) && (t == OpTables::kRegkc || t == OpTables::kRegkc_al);
}

bool IsLDSAtomicProjection(const IRInst* inst) {
  return IsProjection(inst) && OperandRegType(inst, 1) == OpTables::kRegLDS;
}

bool IsConstCacheMemInit(const IRInst* inst) {
  return inst->opInfo->opcode == OpTables::IrMemInit && DestType(inst) == OpTables::kRegCK;
}

// Answers the number of the first matching source, counted from 1, so 0 can mean none. Sources
// without a definition are skipped, whatever type their operand records.
int InstReadLDSQueue(const IRInst* inst) {
  int n = OperationInputCount(inst);
  for (int k = 1; k <= n; ++k) {
    IRInst* def = inst->GetParm(k);
    if (def != nullptr && def->operands[0].regType == OpTables::kRegLDS_Q) return k;
  }
  return 0;
}

bool IRInst::IsGsOutput(CFG* cfg) const { return cfg->shaderKind == 2 && DestType(this) == OpTables::kRegPIVO; }

bool IsMemoryRegType(uint32_t t) {
  switch (t) {
    case OpTables::kRegMEM:
    case OpTables::kRegSMB:
    case OpTables::kRegP_SLOT:
    case OpTables::kRegG:
    case OpTables::kRegLDS:
    case OpTables::kRegUAV:
      return true;
    default:
      return false;
  }
}

// A memory destination counts only when the instruction has sources.
bool IRInst::DefWritesMemory() const { return numInputs != 0 && IsMemoryRegType(DestType(this)); }

bool IRInst::IsSrcInt(int i, CFG* cfg) const {
  Compiler* c = cfg->compiler;
  auto op = static_cast<OpTables::Op>(opInfo->opcode);
  // The flag lookup needs an opcode inside the target's table. Opcodes beyond it answer false here
  // but true in IsDstInt.
  if (static_cast<int>(op) >= c->target->TableSize()) return false;
  if (!OpTables::GetINSTFlag(op, kOpRowIntSources, c)) return false;
  // Sources 2 and 3 of an integer select are the values chosen between, and only pass through; the
  // integer comparison says nothing about their type.
  return !((i == 2 || i == 3) && IsIntSelect(op));
}

bool IRInst::IsDstInt(CFG* cfg) const {
  Compiler* c = cfg->compiler;
  const IRInst* inst = this;
  // Definitions dominate their uses, so the walk cannot meet an instruction
  // twice; the bound keeps a malformed graph from looping all the same.
  for (int64_t steps = 0; steps <= static_cast<int64_t>(c->instIdCounter); ++steps) {
    auto op = static_cast<OpTables::Op>(inst->opInfo->opcode);
    if (static_cast<int>(op) >= c->target->TableSize()) return true;
    if (OpTables::GetDstIsInt(op, c)) return true;
    const IRInst* next;
    if (IsFloatSelect(op) || IsIntSelect(op)) {
      // The walk follows source 2 alone, so the type of source 3 has no influence on the answer.
      next = inst->GetParm(2);
    } else if (op == OpTables::IrExportFloat || op == OpTables::IrMovFloat) {
      next = inst->GetParm(1);
    } else if (op == OpTables::IrFetchVertex || op == OpTables::IrLoadInterp) {
      return DestType(inst) == OpTables::kRegFACE;
    } else {
      return false;
    }
    // A source with no definition ends the walk, and the value counts as not an integer.
    if (next == nullptr) return false;
    inst = next;
  }
  return false;
}

void IRInst::GetVertexBufferInfo(unsigned* a, int* b, int* c, Compiler*) const {
  *a = 0;
  *b = 0;
  *c = 4;
}

void IRInst::SetXOffsetForTexture(float offset) { SetTexelOffset(this, offset, &FetchRecord::offsetX); }
void IRInst::SetYOffsetForTexture(float offset) { SetTexelOffset(this, offset, &FetchRecord::offsetY); }
void IRInst::SetZOffsetForTexture(float offset) { SetTexelOffset(this, offset, &FetchRecord::offsetZ); }

// The lowest matching source wins. If source 1 has swizzle (0, 4, 4, 4) and source 2 has (4, 1, 2,
// 4), channel 1 answers 2 and channel 3 answers -1.
int IRInst::FindInputInMix(int c) const {
  if (c < 0 || c > 3) return -1;
  int n = OperationInputCount(this);
  for (int k = 1; k <= n; ++k) {
    const Operand* op = GetOperand(k);
    if (op != nullptr && op->swizzle[c] != kAnyChannel) return k;
  }
  return -1;
}

bool IRInst::IsLoadInterpPsInput(Compiler* compiler) const {
  if (opInfo->opKind != kOpKindLoadInterp) return false;
  uint32_t r = kindData[4];
  // Another range test, dependent on the order of the register types from IN to INC1.
  if (r >= OpTables::kRegIN && r <= OpTables::kRegINC1) return true;
  if (r == OpTables::kRegINFOG) return compiler->target->FogIsInterpolant();
  if (r != OpTables::kRegPIVO) return false;
  // For PIVO the semantic words decide: one channel with a nonzero default selector and a usage
  // outside the list is enough for true. If every channel is skipped or listed, the answer is
  // false.
  for (int c = 0; c < 4; ++c) {
    if (GetComponentDefault(c) == 0) continue;
    switch (GetComponentUsage(c)) {
      case 0: case 5: case 9: case 17: case 18: case 19: case 20: case 21: case 26:
        break;
      default:
        return true;
    }
  }
  return false;
}

bool IRInst::IsSwizzleEncodableConst(Compiler* compiler, SwizzleOrMaskInfo s) const {
  if (DestType(this) != OpTables::kRegENC) return false;
  for (int k = 0; k < 4; ++k) {
    int c = s[k];
    // Unrequested channels are not checked, so a swizzle of four any entries passes for an ENC
    // destination.
    if (c == kAnyChannel) continue;
    if (c < 0 || c > 3 || opInfo->opKind != kOpKindLoadConst) return false;
    // Bit c of per-kind word 0 must be set before the constant of channel c is read. With bits 0
    // and 1 set, a swizzle naming channel 2 fails.
    if (((kindData[0] >> c) & 1u) == 0) return false;
    NumberRep value;
    value.u = GetKonst(this, c).value;
    if (!compiler->target->CanMix(value)) return false;
  }
  return true;
}

bool IRInst::IsSimpleMovWithSwizzle() const {
  if (opInfo->opKind != kOpKindMove) return false;
  int n = OperationInputCount(this);
  for (int k = 1; k <= n; ++k) {
    const Operand* op = GetOperand(k);
    if (op != nullptr && (op->flags & (kOperandNegate | kOperandAbs)) != 0) return false;
  }
  // Clamping or scaling changes the value, so such a move is more than a copy.
  if (clamp || resultShift != 0) return false;
  uint32_t t = DestType(this);
  if (numOutputs != 0) {
    bool allocatable = ValidType(t) && RegTypeIsGpr(static_cast<RegType>(t)) &&
                       opInfo->opKind != kOpKindUndefined && (flags & (kInstOutputSlot | kInstNoRegAlloc)) == 0;
    if (allocatable) {
      // Mask bytes 2 and 3 count as written in ChannelIsWritten, yet they rule the move out here.
      // They are checked only for destinations that register allocation may place.
      for (int c = 0; c < 4; ++c) {
        int m = operands[0].swizzle[c];
        if (m == 2 || m == 3) return false;
      }
    }
    if (IndexingOf(t) != 0) return false;
  }
  if ((flags & (kInstOutputSlot | kInstPartialWrite)) != 0) return false;
  if (t == OpTables::kRegSR || t == OpTables::kRegSBI) return false;
  uint32_t s = OperandRegType(this, 1);
  return s != OpTables::kRegSR && s != OpTables::kRegSBI;
}

bool IRInst::ReadAndModifySameSR() const {
  uint32_t t = DestType(this);
  // A move into SBI answers true at once, without comparing register numbers.
  if (t == OpTables::kRegSBI) return opInfo->opKind == kOpKindMove;
  if (t != OpTables::kRegSR) return false;
  int32_t number = operands[0].regNum;
  // The search covers every source, including resources and the partial-write input.
  for (int k = 1; k <= numInputs; ++k) {
    const Operand* op = GetOperand(k);
    if (op == nullptr) continue;
    // A linked source is judged by its definition's destination; the type and number in the
    // operand itself count only when nothing is linked.
    if (const IRInst* d = op->parm) {
      uint32_t dt = d->operands[0].regType;
      bool shared = dt == OpTables::kRegSR || (dt == OpTables::kRegSBI && d->opInfo->opKind == kOpKindMove);
      if (shared && d->operands[0].regNum == number) return true;
    } else if (op->regType == OpTables::kRegSR && op->regNum == number) {
      return true;
    }
  }
  return false;
}
