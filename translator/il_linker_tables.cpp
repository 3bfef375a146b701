// The per-function register tables: for every provisional register number a
// function's code names, the final number the link gave it, read by the code
// patcher. Tables indexed by position rest on the translator numbering the
// symbols of one kind from 0 in list order, each taking its registers.
#include "il_opcodes.h"
#include "translator/il_linker.h"
#include "translator/kyv_function.h"
#include "translator/symbol.h"

namespace {

using NameMap = std::map<std::string, Symbol*>;

Symbol* Merged(NameMap& map, const Symbol* s) {
  auto it = map.find(s->GetName());
  return it != map.end() ? it->second : nullptr;
}

int32_t Id(const Symbol* merged, int64_t offset) {
  return merged != nullptr ? static_cast<int32_t>(int64_t{merged->GetILID()} + offset) : -1;
}

void generateTable(std::vector<int32_t>& ids, uint32_t reserve, const std::vector<Symbol*>& symbols, NameMap& map) {
  ids.reserve(reserve);
  for (const Symbol* s : symbols) {
    if (s == nullptr) continue;
    const Symbol* merged = Merged(map, s);
    for (uint32_t i = 0; i < s->GetRegisterUsed(); ++i) ids.push_back(Id(merged, i));
  }
}

void addStructToTable(std::vector<int32_t>& ids, std::vector<int32_t>& fields,
                      const std::vector<ShUniformInfo>& members, int64_t base) {
  for (const ShUniformInfo& m : members) {
    for (int32_t j = 0; j < m.registerCount; ++j) {
      ids.push_back(static_cast<int32_t>(base + m.vsRegister + j));
      fields.push_back(static_cast<int32_t>(m.vsComponent));
    }
  }
}

void generateUniformTable(std::vector<int32_t>& ids, std::vector<int32_t>& fields, uint32_t reserve,
                          const std::vector<Symbol*>& symbols, NameMap& map) {
  ids.reserve(reserve);
  fields.reserve(reserve);
  for (const Symbol* s : symbols) {
    if (s == nullptr) continue;
    const Symbol* merged = Merged(map, s);
    const SymbolType& type = s->GetType();
    if (type.dimension != SD_STRUCT && s->GetFreq() != SF_UNIFORM_BUFFER) {
      const int32_t field = merged != nullptr ? static_cast<int32_t>(merged->GetField()) : -1;
      for (uint32_t i = 0; i < s->GetRegisterUsed(); ++i) {
        ids.push_back(Id(merged, i));
        fields.push_back(field);
      }
    } else if (type.dimension != SD_STRUCT) {
      // One entry per block element and none in the field table: after a
      // block the two tables no longer run in step.
      const int64_t elements = s->GetIsArray() ? int64_t{type.arraySize} : 1;
      for (int64_t k = 0; k < elements; ++k) ids.push_back(Id(merged, k));
    } else {
      const std::vector<ShUniformInfo>* members = s->GetUniformInfo();
      if (members == nullptr) continue;
      const int64_t elements = s->GetIsArray() ? int64_t{type.arraySize} : 1;
      for (int64_t k = 0; k < elements; ++k) {
        if (merged == nullptr) {
          // Without a merged symbol every register reads as missing.
          for (const ShUniformInfo& m : *members) {
            for (int32_t j = 0; j < m.registerCount; ++j) {
              ids.push_back(-1);
              fields.push_back(-1);
            }
          }
          continue;
        }
        addStructToTable(ids, fields, *members, int64_t{merged->GetILID()} + k * type.structRegisterCount);
      }
    }
  }
}

}  // namespace

void KyvFunction::generateTables(NameMap& uniformMap, NameMap& varyingMap, NameMap& globalMap, NameMap& attributeMap,
                                 NameMap& samplerMap, NameMap& uniformBlockMap) {
  uniformIdTable.clear();
  uniformFieldTable.clear();
  varyingIdTable.clear();
  varyingFieldTable.clear();
  attributeIdTable.clear();
  samplerIdTable.clear();
  uniformBlockIdTable.clear();
  globalRegisterMap.clear();

  generateUniformTable(uniformIdTable, uniformFieldTable, uniformCount, uniforms, uniformMap);

  for (const Symbol* s : globals) {
    if (s == nullptr) continue;
    Symbol* merged = Merged(globalMap, s);
    if (merged == nullptr) continue;
    for (uint32_t i = 0; i < s->GetRegisterUsed(); ++i) {
      globalRegisterMap[static_cast<int>(int64_t{s->GetILID()} + i)] = merged;
    }
  }

  generateTable(attributeIdTable, attributeCount, attributes, attributeMap);
  generateTable(samplerIdTable, samplerCount, samplers, samplerMap);

  for (const Symbol* s : varyings) {
    if (s == nullptr || s->GetFreq() != SF_VARYING) continue;
    const Symbol* merged = Merged(varyingMap, s);
    const int64_t end = int64_t{s->GetILID()} + s->GetRegisterUsed();
    // Provisional varying numbers are small; one past the 16-bit register
    // field is never a register the code can name.
    if (s->GetILID() > 0xFFFFu || end > 0x10000) continue;
    if (static_cast<int64_t>(varyingIdTable.size()) < end) {
      varyingIdTable.resize(static_cast<size_t>(end), -1);
      varyingFieldTable.resize(static_cast<size_t>(end), -1);
    }
    int64_t base = -1;
    if (merged != nullptr) {
      base = s->GetITempILID() != -1 ? int64_t{merged->GetITempILID()} : int64_t{merged->GetILID()};
      if (base == int64_t{kNoId}) base = -1;
    }
    for (uint32_t j = 0; j < s->GetRegisterUsed(); ++j) {
      const size_t at = static_cast<size_t>(int64_t{s->GetILID()} + j);
      varyingIdTable[at] = base == -1 ? -1 : static_cast<int32_t>(base + j);
      varyingFieldTable[at] = base == -1 ? -1 : static_cast<int32_t>(merged->GetField());
    }
  }

  std::vector<int32_t> unusedFields;
  generateUniformTable(uniformBlockIdTable, unusedFields, uniformBlockCount, uniformBlocks, uniformBlockMap);
}
