// W-channel remapping: a value whose w comes through its partial-write chain
// and is read together with other channels gets that w moved into a free x,
// y or z channel of the same register. The instruction of the chain that
// produces w writes the chosen channel instead, the partial writes above it
// pass that channel on, and every reader selecting w selects the new channel.
//
// One record word per instruction id, one byte per channel: bit 0 the
// channel is read, bits 2-7 the channel it will live in.
#include <cstring>

#include "backend/ir/arena.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/parallel_adds.h"
#include "backend/opt/ssa/reshape.h"
#include "backend/sched/packer.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;

IRInst* AsInst(DListLink* l) { return static_cast<IRInst*>(static_cast<DListNode*>(l)); }
bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }

IRInst* PWInputOf(const IRInst* i) { return PackerPWInput(i); }
int OpInputs(const IRInst* i) { return OperationInputsBeforePW(i); }

bool IsAluKind(const IRInst* i) {
  const uint32_t k = i->opInfo->opKind;
  switch (k) {
    case 6: case 7: case 8: case 11: case 15: case 16: case 17: case 18: case 19: case 21: case 22:
      return true;
    default:
      return k >= 56 && k <= 62;
  }
}

// Every channel read and mapped to itself.
constexpr uint32_t kPinned = 0x0D090501u;

bool Read(uint32_t r, int c) { return ((r >> (8 * c)) & 1) != 0; }
int MappedTo(uint32_t r, int c) { return static_cast<int>((r >> (8 * c + 2)) & 0x3F); }
void SetRead(uint32_t& r, int c) { r |= 1u << (8 * c); }
void Map(uint32_t& r, int c, int to) {
  r = (r & ~(0xFCu << (8 * c))) | (static_cast<uint32_t>(to) << (8 * c + 2));
}
bool Writes(const IRInst* i, int c) { return i->operands[0].swizzle[c] != 1; }

struct Remapper {
  CFG* cfg;
  Compiler* c;
  uint32_t* records;
  uint32_t size;

  uint32_t& Rec(const IRInst* i) {
    static uint32_t spare;
    if (i->id >= size) {
      spare = kPinned;
      return spare;
    }
    return records[i->id];
  }
  bool Scalar(const IRInst* i) { return O::IsScalarOp(static_cast<O::Op>(i->opInfo->opcode), c); }

  void Analyse(IRInst* inst, int k) {
    IRInst* d = inst->GetParm(k);
    if (d == nullptr) return;
    uint32_t& r = Rec(d);
    if (inst->opInfo->opcode == static_cast<uint32_t>(O::IrPhi) || !IsAluKind(d) || Scalar(d) ||
        (d->flags & kInstIsPartialWriteInput) != 0) {
      r = kPinned;
      return;
    }
    uint32_t copy = r;
    unsigned cand = 0;
    for (int ch = 0; ch < 4; ++ch)
      if (!Writes(d, ch)) cand |= 1u << ch;
    bool wRead = false, otherRead = false;
    unsigned wTargets = 0;
    const SwizzleOrMaskInfo s = inst->GetOperand(k)->swizzle;
    for (int pos = 0; pos < 4; ++pos) {
      const int e = s[pos];
      if (e > 3) continue;
      if (e == 3) {
        wRead = true;
        if (!Read(copy, 3) || MappedTo(copy, 3) == 3) Map(copy, 3, 3);
        else wTargets |= 1u << MappedTo(copy, 3);
      } else {
        if (!Read(copy, 3) || MappedTo(copy, 3) != e) {
          otherRead = true;
        } else {
          // This reader takes the target channel itself: w goes back.
          Map(copy, 3, 3);
          cand = 0;
        }
        Map(copy, e, e);
      }
      cand &= ~(1u << e);
      SetRead(copy, e);
    }
    if (cand == 0 || !otherRead || !wRead) return;
    if (wTargets != 0) {
      if ((wTargets & cand) == 0) return;
      cand = wTargets;
    }
    unsigned free = CheckAllUsesForFreeChan(d, static_cast<int>(cand), cfg);
    if (free == 0) return;
    if (Writes(d, 3)) {
      r = copy;
      return;
    }
    for (IRInst* p = PWInputOf(d); p != nullptr; p = PWInputOf(p)) {
      if (!Writes(p, 3)) {
        free = CheckAllUsesForFreeChan(p, static_cast<int>(free), cfg);
        if (free == 0) return;
      } else if (!IsAluKind(p) || Scalar(p)) {
        return;
      }
    }
    const int t = (free & 1) != 0 ? 0 : (free & 2) != 0 ? 1 : 2;
    if ((free & 7) == 0) return;
    for (IRInst* p = PWInputOf(d); p != nullptr; p = PWInputOf(p)) {
      uint32_t& pr = Rec(p);
      Map(pr, 3, t);
      SetRead(pr, 3);
      SetRead(pr, t);
      if (Writes(p, 3)) break;
    }
    Map(copy, 3, t);
    r = copy;
  }

  // w of the value lives in another channel.
  bool Moved(const IRInst* i, int& t) {
    const uint32_t r = Rec(i);
    t = MappedTo(r, 3);
    return Read(r, 3) && t != 3 && t < 3;
  }

  void Rewrite(IRInst* j) {
    int t = 0;
    if (IsAluKind(j) && !Scalar(j) && Moved(j, t)) {
      SwizzleOrMaskInfo mask = j->operands[0].swizzle;
      for (int ch = 0; ch < 4; ++ch)
        if (j->walkChannels[ch] == 0) mask.Set(ch, 1);
      if (mask[3] == 1) {
        // j passes w on: its partial write now passes t in place.
        if (PWInputOf(j) != nullptr) {
          SwizzleOrMaskInfo& pw = j->GetOperand(j->numInputs)->swizzle;
          if (pw[3] != kAnyChannel) {
            pw.Set(t, t);
            pw.Set(3, kAnyChannel);
          }
          if (j->walkChannels[3] != 0) {
            j->walkChannels.Set(3, 0);
            j->walkChannels.Set(t, 1);
          }
        }
      } else {
        mask.Set(t, mask[3]);
        mask.Set(3, 1);
        j->walkChannels.Set(3, 0);
        j->walkChannels.Set(t, 1);
        if (!O::CrossChannel(static_cast<O::Op>(j->opInfo->opcode), c)) {
          const int n = OpInputs(j);
          for (int k = 1; k <= n; ++k) {
            SwizzleOrMaskInfo& s = j->GetOperand(k)->swizzle;
            const int old = s[3];
            s.Set(t, old);
            s.Set(3, kAnyChannel);
            IRInst* d = j->GetParm(k);
            // An encoded constant is read in place where its channel t holds
            // the value this input took from channel old; where it holds
            // another value, reading t would change the result, so the input
            // keeps reading old.
            if (d != nullptr && d->operands[0].regType == O::kRegENC && old <= 3 &&
                GetKonst(d, t) == GetKonst(d, old)) {
              s.Set(t, t);
              d->walkChannels.Set(t, 1);
              SwizzleOrMaskInfo dm = d->operands[0].swizzle;
              dm.Set(t, 0);
              d->operands[0].swizzle = dm;
            }
          }
        }
        if (c->target->SupportResultMask(j)) j->operands[0].swizzle = mask;
      }
    }
    const int n = OpInputs(j);
    for (int k = 1; k <= n; ++k) {
      IRInst* d = j->GetParm(k);
      int to = 0;
      if (d == nullptr || !IsAluKind(d) || !Moved(d, to)) continue;
      SwizzleOrMaskInfo& s = j->GetOperand(k)->swizzle;
      for (int ch = 0; ch < 4; ++ch)
        if (s[ch] == 3) s.Set(ch, to);
    }
  }
};

}  // namespace

int CheckAllUsesForFreeChan(IRInst* d, int mask, CFG*) {
  if (d->useList == nullptr) return mask;
  for (uint32_t k = 0; k < d->useList->Count() && mask != 0; ++k) {
    IRInst* u = (*d->useList)[k];
    const int n = OpInputs(u);
    for (int j = 1; j <= n; ++j) {
      if (u->GetParm(j) != d) continue;
      const SwizzleOrMaskInfo s = u->GetOperand(j)->swizzle;
      for (int ch = 0; ch < 4; ++ch)
        if (s[ch] <= 3) mask &= ~(1 << s[ch]);
    }
  }
  return mask;
}

void CFG::ReMapChannels() {
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  const uint32_t size = compiler->instIdCounter > 0 ? static_cast<uint32_t>(compiler->instIdCounter) + 1 : 1;
  Remapper r{this, compiler, static_cast<uint32_t*>(scratch->Calloc(size, sizeof(uint32_t))), size};
  for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* i = AsInst(p);
      if (!Alive(i)) continue;
      const int ops = OpInputs(i);
      for (int k = 1; k <= ops; ++k) r.Analyse(i, k);
    }
  }
  for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* i = AsInst(p);
      if (Alive(i)) r.Rewrite(i);
    }
  }
  scratch->Free(r.records);
}
