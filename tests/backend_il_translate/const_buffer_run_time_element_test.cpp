// A constant-buffer operand read at a register-relative element, cb n[r.c + e],
// on a target that reads its buffers as float constants: one indexed-constant
// projection of constant e through the address register, as an a0-relative
// constant is read, with the index register's selected channel loaded; forms
// the reader does not lay out are refused.
#include "backend/il/il_inst_fields.h"
#include "tests/backend_il_translate/translate_fixture.h"

namespace trt {
namespace {

class ConstBufferRunTimeElementTest : public TranslateTest {
 protected:
  int Prepare(const std::vector<uint32_t>& srcTokens, uint32_t* token) {
    std::vector<uint32_t> stmt = {OpTok(IL_OP_MOV), R(0)};
    stmt.insert(stmt.end(), srcTokens.begin(), srcTokens.end());
    return Run(1, stmt, [&](ILInstIterator& it) {
      cfg->ExpandSrcModifiers(&list, Opcode(it), Src(it, 0), nullptr, nullptr);
      *token = Src(it, 0)->token;
    });
  }
};

TEST_F(ConstBufferRunTimeElementTest, ElementBecomesAnIndexedConstant) {
  struct Case {
    const char* name;
    std::vector<uint32_t> src;
    uint32_t indexSwizzle;  // how the projection reads r1
    int32_t element;        // the constant the projection counts from
  };
  const std::vector<Case> cases = {
      // cb0[r1.y + 7]: the index register's modifier selects y.
      {"cb0[r1.y + 7]", {Reg(IL_REGTYPE_BUFF, 0) | kRel2 | kImm, R(1) | kMod, Sel(1, 1, 1, 1), 7}, kYYYY, 7},
      // Without an element word the element is 0; without a modifier the
      // index is read in x.
      {"cb2[r1]", {Reg(IL_REGTYPE_BUFF, 2) | kRel2, R(1), 0}, kXXXX, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t token = 0;
    ASSERT_EQ(Prepare(k.src, &token), kCaseDone);
    ExpectInsts(Insts(list),
                {{OpTables::IrProjection, Rg(OpTables::kRegCBI, 1, kAll),
                  {Rg(OpTables::kRegR, 1, k.indexSwizzle), Rg(OpTables::kRegC, k.element)}}},
                k.name);
    ASSERT_EQ(Insts(list).size(), 1u);
    IRInst* p = Insts(list)[0];
    EXPECT_EQ(p->operands[0].reg->GetRelAddrOffset(), k.element) << "the set's base";
    EXPECT_EQ(ProjectionConstOffset(p), k.element);
    EXPECT_EQ(ProjectionHighestIndex(p), 271);
    EXPECT_EQ(ProjectionRounding(p), 0u) << "the address register rounds down";
    EXPECT_TRUE(IsIndexLoad(p));
    EXPECT_EQ(token & ~kMod, Reg(68, 1)) << "the source names the CBI set, its addressing bits cleared";
  }
}

TEST_F(ConstBufferRunTimeElementTest, FormsWithoutALayoutAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint32_t> src;
    int code;
  };
  const std::vector<Case> cases = {
      // The index register with an immediate of its own.
      {"index with an immediate", {Reg(IL_REGTYPE_BUFF, 0) | kRel2 | kImm, R(1) | kImm, 0, 3},
       kResultUnsupportedOperand},
      // An element word too large for a constant register number.
      {"element above 65535", {Reg(IL_REGTYPE_BUFF, 0) | kRel2 | kImm, R(1), 0, 0x10000}, kResultUnsupportedOperand},
      // Only float constants are read relative to a0.
      {"relative to a0", {Reg(IL_REGTYPE_BUFF, 0) | kRel1, A0(0)}, kResultSourceModifier},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    uint32_t token = 0;
    EXPECT_EQ(Prepare(k.src, &token), k.code);
  }
}

}  // namespace
}  // namespace trt
