#include "backend/ir/ir_inst.h"

#include <cmath>
#include <cstring>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/opcode_setup.h"
#include "backend/opt/ssa/value_data.h"
#include "backend/target/hw_limits.h"

// ------------------------------------------------------------------ operands

void IRInstRecord::Operand::Copy(const Operand* from) {
  reg = from->reg;
  parm = from->parm;
  regNum = from->regNum;
  regType = from->regType;
  swizzle = from->swizzle;
  CopyFlag(kOperandNegate, (from->flags & kOperandNegate) != 0);
  CopyFlag(kOperandAbs, (from->flags & kOperandAbs) != 0);
}

void IRInstRecord::Operand::CopyAttributes(const Operand* from) {
  swizzle = from->swizzle;
  CopyFlag(kOperandNegate, (from->flags & kOperandNegate) != 0);
  CopyFlag(kOperandAbs, (from->flags & kOperandAbs) != 0);
}

void IRInstRecord::Operand::Clear() {
  reg = nullptr;
  parm = nullptr;
  regNum = -1;
  regType = kNoRegType;
  flags &= ~(kOperandNegate | kOperandAbs);
}

// -------------------------------------------------------------- construction

IRInst::IRInst(OpTables::Op op, Compiler* compiler) : IRInstRecord() {
  // The record is value-initialised (all zero): links, use list, value data,
  // block, operand registers and definitions, operand words, extra operands,
  // predicate sense, relative offset, walk stamp and use count.
  flags = kInstAlive;
  flags2 = 0;
  id = static_cast<uint32_t>(compiler->instIdCounter++);
  opInfo = compiler->Lookup(op);
  Init(compiler);
  opInfo->Setup(this, compiler);
  CFG* cfg = compiler->currentCfg;
  if (cfg != nullptr) {
    if (cfg->flags & kCfgUseLists) useList = Vector<IRInst*>::Create(compiler->arenas[Compiler::kScratchArena]);
    uint32_t kind = opInfo->opKind;
    if (IsTextureKind(kind) || opInfo->opcode == OpTables::IrCbLoad) {
      cfg->flags |= kCfgHasTextureFetch;
    } else if (opInfo->opcode == OpTables::IrImmedConstBuffer || (kind >= 39 && kind <= 43)) {
      cfg->flags |= kCfgHasMemory;
    }
  }
}

void IRInst::Init(Compiler* compiler) {
  predSense = 0;
  numOutputs = 0;
  numInputs = 0;
  clamp = false;
  resultShift = 0;
  walkChannels = RequiredChannels();
  useList = nullptr;
  memoryIndex = kNoMemoryIndex;
  constPlacement = SwizzleOrMaskInfo(kIdentitySwizzle);

  operands[0].Clear();
  operands[0].Init(0);

  // A scalar opcode reads its first source through w and the others through x.
  bool scalar = false;
  HwLimits* target = compiler->target;
  if (target != nullptr && static_cast<int>(opInfo->opcode) < target->TableSize()) {
    scalar = (target->GetOpTable()[opInfo->opcode].flags & kOpRowScalar) != 0;
  }
  for (int i = 1; i <= 5; ++i) {
    Operand& src = operands[i];
    src.Clear();
    if (!scalar)
      src.swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
    else
      src.swizzle = i == 1 ? ScalarSwizzle[3] : ScalarSwizzle[0];
  }
  std::memset(kindData, 0, sizeof kindData);
}

void IRInst::SetupForValueNumbering(Compiler* compiler) {
  if (valueData != nullptr) return;
  Arena* scratch = compiler->arenas[Compiler::kScratchArena];
  Vector<ValueData*>* v = Vector<ValueData*>::Create(scratch);
  v->Append(new (scratch) ValueData(this, compiler));
  valueData = v;
}

// ------------------------------------------------------------ copy and clone

void IRInst::Copy(const IRInst* from, Compiler* compiler) {
  uint32_t keptId = id;
  int64_t keptUses = useCount;
  prev = from->prev;
  next = from->next;
  static_cast<IRInstRecord&>(*this) = static_cast<const IRInstRecord&>(*from);
  id = keptId;
  useCount = keptUses;
  // Sources 6 and up always get records of their own: a source whose input
  // count has dropped to five or fewer may still hold records, and sharing them
  // would let a write through one instruction change the other.
  extraOperands = nullptr;
  // A copy starts without burst semantics rather than sharing the list.
  burstSemantics = nullptr;
  spillIndex = nullptr;
  if (from->extraOperands != nullptr) {
    int last = static_cast<int>(from->extraOperands->Count()) + 5;
    for (int i = 6; i <= last; ++i) SetOperand(i, from->GetOperand(i), compiler);
  }
}

void IRInst::CopyWithNewId(const IRInst* from, Compiler* compiler) {
  Copy(from, compiler);
  id = static_cast<uint32_t>(compiler->instIdCounter++);
}

IRInst* IRInst::Clone(Compiler* compiler, bool keepCounter) const {
  IRInst* clone = new (compiler->arenas[Compiler::kIRArena])
      IRInst(static_cast<OpTables::Op>(opInfo->opcode), compiler);
  // The clone's setup gave it a fetch record of its own; it keeps that record,
  // filled with this instruction's values, so that the two can be changed apart.
  FetchRecord* ownRecord = HasFetchRecord(clone) ? GetFetchRecord(clone) : nullptr;
  clone->Copy(this, compiler);
  if (ownRecord != nullptr) {
    if (const FetchRecord* mine = GetFetchRecord(this)) *ownRecord = *mine;
    SetFetchRecord(clone, ownRecord);
  }
  if (keepCounter) --compiler->instIdCounter;
  clone->block = nullptr;
  clone->prev = nullptr;
  clone->next = nullptr;
  return clone;
}

void IRInst::SaveCommonInstParts(SavedInstInfo* info, int what) const {
  info->mask = static_cast<uint32_t>(what);
  if (what & 1) info->useCount = useCount;
  if (what & 2) info->id = id;
}

void IRInst::RestoreCommonInstParts(SavedInstInfo* info) {
  if (info->mask & 1) {
    useCount = info->useCount;
    info->useCount = 0;
  }
  if (info->mask & 2) id = info->id;
  info->id = 0;
  info->mask = 0;
}

// ------------------------------------------------------------ operand access

IRInst::Operand* IRInst::GetExtraOperand(int i) {
  if (i < 0 || extraOperands == nullptr) return nullptr;
  return (*extraOperands)[static_cast<size_t>(i - 6)];
}

void IRInst::ClearOperand(int i) {
  if (Operand* op = GetOperand(i)) op->Clear();
}

void IRInst::CopyOperand(int i, IRInst* from, int j) {
  Operand* dst = GetOperand(i);
  const Operand* src = from->GetOperand(j);
  if (dst != nullptr && src != nullptr) dst->Copy(src);
}

IRInst::Operand* IRInst::ExtraOperandRecord(int i, Compiler* compiler) {
  return ExtraOperandRecord(i, compiler->arenas[Compiler::kIRArena]);
}

IRInst::Operand* IRInst::OperandRecord(int i, Arena* arena) {
  if (i < 0) return nullptr;
  return i <= 5 ? &operands[i] : ExtraOperandRecord(i, arena);
}

IRInst::Operand* IRInst::ExtraOperandRecord(int i, Arena* ir) {
  if (extraOperands == nullptr) extraOperands = Vector<Operand*>::Create(ir);
  // Records 6 to i all exist afterwards. A read through GetOperand may have
  // grown the vector with null slots, which get their records here too.
  for (size_t k = 0; k <= static_cast<size_t>(i - 6); ++k) {
    if ((*extraOperands)[k] != nullptr) continue;
    Operand* record = static_cast<Operand*>(ir->Malloc(sizeof(Operand)));
    record->flags = 0;
    record->Clear();
    record->Init(1);
    (*extraOperands)[k] = record;
  }
  return (*extraOperands)[static_cast<size_t>(i - 6)];
}

void IRInst::SetOperand(int i, IRInst* def, Compiler* compiler) {
  if (i >= 0 && i <= 5) {
    operands[i].parm = def;
    return;
  }
  if (i < 0) return;
  ExtraOperandRecord(i, compiler)->parm = def;
}

void IRInst::SetOperand(int i, const Operand* from, Compiler* compiler) {
  if (i < 0 || from == nullptr) return;
  Operand* dst = i <= 5 ? &operands[i] : ExtraOperandRecord(i, compiler);
  dst->Copy(from);
}

// ---------------------------------------------------------- channel queries

bool IRInst::WritesRGB() const {
  const SwizzleOrMaskInfo m = operands[0].swizzle;
  return m[0] == 0 || m[1] == 0 || m[2] == 0;
}

bool IRInst::DestHasMasks() const {
  const SwizzleOrMaskInfo m = operands[0].swizzle;
  for (int c = 0; c < 4; ++c)
    if (m[c] == 1) return true;
  return false;
}

bool IRInst::UsesRGB(int i) const {
  const Operand* op = GetOperand(i);
  if (op == nullptr) return false;
  for (int c = 0; c < 4; ++c)
    if (op->swizzle[c] < 3) return true;
  return false;
}

bool IRInst::UsesAlpha(int i) const {
  const Operand* op = GetOperand(i);
  if (op == nullptr) return false;
  for (int c = 0; c < 4; ++c)
    if (op->swizzle[c] == 3) return true;
  return false;
}

bool IRInst::HasModifiers(int i) const {
  const Operand* op = GetOperand(i);
  if (op == nullptr) return false;
  if (i == 0) return op->swizzle.Value() != 0;
  return op->swizzle.Value() != kIdentitySwizzle;
}

bool IRInst::HasStraightSwizzle(int i) const {
  const Operand* op = GetOperand(i);
  return op != nullptr && IsStraightSwizzle(op->swizzle);
}

// ---------------------------------------------------------- register numbers

namespace {

// Entry n of a register-allocation vector; without the vector (or for a
// number that indexes nothing) the number itself.
int32_t Entry(Vector<int32_t>* v, int32_t n) {
  if (v == nullptr || n < 0) return n;
  return (*v)[static_cast<size_t>(n)];
}

// The coalescing representative of n; n and its first parent are pointed
// straight at it.
int32_t Representative(Vector<int32_t>* parents, int32_t n) {
  if (parents == nullptr || n < 0) return n;
  int32_t r = n;
  // A chain cannot be longer than the vector; the bound keeps a broken
  // (cyclic) parent vector from hanging the assembler.
  for (uint32_t steps = 0; steps <= parents->Count(); ++steps) {
    int32_t p = (*parents)[static_cast<size_t>(r)];
    if (p == r || p < 0) break;
    r = p;
  }
  int32_t first = (*parents)[static_cast<size_t>(n)];
  (*parents)[static_cast<size_t>(n)] = r;
  if (first >= 0) (*parents)[static_cast<size_t>(first)] = r;
  return r;
}

}  // namespace

int32_t CFG::EncodingForAsmIgnoreUndef(const IRInst* inst) const {
  const IRInst::Operand& dst = inst->operands[0];
  const int32_t n = dst.regNum;
  if (dst.regType == OpTables::kRegK) return n;
  if (inst->opInfo->opKind == kOpKindUndefined) return 0;
  if (dst.swizzle.Value() == 0x01010101u) return 0;
  if (dst.regType == OpTables::kRegVx || inst->numOutputs == 0 || dst.regType >= kNoRegType ||
      !RegTypeIsGpr(static_cast<OpTables::RegType>(dst.regType)) ||
      (inst->flags & (kInstOutputSlot | kInstNoRegAlloc)) != 0) {
    return n;
  }
  if ((flags & kCfgGlobalAssignments) == 0) {
    if ((inst->flags & kInstFinalRegister) != 0 || compiler->registerAllocationMode == 1) return n;
    return Entry(physicalAssignment, n);
  }
  if (compiler->registerAllocationMode == 2) return Entry(physicalAssignment, Representative(coalesceParent, n));
  return Entry(physicalAssignment, n);
}

int32_t CFG::GetRegisterType(const IRInst* inst) const {
  int32_t n = inst->operands[0].regNum;
  if (compiler->registerAllocationMode == 2) n = Representative(coalesceParent, n);
  return Entry(allocatedType, n);
}

int32_t CFG::GetBlockIndex() const { return compiler->blockIdCounter; }

// ------------------------------------------------------------ fixed point

int32_t FloatToFixed(float f, int intBits, int fracBits) {
  if (std::isnan(f)) return 0;
  double lo = -std::ldexp(1.0, intBits - 1);
  double hi = std::ldexp(1.0, intBits - 1) - std::ldexp(1.0, -(fracBits - 1));
  double v = f;
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  double scaled = std::trunc(v * std::ldexp(1.0, fracBits));
  if (scaled >= 2147483647.0) return INT32_MAX;
  if (scaled <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

float FixedToFloat(unsigned, int, int) { return 0.0f; }
