// The instruction fields the machine assembler reads besides the operands:
//
// - flag bits: paired with the next instruction (one machine word), the end
//   of an exec clause, the wait mark (a yield before the instruction, which
//   the assembler turns into a wait for earlier results), the pseudo
//   instructions that write no instruction word of their own, and the two
//   bits that keep an instruction out of predication;
// - texture fetches: the resource number (per-kind word 1), the channel
//   select codes (word 8), the unnormalised-coordinates byte (the first byte
//   of word 9) and the source- and destination-relative flags (bit 0 of the
//   operand words of source 1 and of the destination);
// - vertex fetches: the fetch's own offset field (word 10);
// - kills: the companion instruction whose destination the kill writes
//   (words 1-2).
#pragma once

#include <cstdint>
#include <cstring>

#include "backend/ir/ir_inst.h"

inline constexpr uint32_t kInstPairedWithNext = kInstGrouped;        // bit 2
inline constexpr uint32_t kInstEndOfClause = 0x80;                   // bit 7
inline constexpr uint32_t kInstWaitMark = kInstYieldMark;            // bit 10
inline constexpr uint32_t kInstNoWord = kInstNoIssueSlot | kInstNoSpill;  // bits 15 and 16
inline constexpr uint32_t kInstCountsAsWriting = 0x18;               // bits 3 and 4
inline constexpr uint32_t kInstNotPredicable = 0x80000 | kInstSetsPredicate;  // bits 19 and 25

inline int32_t TextureFetchResource(const IRInst* fetch) { return static_cast<int32_t>(fetch->kindData[0]); }
inline SwizzleOrMaskInfo FetchSelectCodes(const IRInst* fetch) { return SwizzleOrMaskInfo(fetch->kindData[7]); }
inline void SetFetchSelectCodes(IRInst* fetch, SwizzleOrMaskInfo codes) { fetch->kindData[7] = codes.Value(); }
inline bool TextureUnnormalizedCoords(const IRInst* fetch) { return (fetch->kindData[8] & 0xFFu) == 1; }
inline void SetTextureUnnormalizedCoords(IRInst* fetch, bool on) {
  fetch->kindData[8] = (fetch->kindData[8] & ~0xFFu) | (on ? 1u : 0u);
}
inline bool FetchSourceRelative(const IRInst* fetch) { return (fetch->operandWords[1] & 1u) != 0; }
inline bool FetchDestRelative(const IRInst* fetch) { return (fetch->operandWords[0] & 1u) != 0; }

inline uint32_t VertexFetchOffset(const IRInst* fetch) { return fetch->kindData[9]; }
inline void SetVertexFetchOffset(IRInst* fetch, uint32_t offset) { fetch->kindData[9] = offset; }

inline IRInst* KillCompanion(const IRInst* kill) {
  IRInst* c;
  std::memcpy(&c, &kill->kindData[0], sizeof c);
  return c;
}
inline void SetKillCompanion(IRInst* kill, IRInst* c) { std::memcpy(&kill->kindData[0], &c, sizeof c); }
static_assert(sizeof(IRInst*) <= 2 * sizeof(uint32_t));
