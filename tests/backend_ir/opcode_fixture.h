// The IR fixture with what the opcode-class tests add: a test target whose
// answers and feature word the test sets, instructions placed in blocks, and
// the root-set query.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "backend/ir/block.h"
#include "backend/target/hw_limits.h"
#include "backend/target/zentho.h"
#include "tests/backend_ir/ir_fixture.h"

namespace optest {

// The Zentho target with the answers that Zentho fixes and other targets may
// give differently. It shares the op table of the target it replaces.
struct TestTarget : Zentho {
  TestTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
  }
  bool SupportIEEEFloatMath() override { return ieee; }
  bool ScratchLoadViaVertexFetch() override { return scratchViaVertexFetch; }
  bool LitHasOneInput() override { return litHasOneInput; }
  float AdjustArgForSinAndCos(float x) override { return x * argumentScale; }

  bool ieee = false;
  bool scratchViaVertexFetch = false;
  bool litHasOneInput = true;
  float argumentScale = 1.0f;
};

struct OpcodeFixture : vxtest::IrFixture {
  void TearDown() override {
    if (compiler == nullptr) return;
    if (realTarget != nullptr) compiler->target = realTarget;
    compiler->currentCfg = nullptr;
  }

  // Makes a TestTarget the Compiler's target until the test ends.
  TestTarget* Test() {
    if (test == nullptr) {
      realTarget = compiler->target;
      test = new (testStorage) TestTarget(compiler, realTarget);
    }
    compiler->target = test;
    return test;
  }

  template <class F>
  vxtest::JumpResult Run(F&& f) {
    return vxtest::RunUnderJumpPoint(compiler, std::forward<F>(f));
  }

  Block* NewBlock() { return new (ir) Block(compiler); }
  // A new instruction appended to b.
  IRInst* In(Block* b, OpTables::Op op) {
    IRInst* i = New(op);
    b->Append(*i);
    return i;
  }

  bool InRootSet(const IRInst* i) const {
    for (uint32_t k = 0; k < cfg->rootSet->Count(); ++k)
      if ((*cfg->rootSet)[k] == i) return true;
    return false;
  }

  HwLimits* realTarget = nullptr;
  TestTarget* test = nullptr;
  alignas(TestTarget) unsigned char testStorage[sizeof(TestTarget)] = {};
};

}  // namespace optest
