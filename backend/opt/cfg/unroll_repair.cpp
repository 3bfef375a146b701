// Repair of the copies that loop unrolling makes of a loop body: edges,
// structure fields and dominators of the cloned blocks, the values each
// copied instruction reads (SSA form), the chains of header and post-loop
// phis through the passes, and the loop-index values of each pass.
#include <cstdint>

#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/mix_folding.h"
#include "backend/ir/reg_types.h"
#include "backend/ir/vreg_info.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opt/cfg/cfg_opt.h"
#include "backend/opt/cfg/unroll_support.h"

using namespace unroll;

namespace {

// Instruction flag bits that keep a copied destination's name in SSA form.
constexpr uint32_t kKeepNameBits = (1u << 1) | (1u << 6) | (1u << 29);

// b is a body block of the unrolling in progress: its linear index names it.
bool InBody(Vector<Block*>* body, Block* b) {
  if (b == nullptr || body == nullptr) return false;
  // The index may be left over from another numbering, so it is believed when the block stored at
  // that position is b itself.
  int i = b->linearIndex;
  return i >= 0 && static_cast<uint32_t>(i) < body->Count() && (*body)[static_cast<size_t>(i)] == b;
}

// b's copy in copies when b is a body block, else b itself.
Block* CopyOf(Vector<Block*>* body, Vector<Block*>* copies, Block* b) {
  // body and copies run in parallel, so one linear index serves both. Fields that point outside
  // the body, such as an enclosing if around the loop, therefore keep their target.
  return InBody(body, b) ? (*copies)[static_cast<size_t>(b->linearIndex)] : b;
}

// Follows back-edge values while they are header phis of l.
IRInst* BackEdgeRoot(IRInst* d, LoopHeader* l) {
  // The self test ends on a phi that feeds itself. A longer ring of header phis, such as two that
  // swap values on each trip, has no end, so the guard stops the walk there.
  for (int guard = 0; IsHeaderPhi(d, l) && guard < 1 << 20; ++guard) {
    IRInst* e = d->GetParm(2);
    if (e == nullptr || e == d) break;
    d = e;
  }
  return d;
}

}  // namespace

// ---------------------------------------------------------------- before the copies

void CFG::UnrollFixPhiLostCopy(LoopHeader* l) {
  // The moves go at the end of the body's last block. They must exist before UnrollLoop fills its
  // maps from the body, because that is how each copied pass gets a move of its own and a header
  // phi finds the value of the right pass.
  Block* last = LastBodyBlock(l);
  if (last == nullptr) return;
  ForEachLiveInst(l, [&](IRInst* phi) {
    if (!IsPhi(phi)) return;
    IRInst* psi = phi->GetParm(2);
    if (!IsHeaderPhi(psi, l)) return;
    SwizzleOrMaskInfo read = phi->GetOperand(2)->swizzle;
    IRInst* m = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrMovFloat, compiler);
    m->numOutputs = 1;
    m->numInputs = 1;
    m->operands[0].reg = nullptr;
    m->operands[0].regType = OpTables::kRegR;
    m->operands[0].regNum = static_cast<int32_t>(m->id);
    SwizzleOrMaskInfo mask(0x01010101u);
    SwizzleOrMaskInfo swz(0x04040404u);
    for (int c = 0; c < 4; ++c) {
      int s = read[c];
      // The move covers just the components the phi reads. A mask entry of 0 marks a channel as
      // written. A read of 0, 0, 1, 3 gives mask 0, 0, 1, 0 and source swizzle 0, 1, 4, 3: channel
      // 2 is not read, so both keep their initial entry there.
      if (s >= 0 && s <= 3) {
        mask.Set(s, 0);
        swz.Set(s, s);
      }
    }
    m->operands[0].swizzle = mask;
    m->SetParm(1, psi, KeepsUseLists(this), compiler);
    m->GetOperand(1)->swizzle = swz;
    // The phi bound just below is the move's one reader.
    m->useCount = useCountBase + 1;
    last->Append(*m);
    phi->SetParm(2, m, KeepsUseLists(this), compiler);
  });
}

// Used when the loop itself disappears, and before cloning starts. Loops directly inside l pass to
// the loop around l, while deeper ones keep their parent, which survives. UnrollSetupBranch later
// carries these corrected links over to the cloned headers.
void CFG::UnrollAdjustNesting(LoopHeader* l) {
  ForEachBodyBlock(l, [&](Block* b) {
    --b->loopDepth;
    if (b->IsLoopHeader() && static_cast<LoopHeader*>(b)->enclosingLoop == l) {
      static_cast<LoopHeader*>(b)->enclosingLoop = l->enclosingLoop;
    }
  });
}

// Prepares partial unrolling of a loop with a break. Code outside the body that reads a header phi
// is redirected to a new phi in the post-loop footer, since the value on leaving will depend on
// which pass broke out. UnrollAddToPLFPhiInput then adds one input per copied pass.
void CFG::UnrollInsertPhiToPLF(LoopHeader* l, AssociatedList<IRInst*>* bodyMap) {
  if (!InSsa(this)) return;
  PostLoopFooter* plf = l->postLoopFooter;
  Arena* scratch = compiler->MakeAp(Compiler::kScratchArena);
  auto* local = new (scratch) InstMap(scratch, CompareFunc, HashFunc, 16);
  for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) {
    auto* b = static_cast<Block*>(n);
    // The new phis are placed in this block and read the header phi themselves. Visiting it would
    // rebind them to their own result.
    if (b == plf) continue;
    ForEachLiveInst(b, [&](IRInst* x) {
      // Body instructions go on reading the header phi directly, as they run inside the loop.
      if (Lookup(bodyMap, x) != nullptr) return;
      for (int k = 1; k <= x->numInputs; ++k) {
        IRInst* d = x->GetParm(k);
        if (!IsHeaderPhi(d, l)) continue;
        // One footer phi is shared by the readers of the same header phi.
        IRInst* p = local->Lookup(d);
        if (p == nullptr) {
          p = new (compiler->MakeAp(Compiler::kIRArena)) IRInst(OpTables::IrPhi, compiler);
          p->Copy(d, compiler);
          p->numInputs = 2;
          p->SetParm(1, d, KeepsUseLists(this), compiler);
          p->SetParm(2, d, KeepsUseLists(this), compiler);
          p->block = plf;
          plf->Append(*p);
          local->Insert(d, p);
        }
        Rebind(x, k, p, this);
        if (!KeepsUseLists(this)) {
          CountUse(d, this);
          CountUse(p, this);
        }
      }
    });
  }
}

// ---------------------------------------------------------------- each copy

void CFG::UnrollCopyInstSetupIndex(LoopHeader* l, Block* b, Block* c, int64_t index, AssociatedList<IRInst*>* oldMap,
                                   AssociatedList<IRInst*>* newMap) {
  const bool ssa = InSsa(this);
  const bool loopLoop = !l->repeat && !l->whileForm;
  ForEachLiveInst(b, [&](IRInst* x) {
    IRInst* y = x->Clone(compiler, false);
    y->block = c;
    // The key is the original instruction, not the previous copy. After UnrollLoop swaps the maps,
    // oldMap gives the preceding pass: while the second copy is made, oldMap takes x to its first
    // copy and newMap takes x to its second. For the first copy oldMap takes x to itself.
    newMap->Insert(x, y);
    // These instructions form a chain through the passes, each reading the one of the pass before
    // in its last input.
    if (IsIndexedOutputProjection(x)) y->SetPWInput(Lookup(oldMap, x), false, compiler);
    // A copy that kept the original's register number would give two definitions one name, so it
    // is named by its own id. Destinations with a keep-name flag, and those outside the general
    // registers, stay as they are.
    if (ssa && y->numOutputs >= 1 && (x->flags & kKeepNameBits) == 0 && x->opInfo->opcode != OpTables::IrUndefined) {
      uint32_t t = y->operands[0].regType;
      if (t < static_cast<uint32_t>(OpTables::kNumRegTypes) && (vreg_props_table[t].flags & kRegPropGpr) != 0) {
        y->operands[0].regNum = static_cast<int32_t>(y->id);
      }
    }
    // The index belongs to this pass. With start 2 and step 3 the copies receive 5, 8 and so on,
    // and the original body receives 2 from UnrollFixOld at the end.
    if (loopLoop && x->opInfo->opcode != OpTables::IrLoopStart && y->UsesLoopIndex()) {
      y->InstantiateLoopIndex(index, this);
    }
    if (b->IsIfHeader() && static_cast<IfHeader*>(b)->condition == x) static_cast<IfHeader*>(c)->condition = y;
    if (b->IsLoopHeader() && static_cast<LoopHeader*>(b)->loopInst == x) static_cast<LoopHeader*>(c)->loopInst = y;
    if (ssa) {
      c->Append(*y);
      y->block = c;
    } else {
      BUAndDAppendValidate(y, c);
    }
    if ((y->flags & kInstRoot) != 0) AddToRootSet(y);
  });
}

// A subroutine entry's phis have one input per caller, input j + 1 belonging to caller j. The
// cloned call is a further caller, so each phi gains a last input holding what the original call
// passed, taken from the current pass. It runs before the call block's own instructions are
// cloned, with the earlier blocks of the pass already in newMap.
void CFG::UnrollUpdateSbrInput(LoopHeader* l, CallBlock* b, CallBlock* c, AssociatedList<IRInst*>* oldMap,
                               AssociatedList<IRInst*>* newMap) {
  SubrEntryBlock* e = c->calleeEntry;
  if (e == nullptr) return;
  int j = e->WhichCaller(b);
  if (j < 0) return;
  ForEachLiveInst(e, [&](IRInst* phi) {
    if (!IsPhi(phi) || j + 1 > phi->numInputs) return;
    IRInst* d = phi->GetParm(j + 1);
    IRInst* v = Lookup(newMap, d);
    // A header phi stands for the value left by the preceding pass. Following back-edge values to
    // a non-phi first allows oldMap, which holds body instructions, to find it. A root from
    // outside the loop has no copy and is used directly.
    if (v == nullptr && IsHeaderPhi(d, l)) {
      IRInst* root = BackEdgeRoot(d, l);
      v = Lookup(oldMap, root);
      if (v == nullptr) v = root;
    }
    if (v == nullptr) v = d;
    int k = phi->numInputs + 1;
    phi->numInputs = k;
    phi->SetParm(k, v, KeepsUseLists(this), compiler);
    if (!KeepsUseLists(this)) CountUse(v, this);
  });
}

// Rebuilds the body's inner edges among the copies. Block 0 is left out of the loop because it is
// entered from the header, and in a copy p, the last block of the preceding pass, takes the
// header's place. Edges to the loop's own footers are not made here, as those blocks are outside
// the body; UnrollSetupBranch makes them for breaks and continues.
void CFG::UnrollSetupBlockConnection(LoopHeader*, int n, Vector<Block*>* copies, Block* p) {
  for (int i = 1; i < n; ++i) {
    Block* b = (*unrollBody)[static_cast<size_t>(i)];
    for (uint32_t j = 0; j < b->NumPredecessors(); ++j) {
      Block* q = b->GetPredecessor(static_cast<int>(j));
      if (!InBody(unrollBody, q)) continue;
      Block::MakePredAndSuccEdge((*copies)[static_cast<size_t>(q->linearIndex)], (*copies)[static_cast<size_t>(i)]);
    }
  }
  if (p != nullptr && n >= 1) Block::MakePredAndSuccEdge(p, (*copies)[0]);
}

// A block that the header dominated directly is now dominated by the end of the preceding pass,
// since control reaches the copy through p. Other dominators inside the body are replaced by their
// copies from the same pass.
void CFG::UnrollUpdateDomParents(LoopHeader* l, int n, Vector<Block*>* copies, Block* p) {
  if (n < 1) return;
  (*copies)[0]->domParent = p;
  for (int i = 0; i < n; ++i) {
    Block* b = (*unrollBody)[static_cast<size_t>(i)];
    Block* d = b->domParent;
    if (d == nullptr) continue;
    if (d == l) {
      (*copies)[static_cast<size_t>(i)]->domParent = p;
    } else if (InBody(unrollBody, d)) {
      (*copies)[static_cast<size_t>(i)]->domParent = CopyOf(unrollBody, copies, d);
    }
  }
}

// Points the structure fields of the cloned blocks at the clones of the same pass. It needs the
// complete set of copies, because headers and footers refer to each other in both directions.
void CFG::UnrollSetupBranch(LoopHeader* l, Vector<Block*>* copies, Block* p) {
  Vector<Block*>* body = unrollBody;
  const bool record = compiler->OptFlagIsOn(56) && !InSsa(this) && breakBlocks != nullptr;
  // p is the original body's last block in the first pass alone, so the original break is
  // considered for the list once rather than once per copy.
  const bool firstCopy = p == LastBodyBlock(l);
  for (uint32_t i = 0; i < body->Count(); ++i) {
    Block* b = (*body)[i];
    Block* c = (*copies)[i];
    if (b->IsIfHeader()) {
      auto* h = static_cast<IfHeader*>(b);
      auto* ch = static_cast<IfHeader*>(c);
      ch->footer = static_cast<IfFooter*>(CopyOf(body, copies, h->footer));
      ch->thenBlock = CopyOf(body, copies, h->thenBlock);
      ch->elseBlock = CopyOf(body, copies, h->elseBlock);
      ch->enclosingIf = static_cast<IfHeader*>(CopyOf(body, copies, h->enclosingIf));
    } else if (b->IsIfFooter()) {
      static_cast<IfFooter*>(c)->header = static_cast<IfHeader*>(CopyOf(body, copies, static_cast<IfFooter*>(b)->header));
    } else if (b->IsLoopFooter()) {
      auto* f = static_cast<LoopFooter*>(b);
      static_cast<LoopFooter*>(c)->header = static_cast<LoopHeader*>(CopyOf(body, copies, f->header));
    } else if (b->IsPostLoopFooter()) {
      auto* f = static_cast<PostLoopFooter*>(b);
      static_cast<PostLoopFooter*>(c)->header = static_cast<LoopHeader*>(CopyOf(body, copies, f->header));
    } else if (b->IsLoopHeader()) {
      auto* h = static_cast<LoopHeader*>(b);
      auto* ch = static_cast<LoopHeader*>(c);
      ch->loopFooter = static_cast<LoopFooter*>(CopyOf(body, copies, h->loopFooter));
      ch->postLoopFooter = static_cast<PostLoopFooter*>(CopyOf(body, copies, h->postLoopFooter));
      // For a loop directly inside l, the header l is not a body block, so the clone stays nested
      // in l. In full unrolling UnrollAdjustNesting has already replaced l by the loop around it.
      ch->enclosingLoop = static_cast<LoopHeader*>(CopyOf(body, copies, h->enclosingLoop));
      ch->exitTestBreak = static_cast<BreakBlock*>(CopyOf(body, copies, h->exitTestBreak));
      ch->continueTarget = CopyOf(body, copies, h->continueTarget);
      // A copied loop counts like the original.
      ch->loopInit = h->loopInit;
      ch->loopIncrement = h->loopIncrement;
      ch->counterType = h->counterType;
    } else if (b->IsBreak()) {
      auto* k = static_cast<BreakBlock*>(b);
      auto* ck = static_cast<BreakBlock*>(c);
      // Reached in partial unrolling only, as UnrollLoop refuses a full one with such a break. All
      // passes leave through the same post-loop footer, so a loop with one break unrolled four
      // times ends with a break count of 4. In SSA form the new edge is matched by the phi input
      // that UnrollAddToPLFPhiInput adds.
      if (k->loop == l) {
        Block::MakePredAndSuccEdge(ck, l->postLoopFooter);
        ck->loop = l;
        ck->loopDepth = k->loopDepth;
        ++l->breakCount;
        if (record) {
          if (firstCopy && l->exitTestBreak == nullptr) {
            bool listed = false;
            for (uint32_t q = 0; q < breakBlocks->Count(); ++q) listed = listed || (*breakBlocks)[q] == k;
            if (!listed) breakBlocks->Append(k);
          }
          breakBlocks->Append(ck);
        }
      } else {
        // A break of an inner loop leaves that loop's clone. Its edge was already copied with the
        // body's inner edges.
        ck->loop = static_cast<LoopHeader*>(CopyOf(body, copies, k->loop));
      }
    } else if (b->IsContinue()) {
      auto* k = static_cast<ContinueBlock*>(b);
      auto* ck = static_cast<ContinueBlock*>(c);
      if (k->loop == l) {
        // A continue of the loop itself leads to its footer, like the
        // original (partial unrolling only: full unrolling refuses it).
        Block::MakePredAndSuccEdge(ck, l->loopFooter);
        ck->loop = l;
        ck->loopDepth = k->loopDepth;
        ++l->continueCount;
      } else {
        ck->loop = static_cast<LoopHeader*>(CopyOf(body, copies, k->loop));
      }
    }
  }
}

// Runs once the whole pass is cloned: an operand may be defined in a later block, as with the phi
// of an inner loop, and would not be found in newMap before that.
void CFG::UnrollFixNew(int n, LoopHeader* l, Vector<Block*>* copies, AssociatedList<IRInst*>* oldMap,
                       AssociatedList<IRInst*>* newMap) {
  for (int i = 0; i < n; ++i) {
    ForEachLiveInst((*copies)[static_cast<size_t>(i)], [&](IRInst* y) { FixUnrolledSSAInstNewBlock(y, l, oldMap, newMap); });
  }
}

// Until this point a copy still reads what its original read. A value defined in the body becomes
// this pass's copy, a header phi becomes the value the preceding pass sent round the back edge,
// and anything else comes from outside the loop and stays.
void CFG::FixUnrolledSSAInstNewBlock(IRInst* y, LoopHeader* l, AssociatedList<IRInst*>* oldMap,
                                     AssociatedList<IRInst*>* newMap) {
  for (int k = 1; k <= y->numInputs; ++k) {
    IRInst* d = y->GetParm(k);
    if (d == nullptr) continue;
    IRInst* v = Lookup(newMap, d);
    if (v == nullptr && IsHeaderPhi(d, l)) {
      // With i = phi(0, n) and n = i + 1, the first copy of n reads the original n and the second
      // reads the first copy. The header phi must keep its original back-edge value meanwhile,
      // which is why UnrollFixOld relinks it after the last pass.
      IRInst* e = d->GetParm(2);
      v = Lookup(oldMap, e);
      if (v == nullptr) v = e;
    }
    if (v == nullptr) v = d;
    if ((y->flags & kInstPartialWrite) != 0 && k == y->numInputs) {
      // UnrollCopyInstSetupIndex has already linked this input to the preceding pass. In the first
      // copy it is the original instruction, and looking that up in newMap would make y read
      // itself.
      if (IsIndexedOutputProjection(y)) continue;
      y->SetPWInput(v, KeepsUseLists(this), compiler);
      if (!KeepsUseLists(this)) CountUse(v, this);
      continue;
    }
    IRInst* w = CloneParmIfNecessary(v, this, KeepsUseLists(this));
    y->SetParm(k, w, KeepsUseLists(this), compiler);
    // The use goes to w, the instruction actually read, which need not be v.
    if (!KeepsUseLists(this)) CountUse(w, this);
  }
}

// Gives each phi of the post-loop footer the value it takes when this pass breaks out, one input
// per pass to go with the new break edge.
void CFG::UnrollAddToPLFPhiInput(LoopHeader* l, AssociatedList<IRInst*>* oldMap, AssociatedList<IRInst*>* newMap) {
  ForEachLiveInst(l->postLoopFooter, [&](IRInst* phi) {
    if (!IsPhi(phi)) return;
    IRInst* a = phi->GetParm(1);
    IRInst* b = phi->GetParm(2);
    IRInst* v;
    // An input not defined in the header is taken as a body value, and its copy in this pass is
    // the one wanted. When both inputs come from the header, as in the phis made by
    // UnrollInsertPhiToPLF, the value at the break is the one this pass started with: the
    // back-edge value of the preceding pass, hence oldMap.
    if (a != nullptr && a->block != l) {
      v = Lookup(newMap, a);
    } else if (b != nullptr && b->block != l) {
      v = Lookup(newMap, b);
    } else {
      v = a != nullptr ? Lookup(oldMap, a->GetParm(2)) : nullptr;
    }
    // A value with no entry in the map ends the compile here, since v is dereferenced below.
    if (v == nullptr) compiler->FailWithoutRetry(kResultInternal);
    int k = phi->numInputs + 1;
    phi->numInputs = k;
    phi->SetParm(k, v, KeepsUseLists(this), compiler);
    SwizzleOrMaskInfo mask = v->operands[0].swizzle;
    SwizzleOrMaskInfo swz(0x04040404u);
    for (int c = 0; c < 4; ++c) {
      // The input reads the channels its definition writes. A value writing channels 0 and 2 gives
      // the swizzle 0, 4, 2, 4.
      if (mask[c] == 0) swz.Set(c, c);
    }
    phi->GetOperand(k)->swizzle = swz;
    if (!KeepsUseLists(this)) CountUse(v, this);
  });
}

// ---------------------------------------------------------------- after the last copy

void CFG::UnrollFixOld(LoopHeader* l, AssociatedList<IRInst*>* map, bool full, int64_t startIndex) {
  // The original body serves as the first pass and is the template of all the copies, so it is
  // changed last. Setting its loop index to the start value earlier would have given every later
  // clone that same index.
  const bool ssa = InSsa(this);
  const bool loopLoop = !l->repeat && !l->whileForm;
  bool linked = false;
  ForEachBodyBlock(l, [&](Block* b) {
    ForEachLiveInst(b, [&](IRInst* x) {
      if (ssa) {
        // In full unrolling the original body runs once, right after the loop's entry, so its
        // header phis give way to their entering values. In partial unrolling it goes on reading
        // them, and the phis themselves are linked to the last copy, once for the whole body.
        if (full) {
          FixUnrolledSSAInstOldBlock(x, l);
        } else if (!linked) {
          UnrollUpdateLHPhiLink(l, map);
          linked = true;
        }
      }
      if (!loopLoop || x->opInfo->opcode == OpTables::IrLoopStart || !x->UsesLoopIndex()) return;
      if (!ssa) {
        // The instruction is bound again to the registers it now names.
        for (int k = 1; k <= x->numInputs; ++k) x->ReleaseUse(k, this);
        if (x->numOutputs >= 1 && x->operands[0].reg != nullptr) x->operands[0].reg->RemoveDef(x);
      }
      x->InstantiateLoopIndex(startIndex, this);
      if (!ssa) BuildUsesAndDefs(*x);
    });
  });
}

// Input 1 of a header phi is the value from before the loop, which is what the first trip sees.
void CFG::FixUnrolledSSAInstOldBlock(IRInst* x, LoopHeader* l) {
  for (int k = 1; k <= x->numInputs; ++k) {
    IRInst* d = x->GetParm(k);
    if (!IsHeaderPhi(d, l)) continue;
    IRInst* v = d->GetParm(1);
    if (v == nullptr) continue;
    Rebind(x, k, v, this);
    CountUse(v, this);
  }
}

// After partial unrolling the back edge leaves from the last copy, so phi(init, n) becomes
// phi(init, n3) when three copies were made. Going over all inputs is harmless to the entering
// value: it is defined outside the body, has no entry in the map and stays.
void CFG::UnrollUpdateLHPhiLink(Block* l, AssociatedList<IRInst*>* map) {
  ForEachLiveInst(l, [&](IRInst* phi) {
    if (!IsPhi(phi)) return;
    for (int k = 1; k <= phi->numInputs; ++k) {
      IRInst* v = Lookup(map, phi->GetParm(k));
      if (v == nullptr) continue;
      IRInst* w = CloneParmIfNecessary(v, this, KeepsUseLists(this));
      Rebind(phi, k, w, this);
      if (!KeepsUseLists(this)) CountUse(w, this);
    }
  });
}

// Links the indexed output writes of the unrolled code into a chain, each holding the one before
// it as a resource, in block order. It runs after the copies are in the block list, so the chain
// crosses from one pass to the next.
void CFG::UnrollFixIndexedOutput(LoopHeader* l) {
  Block* after = l->postLoopFooter != nullptr ? SuccessorAt(l->postLoopFooter, 0) : nullptr;
  IRInst* previous = nullptr;
  for (Block* b = NextBlock(l); b != nullptr && b != after; b = NextBlock(b)) {
    // Nested ifs and loops are passed over whole: b jumps to the closing footer and the loop step
    // moves beyond it. Writes inside them do not join the chain.
    if (b->IsIfHeader() && static_cast<IfHeader*>(b)->footer != nullptr) {
      b = static_cast<IfHeader*>(b)->footer;
      continue;
    }
    if (b->IsLoopHeader() && static_cast<LoopHeader*>(b)->postLoopFooter != nullptr) {
      b = static_cast<LoopHeader*>(b)->postLoopFooter;
      continue;
    }
    ForEachLiveInst(b, [&](IRInst* x) {
      if (x->numOutputs < 1 || x->operands[0].regType != static_cast<uint32_t>(OpTables::kRegORI)) return;
      if (previous != nullptr) x->AddResource(previous, compiler);
      previous = x;
    });
  }
}

// Takes the loop's header and footers out of the control flow after full unrolling, leaving pre,
// the body, its copies and then a. q is the last block of the last pass, or of the body itself for
// a single trip. The neighbouring blocks are looked up first, before the edges and links that lead
// to them change.
void CFG::UnrollRmLoopStructFromCFG(LoopHeader* l, Block* q) {
  Block* pre = LoopEntryPredecessor(l);
  Block* first = NextBlock(l);
  Block* last = LastBodyBlock(l);
  Block* a = SuccessorAt(l->postLoopFooter, 0);
  l->Splice(pre, first);
  if (last != nullptr) Block::RemovePredAndSuccEdge(last, l->loopFooter);
  if (a != nullptr) {
    // The post-loop footer keeps a as its successor: removing the loop's
    // structure afterwards moves what the loop exit block and the footer
    // compute (the last trip's values of a loop tested at its end) into a,
    // found there, and destroying the footer drops that edge.
    a->RemovePredecessorByValue(l->postLoopFooter);
    Block::MakePredAndSuccEdge(q, a);
    // The block list follows the new flow, with a directly behind q. As a fully unrolled loop has
    // no breaks, q is the one way from it into a and becomes its dominator.
    a->DListNode::Remove();
    a->DListNode::InsertAfter(q);
    a->cfg = this;
    a->domParent = q;
  }
  InvalidateBlockOrders();
}

// Moves the remaining readers off the phis of the header and the post-loop footer. It must come
// before UnrollMoveLoopInstDeleteLoopStruct, which kills those phis.
void CFG::UnrollRemoveLinkToLoopPhi(LoopHeader* l, AssociatedList<IRInst*>* map) {
  if (!InSsa(this)) return;
  PostLoopFooter* plf = l->postLoopFooter;
  for (DListNode* n = blocks.First(); n != nullptr; n = n->Next()) {
    auto* b = static_cast<Block*>(n);
    ForEachLiveInst(b, [&](IRInst* x) {
      for (int k = 1; k <= x->numInputs; ++k) {
        IRInst* d = x->GetParm(k);
        if (d == nullptr || !IsPhi(d) || d == x) continue;
        IRInst* v = nullptr;
        if (d->block == l) {
          // This input belongs to the original call, which is now the first trip, so it takes the
          // entering value. The calls of later trips have inputs of their own from
          // UnrollUpdateSbrInput. Other readers want the value after the last trip, found through
          // the map of the last pass.
          if (b->IsSubrEntry()) {
            v = d->GetParm(1);
          } else {
            IRInst* e = d->GetParm(2);
            v = Lookup(map, e);
            if (v == nullptr) v = e;
          }
        } else if (d->block == plf) {
          v = d->GetParm(1);
        } else {
          continue;
        }
        if (v == nullptr) continue;
        Rebind(x, k, v, this);
        if (!KeepsUseLists(this)) {
          CountUse(v, this);
          --d->useCount;
          d->KillIfNotUsed(compiler, false);
        }
      }
    });
  }
}

// ---------------------------------------------------------------- the maps' callbacks

int CompareFunc(void* a, void* b) {
  // The addresses are compared rather than subtracted, because a 64-bit difference may not fit the
  // int result.
  auto x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(a));
  auto y = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(b));
  return x < y ? -1 : (x == y ? 0 : 1);
}

// Hashes the low 32 bits of the address, taken as signed. The result lies between -100018 and
// 100018 and is negative when bit 31 is set: a low word of 0xFFFFFFFF gives -1.
int HashFunc(void* key) {
  auto low = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)));
  return low % 100019;
}
