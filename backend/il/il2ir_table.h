// The IL-to-IR translation table: one record per IL opcode 0-358 with its IR
// opcode, operand counts, directive and expansion program, and the small mapping
// tables the translation shares (relations, selects, write modes, import usages,
// texture modes, conversions).
//
// The target owns the table: it keeps a copy and every reader takes the copy of
// the current target. The instruction iterator reads the operand counts from it;
// the translation driver reads the directive, the IR opcode and the program.
#ifndef VORNIX_BACKEND_IL_IL2IR_TABLE_H
#define VORNIX_BACKEND_IL_IL2IR_TABLE_H

#include <stdint.h>

#include "il_opcodes.h"

struct IL2IR_INST {
  uint32_t irOpcode;  // IR opcode number (OpTables::Op), 0 when none
  uint32_t counts;    // bits 0-15 sources, 16-19 destinations, 20-31 additional tokens
  uint32_t directive;
  const uint32_t* program;  // the expansion program, null when none
};

constexpr int kIL2IRRecords = 359;

// Directives of a record.
enum IL2IRDirective : uint32_t {
  IL2IR_OWN_HANDLER_0 = 0,
  IL2IR_OWN_HANDLER = 1,
  IL2IR_NOT_TRANSLATED = 2,  // nothing is translated; the operand layout is unknown
  IL2IR_UNSUPPORTED = 3,     // the compile fails with result code 18
  IL2IR_CONSUMED = 4,        // nothing is translated (consumed by the iterator, no IR)
  IL2IR_ONE_INST = 5,
  IL2IR_EXPANSION = 6,
  IL2IR_MATRIX = 7,          // MMUL, rewritten by the iterator
  IL2IR_PER_CHANNEL = 8,
  IL2IR_OPERAND_PREP = 9,
};

constexpr uint32_t IL2IRCounts(uint32_t dst, uint32_t src, uint32_t additional) {
  return (src & 0xFFFFu) | ((dst & 0xFu) << 16) | ((additional & 0xFFFu) << 20);
}

// The table of this back end; a target copies it into its own storage.
extern const IL2IR_INST IL2IR_InstTable[kIL2IRRecords];

// Record accessors. An opcode outside the table has no counts and the
// unsupported directive.
uint32_t numSourceRegisters(uint32_t op, const IL2IR_INST* table);
uint32_t numDestinationRegisters(uint32_t op, const IL2IR_INST* table);
uint32_t numAdditionalTokens(uint32_t op, const IL2IR_INST* table);
uint32_t NextDirective(uint32_t op, const IL2IR_INST* table);

// Number of extra rows of operand i (the destination is operand 0) of the
// matrix-like opcodes; 0 for every other opcode and for i above 3.
uint32_t numNeighbors(uint32_t op, uint32_t i);

// IL relation (ILRelOp) to IR relation (OpTables::RelOp: 0 ==, 1 !=, 2 >, 3 >=,
// 4 <, 5 <=); 8 (no relation) above 5.
extern const uint32_t IL2IR_RelOpTable[6];
uint32_t IL2IR_RelOp(uint32_t relop);

// IL component select 0-5 to IR swizzle code.
extern const uint32_t IL2IR_SwizzleTable[6];
// IL write mode 0-3 to IR write-mask code.
extern const uint32_t IL2IR_MaskTable[4];
// ILImportUsage to OpTables::ImportUsage.
constexpr int kILImportUsages = 25;
extern const uint32_t IL2IR_IMPORTUSAGE[kILImportUsages];
// OpTables::ImportUsage to ILImportUsage: the usage the declaration tables
// record for an export semantic (the two colour kinds 7 and 8 are both IL
// colour).
constexpr int kIRImportUsages = 22;
inline constexpr uint32_t IR2IL_IMPORTUSAGE[kIRImportUsages] = {
    0, 1, 2, 3, 4, 5, 6, 2, 2, 6, 6, 0, 17, 18, 7, 8, 9, 12, 20, 6, 6, 6,
};
// IL register type to the OpTables::ImportUsage of the input or output it names.
constexpr int kILRegTypeUsages = 67;
extern const uint32_t ILREGTYPE2IRIMPORTUSAGE[kILRegTypeUsages];

uint32_t IL2IR_TexCoordMode(uint32_t m);
uint32_t IL2IR_TexFilterMode(uint32_t m);

// CVT: IR opcode by the destination type (rows) and the source type (columns),
// both in the order f32, u32, i32, f16, u16, i16.
constexpr int kCvtTypes = 6;
extern const uint32_t il2ir_cvt_op[kCvtTypes][kCvtTypes];

#endif  // VORNIX_BACKEND_IL_IL2IR_TABLE_H
