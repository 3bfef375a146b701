// A compile handle with its Zentho target, the IR and scratch arenas, the
// opcode table and a current CFG, as a compile attempt has them when the IL is
// about to be read; the source record and a vertex and a pixel hardware record
// sit in the handle's slots. Shader(kind) prepares the CFG of a shader of that
// kind: the free-register sets, entry and exit blocks, the register table, the
// stage values and the target's per-shader reset.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/zentho.h"
#include "sc_interface.h"
#include "support/compiler_fixture.h"
#include "support/fake_client.h"

namespace zt {

inline Konst F(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return Konst{kKonstFloat, bits};
}
inline uint32_t Bits(float f) { return F(f).value; }

struct ZenthoFixture : ::testing::Test {
  void SetUp() override {
    client = vxtest::ClientOf(fake, SC_TARGET_ZENTHO);
    handle = SCCreate(&client, &caps);
    ASSERT_NE(handle, nullptr);
    c = handle->compiler;
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->target, nullptr);
    z = static_cast<Zentho*>(c->target);
    for (int s = 0; s < 4; ++s) handle->srcShaders[s] = &src;
    auto r = Run([this] {
      c->MakeAp(Compiler::kIRArena);
      c->MakeAp(Compiler::kScratchArena);
      c->InitOpcodeInfoTable();
      c->InitContextPerShader();
      ir = c->arenas[Compiler::kIRArena];
      cfg = new (ir) CFG(c);
      c->currentCfg = cfg;
    });
    ASSERT_FALSE(r.jumped);
    c->handle = handle;
  }
  void TearDown() override {
    if (c != nullptr) {
      c->currentCfg = nullptr;
      c->handle = nullptr;
      c->hwShaders[0] = c->hwShaders[1] = nullptr;
    }
    SCDestroy(handle);
  }

  // The records of a compile of this kind in the handle's hardware slots and
  // the Compiler's first program.
  void Records(int kind) {
    _SC_HWSHADER* hw = kind == 0 ? &vs->common : &ps->common;
    hw->uShaderType = static_cast<uint32_t>(kind);
    for (int s = 0; s < 4; ++s) handle->hwShaders[s] = hw;
    c->hwShaders[0] = hw;
  }

  void Shader(int kind) {
    auto r = Run([this, kind] {
      cfg->shaderKind = kind;
      int n = c->target->TotalInitialTempLimit(c);
      if (n < 32) n = 32;
      cfg->availablePhysicals = AllSet(n);
      cfg->allocatablePhysicals = AllSet(n);
      entry = new (ir) EntryBlock(c);
      cfg->Insert(*entry);
      cfg->entryBlock = entry;
      exit = new (ir) ExitBlock(c);
      cfg->Append(*exit);
      cfg->exitBlock = exit;
      cfg->vregTable->Init(kind == 0);
      if (kind == 1) c->targetChip->AdjustForPixelShader();
      if (kind == 0) c->targetChip->AdjustForVertexShader();
      z->ReInit(c);
    });
    ASSERT_FALSE(r.jumped);
    Records(kind);
  }

  bitset* AllSet(int n) {
    bitset* s = bitset::Create(ir, static_cast<uint64_t>(n));
    for (uint64_t w = 0; w < s->wordCount; ++w) s->Words()[w] = 0xFFFFFFFFu;
    return s;
  }

  IRInst* New(OpTables::Op op) { return new (ir) IRInst(op, c); }
  // b placed in the block list before the exit block.
  template <class B = Block>
  B* AddBlock(B* b = nullptr) {
    if (b == nullptr) b = new (ir) B(c);
    cfg->InsertBefore(*exit, *b);
    return b;
  }
  VRegInfo* Reg(OpTables::RegType t, int n) { return cfg->vregTable->FindOrCreate(t, n, 0); }
  VRegInfo* Temp() { return cfg->vregTable->Create(OpTables::kRegR, --c->internalTempCounter, 0); }

  // An instruction writing dst (mask) appended to b with its uses and
  // definitions.
  IRInst* Append(Block* b, OpTables::Op op, VRegInfo* dst, SwizzleOrMaskInfo mask = SwizzleOrMaskInfo(0u)) {
    IRInst* i = New(op);
    if (dst != nullptr) {
      i->SetOperandWithVReg(0, dst);
      i->operands[0].swizzle = mask;
    }
    b->Append(*i);
    return i;
  }

  template <class Fn>
  vxtest::JumpResult Run(Fn&& f) {
    return vxtest::RunUnderJumpPoint(c, std::forward<Fn>(f));
  }

  // The instructions of b between its markers.
  static std::vector<IRInst*> Insts(Block* b) {
    std::vector<IRInst*> out;
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      out.push_back(static_cast<IRInst*>(static_cast<DListNode*>(p)));
    }
    return out;
  }
  static std::vector<IRInst*> InstsOf(Block* b, OpTables::Op op) {
    std::vector<IRInst*> out;
    for (IRInst* i : Insts(b)) {
      if (i->opInfo->opcode == static_cast<uint32_t>(op)) out.push_back(i);
    }
    return out;
  }

  // The literal load a source reads (its register's first definition).
  static IRInst* LiteralOf(const IRInst* inst, int i) {
    const IRInst::Operand* op = inst->GetOperand(i);
    if (op == nullptr || op->reg == nullptr || op->reg->defs->Count() == 0) return nullptr;
    return (*op->reg->defs)[0];
  }
  // The value source i reads in channel ch (through its swizzle).
  static Konst ValueRead(const IRInst* inst, int i, int ch) {
    const IRInst* load = LiteralOf(inst, i);
    const int s = inst->GetOperand(i)->swizzle[ch];
    return load != nullptr && s >= 0 && s <= 3 ? GetKonst(load, s) : Konst{};
  }

  vxtest::FakeClient fake;
  _SC_SC2CLIENT_INTERFACE client = {};
  _SC_CLIENT2SC_CAPS caps = {};
  CompilerExternal* handle = nullptr;
  Compiler* c = nullptr;
  Zentho* z = nullptr;
  Arena* ir = nullptr;
  CFG* cfg = nullptr;
  EntryBlock* entry = nullptr;
  ExitBlock* exit = nullptr;
  _SC_SRCSHADER src = {};
  std::unique_ptr<_SC_ZENTHOVSHWSHADER> vs = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  std::unique_ptr<_SC_ZENTHOPSHWSHADER> ps = std::make_unique<_SC_ZENTHOPSHWSHADER>();
};

}  // namespace zt
