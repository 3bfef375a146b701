// Opcode classes of constant folding.
#pragma once

#include <cstdint>

// IrDst, IrLit, IrBrennExpp, IrDxLogp: evaluated by their own rules (only
// IrLit is folded).
bool IsSpecialOp(uint32_t opcode);
// IrExportRing: a store that never folds.
bool IsSpecialStore(uint32_t opcode);
