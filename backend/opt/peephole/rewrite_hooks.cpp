// The hook table of rewrite_hooks.h.
#include "backend/opt/peephole/rewrite_hooks.h"

#include "backend/ir/cfg.h"
#include "backend/opt/peephole/fetch_motion.h"
#include "backend/opt/peephole/if_to_cmov.h"
#include "backend/opt/peephole/output_shift.h"

namespace {

// Entries are matched to the struct's fields by position, and several share the signature
// void(CFG*), so two swapped entries would still compile. The lambdas wrap member functions, which
// cannot convert to plain function pointers.
constexpr RewriteHooks kDefaultHooks = {
    &ReduceLoadStoreChains,
    &MarkCoherence,
    &MoveInputFetchesOutOfCF,
    &ForwardSubFetchInsts,
    [](CFG* cfg) { return cfg->WhileToFor(); },
    &ConvertSmallIf,
    [](CFG* cfg) { cfg->MergeIfStatements(); },
    &ConvertToOutputShift,
};

// Not owned: an installed table must outlive its use.
const RewriteHooks* active = &kDefaultHooks;

}  // namespace

const RewriteHooks& DefaultRewriteHooks() { return kDefaultHooks; }
void SetRewriteHooks(const RewriteHooks* table) { active = table != nullptr ? table : &kDefaultHooks; }
const RewriteHooks& ActiveRewriteHooks() { return *active; }
