// The later generation's stage compiles with a back-end double that fills
// later-generation records: the back-end options, the vertex chain in its
// single, reuse and pair forms, the source records, the pre-filled inputs,
// the stream-out description and its IL comments, the pair dumps and the
// fragment compile's chain and hand-over.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/linker_data_assembly.h"
#include "driver/tolvi_generation.h"
#include "tests/driver_entry/link_double.h"
#include "tests/driver_patch/patch_fixture.h"
#include "tests/support/first_light_streams.h"
#include "tests/support/temp_dir.h"
#include "tolvi_double.h"

namespace {

using tolvitest::Call;
using tolvitest::TolviBackEnd;

// Bit n of a packed bit array: word n / 32, bit n % 32, so option 58 is bit 26 of word 1. There is
// no range check, so the caller's array must cover n: three words for the 96 options, nine for the
// 288 constant registers tested below.
bool Option(const uint32_t* words, uint32_t n) { return (words[n / 32] >> (n % 32)) & 1; }

// One flag bit is set at a time and all 96 options are looked at, so a flag that sets a second
// option fails as well as one that sets the wrong option. The rows skip flag bits 6-9 and 22-31,
// which the last part of the test covers.
TEST(DriverLaterGenOptions, FlagBitsSetTheirOptions) {
  const struct {
    uint32_t bit, option;
  } table[] = {{0, 58},  {1, 71},  {2, 68},  {3, 82},  {4, 83},  {5, 17},
               {10, 59}, {11, 60}, {12, 61}, {13, 62}, {14, 63}, {15, 64},
               {16, 65}, {17, 66}, {18, 67}, {19, 69}, {20, 70}, {21, 74}};
  for (const auto& row : table) {
    // A fresh zeroed array for each row keeps the option of an earlier row out of the comparison.
    uint32_t words[3] = {};
    EXPECT_EQ(TolviSetSCOptions(words, 1u << row.bit), words);
    for (uint32_t n = 0; n < 96; ++n)
      EXPECT_EQ(Option(words, n), n == row.option) << "flag bit " << row.bit << " option " << n;
  }
  // The remaining checks compare whole words, so they do not depend on the Option helper: option
  // 58 = 32 + 26 must be bit 26 of word 1, with the other two words zero.
  uint32_t words[3] = {};
  TolviSetSCOptions(words, 0x1);
  EXPECT_EQ(words[1], 1u << 26);
  EXPECT_EQ(words[0] | words[2], 0u);
  // 0x8000 is flag bit 15, whose option 64 = 2 x 32 + 0 is the first bit of the third word.
  uint32_t dump[3] = {};
  TolviSetSCOptions(dump, 0x8000);
  EXPECT_EQ(dump[2], 1u);
  EXPECT_EQ(dump[0] | dump[1], 0u);
  uint32_t none[3] = {};
  TolviSetSCOptions(none, 0x3C0u | 0xFFC00000u);  // bits 6-9 and 22-31
  EXPECT_EQ(none[0] | none[1] | none[2], 0u);
}

// Releases a program and the variants linked behind it; null is an empty chain. The pointer is
// taken by value, so the caller's copy dangles afterwards and has to be cleared there, as TearDown
// does.
void FreeChain(sclProgram* program) {
  while (program != nullptr) {
    // The link is read first, because the program that holds it is gone after freeProgram.
    sclProgram* next = program->nextVariant;
    // The compile results hang on the program, so they are released while it still exists.
    ReleaseStageCompileResults(program);
    sclState::freeProgram(program);
    program = next;
  }
}

// An attribute table of 33 entries in which the first three map to themselves and the rest are -1.
// Three is the register count of the fixture's attributes, one for a_pos and two for a_mat. Both
// blocks come from os_malloc because TearDown returns them with os_free when a compile did not
// take the table over.
cmArray<int>* UsageTable() {
  auto* t = static_cast<cmArray<int>*>(os_malloc(sizeof(cmArray<int>)));
  t->data = static_cast<int*>(os_malloc(33 * sizeof(int)));
  t->count = 33;
  for (int i = 0; i < 33; ++i) t->data[i] = i < 3 ? i : -1;
  return t;
}

// A chip-55 state with the back-end double installed, the two first-light
// stages and a linker with two attributes.
class DriverLaterGenCompile : public ::testing::Test {
 protected:
  DriverLaterGenCompile()
      : state_(iltest::ProfileOf(iltest::ProfileFor(55))),
        vs_(firstlight::VertexStream()),
        fs_(firstlight::PixelStream()) {
    // The vertex limits differ from the fragment limits (100 and 25 against 64 and 16), so a
    // compile that takes the other stage's value is noticed.
    params_.vertexConstantCount = 100;
    params_.fragmentConstantCount = 64;
    params_.maxVertexUniformVectors = 25;
    params_.maxFragmentUniformVectors = 16;
    params_.laterGenWord = 0x77;
    params_.maxVaryingVectors = 8;
    params_.exportPointSize = 1;
    // The identity map: draw buffer i shows colour output i.
    for (uint32_t i = 0; i < 8; ++i) params_.drawBufferMap[i] = i;
    linker_.attributes.push_back(linktest::Attribute("a_pos", 0x8B52, 0, 0));
    linker_.attributes.back().registerCount = 1;
    linker_.attributes.push_back(linktest::Attribute("a_mat", 0x8B5A, 1, 1));
    // The mat2 takes two registers, which with the one of a_pos makes the three vertex inputs that
    // the tests expect in the source records.
    linker_.attributes.back().registerCount = 2;
  }
  // Tests also call this by hand between two compiles, and the framework runs it once more at the
  // end. It therefore leaves all three pointers null, which makes a second run do nothing.
  void TearDown() override {
    // A failed compile leaves the usage table to its caller.
    if (attributeUsage_ != nullptr && (vertex_ == nullptr || vertex_->attributeUsage != attributeUsage_)) {
      // The table goes here only when no program holds it; otherwise it is left to FreeChain. The
      // test above reads vertex_, so this step has to come before the chain is freed.
      os_free(attributeUsage_->data);
      os_free(attributeUsage_);
    }
    attributeUsage_ = nullptr;
    FreeChain(vertex_);
    FreeChain(fragment_);
    vertex_ = fragment_ = nullptr;
  }

  // Compiles the vertex stage into a new program and returns the compile's result, 1 for success.
  // vertex_ is set before the compile, so a failed program can still be inspected and is freed by
  // TearDown. The old pointer is overwritten without a release: call TearDown before compiling a
  // second time.
  uint32_t Vertex() {
    const __GLKYVILStream& in = vsInput_ != nullptr ? vsInput_->stream : vs_.stream;
    vertex_ = new sclProgram(55);
    ILProgramInfo info(in, 55);
    // Each constant register starts as free; the compile then takes away the range from the
    // constant count up to 271, which the chain tests check.
    for (uint32_t& w : info.freeConstants) w = 0xFFFFFFFFu;
    info.rotation = rotation_;
    // On success the main program holds this same table, not a copy; on failure it stays with the
    // fixture.
    attributeUsage_ = UsageTable();
    return TolviCompileVertexShader(&state_, in, state_.backEndHandle, linker_.handle(), vertex_,
                                    info, params_, attributeUsage_, nullptr);
  }
  // The fragment counterpart of Vertex(), with the same rule about an earlier program. To test the
  // hand-over of the fragment inputs it has to run before Vertex(), since the inputs travel
  // through state_.
  uint32_t Fragment() {
    fragment_ = new sclProgram(55);
    fragment_->stage = 1;
    ILProgramInfo info(fs_.stream, 55);
    info.rotation = rotation_;
    const uint32_t ok =
        TolviCompileFragmentShader(&state_, fs_.stream, state_.backEndHandle, fragment_, info, params_);
    // The program info is a local, so the value that the compile left in it is copied out before
    // it goes.
    halfNormalize_ = info.halfNormalizeConversion;
    return ok;
  }
  // The variant kinds in chain order, main program first; a null program gives an empty list.
  static std::vector<uint32_t> Kinds(const sclProgram* p) {
    std::vector<uint32_t> kinds;
    for (; p != nullptr; p = p->nextVariant) kinds.push_back(p->variantKind);
    return kinds;
  }

  sclState state_;
  iltest::Stream vs_, fs_;
  // Not owned. A test that points it at a local stream clears it again before that stream goes out
  // of scope.
  const iltest::Stream* vsInput_ = nullptr;  // another vertex stream than vs_
  sclCompilerParams params_;
  linktest::ListLinker linker_;
  TolviBackEnd backEnd_;
  sclProgram* vertex_ = nullptr;
  sclProgram* fragment_ = nullptr;
  cmArray<int>* attributeUsage_ = nullptr;
  uint32_t rotation_ = 0;
  uint32_t halfNormalize_ = 0;
};

// With the default level 0 and mode 0 the two vertex programs are compiled by separate calls, the
// main program (kind 4) first and the binning program (kind 0) second. The loop checks what both
// calls share, the rest what differs.
TEST_F(DriverLaterGenCompile, VertexChainIsKindFourThenKindZero) {
  ASSERT_NE(state_.backEndHandle, nullptr);
  ASSERT_EQ(Vertex(), 1u);
  EXPECT_EQ(Kinds(vertex_), (std::vector<uint32_t>{4, 0}));
  ASSERT_EQ(backEnd_.calls.size(), 2u);  // level 0: each program alone
  for (const Call& c : backEnd_.calls) {
    EXPECT_TRUE(c.slotsPointAtTheRecords);
    EXPECT_FALSE(c.pair);
    EXPECT_EQ(c.inputCapacity, 32u);
    EXPECT_EQ(c.outputCapacity, 130u);
    EXPECT_EQ(c.maxUniformVectors, 25u);
    EXPECT_EQ(c.constantCount, 100u);
    EXPECT_EQ(c.laterGenWord, 0x77u);
    // laterGenFlags 0 sets no option.
    EXPECT_EQ(c.options[0] | c.options[1] | c.options[2], 0u);
    // Registers from the constant count up to 271 are not available.
    for (uint32_t r = 0; r < 288; ++r)
      EXPECT_EQ(Option(c.freeConstants, r), r < 100 || r > 271) << r;
    // Inputs: one per attribute register, usage 0, index j + 1, IL register in bits 16-23.
    ASSERT_EQ(c.recordInputs.size(), 3u);
    // Example for j = 1: usage 0 in the low byte, index 2 in bits 8-15 and IL register 1 in bits
    // 16-23 give 0x00010200.
    const uint32_t want[] = {0x00000100u, 0x00010200u, 0x00020300u};
    for (int j = 0; j < 3; ++j) EXPECT_EQ(c.recordInputs[j].semantic, want[j]) << j;
  }
  EXPECT_EQ(backEnd_.calls[0].binningPass, 0u);
  EXPECT_EQ(backEnd_.calls[1].binningPass, 1u);
  const sclProgram* bin = vertex_->nextVariant;
  EXPECT_EQ(vertex_->status, 0u);
  EXPECT_EQ(bin->status, 0u);
  // Each program takes the very record that the back end filled in its own call, so the pointers
  // are compared and not the contents.
  EXPECT_EQ(vertex_->hardwareRecord, backEnd_.calls[0].records[0]);
  EXPECT_EQ(bin->hardwareRecord, backEnd_.calls[1].records[0]);
  // The main program keeps the stream it was compiled from.
  EXPECT_EQ(std::vector<uint32_t>(vertex_->il.tokens, vertex_->il.tokens + vertex_->il.count),
            backEnd_.calls[0].tokens);
  // The binning program has its own copy of the attribute table and no varying table.
  EXPECT_EQ(vertex_->attributeUsage, attributeUsage_);
  // An assertion, because the entries are read through this pointer below.
  ASSERT_NE(bin->attributeUsage, nullptr);
  EXPECT_NE(bin->attributeUsage, attributeUsage_);
  // Entry 1 of UsageTable() is 1, so the contents were copied along with the table.
  EXPECT_EQ(bin->attributeUsage->data[1], 1);
  EXPECT_EQ(bin->varyingUsage, nullptr);
  EXPECT_EQ(vertex_->binning, 0u);
}

// Mode 1 saves the second back-end call: the binning program gets a copy of the main record.
// FreeChain releases the results of both programs in turn, so the copy may not share a block with
// the original. That is why the pointers must differ at each level while the values behind them
// agree.
TEST_F(DriverLaterGenCompile, ReuseCopiesTheMainRecordForTheBinningProgram) {
  params_.laterGenMode = 1;
  ASSERT_EQ(Vertex(), 1u);
  ASSERT_EQ(backEnd_.calls.size(), 1u);
  const auto* main = TolviVertexRecord(vertex_->hardwareRecord);
  const auto* copy = TolviVertexRecord(vertex_->nextVariant->hardwareRecord);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, main);
  EXPECT_EQ(copy->hw_word0, main->hw_word0);
  EXPECT_EQ(copy->num_outputs, main->num_outputs);
  EXPECT_NE(copy->outputs, main->outputs);
  EXPECT_EQ(copy->outputs[1].semantic, main->outputs[1].semantic);
  EXPECT_NE(copy->inputs, main->inputs);
  EXPECT_EQ(copy->num_inputs, 3u);
  // These two are assertions because comparing a code block with itself would prove nothing.
  ASSERT_NE(copy->code_holder, main->code_holder);
  ASSERT_NE(copy->code_holder->code, main->code_holder->code);
  // The length is checked before the 64 bytes are compared, so the comparison stays inside the
  // copied code.
  EXPECT_EQ(TolviCodeLength(vertex_->nextVariant->hardwareRecord), 64u);
  EXPECT_EQ(std::memcmp(copy->code_holder->code, main->code_holder->code, 64), 0);
  EXPECT_EQ(vertex_->nextVariant->status, 0u);
}

// Levels 1, 2 and 3 replace the two separate calls by one call for both programs, with pair modes
// 0, 1 and 2. Target kind 15 accepts pairs and kind 4 does not, so the test changes the kind in
// the shared back-end handle and puts the old value back at the end.
TEST_F(DriverLaterGenCompile, PairLevelsGiveOnePairCall) {
  const uint32_t savedKind = state_.backEndHandle->targetKind;
  state_.backEndHandle->targetKind = 15;
  const struct {
    uint32_t level;
    int mode;
  } cases[] = {{1, 0}, {2, 1}, {3, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    params_.laterGenModeLevel = c.level;
    // The double appends to its list on each compile, so without this calls[0] would still be the
    // call of an earlier round.
    backEnd_.calls.clear();
    ASSERT_EQ(Vertex(), 1u);
    ASSERT_EQ(backEnd_.calls.size(), 1u);
    EXPECT_TRUE(backEnd_.calls[0].pair);
    EXPECT_EQ(backEnd_.calls[0].pairMode, c.mode);
    EXPECT_EQ(vertex_->hardwareRecord, backEnd_.calls[0].records[0]);
    // The second record of the pair belongs to the binning program, which follows the main program
    // in the chain.
    EXPECT_EQ(vertex_->nextVariant->hardwareRecord, backEnd_.calls[0].records[1]);
    EXPECT_EQ(TolviVertexRecord(vertex_->nextVariant->hardwareRecord)->hw_word0, 0x101u);
    EXPECT_NE(vertex_->nextVariant->attributeUsage, nullptr);
    // Frees this round's chain and usage table before Vertex() overwrites the pointers.
    TearDown();
  }
  // Another instruction set cannot compile a pair.
  state_.backEndHandle->targetKind = 4;
  params_.laterGenModeLevel = 1;
  backEnd_.calls.clear();
  // The refusal comes before the back end is reached: the call list stays empty, yet the program
  // carries status 2, the same as after a back-end failure in the vertex stage.
  EXPECT_EQ(Vertex(), 0u);
  EXPECT_TRUE(backEnd_.calls.empty());
  EXPECT_EQ(vertex_->status, 2u);
  state_.backEndHandle->targetKind = savedKind;
}

TEST_F(DriverLaterGenCompile, OptionsAndRotationReachTheVertexCompileOnly) {
  params_.laterGenFlags = 0x1;
  // Bit 2 by itself already adds the rotation variant to the fragment chain, which makes two
  // fragment calls here instead of one.
  rotation_ = 1u << 6 | 1u << 2;
  ASSERT_EQ(Vertex(), 1u);
  ASSERT_EQ(Fragment(), 1u);
  ASSERT_EQ(backEnd_.calls.size(), 4u);  // vertex 4 and 0, fragment 5 and 6
  // The list is not cleared between the stages, so calls 0 and 1 are the vertex programs and 2 and
  // 3 the fragment programs. Flag bit 0 must give option 58 in all four, the position rotation
  // option only where i < 2.
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(Option(backEnd_.calls[i].options, 58)) << i;
    EXPECT_EQ(Option(backEnd_.calls[i].options, kTolviVsPosRotationOption), i < 2) << i;
  }
}

// The same back-end error leads to a different status in each stage, 2 for vertex and 3 for
// fragment, and neither program keeps a record. The usage table stays with the fixture here, so
// TearDown takes its own release path.
TEST_F(DriverLaterGenCompile, BackEndFailureSetsTheStageStatus) {
  backEnd_.result = 4;
  EXPECT_EQ(Vertex(), 0u);
  EXPECT_EQ(vertex_->status, 2u);
  EXPECT_EQ(vertex_->hardwareRecord, nullptr);
  EXPECT_EQ(Fragment(), 0u);
  EXPECT_EQ(fragment_->status, 3u);
  EXPECT_EQ(fragment_->hardwareRecord, nullptr);
}

TEST_F(DriverLaterGenCompile, FragmentChainAndInputHandOver) {
  rotation_ = 1u << 2;
  // Of the 0xF set here only the value 8 arrives in halfNormalizeConversion, which Fragment()
  // copies out of the program info.
  params_.builtinPrecision[4] = 0xF;
  // The double reports three pixel inputs. The fragment compile keeps their semantics in the
  // state, 3 x 28 = 84 bytes, for the vertex compile that follows.
  backEnd_.pixelInputs = 3;
  ASSERT_EQ(Fragment(), 1u);
  EXPECT_EQ(Kinds(fragment_), (std::vector<uint32_t>{5, 6}));
  EXPECT_EQ(halfNormalize_, 8u);
  ASSERT_EQ(backEnd_.calls.size(), 2u);
  for (const Call& c : backEnd_.calls) {
    EXPECT_FALSE(c.vertex);
    EXPECT_TRUE(c.slotsPointAtTheRecords);
    // The capacities mirror the vertex stage: 130 entries, there the limit for outputs, are here
    // the limit for inputs.
    EXPECT_EQ(c.inputCapacity, 130u);
    EXPECT_EQ(c.outputCapacity, 8u);
    EXPECT_EQ(c.maxUniformVectors, 16u);
    // The blocked range starts at the fragment constant count of 64, not at the 100 of the vertex
    // stage.
    for (uint32_t r = 64; r <= 271; ++r) EXPECT_FALSE(Option(c.freeConstants, r)) << r;
  }
  EXPECT_EQ(fragment_->status, 0u);
  EXPECT_EQ(fragment_->nextVariant->status, 0u);
  EXPECT_NE(fragment_->nextVariant->hardwareRecord, nullptr);
  ASSERT_NE(state_.fragmentInputSemantics, nullptr);
  EXPECT_EQ(state_.fragmentInputSemanticsSize, 3u * 28u);

  // Drops the two fragment calls, so that calls[0] is the main vertex compile and calls[1] the
  // binning compile.
  backEnd_.calls.clear();
  ASSERT_EQ(Vertex(), 1u);
  ASSERT_EQ(backEnd_.calls[0].fragmentInputs.size(), 3u);
  // The third input has usage 6 in the low byte and index 3 in bits 8-15, which gives 0x306. Only
  // the main vertex compile sees the fragment inputs; the binning compile gets an empty list.
  EXPECT_EQ(backEnd_.calls[0].fragmentInputs[2].semantic, 6u | 3u << 8);
  EXPECT_TRUE(backEnd_.calls[1].fragmentInputs.empty());
  EXPECT_EQ(state_.fragmentInputSemantics, nullptr);  // released
}

// Only the rotation program is patched with the rotation: the main fragment
// program's stream is the one compiled without rotation, and a stream with
// derivatives differs under rotation.
TEST_F(DriverLaterGenCompile, OnlyTheRotationProgramKeepsTheRotation) {
  iltest::Tokens sample;
  for (const iltest::Sample& s : iltest::PatchSamples())
    if (s.name == "fragment") sample = s.tokens;
  // The sample is looked up by name, so a renamed sample has to stop the test here rather than
  // compile an empty stream.
  ASSERT_FALSE(sample.empty());
  iltest::Stream fs(sample);
  std::vector<std::vector<uint32_t>> compiled;
  for (uint32_t rotation : {0u, 1u << 2}) {
    // Each pass owns its program and frees the chain itself; the fixture's fragment_ stays null.
    sclProgram* program = new sclProgram(55);
    program->stage = 1;
    // The info is built anew for each rotation, so nothing the first compile wrote into it reaches
    // the second.
    ILProgramInfo info(fs.stream, 55);
    info.rotation = rotation;
    backEnd_.calls.clear();
    ASSERT_EQ(TolviCompileFragmentShader(&state_, fs.stream, state_.backEndHandle, program, info, params_), 1u);
    EXPECT_EQ(info.rotation, rotation);  // the caller's value is kept
    for (const Call& c : backEnd_.calls) compiled.push_back(c.tokens);
    FreeChain(program);
  }
  // Entry 0 is the stream without rotation, entry 1 the main program and entry 2 the rotation
  // program of the second pass. Entry 1 must equal entry 0, and entry 2 must differ from it.
  ASSERT_EQ(compiled.size(), 3u);  // kind 5; then kinds 5 and 6
  EXPECT_EQ(compiled[1], compiled[0]);
  EXPECT_NE(compiled[2], compiled[0]);
}

// The stream-out description of the list "a" (vec4) and "b" (float).
class DriverLaterGenStreamOut : public DriverLaterGenCompile {
 protected:
  DriverLaterGenStreamOut() {
    linker_.vsOutputs.resize(2);
    const char* names[] = {"a", "b"};
    const uint32_t types[] = {0x8B52, 0x1406};
    const int32_t components[] = {4, 1};
    for (int i = 0; i < 2; ++i) {
      // The name is duplicated, so the output record does not point at a string literal.
      linker_.vsOutputs[i].name = ShDuplicateText(names[i]);
      linker_.vsOutputs[i].type = types[i];
      linker_.vsOutputs[i].componentCount = components[i];
      // "a" sits in IL register 3 with all four components written (mask 15), "b" in register 4
      // with x alone (mask 1). Registers that differ from the list index show that the elements
      // take their register from the record.
      linker_.vsOutputs[i].ilRegister = 3 + i;
      linker_.vsOutputs[i].registerType = 4;
      linker_.vsOutputs[i].writeMask = i == 0 ? 15 : 1;
    }
    // The description holds pointers into this fixture, and params_ in turn points at it. A test
    // that puts local arrays here must keep them alive for the whole compile.
    tf_.names = names_;
    tf_.nameLengths = lengths_;
    tf_.count = 2;
    params_.tfVaryings = &tf_;
  }
  const char* names_[2] = {"a", "b"};
  uint32_t lengths_[2] = {1, 1};
  _tf_varyings_t tf_ = {};
};

// Interleaved, both varyings share buffer 0: "a" takes 4 x 4 = 16 bytes, "b" follows at 16 and the
// stride is 20. Separate, each varying starts at offset 0 of its own buffer, with strides 16 and
// 4.
TEST_F(DriverLaterGenStreamOut, InterleavedAndSeparateLayouts) {
  const struct {
    uint32_t mode;
    int32_t offsets[2];
    uint8_t buffers[2];
    std::vector<uint32_t> strides;
  } cases[] = {{SH_TF_INTERLEAVED, {0, 16}, {0, 0}, {20}},
               {SH_TF_SEPARATE, {0, 0}, {0, 1}, {16, 4}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    tf_.bufferMode = c.mode;
    backEnd_.calls.clear();
    ASSERT_EQ(Vertex(), 1u);
    const Call& call = backEnd_.calls[0];
    ASSERT_EQ(call.elements.size(), 2u);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(call.elements[i].offset, c.offsets[i]);
      EXPECT_EQ(call.elements[i].buffer, c.buffers[i]);
      EXPECT_EQ(call.elements[i].il_register, 3u + i);
      EXPECT_EQ(call.elements[i].reg_type, 4u);
      EXPECT_EQ(call.elements[i].value_class, 0u);
    }
    EXPECT_EQ(call.elements[1].write_mask, 1u);
    EXPECT_EQ(call.strides, c.strides);
    TearDown();
  }
}

// A mat2 varying held in two output records (IL registers 5 and 6, four
// components in all): one element per register, the second 4 x (4 / 2) = 8
// bytes behind the first; the varying takes 4 x 4 = 16 bytes, so "b" follows
// at 16 and the buffer is 20 bytes wide. The element array is sized from the
// matching records, so it holds all three (ASan checks the writes).
TEST_F(DriverLaterGenStreamOut, MatrixVaryingTakesOneElementPerRegister) {
  // The two records have the same name and differ only in their register. The component count of 4
  // is that of the whole matrix, while mask 3 names the two components in one register.
  for (uint32_t reg : {5u, 6u}) {
    ShOutputInfo m;
    m.name = ShDuplicateText("m");
    m.type = 0x8B5A;  // mat2
    m.componentCount = 4;
    m.ilRegister = reg;
    m.registerType = 4;
    m.writeMask = 3;
    linker_.vsOutputs.push_back(m);
  }
  // The list still has two names, as tf_.count stays 2, although three elements come out.
  const char* names[] = {"m", "b"};
  const uint32_t lengths[] = {1, 1};
  tf_.names = names;
  tf_.nameLengths = lengths;
  tf_.bufferMode = SH_TF_INTERLEAVED;
  ASSERT_EQ(Vertex(), 1u);
  const Call& call = backEnd_.calls[0];
  ASSERT_EQ(call.elements.size(), 3u);
  const struct {
    int32_t offset;
    uint32_t il_register;
    uint8_t mask;
  } want[] = {{0, 5, 3}, {8, 6, 3}, {16, 4, 1}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(call.elements[i].offset, want[i].offset);
    EXPECT_EQ(call.elements[i].il_register, want[i].il_register);
    EXPECT_EQ(call.elements[i].write_mask, want[i].mask);
    EXPECT_EQ(call.elements[i].buffer, 0);
  }
  EXPECT_EQ(call.strides, std::vector<uint32_t>{20});
}

// A name without a vertex output record (a built-in) keeps a zero element and
// takes the size of the varying before it.
TEST_F(DriverLaterGenStreamOut, NameWithoutARecordTakesThePreviousSize) {
  // Interleaved, gl_Position takes over the 16 bytes of "a", so "b" starts at 16 + 16 = 32 and the
  // stride is 36. Separate, it gets a buffer of its own with stride 16. The register of "b" is
  // still 4, so the element without a record does not shift the ones behind it.
  const char* names[] = {"a", "gl_Position", "b"};
  const uint32_t lengths[] = {1, 11, 1};
  tf_.names = names;
  tf_.nameLengths = lengths;
  tf_.count = 3;
  const struct {
    uint32_t mode;
    int32_t bOffset;
    std::vector<uint32_t> strides;
  } cases[] = {{SH_TF_INTERLEAVED, 32, {36}}, {SH_TF_SEPARATE, 0, {16, 16, 4}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    tf_.bufferMode = c.mode;
    backEnd_.calls.clear();
    ASSERT_EQ(Vertex(), 1u);
    const Call& call = backEnd_.calls[0];
    ASSERT_EQ(call.elements.size(), 3u);
    EXPECT_EQ(call.elements[1].il_register, 0u);
    EXPECT_EQ(call.elements[1].offset, 0);
    EXPECT_EQ(call.elements[1].write_mask, 0u);
    EXPECT_EQ(call.elements[2].offset, c.bOffset);
    EXPECT_EQ(call.elements[2].il_register, 4u);
    EXPECT_EQ(call.strides, c.strides);
    TearDown();
  }
}

// The IL comments of a stream: each COMMENT token with its word count and text.
std::vector<std::string> Comments(const std::vector<uint32_t>& t, size_t from, size_t* end) {
  std::vector<std::string> texts;
  size_t i = from;
  // Stops at the first token that is not a comment. The i + 1 bound covers the read of the count
  // word.
  while (i + 1 < t.size() && t[i] == IL_OP_COMMENT) {
    // The low 16 bits of the word behind the opcode count the text words. "SO_buf: 0, 20" has 13
    // characters; with its NUL and two blanks it fills 16 bytes, or 4 words, and the next token is
    // 2 + 4 = 6 words on.
    const uint32_t words = t[i + 1] & 0xFFFF;
    // Built with an explicit length, so the NUL and the padding behind it stay in the string and
    // can be compared.
    std::string text(reinterpret_cast<const char*>(&t[i + 2]), words * 4);
    texts.push_back(text);
    i += 2 + words;
  }
  *end = i;
  return texts;
}

// The pair dumps are written to the working directory, so each test here runs inside a temporary
// one.
class DriverLaterGenDumps : public DriverLaterGenStreamOut {
 protected:
  // Also called by hand after a manual TearDown, which has left the temporary directory; the dumps
  // of the next compile would otherwise land elsewhere.
  void SetUp() override {
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    previous_ = here;
    ASSERT_EQ(chdir(cwd_.path().c_str()), 0);
    params_.dumpShaderPairs = 1;
  }
  void TearDown() override {
    DriverLaterGenStreamOut::TearDown();
    // Later tests of the same process must not inherit the temporary directory.
    ASSERT_EQ(chdir(previous_.c_str()), 0);
  }
  // A file that cannot be opened reads as an empty string, so a test for missing text needs
  // Exists() first.
  std::string Read(const std::string& name) const {
    std::ifstream in(cwd_.file(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& name) const { return access(cwd_.file(name).c_str(), F_OK) == 0; }
  vxtest::TempDir cwd_;
  std::string previous_;
};

TEST_F(DriverLaterGenDumps, StreamOutCommentsFollowTheHeaderTokens) {
  tf_.bufferMode = SH_TF_INTERLEAVED;
  ASSERT_EQ(Vertex(), 1u);
  const std::vector<uint32_t>& t = backEnd_.calls[0].tokens;
  ASSERT_GT(t.size(), 2u);
  size_t end = 0;
  // The two header tokens are skipped; the comments begin directly behind them.
  const std::vector<std::string> texts = Comments(t, 2, &end);
  // Each text with its NUL, padded with blanks to whole words.
  auto padded = [](std::string s) {
    s.push_back('\0');
    while (s.size() % 4 != 0) s.push_back(' ');
    return s;
  };
  // The numbers can be checked against the layout: in the second element 1 is the index, 16 the
  // offset, 4 the register type, the next 4 the IL register and the last 1 the write mask. The
  // buffer line gives buffer 0 its stride of 20.
  const std::vector<std::string> want = {
      padded("SO_Simple: 2, 1, 0, 0"), padded("SO_elem: 0, 0, 4, 3, 0, 0, 15"),
      padded("SO_elem: 1, 16, 4, 4, 0, 0, 1"), padded("SO_buf: 0, 20")};
  EXPECT_EQ(texts, want);
  EXPECT_EQ(t.back(), backEnd_.calls[1].tokens.back());
}

// The vertex log of a shader that only copies its input to the position:
// the patched text, then the commented copy with the stream-out description
// behind the version line, then the source record's dump.
TEST_F(DriverLaterGenStreamOut, TheVertexLogHoldsTheCommentedCopy) {
  using namespace firstlight;
  const iltest::Stream tiny({1, IL_SHADER_VERTEX << 16 | 0x200,                            // il_vs_2_0
                             Op(IL_OP_MOV), Reg(IL_REGTYPE_POS, 0), Reg(IL_REGTYPE_VERTEX, 0),  // mov oPos, v0
                             Op(IL_OP_ENDMAIN), Op(IL_OP_END)});
  // The fixture's own vertex stream would give a longer listing; this one is short enough to write
  // out in full.
  vsInput_ = &tiny;
  // While this lives, log paths under /data/vendor/gpu lead to its own directory, where the log is
  // read back.
  vxtest::GpuDirScope gpu;
  params_.logToFiles = 1;
  params_.vertexLogPath = "/data/vendor/gpu/vs.log";
  tf_.bufferMode = SH_TF_INTERLEAVED;
  ASSERT_EQ(Vertex(), 1u);
  std::ifstream in(gpu.dir().file("vs.log"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  // The position write goes to temporary 10000, which the end of main moves
  // to the position output.
  const std::string body = "mov r10000, v0\nmov oPos0, r10000\nendmain\nend\n";
  // The same body appears in both copies; they differ in their banner and in the comment tokens,
  // which the text form prints behind ";====".
  const std::string want =
      "                               --- VERTEX SHADER Patched IL ---\n\n"
      "il_vs_2_0_gl\n" + body +
      "                               --- SHADER SO Patched IL ---\n\n"
      "il_vs_2_0_gl\n"
      ";====SO_Simple: 2, 1, 0, 0\n"
      ";====SO_elem: 0, 0, 4, 3, 0, 0, 15\n"
      ";====SO_elem: 1, 16, 4, 4, 0, 0, 1\n"
      ";====SO_buf: 0, 20\n" + body +
      "\n\n=====";
  // Only the start of the log is compared, because the dump of the source record follows the
  // separator.
  EXPECT_EQ(log.substr(0, want.size()), want);
  // Cleaned up by hand, so that vsInput_ is reset while the stream it points to still exists.
  TearDown();
  vsInput_ = nullptr;
}

TEST_F(DriverLaterGenDumps, PairDumpNamesFollowThePrefix) {
  params_.shaderPairPrefix = "p";
  ASSERT_EQ(Vertex(), 1u);
  ASSERT_TRUE(Exists("p_vert_il.txt"));
  ASSERT_TRUE(Exists("p_vert_bin_il.txt"));
  // rfind with position 0 can only match at the start, so this says that the file begins with the
  // title line.
  EXPECT_EQ(Read("p_vert_il.txt").rfind("Shader: p.vert\n", 0), 0u);
  EXPECT_EQ(Read("p_vert_bin_il.txt").rfind("Shader: p.vert\n", 0), 0u);
  TearDown();
  vertex_ = nullptr;
  attributeUsage_ = nullptr;
  SetUp();

  // A prefix that is too long or contains a path separator is dropped. The dumps then have their
  // plain names and no title line, and "../up" creates no file outside the working directory.
  const std::string longPrefix(240, 'q');
  for (const char* prefix : {longPrefix.c_str(), "../up", "a/b"}) {
    SCOPED_TRACE(prefix);
    params_.shaderPairPrefix = prefix;
    ASSERT_EQ(Vertex(), 1u);
    ASSERT_TRUE(Exists("vert_il.txt"));
    EXPECT_EQ(Read("vert_il.txt").find("Shader:"), std::string::npos);
    EXPECT_FALSE(Exists("../up_vert_il.txt"));
    TearDown();
    SetUp();
  }
}

}  // namespace

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Counts by stepping one character past each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST_F(DriverLaterGenCompile, StageLogsNameTheVariantsAndListTheRecords) {
  vxtest::GpuDirScope gpu;
  const uint32_t savedKind = state_.backEndHandle->targetKind;
  // Another target kind that accepts a pair, as level 2 below requires.
  state_.backEndHandle->targetKind = 16;
  params_.logToFiles = 1;
  params_.vertexLogPath = "/data/vendor/gpu/vs.log";
  params_.fragmentLogPath = "/data/vendor/gpu/fs.log";
  params_.laterGenModeLevel = 2;  // a pair: one listing with the binning record behind it
  rotation_ = 1u << 2;
  ASSERT_EQ(Fragment(), 1u);
  ASSERT_EQ(Vertex(), 1u);
  // Both compiles are done, so the handle can be restored before the logs are read.
  state_.backEndHandle->targetKind = savedKind;
  const std::string vs = ReadFile(gpu.dir().file("vs.log"));
  const std::string banner = "                               --- ";
  EXPECT_EQ(Count(vs, banner + "VERTEX SHADER Patched IL ---\n\n"), 1u);
  // The stream-out banner appears even though this fixture sets no stream-out varyings.
  EXPECT_EQ(Count(vs, banner + "SHADER SO Patched IL ---\n\n"), 1u);
  EXPECT_EQ(Count(vs, "Src Shader:\n\n"), 2u);
  // The pair shares one listing: a single binning heading, but a disassembly for each of the two
  // records.
  EXPECT_EQ(Count(vs, "\n\nBinning VS:\n"), 1u);
  EXPECT_EQ(Count(vs, "Disassembled Tolvi Shader:\n\n"), 2u);
  EXPECT_LT(vs.find(banner + "VERTEX SHADER"), vs.find("Binning VS:"));
  const std::string fs = ReadFile(gpu.dir().file("fs.log"));
  // The main program and the rotation program have different banners, and each must appear exactly
  // once.
  EXPECT_EQ(Count(fs, banner + "FRAGMENT SHADER Patched IL ---\n\n"), 1u);
  EXPECT_EQ(Count(fs, banner + "FRAGMENT ROTATION SHADER Patched IL ---\n\n"), 1u);
  EXPECT_EQ(Count(fs, "Disassembled Tolvi Shader:\n\n"), 2u);
}

}  // namespace
