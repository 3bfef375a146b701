// The program choice tables, read by the row and column a call code selects
// (the programs each entry holds: expansion_catalogue_test.cpp).
#include "backend/il/il_program_choice.h"
#include "backend/target/zentho.h"
#include "driver_fixture.h"

namespace trt {
namespace {

// A target without a hardware set operation.
class NoSetTarget : public Zentho {
 public:
  explicit NoSetTarget(Compiler* c) : Zentho(false, c) {}
  bool HasHardwareSetOp() override { return false; }
};

// Puts v in the upper half of an operand token, where the choice reads it: Field(5) is 0x50000.
constexpr uint32_t Field(uint32_t v) { return v << 16; }

class ChoiceTableTest : public DriverTest {
 protected:
  // The choice, or the result code its lookup failed with (in `code`).
  ProgramChoice Choose(uint32_t callCode, uint32_t token, HwLimits* t, int* code) {
    *code = 0;
    // A failing lookup leaves by longjmp and arrives here a second time with a non-zero value. The
    // setjmp has to sit in this function because a jump buffer is valid only while the function
    // that filled it is still running.
    if (setjmp(*c->jumpBuffer) != 0) {
      *code = c->resultCode;
      return {};
    }
    return ChooseProgram(callCode, token, t, c);
  }
};

TEST_F(ChoiceTableTest, RowsAndColumnsByField) {
  ASSERT_EQ(Run(IL_SHADER_VERTEX, {}), kCaseDone);
  // The target is built in static storage with placement new, so nothing frees it and the
  // destructor is called by hand at the end of the test.
  alignas(NoSetTarget) static unsigned char storage[sizeof(NoSetTarget)];
  HwLimits* zentho = c->target;
  HwLimits* noSet = new (storage) NoSetTarget(c);
  c->target = zentho;  // constructing a target makes it the compiler's
  struct Case {
    const char* name;
    uint32_t code, token;
    HwLimits* target;
    ChoiceTable table;
    // For SET the row is the relation and the column the way it is done. For CMP the row is the
    // relation with bit 2 flipped, so eq (1) gives 1 ^ 4 = 5. For the reciprocal codes the code
    // picks the row and the field the column: 0x3FFD & 3 = 1 for code 78.
    uint32_t row, column;
  } cases[] = {
      {"SET lt on Zentho: plain set", kExpCallSet, Field(5), c->target, ChoiceTable::kSet, 5, 2},
      {"SET lt without hardware set: conditional move", kExpCallSet, Field(5), noSet, ChoiceTable::kSet, 5, 1},
      {"SET gt/ge only on Zentho", kExpCallSetGtGe, Field(1), c->target, ChoiceTable::kSet, 1, 0},
      {"RCP mode 1: the FF program", 75, Field(1), c->target, ChoiceTable::kRecip, 4, 1},
      {"RCP mode 3: the INF_ELSE_MAX program", 75, Field(3), c->target, ChoiceTable::kRecip, 4, 3},
      {"code 78 reads bits 16-17 only", kExpCallRsqTLow, Field(0x3FFD), c->target, ChoiceTable::kRecip, 6, 1},
      {"CMP eq: index 5", kExpCallCmp, Field(1), c->target, ChoiceTable::kCmp, 5, 0},
      {"LOG mode 2", kExpCallLog, Field(2), c->target, ChoiceTable::kLog, 0, 2},
  };
  for (const Case& k : cases) {
    int code;
    ProgramChoice p = Choose(k.code, k.token, k.target, &code);
    ASSERT_EQ(code, 0) << k.name;
    EXPECT_EQ(p.table, k.table) << k.name;
    EXPECT_EQ(p.row, k.row) << k.name;
    EXPECT_EQ(p.column, k.column) << k.name;
  }
  noSet->~HwLimits();
}

// These lookups succeed, with rows 6 ^ 4 = 2 and 7 ^ 4 = 3, but the entry has no program. A caller
// must therefore test the program pointer as well as the result code.
TEST_F(ChoiceTableTest, CmpWithRelationSixOrSevenSelectsNothing) {
  ASSERT_EQ(Run(IL_SHADER_VERTEX, {}), kCaseDone);
  for (uint32_t relop : {6u, 7u}) {
    int code;
    ProgramChoice p = Choose(kExpCallCmp, Field(relop), c->target, &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(p.row, relop ^ 4u);
    EXPECT_EQ(p.program, nullptr);
  }
}

// Unlike CMP, SET refuses relations 6 and 7 outright. The fields here are not masked before the
// range check: 100 has zero in its two low bits and would pass as mode 0 if they were.
TEST_F(ChoiceTableTest, FieldsOutsideTheTablesFail) {
  ASSERT_EQ(Run(IL_SHADER_VERTEX, {}), kCaseDone);
  struct Case {
    uint32_t code, token;
  } cases[] = {{kExpCallSet, Field(6)}, {kExpCallSetGtGe, Field(7)}, {kExpCallLog, Field(4)},
               {kExpCallLn, Field(0x3FFF)}, {71, Field(4)}, {kExpCallRsqT, Field(100)}};
  for (const Case& k : cases) {
    int code;
    Choose(k.code, k.token, c->target, &code);
    EXPECT_EQ(code, kResultUnsupportedOperand) << k.code << " " << (k.token >> 16);
  }
}

}  // namespace
}  // namespace trt
