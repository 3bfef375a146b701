// The two folding entries value numbering calls on each instruction: the
// rule dispatcher and the rewrite to a move, both built in backend/opt/fold.
// A null entry runs the built code; tests install a table of their own to
// record what numbering asks or to stand in for a rule.
#pragma once

#include "backend/ir/swizzle.h"

class CurrentValue;
class IRInst;

struct VnFoldHooks {
  // Null: the rule dispatcher itself (backend/opt/fold); a test may stand in
  // for it.
  bool (*transform)(CurrentValue* value);
  // Null: the rewrite primitive itself (backend/opt/fold).
  IRInst* (*convertToMov)(CurrentValue* value, IRInst* source, SwizzleOrMaskInfo const& swizzle, bool negate);
};

const VnFoldHooks& DefaultVnFoldHooks();
// Installs a table (null: the default one again).
void SetVnFoldHooks(const VnFoldHooks* hooks);
const VnFoldHooks& ActiveVnFoldHooks();
