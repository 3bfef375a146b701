// The per-stage values of the Zentho target (register-type maps, float
// constant counts, internal-constant windows) and the op-code lookups over its
// tables.
#include "backend/ir/compiler.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/op_tables.h"
#include "backend/target/dask_op_table.h"
#include "backend/target/zentho.h"

namespace {

using namespace OpTables;

// The IR register type of IL register type k in the pixel and the vertex
// stage; -1: the stage does not accept the IL type.
struct StagePair {
  int32_t pixel;
  int32_t vertex;
};

constexpr StagePair Both(int32_t t) { return {t, t}; }
constexpr int32_t kNone = -1;

// clang-format off
constexpr StagePair kStageTypes[kRegTypeMapPairs] = {
    Both(kRegB), Both(kRegC), Both(kRegI), Both(kRegSA), Both(kRegR),              // 0-4
    Both(kRegV), Both(kRegSI), {kRegAP, kRegAV}, Both(kRegBARY_HOS), Both(kRegPRIM),  // 5-9
    Both(kRegQUAD), Both(kRegPIVO), Both(kRegPIVO), Both(kRegES), Both(kRegEP),     // 10-14
    Both(kRegIN), Both(kRegINFOG), Both(kRegINTEX), Both(kRegINC0), Both(kRegINC1), // 15-19
    Both(kRegSPRITE), Both(kRegFACE), Both(kRegWP), {kRegPRIMC, kNone}, {kRegPRIMT, kNone},  // 20-24
    Both(kRegEC), Both(kRegEZ), Both(kRegEZS), Both(kNone), Both(kNone),            // 25-29
    Both(kRegSMB), Both(kRegcb), Both(kRegK), {kRegPIVO, kRegV}, {kRegEC, kRegPIVO},  // 30-34
    Both(kRegicb), Both(kRegOMSK), Both(kRegP), Both(kRegG), {kRegEPSFOG, kNone},   // 35-39
    Both(kRegSR), Both(kRegI_TID), Both(kRegI_TIDF), Both(kRegA_TID), Both(kRegA_TIDF),  // 40-44
    Both(kRegT_BID), Both(kRegT_BIDF), Both(kNone), Both(kNone), Both(kNone),       // 45-49
    Both(kRegDOMAIN), Both(kNone), Both(kRegOCP_ID), {kNone, kRegPHASE_IID}, Both(kRegTHIS),  // 50-54
    Both(kRegEF), Both(kRegEZLE), Both(kRegEZGE), Both(kRegEZVEC4), Both(kRegC),    // 55-59
    Both(kRegR), Both(kRegV), Both(kRegIN), Both(kRegEC), Both(kRegSMB),            // 60-64
    {kRegIN, kRegV}, {kRegEC, kRegIN}, Both(kNone), Both(kRegCBI), Both(kRegCLI),   // 65-69
    Both(kRegVLI), Both(kRegOLI), Both(kRegTBI), Both(kRegORI),                     // 70-73
};
// clang-format on

struct StageMaps {
  RegTypeMapEntry pixel[kRegTypeMapPairs];
  RegTypeMapEntry vertex[kRegTypeMapPairs];
};

// Splits the pair table into one map per stage at compile time. Position k becomes the entry's
// key, so the pairs must stay in IL type order: k = 23 gives {23, kRegPRIMC} for pixel and {23,
// -1} for vertex.
constexpr StageMaps MakeStageMaps() {
  StageMaps m{};
  for (int k = 0; k < kRegTypeMapPairs; ++k) {
    m.pixel[k] = {k, kStageTypes[k].pixel};
    m.vertex[k] = {k, kStageTypes[k].vertex};
  }
  return m;
}

// Static storage keeps the maps' addresses valid for the whole run; Install and the accessors
// below hand out pointers into them, not copies.
constexpr StageMaps kStageMaps = MakeStageMaps();

// Internal-constant windows: float constant count, window bounds and the
// cursor's start.
struct StageValues {
  const RegTypeMapEntry* map;
  int32_t floatConsts;
  int32_t windowLow;
  int32_t windowHigh;
  int32_t cursor;
};

// The cursor starts at the window's high bound for pixel shaders (27 in 16 to 27) and at its low
// bound for vertex shaders (3 in 3 to 15).
constexpr StageValues kPixelValues = {kStageMaps.pixel, 224, 16, 27, 27};
constexpr StageValues kVertexValues = {kStageMaps.vertex, 256, 3, 15, 3};

// A null target is skipped, so either adjust method may be called on a chip that lacks that
// stage's target.
void Install(HwLimits* target, const StageValues& v) {
  if (target == nullptr) return;
  target->regTypeMap = v.map;
  target->numFloatConstRegs = v.floatConsts;
  target->konstWindowLow = v.windowLow;
  target->konstWindowHigh = v.windowHigh;
  target->konstCursor = v.cursor;
}

}  // namespace

const RegTypeMapEntry* ZenthoPixelRegTypeMap() { return kStageMaps.pixel; }
const RegTypeMapEntry* ZenthoVertexRegTypeMap() { return kStageMaps.vertex; }

void ZenthoChip::AdjustForPixelShader() { Install(pixelTarget, kPixelValues); }
void ZenthoChip::AdjustForVertexShader() { Install(vertexTarget, kVertexValues); }

// An op outside 0 to kDaskOpCodeCount - 1 is reported through the compiler before the table is
// indexed.
uint32_t GetDaskOpCode(int op, Compiler* compiler) {
  if (op < 0 || op >= kDaskOpCodeCount) compiler->Error(kResultUnsupportedOperand);
  return static_cast<uint32_t>(Dask_OpCode[op]);
}

// The limit is this table's own row count, not the kDaskOpCodeCount of the lookup above. The
// result refers to the table row itself.
const OpTableRow& GetDaskOpTable(int op, Compiler* compiler) {
  if (op < 0 || op >= kDaskOpTableRows) compiler->Error(kResultUnsupportedOperand);
  return Dask_OpTable[op];
}

uint32_t GetDaskScalarConstOp(int op, int flag) {
  // Only the low bit of flag counts, and each base below is even, so the OR picks the base or its
  // odd neighbour: IrMul gives 42 for flag 0 or 2 and 43 for flag 1.
  const uint32_t bit = static_cast<uint32_t>(flag) & 1u;
  switch (op) {
    case OpTables::IrAdd:
      return 44u | bit;
    case OpTables::IrSub:
      return 46u | bit;
    case OpTables::IrMul:
      return 42u | bit;
    default:
      // All ones marks an op without a code here, which is any op but add, sub and mul.
      return 0xFFFFFFFFu;
  }
}
