// A generator of structured shader graphs for SSA construction, driven by a
// stream of bytes: nested ifs and loops, up to three subroutines called from
// the main program or from earlier subroutines, and moves and adds over a few
// temporaries and one G and one MEM register. The graph has the shape the IL
// translation gives: call blocks have their return point as only successor,
// and the subroutine bodies are chained after the exit block (exit -> entry of
// the first subroutine, exit of each subroutine -> entry of the next). Every
// block's scope entry is set, and the non-local set names every temporary.
//
// Header only; used by the tests, the fuzz target and the benchmark. Build
// runs under the Compiler's jump point: the generator keeps no object with a
// destructor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/vreg_info.h"
#include "backend/ir/vreg_table.h"

namespace vxtest {

// Bytes in order, then zeros.
class ByteSource {
 public:
  ByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t Next(uint32_t range) {
    uint32_t v = at_ < size_ ? data_[at_] : 0u;
    ++at_;
    return range == 0 ? 0u : v % range;
  }
  bool Exhausted() const { return at_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class StructuredShader {
 public:
  static constexpr int kTemps = 5;
  static constexpr int kMaxSubroutines = 3;
  static constexpr int kMaxDepth = 4;

  // cfg: a current CFG with its entry and exit blocks and an initialised
  // register table (vxtest::NewShaderGraph and VRegTable::Init).
  // With fill, the main program goes on until the budgets are spent.
  StructuredShader(Compiler* c, CFG* cfg, ByteSource& bytes, int blockBudget, int instructionBudget,
                   bool fill = false)
      : c_(c), cfg_(cfg), bytes_(bytes), blocksLeft_(blockBudget), instsLeft_(instructionBudget), fill_(fill) {}

  void Build() {
    for (int t = 0; t < kTemps; ++t) temps_[t] = cfg_->vregTable->FindOrCreate(OpTables::kRegR, t, 0);
    memory_[0] = cfg_->vregTable->FindOrCreate(OpTables::kRegG, 0, 0);
    memory_[1] = cfg_->vregTable->FindOrCreate(OpTables::kRegMEM, 0, 0);
    Block* entry = cfg_->entryBlock;
    Block* exit = cfg_->exitBlock;
    entry->functionEntry = entry;
    exit->functionEntry = entry;

    subroutines_ = static_cast<int>(bytes_.Next(kMaxSubroutines + 1));
    for (int s = 0; s < subroutines_; ++s) {
      SubrEntryBlock* e = new (Ir()) SubrEntryBlock(c_);
      SubrExitBlock* x = new (Ir()) SubrExitBlock(c_);
      e->exitBlock = x;
      x->entryBlock = e;
      e->functionEntry = e;
      x->functionEntry = e;
      entries_[s] = e;
      exits_[s] = x;
    }
    // Main program first (it may call every subroutine), then the bodies.
    scope_ = -1;
    Block* first = NewBlock();
    Block::MakePredAndSuccEdge(entry, first);
    Block* end = Statements(first, 0);
    while (fill_ && Room()) end = Statements(end, 0);
    // Every subroutine is called: the ones nobody calls yet get a call at
    // the end of the main program (a subroutine calls only later ones, so
    // walking them in order reaches all).
    for (int s = 0; s < subroutines_; ++s) {
      if (entries_[s]->callers->Count() == 0) end = CallTo(end, s);
    }
    Consume(end);
    Block::MakePredAndSuccEdge(end, exit);
    // The bodies follow the exit block, each chained to the one before.
    Block* chain = exit;
    for (int s = 0; s < subroutines_; ++s) {
      scope_ = s;
      SubrEntryBlock* e = entries_[s];
      cfg_->Append(*e);
      Block::MakePredAndSuccEdge(chain, e);
      Block* body = NewBlock();
      Block::MakePredAndSuccEdge(e, body);
      Block* bodyEnd = Statements(body, 1);
      cfg_->Append(*exits_[s]);
      Block::MakePredAndSuccEdge(bodyEnd, exits_[s]);
      chain = exits_[s];
    }
    // Every temporary counts as read outside its block; MEM reads as well.
    bitset* nonLocal = bitset::Create(Ir(), static_cast<uint64_t>(c_->tempCounter) + 1);
    for (uint64_t w = 0; w < nonLocal->wordCount; ++w) nonLocal->Words()[w] = 0xFFFFFFFFu;
    cfg_->nonLocalSet = nonLocal;
    cfg_->memoryReadFlag = 1;
  }

  int Instructions() const { return instructions_; }

 private:
  Arena* Ir() { return c_->MakeAp(Compiler::kIRArena); }

  // A plain block of the current scope, in the block list: before the exit
  // block for the main program, at the end for a subroutine body.
  Block* NewBlock() {
    Block* b = new (Ir()) Block(c_);
    Place(b);
    return b;
  }
  void Place(Block* b) {
    --blocksLeft_;
    if (scope_ < 0) {
      cfg_->InsertBefore(*cfg_->exitBlock, *b);
      b->functionEntry = cfg_->entryBlock;
    } else {
      cfg_->Append(*b);
      b->functionEntry = entries_[scope_];
    }
  }

  bool Room() const { return blocksLeft_ > 8 && instsLeft_ > 0; }

  Block* Statements(Block* cur, int depth) {
    int n = static_cast<int>(bytes_.Next(4)) + 1;
    for (int k = 0; k < n && Room(); ++k) {
      switch (bytes_.Next(8)) {
        case 0:
        case 1:
        case 2:
          Assign(cur);
          break;
        case 3:
          if (depth < kMaxDepth) cur = If(cur, depth);
          break;
        case 4:
          if (depth < kMaxDepth) cur = Loop(cur, depth);
          break;
        case 5: {
          int callee = static_cast<int>(bytes_.Next(kMaxSubroutines));
          if (callee < subroutines_ && callee > scope_) cur = CallTo(cur, callee);
          break;
        }
        case 6: {
          Block* next = NewBlock();
          Block::MakePredAndSuccEdge(cur, next);
          cur = next;
          break;
        }
        default:
          Assign(cur);
          Assign(cur);
          break;
      }
    }
    return cur;
  }

  Block* If(Block* head, int depth) {
    Block* thenSide = NewBlock();
    Block* elseSide = NewBlock();
    Block::MakePredAndSuccEdge(head, thenSide);
    Block::MakePredAndSuccEdge(head, elseSide);
    Block* thenEnd = Statements(thenSide, depth + 1);
    Block* elseEnd = bytes_.Next(2) == 0 ? elseSide : Statements(elseSide, depth + 1);
    Block* join = NewBlock();
    Block::MakePredAndSuccEdge(thenEnd, join);
    Block::MakePredAndSuccEdge(elseEnd, join);
    return join;
  }

  Block* Loop(Block* before, int depth) {
    Block* header = NewBlock();
    Block::MakePredAndSuccEdge(before, header);
    Block* body = NewBlock();
    Block::MakePredAndSuccEdge(header, body);
    Block* bodyEnd = Statements(body, depth + 1);
    Block* latch = NewBlock();
    Block::MakePredAndSuccEdge(bodyEnd, latch);
    Block::MakePredAndSuccEdge(latch, header);
    Block* after = NewBlock();
    Block::MakePredAndSuccEdge(header, after);
    return after;
  }

  Block* CallTo(Block* cur, int s) {
    CallBlock* q = new (Ir()) CallBlock(c_);
    Place(q);
    Block::MakePredAndSuccEdge(cur, q);
    q->calleeEntry = entries_[s];
    entries_[s]->callers->Append(q);
    Block* back = NewBlock();
    Block::MakePredAndSuccEdge(q, back);
    return back;
  }

  VRegInfo* AnyRegister() {
    uint32_t k = bytes_.Next(kTemps + 2);
    return k < kTemps ? temps_[k] : memory_[k - kTemps];
  }

  void Emit(Block* b, IRInst* inst) {
    --instsLeft_;
    ++instructions_;
    cfg_->BUAndDAppendValidate(inst, b);
  }

  void Assign(Block* b) {
    VRegInfo* dst = AnyRegister();
    IRInst* inst;
    switch (bytes_.Next(3)) {
      case 0:
        inst = new (Ir()) IRInst(OpTables::IrMovFloat, c_);
        inst->SetConstArg(cfg_, 1, 1.0f, 2.0f, 3.0f, 4.0f);
        break;
      case 1:
        inst = new (Ir()) IRInst(OpTables::IrMovFloat, c_);
        inst->SetOperandWithVReg(1, AnyRegister());
        break;
      default:
        inst = new (Ir()) IRInst(OpTables::IrAddFloat, c_);
        inst->SetOperandWithVReg(1, AnyRegister());
        inst->SetOperandWithVReg(2, AnyRegister());
        break;
    }
    inst->SetOperandWithVReg(0, dst);
    Emit(b, inst);
  }

  // Reads of every register at the end of the main program.
  void Consume(Block* b) {
    for (int t = 0; t < kTemps; ++t) {
      IRInst* inst = new (Ir()) IRInst(OpTables::IrAddFloat, c_);
      inst->SetOperandWithVReg(0, temps_[(t + 1) % kTemps]);
      inst->SetOperandWithVReg(1, temps_[t]);
      inst->SetOperandWithVReg(2, memory_[t % 2]);
      Emit(b, inst);
    }
  }

  Compiler* c_;
  CFG* cfg_;
  ByteSource& bytes_;
  int blocksLeft_;
  int instsLeft_;
  bool fill_;
  int instructions_ = 0;
  int scope_ = -1;
  int subroutines_ = 0;
  VRegInfo* temps_[kTemps] = {};
  VRegInfo* memory_[2] = {};
  SubrEntryBlock* entries_[kMaxSubroutines] = {};
  SubrExitBlock* exits_[kMaxSubroutines] = {};
};

}  // namespace vxtest
