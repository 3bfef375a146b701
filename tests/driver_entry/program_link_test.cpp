// The link entry's checks, the compiler state's link and the release of a
// program set, and the logging of a program found in the driver's cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/client_entry.h"
#include "driver/debug_dumps.h"
#include "driver/program_link.h"
#include "driver/scl_state.h"
#include "include/program_binary.h"
#include "include/sc_client_api.h"
#include "platform/pvx.h"
#include "tests/support/log_capture.h"
#include "tests/support/machine_code_samples.h"
#include "tests/support/temp_dir.h"
#include "tools/driver_defaults.h"
#include "translator/il_linker.h"

namespace {

// A file that cannot be opened reads as an empty string, so a missing log shows up in the callers
// as text that was not found.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A shader object as the compile entry makes it, without a program.
struct FakeObject {
  // The object points into this struct's own string. Do not copy or move a FakeObject: the copy's
  // object would still point at the text of the first one.
  explicit FakeObject(int32_t version = 0, const char* text = "x") {
    std::memcpy(object.tag, sclCompiledProgramTag, sizeof object.tag);
    source = text;
    // Taken after the assignment above, which may give the string a new buffer.
    object.source = source.data();
    object.sourceLength = static_cast<uint32_t>(source.size());
    object.languageVersion = version;
  }
  std::string source;
  SCL_Compiled_Program object{};
};

// Calls the link entry with objects that hold no compiled program, so the requests made here have
// to be refused before a program is needed.
class DriverEntryLinkChecks : public ::testing::Test {
 protected:
  void SetUp() override { scGetClientAPIFunctions(&api_); }
  void TearDown() override {
    // A refused link must leave no compiler state behind: each init has been matched by a destroy,
    // and the shared compiler handle is gone again.
    EXPECT_EQ(g_sclInitCount, 0);
    EXPECT_EQ(g_glslCompilerHandle, nullptr);
  }
  // Passes the members as out parameters and no statistics. The tests use it for links that are
  // refused, so there is no linker data to free afterwards.
  int32_t Link(SCL_Compiled_Program* vs, SCL_Compiled_Program* fs,
               const _tf_varyings_t* tf = nullptr) {
    return api_.linkShaders(&data_, log_, sizeof log_, nullptr, nullptr, &vsCount_, &vsIL_,
                            &fsCount_, &fsIL_, vs, fs, &panel_, &target_, tf, nullptr, nullptr);
  }
  scClientAPIFunctions api_{};
  _panelSettings_t panel_ = vornix_defaults::PanelSettings();
  _sh_target_settings_t target_ = vornix_defaults::TargetSettings();
  char log_[512] = {};
  _linker_data2_t* data_ = nullptr;
  // The counts and IL pointers start out non-zero so that clearing them can be seen. The pointers
  // hold made-up addresses and must not be followed or freed.
  uint32_t vsCount_ = 7, fsCount_ = 7;
  uint32_t* vsIL_ = reinterpret_cast<uint32_t*>(uintptr_t{8});
  uint32_t* fsIL_ = reinterpret_cast<uint32_t*>(uintptr_t{8});
};

TEST_F(DriverEntryLinkChecks, ObjectsThatCannotBeLinked) {
  FakeObject v100, f100, v300(300), f300(300), empty;
  // The text pointer stays valid and just the length is zero, so it is the length that makes this
  // object invalid.
  empty.object.sourceLength = 0;
  FakeObject badTag;
  // Flips one bit of the fourth tag byte, which is enough for the object to be refused.
  badTag.object.tag[3] ^= 1;
  struct Case {
    const char* name;
    SCL_Compiled_Program* vs;
    SCL_Compiled_Program* fs;
    const char* log;
  };
  // The log names each bad stage, vertex first, and then closes with one common sentence, so two
  // null objects give both stage sentences. A version mismatch has its own sentence and is tested
  // in both directions.
  const Case cases[] = {
      {"null fragment", &v100.object, nullptr,
       "Invalid fragment shader. Link cannot proceed.\n"},
      {"null vertex", nullptr, &f100.object, "Invalid vertex shader. Link cannot proceed.\n"},
      {"both null", nullptr, nullptr,
       "Invalid vertex shader. Invalid fragment shader. Link cannot proceed.\n"},
      {"empty text", &empty.object, &f100.object,
       "Invalid vertex shader. Link cannot proceed.\n"},
      {"a broken tag", &v100.object, &badTag.object,
       "Invalid fragment shader. Link cannot proceed.\n"},
      {"300 with 100", &v300.object, &f100.object,
       "VS-FS Linking of different shader versions. Link cannot proceed.\n"},
      {"100 with 300", &v100.object, &f300.object,
       "VS-FS Linking of different shader versions. Link cannot proceed.\n"},
  };
  for (const Case& c : cases) {
    // A marker address that is compared and never followed. It is set again in each pass so that
    // one case cannot hide a change made by another.
    data_ = reinterpret_cast<_linker_data2_t*>(uintptr_t{16});
    EXPECT_EQ(Link(c.vs, c.fs), -1) << c.name;
    EXPECT_STREQ(log_, c.log) << c.name;
    // The IL out pointers are cleared, the linker data pointer is not touched.
    EXPECT_EQ(vsIL_, nullptr);
    EXPECT_EQ(fsIL_, nullptr);
    EXPECT_EQ(vsCount_, 0u);
    EXPECT_EQ(fsCount_, 0u);
    EXPECT_EQ(data_, reinterpret_cast<_linker_data2_t*>(uintptr_t{16}));
  }
  FakeObject v, f;
  // Both objects are valid from here on, so the refusals come from the other arguments: first a
  // null log, then a log of size zero, then a null place for the linker data.
  EXPECT_EQ(api_.linkShaders(&data_, nullptr, 64, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, &v.object, &f.object, &panel_, &target_, nullptr, nullptr,
                             nullptr),
            -1);
  // The marker shows that a log of size zero is not written, not even with a terminating NUL.
  log_[0] = 'Z';
  EXPECT_EQ(api_.linkShaders(&data_, log_, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &v.object, &f.object, &panel_, &target_, nullptr, nullptr, nullptr),
            -1);
  EXPECT_EQ(log_[0], 'Z');
  // The log is usable here, but with nowhere to put the linker data the call still leaves it
  // alone: the marker survives.
  EXPECT_EQ(api_.linkShaders(nullptr, log_, 64, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, &v.object, &f.object, &panel_, &target_, nullptr, nullptr,
                             nullptr),
            -1);
  EXPECT_EQ(log_[0], 'Z');
  // Without settings records no compiler can be made.
  EXPECT_EQ(api_.linkShaders(&data_, log_, sizeof log_, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, &v.object, &f.object, &panel_, nullptr, nullptr, nullptr,
                             nullptr),
            -1);
  // The request passed the argument checks this time, so the log is written and replaces the
  // marker.
  EXPECT_STREQ(log_, "Link cannot proceed.  Out of memory\n");
}

// The table goes straight to ValidateLinkRequest, and one case is repeated through the entry. The
// limits it pins are 64 names when interleaved and 4 when separate, each tested at the limit and
// one above it.
TEST_F(DriverEntryLinkChecks, TransformFeedbackRequestsThatOverrunTheirArrays) {
  // Larger than the biggest count in use, 65, so even the refused requests describe memory that
  // exists.
  const char* names[70];
  uint32_t lengths[70];
  for (int i = 0; i < 70; ++i) {
    names[i] = "v_out";
    lengths[i] = 5;
  }
  // The null sits in the second place, so a check of the first name alone would let this request
  // through.
  const char* withNull[2] = {"a", nullptr};
  const uint32_t twoLengths[2] = {1, 1};
  struct Case {
    const char* name;
    _tf_varyings_t tf;
    bool valid;
  };
  auto req = [&](const char* const* n, const uint32_t* l, uint32_t count, uint32_t mode) {
    return _tf_varyings_t{n, l, count, mode};
  };
  // "v_out" has 5 characters. Lengths 5 and 6 are accepted, the latter counting the NUL, while 4
  // and 7 disagree with the text and are refused.
  uint32_t plusOne[1] = {6}, plusTwo[1] = {7}, minusOne[1] = {4};
  // Five names would be fine if interleaved, so the refusal in mode 0 shows that an unknown mode
  // does not get the larger limit.
  const Case cases[] = {
      {"none", req(nullptr, nullptr, 0, SH_TF_SEPARATE), true},
      {"64 interleaved", req(names, lengths, 64, SH_TF_INTERLEAVED), true},
      {"65 interleaved", req(names, lengths, 65, SH_TF_INTERLEAVED), false},
      {"4 separate", req(names, lengths, 4, SH_TF_SEPARATE), true},
      {"5 separate", req(names, lengths, 5, SH_TF_SEPARATE), false},
      {"5 in an unknown mode", req(names, lengths, 5, 0), false},
      {"length counts the NUL", req(names, plusOne, 1, SH_TF_SEPARATE), true},
      {"length too long", req(names, plusTwo, 1, SH_TF_SEPARATE), false},
      {"length too short", req(names, minusOne, 1, SH_TF_SEPARATE), false},
      {"null name array", req(nullptr, lengths, 1, SH_TF_SEPARATE), false},
      {"null length array", req(names, nullptr, 1, SH_TF_SEPARATE), false},
      {"a null name", req(withNull, twoLengths, 2, SH_TF_INTERLEAVED), false},
  };
  // Two valid objects of the same version, so the feedback request alone decides the result.
  FakeObject v, f;
  for (const Case& c : cases) {
    // Cleared for each case, because an accepted request is expected to leave the log empty.
    char log[128] = {};
    EXPECT_EQ(ValidateLinkRequest(&v.object, &f.object, &c.tf, log, sizeof log), c.valid)
        << c.name;
    EXPECT_STREQ(log, c.valid ? "" : "Invalid transform feedback request. Link cannot proceed.\n")
        << c.name;
  }
  // Through the entry, before any compiler is made.
  const _tf_varyings_t tooMany = req(names, lengths, 65, SH_TF_INTERLEAVED);
  // The TearDown check completes this: the request was refused and no compiler state is left.
  EXPECT_EQ(Link(&v.object, &f.object, &tooMany), -1);
  EXPECT_STREQ(log_, "Invalid transform feedback request. Link cannot proceed.\n");
}

// The profile alone decides scalarKill, which is off for 10, 20 and 21 and on for 30 and 40. The
// version alone decides isHalti, on for 300. Profiles 21 and 40 both come with version 300 and
// differ in scalarKill, which shows that the two are independent.
TEST(DriverEntryLinker, ProfileAndVersionChooseTheLinker) {
  struct Case {
    uint32_t profile;
    int32_t version;
    bool scalarKill;
    bool es300;
  };
  const Case cases[] = {
      {10, 0, false, false}, {20, 0, false, false}, {21, 300, false, true},
      {30, 0, true, false},  {40, 300, true, true},
  };
  for (const Case& c : cases) {
    ShHandle h = sclCreateLinker(c.profile, c.version);
    ASSERT_NE(h, nullptr);
    // The opaque handle is first turned back into its base class, since dynamic_cast needs a
    // polymorphic type to start from. The result is null if another kind of linker was made.
    auto* linker = dynamic_cast<TKyvLinker*>(static_cast<TShHandleBase*>(h));
    ASSERT_NE(linker, nullptr);
    EXPECT_EQ(linker->scalarKill, c.scalarKill) << c.profile;
    EXPECT_EQ(linker->isHalti(), c.es300) << c.profile;
    ShDestruct(h);
  }
}

// Fills the parameters with values that can be told apart and checks where each one arrives in the
// linker options.
TEST(DriverEntryLinker, OptionsCarryTheParametersInTheirOrder) {
  sclCompilerParams p;
  const _panelSettings_t panel = vornix_defaults::PanelSettings();
  const _sh_target_settings_t target = vornix_defaults::TargetSettings(2);
  // The version is set by hand, as it is not among the arguments of InitParams.
  p.languageVersion = 0;
  InitParams(&p, nullptr, &panel, &target, nullptr, nullptr, nullptr);
  // Written after InitParams so that these values stand. They run from 100 to 105, so two swapped
  // or shifted words would be noticed.
  for (int i = 0; i < 6; ++i) p.precisionWords[i] = 100 + static_cast<uint32_t>(i);
  p.intPrecisionWords[0] = 7;
  p.intPrecisionWords[1] = 8;
  p.logToFiles = 1;
  p.laterGenWord = 0x55;
  // Left empty because just the addresses are compared: the options must carry the caller's
  // pointers, not pointers to copies.
  const _tf_varyings_t tf{};
  const _tf_limits_t limits{};
  p.tfVaryings = &tf;
  p.tfLimits = &limits;
  const ShLinkerOptions o = MakeLinkerOptions(p);
  EXPECT_EQ(o.linkWord0, 0u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(o.precisionWords[i], 100u + static_cast<uint32_t>(i));
  // The logToFiles parameter comes out under another name here.
  EXPECT_EQ(o.dumpProgram, 1u);
  EXPECT_EQ(o.intPrecisionWords[0], 7u);
  EXPECT_EQ(o.intPrecisionWords[1], 8u);
  EXPECT_EQ(o.maxVertexAttribs, 16);
  EXPECT_EQ(o.maxVaryingVectors, 8);
  EXPECT_EQ(o.maxDrawBuffers, 4);  // selector 2's device: four colour outputs
  EXPECT_EQ(o.maxVertexUniformVectors, 128);
  EXPECT_EQ(o.maxFragmentUniformVectors, 64);
  EXPECT_EQ(o.tfVaryings, &tf);
  EXPECT_EQ(o.tfLimits, &limits);
  EXPECT_EQ(o.laterGenWord, 0x55u);
  EXPECT_EQ(o.profileSelector, 2);
  // Each register table starts as nine entries of -1 followed by 8 and 256. The comparison covers
  // all 44 bytes, so a change to any entry shows.
  const int32_t table[11] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 256};
  for (const auto& t : o.registerTables) {
    EXPECT_EQ(std::memcmp(t, table, sizeof table), 0);
  }
}

// Compiled objects and a compiler state for the link of the compiler state.
class DriverEntryStateLink : public ::testing::Test {
 protected:
  void SetUp() override {
    scGetClientAPIFunctions(&api_);
    // The shader counters are global. Resetting them keeps the numbers in the logs independent of
    // the tests that ran before.
    vsShaderNum = fsShaderNum = 0;
  }
  void TearDown() override {
    // The objects go first, and the count is checked after that, so a compiler state still held at
    // this point is a leak of the test or the link.
    for (SCL_Compiled_Program* o : objects_) api_.freeShaderObject(o);
    EXPECT_EQ(g_sclInitCount, 0);
  }
  // The fixture owns what this returns and frees it in TearDown, so tests must not. A failed
  // compile is reported here, but null is still returned and the caller has to check for it.
  SCL_Compiled_Program* Compile(uint32_t stage, const char* source) {
    char log[2048];
    SCL_Compiled_Program* o =
        api_.compileShaderSource(stage, source, static_cast<int32_t>(std::strlen(source)), log,
                                 sizeof log, &panel_, &target_);
    EXPECT_NE(o, nullptr) << log;
    if (o != nullptr) objects_.push_back(o);
    return o;
  }
  // Parameters for calling sclCompile and sclLink directly, built from the same panel and target
  // that the entry calls get.
  sclCompilerParams Params() {
    sclCompilerParams p;
    p.languageVersion = 0;
    InitParams(&p, nullptr, &panel_, &target_, nullptr, nullptr, nullptr);
    return p;
  }

  scClientAPIFunctions api_{};
  _panelSettings_t panel_ = vornix_defaults::PanelSettings();
  _sh_target_settings_t target_ = vornix_defaults::TargetSettings();
  std::vector<SCL_Compiled_Program*> objects_;
};

// Declares v as a vec2 while the fragment shader below declares it as a vec3. Each shader is valid
// alone, so the error can only come up when the two are linked.
constexpr char kVertexVec2[] =
    "attribute vec4 p;\nvarying vec2 v;\nvoid main() { v = p.xy; gl_Position = p; }\n";
constexpr char kFragmentVec3[] =
    "precision mediump float;\nvarying vec3 v;\n"
    "void main() { gl_FragColor = vec4(v, 1.0); }\n";

// A failed link still returns a program set. The reason is read from its programs, and the caller
// has to free the set as after a good link.
TEST_F(DriverEntryStateLink, FailedLinkGivesBothProgramsStatusTwoAndOneLog) {
  SCL_Compiled_Program* vs = Compile(0, kVertexVec2);
  SCL_Compiled_Program* fs = Compile(1, kFragmentVec3);
  ASSERT_TRUE(vs != nullptr && fs != nullptr);
  const sclProfile profile = MakeProfile(target_);
  // Must be paired with the sclDestroy below, or the count checked in TearDown stays above zero.
  sclHandleTypeRec* handle = sclInit(&profile);
  ASSERT_NE(handle, nullptr);
  const sclCompilerParams params = Params();
  const sclInputShaderPair pair = {vs, fs};
  sclProgramSet* set = sclLink(handle, &pair, &params);
  ASSERT_NE(set, nullptr);
  ASSERT_NE(set->vertex, nullptr);
  ASSERT_NE(set->fragment, nullptr);
  EXPECT_EQ(set->vertex->status, 2u);
  EXPECT_EQ(set->fragment->status, 2u);
  // Copied into a string of its own, since the set that holds the log is freed before the entry's
  // log is compared with it.
  const std::string log = set->vertex->infoLog.c_str();
  EXPECT_NE(log.find("Symbol v is defined with different types"), std::string::npos) << log;
  EXPECT_EQ(log, set->fragment->infoLog.c_str());
  // A failed link keeps no linker in the set.
  EXPECT_EQ(set->linker, nullptr);
  __free_program_set(set);
  sclDestroy(handle);

  // Through the entry: both stage sections hold the linker's log.
  char entryLog[2048];
  _linker_data2_t* data = nullptr;
  EXPECT_EQ(api_.linkShaders(&data, entryLog, sizeof entryLog, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, vs, fs, &panel_, &target_, nullptr, nullptr,
                             nullptr),
            -1);
  // The same linker text is expected twice, once in each stage section, each time followed by that
  // stage's own failure line, with the overall result once at the end.
  EXPECT_EQ(std::string(entryLog),
            "--From Vertex Shader:\n" + log + "Vertex shader failed: the pair did not link.\n" +
                "--From Fragment Shader:\n" + log +
                "Fragment shader failed: the pair did not link.\nLink failed.\n");
  EXPECT_EQ(data, nullptr);
}

TEST_F(DriverEntryStateLink, FailedLinkIsNotedInBothStageLogs) {
  // The log paths name a fixed directory, but the files are read back through gpu.dir(). The scope
  // has to be alive before the first compile and until the last read.
  vxtest::GpuDirScope gpu;
  panel_.logFlags = SH_PANEL_LOG_TO_FILES;
  panel_.vertexLogPath = "/data/vendor/gpu/vs.log";
  panel_.fragmentLogPath = "/data/vendor/gpu/fs.log";
  SCL_Compiled_Program* vs = Compile(0, kVertexVec2);
  SCL_Compiled_Program* fs = Compile(1, kFragmentVec3);
  ASSERT_TRUE(vs != nullptr && fs != nullptr);
  // Reset again after the two compiles, so that the link starts counting at 0 whatever the
  // compiles did to the counters.
  vsShaderNum = fsShaderNum = 0;
  char entryLog[2048];
  _linker_data2_t* data = nullptr;
  EXPECT_EQ(api_.linkShaders(&data, entryLog, sizeof entryLog, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, vs, fs, &panel_, &target_, nullptr, nullptr,
                             nullptr),
            -1);
  // The link logged shader #0 of each stage before it failed.
  const std::string line = "Error: failed to link vertex shader #0 and fragment shader #0\n";
  for (const char* name : {"vs.log", "fs.log"}) {
    const std::string text = ReadAll(gpu.dir().file(name));
    const size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << name;
    // The search starts behind the error line, so the linker's message has to follow it. The same
    // text earlier in the file would not count.
    EXPECT_NE(text.find("Symbol v is defined with different types", at + line.size()),
              std::string::npos)
        << name;
  }
}

// Calls sclLink with one failed and one good stage, each way round. The good stage must keep
// status 0, and the failed one must carry status 2 and its compile log.
TEST_F(DriverEntryStateLink, StageThatFailedToCompileSkipsTheLinker) {
  SCL_Compiled_Program* vs = Compile(0, kVertexVec2);
  ASSERT_NE(vs, nullptr);
  const sclProfile profile = MakeProfile(target_);
  sclHandleTypeRec* handle = sclInit(&profile);
  const sclCompilerParams params = Params();
  // A fragment object whose compile failed (the entry would not hand it out).
  const char broken[] = "void main() { gl_FragColor = nothing; }\n";
  // The length leaves out the NUL that sizeof counts.
  const sclSourcePiece piece = {static_cast<int32_t>(sizeof broken - 1), broken};
  const sclInputShader input = {broken, sizeof broken - 1, 1, 0, 1, &piece};
  FakeObject fs(0, broken);
  // Made by sclCompile directly, so the fixture does not own it and the test has to free it.
  // FakeObject has no destructor that would.
  fs.object.program = sclCompile(handle, &input, &params);
  ASSERT_NE(fs.object.program, nullptr);
  ASSERT_EQ(fs.object.program->status, 2u);

  struct Case {
    const char* name;
    SCL_Compiled_Program* vs;
    SCL_Compiled_Program* fs;
    uint32_t vsStatus, fsStatus;
  };
  FakeObject vsFailed(0, broken);
  // Both fake objects now share one program. Linking must leave it alive, because the second case
  // and the log comparison still use it, and it is freed once after the loop.
  vsFailed.object.program = fs.object.program;  // any failed program will do
  const Case cases[] = {
      {"fragment failed", vs, &fs.object, 0, 2},
      {"vertex failed", &vsFailed.object, Compile(1, "void main(){gl_FragColor=vec4(1.0);}"), 2,
       0},
  };
  for (const Case& c : cases) {
    const sclInputShaderPair pair = {c.vs, c.fs};
    sclProgramSet* set = sclLink(handle, &pair, &params);
    ASSERT_NE(set, nullptr) << c.name;
    EXPECT_EQ(set->vertex->status, c.vsStatus) << c.name;
    EXPECT_EQ(set->fragment->status, c.fsStatus) << c.name;
    // Picks the stage that was expected to fail, so one set of checks serves both cases.
    const sclProgram* failed = c.vsStatus != 0 ? set->vertex : set->fragment;
    // The log in the set must be the compile log word for word, with nothing added by the link.
    EXPECT_STREQ(failed->infoLog.c_str(), fs.object.program->infoLog.c_str()) << c.name;
    EXPECT_NE(std::string(failed->infoLog.c_str()).find("ERROR: "), std::string::npos);
    // With no linker in the set, the failed stage ended the link before a linker was kept.
    EXPECT_EQ(set->linker, nullptr) << c.name;
    __free_program_set(set);
  }
  // After the last use of either fake object, and before the compiler state that made the program
  // is destroyed.
  sclState::freeProgram(fs.object.program);
  sclDestroy(handle);
}

// There is nothing to compare at the end: the test passes when the release neither crashes nor
// leaves memory behind.
TEST(DriverEntryProgramSet, FreeReleasesEveryVariantAndWhatTheLinkerDataDidNotTake) {
  // LeakSanitizer sees anything left of the four vertex programs, the
  // fragment program, their IL, logs, usage tables and constant tables.
  auto* set = new sclProgramSet;
  // Points at the link to fill next, first the head of the set and then nextVariant of the program
  // just added. The list thus keeps the order of the kinds, with kind 4 at its head.
  sclProgram** next = &set->vertex;
  for (uint32_t kind : {4u, 0u, 2u, 3u}) {
    auto* p = new sclProgram(50);
    p->variantKind = kind;
    p->infoLog.append("log");
    p->il.addILToken(1);
    // A table is hung on each variant, not just on the first, so a release that frees only the
    // head's table leaks.
    p->usedConstants = static_cast<_sh_constant_info_t*>(os_calloc(2, sizeof(_sh_constant_info_t)));
    p->usedConstantCount = 2;
    *next = p;
    next = &p->nextVariant;
  }
  // The two usage arrays cover both shapes: this one has a data block of its own to free, while
  // varyingUsage is zeroed and has none.
  set->vertex->attributeUsage = static_cast<cmArray<int>*>(os_calloc(1, sizeof(cmArray<int>)));
  set->vertex->attributeUsage->data = static_cast<int*>(os_calloc(33, sizeof(int)));
  set->vertex->varyingUsage = static_cast<cmArray<int>*>(os_calloc(1, sizeof(cmArray<int>)));
  set->fragment = new sclProgram(50);
  set->fragment->variantKind = 5;
  set->fragment->il.addILToken(2);
  set->linker = sclCreateLinker(10, 0);
  __free_program_set(set);
  // A null set is accepted and does nothing.
  __free_program_set(nullptr);
}

// ---- Cache hits ----

struct FreeData {
  // Frees through the driver's own function, so code streams and arrays that a test hangs on the
  // data are released with it and must not be freed again.
  void operator()(_linker_data2_t* d) const { __free_linker_data(d); }
};
using DataPtr = std::unique_ptr<_linker_data2_t, FreeData>;

// The size may differ from the image. A larger one leaves zeros behind the image, so {7} with size
// 40000 gives one byte 7 and 39999 zeros, and a smaller one cuts it. Whoever holds the linker data
// frees the result.
uint8_t* CodeCopy(const std::vector<uint8_t>& image, size_t size) {
  auto* code = static_cast<uint8_t*>(os_calloc(1, size));
  std::memcpy(code, image.data(), std::min(size, image.size()));
  return code;
}

// The smallest linker data with one stream per stage. All else stays zero from os_calloc, so the
// attribute and varying counts are 0 and their arrays null until a test sets them.
DataPtr CachedData() {
  auto* d = static_cast<_linker_data2_t*>(os_calloc(1, sizeof(_linker_data2_t)));
  d->kind = SH_LINKER_DATA_KIND_ZENTHO;
  const std::vector<uint8_t> image = vxtest::SmallestImage();
  d->num_vertex_variants = 1;
  // Each stage gets its own copy of the image, since the two streams are freed separately.
  d->vertex_code[0] = {static_cast<uint32_t>(image.size()), SH_VARIANT_VERTEX,
                       CodeCopy(image, image.size())};
  d->num_fragment_variants = 1;
  d->fragment_code[0] = {static_cast<uint32_t>(image.size()), SH_VARIANT_FRAGMENT,
                         CodeCopy(image, image.size())};
  return DataPtr(d);
}

// Three vertex variants are offered, and the last one of the main vertex kind, slot 2, must win
// over slot 0, which also qualifies.
TEST(DriverEntryCacheHit, RecordsAreRebuiltFromTheLastQualifyingVariant) {
  DataPtr d = CachedData();
  d->num_vertex_variants = 3;
  d->vertex_code[1].kind = SH_VARIANT_VERTEX_BIN_FIRST_PASS;  // not kind 4: skipped
  d->vertex_code[2] = {4, SH_VARIANT_VERTEX, CodeCopy({1, 2, 3, 4}, 4)};
  // Every slot has its own range, so the expected values 10 to 14 can only come from slot 2.
  // Picking slot 0 would give 90 and up, and slot 1 would give 80 and up.
  for (uint32_t w = 0; w < 5; ++w) {
    d->vertex_cntl[0].words[w] = 90 + w;
    d->vertex_cntl[1].words[w] = 80 + w;
    d->vertex_cntl[2].words[w] = 10 + w;
  }
  for (uint32_t w = 0; w < 7; ++w) d->fragment_cntl[0].words[w] = 20 + w;
  // Two flags are set together, so the kill flag has to be picked out of the word: alukillInst
  // must come out as 1, not as the raw flags.
  d->fragment_flags[0] = SH_FRAGMENT_FLAG_KILL | SH_FRAGMENT_FLAG_FOG;
  auto vs = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  auto ps = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  // Zeroed first, so a field that the rebuild does not write reads as 0 and not as whatever the
  // memory held.
  std::memset(vs.get(), 0, sizeof *vs);
  std::memset(ps.get(), 0, sizeof *ps);
  KvaskRebuildCachedRecords(*d, vs.get(), ps.get());
  EXPECT_EQ(vs->common.uShaderType, 0u);
  EXPECT_EQ(vs->common.eInstSet, 4u);
  EXPECT_EQ(vs->common.CodeLenInByte, 4u);
  // The last of the four bytes, which shows that the code was copied as far as its stated length.
  EXPECT_EQ(vs->common.code[3], 4u);
  EXPECT_EQ(vs->num_regs_minus_1, 10u);
  EXPECT_EQ(vs->first_is_fetch_or_alloc, 11u);
  EXPECT_EQ(vs->vs_export_count, 12u);
  EXPECT_EQ(vs->export_mode, 13u);
  EXPECT_EQ(vs->autogen_index, 14u);
  EXPECT_EQ(ps->common.uShaderType, 1u);
  EXPECT_EQ(ps->common.eInstSet, 4u);
  // Control words 0-6 land at 20676, 20680, 20684, 20696, 20692, 20688, 20700.
  EXPECT_EQ(ps->num_regs_minus_1, 20u);
  EXPECT_EQ(ps->first_is_fetch_or_alloc, 21u);
  EXPECT_EQ(ps->parm_gen, 22u);
  EXPECT_EQ(ps->parm_gen_pos, 23u);
  EXPECT_EQ(ps->export_mode, 24u);
  EXPECT_EQ(ps->autogen_index, 25u);
  EXPECT_EQ(ps->screen_xy, 26u);
  EXPECT_EQ(ps->alukillInst, 1u);
}

// Counts and sizes larger than the record's arrays must be cut to what fits: 40 attributes to 16,
// 60 varyings to 48 and 40000 code bytes to 18432.
TEST(DriverEntryCacheHit, CountsFromABinaryAreClampedToTheRecords) {
  DataPtr d = CachedData();
  d->num_attributes = 40;
  d->attributes = static_cast<_sh_attribute_info_t*>(os_calloc(40, sizeof(_sh_attribute_info_t)));
  // Numbered from 1, so an entry that was not copied reads as 0 and cannot pass for the first one.
  for (int k = 0; k < 40; ++k) d->attributes[k].hw_register = k + 1;
  d->num_varyings = 60;
  d->varyings = static_cast<_sh_varying_info_t*>(os_calloc(60, sizeof(_sh_varying_info_t)));
  for (int k = 0; k < 60; ++k) d->varyings[k].vs_output_slot = k + 1;
  d->num_vertex_variants = 1000;  // slots beyond the five are never read
  d->num_fragment_variants = 1000;
  // A stream longer than the record's code area.
  os_free(d->vertex_code[0].code);
  d->vertex_code[0] = {40000, SH_VARIANT_VERTEX, CodeCopy({7}, 40000)};
  d->fragment_code[0].code[0] = 0;  // kept: a normal stream
  auto vs = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  auto ps = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  std::memset(vs.get(), 0, sizeof *vs);
  std::memset(ps.get(), 0, sizeof *ps);
  KvaskRebuildCachedRecords(*d, vs.get(), ps.get());
  EXPECT_EQ(vs->common.CodeLenInByte, 18432u);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(vs->vsInSemantics[k].HwReg, k + 1);
  for (int k = 0; k < 48; ++k) EXPECT_EQ(vs->vsOutSemantics[k].HwReg, k + 1);
  // The words right behind both semantic arrays are untouched.
  EXPECT_EQ(vs->numVsInSemantics, 0u);
  EXPECT_EQ(vs->numVsOutSemantics, 0u);

  // Counts without their arrays, and a stream without code.
  DataPtr e = CachedData();
  // CachedData left both arrays null, so a rebuild that trusted the counts alone would read
  // through a null pointer.
  e->num_attributes = 3;
  e->num_varyings = 3;
  os_free(e->fragment_code[0].code);
  // Set to null after the free, so that the owner does not free it again. The size stays as it
  // was, which makes a stream that claims bytes it does not have.
  e->fragment_code[0].code = nullptr;
  std::memset(vs.get(), 0, sizeof *vs);
  std::memset(ps.get(), 0, sizeof *ps);
  KvaskRebuildCachedRecords(*e, vs.get(), ps.get());
  // A stream without code counts as empty, yet the record still gets its stage.
  EXPECT_EQ(ps->common.CodeLenInByte, 0u);
  EXPECT_EQ(ps->common.uShaderType, 1u);
}

// Sets up file logging into a directory of its own. The tests turn it on through logFlags, so a
// test that needs the settings unlogged can leave that flag alone.
class DriverEntryCacheLog : public ::testing::Test {
 protected:
  void SetUp() override {
    scGetClientAPIFunctions(&api_);
    vsShaderNum = fsShaderNum = 0;
    scDevShaderNum = -1;
    panel_.vertexLogPath = "/data/vendor/gpu/vs.log";
    panel_.fragmentLogPath = "/data/vendor/gpu/fs.log";
  }
  void TearDown() override {
    // Logging a cached program must not leave a compiler behind either.
    EXPECT_EQ(g_sclInitCount, 0);
    EXPECT_EQ(g_glslCompilerHandle, nullptr);
  }
  std::string Log(const char* name) { return ReadAll(gpu_.dir().file(name)); }

  // A member, so the directory exists before SetUp runs and lasts until the test object is
  // destroyed.
  vxtest::GpuDirScope gpu_;
  scClientAPIFunctions api_{};
  _panelSettings_t panel_ = vornix_defaults::PanelSettings();
  _sh_target_settings_t target_ = vornix_defaults::TargetSettings();
};

TEST_F(DriverEntryCacheLog, ObjectsAreCheckedAsALinkChecksThem) {
  FakeObject v, f, v300(300);
  FakeObject empty;
  empty.object.sourceLength = 0;
  _cached_shader_logging_t cache{};
  panel_.logFlags = SH_PANEL_LOG_TO_FILES;
  // The four refusals cover a null vertex object, a null fragment object, an empty text and a
  // version mismatch, all with logging turned on.
  EXPECT_EQ(api_.logCachedShaders(&cache, nullptr, &f.object, &panel_, &target_), -1);
  EXPECT_EQ(api_.logCachedShaders(&cache, &v.object, nullptr, &panel_, &target_), -1);
  EXPECT_EQ(api_.logCachedShaders(&cache, &empty.object, &f.object, &panel_, &target_), -1);
  EXPECT_EQ(api_.logCachedShaders(&cache, &v300.object, &f.object, &panel_, &target_), -1);
  // No log file exists after the refusals, so the objects were checked before anything was
  // written.
  EXPECT_FALSE(std::ifstream(gpu_.dir().file("vs.log")).good());
  // No cache record and no linker data: the sources and the banner, no
  // records.
  EXPECT_EQ(api_.logCachedShaders(nullptr, &v.object, &f.object, &panel_, &target_), 0);
  EXPECT_EQ(api_.logCachedShaders(&cache, &v.object, &f.object, &panel_, &target_), 0);
  // Linker data of the later generation describes no Zentho records.
  DataPtr later = CachedData();
  // The streams inside are still good ones. Only the kind differs, so the kind alone must keep
  // them from being listed.
  later->kind = SH_LINKER_DATA_KIND_TOLVI;
  // The cache record just borrows the data. The pointer above still owns it and outlives the call.
  cache.linkerData = later.get();
  EXPECT_EQ(api_.logCachedShaders(&cache, &v.object, &f.object, &panel_, &target_), 0);
  const std::string vs = Log("vs.log");
  EXPECT_NE(vs.find(kCacheHitBanner), std::string::npos);
  // Covers all three accepted calls at once, since the file is read after the last of them.
  EXPECT_EQ(vs.find("Disassembled Zentho Shader:"), std::string::npos);
}

// Sends the linker data through a program binary and back before logging it, so what is listed is
// what a load really yields.
TEST_F(DriverEntryCacheLog, LinkerDataFromAProgramBinaryIsListed) {
  DataPtr d = CachedData();
  uint32_t size = 0;
  void* binary = nullptr;
  ASSERT_EQ(tvx_build_program_binary(d.get(), nullptr, "a", "b", &size, &binary), 0);
  _linker_data2_t* loaded = nullptr;
  char* s1 = nullptr;
  char* s2 = nullptr;
  ASSERT_EQ(tvx_load_program_binary(size, binary, &loaded, 0, nullptr, &s1, &s2), 0);
  // Takes ownership at once, so the loaded data is freed even if a later ASSERT ends the test.
  DataPtr owned(loaded);
  os_free(s1);
  os_free(s2);
  // Destroyed before the loaded data is used, so the load must have copied whatever it needs out
  // of the binary.
  tvx_destroy_program_binary(binary);

  panel_.logFlags = SH_PANEL_LOG_TO_FILES;
  // A key of one byte, expected in the log as the two hex digits AB.
  const uint8_t key[] = {0xAB};
  _cached_shader_logging_t cache{};
  cache.key = key;
  cache.keyLength = 1;
  cache.linkerData = loaded;
  FakeObject v(0, "void main(){}"), f(0, "void main(){ }");
  EXPECT_EQ(api_.logCachedShaders(&cache, &v.object, &f.object, &panel_, &target_), 0);
  // Both stages carry the same image, so one expected listing serves both log files.
  const std::string listing =
      std::string("Disassembled Zentho Shader:\n\n") + vxtest::kSmallestListing;
  for (const char* name : {"vs.log", "fs.log"}) {
    const std::string text = Log(name);
    const size_t source = text.find(std::string(name) == "vs.log" ? "GLSL vertex shader #0"
                                                                  : "GLSL fragment shader #0");
    const size_t banner = text.find(kCacheHitBanner);
    const size_t code = text.find(listing);
    ASSERT_NE(source, std::string::npos) << name;
    ASSERT_NE(banner, std::string::npos) << name;
    ASSERT_NE(code, std::string::npos) << name << text;
    // Fixes the order within each file: the source text, then the cache-hit banner, then the
    // disassembly.
    EXPECT_LT(source, banner) << name;
    EXPECT_LT(banner, code) << name;
    EXPECT_NE(text.find("Shader Cache Key = AB"), std::string::npos) << name;
  }
}

}  // namespace
