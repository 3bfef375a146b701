// The block a continue runs before it rejoins its loop: the translation names
// the loop's own footer (where the loop's step ends up) for every loop that
// has a continue, and nothing for a loop without one.
#include "expansion_fixture.h"

namespace trt {
namespace {

class ContinueTargetTest : public ExpansionFixture {
 protected:
  void SetUp() override {
    ExpansionFixture::SetUp();
    UseProgram(IL_OP_IFC, {EXP_IF, EXP_IF_RELATION});
    UseProgram(IL_OP_ENDIF, {EXP_ENDIF});
    UseProgram(IL_OP_LOOP, {EXP_LOOP});
    UseProgram(IL_OP_ENDLOOP, {EXP_ENDLOOP});
    UseProgram(IL_OP_CONTINUE, {EXP_CONTINUE});
  }
};

std::vector<uint32_t> Flat(const std::vector<std::vector<uint32_t>>& parts) {
  std::vector<uint32_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const std::vector<uint32_t> kIfc = {OpTok(IL_OP_IFC, IL_RELOP_LT), R(1), R(2)};
const std::vector<uint32_t> kMovR0 = {OpTok(IL_OP_MOV), R(0), R(1)};
const std::vector<uint32_t> kLoop = {OpTok(IL_OP_LOOP), Reg(IL_REGTYPE_CONST_INT, 0)};
const std::vector<uint32_t> kContinue = {OpTok(IL_OP_CONTINUE)};
const std::vector<uint32_t> kEndIf = {OpTok(IL_OP_ENDIF)};
const std::vector<uint32_t> kEndLoop = {OpTok(IL_OP_ENDLOOP)};

TEST_F(ContinueTargetTest, EachLoopWithAContinueNamesItsOwnFooter) {
  struct Case {
    const char* name;
    std::vector<std::vector<uint32_t>> stream;
    bool outer, inner;  // the loop has a continue (the outer loop comes first)
  };
  const Case cases[] = {
      {"continue in the inner loop's if, followed by a statement",
       {kLoop, kLoop, kIfc, kContinue, kEndIf, kMovR0, kEndLoop, kMovR0, kEndLoop},
       false,
       true},
      {"continue at the end of the outer loop, after the inner loop",
       {kLoop, kMovR0, kLoop, kMovR0, kEndLoop, kIfc, kMovR0, kContinue, kEndIf, kEndLoop},
       true,
       false},
      {"continues in both loops", {kLoop, kLoop, kIfc, kContinue, kEndIf, kEndLoop, kContinue, kEndLoop}, true, true},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(RunPrograms(IL_SHADER_VERTEX, Flat(k.stream)), kCaseDone) << k.name;
    auto loops = Find<LoopHeader>(&Block::IsLoopHeader);
    ASSERT_EQ(loops.size(), 2u) << k.name;
    ASSERT_EQ(loops[1]->enclosingLoop, loops[0]) << k.name;
    const bool has[2] = {k.outer, k.inner};
    for (int l = 0; l < 2; ++l) {
      const Block* want = has[l] ? static_cast<Block*>(loops[static_cast<size_t>(l)]->loopFooter) : nullptr;
      EXPECT_EQ(loops[static_cast<size_t>(l)]->continueTarget, want) << k.name << ", loop " << l;
    }
  }
}

}  // namespace
}  // namespace trt
