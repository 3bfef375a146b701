#include "translator/il_linker_symbols.h"

#include <algorithm>

#include "il_opcodes.h"
#include "translator/il_linker_records.h"

namespace {

// Appends every used element of the source that the target lacks, in the
// source's order.
void MergeUsedElements(Symbol* target, Symbol* source) {
  for (int e : source->GetArrayElementsUsed()) target->AddArrayElementUsed(e);
}

void ReportTypeConflict(const Symbol* s, TInfoSink& infoSink) {
  infoSink.info.append("Error: Symbol <");
  infoSink.info.append(s->GetName());
  infoSink.info.append("> is defined with at least two different types.\n");
}

// Folds s into the existing entry slot e: a larger array declaration (or a
// replacing one) takes the entry's place with the used elements of both.
void Fold(Symbol*& slot, Symbol* s, bool replace) {
  Symbol* e = slot;
  if (s->GetIsArray()) {
    if (replace) {
      Symbol* copy = new Symbol(s);
      MergeUsedElements(copy, e);
      slot = copy;
      delete e;
    } else {
      MergeUsedElements(e, s);
    }
  } else if (replace) {
    slot = new Symbol(s);
    delete e;
  }
}

// The member types of structures agree in every field that shapes them.
bool MembersAgree(const SymbolType& a, const SymbolType& b) {
  if (a.dimension != b.dimension || a.defaultPrecision != b.defaultPrecision || a.basicType != b.basicType ||
      a.arraySize != b.arraySize || a.isArray != b.isArray || a.structRegisterCount != b.structRegisterCount ||
      a.members != b.members) {
    return false;
  }
  if (a.memberTypes.size() != b.memberTypes.size()) return false;
  for (size_t j = 0; j < a.memberTypes.size(); ++j) {
    const SymbolType& x = a.memberTypes[j];
    const SymbolType& y = b.memberTypes[j];
    // The is-array byte is compared with the flat byte beside it.
    if (x.dimension != y.dimension || x.precision != y.precision || x.arraySize != y.arraySize ||
        x.isArray != y.isArray || x.flat != y.flat || x.structRegisterCount != y.structRegisterCount) {
      return false;
    }
  }
  return a.matrixLayout == b.matrixLayout && a.blockLayout == b.blockLayout;
}

}  // namespace

int checkTypes(SymbolType a, SymbolType b) {
  if (a.dimension != SD_STRUCT) {
    if (b.dimension != a.dimension) return kTypesDiffer;
    if (a.arraySize < b.arraySize) return kSecondLarger;
    return a.arraySize == b.arraySize ? kTypesEqual : kFirstLarger;
  }
  if (b.dimension != SD_STRUCT) return kTypesDiffer;
  if (a.memberTypes.empty()) return kTypesEqual;
  if (b.memberTypes.size() < a.memberTypes.size()) return kTypesDiffer;
  for (size_t i = 0; i < a.memberTypes.size(); ++i) {
    if (!MembersAgree(a.memberTypes[i], b.memberTypes[i])) return kTypesDiffer;
  }
  return kTypesEqual;
}

bool CheckTypeAddUnique(SymbolMapByName& map, const std::vector<Symbol*>& symbols, TInfoSink& infoSink) {
  for (Symbol* s : symbols) {
    if (s == nullptr) continue;
    auto found = map.find(s->GetName());
    if (found == map.end() || found->second == nullptr) {
      Symbol* copy = new Symbol(s);
      copy->SetUsedFlag(s->GetUsedFlag() ? 1 : 0);
      if (found == map.end()) {
        map.emplace(s->GetName(), copy);
      } else {
        found->second = copy;
      }
      continue;
    }
    Symbol* e = found->second;
    e->SetUsedFlag(1);
    bool replace = false;
    if (e->GetDerived() && s->GetDerived()) {
      const int match = checkTypes(e->GetType(), s->GetType());
      if (match == kTypesDiffer) {
        ReportTypeConflict(s, infoSink);
        return false;
      }
      replace = match == kSecondLarger;
    }
    Fold(found->second, s, replace);
  }
  return true;
}

bool CheckTypeAddUnique(SymbolMapById& map, const std::vector<Symbol*>& symbols, TInfoSink& infoSink) {
  for (Symbol* s : symbols) {
    if (s == nullptr) continue;
    const int32_t key = s->GetITempILID();
    auto found = map.find(key);
    if (found == map.end() || found->second == nullptr) {
      map[key] = new Symbol(s);
      continue;
    }
    // A later member of a structure held in the same indexable temporary.
    if (s->GetILID() != static_cast<uint32_t>(s->GetStructStartReg())) continue;
    Symbol* e = found->second;
    bool replace = false;
    if (e->GetDerived() && s->GetDerived() && e->GetName() == s->GetName()) {
      const int match = checkTypes(e->GetType(), s->GetType());
      if (match == kTypesDiffer) {
        ReportTypeConflict(s, infoSink);
        return false;
      }
      replace = match == kSecondLarger;
    }
    Fold(found->second, s, replace);
  }
  return true;
}

int32_t AssignILIds(SymbolMapByName& map, int32_t firstId) {
  // 64-bit and wrapped to 32 bits like the register numbers themselves, so
  // large declared sizes cannot overflow the count.
  uint64_t n = static_cast<uint32_t>(firstId);
  for (auto& [name, s] : map) {
    if (s == nullptr) continue;
    if (s->GetITempILID() == -1) s->SetILID(static_cast<uint32_t>(n));
    const uint64_t perElement = LayoutRegistersPerElement(s->GetType());
    uint64_t elements = s->GetType().arraySize;
    if (s->GetIsArray()) {
      // One element when none is recorded.
      const int highest = s->GetMaxArrayElementUsed();
      elements = highest < 0 ? 1 : static_cast<uint64_t>(highest) + 1;
    }
    n = (n + perElement * elements) & 0xFFFFFFFFu;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(n));
}

void AssignILIDsToITemps(SymbolMapById& itemps, SymbolMapByName& map) {
  for (auto& [key, s] : itemps) {
    if (s == nullptr) continue;
    const uint32_t regType = s->GetRegType();
    if (regType != IL_REGTYPE_INTERP && regType != IL_REGTYPE_HALF_INTERP) continue;
    auto found = map.find(s->GetName());
    if (found == map.end() || found->second == nullptr) continue;
    const Symbol* v = found->second;
    s->SetILID(v->GetILID());
    s->SetField(v->GetField());
    if (v->GetITempILID() != -1) {
      s->SetITempAssociation(s->GetITempILID(), v->GetILID(), v->GetILID(), v->GetITempSize());
    }
  }
}

void hvk_set::insert(const std::string& name) {
  // The binary-search position keeps the order without sorting again.
  auto at = std::lower_bound(names_.begin(), names_.end(), name);
  if (at == names_.end() || *at != name) names_.insert(at, name);
}
