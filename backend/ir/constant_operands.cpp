// Constant operands: making a source read a four-channel constant (an encoded
// constant or a literal of the pool), the questions about the literal a source
// reads, the loads of named constant registers, and the encoded constants.
#include <cstring>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"

namespace {

// The sign bit of an IEEE single; as a whole pattern it is also -0.0, which SrcNotNegative relies
// on.
constexpr uint32_t kSign = 0x80000000u;
// One byte per channel: in a write mask 1 means not written and 0 means written.
constexpr uint32_t kNoneWritten = 0x01010101u;

bool IsPhi(const IRInst* i) { return i->opInfo->opcode == OpTables::IrPhi; }
bool Defines(const IRInst* d, int c) { return (DefinedChannels(d) & (1u << c)) != 0; }
bool BothZero(uint32_t a, uint32_t b) { return ((a | b) & ~kSign) == 0; }
bool IsNaN(uint32_t bits) { return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0; }

float AsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Absolute value first, then negation.
uint32_t ApplyModifiers(uint32_t v, uint32_t operandFlags) {
  // With both flags, -1.0 (0xBF800000) first becomes 0x3F800000 and then 0xBF800000 again; the
  // other order would give 1.0.
  if (operandFlags & kOperandAbs) v &= ~kSign;
  if (operandFlags & kOperandNegate) v ^= kSign;
  return v;
}

// Source i's definition when it counts as a literal.
const IRInst* LiteralOf(const IRInst* inst, int i) {
  const IRInst* d = inst->GetParm(i);
  return d != nullptr && IsLiteralLoad(d) ? d : nullptr;
}

// The order of the distinct values of a request: integers before floats before
// named values, larger values first within a kind; a NaN is never moved by a
// comparison of values.
bool SortsBefore(Konst q, Konst p) {
  if (p.kind != q.kind) return p.kind < q.kind;
  if (p.kind == kKonstFloat) {
    if (IsNaN(p.value) || IsNaN(q.value)) return false;
    return AsFloat(p.value) < AsFloat(q.value);
  }
  // Unsigned comparison: the integer -1 (0xFFFFFFFF) goes ahead of 5.
  return p.value < q.value;
}

// Binds operand i to a constant: its load in SSA form (counting the use),
// its register before.
void BindConstant(IRInst* inst, int i, IRInst* load, VRegInfo* reg, CFG* cfg) {
  if ((cfg->flags & kCfgSsaForm) != 0) {
    inst->SetUse(i, load, cfg);
  } else {
    inst->SetOperandWithVReg(i, reg);
  }
}

Compiler* CompilerOf(const IRInst* inst) {
  if (inst->block != nullptr) return inst->block->compiler;
  return static_cast<Compiler*>(Arena::ArenaOf(inst)->Owner());
}

CFG* GraphOf(const IRInst* inst) {
  if (inst->block != nullptr && inst->block->cfg != nullptr) return inst->block->cfg;
  return CompilerOf(inst)->currentCfg;
}

}  // namespace

void ConvertNumberRep2Konst(NumberRep* in, Konst* out) {
  for (int c = 0; c < 4; ++c) out[c] = Konst{kKonstFloat, in[c].u};
}

// ------------------------------------------------------------ SetConstArg

void IRInst::SetConstArg(CFG* cfg, int i, Konst x, Konst y, Konst z, Konst w) {
  if (cfg == nullptr) return;
  const Konst k[4] = {x, y, z, w};

  // Encoding is tried just when all four channels are floats; when the target refuses, the same
  // values go on to the literal pool below.
  if (x.kind == kKonstFloat && y.kind == kKonstFloat && z.kind == kKonstFloat && w.kind == kKonstFloat) {
    NumberRep values[4];
    for (int c = 0; c < 4; ++c) values[c].u = k[c].value;
    IRInst* e = FindOrCreateEncodedConstant(cfg, values, SwizzleOrMaskInfo(kIdentitySwizzle));
    if (e != nullptr) {
      BindConstant(this, i, e, e->operands[0].reg, cfg);
      // Operand 0 is the constant's destination, so its swizzle field serves as the write mask.
      // All zero means every channel is already on.
      SwizzleOrMaskInfo& mask = e->operands[0].swizzle;
      if (mask.Value() == 0) return;
      // The channels this operand reads are switched on.
      const SwizzleOrMaskInfo s = GetOperand(i)->swizzle;
      for (int c = 0; c < 4; ++c) {
        if (s[c] > 3) continue;
        mask.Set(s[c], 0);
        e->walkChannels.Set(s[c], 1);
      }
      return;
    }
  }

  // The distinct values in order of first appearance; d[c] is channel c's.
  Konst list[4];
  // firstIndex[p] tells which distinct value, by first appearance, now sits at position p; it
  // moves along with list during the sort.
  int firstIndex[4];
  int d[4];
  int m = 0;
  for (int c = 0; c < 4; ++c) {
    int j = 0;
    while (j < m && !(list[j] == k[c])) ++j;
    if (j == m) {
      list[m] = k[c];
      firstIndex[m] = m;
      ++m;
    }
    d[c] = j;
  }
  // When x and y are both named values the order of first appearance stands. Otherwise a bubble
  // sort brings the distinct values into SortsBefore order, so that integers 1, 2 and integers 2,
  // 1 make the same request.
  if (!(x.kind == kKonstNamed && y.kind == kKonstNamed)) {
    for (int len = m; len >= 2; --len) {
      for (int j = 0; j + 1 < len; ++j) {
        if (!SortsBefore(list[j + 1], list[j])) continue;
        Konst t = list[j];
        list[j] = list[j + 1];
        list[j + 1] = t;
        int f = firstIndex[j];
        firstIndex[j] = firstIndex[j + 1];
        firstIndex[j + 1] = f;
      }
    }
  }
  // Inverts firstIndex. For integers 1, 2, 1, 4 the distinct values are 1, 2, 4 with d = 0, 1, 0,
  // 2; sorting gives 4, 2, 1, so pos starts 2, 1, 0 and the channels read positions 2, 1, 2, 0.
  int pos[4] = {};
  for (int p = 0; p < m; ++p) pos[firstIndex[p]] = p;
  for (int p = m; p < 4; ++p) list[p] = Konst{};

  VRegTable* table = cfg->vregTable;
  SwizzleOrMaskInfo swz;
  if ((cfg->flags & kCfgSsaForm) != 0) {
    IRInst* load = table->FindOrCreateInst(m, swz, list[0], list[1], list[2], list[3]);
    BindConstant(this, i, load, nullptr, cfg);
  } else {
    VRegInfo* r = table->FindOrCreateVReg(m, swz, list[0], list[1], list[2], list[3]);
    BindConstant(this, i, nullptr, r, cfg);
  }
  Operand* op = GetOperand(i);
  const SwizzleOrMaskInfo old = op->swizzle;
  SwizzleOrMaskInfo nu;
  // A channel whose selector was 4 keeps it; the others go from their value's first appearance to
  // its sorted position and from there to the literal channel in swz.
  for (int c = 0; c < 4; ++c) nu.Set(c, old[c] == 4 ? 4 : swz[pos[d[c]]]);
  op->swizzle = nu;
}

void IRInst::SetConstArg(CFG* cfg, int i, float x, float y, float z, float w) {
  SetConstArg(cfg, i, Konst{kKonstFloat, Bits(x)}, Konst{kKonstFloat, Bits(y)}, Konst{kKonstFloat, Bits(z)},
              Konst{kKonstFloat, Bits(w)});
}

void IRInst::SetConstArg(CFG* cfg, int i, int x, int y, int z, int w) {
  SetConstArg(cfg, i, Konst{kKonstInt, static_cast<uint32_t>(x)}, Konst{kKonstInt, static_cast<uint32_t>(y)},
              Konst{kKonstInt, static_cast<uint32_t>(z)}, Konst{kKonstInt, static_cast<uint32_t>(w)});
}

void IRInst::SetConstArg(CFG* cfg, int i, named_value x, named_value y, named_value z, named_value w) {
  SetConstArg(cfg, i, Konst{kKonstNamed, x.bits}, Konst{kKonstNamed, y.bits}, Konst{kKonstNamed, z.bits},
              Konst{kKonstNamed, w.bits});
}

// Binds source i either to an integer literal (for IrCbLoad) or to the constant register named by
// type and number. An instruction for which no graph can be found is left unchanged.
void IRInst::SetArgAsConst(int i, OpTables::RegType type, int number) {
  CFG* cfg = GraphOf(this);
  if (cfg == nullptr) return;
  if (opInfo->opcode == OpTables::IrCbLoad) {
    // Every channel reads the number: xxxx, re-pointed by SetConstArg at the
    // literal channel that holds it.
    Operand* op = OperandRecord(i, Arena::ArenaOf(this));
    if (op == nullptr) return;
    // Clears any selector 4 as well, which SetConstArg would otherwise carry over.
    op->swizzle = SwizzleOrMaskInfo(0u);
    SetConstArg(cfg, i, number, number, number, number);
    return;
  }
  if ((cfg->flags & kCfgSsaForm) != 0) {
    SetParm(i, cfg->vregTable->FindOrCreateInstForConst(type, number), (cfg->flags & kCfgUseLists) != 0,
            cfg->compiler);
  } else {
    SetOperandWithVReg(i, cfg->vregTable->FindOrCreate(type, number, 0));
  }
}

// ---------------------------------------------------------- source queries

bool IRInst::SrcIsConst(int i, SwizzleOrMaskInfo m, NumberRep* values) {
  // Bits are compared as stored, without the operand's modifiers: 0.0 does not match -0.0. With no
  // channel left to test the answer is true.
  const IRInst* d = LiteralOf(this, i);
  if (d == nullptr) return false;
  const SwizzleOrMaskInfo s = GetOperand(i)->swizzle;
  for (int c = 0; c < 4; ++c) {
    if (m[c] != 0 || s[c] > 3) continue;
    if (!Defines(d, s[c]) || GetKonst(d, s[c]).value != values[c].u) return false;
  }
  return true;
}

// Reads source i's literal with the operand's modifiers applied. Masked channels keep whatever out
// held, and a false return may come after some entries were written, so out counts only on true.
bool IRInst::SrcIsConstGetValue(int i, SwizzleOrMaskInfo m, bool first, NumberRep* out) {
  const IRInst* d = LiteralOf(this, i);
  if (d == nullptr) return false;
  const Operand* op = GetOperand(i);
  const SwizzleOrMaskInfo s = op->swizzle;
  const uint32_t mods = IsPhi(this) ? 0u : op->flags;
  if (!first) {
    for (int c = 0; c < 4; ++c) {
      if (m[c] != 0 || s[c] > 3) continue;
      if (!Defines(d, s[c])) return false;
      out[c].u = ApplyModifiers(GetKonst(d, s[c]).value, mods);
    }
    return true;
  }
  // f is the first selector that is not 4, whatever m says about its channel. Its value goes to
  // every channel m leaves open: swizzle 4, 1, 2, 3 gives the literal's channel 1 throughout.
  int f = 4;
  for (int c = 0; c < 4 && f == 4; ++c) f = s[c];
  if (f > 3) return true;
  for (int c = 0; c < 4; ++c) {
    if (m[c] != 0) continue;
    if (!Defines(d, f)) return false;
    out[c].u = ApplyModifiers(GetKonst(d, f).value, mods);
  }
  return true;
}

bool IRInst::SrcIsDuplicatedConst(int i, SwizzleOrMaskInfo m, Konst& out) {
  out = Konst{};
  const IRInst* d = LiteralOf(this, i);
  if (d == nullptr) return false;
  const Operand* op = GetOperand(i);
  const SwizzleOrMaskInfo s = op->swizzle;
  bool any = false;
  for (int c = 0; c < 4; ++c) {
    if (m[c] != 0 || s[c] > 3) continue;
    if (!Defines(d, s[c])) return false;
    const Konst v = GetKonst(d, s[c]);
    if (!any) {
      // The first value read is the one reported: before modifiers, 0.0 followed by -0.0 gives 0.0
      // and the reverse gives -0.0.
      out = v;
      any = true;
    } else if (v.value != out.value && !BothZero(v.value, out.value)) {
      return false;
    }
  }
  // Unlike SrcIsConst, a source that reads nothing is refused, as there is no value to report.
  if (!any) return false;
  // Applied once at the end, since the flags act on all channels alike.
  if (!IsPhi(this)) out.value = ApplyModifiers(out.value, op->flags);
  return true;
}

bool IRInst::SrcNotNegative(int i) {
  const IRInst* d = LiteralOf(this, i);
  if (d == nullptr) return false;
  const SwizzleOrMaskInfo s = GetOperand(i)->swizzle;
  for (int c = 0; c < 4; ++c) {
    if (s[c] > 3) continue;
    const Konst v = GetKonst(d, s[c]);
    if (v.kind != kKonstFloat || !Defines(d, s[c])) return false;
    // -0.0 (0x80000000) passes; -1.0 (0xBF800000) does not.
    if ((v.value & kSign) != 0 && v.value != kSign) return false;
  }
  return true;
}

// Tells whether the target can mix each value that source i supplies to the channels user writes.
// The source belongs to this instruction, but the opcode row and the write mask come from user.
bool IRInst::ArgUsesAreChannelEncodable(int i, IRInst* user, CFG* cfg) const {
  HwLimits* hw = cfg->compiler->target;
  const uint32_t op = user->opInfo->opcode;
  if (static_cast<int64_t>(op) >= hw->TableSize()) return false;
  const uint32_t rowFlags = hw->GetOpTable()[op].flags;
  if ((rowFlags & kOpRowVector) == 0 || (rowFlags & kOpRowCrossChannel) != 0) return false;
  const Operand* src = GetOperand(i);
  const bool neg = !IsPhi(this) && (src->flags & kOperandNegate) != 0;
  const IRInst* d = GetParm(i);
  if (d == nullptr) return false;
  const SwizzleOrMaskInfo mask = user->operands[0].swizzle;
  const SwizzleOrMaskInfo s = src->swizzle;
  const uint32_t type = d->operands[0].regType;
  const bool literalKind = type == OpTables::kRegC || type == OpTables::kRegK;
  // A negated literal can be tested with its sign flipped below; a negated encoded constant is
  // refused outright.
  if (!literalKind && (type != OpTables::kRegENC || neg)) return false;
  for (int c = 0; c < 4; ++c) {
    if (mask[c] == 1 || s[c] > 3) continue;
    NumberRep v;
    v.u = GetKonst(d, s[c]).value;
    if (literalKind) {
      if (!IsLiteralLoad(d) || !Defines(d, s[c])) return false;
      if (neg) v.u ^= kSign;
    }
    if (!hw->CanMix(v)) return false;
  }
  return true;
}

// ------------------------------------------------- loads of constant registers

IRInst* VRegTable::FindOrCreateInstForConst(OpTables::RegType type, int number) {
  // One load per register: the first definition is returned when there is one, and a new load is
  // recorded in defs for the next request.
  VRegInfo* r = Find(type, number, 0);
  if (r == nullptr) r = Create(type, number, 0);
  if (r->defs->Count() != 0 && (*r->defs)[0] != nullptr) return (*r->defs)[0];
  CFG* cfg = compiler->currentCfg;
  if (cfg == nullptr || cfg->entryBlock == nullptr) compiler->Error(kResultInternal);
  IRInst* load = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrLoadConst, compiler);
  load->SetOperandWithVReg(0, r);
  r->BumpDefs(load);
  cfg->entryBlock->InsertLoad(*load);
  r->TransferPropsToDef(load);
  return load;
}

// ------------------------------------------------------- encoded constants

IRInst* FindOrCreateEncodedConstant(CFG* cfg, NumberRep* values, SwizzleOrMaskInfo swizzle) {
  Compiler* c = cfg->compiler;
  int code = 0;
  if (!c->target->EncodeConstantValue(values, code, swizzle, c)) return nullptr;
  VRegTable* table = cfg->vregTable;
  Vector<IRInst*>* list = table->encodedConstants;
  for (uint32_t n = 0; n < list->Count(); ++n) {
    IRInst* e = (*list)[n];
    if (e == nullptr || (e->flags & kInstAlive) == 0 || EncodingCode(e) != code) continue;
    // A matching code is not enough: the channels the request cares about must hold the same bits
    // too.
    bool match = true;
    for (int ch = 0; ch < 4 && match; ++ch) {
      if (swizzle[ch] == 4) continue;
      const Konst k = GetKonst(e, ch);
      match = k.kind == kKonstFloat && k.value == values[ch].u;
    }
    if (!match) continue;
    // The channels this request reads are switched on; those already
    // written stay written.
    SwizzleOrMaskInfo want(kNoneWritten);
    for (int ch = 0; ch < 4; ++ch) {
      if (swizzle[ch] <= 3) want.Set(swizzle[ch], 0);
    }
    SwizzleOrMaskInfo& mask = e->operands[0].swizzle;
    for (int ch = 0; ch < 4; ++ch) {
      // Bytes are cleared here, never set: mask 0, 1, 1, 1 with a request for channel 1 becomes 0,
      // 0, 1, 1.
      if (mask[ch] != 0) mask.Set(ch, want[ch]);
    }
    return e;
  }
  IRInst* e;
  // In SSA form the load is built and placed here. Otherwise creating the register is expected to
  // bring its defining instruction along, and its absence is an error.
  if ((cfg->flags & kCfgSsaForm) != 0) {
    e = new (c->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrLoadConst, c);
    e->operands[0].regNum = table->NextKonstNum();
    e->operands[0].regType = OpTables::kRegENC;
    if (cfg->entryBlock == nullptr) c->Error(kResultInternal);
    cfg->entryBlock->InsertLoad(*e);
  } else {
    VRegInfo* r = table->Create(OpTables::kRegENC, table->NextKonstNum(), 0);
    if (r->defs->Count() == 0) c->Error(kResultInternal);
    e = (*r->defs)[0];
  }
  SetEncodingCode(e, code);
  list->Append(e);
  // All four values are stored, also those the swizzle skips, so that a later request can be
  // compared on any channel.
  for (int ch = 0; ch < 4; ++ch) SetKonst(e, ch, Konst{kKonstFloat, values[ch].u});
  SetDefinedChannels(e, 0xF);
  return e;
}
