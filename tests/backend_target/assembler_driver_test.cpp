// The assembly driver: the block walk with its else announcements and
// conditional breaks, the nesting, size and retry checks, the output and
// final pass, and the bit-field and bit-set utilities.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "assembler_fixture.h"
#include "backend/ir/block.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/target/dask_op_table.h"
#include "tests/support/arena_test_owner.h"
#include "tests/support/stub_machine_assembler.h"

namespace zt {
namespace {

using namespace OpTables;
using namespace zcode;

// Records what the walk hands to the machine assembler: 'B' a block, 'E' an
// else announcement of a header, 'K'/'C' an if offered as a conditional break
// or continue.
class WalkRecorder : public StubMachineAssembler {
 public:
  void AssembleBlock(Block* b) override { log.emplace_back('B', b); }
  void EmitElse(IfHeader* h, DList*, Compiler*) override { log.emplace_back('E', h); }
  bool AssembleAsConditionalBreakOrContinue(IfHeader* h, DList*, bool& isContinue, Assembler&,
                                            Compiler*) override {
    log.emplace_back(isContinue ? 'C' : 'K', h);
    return accept;
  }
  bool accept = true;
  std::vector<std::pair<char, const Block*>> log;
};

using Log = std::vector<std::pair<char, const Block*>>;

struct AssemblerDriver : AssemblerFixture {
  void Edge(Block* from, Block* to) { Block::MakePredAndSuccEdge(from, to); }

  Log Walk(WalkRecorder& rec) {
    Assembler walker;
    walker.compiler = c;
    walker.cfg = cfg;
    walker.machineAssembler = &rec;
    auto r = Run([&] { AssembleBlockList(cfg, walker); });
    EXPECT_FALSE(r.jumped) << r.code;
    return rec.log;
  }


  // CFG::Assemble of shader 0 under the jump point.
  vxtest::JumpResult AssembleCfg(unsigned& size) {
    return Run([&] { cfg->Assemble(size, 0); });
  }
};

// An else side is announced before its first block only when that block's
// first predecessor is its if header.
TEST_F(AssemblerDriver, ElseIsAnnouncedOnlyFromItsHeader) {
  Start(1);
  auto* h1 = AddBlock(new (ir) IfHeader(c, false));
  Block* then1 = AddBlock();
  Block* else1 = AddBlock();
  Edge(h1, then1);
  Edge(h1, else1);
  h1->thenBlock = then1;
  h1->elseBlock = else1;
  // The second if's else block is reached first through another block.
  auto* h2 = AddBlock(new (ir) IfHeader(c, false));
  Block* other = AddBlock();
  Block* else2 = AddBlock();
  Edge(other, else2);
  Edge(h2, else2);
  h2->elseBlock = else2;
  WalkRecorder rec;
  const Log expected = {{'B', entry}, {'B', b},     {'B', h1},    {'B', then1}, {'E', h1},
                        {'B', else1}, {'B', h2},    {'B', other}, {'B', else2}, {'B', exit}};
  EXPECT_EQ(Walk(rec), expected);
}

// An if whose then side only breaks (or continues) is offered whole; when the
// target takes it, neither its sides nor its footer are assembled.
TEST_F(AssemblerDriver, IfThatOnlyBreaksIsOfferedAsOneWord) {
  struct Case {
    bool isContinue;
    bool accept;
  };
  for (const Case k : {Case{false, true}, Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(testing::Message() << "continue " << k.isContinue << " accept " << k.accept);
    TearDown();
    SetUp();
    Start(1);
    auto* h = AddBlock(new (ir) IfHeader(c, false));
    Block* then = AddBlock();
    Block* jump = k.isContinue ? static_cast<Block*>(AddBlock(new (ir) ContinueBlock(c)))
                               : static_cast<Block*>(AddBlock(new (ir) BreakBlock(c)));
    Block* els = AddBlock();
    auto* footer = AddBlock(new (ir) IfFooter(c));
    Block* after = AddBlock();
    Edge(h, then);
    Edge(h, els);
    Edge(then, jump);
    Edge(els, footer);
    h->thenBlock = then;
    h->elseBlock = els;
    h->footer = footer;
    WalkRecorder rec;
    rec.accept = k.accept;
    const char offered = k.isContinue ? 'C' : 'K';
    const Log taken = {{'B', entry}, {'B', b}, {offered, h}, {'B', after}, {'B', exit}};
    const Log declined = {{'B', entry}, {'B', b},      {offered, h},    {'B', h},     {'B', then}, {'B', jump},
                          {'E', h},     {'B', els},    {'B', footer},   {'B', after}, {'B', exit}};
    EXPECT_EQ(Walk(rec), k.accept ? taken : declined);
  }
}

// Loops nested as deep as the target allows assemble; one level more ends
// the compile with 6 after the code is assembled and before it is written.
TEST_F(AssemblerDriver, LoopNestingIsCheckedAfterAssemblyBeforeOutput) {
  for (const int depth : {4, 5}) {
    SCOPED_TRACE(depth);
    TearDown();
    SetUp();
    Start(1);
    VectorAdd(b, 5);
    b->loopDepth = depth;
    unsigned size = 0;
    const vxtest::JumpResult r = AssembleCfg(size);
    // The final pass ran either way: it wrote the deepest nesting.
    EXPECT_EQ(Ps().common.uMaxLoopDepth, static_cast<uint32_t>(depth));
    if (depth == 4) {
      EXPECT_FALSE(r.jumped) << r.code;
      EXPECT_NE(c->codeBuffers[0], nullptr);
      EXPECT_EQ(size, 6u);  // one word and its CF pair
    } else {
      EXPECT_TRUE(r.jumped);
      EXPECT_EQ(r.code, kResultLoopNesting);
      EXPECT_EQ(c->codeBuffers[0], nullptr);
    }
  }
}

// The size check comes before the retry check: a shader that does not fit
// ends with 4 even when a retry after success would be granted; one that
// fits then ends the attempt with 22.
TEST_F(AssemblerDriver, SizeCheckComesBeforeRetryAfterSuccess) {
  for (const bool fits : {true, false}) {
    SCOPED_TRACE(fits);
    TearDown();
    SetUp();
    Start(1);
    VectorAdd(b, 5);
    VectorAdd(b, 6);
    // A retry after success is granted: pressure was recorded and the
    // register-minimising step is still to come.
    c->retryLimit = 4;
    c->retry.owner = c;
    c->retry.retries = 0;
    c->retry.allocatorPressure = 3;
    c->retry.minimizeRegisters = 0;
    // Two words and two CF words take 3 slots.
    z->codeSizeLimit = fits ? 3 : 2;
    unsigned size = 0;
    const vxtest::JumpResult r = AssembleCfg(size);
    EXPECT_TRUE(r.jumped);
    EXPECT_EQ(r.code, fits ? kResultRetryAfterSuccess : kResultDoesNotFit);
    EXPECT_EQ(c->codeBuffers[0], nullptr);
  }
}

// Records the list assembly and the jump of the shared static-if body.
class StaticIfRecorder : public StubMachineAssembler {
 public:
  explicit StaticIfRecorder(Assembler* as) : as_(as) {}
  Assembler* DrivingAssembler() override { return as_; }
  void AssembleIRList(DList& list, bool firstWait) override {
    log.push_back("list");
    lastList = &list;
    lastFirstWait = firstWait;
  }
  uint32_t EmitCJmp(bool cond, int boolRegister, bool force) override {
    log.push_back("jump");
    jumpCond = cond;
    jumpRegister = boolRegister;
    jumpForce = force;
    return 17;
  }
  std::vector<std::string> log;
  DList* lastList = nullptr;
  bool lastFirstWait = false;
  bool jumpCond = false;
  int jumpRegister = -1;
  bool jumpForce = true;

 private:
  Assembler* as_;
};

// A static if assembles its header's list, then jumps on the condition's
// boolean register: on false for !=, on true otherwise; the jump waits on
// the pending-jump stack for the footer.
TEST_F(AssemblerDriver, StaticIfJumpsOnTheConditionsBooleanRegister) {
  struct Case {
    RelOp relation;
    bool sense;
  };
  for (const Case k : {Case{RelOpNotEqual, false}, Case{RelOpEqual, true}, Case{RelOpGreater, true}}) {
    SCOPED_TRACE(k.relation);
    TearDown();
    SetUp();
    Start(1);
    auto* h = AddBlock(new (ir) IfHeaderStatic(c));
    h->flags |= kBlockAssembleFlag;
    IRInst* cond = New(IrCmp1D);
    Read(cond, 1, Value(6, kRegB));
    SetRelOp(cond, k.relation);
    h->condition = cond;
    Assembler driver;
    driver.compiler = c;
    driver.cfg = cfg;
    StaticIfRecorder rec(&driver);
    driver.machineAssembler = &rec;
    auto r = Run([&] {
      driver.pendingJumps = Vector<uint32_t>::Create(c->arenas[Compiler::kScratchArena], 2);
      h->Assemble(driver);
    });
    ASSERT_FALSE(r.jumped) << r.code;
    EXPECT_EQ(rec.log, (std::vector<std::string>{"list", "jump"}));
    EXPECT_EQ(rec.lastList, &h->insts);
    EXPECT_TRUE(rec.lastFirstWait);
    EXPECT_EQ(rec.jumpCond, k.sense);
    EXPECT_EQ(rec.jumpRegister, 6);
    EXPECT_FALSE(rec.jumpForce);
    ASSERT_EQ(driver.pendingJumps->Count(), 1u);
    EXPECT_EQ((*driver.pendingJumps)[0], 17u);
  }
}

// The op tables hold 182 rows and 118 opcodes: the first op past each ends
// the compile with 13, the last one inside does not.
TEST_F(AssemblerDriver, OpTableLookupsStopAtTheirSizes) {
  Start(1);
  struct Case {
    int op;
    bool table;  // the row table, else the opcode table
    bool fails;
  };
  for (const Case k : {Case{181, true, false}, Case{182, true, true}, Case{117, false, false},
                       Case{118, false, true}, Case{-1, true, true}}) {
    SCOPED_TRACE(testing::Message() << k.op << (k.table ? " row" : " opcode"));
    auto r = Run([&] {
      if (k.table) {
        (void)GetDaskOpTable(k.op, c);
      } else {
        (void)GetDaskOpCode(k.op, c);
      }
    });
    EXPECT_EQ(r.jumped, k.fails);
    if (k.fails) {
      EXPECT_EQ(r.code, kResultUnsupportedOperand);
    }
  }
}

// ---- output and final pass ----

struct AssemblerOutput : AssemblerFixture {
  // Room in both buffers for the largest image.
  void StartRoomy(int kind) {
    c->instIdCounter = 1024;
    Start(kind);
  }
  void ExecWords(int n) {
    for (int k = 0; k < n; ++k) ma->AppendCfWord(MakeExecCf(kCfExec, static_cast<uint32_t>(k), 1, 0));
  }
};

// An image of exactly the limit is written; one word more ends with 4 and
// takes no code buffer.
TEST_F(AssemblerOutput, ImageAtTheLimitIsWrittenOneMoreIsNot) {
  for (const int extra : {0, 1}) {
    SCOPED_TRACE(extra);
    TearDown();
    SetUp();
    StartRoomy(1);
    auto r = Run([&] { ExecWords(4); });
    ASSERT_FALSE(r.jumped);
    // 1534 words + 4 / 2 = 1536 slots.
    ma->numInstWords = kCodeSizeLimit - 2 + extra;
    unsigned size = 0;
    r = Run([&] { ma->OutputCode(size, 0); });
    if (extra == 0) {
      ASSERT_FALSE(r.jumped) << r.code;
      ASSERT_NE(c->codeBuffers[0], nullptr);
      EXPECT_EQ(size, static_cast<unsigned>(kCodeSizeLimit * 3));
      const auto* image = static_cast<const uint8_t*>(c->codeBuffers[0]);
      EXPECT_EQ(CfWord::Load(image + 6 * 3).Get(cf::kExecAddr), 3u);
    } else {
      EXPECT_TRUE(r.jumped);
      EXPECT_EQ(r.code, kResultDoesNotFit);
      EXPECT_EQ(c->codeBuffers[0], nullptr);
    }
  }
}

// Five CF words get a NOP; every exec address moves by the CF area's three
// slots, its count stays; the size is words x 3 + 9 dwords.
TEST_F(AssemblerOutput, OddCfProgramIsFilledAndExecAddressesMove) {
  StartRoomy(1);
  auto r = Run([&] {
    ExecWords(4);
    ma->AppendCfWord(MakeLoopCf(4, false, 1));  // not an exec word: left alone
  });
  ASSERT_FALSE(r.jumped);
  ma->numInstWords = 4;
  unsigned size = 0;
  r = Run([&] {
    ma->FinishUp();
    ma->OutputCode(size, 0);
  });
  ASSERT_FALSE(r.jumped) << r.code;
  ASSERT_EQ(ma->numCfWords, 6);
  EXPECT_EQ(size, 4u * 3 + 9);
  const auto* image = static_cast<const uint8_t*>(c->codeBuffers[0]);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(CfWord::Load(image + 6 * k).bits, MakeExecCf(kCfExec, static_cast<uint32_t>(k) + 3, 1, 0).bits) << k;
  }
  EXPECT_EQ(CfWord::Load(image + 6 * 4).bits, MakeLoopCf(4, false, 1).bits);
  EXPECT_EQ(CfWord::Load(image + 6 * 5).bits, 0u);
}

// The statistics words of the record's head; the fetch count goes to the
// word of the shader kind and the other stays 0.
TEST_F(AssemblerOutput, StatisticsWordsOfTheRecord) {
  for (const int kind : {0, 1}) {
    SCOPED_TRACE(kind);
    TearDown();
    SetUp();
    StartRoomy(kind);
    _SC_HWSHADER& hw = kind == 0 ? Vs().common : Ps().common;
    hw.numDefBConstants = 1;
    hw.numDefFConstants = 3;
    hw.numDefIConstants = 2;
    (kind == 0 ? Vs().numAbsConstants : Ps().numAbsConstants) = 7;
    // Registers 1, 3 and 4 of group 0 (0-7) are taken; 9 lies outside it.
    cfg->groupStart[0] = 0;
    cfg->groupEnd[0] = 8;
    for (int reg : {1, 3, 4, 9}) cfg->availablePhysicals->Reset(static_cast<uint64_t>(reg));
    auto r = Run([&] { ExecWords(4); });
    ASSERT_FALSE(r.jumped);
    ma->numInstWords = 5;
    ma->numFetches = 2;
    ma->maxLoopDepth = 2;
    r = Run([&] { ma->FinishUp(); });
    ASSERT_FALSE(r.jumped) << r.code;
    const auto* words = reinterpret_cast<const uint32_t*>(&hw);
    const std::vector<std::pair<int, uint32_t>> expected = {
        {4, 9}, {8, 3}, {32, 2}, {36, 3}, {40, kind == 1 ? 2u : 0u}, {44, kind == 0 ? 2u : 0u},
        {52, 4}, {56, 1}, {60, 3}, {64, 2}, {68, 7}};
    for (const auto& [offset, value] : expected) EXPECT_EQ(words[offset / 4], value) << "offset " << offset;
  }
}

// Every CF write is checked against the end of the CF buffer.
TEST_F(AssemblerOutput, CfBufferEndIsChecked) {
  Start(1);
  const ptrdiff_t room = (ma->cfEnd - ma->cfBase) / static_cast<ptrdiff_t>(kCfWordBytes);
  auto r = Run([&] { ExecWords(static_cast<int>(room)); });
  ASSERT_FALSE(r.jumped);
  r = Run([&] { ExecWords(1); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, kResultInternal);
  EXPECT_EQ(ma->numCfWords, room);
}

// ---- bit fields and bit sets ----

// Bit k of a little-endian byte array, positions from 1.
uint64_t ReferenceField(const std::vector<uint8_t>& bytes, int pos, int width) {
  uint64_t v = 0;
  for (int k = 0; k < width; ++k) {
    const int bit = pos - 1 + k;
    v |= uint64_t{(bytes[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1u} << k;
  }
  return v;
}

TEST(AssemblerBitFields, ExtractAndInsertMatchAReferenceOverPositionsAndWidths) {
  std::vector<uint8_t> bytes(16);
  uint32_t seed = 0x9E3779B9u;
  for (uint8_t& x : bytes) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<uint8_t>(seed >> 24);
  }
  for (int pos = 1; pos <= 64; ++pos) {
    for (int width = 1; width <= 32; ++width) {
      ASSERT_EQ(bfx(bytes.data(), pos, width), ReferenceField(bytes, pos, width)) << pos << " " << width;
      std::vector<uint8_t> written = bytes;
      const uint64_t value = 0xA5C3F00Fu ^ static_cast<uint64_t>(pos * 131 + width);
      bfi(written.data(), pos, width, value);
      const uint64_t mask = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
      ASSERT_EQ(ReferenceField(written, pos, width), value & mask) << pos << " " << width;
      // Every bit outside the field is unchanged.
      for (int bit = 0; bit < 128; ++bit) {
        if (bit >= pos - 1 && bit < pos - 1 + width) continue;
        ASSERT_EQ((written[bit / 8] >> (bit % 8)) & 1, (bytes[bit / 8] >> (bit % 8)) & 1)
            << pos << " " << width << " bit " << bit;
      }
    }
  }
}

struct AssemblerBitSets : ::testing::Test {
  vxtest::ArenaTestOwner owner;
  Arena arena{&owner};
};

TEST_F(AssemblerBitSets, FreeIndexTakesTheLowestClearBitThenGrows) {
  bitset* set = bitset::Create(&arena, 40);
  for (int k = 0; k < 40; ++k) {
    if (k != 33) set->Set(static_cast<uint64_t>(k));
  }
  EXPECT_EQ(GetFreeIndex(set, 100, &arena), 33);
  // Full: the 41st bit still lies in the last word, the set grows by one.
  bitset* before = set;
  EXPECT_EQ(GetFreeIndex(set, 100, &arena), 40);
  EXPECT_EQ(set, before);
  EXPECT_EQ(set->bitCount, 41u);
  // Filling the last word, then beyond it: growBy bits more in new storage
  // that keeps the old bits.
  for (int k = 41; k < 64; ++k) EXPECT_EQ(GetFreeIndex(set, 100, &arena), k);
  EXPECT_EQ(set->bitCount, 64u);
  EXPECT_EQ(GetFreeIndex(set, 100, &arena), 64);
  EXPECT_NE(set, before);
  EXPECT_EQ(set->bitCount, 164u);
  for (int k = 0; k <= 64; ++k) EXPECT_TRUE(set->Test(static_cast<uint64_t>(k))) << k;
  EXPECT_FALSE(set->Test(65));
  EXPECT_EQ(GetFreeIndex(set, 100, &arena), 65);
}

}  // namespace
}  // namespace zt
