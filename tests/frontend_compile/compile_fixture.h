// Fixtures of the front end's compile path: the process-wide configuration
// reset around every test, compiles through the interface, and a parser object
// with its parse context for running batches and the token pump directly.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/builtins.h"
#include "frontend/extension_support.h"
#include "frontend/grammar/yyparser.h"
#include "frontend/parse_context.h"
#include "frontend/pool_alloc.h"
#include "frontend/preprocessor/cpp_struct.h"
#include "frontend/preprocessor/input_stream.h"
#include "sh_interface.h"

namespace compiletest {

// The packed location word: string number in the upper 16 bits, line below.
constexpr int Loc(int string, int line) { return (string << 16) | line; }

constexpr ShExtensionSupport kAllExtensions = {1, 1, 1, 1, 1, 1, 1};

// Every test starts and ends with the configuration of Initialize(null, null)
// and no flag set by hand.
class FrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    std::memset(g_glslExtensionSupport, 0, sizeof g_glslExtensionSupport);
    Initialize(nullptr, nullptr);
  }
};

struct Compiled {
  int result;
  std::string log;
};

// Options as the driver layer would give them: no code generation, the
// version set, every other word 0.
inline ShCompilerOptions CheckOnly(int version) {
  ShCompilerOptions options = {};
  options.generateCode = 0;
  options.glslVersion = static_cast<uint32_t>(version);
  return options;
}

// One compile of the strings (null entries allowed) through a fresh compiler
// handle of the stage and version.
inline Compiled Compile(const std::vector<const char*>& strings, EShLanguage stage = EShLangFragment,
                        int version = 100) {
  ShHandle handle = ShConstructCompiler(stage, version == 300 ? 1 : 0);
  ShCompilerOptions options = CheckOnly(version);
  Compiled out;
  out.result = ShCompile(handle, strings.data(), static_cast<int>(strings.size()), &options);
  const char* log = ShGetInfoLog(handle);
  out.log = log != nullptr ? log : "(null)";
  ShDestruct(handle);
  return out;
}
inline Compiled Compile(const char* source, EShLanguage stage = EShLangFragment, int version = 100) {
  return Compile(std::vector<const char*>{source}, stage, version);
}

// A parse context over its own sink, tree builder and symbol table (built-in
// and global levels) in one pool mark, and a parser object of one version whose
// preprocessor state is set up as a compile sets it up.
class ParserFixture {
 public:
  explicit ParserFixture(int version = 100, EShLanguage stage = EShLangFragment,
                         const TCompilerOptions& options = TCompilerOptions()) {
    GetGlobalPoolAllocator().push();
    intermediate = new TIntermediate(sink);
    table = new TSymbolTable;
    table->setIsEs300(version == 300 ? 1 : 0);
    table->push();
    table->push();
    context = new (GetGlobalPoolAllocator().allocate(sizeof(TParseContext)))
        TParseContext(*table, *intermediate, stage, sink, options);
    parser = version == 300 ? static_cast<YYParser*>(new YY3Parser) : new YY2Parser;
    GlobalParseContext = context;
    EXPECT_EQ(parser->InitializeState(*context), 1);
    parser->InitPreprocessor();
    cpp = parser->GetPreprocessor();
  }
  ~ParserFixture() {
    // As a compile does: the tree's destruction walk releases the pragma-table
    // copies of its function nodes, which live on the general heap.
    if (context->treeRoot != nullptr) intermediate->remove(context->treeRoot);
    parser->FinalizePreprocessor();
    parser->PaDestroyLexer();
    delete parser;
    GlobalParseContext = nullptr;
    context->~TParseContext();
    GetGlobalPoolAllocator().pop();
  }
  ParserFixture(const ParserFixture&) = delete;
  ParserFixture& operator=(const ParserFixture&) = delete;

  // One batch through the grammar, as ShCompile runs it.
  int Parse(std::vector<const char*> strings, int userSource = 1) {
    return parser->ParseStrings(const_cast<char**>(strings.data()), nullptr, static_cast<int>(strings.size()),
                                *context, userSource);
  }
  int Parse(const char* source) { return Parse(std::vector<const char*>{source}); }

  // Starts a batch over strings as ParseStrings does, without a parse, so that
  // the pump can be called directly.
  void StartBatch(const std::vector<std::string>& strings) {
    texts = strings;
    pointers.clear();
    for (std::string& s : texts) pointers.push_back(s.data());
    first = new InputStream(1, nullptr, pointers[0], cpp, parser->GetAtomTable());
    cpp->currentStream = first;
    cpp->strings = pointers.data();
    cpp->stringCount = static_cast<int>(pointers.size());
    cpp->stringIndex = 0;
    *cpp->lineWord = Loc(0, 1);
  }
  void EndBatch() {
    if (first == nullptr) return;
    cpp->PopStreamsDownTo(first);
    cpp->FreeStringStream();
    cpp->currentStream = cpp->bottomStream;
    delete first;
    first = nullptr;
  }
  // Every text the pump hands over for the source.
  std::vector<std::string> Texts(const std::vector<std::string>& strings) {
    StartBatch(strings);
    std::vector<std::string> out;
    char buffer[8192];
    for (int n = parser->GetLexToken(buffer, sizeof buffer); n > 0; n = parser->GetLexToken(buffer, sizeof buffer)) {
      EXPECT_EQ(static_cast<size_t>(n), std::strlen(buffer));
      out.emplace_back(buffer);
    }
    EndBatch();
    return out;
  }
  std::vector<std::string> Texts(const std::string& source) { return Texts(std::vector<std::string>{source}); }

  std::string Log() const { return sink.info.str(); }

  TInfoSink sink;
  TIntermediate* intermediate = nullptr;
  TSymbolTable* table = nullptr;
  TParseContext* context = nullptr;
  YYParser* parser = nullptr;
  CPPStruct* cpp = nullptr;
  InputStream* first = nullptr;
  std::vector<std::string> texts;
  std::vector<char*> pointers;
};

}  // namespace compiletest
