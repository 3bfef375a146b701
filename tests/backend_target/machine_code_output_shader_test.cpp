// Zentho::OutputShader: the image copied into the record, and the target's
// declaration tables turned into the record's semantics.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/target/zentho.h"
#include "sc_interface.h"
#include "support/compiler_fixture.h"

namespace {

class MachineCodeOutputShader : public ::testing::Test {
 protected:
  void SetUp() override {
    c = owner.CreateWithTarget();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->target, nullptr);
    zentho = static_cast<Zentho*>(c->target);
    c->currentProgram = 0;
    c->currentCfg = &cfg;
  }
  void TearDown() override { c->currentCfg = nullptr; }

  // A declaration as the recording operations leave it.
  static SemanticDecl Decl(uint32_t usage, uint32_t index, uint32_t reg, uint32_t selectors) {
    SemanticDecl d;
    d.usage = usage;
    d.usageIndex = index;
    d.hwReg = reg;
    d.valid = 1;
    d.logicalReg = reg * 0x01010101u;
    d.selectors = selectors;
    return d;
  }

  // A vertex record as the driver layer prepares it: input k described as
  // usage 0, index k, registers all ones.
  static std::unique_ptr<_SC_ZENTHOVSHWSHADER> ClientVertexRecord() {
    auto vs = std::make_unique<_SC_ZENTHOVSHWSHADER>();
    for (uint8_t k = 0; k < 16; ++k) vs->vsInSemantics[k] = {0, k, -1, {-1}, {0, 0, 0, 0}};
    return vs;
  }

  vxtest::ClientCompiler owner;
  Compiler* c = nullptr;
  Zentho* zentho = nullptr;
  CFG cfg{nullptr};
};

TEST_F(MachineCodeOutputShader, VertexInputsTakeTheClientsUsages) {
  auto vs = ClientVertexRecord();
  vs->vsInSemantics[3].Usage = 6;
  vs->vsInSemantics[3].UsageIdx = 2;
  // The fetches were recorded for IL inputs 3 and then 0, into R1 and R2.
  zentho->inputDecls[0] = Decl(6, 3, 1, 0x08020100);
  zentho->inputDecls[1] = Decl(6, 0, 2, 0x03020100);
  zentho->numInputDecls = 2;
  HwSemantic before[16];
  std::memcpy(before, vs->vsInSemantics, sizeof before);
  cfg.shaderKind = 0;
  zentho->OutputShader(&vs->common, nullptr, c);

  EXPECT_EQ(vs->numVsInSemantics, 2u);
  const HwSemantic& first = vs->vsInSemantics[0];
  EXPECT_EQ(first.Usage, 6);
  EXPECT_EQ(first.UsageIdx, 2);
  EXPECT_EQ(first.HwReg, 1);
  EXPECT_EQ(first.LogicalReg, 3);
  EXPECT_EQ(first.Swizzle[0], 0u);
  EXPECT_EQ(first.Swizzle[2], 2u);
  EXPECT_EQ(first.Swizzle[3], 8u);
  const HwSemantic& second = vs->vsInSemantics[1];
  EXPECT_EQ(second.Usage, 0);
  EXPECT_EQ(second.UsageIdx, 0);
  EXPECT_EQ(second.HwReg, 2);
  EXPECT_EQ(second.LogicalReg, 0);
  // Entries 2-15 keep what the client wrote.
  EXPECT_EQ(std::memcmp(&vs->vsInSemantics[2], &before[2], 14 * sizeof(HwSemantic)), 0);
  // Without exports nothing is written to the output table.
  EXPECT_EQ(vs->numVsOutSemantics, 0u);
  EXPECT_EQ(vs->common.uNumSemantics, 0u);
}

TEST_F(MachineCodeOutputShader, VertexInputNumbersOutsideTheClientsTable) {
  auto vs = ClientVertexRecord();
  // The edge-flag fetch carries -1; an IL input number may reach 63.
  zentho->inputDecls[0] = Decl(6, 0xFFFFFFFFu, 4, 0x03020100);
  zentho->inputDecls[1] = Decl(6, 40, 5, 0x03020100);
  zentho->inputDecls[2] = Decl(6, 15, 6, 0x03020100);
  zentho->numInputDecls = 3;
  cfg.shaderKind = 0;
  zentho->OutputShader(&vs->common, nullptr, c);
  EXPECT_EQ(vs->numVsInSemantics, 3u);
  // The declarations keep their own usage, index and register.
  EXPECT_EQ(vs->vsInSemantics[0].Usage, 6);
  EXPECT_EQ(vs->vsInSemantics[0].UsageIdx, 0xFF);
  EXPECT_EQ(vs->vsInSemantics[0].LogicalReg, 4);
  EXPECT_EQ(vs->vsInSemantics[1].UsageIdx, 40);
  EXPECT_EQ(vs->vsInSemantics[1].LogicalReg, 5);
  // Input 15 is the client's last entry.
  EXPECT_EQ(vs->vsInSemantics[2].Usage, 0);
  EXPECT_EQ(vs->vsInSemantics[2].UsageIdx, 15);
  EXPECT_EQ(vs->vsInSemantics[2].LogicalReg, 15);
}

TEST_F(MachineCodeOutputShader, VertexOutputs) {
  auto vs = ClientVertexRecord();
  zentho->outputDecls[0] = Decl(0, 0, 0, 0x03020100);  // position, no slot
  zentho->outputDecls[1] = Decl(4, 0, 3, 0);           // fog in slot 3, xxxx
  zentho->numOutputDecls = 2;
  vs->vsOutSemantics[1].LogicalReg = 0x55;
  cfg.shaderKind = 0;
  zentho->OutputShader(&vs->common, nullptr, c);
  EXPECT_EQ(vs->numVsOutSemantics, 2u);
  EXPECT_EQ(vs->common.uNumSemantics, 2u);
  EXPECT_EQ(vs->vsOutSemantics[1].Usage, 4);
  EXPECT_EQ(vs->vsOutSemantics[1].HwReg, 3);
  EXPECT_EQ(vs->vsOutSemantics[1].LogicalReg, 0x55);  // the fourth byte is not written
  for (uint32_t s : vs->vsOutSemantics[1].Swizzle) EXPECT_EQ(s, 0u);
}

TEST_F(MachineCodeOutputShader, PixelInputs) {
  auto ps = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  SemanticDecl flat = Decl(6, 1, 2, 0x08080100);
  flat.defaultValue = 1;
  flat.flat = 1;
  flat.centroid = 1;
  SemanticDecl bright = Decl(2, 0, 3, 0x03020100);
  bright.defaultValue = 3;
  bright.flat = 1;
  zentho->inputDecls[0] = flat;
  zentho->inputDecls[1] = bright;
  zentho->inputDecls[2] = bright;
  zentho->numInputDecls = 3;
  ps->psInSemantics[1].InputFlags = 0xF0;  // bits 4-7 stay
  cfg.shaderKind = 1;
  zentho->OutputShader(&ps->common, nullptr, c);
  EXPECT_EQ(ps->numPsInSemantics, 3u);
  EXPECT_EQ(ps->common.uNumSemantics, 3u);
  EXPECT_EQ(ps->psInSemantics[0].InputFlags, 0x0D);
  EXPECT_EQ(ps->psInSemantics[0].HwReg, 2);
  EXPECT_EQ(ps->psInSemantics[0].Swizzle[2], 8u);
  uint32_t firstWord;
  std::memcpy(&firstWord, &ps->psInSemantics[1], sizeof firstWord);
  EXPECT_EQ(firstWord >> 24, 0xF7u);
  EXPECT_EQ(firstWord & 0xFFFFFF, 2u | 0u << 8 | 3u << 16);
  std::memcpy(&firstWord, &ps->psInSemantics[2], sizeof firstWord);
  EXPECT_EQ(firstWord >> 24, 0x07u);
}

TEST_F(MachineCodeOutputShader, CopiesExactlyTheImage) {
  auto vs = ClientVertexRecord();
  std::memset(vs->common.code, 0xEE, sizeof vs->common.code);
  int sentinel = 0;
  vs->pExternalCode = &sentinel;
  std::vector<uint8_t> image(36);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i + 1);
  c->codeSizes[0] = 9;
  cfg.shaderKind = 0;
  zentho->OutputShader(&vs->common, image.data(), c);
  EXPECT_EQ(vs->common.CodeLenInByte, 36u);
  EXPECT_EQ(std::memcmp(vs->common.code, image.data(), 36), 0);
  for (size_t i = 36; i < sizeof vs->common.code; ++i) ASSERT_EQ(vs->common.code[i], 0xEE) << i;
  EXPECT_EQ(vs->pExternalCode, &sentinel);
}

TEST_F(MachineCodeOutputShader, NeverWritesPastTheCodeArea) {
  auto ps = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  ps->psInSemantics[0].Usage = 0x77;
  std::vector<uint8_t> big(20000, 0xAB);
  c->codeSizes[0] = 5000;  // 20,000 bytes: more than the area holds
  cfg.shaderKind = 1;
  zentho->OutputShader(&ps->common, big.data(), c);
  EXPECT_EQ(ps->common.CodeLenInByte, SC_CODE_AREA_BYTES);
  EXPECT_EQ(ps->common.code[SC_CODE_AREA_BYTES - 1], 0xAB);
  EXPECT_EQ(ps->psInSemantics[0].Usage, 0x77);
  // A size without a code buffer copies nothing.
  c->codeSizes[0] = 3;
  zentho->OutputShader(&ps->common, nullptr, c);
  EXPECT_EQ(ps->common.CodeLenInByte, 0u);
}

}  // namespace
