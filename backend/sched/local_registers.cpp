// The block-local register pool: results get a pool register when their
// cycle closes (best fit by channels), and when a value's last reader issues
// an overflow number becomes a fresh virtual register or, on targets with
// clause temporaries, the range moves into the register that was free for
// its whole length (best fit by release time). Also the register-need
// estimate of the priorities, the renaming move, and the physical registers
// read in each block for the block live sets.
#include <algorithm>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/required_channels.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/regalloc/live_sets.h"
#include "backend/sched/resource_model.h"
#include "backend/sched/scheduler.h"
#include "backend/sched/sched_services.h"
#include "backend/sched/thread_model.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;
using namespace schedsvc;

// Tracks, for each register channel, which node wrote it last and when it was released, and picks
// registers from that. AssignDestinations numbers the results of a closing group, with
// FirstAvailable choosing by the owners' remaining uses. ReleaseSources counts those uses down as
// a reader issues; when a value has none left, Reallocate or RemapOverflowed may give its whole
// range another number, with FindRegByReleaseTime choosing by release cycle. The channelUses
// counts link the two halves, so a change to one must keep them exact for the other.
constexpr int32_t kNever = 0x7fffffff;

int Popcount(uint32_t m) { return __builtin_popcount(m); }

bool Assignable(const IRInst* inst) { return IsAllocatableValue(inst); }

// A channel without an owner counts as having no uses left, which is what makes an untouched
// register look free.
bool UsesLeft(const SchedNode* n, int c) { return n != nullptr && n->channelUses[c] >= 1; }

// Issued in the cycle being formed: the node writes its channels in this
// instruction word, whether or not anything reads them.
bool IssuedThisCycle(const Scheduler* s, const SchedNode* n) { return n != nullptr && n->issueCycle == s->cycle; }

// A negative number, a missing pool and a number past the end of the bit set all answer false, so
// callers need no range check of their own.
bool InPool(const Scheduler* s, int r) {
  return r >= 0 && s->localRegs != nullptr && static_cast<uint64_t>(r) < s->localRegs->bitCount &&
         s->localRegs->Test(static_cast<uint64_t>(r));
}

// Owner records exist only for registers the tables hold: numbers outside
// them (physical destinations beyond the pool, clause and previous-value
// registers) are skipped, which loses nothing since the pool never hands
// them out.
void SetOwner(Scheduler* s, int r, int c, SchedNode* node) {
  if (r >= 0 && r < s->ownerCapacity) s->regOwner[c][r] = node;
}
SchedNode* Owner(const Scheduler* s, int r, int c) {
  return r >= 0 && r < s->ownerCapacity ? s->regOwner[c][r] : nullptr;
}
// Without release tables, or for a register outside the budget, this does nothing. Clause
// temporaries have a separate table that is not written here.
void SetRelease(Scheduler* s, int r, int c, int32_t t) {
  if (s->releaseTime[c] != nullptr && r >= 0 && r < s->regBudget) s->releaseTime[c][r] = t;
}

void GrowOwners(Scheduler* s, int r) {
  Arena* ir = s->compiler->MakeAp(Compiler::kIRArena);
  // The start value is at least 1 because doubling 0 would never end. With capacity 8, register 8
  // gives 16 and register 20 gives 32.
  int cap = std::max(s->ownerCapacity, 1);
  while (cap <= r) cap *= 2;
  for (int c = 0; c < 4; ++c) {
    auto* grown = static_cast<SchedNode**>(ir->Calloc(static_cast<size_t>(cap), sizeof(SchedNode*)));
    for (int k = 0; k < s->ownerCapacity; ++k) grown[k] = s->regOwner[c][k];
    ir->Free(s->regOwner[c]);
    s->regOwner[c] = grown;
  }
  // Set last: the copies for all four channels are bounded by the old capacity, and a larger value
  // would read past the old arrays.
  s->ownerCapacity = cap;
}

// Every node of the group: the five slots, then the slotless ones.
template <class F>
void ForEachNode(ParallelGroup* g, F&& f) {
  for (SchedNode* n : g->slots)
    if (n != nullptr) f(n);
  // The link to the next node is read after f returns, so f must not take the node off this list.
  for (DListNode* p = g->others.First(); p != nullptr; p = p->Next()) f(static_cast<SchedNode*>(p));
}

// Applies a new destination to the node's instruction, or with a group to
// the last member and every member reached from it through partial-write
// inputs.
template <class F>
void ApplyToRange(SchedNode* node, F&& f) {
  SchedRegGroup* g = node->pwGroup;
  if (g == nullptr) {
    f(node->inst);
    return;
  }
  // Starting at the last member matters because partial-write inputs lead only backwards: a start
  // at an earlier member would leave the later ones with the old number.
  IRInst* i = g->last != nullptr ? g->last->inst : node->inst;
  for (int guard = 0; i != nullptr && guard < 1024; ++guard) {
    f(i);
    if ((i->flags & kInstPartialWrite) == 0) break;
    i = PartialWriteInput(i);
  }
}

// The value's range has not ended while a channel still has a reader left.
bool StillLive(const Scheduler* s, const SchedNode* node) {
  // A group shares one register, but each channel's remaining uses are kept on the node that wrote
  // it last. The owner table leads to that node, and an owner from another group says nothing
  // about this range.
  if (SchedRegGroup* g = node->pwGroup) {
    for (int c = 0; c < 4; ++c) {
      if (g->channels[c] == 0) continue;
      const SchedNode* o = Owner(s, g->reg, c);
      if (o != nullptr && o->pwGroup == g && UsesLeft(o, c)) return true;
    }
    return false;
  }
  const uint32_t w = WrittenChannels(node->inst);
  for (int c = 0; c < 4; ++c)
    if ((w >> c & 1u) != 0 && UsesLeft(node, c)) return true;
  return false;
}

// The counter is raised before use, so the range gets a new number, the same one for all its
// members. Clearing the final flag marks the number as virtual again.
void ToVirtual(Scheduler* s, SchedNode* node) {
  const int32_t v = ++s->compiler->virtualRegCounter;
  ApplyToRange(node, [&](IRInst* i) {
    i->operands[0].regNum = v;
    i->flags &= ~kInstFinalRegister;
  });
  if (node->pwGroup != nullptr) node->pwGroup->reg = v;
}

void ToRegister(Scheduler* s, SchedNode* node, int r) {
  (void)s;
  ApplyToRange(node, [&](IRInst* i) {
    i->operands[0].regNum = r;
    i->flags |= kInstFinalRegister;
  });
  if (node->pwGroup != nullptr) node->pwGroup->reg = r;
}

void RemapOverflowed(Scheduler* s, SchedNode* node) {
  // The last member is recorded only in ReleaseSources, so a group without one has no chain yet to
  // renumber.
  if (node->pwGroup != nullptr && node->pwGroup->last == nullptr) return;
  if (StillLive(s, node)) return;
  ToVirtual(s, node);
}

// Runs when a channel loses its last reader, but acts only once the whole range is dead. A range
// live into the block just gets its release time stamped. Others try a previous-value register,
// then a clause temporary, then a pool register, and end as a virtual register if nothing fits.
void Reallocate(Scheduler* s, SchedNode* node) {
  SchedRegGroup* g = node->pwGroup;
  if (g != nullptr && g->reg < 0) return;
  if (StillLive(s, node)) return;
  const int reg = g != nullptr ? g->reg : node->inst->operands[0].regNum;
  const int start = g != nullptr ? g->firstIssue : node->issueCycle;
  const uint32_t bits = g != nullptr ? ChannelBits(g->channels) : WrittenChannels(node->inst);
  RequiredChannels want((bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0);
  if (reg >= 0 && reg < s->regBudget) {
    // A register inside the budget but not in the pool is not this allocator's to move.
    if (!InPool(s, reg)) return;
    if (start == 0) {
      for (int c = 0; c < 4; ++c)
        if ((bits >> c & 1u) != 0) SetRelease(s, reg, c, s->cycle);
      return;
    }
  }
  // A value live into the block (start 0) was written by another block:
  // moving it would change that block's register under its other readers.
  if (start == 0) return;
  HwLimits* target = s->compiler->target;
  const int latestYield = s->threadModel != nullptr ? s->threadModel->LatestYieldCycle() : 0;
  // A range that began before the latest yield spans it and may not go into a previous-value
  // register or clause temporary. With no thread model the yield cycle is 0.
  if (start >= latestYield) {
    if (start >= s->prevCycle && target->GetPrevValueLimit(s->compiler) == 2) {
      const int total = target->TotalTempLimit(s->compiler);
      // The top two numbers of the total serve as previous-value registers: with a total of 128
      // the result is 127 or 126.
      const int r = (node->inst->flags & 0x800u) != 0 ? total - 1 : total - 2;
      ToRegister(s, node, r);
      return;
    }
    const int r = s->FindRegByReleaseTime(want, start, true);
    if (r >= 0) {
      // The search returns an index into the clause temporaries, which are numbered after the
      // budget: index 3 with a budget of 120 is register 123.
      ToRegister(s, node, s->regBudget + r);
      return;
    }
  }
  const int r = s->FindRegByReleaseTime(want, start, false);
  if (r >= 0) {
    ToRegister(s, node, r);
  } else {
    ToVirtual(s, node);
  }
}

}  // namespace

// Picks the register released most recently before startCycle, so that ones idle for longer stay
// open for ranges that began earlier. With a start of 10 and releases at 4, 9 and 12 the gaps are
// 6, 1 and -2, and the second is taken. The choice is stamped as released in the current cycle,
// since the range being moved ends now. Returns -1 when nothing fits.
int Scheduler::FindRegByReleaseTime(RequiredChannels channels, int startCycle, bool clauseTemp) {
  int32_t** table = clauseTemp ? altReleaseTime : releaseTime;
  int32_t& high = clauseTemp ? altReleaseHighWater : releaseHighWater;
  const int entries = clauseTemp ? compiler->target->GetClauseTempLimit(compiler) : regBudget;
  if (entries <= 0 || table[0] == nullptr) return -1;
  const uint32_t want = ChannelBits(channels);
  int chosen = -1;
  int64_t bestGap = 0;
  for (int r = 0; r < entries; ++r) {
    if (!clauseTemp && !InPool(this, r)) continue;
    // Registers above the high-water mark have not been handed out by this search. The first of
    // them is taken only if no used one fits, which keeps the register count low.
    if (r > high) {
      if (chosen < 0) chosen = r;
      break;
    }
    if (want == 0) continue;
    int64_t gap = INT64_MAX;
    // The wanted channel released last decides the gap. The subtraction is done in 64 bits so that
    // a kNever stamp cannot overflow it.
    for (int c = 0; c < 4; ++c)
      if ((want >> c & 1u) != 0) gap = std::min<int64_t>(gap, int64_t{startCycle} - table[c][r]);
    // A negative gap means some wanted channel was still occupied when the range began. A gap of 0
    // is accepted.
    if (gap < 0) continue;
    if (chosen < 0 || gap < bestGap) {
      chosen = r;
      bestGap = gap;
    }
  }
  if (chosen < 0) return -1;
  high = std::max(high, chosen);
  for (int c = 0; c < 4; ++c)
    if ((want >> c & 1u) != 0) table[c][chosen] = cycle;
  return chosen;
}

SchedNode* Scheduler::CreateRenamingMove(IRInst* src, SwizzleOrMaskInfo mask, int readyCycle, SchedPriority* prio) {
  IRInst* move = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(O::IrMovFloat, compiler);
  move->operands[0].regType = O::kRegR;
  move->operands[0].regNum = static_cast<int32_t>(move->id);
  move->operands[0].swizzle = mask;
  move->SetOperand(1, src, compiler);
  move->numInputs = 1;
  move->flags |= kInstAlive;
  const uint32_t w = MaskChannels(mask);
  move->writtenChannels = RequiredChannels((w & 1) != 0, (w & 2) != 0, (w & 4) != 0, (w & 8) != 0);
  // The copy is global exactly when its source is an allocatable global value; for other sources
  // the flag is cleared.
  if (Assignable(src)) {
    move->flags = (move->flags & ~kInstGlobalValue) | (src->flags & kInstGlobalValue);
  } else {
    move->flags &= ~kInstGlobalValue;
  }
  OptSwizzlesOfParallelOpToAny(move);
  return AddNodeOnFly(move, prio, readyCycle);
}

namespace schedsvc {

// Returns the channels the node would write minus those whose last use it would consume: writing 3
// and ending 2 gives 1, and the result can be negative. The real counts are lowered for the trial,
// so a channel read through two edges is seen to end only at the second.
int EstimateGPRNeed(Scheduler*, SchedNode* node) {
  int need = Assignable(node->inst) ? Popcount(WrittenChannels(node->inst)) : 0;
  for (uint32_t k = 0; k < node->predEdges->Count(); ++k) {
    const SchedEdge* e = (*node->predEdges)[k];
    if (e->kind != kDepFlow) continue;
    for (int c = 0; c < 4; ++c) {
      if (e->channels[c] == 0) continue;
      if (--e->from->channelUses[c] == 0 && Assignable(e->from->inst)) --need;
    }
  }
  // Puts back what the first pass took. Its tests must stay the same as there, or the counts drift
  // and registers are freed too early or never.
  for (uint32_t k = 0; k < node->predEdges->Count(); ++k) {
    const SchedEdge* e = (*node->predEdges)[k];
    if (e->kind != kDepFlow) continue;
    for (int c = 0; c < 4; ++c)
      if (e->channels[c] != 0) ++e->from->channelUses[c];
  }
  return need;
}

// Chooses a register for the requested channels, leaving the fewest free channels unused.
// Alternate temporaries take the numbers from the temp limit up to the budget, others those below
// the limit, each range with its own high-water mark. Returns -1 when nothing fits, and the caller
// then takes an overflow number.
int FirstAvailable(Scheduler* s, uint32_t regType, RequiredChannels channels) {
  const int limit = s->compiler->target->GetTempLimit(s->compiler);
  const bool alt = regType == O::kRegRt;
  int first = 0;
  int end = limit;
  int32_t& high = alt ? s->clauseTempHighWater : s->tempHighWater;
  if (alt) {
    if (limit >= s->regBudget) return -1;
    first = limit;
    end = s->regBudget;
  } else if (limit <= 0) {
    return -1;
  }
  const int highMark = high + first;
  const uint32_t want = ChannelBits(channels);
  const IRInst* special = s->cfg != nullptr ? s->cfg->specialDestination : nullptr;
  int chosen = -1;
  // One more than the largest possible spare count, so the first register that fits is accepted.
  int bestSpare = 5;
  for (int r = first; r < end; ++r) {
    if (!InPool(s, r)) continue;
    if (r > highMark) {
      // A register above the mark is opened only when none at or below it fits.
      if (chosen < 0) chosen = r;
      break;
    }
    const SchedNode* owners[4];
    uint32_t inUse = 0;
    uint32_t writtenNow = 0;
    for (int c = 0; c < 4; ++c) {
      owners[c] = Owner(s, r, c);
      if (UsesLeft(owners[c], c)) inUse |= 1u << c;
      if (IssuedThisCycle(s, owners[c])) writtenNow |= 1u << c;
    }
    // A requested channel whose owner still has uses is never free: the
    // candidate cannot fit, whatever the groups keep busy. Nor is one that
    // another value of this cycle writes, read or not: one instruction word
    // writes each register channel once.
    if (((inUse | writtenNow) & want) != 0) continue;
    uint32_t busy = 0;
    for (int c = 0; c < 4; ++c) {
      const SchedNode* o = owners[c];
      // One live channel of a group reserves all the group's channels: if a group covers x and y
      // and only x has been written, y must stay free for the member still to come.
      if ((inUse >> c & 1u) != 0 && o->pwGroup != nullptr) busy |= ChannelBits(o->pwGroup->channels);
    }
    uint32_t freeCh = 0;
    for (int c = 0; c < 4; ++c) {
      const SchedNode* o = owners[c];
      bool isFree = ((busy | inUse) >> c & 1u) == 0;
      // The special destination keeps its register through the cycle of
      // its last reader.
      if (isFree && o != nullptr && special != nullptr && o->inst == special && special->numOutputs > 0 &&
          special->operands[0].regNum == r && (WrittenChannels(special) >> c & 1u) != 0 &&
          o->GetReleaseTime(c) == s->cycle)
        isFree = false;
      if (isFree) freeCh |= 1u << c;
    }
    if ((freeCh & want) != want) continue;
    // For a request of x and y, a register with x, y and z free has one spare channel and loses to
    // one with just x and y free.
    const int spare = Popcount(freeCh & ~want);
    if (spare < bestSpare) {
      bestSpare = spare;
      chosen = r;
      // No later candidate fits better than one with no spare channel.
      if (spare == 0) break;
    }
  }
  if (chosen < 0) return -1;
  // The mark is stored relative to the start of the range, matching how highMark was formed.
  high = std::max(high, chosen - first);
  return chosen;
}

void AssignDestinations(Scheduler* s, ParallelGroup* g) {
  // A lone ALU instruction gets no alternate temporary.
  SchedNode* a = g->slots[0];
  SchedNode* b = g->slots[1];
  // True when exactly one of the first two slots is filled.
  if ((a == nullptr) != (b == nullptr)) {
    SchedNode* lone = a != nullptr ? a : b;
    IRInst* i = lone->inst;
    if (lone->pwGroup == nullptr && lone->portMove == 0 && i->numOutputs > 0 && i->operands[0].regType == O::kRegRt)
      i->operands[0].regType = O::kRegR;
  }
  // Registers already fixed are recorded before any are chosen, so the second pass cannot give
  // their channels to another result of the same cycle.
  ForEachNode(g, [&](SchedNode* n) {
    IRInst* i = n->inst;
    if (!Assignable(i) || (i->flags & kInstFinalRegister) == 0) return;
    const int r = i->operands[0].regNum;
    if (r < 0 || r >= s->nextReg) return;
    const uint32_t w = MaskChannels(i->operands[0].swizzle);
    for (int c = 0; c < 4; ++c)
      if ((w >> c & 1u) != 0) SetOwner(s, r, c, n);
  });
  const bool local = s->compiler->OptFlagIsOn(46);
  ForEachNode(g, [&](SchedNode* n) {
    IRInst* i = n->inst;
    if (!Assignable(i)) return;
    SchedRegGroup* grp = n->pwGroup;
    if (local && (i->flags & (kInstGlobalValue | kInstFinalRegister)) == 0) {
      int r;
      if (grp != nullptr && grp->reg >= 0) {
        // Later members of a group must write the register the first one got, so no search is
        // made.
        r = grp->reg;
      } else {
        // Without a result mask the instruction is taken to write the whole register, so all four
        // channels must be free. With one, a group asks for all its channels at once, not just
        // those of this member.
        RequiredChannels want(1, 1, 1, 1);
        if (s->compiler->target->SupportResultMask(i)) {
          const uint32_t w = WrittenChannels(i);
          want = grp != nullptr ? grp->channels : RequiredChannels((w & 1) != 0, (w & 2) != 0, (w & 4) != 0, (w & 8) != 0);
        }
        r = s->FirstAvailableRegister(i->operands[0].regType, want);
        if (r < 0) {
          // Overflow numbers can pass the budget; they are replaced once the value's last reader
          // has issued.
          r = s->nextReg++;
          if (r >= s->ownerCapacity) GrowOwners(s, r);
          for (int c = 0; c < 4; ++c) s->regOwner[c][r] = nullptr;
        }
      }
      const uint32_t w = WrittenChannels(i);
      for (int c = 0; c < 4; ++c)
        if ((w >> c & 1u) != 0) SetOwner(s, r, c, n);
      if (grp != nullptr) grp->reg = r;
      i->operands[0].regNum = r;
      i->flags |= kInstFinalRegister;
      return;
    }
    if ((i->flags & kInstFinalRegister) == 0) {
      i->operands[0].regNum = ++s->compiler->virtualRegCounter;
    } else if (grp != nullptr) {
      // A member with a fixed register sets it for the group, so members numbered later follow it.
      grp->reg = i->operands[0].regNum;
    }
  });
}

// Works in three steps: counts down the uses of each source, points the inputs at the right
// partial write, then enters the node into its group. The last step comes at the end because
// linking and mask merging still need the previous member.
void ReleaseSources(Scheduler* s, SchedNode* node) {
  IRInst* inst = node->inst;
  const bool local = s->compiler->OptFlagIsOn(46);
  const bool chained = local && s->compiler->OptFlagIsOn(47);
  for (uint32_t k = 0; k < node->predEdges->Count(); ++k) {
    const SchedEdge* e = (*node->predEdges)[k];
    if (e->kind != kDepFlow) continue;
    SchedNode* src = e->from;
    IRInst* si = src->inst;
    if (inst->opInfo->opKind == kOpKindMix && IsPresub(si)) {
      if (OnAList(src)) src->Remove();
    } else if ((inst->flags & kInstAlive) != 0 && IsCachedConstProjection(si)) {
      IRInst* in = si->GetParm(1);
      const bool ckInit = in != nullptr && in->opInfo->opcode == static_cast<uint32_t>(O::IrMemInit) &&
                          in->numOutputs > 0 && in->operands[0].regType == O::kRegCK;
      if (!ckInit) s->ScheduleConstCacheLoad(src);
    }
    for (int c = 0; c < 4; ++c) {
      if (e->channels[c] == 0) continue;
      // The count drops before the option is tested, so it stays exact even when local allocation
      // is off.
      if (--src->channelUses[c] != 0 || !local) continue;
      if (!Assignable(si)) continue;
      // A global value without a final register holds no pool register, so there is nothing to
      // release.
      if ((si->flags & kInstGlobalValue) != 0 && (si->flags & kInstFinalRegister) == 0) continue;
      if (s->releaseTime[0] != nullptr) {
        // May be reached once for each channel that runs out; Reallocate returns early until the
        // last one has.
        Reallocate(s, src);
      } else if (si->operands[0].regNum >= s->regBudget) {
        RemapOverflowed(s, src);
      }
    }
  }

  if (chained) {
    const int n = std::min(SchedInputCount(inst), static_cast<int>(inst->numInputs));
    for (int k = 1; k <= n; ++k) {
      IRInst* d = inst->GetParm(k);
      if (d == nullptr) continue;
      // Only members issued in an earlier cycle: one issued in this cycle
      // writes after this read, and reads stay ordered after their
      // definitions' groups.
      IRInst* latest = d;
      // The result operand's parm links each member to the next one issued. With members issued in
      // cycles 3 and 5, a reader in cycle 5 stays on the first and a reader in cycle 6 moves on to
      // the second.
      for (int guard = 0; latest->operands[0].parm != nullptr && guard < 1024; ++guard) {
        const SchedNode* next = s->NodeOf(latest->operands[0].parm);
        if (next == nullptr || next->issueCycle < 0 || next->issueCycle >= s->cycle) break;
        latest = latest->operands[0].parm;
      }
      if (latest != d) inst->SetParm(k, latest, false, s->compiler);
    }
  } else if (IRInst* pw = PartialWriteInput(inst)) {
    if ((pw->flags & kInstAlive) == 0) {
      IRInst* older = PartialWriteInput(pw);
      DropPartialWriteInput(inst);
      // The older partial write takes the place of the dead one, so the channels it supplies are
      // not lost from the chain.
      if (older != nullptr) inst->SetPWInput(older, false, s->compiler);
    }
  }

  SchedRegGroup* grp = node->pwGroup;
  if (local && grp != nullptr) {
    if (grp->reg >= 0) {
      inst->operands[0].regNum = grp->reg;
      inst->flags |= kInstFinalRegister;
      const uint32_t w = WrittenChannels(inst);
      for (int c = 0; c < 4; ++c) {
        if ((w >> c & 1u) == 0) continue;
        SetOwner(s, grp->reg, c, node);
        // For a group live from cycle 0, kNever makes each gap negative, so the register cannot be
        // handed out until Reallocate stamps the true release cycle.
        if (grp->firstIssue == 0) SetRelease(s, grp->reg, c, kNever);
      }
    }
    grp->firstIssue = std::min(grp->firstIssue, node->issueCycle);
  }
  // Global and non-allocatable results stop here: they are not linked into the chain and do not
  // become the group's last member.
  if ((inst->flags & kInstGlobalValue) != 0 || !Assignable(inst)) return;
  if (chained) {
    if (grp != nullptr && grp->last != nullptr) {
      // The two links run in opposite directions: this one lets readers find later members, the
      // partial-write input lets ApplyToRange walk back over earlier ones.
      grp->last->inst->operands[0].parm = inst;
      inst->SetPWInput(grp->last->inst, false, s->compiler);
    } else if (IRInst* pw = PartialWriteInput(inst)) {
      if (pw->opInfo->opKind != kOpKindUndefined) DropPartialWriteInput(inst);
    }
  }
  if (grp != nullptr) {
    const SwizzleOrMaskInfo m = inst->operands[0].swizzle;
    if (MaskChannels(m) != 0) {
      // In the mask 0 means written. Members of one cycle add up: x and y in cycle 7 give 0,0,1,1.
      // A member of a later cycle starts afresh, so z in cycle 8 gives 1,1,0,1.
      if (grp->last != nullptr && grp->last->issueCycle == s->cycle) {
        for (int c = 0; c < 4; ++c)
          if (m[c] != 1) grp->mask.Set(c, 0);
      } else {
        for (int c = 0; c < 4; ++c) grp->mask.Set(c, m[c] == 1 ? 1 : 0);
      }
    }
    grp->last = node;
  }
}

// Records the physical register behind a value read in the block. A value without a final register
// is traced back through its partial-write inputs to one that has it; values that are not general
// registers are ignored.
void LivePhysical(Scheduler* s, IRInst* value, RequiredChannels channels, Block* block, int phiOperand) {
  uint32_t want = ChannelBits(channels);
  if (want == 0 || value == nullptr || value->numOutputs <= 0) return;
  const uint32_t t = value->operands[0].regType;
  if (t >= kNoRegType || !RegTypeIsGpr(static_cast<O::RegType>(t))) return;
  IRInst* i = value;
  for (int guard = 0; i != nullptr && (i->flags & kInstFinalRegister) == 0 && guard < 1024; ++guard) {
    IRInst* pw = PartialWriteInput(i);
    if (pw == nullptr) return;
    // Channels supplied by a member without a final register need no physical one. When x and y
    // are wanted and this member writes x, only y is followed further, and the walk stops once
    // nothing is left.
    want &= ~WrittenChannels(i);
    if (want == 0) return;
    i = pw;
  }
  if (i == nullptr || (i->flags & kInstFinalRegister) == 0) return;
  const int reg = i->operands[0].regNum;
  if (reg < 0) return;
  Block* target = block;
  int set = kLiveSetIn;
  // A phi reads operand n at the end of predecessor n-1, so the register is live out of that
  // block, not into the phi's own. For a subroutine entry the callers stand in for the
  // predecessors.
  if (phiOperand >= 1) {
    set = kLiveSetOut;
    target = nullptr;
    if (block->IsSubrEntry()) {
      auto* entry = static_cast<SubrEntryBlock*>(block);
      if (entry->callers != nullptr && static_cast<uint32_t>(phiOperand - 1) < entry->callers->Count())
        target = (*entry->callers)[static_cast<uint32_t>(phiOperand - 1)];
    } else if (static_cast<uint32_t>(phiOperand - 1) < block->NumPredecessors()) {
      target = block->GetPredecessor(phiOperand - 1);
    }
  }
  // An operand number without a matching caller or predecessor records nothing.
  if (target == nullptr) return;
  bitset* live = LiveSet(target, set);
  if (live != nullptr && static_cast<uint64_t>(reg) < live->bitCount) live->Set(static_cast<uint64_t>(reg));
  (void)s;
}

}  // namespace schedsvc
