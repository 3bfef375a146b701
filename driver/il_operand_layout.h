// How many words an IL operand and the extra words of a fetch instruction take:
// the one rule by which the driver layer's IL usage summary and its token walker
// step through a stream, so that both agree on where every instruction ends.
#pragma once

#include <stdint.h>

#include "backend/il/il_format.h"
#include "include/il_opcodes.h"

namespace illayout {

// Words of one operand: the token, its modifier word (bit 23), the
// relative-address words (mode 1: one address word; mode 2: an index-register
// token and its modifier word) and the immediate offset word (bit 27).
constexpr uint32_t OperandLength(uint32_t token) {
  uint32_t n = 1;
  if (ilfmt::HasMod(token)) ++n;
  const uint32_t mode = ilfmt::RelMode(token);
  if (mode == 1) n += 1;
  if (mode == 2) n += 2;
  if (ilfmt::HasImmediate(token)) ++n;
  return n;
}

// The texture loads read the primary (bit 31) and secondary (bit 30) modifier
// words. The sample family and RESINFO read those too, then, with control bit 28
// (the extended form), a resource-type word and two more sources (the resource
// and the sampler given as operands); the sample family (not RESINFO) reads an
// address-offset word with control bit 29, after the resource-type word.
constexpr bool IsTextureLoad(uint32_t op) {
  return op == IL_OP_TEXLD || op == IL_OP_TEXLDB || op == IL_OP_TEXLDD || op == IL_OP_TEXLDMS;
}
constexpr bool IsSampleLoad(uint32_t op) {
  return op == IL_OP_LOAD || op == IL_OP_RESINFO || op == IL_OP_SAMPLE || op == IL_OP_SAMPLE_B ||
         op == IL_OP_SAMPLE_G || op == IL_OP_SAMPLE_L || op == IL_OP_SAMPLE_C ||
         op == IL_OP_SAMPLE_C_L || op == IL_OP_SAMPLE_C_G || op == IL_OP_SAMPLE_C_B;
}
constexpr bool IsFetch(uint32_t op) { return IsTextureLoad(op) || IsSampleLoad(op); }

// Sources of the plain form of a fetch opcode.
constexpr uint32_t FetchBaseSources(uint32_t op) {
  switch (op) {
    case IL_OP_TEXLDB:
    case IL_OP_SAMPLE_B:
    case IL_OP_SAMPLE_L:
    case IL_OP_SAMPLE_C: return 2;
    case IL_OP_TEXLDD:
    case IL_OP_SAMPLE_G:
    case IL_OP_SAMPLE_C_L:
    case IL_OP_SAMPLE_C_B: return 3;
    case IL_OP_SAMPLE_C_G: return 4;
    default: return 1;  // TEXLD, TEXLDMS, LOAD, RESINFO, SAMPLE
  }
}

// Which extra words follow a fetch instruction's opcode token, in stream order.
struct FetchLayout {
  bool primary;       // bit 31
  bool secondary;     // bit 30
  bool resourceType;  // control bit 28, sample family and RESINFO
  bool offset;        // control bit 29, sample family
  uint32_t sources;

  constexpr uint32_t extraWords() const {
    return uint32_t{primary} + uint32_t{secondary} + uint32_t{resourceType} + uint32_t{offset};
  }
};

// The layout of a fetch instruction from its opcode token (IsFetch must hold).
constexpr FetchLayout FetchLayoutOf(uint32_t opToken) {
  const uint32_t op = ilfmt::Opcode(opToken);
  FetchLayout l{ilfmt::HasPrimaryMod(opToken), ilfmt::HasSecondaryMod(opToken), false, false,
                FetchBaseSources(op)};
  if (IsSampleLoad(op)) {
    l.resourceType = ((opToken >> 28) & 1u) != 0;
    l.offset = op != IL_OP_RESINFO && ((opToken >> 29) & 1u) != 0;
    if (l.resourceType) l.sources += 2;
  }
  return l;
}

// The most sources any instruction the driver layer reads can have
// (SAMPLE_C_G in the extended form).
inline constexpr uint32_t kMaxSources = 6;

}  // namespace illayout
