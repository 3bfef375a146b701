// Program link cost: pairs of translated shaders, compiled once, linked
// again and again on one linker. Reports microseconds per link (the time
// column), final IL tokens written per second, and the literal definitions
// (DEF) of both stages before and after the link packs them.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frontend/shader_handles.h"
#include "il_opcodes.h"
#include "platform/pvx_test_hooks.h"
#include "realistic_shaders.h"
#include "sh_interface.h"
#include "tests/support/link_options.h"
#include "translator/kyv_compiler.h"

namespace {

using namespace benchshaders;

constexpr char kWiringVert100[] =
    "attribute vec4 a_pos;\nuniform mat4 u_mvp;\nvarying vec2 v_uv;\n"
    "void main() { v_uv = a_pos.xy; gl_Position = u_mvp * a_pos; }\n";
constexpr char kWiringFrag100[] =
    "precision mediump float;\nvarying vec2 v_uv;\n"
    "void main() { gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0) * v_uv.x; }\n";

void Discard(const pvx::LogRecord&, void*) {}

bool Setup() {
  pvx::SetLogSink(Discard, nullptr, true);
  return SetUpFrontEnd();
}

// Definitions at the head of a token run: six tokens each.
int64_t CountDefinitions(const uint32_t* tokens, size_t size, size_t from) {
  int64_t n = 0;
  for (size_t at = from; at + 6 <= size && tokens[at] == IL_OP_DEF; at += 6) ++n;
  return n;
}

int64_t DefinitionsOf(ShHandle handle) {
  int64_t n = 0;
  auto* t = static_cast<TKyvCompiler*>(static_cast<TShHandleBase*>(handle)->getAsCompiler());
  for (const KyvFunction* f : t->GetFunctions()) n += CountDefinitions(f->literalCode.data(), f->literalCode.size(), 0);
  const KyvFunction& g = t->GetGlobalFunction();
  return n + CountDefinitions(g.literalCode.data(), g.literalCode.size(), 0);
}

void BM_Link(benchmark::State& state, const char* vs, const char* fs, int version) {
  static const bool ready = Setup();
  (void)ready;
  ShHandle vertex = ShConstructCompiler(EShLangVertex, version == 300 ? 1 : 0);
  ShHandle fragment = ShConstructCompiler(EShLangFragment, version == 300 ? 1 : 0);
  ShHandle linker = ShConstructLinker(0, 0, version);
  ShCompilerOptions c = {};
  c.generateCode = 1;
  c.glslVersion = static_cast<uint32_t>(version);
  const bool compiled = ShCompile(vertex, &vs, 1, &c) == 1 && ShCompile(fragment, &fs, 1, &c) == 1;
  ShLinkerOptions options = vxtest::ProgramLinkOptions();
  const ShHandle stages[] = {fragment, vertex};
  int linked = 0;
  int64_t tokens = 0;
  for (auto _ : state) {
    linked = compiled ? ShLink(linker, stages, 2, &options) : 0;
    tokens += ShGetExecutableSize(linker, EShLangVertex) + ShGetExecutableSize(linker, EShLangFragment);
  }
  // A pair the translator cannot yet translate whole is not linked; the
  // counters tell the cases apart.
  state.counters["compiled"] = compiled ? 1 : 0;
  state.counters["linked"] = linked;
  state.counters["final_tokens_per_second"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
  if (compiled) {
    state.counters["defs_before"] = static_cast<double>(DefinitionsOf(vertex) + DefinitionsOf(fragment));
    int64_t after = 0;
    for (EShLanguage s : {EShLangVertex, EShLangFragment}) {
      const auto* code = static_cast<const uint32_t*>(ShGetExecutable(linker, s));
      const int size = ShGetExecutableSize(linker, s);
      if (code != nullptr && size > 2) after += CountDefinitions(code, static_cast<size_t>(size), 2);
    }
    state.counters["defs_after"] = static_cast<double>(after);
  }
  ShDestruct(linker);
  ShDestruct(fragment);
  ShDestruct(vertex);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Link, es100_wiring, kWiringVert100, kWiringFrag100, 100)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Link, es100_skinning_phong, kSkinningVert100, kPhongFrag100, 100)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Link, es300_instanced_pbr, kInstancedVert300, kPbrFrag300, 300)->Unit(benchmark::kMicrosecond);
