// Dependence reduction over SSA form, channel by channel: which result
// channels every instruction really has to deliver (liveness from the roots,
// with webs of definitions that together supply one read), then the rewrite
// that follows from it: write masks and swizzles shrink, every operand is
// bound to the instruction producing the channels it reads, partial-write
// inputs are tied to the nearest earlier definition that passes channels on
// (or dropped), and every reader enters its definition's new use list.
#include <new>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/mix_folding.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/required_channels.h"
#include "backend/ir/use_links.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/reshape.h"
#include "backend/target/hw_limits.h"
#include "backend/target/vertex_fetch_fields.h"

namespace {

namespace O = OpTables;

// Swizzles and write masks share one type but are coded differently. In an operand, entries 0 to 3
// name a source channel and 4 reads none; in a result, 1 marks a channel that is not written. So
// this value belongs on operands and the next one on results.
constexpr uint32_t kAny = 0x04040404u;
constexpr uint32_t kNothingWritten = 0x01010101u;
constexpr RequiredChannels kAllChannels(1, 1, 1, 1);
constexpr RequiredChannels kJustX(1, 0, 0, 0);
constexpr uint32_t kExcludedFromChannelWork = kInstOutputSlot | kInstNoRegAlloc;
// Set by the conversion of pre-assigned registers to scratch memory.
constexpr uint32_t kCfgScratchConverted = 0x800000;
constexpr uint32_t kOpKindLoad = 34;
constexpr uint32_t kOpKindProjection = 27;
// Texture dimensions whose coordinate carries an extra w: "2d_plus_w" and
// "cubemap_plus_w".
constexpr uint32_t kDim2dPlusW = 10;
constexpr uint32_t kDimCubePlusW = 11;
// Resource records: six words, the texture dimension in word 1.
constexpr int64_t kResourceRecordWords = 6;

IRInst* AsInst(DListLink* l) { return static_cast<IRInst*>(static_cast<DListNode*>(l)); }
bool IsAlive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool IsPhi(const IRInst* i) { return i->opInfo->opcode == O::IrPhi; }
uint32_t Kind(const IRInst* i) { return i->opInfo->opKind; }
bool HasPW(const IRInst* i) { return (i->flags & kInstPartialWrite) != 0 && i->numInputs >= 1; }
bool ValidType(uint32_t t) { return t < kNoRegType; }

// Any mask entry other than 1 counts as written, not just 0. A mask of 0, 1, 1, 0 gives the set x
// and w.
RequiredChannels Written(SwizzleOrMaskInfo m) {
  RequiredChannels r;
  for (int c = 0; c < 4; ++c) r.Set(c, m[c] != 1 ? 1 : 0);
  return r;
}
RequiredChannels And(RequiredChannels a, RequiredChannels b) { return RequiredChannels(a.bits & b.bits); }
RequiredChannels Or(RequiredChannels a, RequiredChannels b) { return RequiredChannels(a.bits | b.bits); }
RequiredChannels Minus(RequiredChannels a, RequiredChannels b) { return RequiredChannels(a.bits & ~b.bits); }
bool Empty(RequiredChannels r) { return r.bits == 0; }
// Written exactly where r holds a channel.
SwizzleOrMaskInfo MaskOf(RequiredChannels r) {
  SwizzleOrMaskInfo m;
  for (int c = 0; c < 4; ++c) m.Set(c, r[c] != 0 ? 0 : 1);
  return m;
}
// Entries whose req byte is 0 become any.
SwizzleOrMaskInfo AnyWhereUnread(SwizzleOrMaskInfo s, RequiredChannels req) {
  for (int c = 0; c < 4; ++c)
    if (req[c] == 0) s.Set(c, 4);
  return s;
}

// The partial-write operand, when there is one, is the last input. With three inputs and the flag
// set, inputs 1 and 2 are ordinary and input 3 carries the prior value.
int OrdinaryInputs(const IRInst* i) { return i->numInputs - (HasPW(i) ? 1 : 0); }
// A negative count from the opcode table means that every input belongs to the operation. Inputs
// past a non-negative count are treated by the callers as read in all four channels.
bool IsOperationInput(const IRInst* i, int k) {
  const int n = i->opInfo->OperationInputs(i);
  return n < 0 || k <= n;
}

template <class T>
T PopLast(Vector<T>* v) {
  // The vector must not be empty: with a count of 0 the index would wrap around.
  T x = (*v)[v->Count() - 1];
  v->Remove(v->Count() - 1);
  return x;
}

// A reader is entered once for each input that names def, so an instruction reading def twice
// appears twice. The list is created on demand because definitions made during the pass never went
// through Initialise.
void AppendUse(IRInst* def, IRInst* reader, Compiler* c) {
  if (def->useList == nullptr) def->useList = Vector<IRInst*>::Create(c->arenas[Compiler::kScratchArena], 2);
  def->useList->Append(reader);
}

bool IsSpecialExport(const CFG* cfg, const IRInst* i) {
  const IRInst* special[] = {cfg->colorExport,   cfg->depthExport,    cfg->positionExport,
                             cfg->pointSizeExport, cfg->stencilExport, cfg->maskExport,
                             cfg->edgeFlagExport, cfg->rtaExport,      cfg->vpaExport};
  for (const IRInst* s : special)
    if (s == i) return true;
  return false;
}
bool IsExportKind(const IRInst* i) { return Kind(i) == 14 || Kind(i) == 18; }

// The texture dimension of the fetch's resource; -1 when the fetch names no
// record the CFG's table holds.
int64_t ResourceDimension(const CFG* cfg, const IRInst* fetch) {
  // The index is taken as signed so that a negative value is rejected along with one past the
  // table. Record 2, for example, has its dimension at word 2 * 6 + 1 = 13.
  const int64_t n = static_cast<int32_t>(fetch->kindData[0]);
  if (cfg->resourceTable == nullptr || n < 0 || n >= cfg->resourceRecords) return -1;
  return static_cast<const uint32_t*>(cfg->resourceTable)[n * kResourceRecordWords + 1];
}

// State shared by the steps of one run. The demand itself is kept on the instructions, in
// walkChannels: Propagate fills it in, and Rebind, Repair and PassThrough rely on it being final.
struct Reduction {
  CFG* cfg;
  Compiler* c;
  HwLimits* target;
  // Union-find parents indexed by instruction id. Definitions that together supply one read end up
  // under one root.
  int32_t* web;
  // By instruction id, the earlier definition whose channels must survive a partial write, or
  // null. Rebind fills it in and Repair applies it.
  IRInst** prior;
  // Number of ids in existence when the pass began, and so the bound for indexing web and prior.
  // Instructions created later have ids at or above it and must not be looked up in either array.
  uint32_t slots;
  Vector<IRInst*>* work;

  // Instructions made during the pass have no slot: each is a web of its own.
  int WebOf(const IRInst* i) {
    return i->id < slots ? Find(static_cast<int>(i->id), web) : static_cast<int>(i->id);
  }
  // Both arguments must be roots, since Union writes the parent entry directly. The first web seen
  // becomes best and later ones are hung below it: with best 5 and r 9, parent[9] becomes 5 and
  // best stays 5, still a root.
  void JoinInto(int& best, int r) {
    if (best < 0) {
      best = r;
    } else if (r != best && static_cast<uint32_t>(r) < slots && static_cast<uint32_t>(best) < slots) {
      Union(best, r, web);
    }
  }
  void Push(IRInst* i) { work->Append(i); }
  IRInst* Pop() { return PopLast(work); }
  IRInst* PriorOf(const IRInst* i) const { return i->id < slots ? prior[i->id] : nullptr; }

  void PruneRoots();
  void Initialise();
  void Seed();
  void Propagate();
  void UndefinedW(IRInst* inst);
  void PropagateInput(IRInst* inst, int k);
  void PhiChain(IRInst* d, RequiredChannels used, int& best);
  void Rebind();
  void RebindInput(IRInst* inst, int k, SwizzleOrMaskInfo newmask);
  void Repair();
  void SplitOutputModifier(IRInst* inst);
  void PassThrough();
};

void Reduction::PruneRoots() {
  Vector<IRInst*>* roots = cfg->rootSet;
  if (roots == nullptr) return;
  Arena* scratch = c->arenas[Compiler::kScratchArena];
  Vector<IRInst*>* found = Vector<IRInst*>::Create(scratch, 2);
  // Matches are collected first and removed after the scan, because taking entries out of the root
  // set while indexing it would shift the ones not yet visited.
  auto sweep = [&](auto&& candidate) {
    while (found->Count() != 0) found->Remove(found->Count() - 1);
    for (uint32_t k = 0; k < roots->Count(); ++k) {
      IRInst* i = (*roots)[k];
      if (i == nullptr || !IsAlive(i) || !candidate(i)) continue;
      i->flags &= ~kInstStepOver;
      found->Append(i);
    }
    while (found->Count() != 0) cfg->RemoveFromRootSet(PopLast(found));
  };
  // The two options exclude each other, and 106 wins when both are on: it drops the exports whose
  // register type is not kRegEP, while 107 drops the roots whose type is.
  if (c->OptFlagIsOn(106)) {
    sweep([](IRInst* i) { return IsExportKind(i) && i->operands[0].regType != O::kRegEP; });
  } else if (c->OptFlagIsOn(107)) {
    sweep([](IRInst* i) { return i->operands[0].regType == O::kRegEP; });
  }
  sweep([&](IRInst* i) {
    return IsExportKind(i) && i->operands[0].swizzle.Value() == kNothingWritten && !IsSpecialExport(cfg, i);
  });
}

// Everything the later steps accumulate is reset here, so this has to run before Seed puts the
// first demand into walkChannels. Special01Case also belongs here, as it changes the inputs of a
// move and Propagate must see the final ones.
void Reduction::Initialise() {
  for (DListNode* bn = cfg->blocks.First(); bn != nullptr; bn = bn->Next()) {
    Block* b = static_cast<Block*>(bn);
    for (DListLink* p = b->insts.head.next; p->next != nullptr; p = p->next) {
      IRInst* i = AsInst(p);
      if (!IsAlive(i)) continue;
      if (i->id < slots) prior[i->id] = nullptr;
      // A mask of 0 writes all four channels, so a read of any channel meets the constant during
      // propagation. Rebind may narrow the mask again to what is demanded.
      if (Kind(i) == kOpKindLoadConst && i->operands[0].regType != O::kRegSMI) {
        i->operands[0].swizzle = SwizzleOrMaskInfo(0u);
      }
      i->walkChannels = RequiredChannels();
      i->Special01Case(cfg);
      // The old list is abandoned: the new one is built from scratch.
      i->useList = Vector<IRInst*>::Create(c->arenas[Compiler::kScratchArena], 2);
    }
  }
}

// Roots are needed for their own sake, so their demand is everything they write. All other demand
// is derived from theirs.
void Reduction::Seed() {
  if (cfg->rootSet == nullptr) return;
  for (uint32_t k = 0; k < cfg->rootSet->Count(); ++k) {
    IRInst* i = (*cfg->rootSet)[k];
    if (i == nullptr || !IsAlive(i)) continue;
    i->walkChannels = Written(i->operands[0].swizzle);
    Push(i);
  }
}

// A fetch from a resource whose coordinate has an extra w reads no channel
// in w when that w comes from an undefined value.
void Reduction::UndefinedW(IRInst* inst) {
  const uint32_t k = Kind(inst);
  if (k != kOpKindDerivative && k != kOpKindTextureGradients && k != kOpKindTexture) return;
  const int64_t dim = ResourceDimension(cfg, inst);
  if (dim != kDim2dPlusW && dim != kDimCubePlusW) return;
  int ch = 3;
  IRInst* d = inst->GetParm(1);
  // Every step leaves an instruction for an earlier one; the bound only
  // guards against a malformed graph.
  for (uint32_t steps = 0; d != nullptr && steps <= slots + 4; ++steps) {
    // This definition does not produce the channel followed, so the search moves on to the value
    // it was merged into, keeping the same channel.
    if (d->operands[0].swizzle[ch] != 0) {
      if (Kind(d) == 39 || Kind(d) == 40) {
        d = d->GetParm(3);
      } else if (HasPW(d)) {
        d = d->GetParm(d->numInputs);
      } else {
        return;
      }
      continue;
    }
    // The first live definition that produces the channel decides. If it is an undefined value,
    // the fetch's w entry becomes 4 and no demand for w arises; otherwise the fetch is left alone.
    if (IsAlive(d)) {
      if (Kind(d) == kOpKindUndefined) inst->operands[1].swizzle.Set(3, 4);
      return;
    }
    // Moves that are no longer alive are looked through. If the move's w entry is 1, the search
    // goes on with channel 1 of the move's source; an entry that names no channel ends it.
    if (Kind(d) != kOpKindMove) return;
    const int from = d->operands[1].swizzle[ch];
    if (from == 4 || from > 3) return;
    ch = from;
    d = d->GetParm(1);
  }
}

// The phis of one chain that supply the channels read become one phi (the
// first that meets the read) writing all of them; the others write nothing.
void Reduction::PhiChain(IRInst* d, RequiredChannels used, int& best) {
  // The set grows while the chain is walked, so a phi can be drawn in by an earlier one. With x
  // read, a phi writing x and y widens the set to x and y; a following phi writing y and z then
  // overlaps it, and the first ends up writing x, y and z. Taking in whole masks also means that a
  // repeated visit starts from the channels already gathered.
  RequiredChannels acc = used;
  IRInst* first = nullptr;
  uint32_t steps = 0;
  for (IRInst* p = d; p != nullptr && steps <= slots + 4; p = PhiChainLink(p), ++steps) {
    const int r = WebOf(p);
    const RequiredChannels w = Written(p->operands[0].swizzle);
    if (r != best) {
      if (Empty(And(w, acc))) continue;
      acc = Or(acc, w);
      JoinInto(best, r);
    } else {
      acc = Or(acc, w);
    }
    if (first == nullptr) {
      first = p;
    } else if (p != first) {
      p->walkChannels = RequiredChannels();
      p->operands[0].swizzle = SwizzleOrMaskInfo(kNothingWritten);
    }
  }
  // The surviving phi is queued only when its set changed, as its operands must then supply the
  // added channels too.
  if (first != nullptr && !(first->walkChannels == acc)) {
    first->walkChannels = acc;
    first->operands[0].swizzle = MaskOf(acc);
    Push(first);
  }
}

// Spreads the demand of one input over the definitions that supply it. If x, y and z are used and
// d writes only y, d is charged with y, and x and z are sought in d's partial-write input, and so
// on down the chain. All definitions charged on the way join one web, which later tells Rebind
// which partial writes belong together.
void Reduction::PropagateInput(IRInst* inst, int k) {
  IRInst* d = inst->GetParm(k);
  if (d == nullptr) return;
  bool tracked = IsTrackedDefinition(d);
  RequiredChannels used = IsOperationInput(inst, k) ? MarkUsedChannels(inst, k, inst->walkChannels, cfg) : kAllChannels;
  if (Empty(used)) inst->GetOperand(k)->swizzle = SwizzleOrMaskInfo(kAny);
  // An untracked definition has no demand by channel. The set x merely gets the loop started; the
  // definition is then charged with its whole mask and the walk ends.
  if (!tracked) used = kJustX;
  int best = -1;
  uint32_t steps = 0;
  while (!Empty(used) && d != nullptr && steps++ <= slots + 4) {
    if (IsPhi(d)) {
      PhiChain(d, used, best);
      return;
    }
    const RequiredChannels w = Written(d->operands[0].swizzle);
    if (!tracked || !Empty(And(w, used))) {
      JoinInto(best, WebOf(d));
      const RequiredChannels now = tracked ? Or(d->walkChannels, And(w, used)) : w;
      // Requeuing only on a change keeps the worklist from cycling through definitions whose
      // demand has settled.
      if (!(now == d->walkChannels)) {
        d->walkChannels = now;
        Push(d);
      }
    }
    if (!tracked) return;
    RequiredChannels remaining = Minus(used, w);
    // A write into an indexed output set passes every channel of the prior
    // value on.
    if (Kind(d) == kOpKindProjection) {
      const uint32_t t = OperandRegType(d, 1);
      if (t == O::kRegOLI || t == O::kRegORI) remaining = used;
    }
    if (Empty(remaining) || !HasPW(d)) return;
    d = d->GetParm(d->numInputs);
    used = remaining;
    if (d != nullptr) tracked = IsTrackedDefinition(d);
  }
}

void Reduction::Propagate() {
  while (work->Count() != 0) {
    IRInst* inst = Pop();
    // This must come before the inputs are examined: it may turn the coordinate's w entry into 4,
    // and the used channels are computed from the swizzles.
    UndefinedW(inst);
    // The partial-write input is left out on purpose. Whether the prior value is needed depends on
    // what readers want beyond this instruction's own channels, and PropagateInput follows that
    // link from the reader's side.
    const int n = OrdinaryInputs(inst);
    for (int k = 1; k <= n; ++k) PropagateInput(inst, k);
    // A store to scratch memory writes one address of the memory state that
    // is its last input: the older stores there still hold every other
    // address, and a load after this store may read them.
    if ((Kind(inst) == 39 || Kind(inst) == 40) && HasPW(inst)) PropagateInput(inst, inst->numInputs);
  }
}

// Settles one input after the demand is known: it becomes an encodable constant, or it is bound to
// the definition that delivers its channels. In either case the reader enters the use list of the
// definition it finally names.
void Reduction::RebindInput(IRInst* inst, int k, SwizzleOrMaskInfo newmask) {
  IRInst* d = inst->GetParm(k);
  const bool operation = IsOperationInput(inst, k);
  const RequiredChannels req = operation ? MarkRequiredSrcChannels(inst, k, cfg, newmask) : kAllChannels;
  // The rewrite may replace the operand's definition, which makes d stale. That is why the use is
  // entered on a freshly fetched parameter, while req, computed beforehand, still decides which
  // entries stay readable.
  if (c->RewriteToUseEncodableConstants(inst, k, cfg)) {
    SwizzleOrMaskInfo base = inst->GetOperand(k)->swizzle;
    if (IsBaseRelativeProjection(inst)) base = ScalarSwizzle[0];
    const O::Op op = static_cast<O::Op>(inst->opInfo->opcode);
    if (static_cast<int>(op) < target->TableSize() && O::IsScalarOp(op, c)) {
      base = k == 1 ? ScalarSwizzle[3] : ScalarSwizzle[0];
    }
    inst->GetOperand(k)->swizzle = AnyWhereUnread(base, req);
    if (IRInst* now = inst->GetParm(k)) AppendUse(now, inst, c);
    return;
  }
  const RequiredChannels used =
      operation ? MarkUsedChannels(inst, k, inst->walkChannels, cfg) : kAllChannels;
  if (d == nullptr) return;
  if (!IsTrackedDefinition(d)) {
    AppendUse(d, inst, c);
    return;
  }
  // The definition that really produces the channels read.
  IRInst* p = d;
  // A reader may name the last partial write although its channels come from further back. If x is
  // used, d delivers only y and d's prior value delivers x, the input is rebound to that prior
  // value. Phis are stepped over along their chain, which leads to the one that absorbed the
  // others. If nothing matches, the last definition reached is kept.
  for (uint32_t steps = 0; steps <= slots + 4; ++steps) {
    if (!Empty(And(p->walkChannels, used))) break;
    IRInst* next = GetPartialWriteInput(p);
    if (next == nullptr) break;
    p = next;
  }
  inst->SetParm(k, p, false, c);
  IRInst::Operand* op = inst->GetOperand(k);
  op->swizzle = AnyWhereUnread(op->swizzle, req);
  AppendUse(p, inst, c);
  NotePotentialMuladdFold(p, inst);
}

void Reduction::Rebind() {
  for (DListNode* bn = cfg->blocks.First(); bn != nullptr; bn = bn->Next()) {
    Block* b = static_cast<Block*>(bn);
    for (DListLink* p = b->insts.head.next; p->next != nullptr; p = p->next) {
      IRInst* inst = AsInst(p);
      if (!IsAlive(inst)) continue;
      const bool tracked = IsTrackedDefinition(inst);
      SwizzleOrMaskInfo newmask = inst->operands[0].swizzle;
      // The mask the instruction would have if it wrote only demanded channels. It governs what
      // the inputs must supply even where the condition below keeps the stored mask wider.
      for (int ch = 0; ch < 4; ++ch)
        if (inst->walkChannels[ch] == 0) newmask.Set(ch, 1);
      if (tracked && target->SupportResultMask(inst) && !(newmask == inst->operands[0].swizzle) &&
          !(Kind(inst) == kOpKindLoad && (cfg->flags & kCfgScratchConverted) != 0)) {
        inst->operands[0].swizzle = newmask;
      }
      // An instruction without demand is not rebound and so enters no use list; its producers do
      // not count it as a reader.
      if (!Empty(inst->walkChannels)) {
        if (Kind(inst) == kOpKindMix) {
          const int n = OrdinaryInputs(inst);
          for (int k = 1; k <= n; ++k) {
            // Inputs that no demanded channel needs are blanked first, so that SimplifyMix sees
            // them as unread.
            if (IsOperationInput(inst, k) && Empty(MarkRequiredSrcChannels(inst, k, cfg, newmask))) {
              inst->GetOperand(k)->swizzle = SwizzleOrMaskInfo(kAny);
            }
          }
          SimplifyMix(inst, c);
        }
        const int n = OrdinaryInputs(inst);
        for (int k = 1; k <= n; ++k) RebindInput(inst, k, newmask);
      }
      if (!tracked || inst->id >= slots) continue;
      // Finds the nearest earlier definition on the partial-write chain that shares this one's web
      // and meets the test of DefIntersectPWUse. It is only recorded: later readers in this same
      // walk still follow the original links, and cutting or redirecting one now could hide the
      // definition they need.
      IRInst* found = nullptr;
      if (!Empty(inst->walkChannels)) {
        const int r = WebOf(inst);
        uint32_t steps = 0;
        for (IRInst* q = GetPartialWriteInput(inst); q != nullptr && steps <= slots + 4;
             q = GetPartialWriteInput(q), ++steps) {
          if (WebOf(q) == r && DefIntersectPWUse(q, inst)) {
            found = q;
            break;
          }
        }
      }
      prior[inst->id] = found;
    }
  }
}

// The modified operation writes without a prior value; a plain move merges
// its result with the prior value.
void Reduction::SplitOutputModifier(IRInst* inst) {
  // The copy takes over the operation and goes in front, while inst itself becomes the move.
  // Readers hold pointers to inst, so they get the merged value without being touched.
  Arena* ir = c->arenas[Compiler::kIRArena];
  IRInst* n = new (ir) IRInst(static_cast<O::Op>(inst->opInfo->opcode), c);
  n->Copy(inst, c);
  n->prev = nullptr;
  n->next = nullptr;
  n->block = nullptr;
  n->useList = Vector<IRInst*>::Create(c->arenas[Compiler::kScratchArena], 2);
  inst->block->InsertBefore(*inst, *n);
  // The prior value, use list, links and flags must all be read before the placement new below,
  // which overwrites the object that holds them.
  IRInst* pwDef = inst->GetParm(inst->numInputs);
  // The instruction is rebuilt in place with a fresh id; its use list stays.
  Vector<IRInst*>* uses = inst->useList;
  Block* block = inst->block;
  DListLink* prev = inst->prev;
  DListLink* next = inst->next;
  const uint32_t keptFlags = inst->flags & (kInstAlive | kInstRoot);
  ::new (static_cast<void*>(inst)) IRInst(O::IrMovFloat, c);
  inst->prev = prev;
  inst->next = next;
  inst->block = block;
  inst->flags |= keptFlags;
  inst->useList = uses;
  inst->numOutputs = 1;
  inst->operands[0].regType = O::kRegR;
  // The rebuilt move has a fresh id, used here as its register number. That id lies at or above
  // slots, so the move has no web or prior entry.
  inst->operands[0].regNum = static_cast<int32_t>(inst->id);
  inst->operands[0].swizzle = n->operands[0].swizzle;
  inst->numInputs = 1;
  inst->SetParm(1, n, false, c);
  inst->SetPWInput(pwDef, false, c);
  inst->GetOperand(inst->numInputs)->swizzle = SwizzleOrMaskInfo(kAny);
  AppendUse(n, inst, c);
  // The copy still carries the partial-write operand. It is cleared through numInputs before the
  // count drops, since the count is what locates it.
  n->SetOperand(n->numInputs, static_cast<IRInst*>(nullptr), c);
  n->flags &= ~kInstPartialWrite;
  --n->numInputs;
  n->useCount = cfg->useCountBase + 1;
  // The operation's inputs are now read by the copy, so their use entries change from inst to n.
  // The prior value needs no such change: Repair entered inst as its reader, and the move still
  // reads it.
  for (int k = 1; k <= n->numInputs; ++k) {
    IRInst* d = n->GetParm(k);
    if (d != nullptr) MoveUseListEntry(d, inst, n);
  }
}

// Applies the links recorded by Rebind, once no walk depends on the old ones. A partial write with
// a recorded prior definition is tied to it; any other loses the operand and the flag, and so
// becomes independent of earlier values.
void Reduction::Repair() {
  for (DListNode* bn = cfg->blocks.First(); bn != nullptr; bn = bn->Next()) {
    Block* b = static_cast<Block*>(bn);
    for (DListLink* p = b->insts.head.next; p->next != nullptr; p = p->next) {
      IRInst* inst = AsInst(p);
      if (!IsAlive(inst) || !IsTrackedDefinition(inst)) continue;
      if (inst->operands[0].swizzle.Value() != 0x01010101u) inst->PutInstInNormalFormForKnownPatterns(c);
      if (HasPW(inst)) {
        if (IRInst* q = PriorOf(inst)) {
          inst->SetPWInput(q, false, c);
          // The link starts out passing no channel. PassThrough later opens those that some reader
          // takes through it.
          inst->GetOperand(inst->numInputs)->swizzle = SwizzleOrMaskInfo(kAny);
          AppendUse(q, inst, c);
          q->flags |= kInstIsPartialWriteInput;
        } else {
          inst->SetOperand(inst->numInputs, static_cast<IRInst*>(nullptr), c);
          inst->flags &= ~kInstPartialWrite;
          --inst->numInputs;
        }
      }
      // Tested after the links are settled, because dropping the partial write above removes the
      // need to split.
      if ((inst->clamp || inst->resultShift != 0) && HasPW(inst) && !target->SupportResultMask(inst)) {
        SplitOutputModifier(inst);
      }
    }
  }
}

// The channels that readers take through partial-write inputs, and that no
// definition on the way produces itself, are passed through explicitly.
void Reduction::PassThrough() {
  // A fresh walk number makes all older stamps differ, so no separate clearing of visited marks is
  // needed.
  const uint32_t stamp = static_cast<uint32_t>(++cfg->walkNumber);
  if (cfg->rootSet != nullptr) {
    for (uint32_t k = 0; k < cfg->rootSet->Count(); ++k) {
      IRInst* i = (*cfg->rootSet)[k];
      if (i != nullptr && IsAlive(i)) Push(i);
    }
  }
  while (work->Count() != 0) {
    IRInst* inst = Pop();
    inst->walkStamp = stamp;
    const int n = OrdinaryInputs(inst);
    for (int j = 1; j <= n; ++j) {
      IRInst* d = inst->GetParm(j);
      if (d == nullptr) continue;
      const SwizzleOrMaskInfo s = inst->GetOperand(j)->swizzle;
      const bool tracked = IsTrackedDefinition(d);
      bool readsSome = false;
      for (int ch = 0; ch < 4; ++ch) readsSome |= s[ch] < 4;
      if (d->walkStamp != stamp) {
        d->walkStamp = stamp;
        if (!tracked || readsSome) Push(d);
      }
      if (!tracked) continue;
      // Follows each channel a reader names down the partial-write links until a definition
      // produces it. If x is read and p delivers only y, entry 0 of p's partial-write swizzle
      // changes from 4 to 0 and the search continues in the prior value. An entry that is no
      // longer 4 ends the search, as do a fixed register and a phi.
      for (int ch = 0; ch < 4; ++ch) {
        bool read = false;
        for (int e = 0; e < 4; ++e) read |= s[e] == ch;
        IRInst* p = d;
        for (uint32_t steps = 0; p != nullptr && steps <= slots + 4; ++steps) {
          const uint32_t t = p->operands[0].regType;
          if (ValidType(t) && RegTypeIsFixed(static_cast<O::RegType>(t))) break;
          if (p->walkStamp != stamp) Push(p);
          if (!read || p->walkChannels[ch] != 0) break;
          if (IsPhi(p) || (p->flags & kInstPartialWrite) == 0 || p->numInputs < 1) break;
          IRInst::Operand* pw = p->GetOperand(p->numInputs);
          if (pw->swizzle[ch] != 4) break;
          pw->swizzle.Set(ch, ch);
          p = p->GetParm(p->numInputs);
        }
      }
    }
  }
}

}  // namespace

// Gives phis and partial writes one common way to step to the next earlier supplier; null ends the
// chain. For phis that step is the chain link, not an operand.
IRInst* GetPartialWriteInput(const IRInst* inst) {
  if (inst->opInfo->opcode == O::IrPhi) return PhiChainLink(inst);
  if ((inst->flags & kInstPartialWrite) == 0 || inst->numInputs < 1) return nullptr;
  return inst->GetParm(inst->numInputs);
}

// Decides whether demand is kept by channel for a definition. For the untracked rest, readers
// demand the whole mask, and Rebind and Repair leave the mask and partial-write link as they are.
bool IsTrackedDefinition(const IRInst* d) {
  const uint32_t t = d->operands[0].regType;
  if (!ValidType(t)) return false;
  const O::RegType type = static_cast<O::RegType>(t);
  if (d->numOutputs > 0 && RegTypeIsGpr(type) && (d->flags & kExcludedFromChannelWork) == 0 &&
      Kind(d) != kOpKindUndefined) {
    return true;
  }
  if (type == O::kRegSR) return true;
  if (type == O::kRegSBI && Kind(d) == kOpKindMove) return true;
  return RegTypeIsConst(type) || RegTypeIsInterp(type);
}

// The mark is only ever set here, so one reader that is not an addition is enough, whatever the
// order in which the readers are visited.
void NotePotentialMuladdFold(IRInst* def, IRInst* reader) {
  if (def->opInfo->opcode == O::IrMulFloat && reader->opInfo->opcode != O::IrAddFloat) {
    def->flags |= kInstMulHasNonAddReader;
  }
}

// Returns true once the operand has been rewritten and false with the operand left to the normal
// rebinding. It relies on inst's walkChannels being final, as the channels offered as free are
// derived from them.
bool Compiler::RewriteToUseEncodableConstants(IRInst* inst, int k, CFG* cfg) {
  const uint32_t kind = inst->opInfo->opKind;
  if (kind == 25 || kind == 26) return false;
  SwizzleOrMaskInfo mask = inst->operands[0].swizzle;
  for (int ch = 0; ch < 4; ++ch)
    if (inst->walkChannels[ch] == 0) mask.Set(ch, 1);
  const RequiredChannels req = IsOperationInput(inst, k) ? MarkRequiredSrcChannels(inst, k, cfg, mask) : kAllChannels;
  IRInst* d = inst->GetParm(k);
  if (d == nullptr || !target->EncodedConstantsAreFree()) return false;
  const uint32_t t = d->operands[0].regType;
  if (t != O::kRegK && t != O::kRegC) return false;
  // One bit per byte marks a channel the operand need not deliver. If only x and y are required,
  // free is 0x01010000.
  unsigned free = 0;
  for (int ch = 0; ch < 4; ++ch)
    if (req[ch] == 0) free |= 1u << (8 * ch);
  if (!target->MaybeChangeSourceToEncodableConstant(inst, k, free, this)) return false;
  IRInst* now = inst->GetParm(k);
  // A replacement constant took no part in Propagate, so its demand is added here; otherwise it
  // would look as if it delivered nothing.
  if (now != nullptr && now != d) now->walkChannels = Or(now->walkChannels, req);
  return true;
}

// Handles a move that merges constants into a vertex fetch whose selects already yield the same
// values: select 5 matches zero of either sign, select 6 matches 1.0 (0x3f800000). Every channel
// the move writes must match, and all tests come before the first change, so a failed test leaves
// the move untouched.
void IRInst::Special01Case(CFG* cfg) {
  if (opInfo->opKind != kOpKindMove || !HasPW(this)) return;
  IRInst* k = GetParm(1);
  IRInst* p = GetParm(numInputs);
  if (k == nullptr || p == nullptr || k->opInfo->opKind != kOpKindLoadConst || k->operands[0].regType == O::kRegSMI ||
      p->opInfo->opKind != kOpKindVertexFetch) {
    return;
  }
  const SwizzleOrMaskInfo mask = operands[0].swizzle;
  const SwizzleOrMaskInfo selects = VertexFetchSelects(p);
  for (int ch = 0; ch < 4; ++ch) {
    if (mask[ch] == 1) continue;
    if (mask[ch] != 0 || p->operands[0].swizzle[ch] != 0) return;
    const int from = operands[1].swizzle[ch];
    if (from < 0 || from > 3 || (DefinedChannels(k) & (1u << from)) == 0) return;
    const Konst v = GetKonst(k, from);
    if (v.kind != kKonstFloat) return;
    const bool nan = (v.value & 0x7f800000u) == 0x7f800000u && (v.value & 0x007fffffu) != 0;
    if (nan) return;
    const bool zero = selects[ch] == 5 && (v.value == 0u || v.value == 0x80000000u);
    const bool one = selects[ch] == 6 && v.value == 0x3f800000u;
    if (!zero && !one) return;
  }
  Compiler* c = cfg->compiler;
  // The move becomes a full copy of the fetch. All four channels are written now, because those
  // that used to come through the partial-write input are read from input 1, and that input can be
  // dropped.
  SetParm(1, p, false, c);
  operands[0].swizzle = SwizzleOrMaskInfo(0u);
  operands[1].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  SetOperand(numInputs, static_cast<IRInst*>(nullptr), c);
  flags &= ~kInstPartialWrite;
  --numInputs;
}

void CFG::ReduceDependencies() {
  Compiler* c = compiler;
  Arena* scratch = c->arenas[Compiler::kScratchArena];
  Reduction r;
  r.cfg = this;
  r.c = c;
  r.target = c->target;
  // Taken before any step can create instructions, so that every instruction present at the start
  // has an entry in both arrays.
  r.slots = static_cast<uint32_t>(c->instIdCounter < 0 ? 0 : c->instIdCounter);
  r.web = static_cast<int32_t*>(scratch->Malloc(sizeof(int32_t) * (r.slots + 1)));
  r.prior = static_cast<IRInst**>(scratch->Malloc(sizeof(IRInst*) * (r.slots + 1)));
  for (uint32_t i = 0; i < r.slots; ++i) {
    r.web[i] = static_cast<int32_t>(i);
    r.prior[i] = nullptr;
  }
  r.work = Vector<IRInst*>::Create(scratch, 2);
  // The order is fixed. Demand must be complete before Rebind narrows masks, Repair needs the
  // prior definitions Rebind records, and PassThrough must follow Repair, which resets the
  // partial-write swizzles that PassThrough opens.
  r.PruneRoots();
  r.Initialise();
  r.Seed();
  r.Propagate();
  r.Rebind();
  r.Repair();
  r.PassThrough();
  flags |= kCfgUseLists;
  InternalVector::Release(r.work);
}
