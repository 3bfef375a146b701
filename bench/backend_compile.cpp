// Whole back-end compiles: the two straight-line streams and the two ES 1.00
// streams (a vertex transform, and a pixel shader with a sample, a discard
// and a loop) through SCCompileShader on Zentho with the default passes, on
// one handle. Reports compiles per second, IL tokens per second, and the most
// bytes the client allocator held at once during one compile.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "driver/client_constant_tables.h"
#include "sc_interface.h"
#include "tests/support/es100_il_streams.h"
#include "tests/support/first_light_streams.h"
#include "tools/driver_defaults.h"

namespace {

// A client allocator that counts the bytes it holds and their peak.
struct CountingClient {
  std::unordered_map<void*, uint32_t> sizes;
  size_t live = 0;
  size_t peak = 0;

  static void* Allocate(void* context, uint32_t size) {
    auto* self = static_cast<CountingClient*>(context);
    void* p = std::calloc(1, size == 0 ? 1 : size);
    if (p == nullptr) return nullptr;
    self->sizes[p] = size;
    self->live += size;
    if (self->live > self->peak) self->peak = self->live;
    return p;
  }
  static int Free(void* context, void* p) {
    auto* self = static_cast<CountingClient*>(context);
    auto it = self->sizes.find(p);
    if (it == self->sizes.end()) return 0;
    self->live -= it->second;
    self->sizes.erase(it);
    std::free(p);
    return 0;
  }
  static int QueryRegistry(void*, const char*, uint32_t*) { return 0; }
  static void* OpenFile(void*, const char*, uint32_t) { return nullptr; }
  static bool CloseFile(void*, void*) { return false; }
  static uint32_t WriteFile(void*, void*, const void*, uint32_t, uint32_t) { return 0; }
  static uint32_t ReadFile(void*, void*, void*, uint32_t) { return 0; }
};

// A vertex record's input semantics as a client presets them: input k has
// usage 0 and index k, input 1 is a generic input of index 5.
void PresetInputs(_SC_ZENTHOVSHWSHADER* vs) {
  for (uint8_t k = 0; k < SC_VS_IN_SEMANTICS; ++k) vs->vsInSemantics[k] = {0, k, -1, {-1}, {0, 0, 0, 0}};
  vs->vsInSemantics[1] = {6, 5, -1, {-1}, {0, 0, 0, 0}};
}
void PresetInputs(_SC_ZENTHOPSHWSHADER*) {}

// uniformRegisters: the float constants the stream's uniforms take, cleared
// from the source record's free-constant masks (none: the masks stay empty).
template <typename Record>
void CompileStream(benchmark::State& state, const std::vector<uint32_t>& il, int uniformRegisters = -1) {
  CountingClient counting;
  _SC_SC2CLIENT_INTERFACE client = {};
  client.targetKind = SC_TARGET_ZENTHO;
  client.context = &counting;
  client.allocate = &CountingClient::Allocate;
  client.free = &CountingClient::Free;
  client.queryRegistry = &CountingClient::QueryRegistry;
  client.openFile = &CountingClient::OpenFile;
  client.closeFile = &CountingClient::CloseFile;
  client.writeFile = &CountingClient::WriteFile;
  client.readFile = &CountingClient::ReadFile;
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* handle = SCCreate(&client, &caps);
  if (handle == nullptr) {
    state.SkipWithError("SCCreate refused the client");
    return;
  }
  _SC_SRCSHADER src = {};
  src.ilStream = il.data();
  src.ilSize = static_cast<uint32_t>(il.size());
  if (uniformRegisters >= 0) {
    const uint32_t selector = vornix_defaults::kProfileSelector;
    const uint32_t floatConstants = std::is_same_v<Record, _SC_ZENTHOPSHWSHADER>
                                        ? vornix_defaults::FragmentConstantCount(selector)
                                        : vornix_defaults::VertexConstantCount(selector);
    const es100il::FreeConstants free = es100il::FreeConstantsOf(static_cast<uint32_t>(uniformRegisters), floatConstants);
    std::memcpy(src.fConstantsAvailable, free.f, sizeof free.f);
    std::memcpy(src.iConstantsAvailable, free.i, sizeof free.i);
    std::memcpy(src.bConstantsAvailable, free.b, sizeof free.b);
  }
  ClientConstantTables tables;
  auto record = std::make_unique<Record>();
  size_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    *record = Record{};
    tables.Attach(&record->common);
    PresetInputs(record.get());
    counting.peak = counting.live;
    const size_t before = counting.live;
    state.ResumeTiming();
    const uint32_t result = SCCompileShader(handle, &src, &record->common);
    state.PauseTiming();
    if (counting.peak - before > peak) peak = counting.peak - before;
    state.ResumeTiming();
    if (result != 0) {
      state.SkipWithError("SCCompileShader failed");
      break;
    }
  }
  SCDestroy(handle);
  state.counters["compiles/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(state.iterations() * il.size()),
                                                  benchmark::Counter::kIsRate);
  state.counters["peak_bytes"] = static_cast<double>(peak);
}

void BM_CompileVertexStream(benchmark::State& state) {
  CompileStream<_SC_ZENTHOVSHWSHADER>(state, firstlight::VertexStream());
}
BENCHMARK(BM_CompileVertexStream);

void BM_CompilePixelStream(benchmark::State& state) {
  CompileStream<_SC_ZENTHOPSHWSHADER>(state, firstlight::PixelStream());
}
BENCHMARK(BM_CompilePixelStream);

void BM_CompileEs100VertexStream(benchmark::State& state) {
  CompileStream<_SC_ZENTHOVSHWSHADER>(state, es100il::VertexStream(), es100il::kVertexUniformRegisters);
}
BENCHMARK(BM_CompileEs100VertexStream);

void BM_CompileEs100PixelStream(benchmark::State& state) {
  CompileStream<_SC_ZENTHOPSHWSHADER>(state, es100il::PixelStream(), es100il::kPixelUniformRegisters);
}
BENCHMARK(BM_CompileEs100PixelStream);

}  // namespace
