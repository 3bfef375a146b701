// Constant reports at assembly: a constant load into a driver-filled constant
// register (C, B, I, KI) tells the driver what to load there, through the
// internal-constant and DEF tables of the current stage record.
//
// A report that cannot be stored would leave the shader reading a register
// the driver never loads, so a full table the client supplied fails the
// attempt with code 10 (after the retry decision for that code); a table the
// client left out (null) is skipped.
#include "backend/target/constant_reports.h"

#include <cstring>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/machine_assembler.h"
#include "sc_interface.h"

namespace {

// Channel c is defined by an IrLoadConst.
bool Defines(const IRInst* inst, int c) {
  return inst->opInfo != nullptr && inst->opInfo->opcode == OpTables::IrLoadConst &&
         ((DefinedChannels(inst) >> c) & 1u) != 0;
}

// The entry for register r of a DEF table: the first in use with that
// register, else a new one. Null when the client supplied no table; a full
// table fails the attempt.
_SC_DEF_CONSTANT* DefEntry(_SC_DEF_CONSTANT* table, uint32_t capacity, uint32_t& count, uint32_t r,
                           Compiler* compiler) {
  if (table == nullptr) return nullptr;
  for (uint32_t k = 0; k < count && k < capacity; ++k) {
    if (table[k].reg == r) return &table[k];
  }
  if (count >= capacity) compiler->Error(kResultNoConstRegister);
  _SC_DEF_CONSTANT* e = &table[count++];
  std::memset(e, 0, sizeof *e);
  e->reg = r;
  return e;
}

// A new internal-constant entry; null without a table, a full table fails.
_SC_INTERNAL_CONSTANT* IntrlEntry(_SC_INTERNAL_CONSTANT* table, uint32_t capacity, uint32_t& count,
                                  Compiler* compiler) {
  if (table == nullptr) return nullptr;
  if (count >= capacity) compiler->Error(kResultNoConstRegister);
  _SC_INTERNAL_CONSTANT* e = &table[count++];
  std::memset(e, 0, sizeof *e);
  return e;
}

// A named integer goes through the compile request; its table is checked
// first so that a missing table stays skipped and a full one fails.
void ReportNamedInt(IRInst* inst, int c, _SC_HWSHADER* hw, Compiler* compiler) {
  if (hw->IntrlIConstants == nullptr) return;
  if (hw->numIntrlIConstants >= hw->maxIntrlIConstants ||
      compiler->handle->ExtNamedIntToDriver(inst, c, hw) == 0) {
    compiler->Error(kResultNoConstRegister);
  }
}

}  // namespace

void ReportConstantsToDriver(IRInst* inst, MachineAssembler* ma, Compiler* compiler) {
  _SC_HWSHADER* hw = compiler->GetHw();
  if (hw == nullptr) return;
  const uint32_t r = static_cast<uint32_t>(inst->operands[0].regNum);
  switch (inst->operands[0].regType) {
    case OpTables::kRegC:
      for (int c = 0; c < 4; ++c) {
        const Konst k = GetKonst(inst, c);
        if (k.kind == kKonstNamed) {
          _SC_INTERNAL_CONSTANT* e =
              IntrlEntry(hw->IntrlFConstants, hw->maxIntrlFConstants, hw->numIntrlFConstants, compiler);
          if (e == nullptr) continue;
          const named_value nv{k.value};
          e->reg = r;
          e->component = static_cast<uint32_t>(c);
          e->type = nv.Class();
          e->desc[1] = static_cast<uint32_t>(nv.Index());
        } else if (Defines(inst, c)) {
          const uint32_t v = ma->floatToHWFloat(k);
          _SC_DEF_CONSTANT* e =
              DefEntry(hw->DefFConstants, hw->maxDefFConstants, hw->numDefFConstants, r, compiler);
          if (e != nullptr) e->value[c] = v;
        }
      }
      break;
    case OpTables::kRegB:
      for (int c = 0; c < 4; ++c) {
        if (!Defines(inst, c)) continue;
        _SC_DEF_CONSTANT* e = DefEntry(hw->DefBConstants, hw->maxDefBConstants, hw->numDefBConstants, r, compiler);
        if (e != nullptr) e->value[c] = GetKonst(inst, c).value == 1 ? 1u : 0u;
      }
      break;
    case OpTables::kRegI:
      // Integer loop constants have three components: count, start, step.
      for (int c = 0; c < 3; ++c) {
        if (!Defines(inst, c)) continue;
        const Konst k = GetKonst(inst, c);
        if (k.kind == kKonstInt) {
          _SC_DEF_CONSTANT* e =
              DefEntry(hw->DefIConstants, hw->maxDefIConstants, hw->numDefIConstants, r, compiler);
          if (e != nullptr) e->value[c] = k.value;
        } else {
          ReportNamedInt(inst, c, hw, compiler);
        }
      }
      break;
    case OpTables::kRegKI:
      for (int c = 0; c < 4; ++c) {
        if (!Defines(inst, c)) continue;
        const Konst k = GetKonst(inst, c);
        if (k.kind == kKonstInt) {
          _SC_INTERNAL_CONSTANT* e =
              IntrlEntry(hw->IntrlIConstants, hw->maxIntrlIConstants, hw->numIntrlIConstants, compiler);
          if (e == nullptr) continue;
          e->reg = r;
          e->component = static_cast<uint32_t>(c);
          e->type = 0;  // integer literal
          e->value = k.value;
        } else {
          ReportNamedInt(inst, c, hw, compiler);
        }
      }
      break;
    default:
      break;
  }
}

_SC_INTERNAL_CONSTANT* AppendAbsConstant(Compiler* compiler) {
  _SC_HWSHADER* hw = compiler->GetHw();
  if (hw == nullptr) return nullptr;
  const bool pixel = compiler->currentCfg != nullptr && compiler->currentCfg->shaderKind == 1;
  uint32_t& count = pixel ? reinterpret_cast<_SC_ZENTHOPSHWSHADER*>(hw)->numAbsConstants
                          : reinterpret_cast<_SC_ZENTHOVSHWSHADER*>(hw)->numAbsConstants;
  _SC_INTERNAL_CONSTANT* table = pixel ? reinterpret_cast<_SC_ZENTHOPSHWSHADER*>(hw)->AbsConstants
                                       : reinterpret_cast<_SC_ZENTHOVSHWSHADER*>(hw)->AbsConstants;
  if (count >= SC_ABS_CONSTANTS) compiler->Error(kResultNoConstRegister);
  _SC_INTERNAL_CONSTANT* e = &table[count++];
  std::memset(e, 0, sizeof *e);
  return e;
}
