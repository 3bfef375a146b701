// Processing of a linked program's per-stage IL before the stage compile: the
// linker's tokens are copied into a stream of the driver layer, logged and
// summarised (`ILProgramInfo`), the taken uniform, varying and attribute slots
// are worked out, and the chip's stage compile runs. The fragment stage is
// processed first: the vertex stage may have to deliver the window coordinate
// to it through a varying.
#pragma once

#include <stdint.h>

#include "driver/il_program_info.h"
#include "driver/scl_state.h"

// Entries of the attribute and varying usage tables: one per IL register 0-32,
// -1 where the register is not used.
inline constexpr uint32_t kUsageTableEntries = 33;

// The fragment stage of the linked program behind `linker` (a linker handle):
// null when the table cannot be allocated, the linker gives no fragment IL or
// the stream cannot hold it. Otherwise the new program, whose status tells
// how the stage compile went (0, 1 failed compile, 10 no varying slot for the
// window coordinate, 11 an unsupported declaration).
sclProgram* sclProcessFragmentShaderIL(ShHandle linker, sclState* state,
                                       const sclCompilerParams& params,
                                       CompilerExternal* backEndHandle);
// The vertex stage: null on an allocation failure, without vertex IL, or when
// the attribute or varying usage cannot be placed; otherwise the head of the
// new variant chain (status 1 after a failed compile).
sclProgram* sclProcessVertexShaderIL(ShHandle linker, sclState* state,
                                     const sclCompilerParams& params,
                                     CompilerExternal* backEndHandle);

// Raises `info.uniformEnd` to the end of every uniform the stage reads and
// records the program's depth-range registers.
void GetUniformUsage(sclState* state, sclProgram* program, TLinker* linker, ILProgramInfo& info,
                     uint32_t isVertex);
// Fills `table` (33 entries) with the taken varying slots; on chip 50 with the
// window coordinate requested, places it behind the last varying. 1 success,
// 0 when no slot below `maxVaryingVectors` is left for it.
uint32_t GetVaryingUsage(sclState* state, TLinker* linker, int32_t* table,
                         uint32_t maxVaryingVectors, ILProgramInfo& info);
// Gives every attribute location (and the following locations of a matrix)
// an input slot in `table` (33 entries, -1 at the start). 1 success, 0 when a
// location is out of range or the slots run out.
uint32_t GetAttributeUsage(TLinker* linker, int32_t* table);
