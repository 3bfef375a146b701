// The machine-code decoder: bounded copies of words, classification, source
// fields and opcode categories.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "backend/target/machine_code.h"
#include "backend/target/zent_shader_processor.h"

namespace {

// Sets both opcode fields and leaves the rest of the word at its default, so a test can vary one
// opcode while the other stays fixed.
zent_alu_inst AluWithOpcodes(uint32_t vectorOp, uint32_t scalarOp) {
  zcode::InstWord w;
  w.Set(zcode::alu::kVecOpcode, vectorOp);
  w.Set(zcode::alu::kSclOpcode, scalarOp);
  zent_alu_inst raw;
  w.Store(raw.bytes);
  return raw;
}

TEST(MachineCodeDecoder, WorkedAnswers) {
  zent_cf_inst exec;
  // The mask 0xFFF gives two bits to each of six slots. Slot 5 reads bits 10 and 11 and finds its
  // type bit set; slot 6 lies past the mask and reads 0.
  zcode::MakeExecCf(zcode::kCfExec, 1, 6, 0xFFF).Store(exec.bytes);
  EXPECT_EQ(ZentShaderProcessor::GetClauseInstType(exec, 5), 1u);
  EXPECT_EQ(ZentShaderProcessor::GetClauseInstType(exec, 6), 0u);
  EXPECT_EQ(ZentShaderProcessor::getALUVecOpCategory(AluWithOpcodes(30, 5)), -1);
  // Hardware swizzles are relative to their channel: 3 in channel 1 (y) is (3 + 1) mod 4 = 0,
  // which is x.
  EXPECT_EQ(ZentShaderProcessor::ComputeSwizFromHWSwiz(3, 1), 0u);

  zcode::InstWord w;
  // A constant address uses the whole byte, 0xC5. Read as a register number, the same byte loses
  // its top two bits and gives 5.
  w.Set(zcode::alu::kSrc2, 0xC5);
  w.Set(zcode::alu::kSrc2IsReg, 0);
  zent_alu_inst raw;
  w.Store(raw.bytes);
  EXPECT_EQ(ZentShaderProcessor::GetSrcAddr(raw, 1), 0xC5u);
  w.Set(zcode::alu::kSrc2IsReg, 1);
  w.Store(raw.bytes);
  EXPECT_EQ(ZentShaderProcessor::GetSrcAddr(raw, 1), 5u);

  // Runs through the 16 values of the opcode field; 2, 4, 6 and 14 are the ones that end a
  // program.
  for (uint32_t op = 0; op < 16; ++op) {
    zent_cf_inst cf;
    zcode::CfWord c;
    c.Set(zcode::cf::kOpcode, op);
    c.Store(cf.bytes);
    EXPECT_EQ(ZentShaderProcessor::IsLastCF(cf), op == 2 || op == 4 || op == 6 || op == 14) << op;
  }
}

TEST(MachineCodeDecoder, AddressRangeIsTestedAtBothEnds) {
  std::vector<unsigned char> storage(40, 0);
  ZentShaderProcessor p;
  // The image is bytes 4 to 35 of the storage, so the pointers just outside it still lie in the
  // same allocation.
  p.SetImage(storage.data() + 4, 32);
  const unsigned char* end = storage.data() + 36;
  // An empty range at the very end is accepted, but one byte more is not.
  EXPECT_TRUE(p.ValidateAddressRange(end, 0));
  EXPECT_FALSE(p.ValidateAddressRange(end, 1));
  EXPECT_TRUE(p.ValidateAddressRange(storage.data() + 4, 32));
  EXPECT_FALSE(p.ValidateAddressRange(storage.data() + 4, 33));
  EXPECT_FALSE(p.ValidateAddressRange(storage.data() + 3, 1));  // before the image
  // The start is 16 bytes into the image. A 32-bit sum 16 + 0xFFFFFFFF would wrap to 15 and look
  // valid.
  EXPECT_FALSE(p.ValidateAddressRange(storage.data() + 20, 0xFFFFFFFFu));
}

TEST(MachineCodeDecoder, CopiesOnlyWholeWordsInsideTheImage) {
  ZentShaderProcessor p;
  p.InitTestShader0();
  ASSERT_NE(p.code, nullptr);
  // 36 bytes hold six CF words of 6 bytes (indices 0 to 5) or three instruction words of 12 bytes
  // (indices 0 to 2).
  ASSERT_EQ(p.codeSize, 36u);
  const unsigned char second[6] = {0x00, 0x50, 0x14, 0x00, 0x00, 0x00};

  zent_cf_inst cf;
  ASSERT_TRUE(p.DecodeCFInst(1, cf));
  EXPECT_EQ(std::memcmp(cf.bytes, second, 6), 0);
  EXPECT_TRUE(p.DecodeCFInst(5, cf));  // bytes 30-35, the last whole word
  // The filler shows that a refused decode leaves the output untouched.
  std::memset(cf.bytes, 0xAB, sizeof cf.bytes);
  EXPECT_FALSE(p.DecodeCFInst(6, cf));
  // Times 6 this index wraps to -6 in 64 bits, so a plain end-of-word sum would come to 0 and seem
  // to fit.
  EXPECT_FALSE(p.DecodeCFInst(0xFFFFFFFFFFFFFFFFul, cf));
  for (unsigned char b : cf.bytes) EXPECT_EQ(b, 0xAB);  // nothing copied

  zent_alu_inst alu;
  zent_fetch_inst fetch;
  // Index 2 covers bytes 24 to 35, so bytes[8] is byte 32 of the image. The fetch below reaches
  // the same bytes from a base 12 further on with index 1.
  EXPECT_TRUE(p.DecodeALUInst(p.code, 2, &alu));
  EXPECT_EQ(alu.bytes[8], 0x13);
  EXPECT_TRUE(p.DecodeFetchInst(p.code + 12, 1, &fetch));
  std::memset(alu.bytes, 0xAB, sizeof alu.bytes);
  EXPECT_FALSE(p.DecodeALUInst(p.code, 3, &alu));
  EXPECT_FALSE(p.DecodeALUInst(p.code + 1, 2, &alu));  // would end one byte past the image
  EXPECT_FALSE(p.DecodeALUInst(p.code, 0xFFFFFFFFu, &alu));
  EXPECT_FALSE(p.DecodeFetchInst(p.code + 36, 0, &fetch));
  for (unsigned char b : alu.bytes) EXPECT_EQ(b, 0xAB);

  // A base outside the image copies nothing either.
  unsigned char elsewhere[12] = {};
  EXPECT_FALSE(p.DecodeALUInst(elsewhere, 0, &alu));
  // A second sample replaces the first (the first is freed).
  p.InitTestShader0();
  // The size is that of one sample, not the sum of two.
  EXPECT_EQ(p.codeSize, 36u);
}

TEST(MachineCodeDecoder, WithoutAnImageNothingIsRead) {
  ZentShaderProcessor p;
  zent_cf_inst cf;
  zent_alu_inst alu;
  EXPECT_FALSE(p.DecodeCFInst(0, cf));
  EXPECT_FALSE(p.DecodeALUInst(nullptr, 0, &alu));
  // Without an image even an empty range is refused, unlike the empty range at the end of a real
  // image.
  EXPECT_FALSE(p.ValidateAddressRange(nullptr, 0));
}

TEST(MachineCodeDecoder, FetchKinds) {
  zcode::TextureFetchFields t;
  t.opcode = 17;
  zent_fetch_inst raw;
  zcode::MakeTextureFetch(t).Store(raw.bytes);
  EXPECT_TRUE(ZentShaderProcessor::IsTexFetchInst(raw));
  EXPECT_FALSE(ZentShaderProcessor::IsVtxFetchInst(raw));
  zcode::MakeVertexFetch({}).Store(raw.bytes);
  EXPECT_TRUE(ZentShaderProcessor::IsVtxFetchInst(raw));
}

// The categories as the decoder's grouping lists them.
struct Group {
  // -1 stands for an opcode that belongs to no category.
  int category;
  std::vector<uint32_t> opcodes;
};

TEST(MachineCodeDecoder, OpcodeCategories) {
  const Group vector[] = {
      {0, {8, 9, 10, 19}},       {1, {0, 1}},       {2, {11}},           {3, {12, 13, 14}},
      {4, {2, 3, 4, 5, 6, 7}},   {5, {15, 16}},     {6, {17}},           {7, {20, 21, 22, 23}},
      {8, {24, 25, 26, 27}},     {9, {18, 28, 29}}, {-1, {30, 31}},
  };
  int seen = 0;
  for (const Group& g : vector) {
    for (uint32_t op : g.opcodes) {
      EXPECT_EQ(ZentShaderProcessor::getALUVecOpCategory(AluWithOpcodes(op, 5)), g.category) << op;
      ++seen;
    }
  }
  // The group sizes 4+2+1+3+6+2+1+4+4+3+2 make 32, so an opcode dropped from the table fails here
  // even though the loop never tests it.
  EXPECT_EQ(seen, 32);

  // 41 and 51 to 63 are 14 opcodes without a category; with the 50 listed below they fill the 64
  // values.
  std::vector<uint32_t> unused = {41};
  for (uint32_t op = 51; op < 64; ++op) unused.push_back(op);
  const Group scalar[] = {
      {0, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 40, 48, 49}},
      {1, {0, 2, 5, 6, 25}},
      {2, {1, 3, 4, 26}},
      {3, {42, 43, 44, 45, 46, 47}},
      {4, {7, 8, 9, 10}},
      {5, {27, 28, 29, 30, 31, 32, 33, 34}},
      {6, {35, 36, 37, 38, 39}},
      {7, {23, 24}},
      {8, {50}},
      {-1, unused},
  };
  seen = 0;
  for (const Group& g : scalar) {
    for (uint32_t op : g.opcodes) {
      EXPECT_EQ(ZentShaderProcessor::getALUSclOpCategory(AluWithOpcodes(2, op)), g.category) << op;
      ++seen;
    }
  }
  EXPECT_EQ(seen, 64);
}

}  // namespace
