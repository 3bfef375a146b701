#include "driver/kvask_stage_compile.h"

#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "driver/tolvi_generation.h"

int KvaskCompileWithBackEnd(CompilerExternal* handle, _SC_HWSHADER* record,
                            const _SC_SRCSHADER* source) {
  return Compiler::CompileShader(handle->compiler, record, source->ilStream, source->ilSize,
                                 source->u32SCOptions, handle);
}
KvaskBackEndCompile g_kvaskBackEndCompile = KvaskCompileWithBackEnd;

uint32_t KvaskCompileFragmentShader(sclState*, const __GLKYVILStream&, CompilerExternal*,
                                    sclProgram* program, ILProgramInfo&,
                                    const sclCompilerParams&) {
  program->status = 3;
  return 0;
}
uint32_t KvaskCompileVertexShader(sclState*, const __GLKYVILStream&, CompilerExternal*, ShHandle,
                                  sclProgram* program, ILProgramInfo&, const sclCompilerParams&,
                                  cmArray<int>*, cmArray<int>*) {
  program->status = 3;
  return 0;
}
uint32_t zr_CompileFragmentShaderIL(sclState* state, const __GLKYVILStream& stream,
                                    CompilerExternal* handle, sclProgram* program,
                                    ILProgramInfo& info, const sclCompilerParams& params) {
  info.rotation = params.rotation;
  if (state->chipId == 50)
    return KvaskCompileFragmentShader(state, stream, handle, program, info, params);
  if (state->chipId == 55 || state->chipId == 100)
    return TolviCompileFragmentShader(state, stream, handle, program, info, params);
  return 0;
}
uint32_t zr_CompileVertexShaderIL(sclState* state, const __GLKYVILStream& stream,
                                  CompilerExternal* handle, ShHandle linker, sclProgram* program,
                                  ILProgramInfo& info, const sclCompilerParams& params,
                                  cmArray<int>* attributeUsage, cmArray<int>* varyingUsage) {
  info.rotation = params.rotation;
  if (state->chipId == 50)
    return KvaskCompileVertexShader(state, stream, handle, linker, program, info, params,
                                    attributeUsage, varyingUsage);
  if (state->chipId == 55 || state->chipId == 100)
    return TolviCompileVertexShader(state, stream, handle, linker, program, info, params,
                                    attributeUsage, varyingUsage);
  return 0;
}
