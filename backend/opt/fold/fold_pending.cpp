// Relations between unknown value numbers that value numbering records are
// not built yet: no two values are known to be each other's negation or
// reciprocal.
#include "backend/opt/fold/fold.h"

bool ValuesAreAdditiveInverse(int, int, Compiler*) { return false; }
bool ValuesAreMulInverse(int, int, Compiler*) { return false; }
