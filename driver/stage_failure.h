// Why a stage of a link failed, in words for the link log. The code that
// sets a failing status on a stage leaves a note on the stage's main program;
// the link entry writes one line per failed stage from it (or, without a
// note, from the status alone) and closes the log with "Link failed.".
#pragma once

#include <cstdint>

struct sclProgram;

// The name of a back-end internal result code, e.g. "float constant limit
// exceeded" for 8; "unknown result" for a code the back end does not raise.
const char* BackEndResultName(int code);

// A short description of a stage status (1, 2, 3, 7, 10, 11, other).
const char* StageStatusText(uint32_t status);

// Leaves `text` as the program's failure note unless it has one already:
// the first failure is the one that stopped the stage.
void NoteStageFailure(sclProgram* program, const char* text);

// The note of a back-end compile that returned the internal result `code`,
// with the detail the back end handed up (empty or null for none):
// "the back end failed with result 8 (float constant limit exceeded)".
void NoteBackEndFailure(sclProgram* program, int code, const char* detail);

// The note of an IL patch that stopped, with the first line of the
// patcher's own text (for example "SCL_NO_FREE_CONSTANT"), followed for the
// patchers' failure codes by what they mean ("no free constant register:
// ..."); null or empty for none.
void NotePatchFailure(sclProgram* program, const char* patcherText);

// The line the link log gets for a failed stage ("Vertex" or "Fragment"),
// ending in a line feed, written into `line` (truncated to `size`).
void StageFailureLine(const sclProgram& program, const char* stageName, char* line, uint32_t size);
