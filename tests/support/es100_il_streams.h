// Two IL streams in the form the ES 1.00 translator and the IL linker give a
// stage: literal definitions, declarations, prologue, code, the end-of-main
// moves into the output registers, endmain and end.
//
// The vertex shader:
//   uniform mat4 u_mvp;          // c0-c3
//   attribute vec4 a_position;   // v0, element 0
//   attribute vec2 a_uv;         // v1, element 1
//   varying vec2 v_uv;           // interpolator 0, global temporary r1
//   void main() { gl_Position = u_mvp * a_position; v_uv = a_uv; }
//
// The pixel shader:
//   uniform float u_n;           // c0
//   uniform sampler2D s;         // stage 0
//   varying vec2 v_uv;
//   void main() {
//     vec4 c = texture2D(s, v_uv);
//     if (c.w < 0.5) discard;
//     float a = 0.0;
//     for (float i = 0.0; i < u_n; i += 1.0) a += 0.125;
//     gl_FragColor = c * vec4(0.8, 0.6, 0.4, 1.0) + a;
//   }
// Its literals are c1 = 0.5, c2 = the colour, c3 = 0.125, c4 = 1.0 and the
// loop constant i3; 0.0 is read through the constant selects. r9 is the kill
// register, cleared in the prologue and set to -1.0 by the discard.
//
// The same streams are in examples/il/ as text files.
#pragma once

#include <cstdint>
#include <vector>

#include "il_opcodes.h"

namespace es100il {

constexpr uint32_t kMod = 1u << 23;
constexpr uint32_t Op(uint32_t opcode, uint32_t control = 0) { return opcode | (control << 16); }
// An operand token followed by a modifier token.
constexpr uint32_t R(uint32_t type, uint32_t number) { return (number & 0xFFFF) | (type << 16) | kMod; }
// Source selects, one 4-bit field per component: 0-3 x-w, 4 reads 0.0,
// 5 reads 1.0, plus 8 to negate.
constexpr uint32_t Swz(uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return x | y << 4 | z << 8 | w << 12; }
constexpr uint32_t Splat(uint32_t c) { return Swz(c, c, c, c); }
constexpr uint32_t kXyzw = 0x3210;
constexpr uint32_t kZero = 0x4444;
constexpr uint32_t kOne = 0x5555;
constexpr uint32_t kMinusOne = 0xDDDD;
// Destination write masks.
constexpr uint32_t kAll = 0x55;
constexpr uint32_t kX = 0x01;
constexpr uint32_t kXy = 0x05;

constexpr uint32_t kTemp = IL_REGTYPE_TEMP;
constexpr uint32_t kConst = IL_REGTYPE_CONST_FLOAT;

// The control word of a centred vec2 varying: x and y imported.
constexpr uint32_t kVaryingDeclaration = 0x010F0016;

inline const std::vector<uint32_t>& VertexStream() {
  static const std::vector<uint32_t> s = {
      1, 0x200,                                                               // il_vs_2_0_gl
      0x0000001A, 0x00050000,                                                 // dclv_elem(0) v0
      0x0001001A, 0x00050001,                                                 // dclv_elem(1) v1
      kVaryingDeclaration, 0x000F0000,                                        // dclpi_x(*)_y(*)_z(-)_w(-)_center oInterp0
      Op(IL_OP_MUL), R(kTemp, 0), kAll,                                       // mul r0, v0.wwww, c3
      R(IL_REGTYPE_VERTEX, 0), Splat(3), R(kConst, 3), kXyzw,
      Op(IL_OP_MAD), R(kTemp, 0), kAll,                                       // mad r0, v0.zzzz, c2, r0
      R(IL_REGTYPE_VERTEX, 0), Splat(2), R(kConst, 2), kXyzw, R(kTemp, 0), kXyzw,
      Op(IL_OP_MAD), R(kTemp, 0), kAll,                                       // mad r0, v0.yyyy, c1, r0
      R(IL_REGTYPE_VERTEX, 0), Splat(1), R(kConst, 1), kXyzw, R(kTemp, 0), kXyzw,
      Op(IL_OP_MAD), R(kTemp, 0), kAll,                                       // mad r0, v0.xxxx, c0, r0
      R(IL_REGTYPE_VERTEX, 0), Splat(0), R(kConst, 0), kXyzw, R(kTemp, 0), kXyzw,
      Op(IL_OP_MOV), R(kTemp, 1), kXy, R(IL_REGTYPE_VERTEX, 1), Swz(0, 1, 1, 1),  // mov r1.xy__, v1.xyyy
      Op(IL_OP_MOV), R(IL_REGTYPE_POS, 0), kAll, R(kTemp, 0), kXyzw,          // mov oPos, r0
      Op(IL_OP_MOV), R(IL_REGTYPE_INTERP, 0), kXy, R(kTemp, 1), kXyzw,        // mov oInterp0.xy__, r1
      Op(IL_OP_ENDMAIN),                                                      // endmain
      Op(IL_OP_END),                                                          // end
  };
  return s;
}

// constantBound: the loop runs to the literal 4.0 (defined as c5) instead of
// the uniform, which lets the unroller decide the loop's fate.
inline std::vector<uint32_t> MakePixelStream(bool constantBound) {
  std::vector<uint32_t> s = {
      1, 0x10200,                                                             // il_ps_2_0_gl
      Op(IL_OP_DEF), 0x00010001, 0x3F000000, 0x3F000000, 0x3F000000, 0x3F000000,  // def c1, 0.5, 0.5, 0.5, 0.5
      Op(IL_OP_DEF), 0x00010002, 0x3F4CCCCD, 0x3F19999A, 0x3ECCCCCD, 0x3F800000,  // def c2, 0.8, 0.6, 0.4, 1.0
      Op(IL_OP_DEF), 0x00010003, 0x3E000000, 0x3E000000, 0x3E000000, 0x3E000000,  // def c3, 0.125, 0.125, 0.125, 0.125
      Op(IL_OP_DEF), 0x00010004, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000,  // def c4, 1.0, 1.0, 1.0, 1.0
  };
  if (constantBound) {
    s.insert(s.end(), {Op(IL_OP_DEF), 0x00010005, 0x40800000, 0x40800000, 0x40800000, 0x40800000});  // def c5, 4.0, ...
  }
  const uint32_t bound = constantBound ? 5 : 0;
  s.insert(s.end(), {
      Op(IL_OP_DEF), 0x00020003, 65535, 0, 1, 0,                              // def i3, 65535, 0, 1, 0
      0x02000019,                                                             // dclpt_stage(0)_type(2d)
      kVaryingDeclaration, 0x000F0000,                                        // dclpi_x(*)_y(*)_z(-)_w(-)_center vInterp0
      Op(IL_OP_MOV), R(kTemp, 9), kAll, R(kTemp, 9), kZero,                   // mov r9, r9.0000
      Op(IL_OP_TEXLD), R(kTemp, 0), kAll, R(IL_REGTYPE_INTERP, 0), Swz(0, 1, 1, 1),  // texld_stage(0) r0, vInterp0.xyyy
      // if (c.w < 0.5) discard;
      Op(IL_OP_SUB), R(kTemp, 1), kX, R(kTemp, 0), Splat(3), R(kConst, 1), Splat(0),  // sub r1.x___, r0.wwww, c1.xxxx
      Op(IL_OP_CMP, 5), R(kTemp, 1), kX,                                      // cmp_relop(lt)_cmpval(0.0) r1.x___, r1.xxxx, r1.1111, r1.0000
      R(kTemp, 1), Splat(0), R(kTemp, 1), kOne, R(kTemp, 1), kZero,
      Op(IL_OP_IFC, 0), R(kTemp, 1), Splat(0), R(kTemp, 0), kZero,            // ifc_relop(ne) r1.xxxx, r0.0000
      Op(IL_OP_MOV), R(kTemp, 9), kX, R(kTemp, 9), kMinusOne,                 // mov r9.x___, r9.-1-1-1-1
      Op(IL_OP_ENDIF),                                                        // endif
      // a = 0.0; for (i = 0.0; i < u_n; i += 1.0) a += 0.125;
      Op(IL_OP_MOV), R(kTemp, 2), kX, R(kConst, 1), kZero,                    // mov r2.x___, c1.0000
      Op(IL_OP_MOV), R(kTemp, 3), kX, R(kConst, 1), kZero,                    // mov r3.x___, c1.0000
      Op(IL_OP_LOOP), 0x00020003,                                             // loop i3
      Op(IL_OP_SUB), R(kTemp, 4), kX, R(kTemp, 3), Splat(0), R(kConst, bound), Splat(0),  // sub r4.x___, r3.xxxx, c0.xxxx (c5.xxxx with the literal bound)
      Op(IL_OP_CMP, 5), R(kTemp, 4), kX,                                      // cmp_relop(lt)_cmpval(0.0) r4.x___, r4.xxxx, r4.1111, r4.0000
      R(kTemp, 4), Splat(0), R(kTemp, 4), kOne, R(kTemp, 4), kZero,
      Op(IL_OP_IFC, 3), R(kTemp, 4), Splat(0), R(kTemp, 0), kZero,            // ifc_relop(gt) r4.xxxx, r0.0000
      Op(IL_OP_ADD), R(kTemp, 2), kX, R(kTemp, 2), Splat(0), R(kConst, 3), Splat(0),  // add r2.x___, r2.xxxx, c3.xxxx
      Op(IL_OP_ADD), R(kTemp, 3), kX, R(kTemp, 3), Splat(0), R(kConst, 4), Splat(0),  // add r3.x___, r3.xxxx, c4.xxxx
      Op(IL_OP_ELSE),                                                         // else
      Op(IL_OP_BREAK),                                                        // break
      Op(IL_OP_ENDIF),                                                        // endif
      Op(IL_OP_ENDLOOP),                                                      // endloop
      // gl_FragColor = c * c2 + a;
      Op(IL_OP_MUL), R(kTemp, 5), kAll, R(kTemp, 0), kXyzw, R(kConst, 2), kXyzw,  // mul r5, r0, c2
      Op(IL_OP_ADD), R(kTemp, 6), kAll, R(kTemp, 5), kXyzw, R(kTemp, 2), Splat(0),  // add r6, r5, r2.xxxx
      // the end-of-main block
      Op(IL_OP_MOV), R(IL_REGTYPE_PCOLOR, 0), kAll, R(kTemp, 6), kXyzw,       // mov oC0, r6
      Op(IL_OP_KILL), R(kTemp, 9), Splat(0),                                  // kill r9.xxxx
      Op(IL_OP_ENDMAIN),                                                      // endmain
      Op(IL_OP_END),                                                          // end
  });
  return s;
}

inline const std::vector<uint32_t>& PixelStream() {
  static const std::vector<uint32_t> s = MakePixelStream(false);
  return s;
}

inline const std::vector<uint32_t>& PixelStreamWithConstantBound() {
  static const std::vector<uint32_t> s = MakePixelStream(true);
  return s;
}

// The free-constant masks a client gives with a stream: every integer and
// boolean constant register free, and every float constant register of the
// device's stage (floatConstants of the 272 the masks name) except the
// uniforms' (c0-c3 in the vertex stage, c0 in the pixel stage), as the
// driver layer hands them over.
struct FreeConstants {
  uint32_t f[9];
  uint32_t i[9];
  uint32_t b[9];
};
inline FreeConstants FreeConstantsOf(uint32_t uniformRegisters, uint32_t floatConstants) {
  FreeConstants m = {};
  for (int k = 0; k < 9; ++k) m.f[k] = m.i[k] = m.b[k] = 0xFFFFFFFFu;
  m.f[0] &= ~((1u << uniformRegisters) - 1);
  for (uint32_t c = floatConstants; c < 272; ++c) m.f[c / 32] &= ~(1u << (c % 32));
  return m;
}
constexpr uint32_t kVertexUniformRegisters = 4;
constexpr uint32_t kPixelUniformRegisters = 1;

}  // namespace es100il
