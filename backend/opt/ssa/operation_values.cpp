// The three values of a numbered instruction: what its operation computes in
// each channel (shared with equal operations through the operation table and,
// channel by channel, through the unknown-number table), what its destination
// held before, and what the destination holds afterwards.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_info.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/opt/ssa/value_numbers.h"
#include "backend/opt/ssa/vn_scopes.h"
#include "backend/target/hw_limits.h"

namespace O = OpTables;

namespace {

constexpr uint32_t kOpKindRingExport = 14;
constexpr uint32_t kOpKindMerge = 28;
constexpr uint32_t kOpKindScratchStore = 39;
constexpr uint32_t kOpKindStoreIndexed = 40;
constexpr uint32_t kFeatureScalarOneOutput = 0x10;
constexpr int kOptFlagNoWidenW = 62;

bool IsPhi(const IRInst* i) { return i->opInfo->opcode == O::IrPhi; }
O::Op Opcode(const IRInst* i) { return static_cast<O::Op>(i->opInfo->opcode); }

// A negative operand count becomes 0, so the 1..k loops do not run and the callers that test k ==
// 0 answer "not scalar" instead of judging an operation without operands.
int KeyInputs(const IRInst* inst) {
  int k = OperationInputCount(inst);
  return k < 0 ? 0 : k;
}

// Two ways to be scalar: the operation is a scalar one whose outputs may be permuted, or it is one
// with a scalar output. MakeOperationValue then numbers a single channel for all four, and
// MakeRPrevValue may widen the write mask.
bool RowScalar(const IRInst* inst, Compiler* c) {
  const O::Op op = Opcode(inst);
  return (O::IsScalarOp(op, c) && !O::CannotPermuteOutputs(op, c)) || O::ScalarOut(op, c);
}

// Row bit 1 and not cross-channel: the channels are computed independently.
bool PerChannelRow(const IRInst* inst, Compiler* c) {
  HwLimits* hw = c->target;
  const uint32_t op = inst->opInfo->opcode;
  // With no target or an opcode beyond its table nothing is known about the channels, and the
  // answer false makes SimplifyClamp keep the clamp.
  if (hw == nullptr || static_cast<int>(op) >= hw->TableSize()) return false;
  const uint32_t flags = hw->GetOpTable()[op].flags;
  return (flags & kOpRowVector) != 0 && (flags & kOpRowCrossChannel) == 0;
}

bool IsConditionalMove(const IRInst* i) { return i->IsCMov(); }

// Whether a constant condition selects the select's operand 2. The integer
// forms compare the bits as a signed integer: read as a float, INT_MIN would be
// -0.0 and a positive integer could be a NaN.
bool SelectsSecond(O::Op op, NumberRep cond) {
  switch (op) {
    case O::IrCndEFloat:
      // The float tests follow IEEE rules: -0.0 passes both == 0 and >= 0, while a NaN condition
      // fails all three, so the caller then takes operand 3.
      return cond.f == 0.0f;
    case O::IrCndGEFloat:
      return cond.f >= 0.0f;
    case O::IrCndGTFloat:
      return cond.f > 0.0f;
    case O::IrCndEInt:
      return cond.i == 0;
    case O::IrCndGEInt:
      return cond.i >= 0;
    case O::IrCndGTInt:
      return cond.i > 0;
    default:
      return false;
  }
}

// The channels that get a value of their own without any sharing.
bool TakesFreshValues(IRInst* inst) {
  const uint32_t op = inst->opInfo->opcode;
  const uint32_t kind = inst->opInfo->opKind;
  if (op == O::IrPhi) {
    // A phi at a subroutine's entry brings the values of every call into the
    // body, which is numbered once, on the walk through the first call: what
    // it holds is a value of its own in each channel, never the numbers one
    // caller passes. (With a single caller every source is bound when the
    // phi is made, and its key is never built: read as it stands, the empty
    // key would give all four channels one number, and a read of channel y
    // would be turned into a read of channel x.)
    if (inst->block != nullptr && inst->block->IsSubrEntry()) return true;
    // A phi with an unbound source cannot have its inputs compared, so it must not be merged with
    // any of them. Once all sources are bound, the phi is left to the pairwise comparison in
    // Channel.
    for (int i = 1; i <= inst->numInputs; ++i) {
      if (inst->GetParm(i) == nullptr) return true;
    }
    return false;
  }
  if (op == O::IrCalleeDef || op == O::IrScatter) return true;
  if (kind == kOpKindRingExport || kind == kOpKindMerge) return true;
  if (op == O::IrProjection) {
    const uint32_t src = OperandRegType(inst, 1);
    if (src == O::kRegOLI || src == O::kRegORI) return true;
    switch (inst->operands[0].regType) {
      case O::kRegCBI:
      case O::kRegTBI:
      case O::kRegORI:
      case O::kRegAR:
      case O::kRegSBI:
        return true;
      default:
        break;
    }
  }
  return false;
}

// Entry c of from into entry d of to, every array.
void CopyEntry(ValueResult& to, int d, const ValueResult& from, int c) {
  // to and from may be the same object: MakeOperationValue spreads one channel of operation over
  // its other three this way. A new per-channel array in ValueResult has to be added here too, or
  // the spread channels would miss it.
  to.vn[d] = from.vn[c];
  to.sign[d] = from.sign[c];
  to.bound[d] = from.bound[c];
  to.offsetFlag[d] = from.offsetFlag[c];
  to.offsetConst[d] = from.offsetConst[c];
  to.factorFlag[d] = from.factorFlag[c];
  to.factorConst[d] = from.factorConst[c];
  to.baseValue[d] = from.baseValue[c];
  to.baseChannel[d] = from.baseChannel[c];
  to.baseInst[d] = from.baseInst[c];
}

// One channel of a value with a number and nothing else known.
void SetBareChannel(ValueResult& v, int c, int32_t vn) {
  ValueResult fresh;
  fresh.vn[c] = vn;
  v.CopyChannel(fresh, c);
}

}  // namespace

// Judges by swizzles alone: each operand must read one single channel, though different operands
// may read different ones. Operands .xxxx and .yyyy qualify; .xxyx does not. Wildcard entries are
// ignored, and cross-channel operations or ones without inputs never qualify.
bool IsScalarByBroadcast(IRInst* inst, Compiler* compiler) {
  if (O::CrossChannel(Opcode(inst), compiler)) return false;
  const int k = KeyInputs(inst);
  if (k == 0) return false;
  for (int i = 1; i <= k; ++i) {
    const IRInst::Operand* op = inst->GetOperand(i);
    if (op == nullptr) return false;
    int channel = -1;
    for (int c = 0; c < 4; ++c) {
      const int s = op->swizzle[c];
      if (s == kAnyChannel) continue;
      if (channel >= 0 && s != channel) return false;
      channel = s;
    }
  }
  return true;
}

bool IsScalarOutFetch(IRInst*) { return false; }

// Asks the same question by value numbers, so it also catches operands that read different
// channels holding one value. If operand 1 reads x and y and both have number 17, it still counts
// as scalar. Only the channels that Required reports for the operand are compared.
bool CurrentValue::IsScalarByValue() {
  if (O::CrossChannel(Opcode(inst), compiler)) return false;
  const int k = KeyInputs(inst);
  if (k == 0) return false;
  for (int i = 1; i <= k; ++i) {
    const RequiredChannels req = Required(i);
    bool seen = false;
    int32_t first = 0;
    for (int c = 0; c < 4; ++c) {
      if (req[c] == 0) continue;
      const int32_t v = KeyNumber(i, c);
      if (!seen) {
        if (v == kVnNone) continue;
        seen = true;
        first = v;
      } else if (v != first) {
        return false;
      }
    }
  }
  return true;
}

// Compares two inputs in one channel. A phi's numbers are compared as they stand. For other
// instructions a negative number, which stands for a constant, is replaced by the number of the
// register behind it, so that modifiers do not take part. Two inputs without a number are never
// the same.
bool CurrentValue::PairIsSameValue(int c, int i, int j) {
  auto before = [&](int k) {
    int32_t v = KeyNumber(k, c);
    if (v < 0 && !IsPhi(inst)) {
      // The value the register holds, before the operand's modifiers.
      const IRInst::Operand* op = inst->GetOperand(k);
      ValueData* held = OperandCurrentValue(k);
      // The swizzle is range-checked before it indexes vn, because a wildcard entry names no
      // channel.
      const int s = op != nullptr && c >= 0 && c < 4 ? op->swizzle[c] : kAnyChannel;
      v = held != nullptr && s >= 0 && s < 4 ? held->result.vn[s] : kVnNone;
    }
    return v;
  };
  const int32_t a = before(i);
  return a != kVnNone && a == before(j);
}

// ------------------------------------------------------------ operation

CurrentValue* CurrentValue::FindOrCreateOperation(CFG* cfg) {
  // Returns the equal operation that was found, after taking over its operation numbers, or null
  // when this instruction was numbered itself. Instructions whose destination is not a numbered
  // register are neither looked up nor inserted.
  bool lookup = inst->DefIsVnRegister();
  if (lookup && IsPhi(inst)) {
    for (int i = 1; i <= inst->numInputs; ++i) {
      // With an unbound source the phi's key is incomplete, and a match on it would prove nothing
      // about the source still to come.
      if (inst->GetParm(i) == nullptr) lookup = false;
    }
  }
  if (lookup) {
    if (auto* hit = static_cast<CurrentValue*>(
            ScopedLookup(cfg, cfg->scopeOperationTables, depth, lowestDepth, inst, this))) {
      operation = hit->operation;
      return hit;
    }
  }
  MakeOperationValue();
  if (inst->DefIsVnRegister()) {
    ScopedInsert(cfg, cfg->scopeOperationTables, depth, inst, this);
  }
  return nullptr;
}

namespace {

// Numbers one channel of an operation; the state of one MakeOperationValue.
struct OperationNumbering {
  CurrentValue* cv;
  IRInst* inst;
  Compiler* c;
  bool* clampChanged;
  // Sticky across channels: once the clamp altered the constant of a written channel, later
  // constant channels are flagged as well. If x is altered and y is not, clampChanged[1] still
  // ends up true.
  bool earlierClampChanged = false;
  // True while one numbered channel stands for all four. Channel then no longer compares phi
  // inputs or treats the fog opcode as a copy, and Copy may drop the clamp at once.
  bool scalarPath = false;

  // Callers pass positive numbers only; constants are negative and have their own table. A number
  // without a record means the tables are inconsistent, and compilation fails.
  UnknownNumber* Required(int32_t vn) {
    UnknownNumber* u = c->FindUnknownVN(vn);
    if (u == nullptr) c->FailWithoutRetry(kResultInternal);
    return u;
  }

  // Numbers a channel as a computed value. A known result wins and needs no sign or bound
  // analysis; otherwise those checks run first and the channel takes the number and properties of
  // its unknown-number record.
  void General(int ch) {
    if (KnownNumber* k = cv->knownNumbers[ch]) {
      SetBareChannel(cv->operation, ch, k->vn);
      return;
    }
    cv->CheckIfSigned(ch);
    cv->CheckIfBounded(ch, clampChanged);
    UnknownNumber* u = cv->unknownNumbers[ch];
    if (u == nullptr) c->FailWithoutRetry(kResultInternal);
    cv->operation.vn[ch] = u->vn;
    cv->TransferPropertiesToOperation(ch, u);
  }

  // Channel ch copies the value s that operand j supplies.
  void Copy(int ch, int j, int32_t s) {
    // Negative numbers are constants, so the copy is evaluated here. Shift comes before clamp, and
    // the two steps are kept apart so that changed reports the effect of the clamp alone.
    if (s < 0) {
      KnownNumber* k = c->FindKnownVN(s);
      if (k == nullptr) c->FailWithoutRetry(kResultInternal);
      const NumberRep scaled = ApplyShift(inst, k->value);
      const NumberRep clamped = ApplyClamp(inst, scaled);
      // Comparing bits instead of floats also notices a clamp that turns -0.0 into +0.0.
      const bool changed = inst->clamp && clamped.u != scaled.u;
      SetBareChannel(cv->operation, ch, c->FindOrCreateKnownVN(clamped)->vn);
      if (inst->ChannelIsWritten(ch)) {
        earlierClampChanged = earlierClampChanged || changed;
        clampChanged[ch] = earlierClampChanged;
      }
      // On the scalar path this constant is the result in all channels, so a clamp that left it
      // alone has nothing else to act on and can go.
      if (scalarPath && inst->clamp && !changed) inst->clamp = false;
      return;
    }
    const bool phi = IsPhi(inst);
    const bool plain = phi || (cv->KeyNegate(j, ch) == 0 && cv->KeyAbs(j, ch) == 0);
    // Only an unmodified copy may share its source's number. With a clamp, shift, negate or
    // absolute value the result is a different value and is numbered by General.
    if (!inst->clamp && inst->resultShift == 0 && plain) {
      // s is not negative here, so this turns 0 into kVnNone, and no record is looked up for it.
      const int32_t v = s < 1 ? kVnNone : s;
      SetBareChannel(cv->operation, ch, v);
      if (v > 0) cv->TransferPropertiesToOperation(ch, Required(v));
      return;
    }
    General(ch);
  }

  void Channel(int ch) {
    const O::Op op = Opcode(inst);
    if (op == O::IrPhi && !scalarPath) {
      bool agree = true;
      // Comparing neighbours is enough: with three inputs, 1 = 2 and 2 = 3 make all of them equal,
      // and the phi takes the number of input 1. One mismatch gives the channel a number of the
      // phi's own.
      for (int i = 1; i < inst->numInputs && agree; ++i) agree = cv->PairIsSameValue(ch, i, i + 1);
      if (agree && inst->numInputs >= 1) {
        const int32_t v = cv->KeyNumber(1, ch);
        SetBareChannel(cv->operation, ch, v);
        if (v > 0) cv->TransferPropertiesToOperation(ch, Required(v));
      } else {
        UnknownNumber* u = c->FindOrCreateUnknownVN(ch, cv);
        cv->unknownNumbers[ch] = u;
        SetBareChannel(cv->operation, ch, u->vn);
        cv->TransferPropertiesToOperation(ch, u);
      }
      return;
    }
    const uint32_t kind = inst->opInfo->opKind;
    if (kind == kOpKindMove || (op == O::IrPsColorFog && !scalarPath)) {
      Copy(ch, 1, cv->KeyNumber(1, ch));
      return;
    }
    if (IsConditionalMove(inst)) {
      const int32_t cond = cv->KeyNumber(1, ch);
      // The condition is examined per channel, so one select can become a plain copy in x, where
      // its condition is constant, and stay a computed value in y.
      if (cond < 0) {
        if (KnownNumber* k = c->FindKnownVN(cond)) {
          const int j = SelectsSecond(op, k->value) ? 2 : 3;
          Copy(ch, j, cv->KeyNumber(j, ch));
          return;
        }
      }
    }
    General(ch);
  }
};

}  // namespace

// Numbers the operation by the first case that fits: fresh values, mix, undefined, constant load,
// scalar, and last channel by channel. The first two return early and skip the clamp, sign and
// bound steps at the end.
void CurrentValue::MakeOperationValue() {
  FindProperties();
  // The clamp counts as having an effect until a path proves otherwise, so a path that never
  // touches these flags keeps it.
  bool clampChanged[4] = {true, true, true, true};
  const uint32_t kind = inst->opInfo->opKind;

  if (TakesFreshValues(inst)) {
    for (int c = 0; c < 4; ++c) {
      const int32_t vn = compiler->GetNextVN();
      UnknownNumber* u = compiler->FindOrCreateUnknownVN(vn);
      // The new record points back to this value and channel, which makes this instruction the
      // source of the number.
      u->source = this;
      u->sourceChannel = c;
      unknownNumbers[c] = u;
      SetBareChannel(operation, c, vn);
    }
    return;
  }

  // A mix computes nothing: each written channel takes the number from the first operand whose
  // swizzle there is not a wildcard. If operand 1 supplies only x and y, channel z passes over it
  // and takes its number from operand 2. A written channel that no operand supplies gets kVnNone.
  if (kind == kOpKindMix) {
    const int k = KeyInputs(inst);
    for (int c = 0; c < 4; ++c) {
      int32_t v = kVnUnwritten;
      if (inst->ChannelIsWritten(c)) {
        v = kVnNone;
        for (int i = 1; i <= k; ++i) {
          const IRInst::Operand* o = inst->GetOperand(i);
          if (o != nullptr && o->swizzle[c] != kAnyChannel) {
            v = KeyNumber(i, c);
            break;
          }
        }
      }
      SetBareChannel(operation, c, v);
    }
    return;
  }

  OperationNumbering n{this, inst, compiler, clampChanged};
  if (kind == kOpKindUndefined) {
    for (int c = 0; c < 4; ++c) SetBareChannel(operation, c, kVnPrevious);
  } else if (kind == kOpKindLoadConst && (inst->operands[0].regType == O::kRegC ||
                                          inst->operands[0].regType == O::kRegK ||
                                          inst->operands[0].regType == O::kRegENC)) {
    const uint32_t defined = DefinedChannels(inst);
    for (int c = 0; c < 4; ++c) {
      if ((defined & (1u << c)) != 0) {
        NumberRep bits;
        bits.u = GetKonst(inst, c).value;
        KnownNumber* k = compiler->FindOrCreateKnownVN(bits);
        // A constant that already has a direct source keeps it. Only a record without a source, or
        // one derived from another value, is redirected to this register.
        if (k->sourceKind == 0 || k->derivation != 0) {
          // The literal now stands in a machine constant register.
          k->sourceKind = 2;
          k->sourceReg = inst->operands[0].reg;
          k->sourceChannel = static_cast<uint32_t>(c);
          k->originValue = k->value.u;
          k->derivation = 0;
          k->shiftCode = 0;
          // Called after the source fields are filled in, because the target is handed the record
          // itself.
          if (compiler->target != nullptr) compiler->target->PreloadGeneratedNumbers(k, compiler);
        }
        SetBareChannel(operation, c, k->vn);
      } else {
        // A channel the load does not define has no literal, so it gets an unknown number tied to
        // this instruction.
        UnknownNumber* u = compiler->FindOrCreateUnknownVN(c, this);
        unknownNumbers[c] = u;
        SetBareChannel(operation, c, u->vn);
      }
    }
  } else if (RowScalar(inst, compiler) || IsScalarByBroadcast(inst, compiler) || IsScalarByValue()) {
    // The representative must be a written channel, since Copy records clamp changes only for
    // those. If the mask writes z alone, z is numbered and its entry copied to x, y and w. With
    // nothing written, x is used.
    int first = 0;
    while (first < 4 && !inst->ChannelIsWritten(first)) ++first;
    if (first == 4) first = 0;
    n.scalarPath = true;
    // Moves and selects go through Channel because they may turn out to be copies of an operand.
    if (kind == kOpKindMove || inst->IsCMov()) {
      n.Channel(first);
    } else {
      n.General(first);
    }
    // One value, with its properties and records, in all four channels.
    for (int c = 0; c < 4; ++c) {
      if (c == first) continue;
      CopyEntry(operation, c, operation, first);
      unknownNumbers[c] = unknownNumbers[first];
      knownNumbers[c] = knownNumbers[first];
      clampChanged[c] = clampChanged[first];
    }
  } else {
    for (int c = 0; c < 4; ++c) n.Channel(c);
  }

  // Has to wait until all channels are numbered, as one altered channel is enough to keep the
  // clamp.
  SimplifyClamp(clampChanged);
  AssignNumberSignToOperation();
  AssignBoundedToOperation();
}

void CurrentValue::SimplifyClamp(bool* clampChanged) {
  if (!inst->clamp || !PerChannelRow(inst, compiler)) return;
  for (int c = 0; c < 4; ++c) {
    // In a destination mask 0 means written and 1 means kept, so the flags of unwritten channels
    // do not count. With only x written, clampChanged of {false, true, true, true} still removes
    // the clamp.
    if (inst->operands[0].swizzle[c] == 0 && clampChanged[c]) return;
  }
  inst->clamp = false;
}

// ------------------------------------------------------------- previous

void CurrentValue::MakeRPrevValue() {
  // Without a partial write there is no input carrying the old contents, and all four channels get
  // the kVnPrevious marker.
  if ((inst->flags & kInstPartialWrite) == 0) {
    for (int c = 0; c < 4; ++c) previous.vn[c] = kVnPrevious;
    return;
  }
  // The partial-write input is the last one. If it has no current value, previous is left as it
  // was.
  const int n = inst->numInputs;
  ValueData* p = n >= 1 ? OperandCurrentValue(n) : nullptr;
  if (p == nullptr) return;
  CFG* cfg = compiler->currentCfg;
  const O::Op op = Opcode(inst);
  // Widening relies on a scalar row producing the same value in any channel it writes. Moves are
  // left out, and so are scalar operations on targets with kFeatureScalarOneOutput.
  bool widen = RowScalar(inst, compiler) && inst->opInfo->opKind != kOpKindMove;
  if (widen && O::IsScalarOp(op, compiler) && compiler->target != nullptr &&
      (compiler->target->featureBits & kFeatureScalarOneOutput) != 0) {
    widen = false;
  }
  // A reference, so Set below changes the instruction's own mask. If the operation has number 17
  // in all channels and the old y is 17 too, a mask that writes x alone grows to x and y.
  SwizzleOrMaskInfo& mask = inst->operands[0].swizzle;
  for (int c = 0; c < 4; ++c) {
    // Writing a channel that already holds the operation's value changes
    // nothing.
    if (widen && mask[c] == 1 && operation.vn[c] != kVnNone && operation.vn[c] == p->result.vn[c] &&
        !(c == 3 && compiler->OptFlagIsOn(kOptFlagNoWidenW))) {
      mask.Set(c, 0);
      if (cfg != nullptr) ++cfg->foldCount;
    }
    previous.CopyChannel(p->result, c);
  }
  // As long as one channel is kept, the old value is still needed and the input stays. An output
  // projection keeps it in any case.
  for (int c = 0; c < 4; ++c) {
    if (mask[c] == 1) return;
  }
  if (IsOutputProjection()) return;
  // Every channel is written: the previous value is not read any more.
  inst->ClearOperand(n);
  inst->numInputs = n - 1;
  inst->flags &= ~kInstPartialWrite;
  // definitions runs parallel to the operands, so the entry of the removed input is cleared with
  // it.
  if (static_cast<uint32_t>(n) < operandArrayEntries) definitions[n] = nullptr;
  if (cfg != nullptr) ++cfg->foldCount;
}

// --------------------------------------------------------------- result

void CurrentValue::MakeResultValue() {
  // Run this after the operation and previous values are made: MakeRPrevValue may widen the mask
  // and clear the partial-write flag, and both are read here. Written channels take the operation,
  // kept ones the previous value, and kept ones without a partial write become kVnUnwritten.
  const uint32_t kind = inst->opInfo->opKind;
  const uint32_t op = inst->opInfo->opcode;
  // For these instructions the mask is not consulted and the operation's numbers are the result in
  // all four channels.
  if (kind == kOpKindScratchStore || kind == kOpKindStoreIndexed ||
      (op == O::IrProjection && inst->operands[0].regType == O::kRegAR) || op == O::IrSetCFIndex) {
    result = operation;
  } else {
    const bool pw = (inst->flags & kInstPartialWrite) != 0;
    for (int c = 0; c < 4; ++c) {
      if (inst->operands[0].swizzle[c] != 1) {
        result.CopyChannel(operation, c);
      } else if (pw) {
        result.CopyChannel(previous, c);
      } else {
        SetBareChannel(result, c, kVnUnwritten);
      }
    }
  }
  inst->SetValueData(0, this);
}

void CurrentValue::MakeResultValueForSubroutineInsts() {
  // The four channels get unrelated new numbers, so nothing after the instruction can be matched
  // with a value from before it.
  for (int c = 0; c < 4; ++c) {
    const int32_t vn = compiler->GetNextVN();
    UnknownNumber* u = compiler->FindOrCreateUnknownVN(vn);
    u->source = this;
    u->sourceChannel = c;
    result.vn[c] = vn;
  }
}

void CurrentValue::MakeResultValueForIRExport() {
  // An export has no operation of its own here: written channels show the number of input 1, kept
  // ones the previous value. A mask entry other than 0 or 1 leaves the result's number untouched.
  for (int c = 0; c < 4; ++c) {
    const int m = inst->operands[0].swizzle[c];
    if (m == 0) {
      result.vn[c] = KeyNumber(1, c);
    } else if (m == 1) {
      result.vn[c] = previous.vn[c];
    }
  }
}
