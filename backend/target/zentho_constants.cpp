// Constant registers of the Zentho target: the physical register of each
// constant (float constants from the stage's internal-constant window, named
// stream factors at fixed places, integer and boolean constants from the
// availability masks copied from the source record) and the answer to a
// request for an existing constant, which it never makes.
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_table.h"
#include "backend/target/konst_scan.h"
#include "backend/target/zentho.h"

namespace {

// Named values of this class are the frequency-divide factors of the vertex
// streams, four to a register from register 28 on.
constexpr uint32_t kStreamFactorClass = 20;
constexpr int kStreamFactorBase = 28;
// Float constants 0-2 hold the literals pinned before the IL is read.
constexpr int kPinnedKonsts = 3;

}  // namespace

IRInst* Zentho::GetConstant(CFG* cfg, NumberRep* values, SwizzleOrMaskInfo& swizzle) {
  if (swizzle.Value() == 0x04040404u) return nullptr;
  float wanted[4];
  for (int c = 0; c < 4; ++c) wanted[c] = values[c].f;
  VRegTable* table = cfg->vregTable;
  IRInst* d = table->FindMatchingDef(wanted, swizzle);
  return d != nullptr ? d : table->FindMatchingDefReswizzled(wanted, swizzle);
}

int Zentho::NextPhysKonstRegNum(OpTables::RegType type, unsigned kind, int proposed, bool mayFail,
                                named_value* named, Compiler* c) {
  const int shaderKind = c->currentCfg != nullptr ? c->currentCfg->shaderKind : -1;
  int result = -1;
  switch (type) {
    case OpTables::kRegK:
      if (kind == kKonstNamed && named != nullptr && named->Class() == kStreamFactorClass) {
        return named->Index() / 4 + kStreamFactorBase;
      }
      // Literal numbers are negative until they are given a register: only
      // the pinned registers are kept.
      if (proposed >= 0 && proposed < kPinnedKonsts) return proposed;
      if (shaderKind == 1 && konstCursor >= konstWindowLow) {
        result = konstCursor--;
      } else if (shaderKind == 0 && konstCursor <= konstWindowHigh) {
        result = konstCursor++;
      } else if (shaderKind != 0 && shaderKind != 1) {
        return proposed;
      }
      break;
    case OpTables::kRegKI:
    case OpTables::kRegKB: {
      if (shaderKind != 0 && shaderKind != 1) return proposed;
      const bool integer = type == OpTables::kRegKI;
      // The masks ReInit copied from the stage's source record: register
      // creation clears the registers the shader names itself, so a scan
      // never hands one of them out again.
      result = integer ? NextKonstFromMask(availIntConsts, intConstCursor, numIntConstRegs, shaderKind == 1,
                                           intScanStarted)
                       : NextKonstFromMask(availBoolConsts, boolConstCursor, numBoolConstRegs,
                                           shaderKind == 1, boolScanStarted);
      break;
    }
    default:
      return proposed;
  }
  if (result < 0 && !mayFail) {
    if (type == OpTables::kRegK) {
      c->NoteResultDetail("the literal constants of the stage need more than its %d literal registers",
                          static_cast<int>(konstWindowHigh - konstWindowLow + 1));
    } else {
      c->NoteResultDetail("the stage needs more than its %d %s constant registers",
                          static_cast<int>(type == OpTables::kRegKI ? numIntConstRegs : numBoolConstRegs),
                          type == OpTables::kRegKI ? "integer" : "boolean");
    }
    c->Error(kResultNoConstRegister);
  }
  return result;
}
