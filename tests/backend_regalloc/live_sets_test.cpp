// Channel-grain live sets: the local pass (co-issue groups, partial writes),
// the global pass with its subroutine stages, the release of the sets, the
// partial-write queries, the non-local set of the IL input, and a comparison
// with a plain per-channel dataflow over random small graphs.
#include <map>
#include <random>

#include "backend/il/il_inst_iterator.h"
#include "backend/ir/compile_passes.h"
#include "tests/backend_regalloc/ra_fixture.h"

namespace ratest {
namespace {

struct RaAnalysisLive : RaFixture {
  bool BuildSets() {
    return !Run([&] { compiler->target->BuildLiveSets(nullptr, cfg, false, compiler); }).jumped;
  }
  static const bitset* In(Block* b) { return LiveSet(b, kLiveSetIn); }
  static const bitset* Out(Block* b) { return LiveSet(b, kLiveSetOut); }
  static const bitset* Def(Block* b) { return LiveSet(b, kLiveSetDefined); }
};

TEST_F(RaAnalysisLive, GroupsReadBeforeTheyWrite) {
  // P: p5 = add. B: {v0 = add; v1 = add v0}  {v2 = add v3; v3 = add}
  // {v5 = add; v6 = add p5}.
  Block* p = AddBlock();
  Block* b = AddBlock();
  Edge(entry, p);
  Edge(p, b);
  Edge(b, exit);
  Ranges(0, 7);
  IRInst* p5 = Value(p, O::IrAddFloat, 5);
  IRInst* v0 = Value(b, O::IrAddFloat, 0);
  IRInst* v1 = Value(b, O::IrAddFloat, 1);
  Read(v1, 1, v0, "xy__");
  Group({v0, v1});
  IRInst* v2 = Value(b, O::IrAddFloat, 2);
  IRInst* v3 = Value(b, O::IrAddFloat, 3);
  Read(v2, 1, v3, "z___");
  Group({v2, v3});
  IRInst* v5 = Value(b, O::IrAddFloat, 5);
  IRInst* v6 = Value(b, O::IrAddFloat, 6);
  Read(v6, 1, p5, "_w__");
  Group({v5, v6});
  ASSERT_TRUE(BuildSets());
  EXPECT_NE(cfg->flags & kCfgLiveSetsBuilt, 0u);
  // v0 is read by a later member of its own group: not live in on that
  // account. v3 is read by an earlier member: the read comes first. p5's
  // range is written in the same group that reads it: upward exposed.
  EXPECT_EQ(Live(In(b), 7), (LiveList{{3, "z"}, {5, "w"}}));
  EXPECT_EQ(Live(Def(b), 7),
            (LiveList{{0, "xyzw"}, {1, "xyzw"}, {2, "xyzw"}, {3, "xyzw"}, {5, "xyzw"}, {6, "xyzw"}}));
  EXPECT_EQ(Live(Out(p), 7), (LiveList{{3, "z"}, {5, "w"}}));
  // A dead member neither reads nor writes.
  NewShader(1);
  Ranges(0, 7);
  b = AddBlock();
  Edge(entry, b);
  Edge(b, exit);
  IRInst* d = Value(b, O::IrAddFloat, 4);
  Read(d, 1, Value(entry, O::IrAddFloat, 1), "xxxx");
  d->flags &= ~kInstAlive;
  ASSERT_TRUE(BuildSets());
  EXPECT_EQ(Live(In(b), 7), LiveList{});
  EXPECT_EQ(Live(Def(b), 7), LiveList{});
}

TEST_F(RaAnalysisLive, PartialWritesFollowTheirChain) {
  // P: p3.y = add; q7 = add. B: v4.x = add with p3 as partial-write input;
  // an export with p2 ... q7 as the chain of a value outside allocation.
  Block* p = AddBlock();
  Block* b = AddBlock();
  Edge(entry, p);
  Edge(p, b);
  Edge(b, exit);
  Ranges(0, 8);
  IRInst* p3 = Value(p, O::IrAddFloat, 3, "y");
  IRInst* p2 = Value(p, O::IrAddFloat, 2);
  IRInst* q7 = Value(p, O::IrAddFloat, 7);
  IRInst* v4 = Value(b, O::IrAddFloat, 4, "x");
  PartialWrite(v4, p3);
  // An instruction outside allocation whose destination number is 7 and
  // whose chain writes every channel: it defines no range.
  IRInst* e = Value(b, O::IrAddFloat, 7, "x");
  e->flags |= kInstNoRegAlloc;
  PartialWrite(e, p2);
  IRInst* r = Value(b, O::IrAddFloat, 6);
  Read(r, 1, q7, "xyzw");
  ASSERT_TRUE(BuildSets());
  // Only y of p3 is live in: x is written by v4, z and w by nothing on the
  // chain. v4 defines x and (through the chain) y.
  EXPECT_EQ(Channels(In(b), 3), "y");
  EXPECT_EQ(Channels(Def(b), 4), "xy");
  EXPECT_EQ(Channels(In(b), 2), "yzw");
  EXPECT_EQ(Channels(In(b), 7), "xyzw");
  EXPECT_EQ(Channels(Def(b), 7), "");
}

TEST_F(RaAnalysisLive, SubroutineStages) {
  // entry: v0, v2. C calls S and returns to R, which reads v1 and v2; S's
  // body SB reads v0 and writes v1. The subroutine follows the exit block.
  for (bool withCall : {false, true}) {
    SCOPED_TRACE(withCall);
    NewShader(1);
    Ranges(0, 3);
    Block* c = withCall ? static_cast<Block*>(AddBlock<CallBlock>()) : AddBlock();
    Block* r = AddBlock();
    auto* s = new (ir) SubrEntryBlock(compiler);
    cfg->Append(*s);
    Block* sb = NewBlock();
    cfg->Append(*sb);
    auto* x = new (ir) SubrExitBlock(compiler);
    cfg->Append(*x);
    x->entryBlock = s;
    s->exitBlock = x;
    if (withCall) {
      static_cast<CallBlock*>(c)->calleeEntry = s;
      s->callers->Append(static_cast<CallBlock*>(c));
    }
    Edge(entry, c);
    Edge(c, r);
    Edge(r, exit);
    Edge(exit, s);
    Edge(s, sb);
    Edge(sb, x);
    IRInst* v0 = Value(entry, O::IrAddFloat, 0);
    IRInst* v2 = Value(entry, O::IrAddFloat, 2);
    IRInst* v1 = Value(sb, O::IrAddFloat, 1);
    Read(v1, 1, v0, "xxxx");
    IRInst* use = Value(r, O::IrAddFloat, 2, "");
    Read(use, 1, v1, "xyzw");
    Read(use, 2, v2, "xyzw");
    ASSERT_FALSE(Run([&] { cfg->FindGlobalResources(); }).jumped);
    ASSERT_TRUE(BuildSets());
    EXPECT_EQ(Live(Out(exit), 3), LiveList{});
    EXPECT_EQ(Live(In(exit), 3), LiveList{});
    EXPECT_EQ(Live(In(s), 3), (LiveList{{0, "x"}}));
    EXPECT_EQ(Live(Def(s), 3), (LiveList{{1, "xyzw"}}));
    if (withCall) {
      // The second stage: the return point's needs flow into the exit of the
      // subroutine and through its body; the entry keeps its first-stage set.
      EXPECT_EQ(Live(Out(x), 3), (LiveList{{1, "xyzw"}, {2, "xyzw"}}));
      EXPECT_EQ(Live(In(sb), 3), (LiveList{{0, "x"}, {2, "xyzw"}}));
      EXPECT_EQ(Live(Out(s), 3), (LiveList{{0, "x"}, {2, "xyzw"}}));
      EXPECT_EQ(Live(Out(c), 3), (LiveList{{0, "x"}, {1, "xyzw"}, {2, "xyzw"}}));
      EXPECT_EQ(Live(In(c), 3), (LiveList{{0, "x"}, {2, "xyzw"}}));
    } else {
      EXPECT_EQ(Live(Out(x), 3), LiveList{});
      EXPECT_EQ(Live(In(sb), 3), (LiveList{{0, "x"}}));
      EXPECT_EQ(Live(In(c), 3), (LiveList{{1, "xyzw"}, {2, "xyzw"}}));
    }
  }
}

TEST_F(RaAnalysisLive, ReleaseEmptiesEverySlot) {
  Block* b = AddBlock();
  Edge(entry, b);
  Edge(b, exit);
  Ranges(0, 3);
  Value(b, O::IrAddFloat, 1);
  ASSERT_TRUE(BuildSets());
  for (Block* x : {static_cast<Block*>(entry), b, static_cast<Block*>(exit)})
    for (int slot : {kLiveSetIn, kLiveSetOut, kLiveSetDefined}) EXPECT_NE(x->liveSets[slot], nullptr);
  ASSERT_FALSE(Run([&] { cfg->ReleaseLiveSets(); }).jumped);
  for (Block* x : {static_cast<Block*>(entry), b, static_cast<Block*>(exit)})
    for (void* slot : x->liveSets) EXPECT_EQ(slot, nullptr);
  // The scheduler's sets have no defined set; they go as well.
  b->liveSets[kLiveSetIn] = bitset::Create(compiler->arenas[Compiler::kScratchArena], 64);
  b->liveSets[kLiveSetOut] = bitset::Create(compiler->arenas[Compiler::kScratchArena], 64);
  ASSERT_FALSE(Run([&] { cfg->ReleaseLiveSets(); }).jumped);
  for (void* slot : b->liveSets) EXPECT_EQ(slot, nullptr);
}

TEST_F(RaAnalysisLive, ARangeBeyondTheSetsFails) {
  Block* b = AddBlock();
  Edge(entry, b);
  Edge(b, exit);
  Ranges(0, 2);
  Value(b, O::IrAddFloat, 2);  // range 2 of 2
  EXPECT_EQ(Run([&] { compiler->target->BuildLiveSets(nullptr, cfg, false, compiler); }).code, 1);
}

TEST_F(RaAnalysisLive, WritesAlongPartialWriteChains) {
  Block* b = AddBlock();
  IRInst* a = Value(b, O::IrAddFloat, 0, "xy");
  IRInst* m = Value(b, O::IrMovFloat, 1, "z");
  PartialWrite(m, a);
  IRInst* top = Value(b, O::IrAddFloat, 2, "w");
  PartialWrite(top, m);
  // Forced channels are written, but not along a chain.
  IRInst* forced = Value(b, O::IrAddFloat, 3, "");
  forced->operands[0].swizzle.Set(0, 2);
  EXPECT_TRUE(PWIsRealDependency(top, 0));
  EXPECT_TRUE(PWIsRealDependency(top, 2));
  EXPECT_TRUE(PWIsRealDependency(top, 3));
  EXPECT_FALSE(PWIsRealDependency(m, 3));
  EXPECT_FALSE(PWIsRealDependency(forced, 0));
  int outc = -1;
  EXPECT_EQ(FindWriteOfDependency(top, 1, outc), a);
  EXPECT_EQ(outc, 1);
  EXPECT_EQ(FindWriteOfDependency(top, 2, outc), m);
  EXPECT_EQ(FindWriteOfDependency(forced, 0, outc), forced);
  EXPECT_EQ(FindWriteOfDependency(m, 3, outc), nullptr);
  // A dead move passes the channel its source supplies.
  IRInst* src = Value(b, O::IrAddFloat, 4);
  IRInst* dead = Move(b, 5, src);
  dead->GetOperand(1)->swizzle = Swz("wzyx");
  dead->flags &= ~kInstAlive;
  EXPECT_EQ(FindWriteOfDependency(dead, 1, outc), src);
  EXPECT_EQ(outc, 2);
  IRInst* deadAdd = Value(b, O::IrAddFloat, 6);
  deadAdd->flags &= ~kInstAlive;
  EXPECT_EQ(FindWriteOfDependency(deadAdd, 0, outc), nullptr);
  // A scratch store passes every channel on to its operand 3.
  IRInst* store = New(O::IrScratchStore);
  store->operands[0].swizzle = Mask("");
  Read(store, 3, src, "xyzw");
  EXPECT_EQ(FindWriteOfDependency(store, 3, outc), src);
  EXPECT_EQ(outc, 3);
  EXPECT_EQ(FindWriteOfDependencyInGroupDom(store, 3, outc), nullptr);
  // Inside a group every step must land on a member that continues it.
  EXPECT_EQ(FindWriteOfDependencyInGroupDom(top, 2, outc), nullptr);
  m->flags |= kInstGrouped;
  EXPECT_EQ(FindWriteOfDependencyInGroupDom(top, 2, outc), m);
  EXPECT_EQ(FindWriteOfDependencyInGroupDom(top, 0, outc), nullptr);
  a->flags |= kInstGrouped;
  EXPECT_EQ(FindWriteOfDependencyInGroupDom(top, 0, outc), a);
  // A chain that comes back on itself ends.
  IRInst* loop1 = Value(b, O::IrAddFloat, 7, "x");
  IRInst* loop2 = Value(b, O::IrAddFloat, 8, "x");
  PartialWrite(loop1, loop2);
  PartialWrite(loop2, loop1);
  EXPECT_EQ(FindWriteOfDependency(loop1, 3, outc), nullptr);
  EXPECT_FALSE(PWIsRealDependency(loop1, 3));
}

// ------------------------------------------------------------ non-local set

struct RaAnalysisNonLocal : RaFixture {
  VRegInfo* Temp(int n) {
    VRegInfo* r = nullptr;
    EXPECT_FALSE(Run([&] { r = table()->FindOrCreate(O::kRegR, n, 0); }).jumped);
    return r;
  }
  // An instruction writing dst (when given) and reading the registers.
  IRInst* Op(Block* b, VRegInfo* dst, std::initializer_list<VRegInfo*> srcs, O::Op op = O::IrAddFloat) {
    IRInst* i = New(op);
    if (dst != nullptr) i->SetOperandWithVReg(0, dst);
    int k = 1;
    for (VRegInfo* s : srcs) i->SetOperandWithVReg(k++, s);
    b->Append(*i);
    return i;
  }
  bool NonLocal(VRegInfo* r) const {
    return cfg->nonLocalSet->Test(static_cast<uint64_t>(r->tempIndex)) && (r->flags & kVRegNonLocal) != 0;
  }
  bool Local(VRegInfo* r) const {
    return !cfg->nonLocalSet->Test(static_cast<uint64_t>(r->tempIndex)) && (r->flags & kVRegNonLocal) == 0;
  }
};

TEST_F(RaAnalysisNonLocal, ReadsOutsideTheWritingBlock) {
  Block* b1 = AddBlock();
  Block* b2 = AddBlock();
  auto* s = new (ir) SubrEntryBlock(compiler);
  cfg->Append(*s);
  Block* sb = NewBlock();
  cfg->Append(*sb);
  VRegInfo* t[10];
  for (int n = 1; n <= 9; ++n) t[n] = Temp(n);
  VRegInfo* mem = nullptr;
  ASSERT_FALSE(Run([&] { mem = table()->FindOrCreate(O::kRegMEM, 0, 0); }).jumped);
  ASSERT_EQ(mem->tempIndex, -1);
  // B1: t7 = t3 (read before the write below); t3 = ; t1 = ; t9 = t1, t2.
  Op(b1, t[7], {t[3]});
  Op(b1, t[3], {});
  Op(b1, t[1], {});
  Op(b1, t[9], {t[1], t[2]});
  // An export's destination is no write: the later read of t5 is non-local.
  IRInst* e = Op(b1, t[5], {});
  e->flags |= kInstOutputSlot;
  Op(b1, t[4], {t[5]});
  // B2: t2 = ; t8 = MEM, MEM; a scratch store of t8.
  Op(b2, t[2], {});
  Op(b2, t[8], {mem, mem});
  Op(b2, nullptr, {t[8]}, O::IrScratchStore);
  // SB: t6 = ; t6 read again.
  Op(sb, t[6], {});
  Op(sb, t[4], {t[6]});
  // A dead reader counts for nothing.
  IRInst* dead = Op(sb, t[4], {t[1]});
  dead->flags &= ~kInstAlive;
  ASSERT_FALSE(Run([&] { cfg->FindGlobalResources(); }).jumped);
  for (int n : {2, 3, 5, 8}) EXPECT_TRUE(NonLocal(t[n])) << n;
  for (int n : {1, 4, 6, 7, 9}) EXPECT_TRUE(Local(t[n])) << n;
  EXPECT_EQ(cfg->memoryReadFlag, 1);
  EXPECT_NE(mem->flags & kVRegNonLocal, 0u);
  // Every temporary index has its bit.
  EXPECT_GT(cfg->nonLocalSet->bitCount, static_cast<uint64_t>(t[9]->tempIndex));
  // Owning entries in list order.
  for (Block* x : {static_cast<Block*>(entry), b1, b2, static_cast<Block*>(exit)}) EXPECT_EQ(x->functionEntry, entry);
  EXPECT_EQ(s->functionEntry, s);
  EXPECT_EQ(sb->functionEntry, s);
}

TEST_F(RaAnalysisNonLocal, ShadersWithoutMemoryReadsLeaveTheFlagClear) {
  Block* b = AddBlock();
  VRegInfo* t1 = Temp(1);
  Op(b, t1, {});
  Op(b, Temp(2), {t1});
  ASSERT_FALSE(Run([&] { cfg->FindGlobalResources(); }).jumped);
  EXPECT_EQ(cfg->memoryReadFlag, 0);
  EXPECT_TRUE(Local(t1));
}

// The initial input of every compile ends with the global resources.
TEST_F(RaAnalysisNonLocal, InitialInputBuildsTheSet) {
  EXPECT_EQ(DefaultCompilePasses().initialInput != nullptr, true);
  cfg = new (ir) CFG(compiler);
  // A pixel shader: a vertex shader without a position write is refused.
  cfg->shaderKind = 1;
  compiler->currentCfg = cfg;
  // The smallest pixel stream: its version and the end.
  static const uint32_t il[3] = {1, IL_SHADER_PIXEL << 16 | 0x200, IL_OP_END};
  auto r = Run([&] {
    ILInstIterator* it = new (compiler->MakeAp(Compiler::kScratchArena)) ILInstIterator(il, 3, compiler);
    cfg->InitialInput(*it);
  });
  ASSERT_FALSE(r.jumped) << r.code;
  ASSERT_NE(cfg->nonLocalSet, nullptr);
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next())
    EXPECT_EQ(static_cast<Block*>(n)->functionEntry, cfg->entryBlock);
}

// ------------------------------------------------------ dataflow comparison

// A small scheduled program: blocks with successor lists, one call at most,
// instructions with masks, reads and partial writes.
struct Program {
  struct Inst {
    int block;
    int range;
    uint32_t mask;       // written channels, bit per channel
    bool grouped;        // continues its group
    bool alive;
    int pw;              // partial-write input (instruction index), -1 none
    int reads[2];        // instruction indices, -1 none
    int swz[2][4];       // channel read per swizzle entry, 4 none
  };
  std::vector<Inst> insts;
};

// The per-channel dataflow the live sets must match, over sets of
// (range, channel) pairs.
struct Oracle {
  using Set = std::set<std::pair<int, int>>;
  const Program& p;
  int blocks;
  // Writes of channel c along the chain from instruction i (mask byte 0).
  bool ChainWrites(int i, int c) const {
    for (int steps = 0; i >= 0 && steps < 64; ++steps) {
      if ((p.insts[i].mask >> c) & 1u) return true;
      i = p.insts[i].pw;
    }
    return false;
  }
  // Whether instruction j is a live member of i's group at or before i.
  bool EarlierInGroup(int i, int j, const std::vector<int>& order) const {
    auto at = std::find(order.begin(), order.end(), i);
    for (auto x = at;; --x) {
      if (*x == j) return p.insts[j].alive;
      if (x == order.begin() || !p.insts[*(x - 1)].grouped) return false;
    }
  }
  // Upward-exposed uses and definitions of one block (order: its
  // instructions in list order).
  void Local(const std::vector<int>& order, Set& gen, Set& kill) const {
    size_t k = 0;
    while (k < order.size()) {
      size_t end = k;
      while (end + 1 < order.size() && p.insts[order[end]].grouped) ++end;
      for (size_t x = k; x <= end; ++x) {
        const int i = order[x];
        const Program::Inst& in = p.insts[i];
        if (!in.alive) continue;
        for (int r = 0; r < 2; ++r) {
          const int d = in.reads[r];
          if (d < 0 || EarlierInGroup(i, d, order)) continue;
          for (int c = 0; c < 4; ++c) {
            const int s = in.swz[r][c];
            if (s < 4 && !kill.count({p.insts[d].range, s})) gen.insert({p.insts[d].range, s});
          }
        }
        if (in.pw >= 0 && !EarlierInGroup(i, in.pw, order)) {
          for (int c = 0; c < 4; ++c)
            if (!((in.mask >> c) & 1u) && !kill.count({p.insts[in.pw].range, c}) && ChainWrites(in.pw, c))
              gen.insert({p.insts[in.pw].range, c});
        }
      }
      for (size_t x = k; x <= end; ++x) {
        const Program::Inst& in = p.insts[order[x]];
        if (!in.alive) continue;
        for (int c = 0; c < 4; ++c)
          if (((in.mask >> c) & 1u) || (in.pw >= 0 && ChainWrites(in.pw, c))) kill.insert({in.range, c});
      }
      k = end + 1;
    }
  }
};

struct RaAnalysisLiveOracle : RaFixture {};

TEST_F(RaAnalysisLiveOracle, LiveSetsMatchAPlainDataflow) {
  std::mt19937 rng(2024);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  constexpr int kRanges = 6;
  int compared = 0;
  for (int round = 0; round < 160; ++round) {
    const int shape = round % 4;  // straight, if/else, loop, call
    SCOPED_TRACE(testing::Message() << "round " << round << " shape " << shape);
    NewShader(1);
    Ranges(0, kRanges);
    // Blocks after the entry block, by shape; succ lists by index (0 entry).
    std::vector<Block*> bl = {entry};
    std::vector<std::vector<int>> succ;
    int callIndex = -1, subrEntry = -1, subrExit = -1;
    auto plain = [&]() {
      bl.push_back(AddBlock());
      return static_cast<int>(bl.size()) - 1;
    };
    int exitIndex = -1;
    switch (shape) {
      case 0: {
        int a = plain(), b = plain();
        succ = {{a}, {b}, {}};
        break;
      }
      case 1: {
        int h = plain(), t = plain(), e = plain(), f = plain();
        succ = {{h}, {t, e}, {f}, {f}, {}};
        break;
      }
      case 2: {
        int pre = plain(), l = plain(), body = plain(), post = plain();
        succ = {{pre}, {l}, {body, post}, {l}, {}};
        break;
      }
      default: {
        int a = plain();
        bl.push_back(AddBlock<CallBlock>());
        callIndex = static_cast<int>(bl.size()) - 1;
        int r = plain();
        succ = {{a}, {callIndex}, {r}, {}};
        (void)r;
        break;
      }
    }
    bl.push_back(exit);
    exitIndex = static_cast<int>(bl.size()) - 1;
    for (auto& s : succ)
      if (s.empty()) s.push_back(exitIndex);
    succ.push_back({});
    if (shape == 3) {
      auto* s = new (ir) SubrEntryBlock(compiler);
      cfg->Append(*s);
      Block* body = NewBlock();
      cfg->Append(*body);
      auto* x = new (ir) SubrExitBlock(compiler);
      cfg->Append(*x);
      x->entryBlock = s;
      s->exitBlock = x;
      auto* call = static_cast<CallBlock*>(bl[callIndex]);
      call->calleeEntry = s;
      s->callers->Append(call);
      bl.push_back(s);
      subrEntry = static_cast<int>(bl.size()) - 1;
      bl.push_back(body);
      bl.push_back(x);
      subrExit = subrEntry + 2;
      succ[exitIndex] = {subrEntry};
      succ.push_back({subrEntry + 1});
      succ.push_back({subrExit});
      succ.push_back({});
    }
    for (size_t i = 0; i < succ.size(); ++i)
      for (int s : succ[i]) Edge(bl[i], bl[static_cast<size_t>(s)]);

    // Random instructions, then random reads among all of them.
    Program prog;
    std::vector<IRInst*> made;
    std::vector<std::vector<int>> byBlock(bl.size());
    for (size_t b = 0; b < bl.size(); ++b) {
      if (bl[b] == exit) continue;
      const int n = pick(4);
      for (int k = 0; k < n; ++k) {
        Program::Inst in{};
        in.block = static_cast<int>(b);
        in.range = pick(kRanges);
        in.mask = static_cast<uint32_t>(1 + pick(15));
        in.grouped = k + 1 < n && pick(3) == 0;
        in.alive = pick(8) != 0;
        in.pw = -1;
        in.reads[0] = in.reads[1] = -1;
        byBlock[b].push_back(static_cast<int>(prog.insts.size()));
        prog.insts.push_back(in);
      }
    }
    const int total = static_cast<int>(prog.insts.size());
    for (int i = 0; i < total; ++i) {
      Program::Inst& in = prog.insts[static_cast<size_t>(i)];
      for (int r = 0; r < 2; ++r) {
        int d = total > 1 ? pick(total) : -1;
        if (d == i || pick(3) == 0) d = -1;
        in.reads[r] = d;
        for (int c = 0; c < 4; ++c) in.swz[r][c] = pick(6) < 4 ? pick(4) : 4;
      }
      if (in.mask != 0xF && pick(2) == 0) {
        int d = pick(total);
        if (d != i) in.pw = d;
      }
    }
    // Chains must end: a partial-write input that would lead back is dropped.
    for (int i = 0; i < total; ++i) {
      std::set<int> seen = {i};
      for (int j = prog.insts[static_cast<size_t>(i)].pw; j >= 0; j = prog.insts[static_cast<size_t>(j)].pw) {
        if (!seen.insert(j).second) {
          prog.insts[static_cast<size_t>(i)].pw = -1;
          break;
        }
      }
    }
    for (int i = 0; i < total; ++i) {
      const Program::Inst& in = prog.insts[static_cast<size_t>(i)];
      char mask[5] = {};
      int m = 0;
      for (int c = 0; c < 4; ++c)
        if ((in.mask >> c) & 1u) mask[m++] = "xyzw"[c];
      made.push_back(Value(bl[static_cast<size_t>(in.block)], O::IrAddFloat, in.range, mask));
    }
    for (int i = 0; i < total; ++i) {
      const Program::Inst& in = prog.insts[static_cast<size_t>(i)];
      IRInst* inst = made[static_cast<size_t>(i)];
      for (int r = 0; r < 2; ++r) {
        if (in.reads[r] < 0) continue;
        inst->SetOperand(r + 1, made[static_cast<size_t>(in.reads[r])], compiler);
        SwizzleOrMaskInfo s;
        for (int c = 0; c < 4; ++c) s.Set(c, in.swz[r][c]);
        inst->GetOperand(r + 1)->swizzle = s;
      }
      if (in.pw >= 0) PartialWrite(inst, made[static_cast<size_t>(in.pw)]);
      if (in.grouped) inst->flags |= kInstGrouped;
      if (!in.alive) inst->flags &= ~kInstAlive;
    }
    ASSERT_FALSE(Run([&] { cfg->FindGlobalResources(); }).jumped);
    ASSERT_FALSE(Run([&] { compiler->target->BuildLiveSets(nullptr, cfg, false, compiler); }).jumped);

    // The oracle: local sets, then round-robin to the fixed point in block
    // list order, in two stages when there is a call.
    Oracle oracle{prog, static_cast<int>(bl.size())};
    const size_t nb = bl.size();
    std::vector<Oracle::Set> gen(nb), kill(nb), in(nb), out(nb);
    for (size_t b = 0; b < nb; ++b) oracle.Local(byBlock[b], gen[b], kill[b]);
    if (subrEntry >= 0)
      for (size_t b = static_cast<size_t>(subrEntry); b < nb; ++b)
        kill[static_cast<size_t>(subrEntry)].insert(kill[b].begin(), kill[b].end());
    for (size_t b = 0; b < nb; ++b) in[b] = gen[b];
    for (int stage = 1; stage <= (callIndex >= 0 ? 2 : 1); ++stage) {
      for (bool changed = true; changed;) {
        changed = false;
        for (size_t b = 0; b < nb; ++b) {
          if (static_cast<int>(b) == exitIndex) continue;
          Oracle::Set o;
          if (static_cast<int>(b) == subrExit) {
            if (stage == 2) o = in[static_cast<size_t>(callIndex) + 1];
          } else {
            for (int s : succ[b]) o.insert(in[static_cast<size_t>(s)].begin(), in[static_cast<size_t>(s)].end());
          }
          Oracle::Set k = kill[b];
          if (static_cast<int>(b) == callIndex) {
            k.insert(kill[static_cast<size_t>(subrEntry)].begin(), kill[static_cast<size_t>(subrEntry)].end());
            o.insert(in[static_cast<size_t>(subrEntry)].begin(), in[static_cast<size_t>(subrEntry)].end());
          }
          out[b] = o;
          if (stage == 2 && static_cast<int>(b) == subrEntry) continue;
          for (const auto& x : o)
            if (!k.count(x) && in[b].insert(x).second) changed = true;
        }
      }
    }
    auto asSet = [](const bitset* s) {
      Oracle::Set r;
      for (int range = 0; range < kRanges; ++range)
        for (int c = 0; c < 4; ++c)
          if (RangeIsLiveChannelGrain(s, range, c)) r.insert({range, c});
      return r;
    };
    for (size_t b = 0; b < nb; ++b) {
      EXPECT_EQ(asSet(LiveSet(bl[b], kLiveSetIn)), in[b]) << "live-in of block " << b;
      EXPECT_EQ(asSet(LiveSet(bl[b], kLiveSetOut)), out[b]) << "live-out of block " << b;
      ++compared;
    }
  }
  EXPECT_GT(compared, 500);
}

}  // namespace
}  // namespace ratest
