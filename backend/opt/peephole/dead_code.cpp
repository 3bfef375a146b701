// Dead-code elimination and the recount of use counts: a walk from the roots
// over operand definitions stamps what is reached and counts every reference;
// the sweep removes what is neither reached nor kept. Before the walk, a
// partial write whose input is a partial write of no channel it keeps takes
// that write's own input instead, so a write that the next one overwrites
// whole (an unrolled loop's trips writing the same channels) loses its reader.
#include "backend/ir/arena_stack.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"

namespace {

namespace O = OpTables;

constexpr uint32_t kOpKindProjection = 27;
// Side effects and pre-assigned values stay without readers.
constexpr uint32_t kKeepFlags = kInstStepOver | kInstRoot;

bool WritesNoChannel(const IRInst* i) { return i->operands[0].swizzle.Value() == 0x01010101u; }

// The LDS atomic that returns nothing in place of one that returns its old
// value; 0 for any other opcode.
uint32_t NoReturnForm(uint32_t op) {
  switch (op) {
    case O::IrLDSReadAdd: return O::IrLDSAdd;
    case O::IrLDSReadSub: return O::IrLDSSub;
    case O::IrLDSReadRSub: return O::IrLDSRSub;
    case O::IrLDSReadMin: return O::IrLDSMin;
    case O::IrLDSReadMax: return O::IrLDSMax;
    case O::IrLDSReadUMin: return O::IrLDSUMin;
    case O::IrLDSReadUMax: return O::IrLDSUMax;
    case O::IrLDSReadAnd: return O::IrLDSAnd;
    case O::IrLDSReadOr: return O::IrLDSOr;
    case O::IrLDSReadXor: return O::IrLDSXor;
    case O::IrLDSReadXchg: return O::IrLDSWrite;
    case O::IrLDSCmpXchg: return O::IrLDSCmp;
    default: return 0;
  }
}

// Every channel of the mask is written (0) or kept (1).
bool PlainMask(SwizzleOrMaskInfo m) {
  for (int c = 0; c < 4; ++c)
    if (m[c] > 1) return false;
  return true;
}

// Whether the partial write m may take p's partial-write input in place of
// p: both are ordinary unpredicated ALU partial writes of one register kind
// with plain masks, and m writes every channel p writes, so m keeps only
// channels p itself passes on from its input. (A predicated m would keep p's
// written channels too when its predicate is off.)
bool SkippablePartialWrite(const IRInst* m, const IRInst* p) {
  constexpr uint32_t kPinned = kKeepFlags | kInstFinalRegister | kInstOutputSlot | kInstNoRegAlloc;
  if ((p->flags & kInstAlive) == 0 || (p->flags & kPinned) != 0 || PartialWriteInput(p) == nullptr) return false;
  if (!IsAluInst(m) || !IsAluInst(p) || m->predSense != 0 || p->predSense != 0) return false;
  if (p->operands[0].regType != m->operands[0].regType) return false;
  if (!PlainMask(p->operands[0].swizzle) || !PlainMask(m->operands[0].swizzle)) return false;
  return (WrittenChannels(p) & ~WrittenChannels(m)) == 0;
}

void SkipOverwrittenPartialWrites(DList& blocks, Compiler* c) {
  for (DListNode* bn = blocks.First(); bn != nullptr; bn = bn->Next()) {
    for (DListNode* in = static_cast<Block*>(bn)->insts.First(); in != nullptr; in = in->Next()) {
      IRInst* m = static_cast<IRInst*>(in);
      if ((m->flags & kInstAlive) == 0) continue;
      // A bounded number of steps: a chain that came back to itself (in
      // code no entry reaches) would never end.
      IRInst* p = PartialWriteInput(m);
      for (int steps = 0; steps < 64 && p != nullptr && p != m && SkippablePartialWrite(m, p); ++steps) {
        m->SetPWInput(PartialWriteInput(p), false, c);
        p = PartialWriteInput(m);
      }
    }
  }
}

void CountUse(IRInst* def, const CFG* cfg) {
  const int64_t base = cfg->useCountBase;
  def->useCount = (def->useCount > base ? def->useCount : base) + 1;
}

}  // namespace

void CFG::RebuildUsesCts() {
  BeginUseRecount();
  const uint32_t stamp = static_cast<uint32_t>(walkNumber);
  if (rootSet == nullptr) return;
  stack<IRInst*>* work = stack<IRInst*>::Create(compiler->arenas[Compiler::kScratchArena]);
  // The root count is read again for each root: nothing here adds one, but
  // the walk must not read past a set that changed.
  for (uint32_t r = 0; r < rootSet->Count(); ++r) {
    IRInst* root = (*rootSet)[r];
    if (root == nullptr || (root->flags & kInstAlive) == 0 || WritesNoChannel(root) || root->walkStamp == stamp) {
      continue;
    }
    root->walkStamp = stamp;
    work->Push(root);
    while (!work->Empty()) {
      IRInst* x = work->Pop();
      for (int i = 1; i <= x->numInputs; ++i) {
        IRInst* d = x->GetParm(i);
        if (d == nullptr) continue;
        CountUse(d, this);
        if (d->walkStamp != stamp) {
          d->walkStamp = stamp;
          work->Push(d);
        }
      }
    }
  }
  InternalVector::Release(work);
}

void CFG::EliminateDeadCode(bool) {
  if (rootSet != nullptr) {
    // Invariant roots first, in their order.
    const uint32_t n = rootSet->Count();
    for (uint32_t i = 0; i < n; ++i) {
      if (((*rootSet)[i]->flags & kInstInvariant) != 0) continue;
      uint32_t j = i + 1;
      while (j < n && ((*rootSet)[j]->flags & kInstInvariant) == 0) ++j;
      if (j == n) break;
      IRInst* t = (*rootSet)[i];
      (*rootSet)[i] = (*rootSet)[j];
      (*rootSet)[j] = t;
    }
  }
  // With use lists kept, a changed input would leave them stale.
  if ((flags & kCfgUseLists) == 0) SkipOverwrittenPartialWrites(blocks, compiler);
  RebuildUsesCts();
  const uint32_t stamp = static_cast<uint32_t>(walkNumber);

  for (DListNode* bn = blocks.First(); bn != nullptr; bn = bn->Next()) {
    Block* b = static_cast<Block*>(bn);
    DListNode* in = b->insts.First();
    while (in != nullptr) {
      IRInst* inst = static_cast<IRInst*>(in);
      DListNode* next = in->Next();
      const uint32_t kind = inst->opInfo->opKind;
      if ((inst->flags & kInstAlive) != 0 && kind != kOpKindEntry && kind != kOpKindExit &&
          (inst->flags & kKeepFlags) == 0 && inst->walkStamp != stamp) {
        if (kind == kOpKindProjection) {
          // The atomic stops returning its old value only when no reached
          // instruction reads it any more (another projection may).
          IRInst* atomic = inst->GetParm(1);
          if (atomic != nullptr && atomic->operands[0].regType == O::kRegLDS && atomic->HasNoUse(this)) {
            if (const uint32_t op = NoReturnForm(atomic->opInfo->opcode); op != 0) {
              atomic->opInfo = compiler->Lookup(static_cast<O::Op>(op));
            }
          }
        }
        inst->KillInDeadCode(compiler);
      }
      in = next;
    }
  }
}
