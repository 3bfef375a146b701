// The passes the rewrite phase calls whose owners have not built them yet,
// reached through one table. The default entries change nothing and answer
// false (ConvertToOutputShift answers its instruction); tests install a table
// of their own to record the calls. Whoever builds a pass defines it in place
// of its forwarding body and drops its entry.
#pragma once

class Block;
class CFG;
class Compiler;
class IRInst;
template <typename T>
class stack;

struct RewritePending {
  void (*reduceLoadStoreChains)(CFG* cfg);
  void (*checkForCoherence)(Block* header, stack<IRInst*>* work, unsigned stamp, CFG* cfg);
  void (*moveInputFetchesOutOfCF)(CFG* cfg);
  void (*forwardSubFetchInsts)(CFG* cfg);
  bool (*whileToFor)(CFG* cfg);
  void (*considerConvertToCmov)(Block* header, CFG* cfg, Compiler* compiler);
  void (*mergeIfStatements)(CFG* cfg);
  IRInst* (*convertToOutputShift)(IRInst* inst, Compiler* compiler);
  void (*mergeExportInstruction)(IRInst* inst, CFG* cfg);
  void (*mergeExportInstructionWithoutUseVectors)(IRInst* inst, CFG* cfg);
};

const RewritePending& DefaultRewritePending();
// Installs a table (null: the default one again).
void SetRewritePending(const RewritePending* table);
const RewritePending& ActiveRewritePending();
