// The Zentho target's rewrite hooks: which peepholes run on this machine and in
// which order at the two visits of the rewrite pass, the target's own merge of
// redundant texture fetches, the compare test of loop analysis and the
// control-flow clean-up after register allocation.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/opcode_setup.h"
#include "backend/opcodes/rewrite_protocol.h"
#include "backend/opt/peephole/peepholes.h"
#include "backend/target/zentho.h"

namespace {

constexpr int kFlagReassociate = 27;
constexpr int kFlagPushShiftUp = 36;
constexpr int kFlagSimilarInstructions = 37;
constexpr int kFlagSplitIntoScalar = 64;
constexpr int kFlagMixEncodedConstants = 72;
constexpr uint32_t kOpKindProjection = 27;

bool IsAlive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool HasPWInput(const IRInst* i) { return (i->flags & kInstPartialWrite) != 0; }

bool IsConstCacheType(uint32_t t) { return t == OpTables::kRegkc || t == OpTables::kRegkc_al; }

// MakeSimilarInstructions with its partial-write bookkeeping: on a merge the
// partial-write input inst had loses the use and goes when none is left.
bool CollapseSimilar(IRInst* inst, CFG* cfg) {
  IRInst* pw = HasPWInput(inst) ? inst->GetParm(inst->numInputs) : nullptr;
  IRInst* merged = inst;
  if (!MakeSimilarInstructions(merged, false, cfg)) return false;
  ++cfg->similarInstMerges;
  if (pw != nullptr) pw->DecrementAndKillIfNotUsed(cfg->compiler);
  return true;
}

// The instruction the user now reads through operand (inst itself for a
// root); null when the user reads nothing there any more.
IRInst* Refetch(IRInst* user, int operand, IRInst* inst) {
  return user != nullptr ? user->GetParm(operand) : inst;
}

// The move peepholes of an instruction its opcode did not handle; a change is
// followed by the opcode's rewrite of what the user now reads.
MovePeepholeResult ZenthoMovePeepholes(IRInst* user, int operand, IRInst* inst, Compiler* c) {
  CFG* cfg = c->currentCfg;
  bool changed = false;
  if (inst->opInfo->opKind == kOpKindMove && CollapseSimilar(inst, cfg)) changed = true;
  bool moved = false;
  IRInst* current = inst;
  if (OptimizeMov(current, cfg, moved)) {
    changed = true;
    if (user != nullptr) {
      current = Refetch(user, operand, current);
      if (current == nullptr) return {true, nullptr};
      if (BypassMov(user, operand, current, cfg, moved)) {
        current = Refetch(user, operand, current);
        if (current == nullptr) return {true, nullptr};
      }
    }
  } else if (user != nullptr && BypassMov(user, operand, current, cfg, moved)) {
    changed = true;
    current = Refetch(user, operand, current);
    if (current == nullptr) return {true, nullptr};
  }
  if (changed) RewriteThroughOpcode(user, operand, current, c, nullptr);
  return {changed, nullptr};
}

bool SameFetchRecord(const FetchRecord* a, const FetchRecord* b) {
  if (a == nullptr || b == nullptr) return a == b;
  // The anisotropic filter (field 3) does not decide whether two fetches are
  // one.
  return a->magFilter == b->magFilter && a->minFilter == b->minFilter && a->mipFilter == b->mipFilter &&
         a->arbitraryFilter == b->arbitraryFilter && a->volumeMagFilter == b->volumeMagFilter &&
         a->volumeMinFilter == b->volumeMinFilter && a->biasKind == b->biasKind && a->biasMode == b->biasMode &&
         a->centreSampling == b->centreSampling && a->reserved10 == b->reserved10 && a->lodBias == b->lodBias &&
         a->offsetX == b->offsetX && a->offsetY == b->offsetY && a->offsetZ == b->offsetZ &&
         a->sampler == b->sampler;
}

bool IsTwin(const IRInst* x, const IRInst* y) {
  if (y == x || y->opInfo->opcode != OpTables::IrFetchTextureMap || HasPWInput(y) || y->block != x->block) {
    return false;
  }
  for (int w = 0; w < 3; ++w) {
    if (y->kindData[w] != x->kindData[w]) return false;
  }
  if (!SameFetchRecord(GetFetchRecord(x), GetFetchRecord(y))) return false;
  const IRInst::Operand& a = x->operands[1];
  const IRInst::Operand& b = y->operands[1];
  constexpr uint32_t kModifiers = kOperandNegate | kOperandAbs;
  return a.parm == b.parm && a.swizzle == b.swizzle && (a.flags & kModifiers) == (b.flags & kModifiers);
}

// x stands before y in their block.
bool Precedes(const IRInst* x, const IRInst* y) {
  for (const DListLink* p = x->next; p != nullptr; p = p->next) {
    if (p == y) return true;
  }
  return false;
}

}  // namespace

bool IsZentSetInst(const IRInst* inst) {
  switch (inst->opInfo->opcode) {
    case OpTables::IrSetEFloat:
    case OpTables::IrSetGTFloat:
    case OpTables::IrSetGEFloat:
    case OpTables::IrSetNEFloat:
    case OpTables::IrSetE:
    case OpTables::IrSetGT:
    case OpTables::IrSetGE:
    case OpTables::IrSetNE:
      return true;
    default:
      return false;
  }
}

void MergeRedundantTexFetches(IRInst* x, CFG* cfg) {
  if (x->opInfo->opcode != OpTables::IrFetchTextureMap || HasPWInput(x)) return;
  IRInst* d = x->GetParm(1);
  if (d == nullptr || d->useList == nullptr) return;
  IRInst* y = nullptr;
  for (uint32_t u = 0; u < d->useList->Count() && y == nullptr; ++u) {
    IRInst* candidate = (*d->useList)[u];
    if (candidate != nullptr && IsTwin(x, candidate)) y = candidate;
  }
  if (y == nullptr) return;
  IRInst* kept = Precedes(x, y) ? x : y;
  IRInst* merged = kept == x ? y : x;
  Compiler* c = cfg->compiler;
  const SwizzleOrMaskInfo writes = merged->operands[0].swizzle;
  SwizzleOrMaskInfo readBack;
  for (int ch = 0; ch < 4; ++ch) {
    const bool written = merged->ChannelIsWritten(ch);
    if (written) kept->operands[0].swizzle.Set(ch, 0);
    readBack.Set(ch, written ? ch : kAnyChannel);
  }
  // Inputs beyond the coordinate (resources) leave their definitions' use
  // lists before the move drops them.
  for (int i = 2; i <= merged->numInputs; ++i) {
    if (merged->GetParm(i) != nullptr) merged->SetParm(i, nullptr, true, c);
  }
  merged->opInfo = c->Lookup(OpTables::IrMovFloat);
  merged->ClearOperand(2);
  merged->SetParm(1, kept, true, c);
  merged->numInputs = 1;
  merged->operands[0].swizzle = writes;
  merged->operands[1].swizzle = readBack;
  merged->operands[1].flags &= ~(kOperandNegate | kOperandAbs);
}

bool Zentho::RewriteInstWithUseVector(IRInst* inst, CFG* cfg) {
  if (!IsAlive(inst)) return false;
  Compiler* c = cfg->compiler;
  if (c->OptFlagIsOn(kFlagReassociate)) {
    Reassociate(inst, cfg);
    MergeEquivalent(inst, cfg);
  }
  MergeRedundantTexFetches(inst, cfg);
  return false;
}

bool Zentho::RewriteInstWithoutUseVector(IRInst* user, int operand, IRInst* inst, CFG* cfg) {
  Compiler* c = cfg->compiler;
  bool changed = RewriteThroughOpcode(user, operand, inst, c, &ZenthoMovePeepholes);
  inst = Refetch(user, operand, inst);
  if (inst == nullptr) return true;

  if (c->OptFlagIsOn(kFlagPushShiftUp) && PushShiftUp(inst, cfg)) changed = true;
  if (c->OptFlagIsOn(kFlagSimilarInstructions) && !c->OptFlagIsOn(kFlagSplitIntoScalar) &&
      CollapseSimilar(inst, cfg)) {
    changed = true;
  }
  if (c->OptFlagIsOn(kFlagMixEncodedConstants)) {
    if (cfg->encodedConstantMixes < c->mixLimit && MixEncodedConstant(user, operand, inst, cfg)) {
      changed = true;
      inst = Refetch(user, operand, inst);
      if (inst == nullptr) return true;
    }
    if (CorrectMixAsPWInput(user, operand, inst, cfg)) {
      changed = true;
      inst = Refetch(user, operand, inst);
      if (inst == nullptr) return true;
    }
  }

  const bool projection = inst->opInfo->opKind == kOpKindProjection;
  const uint32_t type = inst->operands[0].regType;
  const bool userIsPhi = user != nullptr && user->opInfo->opcode == OpTables::IrPhi;
  if (userIsPhi && projection && IsConstCacheType(type)) FixCKReadByPhi(user, operand, inst, cfg);

  // A constant-cache value is read in the block that loads it: a user in
  // another block gets a copy of its own (a phi reads it at its edge).
  if (!projection || !IsConstCacheType(type)) return changed;
  if (user == nullptr) return true;
  if (user->block != inst->block && !userIsPhi && user->block != nullptr) {
    IRInst* copy = inst->Clone(c, false);
    user->block->InsertBefore(*user, *copy);
    user->ReleaseUse(operand, cfg);
    user->SetUse(operand, copy, cfg);
  }
  return true;
}

bool Zentho::SimplifyCmp(IRInst* cmp, CFG*) {
  if (cmp->opInfo->opcode != OpTables::IrCmp1D) return false;
  const IRInst* set = cmp->GetParm(1);
  return set != nullptr && IsZentSetInst(set);
}

void Zentho::OptimizeControlFlow(CFG* cfg) {
  for (DListLink* p = cfg->blocks.head.next; p != nullptr && p->next != nullptr; p = p->next) {
    Block* b = static_cast<Block*>(static_cast<DListNode*>(p));
    if (!b->IsIfHeader()) continue;
    auto* h = static_cast<IfHeader*>(b);
    Block* side = h->thenBlock;
    if (side == nullptr || side->entryInst->next != side->exitInst) continue;
    if (side->NumSuccessors() != 1 || side->GetSuccessor(0) != h->footer) continue;
    bool isContinue = false;
    if (h->IsConditionalBreakOrContinue(isContinue)) continue;
    if (Block* from = cfg->IfInvertCondition(h)) p = from;
  }
}
