// Constant reports at assembly (see constant_reports.cpp).
#pragma once

class Compiler;
class IRInst;
class MachineAssembler;
struct _SC_INTERNAL_CONSTANT;

// Records what the driver must load into the constant register a constant
// load writes (types C, B, I and KI; other types report nothing).
void ReportConstantsToDriver(IRInst* inst, MachineAssembler* ma, Compiler* compiler);

// A new, zeroed entry of the current stage record's absolute-constant list
// (128 entries); the 129th fails the attempt with code 10 rather than
// writing past the list. Null without a record.
_SC_INTERNAL_CONSTANT* AppendAbsConstant(Compiler* compiler);
