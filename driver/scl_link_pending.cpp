// The program link and the cache-hit logging of the compiler state until they
// are built: a link gives no program set and the logging writes nothing.
#include "driver/scl_state.h"

extern "C" {

sclProgramSet* sclLink(sclHandleTypeRec*, const sclInputShaderPair*, const sclCompilerParams*) {
  return nullptr;
}

void sclLogCachedShaders(sclHandleTypeRec*, const sclInputShaderPair*, const sclCompilerParams*) {}

}  // extern "C"
