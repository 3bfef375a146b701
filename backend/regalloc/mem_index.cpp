/*
 * Classifies the address of a memory instruction as a literal, a literal step from a base, or
 * neither, by looking one or two definitions back rather than by evaluating anything. Scratch
 * loads are matched on the identity of their defining instructions, with a hash and a comparison
 * that must stay in step. The rest recognises kinds of exports, keeps a list of burst semantics on
 * an instruction, and chooses which collapse hooks of the target run for the shader kind.
 */
#include "backend/regalloc/mem_index.h"

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"

namespace {

int AddressOperand(const IRInst* mem) { return mem->opInfo->opcode == OpTables::IrLDSWrite ? 1 : 2; }

// Source k of inst reads, in channel x, a defined channel of a literal whose
// type has the constant property.
bool ReadsKnownLiteral(const IRInst* inst, int k) {
  const IRInst::Operand* op = inst->GetOperand(k);
  if (op == nullptr || op->parm == nullptr || !IsLiteralLoad(op->parm)) return false;
  const uint32_t t = op->parm->operands[0].regType;
  // The type number is range-checked before the cast, so the property lookup only sees a real
  // register type.
  if (t >= static_cast<uint32_t>(OpTables::kNumRegTypes) || !RegTypeIsConst(static_cast<OpTables::RegType>(t))) {
    return false;
  }
  const int c = op->swizzle[0];
  // A swizzle value above 3 selects no channel, so it is rejected before it can serve as a shift
  // count or a channel of the literal.
  return c <= 3 && (DefinedChannels(op->parm) & (1u << c)) != 0;
}

// The value of the literal that source k reads (ReadsKnownLiteral holds).
int32_t LiteralRead(const IRInst* inst, int k) {
  // No null or channel checks here: callers must have had ReadsKnownLiteral return true for the
  // same source.
  const IRInst::Operand* op = inst->GetOperand(k);
  return static_cast<int32_t>(GetKonst(op->parm, op->swizzle[0]).value);
}

const IRInst* Definer(const IRInst* inst, int k) {
  const IRInst::Operand* op = inst->GetOperand(k);
  return op != nullptr ? op->parm : nullptr;
}

}  // namespace

// Unlike ReadsKnownLiteral, this accepts a literal of any register type. On false, value is left
// unwritten.
bool ReadsLiteral(const IRInst* inst, int k, int32_t* value) {
  const IRInst::Operand* op = inst->GetOperand(k);
  if (op == nullptr || op->parm == nullptr || !IsLiteralLoad(op->parm)) return false;
  const int c = op->swizzle[0];
  if (c > 3 || (DefinedChannels(op->parm) & (1u << c)) == 0) return false;
  *value = static_cast<int32_t>(GetKonst(op->parm, c).value);
  return true;
}

bool MemIndexIsKnown(const IRInst* mem) { return mem != nullptr && ReadsKnownLiteral(mem, AddressOperand(mem)); }

// To test a run of accesses, start with base null and pass the same variable each time. If the
// first address is add(b, 4), base becomes b; then add(b, 8) and plain b succeed, while add(c, 8)
// fails and leaves base unchanged.
bool MemIndexIsIncFromBase(const IRInst* mem, IRInst*& base) {
  if (mem == nullptr) return false;
  const IRInst* address = mem->GetParm(AddressOperand(mem));
  if (address == nullptr) return false;
  if (address->opInfo->opcode == OpTables::IrAddInt && ReadsKnownLiteral(address, 2)) {
    IRInst* b = address->GetParm(1);
    if (b == nullptr) return false;
    if (base == nullptr) {
      base = b;
      return true;
    }
    return b == base;
  }
  return base != nullptr && address == base;
}

// A literal address 12 and an address add(b, 12) both give 12, and the base is not reported. Equal
// results therefore prove equal locations only if the caller has also compared the bases.
int32_t GetMemIndex(const IRInst* mem) {
  if (mem == nullptr) return -1;
  const int k = AddressOperand(mem);
  if (MemIndexIsKnown(mem)) return LiteralRead(mem, k);
  IRInst* base = nullptr;
  if (!MemIndexIsIncFromBase(mem, base)) return -1;
  const IRInst* address = mem->GetParm(k);
  // A fresh base is only recorded by an add with a literal step.
  if (address == nullptr || address->opInfo->opcode != OpTables::IrAddInt) return -1;
  return LiteralRead(address, 2);
}

// ---------------------------------------------------------------- matching

int HashMemLoad(void* load) {
  const IRInst* l = static_cast<const IRInst*>(load);
  const uint64_t a = reinterpret_cast<uintptr_t>(Definer(l, 1));
  const uint64_t b = reinterpret_cast<uintptr_t>(Definer(l, 2));
  const IRInst::Operand* index = l->GetOperand(2);
  const uint64_t s = index != nullptr ? index->swizzle.Value() : 0;
  // The shifts drop low pointer bits that alignment keeps equal. The hash depends on object
  // addresses, so bucket order can differ between runs and must not influence the output.
  uint64_t h = (a >> 3) * 0x9E3779B97F4A7C15ull;
  h ^= (b >> 3) + 0x7F4A7C15ull + (h << 6) + (h >> 2);
  h ^= s * 0xC2B2AE3D27D4EB4Full;
  // Folds the high half into the low one, then clears the top bit so that the int is never
  // negative.
  return static_cast<int>(static_cast<uint32_t>(h ^ (h >> 32)) & 0x7FFFFFFFu);
}

// Tests equality only: a mismatch is -1 whichever way round the arguments are, so the result
// cannot order a sort. Whatever is compared here has to agree with HashMemLoad, or equal loads
// could land in different buckets.
int CmpMemLoad(void* a, void* b) {
  const IRInst* x = static_cast<const IRInst*>(a);
  const IRInst* y = static_cast<const IRInst*>(b);
  if (Definer(x, 1) != Definer(y, 1) || Definer(x, 2) != Definer(y, 2)) return -1;
  const IRInst::Operand* ix = x->GetOperand(2);
  const IRInst::Operand* iy = y->GetOperand(2);
  // Two loads that both lack the index operand match, in line with the hash, which uses 0 for a
  // missing swizzle.
  if (ix == nullptr || iy == nullptr) return ix == iy ? 0 : -1;
  return ix->swizzle.Value() == iy->swizzle.Value() ? 0 : -1;
}

IRInst* FindMemLoad(HashTable<IRInst*>* table, IRInst* load) {
  return static_cast<IRInst*>(static_cast<InternalHashTable*>(table)->Lookup(load));
}

// ---------------------------------------------------------------- export classes

bool IsRingExport(const IRInst* inst) { return inst->opInfo->opcode == OpTables::IrExportRing; }

bool IsMRTExport(const IRInst* inst) {
  return inst->opInfo->opcode == OpTables::IrExportFloat && inst->operands[0].regType == OpTables::kRegEC;
}

bool IsMemExport(const IRInst* inst) {
  const uint32_t k = inst->opInfo->opKind;
  if (k != 39 && k != 40) return false;
  const IRInst* d = Definer(inst, 3);
  return d != nullptr && d->operands[0].regType == OpTables::kRegG;
}

// ---------------------------------------------------------------- bursts

void IRInst::PushBurstSemantic(SemanticForBurst* s, Compiler* compiler) {
  if (burstSemantics == nullptr) burstSemantics = Vector<SemanticForBurst*>::Create(compiler->MakeAp(Compiler::kIRArena), 2);
  burstSemantics->Append(s);
}

// Reading can grow the list: with one entry, asking for index 3 appends three nulls and returns
// null. A later PushBurstSemantic then lands at index 4, behind the padding.
SemanticForBurst* IRInst::GetExportBurstSemantic(int i) {
  // Without a list there is nothing to extend.
  if (i < 0 || burstSemantics == nullptr) return nullptr;
  while (burstSemantics->Count() <= static_cast<uint32_t>(i)) burstSemantics->Append(nullptr);
  return (*burstSemantics)[static_cast<uint32_t>(i)];
}

void CFG::BurstMem(Vector<RegAggregate*>* aggregates) {
  HwLimits* hw = compiler->target;
  switch (shaderKind) {
    case 0: case 2: case 4: case 5:
      hw->CollapseAndBurstRingExport(aggregates, compiler);
      break;
    case 1:
      hw->CollapseAndBurstMRTExport(aggregates, compiler);
      break;
    default:
      break;
  }
  // Runs for every shader kind, after the collapse specific to the kind, if there was one, has
  // worked with the same aggregates.
  hw->CollapseAndBurstMemExport(aggregates, compiler);
}
