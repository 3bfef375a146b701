// Repair of unrolled copies: loop-index values of each pass, chains of header
// phis through the passes, call sites, ordered indexed-output writes, copied
// breaks, the readers after the loop.
#include <climits>
#include <cstdint>
#include <cstring>

#include "backend/ir/konst.h"
#include "backend/ir/vreg_table.h"
#include "cfg_opt_fixture.h"

namespace cfgopt {
namespace {

struct UnrollRepair : CfgOptFixture {
  void SetUp() override {
    CfgOptFixture::SetUp();
    target = Numbering();
    compiler->retry.unrollBudget = 512;
  }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
  bool Unroll() {
    bool r = false;
    Build([&] { r = cfg->UnrollLoops(); });
    return r;
  }
  // The loop constant of l holds count, start and step: a LOOP loop (no
  // repeat flag) addressed by its index.
  void MakeCountedLoop(LoopHeader* l, int count, int start, int step) {
    VRegInfo* k = l->loopInst->GetOperand(1)->reg;
    ASSERT_NE(k, nullptr);
    ASSERT_GE(k->defs->Count(), 1u);
    IRInst* load = (*k->defs)[0];
    SetKonst(load, 0, Konst{kKonstInt, static_cast<uint32_t>(count)});
    SetKonst(load, 1, Konst{kKonstInt, static_cast<uint32_t>(start)});
    SetKonst(load, 2, Konst{kKonstInt, static_cast<uint32_t>(step)});
    SetDefinedChannels(load, 0x7);
    l->repeat = 0;
    l->usesLoopIndex = 1;
  }
  // In SSA form the loop constant is the loop start's linked definition.
  void LinkLoopConstant(LoopHeader* l) {
    VRegInfo* k = l->loopInst->GetOperand(1)->reg;
    l->loopInst->GetOperand(1)->parm = (*k->defs)[0];
  }
  // A move into temporary t reading register r, appended to the current block.
  IRInst* ReadInto(int t, VRegInfo* r) {
    IRInst* m = New(OpTables::IrMovFloat);
    m->SetOperandWithVReg(0, g->Temp(t));
    m->operands[0].swizzle = SwizzleOrMaskInfo(0u);
    m->SetOperandWithVReg(1, r);
    cfg->BUAndDAppendValidate(m, g->current());
    return m;
  }
  // An SSA-form move reading def (unlinked when block is null).
  IRInst* SsaMove(IRInst* def, Block* block) {
    IRInst* m = New(OpTables::IrMovFloat);
    m->numOutputs = 1;
    m->numInputs = 1;
    m->operands[0].regType = OpTables::kRegR;
    m->operands[0].regNum = static_cast<int32_t>(m->id);
    m->operands[0].swizzle = SwizzleOrMaskInfo(0u);
    m->GetOperand(1)->parm = def;
    if (def != nullptr) ++def->useCount;
    if (block != nullptr) block->Append(*m);
    return m;
  }
  IRInst* HeaderPhi(LoopHeader* l, IRInst* entering, IRInst* back) {
    IRInst* phi = New(OpTables::IrPhi);
    phi->numOutputs = 1;
    phi->numInputs = 2;
    phi->operands[0].regType = OpTables::kRegR;
    phi->operands[0].regNum = static_cast<int32_t>(phi->id);
    phi->GetOperand(1)->parm = entering;
    phi->GetOperand(2)->parm = back;
    l->InsertAfterPhis(*phi);
    return phi;
  }
  // Live moves into temporary t, in block-list order.
  std::vector<IRInst*> MovesInto(int t) {
    std::vector<IRInst*> out;
    for (Block* b : ListedBlocks())
      for (IRInst* i : Insts(b))
        if (Alive(i) && i->numOutputs >= 1 && i->GetOperand(0)->reg == g->Temp(t)) out.push_back(i);
    return out;
  }
  // The integer that every channel of operand i's literal holds; INT_MIN
  // when it is no integer literal or the channels differ.
  static int64_t IntLiteral(const IRInst* inst, int i) {
    const IRInst::Operand* op = inst->GetOperand(i);
    auto* k = static_cast<FixedValue*>(op->reg);
    if (k == nullptr || !k->IsFixed() || k->loadInst == nullptr) return INT64_MIN;
    int64_t v = 0;
    for (int c = 0; c < 4; ++c) {
      Konst x = GetKonst(k->loadInst, op->swizzle[c]);
      if (x.kind != kKonstInt || (c > 0 && static_cast<int32_t>(x.value) != v)) return INT64_MIN;
      v = static_cast<int32_t>(x.value);
    }
    return v;
  }
  cfgtest::NumberingTarget* target = nullptr;
};

// ------------------------------------------------------------ loop indices

// A LOOP loop of three passes reading the loop-indexed constant at offset 2
// reads the constant registers start + 2, start + 3, start + 4; an index of
// 256 or more reads register 0. The loop-index instruction of the header
// goes with the loop.
TEST_F(UnrollRepair, IndexedConstantsReadThePassRegisters) {
  struct Case {
    int start, step;
    int expected[3];
  };
  const Case cases[] = {
      {0, 1, {2, 3, 4}},
      {10, -3, {12, 9, 6}},
      {253, 1, {255, 0, 0}},
      {-3, 1, {0, 0, 1}},  // index -1 reads register 0, as any index outside 0-255
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    TearDown();
    SetUp();
    LoopHeader* l;
    IRInst* index;
    Build([&] {
      l = g->Rep(3);
      auto* set = static_cast<LoopIndexedSet*>(cfg->vregTable->FindOrCreate(OpTables::kRegCLI, 1, 0));
      set->relAddrOffset = 2;
      index = New(OpTables::IrLoopIndex);
      index->SetOperandWithVReg(0, set);
      index->SetOperandWithVReg(1, cfg->vregTable->FindOrCreate(OpTables::kRegLOOP, 0, 0));
      cfg->BUAndDAppendValidate(index, l);
      ReadInto(2, set);
      g->EndLoop();
      g->EndMain();
    });
    MakeCountedLoop(l, 3, c.start, c.step);
    EXPECT_TRUE(Unroll());
    std::vector<IRInst*> reads = MovesInto(2);
    ASSERT_EQ(reads.size(), 3u);
    for (int k = 0; k < 3; ++k) {
      const IRInst::Operand* op = reads[static_cast<size_t>(k)]->GetOperand(1);
      ASSERT_NE(op->reg, nullptr);
      EXPECT_EQ(op->reg->type, OpTables::kRegC) << "pass " << k;
      EXPECT_EQ(op->reg->number, c.expected[k]) << "pass " << k;
      // Each pass is listed among the readers of the register it reads.
      bool listed = false;
      for (uint32_t u = 0; u < op->reg->uses->Count(); ++u) listed = listed || (*op->reg->uses)[u] == reads[static_cast<size_t>(k)];
      EXPECT_TRUE(listed) << "pass " << k;
    }
    EXPECT_FALSE(Alive(index));
    EXPECT_EQ(CountKind("LOOP_HEADER") + CountKind("REP_HEADER"), 0);
    EXPECT_EQ(Check(false), "");
  }
}

// A read of the loop register becomes an integer literal of the pass's index.
TEST_F(UnrollRepair, LoopRegisterReadsBecomeLiterals) {
  LoopHeader* l;
  Build([&] {
    l = g->Rep(3);
    ReadInto(2, cfg->vregTable->FindOrCreate(OpTables::kRegLOOP, 0, 0));
    g->EndLoop();
    g->EndMain();
  });
  MakeCountedLoop(l, 3, 5, 2);
  EXPECT_TRUE(Unroll());
  std::vector<IRInst*> reads = MovesInto(2);
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(IntLiteral(reads[0], 1), 5);
  EXPECT_EQ(IntLiteral(reads[1], 1), 7);
  EXPECT_EQ(IntLiteral(reads[2], 1), 9);
}

// Indexed inputs and outputs outside 0-255 cannot be expressed: 13.
TEST_F(UnrollRepair, IndicesOutsideTheRegistersFail) {
  struct Case {
    const char* name;
    OpTables::RegType type;
    bool destination;
    int64_t index;
    int code;  // 0: no failure
  };
  const Case cases[] = {
      {"input 255", OpTables::kRegVLI, false, 255, 0},
      {"input 256", OpTables::kRegVLI, false, 256, 13},
      {"input -1", OpTables::kRegVLI, false, -1, 13},
      {"output 255", OpTables::kRegTRI, true, 255, 0},
      {"output 256", OpTables::kRegTRI, true, 256, 13},
      {"loop register past int32", OpTables::kRegLOOP, false, int64_t{INT32_MAX} + 1, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    cfg->shaderKind = 1;  // pixel: indexed inputs read PIVO registers
    IRInst* x = New(OpTables::IrMovFloat);
    Build([&] {
      VRegInfo* r = cfg->vregTable->FindOrCreate(c.type, 7, 0);
      if (c.destination) {
        x->SetOperandWithVReg(0, r);
        x->SetOperandWithVReg(1, g->Temp(1));
      } else {
        x->SetOperandWithVReg(0, g->Temp(2));
        x->SetOperandWithVReg(1, r);
      }
      cfg->BUAndDAppendValidate(x, g->current());
    });
    auto r = Run([&] { x->InstantiateLoopIndex(c.index, cfg); });
    EXPECT_EQ(r.jumped, c.code != 0);
    if (c.code != 0) {
      EXPECT_EQ(r.code, c.code);
    } else if (c.destination) {
      EXPECT_EQ(x->GetOperand(0)->regType, static_cast<uint32_t>(OpTables::kRegPIVO));
    } else {
      EXPECT_EQ(x->GetOperand(1)->reg->type, OpTables::kRegPIVO);
      EXPECT_EQ(x->GetOperand(1)->reg->number, 255);
    }
  }
}

// A repeat loop reads the index of the loop around it: its loop-index
// instruction moves to that loop's header and reads its counter; at the top
// level it is killed.
TEST_F(UnrollRepair, RepeatLoopIndexMovesOut) {
  for (bool nested : {true, false}) {
    SCOPED_TRACE(nested);
    TearDown();
    SetUp();
    LoopHeader *outer = nullptr, *inner;
    IRInst* index;
    Build([&] {
      if (nested) outer = g->Loop();
      inner = g->Rep(2);
      index = New(OpTables::IrLoopIndex);
      index->SetOperandWithVReg(0, cfg->vregTable->FindOrCreate(OpTables::kRegCLI, 1, 0));
      index->SetOperandWithVReg(1, cfg->vregTable->FindOrCreate(OpTables::kRegLOOP, 0, 0));
      cfg->BUAndDAppendValidate(index, inner);
      g->Write(2);
      g->EndLoop();
      if (nested) g->EndLoop();
      g->EndMain();
    });
    bool r = false;
    Build([&] { r = cfg->UnrollLoop(inner); });
    EXPECT_TRUE(r);
    if (nested) {
      ASSERT_TRUE(Alive(index));
      EXPECT_EQ(index->block, outer);
      EXPECT_EQ(index->GetOperand(1)->reg, outer->loopInst->GetOperand(0)->reg);
      EXPECT_EQ(Insts(outer).back(), index);
    } else {
      EXPECT_FALSE(Alive(index));
    }
    EXPECT_EQ(MovesInto(2).size(), 2u);
  }
}

// On a target without constant registers an indexed constant read goes
// through a constant-buffer load; a buffer id beyond the buffers fails with 1.
TEST_F(UnrollRepair, ConstantBufferLoadsWithoutConstantRegisters) {
  for (int buffer : {0, 1}) {
    SCOPED_TRACE(buffer);
    TearDown();
    SetUp();
    target->constRegs = false;
    target->constBuffer = buffer;
    target->maxConstBuffer = 1;
    IRInst* read;
    Build([&] {
      g->Rep(2);
      read = ReadInto(2, cfg->vregTable->FindOrCreate(OpTables::kRegCLI, 1, 0));
      g->EndLoop();
      g->EndMain();
    });
    bool unrolled = false;
    auto r = Run([&] { unrolled = cfg->UnrollLoops(); });
    if (buffer == 1) {
      EXPECT_TRUE(r.jumped);
      EXPECT_EQ(r.code, 1);
      continue;
    }
    ASSERT_FALSE(r.jumped);
    EXPECT_TRUE(unrolled);
    auto loads = InstsOf(OpTables::IrCbLoad);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0]->GetOperand(1)->reg->type, OpTables::kRegcb);
    EXPECT_EQ(loads[0]->GetOperand(2)->reg->type, OpTables::kRegCLI);
    // The read takes the load's temporary.
    EXPECT_EQ(read->GetOperand(1)->reg, loads[0]->GetOperand(0)->reg);
    EXPECT_EQ(loads[0]->next, static_cast<DListLink*>(read));
  }
}

// ------------------------------------------------------------ values in SSA form

// Two header phis that swap their values: each pass reads the values of the
// pass before it, and a reader after the loop the values after the last pass.
// Passes: (a, b) = (A, B), (B, A), (A, B); after the loop a = B.
TEST_F(UnrollRepair, SwappingHeaderPhisReadThePreviousPass) {
  LoopHeader* l;
  Block *before, *bodyBlock, *after;
  Build([&] {
    before = g->current();
    l = g->Rep(3);
    bodyBlock = g->current();
    g->EndLoop();
    after = g->current();
    g->EndMain();
  });
  LinkLoopConstant(l);
  cfg->flags |= kCfgSsaForm;
  IRInst* A = SsaMove(nullptr, before);
  IRInst* B = SsaMove(nullptr, before);
  IRInst* phiA = HeaderPhi(l, A, nullptr);
  IRInst* phiB = HeaderPhi(l, B, phiA);
  phiA->GetOperand(2)->parm = phiB;
  IRInst* useA = SsaMove(phiA, bodyBlock);
  IRInst* useB = SsaMove(phiB, bodyBlock);
  IRInst* afterA = SsaMove(phiA, after);
  EXPECT_TRUE(Unroll());
  auto passValue = [&](IRInst* v) {
    // Follows moves back to A or B.
    for (int guard = 0; v != nullptr && v != A && v != B && guard < 20; ++guard) v = v->GetParm(1);
    return v;
  };
  std::vector<IRInst*> moves;
  for (Block* b : ListedBlocks())
    for (IRInst* i : Insts(b))
      if (Alive(i) && i->opInfo->opcode == OpTables::IrMovFloat && b != before && b != after) moves.push_back(i);
  // Each pass: useA, useB, copy of b's value for a, copy of a's value for b.
  ASSERT_EQ(moves.size(), 12u);
  IRInst* expectedA[3] = {A, B, A};
  IRInst* expectedB[3] = {B, A, B};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(passValue(moves[static_cast<size_t>(4 * k)]->GetParm(1)), expectedA[k]);
    EXPECT_EQ(passValue(moves[static_cast<size_t>(4 * k + 1)]->GetParm(1)), expectedB[k]);
  }
  EXPECT_EQ(moves[0], useA);
  EXPECT_EQ(moves[1], useB);
  EXPECT_EQ(passValue(afterA->GetParm(1)), B);
  EXPECT_EQ(afterA->GetParm(1), moves[10]);  // the last pass's copy of b
  EXPECT_FALSE(Alive(phiA));
  EXPECT_FALSE(Alive(phiB));
  EXPECT_EQ(CountKind("REP_HEADER"), 0);
}

// A call in the body of a loop of three passes leaves the callee with three
// callers; in SSA form each passes its own pass's value to the entry phi.
TEST_F(UnrollRepair, CopiedCallsPassTheirPassValues) {
  for (bool ssa : {false, true}) {
    SCOPED_TRACE(ssa);
    TearDown();
    SetUp();
    SubrEntryBlock* e;
    LoopHeader* l;
    Block* bodyBlock;
    CallBlock* call;
    Build([&] {
      e = g->Subroutine(1);
      l = g->Rep(3);
      bodyBlock = g->current();
      call = g->Call(e);
      g->EndLoop();
      g->EndMain();
      g->BeginSubroutine(e);
      g->EndSubroutine(e);
    });
    IRInst* v = nullptr;
    IRInst* phi = nullptr;
    if (ssa) {
      LinkLoopConstant(l);
      cfg->flags |= kCfgSsaForm;
      v = SsaMove(nullptr, bodyBlock);
      phi = New(OpTables::IrPhi);
      phi->numOutputs = 1;
      phi->numInputs = 1;
      phi->GetOperand(1)->parm = v;
      e->Append(*phi);
    }
    EXPECT_TRUE(Unroll());
    ASSERT_EQ(e->callers->Count(), 3u);
    EXPECT_EQ((*e->callers)[0], call);
    if (!ssa) continue;
    ASSERT_EQ(phi->numInputs, 3);
    EXPECT_EQ(phi->GetParm(1), v);
    std::vector<IRInst*> values;
    for (uint32_t k = 0; k < 3; ++k) {
      CallBlock* c = (*e->callers)[k];
      Block* p = PredecessorAt(c, 0);
      ASSERT_NE(p, nullptr);
      values.push_back(Insts(p).back());
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(phi->GetParm(k + 1), values[static_cast<size_t>(k)]) << k;
    EXPECT_NE(values[1], v);
    EXPECT_NE(values[2], values[1]);
  }
}

// ------------------------------------------------------------ order and jumps

// Writes of an address-indexed output keep their order across the passes:
// each depends on the one before it.
TEST_F(UnrollRepair, IndexedOutputWritesAreChained) {
  Build([&] {
    g->Rep(3);
    IRInst* w = New(OpTables::IrMovFloat);
    w->SetOperandWithVReg(0, cfg->vregTable->FindOrCreate(OpTables::kRegORI, 1, 0));
    w->SetOperandWithVReg(1, g->Temp(1));
    cfg->BUAndDAppendValidate(w, g->current());
    g->EndLoop();
    g->EndMain();
  });
  EXPECT_TRUE(Unroll());
  std::vector<IRInst*> writes;
  for (Block* b : ListedBlocks())
    for (IRInst* i : Insts(b))
      if (Alive(i) && i->numOutputs >= 1 && i->operands[0].regType == static_cast<uint32_t>(OpTables::kRegORI))
        writes.push_back(i);
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0]->numInputs, 1);
  for (size_t k = 1; k < 3; ++k) {
    ASSERT_EQ(writes[k]->numInputs, 2) << k;
    EXPECT_EQ(writes[k]->GetParm(2), writes[k - 1]) << k;
  }
}

// Partial unrolling before SSA form with flags 56 and 57: a repeat loop of 8
// with two breaks keeps 2 trips of four copies; every copied break leaves
// the loop, is counted and is listed for break lowering.
TEST_F(UnrollRepair, PartialUnrollingListsCopiedBreaks) {
  compiler->SetOptFlag(56);
  compiler->SetOptFlag(57);
  LoopHeader* l;
  Build([&] {
    l = g->Rep(8);
    g->Write(2);
    g->If();
    g->Break();
    g->EndIf();
    g->If();
    g->Break();
    g->EndIf();
    g->EndLoop();
    g->EndMain();
  });
  ASSERT_EQ(l->breakCount, 2);
  EXPECT_TRUE(Unroll());
  EXPECT_EQ(CountKind("REP_HEADER"), 1);
  EXPECT_EQ(l->LoopIters(), 2);
  EXPECT_EQ(l->breakCount, 8);
  int breaks = 0;
  for (Block* b : ListedBlocks()) {
    if (!b->IsBreak()) continue;
    ++breaks;
    EXPECT_EQ(static_cast<BreakBlock*>(b)->loop, l);
    EXPECT_TRUE(Block::EdgeAlreadyExists(b, l->postLoopFooter));
    bool listed = false;
    for (uint32_t k = 0; k < cfg->breakBlocks->Count(); ++k) listed = listed || (*cfg->breakBlocks)[k] == b;
    EXPECT_TRUE(listed);
  }
  EXPECT_EQ(breaks, 8);
  EXPECT_EQ(cfg->breakBlocks->Count(), 8u);
  EXPECT_EQ(MovesInto(2).size(), 4u);
  // The back edge leaves from the last copy.
  Block* q = PredecessorAt(l->loopFooter, 0);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(static_cast<DListNode*>(q)->Next(), static_cast<DListNode*>(l->loopFooter));
  EXPECT_EQ(Check(false), "");
}

}  // namespace
}  // namespace cfgopt
