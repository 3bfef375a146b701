// Hand-built SSA graphs for the packer: values are moves of literals, the
// instructions under test read them, exports are the roots. Every test runs
// dependence reduction first (exact masks, swizzles and use lists), as the
// compile does before packing, and can compare what the exports receive
// before and after a pass with the IR interpreter.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/ir/dominator.h"
#include "backend/sched/packer.h"
#include "tests/backend_ssa/ir_interpreter.h"
#include "tests/backend_ssa/reshape_fixture.h"

namespace packtest {

using namespace reshapetest;

struct PackingFixture : ReshapeFixture {
  void SetUp() override {
    ReshapeFixture::SetUp();
    body = Main();
    later.clear();
  }
  // A block after the body (and the blocks made before it).
  Block* Later() {
    later.push_back(Main());
    return later.back();
  }

  // A move writing mask from a literal of four values.
  IRInst* Lit(Block* b, float x, float y, float z, float w, uint32_t mask = kAll) {
    IRInst* m = Def(b, O::IrMovFloat, mask, {});
    EXPECT_FALSE(Run([&] { m->SetConstArg(cfg, 1, x, y, z, w); }).jumped);
    m->numInputs = 1;
    return m;
  }
  // op writing mask from the inputs, each read through its swizzle.
  IRInst* Alu(O::Op op, uint32_t mask, std::initializer_list<std::pair<IRInst*, uint32_t>> ins, Block* b = nullptr) {
    std::vector<IRInst*> defs;
    for (auto& in : ins) defs.push_back(in.first);
    IRInst* i = New(op);
    i->numOutputs = 1;
    i->operands[0].regType = O::kRegR;
    i->operands[0].regNum = static_cast<int32_t>(i->id);
    i->operands[0].swizzle = SwizzleOrMaskInfo(mask);
    int k = 0;
    for (auto& in : ins) {
      ++k;
      EXPECT_FALSE(Run([&] { i->SetParm(k, in.first, false, compiler); }).jumped);
      i->GetOperand(k)->swizzle = SwizzleOrMaskInfo(in.second);
    }
    i->numInputs = k;
    (b != nullptr ? b : body)->Append(*i);
    return i;
  }
  IRInst* Add(uint32_t mask, IRInst* x, uint32_t sx, IRInst* y, uint32_t sy, Block* b = nullptr) {
    return Alu(O::IrAddFloat, mask, {{x, sx}, {y, sy}}, b);
  }

  // Dominators, then channel liveness and exact use lists.
  void Prepare() {
    Block* prev = entry;
    Edge(prev, body);
    prev = body;
    for (Block* b : later) {
      Edge(prev, b);
      prev = b;
    }
    Edge(prev, exit);
    ASSERT_FALSE(Run([&] { Dominator::Run(cfg); }).jumped);
    ASSERT_FALSE(Reduce().jumped);
    ASSERT_EQ(CheckUseLists(), "");
  }

  irinterp::Outcome Interpret() { return irinterp::Interpreter(cfg, irinterp::Reading::kValues).Run(); }

  // Both runs end normally and the exports agree channel by channel (zeros
  // of either sign count as equal: a composition adds 0.0, which turns -0.0
  // into +0.0).
  static std::string Differ(const irinterp::Outcome& before, const irinterp::Outcome& after) {
    if (!before.error.empty()) return "before: " + before.error;
    if (!after.error.empty()) return "after: " + after.error;
    if (before.exports.size() != after.exports.size()) return "export count differs";
    std::string out;
    for (const auto& [reg, v] : before.exports) {
      auto it = after.exports.find(reg);
      if (it == after.exports.end()) return "export missing";
      // Channels an export does not write stay poison in both runs; an
      // export with no channel computed at all shows a broken fixture.
      if (v == irinterp::kPoisonVec) out += "export " + std::to_string(reg.second) + " is poison; ";
      for (size_t c = 0; c < 4; ++c) {
        const float a = v[c], b = it->second[c];
        if (!(a == b)) out += "export " + std::to_string(reg.second) + "." + "xyzw"[c] + ": " + std::to_string(a) +
                              " became " + std::to_string(b) + "; ";
      }
    }
    return out;
  }

  vxtest::JumpResult PackAll() {
    return Run([&] { cfg->PackInstructions(); });
  }

  // A packer for the pair tests, with required channels as the run computes
  // them.
  Packer& Fresh() {
    EXPECT_FALSE(Run([&] {
      packer = std::make_unique<Packer>(compiler, cfg);
      packer->ComputeRequiredChannels();
    }).jumped);
    return *packer;
  }

  // Two values most tests add.
  void Values() {
    v = Lit(body, 1, 2, 3, 4);
    w = Lit(body, 5, 6, 7, 8);
  }

  Block* body = nullptr;
  IRInst* v = nullptr;
  IRInst* w = nullptr;
  std::vector<Block*> later;
  std::unique_ptr<Packer> packer;
};

}  // namespace packtest
