// Indexed register arrays in general-purpose registers (temporary sets
// indexed through the address register, indexed output sets) are invisible to
// liveness as ordinary values. Each array is represented by one anchor: an
// IrLoadTemp whose physical destination is the array's first register. The
// anchor is handed as an extra resource input to the instructions that depend
// on the array, so that its registers stay reserved and live in order.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"
#include "backend/target/hw_limits.h"

namespace {

// Indexing mode of a temporary set indexed through the address register.
constexpr int kAddressIndexedTemps = 0x302;

bool IsSrOrSbi(uint32_t t) { return t == OpTables::kRegSR || t == OpTables::kRegSBI; }

// A move that leaves a group's pending anchors alone: unmodified reads of
// each channel from itself, unpredicated, no forced channel on a value of the
// allocator (or SR, SBI), an ordinary destination and a source that is not SR
// or SBI.
bool IsNeutralCopy(const IRInst* i) {
  if (i->opInfo->opKind != kOpKindMove || i->predSense != 0 || !ReadsUnmodifiedIdentity(i)) return false;
  const uint32_t dst = i->operands[0].regType;
  if (IsAllocatableValue(i) || IsSrOrSbi(dst)) {
    for (int c = 0; c < 4; ++c)
      if (i->operands[0].swizzle[c] == 2 || i->operands[0].swizzle[c] == 3) return false;
  }
  if (dst >= kNoRegType || vreg_props_table[dst].indexing != 0) return false;
  if ((i->flags & kInstOutputSlot) != 0 || IsSrOrSbi(dst)) return false;
  return !IsSrOrSbi(OperandRegType(i, 1));
}

struct IndexingPass {
  CFG* cfg;
  Compiler* c;
  int32_t limit;     // the target's temporary limit: bases lie below it
  IRInst** anchors;  // per base register, null until made
  bitset* written;   // bases of indexed outputs written by the current group
  bitset* pending;   // bases whose anchor a later instruction still has to get
  bitset* placed;    // bases whose anchor stands in a block

  // A base comes from the IL (an indexed set's offset); outside the anchor
  // table and the register sets it cannot be anchored.
  uint32_t Base(int64_t b) const {
    const bitset* available = cfg->availablePhysicals;
    if (b < 0 || b >= limit || (available != nullptr && static_cast<uint64_t>(b) >= available->bitCount))
      c->Error(kResultUnsupportedOperand);
    return static_cast<uint32_t>(b);
  }

  IRInst* Anchor(uint32_t b) {
    if (anchors[b] == nullptr) {
      IRInst* a = new (c->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrLoadTemp, c);
      a->operands[0].regNum = static_cast<int32_t>(b);
      a->operands[0].regType = OpTables::kRegR;
      a->flags |= kInstFinalRegister;
      anchors[b] = a;
    }
    return anchors[b];
  }

  // The anchor goes into the block of the instruction that first needs it,
  // after the block's phis, and its base register is taken.
  void Place(uint32_t b, Block* where) {
    if (placed->Test(b)) return;
    IRInst* a = Anchor(b);
    if (cfg->availablePhysicals != nullptr) cfg->availablePhysicals->Reset(b);
    cfg->flags |= kCfgPreassigned;
    where->InsertAfterPhis(*a);
    placed->Set(b);
  }

  // Whether the instruction makes its group count. Flag 0x10000 (pseudo
  // instructions, and the instructions of inner ifs after if-conversion)
  // keeps an instruction from writing an output or making its group count.
  bool Visit(IRInst* i) {
    if (i->numOutputs > 0 && (i->flags & kInstNoSpill) == 0 && i->operands[0].regType == OpTables::kRegORI) {
      const uint32_t b = Base(i->GetIndexingOffset(0));
      Anchor(b);
      written->Set(b);
    }
    bool indexed = false;
    bool allPhysical = true;
    const bool alu = IsAluInst(i);
    if (alu) {
      const int inputs = OperationInputCount(i);  // before resources are added
      for (int k = 1; k <= inputs; ++k) {
        if (i->GetIndexingMode(k) == kAddressIndexedTemps) {
          const uint32_t b = Base(i->GetIndexingOffset(k));
          Place(b, i->block);
          i->AddResource(Anchor(b), c);
          indexed = true;
          allPhysical = false;
        } else {
          IRInst* d = i->GetParm(k);
          if (d == nullptr || (d->flags & kInstFinalRegister) == 0) allPhysical = false;
        }
      }
    }
    if (alu && !allPhysical && IsAllocatableValue(i)) {
      for (uint64_t w = 0; w < pending->wordCount; ++w) {
        for (uint32_t word = pending->Words()[w]; word != 0; word &= word - 1) {
          const uint32_t b = static_cast<uint32_t>(w * 32 + static_cast<uint64_t>(__builtin_ctz(word)));
          Place(b, i->block);
          i->AddResource(Anchor(b), c);
          pending->Reset(b);
          indexed = true;
        }
      }
    }
    if (indexed && i->opInfo->opKind == kOpKindMove) {
      i->flags |= kInstKeepMove;
      return true;
    }
    if (i->opInfo->opKind == kOpKindPhi || (i->flags & kInstNoSpill) != 0) return false;
    return !IsNeutralCopy(i);
  }
};

}  // namespace

void CFG::FixUpGprIndexing() {
  Compiler* c = compiler;
  const int32_t limit = c->target->GetTempLimit(c);
  const uint64_t n = limit > 0 ? static_cast<uint64_t>(limit) : 0;
  Arena* scratch = c->MakeAp(Compiler::kScratchArena);
  IndexingPass pass{this,
                    c,
                    limit,
                    static_cast<IRInst**>(scratch->Calloc(n, sizeof(IRInst*))),
                    bitset::Create(scratch, n),
                    bitset::Create(scratch, n),
                    bitset::Create(scratch, n)};
  for (DListNode* bn = blocks.First(); bn != nullptr; bn = bn->Next()) {
    Block* b = static_cast<Block*>(bn);
    bool counting = false;
    for (DListNode* x = b->insts.First(); x != nullptr; x = x->Next()) {
      IRInst* i = static_cast<IRInst*>(x);
      if ((i->flags & kInstAlive) != 0 && pass.Visit(i)) counting = true;
      if ((i->flags & kInstGrouped) != 0) continue;
      // The group ends here: a counting group's indexed outputs are what
      // later groups must receive next.
      if (counting) {
        for (uint64_t w = 0; w < pass.pending->wordCount; ++w) pass.pending->Words()[w] = pass.written->Words()[w];
        pass.written->ClearAll();
      }
      counting = false;
    }
  }
}
