// The per-kind words of a vertex fetch (IrFetchVertex) that the target writes
// and the fetch encoder and the record writer read back:
// - words 1-4: the IL input number, as the fetch-constant number (word 1) and
//   as the usage index of the fetch's channel semantics;
// - words 5-6: the group link of a fetch-group leader (its projection);
// - word 7: the size of the leader's group (members of a group carry neither);
// - word 8: the result select of each channel (0-3 a fetched component, 5 and
//   6 the constant selects).
#pragma once

#include <cstdint>
#include <cstring>

#include "backend/ir/ir_inst.h"

inline int32_t VertexFetchInput(const IRInst* fetch) { return static_cast<int32_t>(fetch->kindData[0]); }
inline void SetVertexFetchInput(IRInst* fetch, int32_t input) {
  for (int c = 0; c < 4; ++c) fetch->kindData[c] = static_cast<uint32_t>(input);
}

inline IRInst* VertexFetchGroupLink(const IRInst* fetch) {
  IRInst* link;
  std::memcpy(&link, &fetch->kindData[4], sizeof link);
  return link;
}
inline uint32_t VertexFetchGroupCount(const IRInst* fetch) { return fetch->kindData[6]; }
inline void SetVertexFetchGroup(IRInst* fetch, IRInst* link, uint32_t count) {
  std::memcpy(&fetch->kindData[4], &link, sizeof link);
  fetch->kindData[6] = count;
}
static_assert(sizeof(IRInst*) <= 2 * sizeof(uint32_t));

inline SwizzleOrMaskInfo VertexFetchSelects(const IRInst* fetch) { return SwizzleOrMaskInfo(fetch->kindData[7]); }
inline void SetVertexFetchSelects(IRInst* fetch, SwizzleOrMaskInfo selects) { fetch->kindData[7] = selects.Value(); }
