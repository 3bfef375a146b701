// Programs whose machine code reads two different literal constants in one
// ALU instruction word (a vector operation and the scalar operation paired
// with it, or one operation with two literal operands), run as Zentho machine
// code in both language versions and both stages. The literals of a word
// share its literal constant addressing, so each must still be read from its
// own register of the literal bank: the colours are worked out by hand from
// the inputs below.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>

#include "support/machine_code_run.h"

namespace vxtest {
namespace {

// Inputs of every case: a_position = (0.5, -0.25, 0.75, 1.0), so the
// texture coordinate a_position.xy is (0.5, -0.25); u_s = 1.5; texture units
// 0 and 1 return (0.25, 0.5, 0.75, 1.0) and (1.0, 0.0, 0.5, 0.25), or, for
// the cases that look at coordinates, the coordinates they were sampled at.
const NamedValues kAttributes = {{"a_position", {0.5f, -0.25f, 0.75f, 1.0f}}};
const NamedValues kUniforms = {{"u_s", {1.5f}}};
const std::map<uint32_t, Vec4> kColours = {{0, {0.25f, 0.5f, 0.75f, 1.0f}}, {1, {1.0f, 0.0f, 0.5f, 0.25f}}};

struct LiteralCase {
  const char* name;
  // ES 1.00 text of both stages; the ES 3.00 form is made from it.
  const char* vertex;
  const char* fragment;
  bool sampleCoordinates;  // the texture units return their coordinates
  Vec4 colour;
};

void PrintTo(const LiteralCase& c, std::ostream* os) { *os << c.name; }

// The vertex stage passes the position on; the fragment stage computes.
const char* const kPassPosition =
    "attribute vec4 a_position; varying vec4 v_p; varying vec2 v_uv;\n"
    "void main() { v_p = a_position; v_uv = a_position.xy; gl_Position = a_position; }\n";
// The vertex stage computes v_c; the fragment stage passes it on.
const char* const kPassColour = "precision mediump float; varying vec4 v_c; void main() { gl_FragColor = v_c; }\n";

// Projective lookups whose divisions by 2 and 4 become two literals of one
// word (the texture coordinate is (0.5, -0.25)).
const LiteralCase kLookupCases[] = {
    // a - b.
    {"TwoProjectiveLookupsSubtracted", kPassPosition,
     "precision mediump float; uniform sampler2D a; uniform sampler2D b; varying vec2 v_uv;\n"
     "void main() { gl_FragColor = texture2DProj(a, vec3(v_uv, 2.0)) - texture2DProj(b, vec4(v_uv, 0.0, 4.0)); }\n",
     false, {-0.75f, 0.5f, 0.25f, 0.75f}},
    // uv / 2 and uv / 4.
    {"TwoProjectiveLookupCoordinates", kPassPosition,
     "precision mediump float; uniform sampler2D a; uniform sampler2D b; varying vec2 v_uv;\n"
     "void main() {\n"
     "  gl_FragColor = vec4(texture2DProj(a, vec3(v_uv, 2.0)).xy, texture2DProj(b, vec4(v_uv, 0.0, 4.0)).xy);\n"
     "}\n",
     true, {0.25f, -0.125f, 0.125f, -0.0625f}},
    // uv / 2 plus uv * 3 - 0.5.
    {"ProjectiveLookupPlusScaledCoordinate", kPassPosition,
     "precision mediump float; uniform sampler2D a; varying vec2 v_uv;\n"
     "void main() { gl_FragColor = vec4(texture2DProj(a, vec3(v_uv, 2.0)).xy + (v_uv * 3.0 - 0.5), 0.0, 1.0); }\n",
     true, {1.25f, -1.375f, 0.0f, 1.0f}},
    {"VertexTwoProjectiveLookupsSubtracted",
     "attribute vec4 a_position; uniform sampler2D a; uniform sampler2D b; varying vec4 v_c;\n"
     "void main() {\n"
     "  v_c = texture2DProjLod(a, vec3(a_position.xy, 2.0), 0.0) - texture2DProjLod(b, vec4(a_position.xy, 0.0, 4.0), 0.0);\n"
     "  gl_Position = a_position;\n"
     "}\n",
     kPassColour, false, {-0.75f, 0.5f, 0.25f, 0.75f}},
    {"VertexTwoProjectiveLookupCoordinates",
     "attribute vec4 a_position; uniform sampler2D a; uniform sampler2D b; varying vec4 v_c;\n"
     "void main() {\n"
     "  v_c = vec4(texture2DProjLod(a, vec3(a_position.xy, 2.0), 0.0).xy,\n"
     "             texture2DProjLod(b, vec4(a_position.xy, 0.0, 4.0), 0.0).xy);\n"
     "  gl_Position = a_position;\n"
     "}\n",
     kPassColour, true, {0.25f, -0.125f, 0.125f, -0.0625f}},
};

// Arithmetic on p = (0.5, -0.25, 0.75, 1.0) and u_s = 1.5, computed in either
// stage. A vector operation and the scalar one beside it each read their own
// literal (a division by 2 and one by 4), or a uniform sits between them.
struct ExpressionCase {
  const char* name;
  const char* expression;  // a vec4 of p and u_s
  Vec4 colour;
};

void PrintTo(const ExpressionCase& c, std::ostream* os) { *os << c.name; }

const ExpressionCase kExpressionCases[] = {
    {"QuartersBesideAHalf", "vec4(p.xyz / 4.0, p.w / 2.0)", {0.125f, -0.0625f, 0.1875f, 0.5f}},
    {"HalvesBesideAQuarter", "vec4(p.xyz / 2.0, p.w / 4.0)", {0.25f, -0.125f, 0.375f, 0.25f}},
    {"LiteralUniformLiteral", "vec4(p.xy / 2.0, u_s, p.w / 4.0)", {0.25f, -0.125f, 1.5f, 0.25f}},
    {"UniformDividedBesideALiteral", "vec4(p.xyz / 2.0, u_s / 4.0)", {0.25f, -0.125f, 0.375f, 0.375f}},
    {"UniformAddedBesideALiteral", "vec4(p.xyz / 2.0 + u_s, p.w / 4.0)", {1.75f, 1.375f, 1.875f, 0.25f}},
    {"HalfAndQuarterSummed", "vec4(p.x / 2.0 + p.y / 4.0)", {0.1875f, 0.1875f, 0.1875f, 0.1875f}},
    {"FourDivisors", "vec4(p.x / 2.0, p.y / 4.0, p.z / 8.0, p.w / 16.0)", {0.25f, -0.0625f, 0.09375f, 0.0625f}},
    {"UniformBetweenTwoLiteralsInEachHalf", "vec4(p.xy / 2.0 - u_s / 4.0, p.zw / 4.0 + u_s / 2.0)",
     {-0.125f, -0.5f, 0.9375f, 1.0f}},
    // p / 2 + 0.375 (p / 4 - p / 2) = 0.40625 p.
    {"MixOfAHalfAndAQuarter", "mix(p / 2.0, p / 4.0, 0.375)", {0.203125f, -0.1015625f, 0.3046875f, 0.40625f}},
    {"ScaleAndBiasOfAVectorWithALiteral", "vec4(p.xyz, 2.0) * 3.0 - 0.5", {1.0f, -1.25f, 1.75f, 5.5f}},
    {"ADifferentLiteralPerChannel", "vec4(p.x + 1.5, p.y * u_s, p.z - 0.75, p.w * 2.5)", {2.0f, -0.375f, 0.0f, 2.5f}},
};

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

// The ES 3.00 form of an ES 1.00 stage of the cases above.
std::string Es300(std::string s, bool fragment) {
  ReplaceAll(s, "attribute ", "in ");
  ReplaceAll(s, "varying ", fragment ? "in " : "out ");
  ReplaceAll(s, "texture2DProjLod(", "textureProjLod(");
  ReplaceAll(s, "texture2DProj(", "textureProj(");
  if (fragment) {
    ReplaceAll(s, "gl_FragColor", "o_colour");
    ReplaceAll(s, "void main()", "out vec4 o_colour;\nvoid main()");
  }
  return "#version 300 es\n" + s;
}

// Runs the pair of the stage texts in the version asked for, with the
// harness's inputs, through both machine codes: colour 0 must be `colour`.
void ExpectStagesColour(const std::string& vertex100, const std::string& fragment100, bool es300,
                        bool sampleCoordinates, const Vec4& colour) {
  MachineCodeInputs in;
  in.uniforms = kUniforms;
  in.attributes = kAttributes;
  if (sampleCoordinates)
    in.coordinateTextures = {0, 1};
  else
    in.textures = kColours;
  const std::string vertex = es300 ? Es300(vertex100, false) : vertex100;
  const std::string fragment = es300 ? Es300(fragment100, true) : fragment100;
  const std::string sources = vertex + fragment;
  ForEachCodeOrigin(vertex, fragment, in, [&](const MachineCodeRun& run) {
    ASSERT_TRUE(run.ok) << sources << run.Describe();
    ExpectNearUlps(run.Colour(0), colour, 0, sources + run.Describe());
  });
}

std::string VersionSuffix(bool es300) { return es300 ? "300" : "100"; }

class LiteralConstantsInLookups : public ::testing::TestWithParam<std::tuple<LiteralCase, bool>> {};

TEST_P(LiteralConstantsInLookups, ColourIsWorkedOutByHand) {
  const auto& [c, es300] = GetParam();
  ExpectStagesColour(c.vertex, c.fragment, es300, c.sampleCoordinates, c.colour);
}

INSTANTIATE_TEST_SUITE_P(MachineCode, LiteralConstantsInLookups,
                         ::testing::Combine(::testing::ValuesIn(kLookupCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<LiteralCase, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) + VersionSuffix(std::get<1>(info.param));
                         });

// Case, language version (ES 3.00 when true), stage that computes (vertex
// when true).
class LiteralConstantsInExpressions
    : public ::testing::TestWithParam<std::tuple<ExpressionCase, bool, bool>> {};

TEST_P(LiteralConstantsInExpressions, ColourIsWorkedOutByHand) {
  const auto& [c, es300, inVertex] = GetParam();
  const std::string e = c.expression;
  const std::string vertex =
      inVertex ? "attribute vec4 a_position; uniform float u_s; varying vec4 v_c;\n"
                 "void main() { vec4 p = a_position; v_c = " + e + "; gl_Position = a_position; }\n"
               : std::string(kPassPosition);
  const std::string fragment =
      inVertex ? std::string(kPassColour)
               : "precision mediump float; uniform float u_s; varying vec4 v_p;\n"
                 "void main() { vec4 p = v_p; gl_FragColor = " + e + "; }\n";
  ExpectStagesColour(vertex, fragment, es300, false, c.colour);
}

INSTANTIATE_TEST_SUITE_P(MachineCode, LiteralConstantsInExpressions,
                         ::testing::Combine(::testing::ValuesIn(kExpressionCases), ::testing::Bool(),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<ExpressionCase, bool, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) + VersionSuffix(std::get<1>(info.param)) +
                                  (std::get<2>(info.param) ? "Vertex" : "Fragment");
                         });

}  // namespace
}  // namespace vxtest
