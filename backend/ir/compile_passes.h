// The passes that the compile sequence runs on a CFG and that belong to other
// subsystems of the back end.
//
// Compiler::Compile calls them through this table; each default entry calls
// its whole pass. Tests may install their own table to record the calls, fail with a code or record
// allocator pressure; target operations of the sequence are reached through the
// target object instead.
#pragma once

#include <cstdint>

class CFG;
class Compiler;
class ILInstIterator;

struct CompilePasses {
  void (*initialInput)(CFG* cfg, ILInstIterator* it);
  void (*buildSSA)(CFG* cfg);
  void (*splitInstructions)(CFG* cfg);
  void (*reduceDependencies)(CFG* cfg);
  void (*reMapChannels)(CFG* cfg);
  void (*findParallels)(CFG* cfg);
  void (*deleteCodeForVs)(CFG* cfg);
  void (*eliminateDeadCode)(CFG* cfg, bool flag);
  void (*assignPhysNamedKonstRegisters)(CFG* cfg, Compiler* compiler);
  void (*markInstsAffectingInvariants)(CFG* cfg);
  void (*markResourcesAffectAlphaOutput)(CFG* cfg);
  void (*rewrite)(CFG* cfg);
  bool (*reduceEmits)(CFG* cfg);
  void (*invalidateBlockOrders)(CFG* cfg);
  void (*canonicalizeGraph)(CFG* cfg);  // from the entry block to the exit block
  void (*removeEmptyGraphs)(CFG* cfg);
  void (*packInstructions)(CFG* cfg);
  void (*markImportsAndExports)(CFG* cfg);
  void (*scheduleInstructions)(CFG* cfg);
  void (*putFinalSyncBarrier)(CFG* cfg);
  void (*replacePhiNodesWithCopies)(CFG* cfg);
  void (*assignPhysInternalKonstRegisters)(CFG* cfg, Compiler* compiler);
  // Assembles the CFG into machine words and writes their size for program index.
  void (*assemble)(CFG* cfg, uint32_t& size, int index);
};

// The table of the passes as built so far.
const CompilePasses& DefaultCompilePasses();
// The table Compiler::Compile uses (the default one unless a test installed its own).
const CompilePasses& ActiveCompilePasses();
// Installs a table (null: the default one again).
void SetCompilePasses(const CompilePasses* passes);

// Option flag 22, pixel shaders only: the users of a product of an
// interpolated input and a loaded constant, and of a clamping or shifting move
// of an interpolated input, read the interpolated input instead (with use
// counting). The instructions themselves are left to dead-code elimination.
void DeleteCodeForVs(CFG* cfg);

// The retry decision after an assembly that fitted (ladder 0): when a retry is
// granted, the attempt is abandoned with result 22 although it succeeded.
void RetryAfterSuccessfulAssembly(Compiler* compiler);
