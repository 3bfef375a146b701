// An IL stream that reads an indexed temporary array at a register index plus
// an immediate offset (x0[r1.x + n], the form IL clients write) compiles on
// the Zentho target, and its machine code reads the element index + n: the
// offset is added in float form, as the target holds integers, and the
// element is selected among the array's registers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "driver/client_constant_tables.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "tests/support/fake_client.h"
#include "tests/support/zentho_handle_test.h"
#include "tests/support/first_light_streams.h"
#include "tests/support/zentho_machine.h"

namespace {

using firstlight::Op;
using firstlight::Reg;

// These bits of an operand token announce the tokens after it. In Stream, kModifier is followed by
// a mask or swizzle token, kRelRegister by the index register with its own tokens, and kImmediate
// by a plain number, in that order. A missing or surplus token would shift the rest of the stream.
constexpr uint32_t kModifier = 1u << 23;
constexpr uint32_t kRelRegister = 2u << 24;
constexpr uint32_t kImmediate = 1u << 27;
// kWriteAll holds two bits per channel, each pair being 1. kAll holds four bits per channel, so
// 0x3210 keeps x, y, z, w in place, while kXXXX reads x into all four.
constexpr uint32_t kWriteAll = 0x55, kAll = 0x3210, kXXXX = 0x0000;

// Pixel stage: x0[k] = c<k> for k = 0..3; r1 = c4; oC0 = x0[r1.x + offset].
std::vector<uint32_t> Stream(uint32_t offset) {
  // One destination token serves the four array writes. Its modifier comes before its immediate
  // index, so x0[2] is spelled x0, kWriteAll, 2.
  const uint32_t x0 = Reg(IL_REGTYPE_ITEMP, 0, kModifier | kImmediate);
  // The array is declared with an immediate size of 4, so index plus offset must stay within 0 to
  // 3.
  std::vector<uint32_t> s = {1, IL_SHADER_PIXEL << 16 | 0x200, Op(IL_OP_INDEXED_TEMP_ARRAY),
                             Reg(IL_REGTYPE_ITEMP, 0, kImmediate), 4};
  for (uint32_t k = 0; k < 4; ++k) {
    s.insert(s.end(), {Op(IL_OP_MOV), x0, kWriteAll, k, Reg(IL_REGTYPE_CONST_FLOAT, k, kModifier), kAll});
  }
  s.insert(s.end(), {Op(IL_OP_MOV), Reg(IL_REGTYPE_TEMP, 1, kModifier), kWriteAll,
                     Reg(IL_REGTYPE_CONST_FLOAT, 4, kModifier), kAll});
  // The relative source takes five tokens: x0 and its swizzle, r1 and its swizzle, then the
  // offset.
  s.insert(s.end(), {Op(IL_OP_MOV), Reg(IL_REGTYPE_TEMP, 0, kModifier), kWriteAll,
                     Reg(IL_REGTYPE_ITEMP, 0, kModifier | kRelRegister | kImmediate), kAll,
                     Reg(IL_REGTYPE_TEMP, 1, kModifier), kXXXX, offset});
  s.insert(s.end(), {Op(IL_OP_MOV), Reg(IL_REGTYPE_PCOLOR, 0), Reg(IL_REGTYPE_TEMP, 0),
                     Op(IL_OP_ENDMAIN), Op(IL_OP_END)});
  return s;
}

// Adds nothing to the base fixture, which supplies handle_; the name gives the test its own suite.
class IndexedTempRegisterOffset : public vxtest::ZenthoHandleTest {
 protected:

};

TEST_F(IndexedTempRegisterOffset, TheMachineCodeReadsTheElementAtIndexPlusOffset) {
  // Element k holds (k, 10 k, 100 k, -k) + 0.5.
  auto element = [](uint32_t k) {
    const float f = static_cast<float>(k);
    // The values are exact floats and differ between elements in every channel, so a wrong element
    // shows: element 2 is 2.5, 20.5, 200.5, -1.5 and element 3 is 3.5, 30.5, 300.5, -2.5.
    return vxtest::MachineVec4{f + 0.5f, 10.0f * f + 0.5f, 100.0f * f + 0.5f, -f + 0.5f};
  };
  // The expected element is index + offset. In {1, 2.0f, 3} a lost offset would read element 2 and
  // a lost index element 1.
  const struct {
    uint32_t offset;
    float index;
    uint32_t element;
  } cases[] = {{1, 0.0f, 1}, {1, 2.0f, 3}, {2, 1.0f, 3}, {3, 0.0f, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE("x0[r1.x + " + std::to_string(c.offset) + "] with r1.x = " + std::to_string(c.index));
    const std::vector<uint32_t> il = Stream(c.offset);
    auto record = std::make_unique<_SC_ZENTHOPSHWSHADER>();
    ClientConstantTables tables;
    tables.Attach(&record->common);
    _SC_SRCSHADER src = {};
    src.ilStream = il.data();
    src.ilSize = static_cast<uint32_t>(il.size());
    ASSERT_EQ(SCCompileShader(handle_, &src, &record->common), 0u)
        << "result " << handle_->compiler->resultCode << " " << handle_->compiler->resultDetail;

    vxtest::ZenthoMachine m;
    const _SC_HWSHADER& h = record->common;
    // The code may read constants that the compiler put in the record, so these are loaded as
    // well. The second bound keeps a count above the table's capacity from reading past its end.
    for (uint32_t i = 0; i < h.numDefFConstants && i < h.maxDefFConstants; ++i) {
      for (uint32_t ch = 0; ch < 4; ++ch) m.SetConstantBits(h.DefFConstants[i].reg, ch, h.DefFConstants[i].value[ch]);
    }
    for (uint32_t i = 0; i < h.numIntrlFConstants && i < h.maxIntrlFConstants; ++i) {
      const _SC_INTERNAL_CONSTANT& k = h.IntrlFConstants[i];
      if (k.type == 1) m.SetConstantBits(k.reg, k.component & 3u, k.value);
    }
    for (uint32_t i = 0; i < record->numAbsConstants && i < SC_ABS_CONSTANTS; ++i) {
      const _SC_INTERNAL_CONSTANT& k = record->AbsConstants[i];
      if (k.type == 1) m.SetAbsoluteConstantBits(k.reg, k.component & 3u, k.value);
    }
    // c0 to c4 are set after the record's constants, so the test's values win if a register
    // appears in both.
    for (uint32_t k = 0; k < 4; ++k) {
      for (uint32_t ch = 0; ch < 4; ++ch) m.SetConstant(k, ch, element(k)[ch]);
    }
    for (uint32_t ch = 0; ch < 4; ++ch) m.SetConstant(4, ch, c.index);
    std::string error;
    ASSERT_TRUE(m.Run(h.code, h.CodeLenInByte, h.uNumCfInstructions, error)) << error;
    // Asserted first because at(0) throws when there is no export 0.
    ASSERT_EQ(m.Exports().count(0), 1u);
    const vxtest::MachineExport& colour = m.Exports().at(0);
    EXPECT_EQ(colour.lanes, 0xFu);
    for (uint32_t ch = 0; ch < 4; ++ch) EXPECT_EQ(colour.value[ch], element(c.element)[ch]) << "channel " << ch;
  }
}

}  // namespace
