// The actions of the call rules of both grammars. While the arguments are
// parsed, a TFunction record collects the called name and one parameter per
// argument (their types make up the mangled name that overload resolution
// looks up) and an operator-less aggregate collects the argument nodes; the
// function_call rule then turns the pair into a call node, a built-in
// operation, a constructor or a constant, and destroys the record.
#include "frontend/grammar/action_support.h"

using namespace grammar_actions;

namespace {

// The tree builder answers no aggregate: said only by the ES 1.00 grammar. The
// call then stands in as the float 0.0 rather than as a missing node.
TIntermTyped* NoAggregate(TGrammar grammar, TParseContext& context, int line) {
  if (grammar == EGrammarEs100) {
    context.error(line, "out of memory", "", "%s", "");
    context.recover();
  }
  return ZeroConstant(context, line);
}

// The i-th argument of a built call; null when it has none.
TIntermTyped* Argument(TIntermTyped* call, int i) {
  TIntermAggregate* aggregate = call->getAsAggregate();
  if (aggregate == nullptr || i >= static_cast<int>(aggregate->getSequence().size())) return nullptr;
  TIntermNode* child = aggregate->getSequence()[i];
  return child != nullptr ? child->getAsTyped() : nullptr;
}

// A call of a user function, or of a built-in that has no operator of its own.
TIntermTyped* FunctionCallNode(TGrammar grammar, TParseContext& context, TIntermNode* arguments,
                               const TFunction& callee, bool builtIn, int line) {
  TIntermTyped* node = context.intermediate.setAggregateOperator(arguments, EOpFunctionCall, line);
  if (node == nullptr) return NoAggregate(grammar, context, line);
  node->setType(callee.getReturnType());
  TIntermAggregate* call = node->getAsAggregate();
  if (call == nullptr) return node;
  if (!builtIn) call->setUserDefined();
  call->setName(callee.getMangledName());
  const int argumentLine = arguments != nullptr ? arguments->getLine() : line;
  for (int i = 0; i < callee.getParamCount(); ++i) {
    const TType& parameter = *callee.getParam(i).type;
    const TQualifier q = parameter.getQualifier();
    if (q == EvqOut || q == EvqInOut) {
      if (context.lValueErrorCheck(call->getLine(), "assign", Argument(call, i))) {
        context.error(argumentLine, "Constant value cannot be passed for 'out' or 'inout' parameters.", "Error",
                      "%s", "");
        context.recover();
      }
    }
    call->getQualifierList().push_back(q);
    call->getPrecisionList().push_back(parameter.getPrecision());
  }
  return node;
}

// The constructor's operator for a built-in type, after the stage gate of the
// integer and bool vectors; EOpNull when the type has no constructor.
TOperator BuiltInConstructor(TGrammar grammar, TParseContext& context, const TPublicType& type, int line) {
  const int size = static_cast<int>(type.size);
  const int columns = static_cast<int>(type.columnSize);
  const bool vectorSize = size >= 2 && size <= 4;
  static const char* const kIntVectors[] = {"ivec2", "ivec3", "ivec4"};
  static const char* const kUintVectors[] = {"uvec2", "uvec3", "uvec4"};
  static const char* const kBoolVectors[] = {"bvec2", "bvec3", "bvec4"};
  switch (type.type) {
    case EbtFloat:
      if (!type.matrix) {
        if (size >= 1 && size <= 4) return static_cast<TOperator>(EOpConstructFloat + (size - 1));
      } else if (grammar == EGrammarEs100) {
        if (vectorSize) return static_cast<TOperator>(EOpConstructMat2x2 + 4 * (size - 2));
      } else if (vectorSize && columns >= 2 && columns <= 4) {
        return static_cast<TOperator>(EOpConstructMat2x2 + 3 * (size - 2) + (columns - 2));
      }
      return EOpNull;
    case EbtInt:
      if (size == 1) return EOpConstructInt;
      if (!vectorSize) return EOpNull;
      VertexFragmentOnly(context, line, kIntVectors[size - 2]);
      return static_cast<TOperator>(EOpConstructIVec2 + (size - 2));
    case EbtUInt:
      if (grammar != EGrammarEs300) return EOpNull;
      if (size == 1) return EOpConstructUint;
      if (!vectorSize) return EOpNull;
      VertexFragmentOnly(context, line, kUintVectors[size - 2]);
      return static_cast<TOperator>(EOpConstructUVec2 + (size - 2));
    case EbtBool:
      if (size == 1) return EOpConstructBool;
      if (!vectorSize) return EOpNull;
      VertexFragmentOnly(context, line, kBoolVectors[size - 2]);
      return static_cast<TOperator>(EOpConstructBVec2 + (size - 2));
    default:
      return EOpNull;
  }
}

TIntermTyped* ConstructorNode(TGrammar grammar, TParseContext& context, TIntermNode* arguments, TFunction& record,
                              int line) {
  const TOperator op = record.getBuiltInOp();
  TType type(EbtVoid, EvqTemporary, 1);
  TIntermTyped* node = nullptr;
  if (!context.constructorErrorCheck(line, arguments, record, op, &type))
    node = context.addConstructor(arguments, &type, op, &record, line);
  if (node == nullptr) {
    context.recover();
    node = context.intermediate.auxAggregateOperator(new TIntermAggregate, op, line);
    if (node == nullptr) return NoAggregate(grammar, context, line);
  }
  node->setType(type);
  return node;
}

}  // namespace

bool ActFunctionCall(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TFunction* record = rhs[0].interm.function;
  TIntermNode* arguments = rhs[0].interm.node;
  const int line = rhs[0].line;
  const TOperator op = record->getBuiltInOp();
  bool failed = false;
  TIntermTyped* node;

  if (op == EOpNull) {
    bool builtIn = false;
    const TFunction* callee = context.findFunction(line, record, &builtIn);
    if (callee == nullptr) {
      // The lookup has reported; a float goes on in the enclosing expression.
      node = ZeroConstant(context, line);
      context.recover();
    } else if (callee->getBuiltInOp() == EOpNull || !builtIn) {
      node = FunctionCallNode(grammar, context, arguments, *callee, builtIn, line);
    } else if (callee->getParamCount() == 1) {
      // A built-in that is a unary operation; the node takes its operand's line.
      node = context.intermediate.addUnaryMath(callee->getBuiltInOp(), arguments, 0, context.symbolTable);
      TIntermTyped* operand = arguments != nullptr ? arguments->getAsTyped() : nullptr;
      if (node == nullptr) {
        context.error(arguments != nullptr ? arguments->getLine() : line, " wrong operand type", "Internal Error",
                      "built in unary operator function.  Type: %s",
                      operand != nullptr ? TypeText(operand).c_str() : "");
        context.recover();
        failed = true;
      } else {
        // Only a folded call is a constant; one left to run time is not, even
        // with a constant operand.
        node->setType(callee->getReturnType());
        if (node->getAsConstantUnion() != nullptr) node->getTypePointer()->changeQualifier(EvqConst);
      }
    } else {
      // Folded when every argument is a constant; the folded constant still
      // has its first argument's type until it is given the return type here.
      // A call left to run time is not a constant.
      node = context.intermediate.setAggregateOperator(arguments, callee->getBuiltInOp(), line);
      if (node == nullptr) {
        node = NoAggregate(grammar, context, line);
      } else {
        node->setType(callee->getReturnType());
        if (node->getAsConstantUnion() != nullptr) node->getTypePointer()->changeQualifier(EvqConst);
      }
    }
  } else if (op == EOpArrayLength) {
    TIntermTyped* array = arguments != nullptr ? arguments->getAsTyped() : nullptr;
    const int size = array != nullptr ? array->getTypeRef().getArraySize() : 0;
    if (size == 0) {
      context.error(line, "", record->getName().c_str(), "%s",
                    "array must be declared with a size before using this method");
      context.recover();
    }
    node = IntConstant(context, size, line);
  } else {
    node = ConstructorNode(grammar, context, arguments, *record, line);
  }

  delete record;
  if (failed) return true;
  result.interm.typed = node;
  return false;
}

void ActMethodCall(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TIntermTyped* base = rhs[0].interm.typed;
  const int line = rhs[2].line;
  result = rhs[2];
  TFunction* record = rhs[2].interm.function;
  if (base->isArray() && record->getName() == "length") {
    if (context.extensionErrorCheck(line, "GL_UKT_array_objects")) {
      context.recover();
      return;
    }
    // Arguments written between the parentheses are dropped with the node.
    result.interm.node = base;
    record->relateToOperator(EOpArrayLength);
    return;
  }
  context.error(line, "methods are not supported", "", "%s", "");
  context.recover();
}

void ActCallGeneric(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE* rhs) { result.line = rhs[1].line; }

void ActCallHeaderNoArguments(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE*) {
  result.interm.node = nullptr;
}

namespace {

// Adds the argument's type as a parameter of the call record.
void AddArgument(TParseContext& context, TFunction* record, TIntermTyped* argument) {
  TParameter parameter = {nullptr, new TType(argument->getTypeRef())};
  // A plain type's code in the call's mangled name is the same text every time:
  // the compile's shared copy saves building one per argument.
  if (parameter.type->getMangledNameCache() == nullptr) {
    parameter.type->setMangledNameCache(context.symbolTable.sharedParameterCode(*parameter.type));
  }
  if (parameter.type->isArray() && parameter.type->getArraySize() == 0) {
    context.error(argument->getLine(), "arrays used as function arguments must be declared with a size", "Error",
                  "%s", "");
    context.recover();
  }
  record->addParameter(parameter);
}

}  // namespace

void ActFirstArgument(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TIntermTyped* argument = rhs[1].interm.typed;
  AddArgument(context, rhs[0].interm.function, argument);
  result.interm.node = argument;
}

void ActNextArgument(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TIntermTyped* argument = rhs[2].interm.typed;
  AddArgument(context, rhs[0].interm.function, argument);
  result.interm.node = context.intermediate.growAggregate(rhs[0].interm.node, argument, rhs[1].line);
}

void ActConstructorIdentifier(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TPublicType type = rhs[0].interm.type;
  const int line = static_cast<int>(type.line);
  if (type.array && context.extensionErrorCheck(line, "GL_UKT_array_objects")) {
    context.recover();
    type.array = 0;
    type.arraySize = 0;
  }

  TOperator op;
  if (type.structType != nullptr) {
    op = EOpConstructStruct;
  } else {
    op = BuiltInConstructor(grammar, context, type, line);
    if (op == EOpNull) {
      context.error(line, "cannot construct this type", getBasicString(static_cast<int>(type.type)), "%s", "");
      context.recover();
      // Goes on as the float constructor, whose type is a float scalar.
      type.type = EbtFloat;
      type.size = 1;
      type.matrix = 0;
      type.columnSize = 1;
      op = EOpConstructFloat;
    }
    // A built-in constructor's result has no precision of its own.
    type.precision = EbpUndefined;
    if (grammar == EGrammarEs300) type.defaultPrecision = EbpUndefined;
  }
  result.interm.function = new TFunction(NewPoolTString(""), TType(type), op);
}

void ActNamedIdentifier(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TString* name = rhs[0].lex.value.string;
  if (context.reservedErrorCheck(rhs[0].line, *name, false)) context.recover();
  result.interm.function = new TFunction(name, TType(EbtVoid, EvqTemporary, 1), EOpNull);
}
