// Load/store chain reduction and the hoisting of implicit-derivative fetches
// out of conditional code, on hand-built fragments with use lists; the
// rewrite phase's gates keep both off on Zentho.
#include <gtest/gtest.h>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/opt/peephole/fetch_motion.h"
#include "backend/opt/peephole/rewrite_hooks.h"
#include "tests/backend_opt/opt_fixture.h"

namespace {

using namespace opttest;

// Small graphs are built by hand and given to passes that shorten chains of scratch loads and
// stores, or that move texture fetches out of or into a branch. Op appends an instruction and
// enters it as a reader of its operands, so a pass can go from a value to its readers. Memory
// order is an ordinary operand: a store stands for the memory state after it, which the next store
// or load reads. In FetchMotion the edges, dominator parents and block flags are set separately
// and have to agree. Two tests go through cfg->Rewrite() to see whether the phase calls the passes
// at all.
struct UseListFragments : OptFixture {
  void SetUp() override {
    OptFixture::SetUp();
    cfg->flags |= kCfgSsaForm | kCfgUseLists;
  }
  IRInst* Op(O::Op op, std::initializer_list<IRInst*> reads, Block* in = nullptr) {
    IRInst* i = New(op);
    i->operands[0].regType = O::kRegR;
    int k = 1;
    for (IRInst* d : reads) i->SetParm(k++, d, true, compiler);
    // k has run one past the last operand, so this is the number of reads.
    i->numInputs = k - 1;
    (in != nullptr ? in : frag)->Append(*i);
    return i;
  }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
};

const SwizzleOrMaskInfo kYmask(1, 0, 1, 1);

struct LoadStoreChains : UseListFragments {
  void SetUp() override {
    UseListFragments::SetUp();
    frag = AddBlock();
    start = Value();
    // Two different literals, so accesses through a and b provably do not touch the same place.
    a = Lit(0.0f);
    b = Lit(16.0f);
  }
  // A scratch store of a value to addr writing mask, after the memory state mem.
  IRInst* Store(IRInst* addr, IRInst* mem, SwizzleOrMaskInfo mask) {
    // A store takes the value, the address and the memory state, in that order; a load takes the
    // memory state first and then the address.
    IRInst* s = Op(O::IrScratchStore, {Value(), addr, mem});
    s->flags |= kInstPartialWrite;
    s->operands[0].swizzle = mask;
    // Reads the value straight in the channels that the mask writes and selects nothing in the
    // others. The mask kX, for example, gives (0, 4, 4, 4).
    s->GetOperand(1)->swizzle = SwizzleOrMaskInfo(mask[0] == 1 ? 4 : 0, mask[1] == 1 ? 4 : 1, mask[2] == 1 ? 4 : 2,
                                                  mask[3] == 1 ? 4 : 3);
    s->GetOperand(2)->swizzle = SwizzleOrMaskInfo(0, 0, 0, 0);
    return s;
  }
  IRInst* Load(IRInst* mem, IRInst* addr) {
    IRInst* l = Op(O::IrScratchLoad, {mem, addr});
    l->GetOperand(2)->swizzle = SwizzleOrMaskInfo(0, 0, 0, 0);
    return l;
  }
  // x reads channel x of d, and is itself read.
  IRInst* UsedReader(IRInst* d) {
    IRInst* x = Op(O::IrMovFloat, {d});
    x->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0, 4, 4, 4);
    // The second move gives x a reader of its own. Without it the reduction would not look at the
    // load at all, as a later test shows.
    Op(O::IrMovFloat, {x});
    return x;
  }
  void Reduce() { ASSERT_FALSE(Run([&] { ReduceLoadStoreChains(cfg); }).jumped); }

  IRInst* start = nullptr;
  IRInst* a = nullptr;
  IRInst* b = nullptr;
};

TEST_F(LoadStoreChains, ALoadSkipsOnlyStoresToAProvablyDifferentAddress) {
  struct Case {
    const char* name;
    // May set addr to null, which asks the loop to replace the address of the store in between by
    // a computed value.
    void (*between)(IRInst* store, IRInst* load, IRInst*& addr);
    bool skips;
  } cases[] = {
      {"another known constant", nullptr, true},
      {"memory indexes that name two locations",
       [](IRInst* s, IRInst* l, IRInst*& addr) {
         addr = nullptr;
         // The computed address proves nothing, but two different memory indexes are enough to
         // tell the locations apart.
         s->memoryIndex = -1;
         l->memoryIndex = -2;
       },
       true},
      {"an address that may be the same", [](IRInst*, IRInst*, IRInst*& addr) { addr = nullptr; }, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    IRInst* own = Store(a, start, kX);
    IRInst* addr = b;
    // The other store's address: b, or a computed value standing in for
    // one that may equal a.
    IRInst* other = Store(b, own, kX);
    IRInst* load = Load(other, a);
    if (t.between != nullptr) {
      t.between(other, load, addr);
      if (addr == nullptr) other->SetParm(2, Put(O::IrAddFloat, {Value(), Value()}), true, compiler);
    }
    UsedReader(load);
    Reduce();
    EXPECT_EQ(load->GetParm(1), t.skips ? own : other);
    // The store in between stays even when the load no longer reads it: skipping it is not a
    // reason to remove it.
    EXPECT_TRUE(Alive(other));
  }
}

TEST_F(LoadStoreChains, StoresOverwrittenByLaterStoresToTheirAddressGo) {
  IRInst* first = Store(a, start, kX);
  IRInst* second = Store(a, first, kYmask);
  // Writes x and y, which covers the x of the first store and the y of the second, so both are
  // dead by the time the load runs.
  IRInst* third = Store(a, second, kXY);
  UsedReader(Load(third, a));
  Reduce();
  EXPECT_FALSE(Alive(first));
  EXPECT_FALSE(Alive(second));
  EXPECT_TRUE(Alive(third));
  // The surviving store is linked to the state before the two that were removed.
  EXPECT_EQ(third->GetParm(3), start);
  EXPECT_EQ(Uses(start), 1);
}

TEST_F(LoadStoreChains, AStoreToAnotherAddressIsSteppedOverAndStays) {
  IRInst* first = Store(a, start, kX);
  IRInst* other = Store(b, first, kYmask);
  // Rewrites the x that the first store wrote to a. The store to b in between covers nothing of it
  // and must not end the search.
  IRInst* last = Store(a, other, kX);
  UsedReader(Load(last, a));
  Reduce();
  EXPECT_FALSE(Alive(first));
  EXPECT_TRUE(Alive(other));
  // Removing the first store moves its memory input to the store that followed it, so the order of
  // the chain is kept.
  EXPECT_EQ(other->GetParm(3), start);
  EXPECT_EQ(last->GetParm(3), other);
}

TEST_F(LoadStoreChains, WhatNothingReadsIsNotExamined) {
  IRInst* first = Store(a, start, kX);
  // No reader: the last store has no use.
  Store(a, first, kX);
  IRInst* own = Store(a, start, kX);
  IRInst* other = Store(b, own, kX);
  IRInst* load = Load(other, a);
  // The load has a reader, but that reader has none, and this is enough to leave the load where it
  // is.
  Op(O::IrMovFloat, {load});  // a reader nothing reads
  Reduce();
  EXPECT_TRUE(Alive(first));
  EXPECT_EQ(load->GetParm(1), other);
}

TEST_F(LoadStoreChains, TheRewritePhaseCallsTheReductionOnlyUnderFlag108) {
  // The case without the flag runs first, because nothing here clears the flag again.
  for (bool allowed : {false, true}) {
    SCOPED_TRACE(allowed ? "a target allowing flag 108" : "Zentho");
    if (allowed) {
      compiler->SetOptFlag(108);
      compiler->target->SetOptFlag(108);
    }
    IRInst* first = Store(a, start, kX);
    IRInst* last = Store(a, first, kX);
    last->flags |= kInstRoot;
    cfg->AddToRootSet(last);
    UsedReader(Load(last, a));
    // Goes through the whole rewrite phase, so the gate in front of the reduction is tested and
    // not the reduction itself.
    ASSERT_FALSE(Run([&] { cfg->Rewrite(); }).jumped);
    EXPECT_EQ(Alive(first), !allowed);
  }
}

// entry -> t -> h -> {side, e} -> f -> exit: side and e run conditionally.
struct FetchMotion : UseListFragments {
  void SetUp() override {
    UseListFragments::SetUp();
    t = AddBlock();
    h = AddBlock(new (ir) IfHeader(compiler, false));
    side = AddBlock();
    e = AddBlock();
    f = AddBlock(new (ir) IfFooter(compiler));
    // The header and footer name each other and the two sides, besides the edges added below.
    h->thenBlock = side;
    h->elseBlock = e;
    h->footer = f;
    f->header = h;
    Edge(entry, t);
    Edge(t, h);
    Edge(h, side);
    Edge(h, e);
    // The order of these two edges makes side predecessor 0 of the footer and e predecessor 1,
    // which a later test relies on.
    Edge(side, f);
    Edge(e, f);
    Edge(f, exit);
    t->domParent = entry;
    h->domParent = t;
    side->domParent = h;
    e->domParent = h;
    // Neither side dominates the footer, since control can come through the other one, so its
    // parent is the header.
    f->domParent = h;
    exit->domParent = f;
    // side and e are left out, because a path to the exit can go around either of them.
    for (Block* x : {static_cast<Block*>(entry), t, static_cast<Block*>(h), static_cast<Block*>(f),
                     static_cast<Block*>(exit)}) {
      x->flags |= kBlockDominatesExit;
    }
    frag = t;
    for (O::Op op : {O::IrFetchTextureMap, O::IrSampleC, O::IrSampleL, O::IrSampleLZ, O::IrSampleCLZ, O::IrSampleG,
                     O::IrSampleCL, O::IrSampleCG, O::IrSampleCB}) {
      const uint32_t flags = compiler->Lookup(op)->fetchFlags;
      // The test for a negative value keeps the first opcode that fits. An opcode with both flags
      // does not count as implicit.
      if (implicitOp < 0 && (flags & kFetchImplicitLod) != 0 && (flags & kFetchExplicitLod) == 0) implicitOp = op;
      if (explicitOp < 0 && (flags & kFetchExplicitLod) != 0) explicitOp = op;
    }
    // The explicit opcode is not checked here but in the one case that uses it.
    ASSERT_GE(implicitOp, 0);
  }
  IRInst* Fetch(IRInst* coord, int op = -1) {
    // A negative op stands for the implicit opcode found in SetUp.
    IRInst* x = Op(static_cast<O::Op>(op < 0 ? implicitOp : op), {coord}, side);
    // Gives the fetch a reader inside the conditional side.
    Op(O::IrMovFloat, {x}, side);
    return x;
  }
  void Hoist() { ASSERT_FALSE(Run([&] { MoveInputFetchesOutOfCF(cfg); }).jumped); }
  // The instructions of b between its entry and exit, in order.
  std::vector<IRInst*> In(Block* b) { return Insts(b); }

  Block* t = nullptr;
  IfHeader* h = nullptr;
  Block* side = nullptr;
  Block* e = nullptr;
  IfFooter* f = nullptr;
  int implicitOp = -1;
  int explicitOp = -1;
};

TEST_F(FetchMotion, AnImplicitFetchAndWhatFeedsItMoveToTheEndOfTheBlockAfterTheEntry) {
  IRInst* v = Value();
  // Placed in the side although v lives in t, so the add has to move along with the fetch that
  // reads it.
  IRInst* coord = Op(O::IrAddFloat, {v, v}, side);
  IRInst* fetch = Fetch(coord);
  Hoist();
  EXPECT_EQ(coord->block, t);
  EXPECT_EQ(fetch->block, t);
  const std::vector<IRInst*> order = In(t);
  ASSERT_EQ(order.size(), 3u);
  // v was already in t; the moved instructions are appended behind it, which puts them after the
  // values they use.
  EXPECT_EQ(order[0], v);
  EXPECT_EQ(order[1], coord) << "operands before their users";
  EXPECT_EQ(order[2], fetch);
  EXPECT_TRUE(Alive(fetch));
  EXPECT_EQ(In(side).size(), 1u) << "the fetch's reader stays";
}

TEST_F(FetchMotion, WhatKeepsAFetchInPlace) {
  struct Case {
    const char* name;
    int which;
  } cases[] = {
      {"an explicit level of detail", 0},
      {"an input from a block that does not dominate the target", 1},
      {"a scratch store feeding a load that feeds it", 2},
      {"a keep-flagged input", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IRInst* coord = nullptr;
    int op = -1;
    switch (c.which) {
      case 0:
        ASSERT_GE(explicitOp, 0);
        op = explicitOp;
        coord = Op(O::IrAddFloat, {Value(), Value()}, side);
        break;
      case 1:
        // The move without inputs sits in the header, which comes after t. An add hoisted to t
        // would read it before it is computed.
        coord = Op(O::IrAddFloat, {Op(O::IrMovFloat, {}, h), Value()}, side);
        break;
      case 2: {
        // The load depends on this store through its memory input, so hoisting the fetch would
        // mean moving the store as well.
        IRInst* store = Op(O::IrScratchStore, {Value(), Lit(0.0f), Value()}, side);
        store->flags |= kInstPartialWrite;
        coord = Op(O::IrScratchLoad, {store, Lit(0.0f)}, side);
        break;
      }
      case 3:
        coord = Op(O::IrAddFloat, {Value(), Value()}, side);
        coord->flags |= kInstStepOver;
        break;
    }
    IRInst* fetch = Fetch(coord, op);
    const uint32_t before = coord->walkStamp;
    Hoist();
    EXPECT_EQ(fetch->block, side);
    EXPECT_EQ(coord->block, side);
    EXPECT_NE(coord->walkStamp, static_cast<uint32_t>(cfg->walkNumber)) << "stamps are given back";
    (void)before;
  }
}

TEST_F(FetchMotion, OnZenthoTheRewritePhaseNeverHoists) {
  cfg->shaderKind = 1;
  IRInst* coord = Op(O::IrAddFloat, {Value(), Value()}, side);
  IRInst* fetch = Fetch(coord);
  // The same shape as the hoisting test, but entered through the rewrite phase, whose gate has to
  // keep the pass from running.
  ASSERT_FALSE(Run([&] { cfg->Rewrite(); }).jumped);
  EXPECT_EQ(fetch->block, side);
}

TEST_F(FetchMotion, AFetchUsedOnlyInOneSideMovesIntoABlockOpeningThatSide) {
  frag = t;
  IRInst* v = Value();
  IRInst* coord = Op(O::IrAddFloat, {v, v}, t);
  IRInst* shared = Value();
  // This read in the else side ties shared to t: moved into the then side it would be missing
  // here.
  Op(O::IrMovFloat, {shared}, e);
  IRInst* fetch = Op(static_cast<O::Op>(implicitOp), {coord, shared}, t);
  fetch->numInputs = 2;
  IRInst* reader = Op(O::IrMovFloat, {fetch}, side);
  ASSERT_FALSE(Run([&] { ForwardSubFetchInsts(cfg); }).jumped);
  // The pass puts a new block in front of the side, so the header's thenBlock no longer is side
  // itself.
  Block* any = h->thenBlock;
  ASSERT_NE(any, side);
  ASSERT_TRUE(any->IsAnyBlock());
  // Predecessors, dominator parents and thenBlock all have to name the new block, since the graph
  // keeps them apart. The path is now header, new block, side, mirror, footer.
  EXPECT_EQ(any->GetPredecessor(0), static_cast<Block*>(h));
  EXPECT_EQ(side->predecessors->Count(), 1u);
  EXPECT_EQ(side->GetPredecessor(0), any);
  EXPECT_EQ(side->domParent, any);
  EXPECT_EQ(any->domParent, static_cast<Block*>(h));
  const std::vector<IRInst*> order = In(any);
  ASSERT_EQ(order.size(), 3u);
  // v moves too, because its two reads are both in coord, which itself serves the fetch alone.
  EXPECT_EQ(order[0], v);
  EXPECT_EQ(order[1], coord);
  EXPECT_EQ(order[2], fetch);
  EXPECT_EQ(shared->block, t) << "a value read elsewhere too stays";
  // The then path ends in a mirror of the opening block, in front of the footer.
  Block* mirror = f->GetPredecessor(0);
  ASSERT_TRUE(mirror->IsMirrorBlock());
  EXPECT_EQ(static_cast<MirrorBlock*>(mirror)->mirrored, any);
  EXPECT_EQ(mirror->GetPredecessor(0), side);
  EXPECT_EQ(f->GetPredecessor(1), e) << "the else edge keeps its slot";
  EXPECT_EQ(reader->GetParm(1), fetch);
}

TEST_F(FetchMotion, AFetchUnderADivergentConditionStays) {
  // The fetch has its one reader in the then side, so it would qualify but for this flag.
  h->flags |= kBlockDivergentCondition;
  IRInst* fetch = Op(static_cast<O::Op>(implicitOp), {Value()}, t);
  Op(O::IrMovFloat, {fetch}, side);
  ASSERT_FALSE(Run([&] { ForwardSubFetchInsts(cfg); }).jumped);
  EXPECT_EQ(fetch->block, t);
  EXPECT_EQ(h->thenBlock, side);
}

TEST_F(FetchMotion, ARecordedFetchWithoutAnEnclosingIfEndsTheCompile) {
  // x hangs below the header in the dominator tree only; no side leads to it.
  Block* x = AddBlock();
  Edge(t, x);
  // The dominator tree says that the header encloses x, while the edge from t bypasses the header.
  // The fetch is recorded for moving, and then no then or else side is found to take it.
  x->domParent = h;
  IRInst* fetch = Op(static_cast<O::Op>(implicitOp), {Value()}, t);
  Op(O::IrMovFloat, {fetch}, x);
  const auto r = Run([&] { ForwardSubFetchInsts(cfg); });
  // Unlike in the other tests a jump is expected here, together with result code 1 on the
  // compiler.
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(compiler->resultCode, 1);
}

}  // namespace
