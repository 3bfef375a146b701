// Translated GLSL pairs through ShCompile and ShLink: the final streams of
// both stages, the record lists and the program dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/builtins.h"
#include "frontend/extension_support.h"
#include "il_opcodes.h"
#include "sh_interface.h"
#include "sh_link_records.h"
#include "support/il_token_match.h"
#include "support/link_options.h"
#include "support/temp_dir.h"
#include "translator/il_linker.h"
#include "translator/translator.h"

namespace {

constexpr uint32_t kModifier = 1u << 23;

class LinkerProgramWiring : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    for (ShHandle h : {vertex, fragment, linker}) {
      if (h != nullptr) ShDestruct(h);
    }
    Reset();
  }
  static void Reset() {
    std::memset(g_glslExtensionSupport, 0, sizeof g_glslExtensionSupport);
    Initialize(nullptr, nullptr);
  }

  // Compiles both stages and links them, fragment first; answers ShLink's
  // result (0 when a stage does not compile).
  int Build(const char* vs, const char* fs, ShLinkerOptions& options, int version = 100) {
    vertex = ShConstructCompiler(EShLangVertex, version == 300 ? 1 : 0);
    fragment = ShConstructCompiler(EShLangFragment, version == 300 ? 1 : 0);
    linker = ShConstructLinker(0, 0, version);
    ShCompilerOptions c = {};
    c.generateCode = 1;
    c.glslVersion = static_cast<uint32_t>(version);
    if (ShCompile(vertex, &vs, 1, &c) != 1) {
      ADD_FAILURE() << ShGetInfoLog(vertex);
      return 0;
    }
    if (ShCompile(fragment, &fs, 1, &c) != 1) {
      ADD_FAILURE() << ShGetInfoLog(fragment);
      return 0;
    }
    const ShHandle stages[] = {fragment, vertex};
    return ShLink(linker, stages, 2, &options);
  }
  std::vector<uint32_t> Stream(EShLanguage stage) {
    const uint32_t* code = static_cast<const uint32_t*>(ShGetExecutable(linker, stage));
    const int size = ShGetExecutableSize(linker, stage);
    if (code == nullptr || size <= 0) return {};
    return std::vector<uint32_t>(code, code + size);
  }
  TKyvLinker& Linker() { return *static_cast<TKyvLinker*>(static_cast<TShHandleBase*>(linker)->getAsLinker()); }

  ShHandle vertex = nullptr;
  ShHandle fragment = nullptr;
  ShHandle linker = nullptr;
};

ShLinkerOptions Options() { return vxtest::ProgramLinkOptions(); }

const char kVertex[] =
    "attribute vec4 a_pos;\n"
    "uniform mat4 u_mvp;\n"
    "varying vec2 v_uv;\n"
    "void main() { v_uv = a_pos.xy; gl_Position = u_mvp * a_pos; }\n";
const char kFragment[] =
    "precision mediump float;\n"
    "varying vec2 v_uv;\n"
    "void main() { gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0) * v_uv.x; }\n";

TEST_F(LinkerProgramWiring, AttributeUniformAndVaryingPair) {
  ShLinkerOptions options = Options();
  ASSERT_EQ(Build(kVertex, kFragment, options), 1) << ShGetInfoLog(linker);
  TKyvLinker& l = Linker();

  ASSERT_EQ(l.attributeList.size(), 1u);
  EXPECT_STREQ(l.attributeList[0].name, "a_pos");
  // Attributes are numbered from 1.
  EXPECT_EQ(l.attributeList[0].ilRegister, 1u);
  ASSERT_EQ(l.uniformList.size(), 1u);
  EXPECT_STREQ(l.uniformList[0].name, "u_mvp");
  EXPECT_EQ(l.uniformList[0].registerCount, 4);
  EXPECT_EQ(l.uniformList[0].isArray, 0u);
  EXPECT_EQ(l.uniformList[0].vsRegister, 0);
  EXPECT_EQ(l.uniformList[0].fsRegister, -1);
  ASSERT_EQ(l.varyingList.size(), 1u);
  EXPECT_STREQ(l.varyingList[0].name, "v_uv");
  EXPECT_EQ(l.uniformStoreSize[0] >= 4, true);

  const std::vector<uint32_t> vs = Stream(EShLangVertex);
  const std::vector<uint32_t> fs = Stream(EShLangFragment);
  ASSERT_GE(vs.size(), 4u);
  ASSERT_GE(fs.size(), 4u);
  EXPECT_EQ(vs[1], 0x200u);
  EXPECT_EQ(fs[1], 0x10200u);
  EXPECT_EQ(vs.back(), static_cast<uint32_t>(IL_OP_END));
  EXPECT_EQ(fs.back(), static_cast<uint32_t>(IL_OP_END));
  EXPECT_NE(std::find(vs.begin(), vs.end(), static_cast<uint32_t>(IL_OP_ENDMAIN)), vs.end());
  EXPECT_NE(std::find(fs.begin(), fs.end(), static_cast<uint32_t>(IL_OP_ENDMAIN)), fs.end());
  // The attribute's declaration at its register.
  const std::vector<uint32_t> dclv = {IL_OP_DCLV | 1u << 16, IL_REGTYPE_VERTEX << 16 | 1u};
  EXPECT_NE(std::search(vs.begin(), vs.end(), dclv.begin(), dclv.end()), vs.end());
  // u_mvp * a_pos reads the four registers of the uniform's record and the
  // attribute's register.
  auto reads = [&](uint32_t type, uint32_t number) {
    return std::any_of(vs.begin() + 2, vs.end(), [&](uint32_t t) { return (t & 0x3FFFFFu) == (type << 16 | number); });
  };
  for (uint32_t c = 0; c < 4; ++c) EXPECT_TRUE(reads(IL_REGTYPE_CONST_FLOAT, c)) << c;
  EXPECT_TRUE(reads(IL_REGTYPE_VERTEX, 1));
  // The fragment stage declares the varying's interpolated register.
  const uint32_t reg = l.varyingList[0].ilRegister;
  bool declared = false;
  for (size_t k = 0; k + 1 < fs.size(); ++k) {
    const uint32_t type = fs[k + 1] >> 16 & 0x3Fu;
    declared = declared || ((fs[k] & 0xFFFFu) == IL_OP_DCLPI && (fs[k + 1] & 0xFFFFu) == reg &&
                            (type == IL_REGTYPE_INTERP || type == IL_REGTYPE_HALF_INTERP));
  }
  EXPECT_TRUE(declared);
}

// The final stream of each stage of the pair as IL text, read through the
// linker's object-code queries, which count tokens.
TEST_F(LinkerProgramWiring, FinalStreamsOfThePairAsText) {
  ShLinkerOptions options = Options();
  ASSERT_EQ(Build(kVertex, kFragment, options), 1) << ShGetInfoLog(linker);
  TKyvLinker& l = Linker();
  auto text = [&](EShLanguage stage) {
    const int size = l.getObjectCodeSize(stage);
    EXPECT_GT(size, 0) << stage;
    if (size <= 0) return std::string();
    return vxtest::ILStreamText(static_cast<const uint32_t*>(l.getObjectCode(stage)), static_cast<uint32_t>(size));
  };
  // Globals take the registers from 0 in name order (gl_Position r0, v_uv's
  // shadow r1), main's temporaries follow them; the attribute is v1, u_mvp
  // c0-c3 and v_uv packs into interpolant 0, x and y. u_mvp * a_pos sums the
  // columns from the last to the first, weighted by a_pos's components; the
  // end-of-main block copies the shadows into the output registers.
  const std::string vertexText =
      "il_vs_2_0_gl\n"
      "dclv_elem(1) v1\n"
      "dclpi_x(*)_y(*)_z(-)_w(-)_center oInterp0\n"
      "mov r1.xy__, v1.xyyy\n"
      "mul r2, v1.w, c3\n"
      "mad r2, v1.z, c2, r2\n"
      "mad r2, v1.y, c1, r2\n"
      "mad r2, v1.x, c0, r2\n"
      "mov r0, r2\n"
      "mov oPos0, r0\n"
      "mov oInterp0.xy__, r1\n"
      "endmain\n"
      "end\n";
  // mediump throughout: the literal is a half constant (its definition is
  // written as c0, its read as ch0), the temporaries, the interpolant and
  // the colour are half registers. One fully read literal leaves nothing to
  // pack.
  const std::string fragmentText =
      "il_ps_2_0_gl\n"
      "def c0, 1.000000(0x3f800000), 0.500000(0x3f000000), 0.250000(0x3e800000), 1.000000(0x3f800000)  \n"
      "dclpi_x(*)_y(*)_z(-)_w(-)_center vhInterp0\n"
      "mul rh1, ch0, vhInterp0.x\n"
      "mov rh0, rh1\n"
      "mov ohC0, rh0\n"
      "endmain\n"
      "end\n";
  EXPECT_EQ(text(EShLangVertex), vertexText);
  EXPECT_EQ(text(EShLangFragment), fragmentText);
}

TEST_F(LinkerProgramWiring, ProgramDumpPrintsTheRecords) {
  vxtest::GpuDirScope gpu;
  ShLinkerOptions options = Options();
  options.dumpProgram = 1;
  ASSERT_EQ(Build(kVertex, kFragment, options), 1) << ShGetInfoLog(linker);
  std::ifstream in(gpu.dir().file("glsl_shader_log.txt"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  EXPECT_NE(log.find("# Success = true\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  mat4     u_mvp\n"), std::string::npos) << log;
  // An ES 1.00 attribute has no location.
  EXPECT_NE(log.find("\nAttributes:\n  vec4    a_pos = -1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nVaryings:\n  vec2    v_uv = "), std::string::npos) << log;
}

// gl_FrontFacing reads 1.0 for a front face and 0.0 for a back face: the
// sign of the face register, clamped at 0.0, before the if that tests it.
TEST_F(LinkerProgramWiring, FrontFacingPrologueFeedsTheIf) {
  ShLinkerOptions options = Options();
  const char* vs = "attribute vec4 p; void main() { gl_Position = p; }\n";
  const char* fs =
      "precision mediump float; void main(){ if (gl_FrontFacing) gl_FragColor = vec4(1.0); "
      "else gl_FragColor = vec4(0.0); }\n";
  ASSERT_EQ(Build(vs, fs, options), 1) << ShGetInfoLog(linker);
  const std::vector<uint32_t> code = Stream(EShLangFragment);
  size_t sgn = 0;
  while (sgn < code.size() && code[sgn] != static_cast<uint32_t>(IL_OP_SGN)) ++sgn;
  ASSERT_LT(sgn + 12, code.size());
  const uint32_t ff = code[sgn + 1];
  const uint32_t mask = code[sgn + 2];
  EXPECT_EQ(code[sgn + 3], IL_REGTYPE_FACE << 16 | kModifier);
  EXPECT_EQ(code[sgn + 4], 0x0000u);
  const std::vector<uint32_t> clamp = {IL_OP_MAX, ff, mask, ff, 0x3210, ff, 0x4444};
  EXPECT_TRUE(std::equal(clamp.begin(), clamp.end(), code.begin() + static_cast<long>(sgn) + 5));
  // The if after the prologue reads gl_FrontFacing's register.
  bool read = false;
  for (size_t k = sgn + 12; k + 1 < code.size() && !read; ++k) {
    if ((code[k] & 0xFFFFu) != IL_OP_IFC) continue;
    for (size_t j = k + 1; j < std::min(code.size(), k + 6); ++j) {
      read = read || (code[j] & 0x3FFFFFu) == (ff & 0x3FFFFFu);
    }
  }
  EXPECT_TRUE(read);
}

// An ES 3.00 pair with attribute locations and a colour output.
TEST_F(LinkerProgramWiring, Es300PairWithLocationsAndOutput) {
  ShLinkerOptions options = Options();
  const char* vs =
      "#version 300 es\n"
      "layout(location = 3) in vec4 a_pos;\n"
      "in vec4 a_free;\n"
      "uniform mat4 u_mvp;\n"
      "out vec2 v_uv;\n"
      "void main() { v_uv = a_free.xy; gl_Position = u_mvp * a_pos; }\n";
  const char* fs =
      "#version 300 es\n"
      "precision mediump float;\n"
      "in vec2 v_uv;\n"
      "layout(location = 0) out vec4 colour;\n"
      "void main() { colour = vec4(v_uv, 0.0, 1.0); }\n";
  ASSERT_EQ(Build(vs, fs, options, 300), 1) << ShGetInfoLog(linker);
  TKyvLinker& l = Linker();
  ASSERT_EQ(l.attributeList.size(), 2u);
  EXPECT_STREQ(l.attributeList[0].name, "a_free");
  EXPECT_EQ(l.attributeList[0].location, -1);
  EXPECT_STREQ(l.attributeList[1].name, "a_pos");
  EXPECT_EQ(l.attributeList[1].location, 3);
  ASSERT_EQ(l.fsOutputList.size(), 1u);
  EXPECT_STREQ(l.fsOutputList[0].name, "colour");
  EXPECT_TRUE(l.uniformBufferList.empty());
  // A written colour output: no dummy colour in the fragment stage.
  const std::vector<uint32_t> fsCode = Stream(EShLangFragment);
  const std::vector<uint32_t> dummy = {IL_OP_MOV, 0x00BF0000u, 0x55, 0x00BC0000u, 0x4444};
  EXPECT_EQ(std::search(fsCode.begin(), fsCode.end(), dummy.begin(), dummy.end()), fsCode.end());

  // Two attributes bound to one slot fail the link, which still writes the
  // streams.
  ShDestruct(vertex);
  ShDestruct(fragment);
  ShDestruct(linker);
  const char* clash =
      "#version 300 es\n"
      "layout(location = 2) in mat3 a_m;\n"
      "layout(location = 4) in vec4 a_v;\n"
      "void main() { gl_Position = vec4(a_m[0], 1.0) + a_v; }\n";
  EXPECT_EQ(Build(clash, fs, options, 300), 0);
  EXPECT_NE(std::string(ShGetInfoLog(linker)).find("linker error: multiple attribute attempt to bind at same location \n"),
            std::string::npos);
  EXPECT_FALSE(Stream(EShLangVertex).empty());
}

// A block both stages read: one record with both registers, its members and
// the members read active.
TEST_F(LinkerProgramWiring, UniformBlockReadByBothStages) {
  ShLinkerOptions options = Options();
  const char* vs =
      "#version 300 es\n"
      "uniform Transform { mat4 mvp; vec4 tint; } t;\n"
      "in vec4 a_pos;\n"
      "out vec4 v_tint;\n"
      "void main() { v_tint = t.tint; gl_Position = t.mvp * a_pos; }\n";
  const char* fs =
      "#version 300 es\n"
      "precision mediump float;\n"
      "uniform Transform { mat4 mvp; vec4 tint; } t;\n"
      "in vec4 v_tint;\n"
      "out vec4 colour;\n"
      "void main() { colour = v_tint * t.tint; }\n";
  ASSERT_EQ(Build(vs, fs, options, 300), 1) << ShGetInfoLog(linker);
  TKyvLinker& l = Linker();
  ASSERT_EQ(l.uniformBufferList.size(), 1u);
  const ShUniformBufferInfo& b = l.uniformBufferList[0];
  EXPECT_STREQ(b.name, "Transform");
  EXPECT_EQ(b.usedInVertex, 1);
  EXPECT_EQ(b.usedInFragment, 1);
  EXPECT_NE(b.vsRegister, -1);
  EXPECT_NE(b.fsRegister, -1);
  EXPECT_EQ(b.memberCount, 2);
  // A mat4 and a vec4: five registers of four components.
  EXPECT_EQ(b.elementSize, 20);
  // The constant-buffer declaration of the block in each stage.
  for (EShLanguage stage : {EShLangVertex, EShLangFragment}) {
    const std::vector<uint32_t> code = Stream(stage);
    const int32_t reg = stage == EShLangVertex ? b.vsRegister : b.fsRegister;
    const std::vector<uint32_t> dcl = {IL_OP_DCLCB, IL_REGTYPE_BUFF << 16 | 1u << 27 | static_cast<uint32_t>(reg), 5};
    EXPECT_NE(std::search(code.begin(), code.end(), dcl.begin(), dcl.end()), code.end()) << stage;
  }
}

// Shared and std140 blocks keep every member active; a packed block only the
// members some stage reads, by name.
TEST_F(LinkerProgramWiring, ActiveMembersByBlockLayout) {
  struct Case {
    const char* layout;
    std::vector<std::string> active;
  } cases[] = {
      {"shared", {"Light.colour", "Light.dir", "Light.unused"}},
      {"std140", {"Light.colour", "Light.dir", "Light.unused"}},
      {"packed", {"Light.colour", "Light.dir"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const std::string block = std::string("layout(") + c.layout +
                              ") uniform Light { vec4 colour; vec4 dir; vec4 unused; } light;\n";
    const std::string vs = "#version 300 es\n" + block +
                           "in vec4 a_pos;\nout vec4 v;\n"
                           "void main() { v = light.dir; gl_Position = a_pos; }\n";
    const std::string fs = "#version 300 es\nprecision mediump float;\n" + block +
                           "in vec4 v;\nout vec4 colour;\n"
                           "void main() { colour = v * light.colour; }\n";
    ShLinkerOptions options = Options();
    ASSERT_EQ(Build(vs.c_str(), fs.c_str(), options, 300), 1) << ShGetInfoLog(linker);
    TKyvLinker& l = Linker();
    ASSERT_EQ(l.uniformBufferList.size(), 1u);
    const ShUniformBufferInfo& b = l.uniformBufferList[0];
    EXPECT_EQ(b.memberCount, 3);
    std::vector<std::string> active;
    for (const ShUniformInfo& m : b.activeMembers) active.push_back(m.name != nullptr ? m.name : "");
    EXPECT_EQ(active, c.active);
    EXPECT_EQ(b.activeMemberCount, static_cast<int32_t>(c.active.size()));
    for (ShHandle h : {vertex, fragment, linker}) ShDestruct(h);
    vertex = fragment = linker = nullptr;
  }
}

}  // namespace
