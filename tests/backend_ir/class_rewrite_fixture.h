// What the tests of the opcode classes' own rewrites share: the rewrite
// fixture of the CFG tests (a pixel shader in SSA form with use lists), a
// target that enables every capability bit, the rewrite loop the target's
// hook runs, and an evaluator that computes an instruction's value on given
// leaf values through the opcodes' own evaluation, so that a rewrite can be
// checked to keep the value.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "backend/ir/inst_toolbox.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_protocol.h"
#include "tests/backend_cfg/rewrite_fixture.h"

namespace classtest {

namespace O = OpTables;

// The Zentho target with every capability bit set, and the answers the
// rewrites ask switchable.
struct EveryCapability : Zentho {
  EveryCapability(Compiler* c, const HwLimits* real) : Zentho(false, c) {
    opTable = real->opTable;
    expansionTable = real->expansionTable;
    for (int f = 0; f < kNumCapabilityBytes * 8; ++f) SetOptFlag(f);
  }
  bool IsLegalInput(IRInst* inst, int i, IRInst* def, bool a, bool n, Compiler* c) override {
    ++legalQuestions;
    return legal && Zentho::IsLegalInput(inst, i, def, a, n, c);
  }
  bool IsOpcodeSupported(OpTables::Op op, Compiler* c) override {
    return op == OpTables::IrSqrt ? sqrtSupported : Zentho::IsOpcodeSupported(op, c);
  }
  // Shifts of -3 to 3, where the Zentho target takes none but 0.
  bool IsLegalResultShift(int shift, IRInst*) override { return shiftsLegal && shift >= -3 && shift <= 3; }
  bool legal = true;
  int legalQuestions = 0;
  bool sqrtSupported = false;
  bool shiftsLegal = true;
};

struct ClassRewriteFixture : cfgtest::RewriteFixture {
  void SetUp() override {
    cfgtest::RewriteFixture::SetUp();
    // The flags on by default in a compile.
    for (int f : {27, 35, 36, 38, 54, 118, 119, 127}) compiler->SetOptFlag(f);
  }
  // Every option flag on, on a target that has every capability.
  EveryCapability* Capable() {
    if (capable == nullptr) {
      if (realTarget == nullptr) realTarget = compiler->target;
      capable = new (capableStorage) EveryCapability(compiler, realTarget);
    }
    compiler->target = capable;
    for (int f = 0; f < kNumOptFlagBytes * 8; ++f) compiler->SetOptFlag(f);
    compiler->ResetOptFlag(2);   // no IEEE math forced off
    compiler->ResetOptFlag(83);  // the compare rewrites run
    return capable;
  }

  // The rewrite loop of the target's hook, run on inst as consumer reads it
  // through index; the answer of the last call is kept.
  bool Offer(IRInst* consumer, int index, IRInst* inst) {
    bool changed = false;
    EXPECT_FALSE(Run([&] { changed = RewriteThroughOpcode(consumer, index, inst, compiler, nullptr); }).jumped);
    return changed;
  }
  // One call of inst's opcode's Rewrite.
  int RewriteOnce(IRInst* consumer, int index, IRInst* inst) {
    int r = -1;
    EXPECT_FALSE(Run([&] { r = compiler->Lookup(static_cast<O::Op>(OpOf(inst)))->Rewrite(consumer, index, inst, compiler); })
                     .jumped);
    return r;
  }

  // ---- building ----
  // A leaf whose result lands in an ordinary register.
  IRInst* Reg() {
    IRInst* l = Leaf();
    l->operands[0].regType = O::kRegR;
    return l;
  }
  // op(a, b) whose sources read a and b through the swizzles.
  IRInst* Op2S(O::Op op, IRInst* a, SwizzleOrMaskInfo sa, IRInst* b, SwizzleOrMaskInfo sb) {
    IRInst* i = Op2(op, a, b);
    i->operands[1].swizzle = sa;
    i->operands[2].swizzle = sb;
    return i;
  }
  // op(a, literal f).
  IRInst* OpK(O::Op op, IRInst* a, float f) {
    IRInst* i = Place(op);
    i->SetParm(1, a, true, compiler);
    ConstF(i, 2, f);
    return i;
  }
  IRInst* OpKI(O::Op op, IRInst* a, int v) {
    IRInst* i = Place(op);
    i->SetParm(1, a, true, compiler);
    ConstI(i, 2, v);
    return i;
  }
  // A move reading inst, which keeps it alive as a root would.
  IRInst* Reader(IRInst* inst) {
    IRInst* r = Place(O::IrMovFloat);
    r->SetParm(1, inst, true, compiler);
    return r;
  }
  static void Neg(IRInst* i, int k) { i->operands[k].flags ^= kOperandNegate; }
  static void Abs(IRInst* i, int k) { i->operands[k].flags |= kOperandAbs; }
  static uint32_t Mods(const IRInst* i, int k) { return i->GetOperand(k)->flags & (kOperandNegate | kOperandAbs); }

  // ---- evaluation ----
  using Vec = std::vector<NumberRep>;  // four channels
  static Vec F4(float x, float y, float z, float w) {
    Vec v(4);
    v[0].f = x;
    v[1].f = y;
    v[2].f = z;
    v[3].f = w;
    return v;
  }

  // The value of inst's destination channels, leaves taking the values given
  // (by instruction); a channel inst does not write reads its partial-write
  // input, or 0.
  Vec Eval(IRInst* inst, std::map<IRInst*, Vec>& leaves) {
    auto it = leaves.find(inst);
    if (it != leaves.end()) return it->second;
    Vec out(4);
    if (IsLiteralLoad(inst)) {
      for (int c = 0; c < 4; ++c) out[c].u = GetKonst(inst, c).value;
      return out;
    }
    OpcodeInfo* op = inst->opInfo;
    int n = op->OperationInputs(inst);
    if (n < 0) n = inst->numInputs;
    std::vector<Vec> in(static_cast<size_t>(n) + 1, Vec(4));
    // A scalar operation reads its first source through w and the others
    // through x, whatever channel it writes.
    const HwLimits* t = compiler->target;
    const bool scalar = static_cast<int>(OpOf(inst)) < compiler->target->TableSize() &&
                        (t->GetOpTable()[OpOf(inst)].flags & kOpRowScalar) != 0;
    for (int k = 1; k <= n; ++k) {
      IRInst* d = inst->GetParm(k);
      EXPECT_NE(d, nullptr) << "input " << k << " of " << inst->id;
      if (d == nullptr) return out;
      const Vec v = Eval(d, leaves);
      for (int c = 0; c < 4; ++c) {
        const int s = inst->GetOperand(k)->swizzle[scalar ? (k == 1 ? 3 : 0) : c];
        NumberRep x;
        x.u = s <= 3 ? v[s].u : 0u;
        in[k][c] = ApplyNegate(inst, k, ApplyAbsVal(inst, k, x));
      }
    }
    const bool dot = OpOf(inst) == O::IrDot3 || OpOf(inst) == O::IrDot4 || OpOf(inst) == O::IrDot2Add;
    NumberRep dotResult;
    if (dot) {
      dotResult.u = 0x7FFFFFFEu;
      NumberRep a[4], b[4], c3[4];
      for (int c = 0; c < 4; ++c) {
        a[c] = in[1][c];
        b[c] = in[2][c];
        c3[c] = n >= 3 ? in[3][c] : NumberRep{};
      }
      op->EvalDot(dotResult, a, b, c3, compiler);
    }
    Vec prior = HasPW(inst) ? Eval(inst->GetParm(inst->numInputs), leaves) : Vec(4);
    for (int c = 0; c < 4; ++c) {
      const int m = inst->operands[0].swizzle[c];
      if (m == 1) {
        out[c] = prior[c];
        continue;
      }
      NumberRep r;
      if (dot) {
        r = dotResult;
      } else {
        NumberRep args[6];
        for (int k = 1; k <= n && k <= 5; ++k) args[k] = in[k][c];
        r.u = 0x7FFFFFFEu;
        const bool ok = op->EvalBool(r, args, compiler);
        EXPECT_TRUE(ok || r.u != 0x7FFFFFFEu) << "no evaluation of opcode " << OpOf(inst);
      }
      out[c] = ApplyClamp(inst, ApplyShift(inst, r));
      if (m == 2) out[c].f = 0.0f;
      if (m == 3) out[c].f = 1.0f;
    }
    return out;
  }
  static bool HasPW(const IRInst* i) { return (i->flags & kInstPartialWrite) != 0 && i->numInputs >= 1; }

  // Random leaf values for the leaves given, one set per trial.
  std::vector<std::map<IRInst*, Vec>> Trials(const std::vector<IRInst*>& leafs, int n = 32,
                                            float lo = -4.0f, float hi = 4.0f) {
    std::mt19937 gen(12345);
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<std::map<IRInst*, Vec>> out(static_cast<size_t>(n));
    for (auto& t : out) {
      for (IRInst* l : leafs) t[l] = F4(dist(gen), dist(gen), dist(gen), dist(gen));
    }
    return out;
  }
  // The written channels of root on each trial.
  std::vector<Vec> Values(IRInst* root, std::vector<std::map<IRInst*, Vec>>& trials) {
    std::vector<Vec> v;
    for (auto& t : trials) v.push_back(Eval(root, t));
    return v;
  }
  // Equal bit for bit, or within ulps units in the last place, in the
  // channels root writes.
  void ExpectSameValues(IRInst* root, const std::vector<Vec>& before, const std::vector<Vec>& after, int ulps) {
    ASSERT_EQ(before.size(), after.size());
    for (size_t t = 0; t < before.size(); ++t) {
      for (int c = 0; c < 4; ++c) {
        if (!root->ChannelIsWritten(c)) continue;
        const NumberRep a = before[t][c];
        const NumberRep b = after[t][c];
        if (ulps == 0) {
          EXPECT_EQ(a.u, b.u) << "trial " << t << " channel " << c << ": " << a.f << " vs " << b.f;
        } else {
          const float tol = std::fabs(a.f) * static_cast<float>(ulps) * 1.2e-7f + 1e-6f;
          EXPECT_NEAR(a.f, b.f, tol) << "trial " << t << " channel " << c;
        }
      }
    }
  }

  EveryCapability* capable = nullptr;
  alignas(EveryCapability) unsigned char capableStorage[sizeof(EveryCapability)] = {};
};

}  // namespace classtest
