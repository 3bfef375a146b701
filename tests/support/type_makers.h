// Short makers of front-end types for the front-end tests.
#pragma once

#include "frontend/types.h"

namespace fetypes {

inline TType Scalar(TBasicType b, TQualifier q = EvqTemporary) { return TType(b, q, 1); }
inline TType Vec(TBasicType b, int n, TQualifier q = EvqTemporary) { return TType(b, q, n); }
// GLSL matCxR: C columns (nominal size) of R rows (column size).
inline TType Mat(int columns, int rows, TQualifier q = EvqTemporary) {
  return TType(EbtFloat, q, columns, true, false, EbpUndefined, rows);
}
inline TType ArrayOf(TType t, int size) {
  t.setArray(true);
  t.setArraySize(size);
  return t;
}

}  // namespace fetypes
