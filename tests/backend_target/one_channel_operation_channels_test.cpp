// An IL statement of an operation that computes one value from one source
// channel (sqrt here) and writes several channels means one value per
// channel: channel c gets the operation of the source channel c's selector
// names. The machine code computes each channel on its own; when the
// destination is also the source, no channel may be read after it was
// overwritten by another channel's result.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "driver/client_constant_tables.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "tests/support/fake_client.h"
#include "tests/support/first_light_streams.h"
#include "tests/support/zentho_handle_test.h"
#include "tests/support/zentho_machine.h"

namespace {

using firstlight::Op;
using firstlight::Reg;

constexpr uint32_t kModifier = 1u << 23;
constexpr uint32_t kWriteAll = 0x55, kAll = 0x3210;

// Write modes (2 bits a channel: 0 kept, 1 written, 2 zero, 3 one) and
// selects (4 bits a channel) from text such as "xy01" and "xxzz".
uint32_t Mask(const char* m) {
  uint32_t v = 0;
  for (uint32_t c = 0; c < 4; ++c) {
    const uint32_t mode = m[c] == '_' ? 0 : m[c] == '0' ? 2 : m[c] == '1' ? 3 : 1;
    v |= mode << (2 * c);
  }
  return v;
}
uint32_t Swizzle(const char* s) {
  uint32_t v = 0;
  for (uint32_t c = 0; c < 4; ++c) v |= static_cast<uint32_t>(s[c] == 'w' ? 3 : s[c] - 'x') << (4 * c);
  return v;
}

// Pixel stage: r0 = c0; r<dst> = sqrt(r<src>.swizzle) through the mask;
// oC0 = r<dst>.
std::vector<uint32_t> Stream(uint32_t dst, uint32_t src, const char* mask, const char* swizzle) {
  std::vector<uint32_t> s = {1, IL_SHADER_PIXEL << 16 | 0x200};
  s.insert(s.end(), {Op(IL_OP_MOV), Reg(IL_REGTYPE_TEMP, 0, kModifier), kWriteAll,
                     Reg(IL_REGTYPE_CONST_FLOAT, 0, kModifier), kAll});
  if (dst != 0) {
    s.insert(s.end(), {Op(IL_OP_MOV), Reg(IL_REGTYPE_TEMP, dst, kModifier), kWriteAll,
                       Reg(IL_REGTYPE_CONST_FLOAT, 1, kModifier), kAll});
  }
  s.insert(s.end(), {Op(IL_OP_SQRT), Reg(IL_REGTYPE_TEMP, dst, kModifier), Mask(mask),
                     Reg(IL_REGTYPE_TEMP, src, kModifier), Swizzle(swizzle)});
  s.insert(s.end(), {Op(IL_OP_MOV), Reg(IL_REGTYPE_PCOLOR, 0), Reg(IL_REGTYPE_TEMP, dst), Op(IL_OP_ENDMAIN),
                     Op(IL_OP_END)});
  return s;
}

class OneChannelOperationChannels : public vxtest::ZenthoHandleTest {};

TEST_F(OneChannelOperationChannels, EachWrittenChannelTakesTheChannelItsSelectorNames) {
  // c0 = (4, 16, 64, 256): square roots 2, 4, 8, 16. c1 = (-1, -2, -3, -4)
  // is the destination's value before, where it is not the source.
  const struct {
    const char* what;
    uint32_t dst, src;
    const char* mask;
    const char* swizzle;
    vxtest::MachineVec4 colour;
  } cases[] = {
      {"two channels of their own", 1, 0, "xy__", "xyyy", {2, 4, -3, -4}},
      {"three channels in another order", 1, 0, "xyz_", "zxyy", {8, 2, 4, -4}},
      {"zero and one beside them", 1, 0, "xy01", "wzzz", {16, 8, 0, 1}},
      {"in place, each channel its own", 0, 0, "xyzw", "xyzw", {2, 4, 8, 16}},
      {"in place, y reading the x the statement overwrites", 0, 0, "xy__", "xxzz", {2, 2, 64, 256}},
      {"in place, x reading the y the statement overwrites", 0, 0, "xy__", "yyzz", {4, 4, 64, 256}},
      {"in place, z and w reading x", 0, 0, "x_zw", "yyxx", {4, 16, 2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": sqrt r" + std::to_string(c.dst) + "." + c.mask + ", r" +
                 std::to_string(c.src) + "." + c.swizzle);
    const std::vector<uint32_t> il = Stream(c.dst, c.src, c.mask, c.swizzle);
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
    for (uint32_t i = 0; i < h.numIntrlFConstants && i < h.maxIntrlFConstants; ++i) {
      const _SC_INTERNAL_CONSTANT& k = h.IntrlFConstants[i];
      if (k.type == 1) m.SetConstantBits(k.reg, k.component & 3u, k.value);
    }
    for (uint32_t i = 0; i < record->numAbsConstants && i < SC_ABS_CONSTANTS; ++i) {
      const _SC_INTERNAL_CONSTANT& k = record->AbsConstants[i];
      if (k.type == 1) m.SetAbsoluteConstantBits(k.reg, k.component & 3u, k.value);
    }
    const vxtest::MachineVec4 c0 = {4, 16, 64, 256}, c1 = {-1, -2, -3, -4};
    for (uint32_t ch = 0; ch < 4; ++ch) {
      m.SetConstant(0, ch, c0[ch]);
      m.SetConstant(1, ch, c1[ch]);
    }
    std::string error;
    ASSERT_TRUE(m.Run(h.code, h.CodeLenInByte, h.uNumCfInstructions, error)) << error;
    ASSERT_EQ(m.Exports().count(0), 1u);
    const vxtest::MachineExport& colour = m.Exports().at(0);
    for (uint32_t ch = 0; ch < 4; ++ch) EXPECT_EQ(colour.value[ch], c.colour[ch]) << "channel " << ch;
  }
}

}  // namespace
