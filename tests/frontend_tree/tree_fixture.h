// Helpers of the front-end tree tests: a pool mark per test and short type makers.
#pragma once

#include <gtest/gtest.h>

#include "frontend/pool_alloc.h"
#include "frontend/types.h"

namespace fetest {

// Every pool object a test makes goes with the mark at its end.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override { GetGlobalPoolAllocator().push(); }
  void TearDown() override { GetGlobalPoolAllocator().pop(); }
};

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

// A structure type with the given members (copied into the pool).
inline TType Struct(const char* name, std::initializer_list<TType> members) {
  TTypeList* list = new TTypeList;
  int line = 1;
  for (const TType& m : members) list->push_back({new TType(m), line++});
  TType t(EbtStruct);
  t.setStruct(list);
  if (name != nullptr) t.setTypeName(TString(name));
  return t;
}

}  // namespace fetest
