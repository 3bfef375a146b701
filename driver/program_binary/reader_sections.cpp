// The program-level sections of the reader: attributes, uniforms, samplers
// with their uniform records, varyings and varying elements, outputs, and
// uniform blocks with the rebuild of the active-uniform list.
#include <cstdint>

#include "driver/program_binary/binary_format.h"
#include "driver/program_binary/reader_sections.h"
#include "driver/program_binary/sampler_uniforms.h"
#include "platform/pvx.h"

namespace vx::program_binary {

namespace {

// Appends to active_uniforms within its room; a full list is a broken binary.
bool AppendActive(ReadContext& ctx, _sh_uniform_info_t* u) {
  _linker_data2_t* d = ctx.data;
  // active_capacity is the allocated length of the list, and 0 while there is none, so a binary
  // that flags more records than there is room for ends here instead of writing past the list.
  if (d->num_active_uniforms >= ctx.active_capacity) {
    ctx.cursor->error = kReadPastEnd;
    return false;
  }
  // The list holds pointers into the record arrays, so those arrays must not be moved or freed
  // while it is in use.
  d->active_uniforms[d->num_active_uniforms++] = u;
  return true;
}

// Uniform records into `list`, the flagged ones appended to active_uniforms.
void ReadListedUniforms(ReadContext& ctx, _sh_uniform_info_t* list, int32_t count) {
  for (int32_t u = 0; u < count && ctx.cursor->error == kReadOk; ++u) {
    uint32_t flag = 0;
    read_uniform_info(ctx.cursor, &list[u], &flag);
    // The error test keeps out a record whose flag was read but whose strings then failed.
    if (flag != 0 && ctx.cursor->error == kReadOk) AppendActive(ctx, &list[u]);
  }
}

void ReadAttributes(ReadContext& ctx) {
  ProgramBinReadBuffer_* c = ctx.cursor;
  _linker_data2_t* d = ctx.data;
  const int32_t n = Count(d->num_attributes);
  if (!AllocateArray(c, &d->attributes, n)) return;
  // Binaries of kind kKindTarget carry no variant records, so their attributes follow one another
  // directly even when the header gives a vertex variant count.
  const int32_t variants = d->kind == kKindLater ? Count(d->num_vertex_variants) : 0;
  for (int32_t a = 0; a < n; ++a) {
    // An error from the previous record, its strings and variants included, makes this marker read
    // fail, which is how the loop ends after a failure.
    if (!prg_bin_rd_marker(c)) return;
    uint64_t p = c->highWater - 4;
    _sh_attribute_info_t& at = d->attributes[a];
    at.type = prg_bin_rd_word(c, p + 4);
    at.hw_register = static_cast<int32_t>(prg_bin_rd_word(c, p + 8));
    at.il_register = static_cast<int32_t>(prg_bin_rd_word(c, p + 12));
    at.reserved = prg_bin_rd_word(c, p + 16);
    // The entry point has refused counts above max_attributes and a null array, so the index stays
    // inside what the caller declared.
    ctx.attribute_ints[a] = 0;
    ctx.attribute_ints[a] = static_cast<int>(prg_bin_rd_word(c, p + 20));
    at.location = static_cast<int32_t>(prg_bin_rd_word(c, p + 24));
    // The value is dropped, but the read is needed: it moves highWater to p + 32, where the name
    // starts. Without it the name would be read from p + 28.
    prg_bin_rd_word(c, p + 28);
    prg_bin_rd_string(c, &at.name);
    for (int32_t v = 0; v < variants; ++v) {  // at most five: checked at the header
      if (!prg_bin_rd_marker(c)) break;
      uint64_t q = c->highWater - 4;
      _sh_attribute_variant_t& var = at.variants[v];
      // Each byte field occupies a four-byte slot, hence the step of 4. The fields run from q + 4
      // to q + 72, and the last register read leaves highWater there for the next marker.
      for (uint32_t k = 0; k < 4; ++k) var.channel_mask[k] = prg_bin_rd_byte(c, q + 4 + 4 * k);
      for (uint32_t k = 0; k < 4; ++k) var.bypass_mask[k] = prg_bin_rd_byte(c, q + 20 + 4 * k);
      for (uint32_t k = 0; k < 4; ++k)
        var.hw_register[k] = static_cast<int32_t>(prg_bin_rd_word(c, q + 36 + 4 * k));
      var.flag = prg_bin_rd_word(c, q + 52);
      for (uint32_t k = 0; k < 4; ++k)
        var.bypass_register[k] = static_cast<int32_t>(prg_bin_rd_word(c, q + 56 + 4 * k));
    }
  }
}

void ReadUniforms(ReadContext& ctx) {
  _linker_data2_t* d = ctx.data;
  // ReadSamplers and the block rebuild append to this same list, so the reset has to come before
  // them.
  d->num_active_uniforms = 0;
  if (!AllocateArray(ctx.cursor, &d->uniforms, Count(d->num_uniforms))) return;
  ReadListedUniforms(ctx, d->uniforms, Count(d->num_uniforms));
}

void ReadSamplers(ReadContext& ctx) {
  ProgramBinReadBuffer_* c = ctx.cursor;
  _linker_data2_t* d = ctx.data;
  const int32_t n = Count(d->num_samplers);
  if (n == 0) return;
  if (!AllocateArray(c, &d->samplers, n)) return;
  for (int32_t s = 0; s < n; ++s) {
    if (!prg_bin_rd_marker(c)) return;
    uint64_t p = c->highWater - 4;
    _sh_sampler_info_t& sm = d->samplers[s];
    sm.type = prg_bin_rd_word(c, p + 4);
    sm.is_array = prg_bin_rd_word(c, p + 8);
    sm.array_size = static_cast<int32_t>(prg_bin_rd_word(c, p + 12));
    sm.array_size_copy = static_cast<int32_t>(prg_bin_rd_word(c, p + 16));
    sm.in_vertex = prg_bin_rd_byte(c, p + 20);
    sm.in_fragment = prg_bin_rd_byte(c, p + 24);
    sm.unit = prg_bin_rd_word(c, p + 28);
    sm.vs_external_index = static_cast<int16_t>(prg_bin_rd_half(c, p + 32));
    // The two halfwords share one four-byte slot. This second one brings highWater to p + 36,
    // where the name starts; the first alone would leave it at p + 34.
    sm.fs_external_index = static_cast<int16_t>(prg_bin_rd_half(c, p + 34));
    prg_bin_rd_string(c, &sm.name);
    if (c->error == kReadOk) prg_bin_rd_string(c, &sm.base_name);
  }
  const int32_t uniforms = SamplerUniformCount(d->samplers, n);
  if (!CountFits(c, uniforms, kMinUniform)) return;
  if (!AllocateArray(c, &d->sampler_uniforms, n)) return;
  ReadListedUniforms(ctx, d->sampler_uniforms, uniforms);
}

void ReadVaryingList(ProgramBinReadBuffer_* c, _sh_varying_info_t* list, int32_t count) {
  for (int32_t v = 0; v < count; ++v) {
    if (!prg_bin_rd_marker(c)) return;
    uint64_t p = c->highWater - 4;
    _sh_varying_info_t& vr = list[v];
    vr.type = prg_bin_rd_word(c, p + 4);
    vr.element_count = static_cast<int32_t>(prg_bin_rd_word(c, p + 8));
    vr.is_flat = prg_bin_rd_word(c, p + 12);
    vr.vs_output_slot = static_cast<int32_t>(prg_bin_rd_word(c, p + 16));
    prg_bin_rd_string(c, &vr.name);
  }
}

void ReadVaryings(ReadContext& ctx) {
  ProgramBinReadBuffer_* c = ctx.cursor;
  _linker_data2_t* d = ctx.data;
  // Elements without varyings were refused at the header.
  if (Count(d->num_varyings) == 0) return;
  if (!AllocateArray(c, &d->varyings, Count(d->num_varyings))) return;
  if (!AllocateArray(c, &d->varying_elements, Count(d->num_varying_elements))) return;
  // Both lists use the same record layout and lie one after the other, so these two calls must
  // keep the order of the binary.
  ReadVaryingList(c, d->varyings, Count(d->num_varyings));
  ReadVaryingList(c, d->varying_elements, Count(d->num_varying_elements));
}

void ReadOutputs(ReadContext& ctx) {
  ProgramBinReadBuffer_* c = ctx.cursor;
  _linker_data2_t* d = ctx.data;
  const int32_t n = Count(d->num_outputs);
  if (!AllocateArray(c, &d->outputs, n)) return;
  for (int32_t o = 0; o < n; ++o) {
    if (!prg_bin_rd_marker(c)) return;
    uint64_t p = c->highWater - 4;
    _sh_output_info_t& out = d->outputs[o];
    out.type = prg_bin_rd_word(c, p + 4);
    out.draw_buffer = static_cast<int32_t>(prg_bin_rd_word(c, p + 8));
    out.reserved = prg_bin_rd_word(c, p + 12);
    out.value_kind = prg_bin_rd_word(c, p + 16);
    out.is_array = prg_bin_rd_word(c, p + 20);
    out.array_size = static_cast<int32_t>(prg_bin_rd_word(c, p + 24));
    out.flag0 = prg_bin_rd_byte(c, p + 28);
    out.flag1 = prg_bin_rd_byte(c, p + 32);
    prg_bin_rd_string(c, &out.name);
    prg_bin_rd_string(c, &out.base_name);
  }
}

// Member records of one block; their list flags are not used.
bool ReadMembers(ProgramBinReadBuffer_* c, _sh_uniform_info_t** out, int32_t count) {
  if (!AllocateArray(c, out, count)) return false;
  for (int32_t m = 0; m < count && c->error == kReadOk; ++m) {
    uint32_t flag = 0;
    read_uniform_info(c, &(*out)[m], &flag);
  }
  return c->error == kReadOk;
}

// The names already in active_uniforms, as an open-addressing set of
// pointers to them, so that the rebuild's "is this name listed?" costs one
// probe sequence instead of a walk over the list.
struct NameSet {
  const char** slots = nullptr;
  uint64_t mask = 0;

  static uint64_t Hash(const char* s) {
    uint64_t h = 1469598103934665603ull;
    for (; *s != '\0'; ++s) h = (h ^ static_cast<uint8_t>(*s)) * 1099511628211ull;
    return h;
  }
  bool Allocate(uint64_t entries) {
    // A power of two lets a mask stand in for the remainder, and twice the entries leaves at least
    // half the slots empty, so a probe in Insert meets an empty slot and ends. For 9 entries the
    // capacity goes from 16 to 32 and mask is 31.
    uint64_t capacity = 16;
    while (capacity < 2 * entries) capacity *= 2;
    slots = static_cast<const char**>(os_calloc(1, static_cast<size_t>(capacity * sizeof(char*))));
    mask = capacity - 1;
    return slots != nullptr;
  }
  // Adds `name`; false when an equal name is present already.
  bool Insert(const char* name) {
    for (uint64_t i = Hash(name) & mask;; i = (i + 1) & mask) {
      if (slots[i] == nullptr) {
        // The set keeps the pointer, not a copy, so the name must outlive the set; Release frees
        // the table alone.
        slots[i] = name;
        return true;
      }
      if (os_strcmp(slots[i], name) == 0) return false;
    }
  }
  void Release() { os_free(slots); }
};

// Active members of the listed blocks join active_uniforms unless a listed
// entry already has their (non-null) name; a member without a name always joins.
void RebuildActiveUniforms(ReadContext& ctx, uint64_t total_active_members) {
  _linker_data2_t* d = ctx.data;
  // Room for the whole earlier list plus the active members of all blocks, listed or not, so the
  // appends below cannot run out. The name set is sized by the same number.
  uint64_t room = uint64_t{d->num_uniforms} + total_active_members + d->num_samplers;
  void* grown = os_realloc(d->active_uniforms, static_cast<size_t>(room * sizeof(void*)));
  if (grown == nullptr) {
    ctx.cursor->error = kReadOutOfMemory;
    return;
  }
  d->active_uniforms = static_cast<_sh_uniform_info_t**>(grown);
  ctx.active_capacity = room;
  NameSet listed;
  if (!listed.Allocate(room)) {
    ctx.cursor->error = kReadOutOfMemory;
    return;
  }
  for (uint32_t k = 0; k < d->num_active_uniforms; ++k)
    if (d->active_uniforms[k]->name != nullptr) listed.Insert(d->active_uniforms[k]->name);
  for (uint32_t b = 0; b < d->num_active_uniform_buffers; ++b) {
    const _sh_uniform_buffer_info_t* blk = d->active_uniform_buffers[b];
    for (int32_t m = 0; m < Count(blk->num_active_members); ++m) {
      _sh_uniform_info_t* member = &blk->active_members[m];
      // Insert also records the name, so of several members with equal names, in one block or in
      // different ones, only the first in reading order joins.
      if (member->name != nullptr && !listed.Insert(member->name)) continue;
      if (!AppendActive(ctx, member)) {
        listed.Release();
        return;
      }
    }
  }
  listed.Release();
}

void ReadUniformBlocks(ReadContext& ctx) {
  ProgramBinReadBuffer_* c = ctx.cursor;
  _linker_data2_t* d = ctx.data;
  d->num_active_uniform_buffers = 0;
  const int32_t n = Count(d->num_uniform_buffers);
  if (!AllocateArray(c, &d->uniform_buffers, n)) return;
  if (!AllocateArray(c, &d->active_uniform_buffers, n)) return;
  uint64_t total_active = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (!prg_bin_rd_marker(c)) return;
    uint64_t p = c->highWater - 4;
    _sh_uniform_buffer_info_t& blk = d->uniform_buffers[k];
    // The record's first three words go to slots 2, 0 and 1, so offsets and slots do not run in
    // step here.
    blk.block_words[2] = static_cast<int32_t>(prg_bin_rd_word(c, p + 4));
    blk.block_words[0] = static_cast<int32_t>(prg_bin_rd_word(c, p + 8));
    blk.block_words[1] = static_cast<int32_t>(prg_bin_rd_word(c, p + 12));
    blk.block_words[3] = prg_bin_rd_word(c, p + 16);
    blk.block_word = prg_bin_rd_word(c, p + 20);
    blk.num_members = prg_bin_rd_word(c, p + 24);
    blk.num_active_members = prg_bin_rd_word(c, p + 28);
    blk.flag0 = prg_bin_rd_byte(c, p + 32);
    blk.flag1 = prg_bin_rd_byte(c, p + 36);
    uint32_t listed = prg_bin_rd_word(c, p + 40);
    prg_bin_rd_string(c, &blk.name);
    prg_bin_rd_string(c, &blk.instance_name);
    if (c->error != kReadOk) return;
    const int64_t members = Count(blk.num_members);
    const int64_t active = Count(blk.num_active_members);
    // A negative count is turned into -1 rather than added: 5 members with -3 active ones would
    // give 2 and pass. The sum is 64-bit because two large 32-bit counts can exceed the 32-bit
    // range.
    if (!CountFits(c, members < 0 || active < 0 ? -1 : members + active, kMinUniform)) return;
    if (!ReadMembers(c, &blk.members, static_cast<int32_t>(members))) return;
    if (!ReadMembers(c, &blk.active_members, static_cast<int32_t>(active))) return;
    // blk refers to an element of d->uniform_buffers, so the pointer outlasts this pass of the
    // loop. A block is listed at most once, which keeps the index below n.
    if (listed != 0) d->active_uniform_buffers[d->num_active_uniform_buffers++] = &blk;
    total_active += static_cast<uint64_t>(active);
  }
  // The rebuild waits for the end of the loop because it needs the total over all blocks to size
  // the list. With no active members the list stays as uniforms and samplers left it.
  if (total_active != 0) RebuildActiveUniforms(ctx, total_active);
}

}  // namespace

// The calls follow the order of the sections in the binary, because each one begins at highWater,
// where the one before it stopped. The blocks must also come after uniforms and samplers, since
// the rebuild compares member names with the entries those two have listed.
void ReadProgramSections(ReadContext& ctx) {
  ReadAttributes(ctx);
  ReadUniforms(ctx);
  ReadSamplers(ctx);
  ReadVaryings(ctx);
  ReadOutputs(ctx);
  ReadUniformBlocks(ctx);
}

}  // namespace vx::program_binary
