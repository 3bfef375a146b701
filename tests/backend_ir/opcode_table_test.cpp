/*
 * Checks the table of opcode objects that InitOpcodeInfoTable builds: which numbers have an
 * object, the class and fields of those objects, and what their functions answer. The fixture
 * makes a compiler and an IR arena, builds the table in that arena and keeps a pointer to it for
 * the test bodies. Some tests change or delete an object, which is harmless to the others because
 * each test starts from a table of its own. The last test builds a second table in the same
 * compiler and compares it with the first.
 */
#include <gtest/gtest.h>

#include <set>

#include "backend/ir/compiler.h"
#include "backend/opcodes/opcode_classes.h"
#include "tests/support/compiler_fixture.h"

namespace {

namespace O = OpTables;

// A Compiler with its target and an IR arena, as a compile attempt has them.
struct OpcodeTableTest : ::testing::Test {
  // A failed ASSERT here keeps the test body from running, so the bodies can use compiler and
  // table without checking them for null.
  void SetUp() override {
    compiler = holder.CreateWithTarget();
    ASSERT_NE(compiler, nullptr);
    ASSERT_EQ(compiler->resultCode, 0);
    // The arena has to exist before the table is built, because the opcode objects are allocated
    // in it. The jump point turns an error exit during either step into r.jumped.
    auto r = vxtest::RunUnderJumpPoint(compiler, [this] {
      compiler->MakeAp(Compiler::kIRArena);
      compiler->InitOpcodeInfoTable();
    });
    ASSERT_FALSE(r.jumped);
    table = compiler->opcodeTable;
    ASSERT_NE(table, nullptr);
  }
  vxtest::ClientCompiler holder;
  Compiler* compiler = nullptr;
  // The table as SetUp left it. Building another one changes compiler->opcodeTable but not this
  // pointer.
  OpcodeInfo** table = nullptr;
};

// These are 15 numbers, 0 to 12 and the two single ones, whose table entries stay null.
bool HasNoDescriptor(int k) { return k <= 12 || k == 325 || k == 326; }

TEST_F(OpcodeTableTest, EveryNumberHasItsOwnObject) {
  std::set<OpcodeInfo*> objects;
  for (int k = 0; k < O::kNumOps; ++k) {
    if (HasNoDescriptor(k)) {
      EXPECT_EQ(table[k], nullptr) << k;
      continue;
    }
    ASSERT_NE(table[k], nullptr) << k;
    // Entry 450 holds a second object for operation 62 and reports that number, so an object's
    // opcode is not always its index in the table.
    EXPECT_EQ(table[k]->opcode, k == 450 ? 62u : static_cast<uint32_t>(k)) << k;
    objects.insert(table[k]);
  }
  // The set keeps each address once, so two entries sharing an object would lower the count.
  // Numbers 13 to 450 are 438 entries, less 325 and 326.
  EXPECT_EQ(objects.size(), 436u);
  // The second IrRecipIEEE is a separate object of the same class.
  EXPECT_NE(table[450], table[62]);
  EXPECT_NE(dynamic_cast<::IrRecipIEEE*>(table[450]), nullptr);
  EXPECT_EQ(table[450]->opKind, table[62]->opKind);
  // O::IrPhi is the opcode number, while ::IrPhi with the leading colons is the class of the same
  // name.
  EXPECT_EQ(compiler->Lookup(O::IrPhi), table[137]);
  EXPECT_NE(dynamic_cast<::IrPhi*>(compiler->Lookup(O::IrPhi)), nullptr);
}

TEST_F(OpcodeTableTest, SharedBasesOfTheClassTree) {
  // The inheritance runs one way: IrAdd is an IrAddFloat, but an IrAddFloat is not an IrAdd.
  EXPECT_NE(dynamic_cast<::IrAddFloat*>(table[O::IrAdd]), nullptr);
  EXPECT_EQ(dynamic_cast<::IrAdd*>(table[O::IrAddFloat]), nullptr);
  for (int k : {60, 61, 62, 450}) EXPECT_NE(dynamic_cast<::IrRecipInternal*>(table[k]), nullptr) << k;
  for (int k : {56, 57}) EXPECT_NE(dynamic_cast<::IrLogInternal*>(table[k]), nullptr) << k;
  for (int k : {63, 64, 65}) EXPECT_NE(dynamic_cast<::IrRecipSqrtInternal*>(table[k]), nullptr) << k;
  // The scalar multiply evaluates as the IEEE one but is a class of its own.
  EXPECT_EQ(dynamic_cast<::IrMulIEEE*>(table[O::IrMul]), nullptr);
  int shared = 0;
  for (int k = 0; k < O::kNumOps; ++k) {
    // dynamic_cast of a null pointer gives null, so empty entries add nothing and need no check.
    // The total is 4 + 2 + 3 = 9, which shows that no opcode beyond those listed above has one of
    // these bases.
    shared += dynamic_cast<::IrRecipInternal*>(table[k]) != nullptr || dynamic_cast<::IrLogInternal*>(table[k]) != nullptr ||
              dynamic_cast<::IrRecipSqrtInternal*>(table[k]) != nullptr;
  }
  EXPECT_EQ(shared, 9);
}

TEST_F(OpcodeTableTest, TranscriptionCounts) {
  // Totals over the whole table notice a changed entry that the named cases below leave out,
  // though two opposite changes would cancel out.
  int kindZero = 0, fetching = 0;
  for (int k = 0; k < O::kNumOps; ++k) {
    if (table[k] == nullptr) continue;
    kindZero += table[k]->opKind == 0;
    fetching += table[k]->fetchFlags != 0;
  }
  EXPECT_EQ(kindZero, 19);
  EXPECT_EQ(fetching, 83);
}

// The expected fields of one table entry, with the opcode given as its number.
struct FieldCase {
  int op;
  uint32_t kind;
  uint32_t channelClass;
  uint32_t fetchFlags;
};

TEST_F(OpcodeTableTest, FieldsOfNamedOpcodes) {
  const FieldCase cases[] = {
      {276, 37, 9, 0x841}, {330, 38, 9, 0x2000}, {331, 38, 9, 0x2040}, {81, 15, 0, 0},
      {82, 15, 0, 0},      {83, 19, 0, 0},       {84, 19, 0, 0},       {113, 37, 0, 0},
      {170, 37, 0, 0x3},   {116, 37, 8, 0x1},    {108, 37, 10, 0},     {13, 0, 26, 0},
      {54, 15, 0, 0},      {157, 24, 12, 0},     {272, 14, 6, 0},      {49, 16, 2, 0},
      {153, 20, 15, 0},    {101, 38, 11, 0},     {175, 9, 26, 0},      {341, 19, 16, 0},
      {169, 37, 9, 0x85},  {299, 37, 9, 0x91},   {446, 15, 0, 0x8},    {449, 64, 26, 0},
  };
  for (const FieldCase& c : cases) {
    ASSERT_NE(table[c.op], nullptr) << c.op;
    EXPECT_EQ(table[c.op]->opKind, c.kind) << c.op;
    EXPECT_EQ(table[c.op]->channelClass, c.channelClass) << c.op;
    EXPECT_EQ(table[c.op]->fetchFlags, c.fetchFlags) << c.op;
  }
}

struct InputsCase {
  int op;
  // Passed straight to OperationInputsFor; no instruction is created.
  int inputs;  // the instruction's input count
  int operationInputs;
};

TEST_F(OpcodeTableTest, OperationInputsFollowTheKind) {
  const InputsCase cases[] = {
      {O::IrFetchLoadExt, 2, 2},      // kind 37: 1, + 1 for 0x40
      {O::IrGetBufferInfo, 1, 0},     // kind 38, no input of its own
      {O::IrGetBufferInfoExt, 2, 1},  // 0 + 1 for 0x40
      {O::IrGather4_O, 3, 2},
      {O::IrSampleCBTarn, 3, 2},
      {O::IrGetSampleInfo, 1, 0},
      {O::IrGetSampleInfoExt, 1, 1},
      {O::IrSample_G_CA, 5, 4},       // kind 36: 3, + 1 for 0x10
      {O::IrSampleG_EXT, 6, 5},       // 3, + 2 for 0x20
      {O::IrSample_L_CA, 2, 2},       // kind 37: 1, + 1 for 0x10 (flags 0x91)
      {O::IrSampleCL_EXT, 3, 3},      // 1, + 2 for 0x20 (flags 0x2A1)
      {O::IrLdBufferExt, 2, 2},       // kind 38: 1, + 1 for 0x40
      {O::IrExportRing, 4, 3},        // n - 1
      {O::IrPhi, 5, 5},               // n
      {O::IrMix, 3, 3},
      {O::IrFence, 2, 2},
      {O::IrEvalCentroid, 1, 1},
      {O::IrDot4_8S, 8, 8},
      {O::IrEntry, 0, 0},
      {O::IrPredSetClr, 0, 0},
      {O::IrMulAddFloat, 4, 3},
      {O::IrMovFloat, 2, 1},
      {O::IrCmp2, 2, 2},
      {O::IrLoopStart, 1, 1},
      {O::IrPresubInvert, 1, 1},
      {O::IrLoadConst, 0, -1},
      {O::IrScatter, 4, -1},
      {O::IrCall, 0, -1},
  };
  for (const InputsCase& c : cases)
    EXPECT_EQ(table[c.op]->OperationInputsFor(c.inputs), c.operationInputs) << c.op;
  // Kind 42 (scratch load through the ALU), which setups may give an object.
  OpcodeInfo* load = table[O::IrScratchLoad];
  // This alters the object in the table itself, so later lines of this test would see kind 42 as
  // well.
  load->opKind = 42;
  EXPECT_EQ(load->OperationInputsFor(1), 1);
  EXPECT_EQ(load->OperationInputsFor(3), 2);
}

// The pointer arguments are null, so these default versions must answer without reading them.
// "Nothing done" is 3 from Simplify but 4 from Rewrite.
TEST_F(OpcodeTableTest, BaseOperationsAnswerNothingDone) {
  OpcodeInfo* o = table[O::IrCondJmp];
  NumberRep r{};
  EXPECT_FALSE(o->ReturnsIntMinOneOrZero());
  EXPECT_FALSE(o->ReturnsZeroOrFloatOne());
  EXPECT_FALSE(o->EvalBool(r, nullptr, compiler));
  EXPECT_EQ(o->Simplify(nullptr, nullptr, compiler), 3);
  EXPECT_FALSE(o->RewriteWithUses(nullptr, compiler));
  EXPECT_FALSE(o->Fold(nullptr, compiler));
  EXPECT_EQ(o->Rewrite(nullptr, 0, nullptr, compiler), 4);
  EXPECT_EQ(o->ReadArgsForFetch(), 0u);
  EXPECT_EQ(o->InternalRoundingMode(), 0);
}

// An opcode object goes back to its arena only while it is the latest
// allocation there; any other stays until the arena is released.
TEST_F(OpcodeTableTest, DeletingAnObjectGivesBackOnlyTheLatestAllocation) {
  Arena* ir = compiler->arenas[Compiler::kIRArena];
  ir->SetRecycle(true);
  size_t before = ir->Size();
  OpcodeInfo* none = nullptr;
  delete none;
  // Later allocations follow this object, so the arena's size stays as it was. The table entry now
  // points to a destroyed object and must not be used again in this test.
  delete table[O::IrCondJmp];
  EXPECT_EQ(ir->Size(), before);
  OpcodeInfo* latest = new (ir) ::IrCondJmp();
  EXPECT_GT(ir->Size(), before);
  delete latest;
  EXPECT_EQ(ir->Size(), before);
}

TEST_F(OpcodeTableTest, TwoAttemptsBuildIdenticalTables) {
  // Addresses and field values are copied before the second build, so the comparison never has to
  // read the first table or its objects afterwards.
  OpcodeInfo* first[O::kNumOps];
  uint32_t fields[O::kNumOps][4];
  for (int k = 0; k < O::kNumOps; ++k) {
    first[k] = table[k];
    if (table[k] != nullptr) {
      fields[k][0] = table[k]->opKind;
      fields[k][1] = table[k]->opcode;
      fields[k][2] = table[k]->channelClass;
      fields[k][3] = table[k]->fetchFlags;
    }
  }
  auto r = vxtest::RunUnderJumpPoint(compiler, [this] {
    compiler->MakeAp(Compiler::kIRArena);
    compiler->InitOpcodeInfoTable();
  });
  ASSERT_FALSE(r.jumped);
  OpcodeInfo** second = compiler->opcodeTable;
  ASSERT_NE(second, table);
  for (int k = 0; k < O::kNumOps; ++k) {
    // The null pattern is compared first because the fields row of an empty entry was never filled
    // in; the next line skips those entries.
    ASSERT_EQ(second[k] == nullptr, first[k] == nullptr) << k;
    if (second[k] == nullptr) continue;
    EXPECT_NE(second[k], first[k]) << k;
    EXPECT_EQ(second[k]->opKind, fields[k][0]) << k;
    EXPECT_EQ(second[k]->opcode, fields[k][1]) << k;
    EXPECT_EQ(second[k]->channelClass, fields[k][2]) << k;
    EXPECT_EQ(second[k]->fetchFlags, fields[k][3]) << k;
  }
}

}  // namespace
