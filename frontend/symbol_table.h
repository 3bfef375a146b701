// Symbols (variables and functions) and the scoped symbol table: level 0 holds
// the built-ins, level 1 the shader's globals, every further level one nested
// scope. Functions are entered under their mangled name, variables under their
// plain name.
#pragma once

#include <cstdint>

#include "frontend/const_union.h"
#include "frontend/info_sink.h"
#include "frontend/operator.h"
#include "frontend/pool_alloc.h"
#include "frontend/types.h"

// Built-in function precision settings of the compile options (defined with the
// compiler options); the lazy built-in library reads them through the table.
struct ShBuiltinFunctionPrecision;

class TSymbol {
 public:
  VX_POOL_NEW_DELETE

  explicit TSymbol(const TString* n) : name(n) {}
  virtual ~TSymbol() {}

  virtual const TString& getMangledName() const { return *name; }
  virtual bool isFunction() const { return false; }
  virtual bool isVariable() const { return false; }
  virtual TSymbol* clone(TStructureMap& remap) = 0;
  virtual void dump(TInfoSink& infoSink) const = 0;

  const TString& getName() const { return *name; }
  const TString* getNamePointer() const { return name; }
  int getUniqueId() const { return uniqueId; }
  void setUniqueId(int id) { uniqueId = id; }
  uint32_t getExtensionMask() const { return extensionMask; }
  void setExtensionMask(uint32_t m) { extensionMask = m; }

 protected:
  // Copy for cloning: a new pool string with the same name, the same id and the
  // same extension mask (a clone needs the same extensions as its source).
  TSymbol(const TSymbol& source);

 private:
  const TString* name;
  int uniqueId = 0;
  uint32_t extensionMask = 0;
};

class TVariable : public TSymbol {
 public:
  TVariable(const TString* n, const TType& t, bool userType = false)
      : TSymbol(n), type(t), namesType(userType ? 1 : 0) {}
  TVariable(const TVariable& source, TStructureMap& remap);
  ~TVariable() override {}

  bool isVariable() const override { return true; }
  TSymbol* clone(TStructureMap& remap) override;
  void dump(TInfoSink& infoSink) const override;

  TType& getType() { return type; }
  const TType& getType() const { return type; }
  bool isUserType() const { return namesType != 0; }
  void setUserType(bool b) { namesType = b ? 1 : 0; }
  constUnion* getConstPointer() const { return constValues; }
  void setConstPointer(constUnion* v) { constValues = v; }
  TType* getArrayUses() const { return arrayUses; }
  void setArrayUses(TType* t) { arrayUses = t; }

 private:
  TType type;
  uint8_t namesType;
  constUnion* constValues = nullptr;
  TType* arrayUses = nullptr;
};

struct TParameter {
  TString* name;
  TType* type;
};

class TFunction : public TSymbol {
 public:
  // Mangled name: the name followed by "(".
  TFunction(const TString* n, const TType& retType, TOperator tOp = EOpNull);
  TFunction(const TFunction& source, TStructureMap& remap);
  ~TFunction() override;

  const TString& getMangledName() const override { return mangledName; }
  bool isFunction() const override { return true; }
  TSymbol* clone(TStructureMap& remap) override;
  void dump(TInfoSink& infoSink) const override;

  // Appends the parameter and its type code followed by ";" to the mangled name.
  void addParameter(TParameter& p);
  // Room for n parameters, for a declaration that knows how many it adds.
  void reserveParameters(int n) { parameters.reserve(static_cast<size_t>(n)); }

  const TType& getReturnType() const { return returnType; }
  TType& getReturnType() { return returnType; }
  void relateToOperator(TOperator o) { op = o; }
  TOperator getBuiltInOp() const { return op; }
  void setDefined() { defined = 1; }
  bool isDefined() const { return defined != 0; }
  int getParamCount() const { return static_cast<int>(parameters.size()); }
  const TParameter& getParam(int i) const { return parameters[i]; }
  TParameter& getParam(int i) { return parameters[i]; }

 private:
  TVector<TParameter> parameters;
  TType returnType;
  TString mangledName;
  TOperator op;
  uint8_t defined = 0;
};

// The entries of a level in name order: its own, merged with those of the
// shared built-in functions it refers to (the two never hold the same name).
class TLevelEntries {
 public:
  using tLevel = TMap<TString, TSymbol*>;

  class iterator {
   public:
    iterator(tLevel::const_iterator o, tLevel::const_iterator oEnd, tLevel::const_iterator s,
             tLevel::const_iterator sEnd)
        : own(o), ownEnd(oEnd), shared(s), sharedEnd(sEnd) {}
    const tLevel::value_type& operator*() const { return fromShared() ? *shared : *own; }
    const tLevel::value_type* operator->() const { return &**this; }
    iterator& operator++() {
      if (fromShared()) {
        ++shared;
      } else {
        ++own;
      }
      return *this;
    }
    bool operator==(const iterator& o) const { return own == o.own && shared == o.shared; }
    bool operator!=(const iterator& o) const { return !(*this == o); }

   private:
    bool fromShared() const { return own == ownEnd || (shared != sharedEnd && shared->first < own->first); }
    tLevel::const_iterator own, ownEnd, shared, sharedEnd;
  };

  TLevelEntries(const tLevel& o, const tLevel* s) : own(o), shared(s) {}
  iterator begin() const {
    return shared != nullptr ? iterator(own.begin(), own.end(), shared->begin(), shared->end())
                             : iterator(own.begin(), own.end(), own.end(), own.end());
  }
  iterator end() const {
    return shared != nullptr ? iterator(own.end(), own.end(), shared->end(), shared->end())
                             : iterator(own.end(), own.end(), own.end(), own.end());
  }
  size_t size() const { return own.size() + (shared != nullptr ? shared->size() : 0); }
  bool empty() const { return size() == 0; }
  size_t count(const TString& name) const {
    return own.count(name) + (shared != nullptr ? shared->count(name) : 0);
  }

 private:
  const tLevel& own;
  const tLevel* shared;
};

class TSymbolTableLevel {
 public:
  VX_POOL_NEW_DELETE
  using tLevel = TMap<TString, TSymbol*>;

  TSymbolTableLevel() {}
  // Runs each own symbol's deleting destructor, then drops the map.
  ~TSymbolTableLevel();
  // The index points into this level's own map.
  TSymbolTableLevel(const TSymbolTableLevel&) = delete;
  TSymbolTableLevel& operator=(const TSymbolTableLevel&) = delete;

  // The hash a level's index files a name under (also for the table's
  // lookups, which hash a name once for all levels).
  static uint32_t hashName(const char* text, size_t length) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; ++i) h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
    return h;
  }
  static uint32_t hashName(const TString& name) { return hashName(name.data(), name.size()); }

  // False when the name is present; the existing symbol stays.
  bool insert(TSymbol& symbol);
  TSymbol* find(const TString& name) const { return find(name, hashName(name)); }
  // As find, with hash the name's hashName.
  TSymbol* find(const TString& name, uint32_t hash) const {
    if (const tLevel::value_type* entry = findOwn(name, hash)) return entry->second;
    return shared != nullptr ? shared->find(name, hash) : nullptr;
  }
  void relateToOperator(const char* name, TOperator op);
  TSymbolTableLevel* clone(TStructureMap& remap) const;
  void dump(TInfoSink& infoSink) const;

  TLevelEntries entries() const { return TLevelEntries(level, shared != nullptr ? &shared->level : nullptr); }

  // Built-in functions kept across compiles, looked up as if they were entries
  // of this level (an empty level only; their names never enter it). They are
  // never changed through this level: whatever would change one first makes
  // the level a copy of its own.
  void shareEntries(const TSymbolTableLevel* functions) {
    if (level.empty() && functions != nullptr && functions->shared == nullptr) shared = functions;
  }
  bool sharesEntries() const { return shared != nullptr; }

 private:
  // Replaces the shared entries by clones of them in this level.
  void ownSharedEntries();

  // The own entry of the name, or null. The index is an open-addressing
  // table beside the map with one slot per own entry (linear probing; a free
  // slot always remains): the map keeps the
  // name order that dumps, clones and entries() walk, the index answers
  // lookups without comparing names along a tree path.
  const tLevel::value_type* findOwn(const TString& name, uint32_t hash) const {
    if (indexMask == 0) return nullptr;
    for (uint32_t slot = SlotOf(hash, indexMask);; slot = (slot + 1) & indexMask) {
      const IndexSlot& s = index[slot];
      if (s.entry == nullptr) return nullptr;
      if (s.hash == hash && s.entry->first == name) return s.entry;
    }
  }
  // Files a new own entry (its name not yet in the index).
  void indexEntry(const tLevel::value_type* entry, uint32_t hash);
  // The hash's first slot: its product with a 64-bit odd constant, high word
  // first, so that every bit of the name reaches the slots of small tables.
  static uint32_t SlotOf(uint32_t hash, uint32_t mask) {
    return static_cast<uint32_t>((static_cast<uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  }

  struct IndexSlot {
    const tLevel::value_type* entry;  // null: a free slot
    uint32_t hash;
  };

  tLevel level;
  const TSymbolTableLevel* shared = nullptr;
  // Slots of the index (a power of two, at most three quarters used), on the
  // pool like the map; no index until the first own entry.
  IndexSlot* index = nullptr;
  uint32_t indexMask = 0;
};

class TSymbolTable {
 public:
  VX_POOL_NEW_DELETE

  TSymbolTable() {}

  // The symbol or null: innermost level first; a complete miss asks the lazy
  // built-in library once.
  TSymbol* find(const TString& name, bool* builtIn = nullptr, bool* sameScope = nullptr);
  // Gives the symbol the next id (also on failure) and enters it innermost.
  bool insert(TSymbol& symbol);
  // Declares a standard built-in function into level 0 when the mangled name is
  // a call of one; false otherwise. True says only that something was
  // declared: the declared overload fits the call's first and last argument
  // and may still differ from the request.
  bool addBuiltin(const TString& mangledName);
  // True when mangledName is a call of functionName and the standard function
  // of that index was declared for the call's decoded first and last argument.
  // Names too short or without a size digit after "(" answer false.
  bool validateAddFuncName(const TString& mangledName, const char* functionName, int index);
  // Declares into level 0 the overload of standard function index (0 to 70)
  // that fits the decoded arguments (size codes: nominal size, or ten times the
  // nominal size plus the column size for a matrix; size2 0 for one argument).
  // False when the index is out of range or no overload fits; nothing is
  // allocated then. True also when level 0 already held the declared name (the
  // held symbol stays; the id counter still advances).
  bool initStandardFunction(int index, int size1, int size2, TBasicType type1, TBasicType type2);

  void copyTable(const TSymbolTable& source);
  void dump(TInfoSink& infoSink) const;

  // Scopes: a new empty pool level appended, or the innermost one destroyed.
  void push() { levels.push_back(new TSymbolTableLevel); }
  void pop() {
    if (levels.empty()) return;
    delete levels.back();
    levels.pop_back();
  }
  bool isEmpty() const { return levels.empty(); }
  int getLevelCount() const { return static_cast<int>(levels.size()); }
  TSymbolTableLevel* getLevel(int i) const { return levels[i]; }
  TSymbolTableLevel* getInnermostLevel() const { return levels.empty() ? nullptr : levels.back(); }
  void relateToOperator(const char* name, TOperator op) {
    if (!levels.empty()) levels.back()->relateToOperator(name, op);
  }

  int getUniqueId() const { return uniqueId; }
  void setUniqueId(int id) { uniqueId = id; }
  const ShBuiltinFunctionPrecision* getBuiltinPrecision() const { return builtinPrecision; }
  void setBuiltinPrecision(const ShBuiltinFunctionPrecision* p) { builtinPrecision = p; }
  int getIsEs300() const { return isEs300; }
  void setIsEs300(int v) { isEs300 = v; }
  // The mangled-name code of a plain parameter type ("vf4;") as one pool
  // string per distinct type in this table: the built-in declarations give
  // hundreds of parameters a few dozen types, so their types share the
  // strings instead of each building its own. Null for a structure or an
  // array, and when the pool cannot supply one.
  TString* sharedParameterCode(const TType& type);
  // A pool copy of a built-in parameter's name, one per name text of the
  // declaration tables (told apart by address: they are constants); null when
  // the pool cannot supply it.
  TString* sharedParameterName(const char* name);
  // Built-in declarations given up because the pool could not supply a name.
  void noteDroppedBuiltin() { ++droppedBuiltins; }
  int getDroppedBuiltins() const { return droppedBuiltins; }

 private:
  int uniqueId = 0;
  const ShBuiltinFunctionPrecision* builtinPrecision = nullptr;
  TVector<TSymbolTableLevel*> levels;
  int isEs300 = 0;
  struct ParameterCode {
    uint32_t key;  // basic type, nominal size, matrix flag and column size
    TString* code;  // null: a free slot
  };
  static constexpr int kParameterCodeBits = 7;
  static constexpr uint32_t kParameterCodeSlots = 1u << kParameterCodeBits;
  ParameterCode parameterCodes[kParameterCodeSlots] = {};
  struct ParameterName {
    const char* text;
    TString* name;
  };
  TVector<ParameterName> parameterNames;
  int droppedBuiltins = 0;
};
