// The program choice tables: the variants of an IL instruction that differ
// by its relation field (control bits 16-18) or its zero-operand mode
// (control bits 16-29) are separate expansion programs, looked up by the
// call codes of the programs that run them.
#pragma once

#include <cstdint>

class Compiler;
class HwLimits;

enum class ChoiceTable : uint8_t { kSet, kLog, kLogP, kLn, kRecip, kCmp, kSetForCmp };

// Expansion-program call codes that look a program up.
inline constexpr uint32_t kExpCallLog = 23;
inline constexpr uint32_t kExpCallLogP = 24;
inline constexpr uint32_t kExpCallLn = 25;
inline constexpr uint32_t kExpCallCmp = 37;
inline constexpr uint32_t kExpCallSetForCmp = 39;
inline constexpr uint32_t kExpCallRcpX = 71;
inline constexpr uint32_t kExpCallRsqT = 77;
inline constexpr uint32_t kExpCallRsqTLow = 78;
inline constexpr uint32_t kExpCallSet = 82;
inline constexpr uint32_t kExpCallSetGtGe = 87;

struct ProgramChoice {
  ChoiceTable table;
  uint32_t row;
  uint32_t column;
  const uint32_t* program;  // null: nothing runs
};

// The entry that call code `code` selects for the IL instruction token
// `token`. A relation or mode outside its table fails with 13 (the CMP
// tables' own null entries for relations 6 and 7 are kept); a code without
// a table fails with 1.
ProgramChoice ChooseProgram(uint32_t code, uint32_t token, HwLimits* target, Compiler* compiler);

// The set program of a relation, as codes 82 (plain) and 87 (greater-than
// and greater-or-equal only) choose it.
const uint32_t* GetSetExp(uint32_t relop, bool gtGeOnly, HwLimits* target, Compiler* compiler);
// The same choice on the compiler's own target.
const uint32_t* GetSetExp(uint32_t relop, Compiler* compiler, bool gtGeOnly);

// The program a direct call code runs: EXP_CALL_REFLECT (79) by bit 16 of
// the IL instruction token, EXP_CALL_NRM, EXP_CALL_DIST and EXP_CALL_LEN
// (147-149) their basic forms. Any other code fails with 1.
const uint32_t* DirectCallProgram(uint32_t code, uint32_t token, Compiler* compiler);
