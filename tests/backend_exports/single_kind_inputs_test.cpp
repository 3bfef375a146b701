// A pixel shader's fog, primitive and object-index inputs take their
// registers after the ordinary varyings. A shader normally reads one of each
// kind; a stream that reads two registers of one kind (both primitive
// registers, two object-index numbers, two fog numbers) must still give each
// load its own register: a load left without one reached register allocation
// as a value of no register group and ended the compile as internal.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/exports/export_fields.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "tests/support/il_stream_compile.h"

namespace {

// After import and export placement: the interpolator loads of the entry
// block and the register each got (-1 without one).
std::vector<int> g_loadRegisters;

void PlaceAndRecord(CFG* cfg) {
  DefaultCompilePasses().markImportsAndExports(cfg);
  g_loadRegisters.clear();
  Block* entry = cfg->entryBlock;
  for (DListLink* p = entry->entryInst->next; p != entry->exitInst; p = p->next) {
    auto* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
    if ((i->flags & kInstAlive) == 0 || i->opInfo->opKind != kOpKindInterpLoad) continue;
    const bool assigned = i->operands[0].regType == static_cast<uint32_t>(OpTables::kRegR) &&
                          (i->flags & kInstFinalRegister) != 0;
    g_loadRegisters.push_back(assigned ? i->operands[0].regNum : -1);
  }
}

constexpr uint32_t Reg(uint32_t type, uint32_t n) { return type << 16 | n; }

uint32_t CompilePixel(const std::vector<uint32_t>& body) {
  std::vector<uint32_t> il = {1, IL_SHADER_PIXEL << 16 | 0x200};
  il.insert(il.end(), body.begin(), body.end());
  il.push_back(IL_OP_END);
  CompilePasses passes = DefaultCompilePasses();
  passes.markImportsAndExports = &PlaceAndRecord;
  return vxtest::CompileILStream(IL_SHADER_PIXEL, il, passes);
}

TEST(SingleKindInputs, EveryLoadOfAKindReadTwiceGetsItsOwnRegister) {
  struct Case {
    const char* name;
    uint32_t first, second;  // the two input registers the colour adds
  } cases[] = {
      {"two object-index numbers", Reg(IL_REGTYPE_OBJECT_INDEX, 2), Reg(IL_REGTYPE_OBJECT_INDEX, 0)},
      {"two primitive-type numbers", Reg(IL_REGTYPE_PRIMTYPE, 0), Reg(IL_REGTYPE_PRIMTYPE, 1)},
      {"two fog numbers", Reg(IL_REGTYPE_FOG, 0), Reg(IL_REGTYPE_FOG, 1)},
  };
  const uint32_t r0 = Reg(IL_REGTYPE_TEMP, 0);
  for (const Case& t : cases) {
    g_loadRegisters.clear();
    const uint32_t result = CompilePixel({
        IL_OP_MOV, r0, t.first,                   // r0 = first
        IL_OP_ADD, r0, r0, t.second,              // r0 += second
        IL_OP_MOV, Reg(IL_REGTYPE_PCOLOR, 0), r0,  // oC0 = r0
    });
    EXPECT_EQ(result, sc_result_codes[kResultOk]) << t.name;
    ASSERT_EQ(g_loadRegisters.size(), 2u) << t.name;
    // No other input: the two take the first two registers, one each.
    const std::set<int> taken(g_loadRegisters.begin(), g_loadRegisters.end());
    EXPECT_EQ(taken, (std::set<int>{0, 1})) << t.name;
  }
}

}  // namespace
