// The passes of other files that the rewrite phase calls, reached through one
// hook table whose default entries are the passes themselves; tests install a
// table of their own to record the calls or to stand in for a pass.
#pragma once

class Block;
class CFG;
class Compiler;
class IRInst;
template <typename T>
class stack;

struct RewriteHooks {
  void (*reduceLoadStoreChains)(CFG* cfg);
  void (*checkForCoherence)(Block* header, stack<IRInst*>* work, unsigned stamp, CFG* cfg);
  void (*moveInputFetchesOutOfCF)(CFG* cfg);
  void (*forwardSubFetchInsts)(CFG* cfg);
  bool (*whileToFor)(CFG* cfg);
  void (*considerConvertToCmov)(Block* header, CFG* cfg, Compiler* compiler);
  void (*mergeIfStatements)(CFG* cfg);
  IRInst* (*convertToOutputShift)(IRInst* inst, Compiler* compiler);
};

const RewriteHooks& DefaultRewriteHooks();
// Installs a table (null: the default one again).
void SetRewriteHooks(const RewriteHooks* table);
const RewriteHooks& ActiveRewriteHooks();
