// The parse context of one GLSL compile: the state the preprocessor, the
// scanners and the grammar share, and the front end's diagnostic routine.
//
// For now this holds only the fields the preprocessor reads and writes, under
// their final names and in the order of the full record; the semantic checks
// and the remaining fields come with the rest of the front end.
#pragma once

#include <cstdint>

#include "frontend/info_sink.h"
#include "frontend/pool_alloc.h"

class CPPStruct;
class YYParser;
class AtomTable;

// Number of extensions the front end knows (index 0 to 8).
constexpr int kExtensionCount = 9;

class TParseContext {
 public:
  explicit TParseContext(TInfoSink& sink) : infoSink(sink) {}
  TParseContext(const TParseContext&) = delete;
  TParseContext& operator=(const TParseContext&) = delete;

  // Appends "ERROR: ", the location, ": '", token, "' : ", reason, " ", the
  // extra text (formatted into at most 399 characters) and "\n" to the info
  // log; sets errorFlag and counts the error.
  void error(int line, const char* reason, const char* token, const char* extraInfoFormat, ...)
      __attribute__((format(printf, 5, 6)));
  void recover() { errorFlag = true; }

  CPPStruct* preprocessor = nullptr;
  YYParser* parser = nullptr;
  AtomTable* atomTable = nullptr;
  TInfoSink& infoSink;
  bool pragmaOptimize = true;
  bool pragmaDebug = false;
  bool flatVaryingPragma = false;
  // Text the preprocessor assembles for its messages; empty between reports.
  TString preprocessorMessage;
  uint32_t enabledExtensions = 0;
  int32_t errorCount = 0;
  // By extension index: 1 require, 2 enable, 3 warn, 4 disable.
  uint32_t extensionBehavior[kExtensionCount] = {};
  bool errorFlag = false;
  bool endOfInput = false;
};
