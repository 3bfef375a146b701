// Bodies of register-table operations whose behaviour belongs to the
// literal-constant pool, which is not built yet; whoever builds it replaces
// them here. Until then nothing is filed in the literal hashes.
#include "backend/ir/vreg_table.h"

int VRegTable::HashKonstant1(void*) { return 0; }
int VRegTable::HashKonstant2(void*) { return 0; }
int VRegTable::HashKonstant3(void*) { return 0; }
int VRegTable::HashKonstant4(void*) { return 0; }
int VRegTable::CompareKonstant1(void*, void*) { return -1; }
int VRegTable::CompareKonstant2(void*, void*) { return -1; }
int VRegTable::CompareKonstant3(void*, void*) { return -1; }
int VRegTable::CompareKonstant4(void*, void*) { return -1; }
