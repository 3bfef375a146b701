// Bodies of the operations SSA construction calls before their owners exist:
// each calls its entry of the pending table (ssa_pending.h).
#include "backend/opt/ssa/ssa_pending.h"

#include "backend/ir/cfg.h"
#include "backend/opt/ssa/current_value.h"

namespace {

constexpr SsaPendingPasses kDefaultPending = {
    nullptr,
    [](CFG*, CurrentValue*) {},
    [](CFG*, ExportGroup, Vector<ExportAndValues*>*) {},
    [](CFG*, ExportGroup, Vector<ExportAndValues*>*) {},
};

const SsaPendingPasses* pending = &kDefaultPending;

}  // namespace

const SsaPendingPasses& DefaultSsaPendingPasses() { return kDefaultPending; }

void SetSsaPendingPasses(const SsaPendingPasses* passes) { pending = passes != nullptr ? passes : &kDefaultPending; }

void CFG::BumpExportTable(CurrentValue* value) { pending->bumpExportTable(this, value); }
void CFG::ReslotOutputsForGroup(ExportGroup group, Vector<ExportAndValues*>* list) {
  pending->reslotOutputsForGroup(this, group, list);
}
void CFG::PackExportsAndStoreNewSemantics(ExportGroup group, Vector<ExportAndValues*>* list) {
  pending->packExportsAndStoreNewSemantics(this, group, list);
}
const SsaPendingPasses& ActiveSsaPendingPasses() { return *pending; }
