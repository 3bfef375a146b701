// The chip-50 stage compile and the stage processing around it, with a
// recording back end: variant chains, the binning flag, the source records
// handed to the back end, the fragment-to-vertex hand-over and the statuses.
#include <gtest/gtest.h>

#include <vector>

#include "driver/kvask_stage_compile.h"
#include "driver/linker_data_assembly.h"
#include "driver/stage_il_processing.h"
#include "include/program_binary.h"
#include "link_double.h"
#include "tests/driver_patch/patch_fixture.h"
#include "tests/support/first_light_streams.h"

namespace {

using iltest::I;
using iltest::Op;
using iltest::R;
using iltest::Reg;
using iltest::Tokens;
using linktest::Attribute;
using linktest::BackEndCall;
using linktest::ListLinker;
using linktest::RecordingBackEnd;
using linktest::Varying;

// Runs the fragment and vertex stage processing against a list-backed linker and a back end that
// records its calls, then checks the program chain and what each call was handed. The fixture
// keeps the latest result of each stage in vertex_ and fragment_ and frees both at the end. State
// passes between stages through state_, and the tests of that hand-over compile the fragment
// first, because its input list is consumed by the next vertex compile. Some tests skip the
// processing and call the stage compile directly with a hand-set ILProgramInfo, and the closing
// test sends a pair through the real back end into linker data.
constexpr uint32_t kVec4 = 0x8B52;

// An unknown name yields an empty stream, which the processing answers with a null program, so a
// misspelt sample shows up as a failed ASSERT_NE rather than a crash here.
Tokens SampleIL(const char* name) {
  for (const iltest::Sample& s : iltest::PatchSamples())
    if (s.name == name) return s.tokens;
  return {};
}

// The next pointer is read before the program is freed, since the link lives inside it. A null
// chain is accepted, which lets TearDown run after a refused compile or after a test has cleared
// its pointer.
void FreeChain(sclProgram* program) {
  while (program != nullptr) {
    sclProgram* next = program->nextVariant;
    ReleaseStageCompileResults(program);
    sclState::freeProgram(program);
    program = next;
  }
}

// One bit per register, 32 to a word, and a set bit means free: register 40 is bit 8 of word 1.
bool FreeBit(const uint32_t* map, uint32_t r) { return (map[r / 32] >> (r % 32)) & 1; }

// A chip-50 state (revision 1 unless told), parameters as the entry sets
// them, a linker holding the two sample stages and the recording back end.
class DriverEntryStageCompile : public ::testing::Test {
 protected:
  explicit DriverEntryStageCompile(uint32_t revision = 1)
      : state_(iltest::ProfileOf(iltest::ProfileFor(50, revision))) {
    params_.vertexConstantCount = 256;
    params_.fragmentConstantCount = 256;
    params_.maxVaryingVectors = 8;
    params_.exportPointSize = 1;
    // Identity map: draw buffer i goes to i.
    for (uint32_t i = 0; i < 8; ++i) params_.drawBufferMap[i] = i;
    linker_.vertexIL = SampleIL("vertex");
    linker_.fragmentIL = SampleIL("fragment");
    // Location 0 matters to the tests: they expect entry 0 of the attribute table to hold slot 0
    // and entry 1 to stay -1.
    linker_.attributes.push_back(Attribute("a_pos", kVec4, 0, 0));
  }
  // Runs before the members are destroyed, so the chains are released while state_ and the back
  // end still exist.
  void TearDown() override {
    FreeChain(vertex_);
    FreeChain(fragment_);
  }

  // Overwrites vertex_ without freeing what it held. A test that compiles twice must call
  // FreeChain and reset the pointer first, or the earlier chain is lost. Fragment() works the same
  // way.
  sclProgram* Vertex() {
    vertex_ = sclProcessVertexShaderIL(linker_.handle(), &state_, params_, state_.backEndHandle);
    return vertex_;
  }
  sclProgram* Fragment() {
    fragment_ =
        sclProcessFragmentShaderIL(linker_.handle(), &state_, params_, state_.backEndHandle);
    return fragment_;
  }
  // Lists the kinds in chain order, main program first, which is also the order of the back end
  // calls.
  static std::vector<uint32_t> Kinds(const sclProgram* p) {
    std::vector<uint32_t> kinds;
    for (; p != nullptr; p = p->nextVariant) kinds.push_back(p->variantKind);
    return kinds;
  }

  sclState state_;
  sclCompilerParams params_;
  ListLinker linker_;
  RecordingBackEnd backEnd_;
  sclProgram* vertex_ = nullptr;
  sclProgram* fragment_ = nullptr;
};

TEST_F(DriverEntryStageCompile, VertexChainsWithAndWithoutBinning) {
  ASSERT_NE(state_.backEndHandle, nullptr);
  // Limit 0 turns binning off and gives two programs, while any limit used here above 0 gives
  // four. Only kinds 4 and 3 carry usage tables.
  const struct {
    uint32_t limit;
    std::vector<uint32_t> kinds;
    std::vector<bool> usage;
  } cases[] = {{0, {4, 0}, {true, false}}, {100, {4, 3, 0, 2}, {true, true, false, false}}};
  for (const auto& c : cases) {
    params_.binningLimit = c.limit;
    // The recorder outlives the loop pass, so old calls must go before calls[i] can be matched
    // with the i-th program of the chain.
    backEnd_.calls.clear();
    ASSERT_NE(Vertex(), nullptr);
    EXPECT_EQ(vertex_->status, 0u);
    EXPECT_EQ(Kinds(vertex_), c.kinds);
    ASSERT_EQ(backEnd_.calls.size(), c.kinds.size());
    size_t i = 0;
    for (const sclProgram* p = vertex_; p != nullptr; p = p->nextVariant, ++i) {
      EXPECT_EQ(p->status, 0u);
      EXPECT_NE(p->hardwareRecord, nullptr);
      EXPECT_EQ(p->attributeUsage != nullptr, c.usage[i]) << "variant " << p->variantKind;
      EXPECT_EQ(p->varyingUsage != nullptr, c.usage[i]) << "variant " << p->variantKind;
      const BackEndCall& call = backEnd_.calls[i];
      EXPECT_TRUE(call.slotsPointAtTheRecords);
      // The back end gets the tokens in use: the last one is the end token.
      ASSERT_FALSE(call.tokens.empty());
      EXPECT_EQ(call.tokens.back(), Op(IL_OP_END));
      // Word k carries its index in bits 8 to 15 under a high half of 0xFFFF: k = 3 gives
      // 0xFFFF0300.
      for (uint32_t k = 0; k < SC_VS_IN_SEMANTICS; ++k)
        EXPECT_EQ(call.firstInputWords[k], 0xFFFF0000u + 256u * k);
    }
    // The main program keeps the IL it was compiled from.
    EXPECT_EQ(Tokens(vertex_->il.tokens, vertex_->il.tokens + vertex_->il.count),
              backEnd_.calls[0].tokens);
    ASSERT_NE(vertex_->attributeUsage, nullptr);
    EXPECT_EQ(vertex_->attributeUsage->data[0], 0);
    if (c.limit != 0) {
      const sclProgram* v3 = vertex_->nextVariant;
      EXPECT_NE(v3->attributeUsage, vertex_->attributeUsage);  // its own copy
      EXPECT_EQ(v3->attributeUsage->data[0], 0);
      EXPECT_EQ(v3->attributeUsage->data[1], -1);
    }
    // Freed and cleared here because the next pass overwrites vertex_, and a stale pointer would
    // make TearDown free the chain a second time.
    FreeChain(vertex_);
    vertex_ = nullptr;
  }
}

// The flag needs two things at once: the main word above the limit, and v2 - v3 - v0 + main above
// it too. The third case has a sum of 200 - 0 - 0 + 90 = 290 but a main word of only 90, so the
// flag stays 0. The fourth sits one above the limit in both tests.
TEST_F(DriverEntryStageCompile, BinningFlag) {
  const struct {
    int32_t main, v3, v0, v2;
    uint32_t flag;
  } cases[] = {
      {120, 40, 20, 50, 1},  // 50 - 40 - 20 + 120 = 110 > 100
      {120, 60, 20, 50, 0},  // 90
      {90, 0, 0, 200, 0},    // the main word itself stays under the limit
      {101, 0, 0, 0, 1},     // both tests pass with the main word alone
  };
  for (const auto& c : cases) {
    params_.binningLimit = 100;
    backEnd_.calls.clear();
    // One script entry per back end call, in chain order 4, 3, 0, 2: first the call's status, with
    // 0 for success, then the word that the flag is worked out from.
    backEnd_.script = {{0, static_cast<uint32_t>(c.main)},
                       {0, static_cast<uint32_t>(c.v3)},
                       {0, static_cast<uint32_t>(c.v0)},
                       {0, static_cast<uint32_t>(c.v2)}};
    ASSERT_NE(Vertex(), nullptr);
    EXPECT_EQ(vertex_->binning, c.flag) << c.main << " " << c.v3;
    FreeChain(vertex_);
    vertex_ = nullptr;
  }
  // With the limit at 0 even a main word of 5000 leaves the flag clear, and two script entries are
  // enough since only kinds 4 and 0 are compiled.
  params_.binningLimit = 0;
  backEnd_.script = {{0, 5000}, {0, 0}};
  ASSERT_NE(Vertex(), nullptr);
  EXPECT_EQ(vertex_->binning, 0u);
}

TEST_F(DriverEntryStageCompile, FragmentInputsAndIntegerUsageReachTheVertexCompile) {
  for (uint32_t limit : {0u, 100u}) {
    params_.binningLimit = limit;
    backEnd_.calls.clear();
    // 0xA is binary 1010, so bits 1 and 3 mark the integer constants in use.
    backEnd_.script = {{0, 0, 3, 0xA}};  // fragment: three inputs, int constants 1 and 3
    ASSERT_NE(Fragment(), nullptr);
    ASSERT_EQ(fragment_->status, 0u);
    // Three inputs at 20 each make 60. The copy waits in state_ until a vertex compile takes it.
    EXPECT_EQ(state_.fragmentInputSemanticsSize, 60u);
    ASSERT_NE(Vertex(), nullptr);
    ASSERT_EQ(vertex_->status, 0u);
    const std::vector<uint32_t> kinds = Kinds(vertex_);
    // Call 0 is the fragment's, so vertex variant i is call 1 + i: three calls in all without
    // binning, five with it.
    ASSERT_EQ(backEnd_.calls.size(), 1 + kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
      const BackEndCall& call = backEnd_.calls[1 + i];
      ASSERT_TRUE(call.paired);
      EXPECT_EQ(call.linkage.mode, 1u);
      EXPECT_EQ(call.linkage.addMissingInputs, 0u);
      // The copy serves the main program, and with binning variant 3 too.
      const bool gets = kinds[i] == 4 || (limit != 0 && kinds[i] == 3);
      EXPECT_EQ(call.linkage.numEntries, gets ? 3u : 0u)
          << "limit " << limit << " kind " << kinds[i];
      if (gets) {
        // The low byte holds the usage and the next byte the index, so 0x0206 is the third input.
        EXPECT_EQ(call.linkage.entries[2][0] & 0xFFFF, 0x0206u);  // usage 6, index 2
      }
      // Integer constants that the fragment uses are withheld from every vertex variant, including
      // those that get no input list. Constant 2, between them, stays free.
      EXPECT_FALSE(FreeBit(call.freeIntConstants, 1));
      EXPECT_FALSE(FreeBit(call.freeIntConstants, 3));
      EXPECT_TRUE(FreeBit(call.freeIntConstants, 2));
    }
    // The vertex processing clears both the pointer and the size, so a later vertex compile cannot
    // pick up the inputs of an earlier fragment.
    EXPECT_EQ(state_.fragmentInputSemantics, nullptr);
    EXPECT_EQ(state_.fragmentInputSemanticsSize, 0u);
    FreeChain(vertex_);
    FreeChain(fragment_);
    vertex_ = fragment_ = nullptr;
  }
}

// The back end reports no inputs here, so no copy is left in state_ and the vertex main program,
// call 1, is linked with zero entries.
TEST_F(DriverEntryStageCompile, FragmentWithoutInputsLeavesNoCopy) {
  ASSERT_NE(Fragment(), nullptr);
  EXPECT_EQ(state_.fragmentInputSemantics, nullptr);
  ASSERT_NE(Vertex(), nullptr);
  EXPECT_EQ(backEnd_.calls[1].linkage.numEntries, 0u);
}

TEST_F(DriverEntryStageCompile, FreeConstantsEndAtTheStageCount) {
  params_.fragmentConstantCount = 200;
  params_.vertexConstantCount = 64;
  params_.forceKillAfterTexFetch = 1;
  ASSERT_NE(Fragment(), nullptr);
  ASSERT_NE(Vertex(), nullptr);
  ASSERT_EQ(backEnd_.calls.size(), 3u);
  // Call 0 is the fragment and call 1 the vertex main program, each with its own count. Every
  // register from that count up to 271 must read as taken, so the vertex map is checked from 64
  // and the fragment map from 200.
  const struct {
    size_t call;
    uint32_t count;
  } stages[] = {{0, 200}, {1, 64}};
  for (const auto& s : stages) {
    const BackEndCall& call = backEnd_.calls[s.call];
    for (uint32_t r = s.count; r <= 271; ++r) EXPECT_FALSE(FreeBit(call.freeConstants, r)) << r;
    EXPECT_TRUE(FreeBit(call.freeConstants, 40));  // far below the patchers' claims
    EXPECT_EQ(call.options[2] & 256u, 256u);
  }
}

// Varyings 0 to 4 are taken and the limit is 8, so the window coordinate lands in interpolator 5.
// The number must agree in the fragment program, in the tokens given to the back end and in the
// vertex varying table.
TEST_F(DriverEntryStageCompile, WindowCoordinateTakesTheNextInterpolator) {
  for (uint32_t r = 0; r < 5; ++r) linker_.varyings.push_back(Varying("v", kVec4, r));
  ASSERT_NE(Fragment(), nullptr);
  EXPECT_EQ(fragment_->status, 0u);
  EXPECT_EQ(fragment_->windowCoordVarying, 1u);
  EXPECT_EQ(fragment_->windowCoordSlot, 5u);
  ASSERT_EQ(backEnd_.calls.size(), 1u);
  EXPECT_TRUE(iltest::Contains(backEnd_.calls[0].tokens, {Reg(IL_REGTYPE_INTERP, 5)}));

  // The vertex stage of the link reserves that slot.
  params_.positionToVarying = 1;
  ASSERT_NE(Vertex(), nullptr);
  ASSERT_NE(vertex_->varyingUsage, nullptr);
  EXPECT_EQ(vertex_->varyingUsage->data[5], 5);
  EXPECT_EQ(vertex_->varyingUsage->data[6], -1);
}

// With five varyings and a limit of five, slot 5 does not exist. The stages report this
// differently: the fragment returns a program with status 10, the vertex returns null, so callers
// must test for both.
TEST_F(DriverEntryStageCompile, NoVaryingSlotLeftForTheWindowCoordinate) {
  for (uint32_t r = 0; r < 5; ++r) linker_.varyings.push_back(Varying("v", kVec4, r));
  params_.maxVaryingVectors = 5;
  ASSERT_NE(Fragment(), nullptr);
  EXPECT_EQ(fragment_->status, 10u);
  params_.positionToVarying = 1;
  EXPECT_EQ(Vertex(), nullptr);
}

TEST_F(DriverEntryStageCompile, ProcessingRefusals) {
  {
    linker_.attributes.push_back(Attribute("far", kVec4, 33));
    EXPECT_EQ(Vertex(), nullptr);
    // Takes the out-of-range attribute away again, so that the blocks below do not fail because of
    // it.
    linker_.attributes.pop_back();
  }
  {
    linker_.fragmentIL = {iltest::kLang, iltest::kPixelVersion,
                          IL_OP_DCLPT | (20u << 16) | (3u << 24), Op(IL_OP_ENDMAIN), Op(IL_OP_END)};
    // An unsupported declaration still yields a program, which carries status 11 and must be
    // freed. The other refusals in this test return null.
    ASSERT_NE(Fragment(), nullptr);
    EXPECT_EQ(fragment_->status, 11u);
    FreeChain(fragment_);
    fragment_ = nullptr;
  }
  {
    // Cleared so that the last check covers only the calls below: an empty stream or a null linker
    // is turned away before the back end is reached.
    backEnd_.calls.clear();
    linker_.fragmentIL.clear();
    linker_.vertexIL.clear();
    EXPECT_EQ(Fragment(), nullptr);
    EXPECT_EQ(Vertex(), nullptr);
    EXPECT_EQ(sclProcessVertexShaderIL(nullptr, &state_, params_, state_.backEndHandle), nullptr);
    EXPECT_TRUE(backEnd_.calls.empty());
  }
}

TEST_F(DriverEntryStageCompile, StatusesOfAFailedStageCompile) {
  iltest::Stream vs(SampleIL("vertex"));
  iltest::Stream fs(SampleIL("fragment"));
  iltest::Stream broken({iltest::kLang});  // too short to walk
  // Calls the stage compile without the processing around it, so each block can set its own
  // program info and handle. The caller owns the returned program and any variants chained to it.
  auto vertexCompile = [&](const __GLKYVILStream& in, ILProgramInfo& info,
                           CompilerExternal* handle) {
    sclProgram* p = new sclProgram(50);
    KvaskCompileVertexShader(&state_, in, handle, nullptr, p, info, params_, nullptr, nullptr);
    return p;
  };
  {
    ILProgramInfo info(vs.stream, 50);
    info.unsupportedDestination = 1;
    sclProgram* p = vertexCompile(vs.stream, info, state_.backEndHandle);
    EXPECT_EQ(p->status, 7u);
    // The kind is set even when the compile is refused: 4 for a vertex program, 5 for a fragment
    // program.
    EXPECT_EQ(p->variantKind, 4u);
    FreeChain(p);
    sclProgram f(50);
    // Preset to 1 so that the check below proves the compile resets it to 0. The return value is 0
    // although the compile failed, so the failure must be read from the status.
    f.processed = 1;
    ILProgramInfo finfo(fs.stream, 50);
    finfo.unsupportedDestination = 1;
    EXPECT_EQ(
        KvaskCompileFragmentShader(&state_, fs.stream, state_.backEndHandle, &f, finfo, params_),
        0u);
    EXPECT_EQ(f.status, 7u);
    EXPECT_EQ(f.processed, 0u);
    EXPECT_EQ(f.variantKind, 5u);
  }
  {
    ILProgramInfo info(broken.stream, 50);
    sclProgram* p = vertexCompile(broken.stream, info, state_.backEndHandle);
    EXPECT_EQ(p->status, 1u);
    EXPECT_STREQ(p->infoLog.c_str(), "Internal error.");
    FreeChain(p);
  }
  {
    ILProgramInfo info(vs.stream, 50);
    // A null back end handle gives status 3, the same status as a back end failure on the fragment
    // program below.
    sclProgram* p = vertexCompile(vs.stream, info, nullptr);
    EXPECT_EQ(p->status, 3u);
    FreeChain(p);
  }
  {
    // With binning the third call (variant 0) fails: that variant gets status 2.
    params_.binningLimit = 100;
    backEnd_.script = {{0}, {0}, {7}};
    ILProgramInfo info(vs.stream, 50);
    sclProgram* p = vertexCompile(vs.stream, info, state_.backEndHandle);
    EXPECT_EQ(p->status, 0u);
    ASSERT_EQ(Kinds(p), (std::vector<uint32_t>{4, 3, 0, 2}));
    // A failed variant does not fail the chain: the main program keeps status 0, kind 2 is still
    // compiled after it, and only the third program has status 2 and no hardware record.
    EXPECT_EQ(p->nextVariant->nextVariant->status, 2u);
    EXPECT_EQ(p->nextVariant->nextVariant->hardwareRecord, nullptr);
    FreeChain(p);
  }
  {
    backEnd_.calls.clear();
    backEnd_.script = {{4}};
    sclProgram f(50);
    ILProgramInfo info(fs.stream, 50);
    // The processing normally assigns this interpolator. This direct call skips that step, so it
    // is set by hand.
    info.positionInterpolator = 0;  // the sample reads the window coordinate's z
    EXPECT_EQ(
        KvaskCompileFragmentShader(&state_, fs.stream, state_.backEndHandle, &f, info, params_),
        0u);
    EXPECT_EQ(f.status, 3u);
    EXPECT_EQ(f.hardwareRecord, nullptr);
    // This program is on the stack and never goes through FreeChain, so the token copy is released
    // here and the stream reset to leave no dangling pointer.
    delete[] f.il.tokens;
    f.il = __GLKYVILStream{};
  }
}

}  // namespace

namespace {

// A straight-line pair through the real back end and into linker data.
TEST(DriverEntryStageBackEnd, PairBecomesLinkerData) {
  for (uint32_t revision : {0u, 1u, 2u})
    for (uint32_t limit : {0u, 100u}) {
      SCOPED_TRACE(testing::Message() << "revision " << revision << " binning limit " << limit);
      sclState state(iltest::ProfileOf(iltest::ProfileFor(50, revision)));
      ASSERT_NE(state.backEndHandle, nullptr);
      sclCompilerParams params;
      params.vertexConstantCount = 256;
      params.fragmentConstantCount = 256;
      params.maxVaryingVectors = 8;
      params.exportPointSize = 1;
      for (uint32_t i = 0; i < 8; ++i) params.drawBufferMap[i] = i;
      params.binningLimit = limit;
      ListLinker linker;
      linker.vertexIL = firstlight::VertexStream();
      linker.fragmentIL = firstlight::PixelStream();
      linker.attributes.push_back(Attribute("a_pos", kVec4, 0, 0));
      linker.attributes.push_back(Attribute("a_color", kVec4, 1, 1));
      linker.varyings.push_back(Varying("v", kVec4, 0));
      sclProgramSet set;
      set.linker = linker.handle();
      set.fragment =
          sclProcessFragmentShaderIL(linker.handle(), &state, params, state.backEndHandle);
      // Must sit between the two compiles: only the finished fragment tells whether the window
      // coordinate needs a varying, and the vertex stage has to reserve the slot. The null test is
      // needed because the assertions come later.
      params.positionToVarying = set.fragment != nullptr ? set.fragment->windowCoordVarying : 0;
      set.vertex = sclProcessVertexShaderIL(linker.handle(), &state, params, state.backEndHandle);
      ASSERT_NE(set.fragment, nullptr);
      ASSERT_NE(set.vertex, nullptr);
      EXPECT_EQ(set.fragment->status, 0u) << set.fragment->infoLog.c_str();
      EXPECT_EQ(set.vertex->status, 0u) << set.vertex->infoLog.c_str();
      _linker_data2_t* data = __create_linker_data(&set, params);
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(data->kind, 10u);
      // The same counts as the chain lengths: kinds 4 and 0 without binning, and 4, 3, 0 and 2
      // with it.
      EXPECT_EQ(data->num_vertex_variants, limit != 0 ? 4u : 2u);
      for (uint32_t v = 0; v < data->num_vertex_variants; ++v)
        EXPECT_GT(data->vertex_code[v].size, 0u) << v;
      EXPECT_GT(data->vertex_code[0].size, 0u);
      EXPECT_GT(data->fragment_code[0].size, 0u);
      // The defined colour scale reaches the fragment constants.
      bool scale = false;
      // Searches the whole list, so the test does not depend on the order of the constants. The
      // value is compared as raw bits, which avoids any floating-point rounding question.
      for (uint32_t i = 0; i < data->num_fs_constants[0]; ++i)
        scale = scale || (data->fs_constants[0][i].reg == 1 &&
                          data->fs_constants[0][i].values[0] == 0x3F4CCCCDu);
      EXPECT_TRUE(scale);
      // Both attributes have input registers, the varying an output slot.
      EXPECT_GE(data->attributes[0].hw_register, 0);
      EXPECT_GE(data->attributes[1].hw_register, 0);
      EXPECT_GE(data->varyings[0].vs_output_slot, 0);
      __free_linker_data(data);
      FreeChain(set.vertex);
      FreeChain(set.fragment);
    }
}

}  // namespace
