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

  std::optional<vxtest::CfgBuilder> g;
};

}  // namespace cfgopt
