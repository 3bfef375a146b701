/*
 * Offers an instruction to its opcode's Rewrite until the answer settles, then lets the move
 * peepholes try what the last answer left unhandled, gathering revisit requests from each round in
 * one flag. It also decides where rebalancing of an operation chain may begin.
 */
#include "backend/opcodes/rewrite_protocol.h"

#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"

namespace {

constexpr int kFlagMovePeepholes = 35;

// Rewrites inst until an answer has bit 0 clear; revisit collects bit 1.
unsigned RewriteUntilSettled(IRInst* consumer, int index, IRInst* inst, Compiler* compiler, bool& revisit) {
  unsigned r;
  do {
    // Looked up afresh each round, since a rewrite may have changed inst's opcode.
    OpcodeInfo* op = compiler->Lookup(static_cast<OpTables::Op>(inst->opInfo->opcode));
    r = static_cast<unsigned>(op->Rewrite(consumer, index, inst, compiler));
    if (r & kRewriteRevisit) revisit = true;
  } while (r & kRewriteCallAgain);
  // Only the final answer: rounds answering 0x5 then 0x0 do not reach the peepholes.
  return r;
}

}  // namespace

bool RewriteThroughOpcode(IRInst* consumer, int index, IRInst* inst, Compiler* compiler, MovePeepholes peepholes) {
  bool changed = false;
  unsigned last = RewriteUntilSettled(consumer, index, inst, compiler, changed);
  if (peepholes != nullptr && (last & kRewriteNotHandled) && compiler->OptFlagIsOn(kFlagMovePeepholes)) {
    MovePeepholeResult moved = peepholes(consumer, index, inst, compiler);
    if (moved.changed) changed = true;
    // This second answer is dropped, so the peepholes run at most once per call.
    if (moved.newDefinition != nullptr && moved.newDefinition != inst) {
      RewriteUntilSettled(consumer, index, moved.newDefinition, compiler, changed);
    }
  }
  return changed;
}

bool OpcodeInfo::TreeRebalancingMayStart(const IRInst* consumer, int index, const IRInst* inst) const {
  int n = inst->opInfo->OperationInputs(inst);
  // Negative means the opcode kind fixes no input count.
  if (n < 0) n = inst->numInputs;
  return n >= index && (consumer == nullptr || consumer->opInfo->opcode != opcode);
}
