// The Zentho target's rules for instructions (which may become exports, which
// inputs may be read from their definitions directly) and its per-shader
// reset.
#include <initializer_list>

#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/zentho.h"

namespace {

bool KindIn(uint32_t kind, std::initializer_list<uint32_t> kinds) {
  for (uint32_t k : kinds) {
    if (k == kind) return true;
  }
  return false;
}

// The destination of def lives in the general register file.
bool DefinesGpr(const IRInst* def) {
  // The range test comes first because the type indexes vreg_props_table; a type at or past
  // kNumRegTypes counts as not general.
  const uint32_t t = def->operands[0].regType;
  return t < static_cast<uint32_t>(OpTables::kNumRegTypes) && (vreg_props_table[t].flags & kRegPropGpr) != 0;
}

constexpr uint32_t kOpKindMemoryFirst = 39;
constexpr uint32_t kOpKindMemoryLast = 43;
constexpr uint32_t kDefFlagsNotForFog = kInstOutputSlot | kInstNoRegAlloc;

}  // namespace

bool Zentho::CanBecomeExport(IRInst* inst) {
  const uint32_t kind = inst->opInfo->opKind;
  // Kinds are refused by list, so a kind missing from it can become an export unless the opcode
  // test below refuses it.
  if (KindIn(kind, {20, 24, 31, 32, 33, 34, 36, 37, 38, 39, 41, 43, 45, 48, 49, 51, 53, 54, 25, 26})) {
    return false;
  }
  const uint32_t op = inst->opInfo->opcode;
  return op != OpTables::IrProjection && op != OpTables::IrLit;
}

bool Zentho::IsLegalInput(IRInst* inst, int i, IRInst* def, bool flagA, bool flagB, Compiler*) {
  const uint32_t kind = inst->opInfo->opKind;
  // This test has to stay ahead of the kind list below, which also holds 39, 41 and 43: for kind
  // 41, input 2 is accepted even with a null def, while input 1 needs a general-register def and
  // both flags clear.
  if (i == 2 && kind >= kOpKindMemoryFirst && kind <= kOpKindMemoryLast) return true;
  const uint32_t op = inst->opInfo->opcode;
  if (op == OpTables::IrPsColorFog || op == OpTables::IrPsColorFog2) {
    // The null test must come before the tests that read def.
    if (flagA || flagB || def == nullptr || def->numOutputs == 0 || !DefinesGpr(def)) return false;
    if ((def->flags & kDefFlagsNotForFog) != 0) return false;
    return def->opInfo->opKind != kOpKindUndefined;
  }
  if (KindIn(kind, {20, 36, 37, 38, 39, 41, 43, 48, 49, 51, 53, 54})) {
    if (flagA || flagB || def == nullptr) return false;
    return DefinesGpr(def);
  }
  return true;
}

void Zentho::ReInit(Compiler* c) {
  HwLimits::ReInit(c);
  for (SemanticDecl& d : inputDecls) d = SemanticDecl{};
  for (SemanticDecl& d : outputDecls) d = SemanticDecl{};
  numInputDecls = 0;
  numOutputDecls = 0;
  exportSlotCount = 0;
  for (int g = 0; g < kStreamGroups; ++g) {
    // ExpandDCLV takes a non-null entry as a factor constant already built for the group and
    // reuses its register and channels, so an entry left from the previous shader would end up in
    // the next one's code.
    streamDivideConsts[g] = nullptr;
    streamDivideChannels[g] = SwizzleOrMaskInfo();
  }
  stageExportCounts[0] = stageExportCounts[1] = 0;
  vsHasMiscExport = 0;
  vsHasEdgeFlag = 0;
  psParamGen = 0;
  psScreenXY = 0;
  psParamGenPos = 0;
  psFogExport = nullptr;
  intScanStarted = 0;
  boolScanStarted = 0;
}
