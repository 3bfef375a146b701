// Exec clauses and the end of the main program: the instruction list of each
// block becomes instruction words grouped in clauses of at most six words,
// each clause announced by an EXEC word; allocations become ALLOC words; the
// end of the main program gives the last clause its end form.
//
// Instruction words are written in place at the instruction write pointer.
// A word takes one vector and one scalar operation (a fetch takes both
// slots); an instruction marked as paired with the next leaves its word open
// for that one.
#include <cstring>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/op_tables.h"
#include "backend/target/assembler.h"
#include "backend/target/assembly_inst_fields.h"
#include "backend/target/dask_machine_assembler.h"
#include "backend/target/dask_op_table.h"
#include "backend/target/zentho.h"

using namespace zcode;

namespace {

IRInst* AsInst(DListNode* n) { return static_cast<IRInst*>(n); }

// Op kinds of texture, vertex and memory fetches.
bool IsFetchKind(uint32_t k) {
  switch (k) {
    case 20: case 36: case 37: case 38: case 39: case 41: case 43: case 48: case 49: case 51: case 53: case 54:
      return true;
    default:
      return false;
  }
}

// Op kinds that issue in an ALU slot.
bool IsAluLikeKind(uint32_t k) {
  switch (k) {
    case 6: case 7: case 8: case 11: case 15: case 16: case 17: case 18: case 19: case 21: case 22:
      return true;
    default:
      return k >= 56 && k <= 62;
  }
}

// ALLOC kinds of the allocation pseudo instructions.
AllocKind AllocKindOf(uint32_t op) {
  if (op == OpTables::IrAllocPos) return kAllocPosition;
  if (op == OpTables::IrAllocMem) return kAllocMemory;
  return kAllocParamOrPixel;
}

constexpr uint32_t kUsageWinCoordInterp = 10;

}  // namespace

// ------------------------------------------------------------------- blocks

void DaskMachineAssembler::AssembleBlock(Block* block) {
  const uint32_t n = predicateStack->Count();
  assembler->AssignPredicates(block->insts, n != 0 ? (*predicateStack)[n - 1] : 0);
  if (block->loopDepth > maxLoopDepth) maxLoopDepth = block->loopDepth;

  const int32_t wordsBefore = numInstWords;
  block->Assemble(*assembler);

  if ((block->flags & kBlockAssembleFlag) != 0 && numInstWords == wordsBefore) {
    for (uint32_t k = 0; k < block->NumSuccessors(); ++k) {
      if (Block* s = block->GetSuccessor(static_cast<int>(k))) s->flags |= kBlockAssembleFlag;
    }
  }
  if (block->IsExit()) FinishShaderMain();
}

// ------------------------------------------------------------------ CF words

void DaskMachineAssembler::EmitExec_base(uint32_t serialize, uint32_t vcache, uint32_t address, uint32_t count) {
  CfWord w = MakeExecCf(kCfExec, address, count, serialize);
  w.Set(cf::kExecVcache, vcache);
  AppendCfWord(w);
}

void DaskMachineAssembler::EmitExec(uint32_t serialize, uint32_t vcache, uint32_t count) {
  // A program that starts with a clause of one fetch makes that fetch wait.
  if (count == 1 && numCfWords == 0 && numFetches == 1) serialize |= 0x2;
  EmitExec_base(serialize, vcache, static_cast<uint32_t>(numInstWords) - count, count);
}

void DaskMachineAssembler::EmitAlloc(uint32_t size, uint32_t kind) {
  if (numCfWords == 0 && compiler->currentCfg != nullptr) compiler->currentCfg->firstIsFetchOrAlloc = 1;
  AppendCfWord(MakeAllocCf(size, static_cast<AllocKind>(kind & 3)));
}

void DaskMachineAssembler::EmitCfNop() { AppendCfWord(CfWord{}); }

void DaskMachineAssembler::FillNop() {
  CheckInstRoom();
  InstWord w = InstWord::Load(instWrite);
  // Bits 6, 7, 14, 24 and 25 of dword 0 survive.
  const uint32_t keep = w.dw[0] & 0x030040C0u;
  w = InstWord{};
  w.dw[0] |= keep;
  w.Store(instWrite);
}

// ------------------------------------------------------------ list assembly

namespace {

// What AssembleIRList keeps for the list being assembled.
struct ClauseState {
  uint32_t count = 0;      // instruction words in the open clause
  uint32_t serialize = 0;  // its SERIALIZE value
  bool open = false;       // a word was added since the last exec word
  bool pending = false;    // the current word is not yet closed
  bool vectorUsed = false;
  bool scalarUsed = false;
  bool firstWait = false;
};

}  // namespace

void DaskMachineAssembler::AssembleIRList(DList& list, bool firstWait) {
  ClauseState st;
  st.firstWait = firstWait;
  CFG* cfg = compiler->currentCfg;

  auto closeWord = [&] {
    instWrite += kInstWordBytes;
    ++numInstWords;
    ++st.count;
    st.vectorUsed = st.scalarUsed = false;
    st.pending = false;
  };
  auto flush = [&] {
    EmitExec(st.serialize, 0, st.count);
    st.count = 0;
    st.serialize = 0;
    st.open = false;
    st.pending = false;
  };
  // A half-filled word is closed before anything that ends its clause, so
  // that no instruction is lost.
  auto closePendingWord = [&] {
    if (st.pending && (st.vectorUsed || st.scalarUsed)) closeWord();
    st.pending = false;
  };

  DListNode* node = list.First();
  while (node != nullptr) {
    IRInst* inst = AsInst(node);
    DListNode* next = node->Next();
    if ((inst->flags & kInstAlive) == 0) {
      node = next;
      continue;
    }
    const uint32_t op = inst->opInfo->opcode;

    // Expansions: assembly goes on with the first instruction they make.
    if (op == OpTables::IrLit) {
      if (st.count >= 4) {
        closePendingWord();
        flush();
      }
      node = ReplaceLit(inst);
      continue;
    }
    if (op == OpTables::IrFetchTextureMapBias || op == OpTables::IrFetchTextureLOD) {
      IRInst* lod = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrSetTexLod, compiler);
      lod->operands[1].Copy(&inst->operands[1]);
      const uint8_t w = inst->operands[1].swizzle[3];
      lod->operands[1].swizzle = SwizzleOrMaskInfo(w, w, w, w);
      lod->numInputs = 1;
      lod->operands[0].regNum = 0;
      lod->operands[0].regType = OpTables::kRegLOD;
      lod->operands[0].swizzle = SwizzleOrMaskInfo(0x01010101u);
      lod->kindData[0] = inst->kindData[0];
      lod->predSense = inst->predSense;
      lod->flags |= inst->flags & (kInstWaitMark | kInstNotPredicable);
      inst->flags &= ~kInstWaitMark;
      inst->opInfo = compiler->Lookup(OpTables::IrFetchTextureMap);
      if (inst->block != nullptr) {
        inst->block->InsertBefore(*inst, *lod);
      } else {
        lod->InsertBefore(inst);
      }
      node = lod;
      continue;
    }
    if (op == OpTables::IrFetchTextureMapGradients && inst->numInputs == 3) {
      node = ExpandFetchTexGrad(inst);
      continue;
    }

    const uint32_t kind = inst->opInfo->opKind;
    const bool paired = (inst->flags & kInstPairedWithNext) != 0;

    // Pseudo instructions write no word of their own.
    if ((inst->flags & kInstNoWord) != 0) {
      if (kind == 1) {
        closePendingWord();
        if (st.open && st.count > 0) flush();
        EmitAlloc(inst->kindData[0] & 7, AllocKindOf(op));
        st.firstWait = false;
        st.open = false;
        st.pending = false;
      } else if (kind == 33 && inst->GetComponentUsage(0) == static_cast<int>(kUsageWinCoordInterp)) {
        target->psParamGen = 1;
        target->psScreenXY = 1;
        target->psParamGenPos = cfg->EncodingForAsmIgnoreUndef(inst);
      } else if (kind == kOpKindLoadConst && inst->operands[0].regType != OpTables::kRegSMI) {
        AssembleLoadConst(inst, compiler);
      }
      if (st.pending && !paired && (st.vectorUsed || st.scalarUsed)) closeWord();
    } else {
      // Copies that allocation made useless are dropped.
      if ((inst->flags & (kInstPairedWithNext | kInstKeepMove)) == 0 && target->IsRedundantCopy(inst, cfg)) {
        ++assembler->statistics[2];
        const bool scalar = (GetDaskOpTable(static_cast<int>(op), compiler).flags & kOpRowScalar) != 0;
        if (!(st.vectorUsed && scalar)) {
          if ((inst->flags & kInstWaitMark) != 0 && next != nullptr) {
            IRInst* n = AsInst(next);
            if ((n->flags & kInstAlive) != 0 && IsAluLikeKind(n->opInfo->opKind)) n->flags |= kInstWaitMark;
          }
          const bool endsClause = (inst->flags & kInstEndOfClause) != 0;
          inst->Kill(false, compiler);
          // The copy ended its word: the word it was paired into is closed.
          closePendingWord();
          if (st.count == kMaxClauseWords || (st.count > 0 && endsClause)) {
            flush();
          }
          node = next;
          continue;
        }
      }

      if (inst->NumWrittenChannel() == 0 && (inst->flags & kInstCountsAsWriting) == 0) {
        const uint32_t t = inst->operands[0].regType;
        if (t != OpTables::kRegA && t != OpTables::kRegKN && t != OpTables::kRegMFN) ++assembler->statistics[3];
      }
      if (numInstWords == 0 && IsFetchKind(kind) && cfg != nullptr) cfg->firstIsFetchOrAlloc = 1;
      if (!st.vectorUsed && !st.scalarUsed) FillNop();
      CheckInstRoom();

      bool changed = false;
      IRInst* replacement = assembler->ProcessPartialWrites(list, inst, changed);
      if (changed && replacement != nullptr) {
        // The correction goes first; the instruction itself follows it.
        inst = replacement;
        next = replacement->Next();
      } else if (replacement != nullptr) {
        // A correction placed after the group: when the group is this
        // instruction alone it now follows it, and the walk must reach it.
        next = inst->Next();
      }
      const uint32_t k = inst->opInfo->opKind;
      inst->opInfo->Assemble(inst, this, reinterpret_cast<char*>(instWrite), compiler);

      if (IsFetchKind(k)) {
        st.serialize |= 1u << (2 * st.count);
        ++numFetches;
        st.vectorUsed = st.scalarUsed = true;
        if (k == kOpKindVertexFetch) OutputVertexInfo(inst, compiler);
      } else if ((GetDaskOpTable(static_cast<int>(inst->opInfo->opcode), compiler).flags & kOpRowScalar) != 0) {
        st.scalarUsed = true;
      } else {
        st.vectorUsed = true;
      }
      if (st.firstWait || (inst->flags & kInstWaitMark) != 0) st.serialize |= 1u << (2 * st.count + 1);
      st.open = true;
      st.firstWait = false;
      if ((inst->flags & kInstPairedWithNext) != 0) {
        st.pending = true;
      } else if (st.vectorUsed || st.scalarUsed) {
        closeWord();
      }
    }

    if (st.count == kMaxClauseWords || (st.count > 0 && (inst->flags & kInstEndOfClause) != 0)) {
      closePendingWord();
      flush();
    }
    node = next;
  }

  closePendingWord();
  if (st.open && st.count > 0) flush();
}

// --------------------------------------------------------- end of program

void DaskMachineAssembler::FinishShaderMain() {
  EmitExec_base(0, 0, static_cast<uint32_t>(numInstWords), 0);
  uint8_t* finalWord = lastCfWord;
  {
    CfWord w = CfWord::Load(finalWord);
    w.Set(cf::kOpcode, kCfExecEnd);
    w.Store(finalWord);
  }
  const uint32_t finalIndex = static_cast<uint32_t>(numCfWords - 1);

  bool trailing = true;
  bool keep = false;
  int32_t removed = 0;
  uint8_t* newLast = finalWord;
  for (int32_t i = static_cast<int32_t>(finalIndex) - 1; i >= 0; --i) {
    uint8_t* p = CfWordAt(static_cast<uint32_t>(i));
    CfWord w = CfWord::Load(p);
    const uint32_t op = w.Opcode();
    if (op == kCfExecEnd) {
      ++removed;
      newLast = p;
    }
    const bool emptyEnd = (op == kCfExecEnd || op == kCfCondExecEnd || op == kCfCondPredExecEnd) &&
                          (w.bits & (((uint64_t{1} << 28) - 1) << 12)) == 0;
    if (emptyEnd) {
      trailing = true;
      continue;
    }
    if (op == kCfJump && w.Get(cf::kJumpAddr) == finalIndex) {
      trailing = true;
      keep = true;
      continue;
    }
    if (!trailing) {
      if (op == kCfLoop || op == kCfJump) keep = true;
      continue;
    }
    trailing = false;
    switch (op) {
      case kCfExec:
        w.Set(cf::kOpcode, kCfExecEnd);
        ++removed;
        newLast = p;
        break;
      case kCfExecCond:
        w.Set(cf::kOpcode, kCfCondExecEnd);
        break;
      case kCfCondPredExec:
        w.Set(cf::kOpcode, kCfCondPredExecEnd);
        break;
      case kCfLoop:
      case kCfJump:
        keep = true;
        break;
      default:
        break;
    }
    w.Store(p);
  }

  if (!keep) {
    lastCfWord = newLast;
    numCfWords -= removed;
    cfWrite -= static_cast<size_t>(removed) * kCfWordBytes;
    // Later writers expect the words past the write pointer to be zero.
    std::memset(cfWrite, 0, static_cast<size_t>(removed) * kCfWordBytes);
  }
}
