// The actions of the expression rules of both grammars: names and literals,
// indexing, field and swizzle selection, the unary, binary, conditional,
// assignment and comma operators, constant and integer expressions, and the two
// rules that end a declaration with ";".
//
// An action that finds an error reports it and yields a substitute node, so the
// parse goes on and one construct may report several errors.
#include "frontend/grammar/action_support.h"

namespace grammar_actions {

TIntermConstantUnion* ScalarConstant(TParseContext& context, const constUnion& value, int line) {
  constUnion* cell = new constUnion[1];
  cell[0] = value;
  return context.intermediate.addConstantUnion(cell, TType(value.getType(), EvqConst, 1), line);
}

TIntermConstantUnion* ZeroConstant(TParseContext& context, int line) {
  constUnion zero;
  zero.setFConst(0.0f);
  return ScalarConstant(context, zero, line);
}

TIntermConstantUnion* FalseConstant(TParseContext& context, int line) {
  constUnion no;
  no.setBConst(false);
  return ScalarConstant(context, no, line);
}

TIntermConstantUnion* IntConstant(TParseContext& context, int value, int line) {
  constUnion cell;
  cell.setIConst(value);
  return ScalarConstant(context, cell, line);
}

TString TypeText(const TIntermTyped* node) { return node->getTypeRef().getCompleteString(); }

void VertexFragmentOnly(TParseContext& context, int line, const char* token) {
  if (context.language < EShLangPack) return;
  context.error(line, " supported in vertex/fragment shaders only ", token, "%s", "");
  context.recover();
}

void PackUnpackOnly(TGrammar grammar, TParseContext& context, int line, const char* token) {
  if (grammar != EGrammarEs100 || context.language == EShLangPack || context.language == EShLangUnpack) return;
  context.error(line, " supported in pack/unpack shaders only ", token, "%s", "");
  context.recover();
}

}  // namespace grammar_actions

using namespace grammar_actions;

namespace {

enum TStageGate : uint8_t { EGateNone, EGateVertexFragment, EGatePackUnpack };

// The binary and assignment operators: their text in messages, their stage
// gate, and whether a failed operation stands in as the constant false (the
// comparisons and logical operators) instead of its left operand.
struct TOperatorEntry {
  TOperator op;
  const char* text;
  TStageGate gate;
  bool yieldsFalse;
};

constexpr TOperatorEntry kOperators[] = {
    {EOpMul, "*", EGateVertexFragment, false},
    {EOpDiv, "/", EGateVertexFragment, false},
    {EOpMod, "%", EGatePackUnpack, false},
    {EOpAdd, "+", EGateNone, false},
    {EOpSub, "-", EGateNone, false},
    {EOpLeftShift, "<<", EGatePackUnpack, false},
    {EOpRightShift, ">>", EGatePackUnpack, false},
    {EOpLessThan, "<", EGateNone, true},
    {EOpGreaterThan, ">", EGateNone, true},
    {EOpLessThanEqual, "<=", EGateNone, true},
    {EOpGreaterThanEqual, ">=", EGateNone, true},
    {EOpEqual, "==", EGateNone, true},
    {EOpNotEqual, "!=", EGateNone, true},
    {EOpAnd, "&", EGatePackUnpack, false},
    {EOpExclusiveOr, "^", EGatePackUnpack, false},
    {EOpInclusiveOr, "|", EGatePackUnpack, false},
    {EOpLogicalAnd, "&&", EGateNone, true},
    {EOpLogicalXor, "^^", EGateNone, true},
    {EOpLogicalOr, "||", EGateNone, true},
    {EOpAssign, "=", EGateNone, false},
    {EOpMulAssign, "*=", EGateVertexFragment, false},
    {EOpDivAssign, "/=", EGateVertexFragment, false},
    {EOpModAssign, "%=", EGatePackUnpack, false},
    {EOpAddAssign, "+=", EGateNone, false},
    {EOpSubAssign, "-=", EGateNone, false},
    {EOpLeftShiftAssign, "<<=", EGatePackUnpack, false},
    {EOpRightShiftAssign, ">>=", EGatePackUnpack, false},
    {EOpAndAssign, "&=", EGatePackUnpack, false},
    {EOpExclusiveOrAssign, "^=", EGatePackUnpack, false},
    {EOpInclusiveOrAssign, "|=", EGatePackUnpack, false},
};

constexpr TOperatorEntry kUnknownOperator = {EOpNull, "", EGateNone, false};

const TOperatorEntry& OperatorEntry(TOperator op) {
  for (const TOperatorEntry& e : kOperators) {
    if (e.op == op) return e;
  }
  return kUnknownOperator;
}

void ApplyGate(TGrammar grammar, TParseContext& context, const TOperatorEntry& entry, int line) {
  if (entry.gate == EGateVertexFragment) VertexFragmentOnly(context, line, entry.text);
  if (entry.gate == EGatePackUnpack) PackUnpackOnly(grammar, context, line, entry.text);
}

// Arrays compared or assigned as a whole pass through the extension gate.
void ArrayOperandGate(TParseContext& context, const TIntermTyped* left, const TIntermTyped* right, int line) {
  if (!left->isArray() && !right->isArray()) return;
  if (context.extensionErrorCheck(line, "GL_UKT_array_objects")) context.recover();
}

TIntermTyped* IncrementOrDecrement(TParseContext& context, TOperator op, TIntermTyped* operand, int line) {
  const char* text = op == EOpPostIncrement || op == EOpPreIncrement ? "++" : "--";
  if (context.lValueErrorCheck(line, text, operand)) context.recover();
  TIntermTyped* node = context.intermediate.addUnaryMath(op, operand, line, context.symbolTable);
  if (node != nullptr) return node;
  context.unaryOpError(line, text, TypeText(operand));
  context.recover();
  return operand;
}

// The type of what indexing base yields: an array's element, a matrix's column,
// a vector's component.
TType IndexedType(TGrammar grammar, const TIntermTyped* base) {
  const TType& b = base->getTypeRef();
  const bool constant = b.getQualifier() == EvqConst;
  if (b.isArray()) {
    TType element;
    if (b.getStruct() == nullptr) {
      element = TType(b.getBasicType(), EvqTemporary, b.getNominalSize(), b.isMatrix(), false, EbpUndefined,
                      b.getColumnSize());
    } else if (grammar == EGrammarEs300 && b.getBasicType() == EbtUniformBuffer) {
      // An element of an array of block instances is one instance.
      element = TType(EbtUniformBuffer, EvqUniformBlockInstance, 1, false, false, EbpHigh, 1);
      element.setDefPrecision(EbpHigh);
      element.setStruct(b.getStruct());
      if (b.getTypeName() != nullptr) element.setTypeName(*b.getTypeName());
    } else {
      element = TType(EbtStruct);
      element.setStruct(b.getStruct());
      if (b.getTypeName() != nullptr) element.setTypeName(*b.getTypeName());
    }
    if (constant) element.changeQualifier(EvqConst);
    return element;
  }
  const TQualifier q = constant ? EvqConst : EvqTemporary;
  if (b.isMatrix()) return TType(b.getBasicType(), q, b.getColumnSize());
  if (b.isVector()) return TType(b.getBasicType(), q, 1);
  return b;
}

// The symbol name gl_FragColor or gl_FragData is assigned through: the left
// operand itself or, one level down, the operand an index or a selection
// applies to.
const TString* AssignedName(TIntermTyped* left) {
  if (TIntermSymbol* symbol = left->getAsSymbolNode()) return &symbol->getSymbol();
  if (TIntermBinary* binary = left->getAsBinaryNode()) {
    TIntermTyped* operand = binary->getLeft();
    TIntermSymbol* symbol = operand != nullptr ? operand->getAsSymbolNode() : nullptr;
    if (symbol != nullptr) return &symbol->getSymbol();
  }
  return nullptr;
}

// A shader writes either gl_FragColor or gl_FragData, never both.
void FragmentOutputExclusion(TParseContext& context, TIntermTyped* left, int line) {
  const TString* name = AssignedName(left);
  if (name == nullptr) return;
  bool* written;
  const bool* other;
  if (*name == "gl_FragColor") {
    written = &context.fragColorWritten;
    other = &context.fragDataWritten;
  } else if (*name == "gl_FragData") {
    written = &context.fragDataWritten;
    other = &context.fragColorWritten;
  } else {
    return;
  }
  if (*other) {
    context.fragdataError(line, "bad assignment", "Cannot assign to gl_FragColor and gl_FragData in the same program");
    context.recover();
  } else {
    *written = true;
  }
}

// Whether a selection from a const-qualified B goes to the constant folding.
// A constant node folds; so does a named constant (one whose initializer was
// refused, so it has no values), which the folding reports. Any other
// const-qualified node is an operation whose value is made at run time (an
// element picked by a run-time index, as arr[k] of a constant array, or a
// constructor over such an element): what is selected from it is an ordinary
// index node.
bool FoldsAsConstant(TIntermTyped* base) {
  if (base->getQualifier() != EvqConst) return false;
  return base->getAsConstantUnion() != nullptr || base->getAsSymbolNode() != nullptr;
}

// The selection of a structure or block member by name; B is left as it is
// (retyped by nothing) when there is no such member.
TIntermTyped* MemberSelection(TParseContext& context, TIntermTyped* base, const TString& name, TOperator indexOp,
                              const char* missing, int dotLine, int fieldLine) {
  const TTypeList* members = base->getTypeRef().getStruct();
  if (members == nullptr) {
    context.error(dotLine, "structure has no fields", "Internal Error", "%s", "");
    context.recover();
    return base;
  }
  int position = 0;
  const TType* member = nullptr;
  for (const TTypeLine& line : *members) {
    const TString* fieldName = line.type != nullptr ? line.type->getFieldName() : nullptr;
    if (fieldName != nullptr && *fieldName == name) {
      member = line.type;
      break;
    }
    ++position;
  }
  if (member == nullptr) {
    context.error(dotLine, missing, name.c_str(), "%s", "");
    context.recover();
    return base;
  }
  if (FoldsAsConstant(base)) {
    TIntermTyped* part = context.addConstStruct(name, base, dotLine);
    if (part == nullptr) {
      context.recover();
      return base;
    }
    part->setType(*member);
    part->getTypePointer()->changeQualifier(EvqConst);
    return part;
  }
  TIntermTyped* node =
      context.intermediate.addIndex(indexOp, base, IntConstant(context, position, fieldLine), dotLine);
  node->setType(*member);
  return node;
}

}  // namespace

void ActVariableIdentifier(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const int line = rhs[0].line;
  const TString* name = rhs[0].lex.value.string;
  TSymbol* symbol = rhs[0].lex.symbol;
  TVariable* variable;
  if (symbol == nullptr) {
    context.error(line, "undeclared identifier", name->c_str(), "%s", "");
    context.recover();
    // A float stands in for the name from here to the end of its scope, so the
    // name is reported once.
    variable = new TVariable(name, TType(EbtFloat, EvqTemporary, 1));
    context.symbolTable.insert(*variable);
  } else {
    if (!symbol->isVariable()) {
      context.error(line, "variable expected", name->c_str(), "%s", "");
      context.recover();
    }
    if (context.extensionSupportCheck(line, symbol->getExtensionMask(), symbol->getName().c_str()))
      context.recover();
    if (!symbol->isVariable()) {
      result.interm.typed = ZeroConstant(context, line);
      return;
    }
    variable = static_cast<TVariable*>(symbol);
  }

  const TType& type = variable->getType();
  // A constant without values (its initializer was refused) stays a plain
  // symbol, so nothing reads cells that do not exist.
  if (type.getQualifier() == EvqConst && variable->getConstPointer() != nullptr) {
    result.interm.typed = context.intermediate.addConstantUnion(variable->getConstPointer(), type, line);
  } else {
    result.interm.typed = context.intermediate.addSymbol(variable->getUniqueId(), variable->getName(), type, line);
  }
}

void ActIntConstant(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const int line = rhs[0].line;
  const int32_t value = rhs[0].lex.value.i;
  if (grammar == EGrammarEs100 && (value < -65535 || value > 65535)) {
    context.error(line, " integer constant overflow", "", "%s", "");
    context.recover();
  }
  result.interm.typed = IntConstant(context, value, line);
}

void ActUintConstant(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  constUnion cell;
  cell.setUConst(rhs[0].lex.value.u);
  result.interm.typed = ScalarConstant(context, cell, rhs[0].line);
}

void ActFloatConstant(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  constUnion cell;
  cell.setFConst(rhs[0].lex.value.f);
  result.interm.typed = ScalarConstant(context, cell, rhs[0].line);
}

void ActBoolConstant(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  constUnion cell;
  cell.setBConst(rhs[0].lex.value.b);
  result.interm.typed = ScalarConstant(context, cell, rhs[0].line);
}

void ActParenthesized(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE* rhs) {
  result.interm.node = rhs[1].interm.node;
}

void ActIndex(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TIntermTyped* base = rhs[0].interm.typed;
  TIntermTyped* index = rhs[2].interm.typed;
  const int line = rhs[1].line;
  const TType& baseType = base->getTypeRef();

  if (!base->isArray() && !base->isMatrix() && !base->isVector()) {
    TIntermSymbol* symbol = base->getAsSymbolNode();
    context.error(line, " left of '[' is not of type array, matrix, or vector ",
                  symbol != nullptr ? symbol->getSymbol().c_str() : "expression", "%s", "");
    context.recover();
  }

  // The value of a constant index. An index that is const-qualified without
  // being a constant node (an unfolded call) has none and is treated as a
  // variable index, except into a sized array, which reports it.
  TIntermConstantUnion* constant = index->getAsConstantUnion();
  const bool hasValue = constant != nullptr && constant->getUnionArrayPointer() != nullptr;
  const int c = hasValue ? constant->getUnionArrayPointer()[0].getIConst() : 0;
  const bool constIndex = index->getQualifier() == EvqConst;
  const bool unsizedArray = base->isArray() && baseType.getArraySize() == 0;
  const bool sizedArray = base->isArray() && !unsizedArray;

  TIntermTyped* node = nullptr;
  if (constIndex && hasValue && FoldsAsConstant(base)) {
    if (base->isArray()) {
      node = context.addConstArrayNode(c, base, line);
    } else if (base->isVector()) {
      TVectorFields fields = {{c, 0, 0, 0}, 1};
      node = context.addConstVectorNode(fields, base, line);
    } else if (base->isMatrix()) {
      node = context.addConstMatrixNode(c, base, line);
    } else {
      node = base;
    }
  } else if (constIndex && (hasValue || sizedArray)) {
    if ((base->isVector() || base->isMatrix()) && !base->isArray() && (c < 0 || baseType.getNominalSize() <= c)) {
      // Out of range, negative included: the operand itself goes on.
      context.error(line, "", "[", "field selection out of range '%d'", c);
      context.recover();
      node = base;
    } else {
      if (unsizedArray) {
        if (c < 0 || c >= kLargestArraySize) {
          // No size the array could ever be given holds this index.
          context.error(line, "", "[", "array index out of range '%d'", c);
          context.recover();
        } else if (TIntermSymbol* symbol = base->getAsSymbolNode()) {
          // The array's used size grows to c + 1. Only a named array records
          // it: in (x, a)[1] no variable can.
          TType* useType = base->getTypePointer();
          const bool update = c >= useType->getMaxArraySize();
          if (context.arraySetMaxSize(symbol, useType, c + 1, update, line)) context.recover();
        }
      } else if (sizedArray) {
        if (!hasValue) {
          context.error(line, "", "[", "%s", "indexing into a sampler with a non-constant index is not permitted.");
          context.recover();
        } else if (c < 0 || c >= baseType.getArraySize()) {
          context.error(line, "", "[", "array index out of range '%d'", c);
          context.recover();
        }
      }
      node = context.intermediate.addIndex(EOpIndexDirect, base, index, line);
    }
  } else {
    if (unsizedArray) {
      context.error(line, "", "[", "%s", "array must be redeclared with a size before being indexed with a variable");
      context.recover();
    }
    node = context.intermediate.addIndex(EOpIndexIndirect, base, index, line);
  }

  if (node == nullptr) {
    result.interm.typed = ZeroConstant(context, line);
    return;
  }
  node->setType(IndexedType(grammar, base));
  result.interm.typed = node;
}

void ActFieldSelection(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TIntermTyped* base = rhs[0].interm.typed;
  const int dotLine = rhs[1].line;
  const TString& name = *rhs[2].lex.value.string;
  const int fieldLine = rhs[2].line;
  const TBasicType basic = base->getBasicType();
  const bool constant = FoldsAsConstant(base);

  if (base->isArray()) {
    context.error(fieldLine, "cannot apply dot operator to an array", ".", "%s", "");
    context.recover();
  }

  TIntermTyped* node;
  if (base->isVector()) {
    TVectorFields fields;
    if (!context.parseVectorFields(name, base->getNominalSize(), fields, fieldLine)) {
      fields.offsets[0] = 0;
      fields.num = 1;
      context.recover();
    }
    // The selection has as many components as were taken; after a refused
    // selection that is the one component 0, whatever the length of the text.
    if (constant) {
      node = context.addConstVectorNode(fields, base, fieldLine);
      if (node == nullptr) {
        context.recover();
        node = base;
      } else {
        node->setType(TType(basic, EvqConst, fields.num));
      }
    } else {
      TIntermAggregate* offsets = context.intermediate.addSwizzle(fields, fieldLine);
      node = context.intermediate.addIndex(EOpVectorSwizzle, base, offsets, dotLine);
      node->setType(TType(basic, EvqTemporary, fields.num));
    }
  } else if (base->isMatrix()) {
    TMatrixFields fields;
    if (!context.parseMatrixFields(name, base->getNominalSize(), fields, fieldLine)) {
      fields = {false, false, 0, 0};
      context.recover();
    }
    if (!fields.wholeRow && !fields.wholeCol) {
      TIntermTyped* offset = IntConstant(context, fields.row + base->getNominalSize() * fields.col, fieldLine);
      node = context.intermediate.addIndex(EOpIndexDirect, base, offset, dotLine);
      node->setType(TType(basic, EvqTemporary, 1));
    } else {
      context.error(dotLine, " non-scalar fields not implemented yet", ".", "%s", "");
      context.recover();
      node = context.intermediate.addIndex(EOpIndexDirect, base, IntConstant(context, 0, fieldLine), dotLine);
      node->setType(TType(basic, EvqTemporary, base->getNominalSize()));
    }
  } else if (basic == EbtStruct) {
    node = MemberSelection(context, base, name, EOpIndexDirectStruct, " no such field in structure", dotLine,
                           fieldLine);
  } else if (grammar == EGrammarEs300 && basic == EbtUniformBuffer) {
    node = MemberSelection(context, base, name, EOpIndexDirectBlock, " no such field in Uniform Buffer Object",
                           dotLine, fieldLine);
  } else {
    context.error(dotLine, " field selection requires structure, vector, or matrix on left hand side", name.c_str(),
                  "%s", "");
    context.recover();
    node = base;
  }
  result.interm.typed = node;
}

void ActPostfixIncDec(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs, TOperator op) {
  result.interm.typed = IncrementOrDecrement(context, op, rhs[0].interm.typed, rhs[1].line);
}

void ActIntegerExpression(TGrammar, TParseContext& context, YYSTYPE&, YYSTYPE* rhs) {
  if (context.integerErrorCheck(rhs[0].interm.typed, "[]")) context.recover();
}

void ActPrefixIncDec(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs, TOperator op) {
  result.interm.typed = IncrementOrDecrement(context, op, rhs[1].interm.typed, rhs[0].line);
}

void ActUnaryOperator(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs, TOperator op) {
  if (op == EOpBitwiseNot) PackUnpackOnly(grammar, context, rhs[0].line, "~");
  result.interm.op = op;
}

void ActUnary(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TOperator op = rhs[0].interm.op;
  const int line = rhs[0].line;
  TIntermTyped* operand = rhs[1].interm.typed;
  result.interm.typed = operand;
  if (op == EOpNull) return;
  TIntermTyped* node = context.intermediate.addUnaryMath(op, operand, line, context.symbolTable);
  if (node != nullptr) {
    result.interm.typed = node;
    return;
  }
  const char* text = op == EOpNegative ? "-" : op == EOpLogicalNot ? "!" : op == EOpBitwiseNot ? "~" : "";
  context.unaryOpError(line, text, TypeText(operand));
  context.recover();
}

void ActBinary(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs, TOperator op) {
  TIntermTyped* left = rhs[0].interm.typed;
  TIntermTyped* right = rhs[2].interm.typed;
  const int line = rhs[1].line;
  const TOperatorEntry& entry = OperatorEntry(op);
  ApplyGate(grammar, context, entry, line);
  TIntermTyped* node = context.intermediate.addBinaryMath(op, left, right, line, context.symbolTable);
  if (node == nullptr) {
    context.binaryOpError(line, entry.text, TypeText(left), TypeText(right));
    context.recover();
    result.interm.typed = entry.yieldsFalse ? FalseConstant(context, line) : left;
    return;
  }
  if (op == EOpEqual || op == EOpNotEqual) ArrayOperandGate(context, left, right, line);
  result.interm.typed = node;
}

void ActConditional(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TIntermTyped* condition = rhs[0].interm.typed;
  TIntermTyped* whenTrue = rhs[2].interm.typed;
  TIntermTyped* whenFalse = rhs[4].interm.typed;
  const int line = rhs[1].line;
  if (context.boolErrorCheck(line, condition)) context.recover();
  TIntermTyped* node = context.intermediate.addSelection(condition, whenTrue, whenFalse, line);
  // Both sides must have one type already: no conversion is accepted.
  if (whenTrue->getTypeRef() != whenFalse->getTypeRef()) node = nullptr;
  if (node == nullptr) {
    context.binaryOpError(line, ":", TypeText(whenTrue), TypeText(whenFalse));
    context.recover();
    node = whenFalse;
  }
  result.interm.typed = node;
}

void ActAssignmentOperator(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs,
                           TOperator op) {
  ApplyGate(grammar, context, OperatorEntry(op), rhs[0].line);
  result.interm.op = op;
}

void ActAssign(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TIntermTyped* left = rhs[0].interm.typed;
  const TOperator op = rhs[1].interm.op;
  const int line = rhs[1].line;
  TIntermTyped* right = rhs[2].interm.typed;
  if (context.lValueErrorCheck(line, "assign", left)) context.recover();
  TIntermTyped* node = context.intermediate.addAssign(op, left, right, line);
  if (node == nullptr) {
    context.assignError(line, "assign", TypeText(left), TypeText(right));
    context.recover();
    node = left;
  } else {
    ArrayOperandGate(context, left, right, line);
  }
  if (grammar == EGrammarEs100) FragmentOutputExclusion(context, left, line);
  result.interm.typed = node;
}

void ActComma(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TIntermTyped* left = rhs[0].interm.typed;
  TIntermTyped* right = rhs[2].interm.typed;
  const int line = rhs[1].line;
  // Levels 0 and 1 are the built-ins and the globals.
  if (context.symbolTable.getLevelCount() < 3) {
    context.error(line, "invalid sequence operator", "at global level", "%s", "");
    context.recover();
  }
  TIntermTyped* node = context.intermediate.addComma(left, right, line);
  if (node == nullptr) {
    context.binaryOpError(line, ",", TypeText(left), TypeText(right));
    context.recover();
    node = right;
  }
  result.interm.typed = node;
}

void ActConstantExpression(TGrammar, TParseContext& context, YYSTYPE&, YYSTYPE* rhs) {
  if (context.constErrorCheck(rhs[0].interm.typed)) context.recover();
}

void ActPrototypeDeclaration(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE*) { result.interm.node = nullptr; }

void ActListDeclaration(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE* rhs) {
  TIntermNode* node = rhs[0].interm.node;
  TIntermAggregate* list = node != nullptr ? node->getAsAggregate() : nullptr;
  if (list != nullptr) list->setOperator(EOpSequence);
  result.interm.node = node;
}
