// Hand-built graphs in SSA form for the reshaping passes and the way out of
// SSA: instructions bound to their definitions directly (no symbol table),
// general registers named by their instruction's id, and exports as roots.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/reshape.h"
#include "tests/backend_cfg/cfg_fixture.h"

namespace reshapetest {

namespace O = OpTables;

constexpr uint32_t kX = 0x01010100u, kY = 0x01010001u, kZ = 0x01000101u, kW = 0x00010101u;
constexpr uint32_t kAll = 0u, kNone = 0x01010101u, kAnySw = 0x04040404u, kIdent = 0x03020100u;

inline bool IsAlive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
inline std::vector<IRInst*> UsesOf(const IRInst* i) {
  std::vector<IRInst*> out;
  if (i->useList == nullptr) return out;
  for (uint32_t k = 0; k < i->useList->Count(); ++k) out.push_back((*i->useList)[k]);
  return out;
}
// Every reader of a live instruction is on its definition's use list once
// per reading operand, and nothing else is there; empty when so.
inline std::string CheckUseLists(CFG* cfg) {
  std::string out;
  std::vector<IRInst*> all;
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      if (IsAlive(i)) all.push_back(i);
    }
  }
  for (IRInst* d : all) {
    std::vector<IRInst*> expected;
    for (IRInst* r : all) {
      if (r->walkChannels.bits == 0 && !(r->flags & kInstRoot)) continue;
      for (int k = 1; k <= r->numInputs; ++k)
        if (r->GetParm(k) == d) expected.push_back(r);
    }
    std::vector<IRInst*> got = UsesOf(d);
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    if (got != expected) out += "uses of " + std::to_string(d->id) + " differ; ";
  }
  return out;
}

struct ReshapeFixture : cfgtest::CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    Shader(1);
    cfg->flags |= kCfgSsaForm | kCfgInSsaForm | kCfgSymbolTableCleared;
  }

  Block* Main() { return AddBlock<Block>(); }

  // op into a general register of its own, reading srcs (identity swizzles).
  IRInst* Def(Block* b, O::Op op, uint32_t mask, std::initializer_list<IRInst*> srcs, O::RegType t = O::kRegR) {
    IRInst* i = New(op);
    i->numOutputs = 1;
    i->operands[0].regType = static_cast<uint32_t>(t);
    i->operands[0].regNum = static_cast<int32_t>(i->id);
    i->operands[0].swizzle = SwizzleOrMaskInfo(mask);
    int k = 0;
    for (IRInst* s : srcs) {
      ++k;
      EXPECT_FALSE(Run([&] { i->SetParm(k, s, false, compiler); }).jumped);
      i->GetOperand(k)->swizzle = SwizzleOrMaskInfo(kIdent);
    }
    i->numInputs = k;
    b->Append(*i);
    return i;
  }
  // def gets a partial-write input (swizzle any).
  void PW(IRInst* def, IRInst* prior) {
    EXPECT_FALSE(Run([&] { def->SetPWInput(prior, false, compiler); }).jumped);
  }
  // A root export of the register type reading src with swizzle sw.
  IRInst* Export(Block* b, IRInst* src, uint32_t sw = kIdent, uint32_t mask = kAll, O::RegType t = O::kRegEC) {
    IRInst* e = Def(b, O::IrExportFloat, mask, {src}, t);
    e->GetOperand(1)->swizzle = SwizzleOrMaskInfo(sw);
    e->flags |= kInstRoot;
    cfg->AddToRootSet(e);
    return e;
  }
  IRInst* Phi(Block* b, uint32_t mask, std::initializer_list<IRInst*> srcs) {
    IRInst* p = Def(b, O::IrPhi, mask, srcs);
    static_cast<DListNode*>(p)->Remove();
    b->InsertAfterPhis(*p);  // phis in creation order
    return p;
  }

  vxtest::JumpResult Reduce() {
    return Run([&] {
      cfg->SplitInstructions();
      cfg->ReduceDependencies();
    });
  }

  static uint32_t Mask(const IRInst* i) { return i->operands[0].swizzle.Value(); }
  static uint32_t Sw(const IRInst* i, int k) { return i->GetOperand(k)->swizzle.Value(); }
  static bool Alive(const IRInst* i) { return IsAlive(i); }
  static std::vector<IRInst*> Uses(const IRInst* i) { return UsesOf(i); }
  std::string CheckUseLists() { return reshapetest::CheckUseLists(cfg); }
};

}  // namespace reshapetest
