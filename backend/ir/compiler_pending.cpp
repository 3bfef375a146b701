// Bodies of Compiler operations whose behaviour belongs to parts of the back
// end that are not built yet; whoever builds one replaces its body here.
#include "backend/ir/compiler.h"
#include "backend/ir/debug_dump.h"
