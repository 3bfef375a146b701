// Building the interference graph from the blocks' live-out sets, and the
// operations that add a live range (and the copy defining it) while a graph
// exists.
//
// Each block is walked backwards one co-issue group at a time with a live set
// at channel grain: the members of a group read before any of them writes, a
// definition interferes with the ranges live after its group, a dead
// definition with everything live across its group (a range defined in the
// group counts for the channels it keeps from its partial-write input), two
// members writing a common channel with each other (live or not), and a plain copy's
// destination stays free to share its source's register. The definition pass
// looks at every live range per definition, so building stays quadratic in
// the number of ranges; the live set is scanned a word (eight ranges) at a
// time, and a second set with one bit per word, kept beside it, lets the scan
// pass over the empty words without reading them.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/regalloc/interference.h"
#include "backend/regalloc/live_sets.h"
#include "backend/regalloc/schedule_groups.h"
#include "backend/target/hw_limits.h"

namespace {

bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool IsPhi(const IRInst* i) { return i->opInfo->opKind == kOpKindPhi; }
IRInst* PrevInst(const IRInst* i) { return static_cast<IRInst*>(i->Prev()); }
IRInst* NextInst(const IRInst* i) { return static_cast<IRInst*>(i->Next()); }

// Calls f(r, channels) for every range r with a live channel in word w of a
// live set, channels being its nibble (x in bit 0); false once a range is at
// or past `ranges`, where the walk stops.
template <class F>
bool ForEachRangeOfWord(uint64_t w, uint32_t word, int32_t ranges, F& f) {
  while (word != 0) {
    const int lowest = __builtin_ctz(word);
    const int nibble = lowest / 4;
    const int64_t r = static_cast<int64_t>(w) * 8 + nibble;
    if (r >= ranges) return false;
    f(static_cast<int32_t>(r), (word >> (4 * nibble)) & 0xFu);
    word &= ~(0xFu << (4 * nibble));
  }
  return true;
}

// Calls f(r, channels) for every range r with a live channel in the set.
template <class F>
void ForEachLiveRange(const bitset* live, int32_t ranges, F f) {
  const uint32_t* words = live->Words();
  for (uint64_t w = 0; w < live->wordCount; ++w)
    if (!ForEachRangeOfWord(w, words[w], ranges, f)) return;
}

// ForEachLiveRange over the words of live that occupied marks (one bit per
// word, set exactly for the words that are not zero): the same calls in the
// same order, without reading the empty words.
template <class F>
void ForEachOccupiedLiveRange(const bitset* live, const bitset* occupied, int32_t ranges, F f) {
  const uint32_t* words = live->Words();
  const uint32_t* marks = occupied->Words();
  for (uint64_t m = 0; m < occupied->wordCount; ++m) {
    uint32_t mark = marks[m];
    while (mark != 0) {
      const uint64_t w = m * 32 + static_cast<uint64_t>(__builtin_ctz(mark));
      mark &= mark - 1;
      if (!ForEachRangeOfWord(w, words[w], ranges, f)) return;
    }
  }
}

struct GraphBuilder {
  Interference* graph;
  CFG* cfg;
  Compiler* c;
  HwLimits* target;
  bool map;
  bitset* live;
  // One bit per word of live: set while that word is not zero.
  bitset* occupied;
  Vector<int32_t>* dead;
  // Ranges defined in the current group that are live after it and keep
  // channels of their partial-write input: those channels stay in the
  // register through the group although the kills clear them.
  Vector<int32_t>* carried;

  // The range of a value, which must be a node of the graph.
  int32_t RangeOf(const IRInst* i) const {
    const int32_t r = i->operands[0].regNum;
    if (r < 0 || r >= graph->numNodes) c->Error(kResultInternal);
    return r;
  }
  int32_t Map(int32_t r) const { return graph->Find(r, map); }
  int32_t Mapped(const IRInst* i) const { return Map(RangeOf(i)); }

  void Set(int32_t r, int ch) {
    const uint64_t bit = ChannelBit(live, r, ch, c);
    live->Set(bit);
    occupied->Set(bit / 32);
  }
  void Clear(int32_t r, int ch) {
    const uint64_t bit = ChannelBit(live, r, ch, c);
    live->Reset(bit);
    if (live->Words()[bit / 32] == 0) occupied->Reset(bit / 32);
  }
  template <class F>
  void ForEachLive(F f) const {
    ForEachOccupiedLiveRange(live, occupied, graph->numNodes, f);
  }

  void Run(Block* b) {
    live->ClearAll();
    occupied->ClearAll();
    if (const bitset* out = LiveSet(b, kLiveSetOut)) {
      if (!map) {
        const uint64_t words = out->wordCount < live->wordCount ? out->wordCount : live->wordCount;
        for (uint64_t w = 0; w < words; ++w) {
          live->Words()[w] = out->Words()[w];
          if (live->Words()[w] != 0) occupied->Set(w);
        }
      } else {
        ForEachLiveRange(out, graph->numNodes, [&](int32_t r, uint32_t channels) {
          const int32_t root = graph->Find(r, true);
          for (int ch = 0; ch < 4; ++ch)
            if ((channels >> ch) & 1u) Set(root, ch);
        });
      }
    }
    ForEachGroupBackward(b, [this](IRInst* first, IRInst* end) {
      SameWordWrites(first, end);
      Definitions(first, end);
      Kills(first, end);
      DeadDefinitions();
      Uses(first, end);
    });
  }

  template <class F>
  static void Members(IRInst* first, IRInst* end, F f) {
    for (IRInst* m = first; m != end; m = NextInst(m))
      if (Alive(m) && !IsPhi(m)) f(m);
  }

  // One instruction word writes each register channel once, so two values of
  // a group that write a common channel need different registers, whether or
  // not anything reads them: a value nothing reads is live nowhere, and the
  // liveness edges alone would let it take the register of a value written
  // beside it.
  void SameWordWrites(IRInst* first, IRInst* end) {
    Members(first, end, [&](IRInst* m) {
      if (!IsAllocatableValue(m)) return;
      const uint32_t writes = WrittenChannels(m);
      const int32_t d = Mapped(m);
      for (IRInst* n = NextInst(m); n != end; n = NextInst(n)) {
        if (!Alive(n) || IsPhi(n) || !IsAllocatableValue(n)) continue;
        if ((WrittenChannels(n) & writes) != 0) graph->AddEdge(d, Mapped(n));
      }
    });
  }

  void Definitions(IRInst* first, IRInst* end) {
    Members(first, end, [&](IRInst* m) {
      if (!IsAllocatableValue(m)) return;
      const int32_t d = Mapped(m);
      const int32_t copySource = IsPlainCopy(m) ? Mapped(m->GetParm(1)) : -1;
      if (RangeChannels(live, d) == 0) {
        dead->Append(d);
        return;
      }
      const uint32_t writes = WrittenChannels(m);
      IRInst* pw = PartialWriteInput(m);
      const bool pwForm = pw != nullptr && IsAllocatableValue(pw);
      const int32_t p = pwForm ? Mapped(pw) : -1;
      if (pwForm && (RangeChannels(live, d) & ~writes) != 0) carried->Append(d);
      ForEachLive([&](int32_t r, uint32_t channels) {
        const int32_t R = Map(r);
        if (R == copySource) return;
        // The partial-write input's range interferes only where this
        // definition writes one of its live channels; any other range with a
        // live channel (the plain form: a live channel that is written).
        if (pwForm ? (R != p || (channels & writes) != 0) : (channels & writes) != 0) graph->AddEdge(d, R);
      });
      const uint32_t kind = m->opInfo->opKind;
      IRInst* src = m->GetParm(1);
      if (m->opInfo->opcode == OpTables::IrLit && IsAllocatableValue(src)) graph->AddEdge(d, Mapped(src));
      if (kind == kOpKindVertexFetchFamily && m->numInputs >= 1 && src != nullptr) {
        // Whatever the source is; a number that names no node has no range
        // to keep apart.
        const int32_t r = src->operands[0].regNum;
        if (r >= 0 && r < graph->numNodes) graph->AddEdge(d, Map(r));
      }
    });
  }

  void Kills(IRInst* first, IRInst* end) {
    Members(first, end, [&](IRInst* m) {
      if (!IsAllocatableValue(m)) return;
      const int32_t d = Mapped(m);
      for (int ch = 0; ch < 4; ++ch)
        if (m->operands[0].swizzle[ch] != 1) Clear(d, ch);
      IRInst* pw = PartialWriteInput(m);
      if (pw == nullptr || !IsAllocatableValue(pw)) return;
      for (int ch = 0; ch < 4; ++ch)
        if (m->operands[0].swizzle[ch] == 1 && PWIsRealDependency(pw, ch)) Clear(d, ch);
    });
  }

  void DeadDefinitions() {
    while (dead->Count() != 0) {
      const uint32_t top = dead->Count() - 1;
      const int32_t d = (*dead)[top];
      dead->Remove(top);
      ForEachLive([&](int32_t r, uint32_t) { graph->AddEdge(d, Map(r)); });
      for (uint32_t k = 0; k < carried->Count(); ++k)
        if ((*carried)[k] != d) graph->AddEdge(d, (*carried)[k]);
    }
    while (carried->Count() != 0) carried->Remove(carried->Count() - 1);
  }

  void Uses(IRInst* first, IRInst* end) {
    Members(first, end, [&](IRInst* m) {
      if (WrittenChannels(m) == 0 || IsLivenessPseudo(m)) return;
      const bool partial = (m->flags & kInstPartialWrite) != 0;
      const int inputs = m->numInputs - (partial ? 1 : 0);
      for (int i = 1; i <= inputs; ++i) {
        IRInst* d = m->GetParm(i);
        if (!IsAllocatableValue(d) || target->AvoidZeroLengthEdge(i, m)) continue;
        const int32_t r = Mapped(d);
        const SwizzleOrMaskInfo s = m->GetOperand(i)->swizzle;
        for (int k = 0; k < 4; ++k)
          if (s[k] < 4) Set(r, s[k]);
      }
      IRInst* pw = PartialWriteInput(m);
      if (pw == nullptr || !IsAllocatableValue(pw) || target->AvoidZeroLengthEdge(m->numInputs, m)) return;
      const int32_t r = Mapped(pw);
      for (int ch = 0; ch < 4; ++ch)
        if (m->operands[0].swizzle[ch] == 1 && PWIsRealDependency(pw, ch)) Set(r, ch);
    });
  }
};

}  // namespace

bool HwLimits::AvoidZeroLengthEdge(int i, IRInst* inst) {
  IRInst* p = inst->GetParm(i);
  for (IRInst* x = inst; x != nullptr;) {
    if (p == x && Alive(x)) return true;
    IRInst* prev = PrevInst(x);
    if (prev == nullptr || (prev->flags & kInstGrouped) == 0) return false;
    x = prev;
  }
  return false;
}

void HwLimits::BuildIGraph(Interference* graph, CFG* cfg, bool map, Compiler* c) {
  for (int i = 1; i < cfg->numPhysicalRanges; ++i)
    for (int j = 0; j < i; ++j) graph->AddEdge(i, j);
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  const uint64_t bits = cfg->numRanges > 0 ? 4 * static_cast<uint64_t>(cfg->numRanges) : 0;
  bitset* live = bitset::Create(scratch, bits);
  bitset* occupied = bitset::Create(scratch, live->wordCount);
  GraphBuilder builder{graph, cfg, c, this, map, live, occupied, Vector<int32_t>::Create(scratch, 2),
                       Vector<int32_t>::Create(scratch, 2)};
  Block** df = cfg->GetDfOrder();
  for (uint32_t k = 1; k <= cfg->blockCount; ++k) builder.Run(df[k]);
  Arena::FreeObject(builder.occupied);
  Arena::FreeObject(builder.live);
}

// ------------------------------------------------------- ranges made later

void CFG::AllocateRange(int n) {
  if (rangeCapacity > n) return;
  int64_t capacity = rangeCapacity;
  while (capacity <= n) {
    // A target without temporaries would give no growth at all.
    int64_t step = int64_t{10} * compiler->target->TotalTempLimit(compiler);
    capacity += step > 0 ? step : 1;
  }
  if (capacity > 0x7FFFFFFF) compiler->OutOfMemoryExit();
  Arena* ir = compiler->MakeAp(Compiler::kIRArena);
  auto grown = [&](Vector<int32_t>* old, bool identity) {
    Vector<int32_t>* t = Vector<int32_t>::Create(ir, static_cast<uint32_t>(capacity));
    for (int64_t i = 0; i < capacity; ++i) {
      const bool kept = old != nullptr && i < rangeCapacity && i < old->Count();
      (*t)[static_cast<size_t>(i)] = kept ? (*old)[static_cast<size_t>(i)] : identity ? static_cast<int32_t>(i) : -1;
    }
    return t;
  };
  physicalAssignment = grown(physicalAssignment, false);
  rangeGroup = grown(rangeGroup, false);
  if (packedRegisterMap != nullptr) packedRegisterMap = grown(packedRegisterMap, true);
  rangeCapacity = static_cast<int32_t>(capacity);
}

int Interference::GetVirtualForNewRange(CFG* g) {
  const int32_t r = g->virtualRangeBase + ++compiler->virtualRegCounter;
  g->AllocateRange(r);
  (*g->rangeGroup)[static_cast<size_t>(r)] = 0;
  (*g->physicalAssignment)[static_cast<size_t>(r)] = -1;
  ++g->numRanges;
  ++g->numVirtualRegs;
  ++virtualCounts[0];
  return r;
}

namespace {

// A copy of src made by the allocator, destination range r of type type.
IRInst* NewAllocatorCopy(IRInst* src, int32_t r, uint32_t type, Compiler* c) {
  IRInst* copy = new (c->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrMovFloat, c);
  copy->operands[0].regNum = r;
  copy->operands[0].regType = type;
  copy->SetParm(1, src, false, c);
  copy->flags &= ~kInstFinalRegister;
  copy->flags |= kInstKeepMove;
  return copy;
}

}  // namespace

void Interference::DisplacePwWithCopy(IRInst* inst, IRInst* pw, IRInst* before, Block* block, CFG* g) {
  const int32_t r = GetVirtualForNewRange(g);
  IRInst* copy = NewAllocatorCopy(pw, r, inst->operands[0].regType, compiler);
  block->InsertBefore(*before, *copy);
  inst->SetPWInput(copy, false, compiler);
  AddNodeOnTheFly();
  // Every live-out set gets room for the new range's channels.
  const uint64_t bits = 4 * static_cast<uint64_t>(g->numRanges);
  for (DListNode* n = g->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    bitset* out = LiveSet(b, kLiveSetOut);
    if (out == nullptr || out->bitCount >= bits) continue;
    bitset* wider = bitset::Create(Arena::ArenaOf(out), bits);
    for (uint64_t w = 0; w < out->wordCount; ++w) wider->Words()[w] = out->Words()[w];
    b->liveSets[kLiveSetOut] = wider;
  }
  if (const bitset* out = LiveSet(block, kLiveSetOut))
    ForEachLiveRange(out, numNodes, [&](int32_t q, uint32_t) { AddEdge(r, Find(q, true)); });
}

IRInst* Interference::InsertCopy(IRInst* before, IRInst* src, CFG* g) {
  const int32_t r = GetVirtualForNewRange(g);
  IRInst* copy = NewAllocatorCopy(src, r, src->operands[0].regType, compiler);
  IRInst* first = GetFirstInstInScheduleGroup(before);
  if (compiler->target->YieldNeededOnAdditionalInstruction(PrevInst(first))) AddYieldToInst(copy);
  first->block->InsertBefore(*first, *copy);
  return copy;
}

bool AddDefPwEdges(Interference* graph, IRInst* inst) {
  // The parent of a value's range; -1 for a number that names no node.
  auto parentOf = [graph](const IRInst* i) {
    const int32_t r = i->operands[0].regNum;
    return r >= 0 && r < graph->numNodes ? graph->Find(r, false) : -1;
  };
  bool changed = false;
  for (IRInst* x = inst;;) {
    IRInst* p = PartialWriteInput(x);
    const int32_t pr = p != nullptr ? parentOf(p) : -1;
    const int32_t xr = parentOf(x);
    if (pr < 0 || xr < 0) return changed;
    changed = graph->ExtendRange(pr, xr);
    if (!changed || (p->flags & kInstPartialWrite) == 0) return changed;
    IRInst* q = PartialWriteInput(p);
    if (!IsAllocatableValue(q) || parentOf(q) == pr) return changed;
    x = p;
  }
}
