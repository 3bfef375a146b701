// The structured control flow of the expansion programs: if headers with
// their then, else and footer blocks, loop headers with their footers and
// post-loop blocks, break and continue blocks, the break out of the
// innermost breakable construct and the end of a switch's if chain.
//
// The codes check their nesting: an else or end of an if without an open
// if, a second else, an end of a loop without an open loop, and a construct
// closed while one opened inside it is still open fail with 1 (the graph
// would otherwise be linked across the wrong blocks).
#include "backend/il/il2ir_state.h"
#include "backend/il/il_expansion_codes.h"
#include "backend/il/il_inst_iterator.h"
#include "backend/il/il_operand_support.h"
#include "backend/ir/block.h"
#include "backend/opcodes/opcode_info.h"

using namespace ilop;

namespace {

// Option flag of the break and continue lowering before loop shaping.
constexpr int kFlagLoweringBeforeLoops = 56;
constexpr uint32_t kRepeatBit = 1u << 16;

Arena* Ir(CFG* cfg) { return cfg->compiler->MakeAp(Compiler::kIRArena); }

[[noreturn]] void Broken(IL2IRState& s) { s.cfg->compiler->FailWithoutRetry(kResultInternal); }

// Links b into the block list after `after`, at depth.
void Insert(IL2IRState& s, Block* after, Block* b, int32_t depth) {
  b->cfg = s.cfg;
  b->loopDepth = depth;
  s.cfg->InsertAfter(*after, *b);
  s.cfg->InvalidateBlockOrders();
}

void Edge(Block* a, Block* b) { Block::MakePredAndSuccEdge(a, b); }
bool BreakOrContinue(const Block* b) { return b->IsBreak() || b->IsContinue(); }

// The open-construct counts of each open if (loops open when it opened) and
// each open loop (ifs open when it opened).
Vector<uint32_t>* Counts(CFG* cfg, Vector<uint32_t>*& v) {
  if (v == nullptr) v = Vector<uint32_t>::Create(Ir(cfg));
  return v;
}
uint32_t PopCount(IL2IRState& s, Vector<uint32_t>* v) {
  if (v == nullptr || v->Count() == 0) Broken(s);
  const uint32_t n = (*v)[v->Count() - 1];
  v->Remove(v->Count() - 1);
  return n;
}

struct SwitchRecord {
  int32_t caseCount;
  IfHeader* latestCase;
  VRegInfo* selector;  // the switch value, copied when the switch opens
};

SwitchRecord* InnermostSwitch(IL2IRState& s);

// The register an if kind reads: number and IR type of a prepared source.
void SourceRegister(IL2IRState& s, uint32_t i, int32_t& number, uint32_t& ilType) {
  if (i >= s.it->NumSrc()) Broken(s);
  const uint32_t tok = s.it->Src(0, i)[0];
  number = RegNumber(tok);
  ilType = ilfmt::RegType(tok);
}

void OpenIf(ExpState& e, uint32_t kind) {
  IL2IRState& s = *e.tr;
  CFG* cfg = s.cfg;
  Compiler* c = cfg->compiler;
  const uint32_t tok = s.it->Inst()[0];
  IfHeader* enclosing = s.ifs->Empty() ? nullptr : s.ifs->Top();
  IRInst* cond = nullptr;
  IfHeader* h = nullptr;
  bool logical = false;
  switch (kind) {
    case EXP_IF_ALWAYS:
      cond = NewInst(cfg, OpTables::IrCmp2);
      cond->kindData[0] = static_cast<uint32_t>(OpTables::RelOpEqual);
      ReadFloat(cond, cfg, 1, 1.0f);
      ReadFloat(cond, cfg, 2, 1.0f);
      h = new (Ir(cfg)) IfHeader(cond, enclosing, nullptr, c);
      break;
    case EXP_IF_STATIC: {
      int32_t n;
      uint32_t t;
      SourceRegister(s, 0, n, t);
      cond = NewInst(cfg, OpTables::IrCmp1S);
      cond->kindData[0] = static_cast<uint32_t>(OpTables::RelOpNotEqual);
      IRInst::Operand* op = OperandOf(cond, 1, c);
      op->regNum = n;
      op->regType = static_cast<uint32_t>(IRType(cfg, t));
      h = new (Ir(cfg)) IfHeaderStatic(cond, enclosing, c);
      break;
    }
    case EXP_IF_RELATION: {
      int32_t n0, n1;
      uint32_t t0, t1;
      SourceRegister(s, 0, n0, t0);
      SourceRegister(s, 1, n1, t1);
      const int x = e.swizzle[0];
      const SwizzleOrMaskInfo sw = ScalarSwizzle[x >= 0 && x <= 3 ? x : 0];
      cond = c->target->ExpandDynamicCmp(static_cast<ILRelOp>((tok >> 16) & 0x7u), n0, static_cast<ILRegType>(t0),
                                         n1, static_cast<ILRegType>(t1), sw, *s.it, s.current, c);
      if (cond == nullptr) c->FailWithoutRetry(kResultNoDynamicCompare);
      h = new (Ir(cfg)) IfHeader(cond, enclosing, nullptr, c);
      break;
    }
    case EXP_IF_TARGET_INT: {
      int32_t n0;
      uint32_t t0;
      SourceRegister(s, 0, n0, t0);
      const ILRelOp rel = (tok & 0xFFFFu) == IL_OP_IF_LOGICALZ ? IL_RELOP_EQ : IL_RELOP_NE;
      cond = c->target->ExpandDynamicIntegerCmp(rel, n0, static_cast<ILRegType>(t0), 0, ScalarSwizzle[0], *s.it,
                                                s.current, c);
      if (cond == nullptr) c->FailWithoutRetry(kResultNoDynamicCompare);
      h = new (Ir(cfg)) IfHeader(cond, enclosing, nullptr, c);
      break;
    }
    case EXP_IF_INT_ZERO:
    case EXP_IF_INT_NONZERO:
      // The logical-test builder places, links and counts the header itself.
      cond = NewInst(cfg, OpTables::IrCmp1D);
      cond->kindData[0] = static_cast<uint32_t>(kind == EXP_IF_INT_ZERO ? OpTables::RelOpIntEqual
                                                                        : OpTables::RelOpIntNotEqual);
      h = cfg->GenLogicalTest(cond, s.loopDepth, enclosing, s.ifs, s.loops, *s.it, s.current);
      logical = true;
      break;
    case EXP_IF_SWITCH_CASE: {
      // The selector equal to the case label. This target keeps integer
      // values in floats, so the label (the integer's bits) is compared as
      // the float of the same value, through the target's dynamic compare.
      SwitchRecord* r = InnermostSwitch(s);
      ILInstIterator& it = *s.it;
      if (it.NumAdditional() < 1 || r->selector == nullptr) Broken(s);
      const int32_t label = static_cast<int32_t>(it.Inst()[it.AdditionalStart()]);
      IRInst* literal = NewInst(cfg, OpTables::IrMovFloat);
      VRegInfo* value = NewTemp(cfg);
      WriteReg(literal, value, SwizzleOrMaskInfo(kAllWritten));
      ReadFloat(literal, cfg, 1, static_cast<float>(label));
      cfg->BUAndDAppendValidate(literal, s.current);
      cond = c->target->ExpandDynamicCmp(IL_RELOP_EQ, r->selector->number, IL_REGTYPE_TEMP, value->number,
                                         IL_REGTYPE_TEMP, ScalarSwizzle[0], it, s.current, c);
      if (cond == nullptr) c->FailWithoutRetry(kResultNoDynamicCompare);
      h = new (Ir(cfg)) IfHeader(cond, enclosing, nullptr, c);
      // A case arm, chained to the case before it (the break of a switch
      // from inside an if is lowered within its arm).
      h->RecordAsSwitch(r->latestCase);
      r->latestCase = h;
      break;
    }
    default:
      // No program of ours names another kind: a broken program.
      Broken(s);
  }
  if (!logical) {
    cfg->BuildUsesAndDefs(*cond);
    // Nothing nested in the enclosing if may use the predicate stack's top
    // any more; the new, innermost header keeps its mark.
    if (enclosing != nullptr) enclosing->innermost = 0;
    s.ifs->Push(h);
    if (LoopHeader* l = InnermostLoop(s.loops)) ++l->nestCount;
  }
  Counts(cfg, s.ifLoops)->Append(s.loops->Count());
  Insert(s, s.insertion, h, s.loopDepth);
  Edge(s.current, h);
  h->footer->loopDepth = s.loopDepth;
  Insert(s, h, h->thenBlock, s.loopDepth);
  il2ir::ExpSetCurrent(e, h->thenBlock);
}

IfHeader* OpenIfHeader(IL2IRState& s) {
  if (s.ifs->Empty()) Broken(s);
  // An if that a loop opened inside it is still open cannot end its part.
  if (s.ifLoops == nullptr || s.ifLoops->Count() == 0 || (*s.ifLoops)[s.ifLoops->Count() - 1] != s.loops->Count()) {
    Broken(s);
  }
  return s.ifs->Top();
}

void Else(ExpState& e) {
  IL2IRState& s = *e.tr;
  IfHeader* h = OpenIfHeader(s);
  if (h->elseBlock != nullptr) Broken(s);
  Block* b = new (Ir(s.cfg)) Block(s.cfg->compiler);
  h->elseBlock = b;
  Edge(h, b);
  Insert(s, s.insertion, b, s.loopDepth);
  il2ir::ExpSetCurrent(e, b);
}

void EndIf(ExpState& e) {
  IL2IRState& s = *e.tr;
  CFG* cfg = s.cfg;
  IfHeader* h = OpenIfHeader(s);
  IfFooter* f = h->footer;
  Block* q = s.insertion;
  const int32_t depth = s.loopDepth;
  Insert(s, q, f, depth);
  Block* t = h->GetEndThen();
  if (t == nullptr) Broken(s);
  t->loopDepth = depth;
  if (!BreakOrContinue(t)) Edge(t, f);
  if (h->elseBlock == nullptr) {
    Block* b = new (Ir(cfg)) Block(cfg->compiler);
    h->elseBlock = b;
    Edge(h, b);
    Insert(s, q, b, depth);
    Edge(b, f);
  } else {
    Block* t2 = h->GetEndElse();
    if (t2 == nullptr) Broken(s);
    t2->loopDepth = depth;
    if (!BreakOrContinue(t2)) Edge(t2, f);
  }
  Block* n = new (Ir(cfg)) Block(cfg->compiler);
  Insert(s, f, n, depth);
  if (f->HasPredecessors()) Edge(f, n);
  s.ifs->Pop();
  PopCount(s, s.ifLoops);
  if (LoopHeader* l = InnermostLoop(s.loops)) --l->nestCount;
  il2ir::ExpSetCurrent(e, n);
}

void OpenLoop(ExpState& e) {
  IL2IRState& s = *e.tr;
  CFG* cfg = s.cfg;
  Compiler* c = cfg->compiler;
  const uint32_t tok = s.it->Inst()[0];
  const bool whileForm = (tok & 0xFFFFu) == IL_OP_WHILE;
  int32_t number = 0;
  if (!whileForm) {
    uint32_t t;
    SourceRegister(s, 0, number, t);
  }
  auto* h = new (Ir(cfg)) LoopHeader(number, InnermostLoop(s.loops), whileForm, c);
  if ((tok & kRepeatBit) != 0) h->repeat = 1;
  if (h->loopInst != nullptr) cfg->BuildUsesAndDefs(*h->loopInst);
  s.loops->Push(h);
  Counts(cfg, s.loopIfs)->Append(s.ifs->Count());
  Insert(s, s.insertion, h, s.loopDepth);
  Edge(s.current, h);
  ++s.loopDepth;
  Block* body = new (Ir(cfg)) Block(c);
  Insert(s, h, body, s.loopDepth);
  Edge(h, body);
  il2ir::ExpSetCurrent(e, body);
}

void EndLoop(ExpState& e) {
  IL2IRState& s = *e.tr;
  CFG* cfg = s.cfg;
  Compiler* c = cfg->compiler;
  if (s.loops->Empty()) Broken(s);
  // A loop cannot end while an if opened inside it is open.
  if (s.loopIfs == nullptr || s.loopIfs->Count() == 0 || (*s.loopIfs)[s.loopIfs->Count() - 1] != s.ifs->Count()) {
    Broken(s);
  }
  LoopHeader* h = s.loops->Top();
  LoopFooter* lf = h->loopFooter;
  PostLoopFooter* pl = h->postLoopFooter;
  if (lf == nullptr || pl == nullptr) Broken(s);
  Block* q = s.current;
  const int32_t depth = s.loopDepth;
  if (c->OptFlagIsOn(kFlagLoweringBeforeLoops) && h->breakCount == 1 && cfg->breakBlocks != nullptr &&
      cfg->breakBlocks->Count() > 0) {
    Block* last = (*cfg->breakBlocks)[cfg->breakBlocks->Count() - 1];
    if (last->IsBreak() && static_cast<BreakOrContinueBlock*>(last)->loop == h) cfg->breakBlocks->Remove(cfg->breakBlocks->Count() - 1);
  }
  Insert(s, s.insertion, lf, depth);
  if (!BreakOrContinue(q) && q->HasPredecessors()) Edge(q, lf);
  if (lf->HasPredecessors()) Edge(lf, h);
  Block* x = new (Ir(cfg)) Block(c);
  Edge(h, x);
  Insert(s, lf, x, depth - 1);
  Edge(x, pl);
  Insert(s, x, pl, depth - 1);
  Block* n = new (Ir(cfg)) Block(c);
  Insert(s, pl, n, depth - 1);
  Edge(pl, n);
  s.loops->Pop();
  PopCount(s, s.loopIfs);
  s.loopDepth = depth - 1;
  il2ir::ExpSetCurrent(e, n);
}

void BreakOrContinueOut(ExpState& e, bool isContinue) {
  IL2IRState& s = *e.tr;
  CFG* cfg = s.cfg;
  Compiler* c = cfg->compiler;
  LoopHeader* h = InnermostLoop(s.loops);
  if (h == nullptr) return;
  Block* target = isContinue ? static_cast<Block*>(h->loopFooter) : static_cast<Block*>(h->postLoopFooter);
  if (target == nullptr) Broken(s);
  Block* b = isContinue ? static_cast<Block*>(new (Ir(cfg)) ContinueBlock(h, h->nestCount, c))
                        : static_cast<Block*>(new (Ir(cfg)) BreakBlock(h, h->nestCount, c));
  Insert(s, s.insertion, b, s.loopDepth);
  Edge(s.current, b);
  Edge(b, target);
  if (isContinue) {
    ++h->continueCount;
    // The lanes that continue skip the rest of the body, the footer with it;
    // they run the footer's step on their own before they rejoin.
    h->continueTarget = target;
  } else {
    ++h->breakCount;
  }
  Vector<Block*>* list = isContinue ? cfg->continueBlocks : cfg->breakBlocks;
  if (c->OptFlagIsOn(kFlagLoweringBeforeLoops) && h->nestCount >= 1 && list != nullptr) list->Append(b);
  il2ir::ExpSetCurrent(e, b);
}

SwitchRecord* InnermostSwitch(IL2IRState& s) {
  if (s.switches == nullptr || s.switches->Empty()) Broken(s);
  return static_cast<SwitchRecord*>(s.switches->Top());
}

// The break of an IL BREAK: out of the loop, or to the next case of a
// switch, whichever breakable construct is innermost. The effect is that of
// running the one-code break or else program without a resume block.
void BreakOut(ExpState& e) {
  IL2IRState& s = *e.tr;
  const uint32_t top = s.it->GetBreakCtx();
  if (top == IL_OP_LOOP || top == IL_OP_WHILE) {
    BreakOrContinueOut(e, false);
  } else if (top == IL_OP_SWITCH) {
    ++InnermostSwitch(s)->caseCount;
    Else(e);
  }
}

// Opens a switch: its value is copied into a temporary that every case
// compares with its label.
void OpenSwitch(IL2IRState& s) {
  CFG* cfg = s.cfg;
  ILInstIterator& it = *s.it;
  if (it.NumSrc() < 1) Broken(s);
  IL_OpCode* opcode = reinterpret_cast<IL_OpCode*>(it.Inst());
  IL_Src* src = reinterpret_cast<IL_Src*>(it.Src(0, 0));
  cfg->ExpandSrcModifiers(s.pre, opcode, src, s.loops, nullptr);
  IRInst* copy = NewInst(cfg, OpTables::IrMovFloat);
  VRegInfo* selector = NewTemp(cfg);
  WriteReg(copy, selector, SwizzleOrMaskInfo(kAllWritten));
  const uint32_t tok = src->token;
  ReadNum(copy, 1, SourceNumber(cfg, tok), IRType(cfg, ilfmt::RegType(tok)), SwizzleOrMaskInfo(kIdentitySwizzle),
          cfg->compiler);
  SwizzleOrMaskInfo sw(kIdentitySwizzle);
  cfg->SetSrcModifiers(sw, src, 1, copy);
  il2ir::AppendList(cfg, s.pre, s.current);
  cfg->BUAndDAppendValidate(copy, s.current);
  il2ir::AppendList(cfg, s.post, s.current);
  auto* r = static_cast<SwitchRecord*>(Ir(cfg)->Malloc(sizeof(SwitchRecord)));
  r->caseCount = 0;
  r->latestCase = nullptr;
  r->selector = selector;
  s.switches->Push(r);
}

// Closes the if chain of a switch: one end of an if per open case.
void EndSwitch(ExpState& e) {
  IL2IRState& s = *e.tr;
  SwitchRecord* r = InnermostSwitch(s);
  while (r->caseCount > 0) {
    --r->caseCount;
    EndIf(e);
  }
  s.switches->Pop();
  Ir(s.cfg)->Free(r);
}

}  // namespace

namespace il2ir {

// The reader delivers a switch as its case blocks in source order, each
// opened by its CASE and closed by a BREAK, then the default block (DEFAULT
// up to the ENDSWITCH). Each case is an if on the selector whose closing
// BREAK opens the else in which the next case is tested (the break's own
// program, see BreakOut), so the default block runs where no case matched.
bool TranslateSwitch(IL2IRState& s, uint32_t op) {
  ExpState e;
  e.tr = &s;
  switch (op) {
    case IL_OP_SWITCH:
      OpenSwitch(s);
      return true;
    case IL_OP_CASE:
      OpenIf(e, EXP_IF_SWITCH_CASE);
      return true;
    case IL_OP_DEFAULT:
      return true;
    case IL_OP_ENDSWITCH:
      EndSwitch(e);
      return true;
    default:
      return false;
  }
}

void ExpFlowCode(ExpState& e, uint32_t code) {
  switch (code) {
    case EXP_IF:
      OpenIf(e, e.Arg(1));
      ++e.position;
      return;
    case EXP_ELSE:
      Else(e);
      return;
    case EXP_ENDIF:
      EndIf(e);
      return;
    case EXP_LOOP:
      OpenLoop(e);
      return;
    case EXP_ENDLOOP:
      EndLoop(e);
      return;
    case EXP_BREAK:
      BreakOrContinueOut(e, false);
      return;
    case EXP_CONTINUE:
      BreakOrContinueOut(e, true);
      return;
    case EXP_BREAK_OUT:
      BreakOut(e);
      return;
    case EXP_ENDSWITCH:
      EndSwitch(e);
      return;
    default:
      Broken(*e.tr);
  }
}

}  // namespace il2ir
