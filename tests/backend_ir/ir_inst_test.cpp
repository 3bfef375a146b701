/*
 * Checks how IR instructions are built, copied, cloned, saved and queried, and which register
 * number a CFG gives them for encoding. New constructs each instruction in the fixture's IR arena,
 * and that also moves the compiler's id counter and may set bits in the current CFG's flags, so
 * the tests reset or record that shared state first. Sources 1 to 5 are stored in the instruction
 * itself and later ones in separate records, which copies must not share. The encoding tests fill
 * register tables in the CFG, then choose flags and an allocation mode before they ask for a
 * number.
 */
#include "backend/ir/ir_inst.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "backend/ir/reg_types.h"
#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/opcode_setup.h"
#include "backend/opt/ssa/value_data.h"
#include "backend/target/hw_limits.h"
#include "tests/backend_ir/ir_fixture.h"

namespace {

namespace O = OpTables;
using SW = SwizzleOrMaskInfo;

// Each test gets a new compiler and CFG from the fixture, so ids start at 0 and the CFG has no use
// lists until a test asks for them.
struct IrInstTest : vxtest::IrFixture {};

struct ShapeCase {
  O::Op op;
  // The packed swizzle, one byte per channel: 0x03030303 reads w in all four channels.
  uint32_t source1;
  uint32_t otherSources;
  int32_t inputs;  // the opcode's set-up shape: one output, this many inputs
};

// A scalar opcode starts with source 1 reading w everywhere and its other sources reading x. The
// rest start with the identity in all sources, including IrMaxInt, which lies past the end of the
// op table.
TEST_F(IrInstTest, NewInstructionsReadTheirSourcesByScalarRow) {
  const ShapeCase cases[] = {
      {O::IrAdd, 0x03030303u, 0x00000000u, 2},  // a scalar row of the Zentho op table
      {O::IrAddFloat, kIdentitySwizzle, kIdentitySwizzle, 2},
      {O::IrMovFloat, kIdentitySwizzle, kIdentitySwizzle, 1},
      {O::IrMaxInt, kIdentitySwizzle, kIdentitySwizzle, 2},  // beyond the op table
  };
  for (const ShapeCase& c : cases) {
    IRInst* i = New(c.op);
    SCOPED_TRACE(c.op);
    EXPECT_EQ(i->operands[1].swizzle.Value(), c.source1);
    for (int s = 2; s <= 5; ++s) EXPECT_EQ(i->operands[s].swizzle.Value(), c.otherSources) << s;
    // A destination swizzle of 0 writes all four channels.
    EXPECT_EQ(i->operands[0].swizzle.Value(), 0u);
    for (int s = 0; s <= 5; ++s) {
      EXPECT_EQ(i->operands[s].regNum, -1);
      // -1 and 118 are the values of an operand that names no register; ClearOperand puts the same
      // pair back.
      EXPECT_EQ(i->operands[s].regType, 118u);
      EXPECT_EQ(i->operands[s].reg, nullptr);
      EXPECT_EQ(i->operands[s].parm, nullptr);
    }
    EXPECT_EQ(i->flags, kInstAlive);
    EXPECT_EQ(i->numOutputs, 1);
    EXPECT_EQ(i->numInputs, c.inputs);
    EXPECT_EQ(i->constPlacement.Value(), kIdentitySwizzle);
    EXPECT_EQ(i->opInfo, compiler->Lookup(c.op));
    EXPECT_EQ(i->block, nullptr);
    // The list is null because the CFG does not have kCfgUseLists set here.
    EXPECT_EQ(i->useList, nullptr);
  }
}

TEST_F(IrInstTest, IdsComeFromTheCounter) {
  IRInst* a = New(O::IrMovFloat);
  IRInst* b = New(O::IrMovFloat);
  EXPECT_EQ(a->id, 0u);
  EXPECT_EQ(b->id, 1u);
  // The counter holds the next id to give out, not the last one given.
  EXPECT_EQ(compiler->instIdCounter, 2);
}

TEST_F(IrInstTest, ShaderWideFactsGoIntoTheCfgFlags) {
  const struct {
    O::Op op;
    uint32_t flags;
  } cases[] = {{O::IrFetchTextureMap, 0x400000},  {O::IrImmedConstBuffer, 0x2000000},
               {O::IrCbLoad, 0x400000},           {O::IrScratchLoad, 0x2000000},
               {O::IrScratchStore, 0x2000000},    {O::IrDsx, 0x400000},
               {O::IrFetchTextureMapGradients, 0x400000}, {O::IrAddFloat, 0},
               {O::IrFetchVertex, 0}};
  for (const auto& c : cases) {
    // Cleared before each construction, so that the bits seen afterwards come from this opcode
    // alone.
    cfg->flags = 0;
    New(c.op);
    EXPECT_EQ(cfg->flags, c.flags) << c.op;
  }
}

TEST_F(IrInstTest, UseListOnlyWhileTheCfgKeepsThem) {
  EXPECT_EQ(New(O::IrMovFloat)->useList, nullptr);
  cfg->flags |= kCfgUseLists;
  IRInst* i = New(O::IrMovFloat);
  ASSERT_NE(i->useList, nullptr);
  EXPECT_EQ(i->useList->Count(), 0u);
  // The list has room for two uses from the start, while its count is still 0.
  EXPECT_EQ(i->useList->Capacity(), 2u);
  // The use list comes from the scratch arena although the instruction itself is in the IR arena,
  // so the two have separate lifetimes.
  EXPECT_EQ(Arena::ArenaOf(i->useList), compiler->arenas[Compiler::kScratchArena]);
}

TEST_F(IrInstTest, CopyGivesExtraOperandsRecordsOfTheirOwn) {
  IRInst* from = New(O::IrMulAddFloat);
  // Raised by hand so that sources 6 and 7, which need records outside the instruction, count as
  // inputs.
  from->numInputs = 7;
  IRInst::Operand op6{};
  op6.regNum = 66;
  op6.regType = O::kRegR;
  op6.swizzle = SW(3, 2, 1, 0);
  IRInst::Operand op7 = op6;
  op7.regNum = 77;
  from->SetOperand(6, &op6, compiler);
  from->SetOperand(7, &op7, compiler);
  from->kindData[4] = 0xabcd;
  from->flags |= kInstRoot;
  from->useCount = 9;

  IRInst* to = New(O::IrMovFloat);
  // Set before the copy to show that the target keeps its own use count. Its id survives as well,
  // while opcode, flags and kindData come from the source.
  to->useCount = 3;
  const uint32_t toId = to->id;
  to->Copy(from, compiler);
  EXPECT_EQ(to->id, toId);
  EXPECT_EQ(to->useCount, 3);
  EXPECT_EQ(to->opInfo, from->opInfo);
  EXPECT_EQ(to->kindData[4], 0xabcdu);
  EXPECT_EQ(to->flags, from->flags);
  ASSERT_NE(to->extraOperands, nullptr);
  EXPECT_NE(to->extraOperands, from->extraOperands);
  ASSERT_NE(to->GetOperand(6), nullptr);
  // A new vector alone would not be enough: if its entries still pointed at the same records, the
  // write below would change the source too.
  EXPECT_NE(to->GetOperand(6), from->GetOperand(6));
  EXPECT_NE(to->GetOperand(7), from->GetOperand(7));
  EXPECT_EQ(to->GetOperand(6)->regNum, 66);
  EXPECT_EQ(to->GetOperand(7)->regNum, 77);
  EXPECT_EQ(to->GetOperand(7)->swizzle, SW(3, 2, 1, 0));
  to->GetOperand(6)->regNum = 1;
  EXPECT_EQ(from->GetOperand(6)->regNum, 66);
}

TEST_F(IrInstTest, CopyOfASourceWhoseInputsDroppedSharesNoRecords) {
  // The source once had seven inputs and now has five: its records for sources
  // 6 and 7 still exist.
  for (int inputs : {5, 2}) {
    IRInst* from = New(O::IrMulAddFloat);
    from->numInputs = 7;
    IRInst::Operand op6{};
    op6.regNum = 66;
    op6.regType = O::kRegR;
    from->SetOperand(6, &op6, compiler);
    from->SetOperand(7, &op6, compiler);
    // Lowered only after the records exist. 5 is the last count that fits in the instruction
    // itself and 2 lies well below it. In both cases the copy must go by the records present and
    // not by the input count.
    from->numInputs = inputs;

    IRInst* to = New(O::IrMovFloat);
    to->Copy(from, compiler);
    EXPECT_NE(to->extraOperands, from->extraOperands) << inputs;
    IRInst::Operand other{};
    other.regNum = 5;
    // Storing into source 6 writes to a record the copy already has. Had that record been shared,
    // the source would now read 5 in place of 66.
    to->SetOperand(6, &other, compiler);
    ASSERT_NE(to->GetOperand(6), nullptr);
    EXPECT_NE(to->GetOperand(6), from->GetOperand(6)) << inputs;
    EXPECT_EQ(from->GetOperand(6)->regNum, 66) << inputs;
    EXPECT_EQ(to->GetOperand(7)->regNum, 66) << inputs;
  }
}

// Offsets and sampler state are kept in a fetch record outside the operands. The clone starts with
// equal contents, and later changes to its record must not reach the original.
TEST_F(IrInstTest, ACloneOfAFetchHasAFetchRecordOfItsOwn) {
  for (O::Op op : {O::IrFetchTextureMap, O::IrSampleG}) {
    IRInst* fetch = New(op);
    FetchRecord* original = GetFetchRecord(fetch);
    ASSERT_NE(original, nullptr);
    original->offsetX = 0x10;  // one texel in fixed point
    original->sampler = 3;
    IRInst* clone = fetch->Clone(compiler, false);
    FetchRecord* copy = GetFetchRecord(clone);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original) << op;
    EXPECT_EQ(copy->offsetX, 0x10) << op;
    EXPECT_EQ(copy->sampler, 3u) << op;
    // The test never sets magFilter; 3 is what the record started with, and the clone must carry
    // that over too.
    EXPECT_EQ(copy->magFilter, 3) << op;
    copy->offsetY = 0x20;
    copy->sampler = 4;
    EXPECT_EQ(original->offsetY, 0) << op;
    EXPECT_EQ(original->sampler, 3u) << op;
  }
}

TEST_F(IrInstTest, CloneStepsTheCounterBackOnlyWhenAsked) {
  IRInst* a = New(O::IrAddFloat);
  a->numInputs = 2;
  int before = compiler->instIdCounter;
  // With true the clone takes the next id and the counter is then stepped back. The next
  // instruction gets the same id, so the caller must not keep both as distinct instructions.
  IRInst* kept = a->Clone(compiler, true);
  EXPECT_EQ(compiler->instIdCounter, before);
  EXPECT_EQ(kept->id, static_cast<uint32_t>(before));
  EXPECT_EQ(New(O::IrMovFloat)->id, kept->id);  // the next one gets the same id
  before = compiler->instIdCounter;
  IRInst* advanced = a->Clone(compiler, false);
  EXPECT_EQ(compiler->instIdCounter, before + 1);
  EXPECT_EQ(advanced->id, static_cast<uint32_t>(before));
  EXPECT_EQ(advanced->numInputs, 2);
  // A clone belongs to no block and has no neighbours or uses, whatever the instruction it was
  // made from.
  EXPECT_EQ(advanced->block, nullptr);
  EXPECT_EQ(advanced->prev, nullptr);
  EXPECT_EQ(advanced->next, nullptr);
  EXPECT_EQ(advanced->useCount, 0);

  IRInst* b = New(O::IrMovFloat);
  before = compiler->instIdCounter;
  // Unlike Copy, which keeps the target's id, this takes a fresh one from the counter.
  b->CopyWithNewId(a, compiler);
  EXPECT_EQ(b->id, static_cast<uint32_t>(before));
  EXPECT_EQ(compiler->instIdCounter, before + 1);
}

// Bit 1 of the mask stands for the use count and bit 2 for the id. With mask 1 the id stays at 50
// and the use count goes back from 5 to 4.
TEST_F(IrInstTest, RestoreTakesBackWhatTheMaskNames) {
  const struct {
    int mask;
    bool idBack;
    bool usesBack;
  } cases[] = {{1, false, true}, {2, true, false}, {3, true, true}, {0, false, false}};
  for (const auto& c : cases) {
    IRInst* i = New(O::IrMovFloat);
    i->id = 40;
    i->useCount = 4;
    SavedInstInfo info{};
    i->SaveCommonInstParts(&info, c.mask);
    i->id = 50;
    i->useCount = 5;
    i->RestoreCommonInstParts(&info);
    EXPECT_EQ(i->id, c.idBack ? 40u : 50u) << c.mask;
    EXPECT_EQ(i->useCount, c.usesBack ? 4 : 5) << c.mask;
    // Restoring clears the mask, and as the row with mask 0 shows, a cleared mask restores
    // nothing.
    EXPECT_EQ(info.mask, 0u);
    EXPECT_EQ(info.id, 0u);
    if (c.usesBack) {
      EXPECT_EQ(info.useCount, 0);
    }
  }
}

TEST_F(IrInstTest, OperandAccess) {
  IRInst* i = New(O::IrAddFloat);
  EXPECT_EQ(i->GetOperand(9), nullptr);
  EXPECT_EQ(i->GetOperand(5), &i->operands[5]);
  IRInst* def = New(O::IrMovFloat);
  i->SetOperand(7, def, compiler);
  ASSERT_NE(i->extraOperands, nullptr);
  // Source 7 is entry 1 of the extra vector, since entry 0 is source 6. Storing it also makes the
  // record for 6, so the count is 2.
  EXPECT_EQ(i->extraOperands->Count(), 2u);
  EXPECT_EQ(i->GetOperand(7)->parm, def);
  // A record made for a lower source has the defaults.
  EXPECT_EQ(i->GetOperand(6)->regNum, -1);
  EXPECT_EQ(i->GetOperand(6)->regType, 118u);
  EXPECT_EQ(i->GetOperand(6)->swizzle.Value(), kIdentitySwizzle);
  EXPECT_EQ(i->GetOperand(9), nullptr);
  // That read left null slots for sources 8 and 9: storing into them makes
  // their records.
  IRInst* other = New(O::IrMovFloat);
  i->SetOperand(9, other, compiler);
  ASSERT_NE(i->GetOperand(9), nullptr);
  EXPECT_EQ(i->GetOperand(9)->parm, other);
  ASSERT_NE(i->GetOperand(8), nullptr);
  EXPECT_EQ(i->GetOperand(8)->regType, 118u);
  EXPECT_EQ(i->GetOperand(7)->parm, def);

  IRInst::Operand& o = i->operands[2];
  o.regNum = 12;
  o.regType = O::kRegR;
  o.parm = def;
  o.flags = kOperandNegate | kOperandAbs | 0x40;
  o.swizzle = SW(1, 1, 1, 1);
  i->ClearOperand(2);
  EXPECT_EQ(o.regNum, -1);
  EXPECT_EQ(o.regType, 118u);
  EXPECT_EQ(o.parm, nullptr);
  EXPECT_EQ(o.flags, 0x40u);                 // other bits stay
  EXPECT_EQ(o.swizzle, SW(1, 1, 1, 1));      // the swizzle stays
  // The argument is the operand's number: the destination, 0, starts with swizzle 0, and a source
  // starts with the identity.
  o.Init(0);
  EXPECT_EQ(o.swizzle.Value(), 0u);
  o.Init(3);
  EXPECT_EQ(o.swizzle.Value(), kIdentitySwizzle);

  IRInst::Operand src{};
  src.regNum = 8;
  src.regType = O::kRegC;
  src.flags = kOperandNegate | 0x100;
  src.swizzle = SW(2, 2, 0, 1);
  o.flags = kOperandAbs | 0x40;
  o.Copy(&src);
  EXPECT_EQ(o.regNum, 8);
  // Only the negate and abs bits are taken from the source. The abs bit held before is gone, 0x40
  // stays, and 0x100 does not come across.
  EXPECT_EQ(o.flags, kOperandNegate | 0x40u);
  // Takes swizzle and modifiers but not the register, so regNum is still 8.
  o.CopyAttributes(&i->operands[1]);
  EXPECT_EQ(o.swizzle.Value(), kIdentitySwizzle);
  EXPECT_EQ(o.flags, 0x40u);
  EXPECT_EQ(o.regNum, 8);
  // Sets or clears exactly the bits given: 0x40 with 0x300 set is 0x340, and clearing 0x100 then
  // leaves 0x240.
  o.CopyFlag(0x300, true);
  EXPECT_EQ(o.flags, 0x340u);
  o.CopyFlag(0x100, false);
  EXPECT_EQ(o.flags, 0x240u);
  i->CopyOperand(3, def, 2);
  EXPECT_EQ(i->operands[3].regNum, -1);
  i->ResetAllFlags();
  // This clears kInstAlive as well, which a new instruction has set.
  EXPECT_EQ(i->flags, 0u);
  EXPECT_EQ(i->flags2, 0u);
}

TEST_F(IrInstTest, ValueDataIsMadeOnce) {
  IRInst* i = New(O::IrMovFloat);
  i->SetupForValueNumbering(compiler);
  ASSERT_NE(i->valueData, nullptr);
  auto* first = i->valueData;
  ASSERT_EQ(first->Count(), 1u);
  EXPECT_EQ((*first)[0]->inst, i);
  i->SetupForValueNumbering(compiler);
  // A second call must keep the existing data, because a new vector would drop what had been
  // stored in the first one.
  EXPECT_EQ(i->valueData, first);
}

struct ChannelCase {
  // An entry of 1 leaves the channel unwritten; any other value counts as written.
  SW dest;
  SW source;  // operand 1
  int numWritten;
  bool writesRGB;
  bool writesAlpha;
  bool oneChannel;
  bool hasMasks;
  bool usesRGB;
  bool usesAlpha;
  bool destModifiers;
  bool sourceModifiers;
  bool straight;
};

TEST_F(IrInstTest, ChannelQueries) {
  const ChannelCase cases[] = {
      {SW(0, 0, 0, 0), SW(0, 1, 2, 3), 4, true, true, false, false, true, true, false, false, true},
      {SW(1, 1, 1, 0), SW(3, 3, 3, 3), 1, false, true, true, true, false, true, true, true, false},
      {SW(0, 1, 1, 1), SW(4, 4, 4, 4), 1, true, false, true, true, false, false, true, true, true},
      {SW(2, 1, 3, 1), SW(4, 1, 4, 3), 2, false, false, false, true, true, true, true, true, true},
      {SW(1, 1, 1, 1), SW(2, 4, 5, 4), 0, false, false, false, true, true, false, true, true, false},
  };
  for (const ChannelCase& c : cases) {
    IRInst* i = New(O::IrAddFloat);
    i->operands[0].swizzle = c.dest;
    i->operands[1].swizzle = c.source;
    SCOPED_TRACE(c.dest.Value());
    // For (2, 1, 3, 1) this is 2, as x and z are not 1. WritesRGB still answers false there: it
    // looks for entries of 0, and one is enough, as (0, 1, 1, 1) shows.
    EXPECT_EQ(i->NumWrittenChannel(), c.numWritten);
    EXPECT_EQ(i->WritesRGB(), c.writesRGB);
    EXPECT_EQ(i->WritesAlpha(), c.writesAlpha);
    EXPECT_EQ(i->DestWritesOneChannel(), c.oneChannel);
    EXPECT_EQ(i->DestHasMasks(), c.hasMasks);
    // The source queries go by the channel that is named and not by its position: (3, 3, 3, 3)
    // uses alpha only, and 4 and 5 use nothing.
    EXPECT_EQ(i->UsesRGB(1), c.usesRGB);
    EXPECT_EQ(i->UsesAlpha(1), c.usesAlpha);
    EXPECT_EQ(i->HasModifiers(0), c.destModifiers);
    EXPECT_EQ(i->HasModifiers(1), c.sourceModifiers);
    // Entries of 4 do not count against a straight swizzle, so (4, 1, 4, 3) is straight. (2, 4, 5,
    // 4) is not, since x reads z.
    EXPECT_EQ(i->HasStraightSwizzle(1), c.straight);
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(i->ChannelIsWritten(ch), c.dest[ch] != 1) << ch;
  }
  // A source without a record reads nothing.
  IRInst* i = New(O::IrAddFloat);
  EXPECT_FALSE(i->UsesRGB(8));
  EXPECT_FALSE(i->UsesAlpha(8));
  EXPECT_FALSE(i->HasModifiers(8));
  EXPECT_FALSE(i->HasStraightSwizzle(8));
}

// The register number the assembler encodes.
struct EncodingTest : IrInstTest {
  // Register n gets assignment 100 + n, type 200 + n and itself as parent. An answer therefore
  // shows which table was read and at which index.
  void SetUp() override {
    IrInstTest::SetUp();
    cfg->physicalAssignment = Vector<int32_t>::Create(ir);
    cfg->coalesceParent = Vector<int32_t>::Create(ir);
    cfg->allocatedType = Vector<int32_t>::Create(ir);
    for (int n = 0; n < 12; ++n) {
      (*cfg->physicalAssignment)[n] = 100 + n;
      (*cfg->coalesceParent)[n] = n;
      (*cfg->allocatedType)[n] = 200 + n;
    }
  }
  IRInst* Dest(O::Op op, int n, uint32_t type) {
    IRInst* i = New(op);
    i->numOutputs = 1;
    i->operands[0].regNum = n;
    i->operands[0].regType = type;
    return i;
  }
};

// All rows use register 5. An answer of 5 is the register's own number, 105 its physical
// assignment, and 0 is given for an undefined value or one that writes no channel.
TEST_F(EncodingTest, AnswersByTheStatedSteps) {
  struct Case {
    const char* name;
    O::Op op;
    uint32_t type;
    uint32_t mask;
    uint32_t flags;
    int outputs;
    uint32_t cfgFlags;
    int mode;
    int expected;
  };
  const Case cases[] = {
      {"LiteralK", O::IrMovFloat, O::kRegK, 0, 0, 1, 0x200, 0, 5},
      {"Undefined", O::IrUndefined, O::kRegR, 0, 0, 1, 0x200, 0, 0},
      {"NoChannelWritten", O::IrMovFloat, O::kRegR, 0x01010101, 0, 1, 0x200, 0, 0},
      {"VertexInput", O::IrMovFloat, O::kRegVx, 0, 0, 1, 0x200, 0, 5},
      {"NoOutput", O::IrMovFloat, O::kRegR, 0, 0, 0, 0x200, 0, 5},
      {"NotGpr", O::IrMovFloat, O::kRegC, 0, 0, 1, 0x200, 0, 5},
      {"NoType", O::IrMovFloat, 118, 0, 0, 1, 0x200, 0, 5},
      {"OutputSlot", O::IrMovFloat, O::kRegR, 0, 0x2, 1, 0x200, 0, 5},
      {"NoRegAlloc", O::IrMovFloat, O::kRegR, 0, 0x20000000, 1, 0x200, 0, 5},
      {"FinalRegisterBeforeGlobal", O::IrMovFloat, O::kRegR, 0, 0x40, 1, 0, 0, 5},
      {"ModeOneBeforeGlobal", O::IrMovFloat, O::kRegR, 0, 0, 1, 0, 1, 5},
      {"AssignedBeforeGlobal", O::IrMovFloat, O::kRegR, 0, 0, 1, 0, 0, 105},
      {"FinalRegisterAfterGlobal", O::IrMovFloat, O::kRegR, 0, 0x40, 1, 0x200, 0, 105},
      {"AssignedAfterGlobal", O::IrMovFloat, O::kRegR, 0, 0, 1, 0x200, 1, 105},
  };
  for (const Case& c : cases) {
    IRInst* i = Dest(c.op, 5, c.type);
    i->operands[0].swizzle = SW(c.mask);
    i->flags |= c.flags;
    i->numOutputs = c.outputs;
    // Assigned after the instruction is made, because construction can add bits to the CFG flags.
    cfg->flags = c.cfgFlags;
    compiler->registerAllocationMode = c.mode;
    EXPECT_EQ(cfg->EncodingForAsmIgnoreUndef(i), c.expected) << c.name;
    EXPECT_EQ(cfg->EncodingForAsm(i), c.expected) << c.name;
  }
}

TEST_F(EncodingTest, ModeTwoFollowsTheCoalescingParents) {
  // 9 -> 7 -> 5 -> 4 -> 3 (its own parent).
  (*cfg->coalesceParent)[9] = 7;
  (*cfg->coalesceParent)[7] = 5;
  (*cfg->coalesceParent)[5] = 4;
  (*cfg->coalesceParent)[4] = 3;
  cfg->flags = kCfgGlobalAssignments;
  compiler->registerAllocationMode = 2;
  IRInst* i = Dest(O::IrMovFloat, 9, O::kRegR);
  // The walk from 9 ends at 3, which is its own parent, so the answer is 3's assignment, 103.
  EXPECT_EQ(cfg->EncodingForAsmIgnoreUndef(i), 103);
  // n and its first parent now name the representative; the rest is as it was.
  EXPECT_EQ((*cfg->coalesceParent)[9], 3);
  EXPECT_EQ((*cfg->coalesceParent)[7], 3);
  // Only the first two links are shortened. A later lookup of 5 still walks through 4.
  EXPECT_EQ((*cfg->coalesceParent)[5], 4);
  EXPECT_EQ((*cfg->coalesceParent)[4], 3);
  // In mode 2 the type is also looked up at the representative, so 5 gives 203. In mode 0 it is
  // 5's own, 205.
  EXPECT_EQ(cfg->GetRegisterType(Dest(O::IrMovFloat, 5, O::kRegR)), 203);
  compiler->registerAllocationMode = 0;
  EXPECT_EQ(cfg->GetRegisterType(Dest(O::IrMovFloat, 5, O::kRegR)), 205);
  // Other modes take the number's own assignment.
  EXPECT_EQ(cfg->EncodingForAsmIgnoreUndef(Dest(O::IrMovFloat, 5, O::kRegR)), 105);
}

// A representative is its own parent. Here 2 and 6 name each other, so a walk that only stopped at
// such a number would never return.
TEST_F(EncodingTest, ABrokenParentCycleEnds) {
  (*cfg->coalesceParent)[2] = 6;
  (*cfg->coalesceParent)[6] = 2;
  cfg->flags = kCfgGlobalAssignments;
  compiler->registerAllocationMode = 2;
  cfg->EncodingForAsmIgnoreUndef(Dest(O::IrMovFloat, 2, O::kRegR));  // returns at all
}

// The value is clamped to a range set by the second argument, scaled by 2 to the power of the
// third, and truncated. With 3 and 4, 1.25 * 16 is 20 and 5.0 is cut to 3.875, giving 62. NaN
// gives 0, and a product too large for 32 bits ends at the nearest limit.
TEST(FixedPoint, FloatToFixed) {
  const struct {
    float f;
    int a, b;
    int32_t expected;
  } cases[] = {
      {5.0f, 3, 4, 62},      // clamped to 3.875
      {-0.07f, 3, 4, -1},    // -1.12 truncated toward zero
      {-9.0f, 3, 4, -64},    // clamped to -4
      {0.5f, 3, 4, 8},
      {1.25f, 3, 4, 20},
      {std::numeric_limits<float>::quiet_NaN(), 3, 4, 0},
      {1e9f, 17, 16, 2147483647},  // the clamped product no longer fits 32 bits
      {-1e9f, 17, 16, INT32_MIN},
      {std::numeric_limits<float>::infinity(), 3, 4, 62},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToFixed(c.f, c.a, c.b), c.expected) << c.f << " " << c.a << " " << c.b;
  EXPECT_EQ(FixedToFloat(62, 3, 4), 0.0f);
  EXPECT_EQ(FixedToFloat(0xFFFFFFFFu, 17, 16), 0.0f);
}

TEST_F(IrInstTest, TargetDefaultCreatesAVertexLoad) {
  HwLimits* base = compiler->target;
  // The qualified name calls the base class version directly, even if the current target overrides
  // it.
  IRInst* load = base->HwLimits::CreateLoadVertex(5, compiler);
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->opInfo->opcode, static_cast<uint32_t>(O::IrLoad));
  EXPECT_EQ(load->kindData[0], 5u);
  EXPECT_EQ(load->flags & 0x8000u, 0u);
  // The load comes back outside any block, so placing it is up to the caller.
  EXPECT_EQ(load->block, nullptr);
  EXPECT_EQ(load->prev, nullptr);
}

// The count can differ from numInputs by opcode: the fetch reports both of its inputs, and the
// ring export reports 3 of 4.
TEST_F(IrInstTest, OperationInputsOfAnInstruction) {
  IRInst* i = New(O::IrFetchLoadExt);
  i->numInputs = 2;
  EXPECT_EQ(i->opInfo->OperationInputs(i), 2);
  IRInst* ring = New(O::IrExportRing);
  ring->numInputs = 4;
  EXPECT_EQ(ring->opInfo->OperationInputs(ring), 3);
}

}  // namespace
