// Parallel add formation: within a block, two float additions sharing one
// input whose other inputs are literals or interpolator loads are chained
// into one register: the second (Q) takes the first (P) as its partial-write
// input and moves right behind it. Channels both results are read in move
// to free channels of Q, and Q's readers follow; a relocation that would make
// Q write w splits that channel off into a copy N at the end of the chain.
#include "backend/opt/ssa/parallel_adds.h"

#include "backend/ir/arena_containers.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/mix_folding.h"
#include "backend/ir/use_links.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/reshape.h"
#include "backend/sched/packer.h"

namespace {

namespace O = OpTables;

constexpr uint32_t kOpKindLoadInterp = 33;
constexpr uint32_t kNoChannelMask = 0x01010101u;

IRInst* AsInst(DListLink* l) { return static_cast<IRInst*>(static_cast<DListNode*>(l)); }
bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool Is(const IRInst* i, O::Op op) { return i != nullptr && i->opInfo->opcode == static_cast<uint32_t>(op); }

IRInst* PWInputOf(const IRInst* i) { return PackerPWInput(i); }
int OpInputs(const IRInst* i) { return OperationInputsBeforePW(i); }
uint32_t UseEntries(const IRInst* i) { return PackerUseCount(i); }

// An input compared with its modifiers (a phi's carry none).
struct Input {
  IRInst* def;
  uint32_t mods;
  bool operator==(const Input& o) const { return def == o.def && mods == o.mods; }
};
// Modifiers are part of the comparison, so a value and its negation do not count as a shared
// input. A phi's operands are not consulted.
Input InputOf(const IRInst* i, int k) {
  const uint32_t mods = Is(i, O::IrPhi) ? 0 : i->GetOperand(k)->flags & (kOperandNegate | kOperandAbs);
  return {i->GetParm(k), mods};
}

// Follows input 1 of each mix only, and may end at null.
IRInst* ThroughMixes(IRInst* d) {
  while (d != nullptr && d->opInfo->opKind == kOpKindMix) d = d->GetParm(1);
  return d;
}

bool IsLiteral(const IRInst* d) { return Is(d, O::IrLoadConst); }
bool IsInterp(const IRInst* d) { return d != nullptr && d->opInfo->opKind == kOpKindLoadInterp; }
bool IsSmi(const IRInst* d) { return d->operands[0].regType == O::kRegSMI; }

}  // namespace

// The smaller of the two counts, so loops over an instruction's operands do not run into its
// partial-write input.
int OperationInputsBeforePW(const IRInst* i) {
  const int n = OperationInputCount(i);
  const int real = PackerRealInputs(i);
  return n < real ? n : real;
}

// Collects the channels of d that its readers use as operands: readers taking .xx and .z give
// binary 0101. Zero also stands for "no readers" and "read by a phi", and RunBlock drops the add
// in each of these cases. A read through a partial-write input is not counted.
unsigned ComputeUsesMask(IRInst* d) {
  if (UseEntries(d) == 0) return 0;
  unsigned mask = 0;
  for (uint32_t k = 0; k < UseEntries(d); ++k) {
    IRInst* u = (*d->useList)[k];
    if (Is(u, O::IrPhi)) return 0;
    const int n = OpInputs(u);
    for (int j = 1; j <= n; ++j) {
      if (u->GetParm(j) != d) continue;
      const SwizzleOrMaskInfo s = u->GetOperand(j)->swizzle;
      for (int c = 0; c < 4; ++c)
        if (s[c] != kAnyChannel && s[c] < 32) mask |= 1u << s[c];
    }
  }
  return mask;
}

// Counts the low four bits only, one per channel.
int BitCount(int m) { return (m & 1) + ((m >> 1) & 1) + ((m >> 2) & 1) + ((m >> 3) & 1); }

bool OkToMove(IRInst* p, IRInst* q) {
  // Q can move up behind P only if no definition it needs lies between them. Mixes on the way are
  // passed over, because the inputs were already traced through them. Reaching the entry or the
  // list's start without meeting P also means no.
  IRInst* d1 = ThroughMixes(q->GetParm(1));
  IRInst* d2 = ThroughMixes(q->GetParm(2));
  for (DListLink* l = q->prev; l != nullptr; l = l->prev) {
    IRInst* i = AsInst(l);
    if (i == p) return true;
    if (i->opInfo->opKind == kOpKindEntry) return false;
    if (i->opInfo->opKind == kOpKindMix) continue;
    if (i == d1 || i == d2) return false;
  }
  return false;
}

namespace {

struct Pairing {
  CFG* cfg;
  Compiler* c;
  // Runs parallel to uses: entry k of one belongs to entry k of the other, so both are appended
  // together, barriers included.
  Vector<IRInst*>* cands;
  Vector<uintptr_t>* uses;

  // The shared input's index in p and q (0: none), tried in a fixed order.
  static bool Shared(IRInst* p, IRInst* q, int& ps, int& qs) {
    // With P = a + 1 and Q = 2 + a the first three pairings fail and the last one matches, giving
    // ps = 1 and qs = 2.
    const int order[4][2] = {{1, 1}, {2, 2}, {2, 1}, {1, 2}};
    for (const auto& o : order) {
      if (InputOf(p, o[0]) == InputOf(q, o[1]) && InputOf(p, o[0]).def != nullptr) {
        ps = o[0];
        qs = o[1];
        return true;
      }
    }
    return false;
  }

  void Combine(IRInst* p, IRInst* q, unsigned up, unsigned uq, IRInst* qMix) {
    // Q joins P's register as the next write of its chain.
    q->SetPWInput(p, true, c);
    // The partial-write input is the last operand, and it names P's register so that both writes
    // land in the same one.
    q->GetOperand(q->numInputs)->regNum = p->operands[0].regNum;
    q->GetOperand(q->numInputs)->regType = p->operands[0].regType;
    p->flags |= kInstIsPartialWriteInput;
    static_cast<DListNode*>(q)->Remove();
    // The mix that feeds Q has to stay ahead of it, so it is moved first and Q goes behind it. A
    // mix from another block stays where it is.
    if (qMix != nullptr && qMix->block == q->block) {
      static_cast<DListNode*>(qMix)->Remove();
      p->block->InsertAfter(*p, *qMix);
      p->block->InsertAfter(*qMix, *q);
    } else {
      p->block->InsertAfter(*p, *q);
    }
    // The partial write passes every channel read from P in place.
    auto passP = [&]() {
      SwizzleOrMaskInfo s(0x04040404u);
      for (int ch = 0; ch < 4; ++ch)
        if ((up >> ch) & 1) s.Set(ch, ch);
      return s;
    };
    // No channel is read from both results, so Q's mask and its readers can stay as they are.
    if ((up & uq & 0xF) == 0) {
      q->GetOperand(q->numInputs)->swizzle = passP();
      return;
    }

    // Relocate the channels both are read in to channels neither is.
    const SwizzleOrMaskInfo oldMask = q->operands[0].swizzle;
    // If both are read in x, the first free channel is y: Q then writes y, its x passes P through,
    // src[1] = 0 and dst[0] = 1. src leads from a new channel to the old one, dst from old to new.
    SwizzleOrMaskInfo mask = oldMask;
    int src[4] = {0, 1, 2, 3};
    int dst[4] = {0, 1, 2, 3};
    int d = 0;
    for (int ch = 0; ch < 4; ++ch) {
      if (!(((up & uq) >> ch) & 1)) continue;
      while (d < 4 && (((up | uq) >> d) & 1)) ++d;
      // The caller lets through at most four reads in total, a shared channel counting twice, so
      // there are at least as many free channels as shared ones.
      if (d >= 4) break;
      mask.Set(d, oldMask[ch]);
      mask.Set(ch, 1);
      src[d] = ch;
      dst[ch] = d;
      ++d;
    }
    q->operands[0].swizzle = mask;
    q->GetOperand(q->numInputs)->swizzle = passP();

    // True when the move gave Q a write to w that it did not have before.
    const bool split = mask[3] != 1 && oldMask[3] == 1;
    IRInst* n = nullptr;
    if (split) {
      IRInst* pwDef = q->GetParm(q->numInputs);
      // The partial-write input and its flag are taken off before the copy so that N starts
      // without them. Q gets its input back afterwards, and N receives Q as its own.
      q->SetParm(q->numInputs, nullptr, true, c);
      --q->numInputs;
      q->flags &= ~kInstPartialWrite;
      n = new (c->MakeAp(Compiler::kIRArena)) IRInst(static_cast<O::Op>(q->opInfo->opcode), c);
      // Read before Copy, so the register number N gets below does not depend on what Copy
      // transfers.
      const uint32_t id = n->id;
      n->Copy(q, c);
      // N starts with a use list of its own, since Q's readers are only handed over further down.
      n->useList = Vector<IRInst*>::Create(c->MakeAp(Compiler::kScratchArena), 2);
      n->useCount = cfg->useCountBase;
      q->SetPWInput(pwDef, true, c);
      q->GetOperand(q->numInputs)->swizzle = passP();
      q->GetOperand(q->numInputs)->regNum = p->operands[0].regNum;
      q->GetOperand(q->numInputs)->regType = p->operands[0].regType;
      SwizzleOrMaskInfo qm = q->operands[0].swizzle;
      qm.Set(3, 1);
      q->operands[0].swizzle = qm;
      // Writes w alone; x, y and z come through N's partial-write input.
      n->operands[0].swizzle = SwizzleOrMaskInfo(0x00010101u);
      n->operands[0].regNum = static_cast<int32_t>(id);
      q->block->InsertAfter(*q, *n);
      n->SetPWInput(q, true, c);
      q->flags |= kInstIsPartialWriteInput;
      // N passes P's channels in place and Q's at their new channels; it
      // computes w itself.
      SwizzleOrMaskInfo ns(0x04040404u);
      for (int ch = 0; ch < 4; ++ch) {
        if ((up >> ch) & 1) ns.Set(ch, ch);
        if ((uq >> ch) & 1) ns.Set(dst[ch], dst[ch]);
      }
      ns.Set(3, kAnyChannel);
      n->GetOperand(n->numInputs)->swizzle = ns;
      n->GetOperand(n->numInputs)->regNum = q->operands[0].regNum;
      n->GetOperand(n->numInputs)->regType = q->operands[0].regType;
      const int ops = OpInputs(n);
      // N's operands arrived with Copy and not through SetParm, so their links are counted
      // separately.
      for (int k = 1; k <= ops; ++k) CountExistingLink(n, k, c);
    }

    const int ops = OpInputs(q);
    for (int k = 1; k <= ops; ++k) {
      // Each operand's swizzle follows its channel. After a move from x to y, Q's y must read what
      // its x read before, which is s[src[1]] = s[0]. After a split the w entry goes to N and Q's
      // stays a wildcard.
      const SwizzleOrMaskInfo s = q->GetOperand(k)->swizzle;
      SwizzleOrMaskInfo qs(0x04040404u);
      SwizzleOrMaskInfo ns(0x04040404u);
      for (int ch = 0; ch < 3; ++ch)
        if (mask[ch] != 1) qs.Set(ch, s[src[ch]]);
      if (mask[3] != 1) {
        if (split) ns.Set(3, s[src[3]]);
        else qs.Set(3, s[src[3]]);
      }
      q->GetOperand(k)->swizzle = qs;
      // The returned swizzle must be stored, because dropping a mix can change which channel the
      // operand has to read. N writes a single channel, so it is treated the same way without a
      // test.
      if (NumWrittenChannels(q->operands[0].swizzle) == 1) q->GetOperand(k)->swizzle = RemoveMixIfOnlyOneChannel(q, k, cfg);
      if (split) {
        n->GetOperand(k)->swizzle = ns;
        n->GetOperand(k)->swizzle = RemoveMixIfOnlyOneChannel(n, k, cfg);
      }
    }

    // Q's readers read the relocated channels (through N after a split).
    Arena* scratch = c->MakeAp(Compiler::kScratchArena);
    // The readers are collected first because SetParm below takes them away from Q, and walking
    // Q's own use list meanwhile would not be reliable. N is left out, as its link to Q is the
    // chain itself.
    Vector<IRInst*>* readers = Vector<IRInst*>::Create(scratch, 2);
    for (uint32_t k = 0; k < UseEntries(q); ++k) {
      IRInst* u = (*q->useList)[k];
      bool seen = false;
      for (uint32_t j = 0; j < readers->Count() && !seen; ++j) seen = (*readers)[j] == u;
      if (!seen && u != n) readers->Append(u);
    }
    for (uint32_t r = 0; r < readers->Count(); ++r) {
      IRInst* u = (*readers)[r];
      const int n2 = OpInputs(u);
      for (int k = 1; k <= n2; ++k) {
        if (u->GetParm(k) != q) continue;
        // Only entries that name a real channel are translated; wildcards stay. Partial-write
        // inputs lie beyond the operands visited here.
        SwizzleOrMaskInfo& s = u->GetOperand(k)->swizzle;
        for (int ch = 0; ch < 4; ++ch)
          if (s[ch] <= 3) s.Set(ch, dst[s[ch]]);
        if (split) u->SetParm(k, n, true, c);
      }
    }
    InternalVector::Release(readers);
    if (!split) return;
    // P's readers read P's channels through N.
    Vector<IRInst*>* pReaders = Vector<IRInst*>::Create(scratch, 2);
    // A copy again, since redirecting a reader changes P's use list.
    for (uint32_t k = 0; k < UseEntries(p); ++k) pReaders->Append((*p->useList)[k]);
    for (uint32_t k = pReaders->Count(); k-- > 0;) {
      IRInst* u = (*pReaders)[k];
      // Q and N must keep their places in the chain P, Q, N; pointing either of them at N would
      // close a loop.
      if (u == q || u == n) continue;
      const int n2 = OpInputs(u);
      for (int j = 1; j <= n2; ++j) {
        if (u->GetParm(j) != p) continue;
        // The swizzle needs no change because N passes P's channels through in place. One operand
        // is redirected per list entry, so a reader listed twice gets both of its operands
        // redirected.
        u->SetParm(j, n, true, c);
        break;
      }
    }
    InternalVector::Release(pReaders);
  }

  void RunBlock(::Block* b) {
    // Candidates of the block, with barriers (null) where an add reads an
    // earlier candidate.
    for (DListLink* l = b->entryInst->next; l != b->exitInst;) {
      IRInst* i = AsInst(l);
      if (!Alive(i) || !Is(i, O::IrAddFloat)) {
        l = l->next;
        continue;
      }
      const uint32_t m = i->operands[0].swizzle.Value();
      const bool ok = PWUsageOk(i, cfg);
      l = i->next;
      // An add that writes nothing or all four channels is no candidate. With option 62 on, masks
      // that write w alone or x, y and z together are ruled out instead, and a full write is let
      // through.
      bool excluded = m == kNoChannelMask || m == 0;
      if (c->OptFlagIsOn(62)) excluded = m == kNoChannelMask || m == 0x00010101u || m == 0x01000000u;
      // An add that still passes channels through its own partial write
      // would lose them when it is chained onto another one.
      if (!ok || excluded || PWInputOf(i) != nullptr) continue;
      bool readsCandidate = false;
      for (uint32_t k = 0; k < cands->Count() && !readsCandidate; ++k) {
        IRInst* e = (*cands)[k];
        if (e == nullptr) continue;
        for (int j = 1; j <= OpInputs(i); ++j) readsCandidate = readsCandidate || i->GetParm(j) == e;
      }
      // A search for Q stops at a null entry, so no pair reaches across this point. Without it a
      // later add could be moved above a candidate whose result it depends on. The barrier is set
      // even if this add is then rejected.
      if (readsCandidate) {
        cands->Append(nullptr);
        uses->Append(0);
      }
      const unsigned u = ComputeUsesMask(i);
      if (u == 0) continue;
      cands->Append(i);
      uses->Append(u);
    }

    for (uint32_t pi = 0; pi < cands->Count(); ++pi) {
      IRInst* p = (*cands)[pi];
      if (p == nullptr) continue;
      for (uint32_t qi = pi + 1; qi < cands->Count(); ++qi) {
        IRInst* q = (*cands)[qi];
        // Ends the search for this P. Besides barriers, entries already used as Q are null, so
        // they are not paired a second time.
        if (q == nullptr) break;
        const unsigned up = static_cast<unsigned>((*uses)[pi]);
        const unsigned uq = static_cast<unsigned>((*uses)[qi]);
        // The channels read from both results must fit into one four-channel register. A later
        // candidate may still fit, so the search goes on.
        if (BitCount(static_cast<int>(up)) + BitCount(static_cast<int>(uq)) > 4) continue;
        int ps = 0, qs = 0;
        if (!Shared(p, q, ps, qs)) continue;
        // The shared input is 1 or 2, so 3 minus its index gives the other one.
        IRInst* po = p->GetParm(3 - ps);
        IRInst* qo = q->GetParm(3 - qs);
        IRInst* qMix = nullptr;
        if (po != nullptr && po->opInfo->opKind == kOpKindMix) po = po->GetParm(1);
        if (qo != nullptr && qo->opInfo->opKind == kOpKindMix) {
          qMix = qo;
          qo = qo->GetParm(1);
        }
        if (po == nullptr || qo == nullptr) break;
        // A literal of P that is not of type SMI is enough. If Q's other input is not a literal,
        // one of the two must be an interpolator load; if it is one, P's must be an interpolator
        // load or Q's literal must not be SMI. Two SMI literals are refused, while an interpolator
        // load in P with an SMI literal in Q is accepted.
        const bool others = (IsLiteral(po) && !IsSmi(po)) || (!IsLiteral(qo) && (IsInterp(po) || IsInterp(qo))) ||
                            (IsLiteral(qo) && (IsInterp(po) || !IsSmi(qo)));
        if (!others || !OkToMove(p, q)) break;
        (*cands)[qi] = nullptr;
        Combine(p, q, up, uq, qMix);
        break;
      }
    }
  }
};

}  // namespace

void CFG::FindParallels() {
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  Pairing pairing{this, compiler, Vector<IRInst*>::Create(scratch, 2), Vector<uintptr_t>::Create(scratch, 2)};
  // The two lists are shared by all blocks and emptied before each, since candidates from
  // different blocks must never be paired.
  for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) {
    while (pairing.cands->Count() > 0) pairing.cands->Remove(pairing.cands->Count() - 1);
    while (pairing.uses->Count() > 0) pairing.uses->Remove(pairing.uses->Count() - 1);
    pairing.RunBlock(static_cast<::Block*>(n));
  }
  InternalVector::Release(pairing.uses);
  InternalVector::Release(pairing.cands);
}
