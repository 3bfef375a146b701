// The driver layer's debugging aids: source switches (dump, trivial fragment
// shader, replacement file, substitution banner), the stage logs, the
// shader-pair file, IL and record listings, and the safety of the files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backend/ir/debug_dump.h"
#include "driver/debug_dumps.h"
#include "driver/scl_state.h"
#include "include/il_disassemble_shader.h"
#include "platform/pvx.h"
#include "tests/support/first_light_streams.h"
#include "tests/support/log_capture.h"
#include "tests/support/machine_code_samples.h"
#include "tests/support/print_capture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Calls the source switches, the stage logs, the pair file and the listing functions directly and
// checks the files they leave. The fixture gives each test a temporary debugging directory and a
// temporary current directory, and resets the process-wide counters that number the shaders and
// pick the trivial shader's colour. A test sets flags in a panel, builds parameters from it where
// the call takes them, makes its calls and reads the files back. The expected text therefore
// depends on the order of calls inside a test. Each test also fails if a file descriptor stays
// open at its end.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // A missing or an empty file gives no characters here, so both come back as "". A test that must
  // tell them apart has to ask whether the file exists.
  s << in.rdbuf();
  return s.str();
}

// Replaces earlier contents. The stream's destructor flushes and closes the file on return, so the
// code under test sees all the bytes.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Counts the entries of one level: a subdirectory counts as one, and "." and ".." are not visited.
size_t FileCount(const std::string& dir) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    (void)e;
    ++n;
  }
  return n;
}

const std::string kStars = std::string(80, '*') + "\n";
// One newline longer at the front than kClosing. The number of leading newlines is part of what
// the listings are compared with.
const std::string kSeparator = "\n\n=====================================================\n";
const std::string kClosing = "\n=====================================================\n";

// A temporary debugging directory and a temporary current directory; the
// process-wide counters start as a fresh process has them.
class DriverEntryDumps : public ::testing::Test {
 protected:
  void SetUp() override {
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    previousDir_ = here;
    ASSERT_EQ(chdir(cwd_.path().c_str()), 0);
    vsShaderNum = fsShaderNum = 0;
    // This counter starts at -1 where the other two start at 0, because a pair record is numbered
    // after the increment: the first one moves it to 0 and is written as "app000".
    scDevShaderNum = -1;
    g_shaderSubstCounter = 0;
    // Taken last, so that whatever the two directory scopes hold open is part of the baseline and
    // only descriptors the test body leaves behind show as a difference.
    descriptors_ = vxtest::OpenDescriptorCount();
  }
  // A test must close every FILE it opens before it ends, or this comparison fails. The working
  // directory belongs to the whole process, so it is put back for the tests that follow.
  void TearDown() override {
    EXPECT_EQ(vxtest::OpenDescriptorCount(), descriptors_) << "a file was left open";
    ASSERT_EQ(chdir(previousDir_.c_str()), 0);
  }
  // The real location of a file that the panel names under /data/vendor/gpu/: what is logged to
  // "/data/vendor/gpu/vs.log" is read back with Gpu("vs.log").
  std::string Gpu(const std::string& name) const { return gpu_.dir().file(name); }

  // Panel and parameters with every switch off and the logs named.
  _panelSettings_t Panel() const {
    // Value-initialised, so all flag words are zero until a test sets the ones it needs.
    _panelSettings_t p{};
    p.vertexLogPath = "/data/vendor/gpu/vs.log";
    p.fragmentLogPath = "/data/vendor/gpu/fs.log";
    p.shaderPairPath = "/data/vendor/gpu/pairs.txt";
    p.shaderPairPrefix = "app";
    return p;
  }
  sclCompilerParams Params(const _panelSettings_t& panel) const {
    sclCompilerParams params;
    _sh_target_settings_t target{};
    InitParams(&params, nullptr, &panel, &target, nullptr, nullptr, nullptr);
    return params;
  }

  // Both directories are made with the fixture object, before SetUp runs and changes into the
  // second one.
  vxtest::GpuDirScope gpu_;
  vxtest::TempDir cwd_;
  std::string previousDir_;
  int descriptors_ = 0;
};

// The object points at the caller's characters and does not copy them, so the array must outlive
// it. The length leaves out the terminator: "abc" gives 3.
SCL_Compiled_Program ObjectOf(char* source) {
  SCL_Compiled_Program o{};
  std::memcpy(o.tag, sclCompiledProgramTag, sizeof o.tag);
  o.source = source;
  o.sourceLength = static_cast<uint32_t>(std::strlen(source));
  return o;
}

// Calls each kind of dump and log once with zero flags. The unchanged counters show that a
// switched-off dump does not use up a shader number either.
TEST_F(DriverEntryDumps, WithEverySwitchOffNoFileAppears) {
  const _panelSettings_t panel = Panel();
  const sclCompilerParams params = Params(panel);
  SourceSwitchResult r;
  ApplySourceSwitches(1, "abc", 3, &panel, &r);
  EXPECT_EQ(r.replacement, nullptr);
  EXPECT_STREQ(r.text, "abc");
  char text[] = "abc";
  SCL_Compiled_Program object = ObjectOf(text);
  DumpVertexShader(&object, params);
  DumpFragmentShader(&object, params);
  const sclInputShaderPair pair = {&object, &object};
  DumpScDevShaderPair(&pair, params);
  const std::vector<uint32_t>& il = firstlight::VertexStream();
  LogStageIL(params, 0, kPatchedILBanner, il.data(), static_cast<uint32_t>(il.size()));
  DumpPairIL(params, 0, il.data(), static_cast<uint32_t>(il.size()));
  vxtest::SmallVertexRecord record;
  LogVsHwShader(params, nullptr, nullptr, &record.vs->common);
  EXPECT_EQ(FileCount(gpu_.dir().path()), 0u);
  // The pair IL files "vert_il" and "frag_il" go to the current directory, not the debugging
  // directory, so both have to be empty.
  EXPECT_EQ(FileCount(cwd_.path()), 0u);
  EXPECT_EQ(vsShaderNum, 0u);
  EXPECT_EQ(scDevShaderNum, -1);
}

TEST_F(DriverEntryDumps, SourceLengthIsTrustedOnlyUpToTheText) {
  _panelSettings_t panel = Panel();
  panel.sourceFlags = SH_PANEL_SOURCE_DUMP;
  const char source[] = "abc";  // hash 0x0C38B180
  SourceSwitchResult r;
  // The claimed 4000 characters go far past the text. The length that comes back stops at the
  // terminator, after 3.
  ApplySourceSwitches(0, source, 4000, &panel, &r);
  EXPECT_EQ(r.length, 3u);
  EXPECT_EQ(r.replacement, nullptr);
  // File names carry the hash as eight lowercase digits, while the log texts below print it in
  // uppercase.
  EXPECT_EQ(ReadAll(Gpu("GLSL_VS_0c38b180_Orig.txt")), "abc");
  // A shorter length cuts the dump, and the hash that names it: nothing past
  // the length is read ("ab" hashes to 0x00187100).
  ApplySourceSwitches(1, source, 2, &panel, &r);
  EXPECT_EQ(r.length, 2u);
  EXPECT_EQ(ReadAll(Gpu("GLSL_FS_00187100_Orig.txt")), "ab");
}

// The padding blanks are part of the expected text. The fixed parts take 155 characters, so three
// colours of four characters each, such as "0.75", give 167.
std::string TrivialText(const char* r, const char* g, const char* b) {
  return std::string("void main(void)            \n{                          \n") +
         "    gl_FragColor.r = " + r + ";\n    gl_FragColor.g = " + g +
         ";\n    gl_FragColor.b = " + b + ";\n    gl_FragColor.a = 1.0;  \n}\n";
}

TEST_F(DriverEntryDumps, TrivialFragmentShaderCyclesThroughTheColours) {
  _panelSettings_t panel = Panel();
  panel.sourceFlags = SH_PANEL_SOURCE_TRIVIAL_FRAGMENT;
  SourceSwitchResult r;
  // A vertex shader is never replaced and takes no colour.
  ApplySourceSwitches(0, "x", 1, &panel, &r);
  EXPECT_EQ(r.replacement, nullptr);
  EXPECT_EQ(g_shaderSubstCounter, 0u);

  // The counter is the index of the next colour, so setting it picks one directly: 5 gives 1.00,
  // 0.00, 1.00.
  g_shaderSubstCounter = 5;
  ApplySourceSwitches(1, "x", 1, &panel, &r);
  ASSERT_NE(r.replacement, nullptr);
  const std::string expected = TrivialText("1.00", "0.00", "1.00");
  ASSERT_EQ(expected.size(), 167u);
  // The length is the formatted text's, not the 171-byte buffer's.
  EXPECT_EQ(r.length, 167u);
  EXPECT_EQ(std::string(r.text, r.length), expected);
  EXPECT_EQ(r.text[r.length], '\0');
  // Each replacement is released once, and r.text is read before that. The release also clears
  // r.replacement.
  ReleaseSourceSwitches(&r);
  EXPECT_EQ(r.replacement, nullptr);

  g_shaderSubstCounter = 0;
  // These calls use the indexes 0 to 23, one colour each, which brings the cycle back to its
  // start.
  for (int i = 0; i < 24; ++i) {
    ApplySourceSwitches(1, "x", 1, &panel, &r);
    ReleaseSourceSwitches(&r);
  }
  ApplySourceSwitches(1, "x", 1, &panel, &r);  // the 25th: index 0 again
  EXPECT_EQ(std::string(r.text, r.length), TrivialText("0.00", "0.00", "1.00"));
  ReleaseSourceSwitches(&r);
  g_shaderSubstCounter = 16;
  ApplySourceSwitches(1, "x", 1, &panel, &r);
  EXPECT_EQ(std::string(r.text, r.length), TrivialText("0.75", "0.75", "0.00"));
  ReleaseSourceSwitches(&r);
}

TEST_F(DriverEntryDumps, ReplacementFileReplacesTheTextWhenItCanBeRead) {
  _panelSettings_t panel = Panel();
  // With both switches on, the fragment cases show which one wins. The vertex cases fall back to
  // "x", since the trivial shader applies to the fragment stage only.
  panel.sourceFlags = SH_PANEL_SOURCE_REPLACE | SH_PANEL_SOURCE_TRIVIAL_FRAGMENT;
  // "x" hashes to 0x00003C00.
  struct Case {
    const char* name;
    uint32_t stage;
    std::string file;       // contents of the replacement file; "" with `none`
    bool none;              // no file at all
    bool directory;         // the name is a directory
    std::string expected;   // the text the compile goes on with
  };
  const std::string trivial = TrivialText("0.00", "0.00", "1.00");
  // The file name holds the hash of the caller's "x", not of the file's contents. The last case
  // writes 1,048,577 bytes, one more than 1 MiB.
  const Case cases[] = {
      {"vertex from a file", 0, "void main(){}", false, false, "void main(){}"},
      {"an empty file gives an empty text", 0, "", false, false, ""},
      {"a file wins over the trivial shader", 1, "abc", false, false, "abc"},
      {"no file keeps the caller's text", 0, "", true, false, "x"},
      {"no file keeps the trivial shader", 1, "", true, false, trivial},
      {"a directory is not read", 0, "", false, true, "x"},
      {"a file above 1 MiB is not read", 0, std::string((1u << 20) + 1, 'a'), false, false, "x"},
  };
  for (const Case& c : cases) {
    const std::string path = Gpu(c.stage == 0 ? "GLSL_VS_00003c00_Subst.txt"
                                              : "GLSL_FS_00003c00_Subst.txt");
    // The name may be a file, a directory or nothing at all. remove_all handles all three and does
    // not treat a missing name as an error.
    fs::remove_all(path);
    if (c.directory) {
      fs::create_directory(path);
    } else if (!c.none) {
      // An empty string still creates a file here. That separates "empty file", which gives "",
      // from "no file", which keeps "x".
      WriteAll(path, c.file);
    }
    // The expected trivial text is the colour of index 0, so no case may depend on how many
    // colours the earlier ones took.
    g_shaderSubstCounter = 0;
    SourceSwitchResult r;
    ApplySourceSwitches(c.stage, "x", 1, &panel, &r);
    // Building the string from text and length checks both: a wrong length fails even when the
    // characters are right.
    EXPECT_EQ(std::string(r.text, r.length), c.expected) << c.name;
    ReleaseSourceSwitches(&r);
    fs::remove_all(path);
  }
}

TEST_F(DriverEntryDumps, SubstitutionIsLoggedWithBothHashes) {
  _panelSettings_t panel = Panel();
  panel.sourceFlags = SH_PANEL_SOURCE_REPLACE;
  WriteAll(Gpu("GLSL_FS_00003c00_Subst.txt"), "abc");
  SourceSwitchResult r;
  {
    // The block ends this capture before the second one below begins.
    vxtest::LogCapture log;
    ApplySourceSwitches(1, "x", 1, &panel, &r);  // logging to files off: no banner
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, 2);
    // The first hash is that of the caller's "x", the second that of the "abc" read from the file.
    EXPECT_NE(log.lines()[0].message.find("0x00003C00"), std::string::npos);
    EXPECT_NE(log.lines()[0].message.find("0x0C38B180"), std::string::npos);
  }
  ReleaseSourceSwitches(&r);
  EXPECT_FALSE(fs::exists(Gpu("fs.log")));

  // The same substitution now also writes a banner to the log of its own stage, here the fragment
  // log.
  panel.logFlags = SH_PANEL_LOG_TO_FILES;
  vxtest::LogCapture quiet;
  ApplySourceSwitches(1, "x", 1, &panel, &r);
  ReleaseSourceSwitches(&r);
  EXPECT_EQ(ReadAll(Gpu("fs.log")),
            kStars + "**                Substituting shader 0x00003C00 with 0x0C38B180"
                     "              **\n" + kStars + "\n\n");
}

TEST_F(DriverEntryDumps, PanelPathsOutsideTheDebuggingDirectoryAreSkipped) {
  struct Case {
    const char* path;
    bool allowed;
  };
  const std::string outside = cwd_.file("outside.log");
  // The refused paths each fail in their own way: a different directory, a ".." that climbs out at
  // once, one that first enters "sub" and then climbs two levels, and a name that shares the
  // characters "/data/vendor/gpu" without the slash after them.
  const Case cases[] = {
      {"/data/vendor/gpu/a.log", true},
      {"/data/vendor/gpu/a..b.log", true},  // ".." inside a name is no component
      {outside.c_str(), false},
      {"/data/vendor/gpu/../escape.log", false},
      {"/data/vendor/gpu/sub/../../escape.log", false},
      {"/data/vendor/gpux.log", false},
  };
  for (const Case& c : cases) {
    vxtest::LogCapture log;
    FILE* f = OpenPanelPath(c.path);
    EXPECT_EQ(f != nullptr, c.allowed) << c.path;
    // Needed for the descriptor count in TearDown.
    if (f != nullptr) fclose(f);
    const size_t level2 = log.lines().size();
    EXPECT_EQ(level2, c.allowed ? 0u : 1u) << c.path;
    // The size is tested again because EXPECT_EQ does not stop the test, and lines()[0] on an
    // empty list would be undefined.
    if (!c.allowed && level2 == 1) {
      EXPECT_EQ(log.lines()[0].level, 2);
    }
  }
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(gpu_.dir().path() + "/../escape.log"));
  EXPECT_EQ(OpenPanelPath(nullptr), nullptr);

  // A refused log path makes the stage log skip like a missing file.
  _panelSettings_t panel = Panel();
  panel.logFlags = SH_PANEL_LOG_TO_FILES;
  panel.vertexLogPath = outside.c_str();
  char text[] = "abc";
  SCL_Compiled_Program object = ObjectOf(text);
  vxtest::LogCapture log;
  DumpVertexShader(&object, Params(panel));
  EXPECT_FALSE(fs::exists(outside));
  // One line is the refusal itself; the skipped dump adds no message of its own.
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(DriverEntryDumps, SourceLogsNumberTheShadersAndShowKeyAndHash) {
  _panelSettings_t panel = Panel();
  panel.logFlags = SH_PANEL_LOG_TO_FILES;
  sclCompilerParams params = Params(panel);
  char text[] = "abc";
  SCL_Compiled_Program object = ObjectOf(text);
  const uint8_t key[] = {0x0A, 0xFF};
  _cached_shader_logging_t cache{};
  cache.key = key;
  cache.keyLength = 2;
  // The parameters hold a pointer to the local cache record, so clearing its key below changes
  // what the second dump prints, without new parameters.
  params.cacheLogging = &cache;
  DumpVertexShader(&object, params);
  // keyLength stays 2, so the null key alone suppresses the line. An empty line remains in its
  // place, which is why the second expected record has one more newline before "Hash".
  cache.key = nullptr;  // a record without a key prints no key line
  DumpVertexShader(&object, params);
  DumpFragmentShader(&object, params);
  const std::string header = "                        --- GLSL vertex shader #";
  EXPECT_EQ(ReadAll(Gpu("vs.log")),
            kStars + header + "0 ---\n\nShader Cache Key = 0AFF\nHash: 0C38B180\nabc\n\n" +
                kStars + header + "1 ---\n\n\nHash: 0C38B180\nabc\n\n");
  // The fragment shader is number 0 although two vertex shaders came before it: the stages count
  // separately.
  EXPECT_EQ(ReadAll(Gpu("fs.log")),
            kStars + "                        --- GLSL fragment shader #0 ---\n\n"
                     "\nHash: 0C38B180\nabc\n\n");
}

TEST_F(DriverEntryDumps, ShaderPairRecordsStartAtZero) {
  _panelSettings_t panel = Panel();
  panel.dumpFlags = SH_PANEL_DUMP_SHADER_PAIRS;
  const sclCompilerParams params = Params(panel);
  char vs[] = "void main(){gl_Position=vec4(0.0);}";
  char fsText[] = "void main(){}";
  SCL_Compiled_Program v = ObjectOf(vs);
  SCL_Compiled_Program f = ObjectOf(fsText);
  const sclInputShaderPair pair = {&v, &f};
  DumpScDevShaderPair(&pair, params);
  DumpScDevShaderPair(&pair, params);
  // The record's number, in three digits, is shared by the pair and both of its shaders. The
  // second call appends its record to the first.
  const std::string one = std::string("Shaderpair: app000\n\nvertexshader: vs000\n\n") + vs +
                          "\nend\n\npixelshader: fs000\n\n" + fsText + "\nend\n";
  const std::string two = std::string("Shaderpair: app001\n\nvertexshader: vs001\n\n") + vs +
                          "\nend\n\npixelshader: fs001\n\n" + fsText + "\nend\n";
  EXPECT_EQ(ReadAll(Gpu("pairs.txt")), one + two);
}

// The expected text comes from the same disassembler the dumps use. The tests thus check banners,
// order and destination, not the wording of the disassembly.
std::string ILText(const std::vector<uint32_t>& il) {
  vxtest::PrintCapture capture;
  ILDisassembleShader(&capture, il.data(), static_cast<uint32_t>(il.size()), capture.table());
  return capture.text;
}

TEST_F(DriverEntryDumps, ILBlocksGoToTheStageLogAndThePairFiles) {
  _panelSettings_t panel = Panel();
  panel.logFlags = SH_PANEL_LOG_TO_FILES;
  panel.dumpFlags = SH_PANEL_DUMP_SHADER_PAIRS;
  const sclCompilerParams params = Params(panel);
  const std::vector<uint32_t>& vs = firstlight::VertexStream();
  const std::vector<uint32_t>& ps = firstlight::PixelStream();
  const std::string vsText = ILText(vs);
  const std::string psText = ILText(ps);
  // Guards the comparisons below: an empty disassembly would otherwise match a log that holds only
  // banners.
  ASSERT_NE(vsText.find("il_vs_2_0"), std::string::npos);
  // Stage 0 goes to the vertex log and stage 1 to the fragment log. The second vertex block is
  // added after the first, with its own banner.
  LogStageIL(params, 0, kGeneratedILBanner, vs.data(), static_cast<uint32_t>(vs.size()));
  LogStageIL(params, 0, kPatchedILBanner, vs.data(), static_cast<uint32_t>(vs.size()));
  LogStageIL(params, 1, kDeTolvizedILBanner, ps.data(), static_cast<uint32_t>(ps.size()));
  EXPECT_EQ(ReadAll(Gpu("vs.log")),
            "                              --- Generated IL ---\n\n" + vsText +
                "                               --- Patched IL ---\n\n" + vsText);
  EXPECT_EQ(ReadAll(Gpu("fs.log")),
            "                               --- De-Tolvized IL ---\n\n" + psText);

  // "vert_il" is rewritten, "frag_il" grows.
  for (int i = 0; i < 2; ++i) {
    DumpPairIL(params, 0, vs.data(), static_cast<uint32_t>(vs.size()));
    DumpPairIL(params, 1, ps.data(), static_cast<uint32_t>(ps.size()));
  }
  EXPECT_EQ(ReadAll(cwd_.file("vert_il")), vsText);
  EXPECT_EQ(ReadAll(cwd_.file("frag_il")), psText + psText);
  struct stat st;
  ASSERT_EQ(stat(cwd_.file("vert_il").c_str(), &st), 0);
  // Read and write for the owner and nothing for group or others; the comparison is exact, so a
  // stricter mode fails too.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DriverEntryDumps, ILDumpWithoutTokensOnlyFlushes) {
  const std::vector<uint32_t>& vs = firstlight::VertexStream();
  FILE* f = fopen(cwd_.file("il.txt").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("kept", f);  // buffered until the flush
  // A null stream prints nothing despite the length of 5, yet "kept" reaches the file while f is
  // still open, which shows the flush.
  zr_dumpIL(nullptr, 5, f);
  EXPECT_EQ(ReadAll(cwd_.file("il.txt")), "kept");
  // A valid stream of length 0 must add nothing, not even a line end.
  xyz(vs.data(), 0, f);
  EXPECT_EQ(ReadAll(cwd_.file("il.txt")), "kept");
  xyz(vs.data(), static_cast<uint32_t>(vs.size()), f);
  // Read before fclose, so the dump itself must have flushed the listing.
  EXPECT_EQ(ReadAll(cwd_.file("il.txt")), "kept" + ILText(vs));
  zr_dumpIL(vs.data(), 1, nullptr);  // no file: nothing happens
  fclose(f);
}

TEST_F(DriverEntryDumps, RecordListingBlocks) {
  const std::string head = kSeparator + "Disassembled Zentho Shader:\n\n";
  const std::string meta = kSeparator + "MetaData from SC:\n\n";
  struct Case {
    const char* name;
    bool record;
    bool separateCode;
    uint32_t codeLength;
    std::string expected;
  };
  const std::vector<uint8_t> image = vxtest::SmallestImage();
  // Without a record both headings and the closing line still appear, with nothing between them.
  const Case cases[] = {
      {"no record", false, false, 0, head + meta + kClosing},
      {"the record's own code", true, false, static_cast<uint32_t>(image.size()),
       head + vxtest::kSmallestListing + meta + kClosing},
      {"a separate code block", true, true, static_cast<uint32_t>(image.size()),
       head + vxtest::kSmallestListing + meta + kClosing},
  };
  for (const Case& c : cases) {
    auto record = std::make_unique<_SC_HWSHADER>();
    std::memset(record.get(), 0, sizeof *record);
    record->uShaderType = 7;  // no record dump for this type
    record->eInstSet = SC_TARGET_ZENTHO;
    record->CodeLenInByte = c.codeLength;
    // Rounds up to whole 8-byte words, so 13 bytes would take 2 words. The words also give the
    // code block 8-byte alignment.
    std::vector<uint64_t> separate((image.size() + 7) / 8);
    if (c.separateCode) {
      // The record's own code area stays zero in this case, so the expected listing can only come
      // from the separate block.
      std::memcpy(separate.data(), image.data(), image.size());
    } else {
      std::memcpy(record->code, image.data(), image.size());
    }
    const std::string path = cwd_.file("listing.txt");
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    ZenthoDisassembleShader(nullptr, c.record ? record.get() : nullptr,
                            c.separateCode ? separate.data() : nullptr, f);
    fclose(f);
    EXPECT_EQ(ReadAll(path), c.expected) << c.name;
  }

  // A code length beyond the code area is listed only up to its end.
  auto record = std::make_unique<_SC_HWSHADER>();
  std::memset(record.get(), 0, sizeof *record);
  record->CodeLenInByte = 0xFFFFFFFFu;
  FILE* f = fopen(cwd_.file("long.txt").c_str(), "w");
  ASSERT_NE(f, nullptr);
  TolviDisassembleShader(nullptr, record.get(), nullptr, f);
  fclose(f);
  const std::string text = ReadAll(cwd_.file("long.txt"));
  // rfind with position 0 looks at the start only, so this is a prefix test.
  EXPECT_EQ(text.rfind(kSeparator + "Disassembled Tolvi Shader:\n\n", 0), 0u);
  // The metadata heading follows the code listing, so finding it shows that the listing came to an
  // end.
  EXPECT_NE(text.find(meta), std::string::npos);
}

TEST_F(DriverEntryDumps, HardwareLogHoldsTheSourceRecordAndTheListing) {
  _panelSettings_t panel = Panel();
  panel.logFlags = SH_PANEL_LOG_TO_FILES;
  const sclCompilerParams params = Params(panel);
  vxtest::SmallVertexRecord record;
  LogFsHwShader(params, nullptr, nullptr, &record.vs->common);
  const std::string text = ReadAll(Gpu("fs.log"));
  EXPECT_EQ(text.rfind(kSeparator + "Disassembled Zentho Shader:\n\n" + vxtest::kSmallestListing +
                           kSeparator + "MetaData from SC:\n\n",
                       0),
            0u);
  // Compares the tail only; what the metadata part prints before it is left open.
  EXPECT_EQ(text.substr(text.size() - kClosing.size()), kClosing);
  EXPECT_FALSE(fs::exists(Gpu("vs.log")));

  // With a source record, its dump comes first between two separators.
  const std::vector<uint32_t>& vs = firstlight::VertexStream();
  _SC_SRCSHADER source{};
  source.ilStream = vs.data();
  source.ilSize = static_cast<uint32_t>(vs.size());
  LogVsHwShader(params, nullptr, &source, &record.vs->common);
  const std::string vsLog = ReadAll(Gpu("vs.log"));
  EXPECT_EQ(vsLog.rfind(kSeparator + "Src Shader:\n\n", 0), 0u);
  const size_t listing = vsLog.find(kSeparator + "Disassembled Zentho Shader:\n\n");
  ASSERT_NE(listing, std::string::npos);
  EXPECT_GT(listing, (kSeparator + "Src Shader:\n\n").size());
  // The separator directly before the listing's own separator is the one that closes the source
  // dump.
  EXPECT_EQ(vsLog.compare(listing - kSeparator.size(), kSeparator.size(), kSeparator), 0);
  // The log is closed: a later print through the disassembly callback goes nowhere.
  ASSERT_EQ(g_disassemblyDumpFile, nullptr);
  // The temporary array lives until the end of the full expression, so the pointer from data()
  // stays valid throughout the call.
  DumpPrint(nullptr, std::array<PrintCallback, 1>{&DumpDisassembly}.data(), "%s", "late");
  EXPECT_EQ(ReadAll(Gpu("vs.log")), vsLog);
}

}  // namespace
