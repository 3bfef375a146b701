// Throughput of the driver layer's IL patchers: the vertex, fragment and
// precision patchers (and the plain copying walk) over a generated stage of
// about 100,000 tokens, in tokens per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "driver/cm_containers.h"
#include "driver/compiler_params.h"
#include "driver/fs_il_patcher.h"
#include "driver/il_program_info.h"
#include "driver/il_scanner.h"
#include "driver/precision_patcher.h"
#include "driver/scl_state.h"
#include "driver/vs_il_patcher.h"
#include "tests/support/il_patch_samples.h"

namespace {

using namespace iltest;

// Generates one IL stage per benchmark before timing starts, then patches that same input into a
// fresh output in every iteration. The vertex and fragment patchers are called through their entry
// functions with a shared driver state, common parameters and program info built from the stream.
// The precision patcher and the plain copy are instead passed to ILScanner::Scan, which walks the
// input for them. All four treat a nonzero result as failure and report rates by input tokens.
constexpr size_t kTokens = 100000;

// Arithmetic with modifiers, literals, half registers and conversions,
// derivatives, samples and a folded compare, ending in the stage's output
// writes and ENDMAIN.
std::vector<uint32_t> GenerateStage(bool vertex) {
  const uint32_t t = IL_REGTYPE_TEMP, c = IL_REGTYPE_CONST_FLOAT, ht = IL_REGTYPE_HALF_TEMP;
  Tokens s = {kLang, vertex ? kVertexVersion : kPixelVersion};
  // The parameter t is a token list here and hides the outer t, which is the temp register type.
  auto add = [&s](const Tokens& t) { s.insert(s.end(), t.begin(), t.end()); };
  // The size is tested only between rounds, so the last round may carry the stream a few tokens
  // past kTokens.
  for (uint32_t i = 0; s.size() < kTokens; ++i) {
    const uint32_t r = i % 32;
    // As 8 divides 32, each case sees just four values of r: case 0 has 0, 8, 16 and 24, and case
    // 6 has 6, 14, 22 and 30, where (30 + 2) % 32 wraps to temp 0.
    switch (i % 8) {
      case 0: add(I(Op(IL_OP_MOV), {R(t, r), M(t, (r + 1) % 32, 0x3021)})); break;
      case 1: add(I(Op(IL_OP_ADD), {M(t, r, 0x05), R(t, r), R(c, i % 200)})); break;
      case 2: add(I(Op(IL_OP_MAD), {R(ht, r), R(ht, r), R(IL_REGTYPE_CONST_HALF, 7), M(ht, 3, 0xBA98)})); break;
      case 3: add(I(Op(IL_OP_CVT, 3), {R(t, r), R(ht, r)})); break;
      case 4: add({Op(IL_OP_DEF), Reg(IL_REGTYPE_CONST_HALF, 200 + i % 50), 0x3C00, 0, 0x3800, 0x7C00}); break;
      // Derivatives belong to the fragment stage, so a vertex stream gets a dot product in this
      // slot.
      case 5:
        add(vertex ? I(Op(IL_OP_DP4), {M(t, r, 0x01), R(t, r), R(t, 5)})
                   : I(Op(IL_OP_DSY), {M(t, r, 0x05), R(IL_REGTYPE_INTERP, 1)}));
        break;
      case 6: add(I(Op(IL_OP_SAMPLE, 0x8001), {{0x11}, R(t, r), R(t, (r + 2) % 32)})); break;
      // The compare writes temp 5 and the IFC reads it back at once. The block is closed in the
      // same round, so nesting never gets deeper than one level.
      default:
        add(I(Op(IL_OP_CMP, 2), {M(t, 5, 0x01), M(t, 5, 0x0000), M(t, 5, 0x5555), M(t, 5, 0x4444)}));
        add(I(Op(IL_OP_IFC), {R(t, 5), M(t, 5, 0x4444)}));
        add({Op(IL_OP_ENDIF)});
        break;
    }
  }
  const Tokens output = vertex ? I(Op(IL_OP_MOV), {R(IL_REGTYPE_POS, 0), R(t, 1)})
                               : I(Op(IL_OP_MOV), {R(IL_REGTYPE_PCOLOR, 0), R(t, 1)});
  return Cat({s, output, {Op(IL_OP_ENDMAIN), Op(IL_OP_END)}});
}

sclState& State() {
  // Built on the first call and kept for the life of the process. That call comes from inside a
  // timed loop, so the first iteration to reach it also pays for the construction.
  static sclState* state = [] {
    sclProfile p{};
    p.profileId = SCL_PROFILE_ZENTHO_1;
    p.profileFlag = 1;
    return new sclState(p);
  }();
  return *state;
}

void Report(benchmark::State& state, size_t tokens) {
  state.counters["tokens/s"] = benchmark::Counter(
      static_cast<double>(tokens) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(tokens * 4 * state.iterations()));
}

sclCompilerParams Params() {
  sclCompilerParams p;
  p.vertexConstantCount = 256;
  p.fragmentConstantCount = 256;
  p.exportPointSize = 1;
  for (uint32_t i = 0; i < 8; ++i) p.drawBufferMap[i] = i;
  return p;
}

void BM_VertexPatcher(benchmark::State& state) {
  Stream in(GenerateStage(true));
  const sclCompilerParams params = Params();
  for (auto _ : state) {
    // Info, literals and output are rebuilt for each iteration, so no run sees what an earlier one
    // left, and their setup is part of the time.
    ILProgramInfo info(in.stream, 50);
    info.rotation = 1;
    cmVector<_sclLiteralConst> literals;
    Output out;
    if (patchVSILStream(&State(), in.stream, &out.stream, info, literals, params)) state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.stream.count);
  }
  Report(state, in.stream.count);
}
BENCHMARK(BM_VertexPatcher)->Unit(benchmark::kMillisecond);

void BM_FragmentPatcher(benchmark::State& state) {
  Stream in(GenerateStage(false));
  const sclCompilerParams params = Params();
  for (auto _ : state) {
    ILProgramInfo info(in.stream, 50);
    Output out;
    if (patchFSILStream(&State(), in.stream, &out.stream, info, params)) state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.stream.count);
  }
  Report(state, in.stream.count);
}
BENCHMARK(BM_FragmentPatcher)->Unit(benchmark::kMillisecond);

void BM_PrecisionPatcher(benchmark::State& state) {
  Stream in(GenerateStage(false));
  for (auto _ : state) {
    Output out;
    // Holds a pointer to the output stream, so it is declared after out and is destroyed before
    // it.
    ZenthoPrecisionPatcher patcher(&out.stream);
    if (ILScanner::Scan(&patcher, in.stream)) state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.stream.count);
  }
  Report(state, in.stream.count);
}
BENCHMARK(BM_PrecisionPatcher)->Unit(benchmark::kMillisecond);

// Uses the same fragment stream as BM_PrecisionPatcher, so the gap between the two results is the
// cost of the precision work over a bare copy.
void BM_CopyWalk(benchmark::State& state) {
  Stream in(GenerateStage(false));
  for (auto _ : state) {
    Output out;
    ILBasePatcher patcher(&out.stream);
    if (ILScanner::Scan(&patcher, in.stream)) state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.stream.count);
  }
  Report(state, in.stream.count);
}
BENCHMARK(BM_CopyWalk)->Unit(benchmark::kMillisecond);

}  // namespace
