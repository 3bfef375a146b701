/*
 * Looks up what the target's opcode table says about an opcode and answers yes/no or numeric
 * questions from it. Row does the bounds check and hands back a row or null; the accessors go
 * through Row directly or by way of Flag, so they need no check of their own. The OpcodeInfo and
 * Compiler methods below pass an instruction's opcode on to those accessors. No state is kept
 * here: the table belongs to c->target.
 */
#include "backend/opcodes/op_properties.h"

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"

namespace OpTables {

namespace {

// The row of op, or null when op lies beyond the target's table.
const OpTableRow* Row(Op op, Compiler* c) {
  HwLimits* hw = c->target;
  const OpTableRow* rows = hw->GetOpTable();
  int size = hw->TableSize();
  // The range test must come before the indexing. With a table of 200 rows, opcode 199 is the last
  // that gets a row; 200 and -1 give null.
  if (rows == nullptr || op < 0 || op >= size) return nullptr;
  return &rows[op];
}

bool Flag(Op op, uint32_t bit, Compiler* c) {
  const OpTableRow* row = Row(op, c);
  return row != nullptr && (row->flags & bit) != 0;
}

}  // namespace

bool IsScalarOp(Op op, Compiler* c) { return Flag(op, kOpRowScalar, c); }
bool Commutes(Op op, Compiler* c) { return Flag(op, kOpRowCommutes, c); }
bool CanCoissue(Op op, Compiler* c) { return Flag(op, kOpRowCoIssue, c); }
bool Projection(Op op, Compiler* c) { return Flag(op, kOpRowProjection, c); }
bool CrossChannel(Op op, Compiler* c) { return Flag(op, kOpRowCrossChannel, c); }
bool ScalarOut(Op op, Compiler* c) { return Flag(op, kOpRowScalarOutput, c); }
bool CannotPermuteOutputs(Op op, Compiler* c) { return Flag(op, kOpRowFixedOutputs, c); }
bool AbsRedundant(Op op, Compiler* c) { return Flag(op, kOpRowAbsRedundant, c); }
bool CanProduceNegZero(Op op, Compiler* c) { return Flag(op, kOpRowMakesNegZero, c); }
bool CanPropagateNegZero(Op op, Compiler* c) { return Flag(op, kOpRowPropagatesNegZero, c); }

bool GetDstIsInt(Op op, Compiler* c) {
  const OpTableRow* row = Row(op, c);
  return row == nullptr || (row->flags & kOpRowIntDestination) != 0;
}

uint32_t Equiv(Op op, Compiler* c) {
  const OpTableRow* row = Row(op, c);
  return row != nullptr ? row->equivalentOp : 0;
}

uint32_t HwOpcode(Op op, Compiler* c) {
  const OpTableRow* row = Row(op, c);
  return row != nullptr ? static_cast<uint32_t>(row->hwOpcode) : 0xFFFFFFFFu;
}

uint32_t OpFlavor(Op op, Compiler* c) {
  const OpTableRow* row = Row(op, c);
  return row != nullptr ? row->flavour : 0;
}

bool GetINSTFlag(Op op, unsigned mask, Compiler* c) { return Flag(op, mask, c); }

bool VerifyOpTable(Compiler* c) {
  HwLimits* hw = c->target;
  int size = hw->TableSize();
  const OpTableRow* rows = hw->GetOpTable();
  // An empty table passes before the null test, so a target with size 0 and no rows is valid.
  if (size <= 0) return true;
  if (rows == nullptr) return false;
  for (int i = 0; i < size; ++i) {
    if (rows[i].op != static_cast<uint32_t>(i)) return false;
  }
  return true;
}

}  // namespace OpTables

// A channelClass other than 0 and 15 is final. Class 15 with a non-texture kind falls through to
// the same scalar test as class 0, giving 1 or 0.
uint32_t OpcodeInfo::ClassifyInst(IRInst* inst, CFG* cfg) {
  uint32_t c = channelClass;
  if (c != 0 && c != 15) return c;
  // Derivatives follow the texture rule.
  if (c == 15 && IsTextureKind(inst->opInfo->opKind)) return 9;
  return OpTables::IsScalarOp(static_cast<OpTables::Op>(inst->opInfo->opcode), cfg->compiler) ? 1 : 0;
}

bool Compiler::InstCanHaveOnlyOneOutput(IRInst* inst) {
  return ((target->featureBits >> 4) & 1u) != 0 &&
         OpTables::IsScalarOp(static_cast<OpTables::Op>(inst->opInfo->opcode), this);
}

bool Compiler::SourcesAreWXY(IRInst* inst) {
  return OpTables::IsScalarOp(static_cast<OpTables::Op>(inst->opInfo->opcode), this);
}

// Needs both: the vector flag set and no cross-channel flag.
bool Compiler::ParallelOp(const IRInst* inst) const {
  Compiler* c = const_cast<Compiler*>(this);
  const auto op = static_cast<OpTables::Op>(inst->opInfo->opcode);
  return OpTables::GetINSTFlag(op, kOpRowVector, c) && !OpTables::CrossChannel(op, c);
}
