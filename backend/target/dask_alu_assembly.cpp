// ALU instruction assembly: the encoders that fill the ALU fields of the
// current instruction word from one IR instruction (sources, destination,
// operations, moves, kills), the bookkeeping of constant loads and the
// expansion of IrLit.
//
// A word holds one vector and one scalar operation and each encoder writes
// only the fields of its own unit, so two paired instructions fill one word.
#include "backend/ir/block.h"
#include "backend/ir/cfg.h"
#include "backend/ir/compiler.h"
#include "backend/ir/ir_inst.h"
#include "backend/ir/konst.h"
#include "backend/ir/reg_types.h"
#include "backend/opcodes/opcode_info.h"
#include "backend/opcodes/op_tables.h"
#include "backend/target/assembler.h"
#include "backend/target/assembly_inst_fields.h"
#include "backend/target/dask_encoder_support.h"
#include "backend/target/dask_machine_assembler.h"
#include "backend/target/dask_op_table.h"
#include "backend/target/constant_reports.h"
#include "backend/target/zentho.h"
#include "sc_interface.h"

using namespace zcode;
using namespace dask_enc;

namespace {

// The register type an input reads: its definition's destination type, or
// its own.
uint32_t InputRegType(const IRInst* inst, int i) {
  // The definition's type wins over the operand's own type. With neither at hand the result is
  // kNoRegType, which must not be cast to a RegType.
  const IRInst* d = inst->GetParm(i);
  if (d != nullptr) return d->operands[0].regType;
  const IRInst::Operand* op = inst->GetOperand(i);
  return op != nullptr ? op->regType : kNoRegType;
}

// The range test runs first because InputRegType can return kNoRegType, which has to stay out of
// the cast.
bool IsConstType(uint32_t t) { return t < kNoRegType && RegTypeIsConst(static_cast<OpTables::RegType>(t)); }

// A missing operand yields 4, which is no channel, so a caller that shifts or indexes by the
// result has to test it against 4 first, as AssembleMove does.
uint8_t Selector(const IRInst* inst, int i, int c) {
  const IRInst::Operand* op = inst->GetOperand(i);
  return op != nullptr ? op->swizzle[c] : 4;
}

// The relative encoding of input i's swizzle.
uint8_t SwizzleCode(const IRInst* inst, int i) {
  const IRInst::Operand* op = inst->GetOperand(i);
  return op != nullptr ? EncodeSwizzle(op->swizzle) : 0;
}


// The mask drops the sign bit, so -0.0 (0x80000000) passes as well as 0. Integer and named
// constants fail on their kind even when their value is 0.
bool IsFloatZero(Konst k) { return k.kind == kKonstFloat && (k.value & 0x7FFFFFFFu) == 0; }

}  // namespace

// ------------------------------------------------------------ source fields

void DaskMachineAssembler::AssembleSrcRegConst(IRInst* inst, char* word, int operand, int source) {
  CFG* cfg = compiler->currentCfg;
  const IRInst::Operand* op = inst->GetOperand(operand);
  if (op == nullptr) return;
  const int fullMode = inst->GetIndexingMode(operand);
  // Only the low four bits select the addressing: nonzero takes the indexing offset as the number,
  // zero the assigned register. The usage update below still gets the full mode.
  const int mode = fullMode & 0xF;
  int32_t number;
  if (mode != 0) {
    number = inst->GetIndexingOffset(operand);
  } else {
    number = SourceRegister(inst, operand, cfg);
  }
  const uint32_t type = InputRegType(inst, operand);
  const bool constant = IsConstType(type);
  if (constant) compiler->UpdateArrayFloatConstUsageFromInst(inst, operand, fullMode);

  const bool phi = inst->opInfo->opcode == OpTables::IrPhi;
  AluSource s;
  s.isRegister = !constant;
  s.number = static_cast<uint32_t>(number);
  s.indexingMode = mode;
  s.absolute = !phi && (op->flags & kOperandAbs) != 0;
  s.negate = !phi && (op->flags & kOperandNegate) != 0;
  s.literal = type == OpTables::kRegK;
  InstWord w = LoadWord(word);
  SetAluSource(w, source, s);
  StoreWord(w, word);

  // This changes the IR operand, not the word, so callers encode the swizzle only after this
  // method has returned.
  KorrectSwizzle(inst, operand);
}

// -------------------------------------------------------------- destination

void DaskMachineAssembler::AssembleDest(IRInst* inst, char* word) {
  CFG* cfg = compiler->currentCfg;
  InstWord w = LoadWord(word);
  const bool scalar = ScalarUnit(inst, compiler);
  w.Set(scalar ? alu::kSclClamp : alu::kVecClamp, inst->clamp ? 1 : 0);
  const IRInst::Operand& dst = inst->operands[0];
  const uint32_t t = dst.regType;
  const int mode = inst->GetIndexingMode(0) & 0xF;

  // For an export the number goes into the vector destination field even when the scalar unit does
  // the work; only the clamp and the write mask follow the unit. The early return keeps the
  // ordinary mask and destination fields below untouched.
  if ((inst->flags & kInstOutputSlot) != 0) {
    SetExportWriteMask(w, dst.swizzle, scalar);
    switch (t) {
      case OpTables::kRegEP:
        w.Set(alu::kVecDst, kExportPosition);
        break;
      case OpTables::kRegES:
        w.Set(alu::kVecDst, kExportPointSize);
        break;
      case OpTables::kRegEZ:
      case OpTables::kRegEZVEC4:
        w.Set(alu::kVecDst, kExportDepth);
        break;
      case OpTables::kRegADDR:
        w.Set(alu::kVecDst, kExportAddress);
        break;
      case OpTables::kRegMEM:
        w.Set(alu::kVecDst, kExportMemory);
        break;
      default:
        if (mode == 1) {
          w.Set(alu::kVecDst, static_cast<uint32_t>(inst->GetIndexingOffset(0)));
          w.Set(alu::kVecDstRel, 1);
        } else if (mode == 0) {
          w.Set(alu::kVecDst, static_cast<uint32_t>(cfg->EncodingForAsmIgnoreUndef(inst)));
        }
        break;
    }
    StoreWord(w, word);
    return;
  }

  // A destination channel with an even code is written, an odd one is not: swizzle (0,1,1,0) gives
  // bits 0 and 3, mask 9.
  uint32_t mask = 0;
  for (int c = 0; c < 4; ++c) {
    if ((dst.swizzle[c] & 1) == 0) mask |= 1u << c;
  }
  w.Set(scalar ? alu::kSclMask : alu::kVecMask, mask);
  if (mode == 1) {
    w.Set(scalar ? alu::kSclDst : alu::kVecDst, static_cast<uint32_t>(inst->GetIndexingOffset(0)));
    w.Set(scalar ? alu::kSclDstRel : alu::kVecDstRel, 1);
  } else if (mode == 0) {
    w.Set(scalar ? alu::kSclDst : alu::kVecDst, static_cast<uint32_t>(cfg->EncodingForAsmIgnoreUndef(inst)));
  }
  StoreWord(w, word);
}

// ------------------------------------------------------------ ALU operations

void DaskMachineAssembler::AssembleAlu(IRInst* inst, char* word, Compiler*) {
  const uint32_t op = inst->opInfo->opcode;
  if (op == OpTables::IrPsColorFog || op == OpTables::IrPsColorFog2) {
    AssemblePixelColorAndFog(inst, word, compiler);
    return;
  }
  CFG* cfg = compiler->currentCfg;
  const int inputs = OperationInputs(inst);

  if (ScalarUnit(inst, compiler)) {
    const uint32_t opcode = GetDaskOpCode(static_cast<int>(op), compiler);
    // This stores into the word itself, so it has to run before the LoadWord below. A copy taken
    // earlier would wipe out source 3 when it is stored back.
    if (inputs >= 1) AssembleSrcRegConst(inst, word, 1, 3);
    InstWord w = LoadWord(word);
    w.Set(alu::kSclOpcode, opcode);
    // The W field holds its selector relative to channel 3, modulo 4: W is stored as 0, X as 1 and
    // Z as 3. The X field further down is relative to channel 0, so its selector goes in
    // unchanged.
    if (inputs >= 1) w.Set(alu::kSrc3SwizzleW, static_cast<uint32_t>(Selector(inst, 1, 3) + 1) & 3);
    if (inputs >= 2) {
      // Input 2 is read through source 3 as well: a literal's selector goes
      // through its channel map like input 1's.
      KorrectSwizzle(inst, 2);
      w.Set(alu::kSrc3SwizzleX, Selector(inst, 2, 0));
      const IRInst* d2 = inst->GetParm(2);
      const bool prevForm = op == OpTables::IrAddPrev || op == OpTables::IrMulPrev || op == OpTables::IrSubPrev;
      // The constant form needs a constant in input 1 and, in input 2, a temporary with a real
      // register number. Output slots, instructions without register allocation and undefined
      // values have no such number to encode.
      if (!prevForm && IsConstType(InputRegType(inst, 1)) && d2 != nullptr && d2->numOutputs > 0 &&
          d2->operands[0].regType < kNoRegType &&
          RegTypeIsGpr(static_cast<OpTables::RegType>(d2->operands[0].regType)) &&
          (d2->flags & (kInstOutputSlot | kInstNoRegAlloc)) == 0 && d2->opInfo->opKind != kOpKindUndefined) {
        // The constant form: the constant in source 3, the temporary's
        // number spread over the opcode's low bit, source 3's register bit
        // and the swizzle field.
        const uint32_t r = static_cast<uint32_t>(cfg->EncodingForAsmIgnoreUndef(d2));
        uint32_t form = GetDaskScalarConstOp(static_cast<int>(op), 0);
        // Source 3's one negate bit negates both operands (the constant and
        // the temporary), and the assembled bit already follows the
        // constant's negate. When only one of them is negated, an add and a
        // subtract swap: c + -t = c - t, -c + t = -c - -t, and the same for
        // the subtract.
        const bool constantNegated = (inst->GetOperand(1)->flags & kOperandNegate) != 0;
        const bool temporaryNegated = (inst->GetOperand(2)->flags & kOperandNegate) != 0;
        // With c = 5 and t = 2, 5 + -2 becomes 5 - 2 = 3, and -5 + 2 becomes -5 - -2 = -3. When
        // both or neither are negated, the operation stays as it is.
        if (constantNegated != temporaryNegated) {
          if (form == kSclADD_CONST_0) {
            form = kSclSUB_CONST_0;
          } else if (form == kSclSUB_CONST_0) {
            form = kSclADD_CONST_0;
          }
        }
        // 0xFFFFFFFF means the table has no constant form for this operation. The multiply form
        // then only serves to place the register number, and the next line replaces its opcode, so
        // the two lines must stay in this order.
        SetScalarConstantForm(w, form != 0xFFFFFFFFu ? form : kSclMUL_CONST_0, r);
        if (form == 0xFFFFFFFFu) w.Set(alu::kSclOpcode, kSclUnsupportedConstForm);
      }
    }
    StoreWord(w, word);
  } else {
    // The third input's selector is moved from Z to X in the IR operand itself, before the loop
    // encodes that swizzle. Doing it twice changes nothing more, since Z keeps its value.
    if (op == OpTables::IrDot2Add && inputs >= 3) inst->operands[3].swizzle.Set(0, inst->operands[3].swizzle[2]);
    for (int i = 1; i <= inputs && i <= 3; ++i) {
      // The source is stored first and the word reloaded after it, so the swizzle field is added
      // to the finished source and uses the corrected selectors.
      AssembleSrcRegConst(inst, word, i, i);
      InstWord w = LoadWord(word);
      w.Set(alu::kSrcSwizzle[i], SwizzleCode(inst, i));
      StoreWord(w, word);
    }
    InstWord w = LoadWord(word);
    w.Set(alu::kVecOpcode, GetDaskOpCode(static_cast<int>(op), compiler));
    StoreWord(w, word);
  }

  AssembleDest(inst, word);
  InstWord w = LoadWord(word);
  SetAluPredicate(w, PredicateState(inst));
  StoreWord(w, word);
}

// -------------------------------------------------------------------- moves

void DaskMachineAssembler::AssembleMove(IRInst* inst, char* word, Compiler*) {
  CFG* cfg = compiler->currentCfg;
  if (ScalarUnit(inst, compiler)) {
    const IRInst* load = inst->GetParm(1);
    const uint8_t sel = Selector(inst, 1, 0);
    // True only for a plain move of one defined channel holding float zero. The sel < 4 test
    // guards the shift and the constant lookup after it.
    const bool zero = inst->opInfo->opcode == OpTables::IrMov && load != nullptr &&
                      load->opInfo->opKind == kOpKindLoadConst && sel < 4 &&
                      (DefinedChannels(load) & (1u << sel)) != 0 && IsFloatZero(GetKonst(load, sel)) &&
                      load->operands[0].regType != OpTables::kRegSMI;
    InstWord w = LoadWord(word);
    if (zero && (w.Get(alu::kSrc2IsReg) == 0 || w.Get(alu::kSrc1IsReg) == 0)) {
      // x - x of a constant the word already reads gives the 0.0. A
      // constant's number fills its source field's eight bits (only a
      // register's number is six bits, the top two being flags), so the
      // whole field is copied: constants 64 and up are read as themselves.
      const BitField from = w.Get(alu::kSrc2IsReg) == 0 ? alu::kSrc2 : alu::kSrc1;
      w.Set(alu::kSrc3, w.Get(from));
      w.Set(alu::kSrc3IsReg, 0);
      // Source 3 supplies both scalar operands, one through its X and one through its W selector.
      // Selecting channel 0 for both makes the subtraction use the same value twice.
      w.Set(alu::kSrc3Swizzle, EncodeSwizzle(SwizzleOrMaskInfo(0, 0, 0, 0)));
      w.Set(alu::kSclOpcode, kSclSUB);
      StoreWord(w, word);
    } else {
      AssembleSrcRegConst(inst, word, 1, 3);
      w = LoadWord(word);
      // MAX of a value with itself passes it through, which is how a scalar move is made. A zero
      // that found no constant to share loads its own and subtracts.
      w.Set(alu::kSclOpcode, zero ? kSclSUB : kSclMAX);
      w.Set(alu::kSrc3Swizzle, SwizzleCode(inst, 1));
      StoreWord(w, word);
    }
  } else {
    EncodeIntoSources1And2(*this, inst, word, 1);
    InstWord w = LoadWord(word);
    w.Set(alu::kVecOpcode, kVecMAX);
    const IRInst* d = inst->GetParm(1);
    // The same input sits in sources 1 and 2 and needs the same swizzle in both, so MAX returns
    // it. An input whose definition has no register (negative encoding) keeps the swizzles already
    // in the word.
    if (d == nullptr || cfg->EncodingForAsmIgnoreUndef(d) >= 0) {
      const uint8_t code = SwizzleCode(inst, 1);
      w.Set(alu::kSrc1Swizzle, code);
      w.Set(alu::kSrc2Swizzle, code);
    }
    StoreWord(w, word);
  }
  AssembleDest(inst, word);
  InstWord w = LoadWord(word);
  SetAluPredicate(w, PredicateState(inst));
  StoreWord(w, word);
}

// The instruction is encoded for its side effect alone: register 0 is named but no channel is
// written. The operand has to be set before AssembleAlu, whose AssembleDest reads it.
void DaskMachineAssembler::AssembleMoveBase(IRInst* inst, char* word, Compiler* c) {
  inst->operands[0].regNum = 0;
  inst->operands[0].swizzle = SwizzleOrMaskInfo(kNothingWritten);
  inst->flags |= kInstFinalRegister;
  AssembleAlu(inst, word, c);
}

// -------------------------------------------------------------------- kills

namespace {

// A live companion lends the kill its register, type and write mask, so the kill's result lands
// where the companion's would. Without one the kill names register 0 and writes no channel.
void TakeKillDestination(IRInst* kill, Compiler* c) {
  IRInst* companion = KillCompanion(kill);
  if (companion != nullptr && (companion->flags & kInstAlive) != 0) {
    kill->operands[0].regNum = c->currentCfg->EncodingForAsmIgnoreUndef(companion);
    kill->operands[0].regType = companion->operands[0].regType;
    kill->operands[0].swizzle = companion->operands[0].swizzle;
  } else {
    kill->operands[0].regNum = 0;
    kill->operands[0].swizzle = SwizzleOrMaskInfo(kNothingWritten);
  }
  kill->flags |= kInstFinalRegister;
  // Only a pixel shader's record may be cast to the pixel layout, so the kind is checked before
  // the flag is set.
  if (c->currentCfg->shaderKind == 1) {
    if (_SC_HWSHADER* hw = c->GetHw()) reinterpret_cast<_SC_ZENTHOPSHWSHADER*>(hw)->alukillInst = 1;
  }
}

}  // namespace

// The destination must be settled before AssembleAlu, which encodes operand 0 as it finds it.
void DaskMachineAssembler::AssembleKill(IRInst* inst, char* word, Compiler* c) {
  TakeKillDestination(inst, compiler);
  AssembleAlu(inst, word, c);
}

// Same steps as AssembleKill; the two kinds of kill differ only in the opcode AssembleAlu looks
// up, so a change to one usually belongs in both.
void DaskMachineAssembler::AssembleKill2(IRInst* inst, char* word, Compiler* c) {
  TakeKillDestination(inst, compiler);
  AssembleAlu(inst, word, c);
}

// ----------------------------------------------------------- constant loads

void DaskMachineAssembler::AssembleLoadConst(IRInst* inst, Compiler*) {
  // Literal constants (type K) go into the absolute-constant list below; the other types only
  // update the masks and are reported to the driver.
  if (inst->operands[0].regType != OpTables::kRegK) {
    UpdateConstMasks(inst);
    ReportConstantsToDriver(inst, this, compiler);
    return;
  }
  _SC_HWSHADER* hw = Record();
  if (hw == nullptr) return;
  const bool pixel = compiler->currentCfg->shaderKind == 1;
  const uint32_t count = pixel ? reinterpret_cast<_SC_ZENTHOPSHWSHADER*>(hw)->numAbsConstants
                               : reinterpret_cast<_SC_ZENTHOVSHWSHADER*>(hw)->numAbsConstants;
  const _SC_INTERNAL_CONSTANT* table = pixel ? reinterpret_cast<_SC_ZENTHOPSHWSHADER*>(hw)->AbsConstants
                                             : reinterpret_cast<_SC_ZENTHOVSHWSHADER*>(hw)->AbsConstants;
  const uint32_t reg = static_cast<uint32_t>(compiler->currentCfg->EncodingForAsmIgnoreUndef(inst));

  // A count the record already holds cannot walk past the table.
  const uint32_t n = count < SC_ABS_CONSTANTS ? count : SC_ABS_CONSTANTS;
  // A register already listed is not entered again. The match is on the register alone, so the
  // whole load is skipped, whatever its channels hold. A load whose channel 0 is a named constant
  // bypasses this test.
  if (n != 0 && GetKonst(inst, 0).kind != kKonstNamed) {
    for (uint32_t k = 0; k < n; ++k) {
      if (table[k].reg == reg) return;
    }
  }
  const bool load = inst->opInfo->opcode == OpTables::IrLoadConst;
  for (int c = 0; c < 4; ++c) {
    const Konst k = GetKonst(inst, c);
    const bool named = k.kind == kKonstNamed && inst->operands[0].swizzle[c] != 1;
    // A named channel counts unless its destination code is 1, while a literal needs an
    // IrLoadConst that defines the channel. Other channels get no entry.
    if (!named && !(load && (DefinedChannels(inst) & (1u << c)) != 0)) continue;
    // The driver loads these from the table: one that does not fit fails
    // the attempt (code 10) rather than leave a register nobody fills.
    _SC_INTERNAL_CONSTANT* e = AppendAbsConstant(compiler);
    e->reg = reg;
    e->component = static_cast<uint32_t>(c);
    if (named) {
      // The low half is a signed id and the high half an index: 0x00030010 gives type 16 and
      // desc[1] = 3. Outside ids 16 to 24 the index is dropped and desc[1] stays zero.
      const int32_t id = static_cast<int16_t>(k.value & 0xFFFFu);
      e->type = static_cast<uint32_t>(id);
      if (id >= 16 && id <= 24) e->desc[1] = k.value >> 16;
    } else {
      e->type = 1;
      e->value = k.value;
    }
  }
}

// ---------------------------------------------------------- IrLit expansion

IRInst* DaskMachineAssembler::ReplaceLit(IRInst* lit) {
  // Builds (1, max(S.x, 0), exp(S.w * log(S.y)), 1) from six instructions that all write lit's own
  // register, so no extra temporary is needed. For S.x = 0.5, S.y = 0.25 and S.w = 2 the result is
  // (1, 0.5, 0.0625, 1).
  CFG* cfg = compiler->currentCfg;
  Arena* ir = compiler->MakeAp(Compiler::kIRArena);
  const IRInst::Operand& s = lit->operands[1];
  // Finds a channel of S that can be read, for the two steps that only need some value to cancel
  // or compare with itself. Swizzle (4,1,4,4) gives r = 1; if the first three are all 4, channel 3
  // is used.
  int r = 3;
  for (int c = 0; c < 3; ++c) {
    if (s.swizzle[c] != 4) {
      r = c;
      break;
    }
  }
  const uint8_t selR = s.swizzle[r];
  // The constant-making steps drop S's own negate so that they control the sign themselves; the
  // steps that use S's value keep both modifiers.
  const uint32_t absFlag = s.flags & kOperandAbs;
  const uint32_t negAbs = s.flags & (kOperandAbs | kOperandNegate);
  const int32_t reg = cfg->EncodingForAsmIgnoreUndef(lit);

  IRInst* made[6];
  auto make = [&](int k, OpTables::Op op, SwizzleOrMaskInfo writes) {
    IRInst* i = new (ir) IRInst(op, compiler);
    i->operands[0].regNum = reg;
    i->operands[0].regType = lit->operands[0].regType;
    SwizzleOrMaskInfo mask(kNothingWritten);
    for (int c = 0; c < 4; ++c) {
      // The mask comes from lit, so a channel lit leaves unwritten stays unwritten: with lit's
      // mask (0,0,1,1), the X and W step writes X only.
      if (writes[c] == 0) mask.Set(c, lit->operands[0].swizzle[c]);
    }
    i->operands[0].swizzle = mask;
    i->flags |= kInstFinalRegister;
    // Each new instruction inherits lit's predicate sense and its bits against predication, so the
    // group executes under the same condition as lit did.
    i->predSense = lit->predSense;
    i->flags |= lit->flags & kInstNotPredicable;
    made[k] = i;
    return i;
  };
  // Input i of inst reads S through one selector with the given modifiers.
  auto readS = [&](IRInst* inst, int i, uint8_t sel, uint32_t modifiers) {
    IRInst::Operand& o = inst->operands[i];
    o.Copy(&s);
    o.swizzle = SwizzleOrMaskInfo(sel, sel, sel, sel);
    // Only the two modifier bits are replaced; the operand's other flags come across with the
    // copy.
    o.flags = (o.flags & ~(kOperandAbs | kOperandNegate)) | modifiers;
  };
  auto readResult = [&](IRInst* inst, int i, const IRInst* of, uint8_t sel) {
    IRInst::Operand& o = inst->operands[i];
    o.Clear();
    // The link to the defining instruction matters because InputRegType looks at the definition
    // before the operand's own fields.
    o.parm = const_cast<IRInst*>(of);
    o.regNum = of->operands[0].regNum;
    o.regType = of->operands[0].regType;
    o.swizzle = SwizzleOrMaskInfo(sel, sel, sel, sel);
    o.flags &= ~(kOperandAbs | kOperandNegate);
  };
  const SwizzleOrMaskInfo onlyY(1, 0, 1, 1), onlyZ(1, 1, 0, 1), onlyXW(0, 1, 1, 0);

  // S - S puts 0 in Y, which the maximum in #5 reads back; likewise S >= S in #3 puts 1 in X and
  // W.
  IRInst* i1 = make(0, OpTables::IrAddFloat, onlyY);
  readS(i1, 1, selR, absFlag);
  readS(i1, 2, selR, absFlag | kOperandNegate);
  i1->numInputs = 2;
  IRInst* i2 = make(1, OpTables::IrLogIEEE, onlyZ);
  readS(i2, 1, s.swizzle[1], negAbs);
  i2->numInputs = 1;
  IRInst* i3 = make(2, OpTables::IrSetEFloat, onlyXW);
  readS(i3, 1, selR, absFlag);
  readS(i3, 2, selR, absFlag);
  i3->numInputs = 2;
  // This takes the logarithm from the previous scalar result rather than from an operand, so no
  // other scalar operation may come between #2 and #4.
  IRInst* i4 = make(3, OpTables::IrMulPrev2, onlyZ);
  readS(i4, 1, s.swizzle[3], negAbs);
  readS(i4, 2, s.swizzle[0], negAbs);
  i4->numInputs = 2;
  IRInst* i5 = make(4, OpTables::IrMaxFloat, onlyY);
  // S.x is read here in the third word, after earlier words have written X, Y and W of the result.
  // The expansion therefore relies on S not sharing lit's register.
  readS(i5, 1, s.swizzle[0], negAbs);
  readResult(i5, 2, i1, 1);
  i5->numInputs = 2;
  IRInst* i6 = make(5, OpTables::IrExp, onlyZ);
  readResult(i6, 1, i4, 2);
  i6->numInputs = 1;
  // Only the last writers of Y and Z clamp. Clamping the product in #4 would raise a negative
  // exponent to 0 and turn the result into 1.
  i5->clamp = lit->clamp;
  i6->clamp = lit->clamp;

  // Three paired words: #1 with #2, #3 with #4, #5 with #6.
  made[0]->flags |= kInstPairedWithNext;
  made[2]->flags |= kInstPairedWithNext;
  made[4]->flags |= kInstPairedWithNext;
  // The wait has to come before the first word reads anything, and the clause may end only after
  // the last one, so the two marks go to opposite ends of the group.
  made[0]->flags |= lit->flags & kInstWaitMark;
  made[5]->flags |= lit->flags & kInstEndOfClause;

  for (IRInst* i : made) {
    // Inserting each one directly before lit keeps them in array order, which the pairing and the
    // previous-result step depend on.
    if (lit->block != nullptr) {
      lit->block->InsertBefore(*lit, *i);
    } else {
      i->InsertBefore(lit);
    }
  }
  // s refers to an operand inside lit, so lit is killed only after the last read of it. The first
  // new instruction is returned so that the caller can go on from the start of the group.
  lit->Kill(false, compiler);
  return made[0];
}
