// Small helpers for lowerings written as a fixed sequence of instructions:
// one instruction through the operand stack, and operand words built from a
// readable selector or mask text.
#pragma once

#include <initializer_list>
#include <iterator>

#include "translator/kyv_compiler.h"

namespace opseq {

// One instruction with the sources listed in IL order (pushed last first,
// then the destination) through AddVectorOp, or AddScalarOp when scalar is
// set; answers the destination the call leaves, popped.
inline Operand Emit(TKyvCompiler& c, ILOpCode op, std::initializer_list<Operand> srcs, const Operand& dst,
                    bool scalar = false) {
  for (auto it = std::rbegin(srcs); it != std::rend(srcs); ++it) c.Push(*it);
  c.Push(dst);
  if (scalar) {
    c.AddScalarOp(op, static_cast<int>(srcs.size()) + 1);
  } else {
    c.AddVectorOp(op, static_cast<int>(srcs.size()) + 1);
  }
  return c.Pop();
}

// The selector of one character: x, y, z, w are 1-4, '0' the constant 0.0
// (5), '1' the constant 1.0 (6), anything else an unused position.
constexpr Swiz SelectorOf(char ch) {
  switch (ch) {
    case 'x': return 1;
    case 'y': return 2;
    case 'z': return 3;
    case 'w': return 4;
    case '0': return 5;
    case '1': return 6;
    default: return 0;
  }
}

// A source reading register offset k of the operand's Symbol with the four
// selectors of the text ("yxzw", "00zw"); the operand's other bits stay.
inline Operand Src(Operand base, unsigned k, const char* selectors = "xyzw") {
  return base.SetModifier(k, SelectorOf(selectors[0]), SelectorOf(selectors[1]), SelectorOf(selectors[2]),
                          SelectorOf(selectors[3]));
}

// A destination writing register offset k: position i of the text is a
// component letter to write component i, anything else to leave it
// ("__zw" writes z and w in their own positions).
inline Operand Dst(Operand base, unsigned k, const char* mask = "xyzw") {
  const Swiz own[4] = {1, 2, 3, 4};
  Swiz f[4];
  for (int i = 0; i < 4; ++i) f[i] = SelectorOf(mask[i]) >= 1 && SelectorOf(mask[i]) <= 4 ? own[i] : 0;
  return base.SetModifier(k, f[0], f[1], f[2], f[3]);
}

// The Operand of a Symbol with the identity word.
inline Operand Whole(Symbol* s) {
  Operand op;
  op.symbol = s;
  return op;
}

}  // namespace opseq
