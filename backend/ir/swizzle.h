// Swizzles, write masks and required channels: four channel bytes (x, y, z, w)
// passed as one 32-bit value with channel x in the lowest byte, and the pure
// functions that combine, compare and convert them.
//
// As a swizzle, byte c is the source channel feeding channel c: 0-3, or 4 for
// any (not read). Component-default swizzles also carry 5 and 6 and the scalar
// argument conversion produces 255 (no channel); each function treats such
// entries as stated beside it. As a write mask, byte c is 0 written, 1 not
// written, 2 written with 0.0, 3 written with 1.0 (2 and 3 are "forced").
// Required channels hold 1 for a required channel and 0 otherwise.
#pragma once

#include <cstdint>

class Compiler;

struct SwizzleOrMaskInfo {
  uint32_t bits = 0;

  constexpr SwizzleOrMaskInfo() = default;
  constexpr explicit SwizzleOrMaskInfo(uint32_t value) : bits(value) {}
  constexpr SwizzleOrMaskInfo(int x, int y, int z, int w)
      : bits(static_cast<uint32_t>(x & 0xff) | static_cast<uint32_t>(y & 0xff) << 8 |
             static_cast<uint32_t>(z & 0xff) << 16 | static_cast<uint32_t>(w & 0xff) << 24) {}

  constexpr int operator[](int c) const { return static_cast<int>((bits >> (8 * c)) & 0xff); }
  constexpr void Set(int c, int v) {
    bits = (bits & ~(0xffu << (8 * c))) | (static_cast<uint32_t>(v & 0xff) << (8 * c));
  }
  constexpr uint32_t Value() const { return bits; }
  constexpr bool operator==(const SwizzleOrMaskInfo&) const = default;
};

struct RequiredChannels {
  uint32_t bits = 0;

  constexpr RequiredChannels() = default;
  constexpr explicit RequiredChannels(uint32_t value) : bits(value) {}
  constexpr RequiredChannels(int x, int y, int z, int w)
      : bits(static_cast<uint32_t>(x & 0xff) | static_cast<uint32_t>(y & 0xff) << 8 |
             static_cast<uint32_t>(z & 0xff) << 16 | static_cast<uint32_t>(w & 0xff) << 24) {}

  constexpr int operator[](int c) const { return static_cast<int>((bits >> (8 * c)) & 0xff); }
  constexpr void Set(int c, int v) {
    bits = (bits & ~(0xffu << (8 * c))) | (static_cast<uint32_t>(v & 0xff) << (8 * c));
  }
  constexpr uint32_t Value() const { return bits; }
  constexpr bool operator==(const RequiredChannels&) const = default;
};

static_assert(sizeof(SwizzleOrMaskInfo) == 4 && sizeof(RequiredChannels) == 4);

// Channel c in all four entries: xxxx, yyyy, zzzz, wwww.
inline constexpr SwizzleOrMaskInfo ScalarSwizzle[4] = {
    SwizzleOrMaskInfo(0x00000000u), SwizzleOrMaskInfo(0x01010101u),
    SwizzleOrMaskInfo(0x02020202u), SwizzleOrMaskInfo(0x03030303u)};
// Writes channel c only: x only, y only, z only, w only.
inline constexpr SwizzleOrMaskInfo ScalarMask[4] = {
    SwizzleOrMaskInfo(0x01010100u), SwizzleOrMaskInfo(0x01010001u),
    SwizzleOrMaskInfo(0x01000101u), SwizzleOrMaskInfo(0x00010101u)};

inline constexpr uint32_t kIdentitySwizzle = 0x03020100u;
inline constexpr int kAnyChannel = 4;

namespace swizzle_detail {
constexpr bool IsChannel(int v) { return v >= 0 && v <= 3; }
constexpr bool IsForced(int m) { return m == 2 || m == 3; }
}  // namespace swizzle_detail

// ------------------------------------------------------------ swizzle queries

constexpr bool SrcChannelHasData(int v) { return swizzle_detail::IsChannel(v); }
constexpr bool ChannelSwizzleIsXorYorZorW(int v) { return swizzle_detail::IsChannel(v); }

// All entries that are not 4 are equal (5, 6 and 255 count as values); true for
// an all-4 swizzle.
constexpr bool IsBroadcastSwizzle(SwizzleOrMaskInfo s) {
  int seen = -1;
  for (int c = 0; c < 4; ++c) {
    if (s[c] == kAnyChannel) continue;
    if (seen >= 0 && s[c] != seen) return false;
    seen = s[c];
  }
  return true;
}

// The first entry (x first) that is not 4; -1 when all are 4.
constexpr int FindBroadcastSwizzle(SwizzleOrMaskInfo s) {
  for (int c = 0; c < 4; ++c)
    if (s[c] != kAnyChannel) return s[c];
  return -1;
}

// The one value all entries other than 4 share; -1 when all are 4 or two differ.
constexpr int ReadChannel(SwizzleOrMaskInfo s) {
  int seen = -1;
  for (int c = 0; c < 4; ++c) {
    if (s[c] == kAnyChannel) continue;
    if (seen >= 0 && s[c] != seen) return -1;
    seen = s[c];
  }
  return seen;
}
constexpr int UsesOneChannel(SwizzleOrMaskInfo s) { return ReadChannel(s); }

// Every entry equal, or either side 4.
constexpr bool SwizzlesAreEqual(SwizzleOrMaskInfo s, SwizzleOrMaskInfo t) {
  for (int c = 0; c < 4; ++c)
    if (s[c] != t[c] && s[c] != kAnyChannel && t[c] != kAnyChannel) return false;
  return true;
}

// Wherever t reads a channel (t[c] not 4), s reads the same.
constexpr bool SwizzleIsSubset(SwizzleOrMaskInfo s, SwizzleOrMaskInfo t) {
  for (int c = 0; c < 4; ++c)
    if (t[c] != kAnyChannel && s[c] != t[c]) return false;
  return true;
}

// Every entry is its own channel or 4.
constexpr bool IsStraightSwizzle(SwizzleOrMaskInfo s) {
  for (int c = 0; c < 4; ++c)
    if (s[c] != c && s[c] != kAnyChannel) return false;
  return true;
}

// --------------------------------------------------------- swizzle transforms

// Reads through t a value itself read through s: s[t[c]] where t[c] is 0-3,
// else t[c] unchanged.
constexpr SwizzleOrMaskInfo CombineSwizzle(SwizzleOrMaskInfo s, SwizzleOrMaskInfo t) {
  SwizzleOrMaskInfo r;
  for (int c = 0; c < 4; ++c) r.Set(c, swizzle_detail::IsChannel(t[c]) ? s[t[c]] : t[c]);
  return r;
}

// t[c] where s[c] is 4, else s[c].
constexpr SwizzleOrMaskInfo OrSwizzles(SwizzleOrMaskInfo s, SwizzleOrMaskInfo t) {
  SwizzleOrMaskInfo r;
  for (int c = 0; c < 4; ++c) r.Set(c, s[c] == kAnyChannel ? t[c] : s[c]);
  return r;
}

// Every 4 replaced by the first entry that is not 4; an all-4 swizzle unchanged.
constexpr SwizzleOrMaskInfo ReplaceWildcardWithDuplicate(SwizzleOrMaskInfo s) {
  int first = FindBroadcastSwizzle(s);
  if (first < 0) return s;
  SwizzleOrMaskInfo r = s;
  for (int c = 0; c < 4; ++c)
    if (s[c] == kAnyChannel) r.Set(c, first);
  return r;
}

// Removes the 4 entries: unchanged without one; when the other entries all hold
// one value, that value in all four (so one channel c gives ScalarSwizzle[c];
// 5, 6 and 255 are repeated as they are rather than used as a table index); all
// four 4 give xxxx; otherwise each 4 becomes its own channel.
constexpr SwizzleOrMaskInfo RemoveAnys(SwizzleOrMaskInfo s) {
  bool anyFound = false;
  for (int c = 0; c < 4; ++c) anyFound = anyFound || s[c] == kAnyChannel;
  if (!anyFound) return s;
  int shared = ReadChannel(s);
  if (shared >= 0) return SwizzleOrMaskInfo(shared, shared, shared, shared);
  if (FindBroadcastSwizzle(s) < 0) return ScalarSwizzle[0];
  SwizzleOrMaskInfo r = s;
  for (int c = 0; c < 4; ++c)
    if (s[c] == kAnyChannel) r.Set(c, c);
  return r;
}

// 4 where s[c] is 4, else c (5, 6 and 255 also become c).
constexpr SwizzleOrMaskInfo NotAnySwizzleToDefault(SwizzleOrMaskInfo s) {
  SwizzleOrMaskInfo r;
  for (int c = 0; c < 4; ++c) r.Set(c, s[c] == kAnyChannel ? kAnyChannel : c);
  return r;
}

// s[c] where channel c is required, else 4.
constexpr SwizzleOrMaskInfo WildcardUnrequiredSwizzle(SwizzleOrMaskInfo s, RequiredChannels r) {
  SwizzleOrMaskInfo out;
  for (int c = 0; c < 4; ++c) out.Set(c, r[c] != 0 ? s[c] : kAnyChannel);
  return out;
}

// All 4 except the first entry that is not 4 (255 when there is none), placed in
// channel w for k = 1, x for k = 2, y for k = 3; any other k gives all 4. The
// compiler is not consulted.
constexpr SwizzleOrMaskInfo ConvertArgScalarSwizzle(SwizzleOrMaskInfo s, int k, Compiler*) {
  int v = FindBroadcastSwizzle(s);
  if (v < 0) v = 255;
  SwizzleOrMaskInfo r(kAnyChannel, kAnyChannel, kAnyChannel, kAnyChannel);
  if (k == 1) r.Set(3, v);
  else if (k == 2) r.Set(0, v);
  else if (k == 3) r.Set(1, v);
  return r;
}

// ---------------------------------------------------------------- mask queries

// c when m writes exactly channel c (m[c] 0, the other three 1); 255 otherwise.
constexpr int WrittenChannel(SwizzleOrMaskInfo m) {
  for (int c = 0; c < 4; ++c)
    if (m == ScalarMask[c]) return c;
  return 255;
}
constexpr bool WritesOneChannel(SwizzleOrMaskInfo m) { return WrittenChannel(m) != 255; }

// Entries other than 1 (forced channels count).
constexpr int NumWrittenChannels(SwizzleOrMaskInfo m) {
  int n = 0;
  for (int c = 0; c < 4; ++c) n += m[c] != 1 ? 1 : 0;
  return n;
}
constexpr int FindFirstWrittenChannel(SwizzleOrMaskInfo m) {
  for (int c = 0; c < 4; ++c)
    if (m[c] != 1) return c;
  return -1;
}
constexpr int FindFirstUnwrittenChannel(SwizzleOrMaskInfo m) {
  for (int c = 0; c < 4; ++c)
    if (m[c] == 1) return c;
  return -1;
}

// False only when m writes w and also at least one of x, y, z.
constexpr bool IsSplitRgbAlpha(SwizzleOrMaskInfo m) {
  return m[3] != 0 || (m[0] != 0 && m[1] != 0 && m[2] != 0);
}

constexpr bool ValidMask(int v) { return v == 0 || v == 1; }

// ----------------------------------------------------------- mask combinations

// Written where both write; m's forced channels stay.
constexpr SwizzleOrMaskInfo AndMasks(SwizzleOrMaskInfo m, SwizzleOrMaskInfo n) {
  SwizzleOrMaskInfo r;
  for (int c = 0; c < 4; ++c) r.Set(c, n[c] == 1 && !swizzle_detail::IsForced(m[c]) ? 1 : m[c]);
  return r;
}

// A channel written in n becomes written unless m forces it.
constexpr SwizzleOrMaskInfo OrMasks(SwizzleOrMaskInfo m, SwizzleOrMaskInfo n) {
  SwizzleOrMaskInfo r;
  for (int c = 0; c < 4; ++c) r.Set(c, n[c] != 0 || swizzle_detail::IsForced(m[c]) ? m[c] : 0);
  return r;
}

// Channels written in both become not written.
constexpr SwizzleOrMaskInfo SubMasks(SwizzleOrMaskInfo m, SwizzleOrMaskInfo n) {
  SwizzleOrMaskInfo r;
  for (int c = 0; c < 4; ++c) r.Set(c, m[c] == 0 && n[c] == 0 ? 1 : m[c]);
  return r;
}

// Forced channels become not written.
constexpr SwizzleOrMaskInfo RemoveOneZeroes(SwizzleOrMaskInfo m) {
  SwizzleOrMaskInfo r;
  for (int c = 0; c < 4; ++c) r.Set(c, swizzle_detail::IsForced(m[c]) ? 1 : m[c]);
  return r;
}

// With at least one 1 and at least one 2, every 1 becomes 3.
constexpr SwizzleOrMaskInfo FixupZeroMaskConflict(SwizzleOrMaskInfo m) {
  bool hasOne = false, hasTwo = false;
  for (int c = 0; c < 4; ++c) {
    hasOne = hasOne || m[c] == 1;
    hasTwo = hasTwo || m[c] == 2;
  }
  if (!hasOne || !hasTwo) return m;
  SwizzleOrMaskInfo r = m;
  for (int c = 0; c < 4; ++c)
    if (m[c] == 1) r.Set(c, 3);
  return r;
}

// ------------------------------------- masks, swizzles and required channels

// All not written, then each channel an entry 0-3 names becomes written;
// entries 4 and above are skipped.
constexpr SwizzleOrMaskInfo MaskFromSwizzle(SwizzleOrMaskInfo s) {
  SwizzleOrMaskInfo m(1, 1, 1, 1);
  for (int c = 0; c < 4; ++c)
    if (swizzle_detail::IsChannel(s[c])) m.Set(s[c], 0);
  return m;
}
constexpr SwizzleOrMaskInfo MaskWildcardWithSwizzling(SwizzleOrMaskInfo s) { return MaskFromSwizzle(s); }

// 1 where s[c] is 4 or above, 0 where it is 0-3.
constexpr SwizzleOrMaskInfo MaskWildcardChannels(SwizzleOrMaskInfo s) {
  SwizzleOrMaskInfo m;
  for (int c = 0; c < 4; ++c) m.Set(c, s[c] >= 4 ? 1 : 0);
  return m;
}

// 1 where s[c] is exactly 4, else 0.
constexpr SwizzleOrMaskInfo MaskFromDefaultSwizzle(SwizzleOrMaskInfo s) {
  SwizzleOrMaskInfo m;
  for (int c = 0; c < 4; ++c) m.Set(c, s[c] == kAnyChannel ? 1 : 0);
  return m;
}

// c where m[c] is 0, else 4.
constexpr SwizzleOrMaskInfo DefaultSwizzleFromMask(SwizzleOrMaskInfo m) {
  SwizzleOrMaskInfo s;
  for (int c = 0; c < 4; ++c) s.Set(c, m[c] == 0 ? c : kAnyChannel);
  return s;
}

constexpr SwizzleOrMaskInfo MaskFromRequired(RequiredChannels r) {
  SwizzleOrMaskInfo m;
  for (int c = 0; c < 4; ++c) m.Set(c, r[c] != 0 ? 0 : 1);
  return m;
}

// 1 where m writes the channel (0), else 0.
constexpr RequiredChannels RequiredFromMask(SwizzleOrMaskInfo m) {
  RequiredChannels r;
  for (int c = 0; c < 4; ++c) r.Set(c, m[c] == 0 ? 1 : 0);
  return r;
}

// 1 where m[c] is not 1 (written or forced), else 0.
constexpr RequiredChannels MarkUnmaskedChannels(SwizzleOrMaskInfo m) {
  RequiredChannels r;
  for (int c = 0; c < 4; ++c) r.Set(c, m[c] != 1 ? 1 : 0);
  return r;
}

// The required channels that m leaves unwritten.
constexpr RequiredChannels SubtractUnmaskedFromReq(SwizzleOrMaskInfo m, RequiredChannels r) {
  RequiredChannels out;
  for (int c = 0; c < 4; ++c) out.Set(c, m[c] == 1 ? r[c] : 0);
  return out;
}

// m[c] where channel c is required, else 1.
constexpr SwizzleOrMaskInfo MaskUnrequiredChannels(SwizzleOrMaskInfo m, RequiredChannels r) {
  SwizzleOrMaskInfo out;
  for (int c = 0; c < 4; ++c) out.Set(c, r[c] != 0 ? m[c] : 1);
  return out;
}

// The channels of the operation that read something (entries 0-3).
constexpr RequiredChannels GetRequiredWithoutSwizzling(SwizzleOrMaskInfo s) {
  RequiredChannels r;
  for (int c = 0; c < 4; ++c) r.Set(c, swizzle_detail::IsChannel(s[c]) ? 1 : 0);
  return r;
}

// The channels of the source value that are read: every channel an entry 0-3 names.
constexpr RequiredChannels GetRequiredWithSwizzling(SwizzleOrMaskInfo s) {
  RequiredChannels r;
  for (int c = 0; c < 4; ++c)
    if (swizzle_detail::IsChannel(s[c])) r.Set(s[c], 1);
  return r;
}

// Like GetRequiredWithSwizzling over the first k entries only (x first); k below
// 1 gives none, above 4 all four.
constexpr RequiredChannels MarkReadChannels(SwizzleOrMaskInfo s, int k) {
  RequiredChannels r;
  for (int c = 0; c < 4 && c < k; ++c)
    if (swizzle_detail::IsChannel(s[c])) r.Set(s[c], 1);
  return r;
}
