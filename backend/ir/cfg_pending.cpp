// Bodies of CFG operations whose behaviour belongs to parts of the back end
// that are not built yet; whoever builds one replaces its body here.
#include "backend/ir/cfg.h"

// The scratch-buffer table comes with register allocation; until then there
// is no buffer to give back.
void CFG::ReleaseScratchBuffer(int) {}
