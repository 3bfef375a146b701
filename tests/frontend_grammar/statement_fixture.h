// Whole compiles of the statement, function and layout tests: a compile whose
// translation is the tree listing (the landed text dump of the tree) and a
// note of the precision every symbol carries, and readers of the symbols a
// compile declared at global scope.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "frontend/intermediate.h"
#include "frontend/shader_handles.h"
#include "frontend_compile/compile_fixture.h"
#include "sh_interface.h"

namespace stmttest {

// The source's tree as a compile hands it to the translator.
struct Listing {
  int result;
  std::string log;   // the info text: diagnostics and summary lines
  std::string tree;  // the tree listing; empty when nothing was translated
  // Symbol name to the precision of its first symbol node in the tree.
  std::map<std::string, int> precisions;
};

struct PrecisionWalk : TIntermTraverser {
  std::map<std::string, int>* seen = nullptr;
};

inline void NotePrecision(TIntermSymbol* node, TIntermTraverser* it) {
  static_cast<PrecisionWalk*>(it)->seen->emplace(node->getSymbol().c_str(), node->getPrecision());
}

// A stage compiler whose translation is the listing.
class ListingCompiler : public TCompiler {
 public:
  explicit ListingCompiler(EShLanguage language) : TCompiler(language, ownSink) {}
  bool compile(TIntermNode* root) override {
    TIntermediate(ownSink).outputTree(root);
    PrecisionWalk walk;
    walk.seen = &precisions;
    walk.visitSymbol = NotePrecision;
    root->traverse(&walk);
    setValid(true);
    return true;
  }
  TInfoSink ownSink;
  std::map<std::string, int> precisions;
};

inline Listing CompileListing(const char* source, EShLanguage stage = EShLangFragment, int version = 100) {
  ListingCompiler* compiler = new ListingCompiler(stage);
  ShHandle handle = static_cast<TShHandleBase*>(compiler);
  ShCompilerOptions options = compiletest::CheckOnly(version);
  options.generateCode = 1;
  Listing out;
  out.result = ShCompile(handle, &source, 1, &options);
  out.log = compiler->ownSink.info.str();
  out.tree = compiler->ownSink.debug.str();
  out.precisions = compiler->precisions;
  ShDestruct(handle);
  return out;
}

constexpr const char kNoErrors[] = "No errors.  No code generation or linking was requested.\n";

// The log of a compile without code generation that reports these lines.
inline std::string Errors(const std::string& lines, int count) {
  return lines + "ERROR: " + std::to_string(count) + " compilation errors.  No code generated.\n\n";
}

// One compile without code generation and the log it must give.
struct LogCase {
  std::string source;
  std::string errors;  // the "ERROR: " lines; empty for a correct shader
  int count;
  EShLanguage stage = EShLangFragment;
  int version = 100;
};

inline void ExpectLogs(const std::vector<LogCase>& cases) {
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(compiletest::Compile(c.source.c_str(), c.stage, c.version).log,
              c.count == 0 ? std::string(kNoErrors) : Errors(c.errors, c.count));
  }
}

}  // namespace stmttest
