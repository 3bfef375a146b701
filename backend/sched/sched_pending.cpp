// Scheduler passes whose behaviour later parts of the scheduler build,
// reached through one table. Whoever builds one replaces its default
// entry here (and its line in the table's comment in scheduler.h).
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/sched/scheduler.h"
#include "backend/sched/thread_model.h"

namespace {

constexpr SchedPendingPasses kDefaultPending = {
    [](Scheduler* s, Block* b) { s->ScheduleBlock(b); },
};

const SchedPendingPasses* g_active = &kDefaultPending;

}  // namespace

const SchedPendingPasses& DefaultSchedPendingPasses() { return kDefaultPending; }

void SetSchedPendingPasses(const SchedPendingPasses* passes) {
  g_active = passes != nullptr ? passes : &kDefaultPending;
}

void Scheduler::ScheduleBlockEntry(Block* b) { g_active->scheduleBlock(this, b); }
