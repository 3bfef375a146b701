// Assembly of the linker data of a linked and compiled program set: the
// linker's symbol lists, each stage's variants with their code streams,
// control records and constant tables, and the transform-feedback request.
#pragma once

#include "driver/compiler_params.h"
#include "driver/scl_state.h"
#include "include/linker_data.h"

// A new record (free with __free_linker_data), or null on any failure with
// nothing left allocated. The constant tables it takes are cleared in the
// programs; everything else stays with the set.
_linker_data2_t* __create_linker_data(sclProgramSet* set, sclCompilerParams& params);

// Releases what the stage compile left on a program and the linker data did
// not take: hardware record, used-constant table and usage arrays. Each is
// cleared, so a second call does nothing; null does nothing.
void ReleaseStageCompileResults(sclProgram* program);
