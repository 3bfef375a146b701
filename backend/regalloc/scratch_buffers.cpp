// The scratch buffers of a shader: numbers and dimensions kept by the CFG,
// and the instructions that name a buffer and a slot in it.
#include "backend/regalloc/scratch_buffers.h"

#include <cstdint>
#include <cstring>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/regalloc/alloc_values.h"

namespace {

namespace O = OpTables;

// The in-use set, made on first use with the current capacity.
bitset* InUse(CFG* cfg) {
  // A set bit is a number in use.
  if (cfg->scratchBuffersInUse == nullptr) {
    cfg->scratchBuffersInUse =
        bitset::Create(cfg->compiler->MakeAp(Compiler::kIRArena), static_cast<uint64_t>(cfg->scratchBufferCapacity));
  }
  return cfg->scratchBuffersInUse;
}

// Doubles the capacity until it exceeds n; the old numbers are kept.
void GrowInUse(CFG* cfg, int64_t n) {
  // Fetched before the capacity changes, since a first use creates the set with the capacity of
  // that moment.
  bitset* old = InUse(cfg);
  // With a capacity of 32 and n = 100 this goes through 64 to 128.
  int64_t capacity = cfg->scratchBufferCapacity;
  while (capacity <= n) capacity *= 2;
  bitset* grown = bitset::Create(cfg->compiler->MakeAp(Compiler::kIRArena), static_cast<uint64_t>(capacity));
  std::memcpy(grown->Words(), old->Words(), static_cast<size_t>(old->wordCount) * sizeof(uint32_t));
  // Capacity and set are replaced together. Pointers to the old set taken earlier no longer see
  // new numbers.
  cfg->scratchBufferCapacity = static_cast<int32_t>(capacity);
  cfg->scratchBuffersInUse = grown;
}

// Clamps the upper end: 3,000,000,000 becomes 2,147,483,647.
int32_t Saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v); }

IRInst* NewInst(O::Op op, Compiler* c) { return new (c->MakeAp(Compiler::kIRArena)) IRInst(op, c); }

}  // namespace

bool IsMemInit(const IRInst* inst) {
  return inst->opInfo->opcode == O::IrMemInit && inst->operands[0].regType == O::kRegSMB;
}
bool IsMemIndex(const IRInst* inst) { return inst->opInfo->opcode == O::IrMemIndex; }
// Unlike IsScratchLoadForSpilling, this asks for no spill-reload flag, so it takes in the shader's
// own loads too.
bool IsScratchLoad(const IRInst* inst) {
  const uint32_t k = inst->opInfo->opKind;
  return k >= 41 && k <= 43 && inst->opInfo->opcode != O::IrCbLoad;
}
int32_t MemIndexBuffer(const IRInst* inst) { return static_cast<int32_t>(inst->kindData[kMemIndexBuffer]); }
int32_t MemIndexSlot(const IRInst* inst) { return static_cast<int32_t>(inst->kindData[kMemIndexSlot]); }
void SetMemIndexSlot(IRInst* inst, int32_t slot) { inst->kindData[kMemIndexSlot] = static_cast<uint32_t>(slot); }

// ---------------------------------------------------------------- the table

int32_t CFG::AllocateScratchBuffer() {
  // Takes the lowest free number. Full words are skipped whole, then single bits are tested: with
  // 0 to 32 in use, word 0 is skipped, bit 32 is found set and 33 is the answer.
  bitset* set = InUse(this);
  uint64_t word = 0;
  while (word < set->wordCount && set->Words()[word] == 0xFFFFFFFFu) ++word;
  int64_t n = -1;
  for (uint64_t i = word * 32; i < set->bitCount; ++i) {
    if (!set->Test(i)) {
      n = static_cast<int64_t>(i);
      break;
    }
  }
  // Every number is taken, so the first one past the set is used, after growing the set to hold
  // it. The limit is still checked by the overload called below.
  if (n < 0) {
    n = static_cast<int64_t>(set->bitCount);
    GrowInUse(this, n);
  }
  return AllocateScratchBuffer(static_cast<int>(n));
}

int32_t CFG::AllocateScratchBuffer(int number) {
  // The kept set holds 1,024 numbers, and the numbers come from the IL: one
  // outside it would grow the table without bound or mark past the set.
  if (number < 0 || number >= kScratchBufferLimit) compiler->FailWithoutRetry(kResultUnsupportedOperand);
  if (static_cast<uint64_t>(number) >= InUse(this)->bitCount) GrowInUse(this, number);
  RecordScratchBuffer(number);
  return number;
}

// Marks the number as used and sets its size to 0, also when it was recorded before. A dimension
// must therefore be set after this call, not ahead of it.
void CFG::RecordScratchBuffer(int number) {
  if (number < 0 || number >= kScratchBufferLimit) compiler->FailWithoutRetry(kResultUnsupportedOperand);
  if (static_cast<uint64_t>(number) >= InUse(this)->bitCount) GrowInUse(this, number);
  scratchBuffersInUse->Set(static_cast<uint64_t>(number));
  // The sizes and the kept set are created together. The kept set never grows, which is why the
  // limit is checked above.
  if (scratchBufferSizes == nullptr) {
    Arena* ir = compiler->MakeAp(Compiler::kIRArena);
    scratchBufferSizes = Vector<int32_t>::Create(ir, 2);
    scratchBuffersKept = bitset::Create(ir, kScratchBufferLimit);
  }
  (*scratchBufferSizes)[static_cast<size_t>(number)] = 0;
}

void CFG::ReleaseScratchBuffer(int number) {
  // A number that was never in the set is ignored, so releasing it is harmless.
  if (number < 0 || scratchBuffersInUse == nullptr || static_cast<uint64_t>(number) >= scratchBuffersInUse->bitCount) {
    return;
  }
  scratchBuffersInUse->Reset(static_cast<uint64_t>(number));
  // With size 0 the buffer no longer adds to the offsets of higher numbers. Offsets already
  // written into instructions stay as they are.
  if (scratchBufferSizes != nullptr && static_cast<uint32_t>(number) < scratchBufferSizes->Count()) {
    (*scratchBufferSizes)[static_cast<uint32_t>(number)] = 0;
  }
}

// Keeps the instruction and the CFG's table in step; offsets are summed from the table. The
// instruction's words are written even when its buffer number has no place in the table.
void CFG::SetMemDimension(IRInst* memInit, int d) {
  memInit->kindData[kMemInitDimension] = static_cast<uint32_t>(d);
  memInit->kindData[kMemInitDimensionCopy] = static_cast<uint32_t>(d);
  const int b = static_cast<int>(memInit->kindData[kMemInitBuffer]);
  if (scratchBufferSizes == nullptr || b < 0 || b >= kScratchBufferLimit) return;
  (*scratchBufferSizes)[static_cast<size_t>(b)] = d;
}

// The sum of the sizes of all lower-numbered buffers: with sizes 4, 10 and 6, buffer 2 starts at
// 14. A number past the end gives the sum of all sizes, 20 here, which is how CtTotalScratchBuffer
// gets its result.
int32_t CFG::GetScratchBufferOffset(int b) const {
  if (scratchBufferSizes == nullptr || b < 1) return 0;
  // Dimensions come from IL declarations: summed wide.
  int64_t sum = 0;
  for (uint32_t k = 0; k < scratchBufferSizes->Count() && k < static_cast<uint32_t>(b); ++k) {
    sum += (*scratchBufferSizes)[k];
  }
  return Saturate(sum);
}

int32_t CFG::CtTotalScratchBuffer() const {
  if (scratchBufferSizes == nullptr) return 0;
  return GetScratchBufferOffset(static_cast<int>(scratchBufferSizes->Count()));
}

// ---------------------------------------------------------------- instructions

IRInst* InitMemBuffer(int b, int offset, Compiler* compiler) {
  // The instruction goes into the compiler's current CFG. The dimension is not set here; that is
  // left to SetMemDimension.
  CFG* cfg = compiler->currentCfg;
  IRInst* m = NewInst(O::IrMemInit, compiler);
  m->operands[0].regNum = b;
  m->operands[0].regType = O::kRegSMB;
  m->kindData[kMemInitBuffer] = static_cast<uint32_t>(b);
  m->kindData[kMemInitOffset] = static_cast<uint32_t>(offset);
  Block* entry = cfg->entryBlock;
  entry->InsertBefore(*entry->exitInst, *m);
  return m;
}

IRInst* InitMemIndex(int b, int index, CFG* cfg, Compiler* compiler) {
  IRInst* mi = NewInst(O::IrMemIndex, compiler);
  mi->operands[0].regNum = index;
  mi->operands[0].regType = O::kRegSMI;
  mi->kindData[kMemIndexBuffer] = static_cast<uint32_t>(b);
  mi->kindData[kMemIndexSlot] = static_cast<uint32_t>(index);
  mi->useCount = 0;
  Block* entry = cfg->entryBlock;
  // Each new index goes in front of the earlier ones, and so also ahead of the memory
  // initialisations, which gather at the block's end.
  entry->InsertAfter(*entry->entryInst, *mi);
  // Creates the spill buffer if there is none yet, even when b is another buffer.
  IRInst* spill = cfg->GetMemForSpilling();
  // In spillSlotsFree a set bit is a free slot, so Reset takes it. The range is tested because a
  // literal index can be any number.
  if (static_cast<int>(spill->kindData[kMemInitBuffer]) == b && cfg->spillSlotsFree != nullptr && index >= 0 &&
      static_cast<uint64_t>(index) < cfg->spillSlotsFree->bitCount) {
    cfg->spillSlotsFree->Reset(static_cast<uint64_t>(index));
  }
  return mi;
}

IRInst* FindOrCreateMemIndexForSpilling(IRInst* value, IRInst* memInit, CFG* cfg) {
  Compiler* c = cfg->compiler;
  const int b = static_cast<int>(memInit->kindData[kMemInitBuffer]);
  if (!IsAllocatableValue(value)) {
    if (value == nullptr || value->opInfo->opKind != 32 || !IsLiteralLoad(value) || (DefinedChannels(value) & 1u) == 0) {
      return nullptr;
    }
    // Not remembered in the value, so every call for a literal makes a new memory index.
    return InitMemIndex(b, static_cast<int32_t>(GetKonst(value, 0).value), cfg, c);
  }
  // A value spilled before keeps its index and takes no second slot.
  if (value->spillIndex != nullptr) return value->spillIndex;
  bitset* free = cfg->spillSlotsFree;
  int64_t slot = -1;
  for (uint64_t w = 0; free != nullptr && w < free->wordCount && slot < 0; ++w) {
    const uint32_t word = free->Words()[w];
    if (word == 0) continue;
    // The lowest set bit is the first free slot: word 1 with the value 8 gives 32 + 3 = 35. The
    // count of trailing zeros is undefined for 0, hence the skip above.
    const uint64_t bit = w * 32 + static_cast<uint64_t>(__builtin_ctz(word));
    if (bit < free->bitCount) slot = static_cast<int64_t>(bit);
  }
  // Every spill slot taken: there is no place for the value.
  if (slot < 0) return nullptr;
  IRInst* mi = InitMemIndex(b, static_cast<int>(slot), cfg, c);
  // Slots count from 0, so slot 5 needs a dimension of 6. The dimension only grows here.
  if (slot >= static_cast<int32_t>(memInit->kindData[kMemInitDimension])) {
    cfg->SetMemDimension(memInit, static_cast<int>(slot) + 1);
  }
  const IRInst* spill = cfg->spillMemory;
  if (spill != nullptr && static_cast<int>(spill->kindData[kMemInitBuffer]) == b && cfg->spillSlotTable != nullptr) {
    for (int ch = 0; ch < 4; ++ch) {
      // The table has four entries a slot, one for each channel: channel 2 of slot 3 is entry 14.
      // Channels whose mask is 1 are left alone.
      if (value->operands[0].swizzle[ch] != 1) cfg->spillSlotTable[slot * 4 + ch] = mi;
    }
  }
  // Remembered, so that the value keeps one slot.
  value->spillIndex = mi;
  return mi;
}

// Made on first request and then shared by all spills.
IRInst* CFG::GetMemForSpilling() {
  if (spillMemory != nullptr) return spillMemory;
  const int32_t b = AllocateScratchBuffer();
  // The number must be allocated first, as the offset depends on it. The offset is summed from the
  // sizes as they stand now.
  spillMemory = InitMemBuffer(b, GetScratchBufferOffset(b), compiler);
  return spillMemory;
}
