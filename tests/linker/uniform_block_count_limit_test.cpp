// How many uniform blocks a program may have: twelve per stage, so that
// twelve in each stage (24 in all) link, and a thirteenth in either stage
// fails with its message, in the stage order the keys come in.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "linker_builder.h"

namespace {

using linkertest::Builder;
using linkertest::Info;
using linkertest::OwnedMap;
using linkertest::Shape;

using MemberMap = std::map<std::string, std::vector<Symbol*>>;

class UniformBlockCountLimit : public ::testing::Test {
 protected:
  void Block(OwnedMap& stage, const std::string& name) {
    SymbolType t = Shape(SD_UNIFORM_BUFFER, EbpHigh, 1);
    t.structRegisterCount = 1;
    Symbol* s = new Symbol(b.Sym(name, t, SF_UNIFORM, 0));
    s->SetTypeName(name);
    s->SetUniformInfo({});
    stage.map[name] = s;
  }
  bool List() { return linker.CreateUniformBufferList(vertex.map, fragment.map, vertexMembers, fragmentMembers); }

  Builder b;
  OwnedMap vertex;
  OwnedMap fragment;
  MemberMap vertexMembers;
  MemberMap fragmentMembers;
  TKyvLinkerHalti linker;
};

TEST_F(UniformBlockCountLimit, TwelveBlocksInEachStageLink) {
  // v0..v11 in the vertex stage, f0..f11 in the fragment stage.
  for (int k = 0; k < 12; ++k) {
    Block(vertex, "v" + std::to_string(k));
    Block(fragment, "f" + std::to_string(k));
  }
  EXPECT_TRUE(List()) << Info(linker);
  EXPECT_EQ(Info(linker), "");
  EXPECT_EQ(linker.uniformBufferList.size(), 24u);
}

TEST_F(UniformBlockCountLimit, AThirteenthVertexBlockBesideTwelveFragmentBlocksFails) {
  for (int k = 0; k < 12; ++k) Block(fragment, "f" + std::to_string(k));
  for (int k = 0; k < 13; ++k) Block(vertex, "v" + std::to_string(k));
  EXPECT_FALSE(List());
  EXPECT_EQ(Info(linker), "Error: Exceeded the limit of Uniform Blocks defined in the shader");
}

}  // namespace
