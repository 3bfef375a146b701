// What a patcher test needs around a stream: a compiler state of the chip, the
// request's parameters, the stream's usage summary and the output stream.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver/compiler_params.h"
#include "driver/il_program_info.h"
#include "driver/scl_state.h"
#include "tests/support/il_patch_samples.h"

namespace iltest {

inline sclProfile ProfileOf(uint32_t profileId) {
  sclProfile p{};
  p.profileId = profileId;
  p.profileFlag = 1;
  return p;
}

// The profile of a chip and revision.
inline uint32_t ProfileFor(uint32_t chip, uint32_t revision = 1) {
  switch (chip) {
    case 55: return SCL_PROFILE_TOLVI_55;
    case 100: return SCL_PROFILE_TOLVI_100;
    default:
      return revision == 0 ? SCL_PROFILE_DEFAULT
                           : revision == 1 ? SCL_PROFILE_ZENTHO_1 : SCL_PROFILE_ZENTHO_2;
  }
}

// One stream to patch. The summary is built from the stream when the patch
// runs; `adjust` then sets what the stage processing would set in it.
struct PatchCase {
  explicit PatchCase(Tokens t, uint32_t chip = 50, uint32_t revision = 1)
      : tokens(std::move(t)), state(ProfileOf(ProfileFor(chip, revision))) {
    params.vertexConstantCount = 256;
    params.fragmentConstantCount = 256;
    params.exportPointSize = 1;  // as InitParams sets it
    for (uint32_t i = 0; i < 8; ++i) params.drawBufferMap[i] = i;
  }

  template <class Patch, class Adjust>
  bool Run(Patch patch, Adjust adjust) {
    in = std::make_unique<Stream>(tokens);
    info = std::make_unique<ILProgramInfo>(in->stream, state.chipId);
    adjust(*info);
    failed = patch(*this);
    return failed;
  }

  Tokens out() const { return output.tokens(); }
  bool free(uint32_t r) const { return (info->freeConstants[r / 32] >> (r % 32)) & 1; }

  Tokens tokens;
  sclState state;
  sclCompilerParams params;
  std::unique_ptr<Stream> in;
  std::unique_ptr<ILProgramInfo> info;
  Output output;
  bool failed = false;
};

}  // namespace iltest
