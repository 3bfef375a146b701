// Direct export of indexed output elements, on targets that cannot export
// indexed values through general registers. The export's value is assembled
// from writes to an indexed output set, conditional selects, phis and
// partial writes; those instructions are made to write the output register
// themselves, fill moves bring in the channels an input does not already
// provide there, and what is left of the export is hoisted or killed.
#include "backend/ir/arena_containers.h"
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/inst_conversions.h"
#include "backend/ir/inst_queries.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/required_channels.h"
#include "backend/ir/use_links.h"
#include "backend/opt/exports/export_fields.h"

namespace {

// Channel bits (bit c for channel c) of what a write mask writes: every mask
// byte other than 1.
uint32_t MaskBits(const IRInst* i) {
  const SwizzleOrMaskInfo m = i->operands[0].swizzle;
  uint32_t bits = 0;
  for (int c = 0; c < 4; ++c) {
    if (m[c] != 1) bits |= 1u << c;
  }
  return bits;
}

// The written-channel word lives in the instruction's written-channels
// record (one byte per channel) while the walk runs; the scheduler fills
// that record afresh later.
uint32_t WordBits(const IRInst* i) {
  uint32_t bits = 0;
  for (int c = 0; c < 4; ++c) {
    if (i->writtenChannels[c] != 0) bits |= 1u << c;
  }
  return bits;
}
void SetWord(IRInst* i, uint32_t bits) {
  RequiredChannels w;
  for (int c = 0; c < 4; ++c) w.Set(c, (bits >> c) & 1u);
  i->writtenChannels = w;
}

struct DirectWalk {
  CFG* cfg;
  Compiler* c;
  uint32_t stamp;
  OpTables::RegType type;
  int number;
  Vector<IRInst*>* fillInsts;
  Vector<int32_t>* fillOperands;

  // What d writes: its walk word once reached, else its write mask.
  uint32_t Written(const IRInst* d) const {
    if (d == nullptr) return 0;
    return d->walkStamp == stamp ? WordBits(d) : MaskBits(d);
  }
  bool WritesAll(const IRInst* d, uint32_t w) const { return (Written(d) & w) == w; }
  void Queue(IRInst* x, int i) {
    fillInsts->Append(x);
    fillOperands->Append(i);
  }
  void MakeDirect(IRInst* i) { i->MarkInstructionAsExport(cfg, type, number); }

  // The post-order step at i.
  void Finish(IRInst* i) {
    const uint32_t w = WordBits(i);
    if (IsIndexedOutProjection(i)) {
      MakeDirect(i);
      SetWord(i, 0);
      // Only a prior value the element is written over needs a fill move;
      // the indexed set the element projects is no value to move.
      if ((i->flags & kInstPartialWrite) != 0 && (Written(i->GetParm(i->numInputs)) & w) != 0) {
        Queue(i, i->numInputs);
      }
    } else if (IsConditionalSelect(i)) {
      int keep = 0;
      if (!WritesAll(i->GetParm(2), w)) {
        keep = 2;
      } else if (!WritesAll(i->GetParm(3), w)) {
        keep = 3;
      }
      if (keep != 0) {
        ConvertCndToCMov(i, keep, c);
        // The conversion constructs the instruction afresh: mark it again.
        i->walkStamp = stamp;
        MakeDirect(i);
        Queue(i, 3);
        SetWord(i, 0);
      }
    } else if (IsPhiInst(i)) {
      bool partial = false;
      for (int k = 1; k <= i->numInputs && !partial; ++k) partial = !WritesAll(i->GetParm(k), w);
      if (partial) {
        MakeDirect(i);
        SetWord(i, 0);
        for (int k = 1; k <= i->numInputs; ++k) {
          if ((Written(i->GetParm(k)) & w) != 0) Queue(i, k);
        }
      }
    }
    if ((i->flags & kInstPartialWrite) != 0 && i->numInputs > 0) {
      const int k = i->numInputs;
      IRInst* v = i->GetParm(k);
      SetWord(i, w | Written(v));
      if (v != nullptr && v->operands[0].regType == static_cast<uint32_t>(type)) {
        UnlinkInput(i, k, c);
        i->ClearOperand(k);
        i->numInputs = k - 1;
        i->flags &= ~kInstPartialWrite;
      }
    }
  }

  void Walk(IRInst* start) {
    Arena* s = c->MakeAp(Compiler::kScratchArena);
    Vector<IRInst*>* insts = Vector<IRInst*>::Create(s, 2);
    Vector<int32_t>* next = Vector<int32_t>::Create(s, 2);
    auto reach = [&](IRInst* i) {
      if (i == nullptr || i->walkStamp == stamp) return;
      i->walkStamp = stamp;
      SetWord(i, MaskBits(i));
      insts->Append(i);
      next->Append(0);
    };
    reach(start);
    while (insts->Count() != 0) {
      const uint32_t top = insts->Count() - 1;
      IRInst* i = (*insts)[top];
      // The operands followed, in order: a select's two values, every phi
      // input, or a partial write's prior value.
      int first = 0;
      int last = -1;
      if (IsConditionalSelect(i)) {
        first = 2;
        last = 3;
      } else if (IsPhiInst(i)) {
        first = 1;
        last = i->numInputs;
      } else if ((i->flags & kInstPartialWrite) != 0) {
        first = last = i->numInputs;
      }
      const int k = first + (*next)[top];
      if (k <= last && k >= 1) {
        ++(*next)[top];
        reach(i->GetParm(k));
        continue;
      }
      insts->Remove(top);
      next->Remove(top);
      Finish(i);
    }
    InternalVector::Release(next);
    InternalVector::Release(insts);
  }

  // Channels of source 1 that the instruction does not need read as 4.
  void WildcardUnneeded(IRInst* i) {
    const RequiredChannels need = MarkRequiredSrcChannels(i, 1, cfg, i->operands[0].swizzle);
    SwizzleOrMaskInfo s = i->GetOperand(1)->swizzle;
    for (int ch = 0; ch < 4; ++ch) {
      if (need[ch] == 0) s.Set(ch, 4);
    }
    i->GetOperand(1)->swizzle = s;
  }

  void Fill(IRInst* x, int i, uint32_t exportWord) {
    IRInst* d = x->GetParm(i);
    if (d == nullptr || d->operands[0].regType == static_cast<uint32_t>(type) ||
        d->opInfo->opKind == kOpKindUndefined) {
      return;
    }
    IRInst* m = new (c->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrMovFloat, c);
    MakeDirect(m);
    LinkInput(m, 1, d, c);
    const uint32_t writes = Written(d) & exportWord;
    SwizzleOrMaskInfo mask(0x01010101u);
    for (int ch = 0; ch < 4; ++ch) {
      if ((writes >> ch) & 1u) mask.Set(ch, 0);
    }
    m->operands[0].swizzle = mask;
    WildcardUnneeded(m);
    if (IsIndexedOutProjection(x)) {
      x->SetPWInput(m, true, c);
      // After any phis when the value is one.
      if (IsPhiInst(d)) {
        PlaceAtTop(d->block, m);
      } else {
        d->block->InsertAfter(*d, *m);
      }
      return;
    }
    LinkInput(x, i, m, c);
    if (IsPhiInst(x)) {
      Block* pred = x->block->GetPredecessor(i - 1);
      pred->InsertBefore(*pred->exitInst, *m);
    } else {
      x->block->InsertBefore(*x, *m);
    }
  }
};

}  // namespace

void CFG::MarkDirectExport(IRInst* alloc, IRInst* e) {
  Compiler* c = compiler;
  Arena* s = c->MakeAp(Compiler::kScratchArena);
  ++walkNumber;
  DirectWalk w{this,
               c,
               static_cast<uint32_t>(walkNumber),
               static_cast<OpTables::RegType>(e->operands[0].regType),
               e->operands[0].regNum,
               Vector<IRInst*>::Create(s, 2),
               Vector<int32_t>::Create(s, 2)};
  const uint32_t exportWord = MaskBits(e);
  w.Walk(e->GetParm(1));
  for (uint32_t k = w.fillInsts->Count(); k-- > 0;) w.Fill((*w.fillInsts)[k], (*w.fillOperands)[k], exportWord);

  // The export keeps only what its value still has to bring.
  const uint32_t left = w.Written(e->GetParm(1)) & exportWord;
  SwizzleOrMaskInfo mask = e->operands[0].swizzle;
  for (int ch = 0; ch < 4; ++ch) {
    if (((left >> ch) & 1u) == 0) mask.Set(ch, 1);
  }
  e->operands[0].swizzle = mask;
  if (left != 0) {
    w.WildcardUnneeded(e);
    HoistExport(alloc, e);
  } else {
    e->Kill(false, c);
  }
  InternalVector::Release(w.fillOperands);
  InternalVector::Release(w.fillInsts);
}
