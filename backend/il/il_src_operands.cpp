// Source operand translation: everything an IR operand cannot express becomes
// instructions on internal temporaries (relative and indexed addressing, the
// special input files, selects of 0.0 and 1.0, the modifier chain), and what
// it can express (negation of the whole value, absolute value, swizzle) is
// copied onto the operand.
#include "backend/il/il2ir_state.h"
#include "backend/il/il2ir_table.h"
#include "backend/il/il_inst_iterator.h"
#include "backend/il/il_operand_support.h"
#include "backend/ir/block.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/target/hw_limits.h"

using namespace ilop;
using ilfmt::HasMod;
using ilfmt::RelMode;
using ilfmt::SrcSelect;

namespace {

constexpr uint32_t kNegateBits = 0x8888u;
constexpr uint32_t kSelectBits = 0x7777u;
constexpr uint32_t kSelectsXYZW = 0x3210u;
constexpr uint32_t kAbsBit = 1u << 20;
// Invert, bias, x2, sign, divcomp and clamp: what the chain turns into
// instructions.
constexpr uint32_t kChainBits = 0x01EF0000u;
constexpr uint32_t kAddrLoopRegister = 1u << 16;
// The token bits cleared once a special input form has been expanded.
constexpr uint32_t kAddressingBits = 0x0F000000u;      // relative mode, second index, immediate
constexpr uint32_t kBufferAddressingBits = 0x0B000000u;  // the same but the second index

// Operation kinds of the instructions that define a literal register.
bool DefinesLiteral(uint32_t kind) { return kind == 31 || kind == 32 || kind == 33 || kind == 34 || kind == 45; }

// A live literal definition of K number in the entry block, where every
// constant load stands. The register is looked up by key (the table applies
// the merged-pair renumbering to the number as it did when the declaration
// created it), so the walk is over its definitions only.
bool HasLiteralDefinition(CFG* cfg, int32_t number) {
  Block* entry = cfg->entryBlock;
  if (entry == nullptr) return false;
  VRegInfo* k = cfg->vregTable->Find(OpTables::kRegK, number, 0);
  if (k == nullptr || k->defs == nullptr) return false;
  for (uint32_t d = 0; d < k->defs->Count(); ++d) {
    const IRInst* def = (*k->defs)[d];
    if (def == nullptr || (def->flags & kInstAlive) == 0 || def->block != entry) continue;
    if (!DefinesLiteral(def->opInfo->opKind) || def->numOutputs < 1) continue;
    if (def->operands[0].regType == OpTables::kRegK) return true;
  }
  return false;
}

// The source while it is prepared: a register (number and IL type) and
// whether its selects have been applied already, the value then standing in
// temp.
struct Current {
  int32_t number;
  uint32_t type;
  bool inTemp;
  VRegInfo* temp;
};

// What a stage reads.
struct Input {
  int32_t number;
  OpTables::RegType type;
  SwizzleOrMaskInfo swizzle;
  VRegInfo* reg;  // the temporary of an earlier stage, else null
};

SwizzleOrMaskInfo MappedSelects(uint32_t mod) {
  SwizzleOrMaskInfo s;
  for (int c = 0; c < 4; ++c) s.Set(c, static_cast<int>(IL2IR_SwizzleTable[SrcSelect(mod, static_cast<uint32_t>(c))]));
  return s;
}

void Read(IRInst* inst, int i, const Input& in, Compiler* c) {
  if (in.reg != nullptr) {
    ReadReg(inst, i, in.reg, in.swizzle);
  } else {
    ReadNum(inst, i, in.number, in.type, in.swizzle, c);
  }
}

class Preparer {
 public:
  Preparer(CFG* cfg, DList* list, uint32_t* mod, Current cur) : cfg_(cfg), list_(list), mod_(mod), cur_(cur) {}

  const Current& current() const { return cur_; }

  void ZeroOneSelects();
  void Chain();

 private:
  // The stage's input: the source through the modifier's selects, which are
  // then reset to x y z w, or the temporary of the stage before.
  Input TakeInput() {
    if (cur_.inTemp) return {cur_.temp->GetEffectiveName(), OpTables::kRegR, kIdentity, cur_.temp};
    Input in{cur_.number, IRType(cfg_, cur_.type), MappedSelects(*mod_), nullptr};
    *mod_ = (*mod_ & ~kSelectBits) | kSelectsXYZW;
    return in;
  }
  // The stage's temporary: the one of the stage before unless the stage
  // always takes a new one. Call before TakeInput.
  VRegInfo* StageTemp(bool alwaysNew) { return cur_.inTemp && !alwaysNew ? cur_.temp : NewTemp(cfg_); }
  void Done(VRegInfo* t) { cur_ = {t->GetEffectiveName(), IL_REGTYPE_TEMP, true, t}; }
  IRInst* Emit(OpTables::Op op, VRegInfo* t, SwizzleOrMaskInfo mask) {
    IRInst* inst = NewInst(cfg_, op);
    WriteReg(inst, t, mask);
    AppendTo(list_, inst);
    return inst;
  }
  void Negate(IRInst* inst, int i) { inst->GetOperand(i)->flags |= kOperandNegate; }

  void Invert();
  void BiasAndScale();
  void Sign();
  void DivideByComponent(int d);
  void PartialNegate();
  void Clamp();

  CFG* cfg_;
  DList* list_;
  uint32_t* mod_;
  Current cur_;
};

void Preparer::ZeroOneSelects() {
  const uint32_t m = *mod_;
  bool allEqual = true;
  for (uint32_t c = 1; c < 4; ++c) allEqual = allEqual && SrcSelect(m, c) == SrcSelect(m, 0);
  const uint32_t negates = m & kNegateBits;
  const bool uniformNegate = negates == 0 || negates == kNegateBits;

  VRegInfo* t = NewTemp(cfg_);
  bool copied = false;
  if (!(allEqual && uniformNegate)) {
    SwizzleOrMaskInfo sw;
    for (uint32_t c = 0; c < 4; ++c) {
      const uint32_t s = SrcSelect(m, c);
      sw.Set(static_cast<int>(c), s < 4 ? static_cast<int>(IL2IR_SwizzleTable[s]) : static_cast<int>(c));
    }
    IRInst* move = Emit(OpTables::IrMovFloat, t, SwizzleOrMaskInfo(kAllWritten));
    Read(move, 1, {cur_.number, IRType(cfg_, cur_.type), sw, nullptr}, cfg_->compiler);
    copied = true;
  }
  float v[4];
  SwizzleOrMaskInfo mask(kNoneWritten);
  for (uint32_t c = 0; c < 4; ++c) {
    const uint32_t s = SrcSelect(m, c);
    v[c] = s == 5 ? 1.0f : 0.0f;
    if (s >= 4) mask.Set(static_cast<int>(c), 0);
  }
  IRInst* literal = Emit(OpTables::IrMovFloat, t, mask);
  ReadFloats(literal, cfg_, 1, v[0], v[1], v[2], v[3]);
  *mod_ = (m & ~kSelectBits) | (copied ? kSelectsXYZW : 0u);
  Done(t);
}

void Preparer::Chain() {
  if (ilfmt::SrcInvert(*mod_)) Invert();
  if (ilfmt::SrcBias(*mod_) || ilfmt::SrcX2(*mod_)) BiasAndScale();
  if (ilfmt::SrcSign(*mod_)) Sign();
  const uint32_t d = ilfmt::SrcDivComp(*mod_);
  if (d >= 1 && d <= 3) DivideByComponent(static_cast<int>(d));
  const uint32_t negates = *mod_ & kNegateBits;
  if (negates != 0 && negates != kNegateBits) PartialNegate();
  if (ilfmt::SrcClamp(*mod_)) Clamp();
  // What is left is for SetSrcModifiers: selects, a whole negation, abs.
  *mod_ &= ~kChainBits;
}

// t = 1 - s
void Preparer::Invert() {
  VRegInfo* t = StageTemp(false);
  const Input s = TakeInput();
  IRInst* add = Emit(OpTables::IrAddFloat, t, SwizzleOrMaskInfo(kAllWritten));
  Read(add, 1, s, cfg_->compiler);
  Negate(add, 1);
  ReadFloat(add, cfg_, 2, 1.0f);
  Done(t);
}

// t = s * 2 - 1, t = s * 2 or t = s - 0.5
void Preparer::BiasAndScale() {
  const bool bias = ilfmt::SrcBias(*mod_);
  const bool x2 = ilfmt::SrcX2(*mod_);
  VRegInfo* t = StageTemp(false);
  const Input s = TakeInput();
  IRInst* inst;
  if (bias && x2) {
    inst = Emit(OpTables::IrMulAddFloat, t, SwizzleOrMaskInfo(kAllWritten));
    Read(inst, 1, s, cfg_->compiler);
    ReadFloat(inst, cfg_, 2, 2.0f);
    ReadFloat(inst, cfg_, 3, 1.0f);
    Negate(inst, 3);
  } else if (x2) {
    inst = Emit(OpTables::IrMulFloat, t, SwizzleOrMaskInfo(kAllWritten));
    Read(inst, 1, s, cfg_->compiler);
    ReadFloat(inst, cfg_, 2, 2.0f);
  } else {
    inst = Emit(OpTables::IrAddFloat, t, SwizzleOrMaskInfo(kAllWritten));
    Read(inst, 1, s, cfg_->compiler);
    ReadFloat(inst, cfg_, 2, 0.5f);
    Negate(inst, 2);
  }
  Done(t);
}

// t = s > 0 ? 1 : s, then t = t >= 0 ? t : -1
void Preparer::Sign() {
  VRegInfo* t = StageTemp(true);
  const Input s = TakeInput();
  IRInst* gt = Emit(OpTables::IrCndGTFloat, t, SwizzleOrMaskInfo(kAllWritten));
  Read(gt, 1, s, cfg_->compiler);
  ReadFloat(gt, cfg_, 2, 1.0f);
  Read(gt, 3, s, cfg_->compiler);
  IRInst* ge = Emit(OpTables::IrCndGEFloat, t, SwizzleOrMaskInfo(kAllWritten));
  ReadReg(ge, 1, t, kIdentity);
  ReadReg(ge, 2, t, kIdentity);
  ReadFloat(ge, cfg_, 3, 1.0f);
  Negate(ge, 3);
  Done(t);
}

// The channels before d divided by channel d; the others unchanged.
void Preparer::DivideByComponent(int d) {
  VRegInfo* t = StageTemp(true);
  const Input s = TakeInput();
  IRInst* recip = Emit(OpTables::IrRecipIEEE, t, ScalarMask[3]);
  Input divisor = s;
  divisor.swizzle = ScalarSwizzle[s.swizzle[d] & 3];
  Read(recip, 1, divisor, cfg_->compiler);
  SwizzleOrMaskInfo low(kNoneWritten);
  SwizzleOrMaskInfo high(kNoneWritten);
  for (int c = 0; c < 4; ++c) (c < d ? low : high).Set(c, 0);
  IRInst* mul = Emit(OpTables::IrMulFloat, t, low);
  Read(mul, 1, s, cfg_->compiler);
  ReadReg(mul, 2, t, kWWWW);
  IRInst* move = Emit(OpTables::IrMovFloat, t, high);
  Read(move, 1, s, cfg_->compiler);
  Done(t);
}

// The negated channels written a second time, negated.
void Preparer::PartialNegate() {
  const uint32_t negates = *mod_ & kNegateBits;
  const bool abs = ilfmt::SrcAbs(*mod_);
  VRegInfo* t = StageTemp(false);
  const Input s = TakeInput();
  IRInst* all = Emit(OpTables::IrMovFloat, t, SwizzleOrMaskInfo(kAllWritten));
  Read(all, 1, s, cfg_->compiler);
  SwizzleOrMaskInfo mask(kNoneWritten);
  for (uint32_t c = 0; c < 4; ++c) {
    if ((negates >> (4 * c + 3)) & 1u) mask.Set(static_cast<int>(c), 0);
  }
  IRInst* neg = Emit(OpTables::IrMovFloat, t, mask);
  Read(neg, 1, s, cfg_->compiler);
  Negate(neg, 1);
  if (abs) {
    all->GetOperand(1)->flags |= kOperandAbs;
    neg->GetOperand(1)->flags |= kOperandAbs;
  }
  *mod_ &= ~(kNegateBits | kAbsBit);
  Done(t);
}

void Preparer::Clamp() {
  VRegInfo* t = StageTemp(false);
  const Input s = TakeInput();
  IRInst* move = Emit(OpTables::IrMovFloat, t, SwizzleOrMaskInfo(kAllWritten));
  Read(move, 1, s, cfg_->compiler);
  move->clamp = true;
  if ((*mod_ & kNegateBits) != 0) {
    Negate(move, 1);
    *mod_ &= ~kNegateBits;
  }
  if ((*mod_ & kAbsBit) != 0) {
    move->GetOperand(1)->flags |= kOperandAbs;
    *mod_ &= ~kAbsBit;
  }
  Done(t);
}

bool IsBufferType(uint32_t t) {
  return t == IL_REGTYPE_ITEMP || t == IL_REGTYPE_BUFF || t == IL_REGTYPE_PERSIST || t == IL_REGTYPE_GLOBAL ||
         t == IL_REGTYPE_THIS || t == IL_REGTYPE_HALF_ITEMP;
}

}  // namespace

void CFG::ExpandSrcModifiers(DList* list, IL_OpCode*, IL_Src* src, stack<LoopHeader*>* loops, SGV_INFO* sgv) {
  uint32_t* t = &src->token;
  const uint32_t entry = t[0];
  const bool hasMod = HasMod(entry);
  uint32_t* mod = hasMod ? t + 1 : nullptr;
  const uint32_t mode = RelMode(entry);
  HwLimits* hw = compiler->target;

  // Selects 6 and 7 name nothing.
  if (hasMod) {
    for (uint32_t c = 0; c < 4; ++c) {
      if (SrcSelect(*mod, c) <= 5) continue;
      compiler->NoteResultDetail("source select %u in channel %c", SrcSelect(*mod, c), "xyzw"[c]);
      Fail(this, kResultUnsupportedOperand);
    }
  }

  Current cur{SourceNumber(this, entry), ilfmt::RegType(entry), false, nullptr};

  if (cur.type == IL_REGTYPE_LITERAL && !HasLiteralDefinition(this, cur.number)) {
    Fail(this, kResultUndeclaredLiteral);
  }

  // Addressing relative to an address register or the loop register.
  LoopIndexedSet* loopSet = nullptr;
  const bool constRegs = hw->SupportConstRegs();
  if (!constRegs && cur.type == IL_REGTYPE_CONST_FLOAT) hw->EnableConstRegToConstBuff();
  if (mode == 1) {
    uint32_t* rel = t + 1 + (hasMod ? 1 : 0);
    if (!constRegs && cur.type == IL_REGTYPE_CONST_FLOAT && (*rel & kAddrLoopRegister) == 0) {
      ConvertConstRegToCBLoad(list, src, reinterpret_cast<IL_Rel_Addr*>(rel));
      cur = {RegNumber(t[0]), ilfmt::RegType(t[0]), false, nullptr};
    } else {
      loopSet = ExpandRelativeSource(this, list, t, loops, cur.number, cur.type);
    }
  } else if (!constRegs && cur.type == IL_REGTYPE_CONST_FLOAT) {
    ConvertConstRegToCBLoad(list, src, nullptr);
    cur = {RegNumber(t[0]), ilfmt::RegType(t[0]), false, nullptr};
  }

  // Constant buffers read as float constants: cb n[e] reads c e, and
  // cb n[r.c + e] reads c[a0 + e] with r.c loaded into the address register,
  // as a uniform array read at a run-time index does.
  bool indexedConstant = false;
  if (cur.type == IL_REGTYPE_BUFF && (hw->featureBits & kFeatureKeepConstBuffers) == 0) {
    const uint32_t* index = t + 1 + (hasMod ? 1 : 0);
    constexpr char kRunTimeElement[] = "constant buffer (uniform block) read at a run-time index";
    if (mode == 2 && !ilfmt::HasSecondIndex(entry)) {
      // The index register's token and modifier, then the element word.
      const uint32_t element = ilfmt::HasImmediate(entry) ? index[2] : 0u;
      if (element > 0xFFFFu) Fail(this, kResultUnsupportedOperand, "constant buffer element above 65535");
      int32_t number = static_cast<int32_t>(element);
      uint32_t type = IL_REGTYPE_CONST_FLOAT;
      CheckIndexOperand(this, index[0], kRunTimeElement);
      ExpandRegisterRelativeConstant(this, list, index, number, type);
      cur = {number, type, false, nullptr};
      t[0] = RenameToken(this, t[0] & ~kAddressingBits, cur.number, cur.type);
      indexedConstant = true;
    } else if (mode != 0) {
      // The address-register form, or a run-time index beside a second one.
      Fail(this, kResultUnsupportedOperand, kRunTimeElement);
    } else if (ilfmt::HasImmediate(entry)) {
      if (*index > 0xFFFFu) Fail(this, kResultUnsupportedOperand, "constant buffer element above 65535");
    } else if (ilfmt::HasSecondIndex(entry)) {
      CheckIndexOperand(this, *index, kRunTimeElement);
    } else {
      Fail(this, kResultUnsupportedOperand, "constant buffer read without an element");
    }
    if (!indexedConstant) {
      cur = {RegNumber(*index), IL_REGTYPE_CONST_FLOAT, false, nullptr};
      t[0] = RenameToken(this, t[0] & ~ilfmt::kImmediateBit, cur.number, cur.type);
    }
  }

  // The special input files.
  int number = 0;
  ILRegType type = IL_REGTYPE_TEMP;
  uint32_t cleared = 0;
  switch (cur.type) {
    case IL_REGTYPE_INPUT_2D:
      if (hullPhaseKind == 1 && shaderKind == 4) {
        ExpandControlPointSource(list, src, number, type, false);
        cleared = kAddressingBits;
      } else if (ilfmt::HasSecondIndex(entry)) {
        ExpandGsVertexSource(list, src, number, type, sgv);
        cleared = kAddressingBits;
      } else if (mode == 2) {
        ExpandRegIndexedVInput(list, src, number, type);
        cleared = kAddressingBits;
      }
      break;
    case IL_REGTYPE_INPUTCP:
    case IL_REGTYPE_OUTPUTCP:
      ExpandControlPointSource(list, src, number, type, cur.type == IL_REGTYPE_OUTPUTCP);
      cleared = kAddressingBits;
      break;
    case IL_REGTYPE_PATCHCONST:
      ExpandPatchConstSource(list, src, number, type);
      cleared = kBufferAddressingBits;
      break;
    case IL_REGTYPE_IMMED_CONST_BUFF:
      if (mode == 2) {
        ExpandIndexedBufferSource(list, src, number, type, loops, loopSet);
        cleared = kBufferAddressingBits;
      }
      break;
    default:
      if (IsBufferType(cur.type)) {
        ExpandIndexedBufferSource(list, src, number, type, loops, loopSet);
        cleared = kBufferAddressingBits;
      }
      break;
  }
  if (cleared != 0) {
    t[0] = RenameToken(this, t[0] & ~cleared, number, type);
    cur = {number, static_cast<uint32_t>(type), false, nullptr};
  } else if (mode >= 2 && !indexedConstant) {
    // Register-relative addressing of a file that has no indexed form here.
    Fail(this, kResultUnsupportedOperand);
  }

  if (hasMod) {
    Preparer prep(this, list, mod, cur);
    if (ILFormatDecode::HasZeroOrOneSrc(t)) prep.ZeroOneSelects();
    if ((*mod & kNegateBits) != 0 || (*mod >> 16) != 0) prep.Chain();
    cur = prep.current();
  }
  t[0] = RenameToken(this, t[0], cur.number, cur.type);
}

void il2ir::MarkProjectedFetch(CFG* cfg, ILInstIterator& it) {
  constexpr uint32_t kShadowBit = 1u << 26;
  constexpr uint32_t kDivCompBits = 7u << 21;
  constexpr uint32_t kWSelect = 0xFu << 12;
  if (it.GetOp() != IL_OP_TEXLD || it.NumSrc() == 0) return;
  // A compare fetch puts its compare value in w: it keeps the divide.
  if ((it.Inst()[0] & kShadowBit) != 0) return;
  uint32_t* t = it.Src(0, 0);
  if (!HasMod(t[0])) return;
  uint32_t& mod = t[1];
  const uint32_t d = ilfmt::SrcDivComp(mod);
  if (d != 2 && d != 3) return;
  if (!cfg->compiler->target->NativeProjTexld()) return;
  // The divisor is the selected channel as it stands: the negation of the
  // w (or z) channel applied to that channel's own result, not to the
  // divisor, so w reads the select alone.
  const uint32_t divisor = SrcSelect(mod, d);
  mod = (mod & ~(kWSelect | kDivCompBits)) | (divisor << 12);
  cfg->projectedFetch = 1;
}

void CFG::SetSrcModifiers(SwizzleOrMaskInfo& swizzle, IL_Src* src, int i, IRInst* inst) {
  const SwizzleOrMaskInfo wanted = swizzle;
  swizzle = kIdentity;
  if (inst == nullptr) return;
  IRInst::Operand* op = OperandOf(inst, i, compiler);
  if (op == nullptr) return;
  SwizzleOrMaskInfo selects = kIdentity;
  if (src != nullptr && HasMod(src->token)) {
    const uint32_t mod = (&src->token)[1];
    if ((mod & kNegateBits) == kNegateBits) {
      if (inst->opInfo->opcode == OpTables::IrPhi) {
        op->flags |= kOperandNegate;
      } else {
        op->flags ^= kOperandNegate;
      }
    }
    if ((mod & kAbsBit) != 0) op->flags |= kOperandAbs;
    for (uint32_t c = 0; c < 4; ++c) {
      const uint32_t s = SrcSelect(mod, c);
      if (s > 5) Fail(this, kResultUnsupportedOperand);
      selects.Set(static_cast<int>(c), static_cast<int>(s));
    }
  }
  for (int c = 0; c < 4; ++c) {
    const int w = wanted[c];
    op->swizzle.Set(c, w >= 0 && w <= 3 ? selects[w] : w);
  }
}
