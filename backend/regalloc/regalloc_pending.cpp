// Bodies of operations whose behaviour belongs to parts of the back end that
// are not built yet; whoever builds one replaces its body (and drops it here).
#include "backend/regalloc/interference.h"
#include "backend/regalloc/regalloc_pending.h"

// Control-flow queries: no enclosing if is known yet.
IfHeader* FindEnclosingIfHeaderAndPath(Block*, bool* onThen) {
  if (onThen != nullptr) *onThen = false;
  return nullptr;
}

// Coalescing: no interference is passed on yet.
bool Interference::ExtendRange(int, int) { return false; }
