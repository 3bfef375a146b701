// The later generation's linker-data fillers: program words with the constant
// ranges, attributes with their per-variant columns, varyings and their
// elements, the varying vectors that link vertex outputs to fragment inputs,
// code streams with their control records, samplers split per stage, fragment
// outputs, statistics and the release of a hardware record.
//
// The records may come from a back end outside this library, so every count a
// record carries is bounded by the room the driver allocates for its array,
// and every usage index is looked up only inside the 33-entry usage tables.
#include <cstring>

#include "driver/code_stream.h"
#include "driver/kvask_fillers.h"
#include "driver/stage_il_processing.h"
#include "driver/tolvi_generation.h"
#include "platform/pvx.h"

namespace {

// Marks an absent register, map entry or slot in the signed fields, where 0 is a valid value.
constexpr int32_t kNone = -1;
// The counterpart for unsigned control words: it is stored before the search for a register, so
// that register 0 is not mistaken for a hit.
constexpr uint32_t kNoRegister = 0xFC;
constexpr uint32_t kSelectorNone = SC_TOLVI_SELECTOR_NONE;
constexpr const char kLogTag[] = "Vornix-SC";
// Compared with the caller's target word. On this target vertex outputs may be bypassed, and the
// search for the lowest varying register starts at 0x80 instead of 0x3F.
constexpr uint32_t kWideAlignmentTarget = 4;

uint32_t Capped(uint32_t count, uint32_t room) { return count < room ? count : room; }

// A semantic packs the usage in its low byte, the usage index in the next byte and a special kind
// in the top byte. 0x0306 is usage 6 with index 3; 0x02000000 is special kind 2.
uint32_t Usage(uint32_t semantic) { return semantic & 0xFF; }
uint32_t UsageIndex(uint32_t semantic) { return (semantic >> 8) & 0xFF; }
uint32_t SpecialKind(uint32_t semantic) { return semantic >> 24; }
bool IsSpecialInput(uint32_t semantic) {
  const uint32_t k = SpecialKind(semantic);
  return k >= 1 && k <= 3;
}

uint32_t PopCount(uint32_t v) { return static_cast<uint32_t>(__builtin_popcount(v)); }

// Bit k for every channel k whose selector reads a channel (is not "none").
uint32_t ChannelMask(const uint32_t (&selector)[4]) {
  uint32_t mask = 0;
  for (uint32_t k = 0; k < 4; ++k)
    if (selector[k] != kSelectorNone) mask |= 1u << k;
  return mask;
}
// Bit k for every channel k whose selector names one of the four channels.
uint32_t UsedChannelMask(const uint32_t (&selector)[4]) {
  uint32_t mask = 0;
  for (uint32_t k = 0; k < 4; ++k)
    if (selector[k] < 4) mask |= 1u << k;
  return mask;
}
bool UsesChannel(const uint32_t (&selector)[4], uint32_t channel) {
  for (uint32_t s : selector)
    if (s == channel) return true;
  return false;
}

// The usage-table entry of IL register `r`, or -1 when the table has none:
// usage indexes run to 255 while the tables hold registers 0-32.
int32_t MapEntry(const int32_t* map, uint32_t r) {
  return map != nullptr && r < kUsageTableEntries ? map[r] : kNone;
}

// A null record or a null array counts as empty whatever the stored count says, so loops bounded
// by this result need no further null checks. The two counters below follow the same rule.
uint32_t VsInputCount(const _SC_TOLVI_VSHWSHADER* r) {
  return r != nullptr && r->inputs != nullptr ? Capped(r->num_inputs, SC_TOLVI_VS_INPUTS) : 0;
}
uint32_t VsOutputCount(const _SC_TOLVI_VSHWSHADER* r) {
  return r != nullptr && r->outputs != nullptr ? Capped(r->num_outputs, SC_TOLVI_VS_OUTPUTS) : 0;
}
uint32_t PsInputCount(const _SC_TOLVI_PSHWSHADER* r) {
  return r != nullptr && r->inputs != nullptr ? Capped(r->num_inputs, SC_TOLVI_PS_INPUTS) : 0;
}

const void* CodeOf(const _SC_TOLVI_CODE_HOLDER* holder) {
  return holder != nullptr ? holder->code : nullptr;
}

// Low count, high count and first high register of a stage's constants.
struct ConstantRange {
  uint32_t low = 0, high = 0, first = 0;
};

// The word must not be zero, since __builtin_clz and __builtin_ctz are undefined for 0; RangeOf
// tests each word first. For 0x30 (bits 4 and 5) this gives 6 and the lowest-bit version gives 5.
uint32_t HighestBitPlusOne(uint32_t word) { return 32 - static_cast<uint32_t>(__builtin_clz(word)); }
uint32_t LowestBitPlusOne(uint32_t word) { return static_cast<uint32_t>(__builtin_ctz(word)) + 1; }

// Works out the ranges from the nine usage words. Words 0-5 cover the low registers 0-191 and
// words 6-8 the high registers 192-287. Without a program or a hardware record everything stays 0.
ConstantRange RangeOf(const sclProgram* program) {
  ConstantRange r;
  if (program == nullptr) return r;
  // With relative addressing the usage bits are not consulted; a fixed range is reported instead.
  // `first` stays 0, so the stored high base becomes 0 too.
  if (program->relativeConstants != 0) {
    r.low = 272;
    r.high = 271;
    return r;
  }
  uint32_t usage[9] = {};
  if (program->hardwareRecord != nullptr) TolviReadConstantUsage(program->hardwareRecord, usage);
  // The test happens before the decrement, so the unsigned index runs from 5 down to 0 without
  // wrapping. The first nonzero word from the top holds the highest register in use.
  for (uint32_t w = 6; w-- > 0;)
    if (usage[w] != 0) {
      r.low = 32 * w + HighestBitPlusOne(usage[w]);
      break;
    }
  // Bits 4 and 5 of word 6 give 192 + 6 = 198, one past the highest register, counted from
  // register 0 and not from 192.
  for (uint32_t w = 9; w-- > 6;)
    if (usage[w] != 0) {
      r.high = 32 * w + HighestBitPlusOne(usage[w]);
      break;
    }
  // Stored one too high so that 0 can mean "no high register". For the same bits 4 and 5 this is
  // 197, and the caller takes one off to get register 196.
  for (uint32_t w = 6; w < 9; ++w)
    if (usage[w] != 0) {
      r.first = 32 * w + LowestBitPlusOne(usage[w]);
      break;
    }
  return r;
}

// Columns of a matrix type, 0 for any other type.
uint32_t MatrixColumns(uint32_t type) {
  switch (type) {
    case 0x8B5A:  // MAT2
    case 0x8B65:  // MAT2x3
    case 0x8B66:  // MAT2x4
      return 2;
    case 0x8B5B:  // MAT3
    case 0x8B67:  // MAT3x2
    case 0x8B68:  // MAT3x4
      return 3;
    case 0x8B5C:  // MAT4
    case 0x8B69:  // MAT4x2
    case 0x8B6A:  // MAT4x3
      return 4;
    default:
      return 0;
  }
}

// Elements of a varying: a matrix's columns, otherwise its element count; at
// least one, so the element index always advances within what was allocated.
uint32_t VaryingElements(const ShVaryingInfo& v) {
  const uint32_t columns = MatrixColumns(v.type);
  // A negative element count is treated as 0 before the cast; otherwise it would turn into a huge
  // unsigned number and inflate the allocation.
  const uint32_t n = columns != 0 ? columns : (v.elementCount > 0 ? static_cast<uint32_t>(v.elementCount) : 0);
  return n > 0 ? n : 1;
}

// The register of the first vertex output that carries mapped usage index m,
// or -1. Position and point size never match; a generic output matches its
// usage index, any other usage only m 0 (slot 0).
int32_t OutputSlot(const _SC_TOLVI_VSHWSHADER* record, int32_t m) {
  const uint32_t outputs = VsOutputCount(record);
  for (uint32_t o = 0; o < outputs; ++o) {
    const _SC_TOLVI_VS_OUTPUT& out = record->outputs[o];
    const uint32_t usage = Usage(out.semantic);
    if (usage == 0 || usage == 1) continue;
    if (usage == 6) {
      if (static_cast<int32_t>(UsageIndex(out.semantic)) == m) return static_cast<int32_t>(out.reg);
    } else if (m == 0) {
      return 0;
    }
  }
  return kNone;
}

// Fills one entry with its own copy of the name. False means that a name existed but could not be
// copied; a varying without a name is not a failure. The other fields are set even then.
bool FillVarying(_sh_varying_info_t& out, const ShVaryingInfo& in, int32_t slot) {
  out.type = in.type;
  out.element_count = in.elementCount;
  out.is_flat = in.isFlat;
  out.name = CopyLinkerText(in.name);
  out.vs_output_slot = slot;
  return in.name == nullptr || out.name != nullptr;
}

// Texture units a sampler of `type` takes.
uint32_t SamplerUnits(uint32_t type) {
  // Decides how far the unit counter moves: a type listed with 3 placed at unit 2 makes the next
  // sampler of that stage start at unit 5.
  switch (type) {
    case 0x8BD0:
    case 0x8BE3:
    case 0x8BE4:
    case 0x8BE7:
    case 0x8D66:
      return 3;
    case 0x8BCF:
    case 0x8BD1:
    case 0x8FBA:
      return 2;
    default:
      return 1;
  }
}

void SetWord(_sh_fragment_cntl_t* cntl, uint32_t word, uint32_t value) { cntl->words[word] = value; }

}  // namespace

// Only a change of view on the same memory: null stays null, and the caller must know that the
// record is a vertex one, because nothing is checked.
const _SC_TOLVI_VSHWSHADER* TolviVertexRecord(const _SC_HWSHADER* record) {
  return reinterpret_cast<const _SC_TOLVI_VSHWSHADER*>(record);
}
const _SC_TOLVI_PSHWSHADER* TolviPixelRecord(const _SC_HWSHADER* record) {
  return reinterpret_cast<const _SC_TOLVI_PSHWSHADER*>(record);
}

// Copies nine words by byte offset, so `usage` needs room for nine and the record must not be
// null. The copy leaves the record untouched.
void TolviReadConstantUsage(const _SC_HWSHADER* record, uint32_t* usage) {
  std::memcpy(usage, reinterpret_cast<const uint8_t*>(record) + offsetof(_SC_HWSHADER, fConstantUsage),
              9 * sizeof(uint32_t));
}

uint32_t TolviCodeLength(const _SC_HWSHADER* record) {
  uint32_t length = 0;
  std::memcpy(&length, reinterpret_cast<const uint8_t*>(record) + offsetof(_SC_HWSHADER, CodeLenInByte),
              sizeof(length));
  return length;
}

// Clears the program words before anything is added to them, then stores the flags and both
// stages' constant ranges. Either program may be null; its range words then stay 0. It has no
// failing path.
uint32_t TolviSetProgramLinkerData(_linker_data2_t* data, uint32_t vertexConstantLimit,
                                   uint32_t fragmentConstantLimit, const sclProgram* vertex,
                                   const sclProgram* fragment) {
  for (uint32_t& w : data->program_words) w = 0;
  data->kind = SH_LINKER_DATA_KIND_TOLVI;
  uint32_t& flags = data->program_words[SH_PROGWORD_TOLVI_PROGRAM_FLAGS];
  if (fragment != nullptr && fragment->pointCoordRead != 0) flags |= SH_PROGRAM_FLAG_POINT_COORD;
  if (fragment != nullptr && fragment->derivativesUsed != 0) flags |= SH_PROGRAM_FLAG_DERIVATIVES;

  struct Stage {
    const sclProgram* program;
    uint32_t limit;
    uint32_t num, low, base;
  };
  // Pairs each stage with its limit and its three word indexes, so one loop serves both and the
  // stages cannot drift apart.
  const Stage stages[2] = {
      {vertex, vertexConstantLimit, SH_PROGWORD_TOLVI_VS_NUM_CONSTANTS,
       SH_PROGWORD_TOLVI_VS_LOW_CONSTANTS, SH_PROGWORD_TOLVI_VS_HIGH_CONSTANT_BASE},
      {fragment, fragmentConstantLimit, SH_PROGWORD_TOLVI_FS_NUM_CONSTANTS,
       SH_PROGWORD_TOLVI_FS_LOW_CONSTANTS, SH_PROGWORD_TOLVI_FS_HIGH_CONSTANT_BASE}};
  for (const Stage& s : stages) {
    const ConstantRange r = RangeOf(s.program);
    // The total reaches up to the highest register of either range, not the sum of two counts: low
    // 10 and high 198 give 198, which is then cut to the stage's limit.
    const uint32_t top = r.high > r.low ? r.high : r.low;
    data->program_words[s.low] = r.low;
    data->program_words[s.num] = top < s.limit ? top : s.limit;
    data->program_words[s.base] = r.first > 0 ? r.first - 1 : 0;
  }
  return 1;
}

// True as soon as one output is marked for bypass, and only on the one target that supports it.
// TolviSetAttributeInfos uses this to skip the bypass search altogether.
bool isShaderVSBypassable(const _SC_HWSHADER* vertexRecord, uint32_t targetWord) {
  if (vertexRecord == nullptr || targetWord != kWideAlignmentTarget) return false;
  const _SC_TOLVI_VSHWSHADER* r = TolviVertexRecord(vertexRecord);
  const uint32_t outputs = VsOutputCount(r);
  for (uint32_t o = 0; o < outputs; ++o)
    if (r->outputs[o].bypass != 0) return true;
  return false;
}

// Looks for a bypassed generic output whose register equals `ilRegister`, which the caller passes
// as a value already mapped through the attribute table. The mask and fragment register of the
// matching varying vector are then stored in the attribute's column. Without a match the column is
// left as it was, so the caller clears it beforehand.
void FillVSBypass(_sh_attribute_info_t* attribute, const _SC_HWSHADER* vertexRecord,
                  const _sh_varying_vector_info_t* vectors, int32_t ilRegister,
                  uint32_t vectorCount, uint32_t variant, uint32_t column) {
  // `variant` and `column` index fixed arrays in the attribute, hence the range checks ahead of
  // any write.
  if (attribute == nullptr || vertexRecord == nullptr || vectors == nullptr || vectorCount == 0 ||
      variant >= SH_MAX_VARIANTS || column >= 4)
    return;
  const _SC_TOLVI_VSHWSHADER* r = TolviVertexRecord(vertexRecord);
  const uint32_t outputs = VsOutputCount(r);
  for (uint32_t o = 0; o < outputs; ++o) {
    const _SC_TOLVI_VS_OUTPUT& out = r->outputs[o];
    if (Usage(out.semantic) != 6 || out.bypass == 0 ||
        static_cast<int32_t>(out.reg) != ilRegister)
      continue;
    for (uint32_t v = 0; v < vectorCount; ++v) {
      const _sh_varying_vector_info_t& vec = vectors[v];
      // The vector has to be marked as bypassed too. If no vector fits this output, the search
      // goes on with the next output.
      if (vec.vs_register != out.reg || vec.is_bypass == 0) continue;
      _sh_attribute_variant_t& sub = attribute->variants[variant];
      sub.bypass_mask[column] = static_cast<uint8_t>(vec.mask & 15);
      sub.bypass_register[column] = static_cast<int32_t>(vec.fs_register);
      return;
    }
  }
}

// Called once per vertex variant on the same attribute array: names and types are filled the first
// time, the columns of `variant` each time. The varying vectors must already be filled, as the
// bypass columns are taken from them. Returns 0 for a variant out of range or a failed name copy,
// which leaves later attributes unfilled.
uint32_t TolviSetAttributeInfos(_sh_attribute_info_t* attributes,
                                _sh_varying_vector_info_t* varyingVectors,
                                uint32_t varyingVectorCount, uint32_t variant, uint32_t count,
                                const ShAttributeInfo* records, const _SC_HWSHADER* vertexRecord,
                                const int32_t* attributeMap, uint32_t targetWord) {
  if (variant >= SH_MAX_VARIANTS) return 0;
  const bool bypassable = isShaderVSBypassable(vertexRecord, targetWord);
  const _SC_TOLVI_VSHWSHADER* record = TolviVertexRecord(vertexRecord);
  const uint32_t inputs = VsInputCount(record);
  for (uint32_t a = 0; a < count; ++a) {
    _sh_attribute_info_t& out = attributes[a];
    _sh_attribute_variant_t& sub = out.variants[variant];
    const ShAttributeInfo& in = records[a];
    // A name that is already there comes from an earlier variant's call; copying it again would
    // leak the first copy.
    if (out.name == nullptr) {
      out.name = CopyLinkerText(in.name);
      if (in.name != nullptr && out.name == nullptr) return 0;
      out.type = in.type;
      out.reserved = 0;
    }
    // The current IL register and location start afresh for each attribute,
    // and with no register: an attribute the program does not hold is not
    // searched as IL register 0 and never takes its predecessor's register.
    int32_t current = kNone;
    int32_t location = kNone;
    // Limited to 0-4 because the per-variant arrays have four columns; a negative register count
    // yields no columns.
    const uint32_t columns =
        in.registerCount < 1 ? 0 : (in.registerCount > 4 ? 4u : static_cast<uint32_t>(in.registerCount));
    // Moves to column c's table entry. A column without an entry keeps the slot and location of
    // the column before it, so these two variables carry state through the loop.
    auto follow = [&](uint32_t c) {
      const int32_t m = MapEntry(attributeMap, in.ilRegister + c);
      if (m != kNone) {
        current = m;
        location = in.location;
      }
    };
    // These two fields are shared by all variants and are rewritten on every call, so they
    // describe the variant filled last. The registers kept per variant are in `sub`.
    out.hw_register = kNone;
    out.il_register = kNone;
    sub.flag = 0;
    if (columns != 0 && inputs != 0) {
      for (uint32_t c = 0; c < columns; ++c) {
        follow(c);
        sub.hw_register[c] = kNone;
        if (current < 0) continue;
        for (uint32_t i = 0; i < inputs; ++i) {
          // Both sides go through the same table, so slots are compared and not IL registers. If
          // the table maps register 5 to slot 2, an attribute at register 5 matches the input with
          // usage index 5, as both give 2. Special inputs are passed over because they belong to
          // no attribute.
          const _SC_TOLVI_INPUT& e = record->inputs[i];
          if (IsSpecialInput(e.semantic) || MapEntry(attributeMap, UsageIndex(e.semantic)) != current)
            continue;
          sub.hw_register[c] = static_cast<int32_t>(e.reg);
          sub.channel_mask[c] = static_cast<uint8_t>(ChannelMask(e.selector));
          // Column 0 stands for the whole attribute: its register, slot and mode flag are the ones
          // stored outside the column arrays.
          if (c == 0) {
            out.hw_register = static_cast<int32_t>(e.reg);
            out.il_register = current;
            sub.flag = e.in_mode == 1 || e.in_mode == 3 ? 1 : 0;
          }
          break;
        }
      }
    } else if (columns != 0) {
      for (uint32_t c = 0; c < columns; ++c) {
        follow(c);
        sub.hw_register[c] = kNone;
      }
    }
    out.location = columns == 0 ? kNone : location;
    // FillVSBypass writes only on a match, so all four columns are reset first, including those
    // beyond the attribute's own count.
    for (uint32_t c = 0; c < 4; ++c) {
      sub.bypass_mask[c] = 0;
      sub.bypass_register[c] = 0;
    }
    if (bypassable && varyingVectors != nullptr && varyingVectorCount > 0) {
      // The first pass left the last column's slot behind; a first column without a table entry
      // would otherwise pick it up.
      current = kNone;
      for (uint32_t c = 0; c < columns; ++c) {
        follow(c);
        if (current >= 0)
          FillVSBypass(&out, vertexRecord, varyingVectors, current, varyingVectorCount, variant, c);
      }
    }
  }
  return 1;
}

// Fills two arrays: `varyings` with one entry per varying, and a new flat list with one entry per
// element. A MAT3 followed by a plain vector gives 2 varyings and 4 elements, the vector at index
// 3. Each element repeats the varying's type and count and differs only in its vertex output slot.
uint32_t TolviSetVaryingInfos(_sh_varying_info_t* varyings, _sh_varying_info_t** elements,
                              uint32_t count, uint32_t* elementCount,
                              const ShVaryingInfo* records, const _SC_HWSHADER* vertexRecord,
                              const int32_t*, const int32_t* varyingMap) {
  *elements = nullptr;
  *elementCount = 0;
  // Summed in 64 bits so that large element counts cannot wrap to a small allocation that the fill
  // loop would then overrun.
  uint64_t total = 0;
  for (uint32_t v = 0; v < count; ++v) total += VaryingElements(records[v]);
  if (total == 0) return 1;
  // The list starts zeroed and is handed to the caller before it is filled. After a failed fill
  // the caller therefore holds a list whose unfilled entries have null names.
  auto* list = static_cast<_sh_varying_info_t*>(os_calloc(total, sizeof(_sh_varying_info_t)));
  if (list == nullptr) return 0;
  *elements = list;
  *elementCount = static_cast<uint32_t>(total);
  // Gives the caller's array the same property: entries not reached before a failure have null
  // names.
  std::memset(varyings, 0, sizeof(_sh_varying_info_t) * count);

  const _SC_TOLVI_VSHWSHADER* record = TolviVertexRecord(vertexRecord);
  uint32_t e = 0;
  for (uint32_t v = 0; v < count; ++v) {
    const ShVaryingInfo& in = records[v];
    const int32_t m = MapEntry(varyingMap, in.ilRegister);
    // A varying without a map entry has no vertex output (slot -1); it is
    // not searched as if it were the varying at register 0.
    const int32_t slot = m == kNone ? kNone : OutputSlot(record, m);
    // The varying itself and its element 0 are filled alike, each with a separate copy of the
    // name, so both can be released independently.
    if (!FillVarying(varyings[v], in, slot) || !FillVarying(list[e], in, slot)) return 0;
    const uint32_t n = VaryingElements(in);
    for (uint32_t k = 1; k < n; ++k) {
      // Element k is sought k slots after the varying's first slot, not through its own table
      // entry. With the first element at slot 4, element 2 is sought at slot 6. The register test
      // stops at the end of the 33-entry table.
      const bool mapped = m != kNone && in.ilRegister + k < kUsageTableEntries;
      const int32_t slotK = mapped ? OutputSlot(record, m + static_cast<int32_t>(k)) : kNone;
      if (!FillVarying(list[e + k], in, slotK)) return 0;
    }
    e += n;
  }
  return 1;
}

// Links pixel inputs to vertex outputs, one vector per input of usage 25 or 6. The pixel record is
// changed on the way: selectors that do not fit the vertex output are rewritten in it. Returns 0
// when the vectors exceed `capacity`, with `count` set to those already filled.
uint32_t TolviSetVaryingVectorInfos(_sh_varying_vector_info_t* vectors, uint32_t capacity,
                                    uint32_t* count, const _SC_HWSHADER* vertexRecord,
                                    _SC_HWSHADER* pixelRecord, uint32_t) {
  *count = 0;
  const _SC_TOLVI_VSHWSHADER* vs = TolviVertexRecord(vertexRecord);
  auto* ps = reinterpret_cast<_SC_TOLVI_PSHWSHADER*>(pixelRecord);
  const uint32_t inputs = PsInputCount(ps);
  const uint32_t outputs = VsOutputCount(vs);
  uint32_t n = 0;
  int32_t pointCoord = kNone;
  for (uint32_t i = 0; i < inputs; ++i) {
    _SC_TOLVI_INPUT& in = ps->inputs[i];
    const uint32_t usage = Usage(in.semantic);
    if (usage != 25 && usage != 6) continue;
    if (n >= capacity || vectors == nullptr) {
      *count = n;
      return 0;
    }
    _sh_varying_vector_info_t& vec = vectors[n];
    vec = _sh_varying_vector_info_t{};
    // Fragment registers are stored 8 above the record's numbering; the cache logging takes the 8
    // off again.
    vec.fs_register = in.reg + 8;
    // Point coordinates are recognised by their selectors and match no output by semantic. The
    // vector gets two channels now, and its vertex register only in the second pass below.
    if (in.selector[0] == 6 || in.selector[1] == 7) {
      vec.mask = 3;
      vec.is_point_coord = 1;
      vec.mode_flag = in.in_mode == 1 ? 1 : 0;
      pointCoord = static_cast<int32_t>(n);
      ++n;
      continue;
    }
    const _SC_TOLVI_VS_OUTPUT* match = nullptr;
    // Compares usage and usage index only; the special kind in the top byte is left out. The first
    // matching output wins.
    for (uint32_t o = 0; o < outputs && match == nullptr; ++o)
      if ((vs->outputs[o].semantic & 0xFFFF) == (in.semantic & 0xFFFF)) match = &vs->outputs[o];
    if (match != nullptr) {
      // Brings the input in line with the output: a channel the vertex stage does not write is
      // turned off, and any other channel is forced to read its own position. Both cases are
      // logged because they alter what the shader reads.
      for (uint32_t c = 0; c < 4; ++c) {
        if (in.selector[c] == kSelectorNone) continue;
        if (match->selector[c] == kSelectorNone) {
          os_alog(2, kLogTag, nullptr, __LINE__, "TolviSetVaryingVectorInfos",
                  "Shader VS-FS varying linkage mismatch detected. Programming FS to read from "
                  "uninitialized data.");
          in.selector[c] = kSelectorNone;
        } else if (in.selector[c] != c) {
          os_alog(2, kLogTag, nullptr, __LINE__, "TolviSetVaryingVectorInfos",
                  "Shader illegal FS varying swizzle detected. Overriding FS to default swizzle.");
          in.selector[c] = c;
        }
      }
      vec.is_bypass = match->bypass != 0 ? 1 : 0;
      vec.vs_register = match->reg;
      vec.mode_flag = match->out_mode == 1 || match->out_mode == 3 ? 1 : 0;
      // The mask follows what the vertex stage writes, not what the fragment stage reads, so it
      // may contain channels the input ignores.
      vec.mask = UsedChannelMask(match->selector);
    } else {
      // Nothing writes this input, so each channel it reads is also recorded as unwritten. The
      // vertex register keeps the 0 from the reset above.
      vec.mask = vec.unwritten_mask = ChannelMask(in.selector);
    }
    ++n;
  }
  // Assigns the point coordinate to the first vertex output with the same mode and enough
  // channels. This waits until the first pass has ended and applies only to the last point
  // coordinate found.
  if (pointCoord != kNone && outputs != 0) {
    _sh_varying_vector_info_t& vec = vectors[pointCoord];
    const uint32_t wanted = PopCount(vec.mask);
    for (uint32_t o = 0; o < outputs; ++o) {
      const _SC_TOLVI_VS_OUTPUT& out = vs->outputs[o];
      if ((out.out_mode == 1) != (vec.mode_flag == 1)) continue;
      if (PopCount(UsedChannelMask(out.selector)) < wanted) continue;
      vec.vs_register = out.reg;
      // Each missing channel among the first two moves the mask up by one. For an output that uses
      // only channels 2 and 3, the mask goes from 3 to 6 to 12, which are exactly those channels.
      if (!UsesChannel(out.selector, 0)) vec.mask <<= 1;
      if (!UsesChannel(out.selector, 1)) vec.mask <<= 1;
      break;
    }
  }
  *count = n;
  return 1;
}

// Clears the control record before any check, so a return of -1 leaves it zeroed. It then hands
// the code to the stream and derives the control words from the inputs, the outputs and the
// finished varying vectors.
int32_t TolviSetupVertexStreamAndCntl(_sh_code_stream_t* stream, _sh_vertex_cntl_t* cntl,
                                      const _sh_varying_vector_info_t* varyingVectors,
                                      uint32_t varyingVectorCount, const _SC_HWSHADER* vertexRecord,
                                      uint32_t variantKind, uint32_t targetWord) {
  // The first binning pass is set up as having no varyings, so its vector and channel totals stay
  // 0 even when vectors are passed in.
  if (variantKind == SH_VARIANT_VERTEX_BIN_FIRST_PASS) varyingVectorCount = 0;
  *cntl = _sh_vertex_cntl_t{};
  if (vertexRecord == nullptr) return -1;
  const _SC_TOLVI_VSHWSHADER* r = TolviVertexRecord(vertexRecord);
  if (FillCodeStream(stream, SH_LINKER_DATA_KIND_TOLVI, CodeOf(r->code_holder),
                     TolviCodeLength(vertexRecord), variantKind, targetWord) != 0)
    return -1;
  uint32_t* w = cntl->words;
  // Has to come before the loops below, which overwrite these words only for registers that exist.
  w[SH_VCNTL_TOLVI_POSITION_REGISTER] = kNoRegister;
  w[SH_VCNTL_TOLVI_POINT_SIZE_REGISTER] = kNoRegister;
  w[SH_VCNTL_TOLVI_SPECIAL_INPUT_1] = kNoRegister;
  w[SH_VCNTL_TOLVI_SPECIAL_INPUT_3] = kNoRegister;
  w[SH_VCNTL_TOLVI_SPECIAL_INPUT_2] = kNoRegister;
  const uint32_t inputs = VsInputCount(r);
  for (uint32_t i = 0; i < inputs; ++i) {
    const _SC_TOLVI_INPUT& e = r->inputs[i];
    switch (SpecialKind(e.semantic)) {
      case 1: w[SH_VCNTL_TOLVI_SPECIAL_INPUT_1] = e.reg; break;
      case 3: w[SH_VCNTL_TOLVI_SPECIAL_INPUT_3] = e.reg; break;
      case 2: w[SH_VCNTL_TOLVI_SPECIAL_INPUT_2] = e.reg; break;
      // Only ordinary inputs add to the component total, by the number of channels they read;
      // special inputs just record their register.
      default: w[SH_VCNTL_TOLVI_INPUT_COMPONENTS] += PopCount(ChannelMask(e.selector)); break;
    }
  }
  const uint32_t outputs = VsOutputCount(r);
  for (uint32_t o = 0; o < outputs; ++o) {
    const _SC_TOLVI_VS_OUTPUT& e = r->outputs[o];
    const uint32_t usage = Usage(e.semantic);
    if (usage != 0 && usage != 1) continue;
    w[usage == 0 ? SH_VCNTL_TOLVI_POSITION_REGISTER : SH_VCNTL_TOLVI_POINT_SIZE_REGISTER] = e.reg;
    w[SH_VCNTL_TOLVI_POSITION_BYPASS] = e.bypass;
    w[SH_VCNTL_TOLVI_POINT_SIZE_BYPASS] = e.bypass;
  }
  // Splits the varying channels into three totals: bypassed, with mode flag and without. An
  // unbypassed vector with mask 7 and no mode flag adds 1 to the vector count and 3 to the last
  // total.
  for (uint32_t v = 0; varyingVectors != nullptr && v < varyingVectorCount; ++v) {
    const _sh_varying_vector_info_t& vec = varyingVectors[v];
    const uint32_t bits = PopCount(vec.mask);
    if (vec.is_bypass == 0) {
      ++w[SH_VCNTL_TOLVI_UNBYPASSED_VECTORS];
      w[vec.mode_flag != 0 ? SH_VCNTL_TOLVI_MODE_FLAG_CHANNELS : SH_VCNTL_TOLVI_NO_MODE_FLAG_CHANNELS] += bits;
    } else {
      w[SH_VCNTL_TOLVI_BYPASSED_CHANNELS] += bits;
    }
  }
  w[SH_VCNTL_TOLVI_HW_WORD1] = r->hw_word1;
  w[SH_VCNTL_TOLVI_HW_WORD0] = r->hw_word0;
  w[SH_VCNTL_TOLVI_HW_WORD2] = r->hw_word2;
  w[SH_VCNTL_TOLVI_HW_WORD3] = r->hw_word3;
  return 0;
}

// The fragment counterpart, with the same contract of a cleared control record and -1 on failure.
// The first vertex record is needed only to find the modes of matching outputs and may be null;
// the flags are written on success only.
int32_t TolviSetupFragmentStreamAndCntl(_sh_code_stream_t* stream, _sh_fragment_cntl_t* cntl,
                                        uint32_t* fragmentFlags, uint32_t varyingVectorCount,
                                        const ShOutputInfo* outputs, uint32_t outputCount,
                                        const _SC_HWSHADER* pixelRecord,
                                        const _SC_HWSHADER* firstVertexRecord,
                                        uint32_t variantKind, uint32_t targetWord) {
  *cntl = _sh_fragment_cntl_t{};
  if (pixelRecord == nullptr) return -1;
  const _SC_TOLVI_PSHWSHADER* r = TolviPixelRecord(pixelRecord);
  if (FillCodeStream(stream, SH_LINKER_DATA_KIND_TOLVI, CodeOf(r->code_holder),
                     TolviCodeLength(pixelRecord), variantKind, targetWord) != 0)
    return -1;
  SetWord(cntl, SH_FCNTL_TOLVI_HW_WORD1, r->hw_word1);
  SetWord(cntl, SH_FCNTL_TOLVI_HW_WORD2, r->hw_word2);
  SetWord(cntl, SH_FCNTL_TOLVI_KILL_WORD, r->kill_word);
  SetWord(cntl, SH_FCNTL_TOLVI_HW_WORD0, r->hw_word0);
  SetWord(cntl, SH_FCNTL_TOLVI_VARYING_VECTORS, varyingVectorCount);
  SetWord(cntl, SH_FCNTL_TOLVI_PS_WORD_A, r->ps_word_a);
  SetWord(cntl, SH_FCNTL_TOLVI_PS_WORD_B, r->ps_word_b);
  SetWord(cntl, SH_FCNTL_TOLVI_PS_WORD_C, r->ps_word_c);
  SetWord(cntl, SH_FCNTL_TOLVI_INPUT_BITS, r->input_bits);
  // Each word is narrowed to a byte and the four are packed into one control word in memory order,
  // which RebuildPixel undoes.
  uint8_t bytes[4];
  for (int k = 0; k < 4; ++k) bytes[k] = static_cast<uint8_t>(r->byte_words[k]);
  std::memcpy(&cntl->words[SH_FCNTL_TOLVI_BYTE_WORDS], bytes, sizeof(bytes));
  SetWord(cntl, SH_FCNTL_TOLVI_NUM_PS_OUTPUTS, r->num_ps_outputs);
  SetWord(cntl, SH_FCNTL_TOLVI_OUTPUT_MASK, r->output_mask);
  SetWord(cntl, SH_FCNTL_TOLVI_HW_WORD3, r->hw_word3);

  // Runs over the full table and not just num_ps_outputs, so a non-null output array must have
  // SC_TOLVI_PS_OUTPUTS entries.
  for (uint32_t i = 0; r->outputs != nullptr && i < SC_TOLVI_PS_OUTPUTS; ++i) {
    const _SC_TOLVI_PS_OUTPUT& e = r->outputs[i];
    uint32_t* entry = &cntl->words[SH_FCNTL_TOLVI_OUTPUT_ENTRIES + SH_FCNTL_TOLVI_OUTPUT_ENTRY_WORDS * i];
    // Bit 0 comes from the record and bits 1-2 from the value kind of the declared output: bit 0
    // set with kind 2 gives 5. The kind is added only if the output's draw buffer is i, or 0 where
    // the output mask lacks bit i.
    uint32_t flag = e.word1 & 1;
    const int32_t wanted = (r->output_mask >> i) & 1 ? static_cast<int32_t>(i) : 0;
    if (outputs != nullptr && i < outputCount && outputs[i].drawBuffer == wanted)
      flag |= (outputs[i].valueKind & 3) << 1;
    entry[0] = e.word0;
    entry[1] = flag;
    entry[2] = e.word2;
  }

  const _SC_TOLVI_VSHWSHADER* vs = TolviVertexRecord(firstVertexRecord);
  const uint32_t vsOutputs = VsOutputCount(vs);
  // This starting value is what gets stored when no input qualifies.
  uint32_t lowest = targetWord == kWideAlignmentTarget ? 0x80 : 0x3F;
  uint32_t positionChannels = 0;
  uint32_t* w = cntl->words;
  const uint32_t inputs = PsInputCount(r);
  for (uint32_t i = 0; i < inputs; ++i) {
    const _SC_TOLVI_INPUT& e = r->inputs[i];
    const uint32_t usage = Usage(e.semantic);
    if (usage == 12) {
      w[SH_FCNTL_TOLVI_FRONT_FACING_READ] = 1;
      w[SH_FCNTL_TOLVI_FRONT_FACING_REGISTER] = e.reg;
    } else if (usage == 5) {
      // the primitive coordinate takes no interpolator setting
    } else if (usage == 0) {
      struct Shape {
        uint32_t s[4], mask;
        bool xy, zw;
      };
      static constexpr Shape kShapes[] = {{{0, 1, 2, 3}, 15, true, true},
                                          {{0, 1, 2, 8}, 7, true, true},
                                          {{0, 1, 8, 8}, 3, true, false},
                                          {{0, 8, 8, 8}, 1, true, false},
                                          {{2, 3, 8, 8}, 12, false, true}};
      // The position words are set only for an exact match with one of these selector patterns.
      // With a pattern that covers both halves at register 4, xy is at 4 and zw at 6; the pattern
      // starting at channel 2 has zw at the register itself. Other patterns leave the words alone,
      // but their channels are still counted below.
      for (const Shape& shape : kShapes) {
        if (std::memcmp(shape.s, e.selector, sizeof(shape.s)) != 0) continue;
        w[SH_FCNTL_TOLVI_FRAG_POS_MASK] |= shape.mask;
        if (shape.xy) w[SH_FCNTL_TOLVI_FRAG_POS_REGISTER_XY] = e.reg;
        if (shape.zw) w[SH_FCNTL_TOLVI_FRAG_POS_REGISTER_ZW] = shape.xy ? e.reg + 2 : e.reg;
        break;
      }
      positionChannels = PopCount(ChannelMask(e.selector));
    } else {
      // The matching vertex output's mode takes precedence over the input's own, which serves only
      // when no output matches. Modes 0 and 2 do not take part in the search for the lowest
      // register.
      uint32_t mode = e.in_mode;
      for (uint32_t o = 0; o < vsOutputs; ++o)
        if ((vs->outputs[o].semantic & 0xFFFF) == (e.semantic & 0xFFFF)) {
          mode = vs->outputs[o].out_mode;
          break;
        }
      if (mode != 0 && mode != 2 && e.reg < lowest) lowest = e.reg;
    }
  }
  // Each of the low four input bits counts as two channels and front facing as one. Four position
  // channels, input bits of 3 and front facing read give 4 + 4 + 1 = 9.
  w[SH_FCNTL_TOLVI_INPUT_CHANNELS] =
      positionChannels + 2 * PopCount(r->input_bits & 15) + w[SH_FCNTL_TOLVI_FRONT_FACING_READ];
  w[SH_FCNTL_TOLVI_LOWEST_VARYING_REGISTER] = lowest;
  // The value is stored in two parts, so 13 becomes high 3 and low 1. All three words stay 0 when
  // the controlling word is 0.
  if (r->ps_word_e != 0) {
    w[SH_FCNTL_TOLVI_PS_WORD_E_SET] = 1;
    w[SH_FCNTL_TOLVI_PS_WORD_F_HIGH] = r->ps_word_f >> 2;
    w[SH_FCNTL_TOLVI_PS_WORD_F_LOW] = r->ps_word_f & 3;
  }
  if (r->ps_word_g != 0) {
    w[SH_FCNTL_TOLVI_PS_WORD_G_SET] = 1;
    w[SH_FCNTL_TOLVI_PS_WORD_H] = r->ps_word_h;
    w[SH_FCNTL_TOLVI_PS_WORD_G] = r->ps_word_g;
  }
  *fragmentFlags = r->kill_word != 0 ? uint32_t{SH_FRAGMENT_FLAG_KILL} : 0u;
  return 0;
}

// The later generation has no vertex patches.
int32_t TolviSetupVertexPatchInfo(_sh_vertex_patch** patches, uint32_t* count,
                                  const _linker_data2_t*, const _SC_HWSHADER*) {
  *patches = nullptr;
  *count = 0;
  return 0;
}

// Fills one stage's sampler entry and, if `makeUniform` is set, the matching uniform. `uniform`
// may be null otherwise. On a failed name copy it returns -1 with the entry partly filled and the
// unit counter unmoved.
int32_t TolviSetSamplerInfo(_sh_sampler_info_t* entry, _sh_uniform_info_t* uniform,
                            const ShSamplerInfo& record, bool vertexEntry, bool fragmentEntry,
                            uint32_t* unit, bool makeUniform) {
  const int32_t size = record.isArray != 0 ? record.arraySize : 0;
  entry->name = CopyLinkerText(record.name);
  entry->base_name = CopyLinkerText(record.baseName);
  if ((record.name != nullptr && entry->name == nullptr) ||
      (record.baseName != nullptr && entry->base_name == nullptr))
    return -1;
  entry->type = record.type;
  entry->is_array = record.isArray;
  entry->array_size = entry->array_size_copy = size;
  entry->in_vertex = vertexEntry ? 1 : 0;
  entry->in_fragment = fragmentEntry ? 1 : 0;
  // Takes the stage's current unit; the counter moves past this sampler only at the end, after
  // every copy has succeeded.
  entry->unit = *unit;
  entry->vs_external_index = record.vsExternalIndex;
  entry->fs_external_index = record.fsExternalIndex;
  if (makeUniform) {
    uniform->name = CopyLinkerText(record.name);
    uniform->base_name = CopyLinkerText(record.baseName);
    if ((record.name != nullptr && uniform->name == nullptr) ||
        (record.baseName != nullptr && uniform->base_name == nullptr))
      return -1;
    uniform->type = record.type;
    uniform->is_array = record.isArray;
    uniform->array_size = uniform->array_size_copy = size;
    uniform->vs_register = record.vsExternalIndex;
    uniform->fs_register = record.fsExternalIndex;
    uniform->vs_component = 0x7FFFFFFF;
    uniform->fs_component = 0x7FFFFFFF;
    uniform->block_index = -1;
    uniform->array_stride = 0;
    uniform->is_row_major = 0;
  }
  *unit += SamplerUnits(record.type);
  return 0;
}

// Gives a sampler used by both stages two entries but a single uniform. With A in both stages, B
// in the vertex and C in the fragment stage, there are 4 entries and 3 uniforms; if each takes one
// unit, A is at unit 0 in both stages and B and C are at unit 1 in theirs. On entry `count` is the
// number of records, on success the number of entries filled.
int32_t TolviSetSamplerInfos(_sh_sampler_info_t** samplers, _sh_uniform_info_t* samplerUniforms,
                             uint32_t* count, const ShSamplerInfo* records) {
  const uint32_t recordCount = *count;
  uint32_t entries = recordCount;
  for (uint32_t s = 0; s < recordCount; ++s)
    if (records[s].usedInVertex != 0 && records[s].usedInFragment != 0) ++entries;
  if (entries != recordCount) {
    // Nothing is in the old array yet: a new zeroed one of the right size.
    auto* grown = static_cast<_sh_sampler_info_t*>(os_calloc(entries, sizeof(_sh_sampler_info_t)));
    // The old array is released only once the new one exists, so after a failure the caller's
    // pointer and count still belong together.
    if (grown == nullptr) return -1;
    os_free(*samplers);
    *samplers = grown;
    *count = entries;  // what the caller's release walks if a fill fails
  }
  if (samplerUniforms != nullptr && recordCount != 0)
    std::memset(samplerUniforms, 0, sizeof(_sh_uniform_info_t) * recordCount);
  // Units are counted per stage, while entries and uniforms each have one running index. A sampler
  // used in neither stage advances none of them and so leaves no hole.
  uint32_t vertexUnit = 0, fragmentUnit = 0, next = 0, nextUniform = 0;
  for (uint32_t s = 0; s < recordCount; ++s) {
    const ShSamplerInfo& record = records[s];
    const bool inVertex = record.usedInVertex != 0;
    if (inVertex) {
      if (TolviSetSamplerInfo(&(*samplers)[next++], &samplerUniforms[nextUniform++], record, true,
                              false, &vertexUnit, true) != 0)
        return -1;
    }
    if (record.usedInFragment != 0) {
      // When the vertex branch has already made the uniform, null is passed and `makeUniform` is
      // false, which keeps the uniform from being filled twice.
      if (TolviSetSamplerInfo(&(*samplers)[next++], inVertex ? nullptr : &samplerUniforms[nextUniform],
                              record, false, true, &fragmentUnit, !inVertex) != 0)
        return -1;
      if (!inVertex) ++nextUniform;
    }
  }
  *count = next;
  return 0;
}

// The shared filler does the common fields and must come first; only the layout is added here, and
// only after it succeeded.
int32_t TolviSetFsOutputInfos(_sh_output_info_t* outputs, uint32_t count,
                              const ShOutputInfo* records) {
  if (KvaskSetFsOutputInfos(outputs, count, records) != 0) return -1;
  for (uint32_t o = 0; o < count; ++o) outputs[o].layout = records[o].layout;
  return 0;
}

// Reads through the vertex layout whatever the stage, so a pixel record passed here must keep its
// statistics at the same offset.
uint32_t TolviSetShaderStats(_sh_stats_t* stats, const _SC_HWSHADER* record) {
  if (stats == nullptr || record == nullptr) return 0;
  const uint32_t* s = TolviVertexRecord(record)->stats.words;
  uint32_t* w = stats->words;
  w[SH_STATS_WORD_VERSION] = SH_STATS_VERSION;
  // Reorders the words: source 0-2 go to 1-3, 6-13 to 4-11, 14-18 to 12-16 and 3 to 17. Source
  // words 4 and 5 are not copied.
  for (uint32_t k = 0; k < 3; ++k) w[1 + k] = s[k];
  for (uint32_t k = 0; k < 8; ++k) w[4 + k] = s[6 + k];
  for (uint32_t k = 0; k < 5; ++k) w[12 + k] = s[14 + k];
  w[17] = s[3];
  return 1;
}

// The variant kind chooses the type to delete, so it must be the kind the record was created with.
// The code and its holder must come from the os_ allocator, the arrays and the record from new.
// The code is released before the holder that points to it.
void TolviFreeHardwareShader(_SC_HWSHADER* record, uint32_t variantKind) {
  if (record == nullptr) return;
  if (variantKind == SH_VARIANT_FRAGMENT || variantKind == SH_VARIANT_FRAGMENT_ROTATION) {
    auto* r = reinterpret_cast<_SC_TOLVI_PSHWSHADER*>(record);
    if (r->code_holder != nullptr) os_free(r->code_holder->code);
    os_free(r->code_holder);
    delete[] r->inputs;
    delete[] r->outputs;
    delete r;
  } else {
    auto* r = reinterpret_cast<_SC_TOLVI_VSHWSHADER*>(record);
    if (r->code_holder != nullptr) os_free(r->code_holder->code);
    os_free(r->code_holder);
    delete[] r->inputs;
    delete[] r->outputs;
    delete r;
  }
}
