// Helpers of the declaration tests: the compile options a driver hands over,
// a source parsed by one grammar with the symbols it declared at global scope,
// and small readers of declared types.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "frontend/compiler_options.h"
#include "frontend_compile/compile_fixture.h"

namespace decltest {

// The options a driver's record gives with only the two precision switches
// set: without the force switch the fragment stage's default precision is
// medium.
inline TCompilerOptions DriverOptions(bool forceHigh = false, bool samplerHigh = false) {
  ShCompilerOptions raw = {};
  raw.forceHighPrecision = forceHigh ? 1 : 0;
  raw.samplerHighPrecision = samplerHigh ? 1 : 0;
  return CompilerOptionsFrom(&raw);
}

// One source through the parser of a version for a stage (no built-ins are
// declared). The declarations it made stay readable until the object goes.
class Parsed {
 public:
  explicit Parsed(const char* source, int version = 100, EShLanguage stage = EShLangFragment,
                  const TCompilerOptions& options = DriverOptions())
      : fixture(version, stage, options) {
    result = fixture.Parse(source);
  }

  std::string Log() const { return fixture.Log(); }
  TParseContext& Context() { return *fixture.context; }

  // The global symbol of that (mangled) name, or null.
  TSymbol* Global(const char* name) const { return fixture.table->getLevel(1)->find(TString(name)); }
  // The type of the global variable of that name; fails the test when there is
  // none.
  const TType& Var(const char* name) const {
    TSymbol* s = Global(name);
    if (s == nullptr || !s->isVariable()) {
      ADD_FAILURE() << "no variable " << name;
      static const TType none(EbtVoid);
      return none;
    }
    return static_cast<TVariable*>(s)->getType();
  }
  const TFunction* Function(const char* mangledName) const {
    TSymbol* s = Global(mangledName);
    return s != nullptr && s->isFunction() ? static_cast<TFunction*>(s) : nullptr;
  }

  compiletest::ParserFixture fixture;
  int result = 0;
};

// The field names and basic types of a member list, as "name:type" joined by
// blanks.
inline std::string Members(const TTypeList* list) {
  std::string out;
  if (list == nullptr) return "(none)";
  for (const TTypeLine& m : *list) {
    if (!out.empty()) out += ' ';
    out += m.type->getFieldName() != nullptr ? m.type->getFieldName()->c_str() : "?";
    out += ':';
    out += getBasicString(m.type->getBasicType());
    if (m.type->isArray()) out += "[" + std::to_string(m.type->getArraySize()) + "]";
  }
  return out;
}

// Lines of the info log that contain text.
inline int CountLines(const std::string& log, const std::string& text) {
  int n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

}  // namespace decltest
