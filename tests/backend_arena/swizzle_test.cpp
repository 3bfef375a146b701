/*
 * Checks helpers that work on four channel bytes packed in a 32-bit value, read as source
 * swizzles, write masks or required-channel flags. In a parameterised test the body passes a row's
 * inputs to the helpers and compares the results with the row's expected fields. Where helpers
 * share a signature, an enum in the row selects the call. Swizzle entries 0 to 3 name a channel
 * and 4 is the wildcard. In a mask 0 means written, 1 not written, and 2 and 3 are forced values.
 */
#include "backend/ir/swizzle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using SW = SwizzleOrMaskInfo;
using RC = RequiredChannels;

// Takes the lowest byte first, so 0x01010100 prints as (0,1,1,1), the same order as the arguments
// of SW.
std::string Show(uint32_t v) {
  std::string s = "(";
  for (int c = 0; c < 4; ++c) s += std::to_string((v >> (8 * c)) & 0xff) + (c < 3 ? "," : ")");
  return s;
}

TEST(SwizzleValue, ChannelXIsTheLowestByte) {
  EXPECT_EQ(SW(0, 1, 2, 3).Value(), kIdentitySwizzle);
  EXPECT_EQ(SW(0x01010100u), ScalarMask[0]);
  EXPECT_EQ(SW(5, 6, 255, 4)[2], 255);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(ScalarSwizzle[c], SW(c, c, c, c));
    SW m(1, 1, 1, 1);
    m.Set(c, 0);
    EXPECT_EQ(ScalarMask[c], m);
  }
}

// ------------------------------------------------------- swizzle queries

struct QueryCase {
  SW s;
  // True when the entries other than 4 agree. With no such entry nothing can disagree, so
  // (4,4,4,4) is a broadcast although it has no channel to report.
  bool broadcast;
  // The first entry from x that is not 4, or -1 if there is none. It is no proof of a broadcast:
  // (0,1,4,4) gives 0.
  int findBroadcast;
  // The value shared by the entries other than 4, or -1 when they differ or there are none.
  // UsesOneChannel is held to this field too, so it gives a channel number, not a yes or no: its
  // -1 would convert to true.
  int readChannel;
  bool straight;
};

class SwizzleQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(SwizzleQuery, Answers) {
  const QueryCase& c = GetParam();
  EXPECT_EQ(IsBroadcastSwizzle(c.s), c.broadcast) << Show(c.s.Value());
  EXPECT_EQ(FindBroadcastSwizzle(c.s), c.findBroadcast) << Show(c.s.Value());
  EXPECT_EQ(ReadChannel(c.s), c.readChannel) << Show(c.s.Value());
  EXPECT_EQ(UsesOneChannel(c.s), c.readChannel) << Show(c.s.Value());
  EXPECT_EQ(IsStraightSwizzle(c.s), c.straight) << Show(c.s.Value());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SwizzleQuery,
    ::testing::Values(QueryCase{SW(4, 2, 4, 2), true, 2, 2, false},
                      QueryCase{SW(4, 4, 4, 4), true, -1, -1, true},
                      QueryCase{SW(0, 1, 4, 4), false, 0, -1, true},
                      QueryCase{SW(0, 1, 2, 3), false, 0, -1, true},
                      QueryCase{SW(3, 3, 3, 3), true, 3, 3, false},
                      QueryCase{SW(4, 1, 4, 3), false, 1, -1, true},
                      // 5, 6 and 255 are values like any other here.
                      QueryCase{SW(4, 5, 5, 4), true, 5, 5, false},
                      QueryCase{SW(255, 4, 4, 4), true, 255, 255, false},
                      QueryCase{SW(5, 6, 4, 4), false, 5, -1, false}));

struct PairQueryCase {
  SW s, t;
  bool equal;
  // Only a 4 in t matches anything; a 4 in s needs a 4 in t. So the argument order counts here,
  // while for equality a 4 on either side is enough.
  bool subset;
};

class SwizzlePairQuery : public ::testing::TestWithParam<PairQueryCase> {};

TEST_P(SwizzlePairQuery, Answers) {
  const PairQueryCase& c = GetParam();
  EXPECT_EQ(SwizzlesAreEqual(c.s, c.t), c.equal) << Show(c.s.Value()) << Show(c.t.Value());
  EXPECT_EQ(SwizzleIsSubset(c.s, c.t), c.subset) << Show(c.s.Value()) << Show(c.t.Value());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SwizzlePairQuery,
    ::testing::Values(PairQueryCase{SW(0, 1, 2, 3), SW(0, 1, 2, 3), true, true},
                      PairQueryCase{SW(0, 4, 2, 3), SW(0, 1, 2, 4), true, false},
                      PairQueryCase{SW(0, 1, 2, 3), SW(0, 4, 4, 3), true, true},
                      PairQueryCase{SW(0, 1, 2, 3), SW(0, 1, 2, 2), false, false},
                      PairQueryCase{SW(4, 4, 4, 4), SW(3, 2, 1, 0), true, false},
                      PairQueryCase{SW(5, 1, 2, 3), SW(6, 1, 2, 3), false, false}));

TEST(SwizzleQuery, ChannelHasData) {
  for (int v : {0, 1, 2, 3}) {
    EXPECT_TRUE(SrcChannelHasData(v));
    EXPECT_TRUE(ChannelSwizzleIsXorYorZorW(v));
  }
  for (int v : {-1, 4, 5, 6, 255}) {
    EXPECT_FALSE(SrcChannelHasData(v)) << v;
    EXPECT_FALSE(ChannelSwizzleIsXorYorZorW(v)) << v;
  }
}

// ---------------------------------------------------- swizzle transforms

enum class Unary { RemoveAnys, ReplaceWildcard, NotAnyToDefault };
struct UnaryCase {
  Unary f;
  SW in;
  SW out;
};

class SwizzleUnary : public ::testing::TestWithParam<UnaryCase> {};

TEST_P(SwizzleUnary, Transforms) {
  const UnaryCase& c = GetParam();
  SW got;
  // There is no default case: an enumerator without a case would leave got as constructed, and its
  // rows would compare that value.
  switch (c.f) {
    case Unary::RemoveAnys: got = RemoveAnys(c.in); break;
    case Unary::ReplaceWildcard: got = ReplaceWildcardWithDuplicate(c.in); break;
    case Unary::NotAnyToDefault: got = NotAnySwizzleToDefault(c.in); break;
  }
  EXPECT_EQ(Show(got.Value()), Show(c.out.Value())) << static_cast<int>(c.f) << Show(c.in.Value());
}

using U = Unary;
// RemoveAnys has two paths. If the entries other than 4 agree, that value fills all four, as in
// (4,2,4,2) to (2,2,2,2); otherwise a 4 becomes its own index, as in (0,4,3,4) to (0,1,3,3).
// ReplaceWildcardWithDuplicate fills each 4 with the first entry that is not 4, so (4,4,1,0)
// becomes (1,1,1,0). NotAnySwizzleToDefault keeps the 4s and turns the other entries into their
// own index, so (3,4,0,2) becomes (0,4,2,3).
INSTANTIATE_TEST_SUITE_P(
    Table, SwizzleUnary,
    ::testing::Values(
        UnaryCase{U::RemoveAnys, SW(4, 2, 4, 2), SW(2, 2, 2, 2)},
        UnaryCase{U::RemoveAnys, SW(0, 4, 3, 4), SW(0, 1, 3, 3)},
        UnaryCase{U::RemoveAnys, SW(0, 1, 2, 3), SW(0, 1, 2, 3)},
        UnaryCase{U::RemoveAnys, SW(4, 4, 4, 4), SW(0, 0, 0, 0)},
        UnaryCase{U::RemoveAnys, SW(4, 4, 4, 3), SW(3, 3, 3, 3)},
        UnaryCase{U::RemoveAnys, SW(3, 2, 1, 0), SW(3, 2, 1, 0)},
        // Entries other than 0-4: a shared one is repeated as it is, never used to
        // index the scalar table; without a shared value 4s become their channel.
        UnaryCase{U::RemoveAnys, SW(4, 5, 4, 5), SW(5, 5, 5, 5)},
        UnaryCase{U::RemoveAnys, SW(255, 4, 4, 4), SW(255, 255, 255, 255)},
        UnaryCase{U::RemoveAnys, SW(6, 4, 0, 4), SW(6, 1, 0, 3)},
        UnaryCase{U::RemoveAnys, SW(5, 6, 255, 5), SW(5, 6, 255, 5)},
        UnaryCase{U::ReplaceWildcard, SW(4, 4, 1, 0), SW(1, 1, 1, 0)},
        UnaryCase{U::ReplaceWildcard, SW(4, 4, 4, 4), SW(4, 4, 4, 4)},
        UnaryCase{U::ReplaceWildcard, SW(2, 4, 4, 4), SW(2, 2, 2, 2)},
        UnaryCase{U::ReplaceWildcard, SW(4, 6, 4, 0), SW(6, 6, 6, 0)},
        UnaryCase{U::NotAnyToDefault, SW(3, 4, 0, 2), SW(0, 4, 2, 3)},
        UnaryCase{U::NotAnyToDefault, SW(5, 6, 255, 4), SW(0, 1, 2, 4)}));

enum class Binary { Combine, Or };
struct BinaryCase {
  Binary f;
  SW s, t, out;
};

class SwizzleBinary : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(SwizzleBinary, Transforms) {
  const BinaryCase& c = GetParam();
  // CombineSwizzle reads s through t: entry c is s[t[c]] when t[c] is 0 to 3, else t[c] itself.
  // OrSwizzles keeps s and takes t only where s is 4. Neither is symmetric, so s and t must not be
  // swapped.
  SW got = c.f == Binary::Combine ? CombineSwizzle(c.s, c.t) : OrSwizzles(c.s, c.t);
  EXPECT_EQ(Show(got.Value()), Show(c.out.Value())) << Show(c.s.Value()) << Show(c.t.Value());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SwizzleBinary,
    ::testing::Values(BinaryCase{Binary::Combine, SW(3, 2, 1, 0), SW(0, 0, 0, 4), SW(3, 3, 3, 4)},
                      BinaryCase{Binary::Combine, SW(1, 2, 3, 0), SW(3, 2, 1, 0), SW(0, 3, 2, 1)},
                      // t's entries 5, 6 and 255 pass through; s's entries pass as read.
                      BinaryCase{Binary::Combine, SW(5, 1, 4, 3), SW(0, 5, 2, 255), SW(5, 5, 4, 255)},
                      BinaryCase{Binary::Or, SW(4, 1, 4, 3), SW(0, 0, 2, 2), SW(0, 1, 2, 3)},
                      BinaryCase{Binary::Or, SW(4, 4, 4, 4), SW(5, 6, 255, 4), SW(5, 6, 255, 4)}));

struct WildcardCase {
  SW s;
  RC r;
  SW out;
};

// An entry whose flag in r is 0 becomes 4. The flags go by position, not by the channel an entry
// names: RC(1,0,1,0) clears y and w of (3,2,1,0).
TEST(SwizzleTransform, WildcardUnrequired) {
  const WildcardCase cases[] = {{SW(3, 2, 1, 0), RC(1, 0, 1, 0), SW(3, 4, 1, 4)},
                                {SW(3, 2, 1, 0), RC(0, 0, 0, 0), SW(4, 4, 4, 4)},
                                {SW(5, 2, 1, 0), RC(1, 1, 1, 1), SW(5, 2, 1, 0)}};
  for (const WildcardCase& c : cases)
    EXPECT_EQ(WildcardUnrequiredSwizzle(c.s, c.r), c.out) << Show(c.s.Value()) << Show(c.r.Value());
}

struct ScalarArgCase {
  SW s;
  // Selects where the value lands. For (4,2,1,4) the 2 stays in y for k = 3, goes to w for k = 1
  // and to x for k = 2, and the other channels become 4. For 0, 4 and -1 all four become 4.
  int k;
  SW out;
};

TEST(SwizzleTransform, ConvertArgScalar) {
  // With (4,4,4,4) there is no entry to move, and the target channel holds 255, which is what -1
  // becomes in a byte.
  const ScalarArgCase cases[] = {
      {SW(4, 2, 1, 4), 3, SW(4, 2, 4, 4)}, {SW(4, 2, 1, 4), 0, SW(4, 4, 4, 4)},
      {SW(4, 2, 1, 4), 1, SW(4, 4, 4, 2)}, {SW(4, 2, 1, 4), 2, SW(2, 4, 4, 4)},
      {SW(4, 4, 4, 4), 1, SW(4, 4, 4, 255)}, {SW(4, 4, 4, 4), 2, SW(255, 4, 4, 4)},
      {SW(0, 1, 2, 3), 4, SW(4, 4, 4, 4)},   {SW(0, 1, 2, 3), -1, SW(4, 4, 4, 4)},
  };
  for (const ScalarArgCase& c : cases)
    EXPECT_EQ(Show(ConvertArgScalarSwizzle(c.s, c.k, nullptr).Value()), Show(c.out.Value()))
        << Show(c.s.Value()) << " k=" << c.k;
}

// ----------------------------------------------------------- mask queries

struct MaskQueryCase {
  SW m;
  // The channel index when the mask holds one 0 and three 1s, else 255. A lone forced channel does
  // not qualify: (2,1,1,1) gives 255 although its count is 1.
  int written;  // WrittenChannel
  int count;    // NumWrittenChannels
  int firstWritten;
  int firstUnwritten;
  // False in the two rows that have a 0 both in w and in at least one of x, y and z. The row
  // (2,3,2,0) is true, with its only 0 in w.
  bool splitRgbAlpha;
};

class MaskQuery : public ::testing::TestWithParam<MaskQueryCase> {};

TEST_P(MaskQuery, Answers) {
  const MaskQueryCase& c = GetParam();
  EXPECT_EQ(WrittenChannel(c.m), c.written) << Show(c.m.Value());
  EXPECT_EQ(WritesOneChannel(c.m), c.written != 255) << Show(c.m.Value());
  EXPECT_EQ(NumWrittenChannels(c.m), c.count) << Show(c.m.Value());
  EXPECT_EQ(FindFirstWrittenChannel(c.m), c.firstWritten) << Show(c.m.Value());
  EXPECT_EQ(FindFirstUnwrittenChannel(c.m), c.firstUnwritten) << Show(c.m.Value());
  EXPECT_EQ(IsSplitRgbAlpha(c.m), c.splitRgbAlpha) << Show(c.m.Value());
}

INSTANTIATE_TEST_SUITE_P(
    Table, MaskQuery,
    ::testing::Values(MaskQueryCase{SW(0x01010100u), 0, 1, 0, 1, true},
                      MaskQueryCase{SW(0x01010001u), 1, 1, 1, 0, true},
                      MaskQueryCase{SW(0x01000101u), 2, 1, 2, 0, true},
                      MaskQueryCase{SW(0x00010101u), 3, 1, 3, 0, true},
                      // A forced channel does not count as not written.
                      MaskQueryCase{SW(0, 1, 1, 2), 255, 2, 0, 1, true},
                      MaskQueryCase{SW(2, 1, 1, 1), 255, 1, 0, 1, true},
                      MaskQueryCase{SW(1, 1, 1, 1), 255, 0, -1, 0, true},
                      MaskQueryCase{SW(0, 0, 0, 0), 255, 4, 0, -1, false},
                      MaskQueryCase{SW(1, 0, 1, 0), 255, 2, 1, 0, false},
                      MaskQueryCase{SW(2, 3, 2, 0), 255, 4, 0, -1, true},
                      MaskQueryCase{SW(1, 1, 0, 3), 255, 2, 2, 0, true}));

// Takes one channel's value. The forced values 2 and 3 are refused, so a mask such as (0,1,1,2)
// has a channel that fails this check.
TEST(MaskQuery, ValidMask) {
  EXPECT_TRUE(ValidMask(0));
  EXPECT_TRUE(ValidMask(1));
  EXPECT_FALSE(ValidMask(2));
  EXPECT_FALSE(ValidMask(3));
  EXPECT_FALSE(ValidMask(-1));
}

// ------------------------------------------------------ mask combinations

enum class MaskOp { And, Or, Sub, RemoveOneZeroes, FixupZero };
struct MaskOpCase {
  MaskOp f;
  // RemoveOneZeroes and FixupZero take only m; their rows fill n with SW(), which then shows up
  // only in the failure text.
  SW m, n, out;
};

class MaskCombine : public ::testing::TestWithParam<MaskOpCase> {};

TEST_P(MaskCombine, Combines) {
  const MaskOpCase& c = GetParam();
  SW got;
  switch (c.f) {
    case MaskOp::And: got = AndMasks(c.m, c.n); break;
    case MaskOp::Or: got = OrMasks(c.m, c.n); break;
    case MaskOp::Sub: got = SubMasks(c.m, c.n); break;
    case MaskOp::RemoveOneZeroes: got = RemoveOneZeroes(c.m); break;
    case MaskOp::FixupZero: got = FixupZeroMaskConflict(c.m); break;
  }
  EXPECT_EQ(Show(got.Value()), Show(c.out.Value()))
      << static_cast<int>(c.f) << Show(c.m.Value()) << Show(c.n.Value());
}

using M = MaskOp;
// AndMasks writes a channel only if both masks do, OrMasks if either does, and SubMasks if m does
// and n does not. A 2 or 3 in m survives all three, but OrMasks does not take one from n: with 1
// in m and 2 in n, z stays 1. RemoveOneZeroes turns 2 and 3 into 1. FixupZeroMaskConflict turns
// each 1 into 3 if a 2 is present, so (1,2,0,0) becomes (3,2,0,0) while (1,3,0,0) stays.
INSTANTIATE_TEST_SUITE_P(
    Table, MaskCombine,
    ::testing::Values(MaskOpCase{M::And, SW(2, 0, 0, 1), SW(1, 1, 0, 0), SW(2, 1, 0, 1)},
                      MaskOpCase{M::And, SW(0, 3, 1, 0), SW(1, 1, 1, 0), SW(1, 3, 1, 0)},
                      MaskOpCase{M::Or, SW(1, 1, 3, 1), SW(0, 1, 0, 1), SW(0, 1, 3, 1)},
                      MaskOpCase{M::Or, SW(2, 0, 1, 1), SW(0, 1, 2, 0), SW(2, 0, 1, 0)},
                      MaskOpCase{M::Sub, SW(0, 0, 2, 1), SW(0, 1, 2, 1), SW(1, 0, 2, 1)},
                      MaskOpCase{M::Sub, SW(0, 3, 0, 1), SW(0, 0, 1, 0), SW(1, 3, 0, 1)},
                      MaskOpCase{M::RemoveOneZeroes, SW(0, 1, 2, 3), SW(), SW(0, 1, 1, 1)},
                      MaskOpCase{M::FixupZero, SW(1, 2, 0, 0), SW(), SW(3, 2, 0, 0)},
                      MaskOpCase{M::FixupZero, SW(1, 3, 0, 0), SW(), SW(1, 3, 0, 0)},
                      MaskOpCase{M::FixupZero, SW(1, 2, 1, 2), SW(), SW(3, 2, 3, 2)},
                      MaskOpCase{M::FixupZero, SW(0, 2, 0, 2), SW(), SW(0, 2, 0, 2)}));

// ---------------------------------- masks, swizzles and required channels

enum class Conv { MaskFromSwizzle, MaskWildcardWithSwizzling, MaskWildcardChannels, MaskFromDefaultSwizzle,
                  DefaultSwizzleFromMask };
struct ConvCase {
  Conv f;
  SW in, out;
};

class MaskConvert : public ::testing::TestWithParam<ConvCase> {};

TEST_P(MaskConvert, Converts) {
  const ConvCase& c = GetParam();
  SW got;
  switch (c.f) {
    case Conv::MaskFromSwizzle: got = MaskFromSwizzle(c.in); break;
    case Conv::MaskWildcardWithSwizzling: got = MaskWildcardWithSwizzling(c.in); break;
    case Conv::MaskWildcardChannels: got = MaskWildcardChannels(c.in); break;
    case Conv::MaskFromDefaultSwizzle: got = MaskFromDefaultSwizzle(c.in); break;
    case Conv::DefaultSwizzleFromMask: got = DefaultSwizzleFromMask(c.in); break;
  }
  EXPECT_EQ(Show(got.Value()), Show(c.out.Value())) << static_cast<int>(c.f) << Show(c.in.Value());
}

using C = Conv;
// MaskFromSwizzle goes by the channels that entries name: (1,1,4,5) names only y, so y alone is
// written. MaskWildcardChannels goes by position and writes where the entry is 0 to 3.
// MaskFromDefaultSwizzle blocks only a 4, so (0,4,5,255) gives (0,1,0,0) there and (0,1,1,1) from
// MaskWildcardChannels.
INSTANTIATE_TEST_SUITE_P(
    Table, MaskConvert,
    ::testing::Values(ConvCase{C::MaskFromSwizzle, SW(1, 1, 4, 5), SW(1, 0, 1, 1)},
                      ConvCase{C::MaskFromSwizzle, SW(3, 255, 6, 0), SW(0, 1, 1, 0)},
                      ConvCase{C::MaskWildcardWithSwizzling, SW(1, 1, 4, 5), SW(1, 0, 1, 1)},
                      ConvCase{C::MaskWildcardChannels, SW(0, 4, 5, 255), SW(0, 1, 1, 1)},
                      ConvCase{C::MaskWildcardChannels, SW(3, 2, 1, 0), SW(0, 0, 0, 0)},
                      ConvCase{C::MaskFromDefaultSwizzle, SW(0, 4, 5, 255), SW(0, 1, 0, 0)},
                      ConvCase{C::DefaultSwizzleFromMask, SW(0, 1, 2, 0), SW(0, 4, 4, 3)}));

enum class ToReq { FromMask, MarkUnmasked, WithoutSwizzling, WithSwizzling };
struct ReqCase {
  ToReq f;
  SW in;
  // Flags have the opposite sense to a mask: 1 means required, while a mask marks a written
  // channel with 0.
  RC out;
};

class RequiredConvert : public ::testing::TestWithParam<ReqCase> {};

TEST_P(RequiredConvert, Converts) {
  const ReqCase& c = GetParam();
  RC got;
  switch (c.f) {
    case ToReq::FromMask: got = RequiredFromMask(c.in); break;
    case ToReq::MarkUnmasked: got = MarkUnmaskedChannels(c.in); break;
    case ToReq::WithoutSwizzling: got = GetRequiredWithoutSwizzling(c.in); break;
    case ToReq::WithSwizzling: got = GetRequiredWithSwizzling(c.in); break;
  }
  EXPECT_EQ(Show(got.Value()), Show(c.out.Value())) << static_cast<int>(c.f) << Show(c.in.Value());
}

using R = ToReq;
// RequiredFromMask flags only a 0, while MarkUnmaskedChannels flags anything but 1, so the two
// part on forced channels. Without swizzling an entry of 0 to 3 flags its own position, so
// (3,4,5,0) gives (1,0,0,1). With swizzling it flags the channel it names, so (2,0,6,2) gives
// (1,0,1,0).
INSTANTIATE_TEST_SUITE_P(
    Table, RequiredConvert,
    ::testing::Values(ReqCase{R::FromMask, SW(0, 1, 2, 0), RC(1, 0, 0, 1)},
                      ReqCase{R::MarkUnmasked, SW(0, 1, 2, 3), RC(1, 0, 1, 1)},
                      ReqCase{R::WithoutSwizzling, SW(3, 4, 5, 0), RC(1, 0, 0, 1)},
                      ReqCase{R::WithSwizzling, SW(3, 3, 4, 255), RC(0, 0, 0, 1)},
                      ReqCase{R::WithSwizzling, SW(2, 0, 6, 2), RC(1, 0, 1, 0)}));

TEST(RequiredConvert, MaskAndRequiredTogether) {
  EXPECT_EQ(MaskFromRequired(RC(1, 0, 0, 1)), SW(0, 1, 1, 0));
  // Required channels that the mask leaves unwritten.
  EXPECT_EQ(SubtractUnmaskedFromReq(SW(1, 0, 1, 2), RC(1, 1, 0, 1)), RC(1, 0, 0, 0));
  EXPECT_EQ(MaskUnrequiredChannels(SW(0, 2, 0, 3), RC(1, 1, 0, 0)), SW(0, 2, 1, 1));
}

// k counts entries of the swizzle, not channels of the result: for (2,0,3,1), k = 2 reads the
// entries 2 and 0 and flags z and x. A k of -1 acts as 0, and 9 acts as 4.
TEST(RequiredConvert, MarkReadChannelsLooksAtTheFirstK) {
  const SW s(2, 0, 3, 1);
  const struct {
    int k;
    RC out;
  } cases[] = {{-1, RC(0, 0, 0, 0)}, {0, RC(0, 0, 0, 0)}, {1, RC(0, 0, 1, 0)}, {2, RC(1, 0, 1, 0)},
               {3, RC(1, 0, 1, 1)},  {4, RC(1, 1, 1, 1)}, {9, RC(1, 1, 1, 1)}};
  for (const auto& c : cases) EXPECT_EQ(Show(MarkReadChannels(s, c.k).Value()), Show(c.out.Value())) << c.k;
  EXPECT_EQ(MarkReadChannels(SW(4, 5, 255, 1), 4), RC(0, 1, 0, 0));
}

}  // namespace
