// The scheduler's per-block entry, reached through a hook table whose default
// schedules the block; tests install a table of their own to record the calls.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/sched/scheduler.h"
#include "backend/sched/thread_model.h"

namespace {

constexpr SchedPassHooks kDefaultHooks = {
    [](Scheduler* s, Block* b) { s->ScheduleBlock(b); },
};

const SchedPassHooks* g_active = &kDefaultHooks;

}  // namespace

const SchedPassHooks& DefaultSchedPassHooks() { return kDefaultHooks; }

void SetSchedPassHooks(const SchedPassHooks* hooks) {
  g_active = hooks != nullptr ? hooks : &kDefaultHooks;
}

void Scheduler::ScheduleBlockEntry(Block* b) { g_active->scheduleBlock(this, b); }
