// The peepholes' entry points, each forwarding to its entry of the installed
// hook table (peephole_hooks.h); the default entries are the peepholes' bodies.
#include "backend/opt/peephole/peephole_hooks.h"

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

// Routes peephole calls through two replaceable tables of function pointers, so callers keep one
// name while the body behind it can be swapped at run time. An entry point passes its arguments
// unchanged to the table installed at that moment and hands back the answer. The two tables are
// installed separately. Entries are matched to fields by position, and several share a signature,
// so a swapped pair would still compile.
constexpr PeepholeHooks kDefaultHooks = {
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

// Keeps the address of the installed table, not a copy, so that table must outlive the last call
// made through it. It is never null, which is why the forwarders dereference it untested.
const PeepholeHooks* active = &kDefaultHooks;

constexpr ShiftPairingHooks kDefaultShiftPairing = {
    &ShiftFitsProducers,
    &PlaceShiftInProducers,
    &PairMadOperands,
    &WidenPresub,
};

const ShiftPairingHooks* shiftPairing = &kDefaultShiftPairing;

}  // namespace

// Still yields the built-in table while another is installed, so a custom table can start as a
// copy of it and replace a single entry.
const PeepholeHooks& DefaultPeepholeHooks() { return kDefaultHooks; }

void SetPeepholeHooks(const PeepholeHooks* table) { active = table != nullptr ? table : &kDefaultHooks; }

bool Reassociate(IRInst* inst, CFG* cfg) { return active->reassociate(inst, cfg); }
// ReassociateChains merges through this entry point rather than the body, so an installed table
// also receives the merges that reassociation asks for.
bool MergeEquivalent(IRInst* inst, CFG* cfg) { return active->mergeEquivalent(inst, cfg); }
bool OptimizeMov(IRInst* inst, CFG* cfg, bool& changed) { return active->optimizeMov(inst, cfg, changed); }
bool BypassMov(IRInst* user, int operand, IRInst* inst, CFG* cfg, bool& changed) {
  return active->bypassMov(user, operand, inst, cfg, changed);
}
// inst travels by reference, so the entry can leave the caller holding a different instruction.
bool MakeSimilarInstructions(IRInst*& inst, bool relaxed, CFG* cfg) {
  return active->makeSimilarInstructions(inst, relaxed, cfg);
}
bool PushShiftUp(IRInst* inst, CFG* cfg) { return active->pushShiftUp(inst, cfg); }
bool MixEncodedConstant(IRInst* user, int operand, IRInst* inst, CFG* cfg) {
  return active->mixEncodedConstant(user, operand, inst, cfg);
}
bool CorrectMixAsPWInput(IRInst* user, int operand, IRInst* inst, CFG* cfg) {
  return active->correctMixAsPWInput(user, operand, inst, cfg);
}
bool FixCKReadByPhi(IRInst* user, int operand, IRInst* inst, CFG* cfg) {
  return active->fixCKReadByPhi(user, operand, inst, cfg);
}
const ShiftPairingHooks& DefaultShiftPairingHooks() { return kDefaultShiftPairing; }

// Leaves the peephole table as it is; a caller that replaced both must reset both.
void SetShiftPairingHooks(const ShiftPairingHooks* table) {
  shiftPairing = table != nullptr ? table : &kDefaultShiftPairing;
}

bool CanShiftMoveUp(IRInst* x, int shift, RequiredChannels channels, CFG* cfg) {
  return shiftPairing->canShiftMoveUp(x, shift, channels, cfg);
}
void MoveShiftUp(IRInst* x, int shift, RequiredChannels channels, CFG* cfg) {
  shiftPairing->moveShiftUp(x, shift, channels, cfg);
}
bool final_check(IRInst* inst, IRInst* p, CFG* cfg, SwizzleOrMaskInfo& s1, SwizzleOrMaskInfo& s2, bool& straight) {
  return shiftPairing->finalCheck(inst, p, cfg, s1, s2, straight);
}
void fixup(IRInst* x, IRInst* y) { shiftPairing->fixup(x, y); }
