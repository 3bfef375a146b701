// Allocation throughput of the back end's arena and the front end's page pool,
// with the bytes each holds at its peak.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "backend/ir/arena.h"
#include "frontend/pool_alloc.h"

namespace {

// Client callbacks over the C heap, as a driver would pass them.
class HeapOwner final : public ArenaOwner {
 public:
  void* ClientAllocate(uint32_t size) override { return std::calloc(1, size); }
  void ClientFree(void* p) override { std::free(p); }
  [[noreturn]] void OutOfMemoryExit() override { std::abort(); }
};

// Both allocators are emptied whenever they hold this much, as a compile would.
constexpr size_t kReleaseAt = 16u << 20;

void BM_ArenaMalloc(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  HeapOwner owner;
  Arena arena(&owner);
  size_t peak = 0;
  size_t sinceRelease = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(arena.Malloc(size));
    sinceRelease += size;
    if (sinceRelease >= kReleaseAt) {
      const size_t held = arena.Size();
      if (held > peak) peak = held;
      arena.ReleaseInternal();
      sinceRelease = 0;
    }
  }
  if (arena.Size() > peak) peak = arena.Size();
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
  state.counters["allocs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes_held"] = static_cast<double>(peak);
}

void BM_PoolAllocate(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  TPoolAllocator pool(false, 32768, 16);
  size_t peak = 0;
  size_t sinceRelease = 0;
  auto held = [&pool] { return pool.getUsedPageCount() * pool.getPageBytes(); };
  for (auto _ : state) {
    benchmark::DoNotOptimize(pool.allocate(size));
    sinceRelease += size;
    if (sinceRelease >= kReleaseAt) {
      if (held() > peak) peak = held();
      pool.popAll();  // pages go to the free list and are reused
      sinceRelease = 0;
    }
  }
  if (held() > peak) peak = held();
  pool.popAll();
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
  state.counters["allocs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes_held"] = static_cast<double>(peak);
}

BENCHMARK(BM_ArenaMalloc)->Arg(8)->Arg(64)->Arg(256);
BENCHMARK(BM_PoolAllocate)->Arg(8)->Arg(64)->Arg(256);

}  // namespace
