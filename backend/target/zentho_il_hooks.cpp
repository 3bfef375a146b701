// The Zentho target's hooks around the IL translation: the literals pinned to
// constant registers 0-2 before it, the run-time compares it asks for, and
// after it the stage's render-state expansion, the motion of pixel kills to
// the end of the shader, the separation of constant-register and literal
// operands and the marks of loops that access scratch memory.
#include <cstring>

#include "backend/il/il_inst_iterator.h"
#include "backend/il/il_operands.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/cfg/cfg_opt.h"
#include "backend/target/zentho.h"

namespace {

using OpTables::Op;

constexpr uint32_t kAllWritten = 0u;
constexpr uint32_t kNoneWritten = 0x01010101u;
constexpr uint32_t kOpKindPixelKill = 11;
constexpr int kFlagKillAfterTexFetch = 167;
constexpr int kFlagGroupVertexFetches = 60;

// The literals the fixed-function emulation shares, pinned to float
// constants 0, 1 and 2.
constexpr float kPinnedLiterals[3][4] = {
    {0.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 1.0f, 20000.0f, 0.5f},
    {0.25f, 2.0f, 0.375f, 0.75f},
};

IRInst* AsInst(DListLink* link) { return static_cast<IRInst*>(static_cast<DListNode*>(link)); }
Block* AsBlock(DListLink* link) { return static_cast<Block*>(static_cast<DListNode*>(link)); }
bool IsAlive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
IRInst* NewInst(Op op, Compiler* c) { return new (c->MakeAp(Compiler::kIRArena)) IRInst(op, c); }

// The compare that is false exactly when the IL relation holds, and whether
// its operands are the IL operands exchanged.
struct DynamicCompare {
  Op set;
  bool swapped;
};

constexpr DynamicCompare kFloatCompares[6] = {
    {OpTables::IrSetEFloat, false},   // ne
    {OpTables::IrSetNEFloat, false},  // eq
    {OpTables::IrSetGTFloat, true},   // ge
    {OpTables::IrSetGEFloat, true},   // gt
    {OpTables::IrSetGTFloat, false},  // le
    {OpTables::IrSetGEFloat, false},  // lt
};
constexpr DynamicCompare kIntegerCompares[6] = {
    {OpTables::IrSetEInt, false},  {OpTables::IrSetNEInt, false}, {OpTables::IrSetGTInt, true},
    {OpTables::IrSetGEInt, true},  {OpTables::IrSetGTInt, false}, {OpTables::IrSetGEInt, false},
};

// The relation, checked: the IL reader makes only 0-5.
const DynamicCompare& CompareOf(const DynamicCompare (&table)[6], ILRelOp op, Compiler* c) {
  const uint32_t r = static_cast<uint32_t>(op);
  if (r >= 6) c->FailWithoutRetry(kResultUnsupportedOperand);
  return table[r];
}

// The condition of a branch: the set result in channel ch compared with zero.
IRInst* CompareWithZero(VRegInfo* t, int ch, Compiler* c) {
  IRInst* cmp = NewInst(OpTables::IrCmp1D, c);
  cmp->SetOperandWithVReg(1, t);
  cmp->operands[1].swizzle = ScalarSwizzle[ch];
  cmp->kindData[0] = static_cast<uint32_t>(OpTables::RelOpEqual);
  return cmp;
}

IL_Src* ILSource(ILInstIterator& it, uint32_t i) {
  return it.NumSrc() > i ? reinterpret_cast<IL_Src*>(it.Src(0, i)) : nullptr;
}

// ---- separation of constant-register and literal operands ----

bool ReadsConstRegister(uint32_t t) {
  return t == OpTables::kRegC || t == OpTables::kRegB || t == OpTables::kRegI;
}

// Operand i reads a copy of its register, made by a move right before inst.
void ReadThroughTemp(CFG* cfg, IRInst* inst, int i) {
  Compiler* c = cfg->compiler;
  IRInst::Operand* op = inst->GetOperand(i);
  IRInst* move = NewInst(OpTables::IrMovFloat, c);
  VRegInfo* t = NewInternalTemp(cfg);
  move->SetOperandWithVReg(0, t);
  move->operands[0].swizzle = SwizzleOrMaskInfo(kAllWritten);
  move->operands[1].reg = op->reg;
  move->operands[1].regNum = op->regNum;
  move->operands[1].regType = op->regType;
  move->operands[1].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  inst->block->InsertBefore(*inst, *move);
  cfg->BuildUsesAndDefs(*move);
  inst->SetOperandWithVReg(i, t);
  t->BumpUses(i, inst);
}

// Drops inst from the use list of every register it no longer reads.
void DropStaleUses(IRInst* inst, VRegInfo* const* regs, int n) {
  for (int k = 0; k < n; ++k) {
    bool reads = false;
    for (int i = 1; i <= inst->numInputs && !reads; ++i) {
      const IRInst::Operand* op = inst->GetOperand(i);
      reads = op != nullptr && op->reg == regs[k];
    }
    if (!reads && regs[k] != nullptr) regs[k]->RemoveUse(inst);
  }
}

void SeparateConstantOperands(CFG* cfg, IRInst* inst) {
  int registers = 0;
  int literals = 0;
  for (int i = 1; i <= inst->numInputs; ++i) {
    const IRInst::Operand* op = inst->GetOperand(i);
    if (op == nullptr) continue;
    if (ReadsConstRegister(op->regType)) ++registers;
    if (op->regType == OpTables::kRegK) ++literals;
  }
  if (registers == 0 || literals == 0) return;
  const bool copyRegisters = registers <= literals;
  VRegInfo* old[8];
  int n = 0;
  for (int i = 1; i <= inst->numInputs; ++i) {
    IRInst::Operand* op = inst->GetOperand(i);
    if (op == nullptr) continue;
    const bool inGroup = copyRegisters ? ReadsConstRegister(op->regType) : op->regType == OpTables::kRegK;
    if (!inGroup) continue;
    if (n < 8) old[n++] = op->reg;
    ReadThroughTemp(cfg, inst, i);
  }
  DropStaleUses(inst, old, n);
}

void MarkScratchLoops(Block* b) {
  for (LoopHeader* h = FindEnclosingLoopHeader(b); h != nullptr; h = h->enclosingLoop) {
    if ((h->flags & kBlockLoopHasScratchAccess) != 0) break;
    h->flags |= kBlockLoopHasScratchAccess;
  }
}

// ---- pixel kills ----

bool IsMovableKill(const IRInst* i) {
  if (!IsAlive(i) || i->opInfo->opKind != kOpKindPixelKill || i->operands[0].regType != OpTables::kRegKN) {
    return false;
  }
  const uint32_t op = i->opInfo->opcode;
  return op >= OpTables::IrKillEFloat && op <= OpTables::IrKillNEFloat;
}

// Every channel the kill writes compares with a literal +0.0 or -0.0.
bool ComparesWithZero(const IRInst* kill) {
  const IRInst::Operand* y = kill->GetOperand(2);
  if (y == nullptr || y->reg == nullptr || y->reg->defs->Count() == 0) return false;
  const IRInst* load = (*y->reg->defs)[0];
  if (load == nullptr || !IsLiteralLoad(load)) return false;
  for (int c = 0; c < 4; ++c) {
    if (!kill->ChannelIsWritten(c)) continue;
    const int s = y->swizzle[c];
    if (s < 0 || s > 3 || (DefinedChannels(load) & (1u << s)) == 0) return false;
    const Konst k = GetKonst(load, s);
    if (k.kind == kKonstNamed || (k.value & 0x7FFFFFFFu) != 0) return false;
  }
  return true;
}

// Takes inst out of its registers' definition and use lists, so that its
// operands can be rebound with BuildUsesAndDefs.
void UnbindRegisters(IRInst* inst) {
  if (inst->numOutputs >= 1 && inst->operands[0].reg != nullptr) inst->operands[0].reg->RemoveDef(inst);
  for (int i = 1; i <= inst->numInputs; ++i) {
    IRInst::Operand* op = inst->GetOperand(i);
    if (op == nullptr || op->reg == nullptr) continue;
    bool earlier = false;
    for (int j = 1; j < i && !earlier; ++j) {
      const IRInst::Operand* o = inst->GetOperand(j);
      earlier = o != nullptr && o->reg == op->reg;
    }
    if (!earlier) op->reg->RemoveUse(inst);
  }
}

void ReadRegister(IRInst* inst, int i, VRegInfo* r) {
  inst->SetOperandWithVReg(i, r);
  inst->GetOperand(i)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  inst->GetOperand(i)->flags &= ~(kOperandNegate | kOperandAbs);
}

// ---- indexed temporary arrays at literal indices ----

constexpr int32_t kMaxArrayTemporaries = 4096;

// The element an access of an indexed temporary array names: its literal
// index (input 2, read through the literal register's one definition before
// SSA), -1 when it is not a literal inside [0, size).
int32_t LiteralElement(const IRInst* inst, int32_t size) {
  const IRInst::Operand* x = inst->GetOperand(2);
  if (x == nullptr || x->regType != OpTables::kRegK || x->reg == nullptr || x->reg->defs == nullptr ||
      x->reg->defs->Count() != 1) {
    return -1;
  }
  const IRInst* load = (*x->reg->defs)[0];
  const int ch = x->swizzle[0];

  if (load == nullptr || !IsLiteralLoad(load) || ch < 0 || ch > 3 || (DefinedChannels(load) & (1u << ch)) == 0) {
    return -1;
  }
  // The index was written as integer bits; a literal register may hold
  // them as a float of the same bits (0 and 0.0 share one).
  const Konst k = GetKonst(load, ch);
  const int32_t v = static_cast<int32_t>(k.value);
  if ((k.kind != kKonstInt && k.kind != kKonstFloat) || v < 0 || v >= size) return -1;
  return v;
}

// Every definition and use of the array register is a declaration, a store
// of one element at a literal index or a load of one at a literal index.
bool OnlyLiteralAccesses(const VRegInfo* r, int32_t size) {
  if (r->defs == nullptr || r->uses == nullptr) return false;
  for (uint32_t k = 0; k < r->defs->Count(); ++k) {
    const IRInst* d = (*r->defs)[k];
    if (d == nullptr || !IsAlive(d)) continue;
    const uint32_t op = d->opInfo->opcode;
    if (op == OpTables::IrMemInit) continue;
    if (op != OpTables::IrScratchStore || d->numInputs != 2 || LiteralElement(d, size) < 0) return false;
  }
  for (uint32_t k = 0; k < r->uses->Count(); ++k) {
    const IRInst* u = (*r->uses)[k];
    if (u == nullptr || !IsAlive(u)) continue;
    if (u->opInfo->opcode != OpTables::IrScratchLoad || u->numInputs != 2 || u->GetOperand(1)->reg != r ||
        LiteralElement(u, size) < 0) {
      return false;
    }
  }
  return true;
}

// An indexed temporary array that the shader only ever addresses at literal
// indices becomes one ordinary temporary per element before SSA: a store is
// a masked move into its element, a load a move out of it. SSA then carries
// the elements through conditions, loops and calls like any temporary; the
// target has no scratch memory that could hold them.
void KeepLiteralArraysInTemporaries(CFG* cfg) {
  if (cfg->scratchBufferSizes == nullptr) return;
  Compiler* c = cfg->compiler;
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  for (uint32_t b = 0; b < cfg->scratchBufferSizes->Count(); ++b) {
    const int32_t size = (*cfg->scratchBufferSizes)[b];
    // The declared size comes from the IL: one that no register file could
    // hold stays as it is (its reads are then refused before scheduling
    // unless they can be forwarded).
    if (size < 1 || size > kMaxArrayTemporaries) continue;
    VRegInfo* array = cfg->vregTable->Find(OpTables::kRegSMB, static_cast<int>(b), 0);
    if (array == nullptr || !OnlyLiteralAccesses(array, size)) continue;
    Vector<VRegInfo*>* elements = Vector<VRegInfo*>::Create(scratch, static_cast<uint32_t>(size));
    for (int32_t k = 0; k < size; ++k) elements->Append(nullptr);
    auto element = [&](int32_t k) {
      VRegInfo*& e = (*elements)[static_cast<size_t>(k)];
      if (e == nullptr) e = NewInternalTemp(cfg);
      return e;
    };
    // The lists change while the accesses are rewritten: collect them first.
    Vector<IRInst*>* accesses = Vector<IRInst*>::Create(scratch, 2);
    for (uint32_t k = 0; k < array->defs->Count(); ++k) {
      IRInst* d = (*array->defs)[k];
      if (d != nullptr && IsAlive(d) && d->opInfo->opcode == OpTables::IrScratchStore) accesses->Append(d);
    }
    for (uint32_t k = 0; k < array->uses->Count(); ++k) {
      IRInst* u = (*array->uses)[k];
      if (u != nullptr && IsAlive(u)) accesses->Append(u);
    }
    for (uint32_t k = 0; k < accesses->Count(); ++k) {
      IRInst* inst = (*accesses)[k];
      VRegInfo* e = element(LiteralElement(inst, size));
      const bool store = inst->opInfo->opcode == OpTables::IrScratchStore;
      UnbindRegisters(inst);
      const SwizzleOrMaskInfo mask = inst->operands[0].swizzle;
      IRInst::Operand* index = inst->GetOperand(2);
      index->Clear();
      index->regNum = -1;
      index->regType = kNoRegType;
      inst->opInfo = c->Lookup(OpTables::IrMovFloat);
      // A load keeps its buffer number where a move keeps its known values.
      std::memset(inst->kindData, 0, sizeof inst->kindData);
      inst->numInputs = 1;
      if (store) {
        inst->SetOperandWithVReg(0, e);
        inst->operands[0].swizzle = mask;
      } else {
        ReadRegister(inst, 1, e);
      }
      cfg->BuildUsesAndDefs(*inst);
    }
  }
}

// The plain block the final kill goes into: the exit block's first
// predecessor, or a new block between that and the exit block.
Block* FinalKillBlock(CFG* cfg) {
  Block* exit = cfg->exitBlock;
  Block* pred = exit->NumPredecessors() != 0 ? exit->GetPredecessor(0) : nullptr;
  if (pred == nullptr) pred = cfg->entryBlock;
  if (std::strcmp(pred->TypeName(), "SIMPLE") == 0) return pred;
  Block* b = new (cfg->compiler->MakeAp(Compiler::kIRArena)) Block(cfg->compiler);
  b->loopDepth = pred->loopDepth;
  cfg->InsertBefore(*exit, *b);
  pred->ReplaceEdgeWithSimpleBlock(exit, b);
  return b;
}

}  // namespace

void Zentho::PreExpansionProcessing(Compiler* c) {
  CFG* cfg = c->currentCfg;
  if (cfg == nullptr) return;
  IRInst* scratch = NewInst(OpTables::IrMovFloat, c);
  scratch->operands[0].swizzle = SwizzleOrMaskInfo(kNoneWritten);
  for (int n = 0; n < 3; ++n) {
    const float* v = kPinnedLiterals[n];
    scratch->operands[1].swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
    scratch->SetConstArg(cfg, 1, v[0], v[1], v[2], v[3]);
    VRegInfo* reg = scratch->operands[1].reg;
    if (reg == nullptr || reg->type != OpTables::kRegK || reg->defs->Count() == 0) c->Error(kResultInternal);
    auto* konst = static_cast<FixedValue*>(reg);
    konst->name = n;
    konst->effectiveName = n;
    konst->flags |= kVRegPreassigned;
    IRInst* load = (*reg->defs)[0];
    load->operands[0].regNum = n;
    load->flags |= kInstFinalRegister;
    if (n == 0) {
      for (int ch = 0; ch < 4; ++ch) SetKonst(load, ch, Konst{kKonstFloat, 0u});
      SetDefinedChannels(load, 0xF);
      load->operands[0].swizzle = SwizzleOrMaskInfo(kAllWritten);
    }
  }
}

IRInst* Zentho::ExpandDynamicCmp(ILRelOp op, int reg1, ILRegType type1, int reg2, ILRegType type2,
                                 SwizzleOrMaskInfo swizzle, ILInstIterator& it, Block* block, Compiler* c) {
  CFG* cfg = c->currentCfg;
  if (cfg == nullptr) return nullptr;  // no shader to expand into
  const DynamicCompare& d = CompareOf(kFloatCompares, op, c);
  VRegInfo* r1 = cfg->vregTable->FindOrCreate(cfg->IL2IR_RegType(type1), reg1, 0);
  VRegInfo* r2 = cfg->vregTable->FindOrCreate(cfg->IL2IR_RegType(type2), reg2, 0);
  IRInst* set = NewInst(d.set, c);
  const int i1 = d.swapped ? 2 : 1;
  const int i2 = d.swapped ? 1 : 2;
  set->SetOperandWithVReg(i1, r1);
  set->SetOperandWithVReg(i2, r2);
  SwizzleOrMaskInfo s1 = swizzle;
  set->GetOperand(i1)->swizzle = swizzle;
  cfg->SetSrcModifiers(s1, ILSource(it, 0), i1, set);
  SwizzleOrMaskInfo s2 = swizzle;
  set->GetOperand(i2)->swizzle = swizzle;
  cfg->SetSrcModifiers(s2, ILSource(it, 1), i2, set);
  VRegInfo* t = NewInternalTemp(cfg);
  set->SetOperandWithVReg(0, t);
  set->operands[0].swizzle = ScalarMask[3];
  cfg->BUAndDAppendValidate(set, block);
  return CompareWithZero(t, 3, c);
}

IRInst* Zentho::ExpandDynamicIntegerCmp(ILRelOp op, int reg, ILRegType type, unsigned literal,
                                        SwizzleOrMaskInfo swizzle, ILInstIterator&, Block* block, Compiler* c) {
  CFG* cfg = c->currentCfg;
  if (cfg == nullptr) return nullptr;
  const DynamicCompare& d = CompareOf(kIntegerCompares, op, c);
  VRegInfo* r = cfg->vregTable->FindOrCreate(cfg->IL2IR_RegType(type), reg, 0);
  IRInst* set = NewInst(d.set, c);
  const int ir = d.swapped ? 2 : 1;
  const int il = d.swapped ? 1 : 2;
  set->SetOperandWithVReg(ir, r);
  set->GetOperand(ir)->swizzle = swizzle;
  const int v = static_cast<int>(literal);
  set->SetConstArg(cfg, il, v, v, v, v);
  VRegInfo* t = NewInternalTemp(cfg);
  set->SetOperandWithVReg(0, t);
  set->operands[0].swizzle = ScalarMask[0];
  cfg->BUAndDAppendValidate(set, block);
  return CompareWithZero(t, 0, c);
}

void Zentho::PostExpansionProcessing(IL_Shader_Type kind, Compiler* c) {
  CFG* cfg = c->currentCfg;
  if (cfg == nullptr) return;
  if (kind == IL_SHADER_PIXEL) {
    ExpandPSRenderState(cfg, c);
    if (c->OptFlagIsOn(kFlagKillAfterTexFetch)) MovePixKillToEnd(c);
  } else if (kind == IL_SHADER_VERTEX) {
    if (c->OptFlagIsOn(kFlagGroupVertexFetches)) cfg->GroupDeclaredVFetches();
    cfg->vregTable->FindOrCreate(OpTables::kRegSI, 0, 0);
    ExpandVSRenderState(cfg, c);
  }
  KeepLiteralArraysInTemporaries(cfg);
  for (DListLink* bp = cfg->blocks.head.next; bp != nullptr && bp->next != nullptr; bp = bp->next) {
    Block* b = AsBlock(bp);
    bool scratchSeen = false;
    for (DListLink* p = b->entryInst->next; p != b->exitInst && p != nullptr; p = p->next) {
      IRInst* inst = AsInst(p);
      if (!IsAlive(inst)) continue;
      if (inst->numInputs >= 1) SeparateConstantOperands(cfg, inst);
      const uint32_t op = inst->opInfo->opcode;
      // Integers live in floats here: converting a float to an integer is a
      // truncation toward zero that stays in float form.
      if (op == OpTables::IrF2Int) inst->opInfo = c->Lookup(OpTables::IrTruncFloat);
      if (!scratchSeen && (op == OpTables::IrScratchLoad || op == OpTables::IrScratchStore)) {
        scratchSeen = true;
        MarkScratchLoops(b);
      }
    }
  }
}

void Zentho::MovePixKillToEnd(Compiler* c) {
  CFG* cfg = c->currentCfg;
  if (cfg == nullptr || cfg->shaderKind != 1) return;
  Vector<IRInst*>* kills = Vector<IRInst*>::Create(c->MakeAp(Compiler::kScratchArena));
  bool fetches = false;
  for (DListLink* bp = cfg->blocks.head.next; bp != nullptr && bp->next != nullptr; bp = bp->next) {
    Block* b = AsBlock(bp);
    for (DListLink* p = b->entryInst->next; p != b->exitInst && p != nullptr; p = p->next) {
      IRInst* inst = AsInst(p);
      if (IsAlive(inst) && IsTextureKind(inst->opInfo->opKind)) fetches = true;
      if (IsMovableKill(inst)) kills->Append(inst);
    }
  }
  if (!fetches || kills->Count() == 0) return;

  // K collects the kill decisions: 1.0 in a channel kills the pixel.
  VRegInfo* k = NewInternalTemp(cfg);
  IRInst* clear = NewInst(OpTables::IrMovFloat, c);
  clear->SetOperandWithVReg(0, k);
  clear->operands[0].swizzle = SwizzleOrMaskInfo(kAllWritten);
  clear->SetConstArg(cfg, 1, 0.0f, 0.0f, 0.0f, 0.0f);
  cfg->BUAndDAppendValidate(clear, cfg->entryBlock);

  for (uint32_t n = 0; n < kills->Count(); ++n) {
    IRInst* kill = (*kills)[n];
    const uint32_t op = kill->opInfo->opcode;
    UnbindRegisters(kill);
    if (ComparesWithZero(kill)) {
      // K = test ? 1.0 : K in the channels the kill writes.
      const Op cnd = op == OpTables::IrKillGTFloat   ? OpTables::IrCndGTFloat
                     : op == OpTables::IrKillGEFloat ? OpTables::IrCndGEFloat
                                                     : OpTables::IrCndEFloat;
      kill->SetOpCodeAndAdjustInputs(cnd, c);
      kill->SetOperandWithVReg(0, k);
      const bool notEqual = op == OpTables::IrKillNEFloat;
      const int one = notEqual ? 3 : 2;
      ReadRegister(kill, notEqual ? 2 : 3, k);
      kill->GetOperand(one)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
      kill->GetOperand(one)->flags &= ~(kOperandNegate | kOperandAbs);
      kill->SetConstArg(cfg, one, 1.0f, 1.0f, 1.0f, 1.0f);
      cfg->BuildUsesAndDefs(*kill);
    } else {
      const Op set = static_cast<Op>(OpTables::IrSetEFloat + (op - OpTables::IrKillEFloat));
      kill->SetOpCodeAndAdjustInputs(set, c);
      VRegInfo* s = NewInternalTemp(cfg);
      SwizzleOrMaskInfo mask(kNoneWritten);
      const SwizzleOrMaskInfo x = kill->operands[1].swizzle;
      for (int ch = 0; ch < 4; ++ch) {
        if (x[ch] != kAnyChannel) mask.Set(ch, 0);
      }
      kill->SetOperandWithVReg(0, s);
      kill->operands[0].swizzle = mask;
      cfg->BuildUsesAndDefs(*kill);
      // K = (S == 0) ? K : 1.0 in the channels of S.
      IRInst* cnd = NewInst(OpTables::IrCndEFloat, c);
      cnd->SetOperandWithVReg(0, k);
      cnd->operands[0].swizzle = mask;
      ReadRegister(cnd, 1, s);
      ReadRegister(cnd, 2, k);
      cnd->SetConstArg(cfg, 3, 1.0f, 1.0f, 1.0f, 1.0f);
      kill->block->InsertAfter(*kill, *cnd);
      cfg->BuildUsesAndDefs(*cnd);
    }
    cfg->RemoveFromRootSet(kill);
    kill->flags &= ~kInstRoot;
  }

  IRInst* last = NewInst(OpTables::IrKillGTFloat, c);
  last->SetOperandWithVReg(0, cfg->vregTable->FindOrCreate(OpTables::kRegKN, 0, 0));
  ReadRegister(last, 1, k);
  last->SetConstArg(cfg, 2, 0.0f, 0.0f, 0.0f, 0.0f);
  cfg->BUAndDAppendValidate(last, FinalKillBlock(cfg));
}
