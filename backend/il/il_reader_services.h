// What the IL reader uses of the compiler: the error exit, option flags, the
// inline-calls retry setting, the scratch arena, the current CFG, the stage's
// target and the current target's translation table.
#ifndef VORNIX_BACKEND_IL_IL_READER_SERVICES_H
#define VORNIX_BACKEND_IL_IL_READER_SERVICES_H

#include <stdint.h>

#include "backend/il/il2ir_table.h"

class Arena;
class CFG;
class Compiler;

// Stores the result code and jumps back to the compile entry.
[[noreturn]] void ILErrorExit(Compiler* compiler, int code);
// The same, with a detail for the client's log (the limit a valid program met).
[[noreturn]] void ILErrorExitWithDetail(Compiler* compiler, int code, const char* detail);
// Refuses calls nested deeper than the reader follows (21, the limit named).
[[noreturn]] void ILFailCallDepth(Compiler* compiler);
bool ILOptFlagIsOn(Compiler* compiler, int flag);
bool ILInlineCalls(Compiler* compiler);
Arena* ILScratchArena(Compiler* compiler);
CFG* ILCurrentCFG(Compiler* compiler);
// The translation table of the current target.
const IL2IR_INST* ILCurrentTable(Compiler* compiler);
// Makes the stage's target current: vertex, hull and domain streams take the
// chip's vertex target, pixel streams its pixel target.
void ILSelectStageTarget(Compiler* compiler, uint32_t shaderType);

// The IL name of an opcode ("MUL", "I_ADD", ...), null beyond the table.
const char* ILOperationName(uint32_t op);
// Notes the opcode of the statement being read (all ones: reading is over).
void ILNoteOpcodeRead(Compiler* compiler, uint32_t op);
// After a compile that ended with result 18 (unsupported IL opcode): the name
// of the IL operation refused, as the IL's opcode table spells it ("SAMPLE",
// "I_ADD", ...); null after any other result, or when the refused opcode is
// beyond the table (the caller may then print ILRefusedOpcode's number).
const char* ILRefusedOperationName(const Compiler* compiler);
// The refused opcode's number after result 18, all ones otherwise.
uint32_t ILRefusedOpcode(const Compiler* compiler);

#endif  // VORNIX_BACKEND_IL_IL_READER_SERVICES_H
