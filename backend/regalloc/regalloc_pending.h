// Operations of other subsystems that register allocation calls, declared
// with their final signatures until their owners build them (bodies in
// regalloc_pending.cpp).
#pragma once

#include <cstdint>

class Compiler;
class IRInst;

// Scratch memory on targets with the scratch capability: scratch stores move
// ahead of loads.
void RearrangeLoadsAndStores(Compiler* compiler);
