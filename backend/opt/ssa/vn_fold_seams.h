// The folding and simplification rules that value numbering runs on each
// instruction belong to the folding subsystem, which is not built yet. Each
// rule calls its entry in one table; the default entries decline (answer
// false, change nothing, make no move). Tests install a table of their own to
// record what numbering asks or to stand in for a rule. Whoever builds a rule
// gives it its body and drops its entry.
#pragma once

#include "backend/ir/swizzle.h"

class CurrentValue;
class IRInst;

struct VnFoldSeams {
  // Null: the rule dispatcher itself (backend/opt/fold); a test may stand in
  // for it.
  bool (*transform)(CurrentValue* value);
  // Null: the rewrite primitive itself (backend/opt/fold).
  IRInst* (*convertToMov)(CurrentValue* value, IRInst* source, SwizzleOrMaskInfo const& swizzle, bool negate);
};

const VnFoldSeams& DefaultVnFoldSeams();
// Installs a table (null: the default one again).
void SetVnFoldSeams(const VnFoldSeams* seams);
const VnFoldSeams& ActiveVnFoldSeams();
