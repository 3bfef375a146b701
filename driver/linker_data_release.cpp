// Release of linker data, whether assembled after a link or read back from a
// program binary (where a failed load may leave it partly filled). Every
// array is walked only when present, and the transform-feedback lists never
// past the room the record has. All five slots of each stage are released
// whatever the variant counts say: assembly fills a slot before it raises the
// count, and slots past the filled ones are zero.
#include <cstdint>

#include "driver/program_binary/binary_format.h"
#include "driver/program_binary/sampler_uniforms.h"
#include "include/linker_data.h"
#include "include/program_binary.h"
#include "platform/pvx.h"

namespace {

uint32_t Slots(uint32_t count, uint32_t room) { return count < room ? count : room; }

void FreeUniforms(_sh_uniform_info_t* list, int32_t count) {
  if (list == nullptr) return;
  for (int32_t u = 0; u < count; ++u) {
    os_free(list[u].name);
    os_free(list[u].base_name);
  }
  os_free(list);
}

}  // namespace

extern "C" VX_PROGRAM_BINARY_EXPORT void __free_linker_data(_linker_data2_t* d) {
  using vx::program_binary::Count;
  using vx::program_binary::kMaxTfVaryings;
  using vx::program_binary::kMaxVariants;
  if (d == nullptr) return;

  const int32_t samplers = Count(d->num_samplers);
  const int32_t sampler_uniforms = vx::SamplerUniformCount(d->samplers, samplers);
  if (d->samplers != nullptr) {
    for (int32_t s = 0; s < samplers; ++s) {
      os_free(d->samplers[s].name);
      os_free(d->samplers[s].base_name);
    }
    os_free(d->samplers);
  }
  FreeUniforms(d->sampler_uniforms, sampler_uniforms);
  FreeUniforms(d->uniforms, Count(d->num_uniforms));

  if (d->attributes != nullptr) {
    for (int32_t a = 0; a < Count(d->num_attributes); ++a) os_free(d->attributes[a].name);
    os_free(d->attributes);
  }
  if (d->varyings != nullptr) {
    for (int32_t v = 0; v < Count(d->num_varyings); ++v) os_free(d->varyings[v].name);
    os_free(d->varyings);
  }
  if (d->varying_elements != nullptr) {
    for (int32_t v = 0; v < Count(d->num_varying_elements); ++v)
      os_free(d->varying_elements[v].name);
    os_free(d->varying_elements);
  }
  if (d->outputs != nullptr) {
    for (int32_t o = 0; o < Count(d->num_outputs); ++o) {
      os_free(d->outputs[o].name);
      os_free(d->outputs[o].base_name);
    }
    os_free(d->outputs);
  }
  if (d->uniform_buffers != nullptr) {
    for (int32_t b = 0; b < Count(d->num_uniform_buffers); ++b) {
      _sh_uniform_buffer_info_t& blk = d->uniform_buffers[b];
      os_free(blk.name);
      os_free(blk.instance_name);
      FreeUniforms(blk.members, Count(blk.num_members));
      FreeUniforms(blk.active_members, Count(blk.num_active_members));
    }
    os_free(d->uniform_buffers);
  }
  os_free(d->active_uniforms);
  os_free(d->active_uniform_buffers);

  for (uint32_t i = 0; i < kMaxVariants; ++i) {
    os_free(d->vs_constants[i]);
    os_free(d->vertex_code[i].code);
    os_free(d->varying_vectors[i]);
    os_free(d->vertex_patches[i]);
  }
  for (uint32_t u = 0; u < kMaxVariants; ++u) {
    os_free(d->fs_constants[u]);
    os_free(d->fragment_code[u].code);
  }
  if (d->tf_varying_names != nullptr) {
    for (uint32_t e = 0; e < Slots(d->num_tf_varyings, kMaxTfVaryings); ++e)
      os_free(d->tf_varying_names[e]);
    os_free(d->tf_varying_names);
  }
  os_free(d->tf_varying_name_lengths);
  os_free(d);
}
