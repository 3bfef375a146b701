// Program binary throughput: writing and reading a program of 5 vertex and 5
// fragment variants with 18,432-byte code streams, and the checksum alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "include/program_binary.h"
#include "tests/support/program_binary_samples.h"

namespace {

namespace pb = vxtest::pb;

// Builds the sample that BM_Write and BM_Read share. The caller owns it and frees it with
// __free_linker_data.
_linker_data2_t* LargeProgram() {
  _linker_data2_t* d = pb::New(SH_LINKER_DATA_KIND_TOLVI);
  pb::Values v(0x77000000u);
  pb::FillProgram(d, v);
  // Set after FillProgram so that these counts stand. Both must equal the number of passes of the
  // variant loop below, whose ten streams of 18,432 bytes make 184,320 bytes of code.
  d->num_vertex_variants = 5;
  d->num_fragment_variants = 5;
  pb::FillAttributes(d, v, {"a_position", "a_normal", "a_uv0", "a_uv1", "a_color"});
  pb::FillUniforms(d, v, {"u_mvp", "u_model", "u_view", "u_light0", "u_light1", "u_time"});
  pb::FillSamplers(d, v, {"s_albedo", "s_albedo", "s_normal", "s_shadow"}, 3);
  pb::FillVaryings(d->varyings, d->num_varyings, v, {"v_uv", "v_normal", "v_world"});
  pb::FillOutputs(d, v, {"o_color"});
  pb::FillBlocks(d, v, {{"Scene", "scene", {"Scene.a", "Scene.b"}, {"Scene.a", "Scene.b"}}}, {0});
  pb::StartActiveList(d);
  for (uint32_t u = 0; u < d->num_uniforms; ++u) pb::List(d, &d->uniforms[u]);
  for (uint32_t i = 0; i < 5; ++i) {
    pb::FillVertexVariant(d, v, i, {32, i == 0 ? 8u : 0u, 0, 18432});
    pb::FillFragmentVariant(d, v, i, {32, 0, 0, 18432});
  }
  return d;
}

void BM_Write(benchmark::State& state) {
  _linker_data2_t* d = LargeProgram();
  std::vector<int> ints = pb::AttributeInts(*d);
  uint32_t size = 0;
  for (auto _ : state) {
    void* bin = nullptr;
    tvx_build_program_binary(d, ints.data(), pb::kString1, pb::kString2, &size, &bin);
    benchmark::DoNotOptimize(bin);
    // Each pass makes a new binary, so it is released within the loop, and the figure covers both
    // build and release.
    tvx_destroy_program_binary(bin);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
  state.counters["binary_bytes"] = size;
  __free_linker_data(d);
}
BENCHMARK(BM_Write);

void BM_Read(benchmark::State& state) {
  _linker_data2_t* d = LargeProgram();
  std::vector<int> ints = pb::AttributeInts(*d);
  uint32_t size = 0;
  void* bin = nullptr;
  tvx_build_program_binary(d, ints.data(), pb::kString1, pb::kString2, &size, &bin);
  // From here on the binary is used alone, so the source program can go before the loop starts.
  __free_linker_data(d);
  std::vector<int> back(64);
  for (auto _ : state) {
    _linker_data2_t* got = nullptr;
    char* s1 = nullptr;
    char* s2 = nullptr;
    // The 64 is the room in back and must not exceed its size. The program and both strings are
    // new on each pass, so they are freed inside the timed loop.
    int r = tvx_load_program_binary(size, bin, &got, 64, back.data(), &s1, &s2);
    benchmark::DoNotOptimize(r);
    __free_linker_data(got);
    os_free(s1);
    os_free(s2);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
  state.counters["binary_bytes"] = size;
  tvx_destroy_program_binary(bin);
}
BENCHMARK(BM_Read);

// One block whose active members all join the active-uniform list: the
// rebuild's name lookups dominate.
void BM_ReadManyActiveMembers(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<std::string> names(n);
  std::vector<const char*> members(n);
  for (size_t i = 0; i < n; ++i) {
    // names has its full size from the start: growing it could move the strings and leave the
    // pointers in members dangling.
    names[i] = "Block.member" + std::to_string(i);
    members[i] = names[i].c_str();
  }
  _linker_data2_t* d = pb::New(SH_LINKER_DATA_KIND_TOLVI);
  pb::Values v(0x12345678u);
  pb::FillBlocks(d, v, {{"Block", nullptr, {}, members}}, {0});
  uint32_t size = 0;
  void* bin = nullptr;
  tvx_build_program_binary(d, nullptr, nullptr, nullptr, &size, &bin);
  __free_linker_data(d);
  for (auto _ : state) {
    _linker_data2_t* got = nullptr;
    // No room for integers and null string pointers are passed, so the program is the only result
    // to free.
    int r = tvx_load_program_binary(size, bin, &got, 0, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(r);
    __free_linker_data(got);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
  tvx_destroy_program_binary(bin);
}
// The second size is twenty times the first: linear work takes about 20 times as long, while
// comparing names pair by pair would take about 400 times.
BENCHMARK(BM_ReadManyActiveMembers)->Arg(1000)->Arg(20000);

void BM_Checksum(benchmark::State& state) {
  std::vector<uint8_t> bytes(static_cast<size_t>(state.range(0)));
  // A fixed pattern, the low byte of i * 131 + 7: 7, 138, 13 and so on. As 131 is odd, each run of
  // 256 bytes holds every byte value once.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  for (auto _ : state)
    benchmark::DoNotOptimize(__program_binary_hash(bytes.data(), static_cast<uint32_t>(bytes.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Checksum)->Arg(198)->Arg(200 * 1024);

}  // namespace
