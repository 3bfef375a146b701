// The operand layer of the expansion programs: one IR operand filled from an
// operand code naming a destination or source of the current IL statement,
// the destination write mask and result modifiers, and the channel-letter
// codes.
#include "backend/il/il2ir_table.h"
#include "backend/il/il_inst_iterator.h"
#include "backend/il/il_operand_support.h"
#include "backend/ir/block.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"

using namespace ilop;
using ilfmt::HasMod;

namespace {

// Descriptor bits of an operand code.
constexpr uint32_t kArgIndex = 0x7u;
constexpr uint32_t kArgDestination = 0x8u;
constexpr uint32_t kArgPlainSource = 0x10u;
constexpr uint32_t kArgDirect = 0x20u;
constexpr uint32_t ArgGroup(uint32_t d) { return (d >> 6) & 0x7u; }

struct ArgData {
  uint16_t descriptor;
  uint16_t code;
};

// One row per operand code 2-20, in code order.
constexpr ArgData arg_data[] = {
    {0x28, 2},  {0x68, 3},  {0xa8, 4},  {0xe8, 5},  {0x08, 6},  {0x10, 7},  {0x00, 8},
    {0x50, 9},  {0x90, 10}, {0xd0, 11}, {0x11, 12}, {0x51, 13}, {0x91, 14}, {0xd1, 15},
    {0x12, 16}, {0x13, 17}, {0x14, 18}, {0x15, 19}, {0x10, 20},
};
constexpr int kArgRows = static_cast<int>(sizeof arg_data / sizeof arg_data[0]);
static_assert(kArgRows == 19);

constexpr uint32_t kTokenKeptOnCopy = 0xFC000000u;  // bits 26-31
constexpr uint32_t kDstTokenAsSource = 0x037FFFFFu;  // bits 0-15, 16-22 and 24-25
constexpr uint32_t kILTypeIndexedConst = 68;

}  // namespace

void CFG::SetDstModifiers(stack<LoopHeader*>*, SwizzleOrMaskInfo mask, IL_Dst* dst, int, IRInst* inst,
                          bool ilMaskOnly) {
  if (inst == nullptr) return;
  const uint32_t* d = dst != nullptr ? &dst->token : nullptr;
  if (d != nullptr && ilfmt::RelMode(d[0]) == 1 && shaderKind == 0) {
    // An output written relative to the address register: through a
    // loop-indexed output set based at the register.
    indexedOutputElementType = static_cast<int32_t>(inst->operands[0].regType);
    rangeFlags |= kRangeLoopPixelInputs;
    VRegInfo* reg = vregTable->FindOrCreate(OpTables::kRegOLI, NextSetNumber(this, kSetOLI), 0);
    if (!reg->IsLoopIndexedSet()) Fail(this, kResultInternal);
    static_cast<LoopIndexedSet*>(reg)->relAddrOffset = RegNumber(d[0]);
    inst->SetOperandWithVReg(0, reg);
  }
  const bool hasMod = d != nullptr && HasMod(d[0]);
  if (hasMod && ilfmt::DstSaturate(d[1])) {
    if (compiler->target->NeedExportClamp(IRType(this, ilfmt::RegType(d[0])))) inst->clamp = true;
  }
  SwizzleOrMaskInfo result;
  for (int c = 0; c < 4; ++c) {
    const int il = hasMod ? static_cast<int>(IL2IR_MaskTable[ilfmt::DstWriteMode(d[1], static_cast<uint32_t>(c))]) : 0;
    const int m = mask[c];
    int r;
    if (ilMaskOnly) {
      r = il == 1 ? 1 : m;  // the IL destination can only take channels away
    } else {
      r = m == 0 ? il : m;  // where the program writes, the IL destination decides
    }
    result.Set(c, r);
  }
  inst->operands[0].swizzle = result;
}

IRInst* CFG::ExpandOperandForExpansion(int code, int slot, ILInstIterator& it, IRInst* inst, int,
                                       SwizzleOrMaskInfo mask, SwizzleOrMaskInfo& swizzle,
                                       stack<LoopHeader*>* loops, bool ilMaskOnly, Block* block) {
  // The codes come from the target's programs; a row outside the table or an
  // operand the statement does not have is a broken program.
  if (code < 0 || code >= kArgRows || inst == nullptr || slot < 0) Fail(this, kResultInternal);
  const uint32_t desc = arg_data[code].descriptor;
  const uint32_t index = desc & kArgIndex;
  const uint32_t group = ArgGroup(desc);
  const bool isDst = (desc & kArgDestination) != 0;
  if (group >= ILInstIterator::kRows || index >= ILInstIterator::kOperands) Fail(this, kResultInternal);

  if (isDst && slot == 0) {
    if (index >= it.NumDst()) Fail(this, kResultInternal);
    IL_Dst* dst = reinterpret_cast<IL_Dst*>(it.Dst(group, index));
    if (dst == nullptr) Fail(this, kResultInternal);
    const uint32_t tok = dst->token;
    inst->operands[0].regNum = RegNumber(tok);
    inst->operands[0].regType = static_cast<uint32_t>(IRType(this, ilfmt::RegType(tok)));
    SetDstModifiers(loops, mask, dst, 0, inst, ilMaskOnly);
    if ((desc & kArgDirect) != 0) return nullptr;
    // Through a temporary: the instruction writes all of T, and a move copies
    // the written channels into the destination after the expansion.
    if (inst->operands[0].swizzle.Value() == kAllWritten) return nullptr;
    VRegInfo* t = NewTemp(this);
    IRInst* move = NewInst(this, OpTables::IrMovFloat);
    move->operands[0] = inst->operands[0];
    move->destRelOffset = inst->destRelOffset;
    ReadReg(move, 1, t, kIdentity);
    WriteReg(inst, t, SwizzleOrMaskInfo(kAllWritten));
    inst->destRelOffset = 0;
    return move;
  }

  // The source path; a destination code in a source slot reads the
  // destination register without source modifiers.
  IL_Src* source = nullptr;
  uint32_t local = 0;
  uint32_t* tok;
  if (isDst) {
    if (index >= it.NumDst() || it.Dst(group, index) == nullptr) Fail(this, kResultInternal);
    local = *it.Dst(group, index) & kDstTokenAsSource;
    tok = &local;
  } else {
    if (index >= it.NumSrc() || it.Src(group, index) == nullptr) Fail(this, kResultInternal);
    source = reinterpret_cast<IL_Src*>(it.Src(group, index));
    tok = &source->token;
  }
  int32_t number = RegNumber(*tok);
  uint32_t type = ilfmt::RegType(*tok);
  if (group != 0 && type == IL_REGTYPE_PRICOLOR) {
    // The further rows of a matrix read the secondary colour.
    type = IL_REGTYPE_SECCOLOR;
    number = 0;
  }
  if ((desc & kArgPlainSource) == 0 && (type == IL_REGTYPE_CONST_FLOAT || type == kILTypeIndexedConst)) {
    VRegInfo* t = NewTemp(this);
    IRInst* copy = NewInst(this, OpTables::IrMovFloat);
    WriteReg(copy, t, SwizzleOrMaskInfo(kAllWritten));
    ReadNum(copy, 1, number, IRType(this, type), kIdentity, compiler);
    SetSrcModifiers(swizzle, isDst ? nullptr : source, 1, copy);
    BUAndDAppendValidate(copy, block);
    // Later codes naming the same source read T.
    *tok = RenameToken(this, *tok & kTokenKeptOnCopy, t->GetEffectiveName(), IL_REGTYPE_TEMP);
    ReadReg(inst, slot, t, kIdentity);
    return nullptr;
  }
  SetSrcModifiers(swizzle, isDst ? nullptr : source, slot, inst);
  IRInst::Operand* op = OperandOf(inst, slot, compiler);
  op->reg = nullptr;
  op->regNum = number;
  op->regType = static_cast<uint32_t>(IRType(this, type));
  return nullptr;
}

IRInst* CFG::ExpandOperandForExpansionWithCheck(int code, int slot, ILInstIterator& it, IRInst* inst, int unused,
                                                SwizzleOrMaskInfo mask, SwizzleOrMaskInfo& swizzle,
                                                stack<LoopHeader*>* loops, bool ilMaskOnly, Block* block) {
  return ExpandOperandForExpansion(code, slot, it, inst, unused, mask, swizzle, loops, ilMaskOnly, block);
}

// One eight-entry table serves both ranges: the letters index it from 't',
// the digits from '0', and '_' takes entry 2.
uint32_t GetChMask(char c) {
  static constexpr uint32_t kCodes[8] = {2, 3, 1, 7, 4, 5, 6, 0};
  int index;
  if (c == '_') {
    index = 2;
  } else if (c > '1') {
    index = c - 't';
  } else {
    index = c - '0';
  }
  return index >= 0 && index < 8 ? kCodes[index] : 0u;
}
