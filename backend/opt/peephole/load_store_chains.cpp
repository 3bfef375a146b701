// Load/store chain reduction, in the use-list phase. Loads and stores form
// chains through their memory-state operand: each store names the store
// before it, each load the store it reads after.
//
// A load may skip a store only when the two addresses are provably different
// (two different known constants, or memory indexes that name different
// locations): two different address definitions can still compute one
// address, and a load skipping such a store would read an older value.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/fold/memory_chains.h"
#include "backend/opt/peephole/fetch_motion.h"
#include "backend/opt/peephole/peephole_terms.h"

namespace {

namespace O = OpTables;

constexpr int kNone = 4;

bool IsLoad(const IRInst* i) {
  const uint32_t k = i->opInfo->opKind;
  return k == 41 || k == 42 || k == 43 || k == 56 || k == 57;
}
bool IsLdsLoad(const IRInst* i) { return i->opInfo->opKind == 56 || i->opInfo->opKind == 57; }
bool IsLdsStore(const IRInst* i) { return i->opInfo->opcode == static_cast<uint32_t>(O::IrLDSWrite); }
bool IsStore(const IRInst* i) {
  return i != nullptr && (i->opInfo->opKind == 39 || i->opInfo->opKind == 40 || IsLdsStore(i));
}

int LoadAddress(const IRInst* load) { return IsLdsLoad(load) ? 1 : 2; }
int StoreAddress(const IRInst* store) { return IsLdsStore(store) ? 1 : 2; }
constexpr int kStoreMemoryState = 3;

int64_t Uses(const IRInst* i, const CFG* cfg) {
  const int64_t n = i->useCount - cfg->useCountBase;
  return n > 0 ? n : 0;
}

bool Alive(const IRInst* i) { return i != nullptr && (i->flags & kInstAlive) != 0; }

// The memory channels a store writes, as a bit set: its written channels and
// every channel its stored value is read into.
unsigned StoreChannels(const IRInst* s) {
  unsigned m = 0;
  const SwizzleOrMaskInfo value = s->GetOperand(StoredValueOperand(s))->swizzle;
  for (int c = 0; c < 4; ++c) {
    if (value[c] != kNone || s->operands[0].swizzle[c] != 1) m |= 1u << c;
  }
  return m;
}

unsigned WrittenChannels(const IRInst* s) {
  unsigned m = 0;
  for (int c = 0; c < 4; ++c) m |= s->operands[0].swizzle[c] != 1 ? 1u << c : 0u;
  return m;
}

// The channels of its operand-k value that x reads.
unsigned ReadChannels(const IRInst* x, int k) {
  unsigned m = 0;
  const SwizzleOrMaskInfo s = x->GetOperand(k)->swizzle;
  for (int c = 0; c < 4; ++c) {
    if (s[c] < 4) m |= 1u << s[c];
  }
  return m;
}

// The address x reads through operand k, as a known constant.
bool KnownAddress(const IRInst* x, int k, uint32_t& value) {
  const IRInst* d = x->GetParm(k);
  const int s = x->GetOperand(k)->swizzle[0];
  if (d == nullptr || s > 3 || !IsLiteralLoad(d) || (DefinedChannels(d) & (1u << s)) == 0) return false;
  value = GetKonst(d, s).value;
  return true;
}

bool SameAddress(const IRInst* a, int ka, const IRInst* b, int kb) {
  return a->GetParm(ka) != nullptr && a->GetParm(ka) == b->GetParm(kb) &&
         a->GetOperand(ka)->swizzle[0] == b->GetOperand(kb)->swizzle[0];
}

bool ProvablyDifferent(const IRInst* a, int ka, const IRInst* b, int kb) {
  uint32_t x = 0;
  uint32_t y = 0;
  if (KnownAddress(a, ka, x) && KnownAddress(b, kb, y) && x != y) return true;
  return CompareMemoryIndices(a, b) == 1;
}

// A single-use load read by x through operand k reads after the nearest
// store that may have written what x reads.
void SkipStores(IRInst* x, int k, CFG* cfg) {
  IRInst* load = x->GetParm(k);
  if (load == nullptr || !IsLoad(load) || Uses(load, cfg) != 1) return;
  const unsigned wanted = ReadChannels(x, k);
  const int state = MemoryStateInput(load);
  const int address = LoadAddress(load);
  for (IRInst* s = load->GetParm(state); IsStore(s); s = s->GetParm(kStoreMemoryState)) {
    if (SameAddress(s, StoreAddress(s), load, address)) {
      if ((StoreChannels(s) & wanted) == 0) continue;
      if (load->GetParm(state) != s) load->SetParm(state, s, true, cfg->compiler);
      return;
    }
    if (!ProvablyDifferent(s, StoreAddress(s), load, address)) return;
  }
}

// Older stores to x's address whose channels newer ones all overwrite go.
void MergeStores(IRInst* x, CFG* cfg) {
  unsigned written = WrittenChannels(x);
  IRInst* q = x;
  IRInst* z = q->GetParm(kStoreMemoryState);
  while (IsStore(z) && Uses(z, cfg) == 1) {
    if (!SameAddress(z, StoreAddress(z), x, StoreAddress(x))) {
      q = z;
      z = z->GetParm(kStoreMemoryState);
      continue;
    }
    const unsigned mine = WrittenChannels(z);
    if ((mine & ~written) == 0) {
      q->SetParm(kStoreMemoryState, z->GetParm(kStoreMemoryState), true, cfg->compiler);
      z->Kill(true, cfg->compiler);
      z = q->GetParm(kStoreMemoryState);
      continue;
    }
    written |= mine;
    q = z;
    z = z->GetParm(kStoreMemoryState);
  }
}

}  // namespace

void ReduceLoadStoreChains(CFG* cfg) {
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    DListNode* at = b->insts.Last();
    while (at != nullptr) {
      IRInst* x = static_cast<IRInst*>(at);
      if (Alive(x) && Uses(x, cfg) > 0) {
        const int inputs = OperationInputCount(x);
        for (int k = 1; k <= inputs; ++k) SkipStores(x, k, cfg);
        if (IsStore(x)) MergeStores(x, cfg);
      }
      at = at->Prev();
    }
  }
}
