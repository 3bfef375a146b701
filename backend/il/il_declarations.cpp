// Register, input and output declarations of the IL translation: the
// semantic words of inputs and outputs, vertex fetches through the target,
// per-channel defaults, declared ranges, literal constants, texture stages,
// indexed temporary arrays and the geometry output vertex count.
#include "backend/il/il2ir_state.h"
#include "backend/il/il_format.h"
#include "backend/il/il2ir_table.h"
#include "backend/il/il_inst_iterator.h"
#include "backend/il/il_operand_support.h"
#include "backend/ir/block.h"
#include "backend/opt/exports/export_fields.h"

using namespace ilop;

namespace {

// IndexedRange sets these two bits in rangeFlags, the first when it widens indexedRange and the
// second when it widens vertexInputRange.
constexpr uint32_t kRangeIndexedInputs = 0x1;
constexpr uint32_t kRangeIndexedVertices = 0x2;
// The per-channel selector used when a declaration has no modifier word. A modifier may give 0
// instead, which leaves that channel's semantic unset.
constexpr uint32_t kSelectImported = 3;
// CFG flag-word bits of merged pairs: the first stream ends at an EMIT (17,
// 21); the point-sprite merge (20).
constexpr uint32_t kCfgFirstStreamEnds = 0x220000;
constexpr uint32_t kCfgPointSpriteMerge = 0x100000;
// Usages 25-31 fit the field but not the table: the value of every other
// usage the table does not name.
constexpr uint32_t kOtherUsage = 6;
// Register numbers of indexed temporary arrays and constant buffers.
constexpr int64_t kMaxArrayNumber = 65535;

uint32_t ImportUsage(uint32_t u) { return u < kILImportUsages ? IL2IR_IMPORTUSAGE[u] : kOtherUsage; }

// Takes n bits starting at bit at. n must stay below 32, because the mask shifts 1u by n. With tok
// 0x00430000, Bits(tok, 16, 5) gives 3 and Bits(tok, 21, 8) gives 2, the way usage and index are
// split below.
uint32_t Bits(uint32_t tok, int at, int n) { return (tok >> at) & ((1u << n) - 1u); }

// The range only grows, and each end is tested on its own. Callers that declare a single register
// pass it as both ends: 3 to 5 widened by 8, 8 becomes 3 to 8.
void Widen(CfgIndexRange& r, int32_t first, int32_t last) {
  if (first < r.first) r.first = first;
  if (last > r.last) r.last = last;
}

// The register a declaration names, found or created.
VRegInfo* Declared(CFG* cfg, uint32_t tok, bool fog, OpTables::RegType* type = nullptr, int32_t* number = nullptr) {
  // The fog flag only chooses how the number is found: SourceNumber, which also sees the compile
  // state, or the plain RegNumber of the token. The optional outputs return the type and number
  // actually used for the lookup.
  const OpTables::RegType t = IRType(cfg, ilfmt::RegType(tok));
  const int32_t n = fog ? SourceNumber(cfg, tok) : RegNumber(tok);
  if (type != nullptr) *type = t;
  if (number != nullptr) *number = n;
  return cfg->vregTable->FindOrCreate(t, n, 0);
}

// The import (or export) instruction of a declared input or output: a pixel
// input's interpolator load, any other stage's export. A register kind
// without one fails as an unsupported operand.
IRInst* IoInst(CFG* cfg, VRegInfo* r) {
  IRInst* i = r->GetExportInst();
  if (i == nullptr && r->IsInterpolator()) i = static_cast<Interpolator*>(r)->loadInst;
  if (i == nullptr) cfg->compiler->FailWithoutRetry(kResultUnsupportedOperand);
  return i;
}

void SetIo(IRInst* i, OpTables::RegType t, int32_t n) {
  i->kindData[4] = static_cast<uint32_t>(t);
  i->kindData[5] = static_cast<uint32_t>(n);
}

// Whether channel c is written: write mode 1, or no modifier at all.
bool Written(const uint32_t* dst, int c) {
  // The test order matters: dst[1] is a modifier word only when the token says it has one, so it
  // must not be read before HasMod has answered.
  return !ilfmt::HasMod(dst[0]) || ilfmt::DstWriteMode(dst[1], static_cast<uint32_t>(c)) == 1;
}

void PixelInput(IL2IRState& s) {
  CFG* cfg = s.cfg;
  // Other shader kinds leave before Declared runs, so the declaration creates no register for
  // them. The caller still counts the instruction as handled.
  if (cfg->shaderKind != 1) return;
  const uint32_t op = s.it->Inst()[0];
  const uint32_t* dst = s.it->Dst(0, 0);
  OpTables::RegType t;
  int32_t n;
  VRegInfo* r = Declared(cfg, dst[0], true, &t, &n);
  IRInst* imp = IoInst(cfg, r);
  const uint32_t ilType = ilfmt::RegType(dst[0]);
  // The usage follows from the IL register type here, not from a field of the instruction as in
  // PixelInputByUsage. Types past the table's end get the common fallback.
  const uint32_t usage = ilType < kILRegTypeUsages ? ILREGTYPE2IRIMPORTUSAGE[ilType] : kOtherUsage;
  for (int c = 0; c < 4; ++c) {
    // Channel c has its two-bit code at bit 16 + 2c, so z is read from bits 20 and 21. A code of 0
    // is stored like the others, and the register number serves as the semantic index.
    imp->SetComponentSemantic4(c, static_cast<int>(Bits(op, 16 + 2 * c, 2)), static_cast<OpTables::ImportUsage>(usage), n);
  }
  // The instruction's bits are not in the order of the mode word: 24 goes to bit 0, 28 to bit 2,
  // and 25, 26 and 27 to bits 4, 5 and 6. Bits 24 and 28 set together give 0x05.
  const uint32_t mode = Bits(op, 24, 1) | Bits(op, 25, 1) << 4 | Bits(op, 26, 1) << 5 | Bits(op, 27, 1) << 6 |
                        Bits(op, 28, 1) << 2;
  // Only the low eight bits are replaced; what the instruction holds above them has to survive.
  SetInterpolationMode(imp, (InterpolationMode(imp) & ~0xFFu) | mode);
  SetIo(imp, t, n);
}

void PixelInputByUsage(IL2IRState& s) {
  CFG* cfg = s.cfg;
  const uint32_t op = s.it->Inst()[0];
  const uint32_t* dst = s.it->Dst(0, 0);
  uint32_t sel[4] = {kSelectImported, kSelectImported, kSelectImported, kSelectImported};
  bool centroid = false, constant = false, noPerspective = false;
  // The top bit of the opcode word announces a modifier word at index 1. Without it that word
  // belongs to something else, and the defaults above stand.
  if ((op >> 31) != 0) {
    const uint32_t mod = s.it->Inst()[1];
    for (int c = 0; c < 4; ++c) sel[c] = Bits(mod, 2 * c, 2);
    centroid = Bits(mod, 8, 1) != 0;
    constant = Bits(mod, 9, 1) != 0;
    noPerspective = Bits(mod, 10, 1) != 0;
  }
  OpTables::RegType t;
  int32_t n;
  VRegInfo* r = Declared(cfg, dst[0], false, &t, &n);
  cfg->interpRegType = OpTables::kRegPIVO;
  Widen(cfg->indexedRangeWork, n, n);
  IRInst* imp = IoInst(cfg, r);
  // Bit 0 is set when centroid is off, so a declaration without a modifier gives mode 1. Constant
  // adds 4 and no perspective adds 8: a constant, non-centroid input gives 5.
  const uint32_t mode = (centroid ? 0u : 1u) | (noPerspective ? 8u : 0u) | (constant ? 4u : 0u);
  SetInterpolationMode(imp, (InterpolationMode(imp) & ~0xFFu) | mode);
  const auto usage = static_cast<OpTables::ImportUsage>(ImportUsage(Bits(op, 16, 5)));
  for (int c = 0; c < 4; ++c) {
    // A channel whose selector is 0 keeps the semantic it had, so several declarations can share
    // one register by naming different channels.
    if (sel[c] != 0) imp->SetComponentSemantic4(c, static_cast<int>(sel[c]), usage, static_cast<int>(Bits(op, 21, 8)));
  }
}

void VertexInput(IL2IRState& s, bool memImport) {
  CFG* cfg = s.cfg;
  ILInstIterator& it = *s.it;
  const uint32_t op = it.Inst()[0];
  uint32_t* dst = it.Dst(0, 0);
  // Selector entries from 4 up name fetched components in order, and 1 marks a channel that is not
  // written. The default takes all four components straight through.
  uint32_t sel[4] = {4, 5, 6, 7};
  uint32_t count = 0;
  if (!memImport && (op >> 31) != 0) {
    const uint32_t mod = it.Inst()[1];
    // Enabled channels take consecutive components, whatever gaps lie between them. With x and z
    // enabled the selector becomes 4, 1, 5, 1.
    for (int c = 0; c < 4; ++c) sel[c] = Bits(mod, 2 * c, 2) != 0 ? 4 + count++ : 1;
  }
  if (ilfmt::HasMod(dst[0])) {
    uint32_t k = 0;
    for (int c = 0; c < 4; ++c) sel[c] = Written(dst, c) ? 4 + count + k++ : 1;
  }
  const SwizzleOrMaskInfo selector(static_cast<int>(sel[0]), static_cast<int>(sel[1]), static_cast<int>(sel[2]),
                                   static_cast<int>(sel[3]));
  const int element = static_cast<int>(Bits(op, 16, 6));
  if (memImport) {
    // The source is optional for a memory import, and the target receives null when there is none.
    // The fetch goes into the current block, where the instruction stands, while an ordinary input
    // below is expanded in the entry block.
    IL_Src* src = it.NumSrc() > 0 ? reinterpret_cast<IL_Src*>(it.Src(0, 0)) : nullptr;
    cfg->compiler->target->ExpandDCLV(cfg, element, reinterpret_cast<IL_Dst*>(dst), selector, s.current, false, src,
                                      static_cast<ILImportUsage>(6));
    return;
  }
  const int32_t n = RegNumber(dst[0]);
  Widen(cfg->vertexInputRangeWork, n, n);
  cfg->compiler->target->ExpandDCLV(cfg, element, reinterpret_cast<IL_Dst*>(dst), selector, cfg->entryBlock, true,
                                    nullptr, static_cast<ILImportUsage>(6));
}

void VertexOutput(IL2IRState& s) {
  CFG* cfg = s.cfg;
  const uint32_t op = s.it->Inst()[0];
  const uint32_t* dst = s.it->Dst(0, 0);
  const uint32_t u = ImportUsage(Bits(op, 16, 5));
  const int index = static_cast<int>(Bits(op, 21, 8));
  bool enabled[4] = {true, true, true, true};
  if ((op >> 31) != 0) {
    const uint32_t mod = s.it->Inst()[1];
    for (int c = 0; c < 4; ++c) enabled[c] = Bits(mod, 2 * c, 2) != 0;
  }
  OpTables::RegType t = IRType(cfg, ilfmt::RegType(dst[0]));
  const int32_t n = RegNumber(dst[0]);
  // Both tests use the translated usage, not the raw five-bit field. The register numbers are kept
  // in the register table in addition to the semantics set below.
  if (u == 0) cfg->vregTable->positionOutput = n;
  if (u == 1) cfg->vregTable->pointSizeOutput = n;
  cfg->interpRegType = OpTables::kRegPIVO;
  Widen(cfg->indexedRangeWork, n, n);
  VRegInfo* r = cfg->vregTable->FindOrCreate(t, n, 0);
  IRInst* e = IoInst(cfg, r);
  for (int c = 0; c < 4; ++c) {
    // Each enabled channel gets component 0 with the shared usage and index; a disabled one is
    // left untouched, so another declaration can describe it.
    if (enabled[c]) e->SetComponentSemantic4(c, 0, static_cast<OpTables::ImportUsage>(u), index);
  }
}

void Defaults(IL2IRState& s) {
  CFG* cfg = s.cfg;
  const uint32_t op = s.it->Inst()[0];
  const uint32_t* dst = s.it->Dst(0, 0);
  const ILRegType type = static_cast<ILRegType>(ilfmt::RegType(dst[0]));
  // Code 3 leaves the channel's default as it was.
  for (int c = 0; c < 4; ++c) cfg->SetDefault(type, c, static_cast<int>(Bits(op, 16 + 2 * c, 2)));
}

void Literal(IL2IRState& s, uint32_t count) {
  CFG* cfg = s.cfg;
  ILInstIterator& it = *s.it;
  const uint32_t* dst = it.Dst(0, 0);
  const uint32_t ilType = ilfmt::RegType(dst[0]);
  const int32_t r = RegNumber(dst[0]);
  const OpTables::RegType t = IRType(cfg, ilType);
  // Checked before the values are used, since both the comparison and the final call read count
  // words from the stream.
  if (it.NumAdditional() < count) cfg->compiler->FailWithoutRetry(kResultUnsupportedOperand);
  uint32_t* values = it.Inst() + it.AdditionalStart();
  if (VRegInfo* reg = cfg->vregTable->Find(t, r, 0)) {
    if (reg->defs != nullptr && reg->defs->Count() > 0) {
      IRInst* def = (*reg->defs)[0];
      // A register may be declared again only with the same values. The check applies when its
      // first definition is a constant load to something other than kRegSMI.
      if (def->opInfo->opKind == kOpKindLoadConst && def->operands[0].regType != OpTables::kRegSMI) {
        for (uint32_t c = 0; c < count && c < 4; ++c) {
          // A mask entry of 1 means the earlier definition did not write this channel, so there is
          // nothing to conflict with.
          if (def->operands[0].swizzle[static_cast<int>(c)] == 1) continue;
          // The words are compared as bits: 0x00000000 and 0x80000000 conflict although they are
          // equal as floats.
          if (GetKonst(def, static_cast<int>(c)).value != values[c]) {
            cfg->compiler->FailWithoutRetry(kResultUnsupportedOperand);
          }
        }
      }
    }
  }
  cfg->SetConstValDuringExpansion(static_cast<ILRegType>(ilType), r, static_cast<int>(count), values, true);
}

void TextureStage(IL2IRState& s) {
  CFG* cfg = s.cfg;
  const uint32_t op = s.it->Inst()[0];
  const uint32_t stage = Bits(op, 16, 8);
  // The stage must lie below both the target's resource count and the number of records. With 16
  // records, stages 0 to 15 pass. This has to come first, because the bit set and the table are
  // indexed by stage without further checks.
  if (static_cast<int64_t>(stage) >= cfg->compiler->target->resourceCount || static_cast<int64_t>(stage) + 1 >= cfg->resourceRecords + 1) {
    cfg->compiler->FailWithoutRetry(kResultIndexBeyondLimit);
  }
  // One bit per stage, 32 to a word: stage 37 is bit 5 of word 1.
  s.resourceDeclared->Words()[stage >> 5] |= 1u << (stage & 31);
  uint32_t* rec = static_cast<uint32_t*>(cfg->resourceTable) + 6 * stage;
  rec[0] = Bits(op, 27, 2);
  // Word 1 is the kind that ResourceKind reads when a gradient sample is lowered. A code of 0
  // leaves the kind already recorded.
  if (const uint32_t kind = Bits(op, 24, 3); kind != 0) rec[1] = kind;
  rec[2] = Bits(op, 29, 1);
  rec[5] = 3;
}

void IndexedTempArray(IL2IRState& s) {
  CFG* cfg = s.cfg;
  Compiler* c = cfg->compiler;
  ILInstIterator& it = *s.it;
  if (it.NumSrc() == 0) c->FailWithoutRetry(kResultUnsupportedOperand);
  const uint32_t* src = it.Src(0, 0);
  // The upper half of the number (bit 31) and the size follow the source
  // token inside the operand as the reader measured it (the size is its
  // immediate); a token beyond it belongs to no operand.
  const uint32_t length = ILFormatDecode::SrcTokenLength(src);
  // Held in 64 bits so that a large upper half stays positive and is caught by the range check.
  // Low half 5 with upper half 1 gives 65541, which is refused.
  int64_t number = src[0] & 0xFFFFu;
  uint32_t at = 1;
  // Reading the upper half also moves at past its token, so the size is then looked for one token
  // later.
  if ((src[0] >> 31) != 0) number |= static_cast<int64_t>(src[at++] & 0xFFFFu) << 16;
  if (it.NumAdditional() == 0 && at >= length) c->FailWithoutRetry(kResultUnsupportedOperand);
  const uint32_t size = it.NumAdditional() > 0 ? it.Inst()[it.AdditionalStart()] : src[at];
  // A number outside 16 bits would index before the buffer table or grow
  // it without bound.
  if (number < 0 || number > kMaxArrayNumber) c->FailWithoutRetry(kResultUnsupportedOperand);
  Arena* ir = c->MakeAp(Compiler::kIRArena);
  // Pads the vector with zeros up to entry k before storing: recording entry 3 in an empty vector
  // leaves four entries, the first three zero.
  auto record = [ir](Vector<uint32_t>*& v, int64_t k, uint32_t value) {
    if (v == nullptr) v = Vector<uint32_t>::Create(ir);
    while (v->Count() <= static_cast<uint32_t>(k)) v->Append(0u);
    (*v)[static_cast<uint32_t>(k)] = value;
  };
  if (ilfmt::RegType(src[0]) == IL_REGTYPE_BUFF) {
    if (IsMergedCompile(cfg)) {
      const bool geometry = (cfg->flags & 0x320000u) != 0;
      number += c->target->GetMergeShaderConstBufStart(cfg, static_cast<IL_Shader_Type>(geometry ? 2 : 0));
      // The merge offset is added after the first range check, so the shifted number must be
      // checked again before it indexes constBufSizes.
      if (number < 0 || number > kMaxArrayNumber) c->FailWithoutRetry(kResultUnsupportedOperand);
    }
    record(cfg->constBufSizes, number, size);
    return;
  }
  // The buffer's dimension is the declared size.
  const int32_t buffer = cfg->AllocateScratchBuffer(static_cast<int>(number));
  (*cfg->scratchBufferSizes)[static_cast<uint32_t>(buffer)] = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

void CreateRange(CFG* cfg, OpTables::RegType t, int32_t first, int32_t last) {
  // The upper bound is exclusive: 2 to 5 visits registers 2, 3 and 4, and an empty or reversed
  // range does nothing. Registers that already exist are simply found.
  for (int32_t n = first; n < last; ++n) cfg->vregTable->FindOrCreate(t, n, 0);
}

void IndexedRange(IL2IRState& s) {
  CFG* cfg = s.cfg;
  ILInstIterator& it = *s.it;
  if (it.NumSrc() < 2) cfg->compiler->FailWithoutRetry(kResultUnsupportedOperand);
  const uint32_t* first = it.Src(0, 0);
  const int32_t a = SourceNumber(cfg, first[0]);
  const int32_t b = SourceNumber(cfg, it.Src(0, 1)[0]);
  // The first source alone decides the register type; the second contributes only its number.
  const OpTables::RegType t = IRType(cfg, ilfmt::RegType(first[0]));
  const bool in = t == OpTables::kRegIN;
  const bool v = t == OpTables::kRegV;
  const bool tex = t == OpTables::kRegINTEX || t == OpTables::kRegPIVO;
  bool inRule = in || v;
  // In a merged compile kRegV may not count as an input. With a first-stream bit set only kRegIN
  // does, and otherwise the point-sprite bit excludes kRegV. A kRegV range ruled out here matches
  // neither branch below and records nothing.
  if (IsMergedCompile(cfg)) {
    if ((cfg->flags & kCfgFirstStreamEnds) != 0) {
      inRule = in;
    } else if (v && (cfg->flags & kCfgPointSpriteMerge) != 0) {
      inRule = false;
    }
  }
  if (inRule) {
    if (cfg->shaderKind == 1) {
      cfg->interpRegType = t;
      Widen(cfg->indexedRange, a, b);
      cfg->rangeFlags |= kRangeIndexedInputs;
    } else {
      Widen(cfg->vertexInputRange, a, b);
      cfg->rangeFlags |= kRangeIndexedVertices;
      if (cfg->shaderKind == 0 && a < b) CreateRange(cfg, t, a, b);
    }
  } else if (tex) {
    cfg->interpRegType = t;
    Widen(cfg->indexedRange, a, b);
    cfg->rangeFlags |= kRangeIndexedInputs;
    // Registers are created over the whole accumulated range, not just a to b. Starting from 1 to
    // 3, a further range of 6 to 8 also creates the registers between them.
    if (cfg->shaderKind == 0 && cfg->indexedRange.first < cfg->indexedRange.last) {
      CreateRange(cfg, t, cfg->indexedRange.first, cfg->indexedRange.last);
    }
  }
}

// MEMEXPORT: the address into ADDR from the first source and the stream's
// driver constants, the value into the memory slot; both hold the memory
// resource, and a later export's address waits for the earlier one's.
void MemoryExport(IL2IRState& s) {
  CFG* cfg = s.cfg;
  Compiler* c = cfg->compiler;
  ILInstIterator& it = *s.it;
  if (it.NumSrc() < 2) c->FailWithoutRetry(kResultUnsupportedOperand);
  const uint32_t op = it.Inst()[0];
  VRegInfo* rsc = cfg->vregTable->FindOrCreate(OpTables::kRegM_RSC, 0, 0);
  VRegInfo* addr = cfg->vregTable->FindOrCreate(OpTables::kRegADDR, 0, 0);
  constexpr uint32_t kExportFlags = 0x2 | kInstRoot | 0x40;

  IRInst* alloc = NewInst(cfg, OpTables::IrAllocMem);
  WriteReg(alloc, rsc, SwizzleOrMaskInfo(kAllWritten));
  cfg->BUAndDAppendValidate(alloc, s.current);

  IL_Src* a = reinterpret_cast<IL_Src*>(it.Src(0, 0));
  IRInst* mad = NewInst(cfg, OpTables::IrMulAddFloat);
  WriteReg(mad, addr, SwizzleOrMaskInfo(kAllWritten));
  ReadNum(mad, 1, SourceNumber(cfg, a->token), IRType(cfg, ilfmt::RegType(a->token)), kIdentity, c);
  SwizzleOrMaskInfo broadcast = kXXXX;
  cfg->SetSrcModifiers(broadcast, a, 1, mad);
  // Multiplying by 0, 1, 0, 0 lets the source address reach only y. An address of 5 gives 5 plus
  // driver constant 18 in y, while the other channels hold constants 19, 17 and 16.
  ReadFloats(mad, cfg, 2, 0.0f, 1.0f, 0.0f, 0.0f);
  const uint32_t stream = Bits(op, 16, 6);
  // Each stream has its own block of 65536 constant names: constant 19 of stream 2 is named
  // 131091.
  auto driver = [stream](uint32_t n) { return Konst{kKonstNamed, n + 65536u * stream}; };
  mad->SetConstArg(cfg, 3, driver(19), driver(18), driver(17), driver(16));
  mad->AddResource(rsc);
  // Only exports after the first take ADDR as a resource, which orders their address write behind
  // the earlier export. The flag is set at the end of this function.
  if (s.memExported) mad->AddResource(addr);
  mad->flags |= kExportFlags;
  mad->numOutputs = 1;
  cfg->BUAndDAppendValidate(mad, s.current);
  cfg->AddToRootSet(mad);

  const uint32_t* v = it.Src(0, 1);
  const uint32_t element = Bits(op, 23, 6);
  IRInst* mov = NewInst(cfg, OpTables::IrMovFloat);
  // Elements 0 to 4 select the memory slot directly; a larger value of the six-bit field falls
  // back to slot 0.
  WriteNum(mov, element < 5 ? static_cast<int32_t>(element) : 0, OpTables::kRegMEM, SwizzleOrMaskInfo(kAllWritten));
  ReadNum(mov, 1, SourceNumber(cfg, v[0]), IRType(cfg, ilfmt::RegType(v[0])), kIdentity, c);
  mov->AddResource(addr);
  mov->AddResource(rsc);
  mov->flags |= kExportFlags;
  mov->numOutputs = 0;
  cfg->BUAndDAppendValidate(mov, s.current);
  cfg->AddToRootSet(mov);
  s.memExported = true;
}

// DCLCB with inline data: the immediate constant buffer, read in place
// through its count word (the iterator hands over the count token's offset
// in the stream).
void ImmediateConstantBuffer(IL2IRState& s) {
  CFG* cfg = s.cfg;
  Compiler* c = cfg->compiler;
  ILInstIterator& it = *s.it;
  // A declaration without inline data leaves nothing to do here; it still counts as translated.
  if (it.NumAdditional() == 0 || (it.Inst()[0] >> 31) == 0) return;
  const uint32_t at = it.Inst()[it.AdditionalStart()];
  const uint32_t n = it.StreamCount();
  // A second buffer would replace the first one's data under its readers.
  if (cfg->immedConstBufferInst != nullptr) c->FailWithoutRetry(kResultInternal);
  // The offset is tested first so that n - at - 1 cannot wrap. With 10 words in the stream and the
  // count at offset 4, at most 5 data words are accepted.
  if (at >= n || it.StreamTokens()[at] > n - at - 1) c->FailWithoutRetry(kResultInternal);
  IRInst* icb = NewInst(cfg, OpTables::IrImmedConstBuffer);
  WriteNum(icb, -1, OpTables::kRegicb, SwizzleOrMaskInfo(kAllWritten));
  // The pointer handed over is that of the count word, not of the first data word.
  SetImmedConstBufferData(icb, it.StreamTokens() + at);
  cfg->entryBlock->Append(*icb);
  cfg->BuildUsesAndDefs(*icb);
  cfg->immedConstBufferInst = icb;
}

}  // namespace

namespace il2ir {

// Returns false only for an opcode it has no case for, so the caller can tell that it is not a
// declaration handled here. True does not mean that code was produced, since a handler may return
// early.
bool TranslateDeclaration(IL2IRState& s, uint32_t op) {
  switch (op) {
    case IL_OP_DCLPI:
    case IL_OP_DCLPP:
      PixelInput(s);
      return true;
    case IL_OP_DCLPIN:
      PixelInputByUsage(s);
      return true;
    case IL_OP_DCLV:
      VertexInput(s, false);
      return true;
    case IL_OP_MEMIMPORT:
      VertexInput(s, true);
      return true;
    case IL_OP_DCLVOUT:
      VertexOutput(s);
      return true;
    case IL_OP_DCLARRAY:
      IndexedRange(s);
      return true;
    case IL_OP_DCLDEF:
      Defaults(s);
      return true;
    case IL_OP_DEF:
      Literal(s, 4);
      return true;
    case IL_OP_DEFB:
      Literal(s, 1);
      return true;
    case IL_OP_DCLPT:
      TextureStage(s);
      return true;
    case IL_OP_INDEXED_TEMP_ARRAY:
      IndexedTempArray(s);
      return true;
    case IL_OP_MEMEXPORT:
      MemoryExport(s);
      return true;
    case IL_OP_DCLCB:
      ImmediateConstantBuffer(s);
      return true;
    case IL_OP_MAX_OUTPUT_VERTEX_COUNT:
      // A 14-bit field, so at most 16383. A repeated declaration replaces the earlier count.
      s.cfg->maxOutputVertexCount = static_cast<int32_t>(Bits(s.it->Inst()[0], 16, 14));
      return true;
    default:
      return false;
  }
}

}  // namespace il2ir
