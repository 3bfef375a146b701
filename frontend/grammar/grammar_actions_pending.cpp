// The bodies of the grammar actions until the grammar issues give them their
// work. Each leaves its result as the parser prepared it (a copy of the first
// right-hand cell).
#include "frontend/grammar/grammar_actions.h"

// The parameters are left unnamed because no body here reads them, and an unnamed parameter raises
// no unused-parameter warning. The signature is the same for each action: the grammar by value,
// the context and one cell by reference, and a pointer to cells. A body that gains work names the
// parameters it uses but keeps their types, since a changed parameter list would define an
// overload and leave the declared function without a body.
void ActBlock(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActBlockInstance(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActBlockInstanceArray(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActDefaultLayout(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActLayoutQualifier(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActLayoutIdMerge(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActLayoutId(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActLayoutIdValue(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActLayoutStorage(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActEmptyCompound(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
// Work added here that changes the context, such as entering a symbol table level, needs its
// counterpart in ActScopeClose, or the change outlives the compound.
void ActScopeOpen(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActScopeClose(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActCompound(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActCompoundNoNewScope(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActFirstStatement(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
// The prepared result carries only the first right-hand cell. In a rule with two cells, the second
// reaches the result only if the action puts it there.
void ActNextStatement(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActEmptyStatement(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActIfEnter(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActIf(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActIfElse(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActIfOnly(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActCondition(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActConditionDeclaration(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActSwitchEnter(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActSwitch(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActEmptySwitchBody(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActSwitchBody(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActCaseLabel(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActDefaultLabel(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActWhileEnter(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActWhile(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActDoEnter(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActDo(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActForEnter(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActFor(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActNoCondition(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActForRest(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActForRestStep(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActContinue(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActBreak(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActReturn(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActReturnValue(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActDiscard(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActTranslationUnitOpt(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActEmptyTranslationUnit(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActFirstExternal(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActNextExternal(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActFunctionPrologue(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
// RunParseEntry judges a compile by errorFlag and errorCount alone. An empty body touches neither,
// so reducing a rule through it can't turn a compile into a failure; an action that finds an error
// has to report it through the context.
void ActFunctionDefinition(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
