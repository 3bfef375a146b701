// A consistency check of a finished hardware shader record and its
// machine-code image, for the tests of the assembler, the record writer and
// whole compiles. It reads the record's statistics words, the CF program and,
// in a vertex record, the vertex patches.
#pragma once

#include <string>
#include <vector>

#include "sc_interface.h"

namespace vxtest {

// What is wrong with the record, one text per problem; empty when it holds:
// - an even CF count, and instruction words + CF words / 2 within the limit;
// - CodeLenInByte = 12 x instruction words + 6 x CF words;
// - uNumInstructions = instruction words + CF words, uNumAluInstructions =
//   instruction words - fetches (the fetch count of the record's stage);
// - every exec word's clause inside the instruction area, at most 6 words,
//   and SERIALIZE bits only for its CNT slots;
// - every loop word's jump_address just past a loop_end whose start_address
//   is the word after the loop, with the same loop_id, and every loop_end's
//   start_address just past a loop word; jumps inside the CF program
//   (forward when FW_ONLY); call targets inside it;
// - every vertex patch pointing at a vertex-fetch slot whose CONST is the
//   patch's fetch constant.
// The record must have the full size of its stage layout (uShaderType 0
// vertex, otherwise pixel).
std::vector<std::string> CheckHwRecord(const _SC_HWSHADER* record, int codeSizeLimit = 1536);

}  // namespace vxtest
