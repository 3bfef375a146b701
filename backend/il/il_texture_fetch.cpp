// The texture fetch codes of the expansion programs: the IL texture
// instructions of the older form (TEXLD, TEXLDB, TEXLDD, TEXLDMS, TEXWEIGHT)
// as one IR fetch with its fetch record, the instructions that prepare its
// inputs, the result scale, the destination and the border-colour blend.
#include "backend/il/il2ir_state.h"
#include "backend/il/il2ir_table.h"
#include "backend/il/il_expansion_format.h"
#include "backend/il/il_inst_fields.h"
#include "backend/il/il_inst_iterator.h"
#include "backend/il/il_operand_support.h"
#include "backend/ir/block.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/konst.h"
#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/opcode_setup.h"
#include "sc_interface.h"

using namespace ilop;

namespace {

constexpr uint32_t kResourceRecordWords = 6;
constexpr uint32_t kRecordedResources = 128;
constexpr uint32_t kSamplerBits = 32;
constexpr uint32_t kTexKindCubemap = 4;
// Row flag passed on to the target's stage queries.
constexpr uint32_t kRowStageFlag = 0x20;
// Border-colour question of the target's render state.
constexpr CompileWithQuery kQueryBorderColor = static_cast<CompileWithQuery>(6);
// Driver constants of a resource: the border colour (x-w) and the result scale.
constexpr uint32_t kBorderColorConst = 21;
constexpr uint32_t kResultScaleConst = 27;

// The IR fetch of each texture instruction; the second operation is the
// cube-array form, equal to the first for these instructions.
struct SampleOpRow {
  uint32_t ilOp;
  OpTables::Op op;
  uint32_t flags;
  OpTables::Op cubeArrayOp;
};
constexpr SampleOpRow SampleOpTable[] = {
    {IL_OP_TEXLD, OpTables::IrFetchTextureMap, 0, OpTables::IrFetchTextureMap},
    {IL_OP_TEXLDB, OpTables::IrFetchTextureMapBias, 0, OpTables::IrFetchTextureMapBias},
    {IL_OP_TEXLDD, OpTables::IrFetchTextureMapGradients, 0, OpTables::IrFetchTextureMapGradients},
    {IL_OP_TEXLDMS, OpTables::IrFetchMultiSample, 0, OpTables::IrFetchMultiSample},
    {IL_OP_TEXWEIGHT, OpTables::IrGetWeights, 0, OpTables::IrGetWeights},
};

uint32_t Bits(uint32_t tok, int at, int n) { return (tok >> at) & ((1u << n) - 1u); }

const SampleOpRow& RowOf(CFG* cfg, uint32_t op) {
  for (const SampleOpRow& row : SampleOpTable) {
    if (row.ilOp == op) return row;
  }
  // The code is defined for these instructions only; a program that runs it
  // for another one is broken.
  Fail(cfg, kResultInternal);
}

const uint32_t* ResourceRecord(CFG* cfg, int32_t r) {
  return static_cast<const uint32_t*>(cfg->resourceTable) + kResourceRecordWords * static_cast<uint32_t>(r);
}

// Bit r of the unbound-resource words of the compile's first source record.
bool ResourceNotBound(CFG* cfg, int32_t r) {
  const CompilerExternal* h = cfg->compiler->handle;
  const _SC_SRCSHADER* src = h != nullptr ? h->srcShaders[0] : nullptr;
  if (src == nullptr) return false;
  const uint32_t n = static_cast<uint32_t>(r);
  return n / 32 < sizeof src->unboundResources / sizeof src->unboundResources[0] &&
         ((src->unboundResources[n / 32] >> (n % 32)) & 1u) != 0;
}

struct FetchUnit {
  int32_t resource;
  int32_t sampler;
};

// The resource and sampler numbers of the statement, checked before they
// index the unbound-resource mask, the resource table or the samplers-used
// word: like a DCLPT stage, either at or beyond the target's resource limit
// fails with 5, and so does a sampler beyond the 32 the word holds.
FetchUnit FetchNumbers(CFG* cfg, const uint32_t* inst, uint32_t rowFlags) {
  Compiler* c = cfg->compiler;
  HwLimits* hw = c->target;
  const uint32_t flags = rowFlags & kRowStageFlag;
  int64_t r = hw->GetFetchStage(flags, inst);
  int64_t s = hw->GetFetchSamplerId(flags, inst);
  if (IsMergedCompile(cfg)) {
    const IL_Shader_Type stage = static_cast<IL_Shader_Type>((cfg->flags & kCfgMergedShaderFlags) != 0 ? 2 : 0);
    s += hw->GetMergeShaderTexSamplerStart(cfg, stage);
    r += hw->GetMergeShaderTexResourceStart(cfg, stage);
  }
  const int64_t limit = hw->resourceCount;
  if (r < 0 || r >= limit || r >= cfg->resourceRecords || s < 0 || s >= limit || s >= kSamplerBits) {
    c->FailWithoutRetry(kResultIndexBeyondLimit);
  }
  return {static_cast<int32_t>(r), static_cast<int32_t>(s)};
}

void RecordUsage(CFG* cfg, const FetchUnit& u) {
  if (u.resource > cfg->highestResource) cfg->highestResource = u.resource;
  if (IsMergedCompile(cfg)) return;
  if (static_cast<uint32_t>(u.resource) < kRecordedResources) HwLimits::RecordTextureResource(u.resource, cfg->compiler);
  HwLimits::RecordTextureSampler(u.sampler, cfg->compiler);
}

FetchRecord* NewRecord(CFG* cfg) {
  return new (cfg->compiler->MakeAp(Compiler::kIRArena)->Malloc(sizeof(FetchRecord))) FetchRecord();
}


uint16_t Field(uint32_t v) { return static_cast<uint16_t>(v); }


// A move of channel `from` of src into channel `to` of dst.
void MoveChannel(ExpState& e, VRegInfo* dst, int to, VRegInfo* src, int from) {
  IRInst* mov = NewInst(e.tr->cfg, OpTables::IrMovFloat);
  WriteReg(mov, dst, ScalarMask[to]);
  ReadReg(mov, 1, src, ScalarSwizzle[from]);
  il2ir::ExpAppend(e, mov);
}

// Source i of the statement copied into a new temporary, with its own
// swizzle and modifiers.
VRegInfo* SourceIntoTemp(ExpState& e, int i) {
  static constexpr uint32_t kSourceCodes[3] = {EXP_SRC0, EXP_SRC1, EXP_SRC2};
  CFG* cfg = e.tr->cfg;
  VRegInfo* t = NewTemp(cfg);
  IRInst* mov = NewInst(cfg, OpTables::IrMovFloat);
  WriteReg(mov, t, SwizzleOrMaskInfo(kAllWritten));
  SwizzleOrMaskInfo identity = kIdentity;
  cfg->ExpandOperandForExpansion(static_cast<int>(kSourceCodes[i] - EXP_DST0), 1, *e.tr->it, mov, 0,
                                 SwizzleOrMaskInfo(kAllWritten), identity, e.tr->loops, e.ilMaskOnly, e.tr->current);
  il2ir::ExpAppend(e, mov);
  return t;
}

// The destination of inst from IL destination 0 (through a temporary when
// viaTemp and fewer than four channels are written); the move into the IL
// destination, if any, runs after the program.
void FillDestination(ExpState& e, IRInst* inst, bool viaTemp) {
  CFG* cfg = e.tr->cfg;
  SwizzleOrMaskInfo identity = kIdentity;
  const uint32_t code = viaTemp ? EXP_DST0_TEMP : EXP_DST0;
  IRInst* move = cfg->ExpandOperandForExpansion(static_cast<int>(code - EXP_DST0), 0, *e.tr->it, inst, 0,
                                                SwizzleOrMaskInfo(kAllWritten), identity, e.tr->loops, true,
                                                e.tr->current);
  if (move != nullptr) e.tr->post->Insert(*move);
}

void ReadDriverConsts(IRInst* inst, CFG* cfg, int i, uint32_t x, uint32_t y, uint32_t z, uint32_t w, int32_t r) {
  const uint32_t base = static_cast<uint32_t>(r) << 16;
  inst->SetConstArg(cfg, i, named_value{x + base}, named_value{y + base}, named_value{z + base},
                    named_value{w + base});
}

}  // namespace

namespace il2ir {

void ExpandTextureFetch(ExpState& e) {
  IL2IRState& s = *e.tr;
  CFG* cfg = s.cfg;
  Compiler* c = cfg->compiler;
  ILInstIterator& it = *s.it;
  const uint32_t* inst = it.Inst();
  const uint32_t tok = inst[0];
  const uint32_t ilOp = it.GetOp();
  const SampleOpRow& row = RowOf(cfg, ilOp);

  // 1. Resource and sampler.
  const FetchUnit unit = FetchNumbers(cfg, inst, row.flags);
  const int32_t r = unit.resource;

  // 2. A resource the client left unbound reads 0.0.
  if (ResourceNotBound(cfg, r)) {
    IRInst* zero = NewInst(cfg, OpTables::IrMovFloat);
    ReadFloat(zero, cfg, 1, 0.0f);
    FillDestination(e, zero, false);
    il2ir::ExpAppend(e, zero);
    return;
  }

  // 3. Usage.
  RecordUsage(cfg, unit);

  // 4. The fetch record from the modifier tokens.
  FetchRecord* record = NewRecord(cfg);
  record->sampler = static_cast<uint32_t>(unit.sampler);
  uint32_t next = 1;
  if (ilfmt::HasPrimaryMod(tok)) {
    const uint32_t m = inst[next++];
    record->magFilter = Field(IL2IR_TexFilterMode(Bits(m, 0, 3)));
    record->minFilter = Field(IL2IR_TexFilterMode(Bits(m, 3, 3)));
    record->volumeMagFilter = Field(IL2IR_TexFilterMode(Bits(m, 6, 3)));
    record->volumeMinFilter = Field(IL2IR_TexFilterMode(Bits(m, 9, 3)));
    record->mipFilter = Field(IL2IR_TexFilterMode(Bits(m, 12, 3)));
    record->anisoFilter = Field(IL2IR_TexFilterMode(Bits(m, 15, 3)));
    record->lodBias = Field(Bits(m, 18, 7));
  }
  if (ilfmt::HasSecondaryMod(tok)) {
    const uint32_t m = inst[next++];
    record->offsetX = Field(Bits(m, 0, 8));
    record->offsetY = Field(Bits(m, 8, 8));
    record->offsetZ = ilOp == IL_OP_TEXLDMS ? 0 : Field(Bits(m, 16, 8));
  }
  const bool centroid = Bits(tok, 24, 1) != 0;
  const bool absoluteBias = Bits(tok, 25, 1) != 0;
  const bool shadow = Bits(tok, 26, 1) != 0;
  record->centreSampling = centroid ? 0 : 1;
  record->biasKind = absoluteBias ? 0 : 1;
  record->biasMode = ilOp == IL_OP_TEXLDB ? 1 : 0;

  // 5. The sources into temporaries: the coordinate Q, then the further
  // sources (the bias or level, or the two gradients).
  e.swizzle = kIdentity;
  uint32_t n = c->target->expansionTable[ilOp].counts & 0xFFFFu;
  if (n > 3) n = 3;
  if (n == 0 || n > it.NumSrc()) Fail(cfg, kResultInternal);
  VRegInfo* q = SourceIntoTemp(e, 0);
  VRegInfo* more[2] = {nullptr, nullptr};
  for (uint32_t i = 1; i < n; ++i) more[i - 1] = SourceIntoTemp(e, static_cast<int>(i));

  // 6. Cube maps: face coordinates and face index. A projected coordinate
  // has no cube form: the face coordinates would be divided again by the
  // face index the expansion leaves in w. (The cube-array substitution that
  // a capability flag could ask for is not built: no target here grants it,
  // and it would put its layer temporary in place of the coordinate.)
  const uint32_t* res = ResourceRecord(cfg, r);
  if (res[1] == kTexKindCubemap && cfg->projectedFetch != 0) c->FailWithoutRetry(kResultUnsupportedOperand);
  if (res[1] == kTexKindCubemap) {
    const bool gradients = ilOp == IL_OP_TEXLDD;
    cfg->ExpandForCubeMap(static_cast<ILOpCode>(ilOp), q, more, gradients ? 0 : -1, gradients ? 1 : -1, s.current);
    c->target->RecordCubeMappedTexture(r, c);
  }

  // 7. The bias (or level) travels in Q.w.
  if (ilOp == IL_OP_TEXLDB) MoveChannel(e, q, 3, more[0], 3);

  // 8. The operation; a shadow fetch's compare value goes to Q.w, or with a
  // bias or level into S together with it.
  OpTables::Op op = row.op;
  if (ilOp == IL_OP_TEXLDB && absoluteBias) op = OpTables::IrFetchTextureLOD;
  // The source preparation left the divisor of a projected coordinate in
  // Q.w (never for a compare fetch).
  if (cfg->projectedFetch != 0) op = OpTables::IrFetchTextureMapProj;
  VRegInfo* pair = nullptr;
  if (shadow) {
    switch (op) {
      case OpTables::IrFetchTextureMap:
        op = OpTables::IrSampleC;
        MoveChannel(e, q, 3, q, 2);
        break;
      case OpTables::IrFetchTextureMapGradients:
        op = OpTables::IrSampleCG;
        MoveChannel(e, q, 3, q, 2);
        break;
      case OpTables::IrFetchTextureMapBias:
      case OpTables::IrFetchTextureLOD:
        op = op == OpTables::IrFetchTextureMapBias ? OpTables::IrSampleCBTarn : OpTables::IrSampleCLTarn;
        pair = NewTemp(cfg);
        MoveChannel(e, pair, 0, q, 2);
        MoveChannel(e, pair, 1, q, 3);
        break;
      default:
        MoveChannel(e, q, 3, q, 2);
        break;
    }
  }

  // 9. The fetch.
  IRInst* f = NewInst(cfg, op);
  SetFetchResource(f, r);
  ClearFetchResourceKind(f);
  ReadReg(f, 1, q, kIdentity);
  if (pair != nullptr) ReadReg(f, 2, pair, SwizzleOrMaskInfo(0, 1, 1, 1));
  if (ilOp == IL_OP_TEXLDD) {
    ReadReg(f, 2, more[0], kIdentity);
    ReadReg(f, 3, more[1], kIdentity);
  }
  SetFetchCoordMode(f, IL2IR_TexCoordMode(res[0]));
  SetFetchRecord(f, record);

  // 10. The resource's result scale.
  IRInst* d = f;
  if (res[2] != 0) {
    VRegInfo* scaled = NewTemp(cfg);
    WriteReg(f, scaled, SwizzleOrMaskInfo(kAllWritten));
    il2ir::ExpAppend(e, f);
    IRInst* mul = NewInst(cfg, OpTables::IrMulFloat);
    WriteReg(mul, scaled, SwizzleOrMaskInfo(kAllWritten));
    ReadReg(mul, 1, scaled, kIdentity);
    ReadDriverConsts(mul, cfg, 2, kResultScaleConst, kResultScaleConst, kResultScaleConst, kResultScaleConst, r);
    il2ir::ExpAppend(e, mul);
    d = NewInst(cfg, OpTables::IrMovFloat);
    ReadReg(d, 1, scaled, kIdentity);
  }

  // 11. The IL destination.
  FillDestination(e, d, true);
  il2ir::ExpAppend(e, d);

  // 12. The border colour, blended in as fetch + fraction x colour. The
  // fraction fetch has a record of its own: it takes the centroid bit as it
  // stands, while the fetch keeps its own centre-sampling choice.
  if (c->target->CompileWithStage(kQueryBorderColor, r, c) && (f->opInfo->fetchFlags & kFetchPlainForms) != 0) {
    IRInst* g = NewInst(cfg, OpTables::IrGetBorderColorFraction);
    FetchRecord* own = NewRecord(cfg);
    *own = *record;
    own->centreSampling = centroid ? 1 : 0;
    SetFetchRecord(g, own);
    SetFetchResource(g, FetchResource(f));
    ClearFetchResourceKind(g);
    SetFetchCoordMode(g, FetchCoordMode(f));
    for (int k = 1; k <= f->numInputs; ++k) {
      IRInst::Operand* to = OperandOf(g, k, c);
      const IRInst::Operand* from = f->GetOperand(k);
      to->reg = from->reg;
      to->regType = from->regType;
      to->regNum = from->regNum;
      to->swizzle = from->swizzle;
    }
    if (g->numInputs < f->numInputs) g->numInputs = f->numInputs;
    VRegInfo* b = NewTemp(cfg);
    WriteReg(g, b, SwizzleOrMaskInfo(kAllWritten));
    il2ir::ExpAppend(e, g);

    IRInst* mul = NewInst(cfg, OpTables::IrMulFloat);
    WriteReg(mul, b, SwizzleOrMaskInfo(kAllWritten));
    ReadDriverConsts(mul, cfg, 1, kBorderColorConst, kBorderColorConst + 1, kBorderColorConst + 2,
                     kBorderColorConst + 3, r);
    ReadReg(mul, 2, b, ScalarSwizzle[0]);
    il2ir::ExpAppend(e, mul);

    IRInst* add = NewInst(cfg, OpTables::IrAddFloat);
    add->operands[0] = d->operands[0];
    add->operands[0].swizzle = SwizzleOrMaskInfo(kAllWritten);
    ReadReg(add, 1, b, kIdentity);
    IRInst::Operand* ein = OperandOf(add, 2, c);
    *ein = d->operands[0];
    ein->parm = nullptr;
    ein->flags = 0;
    ein->swizzle = kIdentity;
    il2ir::ExpAppend(e, add);
  }
  e.swizzle = kIdentity;
  e.mask = SwizzleOrMaskInfo(kAllWritten);
}

void ExpandTextureBiasFetch(ExpState& e, bool explicitLod) {
  IL2IRState& s = *e.tr;
  CFG* cfg = s.cfg;
  ILInstIterator& it = *s.it;
  const uint32_t tok = it.Inst()[0];
  const bool level = Bits(tok, 25, 1) != 0;
  // Only the explicit-level form has a fetch for the absolute bias.
  if (level && !explicitLod) cfg->compiler->FailWithoutRetry(kResultUnsupportedOperand);
  if (it.NumSrc() < 2) Fail(cfg, kResultInternal);
  const FetchUnit unit = FetchNumbers(cfg, it.Inst(), 0);
  RecordUsage(cfg, unit);
  FetchRecord* record = NewRecord(cfg);
  record->sampler = static_cast<uint32_t>(unit.sampler);
  record->centreSampling = Bits(tok, 24, 1) != 0 ? 0 : 1;
  record->biasKind = level ? 0 : 1;

  // Source 0 in x, y and z, source 1 in w.
  e.swizzle = kIdentity;
  VRegInfo* q = SourceIntoTemp(e, 0);
  VRegInfo* bias = SourceIntoTemp(e, 1);
  MoveChannel(e, q, 3, bias, 3);

  IRInst* f = NewInst(cfg, level ? OpTables::IrFetchTextureLOD : OpTables::IrFetchTextureMapBias);
  SetFetchResource(f, unit.resource);
  ClearFetchResourceKind(f);
  SetFetchCoordMode(f, IL2IR_TexCoordMode(ResourceRecord(cfg, unit.resource)[0]));
  SetFetchRecord(f, record);
  ReadReg(f, 1, q, kIdentity);
  FillDestination(e, f, true);
  il2ir::ExpAppend(e, f);
  e.swizzle = kIdentity;
  e.mask = SwizzleOrMaskInfo(kAllWritten);
}

void ExpandTextureGradientFetch(ExpState& e) {
  IL2IRState& s = *e.tr;
  CFG* cfg = s.cfg;
  ILInstIterator& it = *s.it;
  if (it.NumSrc() < 3) Fail(cfg, kResultInternal);
  const FetchUnit unit = FetchNumbers(cfg, it.Inst(), 0);
  RecordUsage(cfg, unit);
  FetchRecord* record = NewRecord(cfg);
  record->sampler = static_cast<uint32_t>(unit.sampler);

  e.swizzle = kIdentity;
  VRegInfo* q = SourceIntoTemp(e, 0);
  VRegInfo* dx = SourceIntoTemp(e, 1);
  VRegInfo* dy = SourceIntoTemp(e, 2);
  VRegInfo* result = NewTemp(cfg);
  IRInst* f = NewInst(cfg, OpTables::IrFetchTextureMapGradients);
  SetFetchResource(f, unit.resource);
  ClearFetchResourceKind(f);
  SetFetchCoordMode(f, IL2IR_TexCoordMode(ResourceRecord(cfg, unit.resource)[0]));
  SetFetchRecord(f, record);
  WriteReg(f, result, SwizzleOrMaskInfo(kAllWritten));
  ReadReg(f, 1, q, kIdentity);
  ReadReg(f, 2, dx, kIdentity);
  ReadReg(f, 3, dy, kIdentity);
  il2ir::ExpAppend(e, f);

  IRInst* mov = NewInst(cfg, OpTables::IrMovFloat);
  ReadReg(mov, 1, result, kIdentity);
  FillDestination(e, mov, false);
  il2ir::ExpAppend(e, mov);
  e.swizzle = kIdentity;
  e.mask = SwizzleOrMaskInfo(kAllWritten);
}

}  // namespace il2ir
