// The shader replacement registry until it is built: no record is ever
// registered, so the state's list is always empty.
#include "driver/scl_state.h"

void FreeReplacementList(sclMatchableShader*) {}
