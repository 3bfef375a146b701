// The vertex stage takes as many attributes as the target advertises (16):
// the IL linker numbers them v1 to v16, every one is fetched and every one
// gets a hardware register in the linker data.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pair_link_fixture.h"

namespace {

using pairlink::PairLink;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// n vec4 attributes a0..a(n-1): a0 is the position, the others are summed
// into one varying, so every attribute is read.
std::string VertexWithAttributes(int n) {
  std::string v;
  for (int i = 0; i < n; ++i) v += "attribute vec4 a" + std::to_string(i) + ";\n";
  v += "varying vec4 v_sum;\nvoid main() {\n  gl_Position = a0;\n  v_sum = vec4(0.0)";
  for (int i = 1; i < n; ++i) v += " + a" + std::to_string(i);
  v += ";\n}\n";
  return v;
}

const char* const kFragment =
    "precision mediump float;\n"
    "varying vec4 v_sum;\n"
    "void main() { gl_FragColor = v_sum; }\n";

using VertexAttributeLimit = PairLink;

TEST_F(VertexAttributeLimit, FifteenAndSixteenAttributesAreAllFetched) {
  for (int n : {15, 16}) {
    ASSERT_EQ(Link(VertexWithAttributes(n), kFragment), 0) << n << " attributes: " << linkLog_;
    EXPECT_EQ(linkLog_, kLinked);
    ASSERT_NE(data_, nullptr);
    ASSERT_EQ(data_->num_attributes, static_cast<uint32_t>(n));
    std::set<int32_t> registers;
    for (uint32_t i = 0; i < data_->num_attributes; ++i) {
      EXPECT_GE(data_->attributes[i].hw_register, 0) << data_->attributes[i].name;
      registers.insert(data_->attributes[i].hw_register);
    }
    EXPECT_EQ(registers.size(), static_cast<size_t>(n)) << "each attribute its own register";
    EXPECT_EQ(Count(VertexListing(), "VFETCH"), static_cast<size_t>(n)) << VertexListing();
  }
}

}  // namespace
