// The export table and link table of targets with a linkage table: one record
// per kept export with the value number each channel writes, one link per
// written channel naming the declared output component and where its value
// ends up, and the re-slotting and packing that rewrite both. Records, links
// and lists live in the IR arena; the packing's working state in the scratch
// arena.
#pragma once

#include <cstdint>

#include "backend/ir/arena.h"
#include "backend/ir/arena_containers.h"
#include "backend/ir/reg_types.h"

class CFG;
class Compiler;
class IRInst;
class ValueData;

// The kind of output an export writes.
enum ExportGroup : int32_t {
  kExportGroupGeneric = 0,
  kExportGroupFlagged = 1,  // SLOT, IN, INTEX, PIVO
  kExportGroupColor = 2,    // INC0, INC1
  kExportGroupFog = 3,      // INFOG
};

ExportGroup GetExportGroup(OpTables::RegType type);
bool IsLinkTableExport(const IRInst* i);
bool IsColorExport(const IRInst* i);
bool IsFogExport(const IRInst* i);
// Types 23 and 24 count as generic here although their group is 1.
bool IsGenericExport(const IRInst* i);

struct ExportAndValues : ArenaPlaced {
  explicit ExportAndValues(IRInst* export_inst);
  // Channels written or forced take the result value numbers of data.
  void UpdateValuesAndInitUniqueCt(ValueData* data);
  // The first earlier channel holding the value of channel i; -1 none.
  int ValueIsRedundant(int i) const;
  // Channels claimed by packing or written (forced ones only when claimed).
  int NumSlotsTaken() const;
  // Neither claimed nor written.
  bool SlotIsAvailable(int c) const;

  IRInst* inst;
  int32_t values[4];
  int32_t uniqueCt;
  ExportGroup group;
  int32_t filled[4];
};

struct ExportValueLink : ArenaPlaced {
  int32_t valueNumber;
  int32_t usage;
  int32_t usageIndex;
  int32_t oldSlot;
  int32_t oldChannel;
  int32_t newSlot;
  int32_t newChannel;
  ExportGroup group;
};

// Strips from every record of list each written channel whose value e writes.
void RemoveMatchingExports(ExportAndValues* e, Vector<ExportAndValues*>* list);
// Every value a writes is written by b (a another export, not more unique
// channels); map receives the channel of b for each channel of a (-1 none).
bool ExportIsSubset(ExportAndValues* a, ExportAndValues* b, int* map);
// Links of e's group whose value e writes point at e's slot and (highest)
// channel.
void ChangeEntriesInLinkTable(ExportAndValues* e, Vector<ExportValueLink*>* links);
// Takes inst out of the root set (first equal entry) and clears its flag.
void LeaveRootSet(CFG* cfg, IRInst* inst);

// ---- re-slotting ----
inline constexpr int kMaxReslotSlots = 48;
int GetColorRSIndex(OpTables::RegType type, int index);
int CmpColorExports(void* a, void* b);
int CmpGenericExports(void* a, void* b);
void SortColorExports(Vector<ExportAndValues*>* list);
void SortGenericExports(Vector<ExportAndValues*>* list);
bool HasOglColor(Vector<ExportAndValues*>* list);
bool DetectInterpArray(CFG* cfg);
void UpdateOutputsInLinkTable(ExportGroup g, const int* slots, int first, int end, Vector<ExportValueLink*>* links);
// Each returns false and changes nothing when a slot it would read or assign
// lies outside the 48-entry slot map.
bool UpdateLinkTableWithExportGroup(ExportGroup g, Vector<ExportAndValues*>* list, int& nextSlot, CFG* cfg);
bool UpdateLinkTableWithExportGroupAndIndexArray(ExportGroup g, Vector<ExportAndValues*>* list, int& unused,
                                                 Compiler* compiler);
bool UpdateLinkTableWithOglColorExportGroup(Vector<ExportAndValues*>* list, int& nextSlot, CFG* cfg);

// ---- packing ----
inline constexpr int kMaxPackSlots = 12;
int CtOutputRegs(ExportGroup g, Vector<ExportValueLink*>* links, Compiler* compiler);
bool CanAlign(const IRInst* i);
