// Bodies of CFG operations whose behaviour belongs to parts of the back end
// that are not built yet; whoever builds one replaces its body here.
#include "backend/ir/cfg_pending.h"

#include "backend/ir/cfg.h"

// The scratch-buffer table comes with register allocation; until then there
// is no buffer to give back.
void CFG::ReleaseScratchBuffer(int) {}

namespace {

constexpr CfgPendingPasses kDefaultPending = {
    [](CFG*, ILInstIterator&) {},
    [](CFG*) {},
    [](CFG*) {},
    [](CFG*) {},
    [](CFG*) {},
    [](CFG*) { return false; },
    [](CFG*) { return false; },
};

const CfgPendingPasses* pending = &kDefaultPending;

}  // namespace

const CfgPendingPasses& DefaultCfgPendingPasses() { return kDefaultPending; }

void SetCfgPendingPasses(const CfgPendingPasses* passes) {
  pending = passes != nullptr ? passes : &kDefaultPending;
}

void CFG::IL2IR(ILInstIterator& it) { pending->il2ir(this, it); }
void CFG::ProcessCRet() { pending->processCRet(this); }
void CFG::SelectiveInlining() { pending->selectiveInlining(this); }
void CFG::ProcessContinueBlock() { pending->processContinueBlock(this); }
void CFG::ProcessBreakBlock() { pending->processBreakBlock(this); }
bool CFG::SimplifyLoops() { return pending->simplifyLoops(this); }
bool CFG::UnrollLoops() { return pending->unrollLoops(this); }
