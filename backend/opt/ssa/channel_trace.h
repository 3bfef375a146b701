// The instruction that really computes one channel of a value, in SSA form:
// from a definition, through the writers that leave the channel alone (a
// memory store's chain input, a partial-write input) and through dead moves
// (following the channel their operand 1 selects).
#pragma once

#include "backend/ir/ir_inst.h"
#include "backend/ir/swizzle.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"

struct TracedChannel {
  IRInst* inst = nullptr;  // null: the chain ends without a producer
  int channel = kAnyChannel;
};

inline TracedChannel TraceChannel(IRInst* i, int ch) {
  constexpr uint32_t kOpKindMemStore = 39;
  constexpr uint32_t kOpKindMemStoreAlu = 40;
  // Every step moves to an earlier instruction of a finite chain; the bound
  // only guards a broken graph.
  for (int steps = 0; i != nullptr && steps < 1 << 20; ++steps) {
    if (ch < 0 || ch > 3) return {};
    if (i->operands[0].swizzle[ch] != 0) {
      const uint32_t kind = i->opInfo->opKind;
      i = kind == kOpKindMemStore || kind == kOpKindMemStoreAlu ? i->GetParm(3) : rewrite_support::PWInput(i);
      continue;
    }
    if ((i->flags & kInstAlive) != 0) return {i, ch};
    if (i->opInfo->opKind != kOpKindMove) return {};
    ch = i->operands[1].swizzle[ch];
    i = i->GetParm(1);
  }
  return {};
}
