// Terms the move and shaping peepholes share: which operation kinds count as
// ALU work, single use, the operation-input count, and the copy of an
// instruction linked in with one reader.
#pragma once

#include <cstdint>

#include "backend/ir/cfg.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"

class Block;
class Compiler;

namespace peephole {

// Address loads, kills, one-input compares, the one- to three-source ALU
// operations, exports, moves and the data-share reads and writes.
inline bool IsAluKind(uint32_t kind) {
  switch (kind) {
    case 6: case 7: case 8: case 11: case 15: case 16: case 17: case 18: case 19: case 21: case 22:
      return true;
    default:
      return kind >= 56 && kind <= 62;
  }
}

inline bool HasSingleUse(const IRInst* x, const CFG* cfg) { return x->useCount - cfg->useCountBase == 1; }

// A copy of p linked in with one use, its first inputsCounted inputs counted
// once more; the destination is typed as given and numbered by the copy's id.
// Linked right before `before` in block, or right after p when before is null.
IRInst* CloneWithOneUse(IRInst* p, uint32_t type, Block* block, IRInst* before, Compiler* c, int inputsCounted);

// The channel of the constant d that holds the value bits, preferring c: an
// encoded constant holds its value in every channel, a pool literal in the
// channels it defines with that value.
int ConstantChannel(const IRInst* d, uint32_t bits, int c);

}  // namespace peephole
