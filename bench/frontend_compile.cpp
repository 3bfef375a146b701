// Front-end compile cost: realistic shaders of both versions and stages (a few
// KB each, shared with the translator benchmark), the smallest shaders a driver compiles
// and a generated 200 KB shader, through ShCompile without code generation:
// built-ins, preamble, preprocessing, scanning, parsing with every semantic
// action, and the release of the pool. Reports microseconds per shader (the
// time column), source bytes per second and the bytes of pool pages one
// compile needs at its peak.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/pool_alloc.h"
#include "realistic_shaders.h"
#include "sh_interface.h"

namespace {

using namespace benchshaders;

// Ordinary code of at least `bytes` characters: functions with loops,
// swizzles, branches and a few macros, called from main.
std::string MakeLargeShader(size_t bytes) {
  std::string s =
      "#version 300 es\nprecision highp float;\n"
      "#define SCALE(x) ((x) * 0.5)\n#define BIAS 0.25\n#define MIX2(a, b, t) mix((a), (b), (t))\n"
      "uniform vec4 u_color;\nuniform float u_gain;\nin vec2 v_uv;\nout vec4 o_color;\n\n";
  int count = 0;
  while (s.size() < bytes) {
    const std::string n = std::to_string(count++);
    s += "// Step " + n + " of the filter chain.\n";
    s += "vec4 filter" + n + "(vec4 a, vec2 uv, int taps) {\n";
    s += "  vec4 r = a.wzyx * SCALE(uv.x) + vec4(BIAS);\n";
    s += "  for (int k = 0; k < 4; ++k) {\n";
    s += "    if (k >= taps) break;\n";
    s += "    r.xy += uv.yx * float(k) + a.zw;\n";
    s += "    if (r.x > 1.0) {\n      r.x -= 1.0;\n    } else {\n";
    s += "      r.yz = MIX2(r.yz, a.xy, 0.5);\n    }\n  }\n";
    s += "  float s = dot(r.rgb, vec3(0.299, 0.587, 0.114)) + 1.5e-3 * u_gain;\n";
    s += "  return vec4(r.xyz * s, clamp(r.w, 0.0, 1.0));\n}\n\n";
  }
  s += "void main() {\n  vec4 c = u_color;\n";
  for (int i = 0; i < count; i += 97) s += "  c = filter" + std::to_string(i) + "(c, v_uv, 3);\n";
  s += "  o_color = c;\n}\n";
  return s;
}

const char kMinimalFrag100[] = "void main(){gl_FragColor=vec4(1.0);}";
const char kMinimalFrag300[] = "#version 300 es\nout mediump vec4 color;\nvoid main(){color=vec4(1.0);}";

void BM_FrontEndCompile(benchmark::State& state, const char* source, EShLanguage stage, int version) {
  static const bool ready = SetUpFrontEnd();
  (void)ready;
  ShHandle handle = ShConstructCompiler(stage, version == 300 ? 1 : 0);
  ShCompilerOptions options = {};
  options.generateCode = 0;
  options.glslVersion = static_cast<uint32_t>(version);
  const char* strings[1] = {source};
  // The pool keeps the pages of earlier compiles; with its free list emptied,
  // the pages one compile leaves there are what it needed at its peak.
  TPoolAllocator& pool = GetGlobalPoolAllocator();
  pool.flushMem();
  // A shader that does not compile cleanly would measure its error path.
  if (ShCompile(handle, strings, 1, &options) != 1) {
    state.SkipWithError(ShGetInfoLog(handle));
    ShDestruct(handle);
    return;
  }
  const double poolPeak = static_cast<double>(pool.getFreePageCount() * pool.getPageBytes());
  for (auto _ : state) benchmark::DoNotOptimize(ShCompile(handle, strings, 1, &options));
  ShDestruct(handle);
  const size_t bytes = std::strlen(source);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["source_bytes"] = static_cast<double>(bytes);
  state.counters["pool_peak_bytes"] = poolPeak;
}

void BM_FrontEndCompileLarge(benchmark::State& state) {
  static const std::string source = MakeLargeShader(200 * 1024);
  BM_FrontEndCompile(state, source.c_str(), EShLangFragment, 300);
}

// The time column is microseconds per shader. The two empty shaders give the
// fixed cost of a compile (pool, built-ins, preamble) that every shader pays.

BENCHMARK_CAPTURE(BM_FrontEndCompile, es100_vertex, kSkinningVert100, EShLangVertex, 100)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrontEndCompile, es100_fragment, kPhongFrag100, EShLangFragment, 100)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrontEndCompile, es300_vertex, kInstancedVert300, EShLangVertex, 300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrontEndCompile, es300_fragment, kPbrFrag300, EShLangFragment, 300)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrontEndCompile, es100_empty_main, "void main() {}", EShLangFragment, 100)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrontEndCompile, es300_empty_main, "#version 300 es\nvoid main() {}", EShLangFragment, 300)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(BM_FrontEndCompile, es100_minimal_fragment, kMinimalFrag100, EShLangFragment, 100)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrontEndCompile, es300_minimal_fragment, kMinimalFrag300, EShLangFragment, 300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrontEndCompileLarge)->Unit(benchmark::kMicrosecond);

}  // namespace
