// Packing of a stage's literal constants: which components of each
// definition are read, the read components packed into as few four-component
// definitions as possible, every read pointed at its new register and
// component, and the definition block rewritten in place (definitions no
// longer needed become NOP, so the stream keeps its length). Also the
// source-select shift and the exported float-to-half conversion.
#include <algorithm>

#include "il_float2half.h"
#include "il_opcodes.h"
#include "translator/il_linker.h"
#include "translator/il_linker_constants.h"

namespace {

constexpr uint32_t kNumberMask = 0xFFFFu;

uint32_t RegType(uint32_t token) { return (token >> 16) & 0x7Fu; }
bool HasModifier(uint32_t token) { return (token >> 23) & 1u; }
bool Relative(uint32_t token) { return ((token >> 24) & 3u) != 0; }

// The component a source broadcasts (all four selects equal, 0-7), or -1 for
// a source that reads its components apart; a source without a modifier
// reads x, y, z, w.
int Broadcast(const std::vector<uint32_t>& stream, const ConstUse& use) {
  const uint32_t token = stream[use.position];
  if (!HasModifier(token) || use.modifierPosition >= stream.size()) return -1;
  const uint32_t modifier = stream[use.modifierPosition];
  const uint32_t first = modifier & 7u;
  for (int i = 1; i < 4; ++i) {
    if (((modifier >> (4 * i)) & 7u) != first) return -1;
  }
  return static_cast<int>(first);
}

// The first definition of the register type and number, or null.
const ConstDecl* FindByRegister(const std::vector<ConstDecl>& decls, uint32_t type, uint32_t number) {
  for (const ConstDecl& d : decls) {
    if (d.regType == type && (d.number & kNumberMask) == number) return &d;
  }
  return nullptr;
}

template <typename Decl>
Decl* FindByValues(std::vector<Decl>& decls, uint32_t type, const uint32_t* values) {
  for (Decl& d : decls) {
    if (d.regType == type && d.values[0] == values[0] && d.values[1] == values[1] && d.values[2] == values[2] &&
        d.values[3] == values[3]) {
      return &d;
    }
  }
  return nullptr;
}

// The first definition of the type holding the value in some component, and
// that component (x first).
template <typename Decl>
Decl* FindHolding(std::vector<Decl>& decls, uint32_t type, uint32_t value, uint32_t& component) {
  for (Decl& d : decls) {
    if (d.regType != type) continue;
    for (uint32_t c = 0; c < 4; ++c) {
      if (d.values[c] == value) {
        component = c;
        return &d;
      }
    }
  }
  return nullptr;
}

// The constant array holding the register number: the numbers of its first
// and past its last register. False when none holds it.
bool ArrayHolding(const SymbolMapById& constArrays, int64_t number, int64_t& first, int64_t& end) {
  for (const auto& [key, symbol] : constArrays) {
    if (symbol == nullptr || key < 0) continue;
    const SymbolType& type = symbol->GetType();
    const int64_t size = int64_t{type.arraySize} * std::max<uint32_t>(type.RegistersPerElement(), 1);
    if (key <= number && number < key + size) {
      first = key;
      end = key + size;
      return true;
    }
  }
  return false;
}

// Marks the components of every definition of the type numbered in
// [first, end).
void MarkRange(std::vector<ConstDecl>& decls, uint32_t type, int64_t first, int64_t end, int component) {
  for (ConstDecl& d : decls) {
    const int64_t n = d.number & kNumberMask;
    if (d.regType != type || n < first || n >= end) continue;
    if (component >= 0) {
      d.used[component] = 1;
    } else {
      for (uint8_t& u : d.used) u = 1;
    }
  }
}

// The value a broadcast of component c reads: that word of the register's
// first definition, or 0 for a register without one.
uint32_t BroadcastValue(const std::vector<ConstDecl>& decls, uint32_t type, uint32_t number, int c) {
  const ConstDecl* d = FindByRegister(decls, type, number);
  return d != nullptr ? d->values[c] : 0u;
}

}  // namespace

void TKyvLinker::MarkUsedInlineConstants(std::vector<uint32_t>& stream, SymbolMapById& constArrays,
                                         std::vector<ConstDecl>& decls, std::vector<ConstUse>& uses) {
  for (const ConstUse& use : uses) {
    if (use.position >= stream.size()) continue;
    const uint32_t token = stream[use.position];
    const uint32_t type = RegType(token);
    const uint32_t number = token & kNumberMask;
    const int c = Broadcast(stream, use);
    int64_t first = 0;
    int64_t end = 0;
    if (Relative(token)) {
      // Which element is read is known only when the code runs: the whole
      // array the base register lies in stays as it is defined.
      const ConstDecl* d = FindByRegister(decls, type, number);
      if (d != nullptr && ArrayHolding(constArrays, number, first, end)) {
        MarkRange(decls, d->regType, first, end, -1);
        continue;
      }
    }
    if (c < 0) {
      const ConstDecl* d = FindByRegister(decls, type, number);
      if (d == nullptr) continue;
      ConstDecl* same = FindByValues(decls, d->regType, d->values);
      if (ArrayHolding(constArrays, same->number & kNumberMask, first, end)) {
        MarkRange(decls, same->regType, first, end, -1);
      } else {
        for (uint8_t& u : same->used) u = 1;
      }
      continue;
    }
    if (c > 3) continue;
    const uint32_t value = BroadcastValue(decls, type, number, c);
    uint32_t j = 0;
    ConstDecl* holder = FindHolding(decls, type, value, j);
    if (holder == nullptr) continue;
    if (ArrayHolding(constArrays, holder->number & kNumberMask, first, end)) {
      MarkRange(decls, holder->regType, first, end, static_cast<int>(j));
    } else {
      holder->used[j] = 1;
    }
  }
}

void TKyvLinker::PackInlineConstants(std::vector<ConstDecl>& out, const std::vector<ConstDecl>& decls,
                                     std::vector<int64_t>* wholeNumbers) {
  if (wholeNumbers != nullptr) wholeNumbers->assign(decls.size(), -1);
  int64_t lowest = 0x7FFFFFFF;
  uint32_t loopNumber = 0;
  for (const ConstDecl& d : decls) {
    if (d.regType == IL_REGTYPE_CONST_INT) {
      if (d.used[0] | d.used[1] | d.used[2] | d.used[3]) {
        ConstDecl copy = d;
        copy.number = loopNumber++;
        out.push_back(copy);
      }
      continue;
    }
    const int64_t n = static_cast<int32_t>(d.number);
    if (n < lowest) lowest = n;
  }
  if (decls.empty()) return;
  uint32_t next = static_cast<uint32_t>(lowest);
  for (uint32_t type : {static_cast<uint32_t>(IL_REGTYPE_CONST_FLOAT), static_cast<uint32_t>(IL_REGTYPE_CONST_HALF)}) {
    auto whole = [](const ConstDecl& d) { return d.used[0] && d.used[1] && d.used[2] && d.used[3]; };
    for (size_t i = 0; i < decls.size(); ++i) {
      const ConstDecl& d = decls[i];
      if (d.regType != type || !whole(d)) continue;
      ConstDecl copy;
      copy.regType = type;
      copy.number = next++;
      if (wholeNumbers != nullptr) (*wholeNumbers)[i] = copy.number;
      for (int c = 0; c < 4; ++c) copy.values[c] = d.values[c];
      out.push_back(copy);
    }
    ConstDecl slot;
    slot.regType = type;
    int filled = 0;
    for (const ConstDecl& d : decls) {
      if (d.regType != type || whole(d)) continue;
      for (int c = 0; c < 4; ++c) {
        if (!d.used[c]) continue;
        slot.values[filled++] = d.values[c];
        if (filled == 4) {
          slot.number = next++;
          out.push_back(slot);
          slot = ConstDecl();
          slot.regType = type;
          filled = 0;
        }
      }
    }
    if (filled > 0) {
      slot.number = next++;
      out.push_back(slot);
    }
  }
}

void TKyvLinker::CollapseInlineConstants(std::vector<uint32_t>& stream, SymbolMapById& constArrays,
                                         std::vector<ConstDecl>& decls, std::vector<ConstUse>& uses) {
  MarkUsedInlineConstants(stream, constArrays, decls, uses);
  std::vector<ConstDecl> packed;
  std::vector<int64_t> wholeNumbers;
  PackInlineConstants(packed, decls, &wholeNumbers);
  if (packed.size() >= decls.size()) return;
  // The block starts at the first definition's DEF token; it must lie
  // wholly inside the stream before anything is rewritten.
  const uint64_t start = decls[0].position;
  if (start == 0 || start - 1 + 6 * uint64_t{decls.size()} > stream.size()) return;
  // Where the packed float and half definitions begin: the lowest number of
  // the block as it was (-1 when it held none).
  int64_t firstPacked = -1;
  for (const ConstDecl& d : decls) {
    if (d.regType == IL_REGTYPE_CONST_INT) continue;
    const int64_t n = static_cast<int32_t>(d.number);
    if (n >= 0 && n <= int64_t{kNumberMask} && (firstPacked < 0 || n < firstPacked)) firstPacked = n;
  }

  for (const ConstUse& use : uses) {
    if (use.position >= stream.size()) continue;
    uint32_t& token = stream[use.position];
    const uint32_t type = RegType(token);
    const uint32_t number = token & kNumberMask;
    const int c = Broadcast(stream, use);
    if (Relative(token)) {
      // A read through the address register keeps its selects and moves
      // with the array's own definitions, which stayed whole and in a row.
      const ConstDecl* d = FindByRegister(decls, type, number);
      int64_t first = 0;
      int64_t end = 0;
      if (d != nullptr && ArrayHolding(constArrays, number, first, end)) {
        const int64_t moved = wholeNumbers[static_cast<size_t>(d - decls.data())];
        if (moved >= 0) token = (token & ~kNumberMask) | (static_cast<uint32_t>(moved) & kNumberMask);
        continue;
      }
    }
    if (c > 3) {
      // A source that selects only 0.0 and 1.0 reads no component, but it
      // still names a register, and its old number belongs to the block as
      // it was before packing: past the packed block it can name a register
      // the stage never defines (one the driver reserves at the top of the
      // constant file, or one beyond the file). Point it at the first
      // register of the packed block.
      const bool floatRead = type == IL_REGTYPE_CONST_FLOAT || type == IL_REGTYPE_CONST_HALF;
      if (firstPacked >= 0 && floatRead && !Relative(token) && FindByRegister(decls, type, number) != nullptr) {
        token = (token & ~kNumberMask) | (static_cast<uint32_t>(firstPacked) & kNumberMask);
      }
      continue;
    }
    if (c >= 0) {
      const uint32_t value = BroadcastValue(decls, type, number, c);
      uint32_t j = 0;
      const ConstDecl* p = FindHolding(packed, type, value, j);
      if (p == nullptr) continue;
      token = (token & ~kNumberMask) | (p->number & kNumberMask);
      uint32_t& modifier = stream[use.modifierPosition];
      modifier = (modifier & 0xFFFF8888u) | j | j << 4 | j << 8 | j << 12;
      continue;
    }
    const ConstDecl* d = FindByRegister(decls, type, number);
    if (d == nullptr) continue;
    const ConstDecl* p = FindByValues(packed, type, d->values);
    if (p != nullptr) token = (token & ~kNumberMask) | (p->number & kNumberMask);
  }

  size_t at = static_cast<size_t>(start - 1);
  for (const ConstDecl& p : packed) {
    const uint32_t type = p.regType == IL_REGTYPE_CONST_HALF ? static_cast<uint32_t>(IL_REGTYPE_CONST_FLOAT) : p.regType;
    stream[at++] = IL_OP_DEF;
    stream[at++] = type << 16 | (p.number & kNumberMask);
    for (uint32_t v : p.values) stream[at++] = v;
  }
  for (size_t k = 0; k < 6 * (decls.size() - packed.size()); ++k) stream[at++] = IL_OP_NOP;
}

uint32_t ShiftSourceSwizzle(uint32_t word, uint32_t shift, uint32_t addend) {
  uint32_t out = word & 0xFFFF0000u;
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t from = (i - shift) & 3u;
    const uint32_t field = (word >> (4 * from)) & 0xFu;
    uint32_t select = field & 7u;
    if (select <= 3) {
      select = (select + addend) & 3u;
    } else if (select >= 6) {
      select = 6;
    }
    out |= ((field & 8u) | select) << (4 * i);
  }
  return out;
}

extern "C" uint16_t IL_Float2Half(uint32_t x) {
  const uint32_t m = x & 0x7FFFFFFFu;
  if ((m >> 23) == 0xFF && (m & 0x7FFFFFu) != 0) return 0x7FFF;
  const uint32_t sign = (x >> 16) & 0x8000u;
  if (m == 0x7F800000u) return static_cast<uint16_t>(sign | 0x7C00u);
  if (m >= 0x477FE001u) return static_cast<uint16_t>((x >> 16) | 0x7FFFu);
  const uint32_t e = m >> 23;
  if (e > 112) return static_cast<uint16_t>(sign | ((m - 0x38000000u) >> 13));
  const uint32_t k = 113 - e;
  if (k < 24) return static_cast<uint16_t>(sign | ((((x & 0x7FFFFFu) | 0x800000u) >> k) >> 13));
  return static_cast<uint16_t>(sign);
}
