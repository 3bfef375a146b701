// Operand shapes: what every new instruction receives from its opcode's setup.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "backend/opcodes/opcode_setup.h"
#include "tests/backend_ir/opcode_fixture.h"

namespace {

namespace O = OpTables;
using optest::OpcodeFixture;

// The shape test compares the whole flag word, not single bits: it expects the row's flags plus 1
// for the alive bit. A setup that sets one more flag than its row names therefore fails. The
// IrCmp1S row, for example, expects 0x18000 + 0x10 + 0x8 + 1 = 0x18019.
constexpr uint32_t kPseudo = 0x18000;  // the two pseudo-operation bits
constexpr uint32_t kSideEffect = 0x8;
constexpr uint32_t kRoot = 0x10;
constexpr uint32_t kExport = 0x2;

// One row per shape: outputs, inputs, the flag bits beside the alive bit, and
// whether the instruction is entered in the root set (in a pixel shader; the
// rows marked export leave a geometry shader's root set alone).
struct ShapeRow {
  // Used in failure messages alone; the opcodes string decides what is tested.
  const char* shape;
  // Decimal opcode numbers and inclusive ranges, in the form that Opcodes() reads. An opcode may
  // stand in one row only.
  const char* opcodes;
  int outputs;
  int inputs;
  uint32_t flags;
  // Kept apart from kRoot in flags because the two can differ: calls and returns carry the flag
  // but are not entered in the set.
  bool inRootSet;
  bool exportRow = false;
};

// The shape table on the Zentho target: feature-word bits 19, 21 and 22 clear,
// IrLit with one input, scratch loads not through vertex fetch, flag 77 off.
const ShapeRow kShapes[] = {
    {"1 output, 1 input",
     "20, 21, 23, 25, 42, 48, 53, 55-57, 60-67, 74, 75, 85, 88, 89, 91, 93, 94, 96-98, 100, 131, 161-164, 179, 190, "
     "191, 193, 194, 198, 229-232, 237, 242-246, 254, 255, 259, 260, 270, 287, 289, 290, 327, 336, 339, 340, 342, "
     "368, 369, 374, 375, 405, 406, 415-418, 425, 434-448, 450",
     1, 1, 0, false},
    {"1 output, 2 inputs",
     "17, 18, 22, 24, 26-28, 30, 38-41, 43-46, 50-52, 58, 59, 68-73, 90, 95, 171-174, 180, 183-189, 195-197, "
     "199-210, 215-219, 223-228, 233, 234, 239-241, 247-253, 337, 338, 341, 347-349, 352, 367, 376, 377, 379-389, "
     "391-401, 403, 404, 407, 408, 410-412, 433",
     1, 2, 0, false},
    {"1 output, 2 inputs, kind 19", "343-345, 426-430", 1, 2, 0, false},
    {"1 output, 3 inputs",
     "19, 29, 35-37, 152, 158, 165-168, 175, 235, 236, 238, 256-258, 261-267, 346, 378, 390, 402, 409, 413, 414, "
     "419-424, 431, 432",
     1, 3, 0, false},
    {"1 output, 8 inputs", "268, 269", 1, 8, 0, false},
    {"1 output, 0 inputs", "87, 178", 1, 0, 0, false},
    {"two-input kills", "31-34, 211-214, 221, 222", 1, 2, kRoot, true},
    {"one-input kills and stores", "76-80, 350, 370, 371", 1, 1, kRoot, true},
    {"UAV operations", "353-364", 1, 2, kRoot, true},
    {"IrUavReadXchg", "365", 1, 2, kRoot, true},
    {"IrUavReadNop", "366", 1, 2, 0, false},
    {"IrTfWrite", "373", 0, 1, kRoot, true},
    {"IrFence", "351", 1, 0, kSideEffect | kRoot, true},
    {"IrCmp1D, IrJumpTable", "135, 449", 0, 1, kSideEffect | kRoot, true},
    {"IrCmp2", "134", 0, 2, kSideEffect | kRoot, true},
    {"IrCmp1S", "136", 0, 1, kSideEffect | kPseudo | kRoot, true},
    {"loop and while starts", "126, 273", 1, 1, kSideEffect | kPseudo | kRoot, true},
    {"calls and returns", "13, 14, 271, 288", 0, 0, kSideEffect | kPseudo | kRoot, false},
    {"IrLdVpmAcMask", "372", 1, 0, kSideEffect, false},
    {"IrEntry, IrExit", "132, 133", 0, 0, kPseudo, false},
    {"merges and undefined values", "128, 130, 181, 293", 1, 0, kPseudo, false},
    {"allocations", "142-145", 1, 0, kPseudo, false},
    {"loop index and one-input presubtracts", "127, 148, 151", 1, 1, kPseudo, false},
    {"IrProjection", "129", 1, 1, kPseudo, false},
    {"two-input presubtracts", "149, 150", 1, 2, kPseudo, false},
    {"texture fetches, 1 input",
     "102-115, 169, 170, 275, 277-280, 282, 284, 291, 306, 309, 329, 332, 333", 1, 1, 0, false},
    {"IrFetchTextureMapKill", "116", 1, 1, kSideEffect, false},
    {"texture fetches, 2 inputs", "276, 292, 296, 297, 299-303, 305, 307, 308, 310, 334, 335", 1, 2, 0, false},
    {"texture fetches, 3 inputs", "311, 312, 314, 316-318, 320, 321, 323", 1, 3, 0, false},
    {"texture fetches, 4 inputs", "315, 322, 324", 1, 4, 0, false},
    {"IrGetSampleInfo", "328", 1, 0, 0, false},
    {"gradient fetches, 3 inputs", "117, 281, 283", 1, 3, 0, false},
    {"gradient fetches, 4 inputs", "298, 304", 1, 4, 0, false},
    {"gradient fetches, 5 inputs", "313, 319", 1, 5, 0, false},
    {"vertex fetches, 1 input", "101, 285, 294, 331", 1, 1, 0, false},
    {"vertex fetches, 2 inputs", "286", 1, 2, 0, false},
    {"IrGetBufferInfo", "330", 1, 0, 0, false},
    {"no setup of its own", "15, 16, 54, 92, 120-122, 124, 125, 138-141, 146, 147, 160, 182, 192, 220", 0, 0, 0, false},
    // Setups that do more than the table's shapes.
    {"exports", "47, 99", 0, 1, kExport | kRoot, true, true},
    {"IrExportRing", "272", 1, 1, kExport | kRoot, true, true},
    {"IrLoadInterp", "123", 1, 0, kPseudo, false},
    {"IrLoadConst", "118", 1, 0, kPseudo, false},
    {"IrLoadTemp", "119", 1, 0, kPseudo, false},
    {"IrLoad, flag 77 off", "159", 1, 0, kPseudo, false},
    {"IrMemIndex", "295", 1, 0, kPseudo, false},
    {"IrPhi", "137", 1, 0, kPseudo, false},
    {"IrMix", "157", 1, 0, kPseudo, false},
    {"IrCbLoad, IrScratchLoad, IrScratchStore", "274, 176, 177", 1, 2, 0, false},
    {"IrLit with one input", "49", 1, 1, 0, false},
    {"predicate sets, bit 22 clear", "81-84, 86", 1, 1, 0, false},
    {"derivatives, bit 21 clear", "153-156", 1, 1, 0, false},
};

// Expands a row's list, so that "53, 55-57" gives 53, 55, 56, 57. The list may hold only numbers,
// dashes, commas and spaces: strtol does not move past other text, and the loop would then never
// reach the terminator.
std::vector<int> Opcodes(const char* list) {
  std::vector<int> out;
  const char* p = list;
  while (*p != '\0') {
    char* end;
    long a = std::strtol(p, &end, 10);
    long b = a;
    // Parsing starts after the dash, because strtol would otherwise take it as a minus sign and
    // read "-57" as a negative end of the range.
    if (*end == '-') b = std::strtol(end + 1, &end, 10);
    for (long o = a; o <= b; ++o) out.push_back(static_cast<int>(o));
    p = end;
    while (*p == ',' || *p == ' ') ++p;
  }
  return out;
}

using OpcodeShapeTest = OpcodeFixture;

// Turns the table round into a map from opcode to row, checks that the map covers the opcode table
// exactly, then creates one instruction of each opcode under both shader kinds and compares it
// with its row.
TEST_F(OpcodeShapeTest, EveryOpcodeWithAnObjectTakesItsShape) {
  std::map<int, const ShapeRow*> rowOf;
  for (const ShapeRow& row : kShapes) {
    // emplace refuses a key that is already present, so an opcode listed twice is reported here
    // and keeps its first row.
    for (int op : Opcodes(row.opcodes)) EXPECT_TRUE(rowOf.emplace(op, &row).second) << op << " in two rows";
  }
  // Exactly the opcodes with an object: 13-450 but 325 and 326.
  for (int op = 0; op < O::kNumOps; ++op) {
    // Checked in both directions: an object without a row fails, and so does a row whose opcode
    // has no object.
    EXPECT_EQ(rowOf.count(op) != 0, compiler->opcodeTable[op] != nullptr) << op;
    EXPECT_EQ(rowOf.count(op) != 0, op >= 13 && op != 325 && op != 326) << op;
  }
  for (int kind : {1, 2}) {  // a pixel and a geometry shader
    // Set before the instructions are made, since the export rows enter the root set under kind 1
    // and stay out of it under kind 2.
    cfg->shaderKind = kind;
    for (const auto& [op, row] : rowOf) {
      IRInst* i = nullptr;
      // A jump out of New would leave i null, so the test has to stop here before the checks below
      // read through it.
      ASSERT_FALSE(Run([&] { i = New(static_cast<O::Op>(op)); }).jumped) << op;
      SCOPED_TRACE(testing::Message() << "opcode " << op << " (" << row->shape << "), shader kind " << kind);
      EXPECT_EQ(i->numOutputs, row->outputs);
      EXPECT_EQ(i->numInputs, row->inputs);
      EXPECT_EQ(i->flags, 1u | row->flags);
      // Entry is looked up by the instruction's address, so instructions left in the set by
      // earlier rounds do not disturb the answer. For opcode 47 this expects true under kind 1 and
      // false under kind 2.
      EXPECT_EQ(InRootSet(i), row->inRootSet && !(row->exportRow && kind == 2));
    }
  }
}

TEST_F(OpcodeShapeTest, ReadNopLeavesTheRootFlagClearedWhateverWasSet) {
  IRInst* nop = New(O::IrUavReadNop);
  // Set by hand so that the second Setup call has something to clear; a fresh IrUavReadNop already
  // lacks the flag and could not show the difference.
  nop->flags |= kRoot;
  nop->opInfo->Setup(nop, compiler);
  EXPECT_EQ(nop->flags & kRoot, 0u);
  EXPECT_FALSE(InRootSet(nop));
  EXPECT_EQ(nop->kindData[1], 1u);
  IRInst* xchg = New(O::IrUavReadXchg);
  EXPECT_TRUE(InRootSet(xchg));
  // Both opcodes have the same value here, so the root flag and the root set are what tell them
  // apart in this test.
  EXPECT_EQ(xchg->kindData[1], 1u);
}

// The setups that ask the target: feature-word bits 19, 21 and 22, scratch loads
// through vertex fetch, the one-input IrLit and the effect of flag 77.
TEST_F(OpcodeShapeTest, TheTargetsAnswersChooseTheShapeAndKind) {
  // One set of target answers with the input count and kind they must lead to. The output count is
  // 1 in each case and is checked in the loop.
  struct Case {
    const char* what;
    uint32_t featureBits;
    bool scratchViaVertexFetch;
    bool litHasOneInput;
    O::Op op;
    int inputs;
    uint32_t kind;
  };
  // The first two rows differ in bit 19 alone, which moves the scratch load from kind 43 to kind
  // 42 although vertex fetch stays on.
  const Case cases[] = {
      {"scratch load through vertex fetch", 0, true, true, O::IrScratchLoad, 2, 43},
      {"bit 19 wins over vertex fetch", 1u << 19, true, true, O::IrScratchLoad, 2, 42},
      {"bit 19, scratch load", 1u << 19, false, true, O::IrScratchLoad, 2, 42},
      {"bit 19, scratch store", 1u << 19, false, true, O::IrScratchStore, 2, 40},
      {"IrLit with three inputs", 0, false, false, O::IrLit, 3, 16},
      {"bit 22, predicate set", 1u << 22, false, true, O::IrPredSetGT, 2, 19},
      {"bit 22, predicate pop", 1u << 22, false, true, O::IrPredSetPop, 2, 19},
      {"bit 21, derivative", 1u << 21, false, true, O::IrDsy1, 2, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A setup can change opKind in the opcode's shared object. Rebuilding the table gives each
    // case new objects, so a kind chosen in one round cannot pass for the result of the next.
    ASSERT_FALSE(Run([&] { compiler->InitOpcodeInfoTable(); }).jumped);
    optest::TestTarget* t = Test();
    // Test() hands back the same target in each round, so all three answers are assigned again,
    // including those that a case leaves at their usual value.
    t->featureBits = c.featureBits;
    t->scratchViaVertexFetch = c.scratchViaVertexFetch;
    t->litHasOneInput = c.litHasOneInput;
    IRInst* i = New(c.op);
    EXPECT_EQ(i->numOutputs, 1);
    EXPECT_EQ(i->numInputs, c.inputs);
    EXPECT_EQ(i->opInfo->opKind, c.kind);
  }
  // Both derivative forms allow fine derivatives; the two-input form keeps the
  // fetch swizzle word the constructor left.
  IRInst* dsy = New(O::IrDsy1);
  EXPECT_EQ(dsy->opInfo->fetchFlags & 0x2u, 0x2u);
  EXPECT_EQ(dsy->kindData[7], 0u);
}

// The counterpart of the "IrLoad, flag 77 off" row, which expects kPseudo alone. With the flag on,
// the word becomes 0x18019, yet the load is still not entered in the root set.
TEST_F(OpcodeShapeTest, PreservedInputLoadsAreMarkedRootOutsideTheRootSet) {
  optest::TestTarget* t = Test();
  // The flag is switched on in the target and in the compiler, and before New, because the setup
  // chooses the flags while the instruction is being made.
  t->SetOptFlag(77);
  compiler->SetOptFlag(77);
  IRInst* load = New(O::IrLoad);
  EXPECT_EQ(load->flags, 1u | kPseudo | kSideEffect | kRoot);
  EXPECT_FALSE(InRootSet(load));
}

}  // namespace
