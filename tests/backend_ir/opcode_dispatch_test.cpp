// Opcode lookup, assembly dispatch by operation kind, the register type of
// temporaries and the partial-write chain.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backend/ir/compiler_external.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/opcode_setup.h"
#include "backend/target/machine_assembler.h"
#include "tests/support/stub_machine_assembler.h"
#include "tests/backend_ir/opcode_fixture.h"

namespace {

namespace O = OpTables;
using optest::OpcodeFixture;

// A machine assembler that notes which instruction operation it was asked
// for, with what.
class RecordingAssembler : public StubMachineAssembler {
 public:
  // Block and list operations record nothing, so calls holds instruction operations only.
  void AssembleIRList(DList&, bool) override {}
  void AssembleLoopHeader(LoopHeader*, DList*, Compiler*) override {}
  void AssembleIfHeader(IfHeader*, DList*, Compiler*) override {}
  void AssembleIfFooter(IfFooter*, DList*, Compiler*) override {}
  void AssembleIfFooterStatic() override {}
  void AssembleJumpTableHeader(JumpTableHeader*, DList*, Compiler*) override {}
  void AssembleJumpTableFooter(JumpTableFooter*, DList*, Compiler*) override {}
  void AssembleLoopFooter(LoopFooter*, DList*, Compiler*) override {}
  void AssemblePostLoopFooter(PostLoopFooter*, DList*, Compiler*) override {}
  void AssembleBreakBlock(BreakBlock*, DList*, Compiler*) override {}
  void AssembleContinueBlock(ContinueBlock*, DList*, Compiler*) override {}

  // Each recording override passes its own name without the Assemble prefix. The tests compare
  // these strings, so a renamed operation must change in the expected lists too.
  void AssembleAlu(IRInst* i, char* b, Compiler* c) override { Note("Alu", i, b, c); }
  void AssembleMove(IRInst* i, char* b, Compiler* c) override { Note("Move", i, b, c); }
  void AssembleMoveBase(IRInst* i, char* b, Compiler* c) override { Note("MoveBase", i, b, c); }
  void AssembleKill(IRInst* i, char* b, Compiler* c) override { Note("Kill", i, b, c); }
  void AssembleKill2(IRInst* i, char* b, Compiler* c) override { Note("Kill2", i, b, c); }
  void AssembleExport(IRInst* i, char* b, Compiler* c) override { Note("Export", i, b, c); }
  void AssembleGeomExport(IRInst* i, char* b, Compiler* c) override { Note("GeomExport", i, b, c); }
  void AssembleVertexFetch(IRInst* i, char* b, Compiler* c) override { Note("VertexFetch", i, b, c); }
  void AssembleTextureFetch(IRInst* i, char* b, Compiler* c) override { Note("TextureFetch", i, b, c); }
  void AssembleMemLoad(IRInst* i, char* b, Compiler* c) override { Note("MemLoad", i, b, c); }
  void AssembleMemLoadViaVtxFetch(IRInst* i, char* b, Compiler* c) override { Note("MemLoadViaVtxFetch", i, b, c); }
  void AssembleMemLoadAlu(IRInst* i, char* b, Compiler* c) override { Note("MemLoadAlu", i, b, c); }
  void AssembleMemStore(IRInst* i, char* b, Compiler* c) override { Note("MemStore", i, b, c); }
  void AssembleMemStoreAlu(IRInst* i, char* b, Compiler* c) override { Note("MemStoreAlu", i, b, c); }
  void AssembleFence(IRInst* i, char* b, Compiler* c) override { Note("Fence", i, b, c); }
  void AssembleDSLoad(IRInst* i, char* b, Compiler* c) override { Note("DSLoad", i, b, c); }
  void AssembleDSStore(IRInst* i, char* b, Compiler* c) override { Note("DSStore", i, b, c); }
  void AssembleUavStoreOp(IRInst* i, char* b, Compiler* c) override { Note("UavStoreOp", i, b, c); }
  void AssembleUavOrRbufLoad(IRInst* i, char* b, Compiler* c) override { Note("UavOrRbufLoad", i, b, c); }
  void AssembleGdsOp(IRInst* i, char* b, Compiler* c) override { Note("GdsOp", i, b, c); }
  void AssembleLdVpmAcMask(IRInst* i, char* b, Compiler* c) override { Note("LdVpmAcMask", i, b, c); }
  void AssembleJumpTable(IRInst* i, char* b, Compiler* c) override { Note("JumpTable", i, b, c); }

  // The four vectors grow together, so entry k of each describes the same call.
  void Note(const char* op, IRInst* i, char* b, Compiler* c) {
    calls.push_back(op);
    insts.push_back(i);
    buffers.push_back(b);
    compilers.push_back(c);
  }
  std::vector<std::string> calls;
  std::vector<IRInst*> insts;
  std::vector<char*> buffers;
  std::vector<Compiler*> compilers;
};

struct OpcodeDispatchTest : OpcodeFixture {
  // The operations an instruction of op assembles to (none or one).
  std::vector<std::string> AssembledBy(O::Op op) {
    RecordingAssembler as;
    IRInst* i = New(op);
    // Only the buffer's address matters: the loop below checks that it reaches the assembler
    // unchanged, together with the instruction and the compiler.
    char buffer[16] = {};
    i->opInfo->Assemble(i, &as, buffer, compiler);
    // With no calls the loop checks nothing and the empty list goes back, which is how a kind that
    // emits nothing shows up.
    for (size_t k = 0; k < as.calls.size(); ++k) {
      EXPECT_EQ(as.insts[k], i);
      EXPECT_EQ(as.buffers[k], buffer);
      EXPECT_EQ(as.compilers[k], compiler);
    }
    return as.calls;
  }
};

TEST_F(OpcodeDispatchTest, LookupFailsWithCode1WhereNoObjectIsInTheTable) {
  // -1 and 0x7FFFFFFF lie below the table and far past it, 12 and 451 sit right beside the entries
  // 13 and 450 that exist, and 325 and 326 fall in a gap between those two. A failed lookup leaves
  // by a jump with code 1 and does not return null.
  for (int op : {-1, 0, 12, 325, 326, 451, 0x7FFFFFFF}) {
    auto r = Run([&] { compiler->Lookup(static_cast<O::Op>(op)); });
    EXPECT_TRUE(r.jumped) << op;
    EXPECT_EQ(r.code, 1) << op;
  }
  // The constructor goes through the lookup: no instruction of opcode 0.
  auto r = Run([&] { New(static_cast<O::Op>(0)); });
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(r.code, 1);
  OpcodeInfo* first = nullptr;
  OpcodeInfo* second = nullptr;
  ASSERT_FALSE(Run([&] {
                 first = compiler->Lookup(O::IrCall);
                 second = compiler->Lookup(static_cast<O::Op>(450));
               }).jumped);
  EXPECT_EQ(first, compiler->opcodeTable[13]);
  EXPECT_EQ(second, compiler->opcodeTable[450]);
  // The table index and the object's own opcode field are different numbers: the entry at index
  // 450 carries 62. Using that field as an index would reach another slot.
  EXPECT_EQ(second->opcode, 62u);
}

TEST_F(OpcodeDispatchTest, AssembleCallsTheOperationOfTheKind) {
  using V = std::vector<std::string>;
  // Each row ties an op to its kind and to the operation that kind calls. Several kinds share one:
  // 13, 19, 16 and 15 all reach Alu, and 51 and 53 both reach UavOrRbufLoad. An empty list means
  // that nothing is emitted.
  const struct {
    O::Op op;
    uint32_t kind;
    V expected;
  } cases[] = {
      {O::IrPhi, 23, {}},
      {O::IrCmp1D, 8, {}},
      {O::IrCmp1S, 12, {}},
      {O::IrLoadConst, 32, {}},
      {O::IrMix, 24, {}},
      {O::IrPresubSub, 26, {}},
      {O::IrLoopStart, 4, {}},
      {O::IrCmp2, 13, {"Alu"}},
      {O::IrAddFloat, 19, {"Alu"}},
      {O::IrMulAddFloat, 16, {"Alu"}},
      {O::IrFloorFloat, 15, {"Alu"}},
      {O::IrDot4_8S, 17, {"Alu"}},
      {O::IrScatter, 9, {"Alu"}},
      {O::IrPredSetClr, 22, {"Alu"}},
      {O::IrLDSRead, 56, {"Alu"}},
      {O::IrLDSCmpXchg, 62, {"Alu"}},
      {O::IrMovaRoundFloat, 6, {"MoveBase"}},
      {O::IrKillE, 7, {"Kill"}},
      {O::IrKillEFloat, 11, {"Kill2"}},
      {O::IrExportRing, 14, {"GeomExport"}},
      {O::IrExportFloat, 18, {"Export"}},
      {O::IrMovFloat, 21, {"Move"}},
      {O::IrFetchVertex, 38, {"VertexFetch"}},
      {O::IrScratchStore, 39, {"MemStore"}},
      {O::IrScratchLoad, 41, {"MemLoad"}},
      {O::IrDSLoad, 48, {"DSLoad"}},
      {O::IrDSStore, 49, {"DSStore"}},
      {O::IrFence, 50, {"Fence"}},
      {O::IrUavLoad, 51, {"UavOrRbufLoad"}},
      {O::IrRbufLoad, 53, {"UavOrRbufLoad"}},
      {O::IrUavAdd, 52, {"UavStoreOp"}},
      {O::IrGdsAlloc, 54, {"GdsOp"}},
      {O::IrLdVpmAcMask, 55, {"LdVpmAcMask"}},
      {O::IrJumpTable, 64, {"JumpTable"}},
      {O::IrDsx, 20, {"TextureFetch"}},
      {O::IrSampleG, 36, {"TextureFetch"}},
      {O::IrFetchTextureMap, 37, {"TextureFetch"}},
  };
  for (const auto& c : cases) {
    // Checked first, so that a table entry of another kind is reported as such and not as a wrong
    // dispatch.
    ASSERT_EQ(compiler->opcodeTable[c.op]->opKind, c.kind) << c.op;
    EXPECT_EQ(AssembledBy(c.op), c.expected) << c.op;
  }
  // The memory kinds a target's setups give the scratch accesses.
  optest::TestTarget* t = Test();
  t->scratchViaVertexFetch = true;
  EXPECT_EQ(AssembledBy(O::IrScratchLoad), V{"MemLoadViaVtxFetch"});
  // scratchViaVertexFetch is still on here, so bit 19 takes precedence over it: the load moves
  // from MemLoadViaVtxFetch to MemLoadAlu. The store, plain MemStore in the table above, becomes
  // MemStoreAlu.
  t->featureBits = 1u << 19;
  EXPECT_EQ(AssembledBy(O::IrScratchLoad), V{"MemLoadAlu"});
  EXPECT_EQ(AssembledBy(O::IrScratchStore), V{"MemStoreAlu"});
}

// The shader record's texture statistics follow each assembled texture fetch.
TEST_F(OpcodeDispatchTest, TextureFetchesEnterTheRecordsStatistics) {
  _SC_SC2CLIENT_INTERFACE client = {};
  client.allocate = [](void*, uint32_t) -> void* { return nullptr; };
  CompilerExternal handle(&client);
  auto hw = std::make_unique<_SC_HWSHADER>();
  *hw = {};
  _SC_SRCSHADER source = {};
  // All four slots share one source record, which is the state in which fetches are counted.
  // Putting a different record in the geometry slot, as the end of the test does, stops the
  // counting.
  for (int s = 0; s < 4; ++s) handle.srcShaders[s] = &source;
  handle.hwShaders[kSlotPixel] = hw.get();
  // The handle and the shader record belong to this test, so the pointer is taken back at the end,
  // before they go out of scope.
  compiler->handle = &handle;
  cfg->shaderKind = 1;

  RecordingAssembler as;
  char buffer[16] = {};
  auto fetch = [&](O::Op op, int resource, uint32_t sampler, SwizzleOrMaskInfo mask) {
    IRInst* i = New(op);
    i->kindData[0] = static_cast<uint32_t>(resource);
    // An op without a fetch record has nowhere to hold a sampler, so the argument is ignored for
    // it.
    if (HasFetchRecord(i)) GetFetchRecord(i)->sampler = sampler;
    i->operands[0].swizzle = mask;
    i->opInfo->Assemble(i, &as, buffer, compiler);
  };
  // In a write mask 0 writes the channel and 1 leaves it, so this one writes x and y, and the 1,
  // 1, 1, 0 used below writes w alone.
  const SwizzleOrMaskInfo xy(0, 0, 1, 1);
  fetch(O::IrFetchTextureMap, 3, 2, xy);       // flags 0x7: a resource fetch with a sampler
  fetch(O::IrFetchTextureMap, 3, 2, xy);
  fetch(O::IrFetchLoad, 40, 5, SwizzleOrMaskInfo(1, 1, 1, 0));  // 0x801: no sampler
  fetch(O::IrFetchTextureMapCA, 70, 1, xy);    // 0x13
  fetch(O::IrGetWeights, 9, 1, xy);            // flags 0: not a resource fetch
  fetch(O::IrSampleG, 200, 1, xy);             // a resource outside the record's maps
  // All six reach the assembler, whether or not the statistics count them.
  EXPECT_EQ(as.calls.size(), 6u);

  EXPECT_EQ(hw->numFetchesPerTexResource[3], 2);
  EXPECT_EQ(hw->numFetchesPerTexResource[40], 1);
  EXPECT_EQ(hw->numFetchesPerTexResource[9], 0);
  // The first index is the sampler, and resources are bits, 32 to a word: resource 3 is bit 3 of
  // word 0, and resource 70 is bit 6 of word 2, since 70 = 2 * 32 + 6.
  EXPECT_EQ(hw->samplerResourceMapping[2][0], 1u << 3);
  EXPECT_EQ(hw->samplerResourceMapping[1][2], 1u << 6);
  // Resource 40 would be bit 8 of word 1. The fetch passed sampler 5, but its op uses none, so no
  // mapping is recorded although the fetch itself is counted.
  EXPECT_EQ(hw->samplerResourceMapping[5][1], 0u);
  // Here the first index is the destination channel, so the xy fetches of resource 3 mark channels
  // 0 and 1 and leave 2 and 3 clear. The second fetch sets the same bits again, while the count
  // reaches 2.
  EXPECT_EQ(hw->dstChannelUsesPerResource[0][0], 1u << 3);
  EXPECT_EQ(hw->dstChannelUsesPerResource[1][0], 1u << 3);
  EXPECT_EQ(hw->dstChannelUsesPerResource[1][2], 1u << 6);
  EXPECT_EQ(hw->dstChannelUsesPerResource[2][0], 0u);
  EXPECT_EQ(hw->dstChannelUsesPerResource[3][1], 1u << 8);
  EXPECT_EQ(hw->dstChannelUsesPerResource[3][0], 0u);

  // A merged pair's fetches are not counted.
  _SC_SRCSHADER second = {};
  handle.srcShaders[kSlotGeometry] = &second;
  fetch(O::IrFetchTextureMap, 3, 2, xy);
  EXPECT_EQ(hw->numFetchesPerTexResource[3], 2);
  compiler->handle = nullptr;
}

TEST_F(OpcodeDispatchTest, TemporariesAreAlwaysR) {
  for (int type : {0, 2, 29, 55, 117}) EXPECT_EQ(GetTempRegType(static_cast<O::RegType>(type)), O::kRegR) << type;
}

struct PartialWriteChainTest : OpcodeDispatchTest {
  // A move writing only channel c, with pw as its partial-write input.
  IRInst* Writes(int c, IRInst* pw) {
    IRInst* i = New(O::IrMovFloat);
    i->operands[0].swizzle = ScalarMask[c];
    if (pw != nullptr) i->SetPWInput(pw, false, compiler);
    return i;
  }
};

TEST_F(PartialWriteChainTest, FindPWDependencyFollowsThePartialWriteInputs) {
  IRInst* a = Writes(1, nullptr);
  IRInst* b = Writes(2, a);
  IRInst* c = Writes(3, b);
  // The search starts at the instruction it is given and goes back through the inputs. c writes
  // channel 3, b channel 2 and a channel 1, so asking c for channel 1 takes two steps back.
  EXPECT_EQ(FindPWDependency(c, 3), c);
  EXPECT_EQ(FindPWDependency(c, 2), b);
  EXPECT_EQ(FindPWDependency(c, 1), a);
  // Three partial writes of other channels, the last without input.
  EXPECT_EQ(FindPWDependency(c, 0), nullptr);
  // A partial-write input without a definition ends the chain as well.
  IRInst* open = Writes(3, nullptr);
  // Unlike a, whose partial-write input was never set, this move has the input but no instruction
  // in it. Both must end the search.
  open->SetPWInput(nullptr, false, compiler);
  EXPECT_EQ(FindPWDependency(open, 0), nullptr);
  // A chain that comes back on itself ends instead of going round.
  b->SetPWInput(c, false, compiler);
  EXPECT_EQ(FindPWDependency(c, 0), nullptr);
  IRInst* self = Writes(1, nullptr);
  // The shortest loop: an instruction that is its own partial-write input.
  self->SetPWInput(self, false, compiler);
  EXPECT_EQ(FindPWDependency(self, 0), nullptr);
}

}  // namespace
