// A Compiler with its Zentho target, the IR and scratch arenas, the opcode
// table and a current CFG, as a compile attempt has them.
#pragma once

#include <gtest/gtest.h>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "tests/support/compiler_fixture.h"

namespace vxtest {

struct IrFixture : ::testing::Test {
  void SetUp() override {
    compiler = holder.CreateWithTarget();
    ASSERT_NE(compiler, nullptr);
    ASSERT_EQ(compiler->resultCode, 0);
    auto r = RunUnderJumpPoint(compiler, [this] {
      compiler->MakeAp(Compiler::kIRArena);
      compiler->MakeAp(Compiler::kScratchArena);
      compiler->InitOpcodeInfoTable();
      compiler->InitContextPerShader();
      ir = compiler->arenas[Compiler::kIRArena];
      cfg = new (ir) CFG(compiler);
      compiler->currentCfg = cfg;
    });
    ASSERT_FALSE(r.jumped);
  }
  IRInst* New(OpTables::Op op) { return new (ir) IRInst(op, compiler); }

  ClientCompiler holder;
  Compiler* compiler = nullptr;
  Arena* ir = nullptr;
  CFG* cfg = nullptr;
};

}  // namespace vxtest
