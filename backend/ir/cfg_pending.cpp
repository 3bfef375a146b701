// Bodies of CFG operations whose behaviour belongs to parts of the back end
// that are not built yet; whoever builds one replaces its body here.
#include "backend/ir/cfg_pending.h"

#include "backend/il/il2ir_state.h"

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/swizzle.h"
#include "backend/ir/vreg_info.h"
#include "backend/opt/cfg/cfg_opt.h"

namespace {

constexpr CfgPendingPasses kDefaultPending = {
    nullptr,
    RunSimplifyLoops,
    RunUnrollLoops,
};

const CfgPendingPasses* pending = &kDefaultPending;

}  // namespace

const CfgPendingPasses& DefaultCfgPendingPasses() { return kDefaultPending; }

void SetCfgPendingPasses(const CfgPendingPasses* passes) {
  pending = passes != nullptr ? passes : &kDefaultPending;
}

// The IL translation, unless a test installed an entry of its own.
void CFG::IL2IR(ILInstIterator& it) {
  if (pending->il2ir != nullptr) {
    pending->il2ir(this, it);
  } else {
    RunIL2IR(this, it);
  }
}
bool CFG::SimplifyLoops() { return pending->simplifyLoops(this); }
bool CFG::UnrollLoops() { return pending->unrollLoops(this); }
