// Similar-instruction shaping: an instruction whose partial-write input was
// computed by the same operation on the same inputs, writing other channels,
// takes over those channels, so the two writes become one instruction.
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/use_links.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/peephole/peephole_terms.h"
#include "backend/opt/peephole/similar_instructions.h"
#include "backend/target/hw_limits.h"

namespace {

using rewrite_support::PWInput;

constexpr int kFlagLateSplit = 62;
constexpr uint32_t kModifiers = kOperandNegate | kOperandAbs;
constexpr int kMaxSources = 6;

// In a write mask 1 means the channel is not written, so (1,1,1,0) matches.
bool WOnly(SwizzleOrMaskInfo m) { return m[0] == 1 && m[1] == 1 && m[2] == 1 && m[3] == 0; }

}  // namespace

// All checks and the joined swizzles come before the first change to the instruction, so a false
// answer leaves both writes as they were.
bool MergeSimilarWrites(IRInst*& inst, bool relaxed, CFG* cfg) {
  IRInst* i = inst;
  Compiler* c = cfg->compiler;
  HwLimits* target = c->target;
  const uint32_t op = i->opInfo->opcode;
  if (static_cast<int>(op) >= target->TableSize() || target->GetOpTable() == nullptr) return false;
  const uint32_t row = target->GetOpTable()[op].flags;
  // When a result channel depends on sources of other channels, joining the swizzles would change
  // its value.
  if ((row & kOpRowVector) == 0 || (row & kOpRowCrossChannel) != 0) return false;
  IRInst* p = PWInput(i);
  if (p == nullptr || p->opInfo->opcode != op) return false;

  const SwizzleOrMaskInfo im = i->operands[0].swizzle;
  const SwizzleOrMaskInfo pm = p->operands[0].swizzle;
  // No channel may be written by both: masks (1,0,1,1) and (0,1,1,1) pass and join to (0,0,1,1).
  for (int ch = 0; ch < 4; ++ch) {
    if (im[ch] != 1 && pm[ch] != 1) return false;
  }
  if (i->clamp != p->clamp || i->resultShift != p->resultShift) return false;
  if (!relaxed && c->OptFlagIsOn(kFlagLateSplit) && (WOnly(im) || WOnly(pm))) return false;

  const int n = OperationInputCount(i);
  if (n < 1 || n > kMaxSources || OperationInputCount(p) != n) return false;
  int partner[kMaxSources + 1];
  for (int k = 0; k <= kMaxSources; ++k) partner[k] = k;
  // For a commuting operation, inputs (a,b) here and (b,a) there still match; partner then pairs
  // operand 1 with 2 and 2 with 1.
  if ((row & kOpRowCommutes) != 0 && n >= 2 && i->GetParm(1) == p->GetParm(2) && i->GetParm(2) == p->GetParm(1)) {
    partner[1] = 2;
    partner[2] = 1;
  }
  for (int k = 1; k <= n; ++k) {
    const IRInst::Operand* a = i->GetOperand(k);
    const IRInst::Operand* b = p->GetOperand(partner[k]);
    if (a == nullptr || b == nullptr || a->parm != b->parm) return false;
    // Negate and abs hold for a whole operand, so one merged operand cannot carry two settings.
    if ((a->flags & kModifiers) != (b->flags & kModifiers)) return false;
    const IRInst* d = a->parm;
    if (d != nullptr && d->opInfo->opKind == kOpKindLoadConst &&
        d->operands[0].regType != static_cast<uint32_t>(OpTables::kRegSMI)) {
      SwizzleOrMaskInfo sa = a->swizzle;
      SwizzleOrMaskInfo sb = b->swizzle;
      if (target->IsLegalAluSwizzle(sa) && target->IsLegalAluSwizzle(sb)) {
        SwizzleOrMaskInfo both = a->swizzle;
        for (int ch = 0; ch < 4; ++ch) {
          // Selector 4 reads nothing, so (0,4,4,4) and (4,1,4,4) join to (0,1,4,4), which must
          // itself be legal.
          if (b->swizzle[ch] != 4) both.Set(ch, b->swizzle[ch]);
        }
        if (!target->IsLegalAluSwizzle(both)) return false;
      }
    }
  }

  SwizzleOrMaskInfo mask = im;
  SwizzleOrMaskInfo swizzles[kMaxSources + 1];
  for (int ch = 0; ch < 4; ++ch) {
    if (pm[ch] != 1) mask.Set(ch, pm[ch]);
  }
  // Each channel keeps the selector of the instruction that wrote it. If the other write owns
  // channel 0, (4,2,4,4) here and (3,4,4,4) there give (3,2,4,4).
  for (int k = 1; k <= n; ++k) {
    swizzles[k] = i->GetOperand(k)->swizzle;
    const SwizzleOrMaskInfo from = p->GetOperand(partner[k])->swizzle;
    for (int ch = 0; ch < 4; ++ch) {
      if (pm[ch] != 1) swizzles[k].Set(ch, from[ch]);
    }
    if (!target->IsLegalAluSwizzle(swizzles[k])) return false;
  }

  i->operands[0].swizzle = mask;
  for (int k = 1; k <= n; ++k) i->GetOperand(k)->swizzle = swizzles[k];
  if (IRInst* q = PWInput(p)) {
    const SwizzleOrMaskInfo theirs = p->GetOperand(p->numInputs)->swizzle;
    i->SetPWInput(q, false, c);
    // Only channels the joined mask still leaves unwritten come from the inherited input: mask
    // (0,0,1,1) with (0,1,2,3) gives (4,4,2,3).
    SwizzleOrMaskInfo pw(4, 4, 4, 4);
    for (int ch = 0; ch < 4; ++ch) {
      if (mask[ch] == 1) pw.Set(ch, theirs[ch]);
    }
    i->GetOperand(i->numInputs)->swizzle = pw;
    // The earlier write still reads this input too, so it gains a reader.
    CountOneMoreUse(q, cfg);
  } else {
    // The slot is cleared before the count drops, because numInputs is what locates it.
    i->SetOperand(i->numInputs, static_cast<IRInst*>(nullptr), c);
    --i->numInputs;
    i->flags &= ~kInstPartialWrite;
  }
  return true;
}
