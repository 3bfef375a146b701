// A stream's last instruction is END. The example streams compile as they
// are; each with its final END cut off is refused as broken (internal result
// 1), whether calls are inlined (reading would stop at ENDMAIN) or not.
#include <gtest/gtest.h>

#include <vector>

#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "tests/backend_il/iterator_harness.h"
#include "tests/support/es100_il_streams.h"
#include "tests/support/first_light_streams.h"
#include "tests/support/il_stream_compile.h"

namespace {

uint32_t CompileStream(const std::vector<uint32_t>& il) {
  const bool pixel = il.size() > 1 && (il[1] >> 16) == IL_SHADER_PIXEL;
  return vxtest::CompileILStream(pixel ? IL_SHADER_PIXEL : IL_SHADER_VERTEX, il, DefaultCompilePasses());
}

TEST(ILStreamEnd, ExampleStreamsWithoutTheirEndAreRefused) {
  const std::vector<uint32_t>* streams[] = {&firstlight::VertexStream(), &firstlight::PixelStream(),
                                            &es100il::VertexStream(), &es100il::PixelStream()};
  int index = 0;
  for (const std::vector<uint32_t>* s : streams) {
    ASSERT_EQ(s->back(), static_cast<uint32_t>(IL_OP_END)) << index;
    EXPECT_EQ(CompileStream(*s), 0u) << "stream " << index;
    std::vector<uint32_t> cut(s->begin(), s->end() - 1);
    EXPECT_EQ(CompileStream(cut), sc_result_codes[kResultInternal]) << "stream " << index << " without END";
    ++index;
  }
}

TEST(ILStreamEnd, ReaderRefusesAStreamEndingAtEndmain) {
  using namespace iltest;
  const std::vector<uint32_t> cut = {kLangGL, Version(IL_SHADER_VERTEX), Op(IL_OP_MOV), R(0), R(1),
                                     Op(IL_OP_ENDMAIN)};
  for (bool inlining : {true, false}) {
    Harness h;
    h.SetInlineCalls(inlining);
    std::vector<Statement> out;
    EXPECT_EQ(h.Run(cut, &out), 1) << "inlining " << inlining;
    std::vector<uint32_t> whole = cut;
    whole.push_back(Op(IL_OP_END));
    EXPECT_EQ(h.Run(whole, &out), 0) << "inlining " << inlining;
  }
  // A merged pair's second stream as well.
  Harness h;
  std::vector<Statement> out;
  std::vector<uint32_t> first = cut;
  first.push_back(Op(IL_OP_END));
  EXPECT_EQ(h.Run(first, &out, &cut), 1);
}

}  // namespace
