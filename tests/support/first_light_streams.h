// The two straight-line IL streams of the first whole compiles: a vertex
// shader that transforms its position by a 4x4 matrix and passes one varying
// on, and a pixel shader that scales the interpolated varying by a defined
// constant. The same streams are in examples/il/ as text files.
#pragma once

#include <cstdint>
#include <vector>

#include "il_opcodes.h"

namespace firstlight {

constexpr uint32_t kMod = 1u << 23;
constexpr uint32_t Op(uint32_t opcode, uint32_t control = 0) { return opcode | (control << 16); }
constexpr uint32_t Reg(uint32_t type, uint32_t number, uint32_t flags = 0) {
  return (number & 0xFFFF) | (type << 16) | flags;
}
// A source swizzle word: one 4-bit field per component (0-3 select x-w).
constexpr uint32_t Swz(uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return x | y << 4 | z << 8 | w << 12; }
constexpr uint32_t Splat(uint32_t c) { return Swz(c, c, c, c); }

inline const std::vector<uint32_t>& VertexStream() {
  static const std::vector<uint32_t> s = {
      1, IL_SHADER_VERTEX << 16 | 0x200,                                         // il_vs_2_0
      Op(IL_OP_DCLV, 0), Reg(IL_REGTYPE_VERTEX, 0),                              // dclv element0 v0
      Op(IL_OP_DCLV, 1), Reg(IL_REGTYPE_VERTEX, 1),                              // dclv element1 v1
      Op(IL_OP_DCLPI, 0xFF), Reg(IL_REGTYPE_INTERP, 0),                          // dclpi oInterp0
      Op(IL_OP_MUL), Reg(IL_REGTYPE_TEMP, 0),                                    // mul r0, v0.wwww, c3
      Reg(IL_REGTYPE_VERTEX, 0, kMod), Splat(3), Reg(IL_REGTYPE_CONST_FLOAT, 3),
      Op(IL_OP_MAD), Reg(IL_REGTYPE_TEMP, 0),                                    // mad r0, v0.zzzz, c2, r0
      Reg(IL_REGTYPE_VERTEX, 0, kMod), Splat(2), Reg(IL_REGTYPE_CONST_FLOAT, 2), Reg(IL_REGTYPE_TEMP, 0),
      Op(IL_OP_MAD), Reg(IL_REGTYPE_TEMP, 0),                                    // mad r0, v0.yyyy, c1, r0
      Reg(IL_REGTYPE_VERTEX, 0, kMod), Splat(1), Reg(IL_REGTYPE_CONST_FLOAT, 1), Reg(IL_REGTYPE_TEMP, 0),
      Op(IL_OP_MAD), Reg(IL_REGTYPE_TEMP, 0),                                    // mad r0, v0.xxxx, c0, r0
      Reg(IL_REGTYPE_VERTEX, 0, kMod), Splat(0), Reg(IL_REGTYPE_CONST_FLOAT, 0), Reg(IL_REGTYPE_TEMP, 0),
      Op(IL_OP_MOV), Reg(IL_REGTYPE_TEMP, 1), Reg(IL_REGTYPE_VERTEX, 1),         // mov r1, v1
      Op(IL_OP_MOV), Reg(IL_REGTYPE_POS, 0), Reg(IL_REGTYPE_TEMP, 0),            // mov oPos, r0
      Op(IL_OP_MOV), Reg(IL_REGTYPE_INTERP, 0), Reg(IL_REGTYPE_TEMP, 1),         // mov oInterp0, r1
      Op(IL_OP_ENDMAIN),                                                         // endmain
      Op(IL_OP_END),                                                             // end
  };
  return s;
}

inline const std::vector<uint32_t>& PixelStream() {
  static const std::vector<uint32_t> s = {
      1, IL_SHADER_PIXEL << 16 | 0x200,                                          // il_ps_2_0
      Op(IL_OP_DEF), Reg(IL_REGTYPE_CONST_FLOAT, 1),                             // def c1, 0.8, 0.6, 0.4, 1.0
      0x3F4CCCCDu, 0x3F19999Au, 0x3ECCCCCDu, 0x3F800000u,
      Op(IL_OP_DCLPI, 0xFF), Reg(IL_REGTYPE_INTERP, 0),                          // dclpi vInterp0
      Op(IL_OP_MUL), Reg(IL_REGTYPE_TEMP, 0),                                    // mul r0, vInterp0, c1
      Reg(IL_REGTYPE_INTERP, 0), Reg(IL_REGTYPE_CONST_FLOAT, 1),
      Op(IL_OP_MOV), Reg(IL_REGTYPE_PCOLOR, 0), Reg(IL_REGTYPE_TEMP, 0),         // mov oC0, r0
      Op(IL_OP_ENDMAIN),                                                         // endmain
      Op(IL_OP_END),                                                             // end
  };
  return s;
}

}  // namespace firstlight
