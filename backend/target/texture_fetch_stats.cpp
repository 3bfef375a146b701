// The texture statistics of the shader record, kept as each texture fetch is
// assembled: which resources each sampler fetches, how often each resource is
// fetched, and which destination channels each resource's values reach. The
// target's usage records do the writing (nothing while a merged pair
// compiles, nothing for numbers beyond the record's sets).
#include "backend/ir/cfg.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/opcode_setup.h"
#include "backend/target/hw_limits.h"

void CFG::RecordTextureFetchStats(IRInst* fetch) {
  uint32_t fetchFlags = fetch->opInfo->fetchFlags;
  if ((fetchFlags & kFetchSamplesTexture) == 0) return;
  const int resource = static_cast<int32_t>(fetch->kindData[0]);
  if ((fetchFlags & kFetchNoSampler) == 0 && HasFetchRecord(fetch)) {
    const uint32_t sampler = GetFetchRecord(fetch)->sampler;
    if (sampler <= 0x7FFFFFFFu) {
      HwLimits::RecordSamplerResourceMapping(static_cast<int>(sampler), resource, compiler);
    }
  }
  HwLimits::IncrementNumFetchPerResource(resource, compiler);
  for (int c = 0; c < 4; ++c) {
    if (fetch->ChannelIsWritten(c)) HwLimits::RecordUsedChannelForFetchedResource(resource, c, compiler);
  }
}
