// A fetch- or memory-kind instruction that is no real fetch (a scratch load,
// a level-of-detail set, a derivative) still may not move past the next
// position or memory allocation: from the allocation on the shader pipe may
// not yield, so the access is tied to that allocation by a yield edge. Only
// the nearest later allocation gets the edge; ALU work gets none.
#include "tests/backend_sched/sched_fixture.h"

namespace {

using namespace schedtest;

struct MemoryBeforeAllocation : SchedFixture {};

TEST_F(MemoryBeforeAllocation, TheAccessHasAYieldEdgeToTheNearestLaterAllocation) {
  const struct {
    O::Op access;
    O::Op allocation;
  } cases[] = {{O::IrScratchLoad, O::IrAllocPos},
               {O::IrScratchLoad, O::IrAllocMem},
               {O::IrSetTexLod, O::IrAllocPos},
               {O::IrDsx, O::IrAllocMem}};
  for (const auto& c : cases) {
    Kind(1);
    Block* b = Main();
    Chain({entry, b, exit});
    IRInst* v = Value(b);
    IRInst* access = Op(b, c.access, {v});
    IRInst* alu = Op(b, O::IrAddFloat, {v, v});
    IRInst* first = Op(b, c.allocation, {});
    IRInst* second = Op(b, O::IrAllocMem, {});
    ASSERT_FALSE(Graph(b).jumped) << c.access;
    EXPECT_TRUE(Has(access, first, kDepYield)) << c.access << " before " << c.allocation;
    EXPECT_FALSE(Has(access, second, kDepYield)) << c.access << ": the first allocation orders the second";
    EXPECT_TRUE(Has(first, second, kDepYield)) << c.access;
    EXPECT_FALSE(Has(alu, first, kDepYield)) << c.access;
  }
}

}  // namespace
