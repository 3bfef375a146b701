// The CFG operations that run another subsystem's pass, through the hook
// table of cfg_pass_hooks.h.
#include "backend/ir/cfg_pass_hooks.h"

#include "backend/il/il2ir_state.h"

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/swizzle.h"
#include "backend/ir/vreg_info.h"
#include "backend/opt/cfg/cfg_opt.h"

namespace {

constexpr CfgPassHooks kDefaultHooks = {
    nullptr,
    RunSimplifyLoops,
    RunUnrollLoops,
};

const CfgPassHooks* active = &kDefaultHooks;

}  // namespace

const CfgPassHooks& DefaultCfgPassHooks() { return kDefaultHooks; }

void SetCfgPassHooks(const CfgPassHooks* hooks) {
  active = hooks != nullptr ? hooks : &kDefaultHooks;
}

// The IL translation, unless a test installed an entry of its own.
void CFG::IL2IR(ILInstIterator& it) {
  if (active->il2ir != nullptr) {
    active->il2ir(this, it);
  } else {
    RunIL2IR(this, it);
  }
}
bool CFG::SimplifyLoops() { return active->simplifyLoops(this); }
bool CFG::UnrollLoops() { return active->unrollLoops(this); }
