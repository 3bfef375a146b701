// The three IL patchers over arbitrary token streams. The first word of the
// input chooses the chip and the switches of the summary and the parameters;
// the rest is the stream, in an exact-size buffer so that any read past its
// end is caught. A patch that succeeds must leave a stream the walker reads
// again without an error, and the precision patcher must take it.
//
// Seeds: run with VX_FUZZ_WRITE_SEEDS=<dir> the target writes the sample
// streams of the patcher tests into <dir> (with a few configurations each)
// and exits; the fuzz build does that after linking the target.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/cm_containers.h"
#include "driver/compiler_params.h"
#include "driver/fs_il_patcher.h"
#include "driver/il_program_info.h"
#include "driver/il_scanner.h"
#include "driver/precision_patcher.h"
#include "driver/scl_state.h"
#include "driver/vs_il_patcher.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/il_patch_samples.h"

namespace {

sclState* StateFor(uint32_t pick) {
  static const uint32_t kProfiles[4] = {SCL_PROFILE_DEFAULT, SCL_PROFILE_ZENTHO_1, SCL_PROFILE_TOLVI_55,
                                        SCL_PROFILE_TOLVI_100};
  static sclState* states[4] = {};
  if (states[pick] == nullptr) {
    sclProfile p{};
    p.profileId = kProfiles[pick];
    p.profileFlag = 1;
    states[pick] = new sclState(p);
  }
  return states[pick];
}

// A successful patch leaves a stream that reads again, and that the precision
// patcher takes.
void CheckWellFormed(const __GLKYVILStream& patched) {
  __GLKYVILStream copy;
  ILBasePatcher again(&copy);
  CHECK(!ILScanner::Scan(&again, patched));
  CHECK(copy.count == patched.count);
  delete[] copy.tokens;
  __GLKYVILStream wide;
  ZenthoPrecisionPatcher precision(&wide);
  CHECK(!ILScanner::Scan(&precision, patched));
  delete[] wide.tokens;
}

void Run(uint32_t config, const __GLKYVILStream& in) {
  sclState* state = StateFor(config & 3);
  sclCompilerParams params;
  for (uint32_t i = 0; i < 8; ++i) params.drawBufferMap[i] = (config >> 20) & 1 ? 7 - i : i;
  params.exportPointSize = 1;
  params.positionToVarying = (config >> 2) & 1;
  params.positionVarying = (config >> 24) & 0x3F;
  // Mostly the usual 256 constants; sometimes few, so that claims fail.
  params.vertexConstantCount = (config >> 3) & 1 ? (config >> 24) & 0x7 : 256;
  params.fragmentConstantCount = params.vertexConstantCount;

  auto summary = [&](ILProgramInfo& info) {
    info.rotation = (config >> 4) & 0x41;
    info.vertexExport = (config >> 11) & 1;
    info.positionFromInput = (config >> 12) & 1;
    info.halfNormalizeConversion = (config >> 13) & 1;
    info.positionInterpolator = (config >> 14) & 1 ? -1 : static_cast<int32_t>((config >> 15) & 0xF);
    info.uniformEnd = static_cast<int32_t>((config >> 19) & 1) * 40;
  };

  {
    ILProgramInfo info(in, state->chipId);
    summary(info);
    cmVector<_sclLiteralConst> literals;
    __GLKYVILStream out;
    if (!patchVSILStream(state, in, &out, info, literals, params)) CheckWellFormed(out);
    delete[] out.tokens;
  }
  {
    ILProgramInfo info(in, state->chipId);
    summary(info);
    __GLKYVILStream out;
    if (!patchFSILStream(state, in, &out, info, params)) CheckWellFormed(out);
    delete[] out.tokens;
  }
  {
    __GLKYVILStream out;
    ZenthoPrecisionPatcher precision(&out);
    if (!ILScanner::Scan(&precision, in)) {
      __GLKYVILStream copy;
      ILBasePatcher again(&copy);
      CHECK(!ILScanner::Scan(&again, out));
      delete[] copy.tokens;
    }
    delete[] out.tokens;
  }
}

void WriteSeeds(const char* dir) {
  const uint32_t configs[] = {0x00000001, 0x00030010, 0x00001812, 0x01002013, 0x00004000, 0x00000048};
  int n = 0;
  for (const iltest::Sample& s : iltest::PatchSamples()) {
    for (uint32_t config : configs) {
      const std::string path = std::string(dir) + "/" + s.name + "_" + std::to_string(n++);
      FILE* f = std::fopen(path.c_str(), "wb");
      if (f == nullptr) continue;
      std::fwrite(&config, 4, 1, f);
      std::fwrite(s.tokens.data(), 4, s.tokens.size(), f);
      std::fclose(f);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("VX_FUZZ_WRITE_SEEDS")) {
    WriteSeeds(dir);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t config;
  std::memcpy(&config, data, 4);
  const size_t count = (size - 4) / 4;
  if (count > 1u << 16) return 0;
  uint32_t* tokens = new uint32_t[count ? count : 1];
  if (count != 0) std::memcpy(tokens, data + 4, count * 4);
  __GLKYVILStream in;
  in.tokens = tokens;
  in.count = static_cast<uint32_t>(count);
  in.capacity = in.count;
  Run(config, in);
  in.tokens = nullptr;
  delete[] tokens;
  return 0;
}
