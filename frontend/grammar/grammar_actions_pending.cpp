// The bodies of the grammar actions until the grammar issues give them their
// work. Each leaves its result as the parser prepared it (a copy of the first
// right-hand cell), except that a single declaration leaves no node: the
// declaration rule reads the node of the declarator list, and a token's cell
// holds no node.
#include "frontend/grammar/grammar_actions.h"

void ActDefaultPrecision(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActFunctionPrototype(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActFirstParameter(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActNextParameter(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActFunctionHeader(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActParameterDeclarator(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActParameterArrayDeclarator(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActQualifiedParameter(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActParameter(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActParameterQualifier(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*, TQualifier) {}
void ActUnnamedParameter(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActListVariable(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActListUnsizedArray(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActListArray(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActListUnsizedArrayInit(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActListArrayInit(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActListInit(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActTypeOnly(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE*) { result.interm.node = nullptr; }
void ActSingleVariable(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE*) { result.interm.node = nullptr; }
void ActSingleUnsizedArray(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE*) { result.interm.node = nullptr; }
void ActSingleArray(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE*) { result.interm.node = nullptr; }
void ActSingleUnsizedArrayInit(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE*) { result.interm.node = nullptr; }
void ActSingleArrayInit(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE*) { result.interm.node = nullptr; }
void ActSingleInit(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE*) { result.interm.node = nullptr; }
void ActInvariantRedeclaration(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE*) { result.interm.node = nullptr; }
void ActBlock(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActBlockInstance(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActBlockInstanceArray(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActDefaultLayout(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActLayoutQualifier(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActLayoutIdMerge(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActLayoutId(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActLayoutIdValue(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActLayoutStorage(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActFullySpecifiedType(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActQualifiedType(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActInvariantModifier(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActFlatModifier(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActSmoothModifier(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActConstQualifier(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActAttributeQualifier(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActVaryingQualifier(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActModifiedVarying(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActDoublyModifiedVarying(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActUniformQualifier(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActInQualifier(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActOutQualifier(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActCentroidInQualifier(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActCentroidOutQualifier(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActInterpolationStorage(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActInterpolationOnly(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActInvariantStorage(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActInvariantInterpolationStorage(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActArrayType(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActUnsizedArrayType(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActPrecisionType(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActPrecisionArrayType(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActTypeKeyword(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*, TTypeKeyword) {}
void ActYuvExternalSampler(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActStructType(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActTypeName(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActPrecisionQualifier(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*, TPrecision) {}
void ActStructEnter(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActStructLeave(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActNamedStruct(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActAnonymousStruct(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActAppendStructDeclaration(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActStructDeclaration(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActQualifiedStructDeclaration(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActFirstStructDeclarator(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActNextStructDeclarator(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActStructDeclarator(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActUnsizedStructDeclarator(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActStructArrayDeclarator(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActEmptyCompound(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActScopeOpen(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActScopeClose(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActCompound(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActCompoundNoNewScope(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
void ActFirstStatement(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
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
void ActFunctionDefinition(TGrammar, TParseContext&, YYSTYPE&, YYSTYPE*) {}
