// Runs one statement of a hand-built IL stream through the operand
// translation, inside the landed initial input: a compile handle with its
// Zentho target builds the tables, entry and exit blocks and register table,
// the IL translation's place in the sequence runs the case's routine on the
// iterator's current statement, and the sequence stops there. The test then
// reads the instruction lists, the rewritten tokens and the operand records.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/il/il_format.h"
#include "backend/il/il_inst_iterator.h"
#include "backend/il/il_operands.h"
#include "backend/ir/arena_stack.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/cfg_pass_hooks.h"
#include "backend/ir/compiler.h"
#include "backend/ir/compiler_external.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"
#include "il_opcodes.h"
#include "sc_interface.h"
#include "support/fake_client.h"

namespace trt {

using OpTables::Op;
using OpTables::RegType;

// ---- tokens ----
constexpr uint32_t kMod = 1u << 23;
constexpr uint32_t kRel1 = 1u << 24;
constexpr uint32_t kRel2 = 2u << 24;
constexpr uint32_t k2D = 1u << 26;
constexpr uint32_t kImm = 1u << 27;
constexpr uint32_t kLangGL = 1;
constexpr uint32_t Version(uint32_t shaderType) { return (shaderType << 16) | 0x200; }
constexpr uint32_t OpTok(uint32_t op, uint32_t control = 0) { return op | (control << 16); }
constexpr uint32_t Reg(uint32_t type, uint32_t n) { return (type << 16) | (n & 0xFFFFu); }
constexpr uint32_t R(uint32_t n) { return Reg(IL_REGTYPE_TEMP, n); }
constexpr uint32_t C(uint32_t n) { return Reg(IL_REGTYPE_CONST_FLOAT, n); }
// A temporary token as the translation writes it: low 16 bits of its number.
constexpr uint32_t Temp(int32_t n) { return Reg(IL_REGTYPE_TEMP, static_cast<uint32_t>(n)); }
// Source modifier: component selects, negate bits per component.
constexpr uint32_t Sel(uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return x | y << 4 | z << 8 | w << 12; }
constexpr uint32_t kXYZW = Sel(0, 1, 2, 3);
constexpr uint32_t kNegAll = 0x8888u;
constexpr uint32_t kInvert = 1u << 16;
constexpr uint32_t kBias = 1u << 17;
constexpr uint32_t kX2 = 1u << 18;
constexpr uint32_t kSign = 1u << 19;
constexpr uint32_t kAbs = 1u << 20;
constexpr uint32_t DivComp(uint32_t d) { return d << 21; }
constexpr uint32_t kClamp = 1u << 24;
// Destination modifier: write modes per component, saturate, shift.
constexpr uint32_t Modes(uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return x | y << 2 | z << 4 | w << 6; }
constexpr uint32_t kSat = 1u << 8;
constexpr uint32_t Shift(uint32_t s) { return s << 9; }
// Relative-address word.
constexpr uint32_t A0(uint32_t component) { return component << 17; }
constexpr uint32_t AL(uint32_t component = 0) { return (1u << 16) | component << 17; }

inline uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// ---- expected instructions ----
// An operand as a test expects it: a register (IR type and number, swizzle
// or write mask, negate and abs flags) or a literal constant read through
// the swizzle (four floats or four integers).
struct Opd {
  enum Kind { kReg, kFloats, kInts } kind = kReg;
  uint32_t type = 0;
  int32_t number = 0;
  uint32_t swizzle = 0x03020100u;
  uint32_t flags = 0;
  std::array<uint32_t, 4> values{};
};
inline Opd Rg(uint32_t type, int32_t number, uint32_t swizzle = 0x03020100u, uint32_t flags = 0) {
  Opd o;
  o.type = type;
  o.number = number;
  o.swizzle = swizzle;
  o.flags = flags;
  return o;
}
// A resource operand, whose swizzle nothing reads.
inline constexpr uint32_t kAnySwizzle = 0xFFFFFFFFu;
inline Opd Res(uint32_t type, int32_t number) { return Rg(type, number, kAnySwizzle); }
inline Opd Tmp(int32_t number, uint32_t swizzle = 0x03020100u, uint32_t flags = 0) {
  return Rg(OpTables::kRegR, number, swizzle, flags);
}
inline Opd Floats(float x, float y, float z, float w, uint32_t flags = 0) {
  Opd o;
  o.kind = Opd::kFloats;
  o.values = {Bits(x), Bits(y), Bits(z), Bits(w)};
  o.flags = flags;
  return o;
}
inline Opd Float(float v, uint32_t flags = 0) { return Floats(v, v, v, v, flags); }
inline Opd Ints(int32_t v) {
  Opd o;
  o.kind = Opd::kInts;
  const uint32_t u = static_cast<uint32_t>(v);
  o.values = {u, u, u, u};
  return o;
}

// Write masks: 0 written, 1 not.
constexpr uint32_t Mask(int x, int y, int z, int w) {
  return static_cast<uint32_t>(x ? 0 : 1) | static_cast<uint32_t>(y ? 0 : 1) << 8 |
         static_cast<uint32_t>(z ? 0 : 1) << 16 | static_cast<uint32_t>(w ? 0 : 1) << 24;
}
constexpr uint32_t kAll = 0u;
constexpr uint32_t kXXXX = 0x00000000u;
constexpr uint32_t kYYYY = 0x01010101u;
constexpr uint32_t kZZZZ = 0x02020202u;
constexpr uint32_t kWWWW = 0x03030303u;
constexpr uint32_t kIdent = 0x03020100u;

struct Want {
  Op op;
  Opd dst;  // swizzle holds the write mask
  std::vector<Opd> srcs;
  bool clamp = false;
};

inline std::vector<IRInst*> Insts(const DList& list) {
  std::vector<IRInst*> out;
  for (const DListLink* p = list.head.next; p != nullptr && p->next != nullptr; p = p->next) {
    out.push_back(static_cast<IRInst*>(const_cast<DListNode*>(static_cast<const DListNode*>(p))));
  }
  return out;
}
inline std::vector<IRInst*> BlockInsts(const Block* b) {
  std::vector<IRInst*> out;
  for (const DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
    out.push_back(static_cast<IRInst*>(const_cast<DListNode*>(static_cast<const DListNode*>(p))));
  }
  return out;
}

inline Op OpOf(const IRInst* i) { return static_cast<Op>(i->opInfo->opcode); }

// The value a literal operand reads in channel c, through its swizzle.
inline Konst ConstRead(const IRInst* inst, int i, int c) {
  const IRInst::Operand* op = inst->GetOperand(i);
  if (op == nullptr || op->reg == nullptr || op->reg->defs->Count() == 0) return Konst{};
  const int s = op->swizzle[c];
  return s >= 0 && s <= 3 ? GetKonst((*op->reg->defs)[0], s) : Konst{};
}

inline void ExpectOperand(const IRInst* inst, int i, const Opd& w, const std::string& where) {
  const IRInst::Operand* op = inst->GetOperand(i);
  ASSERT_NE(op, nullptr) << where;
  EXPECT_EQ(op->flags & (kOperandNegate | kOperandAbs), w.flags) << where << " flags";
  if (w.kind == Opd::kReg) {
    EXPECT_EQ(op->regType, w.type) << where << " type";
    EXPECT_EQ(op->regNum, w.number) << where << " number";
    if (w.swizzle != kAnySwizzle) {
      EXPECT_EQ(op->swizzle.Value(), w.swizzle) << where << (i == 0 ? " mask" : " swizzle");
    }
    return;
  }
  // A zero has the same bits as an integer and as a float, and the literal
  // pool hands out whichever it holds already.
  const uint32_t kind = w.kind == Opd::kFloats ? kKonstFloat : kKonstInt;
  for (int c = 0; c < 4; ++c) {
    const Konst k = ConstRead(inst, i, c);
    if (w.values[c] != 0) {
      EXPECT_EQ(k.kind, kind) << where << " channel " << c;
    }
    EXPECT_EQ(k.value, w.values[c]) << where << " channel " << c;
  }
}

inline void ExpectInsts(const std::vector<IRInst*>& got, const std::vector<Want>& want, const std::string& name) {
  ASSERT_EQ(got.size(), want.size()) << name;
  for (size_t k = 0; k < want.size(); ++k) {
    const std::string where = name + ", instruction " + std::to_string(k);
    const IRInst* i = got[k];
    EXPECT_EQ(OpOf(i), want[k].op) << where;
    ExpectOperand(i, 0, want[k].dst, where + " destination");
    EXPECT_EQ(i->numInputs, static_cast<int>(want[k].srcs.size())) << where << " inputs";
    for (size_t s = 0; s < want[k].srcs.size(); ++s) {
      ExpectOperand(i, static_cast<int>(s) + 1, want[k].srcs[s], where + " source " + std::to_string(s + 1));
    }
    EXPECT_EQ(i->clamp, want[k].clamp) << where << " clamp";
  }
}

// A test target made during a compile takes over from the stage target:
// reinitialised, it shares the stage target's tables and stage values and
// becomes the compiler's.
inline void ShareStageTarget(Compiler* c, HwLimits* t) {
  HwLimits* stage = c->target;
  t->ReInit(c);
  t->opTable = stage->opTable;
  t->regTypeMap = stage->regTypeMap;
  t->numFloatConstRegs = stage->numFloatConstRegs;
  t->konstWindowLow = stage->konstWindowLow;
  t->konstWindowHigh = stage->konstWindowHigh;
  t->konstCursor = stage->konstCursor;
  c->target = t;
}

// ---- the fixture ----
inline constexpr int kCaseDone = 99;

class TranslateTest : public ::testing::Test {
 protected:
  using Body = std::function<void(ILInstIterator&)>;

  void SetUp() override {
    client_ = vxtest::ClientOf(fake_, SC_TARGET_ZENTHO);
    handle = SCCreate(&client_, &caps_);
    ASSERT_NE(handle, nullptr);
    c = handle->compiler;
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->target, nullptr);
    target = c->target;
    savedFeatureBits_ = target->featureBits;
    for (auto& s : handle->srcShaders) s = &src;
    for (auto& h : handle->hwShaders) h = &vs->common;
    handle->hwShaders[kSlotPixel] = &ps->common;
    c->hwShaders[0] = &vs->common;
    c->handle = handle;
    current_ = this;
    passes_ = DefaultCfgPassHooks();
    passes_.il2ir = [](CFG*, ILInstIterator& it) { current_->Hook(it); };
    SetCfgPassHooks(&passes_);
  }
  void TearDown() override {
    SetCfgPassHooks(nullptr);
    current_ = nullptr;
    if (target != nullptr) target->featureBits = savedFeatureBits_;
    if (c != nullptr) {
      c->currentCfg = nullptr;
      c->handle = nullptr;
      c->hwShaders[0] = c->hwShaders[1] = nullptr;
    }
    SCDestroy(handle);
  }

  // Runs statement `at` of a stream of this shader type (language token
  // lang) through body; kCaseDone when body returned, else the result code
  // the compile failed with.
  int Run(uint32_t shaderType, const std::vector<uint32_t>& statements, Body body, int at = 0,
          uint32_t lang = kLangGL) {
    stream_.assign({lang, Version(shaderType)});
    stream_.insert(stream_.end(), statements.begin(), statements.end());
    stream_.push_back(OpTok(IL_OP_END));
    copy_.reset(new uint32_t[stream_.size()]);
    std::memcpy(copy_.get(), stream_.data(), stream_.size() * 4);
    body_ = std::move(body);
    at_ = at;
    list.head.next = &list.tail;
    list.tail.prev = &list.head;
    return RunRaw(static_cast<uint32_t>(stream_.size()));
  }

  // The fields of the compile, valid while the case body runs.
  Arena* IrArena() { return c->MakeAp(Compiler::kIRArena); }
  VRegInfo* NewTemp() { return NewInternalTemp(cfg); }
  stack<LoopHeader*>* Loops() { return stack<LoopHeader*>::Create(IrArena()); }
  // An empty loop placed before the exit block.
  LoopHeader* OpenLoop(stack<LoopHeader*>* loops) {
    LoopHeader* h = new (IrArena()) LoopHeader(c);
    h->cfg = cfg;
    cfg->InsertBefore(*cfg->exitBlock, *h);
    loops->Push(h);
    return h;
  }
  // MOV r0, src as the body of a LOOP in a shader of this type: the source
  // prepared with that loop open; the loop and the source token afterwards
  // go to the out-parameters.
  int PrepareInLoop(uint32_t shaderType, const std::vector<uint32_t>& srcTokens, LoopHeader** loop, uint32_t* token) {
    std::vector<uint32_t> stmt = {OpTok(IL_OP_LOOP), Reg(IL_REGTYPE_CONST_INT, 0), OpTok(IL_OP_MOV), R(0)};
    stmt.insert(stmt.end(), srcTokens.begin(), srcTokens.end());
    stmt.push_back(OpTok(IL_OP_ENDLOOP));
    return Run(
        shaderType, stmt,
        [this, loop, token](ILInstIterator& it) {
          stack<LoopHeader*>* loops = Loops();
          *loop = OpenLoop(loops);
          cfg->ExpandSrcModifiers(&list, Opcode(it), Src(it, 0), loops, nullptr);
          *token = Src(it, 0)->token;
        },
        1);
  }
  IL_Src* Src(ILInstIterator& it, uint32_t i) { return reinterpret_cast<IL_Src*>(it.Src(0, i)); }
  IL_Dst* Dst(ILInstIterator& it) { return reinterpret_cast<IL_Dst*>(it.Dst(0, 0)); }
  IL_OpCode* Opcode(ILInstIterator& it) { return reinterpret_cast<IL_OpCode*>(it.Inst()); }
  // A fresh instruction to receive operands.
  IRInst* Inst(Op op) { return new (IrArena()) IRInst(op, c); }

  vxtest::FakeClient fake_;
  _SC_SC2CLIENT_INTERFACE client_ = {};
  _SC_CLIENT2SC_CAPS caps_ = {};
  CompilerExternal* handle = nullptr;
  Compiler* c = nullptr;
  HwLimits* target = nullptr;
  CFG* cfg = nullptr;
  _SC_SRCSHADER src = {};
  std::unique_ptr<_SC_ZENTHOVSHWSHADER> vs = std::make_unique<_SC_ZENTHOVSHWSHADER>();
  std::unique_ptr<_SC_ZENTHOPSHWSHADER> ps = std::make_unique<_SC_ZENTHOPSHWSHADER>();
  // The list the case's routine appends to.
  DList list;

 private:
  // Nothing with a destructor lives in this frame across the compile.
  int RunRaw(uint32_t n) {
    if (setjmp(*c->jumpBuffer) != 0) return c->resultCode;
    c->MakeAp(Compiler::kIRArena);
    c->MakeAp(Compiler::kScratchArena);
    c->InitOpcodeInfoTable();
    c->InitContextPerShader();
    cfg = new (c->arenas[Compiler::kIRArena]) CFG(c);
    c->currentCfg = cfg;
    ILInstIterator* it = new (c->arenas[Compiler::kScratchArena]) ILInstIterator(copy_.get(), n, c);
    c->target->ReInit(c);
    cfg->InitialInput(*it);
    return 0;
  }
  // The IL translation's place in the initial input: the case runs on its
  // statement, then the sequence stops.
  void Hook(ILInstIterator& it) {
    for (int k = 0; it.Step(); ++k) {
      if (k == at_) {
        body_(it);
        break;
      }
    }
    c->FailWithoutRetry(kCaseDone);
  }

  static inline TranslateTest* current_ = nullptr;
  CfgPassHooks passes_{};
  uint32_t savedFeatureBits_ = 0;
  std::vector<uint32_t> stream_;
  std::unique_ptr<uint32_t[]> copy_;
  Body body_;
  int at_ = 0;
};

}  // namespace trt
