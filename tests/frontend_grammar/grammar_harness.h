// A harness for one grammar version: a parse context over its own info sink,
// tree builder and symbol table (built-in and global levels) and the version's
// parser object with its atom table and preprocessor state. The input is a list
// of texts that the parser's own token pump hands the scanner one per read
// (with the blank the input routine adds): each text stands on the
// preprocessor's input as one name, whose atom text the pump passes on as it
// is. Each harness starts and leaves the scanner destroyed, so every test
// begins in INITIAL with no buffer.
//
// A test file includes at most one of the generated parser headers (their token
// names are the same with different numbers); the hooks below reach each
// version's functions without them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "frontend/grammar/value_cell.h"
#include "frontend/grammar/yyparser.h"
#include "frontend/parse_context.h"
#include "frontend/preprocessor/atom_table.h"
#include "frontend/preprocessor/cpp_struct.h"
#include "frontend/preprocessor/input_stream.h"

namespace grammartest {

// The packed location word: string number in the upper 16 bits, line below.
constexpr int Loc(int string, int line) { return (string << 16) | line; }

// The token numbers of one version that carry a value.
struct TokenKinds {
  int identifier;
  int typeName;
  int fieldSelection;
  int intConstant;
  int uintConstant;  // -1 in ES 1.00
  int floatConstant;
  int boolConstant;
};

struct GrammarHooks {
  int language;  // the preprocessor's language flag
  int (*lex)(YYSTYPE* cell, TParseContext& context);
  int (*parse)(TParseContext& context);
  bool (*entry)(TParseContext& context);
  int (*destroy)();
  TokenKinds kinds;
};

extern const GrammarHooks kEs100;
extern const GrammarHooks kEs300;

// One scanner result: the token number and the cell it filled.
struct Lexed {
  int token;
  YYSTYPE cell;
};

// A token as a test expects it: its number and, for the tokens with a value,
// that value as text (the name, the integer in decimal, "true"/"false", the
// float in %g form).
struct Tok {
  int token;
  std::string value;
  bool operator==(const Tok& o) const { return token == o.token && value == o.value; }
};

inline std::ostream& operator<<(std::ostream& os, const Tok& t) { return os << t.token << " '" << t.value << "'"; }

// The preprocessor input of a harness: each text as one name, then the end of
// the input.
class TextStream : public BasicStream {
 public:
  TextStream(CPPStruct* cpp, AtomTable* atomTable, const std::vector<std::string>* list)
      : BasicStream(1, nullptr, nullptr, cpp, atomTable), texts(list) {}
  int LexScan(yystypepp* value) override {
    if (next >= texts->size()) {
      owner->currentStream = previous;
      return -1;
    }
    value->atom = atoms->LookUpAddString((*texts)[next++].c_str());
    return CPP_IDENTIFIER;
  }

 private:
  const std::vector<std::string>* texts;
  size_t next = 0;
};

class GrammarHarness {
 public:
  explicit GrammarHarness(const GrammarHooks& h) : hooks(h) {
    GetGlobalPoolAllocator().push();
    intermediate = new TIntermediate(sink);
    table = new TSymbolTable;
    table->push();  // built-ins
    table->push();  // globals
    context = new (GetGlobalPoolAllocator().allocate(sizeof(TParseContext)))
        TParseContext(*table, *intermediate, EShLangFragment, sink, TCompilerOptions());
    parser = hooks.language == 0 ? static_cast<YYParser*>(new YY2Parser) : new YY3Parser;
    EXPECT_EQ(parser->InitializeState(*context), 1);
    parser->InitPreprocessor();
    cpp = parser->GetPreprocessor();
    atoms = parser->GetAtomTable();
    GlobalParseContext = context;
    hooks.destroy();
  }
  ~GrammarHarness() {
    // The tree's destruction walk releases the pragma-table copies of its
    // function nodes (general heap).
    if (context->treeRoot != nullptr) intermediate->remove(context->treeRoot);
    DropStream();
    parser->FinalizePreprocessor();
    parser->PaDestroyLexer();
    delete parser;
    GlobalParseContext = nullptr;
    GetGlobalPoolAllocator().pop();
  }
  GrammarHarness(const GrammarHarness&) = delete;
  GrammarHarness& operator=(const GrammarHarness&) = delete;

  // Makes texts the input as the parser driver starts an array of strings: the
  // scanner restarted, endOfInput clear, the location word at string 0 line 1.
  void Feed(const std::vector<std::string>& list) {
    DropStream();
    texts = list;
    stream = new TextStream(cpp, atoms, &texts);
    cpp->currentStream = stream;
    cpp->restart(nullptr);
    context->endOfInput = false;
    *cpp->lineWord = Loc(0, 1);
  }
  void DropStream() {
    if (stream == nullptr) return;
    if (cpp->currentStream == stream) cpp->currentStream = cpp->bottomStream;
    delete stream;
    stream = nullptr;
  }

  // Calls the scanner until it reports the end of input (that last result is
  // not listed); results of 0 before it (the error paths) are listed.
  std::vector<Lexed> Scan(const std::vector<std::string>& list) {
    Feed(list);
    std::vector<Lexed> out;
    for (int i = 0; i < 1000; ++i) {
      Lexed l;
      std::memset(&l.cell, 0, sizeof l.cell);
      l.token = hooks.lex(&l.cell, *context);
      if (context->endOfInput) break;
      out.push_back(l);
    }
    return out;
  }

  // The same, each result as the test expects it.
  std::vector<Tok> ScanTokens(const std::vector<std::string>& list) {
    std::vector<Tok> out;
    for (const Lexed& l : Scan(list)) out.push_back(Describe(l));
    return out;
  }

  Tok Describe(const Lexed& l) const {
    const TokenKinds& k = hooks.kinds;
    if (l.token == k.identifier || l.token == k.typeName || l.token == k.fieldSelection)
      return {l.token, l.cell.lex.value.string != nullptr ? l.cell.lex.value.string->c_str() : "(null)"};
    if (l.token == k.intConstant) return {l.token, std::to_string(l.cell.lex.value.i)};
    if (l.token == k.uintConstant) return {l.token, std::to_string(l.cell.lex.value.u)};
    if (l.token == k.boolConstant) return {l.token, l.cell.lex.value.b ? "true" : "false"};
    if (l.token == k.floatConstant) {
      char text[32];
      std::snprintf(text, sizeof text, "%g", static_cast<double>(l.cell.lex.value.f));
      return {l.token, text};
    }
    return {l.token, ""};
  }

  // Runs the parse entry over texts.
  bool Compile(const std::vector<std::string>& list) {
    Feed(list);
    return hooks.entry(*context);
  }
  // Runs the parser alone over texts and answers its result.
  int Parse(const std::vector<std::string>& list) {
    Feed(list);
    return hooks.parse(*context);
  }

  // Declares a structure type named name at global scope, as a named structure
  // specifier does.
  void DeclareStruct(const char* name) {
    TVariable* v = new TVariable(NewPoolTString(name), TType(EbtStruct), true);
    table->insert(*v);
  }
  void DeclareVariable(const char* name) {
    TVariable* v = new TVariable(NewPoolTString(name), TType(EbtFloat));
    table->insert(*v);
  }

  std::string Log() const { return sink.info.str(); }

  const GrammarHooks& hooks;
  TInfoSink sink;
  TIntermediate* intermediate = nullptr;
  TSymbolTable* table = nullptr;
  TParseContext* context = nullptr;
  YYParser* parser = nullptr;
  AtomTable* atoms = nullptr;
  CPPStruct* cpp = nullptr;
  TextStream* stream = nullptr;
  std::vector<std::string> texts;
};

// A scan and what it leaves: the tokens and the info log (whose "ERROR: "
// lines must come with errorFlag).
struct ScanCase {
  std::vector<std::string> texts;
  std::vector<Tok> expected;
  const char* log;
};

inline void RunScanCases(const GrammarHooks& hooks, const std::vector<ScanCase>& cases) {
  for (const ScanCase& c : cases) {
    GrammarHarness h(hooks);
    SCOPED_TRACE(c.texts.empty() ? std::string() : c.texts[0]);
    EXPECT_EQ(h.ScanTokens(c.texts), c.expected);
    EXPECT_EQ(h.Log(), c.log);
    EXPECT_EQ(h.context->errorFlag, std::string(c.log).find("ERROR: ") != std::string::npos);
  }
}

// n copies of text.
inline std::vector<std::string> Repeat(const std::string& text, int n) { return std::vector<std::string>(n, text); }

inline std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace grammartest
