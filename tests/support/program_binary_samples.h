// Hand-built linker data for the program binary's tests, fuzz seeds and
// benchmarks. Every array and name is an os_malloc/os_calloc block, so a
// sample is released with __free_linker_data like linker data from a link.
//
// The samples hold only what a binary stores: fields the binary drops (the
// other generation's control words, statistics, output layout, uniform
// no_prefix, unused variant slots) are left zero, active_uniforms lists its
// records in the order a reader rebuilds them (plain uniforms, sampler
// uniforms, then active members of listed blocks not already listed by name),
// and every active member of a listed block already carries the block's list
// position as its block_index. So reading back a sample's binary must give the
// sample again. Header-only: the fuzz target and the benchmark use it too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "include/linker_data.h"
#include "platform/pvx.h"

namespace vxtest::pb {

inline char* Dup(const char* s) {
  if (s == nullptr) return nullptr;
  size_t n = std::strlen(s) + 1;
  char* p = static_cast<char*>(os_malloc(n));
  std::memcpy(p, s, n);
  return p;
}

template <class T>
T* Array(size_t n) {
  return n == 0 ? nullptr : static_cast<T*>(os_calloc(n, sizeof(T)));
}

inline _linker_data2_t* New(uint32_t kind) {
  auto* d = static_cast<_linker_data2_t*>(os_calloc(1, sizeof(_linker_data2_t)));
  d->kind = kind;
  return d;
}

// Distinct values for every filled field, so a word stored in the wrong place
// cannot compare equal by accident.
struct Values {
  uint32_t next;
  explicit Values(uint32_t seed) : next(seed) {}
  uint32_t operator()() { return next += 0x01010101u; }
  int32_t i() { return static_cast<int32_t>((*this)()); }
  uint8_t b() { return static_cast<uint8_t>((*this)() >> 8); }
};

inline void FillUniform(_sh_uniform_info_t& u, Values& v, const char* name, const char* base,
                        int32_t block_index) {
  u.name = Dup(name);
  u.base_name = Dup(base);
  u.type = v();
  u.is_array = v();
  u.array_size = v.i();
  u.array_size_copy = v.i();
  u.vs_register = v.i();
  u.vs_component = v.i();
  u.fs_register = v.i();
  u.fs_component = v.i();
  u.reserved = v();
  u.block_index = block_index;
  u.array_stride = v.i();
  u.matrix_stride = v.i();
  u.is_row_major = v();
}

inline void FillAttributes(_linker_data2_t* d, Values& v, const std::vector<const char*>& names) {
  d->num_attributes = static_cast<uint32_t>(names.size());
  d->attributes = Array<_sh_attribute_info_t>(names.size());
  for (size_t a = 0; a < names.size(); ++a) {
    _sh_attribute_info_t& at = d->attributes[a];
    at.name = Dup(names[a]);
    at.type = v();
    at.hw_register = v.i();
    at.il_register = v.i();
    at.reserved = v();
    at.location = v.i();
    if (d->kind != SH_LINKER_DATA_KIND_TOLVI) continue;
    for (uint32_t j = 0; j < d->num_vertex_variants; ++j) {
      _sh_attribute_variant_t& var = at.variants[j];
      for (int c = 0; c < 4; ++c) {
        var.channel_mask[c] = v.b();
        var.bypass_mask[c] = v.b();
        var.hw_register[c] = v.i();
        var.bypass_register[c] = v.i();
      }
      var.flag = v();
    }
  }
}

inline void FillUniforms(_linker_data2_t* d, Values& v, const std::vector<const char*>& names) {
  d->num_uniforms = static_cast<uint32_t>(names.size());
  d->uniforms = Array<_sh_uniform_info_t>(names.size());
  for (size_t u = 0; u < names.size(); ++u) FillUniform(d->uniforms[u], v, names[u], nullptr, -1);
}

// Sampler entries with the given names and `uniforms` sampler-uniform records.
inline void FillSamplers(_linker_data2_t* d, Values& v, const std::vector<const char*>& names,
                         size_t uniforms) {
  d->num_samplers = static_cast<uint32_t>(names.size());
  d->samplers = Array<_sh_sampler_info_t>(names.size());
  for (size_t s = 0; s < names.size(); ++s) {
    _sh_sampler_info_t& sm = d->samplers[s];
    sm.name = Dup(names[s]);
    sm.base_name = Dup(s == 0 ? "base" : nullptr);
    sm.type = v();
    sm.is_array = v();
    sm.array_size = v.i();
    sm.array_size_copy = v.i();
    sm.in_vertex = v.b();
    sm.in_fragment = v.b();
    sm.unit = v();
    sm.vs_external_index = static_cast<int16_t>(v());
    sm.fs_external_index = static_cast<int16_t>(v() >> 4);
  }
  // The reader allocates room for one uniform per sampler entry.
  d->sampler_uniforms = Array<_sh_uniform_info_t>(names.size());
  for (size_t u = 0; u < uniforms; ++u)
    FillUniform(d->sampler_uniforms[u], v, names[u], nullptr, -1);
}

inline void FillVaryings(_sh_varying_info_t*& list, uint32_t& count, Values& v,
                         const std::vector<const char*>& names) {
  count = static_cast<uint32_t>(names.size());
  list = Array<_sh_varying_info_t>(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    list[i].name = Dup(names[i]);
    list[i].type = v();
    list[i].element_count = v.i();
    list[i].is_flat = v();
    list[i].vs_output_slot = v.i();
  }
}

inline void FillOutputs(_linker_data2_t* d, Values& v, const std::vector<const char*>& names) {
  d->num_outputs = static_cast<uint32_t>(names.size());
  d->outputs = Array<_sh_output_info_t>(names.size());
  for (size_t o = 0; o < names.size(); ++o) {
    _sh_output_info_t& out = d->outputs[o];
    out.name = Dup(names[o]);
    out.base_name = Dup(o == 0 ? "outs" : nullptr);
    out.type = v();
    out.draw_buffer = v.i();
    out.reserved = v();
    out.value_kind = v();
    out.is_array = v();
    out.array_size = v.i();
    out.flag0 = v.b();
    out.flag1 = v.b();
  }
}

struct BlockShape {
  const char* name;
  const char* instance;
  std::vector<const char*> members;
  std::vector<const char*> active_members;
};

// Blocks; `listed` gives, in list order, the blocks of active_uniform_buffers.
inline void FillBlocks(_linker_data2_t* d, Values& v, const std::vector<BlockShape>& blocks,
                       const std::vector<int>& listed) {
  d->num_uniform_buffers = static_cast<uint32_t>(blocks.size());
  d->uniform_buffers = Array<_sh_uniform_buffer_info_t>(blocks.size());
  d->active_uniform_buffers = Array<_sh_uniform_buffer_info_t*>(blocks.size());
  for (size_t k = 0; k < blocks.size(); ++k) {
    _sh_uniform_buffer_info_t& b = d->uniform_buffers[k];
    b.name = Dup(blocks[k].name);
    b.instance_name = Dup(blocks[k].instance);
    for (int w = 0; w < 4; ++w) b.block_words[w] = v.i();
    b.block_word = v();
    b.flag0 = v.b();
    b.flag1 = v.b();
    b.num_members = static_cast<uint32_t>(blocks[k].members.size());
    b.members = Array<_sh_uniform_info_t>(b.num_members);
    for (uint32_t m = 0; m < b.num_members; ++m)
      FillUniform(b.members[m], v, blocks[k].members[m], nullptr, static_cast<int32_t>(k));
    b.num_active_members = static_cast<uint32_t>(blocks[k].active_members.size());
    b.active_members = Array<_sh_uniform_info_t>(b.num_active_members);
    int32_t position = -1;
    for (size_t l = 0; l < listed.size(); ++l)
      if (listed[l] == static_cast<int>(k) && position < 0) position = static_cast<int32_t>(l);
    for (uint32_t m = 0; m < b.num_active_members; ++m)
      FillUniform(b.active_members[m], v, blocks[k].active_members[m], "member",
                  position >= 0 ? position : static_cast<int32_t>(k) + 100);
  }
  for (int k : listed) d->active_uniform_buffers[d->num_active_uniform_buffers++] = &d->uniform_buffers[k];
}

// active_uniforms: room for every plain uniform, sampler entry and active member.
inline void StartActiveList(_linker_data2_t* d) {
  size_t room = d->num_uniforms + d->num_samplers;
  for (uint32_t k = 0; k < d->num_uniform_buffers; ++k) room += d->uniform_buffers[k].num_active_members;
  os_free(d->active_uniforms);
  d->active_uniforms = Array<_sh_uniform_info_t*>(room);
  d->num_active_uniforms = 0;
}

inline void List(_linker_data2_t* d, _sh_uniform_info_t* u) {
  d->active_uniforms[d->num_active_uniforms++] = u;
}

inline uint8_t* Code(size_t n, uint32_t seed) {
  if (n == 0) return nullptr;
  auto* p = static_cast<uint8_t*>(os_malloc(n));
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return p;
}

inline _sh_constant_info_t* Constants(Values& v, uint32_t n) {
  auto* c = Array<_sh_constant_info_t>(n);
  for (uint32_t k = 0; k < n; ++k) {
    c[k].data_type = v();
    c[k].addressing = v();
    c[k].name = v();
    c[k].reg = v();
    c[k].aux_a = v();
    c[k].aux_b = v();
    c[k].component = v();
    for (auto& x : c[k].values) x = v();
  }
  return c;
}

struct VariantShape {
  uint32_t constants = 0;
  uint32_t varying_vectors = 0;  // kind 20 only: kind 10 stores the records empty
  uint32_t patches = 0;
  uint32_t code = 0;
};

// Control words that the binary stores for the kind.
inline void FillVertexVariant(_linker_data2_t* d, Values& v, uint32_t i, const VariantShape& s) {
  const bool target = d->kind == SH_LINKER_DATA_KIND_ZENTHO;
  for (uint32_t w = 0; w < (target ? 5u : SH_VERTEX_CNTL_WORDS); ++w) d->vertex_cntl[i].words[w] = v();
  for (auto& w : d->vs_tf_metadata[i].words) w = v.i();
  if (!target) d->vertex_variant_flags[i] = v();
  d->num_vs_constants[i] = s.constants;
  d->vs_constants[i] = Constants(v, s.constants);
  d->num_varying_vectors[i] = s.varying_vectors;
  d->varying_vectors[i] = Array<_sh_varying_vector_info_t>(s.varying_vectors);
  for (uint32_t j = 0; j < s.varying_vectors && !target; ++j) {
    _sh_varying_vector_info_t& vv = d->varying_vectors[i][j];
    vv.is_bypass = v();
    vv.vs_register = v();
    vv.mask = v();
    vv.unwritten_mask = v();
    vv.mode_flag = v();
    vv.fs_register = v();
    vv.reserved = v();
    vv.is_point_coord = v();
  }
  d->vertex_code[i].size = s.code;
  d->vertex_code[i].kind = i == 0 ? SH_VARIANT_VERTEX : i - 1;
  d->vertex_code[i].code = Code(s.code, v());
  d->num_vertex_patches[i] = s.patches;
  d->vertex_patches[i] = Array<_sh_vertex_patch>(s.patches);
  for (uint32_t j = 0; j < s.patches; ++j) {
    _sh_vertex_patch& p = d->vertex_patches[i][j];
    p.il_register = v.i();
    p.patch_word1 = v();
    p.patch_word2 = v();
    for (auto& w : p.swizzle) w = v();
  }
}

inline void FillFragmentVariant(_linker_data2_t* d, Values& v, uint32_t i, const VariantShape& s) {
  const bool target = d->kind == SH_LINKER_DATA_KIND_ZENTHO;
  for (uint32_t w = 0; w < (target ? 7u : SH_FRAGMENT_CNTL_WORDS); ++w) {
    if (!target && (w == 16 || w == 19 || w == 22)) continue;  // not stored
    d->fragment_cntl[i].words[w] = v();
  }
  d->fragment_flags[i] = v();
  if (!target) d->fragment_variant_flags[i] = v();
  d->num_fs_constants[i] = s.constants;
  d->fs_constants[i] = Constants(v, s.constants);
  d->fragment_code[i].size = s.code;
  d->fragment_code[i].kind = i == 0 ? SH_VARIANT_FRAGMENT : SH_VARIANT_FRAGMENT_ROTATION;
  d->fragment_code[i].code = Code(s.code, v());
}

inline void FillTf(_linker_data2_t* d, Values& v, const std::vector<const char*>& names) {
  d->num_tf_varyings = static_cast<uint32_t>(names.size());
  if (names.empty()) return;
  d->tf_varying_names = Array<char*>(64);
  d->tf_varying_name_lengths = Array<uint32_t>(64);
  for (size_t e = 0; e < names.size(); ++e) {
    d->tf_varying_names[e] = Dup(names[e]);
    // The driver's length may or may not count the NUL.
    d->tf_varying_name_lengths[e] = static_cast<uint32_t>(std::strlen(names[e]) + (e % 2));
  }
  d->tf_buffer_mode = v();
  for (auto& s : d->tf_buffer_size) s = v();
}

inline void FillProgram(_linker_data2_t* d, Values& v) {
  const bool target = d->kind == SH_LINKER_DATA_KIND_ZENTHO;
  for (uint32_t w = 0; w < (target ? 3u : SH_PROGRAM_WORDS); ++w) d->program_words[w] = v();
  d->shading_language = v();
  d->fs_viewport_bias_entry = v();
  d->fs_viewport_bias_bytes[0] = v.b();
  d->fs_viewport_bias_bytes[1] = v.b();
  d->uses_depth_range = v();
  d->vs_depth_range_register = v.i();
  d->fs_depth_range_register = v.i();
  d->vs_depth_range_near = v.i();
  d->fs_depth_range_near = v.i();
  d->vs_depth_range_far = v.i();
  d->fs_depth_range_far = v.i();
  d->vs_depth_range_diff = v.i();
  d->fs_depth_range_diff = v.i();
}

// ---- The round-trip table ----------------------------------------------------

inline _linker_data2_t* EmptyTarget() { return New(SH_LINKER_DATA_KIND_ZENTHO); }
inline _linker_data2_t* EmptyLater() { return New(SH_LINKER_DATA_KIND_TOLVI); }

// Kind 10 with one of everything the generation has: patches, no varying
// vectors, listed and unlisted uniforms and blocks.
inline _linker_data2_t* RichTarget() {
  _linker_data2_t* d = New(SH_LINKER_DATA_KIND_ZENTHO);
  Values v(0x10000000u);
  FillProgram(d, v);
  d->num_vertex_variants = 2;
  d->num_fragment_variants = 1;
  FillAttributes(d, v, {"a", "position"});
  FillUniforms(d, v, {"u_mvp", "u_unused", "u_color"});
  FillSamplers(d, v, {"s_tex", "s_other"}, 2);
  FillVaryings(d->varyings, d->num_varyings, v, {"v_uv", "v_color"});
  FillOutputs(d, v, {"gl_FragColor"});
  FillBlocks(d, v,
             {{"Lights", "lights", {"Lights.pos", "Lights.dir"}, {"Lights.pos"}},
              {"Unlisted", nullptr, {"Unlisted.x"}, {"Unlisted.x"}}},
             {0});
  StartActiveList(d);
  List(d, &d->uniforms[0]);
  List(d, &d->uniforms[2]);
  List(d, &d->sampler_uniforms[1]);
  List(d, &d->uniform_buffers[0].active_members[0]);
  FillVertexVariant(d, v, 0, {2, 0, 2, 10});
  FillVertexVariant(d, v, 1, {0, 0, 2, 3});
  FillFragmentVariant(d, v, 0, {1, 0, 0, 7});
  FillTf(d, v, {"v_uv", "gl_Position"});
  return d;
}

// Kind 20: attribute variants, a sampler split per stage, varying elements,
// varying vectors, a block between two listed ones left unlisted, active
// members named like a plain uniform and like each other, a member without a
// name. Blocks are listed in their own order, as a reader rebuilds the list.
inline _linker_data2_t* RichLater() {
  _linker_data2_t* d = New(SH_LINKER_DATA_KIND_TOLVI);
  Values v(0x20000000u);
  FillProgram(d, v);
  d->num_vertex_variants = 2;
  d->num_fragment_variants = 2;
  FillAttributes(d, v, {"a_pos", "a_normal", "a_uv"});
  FillUniforms(d, v, {"u_time", "shared"});
  FillSamplers(d, v, {"s_both", "s_both", "s_frag"}, 2);
  FillVaryings(d->varyings, d->num_varyings, v, {"v_m"});
  FillVaryings(d->varying_elements, d->num_varying_elements, v, {"v_m", "v_m"});
  FillOutputs(d, v, {"o_color", "o_extra"});
  FillBlocks(d, v,
             {{"First", "first", {"First.a"}, {"shared", "First.b"}},
              {"Unlisted", nullptr, {"Unlisted.a", "Unlisted.b"}, {"Unlisted.c"}},
              {"Third", "third", {}, {"First.b", "", "Third.c"}}},
             {0, 2});
  StartActiveList(d);
  List(d, &d->uniforms[0]);
  List(d, &d->uniforms[1]);
  List(d, &d->sampler_uniforms[0]);
  // Block 0: "shared" is listed as a plain uniform already.
  List(d, &d->uniform_buffers[0].active_members[1]);
  // Block 2 (list position 1): "First.b" is listed already; the unnamed member
  // always joins.
  List(d, &d->uniform_buffers[2].active_members[1]);
  List(d, &d->uniform_buffers[2].active_members[2]);
  FillVertexVariant(d, v, 0, {3, 4, 0, 128});
  FillVertexVariant(d, v, 1, {1, 0, 0, 32});
  FillFragmentVariant(d, v, 0, {2, 0, 0, 64});
  FillFragmentVariant(d, v, 1, {0, 0, 0, 0});
  FillTf(d, v, {"v_m"});
  return d;
}

// Names of length 0 and 1, null base and instance names.
inline _linker_data2_t* ShortNames() {
  _linker_data2_t* d = New(SH_LINKER_DATA_KIND_TOLVI);
  Values v(0x30000000u);
  d->num_vertex_variants = 1;
  FillAttributes(d, v, {"", "b"});
  FillUniforms(d, v, {"", "u"});
  FillSamplers(d, v, {"", "s"}, 2);
  FillVaryings(d->varyings, d->num_varyings, v, {"", "v"});
  FillOutputs(d, v, {"", "o"});
  FillBlocks(d, v, {{"", nullptr, {""}, {"m"}}}, {0});
  StartActiveList(d);
  List(d, &d->uniforms[1]);
  List(d, &d->uniform_buffers[0].active_members[0]);
  FillVertexVariant(d, v, 0, {0, 0, 0, 1});
  FillTf(d, v, {"", "t"});
  return d;
}

// The largest counts the format allows: 5 + 5 variants, 5 attribute variants
// each, 64 transform-feedback names, an 18,432-byte code stream.
inline _linker_data2_t* LargestLater() {
  _linker_data2_t* d = New(SH_LINKER_DATA_KIND_TOLVI);
  Values v(0x40000000u);
  FillProgram(d, v);
  d->num_vertex_variants = 5;
  d->num_fragment_variants = 5;
  FillAttributes(d, v, {"a0", "a1"});
  for (uint32_t i = 0; i < 5; ++i) {
    FillVertexVariant(d, v, i, {i, i == 0 ? 2u : 0u, 0, i == 0 ? 18432u : 32u * i});
    FillFragmentVariant(d, v, i, {i, 0, 0, i == 4 ? 18432u : 64u});
  }
  static char names[64][8];
  std::vector<const char*> tf;
  for (int e = 0; e < 64; ++e) {
    std::snprintf(names[e], sizeof names[e], "tf%d", e);
    tf.push_back(names[e]);
  }
  FillTf(d, v, tf);
  return d;
}

// Kind 10 at its limits: 5 + 5 variants and the largest code area.
inline _linker_data2_t* LargestTarget() {
  _linker_data2_t* d = New(SH_LINKER_DATA_KIND_ZENTHO);
  Values v(0x50000000u);
  FillProgram(d, v);
  d->num_vertex_variants = 5;
  d->num_fragment_variants = 5;
  FillAttributes(d, v, {"a0"});
  for (uint32_t i = 0; i < 5; ++i) {
    FillVertexVariant(d, v, i, {1, 0, 1, i == 2 ? 18432u : 4u});
    FillFragmentVariant(d, v, i, {1, 0, 0, i == 3 ? 18432u : 8u});
  }
  return d;
}

// Extreme field values: i16 indexes -1 and 32767, u8 fields 255.
inline _linker_data2_t* Extremes() {
  _linker_data2_t* d = New(SH_LINKER_DATA_KIND_TOLVI);
  Values v(0x60000000u);
  d->num_vertex_variants = 1;
  FillAttributes(d, v, {"a"});
  for (int c = 0; c < 4; ++c) {
    d->attributes[0].variants[0].channel_mask[c] = 255;
    d->attributes[0].variants[0].bypass_mask[c] = 255;
    d->attributes[0].variants[0].hw_register[c] = -1;
  }
  FillSamplers(d, v, {"s", "t"}, 2);
  d->samplers[0].vs_external_index = -1;
  d->samplers[0].fs_external_index = 32767;
  d->samplers[1].vs_external_index = 32767;
  d->samplers[1].fs_external_index = -1;
  d->samplers[0].in_vertex = d->samplers[0].in_fragment = 255;
  FillOutputs(d, v, {"o"});
  d->outputs[0].flag0 = d->outputs[0].flag1 = 255;
  FillBlocks(d, v, {{"B", "b", {}, {"B.x"}}}, {});
  d->uniform_buffers[0].flag0 = d->uniform_buffers[0].flag1 = 255;
  d->fs_viewport_bias_bytes[0] = d->fs_viewport_bias_bytes[1] = 255;
  d->vs_depth_range_register = -1;
  StartActiveList(d);
  FillVertexVariant(d, v, 0, {0, 0, 0, 0});
  return d;
}

struct Sample {
  const char* name;
  _linker_data2_t* (*make)();
};

inline const std::vector<Sample>& RoundTripSamples() {
  static const std::vector<Sample> samples = {
      {"empty_target", EmptyTarget}, {"empty_later", EmptyLater},
      {"rich_target", RichTarget},   {"rich_later", RichLater},
      {"short_names", ShortNames},   {"largest_later", LargestLater},
      {"largest_target", LargestTarget}, {"extremes", Extremes},
  };
  return samples;
}

// The caller's integer for each attribute, and its two strings.
inline std::vector<int> AttributeInts(const _linker_data2_t& d) {
  std::vector<int> ints(d.num_attributes);
  for (size_t a = 0; a < ints.size(); ++a) ints[a] = static_cast<int>(0x7000 + a * 31) * (a % 2 ? -1 : 1);
  return ints;
}
inline constexpr const char* kString1 = "driver-key";
inline constexpr const char* kString2 = "x";

}  // namespace vxtest::pb
