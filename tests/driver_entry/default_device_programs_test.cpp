// Programs that every device must build, driven through the entry table with
// the default device of each profile selector: uniform blocks without an
// instance name, fragment shaders that read the window coordinate or the
// point coordinate, and derivatives. Each Zentho pair must reach machine code
// whose fragment stage reads what the driver's start code and derivative
// code put into the top constants of the pixel constant file (224
// registers: the window scale and offset in c222 and c223, the point-sprite
// transform in c220 and c221, the y-derivative scale in c219).
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "example_pair_harness.h"
#include "include/sc_client_api.h"
#include "sc_interface.h"
#include "tools/driver_defaults.h"

namespace {

// Compiles and links shader pairs with the default device of a profile selector, then disassembles
// the fragment stage and searches the listing with regular expressions. Append collects the
// disassembler's output in a string, from which the names of the constants and the channels of the
// gradient fetches are taken. BuildPair must succeed before a test reads data_, and each pair is
// torn down before the next is built. The uniform block test only compiles and judges by the
// object and the log.
void Append(void* context, const char* prefix, const char* format, va_list args) {
  auto* out = static_cast<std::string*>(context);
  if (prefix != nullptr) *out += prefix;
  char buffer[4096];
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  // vsnprintf returns the length the text needs, which may be more than it wrote. A text of 5000
  // characters is cut to the 4095 that fit before the terminator, and a negative result appends
  // nothing.
  if (n > 0) out->append(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

// The disassembly of a pixel-stage code stream.
std::string FragmentListing(const _sh_code_stream_t& stream) {
  // The record only tells the disassembler the stage, the instruction set and the length. The code
  // itself is passed separately, so the record's own code area stays zero.
  auto record = std::make_unique<_SC_HWSHADER>();
  std::memset(record.get(), 0, sizeof *record);
  record->uShaderType = 1;
  record->eInstSet = SC_TARGET_ZENTHO;
  // The length is capped at the size of a record's code area, so a longer stream is listed only up
  // to there.
  record->CodeLenInByte = stream.size < SC_CODE_AREA_BYTES ? stream.size : SC_CODE_AREA_BYTES;
  std::string text;
  // A stream without code gives an empty listing.
  if (stream.code != nullptr) SCDumpHwShader(&text, record.get(), stream.code, nullptr, &Append);
  return text;
}

// The float constant registers the listing names ("C219" and so on).
std::set<std::string> ConstantsRead(const std::string& listing) {
  std::set<std::string> found;
  // The word boundaries make the match a whole name, so "C222" is found in "C222.xy" but not
  // inside a longer word. A constant named several times is kept once.
  static const std::regex constant(R"(\bC[0-9]+\b)");
  // The iterator refers to both the regex and the listing, so neither may be a temporary; the
  // static regex and the caller's string both outlive the loop.
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), constant); it != std::sregex_iterator(); ++it) {
    found.insert(it->str());
  }
  return found;
}

// The result channels every gradient fetch keeps, as the letters of its
// destination selects ("xz" for "GETGRADIENT R1.xz__"). A gradient fetch
// returns d/dx s.x, d/dy s.x, d/dx s.y, d/dy s.y: x derivatives live in its
// x and z channels, y derivatives in y and w.
std::set<char> GradientChannels(const std::string& listing, int* fetches) {
  std::set<char> channels;
  *fetches = 0;
  // The four selects are a channel letter, a constant 0 or 1, or "_" for a result that is not
  // kept.
  static const std::regex fetch(R"(GETGRADIENT R[0-9]+\.([xyzw01_]{4}))");
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), fetch); it != std::sregex_iterator(); ++it) {
    // Counted apart from the channels, because the set cannot show how many fetches there were,
    // nor tell none from one that keeps nothing.
    ++*fetches;
    for (char c : (*it)[1].str()) {
      // '0' and '1' go into the set as well, so that the caller can reject a fetch that writes a
      // constant.
      if (c != '_') channels.insert(c);
    }
  }
  return channels;
}

// This and kVertex300 are the same program in the two shading languages. A fragment shader has to
// be paired with the one of its own version, since the stages of a program cannot mix them.
constexpr const char* kVertex100 =
    "attribute vec4 a_position;\n"
    "attribute vec2 a_uv;\n"
    "varying vec2 v_uv;\n"
    "void main() { v_uv = a_uv; gl_PointSize = 8.0; gl_Position = a_position; }\n";
constexpr const char* kVertex300 =
    "#version 300 es\n"
    "in vec4 a_position;\n"
    "in vec2 a_uv;\n"
    "out vec2 v_uv;\n"
    "void main() { v_uv = a_uv; gl_PointSize = 8.0; gl_Position = a_position; }\n";

class DefaultDevicePrograms : public ExamplePairHarness {
 protected:
  // Compiles and links a pair; the link log on failure.
  ::testing::AssertionResult BuildPair(const std::string& vertex, const std::string& fragment) {
    // Both stages are compiled before either is checked, so a failure message does not say which
    // one failed.
    objects_[0] = Compile(0, vertex);
    objects_[1] = Compile(1, fragment);
    if (objects_[0] == nullptr || objects_[1] == nullptr) return ::testing::AssertionFailure() << "compile failed";
    char log[4096];
    // The filling makes sure that the comparison below can only match text the link wrote.
    std::memset(log, 'Z', sizeof log);
    const int32_t linked = api_.linkShaders(&data_, log, sizeof log, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, objects_[0], objects_[1], &panel_, &target_, nullptr, nullptr,
                                            nullptr);
    if (linked != 0) return ::testing::AssertionFailure() << "link failed: \"" << log << "\"";
    // A return of 0 is not enough: the log must be exactly the success text, so an additional
    // warning fails the pair too.
    if (std::strcmp(log, "--From Vertex Shader:\n--From Fragment Shader:\nLink was successful.\n") != 0) {
      return ::testing::AssertionFailure() << "link log \"" << log << "\"";
    }
    // The null test comes first because the others read through data_. The tests use
    // fragment_code[0], so exactly one variant with code is required.
    if (data_ == nullptr || data_->num_fragment_variants != 1 || data_->fragment_code[0].code == nullptr) {
      return ::testing::AssertionFailure() << "no fragment code";
    }
    return ::testing::AssertionSuccess();
  }
};

using ZenthoPrograms = DefaultDevicePrograms;
using AnyDevice = DefaultDevicePrograms;

TEST_P(AnyDevice, UniformBlocksUpToTheBlockLimitCompile) {
  // 16,384 bytes hold 4,096 floats: 1,024 vec4s fit, one more does not.
  struct Case {
    const char* name;
    uint32_t stage;
    const char* source;
    bool fits;
  };
  // 1024 rows of 16 bytes are exactly 16,384 bytes and 1025 rows are 16,400. The shaders read only
  // rows[3], so it is the declared size that counts, not the part in use.
  const Case cases[] = {
      {"one float", 0,
       "#version 300 es\nin vec4 a_position;\nuniform B { float a; };\n"
       "void main() { gl_Position = a_position * a; }\n",
       true},
      {"a light in the fragment stage", 1,
       "#version 300 es\nprecision mediump float;\nin vec3 v_normal;\nout vec4 color;\n"
       "uniform Light { vec3 direction; vec4 tint; };\n"
       "void main() { color = tint * max(dot(normalize(v_normal), direction), 0.0); }\n",
       true},
      {"exactly the limit", 0,
       "#version 300 es\nin vec4 a_position;\nuniform Bones { vec4 rows[1024]; };\n"
       "void main() { gl_Position = a_position + rows[3]; }\n",
       true},
      {"one vec4 beyond the limit", 0,
       "#version 300 es\nin vec4 a_position;\nuniform Bones { vec4 rows[1025]; };\n"
       "void main() { gl_Position = a_position + rows[3]; }\n",
       false},
  };
  for (const Case& c : cases) {
    // Zeroed, so that a compile that writes no message compares equal to "".
    char log[4096] = {};
    const std::string text = c.source;
    SCL_Compiled_Program* o = api_.compileShaderSource(c.stage, text.c_str(), static_cast<int32_t>(text.size()), log,
                                                       sizeof log, &panel_, &target_);
    if (c.fits) {
      EXPECT_NE(o, nullptr) << c.name;
      EXPECT_STREQ(log, "") << c.name;
    } else {
      // The case that does not fit is judged by its message alone; the returned object is not
      // checked.
      EXPECT_NE(std::strstr(log, "Uniform block is too big"), nullptr) << c.name << ": " << log;
    }
    api_.freeShaderObject(o);
  }
}

TEST_P(ZenthoPrograms, TheWindowCoordinateComesFromTheTopTwoPixelConstants) {
  const std::string fragments[2][2] = {
      {kVertex100,
       "precision mediump float;\nvarying vec2 v_uv;\n"
       "void main() { gl_FragColor = vec4(gl_FragCoord.xy / 512.0, v_uv); }\n"},
      {kVertex300,
       "#version 300 es\nprecision highp float;\nin vec2 v_uv;\nout vec4 color;\n"
       "void main() { color = vec4(fract(gl_FragCoord.xy * 0.125), gl_FragCoord.z, v_uv.x); }\n"},
  };
  for (const auto& pair : fragments) {
    // ASSERT leaves the test at once, which matters because the next line reads data_.
    ASSERT_TRUE(BuildPair(pair[0], pair[1])) << pair[1];
    const std::string listing = FragmentListing(data_->fragment_code[0]);
    const std::set<std::string> read = ConstantsRead(listing);
    EXPECT_EQ(read.count("C222"), 1u) << listing;
    EXPECT_EQ(read.count("C223"), 1u) << listing;
    // Drops the "C" and compares the number: 223 is the last register of the pixel file, so "C224"
    // would fail.
    for (const std::string& c : read) EXPECT_LT(std::stoi(c.substr(1)), 224) << listing;
    // Called by hand between pairs. The framework calls it again after the test, so it has to work
    // twice in a row.
    TearDown();
  }
}

// One pair uses the point coordinate for a texture lookup and the other for arithmetic; both must
// read the whole transform.
TEST_P(ZenthoPrograms, ThePointCoordinateIsMappedThroughTheConstantsBelowIt) {
  const std::string fragments[2][2] = {
      {kVertex100,
       "precision mediump float;\nuniform sampler2D u_sprite;\n"
       "void main() { gl_FragColor = texture2D(u_sprite, gl_PointCoord); }\n"},
      {kVertex300,
       "#version 300 es\nprecision mediump float;\nout vec4 color;\n"
       "void main() { vec2 d = gl_PointCoord - 0.5; color = vec4(d, dot(d, d), 1.0); }\n"},
  };
  for (const auto& pair : fragments) {
    ASSERT_TRUE(BuildPair(pair[0], pair[1])) << pair[1];
    const std::string listing = FragmentListing(data_->fragment_code[0]);
    const std::set<std::string> read = ConstantsRead(listing);
    EXPECT_EQ(read.count("C220"), 1u) << listing;
    EXPECT_EQ(read.count("C221"), 1u) << listing;
    EXPECT_EQ(read.count("C222"), 0u) << listing;  // no window coordinate
    TearDown();
  }
}

TEST_P(ZenthoPrograms, DerivativesKeepTheirOwnResultChannels) {
  enum Kind { kX, kY, kBoth };
  struct Case {
    const char* name;
    const char* vertex;
    const char* fragment;
    Kind kind;
  };
  const Case cases[] = {
      {"dFdx, ES 1.00", kVertex100,
       "#extension GL_OES_standard_derivatives : enable\nprecision mediump float;\nvarying vec2 v_uv;\n"
       "void main() { gl_FragColor = vec4(dFdx(v_uv), 0.0, 1.0); }\n",
       kX},
      {"dFdy at highp, ES 1.00", kVertex100,
       "#extension GL_OES_standard_derivatives : enable\nprecision highp float;\nvarying vec2 v_uv;\n"
       "void main() { gl_FragColor = vec4(0.0, dFdy(v_uv), 1.0); }\n",
       kY},
      {"dFdx, ES 3.00", kVertex300,
       "#version 300 es\nprecision highp float;\nin vec2 v_uv;\nout vec4 color;\n"
       "void main() { color = vec4(dFdx(v_uv), 0.0, 1.0); }\n",
       kX},
      {"dFdy, ES 3.00", kVertex300,
       "#version 300 es\nprecision highp float;\nin vec2 v_uv;\nout vec4 color;\n"
       "void main() { color = vec4(dFdy(v_uv), 0.0, 1.0); }\n",
       kY},
      {"an antialiased edge with fwidth, ES 3.00", kVertex300,
       "#version 300 es\nprecision mediump float;\nin vec2 v_uv;\nout vec4 color;\n"
       "void main() { float edge = fwidth(v_uv.x);\n"
       "  color = vec4(smoothstep(0.5 - edge, 0.5 + edge, v_uv.x), 0.0, 0.0, 1.0); }\n",
       kBoth},
      {"fwidth, ES 1.00", kVertex100,
       "#extension GL_OES_standard_derivatives : enable\nprecision mediump float;\nvarying vec2 v_uv;\n"
       "void main() { gl_FragColor = vec4(fwidth(v_uv), 0.0, 1.0); }\n",
       kBoth},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(BuildPair(c.vertex, c.fragment)) << c.name;
    const std::string listing = FragmentListing(data_->fragment_code[0]);
    int fetches = 0;
    const std::set<char> channels = GradientChannels(listing, &fetches);
    // Without this check a listing with no gradient fetch would be reported only as missing
    // channels.
    EXPECT_GE(fetches, 1) << c.name << "\n" << listing;
    // count gives 0 or 1 for a set, so the sum is nonzero when at least one of the two channels is
    // kept. "GETGRADIENT R1.xz__" makes xs true and ys false.
    const bool xs = channels.count('x') + channels.count('z') != 0;
    const bool ys = channels.count('y') + channels.count('w') != 0;
    // An x derivative is expected for kX and kBoth, and the next line expects a y derivative for
    // kY and kBoth. A dFdx that also fetched y channels would fail there.
    EXPECT_EQ(xs, c.kind != kY) << c.name << "\n" << listing;
    EXPECT_EQ(ys, c.kind != kX) << c.name << "\n" << listing;
    EXPECT_EQ(channels.count('0') + channels.count('1'), 0u) << c.name << "\n" << listing;
    // A y derivative is scaled by the driver's constant c219, an x derivative is not.
    if (c.kind != kBoth) {
      // The fwidth cases are left out here, so nothing is checked about c219 for them.
      EXPECT_EQ(ConstantsRead(listing).count("C219"), c.kind == kY ? 1u : 0u) << c.name << "\n" << listing;
    }
    TearDown();
  }
}

// AnyDevice and ZenthoPrograms are aliases of one class, but the framework keeps suites apart by
// the name written in TEST_P. The block test therefore runs for five selectors and the machine
// code tests for the first three only.
INSTANTIATE_TEST_SUITE_P(Selectors, AnyDevice, ::testing::Values(0u, 1u, 2u, 3u, 4u));
INSTANTIATE_TEST_SUITE_P(ZenthoSelectors, ZenthoPrograms, ::testing::Values(0u, 1u, 2u));

}  // namespace
