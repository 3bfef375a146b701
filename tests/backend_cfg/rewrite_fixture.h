// A pixel shader in SSA form with use lists kept, one block to build
// instructions in, and the checks the rewrite tests share: that every use list
// and count matches the real readers, that definitions stand before their
// readers, and a field-by-field comparison of instruction records.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "backend/ir/konst.h"
#include "tests/backend_cfg/cfg_fixture.h"

namespace cfgtest {

struct RewriteFixture : CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    Shader(1);
    cfg->flags |= kCfgSsaForm | kCfgUseLists;
    block = AddBlock();
  }

  // A new instruction at the end of the test block.
  IRInst* Place(OpTables::Op op) {
    IRInst* i = New(op);
    block->Append(*i);
    return i;
  }
  // A value nothing is known about: a move reading nothing.
  IRInst* Leaf() { return Place(OpTables::IrMovFloat); }
  // op(a, b) at the end of the block, both inputs linked with their uses.
  IRInst* Op2(OpTables::Op op, IRInst* a, IRInst* b) {
    IRInst* i = Place(op);
    i->SetParm(1, a, true, compiler);
    i->SetParm(2, b, true, compiler);
    return i;
  }
  IRInst* Op3(OpTables::Op op, IRInst* a, IRInst* b, IRInst* c) {
    IRInst* i = Op2(op, a, b);
    i->SetParm(3, c, true, compiler);
    return i;
  }
  // Source k reads a literal of the pool holding f in every channel.
  void ConstF(IRInst* i, int k, float f) {
    ASSERT_FALSE(Run([&] { i->SetConstArg(cfg, k, f, f, f, f); }).jumped);
  }
  void ConstI(IRInst* i, int k, int v) {
    ASSERT_FALSE(Run([&] { i->SetConstArg(cfg, k, v, v, v, v); }).jumped);
  }
  // A literal load of the entry block holding the Konsts in its first
  // channels (those defined), not filed in the pool.
  IRInst* RawLiteral(std::vector<Konst> values, uint32_t defined) {
    IRInst* l = New(OpTables::IrLoadConst);
    l->operands[0].regType = OpTables::kRegK;
    for (size_t c = 0; c < values.size(); ++c) SetKonst(l, static_cast<int>(c), values[c]);
    SetDefinedChannels(l, defined);
    entry->Append(*l);
    return l;
  }
  // A literal the program defines (the one kind of constant the target's
  // GetConstant finds), holding v in x.
  IRInst* DefinedLiteral(Konst v) {
    IRInst* l = RawLiteral({v}, 0x1);
    unsigned none[4] = {};
    EXPECT_FALSE(table()->IsDefinedConstMismatchedElseAdd(l, 0, none));
    return l;
  }

  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
  int64_t Uses(const IRInst* i) const { return i->useCount - cfg->useCountBase; }

  // Every alive instruction of the graph.
  std::vector<IRInst*> AllInsts() {
    std::vector<IRInst*> out;
    for (DListLink* b = cfg->blocks.head.next; b->next != nullptr; b = b->next) {
      for (IRInst* i : Insts(static_cast<Block*>(static_cast<DListNode*>(b)))) out.push_back(i);
    }
    return out;
  }

  // For every definition an alive instruction reads: one use-list entry per
  // reading link, and a count of exactly that many uses; an alive instruction
  // nothing reads has neither. Defs listed in extra are checked too.
  void ExpectUsesMatchReaders(std::vector<IRInst*> extra = {}) {
    std::map<IRInst*, std::map<IRInst*, int>> readers;
    std::vector<IRInst*> all = AllInsts();
    for (IRInst* i : all) readers[i];
    for (IRInst* i : extra) readers[i];
    for (IRInst* i : all) {
      for (int k = 1; k <= i->numInputs; ++k) {
        if (IRInst* d = i->GetParm(k)) ++readers[d][i];
      }
    }
    for (auto& [def, want] : readers) {
      std::map<IRInst*, int> listed;
      if (def->useList != nullptr) {
        for (uint32_t k = 0; k < def->useList->Count(); ++k) ++listed[(*def->useList)[k]];
      }
      int total = 0;
      for (auto& [r, n] : want) total += n;
      EXPECT_EQ(listed, want) << "use list of instruction " << def->id;
      EXPECT_EQ(Uses(def), total) << "use count of instruction " << def->id;
    }
  }

  // In every block, each definition in the same block stands before its
  // readers.
  void ExpectDefinitionsBeforeReaders() {
    for (DListLink* b = cfg->blocks.head.next; b->next != nullptr; b = b->next) {
      std::vector<IRInst*> list = Insts(static_cast<Block*>(static_cast<DListNode*>(b)));
      for (size_t r = 0; r < list.size(); ++r) {
        for (int k = 1; k <= list[r]->numInputs; ++k) {
          IRInst* d = list[r]->GetParm(k);
          if (d == nullptr || d->block != list[r]->block) continue;
          bool before = false;
          for (size_t p = 0; p < r; ++p) before = before || list[p] == d;
          EXPECT_TRUE(before) << "instruction " << d->id << " read by " << list[r]->id;
        }
      }
    }
  }

  // Field-by-field equality of two instruction records.
  static void ExpectSameRecord(const IRInstRecord& a, const IRInstRecord& b, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(a.opInfo, b.opInfo);
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.flags2, b.flags2);
    EXPECT_EQ(a.numInputs, b.numInputs);
    EXPECT_EQ(a.numOutputs, b.numOutputs);
    EXPECT_EQ(a.useCount, b.useCount);
    EXPECT_EQ(a.useList, b.useList);
    EXPECT_EQ(a.block, b.block);
    EXPECT_EQ(a.clamp, b.clamp);
    EXPECT_EQ(a.resultShift, b.resultShift);
    EXPECT_EQ(a.destRelOffset, b.destRelOffset);
    EXPECT_EQ(a.predSense, b.predSense);
    for (int w = 0; w < 12; ++w) EXPECT_EQ(a.kindData[w], b.kindData[w]) << "word " << w;
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE("operand " + std::to_string(k));
      EXPECT_EQ(a.operands[k].reg, b.operands[k].reg);
      EXPECT_EQ(a.operands[k].parm, b.operands[k].parm);
      EXPECT_EQ(a.operands[k].regNum, b.operands[k].regNum);
      EXPECT_EQ(a.operands[k].regType, b.operands[k].regType);
      EXPECT_EQ(a.operands[k].swizzle, b.operands[k].swizzle);
      EXPECT_EQ(a.operands[k].flags, b.operands[k].flags);
      EXPECT_EQ(a.operandWords[k], b.operandWords[k]);
    }
  }

  // The constant value channel c of source k reads (the literal's channel its
  // swizzle names), as bits; false when it reads no defined literal channel.
  static bool ReadsConstant(const IRInst* i, int k, int c, uint32_t* bits) {
    const IRInst* d = i->GetParm(k);
    const int s = i->GetOperand(k)->swizzle[c];
    if (d == nullptr || !IsLiteralLoad(d) || s > 3 || (DefinedChannels(d) & (1u << s)) == 0) return false;
    *bits = GetKonst(d, s).value;
    return true;
  }
  static uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
  }
  static std::vector<IRInst*> Readers(const IRInst* def) {
    std::vector<IRInst*> v;
    if (def->useList != nullptr)
      for (uint32_t k = 0; k < def->useList->Count(); ++k) v.push_back((*def->useList)[k]);
    return v;
  }
  static uint32_t OpOf(const IRInst* i) { return i->opInfo->opcode; }

  Block* block = nullptr;
};

}  // namespace cfgtest
