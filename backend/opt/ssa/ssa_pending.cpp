// Bodies of the operations SSA construction calls before their owners exist:
// each calls its entry of the pending table (ssa_pending.h).
#include "backend/opt/ssa/ssa_pending.h"

#include "backend/opt/ssa/current_value.h"

namespace {

constexpr SsaPendingPasses kDefaultPending = {
    nullptr,
};

const SsaPendingPasses* pending = &kDefaultPending;

}  // namespace

const SsaPendingPasses& DefaultSsaPendingPasses() { return kDefaultPending; }

void SetSsaPendingPasses(const SsaPendingPasses* passes) { pending = passes != nullptr ? passes : &kDefaultPending; }

const SsaPendingPasses& ActiveSsaPendingPasses() { return *pending; }
