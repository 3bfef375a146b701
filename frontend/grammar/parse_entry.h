// What the two parsers and their parse entries share: the jump point of a
// scanner's fatal conditions, the allocator of grown parser stacks, the
// syntax-error report and the body of the parse entries yy2PaYYParse and
// yy3PaYYParse.
//
// A fatal scanner condition (an input chunk that fills the whole request, a
// failed buffer allocation, a name the pool cannot hold) jumps back into the
// parse entry. Nothing with a non-trivial destructor lives between the entry
// and the scanner, and the entry releases what the jump skipped: the parser's
// grown stack and the scanner's current buffer.
#pragma once

#include <csetjmp>
#include <cstddef>

class TParseContext;

// A grammar's sizes as the parser generator counted them: the start rule and
// the mid-rule symbols are included, and the terminals include the end of input,
// the error symbol and the undefined-token symbol.
struct TGrammarFigures {
  int rules;
  int terminals;
  int nonterminals;
  int states;
};

// One scanner's jump point. armed is set only while a parse entry runs; a fatal
// condition outside it ends the process, since there is nowhere to return to.
struct TScannerJump {
  jmp_buf buffer;
  bool armed;
  const char* reason;  // the fatal condition, for the report
};

// What one scanner gives the shared parse entry.
struct TScannerHooks {
  TScannerJump* jump;
  int (*parse)(TParseContext& context);
  // Frees the scanner's current buffer (its character block when the scanner
  // owns it, then the buffer record) and clears the slot.
  void (*releaseBuffer)();
  // The scanner's location word.
  const int* lineWord;
};

// Jumps to the scanner's parse entry with reason; never returns.
[[noreturn]] void ScannerFatal(TScannerJump& jump, const char* reason);

// The parsers' stack blocks beyond the initial 200 entries. The allocator keeps
// the newest block so that the parse entry can free it after a jump skipped
// the parser's own release; one parser runs at a time.
void* ParserStackAllocate(size_t bytes);
void ParserStackFree(void* block);

// The error routine of both parsers. Before the end of input: the error
// "Syntax error: " at lineWord with the current match as token and message as
// extra text. At the end of input: the same with the token "premature EOF" when
// the preprocessor has handed the scanner a token during this compile, else
// nothing at all (a source without tokens is not reported here).
void ReportSyntaxError(TParseContext& context, const char* message, const char* matchText, int lineWord);

// Runs the parser under the scanner's jump point. After a fatal jump the grown
// stack is freed and the error "Scanner stopped: " with the condition is
// reported, so the compile fails. In every case the scanner's current buffer is
// released afterwards. Answers true when the compile has failed (errorFlag set
// or at least one error counted); the parser's own result plays no part.
bool RunParseEntry(const TScannerHooks& hooks, TParseContext& context);
