#include "frontend/symbol_table.h"

#include <cstring>

#include "platform/pvx.h"

TSymbol::TSymbol(const TSymbol& source)
    : name(NewPoolTString(source.name != nullptr ? source.name->c_str() : "")),
      uniqueId(source.uniqueId),
      extensionMask(source.extensionMask) {}

TVariable::TVariable(const TVariable& source, TStructureMap& remap)
    : TSymbol(source), type(source.type, remap), namesType(source.namesType) {
  // Clones are made of the built-in level, whose constants are scalars: only the
  // first cell is kept.
  if (source.constValues != nullptr) {
    constValues = new constUnion[1];
    constValues[0] = source.constValues[0];
  }
}

TSymbol* TVariable::clone(TStructureMap& remap) { return new TVariable(*this, remap); }

void TVariable::dump(TInfoSink& infoSink) const {
  infoSink.debug.append(getName());
  infoSink.debug.append(": ");
  infoSink.debug.append(getQualifierString(type.getQualifier()));
  infoSink.debug.append(" ");
  infoSink.debug.append(getBasicString(type.getBasicType()));
  if (type.isArray()) infoSink.debug.append("[0]");
  infoSink.debug.append("\n");
}

TFunction::TFunction(const TString* n, const TType& retType, TOperator tOp)
    : TSymbol(n), returnType(retType), op(tOp) {
  if (n != nullptr) mangledName = *n;
  mangledName += '(';
}

TFunction::TFunction(const TFunction& source, TStructureMap& remap)
    : TSymbol(source),
      returnType(source.returnType, remap),
      mangledName(source.mangledName),
      op(source.op),
      defined(source.defined) {
  for (const TParameter& p : source.parameters) {
    TParameter copy;
    copy.name = p.name != nullptr ? NewPoolTString(p.name->c_str()) : nullptr;
    copy.type = new TType(*p.type, remap);
    parameters.push_back(copy);
  }
}

TFunction::~TFunction() {
  for (TParameter& p : parameters) delete p.type;
  parameters.clear();
}

TSymbol* TFunction::clone(TStructureMap& remap) { return new TFunction(*this, remap); }

void TFunction::addParameter(TParameter& p) {
  parameters.push_back(p);
  if (p.type->getMangledNameCache() == nullptr) {
    TString* code = NewPoolTString("");
    if (code != nullptr) {
      p.type->buildMangledName(*code);
      *code += ';';
      p.type->setMangledNameCache(code);
    }
  }
  if (p.type->getMangledNameCache() != nullptr) mangledName += *p.type->getMangledNameCache();
}

TString* TSymbolTable::sharedParameterCode(const TType& type) {
  // The code of a plain type follows from its basic type and sizes; structures
  // and arrays name more than that and keep codes of their own.
  const TBasicType basic = type.getBasicType();
  if (basic == EbtStruct || basic == EbtUniformBuffer || type.isArray()) return nullptr;
  const uint32_t matrix = type.isMatrix() ? 0x80u | (static_cast<uint32_t>(type.getColumnSize()) & 0x7fu) : 0u;
  const uint32_t key = static_cast<uint32_t>(basic) << 16 | (static_cast<uint32_t>(type.getNominalSize()) & 0xffu) << 8 | matrix;
  // Open addressing over a small fixed table; a full table shares no more.
  const uint32_t start = (key * 2654435761u) >> (32 - kParameterCodeBits);
  for (uint32_t probe = 0; probe < kParameterCodeSlots; ++probe) {
    ParameterCode& slot = parameterCodes[(start + probe) & (kParameterCodeSlots - 1)];
    if (slot.code != nullptr) {
      if (slot.key == key) return slot.code;
      continue;
    }
    TString* code = NewPoolTString("");
    if (code == nullptr) return nullptr;
    type.buildMangledName(*code);
    *code += ';';
    slot = {key, code};
    return code;
  }
  return nullptr;
}

TString* TSymbolTable::sharedParameterName(const char* name) {
  for (const ParameterName& known : parameterNames) {
    if (known.text == name) return known.name;
  }
  TString* kept = NewPoolTString(name);
  if (kept != nullptr) parameterNames.push_back({name, kept});
  return kept;
}

void TFunction::dump(TInfoSink& infoSink) const {
  infoSink.debug.append(getName());
  infoSink.debug.append(": ");
  infoSink.debug.append(getBasicString(returnType.getBasicType()));
  infoSink.debug.append(" ");
  infoSink.debug.append(mangledName);
  infoSink.debug.append("\n");
}

TSymbolTableLevel::~TSymbolTableLevel() {
  for (auto& entry : level) delete entry.second;
  level.clear();
}

bool TSymbolTableLevel::insert(TSymbol& symbol) {
  const TString& name = symbol.getMangledName();
  const uint32_t hash = hashName(name);
  if (shared != nullptr && shared->find(name, hash) != nullptr) return false;
  // The entry is built in the map's node: one copy of the name.
  const auto placed = level.emplace(name, &symbol);
  if (!placed.second) return false;
  indexEntry(&*placed.first, hash);
  return true;
}

void TSymbolTableLevel::indexEntry(const tLevel::value_type* entry, uint32_t hash) {
  // The map already holds the entry: grow once more than three quarters of
  // the slots would be in use (most levels are scopes of a few names).
  const size_t used = level.size();
  if (used * 4 > (static_cast<size_t>(indexMask) + 1) * 3 || indexMask == 0) {
    size_t slots = indexMask == 0 ? 4 : (static_cast<size_t>(indexMask) + 1) * 2;
    while (used * 4 > slots * 3) slots *= 2;
    if (slots > (size_t{1} << 31)) vx_pool_detail::PoolContainerOutOfMemory(SIZE_MAX);
    IndexSlot* grown = vornix_pool_allocator<IndexSlot>().allocate(slots);
    std::memset(static_cast<void*>(grown), 0, slots * sizeof(IndexSlot));
    const uint32_t mask = static_cast<uint32_t>(slots - 1);
    // The old slots are left to the pool, which drops them with the level.
    for (uint32_t i = 0; indexMask != 0 && i <= indexMask; ++i) {
      if (index[i].entry == nullptr) continue;
      uint32_t slot = SlotOf(index[i].hash, mask);
      while (grown[slot].entry != nullptr) slot = (slot + 1) & mask;
      grown[slot] = index[i];
    }
    index = grown;
    indexMask = mask;
  }
  uint32_t slot = SlotOf(hash, indexMask);
  while (index[slot].entry != nullptr) slot = (slot + 1) & indexMask;
  index[slot] = {entry, hash};
}

void TSymbolTableLevel::ownSharedEntries() {
  if (shared == nullptr) return;
  TStructureMap remap;
  const TSymbolTableLevel* functions = shared;
  // The shared entries are inserted as own ones, which looks past the shared
  // level no more.
  shared = nullptr;
  for (const auto& entry : functions->level) {
    if (entry.second == nullptr) continue;
    const auto placed = level.emplace(entry.first, entry.second->clone(remap));
    if (placed.second) indexEntry(&*placed.first, hashName(entry.first));
  }
}

void TSymbolTableLevel::relateToOperator(const char* name, TOperator op) {
  ownSharedEntries();
  const size_t length = os_strlen(name);
  for (auto& entry : level) {
    TSymbol* s = entry.second;
    if (s == nullptr || !s->isFunction()) continue;
    const TString& plain = s->getName();
    if (plain.size() == length && plain.compare(0, length, name, length) == 0)
      static_cast<TFunction*>(s)->relateToOperator(op);
  }
}

TSymbolTableLevel* TSymbolTableLevel::clone(TStructureMap& remap) const {
  TSymbolTableLevel* copy = new TSymbolTableLevel;
  for (const auto& entry : entries()) {
    if (entry.second != nullptr) copy->insert(*entry.second->clone(remap));
  }
  return copy;
}

void TSymbolTableLevel::dump(TInfoSink& infoSink) const {
  for (const auto& entry : entries()) {
    if (entry.second != nullptr) entry.second->dump(infoSink);
  }
}

TSymbol* TSymbolTable::find(const TString& name, bool* builtIn, bool* sameScope) {
  const int count = static_cast<int>(levels.size());
  const int innermost = count - 1;
  if (innermost < 0 || innermost > 256) return nullptr;
  const uint32_t hash = TSymbolTableLevel::hashName(name);
  for (int level = innermost; level >= 0; --level) {
    TSymbol* symbol = levels[level]->find(name, hash);
    if (symbol != nullptr) {
      if (builtIn != nullptr) *builtIn = level == 0;
      if (sameScope != nullptr) *sameScope = level == innermost;
      return symbol;
    }
  }
  TSymbol* symbol = nullptr;
  if (addBuiltin(name)) symbol = levels[0]->find(name);
  if (builtIn != nullptr) *builtIn = true;
  if (sameScope != nullptr) *sameScope = count == 1;
  return symbol;
}

bool TSymbolTable::insert(TSymbol& symbol) {
  if (levels.empty()) return false;
  symbol.setUniqueId(++uniqueId);
  return levels.back()->insert(symbol);
}

void TSymbolTable::copyTable(const TSymbolTable& source) {
  TStructureMap remap;
  uniqueId = source.uniqueId;
  for (const TSymbolTableLevel* level : source.levels) levels.push_back(level->clone(remap));
}

void TSymbolTable::dump(TInfoSink& infoSink) const {
  for (int level = static_cast<int>(levels.size()) - 1; level >= 0; --level) {
    char buf[32];
    os_snprintf(buf, sizeof buf, "LEVEL %d\n", level);
    infoSink.debug.append(buf);
    levels[level]->dump(infoSink);
  }
}
