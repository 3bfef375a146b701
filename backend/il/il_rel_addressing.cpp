// Relative addressing of operands: the loop-indexed sets of aL-relative
// sources, the indexed-constant projection of a0-relative float constants,
// the index arithmetic of register-relative operands and the decoder of
// indexed operands.
#include "backend/il/il_inst_fields.h"
#include "backend/il/il_operand_support.h"
#include "backend/ir/block.h"
#include "backend/target/hw_limits.h"

using namespace ilop;
using ilfmt::HasImmediate;
using ilfmt::HasMod;
using ilfmt::RelMode;

namespace {

constexpr uint32_t kAddrLoopRegister = 1u << 16;
// The IL type that the register maps send to CBI.
constexpr uint32_t kILTypeIndexedConst = 68;

struct LoopSetKind {
  OpTables::RegType type;
  IndexedSet counter;
  uint32_t ilType;  // the IL type the source names afterwards (0: it keeps its own)
  uint32_t usage;   // bit of the relative-indexing usage word
};

// The loop-indexed set of an aL-relative source of this IL type; false for a
// type that has none.
bool LoopSetOf(uint32_t ilType, LoopSetKind* k) {
  switch (ilType) {
    case IL_REGTYPE_CONST_FLOAT:
      *k = {OpTables::kRegCLI, kSetCLI, IL_REGTYPE_INTERNAL_CLI, 0};
      return true;
    case IL_REGTYPE_VERTEX:
      *k = {OpTables::kRegVLI, kSetVLI, IL_REGTYPE_INTERNAL_VLI, kRangeLoopVertexInputs};
      return true;
    case IL_REGTYPE_PINPUT:
    case IL_REGTYPE_INTERP:
    case IL_REGTYPE_TEXCOORD:
      *k = {OpTables::kRegVLI, kSetVLI, IL_REGTYPE_INTERNAL_VLI, kRangeLoopPixelInputs};
      return true;
    case IL_REGTYPE_ITEMP:
      *k = {OpTables::kRegTRI, kSetTRI, 0, kRangeLoopTemps};
      return true;
    default:
      return false;
  }
}

LoopIndexedSet* LoopRelative(CFG* cfg, DList* list, const uint32_t* src, const uint32_t* rel,
                             stack<LoopHeader*>* loops, int32_t& number, uint32_t& type) {
  LoopHeader* loop = InnermostLoop(loops);
  if (loop != nullptr) loop->usesLoopIndex = 1;
  VRegTable* table = cfg->vregTable;
  VRegInfo* counter = table->FindOrCreate(OpTables::kRegLOOP, 0, 0);

  LoopSetKind kind;
  if (!LoopSetOf(type, &kind)) Fail(cfg, kResultUnsupportedOperand);
  cfg->rangeFlags |= kind.usage;
  if (kind.usage == kRangeLoopPixelInputs) cfg->indexedOutputElementType = IRType(cfg, type);

  VRegInfo* reg = table->FindOrCreate(kind.type, NextSetNumber(cfg, kind.counter), 0);
  if (!reg->IsLoopIndexedSet()) Fail(cfg, kResultInternal);
  auto* set = static_cast<LoopIndexedSet*>(reg);
  set->relAddrOffset = HasImmediate(src[0]) ? static_cast<int32_t>(rel[1]) : number;

  IRInst* index = NewInst(cfg, OpTables::IrLoopIndex);
  WriteReg(index, set, SwizzleOrMaskInfo(kAllWritten));
  ReadReg(index, 1, counter, kIdentity);
  SetLoopIndexLoop(index, loop);
  if (loop != nullptr) {
    // Computed once per pass of the loop, ahead of its body.
    cfg->BUAndDAppendValidate(index, loop);
  } else {
    AppendTo(list, index);
    cfg->flags |= kCfgLoopIndexOutsideLoop;
  }

  // The indexed temporary keeps its own number and type: the indexed-buffer
  // load reads the set.
  if (kind.ilType == 0) return set;
  number = set->GetEffectiveName();
  type = kind.ilType;
  return nullptr;
}

// The indexed-constant projection of float constant `number` at the index
// that `value` holds in the channel `swizzle` broadcasts: a new CBI set whose
// base is that constant, loaded through the address register with the given
// rounding. The source then names the set.
void IndexedConstant(CFG* cfg, DList* list, VRegInfo* value, SwizzleOrMaskInfo swizzle, uint32_t rounding,
                     int32_t& number, uint32_t& type) {
  Compiler* c = cfg->compiler;
  VRegInfo* reg = cfg->vregTable->FindOrCreate(OpTables::kRegCBI, NextSetNumber(cfg, kSetAddr), 0);
  if (!reg->IsAddrIndexedSet()) Fail(cfg, kResultInternal);
  auto* set = static_cast<AddrIndexedSet*>(reg);
  set->relAddrOffset = number;

  IRInst* p = NewInst(cfg, OpTables::IrProjection);
  WriteReg(p, set, SwizzleOrMaskInfo(kAllWritten));
  ReadReg(p, 1, value, swizzle);
  ReadNum(p, 2, number, OpTables::kRegC, kIdentity, c);
  p->numInputs = 2;
  MarkIndexLoad(p);
  SetProjectionRounding(p, rounding);
  const bool zeroOffset = cfg->language == 4 || cfg->language == 5;
  SetProjectionConstRange(p, zeroOffset ? 0 : number, c->target->GetNumShaderFConsts(c) - 1);
  AppendTo(list, p);

  number = set->GetEffectiveName();
  type = kILTypeIndexedConst;
}

void AddressRelative(CFG* cfg, DList* list, const uint32_t* rel, int32_t& number, uint32_t& type) {
  if (type != IL_REGTYPE_CONST_FLOAT) Fail(cfg, kResultSourceModifier);
  VRegInfo* address = cfg->vregTable->FindOrCreate(OpTables::kRegSA, RegNumber(rel[0]), 0);
  const uint32_t component = (rel[0] >> 17) & 0x7u;
  if (component > 3) Fail(cfg, kResultInternal);
  IndexedConstant(cfg, list, address, ScalarSwizzle[component], address->addressRounding, number, type);
}

}  // namespace

LoopIndexedSet* ilop::ExpandRelativeSource(CFG* cfg, DList* list, const uint32_t* src,
                                           stack<LoopHeader*>* loops, int32_t& number, uint32_t& type) {
  const uint32_t* rel = src + 1 + (HasMod(src[0]) ? 1 : 0);
  if ((rel[0] & kAddrLoopRegister) != 0) return LoopRelative(cfg, list, src, rel, loops, number, type);
  AddressRelative(cfg, list, rel, number, type);
  return nullptr;
}

void ilop::ExpandRegisterRelativeConstant(CFG* cfg, DList* list, const uint32_t* indexOperand, int32_t& number,
                                          uint32_t& type) {
  const SwizzleOrMaskInfo swizzle = IndexSwizzle(cfg, indexOperand);
  // Buffers read as constant registers only where integers live in floats:
  // the index register holds the element as a float, which the address
  // register loads (rounding down) as it loads an IL MOVA's source.
  VRegInfo* value = cfg->vregTable->FindOrCreate(IRType(cfg, ilfmt::RegType(indexOperand[0])),
                                                 SourceNumber(cfg, indexOperand[0]), 0);
  IndexedConstant(cfg, list, value, swizzle, 0, number, type);
}

void CFG::ExpandIndexing(ILRegType arrayType, unsigned& number, ILRegType& type, DList* list, int offset,
                         SwizzleOrMaskInfo swizzle, Compiler*) {
  int32_t n = static_cast<int32_t>(number);
  uint32_t t = type;
  const bool bytes = arrayType == IL_REGTYPE_GLOBAL;
  if (bytes) {
    VRegInfo* shifted = NewTemp(this);
    IRInst* shl = NewInst(this, OpTables::IrLshlInt);
    WriteReg(shl, shifted, SwizzleOrMaskInfo(kAllWritten));
    ReadNum(shl, 1, n, IRType(this, t), swizzle, compiler);
    ReadInt(shl, this, 2, 2);
    AppendTo(list, shl);
    n = shifted->GetEffectiveName();
    t = IL_REGTYPE_TEMP;
  }
  if (offset != 0) {
    // Byte offsets of the global file: four per element, from the offset's
    // low 30 bits (unsigned, so no product overflows).
    const uint32_t scaled = bytes ? (static_cast<uint32_t>(offset) & 0x3FFFFFFFu) * 4u : static_cast<uint32_t>(offset);
    VRegInfo* sum = NewTemp(this);
    IRInst* add = NewInst(this, OpTables::IrAddInt);
    WriteReg(add, sum, MaskFromSwizzle(swizzle));
    ReadNum(add, 1, n, IRType(this, t), swizzle, compiler);
    ReadInt(add, this, 2, static_cast<int32_t>(scaled));
    AppendTo(list, add);
    n = sum->GetEffectiveName();
    t = IL_REGTYPE_TEMP;
  }
  number = static_cast<unsigned>(n);
  type = static_cast<ILRegType>(t);
}

void CFG::ParseIndexedToken(IL_Src* src, DecodeIndex* out) {
  const uint32_t* p = &src->token;
  out[0] = DecodeIndex{};
  out[1] = DecodeIndex{};
  const int dims = ilfmt::HasSecondIndex(p[0]) ? 2 : 1;
  // The layout the iterator reads: token, modifier, relative tokens (one
  // address word, or the index register's token and modifier), immediate;
  // the second dimension's operand follows the first.
  for (int d = 0; d < dims; ++d) {
    DecodeIndex& e = out[d];
    const uint32_t tok = p[0];
    e.token = p++;
    if (HasMod(tok)) {
      if (d == 0) e.modifier = p;
      ++p;
    }
    const uint32_t mode = RelMode(tok);
    if (mode == 1) {
      e.rel = p++;
    } else if (mode == 2) {
      e.rel = p;
      e.rel2 = p + 1;
      p += 2;
    }
    if (HasImmediate(tok)) {
      e.index = *p++;
    } else if (mode != 2) {
      e.index = ilfmt::RegNum(tok);
    }
  }
}
