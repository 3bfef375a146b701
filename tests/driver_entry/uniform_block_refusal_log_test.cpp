// A uniform-block member read at an index known only at run time, which the
// back end once refused: the programs build with a clean link log, and the
// machine code reads the element the index picks, in either stage.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/machine_code_run.h"
#include "tests/support/pair_link.h"

namespace {

const char kBuiltLog[] = "--From Vertex Shader:\n--From Fragment Shader:\nLink was successful.\n";
const char kPlainFragment[] =
    "#version 300 es\nprecision mediump float; out vec4 o_colour; void main() { o_colour = vec4(1.0); }\n";
const char kPlainVertex[] = "#version 300 es\nin vec4 a_pos; void main() { gl_Position = a_pos; }\n";
// Vertex stage: an array member indexed by a value from an attribute.
const char kMemberByAttribute[] =
    "#version 300 es\nuniform B { vec4 m[3]; };\nin vec4 a_pos;\n"
    "void main() { gl_Position = m[int(a_pos.x)]; }\n";
// Fragment stage: a block array indexed by a uniform.
const char kBlockArrayByUniform[] =
    "#version 300 es\nprecision mediump float; uniform int u_k; uniform B { vec4 c; } b[2];\n"
    "out vec4 o_colour; void main() { o_colour = b[u_k].c; }\n";

TEST(UniformBlockRefusalLog, AMemberReadAtARunTimeIndexBuilds) {
  for (const auto& [vertex, fragment] : {std::pair{kMemberByAttribute, kPlainFragment},
                                        std::pair{kPlainVertex, kBlockArrayByUniform}}) {
    const vxtest::PairLinkResult r = vxtest::LinkPair(vertex, fragment);
    EXPECT_TRUE(r.Built()) << vertex << fragment << r.linkLog;
    EXPECT_EQ(r.linkLog, kBuiltLog);
  }
}

TEST(UniformBlockRefusalLog, TheVertexStageReadsTheIndexedMember) {
  const vxtest::NamedValues uniforms = {{"m", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}};
  // a_pos.x picks m[0] and m[2]: (1, 2, 3, 4) and (9, 10, 11, 12).
  const struct {
    float index;
    vxtest::Vec4 position;
  } cases[] = {{0, {1, 2, 3, 4}}, {2, {9, 10, 11, 12}}};
  for (const auto& c : cases) {
    vxtest::ForEachCodeOrigin(kMemberByAttribute, kPlainFragment, uniforms, {{"a_pos", {c.index, 0, 0, 1}}},
                              [&](const vxtest::MachineCodeRun& run) {
                                ASSERT_TRUE(run.ok) << run.Describe();
                                auto position = run.vertexExports.find(62);
                                ASSERT_NE(position, run.vertexExports.end()) << run.Describe();
                                vxtest::ExpectNearUlps(position->second.value, c.position, 0, run.Describe());
                              });
  }
}

TEST(UniformBlockRefusalLog, TheFragmentStageReadsTheIndexedBlock) {
  // u_k picks b[0].c = (1, 2, 3, 4) or b[1].c = (10, 20, 30, 40).
  const struct {
    float index;
    vxtest::Vec4 colour;
  } cases[] = {{0, {1, 2, 3, 4}}, {1, {10, 20, 30, 40}}};
  for (const auto& c : cases) {
    const vxtest::NamedValues uniforms = {
        {"u_k", {c.index}}, {"B[0].c", {1, 2, 3, 4}}, {"B[1].c", {10, 20, 30, 40}}};
    vxtest::ForEachCodeOrigin(kPlainVertex, kBlockArrayByUniform, uniforms, {{"a_pos", {0, 0, 0, 1}}},
                              [&](const vxtest::MachineCodeRun& run) {
                                ASSERT_TRUE(run.ok) << run.Describe();
                                vxtest::ExpectNearUlps(run.Colour(0), c.colour, 0, run.Describe());
                              });
  }
}

}  // namespace
