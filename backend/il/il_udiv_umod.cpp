// Unsigned 32-bit division and remainder for up to four channels: an integer
// reciprocal estimate of 2^32 / d refined once, a quotient estimate from it,
// and a final correction by one in either direction. The sequence ends in one
// IrUDivPreVn or IrUModPreVn that carries the dividend, the divisor and the
// computed result, so that value numbering can still fold the division when
// its operands turn out to be constant.
#include <initializer_list>

#include "backend/il/il_operand_support.h"
#include "backend/ir/block.h"

using namespace ilop;

namespace {

using OpTables::Op;

class DivExpansion {
 public:
  DivExpansion(CFG* cfg, Block* block, VRegInfo* n, SwizzleOrMaskInfo ns, VRegInfo* d, SwizzleOrMaskInfo ds)
      : cfg_(cfg), block_(block), n_(n), ns_(ns), d_(d), ds_(ds) {}

  // An operand: an expansion temporary, the dividend, the divisor or an
  // integer literal read through x.
  struct Src {
    enum Kind { kTemp, kN, kD, kLit } kind;
    VRegInfo* reg;
    uint32_t value;
  };
  static Src T(VRegInfo* r) { return {Src::kTemp, r, 0}; }
  Src N() const { return {Src::kN, n_, 0}; }
  Src D() const { return {Src::kD, d_, 0}; }
  static Src L(uint32_t v) { return {Src::kLit, nullptr, v}; }

  // One instruction writing every channel: temporaries read with the
  // identity swizzle, n and d with their own swizzles.
  void All(Op op, VRegInfo* dst, std::initializer_list<Src> srcs) {
    Emit(op, dst, SwizzleOrMaskInfo(kAllWritten), -1, srcs);
  }
  // Four instructions, one per channel c, each writing only c: temporaries
  // read as c c c c, n and d as the broadcast of their swizzle's entry c.
  void PerChannel(Op op, VRegInfo* dst, std::initializer_list<Src> srcs) {
    for (int c = 0; c < 4; ++c) Emit(op, dst, ScalarMask[c], c, srcs);
  }
  void Final(Op op, VRegInfo* dst, SwizzleOrMaskInfo mask, std::initializer_list<Src> srcs) {
    Emit(op, dst, mask, -1, srcs);
  }

 private:
  void Emit(Op op, VRegInfo* dst, SwizzleOrMaskInfo mask, int channel, std::initializer_list<Src> srcs) {
    IRInst* inst = NewInst(cfg_, op);
    WriteReg(inst, dst, mask);
    int i = 1;
    for (const Src& s : srcs) {
      switch (s.kind) {
        case Src::kLit:
          ReadInt(inst, cfg_, i, static_cast<int32_t>(s.value));
          break;
        case Src::kTemp:
          ReadReg(inst, i, s.reg, channel < 0 ? kIdentity : ScalarSwizzle[channel]);
          break;
        case Src::kN:
        case Src::kD: {
          const SwizzleOrMaskInfo own = s.kind == Src::kN ? ns_ : ds_;
          ReadReg(inst, i, s.reg, channel < 0 ? own : ScalarSwizzle[own[channel] & 3]);
          break;
        }
      }
      ++i;
    }
    cfg_->BUAndDAppendValidate(inst, block_);
  }

  CFG* cfg_;
  Block* block_;
  VRegInfo* n_;
  SwizzleOrMaskInfo ns_;
  VRegInfo* d_;
  SwizzleOrMaskInfo ds_;
};

}  // namespace

void CFG::ExpandUDivOrUMod(VRegInfo* dst, SwizzleOrMaskInfo mask, VRegInfo* a, SwizzleOrMaskInfo sa, VRegInfo* b,
                           SwizzleOrMaskInfo sb, int quotient, Block* block) {
  if (block == nullptr) compiler->Error(kResultInternal);
  DivExpansion x(this, block, a, sa, b, sb);
  using X = DivExpansion;
  // Taken in this order on every call.
  VRegInfo* r = NewTemp(this);
  VRegInfo* p = NewTemp(this);
  VRegInfo* h = NewTemp(this);
  VRegInfo* k = NewTemp(this);
  VRegInfo* m = NewTemp(this);
  VRegInfo* g = NewTemp(this);
  const auto N = x.N();
  const auto D = x.D();

  // r ~ 2^32 / d.
  x.PerChannel(Op::IrRecipUInt, r, {D});
  // One refinement: e = d * r (low word); when the high word is 0 the
  // estimate is low and r grows by hi(-e * r), else it is high and shrinks
  // by hi(e * r).
  x.PerChannel(Op::IrMulLowUInt, p, {D, X::T(r)});
  x.PerChannel(Op::IrMulHiUInt, h, {D, X::T(r)});
  x.All(Op::IrSubInt, k, {X::L(0), X::T(p)});
  x.All(Op::IrCndEInt, p, {X::T(h), X::T(k), X::T(p)});
  x.PerChannel(Op::IrMulHiUInt, p, {X::T(p), X::T(r)});
  x.All(Op::IrSubInt, k, {X::T(r), X::T(p)});
  x.All(Op::IrAddInt, p, {X::T(p), X::T(r)});
  x.All(Op::IrCndEInt, p, {X::T(h), X::T(p), X::T(k)});
  // q = hi(p * n); m = n - q * d; g: n >= q * d (no wrap-around).
  x.PerChannel(Op::IrMulHiUInt, r, {X::T(p), N});
  x.PerChannel(Op::IrMulLowUInt, p, {X::T(r), D});
  x.All(Op::IrSubInt, m, {N, X::T(p)});
  x.All(Op::IrSetGEUint, g, {N, X::T(p)});
  if (quotient == 1) {
    x.All(Op::IrAddInt, h, {X::T(r), X::L(1)});
    x.All(Op::IrSetGEUint, k, {X::T(m), D});
    x.All(Op::IrAndInt, k, {X::T(g), X::T(k)});
    x.All(Op::IrCndEInt, k, {X::T(k), X::T(r), X::T(h)});
    x.All(Op::IrAddInt, h, {X::T(r), X::L(0xFFFFFFFFu)});
    x.All(Op::IrCndEInt, k, {X::T(g), X::T(h), X::T(k)});
  } else {
    x.All(Op::IrSubInt, h, {X::T(m), D});
    x.All(Op::IrSetGEUint, p, {X::T(m), D});
    x.All(Op::IrAndInt, p, {X::T(p), X::T(g)});
    x.All(Op::IrCndEInt, r, {X::T(p), X::T(m), X::T(h)});
    x.All(Op::IrAddInt, h, {X::T(r), D});
    x.All(Op::IrCndEInt, r, {X::T(g), X::T(h), X::T(r)});
  }
  // A divisor of 0 gives all ones for both results.
  VRegInfo* result = quotient == 1 ? k : r;
  x.All(Op::IrCndEInt, k, {D, X::L(0xFFFFFFFFu), X::T(result)});
  x.All(Op::IrMov, m, {N});
  x.All(Op::IrMov, g, {D});
  x.Final(quotient == 1 ? Op::IrUDivPreVn : Op::IrUModPreVn, dst, mask, {X::T(m), X::T(g), X::T(k)});
}
