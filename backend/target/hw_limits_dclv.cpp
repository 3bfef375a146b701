// The vertex-input declaration expanded into a plain load, an operation of the
// base target that no pass of the compile calls.
#include "backend/il/il_format.h"
#include "backend/il/il_operands.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/target/hw_limits.h"

// The first entry whose ilType matches wins. A null map and a type found in none of the
// kRegTypeMapPairs entries both give -1, which the caller has to test before it uses the result as
// a register type.
int MapRegType(const RegTypeMapEntry* map, uint32_t ilType) {
  if (map == nullptr) return -1;
  for (int i = 0; i < kRegTypeMapPairs; ++i) {
    if (map[i].ilType == static_cast<int32_t>(ilType)) return map[i].irType;
  }
  return -1;
}

void HwLimits::ExpandDCLV_ViaLoadV(CFG* cfg, int, IL_Dst* dst, SwizzleOrMaskInfo, Block* block, bool,
                                   IL_Src*) {
  int type = MapRegType(regTypeMap, ilfmt::RegType(dst->token));
  if (type < 0 || type >= OpTables::kNumRegTypes) compiler->Error(kResultUnsupportedOperand);
  // The cast keeps the low 16 bits as a signed number, so a field of 0xFFFF looks up register -1.
  int number = static_cast<int16_t>(ilfmt::RegNum(dst->token));
  VRegInfo* reg = cfg->vregTable->FindOrCreate(static_cast<OpTables::RegType>(type), number, 0);
  IRInst* load = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrLoad, compiler);
  IRInst::Operand& d = load->operands[0];
  d.reg = reg;
  d.regNum = reg->GetEffectiveName();
  d.regType = static_cast<uint32_t>(type);
  // Only a register marked as address-indexed or loop-indexed supplies a relative offset;
  // otherwise destRelOffset stays as the constructor left it.
  if (reg->IsAddrIndexedSet() || reg->IsLoopIndexedSet()) {
    load->destRelOffset = static_cast<uint32_t>(reg->GetRelAddrOffset());
  }
  cfg->BUAndDAppendValidate(load, block);
}
