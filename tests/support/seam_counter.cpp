#include "seam_counter.h"

#include <algorithm>

#include "backend/ir/compile_passes.h"
#include "backend/opt/peephole/peephole_pending.h"
#include "backend/opt/peephole/rewrite_pending.h"
#include "backend/opt/ssa/ssa_pending.h"
#include "backend/sched/scheduler.h"

namespace vxtest {

namespace {

// One counter per entry of StillOpenList, in that order.
enum Seam : unsigned {
  kReMapChannels,
  kFindParallels,
  kPackInstructions,
  kMixEncodedConstant,
  kCorrectMixAsPWInput,
  kReduceLoadStoreChains,
  kMoveInputFetchesOutOfCF,
  kForwardSubFetchInsts,
  kWhileToFor,
  kMergeExportInstruction,
  kMergeExportInstructionWithoutUseVectors,
  kSeamCount
};

const char* const kNames[kSeamCount] = {
    "reMapChannels",
    "findParallels",
    "packInstructions",
    "mixEncodedConstant",
    "correctMixAsPWInput",
    "reduceLoadStoreChains",
    "moveInputFetchesOutOfCF",
    "forwardSubFetchInsts",
    "whileToFor",
    "mergeExportInstruction",
    "mergeExportInstructionWithoutUseVectors",
};

unsigned g_calls[kSeamCount];

// The tables the counting ones forward to, and the counting tables.
CompilePasses g_passes;
SsaPendingPasses g_ssa;
PeepholePending g_peephole;
RewritePending g_rewrite;
SchedPendingPasses g_sched;

CompilePasses MakePasses() {
  CompilePasses t = DefaultCompilePasses();
  t.reMapChannels = [](CFG* c) {
    ++g_calls[kReMapChannels];
    DefaultCompilePasses().reMapChannels(c);
  };
  t.findParallels = [](CFG* c) {
    ++g_calls[kFindParallels];
    DefaultCompilePasses().findParallels(c);
  };
  t.packInstructions = [](CFG* c) {
    ++g_calls[kPackInstructions];
    DefaultCompilePasses().packInstructions(c);
  };
  return t;
}

SsaPendingPasses MakeSsa() { return DefaultSsaPendingPasses(); }

PeepholePending MakePeephole() {
  PeepholePending t = DefaultPeepholePending();
  t.mixEncodedConstant = [](IRInst* u, int o, IRInst* i, CFG* c) {
    ++g_calls[kMixEncodedConstant];
    return DefaultPeepholePending().mixEncodedConstant(u, o, i, c);
  };
  t.correctMixAsPWInput = [](IRInst* u, int o, IRInst* i, CFG* c) {
    ++g_calls[kCorrectMixAsPWInput];
    return DefaultPeepholePending().correctMixAsPWInput(u, o, i, c);
  };
  return t;
}

RewritePending MakeRewrite() {
  RewritePending t = DefaultRewritePending();
  t.reduceLoadStoreChains = [](CFG* c) {
    ++g_calls[kReduceLoadStoreChains];
    DefaultRewritePending().reduceLoadStoreChains(c);
  };
  t.moveInputFetchesOutOfCF = [](CFG* c) {
    ++g_calls[kMoveInputFetchesOutOfCF];
    DefaultRewritePending().moveInputFetchesOutOfCF(c);
  };
  t.forwardSubFetchInsts = [](CFG* c) {
    ++g_calls[kForwardSubFetchInsts];
    DefaultRewritePending().forwardSubFetchInsts(c);
  };
  t.whileToFor = [](CFG* c) {
    ++g_calls[kWhileToFor];
    return DefaultRewritePending().whileToFor(c);
  };
  t.mergeExportInstruction = [](IRInst* i, CFG* c) {
    ++g_calls[kMergeExportInstruction];
    DefaultRewritePending().mergeExportInstruction(i, c);
  };
  t.mergeExportInstructionWithoutUseVectors = [](IRInst* i, CFG* c) {
    ++g_calls[kMergeExportInstructionWithoutUseVectors];
    DefaultRewritePending().mergeExportInstructionWithoutUseVectors(i, c);
  };
  return t;
}

SchedPendingPasses MakeSched() { return DefaultSchedPendingPasses(); }

}  // namespace

SeamCounter::SeamCounter() {
  std::fill(std::begin(g_calls), std::end(g_calls), 0u);
  g_passes = MakePasses();
  g_ssa = MakeSsa();
  g_peephole = MakePeephole();
  g_rewrite = MakeRewrite();
  g_sched = MakeSched();
  SetCompilePasses(&g_passes);
  SetSsaPendingPasses(&g_ssa);
  SetPeepholePending(&g_peephole);
  SetRewritePending(&g_rewrite);
  SetSchedPendingPasses(&g_sched);
}

SeamCounter::~SeamCounter() {
  SetCompilePasses(nullptr);
  SetSsaPendingPasses(nullptr);
  SetPeepholePending(nullptr);
  SetRewritePending(nullptr);
  SetSchedPendingPasses(nullptr);
}

const std::vector<std::string>& SeamCounter::StillOpenList() {
  static const std::vector<std::string> names(std::begin(kNames), std::end(kNames));
  return names;
}

bool SeamCounter::StillOpen(const std::string& name) {
  const auto& names = StillOpenList();
  return std::find(names.begin(), names.end(), name) != names.end();
}

unsigned SeamCounter::Calls(const std::string& name) const {
  for (unsigned k = 0; k < kSeamCount; ++k) {
    if (name == kNames[k]) return g_calls[k];
  }
  return 0;
}

std::vector<std::string> SeamCounter::ReachedNames() const {
  std::vector<std::string> names;
  for (unsigned k = 0; k < kSeamCount; ++k) {
    if (g_calls[k] != 0) names.push_back(kNames[k]);
  }
  return names;
}

std::string SeamCounter::Reached() const {
  std::string text;
  for (unsigned k = 0; k < kSeamCount; ++k) {
    if (g_calls[k] == 0) continue;
    if (!text.empty()) text += ", ";
    text += std::string(kNames[k]) + " (" + std::to_string(g_calls[k]) + (g_calls[k] == 1 ? " call)" : " calls)");
  }
  return text.empty() ? "none" : text;
}

unsigned SeamCounter::Total() const {
  unsigned n = 0;
  for (unsigned c : g_calls) n += c;
  return n;
}

}  // namespace vxtest
