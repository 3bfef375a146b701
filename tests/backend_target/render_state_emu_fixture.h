// A Zentho shader with a render-state block stand-in in its source record,
// and a small evaluator of straight-line IR: it runs the float arithmetic the
// fixed-function emulation inserts over values kept per register, reading
// literals from their loads, so that the numeric effect of an inserted
// sequence can be checked on hand-worked inputs.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "tests/backend_target/zentho_fixture.h"

namespace zt {

using Vec = std::array<float, 4>;

class IrEval {
 public:
  void Set(const VRegInfo* r, Vec v) { regs_[r] = v; }
  Vec Get(const VRegInfo* r) const {
    auto it = regs_.find(r);
    return it == regs_.end() ? Vec{} : it->second;
  }
  // Runs the instructions in order; false (with the opcode) on one it does
  // not evaluate.
  bool Run(const std::vector<IRInst*>& insts, uint32_t* unknown = nullptr) {
    for (IRInst* i : insts) {
      if ((i->flags & kInstAlive) == 0) continue;
      if (!Step(i)) {
        if (unknown != nullptr) *unknown = i->opInfo->opcode;
        return false;
      }
    }
    return true;
  }

 private:
  float Read(const IRInst* inst, int i, int ch) const {
    const IRInst::Operand* op = inst->GetOperand(i);
    const int s = op->swizzle[ch];
    float v = 0.0f;
    if (op->regType == OpTables::kRegK) {
      const Konst k = ZenthoFixture::ValueRead(inst, i, ch);
      std::memcpy(&v, &k.value, 4);
    } else if (s >= 0 && s <= 3) {
      v = Get(op->reg)[s];
    }
    if ((op->flags & kOperandAbs) != 0) v = std::fabs(v);
    if ((op->flags & kOperandNegate) != 0) v = -v;
    return v;
  }
  static float Recip(float x) { return 1.0f / x; }
  bool Step(IRInst* inst) {
    Vec out{};
    for (int ch = 0; ch < 4; ++ch) {
      auto a = [&](int i) { return Read(inst, i, ch); };
      switch (static_cast<OpTables::Op>(inst->opInfo->opcode)) {
        case OpTables::IrMovFloat: out[ch] = a(1); break;
        case OpTables::IrAddFloat: out[ch] = a(1) + a(2); break;
        case OpTables::IrMulFloat: out[ch] = a(1) * a(2); break;
        case OpTables::IrMulAddFloat: out[ch] = a(1) * a(2) + a(3); break;
        case OpTables::IrMaxFloat: out[ch] = std::fmax(a(1), a(2)); break;
        case OpTables::IrMinFloat: out[ch] = std::fmin(a(1), a(2)); break;
        case OpTables::IrRecipIEEE: out[ch] = Recip(a(1)); break;
        case OpTables::IrRecipClamp: out[ch] = std::fmin(std::fmax(Recip(a(1)), -FLT_MAX), FLT_MAX); break;
        case OpTables::IrExp: out[ch] = std::exp2(a(1)); break;
        case OpTables::IrCndGEFloat: out[ch] = a(1) >= 0.0f ? a(2) : a(3); break;
        case OpTables::IrCndEFloat: out[ch] = a(1) == 0.0f ? a(2) : a(3); break;
        default: return false;
      }
      if (inst->clamp) out[ch] = std::isnan(out[ch]) ? 0.0f : std::fmin(std::fmax(out[ch], 0.0f), 1.0f);
    }
    VRegInfo* d = inst->operands[0].reg;
    Vec v = Get(d);
    for (int ch = 0; ch < 4; ++ch) {
      if (inst->operands[0].swizzle[ch] == 0) v[ch] = out[ch];
    }
    regs_[d] = v;
    return true;
  }
  std::map<const VRegInfo*, Vec> regs_;
};

// A Zentho target that has pixel fog (query 8), which the Zentho target
// itself never answers true.
struct PixelFogTarget : Zentho {
  PixelFogTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) { opTable = real->opTable; }
  ~PixelFogTarget() override { opTable = nullptr; }
  bool CompileWithStage(CompileWithQuery q, int stage, Compiler* c) override {
    return static_cast<int>(q) == 8 || Zentho::CompileWithStage(q, stage, c);
  }
};

struct RenderStateEmuFixture : ZenthoFixture {
  void SetUp() override {
    ZenthoFixture::SetUp();
    holder.block = &block;
    src.renderState = &holder;
  }
  // Sets byte 56 + byte, bit `bit` of the block's flag bytes.
  void Flag(int byte, int bit) { block.flags[byte - 56] |= static_cast<uint8_t>(1u << bit); }
  // A plain block B between the entry and the exit block: entry -> B -> exit.
  Block* Body() {
    Block* b = AddBlock();
    Block::MakePredAndSuccEdge(entry, b);
    Block::MakePredAndSuccEdge(b, exit);
    return b;
  }
  // The temporary an output or export register's instructions write.
  static VRegInfo* Standing(VRegInfo* r) {
    if (r->IsExportValue()) return static_cast<ExportValue*>(r)->replacingTemp;
    if (r->IsInterpolator()) {
      auto* i = static_cast<Interpolator*>(r);
      return i->replacingTemp != nullptr ? i->replacingTemp : r;
    }
    return r;
  }
  // f(target) under the jump point, with a target that has pixel fog in
  // the compiler's place.
  template <class Fn>
  vxtest::JumpResult WithPixelFog(Fn&& f) {
    HwLimits* real = c->target;
    PixelFogTarget t(c, real);
    c->target = &t;
    auto r = Run([&] { f(t); });
    c->target = real;
    return r;
  }
  static uint32_t BitsOf(Konst k) { return k.value; }
  static uint32_t Opcode(const IRInst* i) { return i->opInfo->opcode; }

  _SC_RENDERSTATE_BLOCK block = {};
  _SC_RENDERSTATE holder = {};
};

}  // namespace zt
