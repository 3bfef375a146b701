// Scratch buffers turned into register arrays where they fit in free
// temporaries, and pre-assigned values moved into a scratch buffer when they
// would crowd out the temporaries. Both act only on targets with the scratch
// capability.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/exports/export_fields.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/regalloc/mem_index.h"
#include "backend/regalloc/physical_registers.h"
#include "backend/regalloc/scratch_buffers.h"
#include "backend/target/hw_limits.h"

namespace {

namespace O = OpTables;

constexpr uint32_t kOnlyX = 0x01010100u;
constexpr uint32_t kSwizzleXXXX = 0u;
// Flags bit of an address load whose op-table row asks for it.
constexpr uint32_t kInstAddressRowBit = 0x800;
constexpr uint32_t kOpRowAddressBit = 0x4;

IRInst* Next(IRInst* i) { return static_cast<IRInst*>(i->Next()); }
IRInst* Prev(IRInst* i) { return static_cast<IRInst*>(i->Prev()); }
bool Alive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool IsStore(const IRInst* i) { return i->opInfo->opKind == 39 || i->opInfo->opKind == 40; }

// A store into buffer b, or a load from it.
bool StoresTo(const IRInst* i, int b) {
  return IsStore(i) && i->operands[0].regType == O::kRegSMB && i->operands[0].regNum == b;
}
bool LoadsFrom(const IRInst* i, int b) {
  if (!IsScratchLoad(i)) return false;
  const IRInst* m = i->GetParm(1);
  return m != nullptr && m->operands[0].regType == O::kRegSMB && m->operands[0].regNum == b;
}

// Calls f(inst) for every instruction of the shader, blocks from the last to
// the first and instructions from the last to the first. f may put new
// instructions in front of the one it is given.
template <class F>
void ForEachBackward(CFG* cfg, F f) {
  for (DListNode* n = cfg->blocks.Last(); n != nullptr; n = n->Prev()) {
    Block* b = static_cast<Block*>(n);
    for (IRInst* i = Prev(b->exitInst); i != nullptr && i != b->entryInst;) {
      IRInst* before = Prev(i);
      f(i, b);
      i = before;
    }
  }
}

void Unuse(IRInst* def) {
  if (def != nullptr && def->useCount > 0) --def->useCount;
}

// Inputs first .. last lose their definitions, modifiers, registers and types.
void ClearInputs(IRInst* i, int first, int last) {
  for (int k = first; k <= last && k <= i->numInputs; ++k) {
    IRInst::Operand* op = i->GetOperand(k);
    if (op == nullptr) continue;
    op->Clear();
    op->regNum = -1;
    op->regType = kNoRegType;
  }
}

class ArrayConversion {
 public:
  ArrayConversion(CFG* cfg, int buffer, int base) : cfg_(cfg), c_(cfg->compiler), b_(buffer), base_(base) {}

  // Every literal index used with the buffer lies inside it: a register
  // array cannot take an index outside, where a write would land in another
  // value's register.
  bool LiteralIndicesFit(int dimension) {
    bool fit = true;
    ForEachBackward(cfg_, [&](IRInst* i, Block*) {
      if (!Alive(i) || (!StoresTo(i, b_) && !LoadsFrom(i, b_))) return;
      int32_t v = 0;
      if (ReadsLiteral(i, 2, &v) && (v < 0 || v >= dimension)) fit = false;
    });
    return fit;
  }

  void Run() {
    ForEachBackward(cfg_, [&](IRInst* i, Block* block) {
      if (!Alive(i)) return;
      if (StoresTo(i, b_)) {
        Store(i, block);
      } else if (LoadsFrom(i, b_)) {
        Load(i, block);
      }
    });
  }

 private:
  int32_t Offset(const IRInst* i) const {
    return static_cast<int32_t>(static_cast<int64_t>(static_cast<int32_t>(i->destRelOffset)) + base_);
  }

  // The address load of index x and the projection reading it, in front of
  // at; the projection is the result.
  IRInst* Address(IRInst* x, SwizzleOrMaskInfo swizzle, IRInst* at, Block* block) {
    HwLimits* hw = c_->target;
    const O::Op movaOp = hw->GetOpcodeForMovaInt();
    IRInst* mova = new (c_->MakeAp(Compiler::kIRArena)) IRInst(movaOp, c_);
    mova->operands[0].regNum = 0;
    mova->operands[0].regType = O::kRegA;
    mova->operands[0].swizzle = SwizzleOrMaskInfo(kOnlyX);
    mova->SetOperand(1, x, c_);
    mova->GetOperand(1)->swizzle = SwizzleOrMaskInfo(ScalarSwizzle[swizzle[0] < 4 ? swizzle[0] : 0]);
    mova->numInputs = 1;
    if (mova->numOutputs == 0) mova->numOutputs = 1;
    mova->flags |= kInstGrouped | kInstYieldMark;
    // Only an op inside the table has a row to ask.
    if (static_cast<int>(movaOp) < hw->TableSize() && (hw->GetOpTable()[movaOp].flags & kOpRowAddressBit) != 0) {
      mova->flags |= kInstAddressRowBit;
    }
    IRInst* proj = new (c_->MakeAp(Compiler::kIRArena)) IRInst(O::IrProjection, c_);
    proj->operands[0].regNum = 0;
    proj->operands[0].regType = O::kRegTBI;
    proj->SetOperand(1, mova, c_);
    proj->GetOperand(1)->swizzle = SwizzleOrMaskInfo(kSwizzleXXXX);
    proj->numInputs = 1;
    if (proj->numOutputs == 0) proj->numOutputs = 1;
    proj->destRelOffset = static_cast<uint32_t>(Offset(at));
    mova->useCount = 1;
    block->InsertBefore(*at, *mova);
    block->InsertBefore(*at, *proj);
    return proj;
  }

  void Store(IRInst* s, Block* block) {
    IRInst* v = s->GetParm(1);
    const SwizzleOrMaskInfo swizzle = s->GetOperand(1)->swizzle;
    IRInst* x = s->GetParm(2);
    const SwizzleOrMaskInfo indexSwizzle = s->GetOperand(2)->swizzle;
    int32_t literal = 0;
    const bool known = ReadsLiteral(s, 2, &literal);
    for (int k = 3; k <= s->numInputs; ++k) Unuse(s->GetParm(k));
    ClearInputs(s, 1, 3);
    s->opInfo = c_->Lookup(O::IrMovFloat);
    s->operands[0].reg = nullptr;
    if (known) {
      Unuse(x);
      s->flags |= kInstFinalRegister;
      s->operands[0].regNum = static_cast<int32_t>(int64_t{literal} + Offset(s));
      s->operands[0].regType = O::kRegR;
      s->SetOperand(1, v, c_);
      s->GetOperand(1)->swizzle = swizzle;
      s->numInputs = 1;
      return;
    }
    IRInst* proj = Address(x, indexSwizzle, s, block);
    s->operands[0].regNum = 0;
    s->operands[0].regType = O::kRegORI;
    s->SetOperand(1, v, c_);
    s->GetOperand(1)->swizzle = swizzle;
    s->SetOperand(2, proj, c_);
    s->GetOperand(2)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
    proj->useCount = 1;
    s->numInputs = 2;
    s->destRelOffset = static_cast<uint32_t>(Offset(s));
    s->flags &= ~kInstYieldMark;
  }

  void Load(IRInst* l, Block* block) {
    IRInst* x = l->GetParm(2);
    const SwizzleOrMaskInfo indexSwizzle = l->GetOperand(2)->swizzle;
    Unuse(l->GetParm(1));
    ClearInputs(l, 1, 2);
    IRInst* proj = Address(x, indexSwizzle, l, block);
    l->opInfo = c_->Lookup(O::IrMovFloat);
    l->SetOperand(1, proj, c_);
    l->GetOperand(1)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
    proj->useCount = 1;
    l->numInputs = 1;
    l->flags &= ~kInstYieldMark;
    IRInst* after = Next(l);
    if (after != nullptr && after != block->exitInst && IsFetchLikeKind(after->opInfo->opKind)) {
      after->flags |= kInstYieldMark;
    }
  }

  CFG* cfg_;
  Compiler* c_;
  int b_;
  int base_;
};

bool HasScratch(const Compiler* c) { return (c->target->featureBits & kFeatureScratchCapability) != 0; }

// ---------------------------------------------------------------- pre-assigned values

// The pre-assigned definitions are collected by register number in a table of
// this many entries.
constexpr int kPreassignedTable = 64;
constexpr int kStoreChunk = 16;
// Per-kind word of a store of pre-assigned values: the values it stores
// beyond its first.
constexpr int kStoreChunkExtra = 0;
// Second flags word of a reload of a pre-assigned value.
constexpr uint32_t kInst2PreassignedReload = 0x80;
// Every value stored is kept alive as a root: its store needs it.
constexpr uint32_t kInstStoredToScratch = kInstRoot;

// Relative-indexing usage bits: vertex inputs indexed at run time, and
// their registers fixed as a block by pre-assignment.
constexpr uint32_t kRangeVertexWorkTaken = 0x2;
constexpr uint32_t kRangeIndexedVertexInputs = 0x4 | 0x8;

bool PreassignedKind(uint32_t k) { return k == 32 || k == 33 || k == 34 || k == 45; }

bool IsPreassignedDefinition(const IRInst* i) {
  return Alive(i) && IsAllocatableValue(i) && PreassignedKind(i->opInfo->opKind) &&
         (i->flags & kInstFinalRegister) != 0;
}

class PreassignedToScratch {
 public:
  explicit PreassignedToScratch(CFG* cfg) : cfg_(cfg), c_(cfg->compiler) {}

  void Run() {
    if (cfg_->shaderKind != 0 && cfg_->shaderKind != 1) return;
    const int64_t t = c_->target->GetTempLimit(c_);
    Block* entry = cfg_->entryBlock;
    int64_t lo = t;
    int64_t hi = -1;
    for (IRInst* i = Next(entry->entryInst); i != nullptr && i != entry->exitInst; i = Next(i)) {
      if (!IsPreassignedDefinition(i)) continue;
      const int64_t r = i->operands[0].regNum;
      if (r < lo) lo = r;
      hi = r;
    }
    int64_t count = 0;
    int64_t first = 0;
    int64_t n = 0;
    if (lo <= hi) {
      count = hi + 1;
      first = lo;
      n = hi + 1 - lo;
    }
    // Vertex inputs pre-assigned as a block take the registers from the
    // first vertex input on (after the target's own vertex registers when
    // that is 0), and the buffer covers them.
    int64_t size = count;
    const bool vertexBlock = cfg_->shaderKind == 0 && (cfg_->rangeFlags & kRangeIndexedVertexInputs) != 0 &&
                             (cfg_->rangeFlags & kRangeVertexWorkTaken) != 0;
    if (vertexBlock) {
      first = cfg_->vertexInputRangeWork.first;
      size = int64_t{cfg_->vertexInputRangeWork.last} + 1;
      if (first == 0) {
        first = c_->target->NumVertexPhysicals();
        size += first;
      }
    }
    if (count < 1 || count < t - 16) return;
    if (n > t) c_->FailWithoutRetry(kResultPreAssignedExhausted);

    // By register number; numbers beyond the table (or the register sets)
    // cannot be held and end the compile as too many values do.
    Arena* scratch = c_->MakeAp(Compiler::kScratchArena);
    values_ = static_cast<IRInst**>(scratch->Calloc(kPreassignedTable, sizeof(IRInst*)));
    auto check = [&](int64_t r) {
      if (r < 0 || r >= kPreassignedTable || static_cast<uint64_t>(r) >= cfg_->availablePhysicals->bitCount ||
          static_cast<uint64_t>(r) >= cfg_->allocatablePhysicals->bitCount) {
        c_->FailWithoutRetry(kResultPreAssignedExhausted);
      }
    };
    if (vertexBlock) {
      // All old registers go back before any new one is taken, so that a
      // new number equal to a later value's old one stays reserved.
      int64_t next = first;
      for (IRInst* i = Next(entry->entryInst); i != nullptr && i != entry->exitInst; i = Next(i)) {
        if (!IsPreassignedDefinition(i)) continue;
        check(i->operands[0].regNum);
        check(next++);
      }
      for (IRInst* i = Next(entry->entryInst); i != nullptr && i != entry->exitInst; i = Next(i)) {
        if (!IsPreassignedDefinition(i)) continue;
        cfg_->MakeRegisterAllocatable(i->operands[0].regNum);
        cfg_->ReleasePhysicalRegister(i->operands[0].regNum);
      }
      next = first;
      for (IRInst* i = Next(entry->entryInst); i != nullptr && i != entry->exitInst; i = Next(i)) {
        if (!IsPreassignedDefinition(i)) continue;
        const int32_t r = static_cast<int32_t>(next++);
        i->operands[0].regNum = r;
        values_[r] = i;
        cfg_->ReservePhysicalRegister(r);
      }
    } else {
      for (IRInst* i = Next(entry->entryInst); i != nullptr && i != entry->exitInst; i = Next(i)) {
        if (!IsPreassignedDefinition(i)) continue;
        const int32_t r = i->operands[0].regNum;
        check(r);
        values_[r] = i;
        cfg_->MakeRegisterAllocatable(r);
        cfg_->ReservePhysicalRegister(r);
      }
    }
    ++cfg_->preassignedToScratchCount;
    cfg_->flags |= kCfgPreassignedInScratch;

    const int b = cfg_->AllocateScratchBuffer();
    IRInst* m = InitMemBuffer(b, cfg_->GetScratchBufferOffset(b), c_);
    cfg_->SetMemDimension(m, static_cast<int>(size > INT32_MAX ? INT32_MAX : size));
    cfg_->BuildUsesAndDefs(*m);
    cfg_->scratchBuffersKept->Set(static_cast<uint64_t>(b));
    const int64_t end = first + n < kPreassignedTable ? first + n : kPreassignedTable;
    Store(m, b, static_cast<int>(first), static_cast<int>(end));
    if (lastStore_ != nullptr) Reload();
  }

 private:
  // A literal of register number r in all four channels, read by input k.
  void ReadNumber(IRInst* i, int k, int r) { i->SetConstArg(cfg_, k, r, r, r, r); }

  // The values of registers from .. to - 1, in chunks of at most 16, right
  // after the opening of the block after the entry block. A register without
  // a definition stores nothing.
  void Store(IRInst* m, int b, int from, int to) {
    Block* entry = cfg_->entryBlock;
    Block* next = static_cast<Block*>(entry->Next());
    if (next == nullptr) return;
    IRInst* previous = m;
    IRInst* at = next->entryInst;
    int r = from;
    while (r < to) {
      while (r < to && values_[r] == nullptr) ++r;
      if (r >= to) break;
      IRInst* s = new (c_->MakeAp(Compiler::kIRArena)) IRInst(O::IrScratchStore, c_);
      s->operands[0].regNum = b;
      s->operands[0].regType = O::kRegSMB;
      s->operands[0].swizzle = SwizzleOrMaskInfo(0u);
      IRInst* head = values_[r];
      s->SetOperand(1, head, c_);
      s->GetOperand(1)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
      s->numInputs = 1;
      ReadNumber(s, 2, r);
      s->numInputs = 2;
      ++head->useCount;
      head->flags |= kInstStoredToScratch;
      s->AddResource(previous, c_);
      ++previous->useCount;
      int inChunk = 1;
      for (++r; r < to && inChunk < kStoreChunk; ++r) {
        IRInst* v = values_[r];
        if (v == nullptr) continue;
        s->AddResource(v, c_);
        ++v->useCount;
        v->flags |= kInstStoredToScratch;
        ++inChunk;
      }
      s->kindData[kStoreChunkExtra] = static_cast<uint32_t>(inChunk - 1);
      next->InsertAfter(*at, *s);
      at = s;
      previous = s;
      lastStore_ = s;
    }
  }

  bool Stored(const IRInst* d) const {
    if (d == nullptr || (d->flags & kInstStoredToScratch) == 0) return false;
    const int32_t r = d->operands[0].regNum;
    return r >= 0 && r < kPreassignedTable && values_[r] == d;
  }

  // A reload of the value at index (read by L's input 2) placed before i, or
  // the block's matching one.
  IRInst* LoadFor(InternalHashTable* table, IRInst* i, Block* block, IRInst* indexDef, SwizzleOrMaskInfo swizzle,
                  int literal) {
    IRInst* l = new (c_->MakeAp(Compiler::kIRArena)) IRInst(O::IrScratchLoad, c_);
    l->operands[0].regNum = static_cast<int32_t>(l->id);
    l->operands[0].regType = O::kRegR;
    l->operands[0].swizzle = SwizzleOrMaskInfo(0u);
    l->SetOperand(1, lastStore_, c_);
    l->GetOperand(1)->swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
    l->numInputs = 1;
    if (indexDef != nullptr) {
      l->SetOperand(2, indexDef, c_);
      l->GetOperand(2)->swizzle = swizzle;
    } else {
      ReadNumber(l, 2, literal);
    }
    l->numInputs = 2;
    if (IRInst* found = static_cast<IRInst*>(table->Lookup(l))) {
      // The literal counted the dropped load's read.
      if (indexDef == nullptr) Unuse(l->GetParm(2));
      l->flags &= ~kInstAlive;
      return found;
    }
    ++lastStore_->useCount;
    if (indexDef != nullptr) ++indexDef->useCount;
    l->flags2 |= kInst2PreassignedReload;
    block->InsertBefore(*i, *l);
    table->Insert(l);
    return l;
  }

  void Reload() {
    Arena* scratch = c_->MakeAp(Compiler::kScratchArena);
    for (DListNode* n = cfg_->blocks.First(); n != nullptr; n = n->Next()) {
      Block* block = static_cast<Block*>(n);
      // The values are stored after the entry block: its own readers still
      // find them in their registers.
      if (block == cfg_->entryBlock) continue;
      InternalHashTable* table = new (scratch) InternalHashTable(scratch, &CmpMemLoad, &HashMemLoad, 128);
      for (IRInst* i = Next(block->entryInst); i != nullptr && i != block->exitInst; i = Next(i)) {
        if (!Alive(i) || IsStore(i) || (i->flags2 & kInst2PreassignedReload) != 0) continue;
        const int inputs = OperationInputCount(i);
        // A ring export that takes part in allocation as a partial write
        // also reads its partial-write value through a later input.
        IRInst* pw = i->opInfo->opcode == O::IrExportRing && IsAllocatableValue(i) ? PartialWriteInput(i) : nullptr;
        const int last = pw != nullptr ? i->numInputs : inputs;
        for (int j = 1; j <= last; ++j) {
          IRInst* d = i->GetParm(j);
          if (d == nullptr || (j > inputs && d != pw)) continue;
          IRInst* l = nullptr;
          if (Stored(d)) {
            l = LoadFor(table, i, block, nullptr, SwizzleOrMaskInfo(kSwizzleXXXX), d->operands[0].regNum);
            Unuse(d);
          } else if (d->operands[0].regType == O::kRegTBI && d->GetParm(1) != nullptr) {
            const IRInst::Operand* in = d->GetOperand(1);
            const int c = in->swizzle[1] < 4 ? in->swizzle[1] : 0;
            l = LoadFor(table, i, block, d->GetParm(1), ScalarSwizzle[c], 0);
            d->DecrementAndKillIfNotUsed(c_);
          }
          if (l == nullptr) continue;
          const SwizzleOrMaskInfo keep = i->GetOperand(j)->swizzle;
          if (pw != nullptr && j == i->numInputs) {
            i->SetPWInput(l, false, c_);
          } else {
            i->SetParm(j, l, false, c_);
          }
          i->GetOperand(j)->swizzle = keep;
          ++l->useCount;
        }
      }
    }
  }

  CFG* cfg_;
  Compiler* c_;
  IRInst** values_ = nullptr;
  IRInst* lastStore_ = nullptr;
};

}  // namespace

void CFG::ConvertPreAssignedToScratch() {
  if (!HasScratch(compiler) || availablePhysicals == nullptr || allocatablePhysicals == nullptr) return;
  PreassignedToScratch(this).Run();
}

bool CFG::ConvertScratchToArray() {
  Compiler* c = compiler;
  if (c->retry.scratchToArray == 0 || !HasScratch(c) || scratchBufferSizes == nullptr) return false;
  HwLimits* hw = c->target;
  int64_t base = GetNumPhysicals();
  const int64_t limit = hw->GetTempLimit(c);
  bool converted = false;
  for (uint32_t b = 0; b < scratchBufferSizes->Count(); ++b) {
    const int32_t d = (*scratchBufferSizes)[b];
    if (d < 1 || (scratchBuffersKept != nullptr && b < scratchBuffersKept->bitCount && scratchBuffersKept->Test(b))) {
      break;
    }
    ArrayConversion conversion(this, static_cast<int>(b), static_cast<int>(base));
    // The registers must exist in both sets as well as below the limit.
    const bool fits = base + d <= limit && availablePhysicals != nullptr && allocatablePhysicals != nullptr &&
                      static_cast<uint64_t>(base + d) <= availablePhysicals->bitCount &&
                      static_cast<uint64_t>(base + d) <= allocatablePhysicals->bitCount;
    if (!fits || !conversion.LiteralIndicesFit(d)) continue;
    for (int64_t r = base; r < base + d; ++r) {
      ReservePhysicalRegister(static_cast<int>(r));
      MakeRegisterNonAllocatable(static_cast<int>(r));
    }
    conversion.Run();
    base += d;
    converted = true;
  }
  return converted;
}
