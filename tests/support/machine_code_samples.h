// Machine-code words, images and a hardware record that the target's tests
// list and dump, shared with the record-dump fuzz target, which writes them
// as its seeds. Header only.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "backend/target/machine_code.h"
#include "sc_interface.h"

namespace vxtest {

// CF words followed by instruction words.
inline std::vector<uint8_t> ImageOf(const std::vector<zcode::CfWord>& cf,
                                    const std::vector<zcode::InstWord>& words) {
  std::vector<uint8_t> image(cf.size() * zcode::kCfWordBytes + words.size() * zcode::kInstWordBytes);
  for (size_t i = 0; i < cf.size(); ++i) cf[i].Store(image.data() + zcode::kCfWordBytes * i);
  for (size_t i = 0; i < words.size(); ++i) {
    words[i].Store(image.data() + zcode::kCfWordBytes * cf.size() + zcode::kInstWordBytes * i);
  }
  return image;
}

// MULv R1.xyz_ = R2, C5.xxxx with the scalar half at its start value.
inline zcode::InstWord WorkedMul(int predicateState = 0, bool negateConstant = false) {
  zcode::InstWord w;
  w.Set(zcode::alu::kVecOpcode, zcode::kVecMUL);
  w.Set(zcode::alu::kVecDst, 1);
  w.Set(zcode::alu::kVecMask, 0x7);
  zcode::AluSource r2;
  r2.number = 2;
  zcode::SetAluSource(w, 1, r2);
  w.Set(zcode::alu::kSrc1Swizzle, zcode::EncodeSwizzle(SwizzleOrMaskInfo(kIdentitySwizzle)));
  zcode::AluSource c5;
  c5.isRegister = false;
  c5.number = 5;
  c5.negate = negateConstant;
  zcode::SetAluSource(w, 2, c5);
  w.Set(zcode::alu::kSrc2Swizzle, zcode::EncodeSwizzle(ScalarSwizzle[0]));
  zcode::SetAluPredicate(w, predicateState);
  return w;
}

inline constexpr uint32_t kSelectsXyzw = 0 | 1 << 3 | 2 << 6 | 3 << 9;

// A vertex fetch of fetch constant 5 (select 1) into R3 from R2.x, stride
// field 0x10, offset 4, format 6 (FMT_8_8_8_8), mode OGL, leading a group of two.
inline zcode::InstWord WorkedVertexFetch(uint32_t selects = kSelectsXyzw) {
  zcode::VertexFetchFields f;
  f.srcReg = 2;
  f.dstReg = 3;
  f.dstSelects = selects;
  f.fetchConst = 5;
  f.groupCount = 2;
  f.mode = 1;
  f.dataFormat = 6;
  f.stride = 0x10;
  f.offset = 4;
  return zcode::MakeVertexFetch(f);
}

// One clause of two NOP ALU words whose first word waits.
inline std::vector<uint8_t> SmallestImage() {
  return ImageOf({zcode::MakeExecCf(zcode::kCfExecEnd, 1, 2, 0x002), zcode::CfWord{}},
                 {zcode::InstWord{}, zcode::InstWord{}});
}

inline constexpr char kSmallestListing[] =
    "00 EXEC_END ADDR(0x1) CNT(0x2) SERIALIZE(0x2) \n"
    "       0 (S)ALU: NOPv\n"
    "       1    ALU: NOPv\n"
    "01 NOP\n";

// A single-word program: EXEC_END (1, 1) with the given SERIALIZE and
// VCACHE fields, a NOP CF word and the word.
inline std::vector<uint8_t> OneWordImage(const zcode::InstWord& w, uint32_t serialize = 0,
                                         uint32_t vcache = 0) {
  zcode::CfWord exec = zcode::MakeExecCf(zcode::kCfExecEnd, 1, 1, serialize);
  exec.Set(zcode::cf::kExecVcache, vcache);
  return ImageOf({exec, zcode::CfWord{}}, {w});
}

inline uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// A small vertex record with one entry in every table and a 36-byte image.
struct SmallVertexRecord {
  std::unique_ptr<_SC_ZENTHOVSHWSHADER> vs = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  _SC_INTERNAL_CONSTANT intrlF[2] = {};
  _SC_INTERNAL_CONSTANT intrlI[1] = {};
  _SC_DEF_CONSTANT defF[1] = {};
  _SC_DEF_CONSTANT defI[1] = {};
  _SC_DEF_CONSTANT defB[1] = {};

  SmallVertexRecord() {
    _SC_HWSHADER& h = vs->common;
    h.eInstSet = SC_TARGET_ZENTHO;
    h.uShaderType = 0;
    const std::vector<uint8_t> image = SmallestImage();
    std::memcpy(h.code, image.data(), image.size());
    h.CodeLenInByte = static_cast<uint32_t>(image.size());
    h.fConstantUsage[0] = 0x7;
    h.fConstantUsage[8] = 0x1;
    h.texResourceUsage[0] = 0x1;
    h.texSamplerUsage = 0x1;
    h.samplerResourceMapping[0][0] = 0x1;
    h.numFetchesPerTexResource[0] = 2;
    h.dstChannelUsesPerResource[0][0] = 0x1;
    h.dstChannelUsesPerResource[3][0] = 0x1;

    intrlF[0].reg = 3;
    intrlF[0].component = 0;
    intrlF[0].type = 1;
    intrlF[0].value = FloatBits(1.5f);
    intrlF[1].reg = 4;
    intrlF[1].component = 1;
    intrlF[1].type = 17;  // memexp2, a render-state value with an index
    intrlF[1].desc[1] = 6;
    h.IntrlFConstants = intrlF;
    h.maxIntrlFConstants = 2;
    h.numIntrlFConstants = 2;
    intrlI[0].type = 33;  // loop_bound65k
    h.IntrlIConstants = intrlI;
    h.maxIntrlIConstants = 1;
    h.numIntrlIConstants = 1;
    defF[0].reg = 5;
    defF[0].value[0] = FloatBits(1.0f);
    defF[0].value[1] = FloatBits(0.0f);
    defF[0].value[2] = FloatBits(-2.0f);
    defF[0].value[3] = FloatBits(0.5f);
    h.DefFConstants = defF;
    h.maxDefFConstants = 1;
    h.numDefFConstants = 1;
    defI[0].reg = 1;
    defI[0].value[0] = 3;
    defI[0].value[2] = 1;
    defI[0].value[3] = 99;  // an integer DEF constant has no w
    h.DefIConstants = defI;
    h.maxDefIConstants = 1;
    h.numDefIConstants = 1;
    defB[0].reg = 2;
    defB[0].value[0] = 1;
    h.DefBConstants = defB;
    h.maxDefBConstants = 1;
    h.numDefBConstants = 1;

    vs->numVsInSemantics = 1;
    vs->vsInSemantics[0] = {6, 2, 1, {3}, {0, 1, 2, 3}};
    vs->numVsOutSemantics = 1;
    vs->vsOutSemantics[0] = {4, 0, 0, {0}, {0, 0, 0, 0}};
    vs->vs_export_count = 1;
    vs->num_regs_minus_1 = 2;
    vs->first_is_fetch_or_alloc = 1;
    vs->export_mode = 3;
    vs->numAbsConstants = 1;
    vs->AbsConstants[0].reg = 7;
    vs->AbsConstants[0].component = 3;
    vs->AbsConstants[0].type = 1;
    vs->AbsConstants[0].value = FloatBits(2.0f);
  }
};

}  // namespace vxtest
