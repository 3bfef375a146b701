// The records of the shader log file: compiles through ShCompile with the dump
// option, links through ShLink with a linker of the tests' own, and the
// driver layer's cache statistics; the file lives under VORNIX_GPU_DIR.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "driver_settings.h"
#include "frontend/shader_dump.h"
#include "frontend/shader_handles.h"
#include "sh_link_records.h"
#include "support/temp_dir.h"

namespace compiletest {
namespace {

// Checks the text that compiles, links and cache reports append to the log file. A test drives
// ShCompile, ShLink or ShDumpCachedShaderStats, then reads the file back and compares it with
// expected text built from kSeparator and Pointer. Because records accumulate within a test, later
// checks repeat the earlier records or compare with a copy taken before the call. Compiles go
// through the front end itself, while links run on stub compilers and a stub linker whose lists
// and answer the tests set.
const std::string kSeparator = std::string(82, '#') + "\n";

std::string Pointer(const void* p) {
  char text[64];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

// GoogleTest builds a new fixture object for each test, and gpu lives inside it. The comparisons
// of the whole file rely on a log that starts without records of an earlier test.
class ShaderDump : public FrontEndTest {
 protected:
  std::string LogPath() const { return gpu.dir().file("glsl_shader_log.txt"); }
  bool LogExists() const {
    struct stat st;
    return lstat(LogPath().c_str(), &st) == 0;
  }
  // Binary mode keeps each byte as written. A file that cannot be opened gives an empty string, so
  // a missing log shows up in the caller's comparison.
  std::string LogText() const {
    std::ifstream in(LogPath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  vxtest::GpuDirScope gpu;
};

// A compiler that is linkable without a translation.
class LinkableCompiler : public TCompiler {
 public:
  explicit LinkableCompiler(EShLanguage language) : TCompiler(language, sink) { setValid(true); }
  bool compile(TIntermNode*) override { return true; }
  TInfoSink sink;
};

// A linker whose link answers as told and whose lists and sizes are set by the
// test.
class ListLinker : public TLinker {
 public:
  ListLinker() : TLinker(sink) {}
  // Appends on each call and never clears the sink. FailedLinkHasNoSymbolLists links twice and
  // expects the message once in each record, so the sink has to be emptied between links outside
  // this class.
  bool link(TVector<TCompiler*>&, ShLinkerOptions&) override {
    sink.info.append(linkMessage.c_str());
    return answer;
  }
  const void* getObjectCode(EShLanguage) override { return nullptr; }
  // The two stages answer differently, here and in GetUniformStoreSize, so a record with the
  // stages swapped would not match Header.
  int getObjectCodeSize(EShLanguage stage) override { return stage == EShLangVertex ? 12 : 20; }
  int GetUniformOffset(const char*, EShLanguage) override { return -1; }
  int GetUniformType(const char*, EShLanguage) override { return -1; }
  int GetAttributeOffset(const char*, EShLanguage) override { return -1; }
  int GetAttributeType(const char*, EShLanguage) override { return -1; }
  int GetVaryingOffset(const char*, EShLanguage) override { return -1; }
  int GetVaryingType(const char*, EShLanguage) override { return -1; }
  void GetUniformBufferList(int& count, ShUniformBufferInfo** list) override {
    count = 0;
    *list = nullptr;
  }
  int GetUniformStoreSize(EShLanguage stage) override { return stage == EShLangVertex ? 3 : 5; }
  void GetUniformList(int& count, ShUniformInfo** list) override { Hand(uniforms, count, list); }
  void GetAttributeList(int& count, ShAttributeInfo** list) override { Hand(attributes, count, list); }
  void GetVaryingList(int& count, ShVaryingInfo** list) override { Hand(varyings, count, list); }
  void GetVaryingSizeInElements(int& count) override { count = 0; }
  void GetSamplerList(int& count, ShSamplerInfo** list) override { Hand(samplers, count, list); }
  void GetVsOutputList(int& count, ShOutputInfo** list) override {
    count = 0;
    *list = nullptr;
  }
  void GetFsOutputList(int& count, ShOutputInfo** list) override {
    count = 0;
    *list = nullptr;
  }

  bool answer = true;
  std::string linkMessage;
  std::vector<ShUniformInfo> uniforms;
  std::vector<ShAttributeInfo> attributes;
  std::vector<ShVaryingInfo> varyings;
  std::vector<ShSamplerInfo> samplers;
  TInfoSink sink;

 private:
  // Hands out a pointer into the vector, not a copy: it holds only until the test changes that
  // vector. An empty vector gives null along with a count of 0.
  template <class T>
  static void Hand(std::vector<T>& records, int& count, T** list) {
    count = static_cast<int>(records.size());
    *list = records.empty() ? nullptr : records.data();
  }
};

// The fragment pair comes before the vertex pair, as in the printed line. The arguments "u_color",
// 0x8B52, 2, 1, -1, 4, 0 are expected back as vec4, frag[2].y, vert[-1].# and mask 0x0.
ShUniformInfo Uniform(const char* name, uint32_t type, int fsRegister, uint32_t fsComponent, int vsRegister,
                      uint32_t vsComponent, uint32_t mask) {
  ShUniformInfo u = {};
  u.name = ShDuplicateText(name);
  u.type = type;
  u.fsRegister = fsRegister;
  u.fsComponent = fsComponent;
  u.vsRegister = vsRegister;
  u.vsComponent = vsComponent;
  u.usedElementMask = mask;
  return u;
}

TEST_F(ShaderDump, ShaderRecordPerCompile) {
  ShHandle handle = ShConstructCompiler(EShLangFragment, 0);
  ShCompilerOptions options = CheckOnly(100);
  options.dumpShader = 1;
  // The first two strings end in a newline and the last does not. One newline is expected after
  // each string, so a blank line follows the first two only.
  const char* strings[] = {"precision mediump float;\n", "void main() {\n", "gl_FragColor = vec4(1.0); }"};
  EXPECT_EQ(ShCompile(handle, strings, 3, &options), 1);
  const std::string good = "\n\n" + kSeparator +
                           "# Fragment Shader Compilation\n"
                           "# Handle = " + Pointer(handle) + "\n"
                           "# Strings = 3\n"
                           "# Success = true\n" + kSeparator +
                           "# InfoLog:\n"
                           "#    No errors.  No code generation or linking was requested.\n\n" + kSeparator +
                           "####################\nGLSL Source String 1\n####################\n"
                           "precision mediump float;\n\n"
                           "####################\nGLSL Source String 2\n####################\n"
                           "void main() {\n\n"
                           "####################\nGLSL Source String 3\n####################\n"
                           "gl_FragColor = vec4(1.0); }\n";
  EXPECT_EQ(LogText(), good);
  struct stat st;
  ASSERT_EQ(stat(LogPath().c_str(), &st), 0);
  // The mask drops the file type bits of st_mode; what remains must be read and write for the
  // owner and nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second compile appends its record; a failed one says so, and text
  // holding "%" is written as it is.
  const char* bad[] = {"void main() { int a = %d; }"};
  EXPECT_EQ(ShCompile(handle, bad, 1, &options), 0);
  // The lead-in "#    " stands before the first line of the info log only; the second error line
  // follows bare.
  EXPECT_EQ(LogText(), good + "\n\n" + kSeparator +
                           "# Fragment Shader Compilation\n"
                           "# Handle = " + Pointer(handle) + "\n"
                           "# Strings = 1\n"
                           "# Success = false\n" + kSeparator +
                           "# InfoLog:\n"
                           "#    ERROR: 0:1: '%' : Syntax error:  syntax error\n"
                           "ERROR: 1 compilation errors.  No code generated.\n\n\n" + kSeparator +
                           "####################\nGLSL Source String 1\n####################\n"
                           "void main() { int a = %d; }\n");

  // Without the option nothing is written.
  options.dumpShader = 0;
  const std::string before = LogText();
  EXPECT_EQ(ShCompile(handle, strings, 3, &options), 1);
  EXPECT_EQ(LogText(), before);
  ShDestruct(handle);
}

class ShaderDumpLink : public ShaderDump {
 protected:
  // The values reach different branches of the printer. Components 0, 1 and 3 print x, y and w,
  // while 4, 9 and 0xFFFFFFFF print "#"; the last would slip under an upper bound if it were
  // compared as a signed -1. Types 0x1234 and 0x8B61 give "unknown" and "unsupported sampler".
  void SetUp() override {
    ShaderDump::SetUp();
    // The %s must come out unchanged in the record, which it would not if the info log were used
    // as a format string.
    linker.linkMessage = "linked %s\n";
    linker.uniforms = {Uniform("u_color", 0x8B52, 2, 1, -1, 4, 0), Uniform("u_matrix", 0x8B5C, -1, 9, 0, 0, 3),
                       Uniform("u_odd", 0x1234, 7, 0xFFFFFFFFu, 1, 3, 0x10)};
    ShSamplerInfo texture = {};
    texture.name = ShDuplicateText("u_texture");
    texture.type = 0x8B5E;
    ShSamplerInfo odd = {};
    odd.name = ShDuplicateText("u_odd_sampler");
    odd.type = 0x8B61;
    linker.samplers = {texture, odd};
    ShAttributeInfo normal = {};
    normal.name = ShDuplicateText("a_normal");
    normal.type = 0x8B51;
    normal.location = 1;
    linker.attributes = {normal};
    ShVaryingInfo fog = {};
    fog.name = ShDuplicateText("v_fog");
    fog.type = 0x1406;
    fog.elementCount = 4;
    linker.varyings = {fog};
  }
  int Link(ShLinkerOptions& options) {
    const ShHandle handles[] = {Handle(&vertex), Handle(&fragment)};
    return ShLink(Handle(&linker), handles, 2, &options);
  }
  // The parameter type converts each object to its TShHandleBase part before it becomes a handle.
  // Link and Header both go through here, so the address passed in and the address expected in the
  // log agree.
  static ShHandle Handle(TShHandleBase* object) { return object; }

  // Everything up to the info log's closing separator.
  std::string Header(bool success) {
    // The sizes 12, 3, 20 and 5 repeat what ListLinker answers, and the message repeats the one
    // from SetUp; change them together. The two shader handles have a literal 0x before the %p
    // text, the program handle has none.
    return "\n\n" + kSeparator +
           "# Shader Program Link (symbols follow)\n"
           "# Program Handle = " + Pointer(Handle(&linker)) + "\n"
           "# Shader Handles:\n"
           "# Vertex Shader Handle = 0x" + Pointer(Handle(&vertex)) + "\n"
           "# Fragment Shader Handle = 0x" + Pointer(Handle(&fragment)) + "\n"
           "# Vertex IL DWORDs = 12\n"
           "# Vertex uniform store size = 3\n"
           "# Fragment IL DWORDs = 20\n"
           "# Fragment uniform store size = 5\n"
           "# Success = " + (success ? "true" : "false") + "\n" + kSeparator +
           "# InfoLog:\n"
           "#    linked %s\n\n" + kSeparator;
  }

  LinkableCompiler vertex{EShLangVertex};
  LinkableCompiler fragment{EShLangFragment};
  ListLinker linker;
};

TEST_F(ShaderDumpLink, SuccessfulLinkListsTheSymbols) {
  ShLinkerOptions options = {};
  options.dumpProgram = 1;
  EXPECT_EQ(Link(options), 1);
  // A component index outside 0-3 has no letter and prints "#".
  EXPECT_EQ(LogText(), Header(true) +
                           "Uniforms:\n"
                           "  vec4     u_color\n"
                           " = { frag[2].y, vert[-1].#, mask = 0x0 }\n"
                           "  mat4     u_matrix\n"
                           " = { frag[-1].#, vert[0].x, mask = 0x3 }\n"
                           "  unknown  u_odd\n"
                           " = { frag[7].#, vert[1].w, mask = 0x10 }\n"
                           "\nSamplers:\n"
                           "  sampler2D   u_texture\n"
                           "  unsupported sampler   u_odd_sampler\n"
                           "\nAttributes:\n"
                           "  vec3    a_normal = 1\n"
                           "\nVaryings:\n"
                           "  float   v_fog = 4\n");
}

// After a failed link the record stops after the info log; a list the
// linker reports empty is left out.
TEST_F(ShaderDumpLink, FailedLinkHasNoSymbolLists) {
  ShLinkerOptions options = {};
  options.dumpProgram = 1;
  linker.answer = false;
  // A failed link still writes its header and info log, so the file already holds one record when
  // the next link appends.
  EXPECT_EQ(Link(options), 0);
  EXPECT_EQ(LogText(), Header(false));

  linker.answer = true;
  linker.uniforms.clear();
  linker.samplers.clear();
  linker.varyings.clear();
  EXPECT_EQ(Link(options), 1);
  // Only the attributes are still filled; the headings of the three emptied lists must vanish
  // along with their entries.
  EXPECT_EQ(LogText(), Header(false) + Header(true) + "\nAttributes:\n  vec3    a_normal = 1\n");

  options.dumpProgram = 0;
  const std::string before = LogText();
  EXPECT_EQ(Link(options), 1);
  EXPECT_EQ(LogText(), before);
}

TEST_F(ShaderDump, CacheStatistics) {
  // With a zero byte first, the key prints in full only if keyLength, not a terminator, sets its
  // length. Each byte gives two upper-case digits: 00, AB, 7F.
  const uint8_t key[] = {0x00, 0xAB, 0x7F};
  _cached_shader_logging_t record = {};
  record.key = key;
  record.keyLength = 3;
  // 3 hits out of 3 + 1 lookups give the expected ratio 0.750000.
  record.hitCount = 3;
  record.missCount = 1;
  const std::string body =
      "# Shader Cache Key = 00AB7F\n"
      "# Cache Hit Count = 3\n"
      "# Cache Miss Count = 1\n"
      "# Cache Hit Ratio = 0.750000\n";
  ShDumpCachedShaderStats(&record, false);
  const std::string miss = "\n\n" + kSeparator + "# Cached Shader Miss\n" + body;
  EXPECT_EQ(LogText(), miss);
  ShDumpCachedShaderStats(&record, true);
  EXPECT_EQ(LogText(), miss + "\n\n" + kSeparator + "# Cached Shader Hit - No Link Performed\n" + body + kSeparator);

  // No hits and no misses: the ratio is 0/0 as "%f" prints it.
  record.hitCount = 0;
  record.missCount = 0;
  const std::string before = LogText();
  ShDumpCachedShaderStats(&record, false);
  const std::string added = LogText().substr(before.size());
  const std::string ratioLine = "# Cache Hit Ratio = ";
  const size_t at = added.find(ratioLine);
  ASSERT_NE(at, std::string::npos);
  // Searches instead of comparing the full line, because the C library may print the value as nan
  // or -nan.
  EXPECT_NE(added.find("nan", at), std::string::npos);

  // Without a record or a key nothing is written.
  const std::string kept = LogText();
  ShDumpCachedShaderStats(nullptr, true);
  // keyLength is still 3 here, so the null key alone must stop the write.
  record.key = nullptr;
  ShDumpCachedShaderStats(&record, true);
  EXPECT_EQ(LogText(), kept);
}

// A log path that cannot be opened for writing (a directory, a symbolic link)
// skips the dump; the compile and the link answer as they would.
TEST_F(ShaderDumpLink, UnopenableLogIsSkipped) {
  const std::string target = gpu.dir().file("elsewhere.txt");
  { std::ofstream(target) << "kept"; }
  // The order matters: the first pass leaves a directory at the log path, and the second has to
  // remove it before the symbolic link can take its name. rmdir succeeds only on an empty
  // directory.
  for (bool directory : {true, false}) {
    SCOPED_TRACE(directory);
    if (directory) {
      ASSERT_EQ(mkdir(LogPath().c_str(), 0700), 0);
    } else {
      ASSERT_EQ(rmdir(LogPath().c_str()), 0);
      ASSERT_EQ(symlink(target.c_str(), LogPath().c_str()), 0);
    }
    ShHandle handle = ShConstructCompiler(EShLangVertex, 0);
    ShCompilerOptions compileOptions = CheckOnly(100);
    compileOptions.dumpShader = 1;
    const char* source[] = {"void main() {}"};
    EXPECT_EQ(ShCompile(handle, source, 1, &compileOptions), 1);
    ShDestruct(handle);
    ShLinkerOptions options = {};
    options.dumpProgram = 1;
    EXPECT_EQ(Link(options), 1);
    const uint8_t key[] = {1};
    _cached_shader_logging_t record = {};
    record.key = key;
    record.keyLength = 1;
    ShDumpCachedShaderStats(&record, true);
  }
  // Read through the target's own path, not the log's, to see whether a write went through the
  // link.
  std::ifstream in(target);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "kept");
  // Nothing is left open.
  const int open = vxtest::OpenDescriptorCount();
  ShDumpCachedShaderStats(nullptr, false);
  EXPECT_EQ(vxtest::OpenDescriptorCount(), open);
}

}  // namespace
}  // namespace compiletest
