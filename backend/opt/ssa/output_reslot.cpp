// Dense output slots for the exports of one group, carried into the link
// table so that every declared component keeps naming the slot that carries
// it. The slot map is a fixed table of 48 entries; a group whose slots would
// fall outside it is left as it is.
#include <initializer_list>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opt/exports/export_fields.h"
#include "backend/opt/ssa/export_table.h"

namespace {

constexpr uint32_t kTypeSLOT = 5;
constexpr uint32_t kTypeINC0 = 25;
constexpr uint32_t kTypeINC1 = 26;

// Returns a reference into the destination operand, so assigning to it renumbers the instruction.
int32_t& Slot(ExportAndValues* e) { return e->inst->operands[0].regNum; }

void Reslot(ExportAndValues* e, int slot) {
  e->inst->operands[0].regNum = slot;
  e->inst->operands[0].regType = kTypeSLOT;
}

// Takes 64 bits so that an index plus an offset can be tested before it is narrowed to int; a sum
// that wrapped could look like a valid slot.
bool InMap(int64_t s) { return s >= 0 && s < kMaxReslotSlots; }

bool IsFixedColour(const IRInst* i) {
  const uint32_t t = IoRegType(i);
  return (t == kTypeINC0 || t == kTypeINC1) && (IoIndex(i) == 0 || IoIndex(i) == 1);
}

int ColourKey(ExportAndValues* e) {
  return GetColorRSIndex(static_cast<OpTables::RegType>(IoRegType(e->inst)), IoIndex(e->inst));
}
int GenericKey(ExportAndValues* e) { return IoIndex(e->inst); }

// Shell sort over the gaps ..., 13, 4, 1 below the first term of 4, 13, 40,
// ... that is not below the length; an element moves down while the one a gap
// before it has a strictly greater key.
void ShellSort(Vector<ExportAndValues*>* list, int (*key)(ExportAndValues*)) {
  const int64_t n = list->Count();
  // For 20 elements h runs 4, 13, 40 and the gaps are 13, 4 and 1. Lists of up to four elements
  // use gap 1 alone, and for none or one the inner loop never starts. Equal keys may change their
  // order, because larger gaps move elements past others without comparing them.
  int64_t h = 4;
  while (h < n) h = 3 * h + 1;
  for (int64_t gap = h / 3; gap >= 1; gap /= 3) {
    for (int64_t i = gap; i < n; ++i) {
      ExportAndValues* v = (*list)[static_cast<size_t>(i)];
      int64_t j = i;
      while (j >= gap && key((*list)[static_cast<size_t>(j - gap)]) > key(v)) {
        (*list)[static_cast<size_t>(j)] = (*list)[static_cast<size_t>(j - gap)];
        j -= gap;
      }
      (*list)[static_cast<size_t>(j)] = v;
    }
  }
}

// Every link of g takes the first slot in [first, last] whose map entry holds
// its slot.
void RenumberLinks(CFG* cfg, ExportGroup g, const int* map, int first, int last) {
  if (cfg->linkTable == nullptr) return;
  // last is inclusive and the callee's end is not. For an empty group last is below first, so no
  // map entry is read.
  UpdateOutputsInLinkTable(g, map, first, last + 1, cfg->linkTable);
}

}  // namespace

// Interleaves the two colour types: INC0 and INC1 at index 0 give 0 and 1, at index 1 they give 2
// and 3. Anything else returns its index, so INC0 at index 5 gives 5.
int GetColorRSIndex(OpTables::RegType type, int index) {
  const uint32_t t = static_cast<uint32_t>(type);
  if (t == kTypeINC0 && index == 0) return 0;
  if (t == kTypeINC1 && index == 0) return 1;
  if (t == kTypeINC0 && index == 1) return 2;
  if (t == kTypeINC1 && index == 1) return 3;
  return index;
}

// Takes pointers to list entries, not the entries themselves. The result is 1 when a belongs after
// b and 0 otherwise, so smaller and equal keys are not told apart.
int CmpColorExports(void* a, void* b) {
  return ColourKey(*static_cast<ExportAndValues**>(a)) > ColourKey(*static_cast<ExportAndValues**>(b)) ? 1 : 0;
}
int CmpGenericExports(void* a, void* b) {
  return GenericKey(*static_cast<ExportAndValues**>(a)) > GenericKey(*static_cast<ExportAndValues**>(b)) ? 1 : 0;
}

void SortColorExports(Vector<ExportAndValues*>* list) { ShellSort(list, ColourKey); }
void SortGenericExports(Vector<ExportAndValues*>* list) { ShellSort(list, GenericKey); }

bool HasOglColor(Vector<ExportAndValues*>* list) {
  for (uint32_t k = 0; k < list->Count(); ++k) {
    IRInst* i = (*list)[k]->inst;
    const int index = IoIndex(i);
    // Index 2 or 3 counts for any register type, while index 1 counts only for the two colour
    // types.
    if (index == 2 || index == 3) return true;
    if ((IoRegType(i) == kTypeINC0 || IoRegType(i) == kTypeINC1) && index == 1) return true;
  }
  return false;
}

bool DetectInterpArray(CFG* cfg) {
  for (Vector<ExportAndValues*>* list : {cfg->genericExports, cfg->colorExports, cfg->fogExports}) {
    if (list == nullptr) continue;
    for (uint32_t k = 0; k < list->Count(); ++k) {
      IRInst* i = (*list)[k]->inst;
      const uint32_t t = i->operands[0].regType;
      // The register type is checked against the table size before it indexes vreg_props_table.
      if (i->numOutputs > 0 && t < static_cast<uint32_t>(OpTables::kNumRegTypes) && vreg_props_table[t].indexing != 0) {
        return true;
      }
    }
  }
  return false;
}

void UpdateOutputsInLinkTable(ExportGroup g, const int* slots, int first, int end, Vector<ExportValueLink*>* links) {
  for (uint32_t k = 0; k < links->Count(); ++k) {
    ExportValueLink* l = (*links)[k];
    if (l->group != g) continue;
    for (int i = first; i < end; ++i) {
      // slots is indexed by new slot and holds the old one. The break keeps a link from being
      // renumbered twice: with slots[0] = 1 and slots[1] = 0, a link at 1 moves to 0, and going on
      // would send it back to 1.
      if (slots[i] == l->newSlot) {
        l->newSlot = i;
        break;
      }
    }
  }
}

void CFG::ReslotOutputsForGroup(ExportGroup, Vector<ExportAndValues*>* list) {
  if (list == nullptr || list->Count() > static_cast<uint32_t>(kMaxReslotSlots)) return;
  for (uint32_t i = 0; i < list->Count(); ++i) {
    ExportAndValues* e = (*list)[i];
    // The position in the list becomes the slot, so exports at slots 3 and 5 end up at 0 and 1. An
    // export already in place leaves its links alone.
    if (Slot(e) == static_cast<int32_t>(i)) continue;
    Slot(e) = static_cast<int32_t>(i);
    if (linkTable == nullptr) continue;
    for (int c = 0; c < 4; ++c) {
      const int usage = e->inst->GetComponentUsage(c);
      const int usageIndex = e->inst->GetComponentUsageIndex(c);
      for (uint32_t k = 0; k < linkTable->Count(); ++k) {
        ExportValueLink* l = (*linkTable)[k];
        // Links are found by declared usage, usage index and channel instead of by slot, so slots
        // that overlap halfway through the renumbering cannot confuse the match. The first match
        // per channel is updated.
        if (l->usage != usage || l->usageIndex != usageIndex || l->newChannel != c) continue;
        l->newSlot = l->oldSlot = static_cast<int32_t>(i);
        break;
      }
    }
  }
}

// Packs the group from nextSlot on and advances it past the slots used; exports that shared an old
// slot share the new one. With nextSlot 2 and old slots 7, 9, 7 the new slots are 2, 3, 2 and
// nextSlot becomes 4. On false nothing has been changed.
bool UpdateLinkTableWithExportGroup(ExportGroup g, Vector<ExportAndValues*>* list, int& nextSlot, CFG* cfg) {
  int map[kMaxReslotSlots];
  for (int& m : map) m = -1;
  const int first = nextSlot;
  // The slots the group needs, counted before anything is written.
  {
    int next = first;
    for (uint32_t k = 0; k < list->Count(); ++k) {
      const int old = Slot((*list)[k]);
      bool seen = false;
      for (uint32_t j = 0; j < k && !seen; ++j) seen = Slot((*list)[j]) == old;
      if (!seen) ++next;
    }
    // Starting at 46 with three distinct slots would need slot 48, one past the map, so the group
    // is refused. first itself must lie in the map even when the list is empty.
    if (!InMap(first) || (next > first && !InMap(next - 1))) return false;
  }
  for (uint32_t k = 0; k < list->Count(); ++k) {
    ExportAndValues* e = (*list)[k];
    const int old = Slot(e);
    bool matched = false;
    for (int s = first; s < nextSlot; ++s) {
      if (map[s] != old) continue;
      Reslot(e, s);
      matched = true;
    }
    if (matched) continue;
    Reslot(e, nextSlot);
    map[nextSlot] = old;
    ++nextSlot;
  }
  RenumberLinks(cfg, g, map, first, nextSlot - 1);
  return true;
}

// Slots follow the declared index plus pixelInputOffset, so gaps between indices survive and
// indexed access still lands on the right slot. The slot counter is neither read nor advanced.
bool UpdateLinkTableWithExportGroupAndIndexArray(ExportGroup g, Vector<ExportAndValues*>* list, int&,
                                                 Compiler* compiler) {
  CFG* cfg = compiler->currentCfg;
  const int64_t base = cfg->pixelInputOffset;
  // All slots are tested before the first write, so a refusal leaves exports and links untouched.
  for (uint32_t k = 0; k < list->Count(); ++k) {
    if (!InMap(static_cast<int64_t>(IoIndex((*list)[k]->inst)) + base)) return false;
  }
  if (list->Count() == 0) return true;
  int map[kMaxReslotSlots];
  for (int& m : map) m = -1;
  int largest = -1;
  for (uint32_t k = 0; k < list->Count(); ++k) {
    ExportAndValues* e = (*list)[k];
    const int s = static_cast<int>(IoIndex(e->inst) + base);
    // The old slot has to be saved before Reslot overwrites it.
    map[s] = Slot(e);
    Reslot(e, s);
    if (s > largest) largest = s;
  }
  RenumberLinks(cfg, g, map, static_cast<int>(base), largest);
  return true;
}

namespace {

// The slot of a colour export behind base: the fixed-function colours in
// their order, other indices above 3 from the running counter next.
int64_t ColourSlot(IRInst* i, int64_t base, int64_t& next) {
  if (IsFixedColour(i)) return base + GetColorRSIndex(static_cast<OpTables::RegType>(IoRegType(i)), IoIndex(i));
  // Each such call uses up a slot, so the result depends on the order of calls. Both passes of the
  // caller must walk the list in the same order from the same start.
  if (IoIndex(i) > 3) return next++;
  return base + IoIndex(i);
}

}  // namespace

bool UpdateLinkTableWithOglColorExportGroup(Vector<ExportAndValues*>* list, int& nextSlot, CFG* cfg) {
  const int base = nextSlot;
  // The slot of every export, checked before anything is written.
  int64_t next = static_cast<int64_t>(base) + 4;
  // Slots base to base + 3 are reserved for the fixed colours whether they occur or not: base 44
  // fits, 45 does not.
  if (!InMap(base) || !InMap(next - 1)) return false;
  for (uint32_t k = 0; k < list->Count(); ++k) {
    if (!InMap(ColourSlot((*list)[k]->inst, base, next))) return false;
  }
  // Rewound so that the second pass gives each export the slot the first pass checked. With base
  // 8, INC1 at index 0 gets 9, an index of 5 gets 12, and nextSlot becomes 13.
  next = static_cast<int64_t>(base) + 4;
  int map[kMaxReslotSlots];
  for (int& m : map) m = -1;
  int largest = -1;
  for (uint32_t k = 0; k < list->Count(); ++k) {
    ExportAndValues* e = (*list)[k];
    const int s = static_cast<int>(ColourSlot(e->inst, base, next));
    map[s] = Slot(e);
    Reslot(e, s);
    if (s > largest) largest = s;
  }
  nextSlot = static_cast<int>(next);
  RenumberLinks(cfg, kExportGroupColor, map, base, largest);
  return true;
}
