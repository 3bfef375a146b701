// Bodies of opcode operations whose behaviour belongs to parts of the back end
// that are not built yet; whoever builds one replaces its body here.
#include "backend/opcodes/opcode_info.h"

// The per-kind dispatch to the machine assembler.
void OpcodeInfo::Assemble(IRInst*, MachineAssembler*, char*, Compiler*) {}
