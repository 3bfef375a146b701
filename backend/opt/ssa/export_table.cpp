// Recording the exports that value numbering keeps, and the record-level
// questions packing asks of them.
#include "backend/opt/ssa/export_table.h"

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opt/exports/export_fields.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/opt/ssa/value_data.h"

namespace {

// Builds one record per link-table export, with a value number per channel, plus one link per
// unmasked channel. Other steps then compare records, strip duplicated channels and redirect
// links. A destination mask byte of 0 means written, 1 unwritten, anything else forced. Links and
// records meet only through group and value number.
constexpr uint32_t kTypeEP = 6;
constexpr uint32_t kTypeES = 7;
constexpr uint32_t kTypeINC0 = 25;
constexpr uint32_t kTypeINC1 = 26;
constexpr uint32_t kTypeINFOG = 27;

uint32_t OutType(const IRInst* i) { return IoRegType(i); }
int MaskByte(const IRInst* i, int c) { return i->operands[0].swizzle[c]; }

}  // namespace

ExportGroup GetExportGroup(OpTables::RegType type) {
  const uint32_t t = static_cast<uint32_t>(type);
  if (t == kTypeINFOG) return kExportGroupFog;
  if (t == kTypeINC0 || t == kTypeINC1) return kExportGroupColor;
  // The range test comes first so that a type beyond vreg_props_table never indexes it; such a
  // type ends up generic.
  if (t < static_cast<uint32_t>(OpTables::kNumRegTypes) && (vreg_props_table[t].flags & kRegPropGroup1) != 0) {
    return kExportGroupFlagged;
  }
  return kExportGroupGeneric;
}

bool IsLinkTableExport(const IRInst* i) {
  return IsExportKind(i) && OutType(i) != kTypeEP && OutType(i) != kTypeES;
}
bool IsColorExport(const IRInst* i) {
  return IsExportKind(i) && (OutType(i) == kTypeINC0 || OutType(i) == kTypeINC1);
}
bool IsFogExport(const IRInst* i) { return IsExportKind(i) && OutType(i) == kTypeINFOG; }
bool IsGenericExport(const IRInst* i) {
  if (!IsExportKind(i)) return false;
  const uint32_t t = OutType(i);
  return t < kTypeEP || (t > kTypeES && t < kTypeINC0) || t > kTypeINFOG;
}

ExportAndValues::ExportAndValues(IRInst* export_inst)
    : inst(export_inst),
      values{},
      uniqueCt(0),
      group(GetExportGroup(static_cast<OpTables::RegType>(IoRegType(export_inst)))),
      filled{} {}

void ExportAndValues::UpdateValuesAndInitUniqueCt(ValueData* data) {
  for (int c = 0; c < 4; ++c) {
    if (MaskByte(inst, c) == 1) continue;
    values[c] = data->result.vn[c];
    // Counts channels, not distinct values: 5, 5, 7 gives 3. It adds to the constructor's zero, so
    // a second call would count twice.
    ++uniqueCt;
  }
}

int ExportAndValues::ValueIsRedundant(int i) const {
  if (i < 1 || i > 3) return -1;
  for (int j = 0; j < i; ++j) {
    // Unwritten channels hold 0 and match each other: in {5, 0, 0, 5}, channel 2 yields 1 and
    // channel 3 yields 0.
    if (values[j] == values[i]) return j;
  }
  return -1;
}

int ExportAndValues::NumSlotsTaken() const {
  int n = 0;
  for (int c = 0; c < 4; ++c) n += filled[c] != 0 || MaskByte(inst, c) == 0;
  return n;
}

bool ExportAndValues::SlotIsAvailable(int c) const { return filled[c] == 0 && MaskByte(inst, c) == 1; }

void LeaveRootSet(CFG* cfg, IRInst* inst) { cfg->RemoveFromRootSet(inst); }

void CFG::BumpExportTable(CurrentValue* cv) {
  IRInst* e = cv->inst;
  if (!IsLinkTableExport(e)) return;
  // All four channels are unwritten, so the export gets neither record nor links.
  if (e->operands[0].swizzle.Value() == 0x01010101u) {
    LeaveRootSet(this, e);
    e->Kill(false, compiler);
    return;
  }
  Arena* ir = compiler->MakeAp(Compiler::kIRArena);
  ExportAndValues* rec = new (ir) ExportAndValues(e);
  if (IsGenericExport(e)) {
    genericExports->Append(rec);
  } else if (IsColorExport(e)) {
    colorExports->Append(rec);
  } else {
    fogExports->Append(rec);
  }
  if (compiler->OptFlagIsOn(9)) {
    // Must run before the record copies cv->result. Written channels take the number of source
    // operand 1, unwritten ones the previous number, and forced ones keep what result already
    // holds.
    for (int c = 0; c < 4; ++c) {
      const int m = MaskByte(e, c);
      if (m == 0) {
        cv->result.vn[c] = cv->KeyNumber(1, c);
      } else if (m == 1) {
        cv->result.vn[c] = cv->previous.vn[c];
      }
    }
    rec->UpdateValuesAndInitUniqueCt(cv);
  }
  const ExportGroup group = rec->group;
  for (int c = 0; c < 4; ++c) {
    if (MaskByte(e, c) == 1) continue;
    ExportValueLink* l = new (ir) ExportValueLink;
    l->valueNumber = cv->result.vn[c];
    l->usage = e->GetComponentUsage(c);
    l->usageIndex = e->GetComponentUsageIndex(c);
    // Old and new start equal; ChangeEntriesInLinkTable moves only the new pair, so the original
    // position stays known.
    l->oldSlot = l->newSlot = e->operands[0].regNum;
    l->oldChannel = l->newChannel = c;
    l->group = group;
    linkTable->Append(l);
  }
}

void RemoveMatchingExports(ExportAndValues* e, Vector<ExportAndValues*>* list) {
  for (int c = 0; c < 4; ++c) {
    if (MaskByte(e->inst, c) == 1) continue;
    for (uint32_t k = 0; k < list->Count(); ++k) {
      ExportAndValues* o = (*list)[k];
      for (int d = 0; d < 4; ++d) {
        if (MaskByte(o->inst, d) == 1 || o->values[d] != e->values[c]) continue;
        // Value, count and mask change together so the channel reads as unwritten everywhere. If e
        // writes 5 and 7, {7, 9, 5, 0} becomes {0, 9, 0, 0} and a count of 3 drops to 1.
        o->values[d] = 0;
        --o->uniqueCt;
        o->inst->operands[0].swizzle.Set(d, 1);
      }
    }
  }
}

bool ExportIsSubset(ExportAndValues* a, ExportAndValues* b, int* map) {
  if (a->inst == b->inst || a->uniqueCt > b->uniqueCt) return false;
  for (int c = 0; c < 4; ++c) {
    if (a->values[c] == 0) {
      map[c] = -1;
      continue;
    }
    int found = -1;
    for (int j = 0; j < 4 && found < 0; ++j) {
      // The lowest match wins: a {7, 0, 5, 0} against b {5, 7, 9, 0} maps to {1, -1, 0, -1}. When
      // the result is false, map may be partly filled.
      if (b->values[j] == a->values[c]) found = j;
    }
    if (found < 0) return false;
    map[c] = found;
  }
  return true;
}

void ChangeEntriesInLinkTable(ExportAndValues* e, Vector<ExportValueLink*>* links) {
  for (uint32_t k = 0; k < links->Count(); ++k) {
    ExportValueLink* l = (*links)[k];
    if (l->group != e->group) continue;
    for (int c = 0; c < 4; ++c) {
      if (l->valueNumber != e->values[c]) continue;
      // The loop goes on after a match: with values {5, 7, 5, 0}, a link for 5 ends at channel 2.
      l->newSlot = e->inst->operands[0].regNum;
      l->newChannel = c;
    }
  }
}
