// The folding hook table of value numbering (vn_fold_hooks.h): null entries,
// so the built rules run, until a test installs a table.
#include "backend/opt/ssa/vn_fold_hooks.h"

namespace {

constexpr VnFoldHooks kDefaultHooks = {
    nullptr,
    nullptr,
};

const VnFoldHooks* active = &kDefaultHooks;

}  // namespace

const VnFoldHooks& DefaultVnFoldHooks() { return kDefaultHooks; }
void SetVnFoldHooks(const VnFoldHooks* s) { active = s != nullptr ? s : &kDefaultHooks; }
const VnFoldHooks& ActiveVnFoldHooks() { return *active; }

