// The actions of the outermost rules of both grammars: the function definition
// (a prologue between the prototype and the body, an epilogue after the body)
// and the translation unit, which collects the external declarations into the
// tree root.
//
// The prologue opens the function's symbol level (without precision entries,
// so a "precision" statement directly in the body changes the global default),
// declares the parameters and leaves the parameter list in its own cell; the
// epilogue closes the level and builds the function node from that list and
// the body.
#include "frontend/grammar/action_support.h"

using namespace grammar_actions;

// Mid-rule after function_prototype. The prototype's cell holds the function
// record and the prototype's line.
void ActFunctionPrologue(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TFunction* function = rhs[0].interm.function;
  const int line = rhs[0].line;

  // The prototype rule has entered the function; the declaration in force is
  // the first one of this signature.
  TSymbol* found = context.symbolTable.find(function->getMangledName());
  TFunction* declared = found != nullptr && found->isFunction() ? static_cast<TFunction*>(found) : function;
  if (declared->isDefined()) {
    context.error(line, "function already has a body", function->getName().c_str(), "%s", "");
    context.recover();
  }
  declared->setDefined();

  if (function->getName() == "main") {
    if (function->getParamCount() > 0) {
      context.error(line, "function cannot take any parameter(s)", function->getName().c_str(), "%s", "");
      context.recover();
    }
    const TBasicType returned = function->getReturnType().getBasicType();
    if (returned != EbtVoid) {
      context.error(line, "", getBasicString(returned), "%s", "main function cannot return a value");
      context.recover();
    }
  }

  context.symbolTable.push();
  context.currentFunctionType = &declared->getReturnType();
  context.functionReturnsValue = false;

  TIntermediate& tree = context.intermediate;
  TIntermAggregate* parameters = new TIntermAggregate;
  for (int i = 0; i < function->getParamCount(); ++i) {
    TParameter& parameter = function->getParam(i);
    TIntermSymbol* symbol;
    if (parameter.name != nullptr) {
      TVariable* variable = new TVariable(parameter.name, TType(*parameter.type));
      if (!context.symbolTable.insert(*variable)) {
        context.error(line, "redefinition", variable->getName().c_str(), "%s", "");
        context.recover();
      }
      symbol = tree.addSymbol(variable->getUniqueId(), variable->getName(), variable->getType(), line);
      // The variable holds the name from here on.
      parameter.name = nullptr;
    } else {
      symbol = tree.addSymbol(0, NoName(), *parameter.type, line);
    }
    parameters = tree.growAggregate(parameters, symbol, line);
  }
  TIntermTyped* list = tree.setAggregateOperator(parameters, EOpParameters, line);
  result.interm.node = list;
  result.line = line;
  context.loopNestingLevel = 0;
}

// function_prototype (prologue) compound_statement_no_new_scope
void ActFunctionDefinition(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TFunction* function = rhs[0].interm.function;
  const int line = rhs[0].line;
  TIntermNode* parameters = rhs[1].interm.node;
  TIntermNode* body = rhs[2].interm.node;

  // Any return with a value anywhere in the body counts; paths are not traced.
  const TType* returnType = context.currentFunctionType;
  if (returnType != nullptr && returnType->getBasicType() != EbtVoid && !context.functionReturnsValue) {
    context.error(line, "function does not return a value:", "", "%s", function->getName().c_str());
    context.recover();
  }
  context.symbolTable.pop();

  TIntermediate& tree = context.intermediate;
  TIntermTyped* typed = tree.setAggregateOperator(tree.growAggregate(parameters, body, 0), EOpFunction, line);
  // The children are a parameter list and a statement, never constants, so
  // the operator folds nothing away.
  TIntermAggregate* node = typed->getAsAggregate();
  node->setName(function->getMangledName());
  node->setType(function->getReturnType());
  node->setOptimize(context.pragmaOptimize);
  node->setDebug(context.pragmaDebug);
  node->addToPragmaTable(context.pragmaTable);
  result.interm.node = node;
}

// --- Translation unit ---------------------------------------------------------------
// The tree root is updated after every external declaration, so it always holds
// the root built so far.

void ActTranslationUnitOpt(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  result.interm.node = rhs[0].interm.node;
  context.treeRoot = result.interm.node;
}

// ES 1.00: a source without any external declaration leaves the root null.
void ActEmptyTranslationUnit(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE*) { result.interm.node = nullptr; }

void ActFirstExternal(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  result.interm.node = rhs[0].interm.node;
  context.treeRoot = result.interm.node;
}

void ActNextExternal(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  result.interm.node = context.intermediate.growAggregate(rhs[0].interm.node, rhs[1].interm.node, 0);
  context.treeRoot = result.interm.node;
}
