// Derivatives of an interpolated input through SCCreate and SCCompileShader on
// Zentho, down to the machine code. The target computes them with gradient
// fetches, which read no texture: a fetch of source channels (a, b) returns
// d/dx a, d/dy a, d/dx b, d/dy b in its x, y, z and w channels. So every
// destination channel of a DSX must take result channel x or z, of a DSY y or
// w, and the source channel behind it must be the one the destination
// channel reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend/target/machine_code.h"
#include "driver/client_constant_tables.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "tests/support/es100_il_streams.h"
#include "tests/support/fake_client.h"
#include "tests/support/zentho_handle_test.h"
#include "tests/support/hw_shader_text.h"
#include "tests/support/machine_code_check.h"
#include "tools/driver_defaults.h"

namespace {

constexpr uint32_t kGradientOpcode = 18;

// The fetch words of the image, in clause order.
std::vector<zcode::InstWord> FetchWords(const _SC_HWSHADER* r) {
  std::vector<zcode::InstWord> words;
  const uint64_t cf = r->uNumCfInstructions;
  for (uint64_t i = 0; i < cf; ++i) {
    const zcode::CfWord w = zcode::CfWord::Load(r->code + i * zcode::kCfWordBytes);
    if (!zcode::IsExecFamily(w.Opcode())) continue;
    const uint64_t addr = w.Get(zcode::cf::kExecAddr);
    const uint64_t count = w.Get(zcode::cf::kExecCount);
    const uint32_t serialize = w.Get(zcode::cf::kExecSerialize);
    for (uint64_t s = 0; s < count && s < 6; ++s) {
      const uint64_t at = (addr + s) * zcode::kInstWordBytes;
      if (((serialize >> (2 * s)) & 1) == 0 || at + zcode::kInstWordBytes > r->CodeLenInByte) continue;
      words.push_back(zcode::InstWord::Load(r->code + at));
    }
  }
  return words;
}

class GradientFetchCompile : public vxtest::ZenthoHandleTest {
 protected:
  void TearDown() override {
    ZenthoHandleTest::TearDown();
    EXPECT_EQ(fake_.allocations(), fake_.frees());
  }

  // A pixel shader: dclpi v0; OP r1, v0; mov oC0, r1. The float constants
  // are those of the default device's pixel stage.
  uint32_t Compile(uint32_t opcode, _SC_HWSHADER* hw) {
    il_ = {1, IL_SHADER_PIXEL << 16 | 0x200,
           0x00FF0016u, 0x000F0000u,                 // dclpi vInterp0
           opcode, 0x00040001u, 0x000F0000u,         // OP r1, vInterp0
           IL_OP_MOV, 0x00190000u, 0x00040001u,      // mov oC0, r1
           IL_OP_ENDMAIN, IL_OP_END};
    _SC_SRCSHADER src = {};
    src.ilStream = il_.data();
    src.ilSize = static_cast<uint32_t>(il_.size());
    const es100il::FreeConstants free =
        es100il::FreeConstantsOf(0, vornix_defaults::FragmentConstantCount(vornix_defaults::kProfileSelector));
    std::memcpy(src.fConstantsAvailable, free.f, sizeof free.f);
    std::memcpy(src.iConstantsAvailable, free.i, sizeof free.i);
    std::memcpy(src.bConstantsAvailable, free.b, sizeof free.b);
    return SCCompileShader(handle_, &src, hw);
  }

  std::vector<uint32_t> il_;
};

TEST_F(GradientFetchCompile, EachDerivativeTakesItsOwnResultChannels) {
  struct Case {
    const char* name;
    uint32_t opcode;
    int xFetches;  // gradient fetches whose channels are x derivatives
    int yFetches;
  };
  const Case cases[] = {
      {"dsx", IL_OP_DSX, 2, 0},
      {"dsy", IL_OP_DSY, 0, 2},
      {"fwidth", IL_OP_FWIDTH, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ps = std::make_unique<_SC_ZENTHOPSHWSHADER>();
    ClientConstantTables tables;
    tables.Attach(&ps->common);
    ASSERT_EQ(Compile(c.opcode, &ps->common), 0u);
    const std::string why = "listing:\n" + vxtest::Listing(&ps->common);
    for (const std::string& problem : vxtest::CheckHwRecord(&ps->common)) ADD_FAILURE() << problem << "\n" << why;

    int xFetches = 0, yFetches = 0;
    uint32_t written = 0;  // destination channels written, per derivative kind
    for (const zcode::InstWord& w : FetchWords(&ps->common)) {
      ASSERT_EQ(w.Get(zcode::fetch::kOpcode), kGradientOpcode) << why;
      const uint32_t selects = w.Get(zcode::fetch::kDstSelects);
      bool xs = false, ys = false;
      for (uint32_t ch = 0; ch < 4; ++ch) {
        const uint32_t sel = (selects >> (3 * ch)) & 7;
        if (sel == zcode::kSelUnwritten) continue;
        ASSERT_LT(sel, 4u) << "channel " << ch << "\n" << why;
        (sel % 2 == 0 ? xs : ys) = true;
        // Result channels x and y derive from source channel a, z and w from b.
        EXPECT_EQ(w.Get(zcode::fetch::kTexSrcSelect[sel / 2]), ch) << "channel " << ch << "\n" << why;
        written |= 1u << (ch + (sel % 2 == 0 ? 0 : 4));
      }
      EXPECT_NE(xs, ys) << "one fetch mixes both derivatives\n" << why;
      xFetches += xs ? 1 : 0;
      yFetches += ys ? 1 : 0;
    }
    EXPECT_EQ(xFetches, c.xFetches) << why;
    EXPECT_EQ(yFetches, c.yFetches) << why;
    // Each derivative asked for covers all four channels.
    EXPECT_EQ(written, (c.xFetches != 0 ? 0xFu : 0u) | (c.yFetches != 0 ? 0xF0u : 0u)) << why;
    EXPECT_EQ(ps->common.uNumTexFetches, static_cast<uint32_t>(c.xFetches + c.yFetches)) << why;
  }
}

}  // namespace
