// Operations of control-flow optimisation that the target calls, reached
// through one table until they are built: CFG::IfInvertCondition and
// FindEnclosingLoopHeader. The default entries do nothing and answer null;
// tests install a table of their own to record the calls. Whoever builds an
// operation makes it the real one and drops its entry.
#pragma once

class Block;
class CFG;
class IfHeader;
class LoopHeader;

// The innermost loop header that encloses b, or null.
LoopHeader* FindEnclosingLoopHeader(Block* b);

struct CfgOptPending {
  Block* (*ifInvertCondition)(CFG* cfg, IfHeader* header);
  LoopHeader* (*findEnclosingLoopHeader)(Block* b);
};

const CfgOptPending& DefaultCfgOptPending();
// Installs a table (null: the default one again).
void SetCfgOptPending(const CfgOptPending* table);
