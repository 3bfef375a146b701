// The pixel stage's fixed-function emulation: the IR the Zentho target
// inserts into a pixel shader right after its IL translation for the window
// position and its pixel-centre convention, facing, the point coordinate and
// primitive type, point anti-aliasing, polygon stipple, vertex fog blended
// into the colour export, table-driven pixel fog and point sprites.
#include <cstring>

#include "backend/il/il_inst_fields.h"
#include "backend/opt/exports/export_fields.h"
#include "backend/target/render_state_ir.h"
#include "backend/target/zentho.h"
#include "sc_interface.h"

using namespace rsemu;

namespace {

// Render-state questions asked here.
constexpr int kQueryPointSprites = 4;
constexpr int kQueryVertexFog = 5;
constexpr int kQueryPixelFog = 8;
constexpr int kQueryPointAA = 9;
constexpr int kQueryTableFogLinear = 13;
constexpr int kQueryTableFogExp = 14;
constexpr int kQueryTableFogExp2 = 15;
constexpr int kQueryPolyStipple = 18;
constexpr int kQueryTableFogAlu = 37;
constexpr int kQueryWincoord = 41;

// Declaration flags of the window-position input.
constexpr uint32_t kWincoordBias = 0x10;
constexpr uint32_t kWincoordInvert = 0x20;
constexpr uint32_t kWincoordCentered = 0x40;

// The window position as a generated parameter, and the fog interpolant.
constexpr auto kUsageGeneratedParam = static_cast<OpTables::ImportUsage>(10);
constexpr auto kUsageFog = static_cast<OpTables::ImportUsage>(4);
constexpr int kSelectGenerated = 3;

// The window-position offset of the pixel centre: 2^22, whose units in the
// last place are 0.5, so |wp| - 2^22 + 0.5 keeps the pixel's centre.
constexpr float kWincoordOffset = 4194304.0f;
// Stipple patterns are 32 x 32.
constexpr float kStippleScale = 1.0f / 32.0f;
// 2^(d * f) = e^(d * f) with log2 e rounded one step down to single precision.
constexpr uint32_t kLog2eBits = 0x3FB8AA3Au;
// The marks an instruction with a side effect carries: it is a root.
constexpr uint32_t kSideEffectFlags = 0x2 | kInstRoot | kInstFinalRegister;
// Texture fetches of the emulation: every channel receives the fetched x;
// only x does.
constexpr SwizzleOrMaskInfo kFetchAllFromX(4, 4, 4, 4);
constexpr SwizzleOrMaskInfo kFetchXFromX(4, 0, 0, 0);

float FloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A fixed-function parameter as its exported query reports it; 0.0 when it
// gives no value.
float Reported(int (*query)(float*, Compiler*), Compiler* c) {
  float v = 0.0f;
  return query(&v, c) != 0 ? v : 0.0f;
}

Interpolator* InputLoad(CFG* cfg, RegType t) {
  VRegInfo* r = cfg->vregTable->FindOrCreate(t, 0, 0);
  return r->IsInterpolator() ? static_cast<Interpolator*>(r) : nullptr;
}

// Sets the first channel word of the input's import record.
void SetImport(CFG* cfg, RegType t, OpTables::ImportUsage usage) {
  Interpolator* r = InputLoad(cfg, t);
  if (r != nullptr && r->loadInst != nullptr) r->loadInst->SetComponentSemantic4(0, kSelectGenerated, usage, 0);
}

// The window-position input, generated as a parameter.
void MarkWindowPosition(CFG* cfg) { SetImport(cfg, OpTables::kRegWP, kUsageGeneratedParam); }

// The highest source position, the extra operands beyond the fifth included.
int LastOperand(const IRInst* inst) {
  const int extra = inst->extraOperands != nullptr ? static_cast<int>(inst->extraOperands->Count()) : 0;
  return inst->numInputs > 5 + extra ? inst->numInputs : 5 + extra;
}

// Every read of the input register (type t, number 0) by a live instruction
// reads t's replacement instead. Done before the replacement's own code is
// placed, so that its reads of other inputs are not touched.
void ReplaceReads(CFG* cfg, VRegInfo* input, VRegInfo* replacement) {
  Compiler* c = cfg->compiler;
  Vector<IRInst*>* readers = Vector<IRInst*>::Create(c->MakeAp(Compiler::kScratchArena));
  for (uint32_t k = 0; k < input->uses->Count(); ++k) readers->Append((*input->uses)[k]);
  const uint32_t t = static_cast<uint32_t>(input->type);
  for (uint32_t k = 0; k < readers->Count(); ++k) {
    IRInst* inst = (*readers)[k];
    if (inst == nullptr || !IsAlive(inst) || inst->numInputs < 1) continue;
    bool changed = false;
    const int last = LastOperand(inst);
    for (int i = 1; i <= last; ++i) {
      IRInst::Operand* op = inst->GetOperand(i);
      if (op == nullptr || op->regType != t) continue;
      const SwizzleOrMaskInfo s = op->swizzle;
      inst->SetOperandWithVReg(i, replacement);
      op->swizzle = s;
      replacement->BumpUses(i, inst);
      changed = true;
    }
    if (changed) input->RemoveUse(inst);
  }
}

// An input the hardware does not provide but that follows from the
// generated window position: when the shader reads (t, 0), a new temporary
// that every read takes instead, with the window position marked for
// generation. Null when the shader does not read the input.
VRegInfo* GeneratedFromWindowPosition(CFG* cfg, RegType t) {
  VRegInfo* input = cfg->vregTable->Find(t, 0, 0);
  if (input == nullptr || cfg->entryBlock == nullptr) return nullptr;
  MarkWindowPosition(cfg);
  VRegInfo* temp = NewInternalTemp(cfg);
  ReplaceReads(cfg, input, temp);
  return temp;
}

// A new if around condition between the exit block's last predecessor B
// and the exit block: B -> header -> (then | empty else) -> footer -> exit,
// placed after B in that order. Answers the then block.
Block* InsertIfBeforeExit(CFG* cfg, Block* b, IRInst* condition) {
  Compiler* c = cfg->compiler;
  Arena* ir = c->MakeAp(Compiler::kIRArena);
  Block* exit = cfg->exitBlock;
  auto* h = new (ir) IfHeader(condition, nullptr, nullptr, c);
  Block* thenBlock = h->thenBlock;
  Block* elseBlock = new (ir) Block(c);
  IfFooter* footer = h->footer;
  h->elseBlock = elseBlock;
  b->ReplaceSuccessorInPlace(exit, h);
  h->AddPredecessor(b);
  Block::MakePredAndSuccEdge(h, elseBlock);
  Block::MakePredAndSuccEdge(thenBlock, footer);
  Block::MakePredAndSuccEdge(elseBlock, footer);
  exit->ReplacePredecessorInPlace(b, footer);
  footer->AddSuccessor(exit);
  h->SetLoopDepthForRegion(b->loopDepth);
  cfg->InsertAfter(*b, *h);
  cfg->InsertAfter(*h, *thenBlock);
  cfg->InsertAfter(*thenBlock, *elseBlock);
  cfg->InsertAfter(*elseBlock, *footer);
  cfg->InvalidateBlockOrders();
  cfg->BuildUsesAndDefs(*condition);
  return thenBlock;
}

// A fetch from texture resource (and sampler) 0, where the driver binds the
// pattern, coverage and fog tables; a new fetch names no resource.
Build TextureFetch(CFG* cfg) {
  Build f(cfg, OpTables::IrFetchTextureMap);
  SetFetchResource(f.inst(), 0);
  return f;
}

IRInst* CompareWithZero(CFG* cfg, VRegInfo* r, SwizzleOrMaskInfo s, OpTables::RelOp rel) {
  Build cmp(cfg, OpTables::IrCmp1D);
  cmp.Src(1, r, s);
  cmp->kindData[0] = static_cast<uint32_t>(rel);
  return cmp.inst();
}

IRInst* Kill(CFG* cfg, VRegInfo* r, SwizzleOrMaskInfo s, Block* b) {
  return Build(cfg, OpTables::IrKillE).Dst(OpTables::kRegKN, 0).Src(1, r, s).AppendTo(b);
}

}  // namespace

void Zentho::ExpandPSRenderState(CFG* cfg, Compiler* c) {
  if (Ask(this, kQueryWincoord, 0, c)) MaybeUseWincoord(cfg, c);
  MaybeUseFrontBackFacing(cfg, c);
  MaybeUsePrimCoord(cfg, c);
  MaybeUsePrimType(cfg, c);
  MaybeExpandColor(cfg, c);
  MaybeExpandPointSprites(cfg, c);
}

// ---- window position, facing, point coordinate, primitive type ----

void Zentho::MaybeUseWincoord(CFG* cfg, Compiler*) {
  VRegInfo* wp = cfg->vregTable->Find(OpTables::kRegWP, 0, 0);
  if (wp == nullptr || cfg->entryBlock == nullptr) return;
  const Interpolator* in = wp->IsInterpolator() ? static_cast<Interpolator*>(wp) : nullptr;
  const uint32_t f = in != nullptr && in->loadInst != nullptr ? InterpolationMode(in->loadInst) : 0;
  VRegInfo* t = NewInternalTemp(cfg);
  ReplaceReads(cfg, wp, t);
  Block* entry = cfg->entryBlock;
  Build add(cfg, OpTables::IrAddFloat);
  add.Dst(t, Mask("xy")).Src(1, wp, kIdentity, kOperandAbs);
  if ((f & kWincoordBias) == 0) {
    add.Lit(2, kWincoordOffset, kOperandNegate);
  } else {
    add.Lit(2, Konst{kKonstNamed, 11}, Konst{kKonstNamed, 12}, Konst{kKonstNamed, 11}, Konst{kKonstNamed, 12});
  }
  add.AppendTo(entry);
  if ((f & kWincoordCentered) == 0) Build(cfg, OpTables::IrAddFloat).Dst(t, Mask("xy")).Src(1, t).Lit(2, 0.5f).AppendTo(entry);
  if ((f & kWincoordInvert) != 0) {
    Build(cfg, OpTables::IrMovFloat).Dst(t, Mask("y")).Src(1, t, ScalarSwizzle[1], kOperandNegate).AppendTo(entry);
  }
}

void Zentho::MaybeUseFrontBackFacing(CFG* cfg, Compiler*) {
  VRegInfo* t = GeneratedFromWindowPosition(cfg, OpTables::kRegFACE);
  if (t == nullptr) return;
  Block* entry = cfg->entryBlock;
  // The sign of 1/x tells the sides apart even for x = +-0.
  Build(cfg, OpTables::IrRecipClamp).Dst(t).Src(1, OpTables::kRegWP, 0, ScalarSwizzle[0]).AppendTo(entry);
  Build(cfg, OpTables::IrCndGEFloat).Dst(t, Mask("x")).Src(1, t, ScalarSwizzle[0]).Lit(2, 1.0f).Lit(3, -1.0f).AppendTo(entry);
}

void Zentho::MaybeUsePrimCoord(CFG* cfg, Compiler*) {
  VRegInfo* t = GeneratedFromWindowPosition(cfg, OpTables::kRegPRIMC);
  if (t == nullptr) return;
  // The generated parameter holds the point coordinate's s in z and t in w:
  // x takes z and y takes w (a z in both would repeat s as t).
  Build(cfg, OpTables::IrMovFloat)
      .Dst(t, Mask("xy"))
      .Src(1, OpTables::kRegWP, 0, Swz("zwww"), kOperandAbs)
      .AppendTo(cfg->entryBlock);
}

void Zentho::MaybeUsePrimType(CFG* cfg, Compiler*) {
  VRegInfo* t = GeneratedFromWindowPosition(cfg, OpTables::kRegPRIMT);
  if (t == nullptr) return;
  Block* entry = cfg->entryBlock;
  Build(cfg, OpTables::IrRecipClamp).Dst(t, Mask("xy")).Src(1, OpTables::kRegWP, 0, Swz("yzww")).AppendTo(entry);
  Build(cfg, OpTables::IrCndGEFloat).Dst(t, Mask("xy")).Src(1, t).Lit(2, 1.0f).Lit(3, -1.0f).AppendTo(entry);
}

// ---- colour ----

void Zentho::MaybeExpandColor(CFG* cfg, Compiler* c) {
  MaybeExpandPointAA(cfg, c);
  MaybeExpandPolyStipple(cfg, c);
  MaybeExpandVertexFog(cfg, c);
  MaybeExpandPixelFog(cfg, c);
  for (uint32_t k = 0; k < cfg->rootSet->Count(); ++k) {
    const IRInst* e = (*cfg->rootSet)[k];
    if (e == nullptr || !IsAlive(e)) continue;
    if (e->operands[0].regType != static_cast<uint32_t>(OpTables::kRegEC)) continue;
    if (e->operands[0].regNum > cfg->highestColorExport) cfg->highestColorExport = e->operands[0].regNum;
  }
  if (GetPsFogExport() != nullptr) InsertInstructionsForVertexFog(cfg, c);
}

void Zentho::MaybeExpandPointAA(CFG* cfg, Compiler* c) {
  if (Ask(this, kQueryPointAA, 0, c)) InsertInstructionsForPointAA(cfg, c);
}

void Zentho::InsertInstructionsForPointAA(CFG* cfg, Compiler*) {
  Block* b = LastExitPredecessor(cfg);
  if (b == nullptr) return;
  VRegInfo* p = cfg->vregTable->FindOrCreate(OpTables::kRegPARAM, 0, 0);
  VRegInfo* t = NewInternalTemp(cfg);
  Block* then = InsertIfBeforeExit(cfg, b, CompareWithZero(cfg, p, ScalarSwizzle[1], OpTables::RelOpLess));
  // The coverage of the point at this pixel, looked up in texture 0, kills
  // what it does not cover and scales the colour's alpha.
  TextureFetch(cfg).Dst(t, kFetchAllFromX).Src(1, p).AppendTo(then);
  Kill(cfg, t, ScalarSwizzle[3], then);
  if (VRegInfo* color = SourceOf(cfg->colorExport)) {
    Build(cfg, OpTables::IrMulFloat)
        .Dst(color, Mask("w"))
        .Src(1, color, ScalarSwizzle[3])
        .Src(2, t, ScalarSwizzle[3])
        .AppendTo(then);
  }
}

void Zentho::MaybeExpandPolyStipple(CFG* cfg, Compiler* c) {
  if (Ask(this, kQueryPolyStipple, 0, c)) InsertInstructionsForPolyStipple(cfg, c);
}

void Zentho::InsertInstructionsForPolyStipple(CFG* cfg, Compiler* c) {
  Block* b = LastExitPredecessor(cfg);
  if (b == nullptr) return;
  psScreenXY = 1;
  VRegInfo* p = cfg->vregTable->FindOrCreate(OpTables::kRegPARAM, 0, 0);
  VRegInfo* t1 = NewInternalTemp(cfg);
  VRegInfo* t2 = NewInternalTemp(cfg);
  const SwizzleOrMaskInfo xxxx = ScalarSwizzle[0];
  Build(cfg, OpTables::IrRecipIEEE).Dst(t2, Mask("x")).Src(1, p, ScalarSwizzle[2]).Clamp().AppendTo(b);
  Build(cfg, OpTables::IrCndEFloat)
      .Dst(t2, Mask("x"))
      .Src(1, t2, xxxx)
      .Src(2, p, ScalarSwizzle[1])
      .Src(3, t2, xxxx)
      .AppendTo(b);
  Block* then = InsertIfBeforeExit(cfg, b, CompareWithZero(cfg, t2, xxxx, OpTables::RelOpGreater));
  // The window position reflected about the stipple offset, made absolute
  // and scaled to the pattern; a pattern value of 0 kills the pixel.
  const float x = Reported(CompileGetWincoordOffsetsForPolyStippleX, c);
  const float y = Reported(CompileGetWincoordOffsetsForPolyStippleY, c);
  Build(cfg, OpTables::IrMovFloat).Dst(t2).Src(1, p, kIdentity, kOperandAbs).AppendTo(then);
  Build(cfg, OpTables::IrAddFloat).Dst(t2, Mask("xy")).Src(1, t2, kIdentity, kOperandNegate).Lit(2, x, y, x, y).AppendTo(then);
  Build(cfg, OpTables::IrMulFloat).Dst(t2, Mask("xy")).Src(1, t2, kIdentity, kOperandAbs).Lit(2, kStippleScale).AppendTo(then);
  TextureFetch(cfg).Dst(t1, kFetchXFromX).Src(1, t2).AppendTo(then);
  Kill(cfg, t1, xxxx, then);
}

void Zentho::MaybeExpandVertexFog(CFG* cfg, Compiler* c) {
  if (!Ask(this, kQueryVertexFog, 0, c) || cfg->exitBlock == nullptr) return;
  SetImport(cfg, OpTables::kRegINFOG, kUsageFog);
  VRegInfo* fog = cfg->vregTable->FindOrCreate(OpTables::kRegINFOG, 0, 0);
  // The destination names the fog export slot itself: binding it through the
  // register table would make a second export of a stand-in temporary.
  IRInst* e = ilop::NewInst(cfg, OpTables::IrExportFloat);
  ilop::WriteNum(e, 0, OpTables::kRegEPSFOG, Mask("x"));
  e->kindData[4] = OpTables::kRegEPSFOG;
  e->kindData[5] = 0;
  ilop::ReadReg(e, 1, fog, ScalarSwizzle[0]);
  cfg->exitBlock->Append(*e);
  fog->BumpUses(1, e);
  RecordPsFogExport(e);
}

void Zentho::InsertInstructionsForVertexFog(CFG* cfg, Compiler* c) {
  IRInst* f = GetPsFogExport();
  IRInst* color = cfg->colorExport;
  if (f == nullptr || color == nullptr || !IsAlive(f) || !IsAlive(color) || cfg->exitBlock == nullptr) return;
  const IRInst::Operand& cs = color->operands[1];
  const IRInst::Operand& fs = f->operands[1];
  IRInst* x = ilop::NewInst(cfg, OpTables::IrPsColorFog2);
  x->operands[0] = color->operands[0];
  x->operands[0].swizzle = SwizzleOrMaskInfo(kAllWritten);
  for (int k = 0; k < 6; ++k) x->kindData[k] = color->kindData[k];
  x->operands[1] = cs;
  x->operands[2] = fs;
  x->flags |= kSideEffectFlags;
  // The colour and the fog value leave through this one export.
  if (cs.reg != nullptr) cs.reg->ReplaceUse(color, x);
  if (fs.reg != nullptr) fs.reg->ReplaceUse(f, x);
  if (VRegInfo* out = color->operands[0].reg) {
    out->RemoveDef(color);
    out->BumpDefs(x);
    if (out->IsExportValue() && static_cast<ExportValue*>(out)->exportInst == color) {
      static_cast<ExportValue*>(out)->exportInst = x;
    }
  }
  cfg->RemoveIfFoundFromSets(color);
  cfg->RemoveIfFoundFromSets(f);
  color->Kill(false, c);
  f->Kill(false, c);
  cfg->exitBlock->Append(*x);
  cfg->AddToRootSet(x);
  cfg->colorExport = x;
}

void Zentho::MaybeExpandPixelFog(CFG* cfg, Compiler* c) {
  if (Ask(this, kQueryPixelFog, 0, c)) InsertInstructionsForPixelFog(cfg, c);
}

void Zentho::InsertInstructionsForPixelFog(CFG* cfg, Compiler* c) {
  Block* b = LastExitPredecessor(cfg);
  IRInst* color = cfg->colorExport;
  VRegInfo* cr = SourceOf(color);
  if (b == nullptr || cr == nullptr) return;
  VRegInfo* t = NewInternalTemp(cfg);
  const RegType fog = OpTables::kRegINFOG;
  const SwizzleOrMaskInfo xxxx = ScalarSwizzle[0];
  if (Ask(this, kQueryTableFogAlu, 0, c)) {
    TextureFetch(cfg).Dst(t, kFetchAllFromX).Src(1, fog, 0, xxxx).AppendTo(b);
  } else if (Ask(this, kQueryTableFogLinear, 0, c)) {
    // (end - f) * scale with the fixed answers 0.0, clamped to [0, 1].
    Build(cfg, OpTables::IrAddFloat).Dst(t).Lit(1, 0.0f).Src(2, fog, 0, xxxx, kOperandNegate).AppendTo(b);
    Build(cfg, OpTables::IrMulFloat).Dst(t).Src(1, t).Lit(2, 0.0f).Clamp().AppendTo(b);
  } else {
    const bool exp2 = Ask(this, kQueryTableFogExp2, 0, c);
    if (exp2 || Ask(this, kQueryTableFogExp, 0, c)) {
      const float density = Reported(CompileGetFogDensity, c);
      Build(cfg, OpTables::IrMulFloat).Dst(t).Src(1, fog, 0, xxxx).Lit(2, density).AppendTo(b);
      if (exp2) Build(cfg, OpTables::IrMulFloat).Dst(t).Src(1, t).Src(2, t).AppendTo(b);
      Build(cfg, OpTables::IrMulFloat).Dst(t).Src(1, t).Lit(2, FloatOf(kLog2eBits)).AppendTo(b);
      Build(cfg, OpTables::IrExp).Dst(t).Src(1, t, ScalarSwizzle[3]).AppendTo(b);
      Build(cfg, OpTables::IrRecipIEEE).Dst(t).Src(1, t, ScalarSwizzle[3]).AppendTo(b);
    }
  }
  // c.rgb = f * (c.rgb - fog colour) + fog colour.
  const float r = Reported(CompileGetFogColorR, c);
  const float g = Reported(CompileGetFogColorG, c);
  const float bl = Reported(CompileGetFogColorB, c);
  const float a = Reported(CompileGetFogColorA, c);
  Build(cfg, OpTables::IrAddFloat).Dst(cr, Mask("xyz")).Src(1, cr).Lit(2, r, g, bl, a, kOperandNegate).InsertBefore(color);
  Build(cfg, OpTables::IrMulAddFloat).Dst(cr, Mask("xyz")).Src(1, t).Src(2, cr).Lit(3, r, g, bl, a).InsertBefore(color);
}

void Zentho::MaybeExpandPointSprites(CFG* cfg, Compiler* c) {
  if (Ask(this, kQueryPointSprites, 0, c)) InsertInstructionsForPointSprites(cfg, c);
}

// Only the parameter input is declared: the hardware makes the sprite's
// coordinates.
void Zentho::InsertInstructionsForPointSprites(CFG* cfg, Compiler*) {
  cfg->vregTable->FindOrCreate(OpTables::kRegPARAM, 0, 0);
}
