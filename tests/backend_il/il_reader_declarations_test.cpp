// Declarations that the Zentho translation table translates to nothing but
// that the IL linker writes into every stream that uses them: the reader
// must still find where they end.
#include <gtest/gtest.h>

#include "tests/backend_il/iterator_harness.h"

namespace {

using namespace iltest;
using Tokens = std::vector<uint32_t>;

Tokens Stream(const Tokens& body) {
  Tokens s = {kLangGL, Version(IL_SHADER_VERTEX)};
  s.insert(s.end(), body.begin(), body.end());
  return s;
}

constexpr uint32_t Cb(uint32_t n) { return Reg(IL_REGTYPE_BUFF, n); }

TEST(ILReaderDeclarations, UniformBlockDeclarationIsOneOperandWithItsSize) {
  // dcl_cb cb0[2], dcl_cb cb1[1], then an add reading cb0[1]: each
  // declaration is delivered as its three tokens and reading goes on after
  // them, on the Zentho table.
  const Tokens add = {Op(IL_OP_ADD), R(0), R(1), Cb(0) | kImm, 1};
  Tokens body = {Op(IL_OP_DCLCB), Cb(0) | kImm, 2, Op(IL_OP_DCLCB), Cb(1) | kImm, 1};
  body.insert(body.end(), add.begin(), add.end());
  body.push_back(Op(IL_OP_END));
  Harness h;
  std::vector<Statement> out;
  ASSERT_EQ(h.Run(Stream(body), &out), 0);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].tokens, (Tokens{Op(IL_OP_DCLCB), Cb(0) | kImm, 2}));
  EXPECT_EQ(out[1].tokens, (Tokens{Op(IL_OP_DCLCB), Cb(1) | kImm, 1}));
  EXPECT_EQ(out[2].tokens, add);
}

TEST(ILReaderDeclarations, CutOffUniformBlockDeclarationIsBroken) {
  Harness h;
  std::vector<Statement> out;
  EXPECT_EQ(h.Run(Stream({Op(IL_OP_DCLCB), Cb(0) | kImm}), &out), 1);
}

}  // namespace
