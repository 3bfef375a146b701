// The leaf records of a structure uniform: one record per scalar, vector,
// matrix or sampler member and per element of a member array, named by the
// member path and placed relative to the structure's first register. The IL
// linker later prefixes them with the uniform's name and register.
#include <string>

#include "translator/il_linker_records.h"
#include "translator/kyv_compiler.h"
#include "translator/type_mapping.h"

// Walks the members in order, recursing into nested structures, and appends to the caller's list
// without clearing it. Each member is placed at start plus what GetStructRegisterUsed gives for
// its index, while a separate running total yields the return value: the register after the last
// one counted. With a null list or null members, start comes back unchanged, so nothing is
// counted.
int TKyvCompiler::BuildUniformInfo(std::vector<ShUniformInfo>* records, TVector<TTypeLine>* members, int start) {
  if (records == nullptr || members == nullptr) return start;
  int64_t next = start;
  for (size_t i = 0; i < members->size(); ++i) {
    TType* m = (*members)[i].type;
    if (m == nullptr) continue;
    const int64_t reg = start + int64_t{GetStructRegisterUsed(members, i)};
    const std::string field = FieldNameOf(m);
    const SymbolType t = GetTypeFromTType(m);

    if (m->getStruct() != nullptr) {
      // The nested list is built once from register 0, so its offsets are relative and the same
      // list serves every element of an array of structures.
      std::vector<ShUniformInfo> nested;
      BuildUniformInfo(&nested, m->getStruct(), 0);
      const int64_t size = int64_t{t.arraySize} * t.PackedRegistersPerElement();
      if (!m->isArray()) {
        const std::string prefix = "." + field;
        buildStructUniforms(*records, prefix.c_str(), nested, static_cast<int>(next), static_cast<int>(reg),
                            static_cast<int>(reg), 0);
        next += size;
      } else {
        const int n = m->getArraySize();
        // Guards the division below; an array with no elements adds no records and no registers.
        if (n > 0) {
          // The size covers the whole array, so 12 registers over 3 elements puts them at reg, reg
          // + 4 and reg + 8.
          const int64_t element = size / n;
          for (int e = 0; e < n; ++e) {
            const std::string prefix = "." + field + "[" + std::to_string(e) + "]";
            const int at = static_cast<int>(reg + e * element);
            buildStructUniforms(*records, prefix.c_str(), nested, at, at, at, 0);
          }
          next += n * element;
        }
      }
      continue;
    }

    const int64_t n = t.arraySize;
    const int64_t c = t.RegistersPerElement();
    const uint32_t glType = GetARBTypeFromTType(m);
    auto record = [&](const std::string& name, int64_t at) {
      ShUniformInfo r;
      r.name = ShDuplicateText(name.c_str());
      r.type = glType;
      r.vsRegister = r.fsRegister = static_cast<int32_t>(at);
      r.precision = static_cast<uint32_t>(m->getDefPrecision());
      return r;
    };
    if (!m->isArray()) {
      ShUniformInfo r = record("." + field, reg);
      r.arraySize = static_cast<int32_t>(n);
      r.registerCount = static_cast<int32_t>(c * n);
      records->push_back(r);
    } else {
      const std::string base = "." + field;
      for (int64_t e = 0; e < n; ++e) {
        ShUniformInfo r = record(base + "[" + std::to_string(e) + "]", reg + e * c);
        r.isArray = 1;
        // Counts the elements from this one to the end: a three-element array gives 3, 2, 1, while
        // registerCount covers one element only.
        r.arraySize = static_cast<int32_t>(n - e);
        r.registerCount = static_cast<int32_t>(c);
        r.baseName = ShDuplicateText(base.c_str());
        records->push_back(r);
      }
    }
    next += c * n;
  }
  return static_cast<int>(next);
}
