// Export merging. An export E reads a value D; another export Y to the same
// output register that reads D, or an older member of D's partial-write chain
// in channels no newer member rewrote, is folded into E: E then writes Y's
// channels too, reading them through Y's selectors, and Y goes away.
//
// Y is taken only when the merged export computes exactly what the two did:
// the same opcode and output modifiers, the same source modifiers, one block
// (a conditional write must stay conditional), and no channel both write from
// different selectors.
#include "backend/opt/peephole/export_merge.h"

#include "backend/ir/arena_containers.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/peephole/peephole_terms.h"

namespace {

using rewrite_support::HasPWInput;
using rewrite_support::IsPhi;
using rewrite_support::PWInput;

constexpr int kFlagMergeExports = 63;
// Values examined along the partial-write chain of E's source.
constexpr int kChainSteps = 4;
constexpr uint32_t kModifiers = kOperandNegate | kOperandAbs;

bool IsAlive(const IRInst* i) { return i != nullptr && (i->flags & kInstAlive) != 0; }
bool IsExport(const IRInst* i) { return (i->flags & kInstOutputSlot) != 0; }
bool Writes(SwizzleOrMaskInfo mask, int c) { return mask[c] != 1; }

unsigned WrittenChannels(const IRInst* i) {
  unsigned m = 0;
  for (int c = 0; c < 4; ++c) m |= Writes(i->operands[0].swizzle, c) ? 1u << c : 0u;
  return m;
}

// The channels of its operand-1 value that y reads into the channels it writes.
unsigned ReadChannels(const IRInst* y) {
  unsigned m = 0;
  const SwizzleOrMaskInfo s = y->GetOperand(1)->swizzle;
  for (int c = 0; c < 4; ++c) {
    if (Writes(y->operands[0].swizzle, c) && s[c] < 4) m |= 1u << s[c];
  }
  return m;
}

uint32_t SourceModifiers(const IRInst* i, int k) { return IsPhi(i) ? 0 : i->GetOperand(k)->flags & kModifiers; }

// Derivatives, literal and interpolant loads, loads, fetches, memory
// initialisations and undefined values end the search.
bool EndsSearch(const IRInst* x) {
  switch (x->opInfo->opKind) {
    case 20:
    case 31:
    case 32:
    case 33:
    case 34:
    case 36:
    case 37:
    case 45:
      return true;
    default:
      return false;
  }
}

// An export of one operation input, which the merge can widen.
bool IsPlainExport(const IRInst* i) {
  return IsExport(i) && OperationInputCount(i) == 1 && !HasPWInput(i) && i->GetParm(1) != nullptr;
}

bool Qualifies(const IRInst* e, CFG* cfg) {
  if (!IsAlive(e) || !IsPlainExport(e) || !cfg->compiler->OptFlagIsOn(kFlagMergeExports)) return false;
  const unsigned written = WrittenChannels(e);
  // w goes alone or not at all.
  return (written & 8u) == 0 || written == 8u;
}

// y can be folded into e while y reads x, older than e's source by chain
// members that write the channels `rewritten`.
bool Mergeable(const IRInst* e, const IRInst* y, const IRInst* x, unsigned rewritten) {
  if (y == e || !IsAlive(y) || !IsPlainExport(y) || y->GetParm(1) != x) return false;
  if (y->operands[0].regType != e->operands[0].regType || y->operands[0].regNum != e->operands[0].regNum) return false;
  if (y->opInfo != e->opInfo || y->block != e->block || !SameOutputMods(e, y)) return false;
  if (SourceModifiers(e, 1) != SourceModifiers(y, 1)) return false;
  if ((ReadChannels(y) & rewritten) != 0) return false;
  const SwizzleOrMaskInfo es = e->GetOperand(1)->swizzle;
  const SwizzleOrMaskInfo ys = y->GetOperand(1)->swizzle;
  for (int c = 0; c < 4; ++c) {
    if (Writes(e->operands[0].swizzle, c) && Writes(y->operands[0].swizzle, c) && es[c] != ys[c]) return false;
  }
  return true;
}

// E takes Y's channels channel by channel (a forced mask code of either
// survives as it stands), then Y is removed.
void Merge(IRInst* e, IRInst* y, Compiler* c) {
  SwizzleOrMaskInfo& mask = e->operands[0].swizzle;
  SwizzleOrMaskInfo& sel = e->GetOperand(1)->swizzle;
  const SwizzleOrMaskInfo ymask = y->operands[0].swizzle;
  const SwizzleOrMaskInfo ysel = y->GetOperand(1)->swizzle;
  for (int ch = 0; ch < 4; ++ch) {
    if (Writes(mask, ch) || !Writes(ymask, ch)) continue;
    mask.Set(ch, ymask[ch]);
    sel.Set(ch, ysel[ch]);
  }
  y->Kill(true, c);
}

// The search shared by both forms; find answers the Y to merge for one
// examined value.
template <typename Find>
void Search(IRInst* e, CFG* cfg, Find find, bool releaseUse) {
  if (!Qualifies(e, cfg)) return;
  IRInst* x = e->GetParm(1);
  unsigned rewritten = 0;
  for (int step = 0; step < kChainSteps && x != nullptr; ++step) {
    if (EndsSearch(x)) return;
    if (IRInst* y = find(x, rewritten)) {
      Merge(e, y, cfg->compiler);
      if (releaseUse) --x->useCount;
      return;
    }
    rewritten |= WrittenChannels(x);
    x = PWInput(x);
  }
}

}  // namespace

bool SameOutputMods(const IRInst* a, const IRInst* b) { return a->clamp == b->clamp && a->resultShift == b->resultShift; }

bool SameSrcMods(const IRInst* a, const IRInst* b, int i) {
  return SourceModifiers(a, i) == SourceModifiers(b, i) && a->GetOperand(i)->swizzle == b->GetOperand(i)->swizzle;
}

bool ValidateReferences(const IRInst* x, const CFG* cfg, bool useListsKept) {
  if (!useListsKept) return true;
  const int64_t n = x->useCount - cfg->useCountBase;
  const int64_t listed = x->useList != nullptr ? static_cast<int64_t>(x->useList->Count()) : 0;
  return (n > 0 ? n : 0) == listed;
}

void MergeExportInstruction(IRInst* e, CFG* cfg) {
  Search(
      e, cfg,
      [&](IRInst* x, unsigned rewritten) -> IRInst* {
        for (uint32_t k = 0; x->useList != nullptr && k < x->useList->Count(); ++k) {
          IRInst* y = (*x->useList)[k];
          if (Mergeable(e, y, x, rewritten)) return y;
        }
        return nullptr;
      },
      false);
}

void MergeExportInstructionWithoutUseVectors(IRInst* e, CFG* cfg) {
  Search(
      e, cfg,
      [&](IRInst* x, unsigned rewritten) -> IRInst* {
        for (uint32_t k = 0; cfg->rootSet != nullptr && k < cfg->rootSet->Count(); ++k) {
          IRInst* y = (*cfg->rootSet)[k];
          if (Mergeable(e, y, x, rewritten)) return y;
        }
        return nullptr;
      },
      true);
}
