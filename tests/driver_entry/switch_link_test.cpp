// ES 3.00 switch statements through the client entry table: a switch with a
// case falling through into the default block and on into the next case
// links in either stage, each case tested once in the machine code. (What
// the case blocks compute is checked on the translated graph in the IL
// translation's own tests.)
#include <gtest/gtest.h>

#include <string>

#include "pair_link_fixture.h"

namespace {

using pairlink::PairLink;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

const char* const kFallThrough =
    "  float x = 0.0;\n"
    "  switch (u_k) {\n"
    "    case 1: x = 1.0; break;\n"
    "    case 2: x = 2.0;\n"
    "    default: x += 10.0;\n"
    "    case 3: x += 100.0; break;\n"
    "  }\n";

using SwitchLink = PairLink;

TEST_F(SwitchLink, FallThroughSwitchInTheVertexStage) {
  const std::string vertex = std::string(
                                 "#version 300 es\n"
                                 "in vec4 a_pos;\n"
                                 "uniform int u_k;\n"
                                 "out float v_x;\n"
                                 "void main() {\n") +
                             kFallThrough + "  v_x = x;\n  gl_Position = a_pos;\n}\n";
  const std::string fragment =
      "#version 300 es\n"
      "precision mediump float;\n"
      "in float v_x;\n"
      "out vec4 o_c;\n"
      "void main() { o_c = vec4(v_x); }\n";
  ASSERT_EQ(Link(vertex, fragment), 0) << linkLog_;
  EXPECT_EQ(linkLog_, kLinked);
  EXPECT_EQ(Count(VertexListing(), "SETNEv"), 3u) << VertexListing();
}

TEST_F(SwitchLink, FallThroughSwitchInTheFragmentStage) {
  const std::string vertex =
      "#version 300 es\n"
      "in vec4 a_pos;\n"
      "void main() { gl_Position = a_pos; }\n";
  const std::string fragment = std::string(
                                   "#version 300 es\n"
                                   "precision mediump float;\n"
                                   "uniform int u_k;\n"
                                   "out vec4 o_c;\n"
                                   "void main() {\n") +
                               kFallThrough + "  o_c = vec4(x);\n}\n";
  ASSERT_EQ(Link(vertex, fragment), 0) << linkLog_;
  EXPECT_EQ(linkLog_, kLinked);
  EXPECT_EQ(Count(FragmentListing(), "SETNEv"), 3u) << FragmentListing();
}

TEST_F(SwitchLink, BreakFromInsideAnIfAndSwitchesInLoops) {
  // A break that leaves the switch from inside an if is lowered within its
  // case's arm; a switch inside a loop breaks out of the switch only, and a
  // continue in a case leaves the other cases in place.
  const char* const vertex =
      "#version 300 es\n"
      "in vec4 a_pos;\n"
      "uniform int u_k;\n"
      "out float v_x;\n"
      "void main() {\n"
      "  float x = 0.0;\n"
      "  switch (u_k) {\n"
      "    case 1: if (a_pos.x > 0.0) break; x = 1.0; break;\n"
      "    case 2: x = 2.0; break;\n"
      "  }\n"
      "  for (int i = 0; i < 2; i++) { switch (u_k) { case 0: x += 1.0; break; default: x += 2.0; } }\n"
      "  for (int i = 0; i < 3; i++) {\n"
      "    switch (u_k) { case 0: continue; case 1: x += 1.0; break; default: x += 2.0; }\n"
      "    x += 10.0;\n"
      "  }\n"
      "  v_x = x;\n"
      "  gl_Position = a_pos;\n"
      "}\n";
  const char* const fragment =
      "#version 300 es\n"
      "precision mediump float;\n"
      "in float v_x;\n"
      "out vec4 o_c;\n"
      "void main() { o_c = vec4(v_x); }\n";
  ASSERT_EQ(Link(vertex, fragment), 0) << linkLog_;
  EXPECT_EQ(linkLog_, kLinked);
}

}  // namespace
