// Builds a random straight-line pixel shader from the input bytes (ALU
// operations over a few values, partial writes, fetches, a kill, an
// allocation, exports), schedules it with the Zentho models and requires the
// rebuilt block to be sound: every instruction once (or dropped as dead),
// issue groups the models accept, no read of a value not yet computed, and
// every released dependence edge honoured with its latency. A failure through
// the compiler's error exit is a fault as well: every generated block is
// schedulable.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "backend/sched/scheduler.h"
#include "tests/support/sched_blocks.h"
#include "tests/support/ssa_shader.h"

namespace {

namespace O = OpTables;

constexpr int kInstructionBudget = 120;

vxtest::SchedRecord* g_record = nullptr;
std::set<const IRInst*>* g_before = nullptr;
std::set<const IRInst*>* g_dead = nullptr;
std::string* g_fault = nullptr;

void RecordIssue(Scheduler* s, SchedNode* node) {
  g_record->Issued(node);
  DefaultSchedServicePasses().enableDepSuccessors(s, node);
}
void RecordDead(Scheduler* s, SchedNode* node) {
  g_dead->insert(node->inst);
  DefaultSchedServicePasses().skipDeadInst(s, node);
}
void CheckedBlock(Scheduler* s, Block* b) {
  for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next)
    g_before->insert(static_cast<IRInst*>(static_cast<DListNode*>(p)));
  s->ScheduleBlock(b);
  std::set<const IRInst*> after;
  for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
    const IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
    if (!after.insert(i).second && g_fault->empty()) *g_fault = "an instruction placed twice";
  }
  for (const IRInst* i : *g_before)
    if (!after.count(i) && !g_dead->count(i) && g_fault->empty()) *g_fault = "instruction " + std::to_string(i->id) + " lost";
  if (g_fault->empty()) *g_fault = vxtest::CheckScheduledBlock(b, s->compiler, g_record);
  if (g_fault->empty()) *g_fault = g_record->CheckLatencies();
  if (g_fault->empty()) *g_fault = vxtest::CheckPoolRegisters(s->cfg, b, s->regBudget);
  if (!g_fault->empty()) {
    // The rebuilt block, one group a line, for the report.
    for (const std::vector<IRInst*>& g : vxtest::IssueGroups(b)) {
      std::string line = "group:";
      for (const IRInst* i : g) {
        line += " " + std::to_string(i->id) + "=op" + std::to_string(i->opInfo->opcode) + "(";
        for (int k = 1; k <= i->numInputs; ++k) {
          const IRInst* d = i->GetParm(k);
          line += (k > 1 ? "," : "") + (d != nullptr ? std::to_string(d->id) : std::string("-"));
        }
        line += ")";
        auto at = g_record->issued.find(i);
        if (at != g_record->issued.end()) line += "@" + std::to_string(at->second);
      }
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }
}

SwizzleOrMaskInfo RandomMask(vxtest::ByteSource& bytes) {
  uint32_t m = 1 + bytes.Next(15);
  return SwizzleOrMaskInfo((m & 1) ? 0 : 1, (m & 2) ? 0 : 1, (m & 4) ? 0 : 1, (m & 8) ? 0 : 1);
}
// Selectors reading only channels that def writes: a read of a channel
// nothing wrote would be an undefined value, which no compile produces.
SwizzleOrMaskInfo RandomSwizzle(vxtest::ByteSource& bytes, const IRInst* def) {
  int written[4];
  int n = 0;
  for (int c = 0; c < 4; ++c)
    if (def->operands[0].swizzle[c] != 1) written[n++] = c;
  if (n == 0) return SwizzleOrMaskInfo(kIdentitySwizzle);
  SwizzleOrMaskInfo s;
  for (int c = 0; c < 4; ++c) s.Set(c, written[bytes.Next(static_cast<uint32_t>(n))]);
  return s;
}

// Nothing with a destructor lives in this frame across a call that can fail.
bool BuildAndSchedule(Compiler* c, const uint8_t* data, size_t size) {
  if (setjmp(*c->jumpBuffer) != 0) return false;
  vxtest::SchedBlockBuilder g(c, 1);
  vxtest::ByteSource bytes(data, size);
  IRInst* values[8];
  int count = 0;
  for (int k = 0; k < 3; ++k) values[count++] = g.Literal(static_cast<float>(k + 1));
  auto pick = [&] { return values[bytes.Next(static_cast<uint32_t>(count))]; };
  auto keep = [&](IRInst* v) {
    if (count < 8) {
      values[count++] = v;
    } else {
      values[3 + bytes.Next(5)] = v;
    }
  };
  bool killed = false;
  bool allocated = false;
  int exports = 0;
  for (int n = 0; n < kInstructionBudget && !bytes.Exhausted(); ++n) {
    const uint32_t what = bytes.Next(16);
    if (what < 9) {
      static constexpr O::Op kOps[] = {O::IrAddFloat, O::IrMulFloat, O::IrMulAddFloat, O::IrMaxFloat, O::IrMovFloat};
      const O::Op op = kOps[bytes.Next(5)];
      IRInst* v = nullptr;
      IRInst* a = pick();
      IRInst* b = pick();
      IRInst* c = pick();
      if (op == O::IrMulAddFloat) {
        v = g.Alu(op, {a, b, c}, RandomMask(bytes),
                  {RandomSwizzle(bytes, a), RandomSwizzle(bytes, b), RandomSwizzle(bytes, c)});
      } else if (op == O::IrMovFloat) {
        v = g.Alu(op, {a}, RandomMask(bytes), {RandomSwizzle(bytes, a)});
      } else {
        v = g.Alu(op, {a, b}, RandomMask(bytes), {RandomSwizzle(bytes, a), RandomSwizzle(bytes, b)});
      }
      if (bytes.Next(4) == 0) v->GetOperand(1)->flags |= kOperandNegate;
      keep(v);
    } else if (what < 11) {
      // A partial write of an earlier ALU result.
      IRInst* prior = pick();
      if (prior->opInfo->opKind == kOpKindLoadConst) continue;
      IRInst* a = pick();
      IRInst* v = g.Alu(O::IrMovFloat, {a}, RandomMask(bytes), {RandomSwizzle(bytes, a)});
      g.PartialWrite(v, prior);
      keep(v);
    } else if (what < 13) {
      keep(g.Fetch(pick(), static_cast<int>(bytes.Next(16)), RandomMask(bytes)));
    } else if (what == 13 && !killed) {
      killed = true;
      g.Kill(pick());
    } else if (what == 14 && !allocated) {
      allocated = true;
      g.Allocation();
    } else if (exports < 2) {
      IRInst* v = pick();
      if (v->opInfo->opKind == kOpKindLoadConst) continue;
      g.Export(O::kRegEC, exports++, v);
    }
  }
  // Something is always read.
  if (exports == 0) g.Export(O::kRegEC, 0, g.Alu(O::IrAddFloat, {values[0], pick()}, SwizzleOrMaskInfo(0u)));
  Scheduler scheduler;
  scheduler.Run(g.cfg());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vxtest::PlainCompiler plain;
  Compiler* c = plain.get();
  if (c == nullptr) return 0;
  c->resultCode = 0;
  vxtest::SchedRecord record;
  std::set<const IRInst*> before;
  std::set<const IRInst*> dead;
  std::string fault;
  g_record = &record;
  g_before = &before;
  g_dead = &dead;
  g_fault = &fault;
  SchedServicePasses services = DefaultSchedServicePasses();
  services.enableDepSuccessors = &RecordIssue;
  services.skipDeadInst = &RecordDead;
  SetSchedServicePasses(&services);
  SchedPassHooks pending = DefaultSchedPassHooks();
  pending.scheduleBlock = &CheckedBlock;
  SetSchedPassHooks(&pending);
  const bool ok = BuildAndSchedule(c, data, size);
  SetSchedPassHooks(nullptr);
  SetSchedServicePasses(nullptr);
  if (!ok) {
    std::fprintf(stderr, "scheduling failed with code %d\n", c->resultCode);
    std::abort();
  }
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  c->currentCfg = nullptr;
  c->WipeArena(Compiler::kScratchArena);
  c->WipeArena(Compiler::kIRArena);
  return 0;
}
