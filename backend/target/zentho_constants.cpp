// The Zentho target's answer to a request for an existing constant: a constant
// the program defines that already holds the values, read in the wanted
// channels or re-pointed to the channels that hold them. It never makes one.
#include "backend/ir/cfg.h"
#include "backend/ir/vreg_table.h"
#include "backend/target/zentho.h"

IRInst* Zentho::GetConstant(CFG* cfg, NumberRep* values, SwizzleOrMaskInfo& swizzle) {
  if (swizzle.Value() == 0x04040404u) return nullptr;
  float wanted[4];
  for (int c = 0; c < 4; ++c) wanted[c] = values[c].f;
  VRegTable* table = cfg->vregTable;
  IRInst* d = table->FindMatchingDef(wanted, swizzle);
  return d != nullptr ? d : table->FindMatchingDefReswizzled(wanted, swizzle);
}
