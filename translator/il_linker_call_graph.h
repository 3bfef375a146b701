// The call graph of one stage: every function is defined once, main exists,
// every called function has a body and nothing calls itself directly or
// through others. The walk from main fixes the order in which the stage's
// functions are emitted and writes into every call site the emission position
// of its callee.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frontend/info_sink.h"
#include "translator/kyv_function.h"

class CallGraphAnalyser {
 public:
  // Enters the stage's functions by mangled name. At the first name already
  // entered, reports it and answers false; the functions before it stay.
  bool addFunctionSet(const std::vector<KyvFunction*>& functions, TInfoSink& infoSink);
  // Walks from main; answers false with one message when main is missing or
  // the walk fails.
  bool resolve(TInfoSink& infoSink);
  bool traverse(KyvFunction* function, TInfoSink& infoSink);
  // The functions main reaches, in the order the walk first reached them
  // (depth-first preorder; main first).
  std::vector<KyvFunction*>& getFunctions() { return visitList; }
  // Empties the function table and the visit list.
  void clear();

 private:
  // The analyser owns none of the functions.
  std::map<std::string, KyvFunction*> functionTable;
  std::vector<KyvFunction*> visitList;
  std::vector<KyvFunction*> callPath;
  // Lookups beside the two lists, so a call site costs a logarithmic search
  // and not a scan of the lists.
  std::map<const KyvFunction*, int32_t> visitIndex;
  std::set<const KyvFunction*> onCallPath;
};
