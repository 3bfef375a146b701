// The per-kind words (IRInst::kindData, words 1-12 at indices 0-11) that the
// IL operand translation writes on the instructions it builds, for the passes
// that read them later.
//
// - Projections into index sets and address registers (IrProjection): word 1
//   bits 0-7 the address register's rounding byte, bits 8-15 the index-load
//   mark (the projection's setup clears both), bits 16-23 the integer-index
//   mark (the index value is already an integer, not a float to round); word 2 the constant offset and
//   word 3 the highest constant index of an indexed-constant projection.
// - Buffer loads (IrCbLoad, IrScratchLoad, IrImmedConstLoad): word 1 the
//   buffer number, the resource-number field in which a vertex fetch keeps its
//   input number; word 11 the memory swizzle (the setup makes it x y z w).
// - IrLoopIndex: words 1-2 the LoopHeader whose counter it reads (null when
//   it was built outside any loop).
// - IrExportRing: words 1-4 the per-channel semantic words, words 5-6 the
//   export register type and number.
// - Texture and gradient fetches: word 1 the resource number (negative: none)
//   and word 2 the same number (the dimension code for fetches with fetch
//   flag 0x20, which the translation does not set); the first byte of word 9
//   the resource-kind byte; word 10 the coordinate-mode word (0 normalised,
//   1 unnormalised, 2 unknown); word 12 the fetch-control word of the
//   expansion programs.
// - IrLDSWriteRel: word 1 the distance of its second channel from its first,
//   in 32-bit words.
#pragma once

#include <cstdint>
#include <cstring>

#include "backend/ir/ir_inst.h"

class LoopHeader;

inline uint32_t ProjectionRounding(const IRInst* p) { return p->kindData[0] & 0xFFu; }
inline void SetProjectionRounding(IRInst* p, uint32_t rounding) {
  p->kindData[0] = (p->kindData[0] & ~0xFFu) | (rounding & 0xFFu);
}
inline bool IsIndexLoad(const IRInst* p) { return ((p->kindData[0] >> 8) & 0xFFu) != 0; }
inline void MarkIndexLoad(IRInst* p) { p->kindData[0] = (p->kindData[0] & ~0xFF00u) | 0x100u; }
inline bool ProjectionIndexIsInteger(const IRInst* p) { return ((p->kindData[0] >> 16) & 0xFFu) != 0; }
inline void MarkProjectionIndexInteger(IRInst* p) { p->kindData[0] = (p->kindData[0] & ~0xFF0000u) | 0x10000u; }
inline int32_t ProjectionConstOffset(const IRInst* p) { return static_cast<int32_t>(p->kindData[1]); }
inline int32_t ProjectionHighestIndex(const IRInst* p) { return static_cast<int32_t>(p->kindData[2]); }
inline void SetProjectionConstRange(IRInst* p, int32_t offset, int32_t highest) {
  p->kindData[1] = static_cast<uint32_t>(offset);
  p->kindData[2] = static_cast<uint32_t>(highest);
}

inline int32_t LoadBufferNumber(const IRInst* load) { return static_cast<int32_t>(load->kindData[0]); }
inline void SetLoadBufferNumber(IRInst* load, int32_t buffer) { load->kindData[0] = static_cast<uint32_t>(buffer); }
inline SwizzleOrMaskInfo MemorySwizzle(const IRInst* load) { return SwizzleOrMaskInfo(load->kindData[10]); }
inline void SetMemorySwizzle(IRInst* load, SwizzleOrMaskInfo s) { load->kindData[10] = s.Value(); }

inline LoopHeader* LoopIndexLoop(const IRInst* i) {
  LoopHeader* h;
  std::memcpy(&h, &i->kindData[0], sizeof h);
  return h;
}
inline void SetLoopIndexLoop(IRInst* i, LoopHeader* h) { std::memcpy(&i->kindData[0], &h, sizeof h); }
static_assert(sizeof(LoopHeader*) <= 2 * sizeof(uint32_t));

inline uint32_t ExportRegisterType(const IRInst* e) { return e->kindData[4]; }
inline int32_t ExportRegisterNumber(const IRInst* e) { return static_cast<int32_t>(e->kindData[5]); }
inline void SetExportRegister(IRInst* e, uint32_t type, int32_t number) {
  e->kindData[4] = type;
  e->kindData[5] = static_cast<uint32_t>(number);
}

inline uint32_t LdsWriteDistance(const IRInst* w) { return w->kindData[0]; }
inline void SetLdsWriteDistance(IRInst* w, uint32_t d) { w->kindData[0] = d; }

// A fine derivative (second flag word).
inline constexpr uint32_t kInst2FineDerivative = 0x200;
// IrFence: word 1 the local-data-share fence flag.
inline uint32_t LdsFence(const IRInst* f) { return f->kindData[0]; }
inline void SetLdsFence(IRInst* f, uint32_t v) { f->kindData[0] = v; }

inline int32_t FetchResource(const IRInst* f) { return static_cast<int32_t>(f->kindData[0]); }
inline void SetFetchResource(IRInst* f, int32_t r) {
  f->kindData[0] = static_cast<uint32_t>(r);
  f->kindData[1] = static_cast<uint32_t>(r);
}
inline uint32_t FetchResourceKind(const IRInst* f) { return f->kindData[8] & 0xFFu; }
inline void ClearFetchResourceKind(IRInst* f) { f->kindData[8] &= ~0xFFu; }
inline uint32_t FetchCoordMode(const IRInst* f) { return f->kindData[9]; }
inline void SetFetchCoordMode(IRInst* f, uint32_t mode) { f->kindData[9] = mode; }
inline uint32_t FetchControlWord(const IRInst* f) { return f->kindData[11]; }
inline void SetFetchControlWord(IRInst* f, uint32_t w) { f->kindData[11] = w; }
