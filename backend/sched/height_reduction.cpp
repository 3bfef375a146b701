// Local tree-height reduction: in a block bound by the arithmetic units'
// resources rather than by its dependences, a chain of additions or
// multiplications whose links each combine a vector with one channel of a
// scalar is rewritten so that the scalars are combined first by one-channel
// instructions and the vector part takes the combined scalar once.
//
// Output shifts of the removed links move to the new one-channel
// instructions; a multiplication chain whose shifts those cannot hold within
// the target's result-shift range is left as it is.
#include <cstdint>
#include <initializer_list>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/required_channels.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/sched/block_local_index.h"
#include "backend/sched/resource_model.h"
#include "backend/sched/scheduler.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;

// Holds the pass's notes on one instruction. EstimateHeight resets a record to these defaults and
// then sets height, user and operand; the search in ReduceBlockHeight fills in mixedCount and
// root. A record counts as a chain root until IsInnerLink shows that it can be folded into its
// user.
struct HRRecord : ArenaPlaced {
  int32_t height = 1;
  int32_t mixedCount = 0;
  IRInst* user = nullptr;
  int32_t operand = 0;
  bool root = true;
};

IRInst* InstOf(DListLink* l) { return static_cast<IRInst*>(static_cast<DListNode*>(l)); }
bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
uint32_t Opcode(const IRInst* i) { return i->opInfo->opcode; }
bool IsChainOpcode(uint32_t op) { return op == O::IrAddFloat || op == O::IrMulFloat || op == O::IrMulAddFloat; }
uint32_t ChainOp(uint32_t op) { return op == O::IrAddFloat ? O::IrAddFloat : O::IrMulFloat; }

// The channel every byte other than 4 names; -1 when they differ (4 when
// every byte is 4).
int ScalarChannel(SwizzleOrMaskInfo s) {
  int c = 4;
  for (int k = 0; k < 4; ++k) {
    if (s[k] == 4) continue;
    if (c != 4 && s[k] != c) return -1;
    c = s[k];
  }
  return c;
}
bool IsScalar(SwizzleOrMaskInfo s) { return ScalarChannel(s) >= 0; }

// Exactly one of the first two operands is a single-channel read; two scalars or two vectors do
// not count.
bool IsMixed(const IRInst* i) {
  return IsScalar(i->GetOperand(1)->swizzle) != IsScalar(i->GetOperand(2)->swizzle);
}

template <class F>
void ForEachLive(Block* b, F f) {
  // The test of p->next stops the walk at the list's tail link, which is not an instruction.
  for (DListLink* p = b->insts.head.next; p != nullptr && p->next != nullptr; p = p->next) {
    IRInst* i = InstOf(p);
    if (i == b->entryInst || i == b->exitInst || !Alive(i)) continue;
    f(i);
  }
}

}  // namespace

namespace {

// Maps an instruction to its record through its block-local index, and gives null when the index
// lies outside the list. The index alone does not tell which block it belongs to, so InBlock
// checks the block first.
HRRecord* RecordOf(InternalVector* list, const IRInst* i) {
  const int32_t k = BlockLocalIndex(i);
  if (k < 0 || static_cast<uint32_t>(k) >= list->Count()) return nullptr;
  return static_cast<HRRecord*>(*list->At(static_cast<size_t>(k)));
}

}  // namespace

void Scheduler::InitHRInfo(Block* b) {
  Arena* s = compiler->MakeAp(Compiler::kScratchArena);
  ForEachLive(b, [&](IRInst* i) {
    // The index must equal the position the record is about to take. NewHRInst keeps the same rule
    // for instructions made later.
    BlockLocalIndex(i) = static_cast<int32_t>(heightRecords->Count());
    heightRecords->Append(new (s) HRRecord);
  });
}

// Empties the list from its end but keeps the list itself, so the next block's indices start at 0
// again.
void Scheduler::ClearHRInfo() {
  while (heightRecords->Count() != 0) {
    const size_t last = heightRecords->Count() - 1;
    Arena::FreeObject(static_cast<HRRecord*>(*heightRecords->At(last)));
    heightRecords->Remove(last);
  }
}

namespace {

// The instruction's input k is defined in b and has a record there.
HRRecord* InBlock(InternalVector* list, IRInst* def, Block* b) {
  if (def == nullptr || def->block != b || !Alive(def)) return nullptr;
  return RecordOf(list, def);
}

}  // namespace

// Walks the block backwards, so an instruction's height is final before it is passed on to its
// inputs. A height counts the instructions from there down to the end of the longest chain of
// readers: in a chain of three the first gets 3 and the last 1. It must run again after a rewrite,
// since users and operand positions change.
void Scheduler::EstimateHeight(Block* b, int& dependenceHeight, int& resourceHeight) {
  ForEachLive(b, [&](IRInst* i) {
    if (HRRecord* r = RecordOf(heightRecords, i)) *r = HRRecord();
  });
  dependenceHeight = 0;
  resourceModel->ResetResourceUsage();
  for (DListLink* p = b->insts.tail.prev; p != nullptr && p->prev != nullptr; p = p->prev) {
    IRInst* i = InstOf(p);
    // Phis add neither resource use nor height to their inputs, and are not recorded as users.
    if (i == b->entryInst || i == b->exitInst || !Alive(i) || Opcode(i) == O::IrPhi) continue;
    resourceModel->AddUpResourcePerInst(i);
    HRRecord* ri = RecordOf(heightRecords, i);
    if (ri == nullptr) continue;
    for (int k = 1; k <= i->numInputs; ++k) {
      HRRecord* rd = InBlock(heightRecords, i->GetParm(k), b);
      if (rd == nullptr) continue;
      // With several readers the one earliest in the block is left here. IsInnerLink therefore
      // also asks for a single use before it relies on this field.
      rd->user = i;
      rd->operand = k;
      // The longest path wins: a definition read at heights 1 and 4 gets 5.
      if (ri->height + 1 > rd->height) rd->height = ri->height + 1;
      if (rd->height > dependenceHeight) dependenceHeight = rd->height;
    }
  }
  resourceHeight = resourceModel->ComputeResourceHeight();
}

namespace {

// Decides whether an instruction can be dissolved into its user without changing the result. It
// needs the user and operand that EstimateHeight recorded.
bool IsInnerLink(IRInst* i, HRRecord* r, CFG* cfg) {
  const uint32_t op = Opcode(i);
  // A clamp applies to the intermediate value, and a partial write carries channels from another
  // definition; neither survives regrouping.
  if (op != ChainOp(op) || i->clamp || (i->flags & kInstPartialWrite) != 0) return false;
  // The shift of a product can move to another factor, but the shift of a sum scales only the
  // terms below it.
  if (op == O::IrAddFloat && i->resultShift != 0) return false;
  // The combined scalars write one channel, so this test also keeps them from being taken as links
  // in a later round.
  if (i->NumWrittenChannel() < 2 || (i->flags & kInstInvariant) != 0) return false;
  // The link will be killed, so a second reader would lose its value.
  if (i->NumUses(cfg) != 1 || i->ReadAndModifySameSR()) return false;
  IRInst* u = r->user;
  if (u == nullptr || Opcode(u) != op || r->operand < 1) return false;
  const IRInst::Operand* read = u->GetOperand(r->operand);
  if (read == nullptr) return false;
  // The vector operand later replaces this read with its own swizzle, so the read may drop
  // channels but not permute them: (0, 1, 4, 4) passes, (1, 0, 2, 3) does not.
  for (int c = 0; c < 4; ++c) {
    if (read->swizzle[c] != c && read->swizzle[c] != 4) return false;
  }
  // |a + b| is not |a| + |b|, whereas |a * b| is |a| * |b|, which CollectChain makes use of.
  return !(op == O::IrAddFloat && (read->flags & kOperandAbs) != 0);
}

}  // namespace

namespace {

// The shift a new instruction takes of the pending shift s (within the
// target's legal range); s keeps the remainder.
int TakeShift(int& s, HwLimits* hw) {
  int t = s;
  if (s < hw->resultShiftMin) t = hw->resultShiftMin;
  if (s > hw->resultShiftMax) t = hw->resultShiftMax;
  s -= t;
  return t;
}

int LinkShift(Vector<IRInst*>* links, int k, IRInst* root) {
  IRInst* i = (*links)[static_cast<size_t>(k)];
  // The root stays in place and keeps its own shift, so it adds nothing to the pending one.
  return i == root ? 0 : i->resultShift;
}

// True when the output shifts of the non-root links can all be taken by the
// new one-channel instructions, in the order they are made.
bool ShiftsFit(Vector<IRInst*>* links, IRInst* root, HwLimits* hw) {
  const int n = static_cast<int>(links->Count());
  int s = 0;
  for (int i = n - 2; i >= 0; i -= 2) {
    s += LinkShift(links, i, root) + LinkShift(links, i + 1, root);
    TakeShift(s, hw);
  }
  if (n % 2 == 1) {
    s += LinkShift(links, 0, root);
    TakeShift(s, hw);
  }
  for (int k = n / 2 - 1; k > 0; --k) TakeShift(s, hw);
  return s == 0;
}

}  // namespace

namespace {

// The chain under root, collected into links and their scalar operand
// positions; negations and absolute values on inner links move into those
// links' operands, which keeps every value as it was.
void CollectChain(InternalVector* records, Arena* s, Block* b, IRInst* root, Vector<IRInst*>* links,
                  Vector<IRInst*>* positions) {
  // The work list is a stack that starts with the root, so a link is stored before the links that
  // feed it, and the root, if it has a scalar operand, is at index 0.
  Vector<IRInst*>* work = Vector<IRInst*>::Create(s, 2);
  work->Append(root);
  while (work->Count() != 0) {
    IRInst* i = (*work)[work->Count() - 1];
    work->Remove(work->Count() - 1);
    for (int k = 1; k <= 2; ++k) {
      IRInst* d = i->GetParm(k);
      HRRecord* rd = InBlock(records, d, b);
      if (rd == nullptr || rd->root) continue;
      IRInst::Operand* op = i->GetOperand(k);
      // The absolute value makes the factors' own signs irrelevant, so their negations are
      // dropped. A negation on the outer read stays there. This happens before d is visited, so
      // modifiers can sink further down the chain.
      if ((op->flags & kOperandAbs) != 0 && Opcode(d) == O::IrMulFloat) {
        for (int j = 1; j <= 2; ++j) {
          d->GetOperand(j)->flags |= kOperandAbs;
          d->GetOperand(j)->flags &= ~kOperandNegate;
        }
        op->flags &= ~kOperandAbs;
      }
      if ((op->flags & kOperandNegate) != 0 && (op->flags & kOperandAbs) == 0 && Opcode(d) == O::IrAddFloat) {
        // -(a + b) becomes (-a) + (-b); toggling lets a negation already there cancel.
        for (int j = 1; j <= 2; ++j) d->GetOperand(j)->flags ^= kOperandNegate;
        op->flags &= ~kOperandNegate;
      }
      work->Append(d);
    }
    if (IsScalar(i->GetOperand(1)->swizzle)) {
      links->Append(i);
      // The position, 1 or 2, is stored as a pointer value and must be read only through Position,
      // never dereferenced.
      positions->Append(reinterpret_cast<IRInst*>(intptr_t{1}));
    } else if (IsScalar(i->GetOperand(2)->swizzle)) {
      links->Append(i);
      positions->Append(reinterpret_cast<IRInst*>(intptr_t{2}));
    }
  }
  InternalVector::Release(work);
}

int Position(Vector<IRInst*>* positions, size_t k) {
  return static_cast<int>(reinterpret_cast<intptr_t>((*positions)[k]));
}

void ReadWith(IRInst* i, int k, IRInst* def, SwizzleOrMaskInfo swizzle, uint32_t modifiers, Compiler* c) {
  i->SetParm(k, def, false, c);
  IRInst::Operand* op = i->GetOperand(k);
  op->swizzle = swizzle;
  // Only negation and absolute value are replaced; the operand's other flags stay.
  op->flags = (op->flags & ~(kOperandNegate | kOperandAbs)) | (modifiers & (kOperandNegate | kOperandAbs));
}

constexpr SwizzleOrMaskInfo kWWWW(3, 3, 3, 3);
constexpr SwizzleOrMaskInfo kIdentitySwz(0, 1, 2, 3);

}  // namespace

// Makes a two-input instruction with its own register number and a record, but does not place it
// in the block; the caller inserts it.
IRInst* Scheduler::NewHRInst(uint32_t op, SwizzleOrMaskInfo mask) {
  Arena* ir = compiler->MakeAp(Compiler::kIRArena);
  IRInst* n = new (ir) IRInst(static_cast<O::Op>(op), compiler);
  n->operands[0].regType = O::kRegR;
  n->operands[0].regNum = static_cast<int32_t>(n->id);
  n->operands[0].swizzle = mask;
  if (n->numOutputs == 0) n->numOutputs = 1;
  if (n->numInputs < 2) n->numInputs = 2;
  BlockLocalIndex(n) = static_cast<int32_t>(heightRecords->Count());
  heightRecords->Append(new (compiler->MakeAp(Compiler::kScratchArena)) HRRecord);
  return n;
}

// Rewrites ((v * a) * b) * c, with scalars a, b and c, as t0 = b * a, t1 = t0 * c, v * t1: two of
// the three vector operations become one-channel ones. Returns false when the chain is refused.
bool Scheduler::ReassociateScalarOperands(Block* b, IRInst* root) {
  Arena* s = compiler->MakeAp(Compiler::kScratchArena);
  HwLimits* hw = compiler->target;
  Vector<IRInst*>* links = Vector<IRInst*>::Create(s, 2);
  Vector<IRInst*>* positions = Vector<IRInst*>::Create(s, 2);
  CollectChain(heightRecords, s, b, root, links, positions);
  const int n = static_cast<int>(links->Count());
  // CollectChain may already have moved modifiers by now, but the values are unchanged, so
  // returning here leaves a correct block.
  if (n < 2 || !ShiftsFit(links, root, hw)) {
    InternalVector::Release(positions);
    InternalVector::Release(links);
    return false;
  }
  const uint32_t op = ChainOp(Opcode(root));
  const SwizzleOrMaskInfo wOnly = ScalarMask[3];
  Vector<IRInst*>* made = Vector<IRInst*>::Create(s, 2);
  int shift = 0;
  // Operand k of t reads the scalar operand of link i into channel w.
  auto readScalar = [&](IRInst* t, int k, int i) {
    IRInst* link = (*links)[static_cast<size_t>(i)];
    const int p = Position(positions, static_cast<size_t>(i));
    const IRInst::Operand* from = link->GetOperand(p);
    const int c = ScalarChannel(from->swizzle);
    // The new instruction writes only w, so just the last position reads: a scalar taken from
    // channel 1 becomes (4, 4, 4, 1).
    ReadWith(t, k, link->GetParm(p), SwizzleOrMaskInfo(4, 4, 4, c == 4 ? 0 : c), from->flags, compiler);
    if (link != root) shift += link->resultShift;
  };
  auto finish = [&](IRInst* t) {
    t->resultShift = TakeShift(shift, hw);
    made->Append(t);
  };
  for (int i = n - 2; i >= 0; i -= 2) {
    IRInst* t = NewHRInst(op, wOnly);
    readScalar(t, 1, i);
    readScalar(t, 2, i + 1);
    finish(t);
  }
  size_t current = 0;
  if (n % 2 == 1) {
    IRInst* t = NewHRInst(op, wOnly);
    ReadWith(t, 1, (*made)[0], kWWWW, 0, compiler);
    readScalar(t, 2, 0);
    finish(t);
    // The first partial result has been consumed by the odd link's instruction, so the joining
    // loop starts after it.
    current = 1;
  }
  // Works as a queue: two results leave at the front and their combination joins at the back. For
  // n = 5, made holds t0, t1 and t2 = t0 with link 0; then t3 joins t1 and t2 and is the total.
  while (current + 1 < made->Count()) {
    IRInst* t = NewHRInst(op, wOnly);
    ReadWith(t, 1, (*made)[current], kWWWW, 0, compiler);
    ReadWith(t, 2, (*made)[current + 1], kWWWW, 0, compiler);
    finish(t);
    current += 2;
  }
  IRInst* total = (*made)[made->Count() - 1];

  // The vector part of each removed link goes straight to its user.
  for (int i = n - 1; i >= 0; --i) {
    IRInst* link = (*links)[static_cast<size_t>(i)];
    if (link == root) break;
    // Positions are 1 and 2, so this picks the other operand.
    const int q = 3 - Position(positions, static_cast<size_t>(i));
    HRRecord* r = RecordOf(heightRecords, link);
    IRInst* u = r->user;
    const IRInst::Operand* at = u->GetOperand(r->operand);
    const IRInst::Operand* other = link->GetOperand(q);
    // Negations on the user's read and on the link's operand cancel when both are set.
    const uint32_t neg = (at->flags ^ other->flags) & kOperandNegate;
    ReadWith(u, r->operand, link->GetParm(q), other->swizzle, neg | (other->flags & kOperandAbs), compiler);
    link->Kill(false, compiler);
  }

  if ((*links)[0] == root) {
    // The order of creation puts each partial result before the instruction that reads it.
    for (uint32_t k = 0; k < made->Count(); ++k) b->InsertBefore(*root, *(*made)[k]);
    ReadWith(root, Position(positions, 0), total, kWWWW, 0, compiler);
  } else {
    // The root has no scalar operand to replace, so v takes over its two operands and the root
    // combines v with the total. The root keeps its destination, clamp and shift, and its readers
    // need no change.
    IRInst* v = NewHRInst(op, root->operands[0].swizzle);
    for (int k = 1; k <= 2; ++k) {
      const IRInst::Operand* from = root->GetOperand(k);
      ReadWith(v, k, root->GetParm(k), from->swizzle, from->flags, compiler);
    }
    b->InsertBefore(*root, *v);
    ReadWith(root, 1, v, kIdentitySwz, 0, compiler);
    for (uint32_t k = 0; k < made->Count(); ++k) b->InsertBefore(*root, *(*made)[k]);
    ReadWith(root, 2, total, kWWWW, 0, compiler);
    OptSwizzlesOfParallelOpToAny(root);
  }
  InternalVector::Release(made);
  InternalVector::Release(positions);
  InternalVector::Release(links);
  return true;
}

void Scheduler::ReduceBlockHeight(Block* b) {
  InitHRInfo(b);
  int dependenceHeight = 0;
  int resourceHeight = 0;
  EstimateHeight(b, dependenceHeight, resourceHeight);
  // Each success changes uses and resource needs, so the search restarts with fresh estimates, and
  // it ends once resources no longer dominate.
  while (resourceHeight > dependenceHeight && resourceModel->NeedMoreFlexibleInsts()) {
    IRInst* chain = nullptr;
    ForEachLive(b, [&](IRInst* i) {
      if (chain != nullptr || !IsChainOpcode(Opcode(i))) return;
      HRRecord* r = RecordOf(heightRecords, i);
      if (r == nullptr) return;
      // The forward walk settles an input's root flag and count before its user adds them, so the
      // counts of inner links gather at the root.
      if (IsInnerLink(i, r, cfg)) r->root = false;
      if (IsMixed(i)) ++r->mixedCount;
      for (int k = 1; k <= 2; ++k) {
        HRRecord* rd = InBlock(heightRecords, i->GetParm(k), b);
        if (rd != nullptr && !rd->root) r->mixedCount += rd->mixedCount;
      }
      // One scalar alone leaves nothing to combine.
      if (r->root && r->mixedCount >= 2) chain = i;
    });
    // A refused chain would be found again: the block stays as it is now.
    if (chain == nullptr || !ReassociateScalarOperands(b, chain)) break;
    EstimateHeight(b, dependenceHeight, resourceHeight);
  }
  ClearHRInfo();
}

// Sets the members that the other methods read, then handles each block separately; blocks with
// fewer than three live instructions are passed over. The record list is shared by all blocks,
// emptied after each one and released at the end.
void Scheduler::LocalHeightReduction(CFG* graph) {
  cfg = graph;
  compiler = graph->compiler;
  resourceModel = compiler->target->GetTargetSchedModel();
  heightRecords = InternalVector::Create(compiler->MakeAp(Compiler::kScratchArena), 2);
  for (DListNode* p = cfg->blocks.First(); p != nullptr; p = p->Next()) {
    Block* b = static_cast<Block*>(p);
    int count = 0;
    ForEachLive(b, [&](IRInst*) { ++count; });
    if (count >= 3) ReduceBlockHeight(b);
  }
  InternalVector::Release(heightRecords);
  heightRecords = nullptr;
}
