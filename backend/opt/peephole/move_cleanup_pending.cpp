// Bodies of the passes the move clean-up calls that are not built yet: the
// late split and the fetch-output swizzle change nothing.
// Whoever builds one replaces its body here.
#include "backend/opt/peephole/move_cleanup.h"

void SeparateWithLateSplit(IRInst*, CFG*) {}
bool SwizzleTfetchOutput(IRInst*, int, CFG*) { return false; }
