// The passes of other subsystems that the initial input calls (IL
// translation, loop simplification and unrolling), reached through one hook
// table. The default table runs each pass; tests install a table of their own
// to record the calls or to build a graph in place of the IL translation.
#pragma once

class CFG;
class ILInstIterator;

struct CfgPassHooks {
  // Null (the default): the IL translation itself runs.
  void (*il2ir)(CFG* cfg, ILInstIterator& it);
  bool (*simplifyLoops)(CFG* cfg);
  bool (*unrollLoops)(CFG* cfg);
};

const CfgPassHooks& DefaultCfgPassHooks();
// Installs a table (null: the default one again).
void SetCfgPassHooks(const CfgPassHooks* hooks);
