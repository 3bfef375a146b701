// The compiler state and the scl interface: reference count and release, the
// chip and the back-end handle, the front end's limits, the client callbacks,
// the source hash, and one stage's compile with the options it builds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "backend/target/hw_limits.h"
#include "backend/target/zentho.h"
#include "driver/scl_state.h"
#include "frontend/builtins.h"
#include "frontend/extension_support.h"
#include "frontend/pool_alloc.h"
#include "platform/pvx_test_hooks.h"
#include "tests/support/fake_client.h"
#include "tests/support/temp_dir.h"
#include "translator/translator.h"

namespace {

sclProfile ProfileOf(uint32_t id) {
  sclProfile p{};
  p.profileId = id;
  p.profileFlag = 1;
  p.maxVaryingVectors = 8;
  p.maxVertexAttribs = 16;
  p.maxVertexUniformVectors = 256;
  p.maxFragmentUniformVectors = 224;
  return p;
}

// Every test starts and ends without a state.
class DriverState : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(g_sclInitCount, 0); }
  void TearDown() override {
    while (g_sclInitCount > 0) sclDestroy(nullptr);
    g_sclTranslatorFactory = &ConstructCompiler;
    pvx::FailNthAllocation(0);
  }
  static sclState* State(sclHandleTypeRec* h) { return reinterpret_cast<sclState*>(h); }
};

using DriverStateCompile = DriverState;

// A stage compiler whose translation succeeds.
class GoodStageCompiler : public TCompiler {
 public:
  explicit GoodStageCompiler(EShLanguage l) : TCompiler(l, sink) {}
  bool compile(TIntermNode*) override {
    setValid(true);
    return true;
  }
  TInfoSink sink;
};
TCompiler* MakeGoodCompiler(EShLanguage language, int) { return new GoodStageCompiler(language); }

TEST_F(DriverState, ReferenceCountedState) {
  const sclProfile profile = ProfileOf(SCL_PROFILE_ZENTHO_1);
  sclHandleTypeRec* first = sclInit(&profile);
  ASSERT_NE(first, nullptr);
  sclHandleTypeRec* second = sclInit(&profile);
  EXPECT_EQ(second, first);
  EXPECT_EQ(g_sclInitCount, 2);
  EXPECT_NE(State(first)->backEndHandle, nullptr);
  EXPECT_STRNE(GetExtensionDefs(), "");

  // A compile leaves pool pages on the free list.
  sclCompilerParams params;
  const sclSourcePiece piece = {18, "void main() { }   "};
  const sclInputShader input = {piece.text, 18, SCL_SHADER_LANGUAGE_FRAGMENT, SCL_FORMAT_GLSL, 1, &piece};
  sclFreeProgram(first, sclCompile(first, &input, &params));
  EXPECT_GT(GetGlobalPoolAllocator().getFreePageCount(), 0u);

  sclDestroy(first);
  EXPECT_EQ(g_sclInitCount, 1);
  EXPECT_EQ(g_sclState, State(first));
  EXPECT_STRNE(GetExtensionDefs(), "");

  sclDestroy(first);
  EXPECT_EQ(g_sclInitCount, 0);
  EXPECT_EQ(g_sclState, nullptr);
  EXPECT_STREQ(GetExtensionDefs(), "");
  EXPECT_EQ(GetGlobalPoolAllocator().getFreePageCount(), 0u);

  // A release without a reference changes nothing; the next state is made
  // and released as usual.
  sclDestroy(nullptr);
  EXPECT_EQ(g_sclInitCount, 0);
  ASSERT_NE(sclInit(&profile), nullptr);
  sclDestroy(nullptr);
  EXPECT_EQ(g_sclState, nullptr);
}

// The front end's kept built-in function sets outlive the last release: the
// next state for the same settings compiles with them, a state made for other
// settings starts without them, and the release request lets go of them.
TEST_F(DriverState, KeptBuiltinFunctionsOutliveTheLastRelease) {
  const sclSourcePiece piece = {18, "void main() { }   "};
  const sclInputShader input = {piece.text, 18, SCL_SHADER_LANGUAGE_FRAGMENT, SCL_FORMAT_GLSL, 1, &piece};
  sclCompilerParams params;
  auto compileOnce = [&](const sclProfile& profile) {
    sclHandleTypeRec* handle = sclInit(&profile);
    ASSERT_NE(handle, nullptr);
    sclProgram* program = sclCompile(handle, &input, &params);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->status, 0u);
    sclFreeProgram(handle, program);
    sclDestroy(handle);
  };
  const sclProfile profile = ProfileOf(SCL_PROFILE_ZENTHO_1);
  compileOnce(profile);
  const int sets = KeptStageFunctionSets();
  EXPECT_GT(sets, 0);
  EXPECT_EQ(g_sclState, nullptr);
  compileOnce(profile);
  EXPECT_EQ(KeptStageFunctionSets(), sets);
  // Other settings: the sets go with the next state's making.
  const sclProfile other = ProfileOf(SCL_PROFILE_DEFAULT);
  ASSERT_NE(sclInit(&other), nullptr);
  EXPECT_EQ(KeptStageFunctionSets(), 0);
  // A request while a state is in use changes nothing.
  compileOnce(other);
  EXPECT_EQ(KeptStageFunctionSets(), sets);
  sclReleaseKept();
  EXPECT_EQ(KeptStageFunctionSets(), sets);
  sclDestroy(nullptr);
  sclReleaseKept();
  EXPECT_EQ(KeptStageFunctionSets(), 0);
}

TEST_F(DriverState, FailedAllocation) {
  const sclProfile profile = ProfileOf(SCL_PROFILE_DEFAULT);
  pvx::FailNthAllocation(1);
  EXPECT_EQ(sclInit(&profile), nullptr);
  EXPECT_EQ(g_sclInitCount, 0);
  EXPECT_EQ(g_sclState, nullptr);
  EXPECT_EQ(sclInit(nullptr), nullptr);
  EXPECT_EQ(g_sclInitCount, 0);
}

TEST_F(DriverState, ChipFromTheProfile) {
  const struct {
    uint32_t profile, chip, revision;
  } cases[] = {{10, 50, 0}, {20, 50, 1}, {21, 50, 2}, {30, 55, 0}, {40, 100, 0}, {11, 77, 88}, {0, 77, 88}};
  for (const auto& c : cases) {
    uint32_t chip = 77, revision = 88;
    sclState::ConstructChipRevFromProfile(c.profile, &chip, &revision);
    EXPECT_EQ(chip, c.chip) << c.profile;
    EXPECT_EQ(revision, c.revision) << c.profile;
  }
  sclState unknown(ProfileOf(99));
  EXPECT_EQ(unknown.chipId, 0u);
}

TEST_F(DriverState, BackEndHandle) {
  // Target-generation chips get the target with 512 slots, except revision 2,
  // which keeps the back end's default.
  const struct {
    uint32_t profile;
    int32_t limit;
  } zentho[] = {{SCL_PROFILE_DEFAULT, 512}, {SCL_PROFILE_ZENTHO_1, 512}, {SCL_PROFILE_ZENTHO_2, 1536}};
  for (const auto& c : zentho) {
    sclState state(ProfileOf(c.profile));
    ASSERT_NE(state.backEndHandle, nullptr);
    EXPECT_EQ(state.backEndHandle->targetKind, SC_TARGET_ZENTHO);
    HwChip* chip = state.backEndHandle->compiler->targetChip;
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->pixelTarget->codeSizeLimit, c.limit) << c.profile;
    EXPECT_EQ(chip->vertexTarget->codeSizeLimit, c.limit) << c.profile;
    EXPECT_EQ(state.backEndHandle->freeCallback, &__scFreeSysMem);
    EXPECT_EQ(state.backEndHandle->clientContext, nullptr);
  }
  // The later chips have no target here: every compile answers 12.
  for (uint32_t profile : {SCL_PROFILE_TOLVI_55, SCL_PROFILE_TOLVI_100}) {
    sclState state(ProfileOf(profile));
    ASSERT_NE(state.backEndHandle, nullptr);
    EXPECT_EQ(state.backEndHandle->targetKind, 0u);
    std::vector<uint8_t> src(sizeof(_SC_SRCSHADER)), hw(sizeof(_SC_ZENTHOPSHWSHADER));
    EXPECT_EQ(SCCompileShader(state.backEndHandle, reinterpret_cast<_SC_SRCSHADER*>(src.data()),
                              reinterpret_cast<_SC_HWSHADER*>(hw.data())),
              12u);
  }
}

TEST_F(DriverState, ClientRecord) {
  const _SC_SC2CLIENT_INTERFACE r = sclClientRecord(50, 1);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&r);
  uint32_t word40 = 0;
  std::memcpy(&word40, bytes + 40, 4);
  EXPECT_EQ(r.clientWord0, 0xFFFFFFFFu);
  EXPECT_EQ(r.clientWord1, 0u);
  EXPECT_EQ(r.vsCodeSizeLimit, 512u);
  EXPECT_EQ(r.psCodeSizeLimit, 512u);
  EXPECT_EQ(word40, 2u);
  EXPECT_EQ(r.context, nullptr);
  EXPECT_EQ(r.allocate, &__scAllocSysMem);
  EXPECT_EQ(r.free, &__scFreeSysMem);
  EXPECT_EQ(r.queryRegistry, &__scQueryRegistry);
  EXPECT_EQ(r.print, &__scDebugString);
  EXPECT_EQ(r.openFile, &__scOpenFile);
  EXPECT_EQ(r.closeFile, &__scCloseFile);
  EXPECT_EQ(r.writeFile, &__scWriteFile);
  EXPECT_EQ(r.readFile, &__scReadFile);
  EXPECT_EQ(r.allocateShaderMemory, &__scAllocateShaderMem);
  EXPECT_EQ(sclClientCaps().words[1], 123u);
  const _SC_SC2CLIENT_INTERFACE later = sclClientRecord(100, 0);
  EXPECT_EQ(later.targetKind, 0u);
  EXPECT_EQ(later.vsCodeSizeLimit, 512u);
}

// The handle release of the state gives back every block the handle took.
TEST_F(DriverState, HandleReleaseGivesEveryBlockBack) {
  for (uint32_t chip : {50u, 100u}) {
    vxtest::FakeClient fake;
    _SC_SC2CLIENT_INTERFACE r = sclClientRecord(chip, 0);
    r.context = fake.context();
    r.allocate = &vxtest::FakeClient::Allocate;
    r.free = &vxtest::FakeClient::Free;
    const _SC_CLIENT2SC_CAPS caps = sclClientCaps();
    CompilerExternal* handle = SCCreate(&r, &caps);
    ASSERT_NE(handle, nullptr);
    EXPECT_GT(fake.liveBlocks(), 0u);
    zr_DestroySC(handle);
    EXPECT_EQ(fake.liveBlocks(), 0u) << chip;
    EXPECT_EQ(fake.badFrees(), 0u);
  }
  zr_DestroySC(nullptr);
  CompilerExternal* own = zr_InitializeSC(50, 2);
  ASSERT_NE(own, nullptr);
  zr_DestroySC(own);
  // The first pointer of a shader handle goes with it.
  void** handle = static_cast<void**>(os_malloc(2 * sizeof(void*)));
  handle[0] = os_malloc(16);
  safeDeleteShaderHandle(handle);
  void** bare = static_cast<void**>(os_malloc(2 * sizeof(void*)));
  bare[0] = nullptr;
  safeDeleteShaderHandle(bare);
  safeDeleteShaderHandle(nullptr);
}

TEST_F(DriverState, FrontEndLimitsFromTheProfile) {
  const sclProfile profile = ProfileOf(SCL_PROFILE_TOLVI_100);
  std::memset(g_glslExtensionSupport, 0, kExtensionCount);
  ASSERT_NE(sclInit(&profile), nullptr);
  EXPECT_EQ(g_resourceLimits[ELimitMaxDrawBuffers], 8);
  EXPECT_EQ(g_resourceLimits[ELimitMaxVertexTextureImageUnits], 16);
  EXPECT_EQ(g_resourceLimits[ELimitMaxCombinedTextureImageUnits], 32);
  EXPECT_EQ(g_resourceLimits[ELimitMaxVertexUniformVectors], 256);
  // The seven switches: extension indices 0-3, 7 (GL_EXT_frag_depth), 4, 5.
  for (int index : {0, 1, 2, 3, 4, 5, 7}) EXPECT_EQ(g_glslExtensionSupport[index], 1) << index;
  sclDestroy(nullptr);
}

TEST_F(DriverState, Callbacks) {
  uint8_t* block = static_cast<uint8_t*>(__scAllocSysMem(nullptr, 256));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(block[i], 0) << i;
  EXPECT_EQ(__scFreeSysMem(nullptr, block), 0);
  void* out = reinterpret_cast<void*>(1);
  void* shader = __scAllocateShaderMem(nullptr, 32, &out);
  EXPECT_EQ(out, shader);
  EXPECT_EQ(static_cast<uint8_t*>(shader)[31], 0);
  os_free(shader);

  uint32_t value = 77;
  EXPECT_EQ(__scQueryRegistry(nullptr, "SomeOption", &value), 0);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(__scQueryRegistry(nullptr, "SomeOption", nullptr), 0);

  vxtest::GpuDirScope dir;
  const char* path = "/data/vendor/gpu/sc_file.txt";
  void* w = __scOpenFile(nullptr, path, 2);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(__scWriteFile(nullptr, w, "abcdef", 4, 99), 4u);  // size bytes; the count is not used
  EXPECT_EQ(__scWriteFile(nullptr, w, nullptr, 4, 1), 0u);
  EXPECT_TRUE(__scCloseFile(nullptr, w));
  struct stat st;
  ASSERT_EQ(stat(dir.dir().file("sc_file.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  void* r = __scOpenFile(nullptr, path, 1);
  ASSERT_NE(r, nullptr);
  char text[8] = {};
  EXPECT_EQ(__scReadFile(nullptr, r, text, sizeof text), 4u);
  EXPECT_STREQ(text, "abcd");
  EXPECT_EQ(__scReadFile(nullptr, r, nullptr, 4), 0u);
  EXPECT_TRUE(__scCloseFile(nullptr, r));

  void* u = __scOpenFile(nullptr, path, 3);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(__scWriteFile(nullptr, u, "XY", 2, 0), 2u);
  EXPECT_TRUE(__scCloseFile(nullptr, u));

  for (uint32_t mode : {0u, 4u, 0xFFFFFFFFu}) EXPECT_EQ(__scOpenFile(nullptr, path, mode), nullptr) << mode;
  EXPECT_EQ(__scOpenFile(nullptr, nullptr, 1), nullptr);
  EXPECT_EQ(__scOpenFile(nullptr, "/data/vendor/gpu/missing.txt", 1), nullptr);
  EXPECT_EQ(__scOpenFile(nullptr, "/data/vendor/gpu/missing.txt", 3), nullptr);
  EXPECT_EQ(__scWriteFile(nullptr, nullptr, "a", 1, 1), 0u);
  EXPECT_EQ(__scReadFile(nullptr, nullptr, text, 1), 0u);
  EXPECT_FALSE(__scCloseFile(nullptr, nullptr));

  // Links and directories are refused in every mode.
  ASSERT_EQ(symlink(dir.dir().file("sc_file.txt").c_str(), dir.dir().file("link.txt").c_str()), 0);
  ASSERT_EQ(mkdir(dir.dir().file("sub").c_str(), 0700), 0);
  for (uint32_t mode : {1u, 2u, 3u}) {
    EXPECT_EQ(__scOpenFile(nullptr, "/data/vendor/gpu/link.txt", mode), nullptr) << mode;
    EXPECT_EQ(__scOpenFile(nullptr, "/data/vendor/gpu/sub", mode), nullptr) << mode;
  }
}

TEST_F(DriverState, SourceHashAndShaderObject) {
  EXPECT_EQ(CalcShaderSourceHash("abc"), 0x0C38B180u);
  EXPECT_EQ(CalcShaderSourceHash(""), 0u);
  EXPECT_EQ(CalcShaderSourceHash("abc\0def"), 0x0C38B180u);
  EXPECT_EQ(CalcShaderSourceHash("\xff"), 0x7F80u);  // bytes are unsigned
  EXPECT_EQ(sizeof(SCL_Compiled_Program), 48u);
  const uint32_t tag[4] = {0x59F96940, 0x84A9914A, 0x53924EE1, 0xA41CE3D1};
  EXPECT_EQ(std::memcmp(tag, sclCompiledProgramTag, sizeof tag), 0);
}

TEST_F(DriverState, TextAppends) {
  cmString s;
  EXPECT_STREQ(s.c_str(), "");
  EXPECT_TRUE(s.append(nullptr));
  EXPECT_EQ(s.length(), 0u);
  EXPECT_STREQ(s.c_str(), "");
  s.append("ab");
  s.append("");
  s.append(nullptr);
  s.append("cde");
  EXPECT_STREQ(s.c_str(), "abcde");
  EXPECT_EQ(s.length(), 5u);
  s.assign("x");
  EXPECT_STREQ(s.c_str(), "x");
  std::string longer;
  for (int i = 0; i < 200; ++i) {
    s.append("0123456789");
    longer += "0123456789";
  }
  EXPECT_EQ(std::string(s.c_str()), "x" + longer);
}

// Words of the options record, by position.
std::vector<uint32_t> Words(const ShCompilerOptions& o, size_t n) {
  std::vector<uint32_t> w(n);
  std::memcpy(w.data(), &o, n * 4);
  return w;
}

TEST_F(DriverStateCompile, OptionsRecord) {
  sclCompilerParams p;
  p.logToFiles = 1;
  for (uint32_t i = 0; i < 6; ++i) p.precisionWords[i] = 10 + i;
  p.intPrecisionWords[0] = 20;
  p.intPrecisionWords[1] = 21;
  p.vertexConstantCount = 256;
  p.fragmentConstantCount = 224;
  p.frontEndTargetWord = 5;
  p.profileSelector = 2;
  p.languageVersion = 300;
  p.integerSupport = 1;
  int stageData = 0;
  p.frontEndStageData = &stageData;
  for (uint32_t i = 0; i < 5; ++i) p.builtinPrecision[i] = 1u << i;
  const char* pieces[2] = {"a", "b"};

  const std::vector<uint32_t> fragmentWords = {3, 0, 0, 0, 1, 0, 10, 11, 12, 13, 14, 15, 20, 21, 256, 224, 5};
  const std::vector<uint32_t> highWords = {3, 0, 0, 0, 1, 0, 3, 3, 3, 3, 3, 3, 3, 3, 256, 224, 5};
  const struct {
    const char* what;
    uint32_t language, high;
    std::vector<uint32_t> words;
    uint32_t builtins[5];
  } cases[] = {
      {"fragment", 1, 0, fragmentWords, {1, 2, 16, 4, 8}},
      {"fragment, vertex high precision", 1, 1, fragmentWords, {1, 2, 16, 4, 8}},
      {"vertex", 0, 0, fragmentWords, {0, 0, 0, 0, 0}},
      {"vertex high precision", 0, 1, highWords, {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    p.vertexHighPrecision = c.high;
    ShCompilerOptions o{};
    MakeCompilerOptions(c.language, p, pieces, 2, &o);
    EXPECT_EQ(Words(o, 17), c.words) << c.what;
    const ShBuiltinFunctionPrecision& b = o.builtinFunctionPrecision;
    EXPECT_EQ((std::vector<uint32_t>{b.trigonometryMask, b.commonMask, b.geometricMask, b.exponentialMask,
                                     b.matrixMask}),
              std::vector<uint32_t>(c.builtins, c.builtins + 5))
        << c.what;
    EXPECT_EQ(o.optionPointer, &stageData);
    EXPECT_EQ(o.sourceStringCount, 2);
    EXPECT_EQ(o.sourceStrings[0], pieces[0]);
    EXPECT_EQ(o.sourceStrings[1], pieces[1]);
    EXPECT_EQ(o.sourceStrings[2], nullptr);
    EXPECT_EQ(o.optionWord53, 2u);
    EXPECT_EQ(o.glslVersion, 300u);
    EXPECT_EQ(o.integerOperations, 1u);
  }
}

struct CompileInput {
  explicit CompileInput(std::vector<sclSourcePiece> p, uint32_t language = SCL_SHADER_LANGUAGE_FRAGMENT)
      : pieces(std::move(p)) {
    input = {pieces.empty() ? nullptr : pieces[0].text, 0, language, SCL_FORMAT_GLSL,
             static_cast<uint32_t>(pieces.size()), pieces.data()};
  }
  std::vector<sclSourcePiece> pieces;
  sclInputShader input;
};

TEST_F(DriverStateCompile, RefusedInputs) {
  const sclProfile profile = ProfileOf(SCL_PROFILE_ZENTHO_1);
  sclHandleTypeRec* h = sclInit(&profile);
  ASSERT_NE(h, nullptr);
  sclCompilerParams params;
  const char* text = "void main() { }";
  CompileInput bad({{15, text}}, 2);
  EXPECT_EQ(sclCompile(h, &bad.input, &params), nullptr);
  CompileInput tooMany(std::vector<sclSourcePiece>(17, sclSourcePiece{15, text}));
  EXPECT_EQ(sclCompile(h, &tooMany.input, &params), nullptr);
  CompileInput negative({{15, text}, {-1, text}});
  EXPECT_EQ(sclCompile(h, &negative.input, &params), nullptr);
  CompileInput missing({{15, text}});
  missing.input.pieces = nullptr;
  EXPECT_EQ(sclCompile(h, &missing.input, &params), nullptr);
  EXPECT_EQ(sclCompile(h, nullptr, &params), nullptr);
  EXPECT_EQ(sclCompile(nullptr, &missing.input, &params), nullptr);
  // Sixteen pieces are accepted.
  CompileInput sixteen(std::vector<sclSourcePiece>(16, sclSourcePiece{1, " "}));
  sclProgram* program = sclCompile(h, &sixteen.input, &params);
  EXPECT_NE(program, nullptr);
  sclFreeProgram(h, program);
  sclFreeProgram(h, nullptr);
}

TEST_F(DriverStateCompile, FailedCompile) {
  const sclProfile profile = ProfileOf(SCL_PROFILE_ZENTHO_1);
  sclHandleTypeRec* h = sclInit(&profile);
  g_sclTranslatorFactory = &MakeGoodCompiler;
  sclCompilerParams params;
  CompileInput in({{25, "void main() { int a = ; }"}});
  sclProgram* program = sclCompile(h, &in.input, &params);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->status, 2u);
  EXPECT_EQ(program->statusDetail, 0);
  EXPECT_EQ(program->translator, nullptr);
  EXPECT_EQ(std::string(program->infoLog.c_str()).rfind("ERROR: ", 0), 0u) << program->infoLog.c_str();
  EXPECT_EQ(CheckProgram(program), 0);
  sclFreeProgram(h, program);
}

TEST_F(DriverStateCompile, GoodCompileKeepsTheTranslator) {
  const sclProfile profile = ProfileOf(SCL_PROFILE_TOLVI_55);
  sclHandleTypeRec* h = sclInit(&profile);
  g_sclTranslatorFactory = &MakeGoodCompiler;
  sclCompilerParams params;
  // An input without source pieces compiles without a word.
  CompileInput nothing({}, SCL_SHADER_LANGUAGE_VERTEX);
  sclProgram* program = sclCompile(h, &nothing.input, &params);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->status, 0u) << program->infoLog.c_str();
  EXPECT_EQ(program->statusDetail, -1);
  EXPECT_NE(program->translator, nullptr);
  EXPECT_EQ(program->stage, 0u);
  EXPECT_EQ(program->chipId, 55u);
  EXPECT_EQ(program->windowCoordSlot, 63u);
  EXPECT_EQ(program->viewportBiasYEntry, -1);
  EXPECT_EQ(program->depthRangeRegisters[3], -1);
  EXPECT_EQ(program->il.enabled, 1u);
  EXPECT_EQ(CheckProgram(program), 1);
  EXPECT_EQ(CheckProgram(nullptr), 1);
  program->il.addILToken(1);  // the program's IL goes with it
  sclFreeProgram(h, program);
}

TEST_F(DriverStateCompile, PiecesAreCopiedWithinTheirLength) {
  const sclProfile profile = ProfileOf(SCL_PROFILE_ZENTHO_1);
  sclHandleTypeRec* h = sclInit(&profile);
  g_sclTranslatorFactory = &MakeGoodCompiler;
  sclCompilerParams params;
  // A piece ends after its length: the "XYZ!" behind it would not parse. The
  // text has no NUL of its own.
  const char text[40] = {'v', 'o', 'i', 'd', ' ', 'm', 'a', 'i', 'n', '(', ')', '{', 'g', 'l', '_', 'F', 'r', 'a', 'g', 'C', 'o', 'l', 'o', 'r', '=', 'v', 'e', 'c', '4', '(', '1', '.', '0', ')', ';', '}', 'X', 'Y', 'Z', '!'};
  const struct {
    const char* what;
    sclSourcePiece piece;
  } cases[] = {
      {"ends after its length", {36, text}},
      {"ends at its NUL", {60, "void main(){gl_FragColor=vec4(1.0);}\0garbage"}},
  };
  for (const auto& c : cases) {
    CompileInput in({c.piece});
    sclProgram* program = sclCompile(h, &in.input, &params);
    ASSERT_NE(program, nullptr) << c.what;
    EXPECT_EQ(std::string(program->infoLog.c_str()).find("ERROR"), std::string::npos)
        << c.what << ": " << program->infoLog.c_str();
    sclFreeProgram(h, program);
  }
  CompileInput whole({{static_cast<int32_t>(sizeof text), text}});
  sclProgram* program = sclCompile(h, &whole.input, &params);
  ASSERT_NE(program, nullptr);
  EXPECT_NE(std::string(program->infoLog.c_str()).find("ERROR"), std::string::npos);
  sclFreeProgram(h, program);
}

}  // namespace
