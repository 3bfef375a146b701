/*
 * Keeps one file-wide pointer to the table in use, which starts at the constant defaults and which
 * a setter replaces or resets.
 */
#include "backend/opt/peephole/rewrite_pending.h"

#include "backend/ir/cfg.h"
#include "backend/opt/peephole/if_to_cmov.h"
#include "backend/opt/peephole/output_shift.h"


namespace {

// Positional like the struct; captureless lambdas convert to the plain function pointers it holds.
constexpr RewritePending kDefault = {
    [](CFG*) {},
    &MarkCoherence,
    [](CFG*) {},
    [](CFG*) {},
    [](CFG*) { return false; },
    &ConvertSmallIf,
    [](CFG* cfg) { cfg->MergeIfStatements(); },
    &ConvertToOutputShift,
    [](IRInst*, CFG*) {},
    [](IRInst*, CFG*) {},
};

const RewritePending* active = &kDefault;

}  // namespace

const RewritePending& DefaultRewritePending() { return kDefault; }
void SetRewritePending(const RewritePending* table) { active = table != nullptr ? table : &kDefault; }
const RewritePending& ActiveRewritePending() { return *active; }
