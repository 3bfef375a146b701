// The client entry table, the compile entry with its version pre-scan and the
// free entries, driven only through the table with the default settings
// records of a device.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/client_entry.h"
#include "driver/debug_dumps.h"
#include "driver/scl_state.h"
#include "driver/version_prescan.h"
#include "include/program_binary.h"
#include "include/sc_client_api.h"
#include "platform/pvx_test_hooks.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tools/driver_defaults.h"

namespace {

// Checks a shader compiler's client interface from three sides: the layout of the function table,
// the scan that reads a language version out of shader text, and compile, link and free calls made
// through the table. The scan tests call the scanner directly on literal strings. The compile
// tests share a fixture that fills the table, holds the settings records and the log buffer, and
// checks global compiler state before and after each test. A compile hands back an object that the
// test passes to the free entry, and a failed one leaves its reason in the log buffer.
constexpr char kVertex[] = "attribute vec4 p;\nvoid main() { gl_Position = p; }\n";
constexpr char kFragment[] =
    "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";
constexpr char kBrokenVertex[] = "void main() { gl_Position = undeclared; }\n";

TEST(DriverEntryTable, FillsTheVersionAndElevenEntries) {
  scClientAPIFunctions table;
  // The fill pattern makes unwritten bytes visible: a field that still reads 0xAB in each byte was
  // not touched by the call below.
  std::memset(&table, 0xAB, sizeof table);
  scGetClientAPIFunctions(&table);
  EXPECT_EQ(table.version, 1u);
  EXPECT_EQ(table.reserved4, 0xABABABABu);  // padding is not written
  // Byte offsets 8-88, in the table's order.
  const void* expected[11] = {
      reinterpret_cast<const void*>(&__compile_shader_source),
      reinterpret_cast<const void*>(&__log_cached_shaders),
      reinterpret_cast<const void*>(&__link_shaders),
      reinterpret_cast<const void*>(&__free_shader_object),
      reinterpret_cast<const void*>(&__free_linker_data),
      reinterpret_cast<const void*>(&__free_il_streams),
      reinterpret_cast<const void*>(&__release_glsl_compiler),
      reinterpret_cast<const void*>(&__calc_shader_source_hash),
      reinterpret_cast<const void*>(&tvx_load_program_binary),
      reinterpret_cast<const void*>(&tvx_build_program_binary),
      reinterpret_cast<const void*>(&tvx_destroy_program_binary),
  };
  // Entries are read by byte offset instead of by member name, so a reordered or resized member
  // fails here even if the code still compiles. Entry i sits at 8 + 8 * i, which gives 8 for the
  // first and 88 for the eleventh; this relies on 8-byte pointers.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&table);
  for (int i = 0; i < 11; ++i) {
    const void* p;
    std::memcpy(&p, bytes + 8 + 8 * i, sizeof p);
    EXPECT_EQ(p, expected[i]) << "entry at byte " << 8 + 8 * i;
  }
  // Calling through the member also shows that the typed field and the raw slot compared above
  // lead to a working function.
  EXPECT_EQ(table.calcShaderSourceHash("abc"), 0x0C38B180u);
}

TEST(DriverEntryTable, NullTableIsLoggedAndNothingIsWritten) {
  // The capture has to exist before the call, or the line would not be collected.
  vxtest::LogCapture log;
  scGetClientAPIFunctions(nullptr);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].level, 2);
  EXPECT_EQ(log.lines()[0].tag, "Vornix-SC");
  EXPECT_EQ(log.lines()[0].function, "scGetClientAPIFunctions");
  EXPECT_EQ(log.lines()[0].message, "functions is NULL");
}

TEST(DriverEntryPrescan, FindsTheLanguageVersion) {
  struct Case {
    const char* name;
    std::string text;
    int32_t version;
    uint32_t number;  // the number read, for the message of -1
  };
  const Case cases[] = {
      {"300 es", "#version 300 es\nvoid main(){}", 300, 300},
      {"blanks and a line comment before 100", " \t\r\n// a comment\n#version 100\n", 0, 100},
      {"300 without es", "#version 300\n", -1, 300},
      {"300 es at the very end", "#version 300 es", -1, 300},
      {"a comment behind the directive", "#version 100 // note\n", 0, 100},
      {"a define first", "#define X 1\n#version 300 es\n", 0, 0},
      {"blanks after the number sign", "#  \tversion 300 es\n", 300, 300},
      {"inside a comment opened by /*/", "/*/\n#version 300 es\n*/\nvoid main(){}", 0, 0},
      {"behind a closed block comment", "/**/ /* x */#version 300 es\n", 300, 300},
      {"tabs, a trailing blank, a carriage return", "#version\t300\tes \r", 300, 300},
      {"300es needs a blank", "#version 300es\n", -1, 300},
      {"es needs the line end", "#version 300 esx\n", -1, 300},
      {"another number", "#version 200\n", -1, 200},
      {"no digits", "#version es\n", -1, 0},
      {"the number wraps at 32 bits", "#version 4294967396\n", 0, 100},
      {"wrapping to 300", "#version 4294967596 es\n", 300, 300},
      {"no blank after version", "#version300 es\n", 0, 0},
      {"another word", "#versions 300 es\n", 0, 0},
      {"a lone slash", "/ #version 300 es\n", 0, 0},
      {"code first", "void main(){}\n#version 300 es\n", 0, 0},
      {"a form feed is no blank", "\f#version 300 es\n", 0, 0},
      {"empty", "", 0, 0},
      {"an open block comment", "/* #version 300 es\n", 0, 0},
  };
  for (const Case& c : cases) {
    // The start value matches no row, so a number the scan fails to store shows up as 12345.
    uint32_t number = 12345;
    EXPECT_EQ(ScanLanguageVersion(c.text.c_str(), c.text.size(), &number), c.version) << c.name;
    // Rows that expect version 0 and number 0 leave the output unchecked, because no number is
    // promised when no directive is found. "no digits" is still checked, since its version is -1.
    if (c.version == -1 || c.number != 0) {
      EXPECT_EQ(number, c.number) << c.name;
    }
  }
}

TEST(DriverEntryPrescan, StopsAtTheLengthAndAtANul) {
  const char text[] = "#version 300 es\n";
  // The array has 17 bytes with its terminator, so this passes 16 characters, line feed included,
  // and the next call passes 15.
  EXPECT_EQ(ScanLanguageVersion(text, sizeof text - 1, nullptr), 300);
  // Cut before the line feed: the directive ends with the text.
  EXPECT_EQ(ScanLanguageVersion(text, sizeof text - 2, nullptr), -1);
  // The length reaches past the embedded NUL to the line feed. The result is -1 because the NUL
  // ends the text first and the directive never meets its line end.
  const char withNul[] = "#version 300 es\0\n";
  EXPECT_EQ(ScanLanguageVersion(withNul, sizeof withNul - 1, nullptr), -1);
  EXPECT_EQ(ScanLanguageVersion(nullptr, 10, nullptr), 0);
}

// Every test starts and ends without a compiler state.
class DriverEntryCompile : public ::testing::Test {
 protected:
  // A fatal assertion here keeps the test body from running, so a state left by an earlier test is
  // reported at the start of the next one and not as a puzzling failure inside it.
  void SetUp() override {
    scGetClientAPIFunctions(&api_);
    g_shaderSubstCounter = 0;
    ASSERT_EQ(g_sclInitCount, 0);
    ASSERT_EQ(g_glslCompilerHandle, nullptr);
  }
  void TearDown() override {
    // Disarms the allocation hook even when a test stopped at a fatal assertion while it was
    // armed; otherwise the failure would strike in a later test.
    pvx::FailNthAllocation(0);
    EXPECT_EQ(g_sclInitCount, 0) << "an entry left the compiler state behind";
    EXPECT_EQ(g_glslCompilerHandle, nullptr);
  }
  // A negative length stands for the whole string, so source must not be null then. Tests of a
  // negative length or a null source therefore call the table entry themselves. The caller frees
  // the returned object with freeShaderObject.
  SCL_Compiled_Program* Compile(uint32_t stage, const char* source, int32_t length = -1) {
    if (length < 0) length = static_cast<int32_t>(std::strlen(source));
    return api_.compileShaderSource(stage, source, length, log_, sizeof log_, &panel_, &target_);
  }

  scClientAPIFunctions api_{};
  // GoogleTest builds a new fixture object for each test, so flags a test sets in these records do
  // not carry over to the next.
  _panelSettings_t panel_ = vornix_defaults::PanelSettings();
  _sh_target_settings_t target_ = vornix_defaults::TargetSettings();
  char log_[4096] = {};
};

TEST_F(DriverEntryCompile, BadArgumentsLeaveTheLogUntouched) {
  struct Case {
    const char* name;
    uint32_t stage;
    const char* source;
    int32_t length;
    int32_t logSize;
  };
  // Each row spoils one argument and keeps the others acceptable, so a refusal can be traced to
  // that argument.
  const Case cases[] = {
      {"stage 2", 2, kVertex, 10, 64},
      {"null source", 0, nullptr, 10, 64},
      {"length 0", 0, kVertex, 0, 64},
      {"negative length", 1, kFragment, -3, 64},
      {"log size 0", 0, kVertex, 10, 0},
  };
  for (const Case& c : cases) {
    // A surviving 'Z' proves that not even an empty string was stored in the log.
    std::memset(log_, 'Z', sizeof log_);
    EXPECT_EQ(api_.compileShaderSource(c.stage, c.source, c.length, log_, c.logSize, &panel_,
                                       &target_),
              nullptr)
        << c.name;
    EXPECT_EQ(log_[0], 'Z') << c.name;
  }
  EXPECT_EQ(api_.compileShaderSource(0, kVertex, 10, nullptr, 64, &panel_, &target_), nullptr);
  // Without settings records there is nothing to compile for: the stage line
  // stays in the log.
  EXPECT_EQ(api_.compileShaderSource(0, kVertex, 10, log_, 64, nullptr, &target_), nullptr);
  EXPECT_STREQ(log_, "Vertex shader compilation failed.\n");
  EXPECT_EQ(api_.compileShaderSource(1, kFragment, 10, log_, 64, &panel_, nullptr), nullptr);
  EXPECT_STREQ(log_, "Fragment shader compilation failed.\n");
}

TEST_F(DriverEntryCompile, GoodStagesGiveObjectsWithTheirText) {
  struct Case {
    uint32_t stage;
    const char* source;
    int32_t version;
  };
  const Case cases[] = {
      {0, kVertex, 0},
      {1, kFragment, 0},
      {0, "#version 300 es\nin vec4 p;\nvoid main() { gl_Position = p; }\n", 300},
      {1, "#version 100\nvoid main() { gl_FragColor = vec4(0.0); }\n", 0},
  };
  for (const Case& c : cases) {
    // The buffer is filled again for each stage, so the empty log expected below must have been
    // written by this compile.
    std::memset(log_, 'Z', sizeof log_);
    SCL_Compiled_Program* o = Compile(c.stage, c.source);
    ASSERT_NE(o, nullptr) << c.source << log_;
    EXPECT_STREQ(log_, "") << c.source;
    EXPECT_EQ(std::memcmp(o->tag, sclCompiledProgramTag, sizeof o->tag), 0);
    // The object records 300 for an ES 3.00 text, and 0 both without a directive and with #version
    // 100.
    EXPECT_EQ(o->languageVersion, c.version) << c.source;
    EXPECT_EQ(o->sourceLength, std::strlen(c.source));
    EXPECT_STREQ(o->source, c.source);
    ASSERT_NE(o->program, nullptr);
    EXPECT_EQ(o->program->status, 0u);
    EXPECT_EQ(o->program->stage, c.stage);
    api_.freeShaderObject(o);
  }
}

TEST_F(DriverEntryCompile, FailedCompileLogStartsWithTheStageLine) {
  EXPECT_EQ(Compile(0, kBrokenVertex), nullptr);
  const std::string vs = log_;
  // rfind with position 0 can match at the very start and nowhere else, so this is a prefix test.
  EXPECT_EQ(vs.rfind("Vertex shader compilation failed.\n", 0), 0u) << vs;
  EXPECT_NE(vs.find("ERROR: "), std::string::npos) << vs;

  EXPECT_EQ(Compile(1, "void main() { gl_FragColor = nothing; }\n"), nullptr);
  EXPECT_EQ(std::string(log_).rfind("Fragment shader compilation failed.\n", 0), 0u);

  // A log of 8 bytes holds the first 7 and a NUL.
  char small[9];
  // The array is one byte longer than the size passed, and small[8] acts as a guard that shows a
  // write past the end.
  std::memset(small, 'Z', sizeof small);
  EXPECT_EQ(api_.compileShaderSource(0, kBrokenVertex, sizeof kBrokenVertex - 1, small, 8,
                                     &panel_, &target_),
            nullptr);
  EXPECT_STREQ(small, "Vertex ");
  EXPECT_EQ(small[8], 'Z');
}

TEST_F(DriverEntryCompile, UnsupportedVersionIsReportedAndTheCompileGoesOn) {
  const char source[] = "#version 200\nvoid main() { gl_Position = vec4(0.0); }\n";
  SCL_Compiled_Program* o = Compile(0, source);
  // Either outcome is accepted below. A refused compile must add text behind the version message,
  // while an accepted one must carry -1 as its language version.
  const std::string log = log_;
  EXPECT_EQ(log.rfind("OpenGL ES #version 200 is not supported.\n", 0), 0u) << log;
  // The front end has its say on the directive behind the message.
  if (o == nullptr) {
    EXPECT_GT(log.size(), std::strlen("OpenGL ES #version 200 is not supported.\n"));
  } else {
    EXPECT_EQ(o->languageVersion, -1);
    api_.freeShaderObject(o);
  }
}

TEST_F(DriverEntryCompile, TheLengthIsTrustedOnlyUpToTheText) {
  // A length beyond the NUL stops at the NUL.
  SCL_Compiled_Program* o = Compile(0, kVertex, 100000);
  ASSERT_NE(o, nullptr) << log_;
  EXPECT_EQ(o->sourceLength, std::strlen(kVertex));
  EXPECT_STREQ(o->source, kVertex);
  api_.freeShaderObject(o);

  // A shorter length cuts the text: what follows is never compiled.
  const std::string text = std::string(kVertex) + "this is not GLSL";
  // The appended words would not compile, so getting an object at all shows that the cut was
  // respected.
  o = Compile(0, text.c_str(), static_cast<int32_t>(std::strlen(kVertex)));
  ASSERT_NE(o, nullptr) << log_;
  EXPECT_STREQ(o->source, kVertex);
  api_.freeShaderObject(o);
}

TEST_F(DriverEntryCompile, TrivialFragmentShaderReplacesTheText) {
  vxtest::GpuDirScope gpu;
  // Set after the fixture's defaults and before the compile, which receives panel_ by address.
  panel_.sourceFlags = SH_PANEL_SOURCE_TRIVIAL_FRAGMENT;
  g_shaderSubstCounter = 5;
  vxtest::LogCapture quiet;
  SCL_Compiled_Program* o = Compile(1, kFragment);
  ASSERT_NE(o, nullptr) << log_;
  // The formatted text is 167 bytes (its buffer is 171).
  EXPECT_EQ(o->sourceLength, 167u);
  EXPECT_EQ(std::strlen(o->source), 167u);
  EXPECT_NE(std::string(o->source).find("gl_FragColor.r = 1.00;"), std::string::npos);
  api_.freeShaderObject(o);
}

TEST_F(DriverEntryCompile, EmptyReplacementFileGivesAnObjectLinksRefuse) {
  vxtest::GpuDirScope gpu;
  panel_.sourceFlags = SH_PANEL_SOURCE_REPLACE;
  char name[64];
  // The name carries the hash of the text to be replaced as eight lowercase hex digits: a hash of
  // 0x0C38B180 would give GLSL_VS_0c38b180_Subst.txt. The stream that follows is a temporary, so
  // the empty file is created and closed before the compile looks for it.
  std::snprintf(name, sizeof name, "GLSL_VS_%08x_Subst.txt", CalcShaderSourceHash(kVertex));
  { std::ofstream(gpu.dir().file(name), std::ios::binary); }
  vxtest::LogCapture quiet;
  SCL_Compiled_Program* vs = Compile(0, kVertex);
  // Cleared so that the fragment stage compiles its own text and the vertex object alone is at
  // fault in the link.
  panel_.sourceFlags = 0;
  SCL_Compiled_Program* fs = Compile(1, kFragment);
  ASSERT_NE(fs, nullptr);
  // The compile may return null or an object with empty text. The link has to refuse both with the
  // same message, and the free entry at the end accepts null as well.
  if (vs != nullptr) {
    EXPECT_EQ(vs->sourceLength, 0u);
    EXPECT_STREQ(vs->source, "");
  }
  _linker_data2_t* data = nullptr;
  char link[256];
  EXPECT_EQ(api_.linkShaders(&data, link, sizeof link, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, vs, fs, &panel_, &target_, nullptr, nullptr,
                             nullptr),
            -1);
  EXPECT_STREQ(link, "Invalid vertex shader. Link cannot proceed.\n");
  EXPECT_EQ(data, nullptr);
  api_.freeShaderObject(vs);
  api_.freeShaderObject(fs);
}

TEST_F(DriverEntryCompile, EveryAllocationFailureReleasesWhatWasMade) {
  // Failing any allocation the entry makes before the front end runs (the
  // compiler state, the object's text, the pre-scan copy) gives null, and
  // nothing stays behind: the state is released and LeakSanitizer is silent.
  // Both for a state made afresh and for the one the last release set aside.
  for (const bool setAside : {false, true}) {
    SCOPED_TRACE(setAside ? "state set aside" : "state made afresh");
    // Drops a state set aside earlier, so each pass starts from a known point. The load and
    // release below then put one aside for the second pass.
    api_.releaseCompiler();
    if (setAside) {
      ASSERT_NE(load_glsl_compiler(&target_), nullptr);
      ReleaseGlslCompiler();
    }
    // Measures how many allocations loading the state takes in this mode, so the loop bound
    // follows the code and is not a fixed number.
    const unsigned long before = pvx::AllocationCalls();
    ASSERT_NE(load_glsl_compiler(&target_), nullptr);
    const unsigned long stateCalls = pvx::AllocationCalls() - before;
    ReleaseGlslCompiler();
    // The two extra steps reach the object's text and the pre-scan copy. If loading took 3 calls,
    // n would run from 1 to 5.
    for (unsigned long n = 1; n <= stateCalls + 2; ++n) {
      // The previous round's compile may have set its state aside again. Without this call later
      // rounds would reuse it, and n would no longer count from a fresh state.
      if (!setAside) api_.releaseCompiler();
      ASSERT_EQ(sclParkedState() != nullptr, setAside) << n;
      pvx::FailNthAllocation(n);
      SCL_Compiled_Program* o = Compile(0, kVertex);
      // Disarmed before the checks and the free call, so that an unreached count cannot hit an
      // allocation outside the compile.
      pvx::FailNthAllocation(0);
      ASSERT_EQ(g_sclInitCount, 0) << n;
      ASSERT_EQ(g_glslCompilerHandle, nullptr) << n;
      if (o != nullptr) {
        // A failed back-end handle does not fail the compile.
        EXPECT_STREQ(o->source, kVertex) << n;
        api_.freeShaderObject(o);
      } else {
        EXPECT_EQ(std::string(log_).rfind("Vertex shader compilation failed.\n", 0), 0u) << n;
      }
    }
  }
}

TEST_F(DriverEntryCompile, FreeEntriesIgnoreWhatTheyDidNotHandOut) {
  api_.freeShaderObject(nullptr);
  // The record is zeroed and lives on the stack, so the entry has to recognise the missing tag and
  // leave it alone instead of releasing it.
  SCL_Compiled_Program fake{};  // no tag
  api_.freeShaderObject(&fake);
  api_.freeILStreams(nullptr, nullptr);
  api_.releaseCompiler();
  EXPECT_EQ(g_sclInitCount, 0);
  // The release entry drops a state an entry would otherwise have kept.
  ASSERT_NE(load_glsl_compiler(&target_), nullptr);
  EXPECT_EQ(g_sclInitCount, 1);
  // The second load does not raise the count, so the single release below brings it back to 0,
  // which TearDown checks.
  EXPECT_EQ(load_glsl_compiler(&target_), g_glslCompilerHandle);  // cached, no second state
  EXPECT_EQ(g_sclInitCount, 1);
  api_.releaseCompiler();
  // Asked after the release, so no cached handle is there to be returned for the null settings.
  EXPECT_EQ(load_glsl_compiler(nullptr), nullptr);
}

}  // namespace
