// The whole state of the GLSL preprocessor for one compile: its predefined
// atoms, the state of conditional compilation, the stack of input streams, the
// macro scope, the link to the scanner's line word, and the parse context that
// receives every diagnostic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "frontend/preprocessor/input_stream.h"
#include "frontend/preprocessor/macro_symbols.h"
#include "frontend/preprocessor/token_value.h"

class AtomTable;
class BasicStream;
class ByteStream;
class InputStream;
class TParseContext;

// Nesting levels that have an else flag.
constexpr int kMaxIfNesting = 64;
// Deepest #if sub-expression and macro-call nesting accepted.
constexpr int kMaxExpressionDepth = 256;
constexpr int kMaxExpansionDepth = 64;
// Most tokens one preprocessing run replays from macro bodies and arguments or
// records as arguments. A parameter used more than once in a body multiplies
// its argument at every level of nesting; real shaders stay far below this.
// It is the budget of every run unless a caller lowers it (SetExpansionBudget).
constexpr int kMaxExpansionTokens = 1 << 22;
// What a report made while a replay is read counts for: replayed lines can
// repeat a faulty directive as often as any token, and each report formats a
// line into the logs, which costs as much as hundreds of replayed tokens.
constexpr int kExpansionReportTokens = 256;
// What starting one expansion counts for (a lookup and a stream to allocate).
constexpr int kExpansionCallTokens = 16;

class CPPStruct {
 public:
  CPPStruct(AtomTable* atoms, TParseContext& context);
  ~CPPStruct();
  CPPStruct(const CPPStruct&) = delete;
  CPPStruct& operator=(const CPPStruct&) = delete;

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  // Line word: source-string number in the upper 16 bits, line in the lower 16.
  int GetLineNumber() const { return *lineWord; }
  int GetStringNumber() const { return *lineWord >> 16; }
  // Replaces the line part; numbers above 65535 stay at 65535 so the line never
  // spills into the string number.
  void SetLineNumber(int n);
  void SetStringNumber(int n);
  // Adds one line (stays at 65535).
  void IncLineNumber() {
    if ((*lineWord & 0xffff) != 0xffff) ++*lineWord;
  }
  // Takes one line back unless the line part is 0.
  void DecLineNumber() {
    if ((*lineWord & 0xffff) != 0) --*lineWord;
  }

  // Message string of the parse context: StoreStr appends a blank and s.
  void StoreStr(const char* s);
  void ResetTString();
  const char* GetStrfromTStr() const;

  // The four report forms.
  // Error report: system log (line 852) and an error in the info log.
  void CPPErrorToInfoLog(const char* message, const char* token = nullptr);
  // Diagnostic report: system log (line 842) and an error in the info log.
  void CPPShInfoLogMsg(const char* message);
  // Warning: a "WARNING: " line in the info log; no error flag.
  void CPPWarningToInfoLog(const char* message);
  // Debug note: the message and a newline in the debug text.
  void CPPDebugLogMsg(const char* message);

  // Makes an argument stream over stream the current input (rewinding stream);
  // 0 when no reader could be made.
  int ReadFromTokenStream(ByteStream* stream, int atom);

  // Moves on from an exhausted source string: makes the next non-empty string
  // current and returns its first character, or ends the input (-1).
  int NextSourceString(BasicStream* exhausted, yystypepp* value);
  // Takes every stream above base off the input stack (the streams a parse
  // left stacked when it ended inside an expansion): macro bodies and pushed-back
  // tokens are deleted, argument readers stay with the recording they read.
  void PopStreamsDownTo(BasicStream* base);
  // Deletes the stream made for the second and later strings of a batch. Called
  // when a batch ends; nothing may still read from that stream.
  void FreeStringStream();

  // --- Directive dispatch and stream operations ---
  int InitScanner();
  int FreeScanner();
  // Handles one directive line (the '#' has been read); the token that ended
  // the line, -1 at end of input, 0 when a handler stopped early.
  int DispatchCPPline(yystypepp* value, int tokensSeen);
  int CheckEof(int token);
  int IsOutsideIf() const { return nestingDepth == 0 ? 1 : 0; }
  int PushEofSrc();
  void PopEofSrc();
  // Deletes the end-of-input sources kept after being popped.
  void ReleaseEofSources();
  int UngetToken(int token, yystypepp* value);

  // --- Macros ---
  // Counts tokens replayed from a macro body or an argument, recorded as an
  // argument, or standing for an expansion started; false once the budget is
  // spent (reported the first time). Expansion stops then: macros stay
  // unexpanded and the replays being read come to their end.
  bool SpendExpansionTokens(int count = 1) {
    if (expansionTokens <= expansionBudget - count) {
      expansionTokens += count;
      return true;
    }
    return SpendPastBudget();
  }
  bool ExpansionBudgetSpent() const { return expansionTokens > expansionBudget; }
  int ExpansionTokensSpent() const { return expansionTokens; }
  // Lowers the budget of this run below kMaxExpansionTokens (values outside 0
  // to kMaxExpansionTokens are clamped), for a caller that must keep every run
  // short, such as a fuzz target; set it before preprocessing starts.
  void SetExpansionBudget(int tokens);
  int ExpansionBudget() const { return expansionBudget; }
  PreSymbol* AddSymbol(SourceLoc& loc, Scope& scope, int atom, SymbolKind kind);
  PreSymbol* NewSymbol(Scope& scope, PreSymbol* sym);
  int Attach();
  // The defined macro of atom in scope or the scopes it is in (at most
  // kMaxMacroScopes of them), or null.
  PreSymbol* LookUpSymbol(int atom, Scope* scope) {
    for (int i = 0; scope != nullptr && i < kMaxMacroScopes; ++i, scope = scope->parent) {
      if (PreSymbol* sym = LookUpLocalSymbol(atom, scope)) return sym;
    }
    return nullptr;
  }
  PreSymbol* LookUpLocalSymbol(int atom, Scope* scope) {
    if (scope == nullptr) return nullptr;
    // Through the scope's index: no walk of the tree, and no node is given up on.
    PreSymbol* node = scope->Find(atom, MacroKey, atoms);
    return node != nullptr && node->macro != nullptr && node->macro->undefined == 0 ? node : nullptr;
  }
  int CPPdefine(yystypepp* value);
  int CPPundef(yystypepp* value);
  // Expands the macro or built-in name atom whose name has just been read:
  // 1 when an expansion (or a pushed-back replacement) is now current, 0 when
  // the name stands for itself. Most names are no macro, answered here.
  int MacroExpand(int atom, yystypepp* value) {
    // The five built-in names are noted in the macro scope: a name it does
    // not hold is none of them and no macro.
    if (macros.parent == nullptr && !macros.MayHold(atom)) return 0;
    if (atom >= builtinAtomLow && atom <= builtinAtomHigh &&
        (atom == lineMacroAtom || atom == fileMacroAtom || atom == versionMacroAtom || atom == glEsAtom ||
         atom == glFragmentPrecisionHighAtom)) {
      return ExpandBuiltin(atom, value);
    }
    PreSymbol* sym = LookUpSymbol(atom, &macros);
    return sym != nullptr ? ExpandMacro(atom, sym->macro, value) : 0;
  }
  // The five names whose answer does not depend on the macro table.
  int ExpandBuiltin(int atom, yystypepp* value);
  // A call of the defined macro record, named by atom.
  int ExpandMacro(int atom, MacroRecord* record, yystypepp* value);
  ByteStream* PrescanMacroArg(ByteStream* arg, yystypepp* value);

  // --- Conditionals ---
  int CPPif(yystypepp* value);
  int CPPifdef(int defined, yystypepp* value);
  int CPPelse(int matchElse, yystypepp* value);
  int EvalCppExpression(int token, int precedence, int* result, int* error, yystypepp* value,
                        int quiet);
  int ChkCorrectElseNesting();

  // --- #line, #error, #pragma, #version, #extension ---
  int CPPline(yystypepp* value);
  int CPPerror(yystypepp* value);
  int CPPpragma(yystypepp* value);
  void HandlePragma(const char** tokens, int count);
  int CPPversion(yystypepp* value);
  int CPPextension(yystypepp* value);
  // The behaviour code of a word (1 require, 2 enable, 3 warn, 4 disable); 4
  // for an unknown word, after a report.
  int GetBehavior(const char* word);
  // Applies a behaviour word to an extension name or to "all".
  void UpdateExtBehavior(const char* name, const char* word);

  // Atoms above "GL_LOWEST_BUILTIN" up to "GL_FRAGMENT_PRECISION_HIGH".
  bool IsBuiltinMacroName(int atom) const {
    return atom > glLowestBuiltinAtom && atom <= glFragmentPrecisionHighAtom;
  }

  // Fields, in order.
  uint8_t elsePermitted = 0;
  int nestingDepth = 0;
  int elseFlags[kMaxIfNesting] = {};
  int elseTracker = 0;
  BasicStream* bottomStream = nullptr;
  int userSource = 0;
  uint8_t language = 1;  // 0 ES 1.00 grammar, 1 ES 3.00
  int versionNumber = 0;

  // The predefined atoms, created in this order.
  int defineAtom = 0;
  int definedAtom = 0;
  int elifAtom = 0;
  int elseAtom = 0;
  int endifAtom = 0;
  int ifAtom = 0;
  int ifdefAtom = 0;
  int ifndefAtom = 0;
  int lineAtom = 0;
  int pragmaAtom = 0;
  int undefAtom = 0;
  int errorAtom = 0;
  int glLowestBuiltinAtom = 0;
  int lineMacroAtom = 0;     // __LINE__
  int fileMacroAtom = 0;     // __FILE__
  int versionMacroAtom = 0;  // __VERSION__
  int versionAtom = 0;
  int extensionAtom = 0;
  int glEsAtom = 0;
  int esAtom = 0;
  int glFragmentPrecisionHighAtom = 0;

  Scope macros;
  AtomTable* atoms;
  TParseContext* context;

  // Scanner hooks; until they are set the line word is one of our own.
  int* startState = nullptr;
  int* lineWord;
  void (*restart)(FILE*) = nullptr;

  BasicStream* currentStream = nullptr;
  int previousToken = 0;
  int stringIndex = 0;
  int stringCount = 0;
  char** strings = nullptr;
  int tokenDelivered = 0;

 private:
  // Most scopes a lookup follows along the parent links.
  static constexpr int kMaxMacroScopes = 15;
  // Tree key of an atom: its reversed bits (an atom outside the table counts 0).
  static int MacroKey(const void* table, int atom);
  // LookUpSymbol in the macro scope found a macro (for an argument's copy).
  static bool IsMacroName(void* self, int atom) {
    CPPStruct* cpp = static_cast<CPPStruct*>(self);
    return cpp->LookUpSymbol(atom, &cpp->macros) != nullptr;
  }

  // One token from the current stream (-1 without one).
  int Lex(yystypepp* value) { return currentStream != nullptr ? currentStream->LexScan(value) : -1; }
  // The same, passing over one blank token.
  int LexNoBlank(yystypepp* value) {
    const int t = Lex(value);
    return t == ' ' ? Lex(value) : t;
  }
  // Reads up to the end of the line: '\n', -1 or 0. Inline: most directive
  // lines have ended already when it is called.
  int SkipRestOfLine(int token, yystypepp* value) {
    while (token != '\n' && token != -1 && token != 0) {
      token = currentStream != nullptr ? currentStream->PassLine(value) : -1;
    }
    return token;
  }
  // An error report naming the directive's line: when its newline has been read
  // the line word is taken back for the report and restored afterwards.
  void ReportOnDirectiveLine(const char* message, const char* token, bool newlineRead);
  // SpendExpansionTokens once the count does not fit the budget: false, and
  // the report the first time.
  bool SpendPastBudget();
  // A report made while a replay is current spends kExpansionReportTokens.
  void ChargeReportToExpansion();
  // The else flag of the innermost level; levels outside the 64 slots read as 0
  // and are never written.
  int ElseFlag() const;
  void SetElseFlag(int flag);
  int ElseOnCompiledGroup(yystypepp* value);
  int ElifOnCompiledGroup(yystypepp* value);
  int EndifOnCompiledGroup(yystypepp* value);
  // One operand of an #if expression and the binary operators that bind
  // tighter than precedence; EvalCppExpression with its state in one record.
  struct ExprState;
  int EvalOperand(int token, int precedence, int quiet, ExprState* s);
  const char* TokenSpelling(int token, const yystypepp* value) const;

  // Nesting of #if expressions and of macro calls being expanded; both are
  // bounded so deep input cannot exhaust the stack.
  int exprDepth = 0;
  int expandDepth = 0;
  // Tokens replayed and recorded by expansion in this run (expansions started
  // and reports made while replaying counted as tokens); one past the budget
  // once spent.
  int expansionTokens = 0;
  int expansionBudget = kMaxExpansionTokens;
  // Macro records replaced while their expansion was still being replayed;
  // released with this state.
  MacroRecord* retiredRecords = nullptr;

  // Lowest and highest of the five built-in macro atoms MacroExpand checks
  // first, so most names are told apart from them with two compares.
  int builtinAtomLow = 0;
  int builtinAtomHigh = -1;

  int ownLineWord = 0;
  // The stream of the second and later strings of a batch: one object, made
  // when the first string runs out and restarted on each later string.
  InputStream* stringStream = nullptr;
  // End-of-input sources popped and kept for the next pushes, linked through
  // their previous-stream field.
  InputStream* spareEofSources = nullptr;
};
