// Release of linker data: everything owned is freed exactly once (checked by
// the sanitizers' leak and overflow detection), also for records that a
// failed load or another generation left in unusual shapes.
#include <gtest/gtest.h>

#include "binary_helpers.h"

namespace {

using namespace vxtest;

TEST(FreeLinkerData, NullDoesNothing) { __free_linker_data(nullptr); }

TEST(FreeLinkerData, EverySampleIsReleased) {
  for (const pb::Sample& s : pb::RoundTripSamples()) __free_linker_data(s.make());
}

// A sampler used by both stages: two entries with one name and one uniform
// record, whose array holds exactly that one record.
TEST(FreeLinkerData, SplitSamplerHasOneUniform) {
  _linker_data2_t* d = pb::New(SH_LINKER_DATA_KIND_TOLVI);
  d->num_samplers = 2;
  d->samplers = pb::Array<_sh_sampler_info_t>(2);
  d->samplers[0].name = pb::Dup("s");
  d->samplers[1].name = pb::Dup("s");
  d->samplers[1].base_name = pb::Dup("s_base");
  d->sampler_uniforms = pb::Array<_sh_uniform_info_t>(1);
  d->sampler_uniforms[0].name = pb::Dup("s");
  d->sampler_uniforms[0].base_name = pb::Dup("s");
  __free_linker_data(d);
}

// Unnamed samplers (empty names read back as null) are not compared.
TEST(FreeLinkerData, UnnamedSamplers) {
  _linker_data2_t* d = pb::New(SH_LINKER_DATA_KIND_TOLVI);
  d->num_samplers = 3;
  d->samplers = pb::Array<_sh_sampler_info_t>(3);
  d->samplers[2].name = pb::Dup("t");
  d->sampler_uniforms = pb::Array<_sh_uniform_info_t>(3);
  for (int u = 0; u < 3; ++u) d->sampler_uniforms[u].name = pb::Dup("u");
  __free_linker_data(d);
}

// Counts without their arrays, as a failed load may leave them.
TEST(FreeLinkerData, CountsWithoutArrays) {
  _linker_data2_t* d = pb::New(SH_LINKER_DATA_KIND_ZENTHO);
  d->num_attributes = d->num_uniforms = d->num_samplers = d->num_varyings = 7;
  d->num_outputs = d->num_uniform_buffers = d->num_varying_elements = 7;
  d->num_tf_varyings = 3;
  d->num_uniform_buffers = 1;
  d->uniform_buffers = pb::Array<_sh_uniform_buffer_info_t>(1);
  d->uniform_buffers[0].num_members = d->uniform_buffers[0].num_active_members = 9;
  __free_linker_data(d);
}

// Variant counts past the five slots never reach the fields after them.
TEST(FreeLinkerData, VariantSlotsAreBounded) {
  _linker_data2_t* d = pb::New(SH_LINKER_DATA_KIND_TOLVI);
  d->num_vertex_variants = 9;
  d->num_fragment_variants = 0xFFFFFFFFu;
  d->num_tf_varyings = 100;
  for (auto& w : d->vertex_cntl[0].words) w = 0x51;    // just past vs_constants
  for (auto& w : d->fragment_cntl[0].words) w = 0x51;  // just past fs_constants
  d->tf_varying_names = pb::Array<char*>(64);
  for (int e = 0; e < 64; ++e) d->tf_varying_names[e] = pb::Dup("n");
  __free_linker_data(d);
}

}  // namespace

// Assembly stores each variant's arrays in its slot before it sets the variant
// count, and a failure on the way releases the record through
// __free_linker_data: the slots are released whatever the counts say (slots
// past the filled ones are zero).
TEST(FreeLinkerData, VariantSlotsFilledBeforeTheirCounts) {
  _linker_data2_t* d = pb::New(SH_LINKER_DATA_KIND_ZENTHO);
  d->varying_vectors[0] = pb::Array<_sh_varying_vector_info_t>(4);
  d->num_vs_constants[0] = 2;
  d->vs_constants[0] = pb::Array<_sh_constant_info_t>(2);
  d->vertex_code[0].size = 16;
  d->vertex_code[0].code = pb::Code(16, 1);
  d->num_vertex_patches[0] = 1;
  d->vertex_patches[0] = pb::Array<_sh_vertex_patch>(1);
  d->vertex_code[1].size = 8;
  d->vertex_code[1].code = pb::Code(8, 2);
  d->num_vertex_variants = 1;  // variant 1 failed before the count was raised
  d->num_fs_constants[0] = 1;
  d->fs_constants[0] = pb::Array<_sh_constant_info_t>(1);
  d->fragment_code[0].size = 4;
  d->fragment_code[0].code = pb::Code(4, 3);
  __free_linker_data(d);
}
