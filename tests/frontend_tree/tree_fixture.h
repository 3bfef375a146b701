// Helpers of the front-end tree tests: a pool mark per test and short type makers.
#pragma once

#include <gtest/gtest.h>

#include "frontend/pool_alloc.h"
#include "frontend/types.h"
#include "support/type_makers.h"

namespace fetest {

// Every pool object a test makes goes with the mark at its end.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override { GetGlobalPoolAllocator().push(); }
  void TearDown() override { GetGlobalPoolAllocator().pop(); }
};

using fetypes::ArrayOf;
using fetypes::Mat;
using fetypes::Scalar;
using fetypes::Vec;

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
