// A vertex-shader CFG after its IL has been read (entry and exit blocks, an
// initialised register table, the translated mark), with a graph builder, and
// the queries the control-flow tests share.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "backend/opt/cfg/cfg_opt.h"
#include "backend/ir/inst_toolbox.h"
#include "backend/ir/konst.h"
#include "backend_cfg/cfg_fixture.h"
#include "support/cfg_builder.h"
#include "support/cfg_check.h"

namespace cfgopt {

struct CfgOptFixture : cfgtest::CfgFixture {
  void SetUp() override {
    CfgFixture::SetUp();
    Shader(0);
    cfg->flags |= kCfgILTranslated;
    g.emplace(cfg);
    ASSERT_FALSE(Run([this] { g->Start(); }).jumped);
  }

  // Builds under the jump point; the test fails when the build fails.
  template <class F>
  void Build(F&& f) {
    auto r = Run(std::forward<F>(f));
    ASSERT_FALSE(r.jumped) << "code " << r.code;
  }

  std::string Check(bool canonical) { return vxtest::CheckGraph(cfg, canonical); }

  std::vector<Block*> ListedBlocks() {
    std::vector<Block*> out;
    for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) out.push_back(static_cast<Block*>(n));
    return out;
  }
  bool Listed(const Block* b) {
    for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next())
      if (n == b) return true;
    return false;
  }
  int CountKind(const char* type) {
    int n = 0;
    for (Block* b : ListedBlocks()) n += std::string(b->TypeName()) == type;
    return n;
  }
  // Position of b in the block list, -1 when it is not there.
  int Position(const Block* b) {
    int i = 0;
    for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next(), ++i)
      if (n == b) return i;
    return -1;
  }
  // Live instructions of every block with this opcode.
  std::vector<IRInst*> InstsOf(OpTables::Op op) {
    std::vector<IRInst*> out;
    for (Block* b : ListedBlocks()) {
      for (IRInst* i : Insts(b))
        if (i->opInfo->opcode == static_cast<uint32_t>(op)) out.push_back(i);
    }
    return out;
  }
  // The temporary that operand i of inst reads or writes.
  static int TempOf(const IRInst* inst, int i) {
    const IRInst::Operand* op = inst->GetOperand(i);
    return op->reg != nullptr ? op->reg->number : op->regNum;
  }
  // The flags that guard b: the temporaries read by the conditions of the
  // enclosing ifs (innermost first) that b lies on the then side of and whose
  // condition is a flag test.
  std::vector<int> GuardsOf(Block* b) {
    std::vector<int> flags;
    Block* x = b;
    for (;;) {
      bool thenSide = false;
      IfHeader* h = FindEnclosingIfHeaderAndPath(x, &thenSide);
      if (h == nullptr) break;
      IRInst* c = h->condition;
      bool flagTest = c != nullptr && (GetRelOp(c) == OpTables::RelOpEqual || GetRelOp(c) == OpTables::RelOpIntEqual);
      if (thenSide && flagTest) flags.push_back(TempOf(c, 1));
      x = h;
    }
    return flags;
  }

  static IRInst* Last(Block* b) {
    return b->exitInst->prev->prev != nullptr ? static_cast<IRInst*>(static_cast<DListNode*>(b->exitInst->prev))
                                              : nullptr;
  }
  // The value every channel of a move's literal source holds, or NaN when
  // the source is no literal or the channels differ.
  static float LiteralOf(const IRInst* mov) {
    const IRInst::Operand* op = mov->GetOperand(1);
    auto* k = static_cast<FixedValue*>(op->reg);
    if (k == nullptr || !k->IsFixed() || k->loadInst == nullptr) return std::nanf("");
    float v = 0;
    for (int c = 0; c < 4; ++c) {
      Konst x = GetKonst(k->loadInst, op->swizzle[c]);
      float f;
      std::memcpy(&f, &x.value, 4);
      if (x.kind != kKonstFloat || (c > 0 && f != v)) return std::nanf("");
      v = f;
    }
    return v;
  }

  // ---- SSA fragments ----
  // A literal load holding v in every channel.
  IRInst* Lit(float v) {
    IRInst* m = New(OpTables::IrMovFloat);
    m->SetConstArg(cfg, 1, v, v, v, v);
    return m->GetParm(1);
  }
  IRInst* LitI(int v) {
    IRInst* m = New(OpTables::IrMovFloat);
    m->SetConstArg(cfg, 1, v, v, v, v);
    return m->GetParm(1);
  }
  // An SSA instruction writing channel x, reading a and b (swizzle xxxx of
  // temporaries, the literal's own channel of a literal), appended to block.
  IRInst* Ssa(OpTables::Op op, IRInst* a, IRInst* b, Block* block) {
    IRInst* m = New(op);
    m->numOutputs = 1;
    m->numInputs = b != nullptr ? 2 : 1;
    m->operands[0].regType = OpTables::kRegR;
    m->operands[0].regNum = static_cast<int32_t>(m->id);
    m->operands[0].swizzle = ScalarMask[0];
    IRInst* in[2] = {a, b};
    for (int k = 0; k < m->numInputs; ++k) {
      IRInst::Operand* op = m->GetOperand(k + 1);
      op->parm = in[k];
      op->regType = in[k]->operands[0].regType;
      op->regNum = in[k]->operands[0].regNum;
      op->swizzle = ScalarSwizzle[IsLiteralLoad(in[k]) ? LiteralChannel(in[k]) : 0];
      ++in[k]->useCount;
    }
    if (block != nullptr) block->Append(*m);
    return m;
  }
  // The channel of the literal that holds its value (the first defined one).
  static int LiteralChannel(const IRInst* k) {
    for (int c = 0; c < 4; ++c)
      if (DefinedChannels(k) & (1u << c)) return c;
    return 0;
  }
  // A phi at the head of block reading a and b (SSA form), writing channel x.
  IRInst* Phi(Block* block, IRInst* a, IRInst* b) {
    IRInst* phi = New(OpTables::IrPhi);
    phi->numOutputs = 1;
    phi->numInputs = 2;
    phi->operands[0].regType = OpTables::kRegR;
    phi->operands[0].regNum = static_cast<int32_t>(phi->id);
    phi->operands[0].swizzle = ScalarMask[0];
    IRInst* in[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
      IRInst::Operand* op = phi->GetOperand(k + 1);
      op->parm = in[k];
      op->regType = in[k]->operands[0].regType;
      op->regNum = in[k]->operands[0].regNum;
      op->swizzle = ScalarSwizzle[0];
      ++in[k]->useCount;
    }
    block->InsertAfterPhis(*phi);
    return phi;
  }
  // inst joins the root set (dead-code elimination keeps it).
  void Root(IRInst* inst) {
    inst->flags |= kInstRoot;
    cfg->AddToRootSet(inst);
  }

  std::optional<vxtest::CfgBuilder> g;
};

}  // namespace cfgopt
