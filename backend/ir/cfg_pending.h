// The passes of other subsystems that the initial input calls (IL
// translation, loop simplification and unrolling),
// reached through one table until each pass exists. Each CFG operation of the
// table calls its entry; the default entries do nothing and answer false.
// Tests install a table of their own to record the calls. Whoever builds a
// pass makes its CFG operation the pass and drops its entry.
#pragma once

class CFG;
class ILInstIterator;

struct CfgPendingPasses {
  // Null (the default): the IL translation itself runs.
  void (*il2ir)(CFG* cfg, ILInstIterator& it);
  bool (*simplifyLoops)(CFG* cfg);
  bool (*unrollLoops)(CFG* cfg);
};

const CfgPendingPasses& DefaultCfgPendingPasses();
// Installs a table (null: the default one again).
void SetCfgPendingPasses(const CfgPendingPasses* passes);
