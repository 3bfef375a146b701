// The Zentho target's per-shader controls: after assembly they write the
// record's register count, the export controls and the parameter-generation
// fields, and keep the export slot count of each shader of a pair.
#include <algorithm>

#include "backend/ir/arena_containers.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "backend/target/zentho.h"
#include "sc_interface.h"

namespace {

// export_mode of a vertex shader by (misc export, edge flag, binning pass).
constexpr uint32_t kVertexExportModes[2][2][2] = {
    {{0, 7}, {3, 0}},  // no misc export: plain, binning / edge flag, both
    {{2, 0}, {0, 0}},  // misc export
};

// Registers of group 0 the shader takes: clear bits of the free-register set
// over [0, GetTempLimit).
int TakenRegisters(const CFG* cfg, const HwLimits* target) {
  const bitset* avail = cfg->availablePhysicals;
  if (avail == nullptr) return 0;
  const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(std::max(target->GetTempLimit(nullptr), 0)),
                                          avail->bitCount);
  int taken = 0;
  for (uint64_t r = 0; r < end; ++r) {
    if (!avail->Test(r)) ++taken;
  }
  return taken;
}

}  // namespace

void Zentho::PerShaderExternalControls(int shaderIndex, Compiler* c) {
  CFG* cfg = c->currentCfg;
  if (cfg == nullptr) return;
  const uint32_t n = static_cast<uint32_t>(std::max(TakenRegisters(cfg, this) - 1, 0));
  const bool pairIndex = shaderIndex == 0 || shaderIndex == 1;
  if (pairIndex) stageExportCounts[shaderIndex] = exportSlotCount;
  vsHasEdgeFlag |= cfg->edgeFlagFlag;
  _SC_HWSHADER* record = pairIndex ? c->hwShaders[shaderIndex] : nullptr;

  if (cfg->shaderKind != 0) {
    if (record == nullptr) return;
    auto* ps = reinterpret_cast<_SC_ZENTHOPSHWSHADER*>(record);
    ps->num_regs_minus_1 = n + (psScreenXY != 0 ? 1u : 0u);
    ps->first_is_fetch_or_alloc = cfg->firstIsFetchOrAlloc;
    ps->parm_gen = psParamGen;
    ps->autogen_index = 0;
    ps->export_mode = (2u * static_cast<uint32_t>(cfg->highestColorExport) + 2u) | (cfg->depthFlag != 0 ? 1u : 0u);
    ps->parm_gen_pos = static_cast<uint32_t>(psParamGenPos);
    ps->screen_xy = psScreenXY;
    return;
  }
  if (cfg->pointSizeExport != nullptr && cfg->pointSizeFlag != 0) vsHasMiscExport = 1;
  if (record == nullptr) return;
  auto* vs = reinterpret_cast<_SC_ZENTHOVSHWSHADER*>(record);
  vs->vs_export_count = static_cast<uint32_t>(exportSlotCount);
  vs->num_regs_minus_1 = n;
  vs->first_is_fetch_or_alloc = cfg->firstIsFetchOrAlloc;
  vs->autogen_index = cfg->autoGenIndex;
  vs->export_mode = kVertexExportModes[vsHasMiscExport != 0][vsHasEdgeFlag != 0][cfg->binningPass != 0];
}

void Zentho::ShaderPairExternalControls(Compiler* c) {
  _SC_HWSHADER* record = c->handle != nullptr ? c->handle->hwShaders[kSlotVertex] : c->hwShaders[0];
  // Only a vertex record has the field.
  if (record == nullptr || record->uShaderType != 0) return;
  const int32_t most = std::max(stageExportCounts[0], stageExportCounts[1]) - 1;
  reinterpret_cast<_SC_ZENTHOVSHWSHADER*>(record)->vs_export_count = static_cast<uint32_t>(std::max(most, 0));
}
