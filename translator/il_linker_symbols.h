// The linker's symbol maps: the symbols every function of a stage uses,
// merged into one entry per name (or per indexable temporary), the type
// comparison shared with the matching of the two stages, the IL-id numbering
// and a sorted set of names.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frontend/info_sink.h"
#include "translator/symbol.h"

// Symbols by name (ascending byte order). The maps own their entries: copies
// made with Symbol(const Symbol*), freed by the linker's DestroySymbolMap.
using SymbolMapByName = std::map<std::string, Symbol*>;
// Symbols held in indexable temporaries, by the temporary's IL id.
using SymbolMapById = std::map<int32_t, Symbol*>;

// The outcome of comparing two types.
enum TypeMatch : int {
  kTypesDiffer = 0,
  kFirstLarger = 1,  // same shape, the first has the larger array size
  kTypesEqual = 2,
  kSecondLarger = 3,  // same shape, the second has the larger array size
};

int checkTypes(SymbolType first, SymbolType second);

// Merges one function's symbol list into a stage's map. A name declared with
// two incompatible types is reported and answers false; the map keeps what was
// merged before. A larger array declaration replaces a smaller one, and the
// used elements of both survive.
bool CheckTypeAddUnique(SymbolMapByName& map, const std::vector<Symbol*>& symbols, TInfoSink& infoSink);
bool CheckTypeAddUnique(SymbolMapById& map, const std::vector<Symbol*>& symbols, TInfoSink& infoSink);

// Numbers the entries in name order from the first id, each taking its
// registers; an entry held in an indexable temporary keeps its IL id but still
// takes its range. Answers the next free id.
int32_t AssignILIds(SymbolMapByName& map, int32_t firstId);

// Gives the indexable-temporary symbols that stand for varyings the numbers of
// their varyings.
void AssignILIDsToITemps(SymbolMapById& itemps, SymbolMapByName& map);

// Names kept sorted ascending and free of duplicates.
class hvk_set {
 public:
  void insert(const std::string& name);
  const std::vector<std::string>& names() const { return names_; }
  size_t size() const { return names_.size(); }

 private:
  std::vector<std::string> names_;
};
