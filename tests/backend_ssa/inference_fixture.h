// The fixture of the inference tests: ifs built by hand whose header compares
// a temporary, readers in their arms, and what each reader saw through the
// inference lookup.
#pragma once

#include <cstring>
#include <tuple>

#include "backend/ir/inst_toolbox.h"
#include "backend/opt/ssa/inference.h"
#include "backend/opt/ssa/value_numbers.h"
#include "tests/backend_ssa/ssa_fixture.h"

namespace inferencetest {

using namespace ssatest;

inline float IntBits(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// What the reader of a block saw: the value record the inference lookup
// found for each watched instruction (channel x), and the value number the
// reader's operand 1 carries in channel x.
struct Seen {
  bool reached = false;
  int32_t operandVn = 0;
  int32_t vn[3] = {};
  uint32_t sign[3] = {};
  bool found[3] = {};
};

struct NumberingAidInference : SsaFixture {
  // p -> if (header h: cond) { t } else { e } f -> (more) -> exit.
  struct If {
    IfHeader* h;
    Block* t;
    Block* e;
    IfFooter* f;
  };
  If MakeIf(Block* before, Block* after, bool withElse = true) {
    If r;
    r.h = new (ir) IfHeader(compiler, false);
    AddBlock(r.h);
    r.h->functionEntry = entry;
    r.t = Main();
    r.e = withElse ? Main() : nullptr;
    r.f = Main<IfFooter>();
    r.h->footer = r.f;
    r.f->header = r.h;
    r.h->thenBlock = r.t;
    r.h->elseBlock = r.e;
    Chain({before, r.h, r.t, r.f});
    if (withElse) {
      Chain({r.h, r.e, r.f});
    } else {
      Chain({r.h, r.f});
    }
    if (after != nullptr) Chain({r.f, after});
    return r;
  }
  // An IrCmp1D on channel x of register t, the header's condition.
  IRInst* Compare(If& i, VRegInfo* t, O::RelOp rel) {
    IRInst* c = New(O::IrCmp1D);
    SetRelOp(c, rel);
    c->SetOperandWithVReg(1, t);
    c->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0u);
    Emit(i.h, c);
    i.h->condition = c;
    return c;
  }
  // A reader of t.x in block b; what it sees is recorded in seen[slot].
  IRInst* Reader(Block* b, VRegInfo* t, int slot) {
    IRInst* r = Add(b, Temp(90 + slot), t, t);
    // It reads channel x, as the compare does: the lookup key is the
    // channels read.
    r->GetOperand(1)->swizzle = SwizzleOrMaskInfo(0u);
    r->GetOperand(2)->swizzle = SwizzleOrMaskInfo(0u);
    g_readers[slot] = r;
    return r;
  }
  static void Hook(CFG* cfg, int depth, int lowest, CurrentValue*& cv) {
    if (cv->inst->opInfo->opcode == O::IrCmp1D) {
      cv->Cmp1DPropInferredVal();
      return;
    }
    for (int s = 0; s < 4; ++s) {
      if (cv->inst != g_readers[s]) continue;
      Seen& seen = g_seen[s];
      seen.reached = true;
      seen.operandVn = cv->OperandValueNumber(1, 0);
      for (int w = 0; w < 3; ++w) {
        if (g_watched[w] == nullptr) continue;
        ValueData key(g_watched[w], cv->compiler);
        key.readMask = 0x01010100u;  // channel x
        if (ValueData* v = key.LookupInfer(depth, lowest, cfg)) {
          seen.found[w] = true;
          seen.vn[w] = v->result.vn[0];
          seen.sign[w] = v->result.sign[0];
        }
      }
    }
  }
  void Watch(std::initializer_list<IRInst*> insts) {
    int w = 0;
    for (IRInst* i : insts) g_watched[w++] = i;
  }
  int32_t Known(uint32_t bits) {
    NumberRep v;
    v.u = bits;
    return compiler->FindOrCreateKnownVN(v)->vn;
  }
  void SetUp() override {
    SsaFixture::SetUp();
    for (auto& r : g_readers) r = nullptr;
    for (auto& w : g_watched) w = nullptr;
    for (auto& s : g_seen) s = Seen{};
    log.onValueNumber = Hook;
  }
  static inline IRInst* g_readers[4] = {};
  static inline IRInst* g_watched[3] = {};
  static inline Seen g_seen[4] = {};
};

}  // namespace inferencetest
