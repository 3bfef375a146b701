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

// ---- indexed temporary arrays kept in temporaries ----

constexpr int32_t kMaxArrayTemporaries = 4096;
// The most elements a run-time index selects among: a read or a write costs
// one select per element and an add per four, and every element holds a
// register of its own while the array lives (a 48-element array of floats
// no longer fits the register file). A longer array is lowered all the same,
// since its indices may still fold into constants; the bound applies to
// those that stay run-time (CFG::wideArrayAccesses).
constexpr int32_t kMaxSelectedElements = 32;
// The most selects the run-time accesses of such longer arrays may make
// (elements times accesses, over the shader) while their indices might
// still fold.
constexpr int64_t kMaxWideSelects = 4096;

// The value in channel `sel` of a literal operand (after its swizzle), read
// through the literal register's one definition before SSA; false when the
// operand is no such literal or the channel is not defined.
bool LiteralChannel(const IRInst::Operand* o, int sel, Konst& k) {
  if (o == nullptr || o->regType != OpTables::kRegK || o->reg == nullptr || o->reg->defs == nullptr ||
      o->reg->defs->Count() != 1 || sel < 0 || sel > 3) {
    return false;
  }
  const IRInst* load = (*o->reg->defs)[0];
  const int lane = o->swizzle[sel];
  if (load == nullptr || !IsLiteralLoad(load) || lane < 0 || lane > 3 || (DefinedChannels(load) & (1u << lane)) == 0) {
    return false;
  }
  k = GetKonst(load, lane);
  return true;
}

// The element an access of an indexed temporary array names: its literal
// index (input 2), -1 when it is not a literal inside [0, size).
int32_t LiteralElement(const IRInst* inst, int32_t size) {
  Konst k;
  if (!LiteralChannel(inst->GetOperand(2), 0, k)) return -1;
  // The index was written as integer bits; a literal register may hold
  // them as a float of the same bits (0 and 0.0 share one).
  const int32_t v = static_cast<int32_t>(k.value);
  if ((k.kind != kKonstInt && k.kind != kKonstFloat) || v < 0 || v >= size) return -1;
  return v;
}

// An index this target can compare at run time: a register read by value
// (not a literal inside the array, not a set indexed by the loop counter or
// the address register).
bool RunTimeIndex(const IRInst* inst) {
  const IRInst::Operand* x = inst->GetOperand(2);
  return x != nullptr && x->reg != nullptr && !x->reg->IsLoopIndexedSet() && !x->reg->IsAddrIndexedSet();
}

// How the shader addresses one array.
struct ArrayAccesses {
  bool lowerable = true;  // every access is a literal or a run-time index
  bool runTime = false;   // at least one access has a run-time index
  bool runTimeRead = false;
  bool runTimeWrite = false;
  int64_t runTimeAccesses = 0;
};

// A store into the array: at a literal index it names the value and the
// index; at a run-time index it also reads the array itself, whose other
// elements it keeps.
bool IsArrayStore(const IRInst* d, const VRegInfo* r) {
  if (d->opInfo->opcode != OpTables::IrScratchStore) return false;
  if (d->numInputs == 2) return true;
  return d->numInputs == 3 && d->GetOperand(3)->reg == r;
}

// Every definition and use of the array register is a declaration, a store
// of one element or a load of one, at a literal or a run-time index.
ArrayAccesses ClassifyAccesses(const VRegInfo* r, int32_t size) {
  ArrayAccesses a;
  if (r->defs == nullptr || r->uses == nullptr) {
    a.lowerable = false;
    return a;
  }
  auto index = [&](const IRInst* inst, bool read) {
    if (LiteralElement(inst, size) >= 0) return;
    if (!RunTimeIndex(inst)) {
      a.lowerable = false;
      return;
    }
    a.runTime = true;
    ++a.runTimeAccesses;
    a.runTimeRead = a.runTimeRead || read;
    a.runTimeWrite = a.runTimeWrite || !read;
  };
  for (uint32_t k = 0; k < r->defs->Count(); ++k) {
    const IRInst* d = (*r->defs)[k];
    if (d == nullptr || !IsAlive(d)) continue;
    if (d->opInfo->opcode == OpTables::IrMemInit) continue;
    if (!IsArrayStore(d, r)) {
      a.lowerable = false;
    } else {
      index(d, false);
    }
  }
  for (uint32_t k = 0; k < r->uses->Count(); ++k) {
    const IRInst* u = (*r->uses)[k];
    if (u == nullptr || !IsAlive(u) || (u->operands[0].reg == r && IsArrayStore(u, r))) continue;
    if (u->opInfo->opcode != OpTables::IrScratchLoad || u->numInputs != 2 || u->GetOperand(1)->reg != r) {
      a.lowerable = false;
    } else {
      index(u, true);
    }
  }
  return a;
}

// An index written as x0[r.c + n] reaches the access through an integer add
// of the literal n, which this target, holding integers in floats, has no
// operation for: it becomes the float add of n.
void AddOffsetInFloat(CFG* cfg, const IRInst::Operand* x) {
  VRegInfo* r = x->reg;
  if (r == nullptr || r->defs == nullptr || r->defs->Count() != 1) return;
  IRInst* add = (*r->defs)[0];
  if (add == nullptr || add->opInfo->opcode != OpTables::IrAddInt || add->numInputs != 2) return;
  Konst k;
  if (!LiteralChannel(add->GetOperand(2), x->swizzle[0], k) || k.kind != kKonstInt) return;
  const float offset = static_cast<float>(static_cast<int32_t>(k.value));
  UnbindRegisters(add);
  add->opInfo = cfg->compiler->Lookup(OpTables::IrAddFloat);
  add->GetOperand(2)->Clear();
  add->GetOperand(2)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  add->SetConstArg(cfg, 2, offset, offset, offset, offset);
  cfg->BuildUsesAndDefs(*add);
}

// The differences index - k for the elements k = first .. last of a
// run-time access, four to a register: channel k % 4 of entry k / 4. They
// are computed right before the access: the first register from the index
// and the literal (-4g, -4g - 1, -4g - 2, -4g - 3), each further one from
// the one before it and -4. So the access takes two literal registers,
// whatever the array's size: a stage has only a few for the literals the
// compile makes (the differences are whole numbers, exact in floats).
struct IndexDifferences {
  VRegInfo* regs[(kMaxArrayTemporaries + 3) / 4] = {};

  void Compute(CFG* cfg, IRInst* access, int32_t first, int32_t last) {
    const IRInst::Operand* x = access->GetOperand(2);
    AddOffsetInFloat(cfg, x);
    int ch = x->swizzle[0];
    if (ch < 0 || ch > 3) ch = 0;
    for (int32_t g = first / 4; g <= last / 4; ++g) {
      IRInst* add = NewInst(OpTables::IrAddFloat, cfg->compiler);
      regs[g] = NewInternalTemp(cfg);
      add->SetOperandWithVReg(0, regs[g]);
      add->operands[0].swizzle = SwizzleOrMaskInfo(kAllWritten);
      if (g == first / 4) {
        float minus[4];
        for (int j = 0; j < 4; ++j) minus[j] = g == 0 && j == 0 ? 0.0f : -static_cast<float>(4 * g + j);
        add->GetOperand(1)->Copy(x);
        add->GetOperand(1)->swizzle = ScalarSwizzle[ch];
        add->GetOperand(2)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
        add->SetConstArg(cfg, 2, minus[0], minus[1], minus[2], minus[3]);
      } else {
        ReadRegister(add, 1, regs[g - 1]);
        add->GetOperand(1)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
        add->GetOperand(2)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
        add->SetConstArg(cfg, 2, -4.0f, -4.0f, -4.0f, -4.0f);
      }
      access->block->InsertBefore(*access, *add);
      cfg->BuildUsesAndDefs(*add);
    }
  }
  // Operand i of inst reads index - k in every channel.
  void Read(IRInst* inst, int i, int32_t k) const {
    ReadRegister(inst, i, regs[k / 4]);
    inst->GetOperand(i)->swizzle = ScalarSwizzle[k % 4];
  }
};

// The ordinary temporaries that hold one array's elements, made on first use.
struct ArrayElements {
  CFG* cfg;
  Vector<VRegInfo*>* regs;

  VRegInfo* operator()(int32_t k) {
    VRegInfo*& e = (*regs)[static_cast<size_t>(k)];
    if (e == nullptr) e = NewInternalTemp(cfg);
    return e;
  }
};

// A select inserted before the access: dst.mask = (cond) ? a : b, its
// operands set by the caller.
IRInst* SelectBefore(CFG* cfg, IRInst* access, Op op, VRegInfo* dst, SwizzleOrMaskInfo mask) {
  IRInst* s = NewInst(op, cfg->compiler);
  s->SetOperandWithVReg(0, dst);
  s->operands[0].swizzle = mask;
  access->block->InsertBefore(*access, *s);
  return s;
}

// Turns the access in place into a move or a select of numInputs inputs;
// its destination register and mask are set by the caller.
void Reshape(IRInst* inst, Op op, int numInputs, Compiler* c) {
  UnbindRegisters(inst);
  for (int i = 1; i <= inst->numInputs; ++i) {
    IRInst::Operand* o = inst->GetOperand(i);
    if (o == nullptr) continue;
    o->Clear();
    o->regNum = -1;
    o->regType = kNoRegType;
  }
  inst->opInfo = c->Lookup(op);
  // A load keeps its buffer number where a move keeps its known values.
  std::memset(inst->kindData, 0, sizeof inst->kindData);
  inst->numInputs = numInputs;
}

// A load at a run-time index i reads element clamp(floor(i), 0, size - 1):
// starting from element 0, each element k >= 1 replaces the value when
// i - k >= 0. The last select is the load itself.
void LowerRunTimeLoad(CFG* cfg, IRInst* load, int32_t size, ArrayElements& element) {
  Compiler* c = cfg->compiler;
  const SwizzleOrMaskInfo mask = load->operands[0].swizzle;
  IndexDifferences d;
  if (size > 1) d.Compute(cfg, load, 1, size - 1);
  VRegInfo* value = element(0);
  for (int32_t k = 1; k + 1 < size; ++k) {
    VRegInfo* next = NewInternalTemp(cfg);
    IRInst* s = SelectBefore(cfg, load, OpTables::IrCndGEFloat, next, mask);
    d.Read(s, 1, k);
    ReadRegister(s, 2, element(k));
    ReadRegister(s, 3, value);
    cfg->BuildUsesAndDefs(*s);
    value = next;
  }
  if (size == 1) {
    Reshape(load, OpTables::IrMovFloat, 1, c);
    ReadRegister(load, 1, value);
  } else {
    Reshape(load, OpTables::IrCndGEFloat, 3, c);
    d.Read(load, 1, size - 1);
    ReadRegister(load, 2, element(size - 1));
    ReadRegister(load, 3, value);
  }
  load->operands[0].swizzle = mask;
  cfg->BuildUsesAndDefs(*load);
}

// A store at a run-time index i writes the value into the element k with
// i - k == 0 and keeps every other element (an index outside the array
// writes none). The last element's select is the store itself.
void LowerRunTimeStore(CFG* cfg, IRInst* store, int32_t size, ArrayElements& element) {
  Compiler* c = cfg->compiler;
  const SwizzleOrMaskInfo mask = store->operands[0].swizzle;
  IRInst::Operand value = *store->GetOperand(1);
  IndexDifferences d;
  d.Compute(cfg, store, 0, size - 1);
  for (int32_t k = 0; k + 1 < size; ++k) {
    VRegInfo* e = element(k);
    IRInst* s = SelectBefore(cfg, store, OpTables::IrCndEFloat, e, mask);
    d.Read(s, 1, k);
    s->GetOperand(2)->Copy(&value);
    ReadRegister(s, 3, e);
    cfg->BuildUsesAndDefs(*s);
  }
  if ((store->flags & kInstRoot) != 0) cfg->RemoveFromRootSet(store);
  Reshape(store, OpTables::IrCndEFloat, 3, c);
  VRegInfo* last = element(size - 1);
  store->SetOperandWithVReg(0, last);
  store->operands[0].swizzle = mask;
  d.Read(store, 1, size - 1);
  store->GetOperand(2)->Copy(&value);
  ReadRegister(store, 3, last);
  cfg->BuildUsesAndDefs(*store);
}

// The refusal of a run-time access of an array longer than the target
// selects among.
[[noreturn]] void RefuseWideAccess(Compiler* c, int32_t size, bool read) {
  c->NoteResultDetail("indexed temporary array of %d elements %s at a run-time index (selects among at most %d)",
                      static_cast<int>(size), read ? "read" : "written", static_cast<int>(kMaxSelectedElements));
  c->FailWithoutRetry(kResultUnsupportedOperand);
}

// A run-time access of an array longer than the target selects among, left
// for the check before scheduling.
void NoteWideAccess(CFG* cfg, IRInst* access, int32_t size, bool read) {
  Arena* ir = cfg->compiler->MakeAp(Compiler::kIRArena);
  if (cfg->wideArrayAccesses == nullptr) cfg->wideArrayAccesses = Vector<CFG::WideArrayAccess*>::Create(ir, 2);
  auto* r = static_cast<CFG::WideArrayAccess*>(ir->Malloc(sizeof(CFG::WideArrayAccess)));
  *r = {access, access->id, size, read};
  cfg->wideArrayAccesses->Append(r);
}

}  // namespace

void CFG::RefuseWideRunTimeSelects() {
  if (wideArrayAccesses == nullptr) return;
  for (uint32_t k = 0; k < wideArrayAccesses->Count(); ++k) {
    const WideArrayAccess* a = (*wideArrayAccesses)[k];
    const IRInst* inst = a->inst;
    if (inst->id != a->id || !IsAlive(inst)) continue;
    const uint32_t op = inst->opInfo->opcode;
    if (op == OpTables::IrCndGEFloat || op == OpTables::IrCndEFloat) RefuseWideAccess(compiler, a->elements, a->read);
  }
}

namespace {

// An indexed temporary array becomes one ordinary temporary per element
// before SSA: a store at a literal index is a masked move into its element,
// a load at one a move out of it; an access at a run-time index selects
// among the elements by comparing the index with each element's number.
// SSA then carries the elements through conditions, loops and calls like
// any temporary, and once loops are unrolled the selects of an index that
// became a constant fold into moves. The target has no scratch memory that
// could hold the arrays, and addresses registers relatively only through
// the loop counter.
void KeepArraysInTemporaries(CFG* cfg) {
  if (cfg->scratchBufferSizes == nullptr) return;
  Compiler* c = cfg->compiler;
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  int64_t wideSelects = 0;
  for (uint32_t b = 0; b < cfg->scratchBufferSizes->Count(); ++b) {
    const int32_t size = (*cfg->scratchBufferSizes)[b];
    // The declared size comes from the IL: one that no register file could
    // hold stays as it is (its reads are then refused before scheduling
    // unless they can be forwarded).
    if (size < 1 || size > kMaxArrayTemporaries) continue;
    VRegInfo* array = cfg->vregTable->Find(OpTables::kRegSMB, static_cast<int>(b), 0);
    if (array == nullptr) continue;
    const ArrayAccesses how = ClassifyAccesses(array, size);
    if (!how.lowerable) continue;
    // The selects of a wide array's run-time accesses are made before it is
    // known whether their indices fold; more than the budget are refused at
    // once.
    const bool wide = how.runTime && size > kMaxSelectedElements;
    if (wide) {
      wideSelects += int64_t{size} * how.runTimeAccesses;
      if (wideSelects > kMaxWideSelects) RefuseWideAccess(c, size, how.runTimeRead);
    }
    Vector<VRegInfo*>* regs = Vector<VRegInfo*>::Create(scratch, static_cast<uint32_t>(size));
    for (int32_t k = 0; k < size; ++k) regs->Append(nullptr);
    ArrayElements elements{cfg, regs};
    // A write at a run-time index reads every element to keep the ones it
    // does not name: each starts as 0 at the shader's entry, so that no
    // element is ever read from a register nothing wrote.
    if (how.runTimeWrite) {
      for (int32_t k = 0; k < size; ++k) {
        IRInst* zero = NewInst(OpTables::IrMovFloat, c);
        zero->SetOperandWithVReg(0, elements(k));
        zero->operands[0].swizzle = SwizzleOrMaskInfo(kAllWritten);
        zero->SetConstArg(cfg, 1, 0.0f, 0.0f, 0.0f, 0.0f);
        cfg->BUAndDAppendValidate(zero, cfg->entryBlock);
      }
    }
    // The lists change while the accesses are rewritten: collect them first.
    Vector<IRInst*>* accesses = Vector<IRInst*>::Create(scratch, 2);
    for (uint32_t k = 0; k < array->defs->Count(); ++k) {
      IRInst* d = (*array->defs)[k];
      if (d != nullptr && IsAlive(d) && d->opInfo->opcode == OpTables::IrScratchStore) accesses->Append(d);
    }
    for (uint32_t k = 0; k < array->uses->Count(); ++k) {
      IRInst* u = (*array->uses)[k];
      if (u != nullptr && IsAlive(u) && u->opInfo->opcode == OpTables::IrScratchLoad) accesses->Append(u);
    }
    for (uint32_t k = 0; k < accesses->Count(); ++k) {
      IRInst* inst = (*accesses)[k];
      const bool store = inst->opInfo->opcode == OpTables::IrScratchStore;
      const int32_t literal = LiteralElement(inst, size);
      if (literal < 0) {
        if (store) {
          LowerRunTimeStore(cfg, inst, size, elements);
        } else {
          LowerRunTimeLoad(cfg, inst, size, elements);
        }
        if (wide) NoteWideAccess(cfg, inst, size, how.runTimeRead);
        continue;
      }
      VRegInfo* e = elements(literal);
      const SwizzleOrMaskInfo mask = inst->operands[0].swizzle;
      IRInst::Operand value = *inst->GetOperand(1);
      Reshape(inst, OpTables::IrMovFloat, 1, c);
      if (store) {
        inst->GetOperand(1)->Copy(&value);
        inst->SetOperandWithVReg(0, e);
      } else {
        ReadRegister(inst, 1, e);
      }
      inst->operands[0].swizzle = mask;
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
  KeepArraysInTemporaries(cfg);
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
