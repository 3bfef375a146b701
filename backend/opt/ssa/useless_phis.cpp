// Folding of phis that pass one value on: every reader of such a phi reads the
// value instead and the phi goes; a phi reading a folded one is examined again.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/opcodes/opcode_info.h"

namespace {

IRInst* AsInst(DListLink* l) { return static_cast<IRInst*>(static_cast<DListNode*>(l)); }
bool IsAlive(const IRInst* i) { return (i->flags & kInstAlive) != 0; }
bool IsPhi(const IRInst* i) { return i->opInfo->opcode == OpTables::IrPhi; }

}  // namespace

IRInst* IRInst::ParmCmp() const {
  IRInst* one = nullptr;
  for (int k = 1; k <= numInputs; ++k) {
    IRInst* d = GetParm(k);
    if (d == nullptr || d == this) continue;
    if (one == nullptr) {
      one = d;
    } else if (d != one) {
      return nullptr;
    }
  }
  return one;
}

bool IRInst::AllParmsSet() const {
  for (int k = 1; k <= numInputs; ++k)
    if (GetParm(k) == nullptr) return false;
  return true;
}

bool IRInst::AllParmsSameDef() const {
  if (numInputs < 2) return true;
  IRInst* first = GetParm(1);
  if (first == nullptr) return false;
  for (int k = 2; k <= numInputs; ++k)
    if (GetParm(k) != first) return false;
  return true;
}

void CFG::FoldUselessPhis() {
  Compiler* c = compiler;
  Arena* scratch = c->arenas[Compiler::kScratchArena];
  Vector<IRInst*>* work = Vector<IRInst*>::Create(scratch, 2);
  // Queued marks by instruction id; phis made later than the bit set are
  // never queued again.
  const uint64_t ids = static_cast<uint64_t>(c->instIdCounter < 1 ? 1 : c->instIdCounter);
  bitset* queued = bitset::Create(scratch, ids);
  auto mark = [&](IRInst* p, bool on) {
    if (p->id >= ids) return;
    if (on) {
      queued->Set(p->id);
    } else {
      queued->Reset(p->id);
    }
  };
  auto isQueued = [&](const IRInst* p) { return p->id < ids && queued->Test(p->id); };

  for (DListNode* bn = blocks.First(); bn != nullptr; bn = bn->Next()) {
    Block* b = static_cast<Block*>(bn);
    for (DListLink* p = b->insts.head.next; p->next != nullptr; p = p->next) {
      IRInst* i = AsInst(p);
      if (!IsAlive(i) || !IsPhi(i)) continue;
      work->Append(i);
      mark(i, true);
    }
  }
  const uint32_t limit = c->uselessPhiLimit < 0 ? 0u : static_cast<uint32_t>(c->uselessPhiLimit);
  while (work->Count() != 0 && foldedPhiCount < limit) {
    IRInst* phi = (*work)[work->Count() - 1];
    work->Remove(work->Count() - 1);
    mark(phi, false);
    IRInst* value = phi->ParmCmp();
    if (value == nullptr || phi->numInputs < 1 || !IsAlive(phi)) continue;
    Vector<IRInst*>* uses = phi->useList;
    while (uses != nullptr && uses->Count() != 0) {
      IRInst* reader = (*uses)[0];
      bool readsPhi = false;
      const int last = reader->numInputs;
      const bool hasPW = (reader->flags & kInstPartialWrite) != 0 && !IsPhi(reader);
      for (int k = 1; k <= last; ++k) {
        if (reader->GetParm(k) != phi) continue;
        readsPhi = true;
        if (hasPW && k == last) {
          reader->SetPWInput(value, true, c);
        } else {
          reader->SetParm(k, value, true, c);
        }
      }
      if (!readsPhi) {
        // A listed reader that reads the phi nowhere would never leave the
        // list: the entry is stale and goes (an internal error, counted in
        // debug builds).
        uses->Remove(0);
#ifndef NDEBUG
        ++staleUseEntries;
#endif
        continue;
      }
      if (IsPhi(reader) && reader != phi && IsAlive(reader) && !isQueued(reader)) {
        work->Append(reader);
        mark(reader, true);
      }
    }
    phi->Kill(false, c);
    ++foldedPhiCount;
  }
  InternalVector::Release(work);
}
