// Hand-built inputs for the linker's routines: symbol types, Symbols of the
// translator's kind (named, so they take part in type checks) and translated
// functions with their call sites. The builder owns everything it makes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/base_types.h"
#include "translator/il_linker.h"
#include "translator/kyv_function.h"
#include "translator/symbol.h"

namespace linkertest {

inline SymbolType Shape(uint32_t dimension, uint32_t precision = EbpHigh, uint32_t arraySize = 1) {
  SymbolType t;
  t.dimension = dimension;
  t.precision = static_cast<uint16_t>(precision);
  t.defaultPrecision = static_cast<uint16_t>(precision);
  t.arraySize = arraySize;
  t.isArray = arraySize != 1 ? 1 : 0;
  return t;
}

inline SymbolType Struct(uint32_t registers, uint32_t arraySize = 1) {
  SymbolType t = Shape(SD_STRUCT, EbpHigh, arraySize);
  t.basicType = EbtStruct;
  t.structRegisterCount = registers;
  return t;
}

class Builder {
 public:
  // A named symbol; an array when its type says so.
  Symbol* Sym(const std::string& name, const SymbolType& type, SymbolFreq freq = SF_UNIFORM, uint32_t id = kNoId) {
    owned.push_back(std::make_unique<Symbol>(type, freq, id, type.isArray != 0));
    Symbol* s = owned.back().get();
    s->SetName(name);
    return s;
  }
  Symbol* Varying(const std::string& name, uint32_t dimension, uint32_t precision = EbpHigh, bool flat = false,
                  uint32_t arraySize = 1) {
    Symbol* s = Sym(name, Shape(dimension, precision, arraySize), SF_VARYING);
    s->SetFlatFlag(flat ? 1 : 0);
    return s;
  }
  // A function with calls to the named callees, in order.
  KyvFunction* Function(const std::string& name, const std::vector<std::string>& callees = {}) {
    functions.push_back(std::make_unique<KyvFunction>());
    KyvFunction* f = functions.back().get();
    f->name = name;
    for (const std::string& c : callees) {
      KyvFunction::CallSite site;
      site.callee = c;
      f->callSites.push_back(site);
    }
    return f;
  }

  std::vector<std::unique_ptr<Symbol>> owned;
  std::vector<std::unique_ptr<KyvFunction>> functions;
};

// A map's entries are the linker's own copies; this frees them with the map.
struct OwnedMap {
  ~OwnedMap() { TKyvLinker::DestroySymbolMap(map); }
  SymbolMapByName map;
};
struct OwnedIdMap {
  ~OwnedIdMap() { TKyvLinker::DestroySymbolMap(map); }
  SymbolMapById map;
};

// A register token of the type and number, announcing a modifier token when
// asked.
inline uint32_t R(uint32_t type, uint32_t number, bool modifier = false) {
  return type << 16 | number | (modifier ? 1u << 23 : 0u);
}

inline std::string Info(TKyvLinker& linker) { return linker.getInfoSink().info.str(); }

}  // namespace linkertest
