// Straight-line shaders for the scheduler, built without GoogleTest so that
// fuzz targets and benchmarks can use them: entry -> block -> exit with
// literals in the entry block, ALU operations, partial writes, fetches, a
// kill, an allocation and exports at the top of the exit block. And the
// checks a scheduled block must pass. Header only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/sched/resource_model.h"
#include "backend/sched/scheduler.h"
#include "backend/target/dask_sched_models.h"
#include "backend/target/hw_limits.h"
#include "tests/support/plain_compiler.h"

namespace vxtest {

// Builds the instructions of one block. Call under the Compiler's jump point.
class SchedBlockBuilder {
 public:
  using Op = OpTables::Op;

  // A fresh pixel (kind 1) or vertex (kind 0) shader graph entry -> b -> exit
  // in SSA form, with every physical register free.
  SchedBlockBuilder(Compiler* c, int shaderKind) : c_(c) {
    cfg_ = NewShaderGraph(c, shaderKind);
    cfg_->flags |= kCfgSsaForm | kCfgInSsaForm;
    Arena* ir = c->arenas[Compiler::kIRArena];
    int n = c->target->TotalInitialTempLimit(c);
    if (n < 32) n = 32;
    cfg_->availablePhysicals = AllSet(ir, n);
    cfg_->allocatablePhysicals = AllSet(ir, n);
    cfg_->vregTable->Init(shaderKind == 0);
    block_ = new (ir) Block(c);
    cfg_->InsertBefore(*cfg_->exitBlock, *block_);
    Block::MakePredAndSuccEdge(cfg_->entryBlock, block_);
    Block::MakePredAndSuccEdge(block_, cfg_->exitBlock);
  }

  CFG* cfg() const { return cfg_; }
  Block* block() const { return block_; }

  IRInst* Literal(float v) {
    IRInst* l = New(OpTables::IrLoadConst);
    l->operands[0].regType = OpTables::kRegK;
    l->operands[0].regNum = static_cast<int32_t>(l->id);
    Konst k{};
    k.kind = kKonstFloat;
    uint32_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    k.value = bits;
    for (int ch = 0; ch < 4; ++ch) SetKonst(l, ch, k);
    SetDefinedChannels(l, 0xF);
    cfg_->entryBlock->Append(*l);
    return l;
  }
  // Reads the channels def writes in place and, for the others, def's first
  // written channel: never a channel nothing wrote.
  static SwizzleOrMaskInfo ReadWritten(const IRInst* def) {
    int first = -1;
    for (int c = 0; c < 4 && first < 0; ++c)
      if (def->operands[0].swizzle[c] != 1) first = c;
    if (first < 0) return SwizzleOrMaskInfo(kIdentitySwizzle);
    SwizzleOrMaskInfo s;
    for (int c = 0; c < 4; ++c) s.Set(c, def->operands[0].swizzle[c] != 1 ? c : first);
    return s;
  }
  // op of the inputs (each read through swizzle, by default ReadWritten),
  // writing (t, n) with mask.
  IRInst* Alu(Op op, std::initializer_list<IRInst*> ins, SwizzleOrMaskInfo mask,
              std::initializer_list<SwizzleOrMaskInfo> swizzles = {}, OpTables::RegType t = OpTables::kRegR,
              int n = -1) {
    IRInst* i = New(op);
    int k = 1;
    for (IRInst* in : ins) {
      i->SetOperand(k, in, c_);
      i->GetOperand(k)->swizzle = in != nullptr ? ReadWritten(in) : SwizzleOrMaskInfo(kIdentitySwizzle);
      if (in != nullptr) ++in->useCount;
      ++k;
    }
    k = 1;
    for (SwizzleOrMaskInfo s : swizzles) i->GetOperand(k++)->swizzle = s;
    i->numInputs = static_cast<int32_t>(ins.size());
    i->numOutputs = 1;
    i->operands[0].regType = static_cast<uint32_t>(t);
    i->operands[0].regNum = n >= 0 ? n : static_cast<int32_t>(i->id);
    i->operands[0].swizzle = mask;
    block_->Append(*i);
    return i;
  }
  // i keeps the channels it does not write from prior, whose register it
  // writes.
  void PartialWrite(IRInst* i, IRInst* prior) {
    i->operands[0].regNum = prior->operands[0].regNum;
    i->SetOperand(i->numInputs + 1, prior, c_);
    i->GetOperand(i->numInputs + 1)->swizzle = SwizzleOrMaskInfo(0x04040404u);
    ++i->numInputs;
    i->flags |= kInstPartialWrite;
    ++prior->useCount;
  }
  IRInst* Fetch(IRInst* coord, int resource, SwizzleOrMaskInfo mask) {
    IRInst* f = Alu(OpTables::IrFetch3DNoiseMap, {coord}, mask);
    f->kindData[0] = static_cast<uint32_t>(resource);
    return f;
  }
  IRInst* Kill(IRInst* v) {
    return Alu(OpTables::IrKillGEFloat, {v, v}, SwizzleOrMaskInfo(0u), {}, OpTables::kRegKN, 0);
  }
  IRInst* Allocation() {
    IRInst* a = Alu(OpTables::IrAllocPos, {}, SwizzleOrMaskInfo(0u));
    return a;
  }
  // An export of value to output (t, n), at the top of the exit block after
  // the earlier exports.
  IRInst* Export(OpTables::RegType t, int n, IRInst* value, SwizzleOrMaskInfo mask = SwizzleOrMaskInfo(0u)) {
    IRInst* e = New(OpTables::IrExportFloat);
    e->operands[0].regType = static_cast<uint32_t>(t);
    e->operands[0].regNum = n;
    e->operands[0].swizzle = mask;
    e->SetOperand(1, value, c_);
    e->GetOperand(1)->swizzle = ReadWritten(value);
    e->numInputs = 1;
    e->kindData[4] = static_cast<uint32_t>(t);
    e->kindData[5] = static_cast<uint32_t>(n);
    e->flags |= kInstOutputSlot;
    ++value->useCount;
    if (lastExport_ == nullptr) {
      cfg_->exitBlock->Prepend(*e);
    } else {
      cfg_->exitBlock->InsertAfter(*lastExport_, *e);
    }
    lastExport_ = e;
    return e;
  }

 private:
  static bitset* AllSet(Arena* ir, int n) {
    bitset* s = bitset::Create(ir, static_cast<uint64_t>(n));
    for (uint64_t w = 0; w < s->wordCount; ++w) s->Words()[w] = 0xFFFFFFFFu;
    return s;
  }
  IRInst* New(Op op) { return new (c_->arenas[Compiler::kIRArena]) IRInst(op, c_); }

  Compiler* c_;
  CFG* cfg_ = nullptr;
  Block* block_ = nullptr;
  IRInst* lastExport_ = nullptr;
};

// What the scheduler did, recorded through its service table while a block
// is scheduled: issue cycles and the edges each issued node released.
struct SchedRecord {
  struct Edge {
    const IRInst* from;
    const IRInst* to;
    int latency;
  };
  std::map<const IRInst*, int> issued;
  std::vector<Edge> edges;
  std::set<std::pair<const IRInst*, const IRInst*>> zeroLatency;

  // Both directions: a split part gets its edges after its producers issued.
  void Issued(const SchedNode* node) {
    issued[node->inst] = node->issueCycle;
    auto note = [&](const SchedEdge* e) {
      edges.push_back({e->from->inst, e->to->inst, e->latency});
      if (e->latency == 0) zeroLatency.insert({e->from->inst, e->to->inst});
    };
    for (uint32_t k = 0; k < node->succEdges->Count(); ++k) note((*node->succEdges)[k]);
    for (uint32_t k = 0; k < node->predEdges->Count(); ++k) note((*node->predEdges)[k]);
  }
  // Every released edge: the target issued at least latency cycles after
  // its source.
  std::string CheckLatencies() const {
    for (const Edge& e : edges) {
      auto from = issued.find(e.from);
      auto to = issued.find(e.to);
      if (from == issued.end() || to == issued.end()) continue;
      if (to->second < from->second + e.latency) {
        return "instruction " + std::to_string(e.to->id) + " issued in cycle " + std::to_string(to->second) +
               ", before " + std::to_string(e.from->id) + " (cycle " + std::to_string(from->second) +
               ") plus latency " + std::to_string(e.latency);
      }
    }
    return {};
  }
};

// The block's instructions split into its issue groups.
inline std::vector<std::vector<IRInst*>> IssueGroups(Block* b) {
  std::vector<std::vector<IRInst*>> out;
  bool open = false;
  for (DListLink* p = b->entryInst->next; p != nullptr && p != b->exitInst; p = p->next) {
    IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
    if (!open) out.emplace_back();
    out.back().push_back(i);
    open = (i->flags & kInstGrouped) != 0;
  }
  return out;
}

// The shape of a scheduled block: pinned instructions first as one group,
// the last instruction closing its group, each group's slot-taking members
// passing the issue model's Check in order (a single one may have been
// forced), no read of a value from the same or a later group but through a
// latency-0 edge or a pre-subtract placed with its reader, and no
// instruction reading an illegal combination of constants. Empty when all
// hold.
inline std::string CheckScheduledBlock(Block* b, Compiler* c, const SchedRecord* record) {
  std::vector<std::vector<IRInst*>> groups = IssueGroups(b);
  std::map<const IRInst*, size_t> groupOf;
  for (size_t g = 0; g < groups.size(); ++g)
    for (IRInst* i : groups[g]) groupOf[i] = g;
  auto id = [](const IRInst* i) { return std::to_string(i->id); };
  if (!groups.empty()) {
    bool anyPinned = false;
    for (IRInst* i : groups[0]) anyPinned = anyPinned || IsPinnedInst(i);
    for (size_t g = 0; g < groups.size(); ++g) {
      for (IRInst* i : groups[g]) {
        const bool pinned = IsPinnedInst(i) && i->schedNodeNumber < 0;
        if (pinned && g != 0) return "pinned instruction " + id(i) + " outside the first group";
        if (g == 0 && anyPinned && !IsPinnedInst(i)) return "instruction " + id(i) + " grouped with the pinned ones";
      }
    }
    if ((groups.back().back()->flags & kInstGrouped) != 0) return "the last group runs into the exit marker";
  }
  ResourceModel* model = c->GetTargetSchedModel();
  if (model != nullptr) {
    model->Reset();
    for (const std::vector<IRInst*>& g : groups) {
      int slotted = 0;
      for (IRInst* i : g) slotted += model->GetCoissueType(i) != 0;
      for (IRInst* i : g) {
        if (model->GetCoissueType(i) == 0) continue;
        if (slotted > 1 && !model->Check(i)) return "instruction " + id(i) + " does not fit its group";
        model->Apply(i);
      }
      model->AdvanceCycle();
    }
    model->Reset();
  }
  for (size_t g = 0; g < groups.size(); ++g) {
    for (IRInst* i : groups[g]) {
      if (i->opInfo->opcode == static_cast<uint32_t>(OpTables::IrPhi)) continue;
      for (int k = 1; k <= i->numInputs; ++k) {
        const IRInst* d = i->GetParm(k);
        auto at = groupOf.find(d);
        if (d == nullptr || at == groupOf.end() || at->second < g) continue;
        if (IsPresub(d) && at->second == g) continue;
        if (record != nullptr && record->zeroLatency.count({d, i})) continue;
        return "instruction " + id(i) + " reads " + id(d) + " of group " + std::to_string(at->second) +
               " from group " + std::to_string(g);
      }
      if (static_cast<int64_t>(i->opInfo->opcode) < c->target->TableSize() &&
          DaskConstantModel::InstConstantState(i, c) == -1)
        return "instruction " + id(i) + " reads an illegal constant combination";
    }
  }
  return {};
}

// The local pool's registers in a scheduled block, by an independent walk:
// a partial-write chain is one value; each of its channels lives from the
// group of the first member writing it to the last group reading it (a
// register read in a group may be written again in that group; a channel
// nobody reads lives nowhere). Values
// sharing a channel of one pool register (number below poolSize, flag 0x40
// without 0x20) must not overlap, and a pool value must not be read in
// another block.
// Empty when all hold.
inline std::string CheckPoolRegisters(CFG* cfg, Block* b, int poolSize) {
  std::vector<std::vector<IRInst*>> groups = IssueGroups(b);
  std::map<const IRInst*, int> groupOf;
  for (size_t g = 0; g < groups.size(); ++g)
    for (IRInst* i : groups[g]) groupOf[i] = static_cast<int>(g);
  auto inPool = [&](const IRInst* i) {
    // Pre-assigned values (flag 0x20 with 0x40) are the pool's neither.
    return i != nullptr && i->block == b && i->numOutputs > 0 && (i->flags & 0x60u) == 0x40u &&
           i->operands[0].regNum >= 0 && i->operands[0].regNum < poolSize && groupOf.count(i) != 0 &&
           i->opInfo->opcode != static_cast<uint32_t>(OpTables::IrPhi);
  };
  auto writes = [](const IRInst* i, int c) { return i->operands[0].swizzle[c] != 1; };
  auto pwInput = [](const IRInst* i) -> const IRInst* {
    return (i->flags & 0x100u) != 0 && i->numInputs >= 1 ? i->GetParm(i->numInputs) : nullptr;
  };
  // The chain head of each pool value: its oldest member of the same register.
  std::map<const IRInst*, const IRInst*> head;
  for (const auto& [i, g] : groupOf) {
    if (!inPool(i)) continue;
    const IRInst* h = i;
    for (int guard = 0; guard < 64; ++guard) {
      const IRInst* p = pwInput(h);
      if (!inPool(p) || p->operands[0].regNum != h->operands[0].regNum) break;
      h = p;
    }
    head[i] = h;
  }
  // Per chain and channel: [first write, last read].
  struct Life {
    int start = 1 << 30;
    int end = -1;
  };
  std::map<std::pair<const IRInst*, int>, Life> lives;
  for (const auto& [i, h] : head)
    for (int c = 0; c < 4; ++c)
      if (writes(i, c)) {
        Life& l = lives[{h, c}];
        l.start = std::min(l.start, groupOf[i]);
      }
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* rb = static_cast<Block*>(n);
    for (DListLink* p = rb->entryInst->next; p != nullptr && p != rb->exitInst; p = p->next) {
      const IRInst* r = static_cast<IRInst*>(static_cast<DListNode*>(p));
      if ((r->flags & 0x1u) == 0) continue;
      for (int k = 1; k <= r->numInputs; ++k) {
        const IRInst* d = r->GetParm(k);
        if (!head.count(d)) continue;
        if (rb != b) return "pool value " + std::to_string(d->id) + " read in another block";
        // A partial-write input only carries channels on to the chain's
        // later members, whose own readers count.
        if (k == r->numInputs && (r->flags & 0x100u) != 0) continue;
        for (int c = 0; c < 4; ++c) {
          const int ch = r->GetOperand(k)->swizzle[c];
          if (ch < 0 || ch > 3) continue;
          Life& l = lives[{head[d], ch}];
          l.end = std::max(l.end, groupOf.count(r) ? groupOf[r] : l.end);
        }
      }
    }
  }
  std::map<std::pair<int, int>, std::vector<std::pair<const IRInst*, Life>>> byChannel;
  for (const auto& [key, life] : lives) byChannel[{key.first->operands[0].regNum, key.second}].push_back({key.first, life});
  for (const auto& [rc, list] : byChannel) {
    for (size_t x = 0; x < list.size(); ++x) {
      for (size_t y = x + 1; y < list.size(); ++y) {
        // A channel nobody reads has an empty lifetime.
        const Life& a = list[x].second;
        const Life& o = list[y].second;
        const bool overlap = a.end > a.start && o.end > o.start && a.start < o.end && o.start < a.end;
        if (overlap)
          return "values " + std::to_string(list[x].first->id) + " and " + std::to_string(list[y].first->id) +
                 " share channel " + std::to_string(rc.second) + " of register " + std::to_string(rc.first);
      }
    }
  }
  return {};
}

}  // namespace vxtest
