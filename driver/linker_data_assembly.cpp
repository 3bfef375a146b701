#include "driver/linker_data_assembly.h"

#include "driver/kvask_fillers.h"
#include "platform/pvx.h"

_linker_data2_t* __create_linker_data(sclProgramSet*, sclCompilerParams&) { return nullptr; }

void ReleaseStageCompileResults(sclProgram* program) {
  if (program == nullptr) return;
  KvaskFreeHardwareShader(program->hardwareRecord, program->variantKind);
  program->hardwareRecord = nullptr;
  os_free(program->usedConstants);
  program->usedConstants = nullptr;
  program->usedConstantCount = 0;
  for (cmArray<int>** usage : {&program->attributeUsage, &program->varyingUsage}) {
    if (*usage == nullptr) continue;
    os_free((*usage)->data);
    os_free(*usage);
    *usage = nullptr;
  }
}
