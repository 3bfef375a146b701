// Pixel-shader inputs: the optional packing of interpolator loads whose
// written channels fit into one shared load, and the interpolator assignment
// that gives every input load its register and declares each interpolated
// component group to the target.
#include "backend/il/il2ir_table.h"
#include "backend/ir/arena_containers.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/use_links.h"
#include "backend/opt/exports/export_fields.h"
#include "backend/target/hw_limits.h"

// The register a colour input is declared at: the two colour kinds of each
// index interleave.
int AdjustUsageIndex(int usage, int index) {
  if (usage == 8) return 2 * index + 1;
  if (usage == 7) return 2 * index;
  return index;
}

namespace {

// Bits of the input-range flags that declare an index-addressed pixel-input
// range (set by the IL translation).
constexpr uint32_t kRangeIndexedPixelInputs = 0x10 | 0x20;
// The usage a usage without a table entry declares: "other".
constexpr uint32_t kOtherILUsage = 6;

int WrittenChannels(const IRInst* i) {
  int n = 0;
  for (int c = 0; c < 4; ++c) n += i->operands[0].swizzle[c] != 1;
  return n;
}

// (INC0, 0) 0, (INC1, 0) 1, (INC0, 1) 2, (INC1, 1) 3; otherwise the index.
int ColorOrderIndex(uint32_t type, int index) {
  if (type == OpTables::kRegINC0 && (index == 0 || index == 1)) return 2 * index;
  if (type == OpTables::kRegINC1 && (index == 0 || index == 1)) return 2 * index + 1;
  return index;
}

uint32_t ILUsageOf(int irUsage) {
  return irUsage >= 0 && irUsage < kIRImportUsages ? IR2IL_IMPORTUSAGE[irUsage] : kOtherILUsage;
}

struct Component {
  int usageIndex;
  int usage;
  int source;
};

// Shell sort by written channels, largest first; an element moves only past
// elements with strictly fewer written channels.
void SortByWrittenChannels(Vector<IRInst*>* v) {
  const uint32_t n = v->Count();
  uint32_t h = 4;
  while (h < n) h = 3 * h + 1;
  for (uint32_t g = h / 3; g >= 1; g /= 3) {
    for (uint32_t i = g; i < n; ++i) {
      IRInst* x = (*v)[i];
      uint32_t j = i;
      while (j >= g && WrittenChannels((*v)[j - g]) < WrittenChannels(x)) {
        (*v)[j] = (*v)[j - g];
        j -= g;
      }
      (*v)[j] = x;
    }
  }
}

// Member m becomes a move picking its channels out of the shared load, from
// component next on; it keeps its readers and its use count and goes to the
// end of the entry block.
void RebuildAsMove(CFG* cfg, IRInst* m, IRInst* shared, int& next) {
  Compiler* c = cfg->compiler;
  const SwizzleOrMaskInfo mask = m->operands[0].swizzle;
  const int64_t uses = m->useCount > cfg->useCountBase ? m->useCount : cfg->useCountBase;
  Vector<IRInst*>* readers = m->useList;
  for (int k = 1; k <= m->numInputs; ++k) UnlinkInput(m, k, c);
  m->RemoveFromBlock();
  ::new (static_cast<void*>(m)) IRInst(OpTables::IrMovFloat, c);
  m->useList = readers;
  m->useCount = uses;
  m->operands[0].swizzle = mask;
  m->operands[0].regType = OpTables::kRegR;
  m->operands[0].regNum = static_cast<int32_t>(m->id);
  SwizzleOrMaskInfo read(0x04040404u);
  for (int ch = 0; ch < 4; ++ch) {
    if (mask[ch] != 1) read.Set(ch, next++);
  }
  LinkInput(m, 1, shared, c);
  m->operands[1].swizzle = read;
  cfg->entryBlock->Append(*m);
}

}  // namespace

bool CFG::UsageIsRequired(ILImportUsage, int, int* out) {
  if (out != nullptr) *out = 0;
  return false;
}

void CFG::PackPixelShaderInputs() {
  Compiler* c = compiler;
  Block* entry = entryBlock;
  if (entry == nullptr) return;
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  Vector<IRInst*>* cands = Vector<IRInst*>::Create(scratch);
  const bool ranged = (rangeFlags & kRangeIndexedPixelInputs) != 0;
  for (DListLink* p = entry->entryInst->next; p != nullptr && p != entry->exitInst; p = p->next) {
    IRInst* i = AsIRInst(p);
    if (!IsLive(i) || i->opInfo->opKind != kOpKindInterpLoad) continue;
    const uint32_t t = IoRegType(i);
    if (t != OpTables::kRegPIVO && t != OpTables::kRegINTEX) continue;
    const int w = WrittenChannels(i);
    if (w < 1 || w > 3) continue;
    // With an index-addressed range declared, only inputs above its last and
    // below its first index may take part, which no declared range leaves.
    if (ranged && !(IoIndex(i) > indexedRange.last && IoIndex(i) < indexedRange.first)) continue;
    cands->Append(i);
  }
  SortByWrittenChannels(cands);

  const uint32_t n = cands->Count();
  Vector<int32_t>* merged = Vector<int32_t>::Create(scratch, n > 0 ? n : 1);
  for (uint32_t k = 0; k < n; ++k) (*merged)[k] = 0;
  Vector<IRInst*>* members = Vector<IRInst*>::Create(scratch, 4);
  for (uint32_t a = 0; a < n; ++a) {
    if ((*merged)[a] != 0) continue;
    IRInst* first = (*cands)[a];
    Component comps[4] = {};
    int count = 0;
    auto add = [&](IRInst* i) {
      for (int ch = 0; ch < 4; ++ch) {
        if (i->operands[0].swizzle[ch] == 1) continue;
        comps[count++] = {i->GetComponentUsageIndex(ch), i->GetComponentUsage(ch), i->operands[1].swizzle[ch]};
      }
    };
    add(first);
    while (members->Count() != 0) members->Remove(members->Count() - 1);
    members->Append(first);
    for (uint32_t b = a + 1; b < n && count < 4; ++b) {
      IRInst* other = (*cands)[b];
      if ((*merged)[b] != 0 || count + WrittenChannels(other) > 4) continue;
      if (IoRegType(other) != IoRegType(first) || InterpolationMode(other) != InterpolationMode(first)) continue;
      add(other);
      (*merged)[b] = 1;
      members->Append(other);
    }
    if (members->Count() < 2) continue;

    IRInst* shared = new (c->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrLoadInterp, c);
    shared->kindData[4] = IoRegType(first);
    SetIoIndex(shared, IoIndex(first));
    shared->operands[0].regNum = IoIndex(first);
    shared->operands[0].regType = IoRegType(first);
    SetInterpolationMode(shared, InterpolationMode(first));
    SwizzleOrMaskInfo mask = shared->operands[0].swizzle;
    SwizzleOrMaskInfo read = shared->operands[1].swizzle;
    for (int k = 0; k < count; ++k) {
      mask.Set(k, 0);
      read.Set(k, comps[k].source);
      shared->kindData[k] = (static_cast<uint32_t>(comps[k].usageIndex) & 0xFFFFu) |
                            (static_cast<uint32_t>(comps[k].usage) & 0xFFu) << 16 | 3u << 24;
    }
    shared->operands[0].swizzle = mask;
    shared->operands[1].swizzle = read;
    entry->InsertLoad(*shared);
    int next = 0;
    for (uint32_t k = 0; k < members->Count(); ++k) RebuildAsMove(this, (*members)[k], shared, next);
    shared->useCount = useCountBase + members->Count();
  }
  InternalVector::Release(members);
  InternalVector::Release(merged);
  InternalVector::Release(cands);
}

void HwLimits::AssignPixelShaderInterpolatorsHelper(CFG* cfg) {
  Compiler* c = cfg->compiler;
  Block* entry = cfg->entryBlock;
  if (entry == nullptr) return;
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  // The loads in block order, then fog, primitive and AP; a vector, so a
  // shader with more loads than registers ends at the register search. A
  // shader has one load of each of the last three kinds; a stream that reads
  // several registers of one kind gets a register for each of them too, in
  // block order (a load left without one would reach register allocation as
  // a value of no register group).
  Vector<IRInst*>* loads = Vector<IRInst*>::Create(scratch, 35);
  InternalVector* bary = InternalVector::Create(scratch);
  enum { kFog, kPrimitive, kAp, kLateKinds };
  Vector<IRInst*>* late[kLateKinds] = {};
  auto keepLate = [&](int kind, IRInst* i) {
    if (late[kind] == nullptr) late[kind] = Vector<IRInst*>::Create(scratch, 1);
    late[kind]->Append(i);
  };
  for (DListLink* p = entry->entryInst->next; p != nullptr && p != entry->exitInst; p = p->next) {
    IRInst* i = AsIRInst(p);
    if (!IsLive(i) || i->opInfo->opKind != kOpKindInterpLoad) continue;
    switch (IoRegType(i)) {
      case OpTables::kRegPRIMC:
      case OpTables::kRegPRIMT: keepLate(kPrimitive, i); break;
      case OpTables::kRegAP: keepLate(kAp, i); break;
      case OpTables::kRegINFOG: keepLate(kFog, i); break;
      case OpTables::kRegBARY_COORD: bary->Append(i); break;
      default: loads->Append(i); break;
    }
  }
  AssignBarycCoordPhysical(bary, c);
  for (Vector<IRInst*>* kind : late) {
    for (uint32_t k = 0; kind != nullptr && k < kind->Count(); ++k) loads->Append((*kind)[k]);
  }

  const int tempLimit = GetTempLimit(c);
  int start = 0;
  int param = 0;
  for (uint32_t k = 0; k < loads->Count(); ++k) {
    IRInst* l = (*loads)[k];
    const bool ps = l->IsLoadInterpPsInput(c);
    int r = -1;
    if (!InterpolationInPs() || !ps) {
      const bool assigned = (l->flags & kInstFinalRegister) != 0 && l->operands[0].regType == OpTables::kRegR;
      if (!assigned) {
        // The register sets may be smaller than the limit: a register beyond
        // them is never free.
        int64_t end = tempLimit;
        if (cfg->allocatablePhysicals == nullptr || cfg->availablePhysicals == nullptr) end = 0;
        if (end > 0 && static_cast<uint64_t>(end) > cfg->allocatablePhysicals->bitCount) {
          end = static_cast<int64_t>(cfg->allocatablePhysicals->bitCount);
        }
        if (end > 0 && static_cast<uint64_t>(end) > cfg->availablePhysicals->bitCount) {
          end = static_cast<int64_t>(cfg->availablePhysicals->bitCount);
        }
        for (int q = start; q < end; ++q) {
          if (cfg->IsRegisterAllocatable(q) && cfg->IsRegisterAvailable(q)) {
            r = q;
            break;
          }
        }
        if (r < 0) c->Error(kResultPreAssignedExhausted);
        start = r + 1;
        cfg->ReservePhysicalRegister(r);
        l->operands[0].regNum = r;
        l->operands[0].regType = OpTables::kRegR;
        l->flags |= kInstFinalRegister;
      } else {
        r = l->operands[0].regNum;
        if (r < 0) c->Error(kResultPreAssignedExhausted);
      }
      if (r >= tempLimit) c->Error(kResultPreAssignedExhausted);
    } else {
      if (GetEvalInstCount() < 1) {
        r = param++;
      } else {
        for (int ch = 0; ch < 4 && r < 0; ++ch) {
          if (l->GetComponentDefault(ch) != 0) r = l->GetComponentUsageIndex(ch);
        }
      }
      // No parameter (none of the channels declared) is as broken as one
      // beyond the limit.
      if (r < 0 || r >= GetPsParamLimit(c)) c->Error(kResultInternal);
      l->operands[0].regNum = r;
      l->operands[0].regType = OpTables::kRegLDS_PARAM;
    }
    if (r > cfg->highestPreassignedPixelInput) cfg->highestPreassignedPixelInput = r;
    cfg->preassignedPixelInputMask |= 1u << (r % 32);

    if (!ps) continue;
    if (IoRegType(l) == OpTables::kRegPIVO) SetIoIndex(l, r);
    if (IoRegType(l) == OpTables::kRegAP) continue;
    const uint32_t mode = InterpolationMode(l) & 0xFFu;
    const SwizzleOrMaskInfo mask = l->operands[0].swizzle;
    unsigned open = 0xF;
    for (int ch = 0; ch < 4; ++ch) {
      if ((open & (1u << ch)) == 0 || l->GetComponentDefault(ch) == 0 || mask[ch] == 1) continue;
      const int usage = l->GetComponentUsage(ch);
      const int usageIndex = l->GetComponentUsageIndex(ch);
      unsigned group = 1u << ch;
      for (int d = ch + 1; d < 4; ++d) {
        if ((open & (1u << d)) != 0 && l->GetComponentDefault(d) != 0 && mask[d] != 1 &&
            l->GetComponentUsage(d) == usage && l->GetComponentUsageIndex(d) == usageIndex) {
          group |= 1u << d;
        }
      }
      const int index = usage == 7 || usage == 8 ? ColorOrderIndex(IoRegType(l), IoIndex(l)) : usageIndex;
      // The tenth argument is the load's input index (for PIVO the register
      // just assigned); the target records it as the input's hardware register.
      SetInterpUsage(r, static_cast<int>(ILUsageOf(usage)), index, l->operands[1].swizzle, mode & 1u,
                     (mode >> 3) & 1u, (mode >> 2) & 1u, (mode >> 1) & 1u, group, IoIndex(l),
                     l->GetComponentDefaults(), cfg);
      open &= ~group;
    }
  }
  for (int k = kLateKinds; k-- > 0;) {
    if (late[k] != nullptr) InternalVector::Release(late[k]);
  }
  InternalVector::Release(bary);
  InternalVector::Release(loads);
}
