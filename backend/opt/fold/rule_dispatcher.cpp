// The rule dispatcher of value numbering: constant folding, then the opcode's
// own simplification, then the generic rules chosen by opcode, first over all
// written channels and then channel by channel, and last the recording of the
// channels' known numbers.
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/op_tables.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/opt/ssa/vn_fold_hooks.h"

namespace {

namespace O = OpTables;

// How a firing all-channel rule ends the call.
enum class Fire : uint8_t { kStop, kAgain, kIgnored };

struct AllRule {
  bool (*apply)(CurrentValue*);
  Fire effect;
  int flag;  // option flag that must be on, 0 none
};
struct ChannelRule {
  bool (*apply)(CurrentValue*, int);
  int flag;
};

// The rule lists of one opcode: the all-channel rules in order, then the
// per-channel rules in order; null-terminated.
struct RuleSet {
  AllRule all[6];
  ChannelRule perChannel[4];
};

constexpr AllRule kEnd = {nullptr, Fire::kStop, 0};
constexpr ChannelRule kEndS = {nullptr, 0};

bool Negates(CurrentValue* v) { return v->SimplifyNegatesFromProducts(); }

constexpr RuleSet kMulFloat = {
    {{Negates, Fire::kIgnored, 0},
     {[](CurrentValue* v) { return v->MulZeroToMov(); }, Fire::kStop, 0},
     {[](CurrentValue* v) { return v->MulIdentityToMov(); }, Fire::kStop, 0},
     {[](CurrentValue* v) { return v->MulNToMovWithShift(); }, Fire::kStop, 16},
     kEnd},
    {{[](CurrentValue* v, int c) { return v->MulZeroToMovS(c); }, 0},
     {[](CurrentValue* v, int c) { return v->MulIdentityToMovS(c); }, 0},
     {[](CurrentValue* v, int c) { return v->MulNToMovWithShiftS(c); }, 16},
     kEndS}};

// IEEE multiplication keeps a zero factor's NaN and infinity results, so the
// zero rules do not apply.
constexpr RuleSet kMulIEEE = {
    {{Negates, Fire::kIgnored, 0},
     {[](CurrentValue* v) { return v->MulIdentityToMov(); }, Fire::kStop, 0},
     {[](CurrentValue* v) { return v->MulNToMovWithShift(); }, Fire::kStop, 16},
     kEnd},
    {{[](CurrentValue* v, int c) { return v->MulIdentityToMovS(c); }, 0},
     {[](CurrentValue* v, int c) { return v->MulNToMovWithShiftS(c); }, 16},
     kEndS}};

constexpr RuleSet kMulAddFloat = {
    {{Negates, Fire::kIgnored, 0},
     {[](CurrentValue* v) { return v->MadZeroToMov(); }, Fire::kStop, 0},
     {[](CurrentValue* v) { return v->MadIdentityToMul(); }, Fire::kAgain, 0},
     {[](CurrentValue* v) { return v->MadIdentityToAdd(); }, Fire::kAgain, 0},
     {[](CurrentValue* v) { return v->MadToAdd(); }, Fire::kAgain, 0},
     kEnd},
    {{[](CurrentValue* v, int c) { return v->MadZeroToMovS(c); }, 0},
     {[](CurrentValue* v, int c) { return v->MadIdentityToMulS(c); }, 0},
     {[](CurrentValue* v, int c) { return v->MadIdentityToAddS(c); }, 0},
     kEndS}};

constexpr RuleSet kMulAddIEEE = {
    {{Negates, Fire::kIgnored, 0},
     {[](CurrentValue* v) { return v->MadIdentityToAdd(); }, Fire::kAgain, 0},
     {[](CurrentValue* v) { return v->MadToAdd(); }, Fire::kAgain, 0},
     kEnd},
    {{[](CurrentValue* v, int c) { return v->MadIdentityToAddS(c); }, 0}, kEndS}};

constexpr RuleSet kMaxFloat = {
    {{[](CurrentValue* v) { return v->MaxToMov(); }, Fire::kStop, 0},
     {[](CurrentValue* v) { return v->MinMaxXXToMov(); }, Fire::kStop, 0},
     {[](CurrentValue* v) { return v->MaxMinXmXToMov(true); }, Fire::kStop, 0},
     kEnd},
    {{[](CurrentValue* v, int c) { return v->MinMaxXXToMovS(c); }, 0},
     {[](CurrentValue* v, int c) { return v->MaxXmXToMovS(c); }, 0},
     kEndS}};

constexpr RuleSet kMinFloat = {
    {{[](CurrentValue* v) { return v->MinToMov(); }, Fire::kStop, 0},
     {[](CurrentValue* v) { return v->MinMaxXXToMov(); }, Fire::kStop, 0},
     {[](CurrentValue* v) { return v->MaxMinXmXToMov(false); }, Fire::kStop, 0},
     kEnd},
    {{[](CurrentValue* v, int c) { return v->MinMaxXXToMovS(c); }, 0},
     {[](CurrentValue* v, int c) { return v->MinXmXToMovS(c); }, 0},
     kEndS}};

constexpr RuleSet kDot3 = {
    {{Negates, Fire::kIgnored, 0},
     {[](CurrentValue* v) { return v->Dp3ToMov(); }, Fire::kStop, 0},
     {[](CurrentValue* v) { return v->DpToDpShift(); }, Fire::kAgain, 0},
     kEnd},
    {kEndS}};

constexpr RuleSet kDot4 = {
    {{Negates, Fire::kIgnored, 0},
     {[](CurrentValue* v) { return v->Dp4ToMov(); }, Fire::kStop, 0},
     {[](CurrentValue* v) { return v->DpToDpShift(); }, Fire::kAgain, 0},
     {[](CurrentValue* v) { return v->Dp4ToDp3(); }, Fire::kAgain, 0},
     kEnd},
    {kEndS}};

constexpr RuleSet kCnd = {
    {{[](CurrentValue* v) { return v->CndToMov(-1); }, Fire::kStop, 0},
     {[](CurrentValue* v) { return v->CndXXToMov(); }, Fire::kStop, 0},
     {[](CurrentValue* v) { return v->CndXXXToMovWithAbs(); }, Fire::kStop, 0},
     kEnd},
    {{[](CurrentValue* v, int c) { return v->CndToMov(c); }, 0},
     {[](CurrentValue* v, int c) { return v->CndXXToMovS(c); }, 0},
     kEndS}};

constexpr RuleSet kCmp2 = {
    {{[](CurrentValue* v) { return v->Cmp2Eval(); }, Fire::kStop, 0},
     {[](CurrentValue* v) { return v->Cmp2XX(); }, Fire::kStop, 0},
     {[](CurrentValue* v) { return v->Cmp2ChangeRelOp(); }, Fire::kIgnored, 0},
     kEnd},
    {kEndS}};

constexpr RuleSet kCmp1D = {
    {{[](CurrentValue* v) { return v->Cmp1DEval(); }, Fire::kStop, 0},
     {[](CurrentValue* v) { return v->Cmp1DPropInferredVal(); }, Fire::kIgnored, 12},
     kEnd},
    {kEndS}};

const RuleSet* RulesFor(uint32_t op, Compiler* c) {
  switch (op) {
    case O::IrMulFloat: return &kMulFloat;
    case O::IrMulIEEE: return c->DoIEEEFloatMath() ? &kMulIEEE : &kMulFloat;
    case O::IrMulAddFloat: return &kMulAddFloat;
    case O::IrMulAddIEEE: return c->DoIEEEFloatMath() ? &kMulAddIEEE : &kMulAddFloat;
    case O::IrMaxFloat: return &kMaxFloat;
    case O::IrMinFloat: return &kMinFloat;
    case O::IrDot3: return &kDot3;
    case O::IrDot4: return &kDot4;
    case O::IrCndEFloat:
    case O::IrCndGEFloat:
    case O::IrCndGTFloat:
    case O::IrCndEInt:
    case O::IrCndGTInt:
    case O::IrCndGEInt: return &kCnd;
    case O::IrCmp2: return &kCmp2;
    case O::IrCmp1D: return &kCmp1D;
    default: return nullptr;
  }
}

bool FoldsAllowed(Compiler* c) {
  CFG* cfg = c->currentCfg;
  const int64_t count = cfg != nullptr ? int64_t{cfg->foldCount} : 0;
  return count < int64_t{c->foldLimit};
}

bool WritesNoChannel(const IRInst* inst) {
  for (int c = 0; c < 4; ++c) {
    if (inst->operands[0].swizzle[c] != 1) return false;
  }
  return true;
}

}  // namespace

bool CurrentValue::Transform() {
  // A test may stand in for the whole dispatcher.
  if (ActiveVnFoldHooks().transform != nullptr) return ActiveVnFoldHooks().transform(this);
  if (inst->numOutputs == 1 && WritesNoChannel(inst)) return false;

  NumberRep numbers[4];
  for (NumberRep& n : numbers) n.u = kNoNumber;
  if (Compute(numbers)) return false;

  const uint32_t op = inst->opInfo->opcode;
  OpcodeInfo* info = compiler->Lookup(static_cast<O::Op>(op));
  if (info == nullptr) info = inst->opInfo;
  const int code = info->Simplify(this, numbers, compiler);
  if (code < 3) return code == 1;

  if (const RuleSet* rules = RulesFor(op, compiler); rules != nullptr) {
    for (const AllRule& r : rules->all) {
      if (r.apply == nullptr) break;
      if (r.flag != 0 && !compiler->OptFlagIsOn(r.flag)) continue;
      if (!r.apply(this)) continue;
      if (r.effect == Fire::kStop) return false;
      if (r.effect == Fire::kAgain) return true;
    }
    if (rules->perChannel[0].apply != nullptr) {
      for (int c = 0; c < 4; ++c) {
        // A rule may have split a channel out: read the mask again.
        if (inst->operands[0].swizzle[c] != 0) continue;
        if (!FoldsAllowed(compiler)) break;
        if (numbers[c].u != kNoNumber) continue;
        for (const ChannelRule& r : rules->perChannel) {
          if (r.apply == nullptr) break;
          if (r.flag != 0 && !compiler->OptFlagIsOn(r.flag)) continue;
          if (r.apply(this, c)) break;
        }
      }
    }
  }

  for (int c = 0; c < 4; ++c) {
    if (!FoldsAllowed(compiler)) break;
    if (numbers[c].u != kNoNumber) knownNumbers[c] = compiler->FindOrCreateKnownVN(numbers[c]);
  }
  return false;
}
