#include "linker_data_compare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vxtest {

namespace {

std::string Text(const char* s) { return s == nullptr ? std::string() : std::string(s); }

// The record's bytes with its pointer fields cleared.
template <class T, class Clear>
std::vector<unsigned char> Bytes(const T& r, Clear clear) {
  T copy;
  std::memcpy(&copy, &r, sizeof copy);
  clear(copy);
  return std::vector<unsigned char>(reinterpret_cast<unsigned char*>(&copy),
                                    reinterpret_cast<unsigned char*>(&copy) + sizeof copy);
}

void SameUniforms(const _sh_uniform_info_t* want, const _sh_uniform_info_t* got, int32_t n,
                  const std::string& what) {
  for (int32_t u = 0; u < n; ++u) {
    SCOPED_TRACE(what + "[" + std::to_string(u) + "]");
    auto clear = [](_sh_uniform_info_t& x) { x.name = x.base_name = nullptr; };
    EXPECT_EQ(Bytes(want[u], clear), Bytes(got[u], clear));
    EXPECT_EQ(Text(want[u].name), Text(got[u].name));
    EXPECT_EQ(Text(want[u].base_name), Text(got[u].base_name));
  }
}

// Where a listed uniform lives: which array and which entry.
std::string Locate(const _linker_data2_t& d, const _sh_uniform_info_t* p) {
  auto in = [&](const _sh_uniform_info_t* base, uint32_t n, const char* what) -> std::string {
    if (base != nullptr && p >= base && p < base + n) return what + std::to_string(p - base);
    return {};
  };
  std::string s = in(d.uniforms, d.num_uniforms, "uniform ");
  if (s.empty()) s = in(d.sampler_uniforms, d.num_samplers, "sampler uniform ");
  for (uint32_t b = 0; s.empty() && b < d.num_uniform_buffers; ++b)
    s = in(d.uniform_buffers[b].active_members, d.uniform_buffers[b].num_active_members,
           ("block " + std::to_string(b) + " active member ").c_str());
  return s.empty() ? "elsewhere" : s;
}

}  // namespace

void ExpectSameLinkerData(const _linker_data2_t& want, const _linker_data2_t& got) {
  // Every scalar of the record, with the pointers and their arrays compared below.
  auto clear = [](_linker_data2_t& x) {
    x.attributes = nullptr;
    x.uniforms = nullptr;
    x.samplers = nullptr;
    x.sampler_uniforms = nullptr;
    x.varyings = nullptr;
    x.varying_elements = nullptr;
    x.outputs = nullptr;
    x.uniform_buffers = nullptr;
    x.active_uniforms = nullptr;
    x.active_uniform_buffers = nullptr;
    x.tf_varying_names = nullptr;
    x.tf_varying_name_lengths = nullptr;
    for (uint32_t i = 0; i < SH_MAX_VARIANTS; ++i) {
      x.varying_vectors[i] = nullptr;
      x.vs_constants[i] = nullptr;
      x.vertex_code[i].code = nullptr;
      x.vertex_patches[i] = nullptr;
      x.fs_constants[i] = nullptr;
      x.fragment_code[i].code = nullptr;
    }
  };
  ASSERT_EQ(Bytes(want, clear), Bytes(got, clear)) << "scalar fields of the record differ";

  for (uint32_t a = 0; a < want.num_attributes; ++a) {
    SCOPED_TRACE("attribute " + std::to_string(a));
    auto c = [](_sh_attribute_info_t& x) { x.name = nullptr; };
    EXPECT_EQ(Bytes(want.attributes[a], c), Bytes(got.attributes[a], c));
    EXPECT_EQ(Text(want.attributes[a].name), Text(got.attributes[a].name));
  }
  SameUniforms(want.uniforms, got.uniforms, static_cast<int32_t>(want.num_uniforms), "uniform");
  for (uint32_t s = 0; s < want.num_samplers; ++s) {
    SCOPED_TRACE("sampler " + std::to_string(s));
    auto c = [](_sh_sampler_info_t& x) { x.name = x.base_name = nullptr; };
    EXPECT_EQ(Bytes(want.samplers[s], c), Bytes(got.samplers[s], c));
    EXPECT_EQ(Text(want.samplers[s].name), Text(got.samplers[s].name));
    EXPECT_EQ(Text(want.samplers[s].base_name), Text(got.samplers[s].base_name));
  }
  // Only the sampler uniforms that the binary stores; the rest of the room is zero.
  int32_t n = static_cast<int32_t>(want.num_samplers);
  for (int32_t s = 1; s < static_cast<int32_t>(want.num_samplers); ++s)
    if (want.samplers[s].name && want.samplers[s - 1].name && *want.samplers[s].name &&
        std::strcmp(want.samplers[s].name, want.samplers[s - 1].name) == 0) {
      --n;
    }
  SameUniforms(want.sampler_uniforms, got.sampler_uniforms, n, "sampler uniform");

  auto varyings = [](const _sh_varying_info_t* w, const _sh_varying_info_t* g, uint32_t count,
                     const char* what) {
    for (uint32_t v = 0; v < count; ++v) {
      SCOPED_TRACE(std::string(what) + " " + std::to_string(v));
      auto c = [](_sh_varying_info_t& x) { x.name = nullptr; };
      EXPECT_EQ(Bytes(w[v], c), Bytes(g[v], c));
      EXPECT_EQ(Text(w[v].name), Text(g[v].name));
    }
  };
  varyings(want.varyings, got.varyings, want.num_varyings, "varying");
  varyings(want.varying_elements, got.varying_elements, want.num_varying_elements, "element");
  for (uint32_t o = 0; o < want.num_outputs; ++o) {
    SCOPED_TRACE("output " + std::to_string(o));
    auto c = [](_sh_output_info_t& x) { x.name = x.base_name = nullptr; };
    EXPECT_EQ(Bytes(want.outputs[o], c), Bytes(got.outputs[o], c));
    EXPECT_EQ(Text(want.outputs[o].name), Text(got.outputs[o].name));
    EXPECT_EQ(Text(want.outputs[o].base_name), Text(got.outputs[o].base_name));
  }
  for (uint32_t b = 0; b < want.num_uniform_buffers; ++b) {
    SCOPED_TRACE("block " + std::to_string(b));
    const _sh_uniform_buffer_info_t& w = want.uniform_buffers[b];
    const _sh_uniform_buffer_info_t& g = got.uniform_buffers[b];
    auto c = [](_sh_uniform_buffer_info_t& x) {
      x.name = x.instance_name = nullptr;
      x.members = x.active_members = nullptr;
    };
    EXPECT_EQ(Bytes(w, c), Bytes(g, c));
    EXPECT_EQ(Text(w.name), Text(g.name));
    EXPECT_EQ(Text(w.instance_name), Text(g.instance_name));
    SameUniforms(w.members, g.members, static_cast<int32_t>(w.num_members), "member");
    SameUniforms(w.active_members, g.active_members, static_cast<int32_t>(w.num_active_members),
                 "active member");
  }
  for (uint32_t k = 0; k < want.num_active_uniforms; ++k)
    EXPECT_EQ(Locate(want, want.active_uniforms[k]), Locate(got, got.active_uniforms[k]))
        << "active uniform " << k;
  for (uint32_t k = 0; k < want.num_active_uniform_buffers; ++k)
    EXPECT_EQ(want.active_uniform_buffers[k] - want.uniform_buffers,
              got.active_uniform_buffers[k] - got.uniform_buffers)
        << "active block " << k;

  // An array of `bytes` bytes: equal contents, or null on the read side when empty.
  auto same = [](const void* w, const void* g, size_t bytes, const char* what) {
    if (bytes == 0) {
      EXPECT_EQ(g, nullptr) << what;
    } else {
      ASSERT_NE(g, nullptr) << what;
      EXPECT_EQ(0, std::memcmp(w, g, bytes)) << what;
    }
  };
  for (uint32_t i = 0; i < want.num_vertex_variants; ++i) {
    SCOPED_TRACE("vertex variant " + std::to_string(i));
    same(want.vs_constants[i], got.vs_constants[i],
         want.num_vs_constants[i] * sizeof(_sh_constant_info_t), "constants");
    same(want.varying_vectors[i], got.varying_vectors[i],
         want.num_varying_vectors[i] * sizeof(_sh_varying_vector_info_t), "varying vectors");
    same(want.vertex_patches[i], got.vertex_patches[i],
         want.num_vertex_patches[i] * sizeof(_sh_vertex_patch), "patches");
    same(want.vertex_code[i].code, got.vertex_code[i].code, want.vertex_code[i].size, "code");
  }
  for (uint32_t i = 0; i < want.num_fragment_variants; ++i) {
    SCOPED_TRACE("fragment variant " + std::to_string(i));
    same(want.fs_constants[i], got.fs_constants[i],
         want.num_fs_constants[i] * sizeof(_sh_constant_info_t), "constants");
    same(want.fragment_code[i].code, got.fragment_code[i].code, want.fragment_code[i].size,
         "code");
  }
  for (uint32_t e = 0; e < want.num_tf_varyings; ++e) {
    EXPECT_EQ(Text(want.tf_varying_names[e]), Text(got.tf_varying_names[e])) << "tf " << e;
    EXPECT_EQ(want.tf_varying_name_lengths[e], got.tf_varying_name_lengths[e]) << "tf " << e;
  }
}

}  // namespace vxtest
