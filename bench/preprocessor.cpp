// Preprocessing throughput: a synthetic shader with comments, numbers, macros
// (object-like and function-like, nested calls) and conditional groups, run
// through the same steps as the token pump. Reports source bytes per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/info_sink.h"
#include "frontend/parse_context.h"
#include "frontend/pool_alloc.h"
#include "frontend/preprocessor/atom_table.h"
#include "frontend/preprocessor/cpp_struct.h"
#include "frontend/preprocessor/input_stream.h"

namespace {

std::string MakeShader(int blocks) {
  std::string s =
      "#version 300 es\nprecision highp float;\n#define SCALE 2.5\n"
      "#define MAD(a, b, c) ((a) * (b) + (c))\n#define SQ(x) MAD(x, x, 0.0)\n";
  for (int i = 0; i < blocks; ++i) {
    const std::string n = std::to_string(i);
    s += "/* block " + n + " */\nuniform vec4 u" + n + ";\n";
    s += "#if defined(SCALE) && " + n + " % 3 == 0\n";
    s += "float f" + n + "(float v) { return SQ(MAD(v, SCALE, 0x1F)) + 1.5e-3; } // tail\n";
    s += "#else\nfloat f" + n + "(float v) { return v * " + n + ".0; }\n#endif\n";
  }
  return s;
}

// Defines macros M0 ... M(defines - 1), their atoms handed out in that order by
// #undef lines, then defined either in increasing reversed-atom order (which
// makes an ordered tree without rebalancing a single chain) or in name order,
// then used `uses` times, ten to a line.
size_t Preprocess(std::string& text, int* firstFreeAtom = nullptr);

std::string MakeMacroShader(int defines, int uses, bool chainOrder) {
  // The first atom a fresh preprocessor hands to a new name.
  int base = 0;
  std::string empty;
  Preprocess(empty, &base);
  std::vector<int> order;
  for (int i = 0; i < defines; ++i) order.push_back(i);
  if (chainOrder)
    std::sort(order.begin(), order.end(),
              [base](int a, int b) { return AtomTable::Reverse(base + a) < AtomTable::Reverse(base + b); });
  std::string s;
  for (int i = 0; i < defines; ++i) s += "#undef M" + std::to_string(i) + "\n";
  for (int i : order) s += "#define M" + std::to_string(i) + " 1\n";
  for (int i = 0; i < uses; ++i) {
    s += "M" + std::to_string((static_cast<int64_t>(i) * 7919) % defines);
    s += i % 10 == 9 ? "\n" : " ";
  }
  return s;
}

// Runs the text through the token pump's steps; firstFreeAtom, when given,
// receives the first atom left for the text's own names.
size_t Preprocess(std::string& text, int* firstFreeAtom) {
  TInfoSink sink;
  TParseContext context(sink);
  int lineWord = 1;
  AtomTable* atoms = AtomTable::NewCompileTable();
  CPPStruct* cpp = new CPPStruct(atoms, context);
  cpp->lineWord = &lineWord;
  cpp->InitScanner();
  cpp->Attach();
  if (firstFreeAtom != nullptr) *firstFreeAtom = atoms->NextFree();
  char* strings[1] = {text.data()};
  InputStream* first = new InputStream(1, nullptr, strings[0], cpp, atoms);
  cpp->currentStream = first;
  cpp->strings = strings;
  cpp->stringCount = 1;
  yystypepp value{};
  size_t handed = 0;
  for (;;) {
    if (cpp->currentStream == nullptr) break;
    const int t = cpp->currentStream->LexScan(&value);
    if (t <= 0) break;
    if (t == ' ') continue;
    if (t == '#' && (cpp->previousToken == '\n' || cpp->previousToken == 0)) {
      if (cpp->DispatchCPPline(&value, cpp->currentStream->tokensSeen) == -1) break;
      continue;
    }
    cpp->previousToken = t;
    if (t == '\n') continue;
    if (t == CPP_IDENTIFIER && cpp->MacroExpand(value.atom, &value) != 0) continue;
    const char* s = t == CPP_IDENTIFIER ? atoms->GetAtomString(value.atom)
                    : (t == CPP_INTCONSTANT || t == CPP_FLOATCONSTANT) ? value.text
                                                                         : atoms->GetAtomString(t);
    handed += std::strlen(s);
  }
  cpp->PopStreamsDownTo(first);
  cpp->FreeStringStream();
  cpp->currentStream = nullptr;
  delete first;
  cpp->FreeScanner();
  delete cpp;
  AtomTable::DeleteCompileTable(atoms);
  return handed;
}

void BM_Preprocess(benchmark::State& state) {
  std::string text = MakeShader(static_cast<int>(state.range(0)));
  TPoolAllocator& pool = GetGlobalPoolAllocator();
  for (auto _ : state) {
    pool.push();
    benchmark::DoNotOptimize(Preprocess(text));
    pool.pop();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["source_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_Preprocess)->Arg(10)->Arg(1000);

// Arguments: defines, uses, chain order (1) or name order (0). Macro lookups
// go through an index, so both orders take time linear in the uses.
void BM_MacroChain(benchmark::State& state) {
  std::string text =
      MakeMacroShader(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0);
  TPoolAllocator& pool = GetGlobalPoolAllocator();
  for (auto _ : state) {
    pool.push();
    benchmark::DoNotOptimize(Preprocess(text));
    pool.pop();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["source_bytes"] = static_cast<double>(text.size());
  state.counters["uses_per_second"] = benchmark::Counter(
      static_cast<double>(state.range(1)) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MacroChain)
    ->Args({20000, 300000, 1})
    ->Args({20000, 300000, 0})
    ->Args({20000, 150000, 1})
    ->Args({2000, 300000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
