// The real value-numbering rules on one hand-built instruction whose key the
// test writes: value numbers per operand and channel (known numbers through
// the Compiler's own table), required channels and definitions. The record
// counts the key rebuilds the rules ask for instead of rebuilding from the
// operands, so that the test's key stays as written.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/konst.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/opt/ssa/value_data.h"
#include "backend/opt/ssa/value_numbers.h"
#include "tests/backend_opt/opt_fixture.h"

namespace ruletest {

using namespace opttest;

class KeyedValue : public CurrentValue {
 public:
  KeyedValue(IRInst* i, Compiler* c) : CurrentValue(i, c) {
    AllocateMemoryRHS(8);
    ReserveOperandArrays(8);
    for (uint32_t k = 0; k < operandArrayEntries; ++k) requiredChannels[k] = 0x01010101u;
  }
  void ClearRHSOperands() override {}
  void MakeReq() override {}
  void MakeRHS() override { ++rebuilds; }
  int rebuilds = 0;
};

struct RuleFixture : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    b = AddBlock();
    ASSERT_FALSE(Run([&] {
      for (int n = 0; n < 6; ++n) r[n] = table()->FindOrCreate(O::kRegR, 10 + n, 0);
    }).jumped);
  }

  // The value number of a known 32-bit pattern.
  int32_t K(uint32_t bits) {
    NumberRep n;
    n.u = bits;
    int32_t vn = 0;
    EXPECT_FALSE(Run([&] { vn = compiler->FindOrCreateKnownVN(n)->vn; }).jumped);
    return vn;
  }
  int32_t KF(float f) { return K(Bits(f)); }

  // dst(r0) = op(r1, ..., rn) with the mask, in block b.
  IRInst* Make(O::Op op, int inputs, SwizzleOrMaskInfo mask = kXYZW) {
    IRInst* i = New(op);
    i->SetOperandWithVReg(0, r[0]);
    for (int k = 1; k <= inputs; ++k) i->SetOperandWithVReg(k, r[k]);
    i->operands[0].swizzle = mask;
    b->Append(*i);
    return i;
  }
  KeyedValue* Record(IRInst* i) {
    KeyedValue* v = nullptr;
    EXPECT_FALSE(Run([&] { v = new (compiler->MakeAp(Compiler::kScratchArena)) KeyedValue(i, compiler); }).jumped);
    return v;
  }
  static void Key(KeyedValue* v, int i, std::array<int32_t, 4> vns) {
    for (int c = 0; c < 4; ++c) v->SetKeyNumber(i, c, vns[c]);
  }
  // Operand i of every channel reads the same number.
  static void KeyAll(KeyedValue* v, int i, int32_t vn) { Key(v, i, {vn, vn, vn, vn}); }

  // A definition whose value holds the value numbers (the register's value
  // before the reading operand's modifiers), with signs and bounds.
  IRInst* Held(std::array<int32_t, 4> vns, std::array<uint32_t, 4> signs = {}, std::array<uint32_t, 4> bounds = {}) {
    IRInst* d = New(O::IrMovFloat);
    d->operands[0].swizzle = kXYZW;
    EXPECT_FALSE(Run([&] { d->SetupForValueNumbering(compiler); }).jumped);
    ValueData* v = d->GetValueData(0);
    for (int c = 0; c < 4; ++c) {
      v->result.vn[c] = vns[c];
      v->result.sign[c] = signs[c];
      v->result.bound[c] = bounds[c];
    }
    return d;
  }

  // Per-channel splitting, and result shifts -3 to 3, on this target.
  void AllowSplitsAndShifts() {
    compiler->target->SetOptFlag(64);
    compiler->SetOptFlag(64);
    compiler->target->resultShiftMin = -3;
    compiler->target->resultShiftMax = 3;
  }

  // A literal the program defines (found by the target's constant search).
  IRInst* Defined(float x, float y, float z, float w) {
    IRInst* lit = nullptr;
    EXPECT_FALSE(Run([&] {
      SwizzleOrMaskInfo s;
      lit = table()->FindOrCreateInst(4, s, cfgtest::F(x), cfgtest::F(y), cfgtest::F(z), cfgtest::F(w));
      unsigned bits[4] = {Bits(x), Bits(y), Bits(z), Bits(w)};
      table()->IsDefinedConstMismatchedElseAdd(lit, 4, bits);
    }).jumped);
    return lit;
  }

  static bool Negated(const IRInst* i, int k) { return (i->GetOperand(k)->flags & kOperandNegate) != 0; }
  static bool Abs(const IRInst* i, int k) { return (i->GetOperand(k)->flags & kOperandAbs) != 0; }
  static uint32_t Op(const IRInst* i) { return i->opInfo->opcode; }
  static uint32_t KnownBits(const KeyedValue* v, int c) {
    return v->knownNumbers[c] != nullptr ? v->knownNumbers[c]->value.u : kNoNumber;
  }

  // The bits operand k of i reads in channel c from the literal its
  // register holds (the literal's first definition).
  static uint32_t LiteralRead(IRInst* i, int k, int c) {
    const IRInst::Operand* op = i->GetOperand(k);
    if (op == nullptr || op->reg == nullptr || op->reg->defs == nullptr || op->reg->defs->Count() == 0) return kNoNumber;
    const int s = op->swizzle[c];
    if (s < 0 || s > 3) return kNoNumber;
    return GetKonst((*op->reg->defs)[0], s).value;
  }

  Block* b = nullptr;
  VRegInfo* r[6] = {};
};

}  // namespace ruletest
