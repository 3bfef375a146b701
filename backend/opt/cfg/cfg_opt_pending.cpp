// Bodies of control-flow operations the target calls before their owner
// builds them; each forwards to the installed table.
#include "backend/opt/cfg/cfg_opt_pending.h"

#include "backend/ir/cfg.h"

namespace {

constexpr CfgOptPending kDefaultPending = {
    [](CFG*, IfHeader*) -> Block* { return nullptr; },
    [](Block*) -> LoopHeader* { return nullptr; },
};

const CfgOptPending* pending = &kDefaultPending;

}  // namespace

const CfgOptPending& DefaultCfgOptPending() { return kDefaultPending; }

void SetCfgOptPending(const CfgOptPending* table) { pending = table != nullptr ? table : &kDefaultPending; }

Block* CFG::IfInvertCondition(IfHeader* header) { return pending->ifInvertCondition(this, header); }

LoopHeader* FindEnclosingLoopHeader(Block* b) { return pending->findEnclosingLoopHeader(b); }
