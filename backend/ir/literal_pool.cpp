// The literal-constant pool: literal values live in the channels of shared
// literal registers (type K), each defined by one IrLoadConst in the entry
// block. A request for one to four values is answered by a literal holding
// them in any channels, else by free channels of the nearest literal with room,
// else by a new literal.
//
// Lookup is one probe of one hash: the hash of a set of values is the fold of
// their sum, which does not depend on their order, and every literal is filed
// under every non-empty subset of its first (filled) channels, so k requested
// values in any order find a literal that holds them in any k of its channels;
// the comparison recovers the channel order as the match swizzle.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"

namespace {

constexpr uint32_t kAnySwizzle = 0x04040404u;
// Bit 0x1 of the target's feature word: values may be packed into the free
// channels of an existing literal.
constexpr uint32_t kFeatureLiteralPacking = 0x1;

// The subsets a literal is filed under: the hash size k and the channels whose
// values go, in this order, into channels 0 .. k-1 while it is inserted. A
// literal of filled count n is filed under the rows from kFirstRow[n] to the
// last: all non-empty subsets of its first n channels.
struct FilingRow {
  int size;
  int channels[4];
};
constexpr FilingRow kFilingRows[15] = {
    {4, {0, 1, 2, 3}}, {3, {0, 1, 3}}, {3, {0, 2, 3}}, {3, {1, 2, 3}}, {2, {0, 3}},
    {2, {1, 3}},       {2, {2, 3}},    {1, {3}},       {3, {0, 1, 2}}, {2, {0, 2}},
    {2, {1, 2}},       {1, {2}},       {2, {0, 1}},    {1, {1}},       {1, {0}},
};
constexpr int kFirstRow[5] = {15, 14, 12, 8, 0};

SwizzleOrMaskInfo& MatchSwizzle(IRInst* literal) { return literal->operands[1].swizzle; }

int HashOfFirst(void* p, int k) {
  const IRInst* i = static_cast<const IRInst*>(p);
  uint32_t sum = 0;
  for (int c = 0; c < k; ++c) sum += GetKonst(i, c).value;
  return static_cast<int>(VRegTable::RightShiftKonst(sum));
}

// Room of a literal load: 3 for x, 2 for xy, 1 for xyz, 0 for any other set.
int Room(const IRInst* load) {
  switch (DefinedChannels(load)) {
    case 0x1: return 3;
    case 0x3: return 2;
    case 0x7: return 1;
    default: return 0;
  }
}

}  // namespace

// ------------------------------------------------------------ literal loads

bool IsLiteralLoad(const IRInst* inst) {
  return inst->opInfo->opKind == kOpKindLoadConst && inst->operands[0].regType != OpTables::kRegSMI;
}

int FilledCount(const IRInst* load) {
  switch (DefinedChannels(load)) {
    case 0x1: return 1;
    case 0x3: return 2;
    case 0x7: return 3;
    default: return 4;
  }
}

int LeadingDefinedRun(const IRInst* load) {
  uint32_t set = DefinedChannels(load);
  int k = 0;
  while (k < 4 && (set & (1u << k)) != 0) ++k;
  return k;
}

// ------------------------------------------------------------ hash and compare

unsigned VRegTable::RightShiftKonst(unsigned x) {
  if (x == 0) return 0;
  unsigned t = static_cast<unsigned>(__builtin_ctz(x));
  return (x >> t) ^ t;
}

int VRegTable::HashKonstant1(void* inst) { return HashOfFirst(inst, 1); }
int VRegTable::HashKonstant2(void* inst) { return HashOfFirst(inst, 2); }
int VRegTable::HashKonstant3(void* inst) { return HashOfFirst(inst, 3); }
int VRegTable::HashKonstant4(void* inst) { return HashOfFirst(inst, 4); }

int VRegTable::CompareKonstant(IRInst* stored, IRInst* probe, unsigned n) {
  if ((stored->flags & kInstAlive) == 0 || (probe->flags & kInstAlive) == 0) return -1;
  const bool storedLiteral = IsLiteralLoad(stored);
  const bool probeLiteral = IsLiteralLoad(probe);
  const uint32_t storedSet = DefinedChannels(stored);
  const uint32_t probeSet = DefinedChannels(probe);
  SwizzleOrMaskInfo result(kAnySwizzle);
  // Values compare as bit patterns: float and integer channels with equal bits
  // match, +0.0 and -0.0 do not.
  for (unsigned k = 0; k < n && k < 4; ++k) {
    const Konst p = GetKonst(probe, static_cast<int>(k));
    const bool probeDefined = probeLiteral && (probeSet & (1u << k)) != 0;
    int found = -1;
    for (int c = 0; c < 4 && found < 0; ++c) {
      const Konst s = GetKonst(stored, c);
      const bool storedDefined = storedLiteral && (storedSet & (1u << c)) != 0;
      if (p.kind == kKonstNamed) {
        if ((s.kind == kKonstNamed && s.value == p.value) || (probeDefined && storedDefined && s.value == p.value)) {
          found = c;
        }
      } else if (probeDefined && storedDefined && s.value == p.value) {
        found = c;
      }
    }
    if (found < 0) return -1;
    result.Set(static_cast<int>(k), found);
  }
  MatchSwizzle(stored) = result;
  return 0;
}

int VRegTable::CompareKonstant1(void* a, void* b) {
  return CompareKonstant(static_cast<IRInst*>(a), static_cast<IRInst*>(b), 1);
}
int VRegTable::CompareKonstant2(void* a, void* b) {
  return CompareKonstant(static_cast<IRInst*>(a), static_cast<IRInst*>(b), 2);
}
int VRegTable::CompareKonstant3(void* a, void* b) {
  return CompareKonstant(static_cast<IRInst*>(a), static_cast<IRInst*>(b), 3);
}
int VRegTable::CompareKonstant4(void* a, void* b) {
  return CompareKonstant(static_cast<IRInst*>(a), static_cast<IRInst*>(b), 4);
}

// ------------------------------------------------------------------ filing

void VRegTable::MultipleKonstInsert(int n, IRInst* literal) {
  if (n < 1 || n > 4) return;
  Konst saved[4];
  for (int c = 0; c < 4; ++c) saved[c] = GetKonst(literal, c);
  const uint32_t savedSet = IsLiteralLoad(literal) ? DefinedChannels(literal) : 0;
  // The table hashes the instruction itself, so the subset's values stand in
  // the first channels only while it is inserted.
  for (int row = kFirstRow[n]; row < 15; ++row) {
    const FilingRow& r = kFilingRows[row];
    for (int c = 0; c < 4; ++c) SetKonst(literal, c, c < r.size ? saved[r.channels[c]] : Konst{});
    SetDefinedChannels(literal, (1u << r.size) - 1);
    literals[r.size - 1]->Insert(literal);
  }
  for (int c = 0; c < 4; ++c) SetKonst(literal, c, saved[c]);
  SetDefinedChannels(literal, savedSet);
}

void VRegTable::RemoveConstant(IRInst* literal) {
  if (!IsLiteralLoad(literal)) return;
  int k = LeadingDefinedRun(literal);
  if (k != 0) literals[k - 1]->Remove(literal);
}

// ----------------------------------------------------------------- requests

bool VRegTable::FillProbe(int n, const Konst* values) {
  IRInst* p = probeConstant;
  uint32_t set = 0;
  bool named = false;
  for (int k = 0; k < n; ++k) {
    SetKonst(p, k, values[k]);
    if (values[k].kind == kKonstNamed) {
      named = true;
    } else {
      set |= 1u << k;
    }
  }
  SetDefinedChannels(p, set);
  return named;
}

void VRegTable::FillLiteral(IRInst* load, int n, const Konst* values) {
  uint32_t set = DefinedChannels(load);
  for (int k = 0; k < n; ++k) {
    SetKonst(load, k, values[k]);
    if (values[k].kind != kKonstNamed) set |= 1u << k;
  }
  SetDefinedChannels(load, set);
}

VRegInfo* VRegTable::FindOrCreateVReg(int n, SwizzleOrMaskInfo& swizzle, Konst a, Konst b, Konst c, Konst d) {
  if (n < 1 || n > 4) compiler->Error(kResultInternal);
  const Konst values[4] = {a, b, c, d};
  const bool named = FillProbe(n, values);
  IRInst* s = static_cast<IRInst*>(literals[n - 1]->Lookup(probeConstant));
  if (s == nullptr && !named && compiler->target != nullptr &&
      (compiler->target->featureBits & kFeatureLiteralPacking) != 0) {
    CFG* cfg = compiler->currentCfg;
    EntryBlock* entry = cfg != nullptr ? cfg->entryBlock : nullptr;
    if (entry != nullptr && entry->lastLoad != nullptr) {
      s = entry->lastLoad->FindLCWithRoom(n, probeConstant, this, compiler);
    }
  }
  if (s != nullptr) {
    // Filed again: channels added since the last filing become findable.
    MultipleKonstInsert(FilledCount(s), s);
    swizzle = MatchSwizzle(s);
    return s->operands[0].reg;
  }
  swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  VRegInfo* r = Create(OpTables::kRegK, NextKonstNum(), 0);
  if (r->defs == nullptr || r->defs->Count() == 0) compiler->Error(kResultInternal);
  IRInst* load = (*r->defs)[0];
  FillLiteral(load, n, values);
  MultipleKonstInsert(n, load);
  return r;
}

VRegInfo* VRegTable::FindOrCreateVReg(Konst a, SwizzleOrMaskInfo& swizzle) {
  return FindOrCreateVReg(1, swizzle, a, Konst{}, Konst{}, Konst{});
}
VRegInfo* VRegTable::FindOrCreateVReg(Konst a, Konst b, SwizzleOrMaskInfo& swizzle) {
  return FindOrCreateVReg(2, swizzle, a, b, Konst{}, Konst{});
}
VRegInfo* VRegTable::FindOrCreateVReg(Konst a, Konst b, Konst c, SwizzleOrMaskInfo& swizzle) {
  return FindOrCreateVReg(3, swizzle, a, b, c, Konst{});
}
VRegInfo* VRegTable::FindOrCreateVReg(Konst a, Konst b, Konst c, Konst d, SwizzleOrMaskInfo& swizzle) {
  return FindOrCreateVReg(4, swizzle, a, b, c, d);
}

IRInst* VRegTable::FindOrCreateInst(int n, SwizzleOrMaskInfo& swizzle, Konst a, Konst b, Konst c, Konst d) {
  if (n < 1 || n > 4) compiler->Error(kResultInternal);
  const Konst values[4] = {a, b, c, d};
  FillProbe(n, values);
  IRInst* s = static_cast<IRInst*>(literals[n - 1]->Lookup(probeConstant));
  if (s != nullptr) {
    swizzle = MatchSwizzle(s);
    // A channel the load does not write yet is switched on; the walk channels
    // then name the written ones.
    SwizzleOrMaskInfo& mask = s->operands[0].swizzle;
    bool switched = false;
    for (int k = 0; k < 4; ++k) {
      int ch = swizzle[k];
      if (ch < 0 || ch > 3 || mask[ch] != 1) continue;
      mask.Set(ch, 0);
      switched = true;
    }
    if (switched) {
      for (int ch = 0; ch < 4; ++ch) s->walkChannels.Set(ch, mask[ch] != 1 ? 1 : 0);
    }
    return s;
  }
  CFG* cfg = compiler->currentCfg;
  IRInst* load = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrLoadConst, compiler);
  load->operands[0].regType = OpTables::kRegK;
  if ((cfg->flags & kCfgPhysConstsAssigned) != 0) {
    load->operands[0].regNum =
        compiler->target->NextPhysKonstRegNum(OpTables::kRegK, a.kind, -1, false, nullptr, compiler);
  } else {
    load->operands[0].regNum = NextKonstNum();
  }
  FillLiteral(load, n, values);
  if (cfg->entryBlock == nullptr) compiler->Error(kResultInternal);
  cfg->entryBlock->InsertLoad(*load);
  MultipleKonstInsert(FilledCount(load), load);
  swizzle = MatchSwizzle(load);
  return load;
}

IRInst* VRegTable::FindOrCreateInst(Konst a, SwizzleOrMaskInfo& swizzle) {
  return FindOrCreateInst(1, swizzle, a, Konst{}, Konst{}, Konst{});
}
IRInst* VRegTable::FindOrCreateInst(Konst a, Konst b, SwizzleOrMaskInfo& swizzle) {
  return FindOrCreateInst(2, swizzle, a, b, Konst{}, Konst{});
}
IRInst* VRegTable::FindOrCreateInst(Konst a, Konst b, Konst c, SwizzleOrMaskInfo& swizzle) {
  return FindOrCreateInst(3, swizzle, a, b, c, Konst{});
}
IRInst* VRegTable::FindOrCreateInst(Konst a, Konst b, Konst c, Konst d, SwizzleOrMaskInfo& swizzle) {
  return FindOrCreateInst(4, swizzle, a, b, c, d);
}

// ------------------------------------------------------------------ packing

IRInst* IRInst::FindLCWithRoom(int n, IRInst* probe, VRegTable*, Compiler*) {
  IRInst* candidate = nullptr;
  for (DListLink* p = this; p != nullptr && p->prev != nullptr; p = p->prev) {
    IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
    if (i->opInfo->opKind == kOpKindEntry) return nullptr;
    if (IsLiteralLoad(i) && i->operands[0].regType == OpTables::kRegK && (i->flags & kInstAlive) != 0 &&
        Room(i) >= n) {
      candidate = i;
      break;
    }
  }
  if (candidate == nullptr) return nullptr;
  // Only the nearest literal with room is considered. Its defined set does not
  // show named values, so a named value may sit in a channel the packing would
  // write: a literal holding a named value anywhere, or one whose channels to
  // be written are not empty, is not packed.
  const int used = 4 - Room(candidate);
  for (int c = 0; c < 4; ++c) {
    Konst k = GetKonst(candidate, c);
    if (k.kind == kKonstNamed) return nullptr;
    if (c >= used && c < used + n && k.kind != kKonstNone) return nullptr;
  }
  SwizzleOrMaskInfo match(kAnySwizzle);
  uint32_t set = DefinedChannels(candidate);
  for (int k = 0; k < n; ++k) {
    SetKonst(candidate, used + k, GetKonst(probe, k));
    set |= 1u << (used + k);
    match.Set(k, used + k);
  }
  SetDefinedChannels(candidate, set);
  MatchSwizzle(candidate) = match;
  return candidate;
}
