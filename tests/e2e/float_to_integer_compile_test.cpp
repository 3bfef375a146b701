// The IL's float-to-integer conversion on a target that keeps integers in
// floats: a truncation toward zero that stays in float form, one TRUNCv word,
// in both stages. It used to have no row in the target's op table and ended
// the compile with 13.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sc_interface.h"
#include "tests/support/fake_client.h"
#include "tests/support/hw_shader_text.h"
#include "tests/support/machine_code_check.h"

namespace {

struct Case {
  const char* name;
  bool pixel;
  std::vector<uint32_t> il;
  const char* word;  // the listing line of the conversion
};

TEST(FloatToInteger, IsOneTruncationWordInEitherStage) {
  const Case cases[] = {
      // ftoi r1, v1; mov oPos, v0; mov oInterp0, r1: the second attribute
      // is fetched into R0, the position into R1.
      {"vertex",
       false,
       {0x00000001, 0x00000200, 0x0000001a, 0x00050000, 0x0001001a, 0x00050001, 0x00ff0016, 0x000f0000,
        0x000000a8, 0x00040001, 0x00050001, 0x00000047, 0x000e0000, 0x00050000, 0x00000047, 0x000f0000,
        0x00040001, 0x0000002b, 0x00000028},
       "ALU: TRUNCv export0.xyzw = R0"},
      // ftoi r0, vInterp0; mov oC0, r0: the interpolated input sits in R0.
      {"pixel",
       true,
       {0x00000001, 0x00010200, 0x00ff0016, 0x000f0000, 0x000000a8, 0x00040000, 0x000f0000, 0x00000047,
        0x00190000, 0x00040000, 0x0000002b, 0x00000028},
       "ALU: TRUNCv export0.xyzw = R0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::FakeClient fake;
    {
      _SC_SC2CLIENT_INTERFACE client = vxtest::ClientOf(fake, SC_TARGET_ZENTHO);
      _SC_CLIENT2SC_CAPS caps = {};
      CompilerExternal* handle = SCCreate(&client, &caps);
      ASSERT_NE(handle, nullptr);
      auto vs = std::make_unique<_SC_ZENTHOVSHWSHADER>();
      auto ps = std::make_unique<_SC_ZENTHOPSHWSHADER>();
      _SC_HWSHADER* hw = c.pixel ? &ps->common : &vs->common;
      _SC_SRCSHADER src = {};
      src.ilStream = c.il.data();
      src.ilSize = static_cast<uint32_t>(c.il.size());
      EXPECT_EQ(SCCompileShader(handle, &src, hw), 0u);
      const std::string listing = vxtest::Listing(hw);
      EXPECT_NE(listing.find(c.word), std::string::npos) << listing;
      EXPECT_EQ(vxtest::CheckHwRecord(hw), std::vector<std::string>()) << listing;
      EXPECT_EQ(SCDestroy(handle), 0u);
    }
    EXPECT_EQ(fake.allocations(), fake.frees());
  }
}

}  // namespace
