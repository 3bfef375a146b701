// Runs a straight-line list of emitted instructions through the opcodes' own
// evaluation, channel by channel, on a register file of the test's making.
// Registers are keyed by IR type and number; literal operands read their
// constant through the operand's swizzle. An opcode without an evaluation
// of its own (a resource query, an estimate) is answered by the test's hook.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "translate_fixture.h"

namespace trt {

class IrEvaluator {
 public:
  // Answers the value of channel ch of inst from its inputs (in[1] ...);
  // false when the opcode is left to its own evaluation.
  using Hook = std::function<bool(const IRInst* inst, int ch, const NumberRep* in, NumberRep& out)>;

  explicit IrEvaluator(Compiler* c, Hook hook = {}) : c_(c), hook_(std::move(hook)) {}

  void SetU(int32_t reg, const std::array<uint32_t, 4>& v, uint32_t type = OpTables::kRegR) {
    for (int k = 0; k < 4; ++k) regs_[{type, reg}][k].u = v[k];
  }
  void SetF(int32_t reg, const std::array<float, 4>& v, uint32_t type = OpTables::kRegR) {
    for (int k = 0; k < 4; ++k) regs_[{type, reg}][k].f = v[k];
  }
  NumberRep Get(int32_t reg, int ch, uint32_t type = OpTables::kRegR) { return regs_[{type, reg}][ch]; }

  void Run(const std::vector<IRInst*>& insts) {
    for (const IRInst* i : insts) {
      const Key d{i->operands[0].regType, i->operands[0].regNum};
      const int inputs = i->numInputs;
      std::array<NumberRep, 4> out = regs_[d];
      for (int ch = 0; ch < 4; ++ch) {
        if (i->operands[0].swizzle[ch] != 0) continue;
        NumberRep in[8] = {};
        for (int k = 1; k <= inputs && k < 8; ++k) {
          const IRInst::Operand* op = i->GetOperand(k);
          const int s = op->swizzle[ch];
          if (IsLiteral(op)) {
            in[k].u = ConstRead(i, k, ch).value;
          } else {
            in[k] = regs_[{op->regType, op->regNum}][s & 3];
          }
          if ((op->flags & kOperandAbs) != 0) in[k].u &= 0x7FFFFFFFu;
          if ((op->flags & kOperandNegate) != 0) in[k].u ^= 0x80000000u;
        }
        NumberRep r;
        if (!(hook_ && hook_(i, ch, in, r))) {
          EXPECT_TRUE(i->opInfo->EvalBool(r, in, c_)) << OpOf(i);
          if (i->resultShift != 0) r.f = std::ldexp(r.f, i->resultShift);
        }
        out[ch] = r;
      }
      regs_[d] = out;
    }
  }

 private:
  using Key = std::pair<uint32_t, int32_t>;
  static bool IsLiteral(const IRInst::Operand* op) {
    return op->regType == static_cast<uint32_t>(OpTables::kRegK) && op->reg != nullptr &&
           op->reg->defs->Count() != 0;
  }

  Compiler* c_;
  Hook hook_;
  std::map<Key, std::array<NumberRep, 4>> regs_;
};

}  // namespace trt
