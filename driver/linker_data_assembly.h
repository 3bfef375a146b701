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

// Room of the transform-feedback name and length arrays, and the buffers of
// separate mode.
inline constexpr uint32_t kMaxTfRequestNames = 64;
inline constexpr uint32_t kMaxTfSeparateBuffers = 4;

// A transform-feedback request the linker data can hold: none, or at most 64
// non-null names (at most 4 outside interleaved mode) with both arrays given,
// each length the name's strlen or strlen + 1. The link refuses any other
// request before the linker data is made.
bool IsValidTfRequest(const _tf_varyings_t* tf);

// Releases what the stage compile left on a program and the linker data did
// not take: hardware record, used-constant table and usage arrays. Each is
// cleared, so a second call does nothing; null does nothing.
void ReleaseStageCompileResults(sclProgram* program);
