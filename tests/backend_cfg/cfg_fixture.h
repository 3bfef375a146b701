// A Compiler with its Zentho target, the IR and scratch arenas, the opcode table
// and a current CFG; Shader() gives the CFG what the start of a compile gives it
// before the IL is read: the free-register sets, the entry and exit blocks and
// an initialised register table.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"
#include "backend/target/zentho.h"
#include "tests/support/compiler_fixture.h"

namespace cfgtest {

// Konsts of each kind.
inline Konst F(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return Konst{kKonstFloat, bits};
}
inline Konst I(uint32_t v) { return Konst{kKonstInt, v}; }
inline Konst N(uint32_t v) { return Konst{kKonstNamed, v}; }

// A block that counts its destructions.
struct CountingBlock : Block {
  CountingBlock(Compiler* c, int* counter) : Block(c), deleted(counter) {}
  ~CountingBlock() override { ++*deleted; }
  int* deleted;
};

// The Zentho target with two answers set by the test: whether an input is
// legal as it stands, and the physical number of a new literal constant (the
// arguments of the last request are kept). It shares the op table of the
// target it replaces, which keeps owning it.
struct AnsweringTarget : Zentho {
  AnsweringTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
  }
  bool IsLegalInput(IRInst*, int i, IRInst*, bool, bool, Compiler*) override {
    ++legalInputQuestions;
    lastInput = i;
    return legalInput;
  }
  int NextPhysKonstRegNum(OpTables::RegType type, unsigned kind, int proposed, bool mayFail, named_value*,
                          Compiler*) override {
    konstRequest = {static_cast<int>(type), static_cast<int>(kind), proposed, mayFail};
    return physKonst;
  }

  bool legalInput = false;
  int legalInputQuestions = 0;
  int lastInput = -1;
  int physKonst = 0;
  struct {
    int type, kind, proposed;
    bool mayFail;
  } konstRequest = {-1, -1, 0, true};
};

// The Zentho target with the constant-register numbering the Zentho target
// describes: a literal that already carries 0, 1 or 2 keeps it, a named value
// of class 20 goes to its index / 4 + 28, every other literal takes the next
// number of the stage's K counter (pixel shaders 27 down to 16, vertex shaders
// 3 up to 15), and a literal beyond that range ends the compile with 10. KI
// numbers count up from 0. Switches stand in for targets that encode
// constants, have no constant registers or need dual exports.
struct NumberingTarget : Zentho {
  NumberingTarget(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
  }
  // What the stage set-up of the IL reader gives the K counter.
  void Stage(int shaderKind) {
    konstCursor = shaderKind == 1 ? 27 : 3;
    konstWindowLow = shaderKind == 1 ? 16 : 3;
    konstWindowHigh = shaderKind == 1 ? 27 : 15;
  }
  int NextPhysKonstRegNum(OpTables::RegType type, unsigned, int current, bool, named_value* named,
                          Compiler* c) override {
    ++konstRequests;
    if (type == OpTables::kRegKI) return nextKI++;
    if (type != OpTables::kRegK) return current;
    if (named != nullptr && named->Class() == 20) return named->Index() / 4 + 28;
    if (current >= 0 && current <= 2) return current;
    int kind = c->currentCfg != nullptr ? c->currentCfg->shaderKind : -1;
    if (kind == 1 && konstCursor >= konstWindowLow) return konstCursor--;
    if (kind == 0 && konstCursor <= konstWindowHigh) return konstCursor++;
    if (kind != 0 && kind != 1) return current;
    c->Error(kResultNoConstRegister);
  }
  bool EncodeConstantValue(NumberRep*, int& code, SwizzleOrMaskInfo, Compiler*) override {
    code = encodingCode;
    return encodes;
  }
  bool SupportConstRegs() override { return constRegs; }
  int GetConstRegBuffId(Compiler*) override { return constBuffer; }
  int GetMaxCbForCk() override { return maxConstBuffer; }
  bool NeedsDualExports(CFG*, Compiler*) override { return dualExports; }
  bool CanMix(NumberRep v) override { return mixing && v.u == mixable; }

  int konstRequests = 0;
  int nextKI = 0;
  bool encodes = false;
  int encodingCode = 0;
  bool constRegs = true;
  int constBuffer = -1;
  int maxConstBuffer = 0;
  bool dualExports = false;
  bool mixing = false;  // CanMix answers true for the one value mixable
  uint32_t mixable = 0;
};

struct CfgFixture : ::testing::Test {
  void SetUp() override {
    compiler = holder.CreateWithTarget();
    ASSERT_NE(compiler, nullptr);
    ASSERT_EQ(compiler->resultCode, 0);
    auto r = vxtest::RunUnderJumpPoint(compiler, [this] {
      compiler->MakeAp(Compiler::kIRArena);
      compiler->MakeAp(Compiler::kScratchArena);
      compiler->InitOpcodeInfoTable();
      compiler->InitContextPerShader();
      ir = compiler->arenas[Compiler::kIRArena];
      cfg = new (ir) CFG(compiler);
      compiler->currentCfg = cfg;
    });
    ASSERT_FALSE(r.jumped);
  }
  void TearDown() override {
    if (compiler == nullptr) return;
    compiler->currentCfg = nullptr;
    if (realTarget != nullptr) compiler->target = realTarget;
  }

  // Makes an AnsweringTarget the Compiler's target until the test ends.
  AnsweringTarget* Answering() {
    if (answering == nullptr) {
      if (realTarget == nullptr) realTarget = compiler->target;
      answering = new (answeringStorage) AnsweringTarget(compiler, realTarget);
    }
    compiler->target = answering;
    return answering;
  }

  // Makes a NumberingTarget the Compiler's target until the test ends; its K
  // counter is set for the current shader kind.
  NumberingTarget* Numbering() {
    if (numbering == nullptr) {
      if (realTarget == nullptr) realTarget = compiler->target;
      numbering = new (numberingStorage) NumberingTarget(compiler, realTarget);
    }
    numbering->Stage(cfg->shaderKind);
    compiler->target = numbering;
    return numbering;
  }

  // Free-register sets of n bits (at least 32) with every bit set, the entry
  // and exit blocks, and the register table, for a shader of this kind.
  void Shader(int kind) {
    auto r = vxtest::RunUnderJumpPoint(compiler, [this, kind] {
      cfg->shaderKind = kind;
      int n = compiler->target->TotalInitialTempLimit(compiler);
      if (n < 32) n = 32;
      cfg->availablePhysicals = AllSet(n);
      cfg->allocatablePhysicals = AllSet(n);
      entry = new (ir) EntryBlock(compiler);
      cfg->Insert(*entry);
      cfg->entryBlock = entry;
      exit = new (ir) ExitBlock(compiler);
      cfg->Append(*exit);
      cfg->exitBlock = exit;
      cfg->vregTable->Init(kind == 0);
    });
    ASSERT_FALSE(r.jumped);
  }

  // A new current CFG, prepared by Shader(kind).
  void NewShader(int kind) {
    cfg = new (ir) CFG(compiler);
    compiler->currentCfg = cfg;
    Shader(kind);
  }

  bitset* AllSet(int n) {
    bitset* s = bitset::Create(ir, static_cast<uint64_t>(n));
    for (uint64_t w = 0; w < s->wordCount; ++w) s->Words()[w] = 0xFFFFFFFFu;
    return s;
  }

  IRInst* New(OpTables::Op op) { return new (ir) IRInst(op, compiler); }
  Block* NewBlock() { return new (ir) Block(compiler); }
  // b placed in the block list: before the exit block when there is one.
  template <class B = Block>
  B* AddBlock(B* b = nullptr) {
    if (b == nullptr) b = new (ir) B(compiler);
    if (exit != nullptr) {
      cfg->InsertBefore(*exit, *b);
    } else {
      cfg->Append(*b);
    }
    return b;
  }
  static void Edge(Block* from, Block* to) { Block::MakePredAndSuccEdge(from, to); }
  // Entries 1 to n of a block order.
  static std::vector<Block*> Order(Block** order, uint32_t n) {
    std::vector<Block*> v;
    for (uint32_t k = 1; k <= n; ++k) v.push_back(order[k]);
    return v;
  }
  // The entries of a list, null slots included.
  static std::vector<Block*> List(Vector<Block*>* v) {
    std::vector<Block*> out;
    for (uint32_t i = 0; i < v->Count(); ++i) out.push_back((*v)[i]);
    return out;
  }
  VRegTable* table() { return cfg->vregTable; }

  // Runs f under the Compiler's jump point.
  template <class F>
  vxtest::JumpResult Run(F&& f) {
    return vxtest::RunUnderJumpPoint(compiler, std::forward<F>(f));
  }

  // The instructions of b between its markers.
  std::vector<IRInst*> Insts(Block* b) {
    std::vector<IRInst*> out;
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      out.push_back(static_cast<IRInst*>(static_cast<DListNode*>(p)));
    }
    return out;
  }

  static bool Holds(Vector<IRInst*>* v, const IRInst* i) {
    for (uint32_t k = 0; k < v->Count(); ++k)
      if ((*v)[k] == i) return true;
    return false;
  }
  static bool Holds(Vector<Block*>* v, const Block* b) {
    for (uint32_t k = 0; k < v->Count(); ++k)
      if ((*v)[k] == b) return true;
    return false;
  }

  vxtest::ClientCompiler holder;
  Compiler* compiler = nullptr;
  Arena* ir = nullptr;
  CFG* cfg = nullptr;
  EntryBlock* entry = nullptr;
  ExitBlock* exit = nullptr;
  HwLimits* realTarget = nullptr;
  AnsweringTarget* answering = nullptr;
  alignas(AnsweringTarget) unsigned char answeringStorage[sizeof(AnsweringTarget)] = {};
  NumberingTarget* numbering = nullptr;
  alignas(NumberingTarget) unsigned char numberingStorage[sizeof(NumberingTarget)] = {};
};

}  // namespace cfgtest
