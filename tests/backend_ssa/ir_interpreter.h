// A small interpreter of the IR for checking that the passes between SSA form
// and register allocation keep a shader's meaning. It runs a CFG from its entry
// block along the successors (a block with two successors branches on the x
// channel of a condition the test names) and records what the exports write.
//
// Two readings of the same graph:
// - values: every instruction's result is its own; a phi takes the operand of
//   the predecessor it was entered from (operand k + 1 for predecessor k), all
//   phis of a block at once. This is SSA form.
// - registers: every instruction writes its destination register (type and
//   number) under its write mask and reads the registers of the instructions
//   its operands name, at the time it runs. A phi is a join marker that does
//   nothing, since copies on the incoming paths have filled its register. This
//   is the form register allocation sees.
// In both readings the channels an instruction leaves unwritten come from its
// partial-write input (a split phi's chain link included), which is the value
// the register held before; constants are read from the loads' values.
//
// Only the opcodes the tests use are known: moves, adds, multiplies and
// greater-than sets of floats, per-channel selects (IrMix), constant loads,
// exports and phis. A channel
// read through selector 4 ("any"), an unset register or an unknown opcode
// gives a poison value, which a compared export then shows.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/ssa/reshape.h"

namespace irinterp {

using Vec4 = std::array<float, 4>;
inline constexpr float kPoison = -7777.0f;
inline constexpr Vec4 kPoisonVec = {kPoison, kPoison, kPoison, kPoison};

enum class Reading { kValues, kRegisters };

struct Branch {
  const IRInst* condition;  // taken when its x channel is not 0.0
  const Block* ifTrue;      // one of the block's two successors
};

struct Outcome {
  std::map<std::pair<uint32_t, int32_t>, Vec4> exports;  // (type, number) -> channels written
  std::string error;                                     // empty when the run ended normally
};

class Interpreter {
 public:
  Interpreter(CFG* cfg, Reading reading) : cfg_(cfg), reading_(reading) {}

  void BranchOn(const Block* b, const IRInst* condition, const Block* ifTrue) { branches_[b] = {condition, ifTrue}; }

  Outcome Run(int maxBlocks = 10000) {
    Outcome out;
    values_.clear();
    regs_.clear();
    const Block* from = nullptr;
    const Block* b = cfg_->entryBlock;
    for (int steps = 0; b != nullptr; ++steps) {
      if (steps == maxBlocks) {
        out.error = "no end after " + std::to_string(maxBlocks) + " blocks";
        return out;
      }
      RunBlock(b, from, out);
      if (!out.error.empty()) return out;
      from = b;
      b = Next(b, out);
    }
    return out;
  }

 private:
  static IRInst* AsInst(DListLink* l) { return static_cast<IRInst*>(static_cast<DListNode*>(l)); }
  static bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
  static uint32_t Op(const IRInst* i) { return i->opInfo->opcode; }
  static std::pair<uint32_t, int32_t> RegOf(const IRInst* i) {
    return {i->operands[0].regType, i->operands[0].regNum};
  }

  // The value an instruction's result holds now, as read by a later one.
  Vec4 Current(const IRInst* d) {
    if (d == nullptr) return kPoisonVec;
    if (Op(d) == OpTables::IrLoadConst) {
      Vec4 v;
      for (int c = 0; c < 4; ++c) {
        const uint32_t bits = GetKonst(d, c).value;
        std::memcpy(&v[static_cast<size_t>(c)], &bits, 4);
      }
      return v;
    }
    if (reading_ == Reading::kValues) {
      auto it = values_.find(d);
      return it == values_.end() ? kPoisonVec : it->second;
    }
    auto it = regs_.find(RegOf(d));
    return it == regs_.end() ? kPoisonVec : it->second;
  }

  static Vec4 Swizzled(const Vec4& v, SwizzleOrMaskInfo s) {
    Vec4 r;
    for (int c = 0; c < 4; ++c) r[static_cast<size_t>(c)] = s[c] < 4 ? v[s[c]] : kPoison;
    return r;
  }
  Vec4 Input(const IRInst* i, int k) { return Swizzled(Current(i->GetParm(k)), i->GetOperand(k)->swizzle); }

  // Writes result under i's mask over the value i's register held before.
  void Write(const IRInst* i, const Vec4& result, const Vec4& before) {
    Vec4 v = before;
    const SwizzleOrMaskInfo m = i->operands[0].swizzle;
    for (int c = 0; c < 4; ++c) {
      const size_t s = static_cast<size_t>(c);
      if (m[c] == 0) v[s] = result[s];
      if (m[c] == 2) v[s] = 0.0f;
      if (m[c] == 3) v[s] = 1.0f;
    }
    if (reading_ == Reading::kValues) {
      values_[i] = v;
    } else {
      regs_[RegOf(i)] = v;
    }
  }
  // What the unwritten channels keep: the partial-write input, else (for
  // registers) the register's old content.
  Vec4 Before(const IRInst* i) {
    if (const IRInst* pw = GetPartialWriteInput(i)) return Current(pw);
    if (reading_ == Reading::kRegisters) {
      auto it = regs_.find(RegOf(i));
      if (it != regs_.end()) return it->second;
    }
    return kPoisonVec;
  }

  void RunBlock(const Block* b, const Block* from, Outcome& out) {
    // Phis first, all reading before any writes (values), or as markers.
    std::map<const IRInst*, Vec4> phiResults;
    int k = -1;
    if (from != nullptr) {
      int pos = 0;
      for (uint32_t p = 0; p < b->predecessors->Count(); ++p) {
        const Block* q = (*b->predecessors)[p];
        if (q == nullptr) continue;
        if (q == from) k = pos;
        ++pos;
      }
    }
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* i = AsInst(p);
      if (!Alive(i) || Op(i) != OpTables::IrPhi) continue;
      if (reading_ == Reading::kValues) {
        if (k < 0) {
          out.error = "phi in block " + std::to_string(b->id) + " entered from no predecessor";
          return;
        }
        phiResults[i] = Input(i, k + 1);
      }
    }
    for (DListLink* p = b->entryInst->next; p != b->exitInst; p = p->next) {
      IRInst* i = AsInst(p);
      if (!Alive(i)) continue;
      const uint32_t op = Op(i);
      if (op == OpTables::IrPhi) {
        // Values: the chain link is read after the lower phis were written.
        if (reading_ == Reading::kValues) {
          Write(i, phiResults[i], Before(i));
        } else {
          Write(i, Current(i), Before(i));
        }
        continue;
      }
      if (op == OpTables::IrLoadConst) continue;
      Vec4 r = kPoisonVec;
      switch (op) {
        case OpTables::IrMovFloat:
          r = Input(i, 1);
          break;
        case OpTables::IrAddFloat:
        case OpTables::IrMulFloat:
        case OpTables::IrSetGTFloat: {
          const Vec4 a = Input(i, 1), c = Input(i, 2);
          for (size_t ch = 0; ch < 4; ++ch) {
            if (op == OpTables::IrAddFloat) r[ch] = a[ch] + c[ch];
            if (op == OpTables::IrMulFloat) r[ch] = a[ch] * c[ch];
            if (op == OpTables::IrSetGTFloat) r[ch] = a[ch] > c[ch] ? 1.0f : 0.0f;
          }
          break;
        }
        case OpTables::IrMix: {
          // Per channel, the first input whose swizzle names a channel.
          for (int ch = 0; ch < 4; ++ch) {
            for (int k = 1; k <= i->numInputs; ++k) {
              const int s = i->GetOperand(k)->swizzle[ch];
              if (s == 4) continue;
              r[static_cast<size_t>(ch)] = s < 4 ? Current(i->GetParm(k))[static_cast<size_t>(s)] : kPoison;
              break;
            }
          }
          break;
        }
        case OpTables::IrExportFloat: {
          const Vec4 v = Input(i, 1);
          Vec4& e = out.exports.try_emplace(RegOf(i), kPoisonVec).first->second;
          const SwizzleOrMaskInfo m = i->operands[0].swizzle;
          for (int c = 0; c < 4; ++c)
            if (m[c] == 0) e[static_cast<size_t>(c)] = v[static_cast<size_t>(c)];
          continue;
        }
        default:
          out.error = "unknown opcode " + std::to_string(op);
          return;
      }
      Write(i, r, Before(i));
    }
  }

  const Block* Next(const Block* b, Outcome& out) {
    const uint32_t n = b->successors->Count();
    if (n == 0) return nullptr;
    if (n == 1) return (*b->successors)[0];
    auto it = branches_.find(b);
    if (n != 2 || it == branches_.end()) {
      out.error = "block " + std::to_string(b->id) + " branches without a condition";
      return nullptr;
    }
    const bool taken = Current(it->second.condition)[0] != 0.0f;
    const Block* other = (*b->successors)[0] == it->second.ifTrue ? (*b->successors)[1] : (*b->successors)[0];
    return taken ? it->second.ifTrue : other;
  }

  CFG* cfg_;
  Reading reading_;
  std::map<const Block*, Branch> branches_;
  std::map<const IRInst*, Vec4> values_;
  std::map<std::pair<uint32_t, int32_t>, Vec4> regs_;
};

}  // namespace irinterp
