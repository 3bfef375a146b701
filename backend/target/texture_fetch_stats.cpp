// The texture statistics of the shader record, kept as each texture fetch is
// assembled: which resources each sampler fetches, how often each resource is
// fetched, and which destination channels each resource's values reach.
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/opcode_setup.h"
#include "sc_interface.h"

namespace {

constexpr int kResourceBits = 128;
constexpr uint32_t kSamplers = 32;

}  // namespace

void CFG::RecordTextureFetchStats(IRInst* fetch) {
  uint32_t fetchFlags = fetch->opInfo->fetchFlags;
  if ((fetchFlags & kFetchSamplesTexture) == 0) return;
  // A merged pair compiles two shaders into one record; its fetches are not
  // counted.
  const CompilerExternal* handle = compiler->handle;
  if (handle != nullptr && handle->srcShaders[kSlotVertex] != handle->srcShaders[kSlotGeometry]) return;
  _SC_HWSHADER* hw = compiler->GetHw();
  if (hw == nullptr) return;
  int32_t resource = static_cast<int32_t>(fetch->kindData[0]);
  if (resource < 0 || resource >= kResourceBits) return;
  uint32_t word = static_cast<uint32_t>(resource) >> 5;
  uint32_t bit = 1u << (resource & 31);

  if ((fetchFlags & kFetchNoSampler) == 0 && HasFetchRecord(fetch)) {
    uint32_t sampler = GetFetchRecord(fetch)->sampler;
    if (sampler < kSamplers) hw->samplerResourceMapping[sampler][word] |= bit;
  }
  ++hw->numFetchesPerTexResource[resource];
  for (int c = 0; c < 4; ++c) {
    if (fetch->ChannelIsWritten(c)) hw->dstChannelUsesPerResource[c][word] |= bit;
  }
}
