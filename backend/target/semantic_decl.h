// One entry of the target's per-shader declaration tables: an input of a
// vertex or pixel shader, or an export slot of a vertex shader. The recording
// operations of the target fill the tables; the hardware-record writer copies
// them into the record's semantics.
#pragma once

#include <cstdint>

struct SemanticDecl {
  uint32_t usage = 0;          // IL import usage
  uint32_t usageIndex = 0;     // usage index (vertex inputs: the IL input number)
  uint32_t hwReg = 0;          // hardware register of an input, declared index of an output
  uint32_t componentMask = 0;  // channels declared, bit 0 = x ... bit 3 = w
  uint32_t valid = 0;          // 1 once filled
  uint32_t flat = 0;           // pixel inputs: constant-interpolated
  uint32_t centroid = 0;       // 1 unless declared centre-sampled
  uint32_t defaultValue = 0;   // pixel inputs: 0 (0,0,0,0) 1 (0,0,0,1) 2 (1,1,1,0) 3 (1,1,1,1)
  uint32_t interpFlag3 = 0;    // pixel inputs: bit 3 of the interpolation flags
  uint32_t vertexSlot = 0;     // vertex inputs: the slot of the fetch
  // The register (interpolator, physical register or export slot) repeated in
  // all four bytes.
  uint32_t logicalReg = 0;
  // One byte per channel x, y, z, w: the channel's own index when declared, else 8.
  uint32_t selectors = 0;
};
static_assert(sizeof(SemanticDecl) == 48);

inline constexpr int kMaxInputDecls = 64;
inline constexpr int kMaxOutputDecls = 48;
