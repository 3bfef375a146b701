#include "backend/opcodes/scratch_address.h"

#include "backend/ir/arena_containers.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/op_properties.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/target/hw_limits.h"

using namespace rewrite_support;
namespace O = OpTables;

namespace {

constexpr int kWalkLimit = 4096;

// Every entry that reads something reads x, and one does.
bool SelectsX(SwizzleOrMaskInfo s) {
  bool reads = false;
  for (int c = 0; c < 4; ++c) {
    if (s[c] == kAnyChannel) continue;
    if (s[c] != 0) return false;
    reads = true;
  }
  return reads;
}

// A value the register allocator places in a general-purpose register.
bool IsRegisterValue(const IRInst* d) {
  if (d == nullptr || d->numOutputs <= 0 || d->opInfo->opKind == kOpKindUndefined) return false;
  const uint32_t t = d->operands[0].regType;
  if (t >= static_cast<uint32_t>(O::kNumRegTypes) || !RegTypeIsGpr(static_cast<O::RegType>(t))) return false;
  return (d->flags & (kInstOutputSlot | kInstNoRegAlloc)) == 0;
}

// The value of channel c of a literal; false when it is no literal or does
// not define the channel.
bool LiteralChannel(const IRInst* d, int c, int32_t* v) {
  if (d == nullptr || !IsLiteralLoad(d) || c < 0 || c > 3 || (DefinedChannels(d) & (1u << c)) == 0) return false;
  *v = static_cast<int32_t>(GetKonst(d, c).value);
  return true;
}

// Channel c of address cannot be negative: every value it is computed from
// through phis, integer adds, low multiplies and plain moves is a literal that
// is not negative. A cycle through a phi is taken as proven once its other
// inputs are. Adds and multiplies are assumed not to wrap past 2^31; the
// callers' option flag never takes effect on the Zentho target.
bool ProvablyNotNegative(IRInst* address, Compiler* compiler) {
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  const uint64_t ids = compiler->instIdCounter > 0 ? static_cast<uint64_t>(compiler->instIdCounter) : 0;
  // One mark per instruction and channel: a value proven for one channel
  // says nothing about another.
  bitset* seen = bitset::Create(scratch, ids * 4 + 4);
  Vector<IRInst*>* insts = Vector<IRInst*>::Create(scratch, 8);
  Vector<uintptr_t>* channels = Vector<uintptr_t>::Create(scratch, 8);
  insts->Append(address);
  channels->Append(0);
  bool proven = true;
  while (proven && insts->Count() > 0) {
    const uint32_t last = insts->Count() - 1;
    IRInst* i = (*insts)[last];
    int c = static_cast<int>((*channels)[last]);
    insts->Remove(last);
    channels->Remove(last);
    if (c > 3) c = 0;
    const uint64_t mark = uint64_t{i->id} * 4 + static_cast<uint64_t>(c);
    if (mark >= seen->bitCount) {
      proven = false;
      break;
    }
    if (seen->Test(mark)) continue;
    seen->Set(mark);
    if ((i->flags & kInstPartialWrite) != 0) {
      proven = false;
    } else if (IsLiteralLoad(i)) {
      int32_t v = 0;
      proven = LiteralChannel(i, c, &v) && v >= 0;
    } else if (IsPhi(i) || IsOp(i, O::IrAddInt) || IsOp(i, O::IrMulLowInt) || i->IsSimpleMovWithSwizzle()) {
      for (int k = 1; k <= i->numInputs && proven; ++k) {
        IRInst* d = i->GetParm(k);
        if (d == nullptr || d->operands[0].swizzle[c] == 1) {
          proven = false;
        } else {
          insts->Append(d);
          channels->Append(static_cast<uintptr_t>(i->GetOperand(k)->swizzle[c]));
        }
      }
    } else {
      proven = false;
    }
  }
  InternalVector::Release(channels);
  InternalVector::Release(insts);
  Arena::FreeObject(seen);
  return proven;
}

// Calls f(U) once for each instruction that reads def.
template <class F>
bool EachUser(IRInst* def, F f) {
  if (def->useList == nullptr) return true;
  const uint32_t n = def->useList->Count();
  for (uint32_t i = 0; i < n; ++i) {
    IRInst* u = (*def->useList)[i];
    bool earlier = false;
    for (uint32_t j = 0; j < i && !earlier; ++j) earlier = (*def->useList)[j] == u;
    if (!earlier && !f(u)) return false;
  }
  return true;
}

// Calls f(operand) for each of u's first n sources that reads def.
template <class F>
bool EachSourceReading(IRInst* u, IRInst* def, int n, F f) {
  for (int k = 1; k <= n; ++k) {
    IRInst::Operand* op = u->GetOperand(k);
    if (op != nullptr && op->parm == def && !f(*op)) return false;
  }
  return true;
}

int Occurrences(SwizzleOrMaskInfo s, int c) {
  int n = 0;
  for (int p = 0; p < 4; ++p) n += s[p] == c ? 1 : 0;
  return n;
}

// No source reads channel c of def in two positions: MoveChannel redirects
// only the first, so a second would read a channel def stops writing.
bool ReadsChannelOnce(IRInst* def, int c) {
  return EachUser(def, [&](IRInst* u) {
    return EachSourceReading(u, def, OperationInputCount(u),
                             [&](const IRInst::Operand& op) { return Occurrences(op.swizzle, c) <= 1; });
  });
}

// Every source reading def reads only its channel c (once, unless c is x):
// def may then be narrowed to write x alone once the readers are moved.
bool ReadsOnlyChannel(IRInst* def, int c) {
  return EachUser(def, [&](IRInst* u) {
    return EachSourceReading(u, def, u->numInputs, [&](const IRInst::Operand& op) {
      for (int p = 0; p < 4; ++p) {
        if (op.swizzle[p] != kAnyChannel && op.swizzle[p] != c) return false;
      }
      return c == 0 || Occurrences(op.swizzle, c) <= 1;
    });
  });
}

bool WritesX(const IRInst* i) { return i->operands[0].swizzle[0] == 0; }

// A move the walk may look through: it writes channel c from its source
// without modifiers.
bool CarriesChannel(const IRInst* i, int c) {
  return i->opInfo->opKind == kOpKindMove && i->operands[0].swizzle[c] == 0 && !HasModifiers(i, 1) &&
         !HasResultModifier(i);
}

}  // namespace

bool IsIntAddofGPRPlusConstantAndGPRPositive(IRInst* address, IRInst*& gprValue, int& constant,
                                             SwizzleOrMaskInfo swizzle, Compiler* compiler) {
  if (!IsOp(address, O::IrAddInt) || !SelectsX(swizzle)) return false;
  int reg = 0;
  for (int k = 2; k >= 1 && reg == 0; --k) {
    if (IsRegisterValue(address->GetParm(k))) reg = k;
  }
  if (reg == 0 || !SelectsX(address->operands[reg].swizzle)) return false;
  // Only a literal can move into the access's immediate offset: with a
  // register on both sides the other addend would be lost.
  const int side = 3 - reg;
  int32_t value = 0;
  if (!LiteralChannel(address->GetParm(side), address->operands[side].swizzle[0], &value) || value < 0) return false;
  if (!ProvablyNotNegative(address, compiler)) return false;
  gprValue = address->GetParm(reg);
  constant = value;
  return true;
}

bool CanMoveChannel(IRInst* def, IRInst* except, Compiler* compiler, bool allowReswizzle) {
  CFG* cfg = compiler->currentCfg;
  return EachUser(def, [&](IRInst* u) {
    if (u == except && except->NumUses(cfg) == 1) return true;
    if (compiler->ParallelOp(u)) return PWInput(u) != def;
    if (!allowReswizzle) return false;
    return EachSourceReading(u, def, u->numInputs, [](const IRInst::Operand& op) {
      for (int p = 0; p < 4; ++p) {
        if (op.swizzle[p] != 0 && op.swizzle[p] != kAnyChannel) return false;
      }
      return true;
    });
  });
}

void MoveChannel(IRInst* def, Compiler*, int channel) {
  EachUser(def, [&](IRInst* u) {
    return EachSourceReading(u, def, OperationInputCount(u), [&](IRInst::Operand& op) {
      for (int p = 0; p < 4; ++p) {
        if (op.swizzle[p] == channel) {
          op.swizzle.Set(p, 0);
          break;
        }
      }
      return true;
    });
  });
}

IRInst* RemoveSwizzleMoves(IRInst* address, Compiler* compiler) {
  CFG* cfg = compiler->currentCfg;
  if (address == nullptr || !CfgKeepsUseLists(cfg)) return address;

  // The walk: c the channel followed, a the add looked through (its value
  // input, literal input and the channel of it being read), m the last move.
  int c = 0;
  IRInst* a = nullptr;
  int addChannel = 0;
  int valueInput = 0;
  IRInst* m = nullptr;
  IRInst* s = address;
  for (int steps = 0;; ++steps) {
    if (s == nullptr || steps > kWalkLimit) return address;
    if (CarriesChannel(s, c)) {
      c = s->operands[1].swizzle[c];
      if (c > 3) return address;
      m = s;
      s = s->GetParm(1);
      continue;
    }
    if (a != nullptr || !IsOp(s, O::IrAddInt)) break;
    if (s->NumUses(cfg) != 1 && !WritesX(s)) return address;
    for (int literal = 1; literal <= 2 && valueInput == 0; ++literal) {
      const int v = 3 - literal;
      const IRInst* l = s->GetParm(literal);
      if (l != nullptr && IsLiteralLoad(l) && !(WritesX(s) && IsStraightSwizzle(s->operands[v].swizzle))) {
        valueInput = v;
      }
    }
    if (valueInput == 0) return address;
    a = s;
    addChannel = c;
    c = s->operands[valueInput].swizzle[c];
    if (c > 3) return address;
    s = s->GetParm(valueInput);
  }
  if (s->operands[0].swizzle[c] != 0) return address;

  const auto op = static_cast<O::Op>(s->opInfo->opcode);
  const bool parallel = compiler->ParallelOp(s);
  const bool scalarOut = !parallel && !O::GetINSTFlag(op, kOpRowVector, compiler) && O::ScalarOut(op, compiler);
  if (!parallel && !scalarOut) return address;

  bool allowReswizzle = false;
  bool moved = false;
  if (WritesX(s)) {
    if (parallel) {
      const int n = OperationInputCount(s);
      for (int k = 1; k <= n; ++k) {
        const SwizzleOrMaskInfo sw = s->GetOperand(k)->swizzle;
        if (sw[0] != sw[c]) return address;
      }
      if (c == 0 && (a == nullptr || addChannel == 0)) return a != nullptr ? a : s;
      allowReswizzle = true;
    } else if (a == nullptr) {
      // One scalar value in every written channel: x holds it.
      return s;
    } else {
      if (!CanMoveChannel(a, a, compiler, false) || !ReadsOnlyChannel(a, addChannel)) return address;
      MoveChannel(a, compiler, addChannel);
      moved = true;
    }
  } else if (IRInst* pw = PWInput(s); pw != nullptr && s->operands[s->numInputs].swizzle[0] != kAnyChannel) {
    return address;
  }

  if (!moved) {
    const bool narrow = c != 0 && !allowReswizzle;
    if (!CanMoveChannel(s, m, compiler, allowReswizzle)) return address;
    if (a != nullptr && (!CanMoveChannel(a, a, compiler, false) || !ReadsOnlyChannel(a, addChannel))) return address;
    if (narrow && !ReadsChannelOnce(s, c)) return address;
    MoveChannel(s, compiler, c);
    if (a != nullptr) MoveChannel(a, compiler, addChannel);
    if (narrow) {
      s->operands[0].swizzle.Set(0, 0);
      s->operands[0].swizzle.Set(c, 1);
      if (parallel) {
        const int n = OperationInputCount(s);
        for (int k = 1; k <= n; ++k) {
          SwizzleOrMaskInfo& sw = s->GetOperand(k)->swizzle;
          sw.Set(0, sw[c]);
          sw.Set(c, kAnyChannel);
        }
      }
    }
  }

  if (a == nullptr) return s;
  // The add reads the value in x directly and writes x alone.
  a->SetParm(valueInput, s, true, compiler);
  SwizzleOrMaskInfo& vs = a->operands[valueInput].swizzle;
  vs.Set(0, 0);
  if (addChannel != 0) {
    vs.Set(addChannel, kAnyChannel);
    SwizzleOrMaskInfo& ls = a->operands[3 - valueInput].swizzle;
    ls.Set(0, ls[addChannel]);
    ls.Set(addChannel, kAnyChannel);
  }
  a->operands[0].swizzle = ScalarMask[0];
  return a;
}
