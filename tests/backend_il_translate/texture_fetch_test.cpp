// The texture fetch code of the expansion programs: one statement of the
// older texture instructions through the fetch code, with the interpreter
// state a program run would give it.
#include "backend/il/il2ir_state.h"
#include "backend/il/il_expansion_format.h"
#include "backend/il/il_inst_fields.h"
#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/opcode_setup.h"
#include "expansion_fixture.h"
#include "translate_fixture.h"

using namespace trt;

namespace {

// Passed to Run as the shader type, so the statements here are read as pixel shader code.
constexpr uint32_t kPixel = 1;
// Picked above 0 so that an index or shift that is dropped shows up: the stage's record starts at
// word 18, its usage bit is 8, and its driver constants carry 3 << 16.
constexpr uint32_t kStage = 3;
// These three go into the control argument of OpTok beside the stage number, which takes the low
// eight bits. OpTok places that argument at bit 16 of the token, so bit 8 here becomes bit 24.
constexpr uint32_t kCentroid = 1u << 8;   // control bits: instruction bit 24
constexpr uint32_t kAbsBias = 1u << 9;    // bit 25
constexpr uint32_t kShadow = 1u << 10;    // bit 26
// Unlike the control bits, these two are given at their final place in the token and ORed in after
// OpTok. Bit 31 announces a primary modifier token, bit 30 a secondary one.
constexpr uint32_t kPrimary = 1u << 31;
constexpr uint32_t kSecondary = 1u << 30;
constexpr uint32_t kCubemap = 4;

// What one RunFetch leaves behind, copied out inside the callback while the run's state is at
// hand. The instruction pointers are borrowed, so a test looks at them before it starts the next
// run.
struct Fetch {
  int result = 0;
  std::vector<IRInst*> insts;  // appended to the current block
  std::vector<IRInst*> post;   // left for after the program
  // The callback overwrites this. Its initial 0 differs from the -1 that a fetch without a bound
  // resource must leave, so a callback that did not run cannot pass for one.
  int32_t highestResource = 0;
};

// Tests set the members below and then call RunFetch, which turns them into compiler state. The
// settings last from one RunFetch to the next within a test; gtest builds a new fixture for each
// test, so they do not leak further.
class TextureFetchCodeTest : public TranslateTest {
 protected:
  // Resource record words of stage kStage: coordinate mode, texture kind,
  // scale flag.
  uint32_t coordMode = 1;
  uint32_t kind = 2;
  uint32_t scale = 0;
  // Puts a second source shader into the geometry slot for the length of the run, which is what
  // makes the compile count as merged.
  bool merged = false;
  bool border = false;

  // Runs the fetch code on the statement (dst, srcs given as tokens).
  Fetch RunFetch(uint32_t opTok, const std::vector<uint32_t>& operands) {
    // Builds the statement as the opcode token followed by the operand tokens, lends the shader
    // and the handle some locals of this function, runs the fetch code inside Run's callback and
    // takes the locals back before returning.
    Fetch f;
    std::vector<uint32_t> stmt = {opTok};
    stmt.insert(stmt.end(), operands.begin(), operands.end());
    _SC_SRCSHADER other = {};
    if (merged) handle->srcShaders[kSlotGeometry] = &other;
    // The driver's render state answers the border-colour question (stage
    // word 11) for the fetch's stage.
    _SC_RENDERSTATE_BLOCK block = {};
    // The state points to the block, and both live on this stack frame, so src may hold the
    // pointer only until the run is over.
    _SC_RENDERSTATE state = {&block};
    // One bit per stage: for stage 3 the word is 8 when the border colour is asked for and 0
    // otherwise.
    block.stageBits[11] = border ? 1u << kStage : 0u;
    src.renderState = &state;
    f.result = Run(kPixel, stmt, [&](ILInstIterator& it) {
      // A resource record is six words long, so stage 3 begins at word 18. The record must be
      // filled before the expansion below, which looks up the texture kind and the scale flag
      // there.
      uint32_t* rec = static_cast<uint32_t*>(cfg->resourceTable) + 6 * kStage;
      rec[0] = coordMode;
      rec[1] = kind;
      rec[2] = scale;
      // A fresh block in front of the exit block receives the code. Since it starts empty, its
      // contents afterwards are exactly what the fetch code appended, and the tests can compare
      // indices and counts.
      Block* b = new (IrArena()) Block(c);
      cfg->InsertBefore(*cfg->exitBlock, *b);
      IL2IRState s;
      s.cfg = cfg;
      s.it = &it;
      s.current = b;
      s.insertion = b;
      s.loops = Loops();
      // Moves that have to wait until the program has finished are collected in this separate list
      // instead of the block.
      s.post = &list;
      ExpState e;
      e.tr = &s;
      il2ir::ExpandTextureFetch(e);
      f.insts = BlockInsts(b);
      f.post = Insts(list);
      f.highestResource = cfg->highestResource;
      // The expansion must hand back the identity swizzle and the full mask; otherwise a swizzle
      // or mask set for one step would still apply to the next code using the same state.
      EXPECT_EQ(e.swizzle.Value(), kIdent);
      EXPECT_EQ(e.mask.Value(), kAll);
    });
    // Both pointers are reset because block, state and other end with this call; left in place
    // they would dangle into the next run.
    src.renderState = nullptr;
    handle->srcShaders[kSlotGeometry] = &src;
    return f;
  }
  // Returns the first match, or nullptr when the opcode does not occur, which is how a test shows
  // that something was not built.
  static IRInst* Find(const std::vector<IRInst*>& v, Op op) {
    for (IRInst* i : v) {
      if (OpOf(i) == op) return i;
    }
    return nullptr;
  }
  _SC_HWSHADER* Hw() { return c->GetHw(); }
};

// The stage and the control bits share one argument: a centroid fetch of stage 3 passes 0x103. The
// high bits are already in token position and are ORed in last.
uint32_t Tex(uint32_t op, uint32_t control = 0, uint32_t high = 0) { return OpTok(op, kStage | control) | high; }
const std::vector<uint32_t> kR0FromR1 = {R(0), R(1)};

// Runs the same statement with and without the centroid bit; the one field of the record that may
// differ between the two is centreSampling.
TEST_F(TextureFetchCodeTest, PlainFetchKeepsTheRecordDefaultsButSamplerBiasKindAndCentre) {
  for (bool centroid : {false, true}) {
    const Fetch f = RunFetch(Tex(IL_OP_TEXLD, centroid ? kCentroid : 0), kR0FromR1);
    ASSERT_EQ(f.result, kCaseDone);
    // The coordinate copy, then the fetch writing r0 itself.
    ASSERT_EQ(f.insts.size(), 2u);
    // Temporary numbers are handed out during translation, so the test reads the number from the
    // copy's destination and then requires the fetch to read that same register.
    const int32_t q = f.insts[0]->operands[0].regNum;
    ExpectInsts(f.insts,
                {{Op::IrMovFloat, Tmp(q, kAll), {Tmp(1)}}, {Op::IrFetchTextureMap, Tmp(0, kAll), {Tmp(q, kIdent)}}},
                "TEXLD");
    EXPECT_TRUE(f.post.empty());
    const IRInst* fetch = f.insts[1];
    EXPECT_EQ(FetchResource(fetch), static_cast<int32_t>(kStage));
    EXPECT_EQ(FetchResourceKind(fetch), 0u);
    // The stage record holds coordinate mode 1, and the fetch carries 0 for it.
    EXPECT_EQ(FetchCoordMode(fetch), 0u);  // normalised
    const FetchRecord* r = GetFetchRecord(fetch);
    ASSERT_NE(r, nullptr);
    // The first three filters are compared with a default-constructed record, so they follow a
    // change of the defaults; the values after them are written out and would fail on such a
    // change.
    const FetchRecord defaults;
    EXPECT_EQ(r->magFilter, defaults.magFilter);
    EXPECT_EQ(r->minFilter, defaults.minFilter);
    EXPECT_EQ(r->mipFilter, defaults.mipFilter);
    EXPECT_EQ(r->anisoFilter, 7);
    EXPECT_EQ(r->arbitraryFilter, 7);
    EXPECT_EQ(r->volumeMagFilter, 3);
    EXPECT_EQ(r->volumeMinFilter, 3);
    EXPECT_EQ(r->biasKind, 1);
    EXPECT_EQ(r->biasMode, 0);
    // The field is the inverse of the centroid bit: 0 with centroid set, 1 without.
    EXPECT_EQ(r->centreSampling, centroid ? 0 : 1);
    EXPECT_EQ(r->lodBias, 0);
    EXPECT_EQ(r->offsetX, 0);
    EXPECT_EQ(r->offsetZ, 0);
    EXPECT_EQ(r->sampler, kStage);
    EXPECT_EQ(f.highestResource, static_cast<int32_t>(kStage));
    // Compared as whole words, so a usage bit set for a stage other than 3 fails as well.
    EXPECT_EQ(Hw()->texResourceUsage[0], 1u << kStage);
    EXPECT_EQ(Hw()->texSamplerUsage, 1u << kStage);
  }
}

TEST_F(TextureFetchCodeTest, ModifierTokensFillFiltersBiasAndOffsets) {
  // Primary: mag 1, min 2, volume mag 0, volume min 5, mip 2, anisotropy 1,
  // LOD bias -3 sixteenths (7 bits: 0x7D). Secondary: offsets 2, -1, 5.
  const uint32_t primary = 1u | 2u << 3 | 0u << 6 | 5u << 9 | 2u << 12 | 1u << 15 | 0x7Du << 18;
  // One byte per offset from the low end: x is 2, y is -1 stored as 0xFF, z is 5.
  const uint32_t secondary = 0x02u | 0xFFu << 8 | 0x05u << 16;
  struct Case {
    uint32_t op;
    uint16_t offsetZ;
  };
  // The multisample form takes the same modifier tokens but leaves the z offset at 0, although the
  // secondary token holds 5.
  for (const Case& k : {Case{IL_OP_TEXLD, 5}, Case{IL_OP_TEXLDMS, 0}}) {
    // The modifier tokens stand directly after the opcode token, primary first, ahead of the
    // destination.
    const Fetch f = RunFetch(Tex(k.op, 0, kPrimary | kSecondary), {primary, secondary, R(0), R(1)});
    ASSERT_EQ(f.result, kCaseDone) << k.op;
    ASSERT_EQ(f.insts.size(), 2u) << k.op;
    const FetchRecord* r = GetFetchRecord(f.insts[1]);
    // The mag, min, mip and anisotropy fields arrive one lower than in the token: 1 becomes 0 and
    // 2 becomes 1.
    EXPECT_EQ(r->magFilter, 0) << k.op;
    EXPECT_EQ(r->minFilter, 1) << k.op;
    // Both volume filters stay at 3, the value of a fetch without modifiers, though the token
    // holds 0 and 5 for them.
    EXPECT_EQ(r->volumeMagFilter, 3) << k.op;
    EXPECT_EQ(r->volumeMinFilter, 3) << k.op;
    EXPECT_EQ(r->mipFilter, 1) << k.op;
    EXPECT_EQ(r->anisoFilter, 0) << k.op;
    EXPECT_EQ(r->arbitraryFilter, 7) << k.op;
    // The bias and the offsets are kept as raw bits, not sign-extended: -3 stays 0x7D and the y
    // offset of -1 stays 0xFF.
    EXPECT_EQ(r->lodBias, 0x7D) << k.op;
    EXPECT_EQ(r->offsetX, 2) << k.op;
    EXPECT_EQ(r->offsetY, 0xFF) << k.op;
    EXPECT_EQ(r->offsetZ, k.offsetZ) << k.op;
  }
}

TEST_F(TextureFetchCodeTest, BiasLevelAndCompareFormsOfTexldb) {
  struct Case {
    const char* name;
    uint32_t control;
    Op op;
    uint16_t biasKind;
  };
  // Two independent control bits give four fetches: kAbsBias turns the bias into an explicit level
  // and biasKind from 1 to 0, while kShadow picks the compare form of either.
  const Case cases[] = {
      {"relative bias", 0, Op::IrFetchTextureMapBias, 1},
      {"explicit level", kAbsBias, Op::IrFetchTextureLOD, 0},
      {"compare with level", kAbsBias | kShadow, Op::IrSampleCLTarn, 0},
      {"compare with bias", kShadow, Op::IrSampleCBTarn, 1},
  };
  for (const Case& k : cases) {
    const Fetch f = RunFetch(Tex(IL_OP_TEXLDB, k.control), {R(0), R(1), R(2)});
    ASSERT_EQ(f.result, kCaseDone) << k.name;
    const bool compare = (k.control & kShadow) != 0;
    // Q and T1, the bias into Q.w, the two moves into S, the fetch.
    ASSERT_EQ(f.insts.size(), compare ? 6u : 4u) << k.name;
    const int32_t q = f.insts[0]->operands[0].regNum;
    const int32_t t1 = f.insts[1]->operands[0].regNum;
    // The bias or level is the w of the second source. It has to be in Q.w before the compare
    // forms copy Q.w on into S.
    ExpectInsts({f.insts[0], f.insts[1], f.insts[2]},
                {{Op::IrMovFloat, Tmp(q, kAll), {Tmp(1)}},
                 {Op::IrMovFloat, Tmp(t1, kAll), {Tmp(2)}},
                 {Op::IrMovFloat, Tmp(q, Mask(0, 0, 0, 1)), {Tmp(t1, kWWWW)}}},
                k.name);
    const IRInst* fetch = f.insts.back();
    EXPECT_EQ(OpOf(fetch), k.op) << k.name;
    ExpectOperand(fetch, 1, Tmp(q, kIdent), k.name);
    if (compare) {
      const int32_t s = f.insts[3]->operands[0].regNum;
      // S gathers the two extra inputs of a compare fetch: the compare value from Q.z goes to x,
      // the bias or level from Q.w to y.
      ExpectInsts({f.insts[3], f.insts[4]},
                  {{Op::IrMovFloat, Tmp(s, Mask(1, 0, 0, 0)), {Tmp(q, kZZZZ)}},
                   {Op::IrMovFloat, Tmp(s, Mask(0, 1, 0, 0)), {Tmp(q, kWWWW)}}},
                  k.name);
      // Swizzle bytes run from the first component up, so 0x01010100 reads S as x, y, y, y.
      ExpectOperand(fetch, 2, Tmp(s, 0x01010100u), k.name);
    }
    const FetchRecord* r = GetFetchRecord(fetch);
    EXPECT_EQ(r->biasKind, k.biasKind) << k.name;
    EXPECT_EQ(r->biasMode, 1) << k.name;
  }
}

TEST_F(TextureFetchCodeTest, ShadowFetchesMoveTheCompareValueIntoW) {
  struct Case {
    uint32_t op;
    std::vector<uint32_t> operands;
    Op fetch;
  };
  // The multisample and weight fetches get the move of the compare value just as the two sampling
  // forms do.
  const Case cases[] = {
      {IL_OP_TEXLD, {R(0), R(1)}, Op::IrSampleC},
      {IL_OP_TEXLDD, {R(0), R(1), R(2), R(3)}, Op::IrSampleCG},
      {IL_OP_TEXLDMS, {R(0), R(1)}, Op::IrFetchMultiSample},
      {IL_OP_TEXWEIGHT, {R(0), R(1)}, Op::IrGetWeights},
  };
  for (const Case& k : cases) {
    const Fetch f = RunFetch(Tex(k.op, kShadow), k.operands);
    ASSERT_EQ(f.result, kCaseDone) << k.op;
    const size_t sources = k.operands.size() - 1;
    // One copy per source, then the compare move, then the fetch. TEXLDD has three sources, so
    // five instructions with the move at index 3; the others have one source, so three with the
    // move at index 1.
    ASSERT_EQ(f.insts.size(), sources + 2) << k.op;
    const int32_t q = f.insts[0]->operands[0].regNum;
    ExpectInsts({f.insts[sources]}, {{Op::IrMovFloat, Tmp(q, Mask(0, 0, 0, 1)), {Tmp(q, kZZZZ)}}}, "compare move");
    const IRInst* fetch = f.insts.back();
    EXPECT_EQ(OpOf(fetch), k.fetch) << k.op;
    if (k.op == IL_OP_TEXLDD) {
      // The gradients stay inputs 2 and 3.
      ExpectOperand(fetch, 2, Tmp(f.insts[1]->operands[0].regNum, kIdent), "gradient x");
      ExpectOperand(fetch, 3, Tmp(f.insts[2]->operands[0].regNum, kIdent), "gradient y");
    }
  }
}

TEST_F(TextureFetchCodeTest, UnboundResourceReadsZeroAndRecordsNothing) {
  // Bit 3 of the first mask word marks stage 3 as having no resource.
  src.unboundResources[0] = 1u << kStage;
  // r0 written in x and z only.
  const Fetch f = RunFetch(Tex(IL_OP_TEXLD), {R(0) | kMod, Modes(1, 0, 1, 0), R(1)});
  ASSERT_EQ(f.result, kCaseDone);
  // The zero goes straight into r0 under the statement's own mask; no temporary and no later move
  // are needed, unlike a real fetch with a partial destination.
  ExpectInsts(f.insts, {{Op::IrMovFloat, Tmp(0, Mask(1, 0, 1, 0)), {Float(0.0f)}}}, "unbound");
  EXPECT_TRUE(f.post.empty());
  // -1 means that no resource has been used, as stage 0 would already give 0.
  EXPECT_EQ(f.highestResource, -1);
  EXPECT_EQ(Hw()->texResourceUsage[0], 0u);
  EXPECT_EQ(Hw()->texSamplerUsage, 0u);
}

TEST_F(TextureFetchCodeTest, MergedCompileRaisesTheHighestResourceOnly) {
  merged = true;
  const Fetch f = RunFetch(Tex(IL_OP_TEXLD), kR0FromR1);
  ASSERT_EQ(f.result, kCaseDone);
  // The highest resource still rises to 3 in a merged compile, while both usage words of the
  // hardware shader stay untouched.
  EXPECT_EQ(f.highestResource, static_cast<int32_t>(kStage));
  EXPECT_EQ(Hw()->texResourceUsage[0], 0u);
  EXPECT_EQ(Hw()->texSamplerUsage, 0u);
}

TEST_F(TextureFetchCodeTest, ScaleFlagAndPartialDestination) {
  struct Case {
    const char* name;
    uint32_t scale;
    bool partial;  // r0 written in x and y only
  };
  const Case cases[] = {
      {"plain", 0, false},
      {"scaled", 1, false},
      {"partial", 0, true},
      {"scaled and partial", 1, true},
  };
  for (const Case& k : cases) {
    scale = k.scale;
    const std::vector<uint32_t> ops =
        k.partial ? std::vector<uint32_t>{R(0) | kMod, Modes(1, 1, 0, 0), R(1)} : kR0FromR1;
    const Fetch f = RunFetch(Tex(IL_OP_TEXLD), ops);
    ASSERT_EQ(f.result, kCaseDone) << k.name;
    // Scaling adds a multiply and a final move. A partial destination adds nothing here, because
    // its extra move lands in the post list.
    ASSERT_EQ(f.insts.size(), k.scale != 0 ? 4u : 2u) << k.name;
    const IRInst* fetch = f.insts[1];
    // The last instruction is the one that delivers the result: the move after the multiply when
    // scaled, otherwise the fetch itself.
    const IRInst* d = f.insts.back();
    if (k.scale != 0) {
      const int32_t rr = fetch->operands[0].regNum;
      EXPECT_NE(rr, 0) << k.name;
      EXPECT_EQ(OpOf(f.insts[2]), Op::IrMulFloat) << k.name;
      ExpectOperand(f.insts[2], 0, Tmp(rr, kAll), k.name);
      ExpectOperand(f.insts[2], 1, Tmp(rr, kIdent), k.name);
      // The result scale is driver constant 27 of the resource.
      for (int ch = 0; ch < 4; ++ch) {
        // The four channels read the same constant, with the resource number in the upper half: 27
        // + (3 << 16) = 196635.
        const Konst s = ConstRead(f.insts[2], 2, ch);
        EXPECT_EQ(s.value, 27u + (kStage << 16)) << k.name;
      }
      EXPECT_EQ(OpOf(d), Op::IrMovFloat) << k.name;
      ExpectOperand(d, 1, Tmp(rr, kIdent), k.name);
    } else {
      EXPECT_EQ(d, fetch) << k.name;
    }
    // The mask is not applied to the fetch or the scaled move; r0.zw keep their old values because
    // only the deferred move touches r0.
    if (k.partial) {
      // D writes a temporary in full; the move into r0.xy runs afterwards.
      const int32_t t = d->operands[0].regNum;
      EXPECT_NE(t, 0) << k.name;
      EXPECT_EQ(d->operands[0].swizzle.Value(), kAll) << k.name;
      ExpectInsts(f.post, {{Op::IrMovFloat, Tmp(0, Mask(1, 1, 0, 0)), {Tmp(t, kIdent)}}}, k.name);
    } else {
      ExpectOperand(d, 0, Tmp(0, kAll), k.name);
      EXPECT_TRUE(f.post.empty()) << k.name;
    }
  }
}

TEST_F(TextureFetchCodeTest, BorderColourBlendOnlyWhereAskedAndNotForCompares) {
  struct Case {
    const char* name;
    bool border;
    uint32_t control;
    bool blended;
  };
  const Case cases[] = {
      {"query false", false, 0, false},
      {"query true", true, 0, true},
      {"query true, centroid", true, kCentroid, true},
      {"query true, shadow", true, kShadow, false},
  };
  for (const Case& k : cases) {
    border = k.border;
    const Fetch f = RunFetch(Tex(IL_OP_TEXLD, k.control), kR0FromR1);
    ASSERT_EQ(f.result, kCaseDone) << k.name;
    const IRInst* g = Find(f.insts, Op::IrGetBorderColorFraction);
    // A compare fetch gets no blend even when the render state asks for the border colour.
    if (!k.blended) {
      EXPECT_EQ(g, nullptr) << k.name;
      continue;
    }
    ASSERT_NE(g, nullptr) << k.name;
    // Coordinate copy, fetch, border fraction, multiply, add.
    ASSERT_EQ(f.insts.size(), 5u) << k.name;
    const IRInst* fetch = f.insts[1];
    EXPECT_EQ(f.insts[2], g) << k.name;
    const int32_t q = f.insts[0]->operands[0].regNum;
    const int32_t b = g->operands[0].regNum;
    // The fraction is taken at the same coordinate register as the fetch. The add reads r0 as the
    // fetched colour, so it must come after the fetch has written r0.
    ExpectInsts({f.insts[2], f.insts[4]},
                {{Op::IrGetBorderColorFraction, Tmp(b, kAll), {Tmp(q, kIdent)}},
                 {Op::IrAddFloat, Tmp(0, kAll), {Tmp(b, kIdent), Tmp(0, kIdent)}}},
                k.name);
    EXPECT_EQ(FetchResource(g), static_cast<int32_t>(kStage)) << k.name;
    // The multiply by the border colour, constants 21-24 of the resource.
    const IRInst* mul = f.insts[3];
    EXPECT_EQ(OpOf(mul), Op::IrMulFloat) << k.name;
    for (int ch = 0; ch < 4; ++ch) {
      // Here each channel has its own constant: channel 2 reads 23 + (3 << 16).
      EXPECT_EQ(ConstRead(mul, 1, ch).value, 21u + static_cast<uint32_t>(ch) + (kStage << 16)) << k.name;
    }
    ExpectOperand(mul, 2, Tmp(b, kXXXX), k.name);
    // Each record its own: the fetch keeps 1 - centroid, the fraction takes
    // the centroid bit.
    const FetchRecord* fr = GetFetchRecord(fetch);
    const FetchRecord* gr = GetFetchRecord(g);
    // A record shared by both instructions could not hold the opposite centreSampling values
    // checked below.
    ASSERT_NE(fr, gr) << k.name;
    const bool centroid = (k.control & kCentroid) != 0;
    EXPECT_EQ(fr->centreSampling, centroid ? 0 : 1) << k.name;
    EXPECT_EQ(gr->centreSampling, centroid ? 1 : 0) << k.name;
    EXPECT_EQ(gr->sampler, kStage) << k.name;
  }
}

TEST_F(TextureFetchCodeTest, CubeMapCoordinatesComeBeforeTheFetch) {
  // Replaces the default kind in the record of stage 3, which makes the fetch code expand the
  // coordinate.
  kind = kCubemap;
  const Fetch f = RunFetch(Tex(IL_OP_TEXLDD), {R(0), R(1), R(2), R(3)});
  ASSERT_EQ(f.result, kCaseDone);
  // Three source copies, the cube expansion, the fetch.
  ASSERT_EQ(f.insts.size(), 8u);
  EXPECT_EQ(OpOf(f.insts[3]), Op::IrCube);
  EXPECT_EQ(OpOf(f.insts[6]), Op::IrMovFloat);
  const int32_t q = f.insts[0]->operands[0].regNum;
  // The face coordinates replace x, y and z of the copied coordinate; w is left as it was.
  ExpectOperand(f.insts[6], 0, Tmp(q, Mask(1, 1, 1, 0)), "face coordinates");
  EXPECT_EQ(OpOf(f.insts[7]), Op::IrFetchTextureMapGradients);
}

TEST_F(TextureFetchCodeTest, StagesBeyondTheResourceLimitFail) {
  // The stage indexes the unbound mask, the resource table and the sampler
  // word: one at or beyond the limit is refused before anything is read.
  const uint32_t limit = static_cast<uint32_t>(target->resourceCount);
  // The stage field has eight bits. A limit of 256 or more would spill into the control bits, and
  // the first run below would test something else.
  ASSERT_LT(limit, 256u);
  const Fetch f = RunFetch(OpTok(IL_OP_TEXLD, limit), kR0FromR1);
  EXPECT_EQ(f.result, kResultIndexBeyondLimit);
  const Fetch g = RunFetch(OpTok(IL_OP_TEXLD, 255), kR0FromR1);
  EXPECT_EQ(g.result, kResultIndexBeyondLimit);
  // The last stage under the limit is accepted only below 32, since sampler usage is one word with
  // a bit per stage. With a limit of 16, stage 15 translates; with 128, stage 127 is refused.
  const Fetch h = RunFetch(OpTok(IL_OP_TEXLD, limit - 1), kR0FromR1);
  EXPECT_EQ(h.result, limit - 1 < 32 ? kCaseDone : kResultIndexBeyondLimit);
}

}  // namespace

namespace trt {
namespace {

// Codes 49-51, which no carried program uses, run by hand-made programs.
using TextureFetchProgramTest = ExpansionFixture;

TEST_F(TextureFetchProgramTest, BiasCodesBuildTheBiasOrLevelFetch) {
  struct Case {
    const char* name;
    uint32_t code;
    uint32_t control;
    int result;
    Op fetch;
    uint16_t biasKind;
  };
  const Case cases[] = {
      {"code 49, relative bias", EXP_TEXLDB_A, 0, kCaseDone, Op::IrFetchTextureMapBias, 1},
      {"code 49 has no absolute form", EXP_TEXLDB_A, kAbsBias, kResultUnsupportedOperand, Op::IrFetchTextureMapBias, 1},
      {"code 50, relative bias", EXP_TEXLDB_B, 0, kCaseDone, Op::IrFetchTextureMapBias, 1},
      {"code 50, explicit level", EXP_TEXLDB_B, kAbsBias | kCentroid, kCaseDone, Op::IrFetchTextureLOD, 0},
  };
  for (const Case& k : cases) {
    // Replaces the program for TEXLDB with one made of this single code, so the instructions found
    // afterwards come from it alone.
    UseProgram(IL_OP_TEXLDB, {k.code});
    ASSERT_EQ(RunPrograms(kPixel, {OpTok(IL_OP_TEXLDB, kStage | k.control), R(0), R(1), R(2)}), k.result) << k.name;
    if (k.result != kCaseDone) continue;
    std::vector<IRInst*> body = All();
    // Source 0 and source 1 copied, source 1's w into the coordinate, the fetch.
    ASSERT_EQ(body.size(), 4u) << k.name;
    const int32_t q = body[0]->operands[0].regNum;
    const int32_t b = body[1]->operands[0].regNum;
    // Unlike the gradient code tested further down, these codes let the fetch write r0 directly.
    ExpectInsts(body,
                {{Op::IrMovFloat, Tmp(q, kAll), {Tmp(1)}},
                 {Op::IrMovFloat, Tmp(b, kAll), {Tmp(2)}},
                 {Op::IrMovFloat, Tmp(q, Mask(0, 0, 0, 1)), {Tmp(b, kWWWW)}},
                 {k.fetch, Tmp(0, kAll), {Tmp(q, kIdent)}}},
                k.name);
    const FetchRecord* r = GetFetchRecord(body[3]);
    EXPECT_EQ(r->biasKind, k.biasKind) << k.name;
    EXPECT_EQ(r->centreSampling, (k.control & kCentroid) != 0 ? 0 : 1) << k.name;
    EXPECT_EQ(r->sampler, kStage) << k.name;
    EXPECT_EQ(FetchResource(body[3]), static_cast<int32_t>(kStage)) << k.name;
  }
}

TEST_F(TextureFetchProgramTest, ProjectedCoordinateOnATargetThatDividesItself) {
  // The catalogue's TEXLD program on a coordinate divided by w or by z.
  // Where the fetch divides by w itself, the divisor is left in w (z read
  // into w for a divide by z) and no divide is built; a compare fetch, whose
  // compare value takes w, keeps the divide; Zentho always divides.
  struct Case {
    const char* name;
    bool native;
    uint32_t divisor;
    uint32_t control;
    Op fetch;
    // 0 marks the rows in which a divide must be built.
    uint32_t coordSwizzle;  // how the coordinate copy reads r1, when no divide
  };
  const Case cases[] = {
      {"divide by w", true, 3, 0, Op::IrFetchTextureMapProj, 0x00030201u},
      {"divide by z", true, 2, 0, Op::IrFetchTextureMapProj, 0x03030201u},
      {"divide by y stays", true, 1, 0, Op::IrFetchTextureMap, 0},
      {"compare keeps the divide", true, 3, kShadow, Op::IrSampleC, 0},
      {"Zentho divides", false, 3, 0, Op::IrFetchTextureMap, 0},
  };
  for (const Case& k : cases) {
    // An empty function leaves the fixture on its usual target, Zentho.
    makeTarget = k.native ? std::function<HwLimits*(Compiler*)>(MakeProjTexldTarget) : nullptr;
    // r1.yzwx
    ASSERT_EQ(RunPrograms(kPixel, {OpTok(IL_OP_TEXLD, kStage | k.control), R(0), R(1) | kMod,
                                   Sel(1, 2, 3, 0) | DivComp(k.divisor)}),
              kCaseDone)
        << k.name;
    std::vector<IRInst*> body = All();
    ASSERT_FALSE(body.empty()) << k.name;
    int divides = 0;
    IRInst* fetch = nullptr;
    for (IRInst* i : body) {
      // A divide is recognised by its reciprocal; the comparison adds 1 for each one found.
      divides += OpOf(i) == Op::IrRecipIEEE;
      if (OpOf(i) == k.fetch) fetch = i;
    }
    ASSERT_NE(fetch, nullptr) << k.name;
    if (k.coordSwizzle != 0) {
      // The coordinate copy and the fetch, nothing else.
      ASSERT_EQ(body.size(), 2u) << k.name;
      // The divisor is counted after the statement's swizzle yzwx. Its w is r1.x, so the copy
      // reads y, z, w, x (0x00030201). Its z is r1.w, which also takes the last place: y, z, w, w
      // (0x03030201).
      ExpectOperand(body[0], 1, Tmp(1, k.coordSwizzle), k.name);
      EXPECT_EQ(body[1], fetch) << k.name;
    } else {
      EXPECT_EQ(divides, 1) << k.name;
    }
  }
}

TEST_F(TextureFetchProgramTest, ProjectedCoordinateNegatedWholeKeepsItsDivisorPositive) {
  // -r1 divided by w is -(x/w), -(y/w), -(z/w): only x, y and z are negated
  // once w is the fetch's own divisor.
  makeTarget = MakeProjTexldTarget;
  ASSERT_EQ(RunPrograms(kPixel, {OpTok(IL_OP_TEXLD, kStage), R(0), R(1) | kMod, kXYZW | kNegAll | DivComp(3)}),
            kCaseDone);
  std::vector<IRInst*> body = All();
  ASSERT_EQ(body.size(), 4u);
  const int32_t t = body[0]->operands[0].regNum;
  const int32_t q = body[2]->operands[0].regNum;
  // The full copy comes first and the negated x, y and z overwrite it, so T.w stays positive. For
  // r1 = (2, 4, 6, 2) T is (-2, -4, -6, 2) and the fetch divides to (-1, -2, -3); with w negated
  // too, the signs would cancel.
  ExpectInsts(body,
              {{Op::IrMovFloat, Tmp(t, kAll), {Tmp(1, kIdent)}},
               {Op::IrMovFloat, Tmp(t, Mask(1, 1, 1, 0)), {Tmp(1, kIdent, kOperandNegate)}},
               {Op::IrMovFloat, Tmp(q, kAll), {Tmp(t, kIdent)}},
               {Op::IrFetchTextureMapProj, Tmp(0, kAll), {Tmp(q, kIdent)}}},
              "negated projected coordinate");
}

TEST_F(TextureFetchProgramTest, ProjectedCubeMapFetchIsRefused) {
  makeTarget = MakeProjTexldTarget;
  // The declaration gives stage 3 the cube map kind, in the bits above the stage number (0x403). A
  // fetch that would divide by w itself is then refused instead of translated.
  EXPECT_EQ(RunPrograms(kPixel, {OpTok(IL_OP_DCLPT, kStage | kCubemap << 8), OpTok(IL_OP_TEXLD, kStage), R(0),
                                 R(1) | kMod, kXYZW | DivComp(3)}),
            kResultUnsupportedOperand);
}

TEST_F(TextureFetchProgramTest, GradientCodeCopiesTheSourcesAndMovesTheResult) {
  UseProgram(IL_OP_TEXLDD, {EXP_TEXLDD});
  ASSERT_EQ(RunPrograms(kPixel, {OpTok(IL_OP_TEXLDD, kStage), R(0), R(1), R(2), R(3)}), kCaseDone);
  std::vector<IRInst*> body = All();
  ASSERT_EQ(body.size(), 5u);
  const int32_t q = body[0]->operands[0].regNum;
  const int32_t dx = body[1]->operands[0].regNum;
  const int32_t dy = body[2]->operands[0].regNum;
  const int32_t t = body[3]->operands[0].regNum;
  // The fetch takes the coordinate, the x gradient and the y gradient in source order and writes a
  // temporary; a separate move carries the result to r0.
  ExpectInsts(body,
              {{Op::IrMovFloat, Tmp(q, kAll), {Tmp(1)}},
               {Op::IrMovFloat, Tmp(dx, kAll), {Tmp(2)}},
               {Op::IrMovFloat, Tmp(dy, kAll), {Tmp(3)}},
               {Op::IrFetchTextureMapGradients, Tmp(t, kAll), {Tmp(q, kIdent), Tmp(dx, kIdent), Tmp(dy, kIdent)}},
               {Op::IrMovFloat, Tmp(0, kAll), {Tmp(t, kIdent)}}},
              "TEXLDD");
}

}  // namespace
}  // namespace trt
