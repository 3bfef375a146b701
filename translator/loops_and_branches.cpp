// Loops and branches: every loop is one IL `loop` ... `endloop` block driven
// by an integer loop-control constant and left by `break`; return, break,
// continue, discard and the case labels of a switch.
//
// The loop-control constant bounds every loop at 65535 iterations: the IL's
// loop is a counted one, so a shader loop that runs longer is cut off there.
// This is the IL's design and kept as it is.
#include "translator/kyv_compiler.h"

namespace {

TPrecision PrecisionOf(const Operand& op) {
  return static_cast<TPrecision>(op.symbol != nullptr ? op.symbol->GetType().precision : 0);
}

constexpr uint32_t kLoopBound = 65535;
// Every selector reads 1.0.
constexpr uint32_t kAllOnes = 06666;

}  // namespace

void TKyvCompiler::TraverseLoopNode(TIntermLoop* node) {
  const bool guarded = OpenStatementReturnGuard();
  TraverseLoop(node);
  if (guarded) CloseStatementReturnGuard();
}

void TKyvCompiler::TraverseLoop(TIntermLoop* node) {
  KyvFunction& f = *currentFunction;

  // The loop-control constant: bound, start 0, step 1.
  SymbolType controlType;
  controlType.dimension = IntegerOperations() ? SD_IVEC4 : SD_VEC4;
  controlType.basicType = IntegerOperations() ? EbtInt : EbtFloat;
  controlType.precision = controlType.defaultPrecision = EbpHigh;
  Symbol* control = Own(new Symbol(controlType, SF_CONSTANT, f.loopCount, false));
  f.loopCount += 1;
  const uint32_t controlToken = (control->GetILID() & 0xFFFFu) | IL_REGTYPE_CONST_INT << 16;
  f.literalCode.insert(f.literalCode.end(), {IL_OP_DEF, controlToken, kLoopBound, 0, 1, 0});
  f.code.insert(f.code.end(), {IL_OP_LOOP, controlToken});

  openLoops.push_back(node);
  const size_t depth = StackDepth();
  TIntermTyped* test = node->getTest();
  const bool flagInUse = f.earlyReturnInUse != 0;

  if (node->isTestFirst() && test != nullptr) {
    if (flagInUse) {
      // The test only holds while the function has not returned.
      Operand notReturned = f.earlyReturnFlag;
      notReturned.swizzle ^= operand_bits::kInvert;
      Push(notReturned);
      TraverseNode(test);
      if (StackDepth() == depth + 1) Push(Operand());
      Operand product;
      product.symbol = GetNewTemp(GetTypeFromNode(test));
      product.SetMask();
      Push(product);
      AddVectorOp(IL_OP_MUL, 3);
    } else {
      TraverseNode(test);
      if (StackDepth() == depth) Push(Operand());
    }
    AddIfConditionOp(IL_RELOP_GT, PrecisionOf(operandStack.back()), 5);
    TrimStack(depth);
  }

  if (node->getBody() != nullptr) {
    TraverseNode(node->getBody());
    TrimStack(depth);
  }

  if (node->isTestFirst()) {
    if (node->getTerminal() != nullptr) {
      TraverseNode(node->getTerminal());
      TrimStack(depth);
    }
    if (test != nullptr) f.code.insert(f.code.end(), {IL_OP_ELSE, IL_OP_BREAK, IL_OP_ENDIF});
  } else {
    if (flagInUse) BreakOnceReturned(depth);
    if (test != nullptr) TraverseNode(test);
    if (StackDepth() == depth) Push(Operand());
    AddIfConditionOp(IL_RELOP_EQ, PrecisionOf(operandStack.back()), 5);
    TrimStack(depth);
    f.code.push_back(IL_OP_BREAK);
    f.code.push_back(IL_OP_ENDIF);
  }

  if (!openLoops.empty()) openLoops.pop_back();
  f.code.push_back(IL_OP_ENDLOOP);
}

// A do-while's test may read values whose writes a return in the body
// skipped: once the function has returned, the loop ends before its test.
void TKyvCompiler::BreakOnceReturned(size_t depth) {
  KyvFunction& f = *currentFunction;
  Push(f.earlyReturnFlag);
  AddIfConditionOp(IL_RELOP_EQ, PrecisionOf(f.earlyReturnFlag), 6);
  f.code.insert(f.code.end(), {IL_OP_BREAK, IL_OP_ENDIF});
  TrimStack(depth);
}

void TKyvCompiler::TraverseBranchNode(TIntermBranch* node) {
  KyvFunction& f = *currentFunction;
  const size_t depth = StackDepth();
  switch (node->getFlowOp()) {
    case EOpKill: {
      if (f.killRegister < 0) {
        SymbolType type;
        type.dimension = SD_SCALAR;
        type.basicType = EbtFloat;
        type.precision = type.defaultPrecision = KillPrecision() != 0 ? EbpHigh : EbpMedium;
        Symbol* kill = Own(new Symbol(type, SF_TEMP, GetFreeGlobalTemp(type), false));
        kill->SetName(killRegisterName);
        f.killRegister = static_cast<int64_t>(ownedSymbols.size() - 1);
        f.globals.push_back(kill);
      }
      Symbol* kill = ownedSymbols[static_cast<size_t>(f.killRegister)];
      // The register reads below zero after any discard that ran.
      Operand minusOne;
      minusOne.symbol = kill;
      minusOne.swizzle = kAllOnes | operand_bits::kNegate;
      Operand x;
      x.symbol = kill;
      x.SetMask();
      Push(minusOne);
      Push(x);
      AddVectorOp(IL_OP_MOV, 2);
      break;
    }
    case EOpReturn: {
      const bool flagInUse = f.earlyReturnInUse != 0;
      if (flagInUse) OpenIfNotReturned();
      TIntermTyped* value = node->getExpression();
      if (value != nullptr) {
        TraverseNode(value);
        if (StackDepth() == depth) Push(Operand());
        const Operand v = operandStack.back();
        f.argumentCounter = 0;
        Operand r;
        r.symbol = GetArgTemp(GetTypeFromNode(value), -1);
        SymbolType& rt = r.symbol->GetType();
        if (f.returnType != EbtVoid && f.returnPrecision != 0 && f.returnPrecision != rt.precision) {
          rt.precision = static_cast<uint16_t>(f.returnPrecision);
        }
        const uint32_t valueType = v.symbol != nullptr ? v.symbol->GetBasicType() : uint32_t{EbtFloat};
        const bool boolResult = IntegerOperations() && rt.basicType == EbtBool;
        if (boolResult && (valueType == EbtInt || valueType == EbtUInt)) {
          // An integer compare's all-ones truth becomes 1.
          Push(v);
          Push(r);
          AddVectorOp(IL_OP_I_NEGATE, 2);
        } else if (boolResult && valueType == EbtFloat) {
          Push(r);
          AddConversion();
          Operand normalised;
          AddIntToBoolConversionLogic(SymbolType(rt), normalised);
        } else {
          Push(r);
          AddVectorOp(IL_OP_MOV, 2);
        }
        TrimStack(depth);
      }
      if (flagInUse) {
        Operand one;
        one.symbol = GetNewTemp(SD_SCALAR, DefaultPrecision());
        one.swizzle = kAllOnes;
        Push(one);
        Push(f.earlyReturnFlag);
        AddVectorOp(IL_OP_MOV, 2);
        TrimStack(depth);
        f.code.push_back(IL_OP_ENDIF);
        f.returnedMark = 1;
        f.guardedSinceReturn = 0;
      }
      break;
    }
    case EOpBreak: f.code.push_back(IL_OP_BREAK); break;
    case EOpContinue: {
      if (!openLoops.empty()) {
        TIntermLoop* loop = openLoops.back();
        if (loop->isTestFirst()) {
          // A for loop's increment runs before the next iteration.
          if (loop->getTerminal() != nullptr) TraverseNode(loop->getTerminal());
        } else if (loop->getTest() != nullptr) {
          if (f.earlyReturnInUse != 0) BreakOnceReturned(depth);
          TraverseNode(loop->getTest());
          if (StackDepth() == depth) Push(Operand());
          AddIfConditionOp(IL_RELOP_EQ, PrecisionOf(operandStack.back()), 5);
          f.code.insert(f.code.end(), {IL_OP_BREAK, IL_OP_ENDIF});
        }
      }
      f.code.push_back(IL_OP_CONTINUE);
      break;
    }
    case EOpCase: {
      TIntermTyped* label = node->getExpression();
      TIntermConstantUnion* constant = label != nullptr ? label->getAsConstantUnion() : nullptr;
      const constUnion* values = constant != nullptr ? constant->getUnionArrayPointer() : nullptr;
      f.code.push_back(IL_OP_CASE);
      f.code.push_back(values != nullptr ? static_cast<uint32_t>(values[0].getIConst()) : 0u);
      break;
    }
    case EOpDefault: f.code.push_back(IL_OP_DEFAULT); break;
    default: internalError("unexpected branch operation"); break;
  }
  TrimStack(depth);
}
