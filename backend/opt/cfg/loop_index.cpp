// Loop-index instantiation: the operands of one pass of an unrolled loop
// that are addressed relative to the loop index become the fixed registers
// or literals of that pass's index value.
#include <cstdint>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "il_opcodes.h"
#include "backend/opcodes/opcode_info.h"

namespace {

// Constant registers and inputs an index can name; the constant-register
// read of an index outside them falls back to register 0, an input or an
// output outside them cannot be expressed.
constexpr int64_t kIndexedRegisterLimit = 256;
// The IL register type whose IR type a vertex shader's loop-indexed inputs
// read.
constexpr uint32_t kILVertexInputType = 11;

bool LoopIndexed(const IRInst* x, int i) { return (x->GetIndexingMode(i) & 0xF) == 1; }

}  // namespace

void IRInst::InstantiateLoopIndex(int64_t index, CFG* cfg) {
  Compiler* c = cfg->compiler;
  const bool ssa = (cfg->flags & kCfgSsaForm) != 0;
  const bool useLists = (cfg->flags & kCfgUseLists) != 0;
  for (int k = 1; k <= numInputs; ++k) {
    if (!LoopIndexed(this, k)) continue;
    Operand* op = GetOperand(k);
    const int64_t value = static_cast<int64_t>(GetIndexingOffset(k)) + index;
    const uint32_t type = ssa && op->parm != nullptr ? op->parm->operands[0].regType : op->regType;
    if (type == OpTables::kRegLOOP || type == OpTables::kRegTRI) {
      if (value < INT32_MIN || value > INT32_MAX) c->FailWithoutRetry(kResultUnsupportedOperand);
      const int v = static_cast<int>(value);
      SetConstArg(cfg, k, v, v, v, v);
    } else if (type == OpTables::kRegCLI) {
      const int number = value >= 0 && value < kIndexedRegisterLimit ? static_cast<int>(value) : 0;
      SetArgAsConst(k, OpTables::kRegC, number);
      if (ssa && op->parm != nullptr) {
        // The constant's load must define every channel the read takes.
        IRInst* def = op->parm;
        SwizzleOrMaskInfo mask = def->operands[0].swizzle;
        for (int ch = 0; ch < 4; ++ch) {
          int s = op->swizzle[ch];
          if (s < 0 || s > 3 || mask[s] == 2 || mask[s] == 3) continue;
          mask.Set(s, 0);
        }
        def->operands[0].swizzle = mask;
      }
    } else if (type == OpTables::kRegVLI) {
      OpTables::RegType input;
      if (cfg->shaderKind == 1) {
        input = cfg->indexedOutputElementType != 0 ? static_cast<OpTables::RegType>(cfg->indexedOutputElementType)
                                                   : OpTables::kRegPIVO;
      } else if (cfg->shaderKind == 0) {
        input = cfg->IL2IR_RegType(static_cast<ILRegType>(kILVertexInputType));
      } else {
        continue;
      }
      if (value < 0 || value >= kIndexedRegisterLimit) c->FailWithoutRetry(kResultUnsupportedOperand);
      SetArgAsConst(k, input, static_cast<int>(value));
    }
  }
  if (numOutputs != 1 || !LoopIndexed(this, 0)) return;
  Operand& dst = operands[0];
  if (ssa) {
    dst.reg = nullptr;
    dst.regType = OpTables::kRegR;
    dst.regNum = static_cast<int32_t>(id);
  } else {
    const int64_t number = static_cast<int64_t>(destRelOffset) + index;
    if (number < 0 || number >= kIndexedRegisterLimit) c->FailWithoutRetry(kResultUnsupportedOperand);
    VRegInfo* r = cfg->vregTable->FindOrCreate(OpTables::kRegPIVO, static_cast<int>(number), 0);
    VRegInfo* s = r->GetReplacingTempIfNecessary(dst.swizzle, cfg);
    VRegInfo* d = s != nullptr ? s : r;
    if (d->IsAddrIndexedSet()) static_cast<AddrIndexedSet*>(d)->relAddrOffset = static_cast<int32_t>(destRelOffset);
    if (d->IsLoopIndexedSet()) static_cast<LoopIndexedSet*>(d)->relAddrOffset = static_cast<int32_t>(destRelOffset);
    SetOperandWithVReg(0, d);
  }
  (void)useLists;
  if ((flags & kInstRoot) != 0) {
    cfg->RemoveFromRootSet(this);
    flags &= ~kInstRoot;
  }
}
