// The actions that turn qualifiers and type specifiers into the public type of
// a declaration, in both grammars: the qualifier keywords and their
// combinations, the fully specified type with the types each qualifier
// admits, the precision qualifier in front of a type, and the array brackets
// after one.
//
// A qualifier keyword's value is a void type of that qualifier; the
// fully specified type takes the qualifier (and in ES 3.00 the location,
// layouts and interpolation flags) from it and the rest from the type
// specifier. Every error leaves a usable value: the qualifier stays, a refused
// array flag is cleared, a refused invariant is not set.
#include "frontend/grammar/action_support.h"

namespace grammar_actions {

int TypeArraySize(TParseContext& context, int bracketLine, TIntermTyped* size) {
  int checked = 1;
  if (context.arraySizeErrorCheck(bracketLine, size, checked)) {
    context.recover();
    if (checked < 1) checked = 1;
  }
  return checked;
}

void SizeArrayType(TParseContext& context, TPublicType& type, int bracketLine, TIntermTyped* size) {
  if (context.arrayTypeErrorCheck(bracketLine, type)) {
    context.recover();
    return;
  }
  type.array = 1;
  type.arraySize = static_cast<int16_t>(TypeArraySize(context, bracketLine, size));
}

}  // namespace grammar_actions

using namespace grammar_actions;

namespace {

void ScopeCheck(TParseContext& context, int line, const char* token) {
  if (context.globalErrorCheck(line, AtGlobalScope(context), token)) context.recover();
}

// A value of the interpolation and invariance keywords: only its invariant
// and flat flags are read, but it is a complete qualifier value (temporary at
// the keyword's line), so that a declaration written with such a keyword
// alone reads defined fields.
void FlagValue(YYSTYPE& result, int line, bool invariant, bool flat) {
  QualifierReset(result.interm.type, EvqTemporary, line);
  result.interm.type.invariant = invariant ? 1 : 0;
  result.interm.type.flat = flat ? 1 : 0;
  ClearNode(result);
}

void Reset(YYSTYPE& result, TQualifier qualifier, int line) {
  QualifierReset(result.interm.type, qualifier, line);
  ClearNode(result);
}

bool IsVarying(unsigned qualifier) { return qualifier == EvqVaryingIn || qualifier == EvqVaryingOut; }

// A declaration needs a precision: its own or the scope's default.
void PrecisionCheck(TParseContext& context, const TPublicType& type) {
  if (type.precision != EbpUndefined) return;
  const bool missing = (type.type == EbtFloat && context.getFloatPrecision() == EbpUndefined) ||
                       (type.type == EbtInt && context.getIntPrecision() == EbpUndefined);
  if (!missing) return;
  context.error(static_cast<int>(type.line),
                "either a default precision should be defined or a precision qualifier should be used", "declaration",
                "%s", "");
  context.recover();
}

void TypeError(TParseContext& context, const TPublicType& type, const char* reason, const char* token) {
  context.error(static_cast<int>(type.line), reason, token, "%s", "");
  context.recover();
}

}  // namespace

void ActFullySpecifiedType(TGrammar, TParseContext& context, YYSTYPE&, YYSTYPE* rhs) {
  PrecisionCheck(context, rhs[0].interm.type);
}

// type_qualifier type_specifier
void ActQualifiedType(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TPublicType q = rhs[0].interm.type;
  TPublicType t = rhs[1].interm.type;
  PrecisionCheck(context, t);
  if (t.array && context.arrayQualifierErrorCheck(static_cast<int>(t.line), q)) {
    context.recover();
    t.array = 0;
    t.arraySize = 0;
  }

  const unsigned b = t.type;
  if (grammar == EGrammarEs100) {
    const bool intOrBool = b == EbtInt || b == EbtBool;
    if (q.qualifier == EvqAttribute && intOrBool) TypeError(context, t, "cannot be bool or int", "attribute");
    if (IsVarying(q.qualifier) && intOrBool) TypeError(context, t, "cannot be bool or int", "varying");
  } else {
    if ((q.matrixLayout == EmlColumnMajor || q.matrixLayout == EmlRowMajor) && q.qualifier == EvqUniform)
      TypeError(context, t, "Layout qualifier cannot be used with ", "uniform");
    if (q.qualifier == EvqAttribute) {
      if (b == EbtBool) TypeError(context, t, "cannot be bool", "attribute");
    } else if (IsVarying(q.qualifier)) {
      const char* name = getQualifierString(static_cast<int>(q.qualifier));
      if ((b == EbtInt || b == EbtUInt) && !q.flat) TypeError(context, t, "must be declared flat", name);
      if (b == EbtBool) TypeError(context, t, "cannot be bool", name);
    }
    TakeLayouts(t, q);
    t.centroid = q.centroid;
  }
  t.qualifier = q.qualifier;
  t.invariant = q.invariant;
  t.flat = q.flat;
  result.interm.type = t;
  ClearNode(result);
}

void ActInvariantModifier(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE* rhs) {
  FlagValue(result, rhs[0].line, true, false);
}

void ActFlatModifier(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  // ES 1.00 has flat varyings only with the pragma; the flag is set either way.
  if (grammar == EGrammarEs100 && context.extensionErrorCheck(rhs[0].line, "GL_TVX_flat_varying")) context.recover();
  FlagValue(result, rhs[0].line, false, true);
}

void ActSmoothModifier(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE* rhs) {
  FlagValue(result, rhs[0].line, false, false);
}

void ActConstQualifier(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE* rhs) {
  Reset(result, EvqConst, rhs[0].line);
}

// --- ES 1.00 qualifiers ------------------------------------------------------------

void ActAttributeQualifier(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const int line = rhs[0].line;
  if (context.language != EShLangVertex) {
    context.error(line, " supported in vertex shaders only ", "attribute", "%s", "");
    context.recover();
  }
  ScopeCheck(context, line, "attribute");
  Reset(result, EvqAttribute, line);
}

namespace {

// A varying written by the vertex stage and read by the others, declared by
// the "varying" keyword of the cell at varying.
void VaryingReset(TParseContext& context, YYSTYPE& result, const YYSTYPE& varying) {
  ScopeCheck(context, varying.line, "varying");
  Reset(result, context.language == EShLangVertex ? EvqVaryingOut : EvqVaryingIn, varying.line);
}

}  // namespace

void ActVaryingQualifier(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  VaryingReset(context, result, rhs[0]);
}

// varying_modifier "varying"
void ActModifiedVarying(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TPublicType modifier = rhs[0].interm.type;
  VaryingReset(context, result, rhs[1]);
  result.interm.type.invariant = modifier.invariant;
  result.interm.type.flat = modifier.flat;
}

// varying_modifier varying_modifier "varying"
void ActDoublyModifiedVarying(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const TPublicType first = rhs[0].interm.type;
  const TPublicType second = rhs[1].interm.type;
  ScopeCheck(context, rhs[2].line, "varying");
  if (context.varyingTypeQualifierErrorCheck(rhs[2].line, "varying", first, second)) context.recover();
  Reset(result, context.language == EShLangVertex ? EvqVaryingOut : EvqVaryingIn, rhs[2].line);
  result.interm.type.invariant = first.invariant | second.invariant;
  result.interm.type.flat = first.flat | second.flat;
}

void ActUniformQualifier(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  const int line = rhs[0].line;
  ScopeCheck(context, line, "uniform");
  Reset(result, EvqUniform, line);
  TPublicType& type = result.interm.type;
  const bool forced = context.options.forceHighPrecision != 0 || context.options.samplerHighPrecision != 0;
  type.precision = forced ? EbpHigh : context.floatPrecisionStack.back();
  type.defaultPrecision = grammar == EGrammarEs100 ? context.getDefFloatPrecision() : context.getFloatPrecision();
}

// --- ES 3.00 storage qualifiers ---------------------------------------------------

void ActInQualifier(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  ScopeCheck(context, rhs[0].line, "in");
  Reset(result, context.language == EShLangVertex ? EvqAttribute : EvqVaryingIn, rhs[0].line);
}

void ActOutQualifier(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  ScopeCheck(context, rhs[0].line, "out");
  Reset(result, context.language == EShLangVertex ? EvqVaryingOut : EvqFragOut, rhs[0].line);
}

// "centroid" "in" / "centroid" "out": a centroid varying in every stage.
void ActCentroidInQualifier(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  ScopeCheck(context, rhs[1].line, "varying");
  Reset(result, EvqVaryingIn, rhs[0].line);
  result.interm.type.centroid = 1;
}

void ActCentroidOutQualifier(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  ScopeCheck(context, rhs[1].line, "varying");
  Reset(result, EvqVaryingOut, rhs[0].line);
  result.interm.type.centroid = 1;
}

// --- ES 3.00 qualifier combinations -------------------------------------------------

// interpolation_qualifier storage_qualifier
void ActInterpolationStorage(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE* rhs) {
  TPublicType storage = rhs[1].interm.type;
  storage.flat = rhs[0].interm.type.flat;
  result.interm.type = storage;
}

// interpolation_qualifier alone: its flag value, a temporary (see FlagValue).
void ActInterpolationOnly(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE* rhs) {
  result.interm.type = rhs[0].interm.type;
}

namespace {

// invariant before a storage qualifier: refused for vertex inputs, uniforms
// and the inputs of the other stages. quoted picks the wording of the
// attribute message, which differs between the two rules.
void InvariantStorage(TParseContext& context, YYSTYPE& result, int invariantLine, TPublicType storage,
                      bool quoted) {
  const char* reason = nullptr;
  if (context.language == EShLangVertex && storage.qualifier == EvqAttribute) {
    reason = quoted ? "'invariant' is not legal type-qualifer for the Attributes in ES 3.0"
                    : "invariant is not legal type-qualifer for the Attributes in ES 3.0";
  } else if (storage.qualifier == EvqUniform) {
    reason = "'invariant' is not legal type-qualifer for Uniforms in ES 3.0";
  } else if (storage.qualifier == EvqVaryingIn) {
    reason = "'invariant' cannot be used together with 'in'";
  }
  if (reason != nullptr) {
    context.error(invariantLine, reason, "", "%s", "");
    context.recover();
  } else {
    storage.invariant = 1;
  }
  result.interm.type = storage;
}

}  // namespace

// invariant_qualifier storage_qualifier
void ActInvariantStorage(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  InvariantStorage(context, result, rhs[0].line, rhs[1].interm.type, false);
}

// invariant_qualifier interpolation_qualifier storage_qualifier
void ActInvariantInterpolationStorage(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TPublicType storage = rhs[2].interm.type;
  storage.flat = rhs[1].interm.type.flat;
  InvariantStorage(context, result, rhs[0].line, storage, true);
}

// --- Type specifier wrappers ------------------------------------------------------

// type "[" constant_expression "]"
void ActArrayType(TGrammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TPublicType type = rhs[0].interm.type;
  SizeArrayType(context, type, rhs[1].line, rhs[2].interm.typed);
  result.interm.type = type;
}

// type_specifier_nonarray "[" "]": the size comes from an initializer.
void ActUnsizedArrayType(TGrammar, TParseContext&, YYSTYPE& result, YYSTYPE* rhs) {
  TPublicType type = rhs[0].interm.type;
  type.array = 1;
  type.arraySize = 0;
  result.interm.type = type;
}

namespace {

// A written precision p on type. ES 1.00 computes every precision but high at
// the default fragment precision, in every stage; ES 3.00 keeps p except in
// the vertex stage.
void ApplyPrecision(TGrammar grammar, TParseContext& context, TPublicType& type, TPrecision p) {
  type.defaultPrecision = p;
  if (grammar == EGrammarEs100) {
    type.precision = p == EbpHigh ? static_cast<unsigned>(EbpHigh) : (context.options.defaultFragmentPrecision & 3);
  } else {
    type.precision = context.language == EShLangVertex ? context.getFloatPrecision() : p;
  }
}

}  // namespace

// precision_qualifier type_specifier_no_prec
void ActPrecisionType(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TPublicType type = rhs[1].interm.type;
  ApplyPrecision(grammar, context, type, rhs[0].interm.precision);
  result.interm.type = type;
  ClearNode(result);
}

// ES 1.00 precision_qualifier type_specifier_no_prec "[" constant_expression "]"
void ActPrecisionArrayType(TGrammar grammar, TParseContext& context, YYSTYPE& result, YYSTYPE* rhs) {
  TPublicType type = rhs[1].interm.type;
  SizeArrayType(context, type, rhs[2].line, rhs[3].interm.typed);
  ApplyPrecision(grammar, context, type, rhs[0].interm.precision);
  result.interm.type = type;
  ClearNode(result);
}
