// The Zentho target with its machine assembler started for one shader, as
// the assembly driver leaves it before the first block: instructions of one
// plain block are built with their registers already allocated (every
// destination marked physical), so that the encoders and the clause builder
// can be driven without scheduling or allocation.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "backend/ir/konst.h"
#include "backend/target/assembler.h"
#include "backend/target/assembly_inst_fields.h"
#include "backend/target/dask_op_table.h"
#include "backend/target/dask_machine_assembler.h"
#include "backend/target/machine_code.h"
#include "zentho_fixture.h"

namespace zt {

struct AssemblerFixture : ZenthoFixture {
  void SetUp() override {
    ZenthoFixture::SetUp();
    holder.block = &renderBlock;
    src.renderState = &holder;
    src.pairedPixelInputs = &linkage;
  }

  // Shader of this kind, one plain block before the exit block, and the
  // started machine assembler.
  void Start(int kind) {
    Shader(kind);
    b = AddBlock();
    auto r = Run([&] {
      as.compiler = c;
      as.cfg = cfg;
      ma = static_cast<DaskMachineAssembler*>(z->GetAssemblyTarget(c));
      as.machineAssembler = ma;
      ma->Init(&as, 0, c);
      ma->ReInit();
    });
    ASSERT_FALSE(r.jumped);
  }

  // A fresh driver (shader kind 1) whose registers 0-9 are taken, so that
  // the partial-write register is 10.
  void StartWithPartialWriteRegister() {
    as = {};
    Start(1);
    cfg->groupStart[0] = 0;
    cfg->groupEnd[0] = 64;
    cfg->groupStart[1] = cfg->groupEnd[1] = 64;
    for (int r = 0; r < 10; ++r) cfg->ReservePhysicalRegister(r);
    cfg->nextFreeRange = 40;
  }
  // An instruction writing register reg (type t) of the mask, physical,
  // appended to the block.
  IRInst* Emit(OpTables::Op op, int reg, SwizzleOrMaskInfo mask = SwizzleOrMaskInfo(0u),
             OpTables::RegType t = OpTables::kRegR) {
    IRInst* i = New(op);
    i->operands[0].regNum = reg;
    i->operands[0].regType = t;
    i->operands[0].swizzle = mask;
    i->flags |= kInstFinalRegister;
    b->Append(*i);
    return i;
  }
  // r(n) = r1 + r2, a vector operation, appended to block in.
  IRInst* VectorAdd(Block* in, int n) {
    IRInst* i = New(OpTables::IrAddFloat);
    i->operands[0].regNum = n;
    i->operands[0].regType = OpTables::kRegR;
    i->operands[0].swizzle = SwizzleOrMaskInfo(0u);
    i->flags |= kInstFinalRegister;
    Read(i, 1, Value(1));
    Read(i, 2, Value(2));
    in->Append(*i);
    return i;
  }
  // A register of this type and number with no instruction of its own in
  // the block (an input computed elsewhere).
  IRInst* Value(int reg, OpTables::RegType t = OpTables::kRegR) {
    IRInst* i = New(OpTables::IrAddFloat);
    i->operands[0].regNum = reg;
    i->operands[0].regType = t;
    i->flags |= kInstFinalRegister;
    return i;
  }
  // A literal load (type K) of register reg with the given float channels
  // defined (NaN = not defined).
  IRInst* Literal(int reg, std::vector<float> values) {
    IRInst* i = New(OpTables::IrLoadConst);
    i->operands[0].regNum = reg;
    i->operands[0].regType = OpTables::kRegK;
    uint32_t defined = 0;
    for (size_t k = 0; k < values.size() && k < 4; ++k) {
      if (values[k] != values[k]) continue;
      SetKonst(i, static_cast<int>(k), F(values[k]));
      defined |= 1u << k;
    }
    SetDefinedChannels(i, defined);
    b->Append(*i);
    return i;
  }
  // Input k of inst reads def through the swizzle with the operand flags.
  static void Read(IRInst* inst, int k, IRInst* def, SwizzleOrMaskInfo swizzle = SwizzleOrMaskInfo(kIdentitySwizzle),
                   uint32_t flags = 0) {
    IRInst::Operand& o = inst->operands[k];
    o.parm = def;
    o.reg = nullptr;
    o.regNum = def->operands[0].regNum;
    o.regType = def->operands[0].regType;
    o.swizzle = swizzle;
    o.flags = flags;
    if (inst->numInputs < k) inst->numInputs = k;
  }

  // One encoder call on a word that starts at the NOP value (or at start).
  template <class Fn>
  zcode::InstWord Encode(Fn&& fn, zcode::InstWord start = zcode::InstWord{}) {
    uint8_t bytes[zcode::kInstWordBytes];
    start.Store(bytes);
    auto r = Run([&] { fn(reinterpret_cast<char*>(bytes)); });
    EXPECT_FALSE(r.jumped) << "result code " << r.code;
    return zcode::InstWord::Load(bytes);
  }

  // Assembles the block's list (first-wait off unless asked).
  vxtest::JumpResult AssembleList(bool firstWait = false) {
    return Run([&] { ma->AssembleIRList(b->insts, firstWait); });
  }

  zcode::CfWord Cf(int i) const { return zcode::CfWord::Load(ma->CfWordAt(static_cast<uint32_t>(i))); }
  zcode::InstWord Word(int i) const {
    return zcode::InstWord::Load(ma->instBase + static_cast<size_t>(i) * zcode::kInstWordBytes);
  }

  _SC_ZENTHOVSHWSHADER& Vs() { return *vs; }
  _SC_ZENTHOPSHWSHADER& Ps() { return *ps; }

  Assembler as = {};
  DaskMachineAssembler* ma = nullptr;
  Block* b = nullptr;
  _SC_RENDERSTATE_BLOCK renderBlock = {};
  _SC_RENDERSTATE holder = {};
  PsLinkage linkage = {};
};

}  // namespace zt
