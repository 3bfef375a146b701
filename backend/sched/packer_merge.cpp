// The packer's merge: the users of both instructions learn where each
// channel went (passing the change on through the partial writes that carry
// the values), the staying instruction is rebuilt with both sets of
// channels, and the other one's users move over before it is removed.
#include "backend/ir/arena_containers.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/sched/packer.h"

namespace {

void SwapBytes(SwizzleOrMaskInfo& s, int a, int b) {
  const int t = s[a];
  s.Set(a, s[b]);
  s.Set(b, t);
}

bool ReadsAt(const IRInst* u, const IRInst* x) {
  if (PackerPWInput(u) == x) return true;
  const int n = PackerRealInputs(u);
  for (int k = 1; k <= n; ++k)
    if (u->GetParm(k) == x) return true;
  return false;
}

}  // namespace

// Exchanges result channels a and b of i. The operation is component-wise, so the mask, the input
// swizzles and the required set must swap together: an input swizzle 1,3,0,4 with a = 0 and b = 2
// becomes 0,3,1,4 and still reads the same source channels. Passing the change on to i's users is
// left to the caller.
void Packer::SwapChannels(IRInst* i, int a, int b) {
  SwapBytes(i->operands[0].swizzle, a, b);
  if (PackerPWInput(i) != nullptr) {
    SwizzleOrMaskInfo& s = i->GetOperand(i->numInputs)->swizzle;
    SwapBytes(s, a, b);
    // A partial write passes channels in place, so a moved byte must name its new position:
    // swapping 0 and 2 turns 0,4,4,4 into 4,4,0,4 and then 4,4,2,4. This relies on the input's own
    // channel having moved as well.
    if (s[a] != kAnyChannel) s.Set(a, a);
    if (s[b] != kAnyChannel) s.Set(b, b);
  }
  const int n = PackerRealInputs(i);
  for (int k = 1; k <= n; ++k) SwapBytes(i->GetOperand(k)->swizzle, a, b);
  RequiredChannels& r = i->walkChannels;
  const int t = r[a];
  r.Set(a, r[b]);
  r.Set(b, t);
}

// Changes only the users of x, following partial writes through a worklist; x itself is rebuilt by
// MoveChannels.
void Packer::MapUsedChannels(IRInst* x, SwizzleOrMaskInfo map) {
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  Vector<IRInst*>* insts = Vector<IRInst*>::Create(scratch, 2);
  Vector<uintptr_t>* maps = Vector<uintptr_t>::Create(scratch, 2);
  insts->Append(x);
  maps->Append(map.Value());
  while (insts->Count() > 0) {
    const uint32_t last = insts->Count() - 1;
    IRInst* cur = (*insts)[last];
    const SwizzleOrMaskInfo m(static_cast<uint32_t>((*maps)[last]));
    insts->Remove(last);
    maps->Remove(last);
    if (m.Value() == kIdentitySwizzle || PackerUseCount(cur) == 0) continue;
    for (uint32_t k = 0; k < PackerUseCount(cur); ++k) {
      // A user listed twice must be remapped once: a map exchanging 0 and 1, applied twice, would
      // undo itself.
      if (PackerSeenBefore(cur, k)) continue;
      IRInst* u = PackerUseAt(cur, k);
      // An entry naming a user that does not read cur is stale.
      if (!ReadsAt(u, cur)) {
        ++staleUseEntries;
        continue;
      }
      const int n = PackerRealInputs(u);
      for (int j = 1; j <= n; ++j) {
        if (u->GetParm(j) != cur) continue;
        SwizzleOrMaskInfo& s = u->GetOperand(j)->swizzle;
        for (int c = 0; c < 4; ++c)
          if (s[c] <= 3) s.Set(c, m[s[c]]);
      }
    }
    for (uint32_t k = 0; k < PackerUseCount(cur); ++k) {
      if (PackerSeenBefore(cur, k)) continue;
      IRInst* u = PackerUseAt(cur, k);
      if (PackerPWInput(u) != cur) continue;
      const RequiredChannels passed = GetCopiedChannels(u);
      SwizzleOrMaskInfo m2(kIdentitySwizzle);
      for (int c = 0; c < 4; ++c) {
        if (m[c] == c || passed[c] == 0) continue;
        SwapChannels(u, c, m[c]);
        // If cur's channel 0 went to 2 and u passes only channel 0, the swap also brings u's
        // channel 2 to 0, so u's users need both directions.
        m2.Set(c, m[c]);
        m2.Set(m[c], c);
      }
      insts->Append(u);
      maps->Append(m2.Value());
    }
  }
  InternalVector::Release(maps);
  InternalVector::Release(insts);
}

// With x == d the channels are rearranged from empty sets; otherwise they join those d already
// holds. The self call must therefore come first, or it would remap the added channels too.
// Nothing is written to d before everything is read, since x may be d.
void Packer::MoveChannels(IRInst* d, IRInst* x, SwizzleOrMaskInfo map) {
  const bool self = x == d;
  const SwizzleOrMaskInfo xm = x->operands[0].swizzle;
  SwizzleOrMaskInfo mask = self ? SwizzleOrMaskInfo(1, 1, 1, 1) : d->operands[0].swizzle;
  for (int c = 0; c < 4; ++c)
    if (xm[c] != 1) mask.Set(map[c], xm[c]);

  int n = x->numInputs;
  const bool pw = PackerPWInput(x) != nullptr;
  SwizzleOrMaskInfo pwSwizzle;
  if (pw) {
    const SwizzleOrMaskInfo xs = x->GetOperand(n)->swizzle;
    pwSwizzle = self ? SwizzleOrMaskInfo(0x04040404u) : d->GetOperand(n)->swizzle;
    for (int c = 0; c < 4; ++c)
      if (xs[c] != kAnyChannel) pwSwizzle.Set(map[c], map[c]);
    --n;
  }
  SwizzleOrMaskInfo inputs[5];
  for (int k = 1; k <= n && k <= 5; ++k) {
    const SwizzleOrMaskInfo xs = x->GetOperand(k)->swizzle;
    inputs[k - 1] = self ? SwizzleOrMaskInfo(0x04040404u) : d->GetOperand(k)->swizzle;
    for (int c = 0; c < 4; ++c)
      if (xm[c] != 1) inputs[k - 1].Set(map[c], xs[c]);
  }
  RequiredChannels req = self ? RequiredChannels() : d->walkChannels;
  const RequiredChannels xr = x->walkChannels;
  for (int c = 0; c < 4; ++c)
    if (xr[c] != 0) req.Set(map[c], 1);

  d->operands[0].swizzle = mask;
  // n no longer counts the partial-write operand, so its position comes from x->numInputs, which
  // must be its position in d too.
  if (pw) d->GetOperand(x->numInputs)->swizzle = pwSwizzle;
  for (int k = 1; k <= n && k <= 5; ++k) d->GetOperand(k)->swizzle = inputs[k - 1];
  d->walkChannels = req;
}

// Only definitions change here, so the users' swizzles must already name the channels of d.
// Relinking takes u's entries off o's list, so reading entry 0 each round reaches every user and
// the loop ends with the list empty.
void Packer::ReplaceUses(IRInst* o, IRInst* d) {
  while (PackerUseCount(o) > 0) {
    IRInst* u = PackerUseAt(o, 0);
    bool moved = false;
    if (PackerPWInput(u) == o) {
      PackerRelink(u, u->numInputs, d, compiler);
      moved = true;
    }
    const int n = PackerRealInputs(u);
    for (int k = 1; k <= n; ++k) {
      if (u->GetParm(k) != o) continue;
      PackerRelink(u, k, d, compiler);
      moved = true;
    }
    if (!moved) {
      // A user that reads o through no operand would never leave the list.
      ++staleUseEntries;
      o->useList->Remove(0);
    }
  }
  ++cfg->packedInstCount;
  o->Kill(false, compiler);
}
