// The machine-code words: worked byte images written from the word tables,
// and round trips of random field values through the builders and back
// through the decoder, against references that place each field by hand.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "backend/target/machine_code.h"
#include "backend/target/zent_shader_processor.h"
#include "support/machine_code_samples.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zcode::CfWord;
using zcode::InstWord;

// Store writes six bytes through a bare pointer, so the buffer must already have its full size
// before the call; a CF word is 48 bits.
Bytes CfBytes(const CfWord& w) {
  Bytes b(6);
  w.Store(b.data());
  return b;
}

// As CfBytes, but an instruction word is three dwords, so the buffer holds twelve bytes.
Bytes InstBytes(const InstWord& w) {
  Bytes b(12);
  w.Store(b.data());
  return b;
}

// A CF word placed by hand: bit k in bit k % 8 of byte k / 8.
struct CfRef {
  // The word starts as all zeros because Put only sets bits and never clears them. Fields must
  // therefore not overlap, and lo + width must stay within 48 or the index runs past the vector.
  Bytes b = Bytes(6, 0);
  CfRef& Put(int lo, int width, uint64_t v) {
    for (int i = 0; i < width; ++i) {
      // Worked example: Put(12, 4, 2) has only bit 1 of the value set, which is bit 13 of the
      // word, so byte 1 gains 0x20.
      if ((v >> i) & 1) b[(lo + i) / 8] |= static_cast<uint8_t>(1u << ((lo + i) % 8));
    }
    return *this;
  }
};

// An instruction word placed by hand: bit b of dword d, dwords little-endian.
struct InstRef {
  // Starting from the NOP word means a field that is not placed keeps the NOP's bits. The fetch
  // tests zero each dword first for that reason.
  uint32_t d[3] = {0x14000000u, 0, 0xE2000000u};  // the NOP word
  InstRef& Put(int dword, int lo, int width, uint32_t v) {
    // A full-width field needs its own branch, since shifting a 32-bit value by 32 is undefined in
    // C++.
    const uint32_t mask = (width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1)) << lo;
    // Unlike CfRef, this clears the field before writing it, so the NOP bits underneath do not
    // leak into the result.
    d[dword] = (d[dword] & ~mask) | ((v << lo) & mask);
    return *this;
  }
  // Bytes are peeled off by shifting, lowest first, so the reference image does not depend on the
  // host's byte order.
  Bytes bytes() const {
    Bytes b;
    for (uint32_t w : d) {
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
    return b;
  }
};

// ------------------------------------------------------------ worked bytes

TEST(MachineCodeWorkedBytes, VectorMultiply) {
  // Read as little-endian dwords this is 0x14070001, 0x00006C00, 0xA1020500. Dword 0 holds
  // destination 1, vector mask 0b0111 and scalar opcode 5. Dword 1 holds the .xxxx code 0x6C for
  // source 2. In dword 2, source 1 is number 2 and source 2 is number 5; the top byte 0xA1 is
  // vector opcode 1 with the register bits of sources 1 and 3 set and that of source 2 clear,
  // making source 2 a constant.
  EXPECT_EQ(InstBytes(vxtest::WorkedMul()),
            (Bytes{0x01, 0x00, 0x07, 0x14, 0x00, 0x6C, 0x00, 0x00, 0x00, 0x05, 0x02, 0xA1}));

  // Only byte 7 changes: 0x18 sets dword 1 bits 27 and 28, the predicate sense and the predicated
  // flag.
  EXPECT_EQ(InstBytes(vxtest::WorkedMul(3)),
            (Bytes{0x01, 0x00, 0x07, 0x14, 0x00, 0x6C, 0x00, 0x18, 0x00, 0x05, 0x02, 0xA1}));
  // Here byte 7 is 0x02, which is dword 1 bit 25, the negate bit of source 2.
  EXPECT_EQ(InstBytes(vxtest::WorkedMul(0, true)),
            (Bytes{0x01, 0x00, 0x07, 0x14, 0x00, 0x6C, 0x00, 0x02, 0x00, 0x05, 0x02, 0xA1}));
}

// A default-constructed InstWord is the NOP, not zero. Code that builds a word field by field
// starts from these bits: scalar opcode 5, vector opcode 2 and all three register bits set.
TEST(MachineCodeWorkedBytes, NopWord) {
  InstWord nop;
  EXPECT_EQ(nop.dw[0], 0x14000000u);
  EXPECT_EQ(nop.dw[1], 0u);
  EXPECT_EQ(nop.dw[2], 0xE2000000u);
}

TEST(MachineCodeWorkedBytes, ExecWordsAndTheSmallestImage) {
  // The address counts 12-byte slots from the start of the image. Two 6-byte CF words fill slot 0,
  // so the first instruction is at 1. Count 2 goes in the upper half of byte 1 (0x20), and opcode
  // 2 in the upper half of byte 5.
  const CfWord execEnd = zcode::MakeExecCf(zcode::kCfExecEnd, 1, 2, 0x002);
  EXPECT_EQ(CfBytes(execEnd), (Bytes{0x01, 0x20, 0x02, 0x00, 0x00, 0x20}));

  // One clause of two ALU words: the exec word, a NOP CF word, two NOP words.
  const Bytes image = vxtest::SmallestImage();
  // The arguments are the instruction count, then the CF word count: 2 * 12 + 2 * 6 = 36 bytes, or
  // 9 dwords.
  EXPECT_EQ(zcode::ImageBytes(2, 2), 36u);
  EXPECT_EQ(zcode::ImageDwords(2, 2), 9u);
  const Bytes expected = {0x01, 0x20, 0x02, 0x00, 0x00, 0x20, 0, 0, 0, 0, 0, 0,
                          0x00, 0x00, 0x00, 0x14, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0xE2,
                          0x00, 0x00, 0x00, 0x14, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0xE2};
  EXPECT_EQ(image, expected);

  // Seven ALU words in two clauses: EXEC (1, 6) and EXEC_END (7, 1).
  Bytes pair(12);
  // The serialize field has 12 bits, two per instruction, so a clause describes at most six. The
  // seventh instruction needs a second clause, whose address is 1 + 6 = 7.
  zcode::MakeExecCf(zcode::kCfExec, 1, 6, 0x002).Store(pair.data());
  zcode::MakeExecCf(zcode::kCfExecEnd, 7, 1, 0).Store(pair.data() + 6);
  EXPECT_EQ(pair, (Bytes{0x01, 0x60, 0x02, 0x00, 0x00, 0x10, 0x07, 0x10, 0x00, 0x00, 0x00, 0x20}));
}

TEST(MachineCodeWorkedBytes, SwizzleCodes) {
  // Each channel stores its selector minus its own index, modulo 4, in two bits. For .wzyx that is
  // 3, 1, 3, 1 from x to w, and 3 + (1 << 2) + (3 << 4) + (1 << 6) = 0x77. Identity therefore
  // encodes as 0.
  EXPECT_EQ(zcode::EncodeSwizzle(SwizzleOrMaskInfo(3, 2, 1, 0)), 0x77);  // .wzyx
  EXPECT_EQ(zcode::EncodeSwizzle(SwizzleOrMaskInfo(kIdentitySwizzle)), 0);
  // An "any" selector has to be handled apart from the subtraction: four plain 4s taken modulo 4
  // would act as .xxxx and give 0x6C.
  EXPECT_EQ(zcode::EncodeSwizzle(SwizzleOrMaskInfo(4, 4, 4, 4)), 0);  // any
  EXPECT_EQ(zcode::EncodeSwizzle(ScalarSwizzle[0]), 0x6C);            // .xxxx
  EXPECT_EQ(zcode::EncodeSwizzle(ScalarSwizzle[3]), 0x1B);            // .wwww
}

TEST(MachineCodeWorkedBytes, StateSettingTextureFetch) {
  zcode::TextureFetchFields f;
  f.opcode = 24;  // SETTEXLOD
  f.srcReg = 3;
  f.fetchConst = 2;
  f.dstSelects = 0;  // ignored: the word writes no register
  // This does not reach the word either. In an ordinary fetch, 2 would set dword 1 bit 30; a
  // state-setting opcode leaves bits 29 and 30 clear.
  f.regLod = 2;
  // An offset of 7 would appear in dword 2 bits 16-20, but it is dropped for this opcode.
  f.offset[0] = 7;
  const InstWord w = zcode::MakeTextureFetch(f);
  // dword 0: opcode 24, source R3, CONST 2, source selects x, y, z (0, 1, 2).
  EXPECT_EQ(w.dw[0], 24u | 3u << 5 | 2u << 20 | 1u << 28 | 2u << 30);
  // dword 1: selects 0xFFF in bits 32-43, filters 0, bits 60-62 = 0b001.
  EXPECT_EQ(w.dw[1], 0xFFFu | 1u << 28);
  // Bit 1 of dword 2 is the only one left: it is set in every texture fetch word, whatever the
  // fields hold.
  EXPECT_EQ(w.dw[2], 2u);
}

TEST(MachineCodeWorkedBytes, ImageSizes) {
  // Three CF words become four; the first instruction sits at slot 2.
  EXPECT_EQ(zcode::ImageBytes(5, 4), 5u * 12 + 24);
  // Six CF words take 36 bytes, which is 9 dwords or exactly three slots, so no padding is added.
  EXPECT_EQ(zcode::ImageDwords(5, 6), 5u * 3 + 9);
  // The limit counts slots, CF words included. Four CF words take two slots, so 1534 instructions
  // fill 1536 exactly and one more does not fit.
  EXPECT_TRUE(zcode::ImageFits(1536 - 2, 4, 1536));
  EXPECT_FALSE(zcode::ImageFits(1536 - 1, 4, 1536));
}

// ---------------------------------------------------------- round trips

class MachineCodeRoundTrip : public ::testing::Test {
 protected:
  // Returns a value from 0 to 2^bits - 1. Each call advances the generator, so adding or
  // reordering calls changes every later value in that test.
  uint32_t Random(int bits) {
    return static_cast<uint32_t>(rng() & ((uint64_t{1} << bits) - 1));
  }
  // The word read back through the decoder's CF copy.
  CfWord ThroughDecoder(const Bytes& image) {
    ZentShaderProcessor p;
    p.SetImage(image.data(), image.size());
    zent_cf_inst raw;
    // A non-fatal check is needed here, because gtest's ASSERT macros only work in functions that
    // return void. After a failed decode the caller still gets a word and its own comparisons run.
    EXPECT_TRUE(p.DecodeCFInst(0, raw));
    return raw.Word();
  }
  // The raw instruction is handed back as well as the word, since GetSrcAddr takes the raw form.
  InstWord InstThroughDecoder(const Bytes& image, zent_alu_inst& raw) {
    ZentShaderProcessor p;
    p.SetImage(image.data(), image.size());
    EXPECT_TRUE(p.DecodeALUInst(image.data(), 0, &raw));
    return raw.Word();
  }
  // The seed is fixed, and gtest builds a new fixture for each test, so every test replays the
  // same sequence and a failing round number can be reproduced.
  std::mt19937_64 rng{20240611};
  static constexpr int kRounds = 300;
};

TEST_F(MachineCodeRoundTrip, ExecWords) {
  for (int n = 0; n < kRounds; ++n) {
    // Maps 0-7 onto the exec opcodes 1-6; opcodes 1 and 2 come up twice as often.
    const uint32_t op = 1 + Random(3) % 6;
    const uint32_t addr = Random(12), count = Random(4), serialize = Random(12);
    const CfWord w = zcode::MakeExecCf(static_cast<zcode::CfOpcode>(op), addr, count, serialize);
    CfRef ref;
    // Bits 28-43 are left at zero, so the byte comparison also fails if the builder sets anything
    // there.
    ref.Put(0, 12, addr).Put(12, 4, count).Put(16, 12, serialize).Put(44, 4, op);
    ASSERT_EQ(CfBytes(w), ref.b) << n;
    const CfWord back = ThroughDecoder(ref.b);
    EXPECT_EQ(back.Opcode(), op);
    EXPECT_EQ(back.Get(zcode::cf::kExecAddr), addr);
    EXPECT_EQ(back.Get(zcode::cf::kExecCount), count);
    zent_cf_inst raw;
    for (int i = 0; i < 6; ++i) raw.bytes[i] = ref.b[i];
    for (unsigned s = 0; s < 6; ++s) {
      // The low bit of each serialize pair is the instruction type and the high bit is not part of
      // it. With 0x002, slot 0 has type 0 although its pair is not empty.
      EXPECT_EQ(ZentShaderProcessor::GetClauseInstType(raw, s), (serialize >> (2 * s)) & 1);
    }
    // The even exec opcodes are the ones that end the program.
    EXPECT_EQ(ZentShaderProcessor::IsLastCF(raw), op == 2 || op == 4 || op == 6);
  }
}

TEST_F(MachineCodeRoundTrip, ControlWords) {
  for (int n = 0; n < kRounds; ++n) {
    // One set of random values feeds all the control words of a round; each builder places them at
    // different bits.
    const uint32_t a13 = Random(13), id = Random(5);
    const bool b1 = Random(1) != 0, b2 = Random(1) != 0;

    CfRef loop;
    loop.Put(0, 13, a13).Put(13, 1, b1).Put(16, 5, id).Put(44, 4, 7);
    ASSERT_EQ(CfBytes(zcode::MakeLoopCf(a13, b1, id)), loop.b);
    EXPECT_EQ(ThroughDecoder(loop.b).Get(zcode::cf::kLoopJumpAddress), a13);

    CfRef loopEnd;
    loopEnd.Put(0, 13, a13).Put(16, 5, id).Put(21, 1, b1).Put(42, 1, b2).Put(44, 4, 8);
    ASSERT_EQ(CfBytes(zcode::MakeLoopEndCf(a13, id, b1, b2)), loopEnd.b);
    EXPECT_EQ(ThroughDecoder(loopEnd.b).Get(zcode::cf::kLoopEndLoopId), id);

    CfRef call;
    // Bit 13 is set in every call word; MakeCallCf has no argument for it.
    call.Put(0, 13, a13).Put(13, 1, 1).Put(44, 4, 9);
    ASSERT_EQ(CfBytes(zcode::MakeCallCf(a13)), call.b);

    const uint32_t boolReg = Random(8);
    CfRef jump;
    jump.Put(0, 13, a13).Put(13, 1, b1).Put(33, 1, 1).Put(44, 4, 11);
    // When b1 is set the jump takes no condition, so the register and the condition bit passed to
    // the builder must be left out of the word.
    if (!b1) jump.Put(34, 8, boolReg).Put(42, 1, b2);
    ASSERT_EQ(CfBytes(zcode::MakeJumpCf(a13, b1, boolReg, b2)), jump.b);
    EXPECT_EQ(ThroughDecoder(jump.b).Get(zcode::cf::kJumpBool), b1 ? 0 : boolReg);

    // The kind runs from 1 to 3; zero is never generated.
    const uint32_t size = Random(3), kind = 1 + Random(2) % 3;
    CfRef alloc;
    alloc.Put(0, 3, size).Put(41, 2, kind).Put(44, 4, 12);
    ASSERT_EQ(CfBytes(zcode::MakeAllocCf(size, static_cast<zcode::AllocKind>(kind))), alloc.b);
    EXPECT_EQ(ThroughDecoder(alloc.b).Get(zcode::cf::kAllocKindField), kind);
  }
  // RET carries only its opcode, 10, in the top four bits of the last byte, hence 0xA0.
  EXPECT_EQ(CfBytes(zcode::MakeRetCf()), (Bytes{0, 0, 0, 0, 0, 0xA0}));
}

TEST_F(MachineCodeRoundTrip, AluWords) {
  for (int n = 0; n < kRounds; ++n) {
    uint32_t v[24];
    // The widths follow the order of the fields table below, so v[i] belongs to fields[i] up to
    // index 22. The last entry, v[23], holds the three register bits. Together they cover all bits
    // but bit 7 of dword 0, which must stay zero.
    const int widths[24] = {6, 1, 6, 1, 1, 4, 4, 1, 1, 6, 8, 8, 8, 1, 1, 1, 1, 1, 3, 8, 8, 8, 5, 3};
    for (int i = 0; i < 24; ++i) v[i] = Random(widths[i]);
    namespace a = zcode::alu;
    InstWord w;
    const zcode::BitField fields[23] = {a::kVecDst,      a::kVecDstRel,    a::kSclDst,      a::kSclDstRel,
                                        a::kExport,      a::kVecMask,      a::kSclMask,     a::kVecClamp,
                                        a::kSclClamp,    a::kSclOpcode,    a::kSrc3Swizzle, a::kSrc2Swizzle,
                                        a::kSrc1Swizzle, a::kSrc3Negate,   a::kSrc2Negate,  a::kSrc1Negate,
                                        a::kPredSense,   a::kPredicated,   {61, 3},         a::kSrc3,
                                        a::kSrc2,        a::kSrc1,         a::kVecOpcode};
    // Set has to replace the old field rather than OR into it, because w begins as the NOP with
    // opcodes already in place.
    for (int i = 0; i < 23; ++i) w.Set(fields[i], v[i]);
    w.Set(a::kSrc3IsReg, v[23] & 1);
    w.Set(a::kSrc2IsReg, (v[23] >> 1) & 1);
    w.Set(a::kSrc1IsReg, (v[23] >> 2) & 1);

    InstRef ref;
    ref.Put(0, 0, 6, v[0]).Put(0, 6, 1, v[1]).Put(0, 8, 6, v[2]).Put(0, 14, 1, v[3]);
    ref.Put(0, 15, 1, v[4]).Put(0, 16, 4, v[5]).Put(0, 20, 4, v[6]).Put(0, 24, 1, v[7]);
    ref.Put(0, 25, 1, v[8]).Put(0, 26, 6, v[9]);
    ref.Put(1, 0, 8, v[10]).Put(1, 8, 8, v[11]).Put(1, 16, 8, v[12]).Put(1, 24, 1, v[13]);
    ref.Put(1, 25, 1, v[14]).Put(1, 26, 1, v[15]).Put(1, 27, 1, v[16]).Put(1, 28, 1, v[17]);
    ref.Put(1, 29, 3, v[18]);
    ref.Put(2, 0, 8, v[19]).Put(2, 8, 8, v[20]).Put(2, 16, 8, v[21]).Put(2, 24, 5, v[22]);
    ref.Put(2, 29, 3, v[23]);
    ASSERT_EQ(InstBytes(w), ref.bytes()) << n;

    zent_alu_inst raw;
    const InstWord back = InstThroughDecoder(ref.bytes(), raw);
    for (int i = 0; i < 23; ++i) EXPECT_EQ(back.Get(fields[i]), v[i]) << i;
    // Source numbers: a register's number, a constant's whole field.
    const bool constForm = v[9] >= 42 && v[9] <= 47;
    // The order is reversed: the table lists source 3 first, so v[21] is source 1.
    const uint32_t src[3] = {v[21], v[20], v[19]};
    const uint32_t isReg[3] = {(v[23] >> 2) & 1, (v[23] >> 1) & 1, v[23] & 1};
    for (unsigned s = 0; s < 3; ++s) {
      const bool reg = isReg[s] != 0 && !(s == 2 && constForm);
      // A register's number is the low six bits, the two above being flags. Field 0xC5 reads as 5
      // for a register and as 0xC5 for a constant.
      EXPECT_EQ(ZentShaderProcessor::GetSrcAddr(raw, s), reg ? (src[s] & 0x3F) : src[s]) << s;
    }
    // An index past the last source yields zero.
    EXPECT_EQ(ZentShaderProcessor::GetSrcAddr(raw, 3), 0u);
  }
}

TEST_F(MachineCodeRoundTrip, VertexFetchWords) {
  for (int n = 0; n < kRounds; ++n) {
    zcode::VertexFetchFields f;
    f.srcReg = Random(6);
    f.srcSelect = Random(2);
    f.dstReg = Random(6);
    f.dstSelects = Random(12);
    f.fetchConst = Random(5);
    f.groupLeader = Random(1) != 0;
    // The count is 1-8 because the word stores it minus one in three bits.
    f.groupCount = 1 + Random(3);
    f.formatCompAll = Random(1);
    f.numFormatAll = Random(1);
    f.mode = Random(1);
    f.indexRound = Random(1);
    f.dataFormat = Random(6);
    f.expAdjust = Random(6);
    f.stride = Random(8);
    f.offset = Random(23);
    f.predicateState = static_cast<int>(Random(2));
    const InstWord w = zcode::MakeVertexFetch(f);

    // States 0 and 1 both mean unpredicated. State 2 sets only the predicated bit; state 3 sets
    // the sense bit too.
    const uint32_t predicated = f.predicateState >= 2;
    const uint32_t sense = f.predicateState == 3;
    InstRef ref;
    ref.d[0] = 0;
    ref.Put(0, 5, 6, f.srcReg).Put(0, 12, 6, f.dstReg).Put(0, 19, 1, 1).Put(0, 20, 5, f.fetchConst);
    // The low two bits of the fetch constant are repeated at bits 25-26: constant 13 (0b01101)
    // gives 1. A fetch that does not lead its group ignores groupCount and stores a fixed 2.
    ref.Put(0, 25, 2, f.fetchConst & 3).Put(0, 27, 3, f.groupLeader ? f.groupCount - 1 : 2);
    ref.Put(0, 30, 2, f.srcSelect);
    ref.d[1] = 0;
    ref.Put(1, 0, 12, f.dstSelects).Put(1, 12, 1, f.formatCompAll).Put(1, 13, 1, f.numFormatAll);
    ref.Put(1, 14, 1, f.mode).Put(1, 15, 1, f.indexRound).Put(1, 16, 6, f.dataFormat);
    ref.Put(1, 24, 6, f.expAdjust).Put(1, 30, 1, f.groupLeader ? 0 : 1).Put(1, 31, 1, predicated);
    ref.d[2] = 0;
    ref.Put(2, 0, 8, f.stride).Put(2, 8, 23, f.offset).Put(2, 31, 1, sense);
    ASSERT_EQ(InstBytes(w), ref.bytes()) << n;

    zent_fetch_inst raw;
    const Bytes image = ref.bytes();
    ZentShaderProcessor p;
    p.SetImage(image.data(), image.size());
    ASSERT_TRUE(p.DecodeFetchInst(image.data(), 0, &raw));
    // The opcode bits 0-4 were left at zero, which is what marks a vertex fetch; the texture
    // opcodes used below are all nonzero.
    EXPECT_TRUE(ZentShaderProcessor::IsVtxFetchInst(raw));
    EXPECT_FALSE(ZentShaderProcessor::IsTexFetchInst(raw));
    const InstWord back = raw.Word();
    EXPECT_EQ(back.Get(zcode::fetch::kConst), f.fetchConst);
    EXPECT_EQ(back.Get(zcode::fetch::kVtxOffset), f.offset);
    EXPECT_EQ(back.Get(zcode::fetch::kVtxDataFormat), f.dataFormat);
  }
}

TEST_F(MachineCodeRoundTrip, TextureFetchWords) {
  const uint32_t opcodes[12] = {1, 2, 3, 4, 16, 17, 18, 19, 24, 25, 26, 27};
  for (int n = 0; n < kRounds; ++n) {
    zcode::TextureFetchFields f;
    f.opcode = opcodes[Random(8) % 12];
    f.srcReg = Random(6);
    f.srcRelative = Random(1) != 0;
    for (uint32_t& s : f.srcSelect) s = Random(2);
    f.dstReg = Random(6);
    f.dstRelative = Random(1) != 0;
    f.dstSelects = Random(12);
    f.fetchConst = Random(5);
    f.unnormalizedCoords = Random(1) != 0;
    f.magFilter = Random(2);
    f.minFilter = Random(2);
    f.mipFilter = Random(2);
    f.anisoFilter = Random(3);
    f.arbFilter = Random(3);
    f.volMagFilter = Random(2);
    f.volMinFilter = Random(2);
    f.computedLod = Random(1);
    f.regLod = Random(2);
    for (uint32_t& o : f.offset) o = Random(5);
    f.regGradients = Random(1) != 0;
    f.predicateState = static_cast<int>(Random(2));
    const InstWord w = zcode::MakeTextureFetch(f);

    // Opcodes 24 and up set state instead of sampling. They write no register, so each destination
    // select becomes 7 (0xFFF in all), and the LOD, gradient and offset inputs are replaced by
    // fixed bits.
    const bool state = f.opcode >= 24;
    InstRef ref;
    ref.d[0] = 0;
    ref.Put(0, 0, 5, f.opcode).Put(0, 5, 6, f.srcReg).Put(0, 11, 1, f.srcRelative);
    ref.Put(0, 12, 6, f.dstReg).Put(0, 18, 1, f.dstRelative).Put(0, 20, 5, f.fetchConst);
    ref.Put(0, 25, 1, f.unnormalizedCoords).Put(0, 26, 2, f.srcSelect[0]);
    ref.Put(0, 28, 2, f.srcSelect[1]).Put(0, 30, 2, f.srcSelect[2]);
    ref.d[1] = 0;
    ref.Put(1, 0, 12, state ? 0xFFF : f.dstSelects).Put(1, 12, 2, f.magFilter);
    ref.Put(1, 14, 2, f.minFilter).Put(1, 16, 2, f.mipFilter).Put(1, 18, 3, f.anisoFilter);
    ref.Put(1, 21, 3, f.arbFilter).Put(1, 24, 2, f.volMagFilter).Put(1, 26, 2, f.volMinFilter);
    ref.Put(1, 28, 1, state ? 1 : f.computedLod).Put(1, 29, 2, state ? 0 : f.regLod);
    ref.Put(1, 31, 1, f.predicateState >= 2);
    ref.d[2] = 0;
    ref.Put(2, 1, 1, 1).Put(2, 31, 1, f.predicateState == 3);
    if (!state) {
      ref.Put(2, 0, 1, f.regGradients).Put(2, 16, 5, f.offset[0]).Put(2, 21, 5, f.offset[1]);
      ref.Put(2, 26, 5, f.offset[2]);
    }
    ASSERT_EQ(InstBytes(w), ref.bytes()) << n << " opcode " << f.opcode;

    zent_fetch_inst raw;
    const Bytes image = ref.bytes();
    ZentShaderProcessor p;
    p.SetImage(image.data(), image.size());
    ASSERT_TRUE(p.DecodeFetchInst(image.data(), 0, &raw));
    EXPECT_TRUE(ZentShaderProcessor::IsTexFetchInst(raw));
    EXPECT_EQ(raw.Word().Get(zcode::fetch::kOpcode), f.opcode);
  }
}

// Decoding adds the channel index modulo 4 and encoding subtracts it, so all 256 bytes must
// survive the trip. In 0x6C, channel y holds 3, and 3 + 1 wraps to 0, which is x.
TEST(MachineCodeSwizzle, EveryByteDecodesAndEncodesBack) {
  for (uint32_t code = 0; code < 256; ++code) {
    SwizzleOrMaskInfo selected;
    for (unsigned c = 0; c < 4; ++c) {
      selected.Set(static_cast<int>(c),
                   static_cast<int>(ZentShaderProcessor::ComputeSwizFromHWSwiz((code >> (2 * c)) & 3, c)));
    }
    EXPECT_EQ(zcode::EncodeSwizzle(selected), code);
  }
  // .wzyx read back channel by channel.
  const unsigned expected[4] = {3, 2, 1, 0};
  for (unsigned c = 0; c < 4; ++c) {
    EXPECT_EQ(ZentShaderProcessor::ComputeSwizFromHWSwiz((0x77 >> (2 * c)) & 3, c), expected[c]);
  }
}

// Source operands: the field, the register bit and the constant-addressing
// bits (dword 1 bits 31, 30, 29) after the operand is written.
struct SourceCase {
  const char* name;
  // Counted from 1, while GetSrcAddr counts from 0.
  int source;
  bool firstIsConstant;   // source 1 already holds a constant
  uint32_t bitsBefore;    // constant-addressing bits 31..29 before
  zcode::AluSource operand;
  uint32_t field;
  uint32_t bitsAfter;
};

// Leaves isRegister at its default, which Const has to clear.
zcode::AluSource Reg(uint32_t n, int mode = 0, bool abs = false) {
  zcode::AluSource s;
  s.number = n;
  s.indexingMode = mode;
  s.absolute = abs;
  return s;
}
zcode::AluSource Const(uint32_t n, int mode = 0, bool literal = false) {
  zcode::AluSource s;
  s.isRegister = false;
  s.number = n;
  s.indexingMode = mode;
  s.literal = literal;
  return s;
}

TEST(MachineCodeSourceFields, RegisterIndexedAbsoluteAndConstantForms) {
  // Registers put absolute in 0x80 and indexed in 0x40 and leave the addressing bits alone. A
  // first constant rewrites all three: bit 31 for any indexing, bit 30 clear, bit 29 for a literal
  // or mode 2. A second constant keeps bit 31, which belongs to the first. Indexing sets bit 30
  // and writes bit 29 by mode, so 0b101 with mode 1 becomes 0b110; a plain one clears only bit 30,
  // so 0b111 becomes 0b101.
  const SourceCase cases[] = {
      {"register", 2, false, 0b000, Reg(37), 37, 0b000},
      {"absolute register", 2, false, 0b101, Reg(37, 0, true), 0x80 | 37, 0b101},
      {"indexed register", 3, false, 0b000, Reg(5, 1), 0x40 | 5, 0b000},
      {"first constant", 2, false, 0b111, Const(200), 200, 0b000},
      {"first literal", 2, false, 0b110, Const(7, 0, true), 7, 0b001},
      {"first constant, indexing mode 1", 2, false, 0b001, Const(9, 1), 9, 0b100},
      {"first constant, indexing mode 2", 2, false, 0b000, Const(9, 2), 9, 0b101},
      {"second constant, indexing mode 1", 2, true, 0b101, Const(9, 1), 9, 0b110},
      {"second constant, indexing mode 2", 2, true, 0b100, Const(9, 2), 9, 0b111},
      {"second literal", 2, true, 0b011, Const(9, 0, true), 9, 0b011},
      {"second constant", 2, true, 0b111, Const(0xC5), 0xC5, 0b101},
  };
  for (const SourceCase& k : cases) {
    InstWord w;
    // The word starts as the NOP, where every source is marked as a register, so clearing this bit
    // is what makes source 1 count as the first constant.
    if (k.firstIsConstant) w.Set(zcode::alu::kSrc1IsReg, 0);
    // Bits 31, 30, 29 are bits 2, 1, 0 of the three-bit field at 61.
    w.Set({61, 3}, k.bitsBefore);
    zcode::SetAluSource(w, k.source, k.operand);
    EXPECT_EQ(w.Get(zcode::alu::kSrcField[k.source]), k.field) << k.name;
    EXPECT_EQ(w.Get(zcode::alu::kSrcIsReg[k.source]), k.operand.isRegister ? 1u : 0u) << k.name;
    const uint32_t after = w.Get(zcode::alu::kConstAddr31) << 2 | w.Get(zcode::alu::kConstAddr30) << 1 |
                           w.Get(zcode::alu::kConstAddr29);
    EXPECT_EQ(after, k.bitsAfter) << k.name;
    zent_alu_inst raw;
    w.Store(raw.bytes);
    EXPECT_EQ(ZentShaderProcessor::GetSrcAddr(raw, static_cast<unsigned>(k.source - 1)),
              k.operand.isRegister ? k.operand.number : k.operand.number & 0xFF)
        << k.name;
  }
}

TEST(MachineCodeSourceFields, ConstantFormTemporary) {
  InstWord w;
  // The temporary's number is split three ways. For 37 (0b100101), bit 0 is added to the opcode
  // (44 + 1), bit 1 goes to source 3's register bit (0), and bits 2-5 go to dword 1 bits 2-5 (9).
  // Reading back gives 9 * 4 + 0 * 2 + 1.
  zcode::SetScalarConstantForm(w, zcode::kSclADD_CONST_0, 37);
  EXPECT_EQ(w.Get(zcode::alu::kSclOpcode), 45u);  // ADD_CONST_1s
  EXPECT_EQ((w.dw[2] >> 29) & 1, 0u);
  EXPECT_EQ((w.dw[1] >> 2) & 0xF, 9u);
  EXPECT_EQ(zcode::ScalarConstantFormTemp(w), 37u);
  for (uint32_t r = 0; r < 64; ++r) {
    InstWord t;
    zcode::SetScalarConstantForm(t, zcode::kSclSUB_CONST_0, r);
    EXPECT_EQ(t.Get(zcode::alu::kSclOpcode), 46u + (r & 1));
    EXPECT_EQ(zcode::ScalarConstantFormTemp(t), r);
    // Source 3 of a constant form is the constant: its whole field.
    t.Set(zcode::alu::kSrc3, 0xC5);
    zent_alu_inst raw;
    t.Store(raw.bytes);
    // Temporaries with bit 1 set also set source 3's register bit. The decoder must still return
    // the whole field, not 0xC5 cut to six bits.
    EXPECT_EQ(ZentShaderProcessor::GetSrcAddr(raw, 2), 0xC5u);
  }
}

TEST(MachineCodeExportAndFetchMasks, WriteMaskEncodings) {
  // Export of x written, y forced one, z forced zero, w not written (scalar unit).
  InstWord e;
  // Mask codes here are 0 written, 1 not written, 2 forced zero and 3 forced one. A forced one
  // shows up in both unit masks, as y does below, while x is only in the mask of the exporting
  // unit.
  zcode::SetExportWriteMask(e, SwizzleOrMaskInfo(0, 3, 2, 1), true);
  EXPECT_EQ(e.Get(zcode::alu::kSclMask), 0b0011u);
  EXPECT_EQ(e.Get(zcode::alu::kVecMask), 0b0010u);
  EXPECT_EQ(e.Get(zcode::alu::kExport), 1u);
  EXPECT_EQ(e.Get(zcode::alu::kSclDstRel), 0u);  // the last, w, was not written
  InstWord f;
  zcode::SetExportWriteMask(f, SwizzleOrMaskInfo(1, 0, 0, 2), false);
  EXPECT_EQ(f.Get(zcode::alu::kVecMask), 0b0110u);
  EXPECT_EQ(f.Get(zcode::alu::kSclDstRel), 1u);  // w forced zero

  // Fetch selects: y, z, w written from codes 4, 4, 3 (x, x, constant select 6's 3).
  EXPECT_EQ(zcode::FetchDestSelects(SwizzleOrMaskInfo(1, 0, 0, 0), SwizzleOrMaskInfo(1, 4, 4, 3)),
            7u | 0u << 3 | 0u << 6 | 3u << 9);
  // Selects are packed three bits a channel from x up. Codes 5 and 6 become selects 4 and 5,
  // giving 4 + 5 * 8 = 44 with z and w at zero.
  EXPECT_EQ(zcode::FetchDestSelects(SwizzleOrMaskInfo(0, 0, 3, 2), SwizzleOrMaskInfo(5, 6, 1, 1)),
            4u | 5u << 3 | 0u << 6 | 0u << 9);
}

}  // namespace
