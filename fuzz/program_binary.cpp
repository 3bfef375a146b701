// Drives the program binary reader with untrusted bytes. The first input byte
// picks raw bytes (even) or bytes whose size word and checksum are fixed up
// (odd), so the fuzzer gets past the checksum into the sections. A successful
// load must give a consistent record, and writing it must give a binary that
// reads back and writes again to the same bytes. Everything is freed on every
// path, so the sanitizers see any leak or stray access.
//
// Seeds: run with VX_FUZZ_WRITE_SEEDS=<dir> the target writes the writer's
// output for the round-trip table into <dir> and exits; the fuzz build does
// that after linking the target.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "include/program_binary.h"
#include "platform/pvx.h"
#include "tests/support/program_binary_samples.h"

namespace {

constexpr int kMaxAttributes = 64;

using Bytes = std::vector<uint8_t>;

void PutWord(Bytes& b, size_t off, uint32_t w) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(w >> (8 * i));
}

// Reads `b` from an exact-size heap block.
int Load(const Bytes& b, _linker_data2_t** d, int* ints, char** s1, char** s2) {
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(b.empty() ? 1 : b.size()));
  if (!b.empty()) std::memcpy(copy, b.data(), b.size());
  int r = tvx_load_program_binary(static_cast<uint32_t>(b.size()), copy, d, kMaxAttributes, ints,
                                  s1, s2);
  std::free(copy);
  return r;
}

bool Write(_linker_data2_t* d, const int* ints, const char* s1, const char* s2, Bytes* out) {
  void* bin = nullptr;
  uint32_t size = 0;
  if (tvx_build_program_binary(d, ints, s1, s2, &size, &bin) != 0) return false;
  out->assign(static_cast<uint8_t*>(bin), static_cast<uint8_t*>(bin) + size);
  tvx_destroy_program_binary(bin);
  return true;
}

template <class T>
bool Within(const T* p, const T* base, uint32_t count) {
  return base != nullptr && p >= base && p < base + count;
}

void CheckHasArray(uint32_t count, const void* array) { CHECK(count == 0 || array != nullptr); }

// A loaded record: no count without its array, the record's own limits, and
// pointer lists that point into the record's own arrays.
void CheckConsistent(const _linker_data2_t& d) {
  CHECK(d.kind == SH_LINKER_DATA_KIND_ZENTHO || d.kind == SH_LINKER_DATA_KIND_TOLVI);
  CHECK(d.num_vertex_variants <= SH_MAX_VARIANTS && d.num_fragment_variants <= SH_MAX_VARIANTS);
  CHECK(d.num_tf_varyings <= 64);
  CHECK(d.num_attributes <= static_cast<uint32_t>(kMaxAttributes));
  CheckHasArray(d.num_attributes, d.attributes);
  CheckHasArray(d.num_uniforms, d.uniforms);
  CheckHasArray(d.num_samplers, d.samplers);
  CheckHasArray(d.num_samplers, d.sampler_uniforms);
  CheckHasArray(d.num_varyings, d.varyings);
  CheckHasArray(d.num_varying_elements, d.varying_elements);
  CHECK(d.num_varying_elements == 0 || d.num_varyings != 0);
  CheckHasArray(d.num_outputs, d.outputs);
  CheckHasArray(d.num_uniform_buffers, d.uniform_buffers);
  CheckHasArray(d.num_active_uniform_buffers, d.active_uniform_buffers);
  CheckHasArray(d.num_active_uniforms, d.active_uniforms);
  CheckHasArray(d.num_tf_varyings, d.tf_varying_names);
  CheckHasArray(d.num_tf_varyings, d.tf_varying_name_lengths);
  CHECK(d.num_active_uniform_buffers <= d.num_uniform_buffers);
  for (uint32_t b = 0; b < d.num_uniform_buffers; ++b) {
    CheckHasArray(d.uniform_buffers[b].num_members, d.uniform_buffers[b].members);
    CheckHasArray(d.uniform_buffers[b].num_active_members, d.uniform_buffers[b].active_members);
  }
  for (uint32_t i = 0; i < d.num_vertex_variants; ++i) {
    CheckHasArray(d.num_vs_constants[i], d.vs_constants[i]);
    CheckHasArray(d.num_varying_vectors[i], d.varying_vectors[i]);
    CheckHasArray(d.num_vertex_patches[i], d.vertex_patches[i]);
    CheckHasArray(d.vertex_code[i].size, d.vertex_code[i].code);
  }
  for (uint32_t i = 0; i < d.num_fragment_variants; ++i) {
    CheckHasArray(d.num_fs_constants[i], d.fs_constants[i]);
    CheckHasArray(d.fragment_code[i].size, d.fragment_code[i].code);
  }
  for (uint32_t k = 0; k < d.num_active_uniforms; ++k) {
    const _sh_uniform_info_t* p = d.active_uniforms[k];
    bool inside = Within(p, d.uniforms, d.num_uniforms) ||
                  Within(p, d.sampler_uniforms, d.num_samplers);
    for (uint32_t b = 0; !inside && b < d.num_uniform_buffers; ++b)
      inside = Within<_sh_uniform_info_t>(p, d.uniform_buffers[b].active_members,
                                          d.uniform_buffers[b].num_active_members);
    CHECK(inside);
  }
  for (uint32_t k = 0; k < d.num_active_uniform_buffers; ++k)
    CHECK(Within<_sh_uniform_buffer_info_t>(d.active_uniform_buffers[k], d.uniform_buffers,
                                            d.num_uniform_buffers));
}

void WriteSeeds(const char* dir) {
  for (const vxtest::pb::Sample& s : vxtest::pb::RoundTripSamples()) {
    _linker_data2_t* d = s.make();
    std::vector<int> ints = vxtest::pb::AttributeInts(*d);
    Bytes b;
    CHECK(Write(d, ints.data(), vxtest::pb::kString1, vxtest::pb::kString2, &b));
    __free_linker_data(d);
    for (uint8_t mode : {0, 1}) {
      std::string path = std::string(dir) + "/seed_" + s.name + (mode ? "_fixed" : "_raw");
      FILE* f = std::fopen(path.c_str(), "wb");
      CHECK(f != nullptr);
      std::fputc(mode, f);
      std::fwrite(b.data(), 1, b.size(), f);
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
  if (size < 1) return 0;
  Bytes b(data + 1, data + size);
  if ((data[0] & 1) != 0 && b.size() >= 8) {
    PutWord(b, 0, static_cast<uint32_t>(b.size()));
    PutWord(b, 4, __program_binary_hash(b.data() + 8, static_cast<uint32_t>(b.size() - 8)));
  }

  _linker_data2_t* d = nullptr;
  int ints[kMaxAttributes];
  char* s1 = nullptr;
  char* s2 = nullptr;
  int r = Load(b, &d, ints, &s1, &s2);
  CHECK(r == 0 || r == 1 || r == 2);
  if (r == 0) {
    CHECK(d != nullptr);
    CheckConsistent(*d);
    Bytes first;
    CHECK(Write(d, ints, s1, s2, &first));
    _linker_data2_t* again = nullptr;
    int ints2[kMaxAttributes];
    char* t1 = nullptr;
    char* t2 = nullptr;
    CHECK(Load(first, &again, ints2, &t1, &t2) == 0);
    Bytes second;
    CHECK(Write(again, ints2, t1, t2, &second));
    CHECK(first == second);
    __free_linker_data(again);
    os_free(t1);
    os_free(t2);
  }
  __free_linker_data(d);
  os_free(s1);
  os_free(s2);
  return 0;
}
