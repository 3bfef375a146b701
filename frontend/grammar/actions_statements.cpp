// The actions of the statement rules of both grammars: block scopes with their
// default precisions, statement lists, if statements and conditions, the three
// loops, the ES 3.00 switch statement with its labels, and the jumps.
//
// Scopes: a braced block pushes a symbol level and one entry on each precision
// stack (so a "precision" statement inside it ends with it), and so does an
// unbraced branch of an if or body of a do loop; the while and for mid-rules
// push a symbol level only, which holds their unbraced bodies' names. Nesting: every loop
// counts in loopNestingLevel and every switch in switchNestingLevel; in ES 3.00
// each if and loop pushes false on both label stacks and each switch pushes
// true, and every one of them pops exactly one entry from each when it
// completes. Every rule builds its node also after an error, so the tree stays
// complete.
#include "frontend/grammar/action_support.h"

using namespace grammar_actions;

namespace {

void Report(TParseContext& context, int line, const char* reason, const char* token) {
  context.error(line, reason, token, "%s", "");
  context.recover();
}

// A condition of an if, while, do or for must be a scalar bool.
void BooleanCheck(TParseContext& context, int line, const TIntermTyped* condition) {
  if (condition != nullptr && context.boolErrorCheck(line, condition)) context.recover();
}

void PushLabelScopes(TParseContext& context, bool labelsAllowed) {
  context.caseLabelScopes.push_back(labelsAllowed);
  context.defaultLabelScopes.push_back(labelsAllowed);
}

// The stacks start with one entry of their own, which stays.
void PopLabelScopes(TParseContext& context) {
  if (context.caseLabelScopes.size() > 1) context.caseLabelScopes.pop_back();
  if (context.defaultLabelScopes.size() > 1) context.defaultLabelScopes.pop_back();
}

// An if or a loop of ES 3.00: labels are not allowed directly inside it.
void EnterControlFlow(TGrammar grammar, TParseContext& context) {
  if (grammar == EGrammarEs300) PushLabelScopes(context, false);
}

void LeaveControlFlow(TGrammar grammar, TParseContext& context) {
  if (grammar == EGrammarEs300) PopLabelScopes(context);
}

void EnterLoop(TGrammar grammar, TParseContext& context, bool scope) {
  if (scope) context.symbolTable.push();
  ++context.loopNestingLevel;
  EnterControlFlow(grammar, context);
}

void LeaveLoop(TGrammar grammar, TParseContext& context) {
  --context.loopNestingLevel;
  LeaveControlFlow(grammar, context);
}

TIntermTyped* TypedOf(TIntermNode* node) { return node != nullptr ? node->getAsTyped() : nullptr; }

}  // namespace

// --- Blocks and statement lists ------------------------------------------------

void ActEmptyCompound(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE*) { result.interm.node = nullptr; }

void ActScopeOpen(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE*) {
  context.symbolTable.push();
  context.intPrecisionStack.push_back(context.intPrecisionStack.back());
  context.floatPrecisionStack.push_back(context.floatPrecisionStack.back());
  result.interm.node = nullptr;
}

void ActScopeClose(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE*) {
  context.symbolTable.pop();
  // The first entry of each stack is the compile's own default.
  if (context.intPrecisionStack.size() > 1) context.intPrecisionStack.pop_back();
  if (context.floatPrecisionStack.size() > 1) context.floatPrecisionStack.pop_back();
  result.interm.node = nullptr;
}

// (open) simple_statement: the sub-statement of an if, an else or a do loop
// has a scope of its own also when it is not braced, so a declaration that is
// the whole branch or body ends with it.
void ActScopedStatement(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TIntermNode* statement = rhs[1].interm.node;
  ActScopeClose(grammar, context, result, nullptr);
  result.interm.node = statement;
}

namespace {

TIntermNode* Sequence(TIntermAggregate* list) {
  if (list != nullptr) list->setOperator(EOpSequence);
  return list;
}

}  // namespace

// "{" (open) statement_list (close) "}"
void ActCompound(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE* rhs) {
  result.interm.node = Sequence(rhs[2].interm.aggregate);
}

// "{" statement_list "}"
void ActCompoundNoNewScope(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE* rhs) {
  result.interm.node = Sequence(rhs[1].interm.aggregate);
}

// An empty statement (an empty block or ";") adds nothing to a list; a list
// holds an aggregate from its first real statement on, at that statement's
// location.
void ActFirstStatement(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  result.interm.aggregate = context.intermediate.makeAggregate(rhs[0].interm.node, 0);
}

void ActNextStatement(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TIntermAggregate* list = rhs[0].interm.aggregate;
  TIntermNode* statement = rhs[1].interm.node;
  if (statement == nullptr) {
    result.interm.aggregate = list;
  } else if (list == nullptr) {
    result.interm.aggregate = context.intermediate.makeAggregate(statement, 0);
  } else {
    result.interm.aggregate = context.intermediate.growAggregate(list, statement, 0);
  }
}

void ActEmptyStatement(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE*) { result.interm.node = nullptr; }

// --- If statements and conditions ---------------------------------------------------

void ActIfEnter(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE*) {
  EnterControlFlow(grammar, context);
  result.interm.node = nullptr;
}

void ActIf(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const bool es300 = grammar == EGrammarEs300;
  TIntermTyped* condition = rhs[es300 ? 3 : 2].interm.typed;
  const TIntermNodePair branches = rhs[es300 ? 5 : 4].interm.nodePair;
  const int line = rhs[0].line;
  BooleanCheck(context, line, condition);
  result.interm.node = context.intermediate.addSelection(condition, branches, line);
  LeaveControlFlow(grammar, context);
}

void ActIfElse(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE* rhs) {
  result.interm.nodePair = {rhs[0].interm.node, rhs[2].interm.node};
}

void ActIfOnly(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE* rhs) {
  result.interm.nodePair = {rhs[0].interm.node, nullptr};
}

void ActCondition(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TIntermTyped* expression = rhs[0].interm.typed;
  if (expression != nullptr) BooleanCheck(context, expression->getLine(), expression);
  result.interm.typed = expression;
}

// fully_specified_type IDENTIFIER "=" initializer: the variable is declared in
// the loop's scope; the condition is the initializer itself.
void ActConditionDeclaration(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TPublicType type = rhs[0].interm.type;
  const TString& name = NameOf(rhs[1]);
  const int line = rhs[1].line;
  TIntermTyped* initializer = rhs[3].interm.typed;
  if (context.structQualifierErrorCheck(line, type, true)) context.recover();
  if (context.boolErrorCheck(line, type)) context.recover();
  TIntermNode* initialization = nullptr;
  if (context.executeInitializer(line, name, type, initializer, initialization, nullptr)) {
    context.recover();
    result.interm.typed = nullptr;
    return;
  }
  result.interm.typed = initializer;
}

// --- Loops ------------------------------------------------------------------------

void ActWhileEnter(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE*) {
  EnterLoop(grammar, context, true);
  result.interm.node = nullptr;
}

// "while" "(" (enter) condition ")" body
void ActWhile(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  context.symbolTable.pop();
  result.interm.node =
      context.intermediate.addLoop(rhs[5].interm.node, rhs[3].interm.typed, nullptr, true, rhs[0].line);
  LeaveLoop(grammar, context);
}

void ActDoEnter(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE*) {
  EnterLoop(grammar, context, false);
  result.interm.node = nullptr;
}

// "do" (enter) body "while" "(" expression ")" ";": the condition is checked at
// the line of the final ";".
void ActDo(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TIntermTyped* condition = rhs[5].interm.typed;
  BooleanCheck(context, rhs[7].line, condition);
  result.interm.node = context.intermediate.addLoop(rhs[2].interm.node, condition, nullptr, false, rhs[3].line);
  LeaveLoop(grammar, context);
}

void ActForEnter(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE*) {
  EnterLoop(grammar, context, true);
  result.interm.node = nullptr;
}

// "for" "(" (enter) for_init_statement for_rest_statement ")" body: a sequence
// of the init statement (when there is one) and the loop.
void ActFor(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  context.symbolTable.pop();
  TIntermediate& tree = context.intermediate;
  const int line = rhs[0].line;
  TIntermAggregate* sequence = tree.makeAggregate(rhs[3].interm.node, rhs[1].line);
  const TIntermNodePair rest = rhs[4].interm.nodePair;
  TIntermNode* loop = tree.addLoop(rhs[6].interm.node, TypedOf(rest.node1), TypedOf(rest.node2), true, line);
  sequence = tree.growAggregate(sequence, loop, line);
  sequence->setOperator(EOpSequence);
  result.interm.node = sequence;
  LeaveLoop(grammar, context);
}

void ActNoCondition(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE*) { result.interm.node = nullptr; }

// conditionopt ";"
void ActForRest(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE* rhs) {
  result.interm.nodePair = {rhs[0].interm.node, nullptr};
}

// conditionopt ";" expression
void ActForRestStep(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE* rhs) {
  result.interm.nodePair = {rhs[0].interm.node, rhs[2].interm.node};
}

// --- Switch statements and labels (ES 3.00) -----------------------------------------

void ActSwitchEnter(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE*) {
  ++context.switchNestingLevel;
  PushLabelScopes(context, true);
  result.interm.node = nullptr;
}

void ActEmptySwitchBody(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE*) { result.interm.node = nullptr; }

void ActSwitchBody(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TIntermAggregate* body = rhs[0].interm.aggregate;
  if (context.switchStmtListCheck(body)) context.recover();
  result.interm.aggregate = body;
}

namespace {

// A uint case label belongs in a switch on a uint only; int labels are taken
// by either (the values are compared as 32-bit patterns). Labels that are no
// integer scalar have been reported by the label rule.
void CaseLabelTypes(TParseContext& context, TBasicType switchType, TIntermAggregate* body) {
  if (switchType == EbtUInt) return;
  for (TIntermNode* statement : body->getSequence()) {
    TIntermBranch* label = statement != nullptr ? statement->getAsBranchNode() : nullptr;
    if (label == nullptr || label->getFlowOp() != EOpCase || label->getExpression() == nullptr) continue;
    if (label->getExpression()->getBasicType() == EbtUInt)
      Report(context, label->getLine(), "Case label has to be a constant integer expression", "");
  }
}

}  // namespace

// "switch" "(" expression ")" "{" (enter) switch_statement_list "}"
void ActSwitch(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TIntermTyped* expression = rhs[2].interm.typed;
  TIntermAggregate* body = rhs[6].interm.aggregate;
  if (expression != nullptr && context.integerErrorCheck(expression, "")) {
    context.recover();
  } else if (expression != nullptr && body != nullptr) {
    CaseLabelTypes(context, expression->getBasicType(), body);
  }
  if (body == nullptr) {
    result.interm.node = nullptr;
  } else {
    body->setOperator(EOpSequence);
    result.interm.node = context.intermediate.addSelection(expression, body, rhs[0].line);
  }
  --context.switchNestingLevel;
  PopLabelScopes(context);
}

// "case" expression ":"
void ActCaseLabel(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const int line = rhs[0].line;
  TIntermTyped* value = rhs[1].interm.typed;
  if (!context.caseLabelScopes.back())
    Report(context, line,
           "No case label can be nested inside other control flow nested within their corresponding switch", "");
  if (value != nullptr) {
    // An int or uint scalar; the switch checks a uint label against the type
    // of its expression.
    const TBasicType t = value->getBasicType();
    if ((t != EbtInt && t != EbtUInt) || !value->getTypeRef().isScalar() || value->isArray())
      Report(context, line, "Case label has to be a constant integer expression", "");
    if (context.constErrorCheck(value)) context.recover();
  }
  result.interm.node = context.intermediate.addBranch(EOpCase, value, line);
}

// "default" ":". An accepted label clears its switch's entry, so a second one
// directly in the same body is refused, and the switch still pops exactly its
// own entry when it ends.
void ActDefaultLabel(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const int line = rhs[0].line;
  if (!context.defaultLabelScopes.back()) {
    Report(context, line,
           "No default label can be nested inside other control flow nested within their corresponding switch", "");
  } else {
    context.defaultLabelScopes.back() = false;
  }
  result.interm.node = context.intermediate.addBranch(EOpDefault, line);
}

// --- Jumps --------------------------------------------------------------------------

void ActContinue(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const int line = rhs[0].line;
  if (context.loopNestingLevel <= 0)
    Report(context, line,
           grammar == EGrammarEs300 ? "continue statement only allowed in loop statements"
                                    : "continue statement only allowed in loops",
           "");
  result.interm.node = context.intermediate.addBranch(EOpContinue, line);
}

void ActBreak(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const int line = rhs[0].line;
  if (grammar == EGrammarEs300) {
    if (context.loopNestingLevel <= 0 && context.switchNestingLevel <= 0)
      Report(context, line, "break statement only allowed in loop and switch statements", "");
  } else if (context.loopNestingLevel <= 0) {
    Report(context, line, "break statement only allowed in loops", "");
  }
  result.interm.node = context.intermediate.addBranch(EOpBreak, line);
}

namespace {

bool ReturnsVoid(const TParseContext& context) {
  return context.currentFunctionType == nullptr || context.currentFunctionType->getBasicType() == EbtVoid;
}

}  // namespace

// "return" ";"
void ActReturn(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const int line = rhs[0].line;
  result.interm.node = context.intermediate.addBranch(EOpReturn, line);
  if (!ReturnsVoid(context)) Report(context, line, "non-void function must return a value", "return");
}

// "return" expression ";": the value takes the function's precision when it
// has none; qualifiers and precisions are not compared, and no conversion is
// made.
void ActReturnValue(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const int line = rhs[0].line;
  TIntermTyped* value = rhs[1].interm.typed;
  const TType* returnType = context.currentFunctionType;
  if (value != nullptr && returnType != nullptr && value->getPrecision() == EbpUndefined) {
    value->setPrecision(returnType->getPrecision());
    if (grammar == EGrammarEs300) value->setDefPrecision(returnType->getPrecision());
  }
  result.interm.node = context.intermediate.addBranch(EOpReturn, value, line);
  context.functionReturnsValue = true;
  if (ReturnsVoid(context)) {
    // Outside a function nothing is known of the return type.
    if (returnType != nullptr) Report(context, line, "void function cannot return a value", "return");
  } else if (value != nullptr && value->getTypeRef() != *returnType) {
    Report(context, line, "function return is not matching type:", "return");
  }
}

void ActDiscard(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const int line = rhs[0].line;
  if (context.language != EShLangFragment) Report(context, line, " supported in fragment shaders only ", "discard");
  result.interm.node = context.intermediate.addBranch(EOpKill, line);
}
