/*
 * Checks the two lookup tables that negate a comparison or swap its operands against one expected
 * row per relation, and that applying either table twice gives the relation back.
 */
#include <gtest/gtest.h>

#include "backend/opcodes/op_tables.h"

namespace {

using namespace OpTables;

TEST(RelOpTable, ComplementAndFlipOfEachRelation) {
  struct Row {
    // The complement inverts the result with the operands in place; the flip swaps the operands
    // and keeps the result, so equality flips to itself.
    RelOp op, complement, flip;
  };
  // a == b  <->  !(a != b); a > b <-> !(a <= b) <-> b < a; and so on.
  const Row rows[] = {
      {RelOpEqual, RelOpNotEqual, RelOpEqual},
      {RelOpNotEqual, RelOpEqual, RelOpNotEqual},
      {RelOpGreater, RelOpLessEqual, RelOpLess},
      {RelOpGreaterEqual, RelOpLess, RelOpLessEqual},
      {RelOpLess, RelOpGreaterEqual, RelOpGreater},
      {RelOpLessEqual, RelOpGreater, RelOpGreaterEqual},
      {RelOpIntEqual, RelOpIntNotEqual, RelOpIntEqual},
      {RelOpIntNotEqual, RelOpIntEqual, RelOpIntNotEqual},
      {RelOpNone, RelOpNone, RelOpNone},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.op);
    EXPECT_EQ(Complement_RelOpTable[r.op], r.complement);
    EXPECT_EQ(Flip_RelOpTable[r.op], r.flip);
    EXPECT_EQ(Complement_RelOpTable[Complement_RelOpTable[r.op]], r.op);
    EXPECT_EQ(Flip_RelOpTable[Flip_RelOpTable[r.op]], r.op);
  }
}

}  // namespace
