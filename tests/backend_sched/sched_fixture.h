// Hand-built blocks for the scheduler: the export fixture's graphs (values
// linked to their inputs, literal loads in the entry block, exports) plus a
// Scheduler set up the way Scheduler::Run sets it up, and edge queries.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "backend/sched/resource_model.h"
#include "backend/sched/scheduler.h"
#include "backend/sched/thread_model.h"
#include "backend/target/dask_sched_models.h"
#include "tests/backend_exports/exports_fixture.h"

namespace schedtest {

namespace O = OpTables;
using exptest::Mask;
using exptest::Swz;

struct SchedFixture : exptest::ExportsFixture {
  void SetUp() override {
    ExportsFixture::SetUp();
    Kind(1);
  }
  void TearDown() override {
    SetSchedPassHooks(nullptr);
    ExportsFixture::TearDown();
  }

  // A scheduler with the target's models, as Run leaves it before blocks.
  Scheduler& Sched() {
    new (&s) Scheduler();
    s.compiler = compiler;
    s.cfg = cfg;
    s.resourceModel = compiler->GetTargetSchedModel();
    s.threadModel = compiler->GetTargetThreadModel();
    s.regBudget = compiler->target->GetTempLimit(compiler) + compiler->target->GetAltTempLimit(compiler);
    return s;
  }
  vxtest::JumpResult Graph(Block* b) {
    Sched();
    return Run([&] { s.BuildGraph(b); });
  }
  // The block's graph with channel uses and priorities as its scheduling
  // starts, the given model, an empty current group and the cycle.
  vxtest::JumpResult Begin(Block* b, ResourceModel* model, int cycle) {
    const vxtest::JumpResult r = Graph(b);
    if (r.jumped) return r;
    s.resourceModel = model;
    s.cycle = cycle;
    return Run([&] {
      Arena* ir = compiler->MakeAp(Compiler::kIRArena);
      s.localRegs = bitset::Create(ir, 64);
      s.ComputeNumbers(0);
      s.group = new (ir) ParallelGroup();
    });
  }
  SchedNode* N(const IRInst* i) const { return s.NodeOf(i); }

  // Kinds of the edges from a to b, in the order made.
  std::vector<int> Kinds(const IRInst* a, const IRInst* b) const {
    std::vector<int> out;
    SchedNode* from = N(a);
    SchedNode* to = N(b);
    if (from == nullptr || to == nullptr) return out;
    for (uint32_t k = 0; k < from->succEdges->Count(); ++k) {
      const SchedEdge* e = (*from->succEdges)[k];
      if (e->to == to) out.push_back(static_cast<int>(e->kind));
    }
    return out;
  }
  bool Has(const IRInst* a, const IRInst* b, int kind) const {
    for (int k : Kinds(a, b))
      if (k == kind) return true;
    return false;
  }
  // Edges of the block that are not flow or partial-write edges.
  int OrderingEdges() const {
    int n = 0;
    for (uint32_t i = 0; i < s.nodes->Count(); ++i) {
      const SchedNode* node = (*s.nodes)[i];
      for (uint32_t k = 0; k < node->succEdges->Count(); ++k) {
        const DepType kind = (*node->succEdges)[k]->kind;
        n += kind != kDepFlow && kind != kDepPartialWrite;
      }
    }
    return n;
  }
  // An instruction writing the register (t, n) from the inputs.
  IRInst* Write(Block* b, O::Op op, O::RegType t, int n, std::initializer_list<IRInst*> ins) {
    return Op(b, op, ins, SwizzleOrMaskInfo(exptest::kAll), t, n);
  }

  Scheduler s;
};

}  // namespace schedtest
