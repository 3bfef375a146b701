// Hand-built graphs for SSA construction: blocks of a pixel shader, moves and
// adds over registers bound as the IL translation binds them, the scope entry
// of every block and the non-local set set by hand, and a hook table whose
// entries record what SSA construction asks of the passes it calls.
// Numbering is observed where it hands an instruction to the folding rules
// (the rule dispatcher's hook): that sees each instruction other than a phi,
// with its table depths set.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "backend/ir/dominator.h"
#include "backend/opt/ssa/current_value.h"
#include "backend/opt/ssa/ssa_hooks.h"
#include "backend/opt/ssa/value_numbers.h"
#include "backend/opt/ssa/vn_fold_hooks.h"
#include "tests/backend_cfg/cfg_fixture.h"
#include "tests/support/ssa_check.h"

namespace ssatest {

namespace O = OpTables;

// What the hooked passes saw; the hooks let a test stand in for a pass.
struct PendingLog {
  int valueNumberCalls = 0;
  std::vector<IRInst*> numbered;
  // Called as numbering reaches the folding rules (depth, lowest depth).
  void (*onValueNumber)(CFG*, int, int, CurrentValue*&) = nullptr;
  IRInst* (*onFindAndReplace)(CurrentValue*, NumberRep*) = nullptr;
};
inline PendingLog* g_log = nullptr;

inline VnFoldHooks RecordingFoldHooks() {
  VnFoldHooks f = DefaultVnFoldHooks();
  f.transform = [](CurrentValue* cv) {
    if (g_log == nullptr) return false;
    ++g_log->valueNumberCalls;
    g_log->numbered.push_back(cv->inst);
    if (g_log->onValueNumber != nullptr) g_log->onValueNumber(cv->compiler->currentCfg, cv->depth, cv->lowestDepth, cv);
    return false;
  };
  return f;
}

inline SsaPassHooks RecordingPending() {
  SsaPassHooks p = DefaultSsaPassHooks();
  p.findAndReplaceKnownNumber = [](CurrentValue* cv, NumberRep* v) -> IRInst* {
    return g_log->onFindAndReplace != nullptr ? g_log->onFindAndReplace(cv, v) : nullptr;
  };
  return p;
}

struct SsaFixture : cfgtest::CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    Shader(1);
    Scopes();
    log = {};
    g_log = &log;
    pending = RecordingPending();
    SetSsaPassHooks(&pending);
    foldHooks = RecordingFoldHooks();
    SetVnFoldHooks(&foldHooks);
  }
  void TearDown() override {
    SetVnFoldHooks(nullptr);
    SetSsaPassHooks(nullptr);
    g_log = nullptr;
    CfgFixture::TearDown();
  }

  // A new current pixel shader whose entry and exit blocks belong to the
  // main program.
  void Fresh() {
    NewShader(1);
    Scopes();
  }
  void Scopes() {
    entry->functionEntry = entry;
    exit->functionEntry = entry;
  }

  // ---- graph ----
  // A block of the main program (before the exit block).
  template <class B = Block>
  B* Main() {
    B* b = AddBlock<B>(new (ir) B(compiler));
    b->functionEntry = entry;
    return b;
  }
  // A block of subroutine e, at the end of the block list.
  template <class B = Block>
  B* In(SubrEntryBlock* e) {
    B* b = new (ir) B(compiler);
    cfg->Append(*b);
    b->functionEntry = e;
    return b;
  }
  // A subroutine entry and exit at the end of the block list, chained after
  // `after` as the IL translation chains bodies after the exit block.
  SubrEntryBlock* Subroutine(Block* after, SubrExitBlock** exitOut) {
    SubrEntryBlock* e = new (ir) SubrEntryBlock(compiler);
    cfg->Append(*e);
    e->functionEntry = e;
    SubrExitBlock* x = new (ir) SubrExitBlock(compiler);
    x->functionEntry = e;
    e->exitBlock = x;
    x->entryBlock = e;
    Edge(after, e);
    *exitOut = x;
    return e;
  }
  // A call block of the main program calling e, followed by its return point.
  CallBlock* Call(Block* from, SubrEntryBlock* e, Block* returnTo) {
    CallBlock* q = Main<CallBlock>();
    Edge(from, q);
    Edge(q, returnTo);
    q->calleeEntry = e;
    e->callers->Append(q);
    return q;
  }
  static void Chain(std::initializer_list<Block*> blocks) {
    Block* prev = nullptr;
    for (Block* b : blocks) {
      if (prev != nullptr) Edge(prev, b);
      prev = b;
    }
  }

  // ---- registers and instructions ----
  VRegInfo* Reg(O::RegType t, int n) {
    VRegInfo* r = nullptr;
    EXPECT_FALSE(Run([&] { r = table()->FindOrCreate(t, n, 0); }).jumped);
    return r;
  }
  VRegInfo* Temp(int n) { return Reg(O::kRegR, n); }
  // Appends inst to b and enters it in its registers' lists.
  IRInst* Emit(Block* b, IRInst* inst) {
    EXPECT_FALSE(Run([&] { cfg->BUAndDAppendValidate(inst, b); }).jumped);
    return inst;
  }
  IRInst* Op(Block* b, O::Op op, VRegInfo* dst, std::initializer_list<VRegInfo*> srcs) {
    IRInst* i = New(op);
    int k = 1;
    for (VRegInfo* s : srcs) i->SetOperandWithVReg(k++, s);
    i->SetOperandWithVReg(0, dst);
    return Emit(b, i);
  }
  IRInst* Mov(Block* b, VRegInfo* dst, VRegInfo* src) { return Op(b, O::IrMovFloat, dst, {src}); }
  IRInst* Add(Block* b, VRegInfo* dst, VRegInfo* x, VRegInfo* y) { return Op(b, O::IrAddFloat, dst, {x, y}); }
  // A move of a literal of four values into dst.
  IRInst* Literal(Block* b, VRegInfo* dst, float x, float y = 2.0f, float z = 3.0f, float w = 4.0f) {
    IRInst* i = New(O::IrMovFloat);
    EXPECT_FALSE(Run([&] { i->SetConstArg(cfg, 1, x, y, z, w); }).jumped);
    i->SetOperandWithVReg(0, dst);
    return Emit(b, i);
  }

  // A value that is neither a copy nor a constant (inputs read through
  // moves of constants lead to the constant instead): a load of an item of
  // its own, so that value numbering finds no two of them equal and no two
  // of its channels equal.
  IRInst* Value(Block* b, VRegInfo* dst) {
    IRInst* i = New(O::IrLoad);
    i->kindData[0] = 0x1000u + static_cast<uint32_t>(++loadedItems);
    i->SetOperandWithVReg(0, dst);
    i->operands[0].swizzle = SwizzleOrMaskInfo(0u);
    return Emit(b, i);
  }
  int loadedItems = 0;

  // The non-local set naming exactly these registers.
  void NonLocal(std::initializer_list<VRegInfo*> regs) {
    cfg->nonLocalSet = bitset::Create(ir, static_cast<uint64_t>(compiler->tempCounter) + 1);
    for (VRegInfo* r : regs) {
      ASSERT_GE(r->tempIndex, 0);
      cfg->nonLocalSet->Set(static_cast<uint64_t>(r->tempIndex));
    }
  }

  // ---- running ----
  // SSA construction runs on a translated graph: the graph passes it calls
  // splice blocks onto the exit block as they do after the translation.
  vxtest::JumpResult Build() {
    cfg->flags |= kCfgILTranslated;
    return Run([&] { cfg->BuildSSA(); });
  }
  // The steps of BuildSSA up to the renaming walk, without the clean-up.
  vxtest::JumpResult RenameOnly() {
    cfg->flags |= kCfgILTranslated;
    return Run([&] {
      Dominator::Run(cfg);
      cfg->PhiSymbolsForAllBlocks();
      cfg->Rename();
    });
  }
  std::string Check() { return vxtest::CheckSsa(cfg); }

  static std::vector<IRInst*> Phis(Block* b) {
    std::vector<IRInst*> out;
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* i = static_cast<IRInst*>(static_cast<DListNode*>(p));
      if (i->opInfo->opcode != O::IrPhi) break;
      out.push_back(i);
    }
    return out;
  }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }

  PendingLog log;
  SsaPassHooks pending = {};
  VnFoldHooks foldHooks = {};
};

}  // namespace ssatest
