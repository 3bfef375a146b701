// What the allocator knows about keeping a value out of a register: spill
// marks carried from one spill pass to the next, rematerialisation marks on
// definitions that can simply be computed again, and the order of scratch
// loads and stores that spilling expects. Everything but the spill marks acts
// only on targets with the scratch capability.
#pragma once

class Compiler;
class IRInst;

// An ALU instruction whose inputs are constants or fixed values (an indexed
// input only through a constant-buffer projection); with deep, an input may
// also be an ALU instruction of that kind one level down.
bool AluCanBeRematerialized(IRInst* inst, bool deep);

// Scratch stores move ahead of the loads they follow, and a store whose
// index is a constant moves right behind the group that computes its value.
void RearrangeLoadsAndStores(Compiler* compiler);

// Every channel input j reads is supplied along its chain of definitions:
// through the partial writes and moves of its schedule group, or else
// through stores and partial writes down to an undefined value.
bool ParmSuppliesAllDependencies(IRInst* inst, int j);
