// Translator cost: the realistic shaders of the front-end benchmark, parsed
// once, then translated from the same checked tree again and again. A
// stand-in compiler handle takes the tree from ShCompile and runs the timing
// loop inside its compile call, each iteration on a fresh translator (made
// and released outside the timed part). Reports microseconds per shader (the
// time column) and IL tokens written per second (code and literal
// definitions of every function).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "frontend/info_sink.h"
#include "frontend/shader_handles.h"
#include "platform/pvx_test_hooks.h"
#include "realistic_shaders.h"
#include "sh_interface.h"
#include "tools/driver_defaults.h"
#include "translator/kyv_compiler.h"
#include "translator/translator.h"

namespace {

using namespace benchshaders;

class RepeatingTranslator : public TCompiler {
 public:
  RepeatingTranslator(EShLanguage stage, int version, benchmark::State& state)
      : TCompiler(stage, sink_), version_(version), state_(state) {}

  bool compile(TIntermNode* root) override {
    bool ok = true;
    int64_t tokens = 0;
    for (auto _ : state_) {
      state_.PauseTiming();
      TCompiler* translator = ConstructCompiler(getLanguage(), version_ == 300 ? 1 : 0);
      translator->setCompilerOptions(getCompilerOptions());
      state_.ResumeTiming();
      ok = translator->compile(root) && ok;
      state_.PauseTiming();
      for (const KyvFunction* f : static_cast<TKyvCompiler*>(translator)->GetFunctions()) {
        tokens += static_cast<int64_t>(f->code.size() + f->literalCode.size());
      }
      DeleteCompiler(translator);
      state_.ResumeTiming();
    }
    tokens_ = tokens;
    return ok;
  }

  int64_t tokens() const { return tokens_; }

 private:
  TInfoSink sink_;
  int version_;
  benchmark::State& state_;
  int64_t tokens_ = 0;
};

void Discard(const pvx::LogRecord&, void*) {}

bool Setup() {
  // The lowerings still to land report an internal error through the system
  // log on every translation; writing those lines would be timed too.
  pvx::SetLogSink(Discard, nullptr, true);
  return SetUpFrontEnd();
}

void BM_Translate(benchmark::State& state, const char* source, EShLanguage stage, int version) {
  static const bool ready = Setup();
  (void)ready;
  RepeatingTranslator* compiler = new RepeatingTranslator(stage, version, state);
  ShHandle handle = static_cast<TShHandleBase*>(compiler);
  ShCompilerOptions options = {};
  options.generateCode = 1;
  options.glslVersion = static_cast<uint32_t>(version);
  // The uniform-block size limit in bytes, the default device's target word.
  options.optionWord16 = vornix_defaults::kUniformBlockBytes;
  const char* strings[1] = {source};
  // A shader whose translation reports an error is still timed; the counter
  // tells the two apart.
  const int translated = ShCompile(handle, strings, 1, &options);
  state.counters["translated"] = translated;
  state.counters["il_tokens_per_second"] =
      benchmark::Counter(static_cast<double>(compiler->tokens()), benchmark::Counter::kIsRate);
  state.counters["il_tokens"] =
      state.iterations() > 0 ? static_cast<double>(compiler->tokens()) / static_cast<double>(state.iterations()) : 0.0;
  ShDestruct(handle);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Translate, es100_vertex, kSkinningVert100, EShLangVertex, 100)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Translate, es100_fragment, kPhongFrag100, EShLangFragment, 100)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Translate, es300_vertex, kInstancedVert300, EShLangVertex, 300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Translate, es300_fragment, kPbrFrag300, EShLangFragment, 300)->Unit(benchmark::kMicrosecond);
