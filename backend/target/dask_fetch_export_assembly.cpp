// Fetch and export assembly: vertex and texture fetch words, the expansion of
// gradient fetches, export words and the pixel colour-and-fog export, with
// the vertex-patch list the driver uses to patch vertex fetches.
#include <cstring>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/fetch_record.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/opcode_setup.h"
#include "backend/opcodes/op_tables.h"
#include "backend/target/assembly_inst_fields.h"
#include "backend/target/dask_encoder_support.h"
#include "backend/target/dask_machine_assembler.h"
#include "backend/target/dask_op_table.h"
#include "backend/target/vertex_fetch_fields.h"
#include "backend/target/zentho.h"
#include "sc_interface.h"

using namespace zcode;
using namespace dask_enc;

namespace {

// The target query that answers a fetch constant's vertex-format record.
constexpr int kQueryVertexFormat = 44;
constexpr size_t kVertexFormatWords = 10;
// Fetch groups of more than this many fetches do not fit MOM_COUNT.
constexpr uint32_t kMaxFetchGroup = 8;

bool IsPixel(const Compiler* c) { return c->currentCfg != nullptr && c->currentCfg->shaderKind == 1; }

}  // namespace

// ------------------------------------------------------------- vertex fetch

void DaskMachineAssembler::AddVertexPatch(uint32_t constant, uint32_t codeOffset, uint32_t fetchOffset) {
  _SC_HWSHADER* hw = Record();
  if (hw == nullptr || IsPixel(compiler)) return;
  auto* vs = reinterpret_cast<_SC_ZENTHOVSHWSHADER*>(hw);
  // The list has room for 16 fetches; the count and the record's control
  // words follow it.
  if (vs->numVertexPatches >= SC_VERTEX_PATCHES) compiler->Error(kResultUnsupportedOperand);
  HwVertexPatch& p = vs->vertexPatches[vs->numVertexPatches++];
  p.fetchConst = constant;
  p.codeOffset = codeOffset;
  p.fetchOffset = fetchOffset;
  for (uint32_t c = 0; c < 4; ++c) p.selector[c] = c;
}

void DaskMachineAssembler::OutputVertexInfo(IRInst* inst, Compiler*) {
  target->SetVertexInputSlot(0, inst->GetComponentUsageIndex(0), compiler->currentCfg->EncodingForAsmIgnoreUndef(inst),
                             inst->operands[0].swizzle);
}

void DaskMachineAssembler::AssembleVertexFetch(IRInst* inst, char* word, Compiler*) {
  CFG* cfg = compiler->currentCfg;
  const int32_t constant = VertexFetchInput(inst);
  // The constant field has five bits: a vertex input beyond it cannot be
  // fetched (a cut-down number would fetch another input's data while the
  // patch names the input).
  if (constant < 0 || constant > 31) compiler->Error(kResultUnsupportedOperand);
  uint32_t format[kVertexFormatWords] = {};
  target->CompileGetInternal(static_cast<CompileGetQuery>(kQueryVertexFormat), constant,
                             reinterpret_cast<char*>(format), compiler);

  const uint32_t fetchOffset = VertexFetchOffset(inst);
  AddVertexPatch(static_cast<uint32_t>(constant), static_cast<uint32_t>(reinterpret_cast<uint8_t*>(word) - instBase),
                 fetchOffset);

  VertexFetchFields f;
  f.fetchConst = static_cast<uint32_t>(constant);
  const uint8_t sel = static_cast<uint8_t>(inst->operands[1].swizzle[0]);
  f.srcSelect = sel < 4 ? sel : 0;
  f.srcReg = static_cast<uint32_t>(SourceRegister(inst, 1, cfg));
  f.formatCompAll = format[1] & 1;
  f.numFormatAll = format[2] & 1;
  f.mode = format[3] & 1;
  f.indexRound = format[4] & 1;
  f.dataFormat = format[5];
  f.expAdjust = format[6];
  f.stride = format[7] / 4;
  f.offset = fetchOffset + format[8] / 4;

  // A group leader writes the register of its projection. That number is
  // already physical: it must not go through the assignment map again.
  int32_t dstReg = -1;
  if (IRInst* link = VertexFetchGroupLink(inst)) {
    if ((link->flags & kInstAlive) != 0) {
      dstReg = cfg->EncodingForAsmIgnoreUndef(link);
      inst->operands[0].regNum = dstReg;
      inst->operands[0].regType = link->operands[0].regType;
      inst->operands[0].swizzle = link->operands[0].swizzle;
      inst->flags |= kInstFinalRegister;
    } else {
      inst->operands[0].swizzle = SwizzleOrMaskInfo(kNothingWritten);
    }
    const uint32_t count = VertexFetchGroupCount(inst);
    // MOM_COUNT holds count - 1 in three bits.
    if (count < 1 || count > kMaxFetchGroup) compiler->Error(kResultUnsupportedOperand);
    f.groupLeader = true;
    f.groupCount = count;
  } else {
    f.groupLeader = false;
  }
  if (dstReg < 0) dstReg = cfg->EncodingForAsmIgnoreUndef(inst);
  f.dstReg = static_cast<uint32_t>(dstReg);
  f.dstSelects = FetchDestSelects(inst->operands[0].swizzle, VertexFetchSelects(inst));
  f.predicateState = PredicateState(inst);

  InstWord w = MakeVertexFetch(f);
  w.Set(fetch::kOpcode, GetDaskOpCode(static_cast<int>(inst->opInfo->opcode), compiler));
  StoreWord(w, word);
}

// ------------------------------------------------------------ texture fetch

void DaskMachineAssembler::AssembleTextureFetch(IRInst* inst, char* word, Compiler*) {
  CFG* cfg = compiler->currentCfg;
  const uint32_t op = inst->opInfo->opcode;
  TextureFetchFields f;
  f.opcode = GetDaskOpCode(static_cast<int>(op), compiler) & 0x1F;
  f.srcReg = static_cast<uint32_t>(SourceRegister(inst, 1, cfg));
  f.srcRelative = FetchSourceRelative(inst);
  f.dstReg = static_cast<uint32_t>(cfg->EncodingForAsmIgnoreUndef(inst));
  f.dstRelative = FetchDestRelative(inst);

  // The constant field has five bits: a resource beyond it (after the
  // vertex stage's shift) cannot be encoded. Only fetches that read a
  // resource need one; the others (the state setters, the gradient and
  // weight queries) fetch nothing, and their field only repeats the
  // resource when they name one.
  const int64_t constant = int64_t{TextureFetchResource(inst)} + target->GetTextureFetchResourceIdOffset(compiler);
  const bool readsResource = (inst->opInfo->fetchFlags & kFetchSamplesTexture) != 0;
  if ((constant < 0 || constant > 31) && readsResource && !IsTextureStateOpcode(f.opcode)) {
    compiler->Error(kResultUnsupportedOperand);
  }
  f.fetchConst = static_cast<uint32_t>(constant) & 0x1F;
  f.unnormalizedCoords = TextureUnnormalizedCoords(inst);

  // A selector "any" takes the first of x, y, z that selects a channel (w
  // when none does); with no channel selected the selects stay 0.
  const SwizzleOrMaskInfo s = inst->operands[1].swizzle;
  int fill = -1;
  for (int c = 0; c < 4 && fill < 0; ++c) {
    if (s[c] != 4) fill = s[c];
  }
  for (int c = 0; c < 3; ++c) {
    const int sel = s[c] != 4 ? s[c] : fill;
    f.srcSelect[c] = sel >= 0 ? static_cast<uint32_t>(sel) & 3 : 0;
  }

  const FetchRecord* rec = HasFetchRecord(inst) ? GetFetchRecord(inst) : nullptr;
  const FetchRecord none;
  if (rec == nullptr) rec = &none;
  f.dstSelects = FetchDestSelects(inst->operands[0].swizzle, FetchSelectCodes(inst));
  f.computedLod = rec->biasKind & 1;
  f.regLod = rec->biasMode & 3;
  f.regGradients = op == OpTables::IrFetchTextureMapGradients;
  f.offset[0] = rec->offsetX & 0x1F;
  f.offset[1] = rec->offsetY & 0x1F;
  f.offset[2] = rec->offsetZ & 0x1F;
  f.magFilter = rec->magFilter & 3;
  f.minFilter = rec->minFilter & 3;
  f.mipFilter = rec->mipFilter & 3;
  f.anisoFilter = rec->anisoFilter & 7;
  f.arbFilter = rec->arbitraryFilter & 7;
  f.volMagFilter = rec->volumeMagFilter & 3;
  f.volMinFilter = rec->volumeMinFilter & 3;
  f.predicateState = PredicateState(inst);
  // The four state setters (LOD, both gradients, filter weights) write no
  // register; MakeTextureFetch gives them their fixed selects and bits.
  StoreWord(MakeTextureFetch(f), word);
}

IRInst* DaskMachineAssembler::ExpandFetchTexGrad(IRInst* fetch) {
  Arena* ir = compiler->MakeAp(Compiler::kIRArena);
  auto setter = [&](OpTables::Op op, int input) {
    IRInst* g = new (ir) IRInst(op, compiler);
    g->operands[1].Copy(&fetch->operands[input]);
    g->numInputs = 1;
    g->operands[0].regNum = 0;
    g->operands[0].regType = OpTables::kRegGRAD;
    g->operands[0].swizzle = SwizzleOrMaskInfo(kNothingWritten);
    // The setters name the fetch's resource, as the fetch word does.
    g->kindData[0] = fetch->kindData[0];
    g->predSense = fetch->predSense;
    g->flags |= fetch->flags & kInstNotPredicable;
    if (fetch->block != nullptr) {
      fetch->block->InsertBefore(*fetch, *g);
    } else {
      g->InsertBefore(fetch);
    }
    return g;
  };
  IRInst* v = setter(OpTables::IrSetGradientsV, 2);
  setter(OpTables::IrSetGradientsH, 3);
  v->flags |= fetch->flags & kInstWaitMark;
  fetch->flags &= ~kInstWaitMark;
  fetch->ClearOperand(2);
  fetch->ClearOperand(3);
  fetch->numInputs = 1;
  return v;
}

// ------------------------------------------------------------------ exports

void DaskMachineAssembler::AssembleExport(IRInst* inst, char* word, Compiler*) {
  const bool hasInput = OperationInputs(inst) >= 1;
  if (ScalarUnit(inst, compiler)) {
    if (hasInput) AssembleSrcRegConst(inst, word, 1, 3);
    InstWord w = LoadWord(word);
    w.Set(alu::kSclOpcode, kSclMAX);
    if (hasInput) {
      const SwizzleOrMaskInfo s = inst->operands[1].swizzle;
      const uint32_t code = (static_cast<uint32_t>(s[0]) & 0xF) | ((static_cast<uint32_t>(s[3]) + 1) & 3) << 6;
      w.Set(alu::kSrc3Swizzle, code);
    }
    StoreWord(w, word);
  } else {
    if (hasInput) {
      EncodeIntoSources1And2(*this, inst, word, 1);
    }
    InstWord w = LoadWord(word);
    w.Set(alu::kVecOpcode, kVecMAX);
    if (hasInput) {
      const uint8_t code = EncodeSwizzle(inst->operands[1].swizzle);
      w.Set(alu::kSrc1Swizzle, code);
      w.Set(alu::kSrc2Swizzle, code);
    }
    StoreWord(w, word);
  }
  InstWord w = LoadWord(word);
  SetAluPredicate(w, PredicateState(inst));
  w.Set(alu::kExport, 1);
  StoreWord(w, word);
  AssembleDest(inst, word);
}

namespace {

// The register and channel of the first live literal load that holds 1.0 in
// a defined float channel, in block and list order; reg -1 when none does.
void FindLiteralOne(const CFG* cfg, int32_t& reg, int& channel) {
  constexpr uint32_t kOne = 0x3F800000u;
  reg = -1;
  channel = 0;
  for (DListNode* b = cfg->blocks.First(); b != nullptr; b = b->Next()) {
    for (DListNode* p = static_cast<Block*>(b)->insts.First(); p != nullptr; p = p->Next()) {
      const IRInst* i = static_cast<IRInst*>(p);
      if ((i->flags & kInstAlive) == 0 || i->opInfo->opcode != OpTables::IrLoadConst ||
          i->operands[0].regType != OpTables::kRegK) {
        continue;
      }
      for (int c = 0; c < 4; ++c) {
        const Konst k = GetKonst(i, c);
        if ((DefinedChannels(i) & (1u << c)) != 0 && k.kind == kKonstFloat && k.value == kOne) {
          reg = cfg->EncodingForAsmIgnoreUndef(i);
          channel = c;
          return;
        }
      }
    }
  }
}

}  // namespace

void DaskMachineAssembler::AssemblePixelColorAndFog(IRInst* inst, char* word, Compiler*) {
  CFG* cfg = compiler->currentCfg;
  EncodeIntoSources1And2(*this, inst, word, 1);
  InstWord w = LoadWord(word);
  const uint8_t code = EncodeSwizzle(inst->operands[1].swizzle);
  w.Set(alu::kSrc1Swizzle, code);
  w.Set(alu::kSrc2Swizzle, code);
  w.Set(alu::kVecOpcode, kVecMAX);
  const uint32_t dst = static_cast<uint32_t>(cfg->EncodingForAsmIgnoreUndef(inst));
  w.Set(alu::kVecDst, dst);
  uint32_t mask = 0;
  for (int c = 0; c < 4; ++c) {
    if (inst->ChannelIsWritten(c)) mask |= 1u << c;
  }
  w.Set(alu::kVecMask, mask);

  // Scalar half: fog = constant 1.0 + the fog value, in the constant form.
  const uint32_t r = static_cast<uint32_t>(SourceRegister(inst, 2, cfg));
  SetScalarConstantForm(w, kSclADD_CONST_0, r);
  int32_t one = -1;
  int channel = 0;
  FindLiteralOne(cfg, one, channel);
  w.Set(alu::kSrc3, one >= 0 ? static_cast<uint32_t>(one) : 63u);
  w.Set(alu::kSrc3SwizzleW, static_cast<uint32_t>(channel + 1) & 3);
  w.Set(alu::kConstAddr29, 1);
  w.Set(alu::kConstAddr30, 0);
  w.Set(alu::kConstAddr31, 0);
  w.Set(alu::kSrc3SwizzleX, 0);
  w.Set(alu::kSclDst, dst);
  w.Set(alu::kSclMask, 0);
  w.Set(alu::kExport, 1);
  SetAluPredicate(w, PredicateState(inst));
  StoreWord(w, word);
}
