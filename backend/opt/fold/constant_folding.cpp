// Constant folding of one instruction under value numbering: the channels
// whose operands are all known numbers are evaluated through the opcode's
// evaluation operations, the instruction's result shift and clamp are applied,
// and an instruction whose written channels are all known becomes a move of a
// constant.
#include <cmath>
#include <cstring>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opcodes/op_tables.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/fold/fold.h"
#include "backend/opt/ssa/current_value.h"

namespace O = OpTables;

// Opcodes listed here bypass the generic evaluators in Compute. Of these only IrLit has a folding
// path, so for the others Compute records no value.
bool IsSpecialOp(uint32_t opcode) {
  return opcode == O::IrDst || opcode == O::IrLit || opcode == O::IrBrennExpp || opcode == O::IrDxLogp;
}
bool IsSpecialStore(uint32_t opcode) { return opcode == O::IrExportRing; }

namespace {

// Gathered operand values of one evaluation (index 0 unused); an opcode with
// more operation inputs is not evaluated.
constexpr int kMaxEvalInputs = 16;

// Indexed by resultShift + 3, so a shift of -3 selects 0.125, 0 selects 1 and 3 selects 8.
constexpr float kShiftScale[7] = {0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};

// The marker is a bit pattern in u, so callers test u and not f. A folded result with those same
// bits counts as unknown.
NumberRep None() {
  NumberRep n;
  n.u = kNoNumber;
  return n;
}
NumberRep FromFloat(float f) {
  NumberRep n;
  n.f = f;
  return n;
}

// The channel a scalar operation reads from source operand k (1 up).
int ScalarChannel(int k) { return k == 1 ? 3 : k == 2 ? 0 : k == 3 ? 1 : 0; }

// The sign carries the distinction: negative value numbers name known constants, while zero and
// positive ones do not.
bool IsKnown(int32_t vn) { return vn < 0; }

}  // namespace

// The shift comes before the clamp: 0.75 with a shift of 1 becomes 1.5 and is then clamped to 1.0.
// clampApplied is only ever raised here, so the caller must start it at false. An unknown value
// passes through untouched.
NumberRep CurrentValue::ApplyResultModifiers(NumberRep value, bool* clampApplied) const {
  if (value.u == kNoNumber) return value;
  if (inst->resultShift != 0 && inst->resultShift >= -3 && inst->resultShift <= 3) {
    value.f = value.f * kShiftScale[inst->resultShift + 3];
  }
  if (inst->clamp) {
    if (value.f > 1.0f) {
      value.f = 1.0f;
      *clampApplied = true;
    } else if (!(value.f >= 0.0f) && value.u != 0) {
      // Negative values and NaNs; a negative zero compares equal to zero and
      // stays.
      value.u = 0;
      *clampApplied = true;
    }
  }
  return value;
}

// Records the constant's value number for channel c and hands the value back unchanged. The split
// step in Compute moves out only channels that have an entry in knownNumbers.
NumberRep CurrentValue::ApplyKnownResults(NumberRep value, int c) {
  if (c >= 0 && c < 4) knownNumbers[c] = compiler->FindOrCreateKnownVN(value);
  return value;
}

bool CurrentValue::AllChannelsKnownValues(int i, bool x, bool y, bool z, bool w) {
  const bool want[4] = {x, y, z, w};
  for (int c = 0; c < 4; ++c) {
    if (want[c] && !IsKnown(OperandValueNumber(i, c))) return false;
  }
  return true;
}

// An instruction without operation inputs passes, since no operand can fail the test;
// ComputeOperation makes its own check of the input count.
bool CurrentValue::AllArgsKnownValues(int c) {
  const int n = inst->opInfo->OperationInputs(inst);
  for (int k = 1; k <= n; ++k) {
    if (!IsKnown(OperandValueNumber(k, c))) return false;
  }
  return true;
}

// Each operand is tested in the single channel ScalarChannel gives for it: w for the first, x for
// the second, y for the third. ComputeScalarOperation must read the same channels, or it would
// look up the value of an unknown number.
bool CurrentValue::AllScalarArgsKnownValues() {
  const int n = inst->opInfo->OperationInputs(inst);
  for (int k = 1; k <= n; ++k) {
    if (!IsKnown(OperandValueNumber(k, ScalarChannel(k)))) return false;
  }
  return true;
}

// Only the channels that enter the result must be known. A three-component dot ignores w, and
// IrDot2Add needs x and y of its first two operands but only z of the third.
bool CurrentValue::AllCrossChannelArgsKnownValues() {
  const int n = inst->opInfo->OperationInputs(inst);
  switch (inst->opInfo->opcode) {
    case O::IrMax4:
    case O::IrDot4:
      for (int k = 1; k <= n; ++k) {
        if (!AllChannelsKnownValues(k, true, true, true, true)) return false;
      }
      return true;
    case O::IrDot3:
      for (int k = 1; k <= n; ++k) {
        if (!AllChannelsKnownValues(k, true, true, true, false)) return false;
      }
      return true;
    case O::IrDot2Add:
      return AllChannelsKnownValues(1, true, true, false, false) && AllChannelsKnownValues(2, true, true, false, false) &&
             AllChannelsKnownValues(3, false, false, true, false);
    // Any other cross-channel opcode is reported as not known, which keeps Compute from evaluating
    // it.
    default:
      return false;
  }
}

// The inputs a, b, c of a lighting coefficient: x, y and w of its one source,
// or x of each of three sources.
namespace {
void LitInputs(CurrentValue* v, int32_t vn[3]) {
  if (v->inst->opInfo->OperationInputs(v->inst) == 1) {
    vn[0] = v->OperandValueNumber(1, 0);
    vn[1] = v->OperandValueNumber(1, 1);
    vn[2] = v->OperandValueNumber(1, 3);
  } else {
    for (int k = 0; k < 3; ++k) vn[k] = v->OperandValueNumber(k + 1, 0);
  }
}
}  // namespace

// Channels 0 and 3 are the constant 1 and need no known operand, channel 1 needs only a, and
// channel 2 needs all three inputs. The instruction can therefore be known in some channels and
// not in others.
bool CurrentValue::AllSpecialArgsKnownValues(int c) {
  if (inst->opInfo->opcode != O::IrLit || c < 0 || c > 3) return false;
  if (c == 0 || c == 3) return true;
  int32_t vn[3];
  LitInputs(this, vn);
  if (c == 1) return IsKnown(vn[0]);
  return IsKnown(vn[0]) && IsKnown(vn[1]) && IsKnown(vn[2]);
}

NumberRep CurrentValue::ComputeSpecialOperation(int c, bool* clampApplied) {
  if (!AllSpecialArgsKnownValues(c)) return None();
  NumberRep r;
  if (c == 0 || c == 3) {
    r = FromFloat(1.0f);
  } else {
    int32_t vn[3];
    LitInputs(this, vn);
    const float a = KnownValueOf(vn[0]).f;
    if (c == 1) {
      // max(a, +0.0): NaN and -0.0 give +0.0.
      r = FromFloat(a > 0.0f ? a : 0.0f);
    } else {
      const float b = KnownValueOf(vn[1]).f;
      float p = KnownValueOf(vn[2]).f;
      // A NaN in a or b fails this test too and gives zero. Otherwise the result is b to the power
      // p, computed as exp2(p * log2(b)): with b = 0.5 and p = 2 the logarithm is about -1 and the
      // result about 0.25.
      if (a > 0.0f && b > 0.0f) {
        if (p < -128.0f) p = -128.0f;
        if (p > 128.0f) p = 128.0f;
        const float log2b = static_cast<float>(static_cast<double>(std::log(b)) * 1.442695036924675);
        r = FromFloat(std::exp2(p * log2b));
      } else {
        r = FromFloat(0.0f);
      }
    }
  }
  return ApplyResultModifiers(r, clampApplied);
}

NumberRep CurrentValue::ComputeCrossChannelOperation(bool* clampApplied) {
  NumberRep vec[3][4];
  for (int k = 0; k < 3; ++k) {
    for (int c = 0; c < 4; ++c) {
      const int32_t vn = OperandValueNumber(k + 1, c);
      NumberRep v = IsKnown(vn) ? KnownValueOf(vn) : None();
      // The argument check covers only the channels the opcode uses, so others may still be
      // unknown here. They enter as zero so that the marker bits never reach the evaluation.
      if (v.u == kNoNumber) v.u = 0;
      vec[k][c] = v;
    }
  }
  NumberRep r = None();
  inst->opInfo->EvalDot(r, vec[0], vec[1], vec[2], compiler);
  return ApplyResultModifiers(r, clampApplied);
}

NumberRep CurrentValue::ComputeScalarOperation(bool* clampApplied) {
  const int n = inst->opInfo->OperationInputs(inst);
  // Slot 0 is unused, so at most 15 inputs fit in the array.
  if (n < 0 || n >= kMaxEvalInputs) return None();
  NumberRep in[kMaxEvalInputs];
  in[0] = None();
  for (int k = 1; k <= n; ++k) in[k] = KnownValueOf(OperandValueNumber(k, ScalarChannel(k)));
  NumberRep r = None();
  inst->opInfo->EvalBool(r, in, compiler);
  return ApplyResultModifiers(r, clampApplied);
}

NumberRep CurrentValue::ComputeOperation(int c, bool* clampApplied) {
  const int n = inst->opInfo->OperationInputs(inst);
  if (n < 0 || n >= kMaxEvalInputs) return None();
  NumberRep in[kMaxEvalInputs];
  in[0] = None();
  for (int k = 1; k <= n; ++k) in[k] = KnownValueOf(OperandValueNumber(k, c));
  NumberRep r = None();
  inst->opInfo->EvalBool(r, in, compiler);
  return ApplyResultModifiers(r, clampApplied);
}

// Records known channels, drops a clamp that has no effect, then tries to replace the instruction.
// Returns true only when the replacement succeeded; false can still leave new knownNumbers or a
// cleared clamp behind. Channels that cannot be evaluated keep what results held on entry, so the
// caller must preset them to kNoNumber.
bool CurrentValue::Compute(NumberRep* results) {
  const uint32_t op = inst->opInfo->opcode;
  if (IsSpecialStore(op)) return false;
  bool clamped[4] = {false, false, false, false};

  if (IsSpecialOp(op)) {
    if (op == O::IrLit) {
      for (int c = 0; c < 4; ++c) {
        if (!AllSpecialArgsKnownValues(c)) continue;
        results[c] = ComputeSpecialOperation(c, &clamped[c]);
        if (results[c].u != kNoNumber) ApplyKnownResults(results[c], c);
      }
    }
  } else if (OpTables::CrossChannel(static_cast<O::Op>(op), compiler) &&
             OpTables::ScalarOut(static_cast<O::Op>(op), compiler)) {
    if (AllCrossChannelArgsKnownValues()) {
      bool applied = false;
      const NumberRep v = ComputeCrossChannelOperation(&applied);
      if (v.u != kNoNumber) {
        // The single result is the same in all four channels, so each one gets the value, its
        // number and the clamp flag.
        for (int c = 0; c < 4; ++c) {
          results[c] = ApplyKnownResults(v, c);
          clamped[c] = applied;
        }
      }
    }
  } else if (OpTables::IsScalarOp(static_cast<O::Op>(op), compiler)) {
    if (AllScalarArgsKnownValues()) {
      bool applied = false;
      const NumberRep v = ComputeScalarOperation(&applied);
      if (v.u != kNoNumber) {
        for (int c = 0; c < 4; ++c) {
          results[c] = ApplyKnownResults(v, c);
          clamped[c] = applied;
        }
      }
    }
  } else {
    // Unwritten channels are evaluated too: their numbers may still match.
    for (int c = 0; c < 4; ++c) {
      if (!AllArgsKnownValues(c)) continue;
      results[c] = ComputeOperation(c, &clamped[c]);
      if (results[c].u != kNoNumber) ApplyKnownResults(results[c], c);
    }
  }

  const SwizzleOrMaskInfo mask = inst->operands[0].swizzle;
  bool writesAny = false;
  bool allKnown = true;
  bool clampChanged = false;
  for (int c = 0; c < 4; ++c) {
    // A mask entry of 1 marks an unwritten channel, whose unknown value must not block the fold.
    if (mask[c] == 1) continue;
    writesAny = true;
    if (results[c].u == kNoNumber) allKnown = false;
    if (clamped[c]) clampChanged = true;
  }
  // Without writesAny, an instruction that writes no channel would count as fully known.
  allKnown = allKnown && writesAny;
  if (allKnown && !clampChanged && inst->clamp) {
    // The constants already lie in the clamp's range.
    inst->clamp = false;
    UpdateRHS();
  }
  // Moves stop here with their numbers recorded, because the rewrite would only yield another
  // move.
  if (inst->opInfo->opKind == kOpKindMove) return false;

  // A constant with one repeated value can be matched: the unwritten channels
  // take the first written channel's value.
  int first = -1;
  bool allWritten = true;
  for (int c = 0; c < 4; ++c) {
    if (mask[c] == 1) {
      allWritten = false;
    } else if (first < 0) {
      first = c;
    }
  }
  if (first >= 0 && !allWritten) {
    for (int c = 0; c < 4; ++c) {
      // With x = 2 and z = 3 written, the constant becomes (2, 2, 3, 2). This replaces any value
      // computed above for an unwritten channel, but knownNumbers keeps its earlier entry.
      if (mask[c] == 1) results[c] = results[first];
    }
  }

  CFG* cfg = compiler->currentCfg;
  if (allKnown && FindAndReplaceKnownNumber(results) != nullptr) {
    UpdateRHS();
    return true;
  }
  // Either option enables split mode. Without it, a miss is counted only if every written channel
  // was known.
  if (!compiler->OptFlagIsOn(64) && !compiler->OptFlagIsOn(88)) {
    if (allKnown && cfg != nullptr) ++cfg->foldMissCount;
    return false;
  }

  // Split mode: move the known channels out one at a time.
  for (int c = 0; c < 4; ++c) {
    if (inst->operands[0].swizzle[c] == 0 && knownNumbers[c] != nullptr && results[c].u != kNoNumber) {
      SplitScalarFromVector(c);
    }
  }
  // The mask is read again because splitting can change it, which leaves the earlier copy out of
  // date.
  const SwizzleOrMaskInfo now = inst->operands[0].swizzle;
  for (int c = 0; c < 4; ++c) {
    // A channel still written but unknown ends the attempt, and no miss is counted.
    if (now[c] != 1 && results[c].u == kNoNumber) return false;
  }
  if (FindAndReplaceKnownNumber(results) != nullptr) {
    if (cfg != nullptr) ++cfg->foldCount;
    UpdateRHS();
    return true;
  }
  if (cfg != nullptr) ++cfg->foldMissCount;
  return false;
}
