// The peepholes of peepholes.h, reached through one table until each is
// built. The default entries change nothing and answer false; tests install a
// table of their own to record the calls. Whoever builds a peephole defines
// the function in place of its forwarding body and drops its entry.
#pragma once

#include "backend/ir/swizzle.h"

class CFG;
class IRInst;

struct PeepholePending {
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

const PeepholePending& DefaultPeepholePending();
// Installs a table (null: the default one again).
void SetPeepholePending(const PeepholePending* table);

// The shift and dot-pairing helpers the multiply-add rewrites use, in a table
// of their own in the same way: by default no shift moves and no products
// pair up.
struct ShiftPairingPending {
  bool (*canShiftMoveUp)(IRInst* x, int shift, RequiredChannels channels, CFG* cfg);
  void (*moveShiftUp)(IRInst* x, int shift, RequiredChannels channels, CFG* cfg);
  bool (*finalCheck)(IRInst* inst, IRInst* p, CFG* cfg, SwizzleOrMaskInfo& s1, SwizzleOrMaskInfo& s2,
                     bool& straight);
  void (*fixup)(IRInst* x, IRInst* y);
};

const ShiftPairingPending& DefaultShiftPairingPending();
void SetShiftPairingPending(const ShiftPairingPending* table);
