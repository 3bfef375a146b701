/*
 * Prepares a CFG for spilling by walking its blocks and setting flags that the rest of the
 * allocator can read. Spill marks on instructions are carried over to the live range their
 * register belongs to, while rematerialisation marks stay on the defining instruction. A separate
 * walk reorders scratch loads and stores inside each block, clearing the grouped flag on what it
 * moves. The last part changes nothing: it follows a single input channel by channel through its
 * definitions, and its first search relies on that same grouped flag.
 */
#include "backend/regalloc/spill_marks.h"

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/regalloc/interference.h"
#include "backend/regalloc/schedule_groups.h"
#include "backend/regalloc/scratch_buffers.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;

// An instruction flag that rules out computing the value again.
constexpr uint32_t kInstNoRematerialize = 0x40000000;
constexpr uint32_t kOpKindProjection = 27;
constexpr uint32_t kOpKindLiteral = 32;
constexpr uint32_t kOpKindMove = 21;

bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool IsStore(const IRInst* i) { return i->opInfo->opKind == 39 || i->opInfo->opKind == 40; }
bool IsLoadKind(const IRInst* i) { return i->opInfo->opKind >= 41 && i->opInfo->opKind <= 43; }
// The range test has to come first because t indexes vreg_props_table.
bool PropIs(uint32_t t, uint32_t bits) { return t < kNoRegType && (vreg_props_table[t].flags & bits) != 0; }

// A literal load of a type other than SMI whose x channel is defined.
bool IsKnownLiteral(const IRInst* d) {
  return d != nullptr && d->opInfo->opKind == kOpKindLiteral && IsLiteralLoad(d) && (DefinedChannels(d) & 1u) != 0;
}

IRInst* Next(IRInst* i) { return static_cast<IRInst*>(i->Next()); }
IRInst* Prev(IRInst* i) { return static_cast<IRInst*>(i->Prev()); }

// Every live instruction, blocks in list order and, within a block, the
// groups from the last to the first with each group's members in order.
template <class F>
void ForEachInGroupOrder(CFG* cfg, F f) {
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    ForEachGroupBackward(b, [&](IRInst* first, IRInst* end) {
      // Next(m) is read after f returns, so f must leave m linked in the block. The callers here
      // only set flags.
      for (IRInst* m = first; m != end; m = Next(m)) {
        if (Alive(m)) f(m);
      }
    });
  }
}

bool HasScratch(const Compiler* c) { return (c->target->featureBits & kFeatureScratchCapability) != 0; }

// Unlinks x before linking it again, so position must be a node other than x.
void MoveBefore(Block* b, IRInst* position, IRInst* x) {
  x->Remove();
  b->InsertBefore(*position, *x);
}
void MoveAfter(Block* b, IRInst* position, IRInst* x) {
  x->Remove();
  b->InsertAfter(*position, *x);
}

}  // namespace

// ---------------------------------------------------------------- spill marks

void Interference::MarkSpilledRanges() {
  ForEachInGroupOrder(cfg, [&](IRInst* i) {
    if ((i->flags & kInstNoSpill) != 0 && i->opInfo->opcode != O::IrPhi) return;
    // Must run before the mark is tested below: a reload left by spilling gets its mark here, and
    // the same visit then passes it on to its range.
    if (IsScratchLoad(i) && (i->flags2 & kInst2SpillReload) != 0) i->flags2 |= kInst2SpillMark;
    if (!IsAllocatableValue(i) || (i->flags2 & kInst2SpillMark) == 0) return;
    const int32_t r = i->operands[0].regNum;
    if (r < 0 || r >= numNodes) compiler->Error(kResultInternal);
    // Registers that were merged share one range, so the flag goes on the range of the
    // representative, parent[r], and not on r's own.
    GetRange(parent[r])->spilled = true;
  });
}

// Looks up r itself in markedNodes, without going through parent; an out-of-range r or an absent
// set counts as not spilled.
bool Interference::RangeIsSpilled(int r) const {
  if (r < 0 || r >= numNodes || markedNodes == nullptr) return false;
  return markedNodes->Test(static_cast<uint64_t>(r));
}

// ---------------------------------------------------------------- rematerialisation

bool AluCanBeRematerialized(IRInst* inst, bool deep) {
  if (inst == nullptr || !IsAluInst(inst) || (inst->flags & kInstNoRematerialize) != 0) return false;
  const int n = OperationInputCount(inst);
  for (int j = 1; j <= n; ++j) {
    IRInst* d = inst->GetParm(j);
    if (IsAllocatableValue(d)) {
      // The recursion passes false, which limits the depth to one level. With deep set,
      // add(mul(c0, c1), c2) over constants qualifies, but add(mul(add(c0, c1), c2), c3) does not,
      // because the inner mul has an ALU input.
      if (!deep || !AluCanBeRematerialized(d, false)) return false;
      continue;
    }
    const uint32_t t = OperandRegType(inst, j);
    if (!PropIs(t, kRegPropConst | kRegPropFixed)) return false;
    if (inst->GetIndexingMode(j) != 0) {
      const uint32_t dt = d != nullptr ? d->operands[0].regType : kNoRegType;
      if (d == nullptr || d->opInfo->opKind != kOpKindProjection || (dt != O::kRegkc && dt != O::kRegkc_al)) {
        return false;
      }
    }
  }
  return true;
}

void CFG::MarkForRematerialization() {
  if (!HasScratch(compiler)) return;
  ForEachInGroupOrder(this, [&](IRInst* i) {
    // Loads that spilling itself inserted are left out; MarkSpilledRanges gives those the spill
    // mark instead.
    if (IsScratchLoad(i) && (i->flags2 & kInst2SpillReload) == 0) {
      const IRInst* d = i->GetParm(2);
      if (PropIs(OperandRegType(i, 2), kRegPropConst) && IsKnownLiteral(d)) {
        i->flags2 |= kInst2RematMark;
        return;
      }
    }
    if (IsAluInst(i) && AluCanBeRematerialized(i, true)) i->flags2 |= kInst2RematMark;
  });
}

// ---------------------------------------------------------------- loads and stores

void RearrangeLoadsAndStores(Compiler* c) {
  if (!HasScratch(c)) return;
  CFG* cfg = c->currentCfg;
  HwLimits* hw = c->target;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    IRInst* end = b->exitInst;
    // Every move takes a store towards the top of the block, so the walk
    // ends; the bound only keeps a broken list from holding the compile.
    int64_t steps = 0;
    int64_t length = 0;
    for (IRInst* x = Next(b->entryInst); x != nullptr && x != end; x = Next(x)) ++length;
    // Grows with the square of the block length: 10 instructions allow 10 * 10 * 8 + 64 = 864
    // steps.
    const int64_t limit = 8 * length * length + 64;
    for (IRInst* x = Next(b->entryInst); x != nullptr && x != end && steps < limit; ++steps) {
      // Saved before x can move. After a load, next may be a store that was just moved ahead of
      // it, so the walk resumes there and meets the load again.
      IRInst* next = Next(x);
      if (IsLoadKind(x)) {
        // Rereads Next(x) after each move, which keeps the stores in order: L S1 S2 becomes S1 L
        // S2, then S1 S2 L. A store of the value x loads ends the run, since it cannot precede x.
        for (IRInst* s = Next(x); s != nullptr && s != end && IsStore(s) && s->GetParm(1) != x; s = Next(x)) {
          MoveBefore(b, x, s);
          x->flags &= ~kInstGrouped;
          s->flags &= ~kInstGrouped;
        }
      } else if (IsStore(x)) {
        IRInst* v = x->GetParm(1);
        IRInst* g = v != nullptr ? GetLastInstInScheduleGroup(v) : nullptr;
        // A constant index leaves the stored value as the input to wait for, so the store can go
        // right behind that value's group. The group must be in this block, and a store already
        // directly behind it takes the other branch.
        if (g != nullptr && g->block == b && g != Prev(x) && g != x && PropIs(OperandRegType(x, 2), kRegPropConst)) {
          // Has to precede the move, while Next(g) is still the instruction that followed the
          // group; afterwards it would be x.
          hw->CheckForPreviousValues(Next(g), c);
          MoveAfter(b, g, x);
          x->flags &= ~kInstGrouped;
          IRInst* after = Next(x);
          if (after != nullptr && after != end) AddYieldToInst(after);
        } else {
          // Climbs over loads until it meets the one that defines the stored value. With v = L1,
          // the order L1 L2 S becomes L1 S L2.
          for (IRInst* p = Prev(x); p != nullptr && p != b->entryInst && IsLoadKind(p) && p != v; p = Prev(x)) {
            MoveBefore(b, p, x);
            x->flags &= ~kInstGrouped;
            p->flags &= ~kInstGrouped;
          }
        }
      }
      x = next;
    }
  }
}

// ---------------------------------------------------------------- supply of channels

namespace {

// In operand 0 the swizzle is a write mask in which 0 means written. In an input it is a selector,
// where 0 to 3 name a channel and anything higher reads none.
bool Writes(const IRInst* x, int c) { return x->operands[0].swizzle[c] == 0; }
bool Moves(const IRInst* x) { return x->opInfo->opKind == kOpKindMove; }

// Inside the group: partial writes and moves while the group continues.
bool SuppliedInGroup(const IRInst* d, int c) {
  // The first definition is examined whether or not it is grouped; the flag is tested only on
  // those reached from it.
  const IRInst* x = d;
  for (int guard = 0; x != nullptr && guard < 4096; ++guard) {
    if (!Writes(x, c)) {
      x = PartialWriteInput(x);
    } else if (Alive(x)) {
      return true;
    } else if (Moves(x)) {
      const IRInst::Operand* src = x->GetOperand(1);
      if (src == nullptr || src->swizzle[c] > 3) return false;
      // A move that is no longer alive is looked through, and the channel is renamed on the way.
      // If it reads y for x, the search for channel 0 goes on in its source as channel 1.
      const int from = src->swizzle[c];
      x = x->GetParm(1);
      c = from;
    } else {
      return false;
    }
    if (x == nullptr || (x->flags & kInstGrouped) == 0) return false;
  }
  return false;
}

// Along stores and partial writes down to an undefined value.
bool SuppliedAlongChain(const IRInst* d, int c) {
  const IRInst* x = d;
  for (int guard = 0; guard < 4096; ++guard) {
    if (x == nullptr) return false;
    if (!Writes(x, c)) {
      // A store that does not write the channel passes it on from its input 3, other instructions
      // from their partial write input.
      x = IsStore(x) ? x->GetParm(3) : PartialWriteInput(x);
      continue;
    }
    // Stricter than the search inside the group: a live writer ends the chain, and only an
    // undefined value counts as supplied.
    if (Alive(x)) return x->opInfo->opKind == kOpKindUndefined;
    if (!Moves(x)) return false;
    const IRInst::Operand* src = x->GetOperand(1);
    if (src == nullptr || src->swizzle[c] > 3) return false;
    const int from = src->swizzle[c];
    x = x->GetParm(1);
    c = from;
  }
  return false;
}

}  // namespace

bool ParmSuppliesAllDependencies(IRInst* inst, int j) {
  const IRInst::Operand* op = inst->GetOperand(j);
  if (op == nullptr) return false;
  const IRInst* d = op->parm;
  for (int k = 0; k < 4; ++k) {
    const int c = op->swizzle[k];
    // Selectors above 3 read nothing and need no supplier, so an input made up only of these
    // returns true.
    if (c > 3) continue;
    // Both searches start again from d for every channel, as different channels may come from
    // different definitions.
    if (SuppliedInGroup(d, c)) continue;
    if (!SuppliedAlongChain(d, c)) return false;
  }
  return true;
}
