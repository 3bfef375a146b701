// The IL-to-IR translation: set-up of the translation state, the statement
// loop with the merge point of a merged pair, dispatch by the directive of
// each opcode's translation record, the one-instruction and per-channel
// translations, the operand preparation of expansion programs, and the end
// of stream.
#include "backend/il/il2ir_state.h"
#include "backend/il/il2ir_table.h"
#include "backend/il/il_inst_fields.h"
#include "backend/il/il_inst_iterator.h"
#include "backend/il/il_operand_support.h"
#include "backend/il/il_reader_services.h"
#include "backend/il/il_table_keys.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg_pass_hooks.h"
#include "backend/opcodes/opcode_info.h"

using namespace ilop;

namespace {

// Option flag of the break and continue lowering before loop shaping.
constexpr int kFlagLoweringBeforeLoops = 56;
// Option flag that keeps IEEE variants out.
constexpr int kFlagNoIEEE = 2;
// Operation-property row flag: the operation reads its sources as scalars
// from fixed positions.
constexpr uint32_t kOpRowScalarSources = 0x4;
// CFG flag-word bits of the loop.
constexpr uint32_t kCfgFirstStreamEnds = 0x220000;  // bits 17 and 21
constexpr uint32_t kCfgReflect = 0x80;
constexpr uint32_t kCfgPointSpriteMerge = 0x100000;  // bit 20
constexpr uint32_t kCfgScratchMerge = 0x20000000;    // bit 29
constexpr uint32_t kRangeRegIndexedOutput = 0x20;     // relative-indexing word bit 5

constexpr uint32_t kIEEEControlBit = 1u << 16;
constexpr uint32_t kFineControlBit = 1u << 23;
constexpr uint32_t kOpKindFetch = 20;

Arena* Scratch(CFG* cfg) { return cfg->compiler->MakeAp(Compiler::kScratchArena); }
Arena* Ir(CFG* cfg) { return cfg->compiler->MakeAp(Compiler::kIRArena); }

DList* NewList(Arena* a) {
  DList* l = static_cast<DList*>(a->Malloc(sizeof(DList)));
  l->head.prev = nullptr;
  l->head.next = &l->tail;
  l->tail.prev = &l->head;
  l->tail.next = nullptr;
  return l;
}

bool ScalarSourceRow(CFG* cfg, uint32_t op) {
  HwLimits* t = cfg->compiler->target;
  const OpTableRow* rows = t->GetOpTable();
  return rows != nullptr && op < static_cast<uint32_t>(t->TableSize()) && (rows[op].flags & kOpRowScalarSources) != 0;
}

// Number and IR type of an operand token, the fog remap applied to sources.
void Bind(CFG* cfg, IRInst* inst, int i, uint32_t tok, SwizzleOrMaskInfo swizzle) {
  const OpTables::RegType t = IRType(cfg, ilfmt::RegType(tok));
  const int32_t n = i == 0 ? RegNumber(tok) : SourceNumber(cfg, tok);
  if (i == 0) {
    WriteNum(inst, n, t, swizzle);
  } else {
    ReadNum(inst, i, n, t, swizzle, cfg->compiler);
  }
}

// The destination and sources of a directive-5 or -8 statement.
IRInst* BuildOne(IL2IRState& s, bool perChannel) {
  CFG* cfg = s.cfg;
  ILInstIterator& it = *s.it;
  IL_OpCode* opcode = reinterpret_cast<IL_OpCode*>(it.Inst());
  IRInst* inst = cfg->MakeInst(opcode);
  if (it.NumDst() > 0) {
    IL_Dst* dst = reinterpret_cast<IL_Dst*>(it.Dst(0, 0));
    cfg->ExpandDstModifiers(s.post, opcode, dst, s.loops, 0);
    Bind(cfg, inst, 0, dst->token, SwizzleOrMaskInfo(kAllWritten));
    cfg->SetDstModifiers(s.loops, SwizzleOrMaskInfo(kAllWritten), dst, 0, inst, true);
  }
  const bool scalarRow = !perChannel && ScalarSourceRow(cfg, inst->opInfo->opcode);
  for (uint32_t i = 0; i < it.NumSrc(); ++i) {
    IL_Src* src = reinterpret_cast<IL_Src*>(it.Src(0, i));
    cfg->ExpandSrcModifiers(s.pre, opcode, src, s.loops, nullptr);
    Bind(cfg, inst, static_cast<int>(i) + 1, src->token, kIdentity);
    SwizzleOrMaskInfo sw = scalarRow ? (i == 0 ? kWWWW : kXXXX) : kIdentity;
    cfg->SetSrcModifiers(sw, src, static_cast<int>(i) + 1, inst);
  }
  return inst;
}

// The tail shared by directives 5 and 8: a target that writes one output
// channel per instruction gets the rest by a broadcast move, then pre list,
// instruction, move and post list go to the current block.
void Place(IL2IRState& s, IRInst* inst) {
  CFG* cfg = s.cfg;
  IRInst* broadcast = nullptr;
  if (cfg->compiler->target->CanWriteOnlyOneOutput(inst) && inst->NumWrittenChannel() >= 2) {
    const SwizzleOrMaskInfo mask = inst->operands[0].swizzle;
    int first = 0;
    while (first < 4 && mask[first] == 1) ++first;
    broadcast = NewInst(cfg, OpTables::IrMovFloat);
    broadcast->operands[0] = inst->operands[0];
    broadcast->operands[0].reg = nullptr;
    broadcast->operands[0].parm = nullptr;
    broadcast->operands[0].swizzle = mask;
    ReadNum(broadcast, 1, inst->operands[0].regNum, static_cast<OpTables::RegType>(inst->operands[0].regType),
            ScalarSwizzle[first], cfg->compiler);
    inst->operands[0].swizzle = ScalarMask[first];
  }
  il2ir::AppendList(cfg, s.pre, s.current);
  cfg->BUAndDAppendValidate(inst, s.current);
  if (broadcast != nullptr) cfg->BUAndDAppendValidate(broadcast, s.current);
  il2ir::AppendList(cfg, s.post, s.current);
}

void OneInstruction(IL2IRState& s) { Place(s, BuildOne(s, false)); }

// Directive 8: one instruction per written channel into a new temporary,
// then one move of the temporary into the statement's destination.
void PerChannel(IL2IRState& s) {
  CFG* cfg = s.cfg;
  IRInst* inst = BuildOne(s, true);
  const IRInst::Operand dst = inst->operands[0];
  const SwizzleOrMaskInfo mask = dst.swizzle;
  VRegInfo* temp = NewTemp(cfg);
  inst->operands[0].regNum = temp->number;
  inst->operands[0].regType = OpTables::kRegR;
  const bool scalarRow = ScalarSourceRow(cfg, inst->opInfo->opcode);
  int last = -1;
  for (int c = 0; c < 4; ++c) {
    if (mask[c] != 1) last = c;
  }
  IL_OpCode* opcode = reinterpret_cast<IL_OpCode*>(s.it->Inst());
  // A source's swizzle, read in its fixed scalar position for channel c.
  auto fixPositions = [&](IRInst* one, int c) {
    if (!scalarRow) return;
    static constexpr int kPosition[3] = {3, 0, 2};
    for (int i = 1; i <= 3 && i <= one->numInputs; ++i) {
      IRInst::Operand* op = one->GetOperand(i);
      if (op == nullptr) continue;
      op->swizzle.Set(kPosition[i - 1], op->swizzle[c]);
    }
  };
  for (int c = 0; c < 4 && last >= 0; ++c) {
    if (mask[c] == 1 || c == last) continue;
    IRInst* one = cfg->MakeInst(opcode);
    for (int i = 0; i <= inst->numInputs; ++i) one->CopyOperand(i, inst, i);
    one->operands[0].swizzle = ScalarMask[c];
    fixPositions(one, c);
    AppendTo(s.pre, one);
  }
  if (last >= 0) {
    inst->operands[0].swizzle = ScalarMask[last];
    fixPositions(inst, last);
  }
  IRInst* move = NewInst(cfg, OpTables::IrMovFloat);
  move->operands[0] = dst;
  move->operands[0].reg = nullptr;
  move->operands[0].parm = nullptr;
  ReadNum(move, 1, temp->number, OpTables::kRegR, kIdentity, cfg->compiler);
  AppendTo(s.post, move);
  Place(s, inst);
}

// Directive 6: every row of every operand prepared, the pre list placed;
// the program itself comes with the interpreter.
void ProgramOperands(IL2IRState& s, const IL2IR_INST& record) {
  CFG* cfg = s.cfg;
  ILInstIterator& it = *s.it;
  IL_OpCode* opcode = reinterpret_cast<IL_OpCode*>(it.Inst());
  const uint32_t op = it.GetOp();
  for (uint32_t d = 0; d < it.NumDst(); ++d) {
    for (uint32_t r = 0; r <= numNeighbors(op, 0); ++r) {
      cfg->ExpandDstModifiers(s.post, opcode, reinterpret_cast<IL_Dst*>(it.Dst(r, d)), s.loops, 0);
    }
  }
  il2ir::MarkProjectedFetch(cfg, it);
  for (uint32_t i = 0; i < it.NumSrc(); ++i) {
    for (uint32_t r = 0; r <= numNeighbors(op, i + 1); ++r) {
      cfg->ExpandSrcModifiers(s.pre, opcode, reinterpret_cast<IL_Src*>(it.Src(r, i)), s.loops, nullptr);
    }
  }
  il2ir::AppendList(cfg, s.pre, s.current);
  if (record.program == nullptr) cfg->compiler->FailWithoutRetry(kResultUnsupportedILOpcode);
  il2ir::RunExpansionProgram(s, record.program);
}

// Directive 9: the operands prepared (row 0), the register of the first
// source mapped. No opcode of the table selects it.
void OperandPreparation(IL2IRState& s) {
  CFG* cfg = s.cfg;
  ILInstIterator& it = *s.it;
  IL_OpCode* opcode = reinterpret_cast<IL_OpCode*>(it.Inst());
  for (uint32_t d = 0; d < it.NumDst(); ++d) {
    cfg->ExpandDstModifiers(s.post, opcode, reinterpret_cast<IL_Dst*>(it.Dst(0, d)), s.loops, 0);
  }
  for (uint32_t i = 0; i < it.NumSrc(); ++i) {
    cfg->ExpandSrcModifiers(s.pre, opcode, reinterpret_cast<IL_Src*>(it.Src(0, i)), s.loops, nullptr);
  }
  il2ir::AppendList(cfg, s.pre, s.current);
  if (it.NumSrc() > 0) IRType(cfg, ilfmt::RegType(it.Src(0, 0)[0]));
}

// The first shader's exports of a merged vertex pair become the merge table
// that the second shader's reads of them find.
//
// The table holds output slots 32-63 only: an export to any other slot would
// index outside it and fails as an unsupported operand.
int32_t MergeSlot(Compiler* c, const IRInst* e) {
  const int32_t slot = e->operands[0].regNum;
  if (slot < 32 || slot > 63) c->FailWithoutRetry(kResultUnsupportedOperand);
  return slot - 32;
}

bool IsLiveExport(const IRInst* e) {
  const uint32_t kind = e->opInfo->opKind;
  return (e->flags & kInstAlive) != 0 && (kind == 18 || kind == 14);
}

IRInst* AsInst(DListLink* p) { return static_cast<IRInst*>(static_cast<DListNode*>(p)); }

// f(export, merge-table index) for each live export of the first shader
// (they stand in the exit block); f may kill the export.
template <class F>
void ForEachExport(CFG* cfg, F&& f) {
  Block* exit = cfg->exitBlock;
  DListLink* p = exit->entryInst->next;
  while (p != exit->exitInst) {
    IRInst* e = AsInst(p);
    p = p->next;
    if (IsLiveExport(e)) f(e, MergeSlot(cfg->compiler, e));
  }
}

// With register-indexed outputs the values go through a scratch buffer: the
// indexed writes and the exports become stores into it, and the merge table
// holds one load per slot.
void MergeThroughScratch(CFG* cfg) {
  Compiler* c = cfg->compiler;
  // The buffer after every one recorded so far, 32 registers deep.
  const int32_t buffer = cfg->scratchBufferSizes != nullptr ? static_cast<int32_t>(cfg->scratchBufferSizes->Count()) : 0;
  cfg->AllocateScratchBuffer(buffer);
  (*cfg->scratchBufferSizes)[static_cast<uint32_t>(buffer)] = 32;
  cfg->rangeFlags &= ~(0x2u | kRangeRegIndexedOutput);
  cfg->flags |= kCfgScratchMerge;
  VRegInfo* buf = cfg->vregTable->FindOrCreate(OpTables::kRegSMB, buffer, 0);
  // A store of value into the buffer, placed before `at`; the caller gives
  // its address (input 1) with `address`.
  auto store = [&](IRInst* at, SwizzleOrMaskInfo mask, VRegInfo* value, auto&& address) {
    IRInst* st = NewInst(cfg, OpTables::IrScratchStore);
    WriteReg(st, buf, mask);
    address(st);
    ReadReg(st, 2, value, kIdentity);
    at->block->InsertBefore(*at, *st);
    cfg->BuildUsesAndDefs(*st);
  };
  // The register-indexed output writes.
  for (DListNode* n = cfg->blocks.First(); n != nullptr; n = n->Next()) {
    Block* b = static_cast<Block*>(n);
    DListLink* p = b->entryInst->next;
    while (p != b->exitInst) {
      IRInst* i = AsInst(p);
      p = p->next;
      if ((i->flags & kInstAlive) == 0 || i->operands[0].regType != static_cast<uint32_t>(OpTables::kRegORI)) continue;
      if (i->numInputs < 1) c->FailWithoutRetry(kResultInternal);
      VRegInfo* t = NewTemp(cfg);
      IRInst* mov = NewInst(cfg, OpTables::IrMovFloat);
      WriteReg(mov, t, SwizzleOrMaskInfo(kAllWritten));
      const IRInst::Operand* last = i->GetOperand(i->numInputs);
      IRInst::Operand* m = OperandOf(mov, 1, c);
      m->Copy(last);
      m->parm = nullptr;
      b->InsertBefore(*i, *mov);
      cfg->BuildUsesAndDefs(*mov);
      store(i, i->operands[0].swizzle, t, [&](IRInst* st) {
        IRInst::Operand* a = OperandOf(st, 1, c);
        a->Copy(i->GetOperand(1));
        a->parm = nullptr;
      });
      i->Kill(false, c);
    }
  }
  // The exports whose values are used.
  ForEachExport(cfg, [&](IRInst* e, int32_t element) {
    VRegInfo* r = e->GetOperand(1)->reg;
    if (r != nullptr && r->uses != nullptr && r->uses->Count() > 0) {
      store(e, SwizzleOrMaskInfo(kAllWritten), r, [&](IRInst* st) { ReadInt(st, cfg, 1, element); });
    }
    e->Kill(false, c);
  });
  for (int32_t k = 0; k < 32; ++k) {
    IRInst* load = NewInst(cfg, OpTables::IrScratchLoad);
    WriteReg(load, NewTemp(cfg), SwizzleOrMaskInfo(kAllWritten));
    ReadReg(load, 1, buf, kIdentity);
    ReadInt(load, cfg, 2, k);
    cfg->mergeTable[k] = load;
  }
}

void MergePoint(IL2IRState& s) {
  CFG* cfg = s.cfg;
  Compiler* c = cfg->compiler;
  if ((cfg->flags & kCfgScratchMerge) != 0 || (cfg->rangeFlags & kRangeRegIndexedOutput) != 0) {
    MergeThroughScratch(cfg);
  } else {
    ForEachExport(cfg, [&](IRInst* e, int32_t index) {
      VRegInfo* r = e->GetOperand(1)->reg;
      IRInst* mov = NewInst(cfg, OpTables::IrMovFloat);
      if (r != nullptr) {
        WriteNum(mov, r->GetEffectiveName(), r->type, SwizzleOrMaskInfo(kNoneWritten));
        ReadNum(mov, 1, r->GetEffectiveName(), r->type, kIdentity, c);
        if (r->IsLoopIndexedSet()) mov->destRelOffset = static_cast<uint32_t>(r->GetRelAddrOffset());
      }
      cfg->mergeTable[index] = mov;
      e->Kill(false, c);
    });
  }
  c->target->SetMergeFlags(cfg, c);
}

// Register types a stream operand may not name: those above the stream
// format's last one, which include the translation's own internal types, and
// "out" (68), which this back end has no register for: its entry in the
// register map is the translation's own type of an address-indexed constant,
// and a stream operand taking it would read or write such a set without the
// index computation that defines it.
void RefuseInternalRegisterTypes(const ILInstIterator& it, Compiler* c) {
  auto check = [c](const uint32_t* tok) {
    if (tok == nullptr || ilfmt::RegType(*tok) < IL_REGTYPE_OUT) return;
    c->NoteResultDetail("IL register type %u", ilfmt::RegType(*tok));
    c->FailWithoutRetry(kResultUnsupportedOperand);
  };
  for (uint32_t i = 0; i < it.NumDst(); ++i) check(it.Dst(0, i));
  for (uint32_t i = 0; i < it.NumSrc(); ++i) check(it.Src(0, i));
}

// An operation's result cannot go to a constant register, a literal or a
// constant buffer: they are read-only, and a later read of one finds the
// value of no instruction there. Declarations, which name constants as their
// operand, do not come here.
void RefuseConstantDestinations(const ILInstIterator& it, Compiler* c) {
  for (uint32_t i = 0; i < it.NumDst(); ++i) {
    const uint32_t* tok = it.Dst(0, i);
    if (tok == nullptr) continue;
    switch (ilfmt::RegType(*tok)) {
      case IL_REGTYPE_CONST_BOOL:
      case IL_REGTYPE_CONST_FLOAT:
      case IL_REGTYPE_CONST_INT:
      case IL_REGTYPE_LITERAL:
      case IL_REGTYPE_CONST_HALF:
      case IL_REGTYPE_BUFF:
      case IL_REGTYPE_IMMED_CONST_BUFF:
        break;
      default:
        continue;
    }
    c->NoteResultDetail("IL register type %u as destination", ilfmt::RegType(*tok));
    c->FailWithoutRetry(kResultUnsupportedOperand);
  }
}

void EndOfStream(IL2IRState& s) {
  CFG* cfg = s.cfg;
  Compiler* c = cfg->compiler;
  if (cfg->shaderKind == 4 && cfg->pendingLdsSizeInst != nullptr) {
    const int32_t v = 16 * cfg->patchConstOutputCount;
    cfg->pendingLdsSizeInst->SetConstArg(cfg, 1, v, v, v, v);
    IRInst* fence = NewInst(cfg, OpTables::IrFence);
    WriteNum(fence, 0, OpTables::kRegF_T, SwizzleOrMaskInfo(kAllWritten));
    ReadNum(fence, 1, 0, OpTables::kRegLDS, kIdentity, c);
    SetLdsFence(fence, 1);
    cfg->exitBlock->Append(*fence);
    cfg->BuildUsesAndDefs(*fence);
  }
  cfg->ProcessDrawTimeConstantsAfter();
  il2ir::CheckSubroutinesClosed(s);
  if (cfg->subroutineEntries == nullptr || cfg->subroutineEntries->Count() == 0) {
    Block::MakePredAndSuccEdge(s.current, cfg->exitBlock);
  }
  const bool pointSprite = (cfg->flags & kCfgPointSpriteMerge) != 0;
  cfg->flags |= kCfgILTranslated;
  if (pointSprite) c->target->ExpandForMergePointSprite(c);
  cfg->CanonicalizeGraph(cfg->entryBlock, cfg->exitBlock);
}

// Translates the current statement by the directive of its opcode's record.
void Dispatch(IL2IRState& s, uint32_t directive, const IL2IR_INST& record, uint32_t op) {
  switch (directive) {
    case IL2IR_OWN_HANDLER_0:
    case IL2IR_OWN_HANDLER:
      if (!il2ir::TranslateDeclaration(s, op) && !il2ir::TranslateSubroutine(s, op) && op == IL_OP_EMIT) {
        // Outside a merged pair's first stream an EMIT names no operation.
        s.cfg->compiler->FailWithoutRetry(kResultUnsupportedILOpcode);
      }
      break;
    case IL2IR_NOT_TRANSLATED:
      // The iterator delivers statements of this kind that carry
      // meaning: an inlined function's end, a constant buffer and the
      // switch statements it flattened.
      il2ir::TranslateSubroutine(s, op) || il2ir::TranslateDeclaration(s, op) || il2ir::TranslateSwitch(s, op);
      break;
    case IL2IR_UNSUPPORTED:
      s.cfg->compiler->FailWithoutRetry(kResultUnsupportedILOpcode);
    case IL2IR_ONE_INST:
      OneInstruction(s);
      break;
    case IL2IR_EXPANSION:
      ProgramOperands(s, record);
      break;
    case IL2IR_PER_CHANNEL:
      PerChannel(s);
      break;
    case IL2IR_OPERAND_PREP:
      OperandPreparation(s);
      break;
    default:
      break;
  }
}

// A statement of an operation that computes one value from one channel of
// each source (ilfmt::IsOneChannelOp) whose written channels name different
// source channels, `rsq r1.xy__, r2.xyyy` say, means one value per channel.
// The operation reads its sources in a fixed position, so it is translated
// once per written channel: each pass writes that channel alone and reads,
// from every source, the channel that channel names. A destination that is
// also a source is taken in an order where no pass reads a channel an
// earlier pass wrote; when no such order exists the statement is left whole.
// Answers whether the statement was translated.
bool TranslateByChannel(IL2IRState& s, uint32_t directive, const IL2IR_INST& record, uint32_t op) {
  constexpr uint32_t kMaxSources = 2;
  ILInstIterator& it = *s.it;
  const uint32_t sources = it.NumSrc();
  if (!ilfmt::IsOneChannelOp(op) || it.NumDst() != 1 || sources == 0 || sources > kMaxSources) return false;
  uint32_t* dst = it.Dst(0, 0);
  uint32_t* src[kMaxSources] = {};
  uint32_t srcMod[kMaxSources] = {};
  for (uint32_t i = 0; i < sources; ++i) {
    src[i] = it.Src(0, i);
    if (!ilfmt::HasMod(src[i][0])) return false;
    srcMod[i] = src[i][1];
  }
  if (!ilfmt::HasMod(dst[0])) return false;
  const uint32_t dstMod = dst[1];
  // Select and negate of the channel of source i that channel c reads.
  auto read = [&](uint32_t i, uint32_t c) { return (srcMod[i] >> (4 * c)) & 0xFu; };
  uint32_t written[4];
  uint32_t count = 0;
  bool differ = false;
  for (uint32_t c = 0; c < 4; ++c) {
    if (ilfmt::DstWriteMode(dstMod, c) != 1) continue;
    written[count++] = c;
    for (uint32_t i = 0; i < sources; ++i) {
      if (read(i, c) != read(i, 3)) differ = true;
    }
  }
  if (!differ) return false;
  bool alias[kMaxSources] = {};
  bool anyAlias = false;
  for (uint32_t i = 0; i < sources; ++i) {
    alias[i] = ilfmt::RegType(dst[0]) == ilfmt::RegType(src[i][0]) &&
               (ilfmt::RegNum(dst[0]) == ilfmt::RegNum(src[i][0]) || ilfmt::RelMode(dst[0]) != 0 ||
                ilfmt::RelMode(src[i][0]) != 0);
    anyAlias = anyAlias || alias[i];
  }
  // Whether the passes in this order (reversed or not) read only channels no
  // earlier pass wrote.
  auto orderHolds = [&](bool reversed) {
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t later = written[reversed ? count - 1 - k : k];
      for (uint32_t j = 0; j < k; ++j) {
        const uint32_t earlier = written[reversed ? count - 1 - j : j];
        for (uint32_t i = 0; i < sources; ++i) {
          if (alias[i] && (read(i, later) & 0x7u) == earlier) return false;
        }
      }
    }
    return true;
  };
  bool reversed = false;
  if (anyAlias && !orderHolds(false)) {
    if (!orderHolds(true)) return false;
    reversed = true;
  }
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t c = written[reversed ? count - 1 - k : k];
    uint32_t modes = 0;
    for (uint32_t d = 0; d < 4; ++d) {
      uint32_t mode = ilfmt::DstWriteMode(dstMod, d);
      // The channels written with 0.0 or 1.0 go with the last pass.
      if (d == c) {
        mode = 1;
      } else if (mode == 1 || k + 1 != count) {
        mode = 0;
      }
      modes |= mode << (2 * d);
    }
    dst[1] = (dstMod & ~0xFFu) | modes;
    for (uint32_t i = 0; i < sources; ++i) src[i][1] = (srcMod[i] & ~0xFFFFu) | read(i, c) * 0x1111u;
    Dispatch(s, directive, record, op);
  }
  dst[1] = dstMod;
  for (uint32_t i = 0; i < sources; ++i) src[i][1] = srcMod[i];
  return true;
}

}  // namespace

namespace il2ir {

void Chain(IL2IRState& s, Block* b, Block* after, bool keep) {
  CFG* cfg = s.cfg;
  b->loopDepth = s.loopDepth;
  b->cfg = cfg;
  cfg->InsertAfter(*after, *b);
  cfg->InvalidateBlockOrders();
  Block::MakePredAndSuccEdge(after, b);
  if (!keep) {
    s.current = b;
    s.insertion = b;
  }
}

void AppendList(CFG* cfg, DList* list, Block* block) { cfg->InsertModInstructionsPost(list, block); }

}  // namespace il2ir

void CFG::InsertModInstructionsPost(DList* list, Block* block) {
  while (!list->IsEmpty()) {
    IRInst* inst = static_cast<IRInst*>(list->First());
    inst->DListNode::Remove();
    BUAndDAppendValidate(inst, block);
  }
}

IRInst* CFG::MakeInst(IL_OpCode* opcode) {
  Compiler* c = compiler;
  const uint32_t tok = opcode->token;
  const uint32_t op = tok & 0xFFFFu;
  const IL2IR_INST* table = ILCurrentTable(c);
  IRInst* inst = NewInst(this, static_cast<OpTables::Op>(table[op].irOpcode));
  auto use = [&](OpTables::Op ir) { inst->opInfo = c->Lookup(ir); };
  if ((tok & kIEEEControlBit) != 0 && !c->OptFlagIsOn(kFlagNoIEEE) && c->target->SupportIEEEFloatMath()) {
    switch (op) {
      case IL_OP_DP3: use(OpTables::IrDot3IEEE); break;
      case IL_OP_DP4: use(OpTables::IrDot4IEEE); break;
      case IL_OP_MAD: use(OpTables::IrMulAddIEEE); break;
      case IL_OP_MAX: use(OpTables::IrMaxDx10); break;
      case IL_OP_MIN: use(OpTables::IrMinDx10); break;
      case IL_OP_MUL: use(OpTables::IrMulIEEE); break;
      default: break;
    }
  }
  if ((op == IL_OP_DSX || op == IL_OP_DSY) && (tok & kFineControlBit) != 0 && inst->opInfo->opKind == kOpKindFetch &&
      (inst->opInfo->fetchFlags & 0x2) != 0) {
    inst->flags2 |= kInst2FineDerivative;
  }
  if (op == IL_OP_CVT) {
    const uint32_t from = (tok >> 16) & 0xFu;
    const uint32_t to = (tok >> 20) & 0xFu;
    // Types 6-15 name no row or column of the conversion table.
    if (from >= kCvtTypes || to >= kCvtTypes) c->FailWithoutRetry(kResultUnsupportedILOpcode);
    uint32_t ir = il2ir_cvt_op[to][from];
    if (ir == OpTables::IrFlt32ToFlt16 || ir == OpTables::IrFlt16ToFlt32) ir = OpTables::IrMovFloat;
    use(static_cast<OpTables::Op>(ir));
  }
  return inst;
}

void RunIL2IR(CFG* cfg, ILInstIterator& it) {
  Compiler* c = cfg->compiler;
  Arena* scratch = Scratch(cfg);
  IL2IRState& s = *new (scratch->Malloc(sizeof(IL2IRState))) IL2IRState();
  s.cfg = cfg;
  s.it = &it;
  const int resources = c->target->resourceCount > 0 ? c->target->resourceCount : 1;
  s.resourceDeclared = bitset::Create(scratch, static_cast<uint64_t>(resources));
  s.loops = stack<LoopHeader*>::Create(scratch);
  s.ifs = stack<IfHeader*>::Create(scratch);
  s.switches = stack<void*>::Create(scratch);
  cfg->returnBlocks = Vector<IRInst*>::Create(scratch);
  cfg->breakBlocks = nullptr;
  cfg->continueBlocks = nullptr;
  if (c->OptFlagIsOn(kFlagLoweringBeforeLoops)) {
    cfg->breakBlocks = Vector<Block*>::Create(Ir(cfg));
    cfg->continueBlocks = Vector<Block*>::Create(Ir(cfg));
  }
  s.instanceIdReg = -1;
  s.instanceIdMask = 0;
  // The list type takes the key functions and the bucket count it is given.
  cfg->functionTables = new (Ir(cfg))
      AssociatedList<Vector<int>*>(Ir(cfg), CmpTableIndex, HashTableIndex, AssociatedList<Vector<int>*>::kDefaultBuckets);
  cfg->interfacePointers = new (Ir(cfg))
      AssociatedList<Vector<int>*>(Ir(cfg), CmpTableIndex, HashTableIndex, AssociatedList<Vector<int>*>::kDefaultBuckets);
  il2ir::Chain(s, new (Ir(cfg)) Block(c), cfg->entryBlock);
  s.pre = NewList(scratch);
  s.post = NewList(scratch);
  cfg->rangeFlags = 0;
  cfg->indexedRangeWork = CfgIndexRange{99999, -1};
  cfg->vertexInputRangeWork = CfgIndexRange{99999, -1};
  cfg->highestLiteralReg = -1;
  cfg->ProcessDrawTimeConstantsBefore(it);

  if (it.Step()) {
    s.loopDepth = 0;
    s.subroutine = nullptr;
    s.memExported = false;
    do {
      if (it.MergePoint()) {
        MergePoint(s);
        if (!it.Step()) break;
      }
      cfg->projectedFetch = 0;
      RefuseInternalRegisterTypes(it, c);
      const uint32_t op = it.GetOp();
      if (op == IL_OP_EMIT && (cfg->flags & kCfgFirstStreamEnds) != 0) break;
      if (op == IL_OP_REFLECT) cfg->flags |= kCfgReflect;
      const IL2IR_INST* table = ILCurrentTable(c);
      const IL2IR_INST& record = table[op < kIL2IRRecords ? op : 0];
      const uint32_t directive = NextDirective(op, table);
      if (directive == IL2IR_ONE_INST || directive == IL2IR_EXPANSION || directive == IL2IR_PER_CHANNEL ||
          directive == IL2IR_OPERAND_PREP) {
        RefuseConstantDestinations(it, c);
      }
      if (!TranslateByChannel(s, directive, record, op)) Dispatch(s, directive, record, op);
    } while (it.Step());
  }
  EndOfStream(s);
}

void OutputILOpCode(int, Compiler*) {}
void OutputProcessing(const char*, Compiler*) {}
