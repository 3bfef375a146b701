// One channel of a constant value: 32 bits read as a float or as an integer,
// passed by value between value numbering, folding, the opcode classes'
// evaluation and the instruction toolbox.
#pragma once

#include <cstdint>

union NumberRep {
  float f;
  int32_t i;
  uint32_t u;
};

static_assert(sizeof(NumberRep) == 4);

// The pattern that stands for no value: a channel that folding could not
// compute, or a value number without a known number.
inline constexpr uint32_t kNoNumber = 0x7FFFFFFEu;
