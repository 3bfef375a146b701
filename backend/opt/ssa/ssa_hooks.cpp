// The hook table of ssa_hooks.h.
#include "backend/opt/ssa/ssa_hooks.h"

#include "backend/opt/ssa/current_value.h"

namespace {

constexpr SsaPassHooks kDefaultHooks = {
    nullptr,
};

const SsaPassHooks* active = &kDefaultHooks;

}  // namespace

const SsaPassHooks& DefaultSsaPassHooks() { return kDefaultHooks; }

// Keeps the caller's pointer, not a copy, so an installed table must stay alive. Since active is
// never null, ActiveSsaPassHooks can dereference it unchecked.
void SetSsaPassHooks(const SsaPassHooks* hooks) { active = hooks != nullptr ? hooks : &kDefaultHooks; }

const SsaPassHooks& ActiveSsaPassHooks() { return *active; }
