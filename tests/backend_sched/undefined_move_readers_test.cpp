// A move of an undefined value is made to write nothing before scheduling;
// whatever read the move then reads the undefined value itself. Left on the
// move, a reader kept a value that the scheduler drops as unused (none of
// its channels is written), and register allocation met a read of a removed
// instruction and refused a valid stream as internal.
#include <gtest/gtest.h>

#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "backend/opcodes/opcode_info.h"
#include "sc_interface.h"
#include "tests/backend_sched/sched_fixture.h"
#include "tests/support/il_stream_compile.h"

namespace {

using namespace schedtest;

struct UndefinedMoveReaders : SchedFixture {
  DaskSchedModel* Model() { return static_cast<DaskSchedModel*>(compiler->GetTargetSchedModel()); }
};

TEST_F(UndefinedMoveReaders, ReadersOfAMoveThatWritesNothingReadTheUndefinedValue) {
  struct Case {
    const char* name;
    bool partialWrite;  // the move keeps its channels from an earlier value
    bool readerOnUndefined;
  } cases[] = {
      {"whole move", false, true},
      // Its channels come from the partial-write input, which its readers
      // are still to find through it.
      {"partial-write move", true, false},
  };
  for (const Case& t : cases) {
    Kind(1);
    Block* b = Main();
    Chain({entry, b, exit});
    IRInst* u = Op(b, O::IrUndefined, {});
    IRInst* prior = Value(b);
    IRInst* m = Op(b, O::IrMovFloat, {u});
    if (t.partialWrite) PW(m, prior);
    IRInst* add = Op(b, O::IrAddFloat, {m, Lit(2.0f)});
    IRInst* sr = Write(b, O::IrMovFloat, O::kRegSR, 0, {m});
    Export(O::kRegEC, 0, add);
    ASSERT_FALSE(Run([&] { Model()->Preprocess(cfg); }).jumped) << t.name;
    EXPECT_EQ(m->operands[0].swizzle, Mask(1, 1, 1, 1)) << t.name;
    IRInst* expected = t.readerOnUndefined ? u : m;
    EXPECT_EQ(add->GetParm(1), expected) << t.name;
    EXPECT_EQ(sr->GetParm(1), expected) << t.name;
    // The other input and the reader's own mask are left as they were.
    EXPECT_EQ(add->operands[0].swizzle, Mask(0, 0, 0, 0)) << t.name;
    EXPECT_EQ(add->GetParm(2)->opInfo->opcode, static_cast<uint32_t>(O::IrLoadConst)) << t.name;
  }
}

// After scheduling: the live instructions that read a removed one.
int g_danglingReads = -1;

void ScheduleAndCount(CFG* cfg) {
  DefaultCompilePasses().scheduleInstructions(cfg);
  g_danglingReads = 0;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      auto* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      if ((i->flags & kInstAlive) == 0) continue;
      for (int k = 1; k <= i->numInputs; ++k) {
        const IRInst* d = i->GetParm(k);
        if (d != nullptr && (d->flags & kInstAlive) == 0) ++g_danglingReads;
      }
    }
  }
}

// A pixel stream that writes the shared register from a temporary it never
// wrote (|r0| clamped, so the read becomes a move of the undefined value of
// its own), after a loop that may break: valid IL, which must compile.
TEST(UndefinedMoveReadersCompile, SharedRegisterFromAnUnwrittenTemporaryCompiles) {
  const std::vector<uint32_t> il = {
      0x00000001, 0x00010200,              // il_ps_2_0_gl
      0x0000003e, 0x00020000,              // loop i0
      0x00810034, 0x00000001, 0x00000000,  //   ifc_relop(eq) b1, b0
      0x00000006,                          //     break
      0x00000029,                          //   endif
      0x0000002a,                          // endloop
      0x00000047, 0x00280000, 0x00840000, 0x27101000,  // mov sr0, r0.xxxy_abs_clamp
      0x00000028,                                      // end
  };
  CompilePasses passes = DefaultCompilePasses();
  passes.scheduleInstructions = &ScheduleAndCount;
  g_danglingReads = -1;
  const uint32_t result = vxtest::CompileILStream(IL_SHADER_PIXEL, il, passes);
  EXPECT_EQ(result, sc_result_codes[kResultOk]);
  EXPECT_EQ(g_danglingReads, 0);
}

}  // namespace
