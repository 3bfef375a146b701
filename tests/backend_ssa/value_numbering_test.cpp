// Value numbering of single instructions as the renaming walk runs it: keys in
// normal form, reuse of equal values and the conversions into copies, the
// operation, previous and result values, and the sign and bound of values.
// Conversions are seen through a recording move rewrite that leaves the
// instruction as it is.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "backend/ir/inst_toolbox.h"
#include "backend/opt/ssa/number_sign.h"
#include "tests/backend_ssa/ssa_fixture.h"

namespace {

using namespace ssatest;

struct MoveRequest {
  IRInst* inst;
  IRInst* source;
  uint32_t swizzle;
  bool negate;
};
std::vector<MoveRequest> g_moves;

NumberRep Bits(uint32_t u) {
  NumberRep r;
  r.u = u;
  return r;
}
NumberRep Float(float f) {
  NumberRep r;
  r.f = f;
  return r;
}

struct VnFixture : SsaFixture {
  void SetUp() override {
    SsaFixture::SetUp();
    g_moves.clear();
    foldHooks.convertToMov = [](CurrentValue* cv, IRInst* source, SwizzleOrMaskInfo const& s, bool negate) {
      g_moves.push_back({cv->inst, source, s.Value(), negate});
      return cv->inst;
    };
  }
  static CurrentValue* CV(IRInst* i) {
    ValueData* v = i->GetValueData(0);
    return v != nullptr ? v->AsCurrentValue() : nullptr;
  }
  int32_t KnownVn(float f) { return compiler->FindOrCreateKnownVN(Float(f))->vn; }
  // A load of the given value in channel x only, the rest not written.
  IRInst* Splat(Block* b, VRegInfo* dst, float f) { return Literal(b, dst, f, f, f, f); }
};

// ------------------------------------------------------------------ keys

struct ValueNumberKeys : VnFixture {};

TEST_F(ValueNumberKeys, ACommutedAddPutsTheConstantFirstAndBothOrdersGiveOneKey) {
  Block* a = Main();
  Chain({entry, a, exit});
  Value(entry, Temp(1));
  Splat(entry, Temp(2), 1.5f);
  IRInst* first = Add(a, Temp(3), Temp(1), Temp(2));
  IRInst* second = Add(a, Temp(4), Temp(2), Temp(1));
  NonLocal({});
  ASSERT_FALSE(RenameOnly().jumped);
  CurrentValue* k1 = CV(first);
  CurrentValue* k2 = CV(second);
  ASSERT_NE(k1, nullptr);
  ASSERT_NE(k2, nullptr);
  EXPECT_EQ(k1->KeyNumber(1, 0), KnownVn(1.5f));
  EXPECT_GT(k1->KeyNumber(2, 0), 4);
  ASSERT_EQ(k1->rhsLength, k2->rhsLength);
  EXPECT_EQ(std::memcmp(&k1->rhs->fixed, &k2->rhs->fixed, k1->rhsLength), 0);
  // The second add is the first one again.
  EXPECT_FALSE(Alive(second));
  EXPECT_EQ(cfg->reusedResultCount, 1u);
}

TEST_F(ValueNumberKeys, AConstantOperandCarriesItsModifiersInItsNumber) {
  Block* a = Main();
  Chain({entry, a, exit});
  Value(entry, Temp(1));
  Splat(entry, Temp(2), 1.5f);
  IRInst* add = Add(a, Temp(3), Temp(1), Temp(2));
  add->operands[1].flags |= kOperandNegate | kOperandAbs;
  add->operands[2].flags |= kOperandNegate;
  NonLocal({});
  ASSERT_FALSE(RenameOnly().jumped);
  CurrentValue* k = CV(add);
  // Normal form: the constant -1.5 first, with no modifier flags; the
  // unknown keeps both of its flags.
  EXPECT_EQ(k->KeyNumber(1, 0), KnownVn(-1.5f));
  EXPECT_EQ(k->KeyNegate(1, 0), 0u);
  EXPECT_EQ(k->KeyAbs(1, 0), 0u);
  EXPECT_GT(k->KeyNumber(2, 0), 4);
  EXPECT_EQ(k->KeyNegate(2, 0), 1u);
  EXPECT_EQ(k->KeyAbs(2, 0), 1u);
}

// Loads and stores of scratch memory note the number of their address (operand
// 2, channel x); LDS writes that of operand 1.
TEST_F(ValueNumberKeys, LoadsAndStoresRecordTheirAddressNumber) {
  Block* a = Main();
  Chain({entry, a, exit});
  ASSERT_FALSE(Run([&] {
                 compiler->ResetVN();
                 compiler->CreateValueTables();
               })
                   .jumped);
  struct Case {
    O::Op op;
    int addressOperand;
  };
  for (const Case& k : {Case{O::IrScratchLoad, 2}, Case{O::IrLDSWrite, 1}}) {
    IRInst* i = New(k.op);
    a->Append(*i);
    CurrentValue* cv = nullptr;
    ASSERT_FALSE(Run([&] {
                   cv = new (compiler->MakeAp(Compiler::kScratchArena)) CurrentValue(i, compiler);
                   cv->SetKeyNumber(k.addressOperand, 0, 77);
                   cv->RecordAddressValue();
                 })
                     .jumped);
    EXPECT_EQ(i->addressVn, 77) << k.op;
  }
}

// ----------------------------------------------------------------- reuse

// entry: x, y; m1 = x * y; if: then block t: m2 = x * y and a reader of it.
struct ValueNumberReuse : VnFixture {
  void Graph() {
    t = Main();
    e = Main();
    f = Main();
    Chain({entry, t, f, exit});
    Chain({entry, e, f});
    Value(entry, Temp(1));
    Value(entry, Temp(2));
  }
  Block* t = nullptr;
  Block* e = nullptr;
  Block* f = nullptr;
};

TEST_F(ValueNumberReuse, EqualInstructionsInDominatedBlocksAreReused) {
  enum class Kind { kMultiply, kMove, kRoot, kKeep };
  struct Case {
    const char* name;
    Kind kind;
    bool reused;
  };
  const Case cases[] = {
      {"multiply", Kind::kMultiply, true},
      {"move", Kind::kMove, true},
      {"root mark 0x10", Kind::kRoot, false},
      {"root mark 0x8", Kind::kKeep, false},
  };
  for (const Case& k : cases) {
    Fresh();
    Graph();
    IRInst* earlier = nullptr;
    IRInst* later = nullptr;
    if (k.kind == Kind::kMove) {
      // A swizzled move is not folded as a plain copy.
      earlier = Mov(entry, Temp(3), Temp(1));
      later = Mov(t, Temp(4), Temp(1));
      earlier->operands[1].swizzle = SwizzleOrMaskInfo(1, 0, 2, 3);
      later->operands[1].swizzle = SwizzleOrMaskInfo(1, 0, 2, 3);
    } else {
      earlier = Op(entry, O::IrMulFloat, Temp(3), {Temp(1), Temp(2)});
      later = Op(t, O::IrMulFloat, Temp(4), {Temp(1), Temp(2)});
    }
    if (k.kind == Kind::kRoot) later->flags |= kInstRoot;
    if (k.kind == Kind::kKeep) later->flags |= kInstStepOver;
    IRInst* reader = Add(t, Temp(5), Temp(4), Temp(4));
    NonLocal({});
    ASSERT_FALSE(RenameOnly().jumped) << k.name;
    EXPECT_EQ(Alive(later), !k.reused) << k.name;
    EXPECT_EQ(cfg->reusedResultCount, k.reused ? 1u : 0u) << k.name;
    EXPECT_EQ(reader->GetParm(1), k.reused ? earlier : later) << k.name;
    if (k.reused) {
      // The reader counts once per operand; the reuse itself counts once,
      // except for a move.
      const int64_t uses = earlier->useCount - cfg->useCountBase;
      EXPECT_EQ(uses, k.kind == Kind::kMove ? 2 : 3) << k.name;
    }
    EXPECT_EQ(Check(), "") << k.name;
  }
}

// Nothing is looked up above the lowest depth.
TEST_F(ValueNumberReuse, LookupsStayWithinTheirDepths) {
  Block* a = Main();
  Chain({entry, a, exit});
  IRInst* i = Value(a, Temp(1));
  ASSERT_FALSE(Run([&] {
                 compiler->ResetVN();
                 compiler->CreateValueTables();
               })
                   .jumped);
  Arena* s = compiler->MakeAp(Compiler::kScratchArena);
  cfg->scopeResultTables = Vector<InternalHashTable*>::Create(s);
  cfg->scopeBlocks = Vector<Block*>::Create(s);
  CurrentValue* stored = nullptr;
  CurrentValue* probe = nullptr;
  ASSERT_FALSE(Run([&] {
                 for (int d = 0; d < 4; ++d) {
                   cfg->scopeResultTables->Append(new (s) InternalHashTable(s, CmpResult, HashResult, 4));
                   cfg->scopeBlocks->Append(a);
                 }
                 stored = new (s) CurrentValue(i, compiler);
                 probe = new (s) CurrentValue(i, compiler);
               })
                   .jumped);
  for (int c = 0; c < 4; ++c) stored->result.vn[c] = probe->result.vn[c] = 9 + c;
  struct Case {
    int tableDepth, depth, lowest;
    bool found;
  };
  const Case cases[] = {{3, 3, 3, true}, {2, 3, 3, false}, {3, 2, 3, false}, {1, 3, 0, true}, {0, 3, 1, false}};
  for (const Case& k : cases) {
    for (uint32_t d = 0; d < 4; ++d) (*cfg->scopeResultTables)[d]->Remove(stored);
    (*cfg->scopeResultTables)[static_cast<uint32_t>(k.tableDepth)]->Insert(stored);
    probe->depth = k.depth;
    probe->lowestDepth = k.lowest;
    EXPECT_EQ(probe->LookupResult(cfg) == stored, k.found) << k.tableDepth << k.depth << k.lowest;
  }
}

// A subroutine body's instructions never find the main program's values, and
// the caller does not find the body's.
TEST_F(ValueNumberReuse, SubroutinesAndTheirCallersKeepTheirValuesApart) {
  Block* m = Main();
  Block* r = Main();
  SubrExitBlock* sx = nullptr;
  SubrEntryBlock* s = Subroutine(exit, &sx);
  Block* body = In(s);
  Chain({entry, m});
  Call(m, s, r);
  Chain({r, exit});
  cfg->Append(*sx);
  Chain({s, body, sx});
  Value(entry, Temp(1));
  Value(entry, Temp(2));
  IRInst* inMain = Op(m, O::IrMulFloat, Temp(3), {Temp(1), Temp(2)});
  IRInst* inBody = Op(body, O::IrMulFloat, Temp(4), {Temp(1), Temp(2)});
  IRInst* after = Op(r, O::IrMulFloat, Temp(5), {Temp(1), Temp(2)});
  NonLocal({Temp(1), Temp(2)});
  ASSERT_FALSE(RenameOnly().jumped);
  EXPECT_TRUE(Alive(inMain));
  EXPECT_TRUE(Alive(inBody));
  // After the call the caller's own earlier product is the one reused.
  EXPECT_FALSE(Alive(after));
  EXPECT_EQ(Check(), "");
}

// Exports are never entered as results; moves are, but are never made
// copies of anything.
TEST_F(ValueNumberReuse, ExportsAreNotResultsAndMovesAreNotConverted) {
  Block* a = Main();
  Chain({entry, a, exit});
  Value(entry, Temp(1));
  IRInst* mul = Op(entry, O::IrMulFloat, Temp(2), {Temp(1), Temp(1)});
  IRInst* exp1 = Op(a, O::IrExportFloat, Reg(O::kRegEC, 0), {Temp(2)});
  IRInst* mov = Mov(a, Temp(3), Temp(2));
  mov->operands[1].swizzle = SwizzleOrMaskInfo(1, 0, 2, 3);
  IRInst* mov2 = Mov(a, Temp(4), Temp(2));
  mov2->operands[1].swizzle = SwizzleOrMaskInfo(1, 0, 2, 3);
  NonLocal({});
  ASSERT_FALSE(RenameOnly().jumped);
  InternalHashTable* results = reinterpret_cast<InternalHashTable*>(a->vnMarks[1]);
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(results->Lookup(CV(exp1)), nullptr);
  EXPECT_NE(results->Lookup(CV(mov)), nullptr);
  EXPECT_TRUE(Alive(exp1));
  EXPECT_FALSE(Alive(mov2));
  EXPECT_TRUE(Alive(mul));
  for (const MoveRequest& r : g_moves) {
    EXPECT_NE(r.inst, mov);
    EXPECT_NE(r.inst, exp1);
  }
}

// The three conversions into copies, seen through the move rewrite they ask
// for: (source, swizzle, negate false); a stand-in makes the move.
struct ValueNumberCopies : VnFixture {};

TEST_F(ValueNumberCopies, EarlierValuesBecomeCopySources) {
  enum class Kind { kOperation, kResult, kShuffle, kShuffleOff, kNoLimit, kNoFolding };
  struct Case {
    const char* name;
    Kind kind;
    bool converts;
    uint32_t swizzle;
  };
  const uint32_t identity = 0x03020100u;
  const Case cases[] = {
      {"equal operation", Kind::kOperation, true, identity},
      {"result of another operation", Kind::kResult, true, identity},
      {".xy from .zw", Kind::kShuffle, true, SwizzleOrMaskInfo(2, 3, 4, 4).Value()},
      {".xy from .zw without flag 10", Kind::kShuffleOff, false, 0},
      {"fold limit 0", Kind::kNoLimit, false, 0},
      {"flag 11 off", Kind::kNoFolding, false, 0},
  };
  // The rewrite the recording hook stands for: the instruction is a move
  // from now on.
  foldHooks.convertToMov = [](CurrentValue* cv, IRInst* source, SwizzleOrMaskInfo const& sw, bool negate) {
    g_moves.push_back({cv->inst, source, sw.Value(), negate});
    IRInst* i = cv->inst;
    i->SetOpCodeAndClearExtraInputs(O::IrMovFloat, cv->compiler);
    IRInst::Operand& src = i->operands[1];
    src.reg = source->operands[0].reg;
    src.regNum = source->operands[0].regNum;
    src.regType = source->operands[0].regType;
    src.swizzle = sw;
    src.flags = negate ? kOperandNegate : 0u;
    cv->definitions[1] = source;
    return i;
  };
  for (const Case& k : cases) {
    Fresh();
    g_moves.clear();
    Block* a = Main();
    Chain({entry, a, exit});
    Value(entry, Temp(1));
    Value(entry, Temp(2));
    IRInst* earlier = Op(entry, O::IrMulFloat, Temp(3), {Temp(1), Temp(2)});
    IRInst* later = nullptr;
    switch (k.kind) {
      case Kind::kOperation:
      case Kind::kNoLimit:
      case Kind::kNoFolding: {
        // Both write x and y; the later one keeps the z and w of another
        // value, so that the results differ and only the operations agree.
        earlier->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
        VRegInfo* r = Temp(4);
        Value(entry, r);
        later = New(O::IrMulFloat);
        later->SetOperandWithVReg(1, Temp(1));
        later->SetOperandWithVReg(2, Temp(2));
        later->SetOperandWithVReg(0, r);
        later->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
        EXPECT_FALSE(Run([&] { later->AddAnInput(r, compiler); }).jumped);
        Emit(a, later);
        break;
      }
      case Kind::kResult:
        // Equal in x and y only: the earlier product reads y's y again in
        // z and w.
        earlier->operands[2].swizzle = SwizzleOrMaskInfo(0, 1, 1, 1);
        later = Op(a, O::IrMulFloat, Temp(4), {Temp(1), Temp(2)});
        later->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
        break;
      case Kind::kShuffle:
      case Kind::kShuffleOff:
        // The later product wants the earlier one's z and w in its x and y.
        later = Op(a, O::IrMulFloat, Temp(4), {Temp(1), Temp(2)});
        later->operands[1].swizzle = SwizzleOrMaskInfo(2, 3, 4, 4);
        later->operands[2].swizzle = SwizzleOrMaskInfo(2, 3, 4, 4);
        later->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
        break;
    }
    if (k.kind == Kind::kShuffle) compiler->SetOptFlag(10);
    if (k.kind == Kind::kNoLimit) compiler->foldLimit = 0;
    if (k.kind == Kind::kNoFolding) compiler->ResetOptFlag(11);
    NonLocal({});
    ASSERT_FALSE(RenameOnly().jumped) << k.name;
    std::vector<MoveRequest> mine;
    for (const MoveRequest& r : g_moves)
      if (r.inst == later) mine.push_back(r);
    ASSERT_EQ(mine.size(), k.converts ? 1u : 0u) << k.name;
    // A copy that reads the source as it stands folds away at once.
    EXPECT_EQ(Alive(later), !k.converts || k.kind == Kind::kShuffle) << k.name;
    if (k.converts) {
      EXPECT_EQ(mine[0].source, earlier) << k.name;
      EXPECT_EQ(mine[0].swizzle, k.swizzle) << k.name;
      EXPECT_FALSE(mine[0].negate) << k.name;
      EXPECT_EQ(cfg->foldCount, 1u) << k.name;
      const uint32_t* stat = k.kind == Kind::kOperation ? &cfg->operationCopyCount
                             : k.kind == Kind::kResult  ? &cfg->resultCopyCount
                                                        : &cfg->shuffledCopyCount;
      EXPECT_EQ(*stat, 1u) << k.name;
    }
    compiler->ResetOptFlag(10);
    compiler->SetOptFlag(11);
    compiler->foldLimit = 0x7fffffff;
  }
}

// An earlier equal operation must write every channel this one writes.
TEST_F(ValueNumberCopies, AnOperationWritingFewerChannelsIsNoSource) {
  Block* a = Main();
  Chain({entry, a, exit});
  IRInst* narrow = Op(a, O::IrMulFloat, Temp(3), {Temp(1), Temp(2)});
  narrow->operands[0].swizzle = SwizzleOrMaskInfo(0, 1, 1, 1);
  IRInst* wide = Op(a, O::IrMulFloat, Temp(4), {Temp(1), Temp(2)});
  wide->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
  bool fromNarrow = true;
  bool fromWide = false;
  ASSERT_FALSE(Run([&] {
                 Arena* s = compiler->MakeAp(Compiler::kScratchArena);
                 CurrentValue* n = new (s) CurrentValue(narrow, compiler);
                 CurrentValue* w = new (s) CurrentValue(wide, compiler);
                 fromNarrow = w->ConvertOperationToCopy(n);
                 fromWide = n->ConvertOperationToCopy(w);
               })
                   .jumped);
  EXPECT_FALSE(fromNarrow);
  EXPECT_TRUE(fromWide);
  ASSERT_EQ(g_moves.size(), 1u);
  EXPECT_EQ(g_moves[0].source, wide);
  EXPECT_EQ(g_moves[0].swizzle, 0x03020100u);
}

// A found instruction that was removed stands for its register's current
// value only while that value still holds the wanted numbers: a folding rule
// removed the earlier product, and its register was written again before the
// lookup.
TEST_F(ValueNumberCopies, ARemovedSourceIsReplacedOnlyByTheSameValues) {
  Block* a = Main();
  Chain({entry, a, exit});
  VRegInfo* r = Temp(3);
  IRInst* removed = Op(a, O::IrMulFloat, r, {Temp(1), Temp(2)});
  IRInst* now = Op(a, O::IrMulFloat, r, {Temp(1), Temp(2)});
  IRInst* wanted = Op(a, O::IrMaxFloat, Temp(4), {Temp(1), Temp(2)});
  wanted->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
  Arena* s = compiler->MakeAp(Compiler::kScratchArena);
  CurrentValue* found = nullptr;
  CurrentValue* current = nullptr;
  CurrentValue* cv = nullptr;
  ASSERT_FALSE(Run([&] {
                 compiler->ResetVN();
                 compiler->CreateValueTables();
                 cfg->scopeResultTables = Vector<InternalHashTable*>::Create(s);
                 cfg->scopeResultTables->Append(new (s) InternalHashTable(s, CmpResult, HashResult, 4));
                 cfg->scopeBlocks = Vector<Block*>::Create(s);
                 cfg->scopeBlocks->Append(a);
                 found = new (s) CurrentValue(removed, compiler);
                 current = new (s) CurrentValue(now, compiler);
                 cv = new (s) CurrentValue(wanted, compiler);
               })
                   .jumped);
  for (int c = 0; c < 4; ++c) {
    found->result.vn[c] = 5 + c;
    cv->result.vn[c] = 5 + c;
  }
  (*cfg->scopeResultTables)[0]->Insert(found);
  removed->flags &= ~kInstAlive;
  cv->depth = cv->lowestDepth = 0;
  struct Case {
    const char* name;
    int32_t currentX;
    bool converts;
  };
  for (const Case& k : {Case{"same values", 5, true}, Case{"written again", 9, false}}) {
    g_moves.clear();
    for (int c = 0; c < 4; ++c) current->result.vn[c] = 5 + c;
    current->result.vn[0] = k.currentX;
    r->SSA_NameStackPush(a, current);
    bool converted = false;
    ASSERT_FALSE(Run([&] { converted = cv->FindAndConvertResultToCopy(); }).jumped) << k.name;
    r->SSA_NameStackPop();
    EXPECT_EQ(converted, k.converts) << k.name;
    ASSERT_EQ(g_moves.size(), k.converts ? 1u : 0u) << k.name;
    if (k.converts) {
      EXPECT_EQ(g_moves[0].source, now) << k.name;
    }
  }
}

// ------------------------------------------------ operation and result values

struct ValueNumberValues : VnFixture {};

TEST_F(ValueNumberValues, MovesOfConstantsApplyShiftAndClamp) {
  struct Case {
    float value;
    int shift;
    bool clamp;
    float expected;
    bool clampStays;
  };
  const Case cases[] = {
      {2.0f, 1, true, 1.0f, true},
      {0.5f, 0, true, 0.5f, false},
      {-0.0f, 0, true, -0.0f, false},
      {3.0f, -1, false, 1.5f, false},
      {-2.0f, 0, true, 0.0f, true},
  };
  for (const Case& k : cases) {
    Fresh();
    Block* a = Main();
    Chain({entry, a, exit});
    IRInst* m = Splat(a, Temp(1), k.value);
    m->resultShift = k.shift;
    m->clamp = k.clamp;
    NonLocal({});
    ASSERT_FALSE(RenameOnly().jumped) << k.value;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(CV(m)->result.vn[c], KnownVn(k.expected)) << k.value;
    EXPECT_EQ(m->clamp, k.clampStays) << k.value;
  }
}

// A constant condition picks an operand; the integer selects compare the
// condition's bits as a signed integer.
TEST_F(ValueNumberValues, SelectsOnConstantConditionsCopyTheChosenOperand) {
  struct Case {
    O::Op op;
    uint32_t condition;
    int chosen;
  };
  const Case cases[] = {
      {O::IrCndGEFloat, 0x80000000u, 2},  // -0.0 >= 0.0
      {O::IrCndGEFloat, 0x7FC00000u, 3},  // NaN
      {O::IrCndGTFloat, 0x00000000u, 3},
      {O::IrCndEFloat, 0x80000000u, 2},
      {O::IrCndEInt, 0x80000000u, 3},     // INT_MIN is not 0
      {O::IrCndGEInt, 0x7FC00000u, 2},    // a positive integer
      {O::IrCndGTInt, 0xFFFFFFFFu, 3},
  };
  for (const Case& k : cases) {
    Fresh();
    Block* a = Main();
    Chain({entry, a, exit});
    Splat(entry, Temp(1), std::bit_cast<float>(k.condition));
    IRInst* x = Value(entry, Temp(2));
    IRInst* y = Value(entry, Temp(3));
    IRInst* sel = Op(a, k.op, Temp(4), {Temp(1), Temp(2), Temp(3)});
    NonLocal({});
    ASSERT_FALSE(RenameOnly().jumped) << k.op;
    IRInst* chosen = k.chosen == 2 ? x : y;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(CV(sel)->operation.vn[c], CV(chosen)->result.vn[c]) << k.op;
  }
}

// Channel z of x + y is one value whatever the other channels compute.
TEST_F(ValueNumberValues, EqualChannelOperationsShareTheirValue) {
  Block* a = Main();
  Chain({entry, a, exit});
  Value(entry, Temp(1));
  Value(entry, Temp(2));
  IRInst* p = Add(a, Temp(3), Temp(1), Temp(2));
  IRInst* q = Add(a, Temp(4), Temp(1), Temp(2));
  q->operands[1].swizzle = SwizzleOrMaskInfo(1, 0, 2, 0);
  NonLocal({});
  ASSERT_FALSE(RenameOnly().jumped);
  EXPECT_TRUE(Alive(q));
  EXPECT_EQ(CV(p)->result.vn[2], CV(q)->result.vn[2]);
  EXPECT_NE(CV(p)->result.vn[0], CV(q)->result.vn[0]);
}

// r = 1 / v in every channel; then r.xyz = 1 / v again with r's w kept: w
// already holds the value, so the write becomes a full one.
TEST_F(ValueNumberValues, APartialWriteOfValuesAlreadyThereBecomesAFullWrite) {
  Block* a = Main();
  Chain({entry, a, exit});
  Value(entry, Temp(1));
  VRegInfo* r = Temp(2);
  Op(entry, O::IrRecipClamp, r, {Temp(1)});
  IRInst* partial = New(O::IrRecipClamp);
  partial->SetOperandWithVReg(1, Temp(1));
  partial->SetOperandWithVReg(0, r);
  partial->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 0, 1);
  ASSERT_FALSE(Run([&] { partial->AddAnInput(r, compiler); }).jumped);
  ASSERT_TRUE(partial->flags & kInstPartialWrite);
  Emit(a, partial);
  NonLocal({});
  ASSERT_FALSE(RenameOnly().jumped);
  EXPECT_EQ(partial->operands[0].swizzle, SwizzleOrMaskInfo(0u));
  EXPECT_FALSE(partial->flags & kInstPartialWrite);
  EXPECT_EQ(partial->numInputs, 1);
  // One widened channel and the dropped input.
  EXPECT_EQ(cfg->foldCount, 2u);
}

TEST_F(ValueNumberValues, UnwrittenChannelsUndefinedValuesAndMixes) {
  Block* a = Main();
  Chain({entry, a, exit});
  IRInst* x = Value(entry, Temp(1));
  IRInst* y = Value(entry, Temp(2));
  IRInst* part = Value(a, Temp(3));
  part->operands[0].swizzle = SwizzleOrMaskInfo(0, 1, 1, 1);
  IRInst* undef = New(O::IrUndefined);
  undef->SetOperandWithVReg(0, Temp(4));
  Emit(a, undef);
  IRInst* mix = New(O::IrMix);
  mix->SetOperandWithVReg(1, Temp(1));
  mix->SetOperandWithVReg(2, Temp(2));
  mix->numInputs = 2;
  mix->SetOperandWithVReg(0, Temp(5));
  Emit(a, mix);
  mix->operands[1].swizzle = SwizzleOrMaskInfo(0, 4, 4, 4);
  mix->operands[2].swizzle = SwizzleOrMaskInfo(4, 1, 4, 4);
  mix->operands[0].swizzle = SwizzleOrMaskInfo(0, 0, 1, 1);
  NonLocal({});
  ASSERT_FALSE(RenameOnly().jumped);
  for (int c = 1; c < 4; ++c) EXPECT_EQ(CV(part)->result.vn[c], 2) << c;
  for (int c = 0; c < 4; ++c) EXPECT_EQ(CV(undef)->result.vn[c], 1) << c;
  EXPECT_EQ(CV(mix)->result.vn[0], CV(x)->result.vn[0]);
  EXPECT_EQ(CV(mix)->result.vn[1], CV(y)->result.vn[1]);
  EXPECT_EQ(CV(mix)->result.vn[2], 2);
}

// A target that counts the constants made preloaded machine constants.
struct PreloadTarget : Zentho {
  PreloadTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
  }
  void PreloadGeneratedNumbers(KnownNumber* k, Compiler*) override { seen.push_back(k); }
  std::vector<KnownNumber*> seen;
};

TEST_F(ValueNumberValues, LiteralsBecomePreloadedMachineConstants) {
  alignas(PreloadTarget) unsigned char storage[sizeof(PreloadTarget)];
  HwLimits* real = compiler->target;
  PreloadTarget* target = new (storage) PreloadTarget(compiler, real);
  compiler->target = target;
  Block* a = Main();
  Chain({entry, a, exit});
  IRInst* m = Literal(a, Temp(1), 5.0f, 6.0f, 7.0f, 8.0f);
  NonLocal({});
  vxtest::JumpResult run = RenameOnly();
  compiler->target = real;
  std::vector<KnownNumber*> seen = target->seen;
  target->~PreloadTarget();
  ASSERT_FALSE(run.jumped);
  IRInst* load = m->GetParm(1);
  ASSERT_NE(load, nullptr);
  for (float f : {5.0f, 6.0f, 7.0f, 8.0f}) {
    KnownNumber* k = compiler->FindOrCreateKnownVN(Float(f));
    EXPECT_EQ(k->sourceKind, 2u) << f;
    EXPECT_EQ(k->sourceReg, load->operands[0].reg) << f;
    ASSERT_LT(k->sourceChannel, 4u) << f;
    EXPECT_EQ(GetKonst(load, static_cast<int>(k->sourceChannel)).value, Float(f).u) << f;
    EXPECT_EQ(k->originValue, Float(f).u) << f;
    EXPECT_NE(std::find(seen.begin(), seen.end(), k), seen.end()) << f;
  }
}

TEST_F(ValueNumberValues, AMissingRecordOfAnUnknownNumberEndsTheCompile) {
  Block* a = Main();
  Chain({entry, a, exit});
  IRInst* m = New(O::IrMovFloat);
  a->Append(*m);
  vxtest::JumpResult run = Run([&] {
    compiler->ResetVN();
    compiler->CreateValueTables();
    CurrentValue* cv = new (compiler->MakeAp(Compiler::kScratchArena)) CurrentValue(m, compiler);
    for (int c = 0; c < 4; ++c) cv->SetKeyNumber(1, c, 999);
    cv->MakeOperationValue();
  });
  EXPECT_TRUE(run.jumped);
  EXPECT_EQ(compiler->resultCode, 1);
}

// ------------------------------------------------------- sign and bound

struct ValueNumberSigns : VnFixture {
  void SetUp() override {
    VnFixture::SetUp();
    block = Main();
    Chain({entry, block, exit});
    ASSERT_FALSE(Run([&] {
                   compiler->ResetVN();
                   compiler->CreateValueTables();
                 })
                     .jumped);
  }
  // A record of op over inputs given as value numbers (all channels).
  CurrentValue* Record(O::Op op, std::initializer_list<int32_t> inputs) {
    IRInst* i = New(op);
    block->Append(*i);
    CurrentValue* cv = nullptr;
    EXPECT_FALSE(Run([&] { cv = new (compiler->MakeAp(Compiler::kScratchArena)) CurrentValue(i, compiler); }).jumped);
    int k = 1;
    for (int32_t v : inputs) {
      for (int c = 0; c < 4; ++c) cv->SetKeyNumber(k, c, v);
      ++k;
    }
    return cv;
  }
  // An unknown value with the given codes.
  int32_t Unknown(uint32_t sign, uint32_t bound = 0) {
    int32_t vn = compiler->GetNextVN();
    UnknownNumber* u = compiler->FindOrCreateUnknownVN(vn);
    u->sign = sign;
    u->bound = bound;
    return vn;
  }
  void Number(CurrentValue* cv) { ASSERT_FALSE(Run([&] { cv->MakeOperationValue(); }).jumped); }
  Block* block = nullptr;
};

TEST_F(ValueNumberSigns, ConstantsClassifyByTheirBits) {
  struct Case {
    uint32_t bits;
    int type;
    uint32_t sign, bound;
  };
  const Case cases[] = {
      {0x00000000u, kEvalFloat, 3, 2}, {0x80000000u, kEvalFloat, 3, 2}, {0x7FC00000u, kEvalFloat, 0, 0},
      {0x7F800000u, kEvalFloat, 6, 0}, {0xFF800000u, kEvalFloat, 1, 0}, {0x00000001u, kEvalFloat, 6, 4},
      {0x3F800000u, kEvalFloat, 6, 1}, {0xBF800000u, kEvalFloat, 1, 3}, {0xBF000000u, kEvalFloat, 1, 5},
      {0x00000001u, kEvalInt, 6, 1},   {0xFFFFFFFFu, kEvalInt, 1, 3},   {0x80000000u, kEvalInt, 1, 0},
      {0x7FFFFFFFu, kEvalInt, 6, 0},   {0x12345678u, kEvalNeither, 0, 0},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(NumberSignOf(Bits(k.bits), k.type), k.sign) << std::hex << k.bits;
    EXPECT_EQ(NumberBoundOf(Bits(k.bits), k.type), k.bound) << std::hex << k.bits;
  }
}

TEST_F(ValueNumberSigns, OperationsCombineTheirInputsCodes) {
  const int32_t zero = KnownVn(0.0f);
  const int32_t neg = Unknown(kSignNegative);
  const int32_t nonPos = Unknown(kSignNonPositive);
  const int32_t pos = Unknown(kSignPositive);
  const int32_t minusOne = KnownVn(-1.0f);
  struct Case {
    const char* name;
    O::Op op;
    std::vector<int32_t> inputs;
    bool clamp;
    uint32_t sign, bound;
  };
  const Case cases[] = {
      {"min(0, <=0)", O::IrMinFloat, {zero, nonPos}, false, 2, 0},
      {"min(<=0, 0)", O::IrMinFloat, {nonPos, zero}, false, 2, 0},
      {"mad(neg, neg, pos)", O::IrMulAddFloat, {neg, neg, pos}, false, 6, 0},
      {"clamp of a negative", O::IrMovFloat, {neg}, true, 3, 4},
      {"clamp of a positive", O::IrMaxFloat, {pos, pos}, true, 6, 4},
      {"neg * neg", O::IrMulFloat, {neg, neg}, false, 5, 0},
      {"neg + 0", O::IrAddFloat, {zero, neg}, false, 1, 0},
      {"1 / negative", O::IrRecipIEEE, {neg}, false, 1, 0},
      {"1 / nonpositive", O::IrRecipIEEE, {nonPos}, false, 0, 0},
  };
  for (const Case& k : cases) {
    CurrentValue* cv = nullptr;
    if (k.inputs.size() == 1) cv = Record(k.op, {k.inputs[0]});
    if (k.inputs.size() == 2) cv = Record(k.op, {k.inputs[0], k.inputs[1]});
    if (k.inputs.size() == 3) cv = Record(k.op, {k.inputs[0], k.inputs[1], k.inputs[2]});
    cv->inst->clamp = k.clamp;
    Number(cv);
    EXPECT_EQ(cv->operation.sign[0], k.sign) << k.name;
    EXPECT_EQ(cv->operation.bound[0], k.bound) << k.name;
  }
  // A known -1 under the clamp: bound 2 through the copy of the constant 0.
  CurrentValue* cv = Record(O::IrMovFloat, {minusOne});
  cv->inst->clamp = true;
  Number(cv);
  EXPECT_EQ(cv->operation.bound[0], 2u);
  EXPECT_EQ(cv->operation.vn[0], KnownVn(0.0f));
}

TEST_F(ValueNumberSigns, OutputShiftsKeepOnlyTheBoundsTheyPreserve) {
  struct Case {
    uint32_t before;
    int shift;
    uint32_t after;
  };
  const Case cases[] = {{4, 1, 0}, {4, -1, 4}, {1, 1, 0}, {1, -1, 0}, {3, 2, 0},
                        {3, -3, 0}, {2, 3, 2}, {2, -3, 2}, {5, -1, 5}};
  for (const Case& k : cases) {
    // max(v, v) keeps v's bound; the shift then applies.
    const int32_t v = Unknown(0, k.before);
    CurrentValue* cv = Record(O::IrMaxFloat, {v, v});
    cv->inst->resultShift = k.shift;
    Number(cv);
    EXPECT_EQ(cv->operation.bound[0], k.after) << k.before << " " << k.shift;
  }
}

TEST_F(ValueNumberSigns, DotProductsOfAVectorWithItself) {
  Value(entry, Temp(1));
  for (bool four : {false, true}) {
    const int32_t v[4] = {Unknown(0), Unknown(0), Unknown(0), Unknown(0)};
    CurrentValue* cv = Record(four ? O::IrDot4 : O::IrDot3, {});
    for (int i = 1; i <= 2; ++i)
      for (int c = 0; c < 4; ++c) cv->SetKeyNumber(i, c, v[c]);
    // dp3(v, -v) differs in the negate flags; dp4(v, v) does not.
    if (!four) cv->inst->operands[2].flags |= kOperandNegate;
    Number(cv);
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(cv->operation.sign[c], four ? 5u : 0u) << four << c;
      if (four) {
        EXPECT_EQ(cv->operation.vn[c], cv->operation.vn[0]) << c;
      }
    }
    if (four) {
      for (int c = 1; c < 4; ++c) EXPECT_EQ(cv->unknownNumbers[c], cv->unknownNumbers[0]);
    }
  }
}

// The phi takes what flows in, without its operands' modifier flags.
TEST_F(ValueNumberSigns, APhiDoesNotApplyItsInputsModifiers) {
  IRInst* d = Value(entry, Temp(1));
  const int32_t pos = Unknown(kSignPositive);
  IRInst* phi = New(O::IrPhi);
  block->Append(*phi);
  ASSERT_FALSE(Run([&] {
                 phi->SetOperand(1, d, compiler);
                 phi->SetOperand(2, d, compiler);
               })
                   .jumped);
  phi->numInputs = 2;
  phi->operands[1].flags |= kOperandNegate;
  phi->operands[0].swizzle = SwizzleOrMaskInfo(0u);
  CurrentValue* cv = nullptr;
  ASSERT_FALSE(Run([&] { cv = new (compiler->MakeAp(Compiler::kScratchArena)) CurrentValue(phi, compiler); }).jumped);
  const int32_t v[4] = {pos, Unknown(0), Unknown(0), Unknown(0)};
  for (int i = 1; i <= 2; ++i)
    for (int c = 0; c < 4; ++c) cv->SetKeyNumber(i, c, v[c]);
  Number(cv);
  EXPECT_EQ(cv->operation.vn[0], pos);
  EXPECT_EQ(cv->operation.sign[0], 6u);
}

}  // namespace
