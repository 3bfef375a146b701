// Helpers of the tree-construction and folding tests: a pool mark per test, a
// tree builder over its own info sink, and makers for constants and symbols.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "frontend/intermediate.h"
#include "support/type_makers.h"

namespace fold {

inline uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}
inline float FromBits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

using fetypes::Mat;
using fetypes::Scalar;
using fetypes::Vec;

class FoldTest : public ::testing::Test {
 protected:
  // The push comes before the first allocation, so pool memory taken during the test is released
  // by the pop in TearDown. Pointers into the pool must not outlive the test.
  void SetUp() override {
    GetGlobalPoolAllocator().push();
    intermediate = new TIntermediate(sink);
    table = new TSymbolTable;
  }
  void TearDown() override { GetGlobalPoolAllocator().pop(); }

  // Constants: a const type of the given shape holding the values.
  TIntermConstantUnion* Floats(std::initializer_list<float> v, TType t) {
    // The type must describe exactly as many cells as there are values; a Mat(2, 3), for example,
    // needs six.
    constUnion* cells = new constUnion[v.size()];
    size_t i = 0;
    for (float f : v) cells[i++].setFConst(f);
    t.changeQualifier(EvqConst);
    return intermediate->addConstantUnion(cells, t, 0);
  }
  TIntermConstantUnion* Floats(std::initializer_list<float> v) {
    // One value gives a scalar and several give a vector. A matrix needs the overload that takes
    // the type.
    return Floats(v, v.size() == 1 ? Scalar(EbtFloat) : Vec(EbtFloat, static_cast<int>(v.size())));
  }
  TIntermConstantUnion* Ints(std::initializer_list<int> v) {
    constUnion* cells = new constUnion[v.size()];
    size_t i = 0;
    for (int x : v) cells[i++].setIConst(x);
    const int n = static_cast<int>(v.size());
    return intermediate->addConstantUnion(cells, TType(EbtInt, EvqConst, n), 0);
  }
  TIntermConstantUnion* Uints(std::initializer_list<unsigned> v) {
    constUnion* cells = new constUnion[v.size()];
    size_t i = 0;
    for (unsigned x : v) cells[i++].setUConst(x);
    const int n = static_cast<int>(v.size());
    return intermediate->addConstantUnion(cells, TType(EbtUInt, EvqConst, n), 0);
  }
  TIntermConstantUnion* Bools(std::initializer_list<bool> v) {
    constUnion* cells = new constUnion[v.size()];
    size_t i = 0;
    for (bool x : v) cells[i++].setBConst(x);
    const int n = static_cast<int>(v.size());
    return intermediate->addConstantUnion(cells, TType(EbtBool, EvqConst, n), 0);
  }
  // The id and the name are fixed, so two symbols made in one test share both.
  TIntermSymbol* Sym(const TType& t, int line = 0) { return intermediate->addSymbol(1, TString("s"), t, line); }

  // The cells of a constant result (fails the test for anything else).
  static std::vector<constUnion> Cells(TIntermTyped* node, int count) {
    std::vector<constUnion> out;
    TIntermConstantUnion* c = node != nullptr ? node->getAsConstantUnion() : nullptr;
    EXPECT_NE(c, nullptr);
    // EXPECT_NE records the failure but does not leave the function, so this return keeps the loop
    // from reading through a null pointer. The count must not exceed the cells the node holds.
    if (c == nullptr || c->getUnionArrayPointer() == nullptr) return out;
    for (int i = 0; i < count; ++i) out.push_back(c->getUnionArrayPointer()[i]);
    return out;
  }
  static std::vector<uint32_t> FloatBits(std::initializer_list<float> v) {
    std::vector<uint32_t> out;
    for (float f : v) out.push_back(Bits(f));
    return out;
  }
  // Drops the type tags; a test that cares about them has to check them separately.
  static std::vector<uint32_t> RawBits(const std::vector<constUnion>& cells) {
    std::vector<uint32_t> out;
    for (const constUnion& c : cells) out.push_back(c.getBits());
    return out;
  }

  // The intermediate is built on this sink, so its messages can be read here. GoogleTest creates a
  // new fixture object for each test, which means the sink starts out empty.
  TInfoSink sink;
  TIntermediate* intermediate = nullptr;
  TSymbolTable* table = nullptr;
};

}  // namespace fold
