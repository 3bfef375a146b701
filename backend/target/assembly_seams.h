// Operations of the partial-write correction and the constant report that the
// encoders call, declared here until their own files land (their bodies are
// in assembly_seams_pending.cpp: no correction, no swizzle change, no report).
#pragma once

class Compiler;
class IRInst;
class MachineAssembler;

// Input i of inst read from a literal constant register: its selectors go
// through the channel map that placed the literal's channels.
void KorrectSwizzle(IRInst* inst, int i);
// Reports a constant load's values (or the driver values named) to the
// client's constant tables.
void ReportConstantsToDriver(IRInst* inst, MachineAssembler* ma, Compiler* compiler);
