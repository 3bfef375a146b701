/* The GLSL ES 1.00 grammar. Every action is a call of the rule's function in
   grammar_actions.h; rules without an action keep their first right-hand cell.
   The parser runs with the default LALR tables (default reductions, no
   lookahead correction) and reports only "syntax error" and "memory exhausted". */

%code top {
// The value cell is declared before the parser renames YYSTYPE.
#include <cstring>

#include "frontend/grammar/grammar_actions.h"
#include "frontend/grammar/parse_entry.h"
#include "frontend/grammar/value_cell.h"
#include "frontend/parse_context.h"
}

%code requires {
#include <cstdio>

#include "frontend/grammar/parse_entry.h"
#include "frontend/grammar/value_cell.h"
class TParseContext;
class CPPStruct;
// The parser's value type is the shared cell.
#define YY2STYPE YYSTYPE
#define YY2STYPE_IS_TRIVIAL 1
#define YY2STYPE_IS_DECLARED 1
}

%code provides {
int yy2lex(YYSTYPE* value, TParseContext& context);
void yy2error(TParseContext& context, const char* message);
// Runs the parser over the current input; true when the compile has failed.
bool yy2PaYYParse(TParseContext& context);
// Gives the preprocessor state the scanner's hooks.
void yy2PaLoadYYVars(CPPStruct* state);
void yy2restart(FILE* input);
int yy2lex_destroy();
// The grammar's sizes as the generator counted them.
extern const TGrammarFigures yy2GrammarFigures;
// The number of scanner rules as the generator counts them (with its default rule).
extern const int yy2ScannerRules;
// The scanner's current match and location word.
extern char* yy2text;
extern int yy2lineno;
}

%code {
namespace {
constexpr TGrammar kGrammar = EGrammarEs100;
}

// Stacks: 200 entries in the parser's frame, then one heap block that doubles up
// to 10,000 entries. The block goes through the parse entry's allocator so that
// a fatal jump out of the parser cannot leak it.
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYSTACK_USE_ALLOCA 0
#define YYMALLOC ParserStackAllocate
#define YYFREE ParserStackFree
}

%define api.prefix {yy2}
%define api.pure full
%parse-param {TParseContext& context}
%lex-param {TParseContext& context}
%initial-action { std::memset(&$$, 0, sizeof $$); }
%expect 1

%token ATTRIBUTE CONST BOOL FLOAT INT BREAK CONTINUE DO ELSE FOR IF DISCARD RETURN
%token BVEC2 BVEC3 BVEC4 IVEC2 IVEC3 IVEC4 VEC2 VEC3 VEC4 MAT2 MAT3 MAT4
%token IN OUT INOUT UNIFORM VARYING STRUCT VOID WHILE
%token SAMPLER2D SAMPLER3D SAMPLERCUBE SAMPLEREXTERNALOES
%token IDENTIFIER TYPE_NAME FLOATCONSTANT INTCONSTANT BOOLCONSTANT FIELD_SELECTION
%token LEFT_OP RIGHT_OP INC_OP DEC_OP LE_OP GE_OP EQ_OP NE_OP AND_OP OR_OP XOR_OP
%token MUL_ASSIGN DIV_ASSIGN ADD_ASSIGN MOD_ASSIGN LEFT_ASSIGN RIGHT_ASSIGN AND_ASSIGN
%token XOR_ASSIGN OR_ASSIGN SUB_ASSIGN
%token LEFT_PAREN RIGHT_PAREN LEFT_BRACKET RIGHT_BRACKET LEFT_BRACE RIGHT_BRACE DOT
%token COMMA COLON EQUAL SEMICOLON BANG DASH TILDE PLUS STAR SLASH PERCENT
%token LEFT_ANGLE RIGHT_ANGLE VERTICAL_BAR CARET AMPERSAND QUESTION
%token INVARIANT HIGH_PRECISION MEDIUM_PRECISION LOW_PRECISION PRECISION FLAT

%start translation_unit_opt

%%

variable_identifier
    : IDENTIFIER { ActVariableIdentifier(kGrammar, context, $$, &$1); }
    ;

primary_expression
    : variable_identifier
    | INTCONSTANT { ActIntConstant(kGrammar, context, $$, &$1); }
    | FLOATCONSTANT { ActFloatConstant(kGrammar, context, $$, &$1); }
    | BOOLCONSTANT { ActBoolConstant(kGrammar, context, $$, &$1); }
    | LEFT_PAREN expression RIGHT_PAREN { ActParenthesized(kGrammar, context, $$, &$1); }
    ;

postfix_expression
    : primary_expression
    | postfix_expression LEFT_BRACKET integer_expression RIGHT_BRACKET { ActIndex(kGrammar, context, $$, &$1); }
    | function_call
    | postfix_expression DOT FIELD_SELECTION { ActFieldSelection(kGrammar, context, $$, &$1); }
    | postfix_expression INC_OP { ActPostfixIncDec(kGrammar, context, $$, &$1, EOpPostIncrement); }
    | postfix_expression DEC_OP { ActPostfixIncDec(kGrammar, context, $$, &$1, EOpPostDecrement); }
    ;

integer_expression
    : expression { ActIntegerExpression(kGrammar, context, $$, &$1); }
    ;

function_call
    : function_call_or_method { if (ActFunctionCall(kGrammar, context, $$, &$1)) YYERROR; }
    ;

function_call_or_method
    : function_call_generic
    | postfix_expression DOT function_call_generic { ActMethodCall(kGrammar, context, $$, &$1); }
    ;

function_call_generic
    : function_call_header_with_parameters RIGHT_PAREN { ActCallGeneric(kGrammar, context, $$, &$1); }
    | function_call_header_no_parameters RIGHT_PAREN { ActCallGeneric(kGrammar, context, $$, &$1); }
    ;

function_call_header_no_parameters
    : function_call_header VOID { ActCallHeaderNoArguments(kGrammar, context, $$, &$1); }
    | function_call_header { ActCallHeaderNoArguments(kGrammar, context, $$, &$1); }
    ;

function_call_header_with_parameters
    : function_call_header assignment_expression { ActFirstArgument(kGrammar, context, $$, &$1); }
    | function_call_header_with_parameters COMMA assignment_expression { ActNextArgument(kGrammar, context, $$, &$1); }
    ;

function_call_header
    : function_identifier LEFT_PAREN
    ;

function_identifier
    : type_specifier { ActConstructorIdentifier(kGrammar, context, $$, &$1); }
    | IDENTIFIER { ActNamedIdentifier(kGrammar, context, $$, &$1); }
    | FIELD_SELECTION { ActNamedIdentifier(kGrammar, context, $$, &$1); }
    ;

unary_expression
    : postfix_expression
    | INC_OP unary_expression { ActPrefixIncDec(kGrammar, context, $$, &$1, EOpPreIncrement); }
    | DEC_OP unary_expression { ActPrefixIncDec(kGrammar, context, $$, &$1, EOpPreDecrement); }
    | unary_operator unary_expression { ActUnary(kGrammar, context, $$, &$1); }
    ;

unary_operator
    : PLUS { ActUnaryOperator(kGrammar, context, $$, &$1, EOpNull); }
    | DASH { ActUnaryOperator(kGrammar, context, $$, &$1, EOpNegative); }
    | BANG { ActUnaryOperator(kGrammar, context, $$, &$1, EOpLogicalNot); }
    | TILDE { ActUnaryOperator(kGrammar, context, $$, &$1, EOpBitwiseNot); }
    ;

multiplicative_expression
    : unary_expression
    | multiplicative_expression STAR unary_expression { ActBinary(kGrammar, context, $$, &$1, EOpMul); }
    | multiplicative_expression SLASH unary_expression { ActBinary(kGrammar, context, $$, &$1, EOpDiv); }
    | multiplicative_expression PERCENT unary_expression { ActBinary(kGrammar, context, $$, &$1, EOpMod); }
    ;

additive_expression
    : multiplicative_expression
    | additive_expression PLUS multiplicative_expression { ActBinary(kGrammar, context, $$, &$1, EOpAdd); }
    | additive_expression DASH multiplicative_expression { ActBinary(kGrammar, context, $$, &$1, EOpSub); }
    ;

shift_expression
    : additive_expression
    | shift_expression LEFT_OP additive_expression { ActBinary(kGrammar, context, $$, &$1, EOpLeftShift); }
    | shift_expression RIGHT_OP additive_expression { ActBinary(kGrammar, context, $$, &$1, EOpRightShift); }
    ;

relational_expression
    : shift_expression
    | relational_expression LEFT_ANGLE shift_expression { ActBinary(kGrammar, context, $$, &$1, EOpLessThan); }
    | relational_expression RIGHT_ANGLE shift_expression { ActBinary(kGrammar, context, $$, &$1, EOpGreaterThan); }
    | relational_expression LE_OP shift_expression { ActBinary(kGrammar, context, $$, &$1, EOpLessThanEqual); }
    | relational_expression GE_OP shift_expression { ActBinary(kGrammar, context, $$, &$1, EOpGreaterThanEqual); }
    ;

equality_expression
    : relational_expression
    | equality_expression EQ_OP relational_expression { ActBinary(kGrammar, context, $$, &$1, EOpEqual); }
    | equality_expression NE_OP relational_expression { ActBinary(kGrammar, context, $$, &$1, EOpNotEqual); }
    ;

and_expression
    : equality_expression
    | and_expression AMPERSAND equality_expression { ActBinary(kGrammar, context, $$, &$1, EOpAnd); }
    ;

exclusive_or_expression
    : and_expression
    | exclusive_or_expression CARET and_expression { ActBinary(kGrammar, context, $$, &$1, EOpExclusiveOr); }
    ;

inclusive_or_expression
    : exclusive_or_expression
    | inclusive_or_expression VERTICAL_BAR exclusive_or_expression { ActBinary(kGrammar, context, $$, &$1, EOpInclusiveOr); }
    ;

logical_and_expression
    : inclusive_or_expression
    | logical_and_expression AND_OP inclusive_or_expression { ActBinary(kGrammar, context, $$, &$1, EOpLogicalAnd); }
    ;

logical_xor_expression
    : logical_and_expression
    | logical_xor_expression XOR_OP logical_and_expression { ActBinary(kGrammar, context, $$, &$1, EOpLogicalXor); }
    ;

logical_or_expression
    : logical_xor_expression
    | logical_or_expression OR_OP logical_xor_expression { ActBinary(kGrammar, context, $$, &$1, EOpLogicalOr); }
    ;

conditional_expression
    : logical_or_expression
    | logical_or_expression QUESTION expression COLON assignment_expression { ActConditional(kGrammar, context, $$, &$1); }
    ;

assignment_expression
    : conditional_expression
    | unary_expression assignment_operator assignment_expression { ActAssign(kGrammar, context, $$, &$1); }
    ;

assignment_operator
    : EQUAL { ActAssignmentOperator(kGrammar, context, $$, &$1, EOpAssign); }
    | MUL_ASSIGN { ActAssignmentOperator(kGrammar, context, $$, &$1, EOpMulAssign); }
    | DIV_ASSIGN { ActAssignmentOperator(kGrammar, context, $$, &$1, EOpDivAssign); }
    | MOD_ASSIGN { ActAssignmentOperator(kGrammar, context, $$, &$1, EOpModAssign); }
    | ADD_ASSIGN { ActAssignmentOperator(kGrammar, context, $$, &$1, EOpAddAssign); }
    | SUB_ASSIGN { ActAssignmentOperator(kGrammar, context, $$, &$1, EOpSubAssign); }
    | LEFT_ASSIGN { ActAssignmentOperator(kGrammar, context, $$, &$1, EOpLeftShiftAssign); }
    | RIGHT_ASSIGN { ActAssignmentOperator(kGrammar, context, $$, &$1, EOpRightShiftAssign); }
    | AND_ASSIGN { ActAssignmentOperator(kGrammar, context, $$, &$1, EOpAndAssign); }
    | XOR_ASSIGN { ActAssignmentOperator(kGrammar, context, $$, &$1, EOpExclusiveOrAssign); }
    | OR_ASSIGN { ActAssignmentOperator(kGrammar, context, $$, &$1, EOpInclusiveOrAssign); }
    ;

expression
    : assignment_expression
    | expression COMMA assignment_expression { ActComma(kGrammar, context, $$, &$1); }
    ;

constant_expression
    : conditional_expression { ActConstantExpression(kGrammar, context, $$, &$1); }
    ;

declaration
    : function_prototype SEMICOLON { ActPrototypeDeclaration(kGrammar, context, $$, &$1); }
    | init_declarator_list SEMICOLON { ActListDeclaration(kGrammar, context, $$, &$1); }
    | PRECISION precision_qualifier type_specifier_no_prec SEMICOLON { ActDefaultPrecision(kGrammar, context, $$, &$1); }
    ;

function_prototype
    : function_declarator RIGHT_PAREN { ActFunctionPrototype(kGrammar, context, $$, &$1); }
    ;

function_declarator
    : function_header
    | function_header_with_parameters
    ;

function_header_with_parameters
    : function_header parameter_declaration { ActFirstParameter(kGrammar, context, $$, &$1); }
    | function_header_with_parameters COMMA parameter_declaration { ActNextParameter(kGrammar, context, $$, &$1); }
    ;

function_header
    : fully_specified_type IDENTIFIER LEFT_PAREN { ActFunctionHeader(kGrammar, context, $$, &$1); }
    ;

parameter_declarator
    : type_specifier IDENTIFIER { ActParameterDeclarator(kGrammar, context, $$, &$1); }
    | type_specifier IDENTIFIER LEFT_BRACKET constant_expression RIGHT_BRACKET { ActParameterArrayDeclarator(kGrammar, context, $$, &$1); }
    ;

parameter_declaration
    : type_qualifier parameter_qualifier parameter_declarator { ActQualifiedParameter(kGrammar, context, $$, &$1); }
    | parameter_qualifier parameter_declarator { ActParameter(kGrammar, context, $$, &$1); }
    | type_qualifier parameter_qualifier parameter_type_specifier { ActQualifiedParameter(kGrammar, context, $$, &$1); }
    | parameter_qualifier parameter_type_specifier { ActParameter(kGrammar, context, $$, &$1); }
    ;

parameter_qualifier
    : %empty { ActParameterQualifier(kGrammar, context, $$, nullptr, EvqIn); }
    | IN { ActParameterQualifier(kGrammar, context, $$, &$1, EvqIn); }
    | OUT { ActParameterQualifier(kGrammar, context, $$, &$1, EvqOut); }
    | INOUT { ActParameterQualifier(kGrammar, context, $$, &$1, EvqInOut); }
    ;

parameter_type_specifier
    : type_specifier { ActUnnamedParameter(kGrammar, context, $$, &$1); }
    ;

init_declarator_list
    : single_declaration
    | init_declarator_list COMMA IDENTIFIER { ActListVariable(kGrammar, context, $$, &$1); }
    | init_declarator_list COMMA IDENTIFIER LEFT_BRACKET RIGHT_BRACKET { ActListUnsizedArray(kGrammar, context, $$, &$1); }
    | init_declarator_list COMMA IDENTIFIER LEFT_BRACKET constant_expression RIGHT_BRACKET { ActListArray(kGrammar, context, $$, &$1); }
    | init_declarator_list COMMA IDENTIFIER LEFT_BRACKET RIGHT_BRACKET EQUAL initializer { ActListUnsizedArrayInit(kGrammar, context, $$, &$1); }
    | init_declarator_list COMMA IDENTIFIER LEFT_BRACKET constant_expression RIGHT_BRACKET EQUAL initializer { ActListArrayInit(kGrammar, context, $$, &$1); }
    | init_declarator_list COMMA IDENTIFIER EQUAL initializer { ActListInit(kGrammar, context, $$, &$1); }
    ;

single_declaration
    : fully_specified_type { ActTypeOnly(kGrammar, context, $$, &$1); }
    | fully_specified_type IDENTIFIER { ActSingleVariable(kGrammar, context, $$, &$1); }
    | fully_specified_type IDENTIFIER LEFT_BRACKET RIGHT_BRACKET { ActSingleUnsizedArray(kGrammar, context, $$, &$1); }
    | fully_specified_type IDENTIFIER LEFT_BRACKET constant_expression RIGHT_BRACKET { ActSingleArray(kGrammar, context, $$, &$1); }
    | fully_specified_type IDENTIFIER LEFT_BRACKET RIGHT_BRACKET EQUAL initializer { ActSingleUnsizedArrayInit(kGrammar, context, $$, &$1); }
    | fully_specified_type IDENTIFIER LEFT_BRACKET constant_expression RIGHT_BRACKET EQUAL initializer { ActSingleArrayInit(kGrammar, context, $$, &$1); }
    | fully_specified_type IDENTIFIER EQUAL initializer { ActSingleInit(kGrammar, context, $$, &$1); }
    | INVARIANT IDENTIFIER { ActInvariantRedeclaration(kGrammar, context, $$, &$1); }
    ;

fully_specified_type
    : type_specifier { ActFullySpecifiedType(kGrammar, context, $$, &$1); }
    | type_qualifier type_specifier { ActQualifiedType(kGrammar, context, $$, &$1); }
    ;

varying_modifier
    : INVARIANT { ActInvariantModifier(kGrammar, context, $$, &$1); }
    | FLAT { ActFlatModifier(kGrammar, context, $$, &$1); }
    ;

type_qualifier
    : CONST { ActConstQualifier(kGrammar, context, $$, &$1); }
    | ATTRIBUTE { ActAttributeQualifier(kGrammar, context, $$, &$1); }
    | VARYING { ActVaryingQualifier(kGrammar, context, $$, &$1); }
    | varying_modifier VARYING { ActModifiedVarying(kGrammar, context, $$, &$1); }
    | varying_modifier varying_modifier VARYING { ActDoublyModifiedVarying(kGrammar, context, $$, &$1); }
    | UNIFORM { ActUniformQualifier(kGrammar, context, $$, &$1); }
    ;

type_specifier
    : type_specifier_no_prec
    | type_specifier_no_prec LEFT_BRACKET constant_expression RIGHT_BRACKET { ActArrayType(kGrammar, context, $$, &$1); }
    | precision_qualifier type_specifier_no_prec { ActPrecisionType(kGrammar, context, $$, &$1); }
    | precision_qualifier type_specifier_no_prec LEFT_BRACKET constant_expression RIGHT_BRACKET { ActPrecisionArrayType(kGrammar, context, $$, &$1); }
    ;

type_specifier_no_prec
    : type_specifier_nonarray
    ;

type_specifier_nonarray
    : VOID { ActTypeKeyword(kGrammar, context, $$, &$1, EKwVoid); }
    | FLOAT { ActTypeKeyword(kGrammar, context, $$, &$1, EKwFloat); }
    | INT { ActTypeKeyword(kGrammar, context, $$, &$1, EKwInt); }
    | BOOL { ActTypeKeyword(kGrammar, context, $$, &$1, EKwBool); }
    | VEC2 { ActTypeKeyword(kGrammar, context, $$, &$1, EKwVec2); }
    | VEC3 { ActTypeKeyword(kGrammar, context, $$, &$1, EKwVec3); }
    | VEC4 { ActTypeKeyword(kGrammar, context, $$, &$1, EKwVec4); }
    | BVEC2 { ActTypeKeyword(kGrammar, context, $$, &$1, EKwBvec2); }
    | BVEC3 { ActTypeKeyword(kGrammar, context, $$, &$1, EKwBvec3); }
    | BVEC4 { ActTypeKeyword(kGrammar, context, $$, &$1, EKwBvec4); }
    | IVEC2 { ActTypeKeyword(kGrammar, context, $$, &$1, EKwIvec2); }
    | IVEC3 { ActTypeKeyword(kGrammar, context, $$, &$1, EKwIvec3); }
    | IVEC4 { ActTypeKeyword(kGrammar, context, $$, &$1, EKwIvec4); }
    | MAT2 { ActTypeKeyword(kGrammar, context, $$, &$1, EKwMat2); }
    | MAT3 { ActTypeKeyword(kGrammar, context, $$, &$1, EKwMat3); }
    | MAT4 { ActTypeKeyword(kGrammar, context, $$, &$1, EKwMat4); }
    | SAMPLER2D { ActTypeKeyword(kGrammar, context, $$, &$1, EKwSampler2D); }
    | SAMPLER3D { ActTypeKeyword(kGrammar, context, $$, &$1, EKwSampler3D); }
    | SAMPLERCUBE { ActTypeKeyword(kGrammar, context, $$, &$1, EKwSamplerCube); }
    | SAMPLEREXTERNALOES { ActTypeKeyword(kGrammar, context, $$, &$1, EKwSamplerExternalOES); }
    | IDENTIFIER SAMPLEREXTERNALOES { ActYuvExternalSampler(kGrammar, context, $$, &$1); }
    | struct_specifier { ActStructType(kGrammar, context, $$, &$1); }
    | TYPE_NAME { ActTypeName(kGrammar, context, $$, &$1); }
    ;

precision_qualifier
    : HIGH_PRECISION { ActPrecisionQualifier(kGrammar, context, $$, &$1, EbpHigh); }
    | MEDIUM_PRECISION { ActPrecisionQualifier(kGrammar, context, $$, &$1, EbpMedium); }
    | LOW_PRECISION { ActPrecisionQualifier(kGrammar, context, $$, &$1, EbpLow); }
    ;

struct_specifier
    : STRUCT IDENTIFIER LEFT_BRACE { ActStructEnter(kGrammar, context, $$, &$1); }
      struct_declaration_list { ActStructLeave(kGrammar, context, $$, &$1); }
      RIGHT_BRACE { ActNamedStruct(kGrammar, context, $$, &$1); }
    | STRUCT LEFT_BRACE { ActAnonymousStructEnter(kGrammar, context, $$, &$1); }
      struct_declaration_list { ActStructLeave(kGrammar, context, $$, &$1); }
      RIGHT_BRACE { ActAnonymousStruct(kGrammar, context, $$, &$1); }
    ;

struct_declaration_list
    : struct_declaration
    | struct_declaration_list struct_declaration { ActAppendStructDeclaration(kGrammar, context, $$, &$1); }
    ;

struct_declaration
    : type_specifier struct_declarator_list SEMICOLON { ActStructDeclaration(kGrammar, context, $$, &$1); }
    ;

struct_declarator_list
    : struct_declarator { ActFirstStructDeclarator(kGrammar, context, $$, &$1); }
    | struct_declarator_list COMMA struct_declarator { ActNextStructDeclarator(kGrammar, context, $$, &$1); }
    ;

struct_declarator
    : IDENTIFIER { ActStructDeclarator(kGrammar, context, $$, &$1); }
    | IDENTIFIER LEFT_BRACKET constant_expression RIGHT_BRACKET { ActStructArrayDeclarator(kGrammar, context, $$, &$1); }
    ;

initializer
    : assignment_expression
    ;

declaration_statement
    : declaration
    ;

statement
    : compound_statement
    | simple_statement
    ;

simple_statement
    : declaration_statement
    | expression_statement
    | selection_statement
    | iteration_statement
    | jump_statement
    ;

compound_statement
    : LEFT_BRACE RIGHT_BRACE { ActEmptyCompound(kGrammar, context, $$, &$1); }
    | LEFT_BRACE { ActScopeOpen(kGrammar, context, $$, &$1); }
      statement_list { ActScopeClose(kGrammar, context, $$, &$1); }
      RIGHT_BRACE { ActCompound(kGrammar, context, $$, &$1); }
    ;

statement_with_scope
    : compound_statement
    | { ActScopeOpen(kGrammar, context, $$, nullptr); }
      simple_statement { ActScopedStatement(kGrammar, context, $$, &$1); }
    ;

statement_no_new_scope
    : compound_statement_no_new_scope
    | simple_statement
    ;

compound_statement_no_new_scope
    : LEFT_BRACE RIGHT_BRACE { ActEmptyCompound(kGrammar, context, $$, &$1); }
    | LEFT_BRACE statement_list RIGHT_BRACE { ActCompoundNoNewScope(kGrammar, context, $$, &$1); }
    ;

statement_list
    : statement { ActFirstStatement(kGrammar, context, $$, &$1); }
    | statement_list statement { ActNextStatement(kGrammar, context, $$, &$1); }
    ;

expression_statement
    : SEMICOLON { ActEmptyStatement(kGrammar, context, $$, &$1); }
    | expression SEMICOLON
    ;

selection_statement
    : IF LEFT_PAREN expression RIGHT_PAREN selection_rest_statement { ActIf(kGrammar, context, $$, &$1); }
    ;

selection_rest_statement
    : statement_with_scope ELSE statement_with_scope { ActIfElse(kGrammar, context, $$, &$1); }
    | statement_with_scope { ActIfOnly(kGrammar, context, $$, &$1); }
    ;

condition
    : expression { ActCondition(kGrammar, context, $$, &$1); }
    | fully_specified_type IDENTIFIER EQUAL initializer { ActConditionDeclaration(kGrammar, context, $$, &$1); }
    ;

iteration_statement
    : WHILE LEFT_PAREN { ActWhileEnter(kGrammar, context, $$, &$1); }
      condition RIGHT_PAREN statement_no_new_scope { ActWhile(kGrammar, context, $$, &$1); }
    | DO { ActDoEnter(kGrammar, context, $$, &$1); }
      statement_with_scope WHILE LEFT_PAREN expression RIGHT_PAREN SEMICOLON { ActDo(kGrammar, context, $$, &$1); }
    | FOR LEFT_PAREN { ActForEnter(kGrammar, context, $$, &$1); }
      for_init_statement for_rest_statement RIGHT_PAREN statement_no_new_scope { ActFor(kGrammar, context, $$, &$1); }
    ;

for_init_statement
    : expression_statement
    | declaration_statement
    ;

conditionopt
    : condition
    | %empty { ActNoCondition(kGrammar, context, $$, nullptr); }
    ;

for_rest_statement
    : conditionopt SEMICOLON { ActForRest(kGrammar, context, $$, &$1); }
    | conditionopt SEMICOLON expression { ActForRestStep(kGrammar, context, $$, &$1); }
    ;

jump_statement
    : CONTINUE SEMICOLON { ActContinue(kGrammar, context, $$, &$1); }
    | BREAK SEMICOLON { ActBreak(kGrammar, context, $$, &$1); }
    | RETURN SEMICOLON { ActReturn(kGrammar, context, $$, &$1); }
    | RETURN expression SEMICOLON { ActReturnValue(kGrammar, context, $$, &$1); }
    | DISCARD SEMICOLON { ActDiscard(kGrammar, context, $$, &$1); }
    ;

translation_unit_opt
    : translation_unit { ActTranslationUnitOpt(kGrammar, context, $$, &$1); }
    | %empty { ActEmptyTranslationUnit(kGrammar, context, $$, nullptr); }
    ;

translation_unit
    : external_declaration { ActFirstExternal(kGrammar, context, $$, &$1); }
    | translation_unit external_declaration { ActNextExternal(kGrammar, context, $$, &$1); }
    ;

external_declaration
    : function_definition
    | declaration
    ;

function_definition
    : function_prototype { ActFunctionPrologue(kGrammar, context, $$, &$1); }
      compound_statement_no_new_scope { ActFunctionDefinition(kGrammar, context, $$, &$1); }
    ;

%%

const TGrammarFigures yy2GrammarFigures = {YYNRULES, YYNTOKENS, YYNNTS, YYNSTATES};

void yy2error(TParseContext& context, const char* message) {
  ReportSyntaxError(context, message, yy2text, yy2lineno);
}
