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

// Only v_uv joins the two stages of this pair, so the fragment source below must declare it with
// the same type.
constexpr char kWiringVert100[] =
    "attribute vec4 a_pos;\nuniform mat4 u_mvp;\nvarying vec2 v_uv;\n"
    "void main() { v_uv = a_pos.xy; gl_Position = u_mvp * a_pos; }\n";
constexpr char kWiringFrag100[] =
    "precision mediump float;\nvarying vec2 v_uv;\n"
    "void main() { gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0) * v_uv.x; }\n";

// A textured, lit ES 1.00 pair with a loop and constants to pack.
constexpr char kTexturedVert100[] =
    "attribute vec4 a_pos;\nattribute vec3 a_normal;\nattribute vec2 a_uv;\n"
    "uniform mat4 u_mvp;\nuniform mat3 u_normalMatrix;\nuniform vec4 u_lights[4];\n"
    "varying vec2 v_uv;\nvarying vec3 v_light;\n"
    "void main() {\n"
    "  vec3 n = normalize(u_normalMatrix * a_normal);\n"
    "  vec3 sum = vec3(0.1, 0.1, 0.1);\n"
    "  for (int i = 0; i < 4; i++) sum += max(dot(n, u_lights[i].xyz), 0.0) * vec3(0.8, 0.7, 0.6);\n"
    "  v_light = sum;\n  v_uv = a_uv * 2.0 + 0.5;\n  gl_Position = u_mvp * a_pos;\n}\n";
constexpr char kTexturedFrag100[] =
    "precision mediump float;\nuniform sampler2D u_base;\nuniform sampler2D u_detail;\n"
    "varying vec2 v_uv;\nvarying vec3 v_light;\n"
    "void main() {\n"
    "  vec4 c = texture2D(u_base, v_uv) * texture2D(u_detail, v_uv * 4.0);\n"
    "  gl_FragColor = vec4(c.rgb * v_light, c.a * 0.75 + 0.25);\n}\n";
// An ES 3.00 pair with attribute locations and a colour output.
constexpr char kLocatedVert300[] =
    "#version 300 es\nlayout(location = 0) in vec4 a_pos;\nin vec2 a_uv;\n"
    "uniform mat4 u_mvp;\nout vec2 v_uv;\n"
    "void main() { v_uv = a_uv; gl_Position = u_mvp * a_pos; }\n";
// ES 3.00 source must open with its #version line, so nothing may come before it in the string.
// v_uv has to keep the name and type that the vertex stage gives it, or the two stages no longer
// match.
constexpr char kLocatedFrag300[] =
    "#version 300 es\nprecision mediump float;\nuniform sampler2D u_tex;\nin vec2 v_uv;\n"
    "layout(location = 0) out vec4 colour;\n"
    "void main() { colour = texture(u_tex, v_uv) * vec4(0.5, 0.25, 1.0, 1.0); }\n";

// Drops the records handed to it, so that printing log text adds nothing to the timed links.
void Discard(const pvx::LogRecord&, void*) {}

bool Setup() {
  pvx::SetLogSink(Discard, nullptr, true);
  return SetUpFrontEnd();
}

// Definitions at the head of a token run: six tokens each.
int64_t CountDefinitions(const uint32_t* tokens, size_t size, size_t from) {
  int64_t n = 0;
  // The bound is tested before the token is read, so a tail shorter than six tokens is left alone.
  // With size 14 and from 2, definitions at 2 and 8 count and the run ends at 14. A definition
  // behind any other instruction is not counted.
  for (size_t at = from; at + 6 <= size && tokens[at] == IL_OP_DEF; at += 6) ++n;
  return n;
}

int64_t DefinitionsOf(ShHandle handle) {
  int64_t n = 0;
  // The handle must be a compiler's, not the linker's: the downcast relies on it.
  auto* t = static_cast<TKyvCompiler*>(static_cast<TShHandleBase*>(handle)->getAsCompiler());
  for (const KyvFunction* f : t->GetFunctions()) n += CountDefinitions(f->literalCode.data(), f->literalCode.size(), 0);
  const KyvFunction& g = t->GetGlobalFunction();
  return n + CountDefinitions(g.literalCode.data(), g.literalCode.size(), 0);
}

void BM_Link(benchmark::State& state, const char* vs, const char* fs, int version) {
  // A function-local static: the first pair to run installs the log sink and sets up the front end
  // before it makes a handle, and later pairs skip both.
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
    // The same linker and the same compiled stages serve each pass, so only linking and the size
    // queries are timed. linked keeps the result of the last pass.
    linked = compiled ? ShLink(linker, stages, 2, &options) : 0;
    tokens += ShGetExecutableSize(linker, EShLangVertex) + ShGetExecutableSize(linker, EShLangFragment);
  }
  // A pair the translator cannot yet translate whole is not linked; the
  // counters tell the cases apart.
  state.counters["compiled"] = compiled ? 1 : 0;
  state.counters["linked"] = linked;
  // kIsRate divides the sum by the elapsed time: 1,000 passes of 600 tokens in 0.01 s show as 60
  // million per second.
  state.counters["final_tokens_per_second"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
  if (compiled) {
    // This count reads the compilers' own literalCode, while the one below reads the linker's
    // finished code.
    state.counters["defs_before"] = static_cast<double>(DefinitionsOf(vertex) + DefinitionsOf(fragment));
    int64_t after = 0;
    for (EShLanguage s : {EShLangVertex, EShLangFragment}) {
      const auto* code = static_cast<const uint32_t*>(ShGetExecutable(linker, s));
      const int size = ShGetExecutableSize(linker, s);
      // Counting starts behind the two leading tokens. The size test also keeps a negative int
      // from turning into a huge size_t in the cast.
      if (code != nullptr && size > 2) after += CountDefinitions(code, static_cast<size_t>(size), 2);
    }
    state.counters["defs_after"] = static_cast<double>(after);
  }
  // Handles go in reverse order of construction, the linker before the stages it was given.
  ShDestruct(linker);
  ShDestruct(fragment);
  ShDestruct(vertex);
}

}  // namespace

// The last argument must fit the sources: 100 for text without a #version line, 300 for text that
// starts with #version 300 es.
BENCHMARK_CAPTURE(BM_Link, es100_wiring, kWiringVert100, kWiringFrag100, 100)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Link, es100_textured, kTexturedVert100, kTexturedFrag100, 100)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Link, es300_located, kLocatedVert300, kLocatedFrag300, 300)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Link, es100_skinning_phong, kSkinningVert100, kPhongFrag100, 100)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Link, es300_instanced_pbr, kInstancedVert300, kPbrFrag300, 300)->Unit(benchmark::kMicrosecond);
