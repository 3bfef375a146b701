// The expansion-program interpreter: runs the program of one IL statement
// word by word, builds its IR instructions operand by operand, completes each
// when its operand count is reached, runs nested programs, evaluates the
// translation-time conditionals and, at the end, places the statement's post
// list. The code handlers that build IR of their own live in
// il_expansion_codes.cpp (operands and instruction fields) and
// il_expansion_flow.cpp (structured control flow).
#include "backend/il/il2ir_state.h"
#include "backend/il/il_expansion_codes.h"
#include "backend/il/il_expansion_format.h"
#include "backend/il/il_inst_iterator.h"
#include "backend/il/il_operand_support.h"
#include "backend/il/il_program_choice.h"
#include "backend/ir/block.h"
#include "backend/opcodes/opcode_info.h"

using namespace ilop;

namespace {

Arena* Ir(CFG* cfg) { return cfg->compiler->MakeAp(Compiler::kIRArena); }

// Gives an arena object back when it is the arena's latest allocation.
void GiveBack(CFG* cfg, void* p) { Ir(cfg)->Free(p); }

// The opcode of EXP_INST after the substitutions of the statement.
OpTables::Op SubstitutedOpcode(ExpState& e, uint32_t op) {
  CFG* cfg = e.tr->cfg;
  const uint32_t tok = e.tr->it->Inst()[0];
  if (cfg->projectedFetch != 0) return OpTables::IrFetchTextureMapProj;
  if ((tok & 0x30000u) == 0) {
    if (op == OpTables::IrRcp64) op = OpTables::IrRcpClamped64;
    if (op == OpTables::IrRsq64) op = OpTables::IrRsqClamped64;
  }
  if (((tok >> 16) & 0x3FFFu) != 0 && cfg->compiler->DoIEEEFloatMath()) {
    switch (op) {
      case OpTables::IrMulFloat:
        if ((tok & 0xFFFFu) != IL_OP_NRM) op = OpTables::IrMulIEEE;
        break;
      case OpTables::IrMulAddFloat: op = OpTables::IrMulAddIEEE; break;
      case OpTables::IrMaxFloat: op = OpTables::IrMaxDx10; break;
      case OpTables::IrMinFloat: op = OpTables::IrMinDx10; break;
      case OpTables::IrDot3: op = OpTables::IrDot3IEEE; break;
      case OpTables::IrDot4: op = OpTables::IrDot4IEEE; break;
      default: break;
    }
  }
  return static_cast<OpTables::Op>(op);
}

// Skips forward to the next code `until`, running nothing; the position is
// left just before it. Each code's arguments are stepped over, so that an
// argument word never ends a skip (the programs hold no such argument, so
// this reads them as stepping over EXP_INST's opcode alone would). A program
// that ends first is broken.
void SkipTo(ExpState& e, uint32_t until) {
  for (int p = e.position + 1;; p += 1 + static_cast<int>(ExpArgCount(e.program[p]))) {
    const uint32_t w = e.program[p];
    if (w == until) {
      e.position = p - 1;
      return;
    }
    if (w == EXP_END) e.tr->cfg->compiler->FailWithoutRetry(kResultInternal);
  }
}

ExpCondRecord* TopCondition(ExpState& e) {
  if (e.conditions->Empty()) e.tr->cfg->compiler->FailWithoutRetry(kResultInternal);
  return e.conditions->Top();
}

void Select(ExpState& e, uint32_t id) {
  auto* r = static_cast<ExpCondRecord*>(Ir(e.tr->cfg)->Malloc(sizeof(ExpCondRecord)));
  r->value = il2ir::ExpConditionHolds(e, id) ? 1 : 0;
  e.conditions->Push(r);
}

void EndSelect(ExpState& e) {
  ExpCondRecord* r = TopCondition(e);
  e.conditions->Pop();
  GiveBack(e.tr->cfg, r);
}

// EXP_END: back to the calling program, or the end of the expansion.
void End(ExpState& e) {
  if (e.programs->Empty()) {
    e.stop = true;
    return;
  }
  EXP_DIR* d = e.programs->Pop();
  e.program = d->program;
  e.position = d->position;
  if (d->block != nullptr) il2ir::ExpSetCurrent(e, d->block);
  GiveBack(e.tr->cfg, d);
}

// After every handler: a current instruction with all its operands goes to
// the current block (dropped there when that is a break or continue block).
void CompleteIfDone(ExpState& e) {
  IRInst* inst = e.inst;
  if (inst == nullptr) return;
  if (e.nextOperand != il2ir::ExpExpectedOperands(inst) + 1) return;
  il2ir::ExpAppend(e, inst);
  e.swizzle = SwizzleOrMaskInfo(kIdentitySwizzle);
  e.mask = SwizzleOrMaskInfo(0u);
  e.inst = nullptr;
  e.nextOperand = 0;
}

// Runs one code; an unlisted code sets the stop flag.
void Run(ExpState& e, uint32_t code) {
  CFG* cfg = e.tr->cfg;
  Compiler* c = cfg->compiler;
  const uint32_t tok = e.tr->it->Inst()[0];
  if (code >= EXP_DST0 && code <= EXP_SRC3) {
    il2ir::ExpFillFromIL(e, code);
    return;
  }
  if (code >= EXP_TEMP0 && code <= EXP_TEMP8) {
    il2ir::ExpFillTemp(e, code - EXP_TEMP0);
    return;
  }
  switch (code) {
    case EXP_BEGIN:
    case EXP_NOP: case 55: case 61: case 63: case 64: case 66: case 68: case 80: case 99:
    case 143: case 144: case 145: case 146:
      return;
    case EXP_END:
      End(e);
      return;
    case EXP_INST: {
      IRInst* inst = new (Ir(cfg)) IRInst(SubstitutedOpcode(e, e.Arg(1)), c);
      ++e.position;
      e.inst = inst;
      return;
    }
    case EXP_SRC0_B:
      il2ir::ExpFillFromIL(e, EXP_SRC0);
      return;
    case EXP_FCONST:
    case EXP_ICONST:
    case EXP_FCONST4:
    case EXP_KILL_REG:
      il2ir::ExpFillConstant(e, code);
      return;
    case EXP_SWIZZLE:
      e.swizzle = SwizzleOrMaskInfo(e.Arg(1));
      ++e.position;
      return;
    case EXP_MASK:
      e.mask = SwizzleOrMaskInfo(e.Arg(1));
      ++e.position;
      return;
    case EXP_NEG:
    case EXP_ABS: {
      IRInst::Operand* op = OperandOf(il2ir::ExpCurrentInst(e), e.nextOperand, c);
      if (code == EXP_ABS) {
        op->flags |= kOperandAbs;
      } else if (e.inst->opInfo->opcode == OpTables::IrPhi) {
        op->flags |= kOperandNegate;
      } else {
        op->flags ^= kOperandNegate;
      }
      return;
    }
    case EXP_IL_MASK_ONLY:
      e.ilMaskOnly = true;
      return;
    case EXP_SATURATE:
      il2ir::ExpCurrentInst(e)->clamp = true;
      return;
    case EXP_UNSUPPORTED:
      c->FailWithoutRetry(kResultUnsupportedOperand);
    case EXP_SELECT:
      Select(e, e.Arg(1));
      ++e.position;
      return;
    case EXP_THEN:
      if (TopCondition(e)->value == 0) SkipTo(e, EXP_OTHERWISE);
      return;
    case EXP_OTHERWISE:
      if (TopCondition(e)->value != 0) SkipTo(e, EXP_ENDSELECT);
      return;
    case EXP_ENDSELECT:
      EndSelect(e);
      return;
    case EXP_CALL_LOG: case EXP_CALL_LOGP: case EXP_CALL_LN: case EXP_CALL_CMP: case EXP_CALL_SET_FOR_CMP:
    case EXP_CALL_RCP_X: case EXP_CALL_RCP_Y: case EXP_CALL_RCP_Z: case EXP_CALL_RCP_W: case EXP_CALL_RCP_WX:
    case EXP_CALL_RSQ_A: case EXP_CALL_RSQ_T: case EXP_CALL_RSQ_T_LOW: case EXP_CALL_SET: case EXP_CALL_SET_GTGE:
      il2ir::ExpCall(e, ChooseProgram(code, tok, c->target, c).program, e.tr->current);
      return;
    case EXP_CALL_REFLECT: case EXP_CALL_NRM: case EXP_CALL_DIST: case EXP_CALL_LEN:
      il2ir::ExpCall(e, DirectCallProgram(code, tok, c), e.tr->current);
      return;
    case EXP_TEXLD:
      il2ir::ExpandTextureFetch(e);
      return;
    case EXP_TEXLDB_A:
    case EXP_TEXLDB_B:
      il2ir::ExpandTextureBiasFetch(e, code == EXP_TEXLDB_B);
      return;
    case EXP_TEXLDD:
      il2ir::ExpandTextureGradientFetch(e);
      return;
    case EXP_IF: case EXP_ELSE: case EXP_ENDIF: case EXP_LOOP: case EXP_ENDLOOP: case EXP_BREAK:
    case EXP_CONTINUE: case EXP_BREAK_OUT: case EXP_ENDSWITCH:
      il2ir::ExpFlowCode(e, code);
      return;
    default:
      break;
  }
  if (code == EXP_FIRSTBIT) {
    // One generated program per control field: the first set bit from the
    // low end, or from the high end of an unsigned or a signed value.
    static constexpr expansion_token kFirstBit[3][6] = {
        {EXP_BEGIN, EXP_INST, OpTables::IrFirstbitLowInt, EXP_DST0, EXP_SRC0, EXP_END},
        {EXP_BEGIN, EXP_INST, OpTables::IrFirstbitHighUint, EXP_DST0, EXP_SRC0, EXP_END},
        {EXP_BEGIN, EXP_INST, OpTables::IrFirstbitHighInt, EXP_DST0, EXP_SRC0, EXP_END},
    };
    const uint32_t field = (tok >> 16) & 0x3FFFu;
    if (field > 2) c->FailWithoutRetry(kResultUnsupportedOperand);
    il2ir::ExpCall(e, kFirstBit[field], e.tr->current);
    return;
  }
  if (code == EXP_MAX_TB) {
    il2ir::ExpFillMaxThreadBlock(e);
    return;
  }
  if (code >= EXP_WAVE_MASK && code <= EXP_ENDPHASE && ExpCodeIsListed(code)) {
    // The hull-shader and local-memory codes: no program of this target
    // uses them.
    c->FailWithoutRetry(kResultUnsupportedILOpcode);
  }
  if (!ExpCodeIsListed(code)) {
    e.stop = true;
    return;
  }
  il2ir::ExpInstructionCode(e, code);
}

}  // namespace

namespace il2ir {

void ExpSetCurrent(ExpState& e, Block* b) {
  e.tr->current = b;
  e.tr->insertion = b;
}

IRInst* ExpCurrentInst(ExpState& e) {
  // Programs place operand and instruction codes after an EXP_INST.
  if (e.inst == nullptr) e.tr->cfg->compiler->FailWithoutRetry(kResultInternal);
  return e.inst;
}

int ExpExpectedOperands(const IRInst* inst) {
  const int n = inst->opInfo->OperationInputs(inst);
  return n < 0 ? inst->numInputs : n;
}

VRegInfo* ExpTemp(ExpState& e, uint32_t k) {
  if (k >= kExpTemporaries) e.tr->cfg->compiler->FailWithoutRetry(kResultInternal);
  if (e.temps[k] == nullptr) e.temps[k] = NewTemp(e.tr->cfg);
  return e.temps[k];
}

void ExpAppend(ExpState& e, IRInst* inst) { e.tr->cfg->BUAndDAppendValidate(inst, e.tr->current); }

void ExpCall(ExpState& e, const expansion_token* next, Block* resume) {
  // A choice without a program runs nothing.
  if (next == nullptr) return;
  e.program = e.tr->cfg->PushAndGo(e.program, e.position, resume, next, e.programs);
}

void RunExpansionProgram(IL2IRState& s, const uint32_t* program) {
  CFG* cfg = s.cfg;
  Arena* ir = Ir(cfg);
  ExpState e;
  e.tr = &s;
  e.program = program;
  e.programs = stack<EXP_DIR*>::Create(ir, 2);
  e.conditions = stack<ExpCondRecord*>::Create(ir, 2);
  for (;;) {
    const uint32_t code = e.program[e.position];
    if (code < 1 || code > kExpLastCode) {
      e.stop = true;
    } else {
      Run(e, code);
    }
    CompleteIfDone(e);
    if (e.stop) break;
    ++e.position;
  }
  // The operand layer's moves, most recent first, then the destination
  // translation's instructions; a break or continue block takes none.
  AppendList(cfg, s.post, s.current);
  InternalVector::Release(e.conditions);
  InternalVector::Release(e.programs);
}

}  // namespace il2ir

const expansion_token* CFG::PushAndGo(const expansion_token* program, int& position, Block* block,
                                      const expansion_token* next, stack<EXP_DIR*>* programs) {
  auto* d = static_cast<EXP_DIR*>(compiler->MakeAp(Compiler::kIRArena)->Malloc(sizeof(EXP_DIR)));
  d->program = program;
  d->position = position;
  d->block = block;
  programs->Push(d);
  position = -1;
  return next;
}
