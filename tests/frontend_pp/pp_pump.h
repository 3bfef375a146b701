// A test loop that mirrors the parser driver's token pump: directive lines go
// to the dispatcher, identifiers to macro expansion, and every other token is
// handed over as its text.
#pragma once

#include <string>
#include <vector>

#include "pp_harness.h"

namespace pptest {

class PumpHarness : public PpHarness {
 public:
  explicit PumpHarness(int language = 1, int userSource = 1) : PpHarness(language) {
    cpp->InitScanner();
    cpp->Attach();
    cpp->userSource = userSource;
  }
  ~PumpHarness() {
    EndBatch();
    cpp->FreeScanner();
  }

  // One call of the pump: the text of the next token, or "" at the end.
  std::string NextText() {
    for (int i = 0; i < 1024; ++i) {
      if (cpp->currentStream == nullptr) return "";
      const int t = cpp->currentStream->LexScan(&value);
      if (t == -1) {
        cpp->CheckEof(t);
        return "";
      }
      if (t <= 0) return "";
      if (t == ' ') continue;
      if (t == '#') {
        if (cpp->previousToken == '\n' || cpp->previousToken == 0) {
          const int r = cpp->DispatchCPPline(&value, cpp->currentStream->tokensSeen);
          if (r == -1) {
            cpp->CheckEof(r);
            return "";
          }
          if (cpp->currentStream == nullptr) return "";
          cpp->currentStream->nothingSeenYet = 0;
          continue;
        }
        cpp->CPPErrorToInfoLog(
            "preprocessor command must not be preceded by any other statement in that line");
        return "";
      }
      cpp->previousToken = t;
      if (t == '\n') continue;
      // The token may have ended the input (the stream is gone then).
      if (cpp->currentStream != nullptr) {
        cpp->currentStream->nothingSeenYet = 0;
        if (cpp->nestingDepth == 0) cpp->currentStream->tokensSeen = 1;
      }
      if (t == CPP_IDENTIFIER && cpp->MacroExpand(value.atom, &value) != 0) continue;
      lastCode = t;
      if (t == CPP_IDENTIFIER) return atoms->GetAtomString(value.atom);
      if (t == CPP_INTCONSTANT || t == CPP_FLOATCONSTANT) return value.text;
      return atoms->GetAtomString(t);
    }
    cpp->CPPErrorToInfoLog("yyparser token is too long");
    return "";
  }

  // Everything handed over, joined by single blanks.
  std::string Run(const std::vector<std::string>& strings) {
    SetStrings(strings);
    std::string out;
    for (std::string t = NextText(); !t.empty(); t = NextText()) {
      if (!out.empty()) out += ' ';
      out += t;
    }
    return out;
  }
  std::string Run(const std::string& source) { return Run(std::vector<std::string>{source}); }

  // The extra text of every error and diagnostic report, in order.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    const std::string log = InfoLog();
    size_t start = 0;
    while (start < log.size()) {
      size_t end = log.find('\n', start);
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(start, end - start);
      for (const char* marker : {"GLSL compile error:  ", "GLSL error: "}) {
        const size_t at = line.find(marker);
        if (at != std::string::npos) {
          out.push_back(line.substr(at + std::string(marker).size()));
          break;
        }
      }
      start = end + 1;
    }
    return out;
  }

  int lastCode = 0;
};

}  // namespace pptest
