// Chains of one associative operation made shallower: the constants found
// along a chain are folded into one, long mixed integer add/subtract chains
// become a sum of added terms minus a sum of subtracted terms, and a linear
// chain is turned into two interleaved chains of half its length.
#include "backend/opcodes/tree_rearrange.h"

#include "backend/ir/arena_containers.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_conversions.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/required_channels.h"
#include "backend/ir/use_links.h"
#include "backend/opcodes/chain_search.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"

namespace {

constexpr int kTreeRebalanceFlag = 36;

bool Is(const IRInst* i, OpTables::Op op) { return i != nullptr && i->opInfo->opcode == static_cast<uint32_t>(op); }

IRInst* ChainChild(const IRInst* node) { return node->GetParm(ChainSource(node)); }

// The chain continues through source k.
void SetChainSource(IRInst* node, int k) {
  node->flags = k == 2 ? (node->flags | kInstPathMark) : (node->flags & ~kInstPathMark);
}

// A one-channel operand of a scalar operation: the channel in w for source 1,
// in x for source 2, any elsewhere.
SwizzleOrMaskInfo ScalarSide(int channel, int source) {
  SwizzleOrMaskInfo s(kAnyChannel, kAnyChannel, kAnyChannel, kAnyChannel);
  s.Set(source == 1 ? 3 : 0, channel);
  return s;
}

int FirstChannel(SwizzleOrMaskInfo s) {
  const int c = FindBroadcastSwizzle(s);
  return c < 0 ? 255 : c;
}

using Input = LinkedInput;

Input Read(const IRInst* inst, int k) { return ReadLinkedInput(inst, k); }

// Operand k reads the input (linked with use bookkeeping). In a scalar
// operation a swizzle arriving from source `from` is placed for source k.
void Write(IRInst* inst, int k, Input in, bool scalar, int from, Compiler* c) {
  if (scalar && from != k) in.swizzle = ScalarSide(FirstChannel(in.swizzle), k);
  WriteLinkedInput(inst, k, in, c);
}

IRInst* AsInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }

// Takes inst out of its list (it stays alive) and puts it right before pos.
void MoveBefore(IRInst* inst, IRInst* pos) {
  inst->DListNode::Remove();
  pos->block->InsertBefore(*pos, *inst);
}

// A chain node e leaves the chain: its parent's chain source reads e's chain
// input instead, and e goes when unused.
void Bypass(IRInst* parent, IRInst* e, bool scalar, Compiler* c) {
  CFG* cfg = c->currentCfg;
  const bool lists = CfgKeepsUseLists(cfg);
  const int from = ChainSource(e);
  const Input in = Read(e, from);
  Write(parent, ChainSource(parent), in, scalar, from, c);
  if (!lists) {
    if (in.def != nullptr) CountOneMoreUse(in.def, cfg);
    --e->useCount;
  }
  if ((e->flags & kInstAlive) != 0) e->KillIfNotUsed(c, false);
}

// The node of the chain from top whose chain source reads node; null when
// none is met within limit steps.
IRInst* ChainParent(IRInst* top, IRInst* node, int limit) {
  for (IRInst* p = top; p != nullptr && limit-- > 0; p = ChainChild(p)) {
    if (ChainChild(p) == node) return p;
  }
  return nullptr;
}

// ----------------------------------------------------- constant folding

// Values of a node's constant, per channel written by its mask.
bool ConstantOf(IRInst* node, bool scalar, NumberRep* v) {
  for (int c = 0; c < 4; ++c) v[c].u = 0;
  return node->SrcIsConstGetValue(OffChainSource(node), node->operands[0].swizzle, scalar, v);
}

// The folded constant of the chain's constant nodes (all writing mask m):
// in mixed mode the signed sum, received as is or negated by R; otherwise the
// operation applied across the constants in list order. False when an
// operation cannot be evaluated.
bool FoldedValue(Vector<IRInst*>* list, IRInst* receiving, bool mixed, bool scalar, SwizzleOrMaskInfo m,
                 NumberRep* out, Compiler* compiler) {
  const uint32_t n = list->Count();
  NumberRep v[4];
  for (int c = 0; c < 4; ++c) out[c].u = 0;
  if (mixed) {
    // Computed in unsigned 32 bits: the integer add wraps, and so does -INT_MIN.
    uint32_t sum[4] = {};
    for (uint32_t k = 0; k < n; ++k) {
      IRInst* e = (*list)[k];
      ConstantOf(e, scalar, v);
      // x - k subtracts its constant; k - x (only ever the deepest node) adds it.
      const bool subtracted = Is(e, OpTables::IrSubInt) && OffChainSource(e) == 2;
      for (int c = 0; c < 4; ++c) sum[c] += subtracted ? 0u - v[c].u : v[c].u;
    }
    // k - x receives the sum; x - k receives its negation.
    const bool negate = Is(receiving, OpTables::IrSubInt) && OffChainSource(receiving) == 2;
    for (int c = 0; c < 4; ++c) {
      if (m[c] == 0) out[c].u = negate ? 0u - sum[c] : sum[c];
    }
    return true;
  }
  ConstantOf((*list)[0], scalar, out);
  for (uint32_t k = 1; k < n; ++k) {
    IRInst* e = (*list)[k];
    ConstantOf(e, scalar, v);
    for (int c = 0; c < 4; ++c) {
      if (m[c] != 0) continue;
      NumberRep in[3];
      in[0].u = 0;
      in[1] = v[c];
      in[2] = out[c];
      NumberRep r;
      if (!e->opInfo->EvalBool(r, in, compiler)) return false;
      out[c] = r;
    }
  }
  return true;
}

// --------------------------------------------------- add/subtract split

// Whether a stands after b in b's block (false across blocks).
bool StandsAfter(const IRInst* a, const IRInst* b) {
  if (a == nullptr || b == nullptr || a->block != b->block || a == b) return false;
  for (const DListLink* p = b->next; p != nullptr && p->next != nullptr; p = p->next) {
    if (p == a) return true;
  }
  return false;
}

// reader (a chain node below top) now reads c, which top read before. When c
// stands after reader in their block, either c moves right before reader (none
// of its own inputs lies between them), or the chain nodes from reader up to
// top that stand before c move right after it, in their order. Either way c
// stays after its inputs and before every reader.
void KeepBeforeReader(IRInst* c, IRInst* reader, IRInst* top, int depth, Compiler* compiler) {
  if (!StandsAfter(c, reader)) return;
  bool inputBetween = false;
  for (DListLink* p = reader->next; p != c; p = p->next) {
    const IRInst* x = AsInst(p);
    for (int k = 1; k <= c->numInputs && !inputBetween; ++k) inputBetween = c->GetParm(k) == x;
    if (inputBetween) break;
  }
  if (!inputBetween) {
    MoveBefore(c, reader);
    return;
  }
  // The chain nodes between reader and top are marked and collected in block
  // order, then follow c.
  int steps = depth;
  for (IRInst* n = ChainChild(top); n != nullptr && steps-- > 0; n = ChainChild(n)) {
    n->flags |= kInstRearrangeMark;
    if (n == reader) break;
  }
  Vector<IRInst*>* moving = Vector<IRInst*>::Create(compiler->MakeAp(Compiler::kScratchArena), 4);
  for (DListLink* p = reader; p != c; p = p->next) {
    IRInst* x = AsInst(p);
    if ((x->flags & kInstRearrangeMark) != 0) moving->Append(x);
  }
  for (IRInst* n = ChainChild(top); n != nullptr && (n->flags & kInstRearrangeMark) != 0; n = ChainChild(n)) {
    n->flags &= ~kInstRearrangeMark;
  }
  IRInst* after = c;
  for (uint32_t k = 0; k < moving->Count(); ++k) {
    IRInst* x = (*moving)[k];
    x->DListNode::Remove();
    after->block->InsertAfter(*after, *x);
    after = x;
  }
  InternalVector::Release(moving);
}

struct SplitResult {
  IRInst* prev = nullptr;  // the last subtraction placed
  int subtrahends = 0;     // nodes of the subtrahend chain
};

// top = (main chain of additions) - (subtrahend chain of additions) for a
// mixed chain; depth and deepest describe the main chain afterwards.
SplitResult SplitAddSub(IRInst* top, IRInst*& deepest, int& depth, Compiler* compiler) {
  SplitResult r;
  IRInst* parent = nullptr;
  IRInst* node = top;
  const int steps = depth;
  for (int step = 0; step < steps && node != nullptr; ++step) {
    IRInst* next = node == deepest ? nullptr : ChainChild(node);
    if (!Is(node, OpTables::IrSubInt)) {
      parent = node;
      node = next;
      continue;
    }
    --depth;
    if (r.prev == nullptr) {
      // The first subtraction: top - A takes the subtracted term, and the node
      // adds top's off-chain term instead.
      if (node != top) {
        const Input a = Read(node, 2);
        const Input b = Read(top, ChainSource(top));
        const Input c = Read(top, OffChainSource(top));
        Write(node, 2, c, false, 2, compiler);
        Write(top, 1, b, false, 1, compiler);
        Write(top, 2, a, false, 2, compiler);
        node->opInfo = compiler->Lookup(OpTables::IrAddInt);
        top->opInfo = compiler->Lookup(OpTables::IrSubInt);
        SetChainSource(top, 1);
        KeepBeforeReader(c.def, node, top, steps, compiler);
      }
      r.prev = top;
      parent = node;
    } else {
      // Later subtractions leave the main chain and join the subtrahend
      // chain below prev.
      const int prevSide = r.prev == top ? 2 : ChainSource(r.prev);
      const Input y = Read(node, 1);
      const Input a = Read(node, 2);
      const Input self = Read(parent, ChainSource(parent));
      const Input t = Read(r.prev, prevSide);
      Write(parent, ChainSource(parent), y, false, 1, compiler);
      Write(r.prev, prevSide, self, false, prevSide, compiler);
      Write(node, 1, a, false, 2, compiler);
      Write(node, 2, t, false, prevSide, compiler);
      node->opInfo = compiler->Lookup(OpTables::IrAddInt);
      SetChainSource(node, 1);
      MoveBefore(node, r.prev);
      r.prev = node;
      ++r.subtrahends;
      if (node == deepest) deepest = parent;
    }
    node = next;
  }
  return r;
}

// ------------------------------------------------------ rearrangement

// A source that reads one value in every channel.
bool OneChannelSource(const IRInst* inst, int k) {
  const IRInst::Operand* op = inst->GetOperand(k);
  if (IsBroadcastSwizzle(op->swizzle)) return true;
  const IRInst* d = op->parm;
  return d != nullptr && (d->flags & kInstRearrangeMark) != 0 && WritesOneChannel(d->operands[0].swizzle);
}

// Each source whose definition is a marked one-channel node reads that
// channel in every channel the instruction writes.
void ReadNarrowedSources(IRInst* inst) {
  const SwizzleOrMaskInfo mask = inst->operands[0].swizzle;
  for (int k = 1; k <= 2; ++k) {
    const IRInst* d = inst->GetParm(k);
    if (d == nullptr || (d->flags & kInstRearrangeMark) == 0 || !WritesOneChannel(d->operands[0].swizzle)) continue;
    const int ch = WrittenChannel(d->operands[0].swizzle);
    SwizzleOrMaskInfo s;
    for (int c = 0; c < 4; ++c) s.Set(c, mask[c] != 1 ? ch : kAnyChannel);
    inst->operands[k].swizzle = s;
  }
}

}  // namespace

int ChainSource(const IRInst* node) { return (node->flags & kInstPathMark) != 0 ? 2 : 1; }
int OffChainSource(const IRInst* node) { return 3 - ChainSource(node); }

void RearrangeTree(IRInst* top, IRInst* deepest, int depth, Compiler* compiler) {
  CFG* cfg = compiler->currentCfg;
  if (depth >= compiler->treeDepthLimit) ++cfg->treeFoldCount;
  if (top == nullptr || deepest == nullptr || depth < 1) return;

  IRInst* node = top;
  for (int k = 0; k < depth && node != nullptr; ++k) {
    node->flags |= kInstRearrangeMark;
    if (node == deepest) break;
    node = ChainChild(node);
  }

  // Positions from the deepest node up to the top, kept in the ids for the
  // length of the call: every number at or above the instruction counter is a
  // position, every existing id lies below it.
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  Vector<IRInst*>* range = Vector<IRInst*>::Create(scratch, 8);
  Vector<uint32_t>* ids = Vector<uint32_t>::Create(scratch, 8);
  const uint32_t base = static_cast<uint32_t>(compiler->instIdCounter);
  const bool ordered = deepest != top && deepest->block == top->block && StandsAfter(top, deepest);
  if (ordered) {
    uint32_t k = 0;
    for (DListLink* p = deepest; p != top; p = p->next, ++k) {
      IRInst* x = AsInst(p);
      range->Append(x);
      ids->Append(x->id);
      x->id = base + k;
    }
  }
  auto standsAfter = [base](const IRInst* a, const IRInst* b) { return a->id >= base && b->id >= base && a->id > b->id; };

  const bool scalar = OpTables::IsScalarOp(static_cast<OpTables::Op>(top->opInfo->opcode), compiler);
  const int c0 = FindFirstWrittenChannel(top->operands[0].swizzle);

  if (depth >= 3) {
    IRInst* a = top;
    IRInst* b = top;
    for (int counter = depth + 2; counter > 4; counter -= 2) {
      IRInst* child = ChainChild(a);
      IRInst* grandchild = child != nullptr ? ChainChild(child) : nullptr;
      if (grandchild == nullptr) break;
      const int aSide = ChainSource(a);
      const int childSide = ChainSource(child);
      const int bSide = OffChainSource(b);
      const Input l = Read(b, bSide);
      const Input toChild = Read(a, aSide);
      const Input toGrandchild = Read(child, childSide);
      Write(a, aSide, toGrandchild, scalar, childSide, compiler);
      Write(b, bSide, toChild, scalar, aSide, compiler);
      Write(child, childSide, l, scalar, bSide, compiler);
      if (l.def != nullptr && standsAfter(l.def, child)) MoveBefore(child, b);
      a = grandchild;
      b = child;
    }
  }

  for (uint32_t k = 0; k < range->Count(); ++k) (*range)[k]->id = (*ids)[k];

  if (!scalar) {
    const SwizzleOrMaskInfo narrowMask = c0 >= 0 ? ScalarMask[c0] : SwizzleOrMaskInfo(0u);
    const SwizzleOrMaskInfo narrowSwizzle = c0 >= 0 ? ScalarSwizzle[c0] : SwizzleOrMaskInfo(kIdentitySwizzle);
    if (ordered) {
      for (DListLink* p = deepest; p != top; p = p->next) {
        IRInst* x = AsInst(p);
        if ((x->flags & kInstRearrangeMark) == 0) continue;
        if (OneChannelSource(x, 1) && OneChannelSource(x, 2)) {
          x->operands[0].swizzle = narrowMask;
          const int side = ChainSource(x);
          if (x->operands[side].swizzle.Value() == kIdentitySwizzle) {
            x->operands[side].swizzle = narrowSwizzle;
            WildCardSwizzle(x, side, cfg);
          }
        }
        ReadNarrowedSources(x);
      }
    }
    ReadNarrowedSources(top);
  }

  for (uint32_t k = 0; k < range->Count(); ++k) (*range)[k]->flags &= ~kInstRearrangeMark;
  top->flags &= ~kInstRearrangeMark;
  deepest->flags &= ~kInstRearrangeMark;
  InternalVector::Release(ids);
  InternalVector::Release(range);
}

bool OpcodeInfo::ReWriteMakeComputationTreeBushy(IRInst* user, int, IRInst* inst, Compiler* compiler) {
  if (!compiler->OptFlagIsOn(kTreeRebalanceFlag)) return false;
  const OpTables::Op op = static_cast<OpTables::Op>(inst->opInfo->opcode);
  // The high half of a product is not associative: mulhi(mulhi(a, k1), k2)
  // is not mulhi(a, mulhi(k1, k2)).
  if (op == OpTables::IrMulHiInt || op == OpTables::IrMulHiUInt) return false;
  CFG* cfg = compiler->currentCfg;
  const int limit = compiler->treeDepthLimit;

  // The chain.
  int depth = 0;
  IRInst* deepest = nullptr;
  bool mixed = false;
  if (op != OpTables::IrSubInt) depth = FindDeepest(inst, cfg, &deepest);
  if (op == OpTables::IrSubInt || (op == OpTables::IrAddInt && depth < limit)) {
    IRInst* mixedDeepest = nullptr;
    int best = 0;
    const int mixedDepth = FindDeepestAddSubInt(inst, 0, cfg, &mixedDeepest, &best);
    if (mixedDepth > depth) {
      depth = mixedDepth;
      deepest = mixedDeepest;
      mixed = true;
    } else if (op != OpTables::IrSubInt) {
      // The second search marked its own path; the chain is the first one's.
      depth = FindDeepest(inst, cfg, &deepest);
    }
  }
  const bool scalar = OpTables::IsScalarOp(op, compiler);

  // The constants along the chain and the node above each.
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  Vector<IRInst*>* constants = Vector<IRInst*>::Create(scratch, 2);
  Vector<IRInst*>* parents = Vector<IRInst*>::Create(scratch, 2);
  auto release = [&] {
    InternalVector::Release(parents);
    InternalVector::Release(constants);
  };
  if (depth >= 2) {
    IRInst* parent = user;
    IRInst* node = inst;
    for (int step = 0; step < depth && node != nullptr; ++step) {
      NumberRep v[4];
      const SwizzleOrMaskInfo m = node->operands[0].swizzle;
      bool constant = false;
      if (node != deepest) {
        constant = node->SrcIsConstGetValue(OffChainSource(node), m, scalar, v);
      } else {
        for (int k = 1; k <= node->numInputs && k <= 2 && !constant; ++k) {
          constant = node->SrcIsConstGetValue(k, m, scalar, v);
          if (constant) SetChainSource(node, 3 - k);
        }
      }
      if (constant) {
        constants->Append(node);
        parents->Append(parent);
      }
      if (node == deepest) break;
      parent = node;
      node = ChainChild(node);
    }
  }
  const int count = static_cast<int>(constants->Count());
  if (count <= 1 && depth < limit) {
    release();
    return false;
  }

  // Every node computes the top's channels in place.
  const SwizzleOrMaskInfo m = inst->operands[0].swizzle;
  {
    SwizzleOrMaskInfo aligned;
    for (int c = 0; c < 4; ++c) aligned.Set(c, m[c] == 0 ? c : kAnyChannel);
    const int written = WrittenChannel(m);
    IRInst* node = inst;
    for (int step = 1; step < depth && node != nullptr && node != deepest; ++step) {
      IRInst* child = ChainChild(node);
      if (child == nullptr) break;
      const int side = ChainSource(node);
      if (!scalar) {
        const SwizzleOrMaskInfo through = node->operands[side].swizzle;
        for (int k = 1; k <= 2; ++k) child->operands[k].swizzle = CombineSwizzle(child->operands[k].swizzle, through);
        node->operands[side].swizzle = aligned;
      } else {
        node->operands[side].swizzle = ScalarSide(written, side);
      }
      child->operands[0].swizzle = m;
      node = child;
    }
  }

  bool result = false;
  IRInst* chainTop = inst;
  if (count >= 2) {
    IRInst* last = (*constants)[static_cast<size_t>(count - 1)];
    const int receivingIndex = Is(last, OpTables::IrSubInt) && ChainSource(last) == 2 ? count - 1 : 0;
    IRInst* receiving = (*constants)[static_cast<size_t>(receivingIndex)];
    NumberRep values[4];
    SwizzleOrMaskInfo where;
    for (int c = 0; c < 4; ++c) where.Set(c, m[c] == 0 ? c : kAnyChannel);
    IRInst* folded = nullptr;
    if (FoldedValue(constants, receiving, mixed, scalar, m, values, compiler)) {
      folded = compiler->target->GetConstant(cfg, values, where);
    }

    if (folded != nullptr) {
      ++cfg->treeFoldCount;
      for (int k = count - 1; k >= 0; --k) {
        IRInst* e = (*constants)[static_cast<size_t>(k)];
        if (e == receiving) {
          const int side = OffChainSource(e);
          LinkInput(e, side, folded, compiler);
          IRInst::Operand* opnd = e->GetOperand(side);
          opnd->swizzle = scalar ? ScalarSide(FirstChannel(where), side) : where;
          opnd->CopyFlag(kOperandNegate | kOperandAbs, false);
        } else if (e == inst) {
          const int side = ChainSource(inst);
          const SwizzleOrMaskInfo carried = inst->operands[side].swizzle;
          if (scalar && !WritesOneChannel(m)) compiler->Error(kResultInternal);
          ConvertToMov(inst, side, false, compiler);
          inst->flags &= ~kInstPathMark;
          if (scalar) {
            SwizzleOrMaskInfo s(kAnyChannel, kAnyChannel, kAnyChannel, kAnyChannel);
            s.Set(WrittenChannel(m), side == 1 ? carried[3] : carried[0]);
            inst->operands[1].swizzle = s;
          }
          chainTop = inst->GetParm(1);
          result = true;
        } else {
          IRInst* parent = (*parents)[static_cast<size_t>(k)];
          const bool wasDeepest = e == deepest;
          Bypass(parent, e, scalar, compiler);
          if (wasDeepest) deepest = parent;
        }
      }
      depth -= count - 1;

      if (Fold(receiving, compiler)) {
        if (receiving == inst) {
          result = true;
          chainTop = nullptr;
        } else {
          IRInst* parent = ChainParent(inst, receiving, depth + 1);
          if (parent != nullptr) {
            const int side = ChainSource(parent);
            Input in = Read(receiving, 1);
            in.swizzle = CombineSwizzle(in.swizzle, parent->operands[side].swizzle);
            in.modifiers = parent->operands[side].flags & (kOperandNegate | kOperandAbs);
            const bool lists = CfgKeepsUseLists(cfg);
            Write(parent, side, in, false, side, compiler);
            if (!lists) {
              if (in.def != nullptr) CountOneMoreUse(in.def, cfg);
              --receiving->useCount;
            }
            if ((receiving->flags & kInstAlive) != 0) receiving->KillIfNotUsed(compiler, false);
            if (receiving == deepest) deepest = parent;
            if (receiving == chainTop) chainTop = nullptr;
          }
        }
        --depth;
      }
    }
  }

  // The split, then the rebalancing of each chain.
  SplitResult split;
  if (mixed && chainTop != nullptr && depth >= limit &&
      (Is(chainTop, OpTables::IrAddInt) || Is(chainTop, OpTables::IrSubInt))) {
    split = SplitAddSub(chainTop, deepest, depth, compiler);
  }
  IRInst* mainTop = chainTop;
  if (split.prev != nullptr) mainTop = chainTop->GetParm(ChainSource(chainTop));
  if (depth != 0 && mainTop != nullptr && !Is(mainTop, OpTables::IrSubInt)) {
    RearrangeTree(mainTop, deepest, depth, compiler);
  }
  if (split.subtrahends > 0) RearrangeTree(chainTop->GetParm(2), split.prev, split.subtrahends, compiler);
  release();
  return result;
}
