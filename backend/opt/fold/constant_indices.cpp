// Constant indexes and scratch forwarding for constant propagation: indexed
// accesses whose index unrolling made constant become direct accesses (an
// indexed output move, indexed-temporary and indexed-constant reads, the
// address of a constant-buffer load, an immediate-constant-buffer load), a
// scratch load with a constant address takes its value from the stores to
// that address before it, and the scratch-memory export goes once no scratch
// load is left.
#include <cstring>

#include "backend/il/il_inst_fields.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/required_channels.h"
#include "backend/ir/use_links.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/rewrite_support.h"
#include "backend/opt/fold/constant_propagation.h"
#include "backend/opt/fold/fold.h"
#include "backend/target/hw_limits.h"

namespace O = OpTables;
using rewrite_support::HasPWInput;
using rewrite_support::HasResultModifier;
using rewrite_support::IsNaN;
using rewrite_support::IsOp;

namespace {

constexpr uint32_t kOpKindProjection = 27;
constexpr int kGeometryShader = 2;
constexpr SwizzleOrMaskInfo kNothingNeeded(0x01010101u);

using constprop::AnySourceModified;
using constprop::SourceCount;

IRInst* IrArenaInst(O::Op op, Compiler* c) { return new (c->MakeAp(Compiler::kIRArena)) IRInst(op, c); }

// d lost a reader that was counted by hand (no use lists) or already
// unlisted (use lists); it goes when nothing reads it any more.
void Released(IRInst* d, CFG* cfg) {
  if (d == nullptr) return;
  if (!CfgKeepsUseLists(cfg)) --d->useCount;
  d->KillIfNotUsed(cfg->compiler, false);
}

// Source k of inst reads def from now on, counted; the old definition goes
// when nothing reads it any more.
void Repoint(IRInst* inst, int k, IRInst* def, CFG* cfg) {
  Compiler* c = cfg->compiler;
  IRInst* old = inst->GetParm(k);
  if (CfgKeepsUseLists(cfg)) {
    inst->SetParm(k, def, true, c);
    if (old != nullptr) old->KillIfNotUsed(c, false);
    return;
  }
  inst->SetParm(k, def, false, c);
  if (def != nullptr) CountOneMoreUse(def, cfg);
  Released(old, cfg);
}

// The one value bits that every needed channel of d holds; false when d is
// not known there or two channels differ.
bool OneKnownValue(IRInst* d, SwizzleOrMaskInfo needed, uint32_t& bits, Compiler* c) {
  NumberRep values[4] = {};
  if (!constprop::ComputedSrcIsConst(d, values, needed, c)) return false;
  bool seen = false;
  for (int ch = 0; ch < 4; ++ch) {
    if (needed[ch] == 1) continue;
    if (seen && values[ch].u != bits) return false;
    bits = values[ch].u;
    seen = true;
  }
  return seen;
}

// The needed-channel word of the components a swizzle names.
SwizzleOrMaskInfo NeededBy(SwizzleOrMaskInfo swizzle) {
  SwizzleOrMaskInfo needed = kNothingNeeded;
  for (int k = 0; k < 4; ++k) {
    if (swizzle[k] >= 0 && swizzle[k] <= 3) needed.Set(swizzle[k], 0);
  }
  return needed;
}

// The first component of source k's swizzle that is not 4 (-1 when none),
// and the value its definition holds there.
bool ScalarSourceValue(IRInst* inst, int k, uint32_t& bits, Compiler* c) {
  const IRInst::Operand* op = inst->GetOperand(k);
  if (op == nullptr) return false;
  const int ch = FindBroadcastSwizzle(op->swizzle);
  if (ch < 0 || ch > 3) return false;
  NumberRep values[4] = {};
  if (!constprop::ComputedSrcIsConst(op->parm, values, ScalarMask[ch], c)) return false;
  bits = values[ch].u;
  return true;
}

// Source i of inst reads w, one of the fixed registers the index named: the
// swizzle keeps only the channels inst needs, and the projection loses the
// reader.
void PointAt(IRInst* inst, int i, IRInst* w, IRInst* projection, CFG* cfg) {
  Compiler* c = cfg->compiler;
  if (CfgKeepsUseLists(cfg)) {
    inst->SetParm(i, w, true, c);
  } else {
    inst->SetParm(i, w, false, c);
    CountOneMoreUse(w, cfg);
    --projection->useCount;
  }
  IRInst::Operand* op = inst->GetOperand(i);
  const RequiredChannels required = MarkRequiredSrcChannels(inst, i, cfg, inst->operands[0].swizzle);
  for (int ch = 0; ch < 4; ++ch) {
    if (required[ch] == 0) op->swizzle.Set(ch, kAnyChannel);
  }
  op->reg = w->operands[0].reg;
  op->regNum = w->operands[0].regNum;
  op->regType = w->operands[0].regType;
  projection->KillIfNotUsed(c, false);
}

// A move into a temporary named by its own id, reading source's channels
// (written in mask) from their own places.
IRInst* ChannelMove(IRInst* source, SwizzleOrMaskInfo sourceSwizzle, SwizzleOrMaskInfo mask, CFG* cfg) {
  Compiler* c = cfg->compiler;
  IRInst* m = IrArenaInst(O::IrMovFloat, c);
  m->operands[0].reg = nullptr;
  m->operands[0].regType = O::kRegR;
  m->operands[0].regNum = static_cast<int32_t>(m->id);
  m->operands[0].swizzle = mask;
  m->SetParm(1, source, CfgKeepsUseLists(cfg), c);
  if (!CfgKeepsUseLists(cfg)) CountOneMoreUse(source, cfg);
  IRInst::Operand* op = m->GetOperand(1);
  op->reg = source->operands[0].reg;
  op->regNum = source->operands[0].regNum;
  op->regType = source->operands[0].regType;
  op->swizzle = sourceSwizzle;
  m->useCount = cfg->useCountBase;
  return m;
}

// The swizzle reading each channel written in mask from its own place.
SwizzleOrMaskInfo OwnChannels(SwizzleOrMaskInfo mask) {
  SwizzleOrMaskInfo s;
  for (int ch = 0; ch < 4; ++ch) s.Set(ch, mask[ch] == 0 ? ch : kAnyChannel);
  return s;
}

bool IsIndexWriter(const IRInst* w, RequiredChannels needed, int32_t number) {
  if ((w->flags & kInstAlive) == 0 || w->numOutputs < 1) return false;
  const uint32_t t = w->operands[0].regType;
  if (!(t == O::kRegP || (t == O::kRegR && (w->flags & kInstFinalRegister) != 0))) return false;
  if (w->operands[0].regNum != number) return false;
  for (int ch = 0; ch < 4; ++ch) {
    if (needed[ch] != 0 && w->operands[0].swizzle[ch] == 0) return true;
  }
  return false;
}

// Every writer of register number (in a needed channel) either stands where
// the backward search from inst looks (before inst in its block, or in a
// block of its dominator chain), or comes after inst in block-list order
// while inst is in no loop. A writer anywhere else (inside an earlier if, or
// later in a loop around inst) could supply the value inst reads.
bool WritersAllSearched(IRInst* inst, RequiredChannels needed, int32_t number, CFG* cfg) {
  Block* home = inst->block;
  bool after = false;
  for (DListNode* bn = cfg->blocks.First(); bn != nullptr; bn = bn->Next()) {
    Block* b = static_cast<Block*>(bn);
    bool onChain = false;
    for (Block* d = home; d != nullptr; d = d->domParent) {
      if (d == b) {
        onChain = true;
        break;
      }
    }
    for (DListNode* in = b->insts.First(); in != nullptr; in = in->Next()) {
      IRInst* w = static_cast<IRInst*>(in);
      if (w == inst) {
        after = true;
        continue;
      }
      if (!IsIndexWriter(w, needed, number)) continue;
      if (after) {
        if (home->loopDepth != 0) return false;
        continue;
      }
      if (!onChain) return false;
    }
  }
  return true;
}

void ResolveIndexedConstant(IRInst* inst, int i, IRInst* projection, int32_t number, RequiredChannels needed,
                            CFG* cfg) {
  Compiler* c = cfg->compiler;
  Block* entry = cfg->entryBlock;
  if (entry == nullptr) return;
  VRegInfo* reg = cfg->vregTable->FindOrCreate(O::kRegC, number, 0);
  IRInst* w = nullptr;
  for (DListNode* in = entry->insts.Last(); in != nullptr; in = in->Prev()) {
    IRInst* x = static_cast<IRInst*>(in);
    if ((x->flags & kInstAlive) != 0 && x->numOutputs > 0 && x->operands[0].regType == O::kRegC &&
        x->operands[0].regNum == number) {
      w = x;
      break;
    }
  }
  if (w == nullptr) {
    w = IrArenaInst(O::IrLoadConst, c);
    w->operands[0].reg = reg;
    w->operands[0].regType = O::kRegC;
    w->operands[0].regNum = number;
    w->useCount = cfg->useCountBase;
    entry->Append(*w);
  }
  SwizzleOrMaskInfo& mask = w->operands[0].swizzle;
  for (int ch = 0; ch < 4; ++ch) {
    if (needed[ch] != 0 && mask[ch] != 0) mask.Set(ch, 0);
  }
  PointAt(inst, i, w, projection, cfg);
}

void ResolveIndexedTemp(IRInst* inst, int i, IRInst* projection, int32_t number, RequiredChannels needed,
                        CFG* cfg) {
  if (!WritersAllSearched(inst, needed, number, cfg)) return;
  Compiler* c = cfg->compiler;
  RequiredChannels still = needed;
  IRInst* made[4] = {};
  int count = 0;
  Block* b = inst->block;
  DListNode* from = inst->Prev();
  while (b != nullptr) {
    for (DListNode* in = from; in != nullptr; in = in->Prev()) {
      IRInst* w = static_cast<IRInst*>(in);
      if (!IsIndexWriter(w, still, number)) continue;
      SwizzleOrMaskInfo mask(0x01010101u);
      bool all = true;
      for (int ch = 0; ch < 4; ++ch) {
        if (still[ch] == 0) continue;
        if (w->operands[0].swizzle[ch] == 0) {
          mask.Set(ch, 0);
        } else {
          all = false;
        }
      }
      if (all && count == 0) {
        PointAt(inst, i, w, projection, cfg);
        return;
      }
      IRInst* m = ChannelMove(w, OwnChannels(mask), mask, cfg);
      inst->block->InsertBefore(*inst, *m);
      made[count++] = m;
      for (int ch = 0; ch < 4; ++ch) {
        if (mask[ch] == 0) still.Set(ch, 0);
      }
      if (still.bits == 0 || count == 4) {
        if (still.bits != 0) return;
        // The moves stand M1 .. Mn before inst; each takes the one made
        // before it as its partial-write input, and inst reads the last.
        for (int k = count - 1; k >= 1; --k) {
          made[k]->SetPWInput(made[k - 1], CfgKeepsUseLists(cfg), c);
          if (!CfgKeepsUseLists(cfg)) CountOneMoreUse(made[k - 1], cfg);
        }
        Repoint(inst, i, made[count - 1], cfg);
        IRInst::Operand* op = inst->GetOperand(i);
        op->reg = nullptr;
        op->regType = O::kRegR;
        op->regNum = made[count - 1]->operands[0].regNum;
        return;
      }
    }
    b = b->domParent;
    if (b != nullptr) from = b->insts.Last();
  }
  // Channels no writer on the chain supplies: the source stays as it was.
  // Moves already made have no reader; dead-code elimination removes them.
}

}  // namespace

namespace constprop {

void ResolveConstantOutputIndex(IRInst* inst, CFG* cfg) {
  if (inst->opInfo->opKind != kOpKindMove || inst->operands[0].regType != O::kRegORI) return;
  IRInst* p = inst->GetParm(2);
  if (p == nullptr || p->opInfo->opKind != kOpKindProjection) return;
  Compiler* c = cfg->compiler;
  uint32_t bits = 0;
  if (!ScalarSourceValue(p, 1, bits, c)) return;
  // The index is an integer value (the IL builds it with integer adds); only
  // an element of the declared indexed range names a register.
  const auto index = static_cast<int32_t>(bits);
  const CfgIndexRange range = cfg->indexedRange;
  if (range.first > range.last || index < range.first || index > range.last || index < 0) return;

  inst->flags |= kInstFinalRegister;
  inst->operands[0].reg = nullptr;
  inst->operands[0].regNum = index;
  inst->operands[0].regType = O::kRegR;

  const int first = SourceCount(inst) + 1;
  const int last = inst->numInputs - (HasPWInput(inst) ? 1 : 0);
  for (int j = first; j <= last; ++j) {
    if (inst->GetParm(j) != p) continue;
    for (int k = j; k < inst->numInputs; ++k) *inst->GetOperand(k) = *inst->GetOperand(k + 1);
    inst->GetOperand(inst->numInputs)->Clear();
    --inst->numInputs;
    if (CfgKeepsUseLists(cfg)) {
      if (p->useList != nullptr) p->useList->RemoveOneByValue(inst);
      --p->useCount;
    }
    Released(p, cfg);
    break;
  }
  // The write now names a fixed register that nothing reads in the IR.
  if ((inst->flags & kInstRoot) == 0) {
    inst->flags |= kInstRoot;
    cfg->AddToRootSet(inst);
  }
}

void ResolveConstantRegisterIndex(IRInst* inst, int i, CFG* cfg) {
  IRInst* p = inst->GetParm(i);
  if (p == nullptr || p->opInfo->opKind != kOpKindProjection || p->numOutputs < 1) return;
  const uint32_t type = p->operands[0].regType;
  if (type != O::kRegTBI && type != O::kRegCBI) return;
  IRInst* x = p->GetParm(1);
  if (x == nullptr || HasPWInput(x)) return;
  Compiler* c = cfg->compiler;
  uint32_t bits = 0;
  if (IsLiteralLoad(x)) {
    const SwizzleOrMaskInfo needed = NeededBy(p->GetOperand(1)->swizzle);
    bool seen = false;
    for (int ch = 0; ch < 4; ++ch) {
      if (needed[ch] == 1) continue;
      if ((DefinedChannels(x) & (1u << ch)) == 0) return;
      const uint32_t v = GetKonst(x, ch).value;
      if (seen && v != bits) return;
      bits = v;
      seen = true;
    }
    if (!seen) return;
  } else if (!OneKnownValue(x, x->operands[0].swizzle, bits, c)) {
    return;
  }
  const int32_t number = KnownIndexRegister(bits, ProjectionIndexIsInteger(p), ProjectionRounding(p) != 0,
                                            static_cast<int32_t>(p->destRelOffset),
                                            c->target->indexedRegisterBound);
  const RequiredChannels needed = MarkUsedChannels(inst, i, RequiredChannels(1, 1, 1, 1), cfg);
  if (needed.bits == 0) return;
  if (type == O::kRegCBI) {
    ResolveIndexedConstant(inst, i, p, number, needed, cfg);
  } else {
    ResolveIndexedTemp(inst, i, p, number, needed, cfg);
  }
}

void SetConstantLoadAddress(IRInst* inst, CFG* cfg) {
  uint32_t a = 0;
  if (!ScalarSourceValue(inst, 2, a, cfg->compiler)) return;
  IRInst* d = inst->GetParm(2);
  if (d == nullptr || IsLiteralLoad(d)) return;
  if (CfgKeepsUseLists(cfg)) inst->SetParm(2, nullptr, true, cfg->compiler);
  const auto v = static_cast<int>(a);
  inst->SetConstArg(cfg, 2, v, v, v, v);
  Released(d, cfg);
}

void ForwardScratchStores(IRInst* load, CFG* cfg) {
  Compiler* c = cfg->compiler;
  uint32_t address = 0;
  if (!ScalarSourceValue(load, 2, address, c)) return;

  // The channels still to be supplied. A word never narrowed names every
  // channel the load writes, and the chain must then supply all of them.
  const RequiredChannels saved = load->walkChannels;
  RequiredChannels pending = saved;
  if (pending.bits == 0) {
    for (int ch = 0; ch < 4; ++ch) pending.Set(ch, load->operands[0].swizzle[ch] != 1 ? 1 : 0);
  }
  if (pending.bits == 0) return;

  struct Found {
    IRInst* value;
    SwizzleOrMaskInfo swizzle;
    SwizzleOrMaskInfo mask;
  };
  Found found[4] = {};
  int count = 0;
  bool complete = false;
  for (IRInst* s = load->GetParm(1); s != nullptr; s = s->GetParm(3)) {
    const uint32_t kind = s->opInfo->opKind;
    if ((kind != 39 && kind != 40) || AnySourceModified(s) || HasResultModifier(s) || !HasFoldableDest(s)) break;
    const IRInst::Operand* addr = s->GetOperand(2);
    uint32_t a = 0;
    if (addr == nullptr || !OneKnownValue(addr->parm, NeededBy(addr->swizzle), a, c)) break;
    if (a == address) {
      SwizzleOrMaskInfo mask(0x01010101u);
      for (int ch = 0; ch < 4; ++ch) {
        if (pending[ch] != 0 && s->operands[0].swizzle[ch] == 0) {
          mask.Set(ch, 0);
          pending.Set(ch, 0);
        }
      }
      if (mask.Value() != 0x01010101u) {
        const IRInst::Operand* v = s->GetOperand(1);
        if (v == nullptr || v->parm == nullptr || count == 4) break;
        found[count++] = Found{v->parm, v->swizzle, mask};
      }
      if (pending.bits == 0) {
        complete = true;
        break;
      }
    }
  }
  if (!complete) {
    load->walkChannels = saved;
    return;
  }
  load->walkChannels = pending;

  const bool lists = CfgKeepsUseLists(cfg);
  IRInst* memory = load->GetParm(1);
  IRInst* addressDef = load->GetParm(2);
  const bool hadPW = HasPWInput(load);
  IRInst::Operand oldPW;
  if (hadPW) load->GetPWData(oldPW);
  if (lists) {
    load->SetParm(1, nullptr, true, c);
    load->SetParm(2, nullptr, true, c);
  }
  load->SetOpCodeAndAdjustInputs(O::IrMovFloat, c);
  // A load keeps its buffer number where a move keeps its known values.
  std::memset(load->kindData, 0, sizeof load->kindData);
  load->SetParm(1, found[0].value, lists, c);
  if (!lists) CountOneMoreUse(found[0].value, cfg);
  IRInst::Operand* op = load->GetOperand(1);
  op->reg = found[0].value->operands[0].reg;
  op->regNum = found[0].value->operands[0].regNum;
  op->regType = found[0].value->operands[0].regType;
  op->swizzle = found[0].swizzle;
  op->CopyFlag(kOperandNegate | kOperandAbs, false);
  load->operands[0].swizzle = found[0].mask;

  // Each older store's move stands before the one that takes it as its
  // partial-write input: Mn, ..., M2, L. A partial-write input the load had
  // moves behind the furthest move, whose unwritten channels it supplies.
  IRInst* reader = load;
  for (int k = 1; k < count; ++k) {
    IRInst* m = ChannelMove(found[k].value, found[k].swizzle, found[k].mask, cfg);
    reader->block->InsertBefore(*reader, *m);
    IRInst::Operand pw;
    pw.parm = m;
    pw.swizzle = OwnChannels(found[k].mask);
    reader->SetPWData(pw, lists, c);
    if (!lists) CountOneMoreUse(m, cfg);
    reader = m;
  }
  // By counts alone the input's count moves with it.
  if (hadPW && reader != load) reader->SetPWData(oldPW, lists, c);
  if (!lists) {
    Released(memory, cfg);
    Released(addressDef, cfg);
  } else {
    if (memory != nullptr) memory->KillIfNotUsed(c, false);
    if (addressDef != nullptr) addressDef->KillIfNotUsed(c, false);
  }
}

void FoldImmedConstLoad(IRInst* inst, CFG* cfg) {
  if (HasResultModifier(inst) || !HasFoldableDest(inst) || HasPWInput(inst)) return;
  Compiler* c = cfg->compiler;
  FoldSourceOperand(inst, 1, c);
  const IRInst::Operand* op = inst->GetOperand(1);
  if (op == nullptr) return;
  const int ch = FindBroadcastSwizzle(op->swizzle);
  IRInst* x = op->parm;
  if (ch < 0 || ch > 3 || x == nullptr || !IsLiteralLoad(x) || (DefinedChannels(x) & (1u << ch)) == 0) return;
  const Konst k = GetKonst(x, ch);
  if (k.kind != kKonstInt && !(k.kind == kKonstFloat && !IsNaN(k.value))) return;
  IRInst* buffer = inst->GetParm(2);
  const uint32_t* data = buffer != nullptr ? ImmedConstBufferData(buffer) : nullptr;
  if (data == nullptr) return;

  const int64_t e = static_cast<int32_t>(k.value);
  const int64_t n = data[0];
  int words[4] = {};
  for (int w = 0; w < 4; ++w) {
    const int64_t at = 4 * e + w;
    words[w] = e >= 0 && at < n ? static_cast<int>(data[1 + at]) : 0;
  }

  const int last = inst->numInputs;
  IRInst* old[8] = {};
  const int held = last < 8 ? last : 8;
  for (int j = 1; j <= held; ++j) old[j - 1] = inst->GetParm(j);
  if (last > 8) return;
  const bool lists = CfgKeepsUseLists(cfg);
  if (lists) {
    for (int j = 1; j <= last; ++j) inst->SetParm(j, nullptr, true, c);
  }
  inst->SetOpCodeAndClearExtraInputs(O::IrMovFloat, c);
  std::memset(inst->kindData, 0, sizeof inst->kindData);
  IRInst::Operand* s = inst->GetOperand(1);
  s->Clear();
  s->regNum = -1;
  s->regType = kNoRegType;
  s->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  inst->SetConstArg(cfg, 1, Konst{kKonstInt, static_cast<uint32_t>(words[0])},
                    Konst{kKonstInt, static_cast<uint32_t>(words[1])}, Konst{kKonstInt, static_cast<uint32_t>(words[2])},
                    Konst{kKonstInt, static_cast<uint32_t>(words[3])});
  s = inst->GetOperand(1);
  for (int w = 0; w < 4; ++w) {
    if (inst->operands[0].swizzle[w] == 1) s->swizzle.Set(w, kAnyChannel);
  }
  for (int j = 0; j < held; ++j) {
    if (lists) {
      if (old[j] != nullptr) old[j]->KillIfNotUsed(c, false);
    } else {
      Released(old[j], cfg);
    }
  }
}

void DropScratchExport(CFG* cfg) {
  cfg->hasScratchLoads = 0;
  IRInst* candidate = nullptr;
  for (DListNode* bn = cfg->blocks.First(); bn != nullptr && cfg->hasScratchLoads == 0; bn = bn->Next()) {
    Block* b = static_cast<Block*>(bn);
    for (DListNode* in = b->insts.First(); in != nullptr; in = in->Next()) {
      IRInst* x = static_cast<IRInst*>(in);
      if ((x->flags & kInstAlive) == 0) continue;
      const uint32_t kind = x->opInfo->opKind;
      if (kind >= 41 && kind <= 43 && !IsOp(x, O::IrCbLoad)) {
        cfg->hasScratchLoads = 1;
        break;
      }
      if ((x->flags & kInstOutputSlot) != 0 && x->operands[0].regType == O::kRegSMB) candidate = x;
    }
  }
  if (cfg->hasScratchLoads != 0 || candidate == nullptr) return;
  candidate->flags &= ~kInstRoot;
  if (cfg->shaderKind != kGeometryShader && cfg->rootSet != nullptr) cfg->rootSet->RemoveOneByValue(candidate);
  candidate->Kill(false, cfg->compiler);
}

}  // namespace constprop
