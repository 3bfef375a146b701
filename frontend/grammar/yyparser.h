// The parser object of one compile: it owns the atom table and the
// preprocessor state, connects them to the scanner of the chosen grammar and
// pumps preprocessed tokens into that scanner as text, one token per read.
//
// ShCompile makes one YY2Parser (ES 1.00) or YY3Parser (ES 3.00) per compile
// and calls, in order: InitializeState, InitPreprocessor, ParseStrings for the
// extension preamble and then for the application's strings,
// FinalizePreprocessor, PaDestroyLexer, delete.
#pragma once

#include <cstdint>

class AtomTable;
class CPPStruct;
class InputStream;
class TParseContext;

class YYParser {
 public:
  YYParser() = default;
  YYParser(const YYParser&) = delete;
  YYParser& operator=(const YYParser&) = delete;
  // Deletes nothing: FinalizePreprocessor releases what the parser owns.
  virtual ~YYParser();
  // Frees the scanner's buffers.
  virtual void PaDestroyLexer() = 0;
  // Runs the grammar over the current input; 1 when the compile has failed.
  virtual int PaYYParse(TParseContext& context) = 0;
  // Gives the preprocessor state the scanner's hooks and the language flag;
  // nothing for null.
  virtual void PaLoadYYVars(CPPStruct* state) = 0;

  // Creates the atom table and the preprocessor state (with the built-in
  // macros) and stores them and the parser in the context's first three
  // fields; 0 when either could not be made.
  int InitializeState(TParseContext& context);
  // Clears the stream and symbol counters and gives the preprocessor an empty
  // input stream; answers 0.
  int InitPreprocessor();
  // Preprocesses and parses one batch of NUL-terminated strings: 0 when it
  // parsed without an error (or there was nothing to parse), 1 otherwise.
  // lengths must be null. userSource is 0 for the extension preamble and 1 for
  // the application's strings.
  int ParseStrings(char** strings, long* lengths, int count, TParseContext& context, int userSource);
  // The token pump, for the scanner's input routine: puts the text of the next
  // preprocessed token into buffer with its NUL and answers its length; 0 at
  // the end of the input; maximumSize, copying nothing, for a text of that
  // length or longer. Directives, macro expansion and comments are resolved on
  // the way.
  int GetLexToken(char* buffer, int maximumSize);
  // Deletes the preprocessor state and the atom table and gathers the
  // counters; answers 0.
  int FinalizePreprocessor();
  // Copies the preprocessor's allocation counters into the statistics words.
  void GatherTrackingInfo();

  CPPStruct* GetPreprocessor() const { return cpp; }
  AtomTable* GetAtomTable() const { return atoms; }
  const uint32_t* GetStatistics() const { return statistics; }
  int GetTokenCount() const { return tokenCount; }

 protected:
  void ClearTokenCount() { tokenCount = 0; }

 private:
  // Ends the input for the scanner; an open conditional is reported first.
  int EndOfInput();
  // Releases what a batch left: streams still stacked (a parse that stopped
  // inside an expansion), the stream of the later strings, and first.
  void EndBatch(InputStream* first);

  CPPStruct* cpp = nullptr;
  AtomTable* atoms = nullptr;
  // The per-class allocation counters: the 15 "in" counters, then the 15
  // matching "out" counters. Totals since the library was loaded.
  uint32_t statistics[30] = {};
  // GetLexToken calls since the last PaYYParse.
  int tokenCount = 0;
};

// The parser of the GLSL ES 1.00 grammar.
class YY2Parser : public YYParser {
 public:
  void PaDestroyLexer() override;
  int PaYYParse(TParseContext& context) override;
  void PaLoadYYVars(CPPStruct* state) override;
};

// The parser of the GLSL ES 3.00 grammar.
class YY3Parser : public YYParser {
 public:
  void PaDestroyLexer() override;
  int PaYYParse(TParseContext& context) override;
  void PaLoadYYVars(CPPStruct* state) override;
};
