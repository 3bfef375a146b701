// Forwarding bodies of the peepholes; the default entries of the peepholes not
// built yet change nothing, those built point at their bodies.
#include "backend/opt/peephole/peephole_pending.h"

#include "backend/opt/peephole/move_bypass.h"
#include "backend/opt/peephole/encoded_constant_mix.h"
#include "backend/opt/peephole/mad_checks.h"
#include "backend/opt/peephole/merge_equivalent.h"
#include "backend/opt/peephole/mix_repair.h"
#include "backend/opt/peephole/move_cleanup.h"
#include "backend/opt/peephole/output_shift.h"
#include "backend/opt/peephole/peepholes.h"
#include "backend/opt/peephole/phi_constant_reads.h"
#include "backend/opt/peephole/reassociation.h"
#include "backend/opt/peephole/similar_instructions.h"

namespace {

// Sends peephole calls through a pair of file-local table pointers that start at the default
// tables. Installing a table redirects the calls that follow, and installing null restores the
// defaults. The forwarders add no checks or state of their own, so what a call does to the IR is
// decided by the table entry alone. The initializers are positional and must follow the field
// order of the structs.
constexpr PeepholePending kDefaultPending = {
    &ReassociateChains,
    &MergeEquivalentAddsAndProducts,
    &MoveCleanup,
    &ForwardMove,
    &MergeSimilarWrites,
    &PushShiftIntoOperands,
    &MixPartialWriteOfEncodedConstant,
    &RepairMixAsPartialWrite,
    &CopyConstantReadForPhi,
};

const PeepholePending* pending = &kDefaultPending;

// The first two entries are a query and the action that goes with it; a table that replaces one
// should keep its answer consistent with the other.
constexpr ShiftPairingPending kDefaultShiftPairing = {
    &ShiftFitsProducers,
    &PlaceShiftInProducers,
    &PairMadOperands,
    &WidenPresub,
};

const ShiftPairingPending* shiftPairing = &kDefaultShiftPairing;

}  // namespace

const PeepholePending& DefaultPeepholePending() { return kDefaultPending; }

// Only the table pointer is tested for null, not its entries, so a custom table must fill each
// entry that will be called.
void SetPeepholePending(const PeepholePending* table) { pending = table != nullptr ? table : &kDefaultPending; }

bool Reassociate(IRInst* inst, CFG* cfg) { return pending->reassociate(inst, cfg); }
bool MergeEquivalent(IRInst* inst, CFG* cfg) { return pending->mergeEquivalent(inst, cfg); }
// The return value and changed are separate results; both come straight from the entry, and
// nothing is preset here.
bool OptimizeMov(IRInst* inst, CFG* cfg, bool& changed) { return pending->optimizeMov(inst, cfg, changed); }
bool BypassMov(IRInst* user, int operand, IRInst* inst, CFG* cfg, bool& changed) {
  return pending->bypassMov(user, operand, inst, cfg, changed);
}
bool MakeSimilarInstructions(IRInst*& inst, bool relaxed, CFG* cfg) {
  return pending->makeSimilarInstructions(inst, relaxed, cfg);
}
bool PushShiftUp(IRInst* inst, CFG* cfg) { return pending->pushShiftUp(inst, cfg); }
bool MixEncodedConstant(IRInst* user, int operand, IRInst* inst, CFG* cfg) {
  return pending->mixEncodedConstant(user, operand, inst, cfg);
}
bool CorrectMixAsPWInput(IRInst* user, int operand, IRInst* inst, CFG* cfg) {
  return pending->correctMixAsPWInput(user, operand, inst, cfg);
}
// The default entry ignores operand and answers false when inst has no block or no predecessor
// link.
bool FixCKReadByPhi(IRInst* user, int operand, IRInst* inst, CFG* cfg) {
  return pending->fixCKReadByPhi(user, operand, inst, cfg);
}
const ShiftPairingPending& DefaultShiftPairingPending() { return kDefaultShiftPairing; }

void SetShiftPairingPending(const ShiftPairingPending* table) {
  shiftPairing = table != nullptr ? table : &kDefaultShiftPairing;
}

bool CanShiftMoveUp(IRInst* x, int shift, RequiredChannels channels, CFG* cfg) {
  return shiftPairing->canShiftMoveUp(x, shift, channels, cfg);
}
// Does not ask CanShiftMoveUp first and has no way to report a refusal, so the caller has to ask
// before calling.
void MoveShiftUp(IRInst* x, int shift, RequiredChannels channels, CFG* cfg) {
  shiftPairing->moveShiftUp(x, shift, channels, cfg);
}
// s1, s2 and straight are passed on by reference, so what they hold afterwards is up to the entry.
bool final_check(IRInst* inst, IRInst* p, CFG* cfg, SwizzleOrMaskInfo& s1, SwizzleOrMaskInfo& s2, bool& straight) {
  return shiftPairing->finalCheck(inst, p, cfg, s1, s2, straight);
}
void fixup(IRInst* x, IRInst* y) { shiftPairing->fixup(x, y); }
