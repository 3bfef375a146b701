// Bodies of the partial-write and constant-report operations the encoders
// call, until their own files land: no correction is made, swizzles stay as
// they are and nothing is reported. Whoever builds them deletes this file.
#include "backend/target/assembler.h"
#include "backend/target/assembly_seams.h"

void KorrectSwizzle(IRInst*, int) {}
void ReportConstantsToDriver(IRInst*, MachineAssembler*, Compiler*) {}
IRInst* Assembler::ProcessPartialWrites(DList&, IRInst*, bool& changed) {
  changed = false;
  return nullptr;
}
