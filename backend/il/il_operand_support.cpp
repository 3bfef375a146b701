// The helpers the operand translation's sources share.
#include "backend/il/il_operand_support.h"

#include "backend/ir/compiler_external.h"

namespace ilop {

IRInst::Operand* OperandOf(IRInst* inst, int i, Compiler* compiler) {
  IRInst::Operand* op = inst->GetOperand(i);
  // A negative index never creates an operand; the caller gets whatever GetOperand returned.
  if (op != nullptr || i < 0) return op;
  IRInst::Operand blank{};
  blank.regNum = -1;
  blank.regType = kNoRegType;
  blank.swizzle = kIdentity;
  inst->SetOperand(i, &blank, compiler);
  // Fetched again so that the caller edits the instruction's operand and not the local blank.
  return inst->GetOperand(i);
}

void ReadNum(IRInst* inst, int i, int32_t number, OpTables::RegType type, SwizzleOrMaskInfo swizzle,
             Compiler* compiler) {
  IRInst::Operand* op = OperandOf(inst, i, compiler);
  op->reg = nullptr;
  op->regNum = number;
  op->regType = static_cast<uint32_t>(type);
  op->swizzle = swizzle;
}

SwizzleOrMaskInfo ILWriteMask(const uint32_t* dst) {
  SwizzleOrMaskInfo m(kAllWritten);
  if (!ilfmt::HasMod(dst[0])) return m;
  // Write modes 1, 0, 0, 1 give the entries 0, 1, 1, 0.
  for (int c = 0; c < 4; ++c) m.Set(c, ilfmt::DstWriteMode(dst[1], static_cast<uint32_t>(c)) == 0 ? 1 : 0);
  return m;
}

void CheckIndexOperand(CFG* cfg, uint32_t indexToken, const char* detail) {
  if (ilfmt::RelMode(indexToken) != 0 || ilfmt::HasSecondIndex(indexToken) || ilfmt::HasImmediate(indexToken)) {
    if (detail != nullptr) Fail(cfg, kResultUnsupportedOperand, detail);
    Fail(cfg, kResultUnsupportedOperand);
  }
}

SwizzleOrMaskInfo IndexSwizzle(CFG* cfg, const uint32_t* indexOperand) {
  if (!ilfmt::HasMod(indexOperand[0])) return kXXXX;
  const uint32_t c = ilfmt::SrcSelect(indexOperand[1], 0);
  // Selects above 3 name no channel and would index past the four scalar swizzles.
  if (c > 3) Fail(cfg, kResultInternal);
  return ScalarSwizzle[c];
}

bool IsMergedCompile(CFG* cfg) {
  const CompilerExternal* h = cfg->compiler->handle;
  // Without a handle the answer is false; otherwise the two slots must hold different values.
  return h != nullptr && h->srcShaders[kSlotVertex] != h->srcShaders[kSlotGeometry];
}

VRegInfo* NextIndexSet(CFG* cfg) {
  VRegInfo* r = cfg->vregTable->FindOrCreate(OpTables::kRegTBI, NextSetNumber(cfg, kSetAddr), 0);
  // The set type is checked first because the static_cast below does not verify it.
  if (!r->IsAddrIndexedSet()) Fail(cfg, kResultInternal);
  static_cast<AddrIndexedSet*>(r)->relAddrOffset = 0;
  return r;
}

const uint32_t* IndexOperand(CFG* cfg, const DecodeIndex& d) {
  // The null tests precede the dereferences, both here and in CheckIndexOperand, which reads
  // *d.rel. That call then rejects an index operand that is itself relative, has a second index or
  // carries an immediate.
  if (d.token == nullptr || ilfmt::RelMode(*d.token) != 2 || d.rel == nullptr) Fail(cfg, kResultInternal);
  CheckIndexOperand(cfg, *d.rel);
  return d.rel;
}

}  // namespace ilop
