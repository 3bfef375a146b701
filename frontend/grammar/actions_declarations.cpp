// The actions of the declaration rules of both grammars: the default
// precision statement, function prototypes and headers with their overload
// checks, parameters, the declarator lists of variable declarations (plain,
// array and initialized) and the invariant re-declaration.
//
// A declarator list's cell holds the list's public type (the type of every
// further declarator) and its node: the aggregate of the initializations so
// far, or null while the declaration produces no code. Every check reports
// and the action goes on, so one declaration may report several errors.
#include "frontend/grammar/action_support.h"

namespace grammar_actions {

int InitializerArraySize(TParseContext& context, int line, const TIntermTyped* initializer) {
  const int size = initializer != nullptr ? initializer->getTypeRef().getArraySize() : 0;
  if (size > kLargestArraySize) {
    context.error(line, "array size too large", "", "%s", "");
    context.recover();
    return 1;
  }
  return size < 0 ? 0 : size;
}

}  // namespace grammar_actions

using namespace grammar_actions;

// "precision" precision_qualifier type_specifier_no_prec ";"
void ActDefaultPrecision(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TPrecision p = rhs[1].interm.precision;
  const TPublicType& type = rhs[2].interm.type;
  const unsigned b = type.type;
  const bool shape = type.size == 1 && !type.array && !type.matrix;
  if (shape && b == EbtFloat) {
    context.floatPrecisionStack.back() = p;
  } else if (shape && (b == EbtInt || (grammar == EGrammarEs300 && b == EbtUInt))) {
    context.intPrecisionStack.back() = p;
  } else if (!shape || !IsSampler(static_cast<int>(b))) {
    context.error(static_cast<int>(type.line), " invalid type", "Default Precision Qualifier", "%s",
                  "Type for default precision qualifier can only be float, int, or a sampler");
    context.recover();
  }
  result.interm.node = nullptr;
}

// --- Functions -------------------------------------------------------------------

// function_declarator ")"
void ActFunctionPrototype(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TFunction* function = rhs[0].interm.function;
  const int line = rhs[1].line;
  bool builtIn = false;
  TSymbol* found = context.symbolTable.find(function->getMangledName(), &builtIn);
  if (found != nullptr && found->isFunction()) {
    const TFunction* previous = static_cast<const TFunction*>(found);
    // A shader may overload a built-in function but not declare or define one
    // of its own signatures. Functions an extension brings are left alone: the
    // name belongs to the shader while the extension is not in use.
    if (builtIn && previous->getExtensionMask() == 0) {
      context.error(line, "built-in functions cannot be redeclared or redefined", function->getName().c_str(), "%s",
                    "");
      context.recover();
    }
    if (previous->getReturnType() != function->getReturnType()) {
      context.error(line, "overloaded functions must have the same return type",
                    getBasicString(function->getReturnType().getBasicType()), "%s", "");
      context.recover();
    }
    // Equal mangled names mean equal parameter counts.
    for (int i = 0; i < previous->getParamCount() && i < function->getParamCount(); ++i) {
      const TQualifier q = function->getParam(i).type->getQualifier();
      if (previous->getParam(i).type->getQualifier() != q) {
        context.error(line, "overloaded functions must have the same parameter qualifiers", getQualifierString(q),
                      "%s", "");
        context.recover();
      }
    }
  }
  // A prototype already there stays; the new record is still the value.
  context.symbolTable.insert(*function);
  result.interm.function = function;
  result.line = line;
}

// function_header parameter_declaration: "(void)" adds nothing.
void ActFirstParameter(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE* rhs) {
  TParameter parameter = rhs[1].interm.param;
  if (parameter.type->getBasicType() != EbtVoid) rhs[0].interm.function->addParameter(parameter);
  result.interm.function = rhs[0].interm.function;
}

// function_header_with_parameters "," parameter_declaration
void ActNextParameter(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TParameter parameter = rhs[2].interm.param;
  if (parameter.type->getBasicType() == EbtVoid) {
    context.error(rhs[1].line, "cannot be an argument type except for '(void)'", "void", "%s", "");
    context.recover();
  } else {
    rhs[0].interm.function->addParameter(parameter);
  }
  result.interm.function = rhs[0].interm.function;
}

namespace {

// Whether a structure has an array member, directly or in a member structure.
bool StructureHoldsArray(const TType* structure) {
  const TTypeList* members = structure != nullptr ? structure->getStruct() : nullptr;
  if (members == nullptr) return false;
  for (const TTypeLine& member : *members) {
    if (member.type == nullptr) continue;
    if (member.type->isArray()) return true;
    if (member.type->getBasicType() == EbtStruct && StructureHoldsArray(member.type)) return true;
  }
  return false;
}

}  // namespace

// fully_specified_type IDENTIFIER "("
void ActFunctionHeader(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TPublicType type = rhs[0].interm.type;
  const TString& name = NameOf(rhs[1]);
  const int line = rhs[1].line;
  if (type.qualifier != EvqTemporary && type.qualifier != EvqGlobal) {
    context.error(line, "no qualifiers allowed for function return", getQualifierString(static_cast<int>(type.qualifier)),
                  "%s", "");
    context.recover();
  }
  if (context.structQualifierErrorCheck(line, type, true)) context.recover();
  if (grammar == EGrammarEs100 && type.type == EbtStruct && StructureHoldsArray(type.structType)) {
    context.error(line, "functions cannot return a structure that holds an array", name.c_str(), "%s", "");
    context.recover();
  }
  // A function is a declared name like a variable.
  if (context.reservedErrorCheck(line, name, false)) context.recover();

  if (grammar == EGrammarEs300) {
    // The function's name is also held as a variable of the current level,
    // typed like the return type: a later global of that name is a
    // redefinition, and a function named like a non-function global is
    // reported here.
    TVariable* variable = new TVariable(&name, TType(type));
    TSymbol* previous = context.symbolTable.find(name);
    if (!AtGlobalScope(context)) {
      context.error(line, "only allowed at global scope", "Function prototype", "%s", "");
      context.recover();
    }
    if (previous != nullptr && previous->isVariable()) {
      const TQualifier q = static_cast<TVariable*>(previous)->getType().getQualifier();
      if (q != EvqGlobal) {
        context.error(line,
                      q == EvqUniformBlockInstance ? "function name redefines an Uniform Buffer name"
                                                   : "function name redefines a non-function global name",
                      name.c_str(), "%s", "");
        context.recover();
      }
    }
    context.symbolTable.insert(*variable);
  }
  result.interm.function = new TFunction(&name, TType(type), EOpNull);
  ClearNode(result);
}

// --- Parameters --------------------------------------------------------------------

namespace {

void SetParameter(YYSTYPE& result, TString* name, const TPublicType& type, int line) {
  result.interm.param = {name, new TType(type)};
  result.line = line;
  ClearNode(result);
}

}  // namespace

// type_specifier IDENTIFIER
void ActParameterDeclarator(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TPublicType type = rhs[0].interm.type;
  const int line = rhs[1].line;
  if (context.voidErrorCheck(line, NameOf(rhs[1]), type)) context.recover();
  if (context.reservedErrorCheck(line, NameOf(rhs[1]), false)) context.recover();
  SetParameter(result, rhs[1].lex.value.string, type, line);
}

// type_specifier IDENTIFIER "[" constant_expression "]": an array parameter
// whatever the checks report.
void ActParameterArrayDeclarator(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TPublicType type = rhs[0].interm.type;
  const int line = rhs[1].line;
  const int bracket = rhs[2].line;
  if (context.arrayTypeErrorCheck(bracket, type)) context.recover();
  if (context.reservedErrorCheck(line, NameOf(rhs[1]), false)) context.recover();
  type.array = 1;
  type.arraySize = static_cast<int16_t>(TypeArraySize(context, bracket, rhs[3].interm.typed));
  SetParameter(result, rhs[1].lex.value.string, type, line);
}

// qualifier parameter_qualifier (parameter_declarator / parameter_type_specifier)
void ActQualifiedParameter(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TParameter parameter = rhs[2].interm.param;
  const int line = rhs[2].line;
  if (context.paramErrorCheck(line, static_cast<TQualifier>(rhs[0].interm.type.qualifier), rhs[1].interm.qualifier,
                              parameter.type))
    context.recover();
  result.interm.param = parameter;
  result.line = line;
}

// parameter_qualifier (parameter_declarator / parameter_type_specifier)
void ActParameter(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TQualifier qualifier = rhs[0].interm.qualifier;
  const TParameter parameter = rhs[1].interm.param;
  const int line = rhs[1].line;
  if (context.parameterSamplerErrorCheck(line, qualifier, *parameter.type)) context.recover();
  parameter.type->changeQualifier(qualifier);
  result.interm.param = parameter;
  result.line = line;
}

void ActParameterQualifier(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE*, TQualifier qualifier) {
  result.interm.qualifier = qualifier;
  ClearNode(result);
}

// parameter_type_specifier : type_specifier
void ActUnnamedParameter(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE* rhs) {
  SetParameter(result, nullptr, rhs[0].interm.type, rhs[0].line);
}

// --- Declarators -------------------------------------------------------------------

namespace {

void StructureCheck(TParseContext& context, int line, const TPublicType& type) {
  if (context.structQualifierErrorCheck(line, type, true)) context.recover();
}

// A const needs an initializer; without one it goes on as a temporary (in a
// list, for the following declarators too).
void ConstCheck(TParseContext& context, int line, const TString& name, TPublicType& type) {
  if (context.nonInitConstErrorCheck(line, name, type)) context.recover();
}

void PlainDeclaration(TParseContext& context, int line, const TString& name, const TPublicType& type) {
  if (context.nonInitErrorCheck(line, name, type)) context.recover();
}

// A varying declarator leaves a symbol node of the variable it declared in
// the declaration's node (grown from node), so that the translator records
// the declaration even when no statement reads or writes the varying: the
// link lets the fragment stage read a varying the vertex stage declares and
// never writes. Any other declarator leaves node as it is.
TIntermNode* WithVaryingSymbol(TParseContext& context, TIntermNode* node, const TString& name, int line) {
  TSymbol* symbol = context.symbolTable.find(name);
  if (symbol == nullptr || !symbol->isVariable()) return node;
  const TVariable* variable = static_cast<const TVariable*>(symbol);
  const TQualifier q = variable->getType().getQualifier();
  if (q != EvqVaryingIn && q != EvqVaryingOut) return node;
  TIntermSymbol* reference = context.intermediate.addSymbol(variable->getUniqueId(), name, variable->getType(), line);
  return context.intermediate.growAggregate(node, reference, 0);
}

// A declarator without brackets or initializer, of type (the list's type for
// a list declarator); answers the declaration's node grown from node.
TIntermNode* PlainDeclarator(TParseContext& context, TPublicType& type, const YYSTYPE& identifier, TIntermNode* node) {
  const TString& name = NameOf(identifier);
  StructureCheck(context, identifier.line, type);
  ConstCheck(context, identifier.line, name, type);
  PlainDeclaration(context, identifier.line, name, type);
  return WithVaryingSymbol(context, node, name, identifier.line);
}

// Declares name as an array of element, sized by the expression size or, when
// there is none, by givenSize. declared is the declarator's type; element is
// left a non-array type for the following declarators of a list. A refused
// array (arrays of arrays, or a qualifier without arrays) declares nothing and
// leaves declared as element.
void ArrayDeclaration(TParseContext& context, int bracketLine, const TString& name, const TPublicType& element,
                      TIntermTyped* size, int givenSize, TPublicType& declared, TVariable*& variable) {
  declared = element;
  variable = nullptr;
  if (context.arrayTypeErrorCheck(bracketLine, element) || context.arrayQualifierErrorCheck(bracketLine, element)) {
    context.recover();
    return;
  }
  int checked = givenSize;
  if (size != nullptr && context.arraySizeErrorCheck(bracketLine, size, checked)) context.recover();
  declared.array = 1;
  declared.arraySize = static_cast<int16_t>(checked);
  if (context.arrayErrorCheck(bracketLine, name, declared, variable)) context.recover();
}

// Runs the initializer of name and answers the declaration's node: for a list
// its node grown by the initialization, for a single declaration a new
// aggregate of it; null when the initializer fails.
TIntermNode* Initialization(TParseContext& context, int line, const TString& name, const TPublicType& declared,
                            TIntermTyped* initializer, TVariable* variable, bool list, TIntermNode* listNode,
                            int equalLine) {
  TIntermNode* node = nullptr;
  if (context.executeInitializer(line, name, declared, initializer, node, variable)) {
    context.recover();
    return nullptr;
  }
  if (list) return node != nullptr ? context.intermediate.growAggregate(listNode, node, equalLine) : listNode;
  return node != nullptr ? context.intermediate.makeAggregate(node, equalLine) : nullptr;
}

// The declarator forms with brackets, as list declarators (the cells from the
// identifier on start at rhs[first]) or single ones.
void BracketDeclarator(TParseContext& context, YYSTYPE& result, YYSTYPE* rhs, int first, bool list, bool sized,
                       bool initialized) {
  const YYSTYPE& identifier = rhs[first];
  const TString& name = NameOf(identifier);
  const int line = identifier.line;
  const int bracket = rhs[first + 1].line;
  TIntermTyped* size = sized ? rhs[first + 2].interm.typed : nullptr;
  const int close = first + (sized ? 3 : 2);  // "]"
  TPublicType& type = result.interm.type;
  TIntermNode* listNode = list ? rhs[0].interm.node : nullptr;

  StructureCheck(context, line, type);
  if (!initialized) {
    ConstCheck(context, line, name, type);
    TPublicType declared;
    TVariable* variable;
    ArrayDeclaration(context, bracket, name, type, size, 0, declared, variable);
    result.interm.node = variable != nullptr ? WithVaryingSymbol(context, listNode, name, line) : listNode;
    return;
  }
  const int equal = rhs[close + 1].line;
  TIntermTyped* initializer = rhs[close + 2].interm.typed;
  const int givenSize = sized ? 0 : InitializerArraySize(context, bracket, initializer);
  TPublicType declared;
  TVariable* variable;
  ArrayDeclaration(context, bracket, name, type, size, givenSize, declared, variable);
  result.interm.node = Initialization(context, line, name, declared, initializer, variable, list, listNode, equal);
}

}  // namespace

// init_declarator_list "," IDENTIFIER
void ActListVariable(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  result.interm.node = PlainDeclarator(context, result.interm.type, rhs[2], rhs[0].interm.node);
}

// init_declarator_list "," IDENTIFIER "[" "]"
void ActListUnsizedArray(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  BracketDeclarator(context, result, rhs, 2, true, false, false);
}

// init_declarator_list "," IDENTIFIER "[" constant_expression "]"
void ActListArray(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  BracketDeclarator(context, result, rhs, 2, true, true, false);
}

// init_declarator_list "," IDENTIFIER "[" "]" "=" initializer
void ActListUnsizedArrayInit(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  BracketDeclarator(context, result, rhs, 2, true, false, true);
}

// init_declarator_list "," IDENTIFIER "[" constant_expression "]" "=" initializer
void ActListArrayInit(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  BracketDeclarator(context, result, rhs, 2, true, true, true);
}

// init_declarator_list "," IDENTIFIER "=" initializer
void ActListInit(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TString& name = NameOf(rhs[2]);
  const int line = rhs[2].line;
  StructureCheck(context, line, result.interm.type);
  result.interm.node = Initialization(context, line, name, result.interm.type, rhs[4].interm.typed, nullptr, true,
                                      rhs[0].interm.node, rhs[3].line);
}

// fully_specified_type alone, such as a structure declaration
void ActTypeOnly(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE*) { result.interm.node = nullptr; }

namespace {

// ES 3.00 fully_specified_type IDENTIFIER: structures are refused only as
// vertex inputs and fragment outputs here; a varying structure is checked
// member by member, and every varying leaves a symbol node.
void Es300SingleVariable(TParseContext& context, YYSTYPE& result, const YYSTYPE& identifier) {
  TPublicType& type = result.interm.type;
  const TString& name = NameOf(identifier);
  const int line = identifier.line;
  result.interm.node = nullptr;

  const unsigned q = type.qualifier;
  if ((type.type == EbtStruct || type.type == EbtUniformBuffer) && (q == EvqAttribute || q == EvqFragOut)) {
    context.error(line, "cannot be used with a structure", getQualifierString(static_cast<int>(q)), "%s", "");
    context.recover();
  } else if (q != EvqUniform && context.samplerErrorCheck(line, type, "samplers must be uniform")) {
    context.recover();
  }
  ConstCheck(context, line, name, type);
  PlainDeclaration(context, line, name, type);

  if (type.qualifier != EvqVaryingIn && type.qualifier != EvqVaryingOut) return;
  TType varying(type);
  TVariable* variable = new TVariable(&name, varying);
  if (const TTypeList* members = varying.getStruct()) {
    for (const TTypeLine& m : *members) {
      if (m.type == nullptr) continue;
      if (m.type->getBasicType() == EbtStruct) {
        context.error(line, "varying cannot be struct{struct}", name.c_str(), "%s", "");
        context.recover();
      } else if (m.type->getArraySize() > 1) {
        context.error(line, "varying cannot be struct{array}", name.c_str(), "%s", "");
        context.recover();
      }
    }
  }
  // The name was declared above; this insertion only fails.
  context.symbolTable.insert(*variable);
  result.interm.node = WithVaryingSymbol(context, nullptr, name, static_cast<int>(type.line));
}

}  // namespace

// fully_specified_type IDENTIFIER
void ActSingleVariable(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  if (grammar == EGrammarEs300) {
    Es300SingleVariable(context, result, rhs[1]);
    return;
  }
  result.interm.node = PlainDeclarator(context, result.interm.type, rhs[1], nullptr);
}

// fully_specified_type IDENTIFIER "[" "]"
void ActSingleUnsizedArray(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  BracketDeclarator(context, result, rhs, 1, false, false, false);
}

// fully_specified_type IDENTIFIER "[" constant_expression "]"
void ActSingleArray(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  BracketDeclarator(context, result, rhs, 1, false, true, false);
}

// fully_specified_type IDENTIFIER "[" "]" "=" initializer
void ActSingleUnsizedArrayInit(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  BracketDeclarator(context, result, rhs, 1, false, false, true);
}

// fully_specified_type IDENTIFIER "[" constant_expression "]" "=" initializer
void ActSingleArrayInit(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  BracketDeclarator(context, result, rhs, 1, false, true, true);
}

// fully_specified_type IDENTIFIER "=" initializer; in ES 3.00 an unsized array
// type takes the initializer's size.
void ActSingleInit(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TPublicType& type = result.interm.type;
  const TString& name = NameOf(rhs[1]);
  const int line = rhs[1].line;
  TIntermTyped* initializer = rhs[3].interm.typed;
  StructureCheck(context, line, type);
  if (grammar == EGrammarEs300 && type.array && type.arraySize == 0)
    type.arraySize = static_cast<int16_t>(InitializerArraySize(context, line, initializer));
  result.interm.node = Initialization(context, line, name, type, initializer, nullptr, false, nullptr, rhs[2].line);
}

// "invariant" IDENTIFIER
void ActInvariantRedeclaration(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TString& name = NameOf(rhs[1]);
  const int line = rhs[1].line;
  // The list's type for declarators that follow in the same list: a void
  // type, since the re-declaration names no type.
  QualifierReset(result.interm.type, AtGlobalScope(context) ? EvqGlobal : EvqTemporary, rhs[0].line);
  result.interm.node = nullptr;
  if (!AtGlobalScope(context)) {
    context.error(line, "only allowed at global scope", "invariant declaration", "%s", "");
    context.recover();
    return;
  }
  TSymbol* symbol = rhs[1].lex.symbol;
  if (symbol == nullptr) {
    context.error(line, "undeclared identifier", name.c_str(), "%s", "");
    context.recover();
  } else if (!symbol->isVariable()) {
    context.error(line, "variable expected", name.c_str(), "%s", "");
    context.recover();
  } else {
    static_cast<TVariable*>(symbol)->getType().setInvariant(true);
  }
}
