// Folds of the float add, multiply and truncation classes: an instruction
// whose inputs are all literal constants becomes a move of a literal holding
// its computed channels. The tree rebalancing folds the nodes it regroups
// through these.
#include <cmath>

#include "backend/ir/inst_toolbox.h"
#include "backend/opcodes/opcode_classes.h"
#include "backend/opcodes/rewrite_support.h"

using namespace rewrite_support;

namespace {

// Channel c of source k as a literal input: the literal defines the channel
// the swizzle selects; abs, then negate, applied to its bits.
bool LiteralChannel(const IRInst* inst, int k, int c, NumberRep* out) {
  const IRInst* d = inst->GetParm(k);
  const int s = inst->GetOperand(k)->swizzle[c];
  if (d == nullptr || !IsLiteralLoad(d) || s > 3 || (DefinedChannels(d) & (1u << s)) == 0) return false;
  NumberRep v;
  v.u = GetKonst(d, s).value;
  *out = ApplyNegate(inst, k, ApplyAbsVal(inst, k, v));
  return true;
}

// Every written channel of every operation input is a literal input.
bool AllLiteralInputs(const IRInst* inst, int n) {
  for (int k = 1; k <= n; ++k) {
    for (int c = 0; c < 4; ++c) {
      NumberRep v;
      if (inst->ChannelIsWritten(c) && !LiteralChannel(inst, k, c, &v)) return false;
    }
  }
  return true;
}

// inst becomes a move of a float literal holding the results; its clamp and
// shift stay and apply at run time. The literals it read lose the uses.
void BecomeLiteralMove(IRInst* inst, int n, const NumberRep* results, Compiler* c) {
  for (int k = 1; k <= n; ++k) {
    DropInputUse(inst, k, c);
    inst->GetOperand(k)->Clear();
  }
  inst->SetOpCodeAndAdjustInputs(OpTables::IrMovFloat, c);
  inst->SetConstArg(c->currentCfg, 1, results[0].f, results[1].f, results[2].f, results[3].f);
}

// The channels that inst does not write take the first written one's result.
void FillUnwritten(const IRInst* inst, NumberRep* results) {
  const int first = FindFirstWrittenChannel(inst->operands[0].swizzle);
  if (first < 0) return;
  for (int c = 0; c < 4; ++c) {
    if (!inst->ChannelIsWritten(c)) results[c] = results[first];
  }
}

// The fold of the two-input float arithmetic through the opcode's evaluation.
bool FoldByEvaluation(OpcodeInfo* op, IRInst* inst, Compiler* c) {
  const int n = RewriteInputs(inst);
  if (n < 1 || n > 4 || !AllLiteralInputs(inst, n)) return false;
  NumberRep results[4];
  for (NumberRep& r : results) r.u = 0x7FFFFFFEu;
  for (int ch = 0; ch < 4; ++ch) {
    if (!inst->ChannelIsWritten(ch)) continue;
    NumberRep args[5];
    for (int k = 1; k <= n; ++k) LiteralChannel(inst, k, ch, &args[k]);
    op->EvalBool(results[ch], args, c);
  }
  FillUnwritten(inst, results);
  BecomeLiteralMove(inst, n, results, c);
  return true;
}

}  // namespace

bool IrAddFloat::Fold(IRInst* inst, Compiler* c) { return FoldByEvaluation(this, inst, c); }
bool IrMulFloat::Fold(IRInst* inst, Compiler* c) { return FoldByEvaluation(this, inst, c); }

bool IrTruncFloat::Fold(IRInst* inst, Compiler* c) {
  if (!AllLiteralInputs(inst, 1)) return false;
  NumberRep results[4];
  for (NumberRep& r : results) r.u = 0x7FFFFFFEu;
  for (int ch = 0; ch < 4; ++ch) {
    NumberRep v;
    if (!inst->ChannelIsWritten(ch) || !LiteralChannel(inst, 1, ch, &v)) continue;
    // Toward zero, keeping the sign of a result of zero.
    const float down = std::floor(v.f);
    results[ch].f = down < 0.0f ? std::ceil(v.f) : down;
  }
  FillUnwritten(inst, results);
  BecomeLiteralMove(inst, 1, results, c);
  return true;
}
