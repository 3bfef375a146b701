// Physical constant registers for literals and the constants the program
// defines. The target decides every number (HwLimits::NextPhysKonstRegNum);
// the two passes only hand it the literals in the order of the CFG's
// load-constant set: named ones after the first dead-code elimination, the
// others after register allocation.
#include <cstring>

#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"

namespace {

bool IsAlive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool Defines(const IRInst* d, int c) { return (DefinedChannels(d) & (1u << c)) != 0; }

// Matching works on bit patterns, so a NaN can match an equal NaN; memcpy reads the bits without
// breaking the aliasing rules.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Equal bits, or zeros of either sign.
bool SameValue(uint32_t a, uint32_t b) { return a == b || ((a | b) & 0x7FFFFFFFu) == 0; }

// Channel t of a literal holds the float value.
bool HoldsAt(const IRInst* d, int t, uint32_t value) {
  const Konst k = GetKonst(d, t);
  // A channel of another constant kind does not match, even if its 32 bits equal the float's.
  return Defines(d, t) && k.kind == kKonstFloat && SameValue(k.value, value);
}

// The first channel of the literal that holds the value, or -1.
int ChannelHolding(const IRInst* d, uint32_t value) {
  for (int t = 0; t < 4; ++t) {
    if (HoldsAt(d, t, value)) return t;
  }
  return -1;
}

}  // namespace

// Channel 0 alone decides whether a load is named, and supplies the name passed to the target. The
// number that comes back overwrites the register number passed in.
void CFG::AssignPhysNamedKonstRegisters(Compiler* c) {
  HwLimits* hw = c->target;
  for (uint32_t n = 0; n < loadConstSet->Count(); ++n) {
    IRInst* load = (*loadConstSet)[n];
    if (load == nullptr || load->operands[0].regType != OpTables::kRegK || !IsAlive(load)) continue;
    const Konst x = GetKonst(load, 0);
    if (x.kind != kKonstNamed) continue;
    named_value v{x.value};
    int number = hw->NextPhysKonstRegNum(OpTables::kRegK, kKonstNamed, load->operands[0].regNum, false, &v, c);
    load->operands[0].regNum = number;
    if (!hw->UseConstRegToConstBuff()) continue;
    // Constant-buffer loads of the named constant read its number instead.
    if (load->useList != nullptr) {
      for (uint32_t u = 0; u < load->useList->Count(); ++u) {
        IRInst* user = (*load->useList)[u];
        if (user != nullptr && user->opInfo->opcode == OpTables::IrCbLoad) {
          // All four channels of input 2 get the same number, so it does not matter which one the
          // user reads.
          user->SetConstArg(this, 2, number, number, number, number);
        }
      }
    }
    // Marked even when there was no user to rewrite: as a root, the load does not depend on its
    // remaining uses to stay alive.
    load->flags |= kInstRoot;
  }
}

void CFG::AssignPhysInternalKonstRegisters(Compiler* c) {
  HwLimits* hw = c->target;
  for (uint32_t n = 0; n < loadConstSet->Count(); ++n) {
    IRInst* load = (*loadConstSet)[n];
    if (load == nullptr || !IsAlive(load) || !IsLiteralLoad(load)) continue;
    // A literal that does not define channel 0 is passed over, since the kind handed to the target
    // is read from that channel.
    if (load->operands[0].regType != OpTables::kRegK || !Defines(load, 0)) continue;
    load->operands[0].regNum =
        hw->NextPhysKonstRegNum(OpTables::kRegK, GetKonst(load, 0).kind, load->operands[0].regNum, false, nullptr, c);
  }
}

// ------------------------------------------------------ defined constants

IRInst* VRegTable::FindMatchingDef(float* values, SwizzleOrMaskInfo& swizzle) const {
  // The first live match in list order wins. Values must match in place: (1.0, 2.0) with swizzle
  // (0, 1, 4, 4) needs a literal with 1.0 in x and 2.0 in y. An entry of 4 asks for nothing.
  for (uint32_t n = 0; n < definedConstCount && n < definedConstants->Count(); ++n) {
    IRInst* d = (*definedConstants)[n];
    if (d == nullptr || !IsAlive(d)) continue;
    bool match = true;
    for (int c = 0; c < 4 && match; ++c) {
      const int s = swizzle[c];
      if (s == 4) continue;
      match = IsLiteralLoad(d) && s <= 3 && HoldsAt(d, s, Bits(values[c]));
    }
    if (!match) continue;
    // A zero entry marks a channel as written, so the reused literal now counts as writing all
    // four.
    d->operands[0].swizzle = SwizzleOrMaskInfo(0u);
    return d;
  }
  return nullptr;
}

IRInst* VRegTable::FindMatchingDefReswizzled(float* values, SwizzleOrMaskInfo& swizzle) const {
  for (uint32_t n = 0; n < definedConstCount && n < definedConstants->Count(); ++n) {
    IRInst* d = (*definedConstants)[n];
    if (d == nullptr || !IsAlive(d)) continue;
    // This pass only looks. Once every wanted value is known to be present, ChannelHolding cannot
    // return -1 in the rewrite below.
    bool feasible = true;
    for (int c = 0; c < 4 && feasible; ++c) {
      if (swizzle[c] != 4) feasible = IsLiteralLoad(d) && ChannelHolding(d, Bits(values[c])) >= 0;
    }
    if (!feasible) continue;
    for (int c = 0; c < 4; ++c) {
      const int s = swizzle[c];
      if (s == 4) continue;
      const uint32_t v = Bits(values[c]);
      if (s <= 3 && HoldsAt(d, s, v)) continue;
      swizzle.Set(c, ChannelHolding(d, v));
    }
    if (compiler->target->IsLegalAluSwizzle(swizzle)) {
      d->operands[0].swizzle = SwizzleOrMaskInfo(0u);
      return d;
    }
  }
  return nullptr;
}

// Answers true only for a literal already in the list whose bits differ; a new one is recorded and
// answers false.
bool VRegTable::IsDefinedConstMismatchedElseAdd(IRInst* literal, int n, unsigned* values) {
  for (uint32_t k = 0; k < definedConstCount && k < definedConstants->Count(); ++k) {
    if ((*definedConstants)[k] != literal) continue;
    if (!IsLiteralLoad(literal)) return false;
    for (int c = 0; c < n && c < 4; ++c) {
      // Raw bits are compared, so 0.0 and -0.0 differ here although SameValue equates them.
      // Undefined channels are skipped.
      if (Defines(literal, c) && GetKonst(literal, c).value != values[c]) return true;
    }
    return false;
  }
  // The finders stop at the smaller of the count and the list's size, so both must grow together.
  definedConstants->Append(literal);
  ++definedConstCount;
  return false;
}
