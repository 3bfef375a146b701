// Builds a small straight-line SSA fragment from the input bytes and runs
// constant propagation and dead-code elimination over it: literals of any
// bits (negative, huge, NaN, infinite and integer-kind indexes among them),
// arithmetic and selects over them, indexed-constant and indexed-temporary
// reads through projections with the rounding and integer marks, immediate
// constant buffers of any length read at any index, and scratch chains with
// equal and different addresses, signed zeros and partial stores. The pass
// must neither fail nor touch memory it does not own (the sanitizers watch).
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend/il/il_inst_fields.h"
#include "backend/opt/fold/constant_propagation.h"
#include "tests/support/plain_compiler.h"
#include "tests/support/sched_blocks.h"
#include "tests/support/ssa_shader.h"

namespace {

namespace O = OpTables;

constexpr int kInstructionBudget = 80;
constexpr int kValues = 12;

// Interesting value bits, picked by the input; other bits come raw.
constexpr uint32_t kBits[] = {0x00000000u, 0x80000000u, 0x3F800000u, 0x40000000u, 0x40200000u, 0xBF000000u,
                              0x7FC00000u, 0x7F800000u, 0xFF800000u, 0x4F000000u, 0x43960000u, 0x00000005u,
                              0x00000100u, 0xFFFFFFFFu, 0x80000001u, 0x40800000u};

uint32_t ValueBits(vxtest::ByteSource& bytes) {
  if (bytes.Next(2) == 0) return kBits[bytes.Next(sizeof kBits / sizeof kBits[0])];
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v = v << 8 | bytes.Next(256);
  return v;
}

SwizzleOrMaskInfo RandomMask(vxtest::ByteSource& bytes) {
  const uint32_t m = 1 + bytes.Next(15);
  return SwizzleOrMaskInfo((m & 1) ? 0 : 1, (m & 2) ? 0 : 1, (m & 4) ? 0 : 1, (m & 8) ? 0 : 1);
}

SwizzleOrMaskInfo RandomSwizzle(vxtest::ByteSource& bytes, const IRInst* def) {
  SwizzleOrMaskInfo s = vxtest::SchedBlockBuilder::ReadWritten(def);
  if (bytes.Next(3) == 0) {
    const int c = static_cast<int>(bytes.Next(4));
    if (def->operands[0].swizzle[c] != 1) s = ScalarSwizzle[c];
  }
  return s;
}

// Buffers of the immediate-constant loads: a word count and up to 16 words.
uint32_t g_buffers[4][17];

bool BuildAndPropagate(Compiler* c, const uint8_t* data, size_t size) {
  if (setjmp(*c->jumpBuffer) != 0) return false;
  vxtest::SchedBlockBuilder g(c, static_cast<int>(data[0] % 3));
  vxtest::ByteSource bytes(data + 1, size - 1);
  CFG* cfg = g.cfg();
  cfg->indexedRange.first = 0;
  cfg->indexedRange.last = static_cast<int32_t>(bytes.Next(8));
  c->retry.restrictComputedConstants = static_cast<uint8_t>(bytes.Next(2));
  IRInst* values[kValues];
  int count = 0;
  auto literal = [&] {
    const uint32_t b = ValueBits(bytes);
    IRInst* l = g.Literal(0.0f);
    const uint32_t kind = bytes.Next(4) == 0 ? kKonstInt : kKonstFloat;
    for (int ch = 0; ch < 4; ++ch) SetKonst(l, ch, Konst{kind, bytes.Next(4) == 0 ? ValueBits(bytes) : b});
    return l;
  };
  for (int k = 0; k < 3; ++k) values[count++] = literal();
  auto pick = [&] { return values[bytes.Next(static_cast<uint32_t>(count))]; };
  auto keep = [&](IRInst* v) {
    if (count < kValues) {
      values[count++] = v;
    } else {
      values[3 + bytes.Next(kValues - 3)] = v;
    }
  };
  IRInst* memory = g.Alu(O::IrMovFloat, {pick()}, SwizzleOrMaskInfo(0u));
  int buffers = 0;
  for (int n = 0; n < kInstructionBudget && !bytes.Exhausted(); ++n) {
    const uint32_t what = bytes.Next(12);
    if (what < 4) {
      static constexpr O::Op kOps[] = {O::IrAddFloat, O::IrMulFloat, O::IrMaxFloat, O::IrAddInt,
                                       O::IrLshlInt,  O::IrF2Int,    O::IrRecipIEEE, O::IrMovFloat};
      const O::Op op = kOps[bytes.Next(8)];
      IRInst* a = pick();
      IRInst* b = pick();
      IRInst* v = op == O::IrF2Int || op == O::IrRecipIEEE || op == O::IrMovFloat
                      ? g.Alu(op, {a}, RandomMask(bytes), {RandomSwizzle(bytes, a)})
                      : g.Alu(op, {a, b}, RandomMask(bytes), {RandomSwizzle(bytes, a), RandomSwizzle(bytes, b)});
      if (bytes.Next(4) == 0) v->GetOperand(1)->flags |= bytes.Next(2) == 0 ? kOperandNegate : kOperandAbs;
      if (bytes.Next(4) == 0) v->clamp = true;
      if (bytes.Next(4) == 0) v->resultShift = static_cast<int32_t>(bytes.Next(7)) - 3;
      keep(v);
    } else if (what == 4) {
      keep(literal());
    } else if (what == 5) {
      static constexpr O::Op kSelects[] = {O::IrCndEFloat, O::IrCndGTFloat, O::IrCndEInt, O::IrCndGEInt};
      IRInst* a = pick();
      IRInst* b = pick();
      IRInst* d = pick();
      keep(g.Alu(kSelects[bytes.Next(4)], {a, b, d}, RandomMask(bytes),
                 {RandomSwizzle(bytes, a), RandomSwizzle(bytes, b), RandomSwizzle(bytes, d)}));
    } else if (what == 6) {
      // An indexed constant or temporary read through a projection.
      const bool temp = bytes.Next(2) == 0;
      IRInst* index = pick();
      IRInst* p = g.Alu(O::IrProjection, {index}, SwizzleOrMaskInfo(0u), {RandomSwizzle(bytes, index)},
                        temp ? O::kRegTBI : O::kRegCBI);
      if (bytes.Next(2) == 0) MarkProjectionIndexInteger(p);
      if (bytes.Next(2) == 0) SetProjectionRounding(p, 1);
      p->destRelOffset = static_cast<uint32_t>(static_cast<int32_t>(bytes.Next(8)) - 4);
      keep(g.Alu(O::IrMovFloat, {p}, RandomMask(bytes), {SwizzleOrMaskInfo(kIdentitySwizzle)}));
    } else if (what == 7) {
      // A write of a fixed register an indexed temporary may name.
      IRInst* a = pick();
      keep(g.Alu(O::IrMovFloat, {a}, RandomMask(bytes), {RandomSwizzle(bytes, a)}, O::kRegP,
                 static_cast<int>(bytes.Next(8))));
    } else if (what == 8 && buffers < 4) {
      uint32_t* buffer = g_buffers[buffers++];
      buffer[0] = bytes.Next(17);
      for (uint32_t k = 1; k <= buffer[0]; ++k) buffer[k] = ValueBits(bytes);
      IRInst* holder = g.Alu(O::IrImmedConstBuffer, {}, SwizzleOrMaskInfo(0u));
      SetImmedConstBufferData(holder, buffer);
      IRInst* index = pick();
      keep(g.Alu(O::IrImmedConstLoad, {index, holder}, RandomMask(bytes),
                 {RandomSwizzle(bytes, index), SwizzleOrMaskInfo(kIdentitySwizzle)}));
    } else if (what < 11) {
      // A scratch store, or a load of the chain so far.
      IRInst* address = pick();
      if (what == 9) {
        IRInst* v = pick();
        memory = g.Alu(O::IrScratchStore, {v, address, memory}, RandomMask(bytes),
                       {SwizzleOrMaskInfo(kIdentitySwizzle), RandomSwizzle(bytes, address),
                        SwizzleOrMaskInfo(kIdentitySwizzle)});
      } else {
        IRInst* l = g.Alu(O::IrScratchLoad, {memory, address}, RandomMask(bytes),
                          {SwizzleOrMaskInfo(kIdentitySwizzle), RandomSwizzle(bytes, address)});
        if (bytes.Next(2) == 0) l->walkChannels = RequiredChannels(bytes.Next(2), bytes.Next(2), 0, 1);
        keep(l);
      }
    } else {
      // An indexed output move.
      IRInst* index = pick();
      IRInst* p = g.Alu(O::IrProjection, {index}, SwizzleOrMaskInfo(0u), {RandomSwizzle(bytes, index)},
                        O::kRegTBI);
      IRInst* v = pick();
      IRInst* m = g.Alu(O::IrMovFloat, {v, p}, RandomMask(bytes), {}, O::kRegORI);
      m->flags |= kInstRoot;
      cfg->AddToRootSet(m);
    }
  }
  // Everything kept is read by an export, so that the dead-code pass has roots.
  for (int k = 0; k < count; ++k) {
    IRInst* e = g.Alu(O::IrExportFloat, {values[k]}, SwizzleOrMaskInfo(0u));
    e->MarkInstructionAsExport(cfg, O::kRegEP, k);
  }
  IRInst* e = g.Alu(O::IrExportFloat, {memory}, SwizzleOrMaskInfo(0u));
  e->MarkInstructionAsExport(cfg, O::kRegSMB, 0);
  cfg->PropagateConstant();
  cfg->EliminateDeadCode(false);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vxtest::PlainCompiler plain;
  Compiler* c = plain.get();
  if (c == nullptr || size < 1) return 0;
  c->resultCode = 0;
  if (!BuildAndPropagate(c, data, size)) {
    std::fprintf(stderr, "constant propagation failed with code %d\n", c->resultCode);
    std::abort();
  }
  c->currentCfg = nullptr;
  c->WipeArena(Compiler::kScratchArena);
  c->WipeArena(Compiler::kIRArena);
  return 0;
}
