// The records of a stage's literal constants, gathered by the code patcher
// and packed once the whole stage is written, and the source-select shift
// shared by the patcher and the end-of-main block.
#pragma once

#include <cstdint>
#include <vector>

// One literal-constant definition of a stage. Positions are indexes into the
// stage's token vector, never pointers: the vector grows while the stage is
// patched.
struct ConstDecl {
  uint32_t regType = 0;  // as the translator wrote it: CONST_HALF stays CONST_HALF here
  uint32_t number = 0;   // after rebasing
  uint32_t values[4] = {0, 0, 0, 0};
  uint64_t position = 0;  // of the definition's register token
  uint8_t used[4] = {0, 0, 0, 0};
};

// One read of a literal or loop constant: the positions of the source's
// register token and of its modifier token (meaningful only when the
// register token announces one).
struct ConstUse {
  uint64_t position = 0;
  uint64_t modifierPosition = 0;
};

// Moves the component selects of a source modifier: component i of the
// result takes the select and negate bit of component (i - shift) mod 4; a
// select 0-3 then becomes (select + addend) mod 4, 4 and 5 (0.0 and 1.0) stay
// and 6 and 7 become 6. Bits 16-31 pass through.
uint32_t ShiftSourceSwizzle(uint32_t word, uint32_t shift, uint32_t addend);
