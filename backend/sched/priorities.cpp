// Which ready node issues next: the per-node numbers of the priority order,
// the order itself, and the walk of a ready list that picks the first node
// fitting the current cycle.
#include <algorithm>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/sched/resource_model.h"
#include "backend/sched/scheduler.h"
#include "backend/sched/thread_model.h"
#include "backend/opcodes/op_properties.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;

SchedNode* AsNode(DListNode* n) { return static_cast<SchedNode*>(n); }


int CountBits(const bitset* set, uint64_t bits) {
  int n = 0;
  for (uint64_t i = 0; i < bits; ++i) n += set->Test(i) ? 1 : 0;
  return n;
}

}  // namespace

// Bit k of a node's look-ahead mask names the node numbered N + 1 + k; a
// successor 33 or more numbers ahead, and bits shifted past bit 31, add
// nothing (no shift by 32 or more is ever made).
uint32_t LookAheadBits(int32_t distance, uint32_t targetMask) {
  // The target's own bit is distance - 1, and shifting its mask by distance makes it count from
  // this node. For distance 3 and target mask 1 the result is 4 | 8 = 12: bit 2 names the target
  // at N + 3, bit 3 the node at N + 4. At distance 32 only bit 31 is set.
  if (distance <= 0 || distance > 32) return 0;
  uint32_t bits = 1u << (distance - 1);
  if (distance < 32) bits |= targetMask << distance;
  return bits;
}

// Walks the nodes from last to first. Heights and look-ahead masks are pulled from successors,
// which are already finished, while critical, fetchDepth and channelUses are pushed to
// predecessors and are complete when a predecessor's turn comes. This relies on edges running from
// lower to higher positions. The block's modes are derived afterwards from the collected totals.
void Scheduler::ComputeNumbers(int liveInCount) {
  resourceModel->ResetResourceUsage();
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  HwLimits* target = compiler->target;
  const uint32_t count = nodes->Count();
  bitset* textures = bitset::Create(scratch, 256);
  uint32_t* masks = static_cast<uint32_t*>(scratch->Calloc(count != 0 ? count : 1, sizeof(uint32_t)));
  int32_t levels[4] = {};
  int32_t largestDepth = 0;
  bool fetchChain = false;
  int32_t fetches = 0;
  int32_t exports = 0;
  const int levelLimit = target->FetchLevelLimit();
  const bool flexibleOn = compiler->OptFlagIsOn(49);

  for (uint32_t idx = count; idx-- > 0;) {
    SchedNode* n = (*nodes)[idx];
    IRInst* inst = n->inst;
    n->flexible = flexibleOn && resourceModel->InstHasAlternativeForm(n) ? 1 : 0;
    n->coissueType = resourceModel->GetCoissueType(inst);
    resourceModel->PreBalanceFuncUnit(n);
    resourceModel->PreBalanceWrittenChannel(n);

    // The register recorded with a TBI projection's address stays out of the
    // local pool, unless the target keeps it local.
    if (inst->opInfo->opKind == 27 && inst->numOutputs > 0 && inst->operands[0].regType == O::kRegTBI &&
        (target->SchedFeatureWord() & 0x3000000u) != 0x1000000u) {
      const int r = inst->operands[0].regNum;
      if (r >= 0 && static_cast<uint64_t>(r) < localRegs->bitCount) localRegs->Reset(static_cast<uint64_t>(r));
    }

    resourceModel->AddUpResourceUsage(n);

    for (uint32_t e = 0; e < n->succEdges->Count(); ++e) {
      const SchedEdge* edge = (*n->succEdges)[e];
      SchedNode* t = edge->to;
      // Counted per edge, so two edges to one successor make two pending predecessors. The height
      // is the longest latency path below the node: successors of height 4 at latency 2 and height
      // 5 at latency 0 give 6.
      ++t->pendingPreds;
      n->prio.height = std::max(n->prio.height, t->prio.height + edge->latency);
      const int32_t d = t->index - n->index;
      if (d > 0) masks[idx] |= LookAheadBits(d, masks[t->index]);
    }

    largestDepth = std::max(largestDepth, n->prio.fetchDepth);
    // A limit of 4 admits depths up to 3.
    if (largestDepth >= levelLimit) compiler->FailWithoutRetry(kResultSchedulingLimit);

    if (IsFetchOrCf(threadModel, inst)) {
      if (n->prio.fetchDepth < 4) ++levels[n->prio.fetchDepth];
      if (n->prio.fetchDepth >= 1) fetchChain = true;
      const uint32_t k = inst->opInfo->opKind;
      if (k == 18 || k == 14) {
        ++exports;
      } else {
        ++fetches;
      }
      if (IsTextureKind(k)) {
        const int32_t res = static_cast<int32_t>(inst->kindData[0]);
        // The set has 256 bits, so larger indices are rejected before they reach Set. A negative
        // index is not recorded.
        if (res >= 256) compiler->FailWithoutRetry(kResultIndexBeyondLimit);
        if (res >= 0) textures->Set(static_cast<uint64_t>(res));
      }
    }

    n->prio.nodeNumber = static_cast<int32_t>(idx);

    // These nodes are only the seeds: the predecessor loop below passes the mark up the flow
    // edges, so everything that feeds a critical node becomes critical too.
    if (n->prio.critical == 0) {
      const bool invariant =
          !compiler->OptFlagIsOn(101) && cfg->shaderKind == 0 && (inst->flags & kInstInvariant) != 0;
      if (invariant || IsKnKill(inst)) n->prio.critical = 1;
    }

    const bool fetchHere = IsFetchOrCf(threadModel, inst);
    for (uint32_t e = 0; e < n->predEdges->Count(); ++e) {
      const SchedEdge* edge = (*n->predEdges)[e];
      if (edge->kind != kDepFlow) continue;
      SchedNode* s = edge->from;
      // One use per flow edge and channel, the same unit that PartialWriteAvailable subtracts and
      // MoveEdge transfers.
      for (int c = 0; c < 4; ++c)
        if (edge->channels[c] != 0) ++s->channelUses[c];
      s->prio.critical |= n->prio.critical;
      // Depth counts the fetches that still depend on a value. If fetch B at depth 0 reads an
      // address computed from fetch A, the arithmetic between them gets depth 1 and passes it on
      // to A. A predecessor that the thread model calls a CF instruction gets no increment.
      int32_t depth = n->prio.fetchDepth;
      if (fetchHere && !(threadModel != nullptr && threadModel->IsCFInst(s->inst))) depth += 1;
      s->prio.fetchDepth = std::max(s->prio.fetchDepth, depth);
    }

    // Sorts the nodes reachable within the next 32 positions into three counts. Their flexible and
    // coissueType fields are already set because they come later in the block.
    for (int k = 0; k < 32; ++k) {
      if ((masks[idx] >> k & 1u) == 0) continue;
      const uint32_t named = idx + 1 + static_cast<uint32_t>(k);
      if (named >= count) break;
      const SchedNode* m = (*nodes)[named];
      if (m->flexible != 0) {
        ++n->prio.lookAhead[0];
      } else if (m->coissueType == 1) {
        ++n->prio.lookAhead[1];
      } else if (m->coissueType == 2) {
        ++n->prio.lookAhead[2];
      }
    }
  }

  criticalPath = 0;
  for (uint32_t idx = 0; idx < count; ++idx) criticalPath = std::max(criticalPath, (*nodes)[idx]->prio.height);
  resourceHeight = resourceModel->ComputeResourceHeight();
  // Resource bound means the units need at least as many cycles as the longest dependence chain;
  // ComparePriority then ranks resources ahead of height.
  resourceBound = resourceHeight >= criticalPath ? 1 : 0;

  int out = 0;
  if (levelLimit >= 5) {
    fetchBundleSize = target->MaxFetchBundle();
    const int c = std::max(std::max(levels[0], levels[1]), std::max(levels[2], levels[3]));
    minRegMode = resourceModel->LikelyHighRegisterPressure(c, criticalPath, resourceHeight, liveInCount, fetches, &out)
                     ? 1
                     : 0;
    if (minRegMode != 0) fetchBundleSize = resourceModel->MinRegFetchBundle();
  } else {
    // Few fetch levels: spread the widest level over the levels still free.
    int32_t sorted[4] = {};
    // Only the levels in use are sorted, widest first; the remaining entries stay 0, so c1 and c2
    // are 0 when there are fewer levels.
    const int used = std::min(largestDepth, 3) + 1;
    for (int i = 0; i < used; ++i) sorted[i] = levels[i];
    for (int i = 1; i < used; ++i)
      for (int j = i; j > 0 && sorted[j - 1] < sorted[j]; --j) std::swap(sorted[j - 1], sorted[j]);
    const int32_t c0 = sorted[0];
    const int32_t c1 = sorted[1];
    const int32_t c2 = sorted[2];
    // The number of levels the widest one may occupy, counting its own, if the others keep one
    // each. With k of 1 nothing can be split, so a bundle has to hold the whole widest level.
    const int k = levelLimit - largestDepth;
    if (k <= 1) {
      fetchBundleSize = c0;
    } else {
      // The division is rounded up, and the size never falls below the second widest level, which
      // must still fit in one bundle. With limit 4, depth 1 and levels of 10 and 4, k is 3 and 10
      // / 3 gives 3, raised to 4: three bundles plus one fill the four levels.
      int32_t b = std::max(c0 / k, c1);
      if (b * k < c0) ++b;
      fetchBundleSize = b;
      // With two spare levels it can be better to split the two widest levels in half than one in
      // three. For 9 and 7 the first rule gives 7; here 9 / 2 = 4 is rounded up to 5, and each
      // level takes two bundles.
      if (k == 3 && 2 * c1 > c0) {
        int32_t b2 = std::max(c0 / 2, c2);
        if (2 * b2 < c0) ++b2;
        if (b2 < fetchBundleSize) fetchBundleSize = b2;
      }
    }
    minRegMode =
        resourceModel->LikelyHighRegisterPressure(c0, criticalPath, resourceHeight, liveInCount, fetches, &out) ? 1
                                                                                                             : 0;
    // The floor of 1 keeps a block without fetches from getting size 0. Without register pressure,
    // and without a fetch chain using at least 7 textures, the floor of 1024 overrides smaller
    // computed sizes.
    if (minRegMode != 0) {
      fetchBundleSize = std::max(fetchBundleSize, 1);
    } else if (fetchChain && CountBits(textures, 256) >= 7) {
      fetchBundleSize = std::max(fetchBundleSize, 1);
    } else {
      fetchBundleSize = std::max(fetchBundleSize, 1024);
    }
  }

  // These totals carry over from earlier calls, so the export estimate covers the code scheduled
  // so far plus this block's resource height.
  totalFetchNodes += fetches;
  totalExportNodes += exports;
  likelyExportBound =
      resourceModel->LikelyExportBound(totalCycles + resourceHeight, totalFetchNodes, totalExportNodes) ? 1 : 0;
  scratch->Free(masks);
  Arena::FreeObject(textures);
}

// Returns 1 when a ranks ahead of b, -1 when b does and 0 when every key ties. Lower node numbers
// win the last comparison, which falls back to the original order.
int Scheduler::ComparePriority(SchedNode* a, SchedNode* b, bool) {
  const SchedPriority& pa = a->prio;
  const SchedPriority& pb = b->prio;
  // The first nonzero difference decides: 0, -3, 5 gives -1. The differences are taken in 64 bits
  // so that they cannot overflow.
  auto first = [](std::initializer_list<int64_t> diffs) -> int {
    for (int64_t d : diffs)
      if (d != 0) return d > 0 ? 1 : -1;
    return 0;
  };
  // Under register pressure only freed registers and the original order count; even critical nodes
  // get no preference.
  if (minRegMode != 0) return first({int64_t{a->regsFreed} - b->regsFreed, int64_t{pb.nodeNumber} - pa.nodeNumber});
  if ((pa.critical != 0) != (pb.critical != 0)) return pa.critical != 0 ? 1 : -1;
  if (resourceBound != 0) {
    const int64_t r = int64_t{resourceModel->GetResourcePriority(a)} - resourceModel->GetResourcePriority(b);
    return first({r, int64_t{pa.fetchDepth} - pb.fetchDepth, int64_t{pa.height} - pb.height,
                  int64_t{a->regsFreed} - b->regsFreed, int64_t{pb.nodeNumber} - pa.nodeNumber});
  }
  if (pa.height != pb.height) return pa.height > pb.height ? 1 : -1;
  // At equal height the node with a single form goes first, since a flexible one has another form
  // to fall back on.
  if ((a->flexible != 0) != (b->flexible != 0)) return a->flexible == 0 ? 1 : -1;
  const int64_t bal = int64_t{resourceModel->GetBalancePriority(a)} - resourceModel->GetBalancePriority(b);
  return first({bal, int64_t{pa.fetchDepth} - pb.fetchDepth, int64_t{a->regsFreed} - b->regsFreed,
                int64_t{pb.nodeNumber} - pa.nodeNumber});
}

// Returns a node taken off its list for the caller to issue, or null when nothing can issue from
// here now. Nodes refused on the way move to the deferred or split lists, while those blocked by a
// partial write stay where they are. What remains on the list at the end therefore decides whether
// the partial write fallback is tried.
SchedNode* Scheduler::SelectFromReadyList(int limit) {
  // LDS queue readers go first.
  if (ldsReaderX != nullptr && ldsReaderX->issueCycle < 0) {
    SchedNode* n = ldsReaderX;
    if (!PartialWriteDstAvailable(n)) InsertPartialWriteMove(n);
    n->Remove();
    return n;
  }
  if (ldsReaderOther != nullptr && ldsReaderOther->issueCycle < 0) {
    SchedNode* n = ldsReaderOther;
    if (!PartialWriteDstAvailable(n)) InsertPartialWriteMove(n);
    SchedNode** out = nullptr;
    // Unlike the reader above, this one has to fit the cycle; if it does not, the ordinary list is
    // searched.
    if (resourceModel->ZeroState() || resourceModel->Check(n->inst) ||
        (resourceModel->InstHasAlternativeForm(n) &&
         resourceModel->CheckMaySplitFlexible(n, &out, static_cast<int>(nodes->Count())) != nullptr)) {
      n->Remove();
      return n;
    }
  }

  DList& list = fetchBound != 0 ? fetchReadyList : aluReadyList;
  const bool fetchMode = fetchBound != 0;
  int refusedMova = 0;
  int refusedConst = 0;
  int passedThread = 0;
  // Set by noFit alone, not by defer. It records that some node failed only for lack of room in
  // this cycle, in which case the partial write fallback is not used.
  bool deferred = false;
  const bool splitOn = compiler->OptFlagIsOn(48);
  const bool flexibleOn = compiler->OptFlagIsOn(49);
  const bool zeroLatencyTarget = (compiler->target->SchedFeatureWord() & 0x200u) != 0;

  auto defer = [&](SchedNode* n) {
    n->Remove();
    deferredList.Append(*n);
  };
  // N does not fit this cycle: a split list or the deferred list.
  auto noFit = [&](SchedNode* n) {
    n->Remove();
    deferred = true;
    int s = 0;
    if (splitOn && (n->inst->flags & kInstInvariant) == 0 && !fetchMode) s = resourceModel->SplittingOrder(n->inst);
    if (s >= 1 && s <= 3) {
      splitLists[s - 1].Append(*n);
    } else {
      deferredList.Append(*n);
    }
  };

  if (!list.IsEmpty()) {
    for (DListNode* p = list.First(); p != nullptr;) {
      SchedNode* n = AsNode(p);
      // Advance first, because the node may be unlinked below.
      p = p->Next();
      IRInst* inst = n->inst;
      // Ends the walk rather than skipping the node, leaving it and its followers on the list.
      if (minRegMode != 0 && !fetchMode && n->regsFreed <= 0 && n->prio.nodeNumber > limit) break;
      if (IsAddressSetProjection(inst)) {
        n->Remove();
        if (ScheduleMOVA(n, false)) return n;
        ++refusedMova;
        deferredList.Append(*n);
        continue;
      }
      if (ReadsCachedConst(inst)) {
        ++refusedConst;
        if (!CheckConstCacheAvailability(n)) {
          defer(n);
          continue;
        }
      }
      const uint32_t kind = inst->opInfo->opKind;
      if (kind >= 56 && kind <= 62) {
        if (inst->opInfo->opcode == static_cast<uint32_t>(O::IrLDSRead) && CoupleLDSRead(n)) {
          // Coupling may already have unlinked the node, so it is removed only if its neighbors
          // still point to it.
          if (n->next != nullptr && n->prev != nullptr && n->next->prev == n) n->Remove();
          continue;
        }
        if (ldsList.Length() >= 7) {
          defer(n);
          continue;
        }
      }
      if (threadModel != nullptr && !threadModel->Check(inst)) {
        defer(n);
        continue;
      }
      // Counts nodes that got past the address, constant, LDS and thread tests. While it is 0,
      // refusals alone may have stalled the block, which the deadlock check after the walk depends
      // on.
      ++passedThread;
      // The node stays on the list on purpose: SelectReadyPartialWrite looks for such leftovers.
      if (!PartialWriteDstAvailable(n)) continue;

      // Partial writes of one register must agree on its type and may not
      // write a channel twice in one cycle.
      if (SchedRegGroup* g = n->pwGroup; g != nullptr && g->last != nullptr) {
        SchedNode* owner = g->last;
        if (owner->issueCycle == cycle) {
          bool clash = false;
          const uint32_t w = WrittenChannels(inst);
          for (int c = 0; c < 4; ++c) clash = clash || ((w >> c & 1u) != 0 && g->mask[c] != 1);
          if (clash) {
            defer(n);
            continue;
          }
        }
        const uint32_t ownerType = owner->inst->operands[0].regType;
        // A reference, so the instruction's own type changes. An R member follows an Rt owner
        // unless its value is global; an Rt member whose owner has another type becomes R.
        uint32_t& mine = inst->operands[0].regType;
        if (ownerType != mine) {
          if (mine != O::kRegRt) {
            if (ownerType == O::kRegRt && (inst->flags & kInstGlobalValue) == 0) mine = O::kRegRt;
          } else {
            mine = O::kRegR;
          }
        }
      }

      if (compiler->OptFlagIsOn(46) && inst->numOutputs > 0 && inst->operands[0].regType == O::kRegRt &&
          (n->pwGroup == nullptr || n->pwGroup->reg == -1) && n->held == 0 &&
          (inst->flags & (kInstGlobalValue | kInstFinalRegister)) == 0) {
        RequiredChannels ch{1, 1, 1, 1};
        if (compiler->target->SupportResultMask(inst)) {
          uint32_t w = WrittenChannels(inst);
          if (n->pwGroup != nullptr) {
            // The register must serve the whole group, so the channels of all its members are
            // requested, not just this node's. Targets that cannot mask this result need all four.
            w = 0;
            for (int c = 0; c < 4; ++c) w |= n->pwGroup->channels[c] != 0 ? 1u << c : 0u;
          }
          ch = RequiredChannels((w & 1) != 0, (w & 2) != 0, (w & 4) != 0, (w & 8) != 0);
        }
        const int r = FirstAvailableRegister(O::kRegRt, ch);
        // With a temp limit of 100, register 103 is still accepted and 104 is not. On refusal the
        // value goes to an R register instead, and a flexible node of coissue type 2 is
        // transformed first, with its resource usage taken out and put back around the change.
        if (r < 0 || r >= compiler->target->GetTempLimit(compiler) + 4) {
          if (n->coissueType == 2 && n->flexible != 0) {
            resourceModel->ReduceResourceUsage(n);
            resourceModel->TransformInst(n);
            resourceModel->AddUpResourceUsage(n);
          }
          inst->operands[0].regType = O::kRegR;
        }
      }

      if (zeroLatencyTarget) {
        const uint32_t op = inst->opInfo->opcode;
        const bool mulAdd = op == static_cast<uint32_t>(O::IrAddFloat) || op == static_cast<uint32_t>(O::IrMulFloat) ||
                            op == static_cast<uint32_t>(O::IrMulAddFloat) || op == 183u || op == 262u;
        if (compiler->OptFlagIsOn(89) && mulAdd) {
          int channel = -1;
          int input = 0;
          const int r = DetectZeroLatIssuing(n, channel, input);
          if (r >= 1) {
            // Channels 2 and 3 map to fixed slots 0 and 1. A node with a detected zero-latency
            // input issues only through this path; otherwise it waits, and the ordinary checks
            // below are not tried.
            if (r == 1 && (channel == 2 || channel == 3) && resourceModel->CheckWithFixedSlot(n, channel - 2)) {
              n->Remove();
              ++zeroLatencyIssues;
              const bool both = op == static_cast<uint32_t>(O::IrMulAddFloat) || op == 262u;
              if (both) {
                inst->flags |= 0x4000000u | 0x8000000u;
              } else {
                inst->flags |= input == 1 ? 0x4000000u : 0x8000000u;
              }
              IRInst* d = input >= 1 ? inst->GetParm(input) : nullptr;
              if (d != nullptr && d->opInfo->opKind == kOpKindMove) d->flags |= 0x10000000u;
              return n;
            }
            noFit(n);
            continue;
          }
        }
        if (flexibleOn && n->flexible != 0) {
          SchedNode** out = nullptr;
          // The result is null for no fit, the node itself, or a different node, which then has to
          // be added to the block's node list. The original leaves the ready list in both
          // successful cases.
          SchedNode* r = resourceModel->CheckMaySplitFlexible(n, &out, static_cast<int>(nodes->Count()));
          if (r == nullptr) {
            noFit(n);
            continue;
          }
          n->Remove();
          if (r != n) nodes->Append(r);
          return r;
        }
        if (resourceModel->Check(inst)) {
          n->Remove();
          return n;
        }
        if (splitOn && OpTables::OpFlavor(static_cast<O::Op>(inst->opInfo->opcode), compiler) == 3 &&
            (inst->flags & kInstInvariant) == 0 && resourceModel->SplittingOrder(inst) == 1) {
          SchedNode* part = TryToSplitAndFit(n, 1);
          // Splitting can leave the node waiting on new predecessors, and it then no longer
          // belongs on the ready list.
          if (n->pendingPreds > 0) n->Remove();
          if (part != nullptr) return part;
        }
        noFit(n);
        continue;
      }

      if (resourceModel->Check(inst)) {
        n->Remove();
        return n;
      }
      // In this state a failed Check does not postpone the node: either WorkoutPortRestriction
      // supplies a node to issue first, or the node itself is returned.
      if (resourceModel->ZeroState()) {
        if (SchedNode* w = WorkoutPortRestriction(n)) return w;
        n->Remove();
        return n;
      }
      SchedNode** out = nullptr;
      if (flexibleOn && n->flexible != 0 && resourceModel->CheckAndTransformFlexible(n, cycle, &out)) {
        n->Remove();
        return n;
      }
      // Swap: move the one instruction of the cycle to its other unit.
      SchedNode* only = nullptr;
      int occupants = 0;
      for (SchedNode* slot : group->slots)
        if (slot != nullptr) {
          only = slot;
          ++occupants;
        }
      occupants += static_cast<int>(group->others.Length());
      // The new node is applied first to see whether the lone occupant can take its other form
      // beside it. This works only for a single flexible occupant, because Reset drops the whole
      // cycle from the model and just that one is applied again.
      if (occupants == 1 && only != nullptr && only->flexible != 0) {
        resourceModel->Reset();
        if (resourceModel->Check(inst)) {
          resourceModel->Apply(inst);
          if (resourceModel->CheckAndTransformFlexible(only, cycle, &out)) {
            // The trial also applied the new node, so the model is rebuilt with the transformed
            // occupant alone. The other successful paths likewise return the node without applying
            // it here.
            resourceModel->Reset();
            resourceModel->Apply(only->inst);
            n->Remove();
            return n;
          }
        }
        // Restores the cycle as it was, since later nodes are checked against it.
        resourceModel->Reset();
        resourceModel->Apply(only->inst);
      }
      noFit(n);
    }
  } else if (fetchMode) {
    return nullptr;
  }

  if (fetchMode) {
    // The fallback needs nodes still on the list and none that merely failed to fit.
    if (fetchReadyList.IsEmpty() || deferred) return nullptr;
    return SelectReadyPartialWrite(limit);
  }
  bool groupEmpty = group->others.IsEmpty();
  for (SchedNode* slot : group->slots) groupEmpty = groupEmpty && slot == nullptr;
  // With no node past the tests, nothing waiting and an empty group, no pending event is left to
  // free the address register or the constant cache, so the block has to be broken here. Address
  // refusals are handled first.
  if (passedThread == 0 && (refusedMova > 0 || refusedConst > 0) && waitingList.IsEmpty() && groupEmpty) {
    if (refusedMova > 0) return ResolveAddrRegDeadlock();
    if (!holeList.IsEmpty()) MoveCachedConstToTemp(2);
    // Null is returned, but the next cycle opens a new ALU clause, so the refused constant readers
    // can be tried again there.
    resourceModel->StartNewAluClauseNextCycle();
    return nullptr;
  }
  // An empty list means that every node was moved elsewhere, so no partial write is left to take
  // out of its group.
  if (aluReadyList.IsEmpty() || deferred) return nullptr;
  return SelectReadyPartialWrite(limit);
}
