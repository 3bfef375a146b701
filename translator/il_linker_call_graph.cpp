/*
 * Collects a stage's functions in a name table, then walks the calls depth first from main,
 * looking up each callee by name. The table must be filled before resolve, which resets the walk's
 * state but keeps the table. A failed walk stops at once and leaves a partial visit list.
 */
#include "translator/il_linker_call_graph.h"

namespace {

// The mangled name of main.
const char kMainName[] = "main(";

}  // namespace

bool CallGraphAnalyser::addFunctionSet(const std::vector<KyvFunction*>& functions, TInfoSink& infoSink) {
  for (KyvFunction* f : functions) {
    if (f == nullptr) continue;
    if (!functionTable.emplace(f->name, f).second) {
      infoSink.info.append("function ");
      infoSink.info.append(f->name);
      infoSink.info.append(" defined twice.\n");
      return false;
    }
  }
  return true;
}

bool CallGraphAnalyser::resolve(TInfoSink& infoSink) {
  // A failed traverse returns without popping its path, so leftovers would look like recursion in
  // the next walk.
  visitList.clear();
  visitIndex.clear();
  callPath.clear();
  onCallPath.clear();
  auto main = functionTable.find(kMainName);
  if (main == functionTable.end()) {
    infoSink.info.append("The main function is missing.\n");
    return false;
  }
  return traverse(main->second, infoSink);
}

bool CallGraphAnalyser::traverse(KyvFunction* function, TInfoSink& infoSink) {
  if (visitIndex.count(function) != 0) return true;
  // Taken before the push, so the index equals the function's place in visitList; main gets 0.
  visitIndex.emplace(function, static_cast<int32_t>(visitList.size()));
  visitList.push_back(function);
  callPath.push_back(function);
  onCallPath.insert(function);
  for (KyvFunction::CallSite& site : function->callSites) {
    auto callee = functionTable.find(site.callee);
    if (callee == functionTable.end()) {
      infoSink.info.append("Function ");
      infoSink.info.append(site.callee);
      infoSink.info.append(" is not implemented.\n");
      return false;
    }
    // Must precede the traverse call, which answers true for a function already visited and would
    // hide the cycle.
    if (onCallPath.count(callee->second) != 0) {
      infoSink.info.append("Function ");
      infoSink.info.append(site.callee);
      infoSink.info.append(" called recursively.\n");
      return false;
    }
    if (!traverse(callee->second, infoSink)) return false;
    // If main calls a then b, and a calls b, the order is main, a, b: both calls to b get 2.
    site.position = visitIndex[callee->second];
  }
  callPath.pop_back();
  onCallPath.erase(function);
  return true;
}

void CallGraphAnalyser::clear() {
  functionTable.clear();
  visitList.clear();
  visitIndex.clear();
}
