// Bodies of the passes the move clean-up calls that are not built yet: the
// late split, the fetch-output swizzle and the value merge change nothing.
// Whoever builds one replaces its body here.
#include "backend/opt/peephole/move_cleanup.h"

void SeparateWithLateSplit(IRInst*, CFG*) {}
bool SwizzleTfetchOutput(IRInst*, int, CFG*) { return false; }
bool ValueMerge(IRInst*, CFG*, bool&) { return false; }
