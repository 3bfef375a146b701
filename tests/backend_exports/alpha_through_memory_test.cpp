// The map of resources feeding the colour's alpha when the alpha passes
// through persistent memory: a stored fetch is followed into the load that
// reads it back, and memory that no store of the shader wrote (what an
// earlier run left) is fed by no resource and is no reason to refuse the
// shader.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "backend/ir/compiler_external.h"
#include "driver/client_constant_tables.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "tests/support/fake_client.h"

namespace {

// Pixel-stream tokens.
constexpr uint32_t kDclSampler1 = 0x0a010019;  // dclpt_type(2d)_stage(1)
constexpr uint32_t kDclInterp0[] = {0x00ff0016, 0x000f0000};  // dclpi vInterp0
constexpr uint32_t kMov = 0x00000047;
constexpr uint32_t kTexldStage1 = 0x0001005d;
constexpr uint32_t kR1 = 0x00040001;      // r1, all channels
constexpr uint32_t kR2 = 0x00040002;
constexpr uint32_t kInterp0 = 0x000f0000;  // vInterp0
constexpr uint32_t kP0 = 0x00250000;       // p[0]
constexpr uint32_t kP0Masked = 0x00a50000; // p[0] with a write-mask token
constexpr uint32_t kMaskX = 0x00000001;    // .x___
constexpr uint32_t kMaskW = 0x00000040;    // .___w
constexpr uint32_t kOC0 = 0x00190000;      // oC0

struct Compiled {
  uint32_t result;
  uint32_t alphaMap[4];
};

Compiled CompilePixel(const std::vector<uint32_t>& body) {
  std::vector<uint32_t> il = {0x00000001, 0x00010200};
  il.insert(il.end(), body.begin(), body.end());
  il.push_back(IL_OP_ENDMAIN);
  il.push_back(IL_OP_END);
  vxtest::FakeClient fake;
  _SC_SC2CLIENT_INTERFACE client = vxtest::ClientOf(fake, SC_TARGET_ZENTHO);
  _SC_CLIENT2SC_CAPS caps = {};
  Compiled out = {~0u, {}};
  CompilerExternal* handle = SCCreate(&client, &caps);
  EXPECT_NE(handle, nullptr);
  if (handle == nullptr) return out;
  auto ps = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  ClientConstantTables tables;
  tables.Attach(&ps->common);
  _SC_SRCSHADER src = {};
  src.ilStream = il.data();
  src.ilSize = static_cast<uint32_t>(il.size());
  out.result = SCCompileShader(handle, &src, &ps->common);
  for (int w = 0; w < 4; ++w) out.alphaMap[w] = ps->common.ResourcesAffectAlphaOutput[w];
  EXPECT_EQ(SCDestroy(handle), 0u);
  EXPECT_EQ(fake.allocations(), fake.frees());
  return out;
}

TEST(AlphaThroughMemory, StoredFetchesAreFollowedAndUnwrittenMemoryMarksNothing) {
  const std::vector<uint32_t> fetch = {kDclSampler1, kDclInterp0[0], kDclInterp0[1], kTexldStage1, kR1, kInterp0};
  const struct {
    const char* name;
    std::vector<uint32_t> tail;
    uint32_t map0;  // word 0 of the map: bit 1 is sampler 1
  } cases[] = {
      // The whole fetch is stored and read back: its w is the alpha.
      {"fetch stored whole", {kMov, kP0, kR1, kMov, kOC0, kP0}, 0x2u},
      // Only w is stored: the alpha is still the fetch's.
      {"fetch stored into w", {kMov, kP0Masked, kMaskW, kR1, kMov, kOC0, kP0}, 0x2u},
      // Only x is stored: the alpha is what p[0].w held before the shader.
      {"fetch stored into x", {kMov, kP0Masked, kMaskX, kR1, kMov, kOC0, kP0}, 0u},
      // Nothing is stored: the colour is memory as the shader found it.
      {"memory never written", {kMov, kOC0, kP0}, 0u},
      {"memory never written, through a temporary", {kMov, kR2, kP0, kMov, kOC0, kR2}, 0u},
  };
  for (const auto& t : cases) {
    std::vector<uint32_t> body = fetch;
    body.insert(body.end(), t.tail.begin(), t.tail.end());
    const Compiled c = CompilePixel(body);
    EXPECT_EQ(c.result, 0u) << t.name;
    EXPECT_EQ(c.alphaMap[0], t.map0) << t.name;
    for (int w = 1; w < 4; ++w) EXPECT_EQ(c.alphaMap[w], 0u) << t.name;
  }
}

// The product of a fetch with a 4x4 matrix whose rows are persistent memory
// the shader never wrote, into the colour: the alpha is the fetch dotted
// with the last row, so the fetch is marked and the rows add nothing.
TEST(AlphaThroughMemory, MatrixProductWithUnwrittenRowsIntoTheColour) {
  const std::vector<uint32_t> body = {kDclSampler1, kDclInterp0[0], kDclInterp0[1], kTexldStage1, kR1, kInterp0,
                                      0x00000045, kOC0, kR1, kP0};  // mmul_matrix(4x4) oC0, r1, p[0]
  const Compiled c = CompilePixel(body);
  EXPECT_EQ(c.result, 0u);
  EXPECT_EQ(c.alphaMap[0], 0x2u);
  for (int w = 1; w < 4; ++w) EXPECT_EQ(c.alphaMap[w], 0u) << w;
}

}  // namespace
