// Coalescing: live ranges that can share one register are merged, so that
// copies disappear and partial writes keep their unwritten channels in place.
// Each iteration builds the graph afresh, walks the blocks hottest first and
// merges partial writes with their partial-write inputs and plain copies with
// their sources; iterations repeat until one merges nothing. Copies that
// cannot be merged leave a preference for colouring.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/regalloc/interference.h"
#include "backend/regalloc/live_sets.h"
#include "backend/regalloc/schedule_groups.h"
#include "backend/target/hw_limits.h"

// ------------------------------------------------------ merging two nodes

bool Interference::Coalesce(int a, int b) {
  if (a == b) return true;
  if (Interfere(a, b)) return false;
  const int lo = a < b ? a : b;
  const int hi = a < b ? b : a;
  // The lower number survives, so a physical-register node absorbs a
  // virtual one.
  GetRange(lo)->MergeEdges(hi, this);
  parent[hi] = lo;
  return true;
}

bool Interference::CoalesceIsConservative(int a, int b) const {
  const int64_t neighbours = int64_t{GetRange(a)->numNeighbors} + GetRange(b)->numNeighbors;
  return neighbours < compiler->target->GetTempLimit(compiler);
}

bool Interference::ExtendRange(int a, int b) {
  bool added = false;
  Range* from = GetRange(b);
  // The count is read afresh: an edge added here can lengthen b's own list
  // only when a neighbour is b itself, which no list holds.
  for (int k = 0; k < from->numNeighbors; ++k) {
    const int32_t r = Find(from->Neighbor(k), true);
    if (r == a || Interfere(a, r)) continue;
    AddEdge(a, r);
    added = true;
  }
  return added;
}

// ------------------------------------------------- channel-merging tests

namespace {

// The ranges that really write the channels input i of inst reads (-1 for a
// channel not read, or without a writer, or written by an undefined value);
// false when a writer is not a register-allocated value or names no node.
bool WriterRanges(const Interference* g, IRInst* inst, int i, bool compress, int32_t ranges[4]) {
  for (int c = 0; c < 4; ++c) ranges[c] = -1;
  const IRInst::Operand* op = inst->GetOperand(i);
  IRInst* def = inst->GetParm(i);
  if (op == nullptr || def == nullptr) return true;
  bool read[4] = {};
  for (int k = 0; k < 4; ++k)
    if (op->swizzle[k] < 4) read[op->swizzle[k]] = true;
  for (int c = 0; c < 4; ++c) {
    if (!read[c]) continue;
    int outc = c;
    IRInst* w = FindWriteOfDependency(def, c, outc);
    if (w == nullptr || w->opInfo->opKind == kOpKindUndefined) continue;
    const uint32_t t = w->operands[0].regType;
    if (w->numOutputs <= 0 || (w->flags & (kInstOutputSlot | kInstNoRegAlloc)) != 0 || t >= kNoRegType ||
        !RegTypeIsGpr(static_cast<OpTables::RegType>(t))) {
      return false;
    }
    const int32_t r = w->operands[0].regNum;
    if (r < 0 || r >= g->numNodes) return false;
    ranges[c] = g->Find(r, compress);
  }
  return true;
}

// Two ranges could become one: one register group, no interference, and for
// the conservative form the degree test and the same spill mark.
bool Mergeable(const Interference* g, int32_t a, int32_t b, bool conservative) {
  Vector<int32_t>& groups = *g->cfg->rangeGroup;
  if (groups[static_cast<size_t>(a)] != groups[static_cast<size_t>(b)]) return false;
  if (a != b && g->Interfere(a, b)) return false;
  if (!conservative) return true;
  return g->CoalesceIsConservative(a, b) && g->GetRange(a)->spilled == g->GetRange(b)->spilled;
}

}  // namespace

bool Interference::CanCoalesceInputs(IRInst* inst, int i, bool conservative, bool compress) const {
  int32_t ranges[4];
  if (!WriterRanges(this, inst, i, compress, ranges)) return false;
  for (int c1 = 0; c1 < 4; ++c1) {
    for (int c2 = c1 + 1; c2 < 4; ++c2) {
      if (ranges[c1] < 0 || ranges[c2] < 0) continue;
      if (!Mergeable(this, ranges[c1], ranges[c2], conservative)) return false;
    }
  }
  return true;
}

bool Interference::CanCoalesceInputsWithDef(IRInst* inst, bool conservative, bool compress) const {
  const int32_t own = inst->operands[0].regNum;
  if (own < 0 || own >= numNodes) return false;
  const int32_t d = Find(own, compress);
  int32_t ranges[4];
  if (!WriterRanges(this, inst, 1, compress, ranges)) return false;
  for (int c = 0; c < 4; ++c)
    if (ranges[c] >= 0 && !Mergeable(this, ranges[c], d, conservative)) return false;
  return true;
}

// ------------------------------------------------------------ coalescing

namespace {

bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }

struct Coalescer {
  Interference* graph;
  CFG* cfg;
  Compiler* c;
  bool conservative;
  // The current iteration has merged something: ranges are then looked up
  // through their roots, before that by one parent step.
  bool merged = false;
  // A copy was put in front of a partial write: its range has only the
  // interferences of its block's live-out set, so the graph must be built
  // again even when nothing was merged.
  bool displaced = false;

  int32_t Mapped(const IRInst* i) const {
    const int32_t r = i->operands[0].regNum;
    if (r < 0 || r >= graph->numNodes) c->Error(kResultInternal);
    return graph->Find(r, merged);
  }
  int32_t GroupOf(int32_t r) const { return (*cfg->rangeGroup)[static_cast<size_t>(r)]; }

  void PartialWrite(IRInst* m, Block* b) {
    IRInst* pw = PartialWriteInput(m);
    // A destination outside allocation is no range to merge.
    if (pw == nullptr || !Alive(pw) || !IsAllocatableValue(pw) || !IsAllocatableValue(m)) return;
    const int32_t a = Mapped(m);
    const int32_t p = Mapped(pw);
    if (a == p) return;
    if ((m->flags & kInstFinalRegister) != 0 && (pw->flags & kInstFinalRegister) != 0) {
      graph->DisplacePwWithCopy(m, pw, GetFirstInstInScheduleGroup(m), b, cfg);
      displaced = true;
      return;
    }
    if (GroupOf(a) != GroupOf(p)) return;
    if (conservative && !graph->CoalesceIsConservative(a, p)) return;
    if (graph->Coalesce(a, p)) {
      merged = true;
      return;
    }
    // The input's range interferes with the write's: the input is still read
    // after the write (another partial write over the same value, or a
    // reader of the value itself). The write would then take its unwritten
    // channels from whatever its own register held, so it gets a copy of
    // the input of its own, which the next iteration merges with it. An
    // input that is already such a copy gets no second one, and a copy in
    // front of the group cannot read an input the group itself computes.
    if ((pw->flags & kInstKeepMove) == 0 && !InGroupOf(pw, m)) {
      graph->DisplacePwWithCopy(m, pw, GetFirstInstInScheduleGroup(m), b, cfg);
      // The copy carries only the channels the write takes from it: those
      // are the ones still live in the input there.
      IRInst* copy = PartialWriteInput(m);
      for (int ch = 0; ch < 4; ++ch) {
        const bool kept = m->operands[0].swizzle[ch] == 1;
        copy->operands[0].swizzle.Set(ch, kept ? 0 : 1);
        copy->GetOperand(1)->swizzle.Set(ch, kept ? ch : 4);
      }
      displaced = true;
    }
  }

  // Whether d is issued in m's schedule group.
  static bool InGroupOf(const IRInst* d, IRInst* m) {
    for (IRInst* i = GetFirstInstInScheduleGroup(m); i != nullptr; i = static_cast<IRInst*>(i->Next())) {
      if (i == d) return true;
      if ((i->flags & kInstGrouped) == 0) break;
    }
    return false;
  }

  // Whether the copy m was merged with its source (and removed).
  bool Copy(IRInst* m) {
    const int32_t s = Mapped(m->GetParm(1));
    const int32_t a = Mapped(m);
    const bool sameGroup = GroupOf(a) == GroupOf(s);
    // Ranges that are already one gain nothing from the degree test.
    const bool degreeOk = a == s || !conservative || graph->CoalesceIsConservative(a, s);
    if (c->coalesceLimits[0] >= 1 && cfg->coalescedCopies < c->coalesceLimits[1] && sameGroup && degreeOk &&
        graph->Coalesce(a, s)) {
      return true;
    }
    if (a >= cfg->numPhysicalRanges && sameGroup) graph->AddPreference(a, s);
    return false;
  }

  void Walk(Block* b) {
    bool pending = false;  // a yield mark taken off a removed copy
    IRInst* head = nullptr;
    bool groupStarts = true;
    IRInst* next = nullptr;
    for (IRInst* m = static_cast<IRInst*>(b->entryInst->Next()); m != nullptr && m != b->exitInst; m = next) {
      next = static_cast<IRInst*>(m->Next());
      if (groupStarts) head = nullptr;
      // Taken before a removal: the next member starts a group exactly when
      // this one ends its own.
      groupStarts = (m->flags & kInstGrouped) == 0;
      if (!Alive(m) || m->opInfo->opKind == kOpKindPhi) continue;
      if ((m->flags & kInstNoSpill) == 0) {
        if (head == nullptr) head = m;
        if (pending) {
          AddYieldToInst(m);
          pending = false;
        }
      }
      if ((m->flags & kInstPartialWrite) != 0) PartialWrite(m, b);
      if (!IsPlainCopy(m) || (m->flags & kInstKeepMove) != 0 || !Copy(m)) continue;
      ++cfg->coalescedCopies;
      if ((m->flags & kInstYieldMark) != 0) {
        if (head != nullptr && head != m) {
          AddYieldToInst(head);
        } else {
          pending = true;
        }
      }
      if (head == m) head = nullptr;
      m->Kill(false, c);
      merged = true;
    }
    if (!pending) return;
    // The yield happens on entry to the successors; a loop footer hands it
    // to its loop's header.
    for (uint32_t k = 0; k < b->successors->Count(); ++k) {
      Block* s = (*b->successors)[k];
      if (s == nullptr) continue;
      if (s->IsLoopFooter() && static_cast<LoopFooter*>(s)->header != nullptr) s = static_cast<LoopFooter*>(s)->header;
      s->flags |= kBlockAssembleFlag;
    }
  }
};

}  // namespace

void HwLimits::Coalesce(Interference* graph, CFG* cfg, bool conservative, stack<IRInst*>&, stack<IRInst*>&,
                        Block** order, Compiler* c) {
  Coalescer co{graph, cfg, c, conservative};
  bool map = false;
  const uint32_t blocks = cfg->CountBlocks();
  for (;;) {
    if (cfg->coalesceIterations >= 1) {
      graph->ClearDegree();
      graph->ClearMatrix();
    }
    BuildIGraph(graph, cfg, map, c);
    co.merged = false;
    co.displaced = false;
    for (uint32_t k = 1; k <= blocks && order != nullptr; ++k)
      if (order[k] != nullptr) co.Walk(order[k]);
    ++cfg->coalesceIterations;
    if (!co.merged && !co.displaced) {
      // The graph of this iteration stands.
      cfg->allocPhase = 5;
      return;
    }
    for (int i = 0; i < graph->numNodes; ++i) graph->Find(i, true);
    map = true;
    if (cfg->coalesceIterations >= c->coalesceLimits[0]) break;
  }
  // The iteration limit stopped a merging iteration: one more build, every
  // parent now being a root.
  cfg->allocPhase = 5;
  graph->ClearDegree();
  graph->ClearMatrix();
  BuildIGraph(graph, cfg, false, c);
}
