// The scratch-buffer table inside a whole compile on Zentho: the IL's
// indexed temporary array reaches SSA construction as a recorded buffer of
// its declared size.
#include <gtest/gtest.h>

#include <vector>

#include "backend/ir/cfg.h"
#include "il_opcodes.h"
#include "support/il_stream_compile.h"

namespace {

struct Seen {
  bool reached = false;
  bool inUse = false;
  int dimension = -1;
  int total = -1;
  int buffers = -1;
};
Seen g_seen;

void Record(CFG* cfg) {
  g_seen.reached = true;
  g_seen.total = cfg->CtTotalScratchBuffer();
  if (cfg->scratchBufferSizes == nullptr) return;
  g_seen.buffers = static_cast<int>(cfg->scratchBufferSizes->Count());
  if (g_seen.buffers > 3) g_seen.dimension = (*cfg->scratchBufferSizes)[3];
  g_seen.inUse = cfg->scratchBuffersInUse != nullptr && cfg->scratchBuffersInUse->Test(3);
}

TEST(RaScratchWiring, AnIndexedTemporaryArrayIsRecordedWithItsSize) {
  constexpr uint32_t kImmediate = 1u << 27;
  // x3[8]: the array number in the operand token, its size in the next one.
  const std::vector<uint32_t> body = {IL_OP_INDEXED_TEMP_ARRAY,
                                      (static_cast<uint32_t>(IL_REGTYPE_ITEMP) << 16) | 3u | kImmediate, 8};
  g_seen = {};
  vxtest::CompileILBody(IL_SHADER_PIXEL, body, &Record);
  ASSERT_TRUE(g_seen.reached);
  EXPECT_TRUE(g_seen.inUse);
  EXPECT_EQ(g_seen.buffers, 4);
  EXPECT_EQ(g_seen.dimension, 8);
  EXPECT_EQ(g_seen.total, 8);
}

}  // namespace
