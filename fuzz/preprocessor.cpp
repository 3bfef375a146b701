// Runs the preprocessor over arbitrary source strings, the way the token pump
// drives it: directives, macro expansion and tokens handed over as text.
// Input: first byte = language (bit 0) and user-source flag (bit 1); the rest
// is split at NUL bytes into at most 8 source strings. Its libFuzzer flags are
// in preprocessor.options.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/info_sink.h"
#include "frontend/parse_context.h"
#include "frontend/pool_alloc.h"
#include "frontend/preprocessor/atom_table.h"
#include "frontend/preprocessor/cpp_struct.h"
#include "frontend/preprocessor/input_stream.h"
#include "fuzz/frontend_setup.h"
#include "platform/pvx_test_hooks.h"

namespace {

// Every input runs against a small budget of macro expansion: inputs that
// expand exponentially (each level using its argument twice) are common among
// the mutations, and each would otherwise replay the full budget of a compile,
// one to two seconds per input in this build. Short inputs expand far less than
// this when they do not explode, and the budget's own path is reached often.
constexpr int kFuzzExpansionBudget = 1 << 11;
// A compile's atom table starts with 18,253 slots and 272 KB of strings; taking
// and clearing that for every input cost more than preprocessing a small one.
// A small table serves these short inputs, and since it must grow it also
// exercises the table's growth, where every string moves.
constexpr int kFuzzHashSize = 1021;
constexpr int kFuzzStringSize = 4096;

// One call of the pump; false at the end of the input.
bool PumpOne(CPPStruct* cpp, AtomTable* atoms, yystypepp* value) {
  for (int i = 0; i < 1024; ++i) {
    if (cpp->currentStream == nullptr) return false;
    const int t = cpp->currentStream->LexScan(value);
    if (t == -1) {
      cpp->CheckEof(t);
      return false;
    }
    if (t <= 0) return false;
    if (t == ' ') continue;
    if (t == '#') {
      if (cpp->previousToken != '\n' && cpp->previousToken != 0) return false;
      const int r = cpp->DispatchCPPline(value, cpp->currentStream->tokensSeen);
      if (r == -1 || cpp->currentStream == nullptr) return false;
      cpp->currentStream->nothingSeenYet = 0;
      continue;
    }
    cpp->previousToken = t;
    if (t == '\n') continue;
    if (cpp->currentStream != nullptr) {
      cpp->currentStream->nothingSeenYet = 0;
      if (cpp->nestingDepth == 0) cpp->currentStream->tokensSeen = 1;
    }
    if (t == CPP_IDENTIFIER && cpp->MacroExpand(value->atom, value) != 0) continue;
    const char* text = t == CPP_IDENTIFIER ? atoms->GetAtomString(value->atom)
                       : (t == CPP_INTCONSTANT || t == CPP_FLOATCONSTANT) ? value->text
                                                                            : atoms->GetAtomString(t);
    return std::strlen(text) < 8192;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  pvx::SetLogSink(&fuzzsetup::QuietSink, nullptr, true);
  const int flags = data[0];
  std::vector<std::string> texts(1);
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      if (texts.size() == 8) break;
      texts.emplace_back();
    } else {
      texts.back().push_back(static_cast<char>(data[i]));
    }
  }
  std::vector<char*> strings;
  for (std::string& s : texts) strings.push_back(s.data());

  GetGlobalPoolAllocator().push();
  {
    TInfoSink sink;
    TParseContext context(sink);
    int lineWord = 1;
    AtomTable* atoms = new AtomTable(kFuzzHashSize, kFuzzStringSize, 0);
    CPPStruct* cpp = new CPPStruct(atoms, context);
    cpp->SetExpansionBudget(kFuzzExpansionBudget);
    cpp->lineWord = &lineWord;
    cpp->language = flags & 1;
    cpp->userSource = (flags >> 1) & 1;
    cpp->InitScanner();
    cpp->Attach();
    InputStream* first = new InputStream(1, nullptr, strings[0], cpp, atoms);
    cpp->currentStream = first;
    cpp->strings = strings.data();
    cpp->stringCount = static_cast<int>(strings.size());
    cpp->stringIndex = 0;
    yystypepp value{};
    // A second bound, independent of the budget: the run stops after a fixed
    // number of tokens handed over.
    for (int handed = 0; handed < 100000 && PumpOne(cpp, atoms, &value); ++handed) {
    }
    cpp->PopStreamsDownTo(first);
    cpp->FreeStringStream();
    cpp->currentStream = nullptr;
    delete first;
    cpp->FreeScanner();
    delete cpp;
    delete atoms;
  }
  GetGlobalPoolAllocator().pop();
  pvx::ClearLogSink();
  return 0;
}
