// Register-indexed inputs and the memory-like source files (indexed
// temporaries, constant buffers, the object's own buffer, persistent and
// global memory, the immediate constant buffer): the address computation and
// the load, whose result the operand reads from then on.
#include <climits>

#include "backend/il/il_inst_fields.h"
#include "backend/il/il_operand_support.h"
#include "backend/ir/block.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/target/hw_limits.h"

using namespace ilop;
using ilfmt::RelMode;

namespace {

// The buffer number's high half stands in the token after the operand token.
// The reader counts no token for it: the one it finds there is the operand's
// own next token, which must exist, and the modifier token cannot hold it.
constexpr uint32_t kWidenBit = 1u << 31;
// The buffer is chosen by the control-flow index register.
constexpr uint32_t kILTypeCFIndexBuffer = 69;
// What a register-indexed input reads: the register map sends it to TBI.
constexpr uint32_t kILTypeIndexSet = 72;

}  // namespace

void CFG::ExpandRegIndexedVInput(DList* list, IL_Src* src, int& number, ILRegType& type) {
  DecodeIndex d[2];
  ParseIndexedToken(src, d);
  const uint32_t* r = IndexOperand(this, d[0]);
  const int32_t offset = static_cast<int32_t>(d[0].index);

  rangeFlags |= shaderKind == 0 ? kRangeRegVertexInputs : kRangeRegIndexed;

  VRegInfo* t = NewTemp(this);
  IRInst* copy = NewInst(this, offset == 0 ? OpTables::IrMovFloat : OpTables::IrAddInt);
  WriteReg(copy, t, SwizzleOrMaskInfo(kAllWritten));
  ReadNum(copy, 1, SourceNumber(this, *r), IRType(this, ilfmt::RegType(*r)), kIdentity, compiler);
  SwizzleOrMaskInfo identity = kIdentity;
  SetSrcModifiers(identity, reinterpret_cast<IL_Src*>(const_cast<uint32_t*>(r)), 1, copy);
  if (offset != 0) ReadInt(copy, this, 2, offset);
  AppendTo(list, copy);

  VRegInfo* set = NextIndexSet(this);
  IRInst* p = NewInst(this, OpTables::IrProjection);
  WriteReg(p, set, SwizzleOrMaskInfo(kAllWritten));
  ReadReg(p, 1, t, kXXXX);
  MarkIndexLoad(p);
  // The index register holds an integer (the offset was added as one).
  MarkProjectionIndexInteger(p);
  AppendTo(list, p);

  number = set->GetEffectiveName();
  type = static_cast<ILRegType>(kILTypeIndexSet);
}

void CFG::ExpandIndexedBufferSource(DList* list, IL_Src* src, int& number, ILRegType& type,
                                    stack<LoopHeader*>* loops, LoopIndexedSet* loopSet) {
  const uint32_t tok = src->token;
  DecodeIndex d[2];
  ParseIndexedToken(src, d);
  HwLimits* hw = compiler->target;

  int32_t buffer = static_cast<int32_t>(ilfmt::RegNum(tok));
  uint32_t bufferType = ilfmt::RegType(tok);
  DecodeIndex* element = &d[0];
  if (ilfmt::HasSecondIndex(tok)) {
    element = &d[1];
    const uint32_t mode = RelMode(tok);
    if (mode == 2) {
      ExpandIndexedBufferBufferIndex(list, d[0]);
      buffer = static_cast<int32_t>(d[0].index);
      bufferType = kILTypeCFIndexBuffer;
    } else if (mode != 0) {
      // A buffer chosen through the address or loop register has no form.
      Fail(this, kResultUnsupportedOperand);
    }
  } else {
    if ((tok & kWidenBit) != 0) {
      if (ilfmt::HasMod(tok) || ILFormatDecode::SrcTokenLength(&src->token) < 2) {
        Fail(this, kResultUnsupportedOperand);
      }
      buffer = static_cast<int32_t>((tok & 0xFFFFu) | (((&src->token)[1] & 0xFFFFu) << 16));
    }
    if (bufferType == IL_REGTYPE_THIS) {
      buffer = hw->GetThisConstBuffId(compiler);
      // A target without a buffer for the object's data answers -1.
      if (buffer < 0) Fail(this, kResultUnsupportedOperand);
      bufferType = IL_REGTYPE_BUFF;
    }
    if (bufferType == IL_REGTYPE_BUFF) {
      if (IsMergedCompile(this)) {
        const auto stage = static_cast<IL_Shader_Type>((flags & kCfgMergedShaderFlags) != 0 ? 2 : 0);
        const int64_t shifted = int64_t{buffer} + hw->GetMergeShaderConstBufStart(this, stage);
        if (shifted < 0 || shifted > INT32_MAX) Fail(this, kResultUnsupportedOperand);
        buffer = static_cast<int32_t>(shifted);
      } else {
        HwLimits::RecordConstBuffer(buffer, compiler);
      }
    }
  }
  ExpandIndexedBufferElementIndex(list, *element, buffer, static_cast<ILRegType>(bufferType), number, type, loops,
                                  loopSet);
}

void CFG::ExpandIndexedBufferBufferIndex(DList* list, DecodeIndex& index) {
  const uint32_t* r = IndexOperand(this, index);
  const SwizzleOrMaskInfo swizzle = IndexSwizzle(this, r);
  VRegTable* table = vregTable;
  VRegInfo* reg = table->FindOrCreate(IRType(this, ilfmt::RegType(*r)), RegNumber(*r), 0);
  VRegInfo* address = table->FindOrCreate(OpTables::kRegAR, 0, 0);
  IRInst* p = MakeInstOp1(OpTables::IrProjection, address, SwizzleOrMaskInfo(kAllWritten), reg, swizzle, this);
  MarkIndexLoad(p);
  AppendTo(list, p);
  VRegInfo* cfIndex = table->FindOrCreate(OpTables::kRegCF_INDEX, 1, 0);
  AppendTo(list, MakeInstOp1(OpTables::IrSetCFIndex, cfIndex, SwizzleOrMaskInfo(kAllWritten), address, kIdentity, this));
}

void CFG::ExpandIndexedBufferElementIndex(DList* list, DecodeIndex& index, int buffer, ILRegType bufferType,
                                          int& number, ILRegType& type, stack<LoopHeader*>* loops,
                                          LoopIndexedSet* loopSet) {
  HwLimits* hw = compiler->target;
  VRegInfo* t = NewTemp(this);
  OpTables::Op op;
  OpTables::RegType bufferIR;
  if (bufferType == kILTypeCFIndexBuffer) {
    op = OpTables::IrCbLoad;
    bufferIR = OpTables::kRegCF_INDEX;
  } else {
    bufferIR = IRType(this, bufferType);
    if (bufferType == IL_REGTYPE_BUFF) {
      op = OpTables::IrCbLoad;
    } else if (bufferType == IL_REGTYPE_IMMED_CONST_BUFF) {
      op = OpTables::IrImmedConstLoad;
    } else {
      op = bufferIR == OpTables::kRegCF_INDEX || bufferType == IL_REGTYPE_THIS ? OpTables::IrCbLoad
                                                                                : OpTables::IrScratchLoad;
    }
  }

  IRInst* load = NewInst(this, op);
  // The index operand: the swizzle check below asks about it and copies it.
  int indexOperand = 2;
  const uint32_t mode = RelMode(*index.token);
  if (mode == 0) {
    // Bytes in the global file: four per element.
    const uint32_t e = bufferType == IL_REGTYPE_GLOBAL ? index.index * 4u : index.index;
    ReadNum(load, 1, buffer, bufferIR, kIdentity, compiler);
    ReadInt(load, this, 2, static_cast<int32_t>(e));
  } else if (mode == 2) {
    const uint32_t* r = IndexOperand(this, index);
    const SwizzleOrMaskInfo swizzle = IndexSwizzle(this, r);
    if (op == OpTables::IrImmedConstLoad) {
      SetMemorySwizzle(load, kIdentity);
      load->numInputs = 2;
      ReadNum(load, 2, -1, OpTables::kRegicb, kIdentity, compiler);
      indexOperand = 1;
    } else {
      ReadNum(load, 1, bufferIR == OpTables::kRegCF_INDEX ? 1 : buffer, bufferIR, kIdentity, compiler);
    }
    unsigned n = static_cast<unsigned>(RegNumber(*r));
    ILRegType indexType = static_cast<ILRegType>(ilfmt::RegType(*r));
    ExpandIndexing(bufferType, n, indexType, list, static_cast<int>(index.index), swizzle, compiler);
    ReadNum(load, indexOperand, static_cast<int32_t>(n), IRType(this, indexType), kIdentity, compiler);
    SwizzleOrMaskInfo identity = kIdentity;
    SetSrcModifiers(identity, reinterpret_cast<IL_Src*>(const_cast<uint32_t*>(r)), indexOperand, load);
  } else {
    // Indexed by the innermost loop's counter (mode 1; mode 3 has no form of
    // its own and takes the same road).
    LoopHeader* loop = InnermostLoop(loops);
    if (loop == nullptr || loopSet == nullptr) Fail(this, kResultInternal);
    ReadNum(load, 1, buffer, bufferIR, kIdentity, compiler);
    ReadReg(load, 2, loopSet, kIdentity);
    loop->usesLoopIndex = 1;
  }
  IRType(this, IL_REGTYPE_TEMP);
  WriteReg(load, t, SwizzleOrMaskInfo(kAllWritten));
  SetLoadBufferNumber(load, buffer);

  IRInst::Operand* q = load->GetOperand(indexOperand);
  SwizzleOrMaskInfo s = q->swizzle;
  if (!hw->IsLegalSwizzle(load, indexOperand, s, nullptr)) {
    VRegInfo* copy = NewTemp(this);
    IRInst* move = NewInst(this, OpTables::IrMovFloat);
    WriteReg(move, copy, SwizzleOrMaskInfo(kAllWritten));
    move->GetOperand(1)->Copy(q);
    AppendTo(list, move);
    q->flags &= ~(kOperandNegate | kOperandAbs);
    ReadReg(load, indexOperand, copy, kXXXX);
  }
  AppendTo(list, load);
  number = t->GetEffectiveName();
  type = IL_REGTYPE_TEMP;
}
