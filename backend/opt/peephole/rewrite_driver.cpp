// The rewrite phase of a compile: the pass order with its gates and the two
// post-order walks over the operand trees from the roots, one while the CFG
// keeps use lists and one after, with the per-edge step of the second.
#include "backend/ir/arena_stack.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/fold/constant_propagation.h"
#include "backend/opt/peephole/export_merge.h"
#include "backend/opt/peephole/rewrite_driver.h"
#include "backend/opt/peephole/rewrite_hooks.h"
#include "backend/target/hw_limits.h"

namespace {

// Runs the rewrite phase: CFG::Rewrite orders the passes and walks the operand trees twice, first
// with use lists and later with use counts alone. Both walks go from the roots in post-order on
// two parallel stacks, one of instructions and one of operand positions, so operands are normally
// rewritten before their user. A fresh walkNumber serves as the visited stamp, which ends cycles
// through phis without clearing old marks. The second walk visits operands by rising use count and
// keeps that order packed in the position word.
bool Live(const IRInst* i) { return i != nullptr && (i->flags & kInstAlive) != 0; }

// Counts are stored on top of useCountBase: with a base of 100, a useCount of 103 means 3 uses. A
// count below the base reads as 0, as does a null instruction.
int64_t Uses(const IRInst* i, const CFG* cfg) {
  if (i == nullptr) return 0;
  const int64_t n = i->useCount - cfg->useCountBase;
  return n > 0 ? n : 0;
}

// A position word has two forms. Packed, it holds up to four operand numbers, lowest byte first,
// with 0xff for a slot that is empty or used up; otherwise it is a plain operand number, whose top
// byte is zero.
bool Packed(uint32_t w) { return (w >> 24) != 0; }
int Byte(uint32_t w, int b) { return static_cast<int>((w >> (8 * b)) & 0xffu); }
int SignedByte(uint32_t w, int b) { return static_cast<int>(static_cast<int8_t>(Byte(w, b))); }

Arena* Scratch(CFG* cfg) { return cfg->compiler->MakeAp(Compiler::kScratchArena); }

}  // namespace

// Chooses the visiting order and pushes its word. Three operands with 5, 1 and 3 uses give the
// order 2, 3, 1, the word 0xff010302 and the result 2. With no inputs or more than four, the plain
// counter starts at 1. A null inst pushes nothing.
int GetFirstChild(IRInst* inst, stack<int>* positions, CFG* cfg) {
  if (inst == nullptr) return 1;
  const int n = inst->numInputs;
  uint32_t word = 1;
  if (n == 1) {
    word = 0xffffff01u;
  } else if (n >= 2 && n <= 4) {
    int order[4] = {1, 2, 3, 4};
    int64_t key[5] = {};
    for (int i = 1; i <= n; ++i) key[i] = Uses(inst->GetParm(i), cfg);
    if (n == 2) {
      // On a tie operand 2 goes first, unlike the stable sort below, which keeps tied operands in
      // their own order.
      if (!(key[1] < key[2])) {
        order[0] = 2;
        order[1] = 1;
      }
    } else {
      // Stable insertion sort by key.
      for (int i = 1; i < n; ++i) {
        const int p = order[i];
        int j = i - 1;
        while (j >= 0 && key[order[j]] > key[p]) {
          order[j + 1] = order[j];
          --j;
        }
        order[j + 1] = p;
      }
    }
    word = 0;
    for (int b = 0; b < 4; ++b) word |= static_cast<uint32_t>(b < n ? order[b] : 0xff) << (8 * b);
  }
  positions->Push(static_cast<int>(word));
  return Packed(word) ? Byte(word, 0) : 1;
}

// The lowest byte that is not 0xff is the operand being visited. The 0 pushed beneath a root is a
// plain word and comes back as 0.
int CurrentChild(stack<int>* positions) {
  const uint32_t w = static_cast<uint32_t>(positions->Top());
  if (!Packed(w)) return static_cast<int>(w);
  for (int b = 0; b < 4; ++b) {
    if (Byte(w, b) != 0xff) return SignedByte(w, b);
  }
  return 0;
}

// Retires the current operand and returns the next: 0xff010302 becomes 0xff0103ff and yields 3.
// Ask NoMoreChildren first, because once the low three bytes are used up the word is popped and
// not pushed back, which would leave the two stacks uneven.
int NextChild(stack<int>* positions) {
  uint32_t w = static_cast<uint32_t>(positions->Pop());
  if (!Packed(w)) {
    positions->Push(static_cast<int>(w + 1));
    return static_cast<int>(w + 1);
  }
  for (int b = 0; b < 3; ++b) {
    if (Byte(w, b) == 0xff) continue;
    w |= 0xffu << (8 * b);
    positions->Push(static_cast<int>(w));
    return SignedByte(w, b + 1);
  }
  return 0;
}

// The operand being visited still counts as left, so fewer than two means it is the last:
// 0xff01ffff with a count of 3 has only operand 1 left and answers true.
bool NoMoreChildren(stack<int>* positions, int count) {
  const uint32_t w = static_cast<uint32_t>(positions->Top());
  if (!Packed(w)) return static_cast<int>(w) == count;
  if (count < 1) return true;
  const int m = count < 4 ? count : 4;
  int left = 0;
  for (int b = 0; b < m; ++b) {
    if (Byte(w, b) != 0xff) ++left;
  }
  return left < 2;
}


void IRInst::RewriteWithoutUseVector(IRInst* user, int position, CFG* cfg) {
  // Rewrites made earlier in the walk may have killed either end of the edge. A root has no user
  // and passes this test on its own liveness.
  if (!Live(this) || (user != nullptr && !Live(user))) return;
  // The user's operands may have moved since the position was recorded, so the edge is looked up
  // again; if no operand matches, the given position stays.
  if (user != nullptr && user->GetParm(position) != this) {
    for (int k = 1; k <= user->numInputs; ++k) {
      if (user->GetParm(k) == this) {
        position = k;
        break;
      }
    }
  }
  AnyChipPreRewriteInstWithoutUseVector(cfg);
  if (cfg->compiler->target->RewriteInstWithoutUseVector(user, position, this, cfg)) {
    // Met again through another user edge, it is walked again.
    walkStamp = static_cast<uint32_t>(cfg->walkNumber) - 1u;
  }
  MergeExportInstructionWithoutUseVectors(this, cfg);
}

// Visits each live root's tree with use lists available. An instruction is stamped before its
// operands are entered and finished after them, so a phi that reaches itself through a loop is not
// entered twice.
void CFG::RewriteWithUseVector() {
  GetDfOrder();
  const uint32_t stamp = static_cast<uint32_t>(++walkNumber);
  const RewriteHooks& p = ActiveRewriteHooks();
  HwLimits* target = compiler->target;
  stack<IRInst*>* insts = stack<IRInst*>::Create(Scratch(this));
  stack<int>* positions = stack<int>::Create(Scratch(this));
  const bool outputShift = compiler->OptFlagIsOn(26);
  auto finish = [&](IRInst* x) {
    target->RewriteInstWithUseVector(x, this);
    MergeExportInstruction(x, this);
  };
  for (uint32_t r = 0; rootSet != nullptr && r < rootSet->Count(); ++r) {
    IRInst* root = (*rootSet)[r];
    if (!Live(root)) continue;
    // The null entry marks the bottom of this root's tree; meeting it on top of the stack ends the
    // inner loop.
    insts->Push(nullptr);
    positions->Push(0);
    IRInst* x = root;
    bool descending = true;
    IRInst* child = nullptr;
    while (true) {
      if (descending) {
        descending = false;
        child = nullptr;
        if (x == nullptr) continue;
        // The hook may hand back another instruction, and the walk carries on with that one; the
        // user's operand is not rewritten here.
        if (outputShift) x = p.convertToOutputShift(x, compiler);
        child = x;
        if (x == nullptr || x->walkStamp == stamp) continue;
        x->walkStamp = stamp;
        if (x->GetParm(1) != nullptr) {
          insts->Push(x);
          positions->Push(1);
          x = x->GetParm(1);
          descending = true;
          continue;
        }
        finish(x);
        continue;
      }
      IRInst* u = insts->Top();
      if (u == nullptr) {
        insts->Pop();
        positions->Pop();
        break;
      }
      const int at = positions->Top();
      // A null child ends the operand list early, so operands after it are not visited from this
      // user. numInputs is read afresh each time, since rewriting an operand may change it.
      if (child == nullptr || at >= u->numInputs) {
        insts->Pop();
        positions->Pop();
        finish(u);
        child = u;
        continue;
      }
      positions->Pop();
      positions->Push(at + 1);
      x = u->GetParm(at + 1);
      descending = true;
    }
  }
  p.mergeIfStatements(this);
  InternalVector::Release(positions);
  InternalVector::Release(insts);
}

void CFG::RewriteWithoutUseVector() {
  const uint32_t stamp = static_cast<uint32_t>(++walkNumber);
  stack<IRInst*>* insts = stack<IRInst*>::Create(Scratch(this));
  stack<int>* positions = stack<int>::Create(Scratch(this));
  for (uint32_t r = 0; rootSet != nullptr && r < rootSet->Count(); ++r) {
    IRInst* root = (*rootSet)[r];
    if (!Live(root)) continue;
    insts->Push(nullptr);
    positions->Push(0);
    IRInst* x = root;
    bool descending = true;
    IRInst* child = nullptr;
    while (true) {
      if (descending) {
        descending = false;
        child = x;
        if (x == nullptr || x->walkStamp == stamp) continue;
        x->walkStamp = stamp;
        if (x->GetParm(1) != nullptr) {
          insts->Push(x);
          // GetFirstChild pushes the position word itself, which keeps the two stacks at equal
          // height.
          const int f = GetFirstChild(x, positions, this);
          x = x->GetParm(f);
          descending = true;
          continue;
        }
        // The top of the stacks is the user and the operand through which x was reached, or null
        // and 0 for a root.
        x->RewriteWithoutUseVector(insts->Top(), CurrentChild(positions), this);
        continue;
      }
      IRInst* u = insts->Top();
      if (u == nullptr) {
        insts->Pop();
        positions->Pop();
        break;
      }
      if (child != nullptr && !NoMoreChildren(positions, u->numInputs)) {
        const int q = NextChild(positions);
        x = u->GetParm(q);
        descending = true;
        continue;
      }
      // u comes off both stacks before its rewrite, so that their tops describe the edge from u's
      // own user and not one of u's operands.
      insts->Pop();
      positions->Pop();
      u->RewriteWithoutUseVector(insts->Top(), CurrentChild(positions), this);
      child = u;
    }
  }
  InternalVector::Release(positions);
  InternalVector::Release(insts);
}

void CFG::Rewrite() {
  const RewriteHooks& p = ActiveRewriteHooks();
  HwLimits* target = compiler->target;
  if (compiler->OptFlagIsOn(25)) {
    if (compiler->OptFlagIsOn(29)) FoldUselessPhis();
    if (compiler->OptFlagIsOn(108)) p.reduceLoadStoreChains(this);
    RewriteWithUseVector();
    stack<IRInst*>* work = stack<IRInst*>::Create(Scratch(this));
    for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) {
      Block* b = static_cast<Block*>(n);
      if (!b->IsIfHeader()) continue;
      // Each header gets a new walk number, so marks left for one header do not count as visits
      // for the next.
      p.checkForCoherence(b, work, static_cast<uint32_t>(++walkNumber), this);
    }
    if (compiler->OptFlagIsOn(30) && compiler->ifConversionMode != 3 && (target->featureBits & (1u << 17)) == 0 &&
        shaderKind == 1) {
      if (!compiler->OptFlagIsOn(31)) p.moveInputFetchesOutOfCF(this);
      p.forwardSubFetchInsts(this);
    }
    if (shaderKind == 3) target->SimplifyLdsAndMem(this);
    InternalVector::Release(work);
  }
  target->FlattenIfsWithCmov(this);
  // The use lists die with the scratch arena after import and export
  // placement; from here on only use counts are kept.
  flags &= ~kCfgUseLists;
  // Records that full constant propagation ran after unrolling, in which case the separate
  // forwarding of constant scratch loads below is skipped.
  bool propagated = false;
  if (compiler->OptFlagIsOn(39) && compiler->retry.unrollBudget >= 1) {
    const bool converted = p.whileToFor(this);
    // A converted loop is enough to try unrolling; without one, option 58 has to ask for it.
    if (converted || compiler->OptFlagIsOn(58)) {
      const bool unrolled = UnrollLoops();
      if (unrolled) {
        if (compiler->OptFlagIsOn(33)) {
          PropagateConstant();
          propagated = true;
        }
        EliminateDeadCode(false);
      }
      if (unrolled || converted) {
        // Conversion and unrolling change the block graph, so the cached orders are dropped before
        // the graph is put back into canonical form.
        InvalidateBlockOrders();
        if (entryBlock != nullptr && exitBlock != nullptr) CanonicalizeGraph(entryBlock, exitBlock);
      }
    }
  }
  // Indexed temporaries read at constant addresses outside unrolled loops.
  if (!propagated && hasScratchLoads != 0) {
    constprop::ForwardConstantScratchLoads(this);
    EliminateDeadCode(false);
  }
  if (shaderKind == 1) target->FixPixelInputArray(compiler);
  if (compiler->OptFlagIsOn(32)) {
    for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) {
      Block* b = static_cast<Block*>(n);
      if (b->IsIfHeader()) p.considerConvertToCmov(b, this, compiler);
    }
  }
  if (compiler->OptFlagIsOn(69)) PackPixelShaderInputs();
  // Comes after the passes that reshape control flow and inputs, so it sees their results; the
  // last dead-code pass then removes what the walk left unused.
  RewriteWithoutUseVector();
  EliminateDeadCode(false);
}
