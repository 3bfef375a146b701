#include "backend/regalloc/live_sets.h"

#include <initializer_list>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_info.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/target/hw_limits.h"

uint64_t ChannelBit(const bitset* set, int64_t r, int c, Compiler* compiler) {
  const int64_t bit = 4 * r + c;
  if (r < 0 || bit >= static_cast<int64_t>(set->bitCount)) compiler->Error(kResultInternal);
  return static_cast<uint64_t>(bit);
}

uint32_t RangeChannels(const bitset* set, int64_t r) {
  if (r < 0 || 4 * r >= static_cast<int64_t>(set->bitCount)) return 0;
  const uint64_t bit = static_cast<uint64_t>(4 * r);
  return (set->Words()[bit / 32] >> (bit % 32)) & 0xFu;
}

// ------------------------------------------------------ partial-write walks

bool PWIsRealDependency(IRInst* inst, int c) { return FindPWDependency(inst, c) != nullptr; }

namespace {

// Brent's cycle test over the (instruction, channel) states of a walk: a walk
// that comes back to a state it passed would never end.
struct WalkGuard {
  const IRInst* saved = nullptr;
  int savedChannel = -1;
  uint64_t power = 1;
  uint64_t length = 0;
  // False when the walk has come back to a state it passed.
  bool Step(const IRInst* at, int channel) {
    if (at == saved && channel == savedChannel) return false;
    if (++length == power) {
      saved = at;
      savedChannel = channel;
      power *= 2;
      length = 0;
    }
    return true;
  }
};

IRInst* FindWrite(IRInst* inst, int c, int& outc, bool inGroup) {
  outc = c;
  int ch = c;
  WalkGuard guard;
  IRInst* cur = inst;
  while (cur != nullptr && guard.Step(cur, ch)) {
    IRInst* next;
    const int mask = cur->operands[0].swizzle[ch];
    const uint32_t kind = cur->opInfo->opKind;
    if (mask == 1) {
      if (!inGroup && (kind == kOpKindScratchStore || kind == kOpKindScratchStore2)) {
        next = cur->GetParm(3);
      } else if ((cur->flags & kInstPartialWrite) != 0) {
        next = PartialWriteInput(cur);
      } else {
        return nullptr;
      }
    } else if ((cur->flags & kInstAlive) != 0) {
      outc = ch;
      return cur;
    } else if (kind == kOpKindMove && mask == 0 && cur->GetOperand(1) != nullptr) {
      // A dead move passes the channel its source supplies.
      ch = cur->GetOperand(1)->swizzle[ch];
      if (ch > 3) return nullptr;
      outc = ch;
      next = cur->GetParm(1);
    } else {
      return nullptr;
    }
    if (inGroup && next != nullptr && (next->flags & kInstGrouped) == 0) return nullptr;
    cur = next;
  }
  return nullptr;
}

}  // namespace

IRInst* FindWriteOfDependency(IRInst* inst, int c, int& outc) { return FindWrite(inst, c, outc, false); }

IRInst* FindWriteOfDependencyInGroupDom(IRInst* inst, int c, int& outc) {
  return FindWrite(inst, c, outc, true);
}

// ------------------------------------------------------------ non-local set

void CFG::UpdateNonLocalSet(IRInst* inst, bitset* written) {
  auto mark = [this](VRegInfo* reg) {
    const int32_t t = reg->tempIndex;
    if (static_cast<uint64_t>(t) >= nonLocalSet->bitCount) compiler->Error(kResultInternal);
    nonLocalSet->Set(static_cast<uint64_t>(t));
    reg->flags |= kVRegNonLocal;
  };
  for (int i = inst->numInputs; i >= 1; --i) {
    const IRInst::Operand* op = inst->GetOperand(i);
    VRegInfo* reg = op != nullptr ? op->reg : nullptr;
    if (reg == nullptr) continue;
    if (reg->tempIndex >= 0) {
      if (static_cast<uint64_t>(reg->tempIndex) >= written->bitCount) compiler->Error(kResultInternal);
      if (!written->Test(static_cast<uint64_t>(reg->tempIndex))) mark(reg);
    } else if (reg->type == OpTables::kRegMEM) {
      memoryReadFlag = 1;
      reg->flags |= kVRegNonLocal;
    }
  }
  VRegInfo* dst = inst->operands[0].reg;
  if (inst->numOutputs > 0 && (inst->flags & kInstOutputSlot) == 0 && dst != nullptr && dst->tempIndex >= 0) {
    if (static_cast<uint64_t>(dst->tempIndex) >= written->bitCount) compiler->Error(kResultInternal);
    written->Set(static_cast<uint64_t>(dst->tempIndex));
  }
  const uint32_t kind = inst->opInfo->opKind;
  if (kind == kOpKindScratchStore || kind == kOpKindScratchStore2) {
    const IRInst::Operand* op = inst->GetOperand(1);
    if (op != nullptr && op->reg != nullptr && op->reg->tempIndex >= 0) mark(op->reg);
  }
}

void CFG::FindGlobalResources() {
  // Every temporary index handed out so far (they start at 1) has its bit.
  int32_t bits = compiler->tempCounter > compiler->regCounter ? compiler->tempCounter : compiler->regCounter;
  if (bits < 1) bits = 1;
  nonLocalSet = bitset::Create(compiler->MakeAp(Compiler::kIRArena), static_cast<uint64_t>(bits));
  bitset* written = bitset::Create(compiler->MakeAp(Compiler::kScratchArena), static_cast<uint64_t>(bits));
  Block* entry = nullptr;
  for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    if (b->IsEntry() || b->IsSubrEntry()) entry = b;
    b->functionEntry = entry;
    for (DListNode* x = b->insts.First(); x != nullptr; x = x->Next()) {
      IRInst* inst = static_cast<IRInst*>(x);
      if ((inst->flags & kInstAlive) != 0) UpdateNonLocalSet(inst, written);
    }
    // Only this block's destinations are in the set: clearing their bits
    // empties it for the next block without a pass over the whole set.
    for (DListNode* x = b->insts.First(); x != nullptr; x = x->Next()) {
      VRegInfo* dst = static_cast<IRInst*>(x)->operands[0].reg;
      if (dst != nullptr && dst->tempIndex >= 0 && static_cast<uint64_t>(dst->tempIndex) < written->bitCount)
        written->Reset(static_cast<uint64_t>(dst->tempIndex));
    }
  }
  Arena::FreeObject(written);
}

// ---------------------------------------------------------------- live sets

namespace {

bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool IsPhi(const IRInst* i) { return i->opInfo->opKind == kOpKindPhi; }

// Visits the co-issue groups of a block, markers included: a group begins at
// an instruction whose predecessor lacks the group-continuation flag.
template <class F>
void ForEachGroup(Block* b, F f) {
  IRInst* x = b->entryInst;
  while (x != nullptr) {
    IRInst* last = x;
    while ((last->flags & kInstGrouped) != 0 && last->Next() != nullptr) last = static_cast<IRInst*>(last->Next());
    IRInst* after = static_cast<IRInst*>(last->Next());
    f(x, after);
    x = after;
  }
}

// The members of [first, end) that liveness looks at.
template <class F>
void ForEachMember(IRInst* first, IRInst* end, F f) {
  for (IRInst* m = first; m != end; m = static_cast<IRInst*>(m->Next()))
    if (Alive(m) && !IsPhi(m) && !IsLivenessPseudo(m)) f(m);
}

// OR of b's words into a's, over the words both have; true when a grew.
bool OrInto(bitset* a, const bitset* b) {
  bool grew = false;
  const uint64_t n = a->wordCount < b->wordCount ? a->wordCount : b->wordCount;
  for (uint64_t w = 0; w < n; ++w) {
    const uint32_t old = a->Words()[w];
    a->Words()[w] = old | b->Words()[w];
    grew |= a->Words()[w] != old;
  }
  return grew;
}

struct LocalPass {
  CFG* cfg;
  Compiler* c;
  HwLimits* target;

  uint64_t Bit(const bitset* s, const IRInst* def, int ch) const {
    return ChannelBit(s, def->operands[0].regNum, ch, c);
  }

  void Run(Block* b) {
    bitset* in = LiveSet(b, kLiveSetIn);
    bitset* def = LiveSet(b, kLiveSetDefined);
    ForEachGroup(b, [&](IRInst* first, IRInst* end) {
      if (IsPhi(first)) return;
      // All uses of a group before any of its definitions: its members read
      // the values from before the group.
      ForEachMember(first, end, [&](IRInst* m) { Uses(m, in, def); });
      ForEachMember(first, end, [&](IRInst* m) { Definitions(m, def); });
    });
  }

  void Uses(IRInst* m, bitset* in, const bitset* def) {
    IRInst* pw = PartialWriteInput(m);
    const int inputs = m->numInputs - ((m->flags & kInstPartialWrite) != 0 ? 1 : 0);
    for (int i = 1; i <= inputs; ++i) {
      IRInst* d = m->GetParm(i);
      if (!IsAllocatableValue(d) || target->AvoidZeroLengthEdge(i, m)) continue;
      const SwizzleOrMaskInfo s = m->GetOperand(i)->swizzle;
      for (int k = 0; k < 4; ++k) {
        if (s[k] > 3) continue;
        const uint64_t bit = Bit(def, d, s[k]);
        if (!def->Test(bit)) in->Set(bit);
      }
    }
    if (pw == nullptr || !IsAllocatableValue(pw) || target->AvoidZeroLengthEdge(m->numInputs, m)) return;
    for (int ch = 0; ch < 4; ++ch) {
      if (m->operands[0].swizzle[ch] != 1) continue;
      const uint64_t bit = Bit(def, pw, ch);
      if (!def->Test(bit) && PWIsRealDependency(pw, ch)) in->Set(bit);
    }
  }

  void Definitions(IRInst* m, bitset* def) {
    // Only a value of the allocator has a range: another instruction's
    // destination number names no range, and marking the range that happens
    // to carry that number would drop it from the block's live-in set.
    if (!IsAllocatableValue(m)) return;
    for (int ch = 0; ch < 4; ++ch)
      if (m->operands[0].swizzle[ch] != 1) def->Set(Bit(def, m, ch));
    IRInst* pw = PartialWriteInput(m);
    if (pw == nullptr || !IsAllocatableValue(pw)) return;
    for (int ch = 0; ch < 4; ++ch)
      if (m->operands[0].swizzle[ch] == 1 && PWIsRealDependency(pw, ch)) def->Set(Bit(def, m, ch));
  }
};

}  // namespace

void HwLimits::BuildLiveSets(Interference*, CFG* cfg, bool, Compiler* c) {
  Block** df = cfg->GetDfOrder();
  Block** post = cfg->GetPostOrder();
  const uint32_t n = cfg->blockCount;
  const uint64_t bits = cfg->numRanges > 0 ? 4 * static_cast<uint64_t>(cfg->numRanges) : 0;
  // All sets first, in depth-first order and live-out, live-in, defined per
  // block: ReleaseLiveSets gives them back in exactly the reverse order.
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  for (uint32_t k = 1; k <= n; ++k) {
    Block* b = df[k];
    b->liveSets[kLiveSetOut] = bitset::Create(scratch, bits);
    b->liveSets[kLiveSetIn] = bitset::Create(scratch, bits);
    b->liveSets[kLiveSetDefined] = bitset::Create(scratch, bits);
  }
  cfg->flags |= kCfgLiveSetsBuilt;

  // Local sets: upward-exposed uses and definitions of each block.
  LocalPass local{cfg, c, this};
  for (uint32_t k = 1; k <= n; ++k) {
    Block* b = df[k];
    local.Run(b);
    if (b->IsMirrorBlock()) static_cast<MirrorBlock*>(b)->AddToLiveSetFromAnyBlock();
    // A subroutine entry holds every channel written anywhere in its body.
    Block* owner = b->functionEntry;
    if (owner != nullptr && owner != b && owner->IsSubrEntry() && LiveSet(owner, kLiveSetDefined) != nullptr)
      OrInto(LiveSet(owner, kLiveSetDefined), LiveSet(b, kLiveSetDefined));
  }

  // Global sets: sweeps of the post order to a fixed point, a second stage
  // (return points flowing into subroutine exits) only when a call was met.
  bool callSeen = false;
  for (int stage = 1; stage <= 2; ++stage) {
    if (stage == 2 && !callSeen) break;
    for (bool changed = true; changed;) {
      changed = false;
      for (uint32_t k = 1; k <= n; ++k) {
        Block* b = post[k];
        if (b->IsExit()) continue;
        bitset* out = LiveSet(b, kLiveSetOut);
        bitset* in = LiveSet(b, kLiveSetIn);
        bitset* def = LiveSet(b, kLiveSetDefined);
        out->ClearAll();
        if (!b->IsSubrExit()) {
          for (uint32_t s = 0; s < b->NumSuccessors(); ++s) {
            Block* succ = b->GetSuccessor(static_cast<int>(s));
            if (succ != nullptr && LiveSet(succ, kLiveSetIn) != nullptr) OrInto(out, LiveSet(succ, kLiveSetIn));
          }
        } else if (stage == 2) {
          static_cast<SubrExitBlock*>(b)->ForEachReturnPoint([&](Block* ret) {
            if (LiveSet(ret, kLiveSetIn) != nullptr) OrInto(out, LiveSet(ret, kLiveSetIn));
          });
        }
        if (stage == 2 && b->IsSubrEntry()) continue;
        if (b->IsCall()) {
          SubrEntryBlock* callee = static_cast<CallBlock*>(b)->calleeEntry;
          if (callee != nullptr && LiveSet(callee, kLiveSetIn) != nullptr) {
            OrInto(def, LiveSet(callee, kLiveSetDefined));
            OrInto(out, LiveSet(callee, kLiveSetIn));
          }
          callSeen = true;
        }
        const uint64_t words = in->wordCount;
        for (uint64_t w = 0; w < words; ++w) {
          const uint32_t old = in->Words()[w];
          in->Words()[w] = old | (out->Words()[w] & ~def->Words()[w]);
          changed |= in->Words()[w] != old;
        }
      }
    }
  }
}

void CFG::ReleaseLiveSets() {
  if (entryBlock == nullptr) return;
  Block** post = GetPostOrder();
  for (uint32_t k = 1; k <= blockCount; ++k) {
    Block* b = post[k];
    for (int slot : {kLiveSetDefined, kLiveSetIn, kLiveSetOut}) {
      if (b->liveSets[slot] != nullptr) Arena::FreeObject(b->liveSets[slot]);
      b->liveSets[slot] = nullptr;
    }
  }
}
