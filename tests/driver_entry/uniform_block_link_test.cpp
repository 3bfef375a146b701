// Uniform blocks of ES 3.00 programs through the client entry table: the
// IL linker declares each block as a constant buffer (dcl_cb) and the back
// end reads a member at row r of its block from float constant r.
#include <gtest/gtest.h>

#include <string>

#include "pair_link_fixture.h"

namespace {

using pairlink::PairLink;

const char* const kPlainFragment =
    "#version 300 es\n"
    "precision mediump float;\n"
    "out vec4 o_colour;\n"
    "void main() { o_colour = vec4(1.0); }\n";

const char* const kPlainVertex =
    "#version 300 es\n"
    "in vec4 a_pos;\n"
    "void main() { gl_Position = a_pos; }\n";

struct BlockCase {
  const char* name;
  const char* vertex;
  const char* fragment;
  bool vertexStage;     // whose code reads the block
  const char* reads;    // the constant register the code must read
  const char* notRead;  // a block row the code must not read
};

const BlockCase kCases[] = {
    {"FirstMemberInTheVertexStage",
     "#version 300 es\n"
     "uniform Colours { vec4 tint; } colours;\n"
     "in vec4 a_pos;\n"
     "void main() { gl_Position = a_pos + colours.tint; }\n",
     kPlainFragment, true, "C0", "C1"},
    {"SecondMemberInTheVertexStage",
     "#version 300 es\n"
     "uniform Colours { vec4 tint; vec4 shift; } colours;\n"
     "in vec4 a_pos;\n"
     "void main() { gl_Position = a_pos * colours.shift; }\n",
     kPlainFragment, true, "C1", "C0"},
    {"MemberInTheFragmentStage", kPlainVertex,
     "#version 300 es\n"
     "precision mediump float;\n"
     "uniform Paint { vec4 colour; } paint;\n"
     "out vec4 o_colour;\n"
     "void main() { o_colour = paint.colour; }\n",
     false, "C0", "C1"},
};

class UniformBlockLink : public PairLink, public ::testing::WithParamInterface<BlockCase> {
 protected:
  void TearDown() override { PairLink::TearDown(); }
};

TEST_P(UniformBlockLink, LinksAndReadsTheMembersRow) {
  const BlockCase& c = GetParam();
  ASSERT_EQ(Link(c.vertex, c.fragment), 0) << linkLog_;
  EXPECT_EQ(linkLog_, kLinked);
  ASSERT_NE(data_, nullptr);
  ASSERT_EQ(data_->num_uniform_buffers, 1u);
  const std::string code = c.vertexStage ? VertexListing() : FragmentListing();
  EXPECT_NE(code.find(std::string(c.reads) + "\n"), std::string::npos) << code;
  EXPECT_EQ(code.find(c.notRead), std::string::npos) << code;
}

INSTANTIATE_TEST_SUITE_P(Blocks, UniformBlockLink, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BlockCase>& i) { return std::string(i.param.name); });

}  // namespace
