// Constant reports at assembly (see constant_reports.cpp).
#pragma once

class Compiler;
class IRInst;
class MachineAssembler;

// Records what the driver must load into the constant register a constant
// load writes (types C, B, I and KI; other types report nothing).
void ReportConstantsToDriver(IRInst* inst, MachineAssembler* ma, Compiler* compiler);

