// Hand-built graphs in SSA form for import and export placement: values are
// instructions linked to their inputs with counted uses, exports sit in the
// exit block and read one value, blocks are chained by edges and get their
// dominators from a real dominator run.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "backend/ir/dominator.h"
#include "backend/ir/konst.h"
#include "backend/opt/exports/export_fields.h"
#include "tests/backend_cfg/cfg_fixture.h"

namespace exptest {

namespace O = OpTables;

inline constexpr uint32_t kAll = 0x00000000u;          // every channel written
inline constexpr uint32_t kIdentity = 0x03020100u;
inline SwizzleOrMaskInfo Mask(int x, int y, int z, int w) { return SwizzleOrMaskInfo(x, y, z, w); }
inline SwizzleOrMaskInfo Swz(int x, int y, int z, int w) { return SwizzleOrMaskInfo(x, y, z, w); }

struct ExportsFixture : cfgtest::CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    Shader(0);
    cfg->flags |= kCfgSsaForm | kCfgInSsaForm;
  }
  void Kind(int kind) {
    NewShader(kind);
    cfg->flags |= kCfgSsaForm | kCfgInSsaForm;
    lastExport = nullptr;
  }

  static void Chain(std::initializer_list<Block*> blocks) {
    Block* prev = nullptr;
    for (Block* b : blocks) {
      if (prev != nullptr) Edge(prev, b);
      prev = b;
    }
  }
  // A block of the main program before the exit block.
  Block* Main() { return AddBlock<Block>(); }

  // An instruction of op writing (t, n) with mask, reading the inputs (each
  // counted as one use), appended to b.
  IRInst* Op(Block* b, O::Op op, std::initializer_list<IRInst*> ins, SwizzleOrMaskInfo mask = SwizzleOrMaskInfo(kAll),
             O::RegType t = O::kRegR, int n = -1) {
    IRInst* i = New(op);
    int k = 1;
    for (IRInst* in : ins) {
      i->SetOperand(k, in, compiler);
      i->GetOperand(k)->swizzle = SwizzleOrMaskInfo(kIdentity);
      if (in != nullptr) ++in->useCount;
      ++k;
    }
    i->numInputs = k - 1;
    i->operands[0].regType = static_cast<uint32_t>(t);
    i->operands[0].regNum = n >= 0 ? n : static_cast<int32_t>(i->id);
    i->operands[0].swizzle = mask;
    if (i->numOutputs == 0) i->numOutputs = 1;
    b->Append(*i);
    return i;
  }
  // A value with no inputs of interest: an add of two literal loads.
  IRInst* Value(Block* b, SwizzleOrMaskInfo mask = SwizzleOrMaskInfo(kAll)) {
    return Op(b, O::IrAddFloat, {Lit(), Lit()}, mask);
  }
  IRInst* Lit(float v = 1.0f) {
    IRInst* l = New(O::IrLoadConst);
    l->operands[0].regType = O::kRegK;
    l->operands[0].regNum = static_cast<int32_t>(l->id);
    for (int c = 0; c < 4; ++c) SetKonst(l, c, cfgtest::F(v));
    SetDefinedChannels(l, 0xF);
    entry->Append(*l);
    return l;
  }
  // The value's partial-write input becomes prior (one more use of it).
  void PW(IRInst* i, IRInst* prior) {
    i->SetOperand(i->numInputs + 1, prior, compiler);
    i->GetOperand(i->numInputs + 1)->swizzle = SwizzleOrMaskInfo(0x04040404u);
    ++i->numInputs;
    i->flags |= kInstPartialWrite;
    ++prior->useCount;
  }
  IRInst* Phi(Block* b, std::initializer_list<IRInst*> ins) { return Op(b, O::IrPhi, ins); }
  IRInst* Fetch(Block* b, int resource, SwizzleOrMaskInfo mask = SwizzleOrMaskInfo(kAll)) {
    IRInst* f = Op(b, O::IrFetch3DNoiseMap, {Lit()}, mask);
    f->kindData[0] = static_cast<uint32_t>(resource);
    return f;
  }
  // An export of value to output (t, n) at the top of the exit block, as
  // ExportValue makes them, after the exports made before it.
  IRInst* Export(O::RegType t, int n, IRInst* value, SwizzleOrMaskInfo mask = SwizzleOrMaskInfo(kAll),
                 SwizzleOrMaskInfo swz = SwizzleOrMaskInfo(kIdentity)) {
    IRInst* e = New(O::IrExportFloat);
    e->operands[0].regType = static_cast<uint32_t>(t);
    e->operands[0].regNum = n;
    e->operands[0].swizzle = mask;
    e->SetOperand(1, value, compiler);
    e->GetOperand(1)->swizzle = swz;
    e->numInputs = 1;
    e->kindData[4] = static_cast<uint32_t>(t);
    e->kindData[5] = static_cast<uint32_t>(n);
    e->flags |= kInstOutputSlot;
    if (value != nullptr) ++value->useCount;
    if (lastExport == nullptr) {
      exit->Prepend(*e);
    } else {
      exit->InsertAfter(*lastExport, *e);
    }
    lastExport = e;
    return e;
  }

  // Dominators and the block bits of SSA construction for the graph built.
  void Dominate() { ASSERT_FALSE(Run([&] { Dominator::Run(cfg); }).jumped); }

  vxtest::JumpResult Place() { return Run([&] { cfg->MarkImportsAndExports(); }); }
  vxtest::JumpResult Hoist(IRInst* e, IRInst* alloc) { return Run([&] { cfg->HoistExport(alloc, e); }); }

  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
  static bool Region(const Block* b) { return (b->flags & kBlockAllocRegion) != 0; }
  // Whether inst has alloc among its inputs.
  static bool OrderedBy(IRInst* inst, IRInst* alloc) {
    for (int k = 1; k <= inst->numInputs; ++k) {
      if (inst->GetParm(k) == alloc) return true;
    }
    return false;
  }
  static bool WritesOutput(const IRInst* i, O::RegType t, int n) {
    return i->operands[0].regType == static_cast<uint32_t>(t) && i->operands[0].regNum == n &&
           (i->flags & kInstOutputSlot) != 0 && (i->flags & kInstFinalRegister) != 0;
  }
  std::vector<IRInst*> Ops(Block* b, O::Op op) {
    std::vector<IRInst*> out;
    for (IRInst* i : Insts(b)) {
      if (i->opInfo->opcode == static_cast<uint32_t>(op)) out.push_back(i);
    }
    return out;
  }
  // The instruction right after the block's entry marker.
  static IRInst* Top(Block* b) { return AsIRInst(b->entryInst->next); }

  IRInst* lastExport = nullptr;
};

}  // namespace exptest
