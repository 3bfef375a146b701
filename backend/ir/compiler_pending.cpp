// Bodies of Compiler operations whose behaviour belongs to parts of the back
// end that are not built yet; whoever builds one replaces its body here.
#include "backend/ir/compiler.h"
#include "backend/ir/retry_manager.h"

// The retry ladders (compile driver): until then no failure is retried.
void RetryManager::DecideOnRetry(int) { retryRequested = 0; }
