// A compile that refuses an IL operation (internal result 18) keeps that operation's
// name for the caller's log, through the IL-level interface.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend/il/il_reader_services.h"
#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "driver/client_constant_tables.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "tests/support/fake_client.h"
#include "tests/support/zentho_handle_test.h"
#include "tests/support/first_light_streams.h"

namespace {

using firstlight::Op;
using firstlight::Reg;

std::vector<uint32_t> VertexWith(const std::vector<uint32_t>& body) {
  std::vector<uint32_t> s = {1, IL_SHADER_VERTEX << 16 | 0x200};
  s.insert(s.end(), body.begin(), body.end());
  s.insert(s.end(), {Op(IL_OP_ENDMAIN), Op(IL_OP_END)});
  return s;
}

class RefusedOperationName : public vxtest::ZenthoHandleTest {
 protected:
  uint32_t Compile(const std::vector<uint32_t>& il) { return CompileVertexStream(il); }
};

TEST_F(RefusedOperationName, NamesTheOperationOfARefusal) {
  const uint32_t r0 = Reg(IL_REGTYPE_TEMP, 0), r1 = Reg(IL_REGTYPE_TEMP, 1), r2 = Reg(IL_REGTYPE_TEMP, 2);
  struct Case {
    std::vector<uint32_t> body;
    uint32_t opcode;
    const char* name;
  } cases[] = {
      // Integer arithmetic: no translation on this target.
      {{Op(IL_OP_I_ADD), r0, r1, r2}, IL_OP_I_ADD, "I_ADD"},
      {{Op(IL_OP_MOV), r0, r1, Op(IL_OP_U_MOD), r0, r1, r2}, IL_OP_U_MOD, "U_MOD"},
      // The resource-style sample of later ILs.
      {{Op(IL_OP_SAMPLE), r0, r1}, IL_OP_SAMPLE, "SAMPLE"},
      // A conversion between types the conversion table has no row for.
      {{Op(IL_OP_CVT, 0x66), r0, r1}, IL_OP_CVT, "CVT"},
      // An opcode beyond the IL: a number, no name.
      {{0xFFFF, r0}, 0xFFFF, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compile(VertexWith(c.body)), sc_result_codes[kResultUnsupportedILOpcode]) << c.opcode;
    EXPECT_EQ(handle_->compiler->resultCode, kResultUnsupportedILOpcode);
    EXPECT_EQ(ILRefusedOpcode(handle_->compiler), c.opcode);
    const char* name = ILRefusedOperationName(handle_->compiler);
    if (c.name == nullptr) {
      EXPECT_EQ(name, nullptr);
    } else {
      ASSERT_NE(name, nullptr) << c.opcode;
      EXPECT_STREQ(name, c.name);
    }
  }
}

TEST_F(RefusedOperationName, NoNameAfterSuccessOrAnotherFailure) {
  ASSERT_EQ(Compile(firstlight::VertexStream()), 0u);
  EXPECT_EQ(ILRefusedOperationName(handle_->compiler), nullptr);
  EXPECT_EQ(ILRefusedOpcode(handle_->compiler), 0xFFFFFFFFu);
  // A refusal, then a stream that breaks off inside an operand (result 1).
  EXPECT_EQ(Compile(VertexWith({Op(IL_OP_I_ADD), Reg(IL_REGTYPE_TEMP, 0)})),
            sc_result_codes[kResultUnsupportedILOpcode]);
  std::vector<uint32_t> cut = {1, IL_SHADER_VERTEX << 16 | 0x200, Op(IL_OP_ADD), Reg(IL_REGTYPE_TEMP, 0)};
  EXPECT_EQ(Compile(cut), sc_result_codes[kResultInternal]);
  EXPECT_EQ(ILRefusedOperationName(handle_->compiler), nullptr);
}

}  // namespace
