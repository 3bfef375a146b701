// The packer's driver: required channels, candidate collection under the
// pair-test limit, ranking and selection, and the steps of one merge.
#include "backend/sched/packer.h"

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"

namespace {

IRInst* AsInst(DListLink* l) { return static_cast<IRInst*>(static_cast<DListNode*>(l)); }
bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }

// The next live instruction after i in block-list order (the rest of i's
// block, then the later blocks), null at the end.
IRInst* NextInOrder(IRInst* i) {
  Block* b = i->block;
  for (DListLink* p = i->next; p != nullptr && p != b->exitInst; p = p->next)
    if (Alive(AsInst(p))) return AsInst(p);
  // Order here is the block list, not control flow, so a pair may span two blocks. Each later
  // block is entered after its entryInst and left at its exitInst, which keeps the markers out of
  // the result.
  for (DListNode* n = b->Next(); n != nullptr; n = n->Next()) {
    Block* nb = static_cast<Block*>(n);
    for (DListLink* p = nb->entryInst->next; p != nb->exitInst; p = p->next)
      if (Alive(AsInst(p))) return AsInst(p);
  }
  return nullptr;
}

// Some use of i pins it: a phi, or an instruction other than other taking i
// as its partial-write input.
bool HasPinningUse(const IRInst* i, const IRInst* other) {
  for (uint32_t k = 0; k < PackerUseCount(i); ++k) {
    IRInst* u = PackerUseAt(i, k);
    if (u->opInfo->opcode == OpTables::IrPhi) return true;
    // The partner is exempt because Pack drops a partial-write operand that names the other half
    // of the pair.
    if (u != other && PackerPWInput(u) == i) return true;
  }
  return false;
}

bool IsOnlyW(RequiredChannels w) { return w == RequiredChannels(0, 0, 0, 1); }

}  // namespace

// The partial-write input takes the last input slot, and inputs count from 1. Without the flag, or
// with no inputs, the result is null.
IRInst* PackerPWInput(const IRInst* i) {
  if ((i->flags & kInstPartialWrite) == 0 || i->numInputs < 1) return nullptr;
  return i->GetParm(i->numInputs);
}

// With the flag set and numInputs 3 this gives 2, so a loop from 1 to the result stops short of
// the partial-write input.
int PackerRealInputs(const IRInst* i) {
  return (i->flags & kInstPartialWrite) != 0 && i->numInputs >= 1 ? i->numInputs - 1 : i->numInputs;
}

uint32_t PackerUseCount(const IRInst* i) { return i->useList == nullptr ? 0 : i->useList->Count(); }

IRInst* PackerUseAt(const IRInst* i, uint32_t k) { return (*i->useList)[k]; }

// A user can stand in the use list more than once: for uses u, v, u the call with k = 2 returns
// true, letting a walk handle u once.
bool PackerSeenBefore(const IRInst* i, uint32_t k) {
  for (uint32_t j = 0; j < k; ++j)
    if (PackerUseAt(i, j) == PackerUseAt(i, k)) return true;
  return false;
}

// An instruction counts as before itself. False can also mean different blocks, so it does not
// prove that p comes after q.
bool PackerAtOrBefore(const IRInst* p, const IRInst* q) {
  if (p->block != q->block) return false;
  for (const DListLink* l = q; l != nullptr; l = l->prev)
    if (l == p) return true;
  return false;
}

void PackerRelink(IRInst* x, int k, IRInst* def, Compiler* compiler) {
  if ((x->flags & kInstPartialWrite) != 0 && k == x->numInputs) {
    x->SetPWInput(def, true, compiler);
  } else {
    x->SetParm(k, def, true, compiler);
  }
  // Operand 0 is the definition's result, and its register fields are copied to keep the operand
  // in step with its new definition. The swizzle is not set here; that is left to the caller.
  IRInst::Operand* op = x->GetOperand(k);
  op->reg = def->operands[0].reg;
  op->regNum = def->operands[0].regNum;
  op->regType = def->operands[0].regType;
}

// A mask component of 1 marks a channel that is not written.
RequiredChannels Packer::GetWrittenChannels(const IRInst* i) {
  const SwizzleOrMaskInfo m = i->operands[0].swizzle;
  return RequiredChannels(m[0] != 1, m[1] != 1, m[2] != 1, m[3] != 1);
}

RequiredChannels Packer::GetRequiredChannels(const IRInst* i) { return i->walkChannels; }

// Channels that are required but not written come from the partial-write input. This reads
// walkChannels, so ComputeRequiredChannels has to run first.
RequiredChannels Packer::GetCopiedChannels(const IRInst* i) {
  const RequiredChannels w = GetWrittenChannels(i);
  const RequiredChannels r = i->walkChannels;
  return RequiredChannels(r[0] != 0 && w[0] == 0, r[1] != 0 && w[1] == 0, r[2] != 0 && w[2] == 0,
                          r[3] != 0 && w[3] == 0);
}

Packer::Packer(Compiler* c, CFG* g)
    : compiler(c), cfg(g), compoTable(c->MakeAp(Compiler::kScratchArena)) {
  compoTable.entries.SetLength(16);
  compoTable.entries.SetLength(0);
}

void Packer::Init(CFG* g) {
  cfg = g;
  packCount = 0;
  compoTable.entries.SetLength(0);
}

void Packer::ComputeRequiredChannels() {
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* i = AsInst(p);
      if (!Alive(i)) continue;
      RequiredChannels r = GetWrittenChannels(i);
      // A channel passes through only when its selector names itself. An instruction writing x and
      // y whose partial-write operand has selector 2 in z alone in place gets x, y and z.
      if (PackerPWInput(i) != nullptr) {
        const SwizzleOrMaskInfo s = i->GetOperand(i->numInputs)->swizzle;
        for (int c = 0; c < 4; ++c)
          if (s[c] == c) r.Set(c, 1);
      }
      i->walkChannels = r;
    }
  }
}

// Keeps only entries with a realising instruction, in their order, and restarts their counts.
// Entries change slots, so Run tests the remaining candidates again afterwards to refresh their
// records.
void Packer::CompactCompoTable() {
  Array<Compo>& e = compoTable.entries;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < e.Length(); ++i) {
    if (e[i].realising == nullptr) continue;
    if (kept != i) e[kept] = e[i];
    e[kept].count = 0;
    ++kept;
  }
  e.SetLength(kept);
}

void Packer::Run() {
  ComputeRequiredChannels();

  Array<PackingAttrs> cands(compiler->MakeAp(Compiler::kScratchArena));
  cands.SetLength(16);
  cands.SetLength(0);
  uint32_t n = 0;
  int tests = 0;
  bool full = false;
  for (DListNode* bn = cfg->blocks.First(); bn != nullptr && !full; bn = bn->Next()) {
    Block* b = static_cast<Block*>(bn);
    for (DListLink* p = b->entryInst->next; p != b->exitInst && !full; p = p->next) {
      IRInst* a = AsInst(p);
      if (!Alive(a) || !IsPackableOp(a)) continue;
      // Starting after a means each unordered pair is met once, with a as the earlier instruction.
      for (IRInst* other = NextInOrder(a); other != nullptr; other = NextInOrder(other)) {
        if (!IsPackableOp(other)) continue;
        if (tests == kMaxPairTests) {
          full = true;
          break;
        }
        ++tests;
        // A rejected pair leaves n alone, so the next test overwrites the same slot.
        if (TryPacking(a, other, cands[n])) ++n;
      }
    }
  }

  while (n >= 1) {
    // Only the leading candidates compete in a round; on equal rank the lowest index wins.
    const uint32_t ranked = n < kMaxRanked ? n : kMaxRanked;
    uint32_t best = 0;
    int32_t bestRank = Rank(cands[0]);
    for (uint32_t i = 1; i < ranked; ++i) {
      const int32_t r = Rank(cands[i]);
      if (r > bestRank) {
        bestRank = r;
        best = i;
      }
    }
    // A negative best rank ends the packing altogether, not just this round.
    if (bestRank < 0) break;
    Pack(cands[best]);
    if (packCount > kMaxMerges - 1) break;
    CompactCompoTable();

    PackingAttrs& chosen = cands[best];
    // Both are read before the slot is overwritten below, since chosen is a reference into cands.
    IRInst* d = chosen.swapped ? chosen.second : chosen.first;
    IRInst* o = chosen.swapped ? chosen.first : chosen.second;
    chosen = cands[n - 1];
    --n;
    for (uint32_t i = 0; i < n;) {
      PackingAttrs& e = cands[i];
      // o has been merged into d, so pairs naming o now name d. A pair that collapses to d with
      // itself is dropped.
      IRInst* f = e.first == o ? d : e.first;
      IRInst* s = e.second == o ? d : e.second;
      if (f == s || !TryPacking(f, s, e)) {
        // The last candidate fills the hole and i stays put, so the moved one is tested next.
        e = cands[n - 1];
        --n;
        continue;
      }
      ++i;
    }
  }
  cands.Release();
}

// Resets every field first, because Run passes in slots that still hold an earlier pair. The
// swapped flag set here decides in Rank and Pack which instruction survives.
bool Packer::TryPacking(IRInst* a, IRInst* b, PackingAttrs& record) {
  record.first = a;
  record.second = b;
  record.firstMap = SwizzleOrMaskInfo(kIdentitySwizzle);
  record.secondMap = SwizzleOrMaskInfo(kIdentitySwizzle);
  record.swapped = false;
  record.compositions = CompoSet();
  if (!Packable(a, b)) return false;
  if (!Mappable(a, b, record.firstMap, record.secondMap)) return false;
  if (!CheckDependency(a, b, record.swapped)) return false;
  return CheckEquivalence(a, b, record.compositions);
}

int32_t Packer::Rank(PackingAttrs& record) {
  IRInst* d = record.swapped ? record.second : record.first;
  IRInst* o = record.swapped ? record.first : record.second;
  if (compiler->OptFlagIsOn(62) && (IsOnlyW(GetWrittenChannels(d)) || IsOnlyW(GetWrittenChannels(o)))) return -1;
  // One pinned instruction is acceptable; two are not, as only one of them can survive.
  if (HasPinningUse(d, o) && HasPinningUse(o, d)) return -1;
  int32_t unbuilt = 0;
  int32_t minReuse = 0;
  for (Compo* c : record.compositions.compo) {
    if (c == nullptr || c->realising != nullptr) continue;
    if (unbuilt == 0 || c->count < minReuse) minReuse = c->count;
    ++unbuilt;
  }
  // With nothing left to build the rank is 1000. One unbuilt composition with count 7 gives 1000 -
  // 3000 + 1750 = -250 and is refused, while count 8 gives 0 and is still accepted.
  return 1000 - 3000 * unbuilt + 250 * minReuse;
}

void Packer::Pack(PackingAttrs& record) {
  IRInst* d = record.swapped ? record.second : record.first;
  IRInst* o = record.swapped ? record.first : record.second;
  const SwizzleOrMaskInfo mapD = record.swapped ? record.secondMap : record.firstMap;
  const SwizzleOrMaskInfo mapO = record.swapped ? record.firstMap : record.secondMap;
  ++packCount;
  if (record.compositions.count >= 1) GenerateCompos(d, o, record.compositions);

  // The partial-write operand goes where it named the other instruction of
  // the pair; the one left supplies the channels both pass through.
  auto dropPW = [this](IRInst* i) {
    // The slot is cleared while numInputs still points at it; lowering the count first would clear
    // a real input.
    i->SetParm(i->numInputs, nullptr, true, compiler);
    --i->numInputs;
    i->flags &= ~kInstPartialWrite;
  };
  if (PackerPWInput(d) == o) dropPW(d);
  if (PackerPWInput(o) == d) dropPW(o);
  // Read after the drops, so an operand of o that named d is already gone and p is null in that
  // case.
  IRInst* p = PackerPWInput(o);
  if (p != nullptr && p != d && p != PackerPWInput(d)) {
    // Has to be read before SetPWInput, which gives d a partial-write input either way.
    const bool had = PackerPWInput(d) != nullptr;
    d->SetPWInput(p, true, compiler);
    PackerRelink(d, d->numInputs, p, compiler);
    // A new operand passes nothing yet; MoveChannels fills in o's channels.
    if (!had) d->GetOperand(d->numInputs)->swizzle = SwizzleOrMaskInfo(0x04040404u);
  }

  MapUsedChannels(d, mapD);
  MapUsedChannels(o, mapO);
  MoveChannels(d, d, mapD);
  MoveChannels(d, o, mapO);
  // Comes last, once d has taken over the channels of o.
  ReplaceUses(o, d);
}

void CFG::PackInstructions() {
  Packer packer(compiler, this);
  packer.Run();
  packer.compoTable.entries.Release();
}
