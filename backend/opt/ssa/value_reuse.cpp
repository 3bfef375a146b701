// Scoped lookups in the per-depth tables and the conversions of an
// instruction into a copy of an earlier value: of a result that holds the
// wanted values in other channels, of an earlier equal operation, or of an
// earlier result equal in the channels this instruction writes.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_info.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/opt/ssa/value_numbers.h"
#include "backend/opt/ssa/vn_scopes.h"

namespace {

constexpr int kOptFlagShuffledCopies = 10;
constexpr int kOptFlagFolding = 11;
constexpr uint32_t kNoSwizzle = 0x04040404u;

bool IsLive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }

bool BelowFoldLimit(const CFG* cfg, const Compiler* c) {
  return c->foldLimit > 0 && cfg->foldCount < static_cast<uint32_t>(c->foldLimit);
}

// The instruction a shuffled or result copy reads. A found instruction that
// was removed stands for the current value of its register, but only when
// that value still holds the wanted numbers in every channel the copy
// writes: the register may have been written again since.
IRInst* CopySource(CurrentValue* wanted, CurrentValue* found, SwizzleOrMaskInfo swizzle) {
  if (IsLive(found->inst)) return found->inst;
  VRegInfo* r = found->inst->operands[0].reg;
  if (r == nullptr || r->nameStack == nullptr || r->nameStack->Count() == 0) return nullptr;
  CurrentValue* now = (*r->nameStack)[r->nameStack->Count() - 1];
  if (now == nullptr || now->inst == nullptr || !IsLive(now->inst)) return nullptr;
  for (int c = 0; c < 4; ++c) {
    if (!wanted->inst->ChannelIsWritten(c)) continue;
    const int s = swizzle[c];
    if (s < 0 || s > 3 || now->result.vn[s] != wanted->result.vn[c]) return nullptr;
  }
  return now->inst;
}

}  // namespace

CurrentValue* CurrentValue::LookupResult(CFG* cfg) {
  return static_cast<CurrentValue*>(ScopedLookup(cfg, cfg->scopeResultTables, depth, lowestDepth, inst, this));
}

CurrentValue* CurrentValue::LookupShuffle(CFG* cfg) {
  return static_cast<CurrentValue*>(ScopedLookup(cfg, cfg->scopeShuffleTables, depth, lowestDepth, inst, this));
}

ValueData* ValueData::LookupInfer(int depth, int lowestDepth, CFG* cfg) {
  return static_cast<ValueData*>(ScopedLookup(cfg, cfg->scopeInferTables, depth, lowestDepth, inst, this));
}

SwizzleOrMaskInfo ShuffledSwizzle(CurrentValue* wanted, CurrentValue* found) {
  SwizzleOrMaskInfo s(kNoSwizzle);
  for (int c = 0; c < 4; ++c) {
    if (!wanted->inst->ChannelIsWritten(c)) continue;
    int d = 0;
    while (d < 4 && found->result.vn[d] != wanted->result.vn[c]) ++d;
    if (d == 4) return SwizzleOrMaskInfo(kNoSwizzle);
    s.Set(c, d);
  }
  return s;
}

bool CurrentValue::ConvertResultToShuffledCopy(CurrentValue* found) {
  CFG* cfg = compiler->currentCfg;
  if (cfg == nullptr || !compiler->OptFlagIsOn(kOptFlagShuffledCopies) || !BelowFoldLimit(cfg, compiler)) return false;
  const SwizzleOrMaskInfo swizzle = ShuffledSwizzle(this, found);
  if (swizzle.Value() == kNoSwizzle) return false;
  IRInst* source = CopySource(this, found, swizzle);
  if (source == nullptr || ConvertToMov(source, swizzle, false) == nullptr) return false;
  ++cfg->foldCount;
  ++cfg->shuffledCopyCount;
  return true;
}

bool CurrentValue::ConvertOperationToCopy(CurrentValue* earlier) {
  CFG* cfg = compiler->currentCfg;
  if (cfg == nullptr || !compiler->OptFlagIsOn(kOptFlagFolding) || !BelowFoldLimit(cfg, compiler)) return false;
  if (earlier == nullptr || !IsLive(earlier->inst)) return false;
  for (int c = 0; c < 4; ++c) {
    if (inst->operands[0].swizzle[c] == 0 && earlier->inst->operands[0].swizzle[c] == 1) return false;
  }
  if (ConvertToMov(earlier->inst, SwizzleOrMaskInfo(kIdentitySwizzle), false) == nullptr) return false;
  ++cfg->foldCount;
  ++cfg->operationCopyCount;
  return true;
}

bool CurrentValue::FindAndConvertResultToCopy() {
  CFG* cfg = compiler->currentCfg;
  if (cfg == nullptr || !compiler->OptFlagIsOn(kOptFlagFolding) || !BelowFoldLimit(cfg, compiler)) return false;
  // This record with "don't care" in the channels it leaves alone.
  CurrentValue* probe = Clone();
  for (int c = 0; c < 4; ++c) {
    if (inst->operands[0].swizzle[c] == 1) probe->result.vn[c] = kVnDontCare;
  }
  probe->depth = depth;
  probe->lowestDepth = lowestDepth;
  CurrentValue* hit = probe->LookupResult(cfg);
  if (hit == nullptr) return false;
  IRInst* source = CopySource(this, hit, SwizzleOrMaskInfo(kIdentitySwizzle));
  if (source == nullptr || ConvertToMov(source, SwizzleOrMaskInfo(kIdentitySwizzle), false) == nullptr) return false;
  ++cfg->foldCount;
  ++cfg->resultCopyCount;
  return true;
}
