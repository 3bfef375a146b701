// Runs the IL instruction iterator over arbitrary token streams, once with the
// Zentho translation table and once with the reader test table, with subroutine
// inlining on and off. The stream is copied into a heap buffer of exactly its
// token count, so that any read at or past the end is caught. The only
// outcomes allowed are the end of the program or a result code through the
// compiler's error exit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "backend/il/il_inst_iterator.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/target/zentho.h"
#include "tests/support/il_test_table.h"
#include "tests/support/plain_compiler.h"

namespace {

IL2IR_INST g_testTable[kIL2IRRecords];

// Nothing with a destructor lives in this frame across a call that can fail.
void RunOnce(Compiler* c, const uint32_t* tokens, uint32_t count, const IL2IR_INST* table,
             bool inlineCalls) {
  HwChip* chip = c->targetChip;
  HwLimits* zentho = chip->vertexTarget;
  const IL2IR_INST* saved = zentho->expansionTable;
  c->target = nullptr;
  c->resultCode = 0;
  c->retry.inlineCalls = inlineCalls ? 1 : 0;
  zentho->expansionTable = table;
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  scratch->SetRecycle(true);
  if (setjmp(*c->jumpBuffer) == 0) {
    // The graph and its blocks live in the IR arena, which is wiped below.
    c->currentCfg = new (c->MakeAp(Compiler::kIRArena)) CFG(c);
    ILInstIterator* it = new (scratch) ILInstIterator(tokens, count, c);
    while (it->Step()) {
    }
  } else if (c->resultCode == 0) {
    abort();  // a jump without a result code
  }
  zentho->expansionTable = saved;
  c->currentCfg = nullptr;
  c->target = zentho;
  c->WipeArena(Compiler::kScratchArena);
  c->WipeArena(Compiler::kIRArena);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vxtest::PlainCompiler* plain = [] {
    vxtest::FillILTestTable(g_testTable);
    return new vxtest::PlainCompiler;
  }();
  Compiler* c = plain->get();
  if (c == nullptr) abort();
  uint32_t count = static_cast<uint32_t>(size / 4);
  uint32_t* tokens = static_cast<uint32_t*>(std::malloc(count == 0 ? 1 : count * 4u));
  if (tokens == nullptr) return 0;
  if (count != 0) std::memcpy(tokens, data, count * 4u);
  for (int pass = 0; pass < 4; ++pass) {
    const IL2IR_INST* table = (pass & 1) ? g_testTable : IL2IR_InstTable;
    RunOnce(c, tokens, count, table, (pass & 2) == 0);
  }
  std::free(tokens);
  return 0;
}
