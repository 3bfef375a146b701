// A value-numbering record whose key the test writes (value numbers per
// operand and channel, and the numbers the negative ones stand for) and whose
// folding rules note every call and answer true for the calls the test names.
// The fixture gives it a Compiler with the Zentho target, or a Zentho that
// does IEEE float math.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backend/opt/ssa/current_value.h"
#include "backend/opt/ssa/ssa_hooks.h"
#include "backend/opt/ssa/value_numbers.h"
#include "tests/backend_cfg/cfg_fixture.h"

namespace opttest {

namespace O = OpTables;
using Calls = std::vector<std::string>;

inline uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
inline float Float(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

class RecordingValue : public CurrentValue {
 public:
  RecordingValue(IRInst* i, Compiler* c) : CurrentValue(i, c) {}

  int32_t OperandValueNumber(int k, int c) override { return k >= 0 && k < 6 && c >= 0 && c < 4 ? vn[k][c] : 0; }
  NumberRep KnownValueOf(int32_t v) override {
    NumberRep r;
    r.u = known.count(v) ? known[v] : kNoNumber;
    return r;
  }
  // Operand k is known in channel c with value bits.
  void Know(int k, int c, uint32_t bits) {
    const int32_t n = -3 - static_cast<int32_t>(known.size());
    known[n] = bits;
    vn[k][c] = n;
  }
  void KnowF(int k, std::initializer_list<float> values) {
    int c = 0;
    for (float f : values) Know(k, c++, Bits(f));
  }
  void ClearRHSOperands() override { Ask("ClearRHSOperands"); }
  void MakeReq() override { Ask("MakeReq"); }
  void MakeRHS() override { Ask("MakeRHS"); }
  void SplitScalarFromVector(int c) override {
    Ask("Split", c);
    inst->operands[0].swizzle.Set(c, 1);
  }
  bool Compute(NumberRep* r) override {
    asked.push_back("Compute");
    if (fill) {
      fill(r);
      return false;
    }
    return computeFolds || CurrentValue::Compute(r);
  }

  // opcode hooks
  bool AddInverseToMov() override { return Ask("AddInverseToMov"); }
  bool AddCheckIfOffset() override { return Ask("AddCheckIfOffset"); }
  bool AddOffset() override { return Ask("AddOffset"); }
  bool MulLoOneToMov() override { return Ask("MulLoOneToMov"); }
  bool MulLoToLShift() override { return Ask("MulLoToLShift"); }

  // generic rules
  bool SimplifyNegatesFromProducts() override { return Ask("Negates"); }
  bool MulZeroToMov() override { return Ask("MulZeroToMov"); }
  bool MulIdentityToMov() override { return Ask("MulIdentityToMov"); }
  bool MulNToMovWithShift() override { return Ask("MulNToMovWithShift"); }
  bool MulZeroToMovS(int c) override { return Ask("MulZeroToMovS", c); }
  bool MulIdentityToMovS(int c) override { return Ask("MulIdentityToMovS", c); }
  bool MulNToMovWithShiftS(int c) override { return Ask("MulNToMovWithShiftS", c); }
  bool MadZeroToMov() override { return Ask("MadZeroToMov"); }
  bool MadIdentityToMul() override { return Ask("MadIdentityToMul"); }
  bool MadIdentityToAdd() override { return Ask("MadIdentityToAdd"); }
  bool MadToAdd() override { return Ask("MadToAdd"); }
  bool MadZeroToMovS(int c) override { return Ask("MadZeroToMovS", c); }
  bool MadIdentityToMulS(int c) override { return Ask("MadIdentityToMulS", c); }
  bool MadIdentityToAddS(int c) override { return Ask("MadIdentityToAddS", c); }
  bool MaxToMov() override { return Ask("MaxToMov"); }
  bool MinToMov() override { return Ask("MinToMov"); }
  bool MinMaxXXToMov() override { return Ask("MinMaxXXToMov"); }
  bool MaxMinXmXToMov(bool m) override { return Ask(m ? "MaxMinXmXToMov(max)" : "MaxMinXmXToMov(min)"); }
  bool MinMaxXXToMovS(int c) override { return Ask("MinMaxXXToMovS", c); }
  bool MaxXmXToMovS(int c) override { return Ask("MaxXmXToMovS", c); }
  bool MinXmXToMovS(int c) override { return Ask("MinXmXToMovS", c); }
  bool Dp3ToMov() override { return Ask("Dp3ToMov"); }
  bool Dp4ToMov() override { return Ask("Dp4ToMov"); }
  bool DpToDpShift() override { return Ask("DpToDpShift"); }
  bool Dp4ToDp3() override { return Ask("Dp4ToDp3"); }
  bool CndToMov(int c) override { return Ask("CndToMov", c); }
  bool CndXXToMov() override { return Ask("CndXXToMov"); }
  bool CndXXXToMovWithAbs() override { return Ask("CndXXXToMovWithAbs"); }
  bool CndXXToMovS(int c) override { return Ask("CndXXToMovS", c); }
  bool Cmp2Eval() override { return Ask("Cmp2Eval"); }
  bool Cmp2XX() override { return Ask("Cmp2XX"); }
  bool Cmp2ChangeRelOp() override { return Ask("Cmp2ChangeRelOp"); }
  bool Cmp1DEval() override { return Ask("Cmp1DEval"); }
  bool Cmp1DPropInferredVal() override { return Ask("Cmp1DPropInferredVal"); }

  bool Ask(const std::string& call) {
    asked.push_back(call);
    if (yes.count(call) == 0) return false;
    if (onYes) onYes(call);
    return true;
  }
  bool Ask(const char* rule, int c) { return Ask(std::string(rule) + "(" + std::to_string(c) + ")"); }

  Calls asked;
  std::set<std::string> yes;
  std::function<void(const std::string&)> onYes;
  bool computeFolds = false;
  // Stands in for folding: writes the channel numbers and records nothing.
  std::function<void(NumberRep*)> fill;
  int32_t vn[6][4] = {{5, 5, 5, 5}, {6, 6, 6, 6}, {7, 7, 7, 7}, {8, 8, 8, 8}, {9, 9, 9, 9}, {9, 9, 9, 9}};
  std::map<int32_t, uint32_t> known;
};

// The Zentho target answering that it does IEEE float math.
struct IEEETarget : Zentho {
  IEEETarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
  }
  bool SupportIEEEFloatMath() override { return true; }
};

// The Zentho target with the answers of a target that mixes and encodes
// constants, switched by the test: feature bits, option-flag capabilities,
// constant encoding, which values a select may take, and the constant
// registers it hands out (Zentho's own while no maker is set).
struct CapableTarget : Zentho {
  CapableTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
  }
  bool EncodeConstantValue(NumberRep*, int& code, SwizzleOrMaskInfo, Compiler*) override {
    code = 0;
    return encodes;
  }
  bool CanMix(NumberRep v) override { return mixes && (!refusesOne || v.u != refused); }
  IRInst* GetConstant(CFG* cfg, NumberRep* values, SwizzleOrMaskInfo& swizzle) override {
    if (!makeConstant) return Zentho::GetConstant(cfg, values, swizzle);
    asked.push_back({values[0].u, values[1].u, values[2].u, values[3].u});
    return makeConstant(values);
  }
  // A select may take every value but `refused`.
  void RefuseMix(float f) {
    refusesOne = true;
    refused = Bits(f);
  }

  bool encodes = true;
  bool mixes = true;
  bool refusesOne = false;
  uint32_t refused = 0;
  std::function<IRInst*(NumberRep*)> makeConstant;
  std::vector<std::vector<uint32_t>> asked;
};

struct OptFixture : cfgtest::CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    Shader(1);
    pending = DefaultSsaPassHooks();
    SetSsaPassHooks(&pending);
  }
  void TearDown() override {
    SetSsaPassHooks(nullptr);
    if (ieee != nullptr) compiler->target = ieeeReal;
    if (capable != nullptr) {
      compiler->target = capableReal;
      // The target lives in the fixture's storage and is never destroyed
      // (it shares the real target's tables): its own members are released.
      std::vector<std::vector<uint32_t>>().swap(capable->asked);
      capable->makeConstant = nullptr;
    }
    CfgFixture::TearDown();
  }
  // Makes a CapableTarget the Compiler's target until the test ends.
  CapableTarget* UseCapableTarget() {
    if (capable == nullptr) {
      capableReal = compiler->target;
      capable = new (capableStorage) CapableTarget(compiler, capableReal);
    }
    compiler->target = capable;
    return capable;
  }
  void UseIEEETarget() {
    ieeeReal = compiler->target;
    ieee = new (ieeeStorage) IEEETarget(compiler, ieeeReal);
    compiler->target = ieee;
  }
  // The fragment block frag, in SSA form between entry and exit, with
  // constant propagation rewriting what it computes (not recording it).
  void RewritingSsaBlock() {
    cfg->flags |= kCfgSsaForm;
    frag = AddBlock();
    Edge(entry, frag);
    Edge(frag, exit);
    compiler->retry.restrictComputedConstants = 1;
  }
  // Hand-built SSA fragments in block frag: op of type R reading the given
  // definitions, each gaining one use.
  IRInst* Put(O::Op op, std::initializer_list<IRInst*> reads, Block* in = nullptr) {
    IRInst* i = New(op);
    i->operands[0].regType = O::kRegR;
    int k = 1;
    for (IRInst* d : reads) {
      i->SetParm(k++, d, false, compiler);
      CountOneMoreUse(d);
    }
    (in != nullptr ? in : frag)->Append(*i);
    return i;
  }
  void CountOneMoreUse(IRInst* d) {
    d->useCount = (d->useCount > cfg->useCountBase ? d->useCount : cfg->useCountBase) + 1;
  }
  IRInst* Value() { return Put(O::IrMovFloat, {}); }
  // A float literal load (type K) defining all four channels.
  IRInst* Lit(float x, float y, float z, float w) {
    IRInst* l = New(O::IrLoadConst);
    l->operands[0].regType = O::kRegK;
    const float v[4] = {x, y, z, w};
    for (int c = 0; c < 4; ++c) SetKonst(l, c, cfgtest::F(v[c]));
    SetDefinedChannels(l, 0xF);
    frag->Append(*l);
    return l;
  }
  IRInst* Lit(float v) { return Lit(v, v, v, v); }
  int64_t Uses(const IRInst* i) const { return i->useCount > cfg->useCountBase ? i->useCount - cfg->useCountBase : 0; }

  IRInst* Inst(O::Op op, SwizzleOrMaskInfo mask) {
    IRInst* i = New(op);
    i->operands[0].swizzle = mask;
    return i;
  }

  Block* frag = nullptr;
  SsaPassHooks pending = {};
  alignas(IEEETarget) unsigned char ieeeStorage[sizeof(IEEETarget)] = {};
  alignas(CapableTarget) unsigned char capableStorage[sizeof(CapableTarget)] = {};
  CapableTarget* capable = nullptr;
  HwLimits* capableReal = nullptr;
  IEEETarget* ieee = nullptr;
  HwLimits* ieeeReal = nullptr;
};

inline const SwizzleOrMaskInfo kXYZW(0, 0, 0, 0);
inline const SwizzleOrMaskInfo kXY(0, 0, 1, 1);
inline const SwizzleOrMaskInfo kXZ(0, 1, 0, 1);
inline const SwizzleOrMaskInfo kX(0, 1, 1, 1);
inline const SwizzleOrMaskInfo kNone(1, 1, 1, 1);

}  // namespace opttest
