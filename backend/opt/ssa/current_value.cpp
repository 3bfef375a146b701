// The value-numbering record of one instruction: construction and copies, the
// right-hand-side key, the required channels and the small queries.
#include "backend/opt/ssa/current_value.h"

#include <cstring>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/required_channels.h"
#include "backend/ir/vreg_info.h"
#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/opcode_setup.h"
#include "backend/opt/ssa/value_numbers.h"

namespace {

// Builds the flat key by which value numbering identifies the operation an instruction performs.
// Construction only sizes and clears that key, reserves the per-operand arrays and computes the
// required channels; MakeRHS fills it later, directly or through UpdateRHS. MakeRHS reads the
// operand definitions, the registers' name stacks and the compiler's table of known numbers, so
// these must be current when it runs. After a change of opcode or operands the key accessors keep
// answering from the old key until UpdateRHS has run. Keys and arrays come from the scratch arena,
// and nothing here frees them.
constexpr uint32_t kSignBit = 0x80000000u;
constexpr uint32_t kOpKindPresub1 = 25;
constexpr uint32_t kOpKindPresub2 = 26;
constexpr uint32_t kOpKindBlockIdentity = 55;

Arena* Scratch(Compiler* c) { return c->MakeAp(Compiler::kScratchArena); }

bool IsPhi(const IRInst* i) { return i->opInfo->opcode == OpTables::IrPhi; }

// k for the key: the operation inputs, or the input count where the kind
// fixes none.
int KeyInputs(const IRInst* inst) {
  int k = OperationInputCount(inst);
  // A negative count would wrap in the unsigned size arithmetic of the callers, so it becomes 0.
  return k < 0 ? 0 : k;
}

// The record of the value operand i reads: the current value of its register,
// else the record of its defining instruction. Where the operand's definition
// is known and the register's current value belongs to another instruction
// (values a subroutine body left on the stack, read after its call through
// the call's own definition), the definition's record is the value read.
ValueData* OperandValue(const CurrentValue* cv, int i) {
  const IRInst::Operand* op = cv->inst->GetOperand(i);
  if (op == nullptr) return nullptr;
  IRInst* def = cv->Definition(i);
  if (VRegInfo* r = op->reg) {
    uint32_t n = r->nameStack->Count();
    if (n != 0) {
      CurrentValue* top = (*r->nameStack)[n - 1];
      ValueData* own = def != nullptr ? def->GetValueData(0) : nullptr;
      // The top of the stack wins unless it belongs to another instruction than the known
      // definition and that definition has a record of its own.
      if (def == nullptr || top == nullptr || top->inst == def || own == nullptr) return top;
      return own;
    }
  }
  // No current value on a register's stack: the recorded definition is used, then the operand's
  // own instruction pointer. The result is null when neither exists.
  if (def == nullptr) def = op->parm;
  return def != nullptr ? def->GetValueData(0) : nullptr;
}

// The identity word of the destination key: instructions that must never be
// found equal to another carry something unique.
uint32_t IdentityWord(const IRInst* inst) {
  const uint32_t kind = inst->opInfo->opKind;
  const uint32_t op = inst->opInfo->opcode;
  // Instruction ids differ, so a key carrying one matches no other instruction's key.
  if (kind == kOpKindPresub1 || kind == kOpKindPresub2) return inst->id;
  if (op == OpTables::IrProjection && IsIndexedOutProjection(inst)) return inst->id;
  // Loads are told apart by a per-kind word instead of their id, so two loads with the same word
  // can still be found equal.
  if (op == OpTables::IrLoad) return inst->kindData[0];
  switch (op) {
    case OpTables::IrScatter:
    case OpTables::IrEmit:
    case OpTables::IrPsColorFog:
    case OpTables::IrPsColorFog2:
    case OpTables::IrGdsAlloc:
    case OpTables::IrGdsConsume:
      return inst->id;
    default:
      break;
  }
  // The block's id lets two such instructions match within one block but not across blocks.
  if (kind == kOpKindBlockIdentity && inst->block != nullptr) return inst->block->id;
  return 0;
}

// A renamed destination is left out of the key: its register and number say
// nothing about the value.
bool DestinationIsRenamed(const IRInst* inst) {
  uint32_t t = inst->operands[0].regType;
  // The type indexes vreg_props_table below, so a value outside the table must leave first.
  if (t >= static_cast<uint32_t>(OpTables::kNumRegTypes)) return false;
  if ((vreg_props_table[t].flags & kRegPropGpr) == 0) return false;
  if ((inst->flags & (kInstOutputSlot | kInstNoRegAlloc | kInstFinalRegister)) != 0) return false;
  return inst->opInfo->opKind != kOpKindUndefined;
}

}  // namespace

// ------------------------------------------------------------ construction

CurrentValue::CurrentValue(IRInst* instruction, Compiler* owner) : ValueData(instruction, owner) {
  // Operands count from 1 and entry 0 is the destination's place, hence the extra entry: three
  // operation inputs need four entries.
  AllocateMemoryRHS(KeyInputs(instruction) + 1);
  ClearRHSOperands();
  int n = instruction->numInputs < 0 ? 0 : instruction->numInputs;
  // Slots 0 to n serve the destination and the inputs; slot n + 1 is where MakeDefs can put the
  // destination's previous value.
  ReserveOperandArrays(static_cast<uint32_t>(n) + 2);
  MakeReq();
  instruction->SetupForValueNumbering(owner);
}

CurrentValue::CurrentValue(const CurrentValue* source) : ValueData(source) {
  AllocateMemoryRHS(KeyInputs(inst) + 1);
  ClearRHSOperands();
  if (source->rhs == nullptr) return;
  if (rhsLength == source->rhsLength) {
    // Equal lengths mean equal layouts, so one copy does. It starts at the fixed part, which
    // leaves the new key's array pointers aimed at its own block.
    std::memcpy(&rhs->fixed, &source->rhs->fixed, rhsLength);
    return;
  }
  // The operand layout changed since the source's key was built: only the
  // entries both keys have are taken over, the rest stays cleared.
  uint32_t n = RHSEntryCount() < source->RHSEntryCount() ? RHSEntryCount() : source->RHSEntryCount();
  // The arrays start at different offsets in the two keys, so each is copied by itself. With 4
  // entries in the source and 3 here, entries 0 to 2 are taken.
  std::memcpy(rhs->modifiers, source->rhs->modifiers, n * sizeof rhs->modifiers[0]);
  std::memcpy(rhs->numbers, source->rhs->numbers, n * sizeof rhs->numbers[0]);
  std::memcpy(rhs->offsets, source->rhs->offsets, n * sizeof rhs->offsets[0]);
}

CurrentValue* CurrentValue::Clone() const { return new (Scratch(compiler)) CurrentValue(this); }

void CurrentValue::ReserveOperandArrays(uint32_t n) {
  // The arrays only grow. Growing replaces both, so a pointer into them taken before this call no
  // longer sees later changes.
  if (n <= operandArrayEntries) return;
  Arena* s = Scratch(compiler);
  // Calloc leaves the added entries null and zero, which read as no definition and no required
  // channels.
  IRInst** defs = static_cast<IRInst**>(s->Calloc(n, sizeof(IRInst*)));
  uint32_t* req = static_cast<uint32_t*>(s->Calloc(n, sizeof(uint32_t)));
  if (operandArrayEntries != 0) {
    std::memcpy(defs, definitions, operandArrayEntries * sizeof(IRInst*));
    std::memcpy(req, requiredChannels, operandArrayEntries * sizeof(uint32_t));
  }
  definitions = defs;
  requiredChannels = req;
  operandArrayEntries = n;
}

IRInst* CurrentValue::Definition(int i) const {
  // The sign is tested before the cast, since a negative index would turn into a large unsigned
  // one.
  if (i < 0 || static_cast<uint32_t>(i) >= operandArrayEntries) return nullptr;
  return definitions[i];
}

RequiredChannels CurrentValue::Required(int i) const {
  if (i < 0 || static_cast<uint32_t>(i) >= operandArrayEntries) return RequiredChannels();
  return RequiredChannels(requiredChannels[i]);
}

// ------------------------------------------------------------------- key

void CurrentValue::AllocateMemoryRHS(int n) {
  if (n < 1) n = 1;
  const uint64_t compared = RHSComparedLength(static_cast<uint32_t>(n));
  char* block = static_cast<char*>(Scratch(compiler)->PlaceObject(offsetof(RHSKey, fixed) + compared));
  RHSKey* key = reinterpret_cast<RHSKey*>(block);
  char* arrays = reinterpret_cast<char*>(&key->fixed) + sizeof(RHSKeyFixed);
  // The arrays follow the fixed part without gaps, so one memset or memcpy covers the whole
  // compared part. Each entry takes 32 bytes of modifiers, 16 of numbers and 4 of offsets: with n
  // = 4 the numbers start 128 bytes after the fixed part and the offsets 192 bytes after it.
  key->modifiers = reinterpret_cast<uint32_t(*)[8]>(arrays);
  key->numbers = reinterpret_cast<int32_t(*)[4]>(arrays + static_cast<size_t>(n) * sizeof key->modifiers[0]);
  key->offsets = reinterpret_cast<uint32_t*>(arrays + static_cast<size_t>(n) * (sizeof key->modifiers[0] + sizeof key->numbers[0]));
  rhs = key;
  // RHSEntryCount is derived from this length, so it must change together with rhs or the bounds
  // checks would use the wrong size.
  rhsLength = compared;
}

void CurrentValue::ClearRHSOperands() {
  // Clearing starts at the fixed part because the array pointers in front of it must survive.
  if (rhs != nullptr) std::memset(&rhs->fixed, 0, rhsLength);
}

void CurrentValue::UpdateRHS() {
  // MakeRHS skips channels that are not required and leaves their entries alone, so stale numbers
  // would stay in the key without this. MakeReq must come before MakeRHS, which reads its result.
  ClearRHSOperands();
  MakeReq();
  MakeRHS();
}

int32_t CurrentValue::KeyNumber(int i, int c) const {
  if (rhs == nullptr || i < 0 || static_cast<uint32_t>(i) >= RHSEntryCount() || c < 0 || c > 3) return kVnNone;
  return rhs->numbers[i][c];
}
uint32_t CurrentValue::KeyNegate(int i, int c) const {
  if (rhs == nullptr || i < 0 || static_cast<uint32_t>(i) >= RHSEntryCount() || c < 0 || c > 3) return 0;
  return rhs->modifiers[i][c];
}
uint32_t CurrentValue::KeyAbs(int i, int c) const {
  if (rhs == nullptr || i < 0 || static_cast<uint32_t>(i) >= RHSEntryCount() || c < 0 || c > 3) return 0;
  // Words 0 to 3 of an entry hold the negate flags and words 4 to 7 the absolute flags, so channel
  // 2 has its absolute flag in word 6.
  return rhs->modifiers[i][4 + c];
}
uint32_t CurrentValue::KeyOffset(int i) const {
  if (rhs == nullptr || i < 0 || static_cast<uint32_t>(i) >= RHSEntryCount()) return 0;
  return rhs->offsets[i];
}
void CurrentValue::SetKeyNumber(int i, int c, int32_t vn) {
  if (rhs == nullptr || i < 0 || static_cast<uint32_t>(i) >= RHSEntryCount() || c < 0 || c > 3) return;
  rhs->numbers[i][c] = vn;
}
void CurrentValue::SetKeyModifiers(int i, int c, bool negate, bool abs) {
  if (rhs == nullptr || i < 0 || static_cast<uint32_t>(i) >= RHSEntryCount() || c < 0 || c > 3) return;
  rhs->modifiers[i][c] = negate ? 1u : 0u;
  rhs->modifiers[i][4 + c] = abs ? 1u : 0u;
}

bool CurrentValue::SameDestinationKey(const CurrentValue* other) const {
  // Two records without a key count as equal; a record with a key never equals one without.
  if (rhs == nullptr || other->rhs == nullptr) return rhs == other->rhs;
  const RHSKeyFixed& a = rhs->fixed;
  const RHSKeyFixed& b = other->rhs->fixed;
  return a.dstType == b.dstType && a.dstNumber == b.dstNumber && a.identity == b.identity;
}

int32_t CurrentValue::OperandValueNumber(int k, int c) { return KeyNumber(k, c); }

NumberRep CurrentValue::KnownValueOf(int32_t valueNumber) {
  NumberRep none;
  none.u = kNoNumber;
  // Only negative value numbers stand for constants, so the rest need no lookup.
  if (valueNumber >= 0) return none;
  KnownNumber* k = compiler->FindKnownVN(valueNumber);
  return k != nullptr ? k->value : none;
}

void CurrentValue::MakeReq() {
  const int k = KeyInputs(inst);
  if (IsPhi(inst)) {
    for (int i = 1; i <= k; ++i) {
      // Returning here keeps whatever the array held before, so MakeReq has to run again once the
      // phi's operands are complete.
      if (inst->GetParm(i) == nullptr) return;
    }
  }
  // A rewrite may have given the opcode more inputs than the arrays were made for.
  ReserveOperandArrays(static_cast<uint32_t>(k) + 2);
  CFG* cfg = compiler->currentCfg;
  for (int i = 1; i <= k; ++i) {
    requiredChannels[i] = MarkRequiredSrcChannels(inst, i, cfg, inst->operands[0].swizzle).Value();
  }
}

void CurrentValue::MakeRHS() {
  const int k = KeyInputs(inst);
  // A rewrite that added inputs needs a bigger key: a fresh one, cleared, so
  // that nothing is written past the old one.
  if (rhs == nullptr || static_cast<uint32_t>(k) + 1 > RHSEntryCount()) {
    AllocateMemoryRHS(k + 1);
    ClearRHSOperands();
  }
  const bool phi = IsPhi(inst);
  RHSKeyFixed& f = rhs->fixed;
  f.opcode = inst->opInfo->opcode;
  // A renamed destination leaves both words 0, so the same operation written to two different
  // temporaries can match.
  if (inst->numOutputs > 0 && !DestinationIsRenamed(inst)) {
    f.dstType = inst->operands[0].regType;
    f.dstNumber = static_cast<uint32_t>(inst->operands[0].regNum);
  }
  f.clamp = inst->clamp ? 1u : 0u;
  f.shift = static_cast<uint32_t>(inst->resultShift);
  // A phi's per-kind words hold a pointer to its incoming value, which would make the key depend
  // on an address.
  if (!phi) {
    static_assert(sizeof f.classData == sizeof inst->kindData);
    std::memcpy(f.classData, inst->kindData, sizeof f.classData);
    const uint32_t kind = inst->opInfo->opKind;
    if ((kind == kOpKindDerivative || kind == kOpKindTextureGradients || kind == kOpKindTexture) &&
        HasFetchRecord(inst)) {
      if (const FetchRecord* record = GetFetchRecord(inst)) {
        static_assert(sizeof f.fetchRecord + sizeof f.fetchTail <= sizeof(FetchRecord));
        // One copy fills both fields, so fetchTail must directly follow fetchRecord in the key.
        std::memcpy(f.fetchRecord, record, sizeof f.fetchRecord + sizeof f.fetchTail);
        // The record's content stands in the key: its address must not.
        f.classData[4] = 0;
        f.classData[5] = 0;
      }
    }
  }
  f.identity = IdentityWord(inst);

  // This runs before the phi branch returns, so phis get their operand offsets too.
  for (int i = 1; i <= k; ++i) {
    const IRInst::Operand* op = inst->GetOperand(i);
    if (op == nullptr) continue;
    if (op->parm != nullptr) {
      rhs->offsets[i] = op->parm->destRelOffset;
    } else if (op->reg != nullptr) {
      rhs->offsets[i] = static_cast<uint32_t>(op->reg->GetRelAddrOffset());
    }
  }

  if (phi) {
    for (int i = 1; i <= k; ++i) {
      if (inst->GetParm(i) == nullptr) continue;
      // Entry i of the phi's value data is the value arriving through source i. All four channels
      // are taken as they are, without swizzle, modifiers or required channels; a source with no
      // value yet gives kVnNone.
      ValueData* v = inst->GetValueData(i);
      for (int c = 0; c < 4; ++c) rhs->numbers[i][c] = v != nullptr ? v->result.vn[c] : kVnNone;
    }
    return;
  }

  const OpTables::Op opcode = static_cast<OpTables::Op>(inst->opInfo->opcode);
  const bool scalar = OpTables::IsScalarOp(opcode, compiler) && !OpTables::CannotPermuteOutputs(opcode, compiler);
  for (int i = 1; i <= k; ++i) {
    const IRInst::Operand* op = inst->GetOperand(i);
    if (op == nullptr) continue;
    const RequiredChannels required = Required(i);
    ValueData* v = OperandValue(this, i);
    // What an earlier compare implied about the value, for the channels this
    // operand reads.
    if (!scalar) v = InferredOperandValue(i, v);
    const bool negate = (op->flags & kOperandNegate) != 0;
    const bool abs = (op->flags & kOperandAbs) != 0;
    for (int c = 0; c < 4; ++c) {
      const int s = op->swizzle[c];
      // Unread channels stay 0, so operations that differ only in them get the same key.
      if (!scalar && required[c] == 0) continue;
      if (s == kAnyChannel || s > 3) {
        if (!scalar) {
          // The operand supplies nothing to this channel, so the records of the channel's known
          // and unknown number are dropped.
          knownNumbers[c] = nullptr;
          unknownNumbers[c] = nullptr;
        }
        continue;
      }
      int32_t vn = v != nullptr ? v->result.vn[s] : kVnNone;
      if (vn < 0) {
        // A constant is stored as the constant the operand reads after its
        // modifiers, with no modifier flags.
        if (KnownNumber* known = compiler->FindKnownVN(vn)) {
          NumberRep bits = known->value;
          // Absolute value comes before negate: -2.0 (0xC0000000) read with both becomes
          // 0x40000000, then 0xC0000000 again. The reverse order would give 2.0. Folding the
          // modifiers in lets a negated 2.0 and a plain -2.0 share one number.
          if (abs) bits.u &= ~kSignBit;
          if (negate) bits.u ^= kSignBit;
          vn = compiler->FindOrCreateKnownVN(bits)->vn;
        }
        rhs->numbers[i][c] = vn;
      } else {
        rhs->numbers[i][c] = vn;
        // The value is not a constant, so its modifiers stay as flags and keep x and -x apart in
        // the key.
        rhs->modifiers[i][c] = negate ? 1u : 0u;
        rhs->modifiers[i][4 + c] = abs ? 1u : 0u;
      }
    }
  }
  RecordAddressValue();
}

ValueData* CurrentValue::OperandCurrentValue(int i) { return OperandValue(this, i); }

// ----------------------------------------------------------------- queries

bool CurrentValue::IsLoopInvariant() const {
  const int n = inst->numInputs;
  if (n <= 0) return true;
  // Without a block the depth is 0, which no definition can be below, so an instruction with
  // inputs then answers false.
  const int depthHere = inst->block != nullptr ? inst->block->loopDepth : 0;
  for (int i = 1; i <= n; ++i) {
    IRInst* d = Definition(i);
    // An unknown definition counts as varying. At depth 2, inputs from depths 0 and 1 pass, while
    // one from depth 2 fails even if it lies in a different loop.
    if (d == nullptr || d->block == nullptr || d->block->loopDepth >= depthHere) return false;
  }
  return true;
}

bool CurrentValue::IsOutputProjection() const {
  // IdentityWord makes the same test to give these projections a unique key.
  return inst->opInfo->opcode == OpTables::IrProjection && IsIndexedOutProjection(inst);
}
