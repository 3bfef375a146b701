// Bodies of Compiler operations whose behaviour belongs to parts of the back
// end that are not built yet; whoever builds one replaces its body here.
#include "backend/ir/compiler.h"
#include "backend/ir/debug_dump.h"

// The target's machine-code disassembler lists the record's code
// (Disassemble(code, CodeLenInByte, 0, context, callbacks, false)).
void DumpHwShaderCode(void*, const _SC_HWSHADER*, const void*, const PrintCallback*) {}

// The target's record dumps.
int DumpVSDataZentho(void*, const _SC_HWSHADER*, const PrintCallback*) { return 0; }
int DumpPSDataZentho(void*, const _SC_HWSHADER*, const PrintCallback*) { return 0; }
