#include "driver/stage_il_processing.h"

sclProgram* sclProcessFragmentShaderIL(ShHandle, sclState*, const sclCompilerParams&,
                                       CompilerExternal*) {
  return nullptr;
}
sclProgram* sclProcessVertexShaderIL(ShHandle, sclState*, const sclCompilerParams&,
                                     CompilerExternal*) {
  return nullptr;
}
void GetUniformUsage(sclState*, sclProgram*, TLinker*, ILProgramInfo&, uint32_t) {}
uint32_t GetVaryingUsage(sclState*, TLinker*, int32_t*, uint32_t, ILProgramInfo&) { return 0; }
uint32_t GetAttributeUsage(TLinker*, int32_t*) { return 0; }
