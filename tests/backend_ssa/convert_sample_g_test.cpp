// Gradient samples: derivatives of the sample's own coordinate make it an
// ordinary sample; other gradients leave it as it is unless the target asks
// for explicit levels, where a dependence on a fetched or merged value
// lowers it.
#include "tests/backend_ssa/ssa_fixture.h"

namespace {

using namespace ssatest;

constexpr int kResource = 2;

struct NumberingAidGradientSample : SsaFixture {
  void SetUp() override {
    SsaFixture::SetUp();
    b = Main();
    Chain({entry, b, exit});
    // Resource kResource is a 2d texture.
    cfg->resourceRecords = 4;
    auto* table = static_cast<uint32_t*>(ir->Calloc(6 * 4, sizeof(uint32_t)));
    table[6 * kResource + 1] = 2;
    cfg->resourceTable = table;
    coordinate = Value(b, Temp(1));
  }
  // d = op(src), with its definition linked.
  IRInst* Unary(O::Op op, int dst, IRInst* src) {
    IRInst* i = Op(b, op, Temp(dst), {Temp(src->operands[0].regNum)});
    EXPECT_FALSE(Run([&] { i->SetParm(1, src, false, compiler); }).jumped);
    return i;
  }
  IRInst* Sample(O::Op op, IRInst* x, IRInst* y) {
    IRInst* s = Op(b, op, Temp(9), {Temp(1), Temp(x->operands[0].regNum), Temp(y->operands[0].regNum)});
    s->kindData[0] = kResource;
    return s;
  }
  // The record numbering would make, with the operands' definitions.
  CurrentValue* Record(IRInst* s, IRInst* c, IRInst* x, IRInst* y) {
    CurrentValue* cv = nullptr;
    EXPECT_FALSE(Run([&] {
                   cv = new (compiler->MakeAp(Compiler::kScratchArena)) CurrentValue(s, compiler);
                   cv->definitions[1] = c;
                   cv->definitions[2] = x;
                   cv->definitions[3] = y;
                 }).jumped);
    return cv;
  }
  vxtest::JumpResult Convert(CurrentValue* cv) {
    return Run([&] { cv->ConvertSampleG(); });
  }
  Block* b = nullptr;
  IRInst* coordinate = nullptr;
};

TEST_F(NumberingAidGradientSample, DerivativesOfTheCoordinateGiveAnOrdinarySample) {
  struct Case {
    const char* name;
    O::Op op;
    O::Op result;
  };
  const Case cases[] = {
      {"gradient fetch", O::IrFetchTextureMapGradients, O::IrFetchTextureMap},
      {"gradient sample", O::IrSampleG, O::IrFetchTextureMap},
      {"compare gradient sample", O::IrSampleCG, O::IrSampleC},
  };
  for (const Case& k : cases) {
    IRInst* dx = Unary(O::IrDsx, 2, coordinate);
    IRInst* dy = Unary(O::IrDsy, 3, coordinate);
    IRInst* s = Sample(k.op, dx, dy);
    ASSERT_FALSE(Convert(Record(s, coordinate, dx, dy)).jumped) << k.name;
    EXPECT_EQ(s->opInfo->opcode, static_cast<uint32_t>(k.result)) << k.name;
    EXPECT_EQ(s->numInputs, 1) << k.name;
  }
}

TEST_F(NumberingAidGradientSample, AnArraySampleKeepsItsResourceOperandAsOperandTwo) {
  // The array forms have one input more; the operand after the inputs
  // becomes operand 2 of the ordinary sample.
  IRInst* dx = Unary(O::IrDsx, 2, coordinate);
  IRInst* dy = Unary(O::IrDsy, 3, coordinate);
  IRInst* layer = Value(b, Temp(6));
  IRInst* resource = Value(b, Temp(7));
  IRInst* s = Op(b, O::IrSample_G_CA, Temp(9), {Temp(1), Temp(2), Temp(3), Temp(6), Temp(7)});
  s->kindData[0] = kResource;
  ASSERT_FALSE(Run([&] {
                 s->SetParm(4, layer, false, compiler);
                 s->SetParm(5, resource, false, compiler);
               }).jumped);
  ASSERT_NE(s->opInfo->fetchFlags & kFetchOneExtraInput, 0u);
  ASSERT_FALSE(Convert(Record(s, coordinate, dx, dy)).jumped);
  EXPECT_EQ(s->opInfo->opcode, static_cast<uint32_t>(O::IrFetchTextureMapCA));
  EXPECT_EQ(s->numInputs, 2);
  EXPECT_EQ(s->GetParm(2), resource);
  EXPECT_EQ(s->GetOperand(2)->reg, Temp(7));
}

TEST_F(NumberingAidGradientSample, OnlyTheChannelsOfTheDimensionAreLookedAt) {
  // The x gradient's z channel comes from elsewhere: a 2d texture never
  // reads it; a 3d one does.
  for (uint32_t dimension : {2u, 3u}) {
    static_cast<uint32_t*>(cfg->resourceTable)[6 * kResource + 1] = dimension;
    IRInst* dx = Unary(O::IrDsx, 2, coordinate);
    IRInst* other = Value(b, Temp(2));
    other->operands[0].swizzle = SwizzleOrMaskInfo(1, 1, 0, 1);  // writes z only
    ASSERT_FALSE(Run([&] { other->SetPWInput(dx, false, compiler); }).jumped);
    IRInst* dy = Unary(O::IrDsy, 3, coordinate);
    IRInst* s = Sample(O::IrSampleG, other, dy);
    ASSERT_FALSE(Convert(Record(s, coordinate, other, dy)).jumped) << dimension;
    EXPECT_EQ(s->opInfo->opcode, static_cast<uint32_t>(dimension == 2 ? O::IrFetchTextureMap : O::IrSampleG))
        << dimension;
  }
}

TEST_F(NumberingAidGradientSample, OtherGradientsLeaveTheSampleAlone) {
  struct Case {
    const char* name;
    O::Op xOp;
    bool negateX;
    bool otherCoordinate;
    bool clampX;
    int shiftY;
  };
  const Case cases[] = {
      {"negated x gradient", O::IrDsx, true, false, false, 0},
      {"x gradient not a derivative", O::IrMovFloat, false, false, false, 0},
      {"derivatives of another value", O::IrDsx, false, true, false, 0},
      {"clamped x derivative", O::IrDsx, false, false, true, 0},
      {"scaled y derivative", O::IrDsx, false, false, false, 1},
  };
  for (const Case& k : cases) {
    IRInst* from = k.otherCoordinate ? Value(b, Temp(5)) : coordinate;
    IRInst* dx = Unary(k.xOp, 2, from);
    IRInst* dy = Unary(O::IrDsy, 3, from);
    dx->clamp = k.clampX;
    dy->resultShift = k.shiftY;
    IRInst* s = Sample(O::IrSampleG, dx, dy);
    if (k.negateX) s->operands[2].flags |= kOperandNegate;
    ASSERT_FALSE(Convert(Record(s, coordinate, dx, dy)).jumped) << k.name;
    EXPECT_EQ(s->opInfo->opcode, static_cast<uint32_t>(O::IrSampleG)) << k.name;
    EXPECT_TRUE(Alive(s)) << k.name;
  }
}

TEST_F(NumberingAidGradientSample, AResourceOutsideTheTableKeepsEveryChannel) {
  // As for a 3d texture, the differing z channel of the x gradient is looked
  // at, for a resource number the table does not hold; nothing is read
  // outside it.
  for (int32_t r : {4, 1000, -7}) {
    IRInst* dx = Unary(O::IrDsx, 2, coordinate);
    IRInst* other = Value(b, Temp(2));
    other->operands[0].swizzle = SwizzleOrMaskInfo(1, 1, 0, 1);  // writes z only
    ASSERT_FALSE(Run([&] { other->SetPWInput(dx, false, compiler); }).jumped) << r;
    IRInst* dy = Unary(O::IrDsy, 3, coordinate);
    IRInst* s = Sample(O::IrSampleG, other, dy);
    s->kindData[0] = static_cast<uint32_t>(r);
    ASSERT_FALSE(Convert(Record(s, coordinate, other, dy)).jumped) << r;
    EXPECT_EQ(s->opInfo->opcode, static_cast<uint32_t>(O::IrSampleG)) << r;
  }
}

TEST_F(NumberingAidGradientSample, AMissingProducerIsBrokenIR) {
  // The x gradient's writer is dead and no move.
  IRInst* dx = Unary(O::IrDsx, 2, coordinate);
  dx->flags &= ~kInstAlive;
  IRInst* dy = Unary(O::IrDsy, 3, coordinate);
  IRInst* s = Sample(O::IrSampleG, dx, dy);
  const vxtest::JumpResult r = Convert(Record(s, coordinate, dx, dy));
  EXPECT_TRUE(r.jumped);
  EXPECT_EQ(compiler->resultCode, kResultInternal);
}

TEST_F(NumberingAidGradientSample, WithExplicitLevelsADependenceOnAPhiOrFetchLowersTheSample) {
  compiler->SetOptFlag(103);
  compiler->target->SetOptFlag(103);
  struct Case {
    const char* name;
    O::Op coordinateOp;  // what the coordinate's gradients are computed from
    bool lowered;
  };
  const Case cases[] = {
      {"a phi", O::IrPhi, true},
      {"a vertex fetch", O::IrFetchVertex, true},
      {"a constant-indexed constant-buffer load", O::IrCbLoad, false},
  };
  for (const Case& k : cases) {
    IRInst* source = New(k.coordinateOp);
    source->SetOperandWithVReg(0, Temp(6));
    ASSERT_FALSE(Run([&] { cfg->BUAndDAppendValidate(source, b); }).jumped) << k.name;
    if (k.coordinateOp == O::IrCbLoad) {
      // Element index: a literal.
      IRInst* index = New(O::IrLoadConst);
      index->operands[0].regType = O::kRegK;
      ASSERT_FALSE(Run([&] {
                     source->SetParm(2, index, false, compiler);
                     source->numInputs = 2;
                   }).jumped);
    }
    // Gradients: copies of the value, not its derivatives.
    IRInst* dx = Unary(O::IrMovFloat, 2, source);
    IRInst* dy = Unary(O::IrMovFloat, 3, source);
    IRInst* s = Sample(O::IrSampleG, dx, dy);
    IRInst* before = static_cast<IRInst*>(static_cast<DListNode*>(s->prev));
    ASSERT_FALSE(Convert(Record(s, source, dx, dy)).jumped) << k.name;
    EXPECT_EQ(Alive(s), !k.lowered) << k.name;
    bool explicitLevel = false;
    for (DListLink* p = before->next; p != b->exitInst && p != nullptr; p = p->next) {
      IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      if (i == s) break;
      explicitLevel = explicitLevel || i->opInfo->opcode == static_cast<uint32_t>(O::IrSampleL);
    }
    EXPECT_EQ(explicitLevel, k.lowered) << k.name;
  }
}

TEST_F(NumberingAidGradientSample, TheRenamingWalkConvertsWhileNumbering) {
  IRInst* dx = Op(b, O::IrDsx, Temp(2), {Temp(1)});
  IRInst* dy = Op(b, O::IrDsy, Temp(3), {Temp(1)});
  IRInst* s = Op(b, O::IrSampleG, Temp(4), {Temp(1), Temp(2), Temp(3)});
  s->kindData[0] = kResource;
  (void)dx;
  (void)dy;
  ASSERT_FALSE(Build().jumped);
  EXPECT_EQ(s->opInfo->opcode, static_cast<uint32_t>(O::IrFetchTextureMap));
  EXPECT_EQ(s->numInputs, 1);
}

TEST_F(NumberingAidGradientSample, TheWalkNumbersTheExplicitLevelSampleInPlaceOfTheLoweredOne) {
  // With explicit levels asked for, a sample of a fetched coordinate with
  // copied gradients is lowered while the walk numbers it; the new sample
  // and its level computation are renamed, and the reader after it reads
  // the new sample.
  compiler->SetOptFlag(103);
  compiler->target->SetOptFlag(103);
  Op(b, O::IrFetchVertex, Temp(11), {});
  Mov(b, Temp(12), Temp(11));
  Mov(b, Temp(13), Temp(11));
  IRInst* s = Op(b, O::IrSampleG, Temp(14), {Temp(11), Temp(12), Temp(13)});
  s->kindData[0] = kResource;
  IRInst* reader = Add(b, Temp(15), Temp(14), Temp(14));
  ASSERT_FALSE(Build().jumped);
  EXPECT_FALSE(Alive(s));
  IRInst* lowered = nullptr;
  for (IRInst* i : Insts(b)) {
    if (i->opInfo->opcode == static_cast<uint32_t>(O::IrSampleL) && Alive(i)) lowered = i;
  }
  ASSERT_NE(lowered, nullptr);
  ASSERT_TRUE(Alive(reader));
  EXPECT_EQ(reader->GetParm(1), lowered);
  EXPECT_EQ(Check(), "");
}

}  // namespace
