// The semantic actions of both grammars, one function per rule (or per family
// of rules that differ only in an operator, qualifier or keyword). Each grammar
// action is a one-line call of one of these, so an action can be run and tested
// without a parser.
//
// Every action takes:
// - grammar: which grammar reduces the rule (the versions differ in details);
// - context: the compile's parse context;
// - result: the cell of the rule's left-hand side. The parser sets it to a copy
//   of the first right-hand cell before the action runs, so an action writes
//   only the fields it produces (for an empty rule its contents are undefined);
// - rhs: the right-hand cells in order, rhs[0] being the first symbol's (the
//   mid-rule symbols count); null for an empty rule. A mid-rule action sees the
//   cells of the symbols before it.
//
// Rules whose value is just their first right-hand cell have no action.
#pragma once

#include "frontend/base_types.h"
#include "frontend/grammar/value_cell.h"
#include "frontend/operator.h"

class TParseContext;

// The language versions, numbered like the preprocessor's language flag.
enum TGrammar : int { EGrammarEs100 = 0, EGrammarEs300 = 1 };

// The type keywords of type_specifier_nonarray, in the order of the type table;
// the ES 1.00 grammar uses a subset.
enum TTypeKeyword : int {
  EKwVoid,
  EKwFloat,
  EKwInt,
  EKwUint,
  EKwBool,
  EKwVec2,
  EKwVec3,
  EKwVec4,
  EKwBvec2,
  EKwBvec3,
  EKwBvec4,
  EKwIvec2,
  EKwIvec3,
  EKwIvec4,
  EKwUvec2,
  EKwUvec3,
  EKwUvec4,
  EKwMat2,
  EKwMat3,
  EKwMat4,
  EKwMat2x2,
  EKwMat2x3,
  EKwMat2x4,
  EKwMat3x2,
  EKwMat3x3,
  EKwMat3x4,
  EKwMat4x2,
  EKwMat4x3,
  EKwMat4x4,
  EKwSampler2D,
  EKwSampler3D,
  EKwSamplerCube,
  EKwSampler2DShadow,
  EKwSamplerCubeShadow,
  EKwSampler2DArray,
  EKwSampler2DArrayShadow,
  EKwIsampler2D,
  EKwIsampler3D,
  EKwIsamplerCube,
  EKwIsampler2DArray,
  EKwUsampler2D,
  EKwUsampler3D,
  EKwUsamplerCube,
  EKwUsampler2DArray,
  EKwSamplerExternalOES,
  EKwSampler2D601Y2R,
  EKwSampler2D709Y2R,
  EKwSampler2D601R2Y,
  EKwSampler2D709R2Y,
  EKwSampler2DY2Y,
};

// --- Expressions -------------------------------------------------------------

void ActVariableIdentifier(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActIntConstant(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActUintConstant(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActFloatConstant(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActBoolConstant(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// "(" expression ")"
void ActParenthesized(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActIndex(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActFieldSelection(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// postfix_expression "++" / "--"
void ActPostfixIncDec(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs, TOperator op);
void ActIntegerExpression(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// "++" / "--" unary_expression
void ActPrefixIncDec(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs, TOperator op);
// unary_operator : one of "+" "-" "!" "~"
void ActUnaryOperator(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs, TOperator op);
// unary_operator unary_expression
void ActUnary(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActBinary(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs, TOperator op);
void ActConditional(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// assignment_operator : one assignment token
void ActAssignmentOperator(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs,
                           TOperator op);
void ActAssign(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActComma(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActConstantExpression(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// declaration : function_prototype ";"
void ActPrototypeDeclaration(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// declaration : init_declarator_list ";"
void ActListDeclaration(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);

// --- Function calls and constructors ------------------------------------------

// function_call : function_call_or_method. Answers true when the call cannot be
// built at all; the parser then ends the parse without a message of its own.
bool ActFunctionCall(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActMethodCall(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// function_call_generic : header ")" (both header forms)
void ActCallGeneric(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// function_call_header_no_parameters : function_call_header ["void"]
void ActCallHeaderNoArguments(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActFirstArgument(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActNextArgument(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// function_identifier : type_specifier
void ActConstructorIdentifier(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// function_identifier : IDENTIFIER / FIELD_SELECTION
void ActNamedIdentifier(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);

// --- Declarations ----------------------------------------------------------------

// "precision" precision_qualifier type_specifier_no_prec ";"
void ActDefaultPrecision(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActFunctionPrototype(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActFirstParameter(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActNextParameter(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActFunctionHeader(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// type_specifier IDENTIFIER
void ActParameterDeclarator(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// type_specifier IDENTIFIER "[" constant_expression "]"
void ActParameterArrayDeclarator(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// qualifier parameter_qualifier (parameter_declarator / parameter_type_specifier)
void ActQualifiedParameter(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// parameter_qualifier (parameter_declarator / parameter_type_specifier)
void ActParameter(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// parameter_qualifier : (empty) / "in" / "out" / "inout"
void ActParameterQualifier(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs,
                           TQualifier qualifier);
// parameter_type_specifier : type_specifier
void ActUnnamedParameter(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// init_declarator_list "," IDENTIFIER ...
void ActListVariable(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActListUnsizedArray(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActListArray(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActListUnsizedArrayInit(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActListArrayInit(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActListInit(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// single_declaration : fully_specified_type ...
void ActTypeOnly(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActSingleVariable(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActSingleUnsizedArray(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActSingleArray(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActSingleUnsizedArrayInit(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActSingleArrayInit(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActSingleInit(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// single_declaration : "invariant" IDENTIFIER
void ActInvariantRedeclaration(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);

// --- Uniform blocks and layout qualifiers (ES 3.00) -------------------------------

// type_qualifier IDENTIFIER "{" struct_declaration_list "}" ";"
void ActBlock(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// ... "}" IDENTIFIER ";"
void ActBlockInstance(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// ... "}" IDENTIFIER "[" constant_expression "]" ";"
void ActBlockInstanceArray(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// type_qualifier ";"
void ActDefaultLayout(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// "layout" "(" layout_qualifier_id_list ")"
void ActLayoutQualifier(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActLayoutIdMerge(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// layout_qualifier_id : IDENTIFIER
void ActLayoutId(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// layout_qualifier_id : IDENTIFIER "=" INTCONSTANT / UINTCONSTANT
void ActLayoutIdValue(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// type_qualifier : layout_qualifier storage_qualifier
void ActLayoutStorage(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);

// --- Fully specified types and qualifiers -----------------------------------------

// fully_specified_type : type_specifier
void ActFullySpecifiedType(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// fully_specified_type : type_qualifier type_specifier
void ActQualifiedType(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// "invariant": ES 1.00 varying_modifier, ES 3.00 invariant_qualifier
void ActInvariantModifier(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// "flat": ES 1.00 varying_modifier, ES 3.00 interpolation_qualifier
void ActFlatModifier(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// "smooth" (ES 3.00)
void ActSmoothModifier(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// "const": ES 1.00 type_qualifier, ES 3.00 storage_qualifier and parameter_type_qualifier
void ActConstQualifier(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// ES 1.00 type_qualifier : "attribute" / "varying" / one or two varying_modifier "varying"
void ActAttributeQualifier(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActVaryingQualifier(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActModifiedVarying(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActDoublyModifiedVarying(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// "uniform": ES 1.00 type_qualifier, ES 3.00 storage_qualifier
void ActUniformQualifier(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// ES 3.00 storage_qualifier : "in" / "out" / "centroid" "in" / "centroid" "out"
void ActInQualifier(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActOutQualifier(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActCentroidInQualifier(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActCentroidOutQualifier(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// ES 3.00 type_qualifier combinations
void ActInterpolationStorage(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActInterpolationOnly(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActInvariantStorage(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActInvariantInterpolationStorage(TGrammar grammar, TParseContext& context, YYSTYPE& result,
                                      YYSTYPE* rhs);
// type "[" constant_expression "]" (ES 1.00 type_specifier, ES 3.00 type_specifier_no_prec)
void ActArrayType(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// ES 3.00 type_specifier_nonarray "[" "]"
void ActUnsizedArrayType(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// precision_qualifier type_specifier_no_prec
void ActPrecisionType(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// ES 1.00 precision_qualifier type_specifier_no_prec "[" constant_expression "]"
void ActPrecisionArrayType(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);

// --- Type specifiers and structures --------------------------------------------------

void ActTypeKeyword(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs,
                    TTypeKeyword keyword);
// IDENTIFIER "samplerExternalOES"
void ActYuvExternalSampler(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// type_specifier_nonarray : struct_specifier
void ActStructType(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActTypeName(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// "highp" / "mediump" / "lowp", given as high, medium and low
void ActPrecisionQualifier(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs,
                           TPrecision precision);
// Mid-rules around a structure's member list: entering a named or an anonymous
// structure, and leaving either.
void ActAnonymousStructEnter(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActStructEnter(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActStructLeave(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActNamedStruct(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActAnonymousStruct(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActAppendStructDeclaration(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// type_specifier struct_declarator_list ";"
void ActStructDeclaration(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// ES 3.00 type_qualifier type_specifier struct_declarator_list ";"
void ActQualifiedStructDeclaration(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActFirstStructDeclarator(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActNextStructDeclarator(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// struct_declarator : IDENTIFIER / IDENTIFIER "[" "]" / IDENTIFIER "[" constant_expression "]"
void ActStructDeclarator(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActUnsizedStructDeclarator(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActStructArrayDeclarator(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);

// --- Statements ----------------------------------------------------------------------

// "{" "}", with or without a new scope
void ActEmptyCompound(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// Mid-rules of a compound statement with its own scope.
void ActScopeOpen(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActScopeClose(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// (ActScopeOpen) simple_statement: an unbraced sub-statement in a scope of its own
void ActScopedStatement(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// "{" (open) statement_list (close) "}"
void ActCompound(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// "{" statement_list "}" without a new scope
void ActCompoundNoNewScope(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActFirstStatement(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActNextStatement(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// expression_statement : ";"
void ActEmptyStatement(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// ES 3.00 mid-rule after "if" "("
void ActIfEnter(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// "if" "(" expression ")" selection_rest_statement; in ES 3.00 the mid-rule
// after "(" moves the expression to rhs[3] and the branches to rhs[5] (ES 1.00:
// rhs[2] and rhs[4]).
void ActIf(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActIfElse(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActIfOnly(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// condition : expression
void ActCondition(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// condition : fully_specified_type IDENTIFIER "=" initializer
void ActConditionDeclaration(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// ES 3.00 switch statements
void ActSwitchEnter(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActSwitch(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActEmptySwitchBody(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActSwitchBody(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActCaseLabel(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActDefaultLabel(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// Loops: each mid-rule enters the loop, the rule builds and leaves it.
void ActWhileEnter(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActWhile(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActDoEnter(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActDo(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActForEnter(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActFor(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// conditionopt : (empty)
void ActNoCondition(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// for_rest_statement : conditionopt ";" [expression]
void ActForRest(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActForRestStep(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActContinue(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActBreak(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActReturn(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActReturnValue(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActDiscard(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);

// --- Function definitions and the translation unit -------------------------------------

// ES 1.00 translation_unit_opt : translation_unit / (empty)
void ActTranslationUnitOpt(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActEmptyTranslationUnit(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// translation_unit : external_declaration / translation_unit external_declaration
void ActFirstExternal(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActNextExternal(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
// Mid-rule between a definition's prototype and its body, and the rule itself.
void ActFunctionPrologue(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
void ActFunctionDefinition(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs);
