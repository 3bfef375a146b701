// Operands that value numbering can read more directly: an indexed register
// read whose index is a known number becomes a read of that register, and a
// read of a scratch or LDS load becomes a read of the value last stored to
// the location (or of the moves that assemble it from several stores).
#include <cmath>

#include "backend/ir/block.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opt/fold/fold.h"
#include "backend/opt/fold/memory_chains.h"
#include "backend/opt/fold/rule_support.h"

using namespace rules;

namespace {

constexpr int kFlagKnownIndexes = 14;
constexpr uint32_t kKindProjection = 27;
constexpr uint32_t kKindCmp1D = 8;
constexpr uint32_t kKindCmp2 = 13;
constexpr uint32_t kKindExportRing = 14;
constexpr uint32_t kKindExport = 18;
constexpr uint32_t kKindScratchStore = 39;
constexpr uint32_t kKindScratchStore2 = 40;


IRInst* TopInstruction(VRegInfo* r) {
  if (r == nullptr || r->nameStack == nullptr || r->nameStack->Count() == 0) return nullptr;
  CurrentValue* top = (*r->nameStack)[r->nameStack->Count() - 1];
  return top != nullptr ? top->inst : nullptr;
}

// Operand i reads r (register, name, type); the instruction joins r's use
// list unless an earlier source already reads it.
void ReadRegister(IRInst* inst, int i, VRegInfo* r) {
  inst->SetOperandWithVReg(i, r);
  IRInst::Operand* op = inst->GetOperand(i);
  op->regNum = r->GetEffectiveName();
  op->regType = static_cast<uint32_t>(r->type);
  if (r->uses != nullptr) r->BumpUses(i, inst);
}

bool IsLdsRead(uint32_t kind) { return kind == 56 || kind == 57; }

// The definition whose value a store wrote, or null when its register was
// overwritten since and no copy of the value sits right before the store.
IRInst* StoredValue(IRInst* store) {
  IRInst* v = store->GetParm(StoredValueOperand(store));
  if (v == nullptr) return nullptr;
  VRegInfo* r = v->operands[0].reg;
  if (TopInstruction(r) == v) return v;
  // The copy AddCopyForMemStoreValue placed before the store; anything else
  // there (a mix placed by mix folding, say) is not the value.
  DListLink* p = store->prev;
  if (p == nullptr || store->block == nullptr || p == store->block->entryInst) return nullptr;
  IRInst* copy = static_cast<IRInst*>(static_cast<DListNode*>(p));
  if (copy->opInfo->opcode != static_cast<uint32_t>(O::IrMovFloat) || copy->GetParm(1) != v) return nullptr;
  return copy;
}

bool MayForward(CurrentValue* cv) {
  IRInst* inst = cv->inst;
  const uint32_t kind = inst->opInfo->opKind;
  return inst->DefIsVnRenameable() || kind == kKindExport || kind == kKindExportRing || kind == kKindProjection ||
         kind == kKindCmp1D || kind == kKindCmp2 || kind == kKindScratchStore || kind == kKindScratchStore2 ||
         inst->opInfo->opcode == static_cast<uint32_t>(O::IrLDSWrite);
}

// Moves that assemble a load's value from several stores.
struct Assembly {
  IRInst* moves[4] = {};
  int count = 0;
};

IRInst* NewMove(CurrentValue* cv, IRInst* load, RequiredChannels channels, IRInst* source) {
  Compiler* c = cv->compiler;
  IRInst* m = new (c->MakeAp(Compiler::kIRArena)) IRInst(O::IrMovFloat, c);
  VRegInfo* dest = load->operands[0].reg;
  if (dest != nullptr) m->SetOperandWithVReg(0, dest);
  m->operands[0].regNum = static_cast<int32_t>(m->id);
  m->operands[0].regType = static_cast<uint32_t>(O::kRegR);
  SwizzleOrMaskInfo mask;
  SwizzleOrMaskInfo read;
  for (int ch = 0; ch < 4; ++ch) {
    mask.Set(ch, channels[ch] != 0 ? 0 : 1);
    read.Set(ch, channels[ch] != 0 ? ch : kAnyChannel);
  }
  m->operands[0].swizzle = mask;
  if (VRegInfo* r = source->operands[0].reg) {
    m->SetOperandWithVReg(1, r);
    m->GetOperand(1)->regNum = r->GetEffectiveName();
    m->GetOperand(1)->regType = static_cast<uint32_t>(r->type);
  }
  m->GetOperand(1)->swizzle = read;
  m->SetParm(1, source, false, c);
  return m;
}

RequiredChannels WrittenOf(const IRInst* store, RequiredChannels wanted) {
  RequiredChannels r;
  for (int ch = 0; ch < 4; ++ch) r.Set(ch, wanted[ch] != 0 && store->operands[0].swizzle[ch] != 1 ? 1 : 0);
  return r;
}

RequiredChannels Minus(RequiredChannels a, RequiredChannels b) {
  RequiredChannels r;
  for (int ch = 0; ch < 4; ++ch) r.Set(ch, a[ch] != 0 && b[ch] == 0 ? 1 : 0);
  return r;
}

bool Any(RequiredChannels r) { return r.bits != 0; }

}  // namespace

int32_t KnownIndexRegister(uint32_t bits, bool integer, bool roundToNearest, int64_t offset, int32_t bound) {
  int64_t index;
  if (integer) {
    index = static_cast<int32_t>(bits);
  } else {
    NumberRep n;
    n.u = bits;
    const float f = n.f;
    // A NaN or an infinity names no register.
    if (!std::isfinite(f)) return 0;
    // The half is added in double precision, which holds the sum exactly for
    // every index that can name a register: in single precision
    // 0.49999997 + 0.5 rounds up to 1.0 and names the next register.
    double d = static_cast<double>(f);
    if (roundToNearest) d += 0.5;
    d = std::floor(d);
    // Beyond any bound: no conversion that could overflow.
    if (d < -4294967296.0 || d > 4294967296.0) return 0;
    index = static_cast<int64_t>(d);
  }
  const int64_t sum = offset + index;
  // Out-of-range indexes read register 0, the same as the upper bound.
  if (sum < 0 || sum >= bound) return 0;
  return static_cast<int32_t>(sum);
}

bool CurrentValue::ReduceArg() {
  if (!FoldsAllowed(compiler)) return false;
  CFG* cfg = compiler->currentCfg;
  Block* block = inst->block;
  if (cfg == nullptr) return false;
  bool changed = false;

  if (compiler->OptFlagIsOn(kFlagKnownIndexes)) {
    for (int i = 1; i <= inst->numInputs; ++i) {
      if ((inst->GetIndexingMode(i) & 0xF) != 2) continue;
      IRInst::Operand* op = inst->GetOperand(i);
      VRegInfo* reg = op != nullptr ? op->reg : nullptr;
      if (reg == nullptr || reg->nameStack == nullptr || reg->nameStack->Count() == 0) continue;
      CurrentValue* x = (*reg->nameStack)[reg->nameStack->Count() - 1];
      if (x == nullptr || x->inst == nullptr) continue;
      const int32_t vn = x->KeyNumber(1, 0);
      KnownNumber* k = vn < 0 ? compiler->FindKnownVN(vn) : nullptr;
      if (k == nullptr) continue;
      const uint32_t xop = x->inst->opInfo->opcode;
      IRInst* loaded = x->Definition(1);
      const uint32_t lop = loaded != nullptr ? loaded->opInfo->opcode : 0u;
      const bool integer = xop == static_cast<uint32_t>(O::IrMovaFloorInt) ||
                           xop == static_cast<uint32_t>(O::IrMovaFloorGprInt) ||
                           lop == static_cast<uint32_t>(O::IrMovaFloorInt) ||
                           lop == static_cast<uint32_t>(O::IrMovaFloorGprInt);
      const bool round = xop == static_cast<uint32_t>(O::IrMovaRound) ||
                         xop == static_cast<uint32_t>(O::IrMovaRoundFloat) ||
                         (xop == static_cast<uint32_t>(O::IrProjection) && (x->inst->kindData[0] & 0xFFu) != 0);
      IRInst* d = Definition(i);
      const int64_t offset = d != nullptr ? static_cast<int32_t>(d->destRelOffset) : reg->GetRelAddrOffset();
      const int32_t number =
          KnownIndexRegister(k->value.u, integer, round, offset, compiler->target->indexedRegisterBound);
      const uint32_t type = op->regType;
      const bool constant = type < static_cast<uint32_t>(O::kNumRegTypes) &&
                            (::vreg_props_table[type].flags & ::kRegPropConst) != 0;
      VRegInfo* direct = cfg->vregTable->FindOrCreate(constant ? O::kRegC : O::kRegR, number, 0);
      if (direct == nullptr) continue;
      ReadRegister(inst, i, direct);
      CurrentValue* active = direct->GetActiveDef(block, compiler);
      SetDefinition(this, i, active != nullptr ? active->inst : nullptr);
      changed = true;
    }
  }

  if (!MayForward(this)) return changed;
  for (int k = 1; k <= inst->numInputs; ++k) {
    IRInst::Operand* op = inst->GetOperand(k);
    if (op == nullptr) continue;
    IRInst* p = TopInstruction(op->reg);
    if (p == nullptr) continue;
    const bool scratch = p->opInfo->opcode == static_cast<uint32_t>(O::IrScratchLoad) && (inst->GetIndexingMode(k) & 0xF) == 0;
    if (!scratch && !IsLdsRead(p->opInfo->opKind)) continue;
    RequiredChannels needed;
    for (int c = 0; c < 4; ++c) {
      const int s = op->swizzle[c];
      if (s >= 0 && s < 4) needed.Set(s, 1);
    }
    if (!Any(needed)) continue;
    IRInst* first = p->GetParm(MemoryStateInput(p));
    IRInst* s = FindStoreOrReduceLinkToStoreChain(p, first, needed, true, compiler);
    if (s == nullptr) continue;

    if (IsMemoryChainStart(s)) {
      const uint32_t t = s->operands[0].regType;
      if (t == 80 || t == static_cast<uint32_t>(O::kRegG) || t == static_cast<uint32_t>(O::kRegLDS)) continue;
      // Never stored: the location holds the temporaries' initial value.
      CurrentValue* init = cfg->GetTempInitNode(block, op->reg);
      if (init == nullptr || init->inst == nullptr || init->inst->operands[0].reg == nullptr) continue;
      ReadRegister(inst, k, init->inst->operands[0].reg);
      SetDefinition(this, k, init->inst);
      changed = true;
      continue;
    }
    IRInst* v = StoredValue(s);
    if (v == nullptr || v->operands[0].reg == nullptr) continue;
    const RequiredChannels supplied = WrittenOf(s, needed);
    if (supplied.bits == needed.bits) {
      ReadRegister(inst, k, v->operands[0].reg);
      SetDefinition(this, k, v);
      changed = true;
      continue;
    }

    // Several stores: one move per store, each taking the channels it
    // supplies, chained through partial-write inputs.
    Assembly a;
    a.moves[a.count++] = NewMove(this, p, supplied, v);
    RequiredChannels remaining = Minus(needed, supplied);
    bool complete = true;
    while (Any(remaining)) {
      IRInst* next = FindStoreOrReduceLinkToStoreChain(p, first, remaining, false, compiler);
      if (next == nullptr || a.count == 4) {
        complete = false;
        break;
      }
      RequiredChannels part;
      IRInst* source;
      if (IsMemoryChainStart(next)) {
        CurrentValue* init = cfg->GetTempInitNode(block, op->reg);
        source = init != nullptr ? init->inst : nullptr;
        part = remaining;
      } else {
        source = StoredValue(next);
        part = WrittenOf(next, remaining);
      }
      if (source == nullptr || !Any(part)) {
        complete = false;
        break;
      }
      IRInst* m = NewMove(this, p, part, source);
      IRInst* previous = a.moves[a.count - 1];
      if (VRegInfo* pr = p->operands[0].reg) previous->AddAnInput(pr, compiler);
      previous->flags |= kInstPartialWrite;
      previous->SetPWInput(m, false, compiler);
      a.moves[a.count++] = m;
      remaining = Minus(remaining, part);
      if (IsMemoryChainStart(next)) break;
    }
    if (!complete) continue;
    // The last built goes first, so each move's partial-write input is
    // defined before it.
    for (int j = a.count - 1; j >= 0; --j) {
      IRInst* m = a.moves[j];
      block->InsertBefore(*inst, *m);
      m->block = block;
      if (VRegInfo* dr = m->operands[0].reg) dr->BumpDefs(m);
      if (VRegInfo* sr = m->GetOperand(1)->reg; sr != nullptr && sr->uses != nullptr) sr->BumpUses(1, m);
      CurrentValue* mv = new (compiler->MakeAp(Compiler::kScratchArena)) CurrentValue(m, compiler);
      mv->depth = depth;
      mv->lowestDepth = lowestDepth;
      mv->MakeDefs();
      mv->MakeRHS();
      mv->MakeOperationValue();
      mv->MakeRPrevValue();
      mv->MakeResultValue();
      if (VRegInfo* dr = m->operands[0].reg) block->PushDefNode(dr, mv);
    }
    ReadRegister(inst, k, p->operands[0].reg);
    SetDefinition(this, k, a.moves[0]);
    changed = true;
  }
  return changed;
}
