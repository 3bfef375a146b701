// Operations that SSA construction calls and that belong to parts of the back
// end that are not built yet: the known-constant rewrite of folding. Each operation calls
// its entry in one table; the default entries do nothing (answering false or
// null). Tests install a table of their own to record the calls or to stand in
// for the missing pass. Whoever builds an operation gives it its body and drops
// its entry.
#pragma once

#include <cstdint>

#include "backend/ir/arena_containers.h"
#include "backend/ir/number_rep.h"

class CurrentValue;
class IRInst;

struct SsaPendingPasses {
  // Null: the literal-operand replacement itself (backend/opt/fold).
  IRInst* (*findAndReplaceKnownNumber)(CurrentValue* value, NumberRep* values);
};

const SsaPendingPasses& DefaultSsaPendingPasses();
// Installs a table (null: the default one again).
void SetSsaPendingPasses(const SsaPendingPasses* passes);
const SsaPendingPasses& ActiveSsaPendingPasses();
