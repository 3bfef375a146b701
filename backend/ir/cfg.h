// The intermediate representation of one shader inside one compile attempt.
//
// Only the owner and the fields the IL instruction iterator writes are here so
// far; the block list, register table, instruction sets and the per-shader state
// of the passes join this class as they are built.
#ifndef VORNIX_BACKEND_IR_CFG_H
#define VORNIX_BACKEND_IR_CFG_H

#include <stdint.h>

#include "backend/ir/arena.h"

class Compiler;

class CFG : public ArenaPlaced {
 public:
  explicit CFG(Compiler* owner) : compiler(owner) {}

  Compiler* compiler;
  // IL_Shader_Type of the program: 0 vertex, 1 pixel, 2 geometry, 3 compute,
  // 4 hull, 5 domain. Set by the IL instruction iterator from the version token.
  int32_t shaderKind = 0;
  // Language code of the stream's language token (bits 0-7); a code of 0 becomes
  // 5 for a vertex stream and 4 for any other.
  uint32_t language = 0;
  // Flag word of the CFG (0x40: instructions keep use lists; 0x4000, 0x10000:
  // set by the compile sequence before the target's control-flow pass and the
  // resource marking).
  uint32_t flags = 0;
};

#endif  // VORNIX_BACKEND_IR_CFG_H
