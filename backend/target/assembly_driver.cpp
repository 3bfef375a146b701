// The code-emission pass: the Assembler, the walk over the blocks with the
// two shapes that need the view of several blocks (the start of an else side,
// an if that only breaks or continues), the nesting, size and retry checks
// and the output; and the bit-field and bit-set utilities of the assembly
// code.
#include <cstring>
#include <type_traits>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compile_passes.h"
#include "backend/ir/compiler.h"
#include "backend/target/assembler.h"
#include "backend/target/hw_limits.h"
#include "backend/target/machine_assembler.h"

// A failure jumps over the Assembler on CFG::Assemble's stack.
static_assert(std::is_trivially_destructible_v<Assembler>);

Assembler::Assembler(CFG* c, int shader) : compiler(c->compiler), cfg(c) {
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  pendingJumps = Vector<uint32_t>::Create(scratch, 2);
  loopStarts = Vector<uint32_t>::Create(scratch, 2);
  loopBodyStarts = Vector<int32_t>::Create(scratch, 2);
  machineAssembler = compiler->target->GetAssemblyTarget(compiler);
  // A target without an assembler cannot emit code.
  if (machineAssembler == nullptr) compiler->Error(kResultInternal);
  machineAssembler->Init(this, shader, compiler);
}

void Assembler::Release() {
  // The machine assembler went into the scratch arena after the stacks, so it
  // goes first; the stacks then in the reverse order of their creation.
  delete machineAssembler;
  machineAssembler = nullptr;
  InternalVector::Release(loopBodyStarts);
  InternalVector::Release(loopStarts);
  InternalVector::Release(pendingJumps);
  loopBodyStarts = nullptr;
  loopStarts = nullptr;
  pendingJumps = nullptr;
}

void Assembler::AssembleBlock(Block* block) { machineAssembler->AssembleBlock(block); }

void Assembler::EmitElse(IfHeader* ifHeader) { machineAssembler->EmitElse(ifHeader, &ifHeader->insts, compiler); }

bool Assembler::ShaderDoesNotFit() { return machineAssembler->ShaderDoesNotFit(); }

bool IfHeader::AssembleAsConditionalBreakOrContinue(Assembler& assembler, bool isContinue) {
  return assembler.machineAssembler->AssembleAsConditionalBreakOrContinue(this, &insts, isContinue, assembler,
                                                                          compiler);
}

void CFG::AssemblerStats(Assembler& assembler) {
  for (int k = 0; k < 7; ++k) assemblyStats[k] += assembler.statistics[k];
  assembler.machineAssembler->AssemblerStats();
}

void AssembleBlockList(CFG* cfg, Assembler& as) {
  MachineAssembler* ma = as.machineAssembler;
  for (DListNode* n = cfg->blocks.First(); n != nullptr;) {
    Block* b = static_cast<Block*>(n);
    if (b->IsIfHeader()) {
      auto* header = static_cast<IfHeader*>(b);
      bool isContinue = false;
      if (header->IsConditionalBreakOrContinue(isContinue) &&
          header->AssembleAsConditionalBreakOrContinue(as, isContinue)) {
        // The whole if became one word: the footer is not assembled.
        n = header->footer != nullptr ? header->footer->Next() : header->Next();
        continue;
      }
    }
    if (b->NumPredecessors() > 0) {
      Block* p = b->GetPredecessor(0);
      if (p != nullptr && p->IsIfHeader() && static_cast<IfHeader*>(p)->elseBlock == b) {
        ma->EmitElse(static_cast<IfHeader*>(p), &p->insts, cfg->compiler);
      }
    }
    ma->AssembleBlock(b);
    n = n->Next();
  }
}

void CFG::Assemble(unsigned& codeSize, int shader) {
  // A stack object with a trivial destructor: every failure below jumps back
  // to the compile entry over it.
  Assembler as(this, shader);
  MachineAssembler* ma = as.machineAssembler;
  ma->ReInit();

  AssembleBlockList(this, as);

  ma->FinishUp();
  AssemblerStats(as);

  const int maxDepth = compiler->target->maxLoopNesting;
  int depth = 0;
  for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) {
    depth = Max(depth, static_cast<Block*>(n)->loopDepth);
  }
  if (depth > maxDepth) {
    compiler->NoteResultDetail("loops nested %d deep, more than the target's %d", depth, maxDepth);
    compiler->Error(kResultLoopNesting);
  }
  // The size check comes first: a shader that does not fit never asks for a
  // retry after success. The code-4 retry decision is taken inside Error.
  if (ma->ShaderDoesNotFit()) {
    compiler->NoteResultDetail("more than %d instruction slots", compiler->target->codeSizeLimit);
    compiler->Error(kResultDoesNotFit);
  }
  RetryAfterSuccessfulAssembly(compiler);

  ma->OutputCode(codeSize, shader);
  as.Release();
}

// ---- bit fields and bit sets ----

// Both touch only the bytes the field spans (up to five for a 32-bit field
// that starts inside a byte), so a wide field at an odd position is read and
// written whole and no byte past the field is read or written.
uint64_t bfx(const uint8_t* bytes, int pos, int width) {
  if (pos < 1 || width <= 0) return 0;
  if (width > 32) width = 32;
  const int bit = pos - 1;
  const uint8_t* p = bytes + bit / 8;
  const int shift = bit % 8;
  const int span = (shift + width + 7) / 8;
  uint64_t window = 0;
  for (int k = 0; k < span; ++k) window |= uint64_t{p[k]} << (8 * k);
  return (window >> shift) & ((uint64_t{1} << width) - 1);
}

void bfi(uint8_t* bytes, int pos, int width, uint64_t value) {
  if (pos < 1 || width <= 0) return;
  if (width > 32) width = 32;
  const int bit = pos - 1;
  uint8_t* p = bytes + bit / 8;
  const int shift = bit % 8;
  const int span = (shift + width + 7) / 8;
  uint64_t window = 0;
  for (int k = 0; k < span; ++k) window |= uint64_t{p[k]} << (8 * k);
  const uint64_t mask = ((uint64_t{1} << width) - 1) << shift;
  window = (window & ~mask) | ((value << shift) & mask);
  for (int k = 0; k < span; ++k) p[k] = static_cast<uint8_t>(window >> (8 * k));
}

int GetFreeIndex(bitset*& set, int growBy, Arena* arena) {
  const uint64_t count = set->bitCount;
  uint32_t* words = set->Words();
  for (uint64_t w = 0; w * 32 < count; ++w) {
    if (words[w] == 0xFFFFFFFFu) continue;
    for (uint64_t i = w * 32; i < count && i < w * 32 + 32; ++i) {
      if (!set->Test(i)) {
        set->Set(i);
        return static_cast<int>(i);
      }
    }
  }
  if (count < set->wordCount * 32) {
    // The new bit still lies in the last word.
    set->bitCount = count + 1;
  } else {
    const uint64_t grown = count + static_cast<uint64_t>(growBy > 0 ? growBy : 1);
    bitset* bigger = bitset::Create(arena, grown);
    std::memcpy(bigger->Words(), words, static_cast<size_t>(set->wordCount) * sizeof(uint32_t));
    set = bigger;
  }
  set->Set(count);
  return static_cast<int>(count);
}
