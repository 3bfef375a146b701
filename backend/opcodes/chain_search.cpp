// Chains come from the shader and can be as long as it is, so both searches
// walk with explicit stacks in the scratch arena instead of recursing.
#include "backend/opcodes/chain_search.h"

#include "backend/ir/arena_containers.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"

namespace {

bool IsOpcode(const IRInst* i, OpTables::Op op) { return i->opInfo->opcode == static_cast<uint32_t>(op); }

// The definition of parent's operand i may join a chain in parent's block.
bool JoinsChain(IRInst* parent, int i, IRInst* child, CFG* cfg) {
  return child != nullptr && child->block == parent->block && child->destRelOffset == 0 &&
         CleanInst(parent, i, child, cfg);
}

void SetPathMark(IRInst* node, bool throughOperand2) {
  node->flags = throughOperand2 ? (node->flags | kInstPathMark) : (node->flags & ~kInstPathMark);
}

Arena* Scratch(CFG* cfg) { return cfg->compiler->MakeAp(Compiler::kScratchArena); }

}  // namespace

bool CleanInst(IRInst* parent, int i, IRInst* child, CFG* cfg) {
  if ((child->flags & kInstInvariant) != 0) return false;
  if (!child->HasSingleUseIgnoreInvariance(cfg)) return false;
  if (child->clamp || child->resultShift != 0) return false;
  if (!IsOpcode(parent, OpTables::IrPhi) && (parent->GetOperand(i)->flags & (kOperandNegate | kOperandAbs)) != 0) {
    return false;
  }
  return (child->flags & kInstPartialWrite) == 0;
}

bool IsInstRearrangeCandidate(IRInst* parent, int i, CFG* cfg) {
  IRInst* child = parent->GetParm(i);
  return child != nullptr && child->opInfo->opcode == parent->opInfo->opcode && JoinsChain(parent, i, child, cfg);
}

// Depth first from the top, operand 1 before operand 2. The best path is kept
// as a copy; only the entries the path changed since the last copy are copied
// again, so the work stays linear in the nodes visited.
int FindDeepest(IRInst* top, CFG* cfg, IRInst** deepest) {
  Arena* scratch = Scratch(cfg);
  Vector<IRInst*>* path = Vector<IRInst*>::Create(scratch, 8);
  Vector<IRInst*>* best = Vector<IRInst*>::Create(scratch, 8);
  uint32_t length = 0;      // of the path
  uint32_t bestLength = 0;
  uint32_t agreeing = 0;    // path and best agree below this length
  (*path)[length++] = top;
  for (;;) {
    IRInst* t = (*path)[length - 1];
    if (t->GetParm(1) != t->GetParm(2)) {
      if (IsInstRearrangeCandidate(t, 1, cfg)) {
        (*path)[length++] = t->GetParm(1);
        continue;
      }
      if (IsInstRearrangeCandidate(t, 2, cfg)) {
        (*path)[length++] = t->GetParm(2);
        continue;
      }
    }
    // A leaf: a longer path becomes the best one (ties keep the earlier).
    if (length > bestLength) {
      for (uint32_t k = agreeing; k < length; ++k) (*best)[k] = (*path)[k];
      bestLength = length;
      agreeing = length;
    }
    // Back up to the nearest node whose operand-1 branch is done and whose
    // operand 2 continues the chain.
    bool resumed = false;
    while (length > 1) {
      IRInst* popped = (*path)[--length];
      if (length < agreeing) agreeing = length;
      IRInst* p = (*path)[length - 1];
      if (p->GetParm(1) == popped && IsInstRearrangeCandidate(p, 2, cfg)) {
        (*path)[length++] = p->GetParm(2);
        resumed = true;
        break;
      }
    }
    if (!resumed) break;
  }
  for (uint32_t k = 0; k + 1 < bestLength; ++k) {
    IRInst* node = (*best)[k];
    SetPathMark(node, (*best)[k + 1] != node->GetParm(1));
  }
  *deepest = (*best)[bestLength - 1];
  InternalVector::Release(best);
  InternalVector::Release(path);
  return static_cast<int>(bestLength);
}

// Frame k of the stack stands for a node of depth depth + k + 1; its state
// word holds the stage (0 new, 1 waiting for the operand-1 side, 2 waiting for
// the operand-2 side) in the low two bits and the operand-1 answer above them.
int FindDeepestAddSubInt(IRInst* node, int depth, CFG* cfg, IRInst** deepest, int* deepestDepth) {
  Arena* scratch = Scratch(cfg);
  Vector<IRInst*>* nodes = Vector<IRInst*>::Create(scratch, 8);
  Vector<int64_t>* states = Vector<int64_t>::Create(scratch, 8);
  auto continues = [cfg](IRInst* n, int k) {
    IRInst* c = n->GetParm(k);
    return c != nullptr && (IsOpcode(c, OpTables::IrAddInt) || IsOpcode(c, OpTables::IrSubInt)) &&
           JoinsChain(n, k, c, cfg);
  };
  uint32_t count = 0;
  (*nodes)[count] = node;
  (*states)[count++] = 0;
  int result = 0;
  while (count > 0) {
    uint32_t k = count - 1;
    IRInst* f = (*nodes)[k];
    int fDepth = depth + static_cast<int>(k);
    int d = fDepth + 1;
    int64_t state = (*states)[k];
    bool sidesDiffer = f->GetParm(1) != f->GetParm(2);
    int left;
    int right = d;
    int stage = static_cast<int>(state & 3);
    if (stage == 2) {
      left = static_cast<int>(state >> 2);
      right = result;
    } else {
      if (stage == 0) {
        if (sidesDiffer && continues(f, 1)) {
          (*states)[k] = 1;
          (*nodes)[count] = f->GetParm(1);
          (*states)[count++] = 0;
          continue;
        }
        left = d;
      } else {
        left = result;
      }
      // A subtraction's subtrahend never continues the chain.
      if (sidesDiffer && IsOpcode(f, OpTables::IrAddInt) && continues(f, 2)) {
        (*states)[k] = 2 | (int64_t{left} << 2);
        (*nodes)[count] = f->GetParm(2);
        (*states)[count++] = 0;
        continue;
      }
    }
    if (left == d && right == d) {
      // A leaf; only a strictly deeper one replaces the recorded deepest.
      if (*deepestDepth > fDepth) {
        result = *deepestDepth;
      } else {
        *deepest = f;
        *deepestDepth = d;
        SetPathMark(f, false);
        result = d;
      }
    } else {
      SetPathMark(f, left < right);
      result = left > right ? left : right;
    }
    --count;
  }
  InternalVector::Release(states);
  InternalVector::Release(nodes);
  return result;
}
