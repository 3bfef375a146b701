// The peepholes of peepholes.h, reached through one hook table whose default
// entries are the peepholes themselves; tests install a table of their own to
// record the calls or to stand in for a peephole.
#pragma once

#include "backend/ir/swizzle.h"

class CFG;
class IRInst;

struct PeepholeHooks {
  bool (*reassociate)(IRInst* inst, CFG* cfg);
  bool (*mergeEquivalent)(IRInst* inst, CFG* cfg);
  bool (*optimizeMov)(IRInst* inst, CFG* cfg, bool& changed);
  bool (*bypassMov)(IRInst* user, int operand, IRInst* inst, CFG* cfg, bool& changed);
  bool (*makeSimilarInstructions)(IRInst*& inst, bool relaxed, CFG* cfg);
  bool (*pushShiftUp)(IRInst* inst, CFG* cfg);
  bool (*mixEncodedConstant)(IRInst* user, int operand, IRInst* inst, CFG* cfg);
  bool (*correctMixAsPWInput)(IRInst* user, int operand, IRInst* inst, CFG* cfg);
  bool (*fixCKReadByPhi)(IRInst* user, int operand, IRInst* inst, CFG* cfg);
};

const PeepholeHooks& DefaultPeepholeHooks();
// Installs a table (null: the default one again).
void SetPeepholeHooks(const PeepholeHooks* table);

// The shift and dot-pairing helpers the multiply-add rewrites use, in a table
// of their own in the same way.
struct ShiftPairingHooks {
  bool (*canShiftMoveUp)(IRInst* x, int shift, RequiredChannels channels, CFG* cfg);
  void (*moveShiftUp)(IRInst* x, int shift, RequiredChannels channels, CFG* cfg);
  bool (*finalCheck)(IRInst* inst, IRInst* p, CFG* cfg, SwizzleOrMaskInfo& s1, SwizzleOrMaskInfo& s2,
                     bool& straight);
  void (*fixup)(IRInst* x, IRInst* y);
};

const ShiftPairingHooks& DefaultShiftPairingHooks();
void SetShiftPairingHooks(const ShiftPairingHooks* table);
