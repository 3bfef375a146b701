// The known-constant rewrite of folding that SSA construction calls, reached
// through a hook table: its default entry is null, which runs the rewrite
// itself. Tests install a table of their own to record the calls or to stand
// in for the rewrite.
#pragma once

#include <cstdint>

#include "backend/ir/arena_containers.h"
#include "backend/ir/number_rep.h"

class CurrentValue;
class IRInst;

struct SsaPassHooks {
  // Null: the literal-operand replacement itself (backend/opt/fold).
  IRInst* (*findAndReplaceKnownNumber)(CurrentValue* value, NumberRep* values);
};

const SsaPassHooks& DefaultSsaPassHooks();
// Installs a table (null: the default one again).
void SetSsaPassHooks(const SsaPassHooks* hooks);
const SsaPassHooks& ActiveSsaPassHooks();
